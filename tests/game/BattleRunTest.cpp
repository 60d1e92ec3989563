// A shown battle fought to its end on the game bench: a screen in the main
// screen's place begins it over a picture of its own and plays the battle
// view as the main screen does, the player clicking every 20 frames. The
// opening, the first turn, a critical hit and the outcome's still are
// compared with references on both roads; the victory asks for the party
// result screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "BattleViewLines.h"
#include "DesktopText.h"
#include "DrawFixture.h"
#include "FrameCompare.h"
#include "GameBench.h"
#include "GuildMember.h"
#include "InterfaceBasePlayer.h"
#include "SceenBase.h"
#include "TitleMenu.h"

namespace {

constexpr char const* FrameFolder = VUN2_SOURCE_DIR "/tests/game/frames";
constexpr int BattleParty = 1;
constexpr int EnemyParty = 2;
constexpr int Members[] = {1, 2, 7};
constexpr int CriticalSe = 12;
constexpr int CriticalSkill = 9;

// Begins the battle once open: party 1 of three demo members, the first
// of them often hitting critically, against the demo's enemy party 2 made
// weak enough to fall in a few turns.
class BattleSceen : public SceenBase {
public:
    void setup(int id, GameApplication* application) override
    {
        bindState(id, application);
        lines_.setup(id, application);
    }
    void onOpen() override
    {
        startOpen(30);
        ticks_ = 0;
    }
    // Once the screen has faded in, as a battle begins in the main screen.
    void begin()
    {
        GadgetFilePlayer& player = app_->player;
        GuildParty& g = player.parties[BattleParty];
        for (int place = 0; place < 6; ++place) {
            g.members[place] = place < 3 ? Members[place] : 0;
        }
        for (int m : Members) {
            InterfaceBasePlayer(*app_).setupMemberFromUnit(true, m);
            GuildMember member(player.members[m]);
            member.setCurrent(0, member.stat(0));
        }
        // The demo's critical-rate skill at its strongest, learned by the first.
        UnitSkillRecord& keenEye = app_->skills.skills[CriticalSkill];
        keenEye.valueAtLevel0 = keenEye.valueAtLevel8 = 70;
        GuildMember(player.members[Members[0]]).setSkill(1, CriticalSkill, 1);
        g.floor = 3;
        g.inUse = 1;
        std::snprintf(playerfields::partyName(player, BattleParty), playerfields::PartyNameBytes, "%s", "Party");
        setPartyInt(g, partyfields::Encounter, EnemyParty);
        InterfaceVunBattle& battle = lines_.battle;
        battle.party = BattleParty;
        battle.instant = 0;
        battle.beginBattle();
        battle.playBattleBgm(g.floor, EnemyParty);
        for (int slot : battle.units) {
            GadgetBattleUnitBattleObjectUnit* u = app_->battleUnits.fieldUnit(slot);
            if (u != nullptr && u->side == 0) {
                u->hp = std::min(u->hp, 2.0);
            }
        }
    }
    void onClose() override { startClose(30); }
    void draw() override
    {
        if (lines_.battle.backdropCaptured == 0) {
            // The main screen's picture under the battle: bands of colour.
            for (int band = 0; band < 6; ++band) {
                ovkit::PutBox(0, band * 100, 800, band * 100 + 100, ovkit::PackColorCode(40 * band, 160 - 25 * band, 120), 1);
            }
        }
        if (lines_.shown()) {
            lines_.draw(true);
        }
    }
    void stepUndrawn() override
    {
        if (lines_.shown()) {
            lines_.draw(false);
        }
    }
    bool update(int event) override
    {
        if (event != SceenEventTick) {
            return false;
        }
        if (++ticks_ == BeginAfter) {
            begin();
        } else if (lines_.shown()) {
            lines_.update();
        }
        return true;
    }

    InterfaceVunBattle const& battle() const { return lines_.battle; }

private:
    static constexpr int BeginAfter = 40;
    BattleViewLines lines_;
    int ticks_ = 0;
};

class BattleRun : public drawtest::OnBothRoads {};

TEST_P(BattleRun, AShownBattleIsFoughtToItsEndAndAsksForTheResult)
{
    std::string const road = Software() ? "software" : "device";
    BattleSceen main;
    vun2test::GameBench bench({.software = Software()});
    bench.Screens().bind(SceenIdMain, main);
    int const open = vun2test::StartAndOpenMenu(bench);
    ASSERT_GT(open, 0);
    vun2test::ClickAt(bench, open + 4, vun2test::ChoiceX, vun2test::ChoiceY(0));
    GameApplication& app = bench.App();
    InterfaceVunBattle const& battle = main.battle();

    bool seen[4] = {};
    char const* const names[4] = {"opening", "turn1", "critical", "still"};
    bool started = false;
    bool typed = false;
    int turnsBegun = 0;
    int lastPhase = 0;
    bool resultOpened = false;
    while (bench.Frame() < 3000 && bench.Running() && !(started && battle.shown == 0)) {
        ASSERT_EQ(bench.Run(1), 1);
        int const f = bench.Frame();
        started = started || battle.shown != 0;
        resultOpened = resultOpened || app.sceens[SceenIdVunBattleResult].active != 0;
        if (!started) {
            // The new game asks for a name before the main screen opens.
            vun2test::AnswerTextInput(bench, typed);
            if (f % 20 == 0 && f > open + 10) {
                bench.ClickAt(f + 4, 400, 550);
            }
            continue;
        }
        // The player waits for the panels to come in before the first turn.
        if (f % 20 == 0 && battle.entrySlideCounter == 0) {
            bench.ClickAt(f + 4, 400, 550);
        }
        turnsBegun += lastPhase == InterfaceVunBattle::PhaseTurnBegun && battle.phase == InterfaceVunBattle::PhaseActing;
        lastPhase = battle.phase;
        std::vector<std::string> const sounds = bench.SoundsStarted(f);
        bool const now[4] = {
            battle.openingCounter == 20,
            battle.phase == InterfaceVunBattle::PhaseTurnBegun && battle.turnNumber == 1 && battle.entrySlideCounter == 0,
            std::find(sounds.begin(), sounds.end(), "SE " + std::to_string(CriticalSe)) != sounds.end(),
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
    EXPECT_TRUE(started);
    EXPECT_EQ(battle.shown, 0);
    EXPECT_GE(turnsBegun, 1);
    // The victory asked for the party result screen, for this party: the
    // screen machine opened it.
    EXPECT_TRUE(resultOpened);
    EXPECT_EQ(battle.resultParty, BattleParty);
    EXPECT_EQ(bench.Finish(), 0);
}

INSTANTIATE_TEST_SUITE_P(Roads, BattleRun, ::testing::Bool(), drawtest::RoadName);

}  // namespace
