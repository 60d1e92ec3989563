// The enhancement result screen on the game bench, opened from the title
// with the result's records written: the merge, flash and hold per frame
// with their sounds, drawn and undrawn; a decide that skips, one that closes;
// the replay; the degrees as shown; the frames on both roads.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "DrawFixture.h"
#include "FrameCompare.h"
#include "GameBench.h"
#include "GameFrames.h"
#include "SceenVunCustomResult.h"
#include "TitleMenu.h"

using namespace vun2test;

namespace {

constexpr int Sword = 51;
constexpr int Stone = 52;

using Timer = SceenVunCustomResult::Timer;

// The first two icons the picture tables hold: the normal one and the
// mastered one of the test's sword.
std::vector<int> LoadedIcons(GameApplication& app)
{
    std::vector<int> icons;
    for (int n = 1; n < ImageTable::IconCount && icons.size() < 2; ++n) {
        if (app.draw.iconGraph(n) > 0) {
            icons.push_back(n);
        }
    }
    return icons;
}

ItemSlot SlotEntry(int item, int experience)
{
    ItemSlot slot{};
    slot.itemId = item;
    slot.experience = experience;
    return slot;
}

class CustomResult : public ::testing::Test {
protected:
    // Writes a synthesis of the sword (experience 40 to 90 of 100) with the
    // stone and opens the screen from the title: returns the frame of the
    // open, where the fade starts, or -1.
    int Open(double before = 0.4, double after = 0.9, bool drawing = false, bool software = false)
    {
        GameBenchOptions options;
        options.software = software;
        bench = std::make_unique<GameBench>(options);
        bench->HoldEvents();
        if (!bench->Start()) {
            return -1;
        }
        bench->Screens().drawing = drawing;
        bench->AfterStep(FirstTitleFrame, [this, before, after] {
            GameApplication& app = bench->App();
            icons_ = LoadedIcons(app);
            for (int item : {Sword, Stone}) {
                UnitWeaponRecord& w = app.weapons.weapons[item];
                w.used = 1;
                w.rank = 0;
                w.ability = icons_.empty() ? 0 : icons_[0];
                w.masteredAbility = icons_.size() < 2 ? 0 : icons_[1];
            }
            EnhancementResult& r = app.enhancementResult;
            r.before = SlotEntry(Sword, 40);
            r.used = SlotEntry(Stone, 10);
            r.after = SlotEntry(Sword, after >= 1 ? 100 : 90);  // mastered at 100
            r.degreeBefore = before;
            r.degreeAfter = after;
            app.sceens[SceenIdVunCustomResult].openRequest = 1;
        });
        if (bench->Run(FirstTitleFrame + 1) != FirstTitleFrame + 1) {
            return -1;
        }
        return bench->Frame();
    }
    SceenVunCustomResult& Screen()
    {
        return static_cast<SceenVunCustomResult&>(*bench->Screens().screen(SceenIdVunCustomResult));
    }
    SceenState& State() { return bench->App().sceens[SceenIdVunCustomResult]; }
    std::vector<int> Counters()
    {
        return {Screen().timer(0).counter, Screen().timer(1).counter, Screen().timer(2).counter};
    }
    // Runs until the screens have seen frame `frame`.
    void RunTo(int frame) { bench->Run(frame - bench->Frame()); }
    // A left click whose decide the screen sees in frame `frame`; runs to it.
    // Its press goes in two frames before, whose input is not yet taken.
    void DecideAt(int frame)
    {
        ASSERT_GE(frame, bench->Frame() + 4);
        ClickAt(*bench, frame);
        RunTo(frame);
    }
    // The frames between `from` and `to` in which the sound started.
    std::vector<int> Heard(int from, int to, std::string const& sound)
    {
        std::vector<int> frames;
        for (int f = from; f <= to; ++f) {
            if (bench->SoundStarted(f, sound)) {
                frames.push_back(f - from);
            }
        }
        return frames;
    }
    void WritePng(std::string const& name)
    {
        std::vector<std::uint8_t> const png = bench->BackScreenPng();
        std::filesystem::create_directories(VUN2_TEST_OUTPUT);
        std::ofstream(std::string(VUN2_TEST_OUTPUT) + "/" + name + ".png", std::ios::binary)
            .write(reinterpret_cast<char const*>(png.data()), static_cast<std::streamsize>(png.size()));
    }

    std::unique_ptr<GameBench> bench;
    std::vector<int> icons_;
};

// Frame 0 is the open's: the merge's first tick comes in frame 7, after 70 %
// of the fade; the flash's 90 ticks later; the hold ends at tick 150.
class CustomResultTimeline : public CustomResult, public ::testing::WithParamInterface<bool> {};

TEST_P(CustomResultTimeline, RunsTheThreePhasesWithTheirSoundsThenADecideCloses)
{
    int const open = Open(0.4, 0.9, GetParam());
    ASSERT_GT(open, 0);
    EXPECT_EQ(Heard(open, open, "SE 28"), std::vector<int>{0});
    RunTo(open + 6);
    EXPECT_EQ(Counters(), (std::vector<int>{90, 30, 30}));
    RunTo(open + 7);
    EXPECT_EQ(Counters(), (std::vector<int>{89, 30, 30}));
    RunTo(open + 156);
    EXPECT_EQ(Counters(), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(Heard(open, open + 156, "SE 13"), std::vector<int>{7});
    EXPECT_EQ(Heard(open, open + 156, "SE 50"), std::vector<int>{97});
    EXPECT_EQ(State().closing, 0);
    // The hold over, the first decide closes.
    DecideAt(open + 160);
    EXPECT_EQ(State().closing, 1);
    EXPECT_TRUE(bench->SoundStarted(open + 160, "SE 44"));
    bench->Run(3);
    EXPECT_EQ(State().visible, 0);
}

INSTANTIATE_TEST_SUITE_P(Drawing, CustomResultTimeline, ::testing::Bool(),
                         [](::testing::TestParamInfo<bool> const& info) { return info.param ? "drawn" : "undrawn"; });

TEST_F(CustomResult, ADecideInTheMergeSkipsToTheLineAndTheFlashStillSounds)
{
    int const open = Open(0.4, 0.9, true);
    ASSERT_GT(open, 0);
    DecideAt(open + 20);
    // Merge and hold ended; the flash is untouched and takes the next tick.
    EXPECT_EQ(Counters(), (std::vector<int>{0, 30, 0}));
    EXPECT_EQ(State().closing, 0);
    RunTo(open + 21);
    EXPECT_EQ(Counters(), (std::vector<int>{0, 29, 0}));
    EXPECT_EQ(Heard(open, open + 21, "SE 50"), std::vector<int>{21});
    DecideAt(open + 30);
    EXPECT_EQ(State().closing, 1);
    EXPECT_TRUE(bench->SoundStarted(open + 30, "SE 44"));
    EXPECT_EQ(Heard(open, open + 30, "SE 13"), std::vector<int>{7});
}

TEST_F(CustomResult, TheReplayAfterTheLineStartsOverWithItsSounds)
{
    int const open = Open();
    ASSERT_GT(open, 0);
    RunTo(open + 110);
    ASSERT_EQ(Screen().timer(0).counter, 0);
    // Key C: the pad's third button, command 33; the frame after it took
    // the event, the merge's first tick.
    bench->KeyAt(open + 112, 'C', true);
    bench->KeyAt(open + 113, 'C', false);
    RunTo(open + 112);
    while (!bench->SoundStarted(bench->Frame(), "SE 13") && bench->Frame() < open + 120) {
        bench->Run(1);
    }
    int const replay = bench->Frame();
    EXPECT_EQ(Heard(open, replay, "SE 13"), (std::vector<int>{7, replay - open}));
    EXPECT_EQ(Counters(), (std::vector<int>{89, 30, 30}));
    EXPECT_EQ(State().openFlash, 8);  // 30, held to 10 at the first draw, one a frame
    RunTo(replay + 90);
    EXPECT_EQ(Heard(replay, replay + 90, "SE 50"), std::vector<int>{90});
}

// The line's percentages: truncated, never above 100; degrees read from
// damaged records held inside 0..1 first.
TEST(CustomResultDegrees, ShowsTruncatedPercentsWithinZeroToHundred)
{
    double const nan = std::numeric_limits<double>::quiet_NaN();
    double const infinity = std::numeric_limits<double>::infinity();
    struct Case {
        double degree;
        int shown;
    };
    for (Case const c : {Case{0, 0}, Case{0.5, 50}, Case{0.999, 99}, Case{1, 100}, Case{0.0049, 0}, Case{nan, 0},
                         Case{-1, 0}, Case{7, 100}, Case{infinity, 100}, Case{-infinity, 0}, Case{1e300, 100}}) {
        EXPECT_EQ(SceenVunCustomResult::degreePercent(c.degree), c.shown) << c.degree;
    }
}

// Damaged degrees and item ids outside the tables: the screen runs through
// and closes, drawing nothing for an unknown item.
TEST_F(CustomResult, DamagedRecordsShowInRangeAndClose)
{
    int const open = Open(std::numeric_limits<double>::quiet_NaN(), 7, true);
    ASSERT_GT(open, 0);
    EnhancementResult& r = bench->App().enhancementResult;
    r.before.itemId = -5;
    r.used.itemId = 1 << 30;
    r.after.itemId = UnitWeaponTable::WeaponCount;
    RunTo(open + 40);
    DecideAt(open + 44);
    EXPECT_EQ(Counters(), (std::vector<int>{0, 30, 0}));
    EXPECT_EQ(Screen().iconOf(r.after), 0);
    r.degreeBefore = -1;
    RunTo(open + 50);
    DecideAt(open + 54);
    EXPECT_EQ(State().closing, 1);
}

// Frames on both roads: open, mid-merge, the line shown, closing.
class CustomResultFrames : public CustomResult, public ::testing::WithParamInterface<bool> {};

TEST_P(CustomResultFrames, OpenMergeLineAndClosing)
{
    int const open = Open(0.999, 1, true, GetParam());
    ASSERT_GT(open, 0);
    std::string const road = GetParam() ? "software" : "device";
    WritePng("custom_open_" + road);
    RunTo(open + 52);
    WritePng("custom_merge_" + road);
    RunTo(open + 109);
    if (!GetParam()) {
        ExpectFrameLike(bench->BackScreen(), FrameFolder, "custom_line");
    }
    WritePng("custom_line_" + road);
    DecideAt(open + 113);
    DecideAt(open + 117);
    ASSERT_EQ(State().closing, 1);
    WritePng("custom_closing_" + road);
}

INSTANTIATE_TEST_SUITE_P(Roads, CustomResultFrames, ::testing::Bool(), drawtest::RoadName);

}  // namespace
