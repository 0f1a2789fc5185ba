/*
 * Keeps the list of registered fonts searchable and extendable. FindFont looks up a record by its
 * upper-case key and charset. UniqueAlias picks a resource alias that no record already uses.
 * RegisterStandardFont appends a record and fills it with the family's charset differences and
 * metrics. SelectFont evaluates UniqueAlias as an argument, so the alias is chosen before the new
 * record joins the list.
 */
#include "pdf/fonts/font_registry.h"

#include "pdf/fonts/charset_differences.h"
#include "pdf/fonts/font_names.h"
#include "pdf/fonts/serif/serif_metrics.h"
#include "pdf/fonts/standard_metrics.h"

namespace pagora::detail {

// Scans the whole list. A match on both key and charset returns at once, while the first TrueType
// record under the key is kept as a fallback. For example, with key "ARIAL" in charset 238 and a
// TrueType "ARIAL" at index 3, the result is 3 unless an exact charset match exists.
std::int32_t FindFont(const FontState& fonts, std::string_view key, std::int32_t charset) {
    std::int32_t truetype_match = kNoFont;
    for (std::size_t i = 0; i < fonts.list.size(); ++i) {
        const FontRecord& record = fonts.list[i];
        if (record.key.size() != key.size() || record.key != key) continue;
        if (record.charset == charset) return static_cast<std::int32_t>(i);
        if (record.truetype && truetype_match == kNoFont)
            truetype_match = static_cast<std::int32_t>(i);
    }
    return truetype_match;
}

FontRecord& AddFontRecord(FontState& fonts) {
    return fonts.list.emplace_back();
}

std::string UniqueAlias(const FontState& fonts, std::string alias, std::int32_t charset) {
    const auto taken = [&fonts](const std::string& name) {
        for (const FontRecord& record : fonts.list) {
            // A name is taken if it equals any record's alias, or if its upper-case form equals
            // any record's key.
            if (record.alias == name || record.key == UpperAscii(name)) return true;
        }
        return false;
    };
    // Each pass appends the charset again, so "F1" in charset 238 becomes "F1-238", then
    // "F1-238-238" if that is taken too.
    while (taken(alias))
        alias += "-" + std::to_string(charset);
    return alias;
}

std::int32_t RegisterStandardFont(FontState& fonts, const std::string& family, std::int32_t style,
                                  std::int32_t charset, const std::string& key,
                                  const std::string& alias) {
    FontRecord& record = AddFontRecord(fonts);
    record.charset = charset;
    const bool symbolic = family == "Symbol" || family == "ZapfDingbats";
    // Symbol and ZapfDingbats never get differences, and charset 0 gets none either.
    if (!symbolic && charset != 0) record.differences = GetCharsetDifferences(charset);
    if (family == "TimesNewRoman") {
        LoadTimesNewRomanMetrics(record, style);
    } else if (family == "CourierNew") {
        LoadCourierNewMetrics(record, style);
    } else if (family == "Symbol") {
        LoadSymbolMetrics(record);
    } else if (family == "ZapfDingbats") {
        LoadZapfDingbatsMetrics(record);
    } else {
        LoadArialMetrics(record, style);
    }
    // The Arial, CourierNew and Symbol loaders set key from their base name; assigning it
    // afterwards makes the caller's key win.
    record.key = key;
    record.alias = alias;
    // The new record is the last, so its index is size minus one.
    return static_cast<std::int32_t>(fonts.list.size()) - 1;
}

} // namespace pagora::detail
