#include "pdf/writer/writer.h"

#include "pdf/writer/members.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_labels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace pagora::detail;
using testing_support::ReadFileBytes;
using testing_support::TempDir;

TEST(FileOutput, ObjectsGetNumbersAndTheirFilePositions) {
    TempDir dir;
    pagora::Pagora pdf;
    WriterState& s = pagora::detail::StateOf(pdf).writer;
    pdf.BeginDoc(dir.File("a.pdf"));
    ASSERT_EQ(pdf.ErrNumber(), 0);
    EXPECT_EQ(pdf.FileSize(), 39);
    EXPECT_EQ(s.last_object_number, 3);

    EXPECT_EQ(BeginIndirectObject(s), 4);
    EXPECT_EQ(s.object_offsets[4], 39);
    EndIndirectObject(s);
    EXPECT_EQ(BeginIndirectObject(s, 7), 7); // reserves 5 and 6
    EXPECT_EQ(s.last_object_number, 7);
    EXPECT_EQ(s.object_offsets[5], -1); // free in the cross-reference
    EXPECT_EQ(s.kept.current_object, 7);
    EndIndirectObject(s);
    for (int i = 0; i < 40; ++i)
        BeginIndirectObject(s);
    const std::int64_t before = s.output_position;
    EXPECT_EQ(BeginIndirectObject(s, 2), 2); // a reserved number keeps the count
    EXPECT_EQ(s.last_object_number, 47);
    EXPECT_EQ(s.object_offsets[2], before);
    WriteFileLine(s, "");
    pdf.Abort();
    const std::string bytes = ReadFileBytes(dir.File("a.pdf"));
    EXPECT_EQ(bytes.substr(39, 14), "4 0 obj\nendobj");
    EXPECT_EQ(bytes.back(), '\n');
}

TEST(FileOutput, ContentGoesToTheInnermostOpenBuffer) {
    WriterState s;
    WriteContent(s, "q"); // nothing open: dropped
    EXPECT_TRUE(s.page_content.empty());
    s.in_page = true;
    WriteContent(s, "q");
    WriteContent(s, "Q");
    EXPECT_EQ(s.page_content, "\rq\rQ");
    s.in_tiling = true;
    WriteContent(s, "t");
    s.in_object = true;
    WriteContent(s, "o");
    EXPECT_EQ(s.tiling_content, "\rt");
    EXPECT_EQ(s.object_content, "\ro");
    s.page_content.clear();
    EXPECT_TRUE(s.page_content.empty());
}

// Writes three pieces' worth of whole lines to the open page and returns what was written.
std::string FillPage(WriterState& s) {
    s.in_page = true;
    const std::string line(1000, 'x');
    std::string expected;
    for (std::size_t i = 0; i < 3 * kPageContentPiece / line.size(); ++i) {
        WriteContent(s, line);
        expected += '\r' + line;
    }
    return expected;
}

std::string Joined(HeldPageContent& held) {
    std::string all;
    held.Visit(true, [&](std::string_view part) { all += part; });
    return all;
}

TEST(FileOutput, PageContentMovesToItsFileAPieceAtATimeBetweenWritesOnly) {
    WriterState s;
    const std::string expected = FillPage(s);
    // Memory holds the last piece alone; the file holds whole lines only.
    EXPECT_GE(s.page_spilled, static_cast<std::int64_t>(2 * kPageContentPiece) - 2000);
    EXPECT_TRUE(s.page_pieces.empty());
    EXPECT_LE(s.page_content.size(), kPageContentPiece);
    EXPECT_EQ(s.page_spilled % 1001, 0);
    HeldPageContent held = TakePageContent(s);
    EXPECT_EQ(s.page_spilled, 0);
    EXPECT_FALSE(s.page_spill);
    EXPECT_TRUE(s.page_content.empty());
    EXPECT_TRUE(held.spilled > 0 || !held.pieces.empty());
    EXPECT_EQ(held.Size(), static_cast<std::int64_t>(expected.size()));
    // Read back twice, as an archival page is: once judged, once written.
    std::string judged;
    held.Visit(false, [&](std::string_view part) { judged += part; });
    EXPECT_EQ(judged, expected);
    EXPECT_EQ(Joined(held), expected);

    // A reusable object's content is stored as one text: it is never cut.
    s.in_object = true;
    for (std::size_t i = 0; i < 2 * kPageContentPiece / 1000; ++i)
        WriteContent(s, std::string(1000, 'o'));
    EXPECT_EQ(s.page_spilled, 0);
    EXPECT_TRUE(s.page_pieces.empty());
    EXPECT_GT(s.object_content.size(), kPageContentPiece);
}

// Appends lines of 1000 bytes up to about size bytes as a drawing does, into the buffer itself
// and moving full pieces out between lines, and returns what it appended.
std::string AppendAsDrawing(WriterState& s, std::size_t size, char fill) {
    const std::string line = '\r' + std::string(999, fill);
    std::string appended;
    while (appended.size() < size) {
        *ContentBuffer(s) += line;
        appended += line;
        SpillFullPageContent(s);
    }
    return appended;
}

// A drawing that fails takes its lines back out wherever they went: into the page's temporary
// file, into pieces held in memory, or into the buffer still open, with content from before it
// in any of them; what is written next follows what was kept.
void ExpectContentRestoredToItsMark() {
    for (const std::size_t before : {std::size_t{0}, kPageContentPiece / 2, kPageContentPiece + 7,
                                     2 * kPageContentPiece + 3000}) {
        for (const std::size_t after :
             {std::size_t{10}, kPageContentPiece, 3 * kPageContentPiece}) {
            WriterState s;
            s.in_page = true;
            std::string expected;
            for (std::size_t i = 0; i < before / 1000; ++i) {
                WriteContent(s, std::string(999, 'a'));
                expected += '\r' + std::string(999, 'a');
            }
            const ContentMark mark = MarkContent(s);
            AppendAsDrawing(s, after, 'b');
            RestoreContent(s, mark);
            expected += AppendAsDrawing(s, kPageContentPiece + 5000, 'c');
            WriteContent(s, "end");
            expected += "\rend";
            HeldPageContent held = TakePageContent(s);
            EXPECT_EQ(held.Size(), static_cast<std::int64_t>(expected.size()))
                << before << " " << after;
            EXPECT_TRUE(Joined(held) == expected) << before << " " << after;
        }
    }
    // Other containers are cut back in their one text.
    WriterState s;
    s.in_object = true;
    WriteContent(s, "kept");
    const ContentMark mark = MarkContent(s);
    AppendAsDrawing(s, 2 * kPageContentPiece, 'b');
    RestoreContent(s, mark);
    EXPECT_EQ(s.object_content, "\rkept");
    EXPECT_EQ(s.page_spilled, 0);
}

TEST(FileOutput, RestoringAMarkCutsTheContentBackWhereverItWent) {
    ExpectContentRestoredToItsMark();
}

#ifndef _WIN32
// Without a temporary folder the pieces stay in memory, in order, each beginning with a line.
KERBOLT_LINUX_ONLY("FileOutput.WithoutATemporaryFolderThePiecesStayInMemory");
TEST(FileOutput, WithoutATemporaryFolderThePiecesStayInMemory) {
    const char* saved = std::getenv("TMPDIR");
    const std::string saved_value = saved != nullptr ? saved : "";
    setenv("TMPDIR", "/nonexistent-pagora-folder", 1);
    WriterState s;
    const std::string expected = FillPage(s);
    if (saved != nullptr) {
        setenv("TMPDIR", saved_value.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
    EXPECT_EQ(s.page_spilled, 0);
    ASSERT_GE(s.page_pieces.size(), 2U);
    for (const std::string& piece : s.page_pieces) {
        EXPECT_LE(piece.size(), kPageContentPiece);
        EXPECT_EQ(piece.front(), '\r');
    }
    HeldPageContent held = TakePageContent(s);
    EXPECT_TRUE(s.page_pieces.empty());
    JoinPageContent("head", held);
    EXPECT_TRUE(held.pieces.empty());
    EXPECT_EQ(held.last, "head" + expected);
}

// The same marks with the pieces held in memory.
KERBOLT_LINUX_ONLY("FileOutput.RestoringAMarkCutsThePiecesHeldInMemoryBack");
TEST(FileOutput, RestoringAMarkCutsThePiecesHeldInMemoryBack) {
    const char* saved = std::getenv("TMPDIR");
    const std::string saved_value = saved != nullptr ? saved : "";
    setenv("TMPDIR", "/nonexistent-pagora-folder", 1);
    ExpectContentRestoredToItsMark();
    if (saved != nullptr) {
        setenv("TMPDIR", saved_value.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
}
#endif

TEST(FileOutput, WritingWithoutAFileRaisesBadFileNumber) {
    WriterState s;
    try {
        WriteFileLine(s, "x");
        FAIL();
    } catch (const pagora::PdfError& e) {
        EXPECT_EQ(e.Number(), 52);
    }
}

} // namespace
