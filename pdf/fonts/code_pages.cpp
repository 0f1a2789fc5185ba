#include "pdf/fonts/code_pages.h"

#include "pdf/fonts/tables/font_tables.h"
#include "pdf/writer/Pagora.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace pagora::detail {
namespace {

// Reads one code point; returns false (and skips one byte) at a byte that starts no well-formed
// sequence: a stray continuation byte, a lead byte that no sequence begins with (0xC0, 0xC1, 0xF5
// and above), a sequence cut short, an overlong form, a surrogate or a point past U+10FFFF. The
// bytes after it are read again on their own, so each ill-formed byte stands for one unknown
// character, as the client's own reader of UTF-8 counts them. An overlong form must never decode:
// "\xC0\xAF" passing for "/" fools every check made on the converted text.
bool NextCodePoint(std::string_view s, std::size_t& i, char32_t& out) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        out = b0;
        ++i;
        return true;
    }
    std::size_t extra = 0;
    char32_t cp = 0;
    char32_t smallest = 0;
    if (b0 >= 0xC2 && b0 < 0xE0) {
        extra = 1;
        cp = b0 & 0x1Fu;
        smallest = 0x80;
    } else if (b0 >= 0xE0 && b0 < 0xF0) {
        extra = 2;
        cp = b0 & 0x0Fu;
        smallest = 0x800;
    } else if (b0 >= 0xF0 && b0 < 0xF5) {
        extra = 3;
        cp = b0 & 0x07u;
        smallest = 0x10000;
    } else {
        ++i;
        return false;
    }
    if (s.size() - i <= extra) {
        ++i;
        return false;
    }
    for (std::size_t k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return false;
        }
        cp = (cp << 6) | (b & 0x3Fu);
    }
    if (cp < smallest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return false;
    }
    i += extra + 1;
    out = cp;
    return true;
}

} // namespace

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

const UnicodeMap& GetCharsetUnicodeMap(int charset) {
    return kCodePageMaps[CodePageOfCharset(charset)];
}

namespace {

// The byte of each code point a code page holds, the lowest code where two codes share one: a
// code point costs one look-up instead of a walk through the page's 256 codes.
class CodePageBytes {
public:
    explicit CodePageBytes(const UnicodeMap& map) {
        for (std::size_t code = 0; code < map.size(); ++code) {
            const char32_t cp = map[code];
            if (cp == 0 && code != 0) continue; // undefined
            const auto byte = static_cast<std::uint8_t>(code);
            if (cp < ascii_.size()) {
                if (!ascii_known_[cp]) ascii_[cp] = byte;
                ascii_known_[cp] = true;
            } else {
                others_.emplace_back(cp, byte);
            }
        }
        // Stable: of two codes sharing a code point the lower stays first.
        std::stable_sort(others_.begin(), others_.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    // The byte of the code point, or '?' when the code page lacks it.
    char ByteOf(char32_t cp) const {
        if (cp < ascii_.size()) return ascii_known_[cp] ? static_cast<char>(ascii_[cp]) : '?';
        const auto at = std::lower_bound(others_.begin(), others_.end(), cp,
                                         [](const std::pair<char32_t, std::uint8_t>& entry,
                                            char32_t key) { return entry.first < key; });
        return at != others_.end() && at->first == cp ? static_cast<char>(at->second) : '?';
    }

private:
    std::array<std::uint8_t, 128> ascii_{};
    std::array<bool, 128> ascii_known_{};
    std::vector<std::pair<char32_t, std::uint8_t>> others_;
};

const CodePageBytes& BytesOfCodePage(int charset) {
    static const std::vector<CodePageBytes> pages = [] {
        std::vector<CodePageBytes> all;
        all.reserve(kCodePageMaps.size());
        for (const CodePageMap& map : kCodePageMaps)
            all.emplace_back(map);
        return all;
    }();
    return pages[CodePageOfCharset(charset)];
}

} // namespace

std::string EncodeCodePage(std::string_view utf8, int charset) {
    const CodePageBytes& bytes = BytesOfCodePage(charset);
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t cp = 0;
        if (!NextCodePoint(utf8, i, cp)) {
            out += '?';
            continue;
        }
        out += bytes.ByteOf(cp);
    }
    return out;
}

std::string DecodeCodePage(std::string_view bytes, int charset) {
    // Decoded byte by byte: a long text is not first held four bytes to a character.
    const UnicodeMap& map = GetCharsetUnicodeMap(charset);
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto code = static_cast<unsigned char>(c);
        AppendUtf8(out, CodePageCharacter(map, code));
    }
    return out;
}

std::u32string CodePageCharacters(std::string_view bytes, int charset) {
    const UnicodeMap& map = GetCharsetUnicodeMap(charset);
    std::u32string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto code = static_cast<unsigned char>(c);
        out += CodePageCharacter(map, code);
    }
    return out;
}

std::optional<std::u32string> Utf8Characters(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        if (!NextCodePoint(utf8, i, cp)) return std::nullopt;
        out += cp;
    }
    return out;
}

} // namespace pagora::detail

namespace pagora {

std::string Pagora::FromUtf8(std::string_view utf8, int charset) try {
    return detail::EncodeCodePage(utf8, charset);
} catch (...) {
    detail::RethrowFailure("FromUtf8");
}

std::string Pagora::ToUtf8(std::string_view bytes, int charset) try {
    return detail::DecodeCodePage(bytes, charset);
} catch (...) {
    detail::RethrowFailure("ToUtf8");
}

} // namespace pagora
