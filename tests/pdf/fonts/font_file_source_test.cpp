#include "pdf/fonts/font_file_source.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace {

using pagora::PdfError;
using pagora::detail::FontFileSource;

// Bytes that differ from block to block, so that a piece read from the wrong place shows.
std::string Sample(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t state = 12345;
    for (char& c : bytes) {
        state = state * 1103515245 + 12345;
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

std::string Text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string Copied(FontFileSource& source, std::optional<PdfError>& failure) {
    std::string copy;
    failure = source.CopyTo([&](std::span<const std::uint8_t> piece) { copy += Text(piece); });
    return copy;
}

void ChangeByte(const std::string& path, std::size_t at) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekg(static_cast<std::streamoff>(at));
    const char was = static_cast<char>(file.get());
    file.seekp(static_cast<std::streamoff>(at));
    file.put(static_cast<char>(was ^ 0x5A));
}

// Pieces inside a block, across blocks and at the end come back as the file holds them, and the
// copy and the whole are the file.
TEST(FontFileSource, GivesEveryPieceAndTheWholeFileAsItLies) {
    testing_support::TempDir dir;
    const std::string path = dir.File("font.ttf");
    const std::string bytes = Sample(300001);
    testing_support::WriteFileBytes(path, bytes);
    FontFileSource source(path, "AddFont");
    ASSERT_EQ(source.Size(), bytes.size());
    const std::pair<std::size_t, std::size_t> pieces[] = {{0, 12},      {16380, 10}, {100, 70000},
                                                          {299990, 11}, {40000, 4},  {0, 300001}};
    for (const auto& [offset, length] : pieces) {
        EXPECT_EQ(Text(source.Get(offset, length)), bytes.substr(offset, length)) << offset;
    }
    std::optional<PdfError> failure;
    EXPECT_EQ(Copied(source, failure), bytes);
    EXPECT_FALSE(failure.has_value());
    EXPECT_EQ(Text(source.Whole()), bytes);
}

// The program embedded must be the one whose tables were checked: a byte the reading saw that
// differs when the file is copied or read whole, or a file cut short since, fails with 57.
TEST(FontFileSource, AFileChangedSinceItWasReadFails) {
    const std::function<void(const std::string&)> changes[] = {
        [](const std::string& path) { ChangeByte(path, 20); },
        [](const std::string& path) { ChangeByte(path, 70000); },
        [](const std::string& path) { std::filesystem::resize_file(path, 50000); },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(i);
        testing_support::TempDir dir;
        const std::string path = dir.File("font.ttf");
        testing_support::WriteFileBytes(path, Sample(200000));
        FontFileSource copied(path, "AddFont");
        FontFileSource whole(path, "AddFont");
        for (FontFileSource* source : {&copied, &whole}) {
            source->Get(10, 20);
            source->Get(69990, 20);
        }
        changes[i](path);
        std::optional<PdfError> failure;
        Copied(copied, failure);
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->Number(), 57);
        try {
            whole.Whole();
            ADD_FAILURE() << "read whole without a complaint";
        } catch (const PdfError& error) {
            EXPECT_EQ(error.Number(), 57);
        }
    }
}

// A piece read again during the reading, after its block left the few kept, is checked too.
TEST(FontFileSource, APieceThatDiffersWhenReadAgainFails) {
    testing_support::TempDir dir;
    const std::string path = dir.File("font.ttf");
    testing_support::WriteFileBytes(path, Sample(400000));
    FontFileSource source(path, "AddFont");
    source.Get(5, 10);
    for (std::size_t offset = 20000; offset < 400000; offset += 16384)
        source.Get(offset, 1);
    ChangeByte(path, 7);
    try {
        source.Get(5, 10);
        ADD_FAILURE() << "read again without a complaint";
    } catch (const PdfError& error) {
        EXPECT_EQ(error.Number(), 57);
    }
}

} // namespace
