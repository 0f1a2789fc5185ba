/*
 * Answers time questions from the computer's own clock. It gives the wall clock as a local date,
 * milliseconds since 1970, a date for any count of seconds in UTC or the local zone, and a steady
 * time point for measuring spans. It can also put the calling thread to sleep.
 */
#include "app/platform/system_clock.h"

#include <ctime>
#include <thread>

namespace kerbolt {

DateTime SystemClock::Now() {
    // Now goes through DateOf, so the current time and any stored time are turned into dates the
    // same way.
    return DateOf(static_cast<long long>(std::time(nullptr)), Zone::Local);
}

long long SystemClock::MillisecondsSince1970() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

DateTime SystemClock::DateOf(long long seconds_since_1970, Zone zone) {
    const auto seconds = static_cast<std::time_t>(seconds_since_1970);
    std::tm parts{};
#ifdef _WIN32
    if (zone == Zone::Utc) {
        gmtime_s(&parts, &seconds);
    } else {
        localtime_s(&parts, &seconds);
    }
#else
    if (zone == Zone::Utc) {
        gmtime_r(&seconds, &parts);
    } else {
        localtime_r(&seconds, &parts);
    }
#endif
    // tm_year counts years after 1900 and tm_mon counts months from 0, so both are shifted here:
    // tm_mon 0 becomes month 1.
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
            parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

std::chrono::steady_clock::time_point SystemClock::Steady() {
    return std::chrono::steady_clock::now();
}

void SystemClock::Pause(std::chrono::milliseconds span) {
    std::this_thread::sleep_for(span);
}

} // namespace kerbolt
