// The files callers name, opened and read in one place: the whole file or a file to read in
// pieces, with the error number of what went wrong; and the seek that reaches past 2 GiB.
#include "pdf/writer/writer.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace pagora::detail {

void RefuseNulName(std::string_view name, std::string_view operation) {
    if (name.find('\0') != std::string_view::npos) RaiseError(kErrInvalidCall, operation);
}

int UnreadableFileNumber(const std::string& name) {
    if (name.empty()) return kErrFileNotFound;
    const std::filesystem::path path(name);
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) {
        // The folder the name points into is missing: the path is wrong, not just the file.
        const std::filesystem::path folder = path.parent_path();
        std::error_code folder_error;
        if (!folder.empty() && !std::filesystem::is_directory(folder, folder_error))
            return kErrPathNotFound;
        return kErrFileNotFound;
    }
    if (error) return FileErrorNumber(error);
    // Only a regular file has an end: a pipe would block the caller, a device such as /dev/zero
    // would be read until memory runs out, and a folder is no file at all.
    if (status.type() != std::filesystem::file_type::regular) return kErrPathFileAccess;
    return 0;
}

int WriteFailureNumber() {
#ifdef EDQUOT
    if (errno == EDQUOT) return kErrDiskFull;
#endif
    if (errno == ENOMEM) return kErrOutOfMemory;
    return errno == ENOSPC ? kErrDiskFull : kErrDeviceIo;
}

int SeekFile(std::FILE* file, std::int64_t offset) {
#ifdef _WIN32
    // Windows' long is 32 bits: the plain seek would stop short of 2 GiB.
    return _fseeki64(file, static_cast<long long>(offset), SEEK_SET);
#else
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET);
#endif
}

namespace {

// The number of an open that failed: what is at the name (nothing, a missing folder, no regular
// file) when that tells, else the system's cause (70 without the right to read).
int OpenFailureNumber(const std::string& name, int cause) {
    if (const int number = UnreadableFileNumber(name); number != 0) return number;
    return FileErrorNumber(std::error_code(cause, std::generic_category()));
}

// The handle's own description of the file it holds, not of whatever the name gives now.
struct HandleFacts {
    bool known = false;
    bool regular = false;
    std::uint64_t size = 0;
};

HandleFacts FactsOf(std::FILE* file) {
    HandleFacts facts;
#ifdef _WIN32
    struct _stat64 info {};
    if (_fstat64(_fileno(file), &info) != 0) return facts;
    facts.regular = (info.st_mode & _S_IFMT) == _S_IFREG;
#else
    struct stat info {};
    if (::fstat(fileno(file), &info) != 0) return facts;
    facts.regular = S_ISREG(info.st_mode);
#endif
    facts.known = true;
    facts.size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    return facts;
}

} // namespace

OutputFile OpenCallerFile(const std::string& name, std::string_view operation) {
    // A name cut short by a NUL byte would name another file.
    if (name.find('\0') != std::string::npos) RaiseError(kErrBadFileNumber, operation);
    errno = 0;
#ifdef _WIN32
    // No open there waits for a writer: the name is looked at, then opened, then the handle is
    // checked for what it holds.
    if (const int number = UnreadableFileNumber(name); number != 0) RaiseError(number, operation);
    OutputFile file(std::fopen(name.c_str(), "rb"));
    if (!file) RaiseError(OpenFailureNumber(name, errno), operation);
#else
    // The name is opened once and the handle judged, never the name looked at and then opened:
    // whatever is renamed into its place meanwhile is what the handle holds. The open does not
    // wait (a pipe would block it until a writer came); the reads afterwards do.
    const int descriptor = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) RaiseError(OpenFailureNumber(name, errno), operation);
    const int flags = ::fcntl(descriptor, F_GETFL);
    std::FILE* opened = nullptr;
    if (flags != -1 && ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != -1)
        opened = ::fdopen(descriptor, "rb");
    if (opened == nullptr) {
        const int cause = errno;
        ::close(descriptor);
        RaiseError(FileErrorNumber(std::error_code(cause, std::generic_category())), operation);
    }
    OutputFile file(opened);
#endif
    // Only a regular file has an end: a pipe would block the reads, a device such as /dev/zero
    // would be read until memory runs out, and a folder is no file at all.
    const HandleFacts facts = FactsOf(file.get());
    if (!facts.known) RaiseReadFailure(operation);
    if (!facts.regular) RaiseError(kErrPathFileAccess, operation);
    return file;
}

std::uint64_t StatedFileSize(std::FILE* file) {
    return FactsOf(file).size;
}

void RaiseReadFailure(std::string_view operation) {
    const int number = errno == 0
                           ? kErrDeviceIo
                           : FileErrorNumber(std::error_code(errno, std::generic_category()));
    // A read that fails after the open is the device's failure, whatever it calls it.
    RaiseError(number == kErrPathFileAccess ? kErrDeviceIo : number, operation);
}

namespace {

template <typename Buffer>
Buffer ReadWholeFile(std::FILE* file, std::uint64_t max_bytes, std::string_view operation) {
    // Read to the end rather than to the size the handle states: files of the system's own
    // folders state none, and a file can change between the two.
    Buffer bytes;
    // Room for the size stated, when there is one: a buffer grown step by step holds its old and
    // its new block at once at every step, twice the file at the last. A file stating more
    // than it may hold is refused before any of it is read.
    const std::uint64_t stated = StatedFileSize(file);
    if (stated > max_bytes) RaiseError(kErrOutOfMemory, operation);
    if (stated > 0) bytes.reserve(static_cast<std::size_t>(stated));
    char buffer[65536];
    for (;;) {
        errno = 0;
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
        if (got > max_bytes - bytes.size()) RaiseError(kErrOutOfMemory, operation);
        // Appended as the buffer's own element type, so that the bytes are moved as one block
        // rather than converted one by one.
        using Element = typename Buffer::value_type;
        const auto* piece = reinterpret_cast<const Element*>(buffer);
        bytes.insert(bytes.end(), piece, piece + got);
        if (got < sizeof buffer) break;
    }
    if (std::ferror(file) != 0) RaiseReadFailure(operation);
    return bytes;
}

} // namespace

std::vector<std::uint8_t> ReadCallerFile(const std::string& name, std::uint64_t max_bytes,
                                         std::string_view operation) {
    const OutputFile file = OpenCallerFile(name, operation);
    return ReadWholeFile<std::vector<std::uint8_t>>(file.get(), max_bytes, operation);
}

std::string ReadCallerFileAsString(const std::string& name, std::uint64_t max_bytes,
                                   std::string_view operation) {
    const OutputFile file = OpenCallerFile(name, operation);
    return ReadWholeFile<std::string>(file.get(), max_bytes, operation);
}

std::vector<std::uint8_t> ReadOpenCallerFile(std::FILE* file, std::uint64_t max_bytes,
                                             std::string_view operation) {
    return ReadWholeFile<std::vector<std::uint8_t>>(file, max_bytes, operation);
}

} // namespace pagora::detail
