/*
 * Turns bytes into upper-case hexadecimal text, two digits per byte, either appended to a caller's
 * buffer or into a fresh one.
 */
#include "pdf/writer/ascii_hex.h"

namespace pagora::detail {

void AppendASCIIHex(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    std::size_t o = out.size();
    // The buffer grows once to its final size and is filled by index, so byte 0x3C appends '3'
    // then 'C'.
    out.resize(o + data.size() * 2);
    for (const std::uint8_t b : data) {
        out[o++] = static_cast<std::uint8_t>(kDigits[b >> 4]);
        out[o++] = static_cast<std::uint8_t>(kDigits[b & 0x0F]);
    }
}

std::vector<std::uint8_t> EncodeASCIIHex(std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> out;
    AppendASCIIHex(data, out);
    return out;
}

} // namespace pagora::detail
