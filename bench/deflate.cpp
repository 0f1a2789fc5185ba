// Our deflate compressor against zlib and libdeflate on the kinds of stream a PDF file carries:
// page content text from 1 to 1000 MB, a TrueType font, an uncompressed RGB image, incompressible
// data, and 40,000 small images (16 x 16 RGB, 768 bytes) one after another as a document of
// many small pictures writes them. Our level k uses zlib's configuration row of level k + 4
// (level 2 with a good length of 4 where zlib's level 6 has 8), so "zlib" runs at level k + 4
// (about the same search effort) and libdeflate at the same number; each keeps its working
// memory between streams as ours does (zlib through deflateReset), and every side writes into an
// output buffer made before the timing.
// "zlib_default" is zlib's level 6 on the 1 MB inputs, what most writers use, and "zlib_level1"
// its fastest level beside our level 0 on the sized text.
//
// "ours/stream/<input>/100" is the writer's own path for a long stream, beside "zlib/stream/..."
// doing the same work at zlib's level 6: 100 MB of page text, of this repository's C++ sources (its
// files one after another, repeated up to the size) and of RGB samples, each handed over 64 KB at a
// time, ours to the deflate stage at level 2 (zlib's level 6 row), zlib's to one z_stream whose
// output is counted a buffer at a time as it comes.
//
// "ours/<kind>_<path>/<MB>" against "zlib/<kind>_<path>/<MB>" is the goal of each input kind a
// document deflates, at 1, 10 and 100 MB, on the path it takes there, beside zlib's level 6 (ours
// at level 2, zlib's level 6 row): photographs (a smooth field under grain, as decoded camera
// pictures are) and RGB samples are held by the caller and coded whole ("whole"); page text is
// coded as it is drawn, 64 KB at a time, through the deflate stage ("stage"); C++ sources, as
// embedded files and streams written from memory are, take both. The goal: at or under zlib 6
// in time (the ratio table, at or below 1) and in size ("size_vs_zlib6" on our runs, our bytes
// over zlib 6's for the same input, at or below 1) for every kind, size and path. On a shared
// machine quote instruction counts beside the times (callgrind of one run of each side).
//
// The table after the runs divides our time by each peer's (at or below 1: as fast or faster).
// Pin to one core and compare CPU times, for example:
//   taskset -c 3 build/bench/bench/bench_deflate --benchmark_filter='page_text/level2/' \
//       --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
// The 1000 MB text is made only when a run selects it (it needs about 4 GB).
#include "pdf/writer/deflate.h"
#include "pdf/writer/stream_encoders.h"

#include "bench/peer_ratios.h"
#include "bench/zlib_stream.h"
#include "tests/support/sample_data.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// An input of one or more streams, made when a run first needs it.
struct Input {
    std::string name;
    std::function<std::vector<Bytes>()> make;
    std::vector<Bytes> streams;
    std::size_t total = 0;
    bool against_zlib6 = false; // our runs report their size over zlib 6's
    std::size_t zlib6 = 0;      // zlib 6's bytes for the streams, once asked for

    const std::vector<Bytes>& Streams() {
        if (streams.empty()) {
            streams = make();
            for (const Bytes& s : streams)
                total += s.size();
        }
        return streams;
    }
};

std::vector<Bytes> One(Bytes bytes) {
    std::vector<Bytes> v;
    v.push_back(std::move(bytes));
    return v;
}

// Small pictures that differ from each other, as icons, logos and rendered marks are: a gradient
// whose direction and colours follow the seed, a flat shape over part of it and a little noise.
std::vector<Bytes> SmallImages() {
    std::vector<Bytes> images;
    images.reserve(40000);
    testing_support::SampleRandom random(17);
    for (int i = 0; i < 40000; ++i) {
        const std::uint32_t base = random.Next();
        const int dx = static_cast<int>(random.Next() % 17) - 8;
        const int dy = static_cast<int>(random.Next() % 17) - 8;
        const int shape = static_cast<int>(random.Next() % 12);
        Bytes pixels;
        pixels.reserve(768);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const bool flat = x >= shape && y >= shape / 2 && x + y < 16 + shape;
                const int noise = static_cast<int>(random.Next() % 9) - 4;
                const int ramp = x * dx + y * dy + noise;
                for (int c = 0; c < 3; ++c) {
                    const int channel = static_cast<int>((base >> (8 * c)) & 0xFF);
                    pixels.push_back(static_cast<std::uint8_t>(
                        flat ? 255 - channel : std::clamp(channel + ramp * (c + 1), 0, 255)));
                }
            }
        }
        images.push_back(std::move(pixels));
    }
    return images;
}

std::vector<std::unique_ptr<Input>>& Inputs() {
    static std::vector<std::unique_ptr<Input>> inputs = [] {
        std::vector<std::unique_ptr<Input>> v;
        auto add = [&v](std::string name, std::function<std::vector<Bytes>()> make) {
            v.push_back(std::make_unique<Input>(Input{std::move(name), std::move(make), {}, 0}));
        };
        add("page_text", [] { return One(testing_support::PageContentText(1 << 20)); });
        add("truetype_font",
            [] { return One(testing_support::FileBytes(testing_support::kSampleFontPath)); });
        add("rgb_image", [] { return One(testing_support::RgbImage(800, 600)); });
        add("random", [] { return One(testing_support::RandomBytes(1 << 20, 1)); });
        add("small_images_40000", SmallImages);
        return v;
    }();
    return inputs;
}

void Report(benchmark::State& state, const Input& input, std::size_t output_size) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(input.total));
    state.counters["out_bytes"] = static_cast<double>(output_size);
    state.counters["ratio_pct"] = 100.0 * static_cast<double>(output_size) /
                                  static_cast<double>(std::max<std::size_t>(1, input.total));
}

// Our output size over zlib 6's for the same streams, which are compressed once, after the timing.
void ReportAgainstZlib6(benchmark::State& state, Input& input, std::size_t output_size) {
    if (!input.against_zlib6) return;
    if (input.zlib6 == 0) {
        for (const Bytes& s : input.Streams()) {
            uLongf size = compressBound(static_cast<uLong>(s.size()));
            Bytes out(size);
            compress2(out.data(), &size, s.data(), static_cast<uLong>(s.size()), 6);
            input.zlib6 += size;
        }
    }
    state.counters["size_vs_zlib6"] = static_cast<double>(output_size) /
                                      static_cast<double>(std::max<std::size_t>(1, input.zlib6));
}

void Ours(benchmark::State& state, Input* input, int level) {
    const std::vector<Bytes>& streams = input->Streams();
    std::size_t largest = 0;
    for (const Bytes& s : streams)
        largest = std::max(largest, s.size());
    pagora::detail::FlateEncoder encoder;
    // The output buffer is made and written once before the runs, as the peers' are, so that no
    // side pays for its first touch inside the timing.
    Bytes out(largest + largest / 64 + 1024);
    out.clear();
    std::size_t out_total = 0;
    for (auto _ : state) {
        out_total = 0;
        for (const Bytes& s : streams) {
            encoder.Encode(s, level, out);
            benchmark::DoNotOptimize(out.data());
            out_total += out.size();
        }
    }
    Report(state, *input, out_total);
    ReportAgainstZlib6(state, *input, out_total);
}

// Ours as the writer runs it on a stream it codes as it comes (a long page content or an embedded
// file): the input handed to the deflate stage 64 KB at a time, coded in pieces.
class CountingSink : public pagora::detail::ByteSink {
public:
    void Write(std::span<const std::uint8_t> bytes) override {
        benchmark::DoNotOptimize(bytes.data());
        size += bytes.size();
    }
    void Finish() override {}
    std::size_t size = 0;
};

void OursStage(benchmark::State& state, Input* input, int level) {
    const std::vector<Bytes>& streams = input->Streams();
    std::size_t out_total = 0;
    for (auto _ : state) {
        out_total = 0;
        for (const Bytes& s : streams) {
            CountingSink sink;
            const auto stage = pagora::detail::MakeEncoderStage(
                pagora::detail::StreamEncoder::kFlate, level, sink);
            for (std::size_t at = 0; at < s.size(); at += std::size_t{64} << 10)
                stage->Write(
                    std::span(s).subspan(at, std::min(s.size() - at, std::size_t{64} << 10)));
            stage->Finish();
            out_total += sink.size;
        }
    }
    Report(state, *input, out_total);
    ReportAgainstZlib6(state, *input, out_total);
}

// zlib as a streaming writer runs it: fed 64 KB at a time, its output taken a buffer at a time.
void ZlibStage(benchmark::State& state, Input* input, int level) {
    const std::vector<Bytes>& streams = input->Streams();
    std::size_t out_total = 0;
    for (auto _ : state) {
        out_total = 0;
        for (const Bytes& s : streams) {
            const bool ended = bench_support::ZlibStream(s, level, std::size_t{64} << 10,
                                                         [&](std::span<const std::uint8_t> out) {
                                                             benchmark::DoNotOptimize(out.data());
                                                             out_total += out.size();
                                                         });
            if (!ended) state.SkipWithError("zlib failed");
        }
    }
    Report(state, *input, out_total);
}

// This repository's C++ sources one after another, repeated up to size bytes.
Bytes SourceText(std::size_t size) {
    Bytes files;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(std::string(KERBOLT_SOURCE_DIR) + "/pdf")) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        const Bytes bytes = testing_support::FileBytes(entry.path().string());
        files.insert(files.end(), bytes.begin(), bytes.end());
    }
    Bytes text;
    text.reserve(size);
    while (!files.empty() && text.size() < size)
        text.insert(text.end(), files.begin(),
                    files.begin() +
                        static_cast<std::ptrdiff_t>(std::min(files.size(), size - text.size())));
    return text;
}

// A photograph's samples: a smooth field of colour (a few broad waves per channel) under grain of
// about +-12 levels, so that deflate finds few long matches and codes mostly literals.
Bytes PhotoSamples(std::size_t size) {
    constexpr int kWidth = 4000;
    testing_support::SampleRandom random(23);
    Bytes pixels;
    pixels.reserve(size);
    for (int y = 0; pixels.size() < size; ++y) {
        for (int x = 0; x < kWidth && pixels.size() < size; ++x) {
            for (int c = 0; c < 3; ++c) {
                const double wave = std::sin(x * (0.0021 + 0.0007 * c) + y * 0.0013 * (c + 1)) +
                                    std::cos((x - y) * 0.0009 + c);
                const int grain = static_cast<int>(random.Next() % 25) - 12;
                pixels.push_back(static_cast<std::uint8_t>(
                    std::clamp(128 + static_cast<int>(wave * 60) + grain, 0, 255)));
            }
        }
    }
    pixels.resize(size);
    return pixels;
}

void Zlib(benchmark::State& state, Input* input, int level) {
    const std::vector<Bytes>& streams = input->Streams();
    std::size_t largest = 0;
    for (const Bytes& s : streams)
        largest = std::max(largest, s.size());
    Bytes out(compressBound(static_cast<uLong>(largest)));
    z_stream z{};
    deflateInit(&z, level);
    std::size_t out_total = 0;
    for (auto _ : state) {
        out_total = 0;
        for (const Bytes& s : streams) {
            deflateReset(&z);
            // Fed in parts of at most 1 GB, as zlib's counters are 32 bits wide.
            z.next_out = out.data();
            std::size_t at = 0;
            int rc = Z_OK;
            do {
                const std::size_t part = std::min<std::size_t>(s.size() - at, 1u << 30);
                z.next_in = const_cast<Bytef*>(s.data() + at);
                z.avail_in = static_cast<uInt>(part);
                at += part;
                z.avail_out = static_cast<uInt>(std::min<std::size_t>(
                    out.size() - static_cast<std::size_t>(z.next_out - out.data()), 1u << 30));
                rc = deflate(&z, at == s.size() ? Z_FINISH : Z_NO_FLUSH);
            } while (rc == Z_OK && at < s.size());
            while (rc == Z_OK) {
                z.avail_out = static_cast<uInt>(std::min<std::size_t>(
                    out.size() - static_cast<std::size_t>(z.next_out - out.data()), 1u << 30));
                rc = deflate(&z, Z_FINISH);
            }
            if (rc != Z_STREAM_END) state.SkipWithError("zlib failed");
            benchmark::DoNotOptimize(out.data());
            out_total += static_cast<std::size_t>(z.next_out - out.data());
        }
    }
    deflateEnd(&z);
    Report(state, *input, out_total);
}

void Libdeflate(benchmark::State& state, Input* input, int level) {
    const std::vector<Bytes>& streams = input->Streams();
    std::size_t largest = 0;
    for (const Bytes& s : streams)
        largest = std::max(largest, s.size());
    libdeflate_compressor* c = libdeflate_alloc_compressor(level);
    Bytes out(libdeflate_zlib_compress_bound(c, largest));
    std::size_t out_total = 0;
    for (auto _ : state) {
        out_total = 0;
        for (const Bytes& s : streams) {
            const std::size_t size =
                libdeflate_zlib_compress(c, s.data(), s.size(), out.data(), out.size());
            benchmark::DoNotOptimize(out.data());
            out_total += size;
        }
    }
    libdeflate_free_compressor(c);
    Report(state, *input, out_total);
}

void Register(Input* input, const std::string& name, bool with_default) {
    for (int level = 0; level <= 5; ++level) {
        const std::string suffix = name + "/level" + std::to_string(level);
        benchmark::RegisterBenchmark(("ours/" + suffix).c_str(), Ours, input, level)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("zlib/" + suffix).c_str(), Zlib, input, level + 4)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("libdeflate/" + suffix).c_str(), Libdeflate, input, level + 4)
            ->Unit(benchmark::kMillisecond);
    }
    if (with_default) {
        benchmark::RegisterBenchmark(("zlib_default/" + name).c_str(), Zlib, input, 6)
            ->Unit(benchmark::kMillisecond);
    }
}

const bool kRegistered = [] {
    for (const auto& input : Inputs())
        Register(input.get(), input->name, input->name != "small_images_40000");
    // Page text by size in MB, named ".../level<k>/<MB>" so that the table of growth per tenfold
    // size follows the ratios.
    static std::vector<std::unique_ptr<Input>> sized;
    for (std::size_t mb : {10, 100, 1000}) {
        sized.push_back(std::make_unique<Input>(
            Input{"page_text_mb",
                  [mb] { return One(testing_support::PageContentText(mb << 20)); },
                  {},
                  0}));
        Input* input = sized.back().get();
        for (int level = 0; level <= 5; ++level) {
            const std::string suffix =
                "page_text/level" + std::to_string(level) + "/" + std::to_string(mb);
            benchmark::RegisterBenchmark(("ours/" + suffix).c_str(), Ours, input, level)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("ours_stage/" + suffix).c_str(), OursStage, input, level)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("zlib/" + suffix).c_str(), Zlib, input, level + 4)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("libdeflate/" + suffix).c_str(), Libdeflate, input,
                                         level + 4)
                ->Unit(benchmark::kMillisecond);
        }
        // zlib's fastest level, which searches greedily: what a writer that wants speed picks.
        benchmark::RegisterBenchmark(("zlib_level1/page_text/level0/" + std::to_string(mb)).c_str(),
                                     Zlib, input, 1)
            ->Unit(benchmark::kMillisecond);
    }
    // The writer's path for one long stream, beside zlib 6 fed the same way.
    static std::vector<std::unique_ptr<Input>> streamed;
    constexpr std::size_t kStreamed = std::size_t{100} << 20;
    const std::pair<const char*, std::function<Bytes()>> kinds[] = {
        {"page_text", [] { return testing_support::PageContentText(kStreamed); }},
        {"cpp_source", [] { return SourceText(kStreamed); }},
        // 5910 x 5910 pixels: 100 MB of samples.
        {"rgb_samples", [] { return testing_support::RgbImage(5910, 5910); }}};
    for (const auto& [name, make] : kinds) {
        streamed.push_back(
            std::make_unique<Input>(Input{name, [make = make] { return One(make()); }, {}, 0}));
        Input* input = streamed.back().get();
        const std::string suffix = std::string("stream/") + name + "/100";
        benchmark::RegisterBenchmark(("ours/" + suffix).c_str(), OursStage, input, 2)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("zlib/" + suffix).c_str(), ZlibStage, input, 6)
            ->Unit(benchmark::kMillisecond);
    }
    // Each kind on the path a document takes it, at 1, 10 and 100 MB, beside zlib 6 doing the
    // same work the same way.
    static std::vector<std::unique_ptr<Input>> goals;
    const std::pair<const char*, std::function<Bytes(std::size_t)>> goal_kinds[] = {
        {"photo", PhotoSamples},
        {"rgb",
         [](std::size_t size) {
             // Rows of 3000 pixels, as many as the size takes.
             const int rows = static_cast<int>((size + 8999) / 9000);
             Bytes pixels = testing_support::RgbImage(3000, rows);
             pixels.resize(size);
             return pixels;
         }},
        {"text", [](std::size_t size) { return testing_support::PageContentText(size); }},
        {"cpp", SourceText}};
    for (const auto& [kind, make] : goal_kinds) {
        const std::string name = kind;
        for (std::size_t mb : {1, 10, 100}) {
            goals.push_back(std::make_unique<Input>(
                Input{name, [make = make, mb] { return One(make(mb << 20)); }, {}, 0}));
            Input* input = goals.back().get();
            input->against_zlib6 = true;
            const std::string size = "/" + std::to_string(mb);
            if (name != "text") {
                benchmark::RegisterBenchmark(("ours/" + name + "_whole" + size).c_str(), Ours,
                                             input, 2)
                    ->Unit(benchmark::kMillisecond);
                benchmark::RegisterBenchmark(("zlib/" + name + "_whole" + size).c_str(), Zlib,
                                             input, 6)
                    ->Unit(benchmark::kMillisecond);
            }
            if (name == "text" || name == "cpp") {
                benchmark::RegisterBenchmark(("ours/" + name + "_stage" + size).c_str(), OursStage,
                                             input, 2)
                    ->Unit(benchmark::kMillisecond);
                benchmark::RegisterBenchmark(("zlib/" + name + "_stage" + size).c_str(), ZlibStage,
                                             input, 6)
                    ->Unit(benchmark::kMillisecond);
            }
        }
    }
    return true;
}();

} // namespace

int main(int argc, char** argv) {
    return bench_support::RunWithRatios(argc, argv, "ours");
}
