/*
 * Reads PDF syntax from a text held in a ScanState, whose int32 cursor each reader starts from and
 * leaves just after what it read, so calls chain on one state once ScanSetSource has put the text
 * in and reset the cursor. Whole values, references, names, dictionary keys and the tokens of a
 * content stream are read here, each handed back as text or numbers. Names come back decoded or in
 * one spelling, containers keep their text with line breaks folded, and strings come back
 * unescaped with some bytes dropped. Bad numbers, bad hexadecimal digits and unclosed values raise
 * errors through RaiseError, while tokenising raises none: it passes over stray closers and lets
 * an unclosed string run to the end.
 */
#include "pdf/import/scanner.h"

#include "pdf/writer/errors.h"
#include "pdf/writer/pdf_syntax.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace pagora::detail {

namespace {

// The operation named by errors raised while parsing a value; ReadNumberToken and ToWholeNumber
// name their own.
constexpr std::string_view kOperation = "ParseValue";

// The character at a position, -1 outside the text.
int At(const ScanState& scan, std::int64_t position) {
    // The byte is read unsigned, so bytes above 127 come back as 128 to 255 and cannot be confused
    // with the -1 of outside.
    if (position < 0 || position >= static_cast<std::int64_t>(scan.source.size())) return -1;
    return static_cast<unsigned char>(scan.source[static_cast<std::size_t>(position)]);
}

// The character under the cursor, -1 when the cursor is outside the text, as At gives it.
int Here(const ScanState& scan) {
    return At(scan, scan.pos);
}

bool IsDigit(int c) {
    return c >= '0' && c <= '9';
}

// The offset in the message counts characters of the scanned text, where the unclosed construct
// opened.
[[noreturn]] void Unterminated(std::string_view what, std::size_t at) {
    RaiseError(kErrInvalidFileFormat, kOperation,
               std::string(ErrorText(kErrInvalidFileFormat)) + " - " + std::string(what) +
                   " at character " + std::to_string(at) + " of a value does not end");
}

// CR and LF become blanks, and every run of blanks one blank.
std::string NormaliseBlanks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\r' || c == '\n') c = ' ';
        // Only spaces are merged, so a tab survives; "<<\r\n/A  1>>" becomes "<< /A 1>>", the CR
        // and LF folding into one blank.
        if (c == ' ' && !out.empty() && out.back() == ' ') continue;
        out.push_back(c);
    }
    return out;
}

// Decodes digits in pairs, high digit first, and keeps only printable bytes: the pair 41 gives 65
// and is kept, 0A gives 10 and is dropped. Any character that is neither white nor a hex digit
// raises a type mismatch.
std::string HexText(std::string_view digits) {
    std::string out;
    int high = -1;
    for (const char c : digits) {
        // White space inside a hexadecimal string carries nothing.
        if (IsPdfWhite(static_cast<unsigned char>(c))) continue;
        const int value = HexDigitValue(static_cast<unsigned char>(c));
        if (value < 0) RaiseError(kErrTypeMismatch, kOperation);
        if (high < 0) {
            high = value;
            continue;
        }
        const int byte = high * 16 + value;
        if (byte >= 32 && byte <= 126) out.push_back(static_cast<char>(byte));
        high = -1;
    }
    return out; // a single digit left over is ignored
}

// The references of the array whose "[" is at the cursor into numbers, which keeps what it held
// when there are none.
void ReadReferenceArray(ScanState& scan, std::vector<std::int32_t>& numbers) {
    // Steps over the "[" the caller found.
    ScanAdvance(scan, 1);
    const std::int32_t close = ScanFind(scan, "]");
    std::vector<std::int32_t> found;
    // Five characters is the shortest reference, "1 0 R", so reading stops once fewer than five
    // remain before the first "]"; a nested array's "]" ends it early.
    while (static_cast<std::int64_t>(scan.pos) <= static_cast<std::int64_t>(close) - 5) {
        const std::int32_t before = scan.pos;
        const std::int32_t number = ReadReference(scan);
        // A zero number means no reference was read, so object 0 is never listed; when the cursor
        // moved anyway (two numbers without an R), the loop goes on from there.
        if (number != 0) {
            found.push_back(number);
        } else if (scan.pos == before) {
            // An element that is no reference (null, a name): pass over it and go on.
            SkipWhitespace(scan);
            do {
                ScanAdvance(scan, 1);
            } while (IsPdfRegular(Here(scan)));
        }
    }
    // found replaces numbers whole; earlier contents are not merged with the array's.
    if (!found.empty()) numbers = std::move(found);
}

// Moves past white space and comments.
void SkipTokenGaps(ScanState& scan) {
    // Loops because a comment may be followed by more white space and more comments; the comment's
    // line end is left for the white-space pass.
    for (;;) {
        while (IsPdfWhite(Here(scan)))
            ++scan.pos;
        if (Here(scan) != '%') return;
        while (Here(scan) >= 0 && Here(scan) != '\r' && Here(scan) != '\n')
            ++scan.pos;
    }
}

// The index after the run of regular characters from from; from itself when that character is not
// regular.
std::int32_t RegularRunEnd(const ScanState& scan, std::int32_t from) {
    while (IsPdfRegular(At(scan, from)))
        ++from;
    return from;
}

// The byte the name's bytes at i stand for into out; returns the index after them.
std::size_t NameByte(std::string_view text, std::size_t i, char& out) {
    const auto digit = [text](std::size_t at) {
        return at < text.size() ? HexDigitValue(static_cast<unsigned char>(text[at])) : -1;
    };
    if (text[i] != '#') {
        out = text[i];
        return i + 1;
    }
    // A "#" needs two hex digits after it: "#20" gives byte 32 and moves three on, while "#2" or
    // "#G0" keeps the "#" as a literal byte and moves one on.
    const int high = digit(i + 1);
    const int low = digit(i + 2);
    if (high >= 0 && low >= 0) {
        out = static_cast<char>(high * 16 + low);
        return i + 3;
    }
    out = text[i];
    return i + 1;
}

bool InName(std::string_view text, std::size_t i) {
    // Whether index i is still inside a name: within the text and on a regular character.
    return i < text.size() && IsPdfRegular(static_cast<unsigned char>(text[i]));
}

// Signs, points and digits with at least one digit: "-1.5" qualifies, and so does "1-2", which
// TokenNumber then declines to convert.
bool IsNumberToken(std::string_view token) {
    return token.find_first_not_of("+-.0123456789") == std::string_view::npos &&
           token.find_first_of("0123456789") != std::string_view::npos;
}

// The position of the "EI" that ends inline image data starting at from (white space before it,
// a delimiter, white space or the end after it); the end of the text when there is none.
std::int32_t InlineDataEnd(const ScanState& scan, std::int32_t from) {
    // A negative start is read as 0.
    std::size_t at = static_cast<std::size_t>(std::max<std::int32_t>(from, 0));
    while ((at = scan.source.find("EI", at)) != std::string::npos) {
        const auto position = static_cast<std::int64_t>(at);
        // The white byte before keeps an "EI" inside a word such as "DEI" from being taken; a
        // regular character after it, as in "EIX", sends the search on.
        if (IsPdfWhite(At(scan, position - 1)) && !IsPdfRegular(At(scan, position + 2)))
            return static_cast<std::int32_t>(at);
        at += 2;
    }
    return ScanLength(scan);
}

// The string at the cursor, passed over: to the end of the text when it does not close.
std::int32_t StringTokenEnd(const ScanState& scan) {
    const auto open = static_cast<std::size_t>(scan.pos);
    // A lone "<" opens a hexadecimal string here because "<<" is taken as a bracket before this is
    // reached; anything else is read as a literal string.
    const std::size_t end =
        Here(scan) == '<' ? HexStringEnd(scan.source, open) : LiteralStringEnd(scan.source, open);
    return end == kNoSyntaxEnd ? ScanLength(scan) : static_cast<std::int32_t>(end);
}

// The length of the bracket at the cursor: 2 for "<<" and ">>", 1 for the others, 0 for none.
int BracketLength(const ScanState& scan) {
    const int c = Here(scan);
    const bool doubled = (c == '<' || c == '>') && At(scan, scan.pos + 1) == c;
    if (doubled) return 2;
    // A single "<" or ">" counts as none: "<" opens a hexadecimal string and a lone ">" is stray.
    return c == '[' || c == ']' || c == '{' || c == '}' ? 1 : 0;
}

} // namespace

void ScanSetSource(ScanState& scan, std::string text) {
    // The cursor goes back to 0, so every reader works on the new text from its start after this
    // call.
    scan.source = std::move(text);
    scan.pos = 0;
}

void ScanSetPos(ScanState& scan, std::int32_t position) {
    scan.pos = position;
}

void ScanAdvance(ScanState& scan, std::int32_t count) {
    // The sum is formed in 64 bits and clamped to the int32 range, so a huge count leaves the
    // cursor at the limit instead of wrapping; the cursor may end outside the text, where At reads
    // -1.
    const std::int64_t next = static_cast<std::int64_t>(scan.pos) + count;
    scan.pos = static_cast<std::int32_t>(std::clamp<std::int64_t>(
        next, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::int32_t ScanLength(const ScanState& scan) {
    return static_cast<std::int32_t>(scan.source.size());
}

std::int32_t ScanFind(const ScanState& scan, std::string_view text, std::int32_t start) {
    // kScanCursor searches from the cursor; a negative start or one past the length gives
    // kScanNotFound, while a start equal to the length is allowed and finds only an empty needle.
    const std::int64_t from = start == kScanCursor ? scan.pos : start;
    if (from < 0 || from > static_cast<std::int64_t>(scan.source.size())) return kScanNotFound;
    const std::size_t found = scan.source.find(text, static_cast<std::size_t>(from));
    return found == std::string::npos ? kScanNotFound : static_cast<std::int32_t>(found);
}

void SkipWhitespace(ScanState& scan) {
    while (IsPdfWhite(Here(scan)))
        ++scan.pos;
}

double ReadNumberToken(ScanState& scan) {
    SkipWhitespace(scan);
    std::string token;
    // Only digits, "-" and "." are gathered, so a "+" sign or an exponent is not part of the
    // token.
    while (IsDigit(Here(scan)) || Here(scan) == '-' || Here(scan) == '.') {
        token.push_back(static_cast<char>(Here(scan)));
        ++scan.pos;
    }
    SkipWhitespace(scan);
    // No number character at the cursor reads as 0 without an error, the white space still passed;
    // ReadReference reads a missing generation this way.
    if (token.empty()) return 0;
    // A sign first, then digits with at most one decimal point: nothing else is a number.
    const std::size_t digits_from = token[0] == '-' ? 1 : 0;
    const std::string_view body = std::string_view(token).substr(digits_from);
    const std::size_t point = body.find('.');
    const bool has_digit = body.find_first_of("0123456789") != std::string_view::npos;
    if (!has_digit || body.find('-') != std::string_view::npos ||
        (point != std::string_view::npos && body.find('.', point + 1) != std::string_view::npos)) {
        // "-", "1-2", "1.2.3" and "--1" all raise here: the body after the first sign may hold no
        // "-" and at most one point.
        RaiseError(kErrTypeMismatch, "ReadNumberToken");
    }
    double value = 0;
    const char* first = token.data();
    const char* last = token.data() + token.size();
    // "-.5" is read as "-0.5", and ".25" below as "0.25".
    if (token[0] == '-' && body.front() == '.') {
        // from_chars wants a digit before the point.
        const std::string padded = "-0" + std::string(body);
        std::from_chars(padded.data(), padded.data() + padded.size(), value);
    } else if (body.front() == '.') {
        const std::string padded = "0" + std::string(body);
        std::from_chars(padded.data(), padded.data() + padded.size(), value);
    } else {
        std::from_chars(first, last, value);
    }
    // Whole numbers stay exact (offsets beyond 16 MiB); fractions have single precision.
    if (point != std::string_view::npos) value = static_cast<float>(value);
    // 0.1 thus comes back as the float nearest it, about 0.100000001, while 123456789 stays exact.
    return value;
}

std::int32_t ToWholeNumber(double value) {
    const double rounded = std::nearbyint(value); // halves to even
    // A value outside the int32 range, such as 3000000000, raises kErrOverflow; written as a
    // negated test it rejects NaN as well.
    if (!(rounded >= std::numeric_limits<std::int32_t>::min() &&
          rounded <= std::numeric_limits<std::int32_t>::max())) {
        RaiseError(kErrOverflow, "ReadNumberToken");
    }
    return static_cast<std::int32_t>(rounded);
}

std::int32_t ReadReference(ScanState& scan) {
    // The object number is rounded to a whole; when no R follows, 0 comes back and the cursor
    // stays after the numbers read, not where it began. A missing generation reads as 0, so "5 R"
    // gives 5.
    const std::int32_t number = ToWholeNumber(ReadNumberToken(scan));
    ReadNumberToken(scan); // the generation, which nothing uses
    if (Here(scan) != 'R') return 0;
    ++scan.pos;
    return number;
}

void ReadReferenceList(ScanState& scan, std::vector<std::int32_t>& numbers) {
    SkipWhitespace(scan);
    if (Here(scan) == '[') {
        ReadReferenceArray(scan, numbers);
        return;
    }
    // A single reference replaces numbers with one element; neither a reference nor an array
    // leaves numbers as they were.
    const std::int32_t number = ReadReference(scan);
    if (number != 0) numbers = {number};
}

std::string ParseValue(ScanState& scan) {
    // The value at the cursor comes back as text with the cursor after it; true, false, null and
    // other keywords give empty text with the cursor left on them.
    SkipWhitespace(scan);
    const int c = Here(scan);
    const std::string& s = scan.source;
    const auto index = static_cast<std::size_t>(scan.pos);
    // The syntax helpers give ends one past the value's last character; the cursor is set to that
    // index.
    auto finish = [&scan](std::size_t end) { scan.pos = static_cast<std::int32_t>(end); };

    if (c == '/') {
        std::size_t end = 0;
        std::string name = CanonicalName(s, index, end);
        finish(end);
        return name;
    }
    if (c == '[' || (c == '<' && At(scan, scan.pos + 1) == '<')) {
        // The whole container is kept with its brackets and nested values, only its line breaks
        // and blank runs changed.
        const std::size_t end = ContainerEnd(s, index);
        if (end == kNoSyntaxEnd) Unterminated(c == '[' ? "the array" : "the dictionary", index);
        finish(end);
        return NormaliseBlanks(std::string_view(s).substr(index, end - index));
    }
    if (c == '(') {
        const std::size_t end = LiteralStringEnd(s, index);
        if (end == kNoSyntaxEnd) Unterminated("the string", index);
        finish(end);
        // end lies one past the closing parenthesis, so the inner text is end - index - 2 long:
        // for "(ab)" at 0, end is 4 and "ab" is unescaped.
        return UnescapeLiteral(std::string_view(s).substr(index + 1, end - index - 2));
    }
    if (c == '<') {
        const std::size_t end = HexStringEnd(s, index);
        if (end == kNoSyntaxEnd) Unterminated("the hexadecimal string", index);
        // The same bounds as a literal string cut the angle brackets off before decoding.
        std::string text = HexText(std::string_view(s).substr(index + 1, end - index - 2));
        finish(end);
        return text;
    }
    // A number, or a reference; a minus sign belongs to the number (a rotation of -90).
    if (IsDigit(c) || (c == '-' && IsDigit(At(scan, scan.pos + 1)))) {
        // A fraction is rounded to a whole: "90.0" gives "90", "2.5" gives "2".
        const std::int32_t number = ToWholeNumber(ReadNumberToken(scan));
        std::string text;
        // ReadNumberToken has passed the blanks, so a digit here starts a second number; only an R
        // after it makes the text the reference "n g R".
        if (IsDigit(Here(scan))) {
            const std::int32_t generation = ToWholeNumber(ReadNumberToken(scan));
            if (Here(scan) == 'R') {
                text = std::to_string(number) + " " + std::to_string(generation) + " R";
            }
        } else {
            text = std::to_string(number);
        }
        // Moves one character further, past the R of a reference.
        ScanAdvance(scan, 1);
        return text;
    }
    return {};
}

namespace {

// Where the name at slash ends as written, and whether every byte of it stands for itself in its
// one written form (printable, no "#"): most names, which then need no decoding.
std::size_t WrittenNameEnd(std::string_view text, std::size_t slash, bool& plain) {
    std::size_t i = slash + 1;
    plain = true;
    while (InName(text, i)) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Once a "#" or a byte outside "!" to "~" is seen, plain stays false for the rest of the
        // name.
        plain = plain && byte != '#' && byte >= '!' && byte <= '~';
        ++i;
    }
    return i;
}

} // namespace

NameRead ReadName(std::string_view text, std::size_t slash) {
    NameRead name;
    bool plain = true;
    const std::size_t written_end = WrittenNameEnd(text, slash, plain);
    // A plain name is copied as written, which is what decoding it would give.
    if (plain) {
        name.bytes.assign(text.substr(slash + 1, written_end - slash - 1));
        name.end = written_end;
        return name;
    }
    // Otherwise each "#xx" escape is decoded byte by byte; a "#" without two hex digits stays a
    // "#".
    std::size_t i = slash + 1;
    while (InName(text, i)) {
        char byte = 0;
        i = NameByte(text, i, byte);
        name.bytes.push_back(byte);
    }
    name.end = i;
    return name;
}

std::string CanonicalName(std::string_view text, std::size_t slash, std::size_t& end) {
    bool plain = true;
    end = WrittenNameEnd(text, slash, plain);
    // Plain names come back as written with their slash; others are decoded and written again
    // through PdfNameText, with a slash before.
    if (plain) return std::string(text.substr(slash, end - slash));
    const NameRead name = ReadName(text, slash);
    return "/" + PdfNameText(name.bytes);
}

namespace {

// Where the part of the name at slash that decodes to key ends; none when the name does not
// begin with key.
std::optional<std::size_t> KeyPrefixEnd(std::string_view text, std::size_t slash,
                                        std::string_view key) {
    // Decoded bytes are matched against key one at a time: "/#46ont" matches the key "Font",
    // returning the index after its "t".
    std::size_t i = slash + 1;
    for (const char wanted : key) {
        if (!InName(text, i)) return std::nullopt;
        char byte = 0;
        i = NameByte(text, i, byte);
        if (byte != wanted) return std::nullopt;
    }
    return i;
}

} // namespace

std::size_t NameEnd(std::string_view text, std::size_t slash) {
    bool plain = true;
    // The written end, with no decoding: the first non-regular character after the slash.
    return WrittenNameEnd(text, slash, plain);
}

bool NameIs(std::string_view text, std::size_t slash, std::string_view key) {
    const auto end = KeyPrefixEnd(text, slash, key);
    // key must be the whole name: "/Fonts" fails for "Font" because a regular character follows
    // the matched part.
    return end && !InName(text, *end);
}

bool FindKey(ScanState& scan, std::string_view key, std::int32_t& start) {
    // A start of kScanCursor is written back as the cursor's position; the search begins at the
    // first "<<" at or after start.
    if (start == kScanCursor) start = scan.pos;
    // A blank after the key stands for the name's end.
    std::string_view prefix = key;
    while (!prefix.empty() && IsPdfWhite(static_cast<unsigned char>(prefix.back())))
        prefix.remove_suffix(1);
    // whole means the key ended in blanks: "Type " matches only "/Type", while "Type" also matches
    // "/Types", leaving the cursor after its "Type" part.
    const bool whole = prefix.size() < key.size();
    const std::string_view text = scan.source;
    if (start < 0 || static_cast<std::size_t>(start) >= text.size()) return false;
    std::size_t i = text.find("<<", static_cast<std::size_t>(start));
    if (i == std::string_view::npos) return false;
    i += 2;
    // The dictionary's own end is not looked for: a key after it is found as one of its own.
    int depth = 1;
    while (i < text.size()) {
        // Each doubled "<" opens a nested dictionary; depth counts them so only names at the outer
        // level are tried as keys.
        const bool doubled = i + 1 < text.size() && text[i + 1] == text[i];
        if (text[i] == '<' && doubled) {
            ++depth;
            i += 2;
        } else if (text[i] == '>' && doubled && depth > 1) {
            --depth;
            i += 2;
        } else if (text[i] == '/' && depth == 1) {
            const auto after = KeyPrefixEnd(text, i, prefix);
            const std::size_t end = ReadName(text, i).end;
            // On a match the cursor goes where the value would begin: after the whole name, or
            // after the matched prefix.
            if (after && (!whole || *after == end)) {
                scan.pos = static_cast<std::int32_t>(whole ? end : *after);
                return true;
            }
            // A name that does not match is passed whole, so no key is looked for inside a longer
            // name.
            i = end;
        } else {
            ++i;
        }
    }
    return false;
}

std::string UnescapeLiteral(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c != '\\') {
            // Raw bytes 0, 254 and 255 are dropped wherever they stand.
            if (c != 0 && c != 254 && c != 255) out.push_back(static_cast<char>(c));
            continue;
        }
        // A backslash as the last byte has nothing to escape and is kept.
        if (i + 1 == text.size()) {
            out.push_back('\\');
            break;
        }
        const auto next = static_cast<unsigned char>(text[i + 1]);
        if (next == '(' || next == ')' || next == '\\') {
            out.push_back(static_cast<char>(next));
            ++i;
        } else if (IsDigit(next)) {
            int value = 0;
            int digits = 0;
            // Up to three digits are read in base 8: "\101" gives 65.
            while (digits < 3 && i + 1 < text.size() &&
                   IsDigit(static_cast<unsigned char>(text[i + 1]))) {
                value = value * 8 + (text[i + 1] - '0');
                ++digits;
                ++i;
            }
            // A full three-digit escape is kept only for 1 to 253, so "\000", "\376", "\377" and
            // "\400" (256) are dropped; a shorter one is kept unless it is zero.
            const bool kept = digits == 3 ? value >= 1 && value <= 253 : value != 0;
            if (kept) out.push_back(static_cast<char>(value));
        } else {
            ++i; // an escape this reader does not keep: both characters are dropped
        }
    }
    return out;
}

namespace {

// The name, number or keyword at the cursor, the cursor past it (and past inline image data
// after "ID").
void ReadWord(ScanState& scan, ScanToken& token) {
    const bool name = Here(scan) == '/';
    // For a name the run starts after the slash, so a lone "/" gives the name text "/".
    const std::int32_t end = RegularRunEnd(scan, name ? scan.pos + 1 : scan.pos);
    const std::string_view raw =
        std::string_view(scan.source)
            .substr(static_cast<std::size_t>(scan.pos), static_cast<std::size_t>(end - scan.pos));
    token.kind = name                 ? ScanTokenKind::kName
                 : IsNumberToken(raw) ? ScanTokenKind::kNumber
                                      : ScanTokenKind::kKeyword;
    // A name's text is a slash and its decoded bytes, not ParseValue's canonical spelling.
    token.text = name ? "/" + ReadName(scan.source, static_cast<std::size_t>(scan.pos)).bytes
                      : std::string(raw);
    scan.pos = end;
    // After "ID" the cursor jumps to the EI that ends the image data, so the binary data never
    // becomes tokens and the next token read is "EI".
    if (token.kind == ScanTokenKind::kKeyword && token.text == "ID")
        scan.pos = InlineDataEnd(scan, scan.pos);
}

} // namespace

// Each token carries its span as begin and end in the source, the cursor left at end.
ScanToken ReadToken(ScanState& scan) {
    for (;;) {
        SkipTokenGaps(scan);
        ScanToken token;
        token.begin = scan.pos;
        const int c = Here(scan);
        const int bracket = BracketLength(scan);
        // At the end of text the token is returned with an empty span and the kind it was built
        // with, which ReadTokens takes as the end.
        if (c < 0) {
            token.end = scan.pos;
            return token;
        }
        // A ")" or a lone ">" cannot begin a token; it is passed and scanning goes on.
        if (c == ')' || c == '>') {
            if (bracket == 0) {
                ++scan.pos; // stray: no token
                continue;
            }
        }
        if (bracket > 0) {
            token.kind = ScanTokenKind::kBracket;
            token.text = scan.source.substr(static_cast<std::size_t>(scan.pos),
                                            static_cast<std::size_t>(bracket));
            scan.pos += bracket;
        } else if (c == '(' || c == '<') {
            // A string token's text stays empty, only its span marking it; an unclosed string runs
            // to the end of the text.
            token.kind = ScanTokenKind::kString;
            scan.pos = StringTokenEnd(scan);
        } else {
            // What remains is a slash or a regular character: a name, a number or a keyword.
            ReadWord(scan, token);
        }
        token.end = scan.pos;
        return token;
    }
}

std::optional<double> TokenNumber(const ScanToken& token) {
    // A leading "+" is dropped before from_chars; a token from_chars cannot read whole, such as
    // "1-2" or "--1", gives none.
    if (token.kind != ScanTokenKind::kNumber) return std::nullopt;
    const char* first = token.text.data();
    const char* last = first + token.text.size();
    if (first != last && *first == '+') ++first;
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last) return std::nullopt;
    return value;
}

std::vector<ScanToken> ReadTokens(std::string_view text) {
    ScanState scan;
    // The text is copied into a fresh state, so the tokens' spans index into text; tokens are
    // gathered until ReadToken reports the end.
    ScanSetSource(scan, std::string(text));
    std::vector<ScanToken> tokens;
    for (ScanToken token = ReadToken(scan); token.kind != ScanTokenKind::kEnd;
         token = ReadToken(scan))
        tokens.push_back(std::move(token));
    return tokens;
}

} // namespace pagora::detail
