// The engine's low-level services: the clocks, the settings and the facts every
// module reads, and the operations the life cycle lends the layers below it.
#include "OvSystemBase.h"

#include <cstdarg>
#include <cstring>

#include "Kernel/Kernel.h"
#include "OvASyncLoad.h"
#include "OvLog.h"
#include "OvString.h"
#include "OvThread.h"
#include "Window/Window.h"

namespace ovkit {

using namespace platform;

namespace {

// Chosen by window start-up's timer test; until then the millisecond clock serves.
int UsePerformanceCounter = 0;
// Counter ticks per second; while it is 0, the microsecond clock stays on the millisecond timer,
// even with the counter switched on.
std::uint64_t PerformanceFrequency = 0;

struct BASE_SETTINGS {
    int endRequested;
    int asyncLoadSetting;
};

// Zero from process start, so before any setter runs no end is requested and asynchronous loading
// is off.
BASE_SETTINGS Settings;

DATE_TIME DateTimeOf(SYSTEMTIME const& time)
{
    return {time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond};
}

}  // namespace

SYSTEM_FACTS SystemFacts;
// Starts with all entries null, which the wrappers at the end of this file test before each call.
SYSTEM_OPERATIONS SystemOperations;

// Clearing the top bit keeps each reading non-negative, so -1 can only mean that the timer is
// missing. The count returns to 0 after 2^31 ms, about 24.8 days, which is why differences should
// go through MilliSince.
int GetMilliCount()
{
    if (WinApi.winmm == nullptr || WinApi.mm.timeGetTime == nullptr) {
        return -1;
    }
    return static_cast<int>(CallWinApi<DWORD()>(WinApi.mm.timeGetTime) & 0x7FFFFFFFu);
}

std::uint64_t GetMicroCount()
{
    // Checked before the performance counter, so without the multimedia timer the answer is all
    // ones in either mode.
    if (WinApi.winmm == nullptr || WinApi.mm.timeGetTime == nullptr) {
        return ~std::uint64_t{0};
    }
    if (UsePerformanceCounter != 0 && PerformanceFrequency != 0) {
        LARGE_INTEGER counter{};
        QueryPerformanceCounter(&counter);
        std::uint32_t product[4];
        // Ticks times 1,000,000 needs more than 64 bits: at 10 MHz the product would pass 2^64
        // after about 21 days. The 128-bit product is therefore formed first and divided by the
        // frequency afterwards.
        Mul64To128(static_cast<std::uint64_t>(counter.QuadPart), 1000000, product);
        std::uint64_t quotient = 0;
        Div128By64(product, PerformanceFrequency, &quotient);
        return quotient;
    }
    // Widened before multiplying, so the result is not cut to 32 bits. The timer value itself
    // still wraps after 2^32 ms, about 49.7 days.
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
    // File times count in UTC, so the shift to local time comes before the split into calendar
    // fields.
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
    // The processor is asked once, on the first call; later calls reuse the answer.
    static int const has = __builtin_cpu_supports("avx2") != 0 ? 1 : 0;
    return has;
#else
    return 0;
#endif
}

// ---------------------------------------------------------------- facts

int IsEngineInitialized() { return SystemFacts.engineInitialised; }
int IsEngineStartingUp() { return SystemFacts.engineStartingUp; }

// Until a count is recorded in the facts, each call asks the system again and does not store the
// answer.
int GetProcessorCount()
{
    if (SystemFacts.processorCount > 0) {
        return SystemFacts.processorCount;
    }
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return static_cast<int>(info.dwNumberOfProcessors);
}

int IsMMXAvailable() { return SystemFacts.mmx; }
HWND GetMainWindow() { return SystemFacts.mainWindow; }
HWND GetOutputWindow() { return SystemFacts.mainWindow; }
int IsMainWindowThread() { return SystemFacts.mainThreadId == GetCurrentThreadId() ? 1 : 0; }
int IsWindowed() { return SystemFacts.windowMode; }
int IsWindowActive() { return SystemFacts.active; }
int IsWindowMinimised() { return SystemFacts.minimised; }
int IsAlwaysRun() { return SystemFacts.alwaysRun; }
int IsClosing() { return SystemFacts.engineClosing; }
int GetOsVersionCode() { return SystemFacts.osVersionCode; }

// Replaces a stored scale of 0 or less by 1.0, then reports the stored scales only in windowed
// mode. Full screen gives 1.0 for both but keeps the stored values, so a scale of 1.5 returns with
// the window. Either pointer may be null; the return value is the horizontal scale.
double GetWindowScale(double* horizontal, double* vertical)
{
    if (SystemFacts.scaleX <= 0.0) {
        SystemFacts.scaleX = 1.0;
    }
    if (SystemFacts.scaleY <= 0.0) {
        SystemFacts.scaleY = 1.0;
    }
    double const x = SystemFacts.windowMode != 0 ? SystemFacts.scaleX : 1.0;
    double const y = SystemFacts.windowMode != 0 ? SystemFacts.scaleY : 1.0;
    if (horizontal != nullptr) {
        *horizontal = x;
    }
    if (vertical != nullptr) {
        *vertical = y;
    }
    return x;
}

int SetDesktopComposition(int on)
{
    int const off = on == 0 ? 1 : 0;
    // The fact holds the inverse of the argument, hence the flip; asking for the state already
    // recorded makes no system call.
    if (off == SystemFacts.compositionOff) {
        return 0;
    }
    if (WinApi.dwm.DwmEnableComposition != nullptr) {
        CallWinApi<HRESULT(UINT)>(WinApi.dwm.DwmEnableComposition, static_cast<UINT>(on != 0 ? 1 : 0));
    }
    // Recorded even when the system offers no such call, so a repeated request returns early.
    SystemFacts.compositionOff = off;
    return 0;
}

// Once the clipboard is open, each way out must close it, as other programs cannot open it in the
// meantime.
int ReadClipboardText(char* buffer, int bufferSize)
{
    if (OpenClipboard(GetMainWindow()) == 0) {
        return -1;
    }
    HANDLE const block = GetClipboardData(CF_TEXT);
    if (block == nullptr) {
        CloseClipboard();
        return -1;
    }
    SIZE_T const size = GlobalSize(block);
    if (buffer == nullptr) {
        CloseClipboard();
        // The block's size may exceed the text's length; the extra byte leaves room for a
        // terminator in case the block has none.
        return static_cast<int>(size) + 1;
    }
    // The copy never passes the caller's buffer, whatever the clipboard holds now.
    auto const* text = static_cast<char const*>(GlobalLock(block));
    // Leaves room for the terminator: a 20-byte block and an 8-byte buffer give at most 7 bytes of
    // text, with the zero at index 7.
    std::size_t const length = strnlen(text, size < static_cast<SIZE_T>(bufferSize) ? size : static_cast<SIZE_T>(bufferSize - 1));
    std::memcpy(buffer, text, length);
    buffer[length] = 0;
    GlobalUnlock(block);
    CloseClipboard();
    return 0;
}

// Returns 0 on every path, so a caller cannot tell from it whether the text was stored.
int WriteClipboardText(char const* text)
{
    std::size_t const length = std::strlen(text);
    HANDLE block = GlobalAlloc(GMEM_FIXED, length + 1);
    if (block == nullptr) {
        return 0;
    }
    std::memcpy(GlobalLock(block), text, length + 1);
    GlobalUnlock(block);
    if (OpenClipboard(GetMainWindow()) == 0) {
        GlobalFree(block);
        return 0;
    }
    EmptyClipboard();
    // On success the system owns the block and it must not be freed here; only a refused block is
    // still ours to free.
    if (SetClipboardData(CF_TEXT, block) == nullptr) {
        GlobalFree(block);
    }
    CloseClipboard();
    return 0;
}

// Requests for the main thread are served inside the loop, since a job waiting for one would
// otherwise never finish. With several processors the wait merely yields; with one, or a count not
// yet known, it sleeps 2 ms so that the workers get time.
void WaitForPendingJobs()
{
    while (GetAsyncJobCount() > 0) {
        RunMainThreadRequests();
        Sleep(SystemFacts.processorCount > 1 ? 0 : 2);
    }
}

// ---------------------------------------------------------------- the life cycle's operations

void AbortWithMessage(char const* text)
{
    WriteLog(text);
    WriteLog("\n");
    // With no life cycle attached, the process ends directly after logging.
    if (SystemOperations.shutDownForFatalStop != nullptr) {
        SystemOperations.shutDownForFatalStop();
    }
    ExitProcess(static_cast<UINT>(-1));
}

void FatalErrorFormat(char const* format, ...)
{
    // Messages longer than 1,023 bytes are cut to fit.
    char buffer[1024];
    std::va_list args;
    va_start(args, format);
    FormatStringV(buffer, sizeof buffer, format, args);
    va_end(args);
    AbortWithMessage(buffer);
}

int NeedsInactiveWait()
{
    // Without an entry the answer is 0, so callers go on without waiting.
    return SystemOperations.needsInactiveWait != nullptr ? SystemOperations.needsInactiveWait() : 0;
}

void WaitWhileInactive()
{
    if (SystemOperations.waitWhileInactive != nullptr) {
        SystemOperations.waitWhileInactive();
    }
}

int PumpMessagesUnlocked() { return SystemOperations.pumpMessages != nullptr ? SystemOperations.pumpMessages() : 0; }

int ApplyWindowStyle()
{
    return SystemOperations.applyWindowStyle != nullptr ? SystemOperations.applyWindowStyle() : 0;
}

int EnableFileDrop() { return SystemOperations.enableFileDrop != nullptr ? SystemOperations.enableFileDrop() : 0; }

}  // namespace ovkit
