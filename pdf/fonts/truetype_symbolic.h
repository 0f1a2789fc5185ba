// A TrueType font program made symbolic for one code page: a pure rewriter over the file's bytes.
#pragma once

#include "pdf/fonts/tables/font_tables.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace pagora::detail {

// The font file with its character maps replaced by a single Windows symbol map (platform 3,
// encoding 0, format 4) that takes code 0xF000 + c to the glyph the font's own Unicode map gives
// code_page[c], for every byte code c with a code point. An archived document may name such a
// font without an encoding, so that any charset draws its own glyphs. The other tables are
// copied unchanged, but for a digital signature (which the change would break) and the head
// table's checksum adjustment, which is computed again. A font without a Unicode map reaches
// its glyphs through its Macintosh Roman map, the characters outside that set none. Returns an
// empty string for a file without a readable table directory or either character map.
std::string SymbolicFontProgram(std::span<const std::uint8_t> file, const CodePageMap& code_page);

// The glyph each byte code c reaches through the font's best Unicode map (format 12 of the full
// repertoire, else format 4) from code_page[c]: the glyphs of the map SymbolicFontProgram writes,
// and those a reader finds for a Western font through its Unicode map. 0 where the map has none
// and for a code without a code point. None for a file that SymbolicFontProgram would give up.
std::optional<std::array<std::uint32_t, 256>> CodePageGlyphs(std::span<const std::uint8_t> file,
                                                             const CodePageMap& code_page);

} // namespace pagora::detail
