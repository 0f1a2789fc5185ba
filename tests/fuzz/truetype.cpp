// Fuzz target: the TrueType reader over arbitrary bytes. Besides reading nothing outside them,
// what it reports must hold for any input: known error numbers, a box around the origin, a
// name that fits a PDF name, values that do not depend on the code page, and the same result
// for the same bytes.
#include "pdf/fonts/truetype.h"
#include "pdf/fonts/code_pages.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

void Check(const pagora::detail::TrueTypeMetrics& metrics) {
    for (const auto& failure : metrics.failures) {
        if (failure.number != 6 && failure.number != 9 && failure.number != 11) std::abort();
    }
    const auto& box = metrics.box;
    if (box[0] > 0 || box[1] > 0 || box[2] < 0 || box[3] < 0) std::abort();
    for (const char c : metrics.full_name) {
        if (c == ' ' || c == '\0') std::abort();
    }
    if (metrics.descent > 0 || metrics.ascent < 0 || metrics.scale < 0.0F) std::abort();
}

// A font read without failure lists at least one table, and every table it lists lies within
// the file, after the directory.
void CheckSound(std::span<const std::uint8_t> bytes) {
    const auto read = [&](std::size_t at, std::size_t n) {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (at + i >= bytes.size()) std::abort();
            value = value << 8 | bytes[at + i];
        }
        return value;
    };
    const std::uint64_t count = read(4, 2);
    if (count == 0) std::abort();
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = 12 + 16 * i;
        const std::uint64_t offset = read(entry + 8, 4);
        const std::uint64_t length = read(entry + 12, 4);
        if (offset + length > bytes.size()) std::abort();
        if (length > 0 && offset < 12 + 16 * count) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const auto western =
        pagora::detail::ReadTrueType(bytes, pagora::detail::GetCharsetUnicodeMap(0));
    Check(western);
    if (western.failures.empty()) CheckSound(bytes);
    const auto cyrillic =
        pagora::detail::ReadTrueType(bytes, pagora::detail::GetCharsetUnicodeMap(204));
    Check(cyrillic);
    // Only the widths and the box follow the code page.
    if (cyrillic.full_name != western.full_name || cyrillic.ascent != western.ascent ||
        cyrillic.descent != western.descent || cyrillic.missing_width != western.missing_width ||
        cyrillic.symbolic != western.symbolic) {
        std::abort();
    }
    const auto again = pagora::detail::ReadTrueType(bytes, pagora::detail::GetCharsetUnicodeMap(0));
    if (again.widths != western.widths || again.box != western.box) std::abort();
    return 0;
}
