// The world's scripted player, shared by the world's run and the benchmarks
// that measure after one: the main screen with a player beside it.
#pragma once

#include <vector>

#include "DesktopText.h"
#include "GameBench.h"
#include "PlayerHand.h"
#include "SceenMain.h"
#include "TitleMenu.h"

namespace vun2test {

// The main screen with a scripted player beside it: every idle party is sent
// out on an open quest every 600 ticks, and the player goes to look when a
// party reaches a new floor. The opening, the battles and the drawing are the
// main screen's own.
class WorldSceen : public SceenMain {
public:
    static constexpr int OrdersEvery = 600;

    void setup(int id, GameApplication* application) override
    {
        SceenMain::setup(id, application);
        world().beginBattle = [this, begin = world().beginBattle](int p) {
            begin(p);
            ++shownBattles;
        };
        ticks_ = 0;
    }
    void onOpen() override
    {
        SceenMain::onOpen();
        // Battle skip off: the viewed party's battles are shown.
        app_->player.gameFlags[150] = 0;
        // Twelve parties join through the stories they wait for.
        for (int event : {6, 20, 457, 476, 13, 16, 18, 19, 22, 23, 26, 30}) {
            app_->player.eventDone[event] = 1;
        }
    }

    bool update(int event) override
    {
        SceenMain::update(event);
        if (event != SceenEventTick || playerfields::getInt(app_->player, mainfields::OpeningStep) < 8 ||
            battle().shown != 0) {
            return true;
        }
        if (++ticks_ % OrdersEvery == 0) {
            sendIdleParties();
        }
        if (world().pauseByte != 0) {
            app_->player.mainScreenMode() = ViewDungeon;
        }
        return true;
    }

    int shownBattles = 0;

private:
    void sendIdleParties()
    {
        // The open quests in id order; idle party p takes the (p mod n)-th.
        std::vector<int> open;
        for (int q = 1; q < QuestTable::Count; ++q) {
            if (world().isQuestAvailable(q) && !playerfields::questCleared(app_->player, q)) {
                open.push_back(q);
            }
        }
        if (open.empty()) {
            return;
        }
        for (int p = 1; p < GuildPartyCount; ++p) {
            GuildParty const& g = app_->player.parties[p];
            if (g.inUse == 1 && g.state == 0 && g.floor <= 0) {
                world().sendPartyOnQuest(p, open[static_cast<std::size_t>(p) % open.size()]);
            }
        }
    }

    int ticks_ = 0;
};

// The player's script over a new game: the title's new game chosen, then a
// decide every 20 frames (the messages), long presses in shown battles, the
// shop's name typed when asked.
class WorldPlayer {
public:
    // Starts the game and chooses the new game: the frame the title's menu
    // opened in, or -1.
    int Begin(GameBench& bench)
    {
        open_ = StartAndOpenMenu(bench);
        if (open_ > 0) {
            ClickAt(bench, open_ + 4, ChoiceX, ChoiceY(0));
        }
        return open_;
    }
    // The input after the frame just run.
    void Step(GameBench& bench, WorldSceen& main)
    {
        AnswerTextInput(bench, typed_);
        int const f = bench.Frame();
        if (f > open_ + 10) {
            hand_.Step(bench, f, main.battle().shown != 0);
        }
    }

private:
    int open_ = -1;
    bool typed_ = false;
    PlayerHand hand_;
};

}  // namespace vun2test
