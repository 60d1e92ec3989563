// The world's frame on a fresh application object with hand-made parties:
// speeds, rest and retry, party states, homecomings, departures, the shop's
// restock and the floors' seen-timers, with the bounds of the draws in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FilesSupport.h"
#include "GameApplication.h"
#include "LinkedTables.h"
#include "GameRandom.h"
#include "GuildMember.h"
#include "InterfaceBasePlayer.h"
#include "MainWorld.h"
#include "OvRandom.h"

namespace {

// Party fields by offset, as the save file lays them out.
constexpr std::size_t PendingResult = 68;
// Frames left until the party's next tick. It is reloaded from the frames per step: once for a
// walking step, three times for a recovery tick, six times for a battle.
constexpr std::size_t StepCountdown = 72;
constexpr std::size_t Encounter = 76;
// Turned into the party's order at departure: 0 gives 0, 1 gives 2, 2 gives 1, and other values
// leave the order alone.
constexpr std::size_t Policy = 96;
// Survives a departure when the quest is the one in RetryQuest, and starts from 0 for another
// quest.
constexpr std::size_t QuestVictories = 128;
// With 1 the party sets out again once its rest is over; with 2 it also needs a motivation above
// 50.
constexpr std::size_t Retry = 136;
constexpr std::size_t RetryQuest = 152;
// Set to 900 at departure and lowered once per recovery tick at the base, by an amount that
// depends on motivation and not on the speed setting.
constexpr std::size_t RestCountdown = 160;

// Builds a new application and world for each test and fills in by hand the few parties, quests
// and floors the test needs. Tests drive the world by calling tickParties, updateWorld or a single
// step, then read back party fields, game values and the log of random bounds. The world's
// std::function-like members are replaced by lambdas to record calls, so a test can check order
// and arguments without running the real battle or screen code.
class WorldTick : public filestest::ScratchFolder {
protected:
    void SetUp() override
    {
        ScratchFolder::SetUp();
        LinkTables(app);
        // The world stands still while this flag is 0, so without it the ticks in these tests
        // would change nothing.
        app.player.gameFlags[196] = 1;
        // Quest 1, starting on floor 1 with its entry at column 7, row 9, is the one most
        // departures here use.
        Quest(1, 1);
    }
    void TearDown() override
    {
        // The log points at a vector local to the test, which is gone by now. Left in place, the
        // next random draw would write through a dangling pointer.
        setGameRandomLog(nullptr);
        ScratchFolder::TearDown();
    }

    // Events of one SYSTEM line each, read from event.txt.
    void LoadEvents(std::vector<int> const& ids)
    {
        std::string text;
        for (int id : ids) {
            text += std::to_string(id) + "\t0\tSYSTEM\t\t0\t0\t0\t0\t0\tline\r\n";
        }
        Write("data/event/event.txt", text);
        // Loading must come before the stub below, and the count check shows that the row format
        // was accepted for every id.
        ASSERT_EQ(app.events.load(&app.player, &app.system, nullptr), static_cast<int>(ids.size()));
        // Stands in for the write of the system file and reports success, so playing an event
        // leaves no file behind.
        app.events.writeSystemFile = [](GadgetFileSystem&) { return true; };
    }
    // The queued entries as "SYSTEM" or "SETFLG <flag>".
    std::vector<std::string> Queued()
    {
        std::vector<std::string> out;
        for (GadgetEventDetail const& entry : app.events.queue) {
            out.push_back(entry.command == "SETFLG" ? "SETFLG " + std::to_string(entry.number) : entry.command);
        }
        return out;
    }

    // Party p at the base, in use, with member m of full health and motivation.
    GuildParty& Party(int p, int m, int motivation = 90)
    {
        // Returns the live record, so tests go on editing it in place. State, floor, countdowns
        // and retry fields are left as they were: a loop that calls this again for the same party
        // must reset those itself.
        GuildParty& g = app.player.parties[p];
        g.inUse = 1;
        g.members[0] = m;
        setPartyInt(g, partyfields::Motivation, motivation);
        GuildMember member(app.player.members[m]);
        // Stat 0 is HP and stat 1 is MP. Both start at their maximum, so a party is idle rather
        // than recovering unless a test lowers one of them.
        member.setStat(0, 400);
        member.setCurrent(0, 400);
        member.setStat(1, 50);
        member.setCurrent(1, 50);
        // The member's own motivation is separate from the party's, which the parameter sets: the
        // first drives the members' drift and the second the length of the rest.
        member.set(GuildMember::Motivation, 100);
        return g;
    }
    QuestRecord& Quest(int id, int startFloor)
    {
        QuestRecord& q = app.quests.records[id];
        q.used = 1;
        q.startFloor = startFloor;
        // startFloor indexes the floors directly, so it must be a real floor number, 0 to 249.
        app.dungeon.floors[startFloor].entryColumn = 7;
        app.dungeon.floors[startFloor].entryRow = 9;
        return q;
    }
    // Turns a byte offset in the save layout into an index of the value array, which begins at
    // offset 1008: 1684 gives (1684 - 1008) / 4 = 169. The offset must be at least 1008 and a
    // multiple of 4 from there.
    std::int32_t& Value(std::size_t offset) { return app.player.gameValues[(offset - 1008) / 4]; }

    // The order of these three members matters: app refers to what app_ owns and world is built on
    // app. Destruction runs the other way, so the world goes before the application it uses.
    std::unique_ptr<GameApplication, GameApplication::Free> app_ = GameApplication::create();
    GameApplication& app = *app_;
    MainWorld world{app};
};

TEST_F(WorldTick, SeenTimersGrowEveryTenFloors)
{
    struct Case {
        // 5400 times the floor's tens, with at least one ten counted: floor 19 gives 5400, floor
        // 55 gives 5 * 5400 = 27000 and floor 249 gives 24 * 5400 = 129600.
        int floor, timer;
    } const cases[] = {{0, 5400}, {1, 5400}, {19, 5400}, {20, 10800}, {55, 27000}, {249, 129600}};
    for (Case c : cases) {
        EXPECT_EQ(MainWorld::seenTimerForFloor(c.floor), c.timer) << c.floor;
    }
}

TEST_F(WorldTick, StepsQuickenWithTheSpeedSetting)
{
    // Sixty frames divided by the pace 1, 3 or 5 that goes with options 0, 1 and 2.
    int const frames[] = {60, 20, 12};
    for (int option = 0; option < 3; ++option) {
        app.system.option204 = option;
        EXPECT_EQ(world.framesPerStep(), frames[option]);
    }
}

// Recovery ticks at the base until the party sets out again.
int TicksUntilDeparture(MainWorld& world, GuildParty& g)
{
    // The bound ends the loop for a party that would stay home for good, and the caller then sees
    // -1 instead of a hang.
    for (int tick = 1; tick <= 1000; ++tick) {
        // Clearing the countdown turns each call into a recovery tick, so the result counts ticks
        // and not frames.
        setPartyInt(g, StepCountdown, 0);
        world.tickParties();
        if (g.state == 2) {
            return tick;
        }
        EXPECT_EQ(g.floor, 0);
    }
    return -1;
}

TEST_F(WorldTick, RestShortensByPaceAndMotivation)
{
    struct Case {
        // The loss per tick does not fall in proportion to motivation: 90 gives 60, 50 gives 21
        // and 10 gives just 2.
        int motivation, restPerTick;
    } const cases[] = {{90, 60}, {10, 2}, {50, 21}, {19, 4}};
    for (Case c : cases) {
        GuildParty& g = Party(2, 5, c.motivation);
        setPartyInt(g, RestCountdown, 900);
        setPartyInt(g, StepCountdown, 0);
        world.tickParties();
        // Retry is not set, so the party stays home however far the rest has run down, and the
        // same party can serve the next case.
        EXPECT_EQ(g.state, 0);
        EXPECT_EQ(partyInt(g, RestCountdown), 900 - c.restPerTick) << c.motivation;
    }
}

TEST_F(WorldTick, RetrySetsOutAtTheSixteenthTickFromNineHundred)
{
    GuildParty& g = Party(2, 5);
    setPartyInt(g, Retry, 1);
    setPartyInt(g, RetryQuest, 1);
    setPartyInt(g, RestCountdown, 900);
    // At motivation 90 a tick takes 60 off, so fifteen ticks bring 900 to 0; the departure comes
    // at the next tick, which finds the rest over.
    EXPECT_EQ(TicksUntilDeparture(world, g), 16);
    EXPECT_EQ(g.floor, 1);
    EXPECT_EQ(g.cellX, 7);
    EXPECT_EQ(g.cellY, 9);
}

TEST_F(WorldTick, RetryTwoDepartsOnlyAboveFifty)
{
    // The notice needs a used tip record and the flag below; either one missing would leave the
    // memo locked.
    app.tips.records[75].used = 1;
    app.player.gameFlags[194] = 1;  // notices allowed
    for (int motivation : {50, 51}) {
        // Cleared for each case, so the unlock seen below belongs to this motivation and not to
        // the one before.
        PlayerProgress::memoUnlocked(app.player, 75) = 0;
        GuildParty& g = Party(3, 6, motivation);
        g.state = 0;
        g.floor = 0;
        setPartyInt(g, Retry, 2);
        setPartyInt(g, RetryQuest, 1);
        setPartyInt(g, RestCountdown, 0);
        setPartyInt(g, StepCountdown, 0);
        int changes = 0;
        // Counts calls for party 3 alone. The changes and the memo come in both cases, before
        // motivation decides whether the party leaves.
        world.applyClassAndEquipmentChanges = [&](int p) { changes += p == 3; };
        world.tickParties();
        EXPECT_EQ(changes, 1) << motivation;
        EXPECT_EQ(PlayerProgress::memoUnlocked(app.player, 75), 1) << motivation;
        // The limit itself is not enough: 50 stays home and 51 goes.
        EXPECT_EQ(g.state, motivation > 50 ? 2 : 0) << motivation;
    }
}

TEST_F(WorldTick, AMenuOnThePartyHoldsItsRetry)
{
    GuildParty& g = Party(3, 6);
    setPartyInt(g, Retry, 1);
    setPartyInt(g, RetryQuest, 1);
    // An open menu normally stops the whole world. The option below lifts that, so what holds the
    // party here is the menu being on it, not a stopped world.
    app.sceens[7].item = 1;
    app.system.option208 = 1;  // the world runs under menus
    world.menuParty = [] { return 3; };
    world.tickParties();
    EXPECT_EQ(g.state, 0);
    world.menuParty = [] { return 4; };
    // The tick above has put a new recovery wait on the party, so the countdown must be cleared
    // for the retry to be looked at again.
    setPartyInt(g, StepCountdown, 0);
    world.tickParties();
    EXPECT_EQ(g.state, 2);
}

TEST_F(WorldTick, PartyStatesAtTheBaseAndInTheDungeon)
{
    GuildParty& idle = Party(2, 5);
    GuildParty& hurt = Party(3, 6);
    // One member below the maximum is enough to make the party recover, state 1, instead of idling
    // in state 0.
    GuildMember(app.player.members[6]).setCurrent(0, 100);
    GuildParty& developing = Party(4, 7);
    StoredItem item{};
    // item.value holds the development work still to do while an item is being developed, and
    // developmentPoints the full amount; they start equal for an untouched item.
    item.item.value = 1000;
    item.developmentPoints = 1000;
    item.developingParty = 4;
    playerfields::setStoredItem(app.player, 3, item);
    GuildParty& exploring = Party(5, 8);
    exploring.floor = 1;
    exploring.state = 2;
    std::vector<int> stepped;
    // Replaces the expedition, so the exploring party stays where it is and the list shows which
    // parties the tick tried to move.
    world.stepParty = [&](int p) { stepped.push_back(p); };

    world.tickParties();
    EXPECT_EQ(idle.state, 0);
    EXPECT_EQ(hurt.state, 1);
    // A recovery tick gives a two-hundredth of the maximum plus a base of 1, so 100 becomes 100 +
    // 2 + 1 = 103.
    EXPECT_EQ(GuildMember(app.player.members[6]).current(0), 100 + 400 / 200 + 1);
    EXPECT_EQ(developing.state, 3);
    int const power = InterfaceBasePlayer(app).partyDevelopPower(4);
    ASSERT_GT(power, 0);
    // The amount left is kept twice, in the party and in the stored item, and both must fall
    // together.
    EXPECT_EQ(partyInt(developing, partyfields::DevelopmentLeft), 1000 - power);
    EXPECT_EQ(playerfields::storedItem(app.player, 3).item.value, 1000 - power);
    EXPECT_EQ(exploring.state, 2);
    EXPECT_EQ(stepped, std::vector<int>{5});
    // A recovery tick every three steps' frames at pace 1.
    EXPECT_EQ(partyInt(idle, StepCountdown), 180);
    EXPECT_EQ(partyInt(exploring, StepCountdown), 60);
}

TEST_F(WorldTick, RecoveryAddsTheClassesBonusToHpAndMp)
{
    GuildParty& g = Party(2, 5);
    // The helper is called just for the member's stats. Party 3 must be out of use again, or
    // member 6 would recover in two parties in one tick.
    Party(3, 6).inUse = 0;  // sets member 6 up; it rests with party 2
    g.members[1] = 6;
    app.settings.record(1, 12)->partyRecovery = 3;
    app.settings.record(1, 13)->partyRecovery = 4;
    GuildMember first(app.player.members[5]);
    GuildMember second(app.player.members[6]);
    first.set(GuildMember::ClassId, 12);
    second.set(GuildMember::ClassId, 13);
    first.setCurrent(0, 100);
    first.setCurrent(1, 10);
    second.setCurrent(1, 45);
    world.tickParties();
    // The base of 1 and the bonuses of both classes add up to 8 and go to every member of the
    // party, so the first one gets 100 + 2 + 8 = 110 HP and 18 MP.
    int const bonus = 1 + 3 + 4;
    EXPECT_EQ(first.current(0), 100 + 400 / 200 + bonus);
    EXPECT_EQ(first.current(1), 10 + bonus);
    EXPECT_EQ(second.current(0), 400);  // capped at the maximum
    // 45 + 8 would be 53; the maximum of 50 holds it.
    EXPECT_EQ(second.current(1), 50);
    // The first member is still short of full HP after the tick, which keeps the party recovering.
    EXPECT_EQ(g.state, 1);
}

TEST_F(WorldTick, AFinishedItemLeavesTheDevelopmentAndIsLogged)
{
    GuildParty& g = Party(4, 7);
    std::strcpy(playerfields::partyName(app.player, 4), "team");
    int const power = InterfaceBasePlayer(app).partyDevelopPower(4);
    ASSERT_GT(power, 0);
    StoredItem first{};
    // The work left equals one tick's power, so the item reaches exactly 0 and counts as finished.
    first.item.value = power;  // finished by this tick
    first.developmentPoints = 500;
    first.developingParty = 4;
    playerfields::setStoredItem(app.player, 3, first);
    StoredItem second{};
    second.item.value = 300;
    second.developmentPoints = 300;
    second.developingParty = 4;
    playerfields::setStoredItem(app.player, 9, second);
    setPartyInt(g, partyfields::DevelopmentTotal, 800);
    world.tickParties();
    // Another item is still waiting, so the party goes on developing instead of turning idle.
    EXPECT_EQ(g.state, 3);
    EXPECT_EQ(playerfields::storedItem(app.player, 3).developingParty, 0);
    EXPECT_EQ(playerfields::storedItem(app.player, 3).item.value, 0);
    // Only the first item works at a tick; the next one is what is left.
    EXPECT_EQ(playerfields::storedItem(app.player, 9).item.value, 300);
    // The finished item's 500 points leave the total, 800 - 500 = 300, which matches the 300 of
    // the item that remains.
    EXPECT_EQ(partyInt(g, partyfields::DevelopmentTotal), 300);
    EXPECT_EQ(partyInt(g, partyfields::DevelopmentLeft), 300);
    MessageLogLine const& line = app.logs.logs[MessageLogSet::WorldLog].lines[0];
    EXPECT_EQ(line.head, "team");
    // Uses the test's own copy of the item, because the stored one has been taken out of
    // development by now.
    EXPECT_EQ(line.tail, "が" + app.weapons.slotName(first.item) + "を完成させました。");
}

TEST_F(WorldTick, AnEncounterStartsTheInstantBattle)
{
    GuildParty& g = Party(5, 8);
    g.floor = 2;
    g.state = 2;
    int started = 0, shown = 0;
    // Stands for a step that meets enemy 12. The world reads the Encounter field after the step,
    // so setting it is all the hook has to do.
    world.stepParty = [&](int p) { setPartyInt(app.player.parties[p], Encounter, 12); };
    world.startBattle = [&](int p) { started += p == 5; };
    world.beginBattle = [&](int) { ++shown; };
    world.tickParties();
    EXPECT_EQ(started, 1);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(world.battleActive, 1);
    EXPECT_EQ(world.battleParty, 5);
    // Six steps' frames, 6 * 60, during which the party takes no new step.
    EXPECT_EQ(partyInt(g, StepCountdown), 360);
    int fought = 0;
    world.runInstantBattle = [&](int p) { fought += p == 5; };
    // The tick just marks the battle as active; the next world frame is what fights it.
    world.updateWorld();
    EXPECT_EQ(fought, 1);
}

TEST_F(WorldTick, AnEncounterIsShownForABossOrTheViewedParty)
{
    struct Case {
        int showBattle, flag150, mode, viewed;
        bool shown;
    } const cases[] = {
        {1, 1, 0, 9, true},   // a boss always
        {0, 0, 1, 5, true},   // the party the dungeon view shows
        {0, 1, 1, 5, false},  // unless battles are set to run instantly
        {0, 0, 0, 5, false},  // the base view
        {0, 0, 2, 5, false},
        {0, 0, 1, 9, false},  // another party in view
    };
    GuildParty& g = Party(5, 8);
    world.stepParty = [&](int p) { setPartyInt(app.player.parties[p], Encounter, 12); };
    for (Case c : cases) {
        g.floor = 3;
        g.state = 2;
        setPartyInt(g, StepCountdown, 0);
        setPartyInt(g, partyfields::ShowBattle, c.showBattle);
        app.player.gameFlags[150] = static_cast<std::uint8_t>(c.flag150);
        app.player.mainScreenMode() = c.mode;
        // The viewed places are the three values from 1328 on, so 1332 is the second of them. The
        // value at 1116 is set to 1 to go with it.
        Value(1116) = 1;
        Value(1332) = c.viewed;
        std::vector<std::string> calls;
        world.beginBattle = [&](int p) { calls.push_back("begin " + std::to_string(p)); };
        world.playBattleBgm = [&](int floor, int enemy) {
            calls.push_back("bgm " + std::to_string(floor) + " " + std::to_string(enemy));
        };
        world.startBattle = [&](int p) { calls.push_back("start " + std::to_string(p)); };
        // Cleared before each tick, so the 1 expected afterwards was set by this case.
        world.battleActive = 0;
        world.tickParties();
        // A shown battle must begin before its music is chosen, and the music gets the floor and
        // the enemy from the encounter. An instant battle starts with neither call, yet
        // battleActive and battleParty are set in both cases.
        EXPECT_EQ(calls, c.shown ? (std::vector<std::string>{"begin 5", "bgm 3 12"}) : (std::vector<std::string>{"start 5"}))
            << c.showBattle << c.flag150 << c.mode << c.viewed;
        EXPECT_EQ(world.battleActive, 1);
        EXPECT_EQ(world.battleParty, 5);
    }
}

TEST_F(WorldTick, HomecomingsAreReportedOneAFrame)
{
    GuildParty& first = Party(2, 5);
    setPartyInt(first, PendingResult, 1);
    GuildParty& between = Party(3, 6);
    between.floor = 1;
    between.state = 2;
    // Party 3 stands between the two that came home. Its countdown shows how far down the list of
    // parties a frame got.
    setPartyInt(between, StepCountdown, 10);
    GuildParty& second = Party(6, 9);
    setPartyInt(second, PendingResult, 3);
    // Found materials are gathered per party and paid into the player's stock when the party's
    // result is reported.
    world.addFoundMaterial(2, 17);
    world.addFoundMaterial(2, 17);
    world.addFoundMaterial(2, 400);  // outside the table: ignored

    world.tickParties();
    EXPECT_EQ(world.resultParty, 2);
    EXPECT_EQ(world.resultNotDefeat, 1);
    EXPECT_EQ(world.resultNotCalledHome, 1);
    EXPECT_EQ(app.sceens[25].openRequest, 1);
    EXPECT_EQ(partyInt(first, PendingResult), 0);
    // The frame stopped at party 2, so party 3 did not count down and party 6 keeps its result for
    // later.
    EXPECT_EQ(partyInt(between, StepCountdown), 10);
    EXPECT_EQ(partyInt(second, PendingResult), 3);
    std::int32_t count;
    // A material record is raw bytes: a 32-bit count in the first four, then a flag byte that is
    // set once the material is owned. Copying the count avoids reading an int through a byte
    // pointer.
    std::memcpy(&count, app.player.materials[17], sizeof count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(app.player.materials[17][4], 1);

    world.tickParties();
    EXPECT_EQ(world.resultParty, 6);
    EXPECT_EQ(world.resultNotDefeat, 1);
    EXPECT_EQ(world.resultNotCalledHome, 0);
    // With party 2 already reported, this frame passes party 3, counts it down once, and stops at
    // party 6.
    EXPECT_EQ(partyInt(between, StepCountdown), 9);
}

TEST_F(WorldTick, MenusAndThePauseStopTheWorld)
{
    struct Case {
        // An open item stops the world unless the limiter option is 1; menu 4 stops it even then,
        // and so does the pause byte.
        int item, menu, limiter;
        bool pause, runs;
    } const cases[] = {
        {0, 0, 0, false, true}, {1, 0, 0, false, false}, {1, 0, 1, false, true},
        {1, 4, 1, false, false}, {0, 0, 1, true, false},
    };
    GuildParty& g = Party(5, 8);
    g.floor = 1;
    g.state = 2;
    for (Case c : cases) {
        app.sceens[7].item = c.item;
        app.sceens[7].menu = c.menu;
        app.system.option208 = c.limiter;
        world.pauseByte = c.pause;
        // Ten frames are far from a step, so a running world shows as a plain 9 and the expedition
        // is not called.
        setPartyInt(g, StepCountdown, 10);
        world.tickParties();
        EXPECT_EQ(partyInt(g, StepCountdown), c.runs ? 9 : 10) << c.item << c.menu << c.limiter << c.pause;
    }
    // The menu and the pause from the last case are lifted first, so the flag is the one thing
    // left that can hold the world.
    app.sceens[7].item = 0;
    world.pauseByte = 0;
    app.player.gameFlags[196] = 0;
    world.tickParties();
    EXPECT_EQ(partyInt(g, StepCountdown), 10);
}

TEST_F(WorldTick, MotivationDrawsOnlyAboveTheTarget)
{
    GuildParty& g = Party(2, 5);
    g.members[1] = 6;
    g.members[2] = -1;  // an empty place takes no part
    GuildMember above(app.player.members[5]);
    // This member stands at 100, above the target, and so draws once with bound 100 to decide on a
    // change.
    above.set(GuildMember::WorkCount, 2);  // target 80
    GuildMember below(app.player.members[6]);
    below.set(GuildMember::Motivation, 50);
    below.set(GuildMember::WorkCount, 0);
    std::vector<int> bounds;
    setGameRandomLog(&bounds);
    world.tickParties();
    // One draw for two members: the one below the target rises without using the random generator.
    // An added draw would shift every later random result.
    EXPECT_EQ(bounds, std::vector<int>{100});
    EXPECT_EQ(below.get(GuildMember::Motivation), 51);
    // Field 620 is the member's wait before the next rise, loaded again to 10 once motivation has
    // gone up by one.
    EXPECT_EQ(below.get(620), 10);
}

TEST_F(WorldTick, ARestockDrawsFiveTimesPerEmptySlot)
{
    app.player.gameFlags[197] = 1;
    // The time to the next restock depends on the motivation of party 1.
    setPartyInt(app.player.parties[1], partyfields::Motivation, 90);
    std::vector<int> bounds;
    setGameRandomLog(&bounds);
    world.restockShop();
    // No sweets record is in use here, so each of the six slots uses up its five tries: 6 * 5 = 30
    // draws with bound 25.
    EXPECT_EQ(bounds, std::vector<int>(30, 25));
    // The countdown starts again even though nothing was placed: 300 steps of 60 frames.
    EXPECT_EQ(Value(1684), 60 * 300);
}

TEST_F(WorldTick, ARestockPlacesOneSweetsAndNamesTheKeeper)
{
    // Record 0 stays unused, since 0 in a slot means the slot is empty.
    for (int s = 1; s < UnitSweetsTable::Count; ++s) {
        app.sweets.records[s].used = 1;
        app.sweets.records[s].name = "cake";
    }
    app.player.gameFlags[197] = 1;
    // The sweets number comes first and the slot second, so this fills slot 0 and makes slot 1 the
    // first empty one.
    world.setSweetsSlot(4, 0);
    app.player.quest(54)[1] = 1;
    std::vector<int> bounds;
    setGameRandomLog(&bounds);
    world.restockShop();
    ASSERT_GE(bounds.size(), 2u);
    // At most five tries for the slot and one draw for the keeper. A try that hits the unused
    // record 0 is repeated, so the number of draws varies.
    EXPECT_LE(bounds.size(), 6u);
    EXPECT_EQ(bounds.back(), 100);
    bounds.pop_back();
    EXPECT_EQ(bounds, std::vector<int>(bounds.size(), 25));
    EXPECT_TRUE(world.sweetsUsable(world.sweetsSlot(1)));
    // The restock ends after placing one, so the next empty slot stays empty.
    EXPECT_EQ(world.sweetsSlot(2), 0);
    EXPECT_EQ(partyInt(app.player.parties[1], 340), 6);
}

TEST_F(WorldTick, TheSweetsDrawsTopValueIsNeverTaken)
{
    for (int s = 0; s < UnitSweetsTable::Count; ++s) {
        app.sweets.records[s].used = 1;
    }
    EXPECT_TRUE(world.sweetsUsable(24));
    // Every record is marked used, so the refusal comes from the number itself. A draw with bound
    // 25 gives 0 to 24.
    EXPECT_FALSE(world.sweetsUsable(25));
}

TEST_F(WorldTick, DepartureSetsThePartyOut)
{
    GuildParty& g = Party(4, 7);
    GuildMember(app.player.members[7]).set(GuildMember::Level, 12);
    setPartyInt(g, Policy, 1);
    setPartyInt(g, QuestVictories, 5);
    // Names the quest about to be started, which is what lets the five victories carry over.
    setPartyInt(g, RetryQuest, 1);
    app.player.deepestFloor() = 3;
    // Party 4 already holds the second viewed place, so the first and third must stay free.
    app.player.gameValues[(1332 - 1008) / 4] = 4;
    setPartyInt(g, partyfields::MapDrawnX, 64);
    setPartyInt(g, partyfields::BossNoticeGiven, 1);
    app.player.gameFlags[180] = 1;
    app.quests.records[1].bossNotice = 1;
    world.sendPartyOnQuest(4, 1);
    EXPECT_EQ(g.state, 2);
    EXPECT_EQ(partyInt(g, partyfields::MapDrawnX), 7 * 32);  // placed afresh at the entry
    EXPECT_EQ(partyInt(g, partyfields::BossNoticeGiven), 0);
    EXPECT_EQ(app.player.gameFlags[180], 0);
    EXPECT_EQ(app.quests.records[1].bossNotice, 0);
    EXPECT_EQ(g.quest, 1);
    EXPECT_EQ(partyInt(g, partyfields::Order), 2);
    EXPECT_EQ(partyInt(g, QuestVictories), 5);
    EXPECT_EQ(partyInt(g, RestCountdown), 900);
    EXPECT_EQ(GuildMember(app.player.members[7]).get(GuildMember::WorkCount), 1);
    // Member field 376 takes the level held at departure.
    EXPECT_EQ(GuildMember(app.player.members[7]).get(376), 12);
    // Offset 1612 counts departures; refused ones leave it alone.
    EXPECT_EQ(Value(1612), 1);
    // Cells are indexed row first, so [9][7] is the entry at column 7. The party sees it on
    // arrival, and it gets floor 1's full time.
    EXPECT_EQ(app.dungeon.floors[1].cells[9][7].seenTimer, 5400);
    // Only free viewed places take it, and only when no other holds it.
    EXPECT_EQ(Value(1328), 0);
    EXPECT_EQ(Value(1336), 0);
    EXPECT_EQ(world.pauseByte, 0);
}

// A party that searched its goal floor past 300 steps and came home sets out
// again counting from 0: the old count would send it home from a quest whose
// start is its goal at its first step there.
TEST_F(WorldTick, ADepartureCountsTheStepsSinceDescentAfresh)
{
    GuildParty& g = Party(4, 7);
    setPartyInt(g, partyfields::StepsSinceDescent, 450);
    app.player.deepestFloor() = 1;
    world.sendPartyOnQuest(4, 1);
    ASSERT_EQ(g.state, 2);
    EXPECT_EQ(partyInt(g, partyfields::StepsSinceDescent), 0);
}

TEST_F(WorldTick, TheDepartureTakesOrderVictoriesAndViewedPlaces)
{
    struct Case {
        int policy, orderBefore, order;
        // Victories stay at 7 when retryQuest is the quest being started, here 1; 9 and 0 do not
        // match and reset them.
        int retryQuest, victories;
        // The party takes the first place holding 0, unless one already holds it: {3, 0, 0}
        // becomes {3, 4, 0}, {0, 4, 0} stays. With no free place nobody is pushed out.
        std::int32_t viewedBefore[3], viewed[3];
    } const cases[] = {
        {0, 5, 0, 1, 7, {0, 0, 0}, {4, 0, 0}},
        {1, 5, 2, 9, 0, {3, 0, 0}, {3, 4, 0}},
        {2, 5, 1, 0, 0, {0, 4, 0}, {0, 4, 0}},
        {3, 5, 5, 1, 7, {3, 5, 0}, {3, 5, 4}},  // an unknown policy keeps the order
        {-1, 6, 6, 1, 7, {3, 5, 6}, {3, 5, 6}},
    };
    for (Case const& c : cases) {
        GuildParty& g = Party(4, 7);
        // The case before left the party in the dungeon, and a party that is not idle is refused.
        g.state = 0;
        g.floor = 0;
        setPartyInt(g, Policy, c.policy);
        setPartyInt(g, partyfields::Order, c.orderBefore);
        setPartyInt(g, RetryQuest, c.retryQuest);
        setPartyInt(g, QuestVictories, 7);
        for (int v = 0; v < 3; ++v) {
            Value(1328 + 4 * static_cast<std::size_t>(v)) = c.viewedBefore[v];
        }
        app.player.deepestFloor() = 1;
        // Leftover finds must be dropped at departure, or they would be added to the coming
        // trip's.
        world.addFoundMaterial(4, 12);
        world.sendPartyOnQuest(4, 1);
        ASSERT_EQ(g.state, 2) << c.policy;
        EXPECT_EQ(partyInt(g, partyfields::Order), c.order) << c.policy;
        EXPECT_EQ(partyInt(g, QuestVictories), c.victories) << c.policy;
        EXPECT_EQ(partyInt(g, RetryQuest), 1) << c.policy;
        for (int v = 0; v < 3; ++v) {
            EXPECT_EQ(Value(1328 + 4 * static_cast<std::size_t>(v)), c.viewed[v]) << c.policy << " " << v;
        }
        EXPECT_TRUE(world.foundMaterials(4).empty()) << c.policy;
    }
}

TEST_F(WorldTick, ADepartureBeyondTheDeepestFloorPausesTheWorld)
{
    // Floor 30 is deeper than the 3 reached so far, which is what triggers the pause and the help
    // line. The departure itself still goes through.
    Quest(2, 30);
    Party(4, 7);
    app.player.deepestFloor() = 3;
    world.sendPartyOnQuest(4, 2);
    EXPECT_EQ(world.pauseByte, 1);
    EXPECT_EQ(app.helpLine.shown, 1);
    EXPECT_EQ(Value(1328), 4);
    EXPECT_EQ(app.player.parties[4].floor, 30);
}

TEST_F(WorldTick, PartiesThatMayNotGoStayHome)
{
    Quest(3, 0);
    // Set past the helper, which would index the floors with 300, out of their range of 250.
    app.quests.records[3].startFloor = 300;
    GuildParty& g = Party(4, 7);
    Party(1, 9);
    // Outside the quest table, so the call must return before touching a quest record.
    world.sendPartyOnQuest(4, 5000);
    world.sendPartyOnQuest(4, 3);
    world.sendPartyOnQuest(1, 1);  // party 1 waits for its flag
    // A party whose places are all empty has nobody to send.
    g.members[0] = 130;            // outside the guild: an empty place
    world.sendPartyOnQuest(4, 1);
    EXPECT_EQ(g.state, 0);
    EXPECT_EQ(app.player.parties[1].state, 0);
    g.members[0] = 7;
    g.state = 1;  // recovering: only an idle party goes
    world.sendPartyOnQuest(4, 1);
    EXPECT_EQ(g.state, 1);
    // The departure counter shows that every call so far was turned away before it changed
    // anything.
    EXPECT_EQ(Value(1612), 0);
    // A one-time quest already cleared is dropped, retry and all.
    g.state = 0;
    Quest(4, 1).oneTime = 1;
    app.player.quest(4)[1] = 1;
    g.quest = 4;
    setPartyInt(g, RetryQuest, 4);
    world.sendPartyOnQuest(4, 4);
    EXPECT_EQ(g.state, 0);
    EXPECT_EQ(g.quest, 0);
    EXPECT_EQ(partyInt(g, RetryQuest), 0);
    EXPECT_EQ(Value(1612), 0);
}

TEST_F(WorldTick, QuestsOpenByPrerequisitesDepthPartyAndFloor)
{
    QuestRecord& q = Quest(7, 120);
    q.prerequisites[0] = 4;
    q.requiredDepth = 10;
    q.requiredParty = 6;
    // Nothing is met yet. The conditions are then filled together, leaving the floor as the last
    // thing in the way.
    EXPECT_FALSE(world.isQuestAvailable(7));
    app.player.quest(4)[1] = 1;
    app.player.deepestFloor() = 10;
    Party(6, 9);
    EXPECT_FALSE(world.isQuestAvailable(7));  // beyond the first hundred floors
    // Floor 120 lies past the first hundred, which stay closed until this flag is set.
    app.player.gameFlags[39] = 1;
    EXPECT_TRUE(world.isQuestAvailable(7));
    EXPECT_FALSE(world.isQuestAvailable(5000));
    // Record 8 exists but is not in use, unlike 5000, which is outside the table.
    EXPECT_FALSE(world.isQuestAvailable(8));
}

// The refresh as a plain walk of every cell of every floor.
void WalkAllCells(std::vector<DungeonFloor>& floors, int t)
{
    for (int f = 0; f < MainWorld::FloorCount; ++f) {
        int inside = 0, seen = 0;
        for (auto& row : floors[f].cells) {
            for (DungeonCell& cell : row) {
                // The three kinds differ: kind 0 ages by 60 per unit of pace and stops at 0, kind
                // 1, the entries, gets the floor's full time again at each refresh, and other
                // kinds such as the stairs keep their timer.
                if (cell.kind == 0) {
                    cell.seenTimer = cell.seenTimer - 60 * t < 0 ? 0 : cell.seenTimer - 60 * t;
                    if (cell.inside != 0) {
                        ++inside;
                        // Counted after the loss, so a timer of 60 at pace 1 falls to 0 and no
                        // longer counts as seen.
                        seen += cell.seenTimer > 0;
                    }
                } else if (cell.kind == 1) {
                    cell.seenTimer = MainWorld::seenTimerForFloor(f);
                }
            }
        }
        // Without inside cells the division would be 0.0 / 0 and give NaN, so the ratio is set to
        // 0.
        floors[f].exploredRatio = inside > 0 ? static_cast<double>(seen) / inside : 0.0;
    }
}

TEST_F(WorldTick, TheFloorRefreshMatchesAWalkOfEveryCell)
{
    // A few floors with inside regions, entries, stairs and running timers.
    for (int f : {0, 1, 2, 17, 249}) {
        DungeonFloor& floor = app.dungeon.floors[f];
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 100; ++x) {
                DungeonCell& cell = floor.cells[y][x];
                cell.inside = (x < 20 + f % 50 && y < 30) ? 1 : 0;
                // Spreads a few entries and stairs over the grid and leaves the rest as plain
                // cells, so all branches of the walk are taken.
                cell.kind = (x * 7 + y * 3 + f) % 97 == 0 ? 1 : (x + y * 11) % 89 == 0 ? 4 : 0;
                cell.seenTimer = (x * 31 + y * 17 + f) % 5 == 0 ? (x * 131 + y * 71) % 9000 : 0;
            }
        }
        floor.cells[5][5].kind = 0;
        // A timer already below zero must come out as 0 and not count as seen.
        floor.cells[5][5].seenTimer = -40;
    }
    // Copied once the maps are filled, so both sides start from the same cells and differ just in
    // how they are refreshed.
    std::vector<DungeonFloor> reference(app.dungeon.floors, app.dungeon.floors + MainWorld::FloorCount);
    for (int round = 0; round < 40; ++round) {
        // Mixes the refreshes of pace 5 and pace 1, so a timer's end cannot be foretold from one
        // fixed loss.
        int const t = round % 3 == 0 ? 5 : 1;
        // Cells seen between refreshes, as the expedition marks them.
        int const x = (round * 37) % 100, y = (round * 53) % 40;
        for (int f : {1, 17, 3}) {
            world.markCellSeen(f, x, y);
            DungeonCell& cell = reference[f].cells[y][x];
            cell.seenTimer = cell.seenTimer + MainWorld::seenTimerForFloor(f);
        }
        world.refreshFloors(t);
        WalkAllCells(reference, t);
        // Whether a cell is seen holds after every refresh; the running
        // timers' values once settled.
        if (round % 7 == 6) {
            // The world may leave running timers behind their true values between refreshes.
            // Settling writes the values out, which the full comparison of cells below needs.
            world.settleSeenTimers();
        }
        for (int f = 0; f < MainWorld::FloorCount; ++f) {
            DungeonFloor const& mine = app.dungeon.floors[f];
            // Exact equality is fine for these doubles: both sides must divide the same two whole
            // numbers.
            ASSERT_EQ(mine.exploredRatio, reference[f].exploredRatio) << f << " " << round;
            for (int at = 0; at < 100 * 100; ++at) {
                ASSERT_EQ(mine.cells[at / 100][at % 100].seenTimer > 0, reference[f].cells[at / 100][at % 100].seenTimer > 0)
                    << f << " " << round << " " << at;
            }
            if (round % 7 == 6) {
                ASSERT_EQ(std::memcmp(mine.cells, reference[f].cells, sizeof mine.cells), 0) << f << " " << round;
            }
        }
    }
}

// Cells seen again and again (their queue places left behind, and renewed
// once they pile up), a timer at its ceiling, and the maps read afresh
// between refreshes.
TEST_F(WorldTick, TheFloorRefreshHoldsAcrossMarksAndMapsReadAgain)
{
    for (int f : {2, 30}) {
        for (int y = 0; y < 50; ++y) {
            for (int x = 0; x < 50; ++x) {
                DungeonCell& cell = app.dungeon.floors[f].cells[y][x];
                cell.inside = x < 40 ? 1 : 0;
                cell.seenTimer = (x + y) % 3 == 0 ? (x * 13 + y * 7 + f) % 700 : 0;
            }
        }
    }
    // Floor 30 adds 16200 per sighting, so the first mark on this cell already passes INT_MAX.
    app.dungeon.floors[30].cells[9][9].seenTimer = INT_MAX - 100;
    std::vector<DungeonFloor> reference(app.dungeon.floors, app.dungeon.floors + MainWorld::FloorCount);
    auto mark = [&](int f, int x, int y) {
        world.markCellSeen(f, x, y);
        DungeonCell& cell = reference[f].cells[y][x];
        // The sum is made in 64 bits and then cut to INT_MAX, since adding in 32 bits would
        // overflow.
        cell.seenTimer = static_cast<std::int32_t>(
            std::min<long long>(INT_MAX, static_cast<long long>(cell.seenTimer) + MainWorld::seenTimerForFloor(f)));
    };
    for (int round = 0; round < 30; ++round) {
        int const t = round % 4 == 0 ? 5 : 1;
        if (round % 10 == 9) {
            // The old maps as new ones: their timers brought up to date first.
            world.settleSeenTimers();
            // Reading the maps takes the timers in the cells as current. Any loss not yet written
            // out would be forgotten, so settling has to come first.
            world.readMaps();
        }
        // Three patterns per round: a cell renewed again and again, the cell at its ceiling, and a
        // new cell each time.
        mark(30, 5, 5);
        mark(30, 9, 9);
        mark(2, round, 7);
        if (round == 12) {
            // 1500 sightings of 16200 add 24300000, well below the ceiling, so this strains the
            // queue and not the limit.
            for (int i = 0; i < 1500; ++i) {
                mark(30, 6, 6);
            }
        }
        world.refreshFloors(t);
        WalkAllCells(reference, t);
        for (int f : {2, 30}) {
            ASSERT_EQ(app.dungeon.floors[f].exploredRatio, reference[f].exploredRatio) << f << " " << round;
        }
    }
    world.settleSeenTimers();
    for (int f : {2, 30}) {
        EXPECT_EQ(std::memcmp(app.dungeon.floors[f].cells, reference[f].cells, sizeof reference[f].cells), 0) << f;
    }
}

// Maps made anew, as a new game or a load makes them, over lists with cells
// queued, timers not yet taken and entries elsewhere: the refresh follows the
// new maps alone.
TEST_F(WorldTick, NewMapsLeaveNothingOfTheOldLists)
{
    for (int f = 0; f < MainWorld::FloorCount; ++f) {
        DungeonFloor& floor = app.dungeon.floors[f];
        floor.size = 20 + f % 70;
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 100; ++x) {
                DungeonCell& cell = floor.cells[y][x];
                // With every cell inside, stale list entries would show at once in the explored
                // ratio.
                cell.inside = 1;
                cell.kind = (x * 3 + y * 5 + f) % 83 == 0 ? 1 : 0;
                // Multiples of 60 run out exactly on a refresh, which tests the edge between 1 and
                // 0 left.
                cell.seenTimer = (x + y + f) % 4 == 0 ? 60 * ((x * 7 + y) % 200) : 0;
            }
        }
    }
    for (int round = 0; round < 5; ++round) {
        for (int x = 0; x < 30; ++x) {
            world.markCellSeen(4, x, 6);
        }
        world.refreshFloors(round + 1);
    }
    // Fixes the maps that are drawn, so a failure can be repeated.
    ovkit::SeedRandom(19);
    world.makeMaps();
    // Taken after the new maps are made, so anything the old lists still do to them shows as a
    // difference.
    std::vector<DungeonFloor> reference(app.dungeon.floors, app.dungeon.floors + MainWorld::FloorCount);
    for (int round = 0; round < 200; ++round) {
        int const t = round % 3 == 0 ? 5 : 1;
        for (int f : {0, 4, 60, 249}) {
            int const x = (round * 7) % 20, y = (round * 3) % 20;
            world.markCellSeen(f, x, y);
            DungeonCell& cell = reference[f].cells[y][x];
            cell.seenTimer = cell.seenTimer + MainWorld::seenTimerForFloor(f);
        }
        world.refreshFloors(t);
        WalkAllCells(reference, t);
        for (int f = 0; f < MainWorld::FloorCount; ++f) {
            ASSERT_EQ(app.dungeon.floors[f].exploredRatio, reference[f].exploredRatio) << f << " " << round;
        }
    }
    world.settleSeenTimers();
    for (int f = 0; f < MainWorld::FloorCount; ++f) {
        ASSERT_EQ(std::memcmp(app.dungeon.floors[f].cells, reference[f].cells, sizeof reference[f].cells), 0) << f;
    }
}

TEST_F(WorldTick, AFloorWithoutInsideCellsHasExploredNothing)
{
    world.refreshFloors(1);
    EXPECT_EQ(app.dungeon.floors[0].exploredRatio, 0.0);
    EXPECT_FALSE(std::isnan(app.dungeon.floors[100].exploredRatio));
}

TEST_F(WorldTick, SeenTimersSaturate)
{
    DungeonCell& cell = app.dungeon.floors[40].cells[2][3];
    cell.seenTimer = INT_MAX - 5;
    world.markCellSeen(40, 3, 2);
    // Floor 40 adds 4 * 5400 = 21600, which would pass INT_MAX by far; the timer stops at the
    // limit.
    EXPECT_EQ(cell.seenTimer, INT_MAX);
    // Taking 5 * 60 = 300 off this value in 32 bits would wrap to a large positive timer and make
    // the cell look freshly seen.
    cell.seenTimer = INT_MIN + 5;
    world.refreshFloors(5);
    EXPECT_EQ(cell.seenTimer, 0);
    world.markCellSeen(40, 100, 2);  // outside the grid: nothing
    cell.kind = 4;
    world.markCellSeen(40, 3, 2);
    // Seeing a kind 4 cell, the stairs, is noted in the player's own record of the floor.
    EXPECT_EQ(app.player.floors[40][0], 1);
}

TEST_F(WorldTick, TheWorldFrameRunsItsStepsInOrder)
{
    std::vector<std::string> steps;
    // These flags are used up by the frame: it clears 147 and 161, and the later frames no longer
    // begin with the music choice.
    app.player.gameFlags[147] = 1;
    app.player.gameFlags[161] = 1;
    app.player.gameFlags[39] = 1;
    world.chooseBgm = [&] { steps.push_back("bgm"); };
    world.fadeBgm = [&] { steps.push_back("fade"); };
    world.requestNameInput = [&] { steps.push_back("name"); };
    world.runInstantBattle = [&](int) { steps.push_back("battle"); };
    world.raiseStageEvents = [&] { steps.push_back("stage"); };
    // The return value steers the frame: true ends it right after this check.
    world.checkMissingUnits = [&] { steps.push_back("missing"); return false; };
    world.checkNewMembers = [&] { steps.push_back("members"); };
    world.checkStoryFlagEvent = [&] { steps.push_back("story"); };
    world.raiseFloorEvent = [&] { steps.push_back("floor"); return false; };
    world.checkQuestUnlocks = [&] { steps.push_back("quests"); };
    world.updateWorld();
    EXPECT_EQ(steps, (std::vector<std::string>{"bgm", "fade", "name", "stage", "missing", "members", "story", "floor",
                                               "quests"}));
    EXPECT_EQ(app.player.gameFlags[147], 0);
    EXPECT_EQ(app.player.gameFlags[161], 0);
    EXPECT_EQ(app.system.flag4015, 1);
    // A battle the tick left runs before the parties; a missing unit ends the frame.
    steps.clear();
    world.battleActive = 1;
    world.checkMissingUnits = [&] { steps.push_back("missing"); return true; };
    world.updateWorld();
    EXPECT_EQ(steps, (std::vector<std::string>{"fade", "name", "battle", "stage", "missing"}));
    // A floor event that plays holds the quest unlocks for a second.
    steps.clear();
    world.battleActive = 0;
    world.checkMissingUnits = [] { return false; };
    world.raiseFloorEvent = [&] { steps.push_back("floor"); return true; };
    // The floor event and the quest unlocks are looked at when this timer is at 0, so it is
    // cleared to make them due in this frame.
    world.reevaluationTimer = 0;
    world.updateWorld();
    // The new missing-unit hook records nothing, which is why its step is absent from this list
    // though it still runs.
    EXPECT_EQ(steps, (std::vector<std::string>{"fade", "name", "stage", "members", "story", "floor"}));
    EXPECT_EQ(world.reevaluationTimer, 60);
    steps.clear();
    world.updateWorld();
    // The timer is still running down from 60, so neither the floor event nor the quest unlocks
    // get their turn.
    EXPECT_EQ(steps, (std::vector<std::string>{"fade", "name", "stage", "members", "story"}));
}

TEST_F(WorldTick, CountdownsAndSeenTimersFollowTheSpeed)
{
    struct Case {
        // All follow from the frames per step: times 1 for a step, 3 for recovery, 6 for a battle,
        // 300 for the shop. At option 2 that is 12, 36, 72 and 3600. The seen-timers lose 60 times
        // the pace, so 300 at pace 5.
        int option, framesPerStep, step, recovery, battle, shop, seenLoss;
    } const cases[] = {
        {0, 60, 60, 180, 360, 18000, 60},
        {1, 20, 20, 60, 120, 6000, 180},
        {2, 12, 12, 36, 72, 3600, 300},
    };
    GuildParty& resting = Party(2, 5);
    GuildParty& walking = Party(3, 6);
    GuildParty& fighting = Party(4, 7);
    setPartyInt(app.player.parties[1], partyfields::Motivation, 90);  // the shop's pace
    app.player.gameFlags[197] = 1;
    // Party 4 alone meets an enemy, so one tick shows the walking and the battle countdown side by
    // side.
    world.stepParty = [&](int p) { setPartyInt(app.player.parties[p], Encounter, p == 4 ? 12 : 0); };
    DungeonCell& cell = app.dungeon.floors[3].cells[4][4];
    for (Case c : cases) {
        app.system.option204 = c.option;
        for (GuildParty* g : {&walking, &fighting}) {
            g->floor = 1;
            g->state = 2;
        }
        for (GuildParty* g : {&resting, &walking, &fighting}) {
            setPartyInt(*g, StepCountdown, 0);
        }
        setPartyInt(resting, RestCountdown, 900);
        Value(1684) = 0;
        // Makes the floor refresh due in this very tick.
        world.floorRefreshCountdown = 0;
        world.battleActive = 0;
        cell.seenTimer = 10000;
        // The cell was changed directly, behind the world's lists, so they must be built again for
        // the refresh to know its timer.
        world.readMaps();
        world.tickParties();
        EXPECT_EQ(world.framesPerStep(), c.framesPerStep);
        EXPECT_EQ(partyInt(walking, StepCountdown), c.step) << c.option;
        EXPECT_EQ(partyInt(resting, StepCountdown), c.recovery) << c.option;
        EXPECT_EQ(partyInt(fighting, StepCountdown), c.battle) << c.option;
        EXPECT_EQ(Value(1684), c.shop) << c.option;
        // The refresh may have noted the loss without writing it to the cell yet.
        world.settleSeenTimers();
        EXPECT_EQ(cell.seenTimer, 10000 - c.seenLoss) << c.option;
        // The rest counts recovery ticks: the same per tick at every speed.
        EXPECT_EQ(partyInt(resting, RestCountdown), 840) << c.option;
    }
}

TEST_F(WorldTick, APendingResultOpensTheResultScreenWithItsFlags)
{
    struct Case {
        // Result 2 clears the not-defeat flag and 3 the not-called-home flag. Other nonzero
        // values, negative ones too, open the screen with both flags set.
        int result;
        std::uint8_t notDefeat, notCalledHome;
    } const cases[] = {{1, 1, 1}, {2, 0, 1}, {3, 1, 0}, {4, 1, 1}, {-1, 1, 1}};
    GuildParty& g = Party(7, 10);
    for (Case c : cases) {
        setPartyInt(g, PendingResult, c.result);
        setPartyInt(g, StepCountdown, 0);
        world.resultParty = 0;
        app.sceens[25].openRequest = 0;
        Value(1684) = 5;
        world.tickParties();
        EXPECT_EQ(world.resultParty, 7) << c.result;
        EXPECT_EQ(world.resultNotDefeat, c.notDefeat) << c.result;
        EXPECT_EQ(world.resultNotCalledHome, c.notCalledHome) << c.result;
        EXPECT_EQ(partyInt(g, PendingResult), 0) << c.result;
        EXPECT_EQ(app.sceens[25].openRequest, 1) << c.result;
        // The party itself waits for the next frame; the shop does not.
        EXPECT_EQ(partyInt(g, StepCountdown), 0) << c.result;
        EXPECT_EQ(Value(1684), 4) << c.result;
    }
}

TEST_F(WorldTick, TheRestockWaitsForItsCountdownAnOpenShopAndAnEmptySlot)
{
    struct Case {
        int countdown;
        bool open;
        int fullSlots;
        std::vector<int> bounds;
        int countdownAfter;
    } const cases[] = {
        {5, true, 0, {}, 4},
        {0, false, 0, {}, 0},
        {0, true, 6, {}, 0},
        {0, true, 5, {25, 25, 25, 25, 25}, 18000},
    };
    setPartyInt(app.player.parties[1], partyfields::Motivation, 90);
    for (Case const& c : cases) {
        Value(1684) = c.countdown;
        app.player.gameFlags[197] = c.open;
        for (int slot = 0; slot < MainWorld::ShopSlots; ++slot) {
            world.setSweetsSlot(slot < c.fullSlots ? 3 : 0, slot);
        }
        std::vector<int> bounds;
        setGameRandomLog(&bounds);
        world.restockShop();
        // The vector ends with this pass of the loop, so the log must let go of it here.
        setGameRandomLog(nullptr);
        EXPECT_EQ(bounds, c.bounds) << c.countdown << c.open << c.fullSlots;
        EXPECT_EQ(Value(1684), c.countdownAfter) << c.countdown << c.open << c.fullSlots;
    }
}

TEST_F(WorldTick, TheSecondKeeperIsDrawnOnlyAfterQuest54)
{
    for (int s = 1; s < UnitSweetsTable::Count; ++s) {
        app.sweets.records[s].used = 1;
        app.sweets.records[s].name = "cake";
    }
    setPartyInt(app.player.parties[1], partyfields::Motivation, 90);
    ovkit::SeedRandom(54);
    for (bool cleared : {false, true}) {
        app.player.quest(54)[1] = cleared;
        // Empties the slot the first case filled, so both cases place into slot 0.
        world.setSweetsSlot(0, 0);
        Value(1684) = 0;
        app.player.gameFlags[197] = 1;
        std::vector<int> bounds;
        setGameRandomLog(&bounds);
        world.restockShop();
        setGameRandomLog(nullptr);
        ASSERT_FALSE(bounds.empty());
        EXPECT_EQ(std::count(bounds.begin(), bounds.end(), 100), cleared ? 1 : 0);
        // The keeper is drawn last, after the sweets. Before the quest is cleared there is no such
        // draw, and the first keeper is named.
        EXPECT_EQ(bounds.back(), cleared ? 100 : 25);
        MessageLogLine const& line = app.logs.logs[MessageLogSet::WorldLog].lines[0];
        if (!cleared) {
            EXPECT_EQ(line.head, "ちさとちゃん");
        } else {
            EXPECT_TRUE(line.head == "ちさとちゃん" || line.head == "ルミナさん") << line.head;
        }
        EXPECT_EQ(line.tail, "がcakeを店に並べました。");
        EXPECT_NE(world.sweetsSlot(0), 0);
        EXPECT_EQ(Value(1684), 18000);
    }
}

TEST_F(WorldTick, TheDepartureQueuesFlag147OnlyWhenTheMembersMeetAndItsEventPlays)
{
    LoadEvents({700, 5563});
    struct Case {
        // A required unit other than 0 becomes the first member of party record 8, which the quest
        // then asks for. Unit 33 is not among those sent out.
        int departEvent, requiredUnit;
        bool playedBefore;
        std::vector<std::string> queued;
    } const cases[] = {
        {700, 0, false, {"SYSTEM", "SETFLG 147", "SYSTEM"}},
        {700, 33, false, {"SYSTEM"}},  // the members do not meet: not even played
        {701, 0, false, {"SYSTEM"}},   // no such event
        {700, 0, true, {"SYSTEM"}},    // played in this game already
    };
    for (Case const& c : cases) {
        QuestRecord& q = Quest(1, 1);
        q.departEvent = c.departEvent;
        q.requiredParty = c.requiredUnit != 0 ? 8 : 0;
        app.parties.records[8].members[0] = c.requiredUnit;
        app.player.eventDone[700] = c.playedBefore;
        // Event 5563 plays at each of these departures and accounts for the last SYSTEM entry, so
        // its mark is cleared for each case.
        app.player.eventDone[5563] = 0;
        app.events.queue.clear();
        GuildParty& g = Party(4, 7);
        g.state = 0;
        g.floor = 0;
        world.sendPartyOnQuest(4, 1);
        EXPECT_EQ(g.state, 2) << c.departEvent << " " << c.requiredUnit;
        EXPECT_EQ(Queued(), c.queued) << c.departEvent << " " << c.requiredUnit;
        // Marked when it was played now or before; a departure that does not meet the conditions
        // must not use the event up.
        EXPECT_EQ(app.player.eventDone[700], c.departEvent == 700 && (c.requiredUnit == 0 || c.playedBefore));
        // The flag is set when the message window reaches it.
        EXPECT_EQ(app.player.gameFlags[147], 0);
    }
}

TEST_F(WorldTick, LowMotivationAtTheBasePlaysItsEventAndOpensTheShop)
{
    LoadEvents({8970});
    struct Case {
        // The event needs flag 122, a party other than 1 and a member below 80; the rows after the
        // first each break one of these.
        int flag122, party, motivation;
        bool plays;
    } const cases[] = {{1, 2, 79, true}, {1, 2, 80, false}, {0, 2, 50, false}, {1, 1, 50, false}};
    for (Case c : cases) {
        app.player.gameFlags[122] = static_cast<std::uint8_t>(c.flag122);
        app.player.gameFlags[197] = 0;
        app.player.eventDone[8970] = 0;
        Value(1684) = 0;
        GuildParty& g = Party(c.party, 5);
        GuildMember member(app.player.members[5]);
        member.set(GuildMember::Motivation, c.motivation);
        member.set(620, 5);  // below the target, but not rising at this tick
        setPartyInt(g, StepCountdown, 0);
        world.tickParties();
        EXPECT_EQ(member.get(GuildMember::Motivation), c.motivation);
        EXPECT_EQ(app.player.eventDone[8970], c.plays) << c.flag122 << c.party << c.motivation;
        // The event also opens the shop by setting flag 197.
        EXPECT_EQ(app.player.gameFlags[197], c.plays) << c.flag122 << c.party << c.motivation;
        // Set to 60 steps' frames, then counted by the shop in the same tick.
        EXPECT_EQ(Value(1684), c.plays ? 3599 : 0) << c.flag122 << c.party << c.motivation;
        // Taken out of use so that this party cannot trigger the event in the next case.
        g.inUse = 0;
    }
}

}  // namespace

// The world steps its parties through its own expedition: a party sent out
// walks the floor, and each cell it sees joins the floor refresh's lists.
TEST_F(WorldTick, APartySentOutWalksTheFloorThroughTheWorld)
{
    DungeonFloor& floor = app.dungeon.floors[1];
    floor.used = 1;
    floor.size = 10;
    floor.stairsColumn = 2;
    floor.stairsRow = 2;
    floor.lastCommon = -1;
    floor.lastRare = -1;
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            floor.cells[y][x] = DungeonCell{0, 0, 1, 0};
        }
    }
    floor.cells[9][7].kind = 1;
    floor.cells[2][2].kind = 4;
    // The goal lies deeper than the start, so the party has a reason to walk on towards the
    // stairs.
    app.quests.records[1].goalFloor = 5;
    app.player.deepestFloor() = 1;  // else the departure pauses the world
    GuildParty& g = Party(4, 7);
    world.refreshFloors(1);  // the lists are built before the walk
    world.sendPartyOnQuest(4, 1);
    ASSERT_EQ(g.state, 2);
    // At 60 frames a step this is time for about fifty steps. The step hook is left alone, so the
    // real expedition moves the party.
    for (int frame = 0; frame < 3000; ++frame) {
        world.tickParties();
    }
    EXPECT_TRUE(g.cellX != 7 || g.cellY != 9);
    // Every cell the walk saw is in the lists: a refresh from them ages the
    // same cells a walk of the whole floor would.
    world.settleSeenTimers();
    // Copied after settling, or the values would lag behind and the loss measured below would come
    // out too large.
    std::vector<std::int32_t> before;
    for (int at = 0; at < 100; ++at) {
        before.push_back(floor.cells[at / 10][at % 10].seenTimer);
    }
    int seen = 0;
    for (std::int32_t timer : before) {
        seen += timer > 0 ? 1 : 0;
    }
    EXPECT_GT(seen, 2);
    world.refreshFloors(1);
    world.settleSeenTimers();
    for (int at = 0; at < 100; ++at) {
        DungeonCell const& cell = floor.cells[at / 10][at % 10];
        // Entries are renewed and stairs keep their timer, so the loss of 60 is checked on plain
        // cells alone.
        if (cell.kind == 0) {
            EXPECT_EQ(cell.seenTimer, std::max(0, before[static_cast<std::size_t>(at)] - 60)) << at;
        }
    }
}
