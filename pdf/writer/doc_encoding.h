// PDFDocEncoding, the PDF's own single-byte text encoding: what its codes stand for, which of them
// a written text string may use as they are, and the code of a character, for the writer of text
// strings and the reader of other producers' ones alike.
#pragma once

#include <array>
#include <cstddef>

namespace pagora::detail {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// The code points of the codes: Latin-1 but for the accents at 0x18 to 0x1F and the typographic
// marks from 0x80; 0x7F, 0x9F and 0xAD, which it leaves undefined, are U+FFFD. The controls below
// 0x18 stand for themselves, as readers take them.
inline constexpr std::array<char32_t, 256> kDocEncoding = [] {
    std::array<char32_t, 256> map{};
    for (std::size_t i = 0; i < map.size(); ++i)
        map[i] = static_cast<char32_t>(i);
    constexpr char32_t accents[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9,
                                     0x02DD, 0x02DB, 0x02DA, 0x02DC};
    for (std::size_t i = 0; i < 8; ++i)
        map[0x18 + i] = accents[i];
    constexpr char32_t marks[33] = {
        0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044,
        0x2039, 0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018,
        0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160,
        0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, kReplacementCharacter,
        0x20AC};
    for (std::size_t i = 0; i < 33; ++i)
        map[0x80 + i] = marks[i];
    map[0x7F] = kReplacementCharacter;
    map[0xAD] = kReplacementCharacter;
    return map;
}();

// Whether a code is defined by PDFDocEncoding: the controls are not, but for tab, LF and CR, and
// neither are 0x7F, 0x9F and 0xAD.
constexpr bool DefinedInDocEncoding(unsigned char code) {
    if (code < 0x20) return code == '\t' || code == '\n' || code == '\r';
    return kDocEncoding[code] != kReplacementCharacter;
}

// The code of a character in PDFDocEncoding; -1 where it has none.
int DocEncodingCode(char32_t point);

} // namespace pagora::detail
