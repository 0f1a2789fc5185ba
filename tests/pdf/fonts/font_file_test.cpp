// The font file reader gives a file's bytes exactly, whether the file is mapped (a regular file
// of a stated size) or read to its end (a file of the system's own folders, which states none).
#include "pdf/fonts/font_file.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string AsText(const pagora::detail::FontFile& file) {
    return std::string(file.Bytes().begin(), file.Bytes().end());
}

TEST(FontFile, GivesTheFileBytesExactly) {
    testing_support::TempDir dir;
    // One byte, a size that ends inside a page, and one of many pages.
    for (const std::size_t size : {std::size_t{1}, std::size_t{5000}, std::size_t{200000}}) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i * 131 % 251);
        const std::string path = dir.File("font.ttf");
        testing_support::WriteFileBytes(path, bytes);
        EXPECT_EQ(AsText(pagora::detail::ReadFontFile(path, "AddFont")), bytes);
    }
}

TEST(FontFile, ReadsAFileThatStatesNoSizeToItsEnd) {
    const std::string path = "/proc/self/cmdline";
    std::ifstream in(path, std::ios::binary);
    const std::string expected{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(AsText(pagora::detail::ReadFontFile(path, "AddFont")), expected);
}

} // namespace
