// The TrueType reader over file bytes: installed fonts against FreeType and fontconfig, each
// edge of the tables with a font built to have it, and damaged files.
#include "pdf/fonts/truetype.h"

#include "pdf/fonts/code_pages.h"
#include "pdf/fonts/truetype_font.h"
#include "tests/pdf/fonts/truetype_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_labels.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace {

using font_test::BuiltFont;
using pagora::detail::ReadTrueType;
using pagora::detail::TrueTypeMetrics;

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";
const std::string kLiberation = "/usr/share/fonts/truetype/liberation/";

TrueTypeMetrics Read(const std::string& bytes, int charset = 0) {
    const auto span = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return ReadTrueType(span, pagora::detail::GetCharsetUnicodeMap(charset));
}

std::string Steps(const TrueTypeMetrics& metrics) {
    std::string text;
    for (const auto& failure : metrics.failures) {
        text += std::string(failure.step) + ":" + std::to_string(failure.number) + " ";
    }
    return text;
}

// ---- Installed fonts against independent readers ----------------------------------------------

struct InstalledFont {
    std::string path;
    int charset;
    const char* code_page; // Python's codec name
};

class InstalledFontTest : public ::testing::TestWithParam<InstalledFont> {};

TEST_P(InstalledFontTest, MetricsAgreeWithFreeTypeAndFontconfig) {
    const InstalledFont& font = GetParam();
    const auto reference = testing_support::RunCommand(
        "/usr/bin/python3 '" + testing_support::SourceDir() +
        "/tests/pdf/fonts/truetype_reference.py' '" + font.path + "' " + font.code_page);
    ASSERT_EQ(reference.status, 0) << reference.out;
    std::map<std::string, std::string> expected;
    std::istringstream lines(reference.out);
    for (std::string key, value; lines >> key && std::getline(lines, value);) {
        expected[key] = value.substr(1);
    }

    const TrueTypeMetrics metrics = Read(testing_support::ReadFileBytes(font.path), font.charset);
    EXPECT_TRUE(metrics.failures.empty()) << Steps(metrics);
    EXPECT_EQ(metrics.full_name, expected["name"]);
    EXPECT_EQ(metrics.fixed_pitch, expected["fixed"] == "1");
    EXPECT_EQ(std::to_string(metrics.ascent), expected["ascent"]);
    EXPECT_EQ(std::to_string(metrics.descent), expected["descent"]);
    std::istringstream widths(expected["widths"]);
    for (int code = 0; code < 256; ++code) {
        int width = 0;
        ASSERT_TRUE(widths >> width);
        EXPECT_EQ(metrics.widths[static_cast<std::size_t>(code)], width) << "code " << code;
    }
    // The box holds every outline, so it reaches below the baseline and above the ascent of
    // these text faces.
    EXPECT_LT(metrics.box[1], 0);
    EXPECT_GT(metrics.box[3], 0);
    EXPECT_LE(metrics.box[0], 0);
}

KERBOLT_TEST_LABEL(oracle, "Faces/InstalledFontTest.*");
INSTANTIATE_TEST_SUITE_P(
    Faces, InstalledFontTest,
    ::testing::Values(
        // Its long metrics stop at glyph 4: the other glyphs share the last advance.
        InstalledFont{kDejaVu + "DejaVuSansMono.ttf", 0, "cp1252"},
        InstalledFont{kDejaVu + "DejaVuSans.ttf", 0, "cp1252"},
        InstalledFont{kDejaVu + "DejaVuSans.ttf", 204, "cp1251"},
        InstalledFont{kDejaVu + "DejaVuSans.ttf", 161, "cp1253"},
        InstalledFont{kDejaVu + "DejaVuSans-Bold.ttf", 238, "cp1250"},
        InstalledFont{kLiberation + "LiberationSans-BoldItalic.ttf", 0, "cp1252"},
        InstalledFont{kLiberation + "LiberationMono-Italic.ttf", 186, "cp1257"},
        InstalledFont{kLiberation + "LiberationSerif-Regular.ttf", 162, "cp1254"}));

TEST(TrueTypeReader, StyleOfInstalledFaces) {
    struct Case {
        std::string path;
        const char* base_name;
        std::int32_t flags;
        float italic_angle;
    };
    const Case cases[] = {
        {kDejaVu + "DejaVuSans.ttf", "DejaVuSans", 32, 0.0F},
        {kDejaVu + "DejaVuSans-Bold.ttf", "DejaVuSansBold,Bold", 32, 0.0F},
        {kDejaVu + "DejaVuSansMono.ttf", "DejaVuSansMono", 33, 0.0F},
        {kLiberation + "LiberationSans-BoldItalic.ttf", "LiberationSansBoldItalic,BoldItalic", 96,
         -12.0F},
        {kLiberation + "LiberationMono-Italic.ttf", "LiberationMonoItalic,Italic", 97, -12.0F},
    };
    for (const Case& c : cases) {
        const TrueTypeMetrics metrics = Read(testing_support::ReadFileBytes(c.path));
        EXPECT_EQ(pagora::detail::TrueTypeBaseName(metrics), c.base_name) << c.path;
        EXPECT_EQ(pagora::detail::TrueTypeFlags(metrics), c.flags) << c.path;
        EXPECT_EQ(metrics.italic_angle, c.italic_angle) << c.path;
    }
}

// ---- Built fonts: one edge each -----------------------------------------------------------------

// Glyph 0 and glyphs 1 to 3, with 'A' to 'C' mapped to them.
BuiltFont ThreeGlyphs() {
    BuiltFont font;
    font.advances = {250, 600, 700, 800};
    font.segments = {{'A', 'C', static_cast<std::int16_t>(1 - 'A')}};
    font.glyphs = {BuiltFont::Glyph{1, {10, 0, 240, 700}}, BuiltFont::Glyph{1, {0, -10, 590, 650}},
                   BuiltFont::Glyph{1, {20, 0, 680, 660}}, BuiltFont::Glyph{1, {5, 0, 790, 900}}};
    font.names = {{3, 1, 1033, 4, "Built Face"}};
    return font;
}

TEST(TrueTypeReader, CodesTakeTheAdvanceOfTheirGlyphOrOfGlyphZero) {
    const TrueTypeMetrics metrics = Read(ThreeGlyphs().Build());
    EXPECT_TRUE(metrics.failures.empty()) << Steps(metrics);
    EXPECT_EQ(metrics.full_name, "BuiltFace");
    EXPECT_EQ(metrics.widths['A'], 600);
    EXPECT_EQ(metrics.widths['C'], 800);
    EXPECT_EQ(metrics.widths['a'], 250); // not in the character map: glyph 0
    EXPECT_EQ(metrics.widths[129], 250); // undefined in the code page: the missing width
    EXPECT_EQ(metrics.missing_width, 250);
    // Every glyph measured widens the box, glyph 0 included (its xMax 240 is inside anyway).
    EXPECT_EQ(metrics.box, (std::array<std::int32_t, 4>{0, -10, 790, 900}));
}

TEST(TrueTypeReader, GlyphsPastTheLongMetricsShareTheLastAdvance) {
    BuiltFont font = ThreeGlyphs();
    font.advances = {250, 600};
    font.short_metrics = 2; // glyphs 2 and 3 carry only side bearings
    const TrueTypeMetrics metrics = Read(font.Build());
    EXPECT_TRUE(metrics.failures.empty()) << Steps(metrics);
    EXPECT_EQ(metrics.widths['B'], 600);
    EXPECT_EQ(metrics.widths['C'], 600);
}

TEST(TrueTypeReader, GlyphArrayAndDeltaWrapModulo65536) {
    BuiltFont font = ThreeGlyphs();
    font.segments = {{'a', 'd', 0, {1, 0, 0, 65535}}, // 'b' and 'c' are missing
                     {'x', 'x', static_cast<std::int16_t>(2 - 'x')}};
    font.segments[0].delta = 2;
    const TrueTypeMetrics metrics = Read(font.Build());
    EXPECT_TRUE(metrics.failures.empty()) << Steps(metrics);
    EXPECT_EQ(metrics.widths['a'], 800); // 1 + 2
    EXPECT_EQ(metrics.widths['b'], 250); // 0 stays glyph 0 whatever the delta
    EXPECT_EQ(metrics.widths['d'], 600); // 65535 + 2 = 1 modulo 65536
    EXPECT_EQ(metrics.widths['x'], 700);
}

TEST(TrueTypeReader, BoxKeepsTheOriginAndSkipsEmptyAndCompositeGlyphs) {
    BuiltFont font = ThreeGlyphs();
    font.advances = {250, 600, 700, 800, 900};
    font.segments = {{'A', 'B', static_cast<std::int16_t>(1 - 'A')},
                     {'C', 'C', static_cast<std::int16_t>(4 - 'C')}};
    font.glyphs = {std::nullopt,                                // glyph 0 has no outline
                   BuiltFont::Glyph{1, {100, 50, 500, 600}},    // above the baseline
                   std::nullopt,                                // 'B', an empty glyph, lies
                   BuiltFont::Glyph{1, {-50, -60, 3000, 3000}}, // just before a glyph no code uses
                   BuiltFont::Glyph{-1, {-900, -900, 2000, 2000}}}; // 'C', a composite
    const TrueTypeMetrics metrics = Read(font.Build());
    EXPECT_TRUE(metrics.failures.empty()) << Steps(metrics);
    EXPECT_EQ(metrics.widths['B'], 700);
    EXPECT_EQ(metrics.box, (std::array<std::int32_t, 4>{0, 0, 500, 600}));
}

// A font whose glyphs after glyph 0 (a simple one) are made as the list says: each entry is the
// glyph a composite is made of, or -1 for a simple glyph. 'A' maps to glyph 1.
BuiltFont Composed(const std::vector<int>& made_of) {
    BuiltFont font;
    font.segments = {{'A', 'A', static_cast<std::int16_t>(1 - 'A')}};
    font.glyphs = {BuiltFont::Glyph{1, {0, 0, 500, 700}}};
    for (const int component : made_of) {
        BuiltFont::Glyph glyph{1, {0, 0, 400, 600}};
        if (component >= 0) {
            glyph.contours = -1;
            glyph.component = static_cast<std::uint16_t>(component);
        }
        font.glyphs.emplace_back(glyph);
    }
    font.advances.assign(font.glyphs.size(), 500);
    return font;
}

// A chain of composites depth deep from glyph 1: glyph k made of glyph k + 1, the last made of
// glyph 0.
std::vector<int> Chain(std::size_t depth) {
    std::vector<int> made_of;
    for (std::size_t k = 1; k <= depth; ++k)
        made_of.push_back(k == depth ? 0 : static_cast<int>(k + 1));
    return made_of;
}

// Composites are drawn by drawing what they are made of: one made of itself through others
// never ends, and one nested deeper than viewers follow is not drawn. Both are refused as
// other damaged outlines are; shared components and chains within the limit are sound.
TEST(TrueTypeReader, CompositesThatLoopOrNestTooDeepAreRefused) {
    constexpr std::size_t kDeepest = pagora::detail::kMaxComponentDepth;
    std::vector<int> backwards; // glyph k made of glyph k - 1: found deepest last
    for (std::size_t k = 1; k <= kDeepest; ++k)
        backwards.push_back(static_cast<int>(k - 1));
    std::vector<int> loop_below_chain = Chain(3);
    loop_below_chain.back() = 2; // 1 -> 2 -> 3 -> 2
    const struct {
        const char* what;
        std::vector<int> made_of;
        std::string failures;
    } cases[] = {
        {"one composite", Chain(1), ""},
        {"a chain as deep as the limit", Chain(kDeepest), ""},
        {"a chain as deep as the limit, built backwards", backwards, ""},
        {"components shared by many", {3, 3, 4, 0, -1, 4}, ""},
        {"a chain one deeper than the limit", Chain(kDeepest + 1), "glyf:9 "},
        {"a chain 40 deep", Chain(40), "glyf:9 "},
        {"two made of each other", {2, 1}, "glyf:9 "},
        {"three in a ring", {2, 3, 1}, "glyf:9 "},
        {"a ring no code reaches", {0, -1, 4, 3}, "glyf:9 "},
        {"a ring at the end of a chain", loop_below_chain, "glyf:9 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TrueTypeMetrics metrics = Read(Composed(c.made_of).Build());
        EXPECT_EQ(Steps(metrics), c.failures);
        // The widths are read whatever the outlines hold.
        EXPECT_EQ(metrics.widths['A'], 500);
    }
}

// The record keeps ascent plus descent as a 16-bit line height: a font taller than that (a legal
// usWinAscent, unsigned) is refused with 6 as one of wider glyphs is, never kept with a height
// cut short; up to the limit it is read as it is.
TEST(TrueTypeReader, ALineHeightBeyondSixteenBitsIsRefused) {
    const struct {
        std::uint16_t units_per_em, ascent, descent;
        std::string failures;
    } cases[] = {
        {1000, 32000, 767, ""},         {1000, 32000, 768, "OS/2:6 "}, {1000, 32767, 0, ""},
        {1000, 32767, 200, "OS/2:6 "},  {1000, 65535, 0, "OS/2:6 "},   {2048, 65535, 0, ""},
        {2048, 65535, 1700, "OS/2:6 "}, {256, 8400, 0, "OS/2:6 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.units_per_em) + " " + std::to_string(c.ascent) + " " +
                     std::to_string(c.descent));
        BuiltFont font = ThreeGlyphs();
        font.units_per_em = c.units_per_em;
        font.win_ascent = c.ascent;
        font.win_descent = c.descent;
        const TrueTypeMetrics metrics = Read(font.Build());
        EXPECT_EQ(Steps(metrics), c.failures);
        if (!c.failures.empty()) continue;
        pagora::detail::FontRecord record;
        pagora::detail::FillTrueTypeRecord(record, metrics);
        EXPECT_EQ(record.line_height, metrics.ascent - metrics.descent);
    }
}

TEST(TrueTypeReader, ValuesAreScaledAndRoundedHalfToEven) {
    BuiltFont font = ThreeGlyphs();
    font.units_per_em = 2048;
    font.advances = {1152, 384, 1156, 640}; // 562.5, 187.5, 564.45, 312.5
    font.avg_width = -1153;                 // -562.98
    font.win_ascent = 1901;
    font.win_descent = 483;
    font.max_width = 2048;
    font.glyphs[3] = BuiltFont::Glyph{1, {-1021, -463, 1793, 1232}};
    const TrueTypeMetrics metrics = Read(font.Build());
    EXPECT_TRUE(metrics.failures.empty()) << Steps(metrics);
    EXPECT_EQ(metrics.missing_width, 562);
    EXPECT_EQ(metrics.widths['A'], 188);
    EXPECT_EQ(metrics.widths['B'], 564);
    EXPECT_EQ(metrics.widths['C'], 312);
    EXPECT_EQ(metrics.avg_width, -563);
    EXPECT_EQ(metrics.ascent, 928);
    EXPECT_EQ(metrics.descent, -236);
    EXPECT_EQ(metrics.max_width, 1000);
    EXPECT_EQ(metrics.box, (std::array<std::int32_t, 4>{-499, -226, 875, 602}));
}

TEST(TrueTypeReader, StyleFlagsAndDescriptor) {
    struct Case {
        std::uint16_t weight;
        std::int16_t italic_whole;
        std::uint16_t italic_fraction;
        std::uint32_t fixed_pitch;
        const char* base_name;
        const char* descriptor_start;
    };
    const Case cases[] = {
        {400, 0, 0, 0, "BuiltFace", "/Flags 32 "},
        {700, -12, 0, 0, "BuiltFace,BoldItalic", "/Flags 96 "},
        {500, 0, 0, 0, "BuiltFace", "/Flags 32 "},
        {501, 0, 0, 1, "BuiltFace,Bold", "/Flags 33 "},
        {400, -12, 0x8000, 1, "BuiltFace,Italic", "/Flags 97 "}, // -11.5: 32768/65535 rounded
    };
    for (const Case& c : cases) {
        BuiltFont font = ThreeGlyphs();
        font.weight = c.weight;
        font.italic_whole = c.italic_whole;
        font.italic_fraction = c.italic_fraction;
        font.fixed_pitch = c.fixed_pitch;
        const TrueTypeMetrics metrics = Read(font.Build());
        EXPECT_EQ(pagora::detail::TrueTypeBaseName(metrics), c.base_name);
        const std::string descriptor = pagora::detail::TrueTypeDescriptor(metrics, "ANGLE");
        EXPECT_EQ(descriptor.rfind(c.descriptor_start, 0), 0U) << descriptor;
        EXPECT_NE(descriptor.find(c.weight > 500 ? " /StemV 120 " : " /StemV 70 "),
                  std::string::npos);
    }
    BuiltFont slanted = ThreeGlyphs();
    slanted.italic_whole = -12;
    slanted.italic_fraction = 0x8000;
    EXPECT_EQ(Read(slanted.Build()).italic_angle, -11.5F);
    EXPECT_EQ(pagora::detail::TrueTypeDescriptor(Read(ThreeGlyphs().Build()), "0"),
              "/Flags 32 /FontBBox [0 -10 790 900] /MissingWidth 250 /StemV 70 /ItalicAngle 0 "
              "/CapHeight 800 /XHeight 400 /Ascent 800 /Descent -200 /MaxWidth 1000 "
              "/AvgWidth 500");
}

TEST(TrueTypeReader, SymbolFontMapsOnlyItsPrivateCodesAndNamesItselfInEncodingZero) {
    BuiltFont font = ThreeGlyphs();
    font.cmap_encoding = 0;
    font.segments = {{0xF020, 0xF0FF, static_cast<std::int16_t>(1 - 0xF020)}};
    font.names = {{3, 1, 1033, 4, "Unicode Name"}, {3, 0, 1033, 4, "Symbol Name"}};
    const TrueTypeMetrics metrics = Read(font.Build());
    EXPECT_TRUE(metrics.failures.empty()) << Steps(metrics);
    EXPECT_TRUE(metrics.symbolic);
    EXPECT_EQ(pagora::detail::TrueTypeFlags(metrics), 4);
    EXPECT_EQ(metrics.full_name, "SymbolName");
    for (int code = 0; code < 256; ++code) {
        EXPECT_EQ(metrics.widths[static_cast<std::size_t>(code)], 250) << code;
    }
}

TEST(TrueTypeReader, FullNamePrefersAnEnglishRecord) {
    using Name = BuiltFont::Name;
    struct Case {
        std::vector<Name> names;
        const char* full_name;
    };
    const Case cases[] = {
        {{{3, 1, 1031, 4, "Deutsch"}, {3, 1, 1033, 4, "English"}}, "English"},
        {{{3, 1, 1036, 4, "Police Francaise"}}, "PoliceFrancaise"},
        {{{3, 1, 1036, 4, "Francais"}, {3, 1, 1031, 4, "Deutsch"}}, "Francais"},
        // Other platforms, encodings and name ids do not count.
        {{{1, 0, 0, 4, "Mac"}, {3, 1, 1033, 1, "Family"}, {3, 10, 1033, 4, "Full"}}, ""},
        {{{3, 1, 3081, 4, "Australian"}, {3, 1, 1031, 4, "Deutsch"}}, "Australian"},
    };
    for (const Case& c : cases) {
        BuiltFont font = ThreeGlyphs();
        font.names = c.names;
        EXPECT_EQ(Read(font.Build()).full_name, c.full_name);
    }
}

// ---- Damaged files ------------------------------------------------------------------------------

TEST(TrueTypeReader, DamagedFilesRecordTheFailedStepsAndKeepWhatCouldBeRead) {
    const std::string sound = ThreeGlyphs().Build();
    const std::size_t head = font_test::TableOffset(sound, "head");
    const std::size_t cmap = font_test::TableOffset(sound, "cmap");
    BuiltFont without_widths = ThreeGlyphs();
    without_widths.omit = {"hmtx"};
    BuiltFont huge_advance = ThreeGlyphs();
    huge_advance.units_per_em = 16;
    huge_advance.advances = {16, 65535, 700, 800};
    huge_advance.win_ascent = 400; // a line height the record holds: only the width overflows
    huge_advance.win_descent = 100;
    struct Case {
        const char* what;
        std::string bytes;
        std::string failures;
        int width_a; // the width of 'A' afterwards
        std::string full_name;
    };
    const Case cases[] = {
        {"empty", "",
         "table directory:9 OS/2:9 head:9 maxp:9 hhea:9 glyf:9 post:9 cmap:9 hmtx:9 loca:9 name:9 ",
         0, ""},
        {"no units per em", font_test::Patch16(sound, head + 18, 0), "head:11 ", 0, "BuiltFace"},
        {"units per em beyond 16 bits signed", font_test::Patch16(sound, head + 18, 40000),
         "head:6 ", 0, "BuiltFace"},
        {"head table past the end", font_test::Patch32(sound, 12 + 16 * 3 + 8, 0x7FFFFFF0),
         "table directory:9 head:9 loca:9 ", 0, "BuiltFace"},
        {"no hmtx table", without_widths.Build(), "hhea:9 hmtx:9 ", 0, "BuiltFace"},
        {"width beyond 16 bits", huge_advance.Build(), "hmtx:6 ", 0, "BuiltFace"},
        {"glyph array beyond the cmap table", font_test::Patch16(sound, cmap + 12 + 6, 0x7FFE),
         "cmap:9 ", 250, "BuiltFace"},
        {"cut after the directory", sound.substr(0, 12 + 16 * 9 + 20), "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TrueTypeMetrics metrics = Read(c.bytes);
        if (!c.failures.empty()) EXPECT_EQ(Steps(metrics), c.failures);
        EXPECT_FALSE(metrics.failures.empty());
        EXPECT_EQ(metrics.widths['A'], c.width_a);
        EXPECT_EQ(metrics.full_name, c.full_name);
    }
}

TEST(TrueTypeReader, EveryCutOfARealFontIsReadWithinItsBytes) {
    // Under the sanitizers a read past the data fails the run; each cut must also be told.
    const std::string font =
        testing_support::ReadFileBytes(kLiberation + "LiberationMono-Regular.ttf");
    ASSERT_GT(font.size(), 100000U);
    for (std::size_t length = 0; length < font.size(); length += 1 + length / 3) {
        const TrueTypeMetrics metrics = Read(font.substr(0, length));
        EXPECT_FALSE(metrics.failures.empty()) << length;
    }
    EXPECT_TRUE(Read(font).failures.empty());
}

TEST(TrueTypeReader, ATablePastTheEndOfTheFileFailsWhicheverTableItIs) {
    // Real files list tables the reader never reads (hinting programs, layout tables); a viewer
    // reads them, so each one counts.
    for (const std::string& font :
         {ThreeGlyphs().Build(), testing_support::ReadFileBytes(kDejaVu + "DejaVuSans.ttf"),
          testing_support::ReadFileBytes(kLiberation + "LiberationSerif-Italic.ttf")}) {
        const auto size = static_cast<std::uint32_t>(font.size());
        ASSERT_TRUE(Read(font).failures.empty()) << Steps(Read(font));
        for (const auto& [tag, entry] : font_test::Directory(font)) {
            SCOPED_TRACE(tag);
            const std::uint32_t offset = font_test::Read32(font, entry + 8);
            for (const auto& [at, value] :
                 {std::pair{entry + 8, size}, std::pair{entry + 8, size + 4},
                  std::pair{entry + 8, 0xFFFFFFF0u}, std::pair{entry + 12, size - offset + 1},
                  std::pair{entry + 12, 0xFFFFFFFFu}}) {
                const TrueTypeMetrics metrics = Read(font_test::Patch32(font, at, value));
                EXPECT_NE(Steps(metrics).find("table directory:9"), std::string::npos)
                    << at - entry << " " << value << ": " << Steps(metrics);
            }
        }
    }
}

TEST(TrueTypeReader, TablesAViewerNeedsMustHoldWhatTheFontDeclares) {
    const std::string sound = ThreeGlyphs().Build();
    const std::size_t hhea = font_test::TableOffset(sound, "hhea");
    const std::size_t maxp = font_test::TableOffset(sound, "maxp");
    BuiltFont without_maxp = ThreeGlyphs();
    without_maxp.omit = {"maxp"};
    BuiltFont without_glyf = ThreeGlyphs();
    without_glyf.omit = {"glyf"};
    BuiltFont fewer_glyphs = ThreeGlyphs();
    fewer_glyphs.glyph_count = 2; // the loca table holds more than the glyphs
    BuiltFont long_locations = ThreeGlyphs();
    long_locations.index_to_loc_format = 1;
    const std::size_t head = font_test::TableOffset(sound, "head");
    const std::size_t loca = font_test::TableOffset(sound, "loca");
    const std::size_t cmap = font_test::TableOffset(sound, "cmap");
    // The built map's subtable: its segment count, then the end codes of 'A'..'C' and 0xFFFF,
    // the pad, the start codes.
    const std::size_t sub = cmap + 12;
    BuiltFont two_segments = ThreeGlyphs();
    two_segments.segments = {{'A', 'B', static_cast<std::int16_t>(1 - 'A')},
                             {'C', 'C', static_cast<std::int16_t>(3 - 'C')}};
    const std::string two = two_segments.Build();
    const std::size_t two_sub = font_test::TableOffset(two, "cmap") + 12;
    const auto swapped_segments = [&] {
        std::string bytes = two;
        for (const std::size_t array : {two_sub + 14, two_sub + 16 + 6, two_sub + 16 + 12}) {
            const std::string first = bytes.substr(array, 2);
            bytes.replace(array, 2, bytes.substr(array + 2, 2));
            bytes.replace(array + 2, 2, first);
        }
        return bytes;
    }();
    BuiltFont reversed_box = ThreeGlyphs();
    reversed_box.glyphs[2] = BuiltFont::Glyph{1, {680, 0, 20, 660}};
    BuiltFont more_metrics = ThreeGlyphs();
    more_metrics.advances = {250, 600, 700, 800, 900};
    BuiltFont below_composite = ThreeGlyphs();
    below_composite.glyphs[1] = BuiltFont::Glyph{-2, {0, -10, 590, 650}};
    const struct {
        const char* what;
        std::string bytes;
        std::string failures; // empty: none
    } cases[] = {
        {"no glyphs", font_test::Patch16(sound, maxp + 4, 0), "maxp:9 hhea:9 loca:9 "},
        {"no maxp table", without_maxp.Build(), "maxp:9 hhea:9 loca:9 "},
        {"no glyf table", without_glyf.Build(), "glyf:9 loca:9 "},
        {"more glyphs than locations", font_test::Patch16(sound, maxp + 4, 5), "loca:9 "},
        {"no long metric", font_test::Patch16(sound, hhea + 34, 0), "hhea:9 "},
        {"more long metrics than hmtx holds", font_test::Patch16(sound, hhea + 34, 5), "hhea:9 "},
        {"another outline format", font_test::Patch32(sound, 0, 0x4F54544F), "table directory:9 "},
        {"a collection", font_test::Patch32(sound, 0, 0x74746366), "table directory:9 "},
        {"no tables", font_test::Patch16(sound, 4, 0), ""},
        // The tables' fixed headers tell them for what they are.
        {"head without its magic number", font_test::Patch32(sound, head + 12, 0x5F0F3CF4),
         "head:9 "},
        {"head cut short", font_test::Patch32(sound, 12 + 16 * 3 + 12, 53), "head:9 "},
        {"location format 2", font_test::Patch16(sound, head + 50, 2), "head:9 loca:9 "},
        {"maxp of compact outlines",
         font_test::Patch32(sound, font_test::TableOffset(sound, "maxp"), 0x00005000), "maxp:9 "},
        {"hhea of another version", font_test::Patch32(sound, hhea, 0x00020000), "hhea:9 "},
        {"a table over the directory", font_test::Patch32(sound, 12 + 16 * 3 + 8, 1),
         "table directory:9 head:9 loca:9 "},
        // The locations hold one entry per glyph and the end, in the format head names.
        {"fewer glyphs than locations", fewer_glyphs.Build(), "hhea:9 loca:9 "},
        {"long locations read as short",
         font_test::Patch16(long_locations.Build(),
                            font_test::TableOffset(long_locations.Build(), "head") + 50, 0),
         "loca:9 "},
        {"short locations read as long", font_test::Patch16(sound, head + 50, 1), "loca:9 "},
        {"more long metrics than glyphs", more_metrics.Build(), "hhea:9 "},
        {"a location past glyf", font_test::Patch16(sound, loca + 8, 0x7FFF), "loca:9 "},
        {"a location before the one ahead", font_test::Patch16(sound, loca + 4, 0), "loca:9 "},
        {"an outline box turned round", reversed_box.Build(), "glyf:9 "},
        {"an outline of -2 contours", below_composite.Build(), "glyf:9 "},
        {"an outline shorter than its header",
         font_test::Patch16(sound, loca + 2, static_cast<std::uint16_t>(4 / 2)), "glyf:9 "},
        // The em within the range viewers take.
        {"an em of 15 units", font_test::Patch16(sound, head + 18, 15), "head:9 "},
        {"an em of 16385 units", font_test::Patch16(sound, head + 18, 16385), "head:9 "},
        {"30000 contours", font_test::Patch16(sound, font_test::TableOffset(sound, "glyf"), 30000),
         "glyf:9 "},
        // Segments ascend and end at 0xFFFF.
        {"segments out of order", swapped_segments, "cmap:9 "},
        {"segments ending before 0xFFFF", font_test::Patch16(sound, sub + 14 + 2, 0xFFFE),
         "cmap:9 "},
        {"a segment count that is odd", font_test::Patch16(sound, sub + 6, 3), "cmap:9 "},
        {"a segment ending before it starts", font_test::Patch16(sound, sub + 14, 'A' - 1),
         "cmap:9 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TrueTypeMetrics metrics = Read(c.bytes);
        if (std::string(c.what) == "no tables") {
            EXPECT_NE(Steps(metrics).find("table directory:9"), std::string::npos)
                << Steps(metrics);
        } else {
            EXPECT_EQ(Steps(metrics), c.failures);
        }
    }
    EXPECT_TRUE(Read(two).failures.empty()) << Steps(Read(two));
    EXPECT_TRUE(Read(long_locations.Build()).failures.empty());
    // A code mapped to a glyph the font does not have gets glyph 0's width, as viewers draw
    // glyph 0 for it.
    BuiltFont past_the_glyphs = ThreeGlyphs();
    past_the_glyphs.segments = {{'A', 'C', static_cast<std::int16_t>(2 - 'A')}};
    const TrueTypeMetrics past = Read(past_the_glyphs.Build());
    EXPECT_TRUE(past.failures.empty()) << Steps(past);
    EXPECT_EQ(past.widths['A'], 700);
    EXPECT_EQ(past.widths['B'], 800);
    EXPECT_EQ(past.widths['C'], 250);
}

TEST(TrueTypeReader, MacintoshAndFullUnicodeMapsGiveTheirGlyphs) {
    // Codes of the Western code page through the Macintosh Roman map: 'A' (0x41), e acute
    // (0xE9 in the code page, 0x8E on the Macintosh), the euro (0x80, absent there) and the
    // per mille sign (0x89 in the code page, 0xE4 on the Macintosh).
    BuiltFont mac_bytes = ThreeGlyphs();
    mac_bytes.cmap_platform = 1;
    mac_bytes.segments = {};
    mac_bytes.mac_byte_map.assign(256, 0);
    mac_bytes.mac_byte_map['A'] = 1;
    mac_bytes.mac_byte_map[0x8E] = 2;
    mac_bytes.mac_byte_map[0xE4] = 3;
    BuiltFont mac_segments = ThreeGlyphs();
    mac_segments.cmap_platform = 1;
    mac_segments.segments = {{'A', 'A', static_cast<std::int16_t>(1 - 'A')},
                             {0x8E, 0x8E, static_cast<std::int16_t>(2 - 0x8E)},
                             {0xE4, 0xE4, static_cast<std::int16_t>(3 - 0xE4)}};
    BuiltFont full = ThreeGlyphs();
    full.groups = {{'A', 'A', 1}, {0xE9, 0xE9, 2}, {0x2030, 0x2030, 3}, {0x1F600, 0x1F602, 1}};
    for (const BuiltFont* font : {&mac_bytes, &mac_segments, &full}) {
        const TrueTypeMetrics metrics = Read(font->Build());
        EXPECT_TRUE(metrics.failures.empty()) << Steps(metrics);
        EXPECT_FALSE(metrics.symbolic);
        EXPECT_EQ(metrics.widths['A'], 600);
        EXPECT_EQ(metrics.widths[0xE9], 700);
        EXPECT_EQ(metrics.widths[0x89], 800);
        EXPECT_EQ(metrics.widths[0x80], 250);
        EXPECT_EQ(metrics.widths['B'], 250);
    }
    // Groups of a full map out of order, overlapping, ending before they start, past the glyphs
    // or past Unicode are refused, whichever map a viewer reads.
    const std::vector<std::array<std::uint32_t, 3>> damaged_groups[] = {
        {{0xE9, 0xE9, 2}, {'A', 'A', 1}},
        {{'A', 'C', 1}, {'C', 'D', 1}},
        {{'B', 'A', 1}},
        {{'A', 'C', 2}},
        {{'A', 'A', 4}},
        {{0x10FFFF, 0x110000, 1}},
    };
    for (const auto& groups : damaged_groups) {
        BuiltFont damaged = ThreeGlyphs();
        damaged.groups = groups;
        EXPECT_EQ(Steps(Read(damaged.Build())), "cmap:9 ") << groups.front()[0];
    }
    // A font whose maps a viewer cannot read for text (Unicode platform only) is refused: its
    // widths would all be glyph 0's.
    BuiltFont unicode_platform = ThreeGlyphs();
    unicode_platform.cmap_platform = 0;
    EXPECT_EQ(Steps(Read(unicode_platform.Build())), "cmap:9 ");
}

KERBOLT_TEST_LABEL(oracle, "TrueTypeReader.TheMacintoshRomanTableMatchesAnIndependentCodec");
TEST(TrueTypeReader, TheMacintoshRomanTableMatchesAnIndependentCodec) {
    // The test font maps each Macintosh code to the glyph of its own number.
    const auto codec = testing_support::RunCommand(
        "/usr/bin/python3 -c \"import sys; sys.stdout.write(' '.join(str(ord(c)) for c in "
        "bytes(range(128, 256)).decode('mac_roman')))\"");
    ASSERT_EQ(codec.status, 0) << codec.out;
    std::istringstream points(codec.out);
    BuiltFont font = ThreeGlyphs();
    font.cmap_platform = 1;
    font.segments = {};
    font.mac_byte_map.assign(256, 0);
    font.advances.clear();
    font.glyphs.clear();
    for (int glyph = 0; glyph < 256; ++glyph) {
        font.advances.push_back(static_cast<std::uint16_t>(1000 + glyph));
        font.glyphs.emplace_back(std::nullopt);
        font.mac_byte_map[static_cast<std::size_t>(glyph)] = static_cast<std::uint8_t>(glyph);
    }
    // The code pages that hold each Macintosh character tell its width: a code of a code page
    // whose character has Macintosh code m gets 1000 + m.
    std::map<int, int> mac_of_point;
    for (int code = 128, point = 0; points >> point; ++code)
        mac_of_point[point] = code;
    ASSERT_EQ(mac_of_point.size(), 128U);
    const std::string built = font.Build();
    int checked = 0;
    for (const int charset : {0, 161, 162, 186, 204, 238}) {
        const TrueTypeMetrics metrics = Read(built, charset);
        ASSERT_TRUE(metrics.failures.empty()) << Steps(metrics);
        const auto& map = pagora::detail::GetCharsetUnicodeMap(charset);
        for (std::size_t code = 128; code < 256; ++code) {
            const auto mac = mac_of_point.find(static_cast<int>(map[code]));
            if (mac == mac_of_point.end()) continue;
            EXPECT_EQ(metrics.widths[code], 1000 + mac->second) << charset << " " << code;
            ++checked;
        }
    }
    EXPECT_GT(checked, 200);
}

} // namespace
