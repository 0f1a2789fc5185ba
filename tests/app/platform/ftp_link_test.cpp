// Transfers over a slow link, over a link that stalls, and to a server that offers encryption
// under a certificate this computer does not trust, against the stand-in FTP server. Nothing here
// is timed against the clock but the limits of the behaviour itself: a transfer lasts at least
// as long as the stand-in's rate makes it, and one that stalls ends well before the cap.
#include "app/core/store/records.h"
#include "app/core/web/data_transfers.h"
#include "app/platform/curl_ftp.h"
#include "tests/support/ftp_server.h"
#include "tests/support/real_clock.h"
#include "tests/support/stand_in_account.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_labels.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <string>

namespace kerbolt {
namespace {

namespace fs = std::filesystem;
using testing_support::FtpFaults;
using testing_support::FtpServer;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

constexpr const char* kKey = "000NZFAP";
constexpr long kConnectS = 1;
constexpr long kTransferS = 1; // no byte for this long (as libcurl measures it): stalled
constexpr long kCapS = 300;

// A sign-in that is slow to come (a TLS handshake on a loaded machine) is no fault of the
// transfers under test: `sign_in_s` gives the connection and each answer what time they need.
// `ca_file`: the authorities to trust instead of this computer's.
ServerConfig LinkConfig(int port, long sign_in_s = 0, const std::string& ca_file = {}) {
    ServerConfig config =
        testing_support::StandInConfig(port, sign_in_s > 0 ? sign_in_s : 4, kTransferS);
    config.ftp_ca_file = ca_file;
    config.ftp_connect_timeout_s = sign_in_s > 0 ? sign_in_s : kConnectS;
    config.ftp_transfer_cap_s = kCapS;
    return config;
}

// Bytes of every value in no order, so that neither a text-mode transfer nor compression passes
// them unchanged.
std::string Noise(std::size_t size) {
    std::mt19937 random(static_cast<std::mt19937::result_type>(size));
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
    return bytes;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Direction {
    const char* name;
    bool upload;
    std::size_t size;
};

// A stand-in showing `faults` and a client for it, in a folder of their own.
struct Link {
    explicit Link(const FtpFaults& faults, long sign_in_s = 0, const std::string& ca_file = {})
        : server((dir.Path() / "server").string(), dir.File("ftp.log"), 200, faults),
          ftp(LinkConfig(server.Port(), sign_in_s, ca_file)) {}

    // Moves `bytes` up from the local file to the server's data file, or down from it.
    FtpStatus Move(const Direction& d, const std::string& bytes) {
        if (d.upload) {
            WriteFileBytes(local, bytes);
            return ftp.Upload(local, web::DataFileUploadPath(kKey));
        }
        WriteFileBytes(remote, bytes);
        return ftp.Download(web::DataFileDownloadPath(kKey), local);
    }

    TempDir dir;
    fs::path remote = dir.Path() / "server/web/ctrl/KB" / kKey;
    std::string local = dir.File(kKey);
    FtpServer server;
    CurlFtp ftp;
};

KERBOLT_TEST_LABEL(net, "FtpLink.*");

// A data file of some 3,000 tickets over a link of 60 KB/s takes many times the time-outs: it
// arrives whole, however long it takes, as long as it moves.
TEST(FtpLink, ATransferThatMovesIsNeverCutWhateverItLasts) {
    const Direction directions[] = {{"upload", true, 1'200'000}, {"download", false, 300'000}};
    for (const Direction& d : directions) {
        SCOPED_TRACE(d.name);
        FtpFaults faults;
        faults.rate = 60'000;
        Link link(faults);
        const std::string bytes = Noise(d.size);

        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(link.Move(d, bytes), FtpStatus::Ok);
        const double lasted = SecondsSince(start);
        EXPECT_TRUE(ReadFileBytes(d.upload ? link.remote : fs::path(link.local)) == bytes);
        // The stand-in's rate made it outlast a fixed total of the connect and transfer limits,
        // the bound that used to cut it.
        EXPECT_GT(lasted, static_cast<double>(kConnectS + kTransferS));
        EXPECT_EQ(link.server.Log().find("STALLED"), std::string::npos);
        // Up under its temporary name, then renamed into place: nothing else is left.
        if (d.upload) {
            for (const auto& entry : fs::directory_iterator(link.remote.parent_path()))
                EXPECT_EQ(entry.path().filename(), entry.is_directory() ? "Mandats" : kKey);
        }
    }
}

// A transfer that stops moving is given up once it has stalled for the transfer time-out, long
// before the cap, and counts as a server that cannot be reached.
TEST(FtpLink, ATransferThatStallsEndsLongBeforeTheCap) {
    const Direction directions[] = {{"upload", true, 3'000'000}, {"download", false, 300'000}};
    for (const Direction& d : directions) {
        SCOPED_TRACE(d.name);
        FtpFaults faults;
        faults.stall_after = 50'000;
        Link link(faults);
        if (d.upload) WriteFileBytes(link.remote, "the server's copy before");

        const auto start = std::chrono::steady_clock::now();
        EXPECT_NE(link.Move(d, Noise(d.size)), FtpStatus::Ok);
        EXPECT_LT(SecondsSince(start), kCapS / 2.0);
        EXPECT_NE(link.server.Log().find("STALLED"), std::string::npos) << link.server.Log();
        // A cut upload never takes the place of the server's copy.
        if (d.upload) EXPECT_EQ(ReadFileBytes(link.remote), "the server's copy before");
    }
}

// A server that offers TLS (or requires it) under a self-signed certificate: every operation is
// refused as untrusted before the account's name or password goes out, and the synchronisation
// says so, leaving the local file as it was and the upload owed.
TEST(FtpLink, AServerWithAnUntrustedCertificateIsRefusedBeforeTheSignIn) {
    TempDir certificates;
    const std::string pem = certificates.File("server.pem");
    ASSERT_TRUE(testing_support::MakeSelfSignedPem(pem));
    for (const bool required : {false, true}) {
        SCOPED_TRACE(required ? "TLS required" : "TLS offered");
        FtpFaults faults;
        faults.tls_pem = pem;
        faults.tls_required = required;
        Link link(faults, 60);
        CurlFtp& ftp = link.ftp;
        const std::string& local = link.local;
        const fs::path& remote = link.remote;
        ASSERT_TRUE(store::WriteAccount(local, "a@b.ch", "secret1"));
        WriteFileBytes(remote, ReadFileBytes(local));
        ASSERT_TRUE(store::WriteIndemnite(
            local, 0, store::MakeIndemniteRecord(0, {}, "VD 1", "50", kKey, 0)));
        const std::string before = ReadFileBytes(local);

        EXPECT_EQ(ftp.Download(web::DataFileDownloadPath(kKey), link.dir.File("copy")),
                  FtpStatus::Untrusted);
        EXPECT_EQ(ftp.Upload(local, web::DataFileUploadPath(kKey)), FtpStatus::Untrusted);
        EXPECT_EQ(web::RemoteLock(ftp, web::DataFileLockPath(kKey), testing_support::RealClock())
                      .Take("0123456789abcdef", {}),
                  FtpStatus::Untrusted);
        const web::SyncResult sync =
            web::SyncDataFile(ftp, testing_support::RealClock(), nullptr, local, kKey, true);
        EXPECT_EQ(sync.outcome, web::SyncOutcome::Untrusted);
        EXPECT_FALSE(sync.uploaded);
        EXPECT_EQ(ReadFileBytes(local), before);
        EXPECT_TRUE(web::UploadOwed(local));

        const std::string log = link.server.Log();
        EXPECT_NE(log.find("AUTH "), std::string::npos) << log;
        EXPECT_EQ(log.find("USER"), std::string::npos) << log;
        EXPECT_EQ(log.find("PASS"), std::string::npos) << log;
        EXPECT_FALSE(fs::exists(remote.string() + ".lock"));
    }
}

// Each way a certificate can be wrong is told apart, from the first transfer to the
// synchronisation, and the password goes to none of them. A certificate under the authority
// this computer trusts signs in: the others are refused for their own fault, not for a trust
// the test failed to set up.
TEST(FtpLink, EachCertificateFaultIsNamedAndNoneReceivesThePassword) {
    TempDir certificates;
    ASSERT_TRUE(testing_support::MakeTestCertificates(certificates.Path().string()));
    const std::string authority = certificates.File("authority.crt");
    const struct {
        const char* pem;
        std::optional<CertificateFault> fault; // none: trusted
    } cases[] = {
        {"good.pem", std::nullopt},
        {"self_signed.pem", CertificateFault::SelfSigned},
        {"unknown_ca.pem", CertificateFault::UnknownAuthority},
        // The root that ends the chain signed itself, but it is an authority all the same.
        {"unknown_ca_chain.pem", CertificateFault::UnknownAuthority},
        {"expired.pem", CertificateFault::Expired},
        {"not_yet_valid.pem", CertificateFault::NotYetValid},
        {"wrong_host.pem", CertificateFault::WrongHost},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pem);
        FtpFaults faults;
        faults.tls_pem = certificates.File(c.pem);
        faults.tls_required = true;
        Link link(faults, 60, authority);
        ASSERT_TRUE(store::WriteAccount(link.local, "a@b.ch", "secret1"));
        WriteFileBytes(link.remote, ReadFileBytes(link.local));

        const FtpStatus fetched =
            link.ftp.Download(web::DataFileDownloadPath(kKey), link.dir.File("copy"));
        const web::SyncResult sync = web::SyncDataFile(link.ftp, testing_support::RealClock(),
                                                       nullptr, link.local, kKey, true);
        const std::string log = link.server.Log();
        if (!c.fault) {
            // Signed in: the authority is trusted (what the transfers do next is not at stake).
            EXPECT_NE(fetched, FtpStatus::Untrusted);
            EXPECT_EQ(web::RefusedCertificate(sync), std::nullopt);
            EXPECT_NE(log.find("PASS"), std::string::npos) << log;
            continue;
        }
        EXPECT_EQ(fetched, FtpStatus::Untrusted);
        EXPECT_EQ(link.ftp.RefusedCertificate(), *c.fault);
        EXPECT_EQ(sync.outcome, web::SyncOutcome::Untrusted);
        EXPECT_EQ(web::RefusedCertificate(sync), c.fault);
        EXPECT_EQ(log.find("USER"), std::string::npos) << log;
        EXPECT_EQ(log.find("PASS"), std::string::npos) << log;
    }
}

} // namespace
} // namespace kerbolt
