#include "pdf/writer/run_length.h"

namespace pagora::detail {

std::vector<std::uint8_t> EncodeRunLength(std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> out;
    // A lone byte between pairs of equal bytes codes into two, so the output can outgrow the
    // input by a third and more; the vector grows as it must.
    out.reserve(data.size() + data.size() / 2 + 2);
    EncodeRunLengthPiece(data, true, out);
    return out;
}

std::size_t EncodeRunLengthPiece(std::span<const std::uint8_t> data, bool last,
                                 std::vector<std::uint8_t>& out) {
    constexpr std::size_t kMaxRun = 128;
    const std::size_t n = data.size();
    // A run starting this far from the end never looks at the end: it takes at most kMaxRun
    // bytes and one more to compare. Closer to the end of a piece that is not the last, the
    // next piece decides.
    const std::size_t stop = last ? n : (n > kMaxRun + 1 ? n - (kMaxRun + 1) : 0);
    std::size_t i = 0;
    while (i < stop) {
        if (i + 1 == n) {
            out.push_back(0);
            out.push_back(data[i]);
            ++i;
        } else if (data[i] == data[i + 1]) {
            std::size_t count = 1;
            while (data[i] == data[i + 1] && count < kMaxRun) {
                ++i;
                ++count;
                if (i + 1 == n) break;
            }
            out.push_back(static_cast<std::uint8_t>(257 - count));
            out.push_back(data[i]);
            ++i;
        } else {
            const std::size_t length_at = out.size();
            out.push_back(0);
            std::size_t count = 0;
            while (data[i] != data[i + 1] && count < kMaxRun) {
                out.push_back(data[i]);
                ++i;
                ++count;
                if (i + 1 == n) break;
            }
            if (i + 1 == n && count < kMaxRun) {
                out.push_back(data[i]);
                ++i;
                ++count;
            }
            out[length_at] = static_cast<std::uint8_t>(count - 1);
        }
    }
    if (last) out.push_back(128);
    return i;
}

} // namespace pagora::detail
