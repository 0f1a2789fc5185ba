// The PNG row filters against an encoder written apart from them (made_files::PngRows, from the
// filters' definitions): every type, pixel sizes of one to six bytes, a last row cut short.
#include "pdf/writer/row_filters.h"

#include "tests/pdf/import/made_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using pagora::detail::IsRowFilterType;
using pagora::detail::PaethPredictor;
using pagora::detail::UndoRowFilter;

// Undoes rows of `width` bytes, each after its type byte, the way both users of the filters do.
std::string Undo(const std::string& filtered, std::size_t width, std::size_t pixel_bytes) {
    std::string out;
    std::vector<std::uint8_t> above(width, 0);
    for (std::size_t at = 0; at < filtered.size(); at += width + 1) {
        const auto type = static_cast<std::uint8_t>(filtered[at]);
        const std::size_t have = std::min(width, filtered.size() - at - 1);
        std::vector<std::uint8_t> row(filtered.begin() + static_cast<std::ptrdiff_t>(at + 1),
                                      filtered.begin() +
                                          static_cast<std::ptrdiff_t>(at + 1 + have));
        UndoRowFilter(type, row, above, pixel_bytes);
        out.append(row.begin(), row.end());
        std::copy(row.begin(), row.end(), above.begin());
    }
    return out;
}

TEST(RowFilters, EveryTypeUndoesItsEncoding) {
    std::string samples;
    std::uint32_t state = 12345;
    for (int i = 0; i < 6 * 7 * 5; ++i) {
        // Smooth ramps and noise, so that every predictor picks each neighbour somewhere.
        state = state * 1103515245u + 12345u;
        samples += static_cast<char>(i % 3 == 0 ? (state >> 16) & 0xFF : (i * 7) & 0xFF);
    }
    struct Case {
        std::vector<int> types;
        std::size_t pixel_bytes;
    };
    const Case cases[] = {
        {{0}, 1},
        {{1}, 1},
        {{2}, 1},
        {{3}, 1},
        {{4}, 1},
        {{1}, 3},
        {{3}, 3},
        {{4}, 3},
        {{4}, 6},
        {{3}, 6},
        {{0, 1, 2, 3, 4}, 1},
        {{4, 3, 2, 1, 0}, 3},
        {{2, 4}, 2},
    };
    for (const std::size_t width : {std::size_t{1}, std::size_t{6}, std::size_t{42}}) {
        for (const Case& c : cases) {
            if (c.pixel_bytes > width) continue;
            const std::string filtered =
                made_files::PngRows(samples, width, c.pixel_bytes, c.types);
            std::string whole = samples;
            whole.resize(filtered.size() / (width + 1) * width, '\0');
            EXPECT_EQ(Undo(filtered, width, c.pixel_bytes), whole)
                << "width " << width << ", pixel " << c.pixel_bytes << ", type " << c.types[0];
            // A last row cut short is undone as far as it goes.
            const std::string cut = filtered.substr(0, filtered.size() - width / 2);
            const std::string undone = Undo(cut, width, c.pixel_bytes);
            EXPECT_EQ(undone, whole.substr(0, undone.size()));
        }
    }
}

TEST(RowFilters, TypesThatNameNoFilterLeaveTheRowAsStored) {
    for (const int type : {5, 7, 255}) {
        EXPECT_FALSE(IsRowFilterType(static_cast<std::uint8_t>(type)));
        std::vector<std::uint8_t> row = {1, 2, 3, 250};
        const std::vector<std::uint8_t> above = {9, 9, 9, 9};
        UndoRowFilter(static_cast<std::uint8_t>(type), row, above, 1);
        EXPECT_EQ(row, (std::vector<std::uint8_t>{1, 2, 3, 250}));
    }
    for (const int type : {0, 1, 2, 3, 4})
        EXPECT_TRUE(IsRowFilterType(static_cast<std::uint8_t>(type)));
}

TEST(RowFilters, PaethPrefersLeftThenUpThenUpperLeft) {
    struct Case {
        int a, b, c, expected;
    };
    const Case cases[] = {
        {10, 10, 10, 10},   // all three tie: the left one
        {0, 30, 20, 0},     // p = 10: left and upper-left both 10 away, left first
        {30, 0, 20, 0},     // p = 10: up and upper-left both 10 away, up first
        {10, 20, 15, 15},   // p = 15: the upper-left one exactly
        {0, 255, 0, 255},   // p = 255: up exactly
        {255, 0, 0, 255},   // p = 255: left exactly
        {100, 50, 200, 50}, // p = -50: up nearest
        {50, 100, 0, 100},  // p = 150: up nearest
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PaethPredictor(static_cast<std::uint8_t>(c.a), static_cast<std::uint8_t>(c.b),
                                 static_cast<std::uint8_t>(c.c)),
                  c.expected)
            << c.a << " " << c.b << " " << c.c;
    }
}

} // namespace
