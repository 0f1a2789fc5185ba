// What goes where while objects and tiling cells are recorded, the fill chosen as part of the
// saved drawing state, the order of calls around the document, values refused where they enter,
// and error sources naming the operation the caller called.
#include "pdf/writer/Pagora.h"
#include "pdf/writer/members.h"
#include "tests/pdf/content/rendering.h"
#include "tests/pdf/writer/writer_fixture.h"
#include "tests/support/pdf_inspect.h"
#include "tests/support/test_labels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using pagora::PdfError;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

int ErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const PdfError& error) {
        return error.Number();
    }
    return 0;
}

std::string SourceOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const PdfError& error) {
        return error.Source();
    }
    return {};
}

// A document with its first page open.
class ContainerContent : public writer_test::WriterTest {
protected:
    void SetUp() override {
        pdf_.BeginDoc(Path());
        pdf_.BeginPage();
        seen_ = Writer().page_content.size();
    }
    pagora::detail::WriterState& W() { return Writer(); }
    pagora::Pagora::Members& Inner() { return pagora::detail::StateOf(pdf_); }
    // The page's content lines written since the last look.
    Lines Written() {
        const std::string& text = Writer().page_content;
        Lines lines;
        for (std::size_t at = text.find('\r', seen_); at != std::string::npos;) {
            const std::size_t end = text.find('\r', at + 1);
            lines.push_back(text.substr(at + 1, end == std::string::npos ? end : end - at - 1));
            at = end;
        }
        seen_ = text.size();
        return lines;
    }

    pagora::Pagora& pdf = pdf_;

private:
    std::size_t seen_ = 0;
};

// The container begun last takes the drawing, whichever kind it is; the one around it takes
// nothing until it is innermost again.
TEST_F(ContainerContent, TheContainerBegunLastReceivesTheDrawing) {
    pdf.BeginObject("outer");
    pdf.BeginTiling("cell", 0, 0, 10, 10, 10, 10);
    pdf.DrawRect(1, 2, 3, 4, 5);
    EXPECT_EQ(W().tiling_content, "\r1 0 0 -1 0 10 cm\r1 2 3 4 re\rf*");
    EXPECT_EQ(W().object_content, "");
    pdf.EndTiling();
    pdf.DrawRect(5, 6, 7, 8, 5);
    EXPECT_EQ(W().object_content, "\r5 6 7 8 re\rf*");
    pdf.EndObject();

    pdf.BeginTiling("other", 0, 0, 10, 10, 10, 10);
    pdf.BeginObject("inside");
    pdf.DrawRect(1, 1, 1, 1, 5);
    EXPECT_EQ(W().object_content, "\r1 1 1 1 re\rf*");
    pdf.EndObject();
    pdf.DrawRect(2, 2, 2, 2, 5);
    EXPECT_EQ(W().tiling_content, "\r1 0 0 -1 0 10 cm\r2 2 2 2 re\rf*");
    EXPECT_EQ(Written(), Lines{});
}

// The cell's turn maps its box onto itself wherever the box lies: y becomes YMin + YMax - y.
TEST_F(ContainerContent, TheCellTurnsOverItsOwnBox) {
    const struct {
        float y_min, y_max;
        const char* turn;
    } cases[] = {{0, 10, "1 0 0 -1 0 10 cm"},
                 {50, 70, "1 0 0 -1 0 120 cm"},
                 {-30, -10, "1 0 0 -1 0 -40 cm"},
                 {-5, 5, "1 0 0 -1 0 0 cm"}};
    int n = 0;
    for (const auto& c : cases) {
        pdf.BeginTiling("T" + std::to_string(++n), 0, c.y_min, 20, c.y_max, 20, 20);
        EXPECT_EQ(W().tiling_content, std::string("\r") + c.turn) << c.y_min;
        pdf.DrawRect(0, 0, 1, 1, 5);
        pdf.EndTiling();
    }
}

// A step of 0 paints nothing in any reader; a negative or endless one tiles nothing meant.
TEST_F(ContainerContent, StepsThatTileNothingAreRefused) {
    for (const auto& [x, y] : {std::pair{0.0f, 10.0f},
                               {10.0f, 0.0f},
                               {-10.0f, 10.0f},
                               {10.0f, -1e-3f},
                               {kNaN, 10.0f},
                               {10.0f, kInf},
                               {-kInf, 10.0f}}) {
        EXPECT_EQ(ErrorOf([&] { pdf.BeginTiling("bad", 0, 0, 10, 10, x, y); }), 6) << x << " " << y;
        EXPECT_FALSE(W().in_tiling) << x << " " << y;
    }
    pdf.BeginTiling("good", 0, 0, 10, 10, 0.5f, 1e6f);
    EXPECT_TRUE(W().in_tiling);
    pdf.EndTiling();
}

// An object or tiling cell begins in the drawing state in force when its recording begins, as a
// page does: its first drawing and one after a state saved and given back inside it look alike.
// An uncoloured cell takes the width alone, and an object no pattern that paints it.
TEST_F(ContainerContent, AContainerBeginsInTheStateItsRecordingBeginsIn) {
    pdf.BeginTiling("dots", 0, 0, 10, 10, 10, 10);
    pdf.DrawRect(0, 0, 3, 3, 2);
    pdf.EndTiling();
    pdf.BeginTiling("loop", 0, 0, 10, 10, 10, 10);
    pdf.DrawObject("looped");
    pdf.EndTiling();
    pdf.SetColorLine("Green");
    pdf.SetLineWidth(3);
    const std::string dots = "/Pattern cs /" + W().resource_prefix + "DOTS scn";
    const struct {
        const char* what;
        const char* fill;
        std::function<void()> begin;
        const std::string& content;
        Lines expected;
    } cases[] = {
        {"object, plain fill",
         "Red",
         [&] { pdf.BeginObject("plain"); },
         W().object_content,
         {"1 0 0 rg", "0 0.502 0 RG", "3 w"}},
        {"object, pattern fill",
         "dots",
         [&] { pdf.BeginObject("patterned"); },
         W().object_content,
         {dots, "0 0.502 0 RG", "3 w"}},
        {"object, a fill that paints it",
         "loop",
         [&] { pdf.BeginObject("looped"); },
         W().object_content,
         {"0 0.502 0 RG", "3 w"}},
        {"coloured cell",
         "dots",
         [&] { pdf.BeginTiling("coloured", 0, 0, 9, 9, 9, 9); },
         W().tiling_content,
         {dots, "0 0.502 0 RG", "3 w"}},
        {"uncoloured cell",
         "dots",
         [&] { pdf.BeginTiling("uncoloured", 0, 0, 9, 9, 9, 9, 1); },
         W().tiling_content,
         {"3 w"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pdf.SetColorFill(c.fill);
        c.begin();
        Lines started;
        for (std::size_t at = c.content.find('\r'); at != std::string::npos;) {
            const std::size_t end = c.content.find('\r', at + 1);
            started.push_back(
                c.content.substr(at + 1, end == std::string::npos ? end : end - at - 1));
            at = end;
        }
        // A cell's content begins with the turn of its box.
        if (!started.empty() && started.front().ends_with(" cm")) started.erase(started.begin());
        EXPECT_EQ(started, c.expected);
        if (W().in_tiling) {
            pdf.EndTiling();
        } else {
            pdf.EndObject();
        }
        EXPECT_EQ(pdf.ErrNumber(), 0);
    }
}

// An object is painted from the state every content stream begins with, whatever the state in
// force where it is painted: its own content starts from there. An uncoloured cell takes no
// colour back, and the default state needs nothing.
TEST_F(ContainerContent, AnObjectIsPaintedFromTheStateAStreamBeginsWith) {
    pdf.BeginObject("x");
    pdf.EndObject();
    const std::string gs = "/" + W().resource_prefix + "GS_100 gs ";
    const std::string x = "/" + W().resource_prefix + "x Do Q";
    const struct {
        const char* what;
        std::function<void()> set;
        std::function<void()> begin;
        std::string expected;
    } cases[] = {
        {"default state", [] {}, [] {}, "q " + x},
        {"every setting",
         [&] {
             pdf.SetColorFill("red");
             pdf.SetColorLine("blue");
             pdf.SetLineWidth(3);
             pdf.SetLineStyle(0x22, 4);
             pdf.SetDash("3;1");
             pdf.SetAlphaFill(50);
             pdf.SetTextMode(3);
             pdf.SetCharSpacing(1);
             pdf.SetWordSpacing(2);
             pdf.SetTextHorizontalScaling(80);
         },
         [] {},
         "q 0 0 0 rg 0 0 0 RG 1 w 0 J 0 j 10 M [ ] 0 d " + gs + "0 Tr 0 Tc 0 Tw 100 Tz " + x},
        {"blend alone", [&] { pdf.SetBlend(3); }, [] {}, "q " + gs + x},
        {"uncoloured cell",
         [&] {
             pdf.SetColorFill("red");
             pdf.SetDash("dot");
         },
         [&] { pdf.BeginTiling("u", 0, 0, 10, 10, 10, 10, 1); }, "q [ ] 0 d " + x},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pdf.EndPage();
        pdf.BeginPage();
        // The colours and the width go on from page to page; the style begins afresh.
        pdf.SetColorFill("black");
        pdf.SetColorLine("black");
        pdf.SetLineWidth(1);
        c.set();
        c.begin();
        Written();
        const std::string before = W().tiling_content;
        pdf.DrawObject("x");
        if (W().in_tiling) {
            EXPECT_EQ(W().tiling_content.substr(before.size()), "\r" + c.expected);
            pdf.EndTiling();
        } else {
            EXPECT_EQ(Written(), Lines{c.expected});
        }
        EXPECT_EQ(pdf.ErrNumber(), 0);
    }
}

// Whether the fill was chosen is saved and restored with the fill itself.
TEST_F(ContainerContent, TheChosenFillEndsWithTheStateItWasChosenIn) {
    const struct {
        const char* what;
        std::function<void(pagora::Pagora&)> call;
        bool chosen_after;
    } cases[] = {
        {"space",
         [](pagora::Pagora& p) {
             p.BeginSpace(10, 10);
             p.SetColorFill("red");
             p.EndSpace();
         },
         false},
        {"table cell",
         [](pagora::Pagora& p) {
             p.BeginTable(0, 0, 20, std::vector<double>{50, 50});
             p.TableCell(1, 1);
             p.SetColorFill("red");
             p.EndTable();
         },
         false},
        {"space in a table",
         [](pagora::Pagora& p) {
             p.BeginTable(0, 0, 20, std::vector<double>{50});
             p.BeginSpace();
             p.SetColorFill("blue");
             p.EndSpace();
             p.EndTable();
         },
         false},
        {"chosen before the space",
         [](pagora::Pagora& p) {
             p.SetColorFill("#00FF00");
             p.BeginSpace();
             p.SetColorFill("red");
             p.EndSpace();
         },
         true},
        {"chosen after the space",
         [](pagora::Pagora& p) {
             p.BeginSpace();
             p.EndSpace();
             p.SetColorFill("#00FF00");
         },
         true},
    };
    for (const auto& c : cases) {
        pagora::Pagora fresh(std::make_shared<testing_support::FixedHost>());
        pagora::detail::StateOf(fresh).writer.in_page = true;
        c.call(fresh);
        const auto& content = pagora::detail::StateOf(fresh).content;
        EXPECT_EQ(content.fill_color_chosen, c.chosen_after) << c.what;
        EXPECT_EQ(content.AppearanceFill(), c.chosen_after ? "#0 1 0" : "#1 1 1") << c.what;
    }
}

// An overlay starts in the page's black, which no caller chose: fields drawn on it are white
// until a fill is chosen there.
TEST_F(ContainerContent, AnOverlayStartsWithNoChosenFill) {
    pdf.SetColorFill("red");
    EXPECT_TRUE(Inner().content.fill_color_chosen);
    pdf.EndPage();
    pdf.BeginOnPage(1);
    EXPECT_FALSE(Inner().content.fill_color_chosen);
    EXPECT_EQ(Inner().content.AppearanceFill(), "#1 1 1");
    pdf.SetColorFill("blue");
    EXPECT_EQ(Inner().content.AppearanceFill(), "#0 0 1");
    pdf.EndOnPage();
}

// Values no length can be made of are refused where they enter, the setting unchanged; zero and
// negative ones keep being ignored as before.
TEST_F(ContainerContent, ScaleAndLineWidthRefuseWhatNoLengthCanBeMadeOf) {
    pdf.SetScale(255, 2);
    for (const float bad : {kNaN, kInf, -kInf, 3.4e38f, 1e-45f}) {
        EXPECT_EQ(ErrorOf([&] { pdf.SetScale(255, bad); }), 6) << bad;
        EXPECT_EQ(W().scale_factor, 2.0f) << bad;
    }
    pdf.SetScale(255, 0);
    pdf.SetScale(255, -3);
    EXPECT_EQ(W().scale_factor, 2.0f);

    Written();
    pdf.SetLineWidth(3);
    EXPECT_EQ(Written(), Lines{"6 w"});
    for (const float bad : {kNaN, kInf, -kInf, 3.4e38f, 2e9f}) {
        EXPECT_EQ(ErrorOf([&] { pdf.SetLineWidth(bad); }), 6) << bad;
        EXPECT_EQ(Inner().content.kept.line_width, 6.0f) << bad;
        EXPECT_EQ(Written(), Lines{}) << bad;
    }
    pdf.SetLineWidth(-1);
    EXPECT_EQ(Inner().content.kept.line_width, 6.0f);
}

// An error found by a routine inside, or by a public operation another one calls, names the
// operation the caller called.
TEST_F(ContainerContent, ErrorsNameTheOperationTheCallerCalled) {
    pdf.SetFont("Helvetica", 12);
    const struct {
        const char* operation;
        std::function<void()> call;
    } cases[] = {
        {"DrawRect", [&] { pdf.DrawRect(kNaN, 0, 10, 10); }},
        {"DrawLine", [&] { pdf.DrawLine(0, 0, kInf, 0); }},
        {"AxisScaling", [&] { pdf.AxisScaling(kNaN, 1); }},
        {"AxisTranslation", [&] { pdf.AxisTranslation(0, -kInf); }},
        {"BeginSpace", [&] { pdf.BeginSpace(kNaN); }},
        {"DrawText", [&] { pdf.DrawText(kNaN, 10, "a"); }},
        {"DrawTextBoxFrom", [&] { pdf.DrawTextBoxFrom(0, 0, 100, 100, "abc", 9); }},
        {"DrawTextBoxFrom", [&] { pdf.DrawTextBoxFrom(kNaN, 0, 100, 100, "abc", 0); }},
        {"DrawTextBox", [&] { pdf.DrawTextBox(0, kInf, 100, 100, "abc"); }},
        {"SetLineWidth", [&] { pdf.SetLineWidth(kNaN); }},
        {"BeginTiling", [&] { pdf.BeginTiling("t", 0, 0, kNaN, 1, 1, 1); }},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SourceOf(c.call), std::string("Pagora.") + c.operation) << c.operation;
        EXPECT_FALSE(W().in_tiling);
    }
}

class CallOrder : public writer_test::WriterTest {};

// A recording begun before the document is not the document's: its pages are drawn as drawn.
KERBOLT_TEST_LABEL(oracle, "CallOrder.ARecordingBegunBeforeTheDocumentIsForgotten");
TEST_F(CallOrder, ARecordingBegunBeforeTheDocumentIsForgotten) {
    const struct {
        const char* what;
        std::function<void(pagora::Pagora&)> begin;
    } cases[] = {
        {"object", [](pagora::Pagora& p) { p.BeginObject("early"); }},
        {"tiling", [](pagora::Pagora& p) { p.BeginTiling("early", 0, 0, 10, 10, 10, 10); }},
        {"tiling in object",
         [](pagora::Pagora& p) {
             p.BeginObject("early");
             p.BeginTiling("early", 0, 0, 10, 10, 10, 10);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pdf_.Abort();
        c.begin(pdf_);
        pdf_.BeginDoc(Path());
        EXPECT_FALSE(Writer().in_object || Writer().in_tiling);
        EXPECT_TRUE(Writer().form_objects.empty());
        for (const char* word : {"First", "Second"}) {
            pdf_.BeginPage();
            pdf_.SetFont("Helvetica", 20);
            pdf_.DrawText(50, 50, word);
            pdf_.EndPage();
        }
        pdf_.EndDoc();
        EXPECT_EQ(pdf_.ErrNumber(), 0) << pdf_.ErrDescription();
        ExpectValidPdf();
        EXPECT_EQ(content_test::Collapsed(Run("pdftotext %f -").out), "First Second");
        // The name of the forgotten recording is free again.
        EXPECT_EQ(Bytes().find("/Pattern <<"), std::string::npos);
    }
}

// A recording still open at the document's end is ended there, and the caller is told.
KERBOLT_TEST_LABEL(oracle, "CallOrder.ARecordingLeftOpenIsReportedAtTheEnd");
TEST_F(CallOrder, ARecordingLeftOpenIsReportedAtTheEnd) {
    const struct {
        const char* what;
        std::function<void(pagora::Pagora&)> begin;
    } cases[] = {
        {"object", [](pagora::Pagora& p) { p.BeginObject("open"); }},
        {"tiling", [](pagora::Pagora& p) { p.BeginTiling("open", 0, 0, 10, 10, 10, 10); }},
        {"tiling in object",
         [](pagora::Pagora& p) {
             p.BeginObject("open");
             p.BeginTiling("open", 0, 0, 10, 10, 10, 10);
         }},
        {"object in tiling",
         [](pagora::Pagora& p) {
             p.BeginTiling("open", 0, 0, 10, 10, 10, 10);
             p.BeginObject("open");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pdf_.Abort();
        pdf_.BeginDoc(Path());
        c.begin(pdf_);
        pdf_.BeginPage();
        pdf_.DrawRect(10, 10, 10, 10);
        pdf_.EndPage();
        pdf_.EndDoc();
        EXPECT_EQ(pdf_.ErrNumber(), 5);
        EXPECT_EQ(pdf_.ErrSource(), "Pagora.EndDoc");
        EXPECT_FALSE(Writer().in_object || Writer().in_tiling);
        ExpectValidPdf();
        EXPECT_EQ(testing_support::SelfReachingContainers(Path()), "");
    }
}

// An object painted by a name no object was recorded under would leave the page naming nothing a
// reader finds: the document's end tells the caller, naming it, and the file stays whole, as it
// does for a recording left open. One recorded after it was painted is no fault.
KERBOLT_LINUX_ONLY("CallOrder.AnObjectPaintedButNeverRecordedIsReportedAtTheEnd");
KERBOLT_TEST_LABEL(oracle, "CallOrder.AnObjectPaintedButNeverRecordedIsReportedAtTheEnd");
TEST_F(CallOrder, AnObjectPaintedButNeverRecordedIsReportedAtTheEnd) {
    const struct {
        const char* what;
        std::function<void(pagora::Pagora&)> paint;
        int error;
    } cases[] = {
        {"on the page", [](pagora::Pagora& p) { p.DrawObject("Ghost"); }, 5},
        {"on the page twice, with a link beside it",
         [](pagora::Pagora& p) {
             p.DrawObject("Ghost");
             p.DrawRect(10, 10, 20, 20);
             p.LinkTo("https://example.org/");
             p.DrawObject("Ghost");
         },
         5},
        {"in an object",
         [](pagora::Pagora& p) {
             p.BeginObject("holder");
             p.DrawObject("Ghost");
             p.EndObject();
             p.DrawObject("holder");
         },
         5},
        {"in a tiling cell",
         [](pagora::Pagora& p) {
             p.BeginTiling("cell", 0, 0, 10, 10, 10, 10);
             p.DrawObject("Ghost");
             p.EndTiling();
             p.SetColorFill("cell");
             p.DrawRect(0, 0, 50, 50, 5);
         },
         5},
        {"recorded afterwards",
         [](pagora::Pagora& p) {
             p.DrawObject("Ghost");
             p.BeginObject("Ghost");
             p.DrawRect(0, 0, 5, 5, 5);
             p.EndObject();
         },
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pdf_.Abort();
        pdf_.BeginDoc(Path());
        pdf_.BeginPage();
        c.paint(pdf_);
        pdf_.EndPage();
        pdf_.EndDoc();
        EXPECT_EQ(pdf_.ErrNumber(), c.error);
        if (c.error != 0) {
            EXPECT_EQ(pdf_.ErrSource(), "Pagora.EndDoc");
            EXPECT_NE(pdf_.ErrDescription().find("Ghost"), std::string::npos)
                << pdf_.ErrDescription();
        }
        ExpectValidPdf();
        EXPECT_EQ(testing_support::RepeatedKeys(Path()), "");
        // Each renderer draws the page without a complaint about a missing resource.
        content_test::RenderWithBoth(Path(), 1, dir_);
    }
}

// A fill chosen inside a space or a table cell ends with it: untagged rich text drawn later has
// no bar behind it, and a field drawn later no black background, in both renderers.
KERBOLT_LINUX_ONLY("ChosenFill.*");
KERBOLT_TEST_LABEL(oracle, "ChosenFill.*");
class ChosenFill : public writer_test::WriterTest {};
TEST_F(ChosenFill, AFillChosenInsideAStateLeavesTextAndFieldsAlone) {
    const struct {
        const char* what;
        std::function<void(pagora::Pagora&)> choose;
        std::uint32_t behind; // the pixel between the words and inside the field
    } cases[] = {
        {"space",
         [](pagora::Pagora& p) {
             p.BeginSpace(300, 600);
             p.SetColorFill("red");
             p.DrawRect(0, 0, 20, 20, 5);
             p.EndSpace();
         },
         0xFFFFFFu},
        {"table cell",
         [](pagora::Pagora& p) {
             p.BeginTable(300, 600, 20, std::vector<double>{60, 60});
             p.TableCell(1, 2);
             p.SetColorFill("#400000");
             p.EndTable();
         },
         0xFFFFFFu},
        {"space inside a table cell",
         [](pagora::Pagora& p) {
             p.BeginTable(300, 600, 20, std::vector<double>{60});
             p.TableCell(1, 1);
             p.BeginSpace();
             p.SetColorFill("#000040");
             p.EndSpace();
             p.EndTable();
         },
         0xFFFFFFu},
        // The state around the space is the caller's choice and stays.
        {"chosen before the space",
         [](pagora::Pagora& p) {
             p.SetColorFill("yellow");
             p.BeginSpace();
             p.SetColorFill("black");
             p.EndSpace();
         },
         0xFFFF00u},
    };
    pdf_.BeginDoc(Path());
    for (const auto& c : cases) {
        pdf_.BeginPage();
        pdf_.SetFont("Helvetica", 20);
        c.choose(pdf_);
        pdf_.DrawTextRich(100, 100, 300, 0, "Mot mot");
        pdf_.DrawField(std::string("F") + c.what, 0, 100, 200, 120, 30, "");
        pdf_.EndPage();
    }
    pdf_.EndDoc();
    ASSERT_EQ(pdf_.ErrNumber(), 0);
    ExpectValidPdf();
    const int x = static_cast<int>(100 + pdf_.GetTextWidth("Mot") + pdf_.GetTextWidth(" ") / 2);
    const auto backgrounds = testing_support::InspectPdf(Path(), "field-backgrounds");
    ASSERT_EQ(backgrounds.status, 0) << backgrounds.out;
    EXPECT_EQ(backgrounds.out, "Fspace 1 1 1\nFtable cell 1 1 1\nFspace inside a table cell 1 1 1\n"
                               "Fchosen before the space 1 1 0\n");
    for (int page = 1; page <= static_cast<int>(std::size(cases)); ++page) {
        const auto& c = cases[page - 1];
        for (const content_test::Picture& picture :
             content_test::RenderWithBoth(Path(), page, dir_)) {
            ASSERT_EQ(picture.width, 596) << c.what;
            EXPECT_EQ(picture.At(x, 113), c.behind) << c.what;
            EXPECT_EQ(picture.At(x, 118), c.behind) << c.what;
        }
    }
}

} // namespace
