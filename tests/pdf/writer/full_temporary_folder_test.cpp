// A temporary folder that fills up while a page's large content or an attachment passes through
// it: a page's content the folder cannot take stays in memory, whole; an attachment that cannot
// pass through it is refused naming the folder; the document still ends as a valid file.
#include "pdf/writer/Pagora.h"
#include "tests/pdf/writer/tool_output.h"
#include "tests/pdf/writer/writer_fixture.h"
#include "tests/support/pdf_inspect.h"
#include "tests/support/test_labels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#ifndef _WIN32
namespace {

using testing_support::RunCommand;
using testing_support::ShellQuoted;

// A folder of 2 MB of its own (a memory file system, which the tests run as the administrator
// may mount) as the temporary folder.
class FullTemporaryFolder : public writer_test::WriterTest {
protected:
    void SetUp() override {
        std::filesystem::create_directory(folder_);
        const auto mounted =
            RunCommand("mount -t tmpfs -o size=2m tmpfs " + ShellQuoted(folder_) + " 2>&1");
        // Without the right to mount (a container that withholds it), there is no folder that
        // fills up to stand in for a full disk: say so rather than fail.
        if (mounted.status != 0) GTEST_SKIP() << "a small file system is needed: " << mounted.out;
        mounted_ = true;
        const char* saved = std::getenv("TMPDIR");
        saved_ = saved != nullptr ? saved : "";
        had_ = saved != nullptr;
        setenv("TMPDIR", folder_.c_str(), 1);
    }
    void TearDown() override {
        if (had_) {
            setenv("TMPDIR", saved_.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
        if (mounted_) RunCommand("umount -l " + ShellQuoted(folder_));
    }

    // Fills the folder to the last byte, then frees `left` bytes of it.
    void FillAllBut(long left) {
        const std::string filler = folder_ + "/filler";
        std::FILE* file = std::fopen(filler.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        const std::string block(1 << 16, 'x');
        while (std::fwrite(block.data(), 1, block.size(), file) == block.size()) {
        }
        std::fclose(file);
        const auto size = static_cast<long>(std::filesystem::file_size(filler));
        std::filesystem::resize_file(filler,
                                     static_cast<std::uintmax_t>(std::max(0L, size - left)));
    }

    // Lines enough for about 2.5 MB of content, of coordinates that code poorly.
    static void DrawMuch(pagora::Pagora& pdf) {
        unsigned value = 12345;
        const auto next = [&value] {
            value = value * 1103515245U + 12345U;
            return static_cast<float>((value >> 8) % 50000) / 100.0F;
        };
        for (int i = 0; i < 80000; ++i)
            pdf.DrawLine(next(), next(), next(), next());
    }

    static int Raised(const std::function<void()>& call, std::string& description) {
        try {
            call();
        } catch (const pagora::PdfError& error) {
            description = error.Description();
            return error.Number();
        }
        return 0;
    }

    std::string folder_ = dir_.File("temporary");
    std::string saved_;
    bool had_ = false;
    bool mounted_ = false;
};

struct Setting {
    const char* name;
    int compression;
    int protection; // 0: none
};

const Setting kSettings[] = {
    {"plain", 0, 0},
    {"deflate", 2, 0},
    {"lzw", 4, 0},
    {"ascii85", 2 | 8, 0},
    {"hex", 16, 0},
    {"run-length", 1, 0},
    {"rc4-40", 0, 0x4},
    {"rc4-128", 0, 0x1004},
    {"deflate rc4-40", 2, 0x4},
    {"deflate rc4-128", 2, 0x1004},
    {"lzw rc4-128", 4, 0x1004},
};

// qpdf finds neither errors nor warnings, and every reader draws the file without an error.
void ExpectValid(const std::string& path, const std::string& pages) {
    const auto check = RunCommand("qpdf --check " + ShellQuoted(path) + " 2>&1");
    EXPECT_EQ(check.status, 0) << check.out;
    const auto info = RunCommand("pdfinfo " + ShellQuoted(path) + " 2>&1");
    EXPECT_EQ(info.status, 0) << info.out;
    EXPECT_EQ(testing_support::ReportField(info.out, "Pages"), pages);
    const auto drawn =
        RunCommand("mutool draw -q -o /dev/null -F pnm " + ShellQuoted(path) + " 2>&1");
    EXPECT_EQ(drawn.out.find("error"), std::string::npos) << drawn.out;
}

// Page 1's content as pikepdf decodes it.
std::string FirstPageContent(const std::string& path) {
    const auto shown = testing_support::InspectPdf(path, "page-content", {"1"});
    EXPECT_EQ(shown.status, 0) << shown.out;
    return shown.out;
}

KERBOLT_TEST_LABEL(oracle, "FullTemporaryFolder.*");
KERBOLT_LINUX_ONLY("FullTemporaryFolder.*");
TEST_F(FullTemporaryFolder, ALargePageThatFillsTheFolderIsKeptInMemoryWhole) {
    // Room for the first piece and part of the next: the rest stays in memory, and its coding
    // finds no room. Runs through the rooms where that happens.
    const long rooms[] = {1200L << 10, 1500L << 10, 1800L << 10};
    std::string whole; // the content of the first document, which nothing codes
    int file = 0;
    // Each setting once, ended by EndPage and by EndDoc in turn, in each room in turn.
    for (const Setting& setting : kSettings) {
        const bool ended_by_document = file % 2 == 1;
        const long room = rooms[file % 3];
        SCOPED_TRACE(std::string(setting.name) + (ended_by_document ? ", EndDoc" : "") + ", room " +
                     std::to_string(room));
        std::filesystem::remove(folder_ + "/filler");
        const std::string path = dir_.File("page" + std::to_string(++file) + ".pdf");
        pagora::Pagora pdf(testing_support::MakeFixedHost());
        pdf.SetCompression(setting.compression);
        if (setting.protection != 0) pdf.SetProtection(setting.protection, "owner");
        pdf.BeginDoc(path);
        pdf.BeginPage();
        FillAllBut(room);
        DrawMuch(pdf);
        std::string description;
        if (!ended_by_document) {
            EXPECT_EQ(Raised([&] { pdf.EndPage(); }, description), 0) << description;
            pdf.BeginPage();
            pdf.SetFont("Arial", 12);
            pdf.DrawText(20, 40, "After");
        }
        EXPECT_EQ(Raised([&] { pdf.EndDoc(); }, description), 0) << description;
        EXPECT_EQ(pdf.ErrNumber(), 0) << pdf.ErrDescription();
        ExpectValid(path, ended_by_document ? "1" : "2");
        const std::string content = FirstPageContent(path);
        if (whole.empty()) whole = content;
        EXPECT_GT(content.size(), std::size_t{2} << 20);
        EXPECT_TRUE(content == whole) << content.size() << " bytes against " << whole.size();
    }
}

TEST_F(FullTemporaryFolder, AnAttachmentNamesTheFolderAndLeavesNothing) {
    const std::string attached = dir_.File("notes.txt");
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += std::to_string(i * 7919 % 100003) + "\n";
    testing_support::WriteFileBytes(attached, text);
    int file = 0;
    for (const Setting& setting : kSettings) {
        SCOPED_TRACE(setting.name);
        std::filesystem::remove(folder_ + "/filler");
        const std::string path = dir_.File("attached" + std::to_string(++file) + ".pdf");
        pagora::Pagora pdf(testing_support::MakeFixedHost());
        pdf.SetCompression(0, 0, setting.compression);
        if (setting.protection != 0) pdf.SetProtection(setting.protection, "owner");
        pdf.BeginDoc(path);
        pdf.BeginPage();
        FillAllBut(0);
        const int objects = pagora::detail::StateOf(pdf).writer.last_object_number;
        EXPECT_FALSE(pdf.AddAttach(attached));
        EXPECT_EQ(pdf.ErrNumber(), 61);
        EXPECT_EQ(pdf.ErrDescription(), "Disk full - " + folder_);
        EXPECT_EQ(pagora::detail::StateOf(pdf).writer.last_object_number, objects);
        pdf.EndDoc();
        ExpectValid(path, "1");
    }
}

} // namespace
#endif
