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

namespace {

constexpr std::size_t kMaxRun = 128;

// Codes the run of equal bytes that starts at i (at most kMaxRun); returns the position after it.
std::size_t EncodeRepeat(std::span<const std::uint8_t> data, std::size_t i,
                         std::vector<std::uint8_t>& out) {
    const std::size_t n = data.size();
    std::size_t count = 1;
    while (data[i] == data[i + 1] && count < kMaxRun) {
        ++i;
        ++count;
        if (i + 1 == n) break;
    }
    out.push_back(static_cast<std::uint8_t>(257 - count));
    out.push_back(data[i]);
    return i + 1;
}

// Copies the bytes from i up to the next pair of equal bytes (at most kMaxRun, the last byte of
// the data with them); returns the position after them.
std::size_t EncodeLiteral(std::span<const std::uint8_t> data, std::size_t i,
                          std::vector<std::uint8_t>& out) {
    const std::size_t n = data.size();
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
    return i;
}

} // namespace

std::size_t EncodeRunLengthPiece(std::span<const std::uint8_t> data, bool last,
                                 std::vector<std::uint8_t>& out) {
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
            i = EncodeRepeat(data, i, out);
        } else {
            i = EncodeLiteral(data, i, out);
        }
    }
    if (last) out.push_back(128);
    return i;
}

} // namespace pagora::detail
