/*
 * Tests how a colour string given to SetColorFill, SetColorLine or SetColorText is parsed, stored
 * and written. Each fixture first registers three patterns on the page, so a pattern name can be
 * told from a colour name. A colour is stored with a prefix for its space: "#" for RGB, "@" for
 * CMYK, "%" for grey, or as the pattern's name. The tests check the stored string, the operator
 * lines written, the no_* switches, and the errors raised for bad input.
 */
#include "pdf/content/content.h"

#include "tests/pdf/content/content_fixture.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

using content_test::Lines;
using pagora::PdfError;

// The patterns the document defines, under their resource names.
void DefinePatterns(pagora::detail::WriterState& s) {
    // Each pattern takes its own object number, 5 to 7, in the order of the tokens.
    int object = 5;
    // The tokens are already PDF resource names: the third is the escaped form that "my (pattern)"
    // must resolve to later.
    for (const char* token : {"/PSTRIPES", "/PDOTS", "/PMY#20#28PATTERN#29"}) {
        // Defined on the page they are painted on: no copy for another page's height.
        auto pattern = pagora::detail::NewPatternRecord(s, token, "", "", "");
        pattern.page_height = s.page_height;
        pagora::detail::RegisterPattern(s, std::move(pattern), object++);
    }
}

// Patterns are defined before any test body runs, so pattern names in colour strings resolve.
class Colors : public content_test::PageContent {
protected:
    Colors() { DefinePatterns(Inner().writer); }
};

struct FillCase {
    const char* argument;
    const char* stored; // FillColor afterwards
    const char* line;   // the one fill line written
};

// One instance per FillCase; each argument must store its colour and write exactly one fill line.
class FillColors : public content_test::PageContent,
                   public ::testing::WithParamInterface<FillCase> {
protected:
    FillColors() { DefinePatterns(Inner().writer); }
};

TEST_P(FillColors, StoreAndWriteTheColourString) {
    const FillCase& c = GetParam();
    pdf.SetColorFill(c.argument);
    EXPECT_EQ(Inner().content.fill_color, c.stored);
    EXPECT_EQ(Written(), Lines{c.line});
    // A valid colour always switches filling back on.
    EXPECT_FALSE(Inner().content.no_fill);
}

// Worked values: "255" is red and 16711680 is blue, so a plain number keeps red in its low byte.
// "254.5" rounds to 254, and 254/255 gives 0.996. "#F00" is read as 0xF00, so green is 15/255,
// about 0.059. "%25" stores 1 - 0.25 = 0.75. CMYK parts are percentages, so "0,5" becomes 0.005.
INSTANTIATE_TEST_SUITE_P(
    EveryForm, FillColors,
    ::testing::Values(
        FillCase{"red", "#1 0 0", "1 0 0 rg"}, FillCase{"#FF0000", "#1 0 0", "1 0 0 rg"},
        FillCase{"@255;0;0", "#1 0 0", "1 0 0 rg"}, FillCase{"255", "#1 0 0", "1 0 0 rg"},
        FillCase{" 16711680 ", "#0 0 1", "0 0 1 rg"}, FillCase{"-1", "#0 0 0", "0 0 0 rg"},
        // a number is rounded to a whole colour value, halves to even
        FillCase{"254.5", "#0.996 0 0", "0.996 0 0 rg"},
        FillCase{"#FF8000", "#1 0.502 0", "1 0.502 0 rg"},
        FillCase{"#ff8000ab", "#1 0.502 0", "1 0.502 0 rg"},
        FillCase{"#F00", "#0 0.059 0", "0 0.059 0 rg"},
        FillCase{"@0;100;100;0", "@0 1 1 0", "0 1 1 0 k"},
        FillCase{"@0,5;0;0;0", "@0.005 0 0 0", "0.005 0 0 0 k"},
        FillCase{"@50;x;;0", "@0.5 0 0 0", "0.5 0 0 0 k"}, FillCase{"%25", "%0.75", "0.75 g"},
        FillCase{"%", "%1", "1 g"},
        FillCase{" lightBlue ", "#0.678 0.847 0.902", "0.678 0.847 0.902 rg"},
        FillCase{"Red|Blue", "#1 0 0", "1 0 0 rg"},
        FillCase{"stripes|red", "STRIPES", "/CS-RGB cs 1 0 0 /PSTRIPES scn"},
        FillCase{"dots | @0;0;0;100", "DOTS", "/CS-CMYK cs 0 0 0 1 /PDOTS scn"},
        FillCase{"dots|%40", "DOTS", "/CS-GRAY cs 0.6 /PDOTS scn"},
        FillCase{"stripes", "STRIPES", "/Pattern cs /PSTRIPES scn"}));

// The same colours on the stroke side use the upper-case operators G, K, RG, CS and SCN.
TEST_F(Colors, StrokeColoursUseTheStrokeOperators) {
    pdf.SetColorLine("%25");
    pdf.SetColorLine("@0;100;100;0");
    pdf.SetColorLine("blue");
    pdf.SetColorLine("stripes|red");
    pdf.SetColorLine("stripes");
    EXPECT_EQ(Written(), (Lines{"0.75 G", "0 1 1 0 K", "0 0 1 RG", "/CS-RGB CS 1 0 0 /PSTRIPES SCN",
                                "/Pattern CS /PSTRIPES SCN"}));
    EXPECT_EQ(Inner().content.line_color, "STRIPES");
    // A pattern without a colour clears the kept pattern colour left by "stripes|red".
    EXPECT_EQ(Inner().content.kept.line_pattern_color, "");
}

TEST_F(Colors, PatternColourIsKeptBesideTheName) {
    pdf.SetColorFill("stripes|red");
    EXPECT_EQ(Inner().content.kept.fill_pattern_color, "#1 0 0");
    pdf.SetColorFill("stripes");
    EXPECT_EQ(Inner().content.kept.fill_pattern_color, "");
    // Another pattern cannot paint a pattern: "/CS-RGB cs OTS ..." would be unreadable.
    pdf.SetColorFill("stripes|dots");
    EXPECT_EQ(Inner().content.kept.fill_pattern_color, "");
    EXPECT_EQ(Written().back(), "/Pattern cs /PSTRIPES scn");
    // A name that is not a PDF name character by character is written escaped.
    pdf.SetColorFill("my (pattern)");
    EXPECT_EQ(Written(), Lines{"/Pattern cs /PMY#20#28PATTERN#29 scn"});
}

// Written() is called alone here to drop the lines written by the setup.
TEST_F(Colors, EmptyColourSwitchesOffUntilTheNextColour) {
    pdf.SetColorFill("red");
    pdf.SetColorLine("red");
    pdf.SetColorText("red");
    Written();
    pdf.SetColorFill();
    pdf.SetColorLine("");
    pdf.SetColorText();
    // Switching a colour off writes nothing and keeps the stored value, so the next valid colour
    // can take over.
    EXPECT_EQ(Written(), Lines{});
    EXPECT_TRUE(Inner().content.no_fill);
    EXPECT_TRUE(Inner().content.no_stroke);
    EXPECT_TRUE(Inner().content.no_text_color);
    EXPECT_EQ(Inner().content.fill_color, "#1 0 0");
    EXPECT_EQ(Inner().content.text_color, "#1 0 0");
    pdf.SetColorFill("blue");
    EXPECT_FALSE(Inner().content.no_fill);
    // A malformed "@" form is no error: it switches filling off and is stored empty.
    pdf.SetColorFill("@1;2");
    EXPECT_TRUE(Inner().content.no_fill);
    EXPECT_EQ(Inner().content.fill_color, "");
    EXPECT_EQ(Written(), Lines{"0 0 1 rg"});
}

TEST_F(Colors, TextColourIsStoredButNotWritten) {
    // Text colour is only stored here; no operator is written for it.
    pdf.SetColorText("@0;0;0;100");
    EXPECT_EQ(Inner().content.text_color, "@0 0 0 1");
    EXPECT_FALSE(Inner().content.no_text_color);
    EXPECT_EQ(Written(), Lines{});
}

// Each bad argument is tried on all three targets. Error 13 is a colour that cannot be parsed, and
// error 6 a number out of range. Afterwards the stored colours must still be the red fill and the
// default black for line and text, with nothing written.
TEST_F(Colors, BadColourRaisesAndChangesNothing) {
    pdf.SetColorFill("red");
    Written();
    const struct {
        const char* argument;
        int number;
    } cases[] = {{"#GG0000", 13},
                 {"#", 13},
                 {"#12 456", 13},
                 {"1e12", 6},
                 {"-3000000000", 6},
                 {"stripes|#XYZ", 13},
                 // neither a colour (grey is no known spelling) nor a pattern of the document
                 {"Grey", 13},
                 {"hatch|red", 13},
                 {"stripe", 13}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        for (int target = 0; target < 3; ++target) {
            try {
                if (target == 0) pdf.SetColorFill(c.argument);
                if (target == 1) pdf.SetColorLine(c.argument);
                if (target == 2) pdf.SetColorText(c.argument);
                ADD_FAILURE() << "no error raised";
            } catch (const PdfError& e) {
                EXPECT_EQ(e.Number(), c.number);
                // The error source must begin with "Pagora.SetColor", whichever target raised it.
                EXPECT_EQ(e.Source().rfind("Pagora.SetColor", 0), 0u) << e.Source();
            }
        }
        EXPECT_EQ(Inner().content.fill_color, "#1 0 0");
        EXPECT_EQ(Inner().content.line_color, "#0 0 0");
        EXPECT_EQ(Inner().content.text_color, "#0 0 0");
        EXPECT_EQ(Written(), Lines{});
    }
}

// In an uncoloured tiling cell, nothing is written. The stored fill stays the default black, and
// empty strings do not switch stroking or text colour off.
TEST_F(Colors, UncolouredPatternCellTakesNoColour) {
    Inner().writer.tiling_uncoloured = true;
    pdf.SetColorFill("red");
    pdf.SetColorLine("");
    pdf.SetColorText("");
    pagora::detail::WriteColorFill(Inner(), "#1 0 0", "");
    pagora::detail::WriteColorLine(Inner(), "", "");
    EXPECT_EQ(Written(), Lines{});
    EXPECT_EQ(Inner().content.fill_color, "#0 0 0");
    EXPECT_FALSE(Inner().content.no_stroke);
    EXPECT_FALSE(Inner().content.no_text_color);
}

// Component text follows SetPrecision: 128/255 is written as 0.502 at the default precision and as
// 0.5 at precision 1.
TEST_F(Colors, ColourHelpersFollowTheDocumentPrecision) {
    EXPECT_EQ(pagora::detail::ColorComponentText(Inner(), 128), "0.502");
    EXPECT_EQ(pagora::detail::HexColorToRgb(Inner(), "#0080FF", "Test"), "0 0.502 1");
    pdf.SetPrecision(1);
    EXPECT_EQ(pagora::detail::ColorComponentText(Inner(), 128), "0.5");
    pdf.SetColorFill("#FF8000");
    EXPECT_EQ(Inner().content.fill_color, "#1 0.5 0");
    EXPECT_EQ(pagora::detail::BoolToText(true), "true");
    EXPECT_EQ(pagora::detail::BoolToText(false), "false");
}

} // namespace
