// Shared state of the window stand-in. Window fields are touched only by the
// window's own thread; the window list, classes, queues and timers are shared
// and guarded by the system mutex, which is never held while a window or
// timer procedure runs.
#pragma once

#include <SDL.h>
// Only the keys' names: Xlib's macros come with SDL_syswm.h, last where needed.
#include <X11/keysym.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Gdi/Font.h"
#include "Window/Window.h"
#include "Window/WindowTestHooks.h"

struct SDL_SysWMinfo;

namespace platform {

struct ClassRecord;

// What the input context shows of a composition.
struct ImeSnapshot {
    std::string composition;  // code page 932
    DWORD cursor = 0;         // bytes
    std::vector<BYTE> attributes;
    std::vector<DWORD> clauses;
    std::string result;
};

struct HIMC__ {
    HWND__* owner = nullptr;
    bool open = true;
    // The desktop's composition now; one snapshot for each WM_IME_COMPOSITION
    // in the queue; the one of the last WM_IME_COMPOSITION taken, which the
    // window's questions are answered from.
    ImeSnapshot live;
    std::deque<ImeSnapshot> posted;
    ImeSnapshot taken;
    // Clauses and attributes the test side gives the composition.
    std::vector<DWORD> fedClauses;
    std::vector<BYTE> fedAttributes;
    std::vector<BYTE> candidates;  // a CANDIDATELIST image; empty while none is shown
    DWORD pageStart = 0;
    DWORD pageSize = 9;
};

struct HDROP__ {
    std::vector<std::string> paths;  // drive form, code page 932
};

struct HWND__ {
    std::uint32_t magic = 0;
    struct ClassRecord* cls = nullptr;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    LONG_PTR userData = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::string title;
    RECT rect{};  // the whole window, screen coordinates
    DWORD thread = 0;
    SDL_Window* sdl = nullptr;
    std::uint32_t sdlId = 0;
    bool minimized = false;
    bool paintPending = false;
    bool erase = false;
    RECT updateRect{};
    bool destroying = false;
    bool imeEnabled = true;
    HIMC__ ime;
    HDROP__* drop = nullptr;  // files of a drop still coming
    HMENU menu = nullptr;
    bool foreign = false;
    // What was last given to SDL, so that only changes reach it.
    int shownApplied = -1;
    int fullApplied = -1;
    int borderApplied = -1;
    int topApplied = -1;
    RECT clientApplied{-1, -1, -1, -1};
};

struct HICON__ {
    int width = 0;
    int height = 0;
    std::vector<DWORD> pixels;
};

struct HCURSOR__ {
    int id = 0;
};

struct HDC__ {
    HWND hwnd = nullptr;
    bool painting = false;
};

inline constexpr std::uint32_t kWindowMagic = 0x57494E44u;

struct ClassRecord {
    std::string name;
    std::string folded;
    WNDCLASSEXA wc{};
    ATOM atom = 0;
    int windowCount = 0;
    // The locked marker file that tells other processes on the same desktop
    // that a window of the class exists.
    int marker = -1;
    std::string markerPath;
};

// A class's marker held by ClaimWindowClass rather than by a window.
struct ClassClaim {
    int marker = -1;
    std::string path;
};

struct ThreadQueue {
    std::deque<MSG> posted;
    bool quit = false;
    int quitCode = 0;
};

struct Timer {
    HWND hwnd;
    UINT_PTR id;
    UINT elapse;
    TIMERPROC proc;
    DWORD due;
    DWORD thread;
};

struct DisplayMode {
    int width;
    int height;
    int bits;
    int frequency;
};

struct WindowSystem {
    std::recursive_mutex mutex;
    std::map<std::string, std::unique_ptr<ClassRecord>> classes;  // by folded name
    std::vector<HWND> windows;                                     // in creation order
    std::map<DWORD, ThreadQueue> queues;
    std::vector<Timer> timers;
    ATOM nextAtom = 0xC000;
    UINT_PTR nextTimerId = 1;

    // SDL video: initialised on first need, by the thread that then pumps its events.
    bool videoReady = false;
    bool videoFailed = false;
    std::string videoFailure;  // why no desktop could be opened
    DWORD videoThread = 0;
    std::uint32_t injectEvent = 0;

    HWND active = nullptr;
    bool ignoreSystemFocus = false;

    // Classes this process has claimed on the desktop ahead of their windows
    // (ClaimWindowClass), by folded name.
    std::map<std::string, ClassClaim> claims;

    // SDL windows the graphics stand-in keeps past their window: holds on each,
    // and whether its window is gone (then it goes with the last hold).
    std::map<void*, int> sdlHolds;
    std::set<void*> sdlOrphans;

    // Display
    int desktopWidthOverride = 0;
    int desktopHeightOverride = 0;
    int desktopBitsOverride = 0;
    bool modeChanged = false;
    DisplayMode currentMode{};

    // Cursor
    int cursorCount = 0;
    HCURSOR cursor = nullptr;
    POINT cursorPos{};
    bool clipping = false;
    RECT clip{};
    UINT mouseButtons = 0;  // MK_ flags
    // Key and mouse-button state by virtual key: as input arrives (async) and
    // as input messages are taken from the queue (sync). The shift, control
    // and menu keys are kept per side (VK_LSHIFT...) and as the pair.
    bool keyDown[256] = {};
    bool syncKeyDown[256] = {};
    bool keyToggled[256] = {};
    bool syncKeyToggled[256] = {};

    bool screenSaverEnabled = true;
    DWORD foregroundLockTimeout = 200000;
    bool compositionEnabled = true;

    std::deque<int> scriptedAnswers;
    std::vector<TestMessageBox> messageBoxLog;
    // The message box on the screen, for the test side: its SDL window (null
    // while none is shown), what it shows and its font.
    SDL_Window* shownBox = nullptr;
    TestShownMessageBox shownBoxView;
    HFONT shownBoxFont = nullptr;
    // Milliseconds a box waits before its default button answers (0: it waits
    // for the user). Set only by the test side.
    int messageBoxPatience = 0;
};

WindowSystem& System();

// Window from a handle: null unless it is a live window of this process.
HWND Resolve(HWND hwnd);
// Starts SDL video when needed; false when there is no display to use.
bool EnsureVideo();
// SDL's offscreen or dummy driver: no real display behind the windows.
bool HeadlessDriver();
// The frame that the window's styles put around its client area.
RECT FrameOf(DWORD style, DWORD exStyle);
RECT ClientRectOnScreen(HWND w);
// Gives SDL what changed of the window's state (visibility, frame, size, place).
void SyncSdlWindow(HWND w);
bool IsFullScreenWindow(HWND w);
void SyncAllWindows();
// Screen size of the current display mode.
int ScreenWidth();
int ScreenHeight();
int DesktopBits();
void ApplyCursorVisibility();
void ApplyWindowIcon(HWND w);
void SendToAll(UINT message, WPARAM wParam, LPARAM lParam);
// Class names match without regard to the case of ASCII letters; the bytes of
// double-byte characters are kept as they are.
std::string FoldClassName(char const* name);
// Holds or releases the marker of a class on this desktop, for other processes.
void HoldClassMarker(ClassRecord* cls);
void ReleaseClassMarker(ClassRecord* cls);
// Whether another process holds a window of the class on this desktop.
bool ClassMarkerHeldElsewhere(std::string const& folded);
void ResetSystemSide();

// The desktop's text input and drops, from SDL's events.
void OnTextInput(HWND w, char const* utf8);
void OnTextEditing(HWND w, char const* utf8, int start, int length);
void OnDropFile(HWND w, char const* utf8Path);
void OnDropComplete(HWND w);
// A key-down the input method takes while it composes.
bool ImeTakesKeys(HWND w);
// The desktop's text input runs while the input method is enabled for some
// window, so that it takes no keys from a program that reads no text.
void ApplyTextInput();
// Ends the window's composition (the desktop's too), as a cancel does.
void CancelComposition(HWND w);
// The character a key types on the desktop's US layout, or -1.
int LayoutCharacter(UINT vk, bool shift, bool control);
// The virtual key of a scan code (bit 8: extended), or 0.
UINT VkOfScan(UINT scan);
// Releases a window's input context and drop.
void ReleaseWindowInput(HWND w);

// Events the test side injects: SDL user events of the window stand-in's own
// type, taken by the window's thread like the desktop's.
enum InjectKind : int {
    kInjectFocus = 1,
    kInjectMinimize,
    kInjectClose,
    kInjectKey,
    kInjectMouseMove,
    kInjectMouseButton,
    kInjectWheel,
    kInjectMove,
};
// Posts one for the window (a, b are packed into data2).
void Inject(HWND hwnd, int kind, int a, int b);
// The input method's messages to a window: a composition answered from
// `snapshot`, a notification.
void PostComposition(HWND w, ImeSnapshot snapshot, LPARAM flags);
void PostNotify(HWND w, WPARAM command, LPARAM value);
// The composition's clauses and attributes: what the test side gave, else
// one clause, split around the part the desktop marks as being converted.
void Describe(HIMC__ const& ime, ImeSnapshot& next, DWORD markStart, DWORD markEnd);

// A message box's buttons, in order: the answer and the label (UTF-8).
struct BoxButton {
    int answer;
    char const* label;
};
// Shows a modal box of our own over `owner` (or the screen) and waits for an
// answer: the button clicked, Enter or Space on the focused one (first the
// default), Esc or the close box for `escapeIndex` (kNoEscape: they do
// nothing). 0 when no box can be shown, which a line on standard error
// tells. `unanswered`: the test side's patience ran out, or a termination
// signal ended the wait.
inline constexpr std::size_t kNoEscape = static_cast<std::size_t>(-1);
int ShowMessageBox(HWND owner, std::string const& text, std::string const& caption,
                   std::vector<BoxButton> const& buttons, std::size_t defaultIndex, std::size_t escapeIndex,
                   bool& unanswered);
// Holds back the descriptor that a box's face takes when no other is free
// (once video has started, and again after each box).
void HoldMessageBoxDescriptor();
// Keys and mouse buttons that reach no window while a box holds the input:
// the key and button state follows them all the same.
void FollowUndeliveredInput(SDL_Event const& event);
// The keys that answer a message box as they come up: Return, keypad Enter
// and Space take the focused button, Escape the Esc answer. `keysym` is the
// key's name on the X server, which is asked whether a key is down.
struct AnsweringKey {
    SDL_Scancode scancode;
    unsigned long keysym;
    bool escape;
};
inline constexpr AnsweringKey kAnsweringKeys[] = {
    {SDL_SCANCODE_RETURN, XK_Return, false},
    {SDL_SCANCODE_KP_ENTER, XK_KP_Enter, false},
    {SDL_SCANCODE_SPACE, XK_space, false},
    {SDL_SCANCODE_ESCAPE, XK_Escape, true},
};
// The answering key of a scancode; null for any other key.
AnsweringKey const* FindAnsweringKey(SDL_Scancode key);
// Whether the desktop has each of `keys` down now, one query for all (Unknown
// for keys that answer no box, and off X). SDL forgets a held key when the
// focus moves between our windows; the X server does not.
enum class DesktopKey { Unknown, Up, Down };
std::vector<DesktopKey> DesktopKeys(SDL_Window* window, std::vector<SDL_Scancode> const& keys);
// What SDL knows of a window on its X display (SDL_syswm.h); false for no
// window and off X.
bool X11InfoOf(SDL_Window* window, SDL_SysWMinfo* info);

// Shared by the window files: the queues, activation, painting and placing
// (WindowCore.cpp), the event road (WindowEvents.cpp), the key state and
// message filters (WindowMessages.cpp).
ThreadQueue& QueueOf(DWORD thread);
void PostInput(HWND w, UINT message, WPARAM wParam, LPARAM lParam);
// Makes `w` the active window (null: the program loses the focus).
void ChangeActive(HWND w);
void Invalidate(HWND w, RECT const* rect, bool erase);
// Moves and sizes the window (whole-window rectangle) and tells it what changed.
void PlaceWindow(HWND w, RECT const& rect);
// The side of a shift, control or menu key, from its scan code; 0 for other keys.
UINT SideVkOf(UINT vk, UINT scan);
// The scan code (bit 8: extended) that a key message's lParam carries.
UINT ScanOfKeyMessage(LPARAM lParam);
// One key of a state (async or sync) goes down or up; a key-down that finds
// the key up flips its toggle. A sided key also sets its pair's state.
void SetKeyState(bool* down, bool* toggled, UINT vk, UINT side, bool isDown);
// A mouse-button message taken from the queue: its button's virtual key and whether it is down.
bool ButtonOfMessage(UINT message, UINT& vk, bool& down);
void Minimize(HWND w, bool minimized);
void PumpSdlEvents();
// A termination signal has come: from then on no box waits for the player.
bool TerminationSignalled();
bool Matches(MSG const& msg, HWND filter, UINT filterMin, UINT filterMax);
// Stands for a window that another process holds.
HWND ForeignWindow();
void DropWindowMessages(HWND w);

}  // namespace platform
