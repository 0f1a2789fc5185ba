#include "pdf/content/rich_text_layout.h"

#include "pdf/writer/errors.h"

#include <algorithm>
#include <bit>
#include <map>
#include <tuple>
#include <utility>

namespace pagora::detail {

namespace {

constexpr std::int32_t kKeepStyle = -1;

// The tag a marker names by its number from 1. A number that names no tag in force (0, or one
// past the tags, as any text may carry) leaves the style around it as it is.
const TextTagRecord& MarkedTag(const TextTags& tags, unsigned char number) {
    static const TextTagRecord kNoTag;
    return number >= 1 && number <= tags.size() ? tags[number - 1u] : kNoTag;
}

// The text with every occurrence of a non-empty `find` replaced, searched from left to right in
// the text between markers: a marker's number is never part of what is found.
std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view replacement) {
    std::string out;
    out.reserve(text.size());
    ForEachRichRun(
        text,
        [&](std::string_view run) {
            std::size_t from = 0;
            for (std::size_t hit = run.find(find); hit != std::string_view::npos;
                 hit = run.find(find, from)) {
                out.append(run.substr(from, hit - from));
                out.append(replacement);
                from = hit + find.size();
            }
            out.append(run.substr(from));
        },
        [&](std::string_view marker) { out.append(marker); });
    return out;
}

// The text with each paragraph end between markers as one CR.
std::string WithRichCrEnds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    ForEachRichRun(
        text, [&](std::string_view run) { out += WithCrEnds(run); },
        [&](std::string_view marker) { out.append(marker); });
    return out;
}

bool HasFragments(const RichLineRecord& line) {
    return line.fragments_end != line.fragments_begin;
}

bool IsBlankLine(const RichLineRecord& line) {
    return !HasFragments(line) && line.height == 0 && line.descent == 0;
}

// The bits of a packed fragment's flags byte.
constexpr unsigned char kFragmentBlank = 1;
constexpr unsigned char kFragmentCut = 2;
constexpr unsigned char kFragmentBlankAfterClose = 4;
constexpr unsigned char kFragmentBlankDropped = 8;
constexpr unsigned char kFragmentStyle = 16; // the style follows the length

// Most fragments are a short word in the style of the one before, a blank after it: such a
// fragment is one byte, its high bit set, where flags and numbers took three, a byte a word of a
// long text. Its length is the low bits; the gap bit says the word begins one byte (the blank)
// after the word before rather than right at its end.
constexpr unsigned char kShortFragment = 0x80;
constexpr unsigned char kShortBlank = 0x40;
constexpr unsigned char kShortBlankDropped = 0x20;
constexpr unsigned char kShortGap = 0x10;
constexpr unsigned char kShortLength = 0x0F;

// A number in seven-bit groups, lowest first, the high bit set on all but the last: the offsets
// and lengths of words take a byte or two, whatever the largest could be.
void PutNumber(std::deque<unsigned char>& out, std::size_t number) {
    while (number >= 0x80) {
        out.push_back(static_cast<unsigned char>((number & 0x7F) | 0x80));
        number >>= 7;
    }
    out.push_back(static_cast<unsigned char>(number));
}

std::size_t GetNumber(const std::deque<unsigned char>& in, std::size_t& at) {
    std::size_t number = 0;
    for (unsigned shift = 0;; shift += 7) {
        const unsigned char byte = in[at++];
        number |= static_cast<std::size_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) return number;
    }
}

// The fragments of a layout as they are packed; a line's first fragment carries its offset from
// the text's start and its style, so that each line reads back on its own.
class FragmentPacker {
public:
    explicit FragmentPacker(std::deque<unsigned char>& out) : out_(out) {}

    // Appends a fragment to the current line, whose first it is when `first`.
    void Append(const RichFragmentRecord& fragment, bool first) {
        const bool style = first || fragment.style != style_;
        last_flags_ = out_.size();
        // Fragments follow their words in the text: an offset never lies before the end of the
        // word before it.
        const std::size_t gap = fragment.offset - (first ? 0 : end_);
        end_ = fragment.offset + fragment.length;
        if (!style && !fragment.cut && !fragment.blank_after_close && !fragment.blank_dropped &&
            gap <= 1 && fragment.length <= kShortLength) {
            unsigned char byte = kShortFragment | static_cast<unsigned char>(fragment.length);
            if (fragment.blank) byte |= kShortBlank;
            if (gap == 1) byte |= kShortGap;
            out_.push_back(byte);
            return;
        }
        unsigned char flags = style ? kFragmentStyle : 0;
        if (fragment.blank) flags |= kFragmentBlank;
        if (fragment.cut) flags |= kFragmentCut;
        if (fragment.blank_after_close) flags |= kFragmentBlankAfterClose;
        if (fragment.blank_dropped) flags |= kFragmentBlankDropped;
        out_.push_back(flags);
        PutNumber(out_, gap);
        PutNumber(out_, fragment.length);
        if (style) PutNumber(out_, static_cast<std::size_t>(fragment.style));
        style_ = fragment.style;
    }

    // The line's last fragment loses its blank where the line wraps.
    void DropLastBlank() {
        unsigned char& flags = out_[last_flags_];
        if ((flags & kShortFragment) != 0) {
            flags = static_cast<unsigned char>((flags & ~kShortBlank) | kShortBlankDropped);
        } else {
            flags = static_cast<unsigned char>((flags & ~kFragmentBlank) | kFragmentBlankDropped);
        }
    }

private:
    std::deque<unsigned char>& out_;
    std::size_t last_flags_ = 0;
    std::size_t end_ = 0;
    std::int32_t style_ = 0;
};

// The order of styles in the table of distinct ones: every field, a size by its bits, so that no
// two styles that draw differently (a size of 0 and -0) are ever taken for one.
struct StyleLess {
    static auto Key(const TextTagRecord& style) {
        return std::tuple<const std::string&, std::int32_t, std::int32_t, std::int32_t,
                          std::uint32_t, const std::string&, const std::string&>(
            style.font_family, style.font_style, style.encoding, style.font_index,
            std::bit_cast<std::uint32_t>(style.font_size), style.font_color, style.back_color);
    }
    bool operator()(const TextTagRecord& a, const TextTagRecord& b) const {
        return Key(a) < Key(b);
    }
};

// The scan of one prepared text: the pending word is kept as a stretch of the text with the sum
// of its widths, so reading a character costs the same however long the word has grown.
class RichScan {
public:
    RichScan(std::string_view text, const TextTags& tags, const RichTextArea& area,
             RichTextFonts& fonts)
        : text_(text), tags_(tags), area_(area), fonts_(fonts) {}

    RichTextLayout Run(bool continued, const TextTagRecord& level0) {
        Begin(continued, level0);
        for (std::size_t p = 0; p < text_.size(); ++p) {
            if (!ReadAt(p)) return Stopped(p);
        }
        Finish();
        return std::move(layout_);
    }

private:
    // The first line in the style of the call: indented unless it continues a paragraph.
    void Begin(bool continued, const TextTagRecord& level0) {
        layout_.markers.push_back(RichMarkerNode{});
        level_styles_.push_back(StyleOf(level0));
        measure_ = fonts_.Font(level0.font_index, level0.font_size).measure;
        RichLineRecord& first = layout_.lines.emplace_back();
        first.width = continued ? 0 : area_.indent;
        first.starts_paragraph = !continued;
        // A continued text begins with the neutral entry of the open markers it was cut with:
        // it stands for the style of the call, never for tag 255.
        neutral_pending_ = continued;
    }

    // Reads the character at `p`, and the number after a marker, which moves `p` past it; false
    // once the lines are taller than the area's stop height.
    bool ReadAt(std::size_t& p) {
        const char c = text_[p];
        if (c == kRichOpenMarker) {
            ReadOpen(p);
        } else if (c == kRichCloseMarker) {
            ReadClose(p);
        } else if (c == '\r') {
            return EndParagraph(p); // no wrap test after a paragraph break
        } else if (SeparatesWords(c)) {
            if (word_length_ > 0) StorePending(true, false, p);
        } else if (cut_) {
            return true; // the letters after the cut of a word too wide for the box are dropped
        } else {
            ReadLetter(c, p);
        }
        return FitPending(p);
    }

    void ReadOpen(std::size_t& p) {
        if (p + 1 >= text_.size()) RaiseError(kErrInvalidCall, "DrawTextRich");
        StorePending(false, false, p);
        ++p;
        if (neutral_pending_ && p == 1) {
            neutral_pending_ = false;
        } else {
            Open(static_cast<unsigned char>(text_[p]));
        }
    }

    void ReadClose(std::size_t& p) {
        if (level_styles_.size() < 2) RaiseError(kErrInvalidCall, "DrawTextRich");
        // The blank after a closing tag belongs to the closed style.
        const bool blank = p + 2 < text_.size() && SeparatesWords(text_[p + 2]);
        StorePending(blank, true, p);
        ++p;
        Close();
    }

    bool EndParagraph(std::size_t p) {
        if (word_length_ > 0) StorePending(false, false, p);
        EndLine(p);
        NewLine(area_.indent, true);
        return !Full();
    }

    void ReadLetter(char c, std::size_t p) {
        if (word_length_ == 0) word_start_ = p;
        ++word_length_;
        word_sum_ += measure_.CodeWidth(c);
        word_width_ = measure_.WidthOfSums(word_sum_, 0, word_length_);
    }

    // Moves the pending word to a new line when the current one has no room for it, or cuts it
    // when it is alone on its line; false once the lines are taller than the stop height.
    bool FitPending(std::size_t p) {
        const RichLineRecord& line = layout_.lines.back();
        if (!(word_width_ + line.width > area_.inner_width)) return true;
        if (!HasFragments(line) && line.width <= 0) {
            // Alone on a line of its own the word is still too wide: wrapping again cannot
            // help, and placed whole it would stick out of the box, off its left edge when
            // aligned right or centred. It is cut with the cut marker, as a plain text box
            // cuts it.
            CutPending(area_.inner_width - line.width);
            return true;
        }
        Wrap(std::min(p + 1, text_.size()));
        return !Full();
    }

    void Finish() {
        if (word_length_ > 0) StorePending(false, false, text_.size());
        EndLine(text_.size());
    }

    // Ends the current line as the end of a paragraph, the rest beginning at `rest`.
    void EndLine(std::size_t rest) {
        RichLineRecord& line = layout_.lines.back();
        line.ends_paragraph = true;
        Refer(line, node_);
        line.remainder = rest;
        layout_.text_height += line.height - line.descent;
    }

    bool Full() const { return layout_.text_height > area_.stop_height; }

    RichTextLayout Stopped(std::size_t at) {
        layout_.stopped = true;
        layout_.stopped_at = at;
        return std::move(layout_);
    }

    // The style in force: that of the innermost level. A level is kept as the index of its style
    // in the layout's table, never as a copy of it: a text that opens a hundred thousand tags
    // before it closes one holds a hundred thousand levels at once.
    const TextTagRecord& Level() const {
        return layout_.styles[static_cast<std::size_t>(level_styles_.back())];
    }

    void Open(unsigned char number) {
        layout_.markers.push_back(RichMarkerNode{static_cast<char>(number), node_});
        node_ = static_cast<std::int32_t>(layout_.markers.size() - 1);
        TextTagRecord level = DeriveLevel(Level(), MarkedTag(tags_, number));
        level.font_index = fonts_.Select(level);
        measure_ = fonts_.Font(level.font_index, level.font_size).measure;
        level_styles_.push_back(StyleOf(level));
    }

    void Close() {
        const std::int32_t closed = node_;
        node_ = layout_.markers[static_cast<std::size_t>(closed)].parent;
        // Only lines read the open markers back. A tag opened and closed again with no line ending
        // inside it (and none opened after it still kept) is never read: its node goes, so the
        // nodes kept are those of the open levels and those lines end in, however many tags the
        // text opens and closes.
        if (static_cast<std::size_t>(closed) + 1 == layout_.markers.size() && closed > referred_)
            layout_.markers.pop_back();
        level_styles_.pop_back();
        const TextTagRecord& level = Level();
        measure_ = fonts_.Font(level.font_index, level.font_size).measure;
    }

    // A line ends with the open markers of `node` in force.
    void Refer(RichLineRecord& line, std::int32_t node) {
        line.open_markers = node;
        referred_ = std::max(referred_, node);
    }

    // The index of a level's style in the layout's table, added when new.
    std::int32_t StyleOf(const TextTagRecord& level) {
        const auto [found, added] =
            style_index_.try_emplace(level, static_cast<std::int32_t>(layout_.styles.size()));
        if (added) layout_.styles.push_back(level);
        return found->second;
    }

    // Stores the pending word (with a blank after it when asked) as the next fragment of the
    // current line in the level in force, and empties it. A closing tag stores even an empty
    // word, placed where the character `at` that ends it lies.
    void StorePending(bool blank, bool after_close, std::size_t at) {
        if (word_length_ == 0 && !blank && !after_close) return;
        RichFragmentRecord fragment;
        fragment.offset = word_length_ > 0 ? word_start_ : at;
        fragment.length = cut_ ? cut_length_ : word_length_;
        fragment.cut = cut_;
        fragment.blank = blank;
        fragment.blank_after_close = blank && after_close;
        cut_ = false;
        float trailing = 0;
        if (blank) {
            ++layout_.lines.back().blank_count;
            trailing = measure_.Width(" ");
        }
        AddFragment(fragment, trailing);
        word_length_ = 0;
        word_sum_ = 0;
        word_width_ = 0;
    }

    void AddFragment(RichFragmentRecord& fragment, float trailing) {
        const TextTagRecord& level = Level();
        const bool first_line = layout_.lines.size() == 1;
        RichLineRecord& line = layout_.lines.back();
        fragment.style = level_styles_.back();
        packer_.Append(fragment, !HasFragments(line));
        line.fragments_end = layout_.fragments.size();
        RichFragmentText(scratch_, text_, fragment);
        line.width += measure_.Width(scratch_);
        last_trailing_ = trailing;

        // Each line takes the metrics of its tallest fragment.
        const RichFont font = fonts_.Font(level.font_index, level.font_size);
        const float size = level.font_size;
        float h = static_cast<float>(font.line_height) * size / 1000.0f / area_.scale_factor;
        if (!first_line) h *= area_.line_spacing;
        const float d = size * static_cast<float>(font.descent) / 1000.0f / area_.scale_factor;
        if (h + d > line.height) {
            line.descent = d;
            line.height = d + h;
        }
    }

    // Cuts the pending word to its longest beginning that fits the room with the cut marker
    // appended; error 5 when not even the marker fits.
    void CutPending(float room) {
        const std::string_view word = text_.substr(word_start_, word_length_);
        const auto cut = [&](std::size_t length) {
            std::string candidate(word.substr(0, length));
            candidate += kCutMarker;
            return candidate;
        };
        if (measure_.Width(cut(0)) > room) RaiseError(kErrInvalidCall, "DrawTextRich");
        // Widths grow with every letter: the beginnings that fit are those up to one length.
        std::size_t low = 0;            // fits
        std::size_t high = word.size(); // does not
        while (high - low > 1) {
            const std::size_t middle = low + (high - low) / 2;
            (measure_.Width(cut(middle)) <= room ? low : high) = middle;
        }
        cut_ = true;
        cut_length_ = low;
        word_width_ = measure_.Width(cut(low));
    }

    // Closes the current line before the pending word, which moves to the next line; the rest
    // begins at `next` less the pending word.
    void Wrap(std::size_t next) {
        RichLineRecord& line = layout_.lines.back();
        if (HasFragments(line) && last_trailing_ > 0) {
            line.width -= last_trailing_;
            packer_.DropLastBlank();
            last_trailing_ = 0;
            --line.blank_count;
        }
        layout_.text_height += line.height - line.descent;
        Refer(line, node_);
        line.remainder = next - word_length_;
        NewLine(0, false);
    }

    void NewLine(float width, bool starts_paragraph) {
        std::deque<RichLineRecord>& lines = layout_.lines;
        // Of a run of empty lines (a word wider than the box makes one per character) only the
        // last can matter: empty lines draw nothing and always fit, and the text handed back
        // when the next line does not fit is the last one's rest.
        const std::size_t count = lines.size();
        if (count >= 2 && IsBlankLine(lines[count - 1]) && IsBlankLine(lines[count - 2])) {
            lines[count - 2] = lines[count - 1];
            lines.pop_back();
        }
        RichLineRecord& line = lines.emplace_back();
        line.width = width;
        line.starts_paragraph = starts_paragraph;
        line.fragments_begin = layout_.fragments.size();
        line.fragments_end = line.fragments_begin;
    }

    std::string_view text_;
    const TextTags& tags_;
    const RichTextArea& area_;
    RichTextFonts& fonts_;
    RichTextLayout layout_;
    FragmentPacker packer_{layout_.fragments};
    std::vector<std::int32_t> level_styles_; // the style of each level in the layout's table
    std::map<TextTagRecord, std::int32_t, StyleLess> style_index_;
    std::int32_t node_ = 0;
    std::int32_t referred_ = 0; // the highest marker node a line refers to
    TextMeasure measure_;
    std::size_t word_start_ = 0;
    std::size_t word_length_ = 0;
    long word_sum_ = 0;
    float word_width_ = 0;
    bool neutral_pending_ = false;
    // The pending word was cut to the box, too wide for it, to its first `cut_length_` letters.
    bool cut_ = false;
    std::size_t cut_length_ = 0;
    // The width of the blank that ends the last fragment stored, 0 without one.
    float last_trailing_ = 0;
    std::string scratch_; // the text of the fragment being measured
};

} // namespace

std::string PrepareRichText(std::string_view text, const TextTags& tags, bool& continued) {
    continued = !text.empty() && text.front() == kRichContinuation;
    if (continued) text.remove_prefix(1);
    // Every paragraph end becomes the one CR the layout reads.
    std::string prepared = WithRichCrEnds(text);
    if (prepared.find('<') == std::string::npos) return prepared;
    for (std::size_t i = 0; i < tags.size(); ++i) {
        const std::string& name = tags[i].name;
        const auto number = static_cast<char>(i + 1);
        std::string marker;
        AppendRichMarker(marker, kRichOpenMarker, number);
        prepared = ReplaceAll(prepared, "<" + name + ">", marker);
        marker.clear();
        AppendRichMarker(marker, kRichCloseMarker, number);
        prepared = ReplaceAll(prepared, "</" + name + ">", marker);
    }
    return prepared;
}

std::size_t FindRichMarker(std::string_view text, std::size_t from) {
    for (std::size_t at = from; at < text.size(); ++at) {
        if (IsRichMarker(text[at])) return at;
    }
    return std::string_view::npos;
}

bool AtRichBoundary(std::string_view text, std::size_t at) {
    // Before a run of marker kinds stands text or a marker's number (which is no marker kind, or
    // the run would be longer): the run's first byte begins a marker, and its bytes pair off as
    // kind and number from there.
    std::size_t run = 0;
    while (run < at && IsRichMarker(text[at - run - 1]))
        ++run;
    return run % 2 == 0;
}

RichTextPreparer::RichTextPreparer(const TextTags& tags) {
    const std::size_t count = tags.size();
    bool in_name[256] = {};
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& name = tags[i].name;
        if (name.empty()) piecewise_ = false;
        for (const char c : name)
            in_name[static_cast<unsigned char>(c)] = true;
        const auto number = static_cast<char>(i + 1);
        Pattern& open = patterns_.emplace_back(Pattern{"<" + name + ">", {}});
        AppendRichMarker(open.marker, kRichOpenMarker, number);
        Pattern& close = patterns_.emplace_back(Pattern{"</" + name + ">", {}});
        AppendRichMarker(close.marker, kRichCloseMarker, number);
        longest_ = std::max(longest_, name.size() + 3);
    }
    for (const unsigned char b : {'<', '>', '\r', '\n'}) {
        if (in_name[b]) piecewise_ = false;
    }
}

std::size_t RichTextPreparer::Cut(std::string_view text, std::size_t length) const {
    if (length >= text.size()) return text.size();
    // No tag that could reach past the cut begins before it: a tag has one '<', its first byte.
    const std::size_t window = length > longest_ ? length - longest_ : 0;
    const std::size_t open = text.substr(window, length - window).find('<');
    if (open != std::string_view::npos) length = window + open;
    if (length > 0 && text[length - 1] == '\r' && text[length] == '\n') ++length;
    // A marker's kind and number go together, into the piece that ends with the number.
    if (!AtRichBoundary(text, length)) --length;
    return length;
}

void RichTextPreparer::AppendTagAt(std::string& out, std::string_view run, std::size_t at,
                                   std::size_t& from) const {
    for (const Pattern& pattern : patterns_) {
        if (run.compare(at, pattern.text.size(), pattern.text) == 0) {
            out += pattern.marker;
            from = at + pattern.text.size();
            return;
        }
    }
    out += '<';
}

void RichTextPreparer::Append(std::string& out, std::string_view piece) const {
    ForEachRichRun(
        piece, [&](std::string_view run) { AppendPlain(out, run); },
        [&](std::string_view marker) { out.append(marker); });
}

void RichTextPreparer::AppendPlain(std::string& out, std::string_view run) const {
    std::size_t from = 0;
    // The next paragraph end and the next '<' are each found by searches for one byte, much
    // faster over a long text than a search for any of them.
    ParagraphEnds ends(run);
    std::size_t next_end = ends.Find(0);
    std::size_t next_open = run.find('<');
    while (next_end != std::string_view::npos || next_open != std::string_view::npos) {
        const std::size_t at = std::min(next_end, next_open);
        out.append(run, from, at - from);
        if (at == next_end) {
            // Every paragraph end becomes the one CR the layout reads.
            out += '\r';
            from = at + ends.LengthAt(at);
        } else {
            from = at + 1;
            AppendTagAt(out, run, at, from);
        }
        if (next_end < from) next_end = ends.Find(from);
        if (next_open < from) next_open = run.find('<', from);
    }
    out.append(run, from, std::string_view::npos);
}

TextTagRecord DeriveLevel(const TextTagRecord& outer, const TextTagRecord& tag) {
    TextTagRecord level = outer;
    level.name.clear();
    if (!tag.font_family.empty()) {
        level.font_family = tag.font_family;
        level.encoding = tag.encoding;
    }
    if (tag.font_size != 0) level.font_size = tag.font_size;
    // A tag adds style bits and never takes one away.
    if (tag.font_style != kKeepStyle) level.font_style = outer.font_style | tag.font_style;
    if (!tag.font_color.empty()) level.font_color = tag.font_color;
    if (!tag.back_color.empty()) level.back_color = tag.back_color;
    return level;
}

RichTextLayout LayoutRichText(std::string_view prepared, bool continued, const TextTags& tags,
                              const TextTagRecord& level0, const RichTextArea& area,
                              RichTextFonts& fonts) {
    return RichScan(prepared, tags, area, fonts).Run(continued, level0);
}

RichFragmentReader::RichFragmentReader(const RichTextLayout& layout, const RichLineRecord& line)
    : in_(layout.fragments), at_(line.fragments_begin), end_(line.fragments_end) {}

bool RichFragmentReader::Next(RichFragmentRecord& fragment) {
    if (at_ >= end_) return false;
    const unsigned char flags = in_[at_++];
    if ((flags & kShortFragment) != 0) {
        fragment.offset = word_end_ + ((flags & kShortGap) != 0 ? 1 : 0);
        fragment.length = flags & kShortLength;
        fragment.style = style_;
        fragment.blank = (flags & kShortBlank) != 0;
        fragment.cut = false;
        fragment.blank_after_close = false;
        fragment.blank_dropped = (flags & kShortBlankDropped) != 0;
        word_end_ = fragment.offset + fragment.length;
        return true;
    }
    fragment.offset = word_end_ + GetNumber(in_, at_);
    fragment.length = GetNumber(in_, at_);
    if ((flags & kFragmentStyle) != 0) style_ = static_cast<std::int32_t>(GetNumber(in_, at_));
    fragment.style = style_;
    fragment.blank = (flags & kFragmentBlank) != 0;
    fragment.cut = (flags & kFragmentCut) != 0;
    fragment.blank_after_close = (flags & kFragmentBlankAfterClose) != 0;
    fragment.blank_dropped = (flags & kFragmentBlankDropped) != 0;
    word_end_ = fragment.offset + fragment.length;
    return true;
}

void RichFragmentText(std::string& out, std::string_view prepared,
                      const RichFragmentRecord& fragment) {
    out.assign(prepared.substr(fragment.offset, fragment.length));
    if (fragment.cut) out += kCutMarker;
    if (fragment.blank) out += ' ';
}

float RichFragmentWidth(const TextMeasure& measure, std::string_view text,
                        const RichFragmentRecord& fragment) {
    if (!fragment.blank_dropped) return measure.Width(text);
    // Measured with its blank as the line was, then the blank taken off as the wrap took it.
    std::string with_blank(text);
    with_blank += ' ';
    return measure.Width(with_blank) - measure.Width(" ");
}

float RichTrailingBlank(const TextMeasure& measure, const RichFragmentRecord& fragment) {
    return fragment.blank ? measure.Width(" ") : 0;
}

std::string RichRemainder(const RichTextLayout& layout, std::string_view prepared,
                          const RichLineRecord& line, std::string_view unprepared,
                          const RichTextPreparer* preparer) {
    std::vector<char> open; // the numbers of the open markers, innermost first
    for (std::int32_t node = line.open_markers; node > 0;
         node = layout.markers[static_cast<std::size_t>(node)].parent) {
        open.push_back(layout.markers[static_cast<std::size_t>(node)].index);
    }
    const std::string_view kept = prepared.substr(std::min(line.remainder, prepared.size()));
    std::string rest;
    // Room for the rest at once: it may be most of a long text.
    rest.reserve(3 + 2 * open.size() + kept.size() + unprepared.size());
    rest += kRichContinuation;
    AppendRichMarker(rest, kRichOpenMarker, kRichNeutralIndex);
    for (auto number = open.rbegin(); number != open.rend(); ++number)
        AppendRichMarker(rest, kRichOpenMarker, *number);
    rest += kept;
    if (preparer != nullptr) {
        preparer->Append(rest, unprepared);
    } else {
        rest += unprepared;
    }
    return rest;
}

} // namespace pagora::detail
