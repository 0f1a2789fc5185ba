// The object reader of source documents: an object located through the document's index (or at
// a byte offset), read from the file or taken out of a compressed object stream, with its
// normalised text, Type, Filter and, on request, its stored stream data.
#pragma once

#include "pdf/import/source_bytes.h"
#include "pdf/import/source_records.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace pagora::detail {

// One reading of one document: its bytes, its record, the reads in progress and what it has
// decoded so far against the file's budget (ReadingBudget), which begins with what the record
// already holds decoded from earlier readings.
struct SourceReader {
    SourceReader(SourceBytes& source, SourceDocRecord& record)
        : bytes(source), doc(record),
          decoded(static_cast<std::size_t>(record.object_stream_bytes)) {}
    SourceBytes& bytes;
    SourceDocRecord& doc;
    int depth = 0;                              // nested reads (a Length that is a reference...)
    std::unordered_set<std::int32_t> loading{}; // object streams being decoded
    std::size_t decoded = 0;                    // bytes decoded or taken on the file's claims
};

// What the reading may still decode within the file's budget.
std::size_t BudgetLeft(const SourceReader& reader);

// Counts bytes decoded (or taken on the file's word) against the file's budget; raises 7 when
// they pass it.
void SpendBudget(SourceReader& reader, std::size_t bytes);

struct SourceObject {
    std::int32_t number = 0; // the number in the object's header; 0 when not read from the file
    std::string text;        // the value's text, normalised
    std::string type;        // the value of /Type without its "/"
    bool has_stream = false;
    StoredBytes data;             // the stream's stored bytes, when asked for
    std::string filter;           // "/FlateDecode" (also written as a one-element array) or
                                  // the /Filter value as written
    std::int64_t data_start = 0;  // where the stored bytes lie in the source, with the stream
    std::int64_t data_length = 0; // (0: no data)
};

// Reads object number (0: the object whose header begins at position). Objects of kind 0 or
// above 2 give an empty object. Raises 9 for a number beyond the document's index, 321 for
// an offset that holds no object header or another object's header, 62 for an object without
// its end keyword or with stream data reaching past the end of the file. A stream whose declared
// Length is not followed by "endstream" holds the bytes up to the first "endstream".
SourceObject ReadObject(SourceReader& reader, std::int32_t number, bool with_stream,
                        std::int64_t position = 0);

// Reads object number as ReadObject does with its stream, but only finds where the stream's
// stored bytes lie (data_start, data_length), leaving data empty.
SourceObject LocateObject(SourceReader& reader, std::int32_t number);

std::string GetObjectText(SourceReader& reader, std::int32_t number);

// An object's text as written, for values whose bytes matter (text strings hold NUL bytes and
// line ends that the normalised text drops).
std::string GetWrittenObjectText(SourceReader& reader, std::int32_t number);

// The text of the value at pos: a reference gives the referenced object's text, anything else
// the parsed value.
std::string ResolvedValueAt(SourceReader& reader, std::string_view text, std::size_t pos);

// The stream's bytes decoded: as stored without a filter, else through its filters and their
// parameters (see DecodeFilters; no Flate bytes give none), counted against the reading's
// budget. Raises 321 naming the filter for a filter or parameter this reader does not decode,
// 321 for damaged data, 7 past what the budget leaves (or past kMaxInflatedBytes).
std::vector<std::uint8_t> DecodeStreamData(SourceReader& reader, const SourceObject& object);

// The same for stored bytes under a dictionary's text (a copied object's); none for a filter or
// parameter this reader does not decode.
std::optional<std::vector<std::uint8_t>>
DecodeStoredData(SourceReader& reader, std::string_view text, std::span<const std::uint8_t> data);

// The DecodeParms value of an object's text, a reference to it or to any element of its array
// replaced by the referenced object's text; empty without one.
std::string DecodeParmsOf(SourceReader& reader, std::string_view text);

// The normalised filter of a /Filter value: a one-element array becomes its name.
std::string NormaliseFilter(std::string_view value);

} // namespace pagora::detail
