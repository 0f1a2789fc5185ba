// A Windows metafile of 1,000, 10,000 and 100,000 drawing records (polylines and polygons of ten
// points under a pen and a brush, 48 bytes each: 4.8 MB at the largest) placed on a page by
// Pagora and converted to SVG by libwmf's wmf2svg (Debian libwmf-bin), each as a fresh process:
// Pagora's work in a forked child, wmf2svg as the program itself. The time is the process's CPU
// time, peak_mb its peak resident memory; "pagora_deflate" writes the page content deflated.
// After the table the reporter prints Pagora's time against libwmf's and the time per tenfold
// records (10 is linear). Run as
//   MALLOC_TRIM_THRESHOLD_=4294967296 taskset -c 3 build/bench/bench/bench_wmf_drawing \
//       --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true
#include "pdf/writer/Pagora.h"

#include "bench/child_process.h"
#include "bench/peer_ratios.h"
#include "bench/wmf_records.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string TempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

using bench_support::Record;
using bench_support::Word;

std::string Words(std::initializer_list<int> values) {
    std::string out;
    for (const int v : values)
        Word(out, v);
    return out;
}

// The metafile of the given number of drawing records, written once per size.
std::string MakeWmf(int records) {
    std::string body;
    Record(body, 0x020B, Words({0, 0}));                                         // window origin
    Record(body, 0x020C, Words({4000, 4000}));                                   // window extent
    Record(body, 0x02FA, Words({0, 3, 0}) + std::string("\x20\x40\x80\x00", 4)); // pen
    Record(body, 0x012D, Words({0}));
    Record(body, 0x02FC, Words({0}) + std::string("\xC0\xD0\xE0\x00", 4) + Words({0})); // brush
    Record(body, 0x012D, Words({1}));
    for (int r = 0; r < records; ++r) {
        std::string params = Words({10});
        for (int k = 0; k < 10; ++k)
            params += Words({(r * 37 + k * 350) % 4000, (r * 53 + (k % 3) * 400) % 4000});
        Record(body, r % 2 == 0 ? 0x0325 : 0x0324, params); // polyline, polygon
    }
    Record(body, 0x0000, "");
    const std::string header = bench_support::WmfHeader(body);
    const std::string path = TempPath("bench-wmf-" + std::to_string(records) + ".wmf");
    std::ofstream(path, std::ios::binary) << header << body;
    return path;
}

template <bool kDeflate> void WithPagora(benchmark::State& state) {
    const std::string wmf = MakeWmf(static_cast<int>(state.range(0)));
    const std::string pdf_path = TempPath("bench-wmf.pdf");
    bench_support::MeasureInChildren(state, [&] {
        pagora::Pagora pdf;
        if (kDeflate) pdf.SetCompression(2);
        pdf.BeginDoc(pdf_path);
        pdf.BeginPage();
        pdf.DrawImage(wmf, 10, 10, 500, 500);
        pdf.EndPage();
        pdf.EndDoc();
        return pdf.ErrNumber() == 0;
    });
    state.counters["input_mb"] = static_cast<double>(std::filesystem::file_size(wmf)) / 1048576;
    std::filesystem::remove(pdf_path);
    std::filesystem::remove(wmf);
}

// wmf2svg as a process of its own: its CPU time and peak resident memory from the kernel.
void WithLibwmf(benchmark::State& state) {
    const std::string wmf = MakeWmf(static_cast<int>(state.range(0)));
    const std::string svg = TempPath("bench-wmf.svg");
    double peak = 0;
    for (auto _ : state) {
        const pid_t pid = fork();
        if (pid == 0) {
            execlp("wmf2svg", "wmf2svg", "-o", svg.c_str(), wmf.c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("wmf2svg failed");
            break;
        }
        const auto seconds = [](const timeval& t) {
            return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
        };
        state.SetIterationTime(seconds(usage.ru_utime) + seconds(usage.ru_stime));
        peak = std::max(peak, static_cast<double>(usage.ru_maxrss) / 1024);
    }
    state.counters["peak_mb"] = peak;
    state.counters["input_mb"] = static_cast<double>(std::filesystem::file_size(wmf)) / 1048576;
    std::filesystem::remove(svg);
    std::filesystem::remove(wmf);
}

const bool kRegistered = [] {
    struct Run {
        const char* name;
        void (*function)(benchmark::State&);
    };
    for (const Run run : {Run{"pagora/wmf_records", WithPagora<false>},
                          Run{"pagora_deflate/wmf_records", WithPagora<true>},
                          Run{"libwmf/wmf_records", WithLibwmf}}) {
        benchmark::RegisterBenchmark(run.name, run.function)
            ->RangeMultiplier(10)
            ->Range(1000, 100000)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace

int main(int argc, char** argv) {
    return bench_support::RunWithRatios(argc, argv, "libwmf");
}
