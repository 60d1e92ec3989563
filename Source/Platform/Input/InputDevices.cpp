// DirectInput 7 and 8: the object, the system keyboard and mouse, and the
// joystick devices over SDL's joysticks.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#include "ComObject.h"
#include "Input/InputInternal.h"
#include "Kernel/Kernel.h"
#include "StandIns.h"

namespace platform {

// Implements the DirectInput objects over SDL. RegisterInputModules makes CreateDirectInput known;
// the object's Initialize starts SDL and the event watch, and CreateDevice then hands out devices.
// WatchEvents feeds the keyboard and mouse as events arrive, whereas a joystick samples SDL inside
// GetDeviceState. A device needs SetDataFormat, then Acquire, before its state can be read, and
// Acquire again after a loss. Key and button states, the device sets and the test switches live in
// the one InputSystem, whose mutex also guards the devices' acquired and lost flags where they
// change.
CLSID const CLSID_DirectInput = {0x25E609E0, 0xB259, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
CLSID const CLSID_DirectInput8 = {0x25E609E4, 0xB259, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
IID const IID_IDirectInput7A = {0x9A4CB684, 0x236D, 0x11D3, {0x8E, 0x9D, 0x00, 0xC0, 0x4F, 0x68, 0x44, 0xAE}};
IID const IID_IDirectInput8A = {0xBF798030, 0x483A, 0x4DA2, {0xAA, 0x99, 0x5D, 0x64, 0xED, 0x36, 0x97, 0x00}};
GUID const GUID_SysKeyboard = {0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
GUID const GUID_SysMouse = {0x6F1D2B60, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
GUID const GUID_Sine = {0x13541C23, 0x8E33, 0x11D0, {0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
GUID const GUID_ConstantForce = {0x13541C20, 0x8E33, 0x11D0, {0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};

// The object lists stay null because the devices here recognise a format by its address and read
// nothing but dwDataSize from it. The object counts are sums: 3 axes and 8 buttons make the
// mouse's 11; 6 axes, 2 sliders, 4 hats and 32 buttons make the joystick's 44.
DIDATAFORMAT const c_dfDIKeyboard = {sizeof(DIDATAFORMAT), 16, 2, 256, 256, nullptr};
DIDATAFORMAT const c_dfDIMouse2 = {sizeof(DIDATAFORMAT), 16, 2, sizeof(DIMOUSESTATE2), 11, nullptr};
DIDATAFORMAT const c_dfDIJoystick = {sizeof(DIDATAFORMAT), 16, 1, sizeof(DIJOYSTATE), 44, nullptr};

namespace {

// The first bytes of a joystick's instance GUID; the rest is its SDL id.
constexpr DWORD kJoystickGuidMark = 0x4A4F5900u;

// Objects answer for their own interface only.
template <typename Interface>
class Com : public ComObject<Interface> {
protected:
    // Each class passes its own IID here; DIERR_INVALIDPARAM is the failure code handed on with
    // it.
    HRESULT Answer(IID const& iid, void** object, IID const& own)
    {
        return ComObject<Interface>::Answer(iid, object, {&own}, DIERR_INVALIDPARAM);
    }
};

IID const IID_IDirectInputDeviceA = {0x5944E680, 0xC92E, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
IID const IID_IDirectInputEffect = {0xE7E1F7C0, 0x88D2, 0x11D0, {0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};

// One entry per SDL scancode that a DirectInput key code stands for.
struct ScanDik {
    SDL_Scancode scancode;
    BYTE dik;
};
// Several scancodes may share one key code, as backslash and the non-US hash share 0x2B; they then
// share one state byte, and releasing either clears it. No entry may use code 0, which
// DikOfScancode returns for keys without a code.
constexpr ScanDik kScanDik[] = {
    {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03}, {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05}, {SDL_SCANCODE_5, 0x06}, {SDL_SCANCODE_6, 0x07}, {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09}, {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B}, {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_E, 0x12}, {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_T, 0x14}, {SDL_SCANCODE_Y, 0x15}, {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_O, 0x18}, {SDL_SCANCODE_P, 0x19}, {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B}, {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_S, 0x1F}, {SDL_SCANCODE_D, 0x20}, {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23}, {SDL_SCANCODE_J, 0x24}, {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26}, {SDL_SCANCODE_SEMICOLON, 0x27}, {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_NONUSHASH, 0x2B}, {SDL_SCANCODE_Z, 0x2C}, {SDL_SCANCODE_X, 0x2D}, {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_V, 0x2F}, {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33}, {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36}, {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_SPACE, 0x39}, {SDL_SCANCODE_CAPSLOCK, 0x3A}, {SDL_SCANCODE_F1, 0x3B}, {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D}, {SDL_SCANCODE_F4, 0x3E}, {SDL_SCANCODE_F5, 0x3F}, {SDL_SCANCODE_F6, 0x40},
    {SDL_SCANCODE_F7, 0x41}, {SDL_SCANCODE_F8, 0x42}, {SDL_SCANCODE_F9, 0x43}, {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45}, {SDL_SCANCODE_SCROLLLOCK, 0x46}, {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48}, {SDL_SCANCODE_KP_9, 0x49}, {SDL_SCANCODE_KP_MINUS, 0x4A}, {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C}, {SDL_SCANCODE_KP_6, 0x4D}, {SDL_SCANCODE_KP_PLUS, 0x4E}, {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50}, {SDL_SCANCODE_KP_3, 0x51}, {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53}, {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_F11, 0x57},
    {SDL_SCANCODE_F12, 0x58}, {SDL_SCANCODE_F13, 0x64}, {SDL_SCANCODE_F14, 0x65}, {SDL_SCANCODE_F15, 0x66},
    // Japanese keys: kana, ro, henkan, muhenkan, yen, zenkaku/hankaku.
    {SDL_SCANCODE_INTERNATIONAL2, 0x70}, {SDL_SCANCODE_LANG3, 0x70}, {SDL_SCANCODE_LANG4, 0x70},
    {SDL_SCANCODE_INTERNATIONAL1, 0x73}, {SDL_SCANCODE_INTERNATIONAL4, 0x79}, {SDL_SCANCODE_INTERNATIONAL5, 0x7B},
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D}, {SDL_SCANCODE_LANG5, 0x94},
    {SDL_SCANCODE_KP_EQUALS, 0x8D}, {SDL_SCANCODE_AUDIOPREV, 0x90}, {SDL_SCANCODE_STOP, 0x95},
    {SDL_SCANCODE_AUDIONEXT, 0x99}, {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_RCTRL, 0x9D},
    {SDL_SCANCODE_MUTE, 0xA0}, {SDL_SCANCODE_CALCULATOR, 0xA1}, {SDL_SCANCODE_AUDIOPLAY, 0xA2},
    {SDL_SCANCODE_AUDIOSTOP, 0xA4}, {SDL_SCANCODE_VOLUMEDOWN, 0xAE}, {SDL_SCANCODE_VOLUMEUP, 0xB0},
    {SDL_SCANCODE_AC_HOME, 0xB2}, {SDL_SCANCODE_KP_COMMA, 0xB3}, {SDL_SCANCODE_KP_DIVIDE, 0xB5},
    {SDL_SCANCODE_PRINTSCREEN, 0xB7}, {SDL_SCANCODE_SYSREQ, 0xB7}, {SDL_SCANCODE_RALT, 0xB8},
    {SDL_SCANCODE_PAUSE, 0xC5}, {SDL_SCANCODE_HOME, 0xC7}, {SDL_SCANCODE_UP, 0xC8}, {SDL_SCANCODE_PAGEUP, 0xC9},
    {SDL_SCANCODE_LEFT, 0xCB}, {SDL_SCANCODE_RIGHT, 0xCD}, {SDL_SCANCODE_END, 0xCF}, {SDL_SCANCODE_DOWN, 0xD0},
    {SDL_SCANCODE_PAGEDOWN, 0xD1}, {SDL_SCANCODE_INSERT, 0xD2}, {SDL_SCANCODE_DELETE, 0xD3},
    {SDL_SCANCODE_LGUI, 0xDB}, {SDL_SCANCODE_RGUI, 0xDC}, {SDL_SCANCODE_APPLICATION, 0xDD},
    {SDL_SCANCODE_POWER, 0xDE}, {SDL_SCANCODE_SLEEP, 0xDF}, {SDL_SCANCODE_AC_SEARCH, 0xE5},
    {SDL_SCANCODE_AC_BOOKMARKS, 0xE6}, {SDL_SCANCODE_AC_REFRESH, 0xE7}, {SDL_SCANCODE_AC_STOP, 0xE8},
    {SDL_SCANCODE_AC_FORWARD, 0xE9}, {SDL_SCANCODE_AC_BACK, 0xEA}, {SDL_SCANCODE_COMPUTER, 0xEB},
    {SDL_SCANCODE_MAIL, 0xEC}, {SDL_SCANCODE_MEDIASELECT, 0xED},
};

// ---------------------------------------------------------------- the event watch

int WatchEvents(void*, SDL_Event* event)
{
    // SDL calls an event watch when an event is added to its queue, possibly on another thread
    // than the one reading the devices. The lock therefore covers both the shared state and the
    // walk over the devices, so none can be destroyed while it is being notified.
    auto& input = Input();
    bool keyboard = false;
    bool mouse = false;
    std::lock_guard lock(input.mutex);
    switch (event->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (BYTE dik = DikOfScancode(event->key.keysym.scancode); dik != 0) {
            // A held key is the high bit, 0x80, as DirectInput callers test it. Key repeats just
            // store the same value again.
            input.keys[dik] = event->type == SDL_KEYDOWN ? 0x80 : 0;
            keyboard = true;
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        // DirectInput's order: left, right, middle, then the side buttons.
        int const b = event->button.button;
        // SDL numbers the buttons left 1, middle 2, right 3 and side buttons from 4, so right and
        // middle swap places and side button 4 lands at index 3. Numbers whose index falls outside
        // the eight state bytes are dropped.
        int const index = b == SDL_BUTTON_LEFT ? 0 : b == SDL_BUTTON_RIGHT ? 1 : b == SDL_BUTTON_MIDDLE ? 2 : b - 1;
        if (index >= 0 && index < 8) {
            input.mouseButtons[index] = event->type == SDL_MOUSEBUTTONDOWN ? 0x80 : 0;
            mouse = true;
        }
        break;
    }
    case SDL_MOUSEMOTION:
    case SDL_MOUSEWHEEL: mouse = true; break;
    default: break;
    }
    if (keyboard || mouse) {
        // Both kinds of device sit in this set; each one's Take discards events of the other kind.
        for (KeyboardOrMouse* device : input.devices) {
            NotifyDevice(device, *event, keyboard);
        }
    }
    // SDL ignores the result of an event watch, so this does not filter anything.
    return 1;
}

}  // namespace

InputSystem& Input()
{
    // Built on first use, so it does not depend on the order in which the program's other static
    // objects are constructed.
    static InputSystem system;
    return system;
}

bool EnsureInputSdl()
{
    auto& input = Input();
    std::lock_guard lock(input.mutex);
    if (!input.sdlReady) {
        // Without this hint SDL drops joystick input while none of the program's windows has the
        // focus. It is set before the joystick subsystem starts.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        if (SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) {
            // Both flags are still unset here, so a later call tries the whole start again.
            return false;
        }
        input.sdlReady = true;
    }
    // The watch must be added once only: a second one would add each mouse movement to the devices
    // twice.
    if (!input.watching) {
        SDL_AddEventWatch(&WatchEvents, nullptr);
        input.watching = true;
    }
    return true;
}

BYTE DikOfScancode(SDL_Scancode scancode)
{
    // The table is filled once, on the first call, and the language makes that initialisation
    // thread-safe. Scancodes missing from kScanDik keep 0.
    static BYTE const* table = [] {
        static BYTE dik[SDL_NUM_SCANCODES] = {};
        for (auto const& entry : kScanDik) {
            dik[entry.scancode] = entry.dik;
        }
        return dik;
    }();
    return scancode >= 0 && scancode < SDL_NUM_SCANCODES ? table[scancode] : 0;
}

// ---------------------------------------------------------------- devices

class Device : public Com<IDirectInputDeviceA> {
public:
    // Every device enters allDevices so that LoseAllDevices can reach it. The set holds plain
    // pointers without a reference, which is why the destructor has to take the device out again.
    Device()
    {
        auto& input = Input();
        std::lock_guard lock(input.mutex);
        input.allDevices.insert(this);
    }
    ~Device() override
    {
        auto& input = Input();
        std::lock_guard lock(input.mutex);
        input.allDevices.erase(this);
    }
    HRESULT QueryInterface(IID const& iid, void** object) override
    {
        return Answer(iid, object, IID_IDirectInputDeviceA);
    }
    HRESULT SetCooperativeLevel(HWND, DWORD flags) override
    {
        bool const exclusive = (flags & DISCL_EXCLUSIVE) != 0;
        bool const background = (flags & DISCL_BACKGROUND) != 0;
        // Exactly one flag of each pair must be given, since the comparison is true for both and
        // for neither. Exclusive with foreground (0x1 | 0x4) passes; exclusive alone fails because
        // neither foreground nor background is set.
        if (exclusive == ((flags & DISCL_NONEXCLUSIVE) != 0) || background == ((flags & DISCL_FOREGROUND) != 0)) {
            return DIERR_INVALIDPARAM;
        }
        if (Fails(kInputStepCooperativeLevel)) {
            return E_FAIL;
        }
        Note(exclusive ? "SetCooperativeLevel exclusive foreground" : "SetCooperativeLevel nonexclusive background");
        return DI_OK;
    }
    HRESULT SetProperty(DIPROPERTY property, DIPROPHEADER const* header) override
    {
        if (header == nullptr) {
            return DIERR_INVALIDPARAM;
        }
        if (Fails(kInputStepProperty)) {
            return E_FAIL;
        }
        return ApplyProperty(property, header);
    }
    HRESULT SetEventNotification(HANDLE event) override
    {
        if (Fails(kInputStepEvent)) {
            return E_FAIL;
        }
        std::lock_guard lock(Input().mutex);
        // Stored under the lock because the event watch reads it in Signal on whatever thread adds
        // the event. The handle is kept as given; a null one turns signalling off.
        event_ = event;
        return Polled() ? DI_POLLEDDEVICE : DI_OK;
    }
    HRESULT Acquire() override
    {
        // A format has to be set first, since it decides the size that GetDeviceState accepts.
        if (format_ == nullptr) {
            return DIERR_INVALIDPARAM;
        }
        if (Fails(kInputStepAcquire)) {
            return DIERR_OTHERAPPHASPRIO;
        }
        std::lock_guard lock(Input().mutex);
        // Note locks the same mutex again, so this works only as long as that mutex is recursive.
        Note("Acquire");
        // A lost device does not count as acquired: taking it back reports DI_OK, while acquiring
        // one that is still held reports DI_NOEFFECT.
        bool const was = acquired_ && !lost_;
        acquired_ = true;
        lost_ = false;
        return was ? DI_NOEFFECT : DI_OK;
    }
    HRESULT Unacquire() override
    {
        std::lock_guard lock(Input().mutex);
        Note("Unacquire");
        bool const was = acquired_;
        // The lost flag may stay set here; GetDeviceState checks acquired_ first, and the next
        // Acquire clears both conditions.
        acquired_ = false;
        return was ? DI_OK : DI_NOEFFECT;
    }
    HRESULT GetDeviceState(DWORD size, void* data) override
    {
        std::lock_guard lock(Input().mutex);
        // Not acquired is reported before lost, and both before bad arguments, so a caller learns
        // that it must acquire even if its buffer is wrong too.
        if (!acquired_) {
            return DIERR_NOTACQUIRED;
        }
        if (lost_) {
            return DIERR_INPUTLOST;
        }
        // The size must match the format exactly: 256 bytes for the keyboard, 20 for the mouse and
        // 80 for a joystick. ReadState relies on this check and copies without one of its own.
        if (data == nullptr || format_ == nullptr || size != format_->dwDataSize) {
            return DIERR_INVALIDPARAM;
        }
        ReadState(data);
        return DI_OK;
    }
    // Moves no data: a joystick is sampled in ReadState, and keyboard and mouse are fed by events.
    // Only the result tells polled devices from the others.
    HRESULT Poll() override { return acquired_ ? (Polled() ? DI_OK : DI_NOEFFECT) : DIERR_NOTACQUIRED; }
    HRESULT CreateEffect(GUID const&, DIEFFECT const*, IDirectInputEffect** out, IUnknown*) override
    {
        if (out != nullptr) {
            *out = nullptr;
        }
        return DIERR_UNSUPPORTED;
    }

    void Lose()
    {
        // The caller holds the input lock. A device that is not acquired has nothing to lose, so
        // its next Acquire is an ordinary one.
        if (acquired_) {
            lost_ = true;
        }
    }
    void Signal()
    {
        if (event_ != nullptr) {
            SetEvent(event_);
        }
    }

protected:
    virtual char const* Kind() const = 0;
    void Note(char const* call) const
    {
        auto& input = Input();
        std::lock_guard lock(input.mutex);
        input.deviceCalls.push_back(std::string(Kind()) + " " + call);
    }
    // Whether a test has asked for this step to fail. The base answers no, and Joystick keeps that
    // answer, so the step switches act on the keyboard and mouse alone.
    virtual bool Fails(TestInputStep) const { return false; }
    virtual bool Polled() const { return false; }
    // Accepts any property without storing it, which is what the keyboard and mouse use; Joystick
    // overrides it with real checks.
    virtual HRESULT ApplyProperty(DIPROPERTY, DIPROPHEADER const*) { return DI_OK; }
    // Called by GetDeviceState with the lock held and the buffer size already checked.
    virtual void ReadState(void* data) = 0;

    // Points at one of the global c_df formats, never at a caller's copy; null until SetDataFormat
    // succeeds.
    DIDATAFORMAT const* format_ = nullptr;
    HANDLE event_ = nullptr;
    bool acquired_ = false;
    // Set while acquired_ stays true, so that a loss can be told from a device that was never
    // acquired.
    bool lost_ = false;
};

// The system keyboard and mouse: fed by the event watch.
class KeyboardOrMouse final : public Device {
public:
    explicit KeyboardOrMouse(bool keyboard) : keyboard_(keyboard)
    {
        auto& input = Input();
        std::lock_guard lock(input.mutex);
        // Inserted in the body, when the members are already initialised, because the watch may
        // call Take as soon as the lock is released.
        input.devices.insert(this);
    }
    ~KeyboardOrMouse() override
    {
        auto& input = Input();
        std::lock_guard lock(input.mutex);
        // Runs before the base destructor, so the event watch can no longer find the device once
        // its own part starts to go.
        input.devices.erase(this);
    }
    HRESULT SetDataFormat(DIDATAFORMAT const* format) override
    {
        if (Fails(kInputStepDataFormat)) {
            return E_FAIL;
        }
        // Compared by address, not by content: a caller's copy of the same format is refused.
        if (format != (keyboard_ ? &c_dfDIKeyboard : &c_dfDIMouse2)) {
            return DIERR_INVALIDPARAM;
        }
        format_ = format;
        return DI_OK;
    }
    HRESULT GetDeviceInfo(DIDEVICEINSTANCEA* info) override
    {
        if (info == nullptr) {
            return DIERR_INVALIDPARAM;
        }
        *info = {};
        info->dwSize = sizeof *info;
        info->guidInstance = keyboard_ ? GUID_SysKeyboard : GUID_SysMouse;
        info->guidProduct = info->guidInstance;
        std::strcpy(info->tszInstanceName, keyboard_ ? "Keyboard" : "Mouse");
        std::strcpy(info->tszProductName, keyboard_ ? "Keyboard" : "Mouse");
        return DI_OK;
    }

    void Take(SDL_Event const& event, bool keyboard)
    {
        if (keyboard != keyboard_) {
            return;
        }
        if (event.type == SDL_MOUSEMOTION) {
            // Movement adds up between reads, and does so whether or not the device is acquired;
            // only the signal below depends on that.
            dx_ += event.motion.xrel;
            dy_ += event.motion.yrel;
        } else if (event.type == SDL_MOUSEWHEEL) {
            // One wheel notch counts as 120, the Windows wheel unit, so two notches away from the
            // user give 240.
            dz_ += event.wheel.y * 120;
        }
        if (acquired_) {
            Signal();
        }
    }

    bool Fails(TestInputStep step) const override
    {
        auto const& input = Input();
        return (keyboard_ ? input.failKeyboardStep : input.failMouseStep) == step;
    }
    char const* Kind() const override { return keyboard_ ? "keyboard" : "mouse"; }

private:
    void ReadState(void* data) override
    {
        auto const& input = Input();
        if (keyboard_) {
            // Keys are a shared level state, so reading them consumes nothing and every keyboard
            // device sees the same bytes.
            std::memcpy(data, input.keys, 256);
            return;
        }
        // Movement comes from this device's own sums, while the buttons are shared. One mouse
        // device's read therefore does not take movement away from another.
        DIMOUSESTATE2 state{dx_, dy_, dz_, {}};
        std::memcpy(state.rgbButtons, input.mouseButtons, 8);
        // The mouse reports movement since the last read. After moves of 3 and 2 to the right one
        // read gives lX 5, and the next gives 0 if nothing moved. The caller's lock keeps an event
        // from slipping in between the copy and this reset.
        dx_ = dy_ = dz_ = 0;
        std::memcpy(data, &state, sizeof state);
    }

    bool keyboard_;
    LONG dx_ = 0;
    LONG dy_ = 0;
    LONG dz_ = 0;
};

// WatchEvents stands above the class, where Take cannot be called yet, and goes through this
// function instead.
void NotifyDevice(KeyboardOrMouse* device, SDL_Event const& event, bool keyboard) { device->Take(event, keyboard); }

namespace {

// A force-feedback effect: running sets its share of the pad's rumble.
class Effect final : public Com<IDirectInputEffect> {
public:
    Effect(SDL_JoystickID pad, bool sine) : pad_(pad), sine_(sine) {}
    HRESULT QueryInterface(IID const& iid, void** object) override { return Answer(iid, object, IID_IDirectInputEffect); }
    HRESULT Start(DWORD, DWORD) override { return Run(true); }
    HRESULT Stop() override { return Run(false); }

private:
    HRESULT Run(bool on)
    {
        // The effect keeps the pad's id and looks it up on each run, so a pad unplugged since
        // creation gives DIERR_INPUTLOST rather than a stale pointer.
        Pad* pad = PadById(pad_);
        if (pad == nullptr) {
            return DIERR_INPUTLOST;
        }
        // Strength is full or zero; the magnitudes in the DIEFFECT and Start's arguments play no
        // part.
        Uint16 const level = on ? 0xFFFF : 0;
        // Each kind drives one motor and passes on the other's present level. Starting the sine
        // while a constant force runs gives 0xFFFF on both, and stopping it leaves the high motor
        // running.
        SetPadRumble(*pad, sine_ ? level : pad->lowRumble, sine_ ? pad->highRumble : level);
        return DI_OK;
    }

    SDL_JoystickID pad_;
    bool sine_;
};

LONG ScaleAxis(Sint16 value, LONG low, LONG high, DWORD deadZone)
{
    // The two halves have different divisors because a Sint16 reaches -32768 but only 32767; this
    // way both ends come to exactly 1 in magnitude.
    double r = value < 0 ? value / 32768.0 : value / 32767.0;
    double const dz = std::min<DWORD>(deadZone, 10000) / 10000.0;
    double const magnitude = std::fabs(r);
    // Past the dead zone the rest is stretched so that output starts at 0 and still reaches full
    // scale. With range -1000 to 1000 and dead zone 2000, the input -16384 is -0.5, becomes -(0.5
    // - 0.2) / 0.8 = -0.375 and returns -375. A dead zone of 10000 makes the first branch catch
    // every input, so the division by zero is not reached.
    r = magnitude <= dz ? 0.0 : std::copysign((magnitude - dz) / (1.0 - dz), r);
    double const middle = (static_cast<double>(low) + high) / 2.0;
    // Scaling runs from the middle, so r = -1 gives low and r = 1 gives high. For 0 to 65535 the
    // middle is 32767.5, and a resting axis rounds to 32768.
    return static_cast<LONG>(std::lround(middle + r * (high - middle)));
}

DWORD PovOfHat(Uint8 hat)
{
    // Directions are hundredths of a degree clockwise from up, so right is 9000. A centred hat, or
    // any other combination, gives all bits set.
    switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return 0xFFFFFFFFu;
    }
}

// A joystick: the SDL joystick's axes (X, Y, Z, Rx, Ry, Rz, two sliders),
// hats and buttons, read when polled.
class Joystick final : public Device {
public:
    explicit Joystick(SDL_JoystickID id) : id_(id)
    {
        for (auto& range : ranges_) {
            // The range an axis has until DIPROP_RANGE changes it; dead zones start at 0.
            range = {0, 65535};
        }
    }
    char const* Kind() const override { return "joystick"; }
    HRESULT SetDataFormat(DIDATAFORMAT const* format) override
    {
        if (format != &c_dfDIJoystick) {
            return DIERR_INVALIDPARAM;
        }
        format_ = format;
        return DI_OK;
    }
    HRESULT GetDeviceInfo(DIDEVICEINSTANCEA* info) override
    {
        if (info == nullptr) {
            return DIERR_INVALIDPARAM;
        }
        DescribeJoystick(id_, info);
        return DI_OK;
    }
    HRESULT CreateEffect(GUID const& kind, DIEFFECT const* effect, IDirectInputEffect** out, IUnknown*) override
    {
        if (out == nullptr || effect == nullptr) {
            return DIERR_INVALIDPARAM;
        }
        *out = nullptr;
        Pad* pad = PadById(id_);
        // Support is decided at creation: the test switch, a missing pad and a pad without rumble
        // all give the same answer, with *out already null.
        if (Input().noForceFeedback || pad == nullptr || SDL_JoystickHasRumble(pad->joystick) == SDL_FALSE) {
            return DIERR_UNSUPPORTED;
        }
        if (!(kind == GUID_Sine) && !(kind == GUID_ConstantForce)) {
            return DIERR_UNSUPPORTED;
        }
        *out = new Effect(id_, kind == GUID_Sine);
        return DI_OK;
    }

private:
    bool Polled() const override { return true; }
    HRESULT ApplyProperty(DIPROPERTY property, DIPROPHEADER const* header) override
    {
        // Turns a byte offset in DIJOYSTATE into an axis index: DIJOFS_RX, 12, becomes 3.
        // Device-wide settings, offsets inside a field and anything past Rz, such as the first
        // slider at 24, become -1 and are refused below.
        int const axis = header->dwHow == DIPH_BYOFFSET && header->dwObj % 4 == 0 && header->dwObj <= DIJOFS_RZ
                             ? static_cast<int>(header->dwObj / 4)
                             : -1;
        if (property == DIPROP_RANGE) {
            // The header is the first member of the property structure, so its address is also the
            // structure's. The property number alone tells which structure the caller must have
            // passed.
            auto const* range = reinterpret_cast<DIPROPRANGE const*>(header);
            if (axis < 0 || range->lMin >= range->lMax) {
                return DIERR_INVALIDPARAM;
            }
            ranges_[axis] = {range->lMin, range->lMax};
            return DI_OK;
        }
        if (property == DIPROP_DEADZONE) {
            auto const* value = reinterpret_cast<DIPROPDWORD const*>(header);
            if (axis < 0 || value->dwData > 10000) {
                return DIERR_INVALIDPARAM;
            }
            deadZones_[axis] = value->dwData;
            return DI_OK;
        }
        return DIERR_UNSUPPORTED;
    }
    void ReadState(void* data) override
    {
        DIJOYSTATE state{};
        // All bits set means centred; the zeros from the initialiser would mean up on all four
        // hats.
        for (DWORD& pov : state.rgdwPOV) {
            pov = 0xFFFFFFFFu;
        }
        Pad* pad = PadById(id_);
        if (pad != nullptr) {
            SDL_Joystick* j = pad->joystick;
            LONG* axes[] = {&state.lX, &state.lY, &state.lZ, &state.lRx, &state.lRy, &state.lRz};
            int const axisCount = SDL_JoystickNumAxes(j);
            for (int a = 0; a < 6; ++a) {
                // An axis the joystick lacks is read as 0 and so rests in the middle of its range,
                // not at the low end.
                Sint16 const v = a < axisCount ? SDL_JoystickGetAxis(j, a) : 0;
                *axes[a] = ScaleAxis(v, ranges_[a].low, ranges_[a].high, deadZones_[a]);
            }
            // SDL axes 6 and 7 become the sliders, with a fixed range and no dead zone, as
            // ApplyProperty accepts neither for them. A slider that is missing stays 0.
            for (int s = 0; s < 2 && 6 + s < axisCount; ++s) {
                state.rglSlider[s] = ScaleAxis(SDL_JoystickGetAxis(j, 6 + s), 0, 65535, 0);
            }
            for (int h = 0; h < 4 && h < SDL_JoystickNumHats(j); ++h) {
                state.rgdwPOV[h] = PovOfHat(SDL_JoystickGetHat(j, h));
            }
            for (int b = 0; b < 32 && b < SDL_JoystickNumButtons(j); ++b) {
                state.rgbButtons[b] = SDL_JoystickGetButton(j, b) != 0 ? 0x80 : 0;
            }
        } else {
            // The pad is gone. This read still succeeds, with axes and buttons at 0 and hats
            // centred; the next one returns DIERR_INPUTLOST.
            lost_ = true;
        }
        std::memcpy(data, &state, sizeof state);
    }

    struct Range {
        LONG low;
        LONG high;
    };
    SDL_JoystickID id_;
    Range ranges_[6];
    DWORD deadZones_[6] = {};
};

// ---------------------------------------------------------------- the DirectInput object

class DirectInput final : public Com<IDirectInputA> {
public:
    explicit DirectInput(bool version8) : version8_(version8) {}
    HRESULT QueryInterface(IID const& iid, void** object) override
    {
        return Answer(iid, object, version8_ ? IID_IDirectInput8A : IID_IDirectInput7A);
    }
    HRESULT Initialize(HINSTANCE, DWORD version) override
    {
        DWORD const wanted = version8_ ? DIRECTINPUT_VERSION_8 : DIRECTINPUT_VERSION_7;
        // Accepts versions from 0x0300 up to the object's own: the version 7 object refuses
        // 0x0800, while the version 8 object takes 0x0700.
        if (version > wanted || version < 0x0300) {
            return DIERR_INVALIDPARAM;
        }
        if (!EnsureInputSdl()) {
            return E_FAIL;
        }
        initialized_ = true;
        return DI_OK;
    }
    HRESULT CreateDevice(GUID const& instance, IDirectInputDeviceA** device, IUnknown*) override
    {
        if (device == nullptr) {
            return DIERR_INVALIDPARAM;
        }
        *device = nullptr;
        if (!initialized_) {
            return DIERR_NOTINITIALIZED;
        }
        auto const& input = Input();
        if (instance == GUID_SysKeyboard || instance == GUID_SysMouse) {
            bool const keyboard = instance == GUID_SysKeyboard;
            // The creation step is checked here because there is no device yet whose Fails could
            // be asked.
            if ((keyboard ? input.failKeyboardStep : input.failMouseStep) == kInputStepCreate) {
                return DIERR_DEVICENOTREG;
            }
            *device = new KeyboardOrMouse(keyboard);
            return DI_OK;
        }
        if (instance.Data1 == kJoystickGuidMark) {
            // Rebuilds the id that DescribeJoystick split over two 16-bit fields: id 0x00012345 is
            // stored as 0x2345 and 0x0001 and joined again here.
            SDL_JoystickID const id = static_cast<SDL_JoystickID>(instance.Data2 | (instance.Data3 << 16));
            // The pad list is refreshed before the lookup, and an id it does not know falls
            // through to DIERR_DEVICENOTREG.
            RefreshPads();
            if (PadById(id) != nullptr) {
                *device = new Joystick(id);
                return DI_OK;
            }
        }
        return DIERR_DEVICENOTREG;
    }
    HRESULT EnumDevices(DWORD kind, LPDIENUMDEVICESCALLBACKA callback, void* context, DWORD) override
    {
        if (callback == nullptr) {
            return DIERR_INVALIDPARAM;
        }
        if (!initialized_) {
            return DIERR_NOTINITIALIZED;
        }
        // Any other kind is a successful enumeration without a callback, not an error.
        if (kind != (version8_ ? DI8DEVCLASS_GAMECTRL : DIDEVTYPE_JOYSTICK)) {
            return DI_OK;
        }
        // The ids are copied before the first callback, because a callback may call CreateDevice,
        // which refreshes the pad list that the loop would otherwise still be walking.
        std::vector<SDL_JoystickID> ids;
        for (Pad const& pad : RefreshPads()) {
            ids.push_back(pad.id);
        }
        for (SDL_JoystickID id : ids) {
            DIDEVICEINSTANCEA info{};
                DescribeJoystick(id, &info);
            if (callback(&info, context) == DIENUM_STOP) {
                break;
            }
        }
        return DI_OK;
    }

private:
    bool version8_;
    bool initialized_ = false;
};

template <bool Version8>
HRESULT CreateDirectInput(IID const& iid, void** object)
{
    if (object == nullptr) {
        return E_INVALIDARG;
    }
    auto* created = new DirectInput(Version8);
    HRESULT hr = created->QueryInterface(iid, object);
    // Drops the creator's own reference whatever the query gave. On success the caller's reference
    // keeps the object alive; on failure this was the last one and the object goes.
    created->Release();
    return hr;
}

}  // namespace

void DescribeJoystick(SDL_JoystickID id, DIDEVICEINSTANCEA* info)
{
    *info = {};
    info->dwSize = sizeof *info;
    // The mark lets CreateDevice tell a joystick from the system devices, and the SDL id makes
    // each connected joystick's GUID distinct.
    info->guidInstance = {kJoystickGuidMark, static_cast<WORD>(id & 0xFFFF), static_cast<WORD>((id >> 16) & 0xFFFF), {}};
    info->guidProduct = info->guidInstance;
    info->dwDevType = DIDEVTYPE_JOYSTICK;
    // A pad that is gone still gets a full description, under the name "Joystick"; the same name
    // serves when SDL knows none.
    Pad const* pad = PadById(id);
    char const* name = pad != nullptr ? SDL_JoystickName(pad->joystick) : nullptr;
    if (pad != nullptr && pad->xinputIndex >= 0) {
        name = "Controller (XBOX 360 For Windows)";
    }
    // A long name is cut to fit the 260 bytes with its terminator, and passing it through "%s"
    // keeps percent signs in it from being read as a format.
    std::snprintf(info->tszInstanceName, sizeof info->tszInstanceName, "%s", name != nullptr ? name : "Joystick");
    std::snprintf(info->tszProductName, sizeof info->tszProductName, "%s", name != nullptr ? name : "Joystick");
}

void RegisterInputModules()
{
    RegisterComClass(CLSID_DirectInput, "DirectInput", &CreateDirectInput<false>);
    RegisterComClass(CLSID_DirectInput8, "DirectInput8", &CreateDirectInput<true>);
    // The same two functions stand behind all three library names, so it does not matter which one
    // the engine loads.
    for (char const* library : {"xinput1_4.dll", "xinput1_3.dll", "xinput9_1_0.dll"}) {
        RegisterModule(library, {{"XInputGetState", AsProc(&XInputGetState)},
                                 {"XInputSetState", AsProc(&XInputSetState)}});
    }
    RegisterModule("winmm.dll", {{"joyGetDevCapsA", AsProc(&joyGetDevCapsA)}, {"joyGetPosEx", AsProc(&joyGetPosEx)}});
}

// ---------------------------------------------------------------- lost devices

void LoseAllDevices()
{
    auto& input = Input();
    std::lock_guard lock(input.mutex);
    // Covers joysticks as well as keyboard and mouse. Nothing is signalled: a caller finds out
    // from its next GetDeviceState.
    for (Device* device : input.allDevices) {
        device->Lose();
    }
}

}  // namespace platform
