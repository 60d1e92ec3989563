// The window stand-in's test side: injected user events, scripted message-box
// answers, desktop overrides and state queries.
// Included only by tests and benchmarks.
#pragma once

#include <string>
#include <vector>

#include "Window/Window.h"

namespace platform {

// Injected events go through the same road as SDL's own: they are taken by the
// next PeekMessageA on the window's thread, and may be injected from any thread.

// Focus: the window gains (true) or loses (false) the focus, as when the user
// switches programs. Under Xvfb there is no window manager to do it.
void TestInjectFocus(HWND hwnd, bool focused);
// The SDL video's own focus events are ignored while this is on (tests that
// must not be disturbed by the pointer of a real display).
void TestIgnoreSystemFocus(bool ignore);
// The user minimises (true) or restores (false) the window.
void TestInjectMinimize(HWND hwnd, bool minimized);
// The close box: WM_CLOSE is posted.
void TestInjectClose(HWND hwnd);
// Keys by virtual-key code (VK_*), with the scan code the platform gives it;
// VK_LSHIFT...VK_RMENU press one side of a shift, control or menu key.
void TestInjectKey(HWND hwnd, UINT virtualKey, bool down);
// Mouse, in client coordinates; button 1 left, 2 right, 3 middle.
void TestInjectMouseMove(HWND hwnd, int x, int y);
void TestInjectMouseButton(HWND hwnd, int button, bool down, int x, int y);
void TestInjectMouseWheel(HWND hwnd, int verticalDelta, int horizontalDelta);
// The user moves the window: its client area now starts at (x, y).
void TestInjectMove(HWND hwnd, int x, int y);

// The input method: clauses (byte offsets from 0 to the composition's
// length) and attributes (one a byte) that the desktop does not give, for the
// composition now and the next ones until it ends; and a candidate list
// (code page 932 texts; empty: the list closes). Window's own thread only.
void TestFeedImeClauses(HWND hwnd, std::vector<DWORD> clauses, std::vector<BYTE> attributes);
void TestShowImeCandidates(HWND hwnd, std::vector<std::string> const& candidates, int selection);

// Message boxes: answers taken in order by the next MessageBoxA calls, and the
// boxes shown (texts in code page 932).
struct TestMessageBox {
    std::string text;
    std::string caption;
    UINT type;
    int answer;
    bool unanswered = false;  // shown, and ended by the patience below or a termination signal
};
void TestScriptMessageBoxAnswers(std::vector<int> answers);
std::vector<TestMessageBox> TestTakeMessageBoxLog();

// The box on the screen now, as drawn: its X11 window (0 on other desktops),
// size, the face file and pixel size of its text, its lines (UTF-8) with the
// pen position each starts at (left edge, baseline), its buttons, the focused
// one, and the colours of the background and the text (0x00RRGGBB).
// Any thread; false while no box is shown.
struct TestShownMessageBox {
    unsigned long x11Window = 0;
    int width = 0;
    int height = 0;
    std::string fontFile;
    int pixelSize = 0;
    std::vector<std::string> lines;
    std::vector<POINT> lineOrigins;
    std::vector<RECT> buttons;
    int focus = 0;
    int held = 0;  // answering keys down since before it opened, not yet let go
    DWORD background = 0;
    DWORD ink = 0;
};
bool TestGetShownMessageBox(TestShownMessageBox* box);
// Boxes shown from now on answer with their default button after waiting this
// long (0, the default: they wait for the user), so that a test whose keys
// never arrive fails instead of hanging.
void TestSetMessageBoxPatience(int milliseconds);

// Desktop overrides (0: the real value): size, and the colour depth reported by
// GetDeviceCaps(BITSPIXEL) of the screen (24 to test the refusal of a 24-bit screen).
void TestSetDesktopSize(int width, int height);
void TestSetDesktopBits(int bits);

// Current cursor display counter, SetCursor cursor and screen-saver switch.
int TestGetCursorDisplayCount();
bool TestIsScreenSaverEnabled();
// Whether the SDL window currently shows full screen (borderless, desktop-sized).
bool TestIsFullScreen(HWND hwnd);
// Title as shown (UTF-8).
std::string TestGetShownTitle(HWND hwnd);
// The window's X11 window; 0 on other desktops.
unsigned long TestGetX11Window(HWND hwnd);

// Destroys every window of the calling thread, unregisters every class, empties
// the calling thread's queue and puts every switch and override back.
void TestResetWindows();

}  // namespace platform
