// The peak memory of a long text string written into the file: a free-text note of 10 MB and a
// document title of 10 MB, each as plain ASCII and as bytes that need UTF-16 (accented letters in
// code page 1252), with and without protection. Each run is a forked child; grown_mb is the growth
// from the start of the work, text_mb the caller's text, and times_text the growth over the text
// (the caller's own copy is counted, as it lives while the document is written). Beside them, the
// time of AddFont of a TrueType font without embedding, in a fresh document per iteration, against
// libharu loading the same font without embedding (the ratio follows the table). Run the text
// rows with a fixed trim threshold, so that the peaks are not hidden by memory handed back:
//   uptime; MALLOC_TRIM_THRESHOLD_=4294967296 taskset -c 3 \
//       build/bench/bench/bench_text_string_memory --benchmark_filter=long_text \
//       --benchmark_repetitions=3
// The first_add_font rows give the first AddFont of each of ten installed fonts in a fresh
// process (a forked child per run, the document begun in it first, the font embedded), beside
// libharu loading the same font embedded into a new document the same way. Our side also pays
// for opening the output file and writing the font program to it, which AddFont does at once;
// libharu's writes nothing until its document is saved:
//   taskset -c 3 build/bench/bench/bench_text_string_memory --benchmark_filter=first_add_font \
//       --benchmark_repetitions=3
// The first_font_document rows do equal work on both sides, in a fresh process per run: a whole
// one-page document drawing a line in the font, embedded, written and closed (ours AddFont and
// EndDoc, libharu LoadTTFontFromFile and SaveToFile). Ours runs a quarter to a sixth of libharu's
// instructions there; what is left of its time is mostly page faults (the faults counter), each
// first touch of a page in the child. Libharu's are mostly its heap; ours are mostly the code:
// each operation's code lies in the file of its concern, so that the first document would touch
// some nineteen of the 64 KB stretches the system maps its code in, where libharu touches about
// five (a stretch costs more than a page of heap). The linker gathers the functions the first
// document runs, as cmake/first_document.ld lists them, into some eight stretches; when the
// faults grow back, tools/first-document-layout writes the list anew. Binding the library calls
// on their first use costs both sides alike (LD_BIND_NOW=1 takes about four faults off each):
//   taskset -c 3 build/bench/bench/bench_text_string_memory \
//       --benchmark_filter='first_(add_font|font_document)' --benchmark_repetitions=3
// and the font rows with the allocator's defaults (--benchmark_filter=add_font, no variable):
// a fixed trim threshold also fixes glibc's mapping threshold at 128 KB, so that every buffer
// the size of a font file is mapped afresh and first touched again (about twenty times the time).
#include "pdf/writer/Pagora.h"

#include "bench/child_process.h"
#include "bench/peer_ratios.h"

#include <benchmark/benchmark.h>
#include <hpdf.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

constexpr std::size_t kTextBytes = std::size_t{10} << 20;

std::string TempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

// Lines of words with the bytes a literal string escapes; "accented" puts a letter of code page
// 1252 beyond ASCII in each line, so that the whole text is written as UTF-16.
std::string LongText(bool accented) {
    const std::string line = accented ? "Stra\xDF"
                                        "e (Nr. 12) \\ Z\xFCrich, 7 \x80\r\n"
                                      : "Strasse (Nr. 12) \\ Zurich, Parkplatz 7\r\n";
    std::string text;
    text.reserve(kTextBytes + line.size());
    while (text.size() < kTextBytes)
        text += line;
    return text;
}

// state.range(0): 0 a note, 1 the title; range(1): 1 accented; range(2): 1 protected.
void LongTextString(benchmark::State& state) {
    const bool title = state.range(0) == 1;
    const bool accented = state.range(1) == 1;
    const bool protect = state.range(2) == 1;
    const std::string pdf_path = TempPath("bench-text-string-memory.pdf");
    std::size_t text_size = 0;
    bench_support::MeasureInChildren(state, [&] {
        const std::string text = LongText(accented);
        text_size = text.size();
        pagora::Pagora pdf;
        if (protect) pdf.SetProtection(0x1000 | 4, "owner", "user");
        pdf.BeginDoc(pdf_path);
        if (title) pdf.SetDocProperty(text);
        pdf.BeginPage();
        if (!title) pdf.DrawNote(text, 10, 10, 200, 100);
        pdf.EndPage();
        pdf.EndDoc();
        if (pdf.ErrNumber() != 0) std::fprintf(stderr, "%s\n", pdf.ErrDescription().c_str());
        return pdf.ErrNumber() == 0;
    });
    const double text_mb = static_cast<double>(LongText(accented).size()) / 1048576;
    state.counters["text_mb"] = text_mb;
    state.counters["times_text"] = state.counters["grown_mb"] / text_mb;
    state.SetLabel(std::string(title ? "title" : "note") + (accented ? ", UTF-16" : ", plain") +
                   (protect ? ", protected" : ""));
    std::filesystem::remove(pdf_path);
}

// A TrueType font registered without its program: the file is read for its metrics only.
void AddFontNotEmbedded(benchmark::State& state) {
    const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::filesystem::exists(font)) {
        state.SkipWithError("DejaVuSans.ttf is not installed (fonts-dejavu-core)");
        return;
    }
    const std::string pdf_path = TempPath("bench-add-font.pdf");
    for (auto _ : state) {
        state.PauseTiming();
        pagora::Pagora pdf;
        pdf.BeginDoc(pdf_path);
        state.ResumeTiming();
        benchmark::DoNotOptimize(pdf.AddFont(font, "", false, 0));
        state.PauseTiming();
        pdf.EndDoc();
        state.ResumeTiming();
    }
    state.counters["font_kb"] = static_cast<double>(std::filesystem::file_size(font)) / 1024;
    std::filesystem::remove(pdf_path);
}

// The same font loaded by libharu without embedding, in a fresh document per iteration.
void AddFontNotEmbeddedWithLibharu(benchmark::State& state) {
    const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::filesystem::exists(font)) {
        state.SkipWithError("DejaVuSans.ttf is not installed (fonts-dejavu-core)");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        HPDF_Doc pdf = HPDF_New(nullptr, nullptr);
        state.ResumeTiming();
        benchmark::DoNotOptimize(HPDF_LoadTTFontFromFile(pdf, font.c_str(), HPDF_FALSE));
        state.PauseTiming();
        HPDF_Free(pdf);
        state.ResumeTiming();
    }
    state.counters["font_kb"] = static_cast<double>(std::filesystem::file_size(font)) / 1024;
}

// Ten installed fonts of different sizes and outlines (fonts-dejavu-core, fonts-liberation).
const std::string kFirstFonts[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuMathTeXGyre.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSerif-Bold.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSansNarrow-Italic.ttf",
};

// The first AddFont of a process: a fresh child per run begins a document and embeds the font.
void FirstAddFont(benchmark::State& state) {
    const std::string& font = kFirstFonts[state.range(0)];
    if (!std::filesystem::exists(font)) {
        state.SkipWithError("the font is not installed");
        return;
    }
    const std::string pdf_path = TempPath("bench-first-add-font.pdf");
    bench_support::MeasureInChildren(state, [&] {
        pagora::Pagora pdf;
        pdf.BeginDoc(pdf_path);
        const bool ok = !pdf.AddFont(font).empty();
        return ok;
    });
    state.counters["font_kb"] = static_cast<double>(std::filesystem::file_size(font)) / 1024;
    std::filesystem::remove(pdf_path);
}

// The same font loaded and embedded by libharu into a new document, in a fresh child per run.
void FirstAddFontWithLibharu(benchmark::State& state) {
    const std::string& font = kFirstFonts[state.range(0)];
    if (!std::filesystem::exists(font)) {
        state.SkipWithError("the font is not installed");
        return;
    }
    bench_support::MeasureInChildren(state, [&] {
        HPDF_Doc pdf = HPDF_New(nullptr, nullptr);
        const bool ok = HPDF_LoadTTFontFromFile(pdf, font.c_str(), HPDF_TRUE) != nullptr;
        HPDF_Free(pdf);
        return ok;
    });
    state.counters["font_kb"] = static_cast<double>(std::filesystem::file_size(font)) / 1024;
}

// Equal work on both sides: a fresh child per run writes a whole one-page document that draws a
// line in the font, embedded. Ours writes the program at AddFont, libharu while it saves; both
// pay for reading, checking and writing the font. file_kb is the document's size: libharu writes
// the outlines of the glyphs drawn only, ours the whole program.
void FirstFontDocument(benchmark::State& state) {
    const std::string& font = kFirstFonts[state.range(0)];
    if (!std::filesystem::exists(font)) {
        state.SkipWithError("the font is not installed");
        return;
    }
    const std::string pdf_path = TempPath("bench-first-font-document.pdf");
    bench_support::MeasureInChildren(state, [&] {
        pagora::Pagora pdf;
        pdf.BeginDoc(pdf_path);
        const std::string alias = pdf.AddFont(font);
        pdf.BeginPage();
        pdf.SetFont(alias, 12);
        pdf.DrawText(72, 72, "Sphinx of black quartz, judge my vow.");
        pdf.EndPage();
        pdf.EndDoc();
        return !alias.empty() && pdf.ErrNumber() == 0;
    });
    state.counters["font_kb"] = static_cast<double>(std::filesystem::file_size(font)) / 1024;
    state.counters["file_kb"] = static_cast<double>(std::filesystem::file_size(pdf_path)) / 1024;
    std::filesystem::remove(pdf_path);
}

void FirstFontDocumentWithLibharu(benchmark::State& state) {
    const std::string& font = kFirstFonts[state.range(0)];
    if (!std::filesystem::exists(font)) {
        state.SkipWithError("the font is not installed");
        return;
    }
    const std::string pdf_path = TempPath("bench-first-font-document-libharu.pdf");
    bench_support::MeasureInChildren(state, [&] {
        HPDF_Doc pdf = HPDF_New(nullptr, nullptr);
        const char* name = HPDF_LoadTTFontFromFile(pdf, font.c_str(), HPDF_TRUE);
        bool ok = name != nullptr;
        if (ok) {
            HPDF_Page page = HPDF_AddPage(pdf);
            HPDF_Page_SetFontAndSize(page, HPDF_GetFont(pdf, name, "WinAnsiEncoding"), 12);
            HPDF_Page_BeginText(page);
            HPDF_Page_TextOut(page, 72, 770, "Sphinx of black quartz, judge my vow.");
            HPDF_Page_EndText(page);
            ok = HPDF_SaveToFile(pdf, pdf_path.c_str()) == HPDF_OK;
        }
        HPDF_Free(pdf);
        return ok;
    });
    state.counters["font_kb"] = static_cast<double>(std::filesystem::file_size(font)) / 1024;
    state.counters["file_kb"] = static_cast<double>(std::filesystem::file_size(pdf_path)) / 1024;
    std::filesystem::remove(pdf_path);
}

const bool kRegistered = [] {
    benchmark::RegisterBenchmark("pagora/long_text_string", LongTextString)
        ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})
        ->ArgNames({"title", "utf16", "protected"})
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("pagora/add_font_not_embedded", AddFontNotEmbedded)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("libharu/add_font_not_embedded", AddFontNotEmbeddedWithLibharu)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("pagora/first_add_font", FirstAddFont)
        ->DenseRange(0, 9)
        ->ArgName("font")
        ->Iterations(5)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("libharu/first_add_font", FirstAddFontWithLibharu)
        ->DenseRange(0, 9)
        ->ArgName("font")
        ->Iterations(5)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("pagora/first_font_document", FirstFontDocument)
        ->DenseRange(0, 9)
        ->ArgName("font")
        ->Iterations(5)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("libharu/first_font_document", FirstFontDocumentWithLibharu)
        ->DenseRange(0, 9)
        ->ArgName("font")
        ->Iterations(5)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::AddCustomContext("heap trimming", bench_support::TrimSetting());
    bench_support::PeerRatios reporter("pagora");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
