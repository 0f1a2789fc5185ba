// Where a drawing's converter puts its lines as it makes them, so that a drawing of many
// megabytes reaches the page a piece at a time instead of being held whole.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <utility>

namespace pagora::detail {

// The lines are appended to text; drain takes them (and empties text, or leaves it to grow)
// whenever text holds drain_at bytes or more at a point where the converter takes none of them
// back. Without a drain, text holds them all.
struct ConvertedLines {
    explicit ConvertedLines(std::string& into,
                            std::size_t drain_size = std::numeric_limits<std::size_t>::max(),
                            std::function<void()> drain_text = {})
        : text(into), drain_at(drain_size), drain(std::move(drain_text)) {}

    std::string& text;
    std::size_t drain_at = std::numeric_limits<std::size_t>::max();
    std::function<void()> drain;

    void MayDrain() {
        if (text.size() >= drain_at && drain) drain();
    }
};

} // namespace pagora::detail
