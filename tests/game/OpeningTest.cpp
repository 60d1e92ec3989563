// The scripted opening of a new game on the game bench: from the title's new
// game through the prologue party's two battles and the story to the guild
// handed over and named; and games saved during the opening, taken up again
// at their step (the step set in the record as a load would leave it).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DesktopText.h"
#include "GameBench.h"
#include "GuildMember.h"
#include "InterfaceBasePlayer.h"
#include "PlayerHand.h"
#include "SceenMain.h"
#include "TitleMenu.h"
#include "WholeFile.h"

namespace {

constexpr int PrologueParty = 16;

int OpeningStep(GameApplication& app) { return playerfields::getInt(app.player, mainfields::OpeningStep); }
int Level(GameApplication& app, int m) { return GuildMember(app.player.members[m]).get(GuildMember::Level); }

// A new game from the title on the bench, the player clicking (the messages,
// the result screen, the shown battles' turns) and typing the shop's name
// when asked.
class OpeningBench {
public:
    OpeningBench()
    {
        open_ = vun2test::StartAndOpenMenu(bench);
        if (open_ > 0) {
            vun2test::ClickAt(bench, open_ + 4, vun2test::ChoiceX, vun2test::ChoiceY(0));
        }
    }
    bool Started() const { return open_ > 0; }
    GameApplication& App() { return bench.App(); }
    SceenMain& Main() { return static_cast<SceenMain&>(*bench.Screens().screen(SceenIdMain)); }
    bool MainOpen() { return App().sceens[SceenIdMain].active != 0; }

    // One frame; from the new game on drawn only when asked.
    void Frame(bool drawn = false)
    {
        // The title's menu is hit where it was drawn; nothing later needs a picture.
        bench.Screens().drawing = drawn || bench.Frame() < open_ + 6;
        bench.Run(1);
        int const f = bench.Frame();
        vun2test::AnswerTextInput(bench, typed_, "Shop");
        if (f > open_ + 10) {
            hand_.Step(bench, f, Main().battle().shown != 0);
        }
    }

    vun2test::GameBench bench;

private:
    int open_ = -1;
    bool typed_ = false;
    vun2test::PlayerHand hand_;
};

struct ShownBattle {
    int party;
    int enemyParty;
    int levels[3];  // members 7, 1, 2
    bool classesUnlocked;
    int outcome = 0;
};

void WritePng(vun2test::GameBench& bench, std::string const& name)
{
    std::filesystem::create_directories(VUN2_TEST_OUTPUT);
    vun2test::WriteWholeFile(std::string(VUN2_TEST_OUTPUT) + "/" + name, bench.BackScreenPng());
}

TEST(Opening, RunsFromTheNewGameToTheNamedGuild)
{
    OpeningBench run;
    ASSERT_TRUE(run.Started());
    GameApplication& app = run.App();
    InterfaceVunBattle& battle = run.Main().battle();
    std::string const autoSave = run.bench.File("save/save10.dat");

    std::vector<ShownBattle> battles;
    bool wasShown = false;
    bool veteransChecked = false;
    int cycleAtOpen = -1;
    bool worldStood = true;
    bool autoSaved = false;
    int handedOver = -1;  // the frame step 8 was reached in
    int savedAt = -1;
    app.system.autoSave = 1;
    std::vector<int> pictures = {4, 270, 150, 30};  // step 4 after its battle, then W
    while (run.bench.Frame() < 6000 && run.bench.Running() && app.player.gameFlags[194] == 0) {
        int const step = OpeningStep(app);
        int const wait = run.Main().openingWait;
        // The frame that draws step 4's first picture, and those that draw W = 270, 150, 30.
        bool const drawn = run.MainOpen() && battle.shown == 0 && !pictures.empty() &&
                           ((pictures.front() == 4 && step == 4) || (step == 6 && wait == pictures.front() + 1));
        run.Frame(drawn);
        if (drawn) {
            WritePng(run.bench, "opening-" + std::to_string(pictures.front() == 4 ? 300 : pictures.front()) + ".png");
            pictures.erase(pictures.begin());
        }
        if (!run.MainOpen()) {
            continue;
        }
        int const cycle = playerfields::getInt(app.player, playerfields::CyclePosition);
        if (cycleAtOpen < 0) {
            // The world's own switch on from the start: only the opening holds it.
            app.player.gameFlags[196] = 1;
            cycleAtOpen = cycle;
        }
        if (OpeningStep(app) < 8) {
            worldStood = worldStood && cycle == cycleAtOpen;
            autoSaved = autoSaved || std::filesystem::exists(autoSave);
        } else if (handedOver < 0) {
            handedOver = run.bench.Frame();
        }
        if (savedAt < 0 && std::filesystem::exists(autoSave)) {
            savedAt = run.bench.Frame();
        }
        if (battle.shown != 0 && !wasShown) {
            bool const unlocked = playerfields::classUnlocked(app.player, 4) && playerfields::classUnlocked(app.player, 9) &&
                                  playerfields::classUnlocked(app.player, 98);
            battles.push_back({battle.party, battle.enemyParty, {Level(app, 7), Level(app, 1), Level(app, 2)}, unlocked});
            if (!veteransChecked) {
                veteransChecked = true;
                // Equipment in slots 1-3, the recompute, then HP and MP full.
                for (int m : {7, 1, 2}) {
                    GuildMember g(app.player.members[m]);
                    EXPECT_EQ(g.slot(1).itemId, 821) << m;
                    EXPECT_EQ(g.slot(2).itemId, 1221) << m;
                    EXPECT_EQ(g.slot(3).itemId, 1021) << m;
                    EXPECT_GT(g.stat(0), 0);
                    EXPECT_EQ(g.current(0), g.stat(0)) << m;
                    EXPECT_EQ(g.current(1), g.stat(1)) << m;
                }
                GuildMember one(app.player.members[1]);
                EXPECT_EQ(one.statPoints(1), 890 - 40);
                EXPECT_EQ(one.statPoints(5), 890 - 240);
                EXPECT_EQ(GuildMember(app.player.members[7]).skill(0), 721);
                EXPECT_EQ(GuildMember(app.player.members[7]).get(GuildMember::ClassId), 98);
            } else {
                // The beginners: member 1 keeps its parameter-1 points.
                EXPECT_EQ(GuildMember(app.player.members[1]).statPoints(1), 890 - 40);
                EXPECT_EQ(GuildMember(app.player.members[1]).statPoints(5), 0);
                EXPECT_EQ(GuildMember(app.player.members[2]).get(GuildMember::ClassId), 9);
                EXPECT_EQ(GuildMember(app.player.members[7]).skill(0), 0);
            }
        }
        if (battle.shown == 0 && wasShown) {
            battles.back().outcome = playerfields::getInt(app.player, mainfields::BattleOutcome);
        }
        wasShown = battle.shown != 0;
    }
    ASSERT_EQ(app.player.gameFlags[194], 1) << "frame " << run.bench.Frame() << " step " << OpeningStep(app);

    // Both prologue battles of party 16: the veterans win, then the beginners fight.
    ASSERT_EQ(battles.size(), 2u);
    EXPECT_EQ(battles[0].party, PrologueParty);
    EXPECT_EQ(battles[0].enemyParty, 158);
    EXPECT_EQ(battles[0].levels[0], 893);
    EXPECT_EQ(battles[0].levels[1], 890);
    EXPECT_EQ(battles[0].levels[2], 777);
    EXPECT_TRUE(battles[0].classesUnlocked);
    EXPECT_EQ(battles[0].outcome, 1);
    EXPECT_EQ(battles[1].party, PrologueParty);
    EXPECT_EQ(battles[1].enemyParty, 159);
    EXPECT_EQ(battles[1].levels[0], 1);
    EXPECT_EQ(battles[1].levels[1], 1);
    EXPECT_EQ(battles[1].levels[2], 1);
    EXPECT_FALSE(battles[1].classesUnlocked);
    EXPECT_NE(battles[1].outcome, 0);
    EXPECT_TRUE(pictures.empty());

    // The story between them, by the second battle's result, and the name.
    EXPECT_EQ(app.player.eventDone[8959], 1);
    EXPECT_EQ(app.player.eventDone[8966], battles[1].outcome == 1 ? 1 : 0);
    EXPECT_EQ(app.player.eventDone[8967], battles[1].outcome == 1 ? 0 : 1);
    EXPECT_EQ(app.player.eventDone[8968], 1);
    EXPECT_EQ(app.player.eventDone[8980], 1);
    EXPECT_EQ(app.player.gameFlags[146], 0);
    EXPECT_STREQ(reinterpret_cast<char const*>(playerfields::bytes(app.player) + mainfields::ShopName), "Shop");

    // The guild handed over: the list, party 16 emptied, the beginners, the base view.
    EXPECT_EQ(OpeningStep(app), 8);
    for (int slot = 0; slot < mainfields::PartyListCount; ++slot) {
        EXPECT_EQ(run.Main().partyOrderSlot(slot), slot + 1) << slot;
    }
    for (int place = 0; place < 6; ++place) {
        EXPECT_EQ(app.player.parties[PrologueParty].members[place], 0) << place;
    }
    EXPECT_EQ(app.player.parties[PrologueParty].inUse, 0);
    // The beginners keep what the second battle's result screen moved into their levels.
    for (int m : {1, 2, 7}) {
        if (battles[1].outcome == 1) {
            EXPECT_GT(Level(app, m), 1) << m;
        } else {
            EXPECT_EQ(Level(app, m), 1) << m;
        }
    }
    EXPECT_EQ(app.player.mainScreenMode(), 0);

    // The world stood through the opening and nothing was saved for it.
    EXPECT_TRUE(worldStood);
    EXPECT_FALSE(autoSaved);
    // The first world frame after the hand-over saves.
    EXPECT_EQ(savedAt, handedOver + 1);
    // The world goes on once the guild is open.
    for (int i = 0; i < 30; ++i) {
        run.Frame();
    }
    EXPECT_NE(playerfields::getInt(app.player, playerfields::CyclePosition), cycleAtOpen);
    EXPECT_EQ(run.bench.Finish(), 0);
}

// Games saved during the opening and loaded again, one after the other in
// one game: the step (and the last battle's result) written into the record
// as a load leaves it, the main screen's own state as it stands.
TEST(Opening, TakesASavedOpeningUpAtItsStep)
{
    OpeningBench run;
    ASSERT_TRUE(run.Started());
    GameApplication& app = run.App();
    InterfaceVunBattle& battle = run.Main().battle();
    auto setStep = [&app](int step) { playerfields::setInt(app.player, mainfields::OpeningStep, step); };
    auto runUntil = [&run](auto done) {
        for (int i = 0; i < 800 && run.bench.Running() && !done(); ++i) {
            run.Frame();
        }
        return done();
    };

    // Saved at step 1, after the first battle: no battle is shown, so the
    // story follows at once, then the second battle is made.
    while (!run.MainOpen() && run.bench.Frame() < 1000) {
        setStep(1);
        run.Frame();
    }
    ASSERT_TRUE(run.MainOpen());
    // The story is not read here: what the opening plays is marked played.
    run.bench.HoldEvents();
    std::vector<int> steps;
    bool shownBefore3 = false;
    ASSERT_TRUE(runUntil([&] {
        if (steps.empty() || steps.back() != OpeningStep(app)) {
            steps.push_back(OpeningStep(app));
        }
        shownBefore3 = shownBefore3 || (battle.shown != 0 && OpeningStep(app) < 4);
        return battle.shown != 0;
    }));
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_FALSE(shownBefore3);
    EXPECT_EQ(app.player.eventDone[8959], 1);
    // Step 3 makes the second battle, whether reached or loaded: party 16 of beginners.
    EXPECT_EQ(battle.party, PrologueParty);
    EXPECT_EQ(battle.enemyParty, 159);
    EXPECT_EQ(Level(app, 7), 1);

    // Step 4 plays the story by the last battle's result, also when loaded.
    ASSERT_TRUE(runUntil([&] { return OpeningStep(app) >= 5; }));
    int const result = playerfields::getInt(app.player, mainfields::BattleOutcome);
    EXPECT_EQ(app.player.eventDone[result == 1 ? 8966 : 8967], 1);
    EXPECT_EQ(app.player.eventDone[result == 1 ? 8967 : 8966], 0);
    for (int outcome : {1, 2}) {
        app.player.eventDone[8966] = app.player.eventDone[8967] = 0;
        playerfields::setInt(app.player, mainfields::BattleOutcome, outcome);
        setStep(4);
        ASSERT_TRUE(runUntil([&] { return OpeningStep(app) >= 5; })) << outcome;
        EXPECT_EQ(battle.shown, 0);
        EXPECT_EQ(app.player.eventDone[8966], outcome == 1 ? 1 : 0) << outcome;
        EXPECT_EQ(app.player.eventDone[8967], outcome == 1 ? 0 : 1) << outcome;
    }

    // Saved at step 7: the hand-over keeps the statuses and the list's slots that hold a party.
    SceenMain& main = run.Main();
    for (int slot = 0; slot < mainfields::PartyListCount; ++slot) {
        main.setPartyOrderSlot(slot, 0);
    }
    main.setPartyOrderSlot(0, 5);
    main.setPartyOrderSlot(3, 17);
    app.player.parties[3].members[0] = 30;
    app.player.parties[3].state = 2;
    app.player.parties[3].floor = 4;
    setStep(7);
    ASSERT_TRUE(runUntil([&] { return OpeningStep(app) == 8; }));
    std::vector<int> list;
    for (int slot = 0; slot < 5; ++slot) {
        list.push_back(main.partyOrderSlot(slot));
    }
    EXPECT_EQ(list, (std::vector<int>{5, 2, 3, 17, 5}));
    EXPECT_EQ(main.partyOrderSlot(23), 24);
    EXPECT_EQ(app.player.parties[3].members[0], 0);
    EXPECT_EQ(app.player.parties[3].floor, 0);
    EXPECT_EQ(app.player.parties[3].state, 2);
    EXPECT_EQ(app.player.gameFlags[146], 1);
    app.player.gameFlags[146] = 0;

    // A step no opening has is an opening over: nothing runs, nothing is handed over.
    for (int step : {99, -1}) {
        setStep(step);
        for (int i = 0; i < 20; ++i) {
            run.Frame();
        }
        EXPECT_EQ(OpeningStep(app), step);
        EXPECT_EQ(battle.shown, 0);
        EXPECT_EQ(app.player.gameFlags[146], 0);
    }
    EXPECT_EQ(run.bench.Finish(), 0);
}

}  // namespace
