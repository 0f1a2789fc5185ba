/*
 * Finds a character's PDFDocEncoding code: the code itself where the table maps it to itself,
 * otherwise a search of the remapped codes from 0x18 to 0xA0.
 */
#include "pdf/writer/doc_encoding.h"

namespace pagora::detail {

int DocEncodingCode(char32_t point) {
    if (point < 0x100 && kDocEncoding[point] == point)
        return DefinedInDocEncoding(static_cast<unsigned char>(point)) ? static_cast<int>(point)
                                                                       : -1;
    // The table marks undefined codes with U+FFFD, so without this the search would return 0x7F
    // for it.
    if (point == kReplacementCharacter) return -1;
    for (std::size_t code = 0x18; code < 0xA1; ++code) {
        if (kDocEncoding[code] == point) return static_cast<int>(code);
    }
    return -1;
}

} // namespace pagora::detail
