// Ports to the world outside the process. The windows and the core talk to these interfaces only;
// main.cpp builds the real adapters, tests hand in fakes.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kerbolt {

// A local date and time.
struct DateTime {
    int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

class IClock {
public:
    virtual ~IClock() = default;
    virtual DateTime Now() = 0;
};

// Message boxes: every box carries the application's title.
enum class MessageIcon { None, Information, Exclamation, Critical };

class IPrompts {
public:
    virtual ~IPrompts() = default;
    // A box with an OK button.
    virtual void Show(const std::string& text, MessageIcon icon) = 0;
    // A Yes/No question; true for Yes.
    virtual bool Ask(const std::string& text, MessageIcon icon) = 0;
};

// Opening documents and pages with their default handler, and starting programs.
class IShell {
public:
    virtual ~IShell() = default;
    virtual bool OpenDocument(const std::string& path) = 0;
    virtual bool OpenUrl(const std::string& url) = 0;
    // Starts a program with its arguments, in `working_folder` when one is given.
    virtual bool StartProgram(const std::string& path, const std::string& arguments,
                              const std::string& working_folder = {}) = 0;
};

// Ending the process.
class IExit {
public:
    virtual ~IExit() = default;
    virtual void Exit(int code) = 0;
};

// Where the program keeps its files.
class IPaths {
public:
    virtual ~IPaths() = default;
    // The per-user data folder (it may not exist yet).
    virtual std::string DataFolder() = 0;
    // The system's folder for temporary files.
    virtual std::string TempFolder() = 0;
};

// A file in a folder, joined with the platform's separator ("\\" on Windows), never doubled.
inline std::string PathIn(const std::string& folder, const std::string& name) {
#ifdef _WIN32
    const bool ends = !folder.empty() && (folder.back() == '\\' || folder.back() == '/');
    return ends ? folder + name : folder + '\\' + name;
#else
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + '/' + name;
#endif
}

// How an FTP transfer ended.
enum class FtpStatus {
    Ok,
    SessionFailed, // the transfer layer itself could not be set up
    Unreachable,   // no connection or no sign-in to the server
    NotFound,      // the server was reached and holds no such file
    Failed,        // any other failure (local file, transfer broken off)
    Untrusted,     // the server offered encryption under a certificate this computer does not
                   // trust: refused before the account's password was sent; the port's
                   // RefusedCertificate says why
};

// Why a server's certificate was refused. The user can do something about an issuer this
// computer does not know (have it trusted), but an expired certificate or one made out to
// another host must be mended by the operator, never trusted as it stands.
enum class CertificateFault {
    UnknownAuthority, // issued by an authority this computer does not know, or no cause given
    SelfSigned,       // signed by itself, under no authority
    Expired,          // its validity has ended
    NotYetValid,      // its validity has not begun (or this computer's clock is behind)
    WrongHost,        // made out to another host name than the server's
};

// Transfers to and from the operator's FTP server, one connection per call. Remote paths are
// sent to the server as given: "/web/..." stays absolute, "web/..." stays relative.
class IFtp {
public:
    virtual ~IFtp() = default;
    // Puts a local file under the remote path, replacing the server's copy.
    virtual FtpStatus Upload(const std::string& local_path, const std::string& remote_path) = 0;
    // Gets a remote file into the local path, which is created (or emptied) before the transfer
    // begins, so an empty remote file gives an empty local one. On failure the local file may
    // hold a part of the data.
    virtual FtpStatus Download(const std::string& remote_path, const std::string& local_path) = 0;
    // Takes the lock `remote_folder` on the server, a folder made by this call (the server
    // refuses to make one that exists, whoever asks at the same moment), waiting while another
    // computer holds it. A lock held far longer than any transfer may last is taken as left by
    // a program that ended while holding it, and is broken. Ok when held; Unreachable when the
    // server cannot be reached; Failed when the server makes no such folder at all.
    virtual FtpStatus Lock(const std::string& remote_folder) = 0;
    // Gives a lock taken with Lock back: Ok, or NotFound when there was none to give back.
    virtual FtpStatus Unlock(const std::string& remote_folder) = 0;
    // Why the last call that ended Untrusted refused the server's certificate. A port that
    // cannot tell says only that the issuer is not known.
    virtual CertificateFault RefusedCertificate() const {
        return CertificateFault::UnknownAuthority;
    }

    // Lock, for the computer named `owner` (letters and digits, its own for good): while it holds
    // the lock it shows that it is alive by KeepAlive, and a waiter breaks the lock only once the
    // lock has shown no sign of its holder for StaleSeconds. A lock of its own that a program
    // ended while holding is taken back at once. While another computer holds it, `waiting` is
    // asked now and then, with the time the lock was taken (seconds since 1970 by the server's
    // clock, -1 when unknown); false stops waiting, and the result is then Unreachable, as if
    // there were no server. A port without these signs locks as Lock does.
    using LockWaiting = std::function<bool(long long held_since)>;
    virtual FtpStatus LockAs(const std::string& remote_folder, const std::string& owner,
                             const LockWaiting& waiting) {
        static_cast<void>(owner);
        static_cast<void>(waiting);
        return Lock(remote_folder);
    }
    // A sign of life of the holder of a lock taken with LockAs.
    virtual FtpStatus KeepAlive(const std::string& remote_folder) {
        static_cast<void>(remote_folder);
        return FtpStatus::Ok;
    }

    // Upload, keeping the copy it replaces under `previous_path`, so that what was written into
    // that copy since it was read is not lost (nothing is kept when there was no copy). A port
    // that cannot keep it uploads as Upload does.
    virtual FtpStatus UploadKeepingPrevious(const std::string& local_path,
                                            const std::string& remote_path,
                                            const std::string& previous_path) {
        static_cast<void>(previous_path);
        return Upload(local_path, remote_path);
    }
    // Deletes a remote file: Ok, or NotFound when the server holds no such file.
    virtual FtpStatus Remove(const std::string& remote_path) {
        static_cast<void>(remote_path);
        return FtpStatus::Failed;
    }
    // The files of a remote folder whose names begin with `prefix`, each with the time it was
    // last written in seconds since 1970 by the server's clock (-1 when the server does not
    // say).
    struct RemoteFile {
        std::string name;
        long long modified = -1;
    };
    // How long a lock may show no sign of its holder before it counts as abandoned, in seconds;
    // a temporary upload that old is left over from a broken one as well.
    virtual long StaleSeconds() const { return 80; }
    virtual FtpStatus List(const std::string& remote_folder, const std::string& prefix,
                           std::vector<RemoteFile>& files) {
        static_cast<void>(remote_folder);
        static_cast<void>(prefix);
        files.clear();
        return FtpStatus::Failed;
    }
    // The server's clock now, in seconds since 1970: the time the server gives a file it writes
    // under `scratch_path` for the purpose and removes again. Files on the server are judged old
    // by it, whatever this computer's clock says.
    virtual FtpStatus ServerTime(const std::string& scratch_path, long long& seconds) = 0;
};

} // namespace kerbolt
