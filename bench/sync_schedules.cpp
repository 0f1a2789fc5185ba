// The long run of the synchronisation's simulation: `bench_sync_schedules [count] [first seed]`
// runs that many seeded schedules (see tests/app/core/web/sync_simulation.h) and names every seed
// that fails, with what it found; the exit status is 1 when one did.
#include "tests/app/core/web/sync_simulation.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

int main(int argc, char** argv) {
    const unsigned long long count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000;
    const unsigned long long first = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
    const std::string folder =
        (std::filesystem::temp_directory_path() /
         ("kerbolt-schedules-" + std::to_string(first) + "-" + std::to_string(getpid())))
            .string();
    const auto start = std::chrono::steady_clock::now();
    unsigned long long failed = 0;
    long long events = 0, kills = 0, refusals = 0;
    for (unsigned long long seed = first; seed < first + count; ++seed) {
        const auto result = testing_support::RunSyncSchedule(seed, folder);
        events += result.events;
        kills += result.kills;
        refusals += result.refusals;
        if (result.passed) continue;
        ++failed;
        std::printf("seed %llu failed: %s\n", seed, result.failure.c_str());
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%llu schedules (seeds %llu-%llu), %lld events, %lld ends of a computer, %lld "
                "refused or stalled commands: %llu failed, %.1f s\n",
                count, first, first + count - 1, events, kills, refusals, failed, seconds);
    return failed == 0 ? 0 : 1;
}
