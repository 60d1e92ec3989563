// The scripted player's hand over the main screen: a click every 20 frames;
// while a battle is shown, long presses, since only a held button begins its
// turns and hurries its actions (a click there is taken and does nothing).
#pragma once

#include "GameBench.h"

namespace vun2test {

class PlayerHand {
public:
    static constexpr int ClickPeriod = 20;
    static constexpr int PressPeriod = 64;
    static constexpr int PressLength = 60;  // the screen's long press starts after 30

    // The input for the frames after `frame`, the last one run.
    void Step(GameBench& bench, int frame, bool battleShown, int x = 400, int y = 550)
    {
        if (battleShown && frame % PressPeriod == 0) {
            bench.MouseMoveAt(frame + 2, x, y);
            bench.MouseButtonAt(frame + 2, 1, true, x, y);
            bench.MouseButtonAt(frame + 2 + PressLength, 1, false, x, y);
        } else if (!battleShown && frame % ClickPeriod == 0) {
            bench.ClickAt(frame + 4, x, y);
        }
    }
};

}  // namespace vun2test
