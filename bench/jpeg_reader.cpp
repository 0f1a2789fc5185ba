// Our JPEG reader on a photograph-sized picture (4000 by 3000, quality 90, baseline and
// progressive, made by cjpeg from libjpeg-turbo-progs): every marker segment and every scan's
// coded data is walked, no sample is computed. The peer in the same run is djpeg decoding the same
// file completely (a process of its own, its start included), the cost a viewer pays anyway; the
// times are wall-clock times for both, the default allocator, the machine otherwise idle. Run
// as
//   taskset -c 3 build/bench/bench/bench_jpeg_reader --benchmark_repetitions=5
#include "pdf/content/jpeg_reader.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

const std::string kFolder = "/tmp/bench-jpeg-reader";

// A picture with detail everywhere, as a photograph has: a smooth ramp in each channel with a
// pseudo-random texture over it.
void WritePicture(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << kWidth << " " << kHeight << "\n255\n";
    std::uint32_t seed = 2463534242u;
    std::vector<char> row(static_cast<std::size_t>(kWidth) * 3);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            const int noise = static_cast<int>(seed % 41) - 20;
            const auto at = static_cast<std::size_t>(x) * 3;
            row[at] = static_cast<char>((x * 255 / kWidth + noise) & 0xFF);
            row[at + 1] = static_cast<char>((y * 255 / kHeight + noise) & 0xFF);
            row[at + 2] = static_cast<char>(((x + y) / 32 + noise) & 0xFF);
        }
        out.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
}

// The file for cjpeg's options, made once.
const std::string& Jpeg(const std::string& name, const std::string& options) {
    static std::string made;
    const std::string path = kFolder + "/" + name;
    if (std::ifstream(path).good()) return made = path;
    std::system(("mkdir -p " + kFolder).c_str());
    const std::string picture = kFolder + "/picture.ppm";
    if (!std::ifstream(picture).good()) WritePicture(picture);
    if (std::system(
            ("cjpeg -quality 90 " + options + " -outfile " + path + " " + picture).c_str()) != 0) {
        std::fprintf(stderr, "cjpeg failed (libjpeg-turbo-progs)\n");
        std::exit(1);
    }
    return made = path;
}

std::vector<std::uint8_t> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Read(benchmark::State& state, const std::string& path) {
    const std::vector<std::uint8_t> data = Bytes(path);
    for (auto _ : state) {
        const pagora::detail::JpegResult result = pagora::detail::ReadJpeg(data);
        if (result.error != 0) state.SkipWithError("the reader refused the file");
        benchmark::DoNotOptimize(result.width);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void Decode(benchmark::State& state, const std::string& path) {
    const std::size_t size = Bytes(path).size();
    for (auto _ : state) {
        if (std::system(("djpeg -outfile /dev/null " + path).c_str()) != 0)
            state.SkipWithError("djpeg failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_ReadBaseline(benchmark::State& state) {
    Read(state, Jpeg("baseline.jpg", ""));
}
void BM_ReadProgressive(benchmark::State& state) {
    Read(state, Jpeg("progressive.jpg", "-progressive"));
}
void BM_PeerDecodeBaseline(benchmark::State& state) {
    Decode(state, Jpeg("baseline.jpg", ""));
}
void BM_PeerDecodeProgressive(benchmark::State& state) {
    Decode(state, Jpeg("progressive.jpg", "-progressive"));
}

BENCHMARK(BM_ReadBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadProgressive)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PeerDecodeBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PeerDecodeProgressive)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
