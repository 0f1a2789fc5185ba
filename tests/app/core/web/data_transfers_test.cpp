/*
 * Tests the remote and local paths built from an account key, and how SyncFromServer handles a
 * failed download or an empty local path. Each case uses a MemoryFtp set to one status and a
 * RecordingPrompts that captures any message shown.
 */
#include "app/core/web/data_transfers.h"

#include "tests/support/fake_ports.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kerbolt::web {
namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

TEST(ModUpload, RemotePaths) {
    EXPECT_EQ(DataFileUploadPath("000NZFAP"), "/web/ctrl/KB/000NZFAP");
    EXPECT_EQ(DataFileDownloadPath("000NZFAP"), "web/ctrl/KB/000NZFAP");
    EXPECT_EQ(MandateDownloadPath("000NZFAP"), "web/ctrl/KB/Mandats/Mandat_000NZFAP.pdf");
#ifdef _WIN32
    EXPECT_EQ(MandateLocalPath("C:\\Users\\A\\AppData\\Local\\Kerbolt", "000NZFAP"),
              "C:\\Users\\A\\AppData\\Local\\Kerbolt\\Mandat_000NZFAP.pdf");
#else
    // The mandate's local path is the folder joined to Mandat_<key>.pdf with the platform's
    // separator.
    EXPECT_EQ(MandateLocalPath("/d", "000NZFAP"), "/d/Mandat_000NZFAP.pdf");
#endif
}

TEST(ModUpload, FailuresLeaveTheLocalFileAndNoTemporaryFile) {
    struct Case {
        FtpStatus status;
        SyncOutcome outcome;
        bool message;
    };
    // Each FTP status maps to its own outcome, and only SessionFailed shows a message to the user.
    const Case cases[] = {
        {FtpStatus::SessionFailed, SyncOutcome::Failed, true},
        {FtpStatus::Unreachable, SyncOutcome::Unreachable, false},
        {FtpStatus::NotFound, SyncOutcome::NotOnServer, false},
        {FtpStatus::Failed, SyncOutcome::Failed, false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteFileBytes(dir.File("K"), "local");
        testing_support::MemoryFtp ftp;
        // The server copy differs from the local file, so any overwrite would show in the byte
        // check below.
        ftp.files["web/ctrl/KB/K"] = "a larger server copy";
        ftp.status = c.status;
        testing_support::RecordingPrompts prompts;
        const SyncResult r = SyncFromServer(ftp, prompts, "web/ctrl/KB/K", dir.File("K"));
        // Every failure reports a size of 0.
        EXPECT_EQ(r.size, 0);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(ReadFileBytes(dir.File("K")), "local");
        // Exactly one entry is left in the folder: the local file, with no temporary file beside
        // it.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                                std::filesystem::directory_iterator()),
                  1);
        if (c.message) {
            EXPECT_EQ(prompts.shown,
                      std::vector<std::string>{"Échec de l'ouverture de la session Internet."});
        } else {
            EXPECT_TRUE(prompts.shown.empty());
        }
    }
}

// Without a local path there is nowhere to put the copy: nothing is fetched.
TEST(ModUpload, AnEmptyLocalPathFetchesNothing) {
    testing_support::MemoryFtp ftp;
    ftp.files["web/ctrl/KB/K"] = "%PDF-1.4";
    testing_support::RecordingPrompts prompts;
    EXPECT_EQ(SyncFromServer(ftp, prompts, "web/ctrl/KB/K", "").outcome, SyncOutcome::Failed);
    // No FTP call is made at all.
    EXPECT_TRUE(ftp.calls.empty());
}

} // namespace
} // namespace kerbolt::web
