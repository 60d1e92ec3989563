// The memo screen and the log viewer through the test bench, opened by their
// requests over the title with records written here: the memo list, playing
// a memo, scrolling, hovering only the rows drawn; the log viewer's scroll,
// its clamp, an empty log, the backlog fade, and their pictures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "FrameCompare.h"
#include "GameBench.h"
#include "GameFrames.h"
#include "ProgressTables.h"
#include "SceenMemo.h"
#include "SceenMenuLog.h"
#include "TitleMenu.h"

using namespace vun2test;

namespace {

// The memo ids of the demo tips' first ten list positions.
constexpr int FirstMemos[] = {1, 2, 3, 6, 7, 8, 9, 12, 14, 15};

int SoundCount(GameBench& bench, int from, int to, std::string const& name)
{
    int count = 0;
    for (int frame = from; frame <= to; ++frame) {
        for (std::string const& sound : bench.SoundsStarted(frame)) {
            count += sound == name ? 1 : 0;
        }
    }
    return count;
}

// Starts the game, lets `prepare` write the records in the title's first
// frame of input, asks for the screen and runs until it has opened.
int StartAndOpen(GameBench& bench, int id, std::function<void(GameApplication&)> prepare)
{
    if (!bench.Start()) {
        return -1;
    }
    bench.AfterStep(FirstTitleFrame, [&bench, id, prepare] {
        prepare(bench.App());
        bench.App().sceens[id].openRequest = 1;
    });
    if (bench.Run(FirstTitleFrame) != FirstTitleFrame) {
        return -1;
    }
    return RunUntilOpen(bench, id);
}

// Where the memo rows are: the panel and the rows centred on the screen.
struct MemoRows {
    int x, y, step;

    explicit MemoRows(GameBench& bench)
        : x((800 - bench.App().draw.imageWidth(122)) / 2 + 275),
          y((600 - bench.App().draw.imageHeight(45)) / 2 - 15 + 85 + 25),
          step(bench.App().draw.imageHeight(122) + 10)
    {
    }
    int RowY(int i) const { return y + i * step; }
};

class Memo : public ::testing::Test {
protected:
    int Open(int memos)
    {
        // The conversations are held back: the message window would cover the memo.
        bench_.HoldEvents();
        return StartAndOpen(bench_, SceenIdMemo, [memos](GameApplication& app) {
            for (int i = 0; i < memos; ++i) {
                PlayerProgress::memoUnlocked(app.player, FirstMemos[i]) = 1;
            }
            PlayerProgress::memoUnlocked(app.player, 999) = 1;  // no such memo
        });
    }
    SceenMemo& Screen() { return static_cast<SceenMemo&>(*bench_.Screens().screen(SceenIdMemo)); }
    std::size_t Queued() const { return bench_.HeldEvents().size(); }
    // A click as soon as input can be given; runs past it.
    void Click(int x, int y)
    {
        bench_.ClickAt(bench_.Frame() + 4, x, y);
        bench_.Run(6);
    }

    GameBench bench_;
};

TEST_F(Memo, ListsTheUnlockedMemosInListOrder)
{
    int const open = Open(10);
    ASSERT_GT(open, 0);
    EXPECT_EQ(SoundCount(bench_, open - 30, open, "SE 28"), 1);
    SceenMemo& screen = Screen();
    ASSERT_EQ(screen.listed(), 10);
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(screen.memoAt(k), FirstMemos[k]);
    }
    EXPECT_EQ(screen.largestScroll(), 3);
    ExpectFrameLike(bench_.BackScreen(), FrameFolder, "memo_open");
    bench_.Run(2);
    EXPECT_EQ(bench_.App().infoBar.text, "話したい内容を選んでください。");
}

TEST_F(Memo, AClickQueuesTheConversationEachTimeAndMarksTheMemoRead)
{
    ASSERT_GT(Open(3), 0);
    MemoRows const rows(bench_);
    std::size_t const entries = bench_.App().events.entries(7002).size();
    ASSERT_GT(entries, 0u);
    EXPECT_EQ(bench_.App().system.eventSeen[2], 0);
    Click(rows.x, rows.RowY(1));
    EXPECT_EQ(Queued(), entries);
    EXPECT_EQ(bench_.App().system.eventSeen[2], 1);  // the memo's own number
    EXPECT_EQ(bench_.App().events.flag(7002), 0);    // not marked: it plays again
    Click(rows.x, rows.RowY(1));
    EXPECT_EQ(Queued(), 2 * entries);
    EXPECT_EQ(bench_.App().sceens[SceenIdMemo].active, 1);

    // Marked played by another road: nothing queued, still read.
    bench_.App().events.player->eventDone[7003] = 1;
    Click(rows.x, rows.RowY(2));
    EXPECT_EQ(Queued(), 2 * entries);
    EXPECT_EQ(bench_.App().system.eventSeen[3], 1);
}

TEST_F(Memo, EventsScrollByOneWithinTheList)
{
    ASSERT_GT(Open(10), 0);
    SceenMemo& screen = Screen();
    struct Step {
        int event;
        int scroll;
    };
    Step const steps[] = {{SceenEventLeft, 0},       {SceenEventRight, 1},         {SceenEventCommand35, 2},
                          {SceenEventWheelBack, 3},  {SceenEventRight, 3},         {SceenEventCommand36, 2},
                          {SceenEventWheelForward, 1}, {SceenEventLeft, 0},        {SceenEventWheelForward, 0}};
    for (Step const& step : steps) {
        screen.update(step.event);
        EXPECT_EQ(screen.scroll(), step.scroll) << step.event;
    }
    // The wheel through the frame: one notch back.
    bench_.WheelAt(bench_.Frame() + 2, -120);
    bench_.Run(4);
    EXPECT_EQ(screen.scroll(), 1);
}

TEST_F(Memo, OnlyTheDrawnRowsCanBeChosen)
{
    ASSERT_GT(Open(10), 0);
    MemoRows const rows(bench_);
    SceenMemo& screen = Screen();
    screen.update(SceenEventRight);  // memo 1 scrolls off the top
    bench_.Run(2);
    EXPECT_EQ(screen.row(0).shown, 0);
    EXPECT_EQ(screen.row(8).shown, 0);  // never drawn
    Click(rows.x, rows.RowY(0));
    EXPECT_EQ(Queued(), bench_.App().events.entries(7002).size());  // memo 2 alone
    EXPECT_EQ(bench_.App().system.eventSeen[1], 0);
    Click(0, 0);  // where rows never drawn would sit
    EXPECT_EQ(Queued(), bench_.App().events.entries(7002).size());
    EXPECT_EQ(bench_.App().system.eventSeen[15], 0);
}

TEST_F(Memo, NoMemoShowsAnEmptyPanelAndClosesOnCancel)
{
    int const open = Open(0);
    ASSERT_GT(open, 0);
    EXPECT_EQ(Screen().listed(), 0);
    ExpectFrameLike(bench_.BackScreen(), FrameFolder, "memo_empty");
    int const cancel = bench_.Frame() + 4;
    RightClickAt(bench_, cancel);
    bench_.Run(12);
    EXPECT_EQ(SoundCount(bench_, cancel, cancel + 1, "SE 29"), 1);
    EXPECT_EQ(bench_.App().sceens[SceenIdMemo].active, 0);
    EXPECT_EQ(bench_.App().sceens[SceenIdMemo].closed, 1);
}

class MenuLog : public ::testing::Test {
protected:
    int Open(int log, int lines)
    {
        return StartAndOpen(bench_, SceenIdMenuLog, [log, lines](GameApplication& app) {
            for (int i = 0; i < lines; ++i) {
                app.logs.append(log, i % 3, "第" + std::to_string(i) + "部隊", "が出発しました。");
            }
            app.logShown = log;
            app.sceens[SceenIdMenuLog].value[1] = 5;  // an old scroll is not kept
        });
    }
    SceenMenuLog& Screen() { return static_cast<SceenMenuLog&>(*bench_.Screens().screen(SceenIdMenuLog)); }
    void Key(platform::UINT key)
    {
        int const frame = bench_.Frame() + 2;
        bench_.KeyAt(frame, key, true);
        bench_.KeyAt(frame + 1, key, false);
        bench_.Run(4);
    }

    GameBench bench_;
};

TEST_F(MenuLog, ScrollsWithinTheLastPage)
{
    int const open = Open(1, 30);
    ASSERT_GT(open, 0);
    EXPECT_EQ(SoundCount(bench_, open - 30, open, "SE 28"), 1);
    SceenMenuLog& screen = Screen();
    EXPECT_EQ(screen.maximum(), 29);
    EXPECT_EQ(screen.scroll(), 0);
    ExpectFrameLike(bench_.BackScreen(), FrameFolder, "log_open");

    int frame = bench_.Frame();
    Key(platform::VK_UP);
    EXPECT_EQ(screen.scroll(), 1);
    EXPECT_EQ(SoundCount(bench_, frame, bench_.Frame(), "SE 33"), 1);
    bench_.WheelAt(bench_.Frame() + 2, 120);  // a page back, held at 29 - 22
    bench_.Run(4);
    EXPECT_EQ(screen.scroll(), 7);
    frame = bench_.Frame();
    Key(platform::VK_DOWN);
    EXPECT_EQ(screen.scroll(), 6);
    EXPECT_EQ(SoundCount(bench_, frame, bench_.Frame(), "SE 34"), 1);
    Key(platform::VK_RIGHT);
    EXPECT_EQ(screen.scroll(), 0);
    ExpectFrameLike(bench_.BackScreen(), FrameFolder, "log_scrolled");
}

TEST_F(MenuLog, AnEmptyLogShowsNothingAndStaysAtZero)
{
    ASSERT_GT(Open(2, 0), 0);
    SceenMenuLog& screen = Screen();
    EXPECT_EQ(screen.maximum(), 0);
    Key(platform::VK_UP);
    bench_.WheelAt(bench_.Frame() + 2, 120);
    bench_.Run(4);
    EXPECT_EQ(screen.scroll(), 0);
    // A log with no line to scroll shows whole: the thumb fills the track.
    PngSpec const frame = bench_.BackScreen();
    ExpectFrameLike(frame, FrameFolder, "log_empty");
    std::size_t const at = (static_cast<std::size_t>(285) * frame.width + 762) * 3;
    EXPECT_GT(frame.samples[at], 150);
}

TEST_F(MenuLog, EachEventLowersTheBacklogFadeByTwo)
{
    ASSERT_GT(Open(0, 3), 0);
    bench_.App().backlogFade = 20;
    bench_.Run(1);
    EXPECT_EQ(bench_.App().backlogFade, 18);  // the frame's tick
    int const frame = bench_.Frame() + 2;
    bench_.KeyAt(frame, platform::VK_UP, true);
    bench_.Run(4);
    // Four ticks and one key.
    EXPECT_EQ(bench_.App().backlogFade, 8);
    bench_.Run(10);
    EXPECT_EQ(bench_.App().backlogFade, 0);
}

}  // namespace
