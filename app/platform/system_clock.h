// The real clock: the computer's own, its zone, and pauses of the calling thread.
#pragma once

#include "app/platform/ports.h"

namespace kerbolt {

class SystemClock : public IClock {
public:
    DateTime Now() override;
    long long MillisecondsSince1970() override;
    DateTime DateOf(long long seconds_since_1970, Zone zone) override;
    std::chrono::steady_clock::time_point Steady() override;
    void Pause(std::chrono::milliseconds span) override;
};

} // namespace kerbolt
