// Deflate on the path a document takes, each run in a forked child (a fresh process), CPU time
// (user and system) as manual time, peak_mb and grown_mb its resident memory:
// - page_text_100mb: one page of 100 MB of text lines drawn with DrawText, compressed at level 2
//   (the configuration row of zlib's level 6), beside the same document without compression
//   ("plain": what the document costs without deflate) and the plain document whose content
//   stream zlib 6 then deflates, fed 1 MB at a time as a streaming writer would ("zlib6": the
//   document with zlib's deflate in place of ours, its reading of the file back included);
//   content_bytes is the deflated content stream's size on each side;
// - page_text_1mb: the same with 1 MB of text, the first deflate of a fresh process;
// - rgb_image_6000: a 6000 x 6000 RGB image (103 MiB of samples the caller holds) added as raw
//   samples, placed and written at level 2, beside libharu's raw image at its image compression;
//   over_out_mb is the growth beyond the input less the written file, which should stay within
//   16 MB.
// Run pinned, heap trimming off for both sides:
//   MALLOC_TRIM_THRESHOLD_=4294967296 taskset -c 3 build/bench/bench/bench_deflate_document \
//       --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true
#include "pdf/writer/Pagora.h"

#include "bench/child_process.h"
#include "bench/peer_ratios.h"
#include "bench/zlib_stream.h"
#include "tests/support/sample_data.h"

#include <benchmark/benchmark.h>
#include <hpdf.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kFlate = 0x002;
constexpr int kLevel2 = 2 << 8;

std::string OutputPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

// Lines of words a statement or a list of tickets holds, each placed on its own, until the page
// has drawn about `size` bytes of content.
bool DrawTextPage(const std::string& path, std::size_t size, bool deflate) {
    static const char* const kWords[] = {
        "Indemnity", "parking", "Zurich",       "place",    "private",  "vehicle",
        "the",       "and",     "compensation", "mandate",  "Lausanne", "Geneva",
        "ticket",    "amount",  "CHF",          "50.00",    "Street",   "of",
        "the",       "Bern",    "signature",    "operator", "2026",     "payment"};
    pagora::Pagora pdf;
    if (deflate) pdf.SetCompression(kFlate | kLevel2);
    pdf.BeginDoc(path);
    pdf.BeginPage();
    testing_support::SampleRandom random(7);
    std::size_t drawn = 0;
    std::string line;
    for (int i = 0; drawn < size; ++i) {
        if (i % 4 == 0) pdf.SetFont("Helvetica", 9 + static_cast<float>(random.Next() % 4));
        line.clear();
        const unsigned words = 4 + random.Next() % 9;
        for (unsigned w = 0; w < words; ++w) {
            if (w > 0) line += ' ';
            line += kWords[random.Next() % (sizeof kWords / sizeof kWords[0])];
        }
        line += " " + std::to_string(random.Next() % 100000);
        pdf.DrawText(56.7f + static_cast<float>(i % 3) * 0.5f,
                     72.0f + static_cast<float>(i % 50) * 14.4f, line);
        // A drawn line costs its text and about 50 bytes of placement and font.
        drawn += line.size() + 50;
    }
    pdf.EndPage();
    pdf.EndDoc();
    return std::filesystem::file_size(path) > 0;
}

std::string ReadFile(const std::string& path) {
    std::string bytes(std::filesystem::file_size(path), '\0');
    std::ifstream in(path, std::ios::binary);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// The longest stream of a file: the page content of a one-page document.
std::string_view LongestStream(const std::string& file) {
    std::string_view longest;
    std::size_t at = 0;
    while ((at = file.find("stream\n", at)) != std::string::npos) {
        const std::size_t begin = at + 7;
        const std::size_t end = file.find("endstream", begin);
        if (end == std::string::npos) break;
        if (end - begin > longest.size())
            longest = std::string_view(file).substr(begin, end - begin);
        at = end + 9;
    }
    return longest;
}

// zlib's level 6 over content fed 1 MB at a time, its output written to a file as it comes.
std::size_t ZlibDeflate(std::string_view content, const std::string& path) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return 0;
    std::size_t written = 0;
    const bool ended = bench_support::ZlibStream(
        {reinterpret_cast<const std::uint8_t*>(content.data()), content.size()}, 6,
        std::size_t{1} << 20, [&](std::span<const std::uint8_t> bytes) {
            written += std::fwrite(bytes.data(), 1, bytes.size(), out);
        });
    std::fclose(out);
    return ended ? written : 0;
}

enum class Side { kPagora, kPlain, kZlib6 };

void PageText(benchmark::State& state, Side side, std::size_t size) {
    const std::string path = OutputPath("bench-deflate-document.pdf");
    const std::string zlib_path = OutputPath("bench-deflate-document.zlib");
    bench_support::MeasureInChildren(state, [&] {
        if (!DrawTextPage(path, size, side == Side::kPagora)) return false;
        if (side != Side::kZlib6) return true;
        const std::string file = ReadFile(path);
        return ZlibDeflate(LongestStream(file), zlib_path) > 0;
    });
    const std::string file = ReadFile(path);
    state.counters["content_bytes"] = static_cast<double>(
        side == Side::kZlib6 ? std::filesystem::file_size(zlib_path) : LongestStream(file).size());
    std::filesystem::remove(path);
    std::filesystem::remove(zlib_path);
}

constexpr int kImageSide = 6000;

const std::vector<std::uint8_t>& ImageSamples() {
    static const std::vector<std::uint8_t> samples =
        testing_support::RgbImage(kImageSide, kImageSide);
    return samples;
}

bool ImageWithPagora(const std::string& path) {
    pagora::Pagora pdf;
    pdf.SetCompression(0, kFlate | kLevel2);
    pdf.BeginDoc(path);
    pdf.AddImagePattern("raw", kImageSide, kImageSide, ImageSamples(), {});
    pdf.BeginPage();
    pdf.DrawImage("raw", 0, 0, 500, 500);
    pdf.EndPage();
    pdf.EndDoc();
    return std::filesystem::file_size(path) > 0;
}

bool ImageWithLibharu(const std::string& path) {
    HPDF_Doc pdf = HPDF_New(nullptr, nullptr);
    HPDF_SetCompressionMode(pdf, HPDF_COMP_IMAGE);
    HPDF_Image image = HPDF_LoadRawImageFromMem(pdf, ImageSamples().data(), kImageSide, kImageSide,
                                                HPDF_CS_DEVICE_RGB, 8);
    HPDF_Page page = HPDF_AddPage(pdf);
    HPDF_Page_DrawImage(page, image, 0, 0, 500, 500);
    const bool ok = image != nullptr && HPDF_SaveToFile(pdf, path.c_str()) == HPDF_OK;
    HPDF_Free(pdf);
    return ok;
}

template <bool (*Write)(const std::string&)> void RawImage(benchmark::State& state) {
    const std::string path = OutputPath("bench-deflate-image.pdf");
    const double input_mb = static_cast<double>(ImageSamples().size()) / (1 << 20);
    bench_support::MeasureInChildren(state, [&] { return Write(path); });
    const double out_mb = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
    state.counters["input_mb"] = input_mb;
    state.counters["out_mb"] = out_mb;
    state.counters["over_out_mb"] = state.counters["grown_mb"] - out_mb;
    std::filesystem::remove(path);
}

const bool kRegistered = [] {
    benchmark::AddCustomContext("heap trimming", bench_support::TrimSetting());
    struct Size {
        const char* name;
        std::size_t bytes;
    };
    for (const Size size : {Size{"page_text_1mb", std::size_t{1} << 20},
                            Size{"page_text_100mb", std::size_t{100} << 20}}) {
        for (const auto& [peer, side] :
             {std::pair{"pagora", Side::kPagora}, std::pair{"plain", Side::kPlain},
              std::pair{"zlib6", Side::kZlib6}}) {
            benchmark::RegisterBenchmark((std::string(peer) + "/" + size.name).c_str(), PageText,
                                         side, size.bytes)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
        }
    }
    // The samples are made before the children are forked, so both sides find them in memory as
    // a caller would.
    ImageSamples();
    benchmark::RegisterBenchmark("pagora/rgb_image_6000", RawImage<ImageWithPagora>)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("libharu/rgb_image_6000", RawImage<ImageWithLibharu>)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    return true;
}();

} // namespace

int main(int argc, char** argv) {
    return bench_support::RunWithRatios(argc, argv, "pagora");
}
