#include "app/platform/curl_ftp.h"

#include "app/core/store/records.h"
#include "app/core/store/scrambled_ini.h"
#include "app/core/web/data_transfers.h"
#include "tests/support/fake_ports.h"
#include "tests/support/ftp_server.h"
#include "tests/support/real_clock.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_labels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <filesystem>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kerbolt {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;
using web::SyncOutcome;
using web::SyncResult;

// Loopback host and the given port; every other setting keeps the default of `ServerConfig`.
ServerConfig ConfigFor(int port) {
    ServerConfig config;
    config.ftp_host = "127.0.0.1";
    config.ftp_port = port;
    return config;
}

// Sorting makes the result independent of directory iteration order, so it can be compared with a
// literal vector; the tests use it to catch temporary files left behind.
std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Bytes of every value, line ends and NUL included, so that a text-mode transfer would show.
std::string Bytes(std::size_t size, char seed) {
    std::string s;
    for (std::size_t i = 0; i < size; ++i)
        s += static_cast<char>((seed + i * 7) % 256);
    // Sizes of two or less are left without the line end.
    if (size > 2) s.replace(0, 2, "\r\n");
    return s;
}

KERBOLT_TEST_LABEL(net, "FtpTransfers.*");
// Member order matters: `dir` must exist before `root` and `data` are derived from it, and
// `server` must exist before `ftp` can read its port. Destruction runs in reverse, so the client
// goes before the server and the folder goes last.
class FtpTransfers : public ::testing::Test {
protected:
    TempDir dir;
    fs::path root = dir.Path() / "server";
    fs::path data = dir.Path() / "data";
    std::optional<testing_support::FtpServer> server;
    std::optional<CurlFtp> ftp;
    testing_support::RecordingPrompts prompts;

    void SetUp() override {
        fs::create_directories(data);
        server.emplace(root.string(), dir.File("ftp.log"));
        // Emplaced only after the server is running, because the port is known only then.
        ftp.emplace(ConfigFor(server->Port()));
    }
    // The folder that both `DataFileDownloadPath` and `DataFileUploadPath` resolve to on the
    // server.
    fs::path ServerFile(const std::string& key) const { return root / "web/ctrl/KB" / key; }
};

TEST_F(FtpTransfers, ServerCopyReplacesOnlyAMissingOrSmallerLocalFile) {
    struct Case {
        const char* key;
        std::optional<std::size_t> server_size;
        std::optional<std::size_t> local_size;
        std::int64_t result;
        SyncOutcome outcome;
        bool local_is_server_copy;
        bool pdf = true; // the server's copy is a PDF document, as the signed mandate is
    };
    // Reading the table: with 1200 on the server over 1000 locally, the copy replaces the file and
    // `size` is 1200. With 1000 against 1200, the local file is kept and `size` still reports the
    // local 1200. A server copy that is empty or lacks the PDF header is Foreign and leaves any
    // local file alone.
    const Case cases[] = {
        {"SERVERLARGER", 1200, 1000, 1200, SyncOutcome::Replaced, true},
        {"SERVERSMALLER", 1000, 1200, 1200, SyncOutcome::Kept, false},
        {"EQUALSIZES", 1000, 1000, 1000, SyncOutcome::Kept, false},
        {"NOLOCAL", 1000, std::nullopt, 1000, SyncOutcome::Placed, true},
        {"NOSERVERCOPY", std::nullopt, 500, 0, SyncOutcome::NotOnServer, false},
        {"NEITHER", std::nullopt, std::nullopt, 0, SyncOutcome::NotOnServer, false},
        // No PDF document, however large: never placed, never over the local file.
        {"EMPTYCOPY", 0, std::nullopt, 0, SyncOutcome::Foreign, false},
        {"EMPTYCOPYLOCAL", 0, 10, 0, SyncOutcome::Foreign, false},
        {"NOTAPDF", 1200, 1000, 0, SyncOutcome::Foreign, false, false},
        {"NOTAPDFNOLOCAL", 1200, std::nullopt, 0, SyncOutcome::Foreign, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const std::string local = (data / c.key).string();
        std::string server_bytes = c.server_size ? Bytes(*c.server_size, 's') : "";
        // Only copies of five bytes or more get the header, so the zero-byte cases stay non-PDF
        // even though `pdf` defaults to true.
        if (c.pdf && server_bytes.size() >= 5) server_bytes.replace(0, 5, "%PDF-");
        const std::string local_bytes = c.local_size ? Bytes(*c.local_size, 'l') : "";
        if (c.server_size) WriteFileBytes(ServerFile(c.key), server_bytes);
        if (c.local_size) WriteFileBytes(local, local_bytes);

        const SyncResult r =
            web::SyncFromServer(*ftp, prompts, web::DataFileDownloadPath(c.key), local);
        EXPECT_EQ(r.size, c.result);
        EXPECT_EQ(r.outcome, c.outcome);
        if (c.local_is_server_copy) {
            EXPECT_EQ(ReadFileBytes(local), server_bytes);
        } else if (c.local_size) {
            EXPECT_EQ(ReadFileBytes(local), local_bytes);
        } else {
            EXPECT_FALSE(fs::exists(local));
        }
        // One file is expected only when a local file existed beforehand or the server's copy was
        // placed; any other count means a leftover temporary file.
        EXPECT_EQ(FilesIn(data).size(), (c.local_size || c.local_is_server_copy) ? 1u : 0u)
            << "a temporary file was left behind";
        // Clears the way so each case starts without a local file; the keys differ, so server
        // files never collide between cases.
        fs::remove(local);
    }
    EXPECT_TRUE(prompts.shown.empty());
    // Downloads name the file relative to the sign-in folder, with no leading slash.
    EXPECT_NE(server->Log().find("RETR web/ctrl/KB/SERVERLARGER\n"), std::string::npos);
}

// Uploads use the absolute path and downloads the relative one; the log checks at the end tell the
// two apart.
TEST_F(FtpTransfers, UploadArrivesWholeUnderTheAbsolutePath) {
    const std::string local = (data / "000NZFAP").string();
    const std::string bytes = Bytes(3000, 'u');
    WriteFileBytes(local, bytes);
    const std::string upload_path = web::DataFileUploadPath("000NZFAP");
    EXPECT_EQ(ftp->Upload(local, upload_path), FtpStatus::Ok);
    EXPECT_EQ(ReadFileBytes(ServerFile("000NZFAP")), bytes);

    // A later, smaller upload replaces the copy whole.
    WriteFileBytes(local, "short");
    EXPECT_EQ(ftp->Upload(local, upload_path), FtpStatus::Ok);
    EXPECT_EQ(ReadFileBytes(ServerFile("000NZFAP")), "short");

    // And the copy comes back down under the relative path.
    fs::remove(local);
    EXPECT_TRUE(ftp->Download(web::DataFileDownloadPath("000NZFAP"), local) == FtpStatus::Ok);
    EXPECT_EQ(ReadFileBytes(local), "short");

    const std::string log = server->Log();
    // It goes up under a temporary name of this upload's own and then takes its place whole.
    const std::string store = "STOR /web/ctrl/KB/000NZFAP.";
    const std::size_t stored = log.find(store);
    ASSERT_NE(stored, std::string::npos) << log;
    // Skips the five characters of "STOR " and stops at the line end. For "STOR
    // /web/ctrl/KB/000NZFAP.x.part\n" this yields "/web/ctrl/KB/000NZFAP.x.part".
    const std::string temporary = log.substr(stored + 5, log.find('\n', stored) - stored - 5);
    EXPECT_EQ(temporary.substr(temporary.size() - 5), ".part");
    // The three commands must be consecutive: store under the temporary name, then rename it onto
    // the final name.
    EXPECT_NE(
        log.find("STOR " + temporary + "\nRNFR " + temporary + "\nRNTO /web/ctrl/KB/000NZFAP\n"),
        std::string::npos)
        << log;
    // Only the data file and the folder already in the tree remain, so no temporary name is left
    // over.
    EXPECT_EQ(FilesIn(root / "web/ctrl/KB"), (std::vector<std::string>{"000NZFAP", "Mandats"}));
    EXPECT_NE(log.find("RETR web/ctrl/KB/000NZFAP\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Kq82"), std::string::npos);
    // Neither direction ever uses the other's path form.
    EXPECT_EQ(log.find("STOR web/"), std::string::npos);
    EXPECT_EQ(log.find("RETR /web/"), std::string::npos);

    // A missing local file uploads nothing and creates no server file under that key.
    EXPECT_FALSE(web::SyncDataFile(*ftp, testing_support::RealClock(), nullptr,
                                   (data / "missing").string(), "X", /*upload=*/true)
                     .uploaded);
    EXPECT_FALSE(fs::exists(ServerFile("X")));
}

TEST_F(FtpTransfers, MandateComesDownOnlyWhenTheServerHasOne) {
    const std::string local = web::MandateLocalPath(data.string(), "000NZFAP");
    SyncResult r = web::SyncFromServer(*ftp, prompts, web::MandateDownloadPath("000NZFAP"), local);
    EXPECT_EQ(r.size, 0);
    EXPECT_EQ(r.outcome, SyncOutcome::NotOnServer);
    EXPECT_TRUE(FilesIn(data).empty());

    WriteFileBytes(root / "web/ctrl/KB/Mandats/Mandat_000NZFAP.pdf", "%PDF-1.4 signed");
    r = web::SyncFromServer(*ftp, prompts, web::MandateDownloadPath("000NZFAP"), local);
    // 15 is the length of "%PDF-1.4 signed".
    EXPECT_EQ(r.size, 15);
    EXPECT_EQ(ReadFileBytes(local), "%PDF-1.4 signed");
    // `MandateLocalPath` puts the mandate in `data` under the name the server gives it.
    EXPECT_EQ(FilesIn(data), std::vector<std::string>{"Mandat_000NZFAP.pdf"});
}

// What comes down is the account's data file or its mandate: readable by its owner alone from
// its first byte, whether the file is new or was there with a wider mode, whatever the mask.
TEST_F(FtpTransfers, ADownloadIsItsOwnersAlone) {
    WriteFileBytes(ServerFile("000NZFAP"), "[INFOS]\r\npwd=secret\r\n");
    // Under mask 002 a new file would normally come out group-writable, so a result of 0600 shows
    // that the mode is set explicitly; the old mask is restored at the end.
    const mode_t users_mask = ::umask(002);
    const std::string fresh = (data / "fresh").string();
    const std::string existing = (data / "existing").string();
    // Longer than the server's copy and mode 0664, so the download must both truncate the file and
    // narrow its mode.
    WriteFileBytes(existing, "older and longer content");
    ASSERT_EQ(::chmod(existing.c_str(), 0664), 0);
    for (const std::string& local : {fresh, existing}) {
        SCOPED_TRACE(local);
        EXPECT_TRUE(ftp->Download(web::DataFileDownloadPath("000NZFAP"), local) == FtpStatus::Ok);
        struct stat st {};
        ASSERT_EQ(::stat(local.c_str(), &st), 0);
        // The mask keeps the permission and special bits and drops the file-type bits.
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(ReadFileBytes(local), "[INFOS]\r\npwd=secret\r\n");
    }
    ::umask(users_mask);
}

// A rejected password gives the same outcome as no server at all, and nothing is written locally.
TEST_F(FtpTransfers, WrongAccountCountsAsUnreachable) {
    ServerConfig config = ConfigFor(server->Port());
    config.ftp_password = "wrong";
    CurlFtp refused(config);
    WriteFileBytes(ServerFile("K"), "copy");
    const SyncResult r =
        web::SyncFromServer(refused, prompts, "web/ctrl/KB/K", (data / "K").string());
    EXPECT_EQ(r.outcome, SyncOutcome::Unreachable);
    EXPECT_TRUE(FilesIn(data).empty());
}

// The data file against the stand-in server: a ticket printed while the server was away and the
// operator's marks written meanwhile into the server's copy both survive the next upload.
TEST_F(FtpTransfers, OfflineTicketAndOperatorMarksBothReachTheServer) {
    const std::string local = (data / "000NZFAP").string();
    ASSERT_TRUE(store::WriteAccount(local, "a@b.ch", "secret1"));
    ASSERT_TRUE(store::WriteIndemnite(
        local, 0, store::MakeIndemniteRecord(0, {}, "VD 1", "50", "000NZFAP", 0)));
    ASSERT_TRUE(web::SyncDataFile(*ftp, testing_support::RealClock(), nullptr, local, "000NZFAP",
                                  /*upload=*/true)
                    .uploaded);

    // A closed port: the upload fails and leaves it owed, as `UploadOwed` then confirms.
    CurlFtp away(ConfigFor(testing_support::ClosedLoopbackPort()));
    ASSERT_TRUE(store::WriteIndemnite(
        local, 1, store::MakeIndemniteRecord(0, {}, "GE 2", "50", "000NZFAP", 1)));
    EXPECT_FALSE(web::SyncDataFile(away, testing_support::RealClock(), nullptr, local, "000NZFAP",
                                   /*upload=*/true)
                     .uploaded);
    EXPECT_TRUE(web::UploadOwed(local));

    // The operator's marks, written into the server's copy by hand.
    ASSERT_TRUE(store::WriteIni("INDEMNITE0", "datepaiement", "01.12.2026",
                                ServerFile("000NZFAP").string()));
    ASSERT_TRUE(store::WriteIni("INFOS", "Mandat", "1", ServerFile("000NZFAP").string()));

    // A download-direction synchronisation that still merges, and then uploads, because an upload
    // is owed.
    const SyncResult r =
        web::SyncDataFile(*ftp, testing_support::RealClock(), &prompts, local, "000NZFAP", false);
    EXPECT_EQ(r.outcome, SyncOutcome::Merged);
    EXPECT_TRUE(r.uploaded);
    EXPECT_EQ(ReadFileBytes(ServerFile("000NZFAP")), ReadFileBytes(local));
    const auto tickets = store::ReadIndemnites(ServerFile("000NZFAP").string());
    ASSERT_EQ(tickets.size(), 2u);
    // Ticket 0 carries the operator's date and ticket 1 the plate printed offline.
    EXPECT_EQ(tickets[0].datepaiement, "01.12.2026");
    EXPECT_EQ(tickets[1].nPlaques, "GE 2");
    EXPECT_EQ(store::ReadInfos(local).Mandat, "1");
    EXPECT_TRUE(prompts.shown.empty());
}

TEST(FtpClosedPort, NothingIsFetchedAndNothingIsShown) {
    TempDir dir;
    CurlFtp ftp(ConfigFor(testing_support::ClosedLoopbackPort()));
    testing_support::RecordingPrompts prompts;
    const std::string local = dir.File("000NZFAP");
    WriteFileBytes(local, "local");
    // With no server there is nothing to prompt about; the local file and the folder must stay
    // exactly as they were.
    const SyncResult r = web::SyncFromServer(ftp, prompts, "web/ctrl/KB/000NZFAP", local);
    EXPECT_EQ(r.size, 0);
    EXPECT_EQ(r.outcome, SyncOutcome::Unreachable);
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(ReadFileBytes(local), "local");
    EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"000NZFAP"});
    EXPECT_FALSE(web::SyncDataFile(ftp, testing_support::RealClock(), nullptr, local, "000NZFAP",
                                   /*upload=*/true)
                     .uploaded);
}

TEST(FtpSilentServer, GivesUpAfterTheResponseTimeLimit) {
    // A server that accepts the connection and then never says a word.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 lets the kernel pick a free port, which `getsockname` reads back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The backlog completes the client's connect without any `accept`, so the client waits for a
    // greeting that never comes and has to hit its one-second response limit.
    ASSERT_EQ(listen(listener, 4), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);

    ServerConfig config = ConfigFor(ntohs(address.sin_port));
    config.ftp_connect_timeout_s = 1;
    config.ftp_response_timeout_s = 1;
    CurlFtp ftp(config);
    TempDir dir;
    testing_support::RecordingPrompts prompts;
    const SyncResult r = web::SyncFromServer(ftp, prompts, "web/ctrl/KB/K", dir.File("K"));
    // Closed only after the synchronisation, so the connection stays open and silent throughout.
    close(listener);
    EXPECT_EQ(r.outcome, SyncOutcome::Unreachable);
    EXPECT_TRUE(FilesIn(dir.Path()).empty());
}

TEST(CurlFtpUrl, LeadingSlashStaysAbsoluteAndOddCharactersAreEscaped) {
    ServerConfig config = ConfigFor(2121);
    config.ftp_host = "ftp.example.ch";
    const CurlFtp ftp(config);
    // In a libcurl FTP URL, a leading %2F makes the path absolute from the root instead of
    // relative to the sign-in folder.
    EXPECT_EQ(ftp.UrlOf("/web/ctrl/KB/K"), "ftp://ftp.example.ch:2121/%2Fweb/ctrl/KB/K");
    EXPECT_EQ(ftp.UrlOf("web/ctrl/KB/Mandats/Mandat_K.pdf"),
              "ftp://ftp.example.ch:2121/web/ctrl/KB/Mandats/Mandat_K.pdf");
    // Space, '#', '?' and '%' become %20, %23, %3F and %25, so none of them is read as URL syntax.
    EXPECT_EQ(ftp.UrlOf("a b#?%"), "ftp://ftp.example.ch:2121/a%20b%23%3F%25");
}

} // namespace
} // namespace kerbolt
