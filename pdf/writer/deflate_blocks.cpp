#include "pdf/writer/deflate_blocks.h"

#include "pdf/writer/large_pages.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace pagora::detail {
namespace {

constexpr int kCodeLengthSymbols = 19;
constexpr std::size_t kMaxStoredBlock = 65535;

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
                                bool last) {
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
                    FlateEncoder::MatchList& matches, std::size_t records,
                    std::uint32_t pending_literals, const std::uint8_t* bytes, Room& room) {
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
    matches.DrainFront(records, [&](const FlateEncoder::Match& m) {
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

namespace {

// log2 of 1 + i / 1024 in 1/65536 of a bit, for i below 1024, found by squaring: each squaring
// of a number in [1, 2) doubles its logarithm, whose next bit is whether the square reaches 2.
constexpr std::array<std::uint32_t, 1024> kLog2Fraction = [] {
    std::array<std::uint32_t, 1024> table{};
    for (std::uint64_t i = 0; i < 1024; ++i) {
        std::uint64_t y = (1024 + i) << 20; // in 1/2^30
        std::uint32_t fraction = 0;
        for (int bit = 15; bit >= 0; --bit) {
            y = (y * y) >> 30;
            if (y >= (std::uint64_t{2} << 30)) {
                y >>= 1;
                fraction |= 1u << bit;
            }
        }
        table[i] = fraction;
    }
    return table;
}();

// log2 of x (at least 1) in 1/65536 of a bit, to about a thousandth of a bit: in integers, so
// that the same input gives the same blocks on every machine.
std::uint64_t Log2Fixed(std::uint64_t x) {
    const int whole = 63 - std::countl_zero(x);
    const std::uint64_t top = whole >= 10 ? x >> (whole - 10) : x << (10 - whole);
    return static_cast<std::uint64_t>(whole) << 16 | kLog2Fraction[top & 1023];
}

// The bits of coding counts by ideal code lengths: n log2 n less the sum of f log2 f, in
// 1/65536 of a bit; and how many symbols occur.
std::uint64_t IdealBits(std::span<const std::uint32_t> counts, std::uint32_t& used) {
    std::uint64_t total = 0;
    std::uint64_t sum = 0;
    for (const std::uint32_t f : counts) {
        if (f == 0) continue;
        ++used;
        total += f;
        sum += f * Log2Fixed(f);
    }
    return total == 0 ? 0 : total * Log2Fixed(total) - sum;
}

} // namespace

std::int64_t EstimateBlockBytes(const Frequencies& freq) {
    std::uint32_t used = 1; // the end of block
    Frequencies with_end = freq;
    with_end.literal[kEndOfBlock] = 1;
    std::uint64_t bits = (IdealBits(with_end.literal, used) + IdealBits(freq.distance, used)) >> 16;
    for (std::size_t j = 0; j < kLengthExtra.size(); ++j)
        bits += std::uint64_t{freq.literal[257 + j]} * kLengthExtra[j];
    for (std::size_t d = 0; d < kDistanceExtra.size(); ++d)
        bits += std::uint64_t{freq.distance[d]} * kDistanceExtra[d];
    // The code tables: some 4 bits for each symbol that occurs, and the counts and the
    // code-length code.
    bits += 4 * std::uint64_t{used} + 60;
    return static_cast<std::int64_t>(bits / 8);
}

template <typename Out>
void AppendBlock(std::span<const std::uint8_t> bytes, Frequencies& freq,
                 std::uint32_t pending_literals, FlateEncoder::MatchList& matches,
                 std::size_t records, bool last, CarriedBits& carried, Out& out) {
    const auto n = static_cast<std::uint32_t>(bytes.size());
    freq.literal[kEndOfBlock] = 1;
    DynamicPlan plan;
    const BlockChoice block = ChooseBlock(n, freq, plan);
    // The estimate leaves out at most 17 header bits of a coded block; 16 bytes of slack also
    // cover the bit writer's 4-byte steps, and one more the carried bits.
    const std::size_t stored_blocks =
        std::max<std::size_t>(1, (n + kMaxStoredBlock - 1) / kMaxStoredBlock);
    const std::size_t bound = block.type == 0 ? std::size_t{n} + 5 * stored_blocks + 1
                                              : static_cast<std::size_t>(block.cost) + 16 + 1;
    const std::size_t start = out.size();
    if (out.capacity() < start + bound) {
        out.reserve(std::max(start + bound, 2 * out.capacity()));
        AdviseLargePages(out.data(), out.capacity());
    }
    auto* const base = reinterpret_cast<std::uint8_t*>(out.data());
    BitWriter bits(base + start, carried.bits, carried.count);
    std::uint8_t* o = nullptr;
    if (block.type == 0) {
        out.resize(start + bound);
        o = WriteStoredBlocks(bits, bytes.data(), n, last);
        matches.DrainFront(records, [](const FlateEncoder::Match&) {});
        carried = {};
    } else {
        OutputRoom<Out> room{out, base, start + bound};
        room.Ensure(base + start, kMostHeaderBytes);
        PutBlockStart(bits, last, block.type);
        WriteCodedBody(bits, block.type, plan, matches, records, pending_literals, bytes.data(),
                       room);
        if (last) {
            bits.Flush();
            carried = {};
        } else {
            bits.Carry(carried.bits, carried.count);
        }
        o = bits.Position();
    }
    out.resize(static_cast<std::size_t>(o - base));
}

template void AppendBlock(std::span<const std::uint8_t>, Frequencies&, std::uint32_t,
                          FlateEncoder::MatchList&, std::size_t, bool, CarriedBits&,
                          std::vector<std::uint8_t>&);
template void AppendBlock(std::span<const std::uint8_t>, Frequencies&, std::uint32_t,
                          FlateEncoder::MatchList&, std::size_t, bool, CarriedBits&, std::string&);

} // namespace pagora::detail
