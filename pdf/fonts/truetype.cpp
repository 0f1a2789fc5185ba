#include "pdf/fonts/truetype.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <utility>

namespace pagora::detail {

namespace {

constexpr int kErrOverflow = 6;
constexpr int kErrSubscript = 9;
constexpr int kErrDivisionByZero = 11;

// A failed read or check inside a step; the step records it and the next step runs.
struct StepError {
    int number;
};

// A table as the directory lists it, cut to the bytes the file really holds.
struct Table {
    std::size_t offset = 0;
    std::size_t length = 0;
    bool present = false;
};

class FontFile {
public:
    explicit FontFile(FontBytes& bytes)
        : bytes_(&bytes), size_(static_cast<std::size_t>(bytes.Size())) {}

    // Big-endian values at a position inside a table. Every read is checked against the table
    // as the directory bounds it, so a wrong offset or a cut file never reads past the data.
    std::uint32_t U16(const Table& table, std::size_t at) const { return Read(table, at, 2); }
    std::int32_t S16(const Table& table, std::size_t at) const {
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(Read(table, at, 2)));
    }
    std::uint32_t U32(const Table& table, std::size_t at) const { return Read(table, at, 4); }
    std::uint8_t Byte(const Table& table, std::size_t at) const {
        return static_cast<std::uint8_t>(Read(table, at, 1));
    }

    Table Whole() const { return {0, size_, true}; }
    // The bytes of a table, which lies inside the file as Cut made it; valid until the next read.
    std::span<const std::uint8_t> Bytes(const Table& table) const {
        return bytes_->Get(table.offset, table.length);
    }
    Table Cut(std::uint64_t offset, std::uint64_t length) const {
        Table table;
        table.present = true;
        if (offset >= size_) return table; // listed, but nothing of it is in the file
        table.offset = static_cast<std::size_t>(offset);
        table.length = static_cast<std::size_t>(std::min<std::uint64_t>(length, size_ - offset));
        return table;
    }

private:
    std::uint32_t Read(const Table& table, std::size_t at, std::size_t size) const {
        if (!table.present || at > table.length || size > table.length - at) {
            throw StepError{kErrSubscript};
        }
        const std::span<const std::uint8_t> bytes = bytes_->Get(table.offset + at, size);
        std::uint32_t value = 0;
        for (const std::uint8_t byte : bytes)
            value = (value << 8) | byte;
        return value;
    }

    FontBytes* bytes_;
    std::size_t size_;
};

// A font file held whole in memory.
class HeldBytes final : public FontBytes {
public:
    explicit HeldBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    std::span<const std::uint8_t> Get(std::uint64_t offset, std::size_t length) override {
        return bytes_.subspan(static_cast<std::size_t>(offset), length);
    }

private:
    std::span<const std::uint8_t> bytes_;
};

struct Tables {
    Table os2, head, hhea, hmtx, glyf, loca, post, name, cmap, maxp;
};

// The Unicode code points of the Macintosh Roman codes 128 to 255, in the revision that put the
// euro at 0xDB, as the fonts with such a map have it.
constexpr std::array<char16_t, 128> kMacRomanHigh = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3,
    0x00E5, 0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3,
    0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA,
    0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D,
    0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE,
    0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};

constexpr std::uint32_t kTrueTypeVersion = 0x00010000;
constexpr std::uint32_t kAppleTrueTypeVersion = 0x74727565; // "true"
constexpr std::uint32_t kHeadMagic = 0x5F0F3CF5;
constexpr std::size_t kHeadSize = 54;
constexpr std::uint32_t kMaxpTrueTypeVersion = 0x00010000;
constexpr std::size_t kMaxpTrueTypeSize = 32;
constexpr std::uint32_t kHheaVersion = 0x00010000;
constexpr std::size_t kHheaSize = 36;
constexpr std::uint32_t kMinUnitsPerEm = 16;
constexpr std::uint32_t kMaxUnitsPerEm = 16384;
constexpr std::uint32_t kHighestUnicode = 0x10FFFF;

// The flags of a simple glyph's points and of a composite glyph's components.
constexpr std::uint32_t kPointXShort = 0x02;
constexpr std::uint32_t kPointYShort = 0x04;
constexpr std::uint32_t kPointRepeat = 0x08;
constexpr std::uint32_t kPointXSame = 0x10;
constexpr std::uint32_t kPointYSame = 0x20;
// The bytes of coordinates a point's flags say follow: 1 for a short value, none for one the
// same as before, else 2, for x and for y.
constexpr std::array<std::uint8_t, 256> kCoordinateBytes = [] {
    std::array<std::uint8_t, 256> sizes{};
    for (std::uint32_t flags = 0; flags < 256; ++flags) {
        const std::uint32_t x = (flags & kPointXShort) != 0  ? 1
                                : (flags & kPointXSame) != 0 ? 0
                                                             : 2;
        const std::uint32_t y = (flags & kPointYShort) != 0  ? 1
                                : (flags & kPointYSame) != 0 ? 0
                                                             : 2;
        sizes[flags] = static_cast<std::uint8_t>(x + y);
    }
    return sizes;
}();
constexpr std::uint32_t kComponentWords = 0x0001;
constexpr std::uint32_t kComponentScale = 0x0008;
constexpr std::uint32_t kComponentMore = 0x0020;
constexpr std::uint32_t kComponentXYScale = 0x0040;
constexpr std::uint32_t kComponentMatrix = 0x0080;
constexpr std::uint32_t kComponentInstructions = 0x0100;

// The glyphs of the code points a reading can ask for: those of the code page it reads for, the
// byte codes and the Macintosh Roman letters (a Macintosh map is read through both). A map is
// read into these alone: a table of every code point up to the highest would be 17 KB cleared
// and touched by every reading, a weight of its own in a fresh process.
class PointGlyphs {
public:
    explicit PointGlyphs(const CodePageMap& code_page) {
        const auto want = [&](char32_t point) {
            if (point <= kHighestCodePoint) wanted_[point / 64] |= std::uint64_t{1} << (point % 64);
        };
        for (std::size_t code = 0; code < 256; ++code) {
            want(static_cast<char32_t>(code));
            want(code_page[code]);
        }
        for (const char16_t point : kMacRomanHigh)
            want(point);
        for (std::size_t word = 0; word < kWords; ++word) {
            for (std::uint64_t bits = wanted_[word]; bits != 0; bits &= bits - 1) {
                points_.push_back(static_cast<char16_t>(
                    64 * word + static_cast<std::size_t>(std::countr_zero(bits))));
            }
        }
        glyphs_.assign(points_.size(), 0);
    }

    std::uint16_t Get(char32_t point) const {
        const std::size_t at = IndexOf(point);
        return at < points_.size() ? glyphs_[at] : std::uint16_t{0};
    }
    // A point no reading asks for is passed over.
    void Set(char32_t point, std::uint16_t glyph) {
        const std::size_t at = IndexOf(point);
        if (at < points_.size()) glyphs_[at] = glyph;
    }
    // Calls take with each point kept from first to last.
    template <typename Take> void ForEachIn(std::uint32_t first, std::uint32_t last, Take&& take) {
        if (first > last) return;
        auto at = std::lower_bound(points_.begin(), points_.end(), first);
        for (; at != points_.end() && *at <= last; ++at)
            take(static_cast<char32_t>(*at));
    }
    void Clear() { std::fill(glyphs_.begin(), glyphs_.end(), std::uint16_t{0}); }

private:
    static constexpr std::size_t kWords = kHighestCodePoint / 64 + 1;

    std::size_t IndexOf(char32_t point) const {
        if (point > kHighestCodePoint || (wanted_[point / 64] >> (point % 64) & 1) == 0)
            return points_.size();
        const auto at = std::lower_bound(points_.begin(), points_.end(), point);
        return at != points_.end() && *at == point ? static_cast<std::size_t>(at - points_.begin())
                                                   : points_.size();
    }

    std::array<std::uint64_t, kWords> wanted_{}; // a bit for each point kept
    std::vector<char16_t> points_;               // rising
    std::vector<std::uint16_t> glyphs_;
};

class Reader {
public:
    Reader(FontBytes& bytes, const CodePageMap& code_page)
        : file_(bytes), code_page_(code_page), glyphs_(code_page) {}

    TrueTypeMetrics Read() {
        ReadDirectory();
        CheckHeaders();
        Step("head", [&] {
            const std::uint32_t units = file_.U16(t_.head, 18);
            if (units == 0) throw StepError{kErrDivisionByZero};
            if (units > 32767) throw StepError{kErrOverflow};
            // Viewers refuse an em outside 16 to 16384 units and draw nothing of the font.
            if (units < kMinUnitsPerEm || units > kMaxUnitsPerEm) throw StepError{kErrSubscript};
            r_.scale = 1000.0F / static_cast<float>(units);
        });
        Step("OS/2", [&] { r_.avg_width = Scaled(file_.S16(t_.os2, 2)); });
        Step("OS/2", [&] { r_.ascent = Scaled(static_cast<std::int32_t>(file_.U16(t_.os2, 74))); });
        Step("OS/2",
             [&] { r_.descent = Scaled(-static_cast<std::int32_t>(file_.U16(t_.os2, 76))); });
        Step("OS/2", [&] {
            // The line height is kept beside the widths in 16 bits: a font taller than that
            // (usWinAscent is unsigned, up to 65535 units) is refused as one of wider glyphs is,
            // never written with a height it does not have.
            if (std::int64_t{r_.ascent} + std::llabs(std::int64_t{r_.descent}) > kMaxLineHeight)
                throw StepError{kErrOverflow};
        });
        Step("OS/2", [&] { r_.weight = static_cast<std::int32_t>(file_.U16(t_.os2, 4)); });
        Step("head", [&] { r_.short_locations = file_.S16(t_.head, 50) == 0; });
        Step("hhea",
             [&] { r_.max_width = Scaled(static_cast<std::int32_t>(file_.U16(t_.hhea, 10))); });
        Step("hmtx",
             [&] { r_.missing_width = Scaled(static_cast<std::int32_t>(file_.U16(t_.hmtx, 0))); });
        Step("hhea", [&] { long_metrics_ = file_.U16(t_.hhea, 34); });
        CheckGlyphTables();
        Step("post", [&] {
            // The fraction counts in 65535ths; the italic angles written depend on it.
            const float angle = static_cast<float>(file_.S16(t_.post, 4)) +
                                static_cast<float>(file_.U16(t_.post, 6)) / 65535.0F;
            r_.italic_angle =
                static_cast<float>(NearestEven(static_cast<double>(angle) * 100.0) / 100.0);
        });
        Step("post", [&] { r_.fixed_pitch = file_.U32(t_.post, 12) != 0; });
        CheckSegmentedMaps();
        ReadCharacterMap();
        ReadCodes();
        for (std::int32_t& value : r_.box) {
            const std::int32_t unscaled = value;
            value = 0;
            Step("glyf", [&] { value = Scaled(unscaled); });
        }
        ReadFullName();
        return std::move(r_);
    }

private:
    template <typename Action> void Step(const char* name, Action&& action) {
        try {
            action();
        } catch (const StepError& error) {
            // A damaged table fails the same step for many codes: each failure is kept once,
            // at the place of its last occurrence, so the list stays short and ends as the
            // reading did.
            auto& failures = r_.failures;
            std::erase_if(failures, [&](const TrueTypeFailure& f) {
                return f.number == error.number && std::string_view(f.step) == name;
            });
            failures.push_back({error.number, name});
        }
    }

    // Scale × value, rounded half to even.
    std::int32_t Scaled(std::int32_t value) const {
        const float product = r_.scale * static_cast<float>(value);
        return static_cast<std::int32_t>(NearestEven(static_cast<double>(product)));
    }

    // The directory must describe a TrueType outline font and every table it lists must lie
    // within the file: viewers refuse a font whose tables run past its end (and substitute
    // another), so such a table is a failure even where the reader itself needs none of its
    // bytes. A table past the end is left out, so that the steps reading it fail too.
    void ReadDirectory() {
        const Table whole = file_.Whole();
        Step("table directory", [&] {
            const std::uint32_t version = file_.U32(whole, 0);
            const std::uint32_t count = file_.U16(whole, 4);
            // Other outlines (compact font format) or a collection of fonts: no TrueType font.
            if ((version != kTrueTypeVersion && version != kAppleTrueTypeVersion) || count == 0)
                directory_damaged_ = true;
            directory_end_ = 12 + 16 * std::size_t{count};
            for (std::uint32_t i = 0; i < count; ++i)
                ReadDirectoryEntry(whole, 12 + 16 * static_cast<std::size_t>(i));
            if (directory_damaged_) throw StepError{kErrSubscript};
        });
    }

    // The tag of a directory entry without its padding blanks.
    std::string EntryTag(const Table& whole, std::size_t entry) const {
        std::string tag;
        for (std::size_t k = 0; k < 4; ++k) {
            tag += static_cast<char>(file_.Byte(whole, entry + k));
        }
        while (!tag.empty() && tag.back() == ' ')
            tag.pop_back();
        while (!tag.empty() && tag.front() == ' ')
            tag.erase(0, 1);
        return tag;
    }

    // Keeps the table of one directory entry where the reader needs it.
    void ReadDirectoryEntry(const Table& whole, std::size_t entry) {
        const std::string tag = EntryTag(whole, entry);
        const std::uint64_t offset = file_.U32(whole, entry + 8);
        const std::uint64_t length = file_.U32(whole, entry + 12);
        // A table over the directory itself is a damaged offset: its bytes are another's.
        const bool inside = offset + length <= whole.length &&
                            (length == 0 || offset >= std::uint64_t{directory_end_});
        const Table table = inside ? file_.Cut(offset, length) : Table{};
        for (auto [wanted, slot] :
             {std::pair{"OS/2", &t_.os2}, std::pair{"head", &t_.head}, std::pair{"hhea", &t_.hhea},
              std::pair{"hmtx", &t_.hmtx}, std::pair{"glyf", &t_.glyf}, std::pair{"loca", &t_.loca},
              std::pair{"post", &t_.post}, std::pair{"name", &t_.name}, std::pair{"cmap", &t_.cmap},
              std::pair{"maxp", &t_.maxp}}) {
            if (tag == wanted) *slot = table;
        }
        if (!inside) directory_damaged_ = true;
    }

    // The fixed headers that tell a table for what it is: a table whose offset or length was
    // damaged holds other bytes there, which viewers read as sizes and formats of their own.
    void CheckHeaders() {
        Step("head", [&] {
            const std::int32_t format = file_.S16(t_.head, 50);
            if (t_.head.length < kHeadSize || file_.U32(t_.head, 12) != kHeadMagic ||
                (format != 0 && format != 1)) {
                throw StepError{kErrSubscript};
            }
        });
        Step("maxp", [&] {
            if (t_.maxp.length < kMaxpTrueTypeSize ||
                file_.U32(t_.maxp, 0) != kMaxpTrueTypeVersion) {
                throw StepError{kErrSubscript};
            }
        });
        Step("hhea", [&] {
            if (t_.hhea.length < kHheaSize || file_.U32(t_.hhea, 0) != kHheaVersion)
                throw StepError{kErrSubscript};
        });
    }

    // What a viewer checks before it draws a glyph: a glyph count, a long metric for glyph 0 at
    // least and all the long metrics hhea promises, no more of them than glyphs, and outlines
    // to locate.
    void CheckGlyphTables() {
        Step("maxp", [&] {
            glyph_count_ = file_.U16(t_.maxp, 4);
            if (glyph_count_ == 0) throw StepError{kErrSubscript};
        });
        Step("hhea", [&] {
            if (long_metrics_ == 0 || long_metrics_ > std::max(glyph_count_, 1U) ||
                !t_.hmtx.present || 4 * std::size_t{long_metrics_} > t_.hmtx.length) {
                throw StepError{kErrSubscript};
            }
        });
        Step("loca", [&] { CheckLocations(); });
        Step("glyf", [&] {
            if (!t_.glyf.present) throw StepError{kErrSubscript};
            if (locations_sound_) CheckOutlines();
        });
    }

    // The location table holds one entry per glyph and the end of the last, in the format head
    // names: a glyph count or a format that disagrees with its length (a damaged count, a
    // flipped format) has viewers read outlines at places that hold none. Every location lies
    // inside glyf, none before the one ahead of it, and each outline starts with a header
    // whose box is a box.
    void CheckLocations() {
        const std::size_t entry = r_.short_locations ? 2 : 4;
        const std::size_t needed = (std::size_t{glyph_count_} + 1) * entry;
        // Up to three bytes more are the padding of the table to four.
        if (!t_.loca.present || needed > t_.loca.length || t_.loca.length - needed > 3)
            throw StepError{kErrSubscript};
        // Read once into numbers: the outlines' walk takes two of them per glyph.
        const std::span<const std::uint8_t> table = file_.Bytes(t_.loca);
        locations_.resize(std::size_t{glyph_count_} + 1);
        for (std::size_t glyph = 0; glyph <= glyph_count_; ++glyph) {
            const std::size_t place =
                r_.short_locations ? 2 * Word(table, 2 * glyph)
                                   : Word(table, 4 * glyph) << 16 | Word(table, 4 * glyph + 2);
            locations_[glyph] = static_cast<std::uint32_t>(place);
        }
        std::size_t start = locations_[0];
        for (std::uint32_t glyph = 0; glyph < glyph_count_; ++glyph) {
            const std::size_t end = locations_[glyph + 1];
            if (end < start || end > t_.glyf.length) throw StepError{kErrSubscript};
            start = end;
        }
        locations_sound_ = true;
    }

    // Every outline as a viewer reads it before it draws: a header whose box is a box, then the
    // contours' ends, instructions, flags and coordinates of a simple glyph, or the components of
    // a composite one, all inside the glyph's own bytes. A count damaged (30000 contours in a
    // glyph of a few hundred bytes) has viewers refuse the outline and draw nothing.
    void CheckOutlines() {
        components_.clear();
        for (std::uint32_t glyph = 0; glyph < glyph_count_; ++glyph) {
            const std::size_t start = locations_[glyph];
            const std::size_t end = locations_[glyph + 1];
            if (end > start)
                CheckOutline(glyph, file_.Bytes({t_.glyf.offset + start, end - start, true}));
        }
        if (!components_.empty()) CheckComponentDepths();
    }

    // A composite glyph is drawn by drawing its components, which may be composite in turn: one
    // made of itself through others (A of B, B of A) never ends, and viewers refuse one nested
    // deeper than a few levels. Each glyph's depth is found once, the walk never deeper than
    // the limit, so a loop is caught as a depth past it.
    void CheckComponentDepths() const {
        // The components of each composite glyph, in one list ordered by glyph (the outlines
        // are walked in glyph order): first[g] to first[g + 1] are glyph g's.
        std::vector<std::uint32_t> first(std::size_t{glyph_count_} + 1, 0);
        for (const auto& [glyph, component] : components_)
            ++first[std::size_t{glyph} + 1];
        for (std::size_t g = 0; g < glyph_count_; ++g)
            first[g + 1] += first[g];
        constexpr std::uint8_t kUnknown = 0xFF;
        std::vector<std::uint8_t> depths(glyph_count_, kUnknown);
        const auto depth = [&](const auto& self, std::uint32_t glyph,
                               std::uint32_t level) -> std::uint32_t {
            if (depths[glyph] != kUnknown) return depths[glyph];
            if (level > kMaxComponentDepth) throw StepError{kErrSubscript};
            std::uint32_t deepest = 0;
            for (std::uint32_t i = first[glyph]; i < first[glyph + 1]; ++i) {
                deepest = std::max(deepest, 1 + self(self, components_[i].second, level + 1));
            }
            if (deepest > kMaxComponentDepth) throw StepError{kErrSubscript};
            depths[glyph] = static_cast<std::uint8_t>(deepest);
            return deepest;
        };
        for (const auto& [glyph, component] : components_)
            depth(depth, glyph, 0);
    }

    // The glyph's bytes are read in place, each read checked: every glyph of the font is walked,
    // so a check per value through the table reader would cost more than the rest of the
    // reading.
    void CheckOutline(std::uint32_t glyph, std::span<const std::uint8_t> g) {
        if (g.size() < 10) throw StepError{kErrSubscript};
        const auto value = [&](std::size_t at) {
            return static_cast<std::int16_t>(static_cast<std::uint16_t>(Word(g, at)));
        };
        const std::int32_t contours = value(0);
        if (contours < -1 || value(2) > value(6) || value(4) > value(8))
            throw StepError{kErrSubscript};
        if (contours >= 0) {
            CheckSimpleOutline(g, static_cast<std::size_t>(contours));
        } else {
            CheckCompositeOutline(glyph, g);
        }
    }

    // Each contour ends after the one before; the flags, a repeat never running past the last
    // point, say how many bytes of coordinates follow, and they follow inside the glyph.
    void CheckSimpleOutline(std::span<const std::uint8_t> g, std::size_t contours) const {
        std::size_t at = 10 + 2 * contours;
        if (at + 2 > g.size()) throw StepError{kErrSubscript};
        const std::size_t points = PointCount(g, contours);
        at += 2 + Word(g, at);
        const std::size_t coordinates = CoordinateBytes(g, at, points);
        if (at > g.size() || coordinates > g.size() - at) throw StepError{kErrSubscript};
    }

    static std::size_t Word(std::span<const std::uint8_t> g, std::size_t at) {
        return static_cast<std::size_t>(g[at]) << 8 | g[at + 1];
    }

    // The points of a simple glyph whose contour ends lie inside it: each contour ends after the
    // one before.
    static std::size_t PointCount(std::span<const std::uint8_t> g, std::size_t contours) {
        std::size_t points = 0;
        for (std::size_t i = 0; i < contours; ++i) {
            const std::size_t end = Word(g, 10 + 2 * i);
            if (end < points) throw StepError{kErrSubscript};
            points = end + 1;
        }
        return points;
    }

    // Walks the flags of `points` points from `at`, a repeat never running past the last point,
    // and returns how many bytes of coordinates they say follow. Every glyph's flags are walked,
    // so the bytes each flag gives its point come from a table rather than from its bits one by
    // one, and a run of flags without repeats is taken in one tight loop.
    static std::size_t CoordinateBytes(std::span<const std::uint8_t> g, std::size_t& at,
                                       std::size_t points) {
        const std::uint8_t* bytes = g.data();
        const std::size_t size = g.size();
        std::size_t coordinates = 0;
        std::size_t point = 0;
        while (point < points) {
            if (at >= size) throw StepError{kErrSubscript};
            const std::size_t run = std::min(points - point, size - at);
            std::size_t taken = 0;
            while (taken < run && (bytes[at + taken] & kPointRepeat) == 0) {
                coordinates += kCoordinateBytes[bytes[at + taken]];
                ++taken;
            }
            at += taken;
            point += taken;
            if (taken == run) continue;
            // A flag with a repeat count after it.
            const std::uint32_t flags = bytes[at++];
            if (at >= size) throw StepError{kErrSubscript};
            const std::size_t repeat = std::size_t{1} + bytes[at++];
            if (repeat > points - point) throw StepError{kErrSubscript};
            coordinates += repeat * kCoordinateBytes[flags];
            point += repeat;
        }
        return coordinates;
    }

    // Each component names another glyph of the font, and its arguments, its scale and the
    // instructions after the last lie inside the glyph.
    void CheckCompositeOutline(std::uint32_t glyph, std::span<const std::uint8_t> g) {
        std::size_t at = 10;
        std::uint32_t flags = 0;
        do {
            if (at + 4 > g.size()) throw StepError{kErrSubscript};
            flags = static_cast<std::uint32_t>(Word(g, at));
            const auto component = static_cast<std::uint32_t>(Word(g, at + 2));
            if (component >= glyph_count_ || component == glyph) throw StepError{kErrSubscript};
            components_.emplace_back(glyph, component);
            at += 4 + ((flags & kComponentWords) != 0 ? 4 : 2);
            if ((flags & kComponentScale) != 0) {
                at += 2;
            } else if ((flags & kComponentXYScale) != 0) {
                at += 4;
            } else if ((flags & kComponentMatrix) != 0) {
                at += 8;
            }
            if (at > g.size()) throw StepError{kErrSubscript};
        } while ((flags & kComponentMore) != 0);
        if ((flags & kComponentInstructions) != 0) {
            if (at + 2 > g.size()) throw StepError{kErrSubscript};
            const std::size_t instructions = Word(g, at);
            if (instructions > g.size() - at - 2) throw StepError{kErrSubscript};
        }
    }

    // Every segmented map of the font (formats 4 and 12), whichever platform a viewer takes it
    // for: segments in ascending order, none overlapping the one before, the last of format 4
    // ending at 0xFFFF. Viewers search them by halves; out of order, each finds another glyph for
    // a character.
    void CheckSegmentedMaps() {
        Step("cmap", [&] {
            const Table& c = t_.cmap;
            const std::uint32_t count = file_.U16(c, 2);
            for (std::uint32_t i = 0; i < count; ++i) {
                const std::size_t sub = file_.U32(c, 4 + 8 * static_cast<std::size_t>(i) + 4);
                const std::uint32_t format = file_.U16(c, sub);
                if (format == 4) CheckFormat4(sub);
                if (format == 12) CheckFormat12(sub);
            }
        });
    }

    // A map of format 12: its groups inside the length it gives itself, each beginning after the
    // one before ends and ending no sooner than it begins, within Unicode, and naming glyphs the
    // font has.
    void CheckFormat12(std::size_t sub) const {
        const Table& c = t_.cmap;
        constexpr std::size_t kHeader = 16;
        constexpr std::size_t kGroup = 12;
        const std::size_t length = file_.U32(c, sub + 4);
        const std::size_t groups = file_.U32(c, sub + 12);
        if (length < kHeader || length > c.length - sub || groups > (length - kHeader) / kGroup)
            throw StepError{kErrSubscript};
        std::int64_t previous_end = -1;
        for (std::size_t g = 0; g < groups; ++g) {
            const std::size_t at = sub + kHeader + kGroup * g;
            const std::uint32_t first = file_.U32(c, at);
            const std::uint32_t last = file_.U32(c, at + 4);
            const std::uint32_t glyph = file_.U32(c, at + 8);
            if (first > last || std::int64_t{first} <= previous_end || last > kHighestUnicode ||
                glyph >= glyph_count_ || last - first >= glyph_count_ - glyph) {
                throw StepError{kErrSubscript};
            }
            previous_end = last;
        }
    }

    void CheckFormat4(std::size_t sub) const {
        const Table& c = t_.cmap;
        const std::uint32_t doubled = file_.U16(c, sub + 6);
        if (doubled == 0 || doubled % 2 != 0) throw StepError{kErrSubscript};
        const std::size_t segments = doubled / 2;
        std::int64_t previous_end = -1;
        for (std::size_t s = 0; s < segments; ++s) {
            const std::uint32_t last = file_.U16(c, sub + 14 + 2 * s);
            const std::uint32_t first = file_.U16(c, sub + 16 + 2 * (segments + s));
            if (first > last || std::int64_t{first} <= previous_end) throw StepError{kErrSubscript};
            previous_end = last;
        }
        if (previous_end != 0xFFFF) throw StepError{kErrSubscript};
    }

    // The character map a viewer reads for a simple font: the first Windows subtable of format
    // 4, else the first Windows subtable of format 12, else the Macintosh Roman one (formats 0,
    // 4 and 6), expanded into a glyph number per code point. A font with none of them would
    // give every character the width of glyph 0 while the viewer draws other glyphs.
    // The subtables a font without a Windows Unicode map of format 4 falls back on.
    struct FallbackMaps {
        std::size_t format12 = 0;
        bool format12_symbolic = false;
        std::size_t mac = 0;
        std::uint32_t mac_format = 0;
    };

    void ReadCharacterMap() {
        Step("cmap", [&] {
            const Table& c = t_.cmap;
            const std::uint32_t count = file_.U16(c, 2);
            FallbackMaps fallback;
            for (std::uint32_t i = 0; i < count; ++i) {
                const std::size_t record = 4 + 8 * static_cast<std::size_t>(i);
                const std::uint32_t platform = file_.U16(c, record);
                const std::uint32_t encoding = file_.U16(c, record + 2);
                const std::size_t sub = file_.U32(c, record + 4);
                if (platform == 1 && encoding == 0) {
                    NoteMacRoman(fallback, sub);
                    continue;
                }
                if (platform != 3) continue;
                const std::uint32_t format = file_.U16(c, sub);
                if (format == 12 && fallback.format12 == 0) {
                    fallback.format12 = sub;
                    fallback.format12_symbolic = encoding == 0;
                }
                if (format != 4) continue;
                r_.symbolic = encoding == 0;
                ReadFormat4(sub);
                return;
            }
            ReadFallbackMap(fallback);
        });
    }

    void NoteMacRoman(FallbackMaps& fallback, std::size_t sub) const {
        const std::uint32_t format = file_.U16(t_.cmap, sub);
        if (fallback.mac == 0 && (format == 0 || format == 4 || format == 6)) {
            fallback.mac = sub;
            fallback.mac_format = format;
        }
    }

    void ReadFallbackMap(const FallbackMaps& fallback) {
        if (fallback.format12 != 0) {
            r_.symbolic = fallback.format12_symbolic;
            ReadFormat12(fallback.format12);
        } else if (fallback.mac != 0) {
            r_.mac_roman = true;
            ReadMacRoman(fallback.mac, fallback.mac_format);
        } else {
            throw StepError{kErrSubscript};
        }
    }

    void ReadFormat12(std::size_t sub) {
        const Table& c = t_.cmap;
        const std::uint32_t groups = file_.U32(c, sub + 12);
        for (std::uint32_t g = 0; g < groups; ++g) {
            const std::size_t at = sub + 16 + 12 * std::size_t{g};
            const std::uint32_t first = file_.U32(c, at);
            const std::uint32_t last =
                std::min<std::uint32_t>(file_.U32(c, at + 4), kHighestCodePoint);
            const std::uint32_t glyph = file_.U32(c, at + 8);
            glyphs_.ForEachIn(first, last, [&](char32_t u) {
                glyphs_.Set(u, static_cast<std::uint16_t>((glyph + (u - first)) & 0xFFFF));
            });
            // Groups are sorted: once one passes the code points kept, the rest do too.
            if (first > kHighestCodePoint) return;
        }
    }

    // A Macintosh Roman subtable maps byte codes; each is kept under its code point.
    void ReadMacRoman(std::size_t sub, std::uint32_t format) {
        const Table& c = t_.cmap;
        std::array<std::uint16_t, 256> by_code{};
        if (format == 0) {
            for (std::size_t code = 0; code < 256; ++code)
                by_code[code] = file_.Byte(c, sub + 6 + code);
        } else if (format == 6) {
            const std::uint32_t first = file_.U16(c, sub + 6);
            const std::uint32_t entries = file_.U16(c, sub + 8);
            for (std::uint32_t i = 0; i < entries && first + i < 256; ++i)
                by_code[first + i] = static_cast<std::uint16_t>(file_.U16(c, sub + 10 + 2 * i));
        } else {
            ReadFormat4(sub);
            for (std::size_t code = 0; code < 256; ++code)
                by_code[code] = glyphs_.Get(static_cast<char32_t>(code));
            glyphs_.Clear();
        }
        for (std::size_t code = 0; code < 256; ++code) {
            const char32_t point =
                code < 128 ? static_cast<char32_t>(code) : kMacRomanHigh[code - 128];
            glyphs_.Set(point, by_code[code]);
        }
    }

    void ReadFormat4(std::size_t sub) {
        const Table& c = t_.cmap;
        const std::size_t segments = file_.U16(c, sub + 6) / 2;
        for (std::size_t s = 0; s < segments; ++s) {
            std::uint32_t last = file_.U16(c, sub + 14 + 2 * s);
            const std::uint32_t first = file_.U16(c, sub + 16 + 2 * (segments + s));
            const std::int32_t delta = file_.S16(c, sub + 16 + 4 * segments + 2 * s);
            const std::size_t range_at = sub + 16 + 6 * segments + 2 * s;
            const std::uint32_t range_offset = file_.U16(c, range_at);
            const bool reaches_end = last >= kHighestCodePoint;
            if (reaches_end) last = kHighestCodePoint;
            // A glyph read that fails gives up only its own segment.
            Step("cmap", [&] {
                if (range_offset == 0) {
                    // Nothing is read per point: only the points kept are worked out.
                    glyphs_.ForEachIn(first, last, [&](char32_t u) {
                        const auto glyph =
                            static_cast<std::uint32_t>(delta + static_cast<std::int32_t>(u));
                        glyphs_.Set(u, static_cast<std::uint16_t>(glyph & 0xFFFF));
                    });
                    return;
                }
                for (std::uint32_t u = first; u <= last; ++u) {
                    std::uint32_t glyph = 0;
                    const std::uint32_t g = file_.U16(c, range_at + 2 * (u - first) + range_offset);
                    if (g != 0)
                        glyph = static_cast<std::uint32_t>(static_cast<std::int32_t>(g) + delta);
                    glyphs_.Set(u, static_cast<std::uint16_t>(glyph & 0xFFFF));
                }
            });
            if (reaches_end) return;
        }
    }

    // The header of a glyph as the box of the codes reads it: none for an empty glyph (the
    // space, whose position holds the next glyph's bytes) or a composite one (not measured),
    // else its box; failed holds the number of a read that failed. Held in 16 bits, as the file
    // holds them: the headers of all 256 codes lie on the stack at once, and a fresh process
    // pays a page fault for each page of stack it reaches for the first time.
    struct GlyphHeader {
        std::int16_t failed = 0;
        bool measured = false;
        std::array<std::int16_t, 4> box{};
    };

    // Each code's width from its glyph's metric and the box widened by its glyph's header, the
    // failures recorded in the codes' order. The headers are read first in the order the glyphs
    // lie in the file, so that a file read in pieces is read forward once and not once per code.
    void ReadCodes() {
        std::array<std::uint32_t, 256> glyphs{};
        std::array<bool, 256> defined{};
        for (std::size_t code = 0; code < 256; ++code) {
            const char32_t point = code_page_[code];
            // A code from 128 up that the code page leaves undefined gets the missing width.
            defined[code] = code < 128 || point != 0;
            std::uint32_t glyph = glyphs_.Get(point);
            // A glyph number past the font's glyphs is drawn as glyph 0.
            if (glyph >= glyph_count_) glyph = 0;
            glyphs[code] = glyph;
        }
        std::array<std::uint8_t, 256> order{};
        for (std::size_t code = 0; code < 256; ++code)
            order[code] = static_cast<std::uint8_t>(code);
        std::stable_sort(order.begin(), order.end(),
                         [&](std::uint8_t a, std::uint8_t b) { return glyphs[a] < glyphs[b]; });
        std::array<GlyphHeader, 256> headers{};
        for (std::size_t i = 0; i < 256; ++i) {
            const std::uint8_t code = order[i];
            if (!defined[code]) continue;
            const bool same =
                i > 0 && glyphs[order[i - 1]] == glyphs[code] && defined[order[i - 1]];
            headers[code] = same ? headers[order[i - 1]] : ReadGlyphHeader(glyphs[code]);
        }
        for (std::size_t code = 0; code < 256; ++code) {
            if (!defined[code]) {
                Step("hmtx", [&] { r_.widths[code] = Width(r_.missing_width); });
                continue;
            }
            Step("hmtx", [&] {
                // Glyphs beyond the long metrics share the last one's advance: what follows the
                // long metrics in the table are side bearings, not advances.
                std::uint32_t metric = glyphs[code];
                if (long_metrics_ > 0) metric = std::min(metric, long_metrics_ - 1);
                const auto advance =
                    static_cast<std::int32_t>(file_.U16(t_.hmtx, 4 * std::size_t{metric}));
                r_.widths[code] = Width(Scaled(advance));
            });
            Step("loca", [&] { WidenBox(headers[code]); });
        }
    }

    std::int16_t Width(std::int32_t value) const {
        if (value < std::numeric_limits<std::int16_t>::min() ||
            value > std::numeric_limits<std::int16_t>::max()) {
            throw StepError{kErrOverflow};
        }
        return static_cast<std::int16_t>(value);
    }

    GlyphHeader ReadGlyphHeader(std::uint32_t glyph) const {
        GlyphHeader header;
        try {
            std::size_t start = 0;
            std::size_t end = 0;
            if (r_.short_locations) {
                start = 2 * std::size_t{file_.U16(t_.loca, 2 * std::size_t{glyph})};
                end = 2 * std::size_t{file_.U16(t_.loca, 2 * std::size_t{glyph} + 2)};
            } else {
                start = file_.U32(t_.loca, 4 * std::size_t{glyph});
                end = file_.U32(t_.loca, 4 * std::size_t{glyph} + 4);
            }
            if (end <= start) return header;
            if (file_.S16(t_.glyf, start) < 0) return header;
            const auto s16 = [&](std::size_t at) {
                return static_cast<std::int16_t>(file_.S16(t_.glyf, at));
            };
            header.box = {s16(start + 2), s16(start + 4), s16(start + 6), s16(start + 8)};
            header.measured = true;
        } catch (const StepError& error) {
            header.failed = static_cast<std::int16_t>(error.number);
        }
        return header;
    }

    void WidenBox(const GlyphHeader& header) {
        if (header.failed != 0) throw StepError{header.failed};
        if (!header.measured) return;
        r_.box[0] = std::min<std::int32_t>(r_.box[0], header.box[0]);
        r_.box[1] = std::min<std::int32_t>(r_.box[1], header.box[1]);
        r_.box[2] = std::max<std::int32_t>(r_.box[2], header.box[2]);
        r_.box[3] = std::max<std::int32_t>(r_.box[3], header.box[3]);
    }

    void ReadFullName() {
        Step("name", [&] {
            const Table& n = t_.name;
            const std::uint32_t count = file_.U16(n, 2);
            const std::size_t storage = file_.U16(n, 4);
            const std::uint32_t wanted_encoding = r_.symbolic ? 0 : 1;
            bool taken = false;
            for (std::uint32_t i = 0; i < count; ++i) {
                const std::size_t record = 6 + 12 * static_cast<std::size_t>(i);
                if (file_.U16(n, record) != 3 || file_.U16(n, record + 2) != wanted_encoding ||
                    file_.U16(n, record + 6) != 4) {
                    continue;
                }
                const std::uint32_t language = file_.U16(n, record + 4);
                const bool english = language == 1033 || language == 2057 || language == 3081 ||
                                     language == 4105 || language == 5129 || language == 6153;
                if (taken && !english) continue;
                const std::size_t length = file_.U16(n, record + 8);
                const std::size_t at = storage + file_.U16(n, record + 10);
                std::string text;
                for (std::size_t j = 1; j < length; j += 2) {
                    const auto c = static_cast<char>(file_.Byte(n, at + j));
                    // Blanks are dropped from the name; a zero byte can be in no PDF name.
                    if (c != ' ' && c != '\0') text += c;
                }
                r_.full_name = std::move(text);
                if (taken) return;
                taken = true;
            }
        });
    }

    FontFile file_;
    const CodePageMap& code_page_;
    Tables t_;
    std::uint32_t long_metrics_ = 0;
    std::uint32_t glyph_count_ = 0;
    bool directory_damaged_ = false;
    bool locations_sound_ = false;
    std::vector<std::uint32_t> locations_; // the glyphs' places in glyf, once loca is read
    // Each composite glyph's components, as (glyph, component), in glyph order.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> components_;
    std::size_t directory_end_ = 0;
    PointGlyphs glyphs_;
    TrueTypeMetrics r_;
};

} // namespace

TrueTypeMetrics ReadTrueType(FontBytes& file, const CodePageMap& code_page) {
    return Reader(file, code_page).Read();
}

TrueTypeMetrics ReadTrueType(std::span<const std::uint8_t> file, const CodePageMap& code_page) {
    HeldBytes held(file);
    return Reader(held, code_page).Read();
}

std::optional<std::uint8_t> MacRomanCode(char32_t point) {
    if (point < 128) return static_cast<std::uint8_t>(point);
    for (std::size_t i = 0; i < kMacRomanHigh.size(); ++i) {
        if (kMacRomanHigh[i] == point) return static_cast<std::uint8_t>(128 + i);
    }
    return std::nullopt;
}

} // namespace pagora::detail
