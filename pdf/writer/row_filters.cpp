#include "pdf/writer/row_filters.h"

namespace pagora::detail {

void UndoRowFilter(std::uint8_t type, std::span<std::uint8_t> row,
                   std::span<const std::uint8_t> above, std::size_t pixel_bytes) {
    const std::size_t n = row.size();
    std::uint8_t* p = row.data();
    const std::uint8_t* up = above.data();
    // The first pixel has no left neighbour: its bytes take 0 for it. One loop per type, so
    // that a large picture pays for the type once a row rather than once a byte.
    const std::size_t first = pixel_bytes < n ? pixel_bytes : n;
    switch (type) {
    case 1:
        for (std::size_t k = first; k < n; ++k)
            p[k] = static_cast<std::uint8_t>(p[k] + p[k - pixel_bytes]);
        break;
    case 2:
        for (std::size_t k = 0; k < n; ++k)
            p[k] = static_cast<std::uint8_t>(p[k] + up[k]);
        break;
    case 3:
        for (std::size_t k = 0; k < first; ++k)
            p[k] = static_cast<std::uint8_t>(p[k] + up[k] / 2);
        for (std::size_t k = first; k < n; ++k)
            p[k] = static_cast<std::uint8_t>(p[k] + (p[k - pixel_bytes] + up[k]) / 2);
        break;
    case 4:
        for (std::size_t k = 0; k < first; ++k)
            p[k] = static_cast<std::uint8_t>(p[k] + up[k]); // Paeth of (0, b, 0) is b
        for (std::size_t k = first; k < n; ++k)
            p[k] = static_cast<std::uint8_t>(
                p[k] + PaethPredictor(p[k - pixel_bytes], up[k], up[k - pixel_bytes]));
        break;
    default:
        break; // None, and types that name no filter: as stored
    }
}

} // namespace pagora::detail
