// The input snapshot taken once a frame after the flip: pad 1 merged with the
// keyboard, the stick, the keys, the mouse and its wheel, with the frames
// before; and the ten configurable commands with their repeat.
#pragma once

#include <cstdint>

struct GadgetFileSystem;
struct GlobalTimers;

struct InputState {
    std::uint8_t leftPrevious, rightPrevious;
    std::uint8_t leftCurrent, rightCurrent;
    std::uint8_t leftBefore, rightBefore;  // two frames ago
    std::uint8_t wheelForwardPrevious, wheelBackPrevious;
    std::uint8_t wheelForwardCurrent, wheelBackCurrent;
    std::int32_t padHoldOff;  // frames the pad stays silent; at 0 one frame, then -1 (off)
    std::int32_t padPrevious;
    std::int32_t padCurrent;
    std::int32_t analogX, analogY;
    std::uint8_t keysPrevious[256];
    std::uint8_t keysCurrent[256];
    std::int32_t repeat[12];
    std::int32_t frameCount;
    GadgetFileSystem* system;
    GlobalTimers* timers;
    std::int32_t mouseY, mouseX;
    std::int32_t longPress;  // frames the left button has been held, at most 999

    void bind(GadgetFileSystem* systemRecord, GlobalTimers* globalTimers);
    void poll();
    // i = 0 the previous frame, 1 the current one.
    std::uint8_t leftButton(int i) const { return i == 0 ? leftPrevious : leftCurrent; }
    std::uint8_t rightButton(int i) const { return i == 0 ? rightPrevious : rightCurrent; }
    std::uint8_t wheelForward(int i) const { return i == 0 ? wheelForwardPrevious : wheelForwardCurrent; }
    std::uint8_t wheelBack(int i) const { return i == 0 ? wheelBackPrevious : wheelBackCurrent; }
    bool isButtonHeld(bool left) const;
    int padBitOf(int command) const;
    bool isCommandTriggered(int command);
    void delayRepeat();
};
