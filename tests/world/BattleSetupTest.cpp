// The battle controller's set-up pieces on a fresh application object: the
// formation walk, the battle music's choice, the player's order changes with
// their draws, and the portraits' slide.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "GameApplication.h"
#include "GameRandom.h"
#include "GuildMember.h"
#include "InterfaceVunBattle.h"

namespace {

class BattleSetup : public ::testing::Test {
protected:
    void SetUp() override { battle.setup(SceenIdMain, &app); }
    void TearDown() override { setGameRandomLog(nullptr); }

    GuildMember Member(int m) { return GuildMember(app.player.members[m]); }
    // Party p with members at the given places.
    void Party(int p, std::vector<std::pair<int, int>> const& placesAndMembers)
    {
        for (auto [place, m] : placesAndMembers) {
            app.player.parties[p].members[place] = m;
        }
        battle.party = p;
    }
    void Skill(int id, int type)
    {
        app.skills.skills[id].used = 1;
        app.skills.skills[id].type = type;
    }

    std::unique_ptr<GameApplication, GameApplication::Free> app_ = GameApplication::create();
    GameApplication& app = *app_;
    InterfaceVunBattle battle;
};

// From a start cell the walk takes the middle of a row, its sides, then the
// next row; cell c is kept at index (c mod 3) x 3 + c / 3.
TEST_F(BattleSetup, TheFormationFillsFromTheRowTypesStartCell)
{
    struct Case {
        int rowType;
        std::vector<int> cells;
    } const cases[] = {
        {0, {1, 0, 2, 4, 3, 5, 7, 6, 8}},
        {1, {4, 3, 5, 7, 6, 8, 1, 0, 2}},
        {2, {7, 6, 8, 1, 0, 2, 4, 3, 5}},
        {9, {0, 2, 4, 3, 5, 7, 6, 8, 1}},
    };
    for (Case const& c : cases) {
        battle.clearSide(InterfaceVunBattle::PartySide);
        for (int slot = 0; slot < 9; ++slot) {
            int const cell = battle.placeOnFormation(InterfaceVunBattle::PartySide, slot, c.rowType);
            ASSERT_EQ(cell, c.cells[static_cast<std::size_t>(slot)]) << c.rowType << " " << slot;
            EXPECT_EQ(battle.sides[0].formation[static_cast<std::size_t>(cell % 3 * 3 + cell / 3)], slot);
        }
        EXPECT_EQ(battle.placeOnFormation(InterfaceVunBattle::PartySide, 9, c.rowType), -1);
    }
    EXPECT_EQ(InterfaceVunBattle::formationIndex(1), 3);
    EXPECT_EQ(InterfaceVunBattle::formationIndex(5), 7);
}

TEST_F(BattleSetup, TheBattleMusicIsTheEnemyPartysElseByTheFloor)
{
    app.battleUnits.enemyParties[5].bgm = 31;
    struct Case {
        int floor, enemyParty, bgm;
    } const cases[] = {{10, 5, 31}, {40, 6, 8}, {41, 6, 14}, {80, 0, 14}, {3, 250, 8}, {3, -1, 8}};
    for (Case const& c : cases) {
        battle.playBattleBgm(c.floor, c.enemyParty);
        EXPECT_EQ(battle.battleBgm, c.bgm) << c.floor << " " << c.enemyParty;
    }
}

// Selecting another member acknowledges every member's changed action with
// one draw of 3 each; the action does not change in that call.
TEST_F(BattleSetup, SelectingAMemberDrawsOncePerChangedAction)
{
    Party(2, {{0, 11}, {2, 12}, {4, 13}});
    Member(11).set(GuildMember::ChosenAction, 2);
    Member(13).set(GuildMember::ChosenAction, 3);
    std::vector<int> draws;
    setGameRandomLog(&draws);
    battle.replyToOrder(1, 1);
    EXPECT_EQ(battle.selectedSlot, 2);  // place 1 is empty
    EXPECT_EQ(draws, (std::vector<int>{3, 3}));
    EXPECT_EQ(Member(11).get(GuildMember::AcknowledgedAction), 2);
    EXPECT_EQ(Member(13).get(GuildMember::AcknowledgedAction), 3);
    EXPECT_EQ(Member(12).get(GuildMember::ChosenAction), 0);
    battle.replyToOrder(-1, 0);
    EXPECT_EQ(battle.selectedSlot, 0);
    EXPECT_EQ(draws.size(), 2u);
}

// The action steps over place 1 and over skill places that hold nothing or a
// passive skill; an undefined skill stops it. Instant battles change the
// instant action.
TEST_F(BattleSetup, TheActionStepsToTheNextUsableSkillPlace)
{
    Party(3, {{0, 21}});
    Skill(100, 2);
    Skill(101, 0);
    GuildMember m = Member(21);
    m.setSkill(0, 100, 1);
    m.setSkill(1, 101, 1);
    m.setSkill(2, -1, 0);
    m.setSkill(3, 4321, 1);  // undefined
    struct Step {
        int step, action;
    } const steps[] = {{1, 2}, {1, 5}, {1, 0}, {-1, 5}, {-1, 2}, {-1, 0}, {-2, 0}};
    for (Step const& s : steps) {
        battle.replyToOrder(0, s.step);
        EXPECT_EQ(m.get(GuildMember::ChosenAction), s.action) << s.step;
    }
    battle.instant = 1;
    battle.replyToOrder(0, 1);
    EXPECT_EQ(m.get(GuildMember::InstantAction), 2);
    EXPECT_EQ(m.get(GuildMember::ChosenAction), 0);
}

// A party whose members went missing has nobody to select: nothing moves,
// nothing hangs.
TEST_F(BattleSetup, APartyWithoutMembersSelectsNobody)
{
    Party(4, {});
    battle.replyToOrder(1, 0);
    battle.replyToOrder(0, 1);
    EXPECT_EQ(battle.selectedSlot, 0);
}

TEST_F(BattleSetup, PortraitsSlideTowardTheNewSelection)
{
    Party(5, {{0, 31}, {1, 32}, {2, 33}});
    Member(32).set(GuildMember::PortraitLeft, 4);
    battle.slidePortraits(-1, 5, 2);
    EXPECT_EQ(Member(33).get(GuildMember::PortraitFocus), 10);
    EXPECT_EQ(Member(33).get(GuildMember::PortraitRight), 10);
    EXPECT_EQ(Member(32).get(GuildMember::PortraitRight), 4);
    EXPECT_EQ(Member(32).get(GuildMember::PortraitLeft), 0);
    battle.slidePortraits(1, 5, 0);
    EXPECT_EQ(Member(31).get(GuildMember::PortraitLeft), 10);
    EXPECT_EQ(Member(32).get(GuildMember::PortraitLeft), 4);
    EXPECT_EQ(Member(33).get(GuildMember::PortraitLeft), 10);
    EXPECT_EQ(Member(33).get(GuildMember::PortraitRight), 0);
}

}  // namespace
