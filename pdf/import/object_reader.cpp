#include "pdf/import/object_reader.h"

#include "pdf/import/inflate.h"
#include "pdf/import/object_syntax.h"
#include "pdf/import/reader_errors.h"
#include "pdf/import/stream_filters.h"
#include "pdf/writer/large_pages.h"

#include <algorithm>
#include <array>
#include <limits>

namespace pagora::detail {

namespace {

constexpr std::string_view kOperation = "GetInfo";
constexpr std::size_t kBlockSize = 4096;
// References inside values (an indirect Length, an object stream holding the Length of another)
// may nest this deep; deeper means a cycle in a damaged or hostile file.
constexpr int kMaxReadDepth = 32;

[[noreturn]] void BadFormat(const std::string& what) {
    RaiseFault(kErrInvalidFileFormat, kOperation, what);
}

[[noreturn]] void PastEnd() {
    RaiseError(kErrInputPastEnd, kOperation, kInputPastEndText);
}

// How a description names an object being read: 0 is one read at a section's offset.
std::string ReadObjectName(std::int32_t number) {
    return number != 0 ? ObjectName(number) : "the cross-reference stream";
}

// How a description names the objects of a chain: all of a short one, the ends of a long one.
std::string ChainText(const std::vector<std::int32_t>& chain) {
    constexpr std::size_t kEnds = 4;
    std::string text;
    for (std::size_t k = 0; k < chain.size(); ++k) {
        if (chain.size() > 2 * kEnds && k == kEnds) {
            text += " -> ...";
            k = chain.size() - kEnds;
        }
        text += (text.empty() ? "" : " -> ") + ReadObjectName(chain[k]);
    }
    return text;
}

// Notes an object being read (0: a read at a byte offset) for as long as it is read.
struct DepthGuard {
    DepthGuard(SourceReader& r, std::int32_t number) : reader(r) {
        reader.reads.push_back(number);
        if (reader.reads.size() > static_cast<std::size_t>(kMaxReadDepth)) {
            const std::vector<std::int32_t> chain = reader.reads;
            reader.reads.pop_back();
            BadFormat("reading " + ReadObjectName(chain.front()) + " needs more than " +
                      std::to_string(kMaxReadDepth) +
                      " objects read one inside another (object streams, or stream lengths that "
                      "lie in further object streams), each needed to read the one before: " +
                      ChainText(chain));
        }
    }
    ~DepthGuard() { reader.reads.pop_back(); }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
    SourceReader& reader;
};

// The file's bytes from a start offset, read in blocks as far as a search needs them.
class BlockText {
public:
    BlockText(SourceBytes& bytes, std::int64_t start) : bytes_(bytes), start_(start) {}
    int At(std::size_t i) {
        while (i >= text_.size()) {
            if (!More()) return -1;
        }
        return static_cast<unsigned char>(text_[i]);
    }
    bool Matches(std::size_t i, std::string_view word) {
        for (std::size_t k = 0; k < word.size(); ++k) {
            if (At(i + k) != static_cast<unsigned char>(word[k])) return false;
        }
        return true;
    }
    const std::string& Text() const { return text_; }

private:
    bool More() {
        std::array<std::uint8_t, kBlockSize> block{};
        const std::size_t got =
            bytes_.ReadAt(start_ + static_cast<std::int64_t>(text_.size()), block);
        text_.append(reinterpret_cast<const char*>(block.data()), got);
        return got > 0;
    }
    SourceBytes& bytes_;
    std::int64_t start_;
    std::string text_;
};

bool IsDigit(int c) {
    return c >= '0' && c <= '9';
}

// The whole number of a header at i; none for no digits, or more than a number of it can have.
std::optional<std::int64_t> ReadDigits(BlockText& block, std::size_t& i) {
    std::int64_t value = 0;
    const std::size_t from = i;
    while (IsDigit(block.At(i))) {
        if (i - from >= 18) return std::nullopt;
        value = value * 10 + (block.At(i) - '0');
        ++i;
    }
    if (i == from) return std::nullopt;
    return value;
}

void SkipWhite(BlockText& block, std::size_t& i) {
    while (IsPdfWhite(block.At(i)))
        ++i;
}

struct FoundValue {
    std::size_t begin = 0;      // after the header
    std::size_t end = 0;        // where the end keyword begins
    std::size_t data_begin = 0; // after "stream" and its line end
    bool stream = false;
};

// The position of the ")" that closes the literal string opened at i.
std::size_t LiteralStringClose(BlockText& block, std::size_t i) {
    std::size_t depth = 0;
    for (++i;; ++i) {
        const int s = block.At(i);
        if (s < 0) PastEnd();
        if (s == '\\') {
            ++i;
        } else if (s == '(') {
            ++depth;
        } else if (s == ')') {
            if (depth == 0) return i;
            --depth;
        }
    }
}

// Whether the "stream" keyword at i, blanks after it and a line end, begins the value's data;
// if so found says where.
bool StreamBegins(BlockText& block, std::size_t i, FoundValue& found) {
    std::size_t k = i + 6;
    while (block.At(k) == ' ')
        ++k;
    const int eol = block.At(k);
    if (eol != '\r' && eol != '\n') return false;
    found.end = i;
    found.stream = true;
    ++k;
    if (eol == '\r' && block.At(k) == '\n') ++k;
    found.data_begin = k;
    return true;
}

// Finds the end of the value that begins at i: "endobj" or "stream" standing as a keyword of
// their own (after white space or a delimiter), strings and comments passed over, so a name
// such as /octet-stream or a string holding the word never cuts the value.
FoundValue FindValueEnd(BlockText& block, std::size_t i) {
    FoundValue found;
    found.begin = i;
    int before = ' ';
    while (true) {
        const int c = block.At(i);
        if (c < 0) PastEnd();
        if (c == '(') {
            i = LiteralStringClose(block, i) + 1;
            before = ')';
            continue;
        }
        if (c == '%') {
            while (block.At(i) >= 0 && block.At(i) != '\r' && block.At(i) != '\n')
                ++i;
            before = ' ';
            continue;
        }
        const bool keyword_start = !IsPdfRegular(before);
        if (keyword_start && c == 'e' && block.Matches(i, "endobj") &&
            !IsPdfRegular(block.At(i + 6))) {
            found.end = i;
            return found;
        }
        if (keyword_start && c == 's' && block.Matches(i, "stream") &&
            StreamBegins(block, i, found))
            return found;
        before = c;
        ++i;
    }
}

// Whether "endstream" begins at offset, after white space, or "endobj" where a writer left the
// first out (and the data does not itself end in "endstream").
bool EndsStreamAt(SourceBytes& bytes, std::int64_t offset, std::int64_t data_start) {
    const std::string after = bytes.Text(offset, 64);
    const std::string_view rest = std::string_view(after).substr(SkipPdfWhite(after, 0));
    if (rest.starts_with("endstream")) return true;
    if (!rest.starts_with("endobj")) return false;
    const std::int64_t lead = std::min<std::int64_t>(16, offset - data_start);
    return bytes.Text(offset - lead, static_cast<std::size_t>(lead)).find("endstream") ==
           std::string::npos;
}

// How many bytes a stream's data really holds. A declared length that "endstream" follows is
// taken as it stands; one that cuts the data short or runs into what follows it is replaced by
// the distance to the first "endstream" after the data's start, less the line end before it, as
// other readers recover it. The bytes searched count against the reading's budget, so that a
// file naming a misdeclared stream many times costs no more than it may. Without any
// "endstream" the declared length stands.
std::int64_t TrueLength(SourceReader& reader, std::int64_t data_start, std::int64_t length) {
    if (EndsStreamAt(reader.bytes, data_start + length, data_start)) return length;
    constexpr std::string_view kKeyword = "endstream";
    constexpr std::int64_t kPiece = 65536;
    const std::int64_t size = reader.bytes.Size();
    for (std::int64_t from = data_start; from < size; from += kPiece) {
        // Each piece reaches a keyword's length past its end, so that none straddles two.
        const std::string piece =
            reader.bytes.Text(from, static_cast<std::size_t>(kPiece) + kKeyword.size());
        SpendBudget(reader, static_cast<std::size_t>(kPiece));
        const std::size_t at = piece.find(kKeyword);
        if (at == std::string::npos) continue;
        std::int64_t end = from + static_cast<std::int64_t>(at);
        const std::int64_t lead = std::min<std::int64_t>(2, end - data_start);
        const std::string before = reader.bytes.Text(end - lead, static_cast<std::size_t>(lead));
        if (before.ends_with("\r\n")) {
            end -= 2;
        } else if (before.ends_with('\n') || before.ends_with('\r')) {
            end -= 1;
        }
        return std::max<std::int64_t>(end - data_start, 0);
    }
    return length;
}

void SetType(SourceObject& object) {
    if (const auto key = FindDictKey(object.text, "Type")) {
        const std::string name = NameAt(object.text, *key);
        if (!name.empty()) object.type = std::string(name.substr(1));
    }
}

// How an object's text is handed on: normalised, or as written (strings keep their NUL bytes and
// line ends).
enum class TextForm { kNormalised, kAsWritten };

std::string FormText(std::string_view written, TextForm form) {
    return form == TextForm::kNormalised ? NormaliseObjectText(written) : std::string(written);
}

// What a reading does with an object's stream data: leaves it, reads it, or only says where it
// lies.
enum class StreamData { kNone, kRead, kLocate };

SourceObject ReadFromFile(SourceReader& reader, std::int64_t start, std::int32_t expected,
                          StreamData stream, TextForm form = TextForm::kNormalised) {
    if (start < 0 || start >= reader.bytes.Size()) PastEnd();
    BlockText block(reader.bytes, start);
    SourceObject object;
    // The header: number, generation, "obj". Its number must be the one asked for, so that a
    // stale or damaged offset never yields another object's text in silence.
    const std::string placed =
        (expected != 0 ? "the index places " + ObjectName(expected)
                       : std::string("a section's offset places a cross-reference stream")) +
        " at byte " + std::to_string(start);
    std::size_t i = 0;
    SkipWhite(block, i);
    const auto number = ReadDigits(block, i);
    SkipWhite(block, i);
    const auto generation = number ? ReadDigits(block, i) : std::nullopt;
    SkipWhite(block, i);
    if (!generation || !block.Matches(i, "obj")) {
        const std::string found =
            block.Text().substr(0, std::min<std::size_t>(block.Text().size(), 24));
        BadFormat(placed + ", where no object header (\"n g obj\") begins but " + Quoted(found));
    }
    i += 3;
    if (*number > std::numeric_limits<std::int32_t>::max() ||
        (expected != 0 && *number != expected)) {
        BadFormat(placed + ", where the header of object " + std::to_string(*number) + " begins");
    }
    object.number = static_cast<std::int32_t>(*number);
    if (block.At(i) == '\r') ++i;
    if (block.At(i) == '\n') ++i;
    const FoundValue value = FindValueEnd(block, i);
    object.text =
        FormText(std::string_view(block.Text()).substr(value.begin, value.end - value.begin), form);
    SetType(object);
    if (!value.stream || stream == StreamData::kNone) return object;

    const auto declared =
        WholeNumberEntry(reader, object.text, "Length",
                         expected != 0 ? "object " + ObjectName(object.number)
                                       : "the cross-reference stream " + ObjectName(object.number) +
                                             " at byte " + std::to_string(start));
    if (!declared) return object; // a stream without its length carries no data for this reader
    const std::int64_t length = *declared;
    object.has_stream = true;
    StreamFilters filters = FiltersOf(reader, object.text);
    object.filter = std::move(filters.filter);
    object.decode_parms = std::move(filters.decode_parms);
    if (length <= 0) return object;
    const std::int64_t data_start = start + static_cast<std::int64_t>(value.data_begin);
    object.object_start = start;
    object.head_digest = HeadDigest(std::string_view(block.Text()).substr(0, value.data_begin));
    // Checked before anything is reserved: a declared length can be any number. A length past
    // the end of the file is damage of that object, named as such.
    if (length > reader.bytes.Size() - data_start) {
        BadFormat((expected != 0 ? "object " + ObjectName(object.number)
                                 : "the cross-reference stream " + ObjectName(object.number)) +
                  " declares a /Length of " + std::to_string(length) +
                  ", past the end of the file: " +
                  std::to_string(std::max<std::int64_t>(reader.bytes.Size() - data_start, 0)) +
                  " bytes follow its \"stream\" keyword at byte " + std::to_string(data_start));
    }
    object.data_start = data_start;
    object.data_length = TrueLength(reader, data_start, length);
    if (stream == StreamData::kLocate) return object;
    object.data.reserve(static_cast<std::size_t>(object.data_length));
    AdviseLargePages(object.data.data(), object.data.capacity());
    object.data.resize(static_cast<std::size_t>(object.data_length));
    if (reader.bytes.ReadAt(data_start, object.data) != object.data.size()) PastEnd();
    return object;
}

// The pairs of object number and offset the header of an object stream lists, every one of them
// (whatever N says: a writer that counted short still listed its objects, and other readers find
// them there), into cache, whose text is the objects' part of the stream.
void ReadObjectStreamHeader(std::string_view header, const std::string& where,
                            ObjectStreamCache& cache) {
    for (std::size_t pos = SkipPdfWhite(header, 0); pos < header.size();
         pos = SkipPdfWhite(header, pos)) {
        const std::size_t at = pos;
        auto entry = [&where, at] {
            return "the header of " + where + " at byte " + std::to_string(at);
        };
        std::size_t end = 0;
        const auto object_number = IntegerAt(header, pos, &end);
        if (!object_number || *object_number < 0 || *object_number > kMaxSourceObjects) {
            RaiseFault(kErrInvalidFileFormat, kOperation,
                       entry() + " holds " + Quoted(header.substr(pos, 12)) +
                           " where an object number belongs");
        }
        const auto offset = IntegerAt(header, end, &pos);
        if (!offset || *offset < 0 || *offset > static_cast<std::int64_t>(cache.text.size())) {
            RaiseFault(kErrInvalidFileFormat, kOperation,
                       entry() + " gives object " + std::to_string(*object_number) +
                           " no offset within the stream's " + std::to_string(cache.text.size()) +
                           " bytes of objects");
        }
        cache.object_numbers.push_back(static_cast<std::int32_t>(*object_number));
        cache.object_offsets.push_back(*offset);
    }
}

// Why the index gives no object stream at stream_number (record: its entry) for object number.
[[noreturn]] void NoObjectStream(std::int32_t number, std::int32_t stream_number,
                                 const std::optional<SourceXrefRecord>& record) {
    const std::string stream = "object stream " + ObjectName(stream_number);
    std::string why = stream + " is not in the file";
    if (record && record->kind == 2 && record->stream_number == stream_number) {
        why = stream + " is listed by the index as held in itself";
    } else if (record && record->kind == 2) {
        why = stream + " is listed by the index as held in object stream " +
              ObjectName(record->stream_number) + ", and an object stream is never held in another";
    } else if (record && record->kind == 0) {
        why = stream + " is a free entry of the index";
    }
    RaiseFault(kErrInvalidFileFormat, kOperation,
               "the index places object " + ObjectName(number) + " in " + stream + ", but " + why);
}

const ObjectStreamCache& LoadObjectStream(SourceReader& reader, std::int32_t stream_number,
                                          std::int32_t number) {
    auto& streams = reader.doc.object_streams;
    if (const auto found = streams.find(stream_number); found != streams.end()) {
        return found->second;
    }
    const auto record = reader.doc.objects.Find(stream_number);
    if (!record || record->kind != 1) NoObjectStream(number, stream_number, record);
    // A stream whose own Length lies inside itself would otherwise load itself without end.
    if (!reader.loading.insert(stream_number).second) {
        RaiseFault(kErrInvalidFileFormat, kOperation,
                   "object stream " + ObjectName(stream_number) + " is needed to read itself");
    }
    struct Unmark {
        SourceReader& r;
        std::int32_t n;
        ~Unmark() { r.loading.erase(n); }
    } unmark{reader, stream_number};

    const SourceObject object = ReadObject(reader, stream_number, true);
    const std::string where = "object stream " + ObjectName(stream_number);
    const auto count = WholeNumberEntry(reader, object.text, "N", where);
    const auto first = WholeNumberEntry(reader, object.text, "First", where);
    if (!count || !first) {
        RaiseFault(kErrTypeMismatch, kOperation, where + " gives no /" + (count ? "First" : "N"));
    }
    // Decoded streams stay for the document's life: each later reading begins its budget with
    // what they hold, so many small streams cost no more than one large one.
    std::vector<std::uint8_t> decoded = DecodeStreamData(reader, object);
    if (*count < 0) RaiseFault(kErrInvalidFileFormat, kOperation, where + " gives a negative /N");
    if (*first < 0 || *first > static_cast<std::int64_t>(decoded.size())) {
        RaiseFault(kErrInvalidFileFormat, kOperation,
                   where + " gives /First " + std::to_string(*first) + ", outside its " +
                       std::to_string(decoded.size()) + " decoded bytes");
    }
    const auto first_byte = static_cast<std::size_t>(*first);
    const std::string_view all(reinterpret_cast<const char*>(decoded.data()), decoded.size());
    // The header is the first First bytes, whatever separates it from the objects.
    ObjectStreamCache cache;
    cache.text = std::string(all.substr(first_byte));
    ReadObjectStreamHeader(all.substr(0, first_byte), where, cache);
    cache.object_offsets.push_back(static_cast<std::int64_t>(cache.text.size()));
    // A damaged header may list its offsets in any order: each object ends where the next object
    // in the text begins, never at the offset listed after its own, which could lie before it
    // (its text would then take in the objects between) or be its own (an empty object).
    std::vector<std::int64_t> sorted = cache.object_offsets;
    std::sort(sorted.begin(), sorted.end());
    cache.object_ends.reserve(cache.object_numbers.size());
    for (std::size_t k = 0; k < cache.object_numbers.size(); ++k) {
        const auto above = std::upper_bound(sorted.begin(), sorted.end(), cache.object_offsets[k]);
        cache.object_ends.push_back(above == sorted.end() ? sorted.back() : *above);
    }
    reader.doc.object_stream_bytes += static_cast<std::int64_t>(cache.text.size());
    reader.doc.decoded_kept_bytes +=
        cache.text.capacity() + kMapEntryBytes + sizeof(ObjectStreamCache) +
        cache.object_numbers.capacity() * sizeof(std::int32_t) +
        (cache.object_offsets.capacity() + cache.object_ends.capacity()) * sizeof(std::int64_t);
    return streams.emplace(stream_number, std::move(cache)).first->second;
}

SourceObject ReadFromObjectStream(SourceReader& reader, std::int32_t number,
                                  const SourceXrefRecord& record,
                                  TextForm form = TextForm::kNormalised) {
    const ObjectStreamCache& cache = LoadObjectStream(reader, record.stream_number, number);
    const std::size_t count = cache.object_numbers.size();
    SourceObject object;
    // A stream of one object serves it whatever index the entry gives.
    std::size_t index = count == 1 ? 0 : static_cast<std::size_t>(record.stream_index);
    if (index >= count || cache.object_numbers[index] != number) {
        // An entry whose index is off: the stream's own list says where the object is.
        const auto it = std::find(cache.object_numbers.begin(), cache.object_numbers.end(), number);
        if (it == cache.object_numbers.end()) {
            RaiseFault(kErrInvalidFileFormat, kOperation,
                       "object " + ObjectName(number) + " is not in its object stream " +
                           ObjectName(record.stream_number));
        }
        index = static_cast<std::size_t>(it - cache.object_numbers.begin());
    }
    const auto begin = static_cast<std::size_t>(cache.object_offsets[index]);
    const auto end = static_cast<std::size_t>(cache.object_ends[index]);
    // An object of a stream is one value: what follows it before the next object is no part of it.
    const std::string_view room = std::string_view(cache.text).substr(begin, end - begin);
    object.text = FormText(room.substr(0, SkipPdfValue(room, 0)), form);
    SetType(object);
    return object;
}

// The object a number names, located through the document's index.
SourceObject ReadIndexed(SourceReader& reader, std::int32_t number, StreamData stream,
                         TextForm form) {
    DepthGuard guard(reader, number);
    const auto record = reader.doc.objects.Find(number);
    if (!record) {
        // Beyond every number the sections declared: no such object.
        if (number < 0 || number > reader.doc.objects.UpperBound()) {
            RaiseError(kErrSubscript, kOperation,
                       std::string(ErrorText(kErrSubscript)) + " - object " +
                           std::to_string(number) + " 0 R is not in the file");
        }
        return {};
    }
    if (record->kind == 1) return ReadFromFile(reader, record->offset, number, stream, form);
    if (record->kind == 2) return ReadFromObjectStream(reader, number, *record, form);
    return {};
}

} // namespace

std::uint64_t HeadDigest(std::string_view bytes) {
    ByteDigest digest;
    digest.Add(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    return digest.Value();
}

SourceObject ReadObject(SourceReader& reader, std::int32_t number, bool with_stream,
                        std::int64_t position) {
    const StreamData stream = with_stream ? StreamData::kRead : StreamData::kNone;
    if (number == 0) {
        DepthGuard guard(reader, 0);
        return ReadFromFile(reader, position, 0, stream);
    }
    return ReadIndexed(reader, number, stream, TextForm::kNormalised);
}

SourceObject LocateObject(SourceReader& reader, std::int32_t number) {
    return ReadIndexed(reader, number, StreamData::kLocate, TextForm::kNormalised);
}

std::string GetObjectText(SourceReader& reader, std::int32_t number) {
    return ReadObject(reader, number, false).text;
}

std::string GetWrittenObjectText(SourceReader& reader, std::int32_t number) {
    return ReadIndexed(reader, number, StreamData::kNone, TextForm::kAsWritten).text;
}

std::int32_t WholeReference(std::string_view value) {
    const std::size_t pos = SkipPdfWhite(value, 0);
    const std::int32_t ref = ReferenceAt(value, pos);
    if (ref == 0 || SkipPdfWhite(value, SkipPdfValue(value, pos)) != value.size()) return 0;
    return ref;
}

namespace {

std::string_view Trimmed(std::string_view value) {
    const std::size_t pos = SkipPdfWhite(value, 0);
    return value.substr(pos, SkipPdfValue(value, pos) - pos);
}

} // namespace

namespace {

// Whether a number names nothing the file could hold: beyond every number the index declared,
// and listed by no section.
bool Missing(const SourceReader& reader, std::int32_t number) {
    return number > reader.doc.objects.UpperBound() && !reader.doc.objects.Find(number);
}

// The text of an object; a missing one reads as null where asked.
std::string TextOf(SourceReader& reader, std::int32_t number, bool missing_is_null) {
    if (missing_is_null && Missing(reader, number)) return {};
    return GetObjectText(reader, number);
}

} // namespace

std::int32_t FollowReferences(SourceReader& reader, std::int32_t number, std::string& text,
                              bool missing_is_null) {
    std::vector<std::int32_t> chain{number};
    text = TextOf(reader, number, missing_is_null);
    while (const std::int32_t next = WholeReference(text)) {
        const bool loops = std::find(chain.begin(), chain.end(), next) != chain.end();
        chain.push_back(next);
        if (loops) {
            RaiseFault(kErrInvalidFileFormat, kOperation,
                       "the references " + ChainText(chain) + " come back on themselves");
        }
        if (chain.size() > static_cast<std::size_t>(kMaxReferenceChain)) {
            RaiseFault(kErrInvalidFileFormat, kOperation,
                       "the references from " + ObjectName(chain.front()) +
                           " pass through more than " + std::to_string(kMaxReferenceChain) +
                           " objects");
        }
        text = TextOf(reader, next, missing_is_null);
    }
    return chain.back();
}

SourceObject LocateFollowed(SourceReader& reader, std::int32_t number) {
    SourceObject object = LocateObject(reader, number);
    if (WholeReference(object.text) != 0) {
        std::string text;
        number = FollowReferences(reader, number, text);
        object = LocateObject(reader, number);
    }
    object.number = number;
    return object;
}

std::string ResolveValue(SourceReader& reader, std::string_view value) {
    const std::string_view written = Trimmed(value);
    const std::int32_t ref = WholeReference(written);
    if (ref == 0) return std::string(written);
    std::string text;
    FollowReferences(reader, ref, text, true);
    return std::string(Trimmed(text));
}

std::optional<std::string> ResolvedEntry(SourceReader& reader, std::string_view dict,
                                         std::string_view key) {
    if (!FindDictKey(dict, key)) return std::nullopt;
    return ResolveValue(reader, DictValue(dict, key));
}

std::string ResolvedArray(SourceReader& reader, std::string_view value) {
    std::string resolved = ResolveValue(reader, value);
    if (!resolved.starts_with('[')) return resolved;
    std::string out = "[";
    for (const std::string_view element : ArrayElements(resolved)) {
        if (out.size() > 1) out += ' ';
        out += ResolveValue(reader, element);
    }
    return out + "]";
}

std::vector<std::int32_t> ReferenceList(std::string_view value, std::string_view where) {
    std::vector<std::int32_t> numbers;
    const std::string_view written = Trimmed(value);
    if (written.empty() || written == "null") return numbers;
    if (const std::int32_t ref = WholeReference(written); ref != 0) return {ref};
    if (!written.starts_with('[')) {
        RaiseFault(kErrInvalidFileFormat, kOperation,
                   std::string(where) + " is " + Quoted(written) + ", where references belong");
    }
    for (const std::string_view element : ArrayElements(written)) {
        if (element == "null") continue;
        const std::int32_t ref = WholeReference(element);
        if (ref == 0) {
            RaiseFault(kErrInvalidFileFormat, kOperation,
                       std::string(where) + " holds " + Quoted(element) +
                           ", where a reference belongs");
        }
        numbers.push_back(ref);
    }
    return numbers;
}

namespace {

// What a value that reads as null is, for a description: null as written, or the reference and
// why the object it names reads as null.
std::string NullText(const SourceReader& reader, std::string_view written) {
    const std::int32_t ref = WholeReference(written);
    if (ref == 0) return "null";
    const auto record = reader.doc.objects.Find(ref);
    if (!record) {
        return ObjectName(ref) + ", an object no cross-reference section read so far lists";
    }
    if (record->kind == 0) return ObjectName(ref) + ", an object the index gives as free";
    return ObjectName(ref) + ", whose value is null";
}

} // namespace

std::optional<std::int64_t> WholeNumberEntry(SourceReader& reader, std::string_view dict,
                                             std::string_view key, std::string_view where) {
    const auto value = ResolvedEntry(reader, dict, key);
    if (!value) return std::nullopt;
    std::size_t end = 0;
    const auto number = IntegerAt(*value, 0, &end);
    if (!number || SkipPdfWhite(*value, end) != value->size()) {
        RaiseFault(kErrTypeMismatch, kOperation,
                   "/" + std::string(key) + " of " + std::string(where) + " is " +
                       (value->empty() ? NullText(reader, DictValue(dict, key)) : Quoted(*value)) +
                       ", not a whole number");
    }
    return number;
}

std::string ResolvedValueAt(SourceReader& reader, std::string_view text, std::size_t pos) {
    const std::string_view written = Trimmed(text.substr(std::min(pos, text.size())));
    if (WholeReference(written) != 0) return ResolveValue(reader, written);
    return ParsedValueAt(text, pos);
}

namespace {

// The entries of a filter's parameters that the decoders read, resolved where they are
// references; a dictionary without such references stays as written. Empty for no parameters.
std::string ParametersOf(SourceReader& reader, std::string_view value) {
    static constexpr std::string_view kDecoderKeys[] = {"Predictor", "Colors", "BitsPerComponent",
                                                        "Columns", "EarlyChange"};
    if (!value.starts_with("<<")) return {};
    const std::vector<DictEntry> entries = DictEntries(value);
    // A real among them is read by its whole part, and written so, so that every reader of the
    // copy reads what the decoders read.
    const bool any_reference = std::any_of(entries.begin(), entries.end(), [](const DictEntry& e) {
        return std::find(std::begin(kDecoderKeys), std::end(kDecoderKeys), e.key) !=
                   std::end(kDecoderKeys) &&
               (WholeReference(e.value) != 0 || e.value.find('.') != std::string_view::npos);
    });
    if (!any_reference) return std::string(value);
    std::string out = "<<";
    for (const DictEntry& e : entries) {
        const bool read = std::find(std::begin(kDecoderKeys), std::end(kDecoderKeys), e.key) !=
                          std::end(kDecoderKeys);
        std::string written = read ? ResolveValue(reader, e.value) : std::string(e.value);
        if (const std::size_t dot = written.find('.'); read && dot != std::string::npos) {
            const std::string whole = written.substr(0, dot);
            written = whole.empty() || whole == "+" || whole == "-" ? "0" : whole;
        }
        out += " /" + PdfNameText(e.key) + " " + written;
    }
    return out + " >>";
}

} // namespace

StreamFilters FiltersOf(SourceReader& reader, std::string_view dict) {
    StreamFilters out;
    const auto filter = ResolvedEntry(reader, dict, "Filter");
    if (!filter) return out;
    std::vector<std::string> names;
    if (filter->starts_with('[')) {
        for (const std::string_view element : ArrayElements(*filter))
            names.push_back(ResolveValue(reader, element));
    } else {
        names.push_back(*filter);
    }
    std::vector<std::string> parms(names.size());
    if (const auto given = ResolvedEntry(reader, dict, "DecodeParms"); given && !names.empty()) {
        if (given->starts_with('[')) {
            const std::vector<std::string_view> elements = ArrayElements(*given);
            for (std::size_t k = 0; k < elements.size() && k < names.size(); ++k)
                parms[k] = ParametersOf(reader, ResolveValue(reader, elements[k]));
        } else {
            parms[0] = ParametersOf(reader, *given);
        }
    }
    if (names.size() == 1) {
        out.filter = std::move(names[0]);
        out.decode_parms = std::move(parms[0]);
        return out;
    }
    out.filter = "[";
    for (const std::string& name : names)
        out.filter += (out.filter.size() > 1 ? " " : "") + name;
    out.filter += "]";
    if (std::all_of(parms.begin(), parms.end(), [](const std::string& p) { return p.empty(); }))
        return out;
    out.decode_parms = "[";
    for (const std::string& p : parms)
        out.decode_parms += (out.decode_parms.size() > 1 ? " " : "") + (p.empty() ? "null" : p);
    out.decode_parms += "]";
    return out;
}

std::size_t BudgetLeft(const SourceReader& reader) {
    const std::size_t budget = ReadingBudget(reader.bytes.Size());
    return std::min(kMaxInflatedBytes, budget - std::min(budget, reader.decoded));
}

void SpendBudget(SourceReader& reader, std::size_t bytes) {
    const std::size_t budget = ReadingBudget(reader.bytes.Size());
    if (bytes > budget - std::min(budget, reader.decoded)) {
        RaiseError(kErrOutOfMemory, kOperation, kExpansionText);
    }
    reader.decoded += bytes;
}

std::optional<std::vector<std::uint8_t>> DecodeStoredData(SourceReader& reader,
                                                          std::string_view filter,
                                                          std::string_view decode_parms,
                                                          std::span<const std::uint8_t> data) {
    if (filter.empty()) {
        SpendBudget(reader, data.size());
        return std::vector<std::uint8_t>(data.begin(), data.end());
    }
    auto decoded =
        DecodeFilters({data.begin(), data.end()}, filter, decode_parms, BudgetLeft(reader));
    if (decoded) SpendBudget(reader, decoded->size());
    return decoded;
}

std::vector<std::uint8_t> DecodeStreamData(SourceReader& reader, const SourceObject& object) {
    if (object.filter.empty()) return {object.data.begin(), object.data.end()};
    auto decoded = DecodeFilters({object.data.begin(), object.data.end()}, object.filter,
                                 object.decode_parms, BudgetLeft(reader));
    if (!decoded) {
        RaiseError(kErrInvalidFileFormat, kOperation,
                   UndecodedFilterText(UndecodedFilter(object.filter, object.decode_parms)));
    }
    SpendBudget(reader, decoded->size());
    return std::move(*decoded);
}

} // namespace pagora::detail
