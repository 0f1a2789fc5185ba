// The cache records of source documents: one record per file read by GetInfo, with its pages,
// the index of its objects and the object streams decoded so far.
#pragma once

#include "pdf/import/source_bytes.h"

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pagora::detail {

// No source document may list more objects than this; a cross-reference section asking for more
// is refused instead of making the reader reserve gigabytes.
inline constexpr std::int32_t kMaxSourceObjects = 8388607;

// What the index knows of one object number.
struct SourceXrefRecord {
    // 0 nothing (free or never listed), 1 at offset in the file, 2 inside object stream
    // stream_number at stream_index, 3 or more an entry type this reader does not know.
    std::int32_t kind = 0;
    std::int32_t stream_number = 0;
    std::int32_t stream_index = 0;
    std::int64_t offset = 0;
};

// A decoded object stream: its objects' numbers and where each one's text begins.
struct ObjectStreamCache {
    std::vector<std::int32_t> object_numbers;
    std::vector<std::int64_t> object_offsets; // into text, one more than objects: the end
    // Where each object's text ends at the latest: the next offset above its own (the offsets
    // need not rise in stream order), or the end.
    std::vector<std::int64_t> object_ends;
    std::string text;
};

// The object index of one document. It grows with what the sections hold, not with what they
// claim: a number a section lists as free costs a bit (so that older sections cannot revive it),
// an object in use eight bytes, dense where the numbers are, sparse where a section names a lone
// high number.
class SourceXrefTable {
public:
    // The entry of a number, none when no section listed it (a free entry reads as kind 0).
    std::optional<SourceXrefRecord> Find(std::int32_t number) const;
    bool Listed(std::int32_t number) const;
    // Lists a number with its entry, replacing any entry it had. Raises 321 beyond
    // kMaxSourceObjects.
    void Put(std::int32_t number, const SourceXrefRecord& entry);
    // The number the object received in the document being written; 0 while not copied.
    std::int32_t CopiedAs(std::int32_t number) const;
    void SetCopiedAs(std::int32_t number, std::int32_t copy);
    // The highest number the sections declared (their Size or subsections); reading beyond it
    // fails with error 9.
    std::int64_t UpperBound() const { return upper_bound_; }
    void DeclareUpperBound(std::int64_t bound);
    void Clear() { *this = SourceXrefTable{}; }
    // Forgets the entries, keeping the numbers of the copies made: what a document being
    // written holds of this file stays with it when the index is read again.
    void DropEntries();
    bool AnyCopied() const { return !copied_.empty(); }
    // Takes the copies another table of the same file made.
    void TakeCopies(SourceXrefTable& other) { copied_ = std::move(other.copied_); }
    // What the entries take in memory, as near as can be told without walking them.
    std::size_t EntryBytes() const;

private:
    std::vector<std::uint64_t> listed_; // one bit per number, up to the highest listed
    std::vector<std::uint64_t> dense_;  // the packed entries of objects in use
    std::unordered_map<std::int32_t, std::uint64_t> sparse_;
    std::unordered_map<std::int32_t, std::int32_t> copied_;
    std::int64_t upper_bound_ = 0;
    std::size_t in_use_ = 0;
};

struct SourcePageRecord {
    std::int32_t object_number = 0; // the page object's number
    // The page's size and rotation, filled when the page is imported: a page once imported is
    // placed again from these, without reading the source file.
    float width = 0;
    float height = 0;
    std::int16_t rotate = 0;
    bool imported = false;
    // The page-tree node the walk found the page under: what it inherits comes down this path.
    std::int32_t tree_node = 0;
};

// A stream's filters and their parameters as FiltersOf gives them, held once per document
// however many streams name them (pages may share one long /DecodeParms by the thousand).
struct PlaceFilters {
    std::string filter;
    std::string decode_parms;
};

// What one object keeps between calls of all the files it read: their indexes, pages, page
// trees, trails and what their readings decoded and kept. Past it the files used longest ago are
// dropped (read again when asked for), and what the current file's readings keep is given back
// last; only what the current file cannot be read without (its index and pages) may pass it.
inline constexpr std::size_t kKeptReaderBytes = std::size_t{64} << 20;

// What one entry of a hash map costs besides its key and value: the node's link, the hash kept
// with it, the allocator's own header and the bucket that points at it.
inline constexpr std::size_t kMapEntryBytes = 48;

// Where a stream's stored bytes lie and the filters they are decoded through (data_length 0: no
// data), with where its object begins and a digest of the bytes from there to its data: a place
// kept from an earlier call is used only once those bytes are found there again, so that a file
// rewritten without any change of its stamp never gives other bytes read at the old place.
struct StreamPlace {
    std::int64_t data_start = 0;
    std::int64_t data_length = 0;
    std::int64_t object_start = 0;
    std::uint64_t head_digest = 0;
    std::shared_ptr<const PlaceFilters> filters; // none: stored without a filter
    std::string_view Filter() const {
        return filters ? std::string_view(filters->filter) : std::string_view();
    }
    std::string_view DecodeParms() const {
        return filters ? std::string_view(filters->decode_parms) : std::string_view();
    }
};

// A node of the page tree above the pages, as the page queries use it: the node it hangs from
// and the values of the keys pages inherit (a reference resolved to its object's text). Read
// once per document, so that the pages of a wide tree do not each read their parent's long
// Kids array again.
struct PageTreeNode {
    std::int32_t parent = 0; // 0: the root, or a Parent that names no object
    std::vector<std::pair<std::string, std::string>> inherited; // key without "/", value
};

struct SourceDocRecord {
    std::int32_t version_level = 0; // the header's minor version minus 3
    std::string name;               // the cache key
    std::string path;               // the name the file is opened under
    FileStamp stamp;                // the file as it was read
    // Whether the stamp shows every later write (see StampTrusted); while it does not, where
    // GetInfo and the readings after it read and a digest of what each found there, so that a
    // later call tells by the bytes whether the file is still the one read (and the pages
    // imported from it still those it holds).
    bool stamp_trusted = false;
    std::vector<ReadTrail> trails;
    // The file as GetInfo or the last reading opened it, kept open for the next reading while
    // the document is the current one: a call on a file that did not change costs no opening.
    std::unique_ptr<FileSourceBytes> file;
    // Line ends before the header's "%": the file's offsets count from the "%", so every offset
    // read from the file is moved by this many bytes.
    std::int64_t offset_base = 0;
    std::vector<SourcePageRecord> pages; // at most 32767
    // While the record's readings are dropped (see KeepReaderBudget): the pages imported from
    // it, by their index in pages, restored when the file is read again.
    std::vector<std::pair<std::int32_t, SourcePageRecord>> imported_pages;
    std::int32_t PageCount() const { return static_cast<std::int32_t>(pages.size()); }
    SourceXrefTable objects;
    // What readings of this document decoded and keep for the next one: given back when another
    // document becomes the current one (see ReleaseDecoded), so that the object holds decoded
    // bytes of one document at a time, within what one reading of it may decode.
    std::unordered_map<std::int32_t, ObjectStreamCache> object_streams;
    std::int64_t object_stream_bytes = 0; // decoded bytes kept in object_streams
    std::unordered_map<std::int32_t, PageTreeNode> page_tree_nodes; // by object number
    // Where the content streams of each page a confirmed page query read lie, by the page
    // object's number: a later query of the page reads their data alone. Kept while they fit in
    // the reader's budget (see KeepReaderBudget), their filters held once (filter_texts).
    std::unordered_map<std::int32_t, std::vector<StreamPlace>> page_contents;
    std::unordered_map<std::string, std::shared_ptr<const PlaceFilters>> filter_texts;
    // What object_streams, page_tree_nodes, page_contents and filter_texts take in memory.
    std::size_t decoded_kept_bytes = 0;
    // The bytes of the trails, counted as they are added.
    std::size_t trail_bytes = 0;
    // The forms written for this document's pages, by what makes a form (its content streams,
    // box and resources): pages alike share one. Each with the graphics-state levels it opens
    // when painted, its forms' included, as the archival judging counted them (0 outside it).
    struct SharedForm {
        std::int32_t number = 0;
        int levels = 0;
    };
    std::unordered_map<std::string, SharedForm> shared_forms;
    // The node each node of the page tree was found under by GetInfo's walk (the root: 0).
    std::unordered_map<std::int32_t, std::int32_t> page_tree_parents;
    // The document information's texts as UTF-8, decoded from their encodings; GetInfo hands
    // them on in the document's code page.
    std::string title, author, creator, producer, subject;
    bool encrypted = false;
    bool pdfa = false;
    int pdfa_part = 0; // the part of the archival standard the metadata claims; 0 for none
    // Whether the record holds the file's reading (index, pages, tree); false once the budget
    // dropped it, the record then keeping only what identifies the file and what the document
    // being written took from it.
    bool read = true;
    std::size_t accounted = 0;               // what the budget counts for it now
    std::list<std::size_t>::iterator recent; // its place in the order of use
};

// The filters of a place, held once per document.
std::shared_ptr<const PlaceFilters> KeptFilters(SourceDocRecord& doc, std::string filter,
                                                std::string decode_parms);

// What the record takes in memory between calls, as the budget counts it: its index, pages,
// page tree, trails and what its readings decoded and kept. What the document being written took
// from it (the copies' numbers, the pages imported, the forms) is the document's, not counted.
std::size_t KeptBytes(const SourceDocRecord& doc);

// Gives back what readings of the document decoded and kept (its object streams, its page-tree
// nodes, its pages' content places) and closes its file: a later reading opens it and decodes them
// again.
void ReleaseDecoded(SourceDocRecord& doc);

} // namespace pagora::detail
