// The rules object against worked values, on tables filled by hand, and the
// prologue's members against the demo tables.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "FilesSupport.h"
#include "InterfaceBasePlayer.h"
#include "PlayStatistics.h"

namespace {

// Fills a few table records by hand, runs the player rules on them and compares the results with
// worked numbers. The fixture keeps one set of tables and a rules object made on it, so what a
// test writes into w is what the next rules call works from. Steps within a test build on each
// other: a class, flag or party set early still counts in later checks, so their order matters.
// The last test instead copies the demo tables into a scratch folder, loads them and checks the
// prologue's three members against them.
class Rules : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings and the events hold pointers to a player, so both have to be aimed at the
        // same player block the tests write to.
        w.settings.player = &w.player;
        w.events.player = &w.player;
        // Level 1 is the base for members a test leaves alone. The party test counts on it: its
        // four empty places weigh 1 + 10 = 11 each.
        for (int m = 0; m < GuildMemberCount; ++m) {
            rules.member(m).set(GuildMember::Level, 1);
        }
    }

    // A defined class (kind 1) with a rank.
    UnitSettingRecord& Class(int id, int rank = 0)
    {
        // The record pointer is used unchecked, so id has to lie inside the class table. The whole
        // record is cleared first, which lets a test define the same class again without
        // leftovers.
        UnitSettingRecord& c = *w.settings.record(1, id);
        c = UnitSettingRecord{};
        c.used = 1;
        c.id = id;
        c.rank = rank;
        return c;
    }
    UnitSkillRecord& Skill(int id, int kind, int minimumRank = 0)
    {
        // The id is also the index into the array, with no range check.
        UnitSkillRecord& s = w.skills.skills[id];
        s = UnitSkillRecord{};
        s.used = 1;
        s.id = id;
        s.kind = kind;
        s.minimumRank = minimumRank;
        return s;
    }
    // Writes the class straight into the member without asking canTakeClass, so a test can set up
    // a class that the rules would refuse.
    void SetClass(int m, int id) { rules.member(m).set(GuildMember::ClassId, id); }

    // The order of these three members matters: w refers to what world_ owns, and rules is built
    // on w.
    std::unique_ptr<WorldTables> world_ = std::make_unique<WorldTables>();
    WorldTables& w = *world_;
    InterfaceBasePlayer rules{w};
};

struct LevelCase {
    int level;
    int experience;
};

class ExperienceForLevel : public ::testing::TestWithParam<LevelCase> {};

// Level 482 gives 2144498867, just below the 2147483647 a signed 32-bit integer can hold. From 483
// on the result is the fixed 999999999, so the value drops there instead of growing; code that
// compares experience across that step must expect it.
TEST_P(ExperienceForLevel, GrowsWithTheCubeAndSaturatesPast32Bits)
{
    EXPECT_EQ(InterfaceBasePlayer::experienceForLevel(GetParam().level), GetParam().experience);
}

INSTANTIATE_TEST_SUITE_P(Levels, ExperienceForLevel,
                         ::testing::Values(LevelCase{0, 1}, LevelCase{9, 1373}, LevelCase{482, 2144498867},
                                           LevelCase{483, 999999999}, LevelCase{5000, 999999999},
                                           LevelCase{INT_MAX, 999999999}));

// The cases agree with a pace of 70 / motivation below 70 (35 gives 2, 7 gives 10), 1 from 70 to
// 100, and 100 / motivation above (200 gives 0.5). Motivation 0 gives the ceiling of 10, not a
// division by zero. Morale stays at 1 up to 100 and reaches 2 at 200.
TEST_F(Rules, PaceFollowsMotivation)
{
    struct {
        int motivation;
        double pace;
        double morale;
    } const cases[] = {{0, 10, 1}, {7, 10, 1}, {35, 2, 1}, {70, 1, 1}, {100, 1, 1}, {200, 0.5, 2}};
    for (auto const& c : cases) {
        setPartyInt(w.player.parties[3], partyfields::Motivation, c.motivation);
        EXPECT_DOUBLE_EQ(rules.partyPaceFactor(3), c.pace) << c.motivation;
        EXPECT_DOUBLE_EQ(rules.partyMoraleFactor(3), c.morale) << c.motivation;
    }
}

// Level and gear come from the player's progress at the moment of the call, so calling
// prepareJoiningMember again for the same member replaces what the earlier call gave.
TEST_F(Rules, AJoiningMemberLevelsByTheDeepestFloorAndGetsTheLastTiersGear)
{
    struct {
        int floor;
        int level;
    } const cases[] = {{0, 1}, {150, 219}, {260, 438}};
    for (auto const& c : cases) {
        w.player.deepestFloor() = c.floor;
        rules.prepareJoiningMember(30);
        EXPECT_EQ(rules.member(30).get(GuildMember::Level), c.level) << c.floor;
    }
    // The loop ended on floor 260, and the gear checks from here on all use that floor. With no
    // quest set, slot 0 gets item 200 and slot 2 stays empty, its own name being the placeholder
    // "-".
    EXPECT_EQ(rules.member(30).slot(0).itemId, 200);
    EXPECT_EQ(rules.member(30).slot(2).itemId, 0);
    EXPECT_STREQ(rules.member(30).slot(2).ownName, "-");
    auto* bytes = playerfields::bytes(w.player);
    // A quest's state takes 8 bytes, and the second of them marks it cleared. With quests 38 and
    // 40 cleared, the same floor now yields the higher items expected below, in all four slots.
    bytes[playerfields::QuestStates + 8 * 38 + 1] = 1;
    bytes[playerfields::QuestStates + 8 * 40 + 1] = 1;
    rules.prepareJoiningMember(30);
    int const expected[4] = {216, 816, 1166, 966};
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(rules.member(30).slot(j).itemId, expected[j]);
    }
    // Member 94 gets other items than member 30 under the same floor and quests, so the gear
    // depends on the member too.
    rules.prepareJoiningMember(94);
    EXPECT_EQ(rules.member(94).slot(0).itemId, 1400);
    EXPECT_EQ(rules.member(94).slot(1).itemId, 1350);
}

// A phase is 108000 long. At 107850, 150 before the end, both the own phase and the preceding one
// give one half. In the following phase 150 gives one half, while 0 and 300 give 0.
TEST_F(Rules, TheCycleFactorFadesAtThePhaseEdges)
{
    struct {
        int phase;
        int position;
        double factor;
    } const cases[] = {
        {0, 50000, 1}, {0, 107850, 0.5}, {0, 0, 1},    // own phase
        {1, 150, 0.5}, {1, 300, 0}, {1, 0, 0},         // the following phase
        {2, 50000, 0}, {2, 107850, 0.5},               // the preceding phase
    };
    for (auto const& c : cases) {
        playerfields::setInt(w.player, playerfields::CyclePhase, c.phase);
        playerfields::setInt(w.player, playerfields::CyclePosition, c.position);
        EXPECT_DOUBLE_EQ(rules.cycleFactor(0), c.factor) << c.phase << " " << c.position;
        // The phases are 0 to 2, so 3 belongs to none of them and its factor stays 1 at every
        // phase and position tried here.
        EXPECT_DOUBLE_EQ(rules.cycleFactor(3), 1);
    }
    // With option204 at 2 the half point lies 750 before the end of the phase, where it was 150
    // before: the fade is five times as long.
    w.system.option204 = 2;
    playerfields::setInt(w.player, playerfields::CyclePhase, 0);
    playerfields::setInt(w.player, playerfields::CyclePosition, 108000 - 750);
    EXPECT_DOUBLE_EQ(rules.cycleFactor(0), 0.5);
}

// One call with 1 adds 5 to the position. 107995 + 5 = 108000 equals the length and is kept; the
// next step would make 108005, so the position goes back to 0, without the surplus of 5, and phase
// 2 wraps to 0.
TEST_F(Rules, TheCycleTurnsOnlyWhenThePositionExceedsItsLength)
{
    playerfields::setInt(w.player, playerfields::CyclePhase, 2);
    playerfields::setInt(w.player, playerfields::CyclePosition, 107995);
    rules.advanceCycle(1);
    EXPECT_EQ(playerfields::getInt(w.player, playerfields::CyclePosition), 108000);
    rules.advanceCycle(1);
    EXPECT_EQ(playerfields::getInt(w.player, playerfields::CyclePosition), 0);
    EXPECT_EQ(playerfields::getInt(w.player, playerfields::CyclePhase), 0);
}

// setupMemberFromUnit works out a member's stats from the unit's growth, the level and the spent
// points. Its first argument chooses between recalculating a member in play (false) and starting
// it afresh (true).
TEST_F(Rules, StatsGrowFromLevelAndPoints)
{
    UnitRecord& unit = w.battleUnits.units[20];
    double const growth[6] = {120, 60, 50, 40, 30, 20};
    std::copy(growth, growth + 6, unit.growth);
    // g is a view of the member's record, not a copy, which is why the results of the setup calls
    // below can be read through it.
    GuildMember g = rules.member(20);
    g.set(GuildMember::Level, 20);
    int const points[6] = {2, 0, 4, 2, 0, 5};
    for (int i = 0; i < 6; ++i) {
        g.setStatPoints(i, points[i]);
    }
    g.set(GuildMember::WorkCount, 77);
    rules.setupMemberFromUnit(false, 20);
    int const stats[6] = {135, 33, 17, 13, 8, 10};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(g.stat(i), stats[i]) << i;
    }
    EXPECT_EQ(g.get(GuildMember::PointsLeft), 30);
    EXPECT_EQ(g.get(GuildMember::AccuracyPercent), 100);  // the empty weapon slot
    EXPECT_EQ(g.get(GuildMember::WorkCount), 77);         // the world tick's count is not the equipment's
    // A recalculation leaves the current value alone, here at 0; it does not refill it to the new
    // stat.
    EXPECT_EQ(g.current(0), 0);
    // A full setup puts level 20 back to 1, raises the current value to the stat and sets
    // motivation to 100.
    rules.setupMemberFromUnit(true, 20);
    EXPECT_EQ(g.get(GuildMember::Level), 1);
    EXPECT_EQ(g.current(0), g.stat(0));
    EXPECT_EQ(g.get(GuildMember::Motivation), 100);
}

// The class is checked again at each recalculation, so a member can lose it just by having points
// taken away.
TEST_F(Rules, AClassTheStatsNoLongerReachIsDroppedAndTheMemberComputedWithoutIt)
{
    UnitSettingRecord& c = Class(5);
    c.hpBonus = 50;
    // Six points in stat 2 are enough for this minimum of 5, none are not. The points also feed
    // stat 0 at one half each, and hpBonus 50 multiplies it by 1.5.
    c.statMinimum[2] = 5;
    w.battleUnits.units[20].growth[0] = 100;
    SetClass(20, 5);
    rules.member(20).setStatPoints(2, 6);
    rules.setupMemberFromUnit(false, 20);
    EXPECT_EQ(rules.member(20).get(GuildMember::ClassId), 5);
    EXPECT_EQ(rules.member(20).stat(0), 102);  // (65 + 6 x 0.5) x 1.5
    rules.member(20).setStatPoints(2, 0);
    rules.setupMemberFromUnit(false, 20);
    EXPECT_EQ(rules.member(20).get(GuildMember::ClassId), 0);
    // Both gains are gone within the same call: the 6 x 0.5 from the points and the class bonus.
    // If the bonus had outlived the class, 65 x 1.5 would show 97 here.
    EXPECT_EQ(rules.member(20).stat(0), 65);
}

// Skills 300 and 301 share kind 7, which a member may hold once. The one in the lower-numbered
// place is removed and the later one stays; 302 is of kind 5 and is not touched.
TEST_F(Rules, OfTwoExclusiveSkillsTheLowerPlaceGoes)
{
    Skill(300, 7);
    Skill(301, 7);
    Skill(302, 5);
    GuildMember g = rules.member(20);
    g.setSkill(0, 300, 2);
    g.setSkill(1, 0, 3);  // an empty place is skipped, its level left
    g.setSkill(2, 301, 9);
    g.setSkill(3, 302, 1);
    rules.setupMemberFromUnit(false, 20);
    EXPECT_EQ(g.skill(0), 0);
    EXPECT_EQ(g.skillLevel(1), 3);
    EXPECT_EQ(g.skill(2), 301);
    EXPECT_EQ(g.skillLevel(2), 4);  // lowered to the maximum of a class below rank 2
    EXPECT_EQ(g.skill(3), 302);
}

// Each class below differs from the plain class 1 in one respect, so that a refusal can be traced
// to one rule and one reason code.
TEST_F(Rules, ClassReasons)
{
    Class(1);
    Class(2, 1);
    Class(3).reservedUnit = 21;
    Class(4).statMinimum[3] = 1;
    Class(6).requiredAttribute = 9;
    Class(7).memberLimit = 2;
    Class(96);
    // Members 40 and 0 fill the limit of 2 for class 7, so member 20 comes too late.
    SetClass(40, 7);
    SetClass(0, 7);  // record 0 counts among the others
    struct {
        int classId;
        int reason;
    } const cases[] = {{0, ClassAllowed},      {1, ClassAllowed},      {99, ClassRefused},     {500, ClassRefused},
                       {2, ClassNotUnlocked},  {3, ClassRefused},      {4, ClassStatsMissing}, {6, ClassStatsMissing},
                       {7, ClassLimitReached}, {96, ClassAllowed}};
    for (auto const& c : cases) {
        // Starting from -1 shows that canTakeClass writes the reason on success as well.
        int reason = -1;
        EXPECT_EQ(rules.canTakeClass(20, c.classId, reason), c.reason == ClassAllowed) << c.classId;
        EXPECT_EQ(reason, c.reason) << c.classId;
    }
    int reason = -1;
    // There is one unlock byte per class id. Class 2 has rank 1 and needs it, while class 1 of
    // rank 0 passed without.
    playerfields::bytes(w.player)[playerfields::ClassUnlocked + 2] = 1;
    EXPECT_TRUE(rules.canTakeClass(20, 2, reason));
    // Class 3 is reserved for unit 21, so the same class that refused member 20 accepts member 21.
    EXPECT_TRUE(rules.canTakeClass(21, 3, reason));
    w.battleUnits.units[20].attributes[3] = 9;
    EXPECT_TRUE(rules.canTakeClass(20, 6, reason));
    EXPECT_TRUE(rules.canTakeClass(40, 7, reason));  // its own class is not counted

    // Class 96: the rule's integer is cleared until event 8977 has played, then it bars the class.
    playerfields::setInt(w.player, playerfields::ClassRule96, 5);
    EXPECT_TRUE(rules.canTakeClass(20, 96, reason));
    EXPECT_EQ(playerfields::getInt(w.player, playerfields::ClassRule96), 0);
    w.player.eventDone[8977] = 1;
    // The played event alone does not bar the class. It takes the event and a nonzero integer
    // together, as the next two steps show.
    EXPECT_TRUE(rules.canTakeClass(20, 96, reason));
    playerfields::setInt(w.player, playerfields::ClassRule96, 5);
    EXPECT_FALSE(rules.canTakeClass(20, 96, reason));
    EXPECT_EQ(reason, ClassRefused);
}

// canLearnSkill weighs the member's attributes, class, rank and other skills, and gives the reason
// for the first check that fails. The last argument names a kind to leave out of the clash check,
// with -1 for none.
TEST_F(Rules, SkillReasons)
{
    Class(1);
    Class(2, 3);
    Class(10, 2);
    SetClass(20, 1);
    Skill(400, 10);
    Skill(401, 5).requiredAttribute = 9;
    Skill(402, 5, 3);
    Skill(403, 5).classes[1] = 2;
    Skill(404, 5, 5).classes[0] = 4;  // an advanced skill of class 4
    Skill(405, 3);
    Skill(406, 3);
    Skill(849, 5);
    Skill(864, 5);
    Skill(407, 5).requiredAttribute = 14;
    // Record 0 is marked as used, so its refusal below comes from the id 0 itself and not from an
    // undefined record.
    Skill(0, 0);
    // Skill 406 of kind 3 blocks 405 of the same kind, unless kind 3 is passed as the last
    // argument. 406 does not clash with itself, so a skill already held still passes.
    rules.member(20).setSkill(0, 406, 1);
    struct {
        int member;
        int skill;
        int kind;
        int reason;
    } const cases[] = {
        {20, 999, -1, SkillRefused},      {20, 0, -1, SkillRefused},        {20, 400, -1, SkillNotForMember},
        {20, 401, -1, SkillNotForMember}, {20, 402, -1, SkillRankTooLow},   {20, 403, -1, SkillNotInClass},
        {20, 404, -1, SkillNotForMember}, {20, 405, -1, SkillSameKind},     {20, 405, 3, SkillAllowed},
        {20, 406, -1, SkillAllowed},      {20, 849, -1, SkillNotForMember}, {76, 849, -1, SkillAllowed},
        {54, 849, -1, SkillNotForMember}, {87, 864, -1, SkillAllowed},      {17, 864, -1, SkillAllowed},
        {20, 864, -1, SkillNotForMember}, {20, 407, -1, SkillNotForMember},
    };
    for (auto const& c : cases) {
        int reason = -1;
        EXPECT_EQ(rules.canLearnSkill(c.member, c.skill, reason, c.kind), c.reason == SkillAllowed)
            << c.member << " " << c.skill;
        EXPECT_EQ(reason, c.reason) << c.member << " " << c.skill;
    }
    int reason = -1;
    // Class 10 opens 849 to member 54, who was refused it above without a class.
    SetClass(54, 10);
    EXPECT_TRUE(rules.canLearnSkill(54, 849, reason, -1));
    EXPECT_TRUE(rules.canLearnSkill(54, 407, reason, -1));  // class 10 takes attributes 10 and 14
    // Class 2 has rank 3, which satisfies the minimum of 402, and it stands in the class list of
    // 403.
    SetClass(20, 2);
    EXPECT_TRUE(rules.canLearnSkill(20, 402, reason, -1));
    EXPECT_TRUE(rules.canLearnSkill(20, 403, reason, -1));
    // Member 59 with byte 47 set learns low skills whatever its attributes and class.
    EXPECT_FALSE(rules.canLearnSkill(59, 401, reason, -1));
    // gameFlags begins at byte 8 of the player record, so byte 47 is index 39. The three skills
    // tried next each fail a different check without it: attribute, rank and class list.
    w.player.gameFlags[47 - 8] = 1;
    EXPECT_TRUE(rules.canLearnSkill(59, 401, reason, -1));
    EXPECT_TRUE(rules.canLearnSkill(59, 402, reason, -1));
    EXPECT_TRUE(rules.canLearnSkill(59, 403, reason, -1));
}

TEST_F(Rules, PartyValuesCountEmptyPlacesAsMemberZero)
{
    GuildParty& p = w.player.parties[4];
    int const members[6] = {20, 21, 0, 0, 0, 600};  // a place outside the guild is empty
    std::copy(members, members + 6, p.members);
    rules.member(20).set(GuildMember::Level, 30);
    rules.member(21).set(GuildMember::Level, 50);
    rules.member(20).set(GuildMember::Motivation, 90);
    rules.member(21).set(GuildMember::Motivation, 71);
    Class(5).developmentBonus = 57;
    SetClass(21, 5);
    // Only the two filled places count here: (90 + 71) / 2 = 80.5, cut to 80.
    EXPECT_EQ(rules.partyAverageMotivation(4), 80);
    // Each place adds its level + 10, an empty one as member 0 at level 1. That makes 40 + 60 + 44
    // = 144, and the class bonus of 57 percent turns it into 226.
    EXPECT_EQ(rules.partyDevelopPower(4), (157 * (40 + 60 + 4 * 11)) / 100);
    EXPECT_EQ(rules.partyDevelopSuccessBonus(4), 35);
    rules.member(0).setPassive(31, 30);  // the sixth place alone, empty: member 0
    EXPECT_EQ(rules.partyDevelopSuccessBonus(4), 50);
    // Party 7 has no members, and its average is 0 rather than a division by zero.
    EXPECT_EQ(rules.partyAverageMotivation(7), 0);
    // Integer division cuts toward zero and the remainder keeps the sign: -15 / 10 = -1 and -1 % 4
    // = -1, while 57 / 10 = 5 and 5 % 4 = 1.
    EXPECT_EQ(tenthModFour(-15), -1);
    EXPECT_EQ(tenthModFour(57), 1);
}

TEST_F(Rules, FullResetsKeepSomeUnitsAndGiveThePrologueParty)
{
    int const table[6] = {3, 7, 2, 35, 8, 0};
    std::copy(table, table + 6, w.parties.records[5].members);
    std::copy(table, table + 6, w.parties.records[16].members);
    int const held[6] = {11, 12, 13, 14, 15, 16};
    std::copy(held, held + 6, w.player.parties[5].members);
    rules.resetParty(true, 5);
    // Units 7, 2 and 35 are not moved in, so 12, 13 and 14 keep their places. The table's 0 is
    // copied like a unit and clears 16.
    int const expected[6] = {3, 12, 13, 14, 8, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(w.player.parties[5].members[i], expected[i]) << i;
    }
    EXPECT_EQ(partyInt(w.player.parties[5], partyfields::Motivation), 100);
    EXPECT_EQ(w.player.parties[5].state, 1);
    EXPECT_EQ(rules.member(3).get(GuildMember::UnitId), 3);
    rules.resetParty(true, 16);
    // Before the opening is over, party 16 ignores its table record and gets this fixed party.
    int const prologue[6] = {1, 2, 7, 0, 0, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(w.player.parties[16].members[i], prologue[i]) << i;
    }
    EXPECT_EQ(rules.member(1).get(GuildMember::UnitId), 0);  // not set up
    // Once the opening is over (its step past 0) party 16 forms from its
    // record like any other; the integer at 1,688 (the shop's countdown's
    // neighbour) has no say.
    playerfields::setInt(w.player, 1688, 0);
    playerfields::setInt(w.player, playerfields::OpeningStep, 8);
    std::fill(w.player.parties[16].members, w.player.parties[16].members + 6, 0);
    rules.resetParty(true, 16);
    int const joined[6] = {3, 0, 0, 0, 8, 0};  // 7, 2 and 35 keep what their places hold
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(w.player.parties[16].members[i], joined[i]) << i;
    }
    EXPECT_EQ(rules.member(3).get(GuildMember::UnitId), 3);
}

// Names live twice, in the party table and in the player record. A field in the record holds 50
// bytes with its terminator, so 49 bytes of text at most.
TEST_F(Rules, PartyNamesGoInForAllAndBackForAllButTheLast)
{
    for (int k = 1; k <= 24; ++k) {
        w.parties.records[k].name = "隊" + std::to_string(k);
    }
    w.parties.records[3].name = std::string(48, 'a') + "星";  // the last character would not fit
    // With false nothing is copied, and the record's names stay empty.
    rules.copyPartyNamesFromTable(false);
    EXPECT_STREQ(playerfields::partyName(w.player, 1), "");
    rules.copyPartyNamesFromTable(true);
    EXPECT_STREQ(playerfields::partyName(w.player, 24), "隊24");
    EXPECT_EQ(std::string(playerfields::partyName(w.player, 3)), std::string(48, 'a'));
    std::strcpy(playerfields::partyName(w.player, 23), "新");
    std::strcpy(playerfields::partyName(w.player, 24), "外");
    std::memset(playerfields::partyName(w.player, 2), 'b', 50);  // no terminator in a damaged save
    rules.applyPartyNamesToTable();
    EXPECT_EQ(w.parties.records[23].name, "新");
    // Party 24 was renamed in the record, but its table name stays; 23 is the last one copied
    // back.
    EXPECT_EQ(w.parties.records[24].name, "隊24");
    EXPECT_EQ(w.parties.records[2].name, std::string(49, 'b'));
}

// The cap of 99999999 applies to integers. A double's two halves must not be capped as if they
// were integers, since that would change its value; 1e300 has to come through bit for bit.
TEST_F(Rules, TheStatisticsCapLeavesTheDoublesWhole)
{
    w.system.bestFirst = 123456789;
    w.system.bestSecond = 99999999;
    double const large = 1e300;
    std::memcpy(w.system.screenValues + 8, &large, sizeof large);
    // This integer sits at byte 4004, directly before flag4008. It is capped while the flag after
    // it stays 0, which pins the end of the capped range.
    std::int32_t const big = 2000000000;
    std::memcpy(reinterpret_cast<std::uint8_t*>(&w.system) + 4004, &big, sizeof big);
    capPlayStatistics(w.system);
    EXPECT_EQ(w.system.bestFirst, 99999999);
    EXPECT_EQ(w.system.bestSecond, 99999999);
    double after;
    std::memcpy(&after, w.system.screenValues + 8, sizeof after);
    EXPECT_EQ(after, large);
    std::int32_t last;
    std::memcpy(&last, reinterpret_cast<std::uint8_t*>(&w.system) + 4004, sizeof last);
    EXPECT_EQ(last, 99999999);
    EXPECT_EQ(w.system.flag4008, 0);
}

TEST_F(Rules, StoredValuesAndStorageEntries)
{
    StoredItem entry{};
    entry.item.value = 40;
    entry.developingParty = 6;
    playerfields::setStoredItem(w.player, 3, entry);
    // Finds the entry that party 6 is developing and copies its value of 40 into the party's
    // DevelopmentLeft.
    rules.refreshPartyStoredValue(6);
    EXPECT_EQ(partyInt(w.player.parties[6], partyfields::DevelopmentLeft), 40);
    rules.clearStoredItems();
    EXPECT_EQ(playerfields::storedItem(w.player, 3).item.value, 0);
    // Clearing empties the item but leaves the link to the developing party, so the party number
    // can outlast its item.
    EXPECT_EQ(playerfields::storedItem(w.player, 3).developingParty, 6);
    EXPECT_STREQ(playerfields::storedItem(w.player, 39).item.ownName, "-");
    EXPECT_EQ(playerfields::getInt(w.player, playerfields::StorageEntries), w.player.parties[24].rest[372]);
}

// Unit 5 waits for event 488 and unit 54 for quest 45. Neither opens unit 3. Of the numbers given
// to recruitCondition, 1 and 20 pass with no progress needed beyond this, and 2, 21 and 99 fail.
TEST_F(Rules, JoinAndRecruitConditions)
{
    EXPECT_FALSE(rules.unitJoinCondition(5));
    w.player.eventDone[488] = 1;
    EXPECT_TRUE(rules.unitJoinCondition(5));
    EXPECT_FALSE(rules.unitJoinCondition(54));
    playerfields::bytes(w.player)[playerfields::QuestStates + 8 * 45 + 1] = 1;
    EXPECT_TRUE(rules.unitJoinCondition(54));
    EXPECT_FALSE(rules.unitJoinCondition(3));
    EXPECT_TRUE(rules.recruitCondition(1));
    EXPECT_TRUE(rules.recruitCondition(20));
    EXPECT_FALSE(rules.recruitCondition(2));
    EXPECT_FALSE(rules.recruitCondition(21));
    EXPECT_FALSE(rules.recruitCondition(99));
}

// The prologue's members as the demo tables define them hold their classes and skills.
class PrologueMembers : public filestest::ScratchFolder {};

TEST_F(PrologueMembers, PassTheClassAndSkillChecks)
{
    namespace fs = std::filesystem;
    // The paths are relative, so the copies land in the scratch folder and the demo folder is only
    // read.
    fs::create_directories("data/event");
    for (auto const& file : fs::directory_iterator(fs::path(VUN2_DEMO_DIR) / "data" / "event")) {
        fs::copy_file(file.path(), fs::path("data/event") / file.path().filename());
    }
    auto world = std::make_unique<WorldTables>();
    // Without loaded tables the class and skill checks below would mean nothing, so the test stops
    // here.
    ASSERT_GT(world->load(), 0);
    InterfaceBasePlayer rules(*world);
    struct {
        int member;
        int level;
        int classId;
        int skills[4];
        int item;
    } const prologue[] = {
        {1, 893, 98, {721, 462, 833, 846}, 821},
        {7, 890, 4, {362, 815, 833, 846}, 1221},
        {2, 777, 9, {303, 724, 833, 846}, 1021},
    };
    // All three members are outfitted before the first check, because a class limit counts the
    // other members who hold the class.
    for (auto const& p : prologue) {
        GuildMember g = rules.member(p.member);
        g.set(GuildMember::Level, p.level);
        g.set(GuildMember::ClassId, p.classId);
        for (int k = 0; k < 4; ++k) {
            g.setSkill(k, p.skills[k], 1);
        }
        ItemSlot slot{};
        slot.itemId = p.item;
        // The position in the list picks the slot: member 1's item goes to slot 1, member 7's to
        // slot 2 and member 2's to slot 3.
        g.setSlot(1 + (&p - prologue), slot);
    }
    for (auto const& p : prologue) {
        int reason = -1;
        EXPECT_TRUE(rules.canTakeClass(p.member, p.classId, reason)) << p.member << " reason " << reason;
        for (int skill : p.skills) {
            EXPECT_TRUE(rules.canLearnSkill(p.member, skill, reason, -1)) << p.member << " " << skill << " " << reason;
        }
        // This call drops a class the stats do not reach and a skill that clashes, so finding both
        // unchanged afterwards confirms that the recalculation accepts them too.
        rules.setupMemberFromUnit(false, p.member);
        EXPECT_EQ(rules.member(p.member).get(GuildMember::ClassId), p.classId);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(rules.member(p.member).skill(k), p.skills[k]) << p.member;
        }
    }
}

}  // namespace
