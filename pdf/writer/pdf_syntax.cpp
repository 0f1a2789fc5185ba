#include "pdf/writer/pdf_syntax.h"

#include <array>

namespace pagora::detail {

namespace {

// Whether a byte stands for itself in a name: printable ASCII other than the delimiters and "#",
// which starts an escape.
constexpr std::array<bool, 256> kRegularInName = [] {
    std::array<bool, 256> regular{};
    for (int byte = '!'; byte <= '~'; ++byte)
        regular[static_cast<std::size_t>(byte)] = !IsPdfDelimiter(byte) && byte != '#';
    return regular;
}();

} // namespace

std::string PdfNameText(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (kRegularInName[byte]) {
            out += c;
        } else {
            out += '#';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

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

namespace {

// Steps over the token at `i` inside a container: where the next one starts (kNoSyntaxEnd for a
// string that does not close), with `depth` counting the dictionaries and arrays open.
std::size_t StepOverToken(std::string_view text, std::size_t i, std::size_t& depth) {
    const char c = text[i];
    const bool doubled = i + 1 < text.size() && text[i + 1] == c;
    if (c == '(') return LiteralStringEnd(text, i);
    if (c == '<' && !doubled) return HexStringEnd(text, i);
    if (c == '[' || c == '<') {
        ++depth;
        return i + (c == '[' ? 1 : 2);
    }
    if (c == ']' || (c == '>' && doubled)) {
        if (depth > 0) --depth;
        return i + (c == ']' ? 1 : 2);
    }
    return i + 1;
}

} // namespace

std::size_t ContainerEnd(std::string_view text, std::size_t open) {
    std::size_t depth = 0;
    std::size_t i = open;
    while (i < text.size()) {
        const std::size_t open_before = depth;
        i = StepOverToken(text, i, depth);
        if (i == kNoSyntaxEnd) return kNoSyntaxEnd;
        // The container closed that the text began with.
        if (open_before > 0 && depth == 0) return i;
    }
    return kNoSyntaxEnd;
}

} // namespace pagora::detail
