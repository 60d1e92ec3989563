// The title through the test bench on the demo data: the opening frame by
// frame with its sounds and pictures on both roads, the menu through the
// selector (hover, help text, cancel, the four roads), F12's new opening, the
// new game's hand-over, and the memory with the menu open.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FrameCompare.h"
#include "GameBench.h"
#include "GameFrames.h"
#include "RecordFiles.h"
#include "ResidentMemory.h"
#include "TitleMenu.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace vun2test;

namespace {

bool SystemFileIsGood()
{
    auto system = std::make_unique<GadgetFileSystem>();
    return GadgetFileBase::read("save", "save0.dat", system.get(), sizeof *system);
}

class TitleOnRoad : public ::testing::TestWithParam<bool> {
protected:
    static GameBenchOptions Road()
    {
        GameBenchOptions options;
        options.software = GetParam();
        return options;
    }
    static std::string Name(char const* what) { return std::string(what) + (GetParam() ? "-software" : "-device"); }
};

// The opening: the loading picture, curtain and SE 32 in frame 1, the logo, BGM
// 21 and the prompt in frame 90; the pictures of frames 1, 45 and 90.
TEST_P(TitleOnRoad, TheOpeningFrameByFrame)
{
    GameBench bench(Road());
    ASSERT_TRUE(bench.Start());
    // The loading picture, flipped before the tables load, is the last the
    // start-up draws.
    vun2test::ExpectFrameLike(bench.BackScreen(), FrameFolder, Name("loading"));
    std::map<int, vun2test::PngSpec> frames;
    for (int frame : {1, 45, 90}) {
        bench.AfterStep(frame, [&, frame] { frames[frame] = bench.BackScreen(); });
    }
    ASSERT_EQ(bench.Run(90), 90);
    EXPECT_THAT(bench.SoundsStarted(1), ElementsAre("SE 32"));
    for (int frame = 2; frame < 90; ++frame) {
        EXPECT_THAT(bench.SoundsStarted(frame), IsEmpty()) << frame;
    }
    EXPECT_THAT(bench.SoundsStarted(90), ElementsAre("BGM 21"));
    EXPECT_TRUE(bench.MusicPlaying(21));
    for (auto const& [frame, picture] : frames) {
        vun2test::ExpectFrameLike(picture, FrameFolder, Name(("title-" + std::to_string(frame)).c_str()));
    }
    EXPECT_EQ(bench.Finish(), 0);
}

// The menu open, hovered over "つづきから": its picture, the hover sound and
// the help text in the information bar.
TEST_P(TitleOnRoad, TheMenuOpensHoversAndShowsItsHelp)
{
    // What the game adds to the process: tests run before it in the same
    // process leave pages resident that are none of this game's.
    long const residentBefore = vun2test::ResidentBytes();
    GameBench bench(Road());
    int const open = StartAndOpenMenu(bench);
    ASSERT_GT(open, 0);
    HoverAt(bench, open + 4, ChoiceX, ChoiceY(1));
    ASSERT_EQ(bench.Run(10), 10);
    EXPECT_THAT(bench.SoundsStarted(open + 4), ElementsAre("SE 58"));
    EXPECT_EQ(bench.App().infoBar.text, "セーブデータをよみこみます");
    vun2test::ExpectFrameLike(bench.BackScreen(), FrameFolder, Name("title-menu"));
    // On the device road llvmpipe holds every sheet twice and in power-of-two
    // sizes (the benchmark reports that figure).
    if (GetParam() && vun2test::ResidentFiguresHold) {
        EXPECT_LT(vun2test::ResidentBytes() - residentBefore, 256L << 20);
    }
    EXPECT_EQ(bench.Finish(), 0);
}

INSTANTIATE_TEST_SUITE_P(Roads, TitleOnRoad, ::testing::Values(false, true),
                         [](auto const& info) { return info.param ? "software" : "device"; });

// The title takes no input during the first 70 % of its opening: a decide in
// frame 84 is lost, one in frame 85 opens the menu (SE 48), which the
// selector answers with its own 28 and 48 the frame after.
TEST(Title, ADecideOpensTheMenuOnlyFromFrame85)
{
    struct Case {
        int frame;
        bool opens;
    };
    for (Case c : {Case{84, false}, Case{85, true}}) {
        SCOPED_TRACE(c.frame);
        GameBench bench;
        ASSERT_TRUE(bench.Start());
        ClickAt(bench, c.frame);
        ASSERT_EQ(bench.Run(c.frame + 1), c.frame + 1);
        SceenState const& selecter = bench.App().sceens[SceenIdSelecter];
        if (c.opens) {
            EXPECT_THAT(bench.SoundsStarted(c.frame), ElementsAre("SE 48"));
            EXPECT_THAT(bench.SoundsStarted(c.frame + 1), ElementsAre("SE 28", "SE 48"));
            EXPECT_EQ(selecter.active, 1);
            EXPECT_EQ(bench.App().sceens[SceenIdTitle].inputOn, 0);
            EXPECT_EQ(bench.App().selecter.question, "メニューを選択してください");
        } else {
            EXPECT_THAT(bench.SoundsStarted(c.frame), IsEmpty());
            EXPECT_EQ(selecter.active, 0);
        }
    }
}

// A right click opens the menu too and cancels it: the title takes its input
// back and the next click asks again.
TEST(Title, ARightClickCancelsTheMenuAndTheNextClickAsksAgain)
{
    GameBench bench;
    int const open = StartAndOpenMenu(bench, true);
    ASSERT_GT(open, 0);
    RightClickAt(bench, open + 4);
    ASSERT_EQ(bench.Run(4), 4);
    EXPECT_THAT(bench.SoundsStarted(open + 4), ElementsAre("SE 29"));
    EXPECT_EQ(bench.App().sceens[SceenIdSelecter].answer, -1);
    ASSERT_EQ(bench.Run(10), 10);
    SceenState const& title = bench.App().sceens[SceenIdTitle];
    EXPECT_EQ(title.inputOn, 1);
    EXPECT_EQ(bench.App().sceens[SceenIdSelecter].closed, 0);
    EXPECT_EQ(title.active, 1);

    ClickAt(bench, bench.Frame() + 4);
    ASSERT_EQ(bench.Run(4), 4);
    EXPECT_THAT(bench.SoundsStarted(bench.Frame()), ElementsAre("SE 48"));
    EXPECT_EQ(title.inputOn, 0);
}

// The selector ignores a decide outside its choices; "おわる" closes the
// title over 20 frames and the program ends, writing the system file.
TEST(Title, EndingExitsWithTheSystemFileWritten)
{
    GameBench bench;
    int const open = StartAndOpenMenu(bench);
    ASSERT_GT(open, 0);
    ClickAt(bench, open + 4, 50, 50);
    ASSERT_EQ(bench.Run(5), 5);
    EXPECT_EQ(bench.App().sceens[SceenIdSelecter].active, 1);

    bench.Remove("save");
    ClickAt(bench, bench.Frame() + 4, ChoiceX, ChoiceY(3));
    ASSERT_EQ(bench.Run(4), 4);
    EXPECT_THAT(bench.SoundsStarted(bench.Frame()), Contains("SE 59"));
    EXPECT_EQ(bench.App().sceens[SceenIdSelecter].answer, 3);
    int const chosen = bench.Frame();
    EXPECT_LT(bench.Run(1000), 1000);
    EXPECT_EQ(bench.End(), LoopEnd::Quit);
    // The selector's close fade (5 frames), then the title's (20).
    EXPECT_EQ(bench.Frame(), chosen + 25);
    EXPECT_EQ(bench.Finish(), 0);
    EXPECT_TRUE(SystemFileIsGood());
}

// "つづきから" and "オプション" open the load and option screens and give the
// title its input back.
TEST(Title, TheLoadAndOptionChoicesOpenTheirScreens)
{
    for (auto [choice, screen] : {std::pair{1, SceenIdLoad}, std::pair{2, SceenIdOption}}) {
        SCOPED_TRACE(choice);
        GameBench bench;
        int const open = StartAndOpenMenu(bench);
        ASSERT_GT(open, 0);
        ClickAt(bench, open + 4, ChoiceX, ChoiceY(choice));
        ASSERT_EQ(bench.Run(30), 30);
        EXPECT_EQ(bench.App().sceens[SceenIdSelecter].answer, choice);
        EXPECT_EQ(bench.App().sceens[screen].active, 1);
        EXPECT_EQ(bench.App().sceens[SceenIdTitle].inputOn, 1);
        EXPECT_EQ(bench.App().sceens[SceenIdTitle].active, 1);
    }
}

// A click where the pointer has only just arrived acts there: the move, the
// press and the release in one frame (a tap), or the move and the press in one
// frame and the release later, open the choice under the pointer.
TEST(Title, AClickWithItsMoveInOneFrameOpensTheChoiceThere)
{
    struct Case {
        char const* what;
        int releaseAfter;  // frames after the move and the press
    };
    for (Case const c : {Case{"a tap", 0}, Case{"a press and a later release", 3}}) {
        SCOPED_TRACE(c.what);
        GameBench bench;
        int const open = StartAndOpenMenu(bench);
        ASSERT_GT(open, 0);
        int const at = open + 4;
        bench.MouseMoveAt(at, ChoiceX, ChoiceY(2));
        bench.MouseButtonAt(at, 1, true, ChoiceX, ChoiceY(2));
        bench.MouseButtonAt(at + c.releaseAfter, 1, false, ChoiceX, ChoiceY(2));
        ASSERT_EQ(bench.Run(30), 30);
        EXPECT_EQ(bench.App().sceens[SceenIdSelecter].answer, 2);
        EXPECT_EQ(bench.App().sceens[SceenIdOption].active, 1);
    }
}

// "はじめから": the start screen makes a new game in two frames and hands over
// to the main screen, which opens on the dungeon view and stays.
TEST(Title, ANewGameStartsAndHandsOverToTheMainScreen)
{
    GameBench bench;
    // The prologue is held back for the main screen's game to come.
    bench.HoldEvents();
    int const open = StartAndOpenMenu(bench);
    ASSERT_GT(open, 0);
    ClickAt(bench, open + 4, ChoiceX, ChoiceY(0));
    bench.App().logs.append(MessageLogSet::WorldLog, 1, "前の冒険", "の記録");
    bool mainAsked = false;
    int modeAsked = -1;
    for (int frame = open + 4; frame < open + 60; ++frame) {
        bench.AfterStep(frame, [&] {
            if (!mainAsked && bench.App().sceens[SceenIdMain].active != 0) {
                mainAsked = true;
                modeAsked = bench.App().player.mainScreenMode();
            }
        });
    }
    ASSERT_EQ(bench.Run(open + 100), open + 100);
    EXPECT_TRUE(bench.Running());
    EXPECT_TRUE(mainAsked);
    EXPECT_EQ(modeAsked, 1);
    EXPECT_EQ(bench.App().sceens[SceenIdMain].active, 1);
    GadgetFilePlayer& player = bench.App().player;
    EXPECT_EQ(player.started(), 1);
    EXPECT_EQ(player.gameRunning(), 1);
    EXPECT_EQ(player.saveSlot(), -1);
    EXPECT_STREQ(player.guildName, "？？？？？");
    // The prologue is queued once, over fresh logs (the main screen's opening
    // may queue its own story after it).
    std::vector<int> prologue, held;
    for (GadgetEventDetail const& e : bench.App().events.entries(5560)) {
        prologue.push_back(e.sequence);
    }
    for (GadgetEventDetail const& e : bench.HeldEvents()) {
        held.push_back(e.sequence);
    }
    ASSERT_GE(held.size(), prologue.size());
    EXPECT_EQ(std::vector<int>(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(prologue.size())), prologue);
    EXPECT_EQ(std::count(held.begin(), held.end(), prologue.front()), 1);
    EXPECT_EQ(bench.App().logs.logs[MessageLogSet::WorldLog].lines[0].kind, 0);
    EXPECT_EQ(bench.Finish(), 0);
}

// F12 plays the opening again; BGM 21, still playing, is left alone when the
// new opening reaches its end.
TEST(Title, F12PlaysTheOpeningAgainAndLeavesTheTitleMusicPlaying)
{
    GameBench bench;
    ASSERT_TRUE(bench.Start());
    bench.KeyAt(100, platform::VK_F12, true);
    bench.KeyAt(101, platform::VK_F12, false);
    ASSERT_EQ(bench.Run(100), 100);
    EXPECT_EQ(bench.App().sceens[SceenIdTitle].fadeCounter, 119);
    EXPECT_THAT(bench.SoundsStarted(100), ElementsAre("SE 32"));
    ASSERT_EQ(bench.Run(100), 100);
    for (int frame = 101; frame <= 200; ++frame) {
        EXPECT_THAT(bench.SoundsStarted(frame), IsEmpty()) << frame;
    }
    EXPECT_TRUE(bench.MusicPlaying(21));
}

}  // namespace
