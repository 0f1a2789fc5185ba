/*
 * Turns a PDF text string into UTF-8. Bytes after a UTF-16 mark (either byte order) are decoded,
 * with surrogate pairs joined. Bytes after a UTF-8 mark are passed on as they are. Any other text
 * maps each byte through kDocEncoding.
 */
#include "pdf/import/text_string.h"

#include "pdf/fonts/code_pages.h"
#include "pdf/writer/doc_encoding.h"

#include <cstdint>

namespace pagora::detail {

namespace {

constexpr char32_t kReplacement = kReplacementCharacter;

// UTF-16 in either byte order; an odd last byte is dropped.
std::string Utf16ToUtf8(std::string_view bytes, bool big_endian) {
    std::string out;
    out.reserve(bytes.size());
    auto unit = [&](std::size_t i) -> char32_t {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return big_endian ? static_cast<char32_t>(a << 8 | b) : static_cast<char32_t>(b << 8 | a);
    };
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char32_t u = unit(i);
        // A high surrogate is joined only when a whole next unit follows (i + 3 < size). For
        // example, D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            const char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        // A surrogate left unpaired, high or low, becomes kReplacement.
        AppendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? kReplacement : u);
    }
    return out;
}

} // namespace

std::string TextStringToUtf8(std::string_view bytes) {
    if (bytes.starts_with("\xFE\xFF")) return Utf16ToUtf8(bytes.substr(2), true);
    // Written by some producers in the other byte order; no single-byte text begins so.
    if (bytes.starts_with("\xFF\xFE")) return Utf16ToUtf8(bytes.substr(2), false);
    // Only the three-byte mark is dropped; the rest is not checked as UTF-8.
    if (bytes.starts_with("\xEF\xBB\xBF")) return std::string(bytes.substr(3));
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes)
        AppendUtf8(out, kDocEncoding[static_cast<unsigned char>(c)]);
    return out;
}

} // namespace pagora::detail
