// The kernel's clock as the other stand-ins see it: a device that keeps its own
// rhythm (the vertical blank) moves a clock driven by hand on to its next tick
// instead of waiting for it.
#pragma once

#include "Kernel/Kernel.h"

namespace platform {

// True while the clock moves only by hand.
bool ClockMovesByHand();
// Moves a clock driven by hand on by a number of microseconds.
void MoveClockByHand(ULONGLONG microseconds);
// Asleep for about a number of microseconds: finer than Sleep, whose whole
// milliseconds leave a waiter to spin through the last one. The kernel's
// timers wake it a fraction of a millisecond late at most.
void SleepMicroseconds(ULONGLONG microseconds);

}  // namespace platform
