#include "pdf/writer/pdf_syntax.h"

namespace pagora::detail {

std::size_t LiteralStringEnd(std::string_view text, std::size_t open) {
    LiteralStringCloser closer;
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        if (closer.Closes(text[i])) return i + 1;
    }
    return kNoSyntaxEnd;
}

std::size_t HexStringEnd(std::string_view text, std::size_t open) {
    const std::size_t close = text.find('>', open + 1);
    return close == std::string_view::npos ? kNoSyntaxEnd : close + 1;
}

std::size_t ContainerEnd(std::string_view text, std::size_t open) {
    std::size_t depth = 0;
    std::size_t i = open;
    while (i < text.size()) {
        const char c = text[i];
        const bool doubled = i + 1 < text.size() && text[i + 1] == c;
        if (c == '(') {
            i = LiteralStringEnd(text, i);
            if (i == kNoSyntaxEnd) return kNoSyntaxEnd;
        } else if (c == '<' && doubled) {
            ++depth;
            i += 2;
        } else if (c == '>' && doubled) {
            i += 2;
            if (depth > 0 && --depth == 0) return i;
        } else if (c == '<') {
            i = HexStringEnd(text, i);
            if (i == kNoSyntaxEnd) return kNoSyntaxEnd;
        } else if (c == '[') {
            ++depth;
            ++i;
        } else if (c == ']') {
            ++i;
            if (depth > 0 && --depth == 0) return i;
        } else {
            ++i;
        }
    }
    return kNoSyntaxEnd;
}

} // namespace pagora::detail
