// Frame counters, the frame-rate measurement and the opening.
#include "FrameTimers.h"

#include <cstring>

// Advances the shared timers one step per tick and samples the millisecond clock for the frame
// rate. The battle block is outside GlobalTimers::reset and restarts through resetBattleAnimation.
// FpsMeter::reset has to come before the first measure, because count decides whether a call
// stores the start, the end or neither.
void GlobalTimers::reset()
{
    counter600 = 0;
    counter6000 = 0;
    counter60 = 0;
    std::memset(countDown, 0, sizeof countDown);
    std::memset(messageValues, 0, sizeof messageValues);
}

void GlobalTimers::tick()
{
    // The test is on the next value, so 59 is followed by 0 and 60 is never stored.
    counter60 = counter60 + 1 == 60 ? 0 : counter60 + 1;
    counter600 = counter600 + 1 == 600 ? 0 : counter600 + 1;
    counter6000 = counter6000 + 1 > 5999 ? 0 : counter6000 + 1;
    for (double& timer : countDown) {
        if (timer > 0) {
            timer -= 1;
        }
    }
}

void GlobalTimers::resetBattleAnimation()
{
    // Zeroes the whole block, so the two full timers must be set after it.
    battle = BattleTimers{};
    battle.working[BattleTimers::RefillTimer] = 60;
    battle.working[BattleTimers::HoldTimer] = 60;
}

void FpsMeter::reset(DrawContext* drawContext)
{
    context = drawContext;
    framesPerSecond = 0;
    count = 0;
    start = end = 0;
}

void FpsMeter::measure()
{
    if (count == 0) {
        start = ovkit::GetMilliCount();
        ++count;
    } else if (count == 49) {
        end = ovkit::GetMilliCount();
        count = 0;
        measured = 0;
        // 49 intervals, read as a real division; a span of 0 (a clock that
        // did not move) keeps the last reading.
        int const span = MilliSince(end, start);
        if (span > 0) {
            framesPerSecond = 1000.0 / (span / 50.0);
        }
    } else {
        ++count;
    }
}

bool Opening::play()
{
    counter = 6000;
    // A non-zero handle is kept, so later frames do not load the picture again.
    if (picture == 0) {
        picture = ovkit::LoadGraphFile("resource\\bg\\op.jpg", 0);
    }
    return true;
}
