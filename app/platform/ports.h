// Ports to the world outside the process. The windows and the core talk to these interfaces only;
// main.cpp builds the real adapters, tests hand in fakes.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace kerbolt {

// A date and time of the calendar, in this computer's zone unless said otherwise.
struct DateTime {
    int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// The zone a moment is told in: names of files that sort by time are in UTC, what the user reads
// is in this computer's zone.
enum class Zone { Utc, Local };

// Every reading of time, and the pauses of a thread that waits. Dates come from this computer's
// clock, which the user may set back; spans of waiting are measured on a time that never goes
// back.
class IClock {
public:
    virtual ~IClock() = default;
    // The date and time now, in this computer's zone.
    virtual DateTime Now() = 0;
    // Now, in milliseconds since 1970 (UTC) by this computer's clock.
    virtual long long MillisecondsSince1970() = 0;
    // The date and time of a moment given in seconds since 1970.
    virtual DateTime DateOf(long long seconds_since_1970, Zone zone) = 0;
    // A time that never goes back and that a change of the computer's clock does not move: only
    // spans between two readings mean anything.
    virtual std::chrono::steady_clock::time_point Steady() = 0;
    // Holds the calling thread for `span`.
    virtual void Pause(std::chrono::milliseconds span) = 0;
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
    Refused,       // the server refused the command: a folder it makes is there already
                   // (whoever made it at the same moment), or it makes none there; a file it
                   // keeps; a name or a rename it does not allow
    NoSpace,       // the server refused to store for lack of room (its disk or the account's
                   // quota is full)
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

// One signed-in connection to the FTP server for a series of commands on folders: a computer
// that waits for a lock signs in once, however often it looks (servers limit sign-ins). Each call
// is one exchange with the server; what the calls mean together (a lock) is the core's.
class IFtpSession {
public:
    virtual ~IFtpSession() = default;
    // Makes a folder: Ok; NoSpace when the server has no room for it; Refused when it makes
    // none for another cause (there is one already, or it makes none there). A refusal leaves
    // the connection open for the next call.
    virtual FtpStatus MakeFolder(const std::string& path) = 0;
    // The names in a folder, without the folder's path and as compared by the server (some list
    // them in another case, or padded with blanks, which are left off): Ok; NotFound when there
    // is no such folder, even where the server lists a missing folder as an empty one; or the
    // failure of the listing.
    virtual FtpStatus ListNames(const std::string& folder, std::vector<std::string>& names) = 0;
    // Renames a file or folder in one exchange: Ok, or Refused when nothing was renamed (there
    // is no such name, or the server does not allow it).
    virtual FtpStatus Rename(const std::string& from, const std::string& to) = 0;
    // Removes the folders in order in one exchange, passing over each the server refuses (gone
    // already, or not empty): Ok once the server was asked.
    virtual FtpStatus ClearFolders(const std::vector<std::string>& paths) = 0;
    // Removes the folders `inside` (each passed over when the server refuses it), then `folder`
    // itself, in one exchange: Ok, or NotFound when the server kept `folder` (gone already, or
    // holding more).
    virtual FtpStatus RemoveFolder(const std::string& folder,
                                   const std::vector<std::string>& inside) = 0;
};

// Transfers to and from the operator's FTP server, one connection per call. Remote paths are
// sent to the server as given: "/web/..." stays absolute, "web/..." stays relative. Every call
// does what it says or fails: no port does less in silence.
class IFtp {
public:
    virtual ~IFtp() = default;
    // Puts a local file under the remote path, replacing the server's copy in one step: the
    // server's copy is the old one or the new one, never a part. NoSpace when the server has no
    // room for it; Refused when it refuses the step (nothing is then stored over its copy).
    virtual FtpStatus Upload(const std::string& local_path, const std::string& remote_path) = 0;
    // Upload, keeping the copy it replaces under `previous_path`, so that what was written into
    // that copy since it was read is not lost (nothing is kept when there was no copy). Refused
    // when the server will not move its copy aside: nothing replaces it then. A server that
    // moved it aside and then refuses to put the new copy in its place leaves both under their
    // names, as a program ended between the two steps leaves them.
    virtual FtpStatus UploadKeepingPrevious(const std::string& local_path,
                                            const std::string& remote_path,
                                            const std::string& previous_path) = 0;
    // Gets a remote file into the local path, which is created (or emptied) before the transfer
    // begins, so an empty remote file gives an empty local one. On failure the local file may
    // hold a part of the data.
    virtual FtpStatus Download(const std::string& remote_path, const std::string& local_path) = 0;
    // Deletes a remote file: Ok; NotFound when the server holds no such file; Refused when it
    // keeps the file.
    virtual FtpStatus Remove(const std::string& remote_path) = 0;
    // The files of a remote folder whose names begin with `prefix` (as a server that ignores
    // case compares them), each named as the server lists it (blanks it pads names with left
    // off), with the time it was last written in seconds since 1970 by the server's clock and
    // its size in bytes (each -1 when the server does not say).
    struct RemoteFile {
        std::string name;
        long long modified = -1;
        long long size = -1;
    };
    virtual FtpStatus List(const std::string& remote_folder, const std::string& prefix,
                           std::vector<RemoteFile>& files) = 0;
    // The server's clock now, in seconds since 1970: the time the server gives a file it writes
    // under `scratch_path` for the purpose, empty, and removes again when it lets it go (a
    // server that keeps it keeps it under that name, and the next call writes over it). Files on
    // the server are judged old by it, whatever this computer's clock says.
    virtual FtpStatus ServerTime(const std::string& scratch_path, long long& seconds) = 0;
    // A connection for commands on folders (the account's lock); none when the transfer layer
    // cannot be set up.
    virtual std::unique_ptr<IFtpSession> OpenSession() = 0;
    // How long a lock may show no sign of its holder before it counts as abandoned, in seconds;
    // a temporary upload that old is left over from a broken one as well.
    virtual long StaleSeconds() const = 0;
    // Why the last call that ended Untrusted refused the server's certificate. A port that
    // cannot tell says that the issuer is not known.
    virtual CertificateFault RefusedCertificate() const = 0;
};

} // namespace kerbolt
