// A tour of every screen of the game on the bench, on the device road: each
// screen opened the way the player opens it where that is short (clicks at
// the centres of the regions the last frame laid out), its picture written as
// NN-screen-state.png into the tour's folder with a line in its index.md.
// Every picture must show something and differ from the one before it: a
// screen that failed to open shows up as a repeat.
//
// The folder: VUN2_TOUR_DIR, else "tour" in the tests' output folder; the
// software road with VUN2_TOUR_ROAD=software.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "DesktopText.h"
#include "FrameCompare.h"
#include "GameBench.h"
#include "GuildMember.h"
#include "InterfaceBasePlayer.h"
#include "InterfaceVunMenu.h"
#include "MainWorld.h"
#include "MessageBench.h"
#include "PlayerHand.h"
#include "SceenMain.h"
#include "SceenMessage.h"
#include "SceenStaffRoll.h"
#include "SceenVunStageTitle.h"
#include "TitleMenu.h"
#include "WholeFile.h"

using namespace vun2test;

namespace {

// The device road (llvmpipe) unless VUN2_TOUR_ROAD=software asks for the other.
bool SoftwareRoad()
{
    char const* road = std::getenv("VUN2_TOUR_ROAD");
    return road != nullptr && std::string(road) == "software";
}
GameBenchOptions Road()
{
    GameBenchOptions options;
    options.software = SoftwareRoad();
    return options;
}

std::string TourFolder()
{
    char const* folder = std::getenv("VUN2_TOUR_DIR");
    return folder != nullptr && *folder != '\0' ? folder : std::string(VUN2_TEST_OUTPUT) + "/tour";
}

// The pictures of the tour in order, and the index that lists them.
class Album {
public:
    Album() : folder_(TourFolder())
    {
        std::filesystem::create_directories(folder_);
        for (auto const& entry : std::filesystem::directory_iterator(folder_)) {
            if (entry.path().extension() == ".png") {
                std::filesystem::remove(entry.path());
            }
        }
    }
    ~Album()
    {
        std::ofstream index(folder_ + "/index.md");
        index << "# The tour of the game's screens\n\n"
              << "Frames of the game on its test bench (" << (SoftwareRoad() ? "software" : "device")
              << " road), in the order the tour took them.\n\n";
        for (std::string const& line : lines_) {
            index << line << "\n";
        }
    }

    // The back screen as the last frame left it: written when it shows
    // something and is not the picture before again.
    void Take(GameBench const& bench, std::string const& name, std::string const& what)
    {
        ++number_;
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "%02d-", number_);
        std::string const file = prefix + name + ".png";
        PngSpec const frame = bench.BackScreen();
        ASSERT_GT(frame.width, 0) << file;
        EXPECT_GT(Shown(frame), frame.width * frame.height / 1000) << file << " is blank";
        if (!last_.samples.empty()) {
            FrameDifference const difference = CompareFrames(frame, last_, 8);
            EXPECT_TRUE(difference.sizes || difference.pixels * 1000 > frame.width * frame.height)
                << file << " repeats the picture before it";
        }
        WriteWholeFile(folder_ + "/" + file, MakePng(frame));
        lines_.push_back("- [" + file + "](" + file + "): " + what);
        last_ = frame;
    }

private:
    // Pixels unlike the top left one.
    static int Shown(PngSpec const& frame)
    {
        int count = 0;
        for (std::size_t i = 0; i + 2 < frame.samples.size(); i += 3) {
            count += frame.samples[i] != frame.samples[0] || frame.samples[i + 1] != frame.samples[1] ||
                             frame.samples[i + 2] != frame.samples[2]
                         ? 1
                         : 0;
        }
        return count;
    }

    std::string folder_;
    std::vector<std::string> lines_;
    PngSpec last_;
    int number_ = 0;
};

template <class Region>
int CentreX(Region const& r)
{
    return (r.left + r.right) / 2;
}
template <class Region>
int CentreY(Region const& r)
{
    return (r.top + r.bottom) / 2;
}

// A click whose decide the screens see in the last frame run.
void Click(GameBench& bench, int x, int y)
{
    bench.ClickAt(bench.Frame() + 4, x, y);
    bench.Run(4);
}
template <class Region>
void ClickRegion(GameBench& bench, Region const& r)
{
    Click(bench, CentreX(r), CentreY(r));
}
void Hover(GameBench& bench, int x, int y)
{
    bench.MouseMoveAt(bench.Frame() + 2, x, y);
    bench.Run(3);
}

// Runs until `done` holds, at most `frames` frames; whether it came.
template <class Done>
bool RunUntil(GameBench& bench, int frames, Done done)
{
    for (int i = 0; i < frames && bench.Running(); ++i) {
        if (done()) {
            return true;
        }
        bench.Run(1);
    }
    return done();
}

// The title: the loading picture, the curtain, the title open, its menu in
// the selector, and the options and the load screen chosen from it.
void TitleScreens(Album& album)
{
    GameBench bench{Road()};
    ASSERT_TRUE(bench.Start());
    album.Take(bench, "loading", "The loading picture, shown before the tables load.");
    ASSERT_EQ(bench.Run(8), 8);
    album.Take(bench, "title-curtain", "The title's opening: the curtain parting.");
    ASSERT_EQ(bench.Run(FirstTitleFrame + 20 - 8), FirstTitleFrame + 20 - 8);
    album.Take(bench, "title-open", "The title, open and waiting for a click.");
    ClickAt(bench, bench.Frame() + 4);
    ASSERT_GT(RunUntilOpen(bench, SceenIdSelecter), 0);
    Hover(bench, ChoiceX, ChoiceY(1));
    bench.Run(10);
    album.Take(bench, "title-menu", "The title's menu in the selector, its second choice (continue) hovered with its help.");
    Click(bench, ChoiceX, ChoiceY(2));
    ASSERT_GT(RunUntilOpen(bench, SceenIdOption), 0);
    bench.Run(20);
    album.Take(bench, "options", "The options, opened from the title's menu.");
    EXPECT_EQ(bench.Finish(), 0);
}

// Clicks the message window's lines through until it has been shut a while.
void ReadLines(GameBench& bench)
{
    GameApplication& app = bench.App();
    PlayerHand hand;
    int idle = 0;
    ASSERT_TRUE(RunUntil(bench, 3000, [&] {
        hand.Step(bench, bench.Frame(), false);
        idle = app.sceens[SceenIdMessage].active == 0 && app.events.messages.empty() && app.events.queue.empty()
                   ? idle + 1
                   : 0;
        return idle > 30;
    })) << "the message window never shut";
}

// A new game from the title through the scripted opening, the player clicking
// every 20 frames (long presses in the shown battles) as the playthrough does,
// up to the guild handed over; the shop's name is composed by the input
// method. Leaves the bench at the base view with the world's messages held.
class NewGame {
public:
    explicit NewGame(Album& album) : album_(album) {}

    SceenMain& Main() { return static_cast<SceenMain&>(*bench.Screens().screen(SceenIdMain)); }
    MessageWindow& Window()
    {
        return static_cast<SceenMessage&>(*bench.Screens().screen(SceenIdMessage)).window();
    }

    void PlayOpening()
    {
        int const open = StartAndOpenMenu(bench);
        ASSERT_GT(open, 0);
        ClickAt(bench, open + 4, ChoiceX, ChoiceY(0));
        GameApplication& app = bench.App();
        SceenState const& main = app.sceens[SceenIdMain];
        SceenState const& input = app.sceens[SceenIdInput];
        SceenState const& message = app.sceens[SceenIdMessage];
        SceenState const& result = app.sceens[SceenIdVunBattleResult];
        InterfaceVunBattle& battle = Main().battle();
        bool worldOn = false;
        bool composed = false;
        bool typed = false;
        while (bench.Frame() < open + 8000 && bench.Running() && app.player.gameFlags[194] == 0) {
            ASSERT_EQ(bench.Run(1), 1);
            int const f = bench.Frame();
            if (main.active != 0 && !worldOn) {
                // The world's own switch, on from the start: only the opening holds it.
                app.player.gameFlags[196] = 1;
                worldOn = true;
            }
            int const step = playerfields::getInt(app.player, mainfields::OpeningStep);
            std::vector<std::string> const sounds = bench.SoundsStarted(f);
            bool const critical = std::find(sounds.begin(), sounds.end(), "SE 12") != sounds.end();
            if (main.active != 0 && battle.shown == 0 && step == 4) {
                Once("opening", "The opening's first picture: the prologue party on its way.");
            }
            if (message.active != 0 && message.opening == 0 && Window().textComplete) {
                Once("message-prologue", "The message window in the prologue: a speaker's portrait and line.");
            }
            if (battle.shown != 0) {
                if (battle.phase == InterfaceVunBattle::PhaseTurnBegun && battle.turnNumber == 1 &&
                    battle.entrySlideCounter == 0) {
                    Once("battle-turn1", "The battle view at the start of turn 1: the member panels and both sides.");
                }
                if (critical) {
                    Once("battle-critical", "The battle view as a critical hit lands.");
                }
                if (battle.stillCaptured != 0) {
                    Once("battle-victory", "The battle view's victory: the outcome's still.");
                }
            }
            if (result.active != 0 && result.framesSinceOpen == 60) {
                Once("battle-result", "The battle result screen: the victory's experience moving into the levels.");
            }
            if (main.active != 0 && step == 6 && Main().openingWait == 150) {
                Once("opening-card", "The opening's card, fading in over the guild.");
            }
            if (input.active != 0 && input.opening == 0 && !composed) {
                composed = true;
                platform::TestFeedImeClauses(ovkit::GetMainWindow(), {0, 4, 8}, {1, 1, 1, 1, 0, 0, 0, 0});
                PushDesktopComposition(reinterpret_cast<char const*>(u8"星図館です"), 0, 2);
                bench.Run(2);
                Take("name-input", "The shop's name asked through the text input, the input method composing.");
                // The clause committed, then Enter.
                PushDesktopText(reinterpret_cast<char const*>(u8"星図館"));
                bench.KeyAt(bench.Frame() + 6, platform::VK_RETURN, true);
                bench.KeyAt(bench.Frame() + 7, platform::VK_RETURN, false);
                typed = true;
            }
            if (composed) {
                AnswerTextInput(bench, typed);
            }
            if (input.active == 0) {
                hand_.Step(bench, f, battle.shown != 0);
            }
        }
        ASSERT_EQ(app.player.gameFlags[194], 1) << "the guild was never handed over";
        // The hand-over's lines clicked through; the world's later ones held back.
        bench.HoldEvents();
        ReadLines(bench);
    }

    void Take(std::string const& name, std::string const& what) { album_.Take(bench, name, what); }
    // A picture the first time its moment comes.
    void Once(std::string const& name, std::string const& what)
    {
        if (taken_.insert(name).second) {
            Take(name, what);
        }
    }
    bool Taken(std::string const& name) const { return taken_.count(name) != 0; }

    GameBench bench{Road()};

private:
    Album& album_;
    PlayerHand hand_;
    std::set<std::string> taken_;
};

// Right clicks (or decides, for a screen that closes on one) until the screen
// has gone, then frames for the main screen to take its input back.
void CloseScreen(GameBench& bench, int id, bool byDecide = false)
{
    SceenState const& s = bench.App().sceens[id];
    for (int i = 0; i < 4 && s.active != 0; ++i) {
        if (byDecide) {
            Click(bench, 400, 300);
        } else {
            RightClickAt(bench, bench.Frame() + 4);
            bench.Run(4);
        }
        RunUntil(bench, 40, [&] { return s.active == 0; });
    }
    EXPECT_EQ(s.active, 0) << "screen " << id << " stays open";
    bench.Run(10);
}

// Back to the base view's top level.
void BackToTop(GameBench& bench)
{
    SceenState const& main = bench.App().sceens[SceenIdMain];
    for (int i = 0; i < 6 && main.item > 0; ++i) {
        RightClickAt(bench, bench.Frame() + 4);
        bench.Run(4);
    }
    bench.Run(10);
}

// The base view's panels and lists, opened by clicks from its top level, and
// the screens its menu bar opens.
void BaseScreens(NewGame& game)
{
    GameBench& bench = game.bench;
    GameApplication& app = bench.App();
    SceenMain& main = game.Main();
    // The story's buttons: orders, the dungeon view, recruiting; the first
    // party free to set out.
    for (int flag : {39, 122, 129, 198}) {
        app.player.gameFlags[flag] = 1;
    }
    bench.Run(10);

    // A party chosen: its thumbnail and commands; a member: the status panel.
    ClickRegion(bench, main.parties[0]);
    bench.Run(20);
    game.Take("base-party", "The base view with a party chosen: its thumbnail and its commands.");
    ClickRegion(bench, main.thumbnail.units[0]);
    bench.Run(20);
    game.Take("base-member", "A member's status panel: level, points, stats, equipment and class.");
    // Its lists: skills to learn for an empty slot, the stored equipment (a
    // few weapons put into the storage), the classes.
    int const stored[] = {201, 51, 151, 251, 351};
    for (int k = 0; k < 5; ++k) {
        StoredItem entry{};
        entry.item.itemId = stored[k];
        entry.item.experience = 20 * k;
        playerfields::setStoredItem(app.player, k, entry);
    }
    ClickRegion(bench, main.panelRows[7]);
    bench.Run(20);
    game.Take("base-skills", "The skills the member may learn, for an empty skill slot.");
    RightClickAt(bench, bench.Frame() + 4);
    bench.Run(10);
    ClickRegion(bench, main.panelRows[11]);
    bench.Run(10);
    ClickRegion(bench, main.menuBar[4]);
    bench.Run(20);
    game.Take("base-equipment", "The equipment that may go into the member's first slot.");
    RightClickAt(bench, bench.Frame() + 4);
    bench.Run(10);
    RightClickAt(bench, bench.Frame() + 4);
    bench.Run(10);
    ClickRegion(bench, main.panelRows[15]);
    bench.Run(20);
    game.Take("base-classes", "The classes the member may change to.");
    BackToTop(bench);
    // The party's quests, the first one hovered with its details.
    ClickRegion(bench, main.parties[0]);
    bench.Run(10);
    ClickRegion(bench, main.partyButtons[4]);
    bench.Run(10);
    Hover(bench, CentreX(main.listEntries[0]), CentreY(main.listEntries[0]));
    bench.Run(20);
    game.Take("base-quests", "The quests the party may take, the first one's details shown.");
    BackToTop(bench);
    // The party's developments (the story's flag that offers them): the guild
    // master's first word on them read, the recipes known, the first one
    // hovered with the materials it asks for.
    app.player.gameFlags[124] = 1;
    ClickRegion(bench, main.parties[0]);
    bench.Run(10);
    ClickRegion(bench, main.partyButtons[5]);
    bench.Run(10);
    ReadLines(bench);
    Hover(bench, CentreX(main.listEntries[0]), CentreY(main.listEntries[0]));
    bench.Run(20);
    game.Take("base-develop", "The developments the party may start, the first recipe's materials shown.");
    BackToTop(bench);

    // The sweets slots: sweets hovered, then chosen to be given.
    main.setSweetsSlot(1, 0);
    bench.Run(2);
    Hover(bench, CentreX(main.sweetsButtons[0]), CentreY(main.sweetsButtons[0]));
    ClickRegion(bench, main.sweetsButtons[0]);
    bench.Run(10);
    game.Take("base-sweets", "Sweets chosen from the slots, a party to give them to asked for.");
    BackToTop(bench);

    // The orders to every party.
    ClickRegion(bench, main.menuBar[3]);
    bench.Run(20);
    game.Take("base-orders", "The orders to all parties from the menu bar.");
    // A few materials brought home so far.
    for (int m = 1; m <= 6; ++m) {
        menufields::setMaterialCount(app.player, m, 3 * m);
        menufields::markMaterialObtained(app.player, m);
    }
    ClickRegion(bench, main.menuBar[2]);
    bench.Run(20);
    game.Take("base-materials", "The guild's materials, listed from the orders.");
    BackToTop(bench);

    // The screens of the menu bar.
    struct BarScreen {
        int button;
        int id;
        char const* name;
        char const* what;
    };
    BarScreen const screens[] = {
        {1, SceenIdVunHistory, "achievements", "The achievements: the grid of figures and the summary."},
        {2, SceenIdMemo, "memo", "The memo screen: the tips unlocked so far."},
        {5, SceenIdVunPartySetting, "party-setting", "The party setting: names, move policies, aggressiveness, retries."},
        {8, SceenIdVunSeal, "recruit", "The recruit screen: the members who may join, in a grid."},
    };
    for (BarScreen const& s : screens) {
        ClickRegion(bench, main.menuBar[static_cast<std::size_t>(s.button)]);
        ASSERT_GT(RunUntilOpen(bench, s.id), 0) << s.name;
        bench.Run(30);
        game.Take(s.name, s.what);
        CloseScreen(bench, s.id);
    }
    // The log viewer: the wheel at the top level.
    bench.WheelAt(bench.Frame() + 2, -120);
    ASSERT_GT(RunUntilOpen(bench, SceenIdMenuLog), 0);
    bench.Run(20);
    game.Take("logs", "The log viewer: the world's log.");
    CloseScreen(bench, SceenIdMenuLog);

    // The system menu in the selector, then the save screen, a slot, the
    // confirm question; the load screen.
    ClickRegion(bench, main.menuBar[0]);
    ASSERT_GT(RunUntilOpen(bench, SceenIdSelecter), 0);
    bench.Run(10);
    game.Take("system-menu", "The system menu in the selector: save, load, options, title.");
    Click(bench, ChoiceX, ChoiceY(0));
    ASSERT_GT(RunUntilOpen(bench, SceenIdSave), 0);
    bench.Run(30);
    game.Take("save", "The save screen: the slots and the hovered slot's summary.");
    Click(bench, 200, 116 + 44 * 2);
    ASSERT_GT(RunUntilOpen(bench, SceenIdConfirm), 0);
    bench.Run(10);
    game.Take("confirm", "The confirm question before slot 3 is written.");
    Click(bench, 20, 20);
    RunUntil(bench, 60, [&] { return app.sceens[SceenIdSave].active == 0; });
    bench.Run(20);
    ClickRegion(bench, main.menuBar[0]);
    ASSERT_GT(RunUntilOpen(bench, SceenIdSelecter), 0);
    Click(bench, ChoiceX, ChoiceY(1));
    ASSERT_GT(RunUntilOpen(bench, SceenIdLoad), 0);
    bench.Run(30);
    game.Take("load", "The load screen, slot 3 holding the game just saved.");
    CloseScreen(bench, SceenIdLoad);
    BackToTop(bench);
}

// The screens the world and the members' commands ask for, by their
// requests: a party come home, a synthesis's result, the memory book.
void RequestedScreens(NewGame& game)
{
    GameBench& bench = game.bench;
    GameApplication& app = bench.App();
    SceenMain& main = game.Main();

    // Party 1 home with two materials found, every member a level up.
    GuildParty& party = app.player.parties[1];
    for (int m : party.members) {
        if (m > 0 && m < GuildMemberCount) {
            GuildMember member(app.player.members[m]);
            member.set(GuildMember::LevelAtDeparture, member.get(GuildMember::Level));
            member.set(GuildMember::Level, member.get(GuildMember::Level) + 1);
        }
    }
    MainWorld& world = main.world();
    world.dungeon.found[1] = {1, 2};
    world.resultParty = 1;
    world.resultNotDefeat = 1;
    world.resultNotCalledHome = 1;
    app.sceens[SceenIdVunPartyResult].openRequest = 1;
    ASSERT_GT(RunUntilOpen(bench, SceenIdVunPartyResult), 0);
    bench.Run(150);
    game.Take("party-result", "The party result: the loot revealed and the members' gains.");
    CloseScreen(bench, SceenIdVunPartyResult, true);

    // A synthesis: the iron sword with the wooden one.
    EnhancementResult& r = app.enhancementResult;
    r.before = ItemSlot{};
    r.before.itemId = 51;
    r.before.experience = 40;
    r.used = ItemSlot{};
    r.used.itemId = 50;
    r.used.experience = 10;
    r.after = r.before;
    r.after.experience = 90;
    r.degreeBefore = 0.4;
    r.degreeAfter = 0.9;
    app.sceens[SceenIdVunCustomResult].openRequest = 1;
    ASSERT_GT(RunUntilOpen(bench, SceenIdVunCustomResult), 0);
    bench.Run(120);
    game.Take("enhancement-result", "The enhancement result: the two items merged, the degrees before and after.");
    CloseScreen(bench, SceenIdVunCustomResult, true);

    // Two classes remembered, the rest still locked.
    for (int c : {4, 9}) {
        playerfields::setClassUnlocked(app.player, c, 1);
    }
    app.sceens[SceenIdVunBook].openRequest = 1;
    ASSERT_GT(RunUntilOpen(bench, SceenIdVunBook), 0);
    bench.Run(30);
    game.Take("memory-book", "The memory book: the classes listed, unlocked or not.");
    CloseScreen(bench, SceenIdVunBook);
}

// The message window over the base view: two speakers, one each side, then a
// choice through the selector. The name plates come from the character
// table, so that they agree with the portraits whoever the data casts.
void MessageScreens(NewGame& game)
{
    GameBench& bench = game.bench;
    constexpr int First = 1;
    constexpr int Second = 59;
    GadgetEventDetail const left = Message("ギルドの仕事には、もう慣れた？", First, 1);
    GadgetEventDetail const right = Message("はい！　次の階へ行く準備も、もうできていますよ。", Second, 2);
    bench.AfterStep(bench.Frame() + 1, [&bench, left, right] {
        auto& queue = bench.App().events.queue;
        queue.push_back(left);
        queue.push_back(right);
        queue.push_back(Entry("SELECT", "", 0, 0, {"行こう", "まだ待とう"}));
    });
    int const open = RunUntilOpen(bench, SceenIdMessage);
    ASSERT_GT(open, 0);
    // The first line read (a click within the window's first blocks is
    // not taken), the second one's text revealed in full. The slots keep
    // the last scene's lines, hidden, until this scene's lines take their
    // sides: only a shown slot speaks.
    MessageWindow const& window = game.Window();
    auto const speaking = [&window](int slot) {
        return slot != MessageWindow::SystemSlot && window.slots[slot].shown ? window.slots[slot].entry.speaker : 0;
    };
    for (int k = 0; k < 6 && speaking(window.current) != Second; ++k) {
        Click(bench, 400, 550);
        bench.Run(20);
    }
    ASSERT_TRUE(RunUntil(bench, 300, [&] { return speaking(window.current) == Second && window.textComplete; }));
    int const other = window.current == MessageWindow::LeftSlot ? MessageWindow::RightSlot : MessageWindow::LeftSlot;
    EXPECT_EQ(speaking(other), First) << "the first speaker left the other side";
    bench.Run(10);
    game.Take("message-two-speakers", "The message window: two speakers' portraits, the second one talking.");
    SceenState const& selecter = bench.App().sceens[SceenIdSelecter];
    ASSERT_TRUE(RunUntil(bench, 300, [&] {
        if (bench.Frame() % 20 == 0) {
            bench.ClickAt(bench.Frame() + 4, 400, 550);
        }
        return selecter.active != 0 && selecter.opening == 0;
    }));
    bench.Run(10);
    game.Take("message-choice", "A choice in the message window, asked through the selector.");
    Click(bench, ChoiceX, ChoiceY(0));
    RunUntil(bench, 120, [&] { return bench.App().sceens[SceenIdMessage].active == 0; });
    bench.Run(10);
}

// A party sent on the first open quest; the dungeon view on it, and its orders.
void DungeonScreens(NewGame& game)
{
    GameBench& bench = game.bench;
    GameApplication& app = bench.App();
    SceenMain& main = game.Main();
    MainWorld& world = main.world();
    int quest = 0;
    for (int q = 1; q < QuestTable::Count && quest == 0; ++q) {
        quest = world.isQuestAvailable(q) ? q : 0;
    }
    ASSERT_GT(quest, 0);
    world.sendPartyOnQuest(1, quest);
    ReadLines(bench);
    ASSERT_TRUE(RunUntil(bench, 3000, [&] { return SceenMain::partyExploring(&app.player.parties[1]); }));
    bench.Run(60);
    ClickRegion(bench, main.menuBar[4]);
    bench.Run(60);
    game.Take("dungeon", "The dungeon view on the party exploring: the floor's tiles and the party's figures.");
    ClickRegion(bench, main.menuBar[5]);
    bench.Run(20);
    game.Take("dungeon-orders", "The dungeon view's orders to the viewed party.");
    BackToTop(bench);
}

// The stage title card of stages 1 and 2 and the clear card, over the
// title; the defeat card from the story's defeat event.
void StageCards(Album& album)
{
    struct Card {
        int stage;
        bool clear;
        char const* name;
        char const* what;
    };
    Card const cards[] = {
        {1, false, "stage-card-1", "The stage title card of the first stage."},
        {2, false, "stage-card-2", "The stage title card of the second stage."},
        {2, true, "stage-clear-card", "The stage-clear card."},
    };
    for (Card const& c : cards) {
        GameBench bench{Road()};
        ASSERT_TRUE(bench.Start());
        ASSERT_EQ(bench.Run(FirstTitleFrame), FirstTitleFrame);
        GameApplication& app = bench.App();
        app.player.gameFlags[144] = c.clear ? 1 : 0;
        app.player.currentStage() = c.stage;
        app.sceens[SceenIdVunStageTitle].openRequest = 1;
        auto& screen = static_cast<SceenVunStageTitle&>(*bench.Screens().screen(SceenIdVunStageTitle));
        ASSERT_TRUE(RunUntil(bench, 600, [&] { return screen.currentPhase() == 2; })) << c.name;
        bench.Run(10);
        album.Take(bench, c.name, c.what);
    }
    // The defeat: its line, then the card, which stays.
    GameBench bench{Road()};
    ASSERT_TRUE(bench.Start());
    ASSERT_EQ(bench.Run(FirstTitleFrame), FirstTitleFrame);
    GameApplication& app = bench.App();
    if (app.events.entries(8991).empty()) {
        return;
    }
    app.events.play(8991, false, false, true);
    PlayerHand hand;
    SceenState const& card = app.sceens[SceenIdVunStageTitle];
    auto& screen = static_cast<SceenVunStageTitle&>(*bench.Screens().screen(SceenIdVunStageTitle));
    ASSERT_TRUE(RunUntil(bench, 2000, [&] {
        hand.Step(bench, bench.Frame(), false);
        return card.active != 0 && screen.currentPhase() == 2;
    }));
    bench.Run(10);
    album.Take(bench, "defeat-card", "The defeat card, after the story's last line.");
}

// The ending: its lines, then the staff roll's credits and the statistics.
void EndingScreens(NewGame& game)
{
    GameBench& bench = game.bench;
    GameApplication& app = bench.App();
    // Played as the last quest's clear plays it (the world's own lines are held back).
    bench.AfterStep(bench.Frame() + 1, [&app] { app.events.play(8990, false, false, true); });
    PlayerHand hand;
    SceenState const& roll = app.sceens[SceenIdStaffRoll];
    MessageWindow const& window = game.Window();
    bool spoken = false;
    ASSERT_TRUE(RunUntil(bench, 3000, [&] {
        if (!spoken && app.sceens[SceenIdMessage].active != 0 && window.current == MessageWindow::RightSlot &&
            window.textComplete) {
            spoken = true;
            game.Take("message-ending", "The ending's lines in the message window.");
        }
        hand.Step(bench, bench.Frame(), false);
        return roll.active != 0;
    })) << "the ending never rolled";
    auto& screen = static_cast<SceenStaffRoll&>(*bench.Screens().screen(SceenIdStaffRoll));
    ASSERT_TRUE(RunUntil(bench, 4000, [&] { return screen.scroll() >= 1600; }));
    game.Take("staff-roll", "The staff roll's credits.");
    // The left button held hurries the roll to the statistics of the guild's parties.
    bench.MouseButtonAt(bench.Frame() + 2, 1, true);
    ASSERT_TRUE(RunUntil(bench, 6000, [&] { return roll.active == 0 || screen.scroll() / 2 > 2770 + 780; }));
    ASSERT_NE(roll.active, 0) << "the roll closed before its statistics";
    game.Take("staff-roll-statistics", "The staff roll's play statistics: the guild's parties and their records.");
    bench.MouseButtonAt(bench.Frame() + 2, 1, false);
}

void NewGameScreens(Album& album)
{
    NewGame game(album);
    game.PlayOpening();
    for (char const* name : {"opening", "message-prologue", "battle-turn1", "battle-critical", "battle-victory",
                             "battle-result", "opening-card"}) {
        EXPECT_TRUE(game.Taken(name)) << name << " never came";
    }
    game.bench.Run(60);
    game.Take("base", "The base view after the hand-over: the party list, the room, the log and the menu bar.");
    BaseScreens(game);
    RequestedScreens(game);
    MessageScreens(game);
    DungeonScreens(game);
    EndingScreens(game);
}

}  // namespace

// One album for the suite: its tests run in order and number on.
class Tour : public ::testing::Test {
protected:
    static void SetUpTestSuite() { album_ = new Album(); }
    static void TearDownTestSuite()
    {
        delete album_;
        album_ = nullptr;
    }
    static Album* album_;
};
Album* Tour::album_ = nullptr;

TEST_F(Tour, Title) { TitleScreens(*album_); }
TEST_F(Tour, NewGameToTheGuildAndItsScreens) { NewGameScreens(*album_); }
TEST_F(Tour, StageCards) { StageCards(*album_); }
