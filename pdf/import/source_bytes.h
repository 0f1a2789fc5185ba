// The bytes of a source document, from a file or from memory, read at any offset. Tests and
// fuzz targets hand the reader a buffer; GetInfo hands it a file, closed when the reader ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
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

// Part of a source's bytes, read once from front to back. From a file, on a system that maps
// memory, a large part is read in pieces into memory of its own, and Passed gives back the pages
// the reading has left behind: a stream of a hundred megabytes is then never resident whole, and
// a file cut short meanwhile by another program leaves the part short, never a fault. Elsewhere
// the part is read into a vector, or, from memory, seen where it lies.
class SourceRun {
public:
    SourceRun() = default;
    explicit SourceRun(std::span<const std::uint8_t> seen) : bytes_(seen) {}
    SourceRun(const SourceRun&) = delete;
    SourceRun& operator=(const SourceRun&) = delete;
    SourceRun(SourceRun&& other) noexcept;
    SourceRun& operator=(SourceRun&&) = delete;
    ~SourceRun();

    std::span<const std::uint8_t> Bytes() const { return bytes_; }
    // The bytes before offset are never read again.
    void Passed(std::size_t offset);

private:
    friend class SourceBytes;
    friend class FileSourceBytes;

    StoredBytes copy_;                // the part read into memory, when it is not mapped
    std::uint8_t* mapping_ = nullptr; // the memory mapped for the part, when it is read in pieces
    std::size_t mapping_size_ = 0;
    std::size_t given_back_ = 0; // bytes of the mapping handed back so far
    std::span<const std::uint8_t> bytes_;
};

class SourceBytes {
public:
    virtual ~SourceBytes() = default;
    virtual std::int64_t Size() const = 0;
    // Copies up to out.size() bytes from offset into out and returns how many were copied: fewer
    // at the end, 0 at or past the end and for a negative offset.
    virtual std::size_t ReadAt(std::int64_t offset, std::span<std::uint8_t> out) = 0;

    // Up to count bytes from offset, as a byte string.
    std::string Text(std::int64_t offset, std::size_t count);

    // Up to count bytes from offset, to be read once from front to back.
    virtual SourceRun Run(std::int64_t offset, std::size_t count);

    // False once another program has written to the bytes since they were opened: what was read
    // may then mix old and new bytes (a file being rewritten can even read as zeros where its
    // new bytes are not yet written).
    virtual bool Unchanged() const = 0;
};

class MemorySourceBytes final : public SourceBytes {
public:
    explicit MemorySourceBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::int64_t Size() const override { return static_cast<std::int64_t>(bytes_.size()); }
    std::size_t ReadAt(std::int64_t offset, std::span<std::uint8_t> out) override;
    SourceRun Run(std::int64_t offset, std::size_t count) override;
    bool Unchanged() const override { return true; } // the caller's buffer, which only it changes

private:
    std::span<const std::uint8_t> bytes_;
};

// What tells a file apart from the same name rewritten: its length and modification time.
struct FileStamp {
    std::int64_t size = -1;
    std::int64_t modified_ns = 0;
    bool operator==(const FileStamp&) const = default;
};

class FileSourceBytes final : public SourceBytes {
public:
    // Opens the file read-only; raises error 53 when it does not exist and 75 when it cannot be
    // opened or measured.
    explicit FileSourceBytes(const std::string& path);
    std::int64_t Size() const override { return size_; }
    std::size_t ReadAt(std::int64_t offset, std::span<std::uint8_t> out) override;
    SourceRun Run(std::int64_t offset, std::size_t count) override;
    // The file's length and last write are still those it had when it was opened.
    bool Unchanged() const override;

private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, Closer> file_;
    std::int64_t size_ = 0;
    std::string path_;
    FileStamp opened_;
};

// The stamp of a file; false when the file does not exist (or cannot be examined).
bool StampFile(const std::string& path, FileStamp& stamp);

} // namespace pagora::detail
