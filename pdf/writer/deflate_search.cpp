#include "pdf/writer/deflate_search.h"

#include <bit>
#include <cstring>

namespace pagora::detail {
namespace {

constexpr std::uint32_t kFarThreeByteMatch = 4096;
// A chain link: the ring slot of the next older position of the bucket, with the top bit set
// when that position has another prefix. A walk waits on each link before it can read the next,
// so that wait is the cost of a step: the slot is the place of the next link as it stands, and
// the distance to that position is that of the slots. A link to its own slot stands for 2^15
// bytes, which takes a walk out of reach, so that one check per step ends a walk both at the end
// of a chain and past the window.
constexpr std::uint32_t kOtherPrefix = 0x8000;
constexpr std::uint32_t kSlotMask = 0x7FFF;
// The hash of a prefix takes at most this many bits; a short input takes fewer.
constexpr int kMostHashBits = 16;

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
    // The finder goes on with the chains the tables hold: those of the positions of data taken
    // so far (none after ResetChains).
    MatchFinder(std::span<const std::uint8_t> data, const ConfigRow& row, FlateEncoder::Tables& t)
        : data_(data.data()), n_(static_cast<std::uint32_t>(data.size())),
          chain_limit_(row.chain_limit) {
        hash_mask_ = static_cast<std::uint32_t>(t.head.size() - 1);
        // A walk only follows links of positions at most kMaxDistance back, and those are
        // overwritten only by positions kMaxDistance + 1 later: a ring that size is enough, and
        // small enough to stay in the nearer caches.
        if (t.prev.size() < kRingSize) t.prev.resize(kRingSize);
        head_ = t.head.data();
        prev_ = t.prev.data();
        if constexpr (kLongChains) {
            if (t.long_ring.size() < kRingSize) t.long_ring.resize(kRingSize);
            long_head_ = t.long_head.data();
            long_ring_ = t.long_ring.data();
        }
    }

    // Records the positions from first to last (each with a byte behind its prefix: last + 4 <= n)
    // as the newest of their prefixes, in order: those a match covers. Out of line, so that the
    // loop has the registers to itself.
    [[gnu::noinline]] void InsertRun(std::uint32_t first, std::uint32_t last) {
        const Inserter inserter = Inserting();
        // The positions whose first kLongPrefix bytes are all in the input, then the rest.
        const std::uint32_t whole_end =
            n_ >= kLongPrefix ? std::min(last + 1, n_ - kLongPrefix + 1) : 0;
        std::uint32_t p = first;
        for (; p < whole_end; ++p)
            inserter.template Insert<true>(p);
        for (; p <= last; ++p)
            inserter.template Insert<false>(p);
    }

    // Records position p (p + 4 <= n) as the newest of its prefix.
    void Insert(std::uint32_t p) {
        if (p + kLongPrefix <= n_)
            Inserting().template Insert<true>(p);
        else
            Inserting().template Insert<false>(p);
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
        WalkPair(pos, stop_length, next_stop, first, next);
    }

    // The longest match for pos, as FindPair's first, looking at no more than budget
    // candidates of its prefix. Most of a search's time goes to this walk, so it keeps its state
    // in locals rather than in a ChainWalk, and goes over to the long chain only when a new best
    // match has reached kLongPrefix bytes. It goes by the candidate's distance, which the slots
    // give without the link's own distance: a link that would take it past the window (or a
    // chain's end) shows as a distance no greater than the last.
    Found Find(std::uint32_t pos, std::uint32_t stop_length, int budget) const {
        const std::uint32_t max_length = std::min<std::uint32_t>(258, n_ - 1 - pos);
        if (max_length < 3) return {2, 0};
        const std::uint8_t* here = data_ + pos;
        const std::uint32_t prefix = Load32(here) & 0xFFFFFF;
        const std::uint32_t entry = head_[Hash(prefix, hash_mask_)];
        if (entry == 0 || pos + 1 - entry > kMaxDistance) return {2, 0};
        const std::uint32_t pos_slot = Slot(pos);
        std::uint32_t slot = Slot(entry - 1);
        // As wide as a pointer, so that the candidate's place takes no widening at every step.
        std::size_t distance = pos + 1 - entry;
        // The link that led to the candidate, flagged when the candidate may have another
        // prefix (the first, and those after a flagged link or after one of another prefix):
        // such a candidate is passed without counting, and the flag stays on past it.
        std::uint32_t link = kOtherPrefix;
        BestSoFar b{here, max_length, stop_length};
        for (;;) {
            if ((link & kOtherPrefix) == 0 || (Load32(here - distance) & 0xFFFFFF) == prefix) {
                if (b.Compare(distance) || --budget == 0) break;
                if constexpr (kLongChains) {
                    // Only candidates that share the first kLongPrefix bytes can be longer.
                    if (b.length >= kLongPrefix)
                        return FindOnLongChain(pos, slot, static_cast<std::uint32_t>(distance),
                                               budget, b);
                }
                link = prev_[slot];
            } else {
                link = prev_[slot] | kOtherPrefix;
            }
            const std::size_t next_distance = (pos_slot - link) & kSlotMask;
            if (next_distance <= distance) break;
            distance = next_distance;
            slot = link & kSlotMask;
        }
        return {b.length, pos - b.distance};
    }

    int ChainLimit() const { return chain_limit_; }

private:
    // The best match of Find's walk so far.
    struct BestSoFar {
        const std::uint8_t* here; // the position matched
        std::uint32_t max_length;
        std::uint32_t stop_length;
        std::uint32_t length = 2;
        std::uint32_t distance = 0;
        // A candidate can only be longer when it agrees at the last two bytes of the best so far.
        std::uint16_t tail = Load16(here + 1);
        const std::uint8_t* tail_at =
            here + 1; // where a candidate's tail starts, plus its distance

        // Compares the candidate `at` bytes back, which shares the first three, and keeps a
        // longer match. Returns true when the match is long enough to end the walk.
        [[gnu::always_inline]] bool Compare(std::size_t at) {
            if (Load16(tail_at - at) != tail) return false;
            const std::uint32_t found = MatchLength(here - at, here, max_length);
            if (found <= length) return false;
            length = found;
            distance = static_cast<std::uint32_t>(at);
            if (length >= stop_length || length == max_length) return true;
            tail = Load16(here + length - 1);
            tail_at = here + length - 1;
            return false;
        }
    };

    // Find's walk past a match of kLongPrefix bytes at the candidate in `slot`, `distance` back:
    // on along the long chain of pos's first kLongPrefix bytes, passing positions of other first
    // bytes (a bucket shared by another prefix), and ending at a position whose rank among its
    // three-byte prefix lies beyond the budget, where the walk down the three-byte chain would
    // have ended.
    Found FindOnLongChain(std::uint32_t pos, std::uint32_t slot, std::uint32_t distance, int budget,
                          BestSoFar b) const {
        const std::uint32_t pos_slot = Slot(pos);
        const std::uint64_t long_prefix = Load64(b.here);
        std::uint32_t ring = long_ring_[slot];
        const auto occurrence = static_cast<std::uint16_t>(ring >> 16);
        for (;;) {
            const std::uint32_t next = ring & 0xFFFF;
            const std::uint32_t next_distance = (pos_slot - next) & kSlotMask;
            if (next_distance <= distance) break;
            distance = next_distance;
            ring = long_ring_[next];
            if (Load64(b.here - distance) != long_prefix) continue;
            if (static_cast<std::uint16_t>(occurrence - (ring >> 16)) > budget ||
                b.Compare(distance))
                break;
        }
        return {b.length, pos - b.distance};
    }

    // The two walks of FindPair: the one at pos + 1 is finished only beside a match at pos of 3
    // to next_stop - 1 bytes.
    void WalkPair(std::uint32_t pos, std::uint32_t stop_length, std::uint32_t next_stop,
                  Found& first, Found& next) const {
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
        if (a.best < 3 || a.best >= next_stop) return;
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
        std::int64_t c;     // the candidate
        std::uint32_t slot; // c's slot in the rings
        bool same_prefix;   // c is known to share the prefix of here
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
        const std::uint32_t entry = head_[Hash(prefix, hash_mask_)];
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
             .slot = Slot(c),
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
        // A position of another prefix is passed, and the one after it checked as well.
        if (!w.same_prefix && (Load32(w.data + w.c) & 0xFFFFFF) != w.prefix)
            return NextOnChain(w, false);
        if (CompareCandidate(w) || --w.budget == 0) return false;
        // From here on only candidates that share the first kLongPrefix bytes can be longer;
        // c does, so its link on the long chain leads to the next of them.
        if constexpr (kLongChains) {
            if (w.best >= kLongPrefix) {
                w.on_long_chain = true;
                w.long_prefix = Load64(w.here);
                w.occurrence = static_cast<std::uint16_t>(long_ring_[w.slot] >> 16);
                return NextOnLongChain(w);
            }
        }
        return NextOnChain(w, true);
    }

    // Moves the walk to the next position of the chain; past a position of c's prefix, the link
    // tells whether the next one shares it.
    [[gnu::always_inline]] static bool NextOnChain(ChainWalk& w, bool same_prefix) {
        const std::uint32_t link = w.prev[w.slot];
        if (same_prefix) w.same_prefix = (link & kOtherPrefix) == 0;
        const std::uint32_t next = link & kSlotMask;
        w.c -= SlotDistance(w.slot, next);
        w.slot = next;
        return w.c >= w.reach;
    }

    // A step on the long chain: a position with other first bytes (a bucket shared by another
    // prefix) is passed; one whose rank among its three-byte prefix lies beyond the budget ends
    // the walk where the walk down the three-byte chain would have ended.
    [[gnu::always_inline]] bool StepLong(ChainWalk& w) const {
        if (Load64(w.data + w.c) == w.long_prefix) {
            const auto rank = static_cast<std::uint16_t>(w.occurrence - (long_ring_[w.slot] >> 16));
            if (rank > w.budget || CompareCandidate(w)) return false;
        }
        return NextOnLongChain(w);
    }

    [[gnu::always_inline]] bool NextOnLongChain(ChainWalk& w) const {
        const std::uint32_t next = long_ring_[w.slot] & 0xFFFF;
        w.c -= SlotDistance(w.slot, next);
        w.slot = next;
        return w.c >= w.reach;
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

    // What the insertion of a position reads and writes.
    struct Inserter;
    // The tables' places as locals: the entries an insertion writes could be the finder's own
    // fields for all the compiler knows, which it would then read again for every position.
    Inserter Inserting() const { return {data_, hash_mask_, head_, prev_, long_head_, long_ring_}; }
    struct Inserter {
        const std::uint8_t* data;
        std::uint32_t hash_mask;
        std::uint32_t* head;
        std::uint16_t* prev;
        std::uint32_t* long_head;
        std::uint32_t* long_ring;

        // Records position p (p + 4 <= n) as the newest of its prefix; kWhole when its first
        // kLongPrefix bytes are all in the input, which one load then gives.
        template <bool kWhole> [[gnu::always_inline]] void Insert(std::uint32_t p) const {
            const std::uint64_t bytes = kWhole ? Load64(data + p) : 0;
            const std::uint32_t prefix = (kWhole && std::endian::native == std::endian::little
                                              ? static_cast<std::uint32_t>(bytes)
                                              : Load32(data + p)) &
                                         0xFFFFFF;
            const std::uint32_t h = Hash(prefix, hash_mask);
            const std::uint32_t older = head[h];
            head[h] = p + 1;
            // The flag tells a walk whether the older position shares p's prefix, so that it need
            // not load the prefix of every position it passes.
            const std::uint32_t slot = Slot(p);
            std::uint32_t link = slot;
            if (older != 0 && p + 1 - older < kMaxDistance) {
                link = Slot(older - 1);
                if ((Load32(data + older - 1) & 0xFFFFFF) != prefix) link |= kOtherPrefix;
            }
            prev[slot] = static_cast<std::uint16_t>(link);
            if constexpr (kLongChains) InsertLong<kWhole>(p, prefix, link, bytes);
        }

        // Files p on the chain of its first kLongPrefix bytes and gives it its rank among the
        // positions of its three-byte prefix: one more than the newest of them within reach (found
        // past positions of other prefixes that share the bucket), 0 when there is none. Ranks are
        // 16 bits and compared by difference, which stays below 2^15 within reach.
        template <bool kWhole>
        [[gnu::always_inline]] void InsertLong(std::uint32_t p, std::uint32_t prefix,
                                               std::uint32_t link, std::uint64_t bytes) const {
            const std::uint32_t slot = Slot(p);
            std::uint32_t newest = link & kSlotMask; // p's own slot for none
            if ((link & kOtherPrefix) != 0) newest = NewestOfPrefix(p, prefix, newest);
            const std::uint32_t rank = newest == slot ? 0 : (long_ring[newest] >> 16) + 1;
            std::uint32_t long_link = slot;
            if constexpr (kWhole) {
                const std::uint32_t h = LongHash(bytes, hash_mask);
                const std::uint32_t older = long_head[h];
                if (older != 0 && p + 1 - older <= kMaxDistance) long_link = Slot(older - 1);
                long_head[h] = p + 1;
            }
            long_ring[slot] = (rank & 0xFFFF) << 16 | long_link;
        }

        // The slot of the newest position within reach of p that has `prefix`, looked for from
        // the one in slot `from` (of another prefix) down its chain; p's own slot when there is
        // none.
        std::uint32_t NewestOfPrefix(std::uint32_t p, std::uint32_t prefix,
                                     std::uint32_t from) const {
            const std::int64_t reach = std::int64_t{p} - kMaxDistance;
            std::int64_t q = std::int64_t{p} - SlotDistance(Slot(p), from);
            std::uint32_t q_slot = from;
            while ((Load32(data + q) & 0xFFFFFF) != prefix) {
                const std::uint32_t next = prev[q_slot] & kSlotMask;
                q -= SlotDistance(q_slot, next);
                q_slot = next;
                if (q < reach) return Slot(p);
            }
            return q_slot;
        }
    };

    static constexpr std::size_t kRingSize = std::size_t{kMaxDistance} + 1;
    static std::uint32_t Slot(std::int64_t position) {
        return static_cast<std::uint32_t>(position & kSlotMask);
    }
    // The distance from the position in slot `from` back to the one in slot `to`: 1 to 2^15,
    // the most for a link to its own slot.
    static std::uint32_t SlotDistance(std::uint32_t from, std::uint32_t to) {
        return ((from - to - 1) & kSlotMask) + 1;
    }

    // The buckets of a prefix and of kLongPrefix bytes, by fixed shifts and a mask for the table's
    // size, which leave the shift register to the loops. A bucket shared by other prefixes costs
    // time but never changes a match: the walks pass positions of other prefixes.
    static_assert(kMostHashBits <= 16);
    static std::uint32_t Hash(std::uint32_t prefix, std::uint32_t mask) {
        return ((prefix * 0x9E3779B1u) >> 16) & mask;
    }
    static std::uint32_t LongHash(std::uint64_t bytes, std::uint32_t mask) {
        return static_cast<std::uint32_t>((bytes * 0x9E3779B97F4A7C15u) >> 48) & mask;
    }

    const std::uint8_t* data_;
    std::uint32_t n_;
    int chain_limit_;
    std::uint32_t hash_mask_ = 0xFF;
    std::uint32_t* head_ = nullptr;
    std::uint16_t* prev_ = nullptr;
    std::uint32_t* long_head_ = nullptr;
    std::uint32_t* long_ring_ = nullptr; // per position: rank << 16 | link on the long chain
};

// Matches and symbol frequencies by a lazy search whose effort follows the row. The two rules
// differ only in how a step picks its match (PickMatch); the walks, the chains and the coding of
// what is picked are the same.
template <bool kLongChains, MatchRule kRule> class MatchSearch {
    using Found = typename MatchFinder<kLongChains>::Found;

public:
    MatchSearch(std::span<const std::uint8_t> data, const ConfigRow& row,
                FlateEncoder::Tables& tables, FlateEncoder::MatchList& matches, SearchState& state)
        : data_(data), tables_(tables), bytes_(data.data()),
          n_(static_cast<std::uint32_t>(data.size())), row_(row), matches_(matches), s_(state) {}

    void Run(std::uint32_t stop, std::uint32_t symbol_limit) {
        // The finder is the search's local, handed to each step, so that the compiler keeps its
        // fields apart from the counts the steps write.
        MatchFinder<kLongChains> finder(data_, row_, tables_);
        std::uint32_t pos = s_.pos;
        while (pos < stop && s_.symbols < symbol_limit) {
            Found m;
            bool inserted = false; // pos is in its chain
            if constexpr (kRule == MatchRule::kLookOnce) {
                Found next;
                finder.FindPair(pos, row_.lazy_length, row_.nice_length, m, next);
                LookOnce(finder, pos, m, next);
            } else {
                m = finder.Find(pos, row_.nice_length, finder.ChainLimit());
                DropFarThreeByteMatch(pos, m);
                if (m.length >= 3 && m.length < row_.lazy_length)
                    GiveWayToLongerMatches(finder, pos, m, inserted);
            }
            pos = TakeMatchOrLiteral(finder, pos, m, inserted);
        }
        s_.pos = pos;
    }

private:
    // The plain rule: a longer match one byte on (next) is worth a literal first. The walks run
    // before pos enters the chains, so the one at pos + 1 never finds the match at distance 1.
    void LookOnce(MatchFinder<kLongChains>& finder, std::uint32_t& pos, Found& m,
                  const Found& next) {
        if (m.length >= 3 && m.length < row_.nice_length && next.length > m.length) {
            finder.Insert(pos);
            Literal(pos);
            ++pos;
            m = next;
        }
        DropFarThreeByteMatch(pos, m);
    }

    // A three-byte match from far back costs more than its literals.
    static void DropFarThreeByteMatch(std::uint32_t pos, Found& m) {
        if (m.length == 3 && pos - m.source > kFarThreeByteMatch) m.length = 2;
    }

    // The streaming rule: while the match a byte on is longer than m, pos goes out as a literal
    // and that match becomes m, until m reaches the lazy length; inserted tells whether pos is
    // in its chain. Past the good length the look a byte on takes a quarter of the candidates.
    // pos enters its chain before the look, so a run of one byte value finds itself at distance
    // 1; and each position is walked once: a literal's next position is the one looked at.
    void GiveWayToLongerMatches(MatchFinder<kLongChains>& finder, std::uint32_t& pos, Found& m,
                                bool& inserted) {
        const int budget = finder.ChainLimit();
        do {
            finder.Insert(pos);
            Found next = finder.Find(pos + 1, row_.nice_length,
                                     m.length >= row_.good_length ? budget / 4 : budget);
            DropFarThreeByteMatch(pos + 1, next);
            if (next.length <= m.length) {
                inserted = true;
                return;
            }
            Literal(pos);
            ++pos;
            m = next;
        } while (m.length < row_.lazy_length);
        inserted = false;
    }

    // Codes m at pos, or pos as a literal when m is no match, with the positions it covers entered
    // in their chains; gives the position after it.
    std::uint32_t TakeMatchOrLiteral(MatchFinder<kLongChains>& finder, std::uint32_t pos,
                                     const Found& m, bool inserted) {
        if (m.length >= 3) {
            AddMatch(pos, m.length, m.source);
            // A walk starts at n - 4 at the latest, so later positions are never candidates.
            const std::uint32_t last_insert = std::min(pos + m.length - 1, n_ - 4);
            finder.InsertRun(inserted ? pos + 1 : pos, last_insert);
            return pos + m.length;
        }
        if (!inserted) finder.Insert(pos);
        Literal(pos);
        return pos + 1;
    }

    void AddMatch(std::uint32_t pos, std::uint32_t length, std::uint32_t source) {
        const std::uint32_t distance = pos - source;
        matches_.Add({s_.pending_literals, static_cast<std::uint16_t>(length),
                      static_cast<std::uint16_t>(distance)});
        s_.pending_literals = 0;
        ++s_.symbols;
        ++s_.freq.literal[257u + kLengthIndex[length]];
        ++s_.freq.distance[static_cast<std::size_t>(DistanceCode(distance))];
    }

    void Literal(std::uint32_t p) {
        ++s_.freq.literal[bytes_[p]];
        ++s_.pending_literals;
        ++s_.symbols;
    }

    std::span<const std::uint8_t> data_;
    FlateEncoder::Tables& tables_;
    const std::uint8_t* bytes_;
    std::uint32_t n_;
    const ConfigRow& row_;
    FlateEncoder::MatchList& matches_;
    SearchState& s_;
};

template <bool kLongChains, MatchRule kRule>
void Search(std::span<const std::uint8_t> data, const ConfigRow& row, FlateEncoder::Tables& tables,
            FlateEncoder::MatchList& matches, SearchState& state, std::uint32_t stop,
            std::uint32_t symbol_limit) {
    MatchSearch<kLongChains, kRule>(data, row, tables, matches, state).Run(stop, symbol_limit);
}

} // namespace

void ResetChains(FlateEncoder::Tables& tables, std::size_t size, bool long_chains) {
    int bits = 8;
    while (bits < kMostHashBits && (std::size_t{1} << bits) < size)
        ++bits;
    tables.head.assign(std::size_t{1} << bits, 0);
    if (long_chains) tables.long_head.assign(std::size_t{1} << bits, 0);
}

void SearchUpTo(std::span<const std::uint8_t> data, const ConfigRow& row, MatchRule rule,
                bool long_chains, FlateEncoder::Tables& tables, FlateEncoder::MatchList& matches,
                SearchState& state, std::uint32_t stop, std::uint32_t symbol_limit) {
    if (state.pos >= stop) return;
    const bool look_once = rule == MatchRule::kLookOnce;
    if (long_chains && look_once)
        Search<true, MatchRule::kLookOnce>(data, row, tables, matches, state, stop, symbol_limit);
    else if (long_chains)
        Search<true, MatchRule::kGiveWay>(data, row, tables, matches, state, stop, symbol_limit);
    else if (look_once)
        Search<false, MatchRule::kLookOnce>(data, row, tables, matches, state, stop, symbol_limit);
    else
        Search<false, MatchRule::kGiveWay>(data, row, tables, matches, state, stop, symbol_limit);
}

void TakeLastBytes(std::span<const std::uint8_t> data, SearchState& state) {
    for (; state.pos < data.size(); ++state.pos) {
        ++state.freq.literal[data[state.pos]];
        ++state.pending_literals;
        ++state.symbols;
    }
}

} // namespace pagora::detail
