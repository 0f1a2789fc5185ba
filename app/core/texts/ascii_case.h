// ASCII case, the one case the stored files' names and the addresses' schemes know: letters A-Z
// and a-z only, whatever the locale, so that a name matches the same way on every computer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kerbolt::texts {

constexpr char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string LowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        c = LowerAscii(c);
    return lower;
}

constexpr bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

// A hash that names equal without regard to ASCII case share (FNV-1a of the lower-cased bytes).
constexpr std::size_t HashIgnoringAsciiCase(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : text)
        hash = (hash ^ static_cast<unsigned char>(LowerAscii(c))) * 1099511628211ull;
    return static_cast<std::size_t>(hash ^ (hash >> 32));
}

} // namespace kerbolt::texts
