#include "pdf/import/page_queries.h"

#include "pdf/import/inflate.h"
#include "pdf/import/object_syntax.h"
#include "pdf/import/reader_errors.h"
#include "pdf/import/source_access.h"
#include "pdf/import/stream_filters.h"
#include "pdf/writer/large_pages.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <unordered_set>
#include <utility>

#ifndef _WIN32
#include <sys/mman.h>
#endif

namespace pagora::detail {

namespace {

constexpr std::string_view kImportOperation = "ImportPage";

// The value of a key of the text's dictionary, resolved, and for a box each of its numbers
// resolved too; none when the key is absent.
std::optional<std::string> OwnValue(SourceReader& reader, std::string_view text,
                                    std::string_view key) {
    if (!FindDictKey(text, key)) return std::nullopt;
    const std::string_view value = DictValue(text, key);
    if (key == "MediaBox" || key == "CropBox") return ResolvedArray(reader, value);
    return ResolveValue(reader, value);
}

} // namespace

namespace {

const PageTreeNode& TreeNode(SourceReader& reader, std::int32_t number) {
    auto& nodes = reader.doc.page_tree_nodes;
    if (const auto found = nodes.find(number); found != nodes.end()) return found->second;
    const std::string text = GetObjectText(reader, number);
    PageTreeNode node;
    std::size_t bytes = kMapEntryBytes + sizeof(PageTreeNode);
    // Up the path GetInfo's walk took where it went through this node, else as Parent says.
    if (const auto walked = reader.doc.page_tree_parents.find(number);
        walked != reader.doc.page_tree_parents.end()) {
        node.parent = walked->second;
    } else if (const auto at = FindDictKey(text, "Parent")) {
        node.parent = ReferenceAt(text, *at);
    }
    for (const std::string_view key : kInheritedKeys) {
        if (auto value = OwnValue(reader, text, key)) {
            bytes += sizeof(node.inherited.front()) + key.size() + value->capacity();
            node.inherited.emplace_back(std::string(key), std::move(*value));
        }
    }
    reader.doc.decoded_kept_bytes += bytes;
    return nodes.emplace(number, std::move(node)).first->second;
}

std::int32_t ParentOf(std::string_view text) {
    const auto at = FindDictKey(text, "Parent");
    return at ? ReferenceAt(text, *at) : 0;
}

} // namespace

std::string GetInheritedAttribute(SourceReader& reader, std::string_view page_text,
                                  std::string_view key, std::int32_t tree_node) {
    if (auto value = OwnValue(reader, page_text, key)) return std::move(*value);
    // Every object is entered once: a Parent that leads back into the chain is a loop. That is
    // the only limit: a tree GetInfo walked is read to its root, however deep.
    std::unordered_set<std::int32_t> entered;
    std::int32_t parent = tree_node >= 0 ? tree_node : ParentOf(page_text);
    while (parent != 0) {
        if (!entered.insert(parent).second) {
            RaiseFault(kErrInvalidFileFormat, kImportOperation,
                       "the /Parent entries above the page come back to the page tree node " +
                           ObjectName(parent) + " while /" + std::string(key) + " is looked for");
        }
        const PageTreeNode& node = TreeNode(reader, parent);
        for (const auto& [name, value] : node.inherited) {
            if (name == key) return value;
        }
        parent = node.parent;
    }
    return {};
}

double LeadingNumber(std::string_view text) {
    std::size_t pos = SkipPdfWhite(text, 0);
    std::size_t end = pos;
    if (end < text.size() && (text[end] == '-' || text[end] == '+')) ++end;
    bool dot = false;
    while (end < text.size() &&
           ((text[end] >= '0' && text[end] <= '9') || (text[end] == '.' && !dot))) {
        dot = dot || text[end] == '.';
        ++end;
    }
    if (pos < end && text[pos] == '+') ++pos;
    double value = 0;
    const auto result = std::from_chars(text.data() + pos, text.data() + end, value);
    if (result.ec != std::errc() || !std::isfinite(value)) return 0;
    return value;
}

PageBox ParsePageBox(std::string_view text) {
    float corners[4] = {0, 0, 0, 0};
    std::size_t pos = SkipPdfWhite(text, 0);
    if (pos < text.size() && text[pos] == '[') ++pos;
    for (float& corner : corners) {
        pos = SkipPdfWhite(text, pos);
        if (pos >= text.size() || text[pos] == ']') break;
        const double value = LeadingNumber(text.substr(pos));
        // Corners beyond any float are no page a reader could show.
        corner = std::abs(value) < 1e30 ? static_cast<float>(value) : 0.0f;
        while (pos < text.size() && !IsPdfWhite(static_cast<unsigned char>(text[pos])) &&
               text[pos] != ']')
            ++pos;
    }
    return {corners[0], corners[1], corners[2], corners[3]};
}

namespace {

// A number of the file's syntax: a sign, digits and at most one point, nothing else.
bool IsNumberToken(std::string_view token) {
    std::size_t k = token.starts_with('+') || token.starts_with('-') ? 1 : 0;
    bool digit = false;
    bool point = false;
    for (; k < token.size(); ++k) {
        if (token[k] >= '0' && token[k] <= '9') {
            digit = true;
        } else if (token[k] == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digit;
}

} // namespace

PageBox MediaBoxOf(std::string_view text) {
    constexpr PageBox kLetter{0, 0, 612, 792};
    std::size_t pos = SkipPdfWhite(text, 0);
    if (pos >= text.size() || text[pos] != '[') return kLetter;
    double corners[4] = {0, 0, 0, 0};
    ++pos;
    for (double& corner : corners) {
        pos = SkipPdfWhite(text, pos);
        std::size_t end = pos;
        while (end < text.size() && IsPdfRegular(static_cast<unsigned char>(text[end])))
            ++end;
        const std::string_view token = text.substr(pos, end - pos);
        if (!IsNumberToken(token)) return kLetter;
        corner = LeadingNumber(token);
        pos = end;
    }
    for (const double corner : corners) {
        // Beyond any float, no size a reader could show.
        if (!std::isfinite(corner) || std::abs(corner) >= 1e30) return kLetter;
    }
    PageBox box{static_cast<float>(std::min(corners[0], corners[2])),
                static_cast<float>(std::min(corners[1], corners[3])),
                static_cast<float>(std::max(corners[0], corners[2])),
                static_cast<float>(std::max(corners[1], corners[3]))};
    const float width = box.x2 - box.x1;
    const float height = box.y2 - box.y1;
    if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height)) {
        return kLetter;
    }
    return box;
}

std::int16_t ParseRotate(std::string_view text) {
    const double value = std::nearbyint(LeadingNumber(text)); // halves to even by default
    if (value < std::numeric_limits<std::int16_t>::min() ||
        value > std::numeric_limits<std::int16_t>::max()) {
        RaiseError(kErrOverflow, kImportOperation);
    }
    return static_cast<std::int16_t>(value);
}

namespace {

// The objects the page's Contents names, as ContentStreamNumbers gives them; where Contents is a
// reference to one stream and first is given, that stream located into it, so that the page
// query reads its object once.
std::vector<std::int32_t> ContentStreams(SourceReader& reader, std::string_view page_text,
                                         std::optional<SourceObject>* first) {
    if (!FindDictKey(page_text, "Contents")) return {};
    // A reference to an array object names the streams there; to a stream, that stream. Each
    // stream is the object its reference reaches.
    std::vector<std::int32_t> named;
    std::string text;
    const std::string_view value = DictValue(page_text, "Contents");
    if (const std::int32_t ref = ReferenceAt(value, 0); ref != 0) {
        std::int32_t target = 0;
        if (first != nullptr) {
            SourceObject object = LocateFollowed(reader, ref);
            target = object.number;
            text = object.text;
            const std::size_t at = SkipPdfWhite(text, 0);
            if (at >= text.size() || text[at] != '[') *first = std::move(object);
        } else {
            target = FollowReferences(reader, ref, text);
        }
        const std::size_t at = SkipPdfWhite(text, 0);
        if (at >= text.size() || text[at] != '[') return {target};
        named = ReferenceList(text, "the page's /Contents");
    } else {
        named = ReferenceList(value, "the page's /Contents");
    }
    for (std::int32_t& number : named)
        number = FollowReferences(reader, number, text);
    return named;
}

} // namespace

std::vector<std::int32_t> ContentStreamNumbers(SourceReader& reader, std::string_view page_text) {
    return ContentStreams(reader, page_text, nullptr);
}

namespace {

// Decoded content held in pieces of memory of their own, each handed back to the system as soon
// as it is copied out, so that the bytes joined from them never cost their size twice.
class ContentPieces {
public:
    void Append(std::span<const std::uint8_t> bytes) {
        while (!bytes.empty()) {
            if (pieces_.empty() || pieces_.back().used == kPieceBytes) {
                pieces_.push_back({NewPiece(), 0});
            }
            Piece& piece = pieces_.back();
            const std::size_t n = std::min(bytes.size(), kPieceBytes - piece.used);
            std::memcpy(piece.bytes.get() + piece.used, bytes.data(), n);
            piece.used += n;
            size_ += n;
            bytes = bytes.subspan(n);
        }
    }

    std::size_t Size() const { return size_; }

    // The bytes joined, the pieces freed one by one as they are copied.
    template <typename Bytes> Bytes Take() {
        Bytes out;
        out.reserve(size_);
        AdviseLargePages(reinterpret_cast<std::uint8_t*>(out.data()), out.capacity());
        for (Piece& piece : pieces_) {
            const auto* first =
                reinterpret_cast<const typename Bytes::value_type*>(piece.bytes.get());
            out.insert(out.end(), first, first + piece.used);
            piece.bytes.reset();
        }
        pieces_.clear();
        size_ = 0;
        return out;
    }

private:
    static constexpr std::size_t kPieceBytes = std::size_t{2} << 20;

    struct Unmap {
        void operator()(std::uint8_t* bytes) const {
#ifdef _WIN32
            delete[] bytes;
#else
            munmap(bytes, kPieceBytes);
#endif
        }
    };
    using PieceBytes = std::unique_ptr<std::uint8_t[], Unmap>;
    struct Piece {
        PieceBytes bytes;
        std::size_t used = 0;
    };

    // Mapped on its own where the allocator would keep a freed megabyte for later blocks (and
    // hold it as long as the text joined from the pieces lives).
    static PieceBytes NewPiece() {
#ifdef _WIN32
        return PieceBytes(new std::uint8_t[kPieceBytes]);
#else
        void* bytes =
            mmap(nullptr, kPieceBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (bytes == MAP_FAILED) RaiseError(kErrOutOfMemory, "GetContentPage");
        AdviseLargePages(static_cast<std::uint8_t*>(bytes), kPieceBytes);
        return PieceBytes(static_cast<std::uint8_t*>(bytes));
#endif
    }

    std::vector<Piece> pieces_;
    std::size_t size_ = 0;
};

// The page query's text, grown as the content is decoded into it. A text past a megabyte is
// given at once the room its content is likely to take (guess, never past most, the most it may
// take: see ReadPageText), which costs address space only: the pages of memory are taken as the
// bytes are written, once each and two megabytes at a time, with no copy as the text grows. A
// text that outgrows the guess is given the most room once. What the text leaves unused of its
// room is given back at the end (see Take).
class PageTextOut {
public:
    PageTextOut(std::size_t most, std::size_t guess) : most_(most), guess_(std::min(guess, most)) {}

    void Append(std::span<const std::uint8_t> bytes) {
        const std::size_t size = text_.size() + bytes.size();
        if (size > kSmall && size > text_.capacity() && room_ != most_) {
            MakeRoom(std::max(room_ == 0 ? guess_ : most_, size));
        }
        text_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }

    // The text, with room for at most as much again, as a text grown by appending keeps. Where
    // its room is well past that (a compressed stream that expanded less than guessed), the text
    // moves into room of its own size, a piece at a time, each piece's pages given back once it
    // is copied: the move costs a copy, never the text twice.
    std::string Take() {
        const std::size_t size = text_.size();
        if (text_.capacity() <= 2 * size + kPiece) return std::move(text_);
        std::string fitted;
        fitted.reserve(size);
        AdviseLargePages(fitted.data(), fitted.capacity());
        for (std::size_t done = 0; done < size; done += kPiece) {
            const std::size_t n = std::min(kPiece, size - done);
            fitted.append(text_, done, n);
            ReleasePages(text_.data() + done, n);
        }
        std::string().swap(text_);
        return fitted;
    }

private:
    static constexpr std::size_t kSmall = std::size_t{1} << 20;
    static constexpr std::size_t kPiece = std::size_t{2} << 20;

    void MakeRoom(std::size_t room) {
        room_ = room;
#ifndef _WIN32
        // Where room cannot be had in one piece, the text grows as texts do.
        std::string wider;
        try {
            wider.reserve(room);
        } catch (const std::bad_alloc&) {
            room_ = most_;
            return;
        } catch (const std::length_error&) {
            room_ = most_;
            return;
        }
        AdviseLargePages(wider.data(), wider.capacity());
        wider.append(text_);
        text_.swap(wider);
#endif
    }

    std::size_t most_;
    std::size_t guess_;
    std::size_t room_ = 0; // the room last given; most_ once no more is given
    std::string text_;
};

// Hands on content bytes with CR LF made LF (a lone CR stays), across the ends of pieces.
template <typename Out> class FoldLineEnds {
public:
    explicit FoldLineEnds(Out& out) : out_(out) {}

    void Append(std::span<const std::uint8_t> bytes) {
        if (bytes.empty()) return;
        if (pending_cr_ && bytes[0] != '\n') out_.Append(kCr);
        pending_cr_ = false;
        while (!bytes.empty()) {
            const void* cr = std::memchr(bytes.data(), '\r', bytes.size());
            if (cr == nullptr) {
                out_.Append(bytes);
                return;
            }
            const auto at =
                static_cast<std::size_t>(static_cast<const std::uint8_t*>(cr) - bytes.data());
            out_.Append(bytes.first(at));
            if (at + 1 == bytes.size()) {
                pending_cr_ = true;
                return;
            }
            if (bytes[at + 1] != '\n') out_.Append(kCr);
            bytes = bytes.subspan(at + 1);
        }
    }

    void Finish() {
        if (pending_cr_) out_.Append(kCr);
        pending_cr_ = false;
    }

private:
    static constexpr std::uint8_t kCrByte[1] = {'\r'};
    static constexpr std::span<const std::uint8_t> kCr{kCrByte};
    Out& out_;
    bool pending_cr_ = false;
};

// Hands on a stream stored without a filter as it is read, a megabyte at a time through one
// buffer: its bytes are copied once, into what the sink keeps.
void HandOnStored(SourceReader& reader, const StreamPlace& object, std::string_view operation,
                  const InflateSink& sink) {
    constexpr std::int64_t kPiece = std::int64_t{1} << 20;
    std::vector<std::uint8_t> buffer(
        static_cast<std::size_t>(std::min(object.data_length, kPiece)));
    for (std::int64_t done = 0; done < object.data_length;) {
        const auto n = static_cast<std::size_t>(std::min(object.data_length - done, kPiece));
        const std::span<std::uint8_t> piece(buffer.data(), n);
        // The file was measured when it was opened; a cut since then leaves the data short.
        if (reader.bytes.ReadAt(object.data_start + done, piece) != n) {
            RaiseError(kErrInputPastEnd, operation, kInputPastEndText);
        }
        SpendBudget(reader, n);
        sink(piece);
        done += static_cast<std::int64_t>(n);
    }
}

StreamPlace PlaceOf(SourceReader& reader, SourceObject object) {
    return {object.data_start, object.data_length, object.object_start, object.head_digest,
            KeptFilters(reader.doc, std::move(object.filter), std::move(object.decode_parms))};
}

// A place kept from an earlier call, used only once the bytes from its object's start to its data
// are found there again: a file rewritten under a stamp that did not move (a file system that
// keeps no times, or caches them) would otherwise give its new bytes read at the old place. The
// record is then read again by the next call.
void ConfirmKeptPlace(SourceReader& reader, const StreamPlace& place) {
    const auto length = static_cast<std::size_t>(place.data_start - place.object_start);
    const std::string head = reader.bytes.Text(place.object_start, length);
    if (head.size() == length && HeadDigest(head) == place.head_digest) return;
    reader.doc.stamp = {};
    RaiseFault(kErrInvalidFileFormat, "GetContentPage",
               "the file changed since an earlier call read it: the content stream read at byte " +
                   std::to_string(place.object_start) + " is no longer there");
}

// Decodes count streams in order into sink, the place of each given by place(i) when it is
// needed, every part decoded whatever its filters and parameters; a part this reader cannot
// decode is refused by name, never handed on. Every byte handed on counts against the reading's
// budget, a stream named twice as much as two. Between parts, separate hands on a line feed.
template <typename Place>
void DecodeParts(SourceReader& reader, std::size_t count, Place&& place, std::string_view operation,
                 bool separate, const InflateSink& sink) {
    static constexpr std::uint8_t kLineFeed[1] = {'\n'};
    for (std::size_t i = 0; i < count; ++i) {
        // The stored bytes are read once, front to back, the part behind the decoding given
        // back as it goes.
        const StreamPlace& object = place(i);
        // Operators at the ends of two parts never run together in one stream.
        if (separate && i > 0) {
            SpendBudget(reader, 1);
            sink(kLineFeed);
        }
        if (object.Filter().empty()) {
            HandOnStored(reader, object, operation, sink);
            continue;
        }
        // The stored bytes are read from the file as the decoding needs them, never held whole.
        const auto size = static_cast<std::size_t>(object.data_length);
        std::size_t done = 0;
        const InflateSource read = [&](std::span<std::uint8_t> out) {
            const std::size_t n = std::min(out.size(), size - done);
            // The file was measured when it was opened; a cut since then leaves the data short.
            if (reader.bytes.ReadAt(object.data_start + static_cast<std::int64_t>(done),
                                    out.first(n)) != n) {
                RaiseError(kErrInputPastEnd, operation, kInputPastEndText);
            }
            done += n;
            return n;
        };
        const std::string_view parms = object.DecodeParms();
        const bool decodes = DecodeFiltersFrom(
            size, read, object.Filter(), parms, BudgetLeft(reader),
            [&](std::span<const std::uint8_t> piece) {
                SpendBudget(reader, piece.size());
                sink(piece);
            },
            operation);
        if (!decodes) {
            RaiseError(kErrInvalidFileFormat, operation,
                       UndecodedFilterText(UndecodedFilter(object.Filter(), parms)));
        }
        // What follows the final block (the checksum) is read too: the whole of the stored
        // bytes is the stream's, and a file cut short within them says so.
        if (done < size) {
            std::vector<std::uint8_t> rest(std::min(size - done, kInflatePiece));
            for (std::size_t left = size - done; left > 0;)
                left -= read(std::span(rest).first(std::min(left, rest.size())));
        }
    }
}

// A single stream for the import, kept as stored with its filter: what the copy needs is its
// stored bytes, read whole, and filters and parameters a reader can apply; a filter this reader
// does not know is refused as the page query refuses it, not copied on into a page no reader
// can draw. The data is not decoded to check it: the copy holds no decoded byte, and its cost
// stays that of the stored bytes, however far they expand.
PageContent SingleStreamForImport(SourceReader& reader, std::int32_t number) {
    PageContent content;
    content.has_stream = true;
    SourceObject object = ReadObject(reader, number, true);
    content.data = std::move(object.data);
    // No bytes under a filter are empty content; written with the filter, they would be
    // damaged data to every reader of the output.
    if (content.data.empty()) return content;
    content.filter = std::move(object.filter);
    content.decode_parms = std::move(object.decode_parms);
    if (content.filter.empty()) return content;
    if (std::string why = UndecodedFilter(content.filter, content.decode_parms); !why.empty()) {
        RaiseError(kErrInvalidFileFormat, kImportOperation, UndecodedFilterText(why));
    }
    return content;
}

} // namespace

PageContent ReadPageContent(SourceReader& reader, std::string_view page_text, ContentJoin join) {
    const std::vector<std::int32_t> numbers = ContentStreamNumbers(reader, page_text);
    if (numbers.empty()) return {};
    const bool import = join == ContentJoin::kForImport;
    if (numbers.size() == 1 && import) return SingleStreamForImport(reader, numbers.front());
    ContentPieces pieces;
    StreamPlace located;
    DecodeParts(
        reader, numbers.size(),
        [&](std::size_t i) -> const StreamPlace& {
            located = PlaceOf(reader, LocateObject(reader, numbers[i]));
            return located;
        },
        import ? kImportOperation : "GetContentPage", import,
        [&pieces](std::span<const std::uint8_t> piece) { pieces.Append(piece); });
    PageContent content;
    content.has_stream = true;
    content.data = pieces.Take<StoredBytes>();
    return content;
}

std::string ReadPageText(SourceReader& reader, std::int32_t page_number,
                         std::vector<StreamPlace>& places, bool& placed) {
    const auto kept = reader.doc.page_contents.find(page_number);
    placed = kept != reader.doc.page_contents.end();
    std::vector<std::int32_t> numbers;
    if (!placed) {
        std::optional<SourceObject> first;
        numbers = ContentStreams(reader, GetObjectText(reader, page_number), &first);
        if (first) places.push_back(PlaceOf(reader, std::move(*first)));
    }
    std::vector<StreamPlace>& parts = placed ? kept->second : places;
    const std::size_t count = placed ? parts.size() : numbers.size();
    // The most the text may take: what the reading may still decode, or for a single stream
    // stored without a filter, its stored bytes.
    std::size_t most = BudgetLeft(reader);
    // What it is likely to take: a compressed content stream expands some four times at most.
    std::size_t guess = most;
    if (count == 1) {
        if (parts.empty()) parts.push_back(PlaceOf(reader, LocateObject(reader, numbers.front())));
        const auto stored =
            static_cast<std::size_t>(std::max<std::int64_t>(parts[0].data_length, 0));
        if (parts[0].Filter().empty()) most = std::min(most, stored);
        guess = stored <= most / 4 ? 4 * stored : most;
    }
    PageTextOut text(most, guess);
    FoldLineEnds fold(text);
    DecodeParts(
        reader, count,
        [&](std::size_t i) -> const StreamPlace& {
            if (i == parts.size()) {
                parts.push_back(PlaceOf(reader, LocateObject(reader, numbers[i])));
            } else if (placed) {
                ConfirmKeptPlace(reader, parts[i]);
            }
            return parts[i];
        },
        "GetContentPage", false,
        [&fold](std::span<const std::uint8_t> piece) { fold.Append(piece); });
    fold.Finish();
    return text.Take();
}

} // namespace pagora::detail

namespace pagora {

bool Pagora::GetInfoPage(const std::string& FileName, std::int32_t PageNumber, float* Width,
                         float* Height, std::int16_t* Rotate) {
    GetInfo(FileName);
    detail::SourcePageRecord* page = detail::CurrentSourcePage(*m_, PageNumber);
    if (page == nullptr) return false;
    float width = page->width;
    float height = page->height;
    std::int16_t rotate = page->rotate;
    if (!page->imported) {
        const std::int32_t number = page->object_number;
        const std::int32_t node = page->tree_node;
        detail::WithCurrentSource(*m_, "GetInfoPage", [&](detail::SourceReader& reader) {
            const std::string text = detail::GetObjectText(reader, number);
            const detail::PageBox box =
                detail::MediaBoxOf(detail::GetInheritedAttribute(reader, text, "MediaBox", node));
            width = box.x2 - box.x1;
            height = box.y2 - box.y1;
            rotate =
                detail::ParseRotate(detail::GetInheritedAttribute(reader, text, "Rotate", node));
            detail::ConfirmSourceUnchanged(reader.bytes, "GetInfoPage");
        });
    }
    // In user units, cut (not rounded) to a tenth.
    const double k = m_->writer.scale_factor;
    if (Width) *Width = static_cast<float>(std::floor(width * 10.0 / k) / 10.0);
    if (Height) *Height = static_cast<float>(std::floor(height * 10.0 / k) / 10.0);
    if (Rotate) *Rotate = rotate;
    return true;
}

std::string Pagora::GetContentPage(const std::string& FileName, std::int32_t PageNumber) {
    GetInfo(FileName);
    const detail::SourcePageRecord* page = detail::CurrentSourcePage(*m_, PageNumber);
    if (page == nullptr) return {};
    const std::int32_t number = page->object_number;
    return detail::WithCurrentSource(*m_, "GetContentPage", [&](detail::SourceReader& reader) {
        std::vector<detail::StreamPlace> places;
        bool placed = false;
        // One character per byte; CR LF becomes LF, a lone CR stays.
        std::string content = detail::ReadPageText(reader, number, places, placed);
        detail::ConfirmSourceUnchanged(reader.bytes, "GetContentPage");
        // Kept only once the reading is confirmed: places read from bytes that may mix old and
        // new ones never serve a later query.
        auto& doc = reader.doc;
        const std::size_t cost =
            detail::kMapEntryBytes + places.capacity() * sizeof(detail::StreamPlace);
        if (!placed && doc.decoded_kept_bytes + cost <= detail::kKeptReaderBytes / 2) {
            doc.decoded_kept_bytes += cost;
            doc.page_contents.emplace(number, std::move(places));
        }
        return content;
    });
}

} // namespace pagora
