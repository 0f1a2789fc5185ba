// The account's lock on the server, its policy run against the server in memory: waiting, the
// back-off, breaking a lock that shows no sign of its holder, taking back a lock of its own, and
// the way out of a wait. Time is the test's own: a pause moves it on, and another computer acts
// between the looks.
#include "app/core/web/server_lock.h"
#include "tests/support/fake_ports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace kerbolt::web {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr const char* kLock = "/web/ctrl/KB/000NZFAP.lock";
constexpr const char* kOwner = "0123456789abcdef";
constexpr const char* kOther = "fedcba9876543210";
constexpr long kStale = 40;

std::string In(const std::string& marker) {
    return std::string(kLock) + "/" + marker;
}

// How the other computer holding the lock at the start behaves while this one waits.
enum class Holder {
    None,      // no lock on the server
    Live,      // renames its marker at every look of the waiter
    Silent,    // ended while holding it: nothing changes
    GivesBack, // gives it back after the second look
    Ours,      // the lock is this computer's own, left by a program killed while holding it
    Bare,      // a lock without a marker, left by a program ended before it wrote one
};

struct TakeCase {
    const char* what;
    Holder holder;
    int asks_before_stop; // how often `waiting` says go on before it stops the wait; -1: never
    FtpStatus taken;
    // The lock's content afterwards.
    std::set<std::string> folders;
    bool broken_after_stale; // taken only once the stale time had passed
};

class TakeTheLock : public ::testing::TestWithParam<TakeCase> {};

TEST_P(TakeTheLock, FollowsThePolicy) {
    const TakeCase& c = GetParam();
    testing_support::MemoryFtp server;
    server.stale_seconds = kStale;
    testing_support::FixedClock time;
    std::string held = std::string(kOther) + ".1700000000.3";
    if (c.holder != Holder::None) server.folders.insert(kLock);
    if (c.holder == Holder::Ours) held = std::string(kOwner) + ".1700000000.4";
    if (c.holder != Holder::None && c.holder != Holder::Bare) server.folders.insert(In(held));
    int looks = 0;
    time.between = [&] {
        ++looks;
        if (c.holder == Holder::Live) {
            const std::string next =
                std::string(kOther) + ".1700000000." + std::to_string(looks + 3);
            ASSERT_EQ(server.RenameFolder(In(held), In(next)), FtpStatus::Ok);
            held = next;
        } else if (c.holder == Holder::GivesBack && looks == 2) {
            server.folders.clear();
        }
    };
    std::vector<long long> asked;
    const LockWaiting waiting = [&](long long since) {
        asked.push_back(since);
        return c.asks_before_stop < 0 || static_cast<int>(asked.size()) <= c.asks_before_stop;
    };

    RemoteLock lock(server, kLock, time);
    EXPECT_EQ(lock.Take(kOwner, waiting), c.taken);
    EXPECT_EQ(server.folders, c.folders);
    // The waiter says since when the lock is held, as its marker tells.
    for (const long long since : asked)
        EXPECT_EQ(since, c.holder == Holder::Bare ? -1 : 1700000000);
    // The back-off: each pause twice the last, from a fifth of a second to two seconds at most.
    milliseconds expected(200);
    for (std::size_t i = 0; i < time.pauses.size(); ++i) {
        EXPECT_EQ(time.pauses[i], expected) << i;
        expected = std::min(expected * 2, milliseconds(2000));
    }
    if (c.broken_after_stale) {
        EXPECT_GE(time.Waited(), seconds(kStale));
        // Broken at the first look after the stale time, not later.
        EXPECT_LT(time.Waited(), seconds(kStale) + milliseconds(2000));
    } else if (c.holder == Holder::Live && c.asks_before_stop > 0) {
        // Waited well past the stale time: a lock that shows signs of life is never broken.
        EXPECT_GT(time.Waited(), seconds(2 * kStale));
    }
    if (c.holder == Holder::Ours || c.holder == Holder::None) EXPECT_TRUE(time.pauses.empty());
    if (c.taken == FtpStatus::Ok) {
        EXPECT_EQ(server.folders.count(In(lock.Marker())), 1U) << lock.Marker();
    } else {
        EXPECT_EQ(lock.Marker(), "");
    }
}

// Dated by the test clock: 1800000000 seconds since 1970.
const std::string kMine = std::string(kOwner) + ".1800000000.0";

INSTANTIATE_TEST_SUITE_P(
    RemoteLock, TakeTheLock,
    ::testing::Values(TakeCase{"a free lock is made with this computer's marker",
                               Holder::None,
                               -1,
                               FtpStatus::Ok,
                               {kLock, In(kMine)},
                               false},
                      TakeCase{"a live holder keeps it until the waiter stops",
                               Holder::Live,
                               60,
                               FtpStatus::Unreachable,
                               {kLock, In(std::string(kOther) + ".1700000000.63")},
                               false},
                      TakeCase{"stopped at the first question, nothing is touched",
                               Holder::Live,
                               0,
                               FtpStatus::Unreachable,
                               {kLock, In(std::string(kOther) + ".1700000000.3")},
                               false},
                      TakeCase{"a silent holder's lock is broken after the stale time",
                               Holder::Silent,
                               -1,
                               FtpStatus::Ok,
                               {kLock, In(kMine)},
                               true},
                      TakeCase{"a lock without a marker is broken after the stale time",
                               Holder::Bare,
                               -1,
                               FtpStatus::Ok,
                               {kLock, In(kMine)},
                               true},
                      TakeCase{"a lock given back is made at the next look",
                               Holder::GivesBack,
                               -1,
                               FtpStatus::Ok,
                               {kLock, In(kMine)},
                               false},
                      TakeCase{"this computer's own lock left by a kill is taken back at once",
                               Holder::Ours,
                               -1,
                               FtpStatus::Ok,
                               {kLock, In(std::string(kOwner) + ".1700000000.4")},
                               false}),
    [](const ::testing::TestParamInfo<TakeCase>& info) {
        std::string name;
        for (const char* p = info.param.what; *p != '\0'; ++p)
            if ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z')) name += *p;
        return name;
    });

// A server that makes no folder at all has no lock to give: the wait ends with Failed (the
// synchronisation then goes on without one) after two looks, without a pause; one without room
// for it says so at once. Neither is another computer at work: nobody is waited for. One that
// cannot be reached, or cannot be set up, says so at once.
TEST(RemoteLock, AServerWithoutFoldersOrWithoutAConnectionEndsTheTakeAtOnce) {
    class Full : public testing_support::MemoryFtp {
    public:
        FtpStatus MakeFolder(const std::string& path) override {
            return full ? FtpStatus::NoSpace : MemoryFtp::MakeFolder(path);
        }
        bool full = false;
    };
    struct Case {
        bool makes_folders;
        bool full;
        FtpStatus status;
        FtpStatus taken;
    };
    for (const Case& c : {Case{false, false, FtpStatus::Ok, FtpStatus::Failed},
                          Case{true, true, FtpStatus::Ok, FtpStatus::NoSpace},
                          Case{true, false, FtpStatus::Unreachable, FtpStatus::Unreachable},
                          Case{true, false, FtpStatus::SessionFailed, FtpStatus::SessionFailed},
                          Case{true, false, FtpStatus::Untrusted, FtpStatus::Untrusted}}) {
        Full server;
        server.makes_folders = c.makes_folders;
        server.full = c.full;
        server.status = c.status;
        testing_support::FixedClock time;
        RemoteLock lock(server, kLock, time);
        int asked = 0;
        EXPECT_EQ(lock.Take(kOwner, [&](long long) { return ++asked > 0; }), c.taken);
        EXPECT_EQ(asked, 0);
        EXPECT_TRUE(time.pauses.empty());
        EXPECT_TRUE(server.folders.empty());
    }
}

// A look at the held lock that the server does not answer in time (a busy server) is a look
// missed, never an empty lock: the waiter neither goes on without the lock nor breaks it early.
// Missed now and then, the silent holder's lock is broken after the stale time as ever; a
// server that answers no look at all is out of reach, and the lock is left as it was.
TEST(RemoteLock, ALookTheServerDoesNotAnswerIsMissedNotEmpty) {
    class Busy : public testing_support::MemoryFtp {
    public:
        FtpStatus ListNames(const std::string& folder, std::vector<std::string>& names) override {
            ++looks;
            if (unanswered(looks)) {
                names.clear();
                return FtpStatus::Unreachable;
            }
            return MemoryFtp::ListNames(folder, names);
        }
        std::function<bool(int)> unanswered;
        int looks = 0;
    };
    const std::string held = std::string(kOther) + ".1700000000.3";
    struct Case {
        const char* what;
        std::function<bool(int)> unanswered;
        FtpStatus taken;
    };
    for (const Case& c :
         {Case{"the first two looks", [](int look) { return look <= 2; }, FtpStatus::Ok},
          Case{"every other look", [](int look) { return look % 2 == 1; }, FtpStatus::Ok},
          Case{"every look", [](int) { return true; }, FtpStatus::Unreachable}}) {
        SCOPED_TRACE(c.what);
        Busy server;
        server.stale_seconds = kStale;
        server.unanswered = c.unanswered;
        server.folders = {kLock, In(held)};
        testing_support::FixedClock time;
        RemoteLock lock(server, kLock, time);
        EXPECT_EQ(lock.Take(kOwner, {}), c.taken);
        if (c.taken == FtpStatus::Ok) {
            EXPECT_GE(time.Waited(), seconds(kStale));
            EXPECT_EQ(server.folders, (std::set<std::string>{kLock, In(kMine)}));
        } else {
            EXPECT_EQ(server.looks, 3);
            EXPECT_EQ(server.folders, (std::set<std::string>{kLock, In(held)}));
        }
    }
}

// A reply the server leaves out while another computer holds the lock says nothing of the lock,
// whichever command of the wait it answers (asking for the lock, looking into it, breaking it):
// the wait goes on, the user still asked, until the holder gives the lock back or it goes stale.
// Only three looks in a row without an answer say the server is gone, and the lock is then left
// as it was; a server that answers nothing before the lock was seen held is out of reach at once.
TEST(RemoteLock, EveryCommandOfTheWaitMissesALookNotTheWait) {
    enum class Holder { Live, Silent };
    // The server's side: the n-th command of each kind (counted from 1) that gets no answer in
    // time, and whether it was carried out all the same.
    struct Case {
        const char* what;
        Holder holder;
        std::set<int> mkd_unanswered;
        std::set<int> list_unanswered;
        std::set<int> rename_unanswered;
        bool rename_done_anyway;
        FtpStatus taken;
        // The events of the wait, in order: "MKD ok|held|missed", "LIST ok|missed",
        // "RNFR ok|missed", "ask", "pause"; only the start is compared, up to its length.
        std::vector<std::string> starts;
    };
    const Case cases[] = {
        {"one request for the lock",
         Holder::Live,
         {2},
         {},
         {},
         false,
         FtpStatus::Ok,
         {"MKD held", "LIST ok", "ask", "pause", "MKD missed", "ask", "pause", "MKD held",
          "LIST ok", "ask"}},
        {"the very first request, before the lock was seen",
         Holder::Live,
         {1},
         {},
         {},
         false,
         FtpStatus::Unreachable,
         {"MKD missed"}},
        {"one look into the lock",
         Holder::Live,
         {},
         {1},
         {},
         false,
         FtpStatus::Ok,
         {"MKD held", "LIST missed", "ask", "pause", "MKD held", "LIST ok", "ask"}},
        {"two in a row of two kinds",
         Holder::Live,
         {2},
         {2},
         {},
         false,
         FtpStatus::Ok,
         {"MKD held", "LIST ok", "ask", "pause", "MKD missed", "ask", "pause", "MKD held",
          "LIST missed", "ask", "pause", "MKD held", "LIST ok", "ask"}},
        {"now and then, each kind",
         Holder::Live,
         {3, 9, 15},
         {5, 11},
         {},
         false,
         FtpStatus::Ok,
         {}},
        {"three in a row of two kinds",
         Holder::Live,
         {2, 4},
         {2},
         {},
         false,
         FtpStatus::Unreachable,
         {"MKD held", "LIST ok", "ask", "pause", "MKD missed", "ask", "pause", "MKD held",
          "LIST missed", "ask", "pause", "MKD missed"}},
        {"three requests in a row",
         Holder::Live,
         {2, 3, 4},
         {},
         {},
         false,
         FtpStatus::Unreachable,
         {"MKD held", "LIST ok", "ask", "pause", "MKD missed", "ask", "pause", "MKD missed", "ask",
          "pause", "MKD missed"}},
        {"the breaking rename, not carried out",
         Holder::Silent,
         {},
         {},
         {1},
         false,
         FtpStatus::Ok,
         {}},
        {"the breaking rename, carried out", Holder::Silent, {}, {}, {1}, true, FtpStatus::Ok, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> events;
        class Stalling : public testing_support::MemoryFtp {
        public:
            FtpStatus MakeFolder(const std::string& path) override {
                if (path != kLock) return MemoryFtp::MakeFolder(path);
                if (c_->mkd_unanswered.count(++mkd_) != 0) {
                    events_->push_back("MKD missed");
                    return FtpStatus::Unreachable;
                }
                const FtpStatus made = MemoryFtp::MakeFolder(path);
                events_->push_back(made == FtpStatus::Ok ? "MKD ok" : "MKD held");
                return made;
            }
            FtpStatus ListNames(const std::string& folder,
                                std::vector<std::string>& names) override {
                if (c_->list_unanswered.count(++list_) != 0) {
                    events_->push_back("LIST missed");
                    names.clear();
                    return FtpStatus::Unreachable;
                }
                events_->push_back("LIST ok");
                return MemoryFtp::ListNames(folder, names);
            }
            FtpStatus RenameFolder(const std::string& from, const std::string& to) override {
                if (c_->rename_unanswered.count(++rename_) != 0) {
                    events_->push_back("RNFR missed");
                    if (c_->rename_done_anyway) MemoryFtp::RenameFolder(from, to);
                    return FtpStatus::Unreachable;
                }
                events_->push_back("RNFR ok");
                return MemoryFtp::RenameFolder(from, to);
            }
            const Case* c_ = nullptr;
            std::vector<std::string>* events_ = nullptr;
            int mkd_ = 0;
            int list_ = 0;
            int rename_ = 0;
        };
        Stalling server;
        server.c_ = &c;
        server.events_ = &events;
        server.stale_seconds = kStale;
        std::string held = std::string(kOther) + ".1700000000.3";
        server.folders = {kLock, In(held)};
        testing_support::FixedClock time;
        int pauses = 0;
        time.between = [&] {
            events.push_back("pause");
            // The live holder works on, and gives the lock back after its twentieth sign.
            if (c.holder != Holder::Live || server.folders.count(In(held)) == 0) return;
            if (++pauses == 20) {
                server.folders.clear();
                return;
            }
            const std::string next =
                std::string(kOther) + ".1700000000." + std::to_string(pauses + 3);
            ASSERT_EQ(server.MemoryFtp::RenameFolder(In(held), In(next)), FtpStatus::Ok);
            held = next;
        };
        // Whoever holds it is named as its marker says once a look saw it, a look missed since
        // or not; before, nobody is named.
        const LockWaiting waiting = [&](long long since) {
            const bool seen = std::find(events.begin(), events.end(), "LIST ok") != events.end();
            EXPECT_EQ(since, seen ? 1700000000 : -1);
            events.push_back("ask");
            return true;
        };
        RemoteLock lock(server, kLock, time);
        EXPECT_EQ(lock.Take(kOwner, waiting), c.taken);

        const std::vector<std::string> start(
            events.begin(),
            events.begin() + static_cast<std::ptrdiff_t>(std::min(events.size(), c.starts.size())));
        EXPECT_EQ(start, c.starts);
        if (c.taken == FtpStatus::Ok) {
            EXPECT_EQ(server.folders, (std::set<std::string>{kLock, In(lock.Marker())}));
            EXPECT_EQ(lock.Marker().rfind(kOwner, 0), 0u) << lock.Marker();
            if (c.holder == Holder::Live) {
                // Taken when given back, never broken: the live holder's marker was not renamed
                // by this computer, and the wait never reached the stale time.
                EXPECT_EQ(server.rename_, 0);
                EXPECT_LT(time.Waited(), seconds(kStale));
                EXPECT_EQ(events.back(), "MKD ok");
            } else {
                // A rename carried out is found at the next look; one that was not is made
                // again once the lock is stale again.
                EXPECT_EQ(server.rename_, c.rename_done_anyway ? 1 : 2);
                EXPECT_GE(time.Waited(), seconds(c.rename_done_anyway ? kStale : 2 * kStale));
            }
        } else {
            // The wait ended at the third miss in a row (or the first, before the lock was
            // seen held), and the lock is as the holder left it.
            EXPECT_EQ(events, c.starts);
            EXPECT_EQ(server.folders, (std::set<std::string>{kLock, In(held)}));
        }
    }
}

// Two waiters judge one abandoned lock broken at the same moment: the second one's command finds
// the lock the first took over (or made again) and breaks nothing. The first holds the lock; the
// second goes on waiting for it.
TEST(RemoteLock, TwoWaitersNeverBothBreakOneLock) {
    // Before the second waiter's first breaking command, the first waiter takes the lock.
    class Racing : public testing_support::MemoryFtp {
    public:
        FtpStatus RenameFolder(const std::string& from, const std::string& to) override {
            RunFirst();
            return MemoryFtp::RenameFolder(from, to);
        }
        bool RemoveEmptyFolder(const std::string& path) override {
            if (path == kLock) RunFirst();
            return MemoryFtp::RemoveEmptyFolder(path);
        }
        void RunFirst() {
            const std::function<void()> run = std::move(first);
            first = nullptr;
            if (run) run();
        }
        std::function<void()> first;
    };
    for (const bool bare : {false, true}) {
        SCOPED_TRACE(bare ? "a lock without a marker" : "a lock with a silent marker");
        Racing server;
        server.stale_seconds = kStale;
        server.folders = {kLock};
        if (!bare) server.folders.insert(In(std::string(kOther) + ".1700000000.3"));
        testing_support::FixedClock first_time;
        testing_support::FixedClock second_time;
        RemoteLock first(server, kLock, first_time);
        FtpStatus first_took = FtpStatus::Failed;
        server.first = [&] { first_took = first.Take("1111111111111111", {}); };
        RemoteLock second(server, kLock, second_time);
        // The second breaks at about its 24th look, past the stale time, and stops waiting a
        // few looks later, well within a second stale time.
        int asked = 0;
        EXPECT_EQ(second.Take(kOwner, [&](long long) { return ++asked < 30; }),
                  FtpStatus::Unreachable);
        EXPECT_EQ(first_took, FtpStatus::Ok);
        EXPECT_EQ(server.folders,
                  (std::set<std::string>{kLock, In("1111111111111111.1800000000.0")}));
    }
}

// A server that ignores case may list this computer's own marker in capitals: the lock is still
// its own, taken back at once.
TEST(RemoteLock, ItsOwnMarkerListedInCapitalsIsTakenBackAtOnce) {
    class Capitals : public testing_support::MemoryFtp {
    public:
        FtpStatus ListNames(const std::string& folder, std::vector<std::string>& names) override {
            const FtpStatus listed = MemoryFtp::ListNames(folder, names);
            for (std::string& name : names)
                for (char& c : name)
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return listed;
        }
    };
    Capitals server;
    server.folders = {kLock, In(std::string(kOwner) + ".1700000000.4")};
    testing_support::FixedClock time;
    RemoteLock lock(server, kLock, time);
    EXPECT_EQ(lock.Take(kOwner, {}), FtpStatus::Ok);
    EXPECT_TRUE(time.pauses.empty());
    EXPECT_EQ(lock.Marker(), "0123456789ABCDEF.1700000000.4");
}

// A lock that stays after it was broken (the server keeps what the waiter renames or removes)
// cannot be had: the waiter breaks once, then goes on without it instead of waiting for ever.
TEST(RemoteLock, ALockThatOutlivesItsBreakingIsGivenUp) {
    class Keeping : public testing_support::MemoryFtp {
    public:
        bool RemoveEmptyFolder(const std::string&) override { return false; }
        FtpStatus RenameFolder(const std::string&, const std::string&) override {
            return FtpStatus::Refused;
        }
    };
    Keeping server;
    server.stale_seconds = kStale;
    server.folders = {kLock, In(std::string(kOther) + ".1700000000.3")};
    testing_support::FixedClock time;
    RemoteLock lock(server, kLock, time);
    EXPECT_EQ(lock.Take(kOwner, {}), FtpStatus::Failed);
    EXPECT_GE(time.Waited(), seconds(2 * kStale));
}

// Two computers, each with the policy: B waits while A shows signs of life far past the stale
// time, and takes the lock once A gives it back.
TEST(RemoteLock, AWaiterTakesTheLockOnceTheLiveHolderGivesItBack) {
    testing_support::MemoryFtp server;
    server.stale_seconds = kStale;
    testing_support::FixedClock a_time;
    testing_support::FixedClock b_time;
    RemoteLock a(server, kLock, a_time);
    ASSERT_EQ(a.Take(kOther, {}), FtpStatus::Ok);
    int looks = 0;
    b_time.between = [&] {
        ++looks;
        if (looks < 60) {
            EXPECT_EQ(a.ShowAlive(), FtpStatus::Ok);
        } else if (looks == 60) {
            EXPECT_EQ(a.GiveBack(), FtpStatus::Ok);
        }
    };
    RemoteLock b(server, kLock, b_time);
    ASSERT_EQ(b.Take(kOwner, {}), FtpStatus::Ok);
    EXPECT_EQ(looks, 60);
    EXPECT_EQ(server.folders, (std::set<std::string>{kLock, In(kMine)}));
}

// The holder's side: each sign of life renames its marker with the next count; giving back
// removes the marker, then the lock. A lock broken and taken by another computer meanwhile is
// left to that computer; a lock of an earlier version, without a marker, is removed as it is.
TEST(RemoteLock, TheHolderShowsItselfAliveAndGivesBackOnlyItsOwnLock) {
    testing_support::MemoryFtp server;
    testing_support::FixedClock time;
    RemoteLock lock(server, kLock, time);
    EXPECT_EQ(lock.ShowAlive(), FtpStatus::NotFound); // nothing held
    ASSERT_EQ(lock.Take(kOwner, {}), FtpStatus::Ok);
    ASSERT_EQ(lock.ShowAlive(), FtpStatus::Ok);
    ASSERT_EQ(lock.ShowAlive(), FtpStatus::Ok);
    const std::string alive = std::string(kOwner) + ".1800000000.2";
    EXPECT_EQ(lock.Marker(), alive);
    EXPECT_EQ(server.folders, (std::set<std::string>{kLock, In(alive)}));
    EXPECT_EQ(lock.GiveBack(), FtpStatus::Ok);
    EXPECT_TRUE(server.folders.empty());
    EXPECT_EQ(lock.GiveBack(), FtpStatus::NotFound);

    // Broken meanwhile and taken by another computer.
    ASSERT_EQ(lock.Take(kOwner, {}), FtpStatus::Ok);
    const std::string theirs = In(std::string(kOther) + ".1800000100.0");
    server.folders = {kLock, theirs};
    EXPECT_NE(lock.ShowAlive(), FtpStatus::Ok);
    EXPECT_EQ(lock.GiveBack(), FtpStatus::NotFound);
    EXPECT_EQ(server.folders, (std::set<std::string>{kLock, theirs}));

    // No marker of its own: only the bare folder goes.
    server.folders = {kLock};
    EXPECT_EQ(RemoteLock(server, kLock, time).GiveBack(), FtpStatus::Ok);
    EXPECT_TRUE(server.folders.empty());
}

} // namespace
} // namespace kerbolt::web
