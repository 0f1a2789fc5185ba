// Text boxes and rich text drawn whole, read back by poppler: every word lies inside its box
// whatever horizontal bits come with shrinking or scaling to the width, and a tab separates the
// words beside it as a blank does, in every path that lays text out in a box.
#include "pdf/content/text_box_layout.h"
#include "pdf/writer/Pagora.h"
#include "tests/support/fixed_host.h"
#include "tests/support/pdf_inspect.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_labels.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using pagora::Pagora;

struct Word {
    std::string text;
    float x_min, x_max;
};

// The words poppler finds on each page, with their horizontal extent in points.
std::vector<std::vector<Word>> WordsByPage(const std::string& path) {
    const auto boxes = testing_support::RunCommand("pdftotext -bbox '" + path + "' - 2>&1");
    EXPECT_EQ(boxes.status, 0) << boxes.out;
    std::vector<std::vector<Word>> pages;
    for (const std::string& line : testing_support::Lines(boxes.out)) {
        if (line.find("<page ") != std::string::npos) pages.emplace_back();
        const std::size_t at = line.find("<word ");
        if (at == std::string::npos || pages.empty()) continue;
        Word word{};
        float y_min = 0;
        float y_max = 0;
        if (std::sscanf(line.c_str() + at, "<word xMin=\"%f\" yMin=\"%f\" xMax=\"%f\" yMax=\"%f\"",
                        &word.x_min, &y_min, &word.x_max, &y_max) != 4) {
            ADD_FAILURE() << line;
            continue;
        }
        const std::size_t open = line.find('>', at);
        const std::size_t close = line.find("</word>", open);
        word.text = line.substr(open + 1, close - open - 1);
        pages.back().push_back(word);
    }
    return pages;
}

constexpr float kLeft = 50;
constexpr float kWidth = 150;

// One paragraph far wider than the box, and two paragraphs of which the second fits.
const std::string kLong = "Shrinking or scaling to the width keeps this long paragraph inside "
                          "its box whatever other horizontal bits come with it";
const std::string kTwo = "A first paragraph that is wider than the box by far, really\r\nShort";

// The box laid out by one of the operations that lay text out in a box.
using BoxDrawing = std::function<void(Pagora&, const std::string&, int align)>;

KERBOLT_TEST_LABEL(oracle, "TextBoxFlows.*");

// Align 128 or 256 with left, right, centre or justify (and vertical and cut bits beside them):
// every word poppler finds lies between the box's sides, in a text box, a text box read on from
// where it begins, and rich text.
TEST(TextBoxFlows, ShrinkingAndScalingKeepEveryWordInsideTheBox) {
    const std::vector<std::pair<const char*, BoxDrawing>> drawings = {
        {"DrawTextBox",
         [](Pagora& pdf, const std::string& text, int align) {
             pdf.DrawTextBox(kLeft, 100, kWidth, 300, text, align, 0);
         }},
        {"DrawTextBoxFrom",
         [](Pagora& pdf, const std::string& text, int align) {
             pdf.DrawTextBoxFrom(kLeft, 100, kWidth, 300, text, 0, align, 0);
         }},
        {"DrawTextRich",
         [](Pagora& pdf, const std::string& text, int align) {
             pdf.DrawTextRich(kLeft, 100, kWidth, 300, text, align, 0);
         }},
    };
    std::vector<int> aligns;
    for (const int scaling : {128, 256, 128 | 256}) {
        for (const int horizontal : {0, 1, 2, 4, 64, 1 | 2, 2 | 4 | 64})
            aligns.push_back(scaling | horizontal);
    }
    for (const int extra : {8 | 2 | 128, 16 | 4 | 256, 32 | 64 | 128, 512 | 1 | 128, 512 | 2 | 256})
        aligns.push_back(extra);

    testing_support::TempDir dir;
    const std::string path = dir.File("flows.pdf");
    struct Flow {
        std::string name;
    };
    std::vector<Flow> flows;
    Pagora pdf(testing_support::MakeFixedHost());
    pdf.BeginDoc(path);
    for (const auto& [name, draw] : drawings) {
        for (const int align : aligns) {
            for (const std::string* text : {&kLong, &kTwo}) {
                for (const bool scaled_state : {false, true}) {
                    pdf.BeginPage();
                    pdf.SetFont("Arial", 12);
                    // The scaling in force is set aside for measuring and given back after.
                    if (scaled_state) pdf.SetTextHorizontalScaling(130);
                    draw(pdf, *text, align);
                    pdf.EndPage();
                    flows.push_back({std::string(name) + " align " + std::to_string(align) +
                                     (text == &kLong ? " long" : " two") +
                                     (scaled_state ? " at 130 %" : "")});
                }
            }
        }
    }
    pdf.EndDoc();
    ASSERT_EQ(pdf.ErrNumber(), 0) << pdf.ErrDescription();
    const auto check = testing_support::RunCommand("qpdf --check '" + path + "' 2>&1");
    EXPECT_EQ(check.status, 0) << check.out;

    const auto pages = WordsByPage(path);
    ASSERT_EQ(pages.size(), flows.size());
    // Half a point for poppler's rounding of glyph boxes.
    constexpr float kSlack = 0.5f;
    for (std::size_t i = 0; i < flows.size(); ++i) {
        SCOPED_TRACE(flows[i].name);
        EXPECT_FALSE(pages[i].empty());
        for (const Word& word : pages[i]) {
            EXPECT_GE(word.x_min, kLeft - kSlack) << word.text;
            EXPECT_LE(word.x_max, kLeft + kWidth + kSlack) << word.text;
        }
    }
}

// A tab between words is drawn as a blank and separates them, in a text box, in justified and
// one-line boxes, in a box read on from a break that fell at a tab, and in rich text (beside a
// closing tag too): poppler finds each word on its own, and no shown string holds a tab.
TEST(TextBoxFlows, TabsSeparateWordsInEveryBox) {
    testing_support::TempDir dir;
    const std::string path = dir.File("tabs.pdf");
    const std::string tabbed = "Name\tValue\t\tAmount\tTotal";
    Pagora pdf(testing_support::MakeFixedHost());
    pdf.BeginDoc(path);
    pdf.BeginPage();
    pdf.SetFont("Arial", 12);
    pdf.SetTextTag("b", "Arial", 0, 1);
    float y = 20;
    for (const int align : {9, 8 | 64, 8 | 128, 8 | 256, 8 | 2, 8 | 512}) {
        pdf.DrawTextBox(20, y, 300, 30, tabbed, align, 0);
        pdf.DrawTextRich(340, y, 230, 30, "<b>Name</b>\tValue\t\tAmount\tTotal", align, 0);
        y += 40;
    }
    // A box one word wide breaks at every tab; the next box reads on where the last broke.
    const std::string flowed = "Name\tValue\tAmount\tTotal";
    std::size_t from = 0;
    for (int box = 0; box < 4 && from < flowed.size(); ++box) {
        from = pdf.DrawTextBoxFrom(20, y, 60, 16, flowed, from, 9, 0);
        y += 20;
    }
    const std::string rest = pdf.DrawTextBox(20, y, 60, 16, flowed, 9, 0);
    pdf.DrawTextBox(120, y, 200, 16, rest, 9, 0);
    pdf.EndPage();
    pdf.EndDoc();
    ASSERT_EQ(pdf.ErrNumber(), 0) << pdf.ErrDescription();

    const auto pages = WordsByPage(path);
    ASSERT_EQ(pages.size(), 1u);
    std::map<std::string, int> counts;
    for (const Word& word : pages[0])
        ++counts[word.text];
    // Six text boxes, six rich ones, four read on from a break, and the rest of a box.
    for (const char* word : {"Name", "Value", "Amount", "Total"})
        EXPECT_EQ(counts[word], 6 + 6 + 1 + 1) << word;
    EXPECT_EQ(counts.size(), 4u);
    const auto shown = testing_support::InspectPdf(path, "shown-strings", {"1"});
    ASSERT_EQ(shown.status, 0) << shown.out;
    EXPECT_EQ(shown.out.find('\t'), std::string::npos) << shown.out;
}

} // namespace

// The layout itself: a tab ends a word where a blank would, and the line joins its words with
// blanks; a justified box reads a run of blanks and tabs as one break.
TEST(TextBoxLayoutTabs, TabsBreakWordsAsBlanksDo) {
    const auto width = [](std::string_view text) { return 6.0f * static_cast<float>(text.size()); };
    pagora::detail::TextBoxArea area;
    area.inner_width = 1000;
    area.inner_height = 1000;
    area.line_height = 10;
    const struct {
        std::string text;
        int align;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\tb", 9, {"a b"}},
        {"a\t\tb", 9, {"a  b"}},
        {"a \t b", 8 | 64, {"a b"}},
        {"\tindented", 9, {" indented"}},
        {"one\ttwo\r\nthree\tfour", 9, {"one two", "three four"}},
        {"a\tb", 8 | 128, {"a b"}},
    };
    for (const auto& c : cases) {
        area.align = c.align;
        const auto layout = pagora::detail::LayoutTextBox(c.text, area, width);
        std::vector<std::string> lines;
        for (const auto& line : layout.lines)
            lines.push_back(line.text);
        EXPECT_EQ(lines, c.lines) << c.text;
    }
    // A box one word wide breaks at the tab and hands the rest back from the word after it.
    area.inner_width = 30;
    area.inner_height = 1;
    area.align = 9;
    const auto layout = pagora::detail::LayoutTextBox("Name\tValue", area, width);
    ASSERT_EQ(layout.lines.size(), 1u);
    EXPECT_EQ(layout.lines[0].text, "Name");
    EXPECT_EQ(layout.rest_from, 5u);
    EXPECT_EQ(layout.remainder, "\x01Value");
}
