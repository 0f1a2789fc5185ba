// The edges of the data file's synchronisation that two computers of one account meet: a ticket
// recorded and never printed whose number another computer printed meanwhile, a reference printed
// on two tickets and told to the user whatever became of the program that merged them, the
// references after a moved ticket, and a server copy that an upload broken off left empty or cut
// at its start. The facts are read back through the record readers and the note's own reader.
#include "app/core/store/data_merge.h"
#include "app/core/store/ini_file.h"
#include "app/core/store/records.h"
#include "app/core/store/scrambled_ini.h"
#include "app/core/store/told_references.h"
#include "app/core/store/unprinted_tickets.h"
#include "app/core/store/write_watch.h"
#include "app/core/ticket/ticket_draft.h"
#include "app/core/ticket/ticket_save.h"
#include "app/core/web/data_transfers.h"
#include "tests/support/data_file_sample.h"
#include "tests/support/fake_ports.h"
#include "tests/support/real_clock.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sys/stat.h>

namespace kerbolt::web {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::SampleTicket;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

constexpr const char* kKey = "000NZFAP"; // the key of a@b.ch
constexpr const char* kRemote = "web/ctrl/KB/000NZFAP";

// Two computers of one account, each with its data folder, against one server in memory.
class TwoFolders : public ::testing::Test {
protected:
    // Also starts a case of a table afresh.
    void SetUp() override {
        fs::remove_all(dir.File("a"));
        fs::remove_all(dir.File("b"));
        ftp = {};
        fs::create_directories(dir.File("a"));
        fs::create_directories(dir.File("b"));
        a = testing_support::SampleAccountState(dir.File("a"), 3);
        b = testing_support::SampleAccountState(dir.File("b"), 3);
        ASSERT_TRUE(store::WriteAccount(a.DataFile, "a@b.ch", "secret1"));
        ASSERT_TRUE(store::WritePlaces(a.DataFile, {{"A1", "Rue du Lac 1", "0"}}));
        ASSERT_TRUE(testing_support::WriteSampleTickets(a.DataFile, 2));
        ASSERT_TRUE(SyncDataFile(ftp, testing_support::RealClock(), nullptr, a.DataFile, kKey,
                                 /*upload=*/true)
                        .uploaded);
        fs::copy_file(a.DataFile, b.DataFile);
    }
    // Records a ticket as a print does, up to the moment the page would go to the printer.
    ticket::ClaimedTicket Record(const store::State& s, const std::string& plates, int minute) {
        return ticket::TicketClaim(s, {0, plates}, {2026, 12, 11, 9, minute, 0})
            .Run(ftp, testing_support::RealClock());
    }
    std::string ServerFile() {
        WriteFileBytes(dir.File("server"), ftp.files[kRemote]);
        return dir.File("server");
    }
    // The server's tickets by reference.
    std::multimap<std::string, store::IndemniteRecord> OnServer() {
        std::multimap<std::string, store::IndemniteRecord> out;
        for (const store::IndemniteRecord& r : store::ReadIndemnites(ServerFile()))
            out.emplace(r.NumIndemn, r);
        return out;
    }

    TempDir dir;
    testing_support::MemoryFtp ftp;
    store::State a;
    store::State b;
};

// Computer A records a ticket and ends before its upload and its print (the server cannot be
// reached for it); computer B prints that number meanwhile. A's next synchronisation: the
// reference on B's paper names B's ticket alone; A's ticket keeps every value it was recorded
// with under the next free reference, and only A's user is told, by plates and new reference.
// The same clash with A's ticket printed keeps both references and names the shared one.
TEST_F(TwoFolders, ATicketNeverPrintedTakesTheNextFreeReferenceAndAPrintedOneKeepsItsOwn) {
    struct Case {
        const char* name;
        bool a_printed;
    };
    for (const Case c : {Case{"never printed", false}, Case{"printed", true}}) {
        SCOPED_TRACE(c.name);
        SetUp();
        ftp.status = FtpStatus::Unreachable;
        const ticket::ClaimedTicket mine = Record(a, "VD 7", 5);
        ftp.status = FtpStatus::Ok;
        ASSERT_TRUE(mine.saved.written);
        EXPECT_FALSE(mine.saved.uploaded);
        EXPECT_EQ(mine.saved.reference, "000NZFAP-2");
        // A's program ends here: its claim on the ticket goes with it.
        if (c.a_printed)
            ticket::TicketPrinted(a.DataFile, mine.draft.record);
        else
            ticket::TicketNotHandedOver(mine.draft.record);

        const ticket::ClaimedTicket theirs = Record(b, "GE 9", 6);
        ASSERT_TRUE(theirs.saved.uploaded);
        ASSERT_EQ(theirs.saved.reference, "000NZFAP-2");
        ticket::TicketPrinted(b.DataFile, theirs.draft.record);

        const SyncResult start = SyncDataFile(ftp, testing_support::RealClock(), nullptr,
                                              a.DataFile, kKey, /*upload=*/false);
        ASSERT_TRUE(start.uploaded);
        const auto server = OnServer();
        EXPECT_EQ(server.size(), 4u);
        EXPECT_EQ(ReadFileBytes(a.DataFile), ftp.files[kRemote]);
        if (c.a_printed) {
            EXPECT_TRUE(start.renumbered.empty());
            EXPECT_EQ(start.shared_references, std::vector<std::string>{"000NZFAP-2"});
            EXPECT_EQ(server.count("000NZFAP-2"), 2u);
            continue;
        }
        EXPECT_TRUE(start.shared_references.empty());
        ASSERT_EQ(start.renumbered.size(), 1u);
        EXPECT_EQ(start.renumbered[0].reference, "000NZFAP-2");
        EXPECT_EQ(start.renumbered[0].new_reference, "000NZFAP-3");
        EXPECT_EQ(start.renumbered[0].plates, "VD 7");
        // Each reference names one ticket; B's paper names B's.
        for (const auto& [reference, record] : server)
            EXPECT_EQ(server.count(reference), 1u) << reference;
        EXPECT_EQ(server.find("000NZFAP-2")->second.nPlaques, "GE 9");
        // A's ticket with all it was recorded with, only its reference new.
        store::IndemniteRecord expected = mine.draft.record;
        expected.NumIndemn = "000NZFAP-3";
        const store::IndemniteRecord& moved = server.find("000NZFAP-3")->second;
        EXPECT_EQ(std::tie(moved.IdPlace, moved.date, moved.heure, moved.nPlaques, moved.Montant100,
                           moved.Montant60, moved.NumIndemn),
                  std::tie(expected.IdPlace, expected.date, expected.heure, expected.nPlaques,
                           expected.Montant100, expected.Montant60, expected.NumIndemn));
        // Still not printed, under its new reference: a later clash tells the truth again.
        const std::vector<store::TicketIdentity> note = store::ReadUnprinted(a.DataFile);
        ASSERT_EQ(note.size(), 1u);
        EXPECT_EQ(note[0].reference, "000NZFAP-3");
        // The next synchronisation has nothing more to tell.
        const SyncResult again = SyncDataFile(ftp, testing_support::RealClock(), nullptr,
                                              a.DataFile, kKey, /*upload=*/false);
        EXPECT_TRUE(again.renumbered.empty());
        EXPECT_TRUE(again.shared_references.empty());
        // The next ticket's reference follows without a gap.
        EXPECT_EQ(Record(a, "VD 8", 7).saved.reference, "000NZFAP-4");
    }
}

// A's ticket printed without the server shares its reference with B's printed meanwhile. The
// synchronisation of A that keeps both writes them into A's data file; A's program is ended at
// each write of that synchronisation in turn (from then on none of its writes or commands goes
// through), or once it is over, and either way before its window told the user. A's next start
// names the reference, whatever its own merge found, and after the window noted it told no later
// synchronisation names it again.
TEST_F(TwoFolders, ASharedReferenceIsNamedUntilToldWhereverTheProgramEnded) {
    const std::vector<std::string> shared = {"000NZFAP-2"};
    bool whole_run = false;
    for (int stop = 0; !whole_run; ++stop) {
        SCOPED_TRACE("ended before write " + std::to_string(stop));
        SetUp();
        ftp.status = FtpStatus::Unreachable;
        const ticket::ClaimedTicket mine = Record(a, "VD 7", 5);
        ftp.status = FtpStatus::Ok;
        ASSERT_TRUE(ticket::TicketPrinted(a.DataFile, mine.draft.record));
        const ticket::ClaimedTicket theirs = Record(b, "GE 9", 6);
        ASSERT_TRUE(theirs.saved.uploaded);
        ASSERT_EQ(theirs.saved.reference, shared[0]);
        ASSERT_EQ(mine.saved.reference, shared[0]);
        ASSERT_TRUE(ticket::TicketPrinted(b.DataFile, theirs.draft.record));

        // The lock of an ended program grows old by the server's clock while the next one waits.
        testing_support::FixedClock clock;
        clock.between = [this] { ftp.clock += 1; };
        int writes = 0;
        bool ended = false;
        store::SetWriteWatch([&](const std::string&, bool done) {
            if (!done && writes++ == stop) {
                ended = true;
                ftp.status = FtpStatus::Unreachable;
            }
            return !ended;
        });
        const SyncResult merging =
            SyncDataFile(ftp, clock, nullptr, a.DataFile, kKey, /*upload=*/false);
        store::SetWriteWatch({});
        ftp.status = FtpStatus::Ok;
        whole_run = !ended;
        if (whole_run) EXPECT_EQ(merging.shared_references, shared);

        RemoveLeftovers(a.DataFile);
        const SyncResult start =
            SyncDataFile(ftp, clock, nullptr, a.DataFile, kKey, /*upload=*/false);
        EXPECT_TRUE(start.uploaded);
        EXPECT_EQ(start.shared_references, shared);
        EXPECT_EQ(OnServer().count(shared[0]), 2u);
        // Named again until the window notes that the user saw it.
        EXPECT_EQ(
            SyncDataFile(ftp, clock, nullptr, a.DataFile, kKey, /*upload=*/false).shared_references,
            shared);
        ASSERT_TRUE(store::NoteSharedReferencesTold(a.DataFile, start.shared_references));
        EXPECT_TRUE(SyncDataFile(ftp, clock, nullptr, a.DataFile, kKey, /*upload=*/false)
                        .shared_references.empty());
    }
}

// What the note of references told says: a reference that more tickets carry than when the user
// was told (a third computer's ticket under it) is named again; a line cut short, or one this
// release does not read, tells of nothing, and the latter is written back as it stands; a note
// that cannot be read tells of nothing and is left as it is.
TEST(ToldNote, NamesEachSharedReferenceUntilToldWithAsManyTickets) {
    TempDir dir;
    const std::string file = dir.File("000NZFAP");
    ASSERT_TRUE(store::WriteAccount(file, "a@b.ch", "secret1"));
    int record = 0;
    const auto add = [&](int reference) {
        store::IndemniteRecord r = SampleTicket(reference < 0 ? 0 : reference, "VD 1");
        if (reference < 0) r.NumIndemn.clear();
        ASSERT_TRUE(store::WriteIndemnite(file, record++, r));
    };
    for (const int reference : {0, 1, 1, 3, 3, -1, -1})
        add(reference);
    const std::string k1 = "000NZFAP-1";
    const std::string k3 = "000NZFAP-3";
    const auto untold = [&] { return store::UntoldSharedReferences(file); };
    EXPECT_EQ(untold(), (std::vector<std::string>{k1, k3}));
    ASSERT_TRUE(store::NoteSharedReferencesTold(file, {k1}));
    EXPECT_EQ(untold(), std::vector<std::string>{k3});
    add(1);
    EXPECT_EQ(untold(), (std::vector<std::string>{k1, k3}));
    ASSERT_TRUE(store::NoteSharedReferencesTold(file, {k1, k3}));
    EXPECT_TRUE(untold().empty());
#ifndef _WIN32
    struct stat st {};
    ASSERT_EQ(::lstat(store::ToldNotePath(file).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
#endif

    const std::string later = "000NZFAP-3 in a later form";
    WriteFileBytes(store::ToldNotePath(file), later + "\n" + k1 + "\t3\n" + k3 + "\t2");
    EXPECT_EQ(untold(), std::vector<std::string>{k3});
    ASSERT_TRUE(store::NoteSharedReferencesTold(file, {k3}));
    EXPECT_TRUE(untold().empty());
    EXPECT_NE(ReadFileBytes(store::ToldNotePath(file)).find(later + "\n"), std::string::npos);

    fs::remove(store::ToldNotePath(file));
    fs::create_directories(store::ToldNotePath(file) + "/inside");
    EXPECT_EQ(untold(), (std::vector<std::string>{k1, k3}));
    EXPECT_FALSE(store::NoteSharedReferencesTold(file, {k1, k3}));
    EXPECT_TRUE(fs::is_directory(store::ToldNotePath(file) + "/inside"));
}

// A ticket whose page went to the printer leaves the note; one whose record could not be written
// never stays in it; texts with tabs, line ends and backslashes come back as they were.
TEST(UnprintedNote, NamesExactlyTheTicketsNotHandedToThePrinter) {
    TempDir dir;
    const std::string file = dir.File("K");
    const store::TicketIdentity odd{"K-1", "VD\t1\\n\r\n2", "11.12.2026", "09:05"};
    const store::TicketIdentity plain{"K-2", "GE 3", "11.12.2026", "09:06"};
    EXPECT_TRUE(store::ReadUnprinted(file).empty());
    ASSERT_TRUE(store::NoteUnprinted(file, odd));
    ASSERT_TRUE(store::NoteUnprinted(file, plain));
    ASSERT_TRUE(store::NoteUnprinted(file, plain));
    EXPECT_EQ(store::ReadUnprinted(file), (std::vector<store::TicketIdentity>{odd, plain}));
    // Same reference, other plates: another ticket, which stays.
    store::NotePrinted(file, {"K-1", "VD 1", "11.12.2026", "09:05"});
    EXPECT_EQ(store::ReadUnprinted(file).size(), 2u);
    store::NotePrinted(file, odd);
    EXPECT_EQ(store::ReadUnprinted(file), std::vector<store::TicketIdentity>{plain});
    store::NotePrinted(file, plain);
    EXPECT_FALSE(fs::exists(store::UnprintedNotePath(file)));
    // A line cut short by an ending program names nobody.
    WriteFileBytes(store::UnprintedNotePath(file), "K-1\tVD 1\t11.12.2026\t09:05\nK-2\tGE");
    EXPECT_EQ(store::ReadUnprinted(file).size(), 1u);
    // That whole line is the previous release's, which noted no hand-over: its page may be on
    // paper, so no merge gives it another reference.
    EXPECT_TRUE(store::ReadNote(file).tickets.at(0).handed_over);
    EXPECT_TRUE(store::Renumberable(file).empty());
}

// A ticket that moved to a free number with its printed reference leaves no gap in the
// references: the next ticket takes the reference after the highest one any ticket carries.
TEST(NextReference, FollowsTheHighestReferenceWhateverNumberItsTicketHas) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> tickets; // record number, reference number (-1: none)
        int next_record;
        int next_reference;
    };
    const Case cases[] = {
        {"no ticket", {}, 0, 0},
        {"as written", {{0, 0}, {1, 1}, {2, 2}}, 3, 3},
        {"a ticket moved", {{0, 0}, {1, 1}, {2, 1}}, 3, 2},
        {"moved, then one more", {{0, 0}, {1, 1}, {2, 1}, {3, 2}}, 4, 3},
        {"two moved", {{0, 0}, {1, 0}, {2, 1}, {3, 1}}, 4, 2},
        {"the highest has no reference", {{0, 0}, {1, 1}, {2, -1}}, 3, 3},
        {"a gap in the records", {{0, 0}, {5, 5}}, 6, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string file = dir.File("000NZFAP");
        ASSERT_TRUE(store::WriteAccount(file, "a@b.ch", "secret1"));
        for (const auto& [record, reference] : c.tickets) {
            store::IndemniteRecord r = SampleTicket(reference < 0 ? 0 : reference, "VD 1");
            if (reference < 0) r.NumIndemn.clear();
            ASSERT_TRUE(store::WriteIndemnite(file, record, r));
        }
        EXPECT_EQ(store::NextIndemniteNumber(store::Snapshot(file)), c.next_record);
        EXPECT_EQ(store::NextReferenceNumber(store::Snapshot(file)), c.next_reference);
        // The preview and the record show the same reference.
        store::State s;
        s.DataFolder = dir.Path().string();
        store::SetAccount(s, "a@b.ch");
        s.TicketAmount = "50";
        const ticket::TicketDraft draft = ticket::BuildTicketDraft(s, {0, "VD 2"}, {});
        EXPECT_EQ(draft.number, c.next_record);
        EXPECT_EQ(draft.record.NumIndemn, "000NZFAP-" + std::to_string(c.next_reference));
        EXPECT_EQ(draft.preview.reference, draft.record.NumIndemn);
    }
}

// A server copy left empty or cut in its first bytes is a damaged copy of this account's file:
// the next synchronisation merges with what it holds and uploads the whole file. A copy that
// names another account, or begins with anything else, is still refused and left as it is.
TEST_F(TwoFolders, AnEmptyOrCutServerCopyIsRepairedAndAForeignOneRefused) {
    const std::string whole = ReadFileBytes(a.DataFile);
    // The start of another account's file, beyond what all data files share.
    TempDir other;
    ASSERT_TRUE(store::WriteAccount(other.File("X"), "z@y.ch", "secret2"));
    const std::string foreign = ReadFileBytes(other.File("X"));
    std::size_t shared = 0;
    while (shared < foreign.size() && foreign[shared] == whole[shared])
        ++shared;
    struct Case {
        std::string name;
        std::string server;
        bool repaired;
    };
    std::vector<Case> cases = {
        {"empty", "", true},
        {"another account's whole file", foreign, false},
        {"another account's start", foreign.substr(0, shared + 3), false},
        {"an error page", "<html>503</html>", false},
        {"junk after a good start", whole.substr(0, 12) + "\x01\x02junk", false},
    };
    for (const std::size_t cut :
         {std::size_t{1}, std::size_t{5}, std::size_t{9}, std::size_t{20}, std::size_t{40}, shared,
          whole.find('\n', 12) + 1, std::size_t{60}})
        cases.push_back({"cut after " + std::to_string(cut), whole.substr(0, cut), true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ftp.files[kRemote] = c.server;
        const SyncResult r = SyncDataFile(ftp, testing_support::RealClock(), nullptr, a.DataFile,
                                          kKey, /*upload=*/false);
        EXPECT_EQ(ReadFileBytes(a.DataFile), whole);
        if (c.repaired) {
            EXPECT_TRUE(r.uploaded);
            EXPECT_EQ(r.outcome, SyncOutcome::Merged);
            EXPECT_EQ(ftp.files[kRemote], whole);
            EXPECT_EQ(OnServer().size(), 2u);
        } else {
            EXPECT_EQ(r.outcome, SyncOutcome::Foreign);
            EXPECT_EQ(ftp.files[kRemote], c.server);
        }
    }
}

} // namespace
} // namespace kerbolt::web
