// The characters of written PDF syntax and the ends of its strings and containers, defined once
// for every reader of it: the scanner of values and tokens, the object text, the stream filters,
// the page import and the archival limits. A pure unit over bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pagora::detail {

// White space: NUL, TAB, LF, FF, CR and SP. Bytes are given as ints, -1 standing for the end of
// the text, which is none of the classes.
constexpr bool IsPdfWhite(int c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == 0;
}

// The delimiters ( ) < > [ ] { } / %.
constexpr bool IsPdfDelimiter(int c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
           c == '}' || c == '/' || c == '%';
}

// A byte that belongs to a name, a number or a keyword.
constexpr bool IsPdfRegular(int c) {
    return c >= 0 && !IsPdfWhite(c) && !IsPdfDelimiter(c);
}

// The value of a hexadecimal digit of either case; -1 for any other byte.
constexpr int HexDigitValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Follows a literal string byte by byte, from the byte after its "(": the byte after a backslash
// is passed over, unescaped parentheses nest. For readers that meet the string in pieces.
class LiteralStringCloser {
public:
    // Whether c is the ")" that closes the string.
    constexpr bool Closes(char c) {
        if (escaped_) {
            escaped_ = false;
        } else if (c == '\\') {
            escaped_ = true;
        } else if (c == '(') {
            ++depth_;
        } else if (c == ')') {
            if (depth_ == 0) return true;
            --depth_;
        }
        return false;
    }

private:
    long depth_ = 0;
    bool escaped_ = false;
};

// A name's bytes as written after its "/": bytes outside the regular characters (and "#", which
// begins an escape) as #xx, so that any bytes give a valid name; regular names stay unchanged.
std::string PdfNameText(std::string_view text);

// What the ends below give for a string or container that does not end within the text.
inline constexpr std::size_t kNoSyntaxEnd = std::string_view::npos;

// The index just past the ")" closing the literal string whose "(" is at open.
std::size_t LiteralStringEnd(std::string_view text, std::size_t open);

// The index just past the ">" closing the hexadecimal string whose "<" is at open.
std::size_t HexStringEnd(std::string_view text, std::size_t open);

// The index just past the bracket that closes the array ("[") or dictionary ("<<") opened at
// open. Brackets of both kinds are counted together and strings passed over whole, so a bracket
// inside a string never closes anything.
std::size_t ContainerEnd(std::string_view text, std::size_t open);

} // namespace pagora::detail
