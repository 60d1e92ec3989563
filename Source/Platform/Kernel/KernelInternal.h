// What the kernel stand-in shares with its test side (KernelTestSide.cpp) and
// the other stand-ins: the switches of failure injection, the hand-driven clock
// and the overrides of what the machine reports.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "Kernel/Kernel.h"

namespace platform {

// The clock (KernelClock.cpp): performance-counter ticks of 100 ns; while
// manual, time moves only by hand.
inline constexpr LONGLONG counterFrequency = 10'000000;
extern std::atomic<bool> manualClock;
extern std::atomic<std::uint64_t> manualTicks;
extern std::atomic<std::int64_t> clockOffsetMs;
extern std::atomic<bool> counterDisabled;
std::uint64_t MonotonicTicks();
std::uint64_t CurrentTicks();
inline bool IsManualClock() { return manualClock.load(); }
inline void AdvanceManualClock(std::uint64_t ticks) { manualTicks.fetch_add(ticks); }

// Heap failures (KernelHeap.cpp), the code page (KernelCodePage.cpp), thread
// creation failures (KernelThread.cpp).
extern std::atomic<int> heapSuccessesBeforeFailure;
extern std::atomic<int> heapFailures;
extern std::atomic<UINT> systemCodePage;
extern std::atomic<int> failThreadCreations;
// Folder listings taken to match a path's spelling, and the drive letters
// given to folders, closed and forgotten (KernelFile.cpp).
extern std::atomic<long> pathListings;
void ForgetFolderDrives();

// What the machine reports (KernelSystem.cpp).
struct VersionOverride {
    bool set = false;
    DWORD platformId = VER_PLATFORM_WIN32_NT;
    DWORD major = 6;
    DWORD minor = 1;
    DWORD build = 7601;
    char servicePack[128] = "Service Pack 1";
};
extern std::atomic<DWORD> processorCountOverride;
extern std::atomic<bool> cpuIdDisabled;
extern std::mutex versionMutex;
extern VersionOverride versionOverride;

}  // namespace platform
