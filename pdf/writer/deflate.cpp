#include "pdf/writer/deflate.h"

#include "pdf/writer/deflate_tables.h"
#include "pdf/writer/large_pages.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace pagora::detail {
namespace {

struct ConfigRow {
    std::uint16_t good_length;
    std::uint16_t lazy_length;
    std::uint16_t nice_length;
    std::uint16_t chain_limit;
};

constexpr std::array<ConfigRow, 6> kConfigRows{{
    {4, 4, 16, 16},
    {8, 16, 32, 32},
    {8, 16, 128, 128},
    {8, 32, 128, 256},
    {32, 128, 258, 1024},
    {32, 258, 258, 4096},
}};

constexpr int kLiteralSymbols = 288;
constexpr int kDistanceSymbols = 30;
constexpr int kCodeLengthSymbols = 19;
constexpr int kEndOfBlock = 256;
constexpr std::uint32_t kMaxDistance = 32767;
constexpr std::uint32_t kFarThreeByteMatch = 4096;
// A chain link: the distance to the next older position of the bucket (at most kMaxDistance, so
// 15 bits), with the top bit set when that position has another prefix. A bare top bit ends the
// chain.
constexpr std::uint32_t kOtherPrefix = 0x8000;
constexpr std::uint32_t kDistanceMask = 0x7FFF;
constexpr std::uint32_t kEndLink = kOtherPrefix;
constexpr std::size_t kMaxStoredBlock = 65535;
// A walk whose best match has reached kLongPrefix bytes goes on along the chain of the positions
// that share that many first bytes with it, skipping the rest of its three-byte chain, which
// could only give shorter matches. Rows with short chains keep to the three-byte chains alone.
constexpr std::uint32_t kLongPrefix = 8;
constexpr int kLongChainsFrom = 128;
// Below this many bytes the long chains' bookkeeping (a second table cleared for every input, a
// rank per position) costs more than the walks it shortens: a small image or font takes the
// plain walk, which finds the same matches.
constexpr std::size_t kLongChainsFromSize = std::size_t{16} << 10;
// The hash of a prefix takes at most this many bits; a short input takes fewer.
constexpr int kMostHashBits = 16;

// Length 3..258 to its index in kLengthBase.
constexpr std::array<std::uint8_t, 259> kLengthIndex = [] {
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
constexpr std::array<std::uint8_t, 512> kDistanceIndex = [] {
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

int DistanceCode(std::uint32_t distance) {
    const std::uint32_t d = distance - 1;
    return d < 256 ? kDistanceIndex[d] : kDistanceIndex[256 + (d >> 7)];
}

int FixedLiteralLength(int symbol) {
    if (symbol < 144) return 8;
    if (symbol < 256) return 9;
    if (symbol < 280) return 7;
    return 8;
}

struct HuffmanCode {
    std::uint16_t length = 0;
    std::uint32_t value = 0; // canonical code, most significant bit first
};

// The low `length` bits of code (at most 16) in reverse order: the halves, bytes, nibbles, pairs
// and bits of a 16-bit word swapped, then shifted down to the code's length.
std::uint32_t ReverseBits(std::uint32_t code, int length) {
    std::uint32_t v = code & 0xFFFF;
    v = ((v >> 1) & 0x5555) | ((v & 0x5555) << 1);
    v = ((v >> 2) & 0x3333) | ((v & 0x3333) << 2);
    v = ((v >> 4) & 0x0F0F) | ((v & 0x0F0F) << 4);
    v = ((v >> 8) & 0x00FF) | ((v & 0x00FF) << 8);
    return length == 0 ? 0 : v >> (16 - length);
}

// Canonical codes for lengths already set, by increasing symbol.
void AssignCanonicalCodes(std::span<HuffmanCode> codes) {
    std::array<std::uint32_t, 17> count{};
    for (const HuffmanCode& code : codes)
        ++count[code.length];
    count[0] = 0;
    std::array<std::uint32_t, 17> next{};
    std::uint32_t value = 0;
    for (std::size_t length = 1; length <= 16; ++length) {
        value = (value + count[length - 1]) << 1;
        next[length] = value;
    }
    for (HuffmanCode& code : codes) {
        if (code.length > 0) code.value = next[code.length]++;
    }
}

using SymbolWeights = std::array<std::uint64_t, kLiteralSymbols>;
// Depths reach at most the number of symbols minus one; sizing by the alphabet means no
// frequency distribution, however skewed, can run past the tables.
using SymbolDepths = std::array<int, kLiteralSymbols + 1>;

// The symbols' weights from their frequencies. A lone symbol that occurs is given a partner of
// weight 1 (the first symbol that does not occur), so that it gets a code of one bit. Returns
// false when no symbol occurs.
bool LoadWeights(std::span<const std::uint32_t> frequencies, SymbolWeights& weight) {
    const int symbols = static_cast<int>(frequencies.size());
    int used = 0;
    for (int s = 0; s < symbols; ++s) {
        weight[static_cast<std::size_t>(s)] = frequencies[static_cast<std::size_t>(s)];
        if (weight[static_cast<std::size_t>(s)] > 0) ++used;
    }
    if (used == 0) return false;
    if (used == 1) {
        for (int s = 0; s < symbols; ++s) {
            if (weight[static_cast<std::size_t>(s)] == 0) {
                weight[static_cast<std::size_t>(s)] = 1;
                break;
            }
        }
    }
    return true;
}

// Sorts keys whose weight lies above weight_shift, taken in order of falling symbol, into order
// of rising weight, keeping that order among equal weights: a radix sort, a byte of the weight
// per pass, as many passes as the heaviest weight has bytes.
void SortByWeight(std::span<std::uint64_t> keys, int weight_shift) {
    std::uint64_t heaviest = 0;
    for (std::uint64_t key : keys)
        heaviest = std::max(heaviest, key >> weight_shift);
    std::array<std::uint64_t, kLiteralSymbols> spare{};
    std::span<std::uint64_t> from = keys;
    std::span<std::uint64_t> to = std::span(spare).first(keys.size());
    for (int shift = weight_shift; (heaviest >> (shift - weight_shift)) > 0; shift += 8) {
        std::array<std::uint32_t, 256> start{};
        for (std::uint64_t key : from)
            ++start[(key >> shift) & 0xFF];
        std::uint32_t at = 0;
        for (std::uint32_t& s : start)
            at += std::exchange(s, at);
        for (std::uint64_t key : from)
            to[start[(key >> shift) & 0xFF]++] = key;
        std::swap(from, to);
    }
    if (from.data() != keys.data()) std::copy(from.begin(), from.end(), keys.begin());
}

// Merges the two lightest groups until one is left; each merge puts every member of both groups
// one level deeper. A group stands for itself by the symbol of the lighter of the two groups it
// was merged from (a leaf by its own symbol), and among groups of equal weight the one whose
// symbol is higher counts as lighter.
//
// The groups are taken lightest first in one pass over two queues: the leaves, sorted once, and
// the merged groups in the order they are made. Every merged group outweighs both its parts, so
// the groups taken only ever get heavier and the merged ones are made in order of weight; only
// among merged groups of equal weight does the order they are made in differ from the order of
// their symbols. Such a run is sorted when the lightest weight left reaches it: no group of that
// weight can be made any more, so the run is complete. The merges form a tree whose nodes are
// numbered as they are made, so a node's depth is its parent's plus one, read from the root down.
// A group as one number that orders groups lightest first: the weight, then the symbol reversed,
// then the node (which never decides, as no two groups share a symbol).
constexpr int kGroupNodeBits = 10;
constexpr int kGroupWeightShift = 19;
constexpr std::uint64_t kGroupNodeMask = (1u << kGroupNodeBits) - 1;
constexpr std::uint64_t kGroupSymbolField = std::uint64_t{511} << kGroupNodeBits;

// The two queues the groups are taken from: the leaves, sorted once, and the merged groups as
// they are made, each run of equal weight sorted when it is first reached.
class GroupQueues {
public:
    GroupQueues(const SymbolWeights& weight, int symbols) {
        for (int s = symbols - 1; s >= 0; --s) {
            const std::uint64_t w = weight[static_cast<std::size_t>(s)];
            if (w > 0)
                leaves_[leaf_count_++] = w << kGroupWeightShift |
                                         static_cast<std::uint64_t>(511 - s) << kGroupNodeBits |
                                         static_cast<std::uint64_t>(s);
        }
        SortByWeight(std::span(leaves_).first(leaf_count_), kGroupWeightShift);
    }

    std::size_t LeafCount() const { return leaf_count_; }

    std::uint64_t TakeLightest() {
        const bool leaf_left = next_leaf_ < leaf_count_;
        if (first_merged_ < merged_count_ &&
            (!leaf_left || Weight(merged_[first_merged_]) <= Weight(leaves_[next_leaf_]))) {
            if (first_merged_ >= sorted_end_) SortRun();
            if (!leaf_left || merged_[first_merged_] < leaves_[next_leaf_])
                return merged_[first_merged_++];
        }
        return leaves_[next_leaf_++];
    }

    void AddMerged(std::uint64_t group) { merged_[merged_count_++] = group; }

private:
    static std::uint64_t Weight(std::uint64_t group) { return group >> kGroupWeightShift; }

    // The lightest weight left is that of the first merged group: its run is complete.
    void SortRun() {
        const std::uint64_t w = Weight(merged_[first_merged_]);
        sorted_end_ = first_merged_ + 1;
        while (sorted_end_ < merged_count_ && Weight(merged_[sorted_end_]) == w)
            ++sorted_end_;
        std::sort(merged_.begin() + static_cast<std::ptrdiff_t>(first_merged_),
                  merged_.begin() + static_cast<std::ptrdiff_t>(sorted_end_));
    }

    std::array<std::uint64_t, kLiteralSymbols> leaves_{};
    std::array<std::uint64_t, kLiteralSymbols> merged_{};
    std::size_t leaf_count_ = 0;
    std::size_t next_leaf_ = 0;
    std::size_t first_merged_ = 0;
    std::size_t merged_count_ = 0;
    std::size_t sorted_end_ = 0; // merged groups before this are in their final order
};

void MergeLightestGroups(const SymbolWeights& weight, int symbols, SymbolDepths& depth) {
    GroupQueues queues(weight, symbols);
    const std::size_t leaf_count = queues.LeafCount();
    if (leaf_count < 2) return;
    std::array<std::int16_t, 2 * kLiteralSymbols> parent{};
    for (std::size_t k = 0; k + 1 < leaf_count; ++k) {
        const std::uint64_t lighter = queues.TakeLightest();
        const std::uint64_t heavier = queues.TakeLightest();
        const std::uint64_t node = static_cast<std::uint64_t>(symbols) + k;
        parent[lighter & kGroupNodeMask] = static_cast<std::int16_t>(node);
        parent[heavier & kGroupNodeMask] = static_cast<std::int16_t>(node);
        queues.AddMerged(((lighter >> kGroupWeightShift) + (heavier >> kGroupWeightShift))
                             << kGroupWeightShift |
                         (lighter & kGroupSymbolField) | node);
    }
    const auto root = static_cast<int>(static_cast<std::size_t>(symbols) + leaf_count - 2);
    std::array<int, 2 * kLiteralSymbols> node_depth{};
    for (int node = root - 1; node >= 0; --node) {
        if (node >= symbols || weight[static_cast<std::size_t>(node)] > 0)
            node_depth[static_cast<std::size_t>(node)] =
                node_depth[static_cast<std::size_t>(parent[static_cast<std::size_t>(node)])] + 1;
    }
    for (int s = 0; s < symbols; ++s)
        depth[static_cast<std::size_t>(s)] = node_depth[static_cast<std::size_t>(s)];
}

// Limits the depths to `limit` bits by moving leaves up: each step takes two leaves of the deepest
// level; one takes their parent's place a level up, the other pairs with the deepest leaf above
// them, both one level below where that leaf was. The lengths are then handed out again,
// shortest first, to the symbols ordered by their depth.
void LimitDepths(SymbolDepths& depth, int symbols, int limit) {
    std::array<int, kLiteralSymbols + 1> count{}; // leaves per depth
    int deepest = 0;
    for (int s = 0; s < symbols; ++s) {
        const int d = depth[static_cast<std::size_t>(s)];
        if (d > 0) ++count[static_cast<std::size_t>(d)];
        deepest = std::max(deepest, d);
    }
    if (deepest <= limit) return;
    for (int length = deepest; length > limit; --length) {
        while (count[static_cast<std::size_t>(length)] > 0) {
            int j = length - 2;
            while (j > 0 && count[static_cast<std::size_t>(j)] == 0)
                --j;
            count[static_cast<std::size_t>(length)] -= 2;
            count[static_cast<std::size_t>(length - 1)] += 1;
            count[static_cast<std::size_t>(j + 1)] += 2;
            count[static_cast<std::size_t>(j)] -= 1;
        }
    }
    // The symbols by depth, then by symbol: a counting sort on the depth.
    std::array<int, kLiteralSymbols + 2> first_of_depth{};
    for (int s = 0; s < symbols; ++s)
        ++first_of_depth[static_cast<std::size_t>(depth[static_cast<std::size_t>(s)]) + 1];
    for (std::size_t d = 1; d < first_of_depth.size(); ++d)
        first_of_depth[d] += first_of_depth[d - 1];
    std::array<std::int16_t, kLiteralSymbols> order{};
    for (int s = 0; s < symbols; ++s) {
        const auto d = static_cast<std::size_t>(depth[static_cast<std::size_t>(s)]);
        order[static_cast<std::size_t>(first_of_depth[d]++)] = static_cast<std::int16_t>(s);
    }
    // Depth 0 (symbols that do not occur) sorts first; the lengths go to the rest.
    const int unused = first_of_depth[0];
    int at = unused;
    for (int length = 1; length <= limit; ++length) {
        for (int c = 0; c < count[static_cast<std::size_t>(length)]; ++c)
            depth[static_cast<std::size_t>(order[static_cast<std::size_t>(at++)])] = length;
    }
}

// Code lengths by pairwise merging of the two lightest groups (ties go to the higher symbol),
// limited to `limit` bits by moving leaves up, then canonical codes. Returns false when no
// symbol occurs; codes are then left as they were.
bool BuildHuffmanLengths(std::span<HuffmanCode> codes, std::span<const std::uint32_t> frequencies,
                         int limit) {
    const int symbols = static_cast<int>(frequencies.size());
    SymbolWeights weight{};
    if (!LoadWeights(frequencies, weight)) return false;
    SymbolDepths depth{};
    MergeLightestGroups(weight, symbols, depth);
    LimitDepths(depth, symbols, limit);
    for (int s = 0; s < symbols; ++s) {
        codes[static_cast<std::size_t>(s)].length =
            static_cast<std::uint16_t>(depth[static_cast<std::size_t>(s)]);
        codes[static_cast<std::size_t>(s)].value = 0;
    }
    AssignCanonicalCodes(codes.first(static_cast<std::size_t>(symbols)));
    return true;
}

// One item of the run-coded code-length sequence: a length 0..15, or 16, 17, 18 with extra bits.
struct CodeLengthItem {
    std::uint8_t symbol;
    std::uint8_t extra;
};

constexpr std::array<std::uint8_t, kCodeLengthSymbols> kCodeLengthExtraBits = [] {
    std::array<std::uint8_t, kCodeLengthSymbols> bits{};
    bits[16] = 2;
    bits[17] = 3;
    bits[18] = 7;
    return bits;
}();

// Run-codes the lengths of symbols 0..last; `last` is lowered first past trailing zeros.
void RunCodeLengths(std::span<const HuffmanCode> codes, int& last,
                    std::vector<CodeLengthItem>& items) {
    while (last > 0 && codes[static_cast<std::size_t>(last)].length == 0)
        --last;
    int prev = -1;
    int next = codes[0].length;
    int count = 0;
    int max_count = next == 0 ? 138 : 7;
    int min_count = next == 0 ? 3 : 4;
    for (int s = 0; s <= last; ++s) {
        const int cur = next;
        next = s + 1 <= last ? codes[static_cast<std::size_t>(s + 1)].length : -1;
        if (++count < max_count && cur == next) continue;
        if (count < min_count) {
            for (int i = 0; i < count; ++i)
                items.push_back({static_cast<std::uint8_t>(cur), 0});
        } else if (cur != 0) {
            if (cur != prev) {
                items.push_back({static_cast<std::uint8_t>(cur), 0});
                --count;
            }
            items.push_back({16, static_cast<std::uint8_t>(count - 3)});
        } else if (count <= 10) {
            items.push_back({17, static_cast<std::uint8_t>(count - 3)});
        } else {
            items.push_back({18, static_cast<std::uint8_t>(count - 11)});
        }
        count = 0;
        prev = cur;
        if (next == 0) {
            max_count = 138;
            min_count = 3;
        } else if (cur == next) {
            max_count = 6;
            min_count = 3;
        } else {
            max_count = 7;
            min_count = 4;
        }
    }
}

// Least significant bit first, as deflate packs its bits.
class BitWriter {
public:
    explicit BitWriter(std::uint8_t* out) : out_(out) {}
    // Goes on after bits that an earlier block left short of a whole byte.
    BitWriter(std::uint8_t* out, std::uint64_t carried, int carried_count)
        : out_(out), buffer_(carried), bit_count_(carried_count) {}
    void Put(std::uint32_t bits, int count) {
        buffer_ |= static_cast<std::uint64_t>(bits) << bit_count_;
        bit_count_ += count;
        if (bit_count_ >= 32) {
            const auto low = static_cast<std::uint32_t>(buffer_);
            for (int i = 0; i < 4; ++i)
                out_[i] = static_cast<std::uint8_t>(low >> (8 * i));
            out_ += 4;
            buffer_ >>= 32;
            bit_count_ -= 32;
        }
    }
    // Pads with zero bits to the next byte boundary.
    void Flush() {
        while (bit_count_ > 0) {
            *out_++ = static_cast<std::uint8_t>(buffer_);
            buffer_ >>= 8;
            bit_count_ = std::max(0, bit_count_ - 8);
        }
    }
    // Writes the whole bytes and hands back the bits short of one (fewer than 8), so that the
    // next block goes on from them.
    void Carry(std::uint64_t& carried, int& carried_count) {
        while (bit_count_ >= 8) {
            *out_++ = static_cast<std::uint8_t>(buffer_);
            buffer_ >>= 8;
            bit_count_ -= 8;
        }
        carried = buffer_;
        carried_count = bit_count_;
    }
    std::uint8_t* Position() const { return out_; }

private:
    std::uint8_t* out_;
    std::uint64_t buffer_ = 0;
    int bit_count_ = 0;
};

// The block header's first bits: whether the block is the last one, and its type.
void PutBlockStart(BitWriter& bits, bool last, int type) {
    bits.Put(last ? 1 : 0, 1);
    bits.Put(static_cast<std::uint32_t>(type), 2);
}

std::uint32_t LoadPrefix(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16;
}

// Only for positions with a byte behind their prefix (every earlier position has one).
std::uint32_t Load32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big)
        v = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
    return v;
}

std::uint16_t Load16(const std::uint8_t* p) {
    std::uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

std::uint64_t Load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Number of equal bytes of a and b from offset 3 on, counting the three known-equal ones, capped
// at max_length.
std::uint32_t MatchLength(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t max_length) {
    std::uint32_t k = 3;
    while (k + 8 <= max_length) {
        const std::uint64_t diff = Load64(a + k) ^ Load64(b + k);
        if (diff != 0) {
            if constexpr (std::endian::native == std::endian::little) {
                return k + static_cast<std::uint32_t>(std::countr_zero(diff)) / 8;
            } else {
                return k + static_cast<std::uint32_t>(std::countl_zero(diff)) / 8;
            }
        }
        k += 8;
    }
    while (k < max_length && a[k] == b[k])
        ++k;
    return std::min(k, max_length);
}

// Finds matches in one input with the level's row: position chains per exact three-byte prefix,
// newest first, of at most chain_limit entries, reaching back at most kMaxDistance bytes.
// kLongChains adds the long chains (see kLongPrefix); a row without them runs the plain walk.
template <bool kLongChains> class MatchFinder {
public:
    // fresh clears the tables, sized to the input; otherwise the finder goes on with the chains
    // of the input before data, whose positions are those of data (see SlideTables).
    MatchFinder(std::span<const std::uint8_t> data, const ConfigRow& row, FlateEncoder::Tables& t,
                bool fresh)
        : data_(data.data()), n_(static_cast<std::uint32_t>(data.size())),
          chain_limit_(row.chain_limit) {
        int bits = kMostHashBits;
        if (fresh) {
            bits = 8;
            while (bits < kMostHashBits && (std::size_t{1} << bits) < data.size())
                ++bits;
            t.head.assign(std::size_t{1} << bits, 0);
            if constexpr (kLongChains) t.long_head.assign(std::size_t{1} << bits, 0);
        }
        hash_shift_ = 32 - bits;
        // A walk only follows links of positions at most kMaxDistance back, and those are
        // overwritten only by positions kMaxDistance + 1 later: a ring that size is enough, and
        // small enough to stay in the nearer caches.
        if (t.prev.size() < kRingSize) t.prev.resize(kRingSize);
        head_ = t.head.data();
        prev_ = t.prev.data();
        if constexpr (kLongChains) {
            long_shift_ = 64 - bits;
            if (t.long_ring.size() < kRingSize) t.long_ring.resize(kRingSize);
            long_head_ = t.long_head.data();
            long_ring_ = t.long_ring.data();
        }
    }

    // Records position p (p + 2 < n) as the newest of its prefix.
    void Insert(std::uint32_t p) {
        const std::uint32_t prefix =
            p + 4 <= n_ ? Load32(data_ + p) & 0xFFFFFF : LoadPrefix(data_ + p);
        const std::uint32_t h = Hash(prefix);
        // Links are distances; one out of reach ends the chain like the end of the list. The
        // flag tells a walk whether the older position shares p's prefix, so that it need not
        // load the prefix of every position it passes.
        const std::uint32_t older = head_[h];
        std::uint32_t link = kEndLink;
        if (older != 0 && p + 1 - older <= kMaxDistance) {
            link = p + 1 - older;
            if ((Load32(data_ + older - 1) & 0xFFFFFF) != prefix) link |= kOtherPrefix;
        }
        prev_[Slot(p)] = static_cast<std::uint16_t>(link);
        head_[h] = p + 1;
        if constexpr (kLongChains) InsertLong(p, prefix, link);
    }

    struct Found {
        std::uint32_t length = 0; // 2 for none
        std::uint32_t source = 0;
    };

    // The longest match for pos among the newest chain_limit earlier positions of its prefix:
    // the first (nearest) of the longest, the walk ending once one reaches stop_length; and the
    // same for pos + 1 with next_stop. A lazy step needs both, and the second does not depend on
    // the first: a caller that keeps the match at pos + 1 only when it is longer than the one at
    // pos compares the lengths afterwards. The two walks go down their chains in turns, so that
    // the reads of one chain's links overlap those of the other's.
    void FindPair(std::uint32_t pos, std::uint32_t stop_length, std::uint32_t next_stop,
                  Found& first, Found& next) const {
        WalkPair(pos, stop_length, next_stop, next_stop, kNoCut, first, next);
    }

    // The same for a search free of the model's rule: both walks go on to the nice length, and
    // the one at pos + 1 is finished only beside a match at pos shorter than the lazy length,
    // with a quarter of the candidates when the match at pos has the good length.
    void FindLazyPair(std::uint32_t pos, const ConfigRow& row, Found& first, Found& next) const {
        WalkPair(pos, row.nice_length, row.nice_length, row.lazy_length, row.good_length, first,
                 next);
    }

    // The longest match for pos, as FindPair's first, looking at no more than budget
    // candidates of its prefix.
    Found Find(std::uint32_t pos, std::uint32_t stop_length, int budget) const {
        ChainWalk w{};
        if (Begin(pos, stop_length, w)) {
            w.budget = budget;
            while (Step(w)) {
            }
        }
        return {w.best, w.found};
    }

    int ChainLimit() const { return chain_limit_; }

private:
    static constexpr std::uint32_t kNoCut = 0xFFFFFFFF;

    // The two walks of FindPair: the one at pos + 1 is finished only beside a match at pos of 3
    // to next_below - 1 bytes, with a quarter of the candidates once the match at pos has
    // cut_from bytes.
    void WalkPair(std::uint32_t pos, std::uint32_t stop_length, std::uint32_t next_stop,
                  std::uint32_t next_below, std::uint32_t cut_from, Found& first,
                  Found& next) const {
        ChainWalk a{};
        ChainWalk b{};
        bool a_live = Begin(pos, stop_length, a);
        next = {2, 0};
        // Without a candidate at pos the match at pos + 1 is not asked for.
        if (!a_live) {
            first = {a.best, a.found};
            return;
        }
        bool b_live = Begin(pos + 1, next_stop, b);
        while (a_live && b_live) {
            a_live = Step(a);
            b_live = Step(b);
        }
        while (a_live)
            a_live = Step(a);
        first = {a.best, a.found};
        if (a.best < 3 || a.best >= next_below) return;
        if (b_live && a.best >= cut_from) {
            const int left = chain_limit_ / 4 - (chain_limit_ - b.budget);
            b_live = left > 0;
            b.budget = left;
        }
        while (b_live)
            b_live = Step(b);
        next = {b.best, b.found};
    }

    // The state of one walk down a chain. Its steps take it by reference and are always inlined,
    // so that it lives in registers as locals of the search would.
    struct ChainWalk {
        const std::uint8_t* data;
        const std::uint16_t* prev;
        const std::uint8_t* here; // the position matched
        std::uint32_t prefix;
        std::int64_t reach; // the oldest candidate within kMaxDistance
        std::uint32_t max_length;
        std::uint32_t stop_length;
        std::int64_t c;   // the candidate
        bool same_prefix; // c is known to share the prefix of here
        std::uint32_t best;
        std::uint32_t found;
        // A candidate can only be longer when it agrees at the last two bytes of the best so far.
        std::uint16_t tail;
        const std::uint8_t* tail_base; // where a candidate's tail starts, less c
        int budget;
        // Past a match of kLongPrefix bytes the walk follows the long chain: the candidates
        // that share pos's first kLongPrefix bytes, with the rank of the one it left from.
        bool on_long_chain;
        std::uint64_t long_prefix;
        std::uint16_t occurrence;
    };

    // Sets up the walk for pos. Returns false when there is no candidate: too near the end, or
    // no earlier position of the bucket within reach. The walk's best is then 2.
    [[gnu::always_inline]] bool Begin(std::uint32_t pos, std::uint32_t stop_length,
                                      ChainWalk& w) const {
        w.best = 2;
        w.found = 0;
        // The input's last byte never joins a match.
        const std::uint32_t max_length = std::min<std::uint32_t>(258, n_ - 1 - pos);
        if (max_length < 3) return false;
        const std::uint8_t* here = data_ + pos;
        const std::uint32_t prefix = Load32(here) & 0xFFFFFF;
        const std::uint32_t entry = head_[Hash(prefix)];
        if (entry == 0) return false;
        // Signed, so that stepping past the start of the input lands below `reach` as well.
        const std::int64_t reach = std::int64_t{pos} - kMaxDistance;
        const std::int64_t c = std::int64_t{entry} - 1;
        if (c < reach) return false;
        w = {.data = data_,
             .prev = prev_,
             .here = here,
             .prefix = prefix,
             .reach = reach,
             .max_length = max_length,
             .stop_length = stop_length,
             .c = c,
             .same_prefix = false,
             .best = 2,
             .found = 0,
             .tail = Load16(here + 1),
             .tail_base = data_ + 1,
             .budget = chain_limit_,
             .on_long_chain = false,
             .long_prefix = 0,
             .occurrence = 0};
        return true;
    }

    // Takes one position of the chain: passes it when it has another prefix (without counting
    // it), or compares it. Returns false when the walk is over: the chain ends or leaves the
    // reach, the budget of candidates is spent or the match is long enough.
    [[gnu::always_inline]] bool Step(ChainWalk& w) const {
        if constexpr (kLongChains) {
            if (w.on_long_chain) return StepLong(w);
        }
        if (!w.same_prefix) {
            if ((Load32(w.data + w.c) & 0xFFFFFF) != w.prefix) {
                const std::uint32_t link = w.prev[Slot(w.c)] & kDistanceMask;
                w.c -= link;
                return link != 0 && w.c >= w.reach;
            }
        }
        if (CompareCandidate(w) || --w.budget == 0) return false;
        // From here on only candidates that share the first kLongPrefix bytes can be longer;
        // c does, so its link on the long chain leads to the next of them.
        if constexpr (kLongChains) {
            if (w.best >= kLongPrefix) {
                w.on_long_chain = true;
                w.long_prefix = Load64(w.here);
                w.occurrence = static_cast<std::uint16_t>(long_ring_[Slot(w.c)] >> 16);
                return NextOnLongChain(w);
            }
        }
        const std::uint32_t link = w.prev[Slot(w.c)];
        // A flagged link says the older position has another prefix; the end marker is a
        // flagged link of no distance.
        w.same_prefix = (link & kOtherPrefix) == 0;
        w.c -= link & kDistanceMask;
        return (link & kDistanceMask) != 0 && w.c >= w.reach;
    }

    // A step on the long chain: a position with other first bytes (a bucket shared by another
    // prefix) is passed; one whose rank among its three-byte prefix lies beyond the budget ends
    // the walk where the walk down the three-byte chain would have ended.
    [[gnu::always_inline]] bool StepLong(ChainWalk& w) const {
        if (Load64(w.data + w.c) == w.long_prefix) {
            const auto rank =
                static_cast<std::uint16_t>(w.occurrence - (long_ring_[Slot(w.c)] >> 16));
            if (rank > w.budget || CompareCandidate(w)) return false;
        }
        return NextOnLongChain(w);
    }

    [[gnu::always_inline]] bool NextOnLongChain(ChainWalk& w) const {
        const std::uint32_t link = long_ring_[Slot(w.c)] & 0xFFFF;
        w.c -= link;
        return link != 0 && w.c >= w.reach;
    }

    // Compares the candidate with pos and keeps a longer match. Returns true when the match is
    // long enough to end the walk.
    [[gnu::always_inline]] static bool CompareCandidate(ChainWalk& w) {
        if (Load16(w.tail_base + w.c) != w.tail) return false;
        const std::uint32_t length = MatchLength(w.data + w.c, w.here, w.max_length);
        if (length <= w.best) return false;
        w.best = length;
        w.found = static_cast<std::uint32_t>(w.c);
        if (w.best >= w.stop_length || w.best == w.max_length) return true;
        w.tail = Load16(w.here + w.best - 1);
        w.tail_base = w.data + w.best - 1;
        return false;
    }

    // Files p on the chain of its first kLongPrefix bytes and gives it its rank among the
    // positions of its three-byte prefix: one more than the newest of them within reach (found
    // past positions of other prefixes that share the bucket), 0 when there is none. Ranks are
    // 16 bits and compared by difference, which stays below 2^15 within reach.
    void InsertLong(std::uint32_t p, std::uint32_t prefix, std::uint32_t link) {
        std::uint32_t rank = 0;
        std::int64_t q = std::int64_t{p} - (link & kDistanceMask);
        if ((link & kDistanceMask) != 0) {
            const std::int64_t reach = std::int64_t{p} - kMaxDistance;
            while ((link & kOtherPrefix) != 0 && (Load32(data_ + q) & 0xFFFFFF) != prefix) {
                const std::uint32_t step = prev_[Slot(q)] & kDistanceMask;
                q -= step;
                if (step == 0 || q < reach) {
                    q = -1;
                    break;
                }
            }
            if (q >= 0) rank = (long_ring_[Slot(q)] >> 16) + 1;
        }
        std::uint32_t long_link = 0;
        if (p + kLongPrefix <= n_) {
            const auto h = static_cast<std::uint32_t>((Load64(data_ + p) * 0x9E3779B97F4A7C15u) >>
                                                      long_shift_);
            const std::uint32_t older = long_head_[h];
            if (older != 0 && p + 1 - older <= kMaxDistance) long_link = p + 1 - older;
            long_head_[h] = p + 1;
        }
        long_ring_[Slot(p)] = (rank & 0xFFFF) << 16 | long_link;
    }

    static constexpr std::size_t kRingSize = std::size_t{kMaxDistance} + 1;
    static std::uint16_t Slot(std::int64_t position) {
        return static_cast<std::uint16_t>(position & kDistanceMask);
    }

    std::uint32_t Hash(std::uint32_t prefix) const { return (prefix * 0x9E3779B1u) >> hash_shift_; }

    const std::uint8_t* data_;
    std::uint32_t n_;
    int chain_limit_;
    int hash_shift_ = 24;
    std::uint32_t* head_ = nullptr;
    std::uint16_t* prev_ = nullptr;
    int long_shift_ = 48;
    std::uint32_t* long_head_ = nullptr;
    std::uint32_t* long_ring_ = nullptr; // per position: rank << 16 | link on the long chain
};

struct Frequencies {
    std::array<std::uint32_t, kLiteralSymbols> literal{};
    std::array<std::uint32_t, kDistanceSymbols> distance{};
};

struct DynamicPlan {
    std::array<HuffmanCode, kLiteralSymbols> literal{};
    std::array<HuffmanCode, kDistanceSymbols> distance{};
    std::array<HuffmanCode, kCodeLengthSymbols> code_length{};
    int last_literal = kLiteralSymbols - 1;
    int last_distance = kDistanceSymbols - 1;
    int last_order_index = 0; // D: the last entry of kCodeLengthOrder with a length
    std::vector<CodeLengthItem> literal_items;
    std::vector<CodeLengthItem> distance_items;
};

constexpr std::int64_t kNoDynamicBlock = std::int64_t{1} << 30;

std::int64_t FixedCost(const Frequencies& f) {
    std::uint64_t bits = 3;
    for (int s = 0; s < kLiteralSymbols; ++s) {
        std::uint64_t per = static_cast<std::uint64_t>(FixedLiteralLength(s));
        if (s > kEndOfBlock && s - 257 < 29) per += kLengthExtra[static_cast<std::size_t>(s - 257)];
        bits += f.literal[static_cast<std::size_t>(s)] * per;
    }
    for (int d = 0; d < kDistanceSymbols; ++d)
        bits += f.distance[static_cast<std::size_t>(d)] *
                (5u + kDistanceExtra[static_cast<std::size_t>(d)]);
    return static_cast<std::int64_t>(bits / 8 + 1);
}

// Builds the dynamic codes and returns the block's estimated cost in bytes (the header fields
// HLIT, HDIST and HCLEN are left out of the estimate, and the code-length code lengths count
// one entry short: the block-type choice rests on this estimate as it stands).
std::int64_t PlanDynamic(const Frequencies& f, DynamicPlan& plan) {
    if (!BuildHuffmanLengths(plan.literal, f.literal, 15) ||
        !BuildHuffmanLengths(plan.distance, f.distance, 15)) {
        return kNoDynamicBlock;
    }
    plan.last_literal = kLiteralSymbols - 1;
    plan.last_distance = kDistanceSymbols - 1;
    plan.literal_items.clear();
    plan.distance_items.clear();
    RunCodeLengths(plan.literal, plan.last_literal, plan.literal_items);
    RunCodeLengths(plan.distance, plan.last_distance, plan.distance_items);
    std::array<std::uint32_t, kCodeLengthSymbols> counts{};
    for (const CodeLengthItem& item : plan.literal_items)
        ++counts[item.symbol];
    for (const CodeLengthItem& item : plan.distance_items)
        ++counts[item.symbol];
    BuildHuffmanLengths(plan.code_length, counts, 7);
    plan.last_order_index = 0;
    for (int i = 0; i < kCodeLengthSymbols; ++i) {
        if (plan.code_length[kCodeLengthOrder[static_cast<std::size_t>(i)]].length > 0)
            plan.last_order_index = i;
    }
    std::uint64_t bits = 3;
    for (int s = 0; s < kLiteralSymbols; ++s) {
        std::uint64_t per = plan.literal[static_cast<std::size_t>(s)].length;
        if (s > kEndOfBlock && s - 257 < 29) per += kLengthExtra[static_cast<std::size_t>(s - 257)];
        bits += f.literal[static_cast<std::size_t>(s)] * per;
    }
    for (int d = 0; d < kDistanceSymbols; ++d)
        bits += f.distance[static_cast<std::size_t>(d)] *
                (static_cast<std::uint64_t>(plan.distance[static_cast<std::size_t>(d)].length) +
                 kDistanceExtra[static_cast<std::size_t>(d)]);
    bits += 3u * static_cast<std::uint64_t>(plan.last_order_index);
    for (int s = 0; s < kCodeLengthSymbols; ++s)
        bits += counts[static_cast<std::size_t>(s)] *
                (static_cast<std::uint64_t>(plan.code_length[static_cast<std::size_t>(s)].length) +
                 kCodeLengthExtraBits[static_cast<std::size_t>(s)]);
    return static_cast<std::int64_t>(bits / 8 + 1);
}

// Codes ready to go out: reversed for least-significant-first packing.
struct EmitTable {
    std::array<std::uint32_t, kLiteralSymbols> literal_bits{};
    std::array<std::uint8_t, kLiteralSymbols> literal_length{};
    std::array<std::uint32_t, kDistanceSymbols> distance_bits{};
    std::array<std::uint8_t, kDistanceSymbols> distance_length{};
};

template <std::size_t N>
void FillEmit(const std::array<HuffmanCode, N>& codes, std::span<std::uint32_t> bits,
              std::span<std::uint8_t> lengths) {
    for (std::size_t s = 0; s < N && s < bits.size(); ++s) {
        bits[s] = ReverseBits(codes[s].value, codes[s].length);
        lengths[s] = static_cast<std::uint8_t>(codes[s].length);
    }
}

const EmitTable& FixedEmitTable() {
    static const EmitTable table = [] {
        std::array<HuffmanCode, kLiteralSymbols> literal{};
        for (int s = 0; s < kLiteralSymbols; ++s)
            literal[static_cast<std::size_t>(s)].length =
                static_cast<std::uint16_t>(FixedLiteralLength(s));
        AssignCanonicalCodes(literal);
        std::array<HuffmanCode, 32> distance{};
        for (HuffmanCode& code : distance)
            code.length = 5;
        AssignCanonicalCodes(distance);
        EmitTable t;
        FillEmit(literal, t.literal_bits, t.literal_length);
        FillEmit(distance, t.distance_bits, t.distance_length);
        return t;
    }();
    return table;
}

void WriteCodeLengthItems(BitWriter& bits, const std::vector<CodeLengthItem>& items,
                          const std::array<HuffmanCode, kCodeLengthSymbols>& code_length) {
    for (const CodeLengthItem& item : items) {
        const HuffmanCode& code = code_length[item.symbol];
        bits.Put(ReverseBits(code.value, code.length), code.length);
        if (item.symbol >= 16) bits.Put(item.extra, kCodeLengthExtraBits[item.symbol]);
    }
}

void PutBigEndian32(std::uint8_t* out, std::uint32_t v) {
    out[0] = static_cast<std::uint8_t>(v >> 24);
    out[1] = static_cast<std::uint8_t>(v >> 16);
    out[2] = static_cast<std::uint8_t>(v >> 8);
    out[3] = static_cast<std::uint8_t>(v);
}

// What the match search leaves for the block: the symbols' frequencies and the literal bytes
// after the last match, and the Adler-32 of the input when it was asked for.
struct MatchPass {
    Frequencies freq;
    std::uint32_t pending_literals = 0;
    std::uint32_t adler = 1;
};

// Where a search stands: the next position to take, and what the open block holds so far.
struct SearchState {
    MatchPass pass;
    std::uint32_t pos = 0;
    std::uint32_t symbols = 0; // literals and matches in the open block
};

// Pass 1: matches and symbol frequencies, by a lazy search whose effort follows the row.
template <bool kLongChains> class MatchSearch {
    using Found = typename MatchFinder<kLongChains>::Found;

public:
    MatchSearch(std::span<const std::uint8_t> data, const ConfigRow& row,
                FlateEncoder::MatchList& matches, SearchState& state)
        : data_(data), bytes_(data.data()), n_(static_cast<std::uint32_t>(data.size())), row_(row),
          matches_(matches), s_(state) {}

    // The whole input as one block, with fresh tables. with_adler sums the input as the search
    // passes it, a stretch at a time while it is still in the nearer caches, rather than in a
    // pass of its own over a long input.
    MatchPass Run(FlateEncoder::Tables& tables, bool with_adler) {
        constexpr std::uint32_t kSumStretch = 64 * 1024;
        std::uint32_t summed = 0;
        if (n_ >= 4) {
            MatchFinder<kLongChains> finder(data_, row_, tables, true);
            while (n_ - s_.pos >= 4) {
                SearchUpTo(finder, std::min(n_ - 3, s_.pos + kSumStretch), kNoSymbolLimit);
                if (with_adler)
                    s_.pass.adler = Adler32(data_.subspan(summed, s_.pos - summed), s_.pass.adler);
                summed = s_.pos;
            }
        }
        TakeLastBytes();
        if (with_adler) s_.pass.adler = Adler32(data_.subspan(summed), s_.pass.adler);
        return s_.pass;
    }

    // Takes the positions from pos up to stop (each with at least 4 bytes from it on), ending
    // early once the open block holds symbol_limit symbols; a match may carry pos past stop.
    void SearchUpTo(MatchFinder<kLongChains>& finder, std::uint32_t stop,
                    std::uint32_t symbol_limit) {
        std::uint32_t pos = s_.pos;
        while (pos < stop && s_.symbols < symbol_limit) {
            Found first;
            Found next;
            finder.FindPair(pos, row_.lazy_length, row_.nice_length, first, next);
            std::uint32_t length = first.length;
            std::uint32_t source = first.source;
            // A longer match one byte on is worth a literal first. The search runs before pos
            // enters the chains, so it never finds the match at distance 1 from pos + 1.
            if (length >= 3 && length < row_.nice_length && next.length > length) {
                finder.Insert(pos);
                Literal(pos);
                ++pos;
                length = next.length;
                source = next.source;
            }
            if (length == 3 && pos - source > kFarThreeByteMatch) length = 2;
            if (length >= 3) {
                AddMatch(pos, length, source);
                const std::uint32_t last_insert = std::min(pos + length - 1, n_ - 3);
                for (std::uint32_t p = pos; p <= last_insert; ++p)
                    finder.Insert(p);
                pos += length;
            } else {
                finder.Insert(pos);
                Literal(pos);
                ++pos;
            }
        }
        s_.pos = pos;
    }

    // The same for an input whose bytes no model fixes, with the rule a streaming compressor
    // follows, which finds more: the search at each position goes on to the nice length, and a
    // match shorter than the lazy length gives way to a longer one a byte on as often as one is
    // found (each time after a literal). The position enters its chain before the next one is
    // searched, so a run finds itself at distance 1. Past the good length the look a byte on
    // takes a quarter of the candidates.
    void SearchLazyUpTo(MatchFinder<kLongChains>& finder, std::uint32_t stop,
                        std::uint32_t symbol_limit) {
        std::uint32_t pos = s_.pos;
        while (pos < stop && s_.symbols < symbol_limit) {
            Found m;
            Found next;
            finder.FindLazyPair(pos, row_, m, next);
            DropFarThreeByteMatch(pos, m);
            bool inserted = false; // pos is in its chain
            if (m.length >= 3 && m.length < row_.lazy_length)
                GiveWayToLongerMatches(finder, pos, m, next, inserted);
            pos = TakeMatchOrLiteral(finder, pos, m, inserted);
        }
        s_.pos = pos;
    }

    // The input's last bytes (at most 3, after the search) as literals, and the end of block.
    void TakeLastBytes() {
        for (; s_.pos < n_; ++s_.pos)
            Literal(s_.pos);
        s_.pass.freq.literal[kEndOfBlock] = 1;
    }

    static constexpr std::uint32_t kNoSymbolLimit = 0xFFFFFFFF;

private:
    // A three-byte match from far back costs more than its literals.
    static void DropFarThreeByteMatch(std::uint32_t pos, Found& m) {
        if (m.length == 3 && pos - m.source > kFarThreeByteMatch) m.length = 2;
    }

    // While the match a byte on (next) is longer than m, pos goes out as a literal and that match
    // becomes m, until m reaches the lazy length; inserted tells whether pos is in its chain.
    void GiveWayToLongerMatches(MatchFinder<kLongChains>& finder, std::uint32_t& pos, Found& m,
                                Found& next, bool& inserted) {
        const int budget = finder.ChainLimit();
        TakeRunCandidate(pos + 1, next);
        DropFarThreeByteMatch(pos + 1, next);
        while (next.length > m.length) {
            if (!inserted) finder.Insert(pos);
            Literal(pos);
            ++pos;
            m = next;
            inserted = false;
            if (m.length >= row_.lazy_length) break;
            finder.Insert(pos);
            inserted = true;
            next = finder.Find(pos + 1, row_.nice_length,
                               m.length >= row_.good_length ? budget / 4 : budget);
            DropFarThreeByteMatch(pos + 1, next);
        }
    }

    // Codes m at pos, or pos as a literal when m is no match, with the positions it covers entered
    // in their chains; gives the position after it.
    std::uint32_t TakeMatchOrLiteral(MatchFinder<kLongChains>& finder, std::uint32_t pos,
                                     const Found& m, bool inserted) {
        if (m.length >= 3) {
            AddMatch(pos, m.length, m.source);
            const std::uint32_t last_insert = std::min(pos + m.length - 1, n_ - 3);
            for (std::uint32_t p = inserted ? pos + 1 : pos; p <= last_insert; ++p)
                finder.Insert(p);
            return pos + m.length;
        }
        if (!inserted) finder.Insert(pos);
        Literal(pos);
        return pos + 1;
    }

    // The walk at p ran before p - 1 entered the chains; in a run of one byte value p - 1 is the
    // nearest candidate, and it wins when it is at least as long as what the walk found.
    void TakeRunCandidate(std::uint32_t p, Found& found) const {
        const std::uint32_t max_length = std::min<std::uint32_t>(258, n_ - 1 - p);
        if (max_length < 3 ||
            (Load32(bytes_ + p - 1) & 0xFFFFFF) != (Load32(bytes_ + p) & 0xFFFFFF))
            return;
        const std::uint32_t length = MatchLength(bytes_ + p - 1, bytes_ + p, max_length);
        if (length >= found.length) found = {length, p - 1};
    }

    void AddMatch(std::uint32_t pos, std::uint32_t length, std::uint32_t source) {
        const std::uint32_t distance = pos - source;
        matches_.Add({s_.pass.pending_literals, static_cast<std::uint16_t>(length),
                      static_cast<std::uint16_t>(distance)});
        s_.pass.pending_literals = 0;
        ++s_.symbols;
        ++s_.pass.freq.literal[257u + kLengthIndex[length]];
        ++s_.pass.freq.distance[static_cast<std::size_t>(DistanceCode(distance))];
    }

    void Literal(std::uint32_t p) {
        ++s_.pass.freq.literal[bytes_[p]];
        ++s_.pass.pending_literals;
        ++s_.symbols;
    }

    std::span<const std::uint8_t> data_;
    const std::uint8_t* bytes_;
    std::uint32_t n_;
    const ConfigRow& row_;
    FlateEncoder::MatchList& matches_;
    SearchState& s_;
};

struct BlockChoice {
    int type = 0; // 0 stored, 1 fixed codes, 2 dynamic codes
    std::int64_t cost = 0;
};

// Block type: the cheapest by estimate; ties keep stored before fixed before dynamic.
BlockChoice ChooseBlock(std::uint32_t n, const Frequencies& freq, DynamicPlan& plan) {
    const std::int64_t stored_cost = static_cast<std::int64_t>(n) + 5;
    const std::int64_t fixed_cost = FixedCost(freq);
    const std::int64_t dynamic_cost = PlanDynamic(freq, plan);
    BlockChoice choice{0, stored_cost};
    if (fixed_cost < choice.cost) choice = {1, fixed_cost};
    if (dynamic_cost < choice.cost) choice = {2, dynamic_cost};
    return choice;
}

// A stored block holds at most 65535 bytes; longer input goes out as several blocks, the last
// one final, instead of one block whose length field would wrap. Each begins on a byte boundary
// after its three header bits. Returns the end of what it wrote.
std::uint8_t* WriteStoredBlocks(BitWriter bits, const std::uint8_t* bytes, std::size_t n,
                                bool last = true) {
    std::size_t at = 0;
    std::uint8_t* o = nullptr;
    do {
        const std::size_t len = std::min<std::size_t>(kMaxStoredBlock, n - at);
        PutBlockStart(bits, last && at + len == n, 0);
        bits.Flush();
        o = bits.Position();
        o[0] = static_cast<std::uint8_t>(len);
        o[1] = static_cast<std::uint8_t>(len >> 8);
        o[2] = static_cast<std::uint8_t>(~len);
        o[3] = static_cast<std::uint8_t>(~len >> 8);
        o += 4;
        if (len > 0) std::memcpy(o, bytes + at, len);
        o += len;
        at += len;
        bits = BitWriter(o);
    } while (at < n);
    return o;
}

// The dynamic block's header: the counts, the code-length code and the run-coded lengths of the
// literal and distance codes.
void WriteDynamicHeader(BitWriter& bits, const DynamicPlan& plan) {
    bits.Put(static_cast<std::uint32_t>(plan.last_literal - 256), 5);
    bits.Put(static_cast<std::uint32_t>(plan.last_distance), 5);
    bits.Put(static_cast<std::uint32_t>(plan.last_order_index - 3), 4);
    for (int i = 0; i <= plan.last_order_index; ++i)
        bits.Put(plan.code_length[kCodeLengthOrder[static_cast<std::size_t>(i)]].length, 3);
    WriteCodeLengthItems(bits, plan.literal_items, plan.code_length);
    WriteCodeLengthItems(bits, plan.distance_items, plan.code_length);
}

// The most bytes a match and the literals before it take in a coded block (a code is at most 15
// bits, a match's two codes with their extra bits 48), with the bit writer's 4-byte step.
std::size_t MostBytesOf(std::uint32_t literals) {
    return 2 * std::size_t{literals} + 16;
}

// What follows the first three bits of a block of fixed (type 1) or dynamic (type 2) codes: the
// dynamic codes' header, the literals and matches in order, then the end of block.
// room.Ensure(at, k) makes k bytes from at writable before they are written.
template <typename Room>
void WriteCodedBody(BitWriter& bits, int type, const DynamicPlan& plan,
                    FlateEncoder::MatchList& matches, std::uint32_t pending_literals,
                    const std::uint8_t* bytes, Room& room) {
    EmitTable dynamic_table;
    const EmitTable* table = &FixedEmitTable();
    if (type == 2) {
        WriteDynamicHeader(bits, plan);
        FillEmit(plan.literal, dynamic_table.literal_bits, dynamic_table.literal_length);
        FillEmit(plan.distance, dynamic_table.distance_bits, dynamic_table.distance_length);
        table = &dynamic_table;
    }
    const EmitTable& t = *table;
    const std::uint8_t* next_literal = bytes;
    auto put_literals = [&](std::uint32_t count) {
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint8_t b = *next_literal++;
            bits.Put(t.literal_bits[b], t.literal_length[b]);
        }
    };
    matches.Drain([&](const FlateEncoder::Match& m) {
        room.Ensure(bits.Position(), MostBytesOf(m.literals_before));
        put_literals(m.literals_before);
        const std::size_t j = kLengthIndex[m.length];
        bits.Put(t.literal_bits[257 + j] | static_cast<std::uint32_t>(m.length - kLengthBase[j])
                                               << t.literal_length[257 + j],
                 t.literal_length[257 + j] + kLengthExtra[j]);
        const auto k = static_cast<std::size_t>(DistanceCode(m.distance));
        bits.Put(t.distance_bits[k] | static_cast<std::uint32_t>(m.distance - kDistanceBase[k])
                                          << t.distance_length[k],
                 t.distance_length[k] + kDistanceExtra[k]);
        next_literal += m.length;
    });
    // The last literals and the end of block, with room for what a caller adds after it.
    room.Ensure(bits.Position(), MostBytesOf(pending_literals) + 16);
    put_literals(pending_literals);
    bits.Put(t.literal_bits[kEndOfBlock], t.literal_length[kEndOfBlock]);
}

// The room a coded block's header takes: three bits, the counts, and at most 19 code-length
// codes and 316 run codes of 7 bits each with at most 7 extra bits.
constexpr std::size_t kMostHeaderBytes = 1024;

// One coded block. A block that is not the last is followed by an empty stored block, which
// brings the stream to a byte boundary where the next piece's blocks begin. Returns the end of
// what it wrote.
template <typename Room>
std::uint8_t* WriteCodedBlock(std::uint8_t* o, int type, const DynamicPlan& plan,
                              FlateEncoder::MatchList& matches, std::uint32_t pending_literals,
                              const std::uint8_t* bytes, bool last, Room& room) {
    room.Ensure(o, kMostHeaderBytes);
    BitWriter bits(o);
    PutBlockStart(bits, last, type);
    WriteCodedBody(bits, type, plan, matches, pending_literals, bytes, room);
    if (last) {
        bits.Flush();
        return bits.Position();
    }
    bits.Put(0, 3); // not final, stored
    bits.Flush();
    std::uint8_t* end = bits.Position();
    constexpr std::array<std::uint8_t, 4> kEmptyLength{0x00, 0x00, 0xFF, 0xFF}; // and complement
    end = std::copy(kEmptyLength.begin(), kEmptyLength.end(), end);
    return end;
}

// The checksum in chunks of at most kChunk bytes, reduced modulo kBase after each; sum_blocks
// sums a chunk's whole 16-byte blocks from i, returns where it stopped, and the bytes after it
// are summed one by one. Sixteen bytes at a time: b gains 16 a plus each byte weighted by how
// many of the block's steps it is summed in, which breaks the byte-by-byte dependency.
template <typename SumBlocks>
std::uint32_t SumInChunks(std::span<const std::uint8_t> data, std::uint32_t adler,
                          SumBlocks sum_blocks) {
    constexpr std::uint32_t kBase = 65521;
    constexpr std::size_t kChunk = 5552; // the most bytes before the sums can overflow 32 bits
    std::uint32_t a = adler & 0xFFFF;
    std::uint32_t b = adler >> 16;
    std::size_t i = 0;
    while (i < data.size()) {
        const std::size_t end = std::min(data.size(), i + kChunk);
        i = sum_blocks(data, i, end, a, b);
        for (; i < end; ++i) {
            a += data[i];
            b += a;
        }
        a %= kBase;
        b %= kBase;
    }
    return (b << 16) | a;
}

std::size_t SumBlocksScalar(std::span<const std::uint8_t> data, std::size_t i, std::size_t end,
                            std::uint32_t& a, std::uint32_t& b) {
    for (; i + 16 <= end; i += 16) {
        std::uint32_t sum = 0;
        std::uint32_t weighted = 0;
        for (std::uint32_t k = 0; k < 16; ++k) {
            sum += data[i + k];
            weighted += (16 - k) * data[i + k];
        }
        b += 16 * a + weighted;
        a += sum;
    }
    return i;
}

#ifdef __SSE2__
// The blocks' sums side by side in vector lanes: the bytes' sum (psadbw), the weighted sum
// (pmaddwd with the weights 16 down to 1) and, for the 16 a of each block, the sum of the chunk's
// bytes before each block. Every lane stays below 2^32 within a chunk.
std::size_t SumBlocksSse2(std::span<const std::uint8_t> data, std::size_t i, std::size_t end,
                          std::uint32_t& a, std::uint32_t& b) {
    const std::size_t blocks = (end - i) / 16;
    if (blocks == 0) return i;
    const __m128i zero = _mm_setzero_si128();
    const __m128i first_weights = _mm_set_epi16(9, 10, 11, 12, 13, 14, 15, 16);
    const __m128i last_weights = _mm_set_epi16(1, 2, 3, 4, 5, 6, 7, 8);
    __m128i sums = zero;
    __m128i sums_before = zero;
    __m128i weighted = zero;
    for (std::size_t block = 0; block < blocks; ++block, i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data.data() + i));
        sums_before = _mm_add_epi32(sums_before, sums);
        sums = _mm_add_epi32(sums, _mm_sad_epu8(bytes, zero));
        weighted = _mm_add_epi32(
            weighted, _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(bytes, zero), first_weights),
                                    _mm_madd_epi16(_mm_unpackhi_epi8(bytes, zero), last_weights)));
    }
    const auto lanes = [](__m128i v) {
        std::array<std::uint32_t, 4> lane{};
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lane.data()), v);
        return lane[0] + lane[1] + lane[2] + lane[3];
    };
    b += static_cast<std::uint32_t>(blocks) * 16 * a + 16 * lanes(sums_before) + lanes(weighted);
    a += lanes(sums);
    return i;
}
#endif

} // namespace

// Compiled on every machine, so that the path a build without SSE2 takes is tested here too.
std::uint32_t Adler32Scalar(std::span<const std::uint8_t> data, std::uint32_t adler) {
    return SumInChunks(data, adler, SumBlocksScalar);
}

std::uint32_t Adler32(std::span<const std::uint8_t> data, std::uint32_t adler) {
#ifdef __SSE2__
    return SumInChunks(data, adler, SumBlocksSse2);
#else
    return Adler32Scalar(data, adler);
#endif
}

void FlateEncoder::MatchList::Clear() {
    std::erase_if(pieces_, [](const auto& piece) { return piece == nullptr; });
    if (pieces_.size() > kKeptPieces) pieces_.resize(kKeptPieces);
    used_ = 0;
    used_in_last_ = kPieceRecords;
}

void FlateEncoder::MatchList::NextPiece() {
    if (used_ == pieces_.size()) {
        void* bytes = ::operator new (kPieceBytes, std::align_val_t{kPieceBytes});
        AdviseLargePages(bytes, kPieceBytes);
        pieces_.emplace_back(static_cast<std::uint32_t*>(bytes));
    }
    ++used_;
    used_in_last_ = 0;
}

void FlateEncoder::MatchList::GiveBack(std::unique_ptr<std::uint32_t[], Release>& piece) {
    // The heap may keep a freed piece for later; its pages go back to the system at once.
    ReleasePages(piece.get(), kPieceBytes);
    piece.reset();
}

void FlateEncoder::MatchList::Release::operator()(std::uint32_t* piece) const {
    ::operator delete (piece, std::align_val_t{kPieceBytes});
}

namespace {

// The zlib stream's two leading bytes and its trailing checksum, most significant byte first.
template <typename Out> void AppendHeader(Out& out) {
    out.push_back(static_cast<typename Out::value_type>(0x78));
    out.push_back(static_cast<typename Out::value_type>(0x5E));
}

template <typename Out> void AppendTrailer(std::uint32_t adler, Out& out) {
    const std::size_t at = out.size();
    out.resize(at + 4);
    PutBigEndian32(reinterpret_cast<std::uint8_t*>(out.data()) + at, adler);
}

// A coded block's output, reserved whole but made writable a stretch at a time as the block is
// written: making it all writable at once would fill every page of it before the first match
// is read, while the pieces of matches it replaces are given back only as they are read.
template <typename Out> class OutputRoom {
public:
    OutputRoom(Out& out, std::uint8_t* base, std::size_t limit)
        : out_(out), base_(base), limit_(limit) {}
    void Ensure(const std::uint8_t* at, std::size_t bytes) {
        const auto want = static_cast<std::size_t>(at - base_) + bytes;
        if (want > out_.size())
            out_.resize(std::min(limit_, std::max(want, out_.size() + kStretch)));
    }

private:
    static constexpr std::size_t kStretch = std::size_t{1} << 20;
    Out& out_;
    std::uint8_t* base_;
    std::size_t limit_; // the estimate's bound, within the capacity reserved
};

} // namespace

template <typename Out>
void FlateEncoder::EncodeWhole(std::span<const std::uint8_t> data, int level, Out& out) {
    out.clear();
    AppendHeader(out);
    AppendTrailer(EncodeBlocks(data, level, true, true, out), out);
}

void FlateEncoder::Encode(std::span<const std::uint8_t> data, int level,
                          std::vector<std::uint8_t>& out) {
    EncodeWhole(data, level, out);
}

void FlateEncoder::Encode(std::span<const std::uint8_t> data, int level, std::string& out) {
    EncodeWhole(data, level, out);
}

void FlateEncoder::EncodePiece(std::span<const std::uint8_t> data, int level, bool last,
                               std::vector<std::uint8_t>& out) {
    EncodeBlocks(data, level, last, false, out);
}

template <typename Out>
std::uint32_t FlateEncoder::EncodeBlocks(std::span<const std::uint8_t> data, int level, bool last,
                                         bool with_adler, Out& out) {
    if (data.size() >= 0xFFFFFFF0u) throw std::length_error("deflate input too large");
    const ConfigRow& row = kConfigRows[static_cast<std::size_t>(std::clamp(level, 0, 5))];
    const auto n = static_cast<std::uint32_t>(data.size());

    matches_.Clear();
    SearchState state;
    const MatchPass pass =
        row.chain_limit >= kLongChainsFrom && data.size() >= kLongChainsFromSize
            ? MatchSearch<true>(data, row, matches_, state).Run(tables_, with_adler)
            : MatchSearch<false>(data, row, matches_, state).Run(tables_, with_adler);
    DynamicPlan plan;
    const BlockChoice block = ChooseBlock(n, pass.freq, plan);

    // Pass 2: the blocks. The estimate leaves out at most 17 header bits of a coded block; 16
    // bytes of slack also covers the bit writer's 4-byte steps, and 5 more the empty stored block
    // after a piece that is not the last.
    const std::size_t stored_blocks =
        std::max<std::size_t>(1, (n + kMaxStoredBlock - 1) / kMaxStoredBlock);
    const std::size_t bound =
        block.type == 0 ? n + 5 * stored_blocks : static_cast<std::size_t>(block.cost) + 16 + 5;
    const std::size_t start = out.size();
    if (out.capacity() < start + bound) {
        out.reserve(start + bound);
        AdviseLargePages(out.data(), out.capacity());
    }
    auto* const base = reinterpret_cast<std::uint8_t*>(out.data());
    std::uint8_t* o = base + start;
    if (block.type == 0) {
        out.resize(start + bound);
        o = WriteStoredBlocks(BitWriter(o), data.data(), n, last);
    } else {
        OutputRoom<Out> room{out, base, start + bound};
        o = WriteCodedBlock(o, block.type, plan, matches_, pass.pending_literals, data.data(), last,
                            room);
    }
    out.resize(static_cast<std::size_t>(o - base));
    matches_.Clear();
    return pass.adler;
}

namespace {

constexpr std::uint32_t kWindow = kMaxDistance + 1;
// A part's last bytes wait for the next part: a match found before them may run on for up to 258
// bytes, and the positions it covers enter their chains by their first kLongPrefix bytes. So the
// stream is the same however the input is cut.
constexpr std::uint32_t kLookahead = 258 + kLongPrefix;
constexpr std::uint32_t kSlideFrom = std::uint32_t{1} << 20;

// Moves the chains' positions back by shift, a multiple of kWindow, so that each position keeps
// its slot in the rings; a position that falls before the new start is gone.
void SlideTables(FlateEncoder::Tables& t, std::uint32_t shift) {
    for (std::vector<std::uint32_t>* heads : {&t.head, &t.long_head}) {
        for (std::uint32_t& h : *heads)
            h = h > shift ? h - shift : 0;
    }
}

} // namespace

struct FlateStream::State {
    explicit State(int level)
        : row(kConfigRows[static_cast<std::size_t>(std::clamp(level, 0, 5))]),
          long_chains(row.chain_limit >= kLongChainsFrom) {
        tables.head.assign(std::size_t{1} << kMostHashBits, 0);
        if (long_chains) tables.long_head.assign(std::size_t{1} << kMostHashBits, 0);
    }

    // Searches what the input so far decides (all of it when final), writing each block that
    // fills; the final block follows the last byte.
    template <bool kLongChains> void Search(bool final, std::vector<std::uint8_t>& out) {
        const auto n = static_cast<std::uint32_t>(buffer.size());
        const std::span<const std::uint8_t> data(buffer);
        const std::uint32_t stop =
            final ? (n >= 4 ? n - 3 : 0) : (n > kLookahead ? n - kLookahead : 0);
        MatchSearch<kLongChains> search(data, row, matches, state);
        if (state.pos < stop) {
            MatchFinder<kLongChains> finder(data, row, tables, false);
            while (state.pos < stop) {
                search.SearchLazyUpTo(finder, std::min(stop, block_start + kBlockBytes),
                                      kBlockSymbols);
                if (state.symbols >= kBlockSymbols || state.pos >= block_start + kBlockBytes)
                    WriteBlock(false, out);
            }
        }
        if (final) {
            search.TakeLastBytes();
            WriteBlock(true, out);
        }
    }

    // The open block, from block_start to the search's position, of the type its estimate
    // favours; its bits go on from those the block before left short of a byte.
    void WriteBlock(bool last, std::vector<std::uint8_t>& out) {
        const std::uint32_t n = state.pos - block_start;
        state.pass.freq.literal[kEndOfBlock] = 1;
        DynamicPlan plan;
        const BlockChoice block = ChooseBlock(n, state.pass.freq, plan);
        const std::size_t stored_blocks =
            std::max<std::size_t>(1, (n + kMaxStoredBlock - 1) / kMaxStoredBlock);
        // Beside the estimate's slack (see EncodeBlocks), one byte of carried bits.
        const std::size_t bound = block.type == 0 ? std::size_t{n} + 5 * stored_blocks + 1
                                                  : static_cast<std::size_t>(block.cost) + 16 + 1;
        const std::size_t start = out.size();
        if (out.capacity() < start + bound)
            out.reserve(std::max(start + bound, 2 * out.capacity()));
        std::uint8_t* const base = out.data();
        const std::uint8_t* bytes = buffer.data() + block_start;
        BitWriter bits(base + start, carried, carried_count);
        std::uint8_t* o = nullptr;
        if (block.type == 0) {
            out.resize(start + bound);
            o = WriteStoredBlocks(bits, bytes, n, last);
            matches.Clear();
            carried = 0;
            carried_count = 0;
        } else {
            OutputRoom<std::vector<std::uint8_t>> room{out, base, start + bound};
            room.Ensure(base + start, kMostHeaderBytes);
            PutBlockStart(bits, last, block.type);
            WriteCodedBody(bits, block.type, plan, matches, state.pass.pending_literals, bytes,
                           room);
            if (last) {
                bits.Flush();
                carried = 0;
                carried_count = 0;
            } else {
                bits.Carry(carried, carried_count);
            }
            o = bits.Position();
        }
        out.resize(static_cast<std::size_t>(o - base));
        state.pass = {};
        state.symbols = 0;
        block_start = state.pos;
    }

    // Codes what the bytes so far decide, then drops those that neither the window nor the
    // open block needs any more.
    void Code(std::vector<std::uint8_t>& out);

    // Drops the bytes that neither the window nor the open block needs any more, once they are
    // many: moving the rest down after every small part would cost more than it frees.
    void Slide() {
        if (state.pos < kWindow) return;
        const std::uint32_t shift = std::min(block_start, state.pos - kWindow) / kWindow * kWindow;
        if (shift < kSlideFrom) return;
        buffer.erase(buffer.begin(), buffer.begin() + shift);
        state.pos -= shift;
        block_start -= shift;
        SlideTables(tables, shift);
    }

    const ConfigRow& row;
    const bool long_chains;
    FlateEncoder::Tables tables;
    FlateEncoder::MatchList matches;
    // The window before the open block, the open block's bytes, and the input not yet searched.
    std::vector<std::uint8_t> buffer;
    SearchState state;
    std::uint32_t block_start = 0;
    std::uint64_t carried = 0; // bits of the stream short of a whole byte
    int carried_count = 0;
};

FlateStream::FlateStream(int level) : state_(std::make_unique<State>(level)) {}

FlateStream::~FlateStream() = default;

void FlateStream::Write(std::vector<std::uint8_t>&& data, std::vector<std::uint8_t>& out) {
    if (!state_->buffer.empty()) {
        Write(std::span<const std::uint8_t>(data), out);
        return;
    }
    state_->buffer.swap(data);
    state_->Code(out);
}

void FlateStream::Write(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
    state_->buffer.insert(state_->buffer.end(), data.begin(), data.end());
    state_->Code(out);
}

void FlateStream::State::Code(std::vector<std::uint8_t>& out) {
    if (long_chains)
        Search<true>(false, out);
    else
        Search<false>(false, out);
    Slide();
}

void FlateStream::Finish(std::vector<std::uint8_t>& out) {
    State& s = *state_;
    if (s.long_chains)
        s.Search<true>(true, out);
    else
        s.Search<false>(true, out);
    s.buffer.clear();
}

void AppendZlibHeader(std::vector<std::uint8_t>& out) {
    AppendHeader(out);
}

void AppendZlibTrailer(std::uint32_t adler, std::vector<std::uint8_t>& out) {
    AppendTrailer(adler, out);
}

std::vector<std::uint8_t> EncodeFlate(std::span<const std::uint8_t> data, int level) {
    FlateEncoder encoder;
    std::vector<std::uint8_t> out;
    encoder.Encode(data, level, out);
    return out;
}

} // namespace pagora::detail
