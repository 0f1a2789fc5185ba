// Transfers with the server run here, on a thread of their own, one after the other, so that the
// windows never freeze while a server is slow or silent. While one runs the window shows it: a
// busy cursor at once and, past a second, a small dialog naming the step.
#pragma once

#include "app/core/store/app_state.h"
#include "app/core/store/data_merge.h"
#include "app/core/web/data_transfers.h"
#include "app/platform/ports.h"

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace kerbolt::ui {

struct AppContext;

class TransferRunner : public QObject {
public:
    // `clock` tells the user since when another computer holds the lock, in this computer's zone.
    explicit TransferRunner(IClock& clock, QObject* parent = nullptr);
    // Lets every transfer already handed in finish (each is bounded by the time-outs): an upload
    // owed to the server is not dropped because the window closed.
    ~TransferRunner() override;
    TransferRunner(const TransferRunner&) = delete;
    TransferRunner& operator=(const TransferRunner&) = delete;

    // Runs `job` on the transfer thread and returns at once; `done` gets its result later on the
    // windows' thread. A job that throws counts as failed. The job must not touch the windows.
    // With `skip_caption`, the dialog offers a button of that caption while the job runs: it
    // calls `skip` on the windows' thread (once), stops any wait for another computer's lock and
    // hides the dialog; the job goes on by itself and `done` still gets its result.
    void Start(const std::string& step, std::function<bool()> job,
               std::function<void(bool)> done = {}, const std::string& skip_caption = {},
               std::function<void()> skip = {});

    // Runs `job` on the transfer thread and returns its result once it has ended. Meanwhile the
    // windows repaint and their timers fire, but the user's clicks and keys wait, so that no
    // second action starts in the middle of this one.
    bool Wait(const std::string& step, std::function<bool()> job);

    // Like Wait, with a button `skip_caption` in the dialog: nothing when the user stopped
    // waiting (the job then goes on by itself and its result is dropped).
    std::optional<bool> WaitOrSkip(const std::string& step, const std::string& skip_caption,
                                   std::function<bool()> job);

    // True while a job handed in has not reported back.
    bool Busy() const { return running_ > 0; }
    // The step of the job running now; empty when none runs.
    std::string CurrentStep() const { return steps_.empty() ? std::string() : steps_.front(); }
    // The progress dialog while it shows, else null.
    QProgressDialog* ProgressDialog() const { return dialog_; }
    // The language of what the runner says by itself (another computer holding the account).
    void SetLanguage(int language) { language_ = language; }

private:
    void Begin(const std::string& step);
    void End(int job);
    // The user stopped waiting: every job that offered it goes on without the windows.
    void Skip();
    void ShowDialog();
    void WorkerLoop();
    // On the windows' thread: another computer holds the account's lock since `since`.
    void ShowLockHeld(long long since);

    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;

    int running_ = 0;
    // The steps of the jobs handed in, the running one first (they run in this order).
    std::deque<std::string> steps_;
    std::string skip_caption_;
    // What each job handed in with a way out does when the user takes it, by job; and the jobs
    // whose way out stays offered while another computer holds the account (the start-up's):
    // a print's gives way to stopping the wait, after which it prints as without the server.
    std::map<int, std::function<void()>> skips_;
    std::set<int> skips_past_lock_;
    bool OfferSkip() const {
        return lock_held_shown_ ? !skips_past_lock_.empty() : !skips_.empty();
    }
    int jobs_ = 0;
    IClock& clock_;
    int language_ = 1;
    // Set by the dialog's button while a job waits for another computer's lock.
    std::atomic<bool> stop_waiting_{false};
    bool lock_held_shown_ = false;
    QTimer dialog_timer_;
    QPointer<QProgressDialog> dialog_;
};

// A transfer of the windows: through the runner, waiting without freezing, when there is one; on
// the spot otherwise.
bool RunTransfer(TransferRunner* runner, const std::string& step, const std::function<bool()>& job);

// Synchronises the data file with the server's copy and uploads the merge (see SyncDataFile),
// as RunTransfer does; true when the server holds it.
bool UploadDataFileWaiting(TransferRunner* runner, IFtp& ftp, IClock& clock,
                           const store::State& state);

// UploadDataFileWaiting; while it fails, `not_updated` asks whether to try again (the upload stays
// owed either way). True when the server holds the file in the end.
bool UploadDataFileOrAsk(TransferRunner* runner, IFtp& ftp, IClock& clock,
                         const store::State& state, IPrompts& prompts,
                         const std::string& not_updated);

// A window's "could not be updated" message, followed by what the server refused and why when it
// did (see texts::ServerRefusedMessage).
std::string NotUpdatedText(int language, const std::string& not_updated,
                           web::ServerRefusal refusal);

// The message naming tickets recorded but never printed that took a new reference (see
// texts::UnprintedTicketsMessage).
std::string UnprintedTicketsMessage(int language,
                                    const std::vector<store::RenumberedTicket>& tickets);

// Shows the message naming references that two tickets carry (texts::SharedReferenceMessage),
// then notes them told beside the data file: only a message the user saw counts as told, so a
// program ended in between names them again at its next synchronisation. A note that cannot be
// written is named too.
void TellSharedReferences(IPrompts& prompts, const store::State& state,
                          const std::vector<std::string>& references);

} // namespace kerbolt::ui
