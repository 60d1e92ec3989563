// The battle controller's set-up pieces on a fresh application object: the
// formation walk, the battle music's choice, the player's order changes with
// their draws, and the portraits' slide.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "BattleFixture.h"
#include "DrawContext.h"

namespace {

class BattleSetup : public BattleFixture {};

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

// A shown battle: the counters of its opening, the party in the front row, the
// enemies from the middle cell at the floor's level plus the record's bonus,
// a member at 0 HP down from the start without a sound.
TEST_F(BattleSetup, AShownBattlePutsBothSidesOnTheirFormations)
{
    Fighter(11, 50);
    Fighter(12, 0);
    Fighter(13, 40);
    Party(6, {{0, 11}, {1, 12}, {3, 13}});
    GuildParty& g = app.player.parties[6];
    std::snprintf(playerfields::partyName(app.player, 6), playerfields::PartyNameBytes, "%s", "第6部隊");
    g.floor = 30;
    setPartyInt(g, partyfields::Encounter, 40);
    EnemyPartyRecord& enemies = Enemies(40, {300, 0, 301});
    enemies.levelBonus = 2;
    battle.beginBattle();

    EXPECT_EQ(battle.shown, 1);
    EXPECT_EQ(battle.phase, InterfaceVunBattle::PhaseEntered);
    EXPECT_EQ(battle.openingCounter, 45);
    EXPECT_EQ(battle.entrySlideCounter, 20);
    EXPECT_EQ(battle.outcomeWaitCounter, 120);
    EXPECT_EQ(battle.enemyParty, 40);
    EXPECT_EQ(battle.escapeAllowed, 1);
    EXPECT_EQ(battle.units.size(), 5u);
    EXPECT_EQ(FieldUnit(0, 1).unitId, 11);
    EXPECT_EQ(FieldUnit(0, 0).unitId, 12);
    EXPECT_EQ(FieldUnit(0, 2).unitId, 13);
    EXPECT_EQ(FieldUnit(0, 0).down, 1);
    EXPECT_EQ(FieldUnit(0, 1).down, 0);
    EXPECT_EQ(FieldUnit(0, 1).hp, 50);
    EXPECT_EQ(FieldUnit(0, 1).cardExtents[0], 72);
    EXPECT_EQ(Member(13).get(GuildMember::BattleSlot), battle.sides[0].formation[6]);
    EXPECT_EQ(app.player.gameValues[(1128 - 1008) / 4], 1);
    EXPECT_EQ(FieldUnit(1, 4).unitId, 300);
    EXPECT_EQ(FieldUnit(1, 3).unitId, 301);
    EXPECT_EQ(FieldUnit(1, 4).level, compressDisplayValue(30) + 2);
    EXPECT_EQ(FieldUnit(1, 4).side, GadgetBattleUnitBattleObjectUnit::EnemySide);
    MessageLogLine const& line = app.logs.logs[2].lines[app.logs.lastUsedLine(2)];
    EXPECT_EQ(line.head, "第6部隊");
    EXPECT_EQ(line.tail, "が戦闘に突入！");
}

// A boss party: no escape, boss HP, and with the guild open the level bonus
// of the depth (none on a floor below 20 for a boss).
TEST_F(BattleSetup, ABossPartyFightsWithBossHpAndNoEscape)
{
    Fighter(21, 50);
    Party(7, {{0, 21}});
    GuildParty& g = app.player.parties[7];
    app.player.gameFlags[194] = 1;
    struct Case {
        int floor, levelAdded;
    } const cases[] = {{15, 0}, {60, 9}, {200, 10}};
    for (Case const& c : cases) {
        g.floor = c.floor;
        setPartyInt(g, partyfields::Encounter, 41);
        Enemies(41, {105}).boss = 1;
        StartInstant();
        GadgetBattleUnitBattleObjectUnit& boss = FieldUnit(1, 4);
        EXPECT_EQ(battle.escapeAllowed, 0);
        EXPECT_EQ(boss.boss, 1);
        EXPECT_EQ(boss.level, compressDisplayValue(c.floor) + c.levelAdded) << c.floor;
        EXPECT_EQ(boss.hp, boss.maximumHp);
        EXPECT_EQ(battle.shown, 0);
    }
}

// Enemy party ids outside the table and empty parties put nobody on the
// enemy side.
TEST_F(BattleSetup, BadOrEmptyEnemyPartiesBringNobody)
{
    Fighter(31, 50);
    Party(8, {{0, 31}});
    Enemies(42, {});
    for (int id : {0, -4, 42, 200, 250}) {
        setPartyInt(app.player.parties[8], partyfields::Encounter, id);
        StartInstant();
        EXPECT_EQ(battle.units.size(), 1u) << id;
        for (int cell = 0; cell < 9; ++cell) {
            EXPECT_EQ(battle.sides[1].formation[static_cast<std::size_t>(cell)], -1);
        }
    }
}

TEST_F(BattleSetup, TheUnitsWriteTheirHpAndMpBackWithinTheMaxima)
{
    Fighter(41, 50);
    Fighter(42, 50);
    Party(9, {{0, 41}, {1, 42}});
    StartInstant();
    FieldUnit(0, 1).hp = 12.9;
    FieldUnit(0, 0).hp = 1e12;
    FieldUnit(0, 0).mp = -3.5;
    battle.writeBackAfterBattle();
    EXPECT_EQ(Member(41).current(0), 12);
    EXPECT_EQ(Member(42).current(0), Member(42).stat(0));
    EXPECT_EQ(Member(42).current(1), -3);
}

// Targets weigh 11, 8 and 5 by their row for an enemy; a member's class
// targeting weight scales them; the fallen are left out; nobody standing: -1
// without a draw.
TEST_F(BattleSetup, TargetsAreDrawnByTheirRowsWeights)
{
    OneAgainst(10, 51, 43, {310, 311, 312, 313});
    app.player.parties[10].floor = 5;
    StartInstant();
    // The enemies stand on cells 4, 3, 5, 7: rows 1, 1, 1, 2.
    GadgetBattleUnitBattleObjectUnit& member = FieldUnit(0, 1);
    GadgetBattleUnitBattleObjectUnit& enemy = FieldUnit(1, 4);
    std::vector<int> draws;
    setGameRandomLog(&draws);
    int const target = battle.chooseSkillTarget(enemy);
    EXPECT_EQ(target, member.slotId);  // the only member: front row, 11 entries
    app.settings.record(1, 0)->targetWeight = 50;  // the member's class
    for (int i = 0; i < 20; ++i) {
        int const t = battle.chooseSkillTarget(member);
        EXPECT_NE(t, -1);
        EXPECT_EQ(app.battleUnits.fieldUnit(t)->side, GadgetBattleUnitBattleObjectUnit::EnemySide);
    }
    FieldUnit(1, 7).down = 1;
    battle.chooseSkillTarget(member);
    member.hp = 0;
    EXPECT_EQ(battle.chooseSkillTarget(enemy), -1);
    std::vector<int> expected{11};
    expected.insert(expected.end(), 20, 3 * 12 + 7);  // rows 1 x3 at 8 x 1.5, row 2 at 5 x 1.5
    expected.push_back(3 * 12);
    EXPECT_EQ(draws, expected);
}

TEST_F(BattleSetup, TheOutcomeCountsTheUnitsStanding)
{
    OneAgainst(11, 61, 44, {320});
    StartInstant();
    GadgetBattleUnitBattleObjectUnit& member = FieldUnit(0, 1);
    GadgetBattleUnitBattleObjectUnit& enemy = FieldUnit(1, 4);
    struct Case {
        double memberHp, enemyHp;
        int outcome;
    } const cases[] = {{10, 10, 0}, {10, 0, 1}, {0, 10, 2}, {0, 0, 2}};
    for (Case const& c : cases) {
        member.hp = c.memberHp;
        enemy.hp = c.enemyHp;
        battle.updateOutcome();
        EXPECT_EQ(app.player.gameValues[(1256 - 1008) / 4], c.outcome) << c.memberHp << " " << c.enemyHp;
    }
}

TEST_F(BattleSetup, SpeedAddsTheClassAndTheSkillAndStaysAboveZero)
{
    Fighter(71, 50);
    Party(12, {{0, 71}});
    StartInstant();
    GadgetBattleUnitBattleObjectUnit& member = FieldUnit(0, 1);
    Member(71).set(GuildMember::SpeedBonus, 7);
    app.settings.record(1, 0)->speed = 2;
    EXPECT_DOUBLE_EQ(battle.unitSpeed(member), 14);
    Skill(200, 2);
    app.skills.skills[200].speed = -30;
    member.skill = 200;
    EXPECT_DOUBLE_EQ(battle.unitSpeed(member), 0);
    Skill(201, 0);  // a passive skill changes nothing
    app.skills.skills[201].speed = 5;
    member.skill = 201;
    EXPECT_DOUBLE_EQ(battle.unitSpeed(member), 14);
}

TEST_F(BattleSetup, ModifiersFollowTheSidesEffectsAndTheMembersOwnValues)
{
    OneAgainst(13, 81, 45, {330});
    StartInstant();
    Member(81).setPassive(5, 30);
    Member(81).setPassive(7, 90);
    auto& party = battle.sides[0];
    party.effectStrength[5] = 50, party.effectTurns[5] = 2;
    party.effectStrength[6] = 60, party.effectTurns[6] = 0;  // run out
    party.effectStrength[7] = 40, party.effectTurns[7] = 1;
    battle.sides[1].effectStrength[5] = 70, battle.sides[1].effectTurns[5] = 3;
    battle.refreshUnitBonuses();
    GadgetBattleUnitBattleObjectUnit const& member = FieldUnit(0, 1);
    GadgetBattleUnitBattleObjectUnit const& enemy = FieldUnit(1, 4);
    EXPECT_EQ(member.values[25], 50);
    EXPECT_EQ(member.values[26], 0);
    EXPECT_EQ(member.values[27], 90);
    EXPECT_EQ(enemy.values[25], 70);
    EXPECT_EQ(enemy.values[27], 0);
}

// Only a boss battle rallies, once, below 60 % of the enemies' total
// maximum HP; party 38's enemies then double and gain 10 levels.
TEST_F(BattleSetup, TheEnemiesRallyOnceBelowSixtyPercent)
{
    OneAgainst(14, 91, 38, {340, 341}).boss = 1;
    StartInstant();
    GadgetBattleUnitBattleObjectUnit& a = FieldUnit(1, 4);
    GadgetBattleUnitBattleObjectUnit& b = FieldUnit(1, 3);
    a.maximumHp = b.maximumHp = 100;
    a.hp = 60, b.hp = 60.9;  // 120 of 200: not below
    battle.checkEnemyRally();
    EXPECT_EQ(battle.rallied, 0);
    b.hp = 59.9;  // 119
    int const level = a.level;
    battle.checkEnemyRally();
    EXPECT_EQ(battle.rallied, 1);
    EXPECT_EQ(a.maximumHp, 200);
    EXPECT_DOUBLE_EQ(a.hp, 120);
    EXPECT_EQ(a.level, level + 10);
    battle.checkEnemyRally();
    EXPECT_EQ(a.maximumHp, 200);

    battle.boss = 0;
    battle.rallied = 0;
    a.hp = b.hp = 1;
    battle.checkEnemyRally();
    EXPECT_EQ(battle.rallied, 0);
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
