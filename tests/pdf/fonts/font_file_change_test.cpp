// A font file that another program changes while AddFont reads it: whichever way the program is
// written (copied from the file as it lies, or read whole to be deflated, enciphered or made
// archival), the change is refused with 57, nothing of the font stays in the document or under
// its alias, and the same call once the file is whole again adds the font under that alias.
// The file is changed from the reader's seam, between two of its reads, never by timing.
#include "pdf/fonts/font_file_source.h"
#include "pdf/fonts/font_state.h"
#include "pdf/writer/Pagora.h"
#include "pdf/writer/members.h"
#include "tests/pdf/writer/writer_fixture.h"
#include "tests/support/pdf_inspect.h"
#include "tests/support/test_labels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using pagora::detail::FontRead;

const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kDejaVuMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// What another program does to the file, given its bytes as they were.
struct Change {
    const char* what;
    std::function<void(const std::string& path, const std::string& bytes)> apply;
};

const Change kChanges[] = {
    {"cut to half its length",
     [](const std::string& path, const std::string& bytes) {
         std::filesystem::resize_file(path, bytes.size() / 2);
     }},
    {"zeroed",
     [](const std::string& path, const std::string& bytes) {
         testing_support::WriteFileBytes(path, std::string(bytes.size(), '\0'));
     }},
    {"rewritten at the same length",
     [](const std::string& path, const std::string& bytes) {
         std::string changed = bytes;
         for (char& c : changed)
             c = static_cast<char>(c ^ 0x5A);
         testing_support::WriteFileBytes(path, changed);
     }},
    {"replaced by another font",
     [](const std::string& path, const std::string&) {
         testing_support::WriteFileBytes(path, testing_support::ReadFileBytes(kDejaVuMono));
     }},
};

// How the document writes an embedded program.
struct Writing {
    const char* what;
    std::function<void(pagora::Pagora&)> set;
    // The program is copied from the file in pieces, each checked as it is copied; else it is
    // read whole, once, before anything of the font is written.
    bool in_pieces;
};

// Named in a failure's message by what it is.
void PrintTo(const Writing& writing, std::ostream* out) {
    *out << writing.what;
}

const Writing kWritings[] = {
    {"copied as it lies", [](pagora::Pagora&) {}, true},
    {"deflated", [](pagora::Pagora& pdf) { pdf.SetCompression(0, 0, 0x502); }, false},
    {"enciphered", [](pagora::Pagora& pdf) { pdf.SetProtection(0x1000, "owner"); }, false},
    {"archival", [](pagora::Pagora& pdf) { pdf.SetPDFa(true); }, false},
};

class FontFileChange : public writer_test::WriterTest,
                       public ::testing::WithParamInterface<Writing> {
protected:
    ~FontFileChange() override { pagora::detail::SetFontReadSeam({}); }
    const pagora::detail::FontState& Fonts() { return pagora::detail::StateOf(pdf_).fonts; }
};

KERBOLT_TEST_LABEL(oracle, "Writings/FontFileChange.*");
KERBOLT_LINUX_ONLY("Writings/FontFileChange.*");
TEST_P(FontFileChange, LeavesNothingAndARetryOnTheWholeFileAddsTheFont) {
    const Writing& writing = GetParam();
    const std::string original = testing_support::ReadFileBytes(kDejaVuSans);
    // The program is copied in several pieces: a change at the third falls mid-copy.
    ASSERT_GT(original.size(), 500000U);
    const std::string path = dir_.File("changing.ttf");
    writing.set(pdf_);
    pdf_.BeginDoc(Path());
    std::vector<std::string> drawn;
    for (const Change& change : kChanges) {
        // The program's first read, after the tables were read; for a copy in pieces also its
        // third, once two pieces are in the document.
        for (const int at_read : {0, 2}) {
            if (at_read > 0 && !writing.in_pieces) continue;
            SCOPED_TRACE(std::string(change.what) + " at program read " + std::to_string(at_read));
            testing_support::WriteFileBytes(path, original);
            int program_reads = 0;
            bool changed = false;
            pagora::detail::SetFontReadSeam(
                [&](const std::string& name, FontRead purpose, std::uint64_t) {
                    if (purpose != FontRead::kProgram || program_reads++ != at_read) return;
                    EXPECT_EQ(name, path);
                    change.apply(path, original);
                    changed = true;
                });
            const std::string alias = "Face" + std::to_string(drawn.size());
            const std::int64_t position = Writer().output_position;
            const int objects = Writer().last_object_number;
            const std::string resources = Writer().font_resources;
            const std::size_t fonts = Fonts().list.size();
            EXPECT_EQ(pdf_.AddFont(path, alias), "");
            ASSERT_TRUE(changed) << "the program was read " << program_reads << " times";
            EXPECT_EQ(pdf_.ErrNumber(), 57) << pdf_.ErrDescription();
            EXPECT_EQ(Fonts().list.size(), fonts);
            EXPECT_EQ(Writer().font_resources, resources);
            EXPECT_EQ(Writer().output_position, position);
            EXPECT_EQ(Writer().last_object_number, objects);
            // Nothing past that position reached the file either.
            EXPECT_LE(static_cast<std::int64_t>(std::filesystem::file_size(Path())), position);

            pagora::detail::SetFontReadSeam({});
            testing_support::WriteFileBytes(path, original);
            ASSERT_EQ(pdf_.AddFont(path, alias), alias);
            pdf_.BeginPage();
            pdf_.SetFont(alias, 14);
            const std::string text = "Whole face " + std::to_string(drawn.size());
            pdf_.DrawText(20, 40, text);
            pdf_.EndPage();
            drawn.push_back(text);
        }
    }
    pdf_.EndDoc();
    ExpectValidPdf();
    EXPECT_EQ(testing_support::RepeatedKeys(Path()), "");
    for (const char* command : {"mutool draw -q -o /dev/null -F pnm %f 2>&1 | grep -v ICC",
                                "pdftoppm -r 20 %f %f-page 2>&1"}) {
        EXPECT_EQ(Run(command).out, "") << command;
    }
    // Each page's font is the whole one: embedded, and drawing the text it was given.
    const auto listed = testing_support::Lines(Run("pdffonts %f 2>&1").out);
    ASSERT_EQ(listed.size(), drawn.size() + 2) << Run("pdffonts %f 2>&1").out;
    for (std::size_t i = 2; i < listed.size(); ++i)
        EXPECT_NE(listed[i].find(" yes "), std::string::npos) << listed[i];
    std::string text;
    for (const std::string& line : drawn)
        text += line + "\n\n\f";
    EXPECT_EQ(Run("pdftotext %f - 2>&1").out, text);
}

INSTANTIATE_TEST_SUITE_P(Writings, FontFileChange, ::testing::ValuesIn(kWritings),
                         [](const ::testing::TestParamInfo<Writing>& info) {
                             std::string name;
                             for (const char c : std::string(info.param.what))
                                 if (c != ' ') name += c;
                             return name;
                         });

} // namespace
