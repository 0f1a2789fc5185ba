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
using pagora::detail::PdfaContentNesting;
using pagora::detail::PdfaContentObstacle;
using pagora::detail::PdfaFontObstacle;
using pagora::detail::PdfaMissingFontObstacle;
using pagora::detail::PdfaObjectObstacle;
using pagora::detail::PdfaProfileObstacle;
using pagora::detail::PdfaProfileReferences;
using pagora::detail::PdfaReferences;
using pagora::detail::PdfaStreamObstacle;
using pagora::detail::PdfaUsedFonts;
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
    {"<< /F (a.txt) /EF << /F 9 0 R >> >>", "an embedded file"},
    {"<< /F (a.txt) /E#46 9 0 R >>", "an embedded file"},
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
    {"<< /Title <41 42> /Subject <4142434> >>", "a hexadecimal string of an odd number of digits"},
    {"[<41> <0>]", "a hexadecimal string of an odd number of digits"},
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
    // Hexadecimal strings of whole bytes, digits and white space alone.
    {"BT <30 20 6B> Tj ET", ""},
    {"BT <30206> Tj ET", "a hexadecimal string of an odd number of digits"},
    {"BT <3020G6> Tj ET", "a hexadecimal string holding a character that is no digit"},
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
    std::string font;
    std::string descriptor; // object 5
    int cmap_subtables;     // of object 6, the program
    const char* obstacle;
    std::string program = "<< /Length 32 /Length1 32 /Length2 0 /Subtype /CIDFontType0C >>";
};

// The metric keys of a whole descriptor, and the codes and widths of a whole simple font.
const std::pair<const char*, const char*> kMetricEntries[] = {
    {"FontName", "/A"}, {"Flags", "32"},  {"FontBBox", "[0 0 1 1]"}, {"ItalicAngle", "0"},
    {"Ascent", "1"},    {"Descent", "0"}, {"CapHeight", "1"},        {"StemV", "1"}};

// The metric entries but the one named (none: all of them).
std::string Metrics(const std::string& left_out = "") {
    std::string metrics;
    for (const auto& [key, value] : kMetricEntries)
        if (key != left_out) metrics += "/" + std::string(key) + " " + value + " ";
    return metrics;
}

const std::string kMetrics = Metrics();
const std::string kSymbolicMetrics = Metrics("Flags");
const std::string kCodes = "/FirstChar 97 /LastChar 98 /Widths [500 600.5] ";
const std::string kTrueType = "<< /Type /Font /Subtype /TrueType /BaseFont /Text "
                              "/Encoding /WinAnsiEncoding /FontDescriptor 5 0 R " +
                              kCodes;
const std::string kTrueTypeDescriptor =
    "<< /Type /FontDescriptor " + kMetrics + "/FontFile2 6 0 R >>";

// The whole descriptor without one key.
std::string DescriptorWithout(const std::string& key) {
    return "<< /Type /FontDescriptor " + Metrics(key) + "/FontFile2 6 0 R >>";
}

const FontCase kFonts[] = {
    // CID fonts: a CIDToGIDMap for TrueType outlines, a CIDSet for a subset.
    {"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Sans /CIDToGIDMap /Identity "
     "/FontDescriptor 5 0 R >>",
     kTrueTypeDescriptor, 1, ""},
    {"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Sans /FontDescriptor 5 0 R >>",
     kTrueTypeDescriptor, 1, "a CIDFontType2 font without a CIDToGIDMap"},
    {"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+Sans /CIDToGIDMap 7 0 R "
     "/FontDescriptor 5 0 R >>",
     kTrueTypeDescriptor, 1, "a subset CID font without a CIDSet"},
    {"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /ABCDEF+Sans /FontDescriptor 5 0 R >>",
     "<< /Type /FontDescriptor " + kMetrics + "/FontFile3 6 0 R /CIDSet 8 0 R >>", 1, ""},
    {"<< /Type /Font /Subtype /CIDFont#54ype0 /BaseFont /ABCDEF+Sans /FontDescriptor 5 0 R >>",
     "<< /Type /FontDescriptor " + kMetrics + "/FontFile3 6 0 R >>", 1,
     "a subset CID font without a CIDSet"},
    {"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Sans /FontDescriptor 5 0 R >>",
     "<< /Type /FontDescriptor /FontName /A /FontFile3 6 0 R >>", 1,
     "a font descriptor without /Flags"},
    // A composite font's predefined CMap: only the identities.
    {"<< /Type /Font /Subtype /Type0 /BaseFont /Sans /Encoding /Identity-H "
     "/DescendantFonts [9 0 R] >>",
     "", 1, ""},
    {"<< /Type /Font /Subtype /Type0 /BaseFont /Sans /Encoding /Identity#2DV "
     "/DescendantFonts [9 0 R] >>",
     "", 1, ""},
    {"<< /Type /Font /Subtype /Type0 /BaseFont /Sans /Encoding 10 0 R "
     "/DescendantFonts [9 0 R] >>",
     "", 1, ""},
    {"<< /Type /Font /Subtype /Type0 /BaseFont /Sans /Encoding /UniGB-UCS2-H "
     "/DescendantFonts [9 0 R] >>",
     "", 1, "a composite font with the predefined CMap /UniGB-UCS2-H"},
    // Type1 subsets list their glyphs; a Type 1 program carries the lengths of its parts.
    {"<< /Type /Font /Subtype /Type1 /BaseFont /QWERTY+Serif /FontDescriptor 5 0 R " + kCodes +
         ">>",
     "<< /Type /FontDescriptor " + kMetrics + "/FontFile 6 0 R >>", 1,
     "a Type1 subset without a CharSet"},
    {"<< /Type /Font /Subtype /Type1 /BaseFont /QWERTY+Serif /FontDescriptor 5 0 R " + kCodes +
         ">>",
     "<< /Type /FontDescriptor " + kMetrics + "/FontFile 6 0 R /CharSet (/a/b) >>", 1, ""},
    {"<< /Type /Font /Subtype /Type1 /BaseFont /Serif /FontDescriptor 5 0 R " + kCodes + ">>",
     "<< /Type /FontDescriptor " + kMetrics + "/FontFile 6 0 R >>", 1, ""},
    {"<< /Type /Font /Subtype /Type1 /BaseFont /Serif /FontDescriptor 5 0 R " + kCodes + ">>",
     "<< /Type /FontDescriptor " + kMetrics + "/FontFile 6 0 R >>", 1,
     "a /FontFile stream without /Length2", "<< /Length 32 /Length1 20 /Length3 0 >>"},
    {"<< /Type /Font /Subtype /Type1 /BaseFont /Serif /FontDescriptor 5 0 R " + kCodes + ">>",
     "<< /Type /FontDescriptor " + kMetrics + "/FontFile3 6 0 R >>", 1,
     "a /FontFile3 stream without /Subtype", "<< /Length 32 >>"},
    // Every simple font gives its codes' widths.
    {"<< /Type /Font /Subtype /Type1 /BaseFont /Serif /FontDescriptor 5 0 R "
     "/FirstChar 97 /LastChar 98 >>",
     "<< /Type /FontDescriptor " + kMetrics + "/FontFile 6 0 R >>", 1, "a font without /Widths"},
    {"<< /Type /Font /Subtype /TrueType /BaseFont /Text /Encoding /WinAnsiEncoding "
     "/FontDescriptor 5 0 R /LastChar 98 /Widths [500 600] >>",
     kTrueTypeDescriptor, 1, "a font without /FirstChar"},
    {"<< /Type /Font /Subtype /TrueType /BaseFont /Text /Encoding /WinAnsiEncoding "
     "/FontDescriptor 5 0 R /FirstChar 97 /Widths [500 600] >>",
     kTrueTypeDescriptor, 1, "a font without /LastChar"},
    {"<< /Type /Font /Subtype /TrueType /BaseFont /Text /Encoding /WinAnsiEncoding "
     "/FontDescriptor 5 0 R /FirstChar 97 /LastChar 99 /Widths [500 600] >>",
     kTrueTypeDescriptor, 1, "a font whose /Widths do not match its /FirstChar and /LastChar"},
    {"<< /Type /Font /Subtype /TrueType /BaseFont /Text /Encoding /WinAnsiEncoding "
     "/FontDescriptor 5 0 R /FirstChar 97 /LastChar 98 /Widths 11 0 R >>",
     kTrueTypeDescriptor, 1, ""},
    // Every descriptor holds the metric keys; a TrueType program gives its length.
    {kTrueType + ">>", kTrueTypeDescriptor, 1, ""},
    {kTrueType + ">>", DescriptorWithout("FontName"), 1, "a font descriptor without /FontName"},
    {kTrueType + ">>", DescriptorWithout("Flags"), 1, "a font descriptor without /Flags"},
    {kTrueType + ">>", DescriptorWithout("FontBBox"), 1, "a font descriptor without /FontBBox"},
    {kTrueType + ">>", DescriptorWithout("StemV"), 1, "a font descriptor without /StemV"},
    {kTrueType + ">>", kTrueTypeDescriptor, 1, "a /FontFile2 stream without /Length1",
     "<< /Length 32 >>"},
    // A non-symbolic TrueType font names a standard encoding; a symbolic one needs none.
    {"<< /Type /Font /Subtype /TrueType /BaseFont /Text /FontDescriptor 5 0 R " + kCodes + ">>",
     kTrueTypeDescriptor, 1,
     "a non-symbolic TrueType font without the WinAnsi or MacRoman encoding"},
    {"<< /Type /Font /Subtype /TrueType /BaseFont /Text /Encoding /MacRomanEncoding "
     "/FontDescriptor 5 0 R " +
         kCodes + ">>",
     kTrueTypeDescriptor, 1, ""},
    {"<< /Type /Font /Subtype /TrueType /BaseFont /Text /Encoding /StandardEncoding "
     "/FontDescriptor 5 0 R " +
         kCodes + ">>",
     kTrueTypeDescriptor, 1,
     "a non-symbolic TrueType font without the WinAnsi or MacRoman encoding"},
    // A symbolic TrueType program has one cmap subtable; a non-symbolic one may have more.
    {"<< /Type /Font /Subtype /TrueType /BaseFont /Symbols /FontDescriptor 5 0 R " + kCodes + ">>",
     "<< /Type /FontDescriptor " + kSymbolicMetrics + "/Flags 4 /FontFile2 6 0 R >>", 2,
     "a symbolic TrueType font with more than one cmap subtable"},
    {"<< /Type /Font /Subtype /TrueType /BaseFont /Symbols /FontDescriptor 5 0 R " + kCodes + ">>",
     "<< /Type /FontDescriptor " + kSymbolicMetrics + "/Flags 4 /FontFile2 6 0 R >>", 1, ""},
    {kTrueType + ">>", kTrueTypeDescriptor, 2, ""},
    // Not a font.
    {"<< /Type /FontDescriptor /FontName /ABCDEF+Sans /FontFile 6 0 R >>", "", 1, ""},
    // A font without its program is named as a reader misses it, before what else it lacks;
    // its own /Type and its descriptor's are optional, and a descriptor may stand in place.
    {"<< /Subtype /Type1 /BaseFont /Courier >>", "", 1,
     "a standard font that is not embedded (/Courier)"},
    {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold " + kCodes + ">>", "", 1,
     "a standard font that is not embedded (/Helvetica-Bold)"},
    {"<< /Subtype /TrueType /BaseFont /Arial /Encoding /WinAnsiEncoding " + kCodes + ">>", "", 1,
     "a TrueType font without a font descriptor (/Arial)"},
    {"<< /Subtype /Type1 /BaseFont /Serif " + kCodes + ">>", "", 1,
     "a font without a font descriptor (/Serif)"},
    {"<< /Subtype /CIDFontType2 /BaseFont /Sans /CIDToGIDMap /Identity >>", "", 1,
     "a font without a font descriptor (/Sans)"},
    {kTrueType + ">>", "<< " + kMetrics + ">>", 1, "a font that is not embedded (/Text)"},
    {"<< /Subtype /TrueType /BaseFont /Text /Encoding /WinAnsiEncoding /FontDescriptor 5 0 R >>",
     "<< /Type /FontDescriptor " + kMetrics + ">>", 1, "a font that is not embedded (/Text)"},
    {"<< /Subtype /TrueType /BaseFont /Text /Encoding /WinAnsiEncoding " + kCodes +
         "/FontDescriptor << " + kMetrics + "/FontFile2 6 0 R >> >>",
     "", 1, ""},
    {"<< /Subtype /TrueType /BaseFont /Text /Encoding /WinAnsiEncoding " + kCodes +
         "/FontDescriptor << /FontName /A /FontFile2 6 0 R >> >>",
     "", 1, "a font descriptor without /Flags"},
    {"<< /Subtype /Type3 /FirstChar 97 /LastChar 97 /Widths [1] /CharProcs << >> >>", "", 1, ""},
};

TEST(PdfaImport, FontsLackingWhatArchivalReadersNeedAreFound) {
    for (const FontCase& c : kFonts) {
        Source source;
        source.texts[5] = c.descriptor;
        source.texts[6] = c.program;
        source.data[6] = CmapProgram(c.cmap_subtables);
        source.texts[11] = "[500 600]";
        EXPECT_EQ(source.Obstacle(c.font), c.obstacle) << c.font << "\n" << c.descriptor;
    }
}

struct UsedFontsCase {
    const char* name;
    std::vector<std::string> texts;
    std::vector<std::string> fonts; // their texts, in the order found
};

// The objects the texts of the cases refer to.
const std::map<std::int32_t, std::string> kUsedObjects = {
    {7, "<< /Type /Font /Subtype /TrueType /BaseFont /A >>"},
    {8, "<< /F1 7 0 R /F2 12 0 R >>"},
    {9, "<< /Subtype /Type0 /BaseFont /B /DescendantFonts [10 0 R] >>"},
    {10, "<< /Subtype /CIDFontType2 /BaseFont /B >>"},
    {11, "[10 0 R]"},
    {12, "<< /Subtype /Type1 /BaseFont /Courier >>"},
    {13, "<< /Subtype /Type0 /BaseFont /B /DescendantFonts 11 0 R >>"},
};

TEST(PdfaImport, AFontIsKnownByTheEntryThatUsesIt) {
    const UsedFontsCase cases[] = {
        {"referred to and in place",
         {"<< /Font << /F1 7 0 R /F2 << /Subtype /Type1 /BaseFont /Courier >> >> >>"},
         {kUsedObjects.at(7), "<< /Subtype /Type1 /BaseFont /Courier >>"}},
        {"a font dictionary referred to",
         {"<< /Font 8 0 R >>"},
         {kUsedObjects.at(7), kUsedObjects.at(12)}},
        {"a graphics state's font",
         {"<< /Type /ExtGState /Font [12 0 R 10] >>"},
         {kUsedObjects.at(12)}},
        {"a composite font's descendant",
         {"<< /Font << /T0 9 0 R >> >>"},
         {kUsedObjects.at(9), kUsedObjects.at(10)}},
        {"descendants referred to",
         {"<< /Font << /T0 13 0 R >> >>"},
         {kUsedObjects.at(13), kUsedObjects.at(10)}},
        {"each font once",
         {"<< /Font << /A 7 0 R /B 7 0 R >> >>", "<< /Font 8 0 R >>"},
         {kUsedObjects.at(7), kUsedObjects.at(12)}},
        {"a name escaped", {"<< /F#6fnt << /F1 7 0 R >> >>"}, {kUsedObjects.at(7)}},
        // A dictionary that calls itself a font is none where nothing uses it as one.
        {"a /Type value", {kUsedObjects.at(7), "<< /Type /Font /Subtype /Type1 >>"}, {}},
        {"in a string", {"<< /Title (/Font << /F1 7 0 R >>) >>"}, {}},
    };
    const auto text_of = [](std::int32_t n) {
        const auto found = kUsedObjects.find(n);
        return found == kUsedObjects.end() ? std::string() : found->second;
    };
    for (const UsedFontsCase& c : cases) {
        const std::vector<std::string_view> texts(c.texts.begin(), c.texts.end());
        EXPECT_EQ(PdfaUsedFonts(texts, text_of), c.fonts) << c.name;
    }
}

std::vector<std::uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

struct Type3Case {
    const char* name;
    std::string font;
    std::string procedure_a; // object 21
    const char* obstacle;
};

// A Type 3 font of the codes 97 and 98, "a" and "b" by its encoding, its procedures objects 21
// and 22.
std::string Type3(const std::string& widths, const std::string& differences = "[97 /a /b]",
                  const std::string& procedures = "<< /a 21 0 R /b 22 0 R >>") {
    return "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] "
           "/FontMatrix [0.001 0 0 0.001 0 0] /CharProcs " +
           procedures + " /Encoding << /Type /Encoding /Differences " + differences +
           " >> /FirstChar 97 /LastChar 98 /Widths " + widths + " /Resources << >> >>";
}

TEST(PdfaImport, Type3GlyphsAreEncodedAndTheirWidthsAgree) {
    const Type3Case cases[] = {
        {"whole", Type3("[500 600]"), "500 0 d0 0 0 5 5 re f", ""},
        {"declared with d1", Type3("[500 600]"), "500 0 0 0 500 500 d1 0 0 5 5 re f", ""},
        {"width as a real", Type3("[500.0 600]"), "500.0004 0 d0", ""},
        {"width that differs", Type3("[500 600]"), "499 0 d0",
         "a Type 3 font whose /Widths disagree with its glyph procedure of /a"},
        {"no width declared", Type3("[500 600]"), "0 0 5 5 re f",
         "a Type 3 glyph procedure that declares no width (/a)"},
        {"width declared late", Type3("[500 600]"), "q 500 0 d0 Q",
         "a Type 3 glyph procedure that declares no width (/a)"},
        {"an encoded glyph without its procedure", Type3("[500 600]", "[97 /a /c]"), "500 0 d0",
         "a Type 3 font without the glyph procedure of /c"},
        {"a code outside the widths", Type3("[500 600]", "[97 /a /b 99 /c]"), "500 0 d0", ""},
        {"procedures referred to", Type3("[500 600]", "[97 /a /b]", "23 0 R"), "500 0 d0", ""},
        {"widths referred to", Type3("11 0 R"), "500 0 d0", ""},
        {"too few widths", Type3("[500]"), "500 0 d0",
         "a font whose /Widths do not match its /FirstChar and /LastChar"},
    };
    for (const Type3Case& c : cases) {
        Source source;
        source.data[21] = Bytes(c.procedure_a);
        source.data[22] = Bytes("600 0 d0");
        source.texts[11] = "[500 600]";
        source.texts[23] = "<< /a 21 0 R /b 22 0 R >>";
        EXPECT_EQ(source.Obstacle(c.font), c.obstacle) << c.name;
    }
}

TEST(PdfaImport, StreamsWhoseDataLiesInAnotherFileAreFound) {
    EXPECT_EQ(PdfaStreamObstacle("<< /Length 9 /Subtype /Image >>"), "");
    EXPECT_EQ(PdfaStreamObstacle("<< /Length 0 /F (pic.raw) >>"),
              "a stream whose data lies in another file");
    EXPECT_EQ(PdfaStreamObstacle("<< /Length 0 /FFilter /FlateDecode >>"),
              "a stream whose data lies in another file");
    EXPECT_EQ(PdfaStreamObstacle("<< /Length 0 /FDecodeParms << >> >>"),
              "a stream whose data lies in another file");
    // A key of a dictionary inside is none of the stream's.
    EXPECT_EQ(PdfaStreamObstacle("<< /Length 9 /DecodeParms << /F 1 >> >>"), "");
    // A form that draws another file's page, whatever its /Ref is written as.
    EXPECT_EQ(PdfaStreamObstacle("<< /Subtype /Form /BBox [0 0 1 1] /Ref 12 0 R /Length 1 >>"),
              "a reference XObject");
    EXPECT_EQ(PdfaStreamObstacle("<< /Subtype /Form /Resources << /XObject << /Ref 5 0 R >> >> "
                                 "/Length 1 >>"),
              "");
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
