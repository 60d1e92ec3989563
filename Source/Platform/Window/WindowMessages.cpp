// The message queues: peeking, posting, sending and dispatching, the key state
// and the default window procedure.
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

// ---------------------------------------------------------------- messages

BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    if (msg == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Desktop input is pumped before the lock is taken and before the searches, so the lookup
    // below starts from the newest events.
    PumpSdlEvents();
    auto& system = System();
    DWORD thread = GetCurrentThreadId();
    bool remove = (removeFlags & PM_REMOVE) != 0;
    {
        std::lock_guard lock(system.mutex);
        ThreadQueue& queue = QueueOf(thread);
        // Sources are tried in a fixed order: posted messages from the front, then quit, then
        // paint, then timers. A later source is reached only when nothing earlier matches the
        // window and filter.
        for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
            if (Matches(*it, hwnd, filterMin, filterMax)) {
                *msg = *it;
                // Without PM_REMOVE the message stays queued and the key tables are untouched, so
                // GetKeyState follows the messages a thread has taken, not those it has only
                // looked at.
                if (remove) {
                    queue.posted.erase(it);
                    UINT buttonVk = 0;
                    bool buttonDown = false;
                    // WM_CHAR lies numerically between the key messages, but its wParam is a
                    // character: 'a' is 0x61, which as a virtual key would mark VK_NUMPAD1 as
                    // down.
                    if (msg->message >= WM_KEYDOWN && msg->message <= WM_SYSKEYUP && msg->message != WM_CHAR &&
                        msg->message != WM_SYSCHAR) {
                        UINT vk = static_cast<UINT>(msg->wParam & 0xFF);
                        // An input method replaces the virtual key with VK_PROCESSKEY; the scan
                        // code in lParam still tells which key moved, so the table follows the
                        // real key.
                        if (vk == VK_PROCESSKEY) {
                            vk = VkOfScan(ScanOfKeyMessage(msg->lParam));
                        }
                        SetKeyState(system.syncKeyDown, system.syncKeyToggled, vk,
                                    SideVkOf(vk, ScanOfKeyMessage(msg->lParam)),
                                    msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN);
                    } else if (ButtonOfMessage(msg->message, buttonVk, buttonDown)) {
                        // Mouse buttons share the key table, so GetKeyState answers for them too,
                        // as of the last button message taken.
                        system.syncKeyDown[buttonVk] = buttonDown;
                    } else if (msg->message == WM_IME_COMPOSITION && Resolve(msg->hwnd) != nullptr &&
                               !msg->hwnd->ime.posted.empty()) {
                        // The context now answers as of this message.
                        msg->hwnd->ime.taken = std::move(msg->hwnd->ime.posted.front());
                        // One queued composition is used up for each WM_IME_COMPOSITION taken, so
                        // the two queues must be filled in step and in the same order.
                        msg->hwnd->ime.posted.pop_front();
                    }
                }
                return 1;
            }
        }
        // Quit is a flag, not a queued message, so posted messages that match come out first. A
        // peek for one particular window does not see it.
        if (queue.quit && (hwnd == nullptr || hwnd == HWND_THREAD_MESSAGES)) {
            MSG quit{nullptr, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0, timeGetTime(), system.cursorPos};
            if (Matches(quit, hwnd, filterMin, filterMax)) {
                *msg = quit;
                if (remove) {
                    queue.quit = false;
                }
                return 1;
            }
        }
        // WM_PAINT is made up from the pending flag. PM_REMOVE does not clear it, so a window that
        // never validates gets it again at each peek and keeps the timers below from being
        // reached.
        for (HWND w : system.windows) {
            if (w->thread != thread || !w->paintPending || (w->style & WS_VISIBLE) == 0 || w->minimized) {
                continue;
            }
            MSG paint{w, WM_PAINT, 0, 0, timeGetTime(), system.cursorPos};
            if (Matches(paint, hwnd, filterMin, filterMax)) {
                *msg = paint;  // stays until the window validates itself
                return 1;
            }
        }
        DWORD now = timeGetTime();
        for (auto& timer : system.timers) {
            // The signed difference survives the clock's wrap: due 0xFFFFFFF0 and now 0x10 give
            // 32, so the timer has expired; the reverse gives -32, so it has not. Comparing the
            // values directly would get both wrong.
            if (timer.thread != thread || static_cast<std::int32_t>(now - timer.due) < 0) {
                continue;
            }
            MSG tick{timer.hwnd, WM_TIMER, timer.id, reinterpret_cast<LPARAM>(timer.proc), now, system.cursorPos};
            if (Matches(tick, hwnd, filterMin, filterMax)) {
                *msg = tick;
                if (remove) {
                    // The next tick counts from now, not from the missed due time, so late timers
                    // do not fire in bursts: due at 1000, elapse 100, taken at 1350, next due at
                    // 1450.
                    timer.due = now + timer.elapse;
                }
                return 1;
            }
        }
    }
    return 0;
}

// ---------------------------------------------------------------- key state

SHORT GetKeyState(int virtualKey)
{
    auto& system = System();
    std::lock_guard lock(system.mutex);
    int const vk = virtualKey & 0xFF;
    // The high bit means down and makes the SHORT negative; the low bit is the toggle state.
    return static_cast<SHORT>((system.syncKeyDown[vk] ? 0x8000 : 0) | (system.syncKeyToggled[vk] ? 1 : 0));
}

// Reads the live table instead of the one PeekMessageA updates, so a key shows as down here while
// its message is still queued. The low bit is never set.
SHORT GetAsyncKeyState(int virtualKey)
{
    PumpSdlEvents();
    auto& system = System();
    std::lock_guard lock(system.mutex);
    return static_cast<SHORT>(system.keyDown[virtualKey & 0xFF] ? 0x8000 : 0);
}

// Gives the same answers as GetKeyState for all keys under one lock, so the snapshot is
// consistent. The caller's buffer must hold 256 bytes.
BOOL GetKeyboardState(BYTE* state)
{
    if (state == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto& system = System();
    std::lock_guard lock(system.mutex);
    for (int vk = 0; vk < 256; ++vk) {
        state[vk] = static_cast<BYTE>((system.syncKeyDown[vk] ? 0x80 : 0) | (system.syncKeyToggled[vk] ? 1 : 0));
    }
    return 1;
}

// Maps a key to its character on a US layout, or -1 when it has none. Caps lock is not considered.
int LayoutCharacter(UINT vk, bool shift, bool control)
{
    int ch = -1;
    if (vk >= 'A' && vk <= 'Z') {
        // Letter keys have the codes of the capitals. Control wins over shift: Ctrl+C is 0x43 -
        // 0x41 + 1 = 3.
        ch = control ? static_cast<int>(vk - 'A' + 1) : static_cast<int>(shift ? vk : vk + ('a' - 'A'));
    } else if (vk >= '0' && vk <= '9' && !control) {
        // Indexed by the digit, so Shift+2 gives '@'. A digit with control held falls through to
        // the switch, matches no case and stays -1.
        static constexpr char kShifted[] = ")!@#$%^&*(";
        ch = shift ? kShifted[vk - '0'] : static_cast<int>(vk);
    } else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) {
        ch = static_cast<int>('0' + vk - VK_NUMPAD0);
    } else {
        switch (vk) {
        case VK_SPACE: ch = ' '; break;
        case VK_RETURN: ch = control ? 10 : 13; break;
        case VK_BACK: ch = control ? 127 : 8; break;
        case VK_TAB: ch = 9; break;
        case VK_ESCAPE: ch = 27; break;
        case 0xBA: ch = shift ? ':' : ';'; break;
        case 0xBB: ch = shift ? '+' : '='; break;
        case 0xBC: ch = shift ? '<' : ','; break;
        case 0xBD: ch = shift ? '_' : '-'; break;
        case 0xBE: ch = shift ? '>' : '.'; break;
        case 0xBF: ch = shift ? '?' : '/'; break;
        case 0xC0: ch = shift ? '~' : '`'; break;
        case 0xDB: ch = control ? 27 : (shift ? '{' : '['); break;
        case 0xDC: ch = shift ? '|' : '\\'; break;
        case 0xDD: ch = shift ? '}' : ']'; break;
        case 0xDE: ch = shift ? '"' : '\''; break;
        case 0x6A: ch = '*'; break;
        case 0x6B: ch = '+'; break;
        case 0x6D: ch = '-'; break;
        case 0x6E: ch = '.'; break;
        case 0x6F: ch = '/'; break;
        default: break;
        }
    }
    return ch;
}

BOOL TranslateMessage(MSG const* msg)
{
    if (msg == nullptr || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) {
        return 0;
    }
    auto& system = System();
    UINT vk = static_cast<UINT>(msg->wParam) & 0xFF;
    // Printable characters come from the desktop's text input (WM_CHAR in
    // code page 932); the control characters, which it does not send, from here.
    int const ch = LayoutCharacter(vk, system.syncKeyDown[VK_SHIFT], system.syncKeyDown[VK_CONTROL]);
    // Enter (13) and Ctrl+Backspace (127) pass; the A key gives 97 and is left to the text input,
    // since posting it here as well would type it twice.
    if (ch < 0 || (ch >= 32 && ch != 127)) {
        return 0;
    }
    UINT message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    std::lock_guard lock(system.mutex);
    // The character goes to the queue of the window's own thread; a message without a live window
    // uses the caller's.
    DWORD thread = msg->hwnd != nullptr && Resolve(msg->hwnd) != nullptr ? msg->hwnd->thread : GetCurrentThreadId();
    // The character is the next message taken, ahead of input queued meanwhile.
    QueueOf(thread).posted.push_front({msg->hwnd, message, static_cast<WPARAM>(ch), msg->lParam, msg->time, msg->pt});
    return 1;
}

LRESULT DispatchMessageA(MSG const* msg)
{
    if (msg == nullptr) {
        return 0;
    }
    // PeekMessageA puts the timer's callback in lParam. This test precedes the null window check
    // because a timer with a callback needs no window.
    if (msg->message == WM_TIMER && msg->lParam != 0) {
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
        return 0;
    }
    if (msg->hwnd == nullptr) {
        return 0;
    }
    // The window may have been destroyed after its message was taken, so the handle is resolved
    // again before its procedure is called.
    HWND w = Resolve(msg->hwnd);
    if (w == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return w->proc(w, msg->message, msg->wParam, msg->lParam);
}

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto& system = System();
    std::lock_guard lock(system.mutex);
    // With a null window the message goes to the calling thread's own queue, and DispatchMessageA
    // will not deliver it to a window procedure.
    DWORD thread = GetCurrentThreadId();
    if (hwnd != nullptr) {
        HWND w = Resolve(hwnd);
        if (w == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        thread = w->thread;
    }
    QueueOf(thread).posted.push_back({hwnd, message, wParam, lParam, timeGetTime(), system.cursorPos});
    return 1;
}

// The thread id is not checked, so the call reports success for any value.
BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto& system = System();
    std::lock_guard lock(system.mutex);
    QueueOf(threadId).posted.push_back({nullptr, message, wParam, lParam, timeGetTime(), system.cursorPos});
    return 1;
}

// Only marks the calling thread's queue; a second call before the quit is taken replaces the exit
// code.
void PostQuitMessage(int exitCode)
{
    auto& system = System();
    std::lock_guard lock(system.mutex);
    ThreadQueue& queue = QueueOf(GetCurrentThreadId());
    queue.quit = true;
    queue.quitCode = exitCode;
}

// Calls the procedure directly on the caller's thread, past the queue, and returns its result. The
// mutex is not held here, so the procedure can post messages itself.
LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND w = Resolve(hwnd);
    if (w == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return w->proc(w, message, wParam, lParam);
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return proc != nullptr ? proc(hwnd, message, wParam, lParam) : 0;
}

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND w = Resolve(hwnd);
    if (w == nullptr) {
        return 0;
    }
    switch (message) {
    // Nonzero lets the window's creation continue.
    case WM_NCCREATE: return 1;
    case WM_CLOSE: DestroyWindow(w); return 0;
    case WM_SETTEXT: {
        auto text = reinterpret_cast<char const*>(lParam);
        w->title = text != nullptr ? text : "";
        if (w->sdl != nullptr) {
            SDL_SetWindowTitle(w->sdl, Cp932ToUtf8(w->title.c_str()).c_str());
        }
        return 1;
    }
    case WM_GETTEXT: {
        auto buffer = reinterpret_cast<char*>(lParam);
        if (buffer == nullptr || wParam == 0) {
            return 0;
        }
        // wParam is the buffer size with the terminator: size 4 and title "ABCDEF" copy three
        // bytes and return 3. The zero check above keeps the subtraction from wrapping.
        std::size_t n = std::min<std::size_t>(w->title.size(), wParam - 1);
        std::memcpy(buffer, w->title.data(), n);
        buffer[n] = '\0';
        return static_cast<LRESULT>(n);
    }
    // The empty begin and end pair validates the window; otherwise PeekMessageA would go on
    // returning WM_PAINT.
    case WM_PAINT: {
        PAINTSTRUCT paint;
        BeginPaint(w, &paint);
        EndPaint(w, &paint);
        return 0;
    }
    case WM_ERASEBKGND: {
        HBRUSH brush = w->cls->wc.hbrBackground;
        // Zero tells the caller that the background was not erased.
        if (brush == nullptr) {
            return 0;
        }
        RECT client{};
        GetClientRect(w, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
        return 1;
    }
    case WM_NCHITTEST: {
        // These are screen coordinates taken as signed values, since they can be negative on a
        // monitor left of or above the main one.
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        RECT client = ClientRectOnScreen(w);
        if (p.x >= client.left && p.x < client.right && p.y >= client.top && p.y < client.bottom) {
            return HTCLIENT;
        }
        if (p.x < w->rect.left || p.x >= w->rect.right || p.y < w->rect.top || p.y >= w->rect.bottom) {
            return HTNOWHERE;
        }
        // WS_CAPTION is made of two style bits, so the whole mask is compared; a window with just
        // a border has one of them and gets HTBORDER.
        return p.y < client.top && (w->style & WS_CAPTION) == WS_CAPTION ? HTCAPTION : HTBORDER;
    }
    case WM_SETCURSOR:
        if (static_cast<LRESULT>(static_cast<short>(LOWORD(static_cast<UINT_PTR>(lParam)))) == HTCLIENT &&
            w->cls->wc.hCursor != nullptr) {
            SetCursor(w->cls->wc.hCursor);
            return 1;
        }
        return 0;
    case WM_IME_COMPOSITION: {
        // A window that does not follow the composition gets its result as characters.
        if ((lParam & GCS_RESULTSTR) == 0) {
            return 0;
        }
        // This is the composition PeekMessageA moved into place when the message was removed from
        // the queue.
        std::string const& text = w->ime.taken.result;
        for (std::size_t i = 0; i < text.size(); ++i) {
            auto const lead = static_cast<unsigned char>(text[i]);
            WPARAM ch = lead;
            // A lead byte and its trail travel as one WM_IME_CHAR: 0x82 0xA0 becomes 0x82A0. A
            // lead byte at the very end is sent alone.
            if (IsDBCSLeadByte(lead) != 0 && i + 1 < text.size()) {
                ch = (ch << 8) | static_cast<unsigned char>(text[++i]);
            }
            PostMessageA(w, WM_IME_CHAR, ch, 1);
        }
        return 0;
    }
    case WM_IME_CHAR:
        // Splits the pair again, lead byte first: 0x82A0 becomes WM_CHAR 0x82, then 0xA0. The
        // order matters to a receiver that joins them.
        if ((wParam & 0xFF00) != 0) {
            PostMessageA(w, WM_CHAR, (wParam >> 8) & 0xFF, lParam);
        }
        PostMessageA(w, WM_CHAR, wParam & 0xFF, lParam);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits of wParam are reserved by the system and must be masked off before
        // comparing.
        switch (wParam & 0xFFF0) {
        // Sent through the window's own procedure, so the program can handle or refuse the close
        // before the default destroys the window.
        case SC_CLOSE: SendMessageA(w, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(w, SW_MINIMIZE); break;
        case SC_RESTORE: ShowWindow(w, SW_RESTORE); break;
        default: break;
        }
        return 0;
    default: return 0;
    }
}

}  // namespace platform
