// The font of a saved drawing state, read from and handed back to the font registry.
#include "pdf/content/content.h"

#include "pdf/fonts/fonts.h"

namespace pagora::detail {

FontSelection CurrentFontSelection(const Pagora::Members& m) {
    return {CurrentFontFamily(m), CurrentFontStyle(m), CurrentFontSize(m), CurrentFontEncoding(m)};
}

void ReselectFont(Pagora::Members& m, const FontSelection& font) {
    SelectStandardFont(m, font.family, font.size, font.style, font.encoding);
}

} // namespace pagora::detail
