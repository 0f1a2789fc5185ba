// A source file that changes: between two calls, a later call reads the file as it is now; while
// a call reads, a change of the file's stamp alone refuses nothing, and bytes read that are no
// longer there as read are refused with their cause, also where the file system keeps its times
// to the second. And what one object decodes from the files it reads one after another is given
// back as it moves on.
// The stamps and the writes these tests make are the POSIX system's; the Windows run has none.
#ifndef _WIN32
#include "pdf/import/source_bytes.h"
#include "pdf/writer/Pagora.h"
#include "pdf/writer/members.h"
#include "tests/pdf/import/made_files.h"
#include "tests/support/fixed_host.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using made_files::Objects;
using made_files::Pages;
using made_files::Stream;
using pagora::detail::FileSourceBytes;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// Sets the file's times; seconds_ago 0 leaves the file as recent as its last write.
void SetTimes(const std::string& path, const timespec& when) {
    const timespec both[2] = {when, when};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), both, 0), 0);
}

timespec ModifiedTime(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0);
    return info.st_mtim;
}

void MakeOld(const std::string& path) {
    timespec when = ModifiedTime(path);
    when.tv_sec -= 3600;
    SetTimes(path, when);
}

// Writes bytes over the file's own bytes from offset in one write, keeping its length and (as a
// file system with whole-second times would show it) its modification time.
void Overwrite(const std::string& path, std::size_t offset, const std::string& bytes) {
    const timespec before = ModifiedTime(path);
    const int file = open(path.c_str(), O_WRONLY);
    ASSERT_GE(file, 0);
    EXPECT_EQ(pwrite(file, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
              static_cast<ssize_t>(bytes.size()));
    close(file);
    SetTimes(path, before);
}

// Stamps taken to the whole second for the scope of a test.
struct WholeSecondTimes {
    WholeSecondTimes() { pagora::detail::SetFileTimeResolution(1'000'000'000); }
    ~WholeSecondTimes() { pagora::detail::SetFileTimeResolution(0); }
    WholeSecondTimes(const WholeSecondTimes&) = delete;
    WholeSecondTimes& operator=(const WholeSecondTimes&) = delete;
};

// ---- Between two calls --------------------------------------------------------------------------

struct Change {
    const char* name;
    bool old_stamp; // the file's times an hour old before the change: its stamp alone tells
    // The file's bytes after the change, from its bytes before.
    std::string (*change)(const std::string& before);
    std::vector<std::string> contents_after; // the pages the file holds after the change
    // Written as another file and renamed over the name, not into the file read (which the
    // reader may hold open from one call to the next).
    bool renamed_over = false;
};

const std::string kFirst = "0 0 m 100 100 l S\n";
const std::string kSecond = "0 0 m 200 200 l S\n"; // as long as kFirst

std::string Touched(const std::string& before) {
    return before;
}

std::string Appended(const std::string& before) {
    // An incremental update that gives page 1 other content.
    std::string out = before;
    const std::size_t previous = std::stoul(out.substr(out.rfind("startxref\n") + 10));
    const std::size_t at = out.size();
    out += "11 0 obj\n" + Stream("", kSecond + "0 0 m 5 5 l S\n") + "\nendobj\n";
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n\r\n", at);
    const std::size_t xref = out.size();
    out += std::string("xref\n11 1\n") + entry + "trailer\n<< /Size 12 /Root 1 0 R /Prev " +
           std::to_string(previous) + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

std::string SameLength(const std::string& before) {
    std::string out = before;
    out.replace(out.find(kFirst), kFirst.size(), kSecond);
    return out;
}

std::string TwoPages(const std::string&) {
    return made_files::ClassicFile(Pages({kSecond, kFirst}, "0 0 300 400"));
}

class ChangedBetweenCalls : public testing::TestWithParam<Change> {};

// After GetInfo, the file changes; every later call answers from the file as it is now: GetInfo
// its page count, GetContentPage and ImportPage the new content, GetInfoPage the new box.
TEST_P(ChangedBetweenCalls, TheNextCallReadsTheFileAsItIsNow) {
    const Change& c = GetParam();
    // As on a file system with whole-second times: a rewrite within the second keeps the stamp.
    const WholeSecondTimes coarse;
    TempDir dir;
    const std::string source = dir.File("source.pdf");
    const std::string before = made_files::ClassicFile(Pages({kFirst}));
    WriteFileBytes(source, before);
    if (c.old_stamp) MakeOld(source);
    pagora::Pagora pdf(testing_support::MakeFixedHost());
    pdf.BeginDoc(dir.File("out.pdf"));
    pdf.BeginPage();
    ASSERT_EQ(pdf.GetInfo(source), 1);
    ASSERT_EQ(pdf.GetContentPage(source, 1), kFirst);
    pdf.ImportPage(source, 1, 0, 0);
    ASSERT_EQ(pdf.ErrNumber(), 0) << pdf.ErrDescription();

    const std::string after = c.change(before);
    if (c.renamed_over) {
        WriteFileBytes(source + ".new", after);
        ASSERT_EQ(std::rename((source + ".new").c_str(), source.c_str()), 0);
    } else if (after == before) {
        // A touch, or the same bytes saved again: a later stamp, nothing else.
        WriteFileBytes(source, after);
    } else if (after.size() == before.size()) {
        Overwrite(source, 0, after); // within the second, as far as the stamp tells
    } else {
        WriteFileBytes(source, after);
    }
    const bool two_pages = c.contents_after.size() == 2;
    EXPECT_EQ(pdf.GetContentPage(source, 1), c.contents_after[0]);
    float width = 0, height = 0;
    EXPECT_TRUE(pdf.GetInfoPage(source, 1, &width, &height));
    EXPECT_FLOAT_EQ(width, two_pages ? 300.0f : 612.0f);
    EXPECT_FLOAT_EQ(height, two_pages ? 400.0f : 792.0f);
    EXPECT_EQ(pdf.GetInfo(source), static_cast<int>(c.contents_after.size()));
    EXPECT_EQ(pdf.ErrNumber(), 0) << pdf.ErrDescription();
    pdf.ImportPage(source, 1, 0, 0);
    EXPECT_EQ(pdf.ErrNumber(), 0) << pdf.ErrDescription();
    if (two_pages) {
        EXPECT_EQ(pdf.GetContentPage(source, 2), kFirst);
        pdf.ImportPage(source, 2, 0, 0);
    }
    pdf.EndPage();
    pdf.EndDoc();
    ASSERT_EQ(pdf.ErrNumber(), 0) << pdf.ErrDescription();
    // The page imported before a change of its content and the one after are two forms under
    // two names; a file whose bytes did not change may be read again or not.
    const std::string out = ReadFileBytes(dir.File("out.pdf"));
    EXPECT_NE(out.find(kFirst), std::string::npos);
    const std::string last = c.contents_after[0];
    EXPECT_NE(out.find(last), std::string::npos);
    const auto uses = [&out](const std::string& text) {
        std::size_t n = 0;
        for (std::size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(uses(" Do"), two_pages ? 3u : 2u);
    EXPECT_LE(uses("/Subtype /Form"), two_pages ? 3u : 2u);
    EXPECT_GE(uses("/Subtype /Form"), after == before ? 1u : (two_pages ? 3u : 2u));
}

const Change kChanges[] = {
    {"TouchedRecent", false, Touched, {kFirst}},
    {"TouchedOld", true, Touched, {kFirst}},
    {"AppendedRecent", false, Appended, {kSecond + "0 0 m 5 5 l S\n"}},
    {"AppendedOld", true, Appended, {kSecond + "0 0 m 5 5 l S\n"}},
    {"SameLengthWithinTheSecond", false, SameLength, {kSecond}},
    {"OtherPages", true, TwoPages, {kSecond, kFirst}},
    {"RenamedOverRecent", false, SameLength, {kSecond}, true},
    {"RenamedOverOld", true, SameLength, {kSecond}, true},
    {"SavedAgainAsAnotherFile", true, Touched, {kFirst}, true},
};

INSTANTIATE_TEST_SUITE_P(Changes, ChangedBetweenCalls, testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- During one reading -------------------------------------------------------------------------

struct DuringRead {
    const char* name;
    bool old_stamp;
    bool whole_seconds;
    // What happens to the file (1,000 bytes, the first 600 read) while it is read.
    void (*change)(const std::string& path);
    bool refused;
    const char* cause; // part of the refusal's text
};

// A reading of the first 600 bytes of a 1,000-byte file, and what it says once the file changed.
TEST(ChangedWhileRead, OnlyBytesNoLongerThoseReadAreRefused) {
    const DuringRead cases[] = {
        {"touch", true, false,
         [](const std::string& p) {
             SetTimes(p, timespec{0, UTIME_NOW});
         },
         false, ""},
        {"appended", true, false,
         [](const std::string& p) { std::ofstream(p, std::ios::app | std::ios::binary) << "x"; },
         false, ""},
        {"rewritten past what was read", false, true,
         [](const std::string& p) { Overwrite(p, 800, "changed"); }, false, ""},
        {"rewritten where read, old stamp", true, false,
         [](const std::string& p) { Overwrite(p, 100, "changed"); }, true, "rewritten"},
        {"rewritten where read, same second", false, true,
         [](const std::string& p) { Overwrite(p, 100, "changed"); }, true, "rewritten"},
        {"cut short", true, false,
         [](const std::string& p) { std::filesystem::resize_file(p, 300); }, true, "cut short"},
        {"the same bytes written again", false, true,
         [](const std::string& p) { Overwrite(p, 0, ReadFileBytes(p).substr(0, 600)); }, false, ""},
    };
    for (const DuringRead& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.File("file.pdf");
        std::string bytes(1000, 'a');
        for (std::size_t k = 0; k < bytes.size(); ++k)
            bytes[k] = static_cast<char>('a' + k % 26);
        WriteFileBytes(path, bytes);
        if (c.old_stamp) MakeOld(path);
        std::optional<WholeSecondTimes> coarse;
        if (c.whole_seconds) coarse.emplace();
        FileSourceBytes source(path);
        std::vector<std::uint8_t> out(300);
        ASSERT_EQ(source.ReadAt(0, out), 300u);
        ASSERT_EQ(source.ReadAt(300, out), 300u);
        c.change(path);
        const std::string why = source.Changed();
        EXPECT_EQ(!why.empty(), c.refused) << why;
        EXPECT_NE(why.find(c.cause), std::string::npos) << why;
    }
}

// Another program rewrites the second half of a page's 6 MB stream, to the same length, in one
// write, over and over, keeping the file's modification time, on what stands for a file system with
// whole-second times: each reading gives a numbered error or the whole old or new content.
TEST(ChangedWhileRead, ASameLengthRewriteWithWholeSecondTimesNeverMixes) {
    const WholeSecondTimes coarse;
    std::string old_content;
    for (int i = 0; old_content.size() < (6u << 20); ++i)
        old_content += std::to_string(i % 600) + " " + std::to_string(i % 700) + " m 1 1 l S\n";
    std::string new_content = old_content;
    const std::size_t half = new_content.size() / 2;
    for (std::size_t k = half; k < new_content.size(); ++k) {
        if (new_content[k] == 'm') new_content[k] = 'l';
    }
    TempDir dir;
    const std::string source = dir.File("page.pdf");
    const std::string old_file = made_files::ClassicFile(Pages({old_content}));
    const std::string new_file = made_files::ClassicFile(Pages({new_content}));
    ASSERT_EQ(old_file.size(), new_file.size());
    WriteFileBytes(source, old_file);
    const std::size_t from = old_file.find(old_content) + half;
    std::atomic<bool> done{false};
    const std::string old_half = old_file.substr(from);
    const std::string new_half = new_file.substr(from);
    std::thread writer([&] {
        for (bool next = true; !done; next = !next)
            Overwrite(source, from, next ? new_half : old_half);
    });
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        pagora::Pagora pdf(testing_support::MakeFixedHost());
        try {
            // The index itself caught mid-write is refused by GetInfo, which records why.
            if (pdf.GetInfo(source) != 1) {
                EXPECT_NE(pdf.ErrNumber(), 0);
                continue;
            }
            const std::string text = pdf.GetContentPage(source, 1);
            if (pdf.ErrNumber() != 0) continue; // read again by GetInfo, and refused there
            EXPECT_TRUE(text == old_content || text == new_content) << text.size();
        } catch (const pagora::PdfError& error) {
            EXPECT_EQ(error.Number(), 321) << error.Description();
            EXPECT_NE(error.Description().find("the file"), std::string::npos)
                << error.Description();
        }
    }
    done = true;
    writer.join();
}

// ---- What readings decode -----------------------------------------------------------------------

// Fifty files whose catalog and page tree lie in object streams that decode to a few megabytes
// each, read one after another by one object: the decoded streams of one file at most are held
// at any time.
TEST(DecodedStreams, AreGivenBackWhenTheObjectMovesToAnotherFile) {
    TempDir dir;
    const std::string padding(3u << 20, ' ');
    Objects objects = {
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>"},
        {4, Stream("", "0 0 m 1 1 l S\n")},
        {5, made_files::ObjectStream({{1, "<< /Type /Catalog /Pages 2 0 R >>" + padding}})},
        {6, made_files::ObjectStream({{2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>" + padding}})},
    };
    const std::string file = made_files::StreamIndexedFile(objects, {{1, {5, 0}}, {2, {6, 0}}});
    pagora::Pagora pdf(testing_support::MakeFixedHost());
    const auto& state = pagora::detail::StateOf(pdf).import;
    std::int64_t most = 0;
    for (int k = 0; k < 50; ++k) {
        const std::string path = dir.File("hostile" + std::to_string(k) + ".pdf");
        WriteFileBytes(path, file);
        ASSERT_EQ(pdf.GetInfo(path), 1) << pdf.ErrDescription();
        EXPECT_EQ(pdf.GetContentPage(path, 1), "0 0 m 1 1 l S\n");
        std::int64_t held = 0;
        for (const auto& [index, doc] : state.source_docs)
            held += doc.object_stream_bytes;
        most = std::max(most, held);
        std::filesystem::remove(path);
    }
    // Two streams of three megabytes: one file's.
    EXPECT_GE(most, std::int64_t{6} << 20);
    EXPECT_LT(most, std::int64_t{7} << 20);
}

} // namespace

#endif
