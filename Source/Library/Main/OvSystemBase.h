// The engine's low-level services, at the bottom of its layers: the clocks, the
// fatal stop, the end request and the asynchronous-loading setting, and the facts
// of the life cycle and the main window that every module may ask for.
//
// The clocks and settings live in OvSystemBase.cpp. The rest is answered by the
// module that owns the state (the life cycle in OvSystem.cpp, the window in
// Windows/OvWindow.cpp, input in OvInput.cpp) but declared here, so that the
// modules below them never include upwards.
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

// ---------------------------------------------------------------- the life cycle
// The fatal stop: logs the text, shuts the engine down and ends the process.
[[noreturn]] void AbortWithMessage(char const* text);
[[noreturn]] void FatalErrorFormat(char const* format, ...) __attribute__((format(printf, 1, 2)));
int IsEngineInitialized();
int IsEngineStartingUp();
// Most public operations first wait, pumping, while the window is inactive.
int NeedsInactiveWait();
void WaitWhileInactive();
// One pass of the message pump, for callers that already hold the engine-wide lock.
int PumpMessagesUnlocked();
// Facts the system report and window start-up keep.
int GetProcessorCount();
int IsMMXAvailable();
// Whether the processor runs AVX2, for the loops built a second time for it.
int HasAvx2Instructions();

// ---------------------------------------------------------------- the main window
platform::HWND GetMainWindow();
// The clipboard's text (code page 932): with no buffer its size + 1; with one,
// 0 after copying at most bufferSize - 1 bytes and a terminator; -1 when it
// cannot be opened or holds no text.
int ReadClipboardText(char* buffer, int bufferSize);
int WriteClipboardText(char const* text);
// The window takes dropped files, or refuses them, as the drop setting says.
int EnableFileDrop();
// Whether the caller runs on the thread that started the window.
int IsMainWindowThread();
platform::HWND GetOutputWindow();
int IsWindowed();
int IsWindowActive();
int IsWindowMinimised();
int IsAlwaysRun();
int IsClosing();
// The system version as the system report codes it (0x108 and above: Vista and later).
int GetOsVersionCode();
int GetDesktopScreenMode(int* width, int* height, int* bits);
double GetWindowScale(double* horizontal, double* vertical);
// Screen changes re-style the window and switch the desktop's composition.
int ApplyWindowStyle();
int SetDesktopComposition(int on);
// Serves the main thread's requests until no asynchronous job is left.
void WaitForPendingJobs();

// ---------------------------------------------------------------- graphics
// The graphics core's device object: null until the graphics core has started
// (OvGraphicsDevice.cpp).
void* GetDirectDrawObject();
// The part of the screen that is shown (OvGraphicsScreen.cpp).
int GetVisibleScreenSize(int* width, int* height);

// ---------------------------------------------------------------- fonts
// The graphics core starts and ends the font system with itself and rebuilds
// every font after its device was rebuilt (OvFont.cpp).
int InitializeFontSystem();
int TerminateFontSystem();
int RecreateAllFonts();

// How a font keeps its glyphs; InitFontCreateParam fills it with the
// engine-wide defaults (all zero).
struct FONT_CREATE_PARAM {
    std::int32_t noTextureCache;
    std::int32_t force16BitCache;
    std::int32_t cacheCharCount;  // 0: automatic
    std::int32_t premultiplied;
};

FONT_CREATE_PARAM* InitFontCreateParam(FONT_CREATE_PARAM* param);
// As CreateFontToHandle; with async the font is built by an asynchronous-load
// job, and the handle is refused until it is done (or gone, when it failed).
RESOURCE_HANDLE CreateFontToHandleWithParam(FONT_CREATE_PARAM const* param, char const* face, int size, int thickness,
                                            int type, int charSet, int edgeSize, int italic, RESOURCE_HANDLE wanted,
                                            int async);
// The int is set to 0 now and to 1 when the font is deleted.
int SetFontLostFlag(RESOURCE_HANDLE handle, std::int32_t* flag);

// ---------------------------------------------------------------- models
// The engine starts and ends the model handles with itself; the graphics core
// drops them at its shut-down and releases and rebuilds their device buffers
// and textures around a device reset (OvModel.cpp).
int InitializeModelSystem();
int TerminateModelSystem();
int DeleteAllModels();
int DeleteAllModelBases();
int ReleaseAllModelVertexBuffers();
int SetupAllModelVertexBuffers(int async);
int RestoreModelTextures();

// ---------------------------------------------------------------- input
// A rebuilt graphics device takes the input devices down and up with it.
int InitializeInputDevices();
int TerminateInputDevices();

}  // namespace ovkit
