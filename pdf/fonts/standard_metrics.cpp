/*
 * Fills a font record with a standard family's base name, line height, descent, widths and key.
 * SetStandardFace sets the face fields, a style suffix and a width table follow, and the key is
 * the upper-cased base name including the suffix.
 */
#include "pdf/fonts/standard_metrics.h"

#include "pdf/fonts/font_names.h"

namespace pagora::detail {

std::string StyleSuffix(std::int32_t style) {
    // Only bits 1 and 2 count; the decoration bits are masked off, so style 5 gives ",Bold" and
    // style 4 gives no suffix.
    switch (style & 3) {
    case 1:
        return ",Bold";
    case 2:
        return ",Italic";
    case 3:
        return ",BoldItalic";
    default:
        return {};
    }
}

void SetStandardFace(FontRecord& record, const char* base_name, std::int16_t line_height,
                     std::int32_t descent) {
    record.truetype = false;
    record.base_name = base_name;
    record.line_height = line_height;
    record.descent = descent;
}

void LoadStyledWidths(FontRecord& record, const StyledWidths& tables, std::int32_t style) {
    record.base_name += StyleSuffix(style);
    // The same two bits index the four tables, so the widths always agree with the suffix chosen
    // above.
    record.widths = tables[static_cast<std::size_t>(style & 3)];
}

void LoadTextFamily(FontRecord& record, const char* base_name, std::int16_t line_height,
                    std::int32_t descent,
                    const std::array<StyledWidths, kCodePageCount>& tables_by_code_page,
                    std::int32_t style) {
    SetStandardFace(record, base_name, line_height, descent);
    // record.charset must already be set, as RegisterStandardFont does before loading, since it
    // picks the code page's tables.
    LoadStyledWidths(record, tables_by_code_page[CodePageOfCharset(record.charset)], style);
    record.key = UpperAscii(record.base_name);
}

void LoadOneFaceFamily(FontRecord& record, const char* base_name, std::int16_t line_height,
                       std::int32_t descent, const WidthTable& widths) {
    SetStandardFace(record, base_name, line_height, descent);
    record.widths = widths;
    record.key = UpperAscii(record.base_name);
}

void LoadArialMetrics(FontRecord& record, std::int32_t style) {
    LoadTextFamily(record, "Arial", 1221, -221, kSansWidths, style);
}

void LoadCourierNewMetrics(FontRecord& record, std::int32_t style) {
    SetStandardFace(record, "CourierNew", 1133, -300);
    // Every code is 600 units wide in every style, so the style changes only the name and key.
    record.widths.fill(600);
    record.base_name += StyleSuffix(style);
    record.key = UpperAscii(record.base_name);
}

void LoadSymbolMetrics(FontRecord& record) {
    LoadOneFaceFamily(record, "Symbol", 1225, -220, kSymbolWidths);
}

} // namespace pagora::detail
