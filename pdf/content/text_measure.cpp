/*
 * Measures text against a font's table of character widths, finds paragraph ends, collapses runs
 * of blanks and plans where and how one line of a box is drawn. A width is the sum of the table
 * values for the characters, read as thousandths of the font size, plus word and character
 * spacing, then scaled by the horizontal scaling percentage and divided by the scale factor into
 * user units. `PlanTextLine` picks the placement with `HorizontalPlacement`, measures the line
 * with `Width` or with the table directly, and turns the space left into an offset, a word spacing
 * or a scaling percentage.
 */
#include "pdf/content/text_measure.h"

#include <algorithm>
#include <utility>

namespace pagora::detail {

namespace {

int WidthOf(const TextMeasure& measure, char c) {
    return measure.widths[static_cast<unsigned char>(c)];
}

} // namespace

// Keeps the next CR and the next LF found and searches again only when one lies before `from`, so
// calls must not move `from` backwards; a cached npos stays npos, since no later end exists.
std::size_t ParagraphEnds::Find(std::size_t from) {
    if (!searched_ || (next_cr_ < from && next_cr_ != std::string_view::npos))
        next_cr_ = text_.find('\r', from);
    if (!searched_ || (next_lf_ < from && next_lf_ != std::string_view::npos))
        next_lf_ = text_.find('\n', from);
    searched_ = true;
    // npos is the largest size_t, so this is npos only when neither end is left.
    return std::min(next_cr_, next_lf_);
}

// Each paragraph end, as long as `LengthAt` reports, becomes a single CR: "a\nb" gives "a\rb".
std::string WithCrEnds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    ParagraphEnds ends(text);
    std::size_t from = 0;
    for (std::size_t at; (at = ends.Find(from)) != std::string_view::npos;) {
        out.append(text.substr(from, at - from));
        out += '\r';
        from = at + ends.LengthAt(at);
    }
    out.append(text.substr(from));
    return out;
}

// Compacts in place; `kept` never passes `i`, so no byte is overwritten before it is read. A run
// keeps its first separator: "a \t b" becomes "a b", and "a\t b" becomes "a\tb".
void CollapseBlankRuns(std::string& text) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (SeparatesWords(text[i]) && kept > 0 && SeparatesWords(text[kept - 1])) continue;
        text[kept++] = text[i];
    }
    text.resize(kept);
}

// GCC turns the sum of the widths into vector code that moves the characters through the stack to
// look their widths up one by one, several times slower than the plain loop it keeps here.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-tree-vectorize")))
#endif
float TextMeasure::Width(std::string_view text) const {
    if (widths == nullptr) return 0;
    long sum = 0;
    long blanks = 0;
    for (const char c : text) {
        sum += WidthOf(*this, c);
        if (c == ' ') ++blanks;
    }
    return WidthOfSums(sum, blanks, text.size());
}

float TextMeasure::WidthOfSums(long width_sum, long blanks, std::size_t characters) const {
    if (widths == nullptr) return 0;
    // Worked numbers: a width sum of 1500 at size 10 gives 15 points; at 100 percent scaling and a
    // scale factor of 2 that is 7.5 user units.
    const float plain = static_cast<float>(width_sum) * size / 1000.0f;
    const float spaced = plain + static_cast<float>(blanks) * word_spacing +
                         static_cast<float>(characters) * char_spacing;
    return spaced * horizontal_scaling / 100.0f / scale_factor;
}

int TextMeasure::CodeWidth(char c) const {
    return widths == nullptr ? 0 : WidthOf(*this, c);
}

std::int32_t HorizontalPlacement(std::int32_t align) {
    // Fit wins when both the fit and the shrink bits are set.
    if ((align & kAlignFit) != 0) return kAlignFit;
    if ((align & kAlignShrink) != 0) return kAlignShrink;
    return align & kHorizontalAlignMask;
}

TextLinePlan PlanTextLine(std::string text, float width, float indent, std::int32_t align,
                          const TextMeasure& measure) {
    TextLinePlan plan;
    float blank_width = 0;
    long blanks = 0;
    float measured = 0;
    const std::int32_t placement = HorizontalPlacement(align);
    const bool scaled = placement == kAlignShrink || placement == kAlignFit;
    if ((align & kAlignJustify) != 0 && !scaled) {
        // Words are spread by the word spacing, so runs of blanks count once and a trailing
        // blank not at all.
        CollapseBlankRuns(text);
        if (!text.empty() && text.back() == ' ') text.pop_back();
        // User units for one width-table value, leaving out word and character spacing.
        const float unit =
            measure.size / 1000.0f * measure.horizontal_scaling / 100.0f / measure.scale_factor;
        float others = 0;
        for (const char c : text) {
            if (c == ' ') {
                ++blanks;
            } else {
                others += static_cast<float>(WidthOf(measure, c)) * unit;
            }
        }
        blank_width = static_cast<float>(WidthOf(measure, ' ')) * unit;
        // Blanks are kept out of `measured`, so the free space below counts them once, at their
        // own width.
        measured = others;
        plan.drawn_width = others + static_cast<float>(blanks) * blank_width;
    } else if (scaled) {
        // Measured at 100 percent so that the factor computed below replaces the current
        // horizontal scaling instead of compounding it.
        TextMeasure unscaled = measure;
        unscaled.horizontal_scaling = 100;
        plan.drawn_width = unscaled.Width(text);
        measured = plan.drawn_width;
    } else {
        plan.drawn_width = measure.Width(text);
        measured = plan.drawn_width;
    }
    const float m = indent + measured;
    plan.box_width = m;

    switch (placement) {
    case kAlignRight:
        plan.offset = width - m;
        break;
    case kAlignCentre:
        plan.offset = (width - m) / 2;
        break;
    case kAlignJustify:
        // With width 100, m 80 and two blanks 5 wide, free is 10 and each blank gains 5; a line
        // without blanks is drawn unspread.
        if (blanks > 0) {
            const float free = width - m - static_cast<float>(blanks) * blank_width;
            plan.adjust = LineAdjust::kWordSpacing;
            plan.adjust_value = free / static_cast<float>(blanks);
            plan.drawn_width += free;
        }
        break;
    case kAlignShrink:
    case kAlignFit:
        // An empty line has nothing to scale; without this guard the factor would be 0 / 0.
        if (m > 0 && (width < m || placement == kAlignFit)) {
            plan.adjust = width < m ? LineAdjust::kShrink : LineAdjust::kFit;
            // The factor is a percentage: width 90 against m 100 shrinks to 90, and fit with width
            // 120 stretches to 120.
            plan.adjust_value = width * 100 / m;
        }
        break;
    default:
        break;
    }
    // The indent is added last, since right and centre offsets already took it into account
    // through m.
    plan.offset += indent;
    plan.text = std::move(text);
    return plan;
}

} // namespace pagora::detail
