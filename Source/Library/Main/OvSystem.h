// Engine life cycle services that every other part uses: the clocks, the fatal
// stop, the end request and the asynchronous-loading setting.
#pragma once

#include <cstdint>

#include "PlatformTypes.h"

namespace ovkit {

struct DATE_TIME {
    int year;
    int month;
    int day;
    int hour;
    int minute;
    int second;
};

// The three operations that frame a program's run, under the engine-wide lock.
int InitializeEngine();
int PumpMessages();
int TerminateEngine();
int RunEngineStartup();
int PumpMessagesUnlocked();
void EnterApiLock();
void LeaveApiLock();
// Threads queued for the engine-wide lock (diagnostics and tests).
int GetApiLockWaiterCount();
int IsEngineInitialized();
int IsEngineStartingUp();

// Most public operations first wait, pumping, while the window is inactive.
int NeedsInactiveWait();
void WaitWhileInactive();
int RestoreScreenWhileInactive(void* deviceContext);
int StartCOM();
int StopCOM();

int GetMilliCount();
// Window start-up's timer test decides whether the microsecond clock uses the
// performance counter.
void SetPerformanceCounterUse(int use, std::uint64_t frequency);
std::uint64_t GetMicroCount();
int GetLocalDateTime(DATE_TIME* out);
void FileTimeToDateTime(platform::FILETIME const* time, DATE_TIME* out);

// Wrap-safe comparison of two millisecond clock values: the time from `since`
// to `now`, as the clock only counts forwards.
inline int MilliSince(int now, int since)
{
    return static_cast<int>((static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(since)) & 0x7FFFFFFFu);
}

int RunEngineShutdown();
[[noreturn]] void AbortWithMessage(char const* text);
[[noreturn]] void FatalErrorFormat(char const* format, ...) __attribute__((format(printf, 1, 2)));

int ClearEndRequest();
int SetEndRequest();
int IsEndRequested();
int ChangeAsyncLoadSetting(int setting);
int QueryAsyncLoadSetting();

// Facts the system report and window start-up keep.
int GetProcessorCount();
int IsMMXAvailable();
// Whether the processor runs AVX2, for the loops built a second time for it.
int HasAvx2Instructions();

}  // namespace ovkit
