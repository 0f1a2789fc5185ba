// JPEG files to image object descriptions: every marker segment is walked and checked as a
// decoder would read it, but the picture itself is never decoded.
#pragma once

#include "pdf/content/image_data.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace pagora::detail {

struct JpegResult {
    // 0 for a picture every viewer can draw; kRefusedSilently when no start-of-image marker
    // lies before the last 10 bytes, or the picture ends without a frame header; otherwise the
    // run-time error number: 53 fewer than two bytes; 5 a picture viewers cannot draw (a
    // component count other than 1, 3 or 4, a zero size, samples of other than 8 bits, lossless,
    // hierarchical or arithmetic coding); 9 a damaged or cut file (a segment that runs past the
    // end or does not hold what its kind needs, a scan naming a table or component not defined
    // before it, a marker no decoder knows, no end-of-image marker after the frame header).
    int error = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    int components = 0;
    std::string colour_space; // "DeviceGray", "DeviceRGB" or "DeviceCMYK"
    // A four-component picture written with inverted samples (Adobe's marker segment).
    bool inverted = false;
    // Index of the start-of-image marker: the image data runs from here to the end.
    std::size_t start = 0;
};

// Finds the start-of-image marker and walks every marker segment and scan to the end-of-image
// marker. No byte outside the span is read.
JpegResult ReadJpeg(std::span<const std::uint8_t> data);

} // namespace pagora::detail
