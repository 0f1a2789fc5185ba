#include "pdf/import/cross_reference.h"

#include "pdf/import/object_syntax.h"
#include "pdf/import/reader_errors.h"
#include "pdf/import/stream_filters.h"

#include <algorithm>
#include <array>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace pagora::detail {

namespace {

constexpr std::string_view kOperation = "GetInfo";
// A trailer dictionary is looked for in this many bytes after its keyword.
constexpr std::size_t kTrailerBytes = 65536;
// The fewest bytes a section takes: "xref", a subsection's two numbers and "trailer".
constexpr std::int64_t kLeastSectionBytes = 16;

[[noreturn]] void BadFormat(const std::string& what) {
    RaiseFault(kErrInvalidFileFormat, kOperation, what);
}

[[noreturn]] void PastEnd() {
    RaiseError(kErrInputPastEnd, kOperation, kInputPastEndText);
}

// Sequential reading of the file with a buffer, for the byte loops of a plain-text table.
class ByteCursor {
public:
    ByteCursor(SourceBytes& bytes, std::int64_t position) : bytes_(bytes), pos_(position) {}
    int Peek() {
        if (pos_ < start_ || pos_ >= start_ + static_cast<std::int64_t>(length_)) {
            start_ = pos_;
            length_ = bytes_.ReadAt(pos_, buffer_);
            if (length_ == 0) return -1;
        }
        return buffer_[static_cast<std::size_t>(pos_ - start_)];
    }
    void Next() { ++pos_; }
    std::int64_t Pos() const { return pos_; }

private:
    SourceBytes& bytes_;
    std::int64_t pos_;
    std::int64_t start_ = 0;
    std::size_t length_ = 0;
    // Small: a chain of many short sections reads each one anew.
    std::array<std::uint8_t, 4096> buffer_{};
};

bool IsDigit(int c) {
    return c >= '0' && c <= '9';
}

void SkipWhite(ByteCursor& cursor) {
    while (IsPdfWhite(cursor.Peek()))
        cursor.Next();
}

// The whole number of a table at the cursor; what stands there when it is none raises 321 naming
// the byte, the end of the file 62.
std::int64_t ReadDigits(ByteCursor& cursor) {
    std::int64_t value = 0;
    int digits = 0;
    const std::int64_t at = cursor.Pos();
    while (IsDigit(cursor.Peek())) {
        if (++digits > 18) {
            BadFormat("the cross-reference table holds a number of more than 18 digits at byte " +
                      std::to_string(at));
        }
        value = value * 10 + (cursor.Peek() - '0');
        cursor.Next();
    }
    if (digits == 0) {
        if (cursor.Peek() < 0) PastEnd();
        BadFormat("the cross-reference table holds " +
                  Quoted(std::string(1, static_cast<char>(cursor.Peek()))) + " at byte " +
                  std::to_string(at) + ", where a number belongs");
    }
    return value;
}

// An entry is taken only when no newer section listed that number; true when it was.
// In a hybrid file, the numbers its table marked free may be taken by the entries of its
// additional stream (they are free only to readers of the table alone).
bool ListEntry(SourceDocRecord& doc, std::int64_t number, const SourceXrefRecord& entry,
               const std::unordered_set<std::int32_t>* freed = nullptr) {
    if (number < 0 || number > kMaxSourceObjects) {
        BadFormat("the index lists object " + std::to_string(number) + ", past the " +
                  std::to_string(kMaxSourceObjects) + " a document may hold");
    }
    const auto n = static_cast<std::int32_t>(number);
    if (doc.objects.Listed(n) && !(freed != nullptr && freed->contains(n))) return false;
    doc.objects.Put(n, entry);
    return true;
}

class ChainReader {
public:
    ChainReader(SourceReader& reader, TrailerNumbers& numbers,
                const std::function<void()>& bad_section)
        : reader_(reader), numbers_(numbers), bad_section_(bad_section),
          base_(reader.doc.offset_base),
          max_sections_(std::max<std::int64_t>(kMaxCrossReferenceSections,
                                               reader.bytes.Size() / kLeastSectionBytes)) {}

    void Run(std::int64_t offset) {
        pending_.push_back({offset, -1});
        while (!pending_.empty()) {
            const auto [next, from] = pending_.back();
            pending_.pop_back();
            // A chain that comes back to a section read before is damage. A chain without a loop
            // is as long as the file holds sections: each one takes at least the bytes of its
            // keywords, so the file's size bounds their count (and their reading time).
            if (!visited_.insert(next).second) {
                RaiseFault(kErrInvalidFileFormat, kOperation,
                           next == from
                               ? SectionName(from) + " names itself as the section before it"
                               : SectionName(from) + " names the section at byte " +
                                     std::to_string(next) +
                                     " as the one before it, which was read already");
            }
            if (static_cast<std::int64_t>(visited_.size()) > max_sections_) {
                RaiseFault(kErrInvalidFileFormat, kOperation,
                           "the chain of cross-reference sections holds more than " +
                               std::to_string(max_sections_) +
                               " sections, more than a file of this size can hold");
            }
            current_ = next;
            Section(next);
        }
    }

private:
    void Section(std::int64_t offset) {
        table_freed_.clear();
        ByteCursor cursor(reader_.bytes, offset);
        while (cursor.Peek() == '\r' || cursor.Peek() == '\n')
            cursor.Next();
        const int c = cursor.Peek();
        if (c == 'x' || c == 'r' || c == 'e' || c == 'f') {
            // The offset may point a few bytes into the keyword.
            const std::string_view rest = std::string_view("xref").substr(c == 'x'   ? 0
                                                                          : c == 'r' ? 1
                                                                          : c == 'e' ? 2
                                                                                     : 3);
            for (const char k : rest) {
                if (cursor.Peek() != static_cast<unsigned char>(k)) {
                    bad_section_();
                    return;
                }
                cursor.Next();
            }
            Table(cursor);
        } else if (IsDigit(c)) {
            Stream(cursor.Pos());
        } else {
            bad_section_();
        }
    }

    void Table(ByteCursor& cursor) {
        while (true) {
            SkipWhite(cursor);
            const int c = cursor.Peek();
            if (c < 0) PastEnd();
            if (IsDigit(c)) {
                Subsection(cursor);
            } else if (c == 't') {
                Trailer(cursor.Pos());
                return;
            } else {
                cursor.Next(); // whatever stands before "trailer" is passed over
            }
        }
    }

    void Subsection(ByteCursor& cursor) {
        const std::int64_t first = ReadDigits(cursor);
        SkipWhite(cursor);
        const std::int64_t count = ReadDigits(cursor);
        if (first + count - 1 > kMaxSourceObjects) TooManyObjects(first + count - 1);
        reader_.doc.objects.DeclareUpperBound(first + count - 1);
        // Entries are read as three tokens, so one-byte line ends (19-byte entries) read as well
        // as two-byte ones. The loop ends with the file, whatever count the header claims.
        for (std::int64_t i = 0; i < count; ++i) {
            SkipWhite(cursor);
            const std::int64_t offset = ReadDigits(cursor);
            SkipWhite(cursor);
            ReadDigits(cursor); // the generation, which this reader does not use
            SkipWhite(cursor);
            const int marker = cursor.Peek();
            if (marker < 0) PastEnd();
            if (marker != 'n' && marker != 'f') {
                RaiseFault(kErrInvalidFileFormat, kOperation,
                           SectionName(current_) + " gives object " + std::to_string(first + i) +
                               " an entry neither in use (n) nor free (f)");
            }
            cursor.Next();
            // A free entry stays free: older sections cannot revive the object, and a
            // reference to it reads as nothing.
            SourceXrefRecord entry;
            if (marker == 'n') {
                entry.kind = 1;
                entry.offset = offset + reader_.doc.offset_base;
            }
            if (ListEntry(reader_.doc, first + i, entry) && marker == 'f') {
                table_freed_.insert(static_cast<std::int32_t>(first + i));
            }
        }
    }

    void Trailer(std::int64_t position) {
        // Read in growing pieces until the dictionary closes, so that short sections cost little.
        std::string text;
        for (std::size_t want = 1024;; want *= 4) {
            text = reader_.bytes.Text(position, std::min(want, kTrailerBytes));
            const std::size_t open = text.find("<<");
            if (want >= kTrailerBytes || text.size() < want ||
                (open != std::string::npos && SkipPdfValue(text, open) < text.size())) {
                break;
            }
        }
        if (!std::string_view(text).starts_with("trailer")) {
            BadFormat(SectionName(current_) + " holds " + Quoted(text.substr(0, 12)) + " at byte " +
                      std::to_string(position) + ", where its trailer belongs");
        }
        const std::string_view dict = std::string_view(text).substr(7);
        Common(dict);
        // The hybrid file's stream is read right after its table, before older sections.
        const auto prev = Offset(dict, "Prev");
        const auto extra = Offset(dict, "XRefStm");
        if (prev) pending_.push_back({*prev, current_});
        if (extra) {
            pending_.push_back({*extra, current_});
            hybrid_freed_[*extra] = std::move(table_freed_);
        }
        table_freed_.clear();
    }

    // How a message names the section at offset.
    std::string SectionName(std::int64_t offset) const {
        if (offset < 0) return "the file's last section";
        return std::string(offset == current_ && in_stream_ ? "the cross-reference stream"
                                                            : "the cross-reference section") +
               " at byte " + std::to_string(offset);
    }

    [[noreturn]] void TooManyObjects(std::int64_t last) const {
        RaiseFault(kErrInvalidFileFormat, kOperation,
                   SectionName(current_) + " lists objects up to " + std::to_string(last) +
                       ", past the " + std::to_string(kMaxSourceObjects) + " a document may hold");
    }

    // A section is read before the objects it indexes, so its numbers stand in place: a
    // reference there could only be read through the index being built.
    void RefuseReference(std::string_view key, std::string_view value) const {
        if (ReferenceAt(value, 0) != 0) {
            RaiseFault(kErrInvalidFileFormat, kOperation,
                       "/" + std::string(key) + " of " + SectionName(current_) +
                           " is the reference " + Quoted(value) +
                           ", where the section's own numbers must stand in place");
        }
    }

    // The whole number of a key of a section's dictionary; none when the key is absent.
    std::optional<std::int64_t> WholeNumber(std::string_view dict, std::string_view key) const {
        if (!FindDictKey(dict, key)) return std::nullopt;
        const std::string_view value = DictValue(dict, key);
        RefuseReference(key, value);
        std::size_t end = 0;
        const auto number = IntegerAt(value, 0, &end);
        if (!number || end != value.size()) {
            RaiseFault(kErrTypeMismatch, kOperation,
                       "/" + std::string(key) + " of " + SectionName(current_) + " is " +
                           Quoted(value) + ", not a whole number");
        }
        return number;
    }

    // The whole numbers of an array key of a section's dictionary, each element in place.
    std::vector<std::int64_t> WholeNumbers(std::string_view dict, std::string_view key) const {
        const std::string_view value = DictValue(dict, key);
        RefuseReference(key, value);
        const std::string where = "/" + std::string(key) + " of " + SectionName(current_);
        if (!value.starts_with('[')) {
            RaiseFault(kErrInvalidFileFormat, kOperation,
                       where + " is " + (value.empty() ? std::string("missing") : Quoted(value)) +
                           ", not an array of whole numbers");
        }
        std::vector<std::int64_t> numbers;
        for (const std::string_view element : ArrayElements(value)) {
            RefuseReference(key, element);
            std::size_t end = 0;
            const auto number = IntegerAt(element, 0, &end);
            if (!number || end != element.size()) {
                RaiseFault(kErrTypeMismatch, kOperation,
                           where + " holds " + Quoted(element) + ", not a whole number");
            }
            numbers.push_back(*number);
        }
        return numbers;
    }

    // The keys trailers and stream dictionaries share.
    void Common(std::string_view dict) {
        if (FindDictKey(dict, "Encrypt")) reader_.doc.encrypted = true;
        if (const auto size = WholeNumber(dict, "Size")) {
            reader_.doc.objects.DeclareUpperBound(*size - 1);
        }
        if (numbers_.info == 0) {
            if (const auto key = FindDictKey(dict, "Info")) numbers_.info = ReferenceAt(dict, *key);
        }
        if (numbers_.root == 0) {
            if (const auto key = FindDictKey(dict, "Root")) numbers_.root = ReferenceAt(dict, *key);
        }
    }

    std::optional<std::int64_t> Offset(std::string_view dict, std::string_view key) {
        const auto value = WholeNumber(dict, key);
        if (!value) return std::nullopt;
        return *value + base_;
    }

    // The widths of the three fields of a stream's rows (W), none of no bytes at all.
    std::array<int, 3> FieldWidths(std::string_view dict) const {
        std::array<int, 3> widths{};
        const std::vector<std::int64_t> w = WholeNumbers(dict, "W");
        const std::string where = "/W of " + SectionName(current_);
        if (w.size() < 3) {
            RaiseFault(kErrInvalidFileFormat, kOperation,
                       where + " gives " + std::to_string(w.size()) + " widths, not three");
        }
        for (std::size_t k = 0; k < 3; ++k) {
            // Each field fits in 64 bits; an entry of no bytes at all would divide by zero.
            if (w[k] < 0 || w[k] > 8) {
                RaiseFault(kErrInvalidFileFormat, kOperation,
                           where + " gives field " + std::to_string(k + 1) + " a width of " +
                               std::to_string(w[k]) + " bytes, not 0 to 8");
            }
            widths[k] = static_cast<int>(w[k]);
        }
        if (widths[0] + widths[1] + widths[2] == 0) {
            RaiseFault(kErrInvalidFileFormat, kOperation, where + " gives its rows no bytes");
        }
        return widths;
    }

    // The first number and count of each run of objects a stream lists: Index, or all of Size.
    std::vector<std::int64_t> SectionIndex(std::string_view dict) const {
        std::vector<std::int64_t> index;
        if (FindDictKey(dict, "Index")) {
            index = WholeNumbers(dict, "Index");
        } else {
            index = {0, WholeNumber(dict, "Size").value_or(0)};
        }
        if (index.size() % 2 != 0) {
            RaiseFault(kErrInvalidFileFormat, kOperation,
                       "/Index of " + SectionName(current_) + " holds " +
                           std::to_string(index.size()) +
                           " numbers, not pairs of a first object and a count");
        }
        return index;
    }

    void Stream(std::int64_t offset) {
        // The stream of a hybrid file completes its own table: what that table gave as free,
        // the stream may give a place.
        std::unordered_set<std::int32_t> freed;
        if (const auto hybrid = hybrid_freed_.find(offset); hybrid != hybrid_freed_.end()) {
            freed = std::move(hybrid->second);
            hybrid_freed_.erase(hybrid);
        }
        const SourceObject object = ReadObject(reader_, 0, true, offset);
        if (object.type != "XRef") {
            bad_section_();
            return;
        }
        in_stream_ = true;
        struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done{in_stream_};
        const std::string_view dict = object.text;
        Common(dict);
        if (const auto prev = Offset(dict, "Prev")) pending_.push_back({*prev, current_});

        const std::array<int, 3> widths = FieldWidths(dict);

        const std::vector<std::int64_t> index = SectionIndex(dict);
        std::int64_t listed = 0;
        for (std::size_t p = 0; p < index.size(); p += 2) {
            const std::int64_t first = index[p];
            const std::int64_t count = index[p + 1];
            if (first < 0 || count < 0) {
                RaiseFault(kErrInvalidFileFormat, kOperation,
                           "/Index of " + SectionName(current_) + " gives the run " +
                               std::to_string(first) + " " + std::to_string(count) +
                               ", which is negative");
            }
            if (first + count - 1 > kMaxSourceObjects) TooManyObjects(first + count - 1);
            reader_.doc.objects.DeclareUpperBound(first + count - 1);
            listed += count;
        }
        const std::int64_t rows = ReadRows(object, index, widths, freed);
        if (rows < listed) {
            RaiseFault(kErrInvalidFileFormat, kOperation,
                       SectionName(current_) + " holds " + std::to_string(rows) +
                           " rows, fewer than the " + std::to_string(listed) +
                           " objects its /Index or /Size lists");
        }
        // The stream itself is an object at this section's offset.
        if (object.number > 0) {
            SourceXrefRecord own;
            own.kind = 1;
            own.offset = offset;
            ListEntry(reader_.doc, object.number, own);
        }
    }

    // Reads the rows of the stream into the index as they are decoded, never holding them: a
    // stream of a few kilobytes may list millions of entries, and the index keeps what they say
    // in a few bytes each. Filters and their predictors are undone as for every stream the
    // reader decodes, within what the reading's budget leaves (rows past what the index lists
    // are not read). Returns the count of rows read.
    std::int64_t ReadRows(const SourceObject& object, const std::vector<std::int64_t>& index,
                          const std::array<int, 3>& widths,
                          const std::unordered_set<std::int32_t>& freed) {
        const auto width = static_cast<std::size_t>(widths[0] + widths[1] + widths[2]);
        std::size_t run = 0;
        std::int64_t in_run = 0;
        std::int64_t rows = 0;
        auto take = [&](const std::uint8_t* row) {
            while (run < index.size() && in_run == index[run + 1]) {
                run += 2;
                in_run = 0;
            }
            if (run >= index.size()) return;
            const std::int64_t number = index[run] + in_run++;
            ++rows;
            if (number != 0) Entry(number, row, widths, freed); // object 0 is never an object
        };
        std::vector<std::uint8_t> partial; // a row cut between two pieces of output
        const InflateSink sink = [&](std::span<const std::uint8_t> piece) {
            if (!partial.empty()) {
                const std::size_t n = std::min(width - partial.size(), piece.size());
                partial.insert(partial.end(), piece.begin(),
                               piece.begin() + static_cast<std::ptrdiff_t>(n));
                piece = piece.subspan(n);
                if (partial.size() < width) return;
                take(partial.data());
                partial.clear();
            }
            for (; piece.size() >= width; piece = piece.subspan(width))
                take(piece.data());
            partial.assign(piece.begin(), piece.end());
        };
        // Every byte decoded counts against the reading's budget, held or not.
        const InflateSink spend = [&](std::span<const std::uint8_t> piece) {
            SpendBudget(reader_, piece.size());
            sink(piece);
        };
        const std::span<const std::uint8_t> data(object.data.data(), object.data.size());
        if (!DecodeFiltersTo(data, object.filter, object.decode_parms, BudgetLeft(reader_), spend,
                             kOperation)) {
            RaiseError(kErrInvalidFileFormat, kOperation,
                       UndecodedFilterText(UndecodedFilter(object.filter, object.decode_parms)));
        }
        return rows;
    }

    void Entry(std::int64_t number, const std::uint8_t* row, const std::array<int, 3>& widths,
               const std::unordered_set<std::int32_t>& freed) {
        std::array<std::uint64_t, 3> fields{1, 0, 0};
        const std::uint8_t* p = row;
        for (std::size_t k = 0; k < 3; ++k) {
            if (widths[k] == 0) continue;
            std::uint64_t value = 0;
            for (int b = 0; b < widths[k]; ++b)
                value = (value << 8) | *p++;
            fields[k] = value;
        }
        const std::uint64_t type = fields[0];
        SourceXrefRecord entry;
        entry.kind = type > 255 ? 255 : static_cast<std::int32_t>(type);
        if (type == 1) {
            if (fields[1] >
                static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() / 2)) {
                RaiseFault(kErrInvalidFileFormat, kOperation,
                           SectionName(current_) + " gives object " + std::to_string(number) +
                               " an offset past any file");
            }
            entry.offset = static_cast<std::int64_t>(fields[1]) + base_;
        } else if (type == 2) {
            if (fields[1] > static_cast<std::uint64_t>(kMaxSourceObjects) ||
                fields[2] > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
                RaiseFault(kErrInvalidFileFormat, kOperation,
                           SectionName(current_) + " places object " + std::to_string(number) +
                               " in object stream " + std::to_string(fields[1]) + " at index " +
                               std::to_string(fields[2]) + ", past any document");
            }
            entry.stream_number = static_cast<std::int32_t>(fields[1]);
            entry.stream_index = static_cast<std::int32_t>(fields[2]);
        }
        // A free entry of the stream does not undo the table's own entry for that number.
        ListEntry(reader_.doc, number, entry, type == 0 ? nullptr : &freed);
    }

    SourceReader& reader_;
    TrailerNumbers& numbers_;
    const std::function<void()>& bad_section_;
    std::int64_t base_;
    std::int64_t max_sections_;
    // Sections to read, each with the section that named it (-1: the file's tail).
    std::vector<std::pair<std::int64_t, std::int64_t>> pending_;
    std::unordered_set<std::int64_t> visited_;
    std::int64_t current_ = -1; // the section being read
    bool in_stream_ = false;    // and whether it is a stream
    // The numbers the table being read marked free, and those of each hybrid table, kept for its
    // stream by the stream's offset.
    std::unordered_set<std::int32_t> table_freed_;
    std::unordered_map<std::int64_t, std::unordered_set<std::int32_t>> hybrid_freed_;
};

} // namespace

void ParseCrossReference(SourceReader& reader, std::int64_t offset, TrailerNumbers& numbers,
                         const std::function<void()>& bad_section) {
    ChainReader(reader, numbers, bad_section).Run(offset);
}

} // namespace pagora::detail
