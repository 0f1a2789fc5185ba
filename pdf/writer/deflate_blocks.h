// The block writer of the deflate compressor: from the symbols' frequencies and the matches the
// search found, it builds the Huffman codes, picks the cheapest kind of block (stored, fixed or
// dynamic codes) and writes its bits. The match search (deflate_search.h) feeds it.
#pragma once

#include "pdf/writer/deflate.h"
#include "pdf/writer/deflate_tables.h"

#include <array>
#include <cstdint>
#include <span>

namespace pagora::detail {

inline constexpr int kLiteralSymbols = 288;
inline constexpr int kDistanceSymbols = 30;
inline constexpr int kEndOfBlock = 256;

// Length 3..258 to its index in kLengthBase.
inline constexpr std::array<std::uint8_t, 259> kLengthIndex = [] {
    std::array<std::uint8_t, 259> table{};
    for (int length = 3; length <= 258; ++length) {
        int j = 28;
        while (kLengthBase[static_cast<std::size_t>(j)] > length)
            --j;
        table[static_cast<std::size_t>(length)] = static_cast<std::uint8_t>(j);
    }
    return table;
}();

// Distance code of distance d: the first 256 entries for d - 1 below 256, the rest for
// (d - 1) / 128 (the bases above 256 are 128-aligned plus one).
inline constexpr std::array<std::uint8_t, 512> kDistanceIndex = [] {
    std::array<std::uint8_t, 512> table{};
    auto code_of = [](int d) {
        int k = 29;
        while (kDistanceBase[static_cast<std::size_t>(k)] > d)
            --k;
        return static_cast<std::uint8_t>(k);
    };
    for (int d = 1; d <= 256; ++d)
        table[static_cast<std::size_t>(d - 1)] = code_of(d);
    for (int i = 2; i < 256; ++i)
        table[static_cast<std::size_t>(256 + i)] = code_of(i * 128 + 1);
    return table;
}();

inline int DistanceCode(std::uint32_t distance) {
    const std::uint32_t d = distance - 1;
    return d < 256 ? kDistanceIndex[d] : kDistanceIndex[256 + (d >> 7)];
}

// How often each literal, length and distance symbol occurs in a block.
struct Frequencies {
    std::array<std::uint32_t, kLiteralSymbols> literal{};
    std::array<std::uint32_t, kDistanceSymbols> distance{};
};

// The bits of a stream short of a whole byte that one block leaves for the next.
struct CarriedBits {
    std::uint64_t bits = 0;
    int count = 0;
};

// Appends to out one block coding bytes: the matches of the list's first `records` records in
// order (those records are drained), the literals between them and pending_literals after the
// last, with freq counting their symbols (the end of block is counted here). The block is of the
// kind its estimate favours; its bits go on from carried, and leave in carried the bits short of
// a byte, unless it is the last, which ends on a byte boundary.
template <typename Out>
void AppendBlock(std::span<const std::uint8_t> bytes, Frequencies& freq,
                 std::uint32_t pending_literals, FlateEncoder::MatchList& matches,
                 std::size_t records, bool last, CarriedBits& carried, Out& out);

// A quick estimate of the size in bytes of a block of dynamic codes whose symbols freq counts
// (without the end of block): the symbols at their ideal code lengths, the extra bits and a
// rough size of the code tables. Cheap enough to weigh one block against two every few
// thousand symbols.
std::int64_t EstimateBlockBytes(const Frequencies& freq);

} // namespace pagora::detail
