// The single-byte Windows code pages of the six charsets, as Unicode maps.
#pragma once

#include "pdf/fonts/tables/font_tables.h"
#include "pdf/writer/doc_encoding.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace pagora::detail {

using UnicodeMap = CodePageMap;

// The map of a Windows charset's code page (byte code to Unicode code point, 0 where the code
// page leaves a code undefined). An unknown charset counts as Western.
const UnicodeMap& GetCharsetUnicodeMap(int charset);

// The character a code page's byte stands for. A code the page leaves undefined is shown as the
// replacement character rather than dropped, so that a text keeps its length and shows where it
// lost something; code 0 stays NUL.
inline char32_t CodePageCharacter(const UnicodeMap& map, unsigned char code) {
    return map[code] == 0 && code != 0 ? kReplacementCharacter : map[code];
}

// UTF-8 to the code page; a character the code page lacks becomes "?". Malformed UTF-8 sequences
// count as one unknown character each.
std::string EncodeCodePage(std::string_view utf8, int charset);
// Appends a code point as UTF-8.
void AppendUtf8(std::string& out, char32_t cp);

// Code page bytes to UTF-8; an undefined code becomes U+FFFD.
std::string DecodeCodePage(std::string_view bytes, int charset);
// The same as Unicode characters.
std::u32string CodePageCharacters(std::string_view bytes, int charset);
// The characters of a text when it is well-formed UTF-8 throughout; none otherwise.
std::optional<std::u32string> Utf8Characters(std::string_view utf8);

} // namespace pagora::detail
