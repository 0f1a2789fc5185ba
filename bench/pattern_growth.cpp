// Patterns whose cost must follow their number, each at three sizes a decade apart in one run:
//   tilings            tiling patterns defined and each painted once on the page;
//   gradients          gradients defined and each painted once on the page;
//   tilings_in_object  tiling patterns defined and each painted once inside one reusable object,
//                      which writes a copy of every one for the object's space;
//   gradients_defined  gradients defined and never painted;
//   gradient_page_sizes one gradient painted on as many pages, each of a height of its own, which
//                      takes a copy of the gradient for every page;
//   objects_early_gradients, objects_early_tilings  reusable objects, each painting with a
//                      pattern of its own, all recorded before the first page and painted at the
//                      end, a thousand to a page of another size than the one they were recorded
//                      beside (a copy of each for that space): peak_mb is what they hold until
//                      then.
//   objects_one_page   the tiling objects recorded early, all painted on one page of another
//                      size: each object painted is looked for among those the page names.
// libharu has no patterns, so no peer runs beside them. Each run writes its whole document in a
// forked child; the time is the child's CPU time, peak_mb / grown_mb its peak resident memory
// (grown_mb counts from the start of the work) and file_mb the size of the file written. After
// the table the reporter prints the time and the file's size per tenfold work (10 is linear): a
// page names only the patterns and objects it paints, so neither grows faster than the work.
// Run as
//   taskset -c 5 build/bench/bench/bench_pattern_growth --benchmark_repetitions=3
#include "pdf/writer/Pagora.h"

#include "bench/child_process.h"
#include "bench/peer_ratios.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <limits>
#include <string>
#include <system_error>

namespace {

std::string OutputPath() {
    return (std::filesystem::temp_directory_path() / "bench-pattern-growth.pdf").string();
}

std::string Alias(int i) {
    return "Pattern" + std::to_string(i);
}

void DefineTiling(pagora::Pagora& pdf, int i) {
    pdf.BeginTiling(Alias(i), 0, 0, 10, 10, 10, 10);
    pdf.SetColorFill("red");
    pdf.DrawRect(0, 0, 5, 5, 5);
    pdf.EndTiling();
}

void DefineGradient(pagora::Pagora& pdf, int i) {
    pdf.AddGradient(Alias(i), i % 2, "blue", "white", 0, 0, 0, 100, 0, 50);
}

void Paint(pagora::Pagora& pdf, int i) {
    pdf.SetColorFill(Alias(i));
    pdf.DrawRect(static_cast<float>(i % 50 * 10), static_cast<float>(i / 50 % 80 * 10), 10, 10, 5);
}

template <void (*Define)(pagora::Pagora&, int)> bool DefinedAndPainted(int count) {
    pagora::Pagora pdf;
    pdf.BeginDoc(OutputPath());
    pdf.BeginPage();
    for (int i = 0; i < count; ++i) {
        Define(pdf, i);
        Paint(pdf, i);
    }
    pdf.EndPage();
    pdf.EndDoc();
    return pdf.ErrNumber() == 0;
}

bool TilingsInObject(int count) {
    pagora::Pagora pdf;
    pdf.BeginDoc(OutputPath());
    for (int i = 0; i < count; ++i)
        DefineTiling(pdf, i);
    pdf.BeginObject("Sheet");
    for (int i = 0; i < count; ++i)
        Paint(pdf, i);
    pdf.EndObject();
    pdf.BeginPage();
    pdf.DrawObject("Sheet");
    pdf.EndPage();
    pdf.EndDoc();
    return pdf.ErrNumber() == 0;
}

bool GradientsDefined(int count) {
    pagora::Pagora pdf;
    pdf.BeginDoc(OutputPath());
    for (int i = 0; i < count; ++i)
        DefineGradient(pdf, i);
    pdf.BeginPage();
    pdf.EndPage();
    pdf.EndDoc();
    return pdf.ErrNumber() == 0;
}

bool GradientOnPageSizes(int count) {
    pagora::Pagora pdf;
    pdf.BeginDoc(OutputPath());
    DefineGradient(pdf, 0);
    for (int i = 0; i < count; ++i) {
        // Heights a hundredth of a point apart, all distinct.
        pdf.SetPaperSize(255, 300, 400 + static_cast<float>(i) / 100);
        pdf.BeginPage();
        Paint(pdf, 0);
        pdf.EndPage();
    }
    pdf.EndDoc();
    return pdf.ErrNumber() == 0;
}

template <void (*Define)(pagora::Pagora&, int), int kPerPage = 1000>
bool ObjectsRecordedEarly(int count) {
    pagora::Pagora pdf;
    pdf.BeginDoc(OutputPath());
    for (int i = 0; i < count; ++i) {
        Define(pdf, i);
        pdf.BeginObject(Alias(i));
        Paint(pdf, i);
        pdf.EndObject();
    }
    pdf.SetPaperSize(255, 500, 900);
    for (int i = 0; i < count; ++i) {
        if (i % kPerPage == 0) pdf.BeginPage();
        pdf.DrawObject(Alias(i));
    }
    pdf.EndPage();
    pdf.EndDoc();
    return pdf.ErrNumber() == 0;
}

template <bool (*Write)(int)> void Grown(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    bench_support::MeasureInChildren(state, [&] { return Write(size); });
    // What the document takes on disk grows with its work as its time should.
    std::error_code error;
    const auto bytes = std::filesystem::file_size(OutputPath(), error);
    if (!error) state.counters["file_mb"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
    std::filesystem::remove(OutputPath());
}

const bool kRegistered = [] {
    struct Run {
        const char* name;
        void (*function)(benchmark::State&);
    };
    for (const Run run : {
             Run{"pagora/tilings", Grown<DefinedAndPainted<DefineTiling>>},
             Run{"pagora/gradients", Grown<DefinedAndPainted<DefineGradient>>},
             Run{"pagora/tilings_in_object", Grown<TilingsInObject>},
             Run{"pagora/gradients_defined", Grown<GradientsDefined>},
             Run{"pagora/gradient_page_sizes", Grown<GradientOnPageSizes>},
             Run{"pagora/objects_early_gradients", Grown<ObjectsRecordedEarly<DefineGradient>>},
             Run{"pagora/objects_early_tilings", Grown<ObjectsRecordedEarly<DefineTiling>>},
             Run{"pagora/objects_one_page",
                 Grown<ObjectsRecordedEarly<DefineTiling, std::numeric_limits<int>::max()>>},
         }) {
        benchmark::RegisterBenchmark(run.name, run.function)
            ->Arg(1000)
            ->Arg(10000)
            ->Arg(100000)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace

int main(int argc, char** argv) {
    return bench_support::RunWithRatios(argc, argv, "pagora");
}
