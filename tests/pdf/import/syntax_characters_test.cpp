// PDF's white space (NUL, TAB, LF, FF, CR, SP) and delimiters (including "%", which starts a
// comment, and "{" "}") wherever a reader of the library meets them: the page queries, the page
// content, the page import and the archival checks of what an import copies. Each reading is
// compared with qpdf's reading of the same file (pdfinfo's, pikepdf's, qpdf's own).
#include "pdf/import/pdfa_import.h"
#include "pdf/import/scanner.h"
#include "pdf/writer/Pagora.h"
#include "tests/pdf/import/made_files.h"
#include "tests/support/fixed_host.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_labels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testing_support::RunCommand;
using testing_support::ShellQuoted;

// The tokens of a text as the library's scanner reads them, one a line: kind and text (a string
// as its kind alone, since its bytes are not the point here).
std::string ScannedTokens(const std::string& text) {
    pagora::detail::ScanState scan;
    pagora::detail::ScanSetSource(scan, text);
    std::string out;
    for (auto token = pagora::detail::ReadToken(scan);
         token.kind != pagora::detail::ScanTokenKind::kEnd; token = pagora::detail::ReadToken(scan))
        out += std::to_string(static_cast<int>(token.kind)) + " " + token.text + "\n";
    return out;
}

// The text with every "_" replaced by the separator.
std::string Spaced(std::string text, const std::string& separator) {
    std::string out;
    for (const char c : text)
        out += c == '_' ? separator : std::string(1, c);
    return out;
}

struct Separator {
    const char* name;
    std::string bytes;
};

class SyntaxCharacters : public testing::TestWithParam<Separator> {
protected:
    testing_support::TempDir dir_;
};

// Objects and content whose every gap is the separator; what a reader that missed one of the
// white-space bytes, took a comment for syntax or ran a name into a brace would read otherwise.
TEST_P(SyntaxCharacters, ReadersAgreeWithQpdf) {
    const std::string sep = GetParam().bytes;
    const std::string content = Spaced(
        "q_1_0_0_1_10_20_cm_/G1_gs_BT_/F1_12_Tf_(Hello)_Tj_ET_0_0_1_rg_0_0_10_10_re_f_Q", sep);
    const made_files::Objects objects = {
        {1, Spaced("<<_/Type_/Catalog_/Pages_2_0_R_>>", sep)},
        {2, Spaced("<<_/Type_/Pages_/Kids_[_3_0_R_]_/Count_1_>>", sep)},
        // Keys in the order qpdf writes them, so that the tokens compare one for one.
        {3, Spaced("<<_/Contents_4_0_R_/MediaBox_[_0_0_300_200_]_/Parent_2_0_R_/Resources_<<"
                   "_/ExtGState_<<_/G1_6_0_R_>>_/Font_<<_/F1_5_0_R_>>_>>_/Rotate_90_/Type_/Page_>>",
                   sep)},
        {4, made_files::Stream("", content)},
        {5, Spaced("<<_/BaseFont_/Helvetica_/Subtype_/Type1_/Type_/Font_>>", sep)},
        {6, Spaced("<<_/LW_2_/Type_/ExtGState_/ca_0.5_>>", sep)},
    };
    const std::string source = dir_.File("source.pdf");
    testing_support::WriteFileBytes(source, made_files::ClassicFile(objects));
    ASSERT_EQ(RunCommand("qpdf --check " + ShellQuoted(source) + " >/dev/null 2>&1").status, 0);

    // The page queries: the count, the box and the turn as pdfinfo gives them.
    pagora::Pagora pdf(testing_support::MakeFixedHost());
    ASSERT_EQ(pdf.GetInfo(source), 1) << pdf.ErrDescription();
    float width = 0, height = 0;
    std::int16_t rotate = 0;
    ASSERT_TRUE(pdf.GetInfoPage(source, 1, &width, &height, &rotate)) << pdf.ErrDescription();
    const std::string info = RunCommand("pdfinfo " + ShellQuoted(source) +
                                        " 2>/dev/null | grep -E '^Page (size|rot)' | tr -s ' '")
                                 .out;
    EXPECT_EQ(info, "Page size: 300 x 200 pts\nPage rot: 90\n");
    EXPECT_EQ(width, 300);
    EXPECT_EQ(height, 200);
    EXPECT_EQ(rotate, 90);

    // The page content, as qpdf decodes it, CR LF read as LF as the query gives it.
    const std::string decoded =
        RunCommand("qpdf --show-object=4 --filtered-stream-data " + ShellQuoted(source)).out;
    std::string lines;
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        if (decoded[i] != '\r' || i + 1 == decoded.size() || decoded[i + 1] != '\n')
            lines += decoded[i];
    }
    EXPECT_EQ(pdf.GetContentPage(source, 1), lines);

    // The page imported: a file qpdf finds sound, showing the text of the source page.
    const std::string imported = dir_.File("imported.pdf");
    pdf.BeginDoc(imported);
    pdf.BeginPage();
    pdf.ImportPage(source, 1, 0, 0);
    pdf.EndPage();
    pdf.EndDoc();
    EXPECT_EQ(pdf.ErrNumber(), 0) << pdf.ErrDescription();
    const auto check = RunCommand("qpdf --check " + ShellQuoted(imported) + " 2>&1");
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(RunCommand("pdftotext " + ShellQuoted(imported) + " - 2>/dev/null").out,
              RunCommand("pdftotext " + ShellQuoted(source) + " - 2>/dev/null").out);

    // The archival checks of what an import copies: the tokens and the obstacle found in each
    // object as written are those found in qpdf's own writing of it.
    for (const int number : {3, 5, 6}) {
        const std::string written = objects.at(number);
        const std::string qpdf = RunCommand("qpdf --show-object=" + std::to_string(number) + " " +
                                            ShellQuoted(source) + " 2>/dev/null")
                                     .out;
        SCOPED_TRACE("object " + std::to_string(number) + ": " + qpdf);
        EXPECT_EQ(ScannedTokens(written), ScannedTokens(qpdf));
        EXPECT_EQ(pagora::detail::PdfaObjectObstacle(written),
                  pagora::detail::PdfaObjectObstacle(qpdf));
    }
    EXPECT_EQ(pagora::detail::PdfaObjectObstacle(objects.at(6)), "transparency");
    const std::string script = "import pikepdf,sys\n"
                               "pdf=pikepdf.open(sys.argv[1])\n"
                               "ops=pikepdf.parse_content_stream(pdf.pages[0])\n"
                               "sys.stdout.buffer.write(pikepdf.unparse_content_stream(ops))\n";
    const std::string script_file = dir_.File("content.py");
    testing_support::WriteFileBytes(script_file, script);
    const std::string tokens =
        RunCommand("/usr/bin/python3 " + ShellQuoted(script_file) + " " + ShellQuoted(source)).out;
    ASSERT_FALSE(tokens.empty());
    EXPECT_EQ(ScannedTokens(content), ScannedTokens(tokens));
    EXPECT_EQ(pagora::detail::PdfaContentObstacle(content),
              pagora::detail::PdfaContentObstacle(tokens));
}

KERBOLT_TEST_LABEL(oracle, "Separators/SyntaxCharacters.*");
INSTANTIATE_TEST_SUITE_P(Separators, SyntaxCharacters,
                         testing::Values(Separator{"blank", " "}, Separator{"form_feed", "\f"},
                                         Separator{"nul", std::string(1, '\0')},
                                         Separator{"tab_ff_nul", std::string("\t\f\0", 3)},
                                         Separator{"comment", " % ) ] >> } { ( /Type /Catalog\n"},
                                         Separator{"comment_cr", std::string("\f%(\r\0", 5)},
                                         Separator{"brace_comment", "%{\r\n"}),
                         [](const testing::TestParamInfo<Separator>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
