// Tagged rich text broken into lines and fragments: the markers that tags become, the style of
// each nesting level, and the layout of the text in a given width. Widths and font metrics come
// from an interface, so the layout is checked with made-up fonts and without a document.
#pragma once

#include "pdf/content/text_measure.h"
#include "pdf/content/text_tags.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace pagora::detail {

// Markers in a prepared text: an opened tag (its number from 1 follows), a closed level (a number
// follows and is not read), and, first in a text, a continuation of a paragraph begun
// in an earlier box.
inline constexpr char kRichOpenMarker = '\x01';
inline constexpr char kRichCloseMarker = '\x02';
inline constexpr char kRichContinuation = '\xFF';
// The index of the neutral entry that begins every list of open markers.
inline constexpr char kRichNeutralIndex = '\xFF';

// A marker is its kind and the one byte after it, whatever that byte is: a tag's number may be any
// byte (a CR, an LF, a '<', a blank), so every reader of a prepared text, and of a rest handed
// back, walks it marker by marker and never reads a number as text, nor text as a number. These are
// the one writer and the one reader of that form.
inline bool IsRichMarker(char c) {
    return c == kRichOpenMarker || c == kRichCloseMarker;
}
inline void AppendRichMarker(std::string& out, char kind, char number) {
    out += kind;
    out += number;
}
// Where the next marker begins at or after `from`, which is the start of a marker or of text
// (never a marker's number); npos when none does.
std::size_t FindRichMarker(std::string_view text, std::size_t from);
// The bytes of the marker that begins at `at`: its kind and number, or its kind alone when the text
// ends before the number.
inline std::size_t RichMarkerLength(std::string_view text, std::size_t at) {
    return at + 1 < text.size() ? 2 : 1;
}
// Whether a marker or text begins at `at` (rather than a marker's number), the text read from its
// start.
bool AtRichBoundary(std::string_view text, std::size_t at);
// Hands each stretch of text between markers to `plain` and each marker to `marker`, in order.
template <typename Plain, typename Marker>
void ForEachRichRun(std::string_view text, Plain&& plain, Marker&& marker) {
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t at = FindRichMarker(text, from);
        if (at == std::string_view::npos) {
            plain(text.substr(from));
            return;
        }
        if (at > from) plain(text.substr(from, at - from));
        const std::size_t length = RichMarkerLength(text, at);
        marker(text.substr(at, length));
        from = at + length;
    }
}

// One run of text in one style, as read back from its line: at most one word and its blank. Its
// text is the word's letters as they stand in the prepared text, then the cut marker when the word
// was cut to the box, then the blank when it has one.
struct RichFragmentRecord {
    std::size_t offset = 0; // where the word begins in the prepared text
    std::size_t length = 0; // letters of the word; of a cut word, those kept
    std::int32_t style = 0; // index in the layout's styles
    bool cut = false;
    bool blank = false;
    bool blank_after_close = false; // that blank followed a closing tag
    // The line wrapped after the fragment and dropped its blank: its width is still the width
    // measured with the blank, less the blank's.
    bool blank_dropped = false;
};

// One laid-out line, lengths in user units.
struct RichLineRecord {
    float width = 0;              // indentation (when it has one) plus its fragments
    std::int32_t blank_count = 0; // fragments ending in a blank
    float height = 0;             // top of the line to its baseline
    float descent = 0;            // below the baseline, negative
    // Where its fragments lie in the layout's packed fragments, as a stretch of bytes.
    std::size_t fragments_begin = 0;
    std::size_t fragments_end = 0;
    bool ends_paragraph = false;
    bool starts_paragraph = false;
    // What follows the line, kept as references rather than copies (a long word in a narrow box
    // makes a line per character): the node of the open markers in force where the line ended,
    // and the offset in the prepared text where the rest begins.
    std::int32_t open_markers = 0;
    std::size_t remainder = 0;
};

// One opened tag in the tree of open-marker lists; node 0 is the neutral entry.
struct RichMarkerNode {
    char index = kRichNeutralIndex;
    std::int32_t parent = -1;
};

// A long text has a line per few dozen characters and a fragment per word: a fragment as a copy
// of its word and of its style took some forty times the text. A fragment is kept instead as a few
// bytes naming its word in the prepared text and its style in a table of the distinct styles, and
// lines and fragments grow in blocks, never copied whole to grow.
struct RichTextLayout {
    std::deque<RichLineRecord> lines;
    float text_height = 0; // sum of the lines' advances (height minus descent)
    std::vector<RichMarkerNode> markers;
    // The distinct styles of the fragments, the call's own first (their names are not used).
    std::vector<TextTagRecord> styles;
    // The fragments of all lines in order, each a flags byte and variable-length numbers: the
    // word's offset (from the end of the line's fragment before it, or from the text's start for a
    // line's first), its length and, where it changes and on a line's first, its style. A short
    // word in the style before it, at most a blank after the word before, is one byte.
    std::deque<unsigned char> fragments;
    // Set when the layout stopped at the area's stop height, with the offset of the last character
    // read: nothing after the characters up to two past it had a say in the lines.
    bool stopped = false;
    std::size_t stopped_at = 0;
};

// A registered font as the layout sees it.
struct RichFont {
    TextMeasure measure;
    std::int32_t line_height = 0; // 1/1000 of the size
    std::int32_t descent = 0;     // 1/1000 of the size, negative
};

class RichTextFonts {
public:
    virtual ~RichTextFonts() = default;
    // Selects (registering when new) the font of a level and returns its index.
    virtual std::int32_t Select(const TextTagRecord& level) = 0;
    // A registered font at a size; raises error 9 for an index that names no font.
    virtual RichFont Font(std::int32_t index, float size) = 0;
};

struct RichTextArea {
    float inner_width = 0;  // user units
    float indent = 0;       // user units, first line of each paragraph
    float line_spacing = 1; // applied to every line but the first
    float scale_factor = 1; // points per user unit
    // The layout may stop once its finished lines are taller than this (user units): a box
    // draws no line past its bottom, and a text flowed box after box is laid out one box at a
    // time instead of all its rest for every box.
    float stop_height = std::numeric_limits<float>::infinity();
};

// Turns every tag into its markers (tags in the order defined, opening before closing) and every
// paragraph end into CR, in the text between the markers already there. A leading continuation
// character is removed and reported.
std::string PrepareRichText(std::string_view text, const TextTags& tags, bool& continued);

// A text prepared piece by piece, each piece up to where the box reads: the tags are replaced in
// one pass, each by the first of them in order that matches where it begins. That gives what
// replacing them one after another gives when no replacement can make or break another match:
// non-empty tag names free of '<', '>', CR and LF (a marker, whatever its number, is never part of
// a match). Otherwise the text is prepared whole.
class RichTextPreparer {
public:
    explicit RichTextPreparer(const TextTags& tags);
    bool Piecewise() const { return piecewise_; }
    // Where a piece of the text may end at the latest given length: never inside a CR LF, a tag or
    // a marker.
    std::size_t Cut(std::string_view text, std::size_t length) const;
    // Appends the prepared piece (without the leading continuation character).
    void Append(std::string& out, std::string_view piece) const;

private:
    // Appends a stretch of text between markers with its tags and paragraph ends replaced.
    void AppendPlain(std::string& out, std::string_view run) const;
    // At a '<': the markers of the first tag that begins there, or the '<' itself; `from` moves
    // past what was read.
    void AppendTagAt(std::string& out, std::string_view run, std::size_t at,
                     std::size_t& from) const;

    struct Pattern {
        std::string text;
        std::string marker;
    };
    std::vector<Pattern> patterns_; // in the order they are replaced
    std::size_t longest_ = 0;
    bool piecewise_ = true;
};

// The level an opened tag gives on top of the level around it (the font index not yet set).
TextTagRecord DeriveLevel(const TextTagRecord& outer, const TextTagRecord& tag);

// Lays out a prepared text. Raises error 5 for a closing marker with no tag open and for an
// opening marker without its index. A layout stopped at the area's stop height ends with the
// line it had begun, unfinished, and counts only the finished lines in text_height.
RichTextLayout LayoutRichText(std::string_view prepared, bool continued, const TextTags& tags,
                              const TextTagRecord& level0, const RichTextArea& area,
                              RichTextFonts& fonts);

// Reads the fragments of a line back one at a time, in order: a line may hold a fragment per
// closing tag, many more than a line of words, and is drawn without a list of them all.
class RichFragmentReader {
public:
    RichFragmentReader(const RichTextLayout& layout, const RichLineRecord& line);
    // Sets `fragment` to the next fragment; false after the last.
    bool Next(RichFragmentRecord& fragment);

private:
    const std::deque<unsigned char>& in_;
    std::size_t at_;
    std::size_t end_;
    std::size_t word_end_ = 0; // where the word of the fragment before ends
    std::int32_t style_ = 0;
};

// Sets `out` to the text of a fragment of a layout of `prepared`.
void RichFragmentText(std::string& out, std::string_view prepared,
                      const RichFragmentRecord& fragment);

// The width of a fragment whose text is given, in the font its style measures with, as the layout
// counted it in its line's width.
float RichFragmentWidth(const TextMeasure& measure, std::string_view text,
                        const RichFragmentRecord& fragment);

// The width of the blank that ends a fragment's text, 0 without one.
float RichTrailingBlank(const TextMeasure& measure, const RichFragmentRecord& fragment);

// The text that draws everything after a line in the same styles: the continuation character,
// the open markers in force and the rest of the prepared text.
// A text prepared only in part hands back the rest of that part and then the text not yet
// prepared (`unprepared`), prepared by `preparer` on the way, in the one pass that copies it.
std::string RichRemainder(const RichTextLayout& layout, std::string_view prepared,
                          const RichLineRecord& line, std::string_view unprepared = {},
                          const RichTextPreparer* preparer = nullptr);

} // namespace pagora::detail
