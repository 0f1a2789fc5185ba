// The reader's text layer: a cursor over one object's text, one trailer or one value, white
// space, number tokens, indirect references and lists of them, single values of any kind, the
// key search and the unescaping of literal strings. Byte strings throughout; positions are
// 0-based indexes into the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pagora::detail {

// The reader's text cursor: the bytes being parsed and the index of the next one. An index
// beyond the last byte means the end has been reached.
struct ScanState {
    std::string source;
    std::int32_t pos = 0;
};

// As a start position: the cursor, whose position the call hands back where it says so.
inline constexpr std::int32_t kScanCursor = -1;
// What a search gives when the text does not occur.
inline constexpr std::int32_t kScanNotFound = -1;

// ---- Primitives (none fails on a position outside the text)
// --------------------------------------

void ScanSetSource(ScanState& scan, std::string text);
void ScanSetPos(ScanState& scan, std::int32_t position);
void ScanAdvance(ScanState& scan, std::int32_t count);
std::int32_t ScanLength(const ScanState& scan);
// The position of the first occurrence of text at or after start; kScanNotFound for none.
std::int32_t ScanFind(const ScanState& scan, std::string_view text,
                      std::int32_t start = kScanCursor);

// ---- Readers at the cursor ---------------------------------------------------------------------

// Moves past white space (NUL, TAB, LF, FF, CR and SP).
void SkipWhitespace(ScanState& scan);

// The number token at the cursor ("-", digits and at most one "."), 0 when there is none; the
// cursor ends past the token and the white space after it. A token that is no number ("-",
// "1-2", "1.2.3") raises error 13. Whole-number tokens are read exactly; others as 32-bit floats.
double ReadNumberToken(ScanState& scan);

// A token's value as a 32-bit whole number, halves to the even neighbour. Raises error 6 outside
// the 32-bit range.
std::int32_t ToWholeNumber(double value);

// The object number of the indirect reference ("n g R") at the cursor, past its "R"; 0 when there
// is none, the cursor then past the number tokens read.
std::int32_t ReadReference(ScanState& scan);

// The object numbers of a reference or an array of references at the cursor, in written order,
// into numbers. The vector is left as given when none is found. Elements of an array that are
// not references are passed over.
void ReadReferenceList(ScanState& scan, std::vector<std::int32_t>& numbers);

// The value at the cursor as text, the cursor past it: a name ("/" up to white space or a
// delimiter); an array or a dictionary with CR and LF as blanks and runs of blanks shortened to
// one; a literal string unescaped; a hexadecimal string as its printable bytes; a number as a whole
// number; a reference as "n g R". Anything else (true, false, null, a closing bracket, the end)
// gives the empty text and leaves the cursor alone. Raises error 321 for an array, dictionary or
// string without its end, and error 13 for a hexadecimal string with other characters than digits.
std::string ParseValue(ScanState& scan);

// Looks for "/" + key at the first nesting level of the dictionary that begins at or after start
// (kScanCursor: the cursor, whose position start then receives), the names read as they decode.
// Found: the cursor right after the key. The match is a prefix match ("Length" finds "/Length1");
// callers add a blank where that matters, which then stands for the name's end.
bool FindKey(ScanState& scan, std::string_view key, std::int32_t& start);

// ---- Names --------------------------------------------------------------------------------------
// The one reader of names: every name the reader compares, the keys of dictionaries among them,
// is read through here, so a name is what it decodes to however it is written ("/K#69ds" is
// "/Kids"), and no comparison sees it as written.

// A name read at its "/": the bytes it stands for, without the "/", and the index just past it.
// "#" and two hexadecimal digits are the byte they give; a "#" without two digits after it stands
// for itself, as other readers take it.
struct NameRead {
    std::string bytes;
    std::size_t end = 0;
};
NameRead ReadName(std::string_view text, std::size_t slash);

// The index just past the name at its "/", as written.
std::size_t NameEnd(std::string_view text, std::size_t slash);

// Whether the name at its "/" decodes to key (without its "/"), read as ReadName reads it but
// with no copy of its bytes: what a search among many keys compares.
bool NameIs(std::string_view text, std::size_t slash, std::string_view key);

// The name at its "/" in its one written form: "/" and its bytes, escaped only where a name must
// be (PdfNameText). Every spelling of a name gives the same text, and that text is a valid name;
// end receives the index just past the name as written.
std::string CanonicalName(std::string_view text, std::size_t slash, std::size_t& end);

// ---- Tokens ------------------------------------------------------------------------------------

enum class ScanTokenKind { kEnd, kName, kNumber, kKeyword, kString, kBracket };

// One token of object text or of a content stream.
struct ScanToken {
    ScanTokenKind kind = ScanTokenKind::kEnd;
    // A name with its "/" and its "#xx" escapes decoded ("/SM#61sk" is "/SMask"); a number or a
    // keyword as written; a bracket ("[", "]", "<<", ">>", "{", "}"); empty for a string.
    std::string text;
    std::int32_t begin = 0; // the position of its first byte
    std::int32_t end = 0;   // the position just past it
};

// The token at the cursor, after white space and comments; the cursor ends past it. A literal or
// hexadecimal string is passed over whole, to the end of the text when it does not close; after
// the keyword "ID" the inline image data that follows, up to its "EI", is passed over too. A
// stray ")" or ">" is passed over. Raises nothing.
ScanToken ReadToken(ScanState& scan);

// Every token of a text in order, as ReadToken reads them one after another (the end is not one
// of them): the one pass that every judge of a whole text reads it through.
std::vector<ScanToken> ReadTokens(std::string_view text);

// The value of a number token (a sign "+" allowed); none for another token, or a number that
// does not read whole.
std::optional<double> TokenNumber(const ScanToken& token);

// ---- Texts given as arguments ------------------------------------------------------------------

// The characters of a literal string (without its parentheses), escapes decoded: \( \) \\ and
// octal escapes of up to three digits; other escaped characters are dropped, and so are the bytes
// 0, 254 and 255 (the marks and high bytes of UTF-16 text).
std::string UnescapeLiteral(std::string_view text);

} // namespace pagora::detail
