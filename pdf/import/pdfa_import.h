// What keeps an imported page out of an archival (PDF/A-1B) document. The page's objects are
// copied as they are, so a page that brings transparency, a font without its program or another
// feature no archival file may hold takes the document's claim away.
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pagora::detail {

// The first feature in an object's text that no archival file may hold, as a short phrase
// ("transparency", "a font that is not embedded", ...); empty when there is none. Strings are
// passed over; a name that only looks like a key is taken as one, so the answer errs towards
// refusing.
std::string PdfaObjectObstacle(std::string_view text);

// The same for a content stream: colours in CMYK, which an RGB output profile cannot hold, and
// the names the object texts are checked for. Strings and inline image data are passed over.
std::string PdfaContentObstacle(std::string_view content);

// The text of a copied object by its number in the source file (empty when there is none), and
// its stream's data decoded (empty when it has none or it cannot be decoded).
using ObjectText = std::function<std::string(std::int32_t)>;
using ObjectData = std::function<std::vector<std::uint8_t>(std::int32_t)>;

// What a font the import copies lacks that an archival file needs, found in its dictionary, its
// descriptor and its program: a font whose kind needs a program without one (a standard font
// named alone, a font without a descriptor, a descriptor without a font file), a simple font
// without its codes' widths, or with widths a Type 3 glyph procedure contradicts, a descriptor
// without a metric key, a program stream without the lengths or kind its reader needs, a
// non-symbolic TrueType font without a standard encoding, an encoded Type 3 glyph without its
// procedure, a composite font with a predefined CMap other than the identities, a CIDFontType2
// font without a CIDToGIDMap, a subset CID font without a CIDSet, a Type1 subset without a
// CharSet, a symbolic TrueType program with more than one cmap subtable. The text is taken for a
// font whatever its /Type says (the caller knows it is one by where it is used); empty for a
// kind of font this reader does not know. The descriptor may be written in place or referred to.
std::string PdfaFontObstacle(std::string_view font, const ObjectText& text_of,
                             const ObjectData& data_of);

// The fonts the texts use, each as its dictionary's text (written in place, or text_of of the
// object referred to), each once: every value of a /Font dictionary (the fonts of resources),
// the font of a /Font array (a graphics state's), and the descendants of composite fonts among
// them. A dictionary is a font by where it stands, whether or not it says so.
std::vector<std::string> PdfaUsedFonts(const std::vector<std::string_view>& texts,
                                       const ObjectText& text_of);

// The codes drawn in each font, by the font's object number in the source.
using DrawnCodes = std::unordered_map<std::int32_t, std::bitset<256>>;

// Adds the codes a content stream draws: the font a "Tf" selects through the resources' /Font
// dictionary (text_of gives the text of a referenced dictionary), and the bytes of the strings
// "Tj", "TJ", "'" and "\"" show in it.
void PdfaNoteDrawnCodes(std::string_view content, std::string_view resources,
                        const ObjectText& text_of, DrawnCodes& drawn);

// A simple TrueType font of the WinAnsi encoding whose /Widths give a code it draws another
// width than its embedded program (by more than a thousandth of the text size), or whose program
// gives no widths this reader can read. Empty for any other font: another encoding's or a
// symbolic font's codes reach glyphs by ways this reader does not follow.
std::string PdfaTrueTypeWidthsObstacle(std::string_view font, const std::bitset<256>& drawn,
                                       const ObjectText& text_of, const ObjectData& data_of);

// A stream dictionary whose data lies in another file (/F, /FFilter, /FDecodeParms), which an
// archival file may not depend on, or a form that draws a page of another file (/Ref, whatever
// its value); empty for any other.
std::string PdfaStreamObstacle(std::string_view dictionary);

// A "Tf" in content naming a font that the resources' /Font dictionary lacks (text_of gives the
// text of a referenced dictionary): a reader has no font to draw it with, whoever made the file.
// Empty when every font named is there.
std::string PdfaMissingFontObstacle(std::string_view content, std::string_view resources,
                                    const ObjectText& text_of);

// The numbers of the objects a dictionary's text refers to ("n g R"), in written order.
std::vector<std::int32_t> PdfaReferences(std::string_view text);

// The numbers of the colour profiles a text names: the stream referred to after each /ICCBased,
// the name read as a reader reads it (escapes decoded), in written order; 0 for an /ICCBased that
// no reference follows.
std::vector<std::int32_t> PdfaProfileReferences(std::string_view text);

// A colour profile's data (an ICCBased stream's) an archival reader cannot take: shorter than the
// 128-byte header every profile begins with (so no version can be read from it), or newer than
// version 2. Empty for a whole header of version 2 or older.
std::string PdfaProfileObstacle(const std::vector<std::uint8_t>& profile);

// The graphics-state levels of a content stream as a reader counts them: the most "q" open at
// once, and each XObject it paints ("Do") by its name (decoded, without the slash) with the most
// levels open where it is painted, in the order first painted.
struct ContentNesting {
    int deepest = 0;
    std::vector<std::pair<std::string, int>> painted;
};
ContentNesting PdfaContentNesting(std::string_view content);

// The XObjects a content stream's resources name, by their names (decoded, without the slash),
// as the numbers of the objects they refer to: the /XObject entry, written in place or referred
// to (text_of gives the text of a referenced dictionary). A name written twice is the first.
std::unordered_map<std::string, std::int32_t> PdfaXObjectNumbers(std::string_view resources,
                                                                 const ObjectText& text_of);

} // namespace pagora::detail
