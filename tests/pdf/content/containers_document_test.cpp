// Every drawing kind drawn on a page, in a reusable object, in an object painted inside another,
// in a tiling cell whose box lies away from the origin and in a cell begun while an object is
// recorded, with margins and the page's downward turn: both renderers must draw each container
// without a complaint, and find each drawing where the page version has it, and nothing else.
#include "pdf/writer/Pagora.h"
#include "pdf/writer/members.h"
#include "tests/pdf/content/rendering.h"
#include "tests/pdf/content/wmf_builder.h"
#include "tests/support/fixed_host.h"
#include "tests/support/pdf_inspect.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_labels.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using content_test::Picture;
using pagora::Pagora;
using testing_support::RunCommand;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

constexpr float kMarginLeft = 30;
constexpr float kMarginTop = 40;
constexpr float kPageHeight = 842;
// The tiling cell's box, away from the origin, and steps that leave one tile on the page.
constexpr float kCellX0 = 0, kCellY0 = 300, kCellX1 = 400, kCellY1 = 700;
constexpr float kStep = 1000;

// A drawing occupies a slot of 40 x 30 units; slots lie in a grid inside the cell's box.
constexpr float kSlotW = 40, kSlotH = 30;
constexpr int kColumns = 4;
float SlotX(int k) {
    return 20.0f + static_cast<float>(k % kColumns) * 95.0f;
}
float SlotY(int k) {
    return 320.0f + static_cast<float>(k / kColumns) * 60.0f;
}

enum class Where { kPage, kObject, kObjectInObject, kCell, kCellInObject };

struct Container {
    const char* name;
    Where where;
};

const Container kContainers[] = {
    {"page", Where::kPage},
    {"object", Where::kObject},
    {"object in object", Where::kObjectInObject},
    {"tiling cell", Where::kCell},
    {"tiling cell begun in an object", Where::kCellInObject},
};

bool InCell(Where where) {
    return where == Where::kCell || where == Where::kCellInObject;
}

// Where a drawing's point lands on the picture (72 dpi: one pixel a point, rows downwards). On
// the page, and in an object painted there, the margins move it; in a tile its cell's box is
// turned over itself and the tile lies on the page's own space, y upwards.
struct Offset {
    int dx, dy;
};
Offset PlacementOf(Where where) {
    if (InCell(where)) return {0, static_cast<int>(kPageHeight - kCellY0 - kCellY1)};
    return {static_cast<int>(kMarginLeft), static_cast<int>(kMarginTop)};
}

// A gradient's points are measured from the paper's corner, without the margins the drawings
// have: the slot's point plus the margins on a page; in a cell, which has no margins, the slot's
// point itself.
Offset GradientOffsetOf(Where where) {
    if (InCell(where)) return {0, 0};
    return {static_cast<int>(kMarginLeft), static_cast<int>(kMarginTop)};
}

struct Files {
    std::string eps, wmf;
};

struct Kind {
    const char* name;
    // Draws into the slot whose top-left corner is (x, y); `gx`, `gy` is the same corner as a
    // gradient's points measure it; `suffix` makes names defined in the container unique.
    std::function<void(Pagora&, const Files&, float x, float y, float gx, float gy)> draw;
};

const std::vector<Kind>& Kinds() {
    static const std::vector<Kind> kinds = {
        {"rectangle",
         [](Pagora& p, const Files&, float x, float y, float, float) {
             p.SetColorFill("red");
             p.DrawRect(x, y, kSlotW, kSlotH, 5);
         }},
        {"circle",
         [](Pagora& p, const Files&, float x, float y, float, float) {
             p.SetColorFill("#0000FF");
             p.DrawCircle(x + 20, y + 15, 14, 5);
         }},
        {"polygon",
         [](Pagora& p, const Files&, float x, float y, float, float) {
             p.SetColorFill("#008000");
             p.DrawPolygon(x + 20, y + 15, 14, 6, 5);
         }},
        {"line",
         [](Pagora& p, const Files&, float x, float y, float, float) {
             p.SetColorLine("red");
             p.SetLineWidth(10);
             p.DrawLine(x, y + 10, x + kSlotW, y + 20);
             p.SetLineWidth(1);
         }},
        {"text",
         [](Pagora& p, const Files&, float x, float y, float, float) {
             p.SetFont("Helvetica", 24, 1);
             p.SetColorText("#0000FF");
             p.DrawText(x, y + 24, "MW");
         }},
        {"text box",
         [](Pagora& p, const Files&, float x, float y, float, float) {
             p.SetFont("Helvetica", 20, 1);
             p.SetColorText("#800000");
             p.DrawTextBox(x, y, kSlotW, kSlotH, "WM", 9, 0);
         }},
        {"rich text",
         [](Pagora& p, const Files&, float x, float y, float, float) {
             p.SetFont("Helvetica", 20, 1);
             p.SetColorText("#000080");
             p.DrawTextRich(x, y, kSlotW, kSlotH, "MW", 9, 0);
         }},
        {"barcode", [](Pagora& p, const Files&, float x, float y, float,
                       float) { p.DrawBarCode(1, "7", x, y, false, 1, kSlotH); }},
        {"image",
         [](Pagora& p, const Files&, float x, float y, float, float) {
             // Red above, blue below: an image turned over shows the other colour first.
             std::vector<std::uint8_t> samples;
             for (int row = 0; row < 2; ++row) {
                 for (int col = 0; col < 2; ++col) {
                     samples.insert(samples.end(),
                                    {static_cast<std::uint8_t>(row == 0 ? 255 : 0), 0,
                                     static_cast<std::uint8_t>(row == 0 ? 0 : 255)});
                 }
             }
             p.AddImagePattern("halves", 2, 2, samples, {});
             p.DrawImage("HALVES", x, y, kSlotW, kSlotH);
         }},
        {"EPS drawing", [](Pagora& p, const Files& files, float x, float y, float,
                           float) { p.DrawImage(files.eps, x, y, kSlotW, kSlotH); }},
        {"WMF drawing", [](Pagora& p, const Files& files, float x, float y, float,
                           float) { p.DrawImage(files.wmf, x, y, kSlotW, kSlotH); }},
        {"axial gradient defined on the page",
         [](Pagora& p, const Files&, float x, float y, float, float) {
             p.SetColorFill("across");
             p.DrawRect(x, y, kSlotW, kSlotH, 5);
         }},
        {"radial gradient defined in another object",
         [](Pagora& p, const Files&, float x, float y, float, float) {
             p.SetColorFill("round");
             p.DrawRect(x, y, kSlotW, kSlotH, 5);
         }},
        {"radial gradient defined where it is used",
         [](Pagora& p, const Files&, float x, float y, float gx, float gy) {
             p.AddGradient("here", 1, "#FF8000", "#0000FF", gx + 10, gy + 10, gx + 20, gy + 15, 0,
                           20, false, true);
             p.SetColorFill("here");
             p.DrawRect(x, y, kSlotW, kSlotH, 5);
         }},
        {"tiling defined on the page",
         [](Pagora& p, const Files&, float x, float y, float, float) {
             p.SetColorFill("stripes");
             p.DrawRect(x, y, kSlotW, kSlotH, 5);
         }},
    };
    return kinds;
}

// The box a kind is checked in: its slot's cell of the grid, which holds barcodes wider than the
// slot and keeps clear of the neighbours.
struct Box {
    int x0, y0, x1, y1;
};
Box CheckBox(int k, Offset at) {
    const int x = static_cast<int>(SlotX(k)) + at.dx;
    const int y = static_cast<int>(SlotY(k)) + at.dy;
    return {x - 4, y - 4, x + 90, y + 40};
}

bool Inked(std::uint32_t pixel) {
    const auto r = pixel >> 16, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    return r < 0xE0 || g < 0xE0 || b < 0xE0;
}

int InkIn(const Picture& picture, Box box) {
    int ink = 0;
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x)
            ink += Inked(picture.At(x, y)) ? 1 : 0;
    return ink;
}

// The mean channel difference of a box of one picture and the same-sized box of another.
double MeanDifference(const Picture& a, Box in_a, const Picture& b, Box in_b) {
    long total = 0;
    long count = 0;
    for (int y = 0; y < in_a.y1 - in_a.y0; ++y) {
        for (int x = 0; x < in_a.x1 - in_a.x0; ++x) {
            const std::uint32_t p = a.At(in_a.x0 + x, in_a.y0 + y);
            const std::uint32_t q = b.At(in_b.x0 + x, in_b.y0 + y);
            for (int shift : {16, 8, 0}) {
                total += std::labs(static_cast<long>((p >> shift) & 0xFF) -
                                   static_cast<long>((q >> shift) & 0xFF));
                ++count;
            }
        }
    }
    return static_cast<double>(total) / static_cast<double>(count);
}

KERBOLT_LINUX_ONLY("ContainerDocuments.*");
KERBOLT_TEST_LABEL(oracle, "ContainerDocuments.*");
class ContainerDocuments : public ::testing::Test {
protected:
    void SetUp() override {
        files.eps = dir.File("red.eps");
        WriteFileBytes(files.eps, "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 40 30\n"
                                  "%%EndComments\n%%EndProlog\n0 1 1 0 k\n0 0 m\n40 0 l\n"
                                  "40 15 l\n0 15 l\nf\n1 1 0 0 k\n0 15 m\n40 15 l\n40 30 l\n"
                                  "0 30 l\nf\n%%PageTrailer\nshowpage\n%%EOF\n");
        files.wmf = dir.File("green.wmf");
        WriteFileBytes(files.wmf, wmf_test::Wmf()
                                      .Origin(0, 0)
                                      .Extent(40, 30)
                                      .Brush(0, 0, 160, 0)
                                      .Select(0)
                                      .Polygon({{0, 0}, {40, 0}, {40, 15}, {0, 15}})
                                      .End()
                                      .Bytes());
    }

    // One page with every kind drawn in the container; returns the file.
    std::string Build(Where where) {
        const std::string path = dir.File("container.pdf");
        Pagora pdf(std::make_shared<testing_support::FixedHost>());
        pdf.BeginDoc(path);
        // Not clipped to the margins: the tile lies partly in the left margin.
        pdf.SetMargins(kMarginLeft, 30, kMarginTop, 40, false);
        const Offset g = GradientOffsetOf(where);
        // Patterns defined outside the container: on the page (before it), and in an object.
        pdf.AddGradient("across", 0, "red", "blue", SlotX(11) + static_cast<float>(g.dx),
                        SlotY(11) + static_cast<float>(g.dy),
                        SlotX(11) + kSlotW + static_cast<float>(g.dx),
                        SlotY(11) + static_cast<float>(g.dy));
        pdf.BeginObject("maker");
        pdf.AddGradient("round", 1, "#FFFF00", "#800080", SlotX(12) + 20 + static_cast<float>(g.dx),
                        SlotY(12) + 15 + static_cast<float>(g.dy),
                        SlotX(12) + 20 + static_cast<float>(g.dx),
                        SlotY(12) + 15 + static_cast<float>(g.dy), 0, 20, false, true);
        pdf.EndObject();
        pdf.BeginTiling("stripes", 0, 0, 10, 10, 10, 10);
        pdf.SetColorFill("red");
        pdf.DrawRect(0, 0, 5, 10, 5);
        pdf.EndTiling();

        const auto draw_all = [&] {
            for (std::size_t k = 0; k < Kinds().size(); ++k) {
                const float x = SlotX(static_cast<int>(k));
                const float y = SlotY(static_cast<int>(k));
                Kinds()[k].draw(pdf, files, x, y, x + static_cast<float>(g.dx),
                                y + static_cast<float>(g.dy));
            }
        };
        const auto cell = [&] {
            pdf.BeginTiling("cell", kCellX0, kCellY0, kCellX1, kCellY1, kStep, kStep);
            draw_all();
            pdf.EndTiling();
        };
        switch (where) {
        case Where::kPage:
            pdf.BeginPage();
            draw_all();
            break;
        case Where::kObject:
            pdf.BeginObject("drawing");
            draw_all();
            pdf.EndObject();
            pdf.BeginPage();
            pdf.DrawObject("drawing");
            break;
        case Where::kObjectInObject:
            pdf.BeginObject("inner");
            draw_all();
            pdf.EndObject();
            pdf.BeginObject("outer");
            pdf.DrawObject("inner");
            pdf.EndObject();
            pdf.BeginPage();
            pdf.DrawObject("outer");
            break;
        case Where::kCell:
            cell();
            break;
        case Where::kCellInObject:
            pdf.BeginObject("holder");
            cell();
            pdf.EndObject();
            break;
        }
        if (InCell(where)) {
            pdf.BeginPage();
            // The holder of a cell begun inside it recorded nothing: painting it adds nothing.
            if (where == Where::kCellInObject) pdf.DrawObject("holder");
            pdf.SetColorFill("cell");
            pdf.DrawRect(-kMarginLeft, -kMarginTop, 596, kPageHeight, 5);
        }
        pdf.EndPage();
        pdf.EndDoc();
        EXPECT_EQ(pdf.ErrNumber(), 0) << pdf.ErrSource() << " " << pdf.ErrDescription();
        const auto check = RunCommand("qpdf --check '" + path + "' 2>&1");
        EXPECT_EQ(check.status, 0) << check.out;
        EXPECT_EQ(testing_support::SelfReachingContainers(path), "");
        return path;
    }

    TempDir dir;
    Files files;
};

TEST_F(ContainerDocuments, EveryKindLandsWhereThePageHasIt) {
    const std::vector<Picture> page = content_test::RenderWithBoth(Build(Where::kPage), 1, dir);
    ASSERT_EQ(page.size(), 2u);
    const Offset on_page = PlacementOf(Where::kPage);
    // The page version itself: every kind inked in its box.
    for (const Picture& picture : page) {
        ASSERT_GT(picture.width, 0);
        for (std::size_t k = 0; k < Kinds().size(); ++k)
            EXPECT_GT(InkIn(picture, CheckBox(static_cast<int>(k), on_page)), 150)
                << Kinds()[k].name;
    }
    // The gradient defined on the page runs from red at its slot's left to blue at its right.
    for (const Picture& picture : page) {
        const int x = static_cast<int>(SlotX(11)) + on_page.dx;
        const int y = static_cast<int>(SlotY(11)) + on_page.dy + 15;
        EXPECT_GT(picture.At(x + 2, y) >> 16, 0xD0u);
        EXPECT_GT(picture.At(x + 37, y) & 0xFF, 0xD0u);
    }

    for (const Container& container : kContainers) {
        if (container.where == Where::kPage) continue;
        SCOPED_TRACE(container.name);
        const std::vector<Picture> drawn =
            content_test::RenderWithBoth(Build(container.where), 1, dir);
        ASSERT_EQ(drawn.size(), 2u);
        const Offset at = PlacementOf(container.where);
        for (std::size_t r = 0; r < 2; ++r) {
            SCOPED_TRACE(r == 0 ? "mupdf" : "poppler");
            ASSERT_EQ(drawn[r].width, page[r].width);
            int inside = 0;
            for (std::size_t k = 0; k < Kinds().size(); ++k) {
                const Box here = CheckBox(static_cast<int>(k), at);
                const Box there = CheckBox(static_cast<int>(k), on_page);
                const int ink = InkIn(drawn[r], here);
                inside += ink;
                EXPECT_GT(ink, InkIn(page[r], there) / 2) << Kinds()[k].name;
                EXPECT_LT(MeanDifference(drawn[r], here, page[r], there), 12.0) << Kinds()[k].name;
            }
            // Nothing drawn anywhere else: no stray square at an object's origin, no copy
            // turned over or moved by the margins.
            int total = InkIn(drawn[r], {0, 0, drawn[r].width, drawn[r].height});
            EXPECT_EQ(total - inside, 0);
        }
    }
}

} // namespace
