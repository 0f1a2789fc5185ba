// TrueType font files to the metrics of an 8-bit PDF font: a pure reader over the file's bytes.
#pragma once

#include "pdf/fonts/tables/font_tables.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pagora::detail {

// No font program is larger: its length is written as a 32-bit number. A font file the caller or
// the host names is read whole up to this size.
inline constexpr std::uint64_t kMaxFontFileBytes = 0x7FFFFFFF;

// Code points the glyph lookup covers: the highest code point of the six code pages.
inline constexpr char32_t kHighestCodePoint = 8482;

// The deepest nesting of composite glyphs the reader takes: a composite whose components are
// simple glyphs is 1 deep.
inline constexpr std::uint32_t kMaxComponentDepth = 16;

// The highest line height (ascent plus descent, 1/1000 em) a font record holds.
inline constexpr std::int64_t kMaxLineHeight = 32767;

// A step of the reading that failed, with the run-time error number it records: 9 a table that
// is missing, a value outside its table (a cut or damaged file) or outside the range viewers
// take (a unitsPerEm from 1 to 15 or 16385 to 32767, an outline or a character map whose counts,
// ends or glyphs disagree with their bytes or with the other tables, a composite glyph made of
// itself through others or nested deeper than kMaxComponentDepth), 11 a unitsPerEm of 0, 6 a
// unitsPerEm above 32767, a width beyond the 16-bit range or a line height beyond
// kMaxLineHeight.
struct TrueTypeFailure {
    int number = 0;
    const char* step = "";
};

// What a PDF simple font needs of a TrueType file, in 1/1000 em unless said otherwise. A value
// whose step failed keeps its start value (0, false or empty).
struct TrueTypeMetrics {
    float scale = 0.0F; // 1000 / unitsPerEm
    std::int32_t avg_width = 0;
    std::int32_t ascent = 0;
    std::int32_t descent = 0; // negative
    std::int32_t weight = 0;  // usWeightClass as read
    bool short_locations = false;
    std::int32_t max_width = 0;
    std::int32_t missing_width = 0; // the advance of glyph 0
    float italic_angle = 0.0F;      // degrees, to two decimals
    bool fixed_pitch = false;
    bool symbolic = false; // the Windows character map used has encoding 0
    // The font has no Unicode map: its glyphs were found through the Macintosh Roman one.
    bool mac_roman = false;
    // xMin, yMin, xMax, yMax of the glyphs of the 256 codes, always holding the origin.
    std::array<std::int32_t, 4> box{};
    std::string full_name; // the full font name, blanks dropped
    std::array<std::int16_t, 256> widths{};
    // The failed steps, each once, in the order of their last failure; empty for a sound file.
    std::vector<TrueTypeFailure> failures;
};

// Where the reader takes a font file's bytes from: a buffer held whole, or a file read in pieces
// so that a large font never stands in memory at once.
class FontBytes {
public:
    virtual ~FontBytes() = default;
    virtual std::uint64_t Size() const = 0;
    // The bytes from offset on, which lie inside Size(); they stay valid until the next call.
    virtual std::span<const std::uint8_t> Get(std::uint64_t offset, std::size_t length) = 0;
};

// Reads the tables head, hhea, maxp, hmtx, OS/2, post, cmap (the first Windows subtable of
// format 4, else of format 12, else the Macintosh Roman one), loca, glyf and name, giving each
// byte code the width of the glyph of its code point in code_page (a code from 128 up that maps
// to 0 is undefined and gets the missing width; a glyph past the font's glyph count is glyph
// 0). A directory that lists a table past the end of the file, a font without glyphs, glyph
// tables shorter than the counts they declare, or an outline or map that viewers refuse fail
// with 9, as viewers refuse such fonts.
// Each step runs even when an earlier one failed; no read leaves its table or the file. A failure
// of the source itself (a file that cannot be read) passes to the caller.
TrueTypeMetrics ReadTrueType(FontBytes& file, const CodePageMap& code_page);
TrueTypeMetrics ReadTrueType(std::span<const std::uint8_t> file, const CodePageMap& code_page);

// The Macintosh Roman code of a code point, in the revision that put the euro at 0xDB, as fonts
// with such a map have it; none for a code point outside that set.
std::optional<std::uint8_t> MacRomanCode(char32_t point);

} // namespace pagora::detail
