#include "app/core/lists/text_columns.h"

#include "app/core/store/stored_text.h"

namespace kerbolt::lists {
namespace {

// The byte offset where character `index` begins (the text's size past its end).
std::size_t OffsetOf(std::string_view utf8, std::size_t index) {
    std::size_t offset = 0;
    for (; offset < utf8.size() && index > 0; --index)
        offset += store::NextUtf8Character(utf8, offset).second;
    return offset;
}

} // namespace

std::size_t CharCount(std::string_view utf8) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < utf8.size(); ++count)
        pos += store::NextUtf8Character(utf8, pos).second;
    return count;
}

std::string CharSlice(std::string_view utf8, std::size_t first, std::size_t count) {
    const std::size_t begin = OffsetOf(utf8, first);
    const std::size_t end = begin + OffsetOf(utf8.substr(begin), count);
    return std::string(utf8.substr(begin, end - begin));
}

std::string FitColumn(std::string_view utf8, std::size_t width) {
    std::string out;
    std::size_t have = 0;
    for (std::size_t pos = 0; pos < utf8.size() && have < width; ++have) {
        const auto [c, length] = store::NextUtf8Character(utf8, pos);
        // A stray byte kept as it is could join the next column's first bytes into another
        // character, shifting every column after it: it is written as "?", which takes its place.
        if (c == store::kNotUtf8)
            out += '?';
        else
            out.append(utf8.substr(pos, length));
        pos += length;
    }
    if (have < width) out.append(width - have, ' ');
    return out;
}

} // namespace kerbolt::lists
