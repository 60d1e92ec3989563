// Shared state of the input stand-in: the key and mouse state that SDL's
// events feed (from any thread, under the mutex), the live devices to notify,
// the game controllers, and the test side's switches.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Input/Input.h"
#include "Input/InputTestHooks.h"

namespace platform {

class Device;
class KeyboardOrMouse;

struct InputSystem {
    std::recursive_mutex mutex;
    bool sdlReady = false;
    bool watching = false;
    // DirectInput key codes, high bit down, as the key events arrive.
    BYTE keys[256] = {};
    BYTE mouseButtons[8] = {};
    std::set<KeyboardOrMouse*> devices;
    std::set<Device*> allDevices;

    // Test side
    int failKeyboardStep = 0;  // TestInputFailStep
    int failMouseStep = 0;
    bool noForceFeedback = false;
    std::vector<int> rumbleLog;
    std::vector<std::string> deviceCalls;  // "joystick Acquire", ...
};

InputSystem& Input();
// SDL's event, joystick and game-controller parts, and the event watch; false
// when SDL cannot start them.
bool EnsureInputSdl();
// SDL scancode to DirectInput key code; 0 for keys without one.
BYTE DikOfScancode(SDL_Scancode scancode);

// The game controllers: SDL joysticks opened as they appear, the first four
// game controllers also XInput user indexes 0-3.
struct Pad {
    SDL_JoystickID id = -1;
    SDL_Joystick* joystick = nullptr;
    SDL_GameController* controller = nullptr;
    int xinputIndex = -1;
    DWORD packet = 0;
    XINPUT_GAMEPAD last{};
    Uint16 lowRumble = 0;
    Uint16 highRumble = 0;
};
// A joystick as DirectInput describes it.
void DescribeJoystick(SDL_JoystickID id, DIDEVICEINSTANCEA* info);
// A key, button, motion or wheel event reaches a live keyboard or mouse device.
void NotifyDevice(KeyboardOrMouse* device, SDL_Event const& event, bool keyboard);
// Opens what appeared, closes what went; in SDL's device order.
std::vector<Pad>& RefreshPads();
Pad* PadById(SDL_JoystickID id);
void SetPadRumble(Pad& pad, Uint16 low, Uint16 high);
void ClosePads();
// Every live keyboard, mouse and joystick device reports its input lost.
void LoseAllDevices();

}  // namespace platform
