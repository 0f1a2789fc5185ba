#include "pdf/import/object_syntax.h"

#include "pdf/import/scanner.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace pagora::detail {

namespace {

int At(std::string_view text, std::size_t pos) {
    return pos < text.size() ? static_cast<unsigned char>(text[pos]) : -1;
}

bool IsDigit(int c) {
    return c >= '0' && c <= '9';
}

// Digits only, no sign; none when there are none or too many to be exact.
std::optional<std::int64_t> DigitsAt(std::string_view text, std::size_t pos, std::size_t& end) {
    std::int64_t value = 0;
    std::size_t i = pos;
    while (IsDigit(At(text, i))) {
        if (i - pos >= 18) return std::nullopt;
        value = value * 10 + (At(text, i) - '0');
        ++i;
    }
    if (i == pos) return std::nullopt;
    end = i;
    return value;
}

} // namespace

std::size_t SkipPdfWhite(std::string_view text, std::size_t pos) {
    while (pos < text.size() && IsPdfWhite(At(text, pos)))
        ++pos;
    return pos;
}

std::size_t SkipPdfValue(std::string_view text, std::size_t pos) {
    pos = SkipPdfWhite(text, pos);
    const int c = At(text, pos);
    if (c < 0) return pos;
    // A string or container without its end runs to the end of the text.
    if (c == '(') return std::min(LiteralStringEnd(text, pos), text.size());
    if (c == '[' || (c == '<' && At(text, pos + 1) == '<'))
        return std::min(ContainerEnd(text, pos), text.size());
    if (c == '<') return std::min(HexStringEnd(text, pos), text.size());
    if (c == '/') {
        std::size_t i = pos + 1;
        while (IsPdfRegular(At(text, i)))
            ++i;
        return i;
    }
    if (!IsPdfRegular(c)) return pos;
    std::size_t end = pos;
    while (IsPdfRegular(At(text, end)))
        ++end;
    // "n g R" is one value.
    std::size_t after_number = 0;
    std::size_t after_generation = 0;
    if (DigitsAt(text, pos, after_number) && after_number == end) {
        const std::size_t g = SkipPdfWhite(text, end);
        if (g > end && DigitsAt(text, g, after_generation)) {
            const std::size_t r = SkipPdfWhite(text, after_generation);
            if (r > after_generation && At(text, r) == 'R' && !IsPdfRegular(At(text, r + 1))) {
                return r + 1;
            }
        }
    }
    return end;
}

namespace {

// Walks the keys of the first dictionary in the text (its first level only): visit(slash, end)
// hears where each key's "/" is and the index just past it (the key as it decodes is for the
// scanner's name reader to tell), and stops the walk by giving true; that key's end is returned,
// none when the walk reached the dictionary's end.
template <typename Visit>
std::optional<std::size_t> WalkDictionary(std::string_view text, Visit&& visit) {
    // The first dictionary: values before it are passed over whole.
    std::size_t pos = SkipPdfWhite(text, 0);
    while (pos < text.size() && !(At(text, pos) == '<' && At(text, pos + 1) == '<')) {
        const std::size_t next = SkipPdfValue(text, pos);
        pos = SkipPdfWhite(text, next > pos ? next : pos + 1);
    }
    pos += 2;
    while (true) {
        pos = SkipPdfWhite(text, pos);
        const int c = At(text, pos);
        if (c < 0 || (c == '>' && At(text, pos + 1) == '>')) return std::nullopt;
        if (c != '/') {
            // Something that is no key (a damaged dictionary): pass over it.
            const std::size_t next = SkipPdfValue(text, pos);
            pos = next > pos ? next : pos + 1;
            continue;
        }
        const std::size_t end = NameEnd(text, pos);
        if (visit(pos, end)) return end;
        pos = SkipPdfValue(text, end);
        if (pos == end) {
            // A key without a value before ">>" or the end.
            if (At(text, SkipPdfWhite(text, end)) != '/') return std::nullopt;
        }
    }
}

} // namespace

std::optional<std::size_t> FindDictKey(std::string_view text, std::string_view key) {
    return WalkDictionary(
        text, [text, key](std::size_t slash, std::size_t) { return NameIs(text, slash, key); });
}

std::string_view DictValue(std::string_view text, std::string_view key) {
    const auto found = FindDictKey(text, key);
    if (!found) return {};
    const std::size_t from = SkipPdfWhite(text, *found);
    return text.substr(from, SkipPdfValue(text, from) - from);
}

std::vector<DictEntry> DictEntries(std::string_view text) {
    std::vector<DictEntry> entries;
    if (!text.substr(SkipPdfWhite(text, 0)).starts_with("<<")) return entries;
    WalkDictionary(text, [&](std::size_t slash, std::size_t end) {
        const std::size_t from = SkipPdfWhite(text, end);
        entries.push_back(
            {ReadName(text, slash).bytes, text.substr(from, SkipPdfValue(text, from) - from)});
        return false;
    });
    return entries;
}

std::vector<std::string_view> ArrayElements(std::string_view value) {
    std::vector<std::string_view> elements;
    std::size_t pos = SkipPdfWhite(value, 0);
    if (At(value, pos) != '[') return elements;
    const std::size_t end = SkipPdfValue(value, pos);
    ++pos;
    while (true) {
        pos = SkipPdfWhite(value, pos);
        if (pos >= end || At(value, pos) == ']') return elements;
        const std::size_t next = SkipPdfValue(value, pos);
        if (next == pos) return elements;
        elements.push_back(value.substr(pos, next - pos));
        pos = next;
    }
}

std::optional<std::int64_t> IntegerAt(std::string_view text, std::size_t pos, std::size_t* end) {
    pos = SkipPdfWhite(text, pos);
    bool negative = false;
    std::size_t digits_from = pos;
    if (At(text, pos) == '-' || At(text, pos) == '+') {
        negative = At(text, pos) == '-';
        ++digits_from;
    }
    std::size_t after = 0;
    const auto value = DigitsAt(text, digits_from, after);
    if (!value || IsPdfRegular(At(text, after))) return std::nullopt;
    if (end) *end = after;
    return negative ? -*value : *value;
}

std::int32_t ReferenceAt(std::string_view text, std::size_t pos) {
    // Two whole numbers without sign or fraction, each a token of its own, then the keyword R:
    // "90.0" or "90 0.5 R" is no reference, whatever objects the file holds.
    pos = SkipPdfWhite(text, pos);
    std::size_t after_number = 0;
    const auto number = DigitsAt(text, pos, after_number);
    if (!number || *number > std::numeric_limits<std::int32_t>::max() ||
        IsPdfRegular(At(text, after_number))) {
        return 0;
    }
    const std::size_t g = SkipPdfWhite(text, after_number);
    std::size_t after_generation = 0;
    if (g == after_number || !DigitsAt(text, g, after_generation) ||
        IsPdfRegular(At(text, after_generation))) {
        return 0;
    }
    const std::size_t r = SkipPdfWhite(text, after_generation);
    if (r == after_generation || At(text, r) != 'R' || IsPdfRegular(At(text, r + 1))) return 0;
    return static_cast<std::int32_t>(*number);
}

std::vector<std::int32_t> ReferencesAt(std::string_view text, std::size_t pos) {
    std::vector<std::int32_t> numbers;
    pos = SkipPdfWhite(text, pos);
    if (At(text, pos) != '[') {
        if (const std::int32_t number = ReferenceAt(text, pos); number != 0) {
            numbers.push_back(number);
        }
        return numbers;
    }
    const std::size_t end = SkipPdfValue(text, pos);
    ++pos;
    while (true) {
        pos = SkipPdfWhite(text, pos);
        if (pos >= end || At(text, pos) == ']') break;
        if (const std::int32_t number = ReferenceAt(text, pos); number != 0) {
            numbers.push_back(number);
        }
        const std::size_t next = SkipPdfValue(text, pos);
        pos = next > pos ? next : pos + 1;
    }
    return numbers;
}

std::string NameAt(std::string_view text, std::size_t pos) {
    pos = SkipPdfWhite(text, pos);
    if (At(text, pos) != '/') return {};
    return "/" + ReadName(text, pos).bytes;
}

std::string ParsedValueAt(std::string_view text, std::size_t pos) {
    pos = SkipPdfWhite(text, pos);
    const std::size_t end = SkipPdfValue(text, pos);
    // The value alone is handed to the scanner, so its positions stay small whatever the text.
    ScanState scan;
    ScanSetSource(scan, std::string(text.substr(pos, end - pos)));
    return ParseValue(scan);
}

std::string DecodeHexString(std::string_view written) {
    std::string bytes;
    int high = -1;
    for (const char c : written) {
        const int digit = HexDigitValue(static_cast<unsigned char>(c));
        if (digit < 0) continue;
        if (high < 0) {
            high = digit;
        } else {
            bytes += static_cast<char>(high * 16 + digit);
            high = -1;
        }
    }
    if (high >= 0) bytes += static_cast<char>(high * 16);
    return bytes;
}

namespace {

// Appends what the escape at written[i] (after its backslash) stands for; returns the position of
// its last character.
std::size_t DecodeEscape(std::string_view written, std::size_t i, std::size_t end,
                         std::string& bytes) {
    const char e = written[i];
    switch (e) {
    case 'n':
        bytes += '\n';
        break;
    case 'r':
        bytes += '\r';
        break;
    case 't':
        bytes += '\t';
        break;
    case 'b':
        bytes += '\b';
        break;
    case 'f':
        bytes += '\f';
        break;
    case '\r':
        if (i + 1 < end && written[i + 1] == '\n') ++i;
        break; // a line continued: neither byte belongs to the string
    case '\n':
        break;
    default:
        if (e >= '0' && e <= '7') {
            int value = e - '0';
            for (int k = 0; k < 2 && i + 1 < end && written[i + 1] >= '0' && written[i + 1] <= '7';
                 ++k)
                value = value * 8 + (written[++i] - '0');
            bytes += static_cast<char>(value & 0xFF);
        } else {
            bytes += e; // \( \) \\ and any other escaped character stand for themselves
        }
    }
    return i;
}

} // namespace

std::string DecodeLiteralString(std::string_view written) {
    std::string bytes;
    const std::size_t end = written.size() > 0 && written.back() == ')' ? written.size() - 1 : 0;
    for (std::size_t i = 1; i < end; ++i) {
        const char c = written[i];
        if (c == '\r') {
            // A line end in the string is one line feed, whichever form it was written in.
            if (i + 1 < end && written[i + 1] == '\n') ++i;
            bytes += '\n';
            continue;
        }
        if (c != '\\') {
            bytes += c;
            continue;
        }
        if (++i >= end) break;
        i = DecodeEscape(written, i, end, bytes);
    }
    return bytes;
}

namespace {

// The part of object text a byte is read in.
enum class TextPart { kSyntax, kLiteral, kHex, kComment };

// A byte outside strings and comments: the part it begins, and the byte it stands for (a
// comment's start and a NUL are white space).
char SyntaxByte(char c, TextPart& in, LiteralStringCloser& literal) {
    switch (c) {
    case '(':
        in = TextPart::kLiteral;
        literal = {};
        return c;
    case '<':
        in = TextPart::kHex;
        return c;
    case '%':
        in = TextPart::kComment;
        return ' ';
    case 0:
        return ' ';
    default:
        return c;
    }
}

// The part after a byte read in part `in`, and the byte it stands for. A comment reaches here
// only with its line end, which ends it.
char NextPart(char c, TextPart& in, LiteralStringCloser& literal) {
    switch (in) {
    case TextPart::kComment:
        in = TextPart::kSyntax;
        return c;
    case TextPart::kLiteral:
        if (literal.Closes(c)) in = TextPart::kSyntax;
        return c;
    case TextPart::kHex:
        if (c == '>') in = TextPart::kSyntax;
        return c;
    case TextPart::kSyntax:
        return SyntaxByte(c, in, literal);
    }
    return c;
}

} // namespace

std::string NormaliseObjectText(std::string_view raw) {
    if (raw.ends_with("\r\n")) raw.remove_suffix(2);
    if (raw.ends_with('\r')) raw.remove_suffix(1);
    // A blank before a line end goes with it. Outside strings a comment (to its line end) and a
    // NUL byte are white space and become a blank: dropped, a NUL would run two tokens into one,
    // and a comment whose line end became a blank would take the rest of the text for itself.
    // Inside a string NUL bytes are dropped.
    std::string lines;
    lines.reserve(raw.size());
    TextPart in = TextPart::kSyntax;
    LiteralStringCloser literal;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const bool line_end = raw[i] == '\n' || raw[i] == '\r';
        if (in == TextPart::kSyntax && raw[i] == '<' && i + 1 < raw.size() && raw[i + 1] == '<') {
            lines += "<<";
            ++i;
            continue;
        }
        if (in == TextPart::kSyntax && raw[i] == '/') {
            // A name in its one written form, so that no reader of the text meets another.
            std::size_t end = 0;
            lines += CanonicalName(raw, i, end);
            i = end - 1;
            continue;
        }
        if (in == TextPart::kComment && !line_end) continue;
        const char c = NextPart(raw[i], in, literal);
        if (line_end && !lines.empty() && lines.back() == ' ') lines.pop_back();
        if (c == 0) continue;
        lines.push_back(line_end ? ' ' : c);
    }
    std::string out;
    out.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out.push_back(lines[i]);
        if (lines[i] == ' ' && i + 1 < lines.size() && lines[i + 1] == ' ') ++i;
    }
    return out;
}

} // namespace pagora::detail
