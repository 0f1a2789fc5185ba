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
    std::vector<std::int32_t> reads{}; // objects being read, outermost first (0: at an offset)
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
    StoredBytes data; // the stream's stored bytes, when asked for
    // The stream's filters and their parameters as FiltersOf gives them: resolved, in one
    // form (a single filter's name and dictionary, or two arrays of one element per filter).
    std::string filter;
    std::string decode_parms;
    std::int64_t data_start = 0;  // where the stored bytes lie in the source, with the stream
    std::int64_t data_length = 0; // (0: no data)
    // For a stream read from the file: where its object begins, and a digest of its bytes from
    // there to the data (header, dictionary, "stream" and its line end).
    std::int64_t object_start = 0;
    std::uint64_t head_digest = 0;
};

// The digest head_digest holds of the bytes from an object's start to its stream's data.
std::uint64_t HeadDigest(std::string_view bytes);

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

// The object a reference to number reaches (see FollowReferences), located as LocateObject
// locates it, with the number of the object reached: an object that is no mere reference is read
// once.
SourceObject LocateFollowed(SourceReader& reader, std::int32_t number);

// An object's text as written, for values whose bytes matter (text strings hold NUL bytes and
// line ends that the normalised text drops).
std::string GetWrittenObjectText(SourceReader& reader, std::int32_t number);

// ---- The one way a value of the file is read
// Every value the reader interprets is read through here, whether the file writes it in place or
// as a reference, and however many objects that reference passes through: a value written as
// "9 0 R" reads as the value of the object at the end of the chain of references, a chain that
// comes back on itself or runs longer than kMaxReferenceChain raises 321 naming its objects, and
// a reference to an object the file does not hold reads as null. A reference is two whole numbers
// and R: a real such as 90.0 is a number, never a reference.

// How many objects a chain of references may pass through: real files write one.
inline constexpr int kMaxReferenceChain = 32;

// The object number when a value is one reference and nothing else ("9 0 R"), else 0.
std::int32_t WholeReference(std::string_view value);

// The object a reference to number reaches: number itself, or where that object's whole value is
// a reference, the object at the end of the chain. text receives the object's text. A number
// beyond every number the index declared raises 9, or with missing_is_null reads as null.
std::int32_t FollowReferences(SourceReader& reader, std::int32_t number, std::string& text,
                              bool missing_is_null = false);

// The direct value a value stands for: the value as written, or the value of the object its
// reference reaches (empty for a free or missing object: null).
std::string ResolveValue(SourceReader& reader, std::string_view value);

// The value of a key of a dictionary's text, resolved; none when the key is absent.
std::optional<std::string> ResolvedEntry(SourceReader& reader, std::string_view dict,
                                         std::string_view key);

// A value resolved and, when it is an array, each of its elements resolved: "[0 0 10 0 R]" with
// 10 0 R holding 300 reads "[0 0 300]". Any other value resolved.
std::string ResolvedArray(SourceReader& reader, std::string_view value);

// The objects a resolved value names: a reference, or an array of references (null elements
// passed over); none for null. Raises 321 naming where (such as "/Kids of object 2 0 R") for
// anything else, a real such as "3.0 0 R" among them.
std::vector<std::int32_t> ReferenceList(std::string_view value, std::string_view where);

// The whole number of a key, resolved; none when the key is absent. Raises 13 for any other
// value (a real where a whole number belongs), naming the key and where, a text such as
// "object 5 0 R".
std::optional<std::int64_t> WholeNumberEntry(SourceReader& reader, std::string_view dict,
                                             std::string_view key, std::string_view where);

// The text of the value at pos, resolved, as the scanner's value parser gives it.
std::string ResolvedValueAt(SourceReader& reader, std::string_view text, std::size_t pos);

// The stream's bytes decoded: as stored without a filter, else through its filters and their
// parameters as FiltersOf resolved them (see DecodeFilters; no Flate bytes give none), counted
// against the reading's budget. Raises 321 naming the filter for a filter or parameter this
// reader does not decode, 321 for damaged data, 7 past what the budget leaves (or past
// kMaxInflatedBytes).
std::vector<std::uint8_t> DecodeStreamData(SourceReader& reader, const SourceObject& object);

// The same for stored bytes under filters and parameters FiltersOf gave (a copied object's);
// none for a filter or parameter this reader does not decode.
std::optional<std::vector<std::uint8_t>> DecodeStoredData(SourceReader& reader,
                                                          std::string_view filter,
                                                          std::string_view decode_parms,
                                                          std::span<const std::uint8_t> data);

// The filters of a stream dictionary and their parameters, every value and element resolved
// (the parameters the decoders read among a dictionary's entries too), in one form: a single
// filter (also written as an array of one) as its name with its dictionary (empty for none); a
// chain as an array of names with an array of as many parameters (null for none), or none when
// no filter has any. What is written from them says the same in the same form.
struct StreamFilters {
    std::string filter;
    std::string decode_parms;
};
StreamFilters FiltersOf(SourceReader& reader, std::string_view dict);

} // namespace pagora::detail
