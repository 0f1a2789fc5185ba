// The clock port's two sides tell a moment alike: the system's calendar in UTC, and the test
// clock's own arithmetic that the other tests rely on, across the ends of months and leap days
// (from 1970 on: the Windows calendar knows no earlier moment, and the program meets none).
#include "app/platform/system_clock.h"
#include "tests/support/fake_ports.h"

#include <gtest/gtest.h>

#include <tuple>

namespace kerbolt {
namespace {

auto Parts(const DateTime& t) {
    return std::make_tuple(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

struct Moment {
    long long seconds;
    DateTime utc;
};

class ClockCalendar : public ::testing::TestWithParam<Moment> {};

TEST_P(ClockCalendar, SystemAndTestClockAgreeInUtc) {
    const Moment& m = GetParam();
    SystemClock system;
    testing_support::FixedClock fixed;
    EXPECT_EQ(Parts(system.DateOf(m.seconds, Zone::Utc)), Parts(m.utc));
    EXPECT_EQ(Parts(fixed.DateOf(m.seconds, Zone::Utc)), Parts(m.utc));
}

INSTANTIATE_TEST_SUITE_P(Moments, ClockCalendar,
                         ::testing::Values(Moment{0, {1970, 1, 1, 0, 0, 0}},
                                           Moment{68169600, {1972, 2, 29, 0, 0, 0}},
                                           Moment{951782400, {2000, 2, 29, 0, 0, 0}},
                                           Moment{1800000000, {2027, 1, 15, 8, 0, 0}},
                                           Moment{4107542400, {2100, 3, 1, 0, 0, 0}}));

// This computer's zone is the one the system reads: now in it is the moment's date in it.
TEST(SystemClock, NowIsTodayInThisComputersZone) {
    SystemClock clock;
    const DateTime before = clock.DateOf(clock.MillisecondsSince1970() / 1000, Zone::Local);
    const DateTime now = clock.Now();
    const DateTime after = clock.DateOf(clock.MillisecondsSince1970() / 1000, Zone::Local);
    EXPECT_TRUE(Parts(before) <= Parts(now) && Parts(now) <= Parts(after));
}

// The steady time never goes back, and a pause lasts at least its span on it.
TEST(SystemClock, APauseLastsItsSpanOnTheSteadyTime) {
    SystemClock clock;
    const auto start = clock.Steady();
    clock.Pause(std::chrono::milliseconds(20));
    EXPECT_GE(clock.Steady() - start, std::chrono::milliseconds(20));
}

} // namespace
} // namespace kerbolt
