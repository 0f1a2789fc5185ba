/*
 * Holds the font state behind SealedFontState's pointer, with the accessors other subsystems use.
 * FontsOf unwraps the Members' sealed state. Lookups return null for an index outside the list.
 * SaveCurrentFont and RestoreCurrentFont move the current font's six fields out and back.
 * ResetFontState clears the list, family, encoding and size but leaves kept, so the current index
 * may then point past an empty list.
 */
#include "pdf/fonts/font_state.h"

#include "pdf/fonts/fonts.h"
#include "pdf/writer/members.h"

#include "pdf/writer/errors.h"

namespace pagora::detail {

// FontsOf dereferences state_ without a check; this constructor is what gives it a state.
SealedFontState::SealedFontState() : state_(std::make_unique<FontState>()) {}
// Defaulted here, where FontState is complete, because unique_ptr needs the complete type to
// delete it.
SealedFontState::~SealedFontState() = default;

FontState& FontsOf(Pagora::Members& m) {
    return *m.fonts.state_;
}
const FontState& FontsOf(const Pagora::Members& m) {
    return *m.fonts.state_;
}

void ResetFontState(Pagora::Members& m) {
    ResetFontState(FontsOf(m));
}

void ResetFontState(FontState& fonts) {
    fonts.list.clear();
    fonts.font_family.clear();
    fonts.font_encoding = 0;
    fonts.font_size = 0.0F;
}

FontRecord& NewestFont(FontState& fonts) {
    // Raises the error instead of calling back() on an empty vector, which would be undefined.
    if (fonts.list.empty()) RaiseError(kErrSubscript, "SetFont");
    return fonts.list.back();
}

const FontRecord* FontAt(const FontState& fonts, std::int32_t index) {
    // Negative indices, and any at or past the size, give null; after a reset the kept index can
    // be such an index.
    if (index < 0 || static_cast<std::size_t>(index) >= fonts.list.size()) return nullptr;
    return &fonts.list[static_cast<std::size_t>(index)];
}

const FontRecord* CurrentFontRecord(const FontState& fonts) {
    return FontAt(fonts, fonts.kept.current_font);
}

const FontRecord* FontAt(const Pagora::Members& m, std::int32_t index) {
    return FontAt(FontsOf(m), index);
}

const FontRecord* CurrentFontRecord(const Pagora::Members& m) {
    return CurrentFontRecord(FontsOf(m));
}

std::int32_t CurrentFontIndex(const Pagora::Members& m) {
    return FontsOf(m).kept.current_font;
}

const std::string& CurrentFontFamily(const Pagora::Members& m) {
    return FontsOf(m).font_family;
}

std::int32_t CurrentFontStyle(const Pagora::Members& m) {
    return FontsOf(m).kept.font_style;
}

std::int32_t CurrentFontEncoding(const Pagora::Members& m) {
    return FontsOf(m).font_encoding;
}

float CurrentFontSize(const Pagora::Members& m) {
    return FontsOf(m).font_size;
}

void SetCurrentFontSize(Pagora::Members& m, float size) {
    FontsOf(m).font_size = size;
}

const std::string& CurrentFontResourceName(const Pagora::Members& m) {
    return FontsOf(m).kept.font_resource_name;
}

SavedFont SaveCurrentFont(const Pagora::Members& m) {
    const FontState& fonts = FontsOf(m);
    return {fonts.font_family,     fonts.font_encoding,           fonts.font_size,
            fonts.kept.font_style, fonts.kept.font_resource_name, fonts.kept.current_font};
}

// Swapping takes the saved strings without copying; saved is left holding the replaced family and
// name.
void RestoreCurrentFont(Pagora::Members& m, SavedFont&& saved) {
    FontState& fonts = FontsOf(m);
    fonts.font_family.swap(saved.family);
    fonts.font_encoding = saved.encoding;
    fonts.font_size = saved.size;
    fonts.kept.font_style = saved.style;
    fonts.kept.font_resource_name.swap(saved.resource_name);
    fonts.kept.current_font = saved.index;
}

} // namespace pagora::detail
