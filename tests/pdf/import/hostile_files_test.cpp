// Hostile and unusual source documents made in the test: streams of every kind that expand a
// thousandfold, page trees as deep as they have pages, pages without a usable MediaBox,
// predictors and filters of every kind the reader decodes, damaged object streams and nesting,
// junk around the file, long chains of updates; each read as the other readers read it, or
// refused with a numbered error that says what is wrong, and every import a valid file.
#include "pdf/import/page_import.h"
#include "pdf/import/source_document.h"
#include "pdf/import/stream_filters.h"
#include "pdf/writer/Pagora.h"
#include "tests/pdf/import/made_files.h"
#include "tests/pdf/import/reader_corpus.h"
#include "tests/support/fixed_host.h"
#include "tests/support/pdf_inspect.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_labels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using made_files::Deflate;
using made_files::Objects;
using made_files::Stream;
using reader_testing::Check;
using reader_testing::PageText;
using reader_testing::QpdfContent;
using testing_support::ReadFileBytes;
using testing_support::RunCommand;
using testing_support::ShellQuoted;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

const std::string kFont = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

std::string TextContent(const std::string& words, int lines = 1) {
    std::string content;
    for (int i = 0; i < lines; ++i) {
        content += "BT /F1 12 Tf 72 " + std::to_string(700 - 14 * i) + " Td (" + words + " " +
                   std::to_string(i) + ") Tj ET\n";
    }
    return content;
}

// One page of text; its content object is 5 and the font 4.
Objects OnePage(const std::string& content_body, const std::string& page_extra = "") {
    return {
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 "
            "0 R >> >> /Contents 5 0 R " +
                page_extra + " >>"},
        {4, kFont},
        {5, content_body},
    };
}

std::string Written(const TempDir& dir, const std::string& name, const std::string& bytes) {
    const std::string path = dir.File(name);
    WriteFileBytes(path, bytes);
    return path;
}

struct Import {
    int error = 0;
    std::string description;
    std::int64_t size_before = 0, size_after = 0;
};

// Pages imported one to a sheet of the page's size; the error raised, if any, and the output's
// size before and after the failing import.
Import ImportPages(const std::string& source, const std::vector<int>& pages,
                   const std::string& out) {
    Import result;
    pagora::Pagora pdf(testing_support::MakeFixedHost());
    pdf.SetPaperSize(255, 612, 792);
    pdf.BeginDoc(out);
    for (const int page : pages) {
        pdf.BeginPage();
        result.size_before = pdf.FileSize();
        try {
            pdf.ImportPage(source, page, 0, 0);
        } catch (const pagora::PdfError& error) {
            result.error = error.Number();
            result.description = error.Description();
            result.size_after = pdf.FileSize();
        }
        pdf.EndPage();
        if (result.error != 0) break;
    }
    pdf.EndDoc();
    return result;
}

int QpdfPages(const std::string& file) {
    const auto result = RunCommand("qpdf --show-npages " + ShellQuoted(file) + " 2>/dev/null");
    return result.out.empty() ? -1 : std::stoi(result.out);
}

// ---- Every stream the reader decodes is bounded ------------------------------------------------

// A chain of two Flate filters over a gigabyte-sized stream: a few kilobytes.
std::string TwiceCompressedBomb() {
    return Deflate(made_files::ZerosBomb(512));
}

struct Bomb {
    const char* name;
    std::function<std::string()> file;
    int most_pages; // the pages read before the stream that passes its bound
};

class BoundedStreams : public testing::TestWithParam<Bomb> {};

// Each kind of stream GetInfo decodes, made to expand far past any real stream: the reading ends
// with error 7 (the stream's bound passed) before the memory is taken, and the page count says
// what was read before.
TEST_P(BoundedStreams, GetInfoEndsWithErrorSeven) {
    TempDir dir;
    const std::string file = GetParam().file();
    const std::string path = Written(dir, "bomb.pdf", file);
    pagora::Pagora pdf(testing_support::MakeFixedHost());
    EXPECT_LE(pdf.GetInfo(path), GetParam().most_pages);
    EXPECT_EQ(pdf.ErrNumber(), 7) << pdf.ErrDescription();
    EXPECT_NE(pdf.ErrDescription().find("expands"), std::string::npos) << pdf.ErrDescription();
}

std::string ObjectStreamBomb() {
    // The catalog inside an object stream that expands from a few kilobytes to 512 MiB.
    Objects objects = {
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"},
        {5, Stream("/Type /ObjStm /N 1 /First 4 /Filter [/FlateDecode /FlateDecode]",
                   TwiceCompressedBomb())},
    };
    return made_files::StreamIndexedFile(objects, {{1, {5, 0}}});
}

std::string CrossReferenceStreamBomb(bool twice) {
    return made_files::StreamIndexedFile(
        OnePage(Stream("", TextContent("x"))), {},
        twice ? "/Filter [/FlateDecode /FlateDecode]" : "/Filter /FlateDecode",
        [twice](const std::string&) {
            // A megabyte of Flate data: the largest stream a file of 1 MB can hold.
            return twice ? TwiceCompressedBomb() : made_files::ZerosBomb(1000);
        });
}

// Sixty pages, each alone in an object stream that decodes to 1 MiB: every stream is small, and
// together they pass the budget of the whole file.
std::string ManyObjectStreams() {
    Objects objects = {{1, "<< /Type /Catalog /Pages 2 0 R >>"}};
    std::string kids;
    std::map<int, std::pair<int, int>> packed;
    for (int k = 0; k < 60; ++k) {
        const int page = 100 + k;
        kids += std::to_string(page) + " 0 R ";
        const std::string padding(1 << 20, ' ');
        objects[200 + k] = made_files::ObjectStream(
            {{page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>" + padding}});
        packed[page] = {200 + k, 0};
    }
    objects[2] = "<< /Type /Pages /Kids [" + kids + "] /Count 60 >>";
    return made_files::StreamIndexedFile(objects, packed);
}

INSTANTIATE_TEST_SUITE_P(Kinds, BoundedStreams,
                         testing::Values(Bomb{"ObjectStream", ObjectStreamBomb, 0},
                                         Bomb{"CrossReferenceStream",
                                              [] { return CrossReferenceStreamBomb(true); }, 0},
                                         Bomb{"MegabyteCrossReferenceStream",
                                              [] { return CrossReferenceStreamBomb(false); }, 0},
                                         Bomb{"ObjectStreamsTogether", ManyObjectStreams, 59}),
                         [](const auto& info) { return std::string(info.param.name); });

// The budget of a reading follows the file's size, with room for real content below it, and no
// decoder takes memory past what is given it: each stops at its bound, whatever its filter.
TEST(BoundedStreams, EveryDecoderStopsAtTheBound) {
    using pagora::detail::DecodeFilters;
    using pagora::detail::ReadingBudget;
    EXPECT_EQ(ReadingBudget(0), 48u << 20);
    EXPECT_EQ(ReadingBudget(1 << 20), 96u << 20); // a file of 1 MB costs at most about 100 MB
    EXPECT_EQ(ReadingBudget(-1), 48u << 20);
    EXPECT_GE(ReadingBudget(std::int64_t{1} << 40), std::size_t{48} << 40);
    std::string runs;
    for (int i = 0; i < 40'000; ++i)
        runs += "\x81\x20"; // 128 blanks from two bytes
    struct Case {
        const char* filter;
        std::string data;
        std::size_t size; // decoded
    };
    const Case cases[] = {
        {"/FlateDecode", made_files::ZerosBomb(8), 8u << 20},
        {"/RunLengthDecode", runs, 40'000u * 128},
        {"/LZW", made_files::LzwEncode(std::string(2u << 20, ' '), true), 2u << 20},
        {"[/AHx /Fl]", "78DA" + std::string(8, '0') + ">", 0}, // damaged, never bounded
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        const std::vector<std::uint8_t> data(c.data.begin(), c.data.end());
        try {
            DecodeFilters(data, c.filter, {}, 1u << 20);
            ADD_FAILURE() << "decoded";
        } catch (const pagora::PdfError& error) {
            EXPECT_EQ(error.Number(), c.size == 0 ? 321 : 7);
        }
        if (c.size == 0) continue;
        // Within a bound that holds it, the same data decodes whole.
        const auto whole = DecodeFilters(data, c.filter, {}, 64u << 20);
        ASSERT_TRUE(whole.has_value());
        EXPECT_EQ(whole->size(), c.size);
        // Measured before the memory was taken: the buffer holds the output and little more.
        EXPECT_LT(whole->capacity(), c.size + 1024);
    }
}

// ---- One walk of the page tree, any depth
// ----------------------------------------------------------

// A chain-shaped tree: node k holds page k and node k + 1, so page k lies k levels deep. The
// root gives the box and turn; every `box_every`-th node gives a box of its own.
std::string ChainTree(int pages, int box_every) {
    Objects objects = {{1, "<< /Type /Catalog /Pages 10 0 R >>"}, {4, kFont}};
    objects[5] = Stream("", TextContent("Deep page"));
    const int node0 = 10;
    const int page0 = node0 + pages;
    for (int k = 0; k < pages; ++k) {
        std::string node = "<< /Type /Pages /Kids [" + std::to_string(page0 + k) + " 0 R";
        if (k + 1 < pages) node += " " + std::to_string(node0 + k + 1) + " 0 R";
        node += "] /Count " + std::to_string(pages - k);
        if (k > 0) node += " /Parent " + std::to_string(node0 + k - 1) + " 0 R";
        if (k == 0) {
            node += " /MediaBox [0 0 612 792] /Rotate 90 /Resources << /Font << /F1 4 0 R >> >>";
        } else if (k % box_every == 0) {
            node += " /MediaBox [0 0 " + std::to_string(300 + k % 7) + " 792]";
        }
        objects[node0 + k] = node + " >>";
        objects[page0 + k] =
            "<< /Type /Page /Parent " + std::to_string(node0 + k) + " 0 R /Contents 5 0 R >>";
    }
    return made_files::ClassicFile(objects);
}

float ChainWidth(int page, int box_every) {
    const int node = ((page - 1) / box_every) * box_every;
    return node == 0 ? 612.0f : static_cast<float>(300 + node % 7);
}

struct Chain {
    int pages;
    int box_every;
    std::vector<int> imported;
};

class DeepPageTrees : public testing::TestWithParam<Chain> {};

// GetInfo counts every page, GetInfoPage answers for each from the box its path hands down, and
// ImportPage copies pages at every depth, the deepest included.
TEST_P(DeepPageTrees, EveryOperationReadsEveryPage) {
    const Chain& c = GetParam();
    TempDir dir;
    const std::string source = Written(dir, "chain.pdf", ChainTree(c.pages, c.box_every));
    pagora::Pagora pdf(testing_support::MakeFixedHost());
    ASSERT_EQ(pdf.GetInfo(source), c.pages);
    EXPECT_EQ(pdf.ErrNumber(), 0) << pdf.ErrDescription();
    for (int page = 1; page <= c.pages; ++page) {
        float width = 0, height = 0;
        std::int16_t rotate = 0;
        ASSERT_TRUE(pdf.GetInfoPage(source, page, &width, &height, &rotate)) << page;
        ASSERT_FLOAT_EQ(width, ChainWidth(page, c.box_every)) << page;
        ASSERT_FLOAT_EQ(height, 792.0f) << page;
        ASSERT_EQ(rotate, 90) << page;
    }
    const Import imported = ImportPages(source, c.imported, dir.File("out.pdf"));
    EXPECT_EQ(imported.error, 0) << imported.description;
}

INSTANTIATE_TEST_SUITE_P(Chains, DeepPageTrees,
                         testing::Values(Chain{300, 1000, {1, 64, 65, 256, 257, 300}},
                                         Chain{8000, 1000, {1, 2560, 2561, 7999, 8000}}),
                         [](const auto& info) { return std::to_string(info.param.pages); });

KERBOLT_TEST_LABEL(oracle, "DeepPageTrees.QpdfCountsAndChecksTheSame");
TEST(DeepPageTrees, QpdfCountsAndChecksTheSame) {
    TempDir dir;
    for (const int pages : {300, 8000}) {
        SCOPED_TRACE(pages);
        const std::string source = Written(dir, "chain.pdf", ChainTree(pages, 1000));
        pagora::Pagora pdf(testing_support::MakeFixedHost());
        EXPECT_EQ(pdf.GetInfo(source), QpdfPages(source));
        const std::string out = dir.File("out.pdf");
        const Import imported = ImportPages(source, {1, pages / 2, pages}, out);
        ASSERT_EQ(imported.error, 0) << imported.description;
        EXPECT_EQ(Check(out).status, 0) << Check(out).out;
        EXPECT_NE(PageText(out, 3).find("Deep page"), std::string::npos);
    }
}

// ---- Pages without a usable MediaBox
// --------------------------------------------------------------

struct BoxCase {
    const char* box; // the page's MediaBox entry, nothing for none
    float width, height;
    bool no_area = false; // poppler keeps such a box as it is, and gives a page no width
};

class MediaBoxes : public testing::TestWithParam<BoxCase> {};

TEST_P(MediaBoxes, UnusableBoxesReadAsLetterInEveryOperation) {
    const BoxCase& c = GetParam();
    TempDir dir;
    Objects objects = OnePage(Stream("", TextContent("Boxed")));
    objects[3] = "<< /Type /Page /Parent 2 0 R " + std::string(c.box) +
                 " /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>";
    const std::string source = Written(dir, "box.pdf", made_files::ClassicFile(objects));
    pagora::Pagora pdf(testing_support::MakeFixedHost());
    float width = 0, height = 0;
    ASSERT_TRUE(pdf.GetInfoPage(source, 1, &width, &height));
    EXPECT_FLOAT_EQ(width, c.width);
    EXPECT_FLOAT_EQ(height, c.height);
    const std::string out = dir.File("out.pdf");
    const Import imported = ImportPages(source, {1}, out);
    EXPECT_EQ(imported.error, 0) << imported.description;
    EXPECT_NE(ReadFileBytes(out).find("/BBox ["), std::string::npos);
}

const BoxCase kBoxes[] = {
    {"", 612, 792},
    {"/MediaBox [0 0 1e400 nan]", 612, 792},
    {"/MediaBox [0 0 612]", 612, 792},
    {"/MediaBox [0 0 0 0]", 612, 792},
    {"/MediaBox [100 0 100 500]", 612, 792, true},
    {"/MediaBox [0 0 x 500]", 612, 792},
    {"/MediaBox (A4)", 612, 792},
    {"/MediaBox [0 0 1e999999 1]", 612, 792},
    {"/MediaBox [0 0 595 842]", 595, 842},
    {"/MediaBox [ 50 50 645.5 892.5 ]", 595.5, 842.5}, // blanks inside, halves, an offset
    {"/MediaBox [595 842 0 0]", 595, 842},             // corners in either order
    {"/MediaBox [-20.5 10 200 310]", 220.5, 300},
};

INSTANTIATE_TEST_SUITE_P(Boxes, MediaBoxes, testing::ValuesIn(kBoxes));

// mutool gives these pages the same sizes, and so does pdfinfo for every box with an area.
KERBOLT_TEST_LABEL(oracle, "MediaBoxes.SizesAreMutoolsAndPdfinfos");
TEST(MediaBoxes, SizesAreMutoolsAndPdfinfos) {
    TempDir dir;
    for (const BoxCase& c : kBoxes) {
        SCOPED_TRACE(c.box);
        Objects objects = OnePage(Stream("", TextContent("Boxed")));
        objects[3] = "<< /Type /Page /Parent 2 0 R " + std::string(c.box) + " /Contents 5 0 R >>";
        const std::string source = Written(dir, "box.pdf", made_files::ClassicFile(objects));
        std::smatch m;
        const std::string trace =
            RunCommand("mutool draw -F trace " + ShellQuoted(source) + " 2>/dev/null").out;
        static const std::regex media(
            R"re(<page mediabox="([-0-9.]+) ([-0-9.]+) ([-0-9.]+) ([-0-9.]+)")re");
        ASSERT_TRUE(std::regex_search(trace, m, media)) << trace;
        EXPECT_NEAR(std::stod(m[3]) - std::stod(m[1]), c.width, 0.01);
        EXPECT_NEAR(std::stod(m[4]) - std::stod(m[2]), c.height, 0.01);
        const std::string out = dir.File("out.pdf");
        ASSERT_EQ(ImportPages(source, {1}, out).error, 0);
        EXPECT_EQ(Check(out).status, 0) << Check(out).out;
        if (c.no_area) continue;
        const std::string info = RunCommand("pdfinfo " + ShellQuoted(source) + " 2>/dev/null").out;
        ASSERT_TRUE(std::regex_search(info, m, std::regex(R"(size: +([0-9.]+) x ([0-9.]+))")));
        EXPECT_NEAR(std::stod(m[1]), c.width, 0.01);
        EXPECT_NEAR(std::stod(m[2]), c.height, 0.01);
    }
}

// ---- Predictors of cross-reference streams ------------------------------------------------------

struct IndexCase {
    const char* name;
    std::string entries;
    std::function<std::string(const std::string&)> encode;
};

// The rows of the stream, 7 bytes wide, under Flate with the PNG predictor of the parameters.
std::function<std::string(const std::string&)> PngIndex(std::vector<int> types) {
    return [types](const std::string& rows) {
        return Deflate(made_files::PngRows(rows, 7, 1, types));
    };
}

std::vector<IndexCase> IndexCases() {
    const std::string png = "/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 7 >>";
    return {
        {"Plain", "", [](const std::string& rows) { return rows; }},
        {"EveryRowType", png, PngIndex({0, 1, 2, 3, 4})},
        {"RowTypeUnknown", png, PngIndex({200})},
        {"RowTypesMixedWithUnknown", png, PngIndex({2, 200, 4, 17})},
        {"PredictorWithFraction",
         "/Filter /FlateDecode /DecodeParms << /Predictor 12.5 /Columns 7 >>", PngIndex({2})},
        {"PredictorFifteen", "/Filter /FlateDecode /DecodeParms << /Predictor 15 /Columns 7 >>",
         PngIndex({1, 4})},
        {"ParametersInAnArray",
         "/Filter [/FlateDecode] /DecodeParms [<< /Predictor 12 /Columns 7 >>]", PngIndex({2})},
        {"Horizontal", "/Filter /FlateDecode /DecodeParms << /Predictor 2 /Columns 7 >>",
         [](const std::string& rows) { return Deflate(made_files::TiffDifferences(rows, 7, 1)); }},
        {"Lzw", "/Filter /LZWDecode",
         [](const std::string& rows) { return made_files::LzwEncode(rows, true); }},
    };
}

// One page of text indexed by a cross-reference stream stored as the case says.
std::string IndexedSource(const TempDir& dir, const IndexCase& c) {
    return Written(dir, "index.pdf",
                   made_files::StreamIndexedFile(OnePage(Stream("", TextContent("Indexed"))), {},
                                                 c.entries, c.encode));
}

class PredictedIndex : public testing::TestWithParam<IndexCase> {};

TEST_P(PredictedIndex, IsReadAsOtherReadersReadIt) {
    const IndexCase& c = GetParam();
    TempDir dir;
    const std::string source = IndexedSource(dir, c);
    pagora::Pagora pdf(testing_support::MakeFixedHost());
    EXPECT_EQ(pdf.GetInfo(source), 1);
    EXPECT_EQ(pdf.ErrNumber(), 0) << pdf.ErrDescription();
    EXPECT_EQ(pdf.GetContentPage(source, 1), TextContent("Indexed"));
}

INSTANTIATE_TEST_SUITE_P(Parameters, PredictedIndex, testing::ValuesIn(IndexCases()),
                         [](const auto& info) { return std::string(info.param.name); });

KERBOLT_TEST_LABEL(oracle, "PredictedIndex.MutoolCountsTheSamePagesAndImportsPassQpdf");
TEST(PredictedIndex, MutoolCountsTheSamePagesAndImportsPassQpdf) {
    TempDir dir;
    for (const IndexCase& c : IndexCases()) {
        SCOPED_TRACE(c.name);
        const std::string source = IndexedSource(dir, c);
        const std::string info =
            RunCommand("mutool info " + ShellQuoted(source) + " 2>/dev/null").out;
        EXPECT_NE(info.find("Pages: 1"), std::string::npos) << info;
        const std::string out = dir.File("out.pdf");
        ASSERT_EQ(ImportPages(source, {1}, out).error, 0);
        EXPECT_EQ(Check(out).status, 0) << Check(out).out;
    }
}

// A predictor no reader applies, or none at all after a damaged one, is no silent success.
TEST(PredictedIndex, ParametersNoReaderAppliesAreRecorded) {
    TempDir dir;
    for (const char* parms : {"<< /Predictor 7 /Columns 7 >>", "<< /Predictor 12 /Colors 0 >>",
                              "<< /Predictor 12 /BitsPerComponent 3 >>"}) {
        SCOPED_TRACE(parms);
        const std::string source =
            Written(dir, "index.pdf",
                    made_files::StreamIndexedFile(
                        OnePage(Stream("", TextContent("x"))), {},
                        "/Filter /FlateDecode /DecodeParms " + std::string(parms), PngIndex({0})));
        pagora::Pagora pdf(testing_support::MakeFixedHost());
        EXPECT_EQ(pdf.GetInfo(source), 0);
        EXPECT_EQ(pdf.ErrNumber(), 321);
        EXPECT_NE(pdf.ErrDescription().find("/FlateDecode"), std::string::npos)
            << pdf.ErrDescription();
    }
}

// ---- Content under every filter and parameter --------------------------------------------------

struct ContentCase {
    const char* name;
    std::string entries; // the stream's Filter and DecodeParms
    std::function<std::string(const std::string&)> encode;
};

// Content in whole rows of 15 and 16 bytes, so that predicted rows hold it exactly.
const std::string kContent = [] {
    std::string content = TextContent("Filtered content", 6);
    while (content.size() % 240 != 0)
        content += '\n';
    return content;
}();

std::vector<ContentCase> ContentCases() {
    auto png = [](std::size_t width, std::size_t pixel, std::vector<int> types) {
        return [=](const std::string& data) {
            return Deflate(made_files::PngRows(data, width, pixel, types));
        };
    };
    return {
        {"Lzw", "/Filter /LZWDecode",
         [](const std::string& d) { return made_files::LzwEncode(d, true); }},
        {"LzwWithoutEarlyChange", "/Filter /LZWDecode /DecodeParms << /EarlyChange 0 >>",
         [](const std::string& d) { return made_files::LzwEncode(d, false); }},
        {"LzwLong", "/Filter /LZW",
         [](const std::string& d) { return made_files::LzwEncode(d + d + d + d, true); }},
        {"PredictorOne", "/Filter /FlateDecode /DecodeParms << /Predictor 1 >>",
         [](const std::string& d) { return Deflate(d); }},
        {"PngRowsOfThreeColours",
         "/Filter /FlateDecode /DecodeParms << /Predictor 11 /Colors 3 /Columns 5 >>",
         png(15, 3, {0, 1, 2, 3, 4})},
        {"PngRowsOfSixteenBits",
         "/Filter /FlateDecode /DecodeParms << /Predictor 14 /BitsPerComponent 16 /Columns 8 >>",
         png(16, 2, {4, 3})},
        {"HorizontalDifferences",
         "/Filter /FlateDecode /DecodeParms << /Predictor 2 /Colors 2 /Columns 8 >>",
         [](const std::string& d) { return Deflate(made_files::TiffDifferences(d, 16, 2)); }},
        {"LzwWithPngRows", "/Filter /LZWDecode /DecodeParms << /Predictor 12 /Columns 16 >>",
         [](const std::string& d) {
             return made_files::LzwEncode(made_files::PngRows(d, 16, 1, {2}), true);
         }},
        {"ChainWithParametersInAnArray",
         "/Filter [/ASCIIHexDecode /FlateDecode] /DecodeParms [null << /Predictor 12 /Columns 16 "
         ">>]",
         [](const std::string& d) {
             std::string hex;
             static const char* digits = "0123456789ABCDEF";
             for (const char c : Deflate(made_files::PngRows(d, 16, 1, {1, 2}))) {
                 hex += digits[(static_cast<unsigned char>(c) >> 4) & 15];
                 hex += digits[static_cast<unsigned char>(c) & 15];
             }
             return hex + ">";
         }},
        {"ParametersByReference", "/Filter /FlateDecode /DecodeParms 6 0 R", png(16, 1, {3})},
    };
}

Objects FilteredPages() {
    Objects objects = {
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {4, kFont},
        {6, "<< /Predictor 12 /Columns 16 >>"},
    };
    std::string kids;
    const auto cases = ContentCases();
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const int page = 10 + static_cast<int>(k);
        const int content = 100 + static_cast<int>(k);
        kids += std::to_string(page) + " 0 R ";
        objects[content] = Stream(cases[k].entries, cases[k].encode(kContent));
        objects[page] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << "
                        "/Font << /F1 4 0 R >> >> /Contents " +
                        std::to_string(content) + " 0 R >>";
    }
    // Last, a page of all the streams in turn, joined.
    std::string all;
    for (std::size_t k = 0; k < cases.size(); ++k)
        all += std::to_string(100 + k) + " 0 R ";
    objects[50] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << "
                  "/F1 4 0 R >> >> /Contents [" +
                  all + "] >>";
    kids += "50 0 R";
    objects[2] =
        "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(cases.size() + 1) + " >>";
    return objects;
}

TEST(FilteredContent, EveryFilterAndParameterIsDecoded) {
    TempDir dir;
    const std::string source =
        Written(dir, "filtered.pdf", made_files::ClassicFile(FilteredPages()));
    pagora::Pagora pdf(testing_support::MakeFixedHost());
    const auto cases = ContentCases();
    ASSERT_EQ(pdf.GetInfo(source), static_cast<int>(cases.size()) + 1);
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(cases[k].name);
        std::string expected = kContent;
        if (std::string(cases[k].name) == "LzwLong")
            expected = kContent + kContent + kContent + kContent;
        EXPECT_EQ(pdf.GetContentPage(source, static_cast<int>(k) + 1), expected);
    }
    std::vector<int> every;
    for (int page = 1; page <= static_cast<int>(cases.size()) + 1; ++page)
        every.push_back(page);
    const Import imported = ImportPages(source, every, dir.File("out.pdf"));
    EXPECT_EQ(imported.error, 0) << imported.description;
}

KERBOLT_TEST_LABEL(oracle, "FilteredContent.IsQpdfsDecodingAndImportsClean");
TEST(FilteredContent, IsQpdfsDecodingAndImportsClean) {
    TempDir dir;
    const std::string source =
        Written(dir, "filtered.pdf", made_files::ClassicFile(FilteredPages()));
    pagora::Pagora pdf(testing_support::MakeFixedHost());
    const int pages = pdf.GetInfo(source);
    ASSERT_EQ(pages, QpdfPages(source));
    std::vector<int> every;
    for (int page = 1; page <= pages; ++page) {
        SCOPED_TRACE(page);
        EXPECT_EQ(pdf.GetContentPage(source, page), QpdfContent(source, page));
        every.push_back(page);
    }
    const std::string out = dir.File("out.pdf");
    const Import imported = ImportPages(source, every, out);
    ASSERT_EQ(imported.error, 0) << imported.description;
    EXPECT_EQ(Check(out).status, 0) << Check(out).out;
    for (int page = 1; page <= pages; ++page)
        EXPECT_EQ(PageText(out, page), PageText(source, page)) << page;
}

// Content this reader cannot decode is refused by its filter's name, by the query and the import
// alike, on a page of one stream and in a part of several; nothing is written, and the file
// finished after the refusal passes qpdf's check.
KERBOLT_TEST_LABEL(oracle, "FilteredContent.FiltersNotDecodedAreNamed");
TEST(FilteredContent, FiltersNotDecodedAreNamed) {
    struct Case {
        std::string entries;
        const char* named;
    };
    const Case cases[] = {
        {"/Filter /DCTDecode", "/DCTDecode"},
        {"/Filter [/FlateDecode /JBIG2Decode]", "/JBIG2Decode"},
        {"/Filter /FlateDecode /DecodeParms << /Predictor 9 >>", "/Predictor 9"},
        {"/Filter /LZWDecode /DecodeParms << /EarlyChange 2 >>", "/EarlyChange 2"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        for (const bool parts : {false, true}) {
            SCOPED_TRACE(c.entries + (parts ? " in parts" : ""));
            Objects objects = OnePage(Stream(c.entries, Deflate(kContent)));
            if (parts) {
                objects[3] = "<< /Type /Page /Parent 2 0 R /Contents [6 0 R 5 0 R] >>";
                objects[6] = Stream("", "q");
            }
            const std::string source = Written(dir, "named.pdf", made_files::ClassicFile(objects));
            pagora::Pagora pdf(testing_support::MakeFixedHost());
            ASSERT_EQ(pdf.GetInfo(source), 1);
            try {
                pdf.GetContentPage(source, 1);
                ADD_FAILURE() << "read";
            } catch (const pagora::PdfError& error) {
                EXPECT_EQ(error.Number(), 321);
                EXPECT_NE(error.Description().find(c.named), std::string::npos)
                    << error.Description();
            }
            const std::string out = dir.File("out.pdf");
            const Import imported = ImportPages(source, {1}, out);
            EXPECT_EQ(imported.error, 321);
            EXPECT_NE(imported.description.find(c.named), std::string::npos)
                << imported.description;
            EXPECT_EQ(imported.size_after, imported.size_before);
            EXPECT_EQ(Check(out).status, 0) << Check(out).out;
        }
    }
}

// ---- What the import writes is always a valid file ---------------------------------------------

std::string Nested(int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') + "1" +
           std::string(static_cast<std::size_t>(depth), ']');
}

struct Damage {
    const char* name;
    std::string resources; // the page's Resources
    Objects extra;
    bool imports;
};

std::vector<Damage> Damages() {
    const std::string font = "<< /Font << /F1 4 0 R >> ";
    return {
        {"NestedAsDeepAsReadersTake", font + "/X " + Nested(200) + " >>", {}, true},
        {"NestedInAnObject", font + "/X 7 0 R >>", {{7, Nested(200)}}, true},
        {"NestedPastReaders", font + "/X " + Nested(300) + " >>", {}, false},
        {"NestedPastReadersInAnObject", font + "/X 7 0 R >>", {{7, Nested(100'000)}}, false},
        {"ObjectNotClosed", font + "/X 7 0 R >>", {{7, "<< /A [1 2 >>"}}, false},
        {"HexStringNotClosed", font + "/X 7 0 R >>", {{7, "[<414 ]"}}, false},
    };
}

std::string DamagedSource(const TempDir& dir, const Damage& c) {
    Objects objects = OnePage(Stream("", kContent));
    objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " + c.resources +
                 " /Contents 5 0 R >>";
    for (const auto& [number, body] : c.extra)
        objects[number] = body;
    return Written(dir, "damaged.pdf", made_files::ClassicFile(objects));
}

class CopiedObjects : public testing::TestWithParam<Damage> {};

// A page whose objects read back is imported; one whose objects would not is refused before
// anything is written, and the finished file is valid either way.
TEST_P(CopiedObjects, AreWrittenOnlyWhenTheyReadBack) {
    const Damage& c = GetParam();
    TempDir dir;
    const std::string source = DamagedSource(dir, c);
    const Import imported = ImportPages(source, {1}, dir.File("out.pdf"));
    if (c.imports) {
        EXPECT_EQ(imported.error, 0) << imported.description;
    } else {
        EXPECT_EQ(imported.error, 321);
        EXPECT_EQ(imported.size_after, imported.size_before);
    }
}

INSTANTIATE_TEST_SUITE_P(Damage, CopiedObjects, testing::ValuesIn(Damages()),
                         [](const auto& info) { return std::string(info.param.name); });

KERBOLT_TEST_LABEL(oracle, "CopiedObjects.OutputPassesQpdf");
TEST(CopiedObjects, OutputPassesQpdf) {
    TempDir dir;
    for (const Damage& c : Damages()) {
        SCOPED_TRACE(c.name);
        const std::string source = DamagedSource(dir, c);
        const std::string out = dir.File("out.pdf");
        ImportPages(source, {1}, out);
        EXPECT_EQ(Check(out).status, 0) << Check(out).out;
    }
}

// An object stream whose header lists its objects' offsets out of order: the body holds the
// resources (object 6) and then the font (object 4), and the header lists 4 first, at the larger
// offset. Each object is read alone, and the imported page is the source's.
std::string ShuffledFile() {
    const std::string resources = "<< /Font << /F1 4 0 R >> >>";
    const std::string header = "4 " + std::to_string(resources.size() + 1) + " 6 0 ";
    const std::string body = resources + "\n" + kFont + "\n";
    const Objects objects = {
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 6 0 R /Contents 5 "
            "0 R >>"},
        {5, Stream("", kContent)},
        {9, Stream("/Type /ObjStm /N 2 /First " + std::to_string(header.size()) +
                       " /Filter /FlateDecode",
                   Deflate(header + body))},
    };
    return made_files::StreamIndexedFile(objects, {{4, {9, 0}}, {6, {9, 1}}});
}

TEST(ShuffledObjectStream, EachObjectIsReadAlone) {
    TempDir dir;
    const std::string source = Written(dir, "shuffled.pdf", ShuffledFile());
    const std::string out = dir.File("out.pdf");
    pagora::Pagora reader(testing_support::MakeFixedHost());
    ASSERT_EQ(reader.GetInfo(source), 1) << reader.ErrDescription();
    const Import imported = ImportPages(source, {1}, out);
    ASSERT_EQ(imported.error, 0) << imported.description;
    const std::string bytes = ReadFileBytes(out);
    EXPECT_NE(bytes.find("obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\nendobj"),
              std::string::npos);
    EXPECT_TRUE(
        std::regex_search(bytes, std::regex("/Resources << /Font << /F1 \\d+ 0 R >> >>\n")));
}

KERBOLT_TEST_LABEL(oracle, "ShuffledObjectStream.ImportsAsQpdfReadsIt");
TEST(ShuffledObjectStream, ImportsAsQpdfReadsIt) {
    TempDir dir;
    const std::string source = Written(dir, "shuffled.pdf", ShuffledFile());
    EXPECT_EQ(Check(source).status, 0) << Check(source).out;
    const std::string out = dir.File("out.pdf");
    ASSERT_EQ(ImportPages(source, {1}, out).error, 0);
    EXPECT_EQ(Check(out).status, 0) << Check(out).out;
    // poppler itself takes the offsets in stream order and finds no font in the source; the
    // imported page, written in order, reads whole.
    EXPECT_NE(PageText(out, 1).find("Filtered content 5"), std::string::npos);
}

// ---- Files other readers open
// ---------------------------------------------------------------------

struct Wrapped {
    const char* name;
    std::string before; // bytes before the header (offsets count from the header)
    std::string after;  // bytes after the end
    int updates;        // incremental sections added
};

std::string WrappedFile(const Wrapped& c) {
    const Objects objects = OnePage(Stream("", TextContent("Version 0")));
    std::vector<std::string> versions;
    for (int k = 1; k <= c.updates; ++k)
        versions.push_back(Stream("", TextContent("Version " + std::to_string(k))));
    return c.before + made_files::UpdatedFile(objects, 5, versions) + c.after;
}

std::vector<Wrapped> WrappedCases() {
    std::string junk;
    for (int i = 0; junk.size() < 70'000; ++i)
        junk += "junk " + std::to_string(i) + " obj endobj %%EOF\n";
    return {
        {"NulsAfterTheEnd", "", std::string(1024, '\0'), 0},
        {"JunkAfterTheEnd", "", std::string(4096, 'x'), 0},
        {"LongJunkAfterTheEnd", "", junk, 0},
        {"OneByteBeforeTheHeader", "x", "", 0},
        {"KilobyteBeforeTheHeader", std::string(1024, 'J'), "", 0},
        {"LinesBeforeTheHeader", "From: somebody\r\nSubject: a file\r\n\r\n", "", 0},
        {"JunkOnBothSides", std::string(1000, ' '), std::string(2048, '\0'), 3},
        {"TwelveHundredUpdates", "", "", 1200},
    };
}

class WrappedFiles : public testing::TestWithParam<Wrapped> {};

TEST_P(WrappedFiles, AreReadWhole) {
    const Wrapped& c = GetParam();
    TempDir dir;
    const std::string source = Written(dir, "wrapped.pdf", WrappedFile(c));
    pagora::Pagora pdf(testing_support::MakeFixedHost());
    EXPECT_EQ(pdf.GetInfo(source), 1);
    EXPECT_EQ(pdf.ErrNumber(), 0) << pdf.ErrDescription();
    EXPECT_EQ(pdf.GetContentPage(source, 1), TextContent("Version " + std::to_string(c.updates)));
    EXPECT_EQ(ImportPages(source, {1}, dir.File("out.pdf")).error, 0);
}

INSTANTIATE_TEST_SUITE_P(Files, WrappedFiles, testing::ValuesIn(WrappedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

KERBOLT_TEST_LABEL(oracle, "WrappedFiles.ReadAsQpdfReadsThem");
TEST(WrappedFiles, ReadAsQpdfReadsThem) {
    TempDir dir;
    for (const Wrapped& c : WrappedCases()) {
        SCOPED_TRACE(c.name);
        const std::string source = Written(dir, "wrapped.pdf", WrappedFile(c));
        pagora::Pagora pdf(testing_support::MakeFixedHost());
        EXPECT_EQ(pdf.GetInfo(source), QpdfPages(source));
        EXPECT_EQ(pdf.GetContentPage(source, 1), QpdfContent(source, 1));
        const std::string out = dir.File("out.pdf");
        ASSERT_EQ(ImportPages(source, {1}, out).error, 0);
        EXPECT_EQ(Check(out).status, 0) << Check(out).out;
        EXPECT_EQ(PageText(out, 1), PageText(source, 1));
    }
}

// A chain of sections is as long as the file holds sections, no longer: a chain of more sections
// than a file of its size could hold is damage (each takes at least 16 bytes).
TEST(WrappedFiles, SectionsAreBoundedByTheFilesSize) {
    using pagora::detail::MemorySourceBytes;
    // Sections of "xref 0 0 trailer << /Prev n >>" pointing one to the next: many in few bytes.
    std::string file = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    std::size_t previous = 0;
    for (int k = 0; k < 2000; ++k) {
        const std::size_t at = file.size();
        file += "xref\n0 0\ntrailer<</Prev " + std::to_string(previous) + ">>\n";
        previous = at;
    }
    file += "startxref\n" + std::to_string(previous) + "\n%%EOF\n";
    MemorySourceBytes bytes(
        std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()));
    pagora::detail::SourceDocRecord doc;
    pagora::detail::SourceReadReport report;
    pagora::detail::ReadSourceDocument(bytes, doc, report);
    // 2,000 sections in a file of about 70,000 bytes: each is read, and the chain ends at the
    // first, whose Prev 0 is no section (one bad section reported), not at a fixed count.
    EXPECT_EQ(report.bad_sections, 1);
}

// ---- What the errors say
// --------------------------------------------------------------------------

TEST(ReaderErrors, SayWhatIsWrong) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string file;
        int error;
        const char* says;
    };
    Objects missing = OnePage(Stream("", kContent));
    missing[2] = "<< /Type /Pages /Kids [3 0 R 40 0 R] /Count 2 >>";
    Objects no_tree = OnePage(Stream("", kContent));
    no_tree[1] = "<< /Type /Catalog >>";
    const Case cases[] = {
        {"encrypted",
         made_files::ClassicFile(OnePage(Stream("", kContent)), "/Root 1 0 R /Encrypt 4 0 R"), 321,
         "encrypted"},
        {"missing page", made_files::ClassicFile(missing), 9, "40 0 R"},
        {"no page tree", made_files::ClassicFile(no_tree), 321, "page tree"},
        {"no catalog", made_files::ClassicFile(OnePage(Stream("", kContent)), "/Info 4 0 R"), 321,
         "catalog"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = Written(dir, "error.pdf", c.file);
        pagora::Pagora pdf(testing_support::MakeFixedHost());
        pdf.GetInfo(source);
        EXPECT_EQ(pdf.ErrNumber(), c.error);
        EXPECT_NE(pdf.ErrDescription().find(c.says), std::string::npos) << pdf.ErrDescription();
    }
}

std::string ObjectName(int number) {
    return std::to_string(number) + " 0 R";
}

// An object stream of one object, stored, its Length as written.
std::string StoredObjectStream(int number, const std::string& object, const std::string& length) {
    const std::string header = std::to_string(number) + " 0 ";
    return "<< /Type /ObjStm /N 1 /First " + std::to_string(header.size()) + " /Length " + length +
           " >>\nstream\n" + header + object + "\nendstream";
}

// Object streams `depth` deep: the catalog in the first, and the Length of each in the next.
std::string NestedObjectStreams(int depth) {
    Objects objects = OnePage(Stream("", kContent));
    std::map<int, std::pair<int, int>> packed{{1, {100, 0}}};
    std::string held = objects[1];
    int held_number = 1;
    objects.erase(1);
    for (int i = 0; i < depth; ++i) {
        const bool last = i + 1 == depth;
        const int length_number = 200 + i;
        const std::string length =
            std::to_string((std::to_string(held_number) + " 0 " + held).size());
        objects[100 + i] =
            StoredObjectStream(held_number, held, last ? length : ObjectName(length_number));
        held = length;
        held_number = length_number;
        if (!last) packed[length_number] = {100 + i + 1, 0};
    }
    return made_files::StreamIndexedFile(objects, packed);
}

// A classic file whose table places object `placed` where object `found` begins.
std::string MisplacedObject(int placed, int found) {
    std::string file = made_files::ClassicFile(OnePage(Stream("", kContent)));
    const std::size_t at = file.find("\n" + std::to_string(found) + " 0 obj") + 1;
    char entry[16];
    std::snprintf(entry, sizeof entry, "%010zu", at);
    file.replace(file.find("0000000000 65535 f") + 20 * static_cast<std::size_t>(placed), 10,
                 entry);
    return file;
}

// Where reading fails, each refusal says what is wrong and where: the objects, the byte, the
// data.
TEST(ReaderErrors, SayWhereTheReadingFails) {
    TempDir dir;
    enum class Call { kInfo, kContent, kImport };
    struct Case {
        const char* name;
        std::string file;
        Call call;
        int error;
        std::vector<std::string> says;
    };
    // The catalog in object stream 7, which the index lists as held in itself.
    Objects self_held = OnePage(Stream("", kContent));
    self_held[7] = made_files::ObjectStream({{1, self_held[1]}});
    self_held.erase(1);
    // The cross-reference stream's Length in an object stream that only the stream lists.
    Objects length_held = OnePage(Stream("", kContent));
    length_held[8] = made_files::ObjectStream({{9, "100"}});
    std::string length_elsewhere = made_files::StreamIndexedFile(length_held, {{9, {8, 0}}});
    const std::size_t xref_length = length_elsewhere.rfind("/Length ");
    length_elsewhere.replace(xref_length, length_elsewhere.find(" >>", xref_length) - xref_length,
                             "/Length 9 0 R");
    Objects looped = OnePage(Stream("", kContent));
    looped[2] = "<< /Type /Pages /Kids [6 0 R] /Count 1 >>";
    looped[6] = "<< /Type /Pages /Kids [2 0 R] /Count 1 >>";
    Objects damaged_copy = OnePage(Stream("", kContent));
    damaged_copy[3] = "<< /Type /Page /Parent 2 0 R /Resources << /X 7 0 R >> /Contents 5 0 R >>";
    damaged_copy[7] = "<< /A [1 2 >>";
    const Case cases[] = {
        {"nested object streams",
         NestedObjectStreams(40),
         Call::kInfo,
         321,
         {"reading 1 0 R needs more than 32 objects read one inside another", "100 0 R"}},
        {"object stream held in itself",
         made_files::StreamIndexedFile(self_held, {{1, {7, 0}}, {7, {7, 1}}}),
         Call::kInfo,
         321,
         {"object 1 0 R in object stream 7 0 R",
          "object stream 7 0 R is listed by the index as held in itself"}},
        {"cross-reference stream's length in an object stream",
         length_elsewhere,
         Call::kInfo,
         13,
         {"/Length of the cross-reference stream 10 0 R at byte",
          "is 9 0 R, an object no cross-reference section read so far lists"}},
        {"object where another's header stands",
         MisplacedObject(3, 4),
         Call::kInfo,
         321,
         {"the index places 3 0 R at byte", "where the header of object 4 begins"}},
        {"page tree loop",
         made_files::ClassicFile(looped),
         Call::kInfo,
         321,
         {"the page tree node 6 0 R names among its /Kids the node 2 0 R"}},
        {"damaged content",
         made_files::ClassicFile(OnePage(Stream("/Filter /FlateDecode", "not compressed"))),
         Call::kContent,
         321,
         {"the /FlateDecode data of a stream is damaged"}},
        {"damaged object to copy",
         made_files::ClassicFile(damaged_copy),
         Call::kImport,
         321,
         {"object 7 0 R cannot be copied", "\">>\" stands at character 11 inside an array"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = Written(dir, "error.pdf", c.file);
        pagora::Pagora pdf(testing_support::MakeFixedHost());
        pdf.GetInfo(source);
        int error = pdf.ErrNumber();
        std::string description = pdf.ErrDescription();
        if (c.call != Call::kInfo) {
            EXPECT_EQ(error, 0) << description;
            try {
                if (c.call == Call::kContent) {
                    pdf.GetContentPage(source, 1);
                } else {
                    pdf.BeginDoc(dir.File("out.pdf"));
                    pdf.BeginPage();
                    pdf.ImportPage(source, 1, 0, 0);
                }
                ADD_FAILURE() << "no error raised";
            } catch (const pagora::PdfError& raised) {
                error = raised.Number();
                description = raised.Description();
            }
        }
        EXPECT_EQ(error, c.error);
        for (const std::string& said : c.says)
            EXPECT_NE(description.find(said), std::string::npos) << description;
    }
}

// ---- Shared content is written once
// ---------------------------------------------------------------

// Pages that share their content and resources (a page repeated by its producer) are one form
// in the output: the content is written once, as qpdf writes it once.
KERBOLT_TEST_LABEL(oracle, "SharedContent.*");
TEST(SharedContent, IsWrittenOncePerDocument) {
    TempDir dir;
    const std::string single =
        Written(dir, "single.pdf", made_files::ClassicFile(OnePage(Stream("", kContent))));
    const std::string repeated = dir.File("repeated.pdf");
    ASSERT_EQ(RunCommand("qpdf " + ShellQuoted(single) + " --pages " + ShellQuoted(single) +
                         " 1,1,1,1 -- " + ShellQuoted(repeated))
                  .status,
              0);
    const std::string out = dir.File("out.pdf");
    ASSERT_EQ(ImportPages(repeated, {1, 2, 3, 4}, out).error, 0);
    EXPECT_EQ(Check(out).status, 0) << Check(out).out;
    const std::string bytes = ReadFileBytes(out);
    EXPECT_EQ(testing_support::Count(bytes, "/Subtype /Form"), 1u);
    EXPECT_EQ(testing_support::Count(bytes, " Do"), 4u);
    for (int page = 1; page <= 4; ++page)
        EXPECT_EQ(PageText(out, page), PageText(repeated, page)) << page;
}

} // namespace
