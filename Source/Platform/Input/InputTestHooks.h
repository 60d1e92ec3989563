// The input stand-in's test side: failing device steps, lost devices, pads
// without force feedback, and what the motors were told.
// Included only by tests and benchmarks. Input itself is injected through SDL
// (pushed key, button and motion events; virtual joysticks), and DirectInput
// or XInput are made absent through the module registry (ModulesTestHooks.h).
#pragma once

#include <string>
#include <vector>

#include "Input/Input.h"

namespace platform {

// The step at which the system keyboard or mouse device fails (0: none).
enum TestInputStep : int {
    kInputStepNone = 0,
    kInputStepCreate,
    kInputStepDataFormat,
    kInputStepCooperativeLevel,
    kInputStepProperty,
    kInputStepEvent,
    kInputStepAcquire,  // every Acquire fails
};
void TestInputFailKeyboard(TestInputStep step);
void TestInputFailMouse(TestInputStep step);
// Every acquired device (keyboard, mouse, joysticks) is lost: its next read
// gives DIERR_INPUTLOST until it is acquired again.
void TestInputLoseDevices();
// The acquire, unacquire and cooperative-level calls made on devices so far,
// as "keyboard Acquire", "joystick SetCooperativeLevel exclusive foreground",
// ...; and emptied.
std::vector<std::string> TestInputTakeDeviceCalls();
// Joysticks offer no force-feedback effects.
void TestInputNoForceFeedback(bool none);
// Rumble set on the pads so far: (low, high) pairs in order, and emptied.
std::vector<int> TestInputTakeRumble();
// The key state as DirectInput reads it (high bit down).
unsigned char TestInputKeyState(int dik);
// Closes every pad and device, forgets the key state and puts every switch back.
void TestResetInput();

}  // namespace platform
