// zlib's deflate as a streaming writer runs it: the input handed over a part at a time into one
// z_stream, the output taken a buffer at a time as it comes. The peer row of every bench that
// compares our streamed deflate with zlib's.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace bench_support {

// Deflates input at level in parts of `part` bytes, handing each stretch of output to
// take(bytes). Returns false when zlib does not end the stream.
template <typename Take>
bool ZlibStream(std::span<const std::uint8_t> input, int level, std::size_t part, Take take) {
    z_stream z{};
    deflateInit(&z, level);
    std::vector<unsigned char> buffer(std::size_t{1} << 20);
    std::size_t at = 0;
    int rc = Z_OK;
    do {
        const std::size_t size = std::min(input.size() - at, part);
        z.next_in = const_cast<Bytef*>(input.data() + at);
        z.avail_in = static_cast<uInt>(size);
        at += size;
        const int flush = at == input.size() ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = buffer.data();
            z.avail_out = static_cast<uInt>(buffer.size());
            rc = deflate(&z, flush);
            take(std::span<const std::uint8_t>(buffer.data(), buffer.size() - z.avail_out));
        } while (z.avail_out == 0);
    } while (at < input.size());
    deflateEnd(&z);
    return rc == Z_STREAM_END;
}

} // namespace bench_support
