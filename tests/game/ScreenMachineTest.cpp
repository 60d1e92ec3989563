// The screen machine and the input snapshot on a fresh application object:
// events made of the input, command repeats, the fades, the frame meter; and
// the snapshot through the bench's engine: mouse, wheel, pad and keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "GameApplication.h"
#include "GameBench.h"
#include "SceenBase.h"

using vun2test::GameBench;

namespace {

// A screen that keeps the events it is given.
class Recorder : public SceenBase {
public:
    bool update(int event) override
    {
        got.push_back(event);
        return false;
    }
    void setup(int id, GameApplication* application) override { bindState(id, application); }
    void draw() override {}
    void onOpen() override { startOpen(30); }
    void onClose() override { startClose(30); }
    std::vector<std::int32_t> got;
};

class ScreenMachine : public ::testing::Test {
protected:
    void SetUp() override
    {
        app_->system.reset();
        app_->timers.reset();
        app_->input.bind(&app_->system, &app_->timers);
        screen_.setup(SceenIdOption, app_.get());
    }

    // One frame of an open screen: the pad word (the previous one shifts), then its events.
    std::vector<std::int32_t> Events(int pad)
    {
        InputState& in = app_->input;
        in.padPrevious = in.padCurrent;
        in.padCurrent = pad;
        screen_.state().active = 1;
        screen_.got.clear();
        screen_.updateFrame(false);
        app_->timers.tick();
        return screen_.got;
    }

    std::unique_ptr<GameApplication, GameApplication::Free> app_ = GameApplication::create();
    Recorder screen_;
};

// Held from frame 1, a direction fires then, and from frame 17 where the
// 60-frame counter divides by 3.
TEST_F(ScreenMachine, AHeldCommandRepeatsEveryThirdFrameFromFrame17)
{
    std::vector<int> fired;
    for (int frame = 1; frame <= 30; ++frame) {
        int const counter = app_->timers.counter60;
        std::vector<std::int32_t> const events = Events(0x8);
        bool const up = std::count(events.begin(), events.end(), SceenEventUp) == 1;
        if (up) {
            fired.push_back(frame);
            EXPECT_TRUE(frame == 1 || counter % 3 == 0) << frame;
        }
    }
    EXPECT_EQ(fired, (std::vector<int>{1, 19, 22, 25, 28}));
}

TEST_F(ScreenMachine, AfterDelayRepeatAHeldCommandWaitsLonger)
{
    Events(0x4);
    app_->input.delayRepeat();
    std::vector<int> fired;
    for (int frame = 2; frame <= 60; ++frame) {
        std::vector<std::int32_t> const events = Events(0x4);
        if (std::count(events.begin(), events.end(), SceenEventRight) == 1) {
            fired.push_back(frame);
        }
    }
    ASSERT_FALSE(fired.empty());
    EXPECT_GE(fired[0], 2 + 41);
}

// Exactly one of wheel, decide, cancel, command: the first in order; pad
// buttons pressed this frame follow; events come only for the newly pressed.
TEST_F(ScreenMachine, EventsComeInTheirOrderAndOnlyOneChoice)
{
    struct Case {
        int pad;
        std::uint8_t wheelForward;
        std::vector<std::int32_t> wanted;
    };
    // Key configuration: commands 31-36 are buttons 0-5 (bits 0x10 ... 0x200).
    for (Case const& c : {Case{0x10 | 0x20, 0, {0, 3, 13, 14}}, Case{0x20 | 0x40, 0, {0, 8, 14, 15}},
                          Case{0x10, 1, {0, 25, 13}}, Case{0x80 | 0x100, 0, {0, 12, 16, 19}},
                          Case{0x8 | 0x1, 0, {0, 1, 2}}}) {
        app_->input.padCurrent = 0;
        app_->input.wheelForwardCurrent = c.wheelForward;
        EXPECT_EQ(Events(c.pad), c.wanted) << c.pad;
        app_->input.wheelForwardCurrent = 0;
        Events(0);
    }
    // A key configuration entry of 9 makes its command never fire.
    app_->system.keyConfig[0] = 9;
    EXPECT_EQ(Events(0x10), (std::vector<std::int32_t>{0, 13}));
}

// An open of 30: the counter falls by 1 in frames 1-21, then by 6; the screen
// handles its events from frame 22 and hides the input below until frame 23.
TEST_F(ScreenMachine, AnOpenFadeWithholdsTheInputAsItRuns)
{
    screen_.state().openRequest = 1;
    std::vector<double> counters;
    std::vector<int> hides;
    for (int frame = 1; frame <= 24; ++frame) {
        hides.push_back(screen_.updateFrame(false) ? 1 : 0);
        counters.push_back(screen_.state().fadeCounter);
    }
    EXPECT_EQ(counters[20], 9);
    EXPECT_EQ(screen_.state().opening, 0);
    EXPECT_EQ(counters[21], 3);
    EXPECT_EQ(counters[22], 0);
    EXPECT_EQ(hides[21], 1);
    EXPECT_EQ(hides[22], 0);  // a stand-in takes no event
    // A close requested: falling 6 a frame from 30, drawn fading, then shut.
    screen_.state().closeRequest = 1;
    for (int frame = 0; frame < 4; ++frame) {
        EXPECT_TRUE(screen_.updateFrame(false)) << frame;
    }
    EXPECT_FALSE(screen_.updateFrame(false));
    EXPECT_EQ(screen_.state().active, 0);
    EXPECT_EQ(screen_.state().visible, 0);
}

// A clock that did not move keeps the last reading (it divided by zero).
TEST(FpsMeter, AZeroSpanKeepsTheLastReading)
{
    GameBench bench;
    ASSERT_TRUE(bench.Start());
    ASSERT_EQ(bench.Run(50), 50);
    FpsMeter& meter = bench.App().fps;
    EXPECT_EQ(static_cast<int>(meter.framesPerSecond), 60);
    for (int i = 0; i < 50; ++i) {
        meter.measure();
    }
    EXPECT_EQ(static_cast<int>(meter.framesPerSecond), 60);
}

// Through the engine: a click shows as pressed in the frame after the poll
// that saw it, the wheel for one frame, the pad merged with the keyboard.
TEST(InputSnapshot, MouseWheelPadAndKeysReachTheSnapshot)
{
    GameBench bench;
    bench.AttachPad();
    ASSERT_TRUE(bench.Start());
    bench.MouseButtonAt(3, 1, true, 120, 80);
    bench.MouseButtonAt(6, 1, false, 120, 80);
    bench.WheelAt(8, 120);
    bench.PadButtonAt(10, 0, true);
    bench.PadButtonAt(11, 0, false);
    bench.KeyAt(12, 'Z', true);
    bench.KeyAt(13, 'Z', false);
    std::vector<int> left, wheel, pad;
    for (int frame = 1; frame <= 14; ++frame) {
        bench.AfterStep(frame, [&] {
            InputState const& in = bench.App().input;
            left.push_back(in.leftCurrent);
            wheel.push_back(in.wheelForwardCurrent);
            pad.push_back(in.padCurrent);
        });
    }
    ASSERT_EQ(bench.Run(14), 14);
    EXPECT_EQ(left, (std::vector<int>{0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(wheel, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(pad, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0x10, 0, 0}));
    EXPECT_EQ(bench.App().input.mouseX, 120);
    EXPECT_EQ(bench.App().input.mouseY, 80);
    EXPECT_EQ(bench.App().input.padHoldOff, -1);  // the first poll after the load silenced the pad
}

// After a reset the pad stays silent for its hold-off.
TEST(InputSnapshot, AResetSilencesThePadForSixtyFrames)
{
    GameBench bench;
    ASSERT_TRUE(bench.Start());
    bench.KeyAt(5, platform::VK_F12, true);
    bench.KeyAt(6, platform::VK_F12, false);
    bench.KeyAt(20, 'Z', true);
    std::vector<int> pad;
    for (int frame = 60; frame <= 70; ++frame) {
        bench.AfterStep(frame, [&] { pad.push_back(bench.App().input.padCurrent); });
    }
    ASSERT_EQ(bench.Run(70), 70);
    // Frames 5-65 are silent (60 down to 0), frame 66 hears the key.
    EXPECT_EQ(pad, (std::vector<int>{0, 0, 0, 0, 0, 0, 0x10, 0x10, 0x10, 0x10, 0x10}));
}

// The back screen after a frame, on both roads: the stand-in screens draw
// nothing, so it is the cleared screen.
TEST(BackScreen, AFrameIsWrittenAsPng)
{
    for (bool software : {false, true}) {
        vun2test::GameBenchOptions options;
        options.software = software;
        GameBench bench(options);
        ASSERT_TRUE(bench.Start());
        ASSERT_EQ(bench.Run(2), 2);
        std::vector<std::uint8_t> const png = bench.BackScreenPng();
        ASSERT_GT(png.size(), 100u) << software;
        std::filesystem::create_directories(VUN2_TEST_OUTPUT);
        std::ofstream(std::string(VUN2_TEST_OUTPUT) + (software ? "/frame2-software.png" : "/frame2-device.png"),
                      std::ios::binary)
            .write(reinterpret_cast<char const*>(png.data()), static_cast<std::streamsize>(png.size()));
    }
}

}  // namespace
