// Windows, classes, the per-thread message queues and the SDL event road.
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

namespace {

void* Pack(int a, int b)
{
    auto value = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) | static_cast<std::uint32_t>(b);
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(value));
}

void Unpack(void* packed, int& a, int& b)
{
    auto value = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(packed));
    a = static_cast<int>(static_cast<std::uint32_t>(value >> 32));
    b = static_cast<int>(static_cast<std::uint32_t>(value));
}

ThreadQueue& QueueOf(DWORD thread)
{
    return System().queues[thread];
}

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

void PostInput(HWND w, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto& system = System();
    std::lock_guard lock(system.mutex);
    MSG msg{w, message, wParam, lParam, timeGetTime(), system.cursorPos};
    QueueOf(w->thread).posted.push_back(msg);
}

// ---------------------------------------------------------------- activation

void SendDeactivation(HWND old, HWND next)
{
    if (Resolve(old) == nullptr) {
        return;
    }
    Deliver(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, old->minimized ? 1 : 0), reinterpret_cast<LPARAM>(next));
    if (next == nullptr && Resolve(old) != nullptr) {
        Deliver(old, WM_ACTIVATEAPP, 0, 0);
    }
    if (Resolve(old) != nullptr) {
        Deliver(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(next), 0);
    }
}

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

// Makes `w` the active window (null: the program loses the focus).
void ChangeActive(HWND w)
{
    auto& system = System();
    HWND old = system.active;
    if (old == w) {
        return;
    }
    system.active = w;
    if (old != nullptr) {
        SendDeactivation(old, w);
    }
    if (w != nullptr && Resolve(w) != nullptr && system.active == w) {
        SendActivation(w, old);
    }
}

// ---------------------------------------------------------------- painting

void Invalidate(HWND w, RECT const* rect, bool erase)
{
    RECT client{};
    GetClientRect(w, &client);
    RECT area = rect != nullptr ? *rect : client;
    area.left = std::max(area.left, client.left);
    area.top = std::max(area.top, client.top);
    area.right = std::min(area.right, client.right);
    area.bottom = std::min(area.bottom, client.bottom);
    if (area.right <= area.left || area.bottom <= area.top) {
        return;
    }
    if (w->paintPending) {
        w->updateRect.left = std::min(w->updateRect.left, area.left);
        w->updateRect.top = std::min(w->updateRect.top, area.top);
        w->updateRect.right = std::max(w->updateRect.right, area.right);
        w->updateRect.bottom = std::max(w->updateRect.bottom, area.bottom);
    } else {
        w->updateRect = area;
    }
    w->paintPending = true;
    w->erase = w->erase || erase;
}

// ---------------------------------------------------------------- placing

// Moves and sizes the window (whole-window rectangle) and tells it what changed.
void PlaceWindow(HWND w, RECT const& rect)
{
    RECT oldClient = ClientRectOnScreen(w);
    w->rect = rect;
    RECT client = ClientRectOnScreen(w);
    SyncSdlWindow(w);
    int width = client.right - client.left;
    int height = client.bottom - client.top;
    if (!w->minimized &&
        (width != oldClient.right - oldClient.left || height != oldClient.bottom - oldClient.top)) {
        Invalidate(w, nullptr, true);
        SendMessageA(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
    }
    if (Resolve(w) != nullptr && (client.left != oldClient.left || client.top != oldClient.top)) {
        SendMessageA(w, WM_MOVE, 0, MAKELPARAM(client.left, client.top));
    }
}

// ---------------------------------------------------------------- input

struct KeyInfo {
    SDL_Scancode scancode;
    UINT vk;
    UINT scan;  // the keyboard's own code (set 1), bit 8 = extended key
};

constexpr KeyInfo kKeys[] = {
    {SDL_SCANCODE_ESCAPE, VK_ESCAPE, 0x01},  {SDL_SCANCODE_1, '1', 0x02},
    {SDL_SCANCODE_2, '2', 0x03},             {SDL_SCANCODE_3, '3', 0x04},
    {SDL_SCANCODE_4, '4', 0x05},             {SDL_SCANCODE_5, '5', 0x06},
    {SDL_SCANCODE_6, '6', 0x07},             {SDL_SCANCODE_7, '7', 0x08},
    {SDL_SCANCODE_8, '8', 0x09},             {SDL_SCANCODE_9, '9', 0x0A},
    {SDL_SCANCODE_0, '0', 0x0B},             {SDL_SCANCODE_MINUS, 0xBD, 0x0C},
    {SDL_SCANCODE_EQUALS, 0xBB, 0x0D},       {SDL_SCANCODE_BACKSPACE, VK_BACK, 0x0E},
    {SDL_SCANCODE_TAB, VK_TAB, 0x0F},        {SDL_SCANCODE_Q, 'Q', 0x10},
    {SDL_SCANCODE_W, 'W', 0x11},             {SDL_SCANCODE_E, 'E', 0x12},
    {SDL_SCANCODE_R, 'R', 0x13},             {SDL_SCANCODE_T, 'T', 0x14},
    {SDL_SCANCODE_Y, 'Y', 0x15},             {SDL_SCANCODE_U, 'U', 0x16},
    {SDL_SCANCODE_I, 'I', 0x17},             {SDL_SCANCODE_O, 'O', 0x18},
    {SDL_SCANCODE_P, 'P', 0x19},             {SDL_SCANCODE_LEFTBRACKET, 0xDB, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0xDD, 0x1B}, {SDL_SCANCODE_RETURN, VK_RETURN, 0x1C},
    {SDL_SCANCODE_LCTRL, VK_CONTROL, 0x1D},  {SDL_SCANCODE_A, 'A', 0x1E},
    {SDL_SCANCODE_S, 'S', 0x1F},             {SDL_SCANCODE_D, 'D', 0x20},
    {SDL_SCANCODE_F, 'F', 0x21},             {SDL_SCANCODE_G, 'G', 0x22},
    {SDL_SCANCODE_H, 'H', 0x23},             {SDL_SCANCODE_J, 'J', 0x24},
    {SDL_SCANCODE_K, 'K', 0x25},             {SDL_SCANCODE_L, 'L', 0x26},
    {SDL_SCANCODE_SEMICOLON, 0xBA, 0x27},    {SDL_SCANCODE_APOSTROPHE, 0xDE, 0x28},
    {SDL_SCANCODE_GRAVE, 0xC0, 0x29},        {SDL_SCANCODE_LSHIFT, VK_SHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0xDC, 0x2B},    {SDL_SCANCODE_Z, 'Z', 0x2C},
    {SDL_SCANCODE_X, 'X', 0x2D},             {SDL_SCANCODE_C, 'C', 0x2E},
    {SDL_SCANCODE_V, 'V', 0x2F},             {SDL_SCANCODE_B, 'B', 0x30},
    {SDL_SCANCODE_N, 'N', 0x31},             {SDL_SCANCODE_M, 'M', 0x32},
    {SDL_SCANCODE_COMMA, 0xBC, 0x33},        {SDL_SCANCODE_PERIOD, 0xBE, 0x34},
    {SDL_SCANCODE_SLASH, 0xBF, 0x35},        {SDL_SCANCODE_RSHIFT, VK_SHIFT, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x6A, 0x37},  {SDL_SCANCODE_LALT, VK_MENU, 0x38},
    {SDL_SCANCODE_SPACE, VK_SPACE, 0x39},    {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL, 0x3A},
    {SDL_SCANCODE_F1, VK_F1, 0x3B},          {SDL_SCANCODE_F2, VK_F1 + 1, 0x3C},
    {SDL_SCANCODE_F3, VK_F1 + 2, 0x3D},      {SDL_SCANCODE_F4, VK_F1 + 3, 0x3E},
    {SDL_SCANCODE_F5, VK_F1 + 4, 0x3F},      {SDL_SCANCODE_F6, VK_F1 + 5, 0x40},
    {SDL_SCANCODE_F7, VK_F1 + 6, 0x41},      {SDL_SCANCODE_F8, VK_F1 + 7, 0x42},
    {SDL_SCANCODE_F9, VK_F1 + 8, 0x43},      {SDL_SCANCODE_F10, VK_F1 + 9, 0x44},
    {SDL_SCANCODE_KP_7, VK_NUMPAD0 + 7, 0x47}, {SDL_SCANCODE_KP_8, VK_NUMPAD0 + 8, 0x48},
    {SDL_SCANCODE_KP_9, VK_NUMPAD0 + 9, 0x49}, {SDL_SCANCODE_KP_MINUS, 0x6D, 0x4A},
    {SDL_SCANCODE_KP_4, VK_NUMPAD0 + 4, 0x4B}, {SDL_SCANCODE_KP_5, VK_NUMPAD0 + 5, 0x4C},
    {SDL_SCANCODE_KP_6, VK_NUMPAD0 + 6, 0x4D}, {SDL_SCANCODE_KP_PLUS, 0x6B, 0x4E},
    {SDL_SCANCODE_KP_1, VK_NUMPAD0 + 1, 0x4F}, {SDL_SCANCODE_KP_2, VK_NUMPAD0 + 2, 0x50},
    {SDL_SCANCODE_KP_3, VK_NUMPAD0 + 3, 0x51}, {SDL_SCANCODE_KP_0, VK_NUMPAD0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x6E, 0x53},    {SDL_SCANCODE_F11, VK_F1 + 10, 0x57},
    {SDL_SCANCODE_F12, VK_F12, 0x58},        {SDL_SCANCODE_KP_ENTER, VK_RETURN, 0x11C},
    {SDL_SCANCODE_RCTRL, VK_CONTROL, 0x11D}, {SDL_SCANCODE_KP_DIVIDE, 0x6F, 0x135},
    {SDL_SCANCODE_RALT, VK_MENU, 0x138},     {SDL_SCANCODE_PAUSE, VK_PAUSE, 0x45},
    {SDL_SCANCODE_HOME, VK_HOME, 0x147},     {SDL_SCANCODE_UP, VK_UP, 0x148},
    {SDL_SCANCODE_PAGEUP, VK_PRIOR, 0x149},  {SDL_SCANCODE_LEFT, VK_LEFT, 0x14B},
    {SDL_SCANCODE_RIGHT, VK_RIGHT, 0x14D},   {SDL_SCANCODE_END, VK_END, 0x14F},
    {SDL_SCANCODE_DOWN, VK_DOWN, 0x150},     {SDL_SCANCODE_PAGEDOWN, VK_NEXT, 0x151},
    {SDL_SCANCODE_INSERT, VK_INSERT, 0x152}, {SDL_SCANCODE_DELETE, VK_DELETE, 0x153},
    {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL, 0x46},  {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK, 0x145},
    {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT, 0x137}, {SDL_SCANCODE_LGUI, VK_LWIN, 0x15B},
    {SDL_SCANCODE_RGUI, VK_RWIN, 0x15C},         {SDL_SCANCODE_APPLICATION, VK_APPS, 0x15D},
    {SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_102, 0x56}, {SDL_SCANCODE_F13, VK_F1 + 12, 0x64},
    {SDL_SCANCODE_F14, VK_F1 + 13, 0x65},        {SDL_SCANCODE_F15, VK_F1 + 14, 0x66},
    // The Japanese keyboard's own keys, with the codes its layout gives them.
    {SDL_SCANCODE_INTERNATIONAL1, VK_OEM_102, 0x73}, {SDL_SCANCODE_INTERNATIONAL2, VK_KANA, 0x70},
    {SDL_SCANCODE_INTERNATIONAL3, 0xDC, 0x7D},   {SDL_SCANCODE_INTERNATIONAL4, VK_CONVERT, 0x79},
    {SDL_SCANCODE_INTERNATIONAL5, VK_NONCONVERT, 0x7B}, {SDL_SCANCODE_LANG5, VK_KANJI, 0x29},
    {SDL_SCANCODE_LANG3, VK_KANA, 0x70},         {SDL_SCANCODE_LANG4, VK_KANA, 0x70},
};

// The side of a shift, control or menu key, from its scan code; 0 for other keys.
UINT SideVkOf(UINT vk, UINT scan)
{
    switch (vk) {
    case VK_SHIFT: return (scan & 0xFF) == 0x36 ? VK_RSHIFT : VK_LSHIFT;
    case VK_CONTROL: return (scan & 0x100) != 0 ? VK_RCONTROL : VK_LCONTROL;
    case VK_MENU: return (scan & 0x100) != 0 ? VK_RMENU : VK_LMENU;
    default: return 0;
    }
}

// The scan code (bit 8: extended) that a key message's lParam carries.
UINT ScanOfKeyMessage(LPARAM lParam)
{
    return static_cast<UINT>((lParam >> 16) & 0xFF) | (((lParam >> 24) & 1) != 0 ? 0x100u : 0u);
}

// One key of a state (async or sync) goes down or up; a key-down that finds
// the key up flips its toggle. A sided key also sets its pair's state.
void SetKeyState(bool* down, bool* toggled, UINT vk, UINT side, bool isDown)
{
    UINT const own = side != 0 ? side : vk;
    if (isDown && !down[own]) {
        toggled[own] = !toggled[own];
        if (side != 0) {
            toggled[vk] = !toggled[vk];
        }
    }
    down[own] = isDown;
    if (side != 0) {
        UINT const left = side & ~1u;
        down[vk] = down[left] || down[left + 1];
    }
}

UINT const kButtonVk[] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};

// A mouse-button message taken from the queue: its button's virtual key and whether it is down.
bool ButtonOfMessage(UINT message, UINT& vk, bool& down)
{
    switch (message) {
    case WM_LBUTTONDOWN: case WM_NCLBUTTONDOWN: vk = VK_LBUTTON; down = true; return true;
    case WM_LBUTTONUP: case WM_NCLBUTTONUP: vk = VK_LBUTTON; down = false; return true;
    case WM_RBUTTONDOWN: case WM_NCRBUTTONDOWN: vk = VK_RBUTTON; down = true; return true;
    case WM_RBUTTONUP: case WM_NCRBUTTONUP: vk = VK_RBUTTON; down = false; return true;
    case WM_MBUTTONDOWN: case WM_NCMBUTTONDOWN: vk = VK_MBUTTON; down = true; return true;
    case WM_MBUTTONUP: case WM_NCMBUTTONUP: vk = VK_MBUTTON; down = false; return true;
    default: return false;
    }
}

UINT ScanOfVk(UINT vk)
{
    for (auto const& key : kKeys) {
        if (key.vk == vk) {
            return key.scan;
        }
    }
    return 0;
}

}  // namespace

UINT VkOfScan(UINT scan)
{
    for (auto const& key : kKeys) {
        if (key.scan == scan) {
            return key.vk;
        }
    }
    return 0;
}

namespace {

void QueueKey(HWND w, UINT vk, UINT scan, bool down, bool repeat)
{
    auto& system = System();
    vk &= 0xFF;
    UINT const side = SideVkOf(vk, scan);
    bool wasDown = system.keyDown[side != 0 ? side : vk];
    SetKeyState(system.keyDown, system.keyToggled, vk, side, down);
    bool alt = system.keyDown[VK_MENU];
    bool sys = (alt && !system.keyDown[VK_CONTROL]) || vk == VK_F10 || vk == VK_MENU;
    LPARAM lParam = 1 | static_cast<LPARAM>((scan & 0xFF) << 16);
    if (scan & 0x100) {
        lParam |= LPARAM{1} << 24;
    }
    if (alt) {
        lParam |= LPARAM{1} << 29;
    }
    if (!down || wasDown || repeat) {
        lParam |= LPARAM{1} << 30;
    }
    if (!down) {
        lParam |= LPARAM{1} << 31;
    }
    lParam &= 0xFFFFFFFF;
    UINT message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    // A key the input method takes while it composes is no key for the window.
    PostInput(w, message, down && ImeTakesKeys(w) ? VK_PROCESSKEY : vk, lParam);
}

WPARAM MouseKeyFlags()
{
    auto& system = System();
    WPARAM flags = system.mouseButtons;
    if (system.keyDown[VK_SHIFT]) {
        flags |= MK_SHIFT;
    }
    if (system.keyDown[VK_CONTROL]) {
        flags |= MK_CONTROL;
    }
    return flags;
}

POINT ClampToClip(POINT p)
{
    auto& system = System();
    if (system.clipping) {
        p.x = std::clamp(p.x, system.clip.left, std::max(system.clip.left, system.clip.right - 1));
        p.y = std::clamp(p.y, system.clip.top, std::max(system.clip.top, system.clip.bottom - 1));
    }
    return p;
}

// A mouse message at a client position: hit test and cursor first (sent),
// then the message itself (queued), in the client or the frame form.
void QueueMouse(HWND w, UINT clientMessage, int x, int y)
{
    auto& system = System();
    RECT client = ClientRectOnScreen(w);
    POINT screen = ClampToClip({client.left + x, client.top + y});
    system.cursorPos = screen;
    LRESULT hit = SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
    if (Resolve(w) == nullptr) {
        return;
    }
    UINT forCursor = clientMessage == WM_MOUSEWHEEL || clientMessage == WM_MOUSEHWHEEL ? WM_MOUSEMOVE : clientMessage;
    SendMessageA(w, WM_SETCURSOR, reinterpret_cast<WPARAM>(w), MAKELPARAM(static_cast<int>(hit), forCursor));
    if (Resolve(w) == nullptr) {
        return;
    }
    if (hit == HTCLIENT) {
        PostInput(w, clientMessage, MouseKeyFlags(), MAKELPARAM(screen.x - client.left, screen.y - client.top));
        return;
    }
    UINT frameMessage = 0;
    switch (clientMessage) {
    case WM_MOUSEMOVE: frameMessage = WM_NCMOUSEMOVE; break;
    case WM_LBUTTONDOWN: frameMessage = WM_NCLBUTTONDOWN; break;
    case WM_LBUTTONUP: frameMessage = WM_NCLBUTTONUP; break;
    case WM_RBUTTONDOWN: frameMessage = WM_NCRBUTTONDOWN; break;
    case WM_RBUTTONUP: frameMessage = WM_NCRBUTTONUP; break;
    case WM_MBUTTONDOWN: frameMessage = WM_NCMBUTTONDOWN; break;
    case WM_MBUTTONUP: frameMessage = WM_NCMBUTTONUP; break;
    default: return;
    }
    PostInput(w, frameMessage, static_cast<WPARAM>(hit), MAKELPARAM(screen.x, screen.y));
}

void QueueMouseButton(HWND w, int button, bool down, int x, int y)
{
    static constexpr UINT kDown[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
    static constexpr UINT kUp[] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
    static constexpr UINT kFlag[] = {MK_LBUTTON, MK_RBUTTON, MK_MBUTTON};
    if (button < 1 || button > 3) {
        return;
    }
    auto& system = System();
    system.keyDown[kButtonVk[button - 1]] = down;
    if (down) {
        system.mouseButtons |= kFlag[button - 1];
    } else {
        system.mouseButtons &= ~kFlag[button - 1];
    }
    QueueMouse(w, down ? kDown[button - 1] : kUp[button - 1], x, y);
}

void QueueWheel(HWND w, int vertical, int horizontal)
{
    auto& system = System();
    LPARAM at = MAKELPARAM(system.cursorPos.x, system.cursorPos.y);
    if (vertical != 0) {
        PostInput(w, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<int>(MouseKeyFlags()), vertical), at);
    }
    if (horizontal != 0) {
        PostInput(w, WM_MOUSEHWHEEL, MAKEWPARAM(static_cast<int>(MouseKeyFlags()), horizontal), at);
    }
}

// SDL positions inside a full-screen window are real desktop pixels; the
// client area is the display mode's.
void SdlToClient(HWND w, int& x, int& y)
{
    if (IsFullScreenWindow(w) && w->sdl != nullptr) {
        int sw = 0;
        int sh = 0;
        SDL_GetWindowSize(w->sdl, &sw, &sh);
        RECT client = ClientRectOnScreen(w);
        if (sw > 0 && sh > 0) {
            x = static_cast<int>(static_cast<long long>(x) * (client.right - client.left) / sw);
            y = static_cast<int>(static_cast<long long>(y) * (client.bottom - client.top) / sh);
        }
    }
}

void Minimize(HWND w, bool minimized)
{
    if (w->minimized == minimized) {
        return;
    }
    w->minimized = minimized;
    if (minimized) {
        w->style |= WS_MINIMIZE;
        SendMessageA(w, WM_SIZE, SIZE_MINIMIZED, 0);
        if (Resolve(w) != nullptr && System().active == w) {
            ChangeActive(nullptr);
        }
    } else {
        w->style &= ~WS_MINIMIZE;
        RECT client = ClientRectOnScreen(w);
        Invalidate(w, nullptr, true);
        SendMessageA(w, WM_SIZE, SIZE_RESTORED,
                     MAKELPARAM(client.right - client.left, client.bottom - client.top));
        if (Resolve(w) != nullptr) {
            ChangeActive(w);
        }
    }
}

HWND WindowOfSdl(std::uint32_t id)
{
    auto& system = System();
    std::lock_guard lock(system.mutex);
    for (HWND w : system.windows) {
        if (w->sdlId == id && !w->destroying) {
            return w;
        }
    }
    return nullptr;
}

void HandleInjected(SDL_UserEvent const& event)
{
    HWND w = Resolve(static_cast<HWND>(event.data1));
    if (w == nullptr || w->destroying) {
        return;
    }
    int a = 0;
    int b = 0;
    Unpack(event.data2, a, b);
    switch (event.code) {
    case kInjectFocus: ChangeActive(a != 0 ? w : (System().active == w ? nullptr : System().active)); break;
    case kInjectMinimize: Minimize(w, a != 0); break;
    case kInjectClose: PostMessageA(w, WM_CLOSE, 0, 0); break;
    case kInjectKey: {
        UINT vk = static_cast<UINT>(a) & 0xFF;
        UINT scan = 0;
        if (vk >= VK_LSHIFT && vk <= VK_RMENU) {
            static constexpr UINT kPairs[] = {VK_SHIFT, VK_CONTROL, VK_MENU};
            static constexpr UINT kScans[] = {0x2A, 0x36, 0x1D, 0x11D, 0x38, 0x138};
            scan = kScans[vk - VK_LSHIFT];
            vk = kPairs[(vk - VK_LSHIFT) / 2];
        } else {
            scan = ScanOfVk(vk);
        }
        bool const composing = ImeTakesKeys(w);
        QueueKey(w, vk, scan, b != 0, false);
        auto& system = System();
        int const ch = b != 0 && !composing && !system.keyDown[VK_CONTROL] && !system.keyDown[VK_MENU]
                           ? LayoutCharacter(vk, system.keyDown[VK_SHIFT], false)
                           : -1;
        if (ch >= 32) {
            // What the desktop's text input gives for the key.
            char const text[2] = {static_cast<char>(ch), 0};
            OnTextInput(w, text);
        }
        break;
    }
    case kInjectMouseMove: QueueMouse(w, WM_MOUSEMOVE, a, b); break;
    case kInjectMouseButton:
        QueueMouseButton(w, a & 0xFF, (a & 0x100) != 0, static_cast<short>(b & 0xFFFF), static_cast<short>(b >> 16));
        break;
    case kInjectWheel: QueueWheel(w, a, b); break;
    case kInjectMove: {
        RECT client = ClientRectOnScreen(w);
        RECT rect = w->rect;
        int dx = a - client.left;
        int dy = b - client.top;
        rect.left += dx;
        rect.right += dx;
        rect.top += dy;
        rect.bottom += dy;
        PlaceWindow(w, rect);
        break;
    }
    default: break;
    }
}

void HandleWindowEvent(SDL_WindowEvent const& event)
{
    HWND w = WindowOfSdl(event.windowID);
    if (w == nullptr) {
        return;
    }
    auto& system = System();
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE: PostMessageA(w, WM_CLOSE, 0, 0); break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        if (!system.ignoreSystemFocus && !w->minimized) {
            ChangeActive(w);
        }
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        if (!system.ignoreSystemFocus && system.active == w) {
            ChangeActive(nullptr);
        }
        break;
    case SDL_WINDOWEVENT_MINIMIZED: Minimize(w, true); break;
    case SDL_WINDOWEVENT_RESTORED: Minimize(w, false); break;
    case SDL_WINDOWEVENT_MAXIMIZED: {
        RECT client = ClientRectOnScreen(w);
        SendMessageA(w, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(client.right - client.left, client.bottom - client.top));
        break;
    }
    case SDL_WINDOWEVENT_MOVED: {
        if (IsFullScreenWindow(w) || w->minimized) {
            break;
        }
        RECT client = ClientRectOnScreen(w);
        int dx = event.data1 - client.left;
        int dy = event.data2 - client.top;
        if (dx != 0 || dy != 0) {
            RECT rect{w->rect.left + dx, w->rect.top + dy, w->rect.right + dx, w->rect.bottom + dy};
            w->clientApplied = {event.data1, event.data2, event.data1 + (client.right - client.left),
                                event.data2 + (client.bottom - client.top)};
            PlaceWindow(w, rect);
        }
        break;
    }
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
        if (IsFullScreenWindow(w) || w->minimized) {
            break;
        }
        RECT client = ClientRectOnScreen(w);
        int dw = event.data1 - (client.right - client.left);
        int dh = event.data2 - (client.bottom - client.top);
        if (dw != 0 || dh != 0) {
            RECT rect{w->rect.left, w->rect.top, w->rect.right + dw, w->rect.bottom + dh};
            w->clientApplied = {client.left, client.top, client.left + event.data1, client.top + event.data2};
            PlaceWindow(w, rect);
        }
        break;
    }
    case SDL_WINDOWEVENT_EXPOSED: Invalidate(w, nullptr, false); break;
    default: break;
    }
}

UINT VkOfScancode(SDL_Scancode scancode, UINT& scan)
{
    for (auto const& key : kKeys) {
        if (key.scancode == scancode) {
            scan = key.scan;
            return key.vk;
        }
    }
    scan = 0;
    return 0;
}

void HandleSdlEvent(SDL_Event const& event)
{
    auto& system = System();
    if (event.type == system.injectEvent) {
        HandleInjected(event.user);
        return;
    }
    switch (event.type) {
    case SDL_WINDOWEVENT: HandleWindowEvent(event.window); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        HWND w = WindowOfSdl(event.key.windowID);
        UINT scan = 0;
        UINT vk = VkOfScancode(event.key.keysym.scancode, scan);
        if (w != nullptr && vk != 0) {
            QueueKey(w, vk, scan, event.type == SDL_KEYDOWN, event.key.repeat != 0);
        }
        break;
    }
    case SDL_TEXTINPUT: {
        HWND w = WindowOfSdl(event.text.windowID);
        if (w != nullptr) {
            OnTextInput(w, event.text.text);
        }
        break;
    }
    case SDL_TEXTEDITING: {
        HWND w = WindowOfSdl(event.edit.windowID);
        if (w != nullptr) {
            OnTextEditing(w, event.edit.text, event.edit.start, event.edit.length);
        }
        break;
    }
    case SDL_TEXTEDITING_EXT: {
        HWND w = WindowOfSdl(event.editExt.windowID);
        if (w != nullptr && event.editExt.text != nullptr) {
            OnTextEditing(w, event.editExt.text, event.editExt.start, event.editExt.length);
        }
        SDL_free(event.editExt.text);
        break;
    }
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPCOMPLETE: {
        HWND w = event.drop.windowID != 0 ? WindowOfSdl(event.drop.windowID) : system.active;
        if (w != nullptr && event.type == SDL_DROPFILE && event.drop.file != nullptr) {
            OnDropFile(w, event.drop.file);
        } else if (w != nullptr && event.type == SDL_DROPCOMPLETE) {
            OnDropComplete(w);
        }
        SDL_free(event.drop.file);
        break;
    }
    case SDL_MOUSEMOTION: {
        HWND w = WindowOfSdl(event.motion.windowID);
        if (w != nullptr) {
            int x = event.motion.x;
            int y = event.motion.y;
            SdlToClient(w, x, y);
            QueueMouse(w, WM_MOUSEMOVE, x, y);
        }
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        HWND w = WindowOfSdl(event.button.windowID);
        int button = event.button.button == SDL_BUTTON_LEFT    ? 1
                     : event.button.button == SDL_BUTTON_RIGHT ? 2
                     : event.button.button == SDL_BUTTON_MIDDLE ? 3
                                                                : 0;
        if (w != nullptr && button != 0) {
            int x = event.button.x;
            int y = event.button.y;
            SdlToClient(w, x, y);
            QueueMouseButton(w, button, event.type == SDL_MOUSEBUTTONDOWN, x, y);
        }
        break;
    }
    case SDL_MOUSEWHEEL: {
        HWND w = WindowOfSdl(event.wheel.windowID);
        if (w != nullptr) {
            int sign = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
            QueueWheel(w, sign * event.wheel.y * WHEEL_DELTA, sign * event.wheel.x * WHEEL_DELTA);
        }
        break;
    }
    default: break;
    }
}

// Set by SIGINT and SIGTERM, taken by the thread that runs the windows.
std::atomic<int> closeRequested{0};
std::atomic<int> terminationSignals{0};
static_assert(std::atomic<int>::is_always_lock_free, "written by a signal handler");

void OnTerminationSignal(int number)
{
    int const savedErrno = errno;
    if (terminationSignals.fetch_add(1) > 0) {
        // The second one ends the process as if nobody listened.
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        ::sigaction(number, &fallback, nullptr);
        ::raise(number);
    } else {
        closeRequested.store(1);
    }
    errno = savedErrno;
}

// Asks the process's windows to close, once there is a window to ask.
void TakeTerminationSignal()
{
    if (closeRequested.load() == 0) {
        return;
    }
    std::vector<HWND> windows;
    {
        auto& system = System();
        std::lock_guard lock(system.mutex);
        for (HWND w : system.windows) {
            if (!w->destroying && (w->style & WS_CHILD) == 0) {
                windows.push_back(w);
            }
        }
    }
    if (windows.empty()) {
        return;
    }
    closeRequested.store(0);
    for (HWND w : windows) {
        PostMessageA(w, WM_CLOSE, 0, 0);
    }
}

void PumpSdlEvents()
{
    auto& system = System();
    if (!system.videoReady || system.videoThread != GetCurrentThreadId()) {
        return;
    }
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        HandleSdlEvent(event);
    }
    TakeTerminationSignal();
}

bool Matches(MSG const& msg, HWND filter, UINT filterMin, UINT filterMax)
{
    if ((filterMin != 0 || filterMax != 0) && (msg.message < filterMin || msg.message > filterMax)) {
        return false;
    }
    if (filter == nullptr) {
        return true;
    }
    if (filter == HWND_THREAD_MESSAGES) {
        return msg.hwnd == nullptr;
    }
    return msg.hwnd == filter;
}

// Stands for a window that another process holds.
HWND ForeignWindow()
{
    static HWND__* foreign = [] {
        auto* w = new HWND__;
        w->magic = kWindowMagic;
        w->foreign = true;
        return w;
    }();
    return foreign;
}

void DropWindowMessages(HWND w)
{
    auto& system = System();
    std::lock_guard lock(system.mutex);
    for (auto& [thread, queue] : system.queues) {
        std::erase_if(queue.posted, [w](MSG const& msg) {
            if (msg.hwnd == w && msg.message == WM_DROPFILES) {
                DragFinish(reinterpret_cast<HDROP>(msg.wParam));
            }
            return msg.hwnd == w;
        });
    }
    std::erase_if(system.timers, [w](Timer const& timer) { return timer.hwnd == w; });
}

}  // namespace

void Inject(HWND hwnd, int kind, int a, int b)
{
    auto& system = System();
    if (!system.videoReady) {
        return;
    }
    SDL_Event event{};
    event.type = system.injectEvent;
    event.user.code = kind;
    event.user.data1 = hwnd;
    event.user.data2 = Pack(a, b);
    SDL_PushEvent(&event);
}

// ---------------------------------------------------------------- shared helpers

WindowSystem& System()
{
    static WindowSystem* system = new WindowSystem;  // outlives every static destructor
    return *system;
}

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

RECT FrameOf(DWORD style, DWORD exStyle)
{
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, style, 0, exStyle);
    return frame;
}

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
    if (windowClass == nullptr || windowClass->cbSize != sizeof(WNDCLASSEXA) || windowClass->lpfnWndProc == nullptr ||
        windowClass->lpszClassName == nullptr || IS_INTRESOURCE(windowClass->lpszClassName) ||
        windowClass->lpszClassName[0] == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto& system = System();
    std::lock_guard lock(system.mutex);
    std::string folded = FoldClassName(windowClass->lpszClassName);
    if (system.classes.count(folded) != 0) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto record = std::make_unique<ClassRecord>();
    record->name = windowClass->lpszClassName;
    record->folded = folded;
    record->wc = *windowClass;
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
    if (it->second->windowCount > 0) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return 0;
    }
    system.classes.erase(it);
    return 1;
}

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
        return old;
    default: SetLastError(ERROR_INVALID_INDEX); return 0;
    }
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
        cls = it->second.get();
    }
    if (!EnsureVideo()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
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
    w->style = style & ~(WS_VISIBLE | WS_MINIMIZE);
    w->exStyle = exStyle;
    w->title = title != nullptr ? title : "";
    w->rect = {x, y, x + std::max(width, 0), y + std::max(height, 0)};
    w->thread = GetCurrentThreadId();

    RECT client = ClientRectOnScreen(w);
    // On a real display the graphics layer draws with OpenGL into the window;
    // the headless drivers leave it to draw without one.
    Uint32 flags = SDL_WINDOW_HIDDEN | (HeadlessDriver() ? 0u : static_cast<Uint32>(SDL_WINDOW_OPENGL));
    int cw = std::max(1, static_cast<int>(client.right - client.left));
    int ch = std::max(1, static_cast<int>(client.bottom - client.top));
    std::string shownTitle = Cp932ToUtf8(w->title.c_str());
    w->sdl = SDL_CreateWindow(shownTitle.c_str(), client.left, client.top, cw, ch, flags);
    if (w->sdl == nullptr) {
        // Drivers without OpenGL still give a window the software road can use.
        w->sdl = SDL_CreateWindow(shownTitle.c_str(), client.left, client.top, cw, ch, SDL_WINDOW_HIDDEN);
    }
    if (w->sdl == nullptr) {
        delete w;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    w->sdlId = SDL_GetWindowID(w->sdl);
    {
        std::lock_guard lock(system.mutex);
        system.windows.push_back(w);
        if (cls->windowCount++ == 0) {
            HoldClassMarker(cls);
        }
    }
    SyncSdlWindow(w);
    ApplyWindowIcon(w);
    ApplyTextInput();

    CREATESTRUCTA create{param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style), title,
                         className, exStyle};
    if (SendMessageA(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)) == 0 || Resolve(w) == nullptr) {
        DestroyWindow(w);
        return nullptr;
    }
    if (SendMessageA(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1 || Resolve(w) == nullptr) {
        DestroyWindow(w);
        return nullptr;
    }
    client = ClientRectOnScreen(w);
    SendMessageA(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right - client.left, client.bottom - client.top));
    if (Resolve(w) != nullptr) {
        SendMessageA(w, WM_MOVE, 0, MAKELPARAM(client.left, client.top));
    }
    if (Resolve(w) != nullptr && (style & WS_VISIBLE) != 0) {
        ShowWindow(w, SW_SHOW);
    }
    return Resolve(w);
}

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
    DropWindowMessages(w);
    ReleaseWindowInput(w);
    {
        std::lock_guard lock(system.mutex);
        std::erase(system.windows, w);
        if (--w->cls->windowCount == 0) {
            ReleaseClassMarker(w->cls);
        }
        if (system.active == w) {
            system.active = nullptr;
        }
    }
    ApplyTextInput();
    if (w->sdl != nullptr) {
        std::unique_lock lock(system.mutex);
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
            if (Resolve(w) != nullptr && System().active == w) {
                ChangeActive(nullptr);
            }
        }
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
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
    bool erase = w->erase;
    w->paintPending = false;
    w->erase = false;
    if (erase) {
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
    if ((flags & SWP_NOZORDER) == 0) {
        if (insertAfter == HWND_TOPMOST) {
            w->exStyle |= WS_EX_TOPMOST;
        } else if (insertAfter == HWND_NOTOPMOST) {
            w->exStyle &= ~WS_EX_TOPMOST;
        }
    }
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

void HoldSdlWindow(void* sdlWindow)
{
    auto& system = System();
    std::lock_guard lock(system.mutex);
    ++system.sdlHolds[sdlWindow];
}

void ReleaseSdlWindow(void* sdlWindow)
{
    auto& system = System();
    std::unique_lock lock(system.mutex);
    auto it = system.sdlHolds.find(sdlWindow);
    if (it == system.sdlHolds.end() || --it->second > 0) {
        return;
    }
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
    ChangeActive(w);
    return 1;
}

HWND GetForegroundWindow() { return System().active; }

HWND GetDesktopWindow()
{
    static HWND__* const desktop = reinterpret_cast<HWND__*>(static_cast<std::uintptr_t>(0x10010));
    return desktop;
}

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

// ---------------------------------------------------------------- messages

BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    if (msg == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    PumpSdlEvents();
    auto& system = System();
    DWORD thread = GetCurrentThreadId();
    bool remove = (removeFlags & PM_REMOVE) != 0;
    {
        std::lock_guard lock(system.mutex);
        ThreadQueue& queue = QueueOf(thread);
        for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
            if (Matches(*it, hwnd, filterMin, filterMax)) {
                *msg = *it;
                if (remove) {
                    queue.posted.erase(it);
                    UINT buttonVk = 0;
                    bool buttonDown = false;
                    if (msg->message >= WM_KEYDOWN && msg->message <= WM_SYSKEYUP && msg->message != WM_CHAR &&
                        msg->message != WM_SYSCHAR) {
                        UINT vk = static_cast<UINT>(msg->wParam & 0xFF);
                        if (vk == VK_PROCESSKEY) {
                            vk = VkOfScan(ScanOfKeyMessage(msg->lParam));
                        }
                        SetKeyState(system.syncKeyDown, system.syncKeyToggled, vk,
                                    SideVkOf(vk, ScanOfKeyMessage(msg->lParam)),
                                    msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN);
                    } else if (ButtonOfMessage(msg->message, buttonVk, buttonDown)) {
                        system.syncKeyDown[buttonVk] = buttonDown;
                    } else if (msg->message == WM_IME_COMPOSITION && Resolve(msg->hwnd) != nullptr &&
                               !msg->hwnd->ime.posted.empty()) {
                        // The context now answers as of this message.
                        msg->hwnd->ime.taken = std::move(msg->hwnd->ime.posted.front());
                        msg->hwnd->ime.posted.pop_front();
                    }
                }
                return 1;
            }
        }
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
            if (timer.thread != thread || static_cast<std::int32_t>(now - timer.due) < 0) {
                continue;
            }
            MSG tick{timer.hwnd, WM_TIMER, timer.id, reinterpret_cast<LPARAM>(timer.proc), now, system.cursorPos};
            if (Matches(tick, hwnd, filterMin, filterMax)) {
                *msg = tick;
                if (remove) {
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
    return static_cast<SHORT>((system.syncKeyDown[vk] ? 0x8000 : 0) | (system.syncKeyToggled[vk] ? 1 : 0));
}

SHORT GetAsyncKeyState(int virtualKey)
{
    PumpSdlEvents();
    auto& system = System();
    std::lock_guard lock(system.mutex);
    return static_cast<SHORT>(system.keyDown[virtualKey & 0xFF] ? 0x8000 : 0);
}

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

int LayoutCharacter(UINT vk, bool shift, bool control)
{
    int ch = -1;
    if (vk >= 'A' && vk <= 'Z') {
        ch = control ? static_cast<int>(vk - 'A' + 1) : static_cast<int>(shift ? vk : vk + ('a' - 'A'));
    } else if (vk >= '0' && vk <= '9' && !control) {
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
    if (ch < 0 || (ch >= 32 && ch != 127)) {
        return 0;
    }
    UINT message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    std::lock_guard lock(system.mutex);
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
    if (msg->message == WM_TIMER && msg->lParam != 0) {
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
        return 0;
    }
    if (msg->hwnd == nullptr) {
        return 0;
    }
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

BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto& system = System();
    std::lock_guard lock(system.mutex);
    QueueOf(threadId).posted.push_back({nullptr, message, wParam, lParam, timeGetTime(), system.cursorPos});
    return 1;
}

void PostQuitMessage(int exitCode)
{
    auto& system = System();
    std::lock_guard lock(system.mutex);
    ThreadQueue& queue = QueueOf(GetCurrentThreadId());
    queue.quit = true;
    queue.quitCode = exitCode;
}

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
        std::size_t n = std::min<std::size_t>(w->title.size(), wParam - 1);
        std::memcpy(buffer, w->title.data(), n);
        buffer[n] = '\0';
        return static_cast<LRESULT>(n);
    }
    case WM_PAINT: {
        PAINTSTRUCT paint;
        BeginPaint(w, &paint);
        EndPaint(w, &paint);
        return 0;
    }
    case WM_ERASEBKGND: {
        HBRUSH brush = w->cls->wc.hbrBackground;
        if (brush == nullptr) {
            return 0;
        }
        RECT client{};
        GetClientRect(w, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
        return 1;
    }
    case WM_NCHITTEST: {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        RECT client = ClientRectOnScreen(w);
        if (p.x >= client.left && p.x < client.right && p.y >= client.top && p.y < client.bottom) {
            return HTCLIENT;
        }
        if (p.x < w->rect.left || p.x >= w->rect.right || p.y < w->rect.top || p.y >= w->rect.bottom) {
            return HTNOWHERE;
        }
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
        std::string const& text = w->ime.taken.result;
        for (std::size_t i = 0; i < text.size(); ++i) {
            auto const lead = static_cast<unsigned char>(text[i]);
            WPARAM ch = lead;
            if (IsDBCSLeadByte(lead) != 0 && i + 1 < text.size()) {
                ch = (ch << 8) | static_cast<unsigned char>(text[++i]);
            }
            PostMessageA(w, WM_IME_CHAR, ch, 1);
        }
        return 0;
    }
    case WM_IME_CHAR:
        if ((wParam & 0xFF00) != 0) {
            PostMessageA(w, WM_CHAR, (wParam >> 8) & 0xFF, lParam);
        }
        PostMessageA(w, WM_CHAR, wParam & 0xFF, lParam);
        return 0;
    case WM_SYSCOMMAND:
        switch (wParam & 0xFFF0) {
        case SC_CLOSE: SendMessageA(w, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(w, SW_MINIMIZE); break;
        case SC_RESTORE: ShowWindow(w, SW_RESTORE); break;
        default: break;
        }
        return 0;
    default: return 0;
    }
}

// ---------------------------------------------------------------- timers

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc)
{
    if (hwnd != nullptr && Resolve(hwnd) == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    auto& system = System();
    std::lock_guard lock(system.mutex);
    elapse = std::clamp<UINT>(elapse, 10, 0x7FFFFFFF);
    if (hwnd == nullptr) {
        id = system.nextTimerId++;
    }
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

// ---------------------------------------------------------------- termination signals

void CloseWindowsOnTerminationSignals()
{
    struct sigaction action {};
    action.sa_handler = &OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

}  // namespace platform
