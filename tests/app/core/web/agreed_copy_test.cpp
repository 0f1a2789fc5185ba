// Two computers of one account and the operator, against one server in memory: a change of
// contact details reaches every computer instead of being undone by the one that synchronises
// last, and a payment mark the operator cleared (emptied or its line deleted) stays cleared,
// also when the operator clears it during an upload and when the program is killed at any call
// of that upload. The facts are read back through the record readers.
#include "app/core/store/ini_file.h"
#include "app/core/store/own_writes.h"
#include "app/core/store/records.h"
#include "app/core/store/scrambled_ini.h"
#include "app/core/web/data_transfers.h"
#include "tests/support/data_file_sample.h"
#include "tests/support/fake_ports.h"
#include "tests/support/real_clock.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>

namespace kerbolt::web {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

constexpr const char* kKey = "000NZFAP"; // the key of a@b.ch
constexpr const char* kRemote = "web/ctrl/KB/000NZFAP";
constexpr const char* kPrevious = "web/ctrl/KB/000NZFAP.previous";

// What ends the program in the middle of a synchronisation: nothing after it runs.
struct Killed {};

// The server in memory, with the operator's hand and a kill at a chosen call of the port.
class Server : public testing_support::MemoryFtp {
public:
    int calls_made = 0;
    int kill_at = -1;                    // the call the program is killed at; -1: never
    bool between_renames = false;        // killed when the upload moved the server's copy aside
    std::function<void()> before_upload; // the operator's edit while an upload is under way

    FtpStatus Download(const std::string& remote, const std::string& local) override {
        if (getenv("DBG")) fprintf(stderr, "call %d download %s\n", calls_made, remote.c_str());
        Call();
        return MemoryFtp::Download(remote, local);
    }
    FtpStatus Remove(const std::string& remote) override {
        Call();
        return MemoryFtp::Remove(remote);
    }
    FtpStatus UploadKeepingPrevious(const std::string& local, const std::string& remote,
                                    const std::string& previous) override {
        if (getenv("DBG")) fprintf(stderr, "call %d upload %s\n", calls_made, remote.c_str());
        if (before_upload) std::exchange(before_upload, nullptr)();
        if (calls_made == kill_at && between_renames) {
            // Moved aside, the new copy still under its own name.
            Put(previous, files[kRemote]);
            files.erase(kRemote);
            files.erase(remote);
            Put(remote + ".1234567890abcdef.part", ReadFileBytes(local));
        }
        Call();
        return MemoryFtp::UploadKeepingPrevious(local, remote, previous);
    }

private:
    void Call() {
        if (calls_made++ == kill_at) throw Killed{};
    }
};

enum class Clearing { Emptied, LineDeleted };

class OneAccount : public ::testing::TestWithParam<Clearing> {
protected:
    testing_support::TempDir dir;
    Server server;
    std::string a = dir.File("a/000NZFAP");
    std::string b = dir.File("b/000NZFAP");

    void SetUp() override {
        fs::create_directories(dir.File("a"));
        fs::create_directories(dir.File("b"));
        ASSERT_TRUE(store::WriteAccount(a, "a@b.ch", "secret1"));
        store::InfosRecord infos;
        infos.Nom = "Muster";
        infos.IBAN = "CH9300762011623852957";
        ASSERT_TRUE(store::WriteContactDetails(a, infos));
        ASSERT_TRUE(testing_support::WriteSampleTickets(a, 3));
        ASSERT_TRUE(
            SyncDataFile(server, testing_support::RealClock(), nullptr, a, kKey, /*upload=*/true)
                .uploaded);
        // The operator marks a payment; both computers synchronise and agree.
        Operator([](const std::string& f) {
            return store::WriteIni("INDEMNITE1", "datepaiement", "01.12.2026", f);
        });
        ASSERT_TRUE(Sync(a).uploaded);
        fs::copy_file(a, b);
        ASSERT_TRUE(Sync(b).uploaded);
    }

    SyncResult Sync(const std::string& file, bool upload = false) {
        return SyncDataFile(server, testing_support::RealClock(), nullptr, file, kKey, upload);
    }
    // The operator edits the server's copy in place.
    void Operator(const std::function<bool(const std::string&)>& edit) {
        const std::string file = dir.File("operator");
        WriteFileBytes(file, server.files[kRemote]);
        ASSERT_TRUE(edit(file));
        server.Put("/" + std::string(kRemote), ReadFileBytes(file));
    }
    // The operator clears the mark, the way the test asks.
    void ClearMark() {
        if (GetParam() == Clearing::Emptied) {
            Operator([](const std::string& f) {
                return store::WriteIni("INDEMNITE1", "datepaiement", "", f);
            });
            return;
        }
        Operator([](const std::string& f) {
            std::string bytes = ReadFileBytes(f);
            const std::size_t section = bytes.find("[" + store::EncodeText("INDEMNITE1") + "]");
            const std::size_t line =
                bytes.find("\r\n" + store::EncodeText("datepaiement") + "=", section);
            if (section == std::string::npos || line == std::string::npos) return false;
            bytes.erase(line, bytes.find("\r\n", line + 2) - line);
            WriteFileBytes(f, bytes);
            return true;
        });
    }
    void ChangeIban(const std::string& file) {
        store::InfosRecord infos = store::ReadInfos(file);
        infos.IBAN = "CH5604835012345678009";
        ASSERT_TRUE(store::WriteContactDetails(file, infos));
    }
    // What every copy must hold at the end.
    void ExpectEverywhereTheNewIbanAndNoMark() {
        const std::string on_server = dir.File("server");
        WriteFileBytes(on_server, server.files[kRemote]);
        for (const std::string& f : {a, b, on_server}) {
            SCOPED_TRACE(f);
            EXPECT_EQ(store::ReadInfos(f).IBAN, "CH5604835012345678009");
            EXPECT_EQ(store::ReadInfos(f).pwd, "secret1");
            EXPECT_EQ(store::ReadIndemnite(f, 1).datepaiement, "");
            EXPECT_EQ(store::ReadIndemnite(f, 2).nPlaques, "VD 102");
        }
        EXPECT_EQ(server.files.count(kPrevious), 0U);
    }
};

// A saves a new IBAN; B, whose file holds the old one, only starts: the server keeps the new
// IBAN and B's file learns it. The operator's cleared mark goes the same way.
TEST_P(OneAccount, AContactChangeAndAClearedMarkReachEveryComputer) {
    ChangeIban(a);
    ASSERT_TRUE(Sync(a, /*upload=*/true).uploaded);
    ClearMark();
    EXPECT_TRUE(Sync(b).uploaded);
    EXPECT_TRUE(Sync(a).uploaded);
    EXPECT_TRUE(Sync(b).uploaded);
    ExpectEverywhereTheNewIbanAndNoMark();
}

// The operator clears the mark after A read the server's copy and before A's upload moves it
// aside: the copy moved aside is one more side against the same base, never an older truth
// that wins back.
TEST_P(OneAccount, AMarkClearedDuringAnUploadStaysClearedThroughTheCopyMovedAside) {
    ChangeIban(a);
    server.before_upload = [&] { ClearMark(); };
    const SyncResult saved = Sync(a, /*upload=*/true);
    EXPECT_TRUE(saved.uploaded);
    EXPECT_TRUE(Sync(b).uploaded);
    ExpectEverywhereTheNewIbanAndNoMark();
}

// The same, with A killed at each call of its upload in turn (and between the upload's two
// renames): A's next start and B's start bring every copy to the new IBAN and the cleared mark.
TEST_P(OneAccount, AMarkClearedDuringAnUploadStaysClearedWhereverTheUploaderIsKilled) {
    const std::string b_before = ReadFileBytes(b);
    const std::string a_agreed = ReadFileBytes(AgreedCopyPath(a));
    const std::string b_agreed = ReadFileBytes(AgreedCopyPath(b));
    const auto server_before = server.files;
    ChangeIban(a);
    const std::string a_changed = ReadFileBytes(a);
    // The record of A's own values is part of what A's save left on its disk.
    const std::string a_own = ReadFileBytes(store::OwnWritesPath(a));
    server.before_upload = [&] { ClearMark(); };
    server.calls_made = 0;
    ASSERT_TRUE(Sync(a, /*upload=*/true).uploaded);
    const int calls = server.calls_made;
    ASSERT_GT(calls, 3);

    for (int kill_at = 0; kill_at < calls; ++kill_at) {
        for (const bool between_renames : {false, true}) {
            SCOPED_TRACE("killed at call " + std::to_string(kill_at) +
                         (between_renames ? " between the renames" : ""));
            // Both computers and the server as before A's save; the agreed copies too.
            WriteFileBytes(AgreedCopyPath(a), a_agreed);
            WriteFileBytes(AgreedCopyPath(b), b_agreed);
            fs::remove(a + ".unsynced");
            WriteFileBytes(a, a_changed);
            WriteFileBytes(store::OwnWritesPath(a), a_own);
            WriteFileBytes(b, b_before);
            server.files = server_before;
            server.calls_made = 0;
            server.kill_at = kill_at;
            server.between_renames = between_renames;
            server.before_upload = [&] { ClearMark(); };
            if (getenv("DBG")) fprintf(stderr, "--- kill at %d %d\n", kill_at, between_renames);
            EXPECT_THROW(Sync(a, /*upload=*/true), Killed);
            if (getenv("DBG"))
                for (auto& [k, v] : server.files)
                    fprintf(stderr, "  server has %s\n", k.c_str());
            server.kill_at = -1;
            // Killed before its upload began: the operator clears the mark meanwhile.
            if (server.before_upload) std::exchange(server.before_upload, nullptr)();

            if (getenv("DBG")) fprintf(stderr, "--- a restarts\n");
            EXPECT_TRUE(Sync(a).uploaded); // A's next start pays what it owes
            EXPECT_TRUE(Sync(b).uploaded);
            EXPECT_TRUE(Sync(a).uploaded);
            ExpectEverywhereTheNewIbanAndNoMark();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EmptiedOrDeleted, OneAccount,
                         ::testing::Values(Clearing::Emptied, Clearing::LineDeleted),
                         [](const auto& info) {
                             return info.param == Clearing::Emptied ? "Emptied" : "LineDeleted";
                         });

} // namespace
} // namespace kerbolt::web
