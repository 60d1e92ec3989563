// The SDL event road: keys, the mouse and window events into the queues, the
// pump, the test side's injected events and termination signals.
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

// Puts two ints into the one pointer an SDL user event has for them: a in the high 32 bits, b in
// the low 32. Inject packs, HandleInjected unpacks. It needs 64-bit pointers, since a narrower one
// would lose a. Pack(1, -2) gives 0x00000001FFFFFFFE.
void* Pack(int a, int b)
{
    // The step through uint32_t keeps a negative b from sign-extending over a's half.
    auto value = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) | static_cast<std::uint32_t>(b);
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(value));
}

// The reverse of Pack; going back through uint32_t restores the sign, so 0xFFFFFFFE in the low
// half reads as -2 again.
void Unpack(void* packed, int& a, int& b)
{
    auto value = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(packed));
    a = static_cast<int>(static_cast<std::uint32_t>(value >> 32));
    b = static_cast<int>(static_cast<std::uint32_t>(value));
}

// ---------------------------------------------------------------- input

struct KeyInfo {
    SDL_Scancode scancode;
    // Shift, control and menu keys stand here under their neutral code; SideVkOf tells left from
    // right by the scan code.
    UINT vk;
    UINT scan;  // the keyboard's own code (set 1), bit 8 = extended key
};

// Searched from the top by scancode, virtual key or scan code, and the first hit wins, so the
// order of rows matters where a value repeats. VK_RETURN finds 0x1C, not the keypad's 0x11C; scan
// 0x29 finds 0xC0, not VK_KANJI; VK_OEM_102 finds 0x56, not 0x73. Put a new row with a repeated
// value after the one that should answer for it.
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

}  // namespace

// The side of a shift, control or menu key, from its scan code; 0 for other keys.
UINT SideVkOf(UINT vk, UINT scan)
{
    // Both shifts lack the extended bit, so the right one is known by its own code 0x36; the right
    // control and menu keys share their low byte with the left ones and differ in bit 8.
    // VK_CONTROL with 0x11D gives VK_RCONTROL, with 0x1D VK_LCONTROL. A scan of 0 counts as left.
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
    // Undoes the packing in QueueKey: bits 16 to 23 are the code, and bit 24 moves down to bit 8.
    // 0x011D0001 gives 0x11D.
    return static_cast<UINT>((lParam >> 16) & 0xFF) | (((lParam >> 24) & 1) != 0 ? 0x100u : 0u);
}

// One key of a state (async or sync) goes down or up; a key-down that finds
// the key up flips its toggle. A sided key also sets its pair's state.
void SetKeyState(bool* down, bool* toggled, UINT vk, UINT side, bool isDown)
{
    // A sided key is recorded under its sided code; the neutral code is then worked out from both
    // sides below.
    UINT const own = side != 0 ? side : vk;
    // Must look at the old state before it is overwritten: an auto-repeated key-down finds the key
    // already down and leaves the toggle alone.
    if (isDown && !down[own]) {
        toggled[own] = !toggled[own];
        if (side != 0) {
            toggled[vk] = !toggled[vk];
        }
    }
    down[own] = isDown;
    if (side != 0) {
        // The left codes are even and the right ones follow them (VK_LSHIFT 0xA0, VK_RSHIFT 0xA1),
        // so clearing bit 0 gives the left one from either. The neutral key stays down until both
        // sides are up: letting go of one shift while the other is held keeps VK_SHIFT down.
        UINT const left = side & ~1u;
        down[vk] = down[left] || down[left + 1];
    }
}

namespace {

// Left, right, middle: the same order as the message and flag tables that share its index.
UINT const kButtonVk[] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};

}  // namespace

// A mouse-button message taken from the queue: its button's virtual key and whether it is down.
bool ButtonOfMessage(UINT message, UINT& vk, bool& down)
{
    // The client and the frame (NC) form of a message give the same answer. For other messages vk
    // and down are left untouched, so the caller must check the result first.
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

namespace {

// Takes the neutral codes that kKeys holds; VK_LSHIFT and its like are not in the table and give
// 0, which is why HandleInjected translates them itself.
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

// The scan must include bit 8 for extended keys: 0x48 is keypad 8, 0x148 is the up arrow. Gives
// the neutral code for sided keys and 0 for a scan not in the table.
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

// Records the key in the asynchronous state, then posts the matching key message. vk is the
// neutral code; the side comes from scan. The state is changed first, so the flags in the message
// already include this key.
void QueueKey(HWND w, UINT vk, UINT scan, bool down, bool repeat)
{
    auto& system = System();
    // Keeps the index into the key state tables within 0 to 255.
    vk &= 0xFF;
    UINT const side = SideVkOf(vk, scan);
    // Read before SetKeyState overwrites it; it becomes the "was down before" bit of the message.
    bool wasDown = system.keyDown[side != 0 ? side : vk];
    SetKeyState(system.keyDown, system.keyToggled, vk, side, down);
    bool alt = system.keyDown[VK_MENU];
    // With Alt held, keys go out as system keys, but Ctrl and Alt together give ordinary ones. F10
    // and Alt itself are system keys in any case; the release of Alt needs that test, since alt is
    // already false by then.
    bool sys = (alt && !system.keyDown[VK_CONTROL]) || vk == VK_F10 || vk == VK_MENU;
    // Repeat count 1 in the low word, the scan's low byte in bits 16 to 23. A first press of the
    // right control key (0x11D) ends as 0x011D0001.
    LPARAM lParam = 1 | static_cast<LPARAM>((scan & 0xFF) << 16);
    if (scan & 0x100) {
        lParam |= LPARAM{1} << 24;
    }
    // Bit 29 tells that Alt is held while the key moves.
    if (alt) {
        lParam |= LPARAM{1} << 29;
    }
    // Bit 30 is the previous state: set for each key-up, and for a key-down if the key was already
    // down or SDL calls it a repeat.
    if (!down || wasDown || repeat) {
        lParam |= LPARAM{1} << 30;
    }
    if (!down) {
        lParam |= LPARAM{1} << 31;
    }
    // Holds the value to 32 bits without a sign: letting go of Escape gives 0xC0010001.
    lParam &= 0xFFFFFFFF;
    UINT message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    // A key the input method takes while it composes is no key for the window.
    PostInput(w, message, down && ImeTakesKeys(w) ? VK_PROCESSKEY : vk, lParam);
}

// The buttons held now, plus Shift and Ctrl from the asynchronous key state. QueueMouseButton
// updates the buttons first, so a button-down carries its own flag and a button-up does not.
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

// Right and bottom lie outside the rectangle, hence the -1: a clip from 100 to 200 allows 100 to
// 199. The std::max covers an empty clip, where the upper bound would fall below the lower one and
// std::clamp would be undefined; the point then sits on the left or top edge.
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
    // Stored before any message is sent, so a window procedure that asks for the cursor gets the
    // new place. QueueWheel uses it too.
    system.cursorPos = screen;
    LRESULT hit = SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
    // The window procedure runs inside SendMessageA and may destroy the window, so the handle is
    // looked up again after each send.
    if (Resolve(w) == nullptr) {
        return;
    }
    UINT forCursor = clientMessage == WM_MOUSEWHEEL || clientMessage == WM_MOUSEHWHEEL ? WM_MOUSEMOVE : clientMessage;
    SendMessageA(w, WM_SETCURSOR, reinterpret_cast<WPARAM>(w), MAKELPARAM(static_cast<int>(hit), forCursor));
    if (Resolve(w) == nullptr) {
        return;
    }
    if (hit == HTCLIENT) {
        // The position is taken from the clamped screen point, not from x and y, so the message
        // agrees with cursorPos.
        PostInput(w, clientMessage, MouseKeyFlags(), MAKELPARAM(screen.x - client.left, screen.y - client.top));
        return;
    }
    // Outside the client area the message takes its frame form, with the hit code in place of the
    // key flags and the position in screen coordinates. A message without a frame form is dropped.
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

// Buttons are numbered 1 left, 2 right, 3 middle; other numbers are ignored.
void QueueMouseButton(HWND w, int button, bool down, int x, int y)
{
    static constexpr UINT kDown[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
    static constexpr UINT kUp[] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
    static constexpr UINT kFlag[] = {MK_LBUTTON, MK_RBUTTON, MK_MBUTTON};
    if (button < 1 || button > 3) {
        return;
    }
    auto& system = System();
    // The state changes before QueueMouse, which reads it for the flags and runs window procedures
    // that may ask for it.
    system.keyDown[kButtonVk[button - 1]] = down;
    if (down) {
        system.mouseButtons |= kFlag[button - 1];
    } else {
        system.mouseButtons &= ~kFlag[button - 1];
    }
    QueueMouse(w, down ? kDown[button - 1] : kUp[button - 1], x, y);
}

// The wheel goes straight to the queue, without hit test or cursor message, at the last known
// screen position of the cursor. The turn sits in the high word, the key flags in the low one; an
// event that turns both ways posts two messages.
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
    // Scales by client size over SDL size: x 960 in a window 1920 wide becomes 320 for a client
    // area 640 wide. The product is made in long long so it cannot overflow an int, and a zero
    // size leaves the position as it is. Windows that are not full-screen pass unchanged.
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

}  // namespace

void Minimize(HWND w, bool minimized)
{
    // A report of the state the window already has ends here, so WM_SIZE and the activation change
    // are not repeated.
    if (w->minimized == minimized) {
        return;
    }
    // The flag and the style are set before WM_SIZE is sent, so its handler already sees the new
    // state.
    w->minimized = minimized;
    if (minimized) {
        w->style |= WS_MINIMIZE;
        SendMessageA(w, WM_SIZE, SIZE_MINIMIZED, 0);
        // The handler of WM_SIZE may have destroyed the window or activated another; activation is
        // cleared only if this one still holds it.
        if (Resolve(w) != nullptr && System().active == w) {
            ChangeActive(nullptr);
        }
    } else {
        w->style &= ~WS_MINIMIZE;
        RECT client = ClientRectOnScreen(w);
        Invalidate(w, nullptr, true);
        SendMessageA(w, WM_SIZE, SIZE_RESTORED,
                     MAKELPARAM(client.right - client.left, client.bottom - client.top));
        // Restoring also activates, provided the window survived WM_SIZE.
        if (Resolve(w) != nullptr) {
            ChangeActive(w);
        }
    }
}

namespace {

// Gives null for an id with no window here or one being destroyed, and the callers then drop the
// event. The lock covers the search alone and is released before the event is handled.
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

// Runs an event that Inject pushed; the meaning of a and b depends on the kind. The handle waited
// in SDL's queue and its window may be gone by now, so it is resolved first.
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
    // Taking focus away from a window that is not active passes the current active one, so
    // activation stays where it is.
    case kInjectFocus: ChangeActive(a != 0 ? w : (System().active == w ? nullptr : System().active)); break;
    case kInjectMinimize: Minimize(w, a != 0); break;
    case kInjectClose: PostMessageA(w, WM_CLOSE, 0, 0); break;
    case kInjectKey: {
        // Here a is the virtual key, sided or neutral, and b tells whether it goes down.
        UINT vk = static_cast<UINT>(a) & 0xFF;
        UINT scan = 0;
        // QueueKey wants a neutral key plus a scan code that tells the side. VK_RCONTROL is the
        // fourth code from VK_LSHIFT, index 3: its scan is 0x11D, and 3 / 2 = 1 picks VK_CONTROL.
        // The scan is read first because the next step overwrites vk.
        if (vk >= VK_LSHIFT && vk <= VK_RMENU) {
            static constexpr UINT kPairs[] = {VK_SHIFT, VK_CONTROL, VK_MENU};
            static constexpr UINT kScans[] = {0x2A, 0x36, 0x1D, 0x11D, 0x38, 0x138};
            scan = kScans[vk - VK_LSHIFT];
            vk = kPairs[(vk - VK_LSHIFT) / 2];
        } else {
            scan = ScanOfVk(vk);
        }
        // Asked before the key is queued; a key the input method takes must not give text as well.
        bool const composing = ImeTakesKeys(w);
        QueueKey(w, vk, scan, b != 0, false);
        auto& system = System();
        // Reads the modifiers after QueueKey has recorded this key. A key-up, or a key with Ctrl
        // or Alt held, gives no character.
        int const ch = b != 0 && !composing && !system.keyDown[VK_CONTROL] && !system.keyDown[VK_MENU]
                           ? LayoutCharacter(vk, system.keyDown[VK_SHIFT], false)
                           : -1;
        // Characters below 32 are control codes, such as those of Enter and Backspace, and are not
        // sent as text.
        if (ch >= 32) {
            // What the desktop's text input gives for the key.
            char const text[2] = {static_cast<char>(ch), 0};
            OnTextInput(w, text);
        }
        break;
    }
    case kInjectMouseMove: QueueMouse(w, WM_MOUSEMOVE, a, b); break;
    case kInjectMouseButton:
        // The low byte of a is the button and bit 8 means down; b holds x in its low and y in its
        // high 16 bits, both signed. a = 0x101 with b = 0x000A0014 is the left button going down
        // at x 20, y 10. These are client positions already and do not pass through SdlToClient.
        QueueMouseButton(w, a & 0xFF, (a & 0x100) != 0, static_cast<short>(b & 0xFFFF), static_cast<short>(b >> 16));
        break;
    case kInjectWheel: QueueWheel(w, a, b); break;
    // a and b are where the client area's top left corner should be on the screen. The whole
    // window shifts by the difference: from a client corner at 108, 130 to 200, 200 it moves by 92
    // and 70, and its size stays.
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
        // While ignoreSystemFocus is set, the desktop's focus leaves activation alone; injected
        // focus still changes it. A minimized window is activated by Minimize when it is restored,
        // not here.
        if (!system.ignoreSystemFocus && !w->minimized) {
            ChangeActive(w);
        }
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // If another window has become active in the meantime, this late loss must not deactivate
        // that one.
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
        // The position of a full-screen or minimized window on the desktop is not its place as a
        // normal window, so rect is left alone.
        if (IsFullScreenWindow(w) || w->minimized) {
            break;
        }
        RECT client = ClientRectOnScreen(w);
        int dx = event.data1 - client.left;
        int dy = event.data2 - client.top;
        // SDL gives the client area's position. If that is where the client already is, there is
        // nothing to do.
        if (dx != 0 || dy != 0) {
            RECT rect{w->rect.left + dx, w->rect.top + dy, w->rect.right + dx, w->rect.bottom + dy};
            // Notes the client area the desktop window already has, before PlaceWindow is called
            // with the new frame rectangle.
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
            // The top left corner stays, and the right and bottom edges take the whole change: a
            // client growing from 640x480 to 800x600 adds 160 and 120 to the window.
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

// Gives both codes of a key in one search. A key not in the table gives 0 for both, and callers
// ignore it.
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
    // The number is a run-time value, so it cannot be a case label below.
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
        // The long form carries a pointer to its text, which may be null, where the short form
        // holds an array.
        if (w != nullptr && event.editExt.text != nullptr) {
            OnTextEditing(w, event.editExt.text, event.editExt.start, event.editExt.length);
        }
        // This text is allocated by SDL and belongs to the receiver, so it is freed even if no
        // window took the event.
        SDL_free(event.editExt.text);
        break;
    }
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPCOMPLETE: {
        // A drop that names no window goes to the active one, which may be null.
        HWND w = event.drop.windowID != 0 ? WindowOfSdl(event.drop.windowID) : system.active;
        if (w != nullptr && event.type == SDL_DROPFILE && event.drop.file != nullptr) {
            OnDropFile(w, event.drop.file);
        } else if (w != nullptr && event.type == SDL_DROPCOMPLETE) {
            OnDropComplete(w);
        }
        // Freed for each of the three drop events, whether or not a window was found; OnDropFile
        // has the path just for the length of its call.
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
        // SDL counts the middle button as 2 and the right as 3; QueueMouseButton has them the
        // other way round. Extra buttons become 0 and are dropped.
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
            // A flipped wheel reports its turns with the opposite sign, which is undone here. One
            // step up is +120 (WHEEL_DELTA); the same value in a flipped event gives -120.
            int sign = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
            QueueWheel(w, sign * event.wheel.y * WHEEL_DELTA, sign * event.wheel.x * WHEEL_DELTA);
        }
        break;
    }
    default: break;
    }
}

}  // namespace

// Keeps the key and button state right for an event that is not turned into a message. It writes
// the synchronous state together with the asynchronous one, where QueueKey writes the asynchronous
// one alone.
void FollowUndeliveredInput(SDL_Event const& event)
{
    auto& system = System();
    if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
        UINT scan = 0;
        UINT const vk = VkOfScancode(event.key.keysym.scancode, scan);
        if (vk != 0) {
            bool const down = event.type == SDL_KEYDOWN;
            UINT const side = SideVkOf(vk, scan);
            SetKeyState(system.keyDown, system.keyToggled, vk, side, down);
            SetKeyState(system.syncKeyDown, system.syncKeyToggled, vk, side, down);
        }
    } else if (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP) {
        static constexpr UINT kFlag[] = {MK_LBUTTON, MK_RBUTTON, MK_MBUTTON};
        int const b = event.button.button;
        // Turns SDL's button number into the index shared by kFlag and kButtonVk; other buttons
        // give -1 and change nothing.
        int const index = b == SDL_BUTTON_LEFT ? 0 : b == SDL_BUTTON_RIGHT ? 1 : b == SDL_BUTTON_MIDDLE ? 2 : -1;
        if (index >= 0) {
            bool const down = event.type == SDL_MOUSEBUTTONDOWN;
            system.keyDown[kButtonVk[index]] = down;
            system.syncKeyDown[kButtonVk[index]] = down;
            system.mouseButtons = down ? system.mouseButtons | kFlag[index] : system.mouseButtons & ~kFlag[index];
        }
    }
}

namespace {

// Set by SIGINT, SIGTERM and SIGHUP, taken by the thread that runs the windows.
std::atomic<int> closeRequested{0};

// Counts the signals and is not reset, so it tells a first signal from a second even after
// closeRequested has been taken.
std::atomic<int> terminationSignals{0};

// A lock inside the atomic could be held by the very thread the handler interrupts, and the
// handler would then wait forever.
static_assert(std::atomic<int>::is_always_lock_free, "written by a signal handler");

void OnTerminationSignal(int number)
{
    // The handler can run between a failed call and the code that reads its errno, so the value is
    // put back at the end.
    int const savedErrno = errno;
    // fetch_add gives the count before this signal: 0 for the first, which just sets a flag, since
    // locking and allocating are not allowed in a handler.
    if (terminationSignals.fetch_add(1) > 0) {
        // The second one ends the process as if nobody listened.
        struct sigaction fallback {};
        // With the default action back in place, the raised signal stays blocked while this
        // handler runs and ends the process once it returns.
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
            // Windows with WS_CHILD are not asked themselves; the request goes to the others. The
            // handles are collected under the lock and the messages posted after it is released.
            if (!w->destroying && (w->style & WS_CHILD) == 0) {
                windows.push_back(w);
            }
        }
    }
    // The request stays set, so a signal that comes before the first window is answered by a later
    // pump.
    if (windows.empty()) {
        return;
    }
    // Each request is posted once; a window that declines to close is not asked again at the next
    // pump.
    closeRequested.store(0);
    for (HWND w : windows) {
        PostMessageA(w, WM_CLOSE, 0, 0);
    }
}

}  // namespace

// Stays true from the first signal on, even after the windows have been asked to close.
bool TerminationSignalled() { return terminationSignals.load() != 0; }

void PumpSdlEvents()
{
    auto& system = System();
    // Events are handled on the thread that owns the video side; a call from another thread does
    // nothing.
    if (!system.videoReady || system.videoThread != GetCurrentThreadId()) {
        return;
    }
    SDL_Event event;
    // Handling an event can run window procedures, and one of them may pump again; the event is a
    // local, so a nested pump does not overwrite it.
    while (SDL_PollEvent(&event) != 0) {
        HandleSdlEvent(event);
    }
    // Done on each pump, even without SDL events, because the signal handler leaves nothing but a
    // flag.
    TakeTerminationSignal();
}

bool Matches(MSG const& msg, HWND filter, UINT filterMin, UINT filterMax)
{
    // Both limits 0 means no range; otherwise both ends are included.
    if ((filterMin != 0 || filterMax != 0) && (msg.message < filterMin || msg.message > filterMax)) {
        return false;
    }
    // A null filter takes everything, also messages without a window; HWND_THREAD_MESSAGES takes
    // just those without one. Any other filter must be the exact window, so messages of its
    // children do not match.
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
    // Made at the first call and kept for the life of the process, so each call gives the same
    // handle. It has the magic value but is not entered in the window list here.
    static HWND__* foreign = [] {
        auto* w = new HWND__;
        w->magic = kWindowMagic;
        w->foreign = true;
        return w;
    }();
    return foreign;
}

// Clears a window's posted messages from the queues of all threads, and its timers, under one
// lock, so none is left with its handle.
void DropWindowMessages(HWND w)
{
    auto& system = System();
    std::lock_guard lock(system.mutex);
    for (auto& [thread, queue] : system.queues) {
        std::erase_if(queue.posted, [w](MSG const& msg) {
            // The message holds a drop handle that its receiver would have released; as nobody
            // will receive it now, it is released here.
            if (msg.hwnd == w && msg.message == WM_DROPFILES) {
                DragFinish(reinterpret_cast<HDROP>(msg.wParam));
            }
            return msg.hwnd == w;
        });
    }
    std::erase_if(system.timers, [w](Timer const& timer) { return timer.hwnd == w; });
}

// Pushes a test event into SDL's queue; it takes effect when the video thread pumps, not when this
// returns. Before video is ready the event is dropped. kind is one of the codes HandleInjected
// switches on, which also fixes what a and b mean.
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

// ---------------------------------------------------------------- termination signals

void CloseWindowsOnTerminationSignals()
{
    struct sigaction action {};
    action.sa_handler = &OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    // System calls that a signal interrupts are restarted where the system allows it, instead of
    // failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    // The terminal closed, or the session ended; unless started to outlive it
    // (nohup), where it stays ignored.
    struct sigaction hangUp {};
    // A null new action just reads the current one, so an ignored SIGHUP is noticed before
    // anything is replaced.
    if (::sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler != SIG_IGN) {
        ::sigaction(SIGHUP, &action, nullptr);
    }
}

}  // namespace platform
