// Two computers of one account against the FTP stand-in, slowed so that their transfers overlap:
// every printed ticket reaches the server's copy once, and every printed payment reference names
// one ticket, on paper (the QR code read back from the printed page) and in the server's copy.
#include "app/core/session/sign_in.h"
#include "app/core/store/ini_file.h"
#include "app/core/store/records.h"
#include "app/core/store/scrambled_ini.h"
#include "app/core/store/told_references.h"
#include "app/core/store/unprinted_tickets.h"
#include "app/core/texts/connect_texts.h"
#include "app/core/texts/transfer_texts.h"
#include "app/core/ticket/ticket_save.h"
#include "app/core/web/data_transfers.h"
#include "app/ui/application.h"
#include "app/ui/frm_main.h"
#include "app/ui/transfer_runner.h"
#include "tests/support/killed_computer.h"
#include "tests/support/real_clock.h"
#include "tests/support/ui_harness.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kerbolt::ui {
namespace {

namespace fs = std::filesystem;
using testing_support::Control;
using testing_support::FtpFaults;
using testing_support::FtpServer;
using testing_support::ProcessEventsUntil;
using testing_support::RunCommand;
using testing_support::Server;
using testing_support::UiHarness;
using testing_support::WaitUntil;

constexpr const char* kKey = "000NZFAP"; // the key of a@b.ch

FtpFaults Slowed() {
    FtpFaults faults;
    faults.slow_ms = 600; // before each download and upload
    return faults;
}

// One computer: its data folder, its printer, its transfers and its main window.
struct Computer {
    explicit Computer(UiHarness& its_harness) : harness(its_harness) {
        harness.SignedIn(texts::kFrench);
        harness.context->transfers = &runner;
    }
    void Open() {
        window = std::make_unique<frmMain>(*harness.context);
        window->show();
        EXPECT_TRUE(ProcessEventsUntil([this] { return !runner.Busy(); }));
    }
    // Clicks print for plates on the first spot; the ticket prints once it is numbered.
    void Click(const std::string& plates) {
        Control<QComboBox>(window.get(), "cmbPlace")->setCurrentIndex(0);
        Control<QLineEdit>(window.get(), "txtPlaques")->setText(QString::fromStdString(plates));
        Control<QPushButton>(window.get(), "cmdPrint")->click();
    }
    bool Done() const { return !runner.Busy(); }
    // The reference and plates the QR code on the last printed page carries.
    std::string PrintedMessage() const {
        const std::string pdf = harness.dir.File("ticket.pdf");
        const std::string png = harness.dir.File("ticket");
        EXPECT_EQ(RunCommand("pdftoppm -r 300 -png -singlefile " + pdf + " " + png).status, 0);
        const auto decoded = RunCommand("ZXingReader -bytes -format QRCode " + png + ".png");
        EXPECT_EQ(decoded.status, 0);
        // The unstructured message, line 30 of the payload: "reference / plates".
        std::size_t start = 0;
        for (int line = 1; line < 30 && start != std::string::npos; ++line) {
            start = decoded.out.find("\r\n", start);
            if (start != std::string::npos) start += 2;
        }
        if (start == std::string::npos) return {};
        return decoded.out.substr(start, decoded.out.find("\r\n", start) - start);
    }
    // The reference the last printed page carries for `plates`; empty, and a failure, when the
    // page carries other plates.
    std::string PrintedReference(const std::string& plates) const {
        const std::string message = PrintedMessage();
        const std::string suffix = " / " + plates;
        if (message.size() <= suffix.size() ||
            message.compare(message.size() - suffix.size(), suffix.size(), suffix) != 0) {
            ADD_FAILURE() << "the page carries " << message << ", not " << plates;
            return {};
        }
        return message.substr(0, message.size() - suffix.size());
    }
    std::string DataFile() const { return harness.context->state.DataFile; }

    UiHarness& harness;
    TransferRunner runner{testing_support::RealClock()};
    std::unique_ptr<frmMain> window;
};

class TwoComputers : public ::testing::Test {
protected:
    TwoComputers()
        : first_harness_(Server::Running, Slowed()),
          second_harness_(Server::Running, {}, first_harness_.ftp_server->Port()),
          first_(first_harness_), second_(second_harness_) {}

    void SetUp() override {
        // The account as the first computer made it, on the server and on both computers.
        ASSERT_TRUE(store::WriteAccount(first_.DataFile(), "a@b.ch", "secret1"));
        ASSERT_TRUE(
            store::WritePlaces(first_.DataFile(), {{"A1", "Rue du Lac 1, 1000 Lausanne", "0"}}));
        ASSERT_TRUE(web::SyncDataFile(*first_harness_.ftp, testing_support::RealClock(), nullptr,
                                      first_.DataFile(), kKey, /*upload=*/true)
                        .uploaded);
        fs::copy_file(first_.DataFile(), second_.DataFile());
        first_.Open();
        second_.Open();
    }
    void TearDown() override {
        EXPECT_TRUE(ProcessEventsUntil([this] { return first_.Done() && second_.Done(); }));
    }

    // Keeps what a computer's last page carries, by its plates.
    void Collect(const Computer& computer, const std::string& plates) {
        printed_[plates] = computer.PrintedReference(plates);
    }

    // `offline`, a computer without the server holding the second computer's file, prints "FR 1"
    // with its own file's next number; the first computer prints "VD 1" under that number
    // meanwhile.
    void PrintOneNumberTwice(Computer& offline) {
        fs::create_directories(fs::path(offline.DataFile()).parent_path());
        fs::copy_file(second_.DataFile(), offline.DataFile());
        offline.Open();
        offline.Click("FR 1");
        ASSERT_TRUE(ProcessEventsUntil([&] { return offline.Done(); }));
        Collect(offline, "FR 1");
        first_.Click("VD 1");
        ASSERT_TRUE(ProcessEventsUntil([&] { return first_.Done(); }));
        Collect(first_, "VD 1");
        ASSERT_EQ(printed_["FR 1"], printed_["VD 1"]);
    }

    // Every printed ticket is once on the server's copy, under the reference its paper carries,
    // and no reference names two tickets.
    void ExpectEveryTicketOnceUnderItsOwnReference() {
        std::set<std::string> references;
        for (const auto& [plates, reference] : printed_)
            EXPECT_TRUE(references.insert(reference).second) << reference << " printed twice";
        std::multimap<std::string, std::string> on_server;
        for (const store::IndemniteRecord& r :
             store::ReadIndemnites(first_harness_.ServerFile(kKey)))
            on_server.emplace(r.NumIndemn, r.nPlaques);
        EXPECT_EQ(on_server.size(), printed_.size());
        for (const auto& [plates, reference] : printed_) {
            EXPECT_EQ(on_server.count(reference), 1u) << reference;
            const auto found = on_server.find(reference);
            if (found != on_server.end()) EXPECT_EQ(found->second, plates) << reference;
        }
        for (const Computer* computer : {&first_, &second_}) {
            EXPECT_TRUE(computer->harness.prompts.prompts.empty());
            EXPECT_FALSE(web::UploadOwed(computer->DataFile()));
        }
    }

    UiHarness first_harness_;
    UiHarness second_harness_;
    Computer first_;
    Computer second_;
    std::map<std::string, std::string> printed_; // plates -> printed reference
};

TEST_F(TwoComputers, PrintingInTurnGivesEveryTicketItsOwnReference) {
    for (int round = 0; round < 2; ++round) {
        for (Computer* computer : {&first_, &second_}) {
            const std::string plates =
                (computer == &first_ ? "VD " : "GE ") + std::to_string(round + 1);
            computer->Click(plates);
            ASSERT_TRUE(ProcessEventsUntil([&] { return computer->Done(); }));
            Collect(*computer, plates);
        }
    }
    ExpectEveryTicketOnceUnderItsOwnReference();
}

TEST_F(TwoComputers, PrintingAtTheSameMomentGivesEveryTicketItsOwnReference) {
    for (int round = 0; round < 2; ++round) {
        const std::string first_plates = "VD " + std::to_string(round + 1);
        const std::string second_plates = "GE " + std::to_string(round + 1);
        // Both clicks are in before either computer has its number.
        first_.Click(first_plates);
        second_.Click(second_plates);
        EXPECT_FALSE(first_.Done());
        EXPECT_FALSE(second_.Done());
        ASSERT_TRUE(ProcessEventsUntil([&] { return first_.Done() && second_.Done(); }));
        Collect(first_, first_plates);
        Collect(second_, second_plates);
    }
    // The two synchronisations did overlap: the stand-in saw a computer wait for the lock.
    const std::string log = first_harness_.ftp_server->Log();
    std::size_t locks = 0;
    for (std::size_t at = log.find("MKD "); at != std::string::npos; at = log.find("MKD ", at + 1))
        ++locks;
    EXPECT_GT(locks, 4u) << log;
    ExpectEveryTicketOnceUnderItsOwnReference();
}

// A computer without the server prints with its own file's next number; another computer prints
// that number meanwhile. Back online, the next synchronisation keeps both tickets, the later
// under a free number with the reference printed on it, and names the shared reference.
TEST_F(TwoComputers, AnOfflineTicketSharingAReferenceIsKeptAndNamed) {
    UiHarness offline_harness(Server::Stopped);
    Computer offline(offline_harness);
    PrintOneNumberTwice(offline);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(web::UploadOwed(offline.DataFile()));

    // The offline computer's file back on a computer that reaches the server.
    fs::copy_file(offline.DataFile(), second_.DataFile(), fs::copy_options::overwrite_existing);
    fs::copy_file(offline.DataFile() + ".unsynced", second_.DataFile() + ".unsynced");
    second_.Click("GE 1");
    ASSERT_TRUE(ProcessEventsUntil([&] { return second_.Done(); }));
    Collect(second_, "GE 1");

    EXPECT_EQ(second_harness_.prompts.Texts(),
              std::vector<std::string>{
                  texts::SharedReferenceMessage(texts::kFrench, {printed_["VD 1"]})});
    std::multimap<std::string, std::string> on_server;
    for (const store::IndemniteRecord& r : store::ReadIndemnites(first_harness_.ServerFile(kKey)))
        on_server.emplace(r.NumIndemn, r.nPlaques);
    EXPECT_EQ(on_server.size(), 3u);
    EXPECT_EQ(on_server.count(printed_["VD 1"]), 2u);
    EXPECT_EQ(on_server.count(printed_["GE 1"]), 1u);
    EXPECT_NE(printed_["GE 1"], printed_["VD 1"]);
    EXPECT_FALSE(web::UploadOwed(second_.DataFile()));
    // Shown once the page was printed, and noted told: no later synchronisation names it.
    EXPECT_TRUE(store::UntoldSharedReferences(second_.DataFile()).empty());
}

// The computer that printed without the server reaches it again: its program merges its ticket
// with the other computer's under the same reference, uploads both, and is ended before its
// window tells the user. The next start names the reference, and the start after that nothing.
TEST_F(TwoComputers, ASharedReferenceMergedByAnEndedProgramIsToldAtTheNextStartOnly) {
    UiHarness offline_harness(Server::Stopped);
    Computer offline(offline_harness);
    PrintOneNumberTwice(offline);
    if (HasFatalFailure()) return;

    // The program ends once the merged file is written and uploaded: nobody saw what it found.
    EXPECT_TRUE(web::SyncDataFile(*second_harness_.ftp, testing_support::RealClock(), nullptr,
                                  offline.DataFile(), kKey, /*upload=*/false)
                    .uploaded);

    UiHarness restarted(Server::Running, {}, first_harness_.ftp_server->Port());
    restarted.SignedIn(texts::kEnglish);
    const std::string restarted_file = restarted.context->state.DataFile;
    const std::string name = fs::path(offline.DataFile()).filename().string();
    for (const auto& entry : fs::directory_iterator(fs::path(offline.DataFile()).parent_path())) {
        const std::string file = entry.path().filename().string();
        if (entry.is_regular_file() && file.rfind(name, 0) == 0)
            fs::copy_file(entry.path(), restarted_file + file.substr(name.size()));
    }
    ASSERT_TRUE(store::WriteIni("Param", "Langue", "3", restarted.context->state.IniPath));
    ASSERT_TRUE(store::WriteIni("Param", "Mail", "a@b.ch", restarted.context->state.IniPath));
    TransferRunner runner{testing_support::RealClock()};
    restarted.context->transfers = &runner;
    for (int start = 0; start < 2; ++start) {
        Application application(*restarted.context);
        ASSERT_TRUE(application.Start());
        ASSERT_TRUE(ProcessEventsUntil([&] { return !runner.Busy(); }));
    }
    EXPECT_EQ(restarted.prompts.Texts(), std::vector<std::string>{texts::SharedReferenceMessage(
                                             texts::kEnglish, {printed_["VD 1"]})});
}

// Computer A records a ticket and the program ends before the upload and before the page goes to
// the printer; computer B prints that number meanwhile. At A's next start every reference on
// paper names one ticket on the server, A's ticket is recorded under a reference nobody holds,
// and the start-up tells A's user the plates, that nothing was printed, and the new reference.
TEST_F(TwoComputers, ATicketNeverPrintedTakesAFreeReferenceAndTheStartUpSaysSo) {
    // A's program, for the moments it ran: the record was made while the server could not be
    // reached, and the program ended right after it.
    UiHarness ended_harness(Server::Stopped);
    ended_harness.SignedIn(texts::kEnglish);
    const std::string a_file = ended_harness.context->state.DataFile;
    fs::copy_file(second_.DataFile(), a_file);
    const ticket::ClaimedTicket recorded =
        ticket::TicketClaim(ended_harness.context->state, {0, "FR 5"}, {2026, 12, 11, 9, 5, 0})
            .Run(*ended_harness.ftp, ended_harness.clock);
    ASSERT_TRUE(recorded.saved.written);
    ASSERT_FALSE(recorded.saved.uploaded);
    // The program ends here: its claim on the ticket goes with it.
    ticket::TicketNotHandedOver(recorded.draft.record);

    first_.Click("VD 5");
    ASSERT_TRUE(ProcessEventsUntil([&] { return first_.Done(); }));
    Collect(first_, "VD 5");
    ASSERT_EQ(printed_["VD 5"], recorded.saved.reference);

    // A starts again, on the same folder's files, and reaches the server.
    UiHarness restarted(Server::Running, {}, first_harness_.ftp_server->Port());
    restarted.SignedIn(texts::kEnglish);
    const std::string restarted_file = restarted.context->state.DataFile;
    for (const std::string suffix : {"", ".unprinted", ".unsynced"})
        fs::copy_file(a_file + suffix, restarted_file + suffix);
    ASSERT_TRUE(store::WriteIni("Param", "Langue", "3", restarted.context->state.IniPath));
    ASSERT_TRUE(store::WriteIni("Param", "Mail", "a@b.ch", restarted.context->state.IniPath));
    TransferRunner runner{testing_support::RealClock()};
    restarted.context->transfers = &runner;
    {
        Application application(*restarted.context);
        ASSERT_TRUE(application.Start());
        ASSERT_TRUE(ProcessEventsUntil([&] { return !runner.Busy(); }));
    }

    std::multimap<std::string, std::string> on_server;
    for (const store::IndemniteRecord& r : store::ReadIndemnites(first_harness_.ServerFile(kKey)))
        on_server.emplace(r.NumIndemn, r.nPlaques);
    for (const auto& [plates, reference] : printed_) {
        EXPECT_EQ(on_server.count(reference), 1u) << reference;
        EXPECT_EQ(on_server.find(reference)->second, plates);
    }
    std::string moved_to;
    for (const auto& [reference, plates] : on_server) {
        EXPECT_EQ(on_server.count(reference), 1u) << reference;
        if (plates == "FR 5") moved_to = reference;
    }
    ASSERT_FALSE(moved_to.empty());
    EXPECT_NE(moved_to, recorded.saved.reference);
    // The message, read as the user reads it: the plates, not printed, the reference now.
    const std::vector<std::string> shown = restarted.prompts.Texts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("FR 5"), std::string::npos) << shown[0];
    EXPECT_NE(shown[0].find("never printed"), std::string::npos) << shown[0];
    EXPECT_NE(shown[0].find(moved_to), std::string::npos) << shown[0];
    EXPECT_EQ(shown[0].find("two tickets"), std::string::npos) << shown[0];
    EXPECT_FALSE(web::UploadOwed(restarted_file));
}

// How long the account's lock may show no sign of its holder in the test below: short, so that a
// killed holder's lock is broken soon, and still four of the holder's signs of life long.
constexpr long kStaleSeconds = 4;

// Where `what` first shows in `text` from `from` on; npos when it does not.
std::size_t Find(const std::string& text, const std::string& what, std::size_t from = 0) {
    return from == std::string::npos ? std::string::npos : text.find(what, from);
}

// Computer A's program is killed after it recorded its ticket under the server's lock and while
// its upload is under way; computer B, a second data folder of the account, prints; A starts
// again. When B prints first, it waits for A's lock to count as abandoned, breaks it and takes in
// what A's broken upload left before anything else: B's ticket takes the number after A's. When A
// starts first, it takes its own lock back at once. Either way A's ticket keeps its number, A's
// start-up says, once, that nothing was printed for it, every printed reference names one ticket
// on the server, and nothing of the kill stays there.
TEST(AKilledComputer, EveryPrintedReferenceNamesOneTicketAndTheKilledOneKeepsItsNumber) {
    struct Case {
        const char* name;
        bool b_prints_first;
    };
    for (const Case c : {Case{"B prints first", true}, Case{"A starts first", false}}) {
        SCOPED_TRACE(c.name);
        // B, and the server of the account.
        UiHarness b_harness(Server::Running, {}, 0, 2, kStaleSeconds);
        Computer b(b_harness);
        ASSERT_TRUE(store::WriteAccount(b.DataFile(), "a@b.ch", "secret1"));
        ASSERT_TRUE(store::WritePlaces(b.DataFile(), {{"A1", "Rue du Lac 1, 1000 Lausanne", "0"}}));
        ASSERT_TRUE(web::SyncDataFile(*b_harness.ftp, testing_support::RealClock(), nullptr,
                                      b.DataFile(), kKey, /*upload=*/true)
                        .uploaded);
        const std::string root = b_harness.dir.File("ftp");
        const std::string folder = root + "/web/ctrl/KB/";

        // A: its own data folder holding the same file, reaching the same folders on the server
        // through a stand-in of its own whose uploads are written whole and then never answered,
        // the connection left open: A is caught with its upload under way, and its temporary
        // upload holds its ticket however the network cut the bytes on the way.
        FtpFaults stalling;
        stalling.stall_at_upload_end = true;
        testing_support::KilledComputer a(root, b.DataFile(), stalling, kStaleSeconds);
        const std::string& a_file = a.file;
        b.Open();

        // A's program is killed while B's transfer thread waits idle.
        const testing_support::KilledPrint killed = a.PrintAndKillAt("STALLED");
        ASSERT_TRUE(killed.caught) << killed.log;
        ASSERT_TRUE(killed.killed);
        const std::string& a_log = killed.log;

        // A was killed after its record, under the server's lock, in the middle of its upload.
        const std::string kb = "/web/ctrl/KB/";
        const std::string lock_made = "MKD " + kb + kKey + ".lock\n";
        const std::string upload = "STOR " + kb + kKey + ".";
        const std::size_t a_locked = Find(a_log, lock_made);
        const std::size_t a_fetched = Find(a_log, "RETR ", a_locked);
        const std::size_t a_uploading = Find(a_log, upload, a_fetched);
        ASSERT_NE(Find(a_log, "STALLED", a_uploading), std::string::npos) << a_log;
        const std::size_t part_at = a_uploading + std::string("STOR ").size() + kb.size();
        const std::string part = a_log.substr(part_at, a_log.find('\n', part_at) - part_at);
        ASSERT_EQ(part.substr(part.size() - 5), ".part") << part;
        std::string a_reference;
        for (const store::IndemniteRecord& r : store::ReadIndemnites(a_file))
            if (r.nPlaques == "FR 5") a_reference = r.NumIndemn;
        ASSERT_FALSE(a_reference.empty());
        EXPECT_FALSE(store::ReadUnprinted(a_file).empty());
        EXPECT_TRUE(web::UploadOwed(a_file));
        for (const store::IndemniteRecord& r : store::ReadIndemnites(folder + kKey))
            EXPECT_NE(r.nPlaques, "FR 5");
        const std::optional<std::string> a_owner = store::ReadFileBytes(a_file + ".locked");
        ASSERT_TRUE(a_owner.has_value());
        const std::string a_marker = kb + kKey + ".lock/" + *a_owner + ".";
        EXPECT_TRUE(fs::exists(folder + kKey + ".lock"));
        EXPECT_TRUE(fs::exists(folder + part));

        testing_support::KilledComputer::UseUpTheKilledUploadName(*b_harness.ftp,
                                                                  b_harness.dir.File("scratch"));
        if (HasFatalFailure()) return;

        // A's broken upload is removed by the first synchronisation that finds it older than the
        // stale time by the server's clock; one that comes sooner keeps it (it may be an upload
        // under way). The last of the two synchronisations below comes only once it is that old.
        const auto wait_until_broken_upload_is_stale = [&] {
            EXPECT_TRUE(WaitUntil(
                [&] {
                    std::error_code ec;
                    const auto written = fs::last_write_time(folder + part, ec);
                    return ec || fs::file_time_type::clock::now() - written >
                                     std::chrono::seconds(kStaleSeconds + 2);
                },
                60));
        };
        std::string b_reference;
        const auto b_prints = [&] {
            const std::size_t from = b_harness.ftp_server->Log().size();
            b.Click("VD 5");
            ASSERT_TRUE(ProcessEventsUntil([&] { return b.Done(); }, 90000));
            b_reference = b.PrintedReference("VD 5");
            const std::string log = b_harness.ftp_server->Log().substr(from);
            EXPECT_EQ(Find(log, "STOR " + kb + part), std::string::npos) << log;
            EXPECT_TRUE(b_harness.prompts.prompts.empty());
            if (!c.b_prints_first) return;
            // B waited for A's lock to show no sign of life for the stale time, broke it by
            // renaming A's marker to its own, and then uploaded under it.
            const std::size_t broken = Find(log, "RNFR " + a_marker);
            ASSERT_NE(broken, std::string::npos) << log;
            EXPECT_NE(Find(log, "RNTO " + kb + kKey + ".lock/", broken), std::string::npos) << log;
            EXPECT_NE(Find(log, upload, broken), std::string::npos) << log;
        };

        // A starts again on its own files, the server within reach.
        UiHarness restarted(Server::Running, {}, b_harness.ftp_server->Port(), 2, kStaleSeconds);
        restarted.SignedIn(texts::kEnglish);
        const std::string restarted_file = restarted.context->state.DataFile;
        TransferRunner runner{testing_support::RealClock()};
        const auto a_starts = [&] {
            const std::size_t from = b_harness.ftp_server->Log().size();
            a.StartAgain(restarted, runner);
            if (HasFatalFailure()) return;
            const std::string log = b_harness.ftp_server->Log().substr(from);
            // After B, the server already holds all of A's file: nothing is left to send.
            if (c.b_prints_first) return;
            EXPECT_NE(Find(log, upload), std::string::npos) << log;
            // Its own lock, still on the server, was taken back at once: one look at it, no
            // waiting for it to count as abandoned, and nobody but A removed A's marker.
            EXPECT_EQ(Find(log, "RMD " + a_marker), Find(log, "RMD " + a_marker, Find(log, upload)))
                << log;
            std::size_t looks = 0;
            for (std::size_t at = Find(log, "NLST " + kb + kKey + ".lock"); at != std::string::npos;
                 at = Find(log, "NLST " + kb + kKey + ".lock", at + 1))
                ++looks;
            EXPECT_EQ(looks, 1u) << log;
        };

        const std::size_t b_from = b_harness.ftp_server->Log().size();
        if (c.b_prints_first) {
            b_prints();
            wait_until_broken_upload_is_stale();
            a_starts();
        } else {
            a_starts();
            wait_until_broken_upload_is_stale();
            b_prints();
        }
        if (HasFatalFailure()) return;

        // Every reference on the server names one ticket; the printed one names B's.
        std::multimap<std::string, std::string> on_server;
        for (const store::IndemniteRecord& r : store::ReadIndemnites(folder + kKey))
            on_server.emplace(r.NumIndemn, r.nPlaques);
        EXPECT_EQ(on_server.size(), 2u);
        std::string a_now;
        for (const auto& [reference, plates] : on_server) {
            EXPECT_EQ(on_server.count(reference), 1u) << reference;
            if (plates == "FR 5") a_now = reference;
        }
        ASSERT_EQ(on_server.count(b_reference), 1u) << b_reference;
        EXPECT_EQ(on_server.find(b_reference)->second, "VD 5");
        ASSERT_FALSE(a_now.empty());
        EXPECT_FALSE(web::UploadOwed(restarted_file));
        const std::vector<std::string> shown = restarted.prompts.Texts();
        // Nobody took A's number: whichever comes first, what A's broken upload left reached the
        // server before anything else (B took it in from A's temporary upload), so A's ticket
        // keeps its number and B's is the next. A's start-up says, once, that nothing was
        // printed for it.
        EXPECT_EQ(a_now, a_reference);
        EXPECT_NE(b_reference, a_reference);
        EXPECT_EQ(shown, std::vector<std::string>{texts::UnprintedKeptMessage(
                             texts::kEnglish, {{"FR 5", a_reference}})});

        // Nothing of A's kill stays on the server: no lock, no broken upload, no copy kept aside.
        const std::string log = b_harness.ftp_server->Log();
        EXPECT_NE(Find(log, "DELE " + kb + part, b_from), std::string::npos) << log;
        EXPECT_FALSE(fs::exists(folder + part));
        EXPECT_FALSE(fs::exists(folder + kKey + ".previous"));
        EXPECT_FALSE(fs::exists(folder + kKey + ".lock"));
        EXPECT_FALSE(fs::exists(restarted_file + ".locked"));
    }
}

// Computer A's program is killed in the middle of its upload, at a moment the stand-in stops it
// at: between the two renames that put the upload in place (the server then holds the copy moved
// aside and the whole temporary upload, and no data file), before it reads the copy moved aside,
// or once it removed that copy. Each of these leftovers is made once with the operator's writes
// between A's download and its upload, at once on three tickets: a mark written, a mark every
// computer had agreed on emptied, and another one's line deleted (not between the renames, where
// the new computer puts the server's copy back with no copy agreed on to tell a line deleted from
// one it lacks); and the first once without any write, where the copy moved aside holds nothing A
// lacks.
// A new computer signing in with a wrong password is refused and puts the server's copy back; B,
// a second data folder of the account, prints; A starts again. Every printed reference then
// names one ticket on the server, A's ticket keeps its number, the mark is on the server and on
// both computers as the operator left it, nobody is told anything untrue, and nothing of the kill
// stays on the server.
//
// Each stop is its own test, so that the runner can run them side by side: each waits for what
// the kill left to grow old.
struct KilledUploadCase {
    const char* name;
    const char* stop_before; // the command A is stopped and killed at
    int stop_count;
    // The operator writes between A's download and its upload: ticket 0 marked, ticket 1's
    // agreed mark emptied, and with `line_deleted` ticket 2's agreed mark's line deleted.
    bool operator_writes;
    bool line_deleted;
};
const KilledUploadCase kKilledUploadCases[] = {
    {"BetweenTheTwoRenames", "RNFR \\.part$", 1, false, false},
    {"BetweenTheTwoRenamesTheOperatorWriting", "RNFR \\.part$", 1, true, false},
    {"BeforeTheCopyMovedAsideIsReadTheOperatorWriting", "RETR \\.previous$", 1, true, true},
    {"OnceTheCopyMovedAsideIsRemovedTheOperatorWriting", "NLST KB/?$", 2, true, true},
};

void PrintTo(const KilledUploadCase& c, std::ostream* os) {
    *os << c.name;
}

class AKilledUpload : public ::testing::TestWithParam<KilledUploadCase> {};

TEST_P(AKilledUpload, WhatItLeftIsTakenInBeforeAnythingElse) {
    // Ticket 0's mark, and the one ticket 1 and ticket 2 had, as every computer has them first.
    const std::string kAgreed = "01.12.2026";
    const std::string kWritten = "11.12.2026";
    const KilledUploadCase& c = GetParam();
    UiHarness b_harness(Server::Running, {}, 0, 2, kStaleSeconds);
    Computer b(b_harness);
    ASSERT_TRUE(store::WriteAccount(b.DataFile(), "a@b.ch", "secret1"));
    ASSERT_TRUE(store::WritePlaces(b.DataFile(), {{"A1", "Rue du Lac 1, 1000 Lausanne", "0"}}));
    for (int n = 0; n < 3; ++n) {
        ASSERT_TRUE(store::WriteIndemnite(b.DataFile(), n,
                                          store::MakeIndemniteRecord(0, {2026, 12, 10, 9, n, 0},
                                                                     "VS " + std::to_string(n + 1),
                                                                     "50", kKey, n)));
    }
    // The marks the operator clears have reached every computer, and the server agrees.
    for (const char* section : {"INDEMNITE1", "INDEMNITE2"})
        ASSERT_TRUE(store::WriteIni(section, "datepaiement", kAgreed, b.DataFile()));
    ASSERT_TRUE(web::SyncDataFile(*b_harness.ftp, testing_support::RealClock(), nullptr,
                                  b.DataFile(), kKey, /*upload=*/true)
                    .uploaded);
    ASSERT_EQ(store::ReadIndemnite(b.DataFile(), 2).datepaiement, kAgreed);
    const std::string root = b_harness.dir.File("ftp");
    const std::string folder = root + "/web/ctrl/KB/";

    FtpFaults faults;
    faults.stop_before = c.stop_before;
    faults.stop_count = c.stop_count;
    // The marks every computer holds in the end: the operator's, else the agreed ones.
    const std::vector<std::string> marks_left =
        c.operator_writes ? std::vector<std::string>{kWritten, "", c.line_deleted ? "" : kAgreed}
                          : std::vector<std::string>{"", kAgreed, kAgreed};
    if (c.operator_writes) {
        const std::string edited = b_harness.dir.File("edited");
        fs::copy_file(folder + kKey, edited);
        ASSERT_TRUE(store::WriteIni("INDEMNITE0", "datepaiement", kWritten, edited));
        ASSERT_TRUE(store::WriteIni("INDEMNITE1", "datepaiement", "", edited));
        if (c.line_deleted) {
            std::string bytes = *store::ReadFileBytes(edited);
            const std::size_t section = bytes.find("[" + store::EncodeText("INDEMNITE2") + "]");
            ASSERT_NE(section, std::string::npos);
            const std::string line = "\r\n" + store::EncodeText("datepaiement") + "=";
            const std::size_t at = bytes.find(line, section);
            ASSERT_NE(at, std::string::npos);
            bytes.erase(at, bytes.find("\r\n", at + 2) - at);
            ASSERT_TRUE(store::WriteFileAtomically(edited, bytes));
            ASSERT_EQ(store::ReadIndemnite(edited, 2).datepaiement, "");
        }
        faults.edit_at = "STOR \\.part$";
        faults.edit_target = std::string("web/ctrl/KB/") + kKey;
        faults.edit_source = edited;
    }
    testing_support::KilledComputer a(root, b.DataFile(), faults, kStaleSeconds);
    const std::string& a_file = a.file;
    // A agreed with the server on the same copy as B.
    fs::copy_file(web::AgreedCopyPath(b.DataFile()), web::AgreedCopyPath(a_file));
    b.Open();

    const testing_support::KilledPrint killed = a.PrintAndKillAt("STOPPED");
    const std::string& a_log = killed.log;
    ASSERT_TRUE(killed.caught) << a_log;
    if (c.operator_writes) ASSERT_NE(Find(a_log, "EDITED"), std::string::npos) << a_log;
    std::string a_reference;
    for (const store::IndemniteRecord& r : store::ReadIndemnites(a_file))
        if (r.nPlaques == "FR 5") a_reference = r.NumIndemn;
    ASSERT_FALSE(a_reference.empty());
    const bool between_renames = std::string(c.stop_before).rfind("RNFR", 0) == 0;
    EXPECT_EQ(fs::exists(folder + kKey), !between_renames);
    EXPECT_EQ(fs::exists(folder + kKey + ".previous"),
              std::string(c.stop_before).rfind("NLST", 0) != 0);

    testing_support::KilledComputer::UseUpTheKilledUploadName(*b_harness.ftp,
                                                              b_harness.dir.File("scratch"));
    if (HasFatalFailure()) return;

    if (between_renames) {
        // A new computer that knows the address, with a wrong password: refused, and the
        // server's copy is put back.
        UiHarness newcomer(Server::Running, {}, b_harness.ftp_server->Port());
        newcomer.SignedIn(texts::kFrench);
        session::SignIn sign_in(newcomer.context->state, *newcomer.ftp,
                                testing_support::RealClock(), newcomer.prompts);
        EXPECT_EQ(sign_in.Attempt("a@b.ch", "wrongpass", false), session::SignInNext::Stay);
        EXPECT_EQ(newcomer.prompts.Texts(),
                  std::vector<std::string>{texts::frmConnect::LoginMessage(texts::kFrench, 3)});
        ASSERT_TRUE(fs::exists(folder + kKey));
        EXPECT_FALSE(fs::exists(folder + kKey + ".previous"));
        EXPECT_EQ(store::ReadInfos(folder + kKey).pwd, "secret1");
        EXPECT_EQ(store::ReadInfos(folder + kKey).IBAN, store::ReadInfos(b.DataFile()).IBAN);
    }

    // B prints.
    b.Click("VD 5");
    ASSERT_TRUE(ProcessEventsUntil([&] { return b.Done(); }, 90000));
    const std::string b_reference = b.PrintedReference("VD 5");
    EXPECT_TRUE(b_harness.prompts.prompts.empty());

    // A starts again once what its kill left is old by the server's clock.
    EXPECT_TRUE(WaitUntil(
        [&] {
            for (const auto& entry : fs::directory_iterator(folder)) {
                const std::string name = entry.path().filename().string();
                if (name.rfind(std::string(kKey) + ".", 0) != 0 || name.size() < 5 ||
                    name.compare(name.size() - 5, 5, ".part") != 0)
                    continue;
                if (fs::file_time_type::clock::now() - entry.last_write_time() <
                    std::chrono::seconds(kStaleSeconds + 2))
                    return false;
            }
            return true;
        },
        60));
    UiHarness restarted(Server::Running, {}, b_harness.ftp_server->Port(), 2, kStaleSeconds);
    restarted.SignedIn(texts::kEnglish);
    const std::string restarted_file = restarted.context->state.DataFile;
    TransferRunner runner{testing_support::RealClock()};
    a.StartAgain(restarted, runner);
    if (HasFatalFailure()) return;

    // Every ticket once on the server, under the reference its computer holds; B's printed
    // reference names B's ticket; A's ticket kept its number.
    std::multimap<std::string, std::string> on_server;
    for (const store::IndemniteRecord& r : store::ReadIndemnites(folder + kKey))
        on_server.emplace(r.NumIndemn, r.nPlaques);
    EXPECT_EQ(on_server.size(), 5u);
    for (const auto& [reference, plates] : on_server)
        EXPECT_EQ(on_server.count(reference), 1u) << reference;
    ASSERT_EQ(on_server.count(b_reference), 1u) << b_reference;
    EXPECT_EQ(on_server.find(b_reference)->second, "VD 5");
    ASSERT_EQ(on_server.count(a_reference), 1u) << a_reference;
    EXPECT_EQ(on_server.find(a_reference)->second, "FR 5");
    for (const std::string& file : {folder + kKey, restarted_file, b.DataFile()}) {
        std::multiset<std::string> plates;
        for (const store::IndemniteRecord& r : store::ReadIndemnites(file))
            plates.insert(r.nPlaques);
        if (file != b.DataFile()) {
            EXPECT_EQ(plates, (std::multiset<std::string>{"VS 1", "VS 2", "VS 3", "FR 5", "VD 5"}))
                << file;
        }
        for (int n = 0; n < 3; ++n)
            EXPECT_EQ(store::ReadIndemnite(file, n).datepaiement, marks_left[n]) << file << n;
    }
    // A's user is told of no shared reference and no new reference: there is none.
    for (const std::string& shown : restarted.prompts.Texts()) {
        EXPECT_EQ(shown.find("two tickets"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("new reference"), std::string::npos) << shown;
    }
    EXPECT_FALSE(web::UploadOwed(restarted_file));

    // Nothing of A's kill stays on the server.
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == kKey || name == "Mandats") << name;
    }
}

INSTANTIATE_TEST_SUITE_P(AtEachStop, AKilledUpload, ::testing::ValuesIn(kKilledUploadCases),
                         [](const ::testing::TestParamInfo<KilledUploadCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace kerbolt::ui
