/*
 * Makes a standard font current. SelectFont first stores the requested family, style, charset and
 * size, then derives the alias and upper-case key. It registers and writes a new record only when
 * FindFont returns kNoFont. SelectStandardFont is the variant whose writer emits a plain
 * dictionary through WriteFont.
 */
#include "pdf/fonts/fonts.h"

#include "pdf/fonts/font_names.h"
#include "pdf/fonts/font_registry.h"
#include "pdf/writer/members.h"

namespace pagora::detail {

void SelectFont(FontState& fonts, std::string_view family, float size, std::int32_t style,
                std::int32_t charset, const WriteNewFont& write_font) {
    fonts.font_family = std::string(family);
    fonts.kept.font_style = style;
    fonts.font_encoding = charset;
    // A size of 0 keeps the previous size; if that is also 0, as after a reset, 10 points is used.
    if (size != 0.0F) fonts.font_size = size;
    if (fonts.font_size == 0.0F) fonts.font_size = 10.0F;

    const std::string name = CanonicalFamily(family);
    const std::string alias = FontAlias(name, style, charset);
    const std::string key = UpperAscii(alias);
    std::int32_t index = FindFont(fonts, key, charset);
    // A new record is written at once, so the list holds no unwritten record once this call
    // returns.
    if (index == kNoFont) {
        index = RegisterStandardFont(fonts, name, style, charset, key,
                                     UniqueAlias(fonts, alias, charset));
        try {
            write_font(fonts.list.back().alias);
        } catch (...) {
            // A record without its dictionary would be found by the next selection (after
            // BeginDoc, say) and named in content that no font object answers.
            fonts.list.pop_back();
            throw;
        }
    }
    // The resource name and index change only after the record is found or written, so a failed
    // write leaves both as they were.
    fonts.kept.font_resource_name = fonts.list[static_cast<std::size_t>(index)].alias;
    fonts.kept.current_font = index;
}

} // namespace pagora::detail

namespace pagora::detail {

void SelectStandardFont(Pagora::Members& m, std::string_view family, float size, std::int32_t style,
                        std::int32_t charset) {
    SelectFont(FontsOf(m), family, size, style, charset,
               [&m](const std::string& alias) { WriteFont(m, alias, std::string_view()); });
}

} // namespace pagora::detail
