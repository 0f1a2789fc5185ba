#include "pdf/import/source_bytes.h"

#include "pdf/import/reader_errors.h"
#include "pdf/writer/large_pages.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace pagora::detail {

#ifndef _WIN32
namespace {

std::size_t PageSize() {
    static const auto size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

} // namespace
#endif

std::string SourceBytes::Text(std::int64_t offset, std::size_t count) {
    std::string text(count, '\0');
    const std::size_t got =
        ReadAt(offset, std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size()));
    text.resize(got);
    return text;
}

SourceRun::SourceRun(SourceRun&& other) noexcept
    : copy_(std::move(other.copy_)), mapping_(std::exchange(other.mapping_, nullptr)),
      mapping_size_(std::exchange(other.mapping_size_, 0)),
      given_back_(std::exchange(other.given_back_, 0)), bytes_(std::exchange(other.bytes_, {})) {}

SourceRun::~SourceRun() {
#ifndef _WIN32
    if (mapping_ != nullptr) munmap(mapping_, mapping_size_);
#endif
}

void SourceRun::Passed(std::size_t offset) {
#ifndef _WIN32
    if (mapping_ == nullptr) return;
    // Only whole pages, and those of a megabyte at least, are worth a call to the system. The
    // bytes before offset are never read again, so the pages given back need not keep them.
    constexpr std::size_t kStep = std::size_t{1} << 20;
    const auto lead = static_cast<std::size_t>(bytes_.data() - mapping_);
    const std::size_t page = PageSize();
    const std::size_t until = (lead + std::min(offset, bytes_.size())) / page * page;
    if (until < given_back_ + kStep) return;
    madvise(mapping_ + given_back_, until - given_back_, MADV_DONTNEED);
    given_back_ = until;
#else
    (void)offset;
#endif
}

SourceRun SourceBytes::Run(std::int64_t offset, std::size_t count) {
    SourceRun run;
    run.copy_.resize(count);
    run.copy_.resize(ReadAt(offset, run.copy_));
    run.bytes_ = run.copy_;
    return run;
}

SourceRun MemorySourceBytes::Run(std::int64_t offset, std::size_t count) {
    if (offset < 0 || offset >= Size()) return {};
    const auto from = static_cast<std::size_t>(offset);
    return SourceRun(bytes_.subspan(from, std::min(count, bytes_.size() - from)));
}

std::size_t MemorySourceBytes::ReadAt(std::int64_t offset, std::span<std::uint8_t> out) {
    if (offset < 0 || offset >= Size()) return 0;
    const auto from = static_cast<std::size_t>(offset);
    const std::size_t count = std::min(out.size(), bytes_.size() - from);
    if (count > 0) std::memcpy(out.data(), bytes_.data() + from, count);
    return count;
}

FileSourceBytes::FileSourceBytes(const std::string& path) : path_(path) {
    if (!StampFile(path, opened_)) RaiseError(kErrFileNotFound, "GetInfo");
    file_.reset(std::fopen(path.c_str(), "rb"));
    if (!file_) RaiseError(kErrPathFileAccess, "GetInfo");
    if (std::fseek(file_.get(), 0, SEEK_END) != 0) RaiseError(kErrPathFileAccess, "GetInfo");
#ifdef _WIN32
    const long long end = _ftelli64(file_.get()); // long is 32 bits there
#else
    const long end = std::ftell(file_.get());
#endif
    if (end < 0) RaiseError(kErrPathFileAccess, "GetInfo");
    size_ = end;
}

bool FileSourceBytes::Unchanged() const {
    FileStamp now;
    return StampFile(path_, now) && now == opened_;
}

std::size_t FileSourceBytes::ReadAt(std::int64_t offset, std::span<std::uint8_t> out) {
    if (offset < 0 || offset >= size_ || out.empty()) return 0;
#ifdef _WIN32
    // long is 32 bits there: files past 2 GiB need the 64-bit seek.
    if (_fseeki64(file_.get(), static_cast<long long>(offset), SEEK_SET) != 0) return 0;
#else
    if (std::fseek(file_.get(), static_cast<long>(offset), SEEK_SET) != 0) return 0;
#endif
    const std::size_t wanted =
        std::min<std::size_t>(out.size(), static_cast<std::size_t>(size_ - offset));
    return std::fread(out.data(), 1, wanted, file_.get());
}

SourceRun FileSourceBytes::Run(std::int64_t offset, std::size_t count) {
#ifndef _WIN32
    // A large part is read into memory mapped for it alone, in pieces, with no mapping of the
    // file itself: a file that another program cuts short while it is read then gives fewer
    // bytes, never a fault on a page that is gone. The pages the decoding has left behind are
    // given back all the same, so that the part costs no more than a mapping of the file would.
    constexpr std::size_t kPiecewiseFrom = std::size_t{4} << 20;
    if (offset >= 0 && offset < size_ && count >= kPiecewiseFrom) {
        const std::size_t wanted = std::min(count, static_cast<std::size_t>(size_ - offset));
        void* memory =
            mmap(nullptr, wanted, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory != MAP_FAILED) {
            SourceRun run;
            run.mapping_ = static_cast<std::uint8_t*>(memory);
            run.mapping_size_ = wanted;
            AdviseLargePages(run.mapping_, wanted);
            constexpr std::size_t kPiece = std::size_t{8} << 20;
            const int descriptor = fileno(file_.get());
            std::size_t got = 0;
            while (got < wanted) {
                const ssize_t read =
                    pread(descriptor, run.mapping_ + got, std::min(kPiece, wanted - got),
                          static_cast<off_t>(offset) + static_cast<off_t>(got));
                if (read < 0 && errno == EINTR) continue;
                if (read <= 0) break; // the file ends sooner than it did when it was measured
                got += static_cast<std::size_t>(read);
            }
            run.bytes_ = std::span<const std::uint8_t>(run.mapping_, got);
            return run;
        }
    }
#endif
    return SourceBytes::Run(offset, count);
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
        (static_cast<std::int64_t>(ticks) - static_cast<std::int64_t>(kTicksTo1970)) * 100;
#else
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    stamp.size = static_cast<std::int64_t>(info.st_size);
    stamp.modified_ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 +
                        static_cast<std::int64_t>(info.st_mtim.tv_nsec);
#endif
    return true;
}

} // namespace pagora::detail
