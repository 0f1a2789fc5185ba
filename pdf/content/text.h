// Text lines and text measurement for the operations that draw text (text boxes, rich text,
// barcode captions).
#pragma once

#include "pdf/content/text_measure.h"
#include "pdf/fonts/font_record.h"
#include "pdf/writer/members.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace pagora::detail {

// A font record (null for none) under the current size, spacing and scaling as a measure; the
// widths are null without a font.
TextMeasure MeasureInFont(const Pagora::Members& m, const FontRecord* font);

// The width of a text in user units in a registered font (its index in the font list) at a
// size; 0 for an index that names no font.
float MeasureText(const Pagora::Members& m, std::string_view text, std::int32_t font, float size);

// A font record's line height at the current size in user units; 0 for null.
float TextHeightIn(const Pagora::Members& m, const FontRecord* font);
// The same for the current font.
float CurrentTextHeight(const Pagora::Members& m);

// Raises error 6 for a box (of a text box or a rich-text box) whose position or size is not a
// finite number: a height that is no number would let every line fit, and draw them all.
void CheckTextBoxGeometry(float x, float y, float width, float height, std::string_view operation);

// Where one line of text goes: its baseline at y (user units, downwards), aligned in width from x
// after an indentation (a width of 0 aligns the line at x itself); the position moves after the
// line, or to the start of the next line with new_line. Most lines stand at a point: only x, y
// and perhaps align are given.
struct TextLinePlace {
    float x = 0;
    float y = 0;
    float width = 0;
    float indent = 0;
    std::int32_t align = kAlignLeft;
    bool new_line = false;
};

// Writes one line of text at its place, records its box and moves the position. Returns the text
// as drawn: justified text has its blanks collapsed. Raises error 9 (naming operation) when no
// font is set. `font` is the current font's record, which a caller that also measures the line
// fetches once and hands in.
std::string DrawTextLine(Pagora::Members& m, const FontRecord* font, std::string text,
                         const TextLinePlace& place, std::string_view operation);

} // namespace pagora::detail
