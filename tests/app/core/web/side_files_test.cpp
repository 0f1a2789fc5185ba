// The files the program keeps beside the data file (the note of unprinted tickets, the mark of
// the server's lock, the backups) are read and written with the data file's care: one that is a
// folder, cannot be read, is cut short or meets a full disk is reported, never taken as empty and
// never a crash. The note is changed by the windows' thread and the transfer thread alike, and a
// ticket whose page may have reached the printer keeps its reference, even when the program is
// killed right after the printer took the page.
#include "app/core/session/startup.h"
#include "app/core/store/ini_file.h"
#include "app/core/store/records.h"
#include "app/core/store/told_references.h"
#include "app/core/store/unprinted_tickets.h"
#include "app/core/texts/desktop_texts.h"
#include "app/core/ticket/ticket_save.h"
#include "app/core/web/data_transfers.h"
#include "app/platform/file_replace.h"
#include "tests/support/child_process.h"
#include "tests/support/data_file_sample.h"
#include "tests/support/fake_ports.h"
#include "tests/support/real_clock.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <dlfcn.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

// A full disk at a chosen write: every file the program writes is flushed to the disk before it
// takes the file's place, and the flush is where a full disk shows. Counting down to the write
// that fails, -1 for none.
std::atomic<int> flushes_before_full{-1};
std::atomic<int> flushes_made{0};
// What the failing flush says: a full disk, or a disk that turned read-only.
std::atomic<int> flush_error{ENOSPC};
// When set, every flush of a file whose path begins so fails as well: one file's own writes.
std::atomic<const char*> refused_prefix{nullptr};

bool Refused(int fd) {
    const char* prefix = refused_prefix.load();
    if (prefix == nullptr) return false;
    char name[4096];
    const ssize_t n =
        ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), name, sizeof name - 1);
    return n > 0 && std::string_view(name, static_cast<std::size_t>(n)).rfind(prefix, 0) == 0;
}

} // namespace

extern "C" int fsync(int fd) {
    static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    ++flushes_made;
    int left = flushes_before_full.load();
    while (left > 0 && !flushes_before_full.compare_exchange_weak(left, left - 1)) {
    }
    if (left == 0 || Refused(fd)) {
        errno = flush_error.load();
        return -1;
    }
    return real(fd);
}

namespace kerbolt::web {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

constexpr const char* kKey = "000NZFAP"; // the key of a@b.ch
constexpr const char* kRemote = "web/ctrl/KB/000NZFAP";

// The disk is full from the `nth` write on (counting from 0) until the end of the scope; with
// `error` it fails as that says instead (EROFS: the disk turned read-only).
class FullDisk {
public:
    explicit FullDisk(int nth, int error = ENOSPC) {
        flush_error = error;
        flushes_before_full = nth;
    }
    ~FullDisk() {
        flushes_before_full = -1;
        flush_error = ENOSPC;
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
};

// Every write of the file whose path begins with `prefix` fails for lack of room until the end
// of the scope; the others go through. An empty prefix refuses nothing.
class FullFor {
public:
    explicit FullFor(std::string prefix) : prefix_(std::move(prefix)) {
        if (!prefix_.empty()) refused_prefix = prefix_.c_str();
    }
    ~FullFor() { refused_prefix = nullptr; }
    FullFor(const FullFor&) = delete;
    FullFor& operator=(const FullFor&) = delete;

private:
    std::string prefix_;
};

// One computer's data folder with the account, a spot and two tickets, and the server's copy.
struct Computer {
    explicit Computer(const std::string& folder)
        : state(testing_support::SampleAccountState(folder, 1)) {
        fs::create_directories(folder);
        EXPECT_TRUE(store::WriteAccount(state.DataFile, "a@b.ch", "secret1"));
        EXPECT_TRUE(store::WritePlaces(state.DataFile, {{"A1", "Rue du Lac 1", "0"}}));
        EXPECT_TRUE(testing_support::WriteSampleTickets(state.DataFile, 2));
    }
    ticket::ClaimedTicket Record(testing_support::MemoryFtp& ftp, const std::string& plates,
                                 int minute) const {
        return ticket::TicketClaim(state, {0, plates}, {2026, 12, 11, 9, minute, 0})
            .Run(ftp, testing_support::RealClock());
    }
    std::string File() const { return state.DataFile; }
    store::State state;
};

// `a`'s file on the server, then a ticket of the other computer `b` on top of it: a's next
// synchronisation merges it, rewriting the data file, keeping a dated copy and a new base.
void BehindAnother(testing_support::MemoryFtp& ftp, const Computer& a, const Computer& b) {
    ASSERT_TRUE(
        SyncDataFile(ftp, testing_support::RealClock(), nullptr, a.File(), kKey, /*upload=*/true)
            .uploaded);
    ASSERT_TRUE(b.Record(ftp, "GE 1", 1).saved.uploaded);
}

bool Names(const std::vector<store::TicketIdentity>& note, const std::string& plates) {
    return std::any_of(note.begin(), note.end(),
                       [&](const store::TicketIdentity& t) { return t.plates == plates; });
}

// The windows' thread hands tickets to the printer and lets them go from the note while the
// transfer thread notes new ones, each under the data file's lock: the note ends naming exactly
// the tickets not printed, none lost and none left.
TEST(UnprintedNote, ThePrintsAndTheRecordsOfTwoThreadsLoseNothing) {
    TempDir dir;
    const Computer a(dir.File("a"));
    testing_support::MemoryFtp ftp;
    ftp.status = FtpStatus::Unreachable; // each claim records on the local file alone
    constexpr int kTickets = 120;
    std::vector<ticket::ClaimedTicket> printing;
    for (int i = 0; i < kTickets; ++i) {
        printing.push_back(a.Record(ftp, "P " + std::to_string(i), i % 60));
        ASSERT_TRUE(printing.back().saved.written);
    }
    std::vector<ticket::ClaimedTicket> recorded(kTickets);
    std::thread worker([&] {
        for (int i = 0; i < kTickets; ++i)
            recorded[static_cast<std::size_t>(i)] = a.Record(ftp, "R " + std::to_string(i), i % 60);
    });
    for (const ticket::ClaimedTicket& t : printing) {
        EXPECT_TRUE(ticket::TicketHandedOver(a.File(), t.draft.record));
        EXPECT_TRUE(ticket::TicketPrinted(a.File(), t.draft.record));
    }
    worker.join();
    std::vector<store::TicketIdentity> expected;
    for (const ticket::ClaimedTicket& t : recorded) {
        ASSERT_TRUE(t.saved.written);
        expected.push_back(ticket::Identity(t.draft.record));
    }
    EXPECT_EQ(store::ReadUnprinted(a.File()), expected);
}

// Lines of the note that this release does not read (another fifth field, more or fewer fields:
// a later release's, or changed by hand) are written back as they stand by every change of the
// note, and name no ticket that could be given another reference.
TEST(UnprintedNote, LinesItDoesNotReadOutliveEveryChange) {
    TempDir dir;
    const Computer a(dir.File("a"));
    const std::vector<std::string> unknown = {
        "002DZ21H-7\tGE 7\t11.12.2026\t09:07\tx",
        "002DZ21H-8\tGE 8\t11.12.2026\t09:08\tn\tlater",
        "002DZ21H-9\tGE 9\t11.12.2026",
    };
    std::string note = "002DZ21H-1\tGE 1\t11.12.2026\t09:01\tn\n";
    for (const std::string& line : unknown)
        note += line + "\n";
    WriteFileBytes(store::UnprintedNotePath(a.File()), note);
    const store::TicketIdentity added{"002DZ21H-2", "GE 2", "11.12.2026", "09:02"};
    const auto keeps_unknown = [&](const char* step) {
        const std::string bytes = ReadFileBytes(store::UnprintedNotePath(a.File()));
        for (const std::string& line : unknown)
            EXPECT_NE(bytes.find(line + "\n"), std::string::npos) << step << ": " << line;
        for (const store::TicketIdentity& t : store::Renumberable(a.File()))
            EXPECT_TRUE(t.plates == "GE 1" || t.plates == "GE 2") << step << ": " << t.plates;
    };
    ASSERT_TRUE(store::NoteUnprinted(a.File(), added));
    keeps_unknown("noted");
    ASSERT_TRUE(store::NoteHandedOver(a.File(), added));
    keeps_unknown("handed over");
    const std::vector<store::RenumberedTicket> renumbered = {
        {"002DZ21H-1", "002DZ21H-3", "GE 1", "11.12.2026", "09:01", "INDEMNITE1"}};
    ASSERT_TRUE(store::NoteRenumbered(a.File(), renumbered));
    keeps_unknown("renumbered");
    ASSERT_TRUE(store::ForgetFormerReferences(a.File(), renumbered));
    keeps_unknown("former reference forgotten");
    ASSERT_TRUE(store::NotePrinted(a.File(), added));
    keeps_unknown("printed");
    bool written = false;
    store::SettleNote(a.File(), written);
    ASSERT_TRUE(written);
    keeps_unknown("settled");
    // The ticket never handed over stays, as told, under its new reference.
    const store::UnprintedNote settled = store::ReadNote(a.File());
    ASSERT_EQ(settled.tickets.size(), 1u);
    EXPECT_EQ(settled.tickets[0].ticket.reference, "002DZ21H-3");
    EXPECT_TRUE(settled.tickets[0].told);
    EXPECT_EQ(store::ReadNote(a.File()).unknown_lines, unknown);
}

// Under a file-creation mask that lets everybody read and write, every file and folder a print
// leaves beside the account's data (the data folder, the data file, the copy last agreed with the
// server, the note, the mark of an upload owed, the dated copies) is its owner's alone.
TEST(SideFiles, EverythingBesideTheAccountIsTheOwnersAlone) {
    TempDir dir;
    const mode_t users_mask = ::umask(0);
    ASSERT_TRUE(MakePrivateFolder(dir.File("a")));
    const Computer a(dir.File("a"));
    const Computer b(dir.File("b"));
    testing_support::MemoryFtp ftp;
    ASSERT_TRUE(
        SyncDataFile(ftp, testing_support::RealClock(), nullptr, a.File(), kKey, /*upload=*/true)
            .uploaded);
    // B's ticket makes A's next print merge and rewrite its file, after a dated copy.
    EXPECT_TRUE(b.Record(ftp, "VD 1", 1).saved.uploaded);
    EXPECT_TRUE(a.Record(ftp, "GE 1", 1).saved.uploaded);
    ftp.status = FtpStatus::Unreachable;
    EXPECT_TRUE(a.Record(ftp, "GE 2", 2).saved.written);
    ::umask(users_mask);
    ASSERT_TRUE(UploadOwed(a.File()));
    const auto mode_of = [](const fs::path& path) {
        return fs::status(path).permissions() & fs::perms::all;
    };
    EXPECT_EQ(mode_of(dir.File("a")), fs::perms::owner_all);
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir.File("a"))) {
        names.push_back(fs::relative(entry.path(), dir.File("a")).string());
        EXPECT_EQ(mode_of(entry.path()), entry.is_directory()
                                             ? fs::perms::owner_all
                                             : fs::perms::owner_read | fs::perms::owner_write)
            << entry.path();
    }
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 7u);
    EXPECT_EQ(names[0], kKey);
    EXPECT_EQ(names[1], std::string(kKey) + ".agreed");
    EXPECT_EQ(names[2], std::string(kKey) + ".mine");
    EXPECT_EQ(names[3], std::string(kKey) + ".unprinted");
    EXPECT_EQ(names[4], std::string(kKey) + ".unsynced");
    EXPECT_EQ(names[5], "backups");
    EXPECT_EQ(names[6].rfind("backups/", 0), 0u);
}

// A mark of an upload owed that cannot be written (a folder in its place) is named, whether the
// upload was asked for or a ticket made it owed: the program would otherwise forget at its next
// start that the server lacks the change.
TEST(SideFiles, AnOwedMarkThatCannotBeWrittenIsNamed) {
    TempDir dir;
    const Computer a(dir.File("a"));
    testing_support::MemoryFtp ftp;
    ftp.status = FtpStatus::Unreachable;
    fs::create_directories(OwedMark(a.File()) + "/in the way");
    const SyncResult sync =
        SyncDataFile(ftp, testing_support::RealClock(), nullptr, a.File(), kKey, /*upload=*/true);
    EXPECT_FALSE(sync.uploaded);
    EXPECT_EQ(sync.unusable_file, OwedMark(a.File()));
    const ticket::ClaimedTicket claimed = a.Record(ftp, "GE 3", 3);
    EXPECT_TRUE(claimed.saved.written);
    EXPECT_EQ(claimed.unusable_file, OwedMark(a.File()));
}

// A link in the owed mark's place is no mark: owing replaces it with the mark, a plain file of
// the data folder, and the file it pointed to is neither made nor written; the debt is read and
// paid there. A folder in its place is no mark either, and is named.
TEST(SideFiles, AnOwedMarkIsAPlainFileNeverALinkInItsPlace) {
    TempDir dir;
    const Computer a(dir.File("a"));
    fs::create_directories(dir.File("elsewhere"));
    const std::string target = dir.File("elsewhere/mark");
    fs::create_symlink(target, OwedMark(a.File()));
    testing_support::MemoryFtp ftp;
    ftp.status = FtpStatus::Unreachable;
    EXPECT_TRUE(
        SyncDataFile(ftp, testing_support::RealClock(), nullptr, a.File(), kKey, /*upload=*/true)
            .unusable_file.empty());
    EXPECT_FALSE(fs::is_symlink(OwedMark(a.File())));
    EXPECT_TRUE(fs::is_regular_file(OwedMark(a.File())));
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(UploadOwed(a.File()));
    // Owed again, over the mark already there.
    EXPECT_TRUE(OweUpload(a.File()));

    ftp.status = FtpStatus::Ok;
    ftp.files[kRemote] = ReadFileBytes(a.File());
    EXPECT_TRUE(
        SyncDataFile(ftp, testing_support::RealClock(), nullptr, a.File(), kKey, /*upload=*/false)
            .uploaded);
    EXPECT_FALSE(UploadOwed(a.File()));
    EXPECT_FALSE(fs::exists(fs::symlink_status(OwedMark(a.File()))));
    EXPECT_FALSE(fs::exists(target));

    fs::create_directories(OwedMark(a.File()));
    EXPECT_FALSE(OweUpload(a.File()));
}

// What another user of the computer could have planted in a data folder an earlier release left
// open to all: a link in the place of each file of the account (the data file, the agreed copy,
// the note of unprinted tickets, the lock's mark, the owed mark, the note of references told) and
// of the backups' folder,
// pointing to a file of the user's or to nothing yet. A print and a synchronisation write each
// file as a plain file of the data folder, its owner's alone: what a link pointed to stays as it
// was, and nothing is made outside the data folder.
TEST(AccountFiles, APlantedLinkIsReplacedNeverFollowed) {
    struct Case {
        const char* name; // beside the data file: its name and this
        bool target_there;
    };
    std::vector<Case> cases;
    for (const char* name :
         {"", ".agreed", ".unprinted", ".locked", ".unsynced", ".told", "/backups"}) {
        cases.push_back({name, true});
        cases.push_back({name, false});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.target_there ? ", to a file" : ", to nothing"));
        TempDir dir;
        const Computer a(dir.File("a"));
        testing_support::MemoryFtp ftp;
        const Computer b(dir.File("b"));
        BehindAnother(ftp, a, b);
        ASSERT_TRUE(a.Record(ftp, "VD 1", 2).saved.uploaded);
        ASSERT_TRUE(b.Record(ftp, "GE 2", 3).saved.uploaded);

        const bool folder = std::string(c.name) == "/backups";
        const std::string planted =
            folder ? BackupFolder(a.File()) : a.File() + std::string(c.name);
        const std::string outside = dir.File("outside");
        fs::create_directories(outside);
        const std::string target = outside + (folder ? "/folder" : "/file");
        if (c.target_there && folder) fs::create_directories(target);
        if (c.target_there && !folder) {
            // What the file held, or a file of the user's where there was none.
            const std::optional<std::string> held = store::ReadFileBytes(planted);
            WriteFileBytes(target, held ? *held : std::string("the user's own"));
        }
        fs::remove_all(planted);
        fs::create_symlink(target, planted);
        const auto snapshot = [&] {
            std::map<std::string, std::string> found;
            for (const auto& entry : fs::recursive_directory_iterator(outside)) {
                found[entry.path().string()] =
                    entry.is_regular_file() ? ReadFileBytes(entry.path().string()) : "folder";
            }
            return found;
        };
        const std::map<std::string, std::string> before = snapshot();

        const ticket::ClaimedTicket claimed = a.Record(ftp, "VD 2", 4);
        EXPECT_TRUE(claimed.saved.written);
        EXPECT_TRUE(claimed.saved.uploaded) << claimed.unusable_file;
        EXPECT_TRUE(ticket::TicketHandedOver(a.File(), claimed.draft.record));
        ASSERT_TRUE(b.Record(ftp, "GE 3", 5).saved.uploaded);
        EXPECT_TRUE(SyncDataFile(ftp, testing_support::RealClock(), nullptr, a.File(), kKey,
                                 /*upload=*/true)
                        .uploaded);
        // The note of references told, written as the window writes it once it showed one.
        EXPECT_TRUE(store::NoteSharedReferencesTold(a.File(), {claimed.saved.reference}));

        EXPECT_EQ(snapshot(), before);
        // Each name holds a plain file (or folder) of the data folder, or nothing.
        for (const std::string& suffix :
             {"", ".agreed", ".unprinted", ".locked", ".unsynced", ".told"}) {
            const fs::path path = a.File() + suffix;
            const fs::file_status status = fs::symlink_status(path);
            if (!fs::exists(status)) continue;
            EXPECT_TRUE(fs::is_regular_file(status)) << suffix;
            struct stat st {};
            ASSERT_EQ(::lstat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0600u) << suffix;
        }
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(BackupFolder(a.File()))));
        EXPECT_FALSE(fs::is_empty(BackupFolder(a.File())));
        // The data file holds every ticket, and the note the ticket handed over.
        std::set<std::string> plates;
        for (const store::IndemniteRecord& r : store::ReadIndemnites(a.File()))
            plates.insert(r.nPlaques);
        EXPECT_EQ(plates, (std::set<std::string>{"VD 100", "VD 101", "GE 1", "VD 1", "GE 2", "VD 2",
                                                 "GE 3"}));
        EXPECT_TRUE(Names(store::ReadUnprinted(a.File()), "VD 2"));
    }
}

// A data folder an earlier release left open to every user (or to the group) is its owner's alone
// once the program has started, and so is the backups' folder once a synchronisation wrote in it;
// a data folder the user linked elsewhere is closed where it is.
TEST(AccountFiles, AFolderLeftOpenIsClosedAtStart) {
    struct Case {
        const char* what;
        fs::perms mode;
        bool linked;
    };
    const Case cases[] = {
        {"open to all", fs::perms::all, false},
        {"open to the group", fs::perms::owner_all | fs::perms::group_all, false},
        {"readable by all",
         fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read |
             fs::perms::group_exec | fs::perms::others_exec,
         false},
        {"open to all, linked", fs::perms::all, true},
    };
    const auto mode_of = [](const std::string& path) {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0);
        return st.st_mode & 07777;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string real = dir.File("real");
        const Computer a(real);
        const std::string folder = c.linked ? dir.File("linked") : real;
        if (c.linked) fs::create_directory_symlink(real, folder);
        testing_support::MemoryFtp ftp;
        const Computer b(dir.File("b"));
        ASSERT_TRUE(b.Record(ftp, "GE 1", 1).saved.uploaded);
        ASSERT_TRUE(store::SaveLanguage(PathIn(folder, "Param.ini"), 1));
        ASSERT_TRUE(store::SaveRememberedMail(PathIn(folder, "Param.ini"), "a@b.ch"));
        fs::create_directories(BackupFolder(a.File()));
        fs::permissions(real, c.mode);
        fs::permissions(BackupFolder(a.File()), c.mode);

        testing_support::FixedPaths paths(folder, dir.File("tmp"));
        store::State started;
        testing_support::RecordingPrompts prompts;
        const session::StartupDecision decision =
            session::Main(started, paths, ftp, testing_support::RealClock(), prompts);
        EXPECT_TRUE(decision.error.empty());
        EXPECT_EQ(mode_of(real), 0700u);
        ASSERT_TRUE(decision.sync.has_value());
        EXPECT_EQ(decision.sync->outcome, SyncOutcome::Merged);
        EXPECT_EQ(mode_of(BackupFolder(a.File())), 0700u);
        EXPECT_TRUE(fs::is_symlink(folder) == c.linked);
    }
}

// A data folder that is full or that turned read-only, or a data file whose own new copy the disk
// refuses: a print records nothing it could not note, and the start-up goes on; each names the
// file that refused and why, in every language, not only that the record was not saved.
TEST(AccountFiles, AFullOrReadOnlyFolderNamesTheFileAndTheCause) {
    struct Case {
        const char* what;
        int error;           // what the disk says to each write
        bool data_file_only; // only the data file's own writes fail
        WriteFault fault;
    };
    const Case cases[] = {
        {"the folder full", ENOSPC, false, WriteFault::DiskFull},
        {"the folder read-only", EROFS, false, WriteFault::NotAllowed},
        {"the data file's own copy refused", ENOSPC, true, WriteFault::DiskFull},
    };
    // Words each language names the cause with.
    const std::map<WriteFault, std::vector<std::string>> named = {
        {WriteFault::DiskFull,
         {"le disque est plein", "das Laufwerk ist voll", "the disk is full", "il disco è pieno"}},
        {WriteFault::NotAllowed,
         {"en lecture seule", "schreibgeschützt", "is read-only", "di sola lettura"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const Computer a(dir.File("a"));
        testing_support::MemoryFtp ftp;
        const Computer b(dir.File("b"));
        BehindAnother(ftp, a, b);
        ASSERT_TRUE(store::SaveLanguage(dir.File("a/Param.ini"), 1));
        ASSERT_TRUE(store::SaveRememberedMail(dir.File("a/Param.ini"), "a@b.ch"));
        const std::string before = ReadFileBytes(a.File());

        const FullDisk full(c.data_file_only ? -1 : 0, c.error);
        const FullFor own_copy(c.data_file_only ? (fs::canonical(a.File()).string() + ".~tmp")
                                                : std::string());
        const ticket::ClaimedTicket claimed = a.Record(ftp, "VD 1", 2);
        testing_support::FixedPaths paths(dir.File("a"), dir.File("tmp"));
        store::State started;
        testing_support::RecordingPrompts prompts;
        const session::StartupDecision decision =
            session::Main(started, paths, ftp, testing_support::RealClock(), prompts);

        EXPECT_FALSE(claimed.saved.written);
        EXPECT_EQ(ReadFileBytes(a.File()), before);
        for (const std::string& told : {claimed.unusable_file, decision.unusable_file}) {
            if (c.data_file_only) {
                EXPECT_EQ(told, a.File());
            } else {
                EXPECT_EQ(fs::path(told).parent_path(), fs::path(a.File()).parent_path()) << told;
            }
            EXPECT_EQ(WriteFaultOf(told), c.fault) << told;
            for (int language = 1; language <= 4; ++language) {
                const std::string message = texts::FileNotUsableMessage(language, told);
                EXPECT_NE(message.find(told), std::string::npos) << message;
                EXPECT_NE(message.find(named.at(c.fault)[static_cast<std::size_t>(language - 1)]),
                          std::string::npos)
                    << message;
            }
        }
    }
}

// What stands in the way of a side file, as the user may meet it.
enum class Fault { Folder, NoRight };

void Plant(Fault fault, const std::string& path) {
    if (fault == Fault::Folder) {
        fs::create_directories(path + "/inside");
        return;
    }
    WriteFileBytes(path, "0123456789abcdef");
    fs::permissions(path, fs::perms::none);
}

// A folder where the note or the lock's mark belongs, or a file there the user may not read:
// a print records nothing it could not note and says which file is in the way; the start-up names
// it; the file is left as it was found; nothing crashes.
TEST(SideFiles, AFolderOrAnUnreadableFileIsReportedAndLeftAsItIs) {
    struct Case {
        const char* name;
        const char* suffix;
        Fault fault;
    };
    const Case cases[] = {
        {"the note, a folder", ".unprinted", Fault::Folder},
        {"the note, not readable", ".unprinted", Fault::NoRight},
        {"the lock's mark, a folder", ".locked", Fault::Folder},
        {"the lock's mark, not readable", ".locked", Fault::NoRight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The superuser reads whatever the rights say: only a folder stands in its way.
        if (c.fault == Fault::NoRight && geteuid() == 0) continue;
        TempDir dir;
        const Computer a(dir.File("a"));
        testing_support::MemoryFtp ftp;
        ASSERT_TRUE(SyncDataFile(ftp, testing_support::RealClock(), nullptr, a.File(), kKey,
                                 /*upload=*/true)
                        .uploaded);
        const std::string side = a.File() + c.suffix;
        Plant(c.fault, side);
        const std::string before = ReadFileBytes(a.File());

        const ticket::ClaimedTicket claimed = a.Record(ftp, "VD 9", 1);
        EXPECT_EQ(claimed.unusable_file, side);
        if (std::string(c.suffix) == ".unprinted") {
            // Without the note, a page could reach the printer with nobody knowing: no record.
            EXPECT_FALSE(claimed.saved.written);
            EXPECT_EQ(ReadFileBytes(a.File()), before);
        } else {
            // Without the mark the server is left alone: the ticket is recorded as without it.
            EXPECT_TRUE(claimed.saved.written);
            EXPECT_FALSE(claimed.saved.uploaded);
            EXPECT_TRUE(ftp.folders.empty());
            EXPECT_EQ(ftp.lock_calls, 1); // the upload above
            EXPECT_TRUE(UploadOwed(a.File()));
        }
        const SyncResult sync = SyncDataFile(ftp, testing_support::RealClock(), nullptr, a.File(),
                                             kKey, /*upload=*/false);
        if (std::string(c.suffix) == ".locked") EXPECT_EQ(sync.unusable_file, side);
        testing_support::FixedPaths paths(dir.File("a"), dir.File("tmp"));
        ASSERT_TRUE(store::SaveLanguage(dir.File("a/Param.ini"), 1));
        ASSERT_TRUE(store::SaveRememberedMail(dir.File("a/Param.ini"), "a@b.ch"));
        store::State started;
        testing_support::RecordingPrompts prompts;
        const session::StartupDecision decision =
            session::Main(started, paths, ftp, testing_support::RealClock(), prompts);
        EXPECT_EQ(decision.unusable_file, side);
        if (c.fault == Fault::Folder)
            EXPECT_TRUE(fs::is_directory(side + "/inside"));
        else
            fs::permissions(side, fs::perms::owner_all);
    }
}

// The note and the lock's mark cut at every byte (damage from outside: the program replaces them
// whole): the lines before the cut still name their tickets, a print goes on, nothing crashes.
TEST(SideFiles, ANoteOrAMarkCutAtEveryByteKeepsItsWholeLines) {
    TempDir dir;
    const Computer a(dir.File("a"));
    testing_support::MemoryFtp ftp;
    ftp.status = FtpStatus::Unreachable;
    ASSERT_TRUE(a.Record(ftp, "VD 1", 1).saved.written);
    ASSERT_TRUE(a.Record(ftp, "VD 2", 2).saved.written);
    const ticket::ClaimedTicket third = a.Record(ftp, "VD 3", 3);
    ASSERT_TRUE(ticket::TicketHandedOver(a.File(), third.draft.record));
    const std::string note = ReadFileBytes(store::UnprintedNotePath(a.File()));
    const std::string data = ReadFileBytes(a.File());
    const std::string mark = "0123456789abcdef";
    ftp.status = FtpStatus::Ok;
    for (std::size_t cut = 0; cut <= note.size(); ++cut) {
        SCOPED_TRACE("the note cut at " + std::to_string(cut));
        WriteFileBytes(a.File(), data);
        WriteFileBytes(store::UnprintedNotePath(a.File()), note.substr(0, cut));
        const std::size_t whole_lines = static_cast<std::size_t>(
            std::count(note.begin(), note.begin() + static_cast<std::ptrdiff_t>(cut), '\n'));
        const store::UnprintedNote read = store::ReadNote(a.File());
        EXPECT_TRUE(read.readable);
        EXPECT_EQ(read.tickets.size(), whole_lines);
        const ticket::ClaimedTicket claimed = a.Record(ftp, "GE 4", 4);
        EXPECT_TRUE(claimed.saved.written);
        EXPECT_TRUE(claimed.unusable_file.empty());
        EXPECT_EQ(store::ReadNote(a.File()).tickets.size(), whole_lines + 1);
        EXPECT_TRUE(ticket::TicketPrinted(a.File(), claimed.draft.record));
    }
    for (std::size_t cut = 0; cut <= mark.size(); ++cut) {
        SCOPED_TRACE("the mark cut at " + std::to_string(cut));
        WriteFileBytes(a.File() + ".locked", mark.substr(0, cut));
        const SyncResult sync = SyncDataFile(ftp, testing_support::RealClock(), nullptr, a.File(),
                                             kKey, /*upload=*/true);
        EXPECT_TRUE(sync.uploaded);
        EXPECT_TRUE(sync.unusable_file.empty());
        EXPECT_TRUE(ftp.folders.empty());
        EXPECT_FALSE(fs::exists(a.File() + ".locked"));
    }
}

// A full disk at each write of a print and of the next start-up, one write after another: every
// failure is reported (no record, no hand-over, the file named), a ticket recorded is never
// missing from the note until its page went to the printer, and nothing crashes.
TEST(SideFiles, AFullDiskAtEachWriteIsReportedAndLosesNoNote) {
    // The writes one print and one start make, counted on a disk with room.
    const auto run = [](const std::string& folder, int full_at, std::string& told) {
        fs::remove_all(folder);
        Computer a(folder + "/a");
        testing_support::MemoryFtp ftp;
        {
            EXPECT_TRUE(SyncDataFile(ftp, testing_support::RealClock(), nullptr, a.File(), kKey,
                                     /*upload=*/true)
                            .uploaded);
            // Another computer's ticket on the server: the merge rewrites the file and keeps a
            // dated copy first.
            Computer b(folder + "/b");
            EXPECT_TRUE(b.Record(ftp, "GE 1", 1).saved.uploaded);
        }
        flushes_made = 0;
        const FullDisk full(full_at);
        const ticket::ClaimedTicket claimed = a.Record(ftp, "VD 1", 2);
        bool handed = false;
        bool printed = false;
        if (claimed.saved.written) {
            handed = ticket::TicketHandedOver(a.File(), claimed.draft.record);
            if (handed) printed = ticket::TicketPrinted(a.File(), claimed.draft.record);
            if (!handed) ticket::TicketNotHandedOver(claimed.draft.record);
        }
        told = claimed.unusable_file;
        const std::vector<store::TicketIdentity> note = store::ReadUnprinted(a.File());
        if (!claimed.saved.written) {
            // Refused: nothing of the ticket is recorded.
            for (const store::IndemniteRecord& r : store::ReadIndemnites(a.File()))
                EXPECT_NE(r.nPlaques, "VD 1");
        } else if (!printed) {
            // Recorded and not let go: the note still names it, as handed over once it was.
            EXPECT_TRUE(Names(note, "VD 1"));
            const store::UnprintedNote read = store::ReadNote(a.File());
            for (const store::NotedTicket& n : read.tickets)
                if (n.ticket.plates == "VD 1") EXPECT_EQ(n.handed_over, handed);
        } else {
            EXPECT_FALSE(Names(note, "VD 1"));
        }
        // The other computer's ticket is never lost, whatever was written.
        bool theirs = false;
        for (const store::IndemniteRecord& r : store::ReadIndemnites(a.File()))
            theirs = theirs || r.nPlaques == "GE 1";
        EXPECT_TRUE(theirs || !claimed.saved.uploaded);
        return flushes_made.load();
    };
    TempDir dir;
    std::string told;
    const int writes = run(dir.File("room"), -1, told);
    EXPECT_TRUE(told.empty());
    ASSERT_GT(writes, 4);
    for (int k = 0; k < writes; ++k) {
        SCOPED_TRACE("the disk full from write " + std::to_string(k));
        run(dir.File("full"), k, told);
    }
}

// A failing dated copy stops the rewrite: the local file stays as it was, and the folder of the
// copies is named.
TEST(SideFiles, NoRewriteWithoutItsDatedCopy) {
    TempDir dir;
    const Computer a(dir.File("a"));
    const Computer b(dir.File("b"));
    testing_support::MemoryFtp ftp;
    ASSERT_TRUE(
        SyncDataFile(ftp, testing_support::RealClock(), nullptr, a.File(), kKey, /*upload=*/true)
            .uploaded);
    ASSERT_TRUE(b.Record(ftp, "GE 1", 1).saved.uploaded);
    WriteFileBytes(BackupFolder(a.File()), "a file where the folder belongs");
    const std::string before = ReadFileBytes(a.File());
    const SyncResult sync =
        SyncDataFile(ftp, testing_support::RealClock(), nullptr, a.File(), kKey, /*upload=*/false);
    EXPECT_EQ(sync.outcome, SyncOutcome::Failed);
    EXPECT_EQ(sync.unusable_file, BackupFolder(a.File()));
    EXPECT_EQ(ReadFileBytes(a.File()), before);
}

// The server that counts the signs of life and lets the download wait for two of them.
class ThrowingSigns : public testing_support::MemoryFtp {
public:
    FtpStatus RenameFolder(const std::string&, const std::string&) override {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            ++signs_;
        }
        seen_.notify_all();
        throw std::runtime_error("the connection went");
    }
    FtpStatus Download(const std::string& remote, const std::string& local) override {
        std::unique_lock<std::mutex> lock(mutex_);
        seen_.wait(lock, [this] { return signs_ >= 2; });
        lock.unlock();
        return MemoryFtp::Download(remote, local);
    }
    long StaleSeconds() const override { return 1; }

private:
    std::mutex mutex_;
    std::condition_variable seen_;
    int signs_ = 0;
};

// A sign of life that throws ends neither the signs nor the program: the synchronisation goes on
// and gives the lock back.
TEST(ServerLockSigns, AFailingSignOfLifeEndsNothing) {
    TempDir dir;
    const Computer a(dir.File("a"));
    ThrowingSigns ftp;
    ftp.files[kRemote] = ReadFileBytes(a.File());
    const SyncResult sync =
        SyncDataFile(ftp, testing_support::RealClock(), nullptr, a.File(), kKey, /*upload=*/true);
    EXPECT_TRUE(sync.uploaded);
    EXPECT_TRUE(ftp.folders.empty());
}

// A lock whose signs of life cannot be started (no thread to be had) is given back at once, not
// left to go stale; the ticket is recorded as without the server.
TEST(ServerLockSigns, ALockThatCannotShowItselfAliveIsGivenBackAtOnce) {
    TempDir dir;
    const Computer a(dir.File("a"));
    const testing_support::ChildEnd end = testing_support::RunInChild([&] {
        testing_support::MemoryFtp ftp;
        ftp.files[kRemote] = ReadFileBytes(a.File());
        // The superuser is held by no limit of threads: the child becomes another user first.
        if (geteuid() == 0) {
            for (const auto& entry : fs::recursive_directory_iterator(dir.Path()))
                if (::chown(entry.path().c_str(), 65534, 65534) != 0) return 10;
            if (::chown(dir.Path().c_str(), 65534, 65534) != 0 || setgid(65534) != 0 ||
                setuid(65534) != 0)
                return 11;
        }
        const rlimit none{0, 0};
        if (setrlimit(RLIMIT_NPROC, &none) != 0) return 12;
        const ticket::ClaimedTicket claimed = a.Record(ftp, "VD 5", 5);
        if (!ftp.folders.empty()) return 13;
        if (ftp.lock_calls != 1) return 14;
        if (!claimed.saved.written || claimed.saved.uploaded) return 15;
        return 0;
    });
    ASSERT_TRUE(end.exited);
    EXPECT_EQ(end.code, 0);
}

// Computer A prints without the server and its program is killed right after the printer took
// the page, before the note lets the ticket go; computer B prints A's number meanwhile. At A's
// next start A's ticket keeps the reference on its paper (it may well be printed), both records
// stay on the server, and the shared reference is named. A ticket recorded and killed before its
// page was handed over takes a free reference instead, and one whose number nobody took keeps
// it, the user told once that nothing was printed for it. A note the previous release wrote says
// nothing of the hand-over: its ticket may be on paper, and is kept as one the printer took.
TEST(KilledPrint, APageThePrinterTookKeepsItsReference) {
    struct Case {
        const char* name;
        bool page_taken;       // killed after the printer took the page, else before hand-over
        bool number_taken;     // B prints A's number meanwhile
        bool previous_release; // the note's line as the previous release wrote it
    };
    const Case cases[] = {
        {"taken by the printer, number taken", true, true, false},
        {"never handed over, number taken", false, true, false},
        {"never handed over, number free", false, false, false},
        {"taken by the printer, number free", true, false, false},
        {"noted by the previous release, number taken", false, true, true},
        {"noted by the previous release, number free", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const Computer a(dir.File("a"));
        const Computer b(dir.File("b"));
        testing_support::MemoryFtp ftp;
        ASSERT_TRUE(SyncDataFile(ftp, testing_support::RealClock(), nullptr, a.File(), kKey,
                                 /*upload=*/true)
                        .uploaded);
        const std::string paper = dir.File("paper");
        const testing_support::ChildEnd end = testing_support::RunInChild([&] {
            testing_support::MemoryFtp unreachable;
            unreachable.status = FtpStatus::Unreachable;
            const ticket::ClaimedTicket claimed = a.Record(unreachable, "FR 5", 5);
            if (!claimed.saved.written) return 3;
            if (c.page_taken) {
                if (!ticket::TicketHandedOver(a.File(), claimed.draft.record)) return 4;
                // The printer took the page.
                WriteFileBytes(paper, claimed.draft.record.NumIndemn);
            }
            // The program is killed here.
            raise(SIGKILL);
            return 5;
        });
        ASSERT_TRUE(end.killed) << end.code;
        std::string a_reference;
        for (const store::IndemniteRecord& r : store::ReadIndemnites(a.File()))
            if (r.nPlaques == "FR 5") a_reference = r.NumIndemn;
        ASSERT_FALSE(a_reference.empty());
        if (c.page_taken) EXPECT_EQ(ReadFileBytes(paper), a_reference);
        if (c.previous_release) {
            // The previous release wrote a ticket's four texts and no fifth field.
            const std::string path = store::UnprintedNotePath(a.File());
            std::string note = ReadFileBytes(path);
            ASSERT_EQ(std::count(note.begin(), note.end(), '\n'), 1);
            ASSERT_EQ(std::count(note.begin(), note.end(), '\t'), 4) << note;
            note.erase(note.rfind('\t'), note.size() - 1 - note.rfind('\t'));
            WriteFileBytes(path, note);
            ASSERT_EQ(store::ReadUnprinted(a.File()).size(), 1u);
            EXPECT_TRUE(store::ReadNote(a.File()).tickets.at(0).handed_over);
        }
        const bool may_be_on_paper = c.page_taken || c.previous_release;

        std::string b_reference;
        if (c.number_taken) {
            const ticket::ClaimedTicket theirs = b.Record(ftp, "GE 9", 6);
            ASSERT_TRUE(theirs.saved.uploaded);
            ASSERT_TRUE(ticket::TicketHandedOver(b.File(), theirs.draft.record));
            ASSERT_TRUE(ticket::TicketPrinted(b.File(), theirs.draft.record));
            b_reference = theirs.saved.reference;
            ASSERT_EQ(b_reference, a_reference);
        }

        // A starts again.
        testing_support::FixedPaths paths(dir.File("a"), dir.File("tmp"));
        ASSERT_TRUE(store::SaveLanguage(dir.File("a/Param.ini"), 3));
        ASSERT_TRUE(store::SaveRememberedMail(dir.File("a/Param.ini"), "a@b.ch"));
        store::State started;
        testing_support::RecordingPrompts prompts;
        const session::StartupDecision start =
            session::Main(started, paths, ftp, testing_support::RealClock(), prompts);
        ASSERT_TRUE(start.sync.has_value());
        ASSERT_TRUE(start.sync->uploaded);
        std::multimap<std::string, std::string> on_server;
        WriteFileBytes(dir.File("server"), ftp.files[kRemote]);
        for (const store::IndemniteRecord& r : store::ReadIndemnites(dir.File("server")))
            on_server.emplace(r.NumIndemn, r.nPlaques);
        std::string a_now;
        for (const auto& [reference, plates] : on_server)
            if (plates == "FR 5") a_now = reference;
        EXPECT_EQ(on_server.size(), c.number_taken ? 4u : 3u);
        if (may_be_on_paper) {
            // What the paper says stays true: A's ticket keeps it.
            EXPECT_EQ(a_now, a_reference);
            EXPECT_TRUE(start.sync->renumbered.empty());
            EXPECT_TRUE(start.never_printed.empty());
            EXPECT_EQ(start.sync->shared_references, c.number_taken
                                                         ? std::vector<std::string>{a_reference}
                                                         : std::vector<std::string>{});
        } else if (c.number_taken) {
            EXPECT_NE(a_now, a_reference);
            ASSERT_EQ(start.sync->renumbered.size(), 1u);
            EXPECT_EQ(start.sync->renumbered[0].new_reference, a_now);
            EXPECT_TRUE(start.sync->shared_references.empty());
            EXPECT_TRUE(start.never_printed.empty());
        } else {
            EXPECT_EQ(a_now, a_reference);
            ASSERT_EQ(start.never_printed.size(), 1u);
            EXPECT_EQ(start.never_printed[0].plates, "FR 5");
            EXPECT_EQ(start.never_printed[0].reference, a_reference);
        }
        // The note is settled: told once, and nothing more at the next start. A ticket never
        // handed over stays in it, as told: a paper under its reference may still turn up.
        const store::UnprintedNote settled = store::ReadNote(a.File());
        EXPECT_EQ(settled.tickets.size(), may_be_on_paper ? 0u : 1u);
        for (const store::NotedTicket& n : settled.tickets)
            EXPECT_TRUE(n.told && !n.handed_over);
        store::State again;
        const session::StartupDecision next =
            session::Main(again, paths, ftp, testing_support::RealClock(), prompts);
        EXPECT_TRUE(next.never_printed.empty());
        ASSERT_TRUE(next.sync.has_value());
        EXPECT_TRUE(next.sync->renumbered.empty());
    }
}

} // namespace
} // namespace kerbolt::web
