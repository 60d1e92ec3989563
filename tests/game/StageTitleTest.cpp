// The stage title screen through the test bench, opened over the title by
// its open request: the card chosen from the two script flags, the timeline
// stepping once per event, the stage's music, the clear card leaving alone,
// the defeat card staying, the parting columns and the backdrop taken anew.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FrameCompare.h"
#include "GameBench.h"
#include "GameFrames.h"
#include "SceenVunStageTitle.h"
#include "TitleMenu.h"

using namespace vun2test;

namespace {

constexpr int Stage = 1;     // the demo's first stage: BGM 5
constexpr int StageBgm = 5;

struct Flags {
    bool defeat = false;  // script flag 143
    bool clear = false;   // script flag 144
};

// The bench with the title open; the stage title asked to open in the next
// frame for the demo's first stage.
class StageTitleBench {
public:
    explicit StageTitleBench(Flags flags, GameBenchOptions options = {}) : bench(options)
    {
        started = bench.Start() && bench.Run(FirstTitleFrame) == FirstTitleFrame;
        GadgetFilePlayer& player = bench.App().player;
        player.gameFlags[143] = flags.defeat ? 1 : 0;
        player.gameFlags[144] = flags.clear ? 1 : 0;
        player.currentStage() = Stage;
        state().openRequest = 1;
    }

    SceenState& state() { return bench.App().sceens[SceenIdVunStageTitle]; }
    SceenVunStageTitle& screen()
    {
        return static_cast<SceenVunStageTitle&>(*bench.Screens().screen(SceenIdVunStageTitle));
    }
    // The screen gets its events in the next frame.
    bool Handles() { return state().active != 0 && state().opening == 0; }
    // Runs until the frame before the first that hands the screen events;
    // false when it never comes.
    bool RunToInput()
    {
        for (int i = 0; i < 50 && !(state().visible != 0 && Handles()); ++i) {
            if (bench.Run(1) != 1) {
                return false;
            }
        }
        return Handles();
    }
    // The timeline's steps still to go over phases 0-3.
    int Remaining()
    {
        int sum = 0;
        for (int phase = 0; phase <= 3; ++phase) {
            sum += screen().counter(phase);
        }
        return sum;
    }

    GameBench bench;
    bool started = false;
};

bool AnyBright(PngSpec const& frame, int x1, int y1, int x2, int y2, int above = 40)
{
    for (int y = y1; y < y2; ++y) {
        for (int x = x1; x < x2; ++x) {
            std::size_t const at = 3 * (static_cast<std::size_t>(y) * frame.width + x);
            if (std::max({frame.samples[at], frame.samples[at + 1], frame.samples[at + 2]}) > above) {
                return true;
            }
        }
    }
    return false;
}

struct ModeCase {
    Flags flags;
    int mode;
};

class CardFromFlags : public ::testing::TestWithParam<ModeCase> {};

// The card is chosen when the screen opens; flags changed later keep it.
TEST_P(CardFromFlags, AtOpening)
{
    StageTitleBench t(GetParam().flags);
    ASSERT_TRUE(t.started);
    ASSERT_EQ(t.bench.Run(1), 1);
    EXPECT_EQ(t.screen().mode(), GetParam().mode);
    t.bench.App().player.gameFlags[143] = 1;
    t.bench.App().player.gameFlags[144] = 1;
    ASSERT_EQ(t.bench.Run(3), 3);
    EXPECT_EQ(t.screen().mode(), GetParam().mode);
    EXPECT_EQ(t.screen().length(0), 60);
    EXPECT_EQ(t.screen().length(1), 60);
    EXPECT_EQ(t.screen().length(2), 30);
    EXPECT_EQ(t.screen().length(3), 30);
}

INSTANTIATE_TEST_SUITE_P(Flags, CardFromFlags,
                         ::testing::Values(ModeCase{{false, false}, 0}, ModeCase{{false, true}, 1},
                                           ModeCase{{true, false}, 2}, ModeCase{{true, true}, 2}));

// One step per event: a frame with a button steps twice. Buttons in phases
// 0 and 1 end nothing; the stage's music starts in the frame phase 1's
// counter is handled at 1; the first button after phase 1 ends the card
// once phase 3 comes, which counts 30 and closes.
TEST(StageTitle, TitleCardTimeline)
{
    StageTitleBench t({});
    ASSERT_TRUE(t.started);
    ASSERT_TRUE(t.RunToInput());
    int const first = t.bench.Frame() + 1;
    EXPECT_EQ(t.Remaining(), 180);
    // A click in phase 0: its press and its release are events of their own.
    t.bench.ClickAt(first + 10, 400, 550);
    // And one in phase 1.
    t.bench.ClickAt(first + 80, 400, 550);
    std::vector<int> steps;
    int bgmFrame = -1;
    int counterBefore = -1;
    while (t.screen().counter(1) > 0 && t.bench.Frame() < first + 200) {
        int const before = t.Remaining();
        int const phase1 = t.screen().counter(1);
        ASSERT_EQ(t.bench.Run(1), 1);
        steps.push_back(before - t.Remaining());
        for (std::string const& sound : t.bench.SoundsStarted(t.bench.Frame())) {
            if (sound == "BGM " + std::to_string(StageBgm)) {
                bgmFrame = t.bench.Frame();
                counterBefore = phase1;
            }
        }
    }
    EXPECT_FALSE(t.screen().done());
    ASSERT_GT(steps.size(), 80u);
    for (int i = 0; i < static_cast<int>(steps.size()); ++i) {
        bool const button = i == 9 || i == 10 || i == 79 || i == 80;
        EXPECT_EQ(steps[i], button ? 2 : 1) << "frame " << first + i;
    }
    // 120 steps over 116 frames.
    EXPECT_EQ(static_cast<int>(steps.size()), 116);
    EXPECT_EQ(bgmFrame, t.bench.Frame());
    EXPECT_EQ(counterBefore, 1);
    EXPECT_TRUE(t.bench.MusicPlaying(StageBgm));

    // Without a button the card holds in phase 3.
    ASSERT_EQ(t.bench.Run(200), 200);
    EXPECT_EQ(t.screen().currentPhase(), 3);
    EXPECT_EQ(t.screen().counter(3), 30);
    EXPECT_FALSE(t.screen().done());

    int const press = t.bench.Frame() + 4;
    t.bench.ClickAt(press, 400, 550);
    ASSERT_EQ(t.bench.Run(3), 3);
    EXPECT_FALSE(t.screen().done());  // the press alone
    ASSERT_EQ(t.bench.Run(1), 1);
    EXPECT_TRUE(t.screen().done());  // the release decides
    int closeFrame = -1;
    for (int i = 0; i < 40 && closeFrame < 0; ++i) {
        ASSERT_EQ(t.bench.Run(1), 1);
        if (t.state().closing != 0) {
            closeFrame = t.bench.Frame();
        }
    }
    // 30 steps of phase 3, the decide being the first, then the close.
    EXPECT_EQ(closeFrame, press + 30);
    ASSERT_EQ(t.bench.Run(20), 20);
    EXPECT_EQ(t.state().visible, 0);
    EXPECT_EQ(t.bench.Finish(), 0);
}

// The clear card leaves by itself: its close starts with the 181st tick it
// handles, 180 having run phases 0-3; no stage music.
TEST(StageTitle, ClearCardClosesAfter180Ticks)
{
    StageTitleBench t({false, true});
    ASSERT_TRUE(t.started);
    ASSERT_TRUE(t.RunToInput());
    int ticks = 0;
    bool musicStarted = false;
    for (int i = 0; i < 400 && t.state().closing == 0; ++i) {
        ticks += t.Handles() ? 1 : 0;
        ASSERT_EQ(t.bench.Run(1), 1);
        for (std::string const& sound : t.bench.SoundsStarted(t.bench.Frame())) {
            musicStarted = musicStarted || sound.rfind("BGM", 0) == 0;
        }
    }
    EXPECT_EQ(ticks, 181);
    EXPECT_FALSE(musicStarted);
    // 120 frames falling by 6.
    ASSERT_EQ(t.bench.Run(19), 19);
    EXPECT_EQ(t.state().visible, 1);
    ASSERT_EQ(t.bench.Run(1), 1);
    EXPECT_EQ(t.state().visible, 0);
    EXPECT_EQ(t.bench.Finish(), 0);
}

// The defeat card never leaves, whatever is pressed.
TEST(StageTitle, DefeatCardStays)
{
    GameBenchOptions options;
    options.hear = false;
    options.software = true;  // the cheaper road for ten thousand frames
    StageTitleBench t({true, false}, options);
    ASSERT_TRUE(t.started);
    ASSERT_TRUE(t.RunToInput());
    int const first = t.bench.Frame() + 1;
    for (int k = 0; k < 10000; k += 97) {
        t.bench.ClickAt(first + 3 + k, 400, 550);
        t.bench.RightClickAt(first + 50 + k);
    }
    ASSERT_EQ(t.bench.Run(200), 200);
    ASSERT_EQ(t.screen().currentPhase(), 3);
    // The timeline does not hang on drawing: the rest runs without a
    // picture, which takes a second instead of minutes.
    t.bench.Screens().drawing = false;
    ASSERT_EQ(t.bench.Run(9800), 9800);
    EXPECT_EQ(t.state().active, 1);
    EXPECT_EQ(t.state().closing, 0);
    EXPECT_FALSE(t.screen().done());
    EXPECT_EQ(t.screen().currentPhase(), 3);
    EXPECT_EQ(t.screen().counter(3), 30);
    EXPECT_EQ(t.bench.Finish(), 0);
}

// The card at its full strength: a "-" line leaves its row empty. While
// the columns part, even ones hold the old picture at the top and odd ones
// at the bottom, h = 600 x 0.8^e high.
TEST(StageTitle, CardAndPartingColumns)
{
    StageTitleBench t({});
    ASSERT_TRUE(t.started);
    StageDetailRecord& record = t.bench.App().stages.details[Stage];
    record.title = "第1章";
    record.subtitle = "はじまりの森";
    record.description[0] = "一行目の説明";
    record.description[1] = "-";
    record.description[2] = "三行目の説明";
    ASSERT_TRUE(t.RunToInput());
    ASSERT_EQ(t.bench.Run(60), 60);
    ASSERT_EQ(t.screen().currentPhase(), 1);
    // Phase 1 at step 6 when drawn.
    ASSERT_EQ(t.bench.Run(6), 6);
    int const e = t.screen().length(1) - t.screen().counter(1);
    ASSERT_EQ(e, 6);
    PngSpec const parting = t.bench.BackScreen();
    int const h = SceenVunStageTitle::columnHeight(t.bench.App().draw, e);
    EXPECT_EQ(h, static_cast<int>(600 * 0.262144));
    EXPECT_TRUE(AnyBright(parting, 0, 0, 32, h));         // even: the old picture above
    EXPECT_FALSE(AnyBright(parting, 0, h, 32, 600));      // and the card below
    EXPECT_FALSE(AnyBright(parting, 32, 0, 64, 600 - h));  // odd: the card above
    EXPECT_TRUE(AnyBright(parting, 32, 600 - h, 64, 600));  // and the old picture below
    ExpectFrameLike(parting, FrameFolder, "stage-title-parting");

    ASSERT_EQ(t.bench.Run(t.screen().counter(1) + 1), t.screen().counter(1) + 1);
    ASSERT_EQ(t.screen().currentPhase(), 2);
    PngSpec const card = t.bench.BackScreen();
    EXPECT_TRUE(AnyBright(card, 150, 275, 700, 300));
    EXPECT_FALSE(AnyBright(card, 150, 305, 700, 330));
    EXPECT_TRUE(AnyBright(card, 150, 335, 700, 360));
    ExpectFrameLike(card, FrameFolder, "stage-title-card");
    EXPECT_EQ(t.bench.Finish(), 0);
}

// Through the opening the backdrop is captured anew each frame; from alpha
// 1 on the screen is taken back into it each frame, so the blurred picture
// of phase 0 changes from frame to frame.
TEST(StageTitle, BackdropTakenAnew)
{
    StageTitleBench t({});
    ASSERT_TRUE(t.started);
    ASSERT_EQ(t.bench.Run(1), 1);
    while (t.state().opening != 0) {
        EXPECT_EQ(t.state().backdropCaptured, 0);
        ASSERT_EQ(t.bench.Run(1), 1);
    }
    ASSERT_EQ(t.bench.Run(2), 2);
    ASSERT_EQ(t.screen().currentPhase(), 0);
    EXPECT_EQ(t.state().backdropCaptured, 1);
    PngSpec const one = t.bench.BackScreen();
    ASSERT_EQ(t.bench.Run(1), 1);
    PngSpec const two = t.bench.BackScreen();
    EXPECT_GT(CompareFrames(two, one, 2).pixels, 1000);
    EXPECT_EQ(t.bench.Finish(), 0);
}

}  // namespace
