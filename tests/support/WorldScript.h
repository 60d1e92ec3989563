// The world's scripted player, shared by the world's run and the benchmarks
// that measure after one: the main screen with a player beside it.
#pragma once

#include <algorithm>
#include <vector>

#include "DesktopText.h"
#include "GameBench.h"
#include "GuildMember.h"
#include "InterfaceBasePlayer.h"
#include "PlayerHand.h"
#include "SceenMain.h"
#include "TitleMenu.h"

namespace vun2test {

// The main screen with a scripted player beside it: every idle party is sent
// out on an open quest every 600 ticks, and the player goes to look when a
// party reaches a new floor. The opening, the battles and the drawing are the
// main screen's own.
//
// Grown, it plays as a player who means to finish: the parties join through
// their stories (later, at the depth's level), and before every departure a
// tired party gets the shop's sweets, its members spend their points, take
// their class upgrades and the better gear from storage, and each idle party
// takes the deepest open quest whose first floor it matches, the strongest
// the deepest of all.
class WorldSceen : public SceenMain {
public:
    static constexpr int OrdersEvery = 600;
    // A party takes a quest whose first floor's enemies stand at most this
    // many levels above its members' average.
    static constexpr int LevelsAbove = 10;
    static constexpr int QuestJustCleared = 179;  // the story flag a quest's clear sets
    // Grown, a party at the guild whose members' motivation averages below this gets sweets.
    static constexpr int TiredBelow = 80;
    static constexpr int Exploring = 2;  // a party's state out in the dungeon

    explicit WorldSceen(bool grown = false) : grown_(grown) {}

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
            if (!grown_) {
                app_->player.eventDone[event] = 1;
            }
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
            if (grown_) {
                sendGrownParties();
            } else {
                sendIdleParties();
            }
        }
        if (world().pauseByte != 0) {
            app_->player.mainScreenMode() = ViewDungeon;
        }
        if (grown_) {
            lookInAtTheGuild();
        }
        return true;
    }

    int shownBattles = 0;

private:
    // The quests offered and not yet cleared, in id order.
    std::vector<int> openQuests()
    {
        std::vector<int> open;
        for (int q = 1; q < QuestTable::Count; ++q) {
            if (world().isQuestAvailable(q) && !playerfields::questCleared(app_->player, q)) {
                open.push_back(q);
            }
        }
        return open;
    }

    void sendIdleParties()
    {
        // The open quests in id order; idle party p takes the (p mod n)-th.
        std::vector<int> const open = openQuests();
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

    // A cleared quest holds the floors' stories back until the guild's view
    // is seen: the player looks in for a frame, then goes back to watching.
    void lookInAtTheGuild()
    {
        GadgetFilePlayer& player = app_->player;
        if (player.gameFlags[QuestJustCleared] != 0 && world().pauseByte == 0 && player.mainScreenMode() == ViewDungeon) {
            player.mainScreenMode() = ViewBase;
            lookingIn_ = true;
        } else if (lookingIn_) {
            player.mainScreenMode() = ViewDungeon;
            lookingIn_ = false;
        }
    }

    static bool idle(GuildParty const& g) { return g.inUse == 1 && g.state == 0 && g.floor <= 0; }

    // The members' average level, 0 for an empty party.
    int averageLevel(int p)
    {
        int sum = 0;
        int n = 0;
        for (int place = 0; place < 6; ++place) {
            if (int const m = partyfields::placeMember(app_->player.parties[p], place); m > 0) {
                sum += GuildMember(app_->player.members[m]).get(GuildMember::Level);
                ++n;
            }
        }
        return n > 0 ? sum / n : 0;
    }

    // Each point goes to the least raised of HP, the member's stronger of
    // might and wits, and charm (which raises the others).
    void spendPoints(int m)
    {
        InterfaceBasePlayer rules(*app_);
        GuildMember g(app_->player.members[m]);
        double const* growth = app_->battleUnits.units[m].growth;
        int const fighting = growth[2] >= growth[3] ? 2 : 3;
        int const stats[] = {0, fighting, 5};
        bool spent = false;
        while (g.get(GuildMember::PointsLeft) > 0) {
            int const stat = *std::min_element(std::begin(stats), std::end(stats),
                                               [&](int a, int b) { return g.statPoints(a) < g.statPoints(b); });
            g.setStatPoints(stat, g.statPoints(stat) + 1);
            g.set(GuildMember::PointsLeft, g.get(GuildMember::PointsLeft) - 1);
            spent = true;
        }
        if (spent) {
            rules.setupMemberFromUnit(false, m);
        }
    }

    // A tired party at the guild gets the first sweets on the shop's shelf as
    // a player gives them: the shelf's sweets chosen, then the party's row.
    // Sweets let its members rest again; without them a member who has set
    // out ten times never gets its motivation back and turns home at once.
    void feedSweets(int p)
    {
        int slot = 0;
        while (slot < SweetsButtons && getSweetsSlot(slot) == 0) {
            ++slot;
        }
        auto row = std::find_if(parties.begin(), parties.end(), [p](auto const& r) { return r.party == p; });
        if (slot == SweetsButtons || row == parties.end()) {
            return;
        }
        SceenState& s = state();
        int const menu = s.menu;
        int const item = s.item;
        std::vector<std::uint8_t> hovered;
        for (auto& b : sweetsButtons) {
            hovered.push_back(b.hovered);
            b.hovered = 0;
        }
        for (auto& r : parties) {
            hovered.push_back(r.hovered);
            r.hovered = 0;
        }
        s.item = 0;
        sweetsButtons[static_cast<std::size_t>(slot)].hovered = 1;
        giveSweets();
        sweetsButtons[static_cast<std::size_t>(slot)].hovered = 0;
        row->hovered = 1;
        giveSweets();
        std::size_t k = 0;
        for (auto& b : sweetsButtons) {
            b.hovered = hovered[k++];
        }
        for (auto& r : parties) {
            r.hovered = hovered[k++];
        }
        s.menu = menu;
        s.item = item;
    }

    // Every tired party at the guild, strongest first, as far as the shelf's
    // sweets go: resting or hurt ones too, since a tired party heals at a
    // tenth of the pace. Tired by its members' motivation now: the party's
    // own figure is the list's, refreshed once a second.
    void feedTiredParties()
    {
        InterfaceBasePlayer rules(*app_);
        std::vector<int> tired;
        for (int p = 1; p < GuildPartyCount; ++p) {
            GuildParty const& g = app_->player.parties[p];
            if (g.inUse == 1 && g.state != Exploring && g.floor <= 0 &&
                rules.partyAverageMotivation(p) < TiredBelow) {
                tired.push_back(p);
            }
        }
        std::stable_sort(tired.begin(), tired.end(), [&](int a, int b) { return averageLevel(a) > averageLevel(b); });
        for (int p : tired) {
            feedSweets(p);
        }
    }

    void sendGrownParties()
    {
        std::vector<int> open = openQuests();
        if (open.empty()) {
            return;
        }
        // Deepest goal first; of equal goals, the deeper start, then the lower id.
        std::stable_sort(open.begin(), open.end(), [&](int a, int b) {
            QuestRecord const& x = app_->quests.records[a];
            QuestRecord const& y = app_->quests.records[b];
            return x.goalFloor != y.goalFloor ? x.goalFloor > y.goalFloor : x.startFloor > y.startFloor;
        });
        std::vector<int> idleParties;
        int strongest = 0;
        for (int p = 1; p < GuildPartyCount; ++p) {
            if (app_->player.parties[p].inUse == 1) {
                strongest = std::max(strongest, averageLevel(p));
                // The guild's own party stays home: it never grows, and a
                // tired party 1 slows the shop's restock tenfold.
                if (p != 1 && idle(app_->player.parties[p])) {
                    idleParties.push_back(p);
                }
            }
        }
        std::stable_sort(idleParties.begin(), idleParties.end(),
                         [&](int a, int b) { return averageLevel(a) > averageLevel(b); });
        feedTiredParties();
        for (int p : idleParties) {
            for (int place = 0; place < 6; ++place) {
                if (int const m = partyfields::placeMember(app_->player.parties[p], place); m > 0) {
                    spendPoints(m);
                }
            }
            world().upgradeClassesAndEquipment(p);
            int const level = averageLevel(p);
            for (int q : open) {
                bool const matched = level >= strongest ||
                                     compressDisplayValue(app_->quests.records[q].startFloor) <= level + LevelsAbove;
                if (matched || q == open.back()) {
                    world().sendPartyOnQuest(p, q);
                }
                if (!idle(app_->player.parties[p])) {
                    break;
                }
            }
        }
    }

    bool grown_ = false;
    bool lookingIn_ = false;
    int ticks_ = 0;
};

// The world's player with the settings of a long session. Where the orders
// menu and the option screen keep them: the top speed and the auto-save in
// the system record, battle skip in the player's flags.
class LongSessionSceen : public WorldSceen {
public:
    using WorldSceen::WorldSceen;

    void onOpen() override
    {
        WorldSceen::onOpen();
        app_->system.option204 = 2;
        app_->system.autoSave = 1;
        app_->player.gameFlags[150] = 1;
    }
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
