#include "app/platform/file_replace.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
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

namespace {

// The causes of the writes that failed, by path; a write that succeeds takes its path out.
std::mutex& FaultsMutex() {
    static std::mutex mutex;
    return mutex;
}
std::map<std::string, WriteFault>& Faults() {
    static std::map<std::string, WriteFault> faults;
    return faults;
}

bool Noted(const std::string& path, WriteFault fault) {
    const std::lock_guard<std::mutex> lock(FaultsMutex());
    if (fault == WriteFault::None) {
        Faults().erase(path);
        return true;
    }
    Faults()[path] = fault;
    return false;
}

} // namespace

WriteFault WriteFaultOf(const std::string& path) {
    const std::lock_guard<std::mutex> lock(FaultsMutex());
    const auto it = Faults().find(path);
    return it == Faults().end() ? WriteFault::None : it->second;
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

// The cause of the last failure of the calling thread.
WriteFault LastFault() {
    switch (GetLastError()) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return WriteFault::DiskFull;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        return WriteFault::NotAllowed;
    case ERROR_DIRECTORY:
        return WriteFault::InTheWay;
    default:
        return WriteFault::Other;
    }
}

} // namespace

bool ReplaceFileContent(const std::string& path, std::string_view bytes, bool /*owner_only*/) {
    // Windows keeps a new file private to its user through the profile folder's own rights.
    std::string temp;
    const HANDLE file = CreateUnique(path + std::string(kTemporarySuffix), "", temp);
    if (file == INVALID_HANDLE_VALUE) return Noted(path, LastFault());
    WriteFault fault = WriteFault::None;
    bool ok = WriteAll(file, bytes);
    // The new content must be on the disk before the move makes it the file.
    if (ok && !FlushFileBuffers(file)) ok = false;
    if (!ok) fault = LastFault();
    if (!CloseHandle(file) && ok) {
        ok = false;
        fault = LastFault();
    }
    if (ok && MoveFileExA(temp.c_str(), path.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        ok = false;
        fault = LastFault();
    }
    if (!ok) DeleteFileA(temp.c_str());
    return Noted(path, fault);
}

bool MakePrivateFolder(const std::string& path) {
    // The profile folder's own rights keep what is made inside it private.
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    return Noted(path,
                 std::filesystem::is_directory(path, ec) ? WriteFault::None : WriteFault::Other);
}

bool MakeNewPrivateFile(const std::string& path) {
    // The profile folder's own rights keep what is made inside it private.
    return Noted(path, WriteFault::None);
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

WriteFault FaultOf(int error) {
    switch (error) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return WriteFault::DiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
        return WriteFault::NotAllowed;
    case EISDIR:
    case ENOTDIR:
    case ENOTEMPTY:
    case EEXIST:
    case ELOOP:
        return WriteFault::InTheWay;
    default:
        return WriteFault::Other;
    }
}

} // namespace

bool ReplaceFileContent(const std::string& path, std::string_view bytes, bool owner_only) {
    // The file is created with its mode rather than by changing the process's file-creation mask
    // to learn it: the mask is the whole process's, and a transfer beside the windows creates
    // files at any moment. A file holding a password is its owner's alone from its first byte;
    // any other plain file keeps the mode it had. What a link points to lends nothing: the link
    // is replaced, not its target.
    struct stat old {};
    const bool keeps_mode = !owner_only && ::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    std::string temp;
    // Every file this program makes holds its user's data (the account, the tickets, the marks
    // beside them): a new one is its owner's alone whatever the file-creation mask says.
    const int fd = CreateUnique(path + std::string(kTemporarySuffix), "", 0600, temp);
    if (fd < 0) return Noted(path, FaultOf(errno));
    int error = 0;
    const auto failed = [&error](bool done) {
        if (!done && error == 0) error = errno != 0 ? errno : EIO;
        return done;
    };
    bool ok = failed(WriteAll(fd, bytes));
    if (ok) ok = failed(::fchmod(fd, keeps_mode ? old.st_mode & 07777 : 0600) == 0);
    // The new content must be on the disk before the rename makes it the file.
    if (ok) ok = failed(::fsync(fd) == 0);
    if (!failed(::close(fd) == 0)) ok = false;
    // A rename replaces whatever plain file or link stands under the name, and follows none.
    if (ok) ok = failed(std::rename(temp.c_str(), path.c_str()) == 0);
    if (!ok) std::remove(temp.c_str());
    return Noted(path, ok ? WriteFault::None : FaultOf(error));
}

bool MakePrivateFolder(const std::string& path) {
    struct stat found {};
    // A link in the folder's place would carry what is written into it elsewhere: it goes, and
    // the folder is made where it was.
    if (::lstat(path.c_str(), &found) == 0 && S_ISLNK(found.st_mode) && ::unlink(path.c_str()) != 0)
        return Noted(path, FaultOf(errno));
    if (::lstat(path.c_str(), &found) == 0) {
        if (!S_ISDIR(found.st_mode)) return Noted(path, WriteFault::InTheWay);
        // Left open to others by an earlier release: another user could have planted links in
        // it. Closed now; one the user does not own is left as it is.
        if ((found.st_mode & 077) != 0 && found.st_uid == ::geteuid() &&
            ::chmod(path.c_str(), found.st_mode & 0700) != 0)
            return Noted(path, FaultOf(errno));
        return Noted(path, WriteFault::None);
    }
    std::error_code ec;
    const std::filesystem::path folder(path);
    if (folder.has_parent_path() && folder.parent_path() != folder)
        std::filesystem::create_directories(folder.parent_path(), ec);
    // Made with its mode rather than changed after: nobody else may look in while it is open.
    if (::mkdir(path.c_str(), 0700) == 0) {
        if (::chmod(path.c_str(), 0700) == 0) return Noted(path, WriteFault::None);
        return Noted(path, FaultOf(errno));
    }
    const int error = errno;
    if (error == EEXIST && ::lstat(path.c_str(), &found) == 0 && S_ISDIR(found.st_mode))
        return Noted(path, WriteFault::None);
    return Noted(path, FaultOf(error));
}

bool MakeNewPrivateFile(const std::string& path) {
    struct stat found {};
    if (::lstat(path.c_str(), &found) == 0) {
        if (S_ISDIR(found.st_mode)) return Noted(path, WriteFault::InTheWay);
        // A link goes, not what it points to.
        if (::unlink(path.c_str()) != 0) return Noted(path, FaultOf(errno));
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return Noted(path, FaultOf(errno));
    // The file-creation mask may have taken the owner's own rights away.
    bool ok = ::fchmod(fd, 0600) == 0;
    const int error = ok ? 0 : errno;
    ::close(fd);
    if (!ok) std::remove(path.c_str());
    return Noted(path, ok ? WriteFault::None : FaultOf(error));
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
