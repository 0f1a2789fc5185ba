// The match search of the deflate compressor: chains of earlier positions per three-byte prefix
// (and, at the slower levels, per eight-byte prefix), walked by a lazy search whose effort
// follows one of six configuration rows. It leaves the matches in a list and counts the symbols
// for the block writer (deflate_blocks.h).
#pragma once

#include "pdf/writer/deflate.h"
#include "pdf/writer/deflate_blocks.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

namespace pagora::detail {

struct ConfigRow {
    std::uint16_t good_length;
    std::uint16_t lazy_length;
    std::uint16_t nice_length;
    std::uint16_t chain_limit;
};

// Level 2, the writer's own, looks a byte on with a quarter of the candidates once it holds a
// match of 4 bytes rather than 8: on C++ sources the streaming rule then runs 7 % fewer
// instructions for output a thousandth larger, and text hardly changes. The plain rule does not
// use the good length.
inline constexpr std::array<ConfigRow, 6> kConfigRows{{
    {4, 4, 16, 16},
    {8, 16, 32, 32},
    {4, 16, 128, 128},
    {8, 32, 128, 256},
    {32, 128, 258, 1024},
    {32, 258, 258, 4096},
}};

// The row of a level: higher levels use the last, negative ones the first.
inline const ConfigRow& RowOfLevel(int level) {
    return kConfigRows[static_cast<std::size_t>(std::clamp(level, 0, 5))];
}

inline constexpr std::uint32_t kMaxDistance = 32767;
// A walk whose best match has reached kLongPrefix bytes goes on along the chain of the positions
// that share that many first bytes with it, skipping the rest of its three-byte chain, which
// could only give shorter matches. Rows with short chains keep to the three-byte chains alone.
// From 128 candidates on they pay in time though not in instructions: on text and sources a walk
// touches far fewer places of the window (a tenth less time on text, pinned, against a third more
// instructions), while on photographs and RGB samples, whose chains are short, the bookkeeping at
// every position costs a third more time, which still leaves them well under zlib's.
inline constexpr std::uint32_t kLongPrefix = 8;

// Whether the search of an input of `size` bytes at this row keeps the long chains. Below 16 KB
// their bookkeeping (a second table cleared for every input, a rank per position) costs more than
// the walks it shortens: a small image or font takes the plain walk, which finds the same matches.
inline bool UsesLongChains(const ConfigRow& row, std::size_t size) {
    return row.chain_limit >= 128 && size >= (std::size_t{16} << 10);
}

// How the lazy search picks between the match at a position and the one a byte on.
enum class MatchRule {
    // The plain algorithm's rule, whose output the tests hold byte for byte: the walk at a
    // position stops at the lazy length, and the match a byte on is looked at once, when it is
    // strictly longer and the first is below the nice length.
    kLookOnce,
    // The rule a streaming compressor follows, which finds more: the walks go on to the nice
    // length, and a match shorter than the lazy length gives way to a longer one a byte on as
    // often as one is found (each time after a literal), a run finding itself at distance 1.
    kGiveWay,
};

// Where a search stands: the next position to take, and what the open block holds so far.
struct SearchState {
    Frequencies freq;
    std::uint32_t pending_literals = 0; // literal bytes after the last match
    std::uint32_t pos = 0;
    std::uint32_t symbols = 0; // literals and matches in the open block
};

// Empties the chains for a new input of `size` bytes (a stream passes the largest size): the
// hash table is sized to it.
void ResetChains(FlateEncoder::Tables& tables, std::size_t size, bool long_chains);

// Takes data's positions from state.pos up to stop (each with at least 4 bytes from it on),
// adding matches to the list and symbols to the open block, and ends early once the block holds
// symbol_limit symbols; a match may carry the position past stop. The chains go on from the
// positions of earlier calls on the same data.
void SearchUpTo(std::span<const std::uint8_t> data, const ConfigRow& row, MatchRule rule,
                bool long_chains, FlateEncoder::Tables& tables, FlateEncoder::MatchList& matches,
                SearchState& state, std::uint32_t stop, std::uint32_t symbol_limit);

// The input's last bytes (at most 3, after the search) as literals.
void TakeLastBytes(std::span<const std::uint8_t> data, SearchState& state);

} // namespace pagora::detail
