// The page queries over a source document: attributes a page inherits from its page-tree
// ancestors, its MediaBox as four numbers, and its content streams read and joined. ImportPage
// reads pages through the same procedures.
#pragma once

#include "pdf/import/object_reader.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pagora::detail {

// The keys a page inherits from the nodes above it.
inline constexpr std::string_view kInheritedKeys[] = {"Resources", "MediaBox", "CropBox", "Rotate"};

// The value of key (one of kInheritedKeys) in the page's text or, failing that, in the nearest
// ancestor that has it, with a reference resolved to the referenced object's text. Empty when no
// object of the chain has the key. The ancestors are those GetInfo's walk of the page tree found
// the page under, from tree_node up (any depth: the walk entered each node once); for a page
// not found by the walk (tree_node -1) they are those its Parent entries name, and a chain of
// them that loops before the key is found raises 321. The ancestors are read once per document
// and kept in its record.
std::string GetInheritedAttribute(SourceReader& reader, std::string_view page_text,
                                  std::string_view key, std::int32_t tree_node = -1);

// A page's rectangle in points, corners in order.
struct PageBox {
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// The size a page is read at: its MediaBox with its corners in order when it is four finite
// numbers enclosing an area; otherwise (no MediaBox anywhere, too few or unreadable numbers,
// values beyond any float, no width or no height) US Letter, 612 x 792 points, as other readers
// read such pages, in every operation.
PageBox MediaBoxOf(std::string_view text);

// The leading decimal number of a text (after white space), 0 when there is none.
double LeadingNumber(std::string_view text);

// A Rotate text as a 16-bit whole number (halves to the even neighbour); 0 for none. Raises 6
// beyond the 16-bit range.
std::int16_t ParseRotate(std::string_view text);

// The stream objects the Contents entry of a page names, in order (a reference to an array
// object is followed); none without Contents.
std::vector<std::int32_t> ContentStreamNumbers(SourceReader& reader, std::string_view page_text);

// How the content streams of a page become one.
enum class ContentJoin {
    // Each part decoded through all its filters and their parameters, joined without separator
    // (the page query). A filter this reader does not decode raises 321 naming it, and so does
    // damaged data; data that passes what the reading's budget leaves (see ReadingBudget)
    // raises 7.
    kAsQueried,
    // A single stream kept as stored with its filter, not decoded (a filter this reader does
    // not know raises 321; no bytes are kept without their filter); several decoded and joined
    // with a line feed between parts, so that operators at the ends of two parts never run
    // together, refused as kAsQueried refuses them.
    kForImport,
};

struct PageContent {
    StoredBytes data;
    std::string filter;       // only for a single stream kept as stored, as FiltersOf gives it
    std::string decode_parms; // likewise: its parameters, resolved
    bool has_stream = false;  // the Contents named at least one stream
};

PageContent ReadPageContent(SourceReader& reader, std::string_view page_text, ContentJoin join);

// The content of the page object page_number as the page query gives it: every part decoded and
// joined as kAsQueried joins them, one character per byte, CR LF made LF (a lone CR stays).
// Decoded piece by piece, so that a page costs its stored bytes and its text, never its text
// twice. The parts are where the record keeps them from an earlier query of the page (placed
// true), else read from the page's object; places receives them, for the caller to keep in the
// record once the reading is confirmed.
std::string ReadPageText(SourceReader& reader, std::int32_t page_number,
                         std::vector<StreamPlace>& places, bool& placed);

} // namespace pagora::detail
