// Importing every page of files of 500 to 8,000 pages (a flat page tree: every page a kid of
// one node; two fonts all pages share, a content stream each) into a new document, one page per
// sheet at its own size, beside `qpdf --empty --pages src.pdf 1-z -- out.pdf` on the same file.
// Both run in a fresh child process; the time is the child's CPU time (user and system), which
// a machine shared with other work disturbs far less than the wall time (wall_ms beside it).
// Counters: per_page (the time over the page count, flat when importing n pages costs O(n)),
// peak_mb (the child's peak resident memory).
//
// Also a page whose 2 KB content stream, compressed twice, expands past a gigabyte: the page
// query and the import refuse it; time and peak memory of a fresh process that tries once.
//
// And a page whose one Flate content stream holds 1, 10 or 100 MB of operators (bigpageN.pdf):
// GetContentPage beside `qpdf --show-object=4 --filtered-stream-data` and `mutool show -b` (both
// write the decoded stream), ImportPage into a new document beside `qpdf --empty --pages` and
// `mutool merge`; time and peak memory of a fresh process each, per tenfold growth read from the
// three sizes.
//
// And the same 100 MB page stored without a filter (bigstored100.pdf), GetContentPage beside
// the same two peers; and 10,000 page queries of one small page (smallpage.pdf) by one object,
// beside 10,000 reads of its content through qpdf's C++ library called directly (where the build
// found it), through pikepdf (the same library under Python) and through mutool's scripting, each
// in one process with the file open: their CPU time less that of the same program reading it no
// time.
//
// And the claims of small files that the reader's budget holds to what the file's size allows,
// each beside qpdf on the same file (`qpdf --empty --pages`, which copies the page, and for the
// page query `qpdf --show-object=5 --filtered-stream-data`), with the peak memory of each:
// - claim_predictor.pdf: a content stream of a few bytes whose row-predictor parameters describe
//   rows of 1.5 GB: read as what the data holds;
// - claim_repeated.pdf: 0.6 MB naming one 3.5 KB stream 100,000 times: refused with error 7
//   once the budget (under 100 MB) is spent;
// - claim_forms.pdf: 1,000 forms of 16 MiB each from a kilobyte each, imported into an archival
//   document (SetPDFa(true)): the forms are checked within the file's budget and the claim
//   dropped after it, in well under a second.
// These are made here with the tests' file makers.
//
// The files are made by bench/make-import-bench-file into $TMPDIR/import-bench. Run pinned to
// one core, for example:
//   taskset -c 2 build/bench/bench/bench_import_page --benchmark_repetitions=3 \
//       --benchmark_enable_random_interleaving=true
#include "bench/child_process.h"
#include "pdf/writer/Pagora.h"
#include "tests/pdf/import/made_files.h"

#include <benchmark/benchmark.h>
#ifdef KERBOLT_BENCH_QPDF
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string Folder() {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp ? tmp : "/tmp") + "/import-bench";
}

std::string File(const std::string& name) {
    static const bool made = [] {
        const std::string command =
            "/usr/bin/python3 " KERBOLT_SOURCE_DIR "/bench/make-import-bench-file " + Folder();
        return std::system(command.c_str()) == 0;
    }();
    if (!made) std::abort();
    return Folder() + "/" + name;
}

std::string Source(const benchmark::State& state) {
    return File("pages" + std::to_string(state.range(0)) + ".pdf");
}

std::string Output() {
    return Folder() + "/out.pdf";
}

bool ImportAll(const std::string& source, const std::string& out) {
    pagora::Pagora pdf;
    const std::int32_t pages = pdf.GetInfo(source);
    pdf.SetPaperSize(255, 612, 792);
    pdf.BeginDoc(out);
    for (std::int32_t page = 1; page <= pages; ++page) {
        pdf.BeginPage();
        pdf.ImportPage(source, page, 0, 0);
        pdf.EndPage();
    }
    pdf.EndDoc();
    return pdf.ErrNumber() == 0 && pages > 0;
}

void PerPage(benchmark::State& state) {
    state.counters["per_page"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

void ImportPages(benchmark::State& state) {
    const std::string source = Source(state);
    bench_support::MeasureInChildren(state, [&] { return ImportAll(source, Output()); });
    PerPage(state);
}

using bench_support::MeasureProgram;
using bench_support::RunProgram;

void Qpdf(benchmark::State& state) {
    MeasureProgram(state, {"qpdf", "--empty", "--pages", Source(state), "1-z", "--", Output()});
    PerPage(state);
}

// A page of state.range(0) megabytes: kind "bigpage" (Flate) or "bigstored" (no filter).
std::string BigPage(const benchmark::State& state, const char* kind = "bigpage") {
    return File(kind + std::to_string(state.range(0)) + ".pdf");
}

void BigContent(benchmark::State& state, const char* kind) {
    const std::string source = BigPage(state, kind);
    bench_support::MeasureInChildren(state, [&] {
        pagora::Pagora pdf;
        if (pdf.GetInfo(source) != 1) return false;
        const std::string text = pdf.GetContentPage(source, 1);
        return text.size() > (static_cast<std::size_t>(state.range(0)) << 20) / 2;
    });
}

void BigImport(benchmark::State& state) {
    const std::string source = BigPage(state);
    bench_support::MeasureInChildren(state, [&] {
        pagora::Pagora pdf;
        if (pdf.GetInfo(source) != 1) return false;
        pdf.BeginDoc(Output());
        pdf.BeginPage();
        pdf.ImportPage(source, 1, 0, 0);
        pdf.EndPage();
        pdf.EndDoc();
        return pdf.ErrNumber() == 0;
    });
}

void QpdfShow(benchmark::State& state, const char* kind) {
    MeasureProgram(state,
                   {"qpdf", "--show-object=4", "--filtered-stream-data", BigPage(state, kind)});
}

void MutoolShow(benchmark::State& state, const char* kind) {
    MeasureProgram(state, {"mutool", "show", "-b", BigPage(state, kind), "4"});
}

// The page query of a small page, called kSmallCalls times by one object.
constexpr int kSmallCalls = 10000;

void SmallCalls(benchmark::State& state) {
    const std::string source = File("smallpage.pdf");
    bench_support::MeasureInChildren(state, [&] {
        pagora::Pagora pdf;
        if (pdf.GetInfo(source) != 1) return false;
        std::size_t total = 0;
        for (int i = 0; i < kSmallCalls; ++i)
            total += pdf.GetContentPage(source, 1).size();
        return total > 0;
    });
}

// A peer's kSmallCalls reads of the small page's content in one process, with the file open:
// the CPU time of a run that reads it kSmallCalls times less that of a run that opens the file
// and reads it no time, so that neither the interpreter's start nor the opening counts. The
// library under pikepdf reads the stream from the file on each call, as mutool's does.
void PeerSmallCalls(benchmark::State& state, const std::vector<std::string>& program) {
    const std::string source = File("smallpage.pdf");
    for (auto _ : state) {
        auto with = [&](int calls) {
            std::vector<std::string> args = program;
            args.push_back(source);
            args.push_back(std::to_string(calls));
            return RunProgram(args);
        };
        const bench_support::ProgramRun none = with(0);
        const bench_support::ProgramRun all = with(kSmallCalls);
        if (!none.ok || !all.ok) {
            state.SkipWithError("the peer failed");
            break;
        }
        state.SetIterationTime(std::max(all.seconds - none.seconds, 0.0));
    }
}

void PikepdfSmallCalls(benchmark::State& state) {
    PeerSmallCalls(state, {"/usr/bin/python3", "-c",
                           "import pikepdf, sys\n"
                           "pdf = pikepdf.open(sys.argv[1])\n"
                           "contents = pdf.pages[0].Contents\n"
                           "total = 0\n"
                           "for _ in range(int(sys.argv[2])):\n"
                           "    total += len(contents.read_bytes())\n"});
}

void MutoolSmallCalls(benchmark::State& state) {
    const std::string script = Folder() + "/small_calls.js";
    std::ofstream(script) << "var doc = new PDFDocument(scriptArgs[0]);\n"
                             "var total = 0;\n"
                             "for (var i = 0; i < parseInt(scriptArgs[1]); ++i)\n"
                             "    total += doc.findPage(0).get('Contents').readStream().length;\n";
    PeerSmallCalls(state, {"mutool", "run", script});
}

#ifdef KERBOLT_BENCH_QPDF
// kSmallCalls reads of the small page's decoded content through qpdf's own library, called
// directly with the file open: the CPU time of a child that reads it kSmallCalls times less that
// of one that opens the file and reads it no time, so that only the calls count.
void QpdfLibrarySmallCalls(benchmark::State& state) {
    const std::string source = File("smallpage.pdf");
    const auto reads = [&source](int calls) {
        return [&source, calls] {
            QPDF pdf;
            pdf.processFile(source.c_str());
            QPDFObjectHandle contents =
                QPDFPageDocumentHelper(pdf).getAllPages().at(0).getObjectHandle().getKey(
                    "/Contents");
            std::size_t total = 0;
            for (int i = 0; i < calls; ++i)
                total += contents.getStreamData(qpdf_dl_generalized)->getSize();
            return calls == 0 || total > 0;
        };
    };
    for (auto _ : state) {
        const bench_support::ChildRun none = bench_support::RunInChild(reads(0));
        const bench_support::ChildRun all = bench_support::RunInChild(reads(kSmallCalls));
        if (!none.ok || !all.ok) {
            state.SkipWithError("the child failed");
            break;
        }
        state.SetIterationTime(std::max(all.seconds - none.seconds, 0.0));
    }
}
#endif

void QpdfPages(benchmark::State& state) {
    MeasureProgram(state, {"qpdf", "--empty", "--pages", BigPage(state), "1-z", "--", Output()});
}

void MutoolMerge(benchmark::State& state) {
    MeasureProgram(state, {"mutool", "merge", "-o", Output(), BigPage(state)});
}

bool ReadBomb(bool import) {
    const std::string bomb = File("bomb.pdf");
    pagora::Pagora pdf;
    if (pdf.GetInfo(bomb) != 1) return false;
    try {
        if (import) {
            pdf.BeginDoc(Output());
            pdf.BeginPage();
            pdf.ImportPage(bomb, 1, 0, 0);
        } else {
            pdf.GetContentPage(bomb, 1);
        }
    } catch (const pagora::PdfError& error) {
        return error.Number() == 7; // refused, as it must be
    }
    return false;
}

void RefuseBomb(benchmark::State& state) {
    const bool import = state.range(0) != 0;
    bench_support::MeasureInChildren(state, [import] { return ReadBomb(import); });
}

// A file of the claims made with the tests' makers, once.
std::string Claim(const std::string& name) {
    const std::string path = Folder() + "/" + name;
    if (std::filesystem::exists(path)) return path;
    std::filesystem::create_directories(Folder());
    std::string bytes;
    if (name == "claim_predictor.pdf") bytes = made_files::PredictorClaim(3000000);
    if (name == "claim_repeated.pdf") bytes = made_files::RepeatedContent(100000);
    if (name == "claim_forms.pdf") bytes = made_files::ManyForms(1000, 16);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// The page query of a claim: its text, or error 7 where the claim passes the budget.
void ClaimQuery(benchmark::State& state, const char* name) {
    const std::string source = Claim(name);
    bench_support::MeasureInChildren(state, [&] {
        pagora::Pagora pdf;
        if (pdf.GetInfo(source) != 1) return false;
        try {
            pdf.GetContentPage(source, 1);
        } catch (const pagora::PdfError& error) {
            return error.Number() == 7;
        }
        return true;
    });
}

// The import of a claim, archival for the forms.
void ClaimImport(benchmark::State& state, const char* name) {
    const std::string source = Claim(name);
    bench_support::MeasureInChildren(state, [&] {
        pagora::Pagora pdf;
        if (pdf.GetInfo(source) != 1) return false;
        pdf.SetPDFa(std::string(name) == "claim_forms.pdf");
        pdf.BeginDoc(Output());
        pdf.BeginPage();
        try {
            pdf.ImportPage(source, 1, 0, 0);
        } catch (const pagora::PdfError& error) {
            return error.Number() == 7;
        }
        pdf.EndPage();
        pdf.EndDoc();
        return true;
    });
}

// qpdf on a claim; a warning or an error of its own still ends the run, so its exit status is
// not asked for.
void QpdfClaim(benchmark::State& state, const char* name, bool query) {
    const std::string source = Claim(name);
    std::vector<std::string> args = {"qpdf", "--empty", "--pages", source, "1", "--", Output()};
    if (query) args = {"qpdf", "--show-object=5", "--filtered-stream-data", source};
    MeasureProgram(state, args, bench_support::ExitStatus::kAny);
}

// Every row is timed by its own child process, in milliseconds.
void ChildTimed(benchmark::internal::Benchmark* b) {
    b->UseManualTime()->Unit(benchmark::kMillisecond);
}

void PageCounts(benchmark::internal::Benchmark* b) {
    for (const int pages : {500, 1000, 2000, 4000, 8000})
        b->Arg(pages);
    ChildTimed(b);
}

void Megabytes(benchmark::internal::Benchmark* b) {
    for (const int megabytes : {1, 10, 100})
        b->Arg(megabytes);
    ChildTimed(b);
}

BENCHMARK(ImportPages)->Name("ImportPage/flat")->Apply(PageCounts);
BENCHMARK(Qpdf)->Name("Qpdf/flat")->Apply(PageCounts);
BENCHMARK_CAPTURE(BigContent, bigpage, "bigpage")->Name("GetContentPage/bigpage")->Apply(Megabytes);
BENCHMARK_CAPTURE(QpdfShow, bigpage, "bigpage")->Name("QpdfShow/bigpage")->Apply(Megabytes);
BENCHMARK_CAPTURE(MutoolShow, bigpage, "bigpage")->Name("MutoolShow/bigpage")->Apply(Megabytes);
BENCHMARK_CAPTURE(BigContent, bigstored, "bigstored")
    ->Name("GetContentPage/bigstored")
    ->Arg(100)
    ->Apply(ChildTimed);
BENCHMARK_CAPTURE(QpdfShow, bigstored, "bigstored")
    ->Name("QpdfShow/bigstored")
    ->Arg(100)
    ->Apply(ChildTimed);
BENCHMARK_CAPTURE(MutoolShow, bigstored, "bigstored")
    ->Name("MutoolShow/bigstored")
    ->Arg(100)
    ->Apply(ChildTimed);
BENCHMARK(SmallCalls)->Name("GetContentPage/small10000")->Apply(ChildTimed);
#ifdef KERBOLT_BENCH_QPDF
BENCHMARK(QpdfLibrarySmallCalls)->Name("QpdfLibrary/small10000")->Apply(ChildTimed);
#endif
BENCHMARK(PikepdfSmallCalls)->Name("Pikepdf/small10000")->Apply(ChildTimed);
BENCHMARK(MutoolSmallCalls)->Name("MutoolRun/small10000")->Apply(ChildTimed);
BENCHMARK(BigImport)->Name("ImportPage/bigpage")->Apply(Megabytes);
BENCHMARK(QpdfPages)->Name("QpdfPages/bigpage")->Apply(Megabytes);
BENCHMARK(MutoolMerge)->Name("MutoolMerge/bigpage")->Apply(Megabytes);
BENCHMARK(RefuseBomb)->Name("Bomb/GetContentPage")->Arg(0)->Apply(ChildTimed);
BENCHMARK(RefuseBomb)->Name("Bomb/ImportPage")->Arg(1)->Apply(ChildTimed);

BENCHMARK_CAPTURE(ClaimQuery, predictor, "claim_predictor.pdf")
    ->Name("Claim/GetContentPage/predictor")
    ->Apply(ChildTimed);
BENCHMARK_CAPTURE(QpdfClaim, predictor, "claim_predictor.pdf", true)
    ->Name("Claim/QpdfShow/predictor")
    ->Apply(ChildTimed);
BENCHMARK_CAPTURE(ClaimImport, predictor, "claim_predictor.pdf")
    ->Name("Claim/ImportPage/predictor")
    ->Apply(ChildTimed);
BENCHMARK_CAPTURE(QpdfClaim, predictor_pages, "claim_predictor.pdf", false)
    ->Name("Claim/QpdfPages/predictor")
    ->Apply(ChildTimed);
BENCHMARK_CAPTURE(ClaimQuery, repeated, "claim_repeated.pdf")
    ->Name("Claim/GetContentPage/repeated")
    ->Apply(ChildTimed);
BENCHMARK_CAPTURE(ClaimImport, repeated, "claim_repeated.pdf")
    ->Name("Claim/ImportPage/repeated")
    ->Apply(ChildTimed);
BENCHMARK_CAPTURE(QpdfClaim, repeated, "claim_repeated.pdf", false)
    ->Name("Claim/QpdfPages/repeated")
    ->Apply(ChildTimed);
BENCHMARK_CAPTURE(ClaimImport, forms, "claim_forms.pdf")
    ->Name("Claim/ImportPageArchival/forms1000")
    ->Apply(ChildTimed);
BENCHMARK_CAPTURE(QpdfClaim, forms, "claim_forms.pdf", false)
    ->Name("Claim/QpdfPages/forms1000")
    ->Apply(ChildTimed);

} // namespace
