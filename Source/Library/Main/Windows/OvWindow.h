// The main window: its record, start-up and teardown, the window procedure,
// activation changes, window mode, style and size, and the mouse.
#pragma once

#include <cstdint>

#include "OvSystem.h"
#include "Ovkit.h"
#include "Window/Window.h"

namespace ovkit {

inline constexpr int ACTIVATION_QUEUE_SIZE = 512;
inline constexpr int CLICK_LOG_SIZE = 32;
inline constexpr int WINDOW_STYLE_COUNT = 12;

// The engine's own window messages.
inline constexpr unsigned WM_ENGINE_FLAG_A = 0x46F;
inline constexpr unsigned WM_ENGINE_FLAG_B = 0x470;
inline constexpr unsigned WM_ENGINE_SOCKET = 0x505;

struct MOUSE_CLICK {
    int button;
    int x;
    int y;
};

struct WINDOW_STATE {
    // Kept across window start-up.
    char reportText[512];
    platform::HWND mainWindow;
    int processorCount;
    int windowStyle;
    int windowMode;
    char startDirectory[260];
    int titleSet;
    char title[256];
    char className[256];
    int alwaysRun;
    int iconId;
    double scaleX;
    double scaleY;
    int osVersionCode;
    int mmx;
    int visibleStyle;  // set the first time the window is sized in window mode
    int compositionOff;
    int cursorSetting;  // the requested cursor visibility
    int cursorVisible;  // whether the pointer is shown now

    // Cleared by window start-up.
    platform::HINSTANCE instance;
    int captionHeight;
    std::uint32_t mainThreadId;
    platform::RECT clientRect;
    int modeChanging;
    int quit;
    int engineClosing;
    int windowDestroyed;
    int repaintPending;
    int lastRepaintTime;
    int active;
    int minimised;
    int endingState;  // 0 running, 1 shut-down in progress, 4 the window received WM_CLOSE
    int painting;
    int defaultCursorVisible;
    int wheelTotal;
    int wheelTotalHorizontal;
    int activationCount;
    int activationRead;
    int activationWrite;
    int activationFirst[ACTIVATION_QUEUE_SIZE];
    int activationSecond[ACTIVATION_QUEUE_SIZE];
    int usePerformanceCounter;
    std::int64_t performanceFrequency;
    int desktopWidth;
    int desktopHeight;
    int desktopBits;
    int creatingWindow;
    int pumpRunning;
    int suspendedForMove;
    platform::FARPROC updateLayeredWindow;
    unsigned timerPeriod;
    int mouseNearTop;
    int menuShown;
    MOUSE_CLICK clicks[CLICK_LOG_SIZE];
    int clickCount;
};

extern WINDOW_STATE Window;

// Window start-up and teardown, the window procedure, activation.
int StartWindowSystem();
int EndWindowSystem();
platform::LRESULT EngineWindowProc(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                                   platform::LPARAM lParam);
int QueueActivation(int first, int second);
int OnActivateChange(int first, int second);
void ForceForegroundWindow(platform::HWND window, int topmost);
int OnWindowMove(platform::LPARAM lParam);

// Settings made before start-up, window mode, style and size; the mouse.
int StoreWindowModeFlag(int flag);
int AdjustWindowRectForMode();
// The window-mode style and extended style of a style mode (0 to 11).
int GetStyleForMode(int mode, platform::DWORD* style, platform::DWORD* exStyle);
// The window rectangle, centred on the desktop, whose client area is the screen
// size times the window scale under the given styles.
platform::RECT CentredWindowRect(int screenWidth, int screenHeight, platform::DWORD style, platform::DWORD exStyle,
                                 int* captionHeight);
int SetWindowScale(double horizontal, double vertical);
void RecordMouseClick(int button);
int AutoShowMenu();

// Menus and dropped files.
int ShowMenu(int show);
int ClearDroppedFiles();
int AddDroppedFiles(platform::WPARAM drop);

// The system report.
int ReportSystem();

}  // namespace ovkit
