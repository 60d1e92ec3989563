// The demo story walked from the hand-over (the guild named, event 8980) to
// the point where nothing more happens, by the world's own rules: parties
// join when their story event was told, units go missing once event 301 was
// told, the parties at hand take the quests the world offers, a cleared quest
// reaches its goal floor and plays its clear event, reached floors tell their
// events in floor order. Every party the story brings and every quest the
// game's code counts on is reached so, without the late-game flag 39.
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

}  // namespace
