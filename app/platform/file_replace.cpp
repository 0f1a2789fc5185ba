#include "app/platform/file_replace.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kerbolt {

std::string ResolvedTarget(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(path, ec)) return path;
    const auto target = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : target.string();
}

#ifdef _WIN32
bool ReplaceFileContent(const std::string& requested, std::string_view bytes, bool /*owner_only*/) {
    // Windows keeps a new file private to its user through the profile folder's own rights.
    const std::string path = ResolvedTarget(requested);
    // The ANSI entry points take the path in the user's code page, as every path here is.
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string temp = path + std::string(kTemporarySuffix) + "XXXXXX";
        if (_mktemp_s(temp.data(), temp.size() + 1) != 0) return false;
        // CREATE_NEW: a name taken since _mktemp_s looked is tried again, never overwritten.
        const HANDLE file = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            return false;
        }
        bool ok = true;
        std::size_t done = 0;
        while (ok && done < bytes.size()) {
            const DWORD chunk =
                static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
            DWORD written = 0;
            ok = WriteFile(file, bytes.data() + done, chunk, &written, nullptr) && written > 0;
            done += written;
        }
        // The new content must be on the disk before the move makes it the file.
        if (ok && !FlushFileBuffers(file)) ok = false;
        if (!CloseHandle(file)) ok = false;
        if (ok) {
            ok = MoveFileExA(temp.c_str(), path.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        }
        if (!ok) DeleteFileA(temp.c_str());
        return ok;
    }
    return false;
}
#else
namespace {

// Creates a new temporary file beside `path`, under a name no file has, with `mode` narrowed by
// the file-creation mask as every new file is; its name goes to `temp`. -1 when it cannot.
int CreateTemporary(const std::string& path, mode_t mode, std::string& temp) {
    static constexpr char kNameCharacters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 64; ++attempt) {
        temp = path + std::string(kTemporarySuffix);
        for (int i = 0; i < 6; ++i)
            temp += kNameCharacters[random() % (sizeof kNameCharacters - 1)];
        // O_EXCL: a name taken meanwhile is tried again, never overwritten.
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

} // namespace

bool ReplaceFileContent(const std::string& requested, std::string_view bytes, bool owner_only) {
    const std::string path = ResolvedTarget(requested);
    // The file is created with its mode rather than by changing the process's file-creation mask
    // to learn it: the mask is the whole process's, and a transfer beside the windows creates
    // files at any moment. A file holding a password is its owner's alone from its first byte;
    // any other file keeps the mode it had, and a new one gets the usual mode.
    struct stat old {};
    const bool keeps_mode = !owner_only && ::stat(path.c_str(), &old) == 0;
    std::string temp;
    const int fd = CreateTemporary(path, owner_only || keeps_mode ? 0600 : 0666, temp);
    if (fd < 0) return false;
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<std::size_t>(n);
    }
    if (ok && owner_only) ok = ::fchmod(fd, 0600) == 0;
    if (ok && keeps_mode) ok = ::fchmod(fd, old.st_mode & 07777) == 0;
    // The new content must be on the disk before the rename makes it the file.
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok) ok = std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(temp.c_str());
    return ok;
}
#endif

} // namespace kerbolt
