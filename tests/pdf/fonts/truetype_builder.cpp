/*
 * Assembles a TrueType file from the fields of a BuiltFont. Each table is built as big-endian
 * bytes and stored in a std::map keyed by tag, so the directory always comes out in sorted tag
 * order whatever order the tables were made in. Tags named in omit are dropped only after every
 * table is built, so the remaining tables still reflect all the fields. The free helpers patch,
 * read and locate big-endian values and directory entries, so tests can damage a built or real
 * file at a known position.
 */
#include "tests/pdf/fonts/truetype_builder.h"

#include <algorithm>
#include <map>
#include <utility>

namespace font_test {

namespace {

// Only the low 16 bits of value are written, high byte first; Put32 relies on this by passing each
// half.
void Put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>((value >> 8) & 0xFF);
    out += static_cast<char>(value & 0xFF);
}
void Put32(std::string& out, std::uint32_t value) {
    Put16(out, value >> 16);
    Put16(out, value & 0xFFFF);
}
std::string Zeros(std::size_t n) {
    return std::string(n, '\0');
}

// Makes a format 4 subtable from the segments, or a format 12 subtable when groups is set, inside
// a cmap with one or two encoding records.
std::string CharacterMap(const BuiltFont& font) {
    std::vector<BuiltFont::Segment> segments = font.segments;
    // The closing segment maps 0xFFFF by delta 1, which wraps to glyph 0 in 16-bit arithmetic.
    segments.push_back({0xFFFF, 0xFFFF, 1});
    const auto count = static_cast<std::uint32_t>(segments.size());
    std::string ends, starts, deltas, ranges, glyph_array;
    for (std::uint32_t s = 0; s < count; ++s) {
        const BuiltFont::Segment& segment = segments[s];
        Put16(ends, segment.end);
        Put16(starts, segment.start);
        // A negative delta is stored as its two's complement, e.g. -3 as 0xFFFD.
        Put16(deltas, static_cast<std::uint16_t>(segment.delta));
        if (segment.glyph_ids.empty()) {
            Put16(ranges, 0);
        } else {
            // From this range offset entry to the segment's first glyph id.
            Put16(ranges, 2 * (count - s) + static_cast<std::uint32_t>(glyph_array.size()));
            for (const std::uint16_t id : segment.glyph_ids)
                Put16(glyph_array, id);
        }
    }
    std::string sub;
    if (!font.groups.empty()) {
        Put16(sub, 12);
        Put16(sub, 0);
        // The format 12 length is a 16-byte header plus 12 bytes for each group of first code,
        // last code and first glyph.
        Put32(sub, static_cast<std::uint32_t>(16 + 12 * font.groups.size()));
        Put32(sub, 0);
        Put32(sub, static_cast<std::uint32_t>(font.groups.size()));
        for (const auto& group : font.groups) {
            for (const std::uint32_t value : group)
                Put32(sub, value);
        }
    } else {
        Put16(sub, 4);
        // The format 4 length is 16 bytes (a 14-byte header plus the 2-byte pad after the end
        // codes) plus four arrays of 2*count bytes, plus the glyph array; the three search fields
        // after segCountX2 are written as 0.
        Put16(sub, static_cast<std::uint32_t>(16 + 8 * count + glyph_array.size()));
        Put16(sub, 0);
        Put16(sub, 2 * count);
        Put16(sub, 0);
        Put16(sub, 0);
        Put16(sub, 0);
        sub += ends;
        // The reserved pad sits between the end codes and the start codes.
        Put16(sub, 0);
        sub += starts + deltas + ranges + glyph_array;
    }
    // Non-Windows platforms get encoding 0, while Windows uses cmap_encoding for format 4 and 10
    // for format 12.
    const std::uint16_t encoding = font.cmap_platform != 3 ? 0
                                   : font.groups.empty()   ? font.cmap_encoding
                                                           : 10;
    std::string table;
    Put16(table, 0);
    if (font.mac_byte_map.empty()) {
        Put16(table, 1);
        Put16(table, font.cmap_platform);
        Put16(table, encoding);
        // With one record, the subtable starts right after the 4-byte header and one 8-byte
        // record, at 12.
        Put32(table, 12);
        return table + sub;
    }
    std::string bytes;
    Put16(bytes, 0);
    // Format 0 is 262 bytes long: a 6-byte header and one glyph byte for each of the 256 codes;
    // codes past mac_byte_map get glyph 0.
    Put16(bytes, 262);
    Put16(bytes, 0);
    for (std::size_t code = 0; code < 256; ++code)
        bytes += static_cast<char>(code < font.mac_byte_map.size() ? font.mac_byte_map[code] : 0);
    Put16(table, 2);
    Put16(table, 1);
    Put16(table, 0);
    // With two records, the Macintosh subtable comes first at 4 + 2*8 = 20, and the other follows
    // its 262 bytes.
    Put32(table, 20);
    Put16(table, font.cmap_platform);
    Put16(table, encoding);
    Put32(table, 20 + static_cast<std::uint32_t>(bytes.size()));
    return table + bytes + sub;
}

std::string NameTable(const BuiltFont& font) {
    std::string records, storage;
    for (const BuiltFont::Name& name : font.names) {
        Put16(records, name.platform);
        Put16(records, name.encoding);
        Put16(records, name.language);
        Put16(records, name.id);
        // Each ASCII character becomes two bytes, a zero then the character, so the length is
        // twice the text size and the offsets run through the shared storage.
        Put16(records, static_cast<std::uint32_t>(2 * name.text.size()));
        Put16(records, static_cast<std::uint32_t>(storage.size()));
        for (const char c : name.text)
            Put16(storage, static_cast<unsigned char>(c));
    }
    std::string table;
    Put16(table, 0);
    Put16(table, static_cast<std::uint32_t>(font.names.size()));
    // Storage begins after the 6-byte header and the 12-byte records.
    Put16(table, static_cast<std::uint32_t>(6 + records.size()));
    return table + records + storage;
}

} // namespace

std::string BuiltFont::Build() const {
    std::map<std::string, std::string> tables;

    std::string head = Zeros(54);
    // Version 1.0 in 16.16 fixed point; every head field not patched here stays zero.
    head = Patch32(head, 0, 0x00010000);
    head = Patch32(head, 12, 0x5F0F3CF5); // the table's magic number
    head = Patch16(head, 18, units_per_em);
    head = Patch16(head, 50, static_cast<std::uint16_t>(index_to_loc_format));
    tables["head"] = head;

    std::string hhea = Zeros(36);
    hhea = Patch32(hhea, 0, 0x00010000);
    hhea = Patch16(hhea, 10, max_width);
    // numberOfHMetrics is the count of long metrics, so glyphs past it take only side bearings
    // from hmtx.
    hhea = Patch16(hhea, 34, static_cast<std::uint16_t>(advances.size()));
    tables["hhea"] = hhea;

    std::string os2 = Zeros(78);
    os2 = Patch16(os2, 2, static_cast<std::uint16_t>(avg_width));
    os2 = Patch16(os2, 4, weight);
    os2 = Patch16(os2, 74, win_ascent);
    os2 = Patch16(os2, 76, win_descent);
    tables["OS/2"] = os2;

    std::string post = Zeros(32);
    // The italic angle is written as a whole part and a fraction at 4 and 6.
    post = Patch16(post, 4, static_cast<std::uint16_t>(italic_whole));
    post = Patch16(post, 6, italic_fraction);
    post = Patch32(post, 12, fixed_pitch);
    tables["post"] = post;

    std::string hmtx;
    for (const std::uint16_t advance : advances) {
        Put16(hmtx, advance);
        // Each long metric is an advance and a zero left side bearing.
        Put16(hmtx, 0);
    }
    for (std::uint16_t i = 0; i < short_metrics; ++i)
        Put16(hmtx, short_metric_value);
    tables["hmtx"] = hmtx;

    std::string glyf, loca;
    // The short loca format stores half the byte offset, which is why every simple glyph is padded
    // to an even length.
    const auto location = [&](std::size_t at) {
        if (index_to_loc_format == 0) {
            Put16(loca, static_cast<std::uint32_t>(at / 2));
        } else {
            Put32(loca, static_cast<std::uint32_t>(at));
        }
    };
    for (const std::optional<Glyph>& glyph : glyphs) {
        location(glyf.size());
        // An empty glyph writes no bytes, so its loca entry equals the next one and its length is
        // zero.
        if (!glyph) continue;
        Put16(glyf, static_cast<std::uint16_t>(glyph->contours));
        for (const std::int16_t v : glyph->box)
            Put16(glyf, static_cast<std::uint16_t>(v));
        if (glyph->contours < 0) {
            // One component at the origin, arguments in bytes.
            Put16(glyf, 0);
            Put16(glyf, glyph->component);
            Put16(glyf, 0);
            continue;
        }
        // A contour of one point each, on the curve at the origin: ends, no instructions, the
        // flags (short coordinates, both positive) and a byte of x and of y per point.
        const auto points = static_cast<std::size_t>(glyph->contours);
        for (std::size_t i = 0; i < points; ++i)
            Put16(glyf, static_cast<std::uint32_t>(i));
        Put16(glyf, 0);
        glyf.append(points, '\x37');
        glyf.append(2 * points, '\0');
        if (glyf.size() % 2 != 0) glyf += '\0';
    }
    // The final entry marks the end of glyf, giving loca one more entry than there are glyphs.
    location(glyf.size());
    tables["glyf"] = glyf;
    tables["loca"] = loca;
    tables["cmap"] = CharacterMap(*this);
    std::string maxp;
    Put32(maxp, 0x00010000); // the version of fonts with TrueType outlines, 32 bytes long
    // glyph_count lets a test make maxp disagree with the glyphs loca actually describes.
    Put16(maxp, glyph_count.value_or(static_cast<std::uint16_t>(glyphs.size())));
    // The 6 bytes written so far plus 26 zeros make the 32-byte table.
    maxp += Zeros(26);
    tables["maxp"] = maxp;
    tables["name"] = NameTable(*this);

    for (const std::string& tag : omit)
        tables.erase(tag);

    std::string file;
    Put32(file, 0x00010000);
    // numTables follows the version; the three search fields after it are left zero.
    Put16(file, static_cast<std::uint32_t>(tables.size()));
    file += Zeros(6);
    std::string data;
    // The table data begins after the 12-byte header and one 16-byte entry per table.
    const std::size_t data_start = 12 + 16 * tables.size();
    for (const auto& [tag, bytes] : tables) {
        file += tag;
        // Checksums are written as 0.
        Put32(file, 0);
        Put32(file, static_cast<std::uint32_t>(data_start + data.size()));
        Put32(file, static_cast<std::uint32_t>(bytes.size()));
        data += bytes;
        // Each table is padded so that the next one starts on a 4-byte boundary; the length
        // recorded in the entry leaves the padding out.
        data += Zeros((4 - data.size() % 4) % 4);
    }
    return file + data;
}

std::string Patch16(std::string bytes, std::size_t at, std::uint16_t value) {
    // at() throws std::out_of_range when the position, or the byte after it, is past the end.
    bytes.at(at) = static_cast<char>(value >> 8);
    bytes.at(at + 1) = static_cast<char>(value & 0xFF);
    return bytes;
}

std::string Patch32(std::string bytes, std::size_t at, std::uint32_t value) {
    bytes = Patch16(std::move(bytes), at, static_cast<std::uint16_t>(value >> 16));
    return Patch16(std::move(bytes), at + 2, static_cast<std::uint16_t>(value & 0xFFFF));
}

std::size_t TableOffset(const std::string& file, const std::string& tag) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(file.at(at)); };
    // numTables comes from bytes 4 and 5; the first matching entry wins.
    const std::size_t count = (byte(4) << 8) | byte(5);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = 12 + 16 * i;
        if (file.compare(entry, 4, tag) == 0) {
            return (std::size_t{byte(entry + 8)} << 24) | (std::size_t{byte(entry + 9)} << 16) |
                   (std::size_t{byte(entry + 10)} << 8) | byte(entry + 11);
        }
    }
    // A result of 0 cannot be confused with a real table, since position 0 holds the file header.
    return 0;
}

std::uint32_t Read32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
    return value;
}

std::vector<std::pair<std::string, std::size_t>> Directory(const std::string& file) {
    // numTables is the top half of the 32-bit value at 4.
    const std::size_t count = Read32(file, 4) >> 16;
    std::vector<std::pair<std::string, std::size_t>> entries;
    for (std::size_t i = 0; i < count; ++i)
        entries.emplace_back(file.substr(12 + 16 * i, 4), 12 + 16 * i);
    return entries;
}

} // namespace font_test
