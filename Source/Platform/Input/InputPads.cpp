// Game controllers over SDL's joysticks: the pad list, XInput and the
// multimedia joystick functions.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Input/InputInternal.h"
#include "Kernel/Kernel.h"

namespace platform {

namespace {

// The one pad list of the process, built on first use. Pointers and references into it hold only
// until RefreshPads adds or erases a pad or ClosePads clears it.
std::vector<Pad>& Pads()
{
    static std::vector<Pad> pads;
    return pads;
}

// A pad opened as a game controller shares the controller's joystick handle, so only the
// controller is closed. The reset clears both handles, so closing the same pad again does nothing.
void ClosePad(Pad& pad)
{
    if (pad.controller != nullptr) {
        SDL_GameControllerClose(pad.controller);
    } else if (pad.joystick != nullptr) {
        SDL_JoystickClose(pad.joystick);
    }
    pad = Pad{};
}

// XInput's user index of a pad, or null when that index has no pad.
Pad* XInputPad(DWORD userIndex)
{
    // The index is unsigned, so a negative value passed in wraps to a large one and is refused
    // here, before SDL is started.
    if (userIndex > 3 || !EnsureInputSdl()) {
        return nullptr;
    }
    for (Pad& pad : RefreshPads()) {
        if (pad.xinputIndex == static_cast<int>(userIndex)) {
            return &pad;
        }
    }
    return nullptr;
}

// SDL's Y axis grows downward, XInput's upward. Negating -32768 gives 32768, which a SHORT cannot
// hold, so that end maps to 32767.
SHORT Inverted(Sint16 value) { return static_cast<SHORT>(value == -32768 ? 32767 : -value); }

// Scales 0..32767 to 0..255, rounding down: 16384 gives 127. Negative readings count as released.
BYTE Trigger(Sint16 value) { return static_cast<BYTE>(std::max<int>(0, value) * 255 / 32767); }

}  // namespace

std::vector<Pad>& RefreshPads()
{
    auto& input = Input();
    std::lock_guard lock(input.mutex);
    auto& pads = Pads();
    if (!input.sdlReady) {
        return pads;
    }
    // Brings SDL's state up to date for the attachment checks below and for the axis and button
    // reads callers make afterwards.
    SDL_JoystickUpdate();
    // Pads that went.
    for (auto it = pads.begin(); it != pads.end();) {
        // Departures are handled before arrivals so that a freed XInput index can go to a new pad
        // in the same refresh.
        if (SDL_JoystickGetAttached(it->joystick) == SDL_FALSE) {
            ClosePad(*it);
            // Later pads move down one place, which changes their multimedia joystick id, while
            // their xinputIndex stays as it was.
            it = pads.erase(it);
        } else {
            ++it;
        }
    }
    // Pads that came, in SDL's order; game controllers take the free XInput indexes.
    int const count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index) {
        SDL_JoystickID const id = SDL_JoystickGetDeviceInstanceID(index);
        // The loop index is only a position in SDL's current list; the instance id identifies the
        // device, so a pad already open is not opened twice.
        if (id < 0 || PadById(id) != nullptr) {
            continue;
        }
        Pad pad;
        pad.id = id;
        if (SDL_IsGameController(index) == SDL_TRUE) {
            pad.controller = SDL_GameControllerOpen(index);
        }
        // If the controller open failed, the device is still opened as a plain joystick: the
        // multimedia functions see it, but it gets no XInput index.
        pad.joystick = pad.controller != nullptr ? SDL_GameControllerGetJoystick(pad.controller) : SDL_JoystickOpen(index);
        if (pad.joystick == nullptr) {
            // Nothing is stored for a failed open, so the next refresh tries the device again.
            continue;
        }
        if (pad.controller != nullptr) {
            // Takes the lowest free index: with 0 and 2 in use, the new pad gets 1. With all four
            // taken it keeps -1, which no XInput call matches.
            for (int user = 0; user < 4; ++user) {
                bool const taken = std::any_of(pads.begin(), pads.end(), [&](Pad const& p) { return p.xinputIndex == user; });
                if (!taken) {
                    pad.xinputIndex = user;
                    break;
                }
            }
        }
        pads.push_back(pad);
    }
    return pads;
}

Pad* PadById(SDL_JoystickID id)
{
    for (Pad& pad : Pads()) {
        if (pad.id == id) {
            return &pad;
        }
    }
    return nullptr;
}

void SetPadRumble(Pad& pad, Uint16 low, Uint16 high)
{
    auto& input = Input();
    std::lock_guard lock(input.mutex);
    // Repeated values neither reach SDL nor enter the log, so rumbleLog holds one low, high pair
    // per change. A new pad starts at 0, 0, so stopping it first logs nothing.
    if (pad.lowRumble == low && pad.highRumble == high) {
        return;
    }
    pad.lowRumble = low;
    pad.highRumble = high;
    input.rumbleLog.push_back(low);
    input.rumbleLog.push_back(high);
    // The duration is in milliseconds, so a non-zero rumble runs for about 65 seconds unless
    // changed; both motors at zero stop it.
    SDL_JoystickRumble(pad.joystick, low, high, low != 0 || high != 0 ? 0xFFFF : 0);
}

void ClosePads()
{
    for (Pad& pad : Pads()) {
        ClosePad(pad);
    }
    Pads().clear();
}

// ---------------------------------------------------------------- XInput

DWORD XInputGetState(DWORD userIndex, XINPUT_STATE* state)
{
    if (state == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    Pad* pad = XInputPad(userIndex);
    if (pad == nullptr) {
        return ERROR_DEVICE_NOT_CONNECTED;
    }
    // Not null: RefreshPads gives an XInput index only to pads that have a controller.
    SDL_GameController* c = pad->controller;
    static constexpr struct {
        SDL_GameControllerButton button;
        WORD mask;
    } kButtons[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, XINPUT_GAMEPAD_DPAD_UP},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, XINPUT_GAMEPAD_DPAD_DOWN},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, XINPUT_GAMEPAD_DPAD_LEFT},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, XINPUT_GAMEPAD_DPAD_RIGHT},
        {SDL_CONTROLLER_BUTTON_START, XINPUT_GAMEPAD_START},
        {SDL_CONTROLLER_BUTTON_BACK, XINPUT_GAMEPAD_BACK},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, XINPUT_GAMEPAD_LEFT_THUMB},
        {SDL_CONTROLLER_BUTTON_RIGHTSTICK, XINPUT_GAMEPAD_RIGHT_THUMB},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, XINPUT_GAMEPAD_LEFT_SHOULDER},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, XINPUT_GAMEPAD_RIGHT_SHOULDER},
        {SDL_CONTROLLER_BUTTON_A, XINPUT_GAMEPAD_A},
        {SDL_CONTROLLER_BUTTON_B, XINPUT_GAMEPAD_B},
        {SDL_CONTROLLER_BUTTON_X, XINPUT_GAMEPAD_X},
        {SDL_CONTROLLER_BUTTON_Y, XINPUT_GAMEPAD_Y},
    };
    XINPUT_GAMEPAD now{};
    for (auto const& entry : kButtons) {
        if (SDL_GameControllerGetButton(c, entry.button) != 0) {
            now.wButtons = static_cast<WORD>(now.wButtons | entry.mask);
        }
    }
    now.bLeftTrigger = Trigger(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    now.bRightTrigger = Trigger(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    now.sThumbLX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
    now.sThumbLY = Inverted(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
    now.sThumbRX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
    now.sThumbRY = Inverted(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
    // The packet number moves only when the reading differs from the last one, so callers can skip
    // unchanged states. The comparison covers whole structs, which have no padding bytes.
    if (std::memcmp(&now, &pad->last, sizeof now) != 0) {
        pad->last = now;
        ++pad->packet;
    }
    state->dwPacketNumber = pad->packet;
    state->Gamepad = now;
    return 0;
}

DWORD XInputSetState(DWORD userIndex, XINPUT_VIBRATION* vibration)
{
    if (vibration == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    Pad* pad = XInputPad(userIndex);
    if (pad == nullptr) {
        return ERROR_DEVICE_NOT_CONNECTED;
    }
    SetPadRumble(*pad, vibration->wLeftMotorSpeed, vibration->wRightMotorSpeed);
    return 0;
}

// ---------------------------------------------------------------- multimedia joysticks

namespace {

// The id is a position in the pad list, counting plain joysticks as well as game controllers,
// unlike the XInput index.
Pad* JoystickOfId(UINT_PTR id)
{
    if (id > 15 || !EnsureInputSdl()) {
        return nullptr;
    }
    auto& pads = RefreshPads();
    return id < pads.size() ? &pads[id] : nullptr;
}

// Shifts SDL's signed range to 0..65535: -32768 becomes 0 and 32767 becomes 65535. An axis the
// joystick lacks reads 32768, the centre.
DWORD Position(SDL_Joystick* joystick, int axis)
{
    Sint16 const value = axis < SDL_JoystickNumAxes(joystick) ? SDL_JoystickGetAxis(joystick, axis) : 0;
    return static_cast<DWORD>(value + 32768);
}

}  // namespace

UINT joyGetDevCapsA(UINT_PTR id, JOYCAPSA* caps, UINT size)
{
    if (caps == nullptr || size < sizeof(JOYCAPSA)) {
        return JOYERR_PARMS;
    }
    Pad* pad = JoystickOfId(id);
    if (pad == nullptr) {
        // A null pad has two causes: an id out of range is a bad parameter, while an id in range
        // without a pad counts as unplugged.
        return id > 15 ? JOYERR_PARMS : JOYERR_UNPLUGGED;
    }
    *caps = {};
    char const* name = SDL_JoystickName(pad->joystick);
    std::snprintf(caps->szPname, sizeof caps->szPname, "%s", name != nullptr ? name : "Joystick");
    int const axes = SDL_JoystickNumAxes(pad->joystick);
    // Matches the range Position returns; the minimums stay 0 from the clearing above.
    caps->wXmax = caps->wYmax = caps->wZmax = caps->wRmax = caps->wUmax = caps->wVmax = 65535;
    // Capped at the six axes and 32 buttons that joyGetPosEx can report.
    caps->wNumAxes = static_cast<UINT>(std::min(axes, 6));
    caps->wMaxAxes = 6;
    caps->wNumButtons = static_cast<UINT>(std::min(SDL_JoystickNumButtons(pad->joystick), 32));
    caps->wMaxButtons = 32;
    // Axes in the multimedia order X, Y, Z, R, U, V from SDL's 0, 1, 2, 3, 4, 5.
    if (axes > 2) {
        caps->wCaps |= JOYCAPS_HASZ;
    }
    if (axes > 3) {
        caps->wCaps |= JOYCAPS_HASR;
    }
    if (axes > 4) {
        caps->wCaps |= JOYCAPS_HASU;
    }
    return JOYERR_NOERROR;
}

UINT joyGetPosEx(UINT id, JOYINFOEX* info)
{
    if (info == nullptr || info->dwSize < sizeof(JOYINFOEX)) {
        return JOYERR_PARMS;
    }
    Pad* pad = JoystickOfId(id);
    if (pad == nullptr) {
        return id > 15 ? JOYERR_PARMS : JOYERR_UNPLUGGED;
    }
    SDL_Joystick* j = pad->joystick;
    info->dwXpos = Position(j, 0);
    info->dwYpos = Position(j, 1);
    info->dwZpos = Position(j, 2);
    info->dwRpos = Position(j, 3);
    info->dwUpos = Position(j, 4);
    info->dwVpos = Position(j, 5);
    info->dwButtons = 0;
    info->dwButtonNumber = 0;
    for (int b = 0; b < 32 && b < SDL_JoystickNumButtons(j); ++b) {
        if (SDL_JoystickGetButton(j, b) != 0) {
            // One bit per button, with the count beside it: buttons 0 and 3 held give 0x9 and a
            // count of 2.
            info->dwButtons |= 1u << b;
            ++info->dwButtonNumber;
        }
    }
    info->dwPOV = 0xFFFF;
    return JOYERR_NOERROR;
}

}  // namespace platform
