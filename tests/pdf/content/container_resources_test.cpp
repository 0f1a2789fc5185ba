// What a container names and where its patterns land: the resources of every form and pattern
// hold what it paints with and never reach the container itself, a container that would paint
// itself through another is refused, cells do not nest, a pattern painted on a page is placed by
// that page whatever page it was defined on, and a field leaves the text state as it found it.
#include "pdf/writer/Pagora.h"
#include "pdf/writer/members.h"
#include "tests/pdf/content/rendering.h"
#include "tests/support/fixed_host.h"
#include "tests/support/pdf_inspect.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_labels.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using content_test::DifferingShare;
using content_test::Picture;
using pagora::Pagora;
using pagora::PdfError;
using testing_support::RunCommand;
using testing_support::TempDir;

// The error a call raises: its number and source, or 0 and nothing.
struct Raised {
    int number = 0;
    std::string source;
};
Raised RaisedBy(const std::function<void()>& call) {
    try {
        call();
    } catch (const PdfError& error) {
        return {error.Number(), error.Source()};
    }
    return {};
}

void Square(Pagora& pdf, const char* color, float x, float y, float side) {
    pdf.SetColorFill(color);
    pdf.DrawRect(x, y, side, side, 5);
}

// ---- Resources that never name their container -------------------------------------------------

struct ResourceCase {
    const char* name;
    void (*draw)(Pagora&); // with the document open and no page begun
};

const ResourceCase kResourceCases[] = {
    {"tiling in a tiling",
     [](Pagora& pdf) {
         pdf.BeginTiling("inner", 0, 0, 10, 10, 10, 10);
         Square(pdf, "red", 0, 0, 5);
         pdf.EndTiling();
         pdf.BeginTiling("outer", 0, 0, 20, 20, 20, 20);
         Square(pdf, "inner", 0, 0, 20);
         pdf.EndTiling();
         pdf.BeginPage();
         Square(pdf, "outer", 10, 10, 200);
     }},
    {"tiling begun in an object that paints with it",
     [](Pagora& pdf) {
         pdf.BeginObject("holder");
         pdf.BeginTiling("stripes", 0, 0, 10, 10, 10, 10);
         Square(pdf, "blue", 0, 0, 5);
         pdf.EndTiling();
         Square(pdf, "stripes", 10, 10, 200);
         pdf.EndObject();
         pdf.BeginPage();
         pdf.DrawObject("holder");
     }},
    {"gradient in an object in an object",
     [](Pagora& pdf) {
         pdf.AddGradient("glow", 1, "#FFFF00", "#0000FF", 110, 110, 110, 110, 0, 100);
         pdf.BeginObject("inner");
         Square(pdf, "glow", 10, 10, 200);
         pdf.EndObject();
         pdf.BeginObject("outer");
         pdf.DrawObject("inner");
         pdf.EndObject();
         pdf.BeginPage();
         pdf.DrawObject("outer");
     }},
    {"gradient on an overlay and in a tiling",
     [](Pagora& pdf) {
         pdf.BeginPage();
         Square(pdf, "green", 10, 10, 50);
         pdf.EndPage();
         pdf.AddGradient("fade", 0, "red", "blue", 0, 0, 100, 0);
         pdf.BeginTiling("faded", 0, 0, 100, 100, 100, 100);
         Square(pdf, "fade", 0, 0, 100);
         pdf.EndTiling();
         pdf.BeginOnPage(1);
         Square(pdf, "fade", 100, 100, 100);
         Square(pdf, "faded", 100, 250, 200);
     }},
    {"object in a cell painted by an object",
     [](Pagora& pdf) {
         pdf.BeginObject("dot");
         Square(pdf, "red", 0, 0, 4);
         pdf.EndObject();
         pdf.BeginTiling("dots", 0, 0, 10, 10, 10, 10);
         pdf.DrawObject("dot");
         pdf.EndTiling();
         pdf.BeginObject("sheet");
         Square(pdf, "dots", 10, 10, 200);
         pdf.EndObject();
         pdf.BeginPage();
         pdf.DrawObject("sheet");
     }},
    {"objects painted by name before they are recorded",
     [](Pagora& pdf) {
         pdf.BeginPage();
         pdf.DrawObject("later");
         pdf.BeginObject("later");
         pdf.DrawObject("last");
         pdf.EndObject();
         pdf.BeginObject("last");
         Square(pdf, "#008000", 10, 10, 100);
         pdf.EndObject();
     }},
};

KERBOLT_LINUX_ONLY("ContainerResources.*");
KERBOLT_TEST_LABEL(oracle, "ContainerResources.*");
TEST(ContainerResources, NoContainerReachesItselfAndEveryOneIsDrawn) {
    TempDir dir;
    for (const ResourceCase& c : kResourceCases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("resources.pdf");
        Pagora pdf(testing_support::MakeFixedHost());
        pdf.BeginDoc(path);
        c.draw(pdf);
        pdf.EndDoc();
        EXPECT_EQ(pdf.ErrNumber(), 0) << pdf.ErrSource() << " " << pdf.ErrDescription();
        const auto check = RunCommand("qpdf --check '" + path + "' 2>&1");
        EXPECT_EQ(check.status, 0) << check.out;
        EXPECT_EQ(testing_support::SelfReachingContainers(path), "");
        EXPECT_EQ(testing_support::RepeatedKeys(path), "");
        // Both renderers draw it without a complaint, and something is drawn.
        for (const Picture& picture : content_test::RenderWithBoth(path, 1, dir)) {
            ASSERT_GT(picture.width, 0);
            int ink = 0;
            for (int y = 0; y < picture.height; ++y)
                for (int x = 0; x < picture.width; ++x)
                    ink += picture.At(x, y) != 0xFFFFFF ? 1 : 0;
            EXPECT_GT(ink, 100);
        }
    }
}

// An alias given to a second object keeps naming the first wherever it is painted: by name, in
// an object, and where the second one's options place it.
TEST(ContainerResources, ASecondObjectOfAnAliasLeavesTheFirstPaintedByIt) {
    TempDir dir;
    const std::string path = dir.File("alias.pdf");
    Pagora pdf(testing_support::MakeFixedHost());
    pdf.BeginDoc(path);
    pdf.BeginObject("Logo");
    Square(pdf, "#FF0000", 0, 0, 100);
    pdf.EndObject();
    pdf.BeginObject("Logo", 7);
    Square(pdf, "#0000FF", 0, 0, 100);
    pdf.EndObject();
    pdf.BeginObject("holder");
    pdf.DrawObject("Logo");
    pdf.EndObject();
    for (const char* painted : std::initializer_list<const char*>{"Logo", "holder", nullptr}) {
        pdf.BeginPage();
        if (painted != nullptr) pdf.DrawObject(painted);
        pdf.EndPage();
    }
    pdf.EndDoc();
    ASSERT_EQ(pdf.ErrNumber(), 0) << pdf.ErrDescription();
    EXPECT_EQ(testing_support::RepeatedKeys(path), "");
    for (const int page : {1, 2, 3}) {
        for (const Picture& picture : content_test::RenderWithBoth(path, page, dir)) {
            ASSERT_GT(picture.width, 0);
            EXPECT_EQ(picture.At(picture.width * 50 / 596, picture.height * 50 / 842), 0xFF0000u)
                << "page " << page;
        }
    }
}

// A container that would paint itself through another, recorded before it, is refused with
// error 5 naming the operation; the document stays whole.
struct CycleCase {
    const char* name;
    void (*setup)(Pagora&);
    void (*closing)(Pagora&); // the call that would close the circle, with the last one open
    const char* source;
};

const CycleCase kCycleCases[] = {
    {"an object painting the object that paints it",
     [](Pagora& pdf) {
         pdf.BeginObject("A");
         pdf.DrawObject("B");
         pdf.EndObject();
         pdf.BeginObject("B");
     },
     [](Pagora& pdf) { pdf.DrawObject("A"); }, "Pagora.DrawObject"},
    {"through a third object",
     [](Pagora& pdf) {
         pdf.BeginObject("A");
         pdf.DrawObject("B");
         pdf.EndObject();
         pdf.BeginObject("B");
         pdf.DrawObject("C");
         pdf.EndObject();
         pdf.BeginObject("C");
     },
     [](Pagora& pdf) { pdf.DrawObject("A"); }, "Pagora.DrawObject"},
    {"an object painting with a cell that paints it",
     [](Pagora& pdf) {
         pdf.BeginTiling("T", 0, 0, 10, 10, 10, 10);
         pdf.DrawObject("C");
         pdf.EndTiling();
         pdf.BeginObject("C");
     },
     [](Pagora& pdf) { pdf.SetColorFill("T"); }, "Pagora.SetColorFill"},
    {"an object painting itself", [](Pagora& pdf) { pdf.BeginObject("Self"); },
     [](Pagora& pdf) { pdf.DrawObject("Self"); }, "Pagora.DrawObject"},
};

TEST(ContainerResources, APaintingThatWouldNeverEndIsRefused) {
    TempDir dir;
    for (const CycleCase& c : kCycleCases) {
        SCOPED_TRACE(c.name);
        Pagora pdf(testing_support::MakeFixedHost());
        pdf.BeginDoc(dir.File("cycle.pdf"));
        pdf.BeginPage();
        c.setup(pdf);
        const Raised raised = RaisedBy([&] { c.closing(pdf); });
        EXPECT_EQ(raised.number, 5);
        EXPECT_EQ(raised.source, c.source);
        pdf.EndObject();
        pdf.EndDoc();
        EXPECT_EQ(pdf.ErrNumber(), 0) << pdf.ErrDescription();
    }
}

// ---- Cells do not nest
// ---------------------------------------------------------------------------

struct NestedCellCase {
    const char* name;
    bool in_object; // the outer cell begun while an object is recorded
    std::int32_t outer_style, inner_style;
    const char* inner_alias;
    float inner_step;
};

const NestedCellCase kNestedCellCases[] = {
    {"on a page", false, 0, 0, "inner", 10},
    {"in a cell begun in an object", true, 0, 0, "inner", 10},
    {"uncoloured inside a coloured cell", false, 0, 1, "inner", 10},
    {"coloured inside an uncoloured cell", false, 1, 0, "inner", 10},
    {"under the outer cell's own alias", false, 0, 0, "Outer", 10},
    {"with a step that tiles nothing", false, 0, 0, "inner", 0},
};

TEST(NestedCells, ASecondCellIsRefusedAndTheOpenOneKept) {
    TempDir dir;
    for (const NestedCellCase& c : kNestedCellCases) {
        SCOPED_TRACE(c.name);
        Pagora pdf(testing_support::MakeFixedHost());
        pdf.BeginDoc(dir.File("cells.pdf"));
        pdf.BeginPage();
        if (c.in_object) pdf.BeginObject("holder");
        pdf.BeginTiling("Outer", 0, 0, 10, 10, 10, 10, c.outer_style);
        pdf.SetColorFill("red");
        pdf.DrawRect(0, 0, 5, 5, 5);
        const auto& s = pagora::detail::StateOf(pdf).writer;
        const std::string content = s.tiling_content;
        const Raised raised = RaisedBy([&] {
            pdf.BeginTiling(c.inner_alias, 0, 0, 10, 10, c.inner_step, c.inner_step, c.inner_style);
        });
        EXPECT_EQ(raised.number, 5);
        EXPECT_EQ(raised.source, "Pagora.BeginTiling");
        // The outer cell goes on as it was: its name, content and style.
        EXPECT_TRUE(s.in_tiling);
        EXPECT_EQ(s.tiling_alias, "OUTER");
        EXPECT_EQ(s.tiling_content, content);
        EXPECT_EQ(s.tiling_uncoloured, c.outer_style != 0);
        pdf.DrawRect(5, 5, 5, 5, 5);
        pdf.EndTiling();
        if (c.in_object) pdf.EndObject();
        // The outer cell is the pattern defined; the refused one names nothing.
        EXPECT_EQ(
            RaisedBy([&] { pdf.SetColorFill(c.outer_style == 0 ? "outer" : "outer|red"); }).number,
            0);
        if (std::string(c.inner_alias) != "Outer")
            EXPECT_EQ(RaisedBy([&] { pdf.SetColorFill("inner"); }).number, 13);
        pdf.DrawRect(0, 0, 100, 100, 5);
        pdf.EndDoc();
        EXPECT_EQ(pdf.ErrNumber(), 0) << pdf.ErrDescription();
    }
}

// ---- Placed by the page it is painted on
// ---------------------------------------------------------

struct PageShape {
    const char* name;
    int paper;           // 255: width and height below
    float width, height; // points
    float left, top;     // margins
};

const PageShape kShapes[] = {
    {"300 x 900", 255, 300, 900, 20, 30},
    {"900 x 300", 255, 900, 300, 20, 30},
    {"A5", 11, 0, 0, 40, 10},
    {"A5 turned", 255, 595, 420, 40, 10},
    {"A4 turned", 255, 842, 595, 60, 50},
    {"A4 with wide margins", 9, 0, 0, 90, 120},
};

void UseShape(Pagora& pdf, const PageShape& shape) {
    pdf.SetPaperSize(shape.paper, shape.width, shape.height);
    pdf.SetMargins(shape.left, 10, shape.top, 10, false);
}

// A radial gradient's rings and a shape that reaches far to the right and down, drawn with the
// gradient named.
void Drawing(Pagora& pdf, const char* gradient) {
    pdf.SetColorFill(gradient);
    pdf.DrawRect(0, 0, 250, 250, 5);
    pdf.SetColorFill("#008000");
    pdf.DrawRect(200, 200, 600, 20, 5);
}

void Gradient(Pagora& pdf, const char* alias) {
    pdf.AddGradient(alias, 1, "#FFFF00", "#0000FF", 120, 140, 120, 140, 0, 110, false, true);
}

// The share of pixels of a that no pixel of b at or next to the same place matches: how much of
// a picture stands elsewhere in the other, edges drawn a pixel apart left out.
double MisplacedShare(const Picture& a, const Picture& b) {
    if (a.width != b.width || a.height != b.height || a.width == 0) return 1;
    const auto close = [](std::uint32_t p, std::uint32_t q) {
        for (const int shift : {16, 8, 0}) {
            if (std::abs(static_cast<int>((p >> shift) & 0xFF) -
                         static_cast<int>((q >> shift) & 0xFF)) > 24)
                return false;
        }
        return true;
    };
    long misplaced = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            bool found = false;
            for (int dy = -1; dy <= 1 && !found; ++dy) {
                for (int dx = -1; dx <= 1 && !found; ++dx) {
                    const int u = x + dx, v = y + dy;
                    found = u >= 0 && v >= 0 && u < a.width && v < a.height &&
                            close(a.At(x, y), b.At(u, v));
                }
            }
            misplaced += found ? 0 : 1;
        }
    }
    return static_cast<double>(misplaced) / (static_cast<double>(a.width) * a.height);
}

// The page painted renders in both renderers as the pictures of the page drawn directly.
void ExpectRendersAs(const std::string& path, int painted, const std::vector<Picture>& here,
                     const TempDir& dir) {
    const std::vector<Picture> there = content_test::RenderWithBoth(path, painted, dir);
    for (std::size_t r = 0; r < 2; ++r) {
        SCOPED_TRACE(r == 0 ? "mupdf" : "poppler");
        EXPECT_LT(DifferingShare(there[r], here[r]), 0.002) << "page " << painted;
    }
}

// Everything in the pictures `there` stands where it does in `here`, in mupdf and, unless
// renderers is 1, poppler, whose smoothed edges may differ on a share of pixels up to
// poppler_edges.
void ExpectStandsAs(const std::vector<Picture>& there, const std::vector<Picture>& here,
                    std::size_t renderers = 2, double poppler_edges = 0.001) {
    for (std::size_t r = 0; r < renderers; ++r) {
        SCOPED_TRACE(r == 0 ? "mupdf" : "poppler");
        EXPECT_LT(MisplacedShare(there[r], here[r]), r == 0 ? 0.001 : poppler_edges);
    }
}

// Ends the document: no error, qpdf finds nothing to say, no dictionary holds a key twice.
void EndCleanly(Pagora& pdf, const std::string& path) {
    pdf.EndDoc();
    EXPECT_EQ(pdf.ErrNumber(), 0) << pdf.ErrDescription();
    const auto check = RunCommand("qpdf --check '" + path + "' 2>&1");
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(testing_support::RepeatedKeys(path), "");
}

KERBOLT_LINUX_ONLY("PaintedPlacement.*");
KERBOLT_TEST_LABEL(oracle, "PaintedPlacement.*");
// A gradient and a drawing recorded beside an A4 page, painted on later pages of other sizes,
// turns and margins, render as the same calls made on that page.
TEST(PaintedPlacement, AGradientDefinedOnAnotherPageLandsAsOnThePageItIsPaintedOn) {
    TempDir dir;
    const std::string path = dir.File("placement.pdf");
    Pagora pdf(testing_support::MakeFixedHost());
    pdf.BeginDoc(path);
    pdf.SetMargins(10, 10, 15, 10, false);
    Gradient(pdf, "early");
    // Recorded beside a narrow page, painted on wider ones.
    pdf.SetPaperSize(255, 300, 900);
    pdf.BeginObject("plain");
    pdf.SetColorFill("#008000");
    pdf.DrawRect(200, 200, 600, 20, 5);
    pdf.EndObject();
    pdf.SetPaperSize(9);
    pdf.BeginPage();
    pdf.EndPage();
    for (const PageShape& shape : kShapes) {
        UseShape(pdf, shape);
        // The gradient defined on the first page, and the object recorded beside it.
        pdf.BeginPage();
        pdf.SetColorFill("early");
        pdf.DrawRect(0, 0, 250, 250, 5);
        pdf.DrawObject("plain");
        pdf.EndPage();
        // The same calls on the page itself.
        pdf.BeginPage();
        const std::string here = "here" + std::to_string(&shape - kShapes);
        Gradient(pdf, here.c_str());
        Drawing(pdf, here.c_str());
        pdf.EndPage();
    }
    pdf.EndDoc();
    ASSERT_EQ(pdf.ErrNumber(), 0) << pdf.ErrDescription();
    const auto check = RunCommand("qpdf --check '" + path + "' 2>&1");
    EXPECT_EQ(check.status, 0) << check.out;
    for (std::size_t i = 0; i < std::size(kShapes); ++i) {
        SCOPED_TRACE(kShapes[i].name);
        const int painted = static_cast<int>(2 + 2 * i);
        const std::vector<Picture> there = content_test::RenderWithBoth(path, painted, dir);
        const std::vector<Picture> here = content_test::RenderWithBoth(path, painted + 1, dir);
        for (std::size_t r = 0; r < 2; ++r) {
            SCOPED_TRACE(r == 0 ? "mupdf" : "poppler");
            EXPECT_LT(DifferingShare(there[r], here[r]), 0.002);
        }
    }
}

// A gradient painted in an object, and in an object in an object, lands on pages of other sizes
// and turns as on the page, the object recorded with the margins it is painted with.
TEST(PaintedPlacement, AGradientInAnObjectLandsAsOnThePageItIsPaintedOn) {
    TempDir dir;
    const std::string path = dir.File("objects.pdf");
    Pagora pdf(testing_support::MakeFixedHost());
    pdf.BeginDoc(path);
    pdf.SetMargins(25, 10, 35, 10, false);
    Gradient(pdf, "early");
    pdf.BeginObject("inner");
    Drawing(pdf, "early");
    pdf.EndObject();
    pdf.BeginObject("outer");
    pdf.DrawObject("inner");
    pdf.EndObject();
    const PageShape shapes[] = {{"300 x 900", 255, 300, 900, 25, 35},
                                {"900 x 300", 255, 900, 300, 25, 35},
                                {"A5", 11, 0, 0, 25, 35}};
    for (const PageShape& shape : shapes) {
        UseShape(pdf, shape);
        for (const char* object : {"inner", "outer"}) {
            pdf.BeginPage();
            pdf.DrawObject(object);
            pdf.EndPage();
        }
        pdf.BeginPage();
        const std::string here = "here" + std::to_string(&shape - shapes);
        Gradient(pdf, here.c_str());
        Drawing(pdf, here.c_str());
        pdf.EndPage();
    }
    pdf.EndDoc();
    ASSERT_EQ(pdf.ErrNumber(), 0) << pdf.ErrDescription();
    EXPECT_EQ(testing_support::SelfReachingContainers(path), "");
    for (std::size_t i = 0; i < std::size(shapes); ++i) {
        SCOPED_TRACE(shapes[i].name);
        const int first = static_cast<int>(1 + 3 * i);
        const std::vector<Picture> here = content_test::RenderWithBoth(path, first + 2, dir);
        for (const int painted : {first, first + 1})
            ExpectRendersAs(path, painted, here, dir);
    }
}

// A tiling whose cells lie off the page's grid of round numbers, so that a misplaced cell shows.
void Checks(Pagora& pdf) {
    pdf.BeginTiling("checks", 0, 0, 37, 41, 37, 41);
    Square(pdf, "#C00000", 0, 0, 18);
    Square(pdf, "#0000C0", 18, 20, 19);
    pdf.EndTiling();
}

// Begins the document with margins of its own and the checks defined, beside an A4 page.
void BeginWithChecks(Pagora& pdf, const std::string& path) {
    pdf.BeginDoc(path);
    pdf.SetMargins(25, 10, 35, 10, false);
    Checks(pdf);
}

void TiledDrawing(Pagora& pdf) {
    pdf.SetColorFill("checks");
    pdf.DrawRect(5, 5, 260, 240, 5);
    pdf.SetColorFill("#008000");
    pdf.DrawRect(200, 200, 600, 20, 5);
}

// Objects recorded beside an A4 page with margins of their own, painted on later pages of other
// sizes, turns and margins, directly on the page, on the page reopened, and in an object
// recorded there; the same calls made on that page are the picture to match.
struct PaintedObjectCase {
    const char* name;
    const char* object; // painted on the page
    void (*drawing)(Pagora&, const char* gradient);
};

const PaintedObjectCase kPaintedObjects[] = {
    {"a gradient in an object", "gradient", Drawing},
    {"a gradient in an object in an object", "outer gradient", Drawing},
    {"a tiling in an object", "tiling", [](Pagora& pdf, const char*) { TiledDrawing(pdf); }},
    {"a tiling in an object in an object", "outer tiling",
     [](Pagora& pdf, const char*) { TiledDrawing(pdf); }},
};

// The objects of kPaintedObjects, recorded beside an A4 page with margins 25 and 35, those that
// hold them beside the margins given.
void RecordPaintedObjects(Pagora& pdf, float outer_left, float outer_top) {
    pdf.SetMargins(25, 10, 35, 10, false);
    Gradient(pdf, "early");
    Checks(pdf);
    pdf.BeginObject("gradient");
    Drawing(pdf, "early");
    pdf.EndObject();
    pdf.BeginObject("tiling");
    TiledDrawing(pdf);
    pdf.EndObject();
    pdf.SetMargins(outer_left, 10, outer_top, 10, false);
    pdf.BeginObject("outer gradient");
    pdf.DrawObject("gradient");
    pdf.EndObject();
    pdf.BeginObject("outer tiling");
    pdf.DrawObject("tiling");
    pdf.EndObject();
}

TEST(PaintedPlacement, ATilingOrGradientInAnObjectLandsAsOnThePageItIsPaintedOn) {
    TempDir dir;
    const std::string path = dir.File("painted objects.pdf");
    Pagora pdf(testing_support::MakeFixedHost());
    pdf.BeginDoc(path);
    // The objects within recorded beside other margins than the ones around them.
    RecordPaintedObjects(pdf, 5, 70);
    // Each shape's pages: the reference, the object painted, the object painted on the page
    // reopened, and an object recorded on the page that paints it.
    for (const PageShape& shape : kShapes) {
        UseShape(pdf, shape);
        for (const PaintedObjectCase& c : kPaintedObjects) {
            const std::string index = std::to_string(&shape - kShapes) + c.object;
            pdf.BeginPage();
            const std::string here = "here" + index;
            Gradient(pdf, here.c_str());
            c.drawing(pdf, here.c_str());
            pdf.EndPage();
            pdf.BeginPage();
            pdf.DrawObject(c.object);
            pdf.EndPage();
            pdf.BeginPage();
            pdf.EndPage();
            pdf.BeginOnPage(pdf.GetPage());
            pdf.DrawObject(c.object);
            pdf.EndPage();
            pdf.BeginPage();
            const std::string holder = "holder" + index;
            pdf.BeginObject(holder);
            pdf.DrawObject(c.object);
            pdf.EndObject();
            pdf.DrawObject(holder);
            pdf.EndPage();
        }
    }
    pdf.EndDoc();
    ASSERT_EQ(pdf.ErrNumber(), 0) << pdf.ErrDescription();
    const auto check = RunCommand("qpdf --check '" + path + "' 2>&1");
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(testing_support::SelfReachingContainers(path), "");
    EXPECT_EQ(testing_support::RepeatedKeys(path), "");
    int page = 1;
    for (const PageShape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        for (const PaintedObjectCase& c : kPaintedObjects) {
            SCOPED_TRACE(c.name);
            const std::vector<Picture> here = content_test::RenderWithBoth(path, page, dir);
            for (const int painted : {page + 1, page + 2, page + 3})
                ExpectRendersAs(path, painted, here, dir);
            page += 4;
        }
    }
}

// Objects painted by name on pages of many sizes, turns and margins (directly, and on a page
// reopened) before they are recorded beside an A5 page with margins of its own: each lands as the
// same calls made on the page it is painted on.
TEST(PaintedPlacement, AnObjectPaintedBeforeItIsRecordedLandsAsOnThePageItIsPaintedOn) {
    TempDir dir;
    const std::string path = dir.File("painted early.pdf");
    Pagora pdf(testing_support::MakeFixedHost());
    pdf.BeginDoc(path);
    Gradient(pdf, "early");
    Checks(pdf);
    // Per shape: the reference and the object painted directly, then on a page reopened.
    struct Late {
        const char* object;
        void (*drawing)(Pagora&, const char* gradient);
    };
    const Late lates[] = {{"late gradient", Drawing},
                          {"late tiling", [](Pagora& p, const char*) { TiledDrawing(p); }}};
    // A tall page, a turned one and one of wide margins.
    const PageShape shapes[] = {kShapes[0], kShapes[3], kShapes[5]};
    for (const PageShape& shape : shapes) {
        UseShape(pdf, shape);
        for (const Late& late : lates) {
            pdf.BeginPage();
            const std::string here = "here" + std::to_string(&shape - shapes) + late.object;
            Gradient(pdf, here.c_str());
            late.drawing(pdf, here.c_str());
            pdf.EndPage();
            pdf.BeginPage();
            pdf.DrawObject(late.object);
            pdf.EndPage();
            pdf.BeginPage();
            pdf.EndPage();
            pdf.BeginOnPage(pdf.GetPage());
            pdf.DrawObject(late.object);
            pdf.EndPage();
        }
    }
    pdf.SetPaperSize(11);
    pdf.SetMargins(5, 10, 70, 10, false);
    pdf.BeginPage();
    for (const Late& late : lates) {
        pdf.BeginObject(late.object);
        late.drawing(pdf, "early");
        pdf.EndObject();
    }
    pdf.EndPage();
    EndCleanly(pdf, path);
    int page = 1;
    for (const PageShape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        for (const Late& late : lates) {
            SCOPED_TRACE(late.object);
            const std::vector<Picture> here = content_test::RenderWithBoth(path, page, dir);
            for (const int painted : {page + 1, page + 2})
                ExpectRendersAs(path, painted, here, dir);
            page += 3;
        }
    }
}

// An object or tiling cell is written before objects recorded after it, and paints them as they
// are recorded: one whose patterns depend on its space is then told by number when it is
// recorded; one without patterns is painted quietly.
TEST(PaintedPlacement, AContainerPaintingAnObjectRecordedLaterIsToldWhenItMatters) {
    for (const bool cell : {false, true}) {
        for (const bool patterned : {false, true}) {
            SCOPED_TRACE(std::string(cell ? "tiling cell" : "object") +
                         (patterned ? ", with a gradient" : ", plain"));
            TempDir dir;
            const std::string path = dir.File("unrecorded.pdf");
            Pagora pdf(testing_support::MakeFixedHost());
            pdf.BeginDoc(path);
            Gradient(pdf, "early");
            pdf.BeginPage();
            if (cell) {
                pdf.BeginTiling("cell", 0, 0, 20, 20, 20, 20);
            } else {
                pdf.BeginObject("holder");
            }
            pdf.DrawObject("later");
            if (cell) {
                pdf.EndTiling();
                pdf.SetColorFill("cell");
                pdf.DrawRect(0, 0, 100, 100, 5);
            } else {
                pdf.EndObject();
                pdf.DrawObject("holder");
            }
            pdf.BeginObject("later");
            Square(pdf, patterned ? "early" : "blue", 0, 0, 10);
            const Raised raised = RaisedBy([&] { pdf.EndObject(); });
            EXPECT_EQ(raised.number, patterned ? 5 : 0);
            if (patterned) EXPECT_EQ(raised.source, "Pagora.EndObject");
            pdf.EndPage();
            pdf.EndDoc();
            const auto check = RunCommand("qpdf --check '" + path + "' 2>&1");
            EXPECT_EQ(check.status, 0) << check.out;
            content_test::RenderWithBoth(path, 1, dir);
        }
    }
}

// ---- What a container chooses stays in it
// ---------------------------------------------------------

// A container chooses its fill and line for its own drawing; the page around it goes on with its
// own. Each case draws with the tiling as its last fill and a thick red line.
struct OwnChoiceCase {
    const char* name;
    void (*record)(Pagora&); // on the page, its fill blue
};

void ChoicesOfItsOwn(Pagora& pdf) {
    pdf.SetColorLine("red");
    pdf.SetLineWidth(9);
    pdf.SetColorFill("checks");
    pdf.DrawRect(5, 5, 260, 240, 5);
}

const OwnChoiceCase kOwnChoices[] = {
    {"reusable object",
     [](Pagora& pdf) {
         pdf.BeginObject("chooser");
         ChoicesOfItsOwn(pdf);
         pdf.EndObject();
     }},
    {"tiling cell",
     [](Pagora& pdf) {
         pdf.BeginTiling("chosen cell", 0, 0, 20, 20, 20, 20);
         ChoicesOfItsOwn(pdf);
         pdf.EndTiling();
     }},
    {"tiling cell begun in an object",
     [](Pagora& pdf) {
         pdf.BeginObject("holder of a cell");
         pdf.BeginTiling("cell in an object", 0, 0, 20, 20, 20, 20);
         ChoicesOfItsOwn(pdf);
         pdf.EndTiling();
         pdf.EndObject();
     }},
};

// The page's own drawing after the container: a square in the page's fill, a rule in its line,
// and a line of text, which takes the fill to paint with and gives it back.
void PageDrawingAfter(Pagora& pdf) {
    pdf.DrawRect(300, 300, 60, 60, 5);
    pdf.DrawLine(300, 380, 400, 380);
    pdf.SetColorText("#008000");
    pdf.DrawText(300, 420, "Text");
    pdf.DrawRect(300, 440, 60, 60, 5);
}

KERBOLT_LINUX_ONLY("OwnChoices.*");
KERBOLT_TEST_LABEL(oracle, "OwnChoices.*");
TEST(OwnChoices, AContainerLeavesThePageItsFillAndLine) {
    for (const OwnChoiceCase& c : kOwnChoices) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.File("choices.pdf");
        Pagora pdf(testing_support::MakeFixedHost());
        pdf.BeginDoc(path);
        pdf.SetMargins(25, 10, 35, 10, false);
        pdf.SetFont("Helvetica", 0, 12);
        Checks(pdf);
        pdf.BeginPage();
        pdf.SetColorFill("#0000FF");
        c.record(pdf);
        PageDrawingAfter(pdf);
        pdf.EndPage();
        // The next page starts with the page's choices, not the container's.
        pdf.BeginPage();
        PageDrawingAfter(pdf);
        pdf.EndPage();
        // The same drawing on a page that never held a container.
        pdf.BeginPage();
        pdf.SetColorFill("#0000FF");
        pdf.SetColorLine("black");
        pdf.SetLineWidth(1);
        PageDrawingAfter(pdf);
        pdf.EndPage();
        pdf.EndDoc();
        ASSERT_EQ(pdf.ErrNumber(), 0) << pdf.ErrDescription();
        const auto check = RunCommand("qpdf --check '" + path + "' 2>&1");
        EXPECT_EQ(check.status, 0) << check.out;
        const std::vector<Picture> here = content_test::RenderWithBoth(path, 3, dir);
        for (const int page : {1, 2}) {
            const std::vector<Picture> there = content_test::RenderWithBoth(path, page, dir);
            for (std::size_t r = 0; r < 2; ++r) {
                SCOPED_TRACE(r == 0 ? "mupdf" : "poppler");
                // The page's own drawing lies right of and below what the container drew.
                for (const auto& [x, y] : {std::pair{355, 365}, std::pair{380, 415},
                                           std::pair{355, 505}, std::pair{400, 450}}) {
                    EXPECT_EQ(there[r].At(x, y), here[r].At(x, y))
                        << "page " << page << " at " << x << ", " << y;
                }
            }
        }
    }
}

// A tiling chosen in an object recorded beside an A4 page, the object painted on pages of other
// sizes and the tiling named by those pages too: each page's resources hold the patterns its
// content names, and it renders as the same calls made on that page.
TEST(PaintedPlacement, ATilingChosenInAnObjectReachesPagesOfOtherSizes) {
    TempDir dir;
    const std::string path = dir.File("tiling in object.pdf");
    Pagora pdf(testing_support::MakeFixedHost());
    BeginWithChecks(pdf, path);
    pdf.BeginPage();
    pdf.BeginObject("tiled");
    pdf.SetColorFill("checks");
    pdf.DrawRect(5, 5, 260, 240, 5);
    pdf.EndObject();
    pdf.EndPage();
    for (const PageShape& shape : kShapes) {
        UseShape(pdf, shape);
        pdf.BeginPage();
        pdf.DrawObject("tiled");
        pdf.SetColorFill("checks");
        pdf.DrawRect(270, 5, 20, 240, 5);
        pdf.EndPage();
        pdf.BeginPage();
        pdf.SetColorFill("checks");
        pdf.DrawRect(5, 5, 260, 240, 5);
        pdf.DrawRect(270, 5, 20, 240, 5);
        pdf.EndPage();
    }
    EndCleanly(pdf, path);
    for (std::size_t i = 0; i < std::size(kShapes); ++i) {
        SCOPED_TRACE(kShapes[i].name);
        const int painted = static_cast<int>(2 + 2 * i);
        ExpectRendersAs(path, painted, content_test::RenderWithBoth(path, painted + 1, dir), dir);
    }
}

// A page that needs resources of its own (copies of the objects it paints, for its size) names
// the patterns and objects it and what it reopens paint, not every one of the document: a
// document of many patterns recorded early would otherwise name all of them on each such page.
// Every name its content uses is still found: both renderers draw each page without a complaint.
KERBOLT_LINUX_ONLY("PaintedPlacement.APageOfItsOwnResourcesNamesWhatItPaints");
TEST(PaintedPlacement, APageOfItsOwnResourcesNamesWhatItPaints) {
    TempDir dir;
    const std::string path = dir.File("own resources.pdf");
    Pagora pdf(testing_support::MakeFixedHost());
    pdf.BeginDoc(path);
    pdf.SetMargins(25, 10, 35, 10, false);
    constexpr int kCount = 12;
    pdf.BeginPage();
    for (int i = 0; i < kCount; ++i) {
        const std::string n = std::to_string(i);
        pdf.BeginTiling("T" + n, 0, 0, 10 + i, 10, 10 + i, 10);
        Square(pdf, "#C00000", 0, 0, 5);
        pdf.EndTiling();
        pdf.BeginObject("O" + n);
        pdf.SetColorFill("T" + n);
        pdf.DrawRect(10, 10 + 20 * i, 100, 15, 5);
        pdf.EndObject();
    }
    pdf.EndPage();
    UseShape(pdf, kShapes[0]);
    // Painted before the object is recorded, then recorded on a page of the first size.
    pdf.BeginPage();
    pdf.DrawObject("late");
    pdf.SetColorFill("T5");
    pdf.DrawRect(150, 10, 50, 50, 5);
    pdf.DrawObject("O1");
    pdf.DrawObject("O2");
    pdf.EndPage();
    pdf.BeginPage();
    pdf.DrawObject("O3");
    // The state a page starts in is painted with too.
    pdf.SetColorLine("T9");
    pdf.EndPage();
    pdf.BeginPage();
    pdf.DrawObject("O4");
    pdf.EndPage();
    pdf.BeginOnPage(3);
    pdf.SetColorFill("T7");
    pdf.DrawRect(150, 10, 50, 50, 5);
    pdf.EndOnPage();
    pdf.SetPaperSize(9);
    pdf.SetMargins(25, 10, 35, 10, false);
    pdf.BeginPage();
    pdf.BeginObject("late");
    pdf.SetColorFill("T0");
    pdf.DrawRect(0, 0, 20, 20, 5);
    pdf.EndObject();
    pdf.EndPage();
    EndCleanly(pdf, path);
    const auto counts = testing_support::InspectPdf(path, "page-resource-counts");
    ASSERT_EQ(counts.status, 0) << counts.out;
    // The pages of the first size name what every page names; the others what they paint.
    const std::string all =
        "patterns=" + std::to_string(kCount) + " xobjects=" + std::to_string(kCount + 1) + "\n";
    // Page 3 starts in page 2's fill and adds a line and its overlay's fill; page 4 starts in
    // both.
    EXPECT_EQ(counts.out, all +
                              "patterns=1 xobjects=3\npatterns=3 xobjects=1\n"
                              "patterns=2 xobjects=1\n" +
                              all);
    for (int page = 1; page <= 5; ++page)
        content_test::RenderWithBoth(path, page, dir);
}

// What later copies are written from goes to a temporary file once it makes a piece: a tiling and
// an object recorded before it spills, and a tiling defined after it, still held in memory, are
// copied from there for pages of other sizes and land as the same drawing made on those pages.
TEST(PaintedPlacement, CopiesWrittenFromTheSpilledSourcesLandAsDrawnDirectly) {
    TempDir dir;
    const std::string path = dir.File("spilled sources.pdf");
    Pagora pdf(testing_support::MakeFixedHost());
    BeginWithChecks(pdf, path);
    // A grid of small squares, sixty thousand drawing operations: more than a piece.
    const auto grid = [&pdf] {
        pdf.SetColorFill("#FFFFFF");
        for (int i = 0; i < 60000; ++i)
            pdf.DrawRect(static_cast<float>(10 + i % 200), static_cast<float>(260 + i / 200), 0.5F,
                         0.5F, 5);
    };
    const auto drawing = [&] {
        TiledDrawing(pdf);
        grid();
        pdf.SetColorFill("stripes");
        pdf.DrawRect(5, 420, 260, 100, 5);
    };
    const auto& kept = pagora::detail::StateOf(pdf).writer.copy_sources;
    pdf.BeginObject("tiled");
    TiledDrawing(pdf);
    grid();
    pdf.EndObject();
    ASSERT_GT(kept.spilled, 0) << "the sources stayed in memory: " << kept.held.size();
    const auto spilled = kept.spilled;
    pdf.BeginTiling("stripes", 0, 0, 20, 20, 20, 20);
    Square(pdf, "#C000C0", 0, 0, 10);
    pdf.EndTiling();
    pdf.BeginObject("striped");
    pdf.SetColorFill("stripes");
    pdf.DrawRect(5, 420, 260, 100, 5);
    pdf.EndObject();
    for (const PageShape& shape : {kShapes[0], kShapes[4]}) {
        UseShape(pdf, shape);
        pdf.BeginPage();
        pdf.DrawObject("tiled");
        pdf.DrawObject("striped");
        pdf.EndPage();
        pdf.BeginPage();
        drawing();
        pdf.EndPage();
    }
    EXPECT_EQ(kept.spilled, spilled) << "the tiling defined after the spill was to stay in memory";
    EndCleanly(pdf, path);
    for (const int painted : {1, 3}) {
        SCOPED_TRACE(painted == 1 ? kShapes[0].name : kShapes[4].name);
        ExpectRendersAs(path, painted, content_test::RenderWithBoth(path, painted + 1, dir), dir);
    }
}

// Objects painted where the page's content moved (BeginSpace, the Axis operations) land as the
// same drawing made there directly: the drawing moves with the content, its gradients and tilings
// stay where the page's own are, and one page may paint an object under several moves.
struct MoveCase {
    const char* name;
    bool turned; // the page's axes turned or skewed
    void (*paint)(Pagora& pdf, const std::function<void()>& drawing);
};

const MoveCase kMoves[] = {
    {"a space at 100, 100 scaled by a half", false,
     [](Pagora& pdf, const std::function<void()>& drawing) {
         pdf.BeginSpace(100, 100, 0.5, 0.5);
         drawing();
         pdf.EndSpace();
     }},
    {"a space turned and stretched", true,
     [](Pagora& pdf, const std::function<void()>& drawing) {
         pdf.BeginSpace(60, 40, 1.25, 0.75, 30);
         drawing();
         pdf.EndSpace();
     }},
    {"the axes moved, scaled and skewed", true,
     [](Pagora& pdf, const std::function<void()>& drawing) {
         pdf.AxisTranslation(30, 50);
         pdf.AxisScaling(0.8F, 1.2F);
         pdf.AxisSkewing(10, 0);
         drawing();
     }},
    {"two spaces on one page, and the page after them", false,
     [](Pagora& pdf, const std::function<void()>& drawing) {
         pdf.BeginSpace(0, 0, 0.5, 0.5);
         drawing();
         pdf.EndSpace();
         pdf.BeginSpace(250, 300, 0.4F, 0.6F);
         drawing();
         pdf.EndSpace();
         drawing();
     }},
};

// Where the object is painted in the moved space: on the page, in an object recorded on the page
// whose own content moves, in a tiling cell whose own content moves, and on the page before the
// object is recorded (its "late" namesake, recorded beside another page at the end). Each is
// compared with the drawing made there directly: on the page, or in a cell of its own.
enum class Painter { kPage, kObject, kCell, kPageBeforeRecorded };
constexpr Painter kPainters[] = {Painter::kPage, Painter::kObject, Painter::kCell,
                                 Painter::kPageBeforeRecorded};

const char* PainterName(Painter painter) {
    switch (painter) {
    case Painter::kPage:
        return "on the page";
    case Painter::kObject:
        return "in an object";
    case Painter::kCell:
        return "in a tiling cell";
    case Painter::kPageBeforeRecorded:
        return "on the page before it is recorded";
    }
    return "";
}

// A cell as large as the page, so that one tile shows the whole drawing from the page's top left
// corner, and the page filled with it.
void CellPainted(Pagora& pdf, const std::string& alias, const std::function<void()>& drawing) {
    const float width = pdf.GetPageWidth();
    const float height = pdf.GetPageHeight();
    pdf.BeginTiling(alias, 0, 0, width, height, width, height);
    drawing();
    pdf.EndTiling();
    pdf.SetColorFill(alias);
    pdf.DrawRect(-100, -100, width + 200, height + 200, 5);
}

TEST(PaintedPlacement, AnObjectPaintedInAMovedSpaceLandsAsTheDrawingMadeThere) {
    TempDir dir;
    const std::string path = dir.File("moved.pdf");
    Pagora pdf(testing_support::MakeFixedHost());
    pdf.BeginDoc(path);
    RecordPaintedObjects(pdf, 25, 35);
    const PaintedObjectCase objects[] = {kPaintedObjects[0], kPaintedObjects[1],
                                         kPaintedObjects[2]};
    const PageShape shapes[] = {{"A4 as recorded", 9, 0, 0, 25, 35}, kShapes[0]};
    // The containers' moves are shown on the first shape; the page's on both.
    const auto Paints = [&](const PageShape& shape, Painter painter) {
        return &shape == shapes || painter == Painter::kPage ||
               painter == Painter::kPageBeforeRecorded;
    };
    // Per case: the page drawn directly, then each painter's page, a cell's after the same
    // drawing made directly in a cell.
    int case_number = 0;
    for (const PageShape& shape : shapes) {
        UseShape(pdf, shape);
        for (const MoveCase& move : kMoves) {
            for (const PaintedObjectCase& c : objects) {
                const std::string object = c.object;
                const std::string index = std::to_string(++case_number);
                pdf.BeginPage();
                move.paint(pdf, [&] { c.drawing(pdf, "early"); });
                pdf.EndPage();
                for (const Painter painter : kPainters) {
                    if (!Paints(shape, painter)) continue;
                    pdf.BeginPage();
                    switch (painter) {
                    case Painter::kPage:
                        move.paint(pdf, [&] { pdf.DrawObject(object); });
                        break;
                    case Painter::kObject:
                        // Recorded beside other margins, so that the page paints a copy of it.
                        pdf.SetMargins(5, 10, 70, 10, false);
                        pdf.BeginObject("holder" + index);
                        move.paint(pdf, [&] { pdf.DrawObject(object); });
                        pdf.EndObject();
                        pdf.SetMargins(shape.left, 10, shape.top, 10, false);
                        pdf.DrawObject("holder" + index);
                        break;
                    case Painter::kCell:
                        CellPainted(pdf, "direct" + index,
                                    [&] { move.paint(pdf, [&] { c.drawing(pdf, "early"); }); });
                        pdf.EndPage();
                        pdf.BeginPage();
                        CellPainted(pdf, "painted" + index,
                                    [&] { move.paint(pdf, [&] { pdf.DrawObject(object); }); });
                        break;
                    case Painter::kPageBeforeRecorded:
                        move.paint(pdf, [&] { pdf.DrawObject("late " + object); });
                        break;
                    }
                    pdf.EndPage();
                }
            }
        }
    }
    // The late objects, recorded beside a page of another size and margins.
    pdf.SetPaperSize(11);
    pdf.SetMargins(5, 10, 70, 10, false);
    pdf.BeginPage();
    for (const PaintedObjectCase& c : objects) {
        pdf.BeginObject(std::string("late ") + c.object);
        if (c.drawing == kPaintedObjects[1].drawing) {
            pdf.DrawObject(kPaintedObjects[0].object);
        } else {
            c.drawing(pdf, "early");
        }
        pdf.EndObject();
    }
    pdf.EndPage();
    EndCleanly(pdf, path);
    EXPECT_EQ(testing_support::SelfReachingContainers(path), "");
    int page = 1;
    for (const PageShape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        for (const MoveCase& move : kMoves) {
            SCOPED_TRACE(move.name);
            for (const PaintedObjectCase& c : objects) {
                SCOPED_TRACE(c.name);
                const std::vector<Picture> direct = content_test::RenderWithBoth(path, page, dir);
                const bool tiling = c.drawing == kPaintedObjects[2].drawing;
                page += 1;
                for (const Painter painter : kPainters) {
                    if (!Paints(shape, painter)) continue;
                    SCOPED_TRACE(PainterName(painter));
                    std::vector<Picture> here = direct;
                    if (painter == Painter::kCell) {
                        here = content_test::RenderWithBoth(path, page, dir);
                        page += 1;
                    }
                    // What must agree is where everything stands, not how an edge is smoothed.
                    // Cells drawn directly under turned or skewed axes poppler places a few
                    // pixels off where mupdf puts them, and where both put the object's: mupdf
                    // judges those. Cells within a cell poppler smooths by a pixel more on the
                    // edges of scaled cells in one than in the other.
                    SCOPED_TRACE("page " + std::to_string(page));
                    ExpectStandsAs(content_test::RenderWithBoth(path, page, dir), here,
                                   tiling && move.turned ? 1U : 2U,
                                   tiling && painter == Painter::kCell ? 0.002 : 0.001);
                    page += 1;
                }
            }
        }
    }
}

// A copy made for a moved space is painted by a name of its own, which no caller's alias meets:
// not even one written as the copy's alias and number, recorded and painted on the same page.
TEST(PaintedPlacement, ACopysNameMeetsNoCallersName) {
    TempDir dir;
    const std::string path = dir.File("names.pdf");
    Pagora pdf(testing_support::MakeFixedHost());
    pdf.BeginDoc(path);
    RecordPaintedObjects(pdf, 25, 35);
    pdf.BeginPage();
    pdf.BeginSpace(100, 100, 0.5, 0.5);
    pdf.DrawObject("gradient");
    pdf.EndSpace();
    const auto& copies = pagora::detail::StateOf(pdf).writer.copies;
    ASSERT_FALSE(copies.empty());
    const std::string namesake = "gradient~" + std::to_string(copies.back().object);
    pdf.BeginObject(namesake);
    Square(pdf, "#0000FF", 400, 400, 50);
    pdf.EndObject();
    pdf.DrawObject(namesake);
    pdf.EndPage();
    pdf.BeginPage();
    pdf.BeginSpace(100, 100, 0.5, 0.5);
    Drawing(pdf, "early");
    pdf.EndSpace();
    Square(pdf, "#0000FF", 400, 400, 50);
    pdf.EndPage();
    EndCleanly(pdf, path);
    ExpectStandsAs(content_test::RenderWithBoth(path, 1, dir),
                   content_test::RenderWithBoth(path, 2, dir));
}

// ---- A field leaves the text state as it found it ----------------------------------------------

struct FieldCase {
    const char* name;
    std::int32_t type;
    const char* value;
};

const FieldCase kFieldCases[] = {
    {"text", 0, "value"},        {"check box", 1, "true"}, {"list", 2, "one|two"},
    {"combo box", 3, "one|two"}, {"radio", 4, "true"},     {"push button", 5, "Go"},
};

TEST(FieldTextState, AFieldDrawnWithNoFontChosenLeavesNoneChosen) {
    TempDir dir;
    for (const FieldCase& c : kFieldCases) {
        for (const bool in_object : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (in_object ? " in an object" : ""));
            Pagora pdf(testing_support::MakeFixedHost());
            pdf.BeginDoc(dir.File("field.pdf"));
            pdf.BeginPage();
            if (in_object) pdf.BeginObject("form");
            pdf.DrawField("f", c.type, 10, 10, 60, 14, c.value);
            EXPECT_EQ(pdf.ErrNumber(), 0);
            // Text needs a font of the caller's: the field's own is none.
            const Raised raised = RaisedBy([&] { pdf.DrawText(10, 40, "after"); });
            EXPECT_EQ(raised.number, 9);
            EXPECT_EQ(raised.source, "Pagora.DrawText");
            // A size chosen later is the caller's; SetFont's size starts at 10.
            pdf.SetFont("Times");
            EXPECT_EQ(pagora::detail::StateOf(pdf).fonts.font_size, 10.0f);
            pdf.DrawText(10, 40, "after");
            if (in_object) pdf.EndObject();
            pdf.EndDoc();
            EXPECT_EQ(pdf.ErrNumber(), 0) << pdf.ErrDescription();
        }
    }
}

TEST(FieldTextState, AFieldKeepsTheFontTheCallerChose) {
    TempDir dir;
    for (const FieldCase& c : kFieldCases) {
        SCOPED_TRACE(c.name);
        Pagora pdf(testing_support::MakeFixedHost());
        pdf.BeginDoc(dir.File("field.pdf"));
        pdf.BeginPage();
        pdf.SetFont("Courier", 14, 1);
        const auto& fonts = pagora::detail::StateOf(pdf).fonts;
        const std::string resource = fonts.kept.font_resource_name;
        pdf.DrawField("f", c.type, 10, 10, 60, 14, c.value, 0, "", 8192);
        EXPECT_EQ(fonts.kept.font_resource_name, resource);
        EXPECT_EQ(fonts.font_size, 14.0f);
        EXPECT_EQ(fonts.kept.font_style, 1);
        pdf.EndDoc();
        EXPECT_EQ(pdf.ErrNumber(), 0) << pdf.ErrDescription();
    }
}

// A ticked check box or radio button names its mark's font in the form's resources: poppler
// draws it without a complaint, and both renderers draw the mark.
KERBOLT_LINUX_ONLY("FieldMarks.*");
KERBOLT_TEST_LABEL(oracle, "FieldMarks.*");
TEST(FieldMarks, TickedButtonsDrawTheirMarkQuietly) {
    struct MarkCase {
        const char* name;
        std::int32_t type;
        const char* value;
        std::int32_t options;
        bool ticked;
    };
    const MarkCase cases[] = {
        {"check box", 1, "TRUE", 0, true},
        {"check box with a cross", 1, "true", 2, true},
        {"radio button", 4, "true", 0, true},
        {"empty check box", 1, "false", 0, false},
    };
    TempDir dir;
    for (const MarkCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("marks.pdf");
        Pagora pdf(testing_support::MakeFixedHost());
        pdf.BeginDoc(path);
        pdf.BeginPage();
        pdf.SetFont("Arial", 12);
        pdf.DrawField("mark", c.type, 50, 50, 40, 40, c.value, 0, "", c.options);
        pdf.EndDoc();
        ASSERT_EQ(pdf.ErrNumber(), 0) << pdf.ErrDescription();
        for (const Picture& picture : content_test::RenderWithBoth(path, 1, dir)) {
            ASSERT_GT(picture.width, 0);
            int ink = 0;
            for (int y = 58; y < 82; ++y)
                for (int x = 58; x < 82; ++x)
                    ink += (picture.At(x, y) >> 16) < 0x80 ? 1 : 0;
            if (c.ticked) {
                EXPECT_GT(ink, 20);
            } else {
                EXPECT_EQ(ink, 0);
            }
        }
    }
}

} // namespace
