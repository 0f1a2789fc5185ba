#include "pdf/fonts/font_file.h"

#include "pdf/writer/errors.h"
#include "pdf/writer/writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace pagora::detail {

namespace {

int ErrnoNumber() {
    return FileErrorNumber(std::error_code(errno, std::generic_category()));
}

#ifndef _WIN32
// The open file's bytes mapped where they lie in the system's cache, its pages made present in
// the one call; none when the file states no size or cannot be mapped. A font is read once, in
// a process that has often touched no memory of its size yet: a copy into fresh memory costs a
// fault and a cleared page for every page of it, several times the reading of the font.
FontFile MapFile(std::FILE* file) {
    struct stat status {};
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0 ||
        static_cast<std::uint64_t>(status.st_size) > kMaxFontFileBytes) {
        return FontFile();
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    void* bytes = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fileno(file), 0);
    if (bytes == MAP_FAILED) return FontFile();
    FontFile mapped(FontFileBuffer(static_cast<std::uint8_t*>(bytes), FontFileRelease{size}), size);
    // Only a file whose every page the system holds is taken as mapped: a page the device failed
    // to give would end the process at its first read, where a read reports the failure.
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((size + page - 1) / page);
    if (mincore(bytes, size, resident.data()) != 0 ||
        !std::all_of(resident.begin(), resident.end(),
                     [](unsigned char r) { return (r & 1) != 0; }))
        return FontFile();
    return mapped;
}
#endif

// Reads the open file to its end into a buffer of its own.
FontFile ReadToEnd(std::FILE* file, const std::string& name, std::string_view operation) {
    // The bytes go from the system straight into the one buffer, with no stream buffer between.
    std::setvbuf(file, nullptr, _IONBF, 0);
    // Room for the size the folder states and one byte more, so that the first read already
    // meets the end; the file is still read to its end, as files of the system's own folders
    // state no size and a file can change between the two.
    std::error_code error;
    const std::uintmax_t stated = std::filesystem::file_size(std::filesystem::path(name), error);
    std::size_t capacity = 65536;
    if (!error && stated > 0 && stated <= kMaxFontFileBytes)
        capacity = static_cast<std::size_t>(stated) + 1;
    // Left uninitialised: the read writes every byte that is kept.
    FontFileBuffer bytes(new std::uint8_t[capacity]);
    std::size_t size = 0;
    for (;;) {
        errno = 0;
        size += std::fread(bytes.get() + size, 1, capacity - size, file);
        if (size > kMaxFontFileBytes) RaiseError(kErrOutOfMemory, operation);
        if (size < capacity) break;
        // The file grew past its stated size, or stated none: twice the room, up to one byte
        // beyond the largest program.
        const std::size_t larger =
            static_cast<std::size_t>(std::min<std::uint64_t>(capacity * 2, kMaxFontFileBytes + 1));
        FontFileBuffer grown(new std::uint8_t[larger]);
        std::memcpy(grown.get(), bytes.get(), size);
        bytes = std::move(grown);
        capacity = larger;
    }
    if (std::ferror(file) != 0) {
        const int number = errno == 0 ? kErrDeviceIo : ErrnoNumber();
        // A read that fails after the open is the device's failure, whatever it calls it.
        RaiseError(number == kErrPathFileAccess ? kErrDeviceIo : number, operation);
    }
    return FontFile(std::move(bytes), size);
}

} // namespace

void FontFileRelease::operator()(std::uint8_t* bytes) const {
#ifndef _WIN32
    if (mapped_bytes > 0) {
        munmap(bytes, mapped_bytes);
        return;
    }
#endif
    delete[] bytes;
}

FontFile ReadFontFile(const std::string& name, std::string_view operation) {
    // A name cut short by a NUL byte would name another file.
    if (name.find('\0') != std::string::npos) RaiseError(kErrBadFileNumber, operation);
    if (const int number = UnreadableFileNumber(name); number != 0) RaiseError(number, operation);

    errno = 0;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(name.c_str(), "rb"),
                                                               &std::fclose);
    if (!file) RaiseError(ErrnoNumber(), operation);
#ifndef _WIN32
    if (FontFile mapped = MapFile(file.get()); !mapped.Empty()) return mapped;
#endif
    return ReadToEnd(file.get(), name, operation);
}

} // namespace pagora::detail
