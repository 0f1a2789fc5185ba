// One document that uses every writing operation of the library together, read back by
// independent tools: the operations must not spoil each other's state or resources.
#include "pdf/writer/Pagora.h"
#include "tests/pdf/content/bmp_builder.h"
#include "tests/pdf/writer/writer_fixture.h"
#include "tests/support/pdf_inspect.h"
#include "tests/support/test_labels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pagora::Pagora;

KERBOLT_TEST_LABEL(oracle, "WholeDocument.*");
// Each helper writes one page through the fixture's pdf_, so it must run between BeginDoc and
// EndDoc, and the page numbers the test checks depend on the order of the calls.
class WholeDocument : public writer_test::WriterTest {
protected:
    // The first page: settings, text in every family and charset, text boxes and images.
    void TextPage(const std::string& logo) {
        pdf_.BeginPage();
        pdf_.SetPageTransition(13, 2, 1);
        pdf_.SetLabel(2, "A-", 1);
        pdf_.DrawImage(logo, 10, 10, 40, 0);
        pdf_.DrawImage(logo, 60, 10, 20, 20, 1, "White", true); // the same object again
        // The image is added under a lower-case name and drawn below under its upper-case
        // spelling, so the count of four image objects at the end holds only if that lookup finds
        // this same image.
        pdf_.AddImage("logo-copy.bmp", bmp_test::Bitmap24(4, 2));
        pdf_.DrawImage("LOGO-COPY.BMP", 90, 10, 8, 4);
        // A 2 by 2 pattern is registered as an image named dots, with black and white as its
        // palette; the last argument names white as the colour to leave out, which gives the extra
        // mask object counted at the end of the test.
        pdf_.AddImagePattern("dots", 2, 2, {0x40, 0x80}, {0, 0, 0, 255, 255, 255}, "#FFFFFF");
        pdf_.DrawImage("dots", 110, 10, 10, 10);

        pdf_.SetColorText("DarkBlue");
        pdf_.SetFont("Helvetica", 14, 1 + 4);
        pdf_.DrawText(100, 40, "Heading underlined", 4);
        pdf_.SetColorText("#336699");
        pdf_.SetFont("Times", 11, 2 + 8 + 16);
        pdf_.DrawText(190, 55, "Right aligned", 2);
        pdf_.SetFont("Courier", 10, 3);
        pdf_.SetXY(10, 70);
        pdf_.WriteText("Base");
        pdf_.WriteText("up", 1);
        pdf_.WriteText("down", 2);
        pdf_.WriteTextLn(" end");
        pdf_.SetFont("Symbol", 12);
        pdf_.DrawText(10, 85, "abg");
        pdf_.SetFont("ZapfDingbats", 12);
        pdf_.DrawText(40, 85, "345");
        // Each charset pairs with the sample at the same index, and pdftotext must find the UTF-8
        // words again, which checks the round trip through each charset's code page.
        const int charsets[] = {0, 161, 162, 186, 204, 238};
        // Words without a letter twice in a row: a reader that lacks the widths of a standard
        // font's non-Latin glyphs stacks them, and then drops a repeated one as a fake bold.
        const char* samples[] = {"Grüße",       "Γειά σου", "Türkçe ğış",
                                 "Lietuvių ąč", "Москва",   "Čeština řž"};
        float y = 100;
        for (int i = 0; i < 6; ++i) {
            // Even indexes use Arial and odd ones Times New Roman, so both families meet
            // non-Western charsets; for example, the Russian sample at index 4 goes to Arial with
            // 204.
            pdf_.SetFont(i % 2 == 0 ? "Arial" : "Times New Roman", 10, 0, charsets[i]);
            pdf_.DrawText(10, y, Pagora::FromUtf8(samples[i], charsets[i]));
            // The lines step 6 units apart, from 100 for the first sample to 130 for the sixth.
            y += 6;
        }
        // The charset goes back to 0 so that the spacing test and all the text after it use the
        // Western code page.
        pdf_.SetFont("Arial", 9, 0, 0);
        pdf_.SetCharSpacing(0.5f);
        pdf_.SetWordSpacing(1);
        pdf_.SetTextHorizontalScaling(90);
        pdf_.SetTextMode(2);
        pdf_.DrawText(100, 100, "Spaced stroked text");
        // Text mode, spacing and scaling persist once set, so each is restored before the circular
        // text and the boxes.
        pdf_.SetTextMode(0);
        pdf_.SetCharSpacing(0);
        pdf_.SetWordSpacing(0);
        pdf_.SetTextHorizontalScaling(100);
        pdf_.DrawTextCircular(150, 150, 20, "around", 270, 4);

        pdf_.SetBoxStyle(1.2f, 5, 2, 2, 2, 2, 15, 3);
        pdf_.SetColorFill("%10");
        const std::string text = Pagora::FromUtf8(
            "Première ligne d’un paragraphe assez long pour revenir à la ligne.\r\n"
            "Second paragraph that does not fit into the first box at all.");
        // DrawTextBox returns the part of the text that did not fit the 60 by 20 box, and the
        // second paragraph is long enough to overflow it.
        const std::string rest = pdf_.DrawTextBox(10, 150, 60, 20, text, 8 + 64, 4);
        EXPECT_FALSE(rest.empty());
        // The remainder goes to a box of height 0, which must take all of it, so nothing comes
        // back.
        EXPECT_EQ(pdf_.DrawTextBox(80, 150, 60, 0, rest, 16, 0), "");
        pdf_.DrawTextBox(10, 200, 40, 10, "Shrunk into one line", 128 + 32);
        pdf_.DrawTextBox(60, 200, 40, 10, "Cut where it ends", 512);
        pdf_.EndPage();
    }

    // The second page: every shape, colour form, line style, transparency and transformation.
    void DrawingPage() {
        // Scale, margins, view and paper size are set before BeginPage so that they shape this
        // page; the first three are reset after EndPage so the third page does not inherit them.
        pdf_.SetScale(2);
        pdf_.SetMargins(5, 5, 5, 5);
        pdf_.SetPageView(3);
        pdf_.SetPaperSize(255, 150, 100);
        pdf_.BeginPage();
        pdf_.SetLineWidth(0.5f);
        pdf_.SetLineStyle(0x22, 10);
        pdf_.SetColorLine("Red");
        pdf_.SetColorFill("@0;100;100;0");
        pdf_.DrawRect(5, 5, 30, 20, 4);
        pdf_.SetDash("Dash");
        pdf_.DrawRect(40, 5, 30, 20, 0, 255, 4);
        pdf_.SetDash("3;1;1;1", 1);
        pdf_.DrawRect(75, 5, 30, 20, 0, 4 + 8 + 16 + 64, 5);
        // With no arguments the dash is cleared, so the shapes below are drawn solid.
        pdf_.SetDash();
        pdf_.SetColorFill("#00FF80");
        pdf_.SetAlpha(60);
        pdf_.SetBlend(1);
        pdf_.DrawEllipse(20, 40, 15, 8, 4);
        pdf_.SetAlphaFill(40);
        pdf_.SetAlphaLine(80);
        pdf_.DrawCircle(50, 40, 8, 4 + 2);
        pdf_.SetBlend(0);
        pdf_.SetAlpha(100);
        pdf_.DrawArc(80, 40, 10, 0, 270, 1, true, 5, 4);
        pdf_.DrawArc(105, 40, 10, -45, 45, 0.5f, false, 3);
        pdf_.DrawPolygon(130, 40, 8, 6, 4);
        pdf_.SetColorLine("@0;128;255");
        // Nearly the same zigzag is given once as numbers and once as strings, about 35 units to
        // the right and with a fractional 55.5, so both overloads are exercised.
        pdf_.DrawPolyline(std::vector<double>{5, 60, 20, 70, 35, 60});
        pdf_.DrawPolyline(std::vector<std::string>{"40", "60", "55.5", "70", "70", "60"}, 2);
        pdf_.MoveTo(75, 60);
        pdf_.DrawLineTo(90, 70);
        pdf_.DrawLine(95, 60, 110, 70);
        pdf_.DrawCurve(1, 115, 60, 125, 75, 140, 60);
        // The colour is passed as the decimal text of 0x0000FF, which std::to_string turns into
        // "255".
        pdf_.SetColorLine(std::to_string(0x0000FF));
        pdf_.DrawCurve(2, 120, 80, 140, 90);
        pdf_.DrawCurve(3, 5, 80, 20, 95);
        // BeginSpace opens a transformed space that EndSpace closes, and the axis calls below add
        // to it.
        pdf_.BeginSpace(60, 85, 0.5f, 0.5f, 30);
        pdf_.AxisRotation(15);
        pdf_.AxisScaling(1.2f, 0.8f);
        pdf_.AxisSkewing(10, 0);
        pdf_.AxisTranslation(2, 2);
        pdf_.SetColorFill("Yellow");
        pdf_.SetLineWidth(1);
        pdf_.DrawRect(0, 0, 20, 10, 4 + 128); // clipped from here to the end of the space
        pdf_.SetFont("Arial", 8);
        pdf_.DrawText(1, 6, "In a space");
        pdf_.EndSpace();
        pdf_.SetColorFill(); // filling off
        pdf_.DrawRect(100, 80, 20, 10, 4);
        // Filling is switched back on in black, so the pages written later do not start with it
        // off.
        pdf_.SetColorFill("Black");
        pdf_.EndPage();
        pdf_.SetScale(0);
        pdf_.SetMargins();
        pdf_.SetPageView(0);
    }
};

// The test builds a three-page document and checks it with poppler's and MuPDF's command-line
// tools; each tool's output must hold the expected lines and no error text.
TEST_F(WholeDocument, EveryOperationTogetherGivesAValidFile) {
    const std::string logo = dir_.File("logo.bmp");
    // This is a 30 by 15 bitmap, the size that pdfimages must report later.
    testing_support::WriteFileBytes(logo, bmp_test::AsText(bmp_test::Bitmap24(30, 15)));
    pdf_.SetDocProperty(Pagora::FromUtf8("Alles & mehr"), "Subject", "Author", "Creator",
                        "Producer", "key words");
    pdf_.SetViewerPreferences(0x4000 | 2 | 0x100);
    pdf_.SetPrecision(4);
    pdf_.SetCompression(0x502, 0x502, 0);
    pdf_.BeginDoc(Path());
    // ASSERT stops the test here if the document could not be started, so no pages are written
    // into a failed file.
    ASSERT_EQ(pdf_.ErrNumber(), 0);
    TextPage(logo);
    DrawingPage();
    pdf_.SetPaperSize(5); // a third page, moved to the front, then swapped back behind the first
    // The order of pages is now third, text, drawing; swapping positions 1 and 2 gives text,
    // third, drawing.
    pdf_.BeginPage(1);
    pdf_.DrawText(10, 20, "Third page");
    pdf_.EndPage();
    pdf_.SwapPages(1, 2);
    // After the swap, page 1 is the text page again, so the overlay lands there.
    pdf_.BeginOnPage(1);
    pdf_.SetColorText("Green");
    pdf_.DrawText(10, 280, "Overlay on the first page");
    pdf_.EndOnPage();
    pdf_.EndDoc();
    EXPECT_EQ(pdf_.ErrNumber(), 0) << pdf_.ErrSource() << ": " << pdf_.ErrDescription();

    ExpectValidPdf();
    // The options -f 1 -l 3 make pdfinfo print the size and rotation of each of the three pages.
    const auto info = Run("pdfinfo -f 1 -l 3 %f 2>&1");
    EXPECT_NE(info.out.find("Pages:           3"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Title:           Alles & mehr"), std::string::npos) << info.out;
    // Page 1 is the text page at the default size, page 2 is the page made after SetPaperSize(5),
    // and page 3 is the drawing page, rotated after the swap.
    EXPECT_NE(info.out.find("Page    1 size:  596 x 842 pts"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Page    2 size:  421 x 298 pts"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Page    3 rot:   90"), std::string::npos) << info.out;

    // Rendering reports nothing but the notice that colour management is not built in.
    const auto draw = Run("mutool draw -q -r 36 -o /dev/null %f 2>&1 >/dev/null");
    EXPECT_EQ(draw.status, 0);
    std::string errors = draw.out;
    const std::string notice = "warning: ICC support is not available\n";
    // Each pass searches again from the start, because erasing one notice shifts everything after
    // it.
    for (std::size_t at = errors.find(notice); at != std::string::npos; at = errors.find(notice))
        errors.erase(at, notice.size());
    EXPECT_EQ(errors, "");
    // pdftoppm writes its images to /dev/null and only its messages are kept, so any message fails
    // the test.
    const auto render = Run("pdftoppm -r 36 -png %f /dev/null 2>&1");
    EXPECT_EQ(render.out, "");

    const auto text = Run("pdftotext -enc UTF-8 %f - 2>&1");
    // These words come from the first page, the overlay and the third page; the accented and
    // non-Latin ones are found only if the code-page bytes written earlier map back to the same
    // UTF-8.
    for (const char* expected : {"Heading underlined", "Right aligned", "Grüße", "Москва",
                                 "Čeština řž", "Türkçe ğış", "Première", "first box at all.",
                                 "Overlay on the first page", "Third page", "Lietuvių ąč"}) {
        EXPECT_NE(text.out.find(expected), std::string::npos) << expected << "\n" << text.out;
    }
    // Each image is one object however often it is placed.
    const auto images = Run("pdfimages -list %f 2>&1");
    // This is the logo's row: 30 by 15 pixels, RGB, 3 components of 8 bits each.
    EXPECT_NE(images.out.find("   30    15  rgb     3   8  image"), std::string::npos)
        << images.out;
    // Three images, and the mask of the two-colour pattern whose white is transparent.
    const auto objects = testing_support::InspectPdf(Path(), "image-count");
    EXPECT_EQ(objects.out, "4\n");
}

} // namespace
