#include "pdf/content/text_box_layout.h"

#include "pdf/content/text_measure.h"
#include "pdf/writer/writer.h"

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

// Whether two blanks follow each other anywhere in the text. Every justified box reads its whole
// rest through here, so the text is tested a block at a time without a branch per character,
// which the compiler turns into vector instructions; the last block may test pairs again.
bool HasBlankRun(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    // 32 pairs: two 16-byte vector compares a block, and a run is found at most a block late.
    constexpr std::size_t kBlock = 32;
    if (n <= kBlock) {
        for (std::size_t i = 0; i + 1 < n; ++i) {
            if (p[i] == ' ' && p[i + 1] == ' ') return true;
        }
        return false;
    }
    // Tests the pairs that begin in the block at i.
    const auto pair_in_block = [p](std::size_t i) {
        unsigned char pairs = 0;
        for (std::size_t j = i; j < i + kBlock; ++j)
            pairs |= static_cast<unsigned char>((p[j] == ' ') & (p[j + 1] == ' '));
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
        const std::size_t end = last ? later.size() : at;
        const std::string_view paragraph = later.substr(from, end - from);
        const std::size_t next = last ? end : at + ends.LengthAt(at);
        const bool as_it_stands = (last || (!paragraph.empty() && next == at + 2)) &&
                                  !(collapse && HasBlankRun(paragraph));
        if (!as_it_stands) {
            if (!widened) {
                // A new buffer: growing the string in place could double it.
                const std::size_t left = later.size() - run;
                std::string wider;
                wider.reserve(rest.size() + left + left / 8 + 16);
                wider += rest;
                rest.swap(wider);
                widened = true;
            }
            rest.append(later.substr(run, from - run));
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
        if (to == paragraph_.size() || paragraph_[to] != ' ') {
            done_ = true;
            length_ = to;
        } else {
            from_ = to + 1;
        }
        return true;
    }
    // Where the word from `from` on ends: at a blank, at the paragraph's end or at the text's.
    std::size_t WordEnd(std::size_t from) const {
        std::size_t to = from;
        while (to < paragraph_.size() && paragraph_[to] != ' ' && !IsParagraphEnd(paragraph_[to]))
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
        if (c != ' ') widest = std::max(widest, width(std::string_view(&c, 1)));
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
        const std::size_t blank = text.substr(at, longest + 1).rfind(' ');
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
        if (c != ' ' && !IsParagraphEnd(c)) return false;
    }
    return true;
}

} // namespace

TextBoxLayout LayoutTextBox(std::string_view text, const TextBoxArea& area, const TextWidth& width,
                            std::size_t from, RestForm form) {
    if (from > text.size()) RaiseError(kErrInvalidCall, "DrawTextBox");
    const bool continued = ContinuesAParagraph(text, from);
    // Justified text has its runs of blanks read as one, paragraph by paragraph as the box reads
    // them and in the copy of the rest.
    const bool collapse = (area.align & kAlignJustify) != 0;
    Paragraphs paragraphs(text, from == 0 && continued ? 1 : from, from > 0 && !continued);

    const float limit = area.inner_width;
    const float space = width(" ");
    const bool one_line = (area.align & (kAlignShrink | kAlignFit)) != 0;
    const bool cut = (area.align & kAlignCut) != 0;

    TextBoxLayout layout;
    layout.rest_from = text.size();
    for (std::string_view paragraph; paragraphs.Next(paragraph);) {
        Words words(paragraph, paragraphs.Start(), collapse);
        // The word read but not yet placed, cut to the box when it is too wide for it.
        std::string word;
        std::size_t word_start = 0;
        const auto read = [&] {
            if (!words.Next(word, word_start)) return false;
            CutToWidth(word, limit, width);
            return true;
        };
        // The words a box does not place are read on only where one of them could not be cut
        // to the box at all, which raises an error as it did when they were read.
        const auto pass_over_rest = [&] {
            if (MayFailToCut(limit, width)) {
                while (read()) {
                }
            } else {
                words.Skip();
            }
        };
        bool pending = read(); // a paragraph has one word at least, maybe empty

        bool first_line = true;
        while (pending) {
            std::string line = word;
            float used = (first_line ? area.indent : 0.0f) + width(word);
            pending = read();
            long gaps = 0;
            while (pending) {
                const float word_width = width(word);
                if (static_cast<float>(gaps + 1) * space + used + word_width <= limit || one_line) {
                    line += ' ';
                    line += word;
                    used += word_width;
                    ++gaps;
                    pending = read();
                } else if (cut) {
                    line += ' ';
                    line += word;
                    line += kCutMarker;
                    CutToWidth(line, limit, width);
                    pending = false;
                    pass_over_rest();
                } else {
                    break;
                }
            }
            TextBoxLine stored;
            stored.text = std::move(line);
            stored.first = first_line && !(continued && layout.lines.empty());
            stored.last = !pending;
            layout.lines.push_back(std::move(stored));
            first_line = false;
            if (!pending) paragraphs.Close(paragraph, words.Length());

            const float available = area.inner_height * area.scale_factor;
            const float needed = static_cast<float>(layout.lines.size() + 1) * area.line_height;
            if (!cut && available < needed) {
                // A break inside an empty paragraph read as a blank (a box narrower than a
                // blank) goes on after it: the blank is not in the text to go on from.
                const bool inside = pending && !paragraphs.ReadAsBlank(paragraph);
                const std::size_t break_at = word_start;
                std::string rest; // handed back as text: the words the box does not hold
                if (pending) {
                    if (form == RestForm::kText) {
                        rest += kContinuationMarker;
                        rest += word;
                        // The words left of a long paragraph go into the rest as they stand
                        // where reading them one by one would change none: no blank run to
                        // collapse and no word long enough to be cut. Measuring them all again
                        // for every box would cost each box the whole rest of the paragraph.
                        const std::string_view unread = words.Unread();
                        if (!unread.empty() &&
                            !(collapse && (unread.front() == ' ' || HasBlankRun(unread))) &&
                            NoWordNeedsCutting(unread, limit, width)) {
                            rest += ' ';
                            rest += unread;
                            words.TakeUnread(unread);
                        }
                        while (read()) {
                            rest += ' ';
                            rest += word;
                        }
                    } else if (MayFailToCut(limit, width)) {
                        while (read()) {
                        }
                    }
                    // Reading on from the break needs no end of its paragraph: the rest of a
                    // long one is never searched again (a blank one ends where it begins).
                    if (form == RestForm::kText || !inside)
                        paragraphs.Close(paragraph, words.Length());
                }
                layout.rest_from = inside ? break_at : paragraphs.NextStart();
                // Blanks and empty paragraphs alone show nothing: handing them back would have a
                // caller's loop draw one more, empty box.
                if (OnlyBlanks(text.substr(layout.rest_from))) {
                    layout.rest_from = text.size();
                    return layout;
                }
                if (form == RestForm::kText) {
                    AppendLaterParagraphs(rest, paragraphs, collapse);
                    layout.remainder = std::move(rest);
                }
                return layout;
            }
        }
    }
    return layout;
}

} // namespace pagora::detail
