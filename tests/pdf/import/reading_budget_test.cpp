// One budget per reading of a file, and a file that may change while it is read: sizes the file
// claims (row predictors, lengths, streams named many times, chains of updates, forms) cost no
// more than the file's size allows; a file cut short or replaced by another program meanwhile
// gives a numbered error or the right content, never a signal; and every page this library
// writes reads back whole.
#include "pdf/import/stream_filters.h"
#include "pdf/writer/Pagora.h"
#include "tests/pdf/import/made_files.h"
#include "tests/pdf/import/reader_corpus.h"
#include "tests/support/fixed_host.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_labels.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using made_files::Objects;
using made_files::Stream;
using testing_support::ReadFileBytes;
using testing_support::RunCommand;
using testing_support::ShellQuoted;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// What an operation on a source gave: its error number (0 for none) and, without one, its text.
struct Outcome {
    int error = 0;
    std::string description;
    std::string text;
};

Outcome QueryPage(const std::string& source, int page) {
    Outcome outcome;
    pagora::Pagora pdf(testing_support::MakeFixedHost());
    try {
        if (pdf.GetInfo(source) < page) {
            outcome.error = pdf.ErrNumber() != 0 ? pdf.ErrNumber() : -1;
            outcome.description = pdf.ErrDescription();
            return outcome;
        }
        outcome.text = pdf.GetContentPage(source, page);
        outcome.error = pdf.ErrNumber();
    } catch (const pagora::PdfError& error) {
        outcome.error = error.Number();
        outcome.description = error.Description();
    }
    return outcome;
}

// The page imported into a new document at out; text holds what the document says went wrong
// without raising (a claim dropped).
Outcome ImportPage(const std::string& source, int page, const std::string& out,
                   bool archival = false) {
    Outcome outcome;
    pagora::Pagora pdf(testing_support::MakeFixedHost());
    pdf.SetPDFa(archival);
    pdf.BeginDoc(out);
    pdf.BeginPage();
    try {
        pdf.ImportPage(source, page, 0, 0);
        outcome.text = pdf.ErrDescription();
        outcome.error = pdf.ErrNumber();
    } catch (const pagora::PdfError& error) {
        outcome.error = error.Number();
        outcome.description = error.Description();
    }
    pdf.EndPage();
    pdf.EndDoc();
    return outcome;
}

// ---- Sizes the file claims ---------------------------------------------------------------------

// Row-predictor parameters that describe rows of gigabytes over a few kilobytes of data: the rows
// are undone as far as the data goes, in memory the data's size, whatever the claim.
TEST(ClaimedSizes, PredictorRowsAreSizedByTheData) {
    using pagora::detail::DecodeFilters;
    std::string rows(2048, '\0');
    rows[0] = 2;
    const std::string stored = made_files::Deflate(rows);
    const std::vector<std::uint8_t> data(stored.begin(), stored.end());
    for (const char* columns : {"3000000", "16777216"}) {
        SCOPED_TRACE(columns);
        const auto decoded = DecodeFilters(
            data, "/FlateDecode",
            std::string("<< /Predictor 12 /Colors 255 /BitsPerComponent 16 /Columns ") + columns +
                " >>",
            1u << 20);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->size(), 2047u);
        EXPECT_LT(decoded->capacity(), 4096u);
    }
    TempDir dir;
    const std::string source = dir.File("predictor.pdf");
    WriteFileBytes(source, made_files::PredictorClaim(3000000));
    const Outcome query = QueryPage(source, 1);
    EXPECT_EQ(query.error, 0) << query.description;
    EXPECT_EQ(query.text, std::string(2047, '\0'));
    const Outcome imported = ImportPage(source, 1, dir.File("out.pdf"));
    EXPECT_EQ(imported.error, 0) << imported.description;
}

struct Claim {
    const char* name;
    std::function<std::string()> file;
    bool query_refused;  // GetContentPage (and the import of several parts) end with error 7
    bool import_refused; // ImportPage ends with error 7
};

class ClaimsPastTheBudget : public testing::TestWithParam<Claim> {};

// A file of a few hundred kilobytes that claims gigabytes of decoded data in many small pieces:
// the reading ends with error 7 once the file's budget is spent, or reads what it may.
TEST_P(ClaimsPastTheBudget, EndWithErrorSevenOrTheContent) {
    TempDir dir;
    const std::string source = dir.File("claims.pdf");
    const std::string bytes = GetParam().file();
    WriteFileBytes(source, bytes);
    EXPECT_LT(bytes.size(), 1u << 20);
    const Outcome query = QueryPage(source, 1);
    EXPECT_EQ(query.error, GetParam().query_refused ? 7 : 0) << query.description;
    const std::string out = dir.File("out.pdf");
    const Outcome imported = ImportPage(source, 1, out);
    EXPECT_EQ(imported.error, GetParam().import_refused ? 7 : 0) << imported.description;
}

INSTANTIATE_TEST_SUITE_P(
    Claims, ClaimsPastTheBudget,
    testing::Values(
        // One stream of 100 KB decoded named 2,000 times: 200 MB of content from 20 KB.
        Claim{"StreamNamedManyTimes", [] { return made_files::RepeatedContent(2'000, 3'000); },
              true, true},
        // Named 100 times it is 10 MB of content, read whole.
        Claim{"StreamNamedSomeTimes", [] { return made_files::RepeatedContent(100, 3'000); }, false,
              false}),
    [](const auto& info) { return std::string(info.param.name); });

// Three hundred updates, each indexed by a stream of a kilobyte that decodes to 16 MiB: the
// budget is the file's, not each stream's, and GetInfo ends with error 7 after a few.
TEST(ClaimsPastTheBudget, AChainOfUpdatesSharesOneBudget) {
    TempDir dir;
    const std::string source = dir.File("chain.pdf");
    WriteFileBytes(source, made_files::CrossReferenceStreamChain(300, 16));
    pagora::Pagora pdf(testing_support::MakeFixedHost());
    pdf.GetInfo(source);
    EXPECT_EQ(pdf.ErrNumber(), 7) << pdf.ErrDescription();
    EXPECT_NE(pdf.ErrDescription().find("expands"), std::string::npos) << pdf.ErrDescription();
}

// The archival import checks the forms a page's resources bring, each distinct stream once and
// all of them within the file's budget: a thousand forms of 16 MiB each cost the file's budget,
// after which a form cannot be vouched for and the claim is dropped; the page is imported.
TEST(ClaimsPastTheBudget, TheArchivalImportChecksFormsWithinTheBudget) {
    TempDir dir;
    const std::string source = dir.File("forms.pdf");
    WriteFileBytes(source, made_files::ManyForms(1000, 16));
    const Outcome imported = ImportPage(source, 1, dir.File("out.pdf"), true);
    EXPECT_EQ(imported.error, 5) << imported.description;
    EXPECT_NE(imported.text.find("content in a form this reader cannot check"), std::string::npos)
        << imported.text;
    // A few forms are checked whole, and pass: what is left is only that the source claims no
    // archival part, which the content's causes would come before.
    WriteFileBytes(source, made_files::ManyForms(2, 1));
    const Outcome few = ImportPage(source, 1, dir.File("few.pdf"), true);
    EXPECT_EQ(few.error, 5) << few.text;
    EXPECT_NE(few.text.find("a file that claims no PDF/A-1"), std::string::npos) << few.text;
}

// ---- Lengths that lie --------------------------------------------------------------------------

struct Lie {
    const char* name;
    std::size_t size; // the content's bytes
    long long off_by; // the declared Length less the true one
};

class LyingLengths : public testing::TestWithParam<Lie> {};

// A Length that cuts the data short or runs into "endstream endobj" and the objects after it: the
// real end is where "endstream" stands, for a small stream and one of megabytes alike, in the
// page query and in the import.
TEST_P(LyingLengths, TheDataEndsAtEndstream) {
    const Lie& c = GetParam();
    std::string content;
    for (int i = 0; content.size() < c.size; ++i)
        content += std::to_string(i % 600) + " " + std::to_string(i % 700) + " m 1 1 l S\n";
    content.resize(c.size);
    content.back() = '\n';
    Objects objects = {
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R >>"},
        {5, "<< /Length " + std::to_string(static_cast<long long>(content.size()) + c.off_by) +
                " >>\nstream\n" + content + "\nendstream"},
        {6, "<< /Padding (" + std::string(4096, 'x') + ") >>"},
    };
    TempDir dir;
    const std::string source = dir.File("lying.pdf");
    WriteFileBytes(source, made_files::ClassicFile(objects));
    const Outcome query = QueryPage(source, 1);
    ASSERT_EQ(query.error, 0) << query.description;
    EXPECT_EQ(query.text.size(), content.size());
    EXPECT_TRUE(query.text == content);
    const std::string out = dir.File("out.pdf");
    const Outcome imported = ImportPage(source, 1, out);
    ASSERT_EQ(imported.error, 0) << imported.description;
    // The form's Length is the true one, and nothing after the stream came with it.
    const std::string written = ReadFileBytes(out);
    const std::string length = "/Length " + std::to_string(content.size());
    const std::size_t at = written.find(length);
    ASSERT_NE(at, std::string::npos);
    EXPECT_FALSE(std::isdigit(static_cast<unsigned char>(written[at + length.size()])));
    EXPECT_EQ(written.find("/Padding"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Lies, LyingLengths,
                         testing::Values(Lie{"SmallShort", 4000, -1000},
                                         Lie{"SmallLong", 4000, 200},
                                         Lie{"SmallUpToEndobj", 4000, 11},
                                         Lie{"LargeShort", 5u << 20, -3'000'000},
                                         Lie{"LargeLong", 5u << 20, 2000}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A file changed while it is read -----------------------------------------------------------

// Another program cuts the file short, replaces it with another file and puts it back, over and
// over, while the page query and the import read its 40 MB stream: each reading ends with a
// numbered error or the whole content, and the process is never ended by a signal.
TEST(ChangingFile, ShrinkingOrReplacedWhileReadGivesAnErrorOrTheContent) {
    std::string content;
    for (int i = 0; content.size() < (40u << 20); ++i)
        content += std::to_string(i % 600) + " " + std::to_string(i % 700) + " m 1 1 l S\n";
    const std::string original = made_files::ClassicFile({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R >>"},
        {5, Stream("", content)},
    });
    const std::string other_content = "0 0 m 1 1 l S\n";
    const std::string other = made_files::ClassicFile({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R >>"},
        {5, Stream("", other_content)},
    });
    TempDir dir;
    const std::string source = dir.File("changing.pdf");
    WriteFileBytes(source, original);
    std::atomic<bool> done{false};
    std::thread changer([&] {
        while (!done) {
            std::filesystem::resize_file(source, original.size() / 3);
            std::ofstream(source, std::ios::binary | std::ios::trunc) << other;
            std::ofstream(source, std::ios::binary | std::ios::trunc) << original;
        }
    });
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        // The file read whole is the one or the other; anything else is a numbered error.
        const Outcome query = QueryPage(source, 1);
        if (query.error == 0) {
            EXPECT_TRUE(query.text == content || query.text == other_content);
        } else {
            EXPECT_GT(query.error, 0) << query.description;
        }
        const Outcome imported = ImportPage(source, 1, dir.File("out.pdf"));
        EXPECT_NE(imported.error, -1);
    }
    done = true;
    changer.join();
}

// ---- Pages this library writes -----------------------------------------------------------------

struct OwnPage {
    const char* name;
    int compression; // SetCompression's ForText
    int lines;
};

class OwnPages : public testing::TestWithParam<OwnPage> {};

// Every page this library writes reads back whole, however far its content expands: 300,000
// repeated lines are 30 MB of content from a file of a few hundred kilobytes. The page query
// gives what qpdf decodes, and the import copies the stream as stored.
TEST_P(OwnPages, ReadBackWhole) {
    const OwnPage& c = GetParam();
    TempDir dir;
    const std::string source = dir.File("own.pdf");
    {
        pagora::Pagora pdf(testing_support::MakeFixedHost());
        pdf.SetCompression(c.compression);
        pdf.BeginDoc(source);
        pdf.BeginPage();
        for (int i = 0; i < c.lines; ++i)
            pdf.DrawLine(10, 10, 200, 300);
        pdf.EndPage();
        pdf.EndDoc();
        ASSERT_EQ(pdf.ErrNumber(), 0) << pdf.ErrDescription();
    }
    const Outcome query = QueryPage(source, 1);
    ASSERT_EQ(query.error, 0) << query.description;
    const std::string expected = reader_testing::QpdfContent(source, 1);
    EXPECT_EQ(query.text.size(), expected.size());
    EXPECT_TRUE(query.text == expected);
    const std::string out = dir.File("out.pdf");
    const Outcome imported = ImportPage(source, 1, out);
    ASSERT_EQ(imported.error, 0) << imported.description;
    const auto check = reader_testing::Check(out);
    EXPECT_EQ(check.status, 0) << check.out;
    // The form holds the page's stream as stored.
    const std::string pages = RunCommand("qpdf --show-pages " + ShellQuoted(source)).out;
    const auto at = pages.find("content:\n");
    ASSERT_NE(at, std::string::npos);
    int number = 0;
    std::istringstream(pages.substr(at + 9)) >> number;
    const std::string stored = RunCommand("qpdf --show-object=" + std::to_string(number) +
                                          " --raw-stream-data " + ShellQuoted(source))
                                   .out;
    ASSERT_FALSE(stored.empty());
    EXPECT_NE(ReadFileBytes(out).find(stored), std::string::npos);
}

KERBOLT_TEST_LABEL(oracle, "Written/OwnPages.*");
INSTANTIATE_TEST_SUITE_P(Written, OwnPages,
                         testing::Values(OwnPage{"Compressed300000", 2, 300'000},
                                         OwnPage{"Plain300000", 0, 300'000},
                                         OwnPage{"CompressedFew", 2, 10}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
