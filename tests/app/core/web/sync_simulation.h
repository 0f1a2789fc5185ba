// A deterministic simulation of the synchronisation: three computers of one account, each with
// its own data folder, run the core's own calls (start-up, the contact window's save, the spots'
// save, a print) against a server kept in memory behind the FTP port, which refuses commands,
// stalls and fills up; any computer may be ended at any command and at any write of its files,
// and starts again from what its files hold; the operator sets, empties and deletes marks and
// adds sections on the server's copy between any two commands. After the schedule every
// computer synchronises twice with nothing else happening (three times when the second round gave
// a ticket a new reference), and the result is checked.
#pragma once

#include <cstdint>
#include <string>

namespace testing_support {

struct ScheduleResult {
    bool passed = true;
    std::string failure; // what was found wrong, with the events that led there
    int events = 0;      // actions of the computers and the operator
    int kills = 0;       // computers ended at a command or a write
    int refusals = 0;    // commands the server refused, stalled or had no room for
};

// Runs the schedule of `seed` in data folders under `folder` (emptied first).
ScheduleResult RunSyncSchedule(std::uint64_t seed, const std::string& folder);

} // namespace testing_support
