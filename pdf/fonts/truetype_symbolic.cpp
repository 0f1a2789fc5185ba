/*
 * Rewrites a TrueType program so that its only character map is a Windows symbol map for one code
 * page, and finds the glyph each byte code reaches. Both public functions check the version, read
 * the table directory and map the 256 codes through GlyphsOfCodes, which prefers a Unicode
 * subtable and falls back to the Macintosh Roman one. SymbolicFontProgram then builds the symbol
 * subtable from those glyphs and copies the other tables in tag order behind a new directory with
 * fresh checksums. It patches head's adjustment last, because that value depends on the whole
 * output. Every read goes through Bytes, which yields nothing past the end of the input.
 */
#include "pdf/fonts/truetype_symbolic.h"

#include "pdf/fonts/truetype.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace pagora::detail {

namespace {

struct TableRecord {
    std::uint32_t tag = 0;
    std::size_t offset = 0;
    std::size_t length = 0;
};

// Packs four characters big-endian, as the directory stores tags, so Tag("cmap") equals the raw
// tag read from a file and sorting these numbers sorts tags byte by byte.
constexpr std::uint32_t Tag(const char (&name)[5]) {
    return (std::uint32_t{static_cast<unsigned char>(name[0])} << 24) |
           (std::uint32_t{static_cast<unsigned char>(name[1])} << 16) |
           (std::uint32_t{static_cast<unsigned char>(name[2])} << 8) |
           std::uint32_t{static_cast<unsigned char>(name[3])};
}

// Reads inside the file only: a value past its end makes the whole rewrite give up.
class Bytes {
public:
    explicit Bytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    // Reads size bytes at `at` as a big-endian number; the check is split so that at + size cannot
    // overflow: at 10 with size 4 in a 12-byte file yields none.
    std::optional<std::uint32_t> Read(std::size_t at, std::size_t size) const {
        if (at > bytes_.size() || size > bytes_.size() - at) return std::nullopt;
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < size; ++i)
            value = (value << 8) | bytes_[at + i];
        return value;
    }
    std::size_t size() const { return bytes_.size(); }
    std::span<const std::uint8_t> span() const { return bytes_; }

private:
    std::span<const std::uint8_t> bytes_;
};

// Table records start at byte 12 and take 16 bytes each: tag at +0, checksum at +4 (not read),
// offset at +8 and length at +12. A count of 0, a record cut off by the end of the file or a table
// reaching past that end fails the whole directory.
std::optional<std::vector<TableRecord>> ReadDirectory(const Bytes& file) {
    const auto count = file.Read(4, 2);
    if (!count || *count == 0) return std::nullopt;
    std::vector<TableRecord> tables;
    for (std::size_t i = 0; i < *count; ++i) {
        const std::size_t entry = 12 + 16 * i;
        const auto tag = file.Read(entry, 4);
        const auto offset = file.Read(entry + 8, 4);
        const auto length = file.Read(entry + 12, 4);
        if (!tag || !offset || !length) return std::nullopt;
        if (*offset > file.size() || *length > file.size() - *offset) return std::nullopt;
        tables.push_back({*tag, *offset, *length});
    }
    return tables;
}

// The glyph of a code point in a subtable of format 12 (groups of consecutive glyphs).
std::uint32_t LookUpGroups(const Bytes& file, std::size_t sub, char32_t point) {
    const auto groups = file.Read(sub + 12, 4);
    if (!groups) return 0;
    // Groups are scanned in order rather than searched, so the first group holding the point wins;
    // a group cut off by the end of the file gives 0 without trying later groups.
    for (std::size_t g = 0; g < *groups; ++g) {
        const std::size_t at = sub + 16 + 12 * g;
        const auto first = file.Read(at, 4);
        const auto last = file.Read(at + 4, 4);
        const auto glyph = file.Read(at + 8, 4);
        if (!first || !last || !glyph) return 0;
        // The start glyph plus the distance into the group, kept to 16 bits: for a group 0x41 to
        // 0x5A starting at glyph 36, point 0x43 gives glyph 38.
        if (point >= *first && point <= *last) return (*glyph + (point - *first)) & 0xFFFF;
    }
    return 0;
}

// The glyph of a code point in a subtable of format 4 (segments with a delta or a range of
// glyph numbers).
std::uint32_t LookUpSegments(const Bytes& file, std::size_t sub, char32_t point) {
    if (point > 0xFFFF) return 0;
    const auto seg_x2 = file.Read(sub + 6, 2);
    if (!seg_x2) return 0;
    // The header stores twice the segment count. After its 14 bytes come the end codes, a 2-byte
    // pad, the start codes, the deltas and the range offsets, each array 2 * segments bytes long.
    const std::size_t segments = *seg_x2 / 2;
    for (std::size_t s = 0; s < segments; ++s) {
        const auto last = file.Read(sub + 14 + 2 * s, 2);
        if (!last) return 0;
        // Segments are sorted by end code, so the first whose end is not below the point is the
        // only one that can hold it; a point below that segment's start is unmapped.
        if (point > *last) continue;
        const auto first = file.Read(sub + 16 + 2 * (segments + s), 2);
        const auto delta = file.Read(sub + 16 + 4 * segments + 2 * s, 2);
        const std::size_t range_at = sub + 16 + 6 * segments + 2 * s;
        const auto range_offset = file.Read(range_at, 2);
        if (!first || !delta || !range_offset || point < *first) return 0;
        // Without a range offset the delta is added modulo 65536: a delta of 0xF000 takes point
        // 0x1041 to glyph 0x0041.
        if (*range_offset == 0) return (point + *delta) & 0xFFFF;
        // The range offset counts bytes from the place of that offset itself, hence range_at as
        // the base; a glyph of 0 found there stays 0 and is not shifted by the delta.
        const auto glyph = file.Read(range_at + *range_offset + 2 * (point - *first), 2);
        if (!glyph || *glyph == 0) return 0;
        return (*glyph + *delta) & 0xFFFF;
    }
    return 0;
}

// The glyph of one code point through a Unicode subtable (format 4 or 12) at `sub`; 0 where
// the map has none.
std::uint32_t LookUp(const Bytes& file, std::size_t sub, std::uint32_t format, char32_t point) {
    return format == 12 ? LookUpGroups(file, sub, point) : LookUpSegments(file, sub, point);
}

using Subtable = std::pair<std::size_t, std::uint32_t>; // its place in the file, its format

// The subtable of the character map that rank(platform, encoding, format) ranks highest, the
// first of equal rank; none where it ranks every subtable 0.
template <typename Rank>
std::optional<Subtable> BestSubtable(const Bytes& file, const TableRecord& cmap, Rank&& rank) {
    const auto count = file.Read(cmap.offset + 2, 2);
    if (!count) return std::nullopt;
    std::optional<Subtable> best;
    int best_rank = 0;
    for (std::size_t i = 0; i < *count; ++i) {
        const std::size_t record = cmap.offset + 4 + 8 * i;
        const auto platform = file.Read(record, 2);
        const auto encoding = file.Read(record + 2, 2);
        const auto offset = file.Read(record + 4, 4);
        // A record whose offset lies outside the cmap table, or whose format cannot be read, is
        // skipped rather than failing the search.
        if (!platform || !encoding || !offset || *offset >= cmap.length) continue;
        const std::size_t sub = cmap.offset + *offset;
        const auto format = file.Read(sub, 2);
        if (!format) continue;
        const int value = rank(*platform, *encoding, *format);
        // Strictly greater keeps the first of equal rank, and starting from 0 makes a rank of 0
        // mean unusable.
        if (value > best_rank) {
            best_rank = value;
            best = Subtable{sub, *format};
        }
    }
    return best;
}

// The best Unicode subtable: Windows full repertoire (3,10) format 12, then Windows BMP (3,1)
// format 4, then any Unicode-platform subtable of either format.
std::optional<Subtable> UnicodeSubtable(const Bytes& file, const TableRecord& cmap) {
    return BestSubtable(file, cmap,
                        [](std::uint32_t platform, std::uint32_t encoding, std::uint32_t format) {
                            // The ranks run from 4 to 1 in the order of the comment above; any
                            // other pairing, such as (3,1) with format 12 or (3,10) with format 4,
                            // ranks 0.
                            if (format != 4 && format != 12) return 0;
                            if (platform == 3 && encoding == 10 && format == 12) return 4;
                            if (platform == 3 && encoding == 1 && format == 4) return 3;
                            if (platform == 0) return format == 12 ? 2 : 1;
                            return 0;
                        });
}

// The Macintosh Roman subtable (1,0) of format 0, 4 or 6.
std::optional<Subtable> MacRomanSubtable(const Bytes& file, const TableRecord& cmap) {
    return BestSubtable(
        file, cmap, [](std::uint32_t platform, std::uint32_t encoding, std::uint32_t format) {
            return platform == 1 && encoding == 0 && (format == 0 || format == 4 || format == 6)
                       ? 1
                       : 0;
        });
}

void Put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>((value >> 8) & 0xFF);
    out += static_cast<char>(value & 0xFF);
}

void Put32(std::string& out, std::uint32_t value) {
    Put16(out, value >> 16);
    Put16(out, value & 0xFFFF);
}

void Set32(std::string& out, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i)
        out[at + i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
}

// Adds big-endian 32-bit words modulo 2^32 and pads the last word with zero bytes past length, so
// a 5-byte table counts as two words, the second holding one byte at its top.
std::uint32_t CheckSum(const std::string& data, std::size_t at, std::size_t length) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < length; i += 4) {
        std::uint32_t word = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const std::size_t j = at + i + k;
            word = (word << 8) | (j < at + length ? static_cast<unsigned char>(data[j]) : 0u);
        }
        sum += word;
    }
    return sum;
}

// A character map with one subtable (3,0) of format 4: one segment per mapped code, each
// reaching its glyph through the segment's delta, and the closing segment at 0xFFFF.
std::string SymbolMap(const std::array<std::uint32_t, 256>& glyphs) {
    // Each code with a glyph gets its own one-code segment at 0xF000 + code; codes are visited in
    // rising order, so start codes rise as format 4 requires.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> segments; // code, glyph
    for (std::uint32_t code = 0; code < 256; ++code) {
        if (glyphs[code] != 0) segments.emplace_back(0xF000 + code, glyphs[code]);
    }
    // The count adds one for the closing 0xFFFF segment; range is the largest power of two not
    // above count and selector its log2. Five segments give range 4 and selector 2, and the header
    // stores 8 and 2.
    const auto count = static_cast<std::uint32_t>(segments.size() + 1);
    std::uint32_t range = 1;
    std::uint32_t selector = 0;
    while (range * 2 <= count) {
        range *= 2;
        ++selector;
    }
    std::string sub;
    Put16(sub, 4);
    // 14 header bytes, the 2-byte pad and four 2-byte arrays per segment make 16 + 8 * count.
    Put16(sub, 16 + 8 * count); // length
    Put16(sub, 0);              // language
    Put16(sub, 2 * count);
    Put16(sub, 2 * range);
    Put16(sub, selector);
    Put16(sub, 2 * count - 2 * range);
    for (const auto& [code, glyph] : segments)
        Put16(sub, code);
    Put16(sub, 0xFFFF);
    Put16(sub, 0); // reserved pad
    for (const auto& [code, glyph] : segments)
        Put16(sub, code);
    Put16(sub, 0xFFFF);
    for (const auto& [code, glyph] : segments)
        Put16(sub, (glyph - code) & 0xFFFF);
    // The closing segment's delta of 1 takes 0xFFFF to glyph 0; all range offsets are written as
    // 0, so every glyph comes from its delta.
    Put16(sub, 1);
    for (std::uint32_t i = 0; i < count; ++i)
        Put16(sub, 0);

    std::string cmap;
    Put16(cmap, 0); // version
    Put16(cmap, 1); // one subtable
    Put16(cmap, 3);
    Put16(cmap, 0);
    // The subtable follows the 4-byte header and its one 8-byte record, hence offset 12.
    Put32(cmap, 12);
    return cmap + sub;
}

// The version of a single TrueType program; none for a collection, which holds several fonts,
// or an OpenType file with outlines in CFF, which is no TrueType program.
std::optional<std::uint32_t> TrueTypeVersion(const Bytes& file) {
    const auto version = file.Read(0, 4);
    if (!version || (*version != 0x00010000u && *version != Tag("true"))) return std::nullopt;
    return version;
}

// The glyph of a byte code in a Macintosh Roman subtable.
std::uint32_t LookUpMacRoman(const Bytes& file, std::size_t sub, std::uint32_t format,
                             std::uint8_t code) {
    if (format == 4) return LookUpSegments(file, sub, code);
    // Format 0 holds one glyph byte per code after a 6-byte header. Format 6 holds 16-bit glyphs
    // for the codes from first through first + entries - 1, after a 10-byte header.
    if (format == 0) return file.Read(sub + 6 + code, 1).value_or(0);
    const auto first = file.Read(sub + 6, 2);
    const auto entries = file.Read(sub + 8, 2);
    if (!first || !entries || code < *first || code - *first >= *entries) return 0;
    return file.Read(sub + 10 + 2 * std::size_t{code - *first}, 2).value_or(0);
}

std::optional<std::array<std::uint32_t, 256>> GlyphsOfCodes(const Bytes& file,
                                                            const std::vector<TableRecord>& tables,
                                                            const CodePageMap& code_page) {
    const auto cmap = std::find_if(tables.begin(), tables.end(),
                                   [](const TableRecord& t) { return t.tag == Tag("cmap"); });
    if (cmap == tables.end()) return std::nullopt;
    std::array<std::uint32_t, 256> glyphs{};
    if (const auto unicode = UnicodeSubtable(file, *cmap)) {
        for (std::size_t code = 0; code < 256; ++code) {
            if (code_page[code] != 0) {
                glyphs[code] = LookUp(file, unicode->first, unicode->second, code_page[code]);
            }
        }
        return glyphs;
    }
    // A font with only the Macintosh Roman map has the glyphs of that set: a character the set
    // lacks has none, whatever the font holds under no code.
    const auto mac = MacRomanSubtable(file, *cmap);
    if (!mac) return std::nullopt;
    for (std::size_t code = 0; code < 256; ++code) {
        const auto mac_code = code_page[code] != 0 ? MacRomanCode(code_page[code]) : std::nullopt;
        if (mac_code) glyphs[code] = LookUpMacRoman(file, mac->first, mac->second, *mac_code);
    }
    return glyphs;
}

} // namespace

std::optional<std::array<std::uint32_t, 256>> CodePageGlyphs(std::span<const std::uint8_t> bytes,
                                                             const CodePageMap& code_page) {
    const Bytes file(bytes);
    if (!TrueTypeVersion(file)) return std::nullopt;
    const auto tables = ReadDirectory(file);
    if (!tables) return std::nullopt;
    return GlyphsOfCodes(file, *tables, code_page);
}

std::string SymbolicFontProgram(std::span<const std::uint8_t> bytes, const CodePageMap& code_page) {
    const Bytes file(bytes);
    const auto version = TrueTypeVersion(file);
    if (!version) return {};
    const auto tables = ReadDirectory(file);
    if (!tables) return {};
    const auto glyphs = GlyphsOfCodes(file, *tables, code_page);
    if (!glyphs) return {};
    const std::string symbol_map = SymbolMap(*glyphs);

    // The signature is dropped, and the tables are sorted by tag, the order the directory's search
    // fields assume.
    std::vector<TableRecord> kept;
    for (const TableRecord& table : *tables) {
        if (table.tag != Tag("DSIG")) kept.push_back(table);
    }
    std::sort(kept.begin(), kept.end(),
              [](const TableRecord& a, const TableRecord& b) { return a.tag < b.tag; });
    // These are the same search fields as in SymbolMap but for 16-byte records: 10 tables give
    // 128, 3 and 32.
    const auto count = static_cast<std::uint32_t>(kept.size());
    std::uint32_t range = 1;
    std::uint32_t selector = 0;
    while (range * 2 <= count) {
        range *= 2;
        ++selector;
    }
    std::string out;
    Put32(out, *version);
    Put16(out, count);
    Put16(out, 16 * range);
    Put16(out, selector);
    Put16(out, 16 * count - 16 * range);
    // The directory is reserved as zeros and filled in entry by entry once each table's offset,
    // length and checksum are known.
    const std::size_t directory = out.size();
    out.append(16 * kept.size(), '\0');
    std::size_t head_at = 0;
    bool has_head = false;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const TableRecord& table = kept[i];
        const std::size_t at = out.size();
        std::size_t length = table.length;
        if (table.tag == Tag("cmap")) {
            out += symbol_map;
            length = symbol_map.size();
        } else {
            out.append(reinterpret_cast<const char*>(bytes.data() + table.offset), table.length);
        }
        // The adjustment is zeroed before the table's checksum is taken, so head's directory
        // checksum does not depend on it.
        if (table.tag == Tag("head") && length >= 12) {
            Set32(out, at + 8, 0); // the adjustment counts as 0 in every checksum
            head_at = at;
            has_head = true;
        }
        // Each table starts on a 4-byte boundary; the padding lies outside the recorded length,
        // and CheckSum already counts missing bytes as zero.
        while (out.size() % 4 != 0)
            out += '\0';
        const std::size_t entry = directory + 16 * i;
        Set32(out, entry, table.tag);
        Set32(out, entry + 4, CheckSum(out, at, length));
        Set32(out, entry + 8, static_cast<std::uint32_t>(at));
        Set32(out, entry + 12, static_cast<std::uint32_t>(length));
    }
    // This runs after every table and directory entry is written. The adjustment is the constant
    // minus the sum of the whole output, taken while the adjustment was 0, so the finished file
    // sums to that constant.
    if (has_head) Set32(out, head_at + 8, 0xB1B0AFBAu - CheckSum(out, 0, out.size()));
    return out;
}

} // namespace pagora::detail
