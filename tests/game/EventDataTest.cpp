// The demo data's test events (ids 9000-9004) played from event.txt through
// the window on the bench: every command in file order, what each one did,
// and the commands that end a scene.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "MessageBench.h"
#include "RecordFiles.h"

using namespace vun2test;
using ::testing::Contains;

namespace {

// What the window showed of one message while it was the head entry.
struct Shown {
    std::string text;
    int slot = -1;
    int background = 0;
    GadgetEventDetail entry;
};

bool Heard(GameBench& bench, std::string const& sound, int from)
{
    for (int f = from; f <= bench.Frame(); ++f) {
        auto const sounds = bench.SoundsStarted(f);
        if (std::find(sounds.begin(), sounds.end(), sound) != sounds.end()) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Event 9000 runs every command once, in file order: messages wait for
// decide, SELECT for the selector, FLASH for its 60 frames.
TEST(EventData, PlaysTheTestBlockThroughEveryCommand)
{
    WindowBench w;
    ASSERT_TRUE(w.started);
    std::vector<std::string> fileOrder;
    for (GadgetEventDetail const& entry : w.app().events.entries(9000)) {
        fileOrder.push_back(entry.command);
    }
    ASSERT_EQ(fileOrder.size(), 21U);
    int const played = w.bench.Frame();
    ASSERT_TRUE(w.app().events.play(9000, true, true, false));
    ASSERT_GT(w.RunUntilOpen(), 0);

    std::vector<std::string> consumed;
    std::vector<Shown> shown;
    int nextClick = 0;
    for (int i = 0; i < 2000 && !w.app().events.messages.empty(); ++i) {
        std::deque<GadgetEventDetail> const before = w.app().events.messages;
        GadgetEventDetail const& head = before.front();
        if (head.command == "SELECT") {
            int const asked = RunUntilOpen(w.bench, SceenIdSelecter);
            ASSERT_GT(asked, 0);
            HoverAt(w.bench, asked + 3, ChoiceX, ChoiceY(1));
            w.bench.ClickAt(asked + 6, ChoiceX, ChoiceY(1));
            ASSERT_EQ(w.bench.Run(20), 20);
        } else {
            bool const message = w.window().slots[w.window().current].shown && w.window().wait == 0;
            if (message && w.window().textComplete && w.bench.Frame() >= nextClick) {
                if (shown.empty() || shown.back().text != head.lines[0]) {
                    shown.push_back({head.lines[0], w.window().current, w.app().messageBackground,
                                     w.window().slots[w.window().current].entry});
                }
                ClickAt(w.bench, w.bench.Frame() + 4);
                nextClick = w.bench.Frame() + 8;
            }
            ASSERT_EQ(w.bench.Run(1), 1);
        }
        std::size_t const left = w.app().events.messages.size();
        for (std::size_t k = 0; k + left < before.size(); ++k) {
            consumed.push_back(before[k].command);
        }
    }
    EXPECT_EQ(consumed, fileOrder);

    ASSERT_EQ(shown.size(), 5U);
    EXPECT_EQ(shown[0].text, "背景のある一行。");
    EXPECT_GT(shown[0].background, 0);
    EXPECT_EQ(shown[1].text, "背景の絵がない一行。");
    EXPECT_LE(shown[1].background, 0);  // the absent file gives no picture
    // Speaker 8 with flag 1 (the alternative box) on a speaker's side.
    EXPECT_EQ(shown[2].entry.speaker, 8);
    EXPECT_EQ(shown[2].entry.flag, 1);
    EXPECT_EQ(shown[2].entry.lines[1], "二行目。");
    EXPECT_NE(shown[2].slot, MessageWindow::SystemSlot);
    // The column-8 line and the unknown keyword are spoken by the system.
    EXPECT_EQ(shown[3].entry.command, "SYSTEM");
    EXPECT_EQ(shown[3].entry.column8, 1);
    EXPECT_EQ(shown[3].slot, MessageWindow::SystemSlot);
    EXPECT_EQ(shown[4].entry.command, "WHATEVER");
    EXPECT_EQ(shown[4].entry.operand, "だれか");
    EXPECT_EQ(shown[4].slot, MessageWindow::SystemSlot);

    GameApplication& app = w.app();
    EXPECT_TRUE(Heard(w.bench, "SE 3", played));
    EXPECT_TRUE(Heard(w.bench, "BGM 2", played));
    EXPECT_EQ(app.messageBackground, -1);
    EXPECT_EQ(app.player.gameFlags[990], 1);
    EXPECT_EQ(app.player.gameFlags[2], 1);  // IFFLG: flag 990 differs from 0
    EXPECT_EQ(app.player.gameFlags[171], 1);  // the second choice
    EXPECT_EQ(app.helpLine.text, "おしらせの一行");
    EXPECT_EQ(app.helpLine.shown, 0);
    EXPECT_TRUE(w.window().pictures.empty());
    EXPECT_EQ(app.sceens[SceenIdVunStageTitle].active, 1);
    EXPECT_EQ(app.player.eventDone[9000], 1);
    MessageLog const& backlog = app.logs.logs[MessageLogSet::Backlog];
    // The backlog keeps MSG and SYSTEM lines only: not the unknown keyword's.
    EXPECT_EQ(backlog.lines[0].head, "大きな文字の一行。");
}

// The blocks that end a scene: the staff roll; OVER and DUMMY_GAMEOVER drop
// what follows them; END behind a picture resets once it has gone.
TEST(EventData, EndsTheSceneAsTheLastCommandsSay)
{
    struct Case {
        int id;
        int screen;  // the screen asked to open
    };
    for (Case const c : {Case{9001, SceenIdStaffRoll}, Case{9002, SceenIdVunStageTitle},
                         Case{9003, SceenIdVunStageTitle}, Case{9004, SceenIdTitle}}) {
        SCOPED_TRACE(c.id);
        WindowBench w;
        ASSERT_TRUE(w.started);
        ASSERT_TRUE(w.app().events.play(c.id, true, true, false));
        ASSERT_GT(w.RunUntilOpen(), 0);
        for (int i = 0; i < 400 && !w.app().events.messages.empty(); ++i) {
            auto const& pictures = w.window().pictures;
            if (!pictures.empty() && pictures[0].fadeIn == 0 && !pictures[0].shown && i % 10 == 0) {
                ClickAt(w.bench, w.bench.Frame() + 4);
            }
            ASSERT_EQ(w.bench.Run(1), 1);
        }
        ASSERT_EQ(w.bench.Run(10), 10);
        EXPECT_TRUE(w.app().events.messages.empty());
        EXPECT_TRUE(w.app().events.queue.empty());
        EXPECT_EQ(w.app().sceens[c.screen].active, 1);
        EXPECT_EQ(w.app().logs.lastUsedLine(MessageLogSet::Backlog), 0);
    }
}

// The ending a late quest's clear plays: the clear card (flag 144 set before
// the card asks for it), the messages, the staff roll over a black main screen
// (flag 161: the roll's lines would cross the log's), and once the roll has
// gone the reset to the title with a cleared record.
TEST(EventData, TheEndingShowsTheClearCardTheRollAndGoesBackToTheTitle)
{
    GameBench bench{GameBenchOptions{.software = true}};
    ASSERT_TRUE(bench.Start() && bench.Run(FirstTitleFrame) == FirstTitleFrame);
    GameApplication& app = bench.App();
    ASSERT_TRUE(app.events.play(8990, true, true, false));
    ASSERT_GT(RunUntilOpen(bench, SceenIdMessage), 0);
    bool card = false;
    bool roll = false;
    bool reset = false;
    bool held = false;
    int uncovered = 0;
    for (int i = 0; i < 20000 && !reset; ++i) {
        bool const rolling = app.sceens[SceenIdStaffRoll].active != 0;
        card = card || (app.sceens[SceenIdVunStageTitle].active != 0 && app.player.gameFlags[144] == 1);
        roll = roll || rolling;
        uncovered += rolling && app.player.gameFlags[161] != 1 ? 1 : 0;
        if (rolling != held) {
            // Held, the roll runs ten times as fast.
            bench.MouseButtonAt(bench.Frame() + 2, 1, rolling);
            held = rolling;
        } else if (!rolling && !app.events.messages.empty() && i % 20 == 0) {
            ClickAt(bench, bench.Frame() + 4);
        }
        ASSERT_EQ(bench.Run(1), 1);
        reset = roll && app.sceens[SceenIdStaffRoll].active == 0 && app.player.eventDone[8990] == 0;
    }
    EXPECT_TRUE(card);
    EXPECT_TRUE(roll);
    EXPECT_EQ(uncovered, 0) << "frames of the roll over the main screen's panels";
    ASSERT_TRUE(reset);
    EXPECT_EQ(app.player.gameFlags[144], 0);
    EXPECT_EQ(app.player.gameFlags[161], 0);
    EXPECT_TRUE(app.events.messages.empty());
    ASSERT_EQ(bench.Run(60), 60);
    EXPECT_EQ(app.sceens[SceenIdTitle].active, 1);
}

// The defeat card's event, which the game never plays by itself: flag 143
// is set before OVER asks for the card, so the card opens as the defeat.
TEST(EventData, TheDefeatEventOpensTheCardAsTheDefeat)
{
    WindowBench w;
    ASSERT_TRUE(w.started);
    ASSERT_TRUE(w.app().events.play(8991, true, true, false));
    ASSERT_GT(w.RunUntilOpen(), 0);
    for (int i = 0; i < 400 && !w.app().events.messages.empty(); ++i) {
        if (i % 20 == 0) {
            ClickAt(w.bench, w.bench.Frame() + 4);
        }
        ASSERT_EQ(w.bench.Run(1), 1);
    }
    ASSERT_EQ(w.bench.Run(10), 10);
    EXPECT_TRUE(w.app().events.messages.empty());
    EXPECT_EQ(w.app().player.gameFlags[143], 1);
    EXPECT_EQ(w.app().sceens[SceenIdVunStageTitle].active, 1);
}

// The first show of an event writes the system file at once, before any frame
// runs; a forced replay of a shown event leaves the file alone.
TEST(EventData, AFirstShowWritesTheSystemFileAtOnce)
{
    GameBench bench;
    ASSERT_TRUE(bench.Start() && bench.Run(FirstTitleFrame) == FirstTitleFrame);
    GameApplication& app = bench.App();
    ASSERT_EQ(app.system.eventSeen[9002], 0);
    ASSERT_TRUE(app.events.play(9002, true, true, false));
    auto onDisk = std::make_unique<GadgetFileSystem>();
    ASSERT_TRUE(GadgetFileBase::read("save", "save0.dat", onDisk.get(), sizeof *onDisk));
    EXPECT_EQ(onDisk->eventSeen[9002], 1);
    EXPECT_EQ(onDisk->eventSeen[9003], 0);

    bench.Remove("save/save0.dat");
    ASSERT_TRUE(app.events.play(9002, true, true, true));
    EXPECT_FALSE(std::filesystem::exists(bench.File("save/save0.dat")));
    // Not marked in this game, so playable again: still its first show.
    ASSERT_TRUE(app.events.play(9003, false, true, false));
    ASSERT_TRUE(GadgetFileBase::read("save", "save0.dat", onDisk.get(), sizeof *onDisk));
    EXPECT_EQ(onDisk->eventSeen[9003], 1);
    EXPECT_EQ(app.player.eventDone[9003], 0);
}
