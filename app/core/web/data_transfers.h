// Transfers of the data file and the signed mandate between this computer and the operator's
// FTP server, on top of the IFtp port.
#pragma once

#include "app/core/store/data_merge.h"
#include "app/core/web/server_lock.h"
#include "app/platform/ports.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kerbolt::web {

// Remote paths. The data file goes up under an absolute path and comes down under a relative
// one; the server maps both to the same file.
std::string DataFileUploadPath(const std::string& account_key);   // "/web/ctrl/KB/" + key
std::string DataFileDownloadPath(const std::string& account_key); // "web/ctrl/KB/" + key
std::string MandateDownloadPath(const std::string& account_key);
// The lock that one computer of the account holds on the server while it merges and uploads
// the data file: a folder beside the data file, "/web/ctrl/KB/" + key + ".lock".
std::string DataFileLockPath(const std::string& account_key);
// The local mandate document, "Mandat_" + key + ".pdf" in the data folder.
std::string MandateLocalPath(const std::string& data_folder, const std::string& account_key);

// The message shown when the transfer layer cannot be set up.
inline constexpr const char* kSessionFailedMessage = "Échec de l'ouverture de la session Internet.";

// What a synchronisation did.
enum class SyncOutcome {
    Placed,      // no local file: the server's copy was placed
    Replaced,    // the local file was smaller: the server's copy replaced it
    Kept,        // the local file is as large or larger: it stays
    Merged,      // the server's copy and the local file were merged into the local file
    Foreign,     // the server sent something that is no data file of this account: ignored
    NotOnServer, // the server was reached and holds no copy
    Unreachable, // the server could not be reached or refused the sign-in
    Untrusted,   // the server's certificate is not trusted: nothing was sent or fetched
    Failed,      // the transfer layer could not be set up, or the transfer or the local
                 // replacement failed
};

// What the server refused of what this computer sent (the data file, or the lock's folder).
enum class ServerRefusal {
    None,
    Refused, // refused without a cause the client can name (a name or a rename not allowed)
    NoSpace, // refused for lack of room: its disk or the account's quota is full
};

struct SyncResult;
// Why the server's certificate was refused, when it was.
std::optional<CertificateFault> RefusedCertificate(const SyncResult& sync);

struct SyncResult {
    SyncResult() = default;
    SyncResult(std::int64_t local_size, SyncOutcome how) : size(local_size), outcome(how) {}

    // The size of the local file when the server's copy was fetched (placed, replaced or kept),
    // 0 when nothing was fetched.
    std::int64_t size = 0;
    SyncOutcome outcome = SyncOutcome::Failed;
    // With Untrusted: why the server's certificate was refused.
    CertificateFault certificate = CertificateFault::UnknownAuthority;
    // For the data file: true when the server now holds the merged file.
    bool uploaded = false;
    // Printed references that two different tickets carry (one printed while its computer could
    // not reach the server; the ticket that moved keeps its reference): those this run's merge
    // found, and those the data file holds that the user was not told of yet (see
    // store::UntoldSharedReferences), sorted, each once. The caller notes them told once it showed
    // them (store::NoteSharedReferencesTold).
    std::vector<std::string> shared_references;
    // Tickets recorded here and never printed whose number the server's copy holds another
    // ticket under: each took the next free number and reference.
    std::vector<store::RenumberedTicket> renumbered;
    // A file of this computer's beside the data file (the lock's mark, the note of unprinted
    // tickets, the backups' folder) that could not be read or written: the synchronisation
    // stopped there rather than go on without it. Empty otherwise.
    std::string unusable_file;
    // When the server was left without this computer's file: what it refused, and why when it
    // said. None when nothing was refused, or the file arrived after all.
    ServerRefusal refusal = ServerRefusal::None;
    // Copies of the account's data on the server beside the data file (left by broken uploads)
    // that the server would neither let go nor let be emptied: each named once by the program,
    // for the operator to remove.
    std::vector<std::string> kept_on_server;
    // True when the local file now holds exactly the server's copy.
    bool local_is_server_copy() const {
        return outcome == SyncOutcome::Placed || outcome == SyncOutcome::Replaced;
    }
};

// Brings the signed mandate up to date from the server: the server's copy replaces the local file
// only when it is a PDF document and the local file is missing or strictly smaller; anything else
// is ignored and reported (Foreign). The copy is fetched into a temporary file
// next to the local one and renamed into place; on any failure the temporary file is removed and
// the local file is untouched. When the transfer layer cannot be set up, shows the fixed session
// message.
SyncResult SyncFromServer(IFtp& ftp, IPrompts& prompts, const std::string& remote_path,
                          const std::string& local_path);

// A change of the local data file made in the middle of a synchronisation (a ticket recorded
// under the number the merged file gives). It runs while nothing else may change the file; true
// when it changed the file.
using LocalChange = std::function<bool(const std::string& data_file)>;

// Synchronises the data file of an account with the server's copy, losing nothing on either side:
// takes the account's lock on the server (see RemoteLock) so that no other computer uploads in
// between, downloads the server's copy, refuses it when it is no data file of this account,
// merges it with the local file (see MergeDataFiles), keeps a dated copy of the local file in the
// backups folder when the merge changes it, writes the merged file in one atomic step, makes
// `change`, and uploads the result whenever the server's copy lacks anything of it (whatever
// `upload` says: a mark that could not be written must not keep tickets off the server). Each
// upload is checked by downloading the server's copy again, merging and uploading again if it
// still lacks something (a computer that ignored the lock). Without a usable server copy the
// change is made on the local file alone and the upload stays owed (a mark beside the data file)
// until a later synchronisation succeeds. A local file that is missing receives the server's copy
// as it is. `upload` asks for the upload to be owed from the start, before any transfer; `clock`
// dates the backups and times the wait for the server's lock.
SyncResult SyncDataFile(IFtp& ftp, IClock& clock, IPrompts* prompts, const std::string& data_file,
                        const std::string& account_key, bool upload,
                        const LocalChange& change = {});

// Held while the data file is read and rewritten: by a synchronisation running beside the windows
// and by the windows' own saves, so that neither writes its version over the other's change.
std::unique_lock<std::mutex> LockDataFile();

// Asked by every synchronisation of the calling thread while another computer holds the
// account's lock (see RemoteLock::Take): the windows show since when, and false stops waiting.
void SetLockWaiting(LockWaiting waiting);

// True while an upload of the data file is owed to the server.
bool UploadOwed(const std::string& data_file);
// Notes that an upload is owed: a change made on the local file alone. False when the mark could
// not be written.
bool OweUpload(const std::string& data_file);
// The mark beside the data file that says an upload is owed.
std::string OwedMark(const std::string& data_file);

// The copy of the data file this computer last agreed on with the server (the base of the
// three-way merge), kept beside the data file in the same form and mode.
std::string AgreedCopyPath(const std::string& data_file);

// The folder of the data file's backups, and how many dated copies it keeps.
std::string BackupFolder(const std::string& data_file);
inline constexpr std::size_t kBackupsKept = 20;

// Removes what an interrupted save or transfer of the data file left beside it.
void RemoveLeftovers(const std::string& data_file);

} // namespace kerbolt::web
