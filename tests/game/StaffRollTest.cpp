// The staff roll through the test bench, opened by its open request over the
// title: its sound and music at opening, the scroll's pace and the held
// buttons, lines drawn only inside the screen, the music fading from the
// statistics heading, the statistics' music, the formed parties shown, the
// closing line's stop and the close after it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "FrameCompare.h"
#include "GameBench.h"
#include "GameFrames.h"
#include "SceenStaffRoll.h"
#include "TitleMenu.h"

using ::testing::Contains;
using ::testing::Not;
using namespace vun2test;

namespace {

// Where the column's parts are, in half scroll steps: the statistics heading
// enters the screen past 2,770, the closing line past 3,630 plus the parties'
// height.
constexpr int HeadingEnters = 2770;
constexpr int ClosingLineEnters = 3630;

// The height of a formed party in the statistics.
int PartyHeight(int members) { return 60 + 165 * members + 60; }

class StaffRoll : public ::testing::Test {
protected:
    // Starts the game and opens the roll over the title, after `prepare` had
    // its say on the records; the frame that opened it, or -1.
    int Open(std::function<void(GameApplication&)> const& prepare = {})
    {
        if (!bench_.Start() || bench_.Run(FirstTitleFrame) != FirstTitleFrame) {
            return -1;
        }
        if (prepare) {
            prepare(bench_.App());
        }
        bench_.App().sceens[SceenIdStaffRoll].openRequest = 1;
        return bench_.Run(1) == 1 ? bench_.Frame() : -1;
    }
    SceenStaffRoll& Roll() { return static_cast<SceenStaffRoll&>(*bench_.Screens().screen(SceenIdStaffRoll)); }
    SceenState& State() { return bench_.App().sceens[SceenIdStaffRoll]; }
    // Runs until `done` holds after a frame: that frame, or -1.
    int RunUntil(std::function<bool()> const& done, int limit = 6000)
    {
        for (int i = 0; i < limit && bench_.Running(); ++i) {
            bench_.Run(1);
            if (done()) {
                return bench_.Frame();
            }
        }
        return -1;
    }
    // The scroll's growth in each of the next n frames.
    std::vector<int> Steps(int n)
    {
        std::vector<int> steps;
        for (int i = 0; i < n; ++i) {
            int const before = Roll().scroll();
            bench_.Run(1);
            steps.push_back(Roll().scroll() - before);
        }
        return steps;
    }
    // The left button held from the first frame input can still be given for.
    void HoldLeft() { bench_.MouseButtonAt(bench_.Frame() + 2, 1, true); }

    // Thousands of drawn frames a test: the cheaper road.
    GameBench bench_{GameBenchOptions{.software = true}};
};

// A formed party of the player's guild with members.
void Form(GameApplication& app, int party, std::vector<int> const& members)
{
    GuildParty& p = app.player.parties[party];
    p.inUse = 1;
    for (std::size_t i = 0; i < members.size(); ++i) {
        p.members[i] = members[i];
    }
}

void SetCounter(GameApplication& app, int member, std::size_t offset, std::int32_t value)
{
    std::memcpy(app.player.members[member] + offset, &value, sizeof value);
}

// The engine's reading of volume v, through a handle of its own.
int EngineVolume(GameApplication& app, int v)
{
    ovkit::RESOURCE_HANDLE const probe = app.sound.effects[1];
    int const before = ovkit::GetSoundHandleVolumeDb(probe);
    ovkit::ChangeSoundHandleVolume(v, probe);
    int const reading = ovkit::GetSoundHandleVolumeDb(probe);
    ovkit::SetSoundHandleVolumeDb(before, probe);
    return reading;
}

TEST_F(StaffRoll, OpensWithItsEffectAndLoadsItsMusic)
{
    int const opened = Open([](GameApplication& app) {
        for (int n : {8, 9, 10}) {
            EXPECT_EQ(app.sound.bgm[n].handle, 0);
        }
    });
    ASSERT_GT(opened, 0);
    EXPECT_THAT(bench_.SoundsStarted(opened), Contains("SE 32"));
    for (int n : {8, 9, 10}) {
        EXPECT_NE(bench_.App().sound.bgm[n].handle, 0) << n;
    }
    // Drawn in its opening frame already: the step added once.
    EXPECT_EQ(Roll().scroll(), 1);
    EXPECT_EQ(Roll().step(), 1);
    EXPECT_EQ(State().fadeLength, 120);
}

// Half a pixel a frame; the left button held three frames adds 10, the
// right one held takes the step back off; 3 from the statistics heading on.
TEST_F(StaffRoll, ScrollsAtItsPaceWithTheButtonsHeld)
{
    ASSERT_GT(Open(), 0);
    ASSERT_GT(RunUntilOpen(bench_, SceenIdStaffRoll), 0);
    EXPECT_EQ(Steps(3), (std::vector<int>{1, 1, 1}));

    HoldLeft();
    EXPECT_EQ(Steps(6), (std::vector<int>{1, 1, 1, 1, 11, 11}));
    ASSERT_GT(RunUntil([&] { return Roll().step() == 3; }), 0);
    EXPECT_GT(Roll().scroll() / 2, HeadingEnters);
    EXPECT_EQ(Steps(2), (std::vector<int>{13, 13}));

    bench_.MouseButtonAt(bench_.Frame() + 2, 1, false);
    EXPECT_EQ(Steps(4), (std::vector<int>{13, 13, 3, 3}));

    bench_.MouseButtonAt(bench_.Frame() + 2, 2, true);
    EXPECT_EQ(Steps(6), (std::vector<int>{3, 3, 3, 3, 0, 0}));
    bench_.MouseButtonAt(bench_.Frame() + 2, 2, false);
    EXPECT_EQ(Steps(4), (std::vector<int>{0, 0, 3, 3}));
    EXPECT_EQ(Roll().step(), 3);
}

// The first credit line enters when its top is below 650, and leaves when
// its bottom is no longer below -50: strictly inside, both ends.
TEST_F(StaffRoll, DrawsLinesOnlyStrictlyInsideTheScreen)
{
    ASSERT_GT(Open(), 0);
    auto const linesAt = [&](int scroll) {
        EXPECT_GT(RunUntil([&] { return Roll().scroll() == scroll; }), 0) << scroll;
        return Roll().linesDrawn();
    };
    // Credit 0 at y = 1100 - scroll / 2.
    EXPECT_EQ(linesAt(900), 0);   // y 650
    EXPECT_EQ(linesAt(901), 0);
    EXPECT_EQ(linesAt(902), 1);   // y 649
    int const last = linesAt(2396);  // y -98
    EXPECT_EQ(linesAt(2398), last);  // y -99: its bottom at -49
    EXPECT_EQ(linesAt(2400), last - 1);  // y -100: its bottom at -50
}

struct FadeCase {
    int percent;
    int mute;
    int volume;  // at the heading's first frame, before the fall
};

class StaffRollFade : public StaffRoll, public ::testing::WithParamInterface<FadeCase> {};

// From the heading's first frame the music's volume falls by one a frame
// from the BGM volume option, muted as the option says.
TEST_P(StaffRollFade, TheMusicFadesFromTheStatisticsHeading)
{
    FadeCase const c = GetParam();
    ASSERT_GT(Open([&](GameApplication& app) {
                  app.system.bgmVolume = c.percent;
                  app.system.mute = static_cast<std::uint8_t>(c.mute);
              }),
              0);
    HoldLeft();
    ASSERT_GT(RunUntil([&] { return Roll().step() == 3; }), 0);
    GameApplication& app = bench_.App();
    ASSERT_EQ(app.sound.currentBgm, 21);
    ovkit::RESOURCE_HANDLE const music = app.sound.bgm[21].handle;
    EXPECT_TRUE(Roll().fading());
    int expected = c.volume > 0 ? c.volume - 1 : 0;
    EXPECT_EQ(Roll().fadeVolume(), expected);
    EXPECT_EQ(ovkit::GetSoundHandleVolumeDb(music), EngineVolume(app, expected));
    for (int i = 0; i < 3; ++i) {
        bench_.Run(1);
        expected = expected > 0 ? expected - 1 : 0;
        EXPECT_EQ(Roll().fadeVolume(), expected);
        EXPECT_EQ(ovkit::GetSoundHandleVolumeDb(music), EngineVolume(app, expected));
    }
}

INSTANTIATE_TEST_SUITE_P(Volumes, StaffRollFade,
                         ::testing::Values(FadeCase{50, 0, 127}, FadeCase{100, 0, 255}, FadeCase{50, 1, 0},
                                           FadeCase{1, 0, 2}));

struct PartyCase {
    char const* name;
    std::function<void(GameApplication&)> prepare;
    int height;        // of the statistics
    bool statisticsMusic;
};

class StaffRollParties : public StaffRoll, public ::testing::WithParamInterface<PartyCase> {};

// The statistics hold the formed parties with members, each as tall as its
// members make it: the closing line enters that much later. Only a member
// line of party 1 or 2 starts the statistics' music.
TEST_P(StaffRollParties, ShowTheFormedPartiesWithMembers)
{
    PartyCase const& c = GetParam();
    ASSERT_GT(Open(c.prepare), 0);
    HoldLeft();
    int previous = 0;
    ASSERT_GT(RunUntil([&] {
                  if (Roll().endCounter() > 0) {
                      return true;
                  }
                  previous = Roll().scroll();
                  return false;
              }),
              0);
    EXPECT_LE(previous / 2, ClosingLineEnters + c.height);
    EXPECT_GT(Roll().scroll() / 2, ClosingLineEnters + c.height);
    EXPECT_EQ(bench_.App().sound.currentBgm == 24, c.statisticsMusic);
    // The closing line fades the music that plays then.
    EXPECT_TRUE(Roll().fading());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StaffRollParties,
    ::testing::Values(
        // What a load leaves: every status word 1, none formed.
        PartyCase{"NoneFormed",
                  [](GameApplication& app) {
                      for (GuildParty& p : app.player.parties) {
                          p.state = 1;
                          p.members[0] = 3;
                      }
                  },
                  0, false},
        PartyCase{"PartyOne", [](GameApplication& app) { Form(app, 1, {1}); }, PartyHeight(1), true},
        PartyCase{"ThreeParties",
                  [](GameApplication& app) {
                      Form(app, 2, {1, 2});
                      Form(app, 3, {3});
                      Form(app, 5, {4, 5, 6, 7, 8, 9});
                  },
                  PartyHeight(2) + PartyHeight(1) + PartyHeight(6), true},
        PartyCase{"FormedWithoutMembers",
                  [](GameApplication& app) {
                      Form(app, 3, {0, 0, 4});
                      Form(app, 4, {});
                  },
                  PartyHeight(1), false}),
    [](::testing::TestParamInfo<PartyCase> const& info) { return std::string(info.param.name); });

// The closing line stops at 300 however far the roll goes on; 900 frames
// after it came the end flag is up, and the next tick closes in 120-frame
// steps of 6.
TEST_F(StaffRoll, StopsAtTheClosingLineAndCloses)
{
    ASSERT_GT(Open([](GameApplication& app) { Form(app, 1, {1}); }), 0);
    HoldLeft();
    ASSERT_GT(RunUntil([&] { return Roll().endCounter() == 1; }), 0);
    // The closing line fades BGM 24 at once, the member line still on
    // screen above it notwithstanding.
    ASSERT_EQ(bench_.App().sound.currentBgm, 24);
    int const volume = Roll().fadeVolume();
    bench_.Run(3);
    EXPECT_TRUE(Roll().fading());
    EXPECT_EQ(Roll().fadeVolume(), volume - 3);
    ASSERT_GT(RunUntil([&] { return Roll().closingLineY() == 300; }), 0);
    int const stopped = Roll().scroll();
    bench_.Run(30);
    EXPECT_GT(Roll().scroll(), stopped);
    EXPECT_EQ(Roll().closingLineY(), 300);

    int const last = RunUntil([&] { return Roll().endCounter() == 901; });
    ASSERT_GT(last, 0);
    EXPECT_EQ(State().active, 1);
    EXPECT_EQ(State().closing, 0);
    bench_.Run(1);
    EXPECT_EQ(State().closing, 1);
    EXPECT_EQ(State().fadeCounter, 120);
    bench_.Run(19);
    EXPECT_EQ(State().visible, 1);
    EXPECT_EQ(State().fadeCounter, 6);
    bench_.Run(1);
    EXPECT_EQ(State().visible, 0);
    EXPECT_EQ(State().active, 0);
    EXPECT_EQ(Roll().fadeVolume(), 0);
}

// The credits over the title, and a party's record with its counters.
TEST_F(StaffRoll, DrawsTheCreditsAndTheStatistics)
{
    ASSERT_GT(Open([](GameApplication& app) {
                  Form(app, 1, {1, 2});
                  std::int32_t value = 1;
                  for (std::size_t offset : std::initializer_list<std::size_t>{564, 568, 576, 580, 584, 572, 560}) {
                      SetCounter(app, 1, offset, value);
                      SetCounter(app, 2, offset, 100 * value);
                      ++value;
                  }
              }),
              0);
    ASSERT_GT(RunUntil([&] { return Roll().scroll() == 1600; }), 0);
    ExpectFrameLike(bench_.BackScreen(), FrameFolder, "staffroll-credits");
    HoldLeft();
    ASSERT_GT(RunUntil([&] { return Roll().scroll() / 2 > HeadingEnters + 780; }), 0);
    ExpectFrameLike(bench_.BackScreen(), FrameFolder, "staffroll-statistics");
}

}  // namespace
