// The account's data file between one computer and the stand-in FTP server, for the tests of the
// synchronisation against a real server: a folder of their own holding the server's root and the
// computer's data folder, the stand-in (restarted with other faults when asked), the client's
// settings for it, and the count of commands in its log.
#pragma once

#include "app/core/store/records.h"
#include "app/core/web/data_transfers.h"
#include "app/platform/config.h"
#include "app/platform/curl_ftp.h"
#include "tests/support/data_file_sample.h"
#include "tests/support/ftp_server.h"
#include "tests/support/real_clock.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace testing_support {

// The client's settings for a stand-in on `port` of the loopback: short time-outs, as nothing
// between them is slow but what a test makes slow.
inline kerbolt::ServerConfig StandInConfig(int port, long response_s = 2, long transfer_s = 4,
                                           long stale_s = 0) {
    kerbolt::ServerConfig config;
    config.ftp_host = "127.0.0.1";
    config.ftp_port = port;
    config.ftp_connect_timeout_s = 2;
    config.ftp_response_timeout_s = response_s;
    config.ftp_transfer_timeout_s = transfer_s;
    config.ftp_stale_s = stale_s;
    return config;
}

// How many times `what` shows in `log` between `from` and `to`.
inline std::size_t CountIn(const std::string& log, const std::string& what, std::size_t from = 0,
                           std::size_t to = std::string::npos) {
    std::size_t n = 0;
    for (std::size_t at = log.find(what, from); at < to && at != std::string::npos;
         at = log.find(what, at + 1))
        ++n;
    return n;
}

struct StandInAccount {
    static constexpr const char* kKey = "000NZFAP"; // the key of a@b.ch

    StandInAccount() {
        std::filesystem::create_directories(dir.Path() / "data");
        Restart({});
    }

    // The stand-in, started again over the same root with `faults`.
    void Restart(const FtpFaults& faults) {
        server.reset();
        server.emplace(root.string(), dir.File("ftp.log"), 120, faults);
    }
    // A data file as the program writes it: the account, a spot and `tickets` tickets.
    static void MakeDataFile(const std::string& path, int tickets) {
        ASSERT_TRUE(kerbolt::store::WriteAccount(path, "a@b.ch", "secret1"));
        ASSERT_TRUE(kerbolt::store::WritePlaces(path, {{"A1", "Rue du Lac 1", "0"}}));
        ASSERT_TRUE(WriteSampleTickets(path, tickets));
    }
    kerbolt::ServerConfig Config(long response_s = 2, long transfer_s = 4, long stale_s = 0) const {
        return StandInConfig(server->Port(), response_s, transfer_s, stale_s);
    }
    // One synchronisation of `path` as the program runs it, over a connection of `config`.
    kerbolt::web::SyncResult SyncWith(const kerbolt::ServerConfig& config, const std::string& path,
                                      bool upload) const {
        kerbolt::CurlFtp ftp(config);
        return kerbolt::web::SyncDataFile(ftp, RealClock(), nullptr, path, kKey, upload);
    }

    TempDir dir;
    std::filesystem::path root = dir.Path() / "server";
    std::filesystem::path folder = root / "web/ctrl/KB";
    std::string local = (dir.Path() / "data" / kKey).string();
    std::string server_file = (folder / kKey).string();
    std::optional<FtpServer> server;
};

} // namespace testing_support
