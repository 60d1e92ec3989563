// The system flow and the frame's first step on the game bench: a new game
// leaves phase 0 for its resting phase; records saved in each phase, loaded
// from the title, run the loading picture's close, the stage card and the
// return to rest; the screen effects draw one value a quiet frame and none
// while an event has just started; the message window sounds its opening once
// however many entries the pump hands it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "GameBench.h"
#include "GameRandom.h"
#include "SaveSlots.h"
#include "SceenVunStageTitle.h"
#include "TitleMenu.h"

using vun2test::GameBench;

namespace {

int CountOf(std::vector<std::string> const& sounds, std::string const& sound)
{
    return static_cast<int>(std::count(sounds.begin(), sounds.end(), sound));
}

// What a frame left behind, noted right after its step.
struct FrameNote {
    int frame;
    int phase;
    int draws;           // values drawn from the game's generator in the frame
    double eventTimer;   // after the frame's tick
    bool messageActive;  // the message window
    bool stageTitleActive;
    bool loadingClosing;  // the loading picture's close fade runs
};

// Notes frames first..last of a bench about to run them.
class FrameNotes {
public:
    FrameNotes(GameBench& bench, int first, int last) : bench_(bench)
    {
        setGameRandomLog(&draws_);
        for (int frame = first; frame <= last; ++frame) {
            bench.AfterStep(frame, [this, frame] {
                GameApplication& app = bench_.App();
                notes_.push_back({frame, app.player.flowPhase(), static_cast<int>(draws_.size() - counted_),
                                  app.timers.countDown[GlobalTimers::EventCountDown],
                                  app.sceens[SceenIdMessage].active != 0, app.sceens[SceenIdVunStageTitle].active != 0,
                                  app.sceens[SceenIdNowLoading].closing != 0});
                counted_ = draws_.size();
            });
        }
    }
    ~FrameNotes() { setGameRandomLog(nullptr); }
    FrameNotes(FrameNotes const&) = delete;
    FrameNotes& operator=(FrameNotes const&) = delete;

    std::vector<FrameNote> const& notes() const { return notes_; }
    FrameNote const* at(int frame) const
    {
        for (FrameNote const& note : notes_) {
            if (note.frame == frame) {
                return &note;
            }
        }
        return nullptr;
    }
    // The draws of frames first..last, 0 for a frame not noted.
    std::vector<int> drawsIn(int first, int last) const
    {
        std::vector<int> draws;
        for (int frame = first; frame <= last; ++frame) {
            draws.push_back(at(frame) != nullptr ? at(frame)->draws : 0);
        }
        return draws;
    }
    // The phases the frames went through, each once in a row.
    std::vector<int> phases() const
    {
        std::vector<int> seen;
        for (FrameNote const& note : notes_) {
            if (seen.empty() || seen.back() != note.phase) {
                seen.push_back(note.phase);
            }
        }
        return seen;
    }

private:
    GameBench& bench_;
    std::vector<int> draws_;
    std::size_t counted_ = 0;
    std::vector<FrameNote> notes_;
};

// The frames of a new game: the flow rests in phase 1 from the frame after the
// start; every quiet frame draws once for the screen effects, none while the
// prologue has just started; SE 28 sounds once as the prologue's entries reach
// the window, and once more at the window's first update.
TEST(SystemFlow, ANewGameRestsInPhase1AndDrawsOnlyInQuietFrames)
{
    GameBench bench;
    FrameNotes notes(bench, 1, 400);
    int const open = vun2test::StartAndOpenMenu(bench);
    ASSERT_GT(open, 0);
    int const last = open + 80;
    vun2test::ClickAt(bench, open + 4, vun2test::ChoiceX, vun2test::ChoiceY(0));
    ASSERT_EQ(bench.Run(last - bench.Frame()), last - open);

    // The title and its menu draw nothing else: one value a frame.
    EXPECT_EQ(notes.drawsIn(1, open - 1), std::vector<int>(static_cast<std::size_t>(open - 1), 1));
    // The frame the start made the new game: the flow ran before it, in phase 0.
    int started = -1;
    for (FrameNote const& note : notes.notes()) {
        if (started < 0 && note.eventTimer > 0) {
            started = note.frame;
        }
    }
    ASSERT_GT(started, open);
    EXPECT_EQ(notes.at(started)->phase, 0);
    EXPECT_EQ(notes.phases(), (std::vector<int>{0, 1})) << "from frame 1 on";
    EXPECT_EQ(bench.App().player.flowPhase(), 1);

    // The prologue reaches the window in the next frame; the event's count-down
    // holds the screen effects' draw back for 29 frames, while nothing else
    // draws either (the window still opens).
    int const pumped = started + 1;
    EXPECT_TRUE(notes.at(pumped)->messageActive);
    EXPECT_FALSE(notes.at(started)->messageActive);
    EXPECT_EQ(notes.drawsIn(pumped, started + 19), std::vector<int>(19, 0));
    EXPECT_GT(bench.App().events.entries(5560).size(), 1u);
    EXPECT_EQ(CountOf(bench.SoundsStarted(pumped), "SE 28"), 1);
    int opening = 0;
    for (int frame = pumped; frame <= last; ++frame) {
        opening += CountOf(bench.SoundsStarted(frame), "SE 28");
    }
    EXPECT_EQ(opening, 2);
    bench.Finish();
}

// A record saved in a phase of the flow, loaded from the title through the
// load screen: the phases the frames go through after it, the loading
// picture's close and the stage card with its mode.
struct SavedPhase {
    char const* name;
    int phase;
    bool ready;   // script flag 144: the stage is ready for its card
    bool defeat;  // script flag 143
    std::vector<int> phases;
    bool loadingCloses;
    int card;  // the stage title's mode, -1 when it stays closed
};

class SystemFlowLoad : public ::testing::TestWithParam<SavedPhase> {};

TEST_P(SystemFlowLoad, ARecordSavedInAPhaseRunsItsFlowOnLoad)
{
    SavedPhase const& c = GetParam();
    GameBench bench;
    ASSERT_TRUE(bench.Start());
    vun2test::WriteSlot(2, 600, "流れ", [&c](GadgetFilePlayer& player) {
        player.gameRunning() = 1;
        player.started() = 1;
        player.flowPhase() = c.phase;
        player.flowFlag() = 1;
        player.stageReady() = c.ready ? 1 : 0;
        player.stageDefeat() = c.defeat ? 1 : 0;
    });
    ASSERT_GT(vun2test::OpenFromTitle(bench, SceenIdLoad), 0);
    int const first = bench.Frame() + 1;
    FrameNotes notes(bench, first, first + 60);
    vun2test::DecideAndAnswer(bench, 1, true);
    bench.Run(first + 60 - bench.Frame());
    ASSERT_STREQ(bench.App().player.guildName, "流れ");

    // Before the load the title's fresh record rests in phase 0, the flow off.
    std::vector<int> phases = notes.phases();
    if (!phases.empty() && phases.front() == 0 && c.phase != 0) {
        phases.erase(phases.begin());
    }
    EXPECT_EQ(phases, c.phases);
    if (c.phase == 0 || c.phase == 6 || c.card >= 0) {
        EXPECT_EQ(bench.App().player.flowFlag(), 0);
    }
    bool cardShown = false;
    int loadingFrames = 0;
    for (FrameNote const& note : notes.notes()) {
        cardShown = cardShown || note.stageTitleActive;
        loadingFrames += note.loadingClosing ? 1 : 0;
    }
    EXPECT_EQ(cardShown, c.card >= 0);
    // 30 down by 6: the fade hides the input from every screen below for four frames.
    EXPECT_EQ(loadingFrames, c.loadingCloses ? 4 : 0);
    if (c.card >= 0) {
        auto const* card = dynamic_cast<SceenVunStageTitle*>(bench.Screens().screen(SceenIdVunStageTitle));
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->mode(), c.card);
    }
    bench.Finish();
}

INSTANTIATE_TEST_SUITE_P(
    Phases, SystemFlowLoad,
    ::testing::Values(SavedPhase{"Phase0", 0, false, false, {0, 1}, false, -1},
                      SavedPhase{"Phase1", 1, false, false, {1}, false, -1},
                      SavedPhase{"Phase2NotReady", 2, false, false, {2, 3, 4}, true, -1},
                      SavedPhase{"Phase2Ready", 2, true, false, {2, 3, 4, 5, 6, 0, 1}, true, SceenVunStageTitle::ModeClear},
                      SavedPhase{"Phase3", 3, false, false, {3, 4}, false, -1},
                      SavedPhase{"Phase4Ready", 4, true, false, {4, 5, 6, 0, 1}, false, SceenVunStageTitle::ModeClear},
                      SavedPhase{"Phase5Defeat", 5, true, true, {5, 6, 0, 1}, false, SceenVunStageTitle::ModeDefeat},
                      SavedPhase{"Phase6", 6, false, false, {6, 0, 1}, false, -1}),
    [](::testing::TestParamInfo<SavedPhase> const& info) { return std::string(info.param.name); });

}  // namespace
