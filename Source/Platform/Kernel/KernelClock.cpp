// The millisecond clock, the performance counter and calendar time.
#include <errno.h>
#include <time.h>

#include <atomic>
#include <mutex>

#include "Kernel.h"
#include "Kernel/KernelClock.h"
#include "KernelInternal.h"

namespace platform {

// Serves the millisecond clock and the performance counter from one tick count, and calendar time
// from the system's real-time clock. CurrentTicks chooses between the monotonic clock and
// manualTicks, so timeGetTime and QueryPerformanceCounter move together when the clock is driven
// by hand; calendar time does not follow it. The calendar calls work on file times, 100 ns units
// since 1601, and shift or split those into fields.
std::atomic<bool> manualClock{false};
std::atomic<std::uint64_t> manualTicks{0};  // in counter ticks
// Added by timeGetTime alone, so that clock can be moved near its 32-bit wrap without disturbing
// the performance counter.
std::atomic<std::int64_t> clockOffsetMs{0};
std::atomic<bool> counterDisabled{false};

std::uint64_t MonotonicTicks()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Dividing nanoseconds by 100 gives 100 ns ticks, which fits the seconds term only while
    // counterFrequency is 10,000,000: 2.5 s is then 20,000,000 + 5,000,000 ticks.
    return static_cast<std::uint64_t>(now.tv_sec) * counterFrequency + static_cast<std::uint64_t>(now.tv_nsec) / 100;
}

std::uint64_t CurrentTicks() { return manualClock.load() ? manualTicks.load() : MonotonicTicks(); }

bool ClockMovesByHand() { return IsManualClock(); }

// The frequency is divided first, so it must be a whole multiple of 1,000,000 for the ticks to
// come out exact.
void MoveClockByHand(ULONGLONG microseconds) { AdvanceManualClock(microseconds * (counterFrequency / 1000000)); }

void SleepMicroseconds(ULONGLONG microseconds)
{
    timespec wait{static_cast<time_t>(microseconds / 1000000), static_cast<long>(microseconds % 1000000) * 1000};
    // When a signal interrupts it, nanosleep writes the time still left into wait, so the loop
    // sleeps only the rest.
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

namespace {

constexpr LONGLONG fileTimeUnixOffset = 116444736000000000LL;  // 1601 to 1970 in 100 ns

std::atomic<UINT> periodDepth{0};

void FillSystemTime(struct tm const& parts, int milliseconds, SYSTEMTIME* out)
{
    out->wYear = static_cast<WORD>(parts.tm_year + 1900);
    out->wMonth = static_cast<WORD>(parts.tm_mon + 1);
    out->wDayOfWeek = static_cast<WORD>(parts.tm_wday);
    out->wDay = static_cast<WORD>(parts.tm_mday);
    out->wHour = static_cast<WORD>(parts.tm_hour);
    out->wMinute = static_cast<WORD>(parts.tm_min);
    out->wSecond = static_cast<WORD>(parts.tm_sec);
    out->wMilliseconds = static_cast<WORD>(milliseconds);
}

std::int64_t FileTimeValue(FILETIME const* time)
{
    // The high half is widened before the shift. A value with its top bit set comes out negative,
    // which is what the callers test for.
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(time->dwHighDateTime) << 32) | time->dwLowDateTime);
}

void SetFileTimeValue(std::int64_t value, FILETIME* time)
{
    time->dwLowDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(value));
    time->dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(value) >> 32);
}

}  // namespace

DWORD timeGetTime()
{
    // The offset is signed and the sum may pass 32 bits; the casts below keep the low 32 bits, so
    // 4294967301 ms reads as 5 and -1 as 0xFFFFFFFF.
    auto ms = static_cast<std::int64_t>(CurrentTicks() / (counterFrequency / 1000)) + clockOffsetMs.load();
    return static_cast<DWORD>(static_cast<std::uint64_t>(ms));
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* counter)
{
    if (counterDisabled.load()) {
        counter->QuadPart = 0;
        return 0;
    }
    counter->QuadPart = static_cast<LONGLONG>(CurrentTicks());
    return 1;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    frequency->QuadPart = counterDisabled.load() ? 0 : counterFrequency;
    return counterDisabled.load() ? 0 : 1;
}

UINT timeGetDevCaps(TIMECAPS* caps, UINT size)
{
    if (caps == nullptr || size < sizeof(TIMECAPS)) {
        return TIMERR_NOCANDO;
    }
    caps->wPeriodMin = 1;
    caps->wPeriodMax = 1000000;
    return TIMERR_NOERROR;
}

// Linux timers are already fine-grained; the period requests are only counted.
UINT timeBeginPeriod(UINT period)
{
    if (period == 0) {
        return TIMERR_NOCANDO;
    }
    periodDepth.fetch_add(1);
    return TIMERR_NOERROR;
}

UINT timeEndPeriod(UINT period)
{
    if (period == 0 || periodDepth.load() == 0) {
        return TIMERR_NOCANDO;
    }
    periodDepth.fetch_sub(1);
    return TIMERR_NOERROR;
}

void GetSystemTimeAsFileTime(FILETIME* time)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::int64_t value = static_cast<std::int64_t>(now.tv_sec) * 10000000 + now.tv_nsec / 100 + fileTimeUnixOffset;
    SetFileTimeValue(value, time);
}

void GetSystemTime(SYSTEMTIME* time)
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    FileTimeToSystemTime(&now, time);
}

void GetLocalTime(SYSTEMTIME* time)
{
    FILETIME now{};
    FILETIME local{};
    GetSystemTimeAsFileTime(&now);
    // The zone shift is applied to the file time first, so the UTC split that follows yields local
    // fields.
    FileTimeToLocalFileTime(&now, &local);
    FileTimeToSystemTime(&local, time);
}

BOOL FileTimeToLocalFileTime(FILETIME const* fileTime, FILETIME* localFileTime)
{
    std::int64_t value = FileTimeValue(fileTime);
    // Times from 0x8000000000000000 on are no valid file times.
    if (value < 0) {
        return 0;
    }
    // The seconds serve only to look up the UTC offset in force at that moment; the fraction stays
    // in value.
    time_t seconds = static_cast<time_t>((value - fileTimeUnixOffset) / 10000000);
    struct tm parts{};
    if (localtime_r(&seconds, &parts) == nullptr) {
        return 0;
    }
    std::int64_t local = 0;
    // An offset of 3600 s adds 36,000,000,000 units. Near 1601 a zone west of UTC could take the
    // result below zero, which is refused.
    if (__builtin_add_overflow(value, static_cast<std::int64_t>(parts.tm_gmtoff) * 10000000, &local) || local < 0) {
        return 0;
    }
    SetFileTimeValue(local, localFileTime);
    return 1;
}

BOOL FileTimeToSystemTime(FILETIME const* fileTime, SYSTEMTIME* systemTime)
{
    std::int64_t value = FileTimeValue(fileTime);
    if (value < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::int64_t sinceUnix = value - fileTimeUnixOffset;
    // Rounds down rather than toward zero, so the remainder is never negative before 1970: -1
    // gives second -1 and 999 ms.
    std::int64_t seconds = sinceUnix >= 0 ? sinceUnix / 10000000 : -((-sinceUnix + 9999999) / 10000000);
    auto remainder = static_cast<int>((sinceUnix - seconds * 10000000) / 10000);
    time_t t = static_cast<time_t>(seconds);
    struct tm parts{};
    if (gmtime_r(&t, &parts) == nullptr) {
        return 0;
    }
    FillSystemTime(parts, remainder, systemTime);
    return 1;
}

BOOL SystemTimeToFileTime(SYSTEMTIME const* systemTime, FILETIME* fileTime)
{
    struct tm parts{};
    // struct tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2.
    parts.tm_year = systemTime->wYear - 1900;
    parts.tm_mon = systemTime->wMonth - 1;
    parts.tm_mday = systemTime->wDay;
    parts.tm_hour = systemTime->wHour;
    parts.tm_min = systemTime->wMinute;
    parts.tm_sec = systemTime->wSecond;
    // timegm reads the fields as UTC whatever the local zone; the day of the week in the input is
    // not used.
    time_t seconds = timegm(&parts);
    std::int64_t value = static_cast<std::int64_t>(seconds) * 10000000 + systemTime->wMilliseconds * 10000LL +
                         fileTimeUnixOffset;
    SetFileTimeValue(value, fileTime);
    return 1;
}

}  // namespace platform
