// Engine life cycle services: clocks, the fatal stop, the end request and the
// asynchronous-loading setting.
#include "OvSystem.h"

#include <cstdarg>

#include "OvLog.h"
#include "OvString.h"
#include "OvRandom.h"
#include "OvThread.h"

namespace ovkit {

namespace {

struct ENGINE_CORE_STATE {
    int initialised;
    int startupInProgress;
    int endRequested;
    int asyncLoadSetting;
    int comStarted;
    int keyInputStepGuard;
};

ENGINE_CORE_STATE Core;

// Chosen by window start-up's timer test; until then the millisecond clock serves.
int UsePerformanceCounter = 0;
std::uint64_t PerformanceFrequency = 0;

}  // namespace

int RunEngineShutdown();

int GetMilliCount()
{
    if (WinApi.winmm == nullptr || WinApi.mm.timeGetTime == nullptr) {
        return -1;
    }
    return static_cast<int>(CallWinApi<platform::DWORD()>(WinApi.mm.timeGetTime) & 0x7FFFFFFFu);
}

std::uint64_t GetMicroCount()
{
    if (WinApi.winmm == nullptr || WinApi.mm.timeGetTime == nullptr) {
        return ~std::uint64_t{0};
    }
    if (UsePerformanceCounter != 0 && PerformanceFrequency != 0) {
        platform::LARGE_INTEGER counter{};
        platform::QueryPerformanceCounter(&counter);
        std::uint32_t product[4];
        Mul64To128(static_cast<std::uint64_t>(counter.QuadPart), 1000000, product);
        std::uint64_t quotient = 0;
        Div128By64(product, PerformanceFrequency, &quotient);
        return quotient;
    }
    return static_cast<std::uint64_t>(CallWinApi<platform::DWORD()>(WinApi.mm.timeGetTime)) * 1000;
}

void SetPerformanceCounterUse(int use, std::uint64_t frequency)
{
    UsePerformanceCounter = use;
    PerformanceFrequency = frequency;
}

int GetLocalDateTime(DATE_TIME* out)
{
    platform::SYSTEMTIME now{};
    platform::GetLocalTime(&now);
    out->year = now.wYear;
    out->month = now.wMonth;
    out->day = now.wDay;
    out->hour = now.wHour;
    out->minute = now.wMinute;
    out->second = now.wSecond;
    return 0;
}

void FileTimeToDateTime(platform::FILETIME const* time, DATE_TIME* out)
{
    platform::FILETIME local{};
    platform::SYSTEMTIME parts{};
    platform::FileTimeToLocalFileTime(time, &local);
    platform::FileTimeToSystemTime(&local, &parts);
    out->year = parts.wYear;
    out->month = parts.wMonth;
    out->day = parts.wDay;
    out->hour = parts.wHour;
    out->minute = parts.wMinute;
    out->second = parts.wSecond;
}

void AbortWithMessage(char const* text)
{
    WriteLog(text);
    WriteLog("\n");
    RunEngineShutdown();
    platform::ExitProcess(static_cast<platform::UINT>(-1));
}

void FatalErrorFormat(char const* format, ...)
{
    char buffer[1024];
    std::va_list args;
    va_start(args, format);
    FormatStringV(buffer, sizeof buffer, format, args);
    va_end(args);
    AbortWithMessage(buffer);
}

int ClearEndRequest()
{
    Core.endRequested = 0;
    return 0;
}

int SetEndRequest()
{
    Core.endRequested = 1;
    return 0;
}

int IsEndRequested() { return Core.endRequested; }

int ChangeAsyncLoadSetting(int setting)
{
    Core.asyncLoadSetting = setting;
    return 0;
}

int QueryAsyncLoadSetting() { return Core.asyncLoadSetting != 0 ? 1 : 0; }

int GetProcessorCount()
{
    platform::SYSTEM_INFO info{};
    platform::GetSystemInfo(&info);
    return static_cast<int>(info.dwNumberOfProcessors);
}

int IsMMXAvailable() { return HasMMXInstructions(); }

// The full shut-down arrives with the window and the rest of the life cycle;
// until the engine can be started there is nothing to stop.
int RunEngineShutdown()
{
    if (Core.initialised == 0) {
        return 0;
    }
    return 0;
}

}  // namespace ovkit
