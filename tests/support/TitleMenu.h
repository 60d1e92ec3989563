// Driving the game bench by mouse, and the title's menu: clicks whose
// release a given frame sees, and the start of a game up to the menu open.
#pragma once

#include "GameBench.h"

namespace vun2test {

// The selector's four choices, one under the other in the middle of the screen.
constexpr int ChoiceX = 400;
inline int ChoiceY(int i) { return 265 + 60 * i; }

// The first frame the title takes its events in: the opening's last 30 %.
constexpr int FirstTitleFrame = 85;

// Input given for frame k is in the snapshot taken at the end of frame k:
// the screens see it in frame k + 1.

// A left click whose release the screens see in frame k (a decide there), at
// (x, y); by default below the selector's choices.
inline void ClickAt(GameBench& bench, int frame, int x = 400, int y = 550) { bench.ClickAt(frame, x, y); }

inline void RightClickAt(GameBench& bench, int frame) { bench.RightClickAt(frame); }

inline void HoverAt(GameBench& bench, int frame, int x, int y) { bench.MouseMoveAt(frame - 1, x, y); }

// Runs until the screen of an id has finished opening: that frame, or -1.
inline int RunUntilOpen(GameBench& bench, int id)
{
    for (int i = 0; i < 200 && bench.Running(); ++i) {
        bench.Run(1);
        SceenState const& s = bench.App().sceens[id];
        if (s.active != 0 && s.opening == 0) {
            return bench.Frame();
        }
    }
    return -1;
}

// Starts the game and opens the title's menu with a click (a right one when
// asked) in its first frame of input; then runs until the selector takes its
// input: that frame, or -1. Input for a frame k goes in during the pump before
// it: after frame F, k = F + 2 is the first that can still be given.
inline int StartAndOpenMenu(GameBench& bench, bool right = false)
{
    if (!bench.Start()) {
        return -1;
    }
    if (right) {
        RightClickAt(bench, FirstTitleFrame);
    } else {
        ClickAt(bench, FirstTitleFrame);
    }
    if (bench.Run(FirstTitleFrame) != FirstTitleFrame) {
        return -1;
    }
    return RunUntilOpen(bench, SceenIdSelecter);
}

}  // namespace vun2test
