#include "app/ui/application.h"

#include "app/core/session/startup.h"
#include "app/core/texts/desktop_texts.h"
#include "app/core/texts/transfer_texts.h"
#include "app/ui/frm_connect.h"
#include "app/ui/frm_main.h"
#include "app/ui/transfer_runner.h"

#include <QApplication>
#include <QScreen>

#include <exception>
#include <memory>

namespace kerbolt::ui {

void ConfigureApplication() {
    QApplication::setQuitOnLastWindowClosed(false);
}

bool DeliverGuarded(const std::function<bool()>& deliver, IPrompts& prompts, IExit& exit) {
    std::string description;
    try {
        return deliver();
    } catch (const std::exception& error) {
        description = error.what();
    } catch (...) {
        description = "Unknown error";
    }
    prompts.Show(description, MessageIcon::Critical);
    exit.Exit(1);
    return false;
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    return DeliverGuarded([&] { return QApplication::notify(receiver, event); }, prompts_, exit_);
}

namespace {

// The windows open in the middle of the screen.
void Centre(QWidget& window) {
    if (const QScreen* screen = QGuiApplication::primaryScreen(); screen != nullptr) {
        QRect frame = window.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
}

} // namespace

Application::~Application() {
    delete connect_.data();
    delete main_.data();
}

frmConnect* Application::ConnectWindow() const {
    return connect_;
}
frmMain* Application::MainWindow() const {
    return main_;
}

bool Application::Start() {
    session::SyncRunner run_sync;
    if (context_.transfers != nullptr) {
        // A silent server must not keep the program from starting: after a second the user may
        // go on with the data of this computer.
        run_sync =
            [this](const std::function<web::SyncResult()>& sync) -> std::optional<web::SyncResult> {
            const int language = context_.state.Language;
            context_.transfers->SetLanguage(language);
            const auto result = std::make_shared<web::SyncResult>();
            const std::optional<bool> finished =
                context_.transfers->WaitOrSkip(texts::StepText(language, texts::Step::Synchronise),
                                               texts::SkipServerCaption(language), [result, sync] {
                                                   *result = sync();
                                                   return true;
                                               });
            if (!finished) {
                context_.prompts.Show(texts::ServerSkippedMessage(language),
                                      MessageIcon::Information);
                return std::nullopt;
            }
            return *result;
        };
    }
    const session::StartupDecision decision =
        session::Main(context_.state, context_.paths, context_.ftp, context_.clock,
                      context_.prompts, context_.config, run_sync);
    if (!decision.error.empty()) {
        context_.prompts.Show(decision.error, MessageIcon::Critical);
        context_.exit.Exit(1);
        return false;
    }
    // A server refused for its certificate would otherwise fail in silence, start after start.
    if (decision.sync && decision.sync->outcome == web::SyncOutcome::Untrusted) {
        context_.prompts.Show(
            texts::UntrustedServerMessage(context_.state.Language, decision.sync->certificate),
            MessageIcon::Exclamation);
    }
    // A ticket printed while this computer could not reach the server may share its reference
    // with another computer's: the user is to tell the operator.
    if (decision.sync)
        TellSharedReferences(context_.prompts, context_.state, decision.sync->shared_references);
    // A ticket recorded before the program ended and never printed took a new reference: the
    // user learns that nothing was printed for those plates, and the reference it has now.
    if (decision.sync && !decision.sync->renumbered.empty()) {
        context_.prompts.Show(
            UnprintedTicketsMessage(context_.state.Language, decision.sync->renumbered),
            MessageIcon::Exclamation);
    }
    // A ticket recorded before the program ended, never printed, that keeps its reference: the
    // user learns, once, that no ticket was printed for those plates.
    if (!decision.never_printed.empty()) {
        std::vector<texts::UnprintedTicketText> named;
        for (const store::TicketIdentity& t : decision.never_printed)
            named.push_back({t.plates, t.reference});
        context_.prompts.Show(texts::UnprintedKeptMessage(context_.state.Language, named),
                              MessageIcon::Exclamation);
    }
    if (!decision.unusable_file.empty()) {
        context_.prompts.Show(
            texts::FileNotUsableMessage(context_.state.Language, decision.unusable_file),
            MessageIcon::Exclamation);
    }
    // Copies of the password and the IBAN that the server keeps: the operator is to remove them.
    if (decision.sync && !decision.sync->kept_on_server.empty()) {
        context_.prompts.Show(
            texts::KeptOnServerMessage(context_.state.Language, decision.sync->kept_on_server),
            MessageIcon::Exclamation);
    }
    if (decision.window == session::FirstWindow::frmMain)
        ShowMain();
    else
        ShowConnect();
    return true;
}

void Application::ShowConnect() {
    if (connect_ == nullptr) {
        connect_ = new frmConnect(context_);
        QObject::connect(connect_, &frmConnect::SignedIn, connect_, [this] {
            connect_->hide();
            ShowMain();
            // The sign-in window goes once its own handler has returned.
            connect_->deleteLater();
        });
        Centre(*connect_);
    }
    connect_->show();
}

void Application::ShowMain() {
    if (main_ == nullptr) {
        main_ = new frmMain(context_);
        Centre(*main_);
    }
    main_->show();
}

} // namespace kerbolt::ui
