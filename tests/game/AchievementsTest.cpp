// The achievements screen through the test bench, with the achievements
// written here: how far the grid scrolls and its thumb, a tier chain's
// hidden and revealed cells, the hover texts and the emptied bar, one cell
// hovered on a scrolled page, the summary and the cancel when the menu bar
// opens it, damaged records, and its pictures on both roads.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "FrameCompare.h"
#include "GameBench.h"
#include "GameFrames.h"
#include "InterfaceBasePlayer.h"
#include "MainScreenOpen.h"
#include "ProgressTables.h"
#include "SceenVunHistory.h"
#include "TitleMenu.h"
#include "WholeFile.h"

using namespace vun2test;

namespace {

// The bar text expected for a cell in state 3, compared whole so that no part of the real title or
// description can show through.
constexpr char const* HiddenText = "【？？？？？？？？】…？？？？？？？？？？？？？？？？？？？？？？？？";

// The lists below fill this by position (kind, party, tier, unlocked, title), so the member order
// matters. The defaults give a locked tier 0 entry, and an empty title stands for TitleOf(id).
struct Achievement {
    int kind = 1;
    int party = 0;
    int tier = 0;
    bool unlocked = false;
    std::string title;
};

std::string TitleOf(int id)
{
    return "実績" + std::to_string(id);
}
// Has to build the same title and description as WriteAchievements stores, including the fallback
// for an empty title: TextOf(2, {}) gives 【実績2】…説明2.
std::string TextOf(int id, Achievement const& a)
{
    return "【" + (a.title.empty() ? TitleOf(id) : a.title) + "】…説明" + std::to_string(id);
}

// Replaces the table with `list` as ids 1, 2, ...; none met by the checks.
void WriteAchievements(GameApplication& app, std::vector<Achievement> const& list)
{
    // All records are blanked first, so a shorter list written later leaves nothing behind from a
    // longer one.
    for (HistoryRecord& record : app.history.records) {
        record = HistoryRecord{};
    }
    // The unlocked flags are kept apart from the records and need their own reset.
    std::fill(std::begin(app.system.achievements), std::end(app.system.achievements), 0);
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Slot and id agree and slot 0 stays blank: list[0] becomes record 1.
        int const id = static_cast<int>(i) + 1;
        HistoryRecord& record = app.history.records[id];
        Achievement const& a = list[i];
        record.used = 1;
        record.id = id;
        record.kind = a.kind;
        record.party = a.party;
        record.threshold = INT_MAX;
        record.value = a.tier;
        record.title = a.title.empty() ? TitleOf(id) : a.title;
        record.description = "説明" + std::to_string(id);
        app.system.achievements[id] = a.unlocked ? 1 : 0;
    }
}

std::vector<Achievement> Plain(int n)
{
    return std::vector<Achievement>(static_cast<std::size_t>(n));
}

// Counts exact names within a single frame, so a check for 1 also catches a sound started twice.
int SoundCount(GameBench& bench, int frame, std::string const& name)
{
    int count = 0;
    for (std::string const& sound : bench.SoundsStarted(frame)) {
        count += sound == name ? 1 : 0;
    }
    return count;
}

void KeepPicture(GameBench& bench, std::string const& name)
{
    std::filesystem::create_directories(VUN2_TEST_OUTPUT);
    WriteWholeFile(std::string(VUN2_TEST_OUTPUT) + "/" + name + ".png", bench.BackScreenPng());
}

// Not derived from a gtest class, so the same helpers can be joined with both plain and
// parameterised tests.
class HistoryBench {
protected:
    explicit HistoryBench(GameBenchOptions options = {}) : bench_(options) {}

    // Opens the screen over the title with `list` written first; the frame
    // it has opened in, or -1.
    int Open(std::vector<Achievement> const& list, bool drawing = false,
             std::function<void(GameApplication&)> const& prepare = nullptr)
    {
        if (!bench_.Start()) {
            return -1;
        }
        // The callback holds its own copies of the list and the hook. The records and the hook's
        // changes go in before the open request, because the screen builds its list as it opens.
        bench_.AfterStep(FirstTitleFrame, [this, list, prepare] {
            WriteAchievements(App(), list);
            if (prepare) {
                prepare(App());
            }
            App().sceens[SceenIdVunHistory].openRequest = 1;
        });
        if (bench_.Run(FirstTitleFrame) != FirstTitleFrame) {
            return -1;
        }
        // Set only once the title is reached, so it governs the opening and what follows.
        bench_.Screens().drawing = drawing;
        return RunUntilOpen(bench_, SceenIdVunHistory);
    }

    GameApplication& App() { return bench_.App(); }
    // The cast is unchecked: it relies on the bench having started and on this slot holding the
    // history screen.
    SceenVunHistory& Screen() { return static_cast<SceenVunHistory&>(*bench_.Screens().screen(SceenIdVunHistory)); }
    // The panel is centred on the 800 by 600 screen by the size of image 43, so the mouse points
    // below follow that image.
    int PanelX() { return (800 - App().draw.imageWidth(43)) / 2; }
    int PanelY() { return (600 - App().draw.imageHeight(43)) / 2; }
    // The middle of page cell n.
    int CellX(int n) { return PanelX() + 25 + 60 * (n % 10) + 25; }
    // Ten cells to a row, 60 pixels apart across and 57 down, plus 25 to reach the middle: cell 12
    // is column 2, row 1, at PanelX() + 170, PanelY() + 202. n counts places on the page, not
    // entries in the list, and the two differ after scrolling.
    int CellY(int n) { return PanelY() + 120 + 57 * (n / 10) + 25; }
    // The mouse over page cell n (or (x, y)) in the frame after next; returns
    // that frame.
    int HoverCell(int n) { return HoverPoint(CellX(n), CellY(n)); }
    int HoverPoint(int x, int y)
    {
        // The move is scheduled first and the three frames then end on it, so the caller can read
        // that frame's sounds and the bar at once.
        int const frame = bench_.Frame() + 3;
        HoverAt(bench_, frame, x, y);
        bench_.Run(3);
        return frame;
    }
    std::string const& Bar() { return App().infoBar.text; }

    GameBench bench_;
};

class Achievements : public HistoryBench, public ::testing::Test {};

struct ScrollCase {
    int entries;
    // A page shows seven rows of ten: 65 entries fill seven rows and give 0, while 71 need an
    // eighth and give 1.
    int lastTopRow;
};

class AchievementsScroll : public HistoryBench, public ::testing::TestWithParam<ScrollCase> {};

// 62 to 70 entries fit on the page: no row of scrolling.
INSTANTIATE_TEST_SUITE_P(Entries, AchievementsScroll,
                         ::testing::Values(ScrollCase{61, 0}, ScrollCase{65, 0}, ScrollCase{71, 1}));

TEST_P(AchievementsScroll, ScrollsOnlyToTheLastRowWithAnEntry)
{
    ScrollCase const c = GetParam();
    {
        // Drawing is on because the thumb is checked in the pixels of the back screen.
        ASSERT_GT(Open(Plain(c.entries), true), 0) << c.entries;
        SceenVunHistory& screen = Screen();
        EXPECT_EQ(screen.listed(), c.entries);
        EXPECT_EQ(screen.lastTopRow(), c.lastTopRow) << c.entries;
        // At most one row can be scrolled here, so the later events must leave the top row at its
        // limit.
        for (int event : {SceenEventWheelBack, SceenEventRight, SceenEventCommand35}) {
            screen.update(event);
        }
        EXPECT_EQ(screen.topRow(), c.lastTopRow) << c.entries;
        // The new position reaches the back screen only when a frame is drawn.
        bench_.Run(1);
        // The thumb: 420 / (last top row + 1) long, at the top row's share.
        int const track = (800 - App().draw.imageWidth(122)) / 2 + 580;
        // The number of possible top rows. With 71 entries it is 2, so the thumb is 210 long and
        // starts at PanelY() + 310; with 1 it fills the whole 420.
        int const n = c.lastTopRow + 1;
        int const thumb = PanelY() + 100 + c.lastTopRow * 420 / n;
        PngSpec const frame = bench_.BackScreen();
        auto grey = [&frame](int x, int y) {
            // The samples are three bytes a pixel, row after row.
            std::size_t const at = (static_cast<std::size_t>(y) * frame.width + x) * 3;
            return frame.samples[at] == 230 && frame.samples[at + 1] == 230 && frame.samples[at + 2] == 230;
        };
        // The probes sit two pixels inside each end, so the exact edge does not matter.
        EXPECT_TRUE(grey(track - 3, thumb + 2)) << c.entries;
        EXPECT_TRUE(grey(track - 3, thumb + 420 / n - 2)) << c.entries;
        // Below the thumb is checked only when there is something to scroll.
        EXPECT_FALSE(grey(track - 3, thumb + 420 / n + 2) && n > 1) << c.entries;
        for (int event : {SceenEventWheelForward, SceenEventLeft, SceenEventCommand36}) {
            screen.update(event);
        }
        EXPECT_EQ(screen.topRow(), 0);
    }
}

struct ChainCase {
    std::vector<int> unlocked;
    std::vector<int> states;  // of ids 1-6
};

// Ids 1-3 a series of tiers 1-3; 4 tier 2 of another kind, 5 of another
// subject; 6 tier 0.
std::vector<Achievement> Chain(std::vector<int> const& unlocked)
{
    std::vector<Achievement> list = {{2, 0, 1}, {2, 0, 2}, {2, 0, 3}, {4, 0, 2}, {2, 5, 2}, {2, 0, 0}};
    for (int id : unlocked) {
        // Ids start at 1, list positions at 0.
        list[static_cast<std::size_t>(id - 1)].unlocked = true;
    }
    return list;
}

TEST_F(Achievements, ATierShowsOnceTheTierBelowIsUnlocked)
{
    // State 1 shows the text and 3 hides it. Unlocking id 1 reveals id 2, while id 3 still waits
    // for id 2. Ids 4 and 5 have no tier 1 of their own kind and party, so they stay hidden in
    // each case; id 6 has tier 0 and needs nothing below it.
    ChainCase const cases[] = {
        {{}, {1, 3, 3, 3, 3, 1}},
        {{1}, {1, 1, 3, 3, 3, 1}},
        {{1, 2}, {1, 1, 1, 3, 3, 1}},
    };
    ASSERT_GT(Open(Chain({})), 0);
    for (ChainCase const& c : cases) {
        // The first case uses the screen opened above; the address comparison works because c is a
        // reference into the array.
        if (&c != &cases[0]) {
            // Closed and opened again: the list is built at each open.
            Screen().update(SceenEventCancel);
            bench_.Run(8);
            WriteAchievements(App(), Chain(c.unlocked));
            App().sceens[SceenIdVunHistory].openRequest = 1;
            ASSERT_GT(RunUntilOpen(bench_, SceenIdVunHistory), 0);
        }
        SceenVunHistory const& screen = Screen();
        ASSERT_EQ(screen.listed(), 6);
        for (int k = 0; k < 6; ++k) {
            EXPECT_EQ(screen.stateAt(k), c.states[static_cast<std::size_t>(k)]) << c.unlocked.size() << " " << k;
            bool const unlocked = App().system.achievements[k + 1] != 0;
            // Dimming follows the unlocked flag, not the state: a revealed tier that is still
            // locked is dimmed too.
            EXPECT_EQ(screen.cell(k).dimmed, unlocked ? 0 : 1);
        }
        EXPECT_EQ(PlayerProgress::readInt(App().player, PlayerProgress::AchievementsUnlockedOffset),
                  static_cast<int>(c.unlocked.size()));
        // Hidden entries count as listed.
        EXPECT_EQ(PlayerProgress::readInt(App().player, PlayerProgress::AchievementsListedOffset), 6);
    }
}

TEST_F(Achievements, HoverShowsTheTextOrQuestionMarksAndLeavingEmptiesTheBar)
{
    std::vector<Achievement> const list = Chain({1});
    ASSERT_GT(Open(list), 0);
    struct Step {
        int cell;
        std::string text;
    };
    // With only id 1 unlocked, these are an unlocked cell, a revealed but locked one, a hidden one
    // and one of tier 0.
    Step const steps[] = {{0, TextOf(1, list[0])}, {1, TextOf(2, list[1])}, {2, HiddenText}, {5, TextOf(6, list[5])}};
    for (Step const& step : steps) {
        int const frame = HoverCell(step.cell);
        EXPECT_EQ(SoundCount(bench_, frame, "SE 58"), 1) << step.cell;
        EXPECT_EQ(Bar(), step.text) << step.cell;
        // The mouse rests on the cell, and the sound belongs to entering it, so the next frame
        // must not start it again.
        bench_.Run(2);
        EXPECT_EQ(SoundCount(bench_, frame + 1, "SE 58"), 0);
    }
    // Inside the panel but left of and above the first cell, which begins 25 across and 120 down.
    int const frame = HoverPoint(PanelX() + 5, PanelY() + 5);
    EXPECT_EQ(Bar(), "");
    EXPECT_TRUE(bench_.SoundsStarted(frame).empty());
}

class AchievementsScrolledPage : public HistoryBench, public ::testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(Drawing, AchievementsScrolledPage, ::testing::Bool());

TEST_P(AchievementsScrolledPage, OnlyTheCellDrawnThereIsHovered)
{
    // The parameter switches drawing, since hovering must work the same whether or not frames are
    // drawn.
    ASSERT_GT(Open(Plain(75), GetParam()), 0);
    Screen().update(SceenEventWheelBack);
    bench_.Run(1);
    int const frame = HoverCell(0);
    EXPECT_EQ(SoundCount(bench_, frame, "SE 58"), 1);
    // One row down, page cell 0 is list entry 10, which has id 11.
    EXPECT_EQ(Bar(), TextOf(11, {}));
    EXPECT_EQ(Screen().cell(0).hovered, 0);
    EXPECT_EQ(Screen().cell(10).hovered, 1);
    // Page cell 65 is past the list's end: nothing there.
    HoverCell(65);
    // 65 plus the 10 scrolled away is 75, and the last entry is 74.
    EXPECT_EQ(Bar(), "");
}

TEST_F(Achievements, TheMenuBarOpensItAndACancelHandsTheInputBack)
{
    SceenMain* main = OpenMainScreen(bench_);
    ASSERT_NE(main, nullptr);
    App().player.mainScreenMode() = SceenMain::ViewBase;
    main->world().reevaluationTimer = 1e9;
    std::vector<Achievement> list = Plain(5);
    // List positions, so ids 1, 3 and 5 are unlocked.
    for (int i : {0, 2, 4}) {
        list[static_cast<std::size_t>(i)].unlocked = true;
    }
    WriteAchievements(App(), list);
    bench_.Run(2);
    int const click = bench_.Frame() + 4;
    ClickAt(bench_, click, 716, 437);  // menu bar button 1
    bench_.Run(5);
    // A reference, so the checks after the cancel read the live state.
    SceenState const& history = App().sceens[SceenIdVunHistory];
    // The main screen has already lost the input while the history screen is still opening.
    EXPECT_EQ(App().sceens[SceenIdMain].inputOn, 0);
    int const open = RunUntilOpen(bench_, SceenIdVunHistory);
    ASSERT_GT(open, 0);
    int opened = 0;
    // Summed from the click to the open frame: the sound may start in any of them, but only once.
    for (int frame = click; frame <= open; ++frame) {
        opened += SoundCount(bench_, frame, "SE 28");
    }
    EXPECT_EQ(opened, 1);
    // The menu bar recounted the bonus: two for each unlocked achievement.
    EXPECT_EQ(PlayerProgress::readInt(App().player, PlayerProgress::ExperienceBonusOffset), 6);
    EXPECT_EQ(Screen().summary(), "解放実績 : 3 / 5　経験値ボーナス : 6％");

    int const cancel = bench_.Frame() + 4;
    RightClickAt(bench_, cancel);
    bench_.Run(4);
    EXPECT_EQ(SoundCount(bench_, cancel, "SE 29"), 1);
    // The cancel only begins the closing; the screen stays active until the fade has run in the
    // frames below.
    EXPECT_EQ(history.closing, 1);
    bench_.Run(10);
    EXPECT_EQ(history.active, 0);
    EXPECT_EQ(history.closed, 0);  // taken by the menu bar
    EXPECT_EQ(App().sceens[SceenIdMain].inputOn, 1);
}

TEST_F(Achievements, DamagedRecordsDrawAndShowAsWritten)
{
    // Kinds, parties and tiers far out of range. Ids 7 and 8 name parties 7 and 8, which the hook
    // below makes unused and gives an unknown character, and the last title is full of format
    // signs.
    std::vector<Achievement> list = {
        {0, 0, 0}, {99, 0, 0}, {-7, 0, 0},      {3, -1, 0},      {3, 50, 0},      {3, 1000000, 0},
        {3, 7, 0}, {3, 8, 0},  {2, 0, INT_MIN}, {2, 0, INT_MAX}, {3, INT_MIN, 2}, {1, 0, 0, true, "%s%n%d%%"},
    };
    ASSERT_GT(Open(list, true,
                   [](GameApplication& app) {
                       HistoryPartyRecord& party = app.history.parties[8];
                       party.used = 1;
                       party.units[0] = 9999;  // no such character
                       app.history.parties[7].used = 0;
                   }),
              0);
    ASSERT_EQ(Screen().listed(), 12);
    // A tier of INT_MIN needs nothing below it and shows. The next two name tiers whose lower tier
    // is not unlocked here, so they stay hidden.
    EXPECT_EQ(Screen().stateAt(8), 1);
    EXPECT_EQ(Screen().stateAt(9), 3);
    EXPECT_EQ(Screen().stateAt(10), 3);
    for (int k = 0; k < 12; ++k) {
        HoverCell(k);
        std::string const expected = Screen().stateAt(k) == 3 ? HiddenText
                                                              : TextOf(k + 1, list[static_cast<std::size_t>(k)]);
        EXPECT_EQ(Bar(), expected) << k;
    }
    // The loop ends on the last cell. Its text is spelled out here to show that the percent signs
    // come through unformatted.
    EXPECT_EQ(Bar(), "【%s%n%d%%】…説明12");
}

class AchievementsPictures : public HistoryBench, public ::testing::TestWithParam<bool> {
protected:
    // GetParam() is static in gtest, so it can be used here although the TestWithParam base is
    // constructed after HistoryBench.
    AchievementsPictures() : HistoryBench(GameBenchOptions{.software = GetParam()}) {}
};

INSTANTIATE_TEST_SUITE_P(Roads, AchievementsPictures, ::testing::Values(false, true),
                         [](auto const& info) { return info.param ? "Software" : "Device"; });

TEST_P(AchievementsPictures, OpenHoveredScrolledAndClosing)
{
    std::string const road = GetParam() ? "software" : "device";
    std::vector<Achievement> list = Plain(75);
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Mixes the looks on one page: kinds 1 to 6 in turn, every third entry unlocked, every
        // fourth at tier 5 with no tier 4 in the list.
        list[i].kind = static_cast<int>(i % 6) + 1;
        list[i].unlocked = i % 3 == 0;
        list[i].tier = i % 4 == 3 ? 5 : 0;
    }
    // Open() would run on until the screen is open, and the first picture is wanted five frames
    // into the opening.
    ASSERT_TRUE(bench_.Start());
    bench_.AfterStep(FirstTitleFrame, [this, list] {
        WriteAchievements(App(), list);
        App().sceens[SceenIdVunHistory].openRequest = 1;
    });
    ASSERT_EQ(bench_.Run(FirstTitleFrame + 5), FirstTitleFrame + 5);
    KeepPicture(bench_, "history_open_" + road);
    ASSERT_GT(RunUntilOpen(bench_, SceenIdVunHistory), 0);
    HoverCell(12);
    // Only the device road is compared with a stored picture; the software road's pictures are
    // just written out.
    if (!GetParam()) {
        ExpectFrameLike(bench_.BackScreen(), FrameFolder, "history_hovered");
    }
    KeepPicture(bench_, "history_hovered_" + road);
    Screen().update(SceenEventWheelBack);
    // After the scroll, page cell 3 is list entry 13.
    HoverCell(3);
    KeepPicture(bench_, "history_scrolled_" + road);
    Screen().update(SceenEventCancel);
    bench_.Run(2);  // a closing fade runs six times as fast
    KeepPicture(bench_, "history_closing_" + road);
}

}  // namespace
