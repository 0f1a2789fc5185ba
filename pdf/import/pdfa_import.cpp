#include "pdf/import/pdfa_import.h"

#include "pdf/fonts/code_pages.h"
#include "pdf/fonts/truetype.h"
#include "pdf/import/object_syntax.h"
#include "pdf/import/scanner.h"
#include "pdf/writer/syntax_limits.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace pagora::detail {

namespace {

using Spelling = std::pair<std::string_view, std::string_view>;

// Inline images name their keys, colour spaces and filters by abbreviations.
constexpr std::array kInlineKeys{
    Spelling{"/BPC", "/BitsPerComponent"},
    Spelling{"/CS", "/ColorSpace"},
    Spelling{"/D", "/Decode"},
    Spelling{"/DP", "/DecodeParms"},
    Spelling{"/F", "/Filter"},
    Spelling{"/H", "/Height"},
    Spelling{"/IM", "/ImageMask"},
    Spelling{"/I", "/Interpolate"},
    Spelling{"/W", "/Width"},
};
constexpr std::array kInlineValues{
    Spelling{"/G", "/DeviceGray"},       Spelling{"/RGB", "/DeviceRGB"},
    Spelling{"/CMYK", "/DeviceCMYK"},    Spelling{"/I", "/Indexed"},
    Spelling{"/AHx", "/ASCIIHexDecode"}, Spelling{"/A85", "/ASCII85Decode"},
    Spelling{"/LZW", "/LZWDecode"},      Spelling{"/Fl", "/FlateDecode"},
    Spelling{"/RL", "/RunLengthDecode"}, Spelling{"/CCF", "/CCITTFaxDecode"},
    Spelling{"/DCT", "/DCTDecode"},
};

template <std::size_t N>
void SpellOut(std::string& name, const std::array<Spelling, N>& spellings) {
    for (const auto& [short_name, full_name] : spellings)
        if (name == short_name) name = full_name;
}

// The names between "BI" and "ID" written out in full, keys and values told apart by their
// places in the dictionary, so that the rules for images and filters read them as they are.
void SpellOutInlineImages(std::vector<ScanToken>& tokens) {
    bool inside = false, key = true;
    int depth = 0;
    for (ScanToken& token : tokens) {
        const bool keyword = token.kind == ScanTokenKind::kKeyword;
        if (keyword && (token.text == "BI" || token.text == "ID")) {
            inside = token.text == "BI";
            key = true;
            depth = 0;
            continue;
        }
        if (!inside) continue;
        if (token.kind == ScanTokenKind::kBracket) {
            depth += token.text == "[" || token.text == "<<" ? 1 : -1;
            if (depth <= 0) depth = 0, key = true;
            continue;
        }
        if (token.kind == ScanTokenKind::kName && key && depth == 0)
            SpellOut(token.text, kInlineKeys);
        else if (token.kind == ScanTokenKind::kName)
            SpellOut(token.text, kInlineValues);
        if (depth == 0) key = !key;
    }
}

bool IsOne(std::string_view number) {
    return number == "1" || number == "1.0" || number == "1." || number == "1.00" ||
           number == "1.000";
}

bool KnownIntent(std::string_view name) {
    return name == "/Perceptual" || name == "/RelativeColorimetric" || name == "/Saturation" ||
           name == "/AbsoluteColorimetric";
}

// Names that no archival file may hold whatever follows them.
constexpr std::array kForbiddenNames{
    Spelling{"/LZWDecode", "LZW-compressed data"},
    Spelling{"/JPXDecode", "a JPEG 2000 picture"},
    Spelling{"/DeviceCMYK", "colours in CMYK"},
    Spelling{"/JavaScript", "an action no archival file may hold"},
    Spelling{"/Launch", "an action no archival file may hold"},
    Spelling{"/Movie", "an action no archival file may hold"},
    Spelling{"/Sound", "an action no archival file may hold"},
    Spelling{"/EmbeddedFile", "an embedded file"},
    Spelling{"/EmbeddedFiles", "an embedded file"},
    // A file specification marks the file it embeds by this key, whatever else it writes.
    Spelling{"/EF", "an embedded file"},
    Spelling{"/TR", "a transfer function"},
    Spelling{"/OPI", "PostScript"},
    Spelling{"/PS", "PostScript"},
    Spelling{"/Alternates", "PostScript"},
    Spelling{"/OC", "optional content"},
    Spelling{"/OCProperties", "optional content"},
};

bool Transparency(std::string_view name, std::string_view next) {
    return (name == "/SMask" && next != "/None") ||
           ((name == "/CA" || name == "/ca") && !IsOne(next)) ||
           (name == "/BM" && next != "/Normal" && next != "/Compatible") ||
           (name == "/S" && next == "/Transparency");
}

// What a name with the token after it brings that no archival file may hold; empty for nothing.
std::string NameObstacle(std::string_view name, std::string_view next) {
    for (const auto& [forbidden, what] : kForbiddenNames)
        if (name == forbidden) return std::string(what);
    const bool intent = name == "/RI" || name == "/Intent";
    if (intent && !next.empty() && next.front() == '/' && !KnownIntent(next))
        return "an unknown rendering intent";
    if (Transparency(name, next)) return "transparency";
    if (name == "/Interpolate" && next == "true") return "an interpolated picture";
    if (name == "/TR2" && next != "/Default") return "a transfer function";
    if (name == "/BitsPerComponent" && next == "16") return "a 16-bit picture";
    if (name == "/Ref" && next == "<<") return "a reference XObject";
    return {};
}

constexpr std::size_t kMaxColourants = 8;

// A DeviceN space of more colourants than an archival reader takes: the names in the array after
// "/DeviceN".
std::string ColourantsObstacle(const std::vector<ScanToken>& tokens) {
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
        if (tokens[i].kind != ScanTokenKind::kName || tokens[i].text != "/DeviceN" ||
            tokens[i + 1].text != "[")
            continue;
        std::size_t names = 0;
        for (std::size_t j = i + 2; j < tokens.size() && tokens[j].text != "]"; ++j)
            names += tokens[j].kind == ScanTokenKind::kName ? 1 : 0;
        if (names > kMaxColourants) return "a DeviceN colour space of more than 8 colourants";
    }
    return {};
}

// The first name obstacle among the tokens.
std::string NamesObstacle(const std::vector<ScanToken>& tokens) {
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].kind != ScanTokenKind::kName) continue;
        const std::string_view next =
            i + 1 < tokens.size() ? std::string_view(tokens[i + 1].text) : std::string_view();
        std::string obstacle = NameObstacle(tokens[i].text, next);
        if (!obstacle.empty()) return obstacle;
    }
    return ColourantsObstacle(tokens);
}

bool HasName(const std::vector<ScanToken>& tokens, std::string_view name) {
    for (const ScanToken& token : tokens)
        if (token.kind == ScanTokenKind::kName && token.text == name) return true;
    return false;
}

bool HasPair(const std::vector<ScanToken>& tokens, std::string_view key,
             std::initializer_list<std::string_view> values) {
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
        if (tokens[i].kind != ScanTokenKind::kName || tokens[i].text != key) continue;
        for (const std::string_view value : values)
            if (tokens[i + 1].text == value) return true;
    }
    return false;
}

// A font whose program the file does not carry: a descriptor without a font file, or a simple
// font of a kind that needs a program and has no descriptor (a standard font by name).
bool UnembeddedFont(const std::vector<ScanToken>& tokens) {
    if (HasPair(tokens, "/Type", {"/FontDescriptor"})) {
        return !HasName(tokens, "/FontFile") && !HasName(tokens, "/FontFile2") &&
               !HasName(tokens, "/FontFile3");
    }
    return HasPair(tokens, "/Type", {"/Font"}) &&
           HasPair(tokens, "/Subtype", {"/Type1", "/TrueType", "/MMType1"}) &&
           !HasName(tokens, "/FontDescriptor");
}

// The first value of imported syntax beyond what an archival reader must handle.
std::string LimitObstacle(SyntaxLimits::Mode mode, std::string_view text) {
    SyntaxLimits limits(mode);
    limits.Feed(text);
    limits.Feed("\n");
    return limits.Breach();
}

// The value of a key at the first level of the first dictionary in a text: a name decoded, any
// other value as written; empty when the key is absent.
std::string EntryValue(std::string_view text, std::string_view key) {
    ScanState scan;
    ScanSetSource(scan, std::string(text));
    ScanToken token = ReadToken(scan);
    while (token.kind != ScanTokenKind::kEnd && token.text != "<<")
        token = ReadToken(scan);
    for (token = ReadToken(scan); token.kind == ScanTokenKind::kName; token = ReadToken(scan)) {
        const std::size_t end = SkipPdfValue(text, static_cast<std::size_t>(token.end));
        if (token.text.substr(1) == key) {
            const ScanToken value = ReadToken(scan);
            if (value.kind == ScanTokenKind::kName) return value.text;
            const auto begin = static_cast<std::size_t>(value.begin);
            return std::string(text.substr(begin, end > begin ? end - begin : 0));
        }
        ScanSetPos(scan, static_cast<std::int32_t>(end));
    }
    return {};
}

// A font name of a subset: six capital letters and "+" before the name.
bool SubsetName(std::string_view name) {
    if (name.size() < 8 || name[7] != '+') return false;
    for (std::size_t i = 1; i < 7; ++i)
        if (name[i] < 'A' || name[i] > 'Z') return false;
    return true;
}

std::uint32_t BigEndian(const std::vector<std::uint8_t>& data, std::size_t at, int bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | (at + i < data.size() ? data[at + i] : 0);
    return value;
}

// The number of subtables in a TrueType program's cmap table; 0 without one.
std::uint32_t CmapSubtables(const std::vector<std::uint8_t>& program) {
    const std::uint32_t tables = BigEndian(program, 4, 2);
    for (std::uint32_t i = 0; i < tables; ++i) {
        const std::size_t record = 12 + 16 * static_cast<std::size_t>(i);
        if (record + 16 > program.size()) break;
        if (BigEndian(program, record, 4) != 0x636D6170) continue; // "cmap"
        return BigEndian(program, BigEndian(program, record + 8, 4) + 2, 2);
    }
    return 0;
}

} // namespace

std::string PdfaObjectObstacle(std::string_view text) {
    std::string limit = LimitObstacle(SyntaxLimits::Mode::kObject, text);
    if (!limit.empty()) return limit;
    const std::vector<ScanToken> tokens = ReadTokens(text);
    if (UnembeddedFont(tokens)) return "a font that is not embedded";
    return NamesObstacle(tokens);
}

namespace {

// The operators an archival reader knows; any other is refused, even between BX and EX.
constexpr std::string_view kKnownOperators[] = {
    "b",  "B",  "b*", "B*", "BDC", "BI",  "BMC", "BT", "BX", "c",  "cm", "CS", "cs", "d",  "d0",
    "d1", "Do", "DP", "EI", "EMC", "ET",  "EX",  "f",  "F",  "f*", "G",  "g",  "gs", "h",  "i",
    "ID", "j",  "J",  "K",  "k",   "l",   "m",   "M",  "MP", "n",  "q",  "Q",  "re", "RG", "rg",
    "ri", "s",  "S",  "SC", "sc",  "SCN", "scn", "sh", "T*", "Tc", "Td", "TD", "Tf", "Tj", "TJ",
    "TL", "Tm", "Tr", "Ts", "Tw",  "Tz",  "v",   "w",  "W",  "W*", "y",  "'",  "\"",
};

bool KnownOperator(std::string_view op) {
    if (op == "true" || op == "false" || op == "null") return true;
    return std::find(std::begin(kKnownOperators), std::end(kKnownOperators), op) !=
           std::end(kKnownOperators);
}

} // namespace

std::string PdfaContentObstacle(std::string_view content) {
    std::string limit = LimitObstacle(SyntaxLimits::Mode::kContent, content);
    if (!limit.empty()) return limit;
    std::vector<ScanToken> tokens = ReadTokens(content);
    SpellOutInlineImages(tokens);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].kind != ScanTokenKind::kKeyword) continue;
        const std::string_view op = tokens[i].text;
        if (!KnownOperator(op)) return "an unknown operator (" + std::string(op) + ")";
        if (op == "k" || op == "K") return "colours in CMYK";
        if (op == "ri" && (i == 0 || !KnownIntent(tokens[i - 1].text)))
            return "an unknown rendering intent";
    }
    return NamesObstacle(tokens);
}

namespace {

// The object number of the reference "n g R" whose number is token at; 0 when the tokens there
// are no reference to a number an object may have.
std::int32_t ReferenceFrom(const std::vector<ScanToken>& tokens, std::size_t at) {
    if (at + 2 >= tokens.size() || tokens[at].kind != ScanTokenKind::kNumber ||
        tokens[at + 1].kind != ScanTokenKind::kNumber ||
        tokens[at + 2].kind != ScanTokenKind::kKeyword || tokens[at + 2].text != "R")
        return 0;
    const auto number = IntegerAt(tokens[at].text, 0);
    return number && *number > 0 && *number <= kMaxObjectNumber ? static_cast<std::int32_t>(*number)
                                                                : 0;
}

} // namespace

std::vector<std::int32_t> PdfaReferences(std::string_view text) {
    const std::vector<ScanToken> tokens = ReadTokens(text);
    std::vector<std::int32_t> numbers;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (const std::int32_t number = ReferenceFrom(tokens, i); number > 0)
            numbers.push_back(number);
    }
    return numbers;
}

std::vector<std::int32_t> PdfaProfileReferences(std::string_view text) {
    const std::vector<ScanToken> tokens = ReadTokens(text);
    std::vector<std::int32_t> numbers;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].kind == ScanTokenKind::kName && tokens[i].text == "/ICCBased")
            numbers.push_back(ReferenceFrom(tokens, i + 1));
    }
    return numbers;
}

ContentNesting PdfaContentNesting(std::string_view content) {
    const std::vector<ScanToken> tokens = ReadTokens(content);
    ContentNesting nesting;
    std::unordered_map<std::string, std::size_t> painted; // its place in nesting.painted
    int depth = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].kind != ScanTokenKind::kKeyword) continue;
        const std::string& op = tokens[i].text;
        if (op == "q") {
            nesting.deepest = std::max(nesting.deepest, ++depth);
        } else if (op == "Q") {
            depth = std::max(depth - 1, 0);
        } else if (op == "Do" && i > 0 && tokens[i - 1].kind == ScanTokenKind::kName) {
            const std::string name = tokens[i - 1].text.substr(1);
            const auto [at, added] = painted.emplace(name, nesting.painted.size());
            if (added) nesting.painted.emplace_back(name, depth);
            int& levels = nesting.painted[at->second].second;
            levels = std::max(levels, depth);
        }
    }
    return nesting;
}

namespace {

// The text of a value as written, or the referenced dictionary's text for a reference.
std::string DictionaryText(std::string_view value, const ObjectText& text_of) {
    const std::int32_t number = ReferenceAt(value, 0);
    return number > 0 ? text_of(number) : std::string(value);
}

// The entries of the first dictionary in a text whose values are references, by their keys
// (decoded, without the slash): the first of a key written twice, as the key search finds it.
std::unordered_map<std::string, std::int32_t> ReferencedEntries(std::string_view dictionary) {
    const std::vector<ScanToken> tokens = ReadTokens(dictionary);
    std::unordered_map<std::string, std::int32_t> entries;
    int depth = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const ScanToken& token = tokens[i];
        if (token.kind == ScanTokenKind::kBracket) {
            const bool opens = token.text == "<<" || token.text == "[" || token.text == "{";
            depth += opens ? 1 : -1;
            if (depth <= 0) break; // the first dictionary ends
            continue;
        }
        // At the first level a name before a reference is a key: no value is followed by one.
        if (depth != 1 || token.kind != ScanTokenKind::kName) continue;
        if (const std::int32_t number = ReferenceFrom(tokens, i + 1); number > 0)
            entries.emplace(token.text.substr(1), number);
    }
    return entries;
}

} // namespace

std::unordered_map<std::string, std::int32_t> PdfaXObjectNumbers(std::string_view resources,
                                                                 const ObjectText& text_of) {
    return ReferencedEntries(DictionaryText(EntryValue(resources, "XObject"), text_of));
}

std::string PdfaMissingFontObstacle(std::string_view content, std::string_view resources,
                                    const ObjectText& text_of) {
    const std::string fonts = DictionaryText(EntryValue(resources, "Font"), text_of);
    const std::vector<ScanToken> tokens = ReadTokens(content);
    for (std::size_t i = 2; i < tokens.size(); ++i) {
        if (tokens[i].kind != ScanTokenKind::kKeyword || tokens[i].text != "Tf") continue;
        if (tokens[i - 2].kind != ScanTokenKind::kName) continue;
        const std::string& name = tokens[i - 2].text;
        if (fonts.empty() || EntryValue(fonts, name.substr(1)).empty())
            return "a font its resources lack (" + name + ")";
    }
    return {};
}

std::string PdfaProfileObstacle(const std::vector<std::uint8_t>& profile) {
    // No reader takes a profile without its header; its version alone says nothing.
    constexpr std::size_t kHeaderBytes = 128;
    if (profile.size() < kHeaderBytes) return "an ICC profile shorter than its header";
    const unsigned major = profile[8];
    if (major <= 2) return {};
    return "an ICC profile of version " + std::to_string(major);
}

namespace {

// The numbers of an array's text in written order; none when an element is no number.
std::optional<std::vector<double>> NumberArray(std::string_view array) {
    std::vector<double> numbers;
    for (const ScanToken& token : ReadTokens(array)) {
        if (token.kind == ScanTokenKind::kBracket) continue;
        const auto value = TokenNumber(token);
        if (!value) return std::nullopt;
        numbers.push_back(*value);
    }
    return numbers;
}

// The keys every font descriptor holds, whatever its font: a reader takes its metrics from them.
constexpr std::array<std::string_view, 8> kDescriptorKeys{
    "FontName", "Flags", "FontBBox", "ItalicAngle", "Ascent", "Descent", "CapHeight", "StemV"};

// What a font descriptor or its embedded program's stream lacks: the lengths that part a Type 1
// program, the length of a TrueType program, the kind of a compact one.
std::string DescriptorObstacle(std::string_view descriptor, const ObjectText& text_of) {
    for (const std::string_view key : kDescriptorKeys) {
        if (EntryValue(descriptor, key).empty())
            return "a font descriptor without /" + std::string(key);
    }
    struct Program {
        std::string_view key;
        std::vector<std::string_view> needs;
    };
    const Program programs[] = {{"FontFile", {"Length1", "Length2"}},
                                {"FontFile2", {"Length1"}},
                                {"FontFile3", {"Subtype"}}};
    for (const Program& program : programs) {
        const std::int32_t number = ReferenceAt(EntryValue(descriptor, program.key), 0);
        if (number <= 0) continue;
        const std::string stream = text_of(number);
        for (const std::string_view key : program.needs) {
            if (EntryValue(stream, key).empty())
                return "a /" + std::string(program.key) + " stream without /" + std::string(key);
        }
    }
    return {};
}

std::string CidFontObstacle(std::string_view font, std::string_view subtype,
                            std::string_view descriptor, const ObjectText& text_of) {
    if (subtype == "/CIDFontType2" && EntryValue(font, "CIDToGIDMap").empty())
        return "a CIDFontType2 font without a CIDToGIDMap";
    if (SubsetName(EntryValue(font, "BaseFont")) && EntryValue(descriptor, "CIDSet").empty())
        return "a subset CID font without a CIDSet";
    return DescriptorObstacle(descriptor, text_of);
}

// A composite font's encoding: a CMap of its own is embedded; of the predefined ones only the
// identities need no file an archival reader may lack.
std::string Type0Obstacle(std::string_view font) {
    const std::string encoding = EntryValue(font, "Encoding");
    if (encoding.empty() || encoding.front() != '/') return {};
    if (encoding == "/Identity-H" || encoding == "/Identity-V") return {};
    return "a composite font with the predefined CMap " + encoding;
}

// The glyph names a Type 3 font's /Differences give its codes.
std::unordered_map<std::int64_t, std::string> EncodedGlyphs(std::string_view font,
                                                            const ObjectText& text_of) {
    const std::string encoding = DictionaryText(EntryValue(font, "Encoding"), text_of);
    const std::string differences = DictionaryText(EntryValue(encoding, "Differences"), text_of);
    std::unordered_map<std::int64_t, std::string> glyphs;
    std::int64_t code = -1;
    for (const ScanToken& token : ReadTokens(differences)) {
        if (token.kind == ScanTokenKind::kNumber) {
            code = IntegerAt(token.text, 0).value_or(-1);
        } else if (token.kind == ScanTokenKind::kName && code >= 0) {
            glyphs.emplace(code++, token.text.substr(1));
        }
    }
    return glyphs;
}

// The width a glyph procedure declares ("wx wy d0" or "wx wy llx lly urx ury d1" before anything
// else it paints); none for a procedure that begins otherwise.
std::optional<double> DeclaredWidth(const std::vector<std::uint8_t>& procedure) {
    const std::string_view text(reinterpret_cast<const char*>(procedure.data()), procedure.size());
    const std::vector<ScanToken> tokens = ReadTokens(text);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].kind != ScanTokenKind::kKeyword) continue;
        const std::size_t operands = tokens[i].text == "d0" ? 2 : tokens[i].text == "d1" ? 6 : 0;
        if (operands == 0 || i != operands) return std::nullopt;
        return TokenNumber(tokens[0]);
    }
    return std::nullopt;
}

// Widths a reader takes as one: the glyph space of a Type 3 font is the font's own, so the
// procedures and the array write the same numbers.
constexpr double kWidthTolerance = 1e-3;

// A Type 3 font whose encoding names a glyph it has no procedure for, or whose /Widths say
// another width than the procedure of the code declares.
std::string Type3Obstacle(std::string_view font, std::int64_t first,
                          const std::vector<double>& widths, const ObjectText& text_of,
                          const ObjectData& data_of) {
    const auto procedures =
        ReferencedEntries(DictionaryText(EntryValue(font, "CharProcs"), text_of));
    const auto glyphs = EncodedGlyphs(font, text_of);
    for (std::size_t i = 0; i < widths.size(); ++i) {
        const auto glyph = glyphs.find(first + static_cast<std::int64_t>(i));
        if (glyph == glyphs.end()) continue;
        const auto procedure = procedures.find(glyph->second);
        if (procedure == procedures.end())
            return "a Type 3 font without the glyph procedure of /" + glyph->second;
        const auto width = DeclaredWidth(data_of(procedure->second));
        if (!width)
            return "a Type 3 glyph procedure that declares no width (/" + glyph->second + ")";
        if (std::abs(*width - widths[i]) > kWidthTolerance)
            return "a Type 3 font whose /Widths disagree with its glyph procedure of /" +
                   glyph->second;
    }
    return {};
}

// What a simple font's dictionary lacks: its range of codes and their widths, in agreement; a
// non-symbolic TrueType font's standard encoding; a Type 3 font's glyphs as encoded.
std::string SimpleFontObstacle(std::string_view font, std::string_view subtype,
                               std::string_view descriptor, const ObjectText& text_of,
                               const ObjectData& data_of) {
    for (const std::string_view key : {"FirstChar", "LastChar", "Widths"}) {
        if (EntryValue(font, key).empty()) return "a font without /" + std::string(key);
    }
    const auto first = IntegerAt(EntryValue(font, "FirstChar"), 0);
    const auto last = IntegerAt(EntryValue(font, "LastChar"), 0);
    const auto widths = NumberArray(DictionaryText(EntryValue(font, "Widths"), text_of));
    if (!first || !last || !widths || *first < 0 || *last < *first ||
        static_cast<std::int64_t>(widths->size()) != *last - *first + 1)
        return "a font whose /Widths do not match its /FirstChar and /LastChar";
    if (subtype == "/Type3") return Type3Obstacle(font, *first, *widths, text_of, data_of);
    if (std::string why = DescriptorObstacle(descriptor, text_of); !why.empty()) return why;
    const bool type1 = subtype == "/Type1" || subtype == "/MMType1";
    if (type1 && SubsetName(EntryValue(font, "BaseFont")) &&
        EntryValue(descriptor, "CharSet").empty())
        return "a Type1 subset without a CharSet";
    if (subtype != "/TrueType") return {};
    const auto flags = IntegerAt(EntryValue(descriptor, "Flags"), 0);
    const bool symbolic = flags && (*flags & 4) != 0;
    if (!symbolic) {
        const std::string encoding = EntryValue(font, "Encoding");
        if (encoding != "/WinAnsiEncoding" && encoding != "/MacRomanEncoding")
            return "a non-symbolic TrueType font without the WinAnsi or MacRoman encoding";
    }
    const std::int32_t program = ReferenceAt(EntryValue(descriptor, "FontFile2"), 0);
    if (symbolic && program > 0 && CmapSubtables(data_of(program)) > 1)
        return "a symbolic TrueType font with more than one cmap subtable";
    return {};
}

} // namespace

namespace {

// The fonts a file may name without their programs in other files, not in an archival one: a
// reader draws them with whatever it holds under that name.
constexpr std::array<std::string_view, 14> kStandardFonts{
    "/Times-Roman", "/Times-Bold",     "/Times-Italic",      "/Times-BoldItalic",
    "/Helvetica",   "/Helvetica-Bold", "/Helvetica-Oblique", "/Helvetica-BoldOblique",
    "/Courier",     "/Courier-Bold",   "/Courier-Oblique",   "/Courier-BoldOblique",
    "/Symbol",      "/ZapfDingbats"};

// A font whose program the file does not carry: no descriptor, where its kind needs one, or a
// descriptor without a font file. Named as a reader would miss it.
std::string UnembeddedObstacle(std::string_view font, std::string_view subtype,
                               std::string_view descriptor) {
    const std::string base = EntryValue(font, "BaseFont");
    const std::string named = base.empty() ? std::string() : " (" + base + ")";
    if (descriptor.empty()) {
        if (std::find(kStandardFonts.begin(), kStandardFonts.end(), base) != kStandardFonts.end())
            return "a standard font that is not embedded" + named;
        if (subtype == "/TrueType") return "a TrueType font without a font descriptor" + named;
        return "a font without a font descriptor" + named;
    }
    for (const std::string_view key : {"FontFile", "FontFile2", "FontFile3"})
        if (!EntryValue(descriptor, key).empty()) return {};
    return "a font that is not embedded" + named;
}

} // namespace

std::string PdfaFontObstacle(std::string_view font, const ObjectText& text_of,
                             const ObjectData& data_of) {
    const std::string subtype = EntryValue(font, "Subtype");
    if (subtype == "/Type0") return Type0Obstacle(font);
    const bool cid = subtype == "/CIDFontType0" || subtype == "/CIDFontType2";
    const bool simple = subtype == "/Type1" || subtype == "/MMType1" || subtype == "/TrueType";
    if (!cid && !simple && subtype != "/Type3") return {};
    const std::string descriptor = DictionaryText(EntryValue(font, "FontDescriptor"), text_of);
    if (subtype != "/Type3") {
        if (std::string why = UnembeddedObstacle(font, subtype, descriptor); !why.empty())
            return why;
    }
    if (cid) return CidFontObstacle(font, subtype, descriptor, text_of);
    return SimpleFontObstacle(font, subtype, descriptor, text_of, data_of);
}

namespace {

// The values of the /Font keys in a text, at any depth, as written.
std::vector<std::string_view> FontEntryValues(std::string_view text) {
    std::vector<std::string_view> values;
    for (const ScanToken& token : ReadTokens(text)) {
        if (token.kind != ScanTokenKind::kName || token.text != "/Font") continue;
        const auto end = static_cast<std::size_t>(token.end);
        const std::size_t begin = SkipPdfWhite(text, end);
        values.push_back(text.substr(begin, SkipPdfValue(text, end) - begin));
    }
    return values;
}

} // namespace

std::vector<std::string> PdfaUsedFonts(const std::vector<std::string_view>& texts,
                                       const ObjectText& text_of) {
    std::vector<std::string> fonts;
    std::unordered_set<std::int32_t> numbers;
    std::unordered_set<std::string> written;
    const auto add_font = [&](std::string_view value) {
        const std::size_t begin = SkipPdfWhite(value, 0);
        if (const std::int32_t number = ReferenceAt(value, begin); number > 0) {
            if (numbers.insert(number).second) fonts.push_back(text_of(number));
        } else if (value.substr(begin, 2) == "<<" && written.emplace(value).second) {
            fonts.emplace_back(value);
        }
    };
    // The value of a /Font key: a dictionary of fonts by their names, or an array of a font and
    // its size, written in place or referred to.
    const auto add_fonts_of = [&](std::string_view value) {
        const std::string resolved = DictionaryText(value, text_of);
        const std::size_t begin = SkipPdfWhite(resolved, 0);
        if (resolved.compare(begin, 2, "<<") == 0) {
            for (const DictEntry& entry : DictEntries(resolved))
                add_font(entry.value);
        } else if (resolved.compare(begin, 1, "[") == 0) {
            const auto elements = ArrayElements(resolved);
            if (!elements.empty()) add_font(elements.front());
        }
    };
    for (const std::string_view text : texts) {
        for (const std::string_view value : FontEntryValues(text))
            add_fonts_of(value);
    }
    // A composite font draws with its descendants: fonts as much as those it names.
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        const std::string descendants =
            DictionaryText(EntryValue(fonts[i], "DescendantFonts"), text_of);
        for (const std::string_view element : ArrayElements(descendants))
            add_font(element);
    }
    return fonts;
}

void PdfaNoteDrawnCodes(std::string_view content, std::string_view resources,
                        const ObjectText& text_of, DrawnCodes& drawn) {
    const auto fonts = ReferencedEntries(DictionaryText(EntryValue(resources, "Font"), text_of));
    const std::vector<ScanToken> tokens = ReadTokens(content);
    std::bitset<256>* codes = nullptr;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const ScanToken& token = tokens[i];
        if (token.kind == ScanTokenKind::kKeyword && token.text == "Tf") {
            codes = nullptr;
            if (i < 2 || tokens[i - 2].kind != ScanTokenKind::kName) continue;
            const auto font = fonts.find(tokens[i - 2].text.substr(1));
            if (font != fonts.end()) codes = &drawn[font->second];
            continue;
        }
        // Strings shown are operands of the text operators; others (marked content) add codes
        // the font never draws, which errs towards judging more of it.
        if (token.kind != ScanTokenKind::kString || codes == nullptr) continue;
        const std::string_view written = content.substr(static_cast<std::size_t>(token.begin),
                                                        static_cast<std::size_t>(token.end) -
                                                            static_cast<std::size_t>(token.begin));
        const std::string bytes = !written.empty() && written.front() == '('
                                      ? DecodeLiteralString(written)
                                      : DecodeHexString(written);
        for (const char c : bytes)
            codes->set(static_cast<unsigned char>(c));
    }
}

std::string PdfaTrueTypeWidthsObstacle(std::string_view font, const std::bitset<256>& drawn,
                                       const ObjectText& text_of, const ObjectData& data_of) {
    if (drawn.none() || EntryValue(font, "Subtype") != "/TrueType" ||
        EntryValue(font, "Encoding") != "/WinAnsiEncoding")
        return {};
    const std::string descriptor = text_of(ReferenceAt(EntryValue(font, "FontDescriptor"), 0));
    const auto flags = IntegerAt(EntryValue(descriptor, "Flags"), 0);
    const std::int32_t program = ReferenceAt(EntryValue(descriptor, "FontFile2"), 0);
    if (!flags || (*flags & 4) != 0 || program <= 0) return {};
    const auto first = IntegerAt(EntryValue(font, "FirstChar"), 0);
    const auto widths = NumberArray(DictionaryText(EntryValue(font, "Widths"), text_of));
    if (!first || !widths) return {};
    const std::vector<std::uint8_t> data = data_of(program);
    // The Western code page gives each code the character its WinAnsi name stands for.
    const TrueTypeMetrics metrics = ReadTrueType(data, GetCharsetUnicodeMap(0));
    for (const TrueTypeFailure& failure : metrics.failures) {
        const std::string_view step = failure.step;
        if (step == "head" || step == "hhea" || step == "hmtx" || step == "cmap" || step == "maxp")
            return "a TrueType program whose widths this reader cannot read";
    }
    for (std::size_t code = 0; code < 256; ++code) {
        const auto at = static_cast<std::int64_t>(code) - *first;
        if (!drawn[code] || at < 0 || at >= static_cast<std::int64_t>(widths->size())) continue;
        // A reader allows a thousandth; the program's widths read here are whole thousandths,
        // so a width within it of the exact one may still be taken for one beyond it.
        if (std::abs((*widths)[static_cast<std::size_t>(at)] - metrics.widths[code]) > 1)
            return "a TrueType font whose /Widths disagree with its program (code " +
                   std::to_string(code) + ")";
    }
    return {};
}

std::string PdfaStreamObstacle(std::string_view dictionary) {
    for (const std::string_view key : {"F", "FFilter", "FDecodeParms"}) {
        if (!EntryValue(dictionary, key).empty()) return "a stream whose data lies in another file";
    }
    // A form is known by its kind, whatever follows its /Ref: the page of another file it draws.
    if (EntryValue(dictionary, "Subtype") == "/Form" && !EntryValue(dictionary, "Ref").empty())
        return "a reference XObject";
    return {};
}

} // namespace pagora::detail
