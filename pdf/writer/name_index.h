// The positions of records by a name each of them holds, in one flat table.
#pragma once

#include "pdf/writer/ascii_case.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace pagora::detail {

// Names compared byte for byte.
struct ExactNames {
    static std::uint32_t Hash(std::string_view name) {
        return static_cast<std::uint32_t>(std::hash<std::string_view>{}(name));
    }
    static bool Equal(std::string_view a, std::string_view b) { return a == b; }
};

// Names that differ at most in the case of ASCII letters are the same name.
struct AsciiCaseNames {
    static std::uint32_t Hash(std::string_view name) {
        std::uint64_t hash = 14695981039346656037ULL;
        for (const char ch : name)
            hash = (hash ^ static_cast<unsigned char>(ToUpperAscii(ch))) * 1099511628211ULL;
        return static_cast<std::uint32_t>(hash ^ (hash >> 32));
    }
    static bool Equal(std::string_view a, std::string_view b) {
        return EqualIgnoringAsciiCase(a, b);
    }
};

// Open addressing over slots that hold a name's hash and its record's position, the names
// themselves staying in the records. A document of a hundred thousand names then costs no
// allocation per name, and a search touches one slot (and the record it finds) where a map of
// nodes would chase a bucket, a node and the node's own copy of the name, each a cache miss once
// the table outgrows the cache. Names says what the same name is: its Hash, equal for any two
// names it calls Equal.
template <typename Names> class BasicNameIndex {
public:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    // The position of the record whose name (name_of(position)) is name, or kNone.
    template <typename NameOf>
    std::size_t Find(std::string_view name, const NameOf& name_of) const {
        if (slots_.empty()) return kNone;
        const std::uint32_t hash = HashOf(name);
        for (std::size_t at = hash & Mask();; at = (at + 1) & Mask()) {
            const Slot& slot = slots_[at];
            if (slot.position == kEmpty) return kNone;
            if (slot.hash == hash && Names::Equal(name_of(slot.position), name))
                return slot.position;
        }
    }

    // Adds the record at position under name; a name already held keeps its first record.
    template <typename NameOf>
    void Add(std::string_view name, std::size_t position, const NameOf& name_of) {
        // At most half the slots are taken, so that a search ends after a slot or two.
        if (2 * (count_ + 1) > slots_.size()) Grow();
        const std::uint32_t hash = HashOf(name);
        std::size_t at = hash & Mask();
        for (; slots_[at].position != kEmpty; at = (at + 1) & Mask()) {
            if (slots_[at].hash == hash && Names::Equal(name_of(slots_[at].position), name)) return;
        }
        slots_[at] = Slot{hash, static_cast<std::uint32_t>(position)};
        ++count_;
    }

private:
    static constexpr std::uint32_t kEmpty = static_cast<std::uint32_t>(-1);

    // Half a hash and a position: eight bytes a slot keep the table of a hundred thousand names
    // within two megabytes. No document holds four thousand million records.
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t position = kEmpty;
    };
    static std::uint32_t HashOf(std::string_view name) { return Names::Hash(name); }

    std::size_t Mask() const { return slots_.size() - 1; }

    // Twice the slots (a power of two), each entry put where its hash leads in the new table.
    void Grow() {
        std::vector<Slot> old(slots_.empty() ? 16 : 2 * slots_.size());
        old.swap(slots_);
        for (const Slot& slot : old) {
            if (slot.position == kEmpty) continue;
            std::size_t at = slot.hash & Mask();
            while (slots_[at].position != kEmpty)
                at = (at + 1) & Mask();
            slots_[at] = slot;
        }
    }

    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

using NameIndex = BasicNameIndex<ExactNames>;

} // namespace pagora::detail
