// The peak memory of a large drawing placed on a page: a Windows metafile of a million records
// (polylines, polygons and poly-polygons of varied sizes and coordinates, with pens and brushes
// changed on the way: about 47 MB) and an EPS file of about 8 MB of paths, colours and line
// styles, each drawn on one page with and without deflate. Each run is a forked child; peak_mb is
// its peak resident memory, grown_mb the growth from the start of the work, input_mb the
// drawing's size, and over_input_mb what the drawing costs beyond its own bytes (the growth less
// the input), which should stay within 16 MB. Run as
//   MALLOC_TRIM_THRESHOLD_=4294967296 taskset -c 3 build/bench/bench/bench_drawing_memory \
//       --benchmark_repetitions=3
#include "pdf/writer/Pagora.h"

#include "bench/child_process.h"
#include "bench/wmf_records.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string TempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

// A fixed sequence of pseudo-random numbers, so that every run draws the same file.
class Numbers {
public:
    int Below(int limit) {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<int>((state_ >> 33) % static_cast<std::uint64_t>(limit));
    }

private:
    std::uint64_t state_ = 0x2545F4914F6CDD1Dull;
};

using bench_support::Record;
using bench_support::Word;

std::string Points(Numbers& numbers, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        Word(out, numbers.Below(8000) - 1000);
        Word(out, numbers.Below(8000) - 1000);
    }
    return out;
}

std::string Pen(Numbers& numbers) {
    std::string params;
    Word(params, numbers.Below(5) | (numbers.Below(3) << 8) | (numbers.Below(3) << 12));
    Word(params, 1 + numbers.Below(20));
    Word(params, 0);
    for (int c = 0; c < 4; ++c)
        params += static_cast<char>(c < 3 ? numbers.Below(256) : 0);
    return params;
}

std::string Brush(Numbers& numbers) {
    std::string params;
    Word(params, numbers.Below(8) == 0 ? 1 : 0); // now and then a hollow brush
    for (int c = 0; c < 4; ++c)
        params += static_cast<char>(c < 3 ? numbers.Below(256) : 0);
    Word(params, 0);
    return params;
}

// A metafile of the given number of records; pens and brushes are replaced as a drawing program
// does it: the new one created and selected, the old one deleted, its slot taken by the next.
std::string MakeWmf(int records) {
    Numbers numbers;
    std::string body;
    Record(body, 0x020B, std::string(4, '\0'));
    std::string extent;
    Word(extent, 6000);
    Word(extent, 6000);
    Record(body, 0x020C, extent);
    int pen = 0;
    int brush = 1;
    int slots = 2;      // objects created so far
    int free_slot = -1; // the one slot a deletion freed, -1 for none
    Record(body, 0x02FA, Pen(numbers));
    Record(body, 0x02FC, Brush(numbers));
    std::string select;
    Word(select, pen);
    Record(body, 0x012D, select);
    Word(select, brush);
    Record(body, 0x012D, select.substr(2));
    int written = 6;
    while (written < records - 1) {
        const int kind = numbers.Below(100);
        if (kind < 4 && written + 3 < records - 1) {
            // A new pen or brush: create, select, delete the old one.
            const bool is_pen = kind < 2;
            int& slot = is_pen ? pen : brush;
            // The new object takes the lowest free slot, as the reader of the file gives it.
            const int fresh = free_slot >= 0 ? free_slot : slots++;
            free_slot = -1;
            Record(body, is_pen ? 0x02FA : 0x02FC, is_pen ? Pen(numbers) : Brush(numbers));
            std::string index;
            Word(index, fresh);
            Record(body, 0x012D, index);
            std::string old;
            Word(old, slot);
            Record(body, 0x01F0, old);
            free_slot = slot;
            slot = fresh;
            written += 3;
        } else if (kind < 6) {
            std::string mode;
            Word(mode, 1 + numbers.Below(2));
            Record(body, 0x0106, mode);
            ++written;
        } else if (kind < 16) {
            const int polygons = 2 + numbers.Below(3);
            std::string params;
            Word(params, polygons);
            std::string points;
            for (int i = 0; i < polygons; ++i) {
                const int count = 3 + numbers.Below(5);
                Word(params, count);
                points += Points(numbers, count);
            }
            Record(body, 0x0538, params + points);
            ++written;
        } else {
            const int count = 2 + numbers.Below(16);
            std::string params;
            Word(params, count);
            Record(body, kind < 58 ? 0x0325 : 0x0324, params + Points(numbers, count));
            ++written;
        }
    }
    Record(body, 0x0000, "");
    const std::string header = bench_support::WmfHeader(body);
    const std::string path = TempPath("bench-drawing-memory.wmf");
    std::ofstream(path, std::ios::binary) << header << body;
    return path;
}

std::string Coordinate(Numbers& numbers) {
    const int value = numbers.Below(60000);
    return std::to_string(value / 100) + "." + std::to_string(value % 100);
}

std::string Fraction(Numbers& numbers) {
    return "0." + std::to_string(numbers.Below(1000));
}

// An EPS file of about the given size: closed and open paths of lines and curves, filled and
// stroked, in grey and CMYK colours, with changing widths, joins and dashes.
std::string MakeEps(std::size_t bytes) {
    Numbers numbers;
    std::string text = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 600 600\n%%EndProlog\n"
                       "%%BeginSetup\n%%EndSetup\n";
    while (text.size() < bytes) {
        const int style = numbers.Below(10);
        if (style < 3) {
            text += Fraction(numbers) + " " + Fraction(numbers) + " " + Fraction(numbers) + " " +
                    Fraction(numbers) + (style == 0 ? " K\n" : " k\n");
        } else if (style < 4) {
            text += Fraction(numbers) + (numbers.Below(2) == 0 ? " g\n" : " G\n");
        } else if (style < 5) {
            text += std::to_string(numbers.Below(3)) + " j " + std::to_string(numbers.Below(3)) +
                    " J " + Coordinate(numbers).substr(0, 3) + " w\n";
        } else if (style < 6) {
            text += numbers.Below(2) == 0 ? "[] 0 d\n"
                                          : "[" + std::to_string(1 + numbers.Below(6)) + " " +
                                                std::to_string(1 + numbers.Below(6)) + "] 0 d\n";
        }
        text += Coordinate(numbers) + " " + Coordinate(numbers) + " m\n";
        const int segments = 2 + numbers.Below(10);
        for (int i = 0; i < segments; ++i) {
            if (numbers.Below(3) == 0) {
                for (int k = 0; k < 6; ++k)
                    text += Coordinate(numbers) + (k < 5 ? " " : " c\n");
            } else {
                text += Coordinate(numbers) + " " + Coordinate(numbers) + " l\n";
            }
        }
        static constexpr const char* kPaints[] = {"f\n", "S\n", "s\n", "b\n", "B\n", "F\n"};
        text += kPaints[numbers.Below(6)];
    }
    text += "%%PageTrailer\n%%Trailer\n%%EOF\n";
    const std::string path = TempPath("bench-drawing-memory.eps");
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// state.range(0): 0 the metafile, 1 the EPS file; state.range(1): 1 with deflate.
void DrawOnPage(benchmark::State& state) {
    const bool eps = state.range(0) == 1;
    const bool deflate = state.range(1) == 1;
    const std::string drawing = eps ? MakeEps(std::size_t{8} << 20) : MakeWmf(1000000);
    const std::string pdf_path = TempPath("bench-drawing-memory.pdf");
    bench_support::MeasureInChildren(state, [&] {
        pagora::Pagora pdf;
        if (deflate) pdf.SetCompression(2);
        pdf.BeginDoc(pdf_path);
        pdf.BeginPage();
        pdf.DrawImage(drawing, 10, 10, 500, 500);
        pdf.EndPage();
        pdf.EndDoc();
        if (pdf.ErrNumber() != 0) std::fprintf(stderr, "%s\n", pdf.ErrDescription().c_str());
        return pdf.ErrNumber() == 0;
    });
    const double input = static_cast<double>(std::filesystem::file_size(drawing)) / 1048576;
    state.counters["input_mb"] = input;
    state.counters["over_input_mb"] = state.counters["grown_mb"] - input;
    state.SetLabel(std::string(eps ? "eps" : "wmf") + (deflate ? ", deflate" : ", no filter"));
    std::filesystem::remove(pdf_path);
    std::filesystem::remove(drawing);
}

const bool kRegistered = [] {
    benchmark::RegisterBenchmark("pagora/drawing_on_page", DrawOnPage)
        ->ArgsProduct({{0, 1}, {0, 1}})
        ->ArgNames({"eps", "deflate"})
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::AddCustomContext("heap trimming", bench_support::TrimSetting());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
