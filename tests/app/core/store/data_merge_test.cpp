// Synchronising the data file with the server's copy: nothing either side wrote is lost, the
// operator's marks win, a ticket never takes the place of another, and junk from the server is
// never merged. The facts are checked through the record readers, not through the merge's code.
#include "app/core/store/data_merge.h"

#include "app/core/store/records.h"
#include "app/core/store/scrambled_ini.h"
#include "app/core/web/data_transfers.h"
#include "tests/support/data_file_sample.h"
#include "tests/support/fake_ports.h"
#include "tests/support/real_clock.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kerbolt::store {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::SampleTicket;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

constexpr const char* kKey = "000NZFAP"; // the key of a@b.ch
constexpr const char* kRemote = "web/ctrl/KB/000NZFAP";

// A data file as the program writes it: the account, two spots and `tickets` tickets.
std::string MakeDataFile(const std::string& path, int tickets) {
    EXPECT_TRUE(WriteAccount(path, "a@b.ch", "secret1"));
    InfosRecord infos;
    infos.Nom = "Muster";
    infos.IBAN = "CH9300762011623852957";
    EXPECT_TRUE(WriteContactDetails(path, infos));
    EXPECT_TRUE(WritePlaces(path, {{"A1", "Rue du Lac 1", "0"}, {"B2", "Rue du Port 2", "1"}}));
    EXPECT_TRUE(testing_support::WriteSampleTickets(path, tickets));
    return ReadFileBytes(path);
}

// Every ticket of a file by its reference, the keys a reader sees.
std::multimap<std::string, std::string> TicketsOf(const std::string& path) {
    std::multimap<std::string, std::string> out;
    for (const IndemniteRecord& r : ReadIndemnites(path)) {
        if (r.NumIndemn.empty() && r.nPlaques.empty()) continue;
        out.emplace(r.NumIndemn,
                    r.nPlaques + "|" + r.date + "|" + r.Montant100 + "|" + r.datepaiement);
    }
    return out;
}

// The complete lines of a file: a line cut short reads as damaged, not as a value to keep.
std::string CompleteLines(const std::string& bytes) {
    const std::size_t end = bytes.rfind('\n');
    return end == std::string::npos ? std::string() : bytes.substr(0, end + 1);
}

// True when some record of `after` carries every value `before` shows.
bool Keeps(const std::vector<IndemniteRecord>& after, const IndemniteRecord& before) {
    const auto fields = [](const IndemniteRecord& r) {
        return std::vector<std::string>{r.IdPlace,    r.date,      r.heure,     r.nPlaques,
                                        r.Montant100, r.Montant60, r.NumIndemn, r.datepaiement};
    };
    const auto wanted = fields(before);
    return std::any_of(after.begin(), after.end(), [&](const IndemniteRecord& r) {
        const auto have = fields(r);
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            if (!wanted[i].empty() && wanted[i] != have[i]) return false;
        }
        return true;
    });
}

// A temporary folder in memory where the system has one: the table below saves and synchronises
// a file thousands of times, and each save waits for the disk.
class FastDir {
public:
    FastDir() {
        std::error_code ec;
        const bool shm = fs::is_directory("/dev/shm", ec);
        std::string pattern =
            (shm ? fs::path("/dev/shm") : fs::temp_directory_path()) / "kerbolt-sync-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
        path_ = pattern;
    }
    ~FastDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

class DataSync : public ::testing::Test {
protected:
    FastDir dir;
    std::string local = dir.File("data/000NZFAP");
    std::string scratch = dir.File("scratch");
    testing_support::MemoryFtp ftp;
    void SetUp() override { fs::create_directories(dir.File("data")); }
    std::string& Server() { return ftp.files[kRemote]; }
    bool Upload(const std::string& file) {
        return web::SyncDataFile(ftp, testing_support::RealClock(), nullptr, file, kKey,
                                 /*upload=*/true)
            .uploaded;
    }
    bool Upload() { return Upload(local); }
    // Another computer of the account prints ticket 1 and uploads it; this one prints its own
    // ticket 1 meanwhile, without the server.
    void BothPrintNumberOne() {
        Server() = MakeDataFile(local, 1);
        const std::string other = dir.File("other/000NZFAP");
        fs::create_directories(dir.File("other"));
        fs::copy_file(local, other);
        ASSERT_TRUE(WriteIndemnite(other, 1, SampleTicket(1, "BE 1")));
        ASSERT_TRUE(Upload(other));
        ASSERT_TRUE(WriteIndemnite(local, 1, SampleTicket(1, "VS 2")));
    }
    // The server's copy as a file, to read it with the record readers.
    std::string ServerFile() {
        WriteFileBytes(scratch, Server());
        return scratch;
    }
};

TEST_F(DataSync, OfflineTicketsSurviveALargerServerCopyAndTheMarksSurviveTheUpload) {
    Server() = MakeDataFile(local, 2);
    // The server cannot be reached: the ticket stays local and the upload is owed.
    ftp.status = FtpStatus::Unreachable;
    ASSERT_TRUE(WriteIndemnite(local, 2, SampleTicket(2, "GE 7")));
    EXPECT_FALSE(Upload());
    EXPECT_TRUE(web::UploadOwed(local));

    // Meanwhile the operator marks both tickets and the mandate: the server's copy grows larger
    // than the local one.
    WriteFileBytes(scratch, Server());
    ASSERT_TRUE(store::WriteIni("INDEMNITE0", "datepaiement", "01.12.2026", scratch));
    ASSERT_TRUE(store::WriteIni("INDEMNITE1", "datepaiement", "ANNULE-02.12.2026", scratch));
    ASSERT_TRUE(store::WriteIni("INFOS", "Mandat", "2026-12-01", scratch));
    ASSERT_TRUE(store::WriteIni("INDEMNITE1", "datepaiement",
                                "ANNULE-02.12.2026 " + std::string(300, 'x'), scratch));
    Server() = ReadFileBytes(scratch);
    ASSERT_GT(Server().size(), ReadFileBytes(local).size());

    // The next start merges and pays what it owes.
    ftp.status = FtpStatus::Ok;
    const auto start = web::SyncDataFile(ftp, testing_support::RealClock(), nullptr, local, kKey,
                                         /*upload=*/false);
    EXPECT_EQ(start.outcome, web::SyncOutcome::Merged);
    EXPECT_TRUE(start.uploaded);
    EXPECT_FALSE(web::UploadOwed(local));
    EXPECT_EQ(Server(), ReadFileBytes(local));
    const auto tickets = TicketsOf(local);
    ASSERT_EQ(tickets.size(), 3u);
    EXPECT_EQ(tickets.find("000NZFAP-0")->second, "VD 100|10.12.2026|50|01.12.2026");
    EXPECT_EQ(tickets.find("000NZFAP-1")->second,
              "VD 101|10.12.2026|50|ANNULE-02.12.2026 " + std::string(300, 'x'));
    EXPECT_EQ(tickets.find("000NZFAP-2")->second, "GE 7|10.12.2026|50|");
    EXPECT_EQ(ReadInfos(local).Mandat, "2026-12-01");

    // The next ticket and its upload keep the operator's marks on the server.
    ASSERT_TRUE(
        WriteIndemnite(local, NextIndemniteNumber(Snapshot(local)), SampleTicket(3, "FR 9")));
    EXPECT_TRUE(Upload());
    EXPECT_EQ(TicketsOf(ServerFile()).size(), 4u);
    EXPECT_EQ(ReadIndemnite(ServerFile(), 0).datepaiement, "01.12.2026");
    EXPECT_EQ(ReadInfos(ServerFile()).Mandat, "2026-12-01");
}

TEST_F(DataSync, AnUploadStaysOwedUntilItHasArrived) {
    // Looks at the mark while the upload is under way, as a program ended then would leave it.
    class Watching : public testing_support::MemoryFtp {
    public:
        std::string data_file;
        bool owed_meanwhile = false;
        FtpStatus Upload(const std::string& local_path, const std::string& remote_path) override {
            owed_meanwhile = web::UploadOwed(data_file);
            return MemoryFtp::Upload(local_path, remote_path);
        }
    } watching;
    watching.data_file = local;
    watching.files[kRemote] = MakeDataFile(local, 1);
    ASSERT_TRUE(WriteIndemnite(local, 1, SampleTicket(1, "GE 1")));
    EXPECT_TRUE(web::SyncDataFile(watching, testing_support::RealClock(), nullptr, local, kKey,
                                  /*upload=*/true)
                    .uploaded);
    EXPECT_TRUE(watching.owed_meanwhile);
    EXPECT_FALSE(web::UploadOwed(local));
}

TEST_F(DataSync, TwoComputersPrintingOneNumberKeepBothTickets) {
    BothPrintNumberOne();
    const auto sync =
        web::SyncDataFile(ftp, testing_support::RealClock(), nullptr, local, kKey, /*upload=*/true);
    ASSERT_TRUE(sync.uploaded);
    // The reference printed on both tickets is named, for the user to tell the operator.
    EXPECT_EQ(sync.shared_references, std::vector<std::string>{"000NZFAP-1"});

    // The server's ticket keeps its number, the local one follows with its keys unchanged.
    EXPECT_EQ(ReadIndemnite(local, 1).nPlaques, "BE 1");
    EXPECT_EQ(ReadIndemnite(local, 2).nPlaques, "VS 2");
    EXPECT_EQ(ReadIndemnite(local, 2).NumIndemn, "000NZFAP-1");
    EXPECT_EQ(Server(), ReadFileBytes(local));
    EXPECT_EQ(NextIndemniteNumber(Snapshot(local)), 3);

    // Merging again changes nothing, on either side, and keeps no further backup.
    const std::string before = ReadFileBytes(local);
    const auto backups =
        std::distance(fs::directory_iterator(web::BackupFolder(local)), fs::directory_iterator());
    EXPECT_EQ(MergeDataFiles(store::Document::Load(local), store::Document::Load(local)), before);
    EXPECT_TRUE(Upload());
    EXPECT_EQ(ReadFileBytes(local), before);
    EXPECT_EQ(Server(), before);
    EXPECT_EQ(
        std::distance(fs::directory_iterator(web::BackupFolder(local)), fs::directory_iterator()),
        backups);
}

// A backup is named by the clock's time in UTC to the millisecond, whatever this computer's zone:
// the names sort by time on every computer.
TEST_F(DataSync, ABackupIsNamedByTheClockInUtc) {
    BothPrintNumberOne();

    testing_support::FixedClock clock;
    clock.milliseconds_since_1970 = 1800000000123; // 15 January 2027, 08:00:00.123 UTC
    clock.local_offset = 3600;
    ASSERT_TRUE(web::SyncDataFile(ftp, clock, nullptr, local, kKey, /*upload=*/true).uploaded);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(web::BackupFolder(local)))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"000NZFAP-20270115-080000-123"});
}

// Damaged local files and damaged server copies: the next ticket never takes the place of a
// record, and no ticket readable before the synchronisation is lost after it.
TEST_F(DataSync, DamagedFilesLoseNoRecord) {
    const std::string full = MakeDataFile(dir.File("full"), 3);
    const std::string last_header = "[" + store::EncodeText("INDEMNITE2") + "]";
    const std::size_t header_at = full.find(last_header);
    ASSERT_NE(header_at, std::string::npos);
    std::string repeated_section = full + full.substr(header_at);
    // A repeated section with other values: readers see the first one.
    std::string damaged_header = full;
    damaged_header[header_at + 3] = 'Z';

    struct Case {
        std::string name;
        std::string local;
        std::string server;
        bool server_usable;
    };
    std::vector<Case> cases;
    for (std::size_t cut = 0; cut <= full.size(); ++cut)
        cases.push_back({"cut at " + std::to_string(cut), full.substr(0, cut), full, true});
    cases.push_back({"section repeated at the end", repeated_section, full, true});
    cases.push_back({"damaged last header", damaged_header, full, true});
    cases.push_back({"junk from the server", full, "\x01\x02junk\r\n[x]\r\n", false});
    cases.push_back({"an HTML page from the server", full,
                     "<html><body><h1>502 Bad Gateway</h1></body></html>\r\n", false});
    cases.push_back({"another account's file", full,
                     [&] {
                         const std::string p = dir.File("stranger");
                         WriteAccount(p, "c@d.ch", "secret1");
                         return ReadFileBytes(p);
                     }(),
                     false});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(local, CompleteLines(c.local));
        const auto readable = ReadIndemnites(local);
        WriteFileBytes(local, c.local);
        fs::remove(local + ".unsynced");
        // Each case is a computer of its own whose file an older version cut short: none has
        // agreed with the server on anything yet.
        fs::remove(web::AgreedCopyPath(local));
        Server() = c.server;
        const std::string server_before = Server();
        const std::int32_t number = NextIndemniteNumber(Snapshot(local));
        ASSERT_TRUE(WriteIndemnite(local, number, SampleTicket(number, "NEW 1")));
        // The record written is the new one and every earlier record is as it was.
        auto with_new = ReadIndemnites(local);
        ASSERT_EQ(with_new.at(static_cast<std::size_t>(number)).nPlaques, "NEW 1");
        for (const IndemniteRecord& r : readable)
            EXPECT_TRUE(Keeps(with_new, r)) << r.NumIndemn;

        const bool uploaded = Upload();
        EXPECT_EQ(uploaded, c.server_usable);
        const auto after = ReadIndemnites(local);
        for (const IndemniteRecord& r : readable)
            EXPECT_TRUE(Keeps(after, r)) << r.NumIndemn;
        EXPECT_TRUE(Keeps(after, SampleTicket(number, "NEW 1")));
        if (c.server_usable) {
            // Every ticket of the intact server copy is there too, and the server got the lot.
            WriteFileBytes(scratch, server_before);
            for (const IndemniteRecord& r : ReadIndemnites(scratch))
                EXPECT_TRUE(Keeps(after, r)) << r.NumIndemn;
            EXPECT_EQ(Server(), ReadFileBytes(local));
            EXPECT_EQ(ReadInfos(local).pwd, "secret1");
        } else {
            // Junk is neither merged nor overwritten, and the upload stays owed.
            EXPECT_EQ(Server(), server_before);
            EXPECT_TRUE(web::UploadOwed(local));
        }
    }
}

// A server copy cut inside its last lines (an upload broken off on a server that took it
// directly): a cut line never wins over this computer's whole one, no payment mark changes, and
// what goes back to the server is the complete file, never a cut mark over a whole one.
TEST_F(DataSync, AServerCopyCutInItsLastLinesChangesNoMark) {
    MakeDataFile(dir.File("made"), 3);
    // The operator's marks, the last of them on the file's last line.
    const std::string made = dir.File("made");
    ASSERT_TRUE(store::WriteIni("INFOS", "Mandat", "2025-02-01", made));
    ASSERT_TRUE(store::WriteIni("INDEMNITE0", "datepaiement", "01.03.2025", made));
    ASSERT_TRUE(store::WriteIni("INDEMNITE2", "datepaiement", "ANNULE-02.03.2025", made));
    const std::string full = ReadFileBytes(made);
    const auto marks = TicketsOf(made);
    // The last section, header included, and the line before it.
    const std::string last_header = "[" + store::EncodeText("INDEMNITE2") + "]";
    const std::size_t from = full.rfind("\r\n", full.find(last_header) - 2);
    ASSERT_NE(from, std::string::npos);

    for (std::size_t cut = from; cut < full.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        // This computer synchronised before the cut.
        WriteFileBytes(local, full);
        fs::remove(local + ".unsynced");
        Server() = full.substr(0, cut);
        const auto sync = web::SyncDataFile(ftp, testing_support::RealClock(), nullptr, local, kKey,
                                            /*upload=*/false);
        EXPECT_EQ(sync.outcome, web::SyncOutcome::Merged);
        // A copy that ends where the operator's last line began reads as that line deleted by
        // the operator, as it may be: whole lines tell nothing more.
        auto expected = marks;
        if (cut == full.rfind("\r\n", full.size() - 3) + 2) {
            const auto last = std::prev(expected.end());
            last->second = last->second.substr(0, last->second.rfind('|') + 1);
        }
        EXPECT_EQ(TicketsOf(local), expected);
        EXPECT_EQ(ReadInfos(local).Mandat, "2025-02-01");
        // The server holds the complete file again.
        EXPECT_TRUE(sync.uploaded);
        EXPECT_EQ(TicketsOf(ServerFile()), expected);
        EXPECT_EQ(ReadInfos(ServerFile()).Mandat, "2025-02-01");
    }
}

// A server that takes no lock lets another computer's upload land right after this one's: the
// check after the upload finds its own ticket missing, merges the other computer's copy in and
// uploads again, so that the server ends with both tickets.
TEST_F(DataSync, AnUploadReplacedByAnotherComputersIsMadeAgain) {
    class Interleaving : public testing_support::MemoryFtp {
    public:
        Interleaving() { makes_folders = false; }
        std::string others_copy;
        FtpStatus Upload(const std::string& local_path, const std::string& remote_path) override {
            const FtpStatus status = MemoryFtp::Upload(local_path, remote_path);
            if (!others_copy.empty()) {
                files[remote_path] = files[remote_path.substr(1)] = others_copy;
                others_copy.clear();
            }
            return status;
        }
    } interleaving;
    interleaving.files[kRemote] = MakeDataFile(local, 1);
    // The other computer added its ticket to the server's copy as it was before this upload.
    const std::string other = dir.File("other");
    WriteFileBytes(other, interleaving.files[kRemote]);
    ASSERT_TRUE(WriteIndemnite(other, 1, SampleTicket(1, "BE 1")));
    interleaving.others_copy = ReadFileBytes(other);

    ASSERT_TRUE(WriteIndemnite(local, 1, SampleTicket(1, "VS 2")));
    EXPECT_TRUE(web::SyncDataFile(interleaving, testing_support::RealClock(), nullptr, local, kKey,
                                  /*upload=*/true)
                    .uploaded);
    WriteFileBytes(scratch, interleaving.files[kRemote]);
    const auto tickets = TicketsOf(scratch);
    EXPECT_EQ(tickets.size(), 3u);
    EXPECT_EQ(tickets.count("000NZFAP-1"), 2u); // both printed 1: one of them offline
    EXPECT_EQ(interleaving.files[kRemote], ReadFileBytes(local));
    EXPECT_FALSE(web::UploadOwed(local));
}

// The start-up uploads whatever the server's copy lacks, even when the mark that an upload is
// owed could not be written; and nothing when it lacks nothing.
TEST_F(DataSync, TheStartUpSendsWhatTheServerLacksWhateverTheMark) {
    Server() = MakeDataFile(local, 1);
    ASSERT_TRUE(WriteIndemnite(local, 1, SampleTicket(1, "GE 1")));
    ASSERT_FALSE(web::UploadOwed(local));
    auto start = web::SyncDataFile(ftp, testing_support::RealClock(), nullptr, local, kKey,
                                   /*upload=*/false);
    EXPECT_TRUE(start.uploaded);
    EXPECT_EQ(TicketsOf(ServerFile()).size(), 2u);

    ftp.calls.clear();
    start = web::SyncDataFile(ftp, testing_support::RealClock(), nullptr, local, kKey,
                              /*upload=*/false);
    EXPECT_TRUE(start.uploaded);
    EXPECT_EQ(ftp.calls.size(), 1u);  // the download only
    EXPECT_TRUE(ftp.folders.empty()); // the server's lock was given back
}

// The signed mandate comes down only as a PDF document: an error page, however large, never
// replaces the local one.
TEST_F(DataSync, OnlyAPdfReplacesTheLocalMandate) {
    const std::string mandate = dir.File("data/Mandat_000NZFAP.pdf");
    const std::string remote = web::MandateDownloadPath(kKey);
    WriteFileBytes(mandate, "%PDF-1.4 signed");
    testing_support::RecordingPrompts prompts;
    ftp.files[remote] = "<html><body>" + std::string(4000, 'x') + "</body></html>";
    auto r = web::SyncFromServer(ftp, prompts, remote, mandate);
    EXPECT_EQ(r.outcome, web::SyncOutcome::Foreign);
    EXPECT_EQ(ReadFileBytes(mandate), "%PDF-1.4 signed");
    EXPECT_FALSE(fs::exists(mandate + ".part"));

    ftp.files[remote] = "%PDF-1.7 signed by the operator";
    r = web::SyncFromServer(ftp, prompts, remote, mandate);
    EXPECT_EQ(r.outcome, web::SyncOutcome::Replaced);
    EXPECT_EQ(ReadFileBytes(mandate), "%PDF-1.7 signed by the operator");
}

TEST(DataSave, OneWriteOwnerOnlyNeverThroughALinkAndNoLeftovers) {
    TempDir dir;
    const std::string real = dir.File("real/000NZFAP");
    fs::create_directories(dir.File("real"));
    fs::create_directories(dir.File("data"));
    const std::string link = dir.File("data/000NZFAP");
    ASSERT_TRUE(WriteAccount(real, "a@b.ch", "secret1"));
    fs::create_symlink(real, link);

    std::vector<PlaceRecord> spots;
    for (int i = 0; i < 4000; ++i)
        spots.push_back({"P" + std::to_string(i), "Rue " + std::to_string(i), "0"});
    const std::string elsewhere = ReadFileBytes(real);
    ASSERT_TRUE(WritePlaces(link, spots));
    // The link in the data file's place is replaced by the file, never written through: what it
    // points to stays as it was.
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(ReadFileBytes(real), elsewhere);
    const auto places = ReadPlaces(link);
    ASSERT_EQ(places.size(), 4000u);
    EXPECT_EQ(places[3999].adresse, "Rue 3999");
    struct stat st {};
    ASSERT_EQ(::stat(link.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Leftovers of a crash beside the file go at the next start; other files stay.
    WriteFileBytes(real + ".~tmpAbC123", "half");
    WriteFileBytes(real + ".part", "half");
    WriteFileBytes(real + ".unsynced.~tmpXy12ab", "1"); // the owed mark, cut off as it was written
    WriteFileBytes(dir.File("real/keep.txt"), "mine");
    // The notes of unprinted tickets and of this computer's lock stay: they are what the next
    // start needs to know. Their cut-off writes and a fetched replaced copy go.
    WriteFileBytes(real + ".unprinted", "K-1\tVD 1\t11.12.2026\t09:05\n");
    WriteFileBytes(real + ".locked", "0123456789abcdef");
    WriteFileBytes(real + ".unprinted.~tmpQw12er", "K-1");
    WriteFileBytes(real + ".locked.~tmpQw12er", "0123");
    // So does the note of references the user was told of, and its cut-off write goes.
    WriteFileBytes(real + ".told", "K-1\t2\n");
    WriteFileBytes(real + ".told.~tmpQw12er", "K-1");
    WriteFileBytes(real + ".previous", "[INFOS]");
    web::RemoveLeftovers(link);
    web::RemoveLeftovers(real);
    EXPECT_FALSE(fs::exists(real + ".~tmpAbC123"));
    EXPECT_FALSE(fs::exists(real + ".part"));
    EXPECT_FALSE(fs::exists(real + ".unsynced.~tmpXy12ab"));
    for (const char* gone :
         {".unprinted.~tmpQw12er", ".locked.~tmpQw12er", ".told.~tmpQw12er", ".previous"})
        EXPECT_FALSE(fs::exists(real + gone)) << gone;
    for (const char* kept : {".unprinted", ".locked", ".told"})
        EXPECT_TRUE(fs::exists(real + kept)) << kept;
    EXPECT_TRUE(fs::exists(dir.File("real/keep.txt")));
    EXPECT_TRUE(fs::exists(real));
}

TEST_F(DataSync, BackupsAreDatedAndAtMostTwenty) {
    Server() = MakeDataFile(local, 0);
    for (int i = 0; i < 25; ++i) {
        ASSERT_TRUE(WriteIndemnite(local, i, SampleTicket(i, "T" + std::to_string(i))));
        // A ticket another computer sent: the merge rewrites the local file every time.
        WriteFileBytes(scratch, Server());
        ASSERT_TRUE(WriteIndemnite(scratch, 1000 + i, SampleTicket(1000 + i, "O")));
        Server() = ReadFileBytes(scratch);
        ASSERT_TRUE(Upload());
        const auto count = std::distance(fs::directory_iterator(web::BackupFolder(local)),
                                         fs::directory_iterator());
        EXPECT_EQ(count, std::min(i + 1, 20));
        if (i == 9) {
            // Ten synchronisations, ten dated copies, each a complete earlier local file.
            for (const auto& e : fs::directory_iterator(web::BackupFolder(local))) {
                EXPECT_EQ(e.path().filename().string().rfind("000NZFAP-2", 0), 0u);
                EXPECT_EQ(ReadInfos(e.path().string()).mail, "a@b.ch");
            }
        }
    }
}

// Section names are matched between the copies as stored: a name that differs from this
// computer's only in case, which shares its hash, is another section, kept from the server's copy
// and written before this computer's.
TEST(DataMerge, NamesThatDifferOnlyInCaseStayApart) {
    const std::string local = "[Ab]\r\nk=1\r\n";
    const std::string server = "[aB]\r\nk=2\r\n[Ab]\r\nk=1\r\n";
    EXPECT_EQ(MergeDataFiles(store::Document::Parse(local), store::Document::Parse(server)),
              "[aB]\r\nk=2\r\n[Ab]\r\nk=1\r\n");
}

// The start-up compares the merge's bytes with the local file's as they come: a file that differs
// only at its end, by its length or by a line end is still written over with the merge, and one
// equal to the merge is left as it is, with no dated copy.
TEST_F(DataSync, AFileThatDiffersOnlyAtItsEndOrItsLineEndsIsWrittenOver) {
    const std::string normal = MakeDataFile(local, 3);
    const std::string lf = [&] {
        std::string bytes = normal;
        bytes.erase(std::remove(bytes.begin(), bytes.end(), '\r'), bytes.end());
        return bytes;
    }();
    struct Case {
        const char* name;
        std::string bytes;
        std::string server;
    };
    const Case cases[] = {
        {"the merge itself", normal, normal},
        {"a blank line after it", normal + "\r\n", normal},
        {"a blank line on the server's side only", normal, normal + "\r\n"},
        {"its last line end cut off", normal.substr(0, normal.size() - 2), normal},
        {"its line ends LF alone", lf, normal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(web::BackupFolder(local));
        WriteFileBytes(local, c.bytes);
        Server() = c.server;
        const std::string merged =
            MergeDataFiles(store::Document::Parse(c.bytes), store::Document::Parse(Server()));
        if (&c == &cases[0]) ASSERT_EQ(merged, normal);
        const auto sync = web::SyncDataFile(ftp, testing_support::RealClock(), nullptr, local, kKey,
                                            /*upload=*/false);
        EXPECT_EQ(sync.outcome, web::SyncOutcome::Merged);
        EXPECT_EQ(ReadFileBytes(local), merged);
        EXPECT_EQ(fs::exists(web::BackupFolder(local)), merged != c.bytes);
    }
}

// Merging a merge again with the same server copy gives the same bytes, whatever either copy
// holds: the server's copy may have lost every key that tells its tickets apart, or give a
// section's name twice (alike, in another case, with other values or with none), and this
// computer's copy may hold its own ticket under the same number. A second merge that moved a
// ticket again would duplicate it at the next synchronisation.
TEST(DataMerge, MergingAMergeAgainGivesTheSameBytes) {
    TempDir dir;
    const std::string full = MakeDataFile(dir.File("full"), 3);
    const auto header = [](const std::string& name) { return "[" + EncodeText(name) + "]\r\n"; };
    const auto line = [](const std::string& key, const std::string& value) {
        return EncodeText(key) + "=" + EncodeText(value) + "\r\n";
    };
    // A section's text in `bytes`, header included, up to the next header.
    const auto section_of = [&](const std::string& bytes, const std::string& name) {
        const std::size_t at = bytes.find(header(name));
        if (at == std::string::npos) return std::string();
        const std::size_t end = bytes.find("\r\n[", at + 1);
        return bytes.substr(at, end == std::string::npos ? std::string::npos : end + 2 - at);
    };
    const auto without = [&](std::string bytes, const std::string& name) {
        const std::string text = section_of(bytes, name);
        bytes.erase(bytes.find(text), text.size());
        return bytes;
    };
    // The ticket section `name` with only the keys that tell no ticket apart.
    const auto no_identity = [&](const std::string& bytes, const std::string& name) {
        std::string kept = header(name) + line("IdPlace", "0") + line("Montant100", "50");
        std::string out = bytes;
        const std::string text = section_of(bytes, name);
        out.replace(out.find(text), text.size(), kept);
        return out;
    };
    const std::string other_ticket = header("INDEMNITE1") + line("IdPlace", "1") +
                                     line("date", "11.12.2026") + line("heure", "10:00") +
                                     line("nPlaques", "GE 1") + line("NumIndemn", "000NZFAP-1");
    const std::string lower_name = [&] {
        std::string h = header("INDEMNITE1");
        for (char& c : h) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c + 32);
                break;
            }
            if (c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 32);
                break;
            }
        }
        return h;
    }();
    const std::string mine_at_3 = header("INDEMNITE3") + line("IdPlace", "0") +
                                  line("date", "12.12.2026") + line("heure", "08:00") +
                                  line("nPlaques", "FR 3") + line("NumIndemn", "000NZFAP-3");
    const std::string theirs_at_3 = header("INDEMNITE3") + line("IdPlace", "1") +
                                    line("nPlaques", "NE 3") + line("NumIndemn", "000NZFAP-3");

    std::vector<std::pair<std::string, std::string>> locals = {
        {"as the server's", full},
        {"one ticket more", full + mine_at_3},
        {"one ticket less", without(full, "INDEMNITE2")},
        {"a ticket without identity", no_identity(full, "INDEMNITE1")},
        {"a name given twice", full + other_ticket},
    };
    std::vector<std::pair<std::string, std::string>> servers = {
        {"whole", full},
        {"another ticket under the local one's number", full + theirs_at_3},
        {"an empty ticket section", full + header("INDEMNITE3")},
        {"a name given twice with other values", full + other_ticket},
        {"a name given twice, the second empty", full + header("INDEMNITE1")},
        {"a name given twice in another case", full + lower_name + line("IdPlace", "1")},
        {"a name given twice before its first", other_ticket + full},
        {"a name given three times", full + other_ticket + other_ticket + header("INDEMNITE1")},
        {"a whole section given twice", full + section_of(full, "INDEMNITE2")},
        {"a spot's name given twice", full + header("PLACE0") + line("IdPlace", "Z9")},
        {"INFOS given twice", full + header("INFOS") + line("mail", "c@d.ch")},
    };
    for (const char* name : {"INDEMNITE0", "INDEMNITE1", "INDEMNITE2"}) {
        servers.emplace_back(std::string("no identity in ") + name, no_identity(full, name));
        servers.emplace_back(std::string("no identity in ") + name + ", and twice",
                             no_identity(full, name) + other_ticket);
        servers.emplace_back(std::string("only the header of ") + name, [&] {
            std::string out = full;
            const std::string text = section_of(full, name);
            out.replace(out.find(text), text.size(), header(name));
            return out;
        }());
    }
    servers.emplace_back(
        "no identity anywhere",
        no_identity(no_identity(no_identity(full, "INDEMNITE0"), "INDEMNITE1"), "INDEMNITE2"));
    const std::vector<TicketIdentity> unprinted_none;
    const std::vector<TicketIdentity> unprinted_mine = {
        {"000NZFAP-3", "FR 3", "12.12.2026", "08:00"}};
    for (const auto& [local_name, local] : locals) {
        for (const auto& [server_name, server] : servers) {
            for (const auto* unprinted : {&unprinted_none, &unprinted_mine}) {
                SCOPED_TRACE(local_name + " / " + server_name +
                             (unprinted->empty() ? "" : " / never printed"));
                const Document server_doc = Document::Parse(server);
                const std::string once =
                    MergeDataFiles(Document::Parse(local), server_doc, nullptr, *unprinted);
                MergeReport again_report;
                const std::string twice =
                    MergeDataFiles(Document::Parse(once), server_doc, &again_report, *unprinted);
                EXPECT_EQ(twice, once);
                EXPECT_TRUE(again_report.renumbered.empty());
                // And the merge with itself, as the check after an upload makes it.
                EXPECT_EQ(MergeDataFiles(Document::Parse(once), Document::Parse(once)), once);
            }
        }
    }
}

// A ticket's section as the program writes it, on 12.12.2026.
std::string TicketSection(int number, const std::string& plates, const std::string& reference,
                          const std::string& time = "08:00") {
    return "[" + EncodeText("INDEMNITE" + std::to_string(number)) + "]\r\n" +
           EncodeText("IdPlace") + "=" + EncodeText("0") + "\r\n" + EncodeText("date") + "=" +
           EncodeText("12.12.2026") + "\r\n" + EncodeText("heure") + "=" + EncodeText(time) +
           "\r\n" + EncodeText("nPlaques") + "=" + EncodeText(plates) + "\r\n" +
           EncodeText("NumIndemn") + "=" + EncodeText(reference) + "\r\n";
}

// A ticket recorded here and never printed whose reference another ticket carries (a paper that
// another computer printed under the same number while it could not see this one, then moved to a
// free number keeping its reference) takes the next free reference; a copy that still holds the
// old one takes the new one, and no ticket is kept twice. A ticket that may be on paper keeps its
// reference, and two tickets under one number that differ by more than their reference stay two.
TEST(DataMerge, ATicketNeverPrintedGivesUpAReferenceAPaperCarries) {
    TempDir dir;
    const std::string full = MakeDataFile(dir.File("full"), 3);
    const auto ticket = [](int number, const std::string& plates, const std::string& reference) {
        return TicketSection(number, plates, reference);
    };
    // This computer recorded FR 3 under number 3; the server's copy also holds the other
    // computer's NE 3, printed under number 3 too and moved to number 4.
    const std::string mine = full + ticket(3, "FR 3", "000NZFAP-3");
    const std::string server = mine + ticket(4, "NE 3", "000NZFAP-3");
    const std::vector<TicketIdentity> never_printed = {
        {"000NZFAP-3", "FR 3", "12.12.2026", "08:00"}};
    const auto references = [&](const std::string& bytes) {
        WriteFileBytes(dir.File("merged"), bytes);
        std::multimap<std::string, std::string> out;
        for (const IndemniteRecord& r : ReadIndemnites(dir.File("merged")))
            out.emplace(r.NumIndemn, r.nPlaques);
        return out;
    };
    using Tickets = std::multimap<std::string, std::string>;
    const Tickets before = references(mine);

    struct Case {
        const char* name;
        const std::vector<TicketIdentity>* unprinted;
        Tickets expected;
        std::size_t renumbered;
    };
    const std::vector<TicketIdentity> none;
    Tickets renamed = before;
    renamed.erase("000NZFAP-3");
    renamed.emplace("000NZFAP-3", "NE 3");
    renamed.emplace("000NZFAP-4", "FR 3");
    Tickets kept = before;
    kept.emplace("000NZFAP-3", "NE 3");
    const std::vector<Case> cases = {
        {"never printed", &never_printed, renamed, 1},
        {"perhaps on paper", &none, kept, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MergeReport report;
        const std::string merged = MergeDataFiles(Document::Parse(mine), Document::Parse(server),
                                                  Document::Parse(mine), &report, *c.unprinted);
        EXPECT_EQ(references(merged), c.expected);
        ASSERT_EQ(report.renumbered.size(), c.renumbered);
        EXPECT_TRUE(report.shared_references.empty());
        if (c.renumbered == 0) continue;
        EXPECT_EQ(report.renumbered[0].new_reference, "000NZFAP-4");
        EXPECT_EQ(report.renumbered[0].section, "INDEMNITE3");
        // The other computers hold the server's copy, FR 3 under its old reference: they take
        // the new one, as a value the server's copy changed since they agreed with it.
        const std::string other = MergeDataFiles(Document::Parse(server), Document::Parse(merged),
                                                 Document::Parse(server));
        EXPECT_EQ(references(other), c.expected);
        // And the next ticket's reference is one nobody carries.
        WriteFileBytes(dir.File("next"), merged);
        EXPECT_EQ(NextReferenceNumber(Snapshot(dir.File("next"))), 5);
    }
    // Under one number, another ticket with another reference is another ticket: it moves.
    const std::string elsewhere = MergeDataFiles(
        Document::Parse(mine), Document::Parse(full + ticket(3, "GE 8", "000NZFAP-4")),
        Document::Parse(full), nullptr, never_printed);
    const Tickets two = references(elsewhere);
    EXPECT_EQ(two.size(), before.size() + 1);
    EXPECT_EQ(two.count("000NZFAP-4"), 1u);
}

// A ticket never printed that leaves its number takes a reference no ticket of the result
// carries: not its own (which another computer's paper may carry later), nor that of a printed
// ticket that moves with it.
TEST(DataMerge, ATicketNeverPrintedThatMovesTakesAReferenceNobodyCarries) {
    TempDir dir;
    const std::string full = MakeDataFile(dir.File("full"), 1);
    const auto ticket = [](int number, const std::string& plates, const std::string& reference) {
        return TicketSection(number, plates, reference);
    };
    const std::vector<TicketIdentity> never_printed = {
        {"000NZFAP-3", "FR 3", "12.12.2026", "08:00"}};
    struct Case {
        const char* name;
        std::string mine_more;   // beside FR 3, never printed, under number 3
        std::string server_more; // what the server's copy holds from number 3 on
        const char* taken;       // the reference FR 3 takes
    };
    const std::vector<Case> cases = {
        {"its own reference above the others", "", ticket(3, "NE 9", "000NZFAP-2"), "000NZFAP-4"},
        {"a printed ticket moving with it", ticket(4, "VS 5", "000NZFAP-5"),
         ticket(3, "NE 3", "000NZFAP-3") + ticket(4, "GE 4", "000NZFAP-4"), "000NZFAP-6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string mine = full + ticket(3, "FR 3", "000NZFAP-3") + c.mine_more;
        MergeReport report;
        const std::string merged =
            MergeDataFiles(Document::Parse(mine), Document::Parse(full + c.server_more),
                           Document::Parse(full), &report, never_printed);
        WriteFileBytes(dir.File("merged"), merged);
        std::map<std::string, std::vector<std::string>> carriers;
        for (const IndemniteRecord& r : ReadIndemnites(dir.File("merged")))
            carriers[r.NumIndemn].push_back(r.nPlaques);
        for (const auto& [reference, plates] : carriers)
            EXPECT_TRUE(reference.empty() || plates.size() == 1) << reference;
        ASSERT_EQ(report.renumbered.size(), 1u);
        EXPECT_EQ(report.renumbered[0].reference, "000NZFAP-3");
        EXPECT_EQ(report.renumbered[0].new_reference, c.taken);
        EXPECT_EQ(carriers[c.taken], std::vector<std::string>{"FR 3"});
    }
}

// A printed ticket another computer took in from a copy left beside, and moved to a free number
// because the server's copy gave its number to another ticket, is the same record as the one its
// own computer still holds under the old number: merged into one, never kept twice.
TEST(DataMerge, ATicketTheServerHoldsUnderAnotherNumberStaysOneRecord) {
    TempDir dir;
    const std::string full = MakeDataFile(dir.File("full"), 3);
    const auto ticket = [](int number, const std::string& plates, const std::string& time,
                           const std::string& reference) {
        return TicketSection(number, plates, reference, time);
    };
    using Tickets = std::multiset<std::pair<std::string, std::string>>; // reference, plates
    const auto tickets = [&](const std::string& bytes) {
        WriteFileBytes(dir.File("merged"), bytes);
        Tickets out;
        for (const IndemniteRecord& r : ReadIndemnites(dir.File("merged")))
            out.emplace(r.NumIndemn, r.nPlaques);
        return out;
    };
    const Tickets before = tickets(full);
    // This computer printed VD 24 under number 3; the server's copy holds VD 23 there.
    const std::string printed = ticket(3, "VD 24", "08:00", "000NZFAP-4");
    const std::string theirs = full + ticket(3, "VD 23", "08:00", "000NZFAP-3");
    // Who wrote the local ticket's reference, as this computer's record says: no record; this
    // computer; another computer (the ticket is a copy taken from a server's copy or a copy left
    // beside, whose computer may have moved it since).
    enum class Writer { NoRecord, Here, Elsewhere };
    struct Case {
        const char* name;
        std::string local_more;  // beside the printed ticket
        std::string server_more; // beside VD 23
        Tickets added;           // the tickets the result holds beside those of `full`
        Writer writer = Writer::NoRecord;
    };
    const std::vector<Case> cases = {
        {"the same ticket under number 4",
         "",
         ticket(4, "VD 24", "08:00", "000NZFAP-4"),
         {{"000NZFAP-3", "VD 23"}, {"000NZFAP-4", "VD 24"}}},
        {"another car under number 4",
         "",
         ticket(4, "VD 25", "08:00", "000NZFAP-4"),
         {{"000NZFAP-3", "VD 23"}, {"000NZFAP-4", "VD 24"}, {"000NZFAP-4", "VD 25"}}},
        {"another time under number 4",
         "",
         ticket(4, "VD 24", "08:01", "000NZFAP-4"),
         {{"000NZFAP-3", "VD 23"}, {"000NZFAP-4", "VD 24"}, {"000NZFAP-4", "VD 24"}}},
        {"another reference under number 4",
         "",
         ticket(4, "VD 24", "08:00", "000NZFAP-5"),
         {{"000NZFAP-3", "VD 23"}, {"000NZFAP-4", "VD 24"}, {"000NZFAP-5", "VD 24"}}},
        {"another reference under number 4, this computer's",
         "",
         ticket(4, "VD 24", "08:00", "000NZFAP-5"),
         {{"000NZFAP-3", "VD 23"}, {"000NZFAP-4", "VD 24"}, {"000NZFAP-5", "VD 24"}},
         Writer::Here},
        // Another computer's ticket, never printed, that its computer moved to the next free
        // number and reference: the copy taken here follows it.
        {"another computer's, moved to number 4 and another reference",
         "",
         ticket(4, "VD 24", "08:00", "000NZFAP-5"),
         {{"000NZFAP-3", "VD 23"}, {"000NZFAP-5", "VD 24"}},
         Writer::Elsewhere},
        {"another computer's, another time under number 4",
         "",
         ticket(4, "VD 24", "08:01", "000NZFAP-5"),
         {{"000NZFAP-3", "VD 23"}, {"000NZFAP-4", "VD 24"}, {"000NZFAP-5", "VD 24"}},
         Writer::Elsewhere},
        {"another computer's, alike twice on the server",
         "",
         ticket(4, "VD 24", "08:00", "000NZFAP-5") + ticket(5, "VD 24", "08:00", "000NZFAP-6"),
         {{"000NZFAP-3", "VD 23"},
          {"000NZFAP-4", "VD 24"},
          {"000NZFAP-5", "VD 24"},
          {"000NZFAP-6", "VD 24"}},
         Writer::Elsewhere},
        // Held here under number 4 as well: that one merges with it, and number 3 moves.
        {"held here under number 4 too",
         ticket(4, "VD 24", "08:00", "000NZFAP-4"),
         ticket(4, "VD 24", "08:00", "000NZFAP-4"),
         {{"000NZFAP-3", "VD 23"}, {"000NZFAP-4", "VD 24"}, {"000NZFAP-4", "VD 24"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string mine = full + printed + c.local_more;
        const std::string server = theirs + c.server_more;
        MergeRules rules;
        if (c.writer != Writer::NoRecord) {
            const LocalWrite reference =
                c.writer == Writer::Here ? LocalWrite::Unsent : LocalWrite::None;
            rules.writes = [reference](std::string_view, const std::string& key,
                                       std::optional<std::string_view>) {
                return key == "numindemn" ? reference : LocalWrite::None;
            };
        }
        const std::string merged = MergeDataFiles(Document::Parse(mine), Document::Parse(server),
                                                  Document::Parse(full), nullptr, {}, rules);
        Tickets expected = before;
        expected.insert(c.added.begin(), c.added.end());
        EXPECT_EQ(tickets(merged), expected);
        // No section twice, and merging the result again changes nothing.
        const Document result = Document::Parse(merged);
        std::set<std::string> names;
        for (std::size_t i = 0; i < result.SectionCount(); ++i)
            EXPECT_TRUE(names.insert(std::string(result.SectionNameAt(i))).second);
        EXPECT_EQ(MergeDataFiles(result, Document::Parse(server), Document::Parse(full)), merged);
        // The computer whose copy is the server's takes the result as it is.
        EXPECT_EQ(tickets(MergeDataFiles(Document::Parse(server), result, Document::Parse(full))),
                  expected);
    }
}

} // namespace
} // namespace kerbolt::store
