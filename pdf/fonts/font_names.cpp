/*
 * Maps a caller's font family to one canonical spelling, then builds the resource alias from that
 * family, the style bits and the charset.
 */
#include "pdf/fonts/font_names.h"

#include <array>
#include <utility>

namespace pagora::detail {

std::string CanonicalFamily(std::string_view family) {
    std::string name;
    // Blanks go before the upper-case lookup, so "times new roman" becomes "TIMESNEWROMAN" and
    // then "TimesNewRoman".
    for (const char c : family) {
        if (c != ' ') name += c;
    }
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kFamilies = {{
        {"TIMES", "TimesNewRoman"},
        {"TIMESNEWROMAN", "TimesNewRoman"},
        {"COURIER", "CourierNew"},
        {"COURIERNEW", "CourierNew"},
        {"HELVETICA", "Arial"},
        {"ARIAL", "Arial"},
        {"SYMBOL", "Symbol"},
        {"ZAPFDINGBATS", "ZapfDingbats"},
    }};
    const std::string upper = UpperAscii(name);
    for (const auto& [spelling, canonical] : kFamilies) {
        if (upper == spelling) return std::string(canonical);
    }
    // An unknown family keeps its own letter case, only without blanks.
    return name;
}

std::string FontAlias(const std::string& family, std::int32_t style, std::int32_t charset) {
    // Only the three text families take style and charset, e.g. Arial, style 3, charset 238 gives
    // "Arial,BoldItalic-238".
    if (family != "Arial" && family != "TimesNewRoman" && family != "CourierNew") return family;
    std::string suffix;
    if ((style & 1) != 0) suffix += "Bold";
    if ((style & 2) != 0) suffix += "Italic";
    std::string alias = family;
    if (!suffix.empty()) alias += "," + suffix;
    if (charset != 0) alias += "-" + std::to_string(charset);
    return alias;
}

} // namespace pagora::detail
