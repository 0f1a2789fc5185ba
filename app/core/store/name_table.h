// The table the readers of whole files find sections by: hundreds of thousands of names looked up
// one after another, where a general map would cost an allocation per name.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace kerbolt::store {

// An open-addressed table of numbered names by their hashes: numbers plus one (0 for a free
// slot) beside the hashes, its size a power of two, grown before it is half full so that probes
// stay short. The names stay where their owner keeps them; the owner says by `is(number)` whether
// a number's name is the one looked for, and so decides what "the same name" means.
class NameTable {
public:
    // Empty, with room for `count` names before it grows.
    void Reset(std::size_t count) {
        std::size_t size = 16;
        while (size < count * 2)
            size *= 2;
        slots_.assign(size, Slot{});
        used_ = 0;
    }

    // Brings the slot where a name of that hash goes into the cache, for a look-up or an addition
    // a little later: a table larger than the cache then does not make every name wait for
    // memory.
    void Fetch(std::size_t hash) const {
        if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
    }

    // The number of a name of that hash for which `is` holds, or nothing.
    template <class Is> std::optional<std::size_t> Find(std::size_t hash, const Is& is) const {
        if (slots_.empty()) return std::nullopt;
        const std::size_t at = SlotOf(hash, is);
        if (slots_[at].number == 0) return std::nullopt;
        return slots_[at].number - 1;
    }

    // Adds `number` under `hash`, unless a name for which `is` holds is there already: the first
    // one stays, and its number is given back.
    template <class Is>
    std::optional<std::size_t> Add(std::size_t hash, std::size_t number, const Is& is) {
        if ((used_ + 1) * 2 > slots_.size()) Grow();
        const std::size_t at = SlotOf(hash, is);
        if (slots_[at].number != 0) return slots_[at].number - 1;
        slots_[at] = {number + 1, hash};
        ++used_;
        return std::nullopt;
    }

private:
    struct Slot {
        std::size_t number = 0;
        std::size_t hash = 0;
    };

    // The slot that holds such a name, else the free slot where it would go.
    template <class Is> std::size_t SlotOf(std::size_t hash, const Is& is) const {
        const std::size_t mask = slots_.size() - 1;
        std::size_t at = hash & mask;
        while (slots_[at].number != 0 && (slots_[at].hash != hash || !is(slots_[at].number - 1)))
            at = (at + 1) & mask;
        return at;
    }

    void Grow() {
        std::vector<Slot> old(slots_.empty() ? 16 : slots_.size() * 2);
        old.swap(slots_);
        const std::size_t mask = slots_.size() - 1;
        for (const Slot& slot : old) {
            if (slot.number == 0) continue;
            std::size_t at = slot.hash & mask;
            while (slots_[at].number != 0)
                at = (at + 1) & mask;
            slots_[at] = slot;
        }
    }

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

} // namespace kerbolt::store
