/*
 * Builds the transparency data image objects carry: ColourKeyFor turns one colour into a "/Mask"
 * range string, and MaskFromIndexRange unpacks packed palette indexes into one flag a pixel, which
 * MaskFromFlags packs into a one-bit-a-pixel mask.
 */
#include "pdf/content/image_data.h"

#include <cstddef>

namespace pagora::detail {

std::string ColourKeyFor(const DecodedImage& image, std::uint8_t red, std::uint8_t green,
                         std::uint8_t blue) {
    if (image.bits == 24) {
        std::string key;
        // Each component becomes a range of itself: red 255, green 0, blue 16 give "255 255 0 0 16
        // 16 ".
        for (const std::uint8_t component : {red, green, blue}) {
            const std::string number = std::to_string(component);
            key += number + " " + number + " ";
        }
        return key;
    }
    std::string key;
    // Later matches overwrite the key, so the last equal entry wins; a trailing partial entry is
    // skipped.
    for (std::size_t i = 0; i + 2 < image.palette.size(); i += 3) {
        if (image.palette[i] == red && image.palette[i + 1] == green &&
            image.palette[i + 2] == blue) {
            const std::string index = std::to_string(i / 3);
            key = index + " " + index + " ";
        }
    }
    return key;
}

std::vector<std::uint8_t> MaskFromFlags(const std::vector<std::uint8_t>& transparent,
                                        std::size_t width, std::size_t height) {
    const std::size_t row_bytes = (width + 7) / 8;
    std::vector<std::uint8_t> mask(row_bytes * height, 0);
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            // Needs at least width times height flags; mask bits run from the high bit, so pixel 0
            // sets 0x80.
            if (transparent[y * width + x] != 0)
                mask[y * row_bytes + x / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
        }
    }
    return mask;
}

std::vector<std::uint8_t> MaskFromIndexRange(std::span<const std::uint8_t> samples, int bits,
                                             std::size_t width, std::size_t height, unsigned first,
                                             unsigned last) {
    const auto depth = static_cast<unsigned>(bits);
    const std::size_t row_bytes = (width * depth + 7) / 8;
    const unsigned all = (1u << depth) - 1;
    std::vector<std::uint8_t> transparent(width * height, 0);
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            const std::size_t bit = x * depth;
            const std::size_t at = y * row_bytes + bit / 8;
            // A pixel whose byte lies past the samples stays opaque.
            if (at >= samples.size()) continue;
            // The leftmost pixel sits in the high bits: at 4 bits, x = 1 gives bit 4 and shift 0,
            // the low nibble.
            const unsigned shift = 8 - depth - static_cast<unsigned>(bit % 8);
            const unsigned index = (samples[at] >> shift) & all;
            transparent[y * width + x] = index >= first && index <= last ? 1 : 0;
        }
    }
    return MaskFromFlags(transparent, width, height);
}

} // namespace pagora::detail
