// Windows and classes, activation, painting, placing and timers; the SDL event
// road is in WindowEvents.cpp, the message queues in WindowMessages.cpp.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include <signal.h>
#include <unistd.h>

#include "Kernel/Kernel.h"
#include "Window/WindowInternal.h"
#include "Window/WindowTestHooks.h"

namespace platform {

// Indexing the map makes an empty queue for a thread that has none yet, so even a lookup may
// change the map. Take the system mutex first, as PostInput does.
ThreadQueue& QueueOf(DWORD thread)
{
    return System().queues[thread];
}

namespace {

bool IsOwnThread(HWND w) { return w->thread == GetCurrentThreadId(); }

// Delivers a message the system sends: at once on the window's thread,
// queued for a window of another thread.
LRESULT Deliver(HWND w, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (IsOwnThread(w)) {
        return SendMessageA(w, message, wParam, lParam);
    }
    PostMessageA(w, message, wParam, lParam);
    return 0;
}

}  // namespace

// Queues a message on the window's thread, stamped with the time and cursor position of this
// moment rather than those of the later read. The lock covers the cursor read and the push
// together. It reads w->thread without resolving, so w must be a live window.
void PostInput(HWND w, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto& system = System();
    std::lock_guard lock(system.mutex);
    MSG msg{w, message, wParam, lParam, timeGetTime(), system.cursorPos};
    QueueOf(w->thread).posted.push_back(msg);
}

namespace {

// ---------------------------------------------------------------- activation

void SendDeactivation(HWND old, HWND next)
{
    if (Resolve(old) == nullptr) {
        return;
    }
    // The high word of wParam carries the minimised flag, the low word the activation state;
    // lParam names the window on the other side of the change.
    Deliver(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, old->minimized ? 1 : 0), reinterpret_cast<LPARAM>(next));
    if (next == nullptr && Resolve(old) != nullptr) {
        Deliver(old, WM_ACTIVATEAPP, 0, 0);
    }
    if (Resolve(old) != nullptr) {
        Deliver(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(next), 0);
    }
}

// The counterpart of SendDeactivation: WM_ACTIVATEAPP comes first, and only when no window was
// active before. The old handle is passed on as a value and not read here, so it does no harm if
// that window died while it was being deactivated.
void SendActivation(HWND w, HWND old)
{
    if (old == nullptr && Resolve(w) != nullptr) {
        Deliver(w, WM_ACTIVATEAPP, 1, 0);
    }
    if (Resolve(w) != nullptr) {
        Deliver(w, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, w->minimized ? 1 : 0), reinterpret_cast<LPARAM>(old));
    }
    if (Resolve(w) != nullptr) {
        Deliver(w, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    }
}

}  // namespace

// Makes `w` the active window (null: the program loses the focus).
void ChangeActive(HWND w)
{
    auto& system = System();
    HWND old = system.active;
    if (old == w) {
        return;
    }
    // Stored before any message goes out, so handlers that ask for the active window see the new
    // one, and a nested call with the same window returns at once.
    system.active = w;
    if (old != nullptr) {
        SendDeactivation(old, w);
    }
    // A handler of the old window may have destroyed w or activated another window. Going on then
    // would tell w it is active when it is not.
    if (w != nullptr && Resolve(w) != nullptr && system.active == w) {
        SendActivation(w, old);
    }
}

// ---------------------------------------------------------------- painting

void Invalidate(HWND w, RECT const* rect, bool erase)
{
    RECT client{};
    // For a window that is gone this leaves the client at zeros, so the clipped area is empty and
    // the function returns before it touches w.
    GetClientRect(w, &client);
    RECT area = rect != nullptr ? *rect : client;
    area.left = std::max(area.left, client.left);
    area.top = std::max(area.top, client.top);
    area.right = std::min(area.right, client.right);
    area.bottom = std::min(area.bottom, client.bottom);
    if (area.right <= area.left || area.bottom <= area.top) {
        return;
    }
    // Pending areas merge into one bounding rectangle: {0, 0, 10, 10} and {20, 20, 30, 30} give
    // {0, 0, 30, 30}, including the space between them.
    if (w->paintPending) {
        w->updateRect.left = std::min(w->updateRect.left, area.left);
        w->updateRect.top = std::min(w->updateRect.top, area.top);
        w->updateRect.right = std::max(w->updateRect.right, area.right);
        w->updateRect.bottom = std::max(w->updateRect.bottom, area.bottom);
    } else {
        w->updateRect = area;
    }
    w->paintPending = true;
    // An erase request sticks: a later call without erase does not take it back. BeginPaint and
    // ValidateRect clear it.
    w->erase = w->erase || erase;
}

// ---------------------------------------------------------------- placing

// Moves and sizes the window (whole-window rectangle) and tells it what changed.
void PlaceWindow(HWND w, RECT const& rect)
{
    // Must be read before w->rect changes, since the messages below depend on comparing the old
    // client with the new one.
    RECT oldClient = ClientRectOnScreen(w);
    w->rect = rect;
    RECT client = ClientRectOnScreen(w);
    SyncSdlWindow(w);
    int width = client.right - client.left;
    int height = client.bottom - client.top;
    // A pure move sends no WM_SIZE and repaints nothing, and a minimised window gets no WM_SIZE
    // either. The SDL window is already synchronised here, so the handler meets the new size on
    // both sides.
    if (!w->minimized &&
        (width != oldClient.right - oldClient.left || height != oldClient.bottom - oldClient.top)) {
        Invalidate(w, nullptr, true);
        SendMessageA(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
    }
    // The WM_SIZE handler may have destroyed the window. The position compared and sent is that of
    // the client's corner, not the frame's.
    if (Resolve(w) != nullptr && (client.left != oldClient.left || client.top != oldClient.top)) {
        SendMessageA(w, WM_MOVE, 0, MAKELPARAM(client.left, client.top));
    }
}

// ---------------------------------------------------------------- shared helpers

WindowSystem& System()
{
    static WindowSystem* system = new WindowSystem;  // outlives every static destructor
    return *system;
}

// Returns the handle if it is a listed window, otherwise null. It compares pointers without
// reading through them, so a handle to a deleted window can be asked about. It takes the system
// mutex itself, and the code here calls it before locking, not inside a locked part.
HWND Resolve(HWND hwnd)
{
    if (hwnd == nullptr) {
        return nullptr;
    }
    auto& system = System();
    std::lock_guard lock(system.mutex);
    auto it = std::find(system.windows.begin(), system.windows.end(), hwnd);
    return it != system.windows.end() ? hwnd : nullptr;
}

// Measures the border by growing an empty rectangle, without a menu: left and top come out as zero
// or negative, right and bottom as zero or positive.
RECT FrameOf(DWORD style, DWORD exStyle)
{
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, style, 0, exStyle);
    return frame;
}

// Takes the border off the whole-window rectangle. With a frame of {-8, -31, 8, 8}, a window at
// {100, 100, 740, 580} has its client at {108, 131, 732, 572}. A window smaller than its border
// gets an empty client, never a negative size.
RECT ClientRectOnScreen(HWND w)
{
    RECT frame = FrameOf(w->style, w->exStyle);
    RECT client{w->rect.left - frame.left, w->rect.top - frame.top, w->rect.right - frame.right,
                w->rect.bottom - frame.bottom};
    client.right = std::max(client.right, client.left);
    client.bottom = std::max(client.bottom, client.top);
    return client;
}

// ---------------------------------------------------------------- classes

ATOM RegisterClassExA(WNDCLASSEXA const* windowClass)
{
    // The order of the tests matters: the name is read only after it is known to be neither null
    // nor a small integer posing as a pointer. Classes named by an atom are therefore refused.
    if (windowClass == nullptr || windowClass->cbSize != sizeof(WNDCLASSEXA) || windowClass->lpfnWndProc == nullptr ||
        windowClass->lpszClassName == nullptr || IS_INTRESOURCE(windowClass->lpszClassName) ||
        windowClass->lpszClassName[0] == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto& system = System();
    std::lock_guard lock(system.mutex);
    // The folded name is the key for registering, finding and removing, so two names that fold
    // alike count as the same class. The name as given is kept beside it.
    std::string folded = FoldClassName(windowClass->lpszClassName);
    if (system.classes.count(folded) != 0) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto record = std::make_unique<ClassRecord>();
    record->name = windowClass->lpszClassName;
    record->folded = folded;
    record->wc = *windowClass;
    // These pointers belong to the caller and may not outlive the call. The record keeps its own
    // copy of the class name and nothing of the menu name.
    record->wc.lpszClassName = nullptr;
    record->wc.lpszMenuName = nullptr;
    record->atom = system.nextAtom++;
    ATOM atom = record->atom;
    system.classes[folded] = std::move(record);
    return atom;
}

BOOL UnregisterClassA(char const* className, HINSTANCE)
{
    if (className == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto& system = System();
    std::lock_guard lock(system.mutex);
    auto it = system.classes.find(FoldClassName(className));
    if (it == system.classes.end()) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return 0;
    }
    // Windows point straight at the class record, and the erase below frees it. A class with
    // living windows must therefore stay.
    if (it->second->windowCount > 0) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return 0;
    }
    system.classes.erase(it);
    return 1;
}

// Changes a value of the class, so it affects every window of that class and not only hwnd.
// Returns the previous value; 0 can mean an error or simply that nothing was set before.
LONG_PTR SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value)
{
    HWND w = Resolve(hwnd);
    if (w == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    WNDCLASSEXA& wc = w->cls->wc;
    LONG_PTR old = 0;
    switch (index) {
    case GCL_HICON:
        old = reinterpret_cast<LONG_PTR>(wc.hIcon);
        wc.hIcon = reinterpret_cast<HICON>(value);
        break;
    case GCL_HICONSM:
        old = reinterpret_cast<LONG_PTR>(wc.hIconSm);
        wc.hIconSm = reinterpret_cast<HICON>(value);
        break;
    case GCL_HCURSOR:
        old = reinterpret_cast<LONG_PTR>(wc.hCursor);
        wc.hCursor = reinterpret_cast<HCURSOR>(value);
        // A cursor change needs no update of the windows, so it leaves before the icon pass below.
        return old;
    default: SetLastError(ERROR_INVALID_INDEX); return 0;
    }
    // The windows are collected under the lock and updated after it is released, so
    // ApplyWindowIcon does not run while the mutex is held.
    std::vector<HWND> same;
    {
        auto& system = System();
        std::lock_guard lock(system.mutex);
        for (HWND other : system.windows) {
            if (other->cls == w->cls) {
                same.push_back(other);
            }
        }
    }
    for (HWND other : same) {
        ApplyWindowIcon(other);
    }
    return old;
}

LONG_PTR GetClassLongPtrA(HWND hwnd, int index)
{
    HWND w = Resolve(hwnd);
    if (w == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (index) {
    case GCL_HICON: return reinterpret_cast<LONG_PTR>(w->cls->wc.hIcon);
    case GCL_HICONSM: return reinterpret_cast<LONG_PTR>(w->cls->wc.hIconSm);
    case GCL_HCURSOR: return reinterpret_cast<LONG_PTR>(w->cls->wc.hCursor);
    default: SetLastError(ERROR_INVALID_INDEX); return 0;
    }
}

// ---------------------------------------------------------------- windows

HWND CreateWindowExA(DWORD exStyle, char const* className, char const* title, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, void* param)
{
    if (className == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto& system = System();
    ClassRecord* cls = nullptr;
    {
        std::lock_guard lock(system.mutex);
        auto it = system.classes.find(FoldClassName(className));
        if (it == system.classes.end()) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        // The map holds each record by unique_ptr, so this address stays valid while other classes
        // come and go.
        cls = it->second.get();
    }
    if (!EnsureVideo()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // The default in x decides for both coordinates, and whatever y holds is ignored. Width
    // decides for height in the same way.
    if (x == CW_USEDEFAULT) {
        x = 64;
        y = 64;
    }
    if (width == CW_USEDEFAULT) {
        width = 640;
        height = 480;
    }
    auto* w = new HWND__;
    w->magic = kWindowMagic;
    w->ime.owner = w;
    w->cls = cls;
    w->proc = cls->wc.lpfnWndProc;
    w->instance = instance;
    // The window starts hidden and not minimised whatever the caller asked for. ShowWindow sets
    // WS_VISIBLE at the end, so that it sees a change and sends its messages.
    w->style = style & ~(WS_VISIBLE | WS_MINIMIZE);
    w->exStyle = exStyle;
    w->title = title != nullptr ? title : "";
    // Negative sizes count as 0, which keeps right and bottom from falling below left and top.
    w->rect = {x, y, x + std::max(width, 0), y + std::max(height, 0)};
    w->thread = GetCurrentThreadId();

    RECT client = ClientRectOnScreen(w);
    // On a real display the graphics layer draws with OpenGL into the window;
    // the headless drivers leave it to draw without one.
    Uint32 flags = SDL_WINDOW_HIDDEN | (HeadlessDriver() ? 0u : static_cast<Uint32>(SDL_WINDOW_OPENGL));
    // The SDL window gets at least one pixel each way, even where the client is empty. The
    // window's own rectangle keeps the true size.
    int cw = std::max(1, static_cast<int>(client.right - client.left));
    int ch = std::max(1, static_cast<int>(client.bottom - client.top));
    std::string shownTitle = Cp932ToUtf8(w->title.c_str());
    w->sdl = SDL_CreateWindow(shownTitle.c_str(), client.left, client.top, cw, ch, flags);
    if (w->sdl == nullptr) {
        // Drivers without OpenGL still give a window the software road can use.
        w->sdl = SDL_CreateWindow(shownTitle.c_str(), client.left, client.top, cw, ch, SDL_WINDOW_HIDDEN);
    }
    // The window is not listed yet and has had no message, so deleting the record is all the
    // cleanup needed.
    if (w->sdl == nullptr) {
        delete w;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    w->sdlId = SDL_GetWindowID(w->sdl);
    {
        // Listing must come before the first message: Resolve finds only listed windows, and the
        // checks after each message would otherwise take the new one for destroyed.
        std::lock_guard lock(system.mutex);
        system.windows.push_back(w);
        // The first window of a class takes the marker and DestroyWindow releases it with the last
        // one, so the count and the marker must change under the same lock.
        if (cls->windowCount++ == 0) {
            HoldClassMarker(cls);
        }
    }
    SyncSdlWindow(w);
    ApplyWindowIcon(w);
    ApplyTextInput();

    // The handlers get the style as the caller passed it, WS_VISIBLE included, and the position
    // and size with the defaults already filled in.
    CREATESTRUCTA create{param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style), title,
                         className, exStyle};
    // An answer of 0 refuses the window. If the handler has already destroyed it, the
    // DestroyWindow call finds nothing to resolve and does no second cleanup.
    if (SendMessageA(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)) == 0 || Resolve(w) == nullptr) {
        DestroyWindow(w);
        return nullptr;
    }
    // Here -1 is the refusal, unlike WM_NCCREATE, where it is 0. A WM_CREATE handler that returns
    // 0 accepts the window.
    if (SendMessageA(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1 || Resolve(w) == nullptr) {
        DestroyWindow(w);
        return nullptr;
    }
    // Measured again because the WM_CREATE handler may have moved or resized the window.
    client = ClientRectOnScreen(w);
    SendMessageA(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right - client.left, client.bottom - client.top));
    if (Resolve(w) != nullptr) {
        SendMessageA(w, WM_MOVE, 0, MAKELPARAM(client.left, client.top));
    }
    // Tests the style argument, because w->style had the visible bit taken out above.
    if (Resolve(w) != nullptr && (style & WS_VISIBLE) != 0) {
        ShowWindow(w, SW_SHOW);
    }
    return Resolve(w);
}

// Only the thread that made the window may destroy it. The order is hide, deactivate, notify, drop
// messages and input, unlist, and then free the SDL window and the record. The handle still
// resolves during WM_DESTROY and WM_NCDESTROY, so handlers can go on using it.
BOOL DestroyWindow(HWND hwnd)
{
    if (hwnd != nullptr && hwnd == ForeignWindow()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    HWND w = Resolve(hwnd);
    if (w == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (!IsOwnThread(w)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    // A handler that calls DestroyWindow again during the teardown gets success without starting a
    // second one, which would free the record twice.
    if (w->destroying) {
        return 1;
    }
    w->destroying = true;
    auto& system = System();
    if ((w->style & WS_VISIBLE) != 0) {
        w->style &= ~WS_VISIBLE;
        SyncSdlWindow(w);
    }
    if (system.active == w) {
        ChangeActive(nullptr);
    }
    SendMessageA(w, WM_DESTROY, 0, 0);
    SendMessageA(w, WM_NCDESTROY, 0, 0);
    // Comes after the last handler has run, so messages posted during WM_DESTROY and WM_NCDESTROY
    // are dropped as well.
    DropWindowMessages(w);
    ReleaseWindowInput(w);
    {
        std::lock_guard lock(system.mutex);
        // From here Resolve no longer finds the window, and other threads asking for the handle
        // get null.
        std::erase(system.windows, w);
        if (--w->cls->windowCount == 0) {
            ReleaseClassMarker(w->cls);
        }
        // A handler may have made the window active again during the teardown. The pointer is
        // cleared without messages, since the window can no longer take any.
        if (system.active == w) {
            system.active = nullptr;
        }
    }
    ApplyTextInput();
    if (w->sdl != nullptr) {
        std::unique_lock lock(system.mutex);
        // The hold check and the orphan entry share one lock, so ReleaseSdlWindow cannot drop the
        // last hold between them and leave the SDL window to nobody. The SDL calls follow after
        // unlocking.
        if (system.sdlHolds.count(w->sdl) != 0) {
            // A context on it still lives: it goes with the last hold.
            system.sdlOrphans.insert(w->sdl);
            lock.unlock();
            SDL_HideWindow(w->sdl);
        } else {
            lock.unlock();
            SDL_DestroyWindow(w->sdl);
        }
    }
    w->magic = 0;
    delete w;
    return 1;
}

// The handle FindWindowA gives for a class marker held elsewhere counts as a window here, though
// it is not in the list and Resolve does not know it.
BOOL IsWindow(HWND hwnd)
{
    if (hwnd != nullptr && hwnd == ForeignWindow()) {
        return 1;
    }
    return Resolve(hwnd) != nullptr ? 1 : 0;
}

BOOL IsWindowVisible(HWND hwnd)
{
    HWND w = Resolve(hwnd);
    return w != nullptr && (w->style & WS_VISIBLE) != 0 ? 1 : 0;
}

BOOL IsIconic(HWND hwnd)
{
    HWND w = Resolve(hwnd);
    return w != nullptr && w->minimized ? 1 : 0;
}

// Searches from the newest window to the oldest, so the latest match wins. A null class or title
// matches anything; the title must match exactly, while the class is compared in folded form.
// Windows being destroyed are passed over.
HWND FindWindowA(char const* className, char const* title)
{
    auto& system = System();
    std::string folded = className != nullptr ? FoldClassName(className) : std::string();
    {
        std::lock_guard lock(system.mutex);
        for (auto it = system.windows.rbegin(); it != system.windows.rend(); ++it) {
            HWND w = *it;
            if (w->destroying) {
                continue;
            }
            if (className != nullptr && w->cls->folded != folded) {
                continue;
            }
            if (title != nullptr && w->title != title) {
                continue;
            }
            return w;
        }
    }
    // Only a search by class alone can be answered from the marker, as it tells that the class is
    // in use but carries no title to compare.
    if (className != nullptr && title == nullptr && ClassMarkerHeldElsewhere(folded)) {
        return ForeignWindow();
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId)
{
    HWND w = Resolve(hwnd);
    if (w == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (processId != nullptr) {
        *processId = static_cast<DWORD>(::getpid());
    }
    return w->thread;
}

// Returns whether the window was visible before the call, not whether the call worked. SW_SHOWNA
// on a hidden window shows it without activating it; SW_SHOW on a minimised one leaves it
// minimised and inactive, as only SW_RESTORE and SW_SHOWNORMAL restore.
BOOL ShowWindow(HWND hwnd, int command)
{
    HWND w = Resolve(hwnd);
    if (w == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    BOOL wasVisible = (w->style & WS_VISIBLE) != 0 ? 1 : 0;
    switch (command) {
    case SW_HIDE:
        if (wasVisible) {
            w->style &= ~WS_VISIBLE;
            SyncSdlWindow(w);
            SendMessageA(w, WM_SHOWWINDOW, 0, 0);
            // The WM_SHOWWINDOW handler may already have destroyed the window or activated
            // another, and then the focus must be left alone.
            if (Resolve(w) != nullptr && System().active == w) {
                ChangeActive(nullptr);
            }
        }
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
        // Minimising a hidden window makes it visible in style first, without a WM_SHOWWINDOW.
        if (!wasVisible) {
            w->style |= WS_VISIBLE;
            SyncSdlWindow(w);
        }
        if (w->sdl != nullptr) {
            SDL_MinimizeWindow(w->sdl);
        }
        Minimize(w, true);
        break;
    default: {
        if (!wasVisible) {
            w->style |= WS_VISIBLE;
            SyncSdlWindow(w);
            SendMessageA(w, WM_SHOWWINDOW, 1, 0);
            if (Resolve(w) == nullptr) {
                return wasVisible;
            }
            // What was drawn before the window was hidden is not relied on: the whole client is
            // queued for painting with erase.
            Invalidate(w, nullptr, true);
        }
        bool restore = command == SW_RESTORE || command == SW_SHOWNORMAL;
        if (restore && w->minimized) {
            if (w->sdl != nullptr) {
                SDL_RestoreWindow(w->sdl);
            }
            Minimize(w, false);
        }
        bool activate = command != SW_SHOWNOACTIVATE && command != SW_SHOWNA;
        if (activate && Resolve(w) != nullptr && !w->minimized) {
            // SDL is asked to raise the window only on the video thread. From other threads the
            // active window still changes, only without the raise.
            if (w->sdl != nullptr && System().videoThread == GetCurrentThreadId()) {
                SDL_RaiseWindow(w->sdl);
            }
            ChangeActive(w);
        }
        break;
    }
    }
    return wasVisible;
}

// Paints at once instead of waiting for the message loop. A hidden window keeps its pending area
// for later, and one with nothing pending gets no message.
BOOL UpdateWindow(HWND hwnd)
{
    HWND w = Resolve(hwnd);
    if (w == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (w->paintPending && (w->style & WS_VISIBLE) != 0) {
        SendMessageA(w, WM_PAINT, 0, 0);
    }
    return 1;
}

BOOL InvalidateRect(HWND hwnd, RECT const* rect, BOOL erase)
{
    HWND w = Resolve(hwnd);
    if (w == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    Invalidate(w, rect, erase != 0);
    return 1;
}

// The rectangle is ignored: the whole pending area is dropped, even if the caller names only a
// part. The old updateRect may stay, because Invalidate overwrites it while nothing is pending.
BOOL ValidateRect(HWND hwnd, RECT const*)
{
    HWND w = Resolve(hwnd);
    if (w == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    w->paintPending = false;
    w->erase = false;
    return 1;
}

// Hands out the DC with the pending area and marks the window as painted. With nothing pending,
// rcPaint stays empty. The caller must end with EndPaint, which releases the DC.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint)
{
    HWND w = Resolve(hwnd);
    if (w == nullptr || paint == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::memset(paint, 0, sizeof(*paint));
    HDC dc = GetDC(w);
    dc->painting = true;
    paint->hdc = dc;
    if (w->paintPending) {
        paint->rcPaint = w->updateRect;
    }
    // Both flags are cleared before WM_ERASEBKGND is sent, so an invalidation made by that handler
    // counts as a new paint and is not lost.
    bool erase = w->erase;
    w->paintPending = false;
    w->erase = false;
    if (erase) {
        // fErase of 1 means the handler returned 0, so the background was not erased and the
        // painting code has to do it.
        paint->fErase = SendMessageA(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) == 0 ? 1 : 0;
    }
    return dc;
}

BOOL EndPaint(HWND hwnd, PAINTSTRUCT const* paint)
{
    if (paint == nullptr) {
        return 0;
    }
    ReleaseDC(hwnd, paint->hdc);
    return 1;
}

// The text travels as WM_SETTEXT, so the window procedure can change or refuse it. Null is sent as
// an empty string, which spares handlers a null check.
BOOL SetWindowTextA(HWND hwnd, char const* text)
{
    HWND w = Resolve(hwnd);
    if (w == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return SendMessageA(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text != nullptr ? text : "")) != 0 ? 1 : 0;
}

int GetWindowTextA(HWND hwnd, char* buffer, int bufferSize)
{
    HWND w = Resolve(hwnd);
    if (w == nullptr || buffer == nullptr || bufferSize <= 0) {
        SetLastError(w == nullptr ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return 0;
    }
    return static_cast<int>(SendMessageA(w, WM_GETTEXT, static_cast<WPARAM>(bufferSize), reinterpret_cast<LPARAM>(buffer)));
}

// Returns the previous value, so 0 may be an error or just an old value of 0. A new procedure
// takes effect with the next message; callers keep the returned one to chain to it.
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value)
{
    HWND w = Resolve(hwnd);
    if (w == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    LONG_PTR old = 0;
    switch (index) {
    case GWLP_WNDPROC:
        old = reinterpret_cast<LONG_PTR>(w->proc);
        // The procedure is what messages are sent to, so a null one is refused and the current one
        // stays.
        if (value == 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        w->proc = reinterpret_cast<WNDPROC>(value);
        return old;
    case GWLP_USERDATA:
        old = w->userData;
        w->userData = value;
        return old;
    case GWLP_HINSTANCE:
        old = reinterpret_cast<LONG_PTR>(w->instance);
        w->instance = reinterpret_cast<HINSTANCE>(value);
        return old;
    case GWL_STYLE: {
        old = static_cast<LONG>(w->style);
        DWORD style = static_cast<DWORD>(value);
        bool wasVisible = (w->style & WS_VISIBLE) != 0;
        // Minimised state is the system's, not a style one sets.
        w->style = (style & ~WS_MINIMIZE) | (w->style & WS_MINIMIZE);
        SyncSdlWindow(w);
        // Taking WS_VISIBLE away through the style hides the window without WM_SHOWWINDOW, but a
        // hidden window must not stay active.
        if (wasVisible && (w->style & WS_VISIBLE) == 0 && System().active == w) {
            ChangeActive(nullptr);
        }
        return old;
    }
    case GWL_EXSTYLE:
        old = static_cast<LONG>(w->exStyle);
        w->exStyle = static_cast<DWORD>(value);
        SyncSdlWindow(w);
        return old;
    default: SetLastError(ERROR_INVALID_INDEX); return 0;
    }
}

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index)
{
    HWND w = Resolve(hwnd);
    if (w == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_USERDATA: return w->userData;
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWL_STYLE: return static_cast<LONG>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG>(w->exStyle);
    default: SetLastError(ERROR_INVALID_INDEX); return 0;
    }
}

// Only the two style values fit in a LONG. The other entries can hold pointers, which this width
// would cut on a 64-bit build, so they are refused.
LONG SetWindowLongA(HWND hwnd, int index, LONG value)
{
    if (index != GWL_STYLE && index != GWL_EXSTYLE) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    return static_cast<LONG>(SetWindowLongPtrA(hwnd, index, static_cast<LONG_PTR>(static_cast<DWORD>(value))));
}

LONG GetWindowLongA(HWND hwnd, int index)
{
    if (index != GWL_STYLE && index != GWL_EXSTYLE) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    return static_cast<LONG>(GetWindowLongPtrA(hwnd, index));
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags)
{
    HWND w = Resolve(hwnd);
    if (w == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // Of the stacking orders only topmost and not topmost have an effect; other insertAfter values
    // change nothing. The bit is set before PlaceWindow, which synchronises the SDL window even
    // when neither position nor size changes.
    if ((flags & SWP_NOZORDER) == 0) {
        if (insertAfter == HWND_TOPMOST) {
            w->exStyle |= WS_EX_TOPMOST;
        } else if (insertAfter == HWND_NOTOPMOST) {
            w->exStyle &= ~WS_EX_TOPMOST;
        }
    }
    // Starts from the current rectangle and replaces only what the flags allow. {10, 20, 110, 70}
    // moved to 30, 40 gives {30, 40, 130, 90}; a size of 200 by 50 then gives {30, 40, 230, 90}.
    // The size step builds on the new corner, so it must come second.
    RECT rect = w->rect;
    if ((flags & SWP_NOMOVE) == 0) {
        rect = {x, y, x + (rect.right - rect.left), y + (rect.bottom - rect.top)};
    }
    if ((flags & SWP_NOSIZE) == 0) {
        rect.right = rect.left + std::max(width, 0);
        rect.bottom = rect.top + std::max(height, 0);
    }
    PlaceWindow(w, rect);
    if (Resolve(w) == nullptr) {
        return 1;
    }
    // If both flags are given, showing wins over hiding.
    if ((flags & SWP_SHOWWINDOW) != 0) {
        ShowWindow(w, (flags & SWP_NOACTIVATE) != 0 ? SW_SHOWNA : SW_SHOW);
    } else if ((flags & SWP_HIDEWINDOW) != 0) {
        ShowWindow(w, SW_HIDE);
    }
    return 1;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint)
{
    HWND w = Resolve(hwnd);
    if (w == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    BOOL result = SetWindowPos(w, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    // SetWindowPos repaints only when the client size changes; this also covers a pure move when
    // the caller asks for a repaint.
    if (repaint && Resolve(w) != nullptr) {
        Invalidate(w, nullptr, true);
    }
    return result;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect)
{
    HWND w = Resolve(hwnd);
    if (w == nullptr || rect == nullptr) {
        SetLastError(w == nullptr ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return 0;
    }
    *rect = w->rect;
    return 1;
}

// The corner is always 0, 0, so right and bottom are the width and height. A minimised window
// reports 0 by 0 although its stored rectangle keeps the full size.
BOOL GetClientRect(HWND hwnd, RECT* rect)
{
    HWND w = Resolve(hwnd);
    if (w == nullptr || rect == nullptr) {
        SetLastError(w == nullptr ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return 0;
    }
    RECT client = ClientRectOnScreen(w);
    *rect = {0, 0, w->minimized ? 0 : client.right - client.left, w->minimized ? 0 : client.bottom - client.top};
    return 1;
}

// Adds the client's corner on the screen: with the client at 108, 131 the point 10, 10 becomes
// 118, 141. ScreenToClient subtracts the same corner.
BOOL ClientToScreen(HWND hwnd, POINT* point)
{
    HWND w = Resolve(hwnd);
    if (w == nullptr || point == nullptr) {
        SetLastError(w == nullptr ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return 0;
    }
    RECT client = ClientRectOnScreen(w);
    point->x += client.left;
    point->y += client.top;
    return 1;
}

BOOL ScreenToClient(HWND hwnd, POINT* point)
{
    HWND w = Resolve(hwnd);
    if (w == nullptr || point == nullptr) {
        SetLastError(w == nullptr ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return 0;
    }
    RECT client = ClientRectOnScreen(w);
    point->x -= client.left;
    point->y -= client.top;
    return 1;
}

// A hidden or minimised window is neither raised nor activated, yet the call still reports
// success.
BOOL BringWindowToTop(HWND hwnd)
{
    HWND w = Resolve(hwnd);
    if (w == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if ((w->style & WS_VISIBLE) != 0 && !w->minimized) {
        if (w->sdl != nullptr && System().videoThread == GetCurrentThreadId()) {
            SDL_RaiseWindow(w->sdl);
        }
        ChangeActive(w);
    }
    return 1;
}

void* GetSdlWindow(HWND hwnd)
{
    HWND w = Resolve(hwnd);
    return w != nullptr ? w->sdl : nullptr;
}

// Keeps an SDL window alive past DestroyWindow. Holds are counted, so each one needs its own
// ReleaseSdlWindow.
void HoldSdlWindow(void* sdlWindow)
{
    auto& system = System();
    std::lock_guard lock(system.mutex);
    ++system.sdlHolds[sdlWindow];
}

// With two holds on a destroyed window, the first release only lowers the count to 1; the second
// removes the entry, finds the orphan and destroys the SDL window. If the window still lives there
// is no orphan, and DestroyWindow frees it later. A release without a hold does nothing.
void ReleaseSdlWindow(void* sdlWindow)
{
    auto& system = System();
    std::unique_lock lock(system.mutex);
    auto it = system.sdlHolds.find(sdlWindow);
    if (it == system.sdlHolds.end() || --it->second > 0) {
        return;
    }
    // The entry must go, not just reach 0, because DestroyWindow tests whether an entry exists.
    system.sdlHolds.erase(it);
    if (system.sdlOrphans.erase(sdlWindow) != 0) {
        lock.unlock();
        SDL_DestroyWindow(static_cast<SDL_Window*>(sdlWindow));
    }
}

// ---------------------------------------------------------------- activation

HWND SetActiveWindow(HWND hwnd)
{
    HWND w = Resolve(hwnd);
    HWND old = System().active;
    if (hwnd != nullptr && w == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (w != nullptr && ((w->style & WS_VISIBLE) == 0 || w->minimized)) {
        return old;
    }
    ChangeActive(w);
    return old;
}

HWND GetActiveWindow() { return System().active; }

BOOL SetForegroundWindow(HWND hwnd)
{
    HWND w = Resolve(hwnd);
    if (w == nullptr) {
        return 0;
    }
    if (w->minimized) {
        ShowWindow(w, SW_RESTORE);
    }
    if (w->sdl != nullptr && System().videoThread == GetCurrentThreadId()) {
        SDL_RaiseWindow(w->sdl);
    }
    // Restoring may already have activated the window, in which case this call returns without
    // sending the messages twice.
    ChangeActive(w);
    return 1;
}

HWND GetForegroundWindow() { return System().active; }

// The handle is a fixed marker, not a window record: it is not in the window list and must not be
// read through.
HWND GetDesktopWindow()
{
    static HWND__* const desktop = reinterpret_cast<HWND__*>(static_cast<std::uintptr_t>(0x10010));
    return desktop;
}

// There is no focus apart from activation, so giving a window the focus makes it the active one.
// Unlike in SetActiveWindow, null changes nothing here.
HWND SetFocus(HWND hwnd)
{
    HWND old = System().active;
    if (hwnd != nullptr && Resolve(hwnd) != nullptr && hwnd != old) {
        ChangeActive(hwnd);
    }
    return old;
}

HWND GetFocus() { return System().active; }

BOOL AttachThreadInput(DWORD, DWORD, BOOL) { return 1; }

// ---------------------------------------------------------------- timers

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc)
{
    if (hwnd != nullptr && Resolve(hwnd) == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    auto& system = System();
    std::lock_guard lock(system.mutex);
    // Intervals below 10 ms are raised, so an elapse of 0 ticks every 10 ms at most and not on
    // every pass.
    elapse = std::clamp<UINT>(elapse, 10, 0x7FFFFFFF);
    // The id the caller passed is ignored for a timer without a window, so each such call makes a
    // new timer.
    if (hwnd == nullptr) {
        id = system.nextTimerId++;
    }
    // A window timer belongs to the window's thread, even when another thread sets it.
    DWORD thread = hwnd != nullptr ? hwnd->thread : GetCurrentThreadId();
    DWORD due = timeGetTime() + elapse;
    for (auto& timer : system.timers) {
        if (timer.hwnd == hwnd && timer.id == id) {
            timer = {hwnd, id, elapse, proc, due, thread};
            return hwnd != nullptr ? 1 : id;
        }
    }
    system.timers.push_back({hwnd, id, elapse, proc, due, thread});
    return hwnd != nullptr ? 1 : id;
}

// Also removes WM_TIMER messages already waiting in any queue, so no old tick arrives after the
// call. The result tells only whether a timer was found, not whether messages were removed.
BOOL KillTimer(HWND hwnd, UINT_PTR id)
{
    auto& system = System();
    std::lock_guard lock(system.mutex);
    auto count = std::erase_if(system.timers, [&](Timer const& t) { return t.hwnd == hwnd && t.id == id; });
    // A tick already queued is not taken any more.
    for (auto& [thread, queue] : system.queues) {
        std::erase_if(queue.posted,
                      [&](MSG const& m) { return m.message == WM_TIMER && m.hwnd == hwnd && m.wParam == id; });
    }
    return count != 0 ? 1 : 0;
}

}  // namespace platform
