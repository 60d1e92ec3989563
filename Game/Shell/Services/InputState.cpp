// Taking the input snapshot and reading commands from it.
#include "InputState.h"

#include <cstring>

#include "FrameTimers.h"
#include "GameRecords.h"
#include "Ovkit.h"

namespace {

// Repeat counter of a pad bit: up, right, down, left, then buttons 0-7.
int RepeatIndexOf(int bit)
{
    switch (bit) {
    case 0x8: return 0;
    case 0x4: return 1;
    case 0x1: return 2;
    case 0x2: return 3;
    default: break;
    }
    for (int k = 0; k < 8; ++k) {
        // Button 3 is 0x80, which is 0x10 << 3, and gets counter 7. Zero or a mix of several bits
        // matches nothing and gives -1.
        if (bit == 0x10 << k) {
            return 4 + k;
        }
    }
    return -1;
}

}  // namespace

void InputState::bind(GadgetFileSystem* systemRecord, GlobalTimers* globalTimers)
{
    leftPrevious = rightPrevious = leftCurrent = rightCurrent = leftBefore = rightBefore = 0;
    wheelForwardPrevious = wheelBackPrevious = wheelForwardCurrent = wheelBackCurrent = 0;
    padCurrent = 0;
    // 0 is still an active hold-off, so the first poll after bind reads the pad as silent.
    padHoldOff = 0;
    for (int i = 0; i < 4; ++i) {
        repeat[i] = 0;
    }
    mouseX = mouseY = 0;
    longPress = 0;
    system = systemRecord;
    timers = globalTimers;
}

void InputState::poll()
{
    // The last snapshot must be saved before the new one is read, since a press is found by
    // comparing the two.
    padPrevious = padCurrent;
    std::memcpy(keysPrevious, keysCurrent, sizeof keysCurrent);
    padCurrent = ovkit::GetJoypadButtons(0x1001);
    ovkit::GetJoypadAnalog(&analogX, &analogY, 0x1001);
    char keys[256] = {};
    ovkit::GetKeyStateAll(keys);
    std::memcpy(keysCurrent, keys, sizeof keysCurrent);
    // The hold-off counts down and silences the pad while it runs (a reset
    // sets 60); it ends at 0 with one silent frame, then rests at -1.
    if (padHoldOff >= 0) {
        // Only the pad bits are cleared; the key table and the mouse stay live. A button still
        // down when the hold-off ends counts as a new press, because the saved previous state is
        // 0.
        padCurrent = 0;
        --padHoldOff;
    }
    ++frameCount;
    ovkit::GetMousePosition(&mouseX, &mouseY);
    // Oldest first: each value moves back one frame before its source is overwritten.
    leftBefore = leftPrevious;
    rightBefore = rightPrevious;
    leftPrevious = leftCurrent;
    rightPrevious = rightCurrent;
    wheelForwardPrevious = wheelForwardCurrent;
    wheelBackPrevious = wheelBackCurrent;
    int const buttons = ovkit::GetMouseButtonState();
    leftCurrent = (buttons & 1) != 0 ? 1 : 0;
    rightCurrent = (buttons & 2) != 0 ? 1 : 0;
    int const turns = ovkit::GetMouseWheelTurns(1);
    wheelForwardCurrent = turns > 0 ? 1 : 0;
    wheelBackCurrent = turns < 0 ? 1 : 0;
    // Needs the shifted button states above. Three polls in a row must see the button down, so
    // longPress becomes 1 on the third.
    if (isButtonHeld(true)) {
        longPress = longPress < 999 ? longPress + 1 : 999;
    } else {
        longPress = 0;
    }
}

bool InputState::isButtonHeld(bool left) const
{
    return left ? leftCurrent && leftPrevious && leftBefore : rightCurrent && rightPrevious && rightBefore;
}

int InputState::padBitOf(int command) const
{
    if (command >= 31 && command <= 40) {
        // Without a system record the ten configurable commands have no button and give -1.
        int const button = system != nullptr ? system->keyConfig[command - 31] : -1;
        return button >= 0 && button <= 7 ? 0x10 << button : -1;
    }
    switch (command) {
    case 41: return 0x8;
    case 42: return 0x4;
    case 43: return 0x1;
    case 44: return 0x2;
    default: return -1;
    }
}

// Changes the repeat counter, so a second call for the same command in one frame would count that
// frame twice. Commands set to the same button share one counter.
bool InputState::isCommandTriggered(int command)
{
    int const bit = padBitOf(command);
    int const index = bit == -1 ? -1 : RepeatIndexOf(bit);
    if (index < 0) {
        return false;
    }
    bool const was = (padPrevious & bit) != 0;
    bool const now = (padCurrent & bit) != 0;
    std::int32_t& c = repeat[index];
    if (now && !was) {
        // A negative counter left by delayRepeat survives the new press, which still triggers at
        // once; only its repeat comes later.
        c = c < 0 ? c + 1 : 0;
        return true;
    }
    if (now) {
        ++c;
        // After a normal press the counter starts at 0 and passes 15 on the 16th held call; from
        // then on it triggers on every third frame of the shared counter.
        return c > 15 && timers != nullptr && timers->counter60 % 3 == 0;
    }
    // Release clears positive counts only, so a delay still running is kept.
    if (c > 0) {
        c = 0;
    }
    return false;
}

void InputState::delayRepeat()
{
    for (int i = 0; i <= 10; ++i) {
        // From -25, a held button needs 41 calls to reach 16 and repeat, against 16 after a normal
        // press.
        repeat[i] = -25;
    }
}
