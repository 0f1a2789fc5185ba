// Public operations whose cost must follow their work, each at three sizes a decade apart in one
// run, with libharu beside them where it has the operation:
//   objects_spread  reusable objects recorded and painted 100 to a page (libharu has no forms);
//   images          distinct images, each registered and placed once (1 x 1 pixel, so that the
//                   lookup, not the pixels, is measured);
//   front_pages     pages each begun in front of all the others (libharu: HPDF_InsertPage);
//   text_lines      lines of text drawn on one page, and with the page's content compressed
//                   (text_lines_deflate);
//   polyline        one path of that many points on one page;
//   circular        that many characters drawn around a circle on one page (libharu: each
//                   character placed under its own rotation);
//   attach_<filter> a file of that many KB attached without filters, with deflate, and as
//                   ASCIIHex (libharu attaches with deflate only).
// Each run writes its whole document in a forked child; the time is the child's CPU time, and
// peak_mb / grown_mb its peak resident memory (grown_mb counts from the start of the work). After
// the table the reporter prints each run against libharu's and the time per tenfold work (10 is
// linear). Run as
//   MALLOC_TRIM_THRESHOLD_=4294967296 taskset -c 3 build/bench/bench/bench_work_growth \
//       --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true
#include "pdf/writer/Pagora.h"

#include "bench/child_process.h"
#include "bench/peer_ratios.h"

#include <benchmark/benchmark.h>
#include <hpdf.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string OutputPath(const char* name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

bool ObjectsSpread(const std::string& path, int count) {
    pagora::Pagora pdf;
    pdf.BeginDoc(path);
    for (int i = 0; i < count; ++i) {
        if (i % 100 == 0) {
            if (i > 0) pdf.EndPage();
            pdf.BeginPage();
        }
        const std::string name = "Stamp" + std::to_string(i);
        pdf.BeginObject(name);
        pdf.DrawRect(10, 10, 20, 20);
        pdf.EndObject();
        pdf.DrawObject(name);
    }
    pdf.EndPage();
    pdf.EndDoc();
    return pdf.ErrNumber() == 0;
}

bool ImagesWithPagora(const std::string& path, int count) {
    pagora::Pagora pdf;
    pdf.BeginDoc(path);
    pdf.BeginPage();
    for (int i = 0; i < count; ++i) {
        const std::string alias = "Img" + std::to_string(i) + ".png";
        const auto grey = static_cast<std::uint8_t>(i);
        pdf.AddImagePattern(alias, 1, 1, {grey, grey, grey}, {});
        pdf.DrawImage(alias, 10, 10, 5, 5);
    }
    pdf.EndPage();
    pdf.EndDoc();
    return pdf.ErrNumber() == 0;
}

bool ImagesWithLibharu(const std::string& path, int count) {
    HPDF_Doc pdf = HPDF_New(nullptr, nullptr);
    HPDF_Page page = HPDF_AddPage(pdf);
    for (int i = 0; i < count; ++i) {
        const auto grey = static_cast<HPDF_BYTE>(i);
        const HPDF_BYTE rgb[3] = {grey, grey, grey};
        HPDF_Image image = HPDF_LoadRawImageFromMem(pdf, rgb, 1, 1, HPDF_CS_DEVICE_RGB, 8);
        HPDF_Page_DrawImage(page, image, 10, 10, 5, 5);
    }
    const bool ok = HPDF_SaveToFile(pdf, path.c_str()) == HPDF_OK;
    HPDF_Free(pdf);
    return ok;
}

bool FrontPagesWithPagora(const std::string& path, int count) {
    pagora::Pagora pdf;
    pdf.BeginDoc(path);
    for (int i = 0; i < count; ++i) {
        pdf.BeginPage(1);
        pdf.EndPage();
    }
    pdf.EndDoc();
    return pdf.ErrNumber() == 0;
}

bool FrontPagesWithLibharu(const std::string& path, int count) {
    HPDF_Doc pdf = HPDF_New(nullptr, nullptr);
    HPDF_Page first = HPDF_AddPage(pdf);
    for (int i = 1; i < count; ++i)
        first = HPDF_InsertPage(pdf, first);
    const bool ok = HPDF_SaveToFile(pdf, path.c_str()) == HPDF_OK;
    HPDF_Free(pdf);
    return ok;
}

const char kLine[] = "The quick brown fox jumps over the lazy dog 0123456789";

template <int Compression> bool TextLinesWithPagora(const std::string& path, int count) {
    pagora::Pagora pdf;
    pdf.SetCompression(Compression, 0, 0);
    pdf.BeginDoc(path);
    pdf.BeginPage();
    pdf.SetFont("Helvetica", 12);
    for (int i = 0; i < count; ++i)
        pdf.DrawText(10, static_cast<float>(10 + i % 200), kLine);
    pdf.EndPage();
    pdf.EndDoc();
    return pdf.ErrNumber() == 0;
}

HPDF_Page LibharuTextPage(HPDF_Doc pdf) {
    HPDF_Page page = HPDF_AddPage(pdf);
    HPDF_Page_SetFontAndSize(page, HPDF_GetFont(pdf, "Helvetica", nullptr), 12);
    return page;
}

template <bool Compressed> bool TextLinesWithLibharu(const std::string& path, int count) {
    HPDF_Doc pdf = HPDF_New(nullptr, nullptr);
    if (Compressed) HPDF_SetCompressionMode(pdf, HPDF_COMP_TEXT);
    HPDF_Page page = LibharuTextPage(pdf);
    for (int i = 0; i < count; ++i) {
        HPDF_Page_BeginText(page);
        HPDF_Page_TextOut(page, 10, static_cast<HPDF_REAL>(800 - i % 200), kLine);
        HPDF_Page_EndText(page);
    }
    const bool ok = HPDF_SaveToFile(pdf, path.c_str()) == HPDF_OK;
    HPDF_Free(pdf);
    return ok;
}

double Wave(int i) {
    return 300 + 200 * std::sin(i * 0.001);
}

bool PolylineWithPagora(const std::string& path, int count) {
    std::vector<double> points;
    points.reserve(2 * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        points.push_back(10 + (i % 5000) * 0.1);
        points.push_back(Wave(i));
    }
    pagora::Pagora pdf;
    pdf.BeginDoc(path);
    pdf.BeginPage();
    pdf.DrawPolyline(points, 1);
    pdf.EndPage();
    pdf.EndDoc();
    return pdf.ErrNumber() == 0;
}

bool PolylineWithLibharu(const std::string& path, int count) {
    HPDF_Doc pdf = HPDF_New(nullptr, nullptr);
    HPDF_Page page = HPDF_AddPage(pdf);
    HPDF_Page_MoveTo(page, 10, static_cast<HPDF_REAL>(Wave(0)));
    for (int i = 1; i < count; ++i) {
        HPDF_Page_LineTo(page, static_cast<HPDF_REAL>(10 + (i % 5000) * 0.1),
                         static_cast<HPDF_REAL>(Wave(i)));
    }
    HPDF_Page_Stroke(page);
    const bool ok = HPDF_SaveToFile(pdf, path.c_str()) == HPDF_OK;
    HPDF_Free(pdf);
    return ok;
}

std::string Letters(int count) {
    std::string text;
    text.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        text += static_cast<char>('a' + i % 26);
    return text;
}

bool CircularWithPagora(const std::string& path, int count) {
    const std::string text = Letters(count);
    pagora::Pagora pdf;
    pdf.BeginDoc(path);
    pdf.BeginPage();
    pdf.SetFont("Helvetica", 12);
    pdf.DrawTextCircular(300, 400, 200, text, 0, 1);
    pdf.EndPage();
    pdf.EndDoc();
    return pdf.ErrNumber() == 0;
}

bool CircularWithLibharu(const std::string& path, int count) {
    const std::string text = Letters(count);
    HPDF_Doc pdf = HPDF_New(nullptr, nullptr);
    HPDF_Page page = LibharuTextPage(pdf);
    double angle = 0;
    char letter[2] = {0, 0};
    for (const char c : text) {
        letter[0] = c;
        const double turn = HPDF_Page_TextWidth(page, letter) / (200 * 0.0174532925199433);
        const double radians = (angle + turn / 2) * 0.0174532925199433;
        const auto cosine = static_cast<HPDF_REAL>(std::cos(radians - 1.5707963267948966));
        const auto sine = static_cast<HPDF_REAL>(std::sin(radians - 1.5707963267948966));
        HPDF_Page_GSave(page);
        HPDF_Page_Concat(page, cosine, sine, -sine, cosine,
                         static_cast<HPDF_REAL>(300 + 200 * std::cos(radians)),
                         static_cast<HPDF_REAL>(400 + 200 * std::sin(radians)));
        HPDF_Page_BeginText(page);
        HPDF_Page_TextOut(page, 0, 0, letter);
        HPDF_Page_EndText(page);
        HPDF_Page_GRestore(page);
        angle += turn;
    }
    const bool ok = HPDF_SaveToFile(pdf, path.c_str()) == HPDF_OK;
    HPDF_Free(pdf);
    return ok;
}

std::string AttachedPath() {
    return OutputPath("bench-work-growth-attached.bin");
}

// A file of kb KB that compresses as a mixed document does: text with runs and counters. It is
// written before the child starts, outside what is measured.
void WriteAttachedFile(int kb) {
    std::ofstream out(AttachedPath(), std::ios::binary);
    std::string block;
    for (int i = 0; block.size() < 1024; ++i)
        block += "record " + std::to_string(i * 7919 % 100003) + " value " + kLine + "\n";
    block.resize(1024);
    for (int i = 0; i < kb; ++i) {
        block[static_cast<std::size_t>(i % 1000)] = static_cast<char>('A' + i % 26);
        out << block;
    }
}

template <int Compression> bool AttachWithPagora(const std::string& path, int) {
    const std::string file = AttachedPath();
    pagora::Pagora pdf;
    pdf.SetCompression(0, 0, Compression);
    pdf.BeginDoc(path);
    pdf.BeginPage();
    const bool attached = pdf.AddAttach(file);
    pdf.EndPage();
    pdf.EndDoc();
    return attached && pdf.ErrNumber() == 0;
}

bool AttachWithLibharu(const std::string& path, int) {
    const std::string file = AttachedPath();
    HPDF_Doc pdf = HPDF_New(nullptr, nullptr);
    HPDF_SetCompressionMode(pdf, HPDF_COMP_ALL);
    HPDF_AddPage(pdf);
    const bool attached = HPDF_AttachFile(pdf, file.c_str()) != nullptr;
    const bool ok = HPDF_SaveToFile(pdf, path.c_str()) == HPDF_OK;
    HPDF_Free(pdf);
    return attached && ok;
}

template <bool (*Write)(const std::string&, int)> void Grown(benchmark::State& state) {
    const std::string path = OutputPath("bench-work-growth.pdf");
    const int size = static_cast<int>(state.range(0));
    bench_support::MeasureInChildren(state, [&] { return Write(path, size); });
    std::filesystem::remove(path);
}

template <bool (*Write)(const std::string&, int)> void Attached(benchmark::State& state) {
    WriteAttachedFile(static_cast<int>(state.range(0)));
    Grown<Write>(state);
    std::filesystem::remove(AttachedPath());
}

const bool kRegistered = [] {
    struct Run {
        const char* name;
        void (*function)(benchmark::State&);
        int smallest;
    };
    for (const Run run : {
             Run{"pagora/objects_spread", Grown<ObjectsSpread>, 1000},
             Run{"pagora/images", Grown<ImagesWithPagora>, 400},
             Run{"libharu/images", Grown<ImagesWithLibharu>, 400},
             Run{"pagora/front_pages", Grown<FrontPagesWithPagora>, 1000},
             Run{"libharu/front_pages", Grown<FrontPagesWithLibharu>, 1000},
             Run{"pagora/text_lines", Grown<TextLinesWithPagora<0>>, 10000},
             Run{"libharu/text_lines", Grown<TextLinesWithLibharu<false>>, 10000},
             Run{"pagora/text_lines_deflate", Grown<TextLinesWithPagora<2>>, 10000},
             Run{"libharu/text_lines_deflate", Grown<TextLinesWithLibharu<true>>, 10000},
             Run{"pagora/polyline", Grown<PolylineWithPagora>, 10000},
             Run{"libharu/polyline", Grown<PolylineWithLibharu>, 10000},
             Run{"pagora/circular", Grown<CircularWithPagora>, 10000},
             Run{"libharu/circular", Grown<CircularWithLibharu>, 10000},
             Run{"pagora/attach_plain_kb", Attached<AttachWithPagora<0>>, 1024},
             Run{"pagora/attach_deflate_kb", Attached<AttachWithPagora<2>>, 1024},
             Run{"libharu/attach_deflate_kb", Attached<AttachWithLibharu>, 1024},
             Run{"pagora/attach_hex_kb", Attached<AttachWithPagora<16>>, 1024},
         }) {
        benchmark::RegisterBenchmark(run.name, run.function)
            ->Arg(run.smallest)
            ->Arg(run.smallest * 10)
            ->Arg(run.smallest * 100)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace

int main(int argc, char** argv) {
    return bench_support::RunWithRatios(argc, argv, "libharu");
}
