// The files callers name are opened once, and what is judged and measured is the open file, not
// whatever the name gives a moment later: a pipe, a device or a folder is refused at once with
// its number (the open never waits for a pipe's writer), and the size is the one of the file
// held open even when another file is renamed over its name.
#include "pdf/fonts/font_file_source.h"
#include "pdf/writer/writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_labels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using pagora::PdfError;
using pagora::detail::OpenCallerFile;
using testing_support::TempDir;

int Refused(const std::string& name) {
    try {
        OpenCallerFile(name, "Test");
    } catch (const PdfError& error) {
        return error.Number();
    }
    return 0;
}

TEST(CallerFile, WhatIsNoRegularFileIsRefusedWithItsNumber) {
    TempDir dir;
    const std::string file = dir.File("file.bin");
    testing_support::WriteFileBytes(file, std::string(1000, 'x'));
    const std::string empty = dir.File("empty.bin");
    testing_support::WriteFileBytes(empty, "");
    const std::string folder = dir.File("folder.png");
    std::filesystem::create_directory(folder);
    const struct {
        const char* what;
        std::string name;
        int number;
    } cases[] = {
        {"a regular file", file, 0},
        {"an empty file", empty, 0},
        {"a folder", folder, 75},
        {"nothing", dir.File("absent.bin"), 53},
        {"a missing folder", dir.File("missing/absent.bin"), 76},
        {"a file in a file's place as folder", file + "/inner.bin", 76},
        {"no name", "", 53},
        {"a name cut by NUL", file + std::string(1, '\0') + "x", 52},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Refused(c.name), c.number);
    }
}

#ifndef _WIN32
KERBOLT_LINUX_ONLY("CallerFile.PipesAndDevicesAreRefusedWithoutWaiting");
TEST(CallerFile, PipesAndDevicesAreRefusedWithoutWaiting) {
    TempDir dir;
    const std::string fifo = dir.File("pipe.ttf");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string linked = dir.File("linked.png");
    std::filesystem::create_symlink(fifo, linked);
    // A pipe with no writer would block an open that waits; one with a writer is no file either.
    EXPECT_EQ(Refused(fifo), 75);
    EXPECT_EQ(Refused(linked), 75);
    const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    EXPECT_EQ(Refused(fifo), 75);
    ::close(writer);
    EXPECT_EQ(Refused("/dev/zero"), 75);
    EXPECT_EQ(Refused("/dev/null"), 75);
    // The font reader and the whole-file reader take their files from the same open.
    try {
        pagora::detail::FontFileSource source(fifo, "AddFont");
        ADD_FAILURE() << "a pipe read as a font";
    } catch (const PdfError& error) {
        EXPECT_EQ(error.Number(), 75);
    }
    try {
        pagora::detail::ReadCallerFile(linked, 1000, "DrawImage");
        ADD_FAILURE() << "a pipe read as a picture";
    } catch (const PdfError& error) {
        EXPECT_EQ(error.Number(), 75);
    }
}

// A file of the system's own folders states no size, and is read to its end.
KERBOLT_LINUX_ONLY("CallerFile.AFileThatStatesNoSizeIsReadToItsEnd");
TEST(CallerFile, AFileThatStatesNoSizeIsReadToItsEnd) {
    const pagora::detail::OutputFile file = OpenCallerFile("/proc/self/status", "Test");
    EXPECT_EQ(pagora::detail::StatedFileSize(file.get()), 0U);
    const auto bytes = pagora::detail::ReadOpenCallerFile(file.get(), 1 << 20, "Test");
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 5), "Name:");
    pagora::detail::FontFileSource source("/proc/self/status", "AddFont");
    EXPECT_GT(source.Size(), 5U);
}

// Another file renamed over the name once it is open changes nothing of what is read: the size
// and the bytes are those of the file held open.
TEST(CallerFile, TheOpenFileIsMeasuredAndReadNotTheName) {
    TempDir dir;
    const std::string name = dir.File("face.ttf");
    const std::string first(40000, 'a');
    testing_support::WriteFileBytes(name, first);
    const std::string other = dir.File("other.ttf");
    testing_support::WriteFileBytes(other, std::string(7, 'b'));

    const pagora::detail::OutputFile file = OpenCallerFile(name, "Test");
    pagora::detail::FontFileSource source(name, "AddFont");
    std::filesystem::rename(other, name);
    EXPECT_EQ(pagora::detail::StatedFileSize(file.get()), first.size());
    EXPECT_EQ(pagora::detail::ReadOpenCallerFile(file.get(), 1 << 20, "Test").size(), first.size());
    ASSERT_EQ(source.Size(), first.size());
    const auto whole = source.Whole();
    EXPECT_EQ(std::string(whole.begin(), whole.end()), first);
    // A file stating more than the reader takes is refused before it is read.
    testing_support::WriteFileBytes(name, first);
    try {
        pagora::detail::ReadCallerFile(name, 1000, "DrawImage");
        ADD_FAILURE() << "read beyond its limit";
    } catch (const PdfError& error) {
        EXPECT_EQ(error.Number(), 7);
    }
}
#endif

} // namespace
