// A new game from the title, run until the main screen takes its input: the
// prologue's messages held back, nothing drawn from there on, the opening
// over and the guild open. Null when the main screen did not open.
#pragma once

#include "GameBench.h"
#include "GuildMember.h"
#include "SceenMain.h"
#include "TitleMenu.h"

namespace vun2test {

inline SceenMain* OpenMainScreen(GameBench& bench)
{
    bench.HoldEvents();
    int const open = StartAndOpenMenu(bench);
    if (open <= 0) {
        return nullptr;
    }
    ClickAt(bench, open + 4, ChoiceX, ChoiceY(0));
    GameApplication& app = bench.App();
    SceenState const& s = app.sceens[SceenIdMain];
    while (bench.Frame() < open + 100 && bench.Running()) {
        if (bench.Run(1) != 1) {
            return nullptr;
        }
        if (s.active != 0 && s.opening == 0 && s.fadeCounter <= 0) {
            break;
        }
    }
    if (s.active != 1) {
        return nullptr;
    }
    bench.Screens().drawing = false;
    playerfields::setInt(app.player, mainfields::OpeningStep, 8);
    app.player.gameFlags[194] = 1;
    app.player.gameFlags[146] = 0;
    return static_cast<SceenMain*>(bench.Screens().screen(SceenIdMain));
}

}  // namespace vun2test
