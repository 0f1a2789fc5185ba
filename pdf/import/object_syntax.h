// Token-level reading of object texts (their characters are pdf_syntax.h's): values passed over
// whole (strings, arrays and dictionaries with their nesting), keys of a dictionary, whole numbers,
// references and lists of them. Positions are 0-based indexes into the text; nothing here
// raises except where said.
#pragma once

#include "pdf/writer/pdf_syntax.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pagora::detail {

std::size_t SkipPdfWhite(std::string_view text, std::size_t pos);

// The index just past the value that begins at pos or after white space there: a string, a
// name, a number, a reference ("n g R" as one value), an array or a dictionary with everything
// nested in it, or a keyword such as true or null. pos when nothing but a closing bracket or the
// end is there; text.size() for an array, dictionary or string without its end.
std::size_t SkipPdfValue(std::string_view text, std::size_t pos);

// The index just past "/key" where key is a key of the first dictionary in the text (its first
// level only, the key's name complete: "Length" does not find "/Length1"), keys read as they
// decode ("Kids" finds "/K#69ds").
std::optional<std::size_t> FindDictKey(std::string_view text, std::string_view key);

// The value that follows a key of the first dictionary, as its written text (empty when the key
// is absent).
std::string_view DictValue(std::string_view text, std::string_view key);

// The entries of a dictionary value ("<< /A 1 /B [2] >>") in written order: each key as it
// decodes, without its "/", and its value as written. Empty for a value that is no dictionary.
struct DictEntry {
    std::string key;
    std::string_view value;
};
std::vector<DictEntry> DictEntries(std::string_view text);

// The elements of an array value ("[1 /A 9 0 R]") as written, a reference one element; empty for
// a value that is no array.
std::vector<std::string_view> ArrayElements(std::string_view value);

// The whole number at pos (after white space), exactly, with its sign; end receives the index
// past it. None for anything else, also for a number with a fraction or more than 18 digits.
std::optional<std::int64_t> IntegerAt(std::string_view text, std::size_t pos,
                                      std::size_t* end = nullptr);

// The object number of the reference "n g R" at pos: two whole numbers without sign or fraction
// and the keyword R. 0 when there is none (a real such as "90.0" is none).
std::int32_t ReferenceAt(std::string_view text, std::size_t pos);

// The object numbers of a reference or of an array's references at pos, in written order;
// elements of an array that are not references are passed over.
std::vector<std::int32_t> ReferencesAt(std::string_view text, std::size_t pos);

// The name at pos with its "/", as it decodes ("/Pag#65" is "/Page"), or empty.
std::string NameAt(std::string_view text, std::size_t pos);

// The value at pos as the scanner's value parser gives it: a literal string unescaped, a
// hexadecimal string decoded, a name, a number or a reference as text.
std::string ParsedValueAt(std::string_view text, std::size_t pos);

// The bytes of a literal string as written, "(" and ")" included: escapes decoded, a line end
// written in the string (CR, LF or CR LF) one LF.
std::string DecodeLiteralString(std::string_view written);

// The bytes of a hexadecimal string as written, "<" and ">" included: white space and other
// characters passed over, an odd last digit followed by 0.
std::string DecodeHexString(std::string_view written);

// An object's text as the reader returns it: the trailing line end dropped, NUL bytes removed
// from strings, comments and NUL bytes outside them made blanks, every name in its one written
// form (CanonicalName: "/F#69lter /Fl#61teDecode" reads "/Filter /FlateDecode"),
// CR and LF made blanks and, in one pass, every pair of blanks made one.
std::string NormaliseObjectText(std::string_view raw);

} // namespace pagora::detail
