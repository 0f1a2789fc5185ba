#include "pdf/content/text_box_layout.h"

#include "pdf/content/text_measure.h"
#include "pdf/writer/errors.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace pagora::detail {

namespace {

// The paragraphs of a text one at a time, as views of the text itself: split only as far as a
// box reads it, so a text flowed box after box is not prepared whole again for every box. Each
// paragraph is given as the text from its start on; the words read from it find where it ends,
// which `Close` is told, so a box never searches past what it reads. Paragraphs end where
// `ParagraphEnds` says; an empty paragraph between two ends keeps its line as a single blank
// (the last paragraph stays empty when it is, and so does the first unless the box reads on from
// a paragraph that an earlier box began with).
class Paragraphs {
public:
    Paragraphs(std::string_view text, std::size_t from, bool blank_first)
        : text_(text), from_(from), blank_first_(blank_first) {}
    bool Next(std::string_view& paragraph) {
        if (done_) return false;
        start_ = from_;
        paragraph = text_.substr(from_);
        if (blank_first_ && from_ < text_.size() && IsParagraphEnd(text_[from_]))
            paragraph = kBlank;
        blank_first_ = true;
        return true;
    }
    // Ends the last paragraph given after `length` bytes of it.
    void Close(std::string_view paragraph, std::size_t length) {
        const std::size_t at = start_ + (ReadAsBlank(paragraph) ? 0 : length);
        if (at >= text_.size()) {
            done_ = true;
            return;
        }
        from_ = at + ParagraphEnds(text_).LengthAt(at);
    }
    bool Done() const { return done_; }
    // The text after the last paragraph closed: one paragraph at least (maybe empty) unless done.
    std::string_view Later() const { return done_ ? std::string_view() : text_.substr(from_); }
    // Where the last paragraph given begins, and where the next one would once it is closed.
    std::size_t Start() const { return start_; }
    std::size_t NextStart() const { return done_ ? text_.size() : from_; }
    // Whether the last paragraph given is an empty one read as a blank: not in the text.
    bool ReadAsBlank(std::string_view paragraph) const { return paragraph.data() == kBlank.data(); }

private:
    static constexpr std::string_view kBlank = " ";
    std::string_view text_;
    std::size_t from_ = 0;
    std::size_t start_ = 0;
    bool blank_first_ = false;
    bool done_ = false;
};

// Whether two separators of words (blanks or tabs) follow each other anywhere in the text. Every
// justified box reads its whole rest through here, so the text is tested a block at a time without
// a branch per character, which the compiler turns into vector instructions; the last block may
// test pairs again.
bool HasBlankRun(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    // 32 pairs: two 16-byte vector compares a block, and a run is found at most a block late.
    constexpr std::size_t kBlock = 32;
    if (n <= kBlock) {
        for (std::size_t i = 0; i + 1 < n; ++i) {
            if (SeparatesWords(static_cast<char>(p[i])) &&
                SeparatesWords(static_cast<char>(p[i + 1])))
                return true;
        }
        return false;
    }
    // Tests the pairs that begin in the block at i.
    const auto pair_in_block = [p](std::size_t i) {
        unsigned char pairs = 0;
        const auto separates = [p](std::size_t j) { return (p[j] == ' ') | (p[j] == '\t'); };
        for (std::size_t j = i; j < i + kBlock; ++j)
            pairs |= static_cast<unsigned char>(separates(j) & separates(j + 1));
        return pairs != 0;
    };
    for (std::size_t i = 0; i + kBlock < n; i += kBlock) {
        if (pair_in_block(i)) return true;
    }
    return pair_in_block(n - 1 - kBlock);
}

// A verbatim run longer than this is copied before the walk reads on, while the text it copies
// is still in the cache. 64 KiB: long enough that each append's fixed cost is lost in the copy,
// short enough that the run still sits in a core's second-level cache.
constexpr std::size_t kCopyRun = std::size_t{1} << 16;

// Whether a paragraph of the text after the ones a box read stands in the form of a handed-back
// rest: ended by CR LF (or the text's end), not empty, and with `collapse` free of blank runs.
bool StandsAsItIs(std::string_view paragraph, bool last, std::size_t ends_length, bool collapse) {
    return (last || (!paragraph.empty() && ends_length == 2)) &&
           !(collapse && HasBlankRun(paragraph));
}

// Gives the rest a buffer of its own with room for `left` more bytes and what reforming them
// adds: growing the string in place could double it.
void Widen(std::string& rest, std::size_t left) {
    std::string wider;
    wider.reserve(rest.size() + left + left / 8 + 16);
    wider += rest;
    rest.swap(wider);
}

// Appends a paragraph in the rest's form: an empty one as a blank, with `collapse` each run of
// blanks as one, and CR LF after it unless it is the last.
void AppendReformed(std::string& rest, std::string_view paragraph, bool collapse, bool last) {
    if (paragraph.empty()) {
        rest += ' ';
    } else if (collapse) {
        std::string collapsed(paragraph);
        CollapseBlankRuns(collapsed);
        rest += collapsed;
    } else {
        rest.append(paragraph);
    }
    if (!last) rest += "\r\n";
}

// Appends the paragraphs after the ones a box read as the next box would read them again: joined
// by CR LF, an empty one between two ends as a blank, with `collapse` every run of blanks as one;
// CR LF goes in front when the rest already holds the end of the last paragraph read. A rest a
// box handed back is in that form already, so a text flowed box after box is copied in long runs
// as it stands, and the rest costs one read and one copy of it.
void AppendLaterParagraphs(std::string& rest, const Paragraphs& paragraphs, bool collapse) {
    if (paragraphs.Done()) return;
    const std::string_view later = paragraphs.Later();
    if (!rest.empty()) rest += "\r\n";
    // Exact for a text in that form; the first paragraph that is not widens it once.
    rest.reserve(rest.size() + later.size());
    bool widened = false;
    std::size_t run = 0; // the start of the text copied as it stands but not yet appended
    ParagraphEnds ends(later);
    for (std::size_t from = 0;;) {
        const std::size_t at = ends.Find(from);
        const bool last = at == std::string_view::npos;
        const std::string_view paragraph = later.substr(from, (last ? later.size() : at) - from);
        const std::size_t ends_length = last ? 0 : ends.LengthAt(at);
        const std::size_t next = from + paragraph.size() + ends_length;
        if (!StandsAsItIs(paragraph, last, ends_length, collapse)) {
            if (!widened) Widen(rest, later.size() - run);
            widened = true;
            rest.append(later.substr(run, from - run));
            AppendReformed(rest, paragraph, collapse, last);
            run = next;
        } else if (next - run >= kCopyRun) {
            rest.append(later.substr(run, next - run));
            run = next;
        }
        if (last) break;
        from = next;
    }
    rest.append(later.substr(run));
}

// The words of a paragraph one at a time, split at every blank, each with where it begins in
// the text: a box reads only the words it can hold, never the whole paragraph. With `collapse`
// the paragraph is read as if each run of blanks were one: the empty words between blanks of a
// run are left out, and the first and last (a blank at either end) kept.
class Words {
public:
    Words(std::string_view paragraph, std::size_t paragraph_start, bool collapse)
        : paragraph_(paragraph), paragraph_start_(paragraph_start), collapse_(collapse) {}
    bool Next(std::string& word, std::size_t& start) {
        for (std::size_t from = 0, to = 0; Advance(from, to);) {
            if (collapse_ && from == to && from > 0 && !done_) continue;
            word.assign(paragraph_.substr(from, to - from));
            start = paragraph_start_ + from;
            return true;
        }
        return false;
    }
    // Passes over the words not read, to where the paragraph ends.
    void Skip() {
        for (std::size_t from = 0, to = 0; Advance(from, to);) {
        }
    }
    // The words not read yet as they stand in the paragraph (after the blank that ended the last
    // word read), empty once done; `TakeUnread` then passes over them to the paragraph's end.
    std::string_view Unread() const {
        if (done_) return {};
        ParagraphEnds ends(paragraph_);
        const std::size_t end = std::min(ends.Find(from_), paragraph_.size());
        return paragraph_.substr(from_, end - from_);
    }
    void TakeUnread(std::string_view unread) {
        length_ = from_ + unread.size();
        done_ = true;
    }
    // The paragraph's length, known once its last word was read or skipped.
    std::size_t Length() const { return length_; }

private:
    // Moves past the next word, found between `from` and `to`; done after the last.
    bool Advance(std::size_t& from, std::size_t& to) {
        if (done_) return false;
        from = from_;
        to = WordEnd(from);
        if (to == paragraph_.size() || !SeparatesWords(paragraph_[to])) {
            done_ = true;
            length_ = to;
        } else {
            from_ = to + 1;
        }
        return true;
    }
    // Where the word from `from` on ends: at a blank or a tab, at the paragraph's end or at the
    // text's.
    std::size_t WordEnd(std::size_t from) const {
        std::size_t to = from;
        while (to < paragraph_.size() && !SeparatesWords(paragraph_[to]) &&
               !IsParagraphEnd(paragraph_[to]))
            ++to;
        return to;
    }

    std::string_view paragraph_;
    std::size_t paragraph_start_ = 0;
    bool collapse_ = false;
    std::size_t from_ = 0;
    std::size_t length_ = 0;
    bool done_ = false;
};

// A text too wide is cut to its longest beginning (dropping at least two characters) that fits
// with the cut marker appended. Widths grow with every character, so the beginnings that fit
// are all those up to one length, found by halving: a long word costs a few measurements of
// itself instead of one per dropped pair of characters.
void CutToWidth(std::string& text, float limit, const TextWidth& width) {
    if (width(text) <= limit) return;
    const auto fits = [&](std::size_t length) {
        std::string candidate = text.substr(0, length);
        candidate += kCutMarker;
        return width(candidate) <= limit;
    };
    if (text.size() < 2 || !fits(0)) RaiseError(kErrInvalidCall, "DrawTextBox");
    std::size_t low = 0;                // fits
    std::size_t high = text.size() - 1; // the first length that need not be tried
    while (high - low > 1) {
        const std::size_t middle = low + (high - low) / 2;
        (fits(middle) ? low : high) = middle;
    }
    text.resize(low);
    text += kCutMarker;
}

// Whether some word could be too wide to cut to the box: the cut marker alone is wider than it,
// or a single character is.
bool MayFailToCut(float limit, const TextWidth& width) {
    if (width(std::string_view(&kCutMarker, 1)) > limit) return true;
    for (int code = 0; code < 256; ++code) {
        const char c = static_cast<char>(code);
        if (width(std::string_view(&c, 1)) > limit) return true;
    }
    return false;
}

// Whether every blank-separated word of the text is surely no wider than the limit, judged from
// its length and the widest single character without measuring it: the widths of a word's
// characters add up, and a margin covers the rounding of their sum.
bool NoWordNeedsCutting(std::string_view text, float limit, const TextWidth& width) {
    if (!(limit > 0)) return false;
    float widest = 0;
    for (int code = 0; code < 256; ++code) {
        const char c = static_cast<char>(code);
        if (!SeparatesWords(c)) widest = std::max(widest, width(std::string_view(&c, 1)));
    }
    const float sure = limit * 0.999f;
    if (widest <= 0 || sure / widest >= static_cast<float>(text.size())) return true;
    // The longest word sure to fit.
    auto longest = static_cast<std::size_t>(sure / widest);
    while (longest > 0 && static_cast<float>(longest) * widest >= sure)
        --longest;
    if (longest == 0) return false;
    // Every stretch one byte longer than that holds a blank. Searched from its end back, a stretch
    // costs about a word's bytes however long the words it steps over.
    for (std::size_t at = 0; text.size() - at > longest;) {
        const std::size_t blank = text.substr(at, longest + 1).find_last_of(" \t");
        if (blank == std::string_view::npos) return false;
        at += blank + 1;
    }
    return true;
}

// Whether a box that reads the text from `from` on begins inside a paragraph: at the
// continuation marker of a handed-back rest, or after the blank where an earlier box broke.
bool ContinuesAParagraph(std::string_view text, std::size_t from) {
    if (from == 0) return !text.empty() && text.front() == kContinuationMarker;
    // A CR LF's LF ends a paragraph as a lone LF does.
    return !IsParagraphEnd(text[from - 1]);
}

// Whether a text holds nothing but blanks and paragraph ends; most rests show at their first
// byte that they hold more.
bool OnlyBlanks(std::string_view text) {
    for (const char c : text) {
        if (!SeparatesWords(c) && !IsParagraphEnd(c)) return false;
    }
    return true;
}

// The words of one paragraph as a box reads them, each cut to the box when it is too wide for it.
class BoxWords {
public:
    BoxWords(std::string_view paragraph, std::size_t start, bool collapse, float limit,
             const TextWidth& width)
        : words_(paragraph, start, collapse), limit_(limit), width_(width) {}
    // Reads the next word; false after the last, which leaves the word read before.
    bool Read() {
        if (!words_.Next(word_, start_)) return false;
        CutToWidth(word_, limit_, width_);
        return true;
    }
    // Reads on to the paragraph's end without placing a word, cutting them only where one of
    // them could not be cut to the box at all, which raises the error reading them raises.
    void ReadOnWhereCutsMayFail() {
        if (!MayFailToCut(limit_, width_)) return;
        while (Read()) {
        }
    }
    // Passes over the words not placed: read where one could fail to be cut, else skipped.
    void PassOverRest() {
        if (MayFailToCut(limit_, width_)) {
            while (Read()) {
            }
        } else {
            words_.Skip();
        }
    }
    // The words left, joined by blanks, after the continuation marker and the word read: as they
    // stand where reading them one by one would change none (no blank run to collapse and no
    // word long enough to be cut), since measuring them all again for every box would cost each
    // box the whole rest of a long paragraph.
    std::string Left(bool collapse) {
        std::string rest;
        rest += kContinuationMarker;
        rest += word_;
        const std::string_view unread = words_.Unread();
        if (!unread.empty() &&
            !(collapse && (SeparatesWords(unread.front()) || HasBlankRun(unread))) &&
            NoWordNeedsCutting(unread, limit_, width_)) {
            rest += ' ';
            rest += unread;
            words_.TakeUnread(unread);
        }
        while (Read()) {
            rest += ' ';
            rest += word_;
        }
        return rest;
    }
    const std::string& Word() const { return word_; }
    std::size_t Start() const { return start_; }
    std::size_t Length() const { return words_.Length(); }

private:
    Words words_;
    float limit_;
    const TextWidth& width_;
    std::string word_;
    std::size_t start_ = 0;
};

// One box laid out: the paragraphs it reads, each broken into lines of the words that fit, until
// the text ends or the box is full and the rest is handed back.
class BoxLayout {
public:
    BoxLayout(std::string_view text, const TextBoxArea& area, const TextWidth& width,
              std::size_t from, RestForm form)
        : text_(text), area_(area), width_(width), form_(form),
          continued_(ContinuesAParagraph(text, from)),
          // Justified text has its runs of blanks read as one, paragraph by paragraph as the box
          // reads them and in the copy of the rest.
          collapse_((area.align & kAlignJustify) != 0),
          paragraphs_(text, from == 0 && continued_ ? 1 : from, from > 0 && !continued_),
          space_(width(" ")), one_line_((area.align & (kAlignShrink | kAlignFit)) != 0),
          cut_((area.align & kAlignCut) != 0) {
        layout_.rest_from = text.size();
    }

    TextBoxLayout Run() {
        for (std::string_view paragraph; paragraphs_.Next(paragraph);) {
            if (!LayParagraph(paragraph)) break;
        }
        return std::move(layout_);
    }

private:
    // Lays out the lines of a paragraph; false once the box is full.
    bool LayParagraph(std::string_view paragraph) {
        BoxWords words(paragraph, paragraphs_.Start(), collapse_, area_.inner_width, width_);
        bool pending = words.Read(); // a paragraph has one word at least, maybe empty
        for (bool first_line = true; pending; first_line = false) {
            pending = PlaceLine(words, first_line);
            if (!pending) paragraphs_.Close(paragraph, words.Length());
            if (!cut_ && !RoomForAnotherLine()) {
                HandBackRest(paragraph, words, pending);
                return false;
            }
        }
        return true;
    }

    // Places the words that fit on one line, the word read first; returns whether a word read
    // waits for the next line.
    bool PlaceLine(BoxWords& words, bool first_line) {
        const float limit = area_.inner_width;
        std::string line = words.Word();
        float used = (first_line ? area_.indent : 0.0f) + width_(line);
        bool pending = words.Read();
        long gaps = 0;
        while (pending) {
            const float word_width = width_(words.Word());
            if (static_cast<float>(gaps + 1) * space_ + used + word_width <= limit || one_line_) {
                line += ' ';
                line += words.Word();
                used += word_width;
                ++gaps;
                pending = words.Read();
            } else if (cut_) {
                line += ' ';
                line += words.Word();
                line += kCutMarker;
                CutToWidth(line, limit, width_);
                pending = false;
                words.PassOverRest();
            } else {
                break;
            }
        }
        TextBoxLine stored;
        stored.text = std::move(line);
        stored.first = first_line && !(continued_ && layout_.lines.empty());
        stored.last = !pending;
        layout_.lines.push_back(std::move(stored));
        return pending;
    }

    bool RoomForAnotherLine() const {
        const float available = area_.inner_height * area_.scale_factor;
        const float needed = static_cast<float>(layout_.lines.size() + 1) * area_.line_height;
        return available >= needed;
    }

    // Where the next box reads on, and in the text form the rest it reads: the words of the
    // paragraph left and the paragraphs after it.
    void HandBackRest(std::string_view paragraph, BoxWords& words, bool pending) {
        // A break inside an empty paragraph read as a blank (a box narrower than a blank) goes
        // on after it: the blank is not in the text to go on from.
        const bool inside = pending && !paragraphs_.ReadAsBlank(paragraph);
        const std::size_t break_at = words.Start();
        std::string rest; // handed back as text: the words the box does not hold
        if (pending) {
            if (form_ == RestForm::kText) {
                rest = words.Left(collapse_);
            } else {
                words.ReadOnWhereCutsMayFail();
            }
            // Reading on from the break needs no end of its paragraph: the rest of a long one
            // is never searched again (a blank one ends where it begins).
            if (form_ == RestForm::kText || !inside) paragraphs_.Close(paragraph, words.Length());
        }
        layout_.rest_from = inside ? break_at : paragraphs_.NextStart();
        // Blanks and empty paragraphs alone show nothing: handing them back would have a
        // caller's loop draw one more, empty box.
        if (OnlyBlanks(text_.substr(layout_.rest_from))) {
            layout_.rest_from = text_.size();
            return;
        }
        if (form_ == RestForm::kText) {
            AppendLaterParagraphs(rest, paragraphs_, collapse_);
            layout_.remainder = std::move(rest);
        }
    }

    std::string_view text_;
    const TextBoxArea& area_;
    const TextWidth& width_;
    RestForm form_;
    bool continued_;
    bool collapse_;
    Paragraphs paragraphs_;
    float space_;
    bool one_line_;
    bool cut_;
    TextBoxLayout layout_;
};

} // namespace

TextBoxLayout LayoutTextBox(std::string_view text, const TextBoxArea& area, const TextWidth& width,
                            std::size_t from, RestForm form) {
    if (from > text.size()) RaiseError(kErrInvalidCall, "DrawTextBox");
    return BoxLayout(text, area, width, from, form).Run();
}

} // namespace pagora::detail
