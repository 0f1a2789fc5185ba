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
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_symlink(path, ec)) return path;
    fs::path target = fs::weakly_canonical(path, ec);
    if (ec) return path;
    // A link whose target is not there (yet, or no more: a mark removed once its debt was paid)
    // is followed by its own text: the write makes the target, and the link stays.
    for (int hops = 0; hops < 40 && fs::is_symlink(target, ec); ++hops) {
        const fs::path next = fs::read_symlink(target, ec);
        if (ec) return path;
        target = (next.is_absolute() ? next : target.parent_path() / next).lexically_normal();
    }
    return target.string();
}

#ifdef _WIN32
namespace {

// Creates a new file named `stem`, six more characters and `suffix`, a name no file had; its name
// goes to `name`. INVALID_HANDLE_VALUE when it cannot. The ANSI entry points take the path in the
// user's code page, as every path here is.
HANDLE CreateUnique(const std::string& stem, const std::string& suffix, std::string& name) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = stem + "XXXXXX";
        if (_mktemp_s(name.data(), name.size() + 1) != 0) return INVALID_HANDLE_VALUE;
        name += suffix;
        // CREATE_NEW: a name taken since _mktemp_s looked is tried again, never overwritten.
        const HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
    }
    return INVALID_HANDLE_VALUE;
}

bool WriteAll(HANDLE file, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk =
            static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0)
            return false;
        done += written;
    }
    return true;
}

} // namespace

bool ReplaceFileContent(const std::string& requested, std::string_view bytes, bool /*owner_only*/) {
    // Windows keeps a new file private to its user through the profile folder's own rights.
    const std::string path = ResolvedTarget(requested);
    std::string temp;
    const HANDLE file = CreateUnique(path + std::string(kTemporarySuffix), "", temp);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = WriteAll(file, bytes);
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

bool MakePrivateFolder(const std::string& path) {
    // The profile folder's own rights keep what is made inside it private.
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    return std::filesystem::is_directory(path, ec);
}

bool WriteNewPrivateFile(const std::string& folder, const std::string& prefix,
                         const std::string& suffix, std::string_view bytes, std::string& path) {
    const HANDLE file =
        CreateUnique((std::filesystem::path(folder) / prefix).string(), suffix, path);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = WriteAll(file, bytes);
    if (!CloseHandle(file)) ok = false;
    if (!ok) DeleteFileA(path.c_str());
    return ok;
}
#else
namespace {

// Creates a new file named `stem`, six more characters and `suffix`, a name no file had, with
// `mode` narrowed by the file-creation mask as every new file is; its name goes to `name`. -1 when
// it cannot.
int CreateUnique(const std::string& stem, const std::string& suffix, mode_t mode,
                 std::string& name) {
    static constexpr char kNameCharacters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 64; ++attempt) {
        name = stem;
        for (int i = 0; i < 6; ++i)
            name += kNameCharacters[random() % (sizeof kNameCharacters - 1)];
        name += suffix;
        // O_EXCL: a name taken meanwhile (by a file or a link) is tried again, never followed or
        // overwritten.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool WriteAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

bool ReplaceFileContent(const std::string& requested, std::string_view bytes, bool owner_only) {
    const std::string path = ResolvedTarget(requested);
    // The file is created with its mode rather than by changing the process's file-creation mask
    // to learn it: the mask is the whole process's, and a transfer beside the windows creates
    // files at any moment. A file holding a password is its owner's alone from its first byte;
    // any other file keeps the mode it had.
    struct stat old {};
    const bool keeps_mode = !owner_only && ::stat(path.c_str(), &old) == 0;
    std::string temp;
    // Every file this program makes holds its user's data (the account, the tickets, the marks
    // beside them): a new one is its owner's alone whatever the file-creation mask says.
    const int fd = CreateUnique(path + std::string(kTemporarySuffix), "", 0600, temp);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, bytes);
    if (ok) ok = ::fchmod(fd, keeps_mode ? old.st_mode & 07777 : 0600) == 0;
    // The new content must be on the disk before the rename makes it the file.
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok) ok = std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(temp.c_str());
    return ok;
}

bool MakePrivateFolder(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return true;
    const std::filesystem::path folder(path);
    if (folder.has_parent_path() && folder.parent_path() != folder)
        std::filesystem::create_directories(folder.parent_path(), ec);
    // Made with its mode rather than changed after: nobody else may look in while it is open.
    if (::mkdir(path.c_str(), 0700) == 0) return ::chmod(path.c_str(), 0700) == 0;
    return errno == EEXIST && std::filesystem::is_directory(path, ec);
}

bool WriteNewPrivateFile(const std::string& folder, const std::string& prefix,
                         const std::string& suffix, std::string_view bytes, std::string& path) {
    const int fd =
        CreateUnique((std::filesystem::path(folder) / prefix).string(), suffix, 0600, path);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, bytes);
    if (::close(fd) != 0) ok = false;
    if (!ok) std::remove(path.c_str());
    return ok;
}
#endif

} // namespace kerbolt
