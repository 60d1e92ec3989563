// The game left running for hours at its top speed with the auto-save and
// battle skip on, a scripted player keeping the parties going: resident
// memory levels off once every picture has been used (pictures stay for the
// run), the auto-save keeps writing a slot that reads back, and at the exit
// the engine's tracked allocator holds no block and its leak report is empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DesktopText.h"
#include "GameBench.h"
#include "GameRecords.h"
#include "MainWorld.h"
#include "OvLog.h"
#include "OvMemory.h"
#include "PlayerHand.h"
#include "RecordFiles.h"
#include "ResidentMemory.h"
#include "SceenMain.h"
#include "StoryTables.h"
#include "TitleMenu.h"
#include "WholeFile.h"
#include "WorldScript.h"

using vun2test::GameBench;

namespace {

constexpr int SampleEvery = 10000;
// Of every sample period, the frames drawn (on the device road); the rest run
// without a picture.
constexpr int SoakDrawnStretch = 1000;

// The frames VUN2_SOAK_FRAMES asks for: 72,000 (20 game minutes) in the
// suite's short form.
int SoakFrames()
{
    char const* frames = std::getenv("VUN2_SOAK_FRAMES");
    return frames != nullptr ? std::atoi(frames) : 72000;
}

// The world's scripted player (idle parties sent out on the open quests, the
// dungeon view looked at when a departure pauses the world) with the settings
// of a long session.
using SoakSceen = vun2test::LongSessionSceen;

struct MemorySample {
    int frame;
    long bytes;
    int portraits;  // characters whose portrait sheet is loaded
};

int LoadedPortraits(CharacterTable const& characters)
{
    int loaded = 0;
    for (CharacterRecord const& r : characters.records) {
        loaded += r.portraitLoaded != 0 ? 1 : 0;
    }
    return loaded;
}

TEST(Soak, MemoryLevelsOffAndTheExitLeavesNoBlock)
{
    int const frames = SoakFrames();
    SoakSceen main;
    // Nothing heard is kept: hours of samples would be the test's own growth.
    GameBench bench({.hear = false});
    bench.Screens().bind(SceenIdMain, main);
    int const open = vun2test::StartAndOpenMenu(bench);
    ASSERT_GT(open, 0);
    ovkit::TestRecordSoundStarts(false);
    vun2test::ClickAt(bench, open + 4, vun2test::ChoiceX, vun2test::ChoiceY(0));
    GameApplication& app = bench.App();
    // A portrait sheet stays for the run from the first time its character
    // speaks, and returning members speak now and then for hours: what one
    // costs, from the second of two loaded here (the first also warms the
    // loader up; characters 330 and 331 never speak).
    ASSERT_NE(app.characters.portraitGraphs(331), nullptr);
    long const beforePortrait = vun2test::ResidentBytes();
    ASSERT_NE(app.characters.portraitGraphs(330), nullptr);
    long const portraitCost = vun2test::ResidentBytes() - beforePortrait;
    std::printf("one portrait: %ld KB resident\n", portraitCost / 1024);
    SceenState const& mainState = app.sceens[SceenIdMain];
    vun2test::PlayerHand hand;
    bool typed = false;
    std::vector<MemorySample> samples;
    int drawnFrames = 0;
    int mainFrames = 0;
    while (bench.Frame() < frames && bench.Running()) {
        int const f = bench.Frame() + 1;
        // The title and the new game are drawn; from the main screen on, the
        // first stretch of every sample period.
        bench.Screens().drawing = mainState.active == 0 || f % SampleEvery < SoakDrawnStretch;
        drawnFrames += bench.Screens().drawing ? 1 : 0;
        mainFrames += mainState.active != 0 ? 1 : 0;
        bench.Run(1);
        vun2test::AnswerTextInput(bench, typed);
        if (f > open + 10) {
            hand.Step(bench, f, main.battle().shown != 0);
        }
        if (f % SampleEvery == 0) {
            samples.push_back({f, vun2test::ResidentBytes(), LoadedPortraits(app.characters)});
            std::printf("frame %d: resident %ld MB, %d portraits\n", f, samples.back().bytes / (1024 * 1024),
                        samples.back().portraits);
            std::fflush(stdout);
        }
        // The last frame of the last drawn stretch, for a look.
        if (f % SampleEvery == SoakDrawnStretch - 1 && f + SampleEvery > frames && mainState.active != 0) {
            std::filesystem::create_directories(VUN2_TEST_OUTPUT);
            vun2test::WriteWholeFile(std::string(VUN2_TEST_OUTPUT) + "/soak-last-drawn.png", bench.BackScreenPng());
        }
    }
    ASSERT_EQ(bench.Frame(), frames);
    // The main screen ran the whole time from the new game on.
    EXPECT_EQ(mainState.active, 1);
    EXPECT_GT(mainFrames, frames - 5000);
    EXPECT_EQ(app.system.option204, 2);
    EXPECT_EQ(app.player.gameFlags[150], 1);
    int out = 0;
    for (GuildParty const& g : app.player.parties) {
        out += g.inUse == 1 && g.floor > 0;
    }
    int const departures = app.player.gameValues[(1612 - 1008) / 4];
    EXPECT_GE(departures, 12);

    // The auto-save wrote slot 10 lately, and it reads back whole. Its
    // countdown runs only in the frames the world runs: the message window
    // and the party results hold it for up to half the frames here.
    auto slot = std::make_unique<GadgetFilePlayer>();
    EXPECT_TRUE(GadgetFileBase::read("save", "save10.dat", slot.get(), sizeof *slot));
    EXPECT_GT(slot->gameValues[GadgetFilePlayer::PlayFramesValue], frames - 3 * SceenMain::AutoSaveFrames);

    std::string curve;
    for (MemorySample const& s : samples) {
        curve += " " + std::to_string(s.frame / 1000) + "k:" + std::to_string(s.bytes / (1024 * 1024)) + "M";
    }
    std::printf("%d frames (%d drawn), %d departures, %d parties out at the end, deepest floor %d; resident memory:%s\n",
                frames, drawnFrames, departures, out, app.player.deepestFloor(), curve.c_str());
    // The second half's growth: from the first sample at or past the middle
    // to the highest after it, less the portraits first loaded since. The
    // first half holds the first use of the other pictures, which stay.
    if (vun2test::ResidentFiguresHold) {
        auto const middle = std::find_if(samples.begin(), samples.end(),
                                         [&](MemorySample const& s) { return s.frame >= frames / 2; });
        ASSERT_NE(middle, samples.end());
        long highest = middle->bytes;
        for (auto s = middle; s != samples.end(); ++s) {
            highest = std::max(highest, s->bytes - (s->portraits - middle->portraits) * portraitCost);
        }
        double const growth = static_cast<double>(highest - middle->bytes) / static_cast<double>(middle->bytes);
        std::printf("second half: %.2f %% growth from %d k frames, %d portraits first loaded\n", growth * 100.0,
                    middle->frame / 1000, samples.back().portraits - middle->portraits);
        // The heap drifts up by some 7 MB in 10,000 frames on llvmpipe (0.5-2.2 % here,
        // with the guild now reaching floor 23): a leak of the screens shows far above.
        EXPECT_LT(growth, 0.04) << curve;
    }

    // The exit's leak report goes to the log: a file in the bench's folder.
    ovkit::SetLogFileOutput(1);
    ovkit::SetLogFolder(bench.Folder().c_str());
    EXPECT_EQ(bench.Finish(), 0);
    ovkit::SetLogFolder("");
    EXPECT_EQ(ovkit::GetTrackedBlockCount(), 0);
    EXPECT_EQ(ovkit::GetTrackedTotalSize(), 0);
    std::string const log = vun2test::ReadWholeFile(bench.File("Log.txt"));
    std::size_t const dump = log.find("Alloc memory dump\r\n");
    ASSERT_NE(dump, std::string::npos) << log;
    // The line right after the heading is the totals: no block listed.
    std::size_t const next = log.find("\r\n", dump) + 2;
    std::string const totals = log.substr(next, log.find("\r\n", next) - next);
    EXPECT_NE(totals.find("Total size:0(0.000kb)  Alloc num:0"), std::string::npos) << log.substr(dump);
}

}  // namespace
