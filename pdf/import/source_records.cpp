/*
 * Keeps the object index of a source document in compact form and estimates what a document record
 * holds in memory. Each listed object number sets a bit in listed_. An object in use is packed
 * into one word by Pack and stored in dense_ when its number lies within reach of the objects in
 * use, otherwise in sparse_; Find unpacks it again. The numbers of copies live in copied_, which
 * DropEntries keeps when the index is read again. ReleaseDecoded and KeptFilters manage the
 * decoded data a record keeps between readings and its count in decoded_kept_bytes, which
 * KeptBytes adds into the budget's total.
 */
#include "pdf/import/source_records.h"

#include "pdf/import/reader_errors.h"

#include <algorithm>

namespace pagora::detail {

namespace {

// An entry in eight bytes: its kind in the two highest bits, below them the offset, or the
// object stream's number above the index.
constexpr int kKindShift = 62;
// Sixty-two bits hold the offset or the two stream fields; an offset above this value is stored as
// this value.
constexpr std::uint64_t kLowBits = (std::uint64_t{1} << kKindShift) - 1;
// A kind-2 entry keeps the stream's number in the bits from 31 up and the index in the 31 bits
// below.
constexpr int kStreamShift = 31;

// Turns an entry of kind 1 or 2 into one word; any other kind is stored as kind 3 with no fields,
// so Unpack gives kind 3 for every entry type the reader does not know. Put never passes kind 0
// here: it stores free entries as 0.
std::uint64_t Pack(const SourceXrefRecord& entry) {
    if (entry.kind == 1) {
        // An offset past any file reads as past the end all the same.
        const auto offset = static_cast<std::uint64_t>(std::max<std::int64_t>(entry.offset, 0));
        return (std::uint64_t{1} << kKindShift) | std::min(offset, kLowBits);
    }
    if (entry.kind == 2) {
        // For stream 5 at index 3 the word is 2 << 62 | 5 << 31 | 3.
        return (std::uint64_t{2} << kKindShift) |
               (static_cast<std::uint64_t>(entry.stream_number) << kStreamShift) |
               static_cast<std::uint64_t>(entry.stream_index);
    }
    return std::uint64_t{3} << kKindShift;
}

// Reads the kind from the top two bits and only the fields that kind uses; the other fields stay
// 0.
SourceXrefRecord Unpack(std::uint64_t packed) {
    SourceXrefRecord entry;
    entry.kind = static_cast<std::int32_t>(packed >> kKindShift);
    if (entry.kind == 1) entry.offset = static_cast<std::int64_t>(packed & kLowBits);
    if (entry.kind == 2) {
        entry.stream_number = static_cast<std::int32_t>((packed & kLowBits) >> kStreamShift);
        entry.stream_index =
            static_cast<std::int32_t>(packed & ((std::uint64_t{1} << kStreamShift) - 1));
    }
    return entry;
}

} // namespace

bool SourceXrefTable::Listed(std::int32_t number) const {
    if (number < 0) return false;
    const auto index = static_cast<std::size_t>(number);
    // Bit number % 64 of word number / 64: number 70 is bit 6 of word 1. A number past the last
    // word was never listed.
    return index / 64 < listed_.size() && ((listed_[index / 64] >> (index % 64)) & 1) != 0;
}

std::optional<SourceXrefRecord> SourceXrefTable::Find(std::int32_t number) const {
    if (!Listed(number)) return std::nullopt;
    const auto index = static_cast<std::size_t>(number);
    // A zero word in the dense part is an entry listed as free, read as kind 0.
    if (index < dense_.size())
        return dense_[index] == 0 ? SourceXrefRecord{} : Unpack(dense_[index]);
    const auto found = sparse_.find(number);
    // A listed number with no sparse entry was listed as free.
    return found == sparse_.end() ? SourceXrefRecord{} : Unpack(found->second);
}

void SourceXrefTable::Put(std::int32_t number, const SourceXrefRecord& entry) {
    if (number < 0 || number > kMaxSourceObjects) {
        RaiseFault(kErrInvalidFileFormat, "GetInfo",
                   "object " + std::to_string(number) + " is past the " +
                       std::to_string(kMaxSourceObjects) + " a document may hold");
    }
    const auto index = static_cast<std::size_t>(number);
    // The bit vector grows to the highest number listed, one word per 64 numbers.
    if (index / 64 >= listed_.size()) listed_.resize(index / 64 + 1);
    listed_[index / 64] |= std::uint64_t{1} << (index % 64);
    // Free entries are stored as 0, the same as a slot never set; the listed bit is what tells a
    // free number from one no section named.
    const std::uint64_t packed = entry.kind == 0 ? 0 : Pack(entry);
    if (index < dense_.size()) {
        // in_use_ counts slots that went from empty to occupied, and it sets how far the dense
        // part may grow below.
        if (dense_[index] == 0 && packed != 0) ++in_use_;
        dense_[index] = packed;
        return;
    }
    if (packed == 0) {
        if (!sparse_.empty()) sparse_.erase(number); // free: the listed bit says all
        return;
    }
    // The dense part grows only as far as the objects in use justify, so a section that names
    // one object near the limit costs one entry, not millions.
    const std::size_t reach = 2 * in_use_ + 4096;
    if (index < reach) {
        // Doubling keeps the moves below rare; entries kept aside while the dense part was
        // shorter move into it.
        const std::size_t size = std::min(reach, std::max(index + 1, 2 * dense_.size()));
        dense_.resize(size);
        // Sparse entries below the new size move into dense_. in_use_ stays as it is, because they
        // were counted when they arrived.
        for (auto it = sparse_.begin(); it != sparse_.end();) {
            const auto moved = static_cast<std::size_t>(it->first);
            if (moved < size) {
                dense_[moved] = it->second;
                it = sparse_.erase(it);
            } else {
                ++it;
            }
        }
        if (dense_[index] == 0) ++in_use_;
        dense_[index] = packed;
        return;
    }
    // A new sparse number counts as in use; an existing one is overwritten by the next line.
    if (sparse_.emplace(number, packed).second) ++in_use_;
    sparse_[number] = packed;
}

std::int32_t SourceXrefTable::CopiedAs(std::int32_t number) const {
    const auto found = copied_.find(number);
    return found == copied_.end() ? 0 : found->second;
}

void SourceXrefTable::SetCopiedAs(std::int32_t number, std::int32_t copy) {
    copied_[number] = copy;
}

void ReleaseDecoded(SourceDocRecord& doc) {
    // Swapped with empty maps: a cleared map keeps its buckets.
    std::unordered_map<std::int32_t, ObjectStreamCache>().swap(doc.object_streams);
    doc.object_stream_bytes = 0;
    std::unordered_map<std::int32_t, PageTreeNode>().swap(doc.page_tree_nodes);
    std::unordered_map<std::int32_t, std::vector<StreamPlace>>().swap(doc.page_contents);
    std::unordered_map<std::string, std::shared_ptr<const PlaceFilters>>().swap(doc.filter_texts);
    doc.decoded_kept_bytes = 0;
    // Resetting file gives up the kept file object, so the next reading opens the file again.
    doc.file.reset();
}

void SourceXrefTable::DropEntries() {
    // The copy numbers are moved aside before the whole table is replaced, so the bits, entries,
    // upper bound and in_use_ all start again from zero.
    SourceXrefTable empty;
    empty.copied_ = std::move(copied_);
    *this = std::move(empty);
}

std::size_t SourceXrefTable::EntryBytes() const {
    // Vectors count their capacity, not their size. Each sparse entry counts the map's overhead
    // and its packed value, and each bucket one pointer. copied_ is left out: it belongs to the
    // document being written.
    return (listed_.capacity() + dense_.capacity()) * sizeof(std::uint64_t) +
           sparse_.size() * (kMapEntryBytes + sizeof(std::uint64_t)) +
           sparse_.bucket_count() * sizeof(void*);
}

std::shared_ptr<const PlaceFilters> KeptFilters(SourceDocRecord& doc, std::string filter,
                                                std::string decode_parms) {
    // No filter gives no shared block, and such a place reads as stored without a filter.
    if (filter.empty()) return nullptr;
    std::string key = filter;
    // A NUL separates the filter's text from the parameters' text in the key.
    key += '\0';
    key += decode_parms;
    if (const auto found = doc.filter_texts.find(key); found != doc.filter_texts.end()) {
        return found->second;
    }
    // The key and the texts, the shared block and the map's entry.
    doc.decoded_kept_bytes += 2 * key.size() + sizeof(PlaceFilters) + 2 * kMapEntryBytes;
    auto kept = std::make_shared<const PlaceFilters>(
        PlaceFilters{std::move(filter), std::move(decode_parms)});
    doc.filter_texts.emplace(std::move(key), kept);
    return kept;
}

std::size_t KeptBytes(const SourceDocRecord& doc) {
    // name and path count their capacity; the information texts count their size.
    std::size_t bytes = sizeof(SourceDocRecord) + doc.name.capacity() + doc.path.capacity() +
                        doc.title.size() + doc.author.size() + doc.creator.size() +
                        doc.producer.size() + doc.subject.size();
    bytes += doc.objects.EntryBytes();
    bytes += doc.pages.capacity() * sizeof(SourcePageRecord);
    bytes += doc.page_tree_parents.size() * (kMapEntryBytes + 2 * sizeof(std::int32_t)) +
             doc.page_tree_parents.bucket_count() * sizeof(void*);
    bytes += doc.trail_bytes + doc.decoded_kept_bytes;
    return bytes;
}

void SourceXrefTable::DeclareUpperBound(std::int64_t bound) {
    // Only ever raises the bound, and holds it between 0 and kMaxSourceObjects: a section
    // declaring 10000000 leaves 8388607.
    upper_bound_ = std::clamp<std::int64_t>(std::max(upper_bound_, bound), 0, kMaxSourceObjects);
}

} // namespace pagora::detail
