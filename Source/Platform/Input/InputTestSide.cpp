// The input stand-in's test side (InputTestHooks.h).
#include <algorithm>
#include <iterator>
#include <utility>

#include "Input/InputInternal.h"
#include "Input/InputTestHooks.h"

namespace platform {

// Test switches and logs that live in the shared Input() state. The setters store into it
// directly, while the calls that read, take or reset state here hold input.mutex, and a log is
// emptied as it is taken.
void TestInputFailKeyboard(TestInputStep step) { Input().failKeyboardStep = step; }

void TestInputFailMouse(TestInputStep step) { Input().failMouseStep = step; }

void TestInputLoseDevices() { LoseAllDevices(); }

std::vector<std::string> TestInputTakeDeviceCalls()
{
    auto& input = Input();
    std::lock_guard lock(input.mutex);
    return std::exchange(input.deviceCalls, {});
}

void TestInputNoForceFeedback(bool none) { Input().noForceFeedback = none; }

std::vector<int> TestInputTakeRumble()
{
    auto& input = Input();
    std::lock_guard lock(input.mutex);
    std::vector<int> taken;
    // Swapping with an empty vector takes and empties the log in one step under the lock.
    taken.swap(input.rumbleLog);
    return taken;
}

unsigned char TestInputKeyState(int dik)
{
    auto& input = Input();
    std::lock_guard lock(input.mutex);
    // The mask keeps the index within 0 to 255, so 0x1C8 reads entry 0xC8.
    return input.keys[dik & 0xFF];
}

void TestResetInput()
{
    auto& input = Input();
    std::lock_guard lock(input.mutex);
    ClosePads();
    std::fill(std::begin(input.keys), std::end(input.keys), BYTE{0});
    std::fill(std::begin(input.mouseButtons), std::end(input.mouseButtons), BYTE{0});
    input.failKeyboardStep = 0;
    input.failMouseStep = 0;
    input.noForceFeedback = false;
    // Cleared after ClosePads, so nothing logged during closing survives the reset.
    input.rumbleLog.clear();
    input.deviceCalls.clear();
}

}  // namespace platform
