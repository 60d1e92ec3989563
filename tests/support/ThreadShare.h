// How much of a wait the waiting thread spends on the processor.
#pragma once

#include <time.h>

#include <algorithm>

namespace vun2test {

inline double ClockSeconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The calling thread's processor time over the wall time of `wait`, the least
// of up to `attempts` runs, stopping at the first under `enough`. A waiter
// that sleeps can be charged far more than it runs on a loaded machine (each
// wake-up's switch, and in a virtual machine time the host took while it
// ran), but not in every run; one that spins is charged its spin in every run.
template <typename Wait>
double LeastBusyShare(Wait&& wait, double enough, int attempts = 5)
{
    double least = 1;
    for (int attempt = 0; attempt < attempts && least >= enough; ++attempt) {
        double const wall = ClockSeconds(CLOCK_MONOTONIC);
        double const busy = ClockSeconds(CLOCK_THREAD_CPUTIME_ID);
        wait();
        double const waited = ClockSeconds(CLOCK_MONOTONIC) - wall;
        if (waited > 0) {
            least = std::min(least, (ClockSeconds(CLOCK_THREAD_CPUTIME_ID) - busy) / waited);
        }
    }
    return least;
}

}  // namespace vun2test
