// The computer's own clock for tests whose transfers run as the program runs them: other
// processes or threads hold the server's lock for real time, and backups are dated by it.
#pragma once

#include "app/platform/system_clock.h"

namespace testing_support {

inline kerbolt::IClock& RealClock() {
    static kerbolt::SystemClock clock;
    return clock;
}

} // namespace testing_support
