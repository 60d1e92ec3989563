// The process's resident memory, and whether an absolute figure of it means
// anything in this build (AddressSanitizer's shadow and quarantine add
// hundreds of megabytes).
#pragma once

#include <unistd.h>

#include <fstream>

namespace vun2test {

inline long ResidentBytes()
{
    long pages = 0;
    long resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

#ifdef __SANITIZE_ADDRESS__
constexpr bool ResidentFiguresHold = false;
#else
constexpr bool ResidentFiguresHold = true;
#endif

}  // namespace vun2test
