/*
 * Turns a top-down RGB picture into the bytes of an uncompressed 24-bit bitmap. The two headers
 * are written first, then the pixel rows from the bottom up, each padded to a multiple of four
 * bytes. Put16 and Put32 write every header field in little-endian order.
 */
#include "app/core/mandate/mandate_bmp.h"

#include <limits>

namespace kerbolt::mandate {

namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kPixelsPerMetre = 3780; // 96 dots per inch

// Low byte first, as the bitmap headers store every number.
void Put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void Put32(std::string& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

} // namespace

std::string EncodeBmp24(const RgbImage& image) {
    if (image.empty()) return {};
    const auto width = static_cast<std::uint64_t>(image.width);
    const auto height = static_cast<std::uint64_t>(image.height);
    // Computed in 64 bits so that a large width times height cannot wrap before the comparison.
    if (image.rgb.size() != width * height * 3) return {};
    // Each row is rounded up to four bytes: a width of 5 gives 15 bytes, stored as 16.
    const std::uint64_t row_size = (width * 3 + 3) / 4 * 4;
    const std::uint64_t data_size = row_size * height;
    const std::uint64_t file_size = kFileHeaderSize + kInfoHeaderSize + data_size;
    if (file_size > std::numeric_limits<std::uint32_t>::max()) return {};

    std::string out;
    out.reserve(static_cast<std::size_t>(file_size));
    out += "BM";
    Put32(out, static_cast<std::uint32_t>(file_size));
    Put32(out, 0); // reserved
    Put32(out, kFileHeaderSize + kInfoHeaderSize);
    Put32(out, kInfoHeaderSize);
    Put32(out, static_cast<std::uint32_t>(image.width));
    Put32(out, static_cast<std::uint32_t>(image.height)); // positive: bottom-up rows
    Put16(out, 1);                                        // planes
    Put16(out, 24);                                       // bits per pixel
    Put32(out, 0);                                        // no compression
    Put32(out, static_cast<std::uint32_t>(data_size));
    Put32(out, kPixelsPerMetre);
    Put32(out, kPixelsPerMetre);
    Put32(out, 0); // colours used: none, no palette
    Put32(out, 0); // important colours
    const std::size_t padding = static_cast<std::size_t>(row_size - width * 3);
    // Counts down from height, so the last row of the picture is written first.
    for (std::uint64_t row = height; row-- > 0;) {
        const std::uint8_t* pixel = image.rgb.data() + row * width * 3;
        for (std::uint64_t x = 0; x < width; ++x, pixel += 3) {
            // A bitmap stores each pixel as blue, green, red.
            out += static_cast<char>(pixel[2]);
            out += static_cast<char>(pixel[1]);
            out += static_cast<char>(pixel[0]);
        }
        out.append(padding, '\0');
    }
    return out;
}

} // namespace kerbolt::mandate
