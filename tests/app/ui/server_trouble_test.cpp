// What the user is told when the link to the server stalls or the server is refused for its
// certificate: a print still comes out, and the question or message says why the server's copy
// is behind. Nothing is timed against the clock but the server's own time-outs.
#include "app/core/store/records.h"
#include "app/core/texts/main_texts.h"
#include "app/core/texts/transfer_texts.h"
#include "app/core/web/data_transfers.h"
#include "app/ui/application.h"
#include "app/ui/frm_main.h"
#include "app/ui/transfer_runner.h"
#include "tests/support/data_file_sample.h"
#include "tests/support/real_clock.h"
#include "tests/support/ui_harness.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace kerbolt::ui {
namespace {

using testing_support::Control;
using testing_support::FtpFaults;
using testing_support::ProcessEventsUntil;
using testing_support::ReadFileBytes;
using testing_support::Server;
using testing_support::UiHarness;

// A signed-in user of `language` with an account, a spot and a copy of the data file on the
// server, against a stand-in showing `faults`; transfers run beside the windows. A transfer that
// stalls is given up after `hung_timeout_s` seconds, as is a sign-in that never comes: 3 s, so
// that a sign-in slowed by a loaded machine is not taken for the stall.
struct TroubledServer {
    TroubledServer(const FtpFaults& faults, std::int16_t language, long hung_timeout_s = 3)
        : harness(Server::Running, faults, 0, hung_timeout_s) {
        harness.SignedIn(language);
        harness.context->transfers = &runner;
        EXPECT_TRUE(store::WriteAccount(DataFile(), "a@b.ch", "secret1"));
        EXPECT_TRUE(store::WritePlaces(DataFile(), {{"A1", "Rue du Lac 1, 1000 Lausanne", "0"}}));
        // Larger than the stall's threshold: the download of the server's copy stalls.
        EXPECT_TRUE(testing_support::WriteSampleTickets(DataFile(), 40));
        testing_support::WriteFileBytes(harness.ServerFile("000NZFAP"), ReadFileBytes(DataFile()));
    }
    ~TroubledServer() {
        EXPECT_TRUE(ProcessEventsUntil([this] { return !runner.Busy(); }));
    }
    const std::string& DataFile() const { return harness.context->state.DataFile; }
    // Prints a ticket and waits until its transfer and the question after it are done.
    void Print(frmMain& window) {
        Control<QComboBox>(&window, "cmbPlace")->setCurrentIndex(0);
        Control<QLineEdit>(&window, "txtPlaques")->setText(QStringLiteral("VD 1"));
        Control<QPushButton>(&window, "cmdPrint")->click();
        EXPECT_TRUE(ProcessEventsUntil([this] { return !runner.Busy(); }));
    }
    std::string NotUpdated(std::int16_t language,
                           const std::optional<CertificateFault>& refused) const {
        return texts::NotUpdatedQuestion(
            language, texts::frmMain::Message(language, texts::frmMain::kMsgUploadFailed), refused);
    }

    UiHarness harness;
    TransferRunner runner{testing_support::RealClock()};
};

// The link stops moving in the middle of the server's copy: once it has stalled for the transfer
// time-out, the ticket is numbered from this computer's file, printed, and the user is asked
// whether to try again, the upload staying owed.
TEST(ServerTrouble, APrintOverAStalledLinkEndsWithTheNotUpdatedQuestion) {
    FtpFaults faults;
    faults.stall_after = 2000;
    TroubledServer t(faults, texts::kItalian);
    ASSERT_GT(ReadFileBytes(t.DataFile()).size(), 2000u);
    frmMain window(*t.harness.context);
    window.show();
    t.Print(window);

    EXPECT_EQ(t.harness.printers.pages_printed, 1);
    EXPECT_EQ(store::ReadIndemnites(t.DataFile()).back().nPlaques, "VD 1");
    ASSERT_EQ(t.harness.prompts.prompts.size(), 1u);
    EXPECT_EQ(t.harness.prompts.prompts[0].text, t.NotUpdated(texts::kItalian, std::nullopt));
    EXPECT_TRUE(t.harness.prompts.prompts[0].question);
    EXPECT_TRUE(web::UploadOwed(t.DataFile()));
    EXPECT_NE(t.harness.ftp_server->Log().find("STALLED"), std::string::npos);
}

// A server offering TLS under a certificate this computer refuses: the user learns why, for each
// cause its own message, at start-up and after a print (in the question whether to try again,
// and again when the second try is refused too), and the tickets stay on this computer.
TEST(ServerTrouble, ARefusedCertificateIsNamedAtStartUpAndAtAPrint) {
    testing_support::TempDir certificates;
    ASSERT_TRUE(testing_support::MakeTestCertificates(certificates.Path().string()));
    const struct {
        const char* pem;
        CertificateFault cause;
        std::int16_t language;
    } cases[] = {
        {"self_signed.pem", CertificateFault::SelfSigned, texts::kFrench},
        {"expired.pem", CertificateFault::Expired, texts::kGerman},
        {"wrong_host.pem", CertificateFault::WrongHost, texts::kFrench},
        {"unknown_ca.pem", CertificateFault::UnknownAuthority, texts::kItalian},
    };
    for (const auto& c : cases) {
        const std::int16_t language = c.language;
        FtpFaults faults;
        faults.tls_pem = certificates.File(c.pem);
        faults.tls_authority = certificates.File("authority.crt");
        SCOPED_TRACE(c.pem);
        // The TLS handshake may be slow on a loaded machine: no stall is tried here.
        TroubledServer t(faults, language, /*hung_timeout_s=*/30);
        store::State& state = t.harness.context->state;
        ASSERT_TRUE(store::SaveLanguage(state.IniPath, language));
        ASSERT_TRUE(store::SaveRememberedMail(state.IniPath, "a@b.ch"));
        const std::string server_copy = ReadFileBytes(t.harness.ServerFile("000NZFAP"));

        Application application(*t.harness.context);
        ASSERT_TRUE(application.Start());
        ASSERT_NE(application.MainWindow(), nullptr);
        EXPECT_EQ(t.harness.prompts.Texts(),
                  std::vector<std::string>{texts::UntrustedServerMessage(language, c.cause)});

        t.harness.prompts.prompts.clear();
        t.harness.prompts.answers = {true, false}; // try again once
        t.Print(*application.MainWindow());
        EXPECT_TRUE(ProcessEventsUntil([&] { return t.harness.prompts.prompts.size() == 2; }));
        EXPECT_EQ(t.harness.printers.pages_printed, 1);
        const std::string question = t.NotUpdated(language, c.cause);
        EXPECT_NE(question.find(texts::UntrustedServerMessage(language, c.cause)),
                  std::string::npos);
        for (const auto& prompt : t.harness.prompts.prompts) {
            EXPECT_EQ(prompt.text, question);
            EXPECT_TRUE(prompt.question);
        }
        EXPECT_EQ(store::ReadIndemnites(t.DataFile()).back().nPlaques, "VD 1");
        EXPECT_TRUE(web::UploadOwed(t.DataFile()));
        EXPECT_EQ(ReadFileBytes(t.harness.ServerFile("000NZFAP")), server_copy);
        EXPECT_EQ(t.harness.ftp_server->Log().find("PASS"), std::string::npos);
    }
}

} // namespace
} // namespace kerbolt::ui
