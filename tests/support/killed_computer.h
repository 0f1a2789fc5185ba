// A second computer of the account whose program is killed in the middle of a print: its own data
// folder, its own stand-in over the same server folders, and a print run in a forked process that
// is killed once the stand-in's log shows the moment asked for. Then the program starts again on
// the files the kill left, against the account's server.
#pragma once

#include "app/core/store/ini_file.h"
#include "app/core/ticket/ticket_save.h"
#include "app/platform/curl_ftp.h"
#include "app/ui/application.h"
#include "app/ui/transfer_runner.h"
#include "tests/support/child_process.h"
#include "tests/support/ftp_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace testing_support {

// Waits, without running the windows' events, until `done` holds; false after `seconds`.
inline bool WaitUntil(const std::function<bool()>& done, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// How a killed print went: caught at the moment asked for (not ended by itself first), killed,
// and what its stand-in logged.
struct KilledPrint {
    bool caught = false;
    bool killed = false;
    std::string log;
};

class KilledComputer {
public:
    // A's data folder holds a copy of `data_file`; its stand-in serves `server_root` with
    // `faults`. Nothing of A gives up by itself before it is killed.
    KilledComputer(const std::string& server_root, const std::string& data_file,
                   const FtpFaults& faults, long stale_seconds)
        : harness(Server::Stopped) {
        harness.SignedIn(kerbolt::texts::kEnglish);
        file = harness.context->state.DataFile;
        std::filesystem::copy_file(data_file, file);
        server.emplace(server_root, harness.dir.File("a-ftp.log"), 300, faults);
        kerbolt::ServerConfig config = harness.context->config;
        config.ftp_port = server->Port();
        config.ftp_stale_s = stale_seconds;
        config.ftp_connect_timeout_s = 120;
        config.ftp_response_timeout_s = 120;
        config.ftp_transfer_timeout_s = 120;
        ftp.emplace(config);
    }

    // A's program claims the number for its print of "FR 5" in a process of its own, by the
    // print's own steps: lock, download, merge, record, upload. It is forked while this
    // process's other threads wait idle, and touches nothing of theirs; it is killed once the
    // stand-in's log shows `mark`, and the stand-in is stopped.
    KilledPrint PrintAndKillAt(const std::string& mark) {
        const pid_t program = StartChild([&] {
            const kerbolt::ticket::ClaimedTicket claimed =
                kerbolt::ticket::TicketClaim(harness.context->state, {0, "FR 5"},
                                             {2026, 12, 11, 9, 5, 0})
                    .Run(*ftp, harness.clock);
            // Only reached when the upload ended: the kill came too late.
            return claimed.saved.written ? 3 : 4;
        });
        if (program < 0) return {};
        bool ended_by_itself = false;
        ChildEnd end;
        KilledPrint print;
        print.caught = WaitUntil(
            [&] {
                ended_by_itself = ChildEnded(program, end);
                return ended_by_itself || server->Log().find(mark) != std::string::npos;
            },
            60);
        print.caught = print.caught && !ended_by_itself;
        if (!ended_by_itself) print.killed = EndChild(program, /*kill_first=*/true).killed;
        print.log = server->Log();
        server.reset();
        return print;
    }

    // The forked program drew its upload's name from this process's series of names (the same
    // random start, the same count): this process uses that name up, so that the uploads after
    // the kill have names of their own, as two programs' uploads have.
    static void UseUpTheKilledUploadName(kerbolt::IFtp& ftp, const std::string& scratch) {
        WriteFileBytes(scratch, "x");
        ASSERT_EQ(ftp.Upload(scratch, "/web/ctrl/scratch"), kerbolt::FtpStatus::Ok);
        ASSERT_EQ(ftp.Remove("/web/ctrl/scratch"), kerbolt::FtpStatus::Ok);
    }

    // A's program starts again in `restarted` on the files the kill left, and runs until its
    // transfers are done.
    void StartAgain(UiHarness& restarted, kerbolt::ui::TransferRunner& runner) const {
        std::filesystem::copy(harness.context->state.DataFolder,
                              restarted.context->state.DataFolder,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        ASSERT_TRUE(
            kerbolt::store::WriteIni("Param", "Langue", "3", restarted.context->state.IniPath));
        ASSERT_TRUE(
            kerbolt::store::WriteIni("Param", "Mail", "a@b.ch", restarted.context->state.IniPath));
        restarted.context->transfers = &runner;
        kerbolt::ui::Application application(*restarted.context);
        ASSERT_TRUE(application.Start());
        ASSERT_TRUE(ProcessEventsUntil([&] { return !runner.Busy(); }, 90000));
    }

    UiHarness harness;
    std::string file; // A's data file
    std::optional<FtpServer> server;
    std::optional<kerbolt::CurlFtp> ftp;
};

} // namespace testing_support
