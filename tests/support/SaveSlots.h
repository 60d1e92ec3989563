// Save slots on the game bench: a slot written with the game's own writer,
// a screen asked for from the title, and a slot decided on with the confirm
// answered, as the save and load screen lists them.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>

#include "GameBench.h"
#include "TitleMenu.h"

namespace vun2test {

// Slot i's row (0-based) once the list has slid in.
constexpr int SlotX = 200;
inline int SlotY(int i) { return 116 + 44 * i; }

// A game of frames played, saved in slot n of the bench's folder, after edit
// has had its say.
inline void WriteSlot(int n, int frames, char const* guild, std::function<void(GadgetFilePlayer&)> const& edit = {})
{
    auto player = std::make_unique<GadgetFilePlayer>();
    player->reset();
    player->gameValues[GadgetFilePlayer::PlayFramesValue] = frames;
    std::snprintf(player->guildName, sizeof player->guildName, "%s", guild);
    if (edit) {
        edit(*player);
    }
    ASSERT_TRUE(player->saveToSlot(n));
}

// Asks a started game for the screen in the title's first frame of input
// and runs until it has slid in; returns that frame, -1 on failure.
inline int OpenFromTitle(GameBench& bench, int id)
{
    bench.AfterStep(FirstTitleFrame, [&bench, id] { bench.App().sceens[id].openRequest = 1; });
    if (bench.Run(FirstTitleFrame + 32) != FirstTitleFrame + 32) {
        return -1;
    }
    return bench.App().sceens[id].active != 0 ? bench.Frame() : -1;
}

// Decides on slot i, then answers the confirm with yes (a click away from its
// "no") or a right click; returns the frame after the answer has come back.
inline int DecideAndAnswer(GameBench& bench, int slot, bool yes)
{
    int const decide = bench.Frame() + 4;
    bench.ClickAt(decide, SlotX, SlotY(slot));
    bench.Run(20);
    if (yes) {
        bench.ClickAt(bench.Frame() + 4, 20, 20);
    } else {
        bench.RightClickAt(bench.Frame() + 4);
    }
    bench.Run(10);
    return decide;
}

}  // namespace vun2test
