// The battle's outcome on a fresh application object: the victory's
// experience award step by step, the defeat's losses and lines, and what
// closing a battle clears.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "GameApplication.h"
#include "LinkedTables.h"
#include "GameRandom.h"
#include "GuildMember.h"
#include "InterfaceBasePlayer.h"
#include "InterfaceVunBattle.h"
#include "InterfaceVunDungeon.h"
#include "OvRandom.h"

namespace {

// Key into the player record, read with playerfields::getInt. The three below are passed to
// GuildMember::get instead, so the two kinds are not interchangeable.
constexpr std::size_t VictoryExperience = 1260;
constexpr std::size_t Pending = 380;
constexpr std::size_t Experience = 364;
constexpr std::size_t Need = 384;

// Tests put units on the field with Fighter and Enemy, call onVictory, onDefeat or endBattle
// directly and read the result back from app; startBattle is not called. Party 3 is the battle's
// party unless a test changes it.
class BattleOutcome : public ::testing::Test {
protected:
    // Looping tests call this again to begin their next case. The application object is not
    // created anew then, so such a test sets the fields it checks itself before each case.
    void SetUp() override
    {
        LinkTables(app);
        battle.setup(SceenIdMain, &app);
        battle.party = 3;
        battle.clearSide(InterfaceVunBattle::PartySide);
        battle.clearSide(InterfaceVunBattle::EnemySide);
        app.battleUnits.resetBattle();
    }
    // The log points at a vector local to a test, so it is unhooked before the next test draws.
    void TearDown() override { setGameRandomLog(nullptr); }

    GuildMember Member(int m) { return GuildMember(app.player.members[m]); }
    GadgetBattleUnitBattleObjectUnit& Spawn(int id, int side, int level)
    {
        app.battleUnits.units[id].used = 1;
        app.battleUnits.units[id].hpFactor = 1.0;
        int const slot = app.battleUnits.spawnUnit(id, side, level, 1.0);
        // The unit class and the battle class each have their own side constants, so the side is
        // mapped here rather than passed on; a side other than PartySide goes to the enemy
        // formation.
        battle.placeOnFormation(side == GadgetBattleUnitBattleObjectUnit::PartySide ? InterfaceVunBattle::PartySide
                                                                                     : InterfaceVunBattle::EnemySide,
                                slot, 1);
        GadgetBattleUnitBattleObjectUnit& u = *app.battleUnits.fieldUnit(slot);
        // Set after spawning, so that an enemy's contribution rests on its level and the draws
        // alone. A test that wants a boss sets the flag on the returned reference.
        u.experienceFactor = 1.0;
        u.boss = 0;
        return u;
    }
    // Member m (ids 1-6 here) at place m - 1 of the battle's party, on the field with hp.
    GadgetBattleUnitBattleObjectUnit& Fighter(int m, int hp, int level = 1)
    {
        app.player.parties[battle.party].members[m - 1] = m;
        // The member's unit id is its own number, which ties it to the unit record that Spawn
        // fills in below.
        Member(m).set(GuildMember::UnitId, m);
        Member(m).set(GuildMember::Level, level);
        GadgetBattleUnitBattleObjectUnit& u = Spawn(m, GadgetBattleUnitBattleObjectUnit::PartySide, level);
        u.hp = hp;
        return u;
    }
    // Ids from 200 up keep the enemies' unit records apart from those of members 1-6.
    GadgetBattleUnitBattleObjectUnit& Enemy(int level, int id = 200) { return Spawn(id, 0, level); }
    int Award() { return playerfields::getInt(app.player, VictoryExperience); }
    // What the enemies on the field give before any factor, drawn as onVictory will draw it.
    static int EnemySum(std::vector<int> const& levels, std::uint32_t seed)
    {
        // Seeded before the sum and again after it, so the code under test starts from the same
        // point of the random sequence. Nothing may draw between this call and onVictory, and the
        // levels belong in the order the enemies are met.
        ovkit::SeedRandom(seed);
        int sum = 0;
        for (int level : levels) {
            sum += experienceFromEnemy(level);
        }
        ovkit::SeedRandom(seed);
        return sum;
    }

    // Declared before app, which is bound to it, and before battle, which is given app's address
    // in SetUp; members are destroyed in reverse, so the battle goes first.
    std::unique_ptr<GameApplication, GameApplication::Free> app_ = GameApplication::create();
    GameApplication& app = *app_;
    InterfaceVunBattle battle;
};

// Each factor is applied in its own step, truncated each time.
TEST_F(BattleOutcome, TheAwardFollowsTheEnemyCountTheLivingAndTheBattleKind)
{
    struct Case {
        int enemies, living, instant;
        double byCount, byLiving;
    } const cases[] = {
        {1, 1, 1, 0.6, 5.0},  {2, 6, 0, 0.8, 0.75}, {3, 2, 1, 1.0, 3.0},  {4, 3, 0, 1.0, 2.0},
        {5, 4, 1, 1.25, 1.5}, {6, 5, 0, 1.5, 1.05}, {7, 6, 1, 2.0, 0.75}, {8, 1, 0, 2.0, 5.0},
        {9, 2, 1, 2.0, 3.0},
    };
    for (Case const& c : cases) {
        SetUp();
        std::vector<int> levels;
        for (int i = 0; i < c.enemies; ++i) {
            Enemy(9, 200 + i);
            levels.push_back(9);
        }
        for (int m = 1; m <= 6; ++m) {
            // Zero HP means down: the member is in the party but does not count as living.
            Fighter(m, m <= c.living ? 10 : 0);
        }
        battle.instant = static_cast<std::uint8_t>(c.instant);
        std::vector<int> draws;
        setGameRandomLog(&draws);
        int e = EnemySum(levels, 77);
        // Truncating at each step can change the result. A sum of 101 with factors 0.6, 5.0 and
        // 0.5 gives 60, 300, 150, while one multiplication by 1.5 would give 151.
        e = static_cast<int>(e * c.byCount);
        e = static_cast<int>(e * c.byLiving);
        e = static_cast<int>(e * (c.instant ? 0.5 : 3.0));
        draws.clear();
        battle.onVictory();
        EXPECT_EQ(Award(), std::max(e, 1)) << c.enemies << " " << c.living;
        // The log holds the bound of each draw, not its result: two draws up to 10 for each enemy.
        EXPECT_EQ(draws, std::vector<int>(static_cast<std::size_t>(2 * c.enemies), 10)) << c.enemies;
        EXPECT_EQ(app.sceens[SceenIdVunBattleResult].openRequest, c.instant ? 0 : 1);
        // Put back by hand so that a shown battle's request is not mistaken for one made by the
        // next instant case.
        app.sceens[SceenIdVunBattleResult].openRequest = 0;
    }
}

TEST_F(BattleOutcome, ABossUnitGivesTenTimesBeforeTheCountFactor)
{
    Enemy(10).boss = 1;
    Fighter(1, 10);
    Fighter(2, 10);
    Fighter(3, 10);
    int const plain = EnemySum({10}, 5);
    battle.onVictory();
    // One enemy: x0.6; three living: x2; shown: x3.
    EXPECT_EQ(Award(), static_cast<int>(static_cast<int>(static_cast<int>(plain * 10 * 0.6) * 2.0) * 3.0));
}

// An award beyond the int range is treated as the negative case, and a
// member's doubled share stops at the int limit instead of wrapping.
TEST_F(BattleOutcome, AnAwardOutsideTheIntRangeTakesTheNegativeCase)
{
    Enemy(46000);  // each about 2.1e9: their sum leaves the int range
    Enemy(46000, 201);
    Enemy(46000, 202);
    Fighter(1, 10);
    Member(1).set(872, 300);
    battle.onVictory();
    // A fixed value that does not depend on the enemies' sum, so no seed is needed. Doubled it
    // would be 2820130814, above INT_MAX (2147483647), hence the limit below.
    EXPECT_EQ(Award(), 1410065407);
    EXPECT_EQ(Member(1).get(Pending), INT_MAX);
}

TEST_F(BattleOutcome, AnInstantVictoryMovesExperienceUpToTheNextLevelOnly)
{
    Enemy(30);
    Fighter(1, 10, 1);
    Fighter(2, 0, 1);
    Fighter(3, 10, 999);
    Member(1).set(GuildMember::Motivation, 5);
    Member(2).set(GuildMember::Motivation, 5);
    Member(3).set(GuildMember::Motivation, 5);
    battle.instant = 1;
    battle.onVictory();
    int const award = Award();
    // The award has to exceed the first level's need, or there would be no level gained and no
    // remainder to check.
    ASSERT_GT(award, InterfaceBasePlayer::experienceForLevel(1));
    EXPECT_EQ(Member(1).get(GuildMember::Level), 2);
    EXPECT_EQ(Member(1).get(Experience), 0);
    EXPECT_EQ(Member(1).get(Need), InterfaceBasePlayer::experienceForLevel(2));
    // Member 1 gets the whole award, though member 3 is standing too. One level's need is taken
    // from it and the rest stays pending, even if it would pay for further levels.
    EXPECT_EQ(Member(1).get(Pending), award - InterfaceBasePlayer::experienceForLevel(1));
    EXPECT_EQ(Member(2).get(Pending), 0);  // down: no share
    EXPECT_EQ(Member(3).get(Pending), 0);
    EXPECT_EQ(Member(3).get(GuildMember::Level), 999);
    // Every member loses one motivation but the living one at the top level.
    EXPECT_EQ(Member(1).get(GuildMember::Motivation), 4);
    EXPECT_EQ(Member(2).get(GuildMember::Motivation), 4);
    EXPECT_EQ(Member(3).get(GuildMember::Motivation), 5);
}

TEST_F(BattleOutcome, ADefeatCostsOnlyOnceTheOpeningIsDone)
{
    InterfaceVunDungeon dungeon;
    dungeon.setup(SceenIdMain, &app);
    // Bound once, ahead of the loop; the binding has to outlast the battle.setup that SetUp
    // repeats for each case.
    battle.bindDungeon(&dungeon);
    battle.instant = 1;
    for (int done = 0; done <= 1; ++done) {
        SetUp();
        app.player.gameFlags[194] = static_cast<std::uint8_t>(done);
        Fighter(1, 0);
        Member(1).set(GuildMember::Motivation, 40);
        dungeon.found[3] = {11, 12, 13, 14, 15, 16, 17, 18};
        setPartyInt(app.player.parties[3], partyfields::PendingResult, 0);
        std::vector<int> draws;
        setGameRandomLog(&draws);
        ovkit::SeedRandom(9);
        std::vector<int> kept;
        for (int item : dungeon.found[3]) {
            // Predicts the losses: one draw up to 100 per item, in list order, and the item stays
            // on 50 or less. These direct draws do not reach the log, which must still be empty
            // when flag 194 is 0.
            if (ovkit::RandomUpTo(100) <= 50) {
                kept.push_back(item);
            }
        }
        ovkit::SeedRandom(9);
        battle.onDefeat();
        setGameRandomLog(nullptr);
        if (done == 0) {
            EXPECT_EQ(Member(1).get(GuildMember::Motivation), 40);
            EXPECT_EQ(dungeon.found[3].size(), 8u);
            EXPECT_EQ(partyInt(app.player.parties[3], partyfields::PendingResult), 0);
            EXPECT_TRUE(draws.empty());
            continue;
        }
        EXPECT_EQ(Member(1).get(GuildMember::Motivation), 10);
        ASSERT_GE(draws.size(), 8u);
        // The item draws must come first in onDefeat; an earlier draw would shift the sequence and
        // the kept items would differ. Later draws are allowed, so only the first eight are
        // compared.
        EXPECT_EQ(std::vector<int>(draws.begin(), draws.begin() + 8), std::vector<int>(8, 100));
        EXPECT_EQ(dungeon.found[3], kept);
        EXPECT_EQ(partyInt(app.player.parties[3], partyfields::PendingResult), 2);
    }
}

TEST_F(BattleOutcome, PartyOnesDefeatAlwaysSaysTheSameTwoLines)
{
    app.player.gameFlags[194] = 1;
    battle.party = 1;
    std::vector<int> draws;
    setGameRandomLog(&draws);
    battle.onDefeat();
    // Stops the test here if the count is wrong, since the lines below index both entries.
    ASSERT_EQ(app.events.queue.size(), 2u);
    EXPECT_EQ(app.events.queue[0].speaker, 59);
    EXPECT_EQ(app.events.queue[0].lines[0], "く、くやしい……");
    EXPECT_EQ(app.events.queue[1].speaker, 94);
    EXPECT_EQ(app.events.queue[1].lines[0], "次頑張りましょ");
    EXPECT_EQ(draws, (std::vector<int>{1000, 1000}));  // the queue's own draws, no speaker drawn
}

// Nobody in the party: no speaker to draw, and the scan ends.
TEST_F(BattleOutcome, ADefeatOfAPartyWithoutMembersEnds)
{
    app.player.gameFlags[194] = 1;
    battle.onDefeat();
    EXPECT_TRUE(app.events.queue.empty());
    // The defeat is still recorded for the party, although it has no members and no line is
    // queued.
    EXPECT_EQ(partyInt(app.player.parties[3], partyfields::PendingResult), 2);
}

TEST_F(BattleOutcome, EndingABattleClearsEveryPartysPendingEncounter)
{
    int ended = 0;
    battle.ended = [&] { ++ended; };
    for (int done = 0; done <= 1; ++done) {
        app.player.gameFlags[194] = static_cast<std::uint8_t>(done);
        for (GuildParty& g : app.player.parties) {
            setPartyInt(g, partyfields::Encounter, 40);
        }
        setPartyInt(app.player.parties[3], partyfields::ShowBattle, 1);
        battle.shown = 1;
        battle.endBattle();
        EXPECT_EQ(battle.shown, 0);
        EXPECT_EQ(app.player.mainScreenMode(), 1);
        EXPECT_EQ(partyInt(app.player.parties[3], partyfields::ShowBattle), 0);
        for (GuildParty const& g : app.player.parties) {
            // The encounters of all parties are cleared only with flag 194 set; otherwise they
            // keep their 40. The shown state, ShowBattle and the ended callback do not depend on
            // the flag.
            EXPECT_EQ(partyInt(g, partyfields::Encounter), done != 0 ? 0 : 40) << done;
        }
    }
    EXPECT_EQ(ended, 2);
}

// A shown battle's end: a defeat returns the main screen to the base, a
// plain victory asks for the music to be chosen anew.
TEST_F(BattleOutcome, AShownBattlesEndSetsTheMainScreenByTheOutcome)
{
    app.player.gameFlags[194] = 1;
    struct Case {
        int outcome, mode, bgmRequest;
    } const cases[] = {{1, 1, 1}, {2, 0, 0}};
    for (Case const& c : cases) {
        // Cleared for each case, because the victory case leaves it at 1 and the defeat case
        // expects 0.
        app.player.gameFlags[147] = 0;
        // The outcome is written directly, 1 for a victory and 2 for a defeat, so endBattle is
        // tested without onVictory or onDefeat.
        playerfields::setInt(app.player, 1256, c.outcome);
        battle.shown = 1;
        battle.endBattle();
        EXPECT_EQ(app.player.mainScreenMode(), c.mode) << c.outcome;
        EXPECT_EQ(app.player.gameFlags[147], c.bgmRequest) << c.outcome;
    }
}

}  // namespace
