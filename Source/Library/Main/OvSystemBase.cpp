// The engine's low-level services: the clocks and the settings every module reads.
#include "OvSystemBase.h"

#include "Kernel/Kernel.h"
#include "OvString.h"
#include "OvThread.h"

namespace ovkit {

using namespace platform;

namespace {

// Chosen by window start-up's timer test; until then the millisecond clock serves.
int UsePerformanceCounter = 0;
// Counter ticks per second; 0 keeps the microsecond clock on the millisecond timer.
std::uint64_t PerformanceFrequency = 0;

struct BASE_SETTINGS {
    int endRequested;
    int asyncLoadSetting;
};

BASE_SETTINGS Settings;

DATE_TIME DateTimeOf(SYSTEMTIME const& time)
{
    return {time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond};
}

}  // namespace

// Milliseconds cut to 31 bits, so a valid time is never negative and -1 can mean that winmm is not
// loaded. It wraps after about 24.8 days, hence MilliSince: from 0x7FFFFFFE to 3 gives 5.
int GetMilliCount()
{
    if (WinApi.winmm == nullptr || WinApi.mm.timeGetTime == nullptr) {
        return -1;
    }
    return static_cast<int>(CallWinApi<DWORD()>(WinApi.mm.timeGetTime) & 0x7FFFFFFFu);
}

// Returns all bits set when winmm is not loaded, even if the performance counter is in use.
std::uint64_t GetMicroCount()
{
    if (WinApi.winmm == nullptr || WinApi.mm.timeGetTime == nullptr) {
        return ~std::uint64_t{0};
    }
    if (UsePerformanceCounter != 0 && PerformanceFrequency != 0) {
        LARGE_INTEGER counter{};
        QueryPerformanceCounter(&counter);
        std::uint32_t product[4];
        // The product needs 128 bits: at 10 MHz it would outgrow 64 bits after about 21 days. For
        // example, 25,000,000 ticks times 1,000,000 divided by 10,000,000 gives 2,500,000
        // microseconds.
        Mul64To128(static_cast<std::uint64_t>(counter.QuadPart), 1000000, product);
        std::uint64_t quotient = 0;
        Div128By64(product, PerformanceFrequency, &quotient);
        return quotient;
    }
    // Widened before multiplying, so the full 32-bit timer value fits.
    return static_cast<std::uint64_t>(CallWinApi<DWORD()>(WinApi.mm.timeGetTime)) * 1000;
}

void SetPerformanceCounterUse(int use, std::uint64_t frequency)
{
    UsePerformanceCounter = use;
    PerformanceFrequency = frequency;
}

int GetLocalDateTime(DATE_TIME* out)
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    *out = DateTimeOf(now);
    return 0;
}

void FileTimeToDateTime(FILETIME const* time, DATE_TIME* out)
{
    FILETIME local{};
    SYSTEMTIME parts{};
    // The shift to local time comes first, as FileTimeToSystemTime only splits the value into
    // parts.
    FileTimeToLocalFileTime(time, &local);
    FileTimeToSystemTime(&local, &parts);
    *out = DateTimeOf(parts);
}

int ClearEndRequest()
{
    Settings.endRequested = 0;
    return 0;
}

int SetEndRequest()
{
    Settings.endRequested = 1;
    return 0;
}

int IsEndRequested() { return Settings.endRequested; }

int ChangeAsyncLoadSetting(int setting)
{
    Settings.asyncLoadSetting = setting;
    return 0;
}

int QueryAsyncLoadSetting() { return Settings.asyncLoadSetting != 0 ? 1 : 0; }

int HasAvx2Instructions()
{
#if defined(__x86_64__) || defined(__i386__)
    // Asked once, on the first call, and kept.
    static int const has = __builtin_cpu_supports("avx2") != 0 ? 1 : 0;
    return has;
#else
    return 0;
#endif
}

}  // namespace ovkit
