// The fonts subsystem's procedures that other subsystems call. They answer what the others ask
// of the current font and the registered ones; the font state itself stays with fonts (the
// layering check refuses a read of it elsewhere).
#pragma once

#include "pdf/fonts/font_record.h"
#include "pdf/writer/Pagora.h"
#include "pdf/writer/errors.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pagora::detail {

// The record at an index of the list, or null when the index names no font.
const FontRecord* FontAt(const Pagora::Members& m, std::int32_t index);

// The current font's record, or null when there is none. The current font survives Abort while
// the list does not, so its index may point past the registered fonts.
const FontRecord* CurrentFontRecord(const Pagora::Members& m);

// The current font's index in the list (kNoFont before any selection).
std::int32_t CurrentFontIndex(const Pagora::Members& m);

// The current font as the last selection gave it: the family as written, the style bits (1 bold,
// 2 italic; 4, 8, 16 line decorations), the charset and the size in points.
const std::string& CurrentFontFamily(const Pagora::Members& m);
std::int32_t CurrentFontStyle(const Pagora::Members& m);
std::int32_t CurrentFontEncoding(const Pagora::Members& m);
float CurrentFontSize(const Pagora::Members& m);

// Changes the current size alone, keeping the font.
void SetCurrentFontSize(Pagora::Members& m, float size);

// The current font's resource alias, without the document's resource prefix; empty before any
// selection.
const std::string& CurrentFontResourceName(const Pagora::Members& m);

// The resource name, as written ("/" and all), a form field or note names for its text: the
// current font's, or, for a text holding a no-break space or a soft hyphen (0xA0, 0xAD in every
// code page), that of a copy of the current font's dictionary whose encoding names those codes
// by their characters, named as copies are (MovedCopyName), where no caller's alias can meet
// it; empty before any font was selected. A viewer that draws such a text itself looks each
// character up in the font's encoding, where the code page's glyph names read space and hyphen and
// name neither. The copy is written the first time it is asked for; an archival document's fields
// carry their own appearances and get the font's own alias. Write errors pass to the caller.
std::string FieldFontResourceName(Pagora::Members& m, std::string_view text);

// The whole current font, as a caller that selects a font for itself gives it back.
struct SavedFont {
    std::string family;
    std::int32_t encoding = 0;
    float size = 0;
    std::int32_t style = 0;
    std::string resource_name;
    std::int32_t index = kNoFont;
};
SavedFont SaveCurrentFont(const Pagora::Members& m);
void RestoreCurrentFont(Pagora::Members& m, SavedFont&& saved);

// Makes the standard font of a family, style and charset current, as SelectFont does, writing a
// new font's plain dictionary (a state restore selects the font it saved this way).
void SelectStandardFont(Pagora::Members& m, std::string_view family, float size, std::int32_t style,
                        std::int32_t charset);

// Writes the tail of an embedded font program's stream object, from its filter to "endstream".
// A failure it returns comes after the object was written whole.
using FontProgramWriter = std::function<std::optional<PdfError>()>;

// Writes the font dictionary of the newest font, the last of the list, under the resource name
// ResourcePrefix + alias, and adds it to the font resources; a TrueType font also gets its
// descriptor and, when a program writer is given, the stream object it writes its program into.
// Returns the dictionary's object number. Write errors, and the failure the program writer
// returns once its object is whole, pass to the caller.
int WriteFont(Pagora::Members& m, const std::string& alias, std::string_view descriptor,
              const FontProgramWriter& program = {});

} // namespace pagora::detail
