// The window stand-in's test side (WindowTestHooks.h): injected events, the
// input method's clauses and candidates, scripted message boxes and the
// desktop's reported size.
#include <SDL.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <utility>

#include "Gdi/GdiTestHooks.h"
#include "Kernel/Kernel.h"
#include "Window/WindowInternal.h"
#include "Window/WindowTestHooks.h"

// Last: it brings Xlib's macros.
#include <SDL_syswm.h>

namespace platform {

namespace {

// Carries out a test's requests in three ways. Simulated user events are packed into two integers
// and handed to Inject. Scripted answers, patience and desktop overrides are written into the
// shared record behind System(), while the queries read that record or the SDL window behind a
// handle. The input-method calls change the window's own HIMC__ and then post the message that
// announces the change. Handles go through Resolve first, and TestResetWindows clears the shared
// state between tests.
unsigned long X11WindowOf(SDL_Window* window)
{
    SDL_SysWMinfo info;
    return X11InfoOf(window, &info) ? info.info.x11.window : 0;
}

}  // namespace

void TestInjectFocus(HWND hwnd, bool focused) { Inject(hwnd, kInjectFocus, focused ? 1 : 0, 0); }

void TestIgnoreSystemFocus(bool ignore) { System().ignoreSystemFocus = ignore; }

void TestInjectMinimize(HWND hwnd, bool minimized) { Inject(hwnd, kInjectMinimize, minimized ? 1 : 0, 0); }

void TestInjectClose(HWND hwnd) { Inject(hwnd, kInjectClose, 0, 0); }

void TestInjectKey(HWND hwnd, UINT virtualKey, bool down)
{
    Inject(hwnd, kInjectKey, static_cast<int>(virtualKey), down ? 1 : 0);
}

void TestInjectMouseMove(HWND hwnd, int x, int y) { Inject(hwnd, kInjectMouseMove, x, y); }

void TestInjectMouseButton(HWND hwnd, int button, bool down, int x, int y)
{
    // The first value holds the button in its low byte and 0x100 for a press; the second holds x
    // in the low 16 bits and y above them. Left button down at (10, 20) gives 0x101 and 0x14000A.
    // Masking x keeps a negative one from overwriting y's half.
    Inject(hwnd, kInjectMouseButton, (button & 0xFF) | (down ? 0x100 : 0), (x & 0xFFFF) | (y << 16));
}

void TestInjectMouseWheel(HWND hwnd, int verticalDelta, int horizontalDelta)
{
    Inject(hwnd, kInjectWheel, verticalDelta, horizontalDelta);
}

void TestInjectMove(HWND hwnd, int x, int y) { Inject(hwnd, kInjectMove, x, y); }

bool TestIsFullScreen(HWND hwnd)
{
    HWND w = Resolve(hwnd);
    // SDL's desktop full-screen flag is made of several bits and includes plain
    // SDL_WINDOW_FULLSCREEN, so the whole mask is compared; a non-zero test would also accept the
    // plain mode.
    return w != nullptr && w->sdl != nullptr &&
           (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
}

std::string TestGetShownTitle(HWND hwnd)
{
    HWND w = Resolve(hwnd);
    return w != nullptr && w->sdl != nullptr ? SDL_GetWindowTitle(w->sdl) : "";
}

unsigned long TestGetX11Window(HWND hwnd)
{
    HWND w = Resolve(hwnd);
    return w != nullptr ? X11WindowOf(w->sdl) : 0;
}

void TestResetWindows()
{
    auto& system = System();
    DWORD thread = GetCurrentThreadId();
    // Takes one window a pass and searches afresh, because destroying a window can run its
    // procedure and change the list. The mutex is released before DestroyWindow for the same
    // reason. Windows already being destroyed are skipped, so the loop cannot keep picking them.
    for (;;) {
        HWND victim = nullptr;
        {
            std::lock_guard lock(system.mutex);
            for (HWND w : system.windows) {
                if (w->thread == thread && !w->destroying) {
                    victim = w;
                    break;
                }
            }
        }
        if (victim == nullptr) {
            break;
        }
        DestroyWindow(victim);
    }
    // Drained after the windows are gone, so that events their destruction caused are dropped too.
    // SDL events may be polled only on the thread that set up the video.
    if (system.videoReady && system.videoThread == thread) {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
        }
    }
    {
        std::lock_guard lock(system.mutex);
        system.queues.erase(thread);
        std::erase_if(system.timers, [thread](Timer const& t) { return t.thread == thread; });
        // A class that still has windows, such as another thread's, stays registered. erase
        // returns the next element, which keeps the iterator valid.
        for (auto it = system.classes.begin(); it != system.classes.end();) {
            it = it->second->windowCount == 0 ? system.classes.erase(it) : std::next(it);
        }
        system.active = nullptr;
        system.ignoreSystemFocus = false;
        system.messageBoxPatience = 0;
        system.mouseButtons = 0;
        std::fill(std::begin(system.keyDown), std::end(system.keyDown), false);
        std::fill(std::begin(system.syncKeyDown), std::end(system.syncKeyDown), false);
        std::fill(std::begin(system.keyToggled), std::end(system.keyToggled), false);
        std::fill(std::begin(system.syncKeyToggled), std::end(system.syncKeyToggled), false);
    }
    ResetSystemSide();
}

void TestFeedImeClauses(HWND hwnd, std::vector<DWORD> clauses, std::vector<BYTE> attributes)
{
    HWND w = Resolve(hwnd);
    if (w == nullptr) {
        return;
    }
    HIMC__& ime = w->ime;
    ime.fedClauses = std::move(clauses);
    ime.fedAttributes = std::move(attributes);
    // With no composition running, the fed data is only stored, ready for the next one; otherwise
    // the running one is described again and posted.
    if (ime.live.composition.empty()) {
        return;
    }
    Describe(ime, ime.live, ime.live.cursor, ime.live.cursor);
    PostComposition(w, ime.live, GCS_COMPSTR | GCS_COMPATTR | GCS_COMPCLAUSE | GCS_CURSORPOS);
}

void TestShowImeCandidates(HWND hwnd, std::vector<std::string> const& candidates, int selection)
{
    HWND w = Resolve(hwnd);
    if (w == nullptr) {
        return;
    }
    HIMC__& ime = w->ime;
    // Read before the clear, since it decides the notification: open for a new list, change for a
    // replaced one, close only if one was showing.
    bool const wasShown = !ime.candidates.empty();
    ime.candidates.clear();
    if (candidates.empty()) {
        if (wasShown) {
            PostNotify(w, IMN_CLOSECANDIDATE, 1);
        }
        return;
    }
    auto const count = static_cast<DWORD>(candidates.size());
    // CANDIDATELIST already has room for one offset, hence count - 1, which cannot wrap because an
    // empty list has returned above. For "A" and "BC" the texts start at 28 + 4 = 32 and 34, and
    // the total is 37 bytes with the terminators.
    std::size_t size = sizeof(CANDIDATELIST) + (count - 1) * sizeof(DWORD);
    std::vector<DWORD> offsets;
    for (auto const& text : candidates) {
        offsets.push_back(static_cast<DWORD>(size));
        size += text.size() + 1;
    }
    ime.candidates.assign(size, 0);
    CANDIDATELIST header{static_cast<DWORD>(size), IME_CAND_READ, count, static_cast<DWORD>(selection),
                         ime.pageStart, ime.pageSize, {0}};
    // Copies only the fields before dwOffset; the offsets, which may outnumber the header's single
    // slot, follow directly.
    std::memcpy(ime.candidates.data(), &header, offsetof(CANDIDATELIST, dwOffset));
    std::memcpy(ime.candidates.data() + offsetof(CANDIDATELIST, dwOffset), offsets.data(), count * sizeof(DWORD));
    for (DWORD i = 0; i < count; ++i) {
        std::memcpy(ime.candidates.data() + offsets[i], candidates[i].c_str(), candidates[i].size() + 1);
    }
    PostNotify(w, wasShown ? IMN_CHANGECANDIDATE : IMN_OPENCANDIDATE, 1);
}

void TestScriptMessageBoxAnswers(std::vector<int> answers)
{
    auto& system = System();
    std::lock_guard lock(system.mutex);
    // Replaces answers left over from an earlier script instead of adding to them.
    system.scriptedAnswers.assign(answers.begin(), answers.end());
}

std::vector<TestMessageBox> TestTakeMessageBoxLog()
{
    auto& system = System();
    std::lock_guard lock(system.mutex);
    return std::exchange(system.messageBoxLog, {});
}

bool TestGetShownMessageBox(TestShownMessageBox* box)
{
    auto& system = System();
    std::lock_guard lock(system.mutex);
    if (system.shownBox == nullptr) {
        return false;
    }
    *box = system.shownBoxView;
    // Filled in after the stored view is copied, which would otherwise overwrite both fields.
    box->fontFile = TestFontFile(system.shownBoxFont);
    box->x11Window = X11WindowOf(system.shownBox);
    return true;
}

void TestSetMessageBoxPatience(int milliseconds)
{
    auto& system = System();
    std::lock_guard lock(system.mutex);
    system.messageBoxPatience = std::max(0, milliseconds);
}

void TestSetDesktopSize(int width, int height)
{
    auto& system = System();
    std::lock_guard lock(system.mutex);
    // Both are set under one lock, so a reader holding it never sees a new width with an old
    // height.
    system.desktopWidthOverride = width;
    system.desktopHeightOverride = height;
}

void TestSetDesktopBits(int bits)
{
    auto& system = System();
    std::lock_guard lock(system.mutex);
    system.desktopBitsOverride = bits;
}

int TestGetCursorDisplayCount() { return System().cursorCount; }

bool TestIsScreenSaverEnabled() { return System().screenSaverEnabled; }

}  // namespace platform
