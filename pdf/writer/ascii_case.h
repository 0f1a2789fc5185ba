// Case folding of the ASCII letters, the same under every locale: a byte outside 'a' to 'z' and
// 'A' to 'Z' (a digit, a mark, any byte of a code page's upper half) stays as it is. Names the
// library compares without case (fonts, layers, colours, file extensions, page words) go through
// these.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pagora::detail {

constexpr char ToUpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr char ToLowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string UpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = ToUpperAscii(c);
    return out;
}

inline std::string LowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = ToLowerAscii(c);
    return out;
}

// Whether two texts differ at most in the case of their ASCII letters.
constexpr bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ToUpperAscii(a[i]) != ToUpperAscii(b[i])) return false;
    }
    return true;
}

} // namespace pagora::detail
