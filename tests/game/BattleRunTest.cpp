// A shown battle fought to its end on the game bench, as a player meets one:
// a party sent from the main screen's party panel, the dungeon view opened
// on it, its first step meeting an enemy party, the battle watched on the
// main screen by the scripted player's hand. The opening, the first turn, a
// critical hit and the outcome's still are compared with references on both
// roads; the victory asks for the battle result screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "DrawFixture.h"
#include "FrameCompare.h"
#include "GameBench.h"
#include "GameFrames.h"
#include "GuildMember.h"
#include "InterfaceBasePlayer.h"
#include "MainScreenOpen.h"
#include "PlayerHand.h"
#include "SceenMain.h"
#include "SceenSelecter.h"
#include "TitleMenu.h"

namespace {

using vun2test::FrameFolder;
constexpr int RunParty = 1;
constexpr int EnemyParty = 2;
constexpr int RunMembers[] = {1, 2, 7};
constexpr int CriticalSe = 12;
constexpr int CriticalSkill = 9;
constexpr int RunQuest = 7;
constexpr int StartFloor = 3;

class BattleRun : public drawtest::OnBothRoads {
protected:
    // Party 1 of three demo members at the guild, the first of them often
    // hitting critically, at the top of the party list; a quest from floor 3
    // open to it.
    void FormParty()
    {
        GadgetFilePlayer& player = App().player;
        // Quests offered, party 1 among those that may take them.
        player.gameFlags[39] = player.gameFlags[121] = 1;
        // The view switch on the menu bar; the world's clock running.
        player.gameFlags[122] = player.gameFlags[196] = 1;
        GuildParty& g = player.parties[RunParty];
        for (int place = 0; place < 6; ++place) {
            g.members[place] = place < 3 ? RunMembers[place] : 0;
        }
        for (int m : RunMembers) {
            InterfaceBasePlayer(App()).setupMemberFromUnit(true, m);
            GuildMember member(player.members[m]);
            member.setCurrent(0, member.stat(0));
            member.setCurrent(1, member.stat(1));
        }
        // The demo's critical-rate skill at its strongest, learned by the first.
        UnitSkillRecord& keenEye = App().skills.skills[CriticalSkill];
        keenEye.valueAtLevel0 = keenEye.valueAtLevel8 = 70;
        GuildMember(player.members[RunMembers[0]]).setSkill(1, CriticalSkill, 1);
        g.inUse = 1;
        g.state = 0;
        std::snprintf(playerfields::partyName(player, RunParty), playerfields::PartyNameBytes, "%s", "Party");
        main->setPartyOrderSlot(0, RunParty);
        QuestRecord& q = App().quests.records[RunQuest];
        q = QuestRecord{};
        q.id = RunQuest;
        q.used = 1;
        q.name = "Test";
        q.startFloor = StartFloor;
        q.goalFloor = StartFloor + 5;
        player.quest(RunQuest)[0] = 1;
    }

    // A click at the centre of a region as the last frame laid it out; the
    // frames run until the screens have seen its release.
    template <class Region>
    void Click(Region const& r)
    {
        ASSERT_NE(r.shown, 0);
        bench.ClickAt(bench.Frame() + 4, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        bench.Run(4);
    }

    // The player sends the party: its region, the quest button, the quest's
    // row, yes.
    void SendParty()
    {
        auto const region = std::find_if(main->parties.begin(), main->parties.end(),
                                         [](auto const& r) { return r.party == RunParty && r.shown != 0; });
        ASSERT_NE(region, main->parties.end());
        Click(*region);
        ASSERT_EQ(App().sceens[SceenIdMain].menu, SceenMain::MenuParty);
        bench.Run(1);
        Click(main->partyButtons[4]);
        bench.Run(1);
        auto const row = std::find_if(main->listEntries.begin(), main->listEntries.end(),
                                      [](auto const& r) { return r.id == RunQuest && r.shown != 0; });
        ASSERT_NE(row, main->listEntries.end());
        Click(*row);
        ASSERT_GT(vun2test::RunUntilOpen(bench, SceenIdConfirm), 0);
        bench.Run(1);
        Click(static_cast<SceenConfirm&>(*bench.Screens().screen(SceenIdConfirm)).answer(SceenConfirm::Yes));
        for (int k = 0; k < 60 && App().sceens[SceenIdMain].inputOn == 0; ++k) {
            bench.Run(1);
        }
        ASSERT_EQ(App().player.parties[RunParty].state, 2);
    }

    GameApplication& App() { return bench.App(); }

    vun2test::GameBench bench{{.software = Software()}};
    SceenMain* main = nullptr;
};

TEST_P(BattleRun, ASentPartysBattleIsWatchedToItsEndAndAsksForTheResult)
{
    std::string const road = Software() ? "software" : "device";
    main = vun2test::OpenMainScreen(bench);
    ASSERT_NE(main, nullptr);
    GameApplication& app = App();
    // Drawn from here: the question lays its answers out where it draws them.
    bench.Screens().drawing = true;
    app.player.mainScreenMode() = SceenMain::ViewBase;
    FormParty();
    bench.Run(2);
    SendParty();
    // Its first step on floor 3 meets an enemy: the demo's party 2, unless
    // the step rolls an encounter of its own.
    setPartyInt(app.player.parties[RunParty], partyfields::Encounter, EnemyParty);
    // Back to the top, and the dungeon view opened on the party the
    // departure put in view.
    vun2test::RightClickAt(bench, bench.Frame() + 4);
    bench.Run(5);
    ASSERT_EQ(app.sceens[SceenIdMain].item, 0);
    Click(main->menuBar[4]);
    bench.Run(1);
    ASSERT_EQ(app.player.mainScreenMode(), SceenMain::ViewDungeon);

    InterfaceVunBattle& battle = main->battle();
    vun2test::PlayerHand hand;
    bool seen[4] = {};
    char const* const names[4] = {"opening", "turn1", "critical", "still"};
    bool started = false;
    int turnsBegun = 0;
    int lastPhase = 0;
    bool resultOpened = false;
    while (bench.Frame() < 3000 && bench.Running() && !(started && battle.shown == 0)) {
        ASSERT_EQ(bench.Run(1), 1);
        int const f = bench.Frame();
        resultOpened = resultOpened || app.sceens[SceenIdVunBattleResult].active != 0;
        if (!started && battle.shown != 0) {
            started = true;
            EXPECT_EQ(battle.party, RunParty);
            // Weak enough to fall in a few turns.
            for (int slot : battle.units) {
                GadgetBattleUnitBattleObjectUnit* u = app.battleUnits.fieldUnit(slot);
                if (u != nullptr && u->side == 0) {
                    u->hp = std::min(u->hp, 2.0);
                }
            }
        }
        if (!started) {
            continue;
        }
        // The player waits for the panels to come in before the first turn.
        if (battle.entrySlideCounter == 0) {
            hand.Step(bench, f, battle.shown != 0);
        }
        turnsBegun += lastPhase == InterfaceVunBattle::PhaseTurnBegun && battle.phase == InterfaceVunBattle::PhaseActing;
        lastPhase = battle.phase;
        bool const now[4] = {
            battle.openingCounter == 20,
            battle.phase == InterfaceVunBattle::PhaseTurnBegun && battle.turnNumber == 1 && battle.entrySlideCounter == 0,
            bench.SoundStarted(f, "SE " + std::to_string(CriticalSe)),
            battle.stillCaptured != 0,
        };
        for (int k = 0; k < 4; ++k) {
            if (now[k] && !seen[k]) {
                seen[k] = true;
                vun2test::ExpectFrameLike(bench.BackScreen(), FrameFolder, std::string("battle-run-") + names[k] + "-" + road);
            }
        }
    }
    for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(seen[k]) << names[k];
    }
    ASSERT_TRUE(started);
    EXPECT_EQ(battle.shown, 0);
    EXPECT_GE(turnsBegun, 1);
    // The victory asked for the battle result screen, for this party: the
    // screen machine opened it.
    EXPECT_TRUE(resultOpened);
    EXPECT_EQ(battle.resultParty, RunParty);
    EXPECT_EQ(bench.Finish(), 0);
}

INSTANTIATE_TEST_SUITE_P(Roads, BattleRun, ::testing::Bool(), drawtest::RoadName);

}  // namespace
