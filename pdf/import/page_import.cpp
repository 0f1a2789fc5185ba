#include "pdf/import/page_import.h"

#include "pdf/content/content.h"
#include "pdf/import/inflate.h"
#include "pdf/import/object_syntax.h"
#include "pdf/import/page_queries.h"
#include "pdf/import/pdfa_import.h"
#include "pdf/import/reader_errors.h"
#include "pdf/import/source_access.h"
#include "pdf/import/stream_filters.h"
#include "pdf/writer/form_levels.h"
#include "pdf/writer/pdf_syntax.h"
#include "pdf/writer/pdfa_rules.h"
#include "pdf/writer/protection.h"
#include "pdf/writer/syntax_limits.h"
#include "pdf/writer/writer.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>

namespace pagora::detail {

namespace {

constexpr std::string_view kOperation = "ImportPage";

int CharAt(std::string_view text, std::size_t pos) {
    return pos < text.size() ? static_cast<unsigned char>(text[pos]) : -1;
}

bool AllDigits(std::string_view token) {
    return !token.empty() &&
           std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string HexText(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text = "<";
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text + ">";
}

constexpr std::int64_t kTooLarge = std::numeric_limits<std::int64_t>::max();

// A token that came before: where it begins in the output and, for a whole number, its value.
struct Token {
    std::size_t out_begin = 0;
    std::int64_t value = -1; // -1: not a whole number without sign
};

// The end of a comment, which runs to the line's end.
std::size_t CommentEnd(std::string_view text, std::size_t pos) {
    std::size_t end = pos;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n')
        ++end;
    return end;
}

// Copies the literal or hexadecimal string at pos, through `strings` when it is complete, and
// returns where it ends.
std::size_t CopyString(std::string_view text, std::size_t pos, std::string& out,
                       const std::function<std::string(std::string_view)>& strings) {
    const int c = CharAt(text, pos);
    // A string that does not close runs to the end of the text.
    const std::size_t end =
        std::min(c == '(' ? LiteralStringEnd(text, pos) : HexStringEnd(text, pos), text.size());
    const std::string_view written = text.substr(pos, end - pos);
    const bool complete =
        written.size() >= 2 && (c == '(' ? written.back() == ')' : written.back() == '>');
    if (strings && complete) {
        out += strings(c == '(' ? DecodeLiteralString(written) : DecodeHexString(written));
    } else {
        out.append(written);
    }
    return end;
}

// The end of the name or of the delimiter of arrays and dictionaries at pos.
std::size_t NameOrDelimiterEnd(std::string_view text, std::size_t pos) {
    const int c = CharAt(text, pos);
    std::size_t end = pos + 1;
    if (c == '/') {
        while (end < text.size() && IsPdfRegular(CharAt(text, end)))
            ++end;
    } else if ((c == '<' || c == '>') && CharAt(text, pos + 1) == c) {
        end = pos + 2;
    }
    return end;
}

// A whole number's value; a number too large for an object number still stands in a reference,
// which then names no object.
std::int64_t WholeNumber(std::string_view token) {
    if (!AllDigits(token)) return -1;
    std::int64_t value = token.size() <= 10 ? std::stoll(std::string(token)) : kTooLarge;
    if (value > std::numeric_limits<std::int32_t>::max()) value = kTooLarge;
    return value;
}

} // namespace

namespace {

[[noreturn]] void RefuseCopy(std::string_view where, const std::string& what) {
    RaiseFault(kErrInvalidFileFormat, kOperation,
               std::string(where) + " cannot be copied: " + what);
}

// The end of the string that begins at pos (past its closing bracket); a string that does not
// close cannot be copied.
std::size_t CheckedStringEnd(std::string_view text, std::size_t pos, std::string_view where) {
    const std::size_t end =
        text[pos] == '(' ? LiteralStringEnd(text, pos) : HexStringEnd(text, pos);
    if (end == kNoSyntaxEnd) {
        RefuseCopy(where, "its string at character " + std::to_string(pos) + " does not end");
    }
    return end;
}

// Closes the innermost of open, which must be kind.
void CloseNesting(std::vector<char>& open, char kind, std::size_t pos, std::string_view where) {
    if (open.empty() || open.back() != kind) {
        const std::string what = open.empty()         ? " where nothing is open"
                                 : open.back() == '[' ? " inside an array not closed"
                                                      : " inside a dictionary not closed";
        RefuseCopy(where, std::string(kind == '[' ? "\"]\"" : "\">>\"") + " stands at character " +
                              std::to_string(pos) + what);
    }
    open.pop_back();
}

} // namespace

void CheckWritableText(std::string_view text, std::string_view where) {
    std::vector<char> open; // '[' and '<' (a dictionary), innermost last
    std::size_t pos = 0;
    while (pos < text.size()) {
        const int c = CharAt(text, pos);
        if (c == '(') {
            pos = CheckedStringEnd(text, pos, where);
        } else if (c == '<' && CharAt(text, pos + 1) == '<') {
            open.push_back('<');
            pos += 2;
        } else if (c == '<') {
            pos = CheckedStringEnd(text, pos, where);
        } else if (c == '>') {
            if (CharAt(text, pos + 1) != '>') {
                RefuseCopy(where, "a lone \">\" stands at character " + std::to_string(pos));
            }
            CloseNesting(open, '<', pos, where);
            pos += 2;
        } else if (c == '[' || c == ']') {
            if (c == '[') {
                open.push_back('[');
            } else {
                CloseNesting(open, '[', pos, where);
            }
            ++pos;
        } else if (c == '%') {
            pos = CommentEnd(text, pos);
        } else {
            ++pos;
        }
        if (open.size() > static_cast<std::size_t>(kMaxCopiedNesting)) {
            RefuseCopy(where, "its arrays and dictionaries nest more than " +
                                  std::to_string(kMaxCopiedNesting) + " deep");
        }
    }
    if (!open.empty()) {
        RefuseCopy(where,
                   std::string(open.back() == '[' ? "an array" : "a dictionary") + " does not end");
    }
}

std::string RewriteObjectText(std::string_view text,
                              const std::function<std::string(std::int64_t)>& reference,
                              const std::function<std::string(std::string_view)>& strings) {
    std::string out;
    out.reserve(text.size() + 16);
    // The two tokens before the current one, when only white space separates them from it.
    Token before[2];
    int count = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const int c = CharAt(text, pos);
        if (IsPdfWhite(c)) {
            out += static_cast<char>(c);
            ++pos;
            continue;
        }
        std::size_t end = pos;
        if (c == '%') {
            // Nothing in a comment is a reference.
            end = CommentEnd(text, pos);
            out.append(text.substr(pos, end - pos));
        } else if (c == '(' || (c == '<' && CharAt(text, pos + 1) != '<')) {
            end = CopyString(text, pos, out, strings);
        } else if (c == '/' || !IsPdfRegular(c)) {
            end = NameOrDelimiterEnd(text, pos);
            out.append(text.substr(pos, end - pos));
        } else {
            while (end < text.size() && IsPdfRegular(CharAt(text, end)))
                ++end;
            const std::string_view token = text.substr(pos, end - pos);
            pos = end;
            if (token == "R" && count == 2 && before[0].value >= 0 && before[1].value >= 0) {
                // The reference replaces the number, the generation and the "R".
                out.resize(before[0].out_begin);
                out += reference(before[0].value);
                count = 0;
                continue;
            }
            const Token current{out.size(), WholeNumber(token)};
            out.append(token);
            if (count == 2) {
                before[0] = before[1];
                count = 1;
            }
            before[count++] = current;
            continue;
        }
        // Whatever is not a plain token parts the tokens before it from a reference.
        pos = end;
        count = 0;
    }
    return out;
}

std::vector<std::int64_t> ReferencedNumbers(std::string_view text) {
    std::vector<std::int64_t> numbers;
    RewriteObjectText(text, [&numbers](std::int64_t number) {
        numbers.push_back(number);
        return std::string();
    });
    return numbers;
}

namespace {

// One source object read for copying, with the number its copy takes.
struct PendingCopy {
    std::int32_t source = 0;
    std::int32_t number = 0; // 0 until assigned
    bool done = false;       // its references have all been visited
    std::string text;        // empty: written as null
    bool has_stream = false;
    StoredBytes data;
    std::string filter, decode_parms; // resolved, as FiltersOf gives them
};

// The closure of the objects a page's texts refer to, read before anything is written.
class CopyPlan {
public:
    CopyPlan(SourceReader& reader, std::int32_t first_number)
        : reader_(reader), next_number_(first_number) {}

    // Reads every object the text refers to, and everything those refer to, that has no copy
    // yet. Numbers are given in post-order (an object after everything it refers to), and on a
    // cycle the object still being read takes its number when the cycle reaches it again. An
    // object whose whole value is a reference is no value of its own: references to it name the
    // copy of the object its chain reaches (an indirect object holding a bare reference is
    // damage to every reader of the output).
    void Visit(std::string_view text) {
        struct Frame {
            std::size_t index; // into objects_
            std::vector<std::int64_t> refs;
            std::size_t next = 0;
        };
        std::vector<Frame> stack;
        auto enter = [&](std::int64_t number) {
            if (!Copyable(number)) return;
            auto n = static_cast<std::int32_t>(number);
            if (const auto alias = aliases_.find(n); alias != aliases_.end()) n = alias->second;
            if (Known(n)) return;
            SourceObject object = ReadObject(reader_, n, true);
            if (WholeReference(object.text) != 0) {
                std::string chain_text;
                const std::int32_t reached = FollowReferences(reader_, n, chain_text, true);
                aliases_.emplace(n, reached);
                n = reached;
                if (Known(n)) return;
                object = ReadObject(reader_, n, true);
            }
            PendingCopy copy;
            copy.source = n;
            CheckWritableText(object.text, "object " + ObjectName(n));
            copy.text = std::move(object.text);
            copy.has_stream = object.has_stream;
            copy.data = std::move(object.data);
            copy.filter = std::move(object.filter);
            copy.decode_parms = std::move(object.decode_parms);
            bytes_ += copy.text.size() + copy.data.size();
            if (bytes_ > kMaxInflatedBytes) RaiseError(kErrOutOfMemory, kOperation);
            std::vector<std::int64_t> refs = ReferencedNumbers(copy.text);
            index_.emplace(n, objects_.size());
            objects_.push_back(std::move(copy));
            stack.push_back({objects_.size() - 1, std::move(refs)});
        };
        for (const std::int64_t number : ReferencedNumbers(text)) {
            enter(number);
            while (!stack.empty()) {
                Frame& frame = stack.back();
                if (frame.next < frame.refs.size()) {
                    enter(frame.refs[frame.next++]);
                    continue;
                }
                PendingCopy& finished = objects_[frame.index];
                finished.done = true;
                if (finished.number == 0) finished.number = next_number_++;
                stack.pop_back();
            }
        }
    }

    // The number a reference of the text names in the output: its copy, or none (null) for
    // numbers no object can have.
    std::string Target(std::int64_t number) const {
        if (!Copyable(number)) return "null";
        auto n = static_cast<std::int32_t>(number);
        if (const auto alias = aliases_.find(n); alias != aliases_.end()) n = alias->second;
        if (!Copyable(n)) return "null";
        std::int32_t copied = 0;
        if (const auto found = index_.find(n); found != index_.end()) {
            copied = objects_[found->second].number;
        } else {
            copied = reader_.doc.objects.CopiedAs(n);
        }
        return copied != 0 ? std::to_string(copied) + " 0 R" : "null";
    }

    std::vector<PendingCopy>& Objects() { return objects_; }

private:
    bool Copyable(std::int64_t number) const {
        return number > 0 && number <= reader_.doc.objects.UpperBound();
    }

    // Whether the object needs no reading: none can have its number, it has a copy from an
    // earlier page, or it is in the plan (a cycle reaching an object still being read gives it
    // its number now).
    bool Known(std::int32_t n) {
        if (!Copyable(n) || reader_.doc.objects.CopiedAs(n) != 0) return true;
        const auto found = index_.find(n);
        if (found == index_.end()) return false;
        PendingCopy& seen = objects_[found->second];
        if (!seen.done && seen.number == 0) seen.number = next_number_++;
        return true;
    }

    SourceReader& reader_;
    std::int32_t next_number_;
    std::vector<PendingCopy> objects_;
    std::unordered_map<std::int32_t, std::size_t> index_;
    std::unordered_map<std::int32_t, std::int32_t> aliases_; // a bare reference: where it leads
    std::size_t bytes_ = 0;
};

// An object's text for the output: references renumbered and, in a protected document, strings
// enciphered under the key of the object that holds them (written as hexadecimal strings).
std::string OutputText(WriterState& s, const CopyPlan& plan, std::string_view text, int number) {
    std::function<std::string(std::string_view)> strings;
    if (s.encrypted) {
        strings = [&s, number](std::string_view bytes) {
            std::string data(bytes);
            if (!data.empty()) EncipherForObject(s, number, data);
            return HexText(data);
        };
    }
    return RewriteObjectText(
        text, [&plan](std::int64_t n) { return plan.Target(n); }, strings);
}

// Writes a stream's data as the line WriteFileLine would write, from where the data is held:
// never joined with its keywords into one more copy.
void WriteStreamLine(WriterState& s, StoredBytes bytes, int number) {
    std::string enciphered;
    std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (s.encrypted && !data.empty()) {
        enciphered.assign(data);
        StoredBytes().swap(bytes);
        EncipherForObject(s, number, enciphered);
        data = enciphered;
    }
    // Archive checkers take only a line feed, alone or after a carriage return, as the end of
    // line before "endstream".
    const std::string_view end = s.pdfa_mode ? "\nendstream\n" : "\rendstream\n";
    for (const std::string_view part : {std::string_view("stream\r\n"), data, end}) {
        if (s.pdfa_mode && !s.pdfa_broken) s.pdfa_syntax.Feed(part);
        WriteFileBytes(s, part);
    }
}

// The stream data of the copied objects decoded, each distinct stream once, against the
// reading's budget: fonts and forms that share a stream (or a thousand forms of one page) never
// decode more than the file allows.
class DecodedCopies {
public:
    explicit DecodedCopies(SourceReader& reader) : reader_(reader) {}

    // The data decoded; none when it has none, cannot be decoded, or would pass the budget.
    const std::optional<std::vector<std::uint8_t>>& Of(const PendingCopy& copy) {
        if (const auto found = decoded_.find(copy.source); found != decoded_.end()) {
            return found->second;
        }
        std::optional<std::vector<std::uint8_t>> data;
        if (copy.has_stream) {
            try {
                data = DecodeStoredData(reader_, copy.filter, copy.decode_parms, copy.data);
            } catch (const PdfError& error) {
                // Damaged data, or more than the file may cost: content that cannot be vouched for.
                if (error.Number() != kErrOutOfMemory && error.Number() != kErrInvalidFileFormat)
                    throw;
            }
        }
        return decoded_.emplace(copy.source, std::move(data)).first->second;
    }

private:
    SourceReader& reader_;
    std::unordered_map<std::int32_t, std::optional<std::vector<std::uint8_t>>> decoded_;
};

// The values references stand for as the archival judging reads them, through the reader's one
// resolver: a reference (or a chain of them) to a plain value (a name, a number, a boolean, a
// string) is that value, to a free or missing object null, and to a dictionary, a stream or an
// array a reference to the object at the end of the chain, which the judging reads as itself.
// So a feature is judged by its value however it is written. A chain that comes back on itself
// or runs too long is a fault of its own.
class ResolvedValues {
public:
    explicit ResolvedValues(SourceReader& reader) : reader_(reader) {}

    const std::string& Of(std::int64_t number) {
        static const std::string kNull = "null";
        if (number <= 0 || number > std::numeric_limits<std::int32_t>::max()) return kNull;
        const auto n = static_cast<std::int32_t>(number);
        if (const auto found = values_.find(n); found != values_.end()) return found->second;
        std::string value = kNull;
        try {
            std::string text;
            const std::int32_t reached = FollowReferences(reader_, n, text, true);
            const std::size_t begin = SkipPdfWhite(text, 0);
            std::size_t end = text.size();
            while (end > begin && IsPdfWhite(CharAt(text, end - 1)))
                --end;
            const std::string_view written = std::string_view(text).substr(begin, end - begin);
            if (written.starts_with("<<") || written.starts_with("[")) {
                value = std::to_string(reached) + " 0 R";
            } else if (!written.empty()) {
                value = std::string(written);
            }
        } catch (const PdfError& error) {
            if (error.Number() != kErrInvalidFileFormat) throw;
            if (fault_.empty())
                fault_ = "references that lead to no value (" + error.Description() + ")";
        }
        return values_.emplace(n, std::move(value)).first->second;
    }

    // A text with each reference replaced by what it stands for.
    std::string Text(std::string_view text) {
        return RewriteObjectText(text, [this](std::int64_t n) { return Of(n); }, {});
    }

    // The first chain of references that led nowhere; empty for none.
    const std::string& Fault() const { return fault_; }

private:
    SourceReader& reader_;
    std::unordered_map<std::int32_t, std::string> values_;
    std::string fault_;
};

// The copies of a plan by their numbers in the source, and their texts (references resolved as
// ResolvedValues resolves them) and decoded data through that index: what the archival judging
// reads of the objects the page brings.
class CopiesBySource {
public:
    CopiesBySource(CopyPlan& plan, DecodedCopies& decoded, ResolvedValues& values) {
        for (const PendingCopy& copy : plan.Objects())
            by_source_.emplace(copy.source, Judged{&copy, values.Text(copy.text)});
        text_of = [this](std::int32_t number) {
            const Judged* copy = Find(number);
            return copy == nullptr ? std::string() : copy->text;
        };
        data_of = [this, &decoded](std::int32_t number) {
            const Judged* copy = Find(number);
            if (copy == nullptr) return std::vector<std::uint8_t>();
            const auto& data = decoded.Of(*copy->copy);
            return data ? *data : std::vector<std::uint8_t>();
        };
    }
    CopiesBySource(const CopiesBySource&) = delete;
    CopiesBySource& operator=(const CopiesBySource&) = delete;
    ObjectText text_of;
    ObjectData data_of;

    // The text a copy is judged by.
    const std::string& TextOf(const PendingCopy& copy) const {
        return by_source_.at(copy.source).text;
    }

private:
    struct Judged {
        const PendingCopy* copy;
        std::string text;
    };
    const Judged* Find(std::int32_t number) const {
        const auto found = by_source_.find(number);
        return found == by_source_.end() ? nullptr : &found->second;
    }
    std::unordered_map<std::int32_t, Judged> by_source_;
};

// The first font the page uses (in its resources or anything they bring) that lacks what an
// archival file needs: a dictionary is judged as a font where it is used as one.
std::string FontsObstacle(std::string_view resources, CopyPlan& plan,
                          const CopiesBySource& copies) {
    std::vector<std::string_view> texts{resources};
    for (const PendingCopy& copy : plan.Objects())
        texts.emplace_back(copies.TextOf(copy));
    for (const std::string& font : PdfaUsedFonts(texts, copies.text_of)) {
        std::string why = PdfaFontObstacle(font, copies.text_of, copies.data_of);
        if (!why.empty()) return why;
    }
    return {};
}

// The first colour profile the objects to copy name (in an ICCBased space, wherever it stands:
// an image's, a resource's, an Indexed space's base) that an archival reader cannot take.
std::string ProfilesObstacle(std::string_view resources, CopyPlan& plan,
                             const CopiesBySource& copies) {
    const auto in = [&copies](std::string_view text) {
        for (const std::int32_t profile : PdfaProfileReferences(text)) {
            std::string why = PdfaProfileObstacle(copies.data_of(profile));
            if (!why.empty()) return why;
        }
        return std::string();
    };
    std::string why = in(resources);
    for (const PendingCopy& copy : plan.Objects()) {
        if (!why.empty()) break;
        why = in(copies.TextOf(copy));
    }
    return why;
}

// The resources a copied content stream draws with: its own, else those given.
std::string ResourcesOf(std::string_view text, std::string_view page_resources,
                        const CopiesBySource& copies) {
    const std::string_view own = DictValue(text, "Resources");
    if (own.empty()) return std::string(page_resources);
    const std::int32_t number = ReferenceAt(own, 0);
    return number > 0 && own.find("<<") == std::string_view::npos ? copies.text_of(number)
                                                                  : std::string(own);
}

// The streams among the copies that hold content of Type 3 glyph procedures, found through their
// fonts' /CharProcs, each with the resources it draws with: its font's, else the page's.
std::unordered_map<std::int32_t, std::string>
GlyphProcedures(CopyPlan& plan, std::string_view page_resources, const CopiesBySource& copies) {
    std::unordered_map<std::int32_t, std::string> procedures;
    for (const PendingCopy& copy : plan.Objects()) {
        const std::string& text = copies.TextOf(copy);
        if (DictValue(text, "Subtype") != "/Type3") continue;
        std::string procs(DictValue(text, "CharProcs"));
        if (const std::int32_t number = ReferenceAt(procs, 0);
            number > 0 && procs.find("<<") == std::string::npos)
            procs = copies.text_of(number);
        const std::string resources = ResourcesOf(text, page_resources, copies);
        for (const std::int32_t number : PdfaReferences(procs))
            procedures.emplace(number, resources);
    }
    return procedures;
}

// What content the import copies holds that the gate refuses in content of its own, and any
// "Tf" naming a font its resources lack.
std::string JudgedContent(std::string_view content, std::string_view resources,
                          const CopiesBySource& copies, DrawnCodes& drawn) {
    std::string why = PdfaContentObstacle(content);
    if (why.empty()) why = PdfaMissingFontObstacle(content, resources, copies.text_of);
    if (why.empty()) PdfaNoteDrawnCodes(content, resources, copies.text_of, drawn);
    return why;
}

// The first font whose widths of the codes the page draws in it disagree with its program.
std::string DrawnWidthsObstacle(const DrawnCodes& drawn, const CopiesBySource& copies) {
    for (const auto& [font, codes] : drawn) {
        std::string why =
            PdfaTrueTypeWidthsObstacle(copies.text_of(font), codes, copies.text_of, copies.data_of);
        if (!why.empty()) return why;
    }
    return {};
}

// The graphics-state levels of the content streams a page brings, by their numbers in the source
// (the page's own content as 0): a reader paints a form inside the state it is painted in, so the
// levels a page opens are its own and those of the forms it paints where it paints them. Tiling
// cells and glyph procedures are painted on their own, from no level, as the gate counts the
// library's own cells.
class CopiedNesting {
public:
    static constexpr std::int32_t kPage = 0;

    explicit CopiedNesting(const CopiesBySource& copies) : copies_(copies) {}

    void Note(std::int32_t source, std::string_view content, std::string_view resources) {
        const ContentNesting found = PdfaContentNesting(content);
        Levels& levels = streams_[source];
        levels.deepest = found.deepest;
        if (found.painted.empty()) return;
        // Forms that share their resources (a thousand forms of one page) read them once.
        auto [xobjects, added] = xobjects_.try_emplace(std::string(resources));
        if (added) xobjects->second = PdfaXObjectNumbers(resources, copies_.text_of);
        for (const auto& [name, depth] : found.painted) {
            const auto named = xobjects->second.find(name);
            if (named != xobjects->second.end()) levels.painted.emplace_back(named->second, depth);
        }
    }

    // The most levels the page opens when painted; none when a stream it brings opens more, with
    // the forms it paints, than an archival reader takes.
    std::optional<int> PageLevels() const {
        std::unordered_map<std::int32_t, int> known;
        for (const auto& [source, levels] : streams_) {
            if (FormLevels(streams_, source, known) >= kMaxGraphicsStateDepth) return std::nullopt;
        }
        return FormLevels(streams_, kPage, known);
    }

private:
    struct Levels {
        int deepest = 0;
        std::vector<std::pair<std::int32_t, int>> painted;
    };
    const CopiesBySource& copies_;
    std::unordered_map<std::int32_t, Levels> streams_;
    std::unordered_map<std::string, std::unordered_map<std::string, std::int32_t>> xobjects_;
};

// What the page's content holds that no archival file may hold. Content the import decoded
// (several parts joined, or a stream without a filter) is read as it stands; a single stream
// copied as stored is decoded here, once, within the reading's budget. Content that cannot be
// decoded, or not within what the file may cost, cannot be vouched for.
std::string ContentObstacle(SourceReader& reader, const PageContent& content,
                            std::string_view resources, const CopiesBySource& copies,
                            CopiedNesting& nesting, DrawnCodes& drawn) {
    const auto judge = [&](std::span<const std::uint8_t> bytes) {
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        std::string why = JudgedContent(text, resources, copies, drawn);
        if (why.empty()) nesting.Note(CopiedNesting::kPage, text, resources);
        return why;
    };
    if (content.filter.empty()) return judge(content.data);
    try {
        const auto decoded =
            DecodeStoredData(reader, content.filter, content.decode_parms, content.data);
        if (!decoded) return "content this reader cannot check";
        return judge(*decoded);
    } catch (const PdfError& error) {
        if (error.Number() != kErrOutOfMemory && error.Number() != kErrInvalidFileFormat) throw;
        return "content this reader cannot check";
    }
}

// What the archival judging finds of a page to copy: the first feature no archival document may
// hold (empty for none), and the graphics-state levels the page opens when painted.
struct ArchivalJudgement {
    std::string why;
    int levels = 0;
};

// The first feature no archival document may hold in what the page's resources bring as objects:
// references that lead nowhere, fonts, the resources' own entries, the filters its content
// keeps (written into its form), colour profiles.
std::string ResourcesObstacle(const ResolvedValues& values, std::string_view resources,
                              const PageContent& content, CopyPlan& plan,
                              const CopiesBySource& copies) {
    std::string why = values.Fault();
    if (why.empty()) why = FontsObstacle(resources, plan, copies);
    if (why.empty()) why = PdfaObjectObstacle(resources);
    if (why.empty()) why = PdfaObjectObstacle(content.filter);
    if (why.empty()) why = ProfilesObstacle(resources, plan, copies);
    return why;
}

// The judging of a page to copy: its resources, the objects they bring, the content of the
// forms, tiling patterns and glyph procedures it draws, its own content, and the levels its
// content and its forms open together. Content that this reader cannot decode, or not within
// what the file may cost, cannot be vouched for. The page's own content is checked first, so
// that the forms never take its share of the budget.
ArchivalJudgement JudgeForArchive(SourceReader& reader, const PageContent& content,
                                  std::string_view page_resources, CopyPlan& plan) {
    DecodedCopies decoded(reader);
    ResolvedValues values(reader);
    const CopiesBySource copies(plan, decoded, values);
    const std::string resources = values.Text(page_resources);
    CopiedNesting nesting(copies);
    DrawnCodes codes;
    const std::string content_why =
        ContentObstacle(reader, content, resources, copies, nesting, codes);
    std::string why = ResourcesObstacle(values, resources, content, plan, copies);
    const auto procedures = GlyphProcedures(plan, resources, copies);
    for (const PendingCopy& copy : plan.Objects()) {
        if (!why.empty()) return {why};
        const std::string& text = copies.TextOf(copy);
        why = PdfaObjectObstacle(text);
        if (why.empty() && copy.has_stream) why = PdfaStreamObstacle(text);
        const auto procedure = procedures.find(copy.source);
        const bool drawn = DictValue(text, "Subtype") == "/Form" ||
                           DictValue(text, "PatternType") == "1" || procedure != procedures.end();
        if (!why.empty() || !copy.has_stream || !drawn) continue;
        const auto& data = decoded.Of(copy);
        if (!data) {
            why = "content in a form this reader cannot check";
            continue;
        }
        const std::string_view drawn_text(reinterpret_cast<const char*>(data->data()),
                                          data->size());
        const std::string drawn_with = procedure != procedures.end()
                                           ? procedure->second
                                           : ResourcesOf(text, resources, copies);
        why = JudgedContent(drawn_text, drawn_with, copies, codes);
        if (why.empty()) nesting.Note(copy.source, drawn_text, drawn_with);
    }
    if (!why.empty() || !content_why.empty()) return {why.empty() ? content_why : why};
    why = DrawnWidthsObstacle(codes, copies);
    if (!why.empty()) return {why};
    const std::optional<int> levels = nesting.PageLevels();
    if (!levels) return {kDeepNesting};
    return {"", *levels};
}

} // namespace

std::string ImportedPageName(const WriterState& s, std::size_t doc_index,
                             std::int32_t page_number) {
    return s.resource_prefix + "PDF_" + std::to_string(doc_index + 1) + "." +
           std::to_string(page_number);
}

namespace {

// What tells a page's form apart: its content streams, its box and its resources.
std::string FormKey(SourceReader& reader, std::string_view page_text, const PageBox& box,
                    std::string_view resources) {
    std::string key;
    for (const std::int32_t number : ContentStreamNumbers(reader, page_text))
        key += std::to_string(number) + " ";
    key += "|" + std::to_string(box.x1) + " " + std::to_string(box.y1) + " " +
           std::to_string(box.x2) + " " + std::to_string(box.y2) + "|";
    key += resources;
    return key;
}

// Writes the copies of the plan in the order of their numbers and records each in the source's
// index. The plan's index stays valid: they are written through a sorted list of pointers.
void WriteCopies(WriterState& s, SourceDocRecord& doc, CopyPlan& plan) {
    std::vector<PendingCopy*> order;
    for (PendingCopy& copy : plan.Objects())
        order.push_back(&copy);
    std::sort(order.begin(), order.end(),
              [](const PendingCopy* a, const PendingCopy* b) { return a->number < b->number; });
    for (PendingCopy* copy : order) {
        BeginIndirectObject(s, copy->number);
        WriteFileLine(s, copy->text.empty() ? std::string("null")
                                            : OutputText(s, plan, copy->text, copy->number));
        if (copy->has_stream && !copy->text.empty()) {
            WriteStreamLine(s, std::move(copy->data), copy->number);
        }
        EndIndirectObject(s);
    }
    // Also for a number no section listed: its null copy is shared by the next pages.
    for (const PendingCopy* copy : order)
        doc.objects.SetCopiedAs(copy->source, copy->number);
}

// What is read of a page to copy: its object, the resources it draws with (a dictionary, every
// time) and its box and rotation.
struct ReadSourcePage {
    std::string text;
    std::string resources;
    PageBox box;
    std::int16_t rotate = 0;
    float width = 0;
    float height = 0;
};

ReadSourcePage ReadSourcePageOf(SourceReader& reader, const SourcePageRecord& page) {
    ReadSourcePage read;
    read.text = GetObjectText(reader, page.object_number);
    const std::int32_t node = page.tree_node;
    read.resources = GetInheritedAttribute(reader, read.text, "Resources", node);
    // Never without width or height: the placing matrix divides by both.
    read.box = MediaBoxOf(GetInheritedAttribute(reader, read.text, "MediaBox", node));
    read.rotate = ParseRotate(GetInheritedAttribute(reader, read.text, "Rotate", node));
    read.width = read.box.x2 - read.box.x1;
    read.height = read.box.y2 - read.box.y1;
    std::string& resources = read.resources;
    const std::size_t start = SkipPdfWhite(resources, 0);
    if (start >= resources.size() || resources.compare(start, 2, "<<") != 0) {
        resources = "<< >>"; // no resources anywhere, or a value that is no dictionary
    }
    // What is copied must read back: nothing damaged or nested past what readers take.
    CheckWritableText(resources, "the resources of the page");
    return read;
}

// The entries of a page's form that place it: its box, and the matrix that moves the box.
struct FormPlacement {
    std::string bbox;
    std::string matrix;
};

FormPlacement FormPlacementOf(const WriterState& s, const PageBox& box) {
    FormPlacement placement;
    placement.bbox = "   /BBox [" + FormatReal(s, box.x1) + " " + FormatReal(s, box.y1) + " " +
                     FormatReal(s, box.x2) + " " + FormatReal(s, box.y2) + " ]";
    // A page whose lower-left corner is not the origin is moved there, so that the placing
    // matrix puts the page itself, not the origin, at the caller's corner.
    if (box.x1 != 0 || box.y1 != 0) {
        placement.matrix =
            "   /Matrix [1 0 0 1 " + FormatReal(s, -box.x1) + " " + FormatReal(s, -box.y1) + "]";
    }
    return placement;
}

// Judges a page copied into an archival file; gives back the levels its content opens. The page
// is copied as it is; what it brings decides whether the file stays archival. An archival file
// declares PDF 1.x: a page that needs 2.0 raises the header past it. What a font program alone
// can tell (its widths, the glyphs it holds) is taken from a source that claims the first part
// as it claims; from any other, it cannot be vouched for.
int JudgePageForArchive(WriterState& s, SourceReader& reader, std::int32_t page_number,
                        const PageContent& content, std::string_view resources, CopyPlan& plan) {
    const SourceDocRecord& doc = reader.doc;
    ArchivalJudgement judged = 3 + doc.version_level >= 20
                                   ? ArchivalJudgement{"PDF 2.0"}
                                   : JudgeForArchive(reader, content, resources, plan);
    std::string& why = judged.why;
    if (why.empty() && doc.pdfa_part != 1) why = "content from a file that claims no PDF/A-1";
    if (!why.empty()) {
        DropPdfaClaim(s, kErrInvalidCall, kOperation,
                      "page " + std::to_string(page_number) + " of " + doc.name + " brings " + why);
    }
    return judged.levels;
}

// An archival file holds no LZW-coded data: a page's content so coded is copied decoded, as the
// content of several streams always is, so that one stream and several follow one rule. Content
// that does not decode keeps its filter, and the judging refuses it.
void DecodeLzwContent(SourceReader& reader, PageContent& content) {
    if (content.filter.find("/LZWDecode") == std::string::npos) return;
    std::optional<std::vector<std::uint8_t>> decoded;
    try {
        decoded = DecodeStoredData(reader, content.filter, content.decode_parms, content.data);
    } catch (const PdfError& error) {
        if (error.Number() != kErrOutOfMemory && error.Number() != kErrInvalidFileFormat) throw;
        return;
    }
    if (!decoded) return;
    content.data.assign(decoded->begin(), decoded->end());
    content.filter.clear();
    content.decode_parms.clear();
}

// Writes the page's form, its references renumbered by the plan; gives back its number.
int WriteForm(WriterState& s, CopyPlan& plan, std::string_view resources, PageContent& content,
              const FormPlacement& placement) {
    const int form = s.last_object_number + 1;
    const std::string resources_text = OutputText(s, plan, resources, form);
    std::string decode_parms;
    if (!content.decode_parms.empty()) {
        decode_parms = OutputText(s, plan, content.decode_parms, form);
    }
    BeginIndirectObject(s, form);
    WriteFileLine(s, "<< /Type /XObject /Subtype /Form /FormType 1");
    WriteFileLine(s, placement.bbox);
    if (!placement.matrix.empty()) WriteFileLine(s, placement.matrix);
    WriteFileLine(s, "   /Resources " + resources_text);
    WriteFileLine(s, "   /Length " + std::to_string(content.data.size()));
    if (!content.filter.empty()) WriteFileLine(s, "   /Filter " + content.filter);
    if (!decode_parms.empty()) WriteFileLine(s, "   /DecodeParms " + decode_parms);
    WriteFileLine(s, ">>");
    WriteStreamLine(s, std::move(content.data), form);
    EndIndirectObject(s);
    return form;
}

// Registers the page's form, written or shared, as the page's XObject resource.
void RegisterForm(WriterState& s, std::size_t doc_index, std::int32_t page_number, int form,
                  int levels) {
    const std::string name = ImportedPageName(s, doc_index, page_number);
    PdfaNoteFormLevels(s, name, levels);
    s.xobject_resources += "/" + name + " " + std::to_string(form) + " 0 R \r";
}

void MarkImported(SourcePageRecord& page, const ReadSourcePage& read) {
    page.width = read.width;
    page.height = read.height;
    page.rotate = read.rotate;
    page.imported = true;
}

} // namespace

void CopySourcePage(Pagora::Members& m, SourceReader& reader, std::size_t doc_index,
                    std::int32_t page_number) {
    WriterState& s = m.writer;
    SourceDocRecord& doc = reader.doc;
    SourcePageRecord& page = doc.pages[static_cast<std::size_t>(page_number - 1)];
    if (page.imported) return;
    if (!s.output) RaiseError(kErrBadFileNumber, kOperation);

    // ---- Everything read and checked before the first byte is written.
    const ReadSourcePage read = ReadSourcePageOf(reader, page);
    // Pages that share their content, resources and box (a page repeated by its producer) share
    // one form, so the content is written once per document, not once per page.
    std::string form_key = FormKey(reader, read.text, read.box, read.resources);
    if (const auto shared = doc.shared_forms.find(form_key); shared != doc.shared_forms.end()) {
        ConfirmSourceUnchanged(reader.bytes, kOperation);
        RegisterForm(s, doc_index, page_number, shared->second.number, shared->second.levels);
        MarkImported(page, read);
        return;
    }
    PageContent content = ReadPageContent(reader, read.text, ContentJoin::kForImport);
    if (s.pdfa_mode) DecodeLzwContent(reader, content);
    CheckWritableText(content.decode_parms, "the /DecodeParms of the page's content");
    const FormPlacement placement = FormPlacementOf(s, read.box);

    CopyPlan plan(reader, s.last_object_number + 1);
    plan.Visit(read.resources);
    if (!content.decode_parms.empty()) plan.Visit(content.decode_parms);
    const int levels =
        s.pdfa_mode ? JudgePageForArchive(s, reader, page_number, content, read.resources, plan)
                    : 0;

    ConfirmSourceUnchanged(reader.bytes, kOperation);

    // ---- Written: the copies in the order of their numbers, then the form.
    WriteCopies(s, doc, plan);
    const int form = WriteForm(s, plan, read.resources, content, placement);

    RegisterForm(s, doc_index, page_number, form, levels);
    doc.shared_forms.emplace(std::move(form_key), SourceDocRecord::SharedForm{form, levels});
    MarkImported(page, read);
}

void DrawSourcePage(Pagora::Members& m, std::size_t doc_index, std::int32_t page_number, float x,
                    float y, float width, float height) {
    WriterState& s = m.writer;
    const SourceDocRecord& doc = m.import.source_docs.at(doc_index);
    const SourcePageRecord& page = doc.pages[static_cast<std::size_t>(page_number - 1)];
    SetPosition(m, x, y);
    const double k = s.scale_factor;
    const double page_width = page.width;
    const double page_height = page.height;
    if (page_width == 0 || page_height == 0) RaiseError(kErrDivisionByZero, kOperation);
    CompleteBox(page_width, page_height, k, width, height);
    const auto sx = static_cast<float>(width * k / page_width);
    const auto sy = static_cast<float>(height * k / page_height);
    // Every number is formatted before a line is written: one that cannot be written leaves no
    // "q" without its "Q".
    const std::string placing = FormatReal(s, sx) + " 0 0 " + FormatReal(s, -sy) + " " +
                                FormatUnits(s, x) + " " + FormatUnits(s, y + height) + " cm";
    WriteContent(s, "q");
    WriteContent(s, placing);
    WriteContent(s, "/" + ImportedPageName(s, doc_index, page_number) + " Do");
    WriteContent(s, "Q");
    const auto kf = static_cast<float>(k);
    const ContentState& c = m.content;
    SetLastBounds(m, c.current_x, s.page_height - c.current_y, c.current_x + width * kf,
                  s.page_height - c.current_y - height * kf);
    RequireVersion(s, doc.version_level);
}

} // namespace pagora::detail

namespace pagora {

void Pagora::ImportPage(const std::string& FileName, std::int32_t PageNumber, float DestX,
                        float DestY, float xDim, float YDim) {
    GetInfo(FileName);
    const detail::SourcePageRecord* page = detail::CurrentSourcePage(*m_, PageNumber);
    if (page == nullptr) return;
    const std::size_t doc_index = *m_->import.current_source_doc;
    if (!page->imported) {
        detail::WithCurrentSource(*m_, "ImportPage", [&](detail::SourceReader& reader) {
            detail::CopySourcePage(*m_, reader, doc_index, PageNumber);
        });
    }
    detail::DrawSourcePage(*m_, doc_index, PageNumber, DestX, DestY, xDim, YDim);
}

} // namespace pagora
