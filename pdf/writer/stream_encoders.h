// The encoders of stream data that the filter settings select.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace pagora::detail {

// The encoders a stream kind's filter flags select, in the order WriteStream applies them.
enum class StreamEncoder { kRunLength = 1, kFlate = 2, kLzw = 4, kAscii85 = 8, kAsciiHex = 16 };
// Replaces data by its encoded form at the given level and returns true; returns false and
// leaves data alone when the encoder is not available.
bool ApplyStreamEncoder(StreamEncoder encoder, std::string& data, int level);
// The same, reading input where it lies and replacing out (which must not overlap it) by the
// encoded bytes: the input is not copied first, and a large deflated stream is written straight
// into out.
bool EncodeStreamBytes(StreamEncoder encoder, std::span<const std::uint8_t> input, int level,
                       std::string& out);

// A receiver of bytes given piece by piece.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void Write(std::span<const std::uint8_t> bytes) = 0;
    // The input is complete: a stage writes what it holds back and finishes the next one.
    virtual void Finish() = 0;
};

// The encoder as a stage that codes its input into next piece by piece, so that a file far
// larger than memory can be encoded. Its output is the bytes ApplyStreamEncoder gives for the
// whole input, however the input is cut; deflate alone, above the size it codes at once, writes
// its input as one stream of its own blocks (FlateStream). LZW holds its whole input until it
// finishes.
std::unique_ptr<ByteSink> MakeEncoderStage(StreamEncoder encoder, int level, ByteSink& next);

} // namespace pagora::detail
