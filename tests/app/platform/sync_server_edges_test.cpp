// The data file's synchronisation against the stand-in FTP server at its edges: what the operator
// writes into the server's copy between this computer's download and its upload, and the
// temporary uploads broken-off transfers leave on the server.
#include "app/core/store/records.h"
#include "app/core/store/scrambled_ini.h"
#include "app/core/web/data_transfers.h"
#include "app/platform/curl_ftp.h"
#include "tests/support/data_file_sample.h"
#include "tests/support/ftp_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_labels.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace kerbolt {
namespace {

namespace fs = std::filesystem;
using testing_support::FtpFaults;
using testing_support::FtpServer;
using testing_support::ReadFileBytes;
using testing_support::SampleTicket;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

constexpr const char* kKey = "000NZFAP"; // the key of a@b.ch

KERBOLT_TEST_LABEL(net, "StandInEdges.*");
class StandInEdges : public ::testing::Test {
protected:
    TempDir dir;
    fs::path root = dir.Path() / "server";
    fs::path folder = root / "web/ctrl/KB";
    std::string local = (dir.Path() / "data" / kKey).string();
    std::string server_file = (folder / kKey).string();
    std::optional<FtpServer> server;

    void SetUp() override {
        fs::create_directories(dir.Path() / "data");
        server.emplace(root.string(), dir.File("ftp.log"), 120);
        ASSERT_TRUE(store::WriteAccount(local, "a@b.ch", "secret1"));
        ASSERT_TRUE(store::WritePlaces(local, {{"A1", "Rue du Lac 1", "0"}}));
        ASSERT_TRUE(testing_support::WriteSampleTickets(local, 2));
        ASSERT_TRUE(Sync(true).uploaded);
    }
    web::SyncResult Sync(bool upload) {
        ServerConfig config;
        config.ftp_host = "127.0.0.1";
        config.ftp_port = server->Port();
        config.ftp_connect_timeout_s = 2;
        config.ftp_response_timeout_s = 2;
        config.ftp_transfer_timeout_s = 4;
        CurlFtp ftp(config);
        return web::SyncDataFile(ftp, nullptr, local, kKey, upload);
    }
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

        const std::int32_t number = store::NextIndemniteNumber(local);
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
    }
}

// Temporary uploads of this account older than the stale time are removed by the next
// synchronisation that holds the lock; a fresh one (another computer's upload under way) and
// another account's stay.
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
        {"111AAAAA.0123456789abcdef0001.part", std::chrono::minutes(60), false},
        {std::string(kKey) + "-notes.part", std::chrono::minutes(60), false},
    };
    for (const Left& l : left) {
        WriteFileBytes((folder / l.name).string(), ReadFileBytes(server_file));
        fs::last_write_time(folder / l.name, now - l.age);
    }
    const std::int32_t number = store::NextIndemniteNumber(local);
    ASSERT_TRUE(store::WriteIndemnite(local, number, SampleTicket(number, "VS 1")));
    ASSERT_TRUE(Sync(true).uploaded);
    for (const Left& l : left)
        EXPECT_EQ(fs::exists(folder / l.name), !l.removed) << l.name;
    EXPECT_EQ(store::ReadIndemnite(server_file, number).nPlaques, "VS 1");
}

} // namespace
} // namespace kerbolt
