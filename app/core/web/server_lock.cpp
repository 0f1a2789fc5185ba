#include "app/core/web/server_lock.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

namespace kerbolt::web {

namespace {

class SystemTime final : public LockTime {
public:
    std::chrono::steady_clock::time_point Now() override {
        return std::chrono::steady_clock::now();
    }
    void Pause(std::chrono::milliseconds span) override { std::this_thread::sleep_for(span); }
    long long SecondsSince1970() override {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
};

// A lock's marker: "<owner>.<seconds since 1970 when taken>.<count of signs of life>".
std::string MarkerOf(const std::string& owner, long long taken, long count) {
    return owner + "." + std::to_string(taken) + "." + std::to_string(count);
}

// The time a marker says its lock was taken, -1 when it says none.
long long TakenAt(const std::string& marker) {
    const std::size_t first = marker.find('.');
    const std::size_t second = marker.find('.', first == std::string::npos ? first : first + 1);
    if (first == std::string::npos || second == std::string::npos) return -1;
    try {
        return std::stoll(marker.substr(first + 1, second - first - 1));
    } catch (...) {
        return -1;
    }
}

// The marker after `marker`: the same owner and time, the next count of signs of life.
std::string NextMarker(const std::string& marker) {
    long count = 0;
    try {
        count = std::stol(marker.substr(marker.rfind('.') + 1)) + 1;
    } catch (...) {
        count = 1;
    }
    return MarkerOf(marker.substr(0, marker.find('.')), TakenAt(marker), count);
}

// A wait for the lock another computer holds, on one connection: it only looks at the lock
// (a refused command could end the connection) until the lock is gone, is this computer's own,
// or counts as abandoned.
class LockWait {
public:
    LockWait(IFtpSession& session, const std::string& folder, const std::string& owner,
             LockTime& time, std::chrono::seconds stale)
        : session_(session), folder_(folder), owner_(owner), time_(time), stale_(stale),
          unchanged_since_(time.Now()) {}

    // Nothing when the lock may be made again (given back, or broken here); else how the wait
    // ends: Ok with the marker of this computer's own lock, left by a program that ended while
    // holding it, in `own`.
    std::optional<FtpStatus> UntilFree(const LockWaiting& waiting, std::string& own) {
        for (;;) {
            std::vector<std::string> markers;
            if (session_.ListNames(folder_, markers) != FtpStatus::Ok) {
                // Given back in between, or no folder at all: only a second refusal without a
                // folder means the server makes none.
                if (++no_folder_ == 2) return FtpStatus::Failed;
                return std::nullopt;
            }
            no_folder_ = 0;
            if (FindOwn(markers, own)) return FtpStatus::Ok;
            if (Abandoned(markers)) {
                // A lock that outlives its breaking too cannot be taken at all: go on without it.
                if (broken_) return FtpStatus::Failed;
                Break(markers);
                return std::nullopt;
            }
            if (waiting && !waiting(markers.empty() ? -1 : TakenAt(markers.front())))
                return FtpStatus::Unreachable;
            // Back-off: a holder that works long is asked less and less often.
            time_.Pause(pause_);
            pause_ = std::min(pause_ * 2, std::chrono::milliseconds(2000));
        }
    }

private:
    bool FindOwn(const std::vector<std::string>& markers, std::string& own) const {
        for (const std::string& marker : markers) {
            if (marker.compare(0, owner_.size() + 1, owner_ + ".") == 0) {
                own = marker;
                return true;
            }
        }
        return false;
    }

    // The holder renames its marker as it works: a lock that changes is alive, however long it
    // is held. Only one unchanged for the stale time is abandoned.
    bool Abandoned(const std::vector<std::string>& markers) {
        if (!seen_ || *seen_ != markers) {
            seen_ = markers;
            unchanged_since_ = time_.Now();
            return false;
        }
        return time_.Now() - unchanged_since_ >= stale_;
    }

    void Break(const std::vector<std::string>& markers) {
        broken_ = true;
        std::vector<std::string> removal;
        removal.reserve(markers.size() + 1);
        for (const std::string& marker : markers)
            removal.push_back(folder_ + "/" + marker);
        removal.push_back(folder_);
        session_.ClearFolders(removal);
        seen_.reset();
        pause_ = std::chrono::milliseconds(200);
    }

    IFtpSession& session_;
    const std::string& folder_;
    const std::string& owner_;
    LockTime& time_;
    std::chrono::seconds stale_;
    std::optional<std::vector<std::string>> seen_; // the lock's content when last looked at
    std::chrono::steady_clock::time_point unchanged_since_;
    std::chrono::milliseconds pause_{200};
    int no_folder_ = 0;
    bool broken_ = false;
};

} // namespace

LockTime& SystemLockTime() {
    static SystemTime time;
    return time;
}

RemoteLock::RemoteLock(IFtp& ftp, std::string folder, LockTime& time)
    : ftp_(ftp), folder_(std::move(folder)), time_(time) {}

FtpStatus RemoteLock::Take(const std::string& owner, const LockWaiting& waiting) {
    const std::unique_ptr<IFtpSession> session = ftp_.OpenSession();
    if (!session) return FtpStatus::SessionFailed;
    const auto take = [&](std::string marker) {
        const std::lock_guard<std::mutex> lock(mutex_);
        marker_ = std::move(marker);
        return FtpStatus::Ok;
    };
    LockWait wait(*session, folder_, owner, time_, std::chrono::seconds(ftp_.StaleSeconds()));
    for (;;) {
        const FtpStatus made = session->MakeFolder(folder_);
        if (made == FtpStatus::Ok) {
            std::string marker = MarkerOf(owner, time_.SecondsSince1970(), 0);
            // Without its marker the lock still holds; waiters break it after the stale time.
            session->MakeFolder(folder_ + "/" + marker);
            return take(std::move(marker));
        }
        // Anything but a refusal: the server cannot be reached, or refuses this computer.
        if (made != FtpStatus::Refused) return made;
        // Refused: another computer holds the lock, or the server makes no folder there.
        std::string own;
        const std::optional<FtpStatus> ended = wait.UntilFree(waiting, own);
        if (!ended) continue;
        return *ended == FtpStatus::Ok ? take(std::move(own)) : *ended;
    }
}

FtpStatus RemoteLock::ShowAlive() {
    const std::string marker = Marker();
    if (marker.empty()) return FtpStatus::NotFound;
    const std::string next = NextMarker(marker);
    const std::unique_ptr<IFtpSession> session = ftp_.OpenSession();
    if (!session) return FtpStatus::SessionFailed;
    const FtpStatus renamed = session->Rename(folder_ + "/" + marker, folder_ + "/" + next);
    if (renamed != FtpStatus::Ok) return renamed;
    const std::lock_guard<std::mutex> lock(mutex_);
    marker_ = next;
    return FtpStatus::Ok;
}

FtpStatus RemoteLock::GiveBack() {
    std::string marker;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        marker.swap(marker_);
    }
    const std::unique_ptr<IFtpSession> session = ftp_.OpenSession();
    if (!session) return FtpStatus::SessionFailed;
    std::vector<std::string> inside;
    if (!marker.empty()) inside.push_back(folder_ + "/" + marker);
    return session->RemoveFolder(folder_, inside);
}

std::string RemoteLock::Marker() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return marker_;
}

} // namespace kerbolt::web
