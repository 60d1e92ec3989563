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

inline constexpr int MAX_MENU_ITEMS = 128;
inline constexpr int MENU_TEXT_SIZE = 128;
inline constexpr int MAX_TOOL_BAR_BUTTONS = 64;
inline constexpr int MAX_DROPPED_FILES = 1000;

struct MENU_ITEM_ENTRY {
    platform::HMENU menu;
    std::int16_t position;
    std::uint16_t id;
    char text[MENU_TEXT_SIZE];
};

// A tool-bar button of the window's table.
struct TOOL_BAR_BUTTON {
    int id;
    int image;
    int style;  // TOOL_BAR_SEPARATOR for a gap
    int state;
    int data;
};
static_assert(sizeof(TOOL_BAR_BUTTON) == 20);
inline constexpr int TOOL_BAR_SEPARATOR = 3;

struct MOUSE_CLICK {
    int button;
    int x;
    int y;
};

// The window's own record; what the layers below may read of the window is in
// SystemFacts (OvSystemBase.h).
struct WINDOW_STATE {
    // Kept across window start-up.
    char reportText[512];
    int windowStyle;
    char startDirectory[260];
    int titleSet;
    char title[256];
    char className[256];
    int iconId;
    int visibleStyle;  // set the first time the window is sized in window mode
    int cursorSetting;  // the requested cursor visibility
    int cursorVisible;  // whether the pointer is shown now

    // Cleared by window start-up.
    platform::HINSTANCE instance;
    int captionHeight;
    platform::RECT clientRect;
    int modeChanging;
    int quit;
    int windowDestroyed;
    int repaintPending;
    int lastRepaintTime;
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
    int menuShown;  // the shown state last applied
    platform::HMENU menu;
    int menuInUse;
    int menuHidden;
    int menuAttached;
    MENU_ITEM_ENTRY menuItems[MAX_MENU_ITEMS];
    int menuItemCount;
    char menuText[MENU_TEXT_SIZE];
    int toolBarPresent;
    platform::HWND toolBarWindow;
    int toolBarButtonCount;
    TOOL_BAR_BUTTON toolBarButtons[MAX_TOOL_BAR_BUTTONS];
    int dropSetting;
    char* droppedFiles[MAX_DROPPED_FILES];
    int droppedFileCount;
    MOUSE_CLICK clicks[CLICK_LOG_SIZE];
    int clickCount;
};

extern WINDOW_STATE Window;

// Window start-up and teardown, the window procedure, activation.
int StartWindowSystem();
int EndWindowSystem();
// Lets the desktop's claim on the main window's class go (the shut-down's
// last step with the class), so that the next start asks again.
void ReleaseMainWindowClass();
platform::LRESULT EngineWindowProc(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                                   platform::LPARAM lParam);
int QueueActivation(int first, int second);
int OnActivateChange(int first, int second);
void ForceForegroundWindow(platform::HWND window, int topmost);
int OnWindowMove(platform::LPARAM lParam);

// Settings made before start-up, window mode, style and size; the mouse.
int StoreWindowModeFlag(int flag);
// Re-styles the window for the window mode (ApplyWindowStyle below).
int RestyleWindow();
int GetDesktopScreenMode(int* width, int* height, int* bits);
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

// Menus, the tool bar and dropped files. This system gives the window no
// menu and no tool bar, and refuses drops (drop setting 0).
int IsMenuShown();
int ShowMenu(int show);
// 1 for a separator; 0 with the item's id, sub-menu and text (in the shared
// menu text); -1 when the item cannot be read.
int ReadMenuItem(platform::HMENU menu, int position, platform::MENUITEMINFOA* info);
int CollectMenuItems(platform::HMENU menu);
int GetMenuItemText(int id, char* text);
int FindToolBarButton(int id);
int MeasureToolBar();
int RemoveAllToolBarButtons();
int ClearDroppedFiles();
// Applies the drop setting to the window (EnableFileDrop below).
int ApplyFileDropSetting();
int AddDroppedFiles(platform::WPARAM drop);

// The system report. The processor's speed is timed across the rest of the
// start, not in a wait of its own: ReportProcessorSpeed, once the start's
// slow parts are done, writes its line (waiting only for what is left of
// the 100 ms the timing needs).
int ReportSystem();
int ReportProcessorSpeed();

}  // namespace ovkit
