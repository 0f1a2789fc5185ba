// Compresses arbitrary data at the level its first byte names and decodes the stream twice: with
// zlib and with the small independent decoder of the tests. Both must give the data back. The
// same data written through the streaming encoder, in parts whose size the second byte names,
// must give it back through zlib too.
#include "pdf/writer/deflate.h"

#include "tests/support/inflate_trace.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

void RequireZlibGivesBack(std::span<const std::uint8_t> data,
                          const std::vector<std::uint8_t>& stream) {
    std::vector<std::uint8_t> inflated(data.size() + 1);
    uLongf inflated_size = static_cast<uLongf>(inflated.size());
    if (uncompress(inflated.data(), &inflated_size, stream.data(),
                   static_cast<uLong>(stream.size())) != Z_OK ||
        inflated_size != data.size() || !std::equal(data.begin(), data.end(), inflated.begin())) {
        std::abort();
    }
}

std::vector<std::uint8_t> Streamed(std::span<const std::uint8_t> data, int level,
                                   std::size_t part) {
    pagora::detail::FlateStream stream(level);
    std::vector<std::uint8_t> out;
    pagora::detail::AppendZlibHeader(out);
    for (std::size_t at = 0; at < data.size(); at += part)
        stream.Write(data.subspan(at, std::min(part, data.size() - at)), out);
    stream.Finish(out);
    pagora::detail::AppendZlibTrailer(pagora::detail::Adler32(data), out);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0) return 0;
    const int level = bytes[0] & 0x0F;
    const std::span<const std::uint8_t> data(bytes + 1, size - 1);
    std::vector<std::uint8_t> stream;
    pagora::detail::FlateEncoder().Encode(data, level, stream);
    RequireZlibGivesBack(data, stream);
    const auto trace = testing_support::InflateWithTrace(stream);
    if (!trace.ok || !std::equal(data.begin(), data.end(), trace.data.begin(), trace.data.end()))
        std::abort();

    const std::size_t part = data.empty() ? 1 : 1 + std::size_t{data[0]} * 61;
    RequireZlibGivesBack(data, Streamed(data, level, part));
    return 0;
}
