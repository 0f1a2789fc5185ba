#include "pdf/writer/deflate.h"
#include "pdf/writer/md5.h"
#include "pdf/writer/stream_encoders.h"

#include "tests/pdf/writer/deflate_model.h"
#include "tests/support/inflate_trace.h"
#include "tests/support/sample_data.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using pagora::detail::FlateEncoder;
using testing_support::InflateWithTrace;

// The stream WriteStream writes for data held whole.
Bytes EncodeFlate(std::span<const std::uint8_t> data, int level) {
    std::string out;
    EXPECT_TRUE(
        pagora::detail::EncodeStreamBytes(pagora::detail::StreamEncoder::kFlate, data, level, out));
    return {out.begin(), out.end()};
}

Bytes Hex(const std::string& hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 3)
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

Bytes ZlibInflate(const Bytes& stream, std::size_t expected_size) {
    Bytes out(expected_size + 1);
    uLongf size = static_cast<uLongf>(out.size());
    const int rc = uncompress(out.data(), &size, stream.data(), static_cast<uLong>(stream.size()));
    if (rc != Z_OK) return {0xDE, 0xAD};
    out.resize(size);
    return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes Repeat(const Bytes& unit, std::size_t times) {
    Bytes out;
    for (std::size_t i = 0; i < times; ++i)
        out.insert(out.end(), unit.begin(), unit.end());
    return out;
}

// Letters of a skewed alphabet (Fibonacci counts) in random order, so that the literal code
// would grow deeper than 15 bits without the length limit.
// Every three-letter sequence of 64 letters exactly once (a de Bruijn sequence, 262,144 bytes):
// no match at all, so the whole of it is one run of literals, longer than any single record of
// the match list counts.
Bytes EachTripleOnce() {
    constexpr int kLetters = 64;
    constexpr int kOrder = 3;
    Bytes out;
    std::array<int, kLetters * kOrder + 1> a{};
    auto extend = [&](auto& self, int t, int p) -> void {
        if (t > kOrder) {
            if (kOrder % p == 0) {
                for (int j = 1; j <= p; ++j)
                    out.push_back(static_cast<std::uint8_t>('0' + a[static_cast<std::size_t>(j)]));
            }
            return;
        }
        a[static_cast<std::size_t>(t)] = a[static_cast<std::size_t>(t - p)];
        self(self, t + 1, p);
        for (int j = a[static_cast<std::size_t>(t - p)] + 1; j < kLetters; ++j) {
            a[static_cast<std::size_t>(t)] = j;
            self(self, t + 1, t);
        }
    };
    extend(extend, 1, 1);
    return out;
}

Bytes SkewedLetters() {
    Bytes out;
    std::uint32_t a = 1, b = 1;
    for (int symbol = 0; symbol < 26; ++symbol) {
        out.insert(out.end(), a, static_cast<std::uint8_t>(0x20 + symbol * 7));
        const std::uint32_t c = a + b;
        a = b;
        b = c;
    }
    testing_support::SampleRandom random(3);
    for (std::size_t i = out.size(); i > 1; --i)
        std::swap(out[i - 1], out[random.Next() % i]);
    return out;
}

// The checksum is summed sixteen bytes at a time: every length from 0 to 80, lengths around the
// 5552-byte chunks the sums are reduced after, starts off any alignment and a start value carried
// over, all against zlib's adler32. Both sums are checked: the one this machine runs and the
// scalar one a build without SSE2 runs, which this machine would otherwise never compile.
TEST(Flate, Adler32EqualsZlibsAtEveryLengthAndStart) {
    std::vector<std::uint8_t> bytes(3 * 5552 + 100);
    std::uint32_t state = 12345;
    for (std::uint8_t& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 80; ++n)
        lengths.push_back(n);
    for (const std::size_t n : {5535, 5551, 5552, 5553, 5568, 11104, 11105, 16656, 16700})
        lengths.push_back(n);
    const struct {
        const char* name;
        std::uint32_t (*sum)(std::span<const std::uint8_t>, std::uint32_t);
    } sums[] = {{"Adler32", pagora::detail::Adler32},
                {"Adler32Scalar", pagora::detail::Adler32Scalar}};
    for (const auto& [name, sum] : sums) {
        for (const std::size_t start : {0, 1, 7, 15}) {
            for (const std::size_t n : lengths) {
                const std::span<const std::uint8_t> part(bytes.data() + start, n);
                const auto expected = static_cast<std::uint32_t>(
                    adler32(1, part.data(), static_cast<uInt>(part.size())));
                ASSERT_EQ(sum(part, 1), expected) << name << " " << start << " " << n;
                const auto carried = static_cast<std::uint32_t>(
                    adler32(0xFFF0FFF0u % 65521u, part.data(), static_cast<uInt>(part.size())));
                ASSERT_EQ(sum(part, 0xFFF0FFF0u % 65521u), carried)
                    << name << " " << start << " " << n;
            }
        }
        // All bytes 255: the largest sums a chunk can hold.
        const std::vector<std::uint8_t> full(40000, 255);
        EXPECT_EQ(sum(full, 1), static_cast<std::uint32_t>(
                                    adler32(1, full.data(), static_cast<uInt>(full.size()))))
            << name;
    }
}

TEST(Flate, KnownStreams) {
    Bytes distinct;
    for (int b = 0x90; b <= 0xF3; ++b)
        distinct.push_back(static_cast<std::uint8_t>(b));
    const uLong adler = adler32(1, distinct.data(), static_cast<uInt>(distinct.size()));
    const Bytes stored =
        Concat({Hex("78 5E 01 64 00 9B FF "),
                distinct,
                {static_cast<std::uint8_t>(adler >> 24), static_cast<std::uint8_t>(adler >> 16),
                 static_cast<std::uint8_t>(adler >> 8), static_cast<std::uint8_t>(adler)}});
    const struct {
        Bytes input;
        Bytes expected;
    } cases[] = {
        {{}, Hex("78 5E 03 00 00 00 00 01 ")},
        {{'A'}, Hex("78 5E 73 04 00 00 42 00 42 ")},
        // 100 bytes that each take 9 bits in the fixed code: storing them is cheaper.
        {distinct, stored},
    };
    for (const auto& c : cases) {
        for (int level : {0, 5, 9}) {
            EXPECT_EQ(EncodeFlate(c.input, level), c.expected) << "level " << level;
        }
    }
}

struct CorpusEntry {
    const char* name;
    std::function<Bytes()> make;
};

const std::vector<CorpusEntry>& Corpus() {
    static const std::vector<CorpusEntry> corpus = {
        {"PageContent1MB", [] { return testing_support::PageContentText(1 << 20); }},
        {"TrueTypeFont",
         [] { return testing_support::FileBytes(testing_support::kSampleFontPath); }},
        {"Random30KB", [] { return testing_support::RandomBytes(30 * 1024, 1); }},
        {"Random200KB", [] { return testing_support::RandomBytes(200 * 1024, 2); }},
        {"ZerosThenPairs",
         [] {
             return Concat({Bytes(5000, 0), Repeat({'a', 'b'}, 3000)});
         }},
        {"OneByte", [] { return Bytes{'x'}; }},
        {"Empty", [] { return Bytes{}; }},
        {"SkewedLetters", [] { return SkewedLetters(); }},
        {"RgbImage", [] { return testing_support::RgbImage(200, 150); }},
        // Few letters: long position lists, many candidates of equal length.
        {"FourLetters16KB",
         [] {
             Bytes bytes = testing_support::RandomBytes(16 * 1024, 6);
             for (auto& b : bytes)
                 b = static_cast<std::uint8_t>('a' + (b & 3));
             return bytes;
         }},
        // A short input gets a small hash table, so the chains interleave positions of
        // different prefixes that the search has to pass over without counting them.
        {"PageContent600Bytes", [] { return testing_support::PageContentText(600, 5); }},
        // Lines that share long openings hundreds of times within reach, in a mid-sized hash
        // table: the walk past eight equal bytes follows the chain of that longer opening, so
        // both where it passes positions of other prefixes sharing a bucket and where it stops
        // after the row's number of candidates must give what the plain walk gives.
        {"PageContent40KB", [] { return testing_support::PageContentText(40000, 9); }},
        // Runs of literals of every size the match list records in one, two and many pieces
        // before a match: 262,144, then 600 and 511.
        {"LongLiteralRunsThenMatches",
         [] {
             const Bytes triples = EachTripleOnce();
             const Bytes repeat = Repeat({'x', 'y', 'z', 'w'}, 50);
             return Concat({triples, repeat, Bytes(triples.begin(), triples.begin() + 600), repeat,
                            Bytes(triples.begin() + 1000, triples.begin() + 1511), repeat});
         }},
        // A match that ends just before the last byte, where the lazy step has less room.
        {"RepeatUpToTheLastByte",
         [] {
             return Bytes{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h',
                          'a', 'b', 'c', 'd', 'e', 'f', 'g', 'Z'};
         }},
    };
    return corpus;
}

const Bytes& CorpusData(std::size_t index) {
    static std::map<std::size_t, Bytes> cache;
    auto it = cache.find(index);
    if (it == cache.end()) it = cache.emplace(index, Corpus()[index].make()).first;
    return it->second;
}

class FlateCorpus : public testing::TestWithParam<std::tuple<std::size_t, int>> {};

// The stream of data handed to FlateStream in parts of `part` bytes.
Bytes ThroughFlateStream(const Bytes& data, int level, std::size_t part) {
    pagora::detail::FlateStream stream(level);
    Bytes out;
    pagora::detail::AppendZlibHeader(out);
    for (std::size_t at = 0; at < data.size(); at += part)
        stream.Write(std::span(data).subspan(at, std::min(part, data.size() - at)), out);
    stream.Finish(out);
    pagora::detail::AppendZlibTrailer(pagora::detail::Adler32(data), out);
    return out;
}

// Up to the largest one-block input, byte for byte what the plain algorithm writes; beyond it,
// the stream FlateStream writes for the same bytes handed over in parts.
TEST_P(FlateCorpus, InflatesAndEqualsTheModelOrTheStream) {
    const auto [index, level] = GetParam();
    const Bytes& input = CorpusData(index);
    if (index == 1) ASSERT_GT(input.size(), 100000u) << "font file missing";
    const Bytes encoded = EncodeFlate(input, level);
    EXPECT_EQ(ZlibInflate(encoded, input.size()), input);
    if (input.size() <= FlateEncoder::kLargestOneBlockInput)
        EXPECT_TRUE(encoded == model::ModelEncodeFlate(input, level));
    else
        EXPECT_TRUE(encoded == ThroughFlateStream(input, level, 4093));
}

INSTANTIATE_TEST_SUITE_P(Levels, FlateCorpus,
                         testing::Combine(testing::Range<std::size_t>(0, 14),
                                          testing::Values(0, 1, 2, 3, 4, 5, 9)),
                         [](const testing::TestParamInfo<FlateCorpus::ParamType>& info) {
                             return std::string(Corpus()[std::get<0>(info.param)].name) + "_Level" +
                                    std::to_string(std::get<1>(info.param));
                         });

// Inputs whose encodings are pinned by digest: text of the kind pages carry at several sizes
// (numbers formatted from integers, so every platform makes the same bytes), small images as
// 16 x 16 pictures are, alphabets whose symbols occur equally often (where only the tie rules
// decide the codes), skewed ones that need the length limit, runs and noise.
Bytes PinnedText(std::size_t size, std::uint64_t seed) {
    static const char* const kWords[] = {"montant", "CHF",  "parking", "Zurich", "de",       "la",
                                         "ticket",  "2026", "place",   "Bern",   "signature"};
    testing_support::SampleRandom random(seed);
    std::string text;
    while (text.size() < size) {
        const std::uint32_t x = random.Next() % 500000;
        const std::uint32_t y = random.Next() % 800000;
        text += "BT /F" + std::to_string(random.Next() % 4 + 1) + " " +
                std::to_string(8 + random.Next() % 6) + " Tf " + std::to_string(x / 1000) + "." +
                std::to_string(x % 1000) + " " + std::to_string(y / 1000) + "." +
                std::to_string(y % 1000) + " Td (";
        for (std::uint32_t w = 0, words = 2 + random.Next() % 10; w < words; ++w) {
            if (w > 0) text += ' ';
            text += kWords[random.Next() % (sizeof kWords / sizeof kWords[0])];
        }
        text += ") Tj ET\n";
    }
    text.resize(size);
    return {text.begin(), text.end()};
}

Bytes SmallImage(int width, int height, std::uint64_t seed) {
    testing_support::SampleRandom random(seed);
    Bytes pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool flat = ((x / 4) + (y / 4)) % 3 == 0;
            const auto noise = static_cast<int>(random.Next() % 7) - 3;
            pixels.push_back(static_cast<std::uint8_t>(flat ? 200 : (x * 16 + noise) & 0xFF));
            pixels.push_back(static_cast<std::uint8_t>(flat ? 40 : (y * 16 - noise) & 0xFF));
            pixels.push_back(static_cast<std::uint8_t>((x ^ y) * 8 + (flat ? 0 : noise)));
        }
    }
    return pixels;
}

// Each of `symbols` byte values `times` times, shuffled: every weight ties.
Bytes EvenAlphabet(int symbols, int times, std::uint64_t seed) {
    Bytes out;
    for (int t = 0; t < times; ++t) {
        for (int s = 0; s < symbols; ++s)
            out.push_back(static_cast<std::uint8_t>(s * 251 / symbols));
    }
    testing_support::SampleRandom random(seed);
    for (std::size_t i = out.size(); i > 1; --i)
        std::swap(out[i - 1], out[random.Next() % i]);
    return out;
}

std::string Md5Hex(const Bytes& bytes) {
    const pagora::detail::Md5Digest digest = pagora::detail::Md5().Update(bytes).Finish();
    std::string hex;
    for (std::uint8_t b : digest) {
        constexpr const char* kDigits = "0123456789abcdef";
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

// The encoder's output for every pinned input at every level must
// keep the digests it had: a faster search or code builder may change how the bytes are found,
// never which bytes are written.
TEST(Flate, PinnedInputsKeepTheirEncodingsAtEveryLevel) {
    const struct {
        const char* name;
        Bytes input;
        std::array<const char*, 6> digests; // levels 0 to 5
    } cases[] = {
        {"text 700",
         PinnedText(700, 1),
         {"e6ac61dec2c33a129486ef7f48136003", "18fbe2a2bea3e14ea74e9678387dccc1",
          "18fbe2a2bea3e14ea74e9678387dccc1", "18fbe2a2bea3e14ea74e9678387dccc1",
          "18fbe2a2bea3e14ea74e9678387dccc1", "18fbe2a2bea3e14ea74e9678387dccc1"}},
        {"text 9000",
         PinnedText(9000, 2),
         {"f6455957302af6d33f794c2ea42d7f49", "b201e3ef51224a7dc1d61ba25b1d2d1f",
          "6b6a93c97cc090f71fa9ed9706c8f25c", "5638c2b2828c084aa441cd904b249370",
          "5638c2b2828c084aa441cd904b249370", "5638c2b2828c084aa441cd904b249370"}},
        {"text 70000",
         PinnedText(70000, 3),
         {"ef7d7c871b47d73d575486fb1bb63aa4", "b9d1392856fc4f72f78b7fa64ab8ef9f",
          "2c38aac84ab98ba0d7c90b277acd47b3", "84b61c8be60c52e4566644825dfb7ec6",
          "f0ea5f5b1ca339d65428441969085169", "f0ea5f5b1ca339d65428441969085169"}},
        {"text 400000",
         PinnedText(400000, 4),
         {"7931ba10d0b8b0462ee4a8416e40d2b2", "9c478c2b5071a15f6ebf0973b1e3416c",
          "ce607390e0549fdacb06c55a8dcd5bca", "de73814fa1972e74b6e542e023bff78c",
          "65afe40769ce2804bb2a9345a2b9ccbe", "65afe40769ce2804bb2a9345a2b9ccbe"}},
        {"image 16x16",
         SmallImage(16, 16, 5),
         {"f39f26ec1ee72d56aff30600e3d2b928", "401ca56a987eabad88d8f73286397b87",
          "401ca56a987eabad88d8f73286397b87", "401ca56a987eabad88d8f73286397b87",
          "401ca56a987eabad88d8f73286397b87", "401ca56a987eabad88d8f73286397b87"}},
        {"image 16x16 other",
         SmallImage(16, 16, 6),
         {"a757b0f237b1851b9ffea66fc8fa00e6", "46914fd041f45296749fc1e5e30c0561",
          "46914fd041f45296749fc1e5e30c0561", "46914fd041f45296749fc1e5e30c0561",
          "46914fd041f45296749fc1e5e30c0561", "46914fd041f45296749fc1e5e30c0561"}},
        {"image 64x48",
         SmallImage(64, 48, 7),
         {"84d1b701ee545c6074da798f771f7863", "02f73fadf6b402264295e793471e5f1b",
          "02f73fadf6b402264295e793471e5f1b", "02f73fadf6b402264295e793471e5f1b",
          "02f73fadf6b402264295e793471e5f1b", "02f73fadf6b402264295e793471e5f1b"}},
        {"even 256 x1",
         EvenAlphabet(256, 1, 8),
         {"cce5d50b123fef2970f5e9b43ac78841", "cce5d50b123fef2970f5e9b43ac78841",
          "cce5d50b123fef2970f5e9b43ac78841", "cce5d50b123fef2970f5e9b43ac78841",
          "cce5d50b123fef2970f5e9b43ac78841", "cce5d50b123fef2970f5e9b43ac78841"}},
        {"even 256 x3",
         EvenAlphabet(256, 3, 9),
         {"247ab8e6097732a7da4d027e7ab921ab", "247ab8e6097732a7da4d027e7ab921ab",
          "247ab8e6097732a7da4d027e7ab921ab", "247ab8e6097732a7da4d027e7ab921ab",
          "247ab8e6097732a7da4d027e7ab921ab", "247ab8e6097732a7da4d027e7ab921ab"}},
        {"even 7 x40",
         EvenAlphabet(7, 40, 10),
         {"a59d66134216bf5d413fc127acc33e05", "a59d66134216bf5d413fc127acc33e05",
          "a59d66134216bf5d413fc127acc33e05", "a59d66134216bf5d413fc127acc33e05",
          "a59d66134216bf5d413fc127acc33e05", "a59d66134216bf5d413fc127acc33e05"}},
        {"even 2 x500",
         EvenAlphabet(2, 500, 11),
         {"37cc0e2cd41bb05c7708b315ba7d6e85", "bf443bb0b44a40fc03c19c5070114e1c",
          "51273afbdfe6739ce4235efbd503fe90", "51273afbdfe6739ce4235efbd503fe90",
          "51273afbdfe6739ce4235efbd503fe90", "51273afbdfe6739ce4235efbd503fe90"}},
        {"skewed",
         SkewedLetters(),
         {"2cc646ee7c1332d7cabb2a9111c03304", "fad821fbb431e1236cb7c29897b2dda9",
          "3677fed3c1b7561fc57f27c3333e023f", "40301a0c414f1de09517c65bd496cf36",
          "47c7430451d51374c0d57bd5c25eed62", "548253e288e4c7590d69376b95051207"}},
        {"skewed twice",
         Concat({SkewedLetters(), SkewedLetters()}),
         {"4363a74f4ff02c18c5ef653e2c9b08cf", "31bf46338dee3a9d5d65ba0555f57970",
          "732c8333b95889975d402231fc5d055c", "44a1dfb43cb91024f74add06e09d2265",
          "ba1cc4388d00ee18ea15d23504418ae0", "fff1760317f5dcdc12da01473cd72d58"}},
        {"zeros",
         Bytes(100000, 0),
         {"3ec8ca6fa3b1a4bcd35e0dd53e085c6b", "3ec8ca6fa3b1a4bcd35e0dd53e085c6b",
          "3ec8ca6fa3b1a4bcd35e0dd53e085c6b", "3ec8ca6fa3b1a4bcd35e0dd53e085c6b",
          "3ec8ca6fa3b1a4bcd35e0dd53e085c6b", "3ec8ca6fa3b1a4bcd35e0dd53e085c6b"}},
        {"noise in text",
         Concat(
             {PinnedText(5000, 12), testing_support::RandomBytes(3000, 13), PinnedText(5000, 12)}),
         {"a2375e544f39cfd7ce519fb7b412b81f", "1ddaf6ecb4adbc7a5ca6e150db735e06",
          "06c27bd91d0cf1e916ac8166d384cbb3", "3e443a0ca6c93b0df683ad97161d256f",
          "3e443a0ca6c93b0df683ad97161d256f", "3e443a0ca6c93b0df683ad97161d256f"}},
        {"four letters",
         EvenAlphabet(4, 20000, 14),
         {"abaf17aa0ddb2f4610fbfec26f91eff2", "4396d717940bd08930ec0387abaab103",
          "4c14fb1eb304234214c5594d90bc03a4", "3518550ac011de8c3065a9ede977674f",
          "ba795540d22c5fcc24aca518bd19a33e", "ba795540d22c5fcc24aca518bd19a33e"}},
    };
    for (const auto& c : cases) {
        for (int level = 0; level <= 5; ++level) {
            const Bytes encoded = EncodeFlate(c.input, level);
            ASSERT_EQ(ZlibInflate(encoded, c.input.size()), c.input) << c.name;
            EXPECT_STREQ(Md5Hex(encoded).c_str(), c.digests[static_cast<std::size_t>(level)])
                << c.name << " level " << level;
        }
    }
}

TEST(Flate, LevelsAboveFiveUseTheLastRow) {
    const Bytes text = testing_support::PageContentText(50000);
    const Bytes five = EncodeFlate(text, 5);
    for (int level : {6, 9, 15})
        EXPECT_EQ(EncodeFlate(text, level), five) << level;
    EXPECT_NE(EncodeFlate(text, 0), five);
}

// Noise is stored, in as many blocks as it has blocks of symbols, the last one final.
TEST(Flate, LongNoiseIsStoredInBlocksOfBoundedSize) {
    const Bytes input = testing_support::RandomBytes(200 * 1024, 2);
    const auto trace = InflateWithTrace(EncodeFlate(input, 3));
    ASSERT_TRUE(trace.ok);
    EXPECT_EQ(trace.data, input);
    // Noise gains nothing from new code tables, so it is one block, stored in pieces of the most
    // bytes a stored block holds.
    constexpr std::size_t kMostStored = 65535;
    const std::size_t blocks = (input.size() + kMostStored - 1) / kMostStored;
    EXPECT_EQ(trace.block_types, std::vector<int>(blocks, 0));
    std::vector<bool> final(blocks, false);
    final.back() = true;
    EXPECT_EQ(trace.block_final, final);
}

// A block ends where the input changes its kind: text, then noise, then text again are coded
// text in dynamic blocks, the noise stored between them, and the stream reads back whole (the
// blocks after the first begin with the literals of the part before them).
TEST(Flate, BlocksEndWhereTheInputChangesItsKind) {
    const Bytes input = Concat(
        {PinnedText(60000, 21), testing_support::RandomBytes(60000, 22), PinnedText(60000, 23)});
    const auto trace = InflateWithTrace(EncodeFlate(input, 2));
    ASSERT_TRUE(trace.ok);
    EXPECT_EQ(trace.data, input);
    ASSERT_GE(trace.block_types.size(), 3u);
    EXPECT_EQ(trace.block_types.front(), 2);
    EXPECT_EQ(trace.block_types.back(), 2);
    EXPECT_NE(std::find(trace.block_types.begin(), trace.block_types.end(), 0),
              trace.block_types.end());
}

TEST(Flate, DataWithoutRepeatsIsNeverDynamic) {
    Bytes ascii; // each byte once: 8-bit fixed codes beat storing
    for (int b = 0; b < 144; ++b)
        ascii.push_back(static_cast<std::uint8_t>(b));
    Bytes high; // 9-bit fixed codes lose to storing
    for (int b = 144; b < 256; ++b)
        high.push_back(static_cast<std::uint8_t>(b));
    for (int level : {0, 5}) {
        const auto a = InflateWithTrace(EncodeFlate(ascii, level));
        const auto h = InflateWithTrace(EncodeFlate(high, level));
        ASSERT_TRUE(a.ok && h.ok);
        EXPECT_EQ(a.block_types, std::vector<int>{1});
        EXPECT_EQ(h.block_types, std::vector<int>{0});
        EXPECT_EQ(a.data, ascii);
    }
}

// Output position at which each token starts, for finding the token of a known place.
std::map<std::size_t, testing_support::InflateToken> TokensByPosition(const Bytes& stream) {
    const auto trace = InflateWithTrace(stream);
    EXPECT_TRUE(trace.ok);
    std::map<std::size_t, testing_support::InflateToken> at;
    std::size_t pos = 0;
    for (const auto& t : trace.tokens) {
        at[pos] = t;
        pos += t.length == 0 ? 1 : t.length;
    }
    return at;
}

TEST(Flate, RunOfOneByteIsALiteralThenMatchesAtDistanceOneEndingWithALiteral) {
    const Bytes run(1000, 'x');
    for (int level : {0, 3, 5}) {
        const auto trace = InflateWithTrace(EncodeFlate(run, level));
        ASSERT_TRUE(trace.ok);
        ASSERT_GE(trace.tokens.size(), 3u);
        EXPECT_EQ(trace.tokens.front().length, 0);
        EXPECT_EQ(trace.tokens.back().length, 0) << "the last byte never joins a match";
        for (std::size_t i = 1; i + 1 < trace.tokens.size(); ++i) {
            EXPECT_EQ(trace.tokens[i].distance, 1);
            EXPECT_LE(trace.tokens[i].length, 258);
        }
    }
}

TEST(Flate, DistanceRulesForMatches) {
    const Bytes marker = {0xC8, 0xC9, 0xCA, 0xCB};
    const struct {
        const char* what;
        std::size_t marker_length;
        std::size_t gap;
        std::uint16_t expected_length; // of the token at the repeat, 0 for a literal
    } cases[] = {
        {"three bytes near", 3, 4000, 3},
        {"three bytes beyond 4096", 3, 5000, 0},
        {"four bytes far", 4, 20000, 4},
        {"beyond the window", 4, 40000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes head(marker.begin(), marker.begin() + static_cast<long>(c.marker_length));
        // Filler bytes stay below 0x80, so the marker occurs nowhere else.
        Bytes filler = testing_support::RandomBytes(c.gap - c.marker_length, 9);
        for (auto& b : filler)
            b &= 0x7F;
        const Bytes input = Concat({head, filler, head, {0xFF, 0xFE, 0xFD, 0xFC}});
        for (int level : {0, 5}) {
            auto tokens = TokensByPosition(EncodeFlate(input, level));
            const auto& t = tokens[c.gap];
            EXPECT_EQ(t.length, c.expected_length) << "level " << level;
            if (c.expected_length > 0) EXPECT_EQ(t.distance, c.gap);
        }
    }
}

TEST(Flate, ChainHoldsOnlyTheNewestPositionsAndTiesGoToTheNearest) {
    // The full 20-byte phrase, then 256 copies that differ in its last byte, then the phrase
    // again after a separator: level 3 keeps 256 positions per prefix and so sees only the copies
    // (19 bytes, the nearest one of them); level 4 keeps 1024 and reaches the original.
    Bytes phrase;
    for (int b = 0; b < 20; ++b)
        phrase.push_back(static_cast<std::uint8_t>(0xD0 + b));
    Bytes copy(phrase.begin(), phrase.end() - 1);
    copy.push_back(0x01);
    const Bytes input =
        Concat({phrase, {0x02}, Repeat(copy, 256), {0x03}, phrase, {0xFE, 0xFD, 0xFC, 0xFB}});
    const std::size_t at = 21 + 256 * 20 + 1;
    auto level3 = TokensByPosition(EncodeFlate(input, 3));
    EXPECT_EQ(level3[at].length, 19);
    EXPECT_EQ(level3[at].distance, 21);
    auto level4 = TokensByPosition(EncodeFlate(input, 4));
    EXPECT_EQ(level4[at].length, 20);
    EXPECT_EQ(level4[at].distance, at);
    EXPECT_EQ(EncodeFlate(input, 3), model::ModelEncodeFlate(input, 3));
    EXPECT_EQ(EncodeFlate(input, 4), model::ModelEncodeFlate(input, 4));
}

TEST(Flate, ReusedEncoderForgetsThePreviousStream) {
    FlateEncoder encoder;
    Bytes out;
    const Bytes big = testing_support::PageContentText(300000, 5);
    encoder.Encode(big, 5, out);
    EXPECT_EQ(ZlibInflate(out, big.size()), big);
    // The second text shares phrases with the first; nothing of the first may be matched.
    const Bytes small(big.begin() + 1000, big.begin() + 9000);
    encoder.Encode(small, 5, out);
    EXPECT_EQ(out, EncodeFlate(small, 5));
    encoder.Encode({}, 5, out);
    EXPECT_EQ(out, Hex("78 5E 03 00 00 00 00 01 "));
}

// An input whose matches fill more pieces of the match list than an encoder keeps: those pieces
// go back as the block is written, and the encoder, used again, starts its list afresh. Each
// block of 2 KB is the one before with every fourth byte changed (at an offset that moves from
// block to block), which gives three-byte matches, one every four bytes, each found at once.
TEST(Flate, ReusedEncoderAfterALongMatchList) {
    testing_support::SampleRandom random(3);
    constexpr std::size_t kBlock = 2048;
    constexpr std::size_t kSize = std::size_t{9} << 20;
    Bytes input = testing_support::RandomBytes(kBlock, 4);
    input.reserve(kSize);
    for (std::size_t block = 1; input.size() < kSize; ++block) {
        for (std::size_t k = 0; k < kBlock; ++k) {
            const std::uint8_t before = input[input.size() - kBlock];
            input.push_back(k % 4 == block % 4 ? static_cast<std::uint8_t>(random.Next()) : before);
        }
    }
    FlateEncoder encoder;
    Bytes first;
    encoder.Encode(input, 0, first);
    EXPECT_EQ(ZlibInflate(first, input.size()), input);
    Bytes again;
    encoder.Encode(input, 0, again);
    EXPECT_EQ(again, first);
    const Bytes small = testing_support::PageContentText(5000, 2);
    encoder.Encode(small, 0, again);
    EXPECT_EQ(again, EncodeFlate(small, 0));
}

} // namespace
