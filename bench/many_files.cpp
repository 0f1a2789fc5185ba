// One object reading page 1 of many distinct files (2,000 and 20,000), and importing page 1 of
// each into one document: the time per file must not grow with the files already read (at most
// 12 times the time for ten times the files), and what the object holds afterwards stays within
// the reader's budget (counter held_mb, the allocator's bytes in use after the run, and the peak
// resident memory of a process doing the same, peak_rss_kb). Beside it, qpdf's own library reads
// page 1 of the same files (a QPDF object per file, as a program reading many files would), where
// the build found it.
//
// Each file declares 20,000 objects in a cross-reference stream (an index of about 160 KB read
// into memory) and has a page of a few lines; the files are hard links of one file under distinct
// names, made under $TMPDIR/many-files-bench.
//
// Run pinned to one core with the Release bench preset, for example:
//   taskset -c 2 build/bench/bench/bench_many_files
#include "bench/child_process.h"
#include "pdf/writer/Pagora.h"
#include "tests/pdf/import/made_files.h"

#include <benchmark/benchmark.h>
#ifdef KERBOLT_BENCH_QPDF
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#endif

#include <malloc.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kDeclared = 20'000;

std::string Folder() {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp ? tmp : "/tmp") + "/many-files-bench";
}

std::string OneFile() {
    return made_files::DeclaringFile(kDeclared,
                                     "BT /F1 12 Tf 72 700 Td (page one) Tj ET\n0 0 m 9 9 l S\n");
}

// The names of count distinct files, made once.
const std::vector<std::string>& Files(int count) {
    static std::vector<std::string> names;
    if (static_cast<int>(names.size()) >= count) return names;
    std::filesystem::create_directories(Folder());
    const std::string first = Folder() + "/f0.pdf";
    if (!std::filesystem::exists(first)) std::ofstream(first, std::ios::binary) << OneFile();
    for (int k = static_cast<int>(names.size()); k < count; ++k) {
        const std::string name = Folder() + "/f" + std::to_string(k) + ".pdf";
        if (!std::filesystem::exists(name)) std::filesystem::create_hard_link(first, name);
        names.push_back(name);
    }
    return names;
}

double HeapMb() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1 << 20);
}

void ReadFirstPages(int count) {
    const std::vector<std::string>& files = Files(count);
    pagora::Pagora pdf;
    std::size_t total = 0;
    for (int k = 0; k < count; ++k) {
        if (pdf.GetInfo(files[static_cast<std::size_t>(k)]) != 1) std::abort();
        total += pdf.GetContentPage(files[static_cast<std::size_t>(k)], 1).size();
    }
    benchmark::DoNotOptimize(total);
}

void ImportFirstPages(int count) {
    const std::vector<std::string>& files = Files(count);
    pagora::Pagora pdf;
    pdf.BeginDoc(Folder() + "/out.pdf");
    pdf.BeginPage();
    for (int k = 0; k < count; ++k)
        pdf.ImportPage(files[static_cast<std::size_t>(k)], 1, 10, 10, 20, 20);
    pdf.EndPage();
    pdf.EndDoc();
    if (pdf.ErrNumber() != 0) std::abort();
}

void Pagora(benchmark::State& state, void (*run)(int)) {
    const auto count = static_cast<int>(state.range(0));
    Files(count);
    for (auto _ : state)
        run(count);
    // What the object holds once every file was read, counted by the allocator.
    const double before = HeapMb();
    {
        const std::vector<std::string>& files = Files(count);
        pagora::Pagora pdf;
        for (int k = 0; k < count; ++k)
            pdf.GetInfo(files[static_cast<std::size_t>(k)]);
        state.counters["held_mb"] = HeapMb() - before;
    }
    state.counters["peak_rss_kb"] =
        static_cast<double>(bench_support::ChildPeakKb([&] { run(count); }));
    state.counters["files"] = count;
}

void ReadFirstPage(benchmark::State& state) {
    Pagora(state, ReadFirstPages);
}

void ImportFirstPage(benchmark::State& state) {
    Pagora(state, ImportFirstPages);
}

BENCHMARK(ReadFirstPage)->Arg(2'000)->Arg(20'000)->Unit(benchmark::kMillisecond);
BENCHMARK(ImportFirstPage)->Arg(2'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

#ifdef KERBOLT_BENCH_QPDF
void QpdfReadFirstPage(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    const std::vector<std::string>& files = Files(count);
    for (auto _ : state) {
        std::size_t total = 0;
        for (int k = 0; k < count; ++k) {
            QPDF pdf;
            pdf.processFile(files[static_cast<std::size_t>(k)].c_str());
            total += QPDFPageDocumentHelper(pdf)
                         .getAllPages()
                         .at(0)
                         .getObjectHandle()
                         .getKey("/Contents")
                         .getStreamData(qpdf_dl_generalized)
                         ->getSize();
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["files"] = count;
}
BENCHMARK(QpdfReadFirstPage)->Arg(2'000)->Arg(20'000)->Unit(benchmark::kMillisecond);
#endif

} // namespace
