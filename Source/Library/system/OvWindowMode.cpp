// Window mode, style and size; the mouse.
#include <cstring>

#include "Kernel/Kernel.h"
#include "OvArchive_.h"
#include "OvGraphics.h"
#include "OvLog.h"
#include "OvString.h"
#include "OvThread.h"
#include "OvWindow.h"

namespace ovkit {

using namespace platform;

namespace {

// Decides how the main window looks and where it stands, switches between window mode and full
// screen, and turns screen positions of the mouse into game positions. The settings live in the
// shared SystemFacts and Window records; most setters store a value first and then call
// RestyleWindow, which applies mode, style and scale to the real window. RestyleWindow also
// refreshes Window.clientRect in screen coordinates, and GetMousePosition relies on that rectangle
// in window mode. ChangeWindowMode is the full path: it checks the display modes, stores the flag,
// restyles the window and then changes the screen mode.
struct WINDOW_STYLE {
    DWORD style;
    DWORD exStyle;
};

constexpr DWORD Caption = WS_POPUP | WS_CAPTION | WS_SYSMENU;
// Indexed by the window style number, so the order of the rows is part of the meaning of
// SelectWindowStyle's argument.
constexpr WINDOW_STYLE WindowStyles[WINDOW_STYLE_COUNT] = {
    {Caption | WS_MINIMIZEBOX, WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE},
    {WS_POPUP | WS_SYSMENU, WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE},
    {WS_POPUP | WS_SYSMENU, 0},
    {Caption | WS_MINIMIZEBOX, WS_EX_TOOLWINDOW},
    {WS_POPUP | WS_SYSMENU, WS_EX_TOOLWINDOW},
    {Caption, WS_EX_WINDOWEDGE},
    {Caption | WS_MINIMIZEBOX, WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE},
    {Caption | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE},
    {Caption | WS_MAXIMIZE | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE},
    {Caption | WS_MINIMIZEBOX, WS_EX_WINDOWEDGE},
    {Caption | WS_MAXIMIZE | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, WS_EX_WINDOWEDGE},
    {WS_POPUP | WS_CAPTION, WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE},
};

// The size the window shows: the visible screen, or 640 x 480 under the 320 x 240 emulation.
void ShownScreenSize(int* width, int* height)
{
    GetVisibleScreenSize(width, height);
    if (GetScreen320Emulation() != 0) {
        *width = 640;
        *height = 480;
    }
}

void ReadClientRect()
{
    GetClientRect(SystemFacts.mainWindow, &Window.clientRect);
    // A RECT is two points in a row, so left/top and right/bottom can each be converted in place
    // as a POINT.
    ClientToScreen(SystemFacts.mainWindow, reinterpret_cast<POINT*>(&Window.clientRect.left));
    ClientToScreen(SystemFacts.mainWindow, reinterpret_cast<POINT*>(&Window.clientRect.right));
}

}  // namespace

int GetStyleForMode(int mode, DWORD* style, DWORD* exStyle)
{
    // A number out of range falls back to row 0 here, while SelectWindowStyle refuses it.
    WINDOW_STYLE const& entry = WindowStyles[mode >= 0 && mode < WINDOW_STYLE_COUNT ? mode : 0];
    *style = entry.style;
    *exStyle = entry.exStyle;
    return 0;
}

platform::RECT CentredWindowRect(int screenWidth, int screenHeight, DWORD style, DWORD exStyle, int* captionHeight)
{
    double scaleX = 1.0;
    double scaleY = 1.0;
    GetWindowScale(&scaleX, &scaleY);
    // Starts as the scaled client area at the origin. AdjustWindowRectEx then grows it outwards,
    // so left and top turn negative: a 640 x 480 client with borders of 8 and a top of 31 becomes
    // -8, -31, 648, 488, which is 656 x 519 with a caption height of 31.
    platform::RECT frame{0, 0, DoubleToInt(screenWidth * scaleX), DoubleToInt(screenHeight * scaleY)};
    AdjustWindowRectEx(&frame, style, FALSE_, exStyle);
    if (captionHeight != nullptr) {
        *captionHeight = -frame.top;
    }
    int const width = frame.right - frame.left;
    int const height = frame.bottom - frame.top;
    int const x = (Window.desktopWidth - width) / 2 + frame.left;
    int const y = (Window.desktopHeight - height) / 2 + frame.top;
    return platform::RECT{x, y, x + width, y + height};
}

int SetWindowTitle(char const* text)
{
    // A null text becomes an empty title, and the size passed leaves one byte for the terminator.
    CopyStringN(Window.title, text != nullptr ? text : "", sizeof Window.title - 1);
    Window.titleSet = 1;
    if (SystemFacts.mainWindow != nullptr) {
        SetWindowTextA(SystemFacts.mainWindow, Window.title);
    }
    return 0;
}

int SetWindowIcon(int resourceId)
{
    Window.iconId = resourceId;
    if (SystemFacts.mainWindow != nullptr) {
        HICON icon = LoadIconA(Window.instance, MAKEINTRESOURCEA(resourceId != 0 ? resourceId : 32512));
        // The icon is set on the window class, not on this one window. Without a window only
        // iconId is kept.
        SetClassLongPtrA(SystemFacts.mainWindow, GCL_HICON, reinterpret_cast<LONG_PTR>(icon));
    }
    return 0;
}

int RegisterIconResource(int resourceId, int width, int height, std::uint32_t const* argbPixels)
{
    if (width <= 0 || height <= 0 || argbPixels == nullptr) {
        return -1;
    }
    // The qualifier is needed: the bare name would find this function itself and recurse without
    // end.
    platform::RegisterIconResource(resourceId, width, height, argbPixels);
    return 0;
}

int CloseWindowOnTerminationSignals()
{
    platform::CloseWindowsOnTerminationSignals();
    return 0;
}

int GetDisplayFailureText(char* buffer, int size)
{
    std::string const failure = platform::GetVideoFailure();
    return CopyTextOut(buffer, size, failure.data(), static_cast<int>(failure.size()));
}

int SelectWindowStyle(int mode)
{
    if (mode < 0 || mode >= WINDOW_STYLE_COUNT) {
        return -1;
    }
    // In full screen the number is only stored; it shows at the next RestyleWindow in window mode.
    Window.windowStyle = mode;
    if (SystemFacts.windowMode != 0) {
        RestyleWindow();
    }
    if (SystemFacts.mainWindow != nullptr) {
        UpdateWindow(SystemFacts.mainWindow);
    }
    return 0;
}

int SetAlwaysRun(int flag)
{
    SystemFacts.alwaysRun = flag;
    return 0;
}

int SetArchiveExtension(char const* extension) { return StoreArchiveExtension(extension); }
int SetArchiveKeyString(char const* key) { return StoreArchiveKey(key); }

// Sets and logs the flag alone; the window keeps its look until RestyleWindow runs, which
// ChangeWindowMode sees to.
int StoreWindowModeFlag(int flag)
{
    SystemFacts.windowMode = flag;
    WriteLog(flag != 0 ? "ウインドウモードフラグが立てられました\n" : "ウインドウモードフラグが倒されました\n");
    return 0;
}

int ChangeWindowMode(int mode)
{
    WriteLog("ChangeWindowMode実行 \n");
    if (mode == SystemFacts.windowMode) {
        return 0;
    }
    // Full screen needs a display mode of exactly the visible size. All refusals happen here,
    // before any state has changed.
    if (mode == 0 && SystemFacts.mainWindow != nullptr) {
        int width = 0;
        int height = 0;
        GetVisibleScreenSize(&width, &height);
        bool found = false;
        for (int i = 0, count = GetDisplayModeCount(); i < count && !found; ++i) {
            DISPLAY_MODE entry = GetDisplayModeEntry(i);
            found = entry.width == width && entry.height == height;
        }
        // 320 x 240 may go ahead without a matching mode when hardware rendering is on, because it
        // is shown through the 640 x 480 emulation.
        bool const small = width == 320 && height == 240;
        if (!found && !(small && GetHardwareRenderingFlag() != 0)) {
            return -1;
        }
        if (small) {
            SetScreen320Emulation(1);
            SetScreenSizeValues(640, 480);
        }
    }
    Window.visibleStyle = 1;
    StoreWindowModeFlag(mode);
    // Before the window exists the stored flag is all there is to change.
    if (SystemFacts.mainWindow == nullptr) {
        return 0;
    }
    // Set around both the restyling and the mode change, and cleared whatever the result is.
    Window.modeChanging = 1;
    RestyleWindow();
    int const result = ChangeScreenModeCore(-1, -1, -1, -1, 1);
    Window.modeChanging = 0;
    if (mode == 0) {
        // Full screen starts with the mouse taken as away from the top, so IsMenuShown answers 0
        // until AutoShowMenu measures it.
        Window.mouseNearTop = 0;
    }
    return result;
}

int RestyleWindow()
{
    if (SystemFacts.mainWindow == nullptr) {
        return 0;
    }
    int width = 0;
    int height = 0;
    ShownScreenSize(&width, &height);
    if (SystemFacts.windowMode != 0) {
        WriteLog("ウインドウスタイルをウインドウモード用に変更します... ");
        DWORD style = 0;
        DWORD exStyle = 0;
        GetStyleForMode(Window.windowStyle, &style, &exStyle);
        // SetWindowLongA replaces the whole style, so WS_VISIBLE has to be added here or it would
        // be lost.
        if (Window.visibleStyle != 0) {
            style |= WS_VISIBLE;
        }
        SetWindowLongA(SystemFacts.mainWindow, GWL_EXSTYLE, static_cast<LONG>(exStyle));
        SetWindowLongA(SystemFacts.mainWindow, GWL_STYLE, static_cast<LONG>(style));
        platform::RECT const placed = CentredWindowRect(width, height, style, exStyle, nullptr);
        int const windowWidth = placed.right - placed.left;
        int const windowHeight = placed.bottom - placed.top;
        int x = placed.left;
        int y = placed.top;
        // HWND_NOTOPMOST first takes away the topmost state that full screen gives the window; the
        // second call then raises it among the ordinary windows.
        SetWindowPos(SystemFacts.mainWindow, HWND_NOTOPMOST, x, y, windowWidth, windowHeight, 0);
        SetWindowPos(SystemFacts.mainWindow, HWND_TOP, x, y, windowWidth, windowHeight, 0);
        ReadClientRect();
        // A client area that begins left of or above the screen is pushed back to 0: with a client
        // left of -8 and x at -16, x becomes -8. The rectangle is read again because the window
        // has moved.
        if (Window.clientRect.left < 0 || Window.clientRect.top < 0) {
            if (Window.clientRect.left < 0) {
                x -= Window.clientRect.left;
            }
            if (Window.clientRect.top < 0) {
                y -= Window.clientRect.top;
            }
            SetWindowPos(SystemFacts.mainWindow, HWND_TOP, x, y, windowWidth, windowHeight, 0);
            ReadClientRect();
        }
        SetMouseCursorVisible(1);
    } else {
        WriteLog("ウインドウスタイルをフルスクリーンモード用に変更します... ");
        SetWindowLongA(SystemFacts.mainWindow, GWL_EXSTYLE, static_cast<LONG>(WS_EX_TOPMOST));
        SetWindowLongA(SystemFacts.mainWindow, GWL_STYLE, static_cast<LONG>(WS_POPUP));
        // The window has no frame in full screen, so its client area is the whole shown screen.
        Window.clientRect = platform::RECT{0, 0, width, height};
        ShowWindow(SystemFacts.mainWindow, SW_SHOW);
        UpdateWindow(SystemFacts.mainWindow);
        SetWindowPos(SystemFacts.mainWindow, HWND_TOPMOST, 0, 0, width, height, SWP_NOREDRAW);
        SetMouseCursorVisible(0);
    }
    WriteLog("完了\n");
    SetActiveWindow(SystemFacts.mainWindow);
    // Lets the window procedure choose the cursor again without waiting for the mouse to move.
    PostMessageA(SystemFacts.mainWindow, WM_SETCURSOR, reinterpret_cast<WPARAM>(SystemFacts.mainWindow), 0);
    return 0;
}

int AdjustWindowRectForMode()
{
    if (SystemFacts.mainWindow == nullptr) {
        return 0;
    }
    int width = 0;
    int height = 0;
    GetVisibleScreenSize(&width, &height);
    // The emulated size counts only in full screen here, unlike in ShownScreenSize.
    if (SystemFacts.windowMode == 0 && GetScreen320Emulation() != 0) {
        width = 640;
        height = 480;
    }
    double scaleX = 1.0;
    double scaleY = 1.0;
    GetWindowScale(&scaleX, &scaleY);
    int const scaledWidth = DoubleToInt(width * scaleX);
    int const scaledHeight = DoubleToInt(height * scaleY);
    platform::RECT windowRect{};
    platform::RECT client{};
    GetWindowRect(SystemFacts.mainWindow, &windowRect);
    GetClientRect(SystemFacts.mainWindow, &client);
    Window.clientRect.right = Window.clientRect.left + client.right;
    Window.clientRect.bottom = Window.clientRect.top + client.bottom;
    // Window size less client size is the frame, which is kept while the client changes: a 656
    // wide window with a 640 client and a scaled width of 800 becomes 816 wide.
    int const newWidth = windowRect.right - windowRect.left - client.right + scaledWidth;
    int const newHeight = windowRect.bottom - windowRect.top - client.bottom + scaledHeight;
    MoveWindow(SystemFacts.mainWindow, windowRect.left, windowRect.top, newWidth, newHeight, TRUE_);
    // Runs once for a window not yet given the visible style: the flag is set first, so
    // RestyleWindow adds WS_VISIBLE.
    if (SystemFacts.windowMode != 0 && Window.visibleStyle == 0) {
        Window.visibleStyle = 1;
        RestyleWindow();
    }
    return 0;
}

int SetWindowScale(double horizontal, double vertical)
{
    // One factor is enough: a vertical scale of 0 or less takes the horizontal one. If both are 0
    // or less, each becomes 1.0 below.
    if (vertical <= 0.0) {
        vertical = horizontal;
    }
    if (horizontal == SystemFacts.scaleX && vertical == SystemFacts.scaleY) {
        return 0;
    }
    SystemFacts.scaleX = horizontal > 0.0 ? horizontal : 1.0;
    SystemFacts.scaleY = vertical > 0.0 ? vertical : 1.0;
    if (SystemFacts.windowMode != 0) {
        RestyleWindow();
    }
    return 0;
}

// Only 1 shows the cursor; other values hide it, except -1, which applies the stored setting again
// even if nothing seems to have changed.
int SetMouseCursorVisible(int flag)
{
    if (flag != -1) {
        Window.cursorSetting = flag;
    }
    int const visible = Window.cursorSetting == 1 ? 1 : 0;
    if (flag != -1 && Window.cursorVisible == visible && SystemFacts.mainWindow != nullptr) {
        return 0;
    }
    if (visible != 0) {
        // ShowCursor moves a counter by one and returns it; the cursor shows from 0 upwards. The
        // loops call it until the sign is right, however far the counter had drifted.
        while (ShowCursor(TRUE_) < 0) {
        }
    } else {
        while (ShowCursor(FALSE_) >= 0) {
        }
    }
    if (SystemFacts.mainWindow != nullptr) {
        PostMessageA(SystemFacts.mainWindow, WM_SETCURSOR, reinterpret_cast<WPARAM>(SystemFacts.mainWindow), 0);
    }
    Window.cursorVisible = visible;
    return 0;
}

int GetMousePosition(int* x, int* y)
{
    POINT cursor{};
    GetCursorPos(&cursor);
    int px = cursor.x;
    int py = cursor.y;
    if (SystemFacts.windowMode != 0) {
        double scaleX = 1.0;
        double scaleY = 1.0;
        GetWindowScale(&scaleX, &scaleY);
        // From screen to game coordinates: a cursor at 420 with the client's left at 100 and a
        // scale of 2 gives 160. Positions outside the client area are not clamped.
        px = DoubleToInt((cursor.x - Window.clientRect.left) / scaleX);
        py = DoubleToInt((cursor.y - Window.clientRect.top) / scaleY);
    }
    if (x != nullptr) {
        *x = px;
    }
    if (y != nullptr) {
        *y = py;
    }
    return 0;
}

int GetMouseWheelTurns(int keepRemainder)
{
    // Division truncates toward zero, so part turns wait in either direction: 250 gives 2 turns
    // and leaves 10, -130 gives -1 and leaves -10. With keepRemainder 0 nothing is taken off, and
    // the next call counts the same turns again.
    int const turns = Window.wheelTotal / 120;
    if (keepRemainder != 0) {
        Window.wheelTotal -= turns * 120;
    }
    return turns;
}

void RecordMouseClick(int button)
{
    // When the log is full new clicks are dropped and the older ones stay.
    if (Window.clickCount >= CLICK_LOG_SIZE) {
        return;
    }
    MOUSE_CLICK& click = Window.clicks[Window.clickCount++];
    click.button = button;
    GetMousePosition(&click.x, &click.y);
}

int AutoShowMenu()
{
    if (SystemFacts.windowMode != 0) {
        return 0;
    }
    int y = 0;
    GetMousePosition(nullptr, &y);
    if (GetHardwareRenderingFlag() != 0) {
        if (y > 60) {
            SetMouseCursorVisible(-1);
        }
    } else {
        // Must be set before ShowMenu, whose IsMenuShown reads it in full screen. A y of 59 counts
        // as near the top, 60 does not.
        Window.mouseNearTop = y < 60 ? 1 : 0;
        SetUseDialogBoxMode(GetUseDialogBoxMode());
        SetMouseCursorVisible(-1);
        ShowMenu(Window.menuShown == 0 ? 1 : 0);
    }
    return 0;
}

}  // namespace ovkit
