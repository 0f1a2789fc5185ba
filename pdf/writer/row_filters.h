// The row filters of PNG pictures, which the /Predictor values 10 to 15 of Flate and LZW data
// take over: each row is stored after a type byte, as the difference from its left neighbour
// (Sub), from the row above (Up), from their mean (Average) or from the Paeth predictor of the
// three neighbours. A pure unit over byte spans, shared by the PNG reader and the stream filters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace pagora::detail {

// The filter types a row can carry: None, Sub, Up, Average, Paeth.
inline constexpr std::uint8_t kRowFilterTypes = 5;

// Whether a row's type byte names a filter. A PNG file with another type is damaged; the
// predictor of a stream reads it as None, as other readers do.
constexpr bool IsRowFilterType(std::uint8_t type) {
    return type < kRowFilterTypes;
}

// The neighbour that predicts a byte from its left (a), upper (b) and upper-left (c) neighbours:
// the one nearest to a + b - c, a before b before c on a tie.
constexpr std::uint8_t PaethPredictor(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    const int pa = b > c ? b - c : c - b;
    const int pb = a > c ? a - c : c - a;
    const int sum = a + b - 2 * c;
    const int pc = sum < 0 ? -sum : sum;
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// Undoes the filter of one row in place: row holds its bytes as stored (without the type byte)
// and ends up holding its samples. above holds the samples of the row above (zeros above the
// first row) and is at least as long as row; pixel_bytes is how far back the left neighbour lies
// (1 for pixels of less than a byte). A type that names no filter leaves the row as stored.
void UndoRowFilter(std::uint8_t type, std::span<std::uint8_t> row,
                   std::span<const std::uint8_t> above, std::size_t pixel_bytes);

} // namespace pagora::detail
