/*
 * Runs server jobs one at a time on a single worker thread and brings each result back to the
 * windows' thread through a queued call. Start queues a job. Begin and End count the running jobs:
 * the first sets a busy cursor and starts a one-second timer that shows a progress dialog with the
 * current step, and the last removes both. Wait and WaitOrSkip run a local event loop until the
 * job's callback arrives, and WaitOrSkip also ends the loop when the user skips. The worker's
 * lock-waiting hook lets the dialog say that another computer holds the account. The free
 * functions upload the data file and word the messages about it.
 */
#include "app/ui/transfer_runner.h"

#include "app/core/store/told_references.h"
#include "app/core/texts/desktop_texts.h"
#include "app/core/texts/transfer_texts.h"
#include "app/core/web/data_transfers.h"

#include <QApplication>
#include <QEventLoop>
#include <QProgressDialog>

#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>

namespace kerbolt::ui {

TransferRunner::TransferRunner(IClock& clock, QObject* parent) : QObject(parent), clock_(clock) {
    dialog_timer_.setSingleShot(true);
    dialog_timer_.setTimerType(Qt::PreciseTimer); // "past a second", not 5 % earlier
    // Transfers that end within a second only show the busy cursor.
    dialog_timer_.setInterval(1000);
    connect(&dialog_timer_, &QTimer::timeout, this, [this] { ShowDialog(); });
    // Started last, after the timer is set up, because the thread begins reading the queue at
    // once.
    worker_ = std::thread([this] { WorkerLoop(); });
}

TransferRunner::~TransferRunner() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex so the worker's wait predicate sees it; jobs still queued run before
        // the worker returns, so join waits for them.
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
    // Begin set the cursor only once, however many jobs were running, so it is restored only once.
    if (running_ > 0) QApplication::restoreOverrideCursor();
    // The dialog has no parent, so it is deleted here directly.
    delete dialog_.data();
}

void TransferRunner::WorkerLoop() {
    // While another computer holds the account, the dialog says so at once and offers to stop
    // waiting; the answer is read here, on the transfer thread.
    web::SetLockWaiting([this](long long since) {
        QMetaObject::invokeMethod(
            this, [this, since] { ShowLockHeld(since); }, Qt::QueuedConnection);
        return !stop_waiting_.load();
    });
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // The queue is empty here only when stopping.
            if (queue_.empty()) return;
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        // Each job starts with the flag cleared, so a stop chosen during one job does not end the
        // next job's wait.
        stop_waiting_ = false;
        work();
    }
}

void TransferRunner::Start(const std::string& step, std::function<bool()> job,
                           std::function<void(bool)> done, const std::string& skip_caption,
                           std::function<void()> skip) {
    // Ids count up from 1 and are given out only on the windows' thread.
    const int id = ++jobs_;
    if (skip) {
        // One caption is shared: the latest skippable job's caption replaces any earlier one.
        skip_caption_ = skip_caption;
        skips_[id] = std::move(skip);
    }
    Begin(step);
    auto work = [this, id, job = std::move(job), done = std::move(done)] {
        bool ok = false;
        try {
            ok = job();
        } catch (...) {
            ok = false;
        }
        // Back on the windows' thread; dropped by Qt if the runner is gone by then.
        QMetaObject::invokeMethod(
            this,
            [this, id, ok, done] {
                // End runs before done, so the count and the dialog are already up to date if done
                // starts another job.
                End(id);
                if (done) done(ok);
            },
            Qt::QueuedConnection);
    };
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(work));
    }
    wake_.notify_one();
}

bool TransferRunner::Wait(const std::string& step, std::function<bool()> job) {
    QEventLoop loop;
    bool finished = false;
    bool result = false;
    // The loop below runs until this callback sets finished, so the locals captured by reference
    // outlive it.
    Start(step, std::move(job), [&](bool ok) {
        finished = true;
        result = ok;
        loop.quit();
    });
    while (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return result;
}

std::optional<bool> TransferRunner::WaitOrSkip(const std::string& step,
                                               const std::string& skip_caption,
                                               std::function<bool()> job) {
    struct Outcome {
        bool finished = false;
        bool ok = false;
        QPointer<QEventLoop> loop;
    };
    QEventLoop loop;
    // The job may outlive this call when the user skips it: what it reports to lives on.
    const auto outcome = std::make_shared<Outcome>();
    // The QPointer becomes null when this loop is destroyed, so a result that arrives after a skip
    // does not quit a loop that is gone.
    outcome->loop = &loop;
    const auto skipped = std::make_shared<bool>(false);
    Start(
        step, std::move(job),
        [outcome](bool ok) {
            outcome->finished = true;
            outcome->ok = ok;
            if (outcome->loop) outcome->loop->quit();
        },
        skip_caption,
        [outcome, skipped] {
            *skipped = true;
            if (outcome->loop) outcome->loop->quit();
        });
    // jobs_ is the id that Start just gave this job; End and Skip remove it again.
    skips_past_lock_.insert(jobs_);
    if (dialog_ != nullptr) ShowDialog(); // the dialog of an earlier job gets the button
    while (!outcome->finished && !*skipped)
        loop.exec();
    // Skipped before it finished: the job keeps running, and its result goes to an outcome nothing
    // reads any more.
    if (!outcome->finished) return std::nullopt;
    return outcome->ok;
}

void TransferRunner::Begin(const std::string& step) {
    steps_.push_back(step);
    // Only the first of the overlapping jobs sets the cursor and starts the timer; End undoes both
    // when the count returns to zero.
    if (running_++ == 0) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        dialog_timer_.start();
    } else if (dialog_ != nullptr && !dialog_->isVisible()) {
        // The dialog of a job the user stopped waiting for (the start-up's): the job behind it
        // waits for it, and shows so at once rather than after it ends.
        ShowDialog();
    }
}

void TransferRunner::ShowLockHeld(long long since) {
    // A queued call can arrive after the last job has ended; it is ignored then.
    if (running_ == 0) return;
    std::string at;
    // With no known time, `at` stays empty. A time that falls at 9:05 local gives "09:05".
    if (since > 0) {
        const DateTime local = clock_.DateOf(since, Zone::Local);
        char text[8];
        std::snprintf(text, sizeof text, "%02d:%02d", local.hour, local.minute);
        at = text;
    }
    lock_held_shown_ = true;
    ShowDialog();
    dialog_->setLabelText(QString::fromStdString(texts::LockHeldText(language_, at)));
    // With a skip on offer, the button keeps the skip caption that ShowDialog set.
    if (!OfferSkip())
        dialog_->setCancelButtonText(QString::fromStdString(texts::StopWaitingCaption(language_)));
}

void TransferRunner::Skip() {
    // Going on without the server ends any wait for another computer's lock as well.
    stop_waiting_ = true;
    std::map<int, std::function<void()>> skips;
    // Swapped out before any callback runs, so a callback that starts or ends jobs leaves this
    // loop intact.
    skips.swap(skips_);
    skips_past_lock_.clear();
    // Only hidden, because the job behind it is still running; Begin shows it again when the next
    // job starts, and End deletes it.
    if (dialog_ != nullptr) dialog_->hide();
    for (auto& [id, skip] : skips)
        skip();
}

void TransferRunner::End(int job) {
    skips_.erase(job);
    skips_past_lock_.erase(job);
    // Steps leave in start order, which matches the order in which the single worker finishes
    // them.
    if (!steps_.empty()) steps_.pop_front();
    if (running_ == 0) return;
    if (--running_ > 0) {
        // Jobs remain: the dialog stays and shows the next step.
        if (dialog_ != nullptr) dialog_->setLabelText(QString::fromStdString(CurrentStep()));
        return;
    }
    lock_held_shown_ = false;
    dialog_timer_.stop();
    QApplication::restoreOverrideCursor();
    if (dialog_ != nullptr) dialog_->deleteLater();
    // Cleared so that the next first job gets a new dialog after its one-second delay.
    dialog_ = nullptr;
}

void TransferRunner::ShowDialog() {
    // The dialog opens only while a job is running.
    if (running_ == 0) return;
    if (dialog_ == nullptr) {
        dialog_ = new QProgressDialog();
        dialog_->setObjectName(QStringLiteral("transferProgress"));
        dialog_->setRange(0, 0); // no figure to show: a file this small has no useful percentage
        dialog_->setAutoClose(false);
        dialog_->setAutoReset(false);
        // Shows at once; the runner's own timer provides the delay.
        dialog_->setMinimumDuration(0);
        dialog_->setWindowModality(Qt::NonModal);
        dialog_->setWindowTitle(QApplication::applicationName());
        // The button skips when a skip is on offer; otherwise, during a lock wait, it stops that
        // wait.
        connect(dialog_, &QProgressDialog::canceled, this, [this] {
            if (OfferSkip())
                Skip();
            else if (lock_held_shown_)
                stop_waiting_ = true;
        });
    }
    dialog_->setLabelText(QString::fromStdString(CurrentStep()));
    // There are three cases: stop waiting during a lock wait with no skip, no button at all, or
    // the skip caption.
    if (!OfferSkip() && lock_held_shown_) {
        dialog_->setCancelButtonText(QString::fromStdString(texts::StopWaitingCaption(language_)));
    } else if (!OfferSkip()) {
        dialog_->setCancelButton(nullptr);
    } else {
        dialog_->setCancelButtonText(QString::fromStdString(skip_caption_));
    }
    dialog_->show();
}

bool RunTransfer(TransferRunner* runner, const std::string& step,
                 const std::function<bool()>& job) {
    // Without a runner, the job runs on the calling thread with no cursor and no dialog.
    if (runner == nullptr) return job();
    return runner->Wait(step, job);
}

namespace {

// UploadDataFileWaiting; `refused_certificate` tells why the server's certificate was refused,
// when it was, and `refusal` what the server refused.
bool UploadWaiting(TransferRunner* runner, IFtp& ftp, IClock& clock, const store::State& state,
                   std::optional<CertificateFault>& refused_certificate,
                   web::ServerRefusal& refusal) {
    // Atomic because the job writes these on the worker thread.
    std::atomic<std::optional<CertificateFault>> refused{};
    std::atomic<web::ServerRefusal> refused_file{web::ServerRefusal::None};
    const bool uploaded =
        RunTransfer(runner, texts::StepText(state.Language, texts::Step::Upload), [&] {
            const web::SyncResult sync =
                web::SyncDataFile(ftp, clock, nullptr, state.DataFile, state.AccountKey,
                                  /*upload=*/true);
            refused = web::RefusedCertificate(sync);
            refused_file = sync.refusal;
            return sync.uploaded;
        });
    // Copied out only after the transfer has ended.
    refused_certificate = refused;
    refusal = refused_file;
    return uploaded;
}

} // namespace

bool UploadDataFileWaiting(TransferRunner* runner, IFtp& ftp, IClock& clock,
                           const store::State& state) {
    std::optional<CertificateFault> refused_certificate;
    web::ServerRefusal refusal = web::ServerRefusal::None;
    return UploadWaiting(runner, ftp, clock, state, refused_certificate, refusal);
}

bool UploadDataFileOrAsk(TransferRunner* runner, IFtp& ftp, IClock& clock,
                         const store::State& state, IPrompts& prompts,
                         const std::string& not_updated) {
    std::optional<CertificateFault> refused_certificate;
    web::ServerRefusal refusal = web::ServerRefusal::None;
    // Each failure asks again, naming this attempt's refusal and certificate fault. No returns
    // false, Yes uploads once more, and a success returns true.
    while (!UploadWaiting(runner, ftp, clock, state, refused_certificate, refusal)) {
        const std::string question = texts::NotUpdatedQuestion(
            state.Language, NotUpdatedText(state.Language, not_updated, refusal),
            refused_certificate);
        if (!prompts.Ask(question, MessageIcon::Exclamation)) return false;
    }
    return true;
}

std::string NotUpdatedText(int language, const std::string& not_updated,
                           web::ServerRefusal refusal) {
    // Example: NoSpace adds the server's message on a new line, worded as a lack of space.
    if (refusal == web::ServerRefusal::None) return not_updated;
    return not_updated + "\n" +
           texts::ServerRefusedMessage(language, refusal == web::ServerRefusal::NoSpace);
}

std::string UnprintedTicketsMessage(int language,
                                    const std::vector<store::RenumberedTicket>& tickets) {
    std::vector<texts::UnprintedTicketText> named;
    named.reserve(tickets.size());
    // Only the plates and the new reference reach the text.
    for (const store::RenumberedTicket& t : tickets)
        named.push_back({t.plates, t.new_reference});
    return texts::UnprintedTicketsMessage(language, named);
}

void TellSharedReferences(IPrompts& prompts, const store::State& state,
                          const std::vector<std::string>& references) {
    // With nothing shared, there is no message and no note is written.
    if (references.empty()) return;
    prompts.Show(texts::SharedReferenceMessage(state.Language, references),
                 MessageIcon::Exclamation);
    bool noted = false;
    {
        // The lock covers only the note's write.
        const auto lock = web::LockDataFile();
        noted = store::NoteSharedReferencesTold(state.DataFile, references);
    }
    // The message names the note file that could not be written.
    if (!noted) {
        prompts.Show(
            texts::FileNotUsableMessage(state.Language, store::ToldNotePath(state.DataFile)),
            MessageIcon::Exclamation);
    }
}

} // namespace kerbolt::ui
