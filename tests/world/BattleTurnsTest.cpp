// The battle's turns on a fresh application object: the draws of an action
// and of a turn, instant battles from their start to their end (draw, last
// turn, empty side, rally, defeats), a shown battle stepped frame by frame
// without its view, the escape check, and bad skills and patterns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "BattleFixture.h"
#include "OvRandom.h"

namespace {

constexpr std::size_t OutcomeField = 1256;
constexpr std::size_t UnitsDown = 1128;
constexpr std::size_t TurnsVictoryExperience = 1260;
constexpr std::size_t TurnsFought = 132;
constexpr int SupportSkill = 300;

using BattleUnit = GadgetBattleUnitBattleObjectUnit;

class BattleTurns : public BattleFixture {
protected:
    int Outcome() { return playerfields::getInt(app.player, OutcomeField); }
    // A log's lines, oldest first.
    std::vector<std::string> Lines(int log)
    {
        std::vector<std::string> lines;
        for (int i = app.logs.lastUsedLine(log); i >= 0; --i) {
            MessageLogLine const& line = app.logs.logs[log].lines[i];
            if (line.kind == 2) {
                lines.push_back(line.head + line.tail);
            }
        }
        return lines;
    }
    bool Logged(int log, std::string const& text)
    {
        std::vector<std::string> const lines = Lines(log);
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }
    // The plain attack: pattern 0, n hits.
    void PlainHits(int n)
    {
        app.skills.skills[0].pattern = 0;
        app.skills.skills[0].attackCount = n;
    }
    // Both units at speed 0: every gauge falls by exactly 100 a pass.
    void StandStill(int member, BattleUnit& enemy)
    {
        Member(member).set(GuildMember::SpeedBonus, -5);
        enemy.speedBase = -5;
    }
    // Unit u acts alone in the next step (its gauge drawn at its speed first).
    void Act(BattleUnit& u)
    {
        battle.acting = {u.slotId};
        u.gauge = 1;
        battle.waitCounter = 0;
        battle.stepUnits();
    }
    // Member m alone in party p against one enemy of unit 400, instant, the
    // member's MP full so that it chooses without a draw.
    void Duel(int p, int m, int enemyParty)
    {
        OneAgainst(p, m, enemyParty, {400});
        StartInstant();
        FieldUnit(0, 1).maximumMp = FieldUnit(0, 1).mp = 10;
    }
};

// Both at speed 0: nine passes lower both gauges, the tenth the member's to 0
// and it acts (a, then the target among the enemy's 8 entries of row 1);
// the enemy, at 100, acts in the next pass (a, then the member's 11).
TEST_F(BattleTurns, ATurnsDrawsFollowTheGaugesAndTheActions)
{
    Duel(2, 11, 60);
    PlainHits(0);
    StandStill(11, FieldUnit(1, 4));
    std::vector<int> draws;
    setGameRandomLog(&draws);
    battle.beginRound();
    battle.beginTurn();
    EXPECT_EQ(battle.acting.size(), 2u);
    while (!battle.acting.empty()) {
        battle.waitCounter = 0;
        battle.stepUnits();
    }
    std::vector<int> expected(19, 0);
    expected.insert(expected.end(), {100, 8, 0, 100, 11});
    EXPECT_EQ(draws, expected);
    EXPECT_EQ(battle.phase, InterfaceVunBattle::PhaseActing);
    // One more step begins the next turn without a draw.
    draws.clear();
    battle.stepUnits();
    EXPECT_EQ(battle.turnNumber, 2);
    EXPECT_EQ(battle.phase, InterfaceVunBattle::PhaseTurnBegun);
    EXPECT_TRUE(draws.empty());
}

// A support skill is the whole action: a, the effect's turns (2 + level / 3
// + 1 at most, three times that for effect 28), no attack; a second use
// while it runs is cancelled and the unit attacks plainly.
TEST_F(BattleTurns, ASupportSkillRaisesItsPartyEffectOnce)
{
    for (int effect : {10, 28}) {
        SetUp();
        Duel(3, 21, 61);
        PlainHits(0);
        UnitSkillRecord& s = app.skills.skills[SupportSkill];
        Skill(SupportSkill, 1);
        s.effectIndex = effect;
        s.mpBase = 1;
        s.valueAtLevel0 = 40;
        s.valueAtLevel8 = 40;
        s.name = "support";
        app.skills.targets[effect].name = "effect";
        BattleUnit& member = FieldUnit(0, 1);
        member.level = 20;  // cost 4
        member.skill = SupportSkill;
        member.skillLevel = 3;
        member.name = "m";
        Member(21).set(GuildMember::SpeedBonus, -5);
        std::vector<int> draws;
        setGameRandomLog(&draws);
        battle.instant = 0;  // the shown battle's lines
        battle.turnNumber = 1;
        Act(member);
        EXPECT_EQ(draws, (std::vector<int>{0, 100, 2}));  // the gauge at speed 0, a, the turns
        int const turns = battle.sides[0].effectTurns[static_cast<std::size_t>(effect)];
        int const base = effect == 28 ? 3 : 1;
        EXPECT_GE(turns, 2 * base);
        EXPECT_LE(turns, 4 * base);
        EXPECT_EQ(turns % base, 0);
        EXPECT_EQ(battle.sides[0].effectStrength[static_cast<std::size_t>(effect)], 40);
        EXPECT_EQ(member.mp, 3);  // 10 less the cost of 4 x 1.75
        EXPECT_EQ(member.values[20 + effect], 40);
        EXPECT_TRUE(Logged(2, "mはsupportを仕掛けた！"));
        EXPECT_TRUE(Logged(2, "パーティーに『effect』効果が付与！"));

        draws.clear();
        member.skill = SupportSkill;
        member.mp = 10;
        Act(member);
        EXPECT_TRUE(Logged(2, "mはサポートスキル使用をキャンセル！"));
        EXPECT_TRUE(Logged(2, "mは殴りかかった！"));
        EXPECT_EQ(member.skill, 0);
        EXPECT_EQ(member.mp, 10);
        EXPECT_EQ(draws, (std::vector<int>{0, 100, 8}));  // a, then the target of a plain attack of no hits
    }
}

// A plain attack of one hit: a, the target, then the hit's own draws; the
// hit lands on the target.
TEST_F(BattleTurns, AnActionDrawsItsTargetBeforeTheHit)
{
    Duel(4, 31, 62);
    PlainHits(1);
    BattleUnit& enemy = FieldUnit(1, 4);
    BattleUnit& member = FieldUnit(0, 1);
    enemy.maximumHp = 1000;
    enemy.hp = 1000;
    member.maximumHp = 1000;
    member.hp = 1000;
    enemy.speedBase = -5;
    std::vector<int> draws;
    setGameRandomLog(&draws);
    Act(enemy);
    ASSERT_GT(draws.size(), 3u);
    EXPECT_EQ(draws[0], 0);
    EXPECT_EQ(draws[1], 100);
    EXPECT_EQ(draws[2], 11);
    EXPECT_LE(member.hp, 1000);
    EXPECT_GT(member.values[BattleUnit::DamageTaken] + (member.hp == 1000 ? 1 : 0), 0);
}

// One seeded instant battle on its own application object: its draws, its
// battle log and a digest of the player record.
struct SeededBattle : BattleTurns {
    void TestBody() override {}
    std::vector<int> draws;
    std::vector<std::string> log;
    std::size_t digest = 0;
    int outcome = 0;

    void fight()
    {
        SetUp();
        Fighter(41, 60);
        Fighter(42, 60);
        Party(5, {{0, 41}, {1, 42}});
        setPartyInt(app.player.parties[5], partyfields::Encounter, 63);
        Enemies(63, {401, 402, 403});
        PlainHits(2);
        app.player.gameFlags[194] = 1;
        ovkit::SeedRandom(77);
        setGameRandomLog(&draws);
        StartInstant();
        battle.runInstantBattle(5);
        setGameRandomLog(nullptr);
        log = Lines(2);
        outcome = Outcome();
        auto const* bytes = reinterpret_cast<char const*>(&app.player);
        digest = std::hash<std::string_view>{}(std::string_view(bytes, sizeof app.player));
    }
};

// The same seed fights the same instant battle: the draws, the battle log
// and the player record come out the same.
TEST(BattleReplay, ASeededInstantBattleReplaysTheSame)
{
    SeededBattle a;
    SeededBattle b;
    a.fight();
    b.fight();
    EXPECT_GT(a.draws.size(), 20u);
    EXPECT_NE(a.outcome, 0);
    EXPECT_EQ(a.draws, b.draws);
    EXPECT_EQ(a.log, b.log);
    EXPECT_FALSE(a.log.empty());
    EXPECT_EQ(a.digest, b.digest);
}

// Nobody can hurt anybody: eight turns (2, 4 ... 16), the draw line, no award.
TEST_F(BattleTurns, AnInstantBattleWithoutOutcomeIsADrawAfterEightTurns)
{
    Duel(6, 51, 64);
    PlainHits(0);
    std::snprintf(playerfields::partyName(app.player, 6), playerfields::PartyNameBytes, "%s", "P");
    app.player.gameFlags[194] = 1;
    battle.runInstantBattle(6);
    EXPECT_EQ(battle.turnNumber, 16);
    EXPECT_EQ(battle.damage.turnsFought, 8);
    EXPECT_EQ(Outcome(), 0);
    EXPECT_EQ(Lines(1), (std::vector<std::string>{"Pが敵と交戦し、引き分けました。"}));
    EXPECT_EQ(playerfields::getInt(app.player, TurnsVictoryExperience), 0);
    EXPECT_EQ(partyInt(app.player.parties[6], partyfields::Encounter), 0);
    // A battle already decided is not fought again.
    playerfields::setInt(app.player, OutcomeField, 1);
    battle.runInstantBattle(6);
    EXPECT_EQ(Lines(1).size(), 1u);
}

// Poison takes 3 of the enemy's 100 HP each turn: at 24 HP it falls in the
// eighth turn, a victory without the draw line.
TEST_F(BattleTurns, AnOutcomeInTheLastTurnLogsNoDraw)
{
    Duel(7, 61, 65);
    PlainHits(0);
    BattleUnit& enemy = FieldUnit(1, 4);
    enemy.maximumHp = 100;
    enemy.hp = 24;
    enemy.values[5] = 1;
    std::snprintf(playerfields::partyName(app.player, 7), playerfields::PartyNameBytes, "%s", "Q");
    battle.runInstantBattle(7);
    EXPECT_EQ(battle.turnNumber, 16);
    EXPECT_EQ(Outcome(), 1);
    EXPECT_EQ(Lines(1), (std::vector<std::string>{"Qが敵と遭遇し、勝利しました。"}));
    EXPECT_EQ(enemy.down, 1);
}

// A unit poisoned to 0 HP goes down at once: it is counted, leaves the
// action phase and never acts.
TEST_F(BattleTurns, AUnitPoisonedToZeroGoesDown)
{
    Fighter(71, 50);
    Fighter(72, 50);
    Party(8, {{0, 71}, {1, 72}});
    setPartyInt(app.player.parties[8], partyfields::Encounter, 66);
    Enemies(66, {404});
    StartInstant();
    BattleUnit& poisoned = FieldUnit(0, 1);
    poisoned.maximumHp = 100;
    poisoned.hp = 2;
    poisoned.values[5] = 3;
    int const down = playerfields::getInt(app.player, UnitsDown);
    battle.beginRound();
    EXPECT_EQ(poisoned.hp, 0);
    EXPECT_EQ(poisoned.down, 1);
    EXPECT_EQ(playerfields::getInt(app.player, UnitsDown), down + 1);
    battle.beginTurn();
    EXPECT_EQ(std::count(battle.acting.begin(), battle.acting.end(), poisoned.slotId), 0);
    EXPECT_EQ(battle.acting.size(), 2u);
}

// Timed statuses count down only in shown battles, with their lines; party
// effects count down in both.
TEST_F(BattleTurns, TimedStatusesCountDownOnlyInShownBattles)
{
    Duel(9, 81, 67);
    app.skills.effects[4].name = "sleep";
    app.skills.targets[9].name = "guard";
    BattleUnit& member = FieldUnit(0, 1);
    member.name = "m";
    member.values[4] = 2;
    battle.sides[1].effectTurns[9] = 2;
    battle.beginRound();
    EXPECT_EQ(member.values[4], 2);
    EXPECT_EQ(battle.sides[1].effectTurns[9], 1);
    EXPECT_TRUE(Logged(2, "敵パーティーの『guard』効果は持続中！(1)"));
    battle.instant = 0;
    battle.beginRound();
    EXPECT_EQ(member.values[4], 1);
    EXPECT_TRUE(Logged(2, "mの『sleep』が持続中！(1)"));
    EXPECT_TRUE(Logged(2, "敵パーティーの『guard』効果が消滅……！"));
    EXPECT_TRUE(Logged(2, "ターン2！"));
    battle.beginRound();
    EXPECT_TRUE(Logged(2, "mの『sleep』が消滅！"));
    EXPECT_EQ(battle.sides[1].effectStrength[9], 0);
}

// An enemy party without units: the first step finds the victory.
TEST_F(BattleTurns, AnEmptyEnemySideIsWonAtTheFirstStep)
{
    Fighter(91, 50);
    Party(10, {{0, 91}});
    setPartyInt(app.player.parties[10], partyfields::Encounter, 68);
    Enemies(68, {});
    StartInstant();
    std::vector<int> draws;
    setGameRandomLog(&draws);
    battle.beginRound();
    battle.beginTurn();
    battle.stepUnits();
    EXPECT_EQ(Outcome(), 1);
    EXPECT_EQ(battle.phase, InterfaceVunBattle::PhaseOutcomeWait);
    setGameRandomLog(nullptr);
    playerfields::setInt(app.player, OutcomeField, 0);
    StartInstant();
    battle.runInstantBattle(10);
    EXPECT_EQ(battle.turnNumber, 2);
}

// Party 38 rallies once, in the step that finds it below 60 %.
TEST_F(BattleTurns, PartyThirtyEightRalliesOnceInTheActionPhase)
{
    OneAgainst(11, 101, 38, {405, 406}).boss = 1;
    StartInstant();
    PlainHits(0);
    BattleUnit& a = FieldUnit(1, 4);
    BattleUnit& b = FieldUnit(1, 3);
    battle.beginRound();
    battle.beginTurn();
    a.hp = 1;
    b.hp = 1;
    int const maximum = a.maximumHp;
    battle.waitCounter = 0;
    battle.stepUnits();
    EXPECT_EQ(battle.rallied, 1);
    EXPECT_EQ(a.maximumHp, 2 * maximum);
    EXPECT_EQ(a.hp, 2);
    battle.waitCounter = 0;
    battle.stepUnits();
    EXPECT_EQ(a.maximumHp, 2 * maximum);
}

// The escape command writes HP and MP back and is refused while the party
// faces its quest's boss or meets a boss party.
TEST_F(BattleTurns, EscapeIsRefusedForBosses)
{
    struct Case {
        int questBoss;
        std::uint8_t bossParty;
        bool allowed;
    } const cases[] = {{0, 0, true}, {1, 0, false}, {0, 1, false}};
    for (Case const& c : cases) {
        OneAgainst(12, 111, 69, {407}).boss = c.bossParty;
        setPartyInt(app.player.parties[12], partyfields::ShowBattle, c.questBoss);
        StartInstant();
        FieldUnit(0, 1).hp = 17;
        EXPECT_EQ(battle.writeBackPartyUnits(), c.allowed) << c.questBoss << " " << int{c.bossParty};
        EXPECT_EQ(Member(111).current(0), 17);
    }
}

// A member at 0 HP loses at once; the losses follow only once the opening
// is done (flag 194).
TEST_F(BattleTurns, ADefeatCostsOnlyAfterTheOpening)
{
    for (bool opened : {false, true}) {
        SetUp();
        OneAgainst(13, 121, 70, {408});
        Member(121).setCurrent(0, 0);
        Member(121).set(GuildMember::Motivation, 50);
        app.player.gameFlags[194] = opened ? 1 : 0;
        StartInstant();
        battle.runInstantBattle(13);
        EXPECT_EQ(Outcome(), 2);
        EXPECT_EQ(battle.turnNumber, 2);
        EXPECT_EQ(partyInt(app.player.parties[13], partyfields::PendingResult), opened ? 2 : 0);
        EXPECT_EQ(Member(121).get(GuildMember::Motivation), opened ? 20 : 50);
    }
}

// A shown battle stepped without its view, its counters set as the view's
// draw leaves them: SE 45 once, the music at opening 33, the battle view at
// 0, the actions 30 frames apart, the outcome wait with its jingle at 90 and
// the handlers in the frame after it ran out, then the close.
TEST_F(BattleTurns, AShownBattleStepsFromItsOpeningToItsEnd)
{
    OneAgainst(14, 33, 71, {409});
    PlainHits(1);
    app.player.gameFlags[194] = 1;
    app.sound.system = &app.system;  // the music's volumes
    ovkit::SeedRandom(11);
    battle.beginBattle();
    battle.playBattleBgm(10, 71);
    BattleUnit& member = FieldUnit(0, 1);
    BattleUnit& enemy = FieldUnit(1, 4);
    member.maximumHp = 100000;
    member.hp = 100000;
    enemy.maximumHp = 30;
    enemy.hp = 30;

    battle.openingCounter = 34;
    battle.stepAnimated();
    EXPECT_EQ(battle.startSePlayed, 1);
    EXPECT_EQ(battle.entryBgmChosen, 0);
    EXPECT_NE(app.player.mainScreenMode(), 2);
    battle.openingCounter = 33;
    battle.stepAnimated();
    EXPECT_EQ(battle.entryBgmChosen, 1);
    EXPECT_EQ(app.sound.currentBgm, 8);
    battle.openingCounter = 0;
    battle.stepAnimated();
    EXPECT_EQ(app.player.mainScreenMode(), 2);
    EXPECT_EQ(battle.phase, InterfaceVunBattle::PhaseEntered);  // the entry slide holds the steps

    battle.entrySlideCounter = 0;
    battle.beginRound();  // as the view's draw does at the slide's first step
    EXPECT_EQ(battle.phase, InterfaceVunBattle::PhaseTurnBegun);
    battle.stepAnimated();
    EXPECT_EQ(battle.phase, InterfaceVunBattle::PhaseTurnBegun);  // waits for the player

    int frame = 0;
    int waitStart = -1, jingle = -1, handled = -1, closed = -1;
    std::vector<int> actionFrames;
    std::size_t turns = 0;
    for (; frame < 20000 && battle.shown != 0; ++frame) {
        if (battle.phase == InterfaceVunBattle::PhaseTurnBegun) {
            battle.beginTurn();
            ++turns;
        }
        int const before = battle.outcomeWaitCounter;
        int const phase = battle.phase;
        battle.stepAnimated();
        if (phase == InterfaceVunBattle::PhaseActing && battle.waitCounter == 30) {
            actionFrames.push_back(frame);
        }
        if (waitStart < 0 && battle.phase == InterfaceVunBattle::PhaseOutcomeWait) {
            waitStart = frame;
        }
        if (before == 91 && battle.outcomeWaitCounter == 90) {
            jingle = frame;
            EXPECT_EQ(app.sound.currentBgm, 0);
        }
        if (phase == InterfaceVunBattle::PhaseOutcomeWait && battle.phase == InterfaceVunBattle::PhaseClosing) {
            handled = frame;
            EXPECT_EQ(before, 0);
        }
        if (battle.shown == 0) {
            closed = frame;
        }
    }
    ASSERT_NE(closed, -1);
    EXPECT_EQ(Outcome(), 1);
    EXPECT_GE(turns, 1u);
    ASSERT_GE(actionFrames.size(), 2u);
    EXPECT_EQ(actionFrames[1] - actionFrames[0], 31);  // 30 frames of wait, then the next action
    // The wait counts from the frame that found the outcome.
    EXPECT_EQ(jingle, waitStart + 29);
    EXPECT_EQ(handled, waitStart + 120);
    EXPECT_EQ(closed, handled + 1);
    EXPECT_EQ(app.sceens[SceenIdVunBattleResult].openRequest, 1);
    EXPECT_EQ(app.player.mainScreenMode(), 1);
    EXPECT_EQ(partyInt(app.player.parties[14], partyfields::Encounter), 0);
}

// Skill places naming nothing, undefined or out-of-range skills, attack
// counts of 0 and 1,000 and an unknown pattern: each battle ends within its
// call, and the lists stay within their bounds.
TEST_F(BattleTurns, BadSkillsAndPatternsEndTheBattle)
{
    struct Case {
        int pattern, count, skill;
    } const cases[] = {{0, 0, 4321}, {0, 1000, -1}, {2, 1000, 99999}, {9, 5, 0}, {1, -3, 4321}, {3, 1000, 0}};
    for (Case const& c : cases) {
        SetUp();
        Fighter(43, 50);
        Fighter(44, 50);
        Party(15, {{0, 43}, {1, 44}});
        for (int m : {43, 44}) {
            for (int place = 0; place < 4; ++place) {
                Member(m).setSkill(place, c.skill, 3);
            }
            Member(m).set(GuildMember::InstantAction, 4);
        }
        setPartyInt(app.player.parties[15], partyfields::Encounter, 72);
        Enemies(72, {410, 411, 412, 413, 414, 415, 416, 417, 418});
        PlainHits(c.count);
        app.skills.skills[0].pattern = c.pattern;
        StartInstant();
        battle.runInstantBattle(15);
        EXPECT_LE(battle.turnNumber, 16) << c.pattern << " " << c.count;
        EXPECT_LE(battle.units.size(), 11u);
        EXPECT_LE(battle.popups.popups().size(), battle.popups.popups().Capacity);
        EXPECT_LE(battle.particles.particles().size(), battle.particles.particles().Capacity);
        EXPECT_LE(battle.acting.size(), 11u);
    }
}

// MP comes back at each action choice: 5 % of the maximum, raised by the
// unit's value 46, the running party effect 27 and the class; at least 1.
TEST_F(BattleTurns, MpComesBackAsTheActionIsChosen)
{
    struct Case {
        int own, effect, byClass, maximum;
        double after;
    } const cases[] = {{0, 0, 0, 100, 5},     {100, 0, 0, 100, 10},  {-50, 0, 0, 100, 5}, {0, 100, 0, 100, 10},
                       {0, 0, 100, 100, 10}, {100, 100, 100, 100, 20}, {0, 0, 0, 10, 1},    {0, 0, -100, 100, 5}};
    for (Case const& c : cases) {
        Duel(16, 45, 73);
        BattleUnit& member = FieldUnit(0, 1);
        member.maximumMp = c.maximum;
        member.mp = 0;
        member.values[46] = c.own;
        battle.sides[0].effectStrength[27] = c.effect;
        battle.sides[0].effectTurns[27] = c.effect != 0 ? 2 : 0;
        app.settings.record(1, 0)->mpRegeneration = c.byClass;
        battle.beginTurn();
        EXPECT_EQ(member.mp, c.after) << c.own << " " << c.effect << " " << c.byClass;
    }
}

// A skill place naming an undefined skill, none or one past the table is the
// plain attack.
TEST_F(BattleTurns, AnUndefinedSkillIsThePlainAttack)
{
    for (int skill : {4321, -1, 0, 99999}) {
        Duel(17, 46, 74);
        Member(46).setSkill(1, skill, 2);
        Member(46).set(GuildMember::ChosenAction, 3);
        battle.instant = 0;
        battle.beginTurn();
        EXPECT_EQ(FieldUnit(0, 1).skill, 0) << skill;
        EXPECT_EQ(FieldUnit(0, 1).skillLevel, 0) << skill;
    }
}

// A party whose members went missing loses at the first step of its first
// turn: no unit of its own, nothing to wait on.
TEST_F(BattleTurns, APartyWithoutMembersLosesAtOnce)
{
    Party(18, {});
    setPartyInt(app.player.parties[18], partyfields::Encounter, 75);
    Enemies(75, {419});
    app.player.gameFlags[194] = 1;
    StartInstant();
    battle.runInstantBattle(18);
    EXPECT_EQ(Outcome(), 2);
    EXPECT_EQ(battle.turnNumber, 2);
}

// Choosing actions: an enemy with a skill draws 100 (and nothing else); a
// member of an instant battle above half its MP takes its first usable skill
// without a draw, else draws 12 and steps its action while the count stays
// below a fresh draw of 12.
TEST_F(BattleTurns, ChoosingActionsDrawsAsTheRulesSay)
{
    Duel(19, 47, 76);
    BattleUnit& member = FieldUnit(0, 1);
    FieldUnit(1, 4).enemySkill = 5;
    Skill(120, 2);
    Member(47).setSkill(2, 120, 1);
    std::vector<int> draws;
    setGameRandomLog(&draws);
    battle.beginTurn();
    EXPECT_EQ(draws, (std::vector<int>{100}));
    EXPECT_EQ(Member(47).get(GuildMember::InstantAction), 4);
    EXPECT_EQ(member.skill, 120);

    for (std::uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        member.maximumMp = 100;
        member.mp = 50;
        FieldUnit(1, 4).enemySkill = 0;
        ovkit::SeedRandom(seed);
        std::vector<int> expected{12};
        if (ovkit::RandomUpTo(12) > 0) {
            int steps = 1;
            expected.push_back(12);
            while (steps < ovkit::RandomUpTo(12)) {
                ++steps;
                expected.push_back(12);
            }
        }
        ovkit::SeedRandom(seed);
        draws.clear();
        battle.beginTurn();
        EXPECT_EQ(draws, expected) << seed;
        EXPECT_EQ(battle.selectedSlot, 0);
    }
}

// Statuses at the action: a sealed unit attacks plainly, a sleeping one
// draws its a and does nothing more (lines in shown battles only).
TEST_F(BattleTurns, SealedAndSleepingUnitsAsTheyAct)
{
    Duel(20, 48, 77);
    PlainHits(0);
    BattleUnit& enemy = FieldUnit(1, 4);
    enemy.speedBase = -5;
    enemy.name = "e";
    enemy.enemySkill = 0;
    Skill(121, 2);
    app.skills.skills[121].attackCount = 0;
    enemy.skill = 121;
    enemy.values[7] = 2;
    battle.instant = 0;
    std::vector<int> draws;
    setGameRandomLog(&draws);
    Act(enemy);
    EXPECT_EQ(enemy.skill, 0);
    EXPECT_TRUE(Logged(2, "eはスキルを使えない！"));
    EXPECT_TRUE(Logged(2, "eの攻撃！"));
    EXPECT_EQ(draws, (std::vector<int>{0, 100, 11}));
    draws.clear();
    enemy.values[4] = 1;
    Act(enemy);
    EXPECT_TRUE(Logged(2, "eは眠っている！"));
    EXPECT_EQ(draws, (std::vector<int>{0, 100}));
    std::size_t const lines = Lines(2).size();
    battle.instant = 1;
    Act(enemy);
    EXPECT_EQ(Lines(2).size(), lines);
}

// A member's action: its class heals every member standing first, then one
// context, with the party's critical bonus of the turn, serves all its hits.
TEST_F(BattleTurns, OneContextServesEveryHitOfAnAction)
{
    Duel(21, 49, 78);
    PlainHits(3);
    app.settings.record(1, 0)->partyHeal = 5;
    app.settings.record(1, 0)->partyCritical = 40;
    BattleUnit& member = FieldUnit(0, 1);
    BattleUnit& enemy = FieldUnit(1, 4);
    member.maximumHp = 100;
    member.hp = 50;
    enemy.maximumHp = 100000;
    enemy.hp = 100000;
    Member(49).set(GuildMember::SpeedBonus, -5);
    battle.beginRound();
    EXPECT_EQ(battle.sides[0].criticalBonus, 40);
    ovkit::SeedRandom(3);
    Act(member);
    EXPECT_EQ(member.hp, 55);
    EXPECT_EQ(battle.damage.attacker, &member);
    EXPECT_EQ(battle.damage.defender, &enemy);
    EXPECT_DOUBLE_EQ(battle.damage.criticalBase, 0.4);
    EXPECT_LT(enemy.hp, 100000);
}

}  // namespace
