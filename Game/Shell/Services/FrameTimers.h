// What counts frames: the shared cyclic counters and count-down timers, the
// frame-rate meter, and the opening that runs before the screens each frame.
#pragma once

#include <cstdint>

#include "Ovkit.h"

class DrawContext;

// The battle view's block: its animation counter, two drifting values and
// working timers, reset at every battle start and drifted once a frame.
struct BattleTimers {
    static constexpr int WorkingCount = 136;
    static constexpr int RefillTimer = 0;  // back to 60 each time it runs out
    static constexpr int HoldTimer = 1;    // 60 at the start, then runs out

    std::int32_t animation;  // 0-599
    double drift[2];         // 0-1
    double working[WorkingCount];
};

struct GlobalTimers {
    static constexpr int CountDownCount = 7;
    static constexpr int EventCountDown = 0;  // set to 30 when an event plays
    static constexpr int MessageCountDown = 1;  // set to 10 when a message is advanced

    std::int32_t counter600;
    std::int32_t counter6000;
    std::int32_t animation;
    std::int32_t counter60;
    double countDown[CountDownCount];
    double messageValues[16];  // animated by the message window
    BattleTimers battle;

    void reset();
    void tick();
    // Clears the battle block; its two 60-frame timers start full.
    void resetBattleAnimation();
};

struct FpsMeter {
    DrawContext* context;
    double framesPerSecond;
    std::int32_t count;  // 0-49
    std::uint8_t measured;
    std::int32_t start, end;  // GetMilliCount

    void reset(DrawContext* drawContext);
    void measure();
    // The rate in the bottom right corner, drawn every frame.
    void draw();
};

// The opening: its picture and frame counter, kept for the whole run.
struct Opening {
    ovkit::RESOURCE_HANDLE picture;
    std::int32_t counter;

    // True when the opening is over, which it always is: the counter starts
    // past its end on every call.
    bool play();
};

// The milliseconds from `from` to `to` on the 31-bit clock, across its wrap.
inline int MilliSince(int to, int from)
{
    return static_cast<int>((static_cast<std::uint32_t>(to) - static_cast<std::uint32_t>(from)) & 0x7FFFFFFFu);
}
