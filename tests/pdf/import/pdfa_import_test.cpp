// What keeps an imported page out of an archival document, found in its objects and content.
#include "pdf/import/pdfa_import.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using pagora::detail::ContentNesting;
using pagora::detail::PdfaClaimedPart;
using pagora::detail::PdfaContentNesting;
using pagora::detail::PdfaContentObstacle;
using pagora::detail::PdfaFontObstacle;
using pagora::detail::PdfaMissingFontObstacle;
using pagora::detail::PdfaObjectObstacle;
using pagora::detail::PdfaProfileObstacle;
using pagora::detail::PdfaProfileReferences;
using pagora::detail::PdfaReferences;
using pagora::detail::PdfaXObjectNumbers;

struct Case {
    const char* text;
    const char* obstacle; // "" for none
};

const Case kObjects[] = {
    // Fonts: a program in the descriptor, or a standard font named without one.
    {"<< /Type /FontDescriptor /FontName /A /FontFile2 7 0 R >>", ""},
    {"<< /Type /FontDescriptor /FontName /A /Flags 32 >>", "a font that is not embedded"},
    {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", "a font that is not embedded"},
    {"<< /Type /Font /Subtype /TrueType /BaseFont /A /FontDescriptor 9 0 R >>", ""},
    {"<< /Type /Font /Subtype /Type0 /BaseFont /A /DescendantFonts [8 0 R] >>", ""},
    // Transparency: only the values that change nothing pass.
    {"<< /Type /ExtGState /CA 1 /ca 1.0 /BM /Normal /SMask /None >>", ""},
    {"<< /Type /ExtGState /ca 0.5 >>", "transparency"},
    {"<< /Type /ExtGState /BM /Multiply >>", "transparency"},
    {"<< /Type /XObject /Subtype /Image /SMask 12 0 R >>", "transparency"},
    {"<< /Group << /S /Transparency /CS /DeviceRGB >> >>", "transparency"},
    // Filters, colours, scripts and the rest.
    {"<< /Filter [/ASCII85Decode /LZWDecode] /Length 3 >>", "LZW-compressed data"},
    {"<< /ColorSpace /DeviceCMYK /Subtype /Image >>", "colours in CMYK"},
    {"<< /S /JavaScript /JS (x) >>", "an action no archival file may hold"},
    {"<< /Interpolate true /Subtype /Image >>", "an interpolated picture"},
    {"<< /Interpolate false /Subtype /Image >>", ""},
    // A name inside a string is no key.
    {"<< /Title (/SMask 1 0 R /DeviceCMYK) /Author <2F4C5A57> >>", ""},
    // Names are read as they stand for, escapes decoded.
    {"<< /SM#61sk 12 0 R /Subtype /Image >>", "transparency"},
    {"<< /ColorSpace /Device#43MYK >>", "colours in CMYK"},
    {"<< /Filter /LZW#44ecode >>", "LZW-compressed data"},
    {"<< /Type /Ext#47State /B#4D /Normal >>", ""},
    // Rendering intents other than the four known ones.
    {"<< /Intent /Perceptual /Subtype /Image >>", ""},
    {"<< /Intent /Vivid /Subtype /Image >>", "an unknown rendering intent"},
    {"<< /Type /ExtGState /RI /Sharp >>", "an unknown rendering intent"},
    // Limits of the syntax inside what the import copies.
    {"<< /Title (short) /Long /A >>", ""},
    // A form that draws another file's page; a resource merely named Ref is no such form.
    {"<< /Type /XObject /Subtype /Form /Ref << /F (a.pdf) /Page 0 >> >>", "a reference XObject"},
    {"<< /XObject << /Ref 5 0 R >> >>", ""},
    // DeviceN spaces of up to 8 colourants, wherever they stand.
    {"[/DeviceN [/A /B /C /D /E /F /G /H] /DeviceRGB 7 0 R]", ""},
    {"[/DeviceN [/A /B /C /D /E /F /G /H /I] /DeviceRGB 7 0 R]",
     "a DeviceN colour space of more than 8 colourants"},
    {"<< /Subtype /Image /ColorSpace [/DeviceN [/A /B /C /D /E /F /G /H /I] /DeviceRGB 7 0 R] >>",
     "a DeviceN colour space of more than 8 colourants"},
};

TEST(PdfaImport, ObjectsThatNoArchivalFileMayHoldAreFound) {
    for (const Case& c : kObjects)
        EXPECT_EQ(PdfaObjectObstacle(c.text), c.obstacle) << c.text;
}

TEST(PdfaImport, LimitsInsideImportedObjectsAndContentAreFound) {
    const std::string long_name = "/" + std::string(128, 'N');
    EXPECT_EQ(PdfaObjectObstacle("<< " + long_name + " 1 >>"), "a name longer than 127 bytes");
    EXPECT_EQ(PdfaObjectObstacle("<< /T (" + std::string(65536, 't') + ") >>"),
              "a string longer than 65,535 bytes");
    std::string refs = "<< /Kids [";
    for (int i = 0; i < 8192; ++i)
        refs += "3 0 R ";
    EXPECT_EQ(PdfaObjectObstacle(refs + "] >>"), "an array of more than 8,191 elements");
    std::string nested;
    for (int i = 0; i < 29; ++i)
        nested += "q ";
    EXPECT_EQ(PdfaContentObstacle(nested + "0 0 10 10 re f"),
              "graphics states nested more than 28 deep");
    EXPECT_EQ(PdfaContentObstacle("0 0 m 40000.5 0 l S"), "a real number beyond +-32,767");
}

const Case kContents[] = {
    {"q 1 0 0 rg 0 0 10 10 re f Q BT /F1 12 Tf (k K) Tj ET", ""},
    {"0 0 0 1 k 0 0 10 10 re f", "colours in CMYK"},
    {"0.2 0.3 0.4 0.1 K 0 0 m 5 5 l S", "colours in CMYK"},
    {"/DeviceCMYK cs 0 0 0 1 sc", "colours in CMYK"},
    // Inline image data is passed over, whatever bytes it holds.
    {"BI /W 2 /H 1 /BPC 8 /CS /G ID \x01 k K\x02 EI Q", ""},
    // Inline images name their colour space and filters by abbreviations, escaped or not.
    {"BI /W 1 /H 1 /BPC 8 /CS /CMYK ID \x01\x02\x03\x04 EI", "colours in CMYK"},
    {"BI /W 1 /H 1 /BPC 8 /CS /CM#59K ID \x01\x02\x03\x04 EI", "colours in CMYK"},
    {"BI /W 1 /H 1 /BPC 8 /CS /RGB /F /LZW ID \x01 EI", "LZW-compressed data"},
    {"/Device#43MYK cs 0 0 0 1 sc", "colours in CMYK"},
    {"/Perceptual ri 0 0 m", ""},
    {"/Glossy ri 0 0 m", "an unknown rendering intent"},
    {"/Perceptu#61l ri 0 0 m", ""},
    {"BI /W 1 /H 1 /BPC 8 /CS /G /RI /Vivid ID \x01 EI", "an unknown rendering intent"},
    // An abbreviation names a key or a value by its place in the inline dictionary: RGB, gray,
    // indexed and the filters every reader knows keep the claim.
    {"BI /W 1 /H 1 /BPC 8 /CS /RGB /F [/AHx /Fl] ID 00ff00> EI", ""},
    {"BI /W 1 /H 1 /BPC 8 /CS [/I /RGB 1 <000000FFFFFF>] ID \x01 EI", ""},
    {"BI /W 1 /H 1 /BPC 8 /CS [/I /CMYK 1 <0000000000000000>] ID \x01 EI", "colours in CMYK"},
    {"BI /W 1 /H 1 /BPC 8 /CS /G /I true ID \x01 EI", "an interpolated picture"},
    {"BI /W 1 /H 1 /BPC 8 /CS /G /F /LZ#57 ID \x01 EI", "LZW-compressed data"},
    // Outside an inline image a short name is a resource's name, not an abbreviation.
    {"/CMYK cs 0.5 sc /LZW gs /Fm1 Do", ""},
    // Strings and comments hold no operators.
    {"BT (0 0 0 1 k) Tj ET % 0 0 0 1 k", ""},
    {"BT <30206B> Tj ET", ""},
    // Operators an archival reader does not know, even where a reader may pass them over.
    {"1 2 zz 0 0 5 5 re f", "an unknown operator (zz)"},
    {"BX 1 2 zz EX", "an unknown operator (zz)"},
    {"BX EX q 1 0 0 1 0 0 cm Q 0 0 m 1 1 l S BT /F1 1 Tf (a) ' 1 2 (b) \" ET", ""},
    {"/P0 sh /A <</B true /C null>> BDC EMC 1 1 d0 1 0 0 0 1 1 d1", ""},
};

TEST(PdfaImport, ContentInCmykIsFound) {
    for (const Case& c : kContents)
        EXPECT_EQ(PdfaContentObstacle(c.text), c.obstacle) << c.text;
}

// Copied objects by number, as the import hands them to the font checks.
struct Source {
    std::map<std::int32_t, std::string> texts;
    std::map<std::int32_t, std::vector<std::uint8_t>> data;
    std::string Obstacle(std::string_view font) const {
        return PdfaFontObstacle(
            font,
            [this](std::int32_t n) {
                const auto found = texts.find(n);
                return found == texts.end() ? std::string() : found->second;
            },
            [this](std::int32_t n) {
                const auto found = data.find(n);
                return found == data.end() ? std::vector<std::uint8_t>() : found->second;
            });
    }
};

// A TrueType program's table directory with only a cmap table of the given number of subtables.
std::vector<std::uint8_t> CmapProgram(int subtables) {
    std::vector<std::uint8_t> program = {0, 1, 0, 0, 0, 1, 0, 16, 0, 0, 0, 0};
    const std::vector<std::uint8_t> record = {'c', 'm', 'a', 'p', 0, 0, 0, 0,
                                              0,   0,   0,   28,  0, 0, 0, 4};
    program.insert(program.end(), record.begin(), record.end());
    program.insert(program.end(), {0, 0, 0, static_cast<std::uint8_t>(subtables)});
    return program;
}

struct FontCase {
    const char* font;
    const char* descriptor; // object 5
    int cmap_subtables;     // of object 6, the program
    const char* obstacle;
};

const FontCase kFonts[] = {
    // CID fonts: a CIDToGIDMap for TrueType outlines, a CIDSet for a subset.
    {"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Sans /CIDToGIDMap /Identity "
     "/FontDescriptor 5 0 R >>",
     "<< /Type /FontDescriptor /FontFile2 6 0 R >>", 1, ""},
    {"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Sans /FontDescriptor 5 0 R >>",
     "<< /Type /FontDescriptor /FontFile2 6 0 R >>", 1,
     "a CIDFontType2 font without a CIDToGIDMap"},
    {"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+Sans /CIDToGIDMap 7 0 R "
     "/FontDescriptor 5 0 R >>",
     "<< /Type /FontDescriptor /FontFile2 6 0 R >>", 1, "a subset CID font without a CIDSet"},
    {"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /ABCDEF+Sans /FontDescriptor 5 0 R >>",
     "<< /Type /FontDescriptor /FontFile3 6 0 R /CIDSet 8 0 R >>", 1, ""},
    {"<< /Type /Font /Subtype /CIDFont#54ype0 /BaseFont /ABCDEF+Sans /FontDescriptor 5 0 R >>",
     "<< /Type /FontDescriptor /FontFile3 6 0 R >>", 1, "a subset CID font without a CIDSet"},
    // Type1 subsets list their glyphs.
    {"<< /Type /Font /Subtype /Type1 /BaseFont /QWERTY+Serif /FontDescriptor 5 0 R >>",
     "<< /Type /FontDescriptor /FontFile 6 0 R >>", 1, "a Type1 subset without a CharSet"},
    {"<< /Type /Font /Subtype /Type1 /BaseFont /QWERTY+Serif /FontDescriptor 5 0 R >>",
     "<< /Type /FontDescriptor /FontFile 6 0 R /CharSet (/a/b) >>", 1, ""},
    {"<< /Type /Font /Subtype /Type1 /BaseFont /Serif /FontDescriptor 5 0 R >>",
     "<< /Type /FontDescriptor /FontFile 6 0 R >>", 1, ""},
    // A symbolic TrueType program has one cmap subtable; a non-symbolic one may have more.
    {"<< /Type /Font /Subtype /TrueType /BaseFont /Symbols /FontDescriptor 5 0 R >>",
     "<< /Type /FontDescriptor /Flags 4 /FontFile2 6 0 R >>", 2,
     "a symbolic TrueType font with more than one cmap subtable"},
    {"<< /Type /Font /Subtype /TrueType /BaseFont /Symbols /FontDescriptor 5 0 R >>",
     "<< /Type /FontDescriptor /Flags 4 /FontFile2 6 0 R >>", 1, ""},
    {"<< /Type /Font /Subtype /TrueType /BaseFont /Text /FontDescriptor 5 0 R >>",
     "<< /Type /FontDescriptor /Flags 32 /FontFile2 6 0 R >>", 2, ""},
    // Not a font.
    {"<< /Type /FontDescriptor /FontName /ABCDEF+Sans /FontFile 6 0 R >>", "", 1, ""},
};

TEST(PdfaImport, FontsLackingWhatArchivalReadersNeedAreFound) {
    for (const FontCase& c : kFonts) {
        Source source;
        source.texts[5] = c.descriptor;
        source.texts[6] = "<< /Length 32 >>";
        source.data[6] = CmapProgram(c.cmap_subtables);
        EXPECT_EQ(source.Obstacle(c.font), c.obstacle) << c.font;
    }
}

TEST(PdfaImport, TheClaimedPartIsReadFromTheMetadata) {
    EXPECT_EQ(PdfaClaimedPart("<rdf:Description><pdfaid:part>1</pdfaid:part>"), 1);
    EXPECT_EQ(PdfaClaimedPart("<rdf:Description pdfaid:part='1' pdfaid:conformance='B'/>"), 1);
    EXPECT_EQ(PdfaClaimedPart("<rdf:Description pdfaid:part=\"2\"/>"), 2);
    EXPECT_EQ(PdfaClaimedPart("<pdfaid:part>3</pdfaid:part>"), 3);
    EXPECT_EQ(PdfaClaimedPart("xmlns:pdfaid='http://www.aiim.org/pdfa/ns/id/'"), 0);
    EXPECT_EQ(PdfaClaimedPart(""), 0);
}

TEST(PdfaImport, ATfNamingAFontTheResourcesLackIsFound) {
    const std::map<std::int32_t, std::string> texts = {{9, "<< /F2 4 0 R >>"}};
    const auto text_of = [&texts](std::int32_t n) {
        const auto found = texts.find(n);
        return found == texts.end() ? std::string() : found->second;
    };
    const std::string inline_fonts = "<< /Font << /F1 3 0 R >> >>";
    EXPECT_EQ(PdfaMissingFontObstacle("BT /F1 12 Tf (a) Tj ET", inline_fonts, text_of), "");
    EXPECT_EQ(PdfaMissingFontObstacle("BT /F2 12 Tf (a) Tj ET", inline_fonts, text_of),
              "a font its resources lack (/F2)");
    EXPECT_EQ(PdfaMissingFontObstacle("BT /F2 12 Tf ET", "<< /Font 9 0 R >>", text_of), "");
    EXPECT_EQ(PdfaMissingFontObstacle("BT /F1 12 Tf ET", "<< >>", text_of),
              "a font its resources lack (/F1)");
    EXPECT_EQ(PdfaMissingFontObstacle("BT (/F1 12 Tf) Tj ET", "<< >>", text_of), "");
}

TEST(PdfaImport, ProfilesNewerThanVersionTwoAreFound) {
    std::vector<std::uint8_t> profile(128, 0);
    profile[8] = 2;
    EXPECT_EQ(PdfaProfileObstacle(profile), "");
    profile[8] = 4;
    EXPECT_EQ(PdfaProfileObstacle(profile), "an ICC profile of version 4");
}

// A profile without its whole header is none a reader takes, whatever version byte it holds;
// no data at all (a stream that cannot be decoded, a reference to nothing) likewise.
TEST(PdfaImport, ProfilesShorterThanTheirHeaderAreFound) {
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{8}, std::size_t{9}, std::size_t{127}}) {
        std::vector<std::uint8_t> profile(size, 0);
        if (size > 8) profile[8] = 2;
        EXPECT_EQ(PdfaProfileObstacle(profile), "an ICC profile shorter than its header") << size;
    }
}

// The profiles are found by the names a reader reads, escapes decoded; 0 stands for an
// /ICCBased that no reference follows.
TEST(PdfaImport, ProfilesAreFoundByTheNamesAReaderReads) {
    const std::pair<const char*, std::vector<std::int32_t>> cases[] = {
        {"[/ICCBased 5 0 R]", {5}},
        {"<< /A [/ICC#42ased 6 0 R] /B [/Indexed [/I#43#43Based 7 0 R] 0 <00>] >>", {6, 7}},
        {"[/ICCBasedX 8 0 R] (/ICCBased 9 0 R) /NotICCBased", {}},
        {"[/ICCBased] [/ICCBased 10 R]", {0, 0}},
    };
    for (const auto& [text, numbers] : cases)
        EXPECT_EQ(PdfaProfileReferences(text), numbers) << text;
}

// The levels of a content stream as a reader counts them: "q" and "Q" outside strings and
// inline image data, each XObject by its name decoded, at the most levels it is painted at.
TEST(PdfaImport, TheLevelsOfAContentStreamAndWhereItPaintsAreCounted) {
    const ContentNesting nesting = PdfaContentNesting(
        "q q /F#6fo Do Q /Bar Do q q /Bar Do Q Q Q (q q q) Tj BI /W 1 ID q q q EI Q Q Q q");
    EXPECT_EQ(nesting.deepest, 3);
    EXPECT_EQ(nesting.painted, (std::vector<std::pair<std::string, int>>{{"Foo", 2}, {"Bar", 3}}));
    EXPECT_EQ(PdfaContentNesting("Q Q q /X Do").painted,
              (std::vector<std::pair<std::string, int>>{{"X", 1}}));
    EXPECT_EQ(PdfaContentNesting("").deepest, 0);
}

TEST(PdfaImport, TheXObjectsOfResourcesAreReadByTheirNames) {
    const std::map<std::int32_t, std::string> texts = {{9, "<< /F#6fo 5 0 R /Im 6 0 R >>"}};
    const auto text_of = [&texts](std::int32_t n) {
        const auto found = texts.find(n);
        return found == texts.end() ? std::string() : found->second;
    };
    using Numbers = std::unordered_map<std::string, std::int32_t>;
    EXPECT_EQ(PdfaXObjectNumbers("<< /XObject 9 0 R >>", text_of),
              (Numbers{{"Foo", 5}, {"Im", 6}}));
    // Only the first level: a dictionary nested in a value names nothing.
    EXPECT_EQ(PdfaXObjectNumbers("<< /X#4fbject << /A 3 0 R /B << /C 4 0 R >> /A 7 0 R >> "
                                 "/Font << /D 8 0 R >> >>",
                                 text_of),
              (Numbers{{"A", 3}}));
    EXPECT_EQ(PdfaXObjectNumbers("<< /Font 9 0 R >>", text_of), Numbers{});
}

TEST(PdfaImport, ReferencesOfADictionaryAreRead) {
    EXPECT_EQ(PdfaReferences("<< /a 5 0 R /b [6 0 R 7] /c (8 0 R) >>"),
              (std::vector<std::int32_t>{5, 6}));
}

} // namespace
