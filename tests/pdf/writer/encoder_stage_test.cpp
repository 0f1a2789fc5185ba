// The encoders as stages fed piece by piece, and the RC4 key stream continued across pieces.
#include "pdf/writer/deflate.h"
#include "pdf/writer/rc4.h"
#include "pdf/writer/stream_encoders.h"

#include "tests/pdf/writer/deflate_model.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using pagora::detail::ApplyStreamEncoder;
using pagora::detail::ByteSink;
using pagora::detail::FlateStream;
using pagora::detail::MakeEncoderStage;
using pagora::detail::StreamEncoder;

class Collect : public ByteSink {
public:
    void Write(std::span<const std::uint8_t> bytes) override {
        EXPECT_FALSE(finished);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    void Finish() override { finished = true; }
    Bytes out;
    bool finished = false;
};

// Inputs that put runs, literals and zero groups across every kind of cut: runs longer than a
// run-length code holds, literal stretches, zero words for ASCII85's "z", and noise.
Bytes Mixed(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes;
    bytes.reserve(size);
    while (bytes.size() < size) {
        const unsigned kind = random() % 4;
        const std::size_t length = 1 + random() % 400;
        const auto b = static_cast<std::uint8_t>(random());
        for (std::size_t i = 0; i < length && bytes.size() < size; ++i) {
            if (kind == 0)
                bytes.push_back(b);
            else if (kind == 1)
                bytes.push_back(0);
            else if (kind == 2)
                bytes.push_back(static_cast<std::uint8_t>(random()));
            else
                bytes.push_back(static_cast<std::uint8_t>("endstream\r\n"[i % 11]));
        }
    }
    return bytes;
}

// The input cut into pieces whose sizes cycle through the given list.
Bytes ThroughStage(StreamEncoder encoder, int level, const Bytes& input,
                   const std::vector<std::size_t>& cuts) {
    Collect sink;
    const auto stage = MakeEncoderStage(encoder, level, sink);
    std::size_t at = 0;
    for (std::size_t k = 0; at < input.size(); ++k) {
        const std::size_t take = std::min(cuts[k % cuts.size()], input.size() - at);
        stage->Write(std::span(input).subspan(at, take));
        at += take;
    }
    stage->Finish();
    EXPECT_TRUE(sink.finished);
    return sink.out;
}

Bytes Whole(StreamEncoder encoder, int level, const Bytes& input) {
    std::string data(input.begin(), input.end());
    EXPECT_TRUE(ApplyStreamEncoder(encoder, data, level));
    return {data.begin(), data.end()};
}

// However the input is cut, a stage writes the bytes its encoder gives for the whole input, for
// every encoder, at sizes around each one's own units (four bytes, a run, a stage's piece).
TEST(EncoderStage, AnyCutGivesTheWholeInputsBytes) {
    const std::vector<std::vector<std::size_t>> cut_lists = {
        {1}, {3, 1, 2}, {129}, {130, 7}, {65536}, {65537, 5}, {1 << 20}};
    const StreamEncoder encoders[] = {StreamEncoder::kRunLength, StreamEncoder::kFlate,
                                      StreamEncoder::kLzw, StreamEncoder::kAscii85,
                                      StreamEncoder::kAsciiHex};
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{131},
                                   std::size_t{70000}, std::size_t{300000}}) {
        const Bytes input = Mixed(size, static_cast<unsigned>(size));
        for (const StreamEncoder encoder : encoders) {
            const Bytes whole = Whole(encoder, 3, input);
            for (const auto& cuts : cut_lists) {
                // One byte at a time through 300 KB is slow under the sanitizers and no stronger.
                if (cuts[0] < 4 && size > 70000) continue;
                EXPECT_EQ(ThroughStage(encoder, 3, input, cuts), whole)
                    << "encoder " << static_cast<int>(encoder) << " size " << size << " cut "
                    << cuts[0];
            }
        }
    }
}

Bytes ZlibInflate(const Bytes& stream, std::size_t expected_size) {
    Bytes out(expected_size + 1);
    uLongf size = static_cast<uLongf>(out.size());
    const int rc = uncompress(out.data(), &size, stream.data(), static_cast<uLong>(stream.size()));
    EXPECT_EQ(rc, Z_OK);
    out.resize(size);
    return out;
}

// A zlib stream of input written through FlateStream in parts whose sizes cycle through cuts
// (0 is an empty part).
Bytes ThroughFlateStream(int level, const Bytes& input, const std::vector<std::size_t>& cuts) {
    FlateStream stream(level);
    Bytes out;
    pagora::detail::AppendZlibHeader(out);
    std::size_t at = 0;
    for (std::size_t k = 0; at < input.size(); ++k) {
        const std::size_t take = std::min(cuts[k % cuts.size()], input.size() - at);
        stream.Write(std::span(input).subspan(at, take), out);
        at += take;
    }
    stream.Finish(out);
    pagora::detail::AppendZlibTrailer(pagora::detail::Adler32(input), out);
    return out;
}

// An input larger than deflate codes at once goes out as one stream whose blocks run on across
// the pieces: zlib reads it back whole, checksum included, at every level and whatever the cuts;
// an input of exactly one piece is still the one-block stream.
TEST(EncoderStage, DeflateOfALargeInputIsOneStreamZlibReads) {
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    for (const std::size_t size : {kPiece, kPiece + 1, 2 * kPiece + 12345}) {
        const Bytes input = Mixed(size, 7);
        for (const int level : {0, 3, 5}) {
            const Bytes coded = ThroughStage(StreamEncoder::kFlate, level, input, {65536, 999});
            EXPECT_EQ(ZlibInflate(coded, size), input) << size << " level " << level;
            if (size == kPiece) EXPECT_EQ(coded, Whole(StreamEncoder::kFlate, level, input));
            if (size > kPiece) EXPECT_EQ(coded, ThroughFlateStream(level, input, {size}));
        }
    }
    // Noise across a piece boundary: stored blocks in the stream, at every cut.
    Bytes noise(kPiece + 100);
    std::mt19937 random(3);
    for (auto& b : noise)
        b = static_cast<std::uint8_t>(random());
    EXPECT_EQ(ZlibInflate(ThroughStage(StreamEncoder::kFlate, 3, noise, {kPiece}), noise.size()),
              noise);
}

// The stream of input held whole: zlib reads it back, and it is the plain algorithm's block up
// to the largest one-block input (checked at level 2 alone, as the plain algorithm is slow), the
// stream FlateStream writes beyond it, whether the input comes 64 KB at a time or at once.
void ExpectHeldWholeIsTheModelOrTheStream(const Bytes& input, int level, const char* name) {
    const Bytes whole = Whole(StreamEncoder::kFlate, level, input);
    EXPECT_EQ(ZlibInflate(whole, input.size()), input) << name << " level " << level;
    if (input.size() > pagora::detail::FlateEncoder::kLargestOneBlockInput) {
        EXPECT_TRUE(whole == ThroughFlateStream(level, input, {65536})) << name << " " << level;
        EXPECT_TRUE(whole == ThroughFlateStream(level, input, {input.size()})) << name;
    } else if (level == 2) {
        EXPECT_TRUE(whole == model::ModelEncodeFlate(input, level)) << name;
    }
}

// Held whole or handed over in parts, an input is coded by one coder: so at every size around
// where it changes its ways (the window, a stored block's most bytes, the largest input coded as
// one block, the lookahead a part keeps back).
TEST(FlateSizes, HeldWholeIsTheModelsBlockOrTheStreamsBlocks) {
    constexpr std::size_t kOneBlock = pagora::detail::FlateEncoder::kLargestOneBlockInput;
    const struct {
        const char* name;
        std::size_t size;
    } cases[] = {
        {"window less one", 32767},
        {"window", 32768},
        {"window and one", 32769},
        {"stored block", 65535},
        {"stored block and one", 65536},
        {"one block less one", kOneBlock - 1},
        {"one block", kOneBlock},
        {"one block and one", kOneBlock + 1},
        {"one block and the lookahead", kOneBlock + 266},
        {"one block and the lookahead and one", kOneBlock + 267},
        {"two blocks of bytes and a window", 2 * FlateStream::kBlockBytes + 32769},
    };
    for (const auto& c : cases) {
        const Bytes input = Mixed(c.size, static_cast<unsigned>(c.size));
        for (const int level : {0, 2, 5})
            ExpectHeldWholeIsTheModelOrTheStream(input, level, c.name);
    }
}

// The stream of an input in parts is one stream zlib reads back, the same whatever the cuts:
// empty parts, single bytes, parts that end inside a match or a block, noise that makes stored
// blocks between coded ones (so a block begins off a byte boundary), a run long enough to end a
// block by its bytes, and inputs shorter than a prefix.
TEST(FlateStream, AnyCutGivesOneStreamZlibReads) {
    Bytes run(FlateStream::kBlockBytes + 5000);
    for (std::size_t i = 0; i < run.size(); ++i)
        run[i] = static_cast<std::uint8_t>("abcdefg"[i % 7]);
    const std::vector<Bytes> inputs = {{}, {'A'}, {'a', 'b', 'c'}, Mixed(5, 1), Mixed(300000, 11),
                                       run};
    const std::vector<std::vector<std::size_t>> cut_lists = {
        {std::size_t{1} << 30}, {0, 1, 65536}, {4093, 0, 1, 270}, {1}};
    for (const int level : {0, 2, 5}) {
        for (const Bytes& input : inputs) {
            const Bytes whole = ThroughFlateStream(level, input, cut_lists[0]);
            EXPECT_EQ(ZlibInflate(whole, input.size()), input)
                << "level " << level << " size " << input.size();
            for (const auto& cuts : cut_lists) {
                // Byte by byte is the slow way to say what the 1-byte parts above already say.
                if (cuts[0] == 1 && input.size() > 300000) continue;
                EXPECT_EQ(ThroughFlateStream(level, input, cuts), whole)
                    << "level " << level << " size " << input.size() << " cut " << cuts[0];
            }
        }
    }
}

// A part repeating the part before it is coded as matches into that part: the window and the
// chains run on across parts, and the block goes on across the cut.
TEST(FlateStream, MatchesReachIntoThePartBefore) {
    Bytes noise(20000);
    std::mt19937 random(5);
    for (auto& b : noise)
        b = static_cast<std::uint8_t>(random());
    Bytes input = noise;
    input.insert(input.end(), noise.begin(), noise.end());
    const Bytes coded = ThroughFlateStream(2, input, {noise.size()});
    EXPECT_EQ(ZlibInflate(coded, input.size()), input);
    EXPECT_LT(coded.size(), noise.size() + 1000);
}

TEST(Rc4Stream, PiecesCipherAsTheWholeDoes) {
    pagora::detail::Rc4Cipher cipher;
    const std::string key = "\x01\x23\x45\x67\x89";
    const Bytes input = Mixed(1000, 11);
    std::string whole(input.begin(), input.end());
    cipher.CipherRC4InPlace(key, whole);
    for (const std::size_t cut : {std::size_t{1}, std::size_t{255}, std::size_t{256}}) {
        pagora::detail::Rc4Stream stream = cipher.StreamFor(key);
        Bytes pieces = input;
        for (std::size_t at = 0; at < pieces.size(); at += cut)
            stream.Apply(std::span(pieces).subspan(at, std::min(cut, pieces.size() - at)));
        EXPECT_EQ(std::string(pieces.begin(), pieces.end()), whole) << cut;
    }
    // The cached schedule is left as it was: a fresh call starts the key stream again.
    EXPECT_EQ(cipher.CipherRC4(key, std::string(input.begin(), input.end())), whole);
}

} // namespace
