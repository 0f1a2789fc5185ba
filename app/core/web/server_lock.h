// The account's lock on the server, over the FTP port's small commands: the same policy runs
// against the operator's server and against the memory server of the tests.
#pragma once

#include "app/platform/ports.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace kerbolt::web {

// Asked now and then while another computer holds the lock, with the time the lock was taken
// (seconds since 1970 by the holder's clock, -1 when unknown); false stops waiting.
using LockWaiting = std::function<bool(long long held_since)>;

// A lock on the server is the folder `folder`, made by the computer that takes it: the server
// refuses to make a folder that exists, whoever asks at the same moment. Inside it the holder
// keeps its marker, a folder named "<owner>.<seconds since 1970 when taken>.<count of signs of
// life>", and renames it now and then as a sign of life. A waiter asks for the lock again at
// every pause, and tells a lock that is held (the folder is there) from a server that makes none
// (it is not there after a refusal). It breaks the lock only once its content has not changed
// for the port's StaleSeconds, by renaming the abandoned marker to its own (a bare folder is
// removed while it is empty): one command that only one waiter can carry out. A lock whose
// marker names the waiter itself was left by a program of its own that ended while holding it,
// and is taken back at once. The names and the order of the commands are what other computers
// of the account read. `clock` measures how long the lock has shown no change (on its steady
// time), makes the pauses between looks, and dates the marker.
class RemoteLock {
public:
    RemoteLock(IFtp& ftp, std::string folder, IClock& clock);

    // Takes the lock for the computer named `owner` (letters and digits, its own for good),
    // waiting while another computer holds it, `waiting` asked between the looks. Ok when held;
    // Unreachable when the server cannot be reached or `waiting` stopped the wait; NoSpace when
    // the server has no room for the lock; Failed when the server makes no such folder at all,
    // or a lock it broke stays.
    FtpStatus Take(const std::string& owner, const LockWaiting& waiting);
    // A sign of life of the holder: its marker renamed with the next count. NotFound when this
    // lock holds none.
    FtpStatus ShowAlive();
    // Gives the lock back, its own marker first: a lock broken and taken by another computer
    // meanwhile holds that computer's marker, and the folder is then not empty and stays. Ok, or
    // NotFound when there was none to give back. Without a marker of its own (the lock of an
    // earlier program version) only the folder is removed.
    FtpStatus GiveBack();
    // The marker held now, empty when none.
    std::string Marker() const;

private:
    IFtp& ftp_;
    std::string folder_;
    IClock& clock_;
    mutable std::mutex mutex_;
    std::string marker_;
};

} // namespace kerbolt::web
