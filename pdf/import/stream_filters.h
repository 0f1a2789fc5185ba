// Decoders of the stream filters page content, object streams and cross-reference streams come
// in: Flate, LZW, ASCII85, ASCIIHex and run-length, alone or chained, with the row predictors of
// Flate and LZW. A pure unit over bytes.
#pragma once

#include "pdf/import/inflate.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pagora::detail {

// What one reading of a file may decode in all: every stream decoded for it (page content,
// object and cross-reference streams, the forms and fonts an archival import checks) counts
// against this, each byte before it is kept, so that a file costs memory and time after what it
// holds, not after what it claims. A file of 1 MB or less may take at most 96 MiB, a larger one
// 48 times its size and 48 MiB besides; no one stream passes kMaxInflatedBytes. A stream named
// many times adds nothing to the budget: it follows the file's size, not the streams' sizes.
// The bound protects memory, not a ratio: a page this library writes compresses its content far
// less than 48 times.
inline constexpr std::size_t kMinReadingBudget = 48u * 1024 * 1024;
inline constexpr std::size_t kReadingBudgetFactor = 48;
std::size_t ReadingBudget(std::int64_t file_size);

// The text of the error a stream expanding past its bound raises (number 7).
inline constexpr const char* kExpansionText =
    "Out of memory - stream data expands beyond its bound";

// How Flate data is decoded into memory. kExact decodes it twice: first only to count its bytes,
// writing none, so that data passing its bound is refused before any memory is taken,
// then into a buffer of exactly its size. kOnePass decodes it once into a buffer that doubles as
// it fills (up to one and a half times the bound at the end), for the streams read on every
// opening of a file (object and cross-reference streams).
enum class FlateMemory { kExact, kOnePass };

// The bytes of Flate data as a stream stores it (a zlib stream): none for no bytes at all, as
// blank pages of some writers store an empty stream under the filter. Raises 321 for damaged
// data (a code that cannot be decoded is damage of the file, not of the caller's index), 7 when
// the output would pass cap.
std::vector<std::uint8_t> InflateStreamData(std::span<const std::uint8_t> data, std::size_t cap,
                                            std::string_view operation,
                                            FlateMemory memory = FlateMemory::kExact);

// The data decoded through every filter of the /Filter value as written (a name or an array of
// names, in the order they were applied to decode), with the parameters of decode_parms (a
// dictionary for a single filter, or an array with one element per filter, null for none; its
// references already resolved to their objects' texts). None when a filter or a parameter is one
// this reader does not decode (UndecodedFilter names it). Raises 321 for damaged data, 7 when
// the data would expand past bound (kMaxInflatedBytes when none is given).
std::optional<std::vector<std::uint8_t>> DecodeFilters(std::vector<std::uint8_t> data,
                                                       std::string_view filter,
                                                       std::string_view decode_parms = {},
                                                       std::optional<std::size_t> bound = {},
                                                       FlateMemory memory = FlateMemory::kExact);

// Decodes as DecodeFilters does, with bound counting every byte, but hands the output to sink
// piece by piece: a single filter without a row predictor is decoded straight into the sink,
// keeping no more than the decoder's window; a chain, or a predictor, is decoded whole first and
// handed on at once. False, with nothing handed on, where DecodeFilters gives none. Errors of
// Flate data name operation.
bool DecodeFiltersTo(std::span<const std::uint8_t> data, std::string_view filter,
                     std::string_view decode_parms, std::size_t bound, const InflateSink& sink,
                     std::string_view operation = "GetContentPage");

// Decodes as DecodeFiltersTo does the size stored bytes that read gives (see InflateSource): a
// single Flate filter without a row predictor reads them piece by piece as it decodes, at most
// kInflatePiece bytes at a time, and no further than its final block's piece; any other filter
// reads them whole first. Errors read raises pass through.
inline constexpr std::size_t kInflatePiece = std::size_t{1} << 20;
bool DecodeFiltersFrom(std::size_t size, const InflateSource& read, std::string_view filter,
                       std::string_view decode_parms, std::size_t bound, const InflateSink& sink,
                       std::string_view operation);

// The first filter of a /Filter value (with its parameters) that DecodeFilters cannot decode,
// as a text for an error ("/DCTDecode", "/FlateDecode with /Predictor 7"); empty when it can
// decode them all.
std::string UndecodedFilter(std::string_view filter, std::string_view decode_parms = {});

// The description of the error raised for data whose filter this reader does not decode.
std::string UndecodedFilterText(std::string_view filter_named);

std::vector<std::uint8_t> DecodeASCII85(std::span<const std::uint8_t> data,
                                        std::size_t bound = kMaxInflatedBytes);
std::vector<std::uint8_t> DecodeASCIIHex(std::span<const std::uint8_t> data);
std::vector<std::uint8_t> DecodeRunLength(std::span<const std::uint8_t> data,
                                          std::size_t bound = kMaxInflatedBytes);
// LZW codes as the filter stores them (most significant bit first, 9 to 12 bits, 256 clears the
// table, 257 ends the data); early_change 1 widens the codes one code early (the default).
std::vector<std::uint8_t> DecodeLZW(std::span<const std::uint8_t> data, bool early_change = true,
                                    std::size_t bound = kMaxInflatedBytes);

// The parameters of the row predictors that Flate and LZW data may carry.
struct PredictorParms {
    int predictor = 1; // 1 none, 2 the horizontal differences, 10 to 15 a filter type per row
    int colors = 1;
    int bits_per_component = 8;
    int columns = 1;
    bool early_change = true; // LZW only
};

// The parameters of a DecodeParms dictionary as written; none for values no reader could apply
// (an unknown predictor, colours, bits or columns out of range). A number with a fraction is
// taken by its whole part, as other readers take it.
std::optional<PredictorParms> ReadPredictorParms(std::string_view dict);

// Undoes the predictor of the parameters on decoded data. Rows are Columns samples of Colors
// components of BitsPerComponent bits; with a filter type per row (10 to 15), each row begins
// with its type, and a type no filter has is read as none, as other readers read it. A last row
// cut short is undone as far as it goes.
std::vector<std::uint8_t> Unpredict(std::vector<std::uint8_t> data, const PredictorParms& parms);

} // namespace pagora::detail
