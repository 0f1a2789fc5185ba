// Fixed-width columns of the list lines, counted in characters (not bytes) of UTF-8 text, so that
// "Gérance" takes seven places like any seven-letter word in a monospaced face. A byte that starts
// no well-formed UTF-8 sequence (a stray continuation byte, a cut or overlong sequence, a
// surrogate) is one character of its own, as a display shows one replacement mark for it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kerbolt::lists {

// The number of characters of a UTF-8 text.
std::size_t CharCount(std::string_view utf8);
// The characters [first, first + count) of a UTF-8 text (fewer at its end), bytes as they stand:
// a well-formed character is never split.
std::string CharSlice(std::string_view utf8, std::size_t first, std::size_t count);
// The text cut to `width` characters or padded with blanks on the right up to it; a byte that
// starts no well-formed sequence becomes "?", so that the line is UTF-8 throughout.
std::string FitColumn(std::string_view utf8, std::size_t width);

} // namespace kerbolt::lists
