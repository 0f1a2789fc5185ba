// The named text styles of rich text (tags) and the styles of its nesting levels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pagora::detail {

// One named text style (a tag), or the style in force at one depth of nesting (a level, whose
// name is not used).
struct TextTagRecord {
    std::string name;             // compared exactly
    std::string font_family;      // empty: keep the enclosing family and charset
    std::int32_t font_style = 0;  // style bits; -1 (and 0) keep the enclosing style
    std::int32_t font_index = -1; // index in the font list, in levels only; -1 for none
    float font_size = 0;          // points; 0 keeps the enclosing size
    std::int32_t encoding = 0;    // Windows charset, used with FontFamily only
    std::string font_color;       // colour string; empty keeps the enclosing colour
    std::string back_color;       // colour string of the background; empty keeps the enclosing one
};

// A marker in a prepared text names a tag by one byte, its number from 1: at most 255 tags.
inline constexpr std::size_t kMaxTextTags = 255;

// The tags in force, in the order first defined.
using TextTags = std::vector<TextTagRecord>;

} // namespace pagora::detail
