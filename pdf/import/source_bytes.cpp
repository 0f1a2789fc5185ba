#include "pdf/import/source_bytes.h"

#include "pdf/import/reader_errors.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif
#ifdef __linux__
#include <fcntl.h>
#include <sys/inotify.h>
#endif

namespace pagora::detail {

std::string SourceBytes::Text(std::int64_t offset, std::size_t count) {
    std::string text(count, '\0');
    const std::size_t got =
        ReadAt(offset, std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size()));
    text.resize(got);
    return text;
}

std::size_t MemorySourceBytes::ReadAt(std::int64_t offset, std::span<std::uint8_t> out) {
    if (offset < 0 || offset >= Size()) return 0;
    const auto from = static_cast<std::size_t>(offset);
    const std::size_t count = std::min(out.size(), bytes_.size() - from);
    if (count > 0) std::memcpy(out.data(), bytes_.data() + from, count);
    return count;
}

namespace {

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87u;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Fu;
constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9u;

std::uint64_t Rotl(std::uint64_t x, int r) {
    return (x << r) | (x >> (64 - r));
}

std::uint64_t Word(const std::uint8_t* at) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    return word;
}

std::uint64_t Mix(std::uint64_t h) {
    h ^= h >> 33;
    h *= kPrime2;
    h ^= h >> 29;
    h *= kPrime3;
    return h ^ (h >> 32);
}

std::atomic<std::int64_t> file_time_resolution{0};
std::atomic<bool> stamps_frozen{false};
std::atomic<bool> writes_told{true};

#ifndef _WIN32

// The stamps a frozen file system keeps, by device and file number.
std::mutex frozen_lock;
std::map<std::pair<std::uint64_t, std::uint64_t>, FileStamp>& FrozenStamps() {
    static std::map<std::pair<std::uint64_t, std::uint64_t>, FileStamp> stamps;
    return stamps;
}

FileStamp Frozen(const FileStamp& stamp) {
    if (!stamps_frozen.load(std::memory_order_relaxed)) return stamp;
    const std::lock_guard<std::mutex> lock(frozen_lock);
    return FrozenStamps().try_emplace({stamp.device, stamp.file_id}, stamp).first->second;
}
#endif

std::int64_t Coarse(std::int64_t ns) {
    const std::int64_t step = file_time_resolution.load(std::memory_order_relaxed);
    if (step <= 0) return ns;
    const std::int64_t rest = ns % step;
    return ns - (rest < 0 ? rest + step : rest);
}

#ifndef _WIN32
FileStamp StampOf(const struct stat& info) {
    FileStamp stamp;
    stamp.size = static_cast<std::int64_t>(info.st_size);
    stamp.modified_ns = Coarse(static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 +
                               static_cast<std::int64_t>(info.st_mtim.tv_nsec));
    stamp.changed_ns = Coarse(static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 +
                              static_cast<std::int64_t>(info.st_ctim.tv_nsec));
    stamp.device = static_cast<std::uint64_t>(info.st_dev);
    stamp.file_id = static_cast<std::uint64_t>(info.st_ino);
    return Frozen(stamp);
}
#endif

} // namespace

WriteWatch::~WriteWatch() {
#ifdef __linux__
    if (descriptor_ >= 0) close(descriptor_);
#endif
}

void WriteWatch::Begin([[maybe_unused]] const std::string& path) {
#ifdef __linux__
    if (!writes_told.load(std::memory_order_relaxed)) return;
    descriptor_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (descriptor_ < 0) return;
    if (inotify_add_watch(descriptor_, path.c_str(), IN_MODIFY) < 0) {
        close(descriptor_);
        descriptor_ = -1;
    }
#endif
}

bool WriteWatch::Written() {
    bool written = false;
#ifdef __linux__
    alignas(inotify_event) char events[4096];
    for (;;) {
        const ssize_t got = read(descriptor_, events, sizeof events);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        written = true;
    }
#endif
    return written;
}

void ByteDigest::Block(const std::uint8_t* block) {
    for (int lane = 0; lane < 4; ++lane) {
        std::uint64_t& v = lanes_[lane];
        v += Word(block + 8 * lane) * kPrime2;
        v = Rotl(v, 31) * kPrime1;
    }
}

void ByteDigest::Add(std::span<const std::uint8_t> bytes) {
    total_ += bytes.size();
    if (pending_size_ > 0) {
        const std::size_t n = std::min(bytes.size(), sizeof pending_ - pending_size_);
        std::memcpy(pending_ + pending_size_, bytes.data(), n);
        pending_size_ += n;
        bytes = bytes.subspan(n);
        if (pending_size_ < sizeof pending_) return;
        Block(pending_);
        pending_size_ = 0;
    }
    const std::uint8_t* at = bytes.data();
    const std::uint8_t* const end = at + bytes.size() / 32 * 32;
    for (; at != end; at += 32)
        Block(at);
    pending_size_ = bytes.size() % 32;
    if (pending_size_ > 0) std::memcpy(pending_, at, pending_size_);
}

std::uint64_t ByteDigest::Value() const {
    std::uint64_t h = Rotl(lanes_[0], 1) + Rotl(lanes_[1], 7) + Rotl(lanes_[2], 12) +
                      Rotl(lanes_[3], 18) + total_;
    for (std::size_t k = 0; k < pending_size_; ++k)
        h = Rotl(h ^ (pending_[k] * kPrime1), 11) * kPrime2;
    return Mix(h);
}

std::int64_t WallClockNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool StampTrusted(const FileStamp& stamp, std::int64_t now_ns) {
    // A time after now (a server's clock ahead of ours) tells nothing either.
    const std::int64_t latest = std::max(stamp.modified_ns, stamp.changed_ns);
    return now_ns - latest >= kStampDoubtNs;
}

void SetFileTimeResolution(std::int64_t resolution_ns) {
    file_time_resolution.store(resolution_ns, std::memory_order_relaxed);
}

void FreezeFileStamps(bool frozen) {
    stamps_frozen.store(frozen, std::memory_order_relaxed);
#ifndef _WIN32
    if (!frozen) {
        const std::lock_guard<std::mutex> lock(frozen_lock);
        FrozenStamps().clear();
    }
#endif
}

void SetWritesTold(bool told) {
    writes_told.store(told, std::memory_order_relaxed);
}

FileSourceBytes::FileSourceBytes(const std::string& path) : path_(path) {
    const std::int64_t now = WallClockNs();
    if (!StampFile(path, opened_)) RaiseError(kErrFileNotFound, "GetInfo");
    file_.reset(std::fopen(path.c_str(), "rb"));
    if (!file_) RaiseError(kErrPathFileAccess, "GetInfo");
    // Every read goes to the file, never to bytes a buffer kept: reading a place again must see
    // what the file holds there now.
    std::setvbuf(file_.get(), nullptr, _IONBF, 0);
    // The stamp of the file opened, which a rename over the name after the look above would
    // not be.
    if (!StampOpen(opened_)) RaiseError(kErrPathFileAccess, "GetInfo");
    trusted_ = StampTrusted(opened_, now);
    watch_.Begin(path);
    if (std::fseek(file_.get(), 0, SEEK_END) != 0) RaiseError(kErrPathFileAccess, "GetInfo");
#ifdef _WIN32
    const long long end = _ftelli64(file_.get()); // long is 32 bits there
#else
    const long end = std::ftell(file_.get());
#endif
    if (end < 0) RaiseError(kErrPathFileAccess, "GetInfo");
    size_ = end;
}

bool FileSourceBytes::Resume(const FileStamp& path_stamp) {
    // The path names the very file held open when its stamp gives the open file's device and
    // number (which no other file can take while this one is open; where the system gives no
    // number, a file held open cannot be renamed over), and that file is unchanged
    // when the rest of the stamp is the same too: the path's stamp is the open file's.
    if (!(path_stamp == opened_)) return false;
    // A write the system told of since the last reading: the name is opened again, and the
    // bytes the record rests on are checked, whatever the stamp says.
    if (WrittenSinceLastLook()) return false;
    trusted_ = StampTrusted(opened_, WallClockNs());
    trail_ = {};
    digest_ = {};
    // The neighbourhood a reading found the file unwritten all through is still the file's while
    // the stamp shows every write and has not moved: a reading served from it alone reads
    // nothing from the file, and has nothing that could mix.
    if (!trusted_ || !near_confirmed_) near_.clear();
    read_fresh_ = false;
    return true;
}

bool FileSourceBytes::StampOpen(FileStamp& stamp) const {
#ifdef _WIN32
    return StampFile(path_, stamp);
#else
    struct stat info {};
    if (::fstat(fileno(file_.get()), &info) != 0) return false;
    stamp = StampOf(info);
    return true;
#endif
}

void FileSourceBytes::Note(std::int64_t offset, std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    digest_.Add(bytes);
    const auto length = static_cast<std::int64_t>(bytes.size());
    if (!trail_.ranges.empty()) {
        ReadTrail::Range& last = trail_.ranges.back();
        if (last.offset + last.length == offset) {
            last.length += length;
            return;
        }
    }
    trail_.ranges.push_back({offset, length});
}

std::size_t FileSourceBytes::ReadRaw(std::int64_t offset, std::span<std::uint8_t> out) {
    if (offset < 0 || offset >= size_ || out.empty()) return 0;
    const std::size_t wanted =
        std::min<std::size_t>(out.size(), static_cast<std::size_t>(size_ - offset));
#ifdef _WIN32
    // long is 32 bits there: files past 2 GiB need the 64-bit seek.
    if (_fseeki64(file_.get(), static_cast<long long>(offset), SEEK_SET) != 0) return 0;
    return std::fread(out.data(), 1, wanted, file_.get());
#else
    const int descriptor = fileno(file_.get());
    std::size_t got = 0;
    while (got < wanted) {
        const ssize_t read = pread(descriptor, out.data() + got, wanted - got,
                                   static_cast<off_t>(offset) + static_cast<off_t>(got));
        if (read < 0 && errno == EINTR) continue;
        if (read <= 0) break; // the file ends sooner than it did when it was measured
        got += static_cast<std::size_t>(read);
    }
    return got;
#endif
}

std::size_t FileSourceBytes::ReadAt(std::int64_t offset, std::span<std::uint8_t> out) {
    constexpr std::size_t kNearMost = 4096;   // the reads served from the neighbourhood
    constexpr std::size_t kNearBytes = 16384; // the neighbourhood read for them
    std::size_t got = 0;
    if (out.size() > kNearMost || offset < 0) {
        read_fresh_ = true;
        got = ReadRaw(offset, out);
    } else {
        const auto in_near = [&] {
            return offset >= near_offset_ &&
                   offset + static_cast<std::int64_t>(out.size()) <=
                       near_offset_ + static_cast<std::int64_t>(near_.size());
        };
        // Past the neighbourhood's end only where the file ends there too.
        const bool at_end =
            near_offset_ + static_cast<std::int64_t>(near_.size()) >= size_ && offset < size_;
        if (!in_near() && !(at_end && offset >= near_offset_)) {
            read_fresh_ = true;
            near_confirmed_ = false;
            near_.resize(kNearBytes);
            near_offset_ = offset;
            near_.resize(ReadRaw(offset, near_));
        }
        if (offset >= near_offset_) {
            const auto from = static_cast<std::size_t>(offset - near_offset_);
            got = std::min(out.size(), near_.size() - std::min(from, near_.size()));
            if (got > 0) std::memcpy(out.data(), near_.data() + from, got);
        }
    }
    Note(offset, out.first(got));
    return got;
}

bool FileSourceBytes::OpenForWriting() const {
#ifdef __linux__
    // A read lease is refused while any program holds the file open for writing; where leases
    // cannot be had at all (another owner's file, a network file system), nothing is known.
    const int descriptor = fileno(file_.get());
    if (fcntl(descriptor, F_SETLEASE, F_RDLCK) == 0) {
        fcntl(descriptor, F_SETLEASE, F_UNLCK);
        return false;
    }
    return errno == EAGAIN;
#else
    return false;
#endif
}

const ReadTrail& FileSourceBytes::Trail() {
    trail_.digest = digest_.Value();
    return trail_;
}

std::optional<std::uint64_t>
FileSourceBytes::DigestOf(const std::vector<ReadTrail::Range>& ranges) {
    ByteDigest again;
    // A megabyte at most, and no more than the longest place needs: the places of a small
    // reading are checked without a megabyte cleared for them.
    std::int64_t longest = 0;
    for (const ReadTrail::Range& range : ranges)
        longest = std::max(longest, range.length);
    std::vector<std::uint8_t> buffer(
        static_cast<std::size_t>(std::clamp<std::int64_t>(longest, 1, std::int64_t{1} << 20)));
    for (const ReadTrail::Range& range : ranges) {
        std::int64_t done = 0;
        while (done < range.length) {
            const auto n = static_cast<std::size_t>(std::min<std::int64_t>(
                range.length - done, static_cast<std::int64_t>(buffer.size())));
            const std::size_t got = ReadRaw(range.offset + done, std::span(buffer.data(), n));
            if (got != n) return std::nullopt; // the file is shorter now than where the bytes were
            again.Add(std::span(buffer.data(), n));
            done += static_cast<std::int64_t>(n);
        }
    }
    return again.Value();
}

bool FileSourceBytes::Holds(const ReadTrail& trail) {
    const std::optional<std::uint64_t> digest = DigestOf(trail.ranges);
    return digest && *digest == trail.digest;
}

ReadTrail FileSourceBytes::CoveringTrail() {
    std::vector<ReadTrail::Range> places = trail_.ranges;
    std::sort(
        places.begin(), places.end(),
        [](const ReadTrail::Range& a, const ReadTrail::Range& b) { return a.offset < b.offset; });
    ReadTrail covering;
    for (const ReadTrail::Range& place : places) {
        if (!covering.ranges.empty()) {
            ReadTrail::Range& last = covering.ranges.back();
            if (place.offset <= last.offset + last.length) {
                last.length = std::max(last.length, place.offset + place.length - last.offset);
                continue;
            }
        }
        covering.ranges.push_back(place);
    }
    covering.ranges.shrink_to_fit();
    // Read once more, right after the reading was confirmed unchanged: what the file holds there.
    covering.digest = DigestOf(covering.ranges).value_or(0);
    return covering;
}

std::string FileSourceBytes::Changed() {
    // Nothing read from the file by this reading (see Resume): nothing that could mix.
    if (trusted_ && !read_fresh_) return {};
    const std::int64_t looked = WallClockNs();
    const bool watched = watch_.Watching();
    // No write since the file was opened, and a stamp that shows every write: whatever else the
    // stamp says (a touch), the bytes read are the file's, and so is all the neighbourhood read
    // for them. The system tells of a write once it ends, so a recent stamp never suffices: a
    // write begun before the file was opened may have gone on under the reading and not yet
    // ended.
    if (trusted_ && watched && !watch_.Written()) {
        near_confirmed_ = true;
        return {};
    }
    FileStamp now;
    if (!StampOpen(now)) return "the file could no longer be examined while it was read";
    if (trusted_ && !watched && now == opened_) {
        // The stamp alone cannot vouch for the neighbourhood past this reading: a file system
        // may rewrite a file without moving it.
        near_confirmed_ = false;
        return {};
    }
    near_confirmed_ = false; // only the places read are checked below, not all around them
    // The stamp moved, or could not show a move: the places read are read again. A read again
    // while another write goes on could meet the very mix the reading met (a writer and a
    // reader that keep pace), so only a read again that no write overlapped tells.
    constexpr int kTries = 3;
    for (int attempt = 0;; ++attempt) {
        if (watched) watch_.Written();
        const bool holds = Holds(Trail());
        const bool quiet = !watched || !watch_.Written();
        if (!holds) {
            if (StampOpen(now) && now.size < opened_.size) {
                return "the file was cut short while it was read";
            }
            return "the file was rewritten while it was read";
        }
        if (quiet) break;
        if (attempt + 1 == kTries) return "the file was being written all the while it was read";
    }
    // A write the system holds up halfway (its pages waiting to be written out) leaves a mix that
    // reads the same twice and tells of its end only later: while another program holds the file
    // open for writing, the bytes may be such a mix.
    if (OpenForWriting()) {
        return "the file was written while it was read, and another program still holds it open "
               "for writing";
    }
    // What was read is what the file holds under its stamp of now.
    opened_ = now;
    trusted_ = StampTrusted(now, looked);
    return {};
}

bool StampFile(const std::string& path, FileStamp& stamp) {
#ifdef _WIN32
    // The attributes give the size in 64 bits and the last write to a tenth of a microsecond;
    // the run-time's stat gives 32 bits and whole seconds, which miss a file rewritten to the
    // same length within the second.
    WIN32_FILE_ATTRIBUTE_DATA info{};
    if (GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &info) == 0) return false;
    if ((info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        return false;
    }
    stamp.size =
        static_cast<std::int64_t>((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
    const std::uint64_t ticks = (std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                info.ftLastWriteTime.dwLowDateTime;
    constexpr std::uint64_t kTicksTo1970 = 116444736000000000; // from 1601, in tenths of a us
    stamp.modified_ns =
        Coarse((static_cast<std::int64_t>(ticks) - static_cast<std::int64_t>(kTicksTo1970)) * 100);
    stamp.changed_ns = stamp.modified_ns;
#else
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    stamp = StampOf(info);
#endif
    return true;
}

} // namespace pagora::detail
