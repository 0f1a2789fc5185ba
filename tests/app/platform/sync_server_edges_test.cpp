// The data file's synchronisation against the stand-in FTP server at its edges: what the operator
// writes into the server's copy between this computer's download and its upload, and the
// temporary uploads broken-off transfers leave on the server.
#include "app/core/store/records.h"
#include "app/core/store/scrambled_ini.h"
#include "app/core/web/data_transfers.h"
#include "app/platform/curl_ftp.h"
#include "tests/support/data_file_sample.h"
#include "tests/support/ftp_server.h"
#include "tests/support/real_clock.h"
#include "tests/support/stand_in_account.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_labels.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>

namespace kerbolt {
namespace {

namespace fs = std::filesystem;
using testing_support::FtpFaults;
using testing_support::FtpServer;
using testing_support::ReadFileBytes;
using testing_support::SampleTicket;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

using testing_support::StandInAccount;
constexpr const char* kKey = StandInAccount::kKey;

void ExpectNoDataFileForTwoCommandsAtMost(const std::string& log);

KERBOLT_TEST_LABEL(net, "StandInEdges.*");
class StandInEdges : public ::testing::Test, protected testing_support::StandInAccount {
protected:
    // How long Sync waits for each reply of the server, and for a transfer that does not move.
    long response_timeout_s = 2;
    long transfer_timeout_s = 4;

    void SetUp() override {
        MakeDataFile(local, 2);
        ASSERT_TRUE(Sync(true).uploaded);
    }
    web::SyncResult Sync(bool upload, const std::string& path = {}, long stale_s = 0) {
        return SyncWith(Config(response_timeout_s, transfer_timeout_s, stale_s),
                        path.empty() ? local : path, upload);
    }
    // The stand-in's log from `from` on, and how many times it shows `what` there.
    static std::size_t Count(const std::string& log, const std::string& what, std::size_t from = 0,
                             std::size_t to = std::string::npos) {
        return testing_support::CountIn(log, what, from, to);
    }
    fs::path Lock() const { return folder / (std::string(kKey) + ".lock"); }
};

// The operator writes into the server's copy after this computer downloaded it and before its
// upload replaces it: what was written is on the server afterwards, beside this computer's new
// ticket, and on this computer too.
TEST_F(StandInEdges, WhatTheOperatorWritesDuringASynchronisationStaysOnTheServer) {
    struct Case {
        const char* name;
        const char* section;
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {"a payment", "INDEMNITE0", "datepaiement", "11.12.2026"},
        {"a cancellation", "INDEMNITE1", "datepaiement", "ANNULE-11.12.2026"},
        {"the mandate", "INFOS", "Mandat", "1"},
    };
    int plates = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The server's copy as the operator leaves it, written in at the next upload.
        const std::string edited = dir.File("edited");
        fs::copy_file(server_file, edited, fs::copy_options::overwrite_existing);
        ASSERT_TRUE(store::WriteIni(c.section, c.key, c.value, edited));
        FtpFaults faults;
        faults.edit_before_store = 1;
        faults.edit_source = edited;
        server.reset();
        server.emplace(root.string(), dir.File("ftp.log"), 120, faults);

        const std::int32_t number = store::NextIndemniteNumber(store::Snapshot(local));
        const std::string mine = "VS " + std::to_string(++plates);
        ASSERT_TRUE(store::WriteIndemnite(local, number, SampleTicket(number, mine)));
        const web::SyncResult r = Sync(true);
        EXPECT_TRUE(r.uploaded);
        EXPECT_NE(server->Log().find("EDITED"), std::string::npos);

        EXPECT_EQ(store::ReadIni(c.section, c.key, server_file), c.value);
        EXPECT_EQ(store::ReadIndemnite(server_file, number).nPlaques, mine);
        EXPECT_EQ(ReadFileBytes(server_file), ReadFileBytes(local));
        // The copy kept aside was read and is gone: no second copy of the password stays.
        EXPECT_FALSE(fs::exists(folder / (std::string(kKey) + ".previous")));
        ExpectNoDataFileForTwoCommandsAtMost(server->Log());
    }
}

// The server holds no data file from the moment an upload moves it aside until the upload is
// renamed into place: nothing but those two commands comes in between.
void ExpectNoDataFileForTwoCommandsAtMost(const std::string& log) {
    const std::string aside = "RNTO /web/ctrl/KB/" + std::string(kKey) + ".previous\n";
    std::size_t moved = 0;
    for (std::size_t at = log.find(aside); at != std::string::npos; at = log.find(aside, at + 1)) {
        ++moved;
        const std::size_t next = at + aside.size();
        const std::size_t end = log.find('\n', next);
        const std::string rename_from = log.substr(next, end - next);
        // Nothing was moved aside: the server, asked whether it holds a copy, had none.
        if (rename_from == "SIZE /web/ctrl/KB/" + std::string(kKey)) continue;
        EXPECT_EQ(rename_from.rfind("RNFR /web/ctrl/KB/" + std::string(kKey) + ".", 0), 0u)
            << log.substr(at);
        EXPECT_EQ(rename_from.substr(rename_from.size() - 5), ".part") << log.substr(at);
        EXPECT_EQ(log.compare(end + 1, std::string("RNTO /web/ctrl/KB/").size() + 9,
                              "RNTO /web/ctrl/KB/" + std::string(kKey) + "\n"),
                  0)
            << log.substr(at);
    }
    EXPECT_GT(moved, 0u) << log;
}

// Temporary uploads of this account older than the stale time, or dated further ahead of the
// server's clock than that, are removed by the next synchronisation that holds the lock; a fresh
// one (another computer's upload under way) and another account's stay.
TEST_F(StandInEdges, StaleTemporaryUploadsAreRemovedAndFreshOnesKept) {
    const auto now = fs::file_time_type::clock::now();
    struct Left {
        std::string name;
        std::chrono::minutes age;
        bool removed;
    };
    const Left left[] = {
        {std::string(kKey) + ".0123456789abcdef0001.part", std::chrono::minutes(60), true},
        {std::string(kKey) + ".fedcba98765432100002.part", std::chrono::minutes(2), true},
        {std::string(kKey) + ".previous", std::chrono::minutes(60), true},
        {std::string(kKey) + ".1111111111111111000a.part", std::chrono::minutes(0), false},
        // Dated five hours ahead of the server's clock: its date says nothing of its age.
        {std::string(kKey) + ".2222222222222222000b.part", std::chrono::minutes(-300), true},
        {"111AAAAA.0123456789abcdef0001.part", std::chrono::minutes(60), false},
        {std::string(kKey) + "-notes.part", std::chrono::minutes(60), false},
    };
    for (const Left& l : left) {
        WriteFileBytes((folder / l.name).string(), ReadFileBytes(server_file));
        fs::last_write_time(folder / l.name, now - l.age);
    }
    const std::int32_t number = store::NextIndemniteNumber(store::Snapshot(local));
    ASSERT_TRUE(store::WriteIndemnite(local, number, SampleTicket(number, "VS 1")));
    ASSERT_TRUE(Sync(true).uploaded);
    for (const Left& l : left)
        EXPECT_EQ(fs::exists(folder / l.name), !l.removed) << l.name;
    EXPECT_EQ(store::ReadIndemnite(server_file, number).nPlaques, "VS 1");
}

// A holder whose transfers last longer than the stale time keeps its lock: it shows it is alive,
// and the other computer waits for it to give the lock back before taking its own.
TEST_F(StandInEdges, AHolderSlowedPastTheStaleTimeKeepsItsLock) {
    // Margins of seconds on a loaded machine: the holder's signs of life come every 1.25 s
    // within the stale time of 5 s; the stand-in waits 3 s before each download and upload, so
    // that the holder's four transfers together outlast the stale time, and the replies are
    // awaited far longer than that wait.
    constexpr long kStale = 5;
    response_timeout_s = 20;
    transfer_timeout_s = 20;
    FtpFaults slowed;
    slowed.slow_ms = 3000;
    server.reset();
    server.emplace(root.string(), dir.File("ftp.log"), 120, slowed);
    const std::size_t from = server->Log().size();
    const std::string other = dir.File("other/" + std::string(kKey));
    fs::create_directories(dir.File("other"));
    fs::copy_file(local, other);
    ASSERT_TRUE(store::WriteIndemnite(local, 2, SampleTicket(2, "VS 1")));
    const std::string marker = "MKD /web/ctrl/KB/000NZFAP.lock/";
    std::thread holder([&] { EXPECT_TRUE(Sync(true, local, kStale).uploaded); });
    for (int i = 0; i < 1000 && Count(server->Log(), marker, from) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(store::WriteIndemnite(other, 2, SampleTicket(2, "GE 1")));
    const web::SyncResult waiter = Sync(true, other, kStale);
    holder.join();
    EXPECT_TRUE(waiter.uploaded);

    const std::string log = server->Log();
    const std::size_t first = log.find(marker, from);
    const std::size_t second = log.find(marker, first + 1);
    const std::size_t given_back = log.find("RMD /web/ctrl/KB/000NZFAP.lock\n", first);
    ASSERT_NE(second, std::string::npos) << log;
    const std::string holder_marker =
        marker + log.substr(first + marker.size(),
                            log.find('.', first + marker.size()) - (first + marker.size()));
    // The holder showed it was alive, nobody but the holder removed its marker, and the waiter
    // took the lock only once it was given back.
    EXPECT_GE(Count(log, "RNFR /web/ctrl/KB/000NZFAP.lock/", first, given_back), 1u) << log;
    EXPECT_EQ(Count(log, "RMD " + holder_marker.substr(4), from), 1u) << log;
    EXPECT_GT(second, given_back) << log;
    // Each ticket once, under a number of its own.
    std::set<std::string> plates;
    for (const store::IndemniteRecord& r : store::ReadIndemnites(server_file))
        EXPECT_TRUE(plates.insert(r.nPlaques).second) << r.nPlaques;
    EXPECT_EQ(plates.count("VS 1") + plates.count("GE 1"), 2u);
}

// The holder ended while holding the lock: another computer waits on one connection, asking
// less and less often, and breaks the lock once it has not changed for the stale time. The
// computer that held it takes it back at once at its next start: it knows its own lock.
TEST_F(StandInEdges, AnAbandonedLockIsBrokenAfterTheStaleTimeAndItsOwnerTakesItBackAtOnce) {
    struct Case {
        const char* name;
        bool own;
    };
    for (const Case c : {Case{"another computer's", false}, Case{"this computer's", true}}) {
        SCOPED_TRACE(c.name);
        const std::string owner = "0123456789abcdef";
        fs::create_directories(Lock() / (owner + ".1797000000.4"));
        if (c.own) WriteFileBytes(local + ".locked", owner);
        ASSERT_TRUE(store::WriteIndemnite(local, store::NextIndemniteNumber(store::Snapshot(local)),
                                          SampleTicket(9, c.own ? "VS 2" : "VS 3")));
        const std::size_t from = server->Log().size();
        const long stale_s = c.own ? 60 : 3;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_TRUE(Sync(false, local, stale_s).uploaded);
        const auto took = std::chrono::steady_clock::now() - started;
        const std::string log = server->Log();
        EXPECT_FALSE(fs::exists(Lock()));
        EXPECT_FALSE(fs::exists(local + ".locked"));
        if (c.own) {
            // Taken back without waiting for it to count as abandoned.
            EXPECT_LT(took, std::chrono::seconds(stale_s));
            EXPECT_EQ(Count(log, "NLST /web/ctrl/KB/000NZFAP.lock", from), 1u) << log.substr(from);
            continue;
        }
        EXPECT_GE(took, std::chrono::seconds(stale_s));
        // Broken by renaming the abandoned marker to this computer's own, which takes it over.
        const std::size_t broken = log.find("RNFR /web/ctrl/KB/000NZFAP.lock/" + owner, from);
        ASSERT_NE(broken, std::string::npos) << log.substr(from);
        // A sign-in or two for the whole wait (a refused lock ends the first connection), and a
        // few looks at the lock, not a new sign-in every 200 ms.
        EXPECT_LE(Count(log, "USER ", from, broken), 2u) << log.substr(from);
        EXPECT_LE(Count(log, "NLST /web/ctrl/KB/000NZFAP.lock", from, broken), 8u)
            << log.substr(from);
    }
}

} // namespace
} // namespace kerbolt

namespace kerbolt {
namespace {

// A second computer of the account beside the fixture's, and the operator editing the server's
// copy by hand: what one computer took from the server never later counts as its own change, a
// mark the operator deleted stays deleted, and a mark this computer lost (its file put back from
// its backups) is not deleted on the server.
TEST_F(StandInEdges, WhatAComputerTookFromTheServerNeverWinsOverALaterChange) {
    const std::string other = dir.File("other/" + std::string(kKey));
    fs::create_directories(dir.File("other"));
    ASSERT_TRUE(Sync(false, other).outcome == web::SyncOutcome::Placed);
    FtpFaults refused;
    refused.refuse = {"STOR part"};
    const auto save_iban = [](const std::string& path, const std::string& iban) {
        store::InfosRecord infos = store::ReadInfos(path);
        infos.IBAN = iban;
        ASSERT_TRUE(store::WriteContactDetails(path, infos));
    };

    {
        SCOPED_TRACE("a value merged before a refused upload");
        save_iban(local, "CH11");
        ASSERT_TRUE(Sync(true).uploaded);
        // The other computer prints: it merges CH11, and the server refuses its upload.
        Restart(refused);
        const std::int32_t number = store::NextIndemniteNumber(store::Snapshot(other));
        ASSERT_TRUE(store::WriteIndemnite(other, number, SampleTicket(number, "GE 5")));
        EXPECT_FALSE(Sync(true, other).uploaded);
        EXPECT_EQ(store::ReadInfos(other).IBAN, "CH11");
        Restart({});
        save_iban(local, "CH22");
        ASSERT_TRUE(Sync(true).uploaded);
        ASSERT_TRUE(Sync(false, other).uploaded);
        EXPECT_EQ(store::ReadInfos(server_file).IBAN, "CH22");
        EXPECT_EQ(store::ReadInfos(other).IBAN, "CH22");
        EXPECT_EQ(store::ReadIndemnite(server_file, number).nPlaques, "GE 5");
    }
    {
        SCOPED_TRACE("a mark merged before a refused upload, then deleted by the operator");
        ASSERT_TRUE(store::WriteIni("INDEMNITE0", "datepaiement", "01.12.2026", server_file));
        Restart(refused);
        save_iban(other, "CH33");
        EXPECT_FALSE(Sync(true, other).uploaded);
        EXPECT_EQ(store::ReadIndemnite(other, 0).datepaiement, "01.12.2026");
        Restart({});
        // The operator deletes the mark's line.
        const std::string with_mark = ReadFileBytes(server_file);
        const std::string line =
            store::EncodeText("datepaiement") + "=" + store::EncodeText("01.12.2026") + "\r\n";
        const std::size_t at = with_mark.find(line);
        ASSERT_NE(at, std::string::npos);
        WriteFileBytes(server_file, with_mark.substr(0, at) + with_mark.substr(at + line.size()));
        ASSERT_TRUE(Sync(false, other).uploaded);
        ASSERT_TRUE(Sync(false).uploaded);
        EXPECT_EQ(store::ReadIndemnite(server_file, 0).datepaiement, "");
        EXPECT_EQ(store::ReadIndemnite(other, 0).datepaiement, "");
        EXPECT_EQ(store::ReadInfos(server_file).IBAN, "CH33");
    }
    {
        SCOPED_TRACE("a data file put back from the backups, older than the operator's mark");
        const std::string older = ReadFileBytes(other);
        ASSERT_TRUE(store::WriteIni("INDEMNITE1", "datepaiement", "02.12.2026", server_file));
        ASSERT_TRUE(Sync(false, other).uploaded);
        ASSERT_EQ(store::ReadIndemnite(other, 1).datepaiement, "02.12.2026");
        WriteFileBytes(other, older);
        Sync(false, other);
        EXPECT_EQ(store::ReadIndemnite(server_file, 1).datepaiement, "02.12.2026");
        EXPECT_EQ(store::ReadIndemnite(other, 1).datepaiement, "02.12.2026");
    }
}

} // namespace
} // namespace kerbolt
