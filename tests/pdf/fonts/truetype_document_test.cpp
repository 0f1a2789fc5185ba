// TrueType fonts loaded into documents: the record AddFont registers, the objects it writes,
// and text in those fonts read back by independent tools.
#include "pdf/fonts/font_state.h"
#include "pdf/fonts/truetype.h"
#include "pdf/writer/Pagora.h"
#include "pdf/writer/members.h"
#include "tests/pdf/fonts/truetype_builder.h"
#include "tests/pdf/writer/writer_fixture.h"
#include "tests/support/pdf_inspect.h"
#include "tests/support/test_labels.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Installed system font files that the tests read directly, so each test that uses one needs the
// file present at this path.
const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kDejaVuMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
const std::string kLiberationBoldItalic =
    "/usr/share/fonts/truetype/liberation/LiberationSans-BoldItalic.ttf";

// Fixture on the writer test base that reaches into the document's internal font state, so tests
// can check the records AddFont registers, and wraps the outside tools that read the finished file
// back.
class TrueTypeDocument : public writer_test::WriterTest {
protected:
    // Reads the font state held inside pdf_, so the checks see what AddFont and SetFont stored
    // rather than only what the public calls return.
    const pagora::detail::FontState& Fonts() { return pagora::detail::StateOf(pdf_).fonts; }
    const pagora::detail::FontRecord& Font(int index) {
        // at() throws std::out_of_range for an index past the list, so a font that was never
        // registered fails the test instead of reading past the vector.
        return Fonts().list.at(static_cast<std::size_t>(index));
    }

    // Writes one page with a line of text in a font, ends the document and checks the file.
    void FinishWithLine(const std::string& alias, std::string_view text) {
        // SetFont must come between BeginPage and EndPage, and EndDoc must come before
        // ExpectValidPdf, which inspects the written file.
        pdf_.BeginPage();
        pdf_.SetFont(alias, 10);
        pdf_.DrawText(20, 40, text);
        pdf_.EndPage();
        pdf_.EndDoc();
        ExpectValidPdf();
    }

    // The font lines of the written file as pikepdf reads them.
    std::vector<std::string> FontReport() const {
        // Runs the inspection script's "fonts" report on the finished file; the lines are returned
        // even when the status check fails, so later comparisons still show what was printed.
        const auto report = testing_support::InspectPdf(Path(), "fonts");
        EXPECT_EQ(report.status, 0) << report.out;
        return testing_support::Lines(report.out);
    }

    // The widths of codes 32 to 255 that FreeType gives the face in a code page.
    static std::string ReferenceWidths(const std::string& font, const char* code_page) {
        // Runs the reference script on the font file and code page, then parses the numbers after
        // the first "widths " in its output.
        const auto reference = testing_support::RunCommand(
            "/usr/bin/python3 '" + testing_support::SourceDir() +
            "/tests/pdf/fonts/truetype_reference.py' '" + font + "' " + code_page);
        // Adding seven skips the "widths " marker itself, so the stream starts at the first
        // number.
        const std::size_t at = reference.out.find("widths ");
        std::istringstream in(reference.out.substr(at + 7));
        std::string joined;
        int width = 0;
        // Codes 0 to 31 are read and dropped, and the rest are joined with commas and no trailing
        // comma: widths 300 and 400 at codes 32 and 33 give "300,400".
        for (int code = 0; in >> width; ++code) {
            if (code < 32) continue;
            joined += (joined.empty() ? "" : ",") + std::to_string(width);
        }
        return joined;
    }
};

KERBOLT_TEST_LABEL(oracle,
                   "TrueTypeDocument.EmbeddedFontCarriesTheFileAndItsWidthsAndGivesTheTextBack");
TEST_F(TrueTypeDocument, EmbeddedFontCarriesTheFileAndItsWidthsAndGivesTheTextBack) {
    // BeginDoc comes first, because AddFont called before it keeps no record, as a later test
    // shows.
    pdf_.BeginDoc(Path());
    // Without an alias, the returned one comes from the face's name; the record's key is that
    // alias in upper case.
    EXPECT_EQ(pdf_.AddFont(kDejaVuSans), "DejaVuSans");
    ASSERT_EQ(Fonts().list.size(), 1U);
    EXPECT_EQ(Fonts().kept.current_font, pagora::detail::kNoFont); // loading selects nothing
    EXPECT_EQ(Font(0).key, "DEJAVUSANS");
    EXPECT_TRUE(Font(0).truetype);
    // The line height is 928 plus 236, the magnitude of the descent checked next.
    EXPECT_EQ(Font(0).line_height, 928 + 236);
    EXPECT_EQ(Font(0).descent, -236);
    // The font added with the default charset gets an empty differences string; the second, added
    // with charset 204, gets one.
    EXPECT_EQ(Font(0).differences, "");
    // The same file added again under another alias, with embedding on and charset 204, makes a
    // second record rather than reusing the first.
    EXPECT_EQ(pdf_.AddFont(kDejaVuSans, "Cyr", true, 204), "Cyr");
    EXPECT_EQ(Font(1).charset, 204);
    EXPECT_NE(Font(1).differences, "");

    pdf_.BeginPage();
    // The lowercase spelling still selects record 0, and selection happens only here, not at
    // AddFont.
    pdf_.SetFont("dejavusans", 12);
    EXPECT_EQ(Fonts().kept.current_font, 0);
    pdf_.DrawText(20, 40, pagora::Pagora::FromUtf8("Grüße – 25 €"));
    // The charset given to SetFont matches the one the alias was added with, and FromUtf8 gets the
    // same charset for the text.
    pdf_.SetFont("Cyr", 12, 0, 204);
    pdf_.DrawText(20, 80, pagora::Pagora::FromUtf8("Съешь же ещё", 204));
    pdf_.EndPage();
    pdf_.EndDoc();
    // ErrNumber is checked after EndDoc, so an error raised while writing either font shows here.
    ASSERT_EQ(pdf_.ErrNumber(), 0) << pdf_.ErrDescription();
    ExpectValidPdf();

    // The filtered stream of object 6 must equal the whole font file byte for byte; adding objects
    // earlier in the file changes that object number.
    const std::string program = testing_support::ReadFileBytes(kDejaVuSans);
    EXPECT_EQ(Run("qpdf --show-object=6 --filtered-stream-data %f").out, program);
    // Two lines, one per registered font, even though both come from the same file.
    const auto lines = FontReport();
    ASSERT_EQ(lines.size(), 2U);
    // Each record's last field is the full file length, and its widths are FreeType's in the code
    // page for its charset: cp1252 for the default, cp1251 for charset 204.
    const std::string length = std::to_string(program.size());
    EXPECT_EQ(lines[0], "/AABC12+DejaVuSans /TrueType /DejaVuSans " +
                            ReferenceWidths(kDejaVuSans, "cp1252") + " 32 0 70 " + length);
    EXPECT_EQ(lines[1], "/AABC12+Cyr /TrueType /DejaVuSans " +
                            ReferenceWidths(kDejaVuSans, "cp1251") + " 32 0 70 " + length);

    // pdffonts must list the face as TrueType, WinAnsi and embedded; the spacing follows its
    // fixed-width columns.
    const auto listed = Run("pdffonts %f 2>&1").out;
    EXPECT_NE(listed.find("DejaVuSans                           TrueType          WinAnsi     "
                          "     yes"),
              std::string::npos)
        << listed;
    // pdftotext puts both lines of the single page together and ends the page with a blank line
    // and a form feed.
    EXPECT_EQ(Run("pdftotext -enc UTF-8 %f - 2>&1").out, "Grüße – 25 €\nСъешь же ещё\n\n\f");
}

KERBOLT_TEST_LABEL(oracle, "TrueTypeDocument.FontWithoutProgramAndTheStyleOfItsFace");
TEST_F(TrueTypeDocument, FontWithoutProgramAndTheStyleOfItsFace) {
    pdf_.BeginDoc(Path());
    // The third argument false asks for no embedding, and the alias given comes back unchanged.
    EXPECT_EQ(pdf_.AddFont(kLiberationBoldItalic, "Display", false), "Display");
    // The base name is the face name with the face's style appended after a comma.
    EXPECT_EQ(Font(0).base_name, "LiberationSansBoldItalic,BoldItalic");
    FinishWithLine("Display", "Slanted");
    ASSERT_EQ(pdf_.ErrNumber(), 0) << pdf_.ErrDescription();
    // With nothing embedded there is no /FontFile2 anywhere in the file, and the report's last
    // field is "none" instead of a length.
    EXPECT_EQ(Bytes().find("/FontFile2"), std::string::npos);
    const auto lines = FontReport();
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(lines[0], "/AABC12+Display /TrueType /LiberationSansBoldItalic,BoldItalic " +
                            ReferenceWidths(kLiberationBoldItalic, "cp1252") + " 96 -12 120 none");
    // The embedded column of pdffonts reads no for this font.
    EXPECT_NE(Run("pdffonts %f 2>&1").out.find(" no "), std::string::npos);
    EXPECT_EQ(Run("pdftotext %f - 2>&1").out, "Slanted\n\n\f");
}

TEST_F(TrueTypeDocument, WidthsOfTheFontMeasureItsText) {
    pdf_.BeginDoc(Path());
    pdf_.AddFont(kDejaVuMono, "Mono");
    pdf_.SetFont("Mono", 10);
    // Every glyph of this face shares one advance, 1233 units of 2048.
    EXPECT_FLOAT_EQ(pdf_.GetTextWidth("Wide iii"), 8 * 602 * 10 / 1000.0F);
    // The text height uses the record's line height: (928 + 236) × 10 / 1000 = 11.64.
    EXPECT_FLOAT_EQ(pdf_.GetTextHeight(), (928 + 236) * 10 / 1000.0F);
}

KERBOLT_TEST_LABEL(oracle, "TrueTypeDocument.ArchivedDocumentsEmbedEveryFontInItsCharset");
TEST_F(TrueTypeDocument, ArchivedDocumentsEmbedEveryFontInItsCharset) {
    // The archive setting is given before BeginDoc, and with it the font is embedded even though
    // AddFont is told false.
    pdf_.SetPDFa(true);
    pdf_.BeginDoc(Path());
    EXPECT_EQ(pdf_.AddFont(kDejaVuSans, "Archived", false, 204), "Archived");
    EXPECT_EQ(Font(0).charset, 204);
    FinishWithLine("Archived", pagora::Pagora::FromUtf8("Сохранено", 204));
    ASSERT_EQ(pdf_.ErrNumber(), 0) << pdf_.ErrDescription();
    const std::string bytes = Bytes();
    // Embedding despite the false argument is what this check proves.
    EXPECT_NE(bytes.find("/FontFile2"), std::string::npos);
    // No encoding but the font's own symbol map, and a map back to the characters.
    EXPECT_EQ(bytes.find("/Differences"), std::string::npos);
    EXPECT_NE(bytes.find("/ToUnicode"), std::string::npos);
    EXPECT_EQ(Run("pdftotext %f - 2>&1").out, "Сохранено\n\n\f");
}

KERBOLT_TEST_LABEL(oracle, "TrueTypeDocument.TakenNamesGetTheCharsetAppended");
TEST_F(TrueTypeDocument, TakenNamesGetTheCharsetAppended) {
    pdf_.BeginDoc(Path());
    // Selecting Arial before any AddFont registers it as a standard font at index 0, so its name
    // is taken before the TrueType fonts come in.
    pdf_.SetFont("Arial", 10);
    EXPECT_EQ(pdf_.AddFont(kDejaVuSans, "Face"), "Face");
    // A taken alias gets a hyphen and the charset appended, so the second "Face", with the default
    // charset 0, becomes "Face-0".
    EXPECT_EQ(pdf_.AddFont(kDejaVuMono, "Face"), "Face-0");
    // "ARIAL" collides with the standard font despite its case and comes back in that font's
    // spelling with charset 238 appended.
    EXPECT_EQ(pdf_.AddFont(kDejaVuMono, "ARIAL", true, 238), "Arial-238");
    // Index 2, because Arial is index 0 and Face index 1; the key is the returned alias in upper
    // case, hyphen included.
    EXPECT_EQ(Font(2).key, "FACE-0");
    // Selecting by the lowercase returned alias picks index 2, and the state kept after EndDoc
    // still names it.
    FinishWithLine("face-0", "Second");
    ASSERT_EQ(pdf_.ErrNumber(), 0) << pdf_.ErrDescription();
    EXPECT_EQ(Fonts().kept.current_font, 2);
    EXPECT_EQ(Fonts().kept.font_resource_name, "Face-0");
    // The font resources list all four fonts in registration order, each under its prefixed
    // resource name with its object reference.
    EXPECT_EQ(Writer().font_resources,
              "/AABC12+Arial 4 0 R /AABC12+Face 5 0 R /AABC12+Face-0 8 0 R "
              "/AABC12+Arial-238 11 0 R ");
    EXPECT_EQ(Run("pdftotext %f - 2>&1").out, "Second\n\n\f");
}

// The alias AddFont returns, and the alias as the caller gave it, select the added font: blanks
// are dropped and a standard family's spelling becomes its name, as SetFont treats the family
// it is given, so neither call silently selects a standard font instead.
// The face is an installed font file.
KERBOLT_LINUX_ONLY("TrueTypeDocument.TheAliasSelectsTheAddedFont");
TEST_F(TrueTypeDocument, TheAliasSelectsTheAddedFont) {
    pdf_.BeginDoc(Path());
    const struct {
        const char* given;
        int charset;
        const char* alias;
    } cases[] = {
        {"My Face", 0, "MyFace"},
        {" Greek  Face ", 161, "GreekFace"},
        {"Times", 0, "TimesNewRoman"},
        {"courier new", 204, "CourierNew-204"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        // Every case adds the same file with embedding off; only the given name and the charset
        // differ.
        const std::string alias = pdf_.AddFont(kDejaVuSans, c.given, false, c.charset);
        EXPECT_EQ(alias, c.alias);
        // The newest record is the last in the list, since AddFont appends.
        const int added = static_cast<int>(Fonts().list.size()) - 1;
        ASSERT_TRUE(Font(added).truetype);
        // Both the caller's spelling and the returned alias are tried, and each must select the
        // added record.
        for (const std::string& name : {std::string(c.given), alias}) {
            pdf_.SetFont(name, 10, 0, c.charset);
            EXPECT_EQ(Fonts().kept.current_font, added) << name;
            // An unchanged list size shows that SetFont found the alias instead of registering a
            // standard font under the name.
            EXPECT_EQ(Fonts().list.size(), static_cast<std::size_t>(added) + 1)
                << name; // no standard font came in
        }
    }
    EXPECT_EQ(pdf_.ErrNumber(), 0) << pdf_.ErrDescription();
}

TEST_F(TrueTypeDocument, FontWithoutANameIsNamedAfterItsFile) {
    font_test::BuiltFont font;
    // With its name records cleared the face has no name of its own, so the alias falls back to
    // the file name without its extension and blank: "House Face.ttf" gives "HouseFace".
    font.names.clear();
    font.glyphs = {font_test::BuiltFont::Glyph{1, {0, 0, 500, 700}}};
    const std::string path = dir_.File("House Face.ttf");
    testing_support::WriteFileBytes(path, font.Build());
    pdf_.BeginDoc(Path());
    EXPECT_EQ(pdf_.AddFont(path), "HouseFace");
    EXPECT_EQ(Font(0).base_name, "HouseFace");
    EXPECT_EQ(pdf_.ErrNumber(), 0) << pdf_.ErrDescription();
}

TEST_F(TrueTypeDocument, MissingFileRegistersNothing) {
    pdf_.BeginDoc(Path());
    // Each case names something AddFont cannot open as a font file, and each must return an empty
    // alias with the listed number and description.
    const struct {
        std::string path;
        int number;
        std::string description;
    } cases[] = {
        {dir_.File("absent.ttf"), 53, "File not found"},
        {std::string(), 53, "File not found"},
        {dir_.Path().string(), 75, "Path/File access error"}, // a folder is there, no file
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(pdf_.AddFont(c.path, "Absent"), "");
        EXPECT_EQ(pdf_.ErrNumber(), c.number);
        EXPECT_EQ(pdf_.ErrSource(), "Pagora.AddFont");
        // The path is appended after " - " only when one was given, so the empty path gives the
        // bare description.
        EXPECT_EQ(pdf_.ErrDescription(), c.description + (c.path.empty() ? "" : " - " + c.path));
    }
    // After all three failures nothing is registered and no font resource is written.
    EXPECT_EQ(Fonts().list.size(), 0U);
    EXPECT_EQ(Writer().font_resources, "");
}

KERBOLT_TEST_LABEL(oracle, "TrueTypeDocument.DamagedFilesAreRefusedAndLeaveNothingInTheFile");
TEST_F(TrueTypeDocument, DamagedFilesAreRefusedAndLeaveNothingInTheFile) {
    // The cases are the real font cut short at two points, plain text and an empty file, each
    // written under its own name in the test folder.
    const std::string font = testing_support::ReadFileBytes(kDejaVuSans);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"cut.ttf", font.substr(0, 2048)},
        {"cut-late.ttf", font.substr(0, font.size() / 2)},
        {"notes.ttf", "not a font at all\n"},
        {"empty.ttf", ""},
    };
    pdf_.BeginDoc(Path());
    // The output position taken after BeginDoc must not move, because a refused font writes no
    // bytes to the file.
    const std::int64_t before = Writer().output_position;
    for (const auto& c : cases) {
        const std::string path = dir_.File(c.name);
        testing_support::WriteFileBytes(path, c.bytes);
        EXPECT_EQ(pdf_.AddFont(path, "Cut"), "") << c.name;
        // Every kind of damage here gets error number 9, with the path at the end of the
        // description.
        EXPECT_EQ(pdf_.ErrNumber(), 9) << c.name;
        EXPECT_EQ(pdf_.ErrSource(), "Pagora.AddFont");
        EXPECT_NE(pdf_.ErrDescription().find(" - " + path), std::string::npos)
            << pdf_.ErrDescription();
    }
    EXPECT_EQ(Fonts().list.size(), 0U);
    EXPECT_EQ(Writer().font_resources, "");
    EXPECT_EQ(Writer().output_position, before);
    // A later selection of the alias gets a standard font, and the document stays valid.
    FinishWithLine("Cut", "Cut");
    EXPECT_EQ(Bytes().find("/FontFile2"), std::string::npos);
    // That standard font is Arial, named as such in its dictionary.
    EXPECT_NE(Bytes().find("/BaseFont /Arial "), std::string::npos);
}

KERBOLT_TEST_LABEL(oracle, "TrueTypeDocument.LoadingBeforeTheDocumentIsOpenKeepsNoRecord");
TEST_F(TrueTypeDocument, LoadingBeforeTheDocumentIsOpenKeepsNoRecord) {
    // Before BeginDoc, AddFont still returns the alias but sets error 52 and keeps no record.
    EXPECT_EQ(pdf_.AddFont(kDejaVuSans, "Early"), "Early");
    EXPECT_EQ(pdf_.ErrNumber(), 52);
    EXPECT_EQ(pdf_.ErrSource(), "Pagora.AddFont");
    EXPECT_EQ(Fonts().list.size(), 0U);
    pdf_.BeginDoc(Path());
    FinishWithLine("Early", "Later"); // a standard font under that name, with its dictionary
    // Selecting "Early" after BeginDoc brings in the standard Arial under that resource name.
    EXPECT_NE(Bytes().find("/Name /AABC12+Early /BaseFont /Arial "), std::string::npos);
}

KERBOLT_TEST_LABEL(oracle, "TrueTypeDocument.ATablePastTheEndIsRefusedWithNothingWritten");
TEST_F(TrueTypeDocument, ATablePastTheEndIsRefusedWithNothingWritten) {
    pdf_.BeginDoc(Path());
    const std::int64_t before = Writer().output_position;
    // Counts the damaged files so that each gets its own file name.
    int variant = 0;
    for (const std::string& source :
         {kDejaVuMono,
          std::string("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf")}) {
        const std::string font = testing_support::ReadFileBytes(source);
        const auto size = static_cast<std::uint32_t>(font.size());
        // In each directory entry the table's offset sits 8 bytes in and its length 12 bytes in,
        // as in a TrueType table record.
        for (const auto& [tag, entry] : font_test::Directory(font)) {
            const std::uint32_t offset = font_test::Read32(font, entry + 8);
            // The offset past the end, and the length one byte past it.
            for (const auto& [at, value] :
                 {std::pair{entry + 8, size + 16}, std::pair{entry + 12, size - offset + 1}}) {
                const std::string path = dir_.File("damaged" + std::to_string(++variant) + ".ttf");
                // The source string is const, so every variant is built from the intact file and
                // carries only its own change.
                testing_support::WriteFileBytes(path, font_test::Patch32(font, at, value));
                EXPECT_EQ(pdf_.AddFont(path, "Damaged"), "") << source << " " << tag;
                EXPECT_EQ(pdf_.ErrNumber(), 9) << source << " " << tag;
            }
        }
    }
    // Across both fonts and every table, nothing is registered or written.
    EXPECT_EQ(Fonts().list.size(), 0U);
    EXPECT_EQ(Writer().output_position, before);
    FinishWithLine("Damaged", "Standard");
    EXPECT_EQ(Bytes().find("/FontFile2"), std::string::npos);
}

KERBOLT_TEST_LABEL(oracle, "TrueTypeDocument.ARenamedTableIsRefusedOrDrawnWithoutAComplaint");
TEST_F(TrueTypeDocument, ARenamedTableIsRefusedOrDrawnWithoutAComplaint) {
    // Each table's tag damaged in turn (its first letter in the other case): a table the reader
    // or a viewer needs is then missing, and the font is refused; without any other the font
    // is embedded, and every reader draws it without a complaint.
    const std::string source = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
    const std::string font = testing_support::ReadFileBytes(source);
    pdf_.BeginDoc(Path());
    std::vector<std::string> placed;
    std::vector<std::string> refused;
    for (const auto& [tag, entry] : font_test::Directory(font)) {
        // Each damaged copy changes only one table's tag, starting again from the intact file.
        std::string damaged = font;
        // XOR with 0x20 flips the case bit of an ASCII letter, so "head" becomes "Head" and "OS/2"
        // becomes "oS/2".
        damaged[entry] = static_cast<char>(damaged[entry] ^ 0x20);
        const std::string path = dir_.File("renamed-" + std::to_string(entry) + ".ttf");
        testing_support::WriteFileBytes(path, damaged);
        // The position is taken for each font, so a refusal must leave the file exactly where it
        // was before that call.
        const std::int64_t before = Writer().output_position;
        // The alias carries the entry's offset, so each accepted font gets a name no other font
        // has.
        const std::string alias = pdf_.AddFont(path, "Renamed" + std::to_string(entry));
        if (alias.empty()) {
            EXPECT_EQ(pdf_.ErrNumber(), 9) << tag;
            EXPECT_EQ(Writer().output_position, before) << tag;
            refused.push_back(tag);
            continue;
        }
        // Each accepted font draws on its own page, and pdftotext reads that text back below.
        pdf_.BeginPage();
        pdf_.SetFont(alias, 12);
        const std::string name = tag.substr(0, tag.find(' ')); // "cvt " without its blank
        pdf_.DrawText(20, 40, name + " renamed");
        pdf_.EndPage();
        placed.push_back(name);
    }
    // Those the reader reads or a viewer needs for a simple font are the refused ones.
    EXPECT_EQ(refused, (std::vector<std::string>{"OS/2", "cmap", "glyf", "head", "hhea", "hmtx",
                                                 "loca", "maxp", "name", "post"}));
    // At least one renamed table must still be accepted, or the drawing checks below would test
    // nothing.
    ASSERT_FALSE(placed.empty());
    pdf_.EndDoc();
    ExpectValidPdf();
    // Lines from mutool that mention ICC are filtered out, and any other output from either
    // renderer fails the test.
    for (const char* command : {"mutool draw -q -o /dev/null -F pnm %f 2>&1 | grep -v ICC",
                                "pdftoppm -r 20 %f %f-page 2>&1"}) {
        EXPECT_EQ(Run(command).out, "") << command;
    }
    std::string text;
    // One page per placed font, each read back as its text followed by a blank line and a form
    // feed.
    for (const std::string& tag : placed)
        text += tag + " renamed\n\n\f";
    EXPECT_EQ(Run("pdftotext %f - 2>&1").out, text);
}

// The damages of a real font this test gives: every directory entry's offset over the directory
// and its length emptied, and the fields of head, maxp, hhea, loca and the segmented map that
// say how the other tables are to be read.
std::vector<std::pair<std::string, std::string>> DamagedFields(const std::string& font) {
    using font_test::Patch16;
    using font_test::Patch32;
    // Takes the top half of the four bytes read at a position, which is the big-endian 16-bit
    // field that starts there.
    const auto read16 = [&](std::size_t at) { return font_test::Read32(font, at) >> 16; };
    std::vector<std::pair<std::string, std::string>> damaged;
    // Three damages per directory entry: offset 0 and offset 1, both inside the directory, and a
    // zero length.
    for (const auto& [tag, entry] : font_test::Directory(font)) {
        damaged.emplace_back(tag + " at 0", Patch32(font, entry + 8, 0));
        damaged.emplace_back(tag + " at 1", Patch32(font, entry + 8, 1));
        damaged.emplace_back(tag + " empty", Patch32(font, entry + 12, 0));
    }
    // The table offsets come from the intact font, and every patch below is placed relative to
    // them.
    const std::size_t head = font_test::TableOffset(font, "head");
    const std::size_t maxp = font_test::TableOffset(font, "maxp");
    const std::size_t hhea = font_test::TableOffset(font, "hhea");
    const std::size_t loca = font_test::TableOffset(font, "loca");
    // The glyph count from maxp and the location format from head are read once and used by the
    // loca and glyf damages below.
    const auto glyphs = static_cast<std::uint16_t>(read16(maxp + 4));
    const auto format = static_cast<std::uint16_t>(read16(head + 50));
    damaged.emplace_back("head magic", Patch32(font, head + 12, 0x5F0F3CF4));
    // Flipping the low bit swaps short and long location offsets, and 2 is neither format.
    damaged.emplace_back("head location format flipped", Patch16(font, head + 50, format ^ 1));
    damaged.emplace_back("head location format 2", Patch16(font, head + 50, 2));
    damaged.emplace_back("maxp version 0.5", Patch32(font, maxp, 0x00005000));
    damaged.emplace_back("maxp 3 glyphs", Patch16(font, maxp + 4, 3));
    // Glyph counts one below and one above the real one, then a horizontal metrics count past the
    // glyphs.
    damaged.emplace_back("maxp one glyph less", Patch16(font, maxp + 4, glyphs - 1));
    damaged.emplace_back("maxp one glyph more", Patch16(font, maxp + 4, glyphs + 1));
    damaged.emplace_back("hhea metrics past the glyphs", Patch16(font, hhea + 34, glyphs + 1));
    // Short loca entries take 2 bytes and long ones 4 bytes; location writes a glyph's entry in
    // whichever width the font uses.
    const std::size_t entry = format == 0 ? 2 : 4;
    const auto location = [&](std::size_t glyph, std::uint32_t value) {
        return format == 0 ? Patch16(font, loca + entry * glyph, static_cast<std::uint16_t>(value))
                           : Patch32(font, loca + entry * glyph, value);
    };
    // The entry at index glyphs is the last one in loca and marks where the last outline ends; it
    // is raised to 0xFFFF.
    damaged.emplace_back("loca past glyf", location(glyphs, 0xFFFF));
    // Entry 3 is raised so high that the entries after it come before it.
    damaged.emplace_back("loca backwards", location(3, format == 0 ? 0xFFFF : 0xFFFFFF));
    // The Windows Unicode map's second and third segments change places.
    const std::size_t cmap = font_test::TableOffset(font, "cmap");
    // The number of encoding records sits at cmap+2, and each record is 8 bytes from cmap+4, with
    // the platform first and the subtable's offset 4 bytes in.
    for (std::size_t i = 0; i < read16(cmap + 2); ++i) {
        const std::size_t record = cmap + 4 + 8 * i;
        const std::size_t sub = cmap + font_test::Read32(font, record + 4);
        // Only a platform 3 subtable of format 4 is damaged, and only the first one, through the
        // break below.
        if (read16(record) != 3 || read16(sub) != 4) continue;
        // The doubled segment count sits 6 bytes into the subtable and is halved here.
        const std::size_t segments = read16(sub + 6) / 2;
        std::string swapped = font;
        // The four parallel arrays are the end codes at 14 and, after the 2-byte pad, the start
        // codes, deltas and range offsets, each 2 × segments bytes long. In each, bytes 2–3 and
        // 4–5 change places, which swaps entries 1 and 2.
        for (const std::size_t array : {sub + 14, sub + 16 + 2 * segments, sub + 16 + 4 * segments,
                                        sub + 16 + 6 * segments}) {
            std::swap_ranges(swapped.begin() + static_cast<std::ptrdiff_t>(array + 2),
                             swapped.begin() + static_cast<std::ptrdiff_t>(array + 4),
                             swapped.begin() + static_cast<std::ptrdiff_t>(array + 4));
        }
        damaged.emplace_back("cmap segments out of order", swapped);
        // The last end code is lowered from 0xFFFF to 0xFFFE, so the map stops short of it.
        damaged.emplace_back("cmap ends before 0xFFFF",
                             Patch16(font, sub + 14 + 2 * (segments - 1), 0xFFFE));
        // An odd doubled count cannot be halved to a whole segment count.
        damaged.emplace_back("cmap odd segment count",
                             Patch16(font, sub + 6, static_cast<std::uint16_t>(2 * segments + 1)));
        break;
    }
    // The em outside the range viewers take, and at its ends.
    for (const std::uint16_t units : {15, 16385, 32767})
        damaged.emplace_back("head units per em " + std::to_string(units),
                             Patch16(font, head + 18, units));
    // This label lacks the "head " prefix, so the later test lets this size be embedded, while the
    // three sizes above must be refused.
    damaged.emplace_back("units per em 16384", Patch16(font, head + 18, 16384));
    // The groups of a map of format 12, each damaged in one way.
    for (std::size_t i = 0; i < read16(cmap + 2); ++i) {
        // The same record walk as above, now for the first format 12 subtable on any platform.
        const std::size_t sub = cmap + font_test::Read32(font, cmap + 4 + 8 * i + 4);
        if (read16(sub) != 12) continue;
        // The group count sits 12 bytes in, and groups start at 16, 12 bytes each: start
        // character, end character, start glyph; group(g, field) gives a field's position.
        const std::uint32_t groups = font_test::Read32(font, sub + 12);
        const auto group = [&](std::size_t g, std::size_t field) {
            return sub + 16 + 12 * g + 4 * field;
        };
        std::string swapped = font;
        // Groups 1 and 2 trade places, putting the higher start first.
        std::swap_ranges(swapped.begin() + static_cast<std::ptrdiff_t>(group(1, 0)),
                         swapped.begin() + static_cast<std::ptrdiff_t>(group(2, 0)),
                         swapped.begin() + static_cast<std::ptrdiff_t>(group(2, 0)));
        damaged.emplace_back("cmap12 groups out of order", swapped);
        // Group 2 is made to start at group 1's end character, so both groups hold that character.
        damaged.emplace_back("cmap12 groups overlapping",
                             Patch32(font, group(2, 0), font_test::Read32(font, group(1, 1))));
        // Group 3's end is set one below its start.
        damaged.emplace_back("cmap12 group ending before it starts",
                             Patch32(font, group(3, 1), font_test::Read32(font, group(3, 0)) - 1));
        // The last group's start glyph is set to the glyph count, one past the highest glyph
        // index.
        damaged.emplace_back("cmap12 glyphs past the font's",
                             Patch32(font, group(groups - 1, 2), glyphs));
        damaged.emplace_back("cmap12 more groups than the table holds",
                             Patch32(font, sub + 12, groups + 1));
        damaged.emplace_back("cmap12 past Unicode", Patch32(font, group(groups - 1, 1), 0x110000));
        break;
    }
    // Outlines whose counts, ends or components are damaged.
    const std::size_t glyf = font_test::TableOffset(font, "glyf");
    // Gives the byte position of a glyph's outline in glyf, from its loca entry, doubling the
    // short format.
    const auto outline = [&](std::size_t glyph) {
        return glyf + (format == 0 ? 2 * std::size_t{read16(loca + 2 * glyph)}
                                   : std::size_t{font_test::Read32(font, loca + 4 * glyph)});
    };
    bool simple = false, composite = false;
    // Glyph 0 is skipped, and the loop stops once one simple and one composite outline are found;
    // glyph + 1 stays within the glyphs + 1 loca entries.
    for (std::size_t glyph = 1; glyph < glyphs && !(simple && composite); ++glyph) {
        // Equal offsets mean an empty outline, with no header to damage.
        if (outline(glyph + 1) == outline(glyph)) continue;
        const std::size_t at = outline(glyph);
        const auto contours = static_cast<std::int16_t>(read16(at));
        // At least two contours are needed so that the second contour's end, 12 bytes in, exists;
        // it is set equal to the first contour's end.
        if (contours >= 2 && !simple) {
            simple = true;
            damaged.emplace_back("glyf 30000 contours", Patch16(font, at, 30000));
            damaged.emplace_back(
                "glyf contours ending backwards",
                Patch16(font, at + 12, static_cast<std::uint16_t>(read16(at + 10))));
            // The instruction length follows the 10-byte header and one end point per contour, and
            // it is set to 0xFFFF.
            const std::size_t instructions = at + 10 + 2 * static_cast<std::size_t>(contours);
            damaged.emplace_back("glyf instructions past the glyph",
                                 Patch16(font, instructions, 0xFFFF));
            // The last contour's end, just before the instruction length, is raised by 4000
            // points.
            damaged.emplace_back(
                "glyf points past the glyph",
                Patch16(font, instructions - 2,
                        static_cast<std::uint16_t>(read16(instructions - 2) + 4000)));
        }
        // A contour count of -1 marks a composite; its first component's glyph index sits 12 bytes
        // in, after the flags.
        if (contours == -1 && !composite) {
            composite = true;
            // The glyph count is one past the highest glyph index.
            damaged.emplace_back("glyf component past the glyphs", Patch16(font, at + 12, glyphs));
            damaged.emplace_back("glyf component of itself",
                                 Patch16(font, at + 12, static_cast<std::uint16_t>(glyph)));
        }
    }
    // Composites whose first components are turned to the next: a ring of two, and a chain
    // deeper than composites nest.
    std::vector<std::pair<std::size_t, std::size_t>> composites; // glyph, outline
    // Collects every non-empty composite with its outline position, in glyph order.
    for (std::size_t glyph = 1; glyph < glyphs; ++glyph) {
        const std::size_t at = outline(glyph);
        if (outline(glyph + 1) > at && static_cast<std::int16_t>(read16(at)) == -1)
            composites.emplace_back(glyph, at);
    }
    // The chain holds one composite more than kMaxComponentDepth, so its nesting goes one past
    // that limit.
    const std::size_t chain = pagora::detail::kMaxComponentDepth + 1;
    if (composites.size() >= chain) {
        // made_of points composite i's first component at composite j, in the bytes it is given.
        const auto made_of = [&](std::string bytes, std::size_t i, std::size_t j) {
            return Patch16(std::move(bytes), composites[i].second + 12,
                           static_cast<std::uint16_t>(composites[j].first));
        };
        // Composite 0 made of 1 and composite 1 made of 0 form a ring of two.
        damaged.emplace_back("glyf components in a ring", made_of(made_of(font, 0, 1), 1, 0));
        std::string chained = font;
        // Each of the first chain composites is made of the next one.
        for (std::size_t i = 0; i + 1 < chain; ++i)
            chained = made_of(chained, i, i + 1);
        damaged.emplace_back("glyf components nested too deep", chained);
    }
    return damaged;
}

// Each damage of a real font is refused with nothing written, or the font is embedded and every
// reader draws it without a complaint, with the widths its program gives.
KERBOLT_TEST_LABEL(oracle, "TrueTypeDocument.ADamagedFieldIsRefusedOrDrawnWithoutAComplaint");
TEST_F(TrueTypeDocument, ADamagedFieldIsRefusedOrDrawnWithoutAComplaint) {
    pdf_.BeginDoc(Path());
    std::vector<std::string> placed;
    std::size_t refused = 0;
    // Parts of a label whose damage must always be refused: an accepted font whose label holds one
    // fails the test. "cmap12 " is listed because "cmap " does not match it.
    const std::string always_refused[] = {" at 0", " at 1", "head ",   "maxp ", "hhea ",
                                          "loca ", "cmap ", "cmap12 ", "glyf "};
    for (const std::string& source :
         {std::string("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"),
          std::string("/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf"),
          kDejaVuSans}) {
        // The same damages are applied to three real faces, each giving over 60 cases.
        const auto cases = DamagedFields(testing_support::ReadFileBytes(source));
        ASSERT_GT(cases.size(), 60U);
        for (const auto& [what, bytes] : cases) {
            SCOPED_TRACE(source + ": " + what);
            // One file name is reused and overwritten for every case.
            const std::string path = dir_.File("damaged.ttf");
            testing_support::WriteFileBytes(path, bytes);
            const std::int64_t before = Writer().output_position;
            // The alias counts accepted fonts, so a refused case leaves its name free for the next
            // case.
            const std::string alias = pdf_.AddFont(path, "Damaged" + std::to_string(placed.size()));
            if (alias.empty()) {
                EXPECT_EQ(pdf_.ErrNumber(), 9);
                EXPECT_EQ(Writer().output_position, before);
                ++refused;
                continue;
            }
            for (const std::string& part : always_refused)
                EXPECT_EQ((what + " ").find(part), std::string::npos) << "embedded";
            pdf_.BeginPage();
            pdf_.SetFont(alias, 12);
            // The text mixes ASCII, accented Latin letters, the euro sign, a letter with a caron
            // and a superscript, reaching codes across the code page.
            pdf_.DrawText(20, 40, pagora::Pagora::FromUtf8("Ab 12 Äß € Š ²"));
            pdf_.EndPage();
            placed.push_back(what);
        }
    }
    // Refusals are counted across all three faces.
    EXPECT_GT(refused, 60U);
    ASSERT_FALSE(placed.empty());
    pdf_.EndDoc();
    ExpectValidPdf();
    for (const char* command :
         {"mutool draw -q -o /dev/null -F pnm %f 2>&1 | grep -v ICC",
          "pdftoppm -r 20 %f %f-page 2>&1", "gs -q -dNOPAUSE -dBATCH -sDEVICE=nullpage %f 2>&1"}) {
        // Each renderer must print nothing once mutool's ICC lines are filtered out.
        EXPECT_EQ(Run(command).out, "") << command;
    }
    const auto widths = Run("/usr/bin/python3 '" + testing_support::SourceDir() +
                            "/tests/pdf/fonts/embedded_widths.py' %f 2>&1");
    ASSERT_EQ(widths.status, 0) << widths.out;
    const auto lines = testing_support::Lines(widths.out);
    EXPECT_EQ(lines.size(), placed.size());
    // There is one line per placed font, and the text after its first blank must be "ok".
    for (const std::string& line : lines)
        EXPECT_EQ(line.substr(line.find(' ') + 1), "ok") << line;
}

// A real face whose only character map for text is the Macintosh Roman one: the Windows and
// Unicode platform records are renamed to a platform no reader uses for text.
std::string MacintoshOnly(const std::string& font) {
    // Records are read from the original and written into the copy, so every test sees the
    // unchanged table.
    std::string copy = font;
    const std::size_t cmap = font_test::TableOffset(font, "cmap");
    // The low half of the first four bytes of cmap is its count of encoding records.
    const std::size_t count = font_test::Read32(font, cmap) & 0xFFFF;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t record = cmap + 4 + 8 * i;
        // Only the low byte of the 16-bit platform field is read, and any record whose platform is
        // not 1 gets platform 2.
        if (font[record + 1] != 1) copy = font_test::Patch16(copy, record, 2);
    }
    return copy;
}

KERBOLT_TEST_LABEL(oracle, "TrueTypeDocument.AMacintoshMapGivesEachCharacterItsOwnWidth");
TEST_F(TrueTypeDocument, AMacintoshMapGivesEachCharacterItsOwnWidth) {
    const std::string source = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
    // The changed face is written under a new file name and added from there.
    const std::string path = dir_.File("mac.ttf");
    testing_support::WriteFileBytes(path, MacintoshOnly(testing_support::ReadFileBytes(source)));
    pdf_.BeginDoc(Path());
    ASSERT_EQ(pdf_.AddFont(path, "Mac"), "Mac");
    ASSERT_EQ(pdf_.ErrNumber(), 0) << pdf_.ErrDescription();
    // FreeType's widths of the unchanged face, through its Unicode map, for every code of the
    // code page whose character the Macintosh Roman set holds too.
    std::istringstream reference(ReferenceWidths(source, "cp1252"));
    // Python prints 1 or 0 for each code from 32 to 255: 1 when its cp1252 character can be
    // encoded in Mac Roman.
    const auto macintosh = testing_support::RunCommand(
        "/usr/bin/python3 -c \"import sys\nfor c in range(32, 256):\n  try: "
        "bytes([c]).decode('cp1252').encode('mac_roman'); print(1)\n  except Exception: "
        "print(0)\"");
    ASSERT_EQ(macintosh.status, 0) << macintosh.out;
    std::istringstream shared(macintosh.out);
    std::string width;
    // Both streams start at code 32 and advance together, one reference width and one flag per
    // code.
    for (std::size_t code = 32; std::getline(reference, width, ','); ++code) {
        int in_both = 0;
        ASSERT_TRUE(shared >> in_both);
        // Only codes in both sets must carry FreeType's width, and the others are not checked.
        if (in_both == 1) EXPECT_EQ(std::to_string(Font(0).widths[code]), width) << code;
    }
    pdf_.SetFont("Mac", 10);
    const std::string text = pagora::Pagora::FromUtf8("Café Ängström ‰ «Œuvre»");
    const float measured = pdf_.GetTextWidth(text);
    // The unchanged face, with its Unicode map, is added as a second font to measure the same
    // text.
    EXPECT_EQ(pdf_.AddFont(source, "Windows"), "Windows");
    pdf_.SetFont("Windows", 10);
    // Every character of the text is in both sets, so the Macintosh font must measure exactly as
    // the unchanged one does.
    EXPECT_FLOAT_EQ(measured, pdf_.GetTextWidth(text));
    pdf_.SetFont("Mac", 10);
    FinishWithLine("Mac", text);
    const auto drawn = Run("mutool draw -q -o /dev/null -F pnm %f 2>&1");
    // Here mutool may print warnings, and only the word "error" fails the test.
    EXPECT_EQ(drawn.out.find("error"), std::string::npos) << drawn.out;
    // pdftoppm writes its page images into the test folder and must print nothing.
    EXPECT_EQ(Run("pdftoppm -r 20 %f " + dir_.File("p") + " 2>&1").out, "");
    EXPECT_EQ(Run("pdftotext -enc UTF-8 %f - 2>&1").out, "Café Ängström ‰ «Œuvre»\n\n\f");
}

} // namespace
