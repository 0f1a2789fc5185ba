// The whole drawing state a reusable object or tiling cell begins in: every setting the API
// gives, alone and together, makes a container begun in it draw as one that sets it itself, and
// an object recorded in it looks alike on any page that paints it.
#include "pdf/writer/Pagora.h"
#include "pdf/writer/members.h"
#include "tests/pdf/content/rendering.h"
#include "tests/support/fixed_host.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_labels.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using content_test::DifferingShare;
using content_test::Picture;
using pagora::Pagora;
using testing_support::RunCommand;
using testing_support::TempDir;

using Setting = std::function<void(Pagora&)>;

// One setting of the drawing state as a caller gives it.
struct StateSetting {
    const char* name;
    Setting set;
};

const StateSetting kSettings[] = {
    {"fill colour", [](Pagora& p) { p.SetColorFill("#C03000"); }},
    {"line colour", [](Pagora& p) { p.SetColorLine("#00A040"); }},
    {"line width", [](Pagora& p) { p.SetLineWidth(5); }},
    {"round caps and joins", [](Pagora& p) { p.SetLineStyle(0x22); }},
    {"miter limit", [](Pagora& p) { p.SetLineStyle(0, 1.2f); }},
    {"dash", [](Pagora& p) { p.SetDash("6;3", 2); }},
    {"named dash", [](Pagora& p) { p.SetDash("dashdot"); }},
    {"opacity", [](Pagora& p) { p.SetAlpha(30); }},
    {"fill opacity", [](Pagora& p) { p.SetAlphaFill(40); }},
    {"line opacity", [](Pagora& p) { p.SetAlphaLine(25); }},
    {"blend mode", [](Pagora& p) { p.SetBlend(1); }},
    {"text mode", [](Pagora& p) { p.SetTextMode(1); }},
    {"character spacing", [](Pagora& p) { p.SetCharSpacing(4); }},
    {"word spacing", [](Pagora& p) { p.SetWordSpacing(12); }},
    {"horizontal scaling", [](Pagora& p) { p.SetTextHorizontalScaling(160); }},
};

// Every setting of the table, in its order.
void SetAll(Pagora& pdf) {
    for (const StateSetting& setting : kSettings)
        setting.set(pdf);
}

// Another state again, for the page an object is painted on: what the object does not set
// itself must not reach into it.
void SetOtherState(Pagora& pdf) {
    pdf.SetColorFill("#2040FF");
    pdf.SetColorLine("#FF00FF");
    pdf.SetLineWidth(9);
    pdf.SetLineStyle(0x44, 3);
    pdf.SetDash("2;2");
    pdf.SetAlphaFill(60);
    pdf.SetAlphaLine(70);
    pdf.SetBlend(10);
    pdf.SetTextMode(2);
    pdf.SetCharSpacing(-1);
    pdf.SetWordSpacing(3);
    pdf.SetTextHorizontalScaling(70);
}

// A drawing that shows each setting: shapes filled and stroked in the colours in force, a sharp
// corner and a long line for caps, joins, the miter limit and dashes, text for the text state,
// and two coloured shapes over each other for opacity and blending.
void Drawing(Pagora& pdf) {
    pdf.SetFont("Helvetica", 0, 22);
    pdf.DrawRect(10, 10, 70, 40, 4);
    pdf.DrawPolyline(std::vector<double>{10, 110, 60, 70, 110, 110, 115, 70}, 0);
    pdf.DrawLine(10, 125, 180, 125);
    pdf.DrawText(10, 150, "Ab cd ef");
    pdf.SetColorFill("#E0C000");
    pdf.DrawRect(100, 10, 60, 40, 4);
    pdf.SetColorFill("#0060E0");
    pdf.DrawRect(130, 30, 60, 40, 4);
}

void Expect(const std::vector<Picture>& there, const std::vector<Picture>& here, const char* what) {
    for (std::size_t r = 0; r < 2; ++r) {
        SCOPED_TRACE(r == 0 ? "mupdf" : "poppler");
        EXPECT_LT(DifferingShare(there[r], here[r]), 0.001) << what;
        // The drawing is there at all: a page left blank would match another blank one.
        EXPECT_GT(DifferingShare(there[r], Picture{there[r].width, there[r].height,
                                                   std::string(there[r].pixels.size(), '\xFF')}),
                  0.01)
            << what;
    }
}

KERBOLT_LINUX_ONLY("ContainerDrawingState.*");
KERBOLT_TEST_LABEL(oracle, "ContainerDrawingState.*");
// Each case: a tiling cell and an object recorded in the state (set where nothing is drawn) and
// recorded in the default state setting it themselves; painted, each pair draws alike. The
// object begun in the state, painted on a page in the default state and on one in another
// state, draws as the same calls made on a page.
TEST(ContainerDrawingState, AContainerBegunInAStateDrawsAsOneThatSetsIt) {
    std::vector<StateSetting> cases(std::begin(kSettings), std::end(kSettings));
    cases.push_back({"every setting", SetAll});
    for (const StateSetting& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.File("state.pdf");
        Pagora pdf(testing_support::MakeFixedHost());
        pdf.BeginDoc(path);
        pdf.SetPaperSize(255, 220, 200);
        pdf.SetMargins(0, 0, 0, 0, false);
        // Recorded in the default state, each setting its state itself.
        pdf.BeginTiling("own", 0, 0, 220, 200, 220, 200);
        c.set(pdf);
        Drawing(pdf);
        pdf.EndTiling();
        pdf.BeginObject("own");
        c.set(pdf);
        Drawing(pdf);
        pdf.EndObject();
        // Recorded in the state, set where nothing is drawn.
        c.set(pdf);
        pdf.BeginTiling("begun", 0, 0, 220, 200, 220, 200);
        Drawing(pdf);
        pdf.EndTiling();
        pdf.BeginObject("begun");
        Drawing(pdf);
        pdf.EndObject();
        const std::vector<Setting> pages = {
            [](Pagora& p) {
                p.SetColorFill("begun");
                p.DrawRect(0, 0, 220, 200, 5);
            },
            [](Pagora& p) {
                p.SetColorFill("own");
                p.DrawRect(0, 0, 220, 200, 5);
            },
            [](Pagora& p) { p.DrawObject("begun"); },
            [](Pagora& p) { p.DrawObject("own"); },
            [&](Pagora& p) {
                c.set(p);
                Drawing(p);
            },
            [](Pagora& p) {
                SetOtherState(p);
                p.DrawObject("begun");
            },
        };
        for (const Setting& page : pages) {
            pdf.BeginPage();
            // The page starts where the document's default is, whatever was set before it.
            pdf.SetColorFill("black");
            pdf.SetColorLine("black");
            pdf.SetLineWidth(1);
            page(pdf);
            pdf.EndPage();
        }
        pdf.EndDoc();
        ASSERT_EQ(pdf.ErrNumber(), 0) << pdf.ErrDescription();
        const auto check = RunCommand("qpdf --check '" + path + "' 2>&1");
        EXPECT_EQ(check.status, 0) << check.out;
        const std::vector<std::vector<Picture>> drawn =
            content_test::RenderAllWithBoth(path, static_cast<int>(pages.size()), dir);
        Expect(drawn[0], drawn[1], "cell begun in the state");
        Expect(drawn[2], drawn[3], "object begun in the state");
        Expect(drawn[2], drawn[4], "object against the same calls on a page");
        Expect(drawn[5], drawn[4], "object painted on a page in another state");
    }
}

} // namespace
