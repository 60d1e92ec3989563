// The demo story walked from the hand-over (the guild named, event 8980) to
// the point where nothing more happens, by the world's own rules: parties
// join when their story event was told, units go missing once event 301 was
// told, the parties at hand take the quests the world offers, a cleared quest
// reaches its goal floor and plays its clear event, reached floors tell their
// events in floor order. Every party the story brings and every quest the
// game's code counts on is reached so, without the late-game flag 39. At the
// walk's end the victories' rewards make every recipe known and unlock every
// locked class, and every historic party of an achievement is of units that join.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "DemoWorld.h"
#include "GameApplication.h"
#include "GuildMember.h"
#include "InterfaceBasePlayer.h"
#include "InterfaceVunMenu.h"
#include "MainWorld.h"

namespace {

class DemoStoryWalk : public DemoArchive {
protected:
    void SetUp() override
    {
        DemoArchive::SetUp();
        ASSERT_GT(app.load(), 0);
    }

    // What the message window does with the queued entries of the played
    // events: the flag changes; the rest is words.
    void RunQueue()
    {
        for (GadgetEventDetail const& entry : app.events.queue) {
            if (entry.command == "SETFLG" && entry.number >= 0 && entry.number < 1000) {
                app.player.gameFlags[entry.number] = entry.flag;
            }
        }
        app.events.clearQueue();
    }

    void Play(int event)
    {
        app.events.play(event, true, true, false);
        RunQueue();
    }

    void Clear(int quest)
    {
        app.player.quest(quest)[1] = 1;
        QuestRecord const& q = app.quests.records[quest];
        for (int event : {q.bossEvent, q.completeEvent}) {
            if (event > 0) {
                Play(event);
            }
        }
        app.player.deepestFloor() = std::max(app.player.deepestFloor(), std::min(q.goalFloor, 249));
        cleared.insert(quest);
        // The world's next frames at the base: a floor's event 301 is told
        // in the first, the units it takes leave in the second.
        for (int frame = 0; frame < 2; ++frame) {
            world.takeMissingUnits();
            RunQueue();
        }
    }

    // One pass; true when something changed.
    bool Step()
    {
        bool changed = false;
        if (world.takeMissingUnits()) {
            changed = true;
        }
        RunQueue();
        world.takeNewMembers();
        RunQueue();
        for (int p = 1; p < GuildPartyCount; ++p) {
            if (app.player.parties[p].inUse == 1 && joined.insert(p).second) {
                changed = true;
            }
        }
        // A quest the world offers is taken when a party at hand sets out on
        // it by the world's own departure; it comes back at once, the quest done.
        for (int q = 1; q < QuestTable::Count; ++q) {
            if (cleared.count(q) != 0 || !world.isQuestAvailable(q)) {
                continue;
            }
            for (int p : joined) {
                GuildParty& g = app.player.parties[p];
                // Time passes: a party back or just joined is rested.
                if (g.state == 1) {
                    g.state = 0;
                }
                world.sendPartyOnQuest(p, q);
                if (g.state != 2) {
                    continue;
                }
                g.state = 0;
                if (stages && world.pauseByte != 0) {
                    // The player looks, as the notice asks: the stage card of the floor.
                    app.player.mainScreenMode() = 1;
                    world.playStageEvents();
                    app.player.mainScreenMode() = 0;
                    RunQueue();
                    // Deeper floors pause too and change no stage.
                    if (stagesSeen.empty() || stagesSeen.back() != app.player.currentStage()) {
                        stagesSeen.push_back(app.player.currentStage());
                    }
                }
                g.floor = 0;
                world.pauseByte = 0;
                RunQueue();
                Clear(q);
                changed = true;
                break;
            }
        }
        while (world.playFloorEvent()) {
            RunQueue();
            changed = true;
        }
        return changed;
    }

    // The story walked to its end with the stage cards shown (flag 39 set).
    void WalkToTheEnd()
    {
        stages = true;
        Play(8980);
        int passes = 0;
        while (Step()) {
            ASSERT_LT(++passes, 1000);
        }
        ASSERT_EQ(app.player.gameFlags[39], 1);
    }

    // Victories after the walk, each with its reward, until `done` holds or
    // `patience` victories in a row bring nothing new; `count` says how much
    // the rewards have brought so far.
    template <typename Reward, typename Count>
    void WinUntilNothingComes(Reward reward, Count count, int patience)
    {
        int quiet = 0;
        for (int before = count(); quiet < patience; ++quiet) {
            reward();
            app.events.clearQueue();
            if (int const now = count(); now != before) {
                before = now;
                quiet = 0;
            }
        }
    }

    std::unique_ptr<GameApplication, GameApplication::Free> app_ = GameApplication::create();
    GameApplication& app = *app_;
    MainWorld world{app};
    std::set<int> joined;
    std::set<int> cleared;
    bool stages = false;  // the departures' pauses show their stage cards
    std::vector<int> stagesSeen;  // the stages the cards moved to, in order
};

TEST_F(DemoStoryWalk, ReachesEveryStoryPartyAndTheQuestsTheCodeNamesWithoutTheLateFlag)
{
    Play(8980);
    ASSERT_EQ(app.player.gameFlags[196], 1);
    ASSERT_EQ(app.player.gameFlags[121], 1);
    int passes = 0;
    while (Step()) {
        ASSERT_LT(++passes, 1000);
    }
    EXPECT_EQ(app.player.gameFlags[39], 0);
    for (int p : {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17, 18, 19, 20, 21, 23}) {
        EXPECT_EQ(joined.count(p), 1u) << "party " << p;
    }
    for (int p : {2, 14, 22, 24}) {
        EXPECT_EQ(joined.count(p), 0u) << "party " << p;
    }
    for (int q : {1, 3, 4, 6, 8, 17, 20, 22, 37, 38, 39, 40, 43, 45, 54, 76, 77, 78, 93, 95}) {
        EXPECT_EQ(cleared.count(q), 1u) << "quest " << q;
    }
    // Every quest of the first hundred floors is offered to someone: a
    // composition that names a party which never joins would never be.
    for (QuestRecord const& q : app.quests.records) {
        if (q.used != 0 && q.startFloor <= 100) {
            EXPECT_EQ(cleared.count(q.id), 1u) << "quest " << q.id;
        }
    }
    std::string told;
    for (int f = 0; f < DungeonTable::FloorCount; ++f) {
        int const event = app.dungeon.floors[f].event;
        if (event > 0 && app.events.flag(event) == 0) {
            told += " " + std::to_string(f) + ":" + std::to_string(event);
        }
    }
    EXPECT_EQ(told, "") << "floor events never told (floor:event)";
}

// A late quest (past floor 100) ends the game: its clear event sets the
// clear card's flag, shows the card, rolls the staff and goes back to the title.
TEST_F(DemoStoryWalk, ALateQuestsClearEventEndsTheGame)
{
    std::vector<std::string> const ending = {"SETFLG 144", "TITLE", "STAFFROLL", "END"};
    int endings = 0;
    for (QuestRecord const& q : app.quests.records) {
        std::vector<std::string> commands;
        for (GadgetEventDetail const& entry : app.events.entries(q.used != 0 ? q.completeEvent : 0)) {
            if (entry.command == "SETFLG" && entry.number == 144 && entry.flag == 1) {
                commands.push_back("SETFLG 144");
            } else if (entry.command == "TITLE" || entry.command == "STAFFROLL" || entry.command == "END") {
                commands.push_back(entry.command);
            }
        }
        if (commands == ending) {
            ++endings;
            EXPECT_GT(q.startFloor, 100) << "quest " << q.id;
        }
    }
    EXPECT_EQ(endings, 1);
}

// Played with the stage cards the departures' pauses show: the five stages
// come in order (the last sets flag 39, which opens the late quests and lets
// the guild's own party out), the missing units leave their parties when
// event 301 is told and come back as recruits with quest 43, and every unit
// the join rules name becomes recruitable.
TEST_F(DemoStoryWalk, TheStagesTheMissingAndEveryRecruitComeAsPlayed)
{
    stages = true;
    Play(8980);
    int passes = 0;
    while (Step()) {
        ASSERT_LT(++passes, 1000);
    }
    EXPECT_EQ(stagesSeen, (std::vector<int>{1, 2, 3, 4, 5}));
    for (int event : {8956, 8955, 8954, 8953, 8952, 5565}) {
        EXPECT_EQ(app.events.flag(event), 1) << "event " << event;
    }
    EXPECT_EQ(app.player.gameFlags[39], 1);
    EXPECT_EQ(app.events.flag(301), 1);
    EXPECT_EQ(cleared.count(43), 1u);
    for (auto [unit, party] : {std::pair{24, 4}, {62, 11}, {76, 15}}) {
        std::int32_t const* places = app.player.parties[party].members;
        EXPECT_EQ(std::count(places, places + 6, unit), 0) << "unit " << unit;
    }
    for (int unit : {5, 9, 10, 13, 19, 22, 24, 35, 36, 46, 52, 54, 62, 63, 71, 76, 77, 78, 89, 104, 106}) {
        EXPECT_EQ(GuildMember(app.player.members[unit]).get(GuildMember::Recruitable), 1) << "unit " << unit;
    }
    EXPECT_EQ(app.player.gameFlags[198], 1);
}

// The class the player names: any member of the guild may choose class 96
// from the start, and its event asks for the name.
TEST_F(DemoStoryWalk, Class96IsOpenAndItsEventAsksForTheClassName)
{
    Play(8980);
    world.takeNewMembers();
    RunQueue();
    int const m = partyfields::placeMember(app.player.parties[1], 0);
    ASSERT_GT(m, 0);
    InterfaceBasePlayer rules(app);
    int reason = 0;
    EXPECT_TRUE(rules.canTakeClass(m, 96, reason));
    EXPECT_EQ(reason, 1);
    Play(8977);
    EXPECT_EQ(app.player.gameFlags[152], 1);
    world.askForName();
    EXPECT_EQ(app.sceens[SceenIdInput].openRequest, 1);
    EXPECT_EQ(app.textInput.prompt, "『クラスの名前』入力してください");
}

// Every recipe the data holds becomes known by decoding blueprints, one
// victory after another, once the quests that open its rank are cleared; and
// the development list of the deepest floor shows it.
TEST_F(DemoStoryWalk, EveryRecipeBecomesKnownByBlueprintsAndIsListed)
{
    WalkToTheEnd();
    std::set<int> recipes;
    for (int id = 0; id < UnitWeaponTable::WeaponCount; ++id) {
        if (app.weapons.weapons[id].used != 0 && app.weapons.weapons[id].rank >= 1) {
            recipes.insert(id);
        }
    }
    ASSERT_GE(recipes.size(), 100u);
    auto known = [&] {
        return static_cast<int>(std::count_if(recipes.begin(), recipes.end(),
                                               [&](int id) { return menufields::recipeKnown(app.player, id); }));
    };
    // A rank-5 blueprint waits 216 victories, then each one is a 1-in-20 draw.
    WinUntilNothingComes([&] { world.dungeon.decodeBlueprint(); }, known, 2000);
    app.player.deepestFloor() = DungeonTable::FloorCount - 1;
    InterfaceVunMenu menu;
    menu.setup(SceenIdMain, &app);
    int last = -1;
    menu.listDevelopRecipes(last, -1);
    std::set<int> listed;
    for (int i = 0; i <= last; ++i) {
        listed.insert(app.candidates[i].id);
    }
    for (int id : recipes) {
        EXPECT_TRUE(menufields::recipeKnown(app.player, id)) << "recipe " << id << " rank " << app.weapons.weapons[id].rank;
        EXPECT_EQ(listed.count(id), 1u) << "recipe " << id;
    }
}

// Every class that waits to be unlocked comes from the mask book, once the
// story has opened its tier and members of the attributes it asks for have
// grown: the guild's members and its recruits at the highest level.
TEST_F(DemoStoryWalk, EveryLockedClassComesFromTheMaskBook)
{
    WalkToTheEnd();
    for (int m = 1; m < GuildMemberCount; ++m) {
        GuildMember g(app.player.members[m]);
        if (g.get(GuildMember::InGuild) == 1 || g.get(GuildMember::Recruitable) == 1) {
            g.set(GuildMember::InGuild, 1);
            g.set(GuildMember::Level, InterfaceBasePlayer::LevelCap);
        }
    }
    std::set<int> locked;
    for (UnitSettingRecord const& c : app.settings.tables[1]) {
        if (c.used != 0 && c.rank >= 1) {
            locked.insert(c.id);
        }
    }
    ASSERT_GE(locked.size(), 10u);
    auto unlocked = [&] {
        return static_cast<int>(std::count_if(locked.begin(), locked.end(),
                                               [&](int c) { return playerfields::classUnlocked(app.player, c); }));
    };
    // A tier-3 book waits 256 victories; nothing else is drawn.
    WinUntilNothingComes([&] { world.dungeon.findMaskBook(); }, unlocked, 1000);
    for (int c : locked) {
        EXPECT_TRUE(playerfields::classUnlocked(app.player, c)) << "class " << c << " tier " << app.settings.record(1, c)->rank;
    }
}

// An achievement of a historic party's levels counts every unit it lists, so
// each of them is one the story brings to the guild or makes a recruit.
TEST_F(DemoStoryWalk, EveryHistoricPartyOfAnAchievementIsOfUnitsThatJoin)
{
    WalkToTheEnd();
    int checked = 0;
    for (HistoryRecord const& h : app.history.records) {
        if (h.used == 0 || h.kind != 3) {
            continue;
        }
        ASSERT_TRUE(h.party >= 1 && h.party < HistoryTable::PartyCount) << "achievement " << h.id;
        HistoryPartyRecord const& party = app.history.parties[h.party];
        ASSERT_EQ(party.used, 1) << "achievement " << h.id;
        for (int unit : party.units) {
            if (unit == 0) {
                continue;
            }
            ++checked;
            ASSERT_TRUE(unit > 0 && unit < GuildMemberCount) << "achievement " << h.id;
            GuildMember const g(app.player.members[unit]);
            EXPECT_TRUE(g.get(GuildMember::InGuild) == 1 || g.get(GuildMember::Recruitable) == 1)
                << "achievement " << h.id << " (" << h.title << ") unit " << unit;
        }
    }
    EXPECT_GT(checked, 0);
}

}  // namespace
