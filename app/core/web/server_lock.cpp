#include "app/core/web/server_lock.h"

#include "app/core/texts/ascii_case.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace kerbolt::web {

namespace {

// Seconds since 1970 by this computer's clock: the date a marker carries.
long long SecondsSince1970(IClock& clock) {
    return clock.MillisecondsSince1970() / 1000;
}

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

// True when a listed name begins with `start`, compared as a server that ignores case compares
// it: such a server may list this computer's own marker in capitals.
bool BeginsWith(const std::string& name, const std::string& start) {
    return name.size() >= start.size() &&
           texts::SameIgnoringAsciiCase(std::string_view(name).substr(0, start.size()), start);
}

// A wait for the lock another computer holds, on one connection, one look at a time: between
// two looks the waiter asks for the lock again, so that a lock given back is taken within one
// pause, whatever the server lists for a folder that is gone.
class LockWait {
public:
    LockWait(IFtpSession& session, const std::string& folder, const std::string& owner,
             IClock& clock, std::chrono::seconds stale)
        : session_(session), folder_(folder), owner_(owner), clock_(clock), stale_(stale),
          unchanged_since_(clock.Steady()) {}

    // After the server refused to make the lock: nothing when it is to be asked for again (given
    // back, broken here, or a pause went by); else how the wait ends: Ok with the marker this
    // computer holds the lock under in `own` (its own, left by a program that ended while
    // holding it, or the abandoned one it took over).
    std::optional<FtpStatus> Look(const LockWaiting& waiting, std::string& own) {
        began_ = true;
        std::vector<std::string> markers;
        const FtpStatus listed = session_.ListNames(folder_, markers);
        if (listed == FtpStatus::Unreachable) return Missed(waiting);
        unanswered_ = 0;
        if (listed != FtpStatus::Ok) {
            // Not there: given back in between, or the server makes no folder there at all;
            // only a second refusal without a folder means the latter.
            if (++no_folder_ == 2) return FtpStatus::Failed;
            return std::nullopt;
        }
        no_folder_ = 0;
        if (FindOwn(markers, own)) return FtpStatus::Ok;
        if (Abandoned(markers)) {
            // A lock that outlives its breaking too cannot be taken at all: go on without it.
            if (broken_) return FtpStatus::Failed;
            return Break(markers, own, waiting);
        }
        held_since_ = markers.empty() ? -1 : TakenAt(markers.front());
        if (waiting && !waiting(held_since_)) return FtpStatus::Unreachable;
        Pause();
        return std::nullopt;
    }

    // Every command of the wait that the server did not answer in time comes here, whichever it
    // is (asking for the lock, looking into it, breaking it): a busy server leaves one reply
    // out now and then while the holder is at work, and a reply missed says nothing of the
    // lock. Until the lock was seen held there is no wait, and a server that answers nothing
    // is out of reach at once. Once it was seen held, a look missed leaves the wait going (its
    // stale time running, the user still asked); only as many looks in a row without an
    // answer as kUnansweredLooks say the server is gone: nothing when the wait goes on, else
    // Unreachable.
    std::optional<FtpStatus> Missed(const LockWaiting& waiting) {
        if (!began_ || ++unanswered_ == kUnansweredLooks) return FtpStatus::Unreachable;
        if (waiting && !waiting(held_since_)) return FtpStatus::Unreachable;
        Pause();
        return std::nullopt;
    }

private:
    static constexpr int kUnansweredLooks = 3;

    // Back-off: a holder that works long is asked less and less often.
    void Pause() {
        clock_.Pause(pause_);
        pause_ = std::min(pause_ * 2, std::chrono::milliseconds(2000));
    }

    bool FindOwn(const std::vector<std::string>& markers, std::string& own) const {
        for (const std::string& marker : markers) {
            if (BeginsWith(marker, owner_ + ".")) {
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
            unchanged_since_ = clock_.Steady();
            return false;
        }
        return clock_.Steady() - unchanged_since_ >= stale_;
    }

    // Breaks the abandoned lock by one command only one waiter can carry out, on the very names
    // it saw unchanged: two waiters that judge it abandoned at once never both break it, and a
    // lock another waiter has taken meanwhile is not touched. The abandoned marker is renamed to
    // this computer's own, which takes the lock over (Ok, the marker in `own`); a lock without
    // a marker is removed only while it is empty, and then asked for again (nothing). A command
    // not answered is a look missed: the next look tells whether it was carried out.
    std::optional<FtpStatus> Break(const std::vector<std::string>& markers, std::string& own,
                                   const LockWaiting& waiting) {
        broken_ = true;
        seen_.reset();
        pause_ = std::chrono::milliseconds(200);
        if (markers.empty()) {
            if (session_.RemoveFolder(folder_, {}) == FtpStatus::Unreachable)
                return Missed(waiting);
            return std::nullopt;
        }
        const std::string mine = MarkerOf(owner_, SecondsSince1970(clock_), 0);
        const FtpStatus renamed =
            session_.Rename(folder_ + "/" + markers.front(), folder_ + "/" + mine);
        if (renamed == FtpStatus::Unreachable) {
            // Carried out or not: the next look finds this computer's marker (the lock is
            // taken) or the abandoned one as it was, to be broken again once stale. A reply
            // missed is no sign that the lock outlives its breaking.
            broken_ = false;
            return Missed(waiting);
        }
        if (renamed != FtpStatus::Ok) return std::nullopt;
        // Markers of still older holders beside it would keep the lock from being given back.
        std::vector<std::string> older;
        for (std::size_t i = 1; i < markers.size(); ++i)
            older.push_back(folder_ + "/" + markers[i]);
        if (!older.empty()) session_.ClearFolders(older);
        own = mine;
        return FtpStatus::Ok;
    }

    IFtpSession& session_;
    const std::string& folder_;
    const std::string& owner_;
    IClock& clock_;
    std::chrono::seconds stale_;
    std::optional<std::vector<std::string>> seen_; // the lock's content when last looked at
    std::chrono::steady_clock::time_point unchanged_since_;
    std::chrono::milliseconds pause_{200};
    int no_folder_ = 0;
    int unanswered_ = 0;        // looks in a row the server did not answer
    bool began_ = false;        // the lock was seen held: the wait has begun
    long long held_since_ = -1; // when the holder took the lock, as its marker says
    bool broken_ = false;
};

} // namespace

RemoteLock::RemoteLock(IFtp& ftp, std::string folder, IClock& clock)
    : ftp_(ftp), folder_(std::move(folder)), clock_(clock) {}

FtpStatus RemoteLock::Take(const std::string& owner, const LockWaiting& waiting) {
    const std::unique_ptr<IFtpSession> session = ftp_.OpenSession();
    if (!session) return FtpStatus::SessionFailed;
    const auto take = [&](std::string marker) {
        const std::lock_guard<std::mutex> lock(mutex_);
        marker_ = std::move(marker);
        return FtpStatus::Ok;
    };
    LockWait wait(*session, folder_, owner, clock_, std::chrono::seconds(ftp_.StaleSeconds()));
    for (int unmarked = 0;;) {
        const FtpStatus made = session->MakeFolder(folder_);
        if (made == FtpStatus::Unreachable) {
            // Asked for again while the wait goes on.
            if (const std::optional<FtpStatus> ended = wait.Missed(waiting)) return *ended;
            continue;
        }
        if (made == FtpStatus::Ok) {
            std::string marker = MarkerOf(owner, SecondsSince1970(clock_), 0);
            std::vector<std::string> inside;
            // A waiter that judged the bare folder abandoned may have removed it between the
            // two steps: then the lock is not this computer's, and it is asked for again.
            if (session->MakeFolder(folder_ + "/" + marker) != FtpStatus::Ok &&
                session->ListNames(folder_, inside) == FtpStatus::NotFound && ++unmarked < 3)
                continue;
            // Without its marker the lock still holds; waiters break it after the stale time.
            return take(std::move(marker));
        }
        // The server has no room for the lock: nobody holds it, and waiting would not help.
        if (made == FtpStatus::NoSpace) return made;
        // Anything but a refusal: the server cannot be reached, or refuses this computer.
        if (made != FtpStatus::Refused) return made;
        // Refused: another computer holds the lock, or the server makes no folder there.
        std::string own;
        const std::optional<FtpStatus> ended = wait.Look(waiting, own);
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
