// Small TrueType files built field by field, so that each edge of the font reader can be shown
// with a font that has exactly that edge.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace font_test {

struct BuiltFont {
    std::uint16_t units_per_em = 1000;
    std::int16_t avg_width = 500;
    std::uint16_t weight = 400;
    std::uint16_t win_ascent = 800;
    std::uint16_t win_descent = 200;
    std::uint16_t max_width = 1000;
    std::int16_t index_to_loc_format = 0;
    std::int16_t italic_whole = 0;
    std::uint16_t italic_fraction = 0;
    std::uint32_t fixed_pitch = 0;
    std::uint16_t cmap_encoding = 1;
    // The platform of the segments' subtable: 3 Windows, 1 Macintosh (encoding 0, Roman codes).
    std::uint16_t cmap_platform = 3;
    // When not empty, a Macintosh Roman subtable of format 0 listed first: a glyph per code.
    std::vector<std::uint8_t> mac_byte_map;
    // When not empty, the Windows subtable is of format 12 (encoding 10) with these groups of
    // first code point, last code point and first glyph, in place of the segments.
    std::vector<std::array<std::uint32_t, 3>> groups;

    // A code point range; with glyph_ids it maps through the glyph array, else by delta.
    struct Segment {
        std::uint16_t start;
        std::uint16_t end;
        std::int16_t delta = 0;
        std::vector<std::uint16_t> glyph_ids = {};
    };
    std::vector<Segment> segments; // the closing 0xFFFF segment is added

    std::vector<std::uint16_t> advances = {500}; // the long metrics, glyph 0 first
    // Glyphs past the long metrics; their side bearings hold this value, which a reader taking
    // them for advances would show.
    std::uint16_t short_metrics = 0;
    std::uint16_t short_metric_value = 0x7777;

    struct Glyph {
        std::int16_t contours = 1;
        std::array<std::int16_t, 4> box = {}; // xMin, yMin, xMax, yMax
        std::uint16_t component = 0;          // the glyph a composite (contours < 0) is made of
    };
    std::vector<std::optional<Glyph>> glyphs; // nullopt: an empty glyph (no outline)
    // The glyph count maxp gives; the number of glyphs when not set.
    std::optional<std::uint16_t> glyph_count;

    struct Name {
        std::uint16_t platform = 3;
        std::uint16_t encoding = 1;
        std::uint16_t language = 1033;
        std::uint16_t id = 4;
        std::string text; // ASCII, stored as UTF-16BE
    };
    std::vector<Name> names = {Name{}};

    // Tables left out of the directory ("hmtx", ...).
    std::vector<std::string> omit;

    std::string Build() const;
};

// A copy of bytes with the 16-bit or 32-bit big-endian value at a position replaced.
std::string Patch16(std::string bytes, std::size_t at, std::uint16_t value);
std::string Patch32(std::string bytes, std::size_t at, std::uint32_t value);
// The position of a table in a built or real file (0 when not listed).
std::size_t TableOffset(const std::string& file, const std::string& tag);
// The 32-bit big-endian value at a position.
std::uint32_t Read32(const std::string& bytes, std::size_t at);
// The tags of a file's table directory and the positions of their entries, in its order.
std::vector<std::pair<std::string, std::size_t>> Directory(const std::string& file);

} // namespace font_test
