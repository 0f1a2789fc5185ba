// The bytes of a source document, from a file or from memory, read at any offset. Tests and
// fuzz targets hand the reader a buffer; GetInfo hands it a file, closed when the reader ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace pagora::detail {

// An allocator whose vectors grow without writing the new bytes: stream data is read into them
// right after, and zeroing a stream of a hundred megabytes first would cost about as much as the
// read itself.
template <typename T> struct UnfilledAllocator : std::allocator<T> {
    using std::allocator<T>::allocator;
    template <typename U> struct rebind { using other = UnfilledAllocator<U>; };
    template <typename U>
    void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(at)) U;
    }
    template <typename U, typename... Args> void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};

// The stored bytes of a stream as read from a source document.
using StoredBytes = std::vector<std::uint8_t, UnfilledAllocator<std::uint8_t>>;

class SourceBytes {
public:
    virtual ~SourceBytes() = default;
    virtual std::int64_t Size() const = 0;
    // Copies up to out.size() bytes from offset into out and returns how many were copied: fewer
    // at the end, 0 at or past the end and for a negative offset.
    virtual std::size_t ReadAt(std::int64_t offset, std::span<std::uint8_t> out) = 0;

    // Up to count bytes from offset, as a byte string.
    std::string Text(std::int64_t offset, std::size_t count);

    // Empty while every byte read so far is still what the source holds; otherwise why not (a
    // file another program rewrote, cut short or replaced meanwhile): what was read may then mix
    // old and new bytes (a file being rewritten can even read as zeros where its new bytes are
    // not yet written).
    virtual std::string Changed() = 0;
};

class MemorySourceBytes final : public SourceBytes {
public:
    explicit MemorySourceBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::int64_t Size() const override { return static_cast<std::int64_t>(bytes_.size()); }
    std::size_t ReadAt(std::int64_t offset, std::span<std::uint8_t> out) override;
    std::string Changed() override { return {}; } // the caller's buffer, which only it changes

private:
    std::span<const std::uint8_t> bytes_;
};

// What tells a file apart from the same name rewritten: its length, its last write, its last
// change of any kind and which file of which device it is (a file renamed over it is another).
struct FileStamp {
    std::int64_t size = -1;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;
    std::uint64_t device = 0;
    std::uint64_t file_id = 0;
    bool operator==(const FileStamp&) const = default;
};

// A stamp may fail to show a change: a file system keeps its times to the second (or two), and
// even one that keeps nanoseconds takes them from a clock that moves in steps of milliseconds, so
// a file written twice within one step keeps one stamp. A stamp whose times are older than this,
// when the reading begins, tells every later write; a more recent one is checked by its bytes.
inline constexpr std::int64_t kStampDoubtNs = 2'000'000'000;

// True when the stamp, looked at the moment now_ns (nanoseconds since 1970), shows every write
// made after it.
bool StampTrusted(const FileStamp& stamp, std::int64_t now_ns);

// Nanoseconds since 1970 by the clock file times are taken from.
std::int64_t WallClockNs();

// Where a reading read, in the order it read, and a digest of the bytes it found: what tells,
// by reading the same places again, whether they still hold the same bytes.
struct ReadTrail {
    struct Range {
        std::int64_t offset = 0;
        std::int64_t length = 0;
    };
    std::vector<Range> ranges;
    std::uint64_t digest = 0;
};

// A digest of bytes handed in piece by piece: the same bytes give the same digest however they
// are cut. Fast enough to follow every byte a reading reads (several gigabytes a second); not
// meant to withstand anyone making two texts alike on purpose.
class ByteDigest {
public:
    void Add(std::span<const std::uint8_t> bytes);
    std::uint64_t Value() const;

private:
    void Block(const std::uint8_t* block);
    std::uint64_t lanes_[4] = {0x60EA27EEADC0B5D6u, 0xC2B2AE3D27D4EB4Fu, 0, 0x61C8864E7A143579u};
    std::uint8_t pending_[32] = {};
    std::size_t pending_size_ = 0;
    std::uint64_t total_ = 0;
};

// Where the system tells of writes to a file (Linux), whether any was made since the last look:
// what a stamp whose times move in steps cannot tell.
class WriteWatch {
public:
    WriteWatch() = default;
    WriteWatch(const WriteWatch&) = delete;
    WriteWatch& operator=(const WriteWatch&) = delete;
    ~WriteWatch();
    void Begin(const std::string& path);
    bool Watching() const { return descriptor_ >= 0; }
    // Whether the file was written since Begin or the last call.
    bool Written();

private:
    int descriptor_ = -1;
};

class FileSourceBytes final : public SourceBytes {
public:
    // Opens the file read-only; raises error 53 when it does not exist and 75 when it cannot be
    // opened or measured.
    explicit FileSourceBytes(const std::string& path);
    std::int64_t Size() const override { return size_; }
    // Makes the open file ready for another reading, as a fresh open would leave it (nothing read
    // yet, its stamp judged by the time now), when it is unchanged since it was opened or last
    // read and its stamp is path_stamp, the stamp the path was just found to have. False
    // otherwise: the name is then opened again, so that a file kept open from one call to the
    // next never hides a changed one. Writes told between two readings are left for Changed,
    // which then reads the places read again.
    bool Resume(const FileStamp& path_stamp);
    std::size_t ReadAt(std::int64_t offset, std::span<std::uint8_t> out) override;
    // A change of the file's stamp alone (a touch, bytes appended past those read, the name
    // given to another file) refuses nothing. After a write to the file (where the system tells
    // of writes), or a stamp that moved or could not show a move (kStampDoubtNs), the places
    // read are read again, and bytes that are no longer those read are a change.
    std::string Changed() override;

    // Where this reading has read so far, and whether the bytes there are the same as those of
    // trail (read by another reading of the same file).
    const ReadTrail& Trail();
    bool Holds(const ReadTrail& trail);
    // Every byte this reading has read, as places that neither overlap nor touch, in the order
    // of the file, with a digest of what they hold now: a trail of the reading that costs a read
    // of each byte once to check, however often the reading read it.
    ReadTrail CoveringTrail();
    // Whether the system tells of writes to the file, and whether it told of none since the last
    // reading ended (or since it was opened).
    bool Watching() const { return watch_.Watching(); }
    bool WrittenSinceLastLook() { return watch_.Watching() && watch_.Written(); }
    // The stamp of the file this reading opened, and whether it showed every write when opened.
    const FileStamp& Stamp() const { return opened_; }
    bool StampWasTrusted() const { return trusted_; }

private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    void Note(std::int64_t offset, std::span<const std::uint8_t> bytes);
    std::size_t ReadRaw(std::int64_t offset, std::span<std::uint8_t> out);
    // The digest of what the places hold now, read in order; none when the file ends before
    // them.
    std::optional<std::uint64_t> DigestOf(const std::vector<ReadTrail::Range>& ranges);
    bool StampOpen(FileStamp& stamp) const;
    // Whether another program holds the file open for writing, where the system tells.
    bool OpenForWriting() const;

    // The bytes of the last small read's neighbourhood, read in one piece: the many short reads
    // of object headers and dictionaries near one another cost one call to the system. Kept for
    // the next reading only when confirmed: read by a reading that found the file unwritten all
    // through, under a stamp that shows every write (see Resume).
    std::vector<std::uint8_t> near_;
    std::int64_t near_offset_ = 0;
    bool near_confirmed_ = false;
    bool read_fresh_ = false; // this reading read bytes from the file itself

    std::unique_ptr<std::FILE, Closer> file_;
    std::int64_t size_ = 0;
    std::string path_;
    FileStamp opened_;
    bool trusted_ = false;
    ReadTrail trail_;
    ByteDigest digest_;
    WriteWatch watch_;
};

// The stamp of a file; false when the file does not exist (or cannot be examined).
bool StampFile(const std::string& path, FileStamp& stamp);

// Tests stand in for a file system whose times are coarser than the one they run on: stamps then
// keep their times only to a multiple of resolution_ns (0: as the system gives them).
void SetFileTimeResolution(std::int64_t resolution_ns);

// Tests stand in for a file system whose stamps never move (a rewrite leaves size, times, device
// and file number as they were first seen), and for one that tells of no write (writes_told
// false): what network file systems and some user-space file systems do.
void FreezeFileStamps(bool frozen);
void SetWritesTold(bool writes_told);

} // namespace pagora::detail
