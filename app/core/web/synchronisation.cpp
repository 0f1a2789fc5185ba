// The synchronisation of the data file with the server's copy (SyncDataFile): the server's lock,
// the rounds of download, merge, record and upload, and what broken uploads left on the server.
#include "app/core/web/data_transfers.h"

#include "app/core/web/data_file_steps.h"

#include "app/core/store/data_merge.h"
#include "app/core/store/file_cache.h"
#include "app/core/store/ini_file.h"
#include "app/core/store/own_writes.h"
#include "app/core/store/records.h"
#include "app/core/store/scrambled_ini.h"
#include "app/core/store/told_references.h"
#include "app/core/store/unprinted_tickets.h"
#include "app/core/texts/ascii_case.h"
#include "app/platform/file_replace.h"
#include "app/platform/ports.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace kerbolt::web {

namespace fs = std::filesystem;
using detail::kAccountsFolder;
using detail::kClockProbeTag;
using detail::KeepBackup;
using detail::SetOwed;

namespace {

// How many times an upload is checked and made again when the server's copy still lacks
// something: only a computer that ignores the lock can make a second round necessary.
constexpr int kUploadRounds = 4;

// The name beside the data file on the server under which an upload keeps the copy it replaced.
constexpr const char* kPreviousSuffix = ".previous";

// Names on the server compared as a server that ignores case compares them: some list every
// name in capitals.
bool SameRemoteName(std::string_view listed, std::string_view name) {
    return texts::SameIgnoringAsciiCase(listed, name);
}

// "<key>.<tag>.part": an upload of the data file under way, or left by one that was broken off.
bool IsTemporaryUpload(std::string_view name, const std::string& account_key) {
    const std::string prefix = account_key + ".";
    return name.size() > prefix.size() + 5 &&
           SameRemoteName(name.substr(0, prefix.size()), prefix) &&
           SameRemoteName(name.substr(name.size() - 5), ".part");
}

// Leftovers holding account data that the server would not let go, already named to the user
// by this program: each is named once.
bool FirstTimeKept(const std::string& name) {
    static std::mutex mutex;
    static std::set<std::string> named;
    const std::lock_guard<std::mutex> lock(mutex);
    return named.insert(name).second;
}

// The mark beside the data file that names this computer's locks while it may hold one.
std::string LockLeftMark(const std::string& data_file) {
    return data_file + ".locked";
}

// A name for this computer's locks, its own for good: kept in the mark beside the data file.
std::string NewOwner() {
    std::random_device device;
    char text[24];
    std::snprintf(text, sizeof text, "%08x%08x", device(), device());
    return text;
}

bool IsOwner(const std::string& text) {
    return text.size() == 16 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// Each thread that runs synchronisations (the windows' transfer thread) has its own.
LockWaiting& Waiting() {
    thread_local LockWaiting waiting;
    return waiting;
}

// Holds the server's lock and gives it back however the synchronisation ends. While it holds the
// lock it shows the other computers that it is alive, however long the transfers take. The mark
// beside the data file names this computer's locks from before the lock is taken until it is
// given back: a program ended while holding it takes it back at once at its next start.
class ServerLock {
public:
    ServerLock(IFtp& ftp, IClock& clock, std::string folder, std::string left_mark)
        : ftp_(ftp), lock_(ftp, std::move(folder), clock), left_mark_(std::move(left_mark)) {
        const store::FileContent mark = store::ReadFileContent(left_mark_);
        // A mark that cannot be read may name a lock of this computer's on the server: it is
        // neither given back blind nor written over, and nothing is synchronised until it can be.
        if (mark.state == store::FileRead::Unreadable) {
            trouble_ = Trouble::Mark;
            return;
        }
        std::string owner = mark.bytes;
        std::error_code ec;
        // A lock of its own may still be on the server: its mark stays until it is given back.
        const bool own_lock_left = IsOwner(owner);
        if (!own_lock_left) {
            // A mark without a name: the lock is given back as such marks asked.
            if (mark.state == store::FileRead::Read) {
                const FtpStatus given_back = lock_.GiveBack();
                if (given_back == FtpStatus::Ok || given_back == FtpStatus::NotFound)
                    fs::remove(left_mark_, ec);
            }
            owner = NewOwner();
        }
        // Without the mark a lock left by an ended program would wait out the stale time.
        if (!store::WriteFileAtomically(left_mark_, owner)) {
            trouble_ = Trouble::Mark;
            return;
        }
        status_ = lock_.Take(owner, Waiting());
        if (status_ != FtpStatus::Ok) {
            if (!own_lock_left) fs::remove(left_mark_, ec);
            return;
        }
        try {
            alive_ = std::thread([this] { ShowAlive(); });
        } catch (const std::system_error&) {
            // Without its signs of life the lock would be broken under a long transfer: it is
            // given back at once rather than left to go stale.
            GiveBack();
            status_ = FtpStatus::Failed;
            trouble_ = Trouble::Thread;
        }
    }
    ~ServerLock() {
        if (status_ != FtpStatus::Ok) return;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        alive_.join();
        GiveBack();
    }
    ServerLock(const ServerLock&) = delete;
    ServerLock& operator=(const ServerLock&) = delete;
    FtpStatus Status() const { return status_; }
    // True when the synchronisation must not go on: the mark beside the data file could not be
    // read or written, or the lock could not be shown alive.
    bool Unusable() const { return trouble_ != Trouble::None; }
    bool MarkUnusable() const { return trouble_ == Trouble::Mark; }

private:
    enum class Trouble { None, Mark, Thread };

    void GiveBack() {
        const FtpStatus given_back = lock_.GiveBack();
        std::error_code ec;
        if (given_back == FtpStatus::Ok || given_back == FtpStatus::NotFound)
            fs::remove(left_mark_, ec);
    }

    // A sign of life a few times within the stale time, beside the transfers. Nothing may leave
    // the thread: an exception there would end the program. A sign that fails is as one the
    // server missed, and the next one tries again.
    void ShowAlive() {
        try {
            const auto every =
                std::chrono::milliseconds(std::max(1000L, ftp_.StaleSeconds() * 250));
            std::unique_lock<std::mutex> lock(mutex_);
            while (!wake_.wait_for(lock, every, [this] { return done_; })) {
                lock.unlock();
                try {
                    lock_.ShowAlive();
                } catch (...) {
                    // Nothing to do: the next sign tries again.
                }
                lock.lock();
            }
        } catch (...) {
            // Nothing to do: the lock is given back by its owner.
        }
    }

    IFtp& ftp_;
    RemoteLock lock_;
    std::string left_mark_;
    FtpStatus status_ = FtpStatus::Failed;
    Trouble trouble_ = Trouble::None;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread alive_;
};

// One synchronisation of the data file, in the steps of the protocol: lock the server's copy,
// download it, merge it into the local file, record the ticket under the number the merge gives,
// upload what the server lacks, check the upload by downloading again, and unlock.
class SyncRun {
public:
    // `owe`: the server is owed the local file from the start, whatever the merge finds.
    SyncRun(IFtp& ftp_port, IClock& clock, IPrompts* shown, const std::string& file,
            const std::string& key, const LocalChange& local_change, bool owe)
        : ftp_(ftp_port), clock_(clock), prompts_(shown), data_file_(file), account_key_(key),
          change_(local_change), owe_(owe) {}

    // The ticket, when the synchronisation did not record it: on the local file alone.
    void RecordTicketLocally() {
        if (!change_ || change_made_) return;
        const auto lock = LockDataFile();
        RecordTicket();
    }
    // True when the server is owed the local file: asked from the start, or changed by the ticket.
    bool Owed() const { return owe_ || changed_; }

    SyncResult Run();

private:
    IFtp& ftp_;
    IClock& clock_;
    IPrompts* prompts_;
    const std::string& data_file_;
    const std::string& account_key_;
    const LocalChange& change_;
    const bool owe_;
    bool change_made_ = false;
    bool changed_ = false;

    // Where the ticket is written into the data file: once, under the local lock the caller
    // holds, on the merged file while the server's lock is held, else on the local file alone.
    void RecordTicket() {
        if (!change_ || change_made_) return;
        change_made_ = true;
        changed_ = change_(data_file_);
        // Owed from this moment: a program ended before the upload pays it at the next start.
        if (changed_ && !SetOwed(data_file_, true) && result_.unusable_file.empty())
            result_.unusable_file = OwedMark(data_file_);
    }

    // What a round of the synchronisation leaves to do: another round (the check of an upload),
    // nothing more, or give up with `given_up`.
    enum class Step { Again, Done, GiveUp };
    // This computer's copy after the merge, and the document parsed from it when the merge left
    // it as it was: while the file still holds those bytes it need not be parsed again.
    struct Mine {
        std::shared_ptr<const std::string> bytes;
        std::shared_ptr<const store::Document> doc;
    };

    Step GiveUp(SyncOutcome outcome) {
        given_up_ = outcome;
        return Step::GiveUp;
    }
    // A transfer that failed: a transfer layer that cannot be set up is said on screen.
    Step GiveUpOn(FtpStatus status);
    // Download, then whichever step the server's copy calls for.
    Step Round();
    // No copy on the server: a new account, whose first upload makes it.
    Step FirstUpload();
    // What was just sent came back as it was sent: nothing came in between, unless the copy it
    // replaced was written to after it was read.
    // `in_place`: the server's copy is what was sent.
    Step CheckReplaced(bool in_place);
    // Merge and record under the local lock; false when the local file could not be read or
    // written.
    bool MergeAndRecord(const store::Document& server, const std::string& server_bytes, Mine& mine);
    // Merges the server's copy into the existing local file, once, writing it only when the
    // merge changes it.
    bool MergeIntoLocal(const store::Document& server, Mine& mine);
    // Notes what a merge gave this computer's tickets, before the data file takes it: a ticket
    // that took a new reference is still unprinted under it, and the reference is this
    // computer's own value until a server's copy holds it.
    bool NoteRenumbered(const store::MergeReport& report);
    // The local file's bytes as they are after the record.
    bool ReadMine(Mine& mine);
    // The server's copy lacks nothing of this computer's: nothing to send, or what was sent has
    // arrived.
    Step Arrived();
    // Sends the local file as it is, or `bytes`, unless the rounds are used up; the next round
    // downloads the server's copy again: the check that the upload arrived whole and that no
    // other upload took its place.
    Step UploadLocal();
    Step Upload(std::shared_ptr<const std::string> bytes);

    // Uploads the data file, keeping the server's copy it replaces aside; a refusal is noted
    // for the user, with its cause when the server gave one.
    bool Send() {
        store::OwnWrites unsent;
        {
            // From here the server may hold what this computer wrote, whatever the answer, and
            // a later value on the server may have been written over it.
            const auto lock = LockDataFile();
            unsent = store::OwnWrites::Load(data_file_);
            if (!store::NoteOwnWritesSent(data_file_)) {
                if (result_.unusable_file.empty())
                    result_.unusable_file = store::OwnWritesPath(data_file_);
                return false;
            }
        }
        const FtpStatus sent =
            ftp_.UploadKeepingPrevious(data_file_, DataFileUploadPath(account_key_),
                                       DataFileUploadPath(account_key_) + kPreviousSuffix);
        NoteRefusal(sent);
        // A refusal replaced nothing and left nothing sent on the server: what this upload
        // marked sent is this computer's unsent change again. A failure may have come after the
        // upload arrived, and leaves it marked.
        if (sent == FtpStatus::Refused || sent == FtpStatus::NoSpace) {
            const auto lock = LockDataFile();
            // Unwritten, the values stay marked sent, as a program ended here leaves them.
            if (!store::NoteOwnWritesRefused(data_file_, unsent) && result_.unusable_file.empty())
                result_.unusable_file = store::OwnWritesPath(data_file_);
        }
        return sent == FtpStatus::Ok;
    }
    void NoteRefusal(FtpStatus status) {
        if (status == FtpStatus::NoSpace) result_.refusal = ServerRefusal::NoSpace;
        if (status == FtpStatus::Refused) result_.refusal = ServerRefusal::Refused;
    }
    // Removes a file beside the data file on the server. One the server keeps is emptied in its
    // place when it `holds_data` (the password and the IBAN, which no second copy may keep), so
    // that nothing reads it again; one that cannot be emptied either is named to the user once.
    // False while the copy may still be read: this computer's agreed copy must not move past it.
    bool LetGo(const std::string& name, bool holds_data);
    // Reads a copy the server holds beside the data file and merges what it holds into the local
    // file (placing it when there is no local file yet).
    enum class Taken {
        Absent,  // the server holds no such copy
        Foreign, // it is no data file of this account (or cut before it names the account)
        Held,    // the local file holds all of it already
        Merged,  // merged into the local file, or placed as the local file
        Failed,  // the transfer or the local file failed
    };
    // `latest`: the copy stands for the server's copy (there is no other), and is merged as that
    // one is; otherwise it is a copy left beside it, as old as it may be (see MergeRules).
    // `descends`: this computer's file descends from `base` within this synchronisation, so that
    // an operator's key it lacks was deleted by a merge, not lost.
    // `aside`: the copy an upload of this computer moved aside, which descends from `base` by the
    // operator's edits alone (see MergeRules::operator_edits).
    Taken TakeIn(const std::string& remote_name, const store::Document& base, bool latest,
                 bool descends = false, bool aside = false);
    // Whether the operator's edits in a copy some upload moved aside (one this computer did not
    // see it move) can be told against this computer's base. The copy is the server's copy that
    // upload was made from, with what the operator wrote into it while the upload went on. When
    // this computer's base is older than that copy, what the operator wrote before the upload
    // reads as written since, and the copy in place, which the operator may have changed since,
    // must not lose it to the copy moved aside. Tellable when no copy is in place, when the copy
    // in place is an upload of this computer's (it keeps the base it made it from), or when that
    // copy holds the operator's writes of this computer's base.
    bool EditsTellable();
    // Reads a copy the server holds beside the data file (or the data file itself) into `bytes`,
    // which stays empty unless the copy was read whole.
    FtpStatus Fetch(const std::string& remote_name, std::optional<std::string>& bytes);
    // Reads the copy the last upload replaced and merges what it holds into the local file. Once
    // the server's copy holds all of it (`held`), it is removed: never before, so that a program
    // ended in between leaves it for the next computer to take in.
    Taken TakeInPrevious(bool held);
    // Reads the copy an upload moved aside that was found on the server before this
    // synchronisation uploaded anything, notes what it held, and merges it in.
    // `latest`: the server holds no copy of the account, and this one stands for it.
    Taken TakeInPreviousLeft(bool latest);
    // Before anything else, while the lock is held: what interrupted uploads left beside the data
    // file (the copy an upload moved aside, whole or cut temporary uploads) is merged into the
    // local file, so that nothing replaces it unread and no account is made over it.
    Step TakeInLeftovers();
    // While the lock is held: removes the temporary uploads of this account that broken uploads
    // left on the server (each a whole copy of the data file, password and IBAN included). The
    // server's clock is read from a file under one name for the account, which only the lock's
    // holder writes: a server that keeps what it is asked to remove keeps that one file, written
    // over each time.
    void RemoveStaleUploads();

    // A server's copy that is empty or the cut start of this account's data file (an upload
    // broken off where the server writes in place) is damaged, not foreign: merged, it is
    // repaired by the upload that follows. Only a copy that names another account, or holds
    // anything a data file of this account does not begin with, is refused.
    bool DamagedStart(const std::string& server_bytes) const;

    // The server's copy this computer's file last took in whole: the base the server's copies
    // are merged against. Read from disk at the start, it moves on with each server's copy merged
    // into the local file and each upload found in place, and goes to disk at once (see
    // KeepAgreed): what the operator deleted since is then told from what this computer never
    // had, whatever becomes of the upload that follows.
    bool agreed_replaced_ = false; // the base on disk is unusable and is replaced
    store::Document agreed_ = LoadAgreed();
    std::shared_ptr<const std::string> kept_ = agreed_.SourceBytes(); // the base on disk
    // The base as this synchronisation found it: a copy an upload moved aside, found on the server
    // before anything else moved the base, may descend from it.
    const store::Document first_base_ = agreed_;
    // The base when the last upload was sent: the copy that upload moved aside descends from it.
    store::Document replaced_base_;
    store::Document LoadAgreed();
    void Agree(std::shared_ptr<const std::string> server_copy);
    // Keeps the base agreed on now on disk.
    void KeepAgreed();
    // What counts as this computer's change when a server's copy is merged in: only the values
    // it wrote itself (see OwnWrites). Without that record (a data folder of the previous
    // release), a value that differs from a usable base; without either, nothing: the server's
    // copy then holds the account's values, and no change of another computer is undone.
    store::MergeRules RulesFor(bool latest) const;
    store::MergeRules Rules(bool latest, bool descends) const {
        store::MergeRules rules = RulesFor(latest);
        rules.lacking_is_lost = !descends && !merged_here_;
        return rules;
    }
    // The record of this computer's own values follows what the server's copy `held` holds.
    void ForgetHeld(const store::Document& held) {
        if (!store::ForgetOwnWritesHeld(data_file_, held) && result_.unusable_file.empty())
            result_.unusable_file = store::OwnWritesPath(data_file_);
    }

    std::string temp_ = data_file_ + ".part"; // where the server's copy is downloaded
    SyncResult result_{0, SyncOutcome::Merged};
    SyncOutcome given_up_ = SyncOutcome::Failed;
    CertificateFault certificate_ = CertificateFault::UnknownAuthority;
    int round_ = 0;
    std::shared_ptr<const std::string> sent_; // the bytes of the last upload
    // True once the copy the last upload moved aside was read (or there was no upload yet).
    bool previous_read_ = true;
    // True when leftovers of an interrupted upload were taken in: the server's copy then lacks
    // them, or is missing, and an upload is owed whatever else this synchronisation does.
    bool found_leftovers_ = false;
    // A copy moved aside that was found before this synchronisation uploaded anything: it is
    // removed once the server's copy holds what it held.
    bool previous_left_ = false;
    // The copy moved aside holds no data file of this account (emptied, or junk).
    bool previous_foreign_ = false;
    // The server's listing of the leftovers failed: a missing copy cannot make a new account.
    bool leftovers_unknown_ = false;
    // The copy an upload moved aside was asked for by its name.
    bool previous_asked_ = false;
    // A copy was merged into the local file during this synchronisation: every operator's key the
    // file lacked was put back by that merge, so one it lacks now was deleted by a merge.
    bool merged_here_ = false;
};

store::Document SyncRun::LoadAgreed() {
    const std::string path = AgreedCopyPath(data_file_);
    const store::FileContent content = store::ReadFileContent(path);
    if (content.state == store::FileRead::Read) {
        store::Document agreed = store::Document::ParseOwned(content.bytes);
        // Only a whole copy of this account's file is a base: one cut short would read every key
        // after the cut as deleted, and another account's says nothing of this one.
        if (!agreed.EndsMidLine() && store::IsAccountDataFile(agreed, account_key_)) return agreed;
    }
    // Missing, cut, unreadable, a folder, another account's: replaced by the next copy agreed.
    agreed_replaced_ = content.state != store::FileRead::Missing;
    // Nothing owed: the local file is what this computer last agreed with the server.
    const store::OwnWrites writes = store::OwnWrites::Load(data_file_);
    if (!owe_ && writes.empty()) {
        std::optional<std::string> local = store::ReadFileBytes(data_file_);
        const store::Document doc = store::Document::Parse(local ? *local : std::string());
        if (local && !doc.EndsMidLine() && store::IsAccountDataFile(doc, account_key_))
            return store::Document::ParseOwned(std::move(*local));
    }
    return store::Document::Parse({});
}

void SyncRun::Agree(std::shared_ptr<const std::string> server_copy) {
    agreed_ = store::Document::ParseShared(std::move(server_copy));
}

void SyncRun::KeepAgreed() {
    const std::shared_ptr<const std::string> bytes = agreed_.SourceBytes();
    if (!bytes || (kept_ && *kept_ == *bytes && !agreed_replaced_)) return;
    const std::string path = AgreedCopyPath(data_file_);
    std::error_code ec;
    // A folder in its place would keep every later base off the disk.
    if (agreed_replaced_ && fs::is_directory(fs::symlink_status(path, ec)))
        fs::remove_all(path, ec);
    // Written after the local file took in all the copy holds: a program ended in between keeps
    // the older base. One that could not be written stays older the same way.
    if (store::WriteFileAtomically(path, *bytes, /*owner_only=*/true)) {
        kept_ = bytes;
        agreed_replaced_ = false;
    }
}

store::MergeRules SyncRun::RulesFor(bool latest) const {
    store::MergeRules rules;
    rules.leftover = !latest;
    auto writes = std::make_shared<const store::OwnWrites>(store::OwnWrites::Load(data_file_));
    if (writes->known()) {
        rules.writes = [writes](std::string_view section, const std::string& key,
                                std::optional<std::string_view> value) {
            return writes->Of(section, key, value);
        };
    } else if (agreed_.SectionCount() == 0) {
        rules.writes = [](std::string_view, const std::string&, std::optional<std::string_view>) {
            return store::LocalWrite::None;
        };
    }
    return rules;
}

void Report(SyncResult& result, const store::MergeReport& report) {
    result.shared_references.insert(result.shared_references.end(),
                                    report.shared_references.begin(),
                                    report.shared_references.end());
    result.renumbered.insert(result.renumbered.end(), report.renumbered.begin(),
                             report.renumbered.end());
}

bool SyncRun::NoteRenumbered(const store::MergeReport& report) {
    if (report.renumbered.empty()) return true;
    std::vector<store::IniSection> references;
    for (const store::RenumberedTicket& r : report.renumbered)
        references.push_back({r.section, {{"NumIndemn", r.new_reference}}});
    if (!store::NoteOwnWrites(data_file_, references)) {
        result_.unusable_file = store::OwnWritesPath(data_file_);
        return false;
    }
    if (!store::NoteRenumbered(data_file_, report.renumbered)) {
        result_.unusable_file = store::UnprintedNotePath(data_file_);
        return false;
    }
    return true;
}

SyncRun::Taken SyncRun::TakeIn(const std::string& remote_name, const store::Document& base,
                               bool latest, bool descends, bool aside) {
    std::optional<std::string> read;
    const FtpStatus fetched = Fetch(remote_name, read);
    // Unread, it stays on the server for a later synchronisation to take in.
    if (fetched == FtpStatus::NotFound) return Taken::Absent;
    if (!read) return Taken::Failed;
    const std::string& bytes = *read;
    // A temporary upload cut before it named the account holds nothing of it.
    const store::Document copy = store::Document::Parse(bytes);
    if (!IsAccountDataFile(copy, account_key_)) return Taken::Foreign;
    // The copy an upload moved aside (this computer's or another's, ended before it read that copy
    // back) that differs from the base this synchronisation found only by what the operator
    // wrote: it is the server's copy that upload was made from, this base or one the operator
    // edited since, edited by the operator while the upload went on. Those edits are real and
    // are taken, whether or not the upload is in place; its program's values are older than this
    // computer's. Any other copy left beside may be older than the base, and only fills gaps.
    const bool left_aside = !latest && !aside && remote_name == account_key_ + kPreviousSuffix &&
                            first_base_.SectionCount() > 0 &&
                            store::SameProgramContent(copy, first_base_) && EditsTellable();
    aside = aside || left_aside;
    const store::Document& against = left_aside ? first_base_ : base;

    const auto lock = LockDataFile();
    std::error_code ec;
    if (!fs::is_regular_file(data_file_, ec)) {
        // A new computer of the account: the copy is the account's file as the server held it.
        if (!store::WriteFileAtomically(data_file_, bytes, /*owner_only=*/true))
            return Taken::Failed;
        if (round_ == 0) {
            result_.outcome = SyncOutcome::Placed;
            result_.size = static_cast<std::int64_t>(bytes.size());
        }
        return Taken::Merged;
    }
    // An upload that never took its place (its copy moved aside still there, or its temporary
    // upload left over) brought none of what it sent.
    const bool unplaced = aside || IsTemporaryUpload(remote_name, account_key_);
    if (unplaced && !store::NoteOperatorEditsUnsent(data_file_, copy)) {
        result_.unusable_file = store::OwnWritesPath(data_file_);
        return Taken::Failed;
    }
    const std::shared_ptr<const store::Document> local = store::LoadShared(data_file_);
    if (!local->Readable()) return Taken::Failed;
    const std::optional<std::string> local_bytes = store::ReadFileBytes(data_file_);
    if (!local_bytes) return Taken::Failed;
    store::MergeReport report;
    store::MergeRules rules = Rules(latest && !aside, descends);
    rules.operator_edits = aside;
    const std::string merged =
        MergeDataFiles(*local, copy, against, &report, store::Renumberable(data_file_), rules);
    merged_here_ = true;
    if (merged == *local_bytes) return Taken::Held;
    if (!KeepBackup(clock_, data_file_, *local_bytes)) {
        result_.unusable_file = BackupFolder(data_file_);
        return Taken::Failed;
    }
    // What the operator changed in a copy moved aside is this computer's to bring to the server
    // from now on: noted first, as this computer's own values are.
    if (aside && !store::NoteOperatorEdits(data_file_, *local, store::Document::Parse(merged))) {
        result_.unusable_file = store::OwnWritesPath(data_file_);
        return Taken::Failed;
    }
    if (!NoteRenumbered(report)) return Taken::Failed;
    if (!store::WriteFileAtomically(data_file_, merged, /*owner_only=*/true)) return Taken::Failed;
    // Left in the note, the old references name no ticket of the file.
    store::ForgetFormerReferences(data_file_, report.renumbered);
    Report(result_, report);
    return Taken::Merged;
}

FtpStatus SyncRun::Fetch(const std::string& remote_name, std::optional<std::string>& bytes) {
    // Downloaded beside the data file; the start-up removes what a program ended here left.
    const std::string copy_path = data_file_ + kPreviousSuffix;
    std::error_code ec;
    const FtpStatus fetched = ftp_.Download(DataFileDownloadPath(remote_name), copy_path);
    if (fetched == FtpStatus::Ok) bytes = store::ReadFileBytes(copy_path);
    fs::remove(copy_path, ec);
    return fetched;
}

bool SyncRun::EditsTellable() {
    std::optional<std::string> read;
    // No copy in place: nothing was written over the copy moved aside since.
    if (Fetch(account_key_, read) == FtpStatus::NotFound) return true;
    if (!read) return false;
    // The upload in place is this computer's, which it never saw in place: the copy is the one
    // that upload moved aside, and the base it kept is the copy that upload was made from. Or
    // the upload in place was made from a copy with the operator's writes of this base, and the
    // operator has written nothing into it since.
    const store::Document in_place = store::Document::Parse(*read);
    return !IsAccountDataFile(in_place, account_key_) ||
           store::OwnWrites::Load(data_file_)
               .SentHeldBy(in_place, *store::LoadShared(data_file_)) ||
           store::SameOperatorContent(in_place, first_base_);
}

SyncRun::Taken SyncRun::TakeInPrevious(bool held) {
    const std::string previous = account_key_ + kPreviousSuffix;
    // The copy the last upload moved aside descends from the server's copy merged before it.
    // Merged against the base it was read as, it is told exactly what was written into it since.
    const Taken taken =
        TakeIn(previous, replaced_base_, /*latest=*/false, /*descends=*/true, /*aside=*/true);
    if (taken == Taken::Failed) return taken;
    previous_read_ = true;
    // Read, and held by the server's copy: the server keeps no second copy of the password and
    // the IBAN.
    if (held && (taken == Taken::Held || taken == Taken::Foreign) &&
        !LetGo(previous, taken == Taken::Held)) {
        // Kept on the server: read again as a leftover by the next synchronisation.
    }
    return taken;
}

SyncRun::Step SyncRun::TakeInLeftovers() {
    std::vector<IFtp::RemoteFile> files;
    leftovers_unknown_ =
        ftp_.List(std::string(kAccountsFolder), account_key_ + ".", files) != FtpStatus::Ok;
    // A server that lists nothing may still hold the copy an upload moved aside.
    if (leftovers_unknown_) files.assign(1, IFtp::RemoteFile{account_key_ + kPreviousSuffix});
    for (const IFtp::RemoteFile& f : files) {
        const bool previous = SameRemoteName(f.name, account_key_ + kPreviousSuffix);
        // What a listing shows empty holds nothing to read (a clock's file, a copy emptied by a
        // server that would not let it go). An emptied copy moved aside is let go again: no
        // upload is ever under way into that name.
        if (previous && f.size == 0) {
            LetGo(f.name, /*holds_data=*/false);
            continue;
        }
        if ((!previous && !IsTemporaryUpload(f.name, account_key_)) || f.size == 0) continue;
        if (previous) {
            if (TakeInPreviousLeft(/*latest=*/false) == Taken::Failed)
                return GiveUp(SyncOutcome::Failed);
            continue;
        }
        // Left by a synchronisation of this computer or of another one since this computer last
        // agreed with the server, as far as can be known: merged against that base.
        const Taken taken = TakeIn(f.name, agreed_, /*latest=*/false);
        if (taken == Taken::Failed) return GiveUp(SyncOutcome::Failed);
        if (taken == Taken::Merged || taken == Taken::Held) found_leftovers_ = true;
    }
    return Step::Again;
}

SyncRun::Taken SyncRun::TakeInPreviousLeft(bool latest) {
    previous_asked_ = true;
    // Asked for when the server holds no copy of the account: then it is the server's copy.
    const Taken taken = TakeIn(account_key_ + kPreviousSuffix, agreed_, latest);
    if (taken == Taken::Merged || taken == Taken::Held) found_leftovers_ = true;
    previous_left_ = taken != Taken::Absent && taken != Taken::Failed;
    previous_foreign_ = taken == Taken::Foreign;
    return taken;
}

bool SyncRun::LetGo(const std::string& name, bool holds_data) {
    const std::string path = DataFileUploadPath(name);
    const FtpStatus removed = ftp_.Remove(path);
    if (removed == FtpStatus::Ok || removed == FtpStatus::NotFound) return true;
    if (removed != FtpStatus::Refused || !holds_data) return false;
    const std::string empty = data_file_ + ".empty";
    std::error_code ec;
    const bool emptied = store::WriteFileAtomically(empty, "", /*owner_only=*/true) &&
                         ftp_.Upload(empty, path) == FtpStatus::Ok;
    fs::remove(empty, ec);
    if (!emptied && FirstTimeKept(name)) result_.kept_on_server.push_back(name);
    return emptied;
}

void SyncRun::RemoveStaleUploads() {
    std::vector<IFtp::RemoteFile> files;
    if (ftp_.List(std::string(kAccountsFolder), account_key_, files) != FtpStatus::Ok) return;
    // The server's clock as it is now: the computers' clocks need not agree with the server's,
    // and the newest file may be the very upload that was left over.
    const auto left = [&](const IFtp::RemoteFile& f) {
        return IsTemporaryUpload(f.name, account_key_) && f.modified >= 0;
    };
    if (std::none_of(files.begin(), files.end(), left)) return;
    long long now = -1;
    if (ftp_.ServerTime(DataFileUploadPath(account_key_) + std::string(kClockProbeTag), now) !=
        FtpStatus::Ok)
        return;
    for (const IFtp::RemoteFile& f : files) {
        // A fresh one may be another computer's upload under way (one that ignores the lock).
        // One dated far ahead of the server's clock is as old: its date says nothing of when it
        // was left. The copy an upload moved aside is no such leftover: it goes once it has
        // been read.
        const long long age = now - f.modified;
        if (left(f) && (age > ftp_.StaleSeconds() || -age > ftp_.StaleSeconds()))
            LetGo(f.name, f.size != 0);
    }
}

bool SyncRun::DamagedStart(const std::string& server_bytes) const {
    if (server_bytes.empty()) return true;
    const std::optional<std::string> local_bytes = store::ReadFileBytes(data_file_);
    if (!local_bytes) return false;
    if (local_bytes->compare(0, server_bytes.size(), server_bytes) == 0) return true;
    // The start every data file of this account has, whatever this computer's file holds next.
    const store::Document local = store::Document::Parse(*local_bytes);
    if (!IsAccountDataFile(local, account_key_)) return false;
    const std::string start =
        "[" + store::EncodeText(store::kInfosSection) + "]\r\n" + store::EncodeText("mail") + "=" +
        *local.Value(store::EncodeText(store::kInfosSection), store::EncodeText("mail")) + "\r\n";
    return server_bytes.size() < start.size() &&
           start.compare(0, server_bytes.size(), server_bytes) == 0;
}

SyncRun::Step SyncRun::GiveUpOn(FtpStatus status) {
    switch (status) {
    case FtpStatus::SessionFailed:
        if (prompts_ != nullptr) prompts_->Show(kSessionFailedMessage, MessageIcon::None);
        return GiveUp(SyncOutcome::Failed);
    case FtpStatus::Unreachable:
        return GiveUp(SyncOutcome::Unreachable);
    case FtpStatus::Untrusted:
        certificate_ = ftp_.RefusedCertificate();
        return GiveUp(SyncOutcome::Untrusted);
    default:
        return GiveUp(SyncOutcome::Failed);
    }
}

SyncRun::Step SyncRun::Arrived() {
    // The copy the last upload moved aside is read before the synchronisation ends: it may hold
    // what was written into the server's copy after it was read.
    if (!previous_read_) return CheckReplaced(/*in_place=*/false);
    if (previous_left_) {
        // Found at the start and taken in: the server's copy now holds all of it.
        LetGo(account_key_ + kPreviousSuffix, !previous_foreign_);
        previous_left_ = false;
    }
    result_.uploaded = true;
    // Every value the server holds now is no longer this computer's to send; the record is
    // emptied before the base is kept (a program ended in between must not count a value the
    // server held, and the operator may have changed since, as its own against an older base),
    // and before the debt goes, so that a debt never outlives what it was for. A mark that could
    // not be removed costs one more upload at the next start, nothing else.
    {
        const auto lock = LockDataFile();
        ForgetHeld(agreed_);
    }
    KeepAgreed();
    const auto lock = LockDataFile();
    SetOwed(data_file_, false);
    return Step::Done;
}

SyncRun::Step SyncRun::Upload(std::shared_ptr<const std::string> bytes) {
    if (round_ == kUploadRounds) {
        result_.uploaded = false;
        return Step::Done;
    }
    // The upload moves the server's copy aside, over whatever copy the last one moved there:
    // that one is read first, or what was written into it would be lost.
    if (!previous_read_) {
        switch (TakeInPrevious(/*held=*/false)) {
        case Taken::Failed:
            return GiveUp(SyncOutcome::Failed);
        case Taken::Merged: {
            std::optional<std::string> sending = store::ReadFileBytes(data_file_);
            if (!sending) return GiveUp(SyncOutcome::Failed);
            bytes = std::make_shared<const std::string>(std::move(*sending));
            break;
        }
        default:
            break;
        }
    }
    if (!Send()) {
        result_.uploaded = false;
        return Step::Done;
    }
    sent_ = std::move(bytes);
    replaced_base_ = agreed_;
    // The copy moved aside now is the server's copy as it was just before, read next round.
    previous_read_ = false;
    previous_left_ = false;
    return Step::Again;
}

SyncRun::Step SyncRun::UploadLocal() {
    std::optional<std::string> sending = store::ReadFileBytes(data_file_);
    if (!sending) {
        result_.uploaded = false;
        return Step::Done;
    }
    return Upload(std::make_shared<const std::string>(std::move(*sending)));
}

SyncRun::Step SyncRun::FirstUpload() {
    // A missing copy beside what an interrupted upload left is a damaged server, not a new
    // account: the upload puts the account's file back.
    if (round_ == 0) {
        // No account is new from a listing: the copy an upload moved aside is asked for by its
        // name (a server may list it in another case, or padded), and without the listing the
        // server may hold a cut upload of the account all the same. With no copy in its place,
        // it is the server's latest copy, the changes of the other computers included: merged
        // as the server's copy, not only to fill gaps.
        if (TakeInPreviousLeft(/*latest=*/true) == Taken::Failed)
            return GiveUp(SyncOutcome::Failed);
        if (!found_leftovers_)
            result_.outcome = leftovers_unknown_ ? SyncOutcome::Failed : SyncOutcome::NotOnServer;
    }
    std::error_code ec;
    if (!fs::is_regular_file(data_file_, ec)) return Step::Done;
    {
        const auto lock = LockDataFile();
        RecordTicket();
    }
    if (!owe_ && !changed_ && !found_leftovers_) return Step::Done;
    return UploadLocal();
}

SyncRun::Step SyncRun::CheckReplaced(bool in_place) {
    // The copy this upload replaced may hold what was written into it after it was read (the
    // operator's marks): merged in, it goes up again.
    const Taken taken = TakeInPrevious(/*held=*/true);
    if (taken == Taken::Failed) return GiveUp(SyncOutcome::Failed);
    // The server holds what this computer sent: the copy the next ones descend from. Not
    // before the copy it replaced was read: that one descends from the copy merged before it.
    // When that copy held the operator's edits, the base and the record of what was sent stay as
    // they were until the upload that brings the edits is in place: a program ended before then
    // finds that copy again as its own upload's, and takes the same edits from it.
    if (in_place && taken != Taken::Merged) {
        Agree(sent_);
        {
            const auto lock = LockDataFile();
            ForgetHeld(agreed_);
        }
        KeepAgreed();
    }
    return taken == Taken::Merged ? UploadLocal() : Arrived();
}

bool SyncRun::MergeIntoLocal(const store::Document& server, Mine& mine) {
    // Parsed once for the merge and for the windows, which read the same file next, from the
    // bytes read then, unless it was kept as this program wrote it.
    const std::shared_ptr<const store::Document> local = store::LoadShared(data_file_);
    if (!local->Readable()) return false;
    std::shared_ptr<const std::string> local_read = local->SourceBytes();
    if (!local_read) {
        std::optional<std::string> bytes = store::ReadFileBytes(data_file_);
        if (!bytes) return false;
        local_read = std::make_shared<const std::string>(std::move(*bytes));
    }
    const std::string& local_bytes = *local_read;
    // Most often the merge changes nothing: its bytes are compared with the file's as they come,
    // and kept only from where they differ on.
    store::MergeReport report;
    std::size_t same = 0;
    bool differs = false;
    std::string merged;
    // Tickets recorded here and never printed take a new reference when the server's copy holds
    // another ticket under their number.
    MergeDataFiles(
        *local, server, agreed_, &report, store::Renumberable(data_file_),
        [&](std::string_view piece) {
            if (!differs && local_bytes.compare(same, piece.size(), piece) == 0) {
                same += piece.size();
                return true;
            }
            if (!differs) {
                differs = true;
                merged.reserve(local->SerializedSize() + server.SerializedSize());
                merged.assign(local_bytes, 0, same);
            }
            merged.append(piece);
            return true;
        },
        Rules(/*latest=*/true, /*descends=*/false));
    merged_here_ = true;
    if (!differs && same == local_bytes.size()) {
        Report(result_, report);
        mine = {std::move(local_read), local};
        return true;
    }
    // Shorter than the file and its start otherwise.
    if (!differs) merged.assign(local_bytes, 0, same);
    if (!KeepBackup(clock_, data_file_, local_bytes)) {
        result_.unusable_file = BackupFolder(data_file_);
        return false;
    }
    if (!NoteRenumbered(report)) return false;
    if (!store::WriteFileAtomically(data_file_, merged, /*owner_only=*/true)) return false;
    // Left in the note, the old references name no ticket of the file.
    store::ForgetFormerReferences(data_file_, report.renumbered);
    Report(result_, report);
    return true;
}

bool SyncRun::ReadMine(Mine& mine) {
    // Unless something wrote the file since the merge left it as it was, the data file's reader
    // still holds that document, by the rule every window reads the file by.
    if (mine.bytes && store::LoadShared(data_file_) == mine.doc) return true;
    std::optional<std::string> bytes = store::ReadFileBytes(data_file_);
    if (!bytes) return false;
    mine = {std::make_shared<const std::string>(std::move(*bytes)), nullptr};
    return true;
}

bool SyncRun::MergeAndRecord(const store::Document& server, const std::string& server_bytes,
                             Mine& mine) {
    // From here to the write the local file must not change under the merge.
    const auto lock = LockDataFile();
    std::error_code ec;
    if (!fs::is_regular_file(data_file_, ec)) {
        if (!store::WriteFileAtomically(data_file_, server_bytes, /*owner_only=*/true))
            return false;
        if (round_ == 0) result_.outcome = SyncOutcome::Placed;
    } else if (!MergeIntoLocal(server, mine)) {
        return false;
    }
    RecordTicket();
    return ReadMine(mine);
}

SyncRun::Step SyncRun::Round() {
    const FtpStatus fetched = ftp_.Download(DataFileDownloadPath(account_key_), temp_);
    std::error_code ec;
    if (fetched == FtpStatus::NotFound) {
        fs::remove(temp_, ec);
        return FirstUpload();
    }
    if (fetched != FtpStatus::Ok) return GiveUpOn(fetched);

    std::optional<std::string> read = store::ReadFileBytes(temp_);
    fs::remove(temp_, ec);
    if (!read) return GiveUp(SyncOutcome::Failed);
    // The bytes are parsed where they are: a copy of a large file costs as much as its parse.
    const auto server_shared = std::make_shared<const std::string>(std::move(*read));
    const std::string& server_bytes = *server_shared;
    const store::Document server = store::Document::ParseShared(server_shared);
    if (sent_ && !sent_->empty() && server_bytes == *sent_) return CheckReplaced(/*in_place=*/true);
    if (!IsAccountDataFile(server, account_key_) && !DamagedStart(server_bytes)) {
        std::fprintf(stderr, "The server's copy of the data file is no data file of this "
                             "account; it was ignored.\n");
        return GiveUp(SyncOutcome::Foreign);
    }

    Mine mine;
    if (!MergeAndRecord(server, server_bytes, mine)) return GiveUp(SyncOutcome::Failed);
    // The local file now holds all the server's copy holds, or what this computer decided
    // instead: the server's later copies are merged against this one, from now on, whatever
    // becomes of the upload that follows.
    // What the copy holds is no longer this computer's to send: forgotten before the base moves,
    // as after an upload.
    Agree(server_shared);
    {
        const auto lock = LockDataFile();
        ForgetHeld(server);
    }
    KeepAgreed();
    result_.size = static_cast<std::int64_t>(mine.bytes->size());
    // A server's copy that is this computer's byte for byte holds all of it: the usual start,
    // with nothing sent since the last synchronisation, needs no comparison key by key. A key
    // deleted here is still held there: then the copies differ the other way too.
    if (*mine.bytes == server_bytes) return Arrived();
    const store::Document parsed_mine =
        mine.doc ? store::Document() : store::Document::Parse(*mine.bytes);
    const store::Document& mine_doc = mine.doc ? *mine.doc : parsed_mine;
    if (HoldsAll(server, mine_doc) && HoldsAll(mine_doc, server)) return Arrived();
    return Upload(std::move(mine.bytes));
}

SyncResult SyncRun::Run() {
    const ServerLock server_lock(ftp_, clock_, DataFileLockPath(account_key_),
                                 LockLeftMark(data_file_));
    if (server_lock.Unusable()) {
        SyncResult stopped{0, SyncOutcome::Failed};
        if (server_lock.MarkUnusable()) stopped.unusable_file = LockLeftMark(data_file_);
        return stopped;
    }
    const FtpStatus locked = server_lock.Status();
    // Held; or a server that makes no lock (or has no room for one): the check after each
    // upload still finds an upload that came in between.
    const bool go_on = locked == FtpStatus::Ok || locked == FtpStatus::Failed ||
                       locked == FtpStatus::NotFound || locked == FtpStatus::NoSpace;
    NoteRefusal(locked);
    Step step = go_on ? TakeInLeftovers() : GiveUpOn(locked);
    for (round_ = 0; step == Step::Again && round_ <= kUploadRounds; ++round_)
        step = Round();
    if (step == Step::GiveUp) {
        std::error_code ec;
        fs::remove(temp_, ec);
        SyncResult stopped{0, given_up_};
        stopped.certificate = certificate_;
        stopped.unusable_file = result_.unusable_file;
        stopped.refusal = result_.refusal;
        stopped.kept_on_server = result_.kept_on_server;
        return stopped;
    }
    if (locked == FtpStatus::Ok && result_.uploaded) RemoveStaleUploads();
    // What the server refused on the way no longer matters once it holds the file.
    if (result_.uploaded) result_.refusal = ServerRefusal::None;
    return result_;
}

// Adds the references two tickets of the data file carry that the user was not told of, whether
// this run's merge found them or an earlier one whose program ended before the message was shown:
// the merge's own report lives no longer than the program. Sorted, each once.
void NameUntoldSharedReferences(SyncResult& result, const std::string& data_file) {
    std::vector<std::string>& shared = result.shared_references;
    const std::vector<std::string> untold = store::UntoldSharedReferences(data_file);
    shared.insert(shared.end(), untold.begin(), untold.end());
    std::sort(shared.begin(), shared.end());
    shared.erase(std::unique(shared.begin(), shared.end()), shared.end());
}

} // namespace

void SetLockWaiting(LockWaiting waiting) {
    Waiting() = std::move(waiting);
}

std::string DataFileLockPath(const std::string& account_key) {
    return DataFileUploadPath(account_key) + ".lock";
}

SyncResult SyncDataFile(IFtp& ftp, IClock& clock, IPrompts* prompts, const std::string& data_file,
                        const std::string& account_key, bool upload, const LocalChange& change) {
    if (data_file.empty()) return SyncResult{0, SyncOutcome::Failed};
    std::error_code ec;
    // The debt is written down before the transfers begin: a program ended in the middle of them
    // (the window closed while the upload ran beside it) pays it at the next start.
    if (upload && fs::is_regular_file(data_file, ec) && !SetOwed(data_file, true)) {
        SyncResult unmarked{0, SyncOutcome::Failed};
        unmarked.unusable_file = OwedMark(data_file);
        NameUntoldSharedReferences(unmarked, data_file);
        return unmarked;
    }
    SyncRun run(ftp, clock, prompts, data_file, account_key, change,
                upload || UploadOwed(data_file));
    SyncResult result = run.Run();
    // A data file that could not be rewritten (its own new copy refused, the folder full or
    // read-only) is named, as a file beside it is: the user learns which file and why.
    if (result.outcome == SyncOutcome::Failed && result.unusable_file.empty() &&
        WriteFaultOf(data_file) != WriteFault::None)
        result.unusable_file = data_file;
    // Without the server the change is made on the local file alone.
    run.RecordTicketLocally();
    // The server did not get what it should have: the next save or start tries again.
    if (!result.uploaded && run.Owed() && fs::is_regular_file(data_file, ec) &&
        !SetOwed(data_file, true) && result.unusable_file.empty())
        result.unusable_file = OwedMark(data_file);
    NameUntoldSharedReferences(result, data_file);
    return result;
}

} // namespace kerbolt::web
