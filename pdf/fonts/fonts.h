// The fonts subsystem's procedures that other subsystems call.
#pragma once

#include "pdf/fonts/font_state.h"
#include "pdf/writer/members.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace pagora::detail {

// The record at an index of the list, or null when the index names no font.
const FontRecord* FontAt(const FontState& fonts, std::int32_t index);

// The current font's record, or null when there is none. current_font survives Abort while the
// list does not, so an index may point past the registered fonts.
const FontRecord* CurrentFontRecord(const FontState& fonts);

// Writes the dictionary of the newest font under its resource alias.
using WriteNewFont = std::function<void(const std::string& alias)>;

// Makes the standard font of a family, style and charset current, registering it and writing
// its dictionary through write_font the first time the combination is asked for. A size of 0
// keeps the current size (10 when there is none). When writing fails the error passes on, the
// new record is taken back and the current font does not change.
void SelectFont(FontState& fonts, std::string_view family, float size, std::int32_t style,
                std::int32_t charset, const WriteNewFont& write_font);

// Writes the font dictionary of the newest font, the last of the list, under the resource name
// ResourcePrefix + alias, and adds it to the font resources; a TrueType font also gets its
// descriptor and, when program_length is above 0, its embedded program (the first
// program_length bytes of font_program). Returns the dictionary's object number. Write errors
// pass to the caller.
int WriteFont(Pagora::Members& m, const std::string& alias, const std::string& font_program,
              int program_length, std::string_view descriptor);

} // namespace pagora::detail
