// Pages imported into an archival document bring their fonts as they are: a font that lacks what
// an archival reader needs takes the claim away with an error, and the file stays valid.
#include "tests/pdf/import/made_files.h"
#include "tests/pdf/writer/pdfa_support.h"

#include "pdf/writer/Pagora.h"
#include "tests/support/fixed_host.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_labels.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using pagora::Pagora;
using testing_support::RunCommand;
using testing_support::ShellQuoted;

// A TrueType program's table directory with a cmap table of two subtables.
std::string TwoCmapProgram() {
    // The explicit length of 40 keeps every embedded NUL byte, which a plain char-pointer
    // constructor would stop at; it is the same count object 7 declares as /Length1.
    return std::string("\0\1\0\0\0\1\0\x10\0\0\0\0"
                       "cmap\0\0\0\0\0\0\0\x1c\0\0\0\x0c"
                       "\0\0\0\2\0\3\0\0\0\0\0\0\0\1\0\0\0\0\0\0",
                       40);
}

// The metric keys every descriptor holds.
const std::string kMetrics =
    "/FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 ";

// One source file's font objects: the page's resources name object 4 as /F1, and the other objects
// hang off it through the numbers given on each field.
struct Case {
    const char* name;
    const char* font;       // object 4, the page's font
    // A null pointer leaves object 5 out of the file entirely.
    const char* descendant; // object 5, when the font has one
    std::string descriptor; // object 6; its program is object 7
    // Text the writer's error description must contain for this case.
    const char* cause;
};

// Each case gives a font a single thing an archival reader needs to lack, and names the cause the
// writer reports for it; every descriptor carries the same metrics from kMetrics.
const Case kCases[] = {
    {"cid_without_map",
     "<< /Type /Font /Subtype /Type0 /BaseFont /Sans /Encoding /Identity-H "
     "/DescendantFonts [5 0 R] >>",
     "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Sans /CIDSystemInfo << /Registry (Adobe) "
     "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 6 0 R >>",
     "<< /Type /FontDescriptor /FontName /Sans /Flags 32 " + kMetrics + "/FontFile2 7 0 R >>",
     "a CIDFontType2 font without a CIDToGIDMap"},
    {"cid_subset_without_set",
     "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+Sans /Encoding /Identity-H "
     "/DescendantFonts [5 0 R] >>",
     "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+Sans /CIDToGIDMap /Identity "
     "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
     "/FontDescriptor 6 0 R >>",
     "<< /Type /FontDescriptor /FontName /ABCDEF+Sans /Flags 32 " + kMetrics +
         "/FontFile2 7 0 R >>",
     "a subset CID font without a CIDSet"},
    {"type1_subset_without_charset",
     "<< /Type /Font /Subtype /Type1 /BaseFont /QWERTY+Serif /FirstChar 65 /LastChar 65 "
     "/Widths [500] /FontDescriptor 6 0 R >>",
     nullptr,
     "<< /Type /FontDescriptor /FontName /QWERTY+Serif /Flags 32 " + kMetrics +
         "/FontFile 7 0 R >>",
     "a Type1 subset without a CharSet"},
    {"symbolic_truetype_two_cmaps",
     "<< /Type /Font /Subtype /TrueType /BaseFont /Symbols /FirstChar 65 /LastChar 65 "
     "/Widths [500] /FontDescriptor 6 0 R >>",
     nullptr,
     "<< /Type /FontDescriptor /FontName /Symbols /Flags 4 " + kMetrics + "/FontFile2 7 0 R >>",
     "a symbolic TrueType font with more than one cmap subtable"},
};

// Builds a one-page classic PDF whose content draws "A" in /F1, so the case's font is actually
// used by the page being imported.
std::string SourceFile(const Case& c) {
    made_files::Objects objects;
    objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] "
                 "/Resources << /Font << /F1 4 0 R >> >> /Contents 8 0 R >>";
    objects[4] = c.font;
    if (c.descendant != nullptr) objects[5] = c.descendant;
    objects[6] = c.descriptor;
    // All cases share this program stream, whatever their descriptor's key for it.
    objects[7] = made_files::Stream("/Length1 40 /Length2 0", TwoCmapProgram());
    objects[8] = made_files::Stream("", "BT /F1 12 Tf 10 50 Td (A) Tj ET");
    return made_files::ClassicFile(objects);
}

KERBOLT_TEST_LABEL(oracle, "PdfaImportedFonts.*");
TEST(PdfaImportedFonts, AFontLackingWhatArchivalReadersNeedDropsTheClaim) {
    testing_support::TempDir dir;
    for (const Case& c : kCases) {
        // The case name prefixes every failure in this iteration, since all cases run in one test.
        SCOPED_TRACE(c.name);
        const std::string source = dir.File(std::string(c.name) + "-source.pdf");
        testing_support::WriteFileBytes(source, SourceFile(c));
        const std::string path = dir.File(std::string(c.name) + ".pdf");
        // A new writer per case, so the error number checked below comes from this case's import
        // alone.
        Pagora pdf(testing_support::MakeFixedHost());
        pdf.SetPDFa(true);
        pdf.BeginDoc(path);
        pdf.BeginPage();
        pdf.ImportPage(source, 1, 10, 10, 100);
        pdf.EndDoc();
        // The import error is still reported after EndDoc, with ImportPage as its source rather
        // than the closing call.
        EXPECT_EQ(pdf.ErrNumber(), 5);
        EXPECT_EQ(pdf.ErrSource(), "Pagora.ImportPage");
        EXPECT_NE(pdf.ErrDescription().find("PDF/A"), std::string::npos) << pdf.ErrDescription();
        EXPECT_NE(pdf.ErrDescription().find(c.cause), std::string::npos) << pdf.ErrDescription();
        // The written file must no longer declare the archival claim once the error is raised.
        EXPECT_FALSE(writer_test::ClaimsPdfa(path, dir.Path().string()));
        // Merging stderr into stdout puts qpdf's complaints into the failure message; exit status
        // 0 means the structure checks passed.
        const auto check = RunCommand("qpdf --check " + ShellQuoted(path) + " 2>&1");
        EXPECT_EQ(check.status, 0) << check.out;
    }
}

} // namespace
