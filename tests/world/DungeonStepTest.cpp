// The parties' expeditions against worked cases: the walk of one step, the
// stairs, the draws of a step and a trap in order, the quest check and the
// way home, and records whose ids point outside every table.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "GameApplication.h"
#include "GameRandom.h"
#include "InterfaceVunDungeon.h"
#include "OvRandom.h"

namespace {

using namespace expeditionfields;
namespace em = expeditionmember;

// Runs InterfaceVunDungeon against a complete GameApplication with hand-made floors, parties and
// members. Most tests call one of its steps directly and then compare the party's fields, the
// world log and draws_, the list of bounds the game asked random numbers for.
class Dungeon : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Events and settings reach the guild's state through these pointers, so they are set
        // before the dungeon is used.
        app_->events.player = &app_->player;
        app_->settings.player = &app_->player;
        dungeon_.setup(7, app_.get());
        // From here on the bound of a game draw is appended to draws_, not the number drawn. The
        // order of the bounds thus shows which branches a step took.
        setGameRandomLog(&draws_);
    }
    // The log points at a member of this fixture and must be taken away before the fixture is
    // destroyed.
    void TearDown() override { setGameRandomLog(nullptr); }

    // Floor f with the square of cells from 0 to size - 1 inside, all of them
    // seen or not, its entry and its stairs.
    DungeonFloor& Floor(int f, int size, bool seen, int entryX, int entryY, int stairsX, int stairsY)
    {
        DungeonFloor& floor = app_->dungeon.floors[f];
        floor.used = 1;
        floor.size = size;
        floor.entryColumn = entryX;
        floor.entryRow = entryY;
        floor.stairsColumn = stairsX;
        floor.stairsRow = stairsY;
        // -1 means that no enemy party is listed, so by default a floor has no encounters of its
        // own.
        floor.lastCommon = -1;
        floor.lastRare = -1;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                // The values are kind, patch, inside and seen timer; any timer above 0 counts as
                // seen.
                floor.cells[y][x] = DungeonCell{0, 0, 1, seen ? 1 : 0};
            }
        }
        floor.cells[entryY][entryX].kind = 1;
        // Written after the entry, so the stairs win if both are given the same cell. Cells
        // outside the square keep what an earlier call put there.
        floor.cells[stairsY][stairsX].kind = 4;
        return floor;
    }
    // Party 3 at cell (x, y) of floor f, exploring quest 5 (target floor 10), with member 7.
    GuildParty& Party(int f, int x, int y, int order, int stepsOnFloor)
    {
        // Sets only the fields named here. TrapCountDown, StepsSinceDescent and the like keep
        // their values when a test calls this again, so a loop has to reset them where they
        // matter.
        GuildParty& p = app_->player.parties[3];
        p.members[0] = 7;
        p.floor = f;
        p.cellX = x;
        p.cellY = y;
        p.quest = 5;
        p.inUse = 1;
        p.state = 2;
        setPartyInt(p, partyfields::Order, order);
        setPartyInt(p, partyfields::Motivation, 100);
        setPartyInt(p, StepsOnFloor, stepsOnFloor);
        GuildMember g = Member(7);
        g.set(em::MaxHp, 100);
        g.set(em::Hp, 100);
        // Puts the goal back to 10 at every call, so a test that needs another goal must set it
        // after Party().
        app_->quests.records[5].goalFloor = 10;
        // Three bytes: the two letters and the closing zero.
        std::memcpy(playerfields::partyName(app_->player, 3), "P3", 3);
        return p;
    }
    // The returned object is a view of the member's bytes in the player, so set() on the temporary
    // changes the guild itself.
    GuildMember Member(int m) { return GuildMember(app_->player.members[m]); }
    std::string WorldLine(int line) const
    {
        MessageLogLine const& l = app_->logs.logs[MessageLogSet::WorldLog].lines[line];
        return l.head + l.tail;
    }

    // Declared before dungeon_ and so destroyed after it, because dungeon_ works on this
    // application.
    std::unique_ptr<GameApplication, GameApplication::Free> app_ = GameApplication::create();
    InterfaceVunDungeon dungeon_;
    std::vector<int> draws_;
};

TEST(DungeonValues, SeenTimerStairsLimitAndFloorNames)
{
    // The timer fits 5400 * (floor / 10) with 5400 as the least: floor 19 gives 5400, floor 20
    // gives 10800, floor 250 gives 135000. The step limit grows by 400 for each started block of
    // 20 floors up to floor 100, stays at 2400 from 101 to 300, and is 400 again at 301.
    struct {
        int floor, seenTimer, stairsLimit;
        char const* label;
    } const cases[] = {
        {1, 5400, 400, "1F"},        {19, 5400, 400, "19F"},      {20, 10800, 400, "20F"},
        {21, 10800, 800, "21F"},     {40, 21600, 800, "40F"},     {60, 32400, 1200, "60F"},
        {80, 43200, 1600, "80F"},    {100, 54000, 2000, "100F"},  {101, 54000, 2400, "真1F"},
        {200, 108000, 2400, "真100F"}, {201, 108000, 2400, "101F"}, {250, 135000, 2400, "150F"},
        {300, 162000, 2400, "200F"}, {301, 162000, 400, "201F"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(InterfaceVunDungeon::seenTimerForFloor(c.floor), c.seenTimer) << c.floor;
        EXPECT_EQ(InterfaceVunDungeon::stairsStepLimit(c.floor), c.stairsLimit) << c.floor;
        // Floors 101 to 200 count from 1 again with a prefix. Above them the number is the floor
        // less 100, so floor 201 reads 101F, the number that follows 100F.
        EXPECT_EQ(InterfaceVunDungeon::floorLabel(c.floor), c.label) << c.floor;
    }
    EXPECT_EQ(InterfaceVunDungeon::seenTimerForFloor(0), 5400);
}

TEST_F(Dungeon, FramesPerStepFollowTheSpeed)
{
    // These are 60 divided by a speed of 1, 3 and 5. Speed 5 for option 2 is also the one the
    // marker test glides with.
    int const frames[] = {60, 20, 12};
    for (int option = 0; option < 3; ++option) {
        app_->system.option204 = static_cast<std::uint8_t>(option);
        EXPECT_EQ(dungeon_.framesPerStep(), frames[option]);
    }
}

TEST_F(Dungeon, SeenTimerSaturatesAndStairsMarkTheFloorVisited)
{
    Floor(4, 10, false, 1, 1, 8, 8);
    // Adding floor 4's 5400 to this value would overflow an int, so the timer has to stop at
    // INT_MAX.
    app_->dungeon.floors[4].cells[2][2].seenTimer = INT_MAX - 10;
    dungeon_.markCellSeen(4, 2, 2);
    EXPECT_EQ(app_->dungeon.floors[4].cells[2][2].seenTimer, INT_MAX);
    EXPECT_EQ(app_->player.floors[4][0], 0);
    dungeon_.markCellSeen(4, 8, 8);
    EXPECT_EQ(app_->dungeon.floors[4].cells[8][8].seenTimer, 5400);
    // The first byte of the player's floor record changes only when the stairs cell is seen; the
    // other cell above left it at 0.
    EXPECT_EQ(app_->player.floors[4][0], 1);
    // A column beyond the grid and a negative floor must be ignored without touching memory.
    dungeon_.markCellSeen(4, 100, 0);
    dungeon_.markCellSeen(-1, 0, 0);
    EXPECT_FALSE(dungeon_.isCellSeen(4, -1, 2));
}

TEST_F(Dungeon, HomewardWalksToTheEntryColumnFirst)
{
    // The entry is at column 2, row 8 and the party at (5, 5), so both directions are open and the
    // order of the axes shows. The column goes first, from 5 to 4, and rows follow only once the
    // column matches.
    Floor(3, 10, true, 2, 8, 9, 0);
    GuildParty& p = Party(3, 5, 5, 7, 0);
    dungeon_.stepParty(3);
    EXPECT_EQ(p.cellX, 4);
    EXPECT_EQ(p.cellY, 5);
    EXPECT_EQ(partyInt(p, PreviousX), 5);
    EXPECT_EQ(partyInt(p, StepsOnFloor), 1);
    EXPECT_EQ(partyInt(p, StepsSinceDescent), 1);
    // A map cell is 32 units wide, and the target is set to the new cell at once.
    EXPECT_EQ(partyInt(p, MapTargetX), 4 * 32);
    // The whole floor is seen, and a step onto a seen cell makes no draw.
    EXPECT_TRUE(draws_.empty());

    p.cellX = 2;
    dungeon_.stepParty(3);
    EXPECT_EQ(p.cellX, 2);
    EXPECT_EQ(p.cellY, 6);
}

TEST_F(Dungeon, SeenStairsAreWalkedToRowFirstAndTheDrawIsMadeOnlyOnAnUnseenPlainCell)
{
    Floor(3, 10, false, 0, 0, 8, 2);
    dungeon_.markCellSeen(3, 8, 2);
    // The 100 steps matter: with 0 steps on the floor, as in the wandering tests, a party wanders
    // although the stairs are already seen.
    GuildParty& p = Party(3, 5, 5, 0, 100);
    setPartyInt(p, TrapCountDown, 1);  // the trap and the encounter draw nothing more
    app_->player.gameFlags[147] = 1;
    dungeon_.stepParty(3);
    EXPECT_EQ(p.cellX, 5);
    // The stairs are three columns right and three rows up. The row changes first, the opposite of
    // the way home.
    EXPECT_EQ(p.cellY, 4);
    EXPECT_EQ(draws_, std::vector<int>{100});
    EXPECT_TRUE(dungeon_.isCellSeen(3, 5, 4));
}

TEST_F(Dungeon, WanderingDrawsPerAttemptAndAStepWithoutACellEndsThere)
{
    DungeonFloor& floor = Floor(3, 10, false, 0, 0, 9, 9);
    for (auto& row : floor.cells) {
        for (auto& cell : row) {
            cell.inside = 0;
        }
    }
    // Only the party's own cell is left inside, so all four neighbours are refused and the search
    // has to run out.
    floor.cells[5][5].inside = 1;
    GuildParty& p = Party(3, 5, 5, 0, 0);
    dungeon_.stepParty(3);
    std::vector<int> expected;
    // An attempt costs two draws, with the bounds 100 and 1, and after 30 attempts the step gives
    // up. The full list of 60 bounds is compared, so one attempt more or less fails.
    for (int attempt = 0; attempt < 30; ++attempt) {
        expected.insert(expected.end(), {100, 1});
    }
    EXPECT_EQ(draws_, expected);
    EXPECT_EQ(partyInt(p, StepsOnFloor), 0);
    EXPECT_EQ(partyInt(p, StepsSinceDescent), 0);  // no quest check either
}

TEST_F(Dungeon, SeenCellsAreRefusedInTheFirstNineAttemptsOnly)
{
    Floor(3, 10, true, 0, 0, 9, 9);
    GuildParty& p = Party(3, 5, 5, 0, 0);
    dungeon_.stepParty(3);
    EXPECT_EQ(draws_.size(), 20u);  // attempt 10 takes a seen cell, and a seen cell draws nothing
    // The two distances add up to 1, which means one cell along one axis and no diagonal step.
    EXPECT_EQ(std::abs(p.cellX - 5) + std::abs(p.cellY - 5), 1);
}

TEST_F(Dungeon, AStepByHandReportsUnseenStairsButStaysOnTheFloor)
{
    Floor(3, 10, true, 0, 0, 6, 5);
    // The stairs cell alone is unseen, so the sighting is reported. It draws nothing, because the
    // draw belongs to unseen plain cells.
    app_->dungeon.floors[3].cells[5][6].seenTimer = 0;
    GuildParty& p = Party(3, 5, 5, 6, 0);
    dungeon_.stepParty(3);
    EXPECT_EQ(p.floor, 3);
    EXPECT_EQ(p.cellX, 6);
    EXPECT_EQ(WorldLine(0), "P3は、4Fへの階段を見つけました。");
    EXPECT_TRUE(draws_.empty());
}

TEST_F(Dungeon, StairsLeadDownAndTheLastFloorsLeadNowhere)
{
    struct {
        int floor, after;
        char const* line;
        char const* sighting;  // the line before it, when the party went down
    } const cases[] = {
        {3, 4, "P3は、4Fに進みました。", "P3は、4Fへの階段を見つけました。"},
        {99, 100, "P3は、100Fに進みました。", "P3は、100Fへの階段を見つけました。"},
        {100, 101, "P3は、真1Fに進みました。", "P3は、真1Fへの階段を見つけました。"},
        {200, 201, "P3は、101Fに進みました。", "P3は、101Fへの階段を見つけました。"},
        {249, 249, "P3は、150Fへの階段を見つけました。", ""},
    };
    for (auto const& c : cases) {
        Floor(c.floor, 10, true, 0, 0, 5, 4);
        app_->dungeon.floors[c.floor].cells[4][5].seenTimer = 0;
        // The floor below gets its entry at (7, 7), away from the party's cell, so the checks can
        // tell an arrival at the entry from a kept position.
        Floor(c.floor + 1, 10, false, 7, 7, 1, 1);
        app_->quests.records[5].goalFloor = 300;
        GuildParty& p = Party(c.floor, 5, 5, 0, 1000);
        // Party() has just put the goal back to 10. With 300 the quest check after the step finds
        // the target still far off and does not turn the party home.
        app_->quests.records[5].goalFloor = 300;
        dungeon_.stepParty(3);
        EXPECT_EQ(p.floor, c.after) << c.floor;
        EXPECT_EQ(WorldLine(0), c.line) << c.floor;
        // On floor 249 the stairs are sighted and the party stays, so there is one line and no
        // arrival to check.
        if (c.after != c.floor) {
            EXPECT_EQ(WorldLine(1), c.sighting) << c.floor;
            EXPECT_EQ(p.cellX, 7);
            EXPECT_TRUE(dungeon_.isCellSeen(c.after, 7, 7));
            // The count starts over with the descent, and the step that led down is then counted
            // as 1.
            EXPECT_EQ(partyInt(p, StepsSinceDescent), 1);
        }
    }
}

TEST_F(Dungeon, StairsShowThemselvesPastTheFloorsStepLimit)
{
    Floor(30, 10, true, 0, 0, 9, 9);
    app_->dungeon.floors[30].cells[9][9].seenTimer = 0;
    // 800 is the limit for floor 30. The step about to be made goes past it, and the stairs at (9,
    // 9) then show although the party is nowhere near them.
    std::int32_t const steps = 800;
    // The player's floor record is raw bytes with a 32-bit step counter at offset 4, so it is
    // written with memcpy.
    std::memcpy(app_->player.floors[30] + 4, &steps, sizeof steps);
    Party(30, 5, 5, 7, 0);
    app_->player.deepestFloor() = 30;
    dungeon_.stepParty(3);
    EXPECT_TRUE(dungeon_.isCellSeen(30, 9, 9));
    EXPECT_EQ(WorldLine(0), "やっと階段が見つかりました……。");
}

TEST_F(Dungeon, AClimbFromTheFirstFloorBringsThePartyHomeOnlyOnceHomecomingIsAllowed)
{
    for (int allowed = 0; allowed < 2; ++allowed) {
        // The entry is the cell directly left of the party, so a single homeward step reaches it.
        Floor(1, 10, true, 4, 5, 9, 9);
        GuildParty& p = Party(1, 5, 5, 7, 0);
        app_->player.gameFlags[194] = static_cast<std::uint8_t>(allowed);
        dungeon_.stepParty(3);
        EXPECT_EQ(p.floor, 0);
        // The party leaves the floor in both cases. Without flag 194 it keeps state 2 and gets no
        // result; with it the state becomes 1 and result 1 is left pending.
        EXPECT_EQ(p.state, allowed ? 1 : 2);
        EXPECT_EQ(partyInt(p, PendingResult), allowed);
        if (allowed) {
            EXPECT_EQ(WorldLine(0), "P3は帰還しました。");
            EXPECT_EQ(app_->player.gameFlags[147], 1);
            EXPECT_EQ(app_->player.gameFlags[124], 1);
        }
    }
}

TEST_F(Dungeon, AFulfilledQuestCallsEveryoneHome)
{
    app_->player.gameFlags[194] = 1;
    Floor(10, 10, true, 0, 0, 9, 9);
    GuildParty& p = Party(10, 5, 5, 0, 0);
    // Party() assigned quest 5; this test needs quest 8, and its goal is set to the floor the
    // party stands on so that the quest is met at once.
    p.quest = 8;
    app_->quests.records[8].goalFloor = 10;
    GuildParty& other = app_->player.parties[5];
    other.inUse = 1;
    other.state = 2;
    other.floor = 4;
    dungeon_.checkQuestAfterStep(3);
    EXPECT_TRUE(playerfields::questCleared(app_->player, 8));
    EXPECT_EQ(partyInt(p, partyfields::Order), 7);
    EXPECT_EQ(partyInt(p, PendingResult), 1);
    EXPECT_EQ(app_->player.gameFlags[179], 1);
    EXPECT_EQ(app_->player.gameFlags[180], 1);
    EXPECT_EQ(other.floor, 0);
    // The other party is taken home directly with result 3, while the one that met the quest gets
    // result 1 and order 7.
    EXPECT_EQ(partyInt(other, PendingResult), 3);
    ASSERT_FALSE(app_->events.queue.empty());
    EXPECT_EQ(app_->events.queue.back().lines[0], "全員帰還します");
}

TEST_F(Dungeon, AtTheTargetAClearedQuestOrALongSearchTurnsHome)
{
    Floor(10, 10, true, 0, 0, 9, 9);
    GuildParty& p = Party(10, 5, 5, 0, 0);
    // The check counts the step itself, so 300 becomes 301 before it is compared.
    setPartyInt(p, StepsSinceDescent, 300);
    dungeon_.checkQuestAfterStep(3);  // 301 steps: the quest itself is met, so it clears first
    EXPECT_EQ(partyInt(p, partyfields::Order), 7);

    setPartyInt(p, partyfields::Order, 0);
    app_->quests.records[5].bossParty = 9;  // not met while the boss stands
    app_->quests.records[5].bossEvent = 77;
    // A quest has eight bytes of state and byte 1 of them is the cleared mark. The first half of
    // the test cleared quest 5, so it is opened again.
    playerfields::bytes(app_->player)[playerfields::QuestStates + 8 * 5 + 1] = 0;
    // Eleven steps are not yet a long search and the order stays 0; the 301 steps tried next turn
    // the party round although the quest is still open.
    setPartyInt(p, StepsSinceDescent, 10);
    dungeon_.checkQuestAfterStep(3);
    EXPECT_EQ(partyInt(p, partyfields::Order), 0);
    setPartyInt(p, StepsSinceDescent, 300);
    dungeon_.checkQuestAfterStep(3);
    EXPECT_EQ(partyInt(p, partyfields::Order), 7);
}

TEST_F(Dungeon, TheBossMeetsOnlyTheViewedPartyOthersGetOneNotice)
{
    Floor(10, 10, true, 0, 0, 9, 9);
    GuildParty& p = Party(10, 5, 5, 0, 0);
    app_->quests.records[5].bossParty = 9;
    app_->quests.records[5].bossEvent = 77;
    // The notice depends on a draw, so seeds are tried until it comes; the loop ends at the first
    // success, and the check below fails if none of the 39 seeds brings it.
    for (int seed = 1; seed < 40 && partyInt(p, BossNoticeGiven) == 0; ++seed) {
        ovkit::SeedRandom(static_cast<std::uint32_t>(seed));
        dungeon_.encounter(3);
        EXPECT_EQ(partyInt(p, Encounter), 0);  // the floor has no enemies and the boss stays away
    }
    EXPECT_EQ(partyInt(p, BossNoticeGiven), 1);
    // The notice is noted twice: on the party, so that it comes once, and on the quest record.
    EXPECT_EQ(app_->quests.records[5].bossNotice, 1);

    playerfields::setInt(app_->player, 1264, 1);
    // With the value 3 written here party 3 counts as the one being viewed, and the same call that
    // kept the boss away now lets it appear.
    playerfields::setInt(app_->player, 1328, 3);
    for (int seed = 1; seed < 40 && partyInt(p, Encounter) == 0; ++seed) {
        ovkit::SeedRandom(static_cast<std::uint32_t>(seed));
        dungeon_.encounter(3);
    }
    EXPECT_EQ(partyInt(p, Encounter), 9);
    EXPECT_EQ(partyInt(p, ShowBattle), 1);
    EXPECT_EQ(app_->quests.records[5].bossCooldown, 5);
}

TEST_F(Dungeon, FloorEnemiesComeFromTheLastFilledPlaces)
{
    DungeonFloor& floor = Floor(12, 10, true, 0, 0, 9, 9);
    floor.commonParties[0] = 21;
    floor.commonParties[1] = 22;
    // This is the index of the last filled place, not a count: 1 means two parties, and the choice
    // is drawn with the bound 2.
    floor.lastCommon = 1;
    GuildParty& p = Party(12, 5, 5, 0, 0);
    for (int seed = 1; seed < 30; ++seed) {
        ovkit::SeedRandom(static_cast<std::uint32_t>(seed));
        draws_.clear();
        dungeon_.encounter(3);
        EXPECT_TRUE(partyInt(p, Encounter) == 21 || partyInt(p, Encounter) == 22);
        // Both draws are made for every seed tried, and each ends in an encounter. Comparing the
        // bounds also shows that the choice was drawn anew, since the field still holds the
        // previous seed's party.
        EXPECT_EQ(draws_, (std::vector<int>{100, 2}));
    }
    // Flag 147 stops encounters, and the call also sets the field back from 21 or 22 to 0.
    app_->player.gameFlags[147] = 1;
    dungeon_.encounter(3);
    EXPECT_EQ(partyInt(p, Encounter), 0);
}

// The bounds a trap on floor 10 draws with members 7 and 8 and empty find lists, replayed.
std::vector<int> TrapBounds(int skill7, int skill8, int power, int maxHp)
{
    // Replays the random stream that triggerTrap() will see under the same seed. It has to draw
    // with the same bounds in the same order as the game, because one draw too many shifts all
    // later results.
    std::vector<int> bounds{100};
    bool disarmed = false;
    // On floor 10 this is 10 / 5 + 30 = 32, so the trap goes off when the draw is below 32; the
    // chance is capped at 50.
    if (std::min(50, compressDisplayValue(10) / 5 + 30) > ovkit::RandomUpTo(100)) {
        for (int skill : {skill7, skill8}) {
            bounds.insert(bounds.end(), {skill, power});
            // Drawn in a statement of its own, since C++ does not fix which side of a comparison
            // is evaluated first and the skill must be drawn before the power.
            int const a = ovkit::RandomUpTo(skill);
            // A tie is not enough to disarm. The first member who succeeds ends the loop, so the
            // second then draws nothing.
            if (a > ovkit::RandomUpTo(power)) {
                disarmed = true;
                break;
            }
        }
        // An undisarmed trap draws once with 100 and then the damage of both members, up to a
        // fifth of their maximum HP: 20 of 100.
        if (!disarmed) {
            bounds.push_back(100);
            ovkit::RandomUpTo(100);
            for (int i = 0; i < 2; ++i) {
                bounds.push_back(static_cast<int>(maxHp * 0.2));
                ovkit::RandomUpTo(static_cast<int>(maxHp * 0.2));
            }
            return bounds;
        }
    }
    // A quiet or disarmed cell goes on to the finds. Each member draws a rank with the bounds 0
    // and 100, and as the lists are empty nothing follows.
    for (int i = 0; i < 2; ++i) {
        bounds.insert(bounds.end(), {0, 100});
        ovkit::RandomUpTo(0);
        ovkit::RandomUpTo(100);
    }
    return bounds;
}

TEST_F(Dungeon, ATrapDrawsItsBoundsInOrderAndNeverKills)
{
    Floor(10, 10, true, 0, 0, 9, 9);
    GuildParty& p = Party(10, 5, 5, 0, 0);
    p.members[3] = 8;
    // Neither -1 nor 130 is a member, so these places must add no draws; only members 7 and 8
    // appear in the expected list.
    p.members[4] = -1;
    p.members[5] = 130;
    Member(7).set(em::TrapSkill, 40);
    Member(8).set(em::TrapBonus, -5);
    Member(8).set(em::MaxHp, 100);
    int const power = compressDisplayValue(10) + 15;
    int quiet = 0;
    for (int seed = 1; seed <= 40; ++seed) {
        Member(7).set(em::Hp, 100);
        Member(8).set(em::Hp, 2);
        ovkit::SeedRandom(static_cast<std::uint32_t>(seed));
        // The skills are 20 + 40 = 60 for member 7 and 20 for member 8, from whom the bonus of -5
        // takes nothing. The power is 10 + 15 = 25.
        std::vector<int> const expected = TrapBounds(60, 20, power, 100);
        // The replay has used up the stream, so the same seed is set once more for the real call.
        ovkit::SeedRandom(static_cast<std::uint32_t>(seed));
        draws_.clear();
        dungeon_.triggerTrap(3);
        EXPECT_EQ(draws_, expected) << seed;
        // A quiet cell makes exactly 1 + 2 * 2 = 5 draws. A disarmed trap makes at least 7 and an
        // undisarmed one 8.
        quiet += draws_.size() == 5u ? 1 : 0;
        // Member 8 starts with 2 HP and the damage can reach 20, so this shows that a trap stops
        // at 1 HP.
        EXPECT_GE(Member(8).get(em::Hp), 1);
        EXPECT_GE(Member(7).get(em::Hp), 80);
    }
    EXPECT_GT(quiet, 0);
    EXPECT_LT(quiet, 40);  // the seeds reach both a quiet cell and a trap
    // While the countdown runs, a call only lowers it and returns before the first draw.
    setPartyInt(p, TrapCountDown, 2);
    draws_.clear();
    dungeon_.triggerTrap(3);
    EXPECT_TRUE(draws_.empty());
    EXPECT_EQ(partyInt(p, TrapCountDown), 1);
}

TEST_F(Dungeon, ADeepTrapTakesAtMostNinetyFivePercent)
{
    Floor(200, 10, true, 0, 0, 9, 9);
    Party(200, 5, 5, 0, 0);
    for (int seed = 1; seed <= 60; ++seed) {
        Member(7).set(em::Hp, 100);
        ovkit::SeedRandom(static_cast<std::uint32_t>(seed));
        draws_.clear();
        dungeon_.triggerTrap(3);
        // With one member, a disarmed trap also makes five draws, but its fourth is a rank draw
        // with a smaller bound. A 100 in that place marks the undisarmed trap, whose fifth draw is
        // the damage: 95 of 100 HP on this deep floor.
        if (draws_.size() == 5u && draws_[3] == 100) {
            EXPECT_EQ(draws_[4], 95);
        }
        EXPECT_GE(Member(7).get(em::Hp), 1);
    }
}

TEST_F(Dungeon, FindsComeFromTheMembersListsAndCountUp)
{
    Floor(10, 10, true, 0, 0, 9, 9);
    GuildParty& p = Party(10, 5, 5, 0, 0);
    app_->weapons.materials[40].used = 1;
    app_->weapons.materials[40].name = "Ore";
    Member(7).set(em::TrapSkill, 900);  // common chance 1000: every try finds
    // The indexes are member, rarity class and rank counted from 0, so this is the common list for
    // rank 1.
    dungeon_.obtainable[7][0][0] = {40};
    app_->player.gameFlags[39] = 0;
    bool found = false;
    // Some seeds set off a trap instead, so the loop runs on until a find is recorded.
    for (int seed = 1; seed < 40 && !found; ++seed) {
        ovkit::SeedRandom(static_cast<std::uint32_t>(seed));
        dungeon_.triggerTrap(3);
        found = !dungeon_.found[3].empty();
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(dungeon_.found[3], std::vector<int>{40});  // band 1: one try at rank 1
    EXPECT_EQ(Member(7).get(em::CommonFinds), 1);
    // A find starts the countdown at 5, which keeps the following calls from drawing until it has
    // run down.
    EXPECT_EQ(partyInt(p, TrapCountDown), 5);
}

// The bounds of a quiet cell's finds on floor 50 (band 3, top rank 1) for a
// member whose lists hold 3, 2 and 4 materials for the rarity classes 2, 1
// and 0, then a member at 0 HP who draws a rank and finds nothing, replayed;
// empty when the seed sets off the trap.
std::vector<int> FindBounds()
{
    std::vector<int> bounds{100};
    // Floor 50 gives 50 / 5 + 30 = 40. A draw below that sets off the trap, and the empty list
    // tells the test to skip the seed.
    if (std::min(50, compressDisplayValue(50) / 5 + 30) > ovkit::RandomUpTo(100)) {
        return {};
    }
    bounds.insert(bounds.end(), {1, 100});
    // The rank counted from 0. The first draw is limited to the top rank 1, and a second draw
    // below 50 raises it to that rank whatever the first one gave.
    int r = std::min(ovkit::RandomUpTo(1), 1);
    if (ovkit::RandomUpTo(100) < 50) {
        r = 1;
    }
    for (int size : {3, 2, 4}) {
        bounds.push_back(size);
        ovkit::RandomUpTo(size);
        // The lower rank gets more tries: r = 0 gives three and r = 1 gives one. All are drawn
        // even after a success, so the number of draws does not depend on the outcome.
        for (int t = 3 - 2 * r; t > 0; --t) {
            bounds.push_back(1000);
            ovkit::RandomUpTo(1000);
        }
    }
    // The member at 0 HP still draws the rank, and the replay has nothing further to draw after
    // it.
    bounds.insert(bounds.end(), {1, 100});
    return bounds;
}

TEST_F(Dungeon, AQuietCellsFindsDrawRankListAndTriesInOrder)
{
    Floor(50, 10, true, 0, 0, 9, 9);
    GuildParty& p = Party(50, 5, 5, 0, 0);
    // Member 8 gets maximum HP but no HP, so the material in the list set up for member 8 must not
    // be reached.
    p.members[2] = 8;
    Member(8).set(em::MaxHp, 100);
    dungeon_.obtainable[8][0][0] = {30};
    for (int id : {1, 2, 3, 20, 21, 30, 31, 32, 33}) {
        app_->weapons.materials[id].used = 1;
        app_->weapons.materials[id].name = "M";
    }
    // The lists are the same for all three ranks, so the sizes 3, 2 and 4 hold whichever rank is
    // drawn.
    for (int r = 0; r < 3; ++r) {
        dungeon_.obtainable[7][2][r] = {1, 2, 3};
        dungeon_.obtainable[7][1][r] = {20, 21};
        dungeon_.obtainable[7][0][r] = {30, 31, 32, 33};
    }
    std::vector<std::size_t> lengths;
    for (int seed = 1; seed <= 30; ++seed) {
        ovkit::SeedRandom(static_cast<std::uint32_t>(seed));
        std::vector<int> const expected = FindBounds();
        if (expected.empty()) {
            continue;
        }
        // The length tells the rank: 1 + 2 + 3 * (1 + 3) + 2 = 17 draws for rank 1, and 1 + 2 + 3
        // * (1 + 1) + 2 = 11 for rank 2.
        lengths.push_back(expected.size());
        // A find of an earlier seed left the countdown at 5, which would make this call return
        // without drawing.
        setPartyInt(p, TrapCountDown, 0);
        ovkit::SeedRandom(static_cast<std::uint32_t>(seed));
        draws_.clear();
        dungeon_.triggerTrap(3);
        EXPECT_EQ(draws_, expected) << seed;
    }
    // Both ranks came up: three tries a class at rank 1, one at rank 2.
    EXPECT_NE(std::find(lengths.begin(), lengths.end(), 17u), lengths.end());
    EXPECT_NE(std::find(lengths.begin(), lengths.end(), 11u), lengths.end());
    EXPECT_FALSE(dungeon_.found[3].empty());
}

// A one-time quest's own material (quest 5, target floor 10) with a sure find
// chance: only a party that meets the quest's members finds it, and only
// from the target floor on; what it finds then fulfils the quest.
TEST_F(Dungeon, AOneTimeQuestsItemIsFoundOnlyByThePartyThatCanFulfilIt)
{
    struct {
        int floor, oneTime, excludedParty;
        bool found;
    } const cases[] = {
        {10, 1, 0, true},    // meets the members, at the target
        {12, 1, 0, true},    // below the target
        {9, 1, 0, false},    // above the target
        {10, 1, 2, false},   // member 7 is excluded from the quest
        {3, 0, 0, true},     // not one-time: any floor
    };
    WeaponMaterialRecord& item = app_->weapons.materials[41];
    item.used = 1;
    item.name = "Comb";
    item.quest = 5;
    // Makes member 7 part of party record 2, so that excludedParty = 2 shuts the member out of the
    // quest, while 0 excludes nobody.
    app_->parties.records[2].members[0] = 7;
    app_->player.deepestFloor() = 12;
    for (auto const& c : cases) {
        Floor(c.floor, 10, true, 0, 0, 9, 9);
        GuildParty& p = Party(c.floor, 5, 5, 0, 0);
        QuestRecord& q = app_->quests.records[5];
        q.oneTime = static_cast<std::uint8_t>(c.oneTime);
        q.requiredItem = 41;
        q.excludedParty = c.excludedParty;
        Member(7).set(em::TrapSkill, 900);  // common chance 1,000: every try finds
        dungeon_.obtainable[7][0][0] = {41};
        // The finds stay with the party from case to case and would make a later case look
        // successful.
        dungeon_.found[3].clear();
        int reached = 0;  // traps that came to the finds: the list's R(1) was drawn
        for (int seed = 1; seed <= 20; ++seed) {
            setPartyInt(p, TrapCountDown, 0);
            ovkit::SeedRandom(static_cast<std::uint32_t>(seed));
            draws_.clear();
            dungeon_.triggerTrap(3);
            // On these floors the rank is drawn with the bounds 0 and 100, so a bound of 1 can
            // only come from choosing in the one-item list.
            reached += std::count(draws_.begin(), draws_.end(), 1) > 0 ? 1 : 0;
        }
        // The cases that expect no find would also pass if every seed ended in a trap; this makes
        // sure the finds were reached.
        EXPECT_GT(reached, 0) << c.floor;
        EXPECT_EQ(!dungeon_.found[3].empty(), c.found) << c.floor << " " << c.excludedParty;
        // In the last case the item is found on floor 3, yet the quest is not met: when it is not
        // a one-time quest, the party also has to stand at the target floor.
        EXPECT_EQ(dungeon_.isQuestConditionMet(3), c.found && c.oneTime == 1) << c.floor << " " << c.excludedParty;
    }
}

// A teleporter throws the party out as a rout: the quest check of the same
// step does not bring it home a second time as a plain return.
TEST_F(Dungeon, ATeleporterSendsThePartyHomeRoutedOnce)
{
    app_->player.gameFlags[194] = 1;
    bool thrown = false;
    for (int seed = 1; seed < 400 && !thrown; ++seed) {
        Floor(30, 10, false, 0, 0, 9, 9);
        GuildParty& p = Party(30, 5, 5, 7, 0);  // homeward: the step goes left onto an unseen cell
        app_->quests.records[5].goalFloor = 40;
        Member(7).set(em::TrapSkill, -20);  // skill 0: nobody disarms
        // Emptied for each seed, so the lines counted below belong to the one step that threw the
        // party out.
        app_->logs.clear();
        ovkit::SeedRandom(static_cast<std::uint32_t>(seed));
        draws_.clear();
        dungeon_.stepParty(3);
        // The entry is far from (5, 5), so floor 0 after a single step can only be the
        // teleporter's doing.
        thrown = p.floor == 0;
        if (!thrown) {
            continue;
        }
        EXPECT_EQ(p.state, 1);
        // Result 2 is the rout. A plain return would have left 1, and being called home by another
        // party's quest 3.
        EXPECT_EQ(partyInt(p, PendingResult), 2);
        int homecomings = 0;
        for (int line = 0; line <= app_->logs.lastUsedLine(MessageLogSet::WorldLog); ++line) {
            homecomings += WorldLine(line) == "P3は帰還しました。" ? 1 : 0;
        }
        // The party has order 7 and is on floor 0 when the step's quest check runs; a second
        // homecoming would show as another line and a changed result.
        EXPECT_EQ(homecomings, 1);
        EXPECT_EQ(WorldLine(0), "P3は帰還しました。");
        EXPECT_EQ(WorldLine(1), "P3がダンジョンから放り出された！");
        // The step's draws: the cell's R(100), the trap's R(100), the
        // disarm's R(0) and R(P), the teleporter's R(100).
        int const power = compressDisplayValue(30) + 15;
        EXPECT_EQ(draws_, (std::vector<int>{100, 100, 0, power, 100}));
    }
    EXPECT_TRUE(thrown);
}

TEST_F(Dungeon, MarkersJumpToTheirCellThenGlideAtTheSpeed)
{
    Floor(3, 10, true, 0, 0, 9, 9);
    GuildParty& p = Party(3, 5, 5, 0, 0);
    // -1 marks a marker that has not been drawn yet, so it is put on its cell at once: 5 * 32 =
    // 160.
    setPartyInt(p, MapDrawnX, -1);
    setPartyInt(p, MapDrawnY, -1);
    dungeon_.moveMapMarker(3);
    EXPECT_EQ(partyInt(p, MapDrawnX), 160);
    EXPECT_EQ(partyInt(p, MapDrawnY), 160);
    p.cellX = 6;
    p.cellY = 4;
    app_->system.option204 = 2;  // speed 5
    dungeon_.moveMapMarker(3);
    EXPECT_EQ(partyInt(p, MapDrawnX), 165);
    EXPECT_EQ(partyInt(p, MapDrawnY), 155);
    // From 165 five frames lead to 190, and the next one stops at 192 instead of going to 195. The
    // remaining frames change nothing, so the marker does not swing about its target.
    for (int frame = 0; frame < 10; ++frame) {
        dungeon_.moveMapMarker(3);
    }
    EXPECT_EQ(partyInt(p, MapDrawnX), 192);
    EXPECT_EQ(partyInt(p, MapDrawnY), 128);
}

TEST_F(Dungeon, APartyOffTheWalkableFloorsStandsStill)
{
    // Floor 0 is the guild's home, and 250 is the spare floor below the last stairs; the step must
    // return before it reads a cell or draws.
    for (int floor : {0, 250, 300}) {
        GuildParty& p = Party(floor, 5, 5, 0, 0);
        draws_.clear();
        dungeon_.stepParty(3);
        EXPECT_EQ(p.floor, floor);
        EXPECT_EQ(p.cellX, 5);
        EXPECT_EQ(partyInt(p, StepsOnFloor), 0);
        EXPECT_TRUE(draws_.empty());
    }
    EXPECT_TRUE(InterfaceVunDungeon::isWalkableFloor(1));
    EXPECT_TRUE(InterfaceVunDungeon::isWalkableFloor(249));
    EXPECT_FALSE(InterfaceVunDungeon::isWalkableFloor(250));
    EXPECT_FALSE(InterfaceVunDungeon::isWalkableFloor(0));
}

TEST_F(Dungeon, RetreatFollowsAggressivenessAndMotivation)
{
    // The maximum HP add up to 210. Aggressiveness 0 turns back when a member is at 0 HP or the
    // total is under 70 percent: 147 stays, 146 leaves. Aggressiveness 1 looks only at the total
    // and turns under half: 105 stays, 104 leaves. Aggressiveness 2 ignores HP. A motivation of 40
    // or less sends the party home even then.
    struct {
        int aggressiveness, hp7, hp8, hp9, motivation, order;
    } const cases[] = {
        {0, 100, 100, 10, 100, 0}, {0, 100, 47, 0, 100, 7}, {0, 100, 100, 0, 100, 7}, {0, 100, 37, 10, 100, 0},
        {0, 100, 36, 10, 100, 7},  {1, 60, 45, 0, 100, 0},  {1, 60, 44, 0, 100, 7},  {2, 1, 0, 0, 100, 0},
        {2, 100, 100, 10, 40, 7},  {2, 100, 100, 10, 41, 0},
    };
    for (auto const& c : cases) {
        GuildParty& p = Party(3, 5, 5, 0, 0);
        p.members[1] = 8;
        p.members[2] = 9;
        p.members[3] = -1;
        int const hp[] = {c.hp7, c.hp8, c.hp9};
        int const maxHp[] = {100, 100, 10};
        for (int i = 0; i < 3; ++i) {
            Member(7 + i).set(em::MaxHp, maxHp[i]);
            Member(7 + i).set(em::Hp, hp[i]);
        }
        setPartyInt(p, Aggressiveness, c.aggressiveness);
        setPartyInt(p, partyfields::Motivation, c.motivation);
        dungeon_.checkRetreat(3);
        EXPECT_EQ(partyInt(p, partyfields::Order), c.order) << c.aggressiveness << " " << c.hp8 << " " << c.hp9;
    }
}

TEST_F(Dungeon, QuestConditionsOfItemsAndVictories)
{
    GuildParty& p = Party(3, 5, 5, 0, 0);
    QuestRecord& q = app_->quests.records[5];
    // The goal is floor 10. An item quest needs the item, the deepest floor at the goal and the
    // party there, but a one-time quest needs only the item. Victories count on any floor once the
    // deepest floor has reached the goal. Item and victories together must both be fulfilled, and
    // with neither the party's own floor decides.
    struct {
        int item, oneTime, victoriesNeeded, victories, deepest, floor;
        bool found, met;
    } const cases[] = {
        {40, 0, 0, 0, 9, 10, true, false},  {40, 0, 0, 0, 10, 10, false, false}, {40, 0, 0, 0, 10, 10, true, true},
        {40, 0, 0, 0, 10, 9, true, false},  {40, 1, 0, 0, 10, 3, true, true},    {40, 1, 0, 0, 10, 10, false, false},
        {0, 0, 5, 4, 10, 3, false, false},  {0, 0, 5, 5, 10, 3, false, true},    {0, 0, 5, 5, 9, 10, false, false},
        {40, 0, 5, 5, 10, 3, false, false}, {0, 0, 0, 0, 0, 10, false, true},    {0, 0, 0, 0, 0, 9, false, false},
    };
    for (auto const& c : cases) {
        q.requiredItem = c.item;
        q.oneTime = static_cast<std::uint8_t>(c.oneTime);
        q.requiredVictories = c.victoriesNeeded;
        setPartyInt(p, QuestVictories, c.victories);
        app_->player.deepestFloor() = c.deepest;
        p.floor = c.floor;
        // Material 2 is in the list in both cases, so a list that is merely not empty does not
        // fulfil the quest.
        dungeon_.found[3] = c.found ? std::vector<int>{2, 40} : std::vector<int>{2};
        EXPECT_EQ(dungeon_.isQuestConditionMet(3), c.met)
            << c.item << " " << c.oneTime << " " << c.victoriesNeeded << " " << c.deepest << " " << c.floor;
    }
    playerfields::bytes(app_->player)[playerfields::QuestStates + 8 * 5 + 1] = 1;
    EXPECT_FALSE(dungeon_.isQuestConditionMet(3));
}

TEST_F(Dungeon, ABlueprintIsDecodedOnceTheCounterReachesTheRankCube)
{
    UnitWeaponRecord& item = app_->weapons.weapons[12];
    item.used = 1;
    item.rank = 1;
    item.name = "Blade";
    playerfields::bytes(app_->player)[playerfields::QuestStates + 8 * 37 + 1] = 1;
    // Seven victories only raise the counter: for rank 1 it has not yet reached 2 * 2 * 2 = 8, so
    // no draw may be made.
    for (int victory = 1; victory < 8; ++victory) {
        dungeon_.decodeBlueprint();
    }
    EXPECT_TRUE(draws_.empty());
    // A reference into the player's bytes, so the loop below sees the mark as soon as the call
    // sets it. The marks start at a fixed offset, and item 12 is the twelfth byte after it.
    std::uint8_t const& creatable = playerfields::bytes(app_->player)[116916 + 12];
    for (int seed = 1; seed < 200 && creatable == 0; ++seed) {
        ovkit::SeedRandom(static_cast<std::uint32_t>(seed));
        dungeon_.decodeBlueprint();
    }
    EXPECT_EQ(creatable, 1);
    // The counter starts over once a blueprint is decoded, so the next one has to be earned again.
    EXPECT_EQ(playerfields::getInt(app_->player, 1692), 0);
    ASSERT_EQ(app_->events.queue.size(), 3u);
    EXPECT_EQ(app_->events.queue[2].lines[0], "Bladeが作成可能になりました");
    EXPECT_TRUE(std::all_of(draws_.begin(), draws_.end(), [](int bound) { return bound == 1000; }));
}

TEST_F(Dungeon, AMaskBookNeedsLevelsOfTheAttributeAndTheTierCount)
{
    UnitSettingRecord& c = *app_->settings.record(1, 5);
    c.used = 1;
    c.id = 5;
    c.rank = 1;
    c.unlockValues[0] = 3;
    c.name = "Mask";
    app_->player.eventDone[6] = 1;  // a = 10, b = 8: threshold 14
    // The unit has attribute 3, the value the class asks for; otherwise the level would not count
    // towards the threshold.
    app_->battleUnits.units[7].attributes[0] = 3;
    // 13 has to come first, because the class stays unlocked in the player once level 14 has
    // opened it.
    for (int level : {13, 14}) {
        std::memset(app_->player.members[7], 0, GuildMemberBytes);
        Member(7).set(GuildMember::UnitId, 7);
        Member(7).set(GuildMember::InGuild, 1);
        Member(7).set(GuildMember::Level, level);
        playerfields::setInt(app_->player, 1696, 0);
        for (int victory = 1; victory <= 16; ++victory) {
            dungeon_.findMaskBook();
            // Checked after each victory, so the unlocking must fall exactly on the sixteenth and
            // not before.
            EXPECT_EQ(playerfields::classUnlocked(app_->player, 5), level == 14 && victory == 16) << level;
        }
    }
    EXPECT_EQ(playerfields::getInt(app_->player, 1696), 0);
    ASSERT_EQ(app_->events.queue.size(), 3u);
    EXPECT_EQ(app_->events.queue[2].lines[0], "新たな英雄のペルソナ。名前は、");
    EXPECT_EQ(draws_, (std::vector<int>{1000, 1000, 1000}));  // the three messages' own draws
}

TEST_F(Dungeon, ObtainableListsByAttributeRankAndQuest)
{
    int const attributes[] = {3, 4, 5, 6};
    std::copy(std::begin(attributes), std::end(attributes), app_->battleUnits.units[7].attributes);
    // The arguments are id, rarity class, rank, attribute and quest, where quest 0 means that the
    // material belongs to none.
    auto material = [&](int id, int rarity, int rank, int attribute, int quest) {
        WeaponMaterialRecord& m = app_->weapons.materials[id];
        m.used = 1;
        m.rarity = rarity;
        m.rank = rank;
        m.attribute = attribute;
        m.quest = quest;
    };
    material(10, 0, 1, 3, 0);
    material(11, 0, 2, 9, 0);
    material(12, 1, 4, 9, 0);
    material(13, 0, 3, 9, 5);
    material(14, 2, 1, 9, 5);
    // A leftover from an earlier build of the lists, which has to be gone afterwards.
    dungeon_.obtainable[7][1][0] = {99};
    dungeon_.buildObtainableMaterialLists();
    // Material 10 matches attribute 3 and rank 1. Material 13 matches neither, but it belongs to a
    // quest and so goes into the lists of all ranks, twice in this class. Material 11 has neither
    // the attribute nor a quest and is left out.
    EXPECT_EQ(dungeon_.obtainable[7][0][0], (std::vector<int>{10, 13, 13}));
    EXPECT_EQ(dungeon_.obtainable[7][0][1], (std::vector<int>{13, 13}));
    EXPECT_EQ(dungeon_.obtainable[7][0][2], (std::vector<int>{13, 13}));
    EXPECT_TRUE(dungeon_.obtainable[7][1][0].empty());
    EXPECT_TRUE(dungeon_.obtainable[7][1][2].empty());
    // The lists of class 2 begin with the material whose id is the rank, here 1 and below 3, ids
    // the demo data must hold. A quest material of this class is entered four times.
    EXPECT_EQ(dungeon_.obtainable[7][2][0], (std::vector<int>{1, 14, 14, 14, 14}));
    EXPECT_EQ(dungeon_.obtainable[7][2][2], (std::vector<int>{3, 14, 14, 14, 14}));
}

TEST_F(Dungeon, RecordsPointingOutsideEveryTableStepSafely)
{
    app_->player.gameFlags[194] = 1;
    struct {
        // Each case combines floors, quests and orders at or beyond the ends of their tables;
        // orders 9 and 3 are not among the four names the demo data checks.
        int floor, quest, order;
    } const cases[] = {{300, 5000, 9}, {250, 5000, 9}, {249, -3, 9}, {1, 5000, 7}, {-4, 0, 1}, {10, 999, 3}};
    Floor(1, 100, false, 0, 0, 99, 99);
    Floor(10, 100, false, 0, 0, 99, 99);
    Floor(249, 100, false, 99, 99, 0, 0);
    for (auto const& c : cases) {
        GuildParty& p = Party(c.floor, 99, 99, c.order, 0);
        // Only the last place holds a usable member, so a loop that stops at the first bad id
        // would not reach the values set for member 7.
        int const members[6] = {130, -1, 500, 0, INT_MIN, 7};
        std::memcpy(p.members, members, sizeof members);
        p.quest = c.quest;
        app_->player.deepestFloor() = 300;
        // Counters and member values at the top of their range.
        setPartyInt(p, StepsOnFloor, INT_MAX);
        setPartyInt(p, StepsSinceDescent, INT_MAX);
        if (InterfaceVunDungeon::isWalkableFloor(c.floor)) {
            std::int32_t const steps = INT_MAX;
            std::memcpy(app_->player.floors[c.floor] + 4, &steps, sizeof steps);
        }
        for (std::size_t field : {em::TrapSkill, em::TrapBonus, em::RareFindBonus, em::CommonFindBonus}) {
            // The skill and its bonuses are added up when traps and finds are worked out, which
            // would overflow at these values without a limit.
            Member(7).set(field, INT_MAX);
        }
        for (auto& rarity : dungeon_.obtainable[7]) {
            for (auto& list : rarity) {
                // Ids at the end of the material table and a negative one, so that a find has to
                // check the id before it looks up the record.
                list = {1, 299, 300, -1};
            }
        }
        // Several rounds, because the first may send the party to another floor or start a
        // countdown, and the later ones then run from that state.
        for (int round = 0; round < 3; ++round) {
            dungeon_.stepParty(3);
            dungeon_.triggerTrap(3);
            dungeon_.encounter(3);
            dungeon_.checkQuestAfterStep(3);
            dungeon_.isQuestConditionMet(3);
        }
        // A cell far outside the grid, as a damaged record could hold; the step must not use it as
        // an index.
        p.cellX = 5000;
        p.cellY = -7;
        dungeon_.stepParty(3);
    }
    // Numbers outside the parties on both sides: the methods that take a party's number have to
    // return without touching the player.
    for (int party : {-1, 25, 1000}) {
        dungeon_.stepParty(party);
        dungeon_.returnParty(party);
        dungeon_.syncAllPartyMapPositions(party);
    }
    // There is nothing to compare here. The test passes when all the calls return, and a crash or
    // a sanitizer report is what makes it fail.
    SUCCEED();
}

}  // namespace
