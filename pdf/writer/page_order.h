// The order of a document's pages: for each position, the index of the page begun there.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

namespace pagora::detail {

// Positions kept in one array with a gap at the place of the last insertion. A page begun at a
// position moves only the entries between that position and the last one, so pages begun one
// after another at the front, or at any one place, cost the same as pages appended; a vector
// would move every later entry for each of them.
class PageOrder {
public:
    std::size_t size() const { return items_.size() - GapSize(); }
    bool empty() const { return size() == 0; }

    std::size_t& operator[](std::size_t position) { return items_[Slot(position)]; }
    const std::size_t& operator[](std::size_t position) const { return items_[Slot(position)]; }

    // Inserts value before the entry at position (position == size() appends). Leaves the order
    // as it was when it throws.
    void insert(std::size_t position, std::size_t value) {
        if (gap_begin_ == gap_end_) Grow();
        MoveGap(position);
        items_[gap_begin_++] = value;
    }

    // The entries in order, as one span (valid until the next insertion).
    std::span<const std::size_t> InOrder() {
        MoveGap(size());
        return {items_.data(), size()};
    }

private:
    std::size_t GapSize() const { return gap_end_ - gap_begin_; }
    std::size_t Slot(std::size_t position) const {
        return position < gap_begin_ ? position : position + GapSize();
    }

    void MoveGap(std::size_t position) {
        auto* const items = items_.data();
        if (position < gap_begin_) {
            std::move_backward(items + position, items + gap_begin_, items + gap_end_);
        } else if (position > gap_begin_) {
            std::move(items + gap_end_, items + gap_end_ + (position - gap_begin_),
                      items + gap_begin_);
        }
        gap_end_ = position + GapSize();
        gap_begin_ = position;
    }

    // Doubles the room, the gap taking the new room where it stands.
    void Grow() {
        const std::size_t old_size = items_.size();
        const std::size_t room = std::max<std::size_t>(16, old_size);
        std::vector<std::size_t> grown(old_size + room);
        std::copy(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(gap_begin_),
                  grown.begin());
        std::copy(items_.begin() + static_cast<std::ptrdiff_t>(gap_end_), items_.end(),
                  grown.begin() + static_cast<std::ptrdiff_t>(gap_begin_ + room));
        items_ = std::move(grown);
        gap_end_ = gap_begin_ + room;
    }

    std::vector<std::size_t> items_;
    std::size_t gap_begin_ = 0; // the gap holds no entry: [gap_begin_, gap_end_)
    std::size_t gap_end_ = 0;
};

} // namespace pagora::detail
