// What the dialog tests share: a data folder, the FTP stand-in behind the real FTP adapter,
// recorded message boxes and shell calls, and the main window's routines as counters.
#pragma once

#include "app/core/store/app_state.h"
#include "app/platform/curl_ftp.h"
#include "app/ui/dialog_window.h"
#include "tests/support/fake_ports.h"
#include "tests/support/ftp_server.h"
#include "tests/support/real_clock.h"
#include "tests/support/temp_dir.h"
#include "tests/support/web_fakes.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kerbolt::ui::testing {

inline ServerConfig FtpConfig(int port) {
    ServerConfig config;
    config.ftp_host = "127.0.0.1";
    config.ftp_port = port;
    config.ftp_connect_timeout_s = 5;
    config.ftp_response_timeout_s = 5;
    return config;
}

// Each test gets its own temporary folder, and every path in the state is set inside it. Members
// are built in the order declared, so the folder exists before the constructor body fills the
// state and outlives the server that writes into it.
class DialogTest : public ::testing::Test {
protected:
    static constexpr const char* kKey = "000NZFAP";

    // The data subfolder is made first because the account's data file and the settings file live
    // in it; the data file takes the account key as its name, giving data/000NZFAP.
    DialogTest() {
        std::filesystem::create_directories(dir.Path() / "data");
        state.DataFolder = dir.File("data");
        state.AccountKey = kKey;
        state.DataFile = dir.File("data/" + std::string(kKey));
        state.IniPath = dir.File("data/Param.ini");
        state.TempFolder = dir.File("");
        state.Language = texts::kFrench;
    }

    // The FTP stand-in and the adapter that reaches it; `reachable` false gives an adapter
    // pointed at a port where nothing listens.
    void UseFtp(bool reachable = true) {
        if (reachable) {
            server.emplace(dir.File("ftp"), dir.File("ftp.log"));
            ftp.emplace(FtpConfig(server->Port()));
        } else {
            ftp.emplace(FtpConfig(testing_support::ClosedLoopbackPort()));
        }
    }
    std::string ServerCopy() const {
        return testing_support::ReadFileBytes(dir.Path() / "ftp/web/ctrl/KB" / kKey);
    }

    // A test that never called UseFtp gets a reachable server here, so *ftp below always has a
    // value. The two lambdas count calls to the main window's routines; the last returns text only
    // for message 4 and an empty string otherwise.
    DialogContext Context() {
        if (!ftp) UseFtp();
        return {state,
                prompts,
                *ftp,
                testing_support::RealClock(),
                shell,
                config,
                [this] { ++liste_places; },
                [this] { ++creer; },
                [](int n) { return n == 4 ? std::string("main message 4") : std::string(); }};
    }

    // A name that finds no child fails the test with that name in the message.
    template <typename T> static T* Child(QWidget* window, const char* name) {
        T* child = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    static void Click(QWidget* window, const char* name) {
        Child<QPushButton>(window, name)->click();
    }
    static void Type(QWidget* window, const char* name, const QString& text) {
        Child<QLineEdit>(window, name)->setText(text);
    }
    // Lets deferred deletions of unloaded windows happen.
    static void Settle() {
        // Deferred deletions are posted, not sent, so they run only when flushed like this;
        // processEvents then handles whatever they queued.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }

    testing_support::TempDir dir;
    store::State state;
    testing_support::RecordingPrompts prompts;
    testing_support::RecordingShell shell;
    ServerConfig config;
    // Stays empty when the test reaches no server; UseFtp fills it together with ftp.
    std::optional<testing_support::FtpServer> server;
    std::optional<CurlFtp> ftp;
    // Counters bumped by the two routine callbacks that Context hands out.
    int liste_places = 0;
    int creer = 0;
};

} // namespace kerbolt::ui::testing
