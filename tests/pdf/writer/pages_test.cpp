/*
 * Drives the writer's page handling through its public calls, then reads the finished file back
 * with outside tools (pdfinfo, qpdf, mutool, a pikepdf helper) or looks at the writer's state
 * through Writer(). Each test opens a document on the fixture's path and builds pages by
 * inserting, swapping, overlaying or aborting. It ends with EndDoc or Abort before checking.
 * Several checks name fixed object numbers such as 4, 5 and 8. These hold only while the calls
 * before them stay as they are.
 */
#include "pdf/writer/writer.h"

#include "pdf/writer/document_metadata.h"
#include "pdf/writer/outlines.h"
#include "tests/pdf/writer/writer_fixture.h"
#include "tests/support/pdf_inspect.h"
#include "tests/support/test_labels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using writer_test::WriterTest;

using PagesTest = WriterTest;

KERBOLT_TEST_LABEL(oracle, "PagesTest.SizesFollowInsertionAndSwaps");
TEST_F(PagesTest, SizesFollowInsertionAndSwaps) {
    pdf_.BeginDoc(Path());
    // Appends three pages of paper sizes 0, 2 and 8; after the swap below, the expected list shows
    // 8 as letter and 2 as A5.
    for (const int paper : {0, 2, 8}) {
        pdf_.SetPaperSize(paper);
        pdf_.BeginPage();
        pdf_.EndPage();
    }
    pdf_.SetPaperSize(4);
    // BeginPage takes a one-based position; inserting at 1 pushes the three earlier pages to
    // positions 2 to 4.
    EXPECT_EQ(pdf_.BeginPage(1), 1); // inserted in front
    EXPECT_EQ(pdf_.GetPage(), 1);
    pdf_.SetPageView(1); // this page only
    pdf_.EndPage();
    // The order is now paper 4, 0, 2, 8; swapping 3 and 4 gives 4, 0, 8, 2, so letter is expected
    // on page 3 and A5 on page 4.
    pdf_.SwapPages(3, 4);
    pdf_.SwapPages(1, 9); // out of range: nothing
    pdf_.SwapPages(2, 2);
    pdf_.SetPaperSize(1);
    // 42 is past the four pages, so the page becomes the fifth and BeginPage returns 5.
    EXPECT_EQ(pdf_.BeginPage(42), 5); // a position past the end appends
    pdf_.EndPage();
    EXPECT_EQ(pdf_.GetPages(), 5);
    pdf_.EndDoc();
    ExpectValidPdf();
    const auto info = Run("pdfinfo -f 1 -l 5 %f");
    const char* expected[] = {
        "Page    1 size:  298 x 421 pts",          "Page    1 rot:   270",
        "Page    2 size:  596 x 842 pts (A4)",     "Page    2 rot:   0",
        "Page    3 size:  612 x 792 pts (letter)", "Page    4 size:  421 x 596 pts (A5)",
        "Page    5 size:  842 x 596 pts",
    };
    // Each line is searched from where the previous one was found, so the lines must appear in
    // this order in pdfinfo's report.
    std::size_t at = 0;
    for (const char* line : expected) {
        const std::size_t found = info.out.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << "\n" << info.out;
        if (found != std::string::npos) at = found;
    }
}

TEST_F(PagesTest, FirstPageNumbersAndDictionary) {
    pdf_.BeginDoc(Path());
    EXPECT_EQ(pdf_.BeginPage(), 1);
    pdf_.EndPage();
    const auto& s = Writer();
    // Object 4 is the first page's dictionary and 5 its content stream; the dictionary is still
    // held in the page record, starting with its parent reference 1 0 R.
    EXPECT_EQ(s.pages[0].object_number, 4);
    EXPECT_EQ(s.last_object_number, 5);
    EXPECT_EQ(s.pages[0].dictionary.substr(0, 15), "/Parent 1 0 R \r");
    pdf_.EndPage(); // no page open: nothing
    EXPECT_EQ(s.last_object_number, 5);
    pdf_.Abort();
    // The stream holds the one transform that flips the y axis for an 842-point-high page; its
    // length of 19 counts "1 0 0 -1 0 842 cm " and the carriage return, but not the newline before
    // endstream.
    EXPECT_EQ(Bytes().substr(39),
              "5 0 obj\n<<\n/Length 19 >>\rstream\n1 0 0 -1 0 842 cm \r\nendstream\nendobj\n");
}

KERBOLT_TEST_LABEL(oracle, "PagesTest.MarginsWithClippingStartTheContent");
TEST_F(PagesTest, MarginsWithClippingStartTheContent) {
    pdf_.BeginDoc(Path());
    pdf_.SetMargins(20, 20, 30, 30, true);
    pdf_.BeginPage();
    // WriteContent appends raw operators after what BeginPage wrote, so the expected stream starts
    // with the writer's own prefix.
    pagora::detail::WriteContent(Writer(), "0 0 m 10 10 l S");
    pdf_.EndPage();
    pdf_.EndDoc();
    ExpectValidPdf();
    const auto stream = Run("qpdf --show-object=5 --filtered-stream-data %f");
    // With 20 on the sides and 30 at top and bottom of A4, the origin moves to 20 and 842 - 30 =
    // 812, and the clip box is 596 - 40 = 556 wide and 842 - 60 = 782 high.
    EXPECT_EQ(stream.out, "1 0 0 -1 20 812 cm \r0 0 556 782 re W n\r\r0 0 m 10 10 l S");
}

KERBOLT_TEST_LABEL(oracle, "PagesTest.OverlayAddsASecondContentStream");
TEST_F(PagesTest, OverlayAddsASecondContentStream) {
    pdf_.BeginDoc(Path());
    pdf_.BeginPage();
    pdf_.EndPage();
    pdf_.BeginPage();
    pdf_.EndPage();
    pdf_.BeginOnPage(1);
    pagora::detail::WriteContent(Writer(), "0 0 10 10 re f");
    // Annotations added while an overlay is open go to the page the overlay is on, as the next
    // check shows.
    Writer().page_annots = "20 0 R ";
    pdf_.EndOnPage();
    EXPECT_EQ(Writer().pages[0].annots, "20 0 R ");
    // Left in place, the reference to object 20 would point at nothing and the file would fail the
    // validity check.
    Writer().pages[0].annots.clear(); // no such annotation object exists in the file
    pdf_.EndDoc();
    ExpectValidPdf();
    const auto page = Run("mutool show %f 4 2>/dev/null");
    // The page keeps its first content stream 5 and gains the overlay's 8; the overlay sets black
    // fill and stroke colours before the added drawing.
    EXPECT_NE(page.out.find("/Contents [ 5 0 R 8 0 R ]"), std::string::npos) << page.out;
    const auto overlay = Run("qpdf --show-object=8 --filtered-stream-data %f");
    EXPECT_EQ(overlay.out, "\r0 0 0 rg\r0 0 0 RG\r0 0 10 10 re f");
}

KERBOLT_TEST_LABEL(oracle, "PagesTest.OverlayLeftOpenIsClosedByTheNextPageAndByEndDoc");
TEST_F(PagesTest, OverlayLeftOpenIsClosedByTheNextPageAndByEndDoc) {
    pdf_.BeginDoc(Path());
    pdf_.BeginPage();
    pdf_.EndPage();
    pdf_.BeginOnPage(1);
    // The overlay on page 1 is closed as if EndOnPage were called; the one on page 2 is closed by
    // EndDoc.
    pdf_.BeginPage(); // closes the overlay as EndOnPage
    pdf_.EndPage();
    pdf_.BeginOnPage(2);
    pdf_.EndDoc();
    ExpectValidPdf();
    EXPECT_EQ(Writer().pages[0].extra_contents, "6 0 R ");
    EXPECT_EQ(Writer().pages[1].extra_contents, "9 0 R ");
    const auto info = Run("pdfinfo %f");
    EXPECT_NE(info.out.find("Pages:           2"), std::string::npos) << info.out;
    // Only two pages exist, so page 3 cannot be overlaid.
    EXPECT_THROW(pdf_.BeginOnPage(3), pagora::PdfError);
}

TEST_F(PagesTest, SwapMovesDestinationsAndBookmarks) {
    pdf_.BeginDoc(Path());
    for (int i = 0; i < 3; ++i) {
        pdf_.BeginPage();
        pdf_.EndPage();
    }
    auto& s = Writer();
    // Destinations and bookmarks hold one-based page numbers and page_order holds zero-based
    // indices; SwapPages updates all three.
    pagora::detail::AppendRecord(s.destinations, 1).page = 1;
    pagora::detail::AddBookmarkRecord(s, "Second", 0, 0);
    s.bookmarks[1].page = 2;
    pdf_.SwapPages(1, 2);
    EXPECT_EQ(s.destinations[0].page, 2);
    EXPECT_EQ(s.bookmarks[1].page, 1);
    EXPECT_EQ(s.page_order[0], 1U);
    EXPECT_EQ(s.page_order[1], 0U);
}

// Abort forgets the last document's pages and what points at them: the next document holds only
// its own, and its positions count from its own first page.
KERBOLT_TEST_LABEL(oracle, "PagesTest.AbortForgetsThePagesAndTheirTargets");
TEST_F(PagesTest, AbortForgetsThePagesAndTheirTargets) {
    pdf_.BeginDoc(dir_.File("first.pdf"));
    for (int i = 0; i < 3; ++i) {
        pdf_.BeginPage(1);
        pdf_.EndPage();
    }
    pdf_.AddBookmark("Old");
    pdf_.DefineRef("old");
    pdf_.EndDoc();
    pdf_.Abort();
    EXPECT_EQ(pdf_.GetPages(), 0);
    EXPECT_EQ(pdf_.GetPage(), 0);
    EXPECT_THROW(pdf_.BeginOnPage(1), pagora::PdfError);
    // Positions restart at one, so asking for page 3 in an empty document appends and returns 1.
    pdf_.BeginDoc(Path());
    EXPECT_EQ(pdf_.BeginPage(3), 1);
    pdf_.EndPage();
    pdf_.SwapPages(1, 2); // one page: nothing to swap
    pdf_.DefineRef("new");
    pdf_.EndDoc();
    ExpectValidPdf();
    const std::string bytes = Bytes();
    EXPECT_NE(bytes.find("/Type /Pages /Count 1\r/Kids [4 0 R ]"), std::string::npos);
    EXPECT_EQ(bytes.find("/Outlines"), std::string::npos);
    EXPECT_EQ(bytes.find("REF_old"), std::string::npos);
    // Only the new document's reference survives, aimed at its one page object 4, and nothing of
    // the bookmark "Old" reaches the file.
    EXPECT_NE(bytes.find("REF_new [4 0 R /FitB]"), std::string::npos);
}

KERBOLT_TEST_LABEL(oracle, "PagesTest.TransitionsScriptsAndLabelsReachTheFile");
TEST_F(PagesTest, TransitionsScriptsAndLabelsReachTheFile) {
    // Set before BeginDoc, the transition applies to the first page: style 13 reaches the file as
    // /Dur 2 with a Dissolve transition of /D 1.
    pdf_.SetPageTransition(13, 2, 1);
    pdf_.BeginDoc(Path());
    pdf_.BeginPage();
    Writer().page_open_script = "app.alert('hi');";
    // Style 2 writes /S /R, upper-case Roman numerals, with prefix "A-" from 1, so the two pages
    // read A-I and A-II.
    pdf_.SetLabel(2, "A-", 1);
    EXPECT_EQ(pagora::detail::PageLabelNumbers(Writer()), "0 <<  /S /R /P (A-) /St 1 >> ");
    pdf_.EndPage();
    pdf_.SetPageTransition(99); // outside the table: no transition
    pdf_.BeginPage();
    // With no style the label is ignored, and the second page keeps the first page's range.
    pdf_.SetLabel(0, "X"); // no style: nothing
    pdf_.EndPage();
    pdf_.EndDoc();
    ExpectValidPdf();
    const std::string bytes = Bytes();
    EXPECT_NE(bytes.find("/Resources 2 0 R\r/Dur 2 /Trans << /Type /Trans /D 1 /S /Dissolve >> "
                         "\n/AA << /O << /Type /Action /S /JavaScript /JS 4 0 R >>\r>> >>"),
              std::string::npos);
    EXPECT_EQ(bytes.find("/Dur", bytes.find("/Dur") + 1), std::string::npos); // second page: none
    EXPECT_NE(bytes.find("/PageLabels << /Nums [ 0 <<  /S /R /P (A-) /St 1 >>  ] >>"),
              std::string::npos);
    const auto labels = testing_support::InspectPdf(Path(), "page-labels");
    EXPECT_NE(labels.out.find("['A-I', 'A-II']"), std::string::npos) << labels.out;
}

// A reusable object placed but never ended leaves "##alias##" in the page's annotation list.
KERBOLT_TEST_LABEL(oracle, "PagesTest.PlaceholdersLeftAtTheEndAreDropped");
TEST_F(PagesTest, PlaceholdersLeftAtTheEndAreDropped) {
    pdf_.BeginDoc(Path());
    pdf_.BeginPage();
    Writer().page_annots = "##LOGO## ";
    pdf_.EndPage();
    // A name between ## marks in the annotation list flags the page as holding placeholders.
    EXPECT_TRUE(Writer().pages[0].has_placeholders);
    pdf_.BeginPage();
    Writer().page_annots = "##A## ##B## ";
    pdf_.EndPage();
    pdf_.EndDoc();
    ExpectValidPdf();
    EXPECT_EQ(Bytes().find("##"), std::string::npos);
    // Both pages held only unresolved placeholders, so once they are dropped neither page gets an
    // /Annots entry.
    EXPECT_EQ(Bytes().find("/Annots"), std::string::npos);
}

// A page's content past one piece is held as several, cut between two drawings; every way it can
// reach the file (as it stands, encoded, enciphered, archival, as an overlay) must give all of
// its drawings in order, once each.
struct LargeContentCase {
    const char* name;
    // Passed as SetCompression's first argument; 10 sets the deflate and ASCII85 flags together, 2
    // | 8.
    int text_compression;
    bool protect;
    bool archival;
    bool overlay;
};

class LargePageContent : public WriterTest, public testing::WithParamInterface<LargeContentCase> {};

KERBOLT_TEST_LABEL(oracle, "Pieces/LargePageContent.*");
TEST_P(LargePageContent, ReachesTheFileWholeAndInOrder) {
    const LargeContentCase& c = GetParam();
    constexpr int kLines = 20000; // about 1.3 MB of content: two pieces
    pdf_.SetCompression(c.text_compression, 0, 0);
    if (c.protect) pdf_.SetProtection(0, "owner");
    if (c.archival) pdf_.SetPDFa(true);
    pdf_.BeginDoc(Path());
    pdf_.BeginPage();
    // In the overlay cases the page is closed first, so every drawing goes to page 1's overlay
    // stream.
    if (c.overlay) {
        pdf_.EndPage();
        pdf_.BeginOnPage(1);
    }
    pdf_.SetFont("Helvetica", 12);
    // Cycling y over 200 values keeps each line of text on the page.
    for (int i = 0; i < kLines; ++i)
        pdf_.DrawText(10, static_cast<float>(10 + i % 200), "line " + std::to_string(i));
    // The earlier pieces wait in the page's temporary file; memory holds the last one alone.
    EXPECT_GT(Writer().page_spilled, 0);
    EXPECT_TRUE(Writer().page_pieces.empty());
    EXPECT_LE(Writer().page_content.size(), pagora::detail::kPageContentPiece);
    // EndPage gathers the spilled pieces back into the stream, after which the spill count is zero
    // and page_spill is cleared.
    pdf_.EndPage();
    EXPECT_EQ(Writer().page_spilled, 0);
    EXPECT_FALSE(Writer().page_spill);
    pdf_.EndDoc();
    ASSERT_EQ(pdf_.ErrNumber(), 0);
    ExpectValidPdf();
    const auto shown = testing_support::InspectPdf(Path(), "shown-strings", {"1"});
    ASSERT_EQ(shown.status, 0) << shown.out;
    const std::vector<std::string> lines = testing_support::Lines(shown.out);
    // Every DrawText must come back once, in drawing order, whatever coding or encryption the case
    // used.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kLines));
    for (int i = 0; i < kLines; ++i)
        ASSERT_EQ(lines[static_cast<std::size_t>(i)], "line " + std::to_string(i));
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, LargePageContent,
    testing::Values(LargeContentCase{"plain", 0, false, false, false},
                    LargeContentCase{"deflate", 2, false, false, false},
                    LargeContentCase{"hex", 16, false, false, false},
                    LargeContentCase{"run_length", 1, false, false, false},
                    LargeContentCase{"lzw", 4, false, false, false},
                    LargeContentCase{"ascii85_deflate", 10, false, false, false},
                    LargeContentCase{"protected", 0, true, false, false},
                    LargeContentCase{"protected_deflate", 2, true, false, false},
                    LargeContentCase{"archival", 0, false, true, false},
                    LargeContentCase{"archival_deflate", 2, false, true, false},
                    LargeContentCase{"overlay", 0, false, false, true},
                    LargeContentCase{"deflate_overlay", 2, false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
