// Windows, messages, cursor, display modes, message boxes and the screen
// device context, over SDL2. Operations keep the desktop system's calling
// conventions, message order, results and failure codes, so that engine code
// reads the same on Linux.
//
// Model:
// - A window belongs to the thread that created it; each thread has its own
//   message queue. PeekMessageA on the thread that owns the SDL video (the first
//   one to create a window) first turns pending SDL events into messages.
// - Messages the system sends (WM_CREATE, WM_SIZE, WM_MOVE, WM_ACTIVATE,
//   WM_ACTIVATEAPP, WM_DESTROY, WM_SETCURSOR, WM_NCHITTEST, ...) call the window
//   procedure directly, inside the call that causes them. Input (keys,
//   characters, mouse) and WM_CLOSE from the close box are queued.
// - Screen coordinates are our own: the client area is where the SDL window
//   is; the frame around it uses the fixed metrics of GetSystemMetrics, so
//   AdjustWindowRectEx gives the same results on every desktop.
// - A WS_POPUP window without frame that covers the whole screen is shown as a
//   borderless desktop-sized window (full screen); display mode changes only
//   change the screen size reported, from a fixed list of modes.
// - The desktop is reported as 32-bit, also on a 24-bit X server.
// - FindWindowA also sees windows of other processes of the same user on the
//   same desktop (X display, Wayland compositor, or the offscreen driver):
//   each process holding a window of a class (or having claimed the class
//   ahead of its windows, ClaimWindowClass) also holds a lock on a file named
//   after the class and the desktop, in the user's runtime folder
//   ($XDG_RUNTIME_DIR, else /tmp/vun2-<uid>).
// - Windows open on a real desktop only: the X display of DISPLAY or the
//   Wayland compositor of WAYLAND_DISPLAY. SDL_VIDEODRIVER, when set, chooses
//   the driver instead; tests choose "offscreen" this way.
#pragma once

#include <string>

#include "PlatformTypes.h"

namespace platform {

using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
using TIMERPROC = void (*)(HWND window, UINT message, UINT_PTR id, DWORD time);

// ---------------------------------------------------------------- helpers
inline constexpr WORD LOWORD(UINT_PTR value) { return static_cast<WORD>(value & 0xFFFF); }
inline constexpr WORD HIWORD(UINT_PTR value) { return static_cast<WORD>((value >> 16) & 0xFFFF); }
inline constexpr int GET_X_LPARAM(LPARAM value) { return static_cast<short>(value & 0xFFFF); }
inline constexpr int GET_Y_LPARAM(LPARAM value) { return static_cast<short>((value >> 16) & 0xFFFF); }
inline constexpr short GET_WHEEL_DELTA_WPARAM(WPARAM value) { return static_cast<short>(HIWORD(value)); }
inline constexpr LPARAM MAKELPARAM(int low, int high)
{
    return static_cast<LPARAM>(static_cast<DWORD>((low & 0xFFFF) | ((high & 0xFFFF) << 16)));
}
inline constexpr WPARAM MAKEWPARAM(int low, int high)
{
    return static_cast<WPARAM>(static_cast<DWORD>((low & 0xFFFF) | ((high & 0xFFFF) << 16)));
}
// A resource id given in place of a resource name.
inline char const* MAKEINTRESOURCEA(int id) { return reinterpret_cast<char const*>(static_cast<UINT_PTR>(id & 0xFFFF)); }
inline bool IS_INTRESOURCE(char const* name) { return (reinterpret_cast<UINT_PTR>(name) >> 16) == 0; }

// ---------------------------------------------------------------- messages
inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_ACTIVATEAPP = 0x001C;
inline constexpr UINT WM_SETCURSOR = 0x0020;
inline constexpr UINT WM_NCCREATE = 0x0081;
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_NCHITTEST = 0x0084;
inline constexpr UINT WM_NCMOUSEMOVE = 0x00A0;
inline constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
inline constexpr UINT WM_NCLBUTTONUP = 0x00A2;
inline constexpr UINT WM_NCRBUTTONDOWN = 0x00A4;
inline constexpr UINT WM_NCRBUTTONUP = 0x00A5;
inline constexpr UINT WM_NCMBUTTONDOWN = 0x00A7;
inline constexpr UINT WM_NCMBUTTONUP = 0x00A8;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;
inline constexpr UINT WM_SYSKEYUP = 0x0105;
inline constexpr UINT WM_SYSCHAR = 0x0106;
inline constexpr UINT WM_IME_STARTCOMPOSITION = 0x010D;
inline constexpr UINT WM_IME_ENDCOMPOSITION = 0x010E;
inline constexpr UINT WM_IME_COMPOSITION = 0x010F;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_ENTERMENULOOP = 0x0211;
inline constexpr UINT WM_EXITMENULOOP = 0x0212;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_MBUTTONDOWN = 0x0207;
inline constexpr UINT WM_MBUTTONUP = 0x0208;
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;
inline constexpr UINT WM_MOUSEHWHEEL = 0x020E;
inline constexpr UINT WM_MOVING = 0x0216;
inline constexpr UINT WM_ENTERSIZEMOVE = 0x0231;
inline constexpr UINT WM_EXITSIZEMOVE = 0x0232;
inline constexpr UINT WM_DROPFILES = 0x0233;
inline constexpr UINT WM_IME_SETCONTEXT = 0x0281;
inline constexpr UINT WM_IME_NOTIFY = 0x0282;
inline constexpr UINT WM_DISPLAYCHANGE = 0x007E;
inline constexpr UINT MM_MCINOTIFY = 0x03B9;
inline constexpr UINT WM_USER = 0x0400;

// WM_ACTIVATE
inline constexpr WORD WA_INACTIVE = 0;
inline constexpr WORD WA_ACTIVE = 1;
inline constexpr WORD WA_CLICKACTIVE = 2;
// WM_SIZE
inline constexpr WPARAM SIZE_RESTORED = 0;
inline constexpr WPARAM SIZE_MINIMIZED = 1;
inline constexpr WPARAM SIZE_MAXIMIZED = 2;
// WM_SYSCOMMAND (the low four bits are the system's own)
inline constexpr WPARAM SC_SIZE = 0xF000;
inline constexpr WPARAM SC_MOVE = 0xF010;
inline constexpr WPARAM SC_MINIMIZE = 0xF020;
inline constexpr WPARAM SC_MAXIMIZE = 0xF030;
inline constexpr WPARAM SC_CLOSE = 0xF060;
inline constexpr WPARAM SC_RESTORE = 0xF120;
inline constexpr WPARAM SC_SCREENSAVE = 0xF140;
inline constexpr WPARAM SC_MONITORPOWER = 0xF170;
// WM_NCHITTEST
inline constexpr LRESULT HTERROR = -2;
inline constexpr LRESULT HTTRANSPARENT = -1;
inline constexpr LRESULT HTNOWHERE = 0;
inline constexpr LRESULT HTCLIENT = 1;
inline constexpr LRESULT HTCAPTION = 2;
inline constexpr LRESULT HTSYSMENU = 3;
inline constexpr LRESULT HTMENU = 5;
inline constexpr LRESULT HTMINBUTTON = 8;
inline constexpr LRESULT HTMAXBUTTON = 9;
inline constexpr LRESULT HTBORDER = 18;
inline constexpr LRESULT HTCLOSE = 20;
// Mouse-message key flags (wParam)
inline constexpr WPARAM MK_LBUTTON = 0x0001;
inline constexpr WPARAM MK_RBUTTON = 0x0002;
inline constexpr WPARAM MK_SHIFT = 0x0004;
inline constexpr WPARAM MK_CONTROL = 0x0008;
inline constexpr WPARAM MK_MBUTTON = 0x0010;
inline constexpr int WHEEL_DELTA = 120;

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;

// Window filter -1 of PeekMessageA: only messages posted to the thread itself.
inline HWND const HWND_THREAD_MESSAGES = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));

// Takes the next message of the calling thread's queue: messages sent from the
// system are delivered first (to the window procedure, inside this call), then
// posted and input messages in order, then WM_QUIT, WM_PAINT and WM_TIMER.
// hwnd null: every window of the thread and thread messages; -1: thread
// messages only; a window: that window only. filterMin/filterMax 0/0: all.
BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
// Posts WM_CHAR / WM_SYSCHAR for a key that types a character. TRUE when it did.
BOOL TranslateMessage(MSG const* msg);
// Calls the window procedure (or the timer procedure of a WM_TIMER) and returns its result.
LRESULT DispatchMessageA(MSG const* msg);
// Posts to the queue of the window's thread; a null window posts a thread message.
BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// Calls the window procedure at once and returns its result.
LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// ---------------------------------------------------------------- classes
inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;
inline constexpr UINT CS_DBLCLKS = 0x0008;
inline constexpr UINT CS_OWNDC = 0x0020;

struct WNDCLASSEXA {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    char const* lpszMenuName;
    char const* lpszClassName;
    HICON hIconSm;
};

// Fails (0, ERROR_CLASS_ALREADY_EXISTS) for a class name already registered
// with the same instance; names compare without regard to ASCII case.
ATOM RegisterClassExA(WNDCLASSEXA const* windowClass);
// Fails with ERROR_CLASS_DOES_NOT_EXIST, or ERROR_CLASS_HAS_WINDOWS while a
// window of the class exists.
BOOL UnregisterClassA(char const* className, HINSTANCE instance);

inline constexpr int GCL_HICON = -14;
inline constexpr int GCL_HCURSOR = -12;
inline constexpr int GCL_HICONSM = -34;
// Handles do not fit a LONG on this system: the class and window values are
// read and written pointer-sized. Returns the previous value.
LONG_PTR SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value);
LONG_PTR GetClassLongPtrA(HWND hwnd, int index);

// ---------------------------------------------------------------- windows
inline constexpr DWORD WS_OVERLAPPED = 0x00000000u;
inline constexpr DWORD WS_POPUP = 0x80000000u;
inline constexpr DWORD WS_CHILD = 0x40000000u;
inline constexpr DWORD WS_MINIMIZE = 0x20000000u;
inline constexpr DWORD WS_VISIBLE = 0x10000000u;
inline constexpr DWORD WS_DISABLED = 0x08000000u;
inline constexpr DWORD WS_MAXIMIZE = 0x01000000u;
inline constexpr DWORD WS_BORDER = 0x00800000u;
inline constexpr DWORD WS_DLGFRAME = 0x00400000u;
inline constexpr DWORD WS_CAPTION = 0x00C00000u;  // WS_BORDER | WS_DLGFRAME
inline constexpr DWORD WS_VSCROLL = 0x00200000u;
inline constexpr DWORD WS_HSCROLL = 0x00100000u;
inline constexpr DWORD WS_SYSMENU = 0x00080000u;
inline constexpr DWORD WS_THICKFRAME = 0x00040000u;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000u;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000u;
inline constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

inline constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001u;
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008u;
inline constexpr DWORD WS_EX_ACCEPTFILES = 0x00000010u;
inline constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080u;
inline constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100u;
inline constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200u;
inline constexpr DWORD WS_EX_STATICEDGE = 0x00020000u;
inline constexpr DWORD WS_EX_APPWINDOW = 0x00040000u;
inline constexpr DWORD WS_EX_LAYERED = 0x00080000u;

// lParam of WM_NCCREATE and WM_CREATE.
struct CREATESTRUCTA {
    void* lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    char const* lpszName;
    char const* lpszClass;
    DWORD dwExStyle;
};

inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// Sends WM_NCCREATE, WM_CREATE (-1 fails the creation: the window is destroyed
// and null returned), WM_SIZE and WM_MOVE; with WS_VISIBLE the window is shown
// and activated as by ShowWindow(SW_SHOW). Failures: ERROR_CANNOT_FIND_WND_CLASS,
// ERROR_INVALID_PARAMETER, ERROR_NOT_ENOUGH_MEMORY (SDL could not make the window).
HWND CreateWindowExA(DWORD exStyle, char const* className, char const* title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
// Deactivates the window if it is the active one (WM_ACTIVATE, WM_ACTIVATEAPP),
// then sends WM_DESTROY and WM_NCDESTROY and frees it. Only the owning thread
// may destroy a window (ERROR_ACCESS_DENIED); a dead handle gives
// ERROR_INVALID_WINDOW_HANDLE.
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsIconic(HWND hwnd);
// Finds a window by class name and/or title (either may be null). Windows of
// this process come first; a class held by another process gives a handle that
// stands for that process's window (IsWindow is TRUE; it cannot be destroyed).
HWND FindWindowA(char const* className, char const* title);
// Ours: takes the class on this desktop for this process in one step, before
// any window of it exists, so that of two processes started together exactly
// one gets it. TRUE when this process holds it now (also when no desktop or
// no runtime folder lets anyone mark it); FALSE (ERROR_ALREADY_EXISTS) when
// another process holds it: a window of the class, or its own claim. Held
// until ReleaseWindowClassClaim or the end of the process; meanwhile
// FindWindowA in other processes finds the class taken, in this one only
// real windows.
BOOL ClaimWindowClass(char const* className);
// Lets the claim go; windows of the class still open keep the class taken.
void ReleaseWindowClassClaim(char const* className);
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId);

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_MAXIMIZE = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWMINNOACTIVE = 7;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;
// Returns whether the window was visible before. Showing activates the window
// (except the NOACTIVATE / NA forms); minimising deactivates it and sends
// WM_SIZE(SIZE_MINIMIZED); restoring sends WM_SIZE(SIZE_RESTORED).
BOOL ShowWindow(HWND hwnd, int command);
// Sends WM_PAINT at once when an update region is pending.
BOOL UpdateWindow(HWND hwnd);
BOOL InvalidateRect(HWND hwnd, RECT const* rect, BOOL erase);
BOOL ValidateRect(HWND hwnd, RECT const* rect);

// Sends WM_SETTEXT; DefWindowProcA stores the text (code page 932) and shows it
// as the title (converted to UTF-8).
BOOL SetWindowTextA(HWND hwnd, char const* text);
int GetWindowTextA(HWND hwnd, char* buffer, int bufferSize);

inline constexpr int GWL_WNDPROC = -4;
inline constexpr int GWLP_WNDPROC = -4;
inline constexpr int GWLP_HINSTANCE = -6;
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWLP_USERDATA = -21;
// GWL_STYLE and GWL_EXSTYLE; a style change takes effect on the SDL window at
// once (frame, always-on-top, visibility). Returns the previous value; 0 with
// ERROR_INVALID_INDEX / ERROR_INVALID_WINDOW_HANDLE on failure.
LONG SetWindowLongA(HWND hwnd, int index, LONG value);
LONG GetWindowLongA(HWND hwnd, int index);
// GWLP_WNDPROC, GWLP_USERDATA, GWLP_HINSTANCE, and the two style indices.
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value);
LONG_PTR GetWindowLongPtrA(HWND hwnd, int index);

inline HWND const HWND_TOP = nullptr;
inline HWND const HWND_BOTTOM = reinterpret_cast<HWND>(static_cast<std::intptr_t>(1));
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-2));

inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOREDRAW = 0x0008;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_FRAMECHANGED = 0x0020;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;
inline constexpr UINT SWP_NOOWNERZORDER = 0x0200;

// Positions and sizes are of the whole window (frame included), in screen
// coordinates. WM_SIZE / WM_MOVE are sent when the client size / position
// changed. HWND_TOPMOST / HWND_NOTOPMOST set or clear WS_EX_TOPMOST.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL GetWindowRect(HWND hwnd, RECT* rect);
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL ClientToScreen(HWND hwnd, POINT* point);
BOOL ScreenToClient(HWND hwnd, POINT* point);
// The frame the given styles put around a client rectangle, from the fixed
// metrics of GetSystemMetrics (caption, fixed or sizing frame, border, client
// edge, menu bar).
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);
BOOL BringWindowToTop(HWND hwnd);

// The SDL_Window behind a window (null for none), for the graphics stand-in.
// A full-screen window is as large as the real desktop while its client
// rectangle is the display mode's: the picture is stretched over it, and mouse
// positions are mapped back the same way.
void* GetSdlWindow(HWND hwnd);
// A context on an SDL window must outlive neither the window nor its own
// resources: while held, a destroyed window's SDL window is only hidden, and
// it is destroyed with the last release.
void HoldSdlWindow(void* sdlWindow);
void ReleaseSdlWindow(void* sdlWindow);

// ---------------------------------------------------------------- activation
// The active window is the one of this program that has the focus. Changing it
// sends, to the window losing it, WM_ACTIVATE(WA_INACTIVE) then
// WM_ACTIVATEAPP(FALSE); to the window gaining it, WM_ACTIVATEAPP(TRUE) then
// WM_ACTIVATE(WA_ACTIVE). The high word of WM_ACTIVATE's wParam is nonzero
// while the window is minimised.
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();
HWND SetFocus(HWND hwnd);
HWND GetFocus();
// The desktop: a window of its own that is never destroyed and takes no messages.
HWND GetDesktopWindow();
BOOL AttachThreadInput(DWORD attachThreadId, DWORD toThreadId, BOOL attach);

// ---------------------------------------------------------------- system metrics and parameters
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CXVSCROLL = 2;
inline constexpr int SM_CYHSCROLL = 3;
inline constexpr int SM_CYCAPTION = 4;
inline constexpr int SM_CXBORDER = 5;
inline constexpr int SM_CYBORDER = 6;
inline constexpr int SM_CXDLGFRAME = 7;
inline constexpr int SM_CYDLGFRAME = 8;
inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;
inline constexpr int SM_CXCURSOR = 13;
inline constexpr int SM_CYCURSOR = 14;
inline constexpr int SM_CYMENU = 15;
inline constexpr int SM_CXFULLSCREEN = 16;
inline constexpr int SM_CYFULLSCREEN = 17;
inline constexpr int SM_CXMIN = 28;
inline constexpr int SM_CYMIN = 29;
inline constexpr int SM_CXSIZE = 30;
inline constexpr int SM_CYSIZE = 31;
inline constexpr int SM_CXFRAME = 32;
inline constexpr int SM_CYFRAME = 33;
inline constexpr int SM_CXFIXEDFRAME = SM_CXDLGFRAME;
inline constexpr int SM_CYFIXEDFRAME = SM_CYDLGFRAME;
inline constexpr int SM_CXSIZEFRAME = SM_CXFRAME;
inline constexpr int SM_CYSIZEFRAME = SM_CYFRAME;
inline constexpr int SM_CXEDGE = 45;
inline constexpr int SM_CYEDGE = 46;
inline constexpr int SM_CYSMCAPTION = 51;
inline constexpr int SM_CMONITORS = 80;
// The fixed frame metrics: border 1, fixed frame 3, sizing frame 4, client
// edge 2, caption 22, tool-window caption 16, menu bar 20. SM_CXSCREEN /
// SM_CYSCREEN: the current display mode (the desktop until ChangeDisplaySettingsA).
int GetSystemMetrics(int index);

inline constexpr UINT SPI_GETSCREENSAVEACTIVE = 0x0010;
inline constexpr UINT SPI_SETSCREENSAVEACTIVE = 0x0011;
inline constexpr UINT SPI_GETWORKAREA = 0x0030;
inline constexpr UINT SPI_GETFOREGROUNDLOCKTIMEOUT = 0x2000;
inline constexpr UINT SPI_SETFOREGROUNDLOCKTIMEOUT = 0x2001;
inline constexpr UINT SPIF_UPDATEINIFILE = 0x01;
inline constexpr UINT SPIF_SENDWININICHANGE = 0x02;
// SPI_SETSCREENSAVEACTIVE (uiParam TRUE/FALSE) switches the screen saver
// (SDL's own switch); SPI_GETSCREENSAVEACTIVE writes a BOOL to `param`;
// SPI_GETFOREGROUNDLOCKTIMEOUT writes a DWORD to `param`,
// SPI_SETFOREGROUNDLOCKTIMEOUT takes the value as `param` itself (a
// pointer-sized integer); SPI_GETWORKAREA writes the screen RECT.
BOOL SystemParametersInfoA(UINT action, UINT uiParam, void* param, UINT winIni);

// ---------------------------------------------------------------- cursor
inline char const* const IDC_ARROW = MAKEINTRESOURCEA(32512);
inline char const* const IDC_IBEAM = MAKEINTRESOURCEA(32513);
inline char const* const IDC_WAIT = MAKEINTRESOURCEA(32514);
inline char const* const IDC_CROSS = MAKEINTRESOURCEA(32515);
inline char const* const IDC_HAND = MAKEINTRESOURCEA(32649);
// System cursors (instance null) only; other names give null with ERROR_RESOURCE_NAME_NOT_FOUND.
HCURSOR LoadCursorA(HINSTANCE instance, char const* name);
// Returns the previous cursor; null hides the pointer over our windows.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// Raises or lowers the display counter and returns the new value; the pointer
// is shown while the counter is 0 or more (and a cursor is set).
int ShowCursor(BOOL show);
// Screen coordinates: the last position seen in mouse events or set here.
BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(int x, int y);
// Null frees the cursor. The rectangle is kept and the position clamped to it.
BOOL ClipCursor(RECT const* rect);
BOOL GetClipCursor(RECT* rect);

// ---------------------------------------------------------------- icons
inline char const* const IDI_APPLICATION = MAKEINTRESOURCEA(32512);
// Program icon resources. A program registers its icons (32-bit ARGB pixels,
// rows top-down) under their resource ids before asking for them.
void RegisterIconResource(int id, int width, int height, DWORD const* argbPixels);
// instance null: system icons (IDI_APPLICATION). Otherwise a registered
// program icon by id; null with ERROR_RESOURCE_TYPE_NOT_FOUND when there is none.
HICON LoadIconA(HINSTANCE instance, char const* name);

// ---------------------------------------------------------------- timers
// WM_TIMER is generated when the queue holds nothing else and the period has
// passed on timeGetTime (so a manual test clock drives it). With a procedure,
// DispatchMessageA calls it instead of the window procedure.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// ---------------------------------------------------------------- display modes
inline constexpr DWORD DM_BITSPERPEL = 0x00040000u;
inline constexpr DWORD DM_PELSWIDTH = 0x00080000u;
inline constexpr DWORD DM_PELSHEIGHT = 0x00100000u;
inline constexpr DWORD DM_DISPLAYFREQUENCY = 0x00400000u;

struct DEVMODEA {
    BYTE dmDeviceName[32];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    // The printer/position union of the desktop structure, kept for its size.
    BYTE dmUnion[16];
    short dmColor;
    short dmDuplex;
    short dmYResolution;
    short dmTTOption;
    short dmCollate;
    BYTE dmFormName[32];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFlags;
    DWORD dmDisplayFrequency;
    DWORD dmICMMethod;
    DWORD dmICMIntent;
    DWORD dmMediaType;
    DWORD dmDitherType;
    DWORD dmReserved1;
    DWORD dmReserved2;
    DWORD dmPanningWidth;
    DWORD dmPanningHeight;
};
static_assert(sizeof(DEVMODEA) == 156);

inline constexpr DWORD ENUM_CURRENT_SETTINGS = 0xFFFFFFFFu;
inline constexpr DWORD ENUM_REGISTRY_SETTINGS = 0xFFFFFFFEu;
inline constexpr DWORD CDS_UPDATEREGISTRY = 0x01;
inline constexpr DWORD CDS_TEST = 0x02;
inline constexpr DWORD CDS_FULLSCREEN = 0x04;
inline constexpr LONG DISP_CHANGE_SUCCESSFUL = 0;
inline constexpr LONG DISP_CHANGE_RESTART = 1;
inline constexpr LONG DISP_CHANGE_FAILED = -1;
inline constexpr LONG DISP_CHANGE_BADMODE = -2;
inline constexpr LONG DISP_CHANGE_BADFLAGS = -4;
inline constexpr LONG DISP_CHANGE_BADPARAM = -5;

// The fixed list of modes: 640x480, 800x600, 1024x768, 1280x720, 1280x960,
// 1280x1024, 1366x768, 1600x900, 1920x1080 and the desktop's own size, each at
// 16 and 32 bits and 60 Hz, none larger than the desktop. device must be null.
BOOL EnumDisplaySettingsA(char const* device, DWORD modeNumber, DEVMODEA* mode);
// A mode of the list becomes the current one (the screen size that
// GetSystemMetrics and GetDeviceCaps report, and the size a full-screen window
// covers); fields not named in dmFields keep the current values. Null mode
// restores the desktop. WM_DISPLAYCHANGE (bits, MAKELPARAM(width, height)) is
// sent to every window when the mode changes. CDS_TEST only checks.
LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags);

// ---------------------------------------------------------------- device contexts
inline constexpr int HORZRES = 8;
inline constexpr int VERTRES = 10;
inline constexpr int BITSPIXEL = 12;
inline constexpr int PLANES = 14;
inline constexpr int NUMCOLORS = 24;
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;
inline constexpr int VREFRESH = 116;
inline constexpr int DESKTOPHORZRES = 117;
inline constexpr int DESKTOPVERTRES = 118;

// hwnd null: the screen. The context stays valid until ReleaseDC.
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC dc);
// BITSPIXEL 32 (the display mode's bits once one was set; a test may report
// another depth), PLANES 1, HORZRES/VERTRES the screen, VREFRESH 60, LOGPIXELS 96.
int GetDeviceCaps(HDC dc, int index);
HWND WindowFromDC(HDC dc);

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};
// Takes the pending update region (its bounding rectangle) and validates it.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
BOOL EndPaint(HWND hwnd, PAINTSTRUCT const* paint);

inline constexpr int WHITE_BRUSH = 0;
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int NULL_BRUSH = 5;
HGDIOBJ GetStockObject(int object);
// Window contexts only record the fill (the picture itself is drawn by the
// graphics layer); returns 1.
int FillRect(HDC dc, RECT const* rect, HBRUSH brush);

// ---------------------------------------------------------------- message boxes
inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_OKCANCEL = 0x1;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
inline constexpr UINT MB_YESNOCANCEL = 0x3;
inline constexpr UINT MB_YESNO = 0x4;
inline constexpr UINT MB_RETRYCANCEL = 0x5;
inline constexpr UINT MB_ICONERROR = 0x10;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONWARNING = 0x30;
inline constexpr UINT MB_ICONINFORMATION = 0x40;
inline constexpr UINT MB_DEFBUTTON2 = 0x100;
inline constexpr UINT MB_SYSTEMMODAL = 0x1000;
inline constexpr UINT MB_TOPMOST = 0x40000;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Texts are code page 932. Shown as a modal window of our own, centred over
// the owner (or the screen), its text drawn with GDI's glyphs in the Japanese
// face fontconfig offers, so that it reads right whatever fonts the desktop
// has; the caption is its title. Lines break at "\n" and wrap at the box's
// width. Enter or Space answers the focused button (first the default: the
// first, or the second with MB_DEFBUTTON2; Tab, Shift+Tab, Left and Right move
// the focus), Esc and the close box Cancel, No of Yes/No, or the one button
// (nothing with Abort/Retry/Ignore); a click answers the button pressed and
// released. Keys answer as they come up, so the program finds them released.
// While the box is up the program's windows take no input (it is dropped);
// their other events wait for after, and the owner (else the window that was
// active) has the keyboard again once it is answered.
// A scripted answer (test side) is taken instead when one is queued. Where no
// box is shown (no display, the offscreen or dummy driver) and while the
// environment has VUN2_MESSAGEBOX_DEFAULT=1, the answer is the default
// button's. Once a termination signal has come, no box waits: one that is up,
// and any asked for later (not shown), answers as Esc would, else by default.
// 0 on bad arguments, and when a box should be shown but cannot be (a thread
// other than the one that runs the windows, no face, no window), with a line
// on standard error saying why.
int MessageBoxA(HWND owner, char const* text, char const* caption, UINT type);

// ---------------------------------------------------------------- clipboard
// The desktop's clipboard (SDL's), text only. CF_TEXT is code page 932 here,
// converted to and from the desktop's UTF-8. One window opens it at a time.
inline constexpr UINT CF_TEXT = 1;
inline constexpr UINT CF_BITMAP = 2;
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
// A global block of the text (GlobalLock, GlobalSize: the text and its
// terminator), owned by the clipboard; null when it holds no text or is not open.
HANDLE GetClipboardData(UINT format);
// Takes the global block (it then belongs to the clipboard); null on failure.
HANDLE SetClipboardData(UINT format, HANDLE block);

// ---------------------------------------------------------------- input method ("Imm32.dll")
// Typed text: the desktop's text input (SDL's text events, in UTF-8) reaches
// a window as WM_CHAR in code page 932, a double-byte character as two
// messages, lead byte first. TranslateMessage makes only the control
// characters (Enter, Backspace, Tab, Esc, Ctrl+letter), which the desktop does
// not send as text. Text input runs only while the input method is enabled
// for the window (WINNLSEnableIME; windows start with it enabled): a window
// with it disabled gets no printable characters, and the desktop's input
// method takes no keys from it.
//
// Each window has one input context. While the input method is enabled for
// the window (WINNLSEnableIME) and open, the desktop's composition (SDL's
// text-editing events) arrives as WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION
// and WM_IME_ENDCOMPOSITION, and a committed text as WM_IME_COMPOSITION with
// GCS_RESULTSTR; key-downs the input method takes while it composes come as
// VK_PROCESSKEY. ImmGetCompositionStringA answers as of the last
// WM_IME_COMPOSITION taken from the queue. Texts are code page 932; positions,
// clauses and attributes count bytes. The desktop gives the composition and
// its cursor only: one clause (two when it marks a part being converted),
// attributes from that part, and never a candidate list.
struct HIMC__;
using HIMC = HIMC__*;

inline constexpr UINT WM_IME_CHAR = 0x0286;
inline constexpr UINT VK_PROCESSKEY = 0xE5;

// WM_IME_COMPOSITION lParam flags, ImmGetCompositionStringA indices.
inline constexpr DWORD GCS_COMPREADSTR = 0x0001;
inline constexpr DWORD GCS_COMPSTR = 0x0008;
inline constexpr DWORD GCS_COMPATTR = 0x0010;
inline constexpr DWORD GCS_COMPCLAUSE = 0x0020;
inline constexpr DWORD GCS_CURSORPOS = 0x0080;
inline constexpr DWORD GCS_DELTASTART = 0x0100;
inline constexpr DWORD GCS_RESULTSTR = 0x0800;
inline constexpr DWORD SCS_SETSTR = GCS_COMPREADSTR | GCS_COMPSTR;
inline constexpr LONG IMM_ERROR_NODATA = -1;
inline constexpr LONG IMM_ERROR_GENERAL = -2;

// Attributes of composition bytes.
inline constexpr BYTE ATTR_INPUT = 0x00;
inline constexpr BYTE ATTR_TARGET_CONVERTED = 0x01;
inline constexpr BYTE ATTR_CONVERTED = 0x02;
inline constexpr BYTE ATTR_TARGET_NOTCONVERTED = 0x03;

// WM_IME_NOTIFY wParam.
inline constexpr WPARAM IMN_CHANGECANDIDATE = 0x0003;
inline constexpr WPARAM IMN_CLOSECANDIDATE = 0x0004;
inline constexpr WPARAM IMN_OPENCANDIDATE = 0x0005;
inline constexpr WPARAM IMN_SETCONVERSIONMODE = 0x0006;
inline constexpr WPARAM IMN_SETOPENSTATUS = 0x0008;
inline constexpr WPARAM IMN_SETCANDIDATEPOS = 0x0009;

// WM_IME_SETCONTEXT lParam: which of the input method's own windows to show.
inline constexpr LPARAM ISC_SHOWUICANDIDATEWINDOW = 0x00000001;
inline constexpr LPARAM ISC_SHOWUIALLCANDIDATEWINDOW = 0x0000000F;
inline constexpr LPARAM ISC_SHOWUICOMPOSITIONWINDOW = 0x80000000;

// ImmNotifyIME actions and their indices.
inline constexpr DWORD NI_COMPOSITIONSTR = 0x0015;
inline constexpr DWORD NI_SETCANDIDATE_PAGESTART = 0x0016;
inline constexpr DWORD NI_SETCANDIDATE_PAGESIZE = 0x0017;
inline constexpr DWORD CPS_COMPLETE = 0x0001;
inline constexpr DWORD CPS_CONVERT = 0x0002;
inline constexpr DWORD CPS_REVERT = 0x0003;
inline constexpr DWORD CPS_CANCEL = 0x0004;

inline constexpr DWORD IME_CMODE_ALPHANUMERIC = 0x0000;
inline constexpr DWORD IME_CMODE_NATIVE = 0x0001;
inline constexpr DWORD IME_SMODE_NONE = 0x0000;

// A candidate list: dwCount offsets (from the list's start) of zero-terminated
// strings follow the header.
struct CANDIDATELIST {
    DWORD dwSize;
    DWORD dwStyle;
    DWORD dwCount;
    DWORD dwSelection;
    DWORD dwPageStart;
    DWORD dwPageSize;
    DWORD dwOffset[1];
};
inline constexpr DWORD IME_CAND_READ = 0x0001;

// The window's context; null for a window of another thread or none.
HIMC ImmGetContext(HWND hwnd);
BOOL ImmReleaseContext(HWND hwnd, HIMC context);
BOOL ImmGetOpenStatus(HIMC context);
// Closing ends a composition the way a cancel does. WM_IME_NOTIFY(IMN_SETOPENSTATUS)
// is posted when the status changes.
BOOL ImmSetOpenStatus(HIMC context, BOOL open);
BOOL ImmGetConversionStatus(HIMC context, DWORD* conversion, DWORD* sentence);
// NI_COMPOSITIONSTR with CPS_CANCEL drops the composition (the desktop's
// too); CPS_COMPLETE commits it as a result. The candidate page settings are
// kept. Other actions: FALSE.
BOOL ImmNotifyIME(HIMC context, DWORD action, DWORD index, DWORD value);
// Bytes copied (or needed, with a buffer size of 0); GCS_CURSORPOS gives the
// cursor itself; IMM_ERROR_NODATA for an index it does not keep.
LONG ImmGetCompositionStringA(HIMC context, DWORD index, void* buffer, DWORD bufferBytes);
// The desktop's input method takes no text from a program: SCS_SETSTR
// fails (FALSE) and leaves the composition as it is.
BOOL ImmSetCompositionStringA(HIMC context, DWORD index, void const* composition, DWORD compositionBytes,
                              void const* reading, DWORD readingBytes);
// Bytes of the list (copied, or needed with a buffer size of 0); 0 when none is shown.
DWORD ImmGetCandidateListA(HIMC context, DWORD index, CANDIDATELIST* list, DWORD bufferBytes);

// ---------------------------------------------------------------- menus
// Menus keep their items for the program; the desktop shows no menu bar for
// them (SDL has none), so a window's client area does not change with SetMenu.
inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_SEPARATOR = 0x0800;
inline constexpr UINT MIIM_STATE = 0x0001;
inline constexpr UINT MIIM_ID = 0x0002;
inline constexpr UINT MIIM_SUBMENU = 0x0004;
inline constexpr UINT MIIM_TYPE = 0x0010;
inline constexpr UINT MIIM_STRING = 0x0040;
inline constexpr UINT MIIM_FTYPE = 0x0100;
inline constexpr UINT MFT_STRING = 0x0000;
inline constexpr UINT MFT_SEPARATOR = 0x0800;
inline constexpr UINT TB_DELETEBUTTON = WM_USER + 22;

struct MENUITEMINFOA {
    UINT cbSize;
    UINT fMask;
    UINT fType;
    UINT fState;
    UINT wID;
    HMENU hSubMenu;
    void* hbmpChecked;
    void* hbmpUnchecked;
    UINT_PTR dwItemData;
    char* dwTypeData;  // the text's buffer; cch its size, then the text's length
    UINT cch;
    void* hbmpItem;
};

HMENU CreateMenu();
HMENU CreatePopupMenu();
// MF_POPUP: idOrSubMenu is the sub-menu. Texts are code page 932.
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idOrSubMenu, char const* text);
// Destroys the menu and its sub-menus.
BOOL DestroyMenu(HMENU menu);
BOOL SetMenu(HWND hwnd, HMENU menu);
HMENU GetMenu(HWND hwnd);
int GetMenuItemCount(HMENU menu);
// By position only (byPosition TRUE); FALSE for a bad menu or position.
BOOL GetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOA* info);

// ---------------------------------------------------------------- dropped files (shell)
// Files dropped on a window that accepts them (DragAcceptFiles, or
// WS_EX_ACCEPTFILES) arrive as one WM_DROPFILES per drop, wParam the HDROP;
// paths in drive form ("Z:\home\..."), code page 932. A window that does not
// accept files gets nothing.
struct HDROP__;
using HDROP = HDROP__*;
void DragAcceptFiles(HWND hwnd, BOOL accept);
// index 0xFFFFFFFF: the number of files. A null buffer: the path's length
// without its terminator. Else the characters copied (cut to the buffer).
UINT DragQueryFileA(HDROP drop, UINT index, char* buffer, UINT bufferSize);
void DragFinish(HDROP drop);

// ---------------------------------------------------------------- libraries reached by name
// "User32.dll": WINNLSEnableIME, UpdateLayeredWindow (and the functions above).
// Switches the input method for the window on or off; returns the previous state.
BOOL WINNLSEnableIME(HWND hwnd, BOOL enable);
BOOL WINNLSGetEnableStatus(HWND hwnd);

struct BLENDFUNCTION {
    BYTE BlendOp;
    BYTE BlendFlags;
    BYTE SourceConstantAlpha;
    BYTE AlphaFormat;
};
inline constexpr DWORD ULW_COLORKEY = 0x1;
inline constexpr DWORD ULW_ALPHA = 0x2;
// Only windows with WS_EX_LAYERED accept it (else FALSE, ERROR_INVALID_PARAMETER);
// the picture itself is the graphics layer's.
BOOL UpdateLayeredWindow(HWND hwnd, HDC screenDc, POINT* position, SIZE* size, HDC sourceDc, POINT* sourcePosition,
                         COLORREF key, BLENDFUNCTION* blend, DWORD flags);

// "dwmapi.dll"
inline constexpr UINT DWM_EC_DISABLECOMPOSITION = 0;
inline constexpr UINT DWM_EC_ENABLECOMPOSITION = 1;
HRESULT DwmEnableComposition(UINT action);
HRESULT DwmIsCompositionEnabled(BOOL* enabled);
// "comctl32.dll"
void InitCommonControls();

// ---------------------------------------------------------------- the program's desktop
// Why no desktop could be opened for windows (for the user, UTF-8); empty while
// none was tried or one is open.
std::string GetVideoFailure();
// From now on SIGINT, SIGTERM and SIGHUP (unless ignored, as under nohup) ask
// the process's windows to close: WM_CLOSE is posted to each, as by its close
// box, at the next PeekMessageA of the thread that runs the windows. A second
// signal ends the process at once.
void CloseWindowsOnTerminationSignals();

// ---------------------------------------------------------------- errors of this layer
inline constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
inline constexpr DWORD ERROR_INVALID_INDEX = 1413;
inline constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
inline constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
inline constexpr DWORD ERROR_CLASS_HAS_WINDOWS = 1412;
inline constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
inline constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
inline constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

// ---------------------------------------------------------------- key state
// The key state as of the input messages this process has taken from its
// queues (GetKeyState, GetKeyboardState: high bit down, low bit toggled), and
// as input arrives (GetAsyncKeyState: 0x8000 down). Mouse buttons are keys 1,
// 2 and 4; shift, control and menu are kept per side (0xA0-0xA5) and as the pair.
SHORT GetKeyState(int virtualKey);
SHORT GetAsyncKeyState(int virtualKey);
BOOL GetKeyboardState(BYTE* state);

// Virtual-key codes the injection and the key messages use.
inline constexpr UINT VK_LBUTTON = 0x01;
inline constexpr UINT VK_RBUTTON = 0x02;
inline constexpr UINT VK_MBUTTON = 0x04;
inline constexpr UINT VK_BACK = 0x08;
inline constexpr UINT VK_TAB = 0x09;
inline constexpr UINT VK_RETURN = 0x0D;
inline constexpr UINT VK_SHIFT = 0x10;
inline constexpr UINT VK_CONTROL = 0x11;
inline constexpr UINT VK_MENU = 0x12;
inline constexpr UINT VK_PAUSE = 0x13;
inline constexpr UINT VK_ESCAPE = 0x1B;
inline constexpr UINT VK_SPACE = 0x20;
inline constexpr UINT VK_PRIOR = 0x21;
inline constexpr UINT VK_NEXT = 0x22;
inline constexpr UINT VK_END = 0x23;
inline constexpr UINT VK_HOME = 0x24;
inline constexpr UINT VK_LEFT = 0x25;
inline constexpr UINT VK_UP = 0x26;
inline constexpr UINT VK_RIGHT = 0x27;
inline constexpr UINT VK_DOWN = 0x28;
inline constexpr UINT VK_INSERT = 0x2D;
inline constexpr UINT VK_DELETE = 0x2E;
// '0'-'9' and 'A'-'Z' are their ASCII codes.
inline constexpr UINT VK_NUMPAD0 = 0x60;
inline constexpr UINT VK_F1 = 0x70;
inline constexpr UINT VK_F6 = 0x75;
inline constexpr UINT VK_F10 = 0x79;
inline constexpr UINT VK_F12 = 0x7B;
inline constexpr UINT VK_CAPITAL = 0x14;
inline constexpr UINT VK_KANA = 0x15;
inline constexpr UINT VK_KANJI = 0x19;
inline constexpr UINT VK_CONVERT = 0x1C;
inline constexpr UINT VK_NONCONVERT = 0x1D;
inline constexpr UINT VK_SNAPSHOT = 0x2C;
inline constexpr UINT VK_LWIN = 0x5B;
inline constexpr UINT VK_RWIN = 0x5C;
inline constexpr UINT VK_APPS = 0x5D;
inline constexpr UINT VK_NUMLOCK = 0x90;
inline constexpr UINT VK_SCROLL = 0x91;
inline constexpr UINT VK_LSHIFT = 0xA0;
inline constexpr UINT VK_RSHIFT = 0xA1;
inline constexpr UINT VK_LCONTROL = 0xA2;
inline constexpr UINT VK_RCONTROL = 0xA3;
inline constexpr UINT VK_LMENU = 0xA4;
inline constexpr UINT VK_RMENU = 0xA5;
inline constexpr UINT VK_OEM_102 = 0xE2;

}  // namespace platform
