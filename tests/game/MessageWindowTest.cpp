// The message window through the test bench: entries queued in the event
// table are pumped into the window over the idle title, revealed character
// by character, advanced by decide, and every script command runs; the
// selector answers SELECT. The reveal's arithmetic is checked on its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FrameCompare.h"
#include "GameBench.h"
#include "GameFrames.h"
#include "GameRandom.h"
#include "MessageBench.h"
#include "SceenMessage.h"
#include "TitleMenu.h"

using namespace vun2test;
using ::testing::Contains;
using ::testing::Each;
using ::testing::ElementsAre;

// The reveal's costs: 1 a character, "、" and "…" 6, "。" 11; a line reveals
// only once the one before is whole.
TEST(MessageReveal, CountsCharactersWithThePunctuationCosts)
{
    struct Case {
        std::vector<std::string> lines;
        double progress;
        std::string first;
        std::string second;
        bool complete;
    };
    Case const cases[] = {
        {{TwentyCharacters}, 29, "あいうえおかきくけこ。さしすせそたちつ", "", false},
        {{TwentyCharacters}, 29.25, TwentyCharacters, "", true},
        {{TwentyCharacters}, 11, "あいうえおかきくけこ。", "", false},
        {{"あ、い"}, 1.5, "あ、", "", false},
        {{"あ、い"}, 7, "あ、", "", false},
        {{"あ、い"}, 7.25, "あ、い", "", true},
        {{"あ…い"}, 7.25, "あ…い", "", true},
        {{"ab", "cd"}, 3, "ab", "c", false},
        {{"ab", "cd"}, 0, "", "", false},
        {{"ab", "cd"}, 10000, "ab", "cd", true},
        // Missing lines ("-") cost nothing: 30 units, whole from 29.25 on
        // (117 frames of 0.25), as with empty lines.
        {{TwentyCharacters, "-", "-"}, 29, "あいうえおかきくけこ。さしすせそたちつ", "", false},
        {{TwentyCharacters, "-", "-"}, 29.25, TwentyCharacters, "-", true},
        {{"ab", "-", "cd"}, 2.5, "ab", "-", false},
        {{"ab", "-", "cd"}, 3.25, "ab", "-", true},
    };
    for (Case const& c : cases) {
        GadgetEventDetail entry = Entry("MSG", "", 0, 0, c.lines);
        entry.lines[1] = c.lines.size() > 1 ? c.lines[1] : "";
        entry.lines[2] = c.lines.size() > 2 ? c.lines[2] : "";
        RevealedText const text = splitTextLines(entry, c.progress);
        SCOPED_TRACE(c.progress);
        EXPECT_EQ(text.lines[0], c.first);
        EXPECT_EQ(text.shownLines > 1 ? text.lines[1] : "", c.second);
        EXPECT_EQ(text.complete, c.complete);
    }
}

// A 20-character line with "。" (30 units; its missing second and third
// lines cost nothing) is whole once the progress reaches 29.25: after 117
// frames of 0.25, four frames sooner for each unit R(100) above 95 adds on
// the way; one decide then advances it into the backlog.
TEST(MessageWindow, RevealsTwentyCharactersIn120FramesAndAdvancesOnDecide)
{
    WindowBench w;
    ASSERT_TRUE(w.started);
    w.Queue(Message(TwentyCharacters));
    int const open = w.RunUntilOpen();
    ASSERT_GT(open, 0);
    ASSERT_EQ(w.window().progress, 0);
    int complete = -1;
    int extraUnits = 0;
    double last = 0;
    for (int i = 0; i < 200 && complete < 0; ++i) {
        ASSERT_EQ(w.bench.Run(1), 1);
        double const step = w.window().progress - last;
        last = w.window().progress;
        ASSERT_TRUE(step == 0.25 || step == 1.25) << step;
        extraUnits += step > 1 ? 1 : 0;
        EXPECT_EQ(w.window().textComplete, last >= 29.25) << last;
        if (w.window().textComplete) {
            complete = w.bench.Frame();
        }
    }
    ASSERT_GT(complete, 0);
    EXPECT_EQ(complete - open, 117 - 4 * extraUnits);
    EXPECT_THAT(w.app().events.messages, ::testing::SizeIs(1));
    ClickAt(w.bench, w.bench.Frame() + 4);
    ASSERT_EQ(w.bench.Run(4), 4);
    EXPECT_THAT(w.bench.SoundsStarted(w.bench.Frame()), Contains("SE 30"));
    EXPECT_TRUE(w.app().events.messages.empty());
    MessageLog const& backlog = w.app().logs.logs[MessageLogSet::Backlog];
    EXPECT_EQ(backlog.lines[0].head, TwentyCharacters);
    EXPECT_EQ(backlog.lines[1].kind, 1);
    ASSERT_EQ(w.bench.Run(40), 40);
    EXPECT_EQ(w.state().active, 0);
}

// Decide once the 15-frame block has run shows the whole text at once; a
// second decide advances to the next message, which a new speaker shows on
// the other side.
TEST(MessageWindow, DecideShowsTheWholeTextAndASecondDecideAdvances)
{
    WindowBench w;
    ASSERT_TRUE(w.started);
    w.Queue(Message(TwentyCharacters, 1, 1));
    w.Queue(Message("つぎ", 2, 2));
    int const open = w.RunUntilOpen();
    ASSERT_GT(open, 0);
    ClickAt(w.bench, open + 4);
    ASSERT_EQ(w.bench.Run(4), 4);
    EXPECT_TRUE(w.window().textComplete);
    EXPECT_EQ(w.app().events.messages.size(), 2U);
    EXPECT_EQ(w.window().current, MessageWindow::LeftSlot);
    ClickAt(w.bench, open + 8);
    ASSERT_EQ(w.bench.Run(5), 5);
    EXPECT_THAT(w.bench.SoundsStarted(open + 8), Contains("SE 30"));
    ASSERT_EQ(w.app().events.messages.size(), 1U);
    EXPECT_EQ(w.window().current, MessageWindow::RightSlot);
    EXPECT_FALSE(w.window().textComplete);
}

// A queued flag is set when the window reaches it, after the message queued
// before it has been read, not when it is queued.
TEST(MessageWindow, AQueuedFlagWaitsForTheMessageBeforeIt)
{
    WindowBench w;
    ASSERT_TRUE(w.started);
    w.app().events.pushMessage("さきに", -1, 0, "");
    w.app().events.pushSetFlag(300, true);
    int const open = w.RunUntilOpen();
    ASSERT_GT(open, 0);
    ASSERT_EQ(w.bench.Run(30), 30);
    EXPECT_EQ(w.app().player.gameFlags[300], 0);
    ASSERT_EQ(w.app().events.messages.size(), 2U);
    ClickAt(w.bench, w.bench.Frame() + 4);
    ASSERT_EQ(w.bench.Run(6), 6);
    EXPECT_EQ(w.app().player.gameFlags[300], 1);
    EXPECT_TRUE(w.app().events.messages.empty());
}

namespace {

// One line of speaker 1 on the left, shown, advanced and closed.
void PlayASceneOnTheLeft(WindowBench& w)
{
    w.Queue(Message("はじめ", 1, 1));
    int const open = w.RunUntilOpen();
    ASSERT_GT(open, 0);
    ClickAt(w.bench, open + 4);
    ClickAt(w.bench, open + 8);
    for (int i = 0; i < 60 && w.state().active != 0; ++i) {
        ASSERT_EQ(w.bench.Run(1), 1);
    }
    ASSERT_EQ(w.state().active, 0);
}

}  // namespace

// A close keeps the side and the blocks of the last advance: the next
// scene's first speaker takes the other side, and a decide within its first
// blocks does not show its text at once.
TEST(MessageWindow, TheNextSceneKeepsTheSideAndTheBlocks)
{
    WindowBench w;
    ASSERT_TRUE(w.started);
    ASSERT_NO_FATAL_FAILURE(PlayASceneOnTheLeft(w));
    EXPECT_EQ(w.window().current, MessageWindow::LeftSlot);
    EXPECT_EQ(w.window().advanceBlock, 3);
    EXPECT_EQ(w.window().decideBlock, 15);

    w.Queue(Message(TwentyCharacters, 1, 2));
    int const again = w.RunUntilOpen();
    ASSERT_GT(again, 0);
    ClickAt(w.bench, again + 4);
    ASSERT_EQ(w.bench.Run(6), 6);
    EXPECT_EQ(w.window().current, MessageWindow::RightSlot);
    EXPECT_FALSE(w.window().textComplete);
    EXPECT_LT(w.window().progress, 10);
    EXPECT_EQ(w.app().events.messages.size(), 1U);
}

// A scene whose first speaker takes the right side (the last one ended on
// the left) keeps her there for her next line: moved to the empty left, she
// would stand on both sides while she talks.
TEST(MessageWindow, ASpeakerGoingOnKeepsHerSide)
{
    WindowBench w;
    ASSERT_TRUE(w.started);
    ASSERT_NO_FATAL_FAILURE(PlayASceneOnTheLeft(w));

    w.Queue(Message("つぎ", 94, 2));
    w.Queue(Message("そのつぎ", 94, 3));
    int const again = w.RunUntilOpen();
    ASSERT_GT(again, 0);
    ASSERT_EQ(w.bench.Run(20), 20);
    EXPECT_EQ(w.window().current, MessageWindow::RightSlot);
    ClickAt(w.bench, w.bench.Frame() + 2);
    ClickAt(w.bench, w.bench.Frame() + 6);
    ASSERT_EQ(w.bench.Run(10), 10);
    ASSERT_EQ(w.app().events.messages.size(), 1U);
    EXPECT_EQ(w.window().current, MessageWindow::RightSlot);
    EXPECT_FALSE(w.window().slots[MessageWindow::LeftSlot].shown);
    EXPECT_EQ(w.window().slots[MessageWindow::RightSlot].entry.speaker, 94);
}

// Every event reaching the message steps draws one R(100): with no input,
// one a frame, after the one the screen effects draw in a frame outside an
// event's start.
TEST(MessageWindow, DrawsOneBoundOf100PerWindowFrame)
{
    WindowBench w;
    ASSERT_TRUE(w.started);
    w.Queue(Message(TwentyCharacters));
    int const open = w.RunUntilOpen();
    ASSERT_GT(open, 0);
    ASSERT_EQ(w.bench.Run(5), 5);
    std::vector<int> bounds;
    setGameRandomLog(&bounds);
    ASSERT_EQ(w.bench.Run(10), 10);
    setGameRandomLog(nullptr);
    EXPECT_EQ(bounds, std::vector<int>(20, 100));
}

// The commands, each run alone on the bench: what it changes, and that data
// indexes outside their arrays are ignored.
TEST(MessageWindow, RunsEveryCommand)
{
    struct Case {
        char const* name;
        std::vector<GadgetEventDetail> entries;
        std::function<void(WindowBench&)> before;
        std::function<void(WindowBench&)> check;
        std::vector<GadgetEventDetail> queuedLater = {};  // queued once the window is open
    };
    auto nothing = [](WindowBench&) {};
    std::vector<Case> const cases = {
        {"SETFLG", {Entry("SETFLG", "", 5, 1)}, nothing,
         [](WindowBench& w) { EXPECT_EQ(w.app().player.gameFlags[5], 1); }},
        {"SETFLG outside", {Entry("SETFLG", "", 1000, 1), Entry("SETFLG", "", -1, 1)}, nothing,
         [](WindowBench& w) {
             EXPECT_TRUE(w.app().events.messages.empty());
             // The values after the flags and the field before them stay.
             EXPECT_EQ(w.app().player.gameValues[0], 0);
             EXPECT_EQ(w.app().player.unused5[2], 0);
         }},
        {"IFFLG equal", {Entry("IFFLG", "", 5, 1)},
         [](WindowBench& w) {
             w.app().player.gameFlags[5] = 1;
             w.app().player.gameFlags[2] = 1;
         },
         [](WindowBench& w) { EXPECT_EQ(w.app().player.gameFlags[2], 0); }},
        {"IFFLG differs", {Entry("IFFLG", "", 5, 0)}, [](WindowBench& w) { w.app().player.gameFlags[5] = 1; },
         [](WindowBench& w) {
             EXPECT_EQ(w.app().player.gameFlags[2], 1);
             EXPECT_EQ(w.app().player.gameFlags[5], 1);
         }},
        {"IFFLG outside", {Entry("IFFLG", "", 4000, 1)}, [](WindowBench& w) { w.app().player.gameFlags[2] = 1; },
         [](WindowBench& w) { EXPECT_EQ(w.app().player.gameFlags[2], 1); }},
        {"SE", {Entry("SE", "3")}, nothing,
         [](WindowBench& w) {
             bool heard = false;
             for (int f = w.bench.Frame() - 6; f <= w.bench.Frame(); ++f) {
                 auto const sounds = w.bench.SoundsStarted(f);
                 heard = heard || std::find(sounds.begin(), sounds.end(), "SE 3") != sounds.end();
             }
             EXPECT_TRUE(heard);
         }},
        {"SE and BGM outside", {Entry("SE", "61"), Entry("SE", "-4"), Entry("BGM", "100"), Entry("BGM", "-7")}, nothing,
         [](WindowBench& w) { EXPECT_TRUE(w.app().events.messages.empty()); }},
        {"SE and BGM past the int range", {Entry("SE", "4294967299"), Entry("BGM", "4294967298")}, nothing,
         [](WindowBench& w) {
             EXPECT_TRUE(w.app().events.messages.empty());
             // Such a number must not wrap round to SE 3 or BGM 2.
             for (int f = w.bench.Frame() - 8; f <= w.bench.Frame(); ++f) {
                 EXPECT_THAT(w.bench.SoundsStarted(f), Each(::testing::Not(::testing::AnyOf("SE 3", "BGM 2"))));
             }
         }},
        {"ALERT", {Entry("ALERT", "", 0, 0, {"おしらせ"})}, nothing,
         [](WindowBench& w) {
             EXPECT_EQ(w.app().helpLine.text, "おしらせ");
             EXPECT_EQ(w.app().helpLine.shown, 1);
         }},
        {"ALERTCLEAR", {Entry("ALERT", "", 0, 0, {"おしらせ"}), Entry("ALERTCLEAR")}, nothing,
         [](WindowBench& w) { EXPECT_EQ(w.app().helpLine.shown, 0); }},
        {"TITLE", {Entry("TITLE")}, nothing,
         [](WindowBench& w) { EXPECT_EQ(w.app().sceens[SceenIdVunStageTitle].active, 1); }},
        {"STAFFROLL", {Entry("STAFFROLL")}, nothing,
         [](WindowBench& w) {
             EXPECT_EQ(w.app().sceens[SceenIdStaffRoll].active, 1);
             EXPECT_EQ(w.app().events.staffRoll, 1);
         }},
        {"OVER", {Entry("OVER"), Message("のこり")}, nothing,
         [](WindowBench& w) {
             EXPECT_TRUE(w.app().events.messages.empty());
             EXPECT_TRUE(w.app().events.queue.empty());
             EXPECT_EQ(w.app().sceens[SceenIdVunStageTitle].active, 1);
         },
         {Message("あと")}},
        {"DUMMY_GAMEOVER", {Entry("DUMMY_GAMEOVER"), Message("のこり")}, nothing,
         [](WindowBench& w) { EXPECT_TRUE(w.app().events.messages.empty()); }},
        {"CLEAR, ERASE, COMMENT", {Entry("CLEAR"), Entry("ERASE"), Entry("COMMENT")}, nothing,
         [](WindowBench& w) {
             EXPECT_TRUE(w.app().events.messages.empty());
             EXPECT_EQ(w.state().active, 0);
         }},
        {"FLASH", {Entry("FLASH"), Message("あ")}, nothing,
         [](WindowBench& w) {
             EXPECT_GT(w.window().wait, 40);
             EXPECT_EQ(w.app().events.messages.size(), 1U);
         }},
        {"BG none", {Entry("BG", "-"), Message("あ")}, [](WindowBench& w) { w.app().messageBackground = 5; },
         [](WindowBench& w) { EXPECT_EQ(w.app().messageBackground, -1); }},
        {"BG missing", {Entry("BG", "resource\\bg\\absent.png"), Message("あ")}, nothing,
         [](WindowBench& w) { EXPECT_LE(w.app().messageBackground, 0); }},
        {"TITLEQUICK none", {Entry("TITLEQUICK", "-"), Message("あ")}, [](WindowBench& w) { w.app().messageBackground = 5; },
         [](WindowBench& w) {
             EXPECT_EQ(w.app().messageBackground, -1);
             EXPECT_TRUE(w.window().pictures.empty());
         }},
        {"unknown keyword", {Entry("WHATEVER", "だれか", 0, 0, {"ふしぎ"})}, nothing,
         [](WindowBench& w) {
             ASSERT_EQ(w.app().events.messages.size(), 1U);
             EXPECT_TRUE(w.window().slots[MessageWindow::SystemSlot].shown);
             EXPECT_EQ(w.window().slots[MessageWindow::SystemSlot].entry.lines[0], "ふしぎ");
         }},
        {"END", {Entry("END")}, nothing,
         [](WindowBench& w) {
             // The reset ran: it empties the list and opens the title again.
             EXPECT_TRUE(w.app().events.messages.empty());
             EXPECT_EQ(w.app().resetRequest, 0);
             EXPECT_EQ(w.app().sceens[SceenIdTitle].active, 1);
         }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        WindowBench w;
        ASSERT_TRUE(w.started);
        c.before(w);
        for (GadgetEventDetail const& entry : c.entries) {
            w.Queue(entry);
        }
        ASSERT_GT(w.RunUntilOpen(), 0);
        for (GadgetEventDetail const& entry : c.queuedLater) {
            w.Queue(entry);
        }
        ASSERT_EQ(w.bench.Run(5), 5);
        c.check(w);
    }
}

// END behind a TITLEQUICK waits for the picture: it fades in, stays until
// decide, fades out, and only then is the reset asked for.
TEST(MessageWindow, EndWaitsForTheTimedPicture)
{
    WindowBench w;
    ASSERT_TRUE(w.started);
    w.Queue(Entry("TITLEQUICK", "resource\\bg\\loading.png"));
    w.Queue(Entry("END"));
    int const open = w.RunUntilOpen();
    ASSERT_GT(open, 0);
    ASSERT_EQ(w.bench.Run(80), 80);
    ASSERT_EQ(w.window().pictures.size(), 1U);
    EXPECT_EQ(w.window().pictures[0].fadeIn, 0);
    EXPECT_FALSE(w.window().pictures[0].shown);
    EXPECT_EQ(w.app().resetRequest, 0);
    vun2test::ExpectFrameLike(w.bench.BackScreen(), FrameFolder, "message-picture");
    ClickAt(w.bench, w.bench.Frame() + 4);
    ASSERT_EQ(w.bench.Run(30), 30);
    EXPECT_TRUE(w.window().pictures[0].shown);
    EXPECT_EQ(w.app().resetRequest, 0);
    bool reset = false;
    for (int i = 0; i < 60 && !reset; ++i) {
        ASSERT_EQ(w.bench.Run(1), 1);
        reset = w.app().events.messages.empty();
    }
    EXPECT_TRUE(reset);
}

// A BG file is loaded once: the same name gives the same picture again,
// also to TITLEQUICK.
TEST(MessageWindow, LoadsABackgroundOncePerFile)
{
    WindowBench w;
    ASSERT_TRUE(w.started);
    w.Queue(Entry("BG", "resource\\bg\\loading.png"));
    w.Queue(Message("あ"));
    ASSERT_GT(w.RunUntilOpen(), 0);
    ASSERT_EQ(w.bench.Run(3), 3);
    int const first = w.app().messageBackground;
    ASSERT_GT(first, 0);
    w.app().events.messages.push_front(Entry("BG", "-"));
    ASSERT_EQ(w.bench.Run(2), 2);
    EXPECT_EQ(w.app().messageBackground, -1);
    w.app().events.messages.push_front(Entry("BG", "resource\\bg\\loading.png"));
    ASSERT_EQ(w.bench.Run(2), 2);
    EXPECT_EQ(w.app().messageBackground, first);
    // A timed picture of the same file shares it too.
    w.app().events.messages.push_front(Entry("TITLEQUICK", "resource\\bg\\loading.png"));
    ASSERT_EQ(w.bench.Run(2), 2);
    ASSERT_EQ(w.window().pictures.size(), 1U);
    EXPECT_EQ(w.window().pictures[0].picture, first);
}

// SELECT offers the first two lines through the selector; the second choice
// sets flag 171, the first clears it; the window waits meanwhile.
TEST(MessageWindow, SelectAsksTheSelectorAndSetsFlag171)
{
    // -1: cancelled with a right click, which counts as the first choice.
    for (int chosen : {1, 0, -1}) {
        SCOPED_TRACE(chosen);
        WindowBench w;
        ASSERT_TRUE(w.started);
        w.app().player.gameFlags[171] = chosen == 1 ? 0 : 1;
        w.Queue(Entry("SELECT", "", 0, 0, {"はい", "いいえ", "どちらでも"}));
        w.Queue(Message("えらんだ"));
        ASSERT_GT(w.RunUntilOpen(), 0);
        int const asked = RunUntilOpen(w.bench, SceenIdSelecter);
        ASSERT_GT(asked, 0);
        SelecterRequest const& request = w.app().selecter;
        EXPECT_EQ(request.choices[0].text, "はい");
        EXPECT_EQ(request.choices[1].text, "いいえ");
        EXPECT_EQ(request.choices[2].shown, 0);
        EXPECT_EQ(request.highestChoice, 1);
        EXPECT_EQ(w.app().events.messages.front().command, "SELECT");
        if (chosen == 1) {
            vun2test::ExpectFrameLike(w.bench.BackScreen(), FrameFolder, "message-select");
        }
        if (chosen < 0) {
            RightClickAt(w.bench, asked + 6);
        } else {
            HoverAt(w.bench, asked + 3, ChoiceX, ChoiceY(chosen));
            w.bench.ClickAt(asked + 6, ChoiceX, ChoiceY(chosen));
        }
        ASSERT_EQ(w.bench.Run(40), 40);
        EXPECT_EQ(w.app().sceens[SceenIdSelecter].answer, chosen);
        EXPECT_EQ(w.app().player.gameFlags[171], chosen == 1 ? 1 : 0);
        ASSERT_EQ(w.app().events.messages.size(), 1U);
        EXPECT_EQ(w.app().events.messages.front().lines[0], "えらんだ");
        EXPECT_EQ(w.state().inputOn, 1);
    }
}

// The window as drawn: a speaker's text half revealed with its name plate,
// and the backlog over it.
TEST(MessageWindow, Frames)
{
    WindowBench w;
    ASSERT_TRUE(w.started);
    w.Queue(Message("はじめのことば"));
    GadgetEventDetail second = Message(TwentyCharacters, 2, 2);
    second.operand = "ネリカ";
    second.lines[1] = "二行目もある。";
    w.Queue(second);
    int const open = w.RunUntilOpen();
    ASSERT_GT(open, 0);
    ClickAt(w.bench, open + 4);
    ClickAt(w.bench, open + 24);
    ASSERT_EQ(w.bench.Run(60), 60);
    ASSERT_EQ(w.app().events.messages.size(), 1U);
    vun2test::ExpectFrameLike(w.bench.BackScreen(), FrameFolder, "message-text");
    w.bench.WheelAt(w.bench.Frame() + 2, 120);
    ASSERT_EQ(w.bench.Run(20), 20);
    EXPECT_TRUE(w.window().backlogOpen);
    vun2test::ExpectFrameLike(w.bench.BackScreen(), FrameFolder, "message-backlog");
    w.bench.RightClickAt(w.bench.Frame() + 4);
    ASSERT_EQ(w.bench.Run(4), 4);
    EXPECT_FALSE(w.window().backlogOpen);
}

// Faded in, the backlog covers the screen: what lies beneath (the main
// screen's log, the window's own text) does not show between its lines.
TEST(MessageWindow, TheBacklogHidesWhatLiesBeneath)
{
    WindowBench w;
    ASSERT_TRUE(w.started);
    w.Queue(Message("はじめのことば"));
    w.Queue(Message(TwentyCharacters, 2, 2));
    int const open = w.RunUntilOpen();
    ASSERT_GT(open, 0);
    ClickAt(w.bench, open + 4);
    ClickAt(w.bench, open + 24);
    w.bench.WheelAt(w.bench.Frame() + 2, 120);
    ASSERT_EQ(w.bench.Run(30), 30);
    ASSERT_TRUE(w.window().backlogOpen);
    ASSERT_EQ(w.app().backlogFade, 0);
    SceenBase& screen = *w.bench.Screens().screen(SceenIdMessage);
    vun2test::PngSpec frames[2];
    for (int k = 0; k < 2; ++k) {
        ovkit::SetBlendModeParam(0, 0);
        ovkit::SetBrightColor(255, 255, 255);
        ovkit::PutBox(0, 0, 800, 600, k == 0 ? ovkit::PackColorCode(0, 0, 0) : ovkit::PackColorCode(255, 255, 255), 1);
        screen.draw();
        frames[k] = w.bench.BackScreen();
    }
    EXPECT_EQ(vun2test::CompareFrames(frames[1], frames[0], 0).pixels, 0);
}

// A full page of the backlog reads from its top line to its bottom one: the
// backlog picture keeps its title out of the 22 lines' places, so with the
// log emptied nothing bright stands where a line would.
TEST(MessageWindow, TheBacklogTitleLeavesTheLinesTheirPlaces)
{
    WindowBench w;
    ASSERT_TRUE(w.started);
    // Eleven messages of one line and a last one of two: the page's top line
    // is a message's text, not a separator.
    for (int k = 0; k < 12; ++k) {
        GadgetEventDetail said = Message(k % 2 == 1 ? "いい冒険だったよ。" : "つぎも頑張ろうね。");
        if (k == 11) {
            said.lines[1] = "また明日。";
        }
        w.app().logs.addFromEvent(said);
    }
    w.Queue(Message("はじめのことば"));
    int const open = w.RunUntilOpen();
    ASSERT_GT(open, 0);
    w.bench.WheelAt(open + 2, 120);
    ASSERT_EQ(w.bench.Run(30), 30);
    ASSERT_TRUE(w.window().backlogOpen);
    ASSERT_EQ(w.app().backlogFade, 0);
    ASSERT_GE(w.app().logs.lastUsedLine(MessageLogSet::Backlog), MessageWindow::BacklogPage);
    vun2test::ExpectFrameLike(w.bench.BackScreen(), FrameFolder, "message-backlog-page");

    w.app().logs.clearLog(MessageLogSet::Backlog);
    ovkit::SetBlendModeParam(0, 0);
    ovkit::PutBox(0, 0, 800, 600, ovkit::PackColorCode(0, 0, 0), 1);
    w.bench.Screens().screen(SceenIdMessage)->draw();
    vun2test::PngSpec const frame = w.bench.BackScreen();
    ASSERT_EQ(frame.width, 800);
    // The lines' places: from the top line's (30, 35) to the bottom one's
    // lower edge, left of the scroll bar.
    int bright = 0;
    for (int y = 35; y < 585; ++y) {
        for (int x = 30; x < 740; ++x) {
            auto const* p = &frame.samples[static_cast<std::size_t>((y * frame.width + x) * 3)];
            bright += std::max({p[0], p[1], p[2]}) > 160 ? 1 : 0;
        }
    }
    EXPECT_EQ(bright, 0);
}

// Holding control skips text shown in an earlier game at once; new text
// goes on at its pace.
TEST(MessageWindow, ControlSkipsOnlyTextSeenBefore)
{
    for (bool seen : {true, false}) {
        SCOPED_TRACE(seen);
        WindowBench w;
        ASSERT_TRUE(w.started);
        GadgetEventDetail entry = Message(TwentyCharacters);
        entry.seenBefore = seen ? 1 : 0;
        w.Queue(entry);
        w.Queue(Message("つぎ", 2, 2));
        int const open = w.RunUntilOpen();
        ASSERT_GT(open, 0);
        w.bench.KeyAt(open + 2, platform::VK_CONTROL, true);
        w.bench.KeyAt(open + 8, platform::VK_CONTROL, false);
        ASSERT_EQ(w.bench.Run(10), 10);
        EXPECT_EQ(w.app().events.messages.size(), seen ? 1U : 2U);
    }
}
