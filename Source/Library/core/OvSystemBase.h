// The engine's low-level services, at the bottom of its layers: the clocks, the
// end request and the asynchronous-loading setting; the facts of the life cycle
// and the main window, which those two write and every module may read; and the
// few operations the layers below need from the life cycle, which it lends them
// through a table at start-up.
#pragma once

#include <cstdint>

#include "Ovkit.h"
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

// ---------------------------------------------------------------- clocks
// Window start-up's timer test decides whether the microsecond clock uses the
// performance counter.
void SetPerformanceCounterUse(int use, std::uint64_t frequency);
int GetLocalDateTime(DATE_TIME* out);
void FileTimeToDateTime(platform::FILETIME const* time, DATE_TIME* out);

// Wrap-safe comparison of two millisecond clock values: the time from `since`
// to `now`, as the clock only counts forwards.
inline int MilliSince(int now, int since)
{
    return static_cast<int>((static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(since)) & 0x7FFFFFFFu);
}

// ---------------------------------------------------------------- settings
int ClearEndRequest();
int SetEndRequest();
int IsEndRequested();
int ChangeAsyncLoadSetting(int setting);
int QueryAsyncLoadSetting();

// ---------------------------------------------------------------- facts
// What the life cycle and the main window know about themselves. Only they
// write it; the window's start-up clears the second group.
struct SYSTEM_FACTS {
    // Kept across window start-up.
    platform::HWND mainWindow;
    int windowMode;  // 1 in a window, 0 full screen
    int alwaysRun;
    double scaleX;  // the window's size over the screen's; 0 reads as 1
    double scaleY;
    int compositionOff;  // the desktop's composition was switched off
    int processorCount;  // 0 until the system report counted them
    int osVersionCode;
    int mmx;
    // Cleared by window start-up.
    std::uint32_t mainThreadId;
    int active;
    int minimised;
    int engineClosing;  // the engine has asked its window to close
    // The life cycle's own.
    int engineInitialised;
    int engineStartingUp;
};

extern SYSTEM_FACTS SystemFacts;

int IsEngineInitialized();
int IsEngineStartingUp();
int GetProcessorCount();
int IsMMXAvailable();
// Whether the processor runs AVX2, for the loops built a second time for it.
int HasAvx2Instructions();
platform::HWND GetMainWindow();
platform::HWND GetOutputWindow();
// Whether the caller runs on the thread that started the window.
int IsMainWindowThread();
int IsWindowed();
int IsWindowActive();
int IsWindowMinimised();
int IsAlwaysRun();
int IsClosing();
// The system version as the system report codes it (0x108 and above: Vista and later).
int GetOsVersionCode();
double GetWindowScale(double* horizontal, double* vertical);
// Screen changes switch the desktop's composition.
int SetDesktopComposition(int on);
// The clipboard's text (code page 932): with no buffer its size + 1; with one,
// 0 after copying at most bufferSize - 1 bytes and a terminator; -1 when it
// cannot be opened or holds no text.
int ReadClipboardText(char* buffer, int bufferSize);
int WriteClipboardText(char const* text);
// Serves the main thread's requests until no asynchronous job is left.
void WaitForPendingJobs();

// ---------------------------------------------------------------- the life cycle's operations
// What the layers below need done by the life cycle or the window. The life
// cycle fills the table (OvSystemTables.cpp); an empty entry does nothing and
// answers 0, as a program without the life cycle has no window to wait for.
struct SYSTEM_OPERATIONS {
    // Shuts the engine down before the fatal stop ends the process.
    void (*shutDownForFatalStop)();
    int (*needsInactiveWait)();
    void (*waitWhileInactive)();
    int (*pumpMessages)();
    int (*applyWindowStyle)();
    int (*enableFileDrop)();
    int (*drawOnScreenLog)();
};

extern SYSTEM_OPERATIONS SystemOperations;

// The fatal stop: logs the text, shuts the engine down and ends the process.
[[noreturn]] void AbortWithMessage(char const* text);
[[noreturn]] void FatalErrorFormat(char const* format, ...) __attribute__((format(printf, 1, 2)));
// Most public operations first wait, pumping, while the window is inactive.
int NeedsInactiveWait();
void WaitWhileInactive();
// One pass of the message pump, for callers that already hold the engine-wide lock.
int PumpMessagesUnlocked();
// Screen changes re-style the window.
int ApplyWindowStyle();
// The window takes dropped files, or refuses them, as the drop setting says.
int EnableFileDrop();

}  // namespace ovkit
