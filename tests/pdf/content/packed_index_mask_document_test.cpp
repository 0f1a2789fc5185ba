// Palette pictures of 1 and 4 bits per pixel with a transparent entry, from the sources that
// keep their samples as they come (bitmaps and raw samples with a mask colour; the PNG
// pictures of every depth are drawn in png_document_test.cpp): both renderers show the page
// through the transparent pixels and the colour of every other.
#include "pdf/writer/Pagora.h"
#include "tests/pdf/content/bmp_builder.h"
#include "tests/pdf/content/raster_fixture.h"
#include "tests/pdf/content/rendering.h"
#include "tests/pdf/writer/writer_fixture.h"
#include "tests/support/test_labels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using content_test::Picture;

constexpr std::uint32_t kGreen = 0x00FF00; // the page under each picture

// A picture of 4 by 2 pixels: each pixel's palette index, rows from the top, and which of them
// are transparent.
struct Packed {
    const char* what;
    int bits;
    std::vector<std::uint8_t> indexes;
    std::vector<bmp_test::Colour> palette;
    bmp_test::Colour mask; // the colour made transparent
};

// Distinct colours, the last one white, so that white shows only where the picture is drawn.
std::vector<bmp_test::Colour> Palette(int bits) {
    std::vector<bmp_test::Colour> palette;
    for (int i = 0; i < (1 << bits); ++i) {
        palette.push_back({static_cast<std::uint8_t>(16 * i), static_cast<std::uint8_t>(128),
                           static_cast<std::uint8_t>(255 - 16 * i)});
    }
    palette.back() = {255, 255, 255};
    return palette;
}

// Rows of indexes packed at bits per pixel, each row starting on a byte and, when `pad` is given,
// padded to that many bytes.
std::vector<std::uint8_t> PackRows(const Packed& p, std::size_t pad) {
    std::vector<std::uint8_t> out;
    for (int y = 0; y < 2; ++y) {
        std::vector<std::uint8_t> row((4 * static_cast<std::size_t>(p.bits) + 7) / 8, 0);
        for (int x = 0; x < 4; ++x) {
            const std::size_t bit = static_cast<std::size_t>(x * p.bits);
            const auto shift = static_cast<unsigned>(8 - p.bits - static_cast<int>(bit % 8));
            row[bit / 8] = static_cast<std::uint8_t>(
                row[bit / 8] | p.indexes[static_cast<std::size_t>(y * 4 + x)] << shift);
        }
        if (pad != 0) row.resize(pad, 0);
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

std::string Hex(const bmp_test::Colour& c) {
    static const char* digits = "0123456789ABCDEF";
    std::string text = "#";
    for (const std::uint8_t v : c) {
        text += digits[v >> 4];
        text += digits[v & 15];
    }
    return text;
}

KERBOLT_TEST_LABEL(oracle, "PackedIndexMaskDocuments.*");
class PackedIndexMaskDocuments : public writer_test::WriterTest {};

TEST_F(PackedIndexMaskDocuments, TransparentEntriesShowThePageInBothRenderers) {
    const std::vector<Packed> cases = {
        {"1 bit, entry 1", 1, {0, 1, 1, 0, 1, 0, 0, 1}, Palette(1), {255, 255, 255}},
        {"1 bit, entry 0", 1, {0, 1, 1, 0, 1, 0, 0, 1}, Palette(1), {0, 128, 255}},
        {"4 bits, entry 15", 4, {0, 15, 7, 15, 8, 15, 1, 14}, Palette(4), {255, 255, 255}},
        {"4 bits, entry 7", 4, {0, 15, 7, 15, 8, 7, 1, 14}, Palette(4), {112, 128, 143}},
    };
    pdf_.BeginDoc(Path());
    pdf_.BeginPage();
    pdf_.SetColorFill("#00FF00");
    pdf_.DrawRect(0, 0, 600, 800, 5); // filled, not stroked
    float y = 10;
    for (const Packed& c : cases) {
        // A bitmap's rows run from the bottom up, each padded to four bytes.
        Packed bottom_up = c;
        std::copy(c.indexes.begin() + 4, c.indexes.end(), bottom_up.indexes.begin());
        std::copy(c.indexes.begin(), c.indexes.begin() + 4, bottom_up.indexes.begin() + 4);
        const bmp_test::Bytes bitmap =
            bmp_test::Bitmap(4, 2, c.bits, c.palette, PackRows(bottom_up, 4));
        const std::string alias = std::string("b") + std::to_string(static_cast<int>(y)) + ".bmp";
        pdf_.AddImage(alias, bitmap, 1, Hex(c.mask));
        pdf_.DrawImage(alias, 10, y, 80, 40);
        EXPECT_EQ(pdf_.ErrNumber(), 0) << c.what;
        // Raw samples, rows from the top.
        std::vector<std::uint8_t> palette;
        for (const bmp_test::Colour& colour : c.palette)
            palette.insert(palette.end(), colour.begin(), colour.end());
        const std::string raw = "r" + std::to_string(static_cast<int>(y));
        pdf_.AddImagePattern(raw, 4, 2, PackRows(c, 0), palette, Hex(c.mask));
        pdf_.DrawImage(raw, 110, y, 80, 40);
        EXPECT_EQ(pdf_.ErrNumber(), 0) << c.what;
        y += 60;
    }
    pdf_.EndPage();
    pdf_.EndDoc();
    ExpectValidPdf();
    const std::vector<Picture> pictures = content_test::RenderWithBoth(Path(), 1, dir_);
    for (std::size_t r = 0; r < pictures.size(); ++r) {
        const Picture& picture = pictures[r];
        ASSERT_GT(picture.width, 200) << r;
        int top = 10;
        for (const Packed& c : cases) {
            for (const int left : {10, 110}) {
                for (int i = 0; i < 8; ++i) {
                    const bmp_test::Colour& colour =
                        c.palette[c.indexes[static_cast<std::size_t>(i)]];
                    const std::uint32_t expected =
                        colour == c.mask ? kGreen
                                         : std::uint32_t{colour[0]} << 16 |
                                               std::uint32_t{colour[1]} << 8 | colour[2];
                    const std::uint32_t pixel =
                        picture.At(left + 20 * (i % 4) + 10, top + 20 * (i / 4) + 10);
                    EXPECT_EQ(pixel, expected)
                        << (r == 0 ? "mupdf " : "poppler ") << c.what << " at " << left
                        << ", pixel " << i << ": " << std::hex << pixel;
                }
            }
            top += 60;
        }
    }
}

} // namespace
