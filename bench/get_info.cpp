// GetInfo on a 2,000-page file with object streams and on a 50 MB file of 20,000 pages,
// beside `qpdf --show-npages` on the same files. Time per call, and the peak resident memory of
// a process that does one call (counter peak_rss_kb; the peer's process is measured the same
// way). The files are made by tools/make-reader-bench-files into $TMPDIR/reader-bench.
//
// Also files of a few kilobytes to a megabyte whose one object stream or cross-reference stream
// expands far past any real stream (to 512 MiB or 1,000 MiB): GetInfo ends with error 7, and its
// peak memory is what the file's size bounds (under 100 MB for a file of 1 MB), beside qpdf's
// on the same files. The bombs are made here, with the tests' file makers.
//
// And a chain of 3,000 updates, each indexed by a cross-reference stream of about a kilobyte that
// decodes to 16 MiB (bomb_chain.pdf): the budget is the file's, so GetInfo ends with error 7
// after a few of them, in a fraction of a second, beside qpdf on the same file.
//
// Run pinned to one core with the default allocator settings, for example:
//   taskset -c 2 build/bench/bench/bench_get_info
#include "bench/child_process.h"
#include "pdf/writer/Pagora.h"
#include "tests/pdf/import/made_files.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string Folder() {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp ? tmp : "/tmp") + "/reader-bench";
}

std::string File(const char* name) {
    static const bool made = [] {
        const std::string command =
            "/usr/bin/python3 " KERBOLT_SOURCE_DIR "/tools/make-reader-bench-files " + Folder();
        return std::system(command.c_str()) == 0;
    }();
    if (!made) std::abort();
    return Folder() + "/" + name;
}

// One page of text whose catalog or index lies in a stream that expands without end.
std::string Bomb(const char* name) {
    using made_files::Deflate;
    using made_files::Objects;
    using made_files::Stream;
    using made_files::ZerosBomb;
    const std::string path = Folder() + "/" + name;
    if (std::filesystem::exists(path)) return path;
    std::filesystem::create_directories(Folder());
    const Objects page = {
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>"},
        {4, Stream("", "BT /F1 12 Tf 72 700 Td (x) Tj ET")},
    };
    std::string file;
    if (std::string(name) == "bomb_chain.pdf") {
        file = made_files::CrossReferenceStreamChain(3000, 16);
    } else if (std::string(name) == "bomb_objstm.pdf") {
        Objects objects(std::next(page.begin()), page.end());
        objects[5] = Stream("/Type /ObjStm /N 1 /First 4 /Filter [/FlateDecode /FlateDecode]",
                            Deflate(ZerosBomb(512)));
        file = made_files::StreamIndexedFile(objects, {{1, {5, 0}}});
    } else {
        const bool twice = std::string(name) == "bomb_xref_twice.pdf";
        file = made_files::StreamIndexedFile(
            page, {}, twice ? "/Filter [/FlateDecode /FlateDecode]" : "/Filter /FlateDecode",
            [twice](const std::string&) {
                // Twice compressed, a few kilobytes; once, a megabyte of Flate data.
                return twice ? Deflate(ZerosBomb(512)) : ZerosBomb(1000);
            });
    }
    std::ofstream(path, std::ios::binary) << file;
    return path;
}

void RunQpdf(const std::string& file) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::freopen("/dev/null", "w", stdout);
        execlp("qpdf", "qpdf", "--show-npages", file.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
}

void GetInfo(benchmark::State& state, const char* name) {
    const bool bomb = std::string(name).rfind("bomb", 0) == 0;
    const std::string file = bomb ? Bomb(name) : File(name);
    int error = 0;
    std::int32_t pages = 0;
    for (auto _ : state) {
        pagora::Pagora pdf; // a fresh cache: every call reads the file
        pages = pdf.GetInfo(file);
        error = pdf.ErrNumber();
        benchmark::DoNotOptimize(pages);
    }
    state.counters["pages"] = pages;
    state.counters["error"] = error;
    state.counters["file_kb"] = static_cast<double>(std::filesystem::file_size(file)) / 1024;
    state.counters["peak_rss_kb"] = static_cast<double>(bench_support::ChildPeakKb([&] {
        pagora::Pagora pdf;
        pdf.GetInfo(file);
    }));
}

void Qpdf(benchmark::State& state, const char* name) {
    const std::string file = std::string(name).rfind("bomb", 0) == 0 ? Bomb(name) : File(name);
    for (auto _ : state)
        RunQpdf(file);
    state.counters["peak_rss_kb"] = static_cast<double>(bench_support::ChildPeakKb([&] {
        std::freopen("/dev/null", "w", stdout);
        execlp("qpdf", "qpdf", "--show-npages", file.c_str(), static_cast<char*>(nullptr));
    }));
}

BENCHMARK_CAPTURE(GetInfo, pages2000_objstm, "pages2000_os.pdf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Qpdf, pages2000_objstm, "pages2000_os.pdf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GetInfo, big50mb, "big50.pdf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Qpdf, big50mb, "big50.pdf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GetInfo, bomb_objstm, "bomb_objstm.pdf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Qpdf, bomb_objstm, "bomb_objstm.pdf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GetInfo, bomb_xref_twice, "bomb_xref_twice.pdf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Qpdf, bomb_xref_twice, "bomb_xref_twice.pdf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GetInfo, bomb_xref_1mb, "bomb_xref_1mb.pdf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Qpdf, bomb_xref_1mb, "bomb_xref_1mb.pdf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GetInfo, bomb_chain, "bomb_chain.pdf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Qpdf, bomb_chain, "bomb_chain.pdf")->Unit(benchmark::kMillisecond);

} // namespace
