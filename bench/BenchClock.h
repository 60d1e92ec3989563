// The benchmarks' clock reading; <chrono> does not build under the Shift-JIS
// execution character set.
#pragma once

#include <time.h>

namespace vun2bench {

inline double Seconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9;
}

}  // namespace vun2bench
