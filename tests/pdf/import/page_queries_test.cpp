// The page queries against the independent readers: every page of every source document of the
// corpus has the size and rotation pdfinfo reports and the content qpdf decodes; and the edges
// of the queries on hand-made pages.
#include "pdf/import/page_queries.h"
#include "pdf/writer/Pagora.h"
#include "tests/pdf/import/made_files.h"
#include "tests/pdf/import/reader_corpus.h"
#include "tests/support/fixed_host.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_labels.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using reader_testing::CorpusFile;
using testing_support::RunCommand;
using testing_support::ShellQuoted;

struct ToolPage {
    double width = 0, height = 0;
    int rotate = 0;
};

// pdfinfo's size and rotation of one page.
ToolPage PdfinfoPage(const std::string& file, int page) {
    const std::string out =
        RunCommand("pdfinfo -box -f " + std::to_string(page) + " -l " + std::to_string(page) + " " +
                   ShellQuoted(file) + " 2>/dev/null")
            .out;
    ToolPage result;
    std::smatch m;
    static const std::regex size(R"(Page +\d+ size: +([0-9.]+) x ([0-9.]+) pts)");
    static const std::regex rot(R"(Page +\d+ rot: +(-?\d+))");
    if (std::regex_search(out, m, size)) {
        result.width = std::stod(m[1]);
        result.height = std::stod(m[2]);
    }
    if (std::regex_search(out, m, rot)) result.rotate = std::stoi(m[1]);
    return result;
}

// The page's content streams as qpdf decodes them, joined, CR LF made LF.
std::string QpdfContent(const std::string& file, int page) {
    const std::string pages =
        RunCommand("qpdf --show-pages " + ShellQuoted(file) + " 2>/dev/null").out;
    std::istringstream lines(pages);
    std::string line;
    int current = 0;
    std::vector<std::string> objects;
    static const std::regex header(R"(^page (\d+):)");
    static const std::regex stream(R"(^\s+(\d+) 0 R)");
    bool in_content = false;
    while (std::getline(lines, line)) {
        std::smatch m;
        if (std::regex_search(line, m, header)) {
            current = std::stoi(m[1]);
            in_content = false;
        } else if (line.find("content:") != std::string::npos) {
            in_content = true;
        } else if (in_content && current == page && std::regex_search(line, m, stream)) {
            objects.push_back(m[1]);
        }
    }
    std::string joined;
    for (const std::string& number : objects) {
        joined += RunCommand("qpdf --show-object=" + number + " --filtered-stream-data " +
                             ShellQuoted(file) + " 2>/dev/null")
                      .out;
    }
    std::string text;
    for (std::size_t i = 0; i < joined.size(); ++i) {
        if (joined[i] == '\r' && i + 1 < joined.size() && joined[i + 1] == '\n') continue;
        text += joined[i];
    }
    return text;
}

class PageQueriesCorpus : public testing::TestWithParam<const char*> {};

TEST_P(PageQueriesCorpus, SizeRotationAndContentAgreeWithPdfinfoAndQpdf) {
    const std::string file = CorpusFile(GetParam());
    pagora::Pagora pdf(testing_support::MakeFixedHost());
    const std::int32_t pages = pdf.GetInfo(file);
    ASSERT_GT(pages, 0) << pdf.ErrDescription();
    for (int page = 1; page <= pages; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        float width = -1, height = -1;
        std::int16_t rotate = -1;
        ASSERT_TRUE(pdf.GetInfoPage(file, page, &width, &height, &rotate));
        const ToolPage tool = PdfinfoPage(file, page);
        // The query cuts to a tenth of a unit; pdfinfo rounds to a hundredth.
        EXPECT_NEAR(width, std::floor(tool.width * 10 + 1e-6) / 10, 0.011);
        EXPECT_NEAR(height, std::floor(tool.height * 10 + 1e-6) / 10, 0.011);
        // pdfinfo gives the turn modulo 360; the query gives it as written.
        EXPECT_EQ(((rotate % 360) + 360) % 360, tool.rotate);
        EXPECT_EQ(pdf.GetContentPage(file, page), QpdfContent(file, page));
    }
    EXPECT_EQ(pdf.ErrNumber(), 0) << pdf.ErrDescription();
}

// Producers (classic tables, object streams, QDF with indirect lengths, linearized files,
// incremental saves, Ghostscript) and hand-made pages: inherited boxes and turns, content in
// parts and through an array object, a stream of another filter, a shifted MediaBox, a page
// without content.
KERBOLT_TEST_LABEL(oracle, "Corpus/PageQueriesCorpus.*");
INSTANTIATE_TEST_SUITE_P(Corpus, PageQueriesCorpus,
                         testing::Values("base.pdf", "os.pdf", "qdf.pdf", "lin.pdf", "lin_os.pdf",
                                         "v16.pdf", "inc.pdf", "inc_os.pdf", "gs.pdf", "plain.pdf",
                                         "objstm.pdf", "hybrid.pdf", "pages_inherit.pdf",
                                         "multi_stream.pdf", "hex_content.pdf", "origin.pdf",
                                         "rot90.pdf", "odd_resources.pdf", "blank.pdf", "four.pdf",
                                         "predicted_parts.pdf"));

KERBOLT_TEST_LABEL(oracle, "PageQueries.EdgesOfTheQueries");
TEST(PageQueries, EdgesOfTheQueries) {
    pagora::Pagora pdf(testing_support::MakeFixedHost());
    const std::string inherit = CorpusFile("pages_inherit.pdf");
    float width = 0, height = 0;
    std::int16_t rotate = 0;
    // A box and a turn given only on the root node reach the page through its Parent.
    ASSERT_TRUE(pdf.GetInfoPage(inherit, 1, &width, &height, &rotate));
    EXPECT_FLOAT_EQ(width, 595.2f);
    EXPECT_FLOAT_EQ(height, 841.8f);
    EXPECT_EQ(rotate, 90);
    // Turned pages keep their unexchanged sizes, and a negative turn stays as written.
    ASSERT_TRUE(pdf.GetInfoPage(inherit, 2, &width, &height, &rotate));
    EXPECT_FLOAT_EQ(width, 612.0f);
    EXPECT_FLOAT_EQ(height, 792.0f);
    EXPECT_EQ(rotate, -90);

    // Page 0, one past the last, and a missing file leave the results as they were.
    for (const auto& [file, page] : std::vector<std::pair<std::string, int>>{
             {inherit, 0}, {inherit, 3}, {CorpusFile("no_such_file.pdf"), 1}}) {
        float w = -7, h = -7;
        std::int16_t r = -7;
        EXPECT_FALSE(pdf.GetInfoPage(file, page, &w, &h, &r));
        EXPECT_EQ(w, -7);
        EXPECT_EQ(h, -7);
        EXPECT_EQ(r, -7);
        EXPECT_EQ(pdf.GetContentPage(file, page), "");
    }

    // Millimetres as the unit: A4 is 210 by 297.
    pagora::Pagora mm(testing_support::MakeFixedHost());
    mm.SetScale(2);
    ASSERT_TRUE(mm.GetInfoPage(inherit, 1, &width, &height));
    EXPECT_FLOAT_EQ(width, 210.0f);
    EXPECT_FLOAT_EQ(height, 297.0f);

    // A Parent entry that loops is not followed: the page inherits along the path GetInfo's walk
    // found it by, and with no box there it reads as Letter, as pdfinfo reads it.
    const std::string loop = CorpusFile("parent_loop.pdf");
    ASSERT_EQ(pdf.GetInfo(loop), 1);
    ASSERT_TRUE(pdf.GetInfoPage(loop, 1, &width, &height, &rotate));
    EXPECT_FLOAT_EQ(width, 612.0f);
    EXPECT_FLOAT_EQ(height, 792.0f);
    const ToolPage tool = PdfinfoPage(loop, 1);
    EXPECT_EQ(tool.width, 612);
    EXPECT_EQ(tool.height, 792);

    // Parts joined without separator, Flate parts inflated and CR LF made LF; a Contents that
    // refers to an array object; an ASCIIHex stream decoded; no Contents.
    const std::string multi = CorpusFile("multi_stream.pdf");
    const std::string text = "BT /F1 24 Tf 100 600 Td (Hello) Tj ET";
    const std::string second = "q BT /F1 24 Tf 100 500 Td (Hello) Tj ET Q";
    EXPECT_EQ(pdf.GetContentPage(multi, 1), "q 1 0 0 1 0 0 cm\n" + text + "\nQ" + second);
    EXPECT_EQ(pdf.GetContentPage(multi, 2), second + text);
    EXPECT_EQ(pdf.GetContentPage(CorpusFile("hex_content.pdf"), 1), text);
    EXPECT_EQ(pdf.GetContentPage(CorpusFile("blank.pdf"), 1), "");
}

// Large content is decoded in pieces of a few megabytes: a CR LF split by the end of a piece, by
// the end of a part, and a CR that ends one part before a part that does not begin with LF are
// folded as in content read whole; a part under each filter that is decoded piece by piece
// (LZW, ASCII85, run-length) joins in order.
KERBOLT_TEST_LABEL(oracle, "PageQueries.LineEndsFoldAcrossPiecesAndParts");
TEST(PageQueries, LineEndsFoldAcrossPiecesAndParts) {
    std::string big;
    big.reserve(5u << 20);
    for (int line = 0; big.size() < (5u << 20); ++line)
        big += std::to_string(line) + " 0 m 10 10 l S\r\n";
    // CR LF pairs astride every megabyte from the second to the fifth, whatever the piece size.
    for (std::size_t at = 1u << 20; at + 1 < big.size(); at += 1u << 20)
        big.replace(at - 1, 2, "\r\n");
    big += "\r"; // the next part begins with LF
    const std::string lone_end = "\nq 1 0 0 1 0 0 cm Q\r";
    // Stored as written: LZW codes of single bytes (9 bits each, then the end code).
    const std::string lzw_text = "\r\n0 g\r\r\n";
    std::string lzw;
    {
        std::uint64_t bits = 0;
        int count = 0;
        auto put = [&](unsigned code) {
            bits = (bits << 9) | code;
            count += 9;
            while (count >= 8) {
                lzw += static_cast<char>((bits >> (count - 8)) & 0xFF);
                count -= 8;
            }
        };
        put(256);
        for (const char c : lzw_text)
            put(static_cast<unsigned char>(c));
        put(257);
        if (count > 0) lzw += static_cast<char>((bits << (8 - count)) & 0xFF);
    }
    const std::string run = std::string("\x03") + "1 w\r" + "\x80";
    made_files::Objects objects{
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
            "/Contents [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R] >>"},
        {4, made_files::Stream("/Filter /FlateDecode", made_files::Deflate(big))},
        {5, made_files::Stream("", lone_end)},
        {6, made_files::Stream("/Filter /LZWDecode", lzw)},
        {7, made_files::Stream("/Filter /ASCII85Decode", "%14d3G7=~>")}, // CR LF "0 w" CR
        {8, made_files::Stream("/Filter /RunLengthDecode", run)},
    };
    testing_support::TempDir dir;
    const std::string file = dir.File("big_lines.pdf");
    testing_support::WriteFileBytes(file, made_files::ClassicFile(objects));
    pagora::Pagora pdf(testing_support::MakeFixedHost());
    ASSERT_EQ(pdf.GetInfo(file), 1) << pdf.ErrDescription();
    const std::string text = pdf.GetContentPage(file, 1);
    EXPECT_EQ(pdf.ErrNumber(), 0) << pdf.ErrDescription();
    const std::string expected = QpdfContent(file, 1);
    ASSERT_GT(expected.size(), 5u << 19);
    EXPECT_EQ(text.size(), expected.size());
    EXPECT_TRUE(text == expected);
    EXPECT_TRUE(text.ends_with("1 w\r")) << text.substr(text.size() - 40);
}

// Lines of two numbers and an operator, the numbers drawn from seed, up to at least size bytes:
// content that compresses about as page content does.
std::string NumberLines(std::size_t size, std::uint32_t seed) {
    std::string lines;
    while (lines.size() < size) {
        seed = seed * 1103515245u + 12345u;
        lines += std::to_string(seed % 100000) + " " + std::to_string(seed / 7 % 100000) + " l\n";
    }
    return lines;
}

// The text compressed by zlib at level (0: stored blocks).
std::string Compressed(const std::string& text, int level) {
    std::string out(compressBound(static_cast<uLong>(text.size())), '\0');
    uLongf size = out.size();
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                        reinterpret_cast<const Bytef*>(text.data()),
                        static_cast<uLong>(text.size()), level),
              Z_OK);
    out.resize(size);
    return out;
}

// A stream stored in megabytes is read from the file as the decoding moves through it, the part
// behind handed back on the way; every kind of block decodes as it would from memory: the
// matches and literals of a compressed stream, the bytes of a stored one (level 0), and a short
// part after the long one.
TEST(PageQueries, StreamsOfManyStoredMegabytesDecodeWhole) {
    const std::string big = NumberLines(9u << 20, 7);
    for (const int level : {0, 1}) {
        const std::string packed = Compressed(big, level);
        const std::size_t size = packed.size();
        ASSERT_GT(packed.size(), 4u << 20) << "stored small enough to be read whole";
        made_files::Objects objects{
            {1, "<< /Type /Catalog /Pages 2 0 R >>"},
            {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
            {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents [4 0 R 5 0 R] >>"},
            {4, made_files::Stream("/Filter /FlateDecode", packed)},
            {5, made_files::Stream("", "S\n")},
        };
        testing_support::TempDir dir;
        const std::string file = dir.File("stored_megabytes.pdf");
        testing_support::WriteFileBytes(file, made_files::ClassicFile(objects));
        pagora::Pagora pdf(testing_support::MakeFixedHost());
        ASSERT_EQ(pdf.GetInfo(file), 1) << pdf.ErrDescription();
        const std::string text = pdf.GetContentPage(file, 1);
        EXPECT_EQ(pdf.ErrNumber(), 0) << pdf.ErrDescription();
        ASSERT_EQ(text.size(), big.size() + 2) << "level " << level;
        EXPECT_TRUE(text.compare(0, big.size(), big) == 0) << "level " << level;
        EXPECT_TRUE(text.ends_with("S\n"));
        // Cut short by its last byte, the stream is damaged, not read past.
        objects[4] = made_files::Stream("/Filter /FlateDecode", packed.substr(0, size - 5));
        testing_support::WriteFileBytes(file, made_files::ClassicFile(objects));
        ASSERT_EQ(pdf.GetInfo(file), 1) << pdf.ErrDescription();
        try {
            pdf.GetContentPage(file, 1);
            ADD_FAILURE() << "a cut stream read at level " << level;
        } catch (const pagora::PdfError& error) {
            EXPECT_EQ(error.Number(), 321) << error.Description();
        }
    }
}

// The text of a large page is decoded into room taken for it beforehand: a guess from the
// stored size for a compressed stream, the stored size for one without a filter. Whether the
// content expands less than guessed, past the guess, or not at all, the text is the content and
// keeps no more room than a text grown by appending would (twice its size, and a piece).
TEST(PageQueries, LargeTextsKeepNoRoomPastTwiceTheirSize) {
    const std::string lines = NumberLines(3u << 20, 11);
    std::string repeated;
    while (repeated.size() < (3u << 20))
        repeated += "0 0 m 100 100 l S\n";
    const struct {
        const char* name;
        const std::string& content;
        std::string stream;
    } cases[] = {
        {"expands less than guessed", lines,
         made_files::Stream("/Filter /FlateDecode", Compressed(lines, 0))},
        {"expands past the guess", repeated,
         made_files::Stream("/Filter /FlateDecode", Compressed(repeated, 9))},
        {"stored without a filter", lines, made_files::Stream("", lines)},
    };
    testing_support::TempDir dir;
    for (const auto& c : cases) {
        const std::string file = dir.File("large_text.pdf");
        testing_support::WriteFileBytes(
            file,
            made_files::ClassicFile({
                {1, "<< /Type /Catalog /Pages 2 0 R >>"},
                {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>"},
                {4, c.stream},
            }));
        pagora::Pagora pdf(testing_support::MakeFixedHost());
        ASSERT_EQ(pdf.GetInfo(file), 1) << pdf.ErrDescription();
        const std::string text = pdf.GetContentPage(file, 1);
        EXPECT_EQ(pdf.ErrNumber(), 0) << c.name << ": " << pdf.ErrDescription();
        EXPECT_TRUE(text == c.content) << c.name;
        EXPECT_LE(text.capacity(), 2 * text.size() + (2u << 20)) << c.name;
    }
}

KERBOLT_TEST_LABEL(oracle, "PageQueries.ImportedPagesAnswerFromTheirRecord");
TEST(PageQueries, ImportedPagesAnswerFromTheirRecord) {
    testing_support::TempDir dir;
    const std::string source = dir.File("source.pdf");
    std::filesystem::copy_file(CorpusFile("pages_inherit.pdf"), source);
    pagora::Pagora pdf(testing_support::MakeFixedHost());
    pdf.BeginDoc(dir.File("out.pdf"));
    pdf.BeginPage();
    pdf.ImportPage(source, 2, 0, 0);
    pdf.EndPage();
    pdf.EndDoc();
    float width = 0, height = 0;
    std::int16_t rotate = 0;
    EXPECT_TRUE(pdf.GetInfoPage(source, 2, &width, &height, &rotate));
    EXPECT_FLOAT_EQ(width, 612.0f);
    EXPECT_FLOAT_EQ(height, 792.0f);
    EXPECT_EQ(rotate, -90);
    // The file changes under the record: it is read again as it is now, for every page.
    testing_support::WriteFileBytes(source, testing_support::ReadFileBytes(source) + "\n% more\n");
    EXPECT_TRUE(pdf.GetInfoPage(source, 2, &width, &height, &rotate));
    EXPECT_FLOAT_EQ(width, 612.0f);
    EXPECT_EQ(rotate, -90);
    EXPECT_TRUE(pdf.GetInfoPage(source, 1, &width, &height, &rotate));
    EXPECT_EQ(pdf.ErrNumber(), 0) << pdf.ErrDescription();
}

// The number reader of the page's turn, without any file (the boxes are read through the page
// queries, MediaBoxes in hostile_files_test.cpp).
TEST(PageQueries, TurnsAsWritten) {
    EXPECT_EQ(pagora::detail::ParseRotate(""), 0);
    EXPECT_EQ(pagora::detail::ParseRotate("90"), 90);
    EXPECT_EQ(pagora::detail::ParseRotate("-90"), -90);
    EXPECT_EQ(pagora::detail::ParseRotate("450"), 450);
    EXPECT_EQ(pagora::detail::ParseRotate("2.5"), 2); // halves to the even neighbour
    EXPECT_EQ(pagora::detail::ParseRotate("3.5"), 4);
    EXPECT_THROW(pagora::detail::ParseRotate("40000"), pagora::PdfError);
}

} // namespace
