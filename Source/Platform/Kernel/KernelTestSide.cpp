// The kernel stand-in's test side (KernelTestHooks.h).
#include <cstring>

#include "Kernel/KernelTestHooks.h"
#include "KernelInternal.h"

namespace platform {

void TestFailThreadCreation(int count) { failThreadCreations.store(count); }

long TestPathListings() { return pathListings.load(std::memory_order_relaxed); }

void TestForgetFolderDrives() { ForgetFolderDrives(); }

void TestUseManualClock(bool manual)
{
    // Only the change from real to manual takes over the current time, so a repeated call does not
    // undo earlier advances. The ticks are stored before the flag, so a reader that sees manual
    // mode finds them ready.
    if (manual && !manualClock.load()) {
        manualTicks.store(MonotonicTicks());
    }
    manualClock.store(manual);
}

void TestAdvanceClock(DWORD milliseconds)
{
    // 10,000 ticks a millisecond: 16 ms adds 160,000.
    AdvanceManualClock(static_cast<std::uint64_t>(milliseconds) * (counterFrequency / 1000));
}

void TestAdvanceClockMicroseconds(ULONGLONG microseconds)
{
    AdvanceManualClock(microseconds * (counterFrequency / 1000000));
}

bool TestIsManualClock() { return IsManualClock(); }

void TestSetClock(DWORD milliseconds)
{
    auto now = static_cast<std::int64_t>(CurrentTicks() / (counterFrequency / 1000));
    // Stores a difference and leaves the ticks alone: at 5000 ms, a request for 1000 gives -4000,
    // hence the signed type.
    clockOffsetMs.store(static_cast<std::int64_t>(milliseconds) - now);
}

void TestDisablePerformanceCounter(bool disabled) { counterDisabled.store(disabled); }

void TestFailHeap(int count) { TestFailHeapAfter(0, count); }

void TestFailHeapAfter(int successes, int count)
{
    heapSuccessesBeforeFailure.store(successes);
    heapFailures.store(count);
}

void TestSetSystemCodePage(UINT codePage) { systemCodePage.store(codePage); }

void TestSetProcessorCount(DWORD count) { processorCountOverride.store(count); }

void TestSetVersion(DWORD platformId, DWORD major, DWORD minor, DWORD build, char const* servicePack)
{
    std::lock_guard lock(versionMutex);
    versionOverride.platformId = platformId;
    versionOverride.major = major;
    versionOverride.minor = minor;
    versionOverride.build = build;
    // Cleared whole because GetVersionExA copies the buffer by size; copying one byte less than it
    // holds keeps the final zero.
    std::memset(versionOverride.servicePack, 0, sizeof versionOverride.servicePack);
    if (servicePack != nullptr) {
        std::strncpy(versionOverride.servicePack, servicePack, sizeof versionOverride.servicePack - 1);
    }
}

void TestDisableCpuId(bool disabled) { cpuIdDisabled.store(disabled); }

}  // namespace platform
