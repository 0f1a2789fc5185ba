// The synchronisation against a stand-in that answers as some servers do: names listed in
// capitals or padded with blanks, a folder that is gone listed as empty, a full disk, and
// commands the server refuses (removing a file, renaming one, making the lock's folder). Each
// fault is named to the user, nothing grows on the server, and no account is given to a stranger.
#include "app/core/session/sign_in.h"
#include "app/core/store/records.h"
#include "app/core/texts/texts.h"
#include "app/core/texts/transfer_texts.h"
#include "app/core/web/data_transfers.h"
#include "app/platform/curl_ftp.h"
#include "tests/support/data_file_sample.h"
#include "tests/support/fake_ports.h"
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
#include <utility>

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

KERBOLT_TEST_LABEL(net, "ServerFaults.*");
class ServerFaults : public ::testing::Test, protected testing_support::StandInAccount {
protected:
    void SetUp() override {
        MakeDataFile(local, 2);
        ASSERT_TRUE(Sync(true).uploaded);
    }
    void TearDown() override { web::SetLockWaiting({}); }
    ServerConfig Config(long stale_s = 0) const {
        return StandInAccount::Config(/*response_s=*/4, /*transfer_s=*/4, stale_s);
    }
    web::SyncResult Sync(bool upload, long stale_s = 0) {
        return SyncWith(Config(stale_s), local, upload);
    }
    // A ticket the server lacks, so that the next synchronisation uploads.
    void NewTicket(const std::string& plates) {
        const std::int32_t number = store::NextIndemniteNumber(local);
        ASSERT_TRUE(store::WriteIndemnite(local, number, SampleTicket(number, plates)));
    }
    // The names in the server's folder of data files.
    std::set<std::string> OnServer() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    }
    std::size_t Count(const std::string& what, std::size_t from = 0) const {
        return testing_support::CountIn(server->Log(), what, from);
    }
};

// A program ended between the two renames of an upload left only the copy moved aside and the
// temporary upload. A server that lists names in capitals, or padded with blanks, must not make
// the account look new: a stranger with another password is refused, and the owner's computer
// puts the data file back.
TEST_F(ServerFaults, AListingInAnotherCaseOrPaddedGivesNoAccountToAWrongPassword) {
    struct Case {
        const char* name;
        bool upper;
        bool padded;
    };
    for (const Case c : {Case{"capitals", true, false}, Case{"padded", false, true},
                         Case{"capitals padded", true, true}}) {
        SCOPED_TRACE(c.name);
        // The owner's copy, moved aside, and the upload that was to replace it.
        ASSERT_TRUE(fs::exists(server_file));
        fs::rename(server_file, folder / (std::string(kKey) + ".previous"));
        fs::copy_file(local, folder / (std::string(kKey) + ".0123456789abcdef0001.part"),
                      fs::copy_options::overwrite_existing);
        FtpFaults faults;
        faults.list_upper = c.upper;
        faults.ignore_case = c.upper;
        faults.list_padded = c.padded;
        Restart(faults);

        // A stranger signs in on a computer of their own with the owner's address.
        TempDir stranger_dir;
        store::State state;
        state.DataFolder = stranger_dir.Path().string();
        state.IniPath = stranger_dir.File("Param.ini");
        state.Language = texts::kEnglish;
        CurlFtp ftp(Config());
        testing_support::RecordingPrompts prompts;
        session::SignIn sign_in(state, ftp, testing_support::RealClock(), prompts);
        EXPECT_NE(sign_in.Attempt("a@b.ch", "wrong-password", false),
                  session::SignInNext::OpenMain);
        EXPECT_FALSE(state.NewInstall);
        // The server's copy is the owner's, whoever signed in.
        EXPECT_EQ(store::ReadInfos(server_file).pwd, "secret1");

        // The owner's computer finds everything where it was.
        const web::SyncResult owner = Sync(false);
        EXPECT_NE(owner.outcome, web::SyncOutcome::NotOnServer);
        EXPECT_EQ(store::ReadInfos(server_file).pwd, "secret1");
        EXPECT_EQ(store::ReadIndemnites(server_file).size(), store::ReadIndemnites(local).size());
        Restart({});
    }
}

// The other computer gives the lock back while this one waits, on a server that lists a folder
// that is gone as an empty one: the lock is taken at the next look, never broken, and the wait
// lasts nowhere near the stale time.
TEST_F(ServerFaults, ALockGivenBackIsTakenAtTheNextLookWhereTheServerListsItEmpty) {
    FtpFaults faults;
    faults.empty_missing_listing = true;
    Restart(faults);
    const fs::path lock = folder / (std::string(kKey) + ".lock");
    const std::string theirs = "fedcba9876543210.1800000000.3";
    fs::create_directories(lock / theirs);
    NewTicket("VS 1");
    int asked = 0;
    web::SetLockWaiting([&](long long) {
        // The holder gives the lock back once this computer waits for it.
        if (++asked == 2) fs::remove_all(lock);
        return asked < 200;
    });
    const std::size_t from = server->Log().size();
    const web::SyncResult r = Sync(false, /*stale_s=*/600);
    EXPECT_TRUE(r.uploaded);
    EXPECT_EQ(asked, 2) << server->Log().substr(from);
    // Never broken: the holder's marker was neither renamed nor removed by this computer.
    EXPECT_EQ(Count("RNFR /web/ctrl/KB/000NZFAP.lock/" + theirs, from), 0u);
    EXPECT_EQ(Count("RMD /web/ctrl/KB/000NZFAP.lock/" + theirs, from), 0u);
    EXPECT_FALSE(fs::exists(lock));
}

// The server leaves one request for the lock unanswered while another computer holds it: the
// wait goes on as after any look missed, the lock is taken once given back, and the ticket goes
// to the server, never kept here as if the server were gone.
TEST_F(ServerFaults, ARequestForTheLockLeftUnansweredDoesNotEndTheWait) {
    FtpFaults faults;
    faults.stop_before = "MKD \\.lock$";
    faults.stop_count = 2;
    Restart(faults);
    const fs::path lock = folder / (std::string(kKey) + ".lock");
    const std::string theirs = "fedcba9876543210.1800000000.3";
    fs::create_directories(lock / theirs);
    NewTicket("VS 2");
    int asked = 0;
    std::size_t asked_after_stop = 0;
    web::SetLockWaiting([&](long long) {
        // The holder gives the lock back once the unanswered request was missed.
        if (++asked == 2) {
            asked_after_stop = Count("STOPPED before MKD");
            fs::remove_all(lock);
        }
        return asked < 50;
    });
    const std::size_t from = server->Log().size();
    const web::SyncResult r = Sync(false, /*stale_s=*/600);
    const std::string log = server->Log().substr(from);
    EXPECT_TRUE(r.uploaded) << log;
    EXPECT_EQ(r.outcome, web::SyncOutcome::Merged);
    EXPECT_EQ(asked, 2) << log;
    EXPECT_EQ(asked_after_stop, 1u) << log;
    // Never broken: the holder's marker was neither renamed nor removed by this computer.
    EXPECT_EQ(Count("RNFR /web/ctrl/KB/000NZFAP.lock/" + theirs, from), 0u);
    EXPECT_EQ(ReadFileBytes(server_file), ReadFileBytes(local));
    EXPECT_FALSE(fs::exists(lock));
}

// A link planted where the server's copy is fetched to (beside the data file) is replaced by the
// download, never written through: the file it points to stays as it was, or is not made.
TEST_F(ServerFaults, ADownloadNeverWritesThroughALinkInItsPlace) {
    for (const bool target_there : {true, false}) {
        SCOPED_TRACE(target_there ? "to a file" : "to nothing");
        const fs::path outside = dir.Path() / "outside";
        fs::remove_all(outside);
        fs::create_directories(outside);
        const std::string target = (outside / "file").string();
        if (target_there) WriteFileBytes(target, "the user's own");
        fs::create_symlink(target, local + ".part");
        NewTicket(target_there ? "VS 3" : "VS 4");
        const web::SyncResult r = Sync(false);
        EXPECT_TRUE(r.uploaded);
        EXPECT_EQ(ReadFileBytes(server_file), ReadFileBytes(local));
        EXPECT_FALSE(fs::exists(fs::symlink_status(local + ".part")));
        if (target_there) {
            EXPECT_EQ(ReadFileBytes(target), "the user's own");
        } else {
            EXPECT_FALSE(fs::exists(target));
        }
    }
}

// The lock's folder cannot be made: a server with no room, or one that makes no folder there,
// is no other computer at work. Nobody is waited for, and a full disk is named.
TEST_F(ServerFaults, ALockThatCannotBeMadeIsNotWaitedForAndAFullDiskIsNamed) {
    struct Case {
        const char* name;
        std::vector<std::string> no_space;
        std::vector<std::string> refuse;
        bool uploaded;
        web::ServerRefusal refusal;
    };
    const Case cases[] = {
        {"disk full", {"MKD \\.lock", "STOR ."}, {}, false, web::ServerRefusal::NoSpace},
        {"no room for the lock alone", {"MKD \\.lock"}, {}, true, web::ServerRefusal::None},
        {"no folder made there", {}, {"MKD \\.lock"}, true, web::ServerRefusal::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FtpFaults faults;
        faults.no_space = c.no_space;
        faults.refuse = c.refuse;
        Restart(faults);
        NewTicket(c.name);
        const std::string before = ReadFileBytes(server_file);
        int asked = 0;
        web::SetLockWaiting([&](long long) { return ++asked < 3; });
        const web::SyncResult r = Sync(false, /*stale_s=*/600);
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(r.uploaded, c.uploaded);
        EXPECT_EQ(r.refusal, c.refusal);
        if (!c.uploaded) EXPECT_EQ(ReadFileBytes(server_file), before);
        // Nothing of a refused upload stays behind.
        for (const std::string& name : OnServer())
            EXPECT_EQ(name.find(".part"), std::string::npos) << name;
        EXPECT_FALSE(fs::exists(folder / (std::string(kKey) + ".lock")));
    }
}

// A server that refuses the temporary name or a rename never has the data file stored straight
// over its copy: the upload fails, says the server refused it, and the server's copy is the old
// one or stands aside whole, as after a program ended between the renames.
TEST_F(ServerFaults, AnUploadTheServerWillNotRenameFailsAndNamesTheRefusal) {
    struct Case {
        const char* name;
        std::vector<std::string> refuse;
        std::vector<std::string> no_space;
        web::ServerRefusal refusal;
    };
    const Case cases[] = {
        {"no temporary name", {"STOR \\.part$"}, {}, web::ServerRefusal::Refused},
        {"no rename at all", {"RNFR ."}, {}, web::ServerRefusal::Refused},
        {"no rename into place", {"RNTO 000NZFAP$"}, {}, web::ServerRefusal::Refused},
        {"disk full", {}, {"STOR ."}, web::ServerRefusal::NoSpace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FtpFaults faults;
        faults.refuse = c.refuse;
        faults.no_space = c.no_space;
        Restart(faults);
        const std::string before = ReadFileBytes(server_file);
        NewTicket(c.name);
        const std::size_t from = server->Log().size();
        const web::SyncResult r = Sync(false);
        EXPECT_FALSE(r.uploaded);
        EXPECT_EQ(r.refusal, c.refusal) << server->Log().substr(from);
        EXPECT_EQ(Count("STOR /web/ctrl/KB/000NZFAP\n", from), 0u) << server->Log().substr(from);
        // The server's copy as it was, in its place or aside.
        const fs::path aside = folder / (std::string(kKey) + ".previous");
        EXPECT_EQ(fs::exists(server_file) ? ReadFileBytes(server_file)
                                          : ReadFileBytes(aside.string()),
                  before);
        for (const std::string& name : OnServer())
            EXPECT_EQ(name.find(".part"), std::string::npos) << name;
        // A server that lets it through again gets everything.
        Restart({});
        EXPECT_TRUE(Sync(false).uploaded);
        EXPECT_EQ(ReadFileBytes(server_file), ReadFileBytes(local));
        EXPECT_FALSE(fs::exists(aside));
    }
}

// A disk that fills up while the server writes the stored file is found out only after the data
// went over, and some servers then say no more than that writing to their own file failed. That
// answer is a full disk, named as the other answers of one are, in every language; a data
// connection broken on the server's side is not. Nothing of a file refused for room stays, and
// the next upload once there is room gets everything.
TEST_F(ServerFaults, ADiskFoundFullWhileTheStoreIsWrittenIsNamed) {
    struct Case {
        const char* reply; // what the server answers once the data went over
        bool full;
    };
    const Case cases[] = {
        {"451 Failure writing to local file.", true},
        {"451 Transfer aborted: No space left on device", true},
        {"552 Requested file action aborted. Exceeded storage allocation.", true},
        {"451 Failure writing network stream.", false},
        {"426 Connection closed; transfer aborted.", false},
    };
    // A word each language's message names a full disk with.
    const std::pair<int, const char*> full_in[] = {{texts::kFrench, "disque est plein"},
                                                   {texts::kGerman, "voll"},
                                                   {texts::kEnglish, "disk is full"},
                                                   {texts::kItalian, "disco è pieno"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        FtpFaults faults;
        faults.store_fails = "STOR \\.part$";
        faults.store_fails_reply = c.reply;
        Restart(faults);
        const std::string before = ReadFileBytes(server_file);
        NewTicket(c.reply);
        const std::size_t from = server->Log().size();
        const web::SyncResult r = Sync(false);
        const std::string log = server->Log().substr(from);
        EXPECT_EQ(Count("STORE FAILED", from), 1u) << log;
        EXPECT_FALSE(r.uploaded);
        EXPECT_EQ(r.refusal == web::ServerRefusal::NoSpace, c.full) << log;
        for (const auto& [language, words] : full_in) {
            const std::string said =
                texts::ServerRefusedMessage(language, r.refusal == web::ServerRefusal::NoSpace);
            EXPECT_EQ(said.find(words) != std::string::npos, c.full) << said;
        }
        EXPECT_EQ(ReadFileBytes(server_file), before);
        // A refused file is removed at once; one broken off on the way stays until it is stale,
        // as any upload cut short does.
        if (c.full) {
            for (const std::string& name : OnServer())
                EXPECT_EQ(name.find(".part"), std::string::npos) << name;
        }
        Restart({});
        EXPECT_TRUE(Sync(false).uploaded);
        EXPECT_EQ(ReadFileBytes(server_file), ReadFileBytes(local));
    }
}

// A server that refuses to remove files: the copy an upload moves aside is emptied in its place
// rather than kept with the password and the IBAN, the server's clock is read from one file of
// this computer's, and nothing grows print after print; a synchronisation with nothing to send
// downloads none of it. Where the copy cannot be emptied either, the user is told once.
TEST_F(ServerFaults, AServerThatRemovesNothingGathersNothing) {
    FtpFaults faults;
    faults.refuse = {"DELE ."};
    Restart(faults);
    // A broken upload's leftover, an hour old: a whole copy of the data file.
    const fs::path left = folder / (std::string(kKey) + ".0123456789abcdef0001.part");
    fs::copy_file(server_file, left);
    fs::last_write_time(left, fs::file_time_type::clock::now() - std::chrono::hours(1));
    std::set<std::string> after_first;
    for (int print = 1; print <= 3; ++print) {
        NewTicket("VS " + std::to_string(print));
        const web::SyncResult r = Sync(false);
        EXPECT_TRUE(r.uploaded);
        EXPECT_TRUE(r.kept_on_server.empty());
        const fs::path aside = folder / (std::string(kKey) + ".previous");
        if (fs::exists(aside)) EXPECT_EQ(fs::file_size(aside), 0u);
        if (print == 1) after_first = OnServer();
        EXPECT_EQ(OnServer(), after_first);
        // Kept, but emptied: no copy of the password and the IBAN.
        if (fs::exists(left)) EXPECT_EQ(fs::file_size(left), 0u);
    }
    // One file for the server's clock, beside the leftover.
    std::size_t parts = 0;
    for (const std::string& name : after_first)
        parts += name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0 ? 1 : 0;
    EXPECT_EQ(parts, 2u);
    EXPECT_EQ(ReadFileBytes(server_file), ReadFileBytes(local));
    const std::size_t from = server->Log().size();
    EXPECT_TRUE(Sync(false).uploaded);
    EXPECT_EQ(Count("RETR web/ctrl/KB/000NZFAP.", from), 0u) << server->Log().substr(from);

    // Neither removed nor emptied: named once.
    faults.refuse = {"DELE .", "RNFR previous\\."};
    Restart(faults);
    for (int print = 4; print <= 5; ++print) {
        NewTicket("VS " + std::to_string(print));
        const web::SyncResult r = Sync(false);
        EXPECT_TRUE(r.uploaded);
        EXPECT_EQ(r.kept_on_server, print == 4
                                        ? std::vector<std::string>{std::string(kKey) + ".previous"}
                                        : std::vector<std::string>{});
    }
}

} // namespace
} // namespace kerbolt
