// The memory book through the test bench, opened by its request over the
// title with class records and events written here: the list in class order,
// the cursor and its pages, replaying an unlocked class's event in the
// message window over the book, the new mark, the close, an empty book and
// damaged records; its pictures on both roads.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FrameCompare.h"
#include "GameBench.h"
#include "GameFrames.h"
#include "GuildMember.h"
#include "SceenVunBook.h"
#include "TitleMenu.h"
#include "WholeFile.h"

using namespace vun2test;

namespace {

// Appended to the demo event.txt before the start: the classes' events.
constexpr char const* ClassEvents =
    "9301\t0\tMSG\t語り部\t0\t0\t98\t0\t0\t剣士の思い出。\r\n"
    "9302\t0\tMSG\t語り部\t0\t0\t98\t0\t0\t弓使いの思い出。\r\n"
    "9303\t0\tMSG\t語り部\t0\t0\t98\t0\t0\t僧侶の思い出。\r\n";

struct ClassSpec {
    int id;
    bool unlocked;
    int event;
    char const* name;
};

// Where the list is drawn, from the pictures' sizes.
struct BookLayout {
    int rowX, listTop, rowStep, trackX, trackY;

    explicit BookLayout(DrawContext const& draw)
        : rowX((800 - draw.imageWidth(122)) / 2),
          listTop((600 - draw.imageHeight(45)) / 2),
          rowStep(draw.imageHeight(122) + 10),
          trackX(rowX + 580),
          trackY(listTop + 100)
    {
    }
    int RowY(int i) const { return listTop + rowStep * i + 90; }
};

int Sample(PngSpec const& frame, int x, int y, int channel = 0)
{
    return frame.samples[(static_cast<std::size_t>(y) * frame.width + x) * 3 + channel];
}

bool ThumbAt(PngSpec const& frame, BookLayout const& layout, int y)
{
    // Right of the track, inside the thumb: the thumb's own grey.
    int const x = layout.trackX + 8;
    return Sample(frame, x, y, 0) == 230 && Sample(frame, x, y, 1) == 230 && Sample(frame, x, y, 2) == 230;
}

// Pixels differing by more than 24 in the rectangle.
int Differing(PngSpec const& a, PngSpec const& b, int left, int top, int right, int bottom)
{
    int n = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            for (int c = 0; c < 3; ++c) {
                if (std::abs(Sample(a, x, y, c) - Sample(b, x, y, c)) > 24) {
                    ++n;
                    break;
                }
            }
        }
    }
    return n;
}

void SavePng(PngSpec const& frame, std::string const& name)
{
    std::filesystem::create_directories(VUN2_TEST_OUTPUT);
    WriteWholeFile(std::string(VUN2_TEST_OUTPUT) + "/" + name + ".png", MakePng(frame));
}

class MemoryBook : public ::testing::Test {
protected:
    // Starts the game with only these classes in use, asks for the book in
    // the title's first frame of input and runs until it has opened.
    int Open(std::vector<ClassSpec> const& classes, bool software = false,
             std::function<void(GameApplication&)> more = nullptr)
    {
        GameBenchOptions options;
        options.software = software;
        bench_ = std::make_unique<GameBench>(options);
        bench_->Remove("data.dat");  // the loose tables, so the events below are read
        std::FILE* file = std::fopen(bench_->File("data/event/event.txt").c_str(), "ab");
        if (file == nullptr) {
            return -1;
        }
        std::fputs(ClassEvents, file);
        std::fclose(file);
        if (!bench_->Start()) {
            return -1;
        }
        bench_->AfterStep(FirstTitleFrame, [this, classes, more] {
            GameApplication& app = bench_->App();
            for (int id = 0; id < UnitSettingTable::Count; ++id) {
                app.settings.record(1, id)->used = 0;
            }
            for (ClassSpec const& spec : classes) {
                UnitSettingRecord& record = *app.settings.record(1, spec.id);
                record.used = 1;
                record.name = spec.name;
                record.classEvent = spec.event;
                playerfields::setClassUnlocked(app.player, spec.id, spec.unlocked);
            }
            if (more) {
                more(app);
            }
            app.sceens[SceenIdVunBook].openRequest = 1;
        });
        if (bench_->Run(FirstTitleFrame) != FirstTitleFrame) {
            return -1;
        }
        if (snapOpening_) {
            bench_->Run(3);  // the frame half open
            opening_ = bench_->BackScreen();
        }
        return RunUntilOpen(*bench_, SceenIdVunBook);
    }
    GameBench& Bench() { return *bench_; }
    SceenVunBook& Screen() { return static_cast<SceenVunBook&>(*bench_->Screens().screen(SceenIdVunBook)); }
    SceenState& State() { return bench_->App().sceens[SceenIdVunBook]; }
    int Value() { return State().value[State().cell()]; }
    int Row() { return State().cursorRow[State().cell()]; }
    // A key pressed as soon as input can be given; the frame that sees it.
    int Key(platform::UINT key)
    {
        int const frame = bench_->Frame() + 2;
        bench_->KeyAt(frame, key, true);
        bench_->KeyAt(frame + 1, key, false);
        bench_->Run(4);
        return frame + 1;
    }
    // A left click (the book's decide, wherever it falls); the frame that sees it.
    int Decide()
    {
        int const frame = bench_->Frame() + 4;
        bench_->ClickAt(frame, 400, 300);
        bench_->Run(6);
        return frame;
    }
    std::vector<std::string> SoundsBetween(int from, int to)
    {
        std::vector<std::string> sounds;
        for (int frame = from; frame <= to; ++frame) {
            for (std::string const& sound : bench_->SoundsStarted(frame)) {
                sounds.push_back(sound);
            }
        }
        return sounds;
    }

    std::unique_ptr<GameBench> bench_;
    bool snapOpening_ = false;
    PngSpec opening_;
};

TEST_F(MemoryBook, ListsTheClassesInUseInIdOrderWithAThumbOfAThird)
{
    int const open = Open({{99, true, 9302, "弓使い"}, {2, true, 9301, "剣士"}, {5, false, 9303, "僧侶"}});
    ASSERT_GT(open, 0);
    std::vector<std::string> const sounds = SoundsBetween(open - 30, open);
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "SE 28"), 1);
    SceenVunBook& book = Screen();
    ASSERT_EQ(book.listed(), 3);
    int const ids[] = {2, 5, 99};
    std::int32_t const states[] = {SceenVunBook::Available, SceenVunBook::Locked, SceenVunBook::Available};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(book.entry(k).record, ids[k]);
        EXPECT_EQ(book.entry(k).state, states[k]);
    }
    EXPECT_EQ(book.entry(3).record, -1);
    EXPECT_EQ(State().valueMaximum[State().cell()], 2);
    EXPECT_EQ(State().pageLastRow[State().cell()], 2);
    EXPECT_EQ(Bench().App().sceens[SceenIdMemo].spareFlag, 1);
    Bench().Run(2);
    EXPECT_EQ(Bench().App().infoBar.text, "思い出したい内容を選んでください。");

    // The thumb is a third of the track and moves a third down with the cursor.
    BookLayout const layout(Bench().App().draw);
    PngSpec const first = Bench().BackScreen();
    ExpectFrameLike(first, FrameFolder, "book_open");
    EXPECT_TRUE(ThumbAt(first, layout, layout.trackY + 70));
    EXPECT_FALSE(ThumbAt(first, layout, layout.trackY + 210));
    Key(platform::VK_DOWN);
    EXPECT_EQ(Value(), 1);
    PngSpec const second = Bench().BackScreen();
    EXPECT_FALSE(ThumbAt(second, layout, layout.trackY + 70));
    EXPECT_TRUE(ThumbAt(second, layout, layout.trackY + 210));
}

TEST_F(MemoryBook, TheCursorMovesByRowsAndPagesAndClampsBothWays)
{
    std::vector<ClassSpec> classes;
    for (int id = 1; id <= 10; ++id) {
        classes.push_back({id, true, 0, "クラス"});
    }
    ASSERT_GT(Open(classes), 0);
    Bench().Screens().drawing = false;
    struct Step {
        platform::UINT key;
        int value, row;
        char const* sound;
    };
    Step const steps[] = {
        {platform::VK_DOWN, 1, 1, "SE 33"},  {platform::VK_UP, 0, 0, "SE 34"},
        {platform::VK_UP, 0, 0, "SE 34"},    {platform::VK_RIGHT, 7, 0, "SE 33"},
        {platform::VK_UP, 6, 0, "SE 34"},    // the page scrolls back a row
        {platform::VK_RIGHT, 9, 6, "SE 33"}, {platform::VK_RIGHT, 9, 6, "SE 33"},
        {platform::VK_LEFT, 6, 6, "SE 34"},  {platform::VK_LEFT, 0, 0, "SE 34"},
    };
    for (Step const& step : steps) {
        int const frame = Key(step.key);
        EXPECT_EQ(Value(), step.value) << step.key;
        EXPECT_EQ(Row(), step.row) << step.key;
        EXPECT_EQ(Bench().SoundsStarted(frame), std::vector<std::string>{step.sound}) << step.key;
        EXPECT_EQ(Screen().positionAt(Row()), Value());
    }
}

TEST_F(MemoryBook, DecideReplaysAnUnlockedClassForcedAndALockedOneSilently)
{
    int const open = Open({{2, true, 9301, "剣士"}, {3, false, 9302, "弓使い"}, {4, true, 9303, "僧侶"}}, false,
                          [](GameApplication& app) { app.system.eventSeen[9303] = 1; });
    ASSERT_GT(open, 0);
    GameApplication& app = Bench().App();
    BookLayout const layout(app.draw);

    // The new mark: only the unlocked class whose event is unseen.
    Bench().Run(1);
    PngSpec const unseen = Bench().BackScreen();
    SavePng(unseen, "book_marks");
    app.system.eventSeen[9301] = 1;
    app.system.eventSeen[9302] = 1;
    Bench().Run(1);
    PngSpec const seen = Bench().BackScreen();
    bool const marked[] = {true, false, false};
    for (int i = 0; i < 3; ++i) {
        int const y = layout.RowY(i);
        EXPECT_EQ(Differing(unseen, seen, layout.rowX - 15, y + 5, layout.rowX, y + 37) > 20, marked[i]) << i;
    }
    app.system.eventSeen[9301] = 0;

    // A locked class: nothing plays, nothing is heard.
    Key(platform::VK_DOWN);
    ASSERT_EQ(Value(), 1);
    int const frame = Decide();
    EXPECT_TRUE(Bench().SoundsStarted(frame).empty());
    EXPECT_TRUE(app.events.queue.empty());
    EXPECT_TRUE(app.events.messages.empty());

    // An unlocked one already played in this game: played again, marked, in
    // the message window over the book.
    Key(platform::VK_UP);
    app.player.eventDone[9301] = 1;
    Decide();
    EXPECT_EQ(app.system.eventSeen[9301], 1);
    EXPECT_EQ(app.player.eventDone[9301], 1);
    EXPECT_EQ(app.sceens[SceenIdMessage].active, 1);
    EXPECT_EQ(State().active, 1);
    Bench().Run(40);
    PngSpec const replay = Bench().BackScreen();
    SavePng(replay, "book_replay");
    // The window covers the book where it is drawn.
    EXPECT_GT(Differing(seen, replay, 0, 420, 800, 600), 5000);
}

TEST_F(MemoryBook, CancelClosesWithItsSoundAndSetsTheMemoScreensClosedFlag)
{
    ASSERT_GT(Open({{2, true, 9301, "剣士"}}), 0);
    Bench().Screens().drawing = false;
    int const frame = Bench().Frame() + 4;
    Bench().RightClickAt(frame);
    Bench().Run(12);
    EXPECT_EQ(Bench().SoundsStarted(frame), std::vector<std::string>{"SE 29"});
    EXPECT_EQ(State().active, 0);
    EXPECT_EQ(Bench().App().sceens[SceenIdMemo].closed, 1);
}

TEST_F(MemoryBook, AnEmptyBookShowsNoThumbAndNeitherMovesNorPlays)
{
    ASSERT_GT(Open({}), 0);
    EXPECT_EQ(Screen().listed(), 0);
    BookLayout const layout(Bench().App().draw);
    PngSpec const frame = Bench().BackScreen();
    SavePng(frame, "book_empty");
    for (int y = layout.trackY; y < layout.trackY + 420; y += 20) {
        EXPECT_FALSE(ThumbAt(frame, layout, y)) << y;
    }
    int const first = Bench().Frame();
    for (platform::UINT key : {platform::VK_DOWN, platform::VK_UP, platform::VK_RIGHT, platform::VK_LEFT}) {
        Key(key);
        EXPECT_EQ(Value(), 0);
    }
    Decide();
    EXPECT_TRUE(SoundsBetween(first, Bench().Frame()).empty());
    EXPECT_TRUE(Bench().App().events.messages.empty());
    EXPECT_EQ(Bench().App().sceens[SceenIdMessage].active, 0);
}

// Unlocked bytes for records not in use, classes at the table's ends, events
// outside the event table, and a cursor written past the list.
TEST_F(MemoryBook, DamagedValuesStayInsideTheTables)
{
    ASSERT_GT(Open({{1, true, -1, "一"}, {50, true, EventIdCount, "五十"}, {98, true, INT_MAX, "九十八"},
                    {99, true, INT_MIN, "九十九"}},
                   false,
                   [](GameApplication& app) {
                       for (int id = 0; id < playerfields::ClassCount; ++id) {
                           playerfields::setClassUnlocked(app.player, id, true);
                       }
                       app.settings.record(1, 0)->used = 1;  // the class none is never listed
                   }),
              0);
    SceenVunBook& book = Screen();
    ASSERT_EQ(book.listed(), 4);
    EXPECT_EQ(book.entry(0).record, 1);
    EXPECT_EQ(book.entry(3).record, 99);
    int const first = Bench().Frame();
    for (int k = 0; k < 4; ++k) {
        Decide();
        Key(platform::VK_DOWN);
    }
    for (int value : {5000, -3}) {
        State().value[State().cell()] = value;
        Bench().Run(2);
        EXPECT_EQ(book.positionAt(0), -1);
        Decide();
    }
    EXPECT_TRUE(Bench().App().events.messages.empty());
    std::vector<std::string> const sounds = SoundsBetween(first, Bench().Frame());
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "SE 33"), 4);
    EXPECT_EQ(sounds.size(), 4u);
}

// Open, shown and closing on either road; the pictures are kept by the run.
class MemoryBookRoads : public MemoryBook, public ::testing::WithParamInterface<bool> {};

TEST_P(MemoryBookRoads, OpensShowsAndCloses)
{
    bool const software = GetParam();
    std::string const road = software ? "software" : "device";
    snapOpening_ = true;
    ASSERT_TRUE(Open({{2, true, 9301, "剣士"}, {3, false, 9302, "弓使い"}}, software) > 0);
    SavePng(opening_, "book_opening_" + road);
    PngSpec const shown = Bench().BackScreen();
    SavePng(shown, "book_shown_" + road);
    int const frame = Bench().Frame() + 4;
    Bench().RightClickAt(frame);
    Bench().Run(frame + 4 - Bench().Frame());  // the frame half closed
    ASSERT_EQ(State().closing, 1);
    PngSpec const closing = Bench().BackScreen();
    SavePng(closing, "book_closing_" + road);
    BookLayout const layout(Bench().App().draw);
    // The rows stay while the frame closes over them from its middle.
    EXPECT_GT(Differing(shown, closing, 0, 0, 800, layout.RowY(0)), 1000);
}

INSTANTIATE_TEST_SUITE_P(Roads, MemoryBookRoads, ::testing::Bool());

}  // namespace
