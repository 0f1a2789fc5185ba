// What an upload broken off between its steps leaves on the server (the copy moved aside, the
// temporary upload, no data file at all) is taken in by the next computer that sees it, before
// anything else: a damaged server is repaired, never taken for a new account, and no ticket or
// operator's mark is lost or doubled. The server is kept in memory; the same states reached by
// killing a client against the stand-in are shown in the windows' tests.
#include "app/core/session/sign_in.h"
#include "app/core/store/data_merge.h"
#include "app/core/store/ini_file.h"
#include "app/core/store/records.h"
#include "app/core/store/scrambled_ini.h"
#include "app/core/texts/connect_texts.h"
#include "app/core/ticket/ticket_save.h"
#include "app/core/web/data_transfers.h"
#include "tests/support/data_file_sample.h"
#include "tests/support/fake_ports.h"
#include "tests/support/real_clock.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>

namespace kerbolt::web {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::SampleTicket;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

constexpr const char* kKey = "000NZFAP"; // the key of a@b.ch
const std::string kData = std::string("/web/ctrl/KB/") + kKey;
const std::string kPrevious = kData + ".previous";
const std::string kPart = kData + ".0123456789abcdef0001.part";

// A server in memory whose operator writes into the data file at given moments: before the
// `at`-th upload of the data file, or before its `at`-th download.
class WritingOperator : public testing_support::MemoryFtp {
public:
    FtpStatus UploadKeepingPrevious(const std::string& local_path, const std::string& remote_path,
                                    const std::string& previous_path) override {
        if (remote_path == kData && ++uploads == before_upload && write) write();
        return MemoryFtp::UploadKeepingPrevious(local_path, remote_path, previous_path);
    }
    FtpStatus Download(const std::string& remote_path, const std::string& local_path) override {
        if (remote_path == kData.substr(1) && ++downloads == before_download && write) write();
        return MemoryFtp::Download(remote_path, local_path);
    }
    int uploads = 0;
    int downloads = 0;
    int before_upload = 0;
    int before_download = 0;
    std::function<void()> write;
};

class InterruptedUpload : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir.File("a"));
        fs::create_directories(dir.File("b"));
        a = Settings(dir.File("a"));
        b = Settings(dir.File("b"));
        // The account as both computers had it, tickets 0 and 1 on the server.
        ASSERT_TRUE(store::WriteAccount(b.DataFile, "a@b.ch", "secret1"));
        ASSERT_TRUE(store::WritePlaces(b.DataFile, {{"A1", "Rue du Lac 1", "0"}}));
        ASSERT_TRUE(testing_support::WriteSampleTickets(b.DataFile, 2));
        ASSERT_TRUE(SyncDataFile(ftp, testing_support::RealClock(), nullptr, b.DataFile, kKey,
                                 /*upload=*/true)
                        .uploaded);
        fs::copy_file(b.DataFile, a.DataFile);
    }
    static store::State Settings(const std::string& folder) {
        store::State s = testing_support::SampleAccountState(folder, 3);
        s.IniPath = PathIn(folder, "Param.ini");
        return s;
    }
    // A's file with one more ticket, as A's print records it.
    std::string WithTicket(std::int32_t number, const std::string& plates) {
        EXPECT_TRUE(store::WriteIndemnite(a.DataFile, number, SampleTicket(number, plates)));
        return ReadFileBytes(a.DataFile);
    }
    std::string Marked(const std::string& bytes, const char* section, const char* mark) {
        const std::string path = dir.File("marked");
        WriteFileBytes(path, bytes);
        EXPECT_TRUE(store::WriteIni(section, "datepaiement", mark, path));
        return ReadFileBytes(path);
    }
    std::string ServerFile() {
        WriteFileBytes(dir.File("server"), ftp.files[kData.substr(1)]);
        return dir.File("server");
    }
    // Every ticket once on the server, each reference naming one of them, the tickets `plates`
    // there; nothing but the data file left on the server.
    void ExpectWholeServer(const std::set<std::string>& plates) {
        ASSERT_EQ(ftp.files.count(kData), 1u);
        std::set<std::string> references;
        std::multiset<std::string> seen;
        for (const store::IndemniteRecord& r : store::ReadIndemnites(ServerFile())) {
            EXPECT_TRUE(references.insert(r.NumIndemn).second) << r.NumIndemn;
            seen.insert(r.nPlaques);
        }
        EXPECT_EQ(seen, std::multiset<std::string>(plates.begin(), plates.end()));
        EXPECT_EQ(ftp.files.count(kPrevious), 0u);
    }

    TempDir dir;
    WritingOperator ftp;
    store::State a;
    store::State b;
};

// A was stopped for good in the middle of its upload, at each moment between the steps; B,
// whose file predates A's two tickets, prints next. B's ticket takes the number after A's, the
// server holds every ticket once and the operator's mark, B is told nothing, and nothing stays
// on the server once the temporary upload is old by the server's clock.
TEST_F(InterruptedUpload, WhatABrokenUploadLeftIsTakenInBeforeAnythingElse) {
    const std::string before = ReadFileBytes(a.DataFile);
    const std::string with_2 = WithTicket(2, "FR 2");
    const std::string with_3 = WithTicket(3, "FR 3");
    struct Case {
        const char* name;
        std::map<std::string, std::string> left; // the server's files in the data file's folder
    };
    const Case cases[] = {
        // The copy moved aside and the whole temporary upload: no data file.
        {"between the two renames", {{kPrevious, with_2}, {kPart, with_3}}},
        // Only the copy moved aside (the temporary upload was removed, or never whole).
        {"the copy moved aside alone", {{kPrevious, with_3}}},
        // A's upload in place, the copy it replaced never read: it holds the operator's mark.
        {"before the copy moved aside was read",
         {{kData, with_3}, {kPrevious, Marked(before, "INDEMNITE0", "11.12.2026")}}},
        // A temporary upload cut before it named the account holds nothing, and goes too.
        {"a temporary upload cut at its start", {{kData, with_3}, {kPart, "[INF"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ftp.files.clear();
        fs::remove(b.DataFile);
        WriteFileBytes(b.DataFile, before);
        for (const auto& [path, bytes] : c.left)
            ftp.Put(path, bytes);

        const ticket::ClaimedTicket printed =
            ticket::TicketClaim(b, {0, "GE 1"}, {2026, 12, 11, 9, 30, 0})
                .Run(ftp, testing_support::RealClock());
        ASSERT_TRUE(printed.saved.written);
        EXPECT_TRUE(printed.saved.uploaded);
        EXPECT_EQ(printed.saved.reference, std::string(kKey) + "-4");
        EXPECT_TRUE(printed.shared_references.empty());
        EXPECT_TRUE(printed.renumbered.empty());
        ExpectWholeServer({"VD 100", "VD 101", "FR 2", "FR 3", "GE 1"});
        const auto previous = c.left.find(kPrevious);
        if (c.left.count(kData) != 0 && previous != c.left.end() &&
            previous->second.find("11.12.2026") != std::string::npos)
            EXPECT_EQ(store::ReadIndemnite(ServerFile(), 0).datepaiement, "11.12.2026");
        EXPECT_EQ(ReadFileBytes(b.DataFile), ftp.files[kData.substr(1)]);

        // A fresh temporary upload may be one under way: it stays until it is old by the
        // server's clock, and the next synchronisation then removes it.
        ftp.clock += ftp.StaleSeconds() + 1;
        EXPECT_TRUE(
            SyncDataFile(ftp, testing_support::RealClock(), nullptr, b.DataFile, kKey, false)
                .uploaded);
        for (const auto& [path, bytes] : ftp.files)
            EXPECT_TRUE(path.find(".part") == std::string::npos) << path;
        ExpectWholeServer({"VD 100", "VD 101", "FR 2", "FR 3", "GE 1"});
    }
}

// A new computer that knows the address signs in while the server holds only the copy moved
// aside: a wrong password is refused as for any account, the server's copy is put back, and the
// right one opens the account as it was. No account is made over it.
TEST_F(InterruptedUpload, ASignInOverACopyMovedAsideIsRefusedAndTheCopyPutBack) {
    const std::string account = WithTicket(2, "FR 2");
    ftp.files.clear();
    ftp.Put(kPrevious, account);
    fs::create_directories(dir.File("c"));
    store::State c = Settings(dir.File("c"));
    c.Language = texts::kEnglish;
    testing_support::RecordingPrompts prompts;
    session::SignIn sign_in(c, ftp, testing_support::RealClock(), prompts);
    EXPECT_EQ(sign_in.Attempt("a@b.ch", "another1", false), session::SignInNext::Stay);
    EXPECT_EQ(prompts.shown,
              std::vector<std::string>{texts::frmConnect::LoginMessage(texts::kEnglish, 3)});
    EXPECT_EQ(ftp.files[kData.substr(1)], account);
    EXPECT_EQ(ftp.files.count(kPrevious), 0u);
    EXPECT_EQ(store::ReadInfos(c.DataFile).pwd, "secret1");

    EXPECT_EQ(sign_in.Attempt("a@b.ch", "secret1", false), session::SignInNext::OpenMain);
    EXPECT_FALSE(c.NewInstall);
    EXPECT_EQ(ReadFileBytes(c.DataFile), account);
    EXPECT_EQ(ftp.files[kData.substr(1)], account);
}

// The operator writes into the server's copy after this computer read it and before its upload,
// and again after the upload, before its check: the upload moved the first mark aside, the check
// finds the second. Both reach the server and this computer, and nothing moved aside stays.
TEST_F(InterruptedUpload, MarksWrittenAroundAnUploadAreKept) {
    const auto mark = [&](const char* section, const char* date) {
        return [this, section, date] { ftp.Put(kData, Marked(ftp.files[kData], section, date)); };
    };
    struct Case {
        const char* name;
        int before_upload;
        int before_download;
    };
    const std::string unmarked = ftp.files[kData];
    for (const Case c : {Case{"before the upload and before the check", 1, 2},
                         Case{"before the check only", 0, 2}}) {
        SCOPED_TRACE(c.name);
        ftp.uploads = ftp.downloads = 0;
        int written = 0;
        ftp.write = [&] {
            // The first moment marks ticket 0, the second ticket 1.
            mark(written == 0 ? "INDEMNITE0" : "INDEMNITE1", "12.12.2026")();
            ++written;
        };
        ftp.before_upload = c.before_upload;
        ftp.before_download = c.before_download;
        const ticket::ClaimedTicket printed =
            ticket::TicketClaim(b, {0, std::string("GE ") + c.name}, {2026, 12, 11, 9, 0, 0})
                .Run(ftp, testing_support::RealClock());
        ASSERT_TRUE(printed.saved.uploaded);
        EXPECT_EQ(written, c.before_upload > 0 ? 2 : 1);
        for (const std::string& file : {ServerFile(), b.DataFile}) {
            EXPECT_EQ(store::ReadIndemnite(file, 0).datepaiement, "12.12.2026") << file;
            if (written == 2)
                EXPECT_EQ(store::ReadIndemnite(file, 1).datepaiement, "12.12.2026") << file;
        }
        EXPECT_EQ(ftp.files.count(kPrevious), 0u);
        EXPECT_EQ(ReadFileBytes(b.DataFile), ftp.files[kData.substr(1)]);
        ftp.write = {};
        // The next case starts from the account without marks, on both sides.
        ftp.Put(kData, unmarked);
        WriteFileBytes(b.DataFile, unmarked);
    }
}

} // namespace
} // namespace kerbolt::web
