// A TrueType font whose only character map is the Macintosh Roman one, in an archival document:
// the program is written with a map of its own, so that readers find the glyphs and widths the
// document measured, and a character the Roman set lacks has no glyph and takes the claim away.
#include "pdf/writer/Pagora.h"
#include "tests/pdf/writer/pdfa_support.h"
#include "tests/support/fixed_host.h"
#include "tests/support/pdf_inspect.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_labels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pagora::Pagora;
using testing_support::RunCommand;
using testing_support::ShellQuoted;

// The face with every character map but the Macintosh Roman one removed, by another font
// library.
std::string MacintoshOnly(const std::string& source, const std::string& folder) {
    const std::string path = folder + "/mac-" + std::to_string(source.size()) + ".ttf";
    const auto made = RunCommand(
        "/usr/bin/python3 -c " +
        ShellQuoted("import sys\nfrom fontTools.ttLib import TTFont\nf = TTFont(sys.argv[1])\n"
                    "cmap = f['cmap']\n"
                    "cmap.tables = [t for t in cmap.tables if (t.platformID, t.platEncID) == (1, "
                    "0)]\nassert cmap.tables\nf.save(sys.argv[2])\n") +
        " " + ShellQuoted(source) + " " + ShellQuoted(path) + " 2>&1");
    EXPECT_EQ(made.status, 0) << made.out;
    return path;
}

KERBOLT_TEST_LABEL(oracle, "PdfaMacintoshFont.*");
TEST(PdfaMacintoshFont, GlyphsAndWidthsAreTheMapsOrTheClaimGoes) {
    testing_support::TempDir dir;
    const struct {
        const char* name;
        const char* utf8; // drawn in the charset
        int charset;
        const char* cause; // of the dropped claim; null: kept
    } cases[] = {
        {"roman", "Café Ångström «Œuvre» ‰", 0, nullptr},
        {"scaron", "AŠB", 0, "0x8A in the charset 0"},
        {"superscript", "x²", 0, "0xB2 in the charset 0"},
        {"cyrillic", "Жар", 204, "0xC6 in the charset 204"},
        {"central", "Łódź", 238, "0xA3 in the charset 238"},
    };
    std::vector<std::string> kept;
    for (const std::string& source :
         {std::string("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"),
          std::string("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")}) {
        const std::string font = MacintoshOnly(source, dir.Path().string());
        for (const auto& c : cases) {
            SCOPED_TRACE(source + " " + c.name);
            const std::string path =
                dir.File(std::string(c.name) + "-" + std::to_string(kept.size()) + ".pdf");
            Pagora pdf(testing_support::MakeFixedHost());
            pdf.SetPDFa(true);
            pdf.BeginDoc(path);
            const std::string alias = pdf.AddFont(font, "Mac", true, c.charset);
            ASSERT_EQ(pdf.ErrNumber(), 0) << pdf.ErrDescription();
            pdf.BeginPage();
            pdf.SetFont(alias, 14, 0, c.charset);
            pdf.DrawText(20, 40, Pagora::FromUtf8(c.utf8, c.charset));
            pdf.EndDoc();
            const auto check = RunCommand("qpdf --check " + ShellQuoted(path) + " 2>&1");
            EXPECT_EQ(check.status, 0) << check.out;
            // The widths written are those the embedded program gives each code.
            const auto widths =
                RunCommand("/usr/bin/python3 '" + testing_support::SourceDir() +
                           "/tests/pdf/fonts/embedded_widths.py' " + ShellQuoted(path) + " 2>&1");
            EXPECT_EQ(widths.out, "/AABC12+" + alias + " ok\n");
            const bool claims = writer_test::ClaimsPdfa(path, dir.Path().string());
            if (c.cause == nullptr) {
                EXPECT_TRUE(claims);
                EXPECT_EQ(pdf.ErrNumber(), 0) << pdf.ErrDescription();
                EXPECT_EQ(RunCommand("pdftotext -enc UTF-8 " + ShellQuoted(path) + " - 2>&1").out,
                          std::string(c.utf8) + "\n\n\f");
                kept.push_back(path);
                continue;
            }
            EXPECT_FALSE(claims);
            EXPECT_EQ(pdf.ErrNumber(), 5);
            EXPECT_NE(pdf.ErrDescription().find("PDF/A"), std::string::npos)
                << pdf.ErrDescription();
            EXPECT_NE(pdf.ErrDescription().find(c.cause), std::string::npos)
                << pdf.ErrDescription();
        }
    }
    ASSERT_EQ(kept.size(), 2U);
    const auto verdicts = writer_test::PreflightVerdicts(kept, dir.Path().string());
    for (std::size_t i = 0; i < verdicts.size(); ++i)
        EXPECT_TRUE(verdicts[i].first) << kept[i] << "\n" << verdicts[i].second;
}

} // namespace
