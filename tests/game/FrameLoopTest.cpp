// The program's frame loop through the test bench: the reset keys, mute, the
// close box, the end when no screen takes the input, the title's fade timing,
// the pacing and the frame-rate meter on the hand-stepped clock.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "FifoSentinel.h"
#include "GameBench.h"
#include "RecordFiles.h"
#include "ThreadShare.h"
#include "TitleMenu.h"

using vun2test::GameBench;
using vun2test::GameBenchOptions;

namespace {

int PlayFrames(GameBench& bench) { return bench.App().player.gameValues[GadgetFilePlayer::PlayFramesValue]; }

// A system file as the game wrote it, checked with the game's reader.
bool SystemFileIsGood(GameBench& bench)
{
    auto system = std::make_unique<GadgetFileSystem>();
    return GadgetFileBase::read("save", "save0.dat", system.get(), sizeof *system);
}

TEST(FrameLoop, EscInAWindowAsksWhileHeldNoKeepsAllYesResets)
{
    GameBench bench;
    ASSERT_TRUE(bench.Start());
    // Held through frames 11-13, answered No each time.
    bench.KeyAt(11, platform::VK_ESCAPE, true);
    bench.KeyAt(14, platform::VK_ESCAPE, false);
    bench.AnswerBoxes({platform::IDNO, platform::IDNO, platform::IDNO});
    bench.KeyAt(21, platform::VK_ESCAPE, true);
    bench.KeyAt(22, platform::VK_ESCAPE, false);
    ASSERT_EQ(bench.Run(20), 20);
    auto boxes = bench.TakeBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, "リセットしますか？");
    EXPECT_EQ(boxes[0].caption, "ネリカの星図館2(ver1.0.2)");
    EXPECT_EQ(boxes[0].type & 0xF, platform::MB_YESNO);
    EXPECT_EQ(PlayFrames(bench), 20);
    EXPECT_EQ(bench.App().sceens[SceenIdTitle].fadeCounter, 100);

    // Yes: served in the same frame, before the screens.
    bench.AnswerBoxes({platform::IDYES});
    ASSERT_EQ(bench.Run(10), 10);
    EXPECT_EQ(bench.TakeBoxes().size(), 1u);
    EXPECT_EQ(PlayFrames(bench), 10);
    EXPECT_EQ(bench.App().sceens[SceenIdTitle].fadeCounter, 120 - 10);
    EXPECT_EQ(bench.App().input.padHoldOff, 60 - 10);
    EXPECT_EQ(bench.Finish(), 0);
}

TEST(FrameLoop, EscInFullScreenAsksNothingAndF12ResetsAtOnce)
{
    GameBenchOptions options;
    options.fullScreen = true;
    GameBench bench(options);
    ASSERT_TRUE(bench.Start());
    EXPECT_EQ(bench.App().fullScreen, 1);
    bench.KeyAt(3, platform::VK_ESCAPE, true);
    bench.KeyAt(4, platform::VK_ESCAPE, false);
    bench.KeyAt(6, platform::VK_F12, true);
    bench.KeyAt(7, platform::VK_F12, false);
    ASSERT_EQ(bench.Run(10), 10);
    EXPECT_TRUE(bench.TakeBoxes().empty());
    EXPECT_EQ(PlayFrames(bench), 10 - 5);
}

// Held for 130 frames from frame 2, F6 toggles in its 1st, 61st and 121st frame.
TEST(FrameLoop, F6HeldTogglesMuteEverySixtyFrames)
{
    GameBench bench;
    ASSERT_TRUE(bench.Start());
    bench.KeyAt(2, platform::VK_F6, true);
    bench.KeyAt(132, platform::VK_F6, false);
    std::vector<int> toggles;
    int last = 0;
    for (int frame = 1; frame <= 200; ++frame) {
        bench.AfterStep(frame, [&, frame] {
            int const mute = bench.App().system.mute;
            if (mute != last) {
                toggles.push_back(frame);
            }
            last = mute;
        });
    }
    ASSERT_EQ(bench.Run(200), 200);
    EXPECT_EQ(toggles, (std::vector<int>{2, 62, 122}));
    EXPECT_EQ(bench.Finish(), 0);
    auto system = std::make_unique<GadgetFileSystem>();
    ASSERT_TRUE(GadgetFileBase::read("save", "save0.dat", system.get(), sizeof *system));
    EXPECT_EQ(system->mute, 1);
}

TEST(FrameLoop, TheCloseBoxEndsTheLoopAfterItsFrameAndTheSystemFileIsWritten)
{
    GameBench bench;
    ASSERT_TRUE(bench.Start());
    bench.Remove("save");
    bench.CloseAfter(5);
    EXPECT_EQ(bench.Run(100), 5);
    EXPECT_EQ(bench.End(), LoopEnd::WindowClosed);
    EXPECT_EQ(bench.Finish(), 0);
    EXPECT_TRUE(SystemFileIsGood(bench));
}

// Once the last screen has closed, no screen takes the frame's input: the loop
// ends after that frame's input snapshot, and the exit still writes the file.
TEST(FrameLoop, TheLoopEndsInTheFirstFrameNoScreenTakesTheInput)
{
    GameBench bench;
    ASSERT_TRUE(bench.Start());
    bench.AfterStep(100, [&] { bench.App().sceens[SceenIdTitle].closeRequest = 1; });
    // Frame 101 starts the title's close fade of 120, falling 6 a frame:
    // frames 101-119 still take the input, 120 (the fade at 0) is the first
    // that does not.
    EXPECT_EQ(bench.Run(1000), 120);
    EXPECT_EQ(bench.End(), LoopEnd::Quit);
    EXPECT_EQ(PlayFrames(bench), 120);
    EXPECT_EQ(bench.Finish(), 0);
    EXPECT_TRUE(SystemFileIsGood(bench));
}

// The title opens over 120 frames: the counter falls by 1 until it is below
// 120 x 0.3f (frame 84 at 36), then by 6; the title takes its events from 85.
TEST(FrameLoop, TheTitleFadeFollowsTheSinglePrecisionThreshold)
{
    GameBench bench;
    ASSERT_TRUE(bench.Start());
    std::vector<double> counters;
    std::vector<int> opening;
    for (int frame = 1; frame <= 91; ++frame) {
        bench.AfterStep(frame, [&] {
            SceenState const& title = bench.App().sceens[SceenIdTitle];
            counters.push_back(title.fadeCounter);
            opening.push_back(title.opening);
        });
    }
    ASSERT_EQ(bench.Run(91), 91);
    EXPECT_EQ(counters[0], 119);
    EXPECT_EQ(counters[82], 37);
    EXPECT_EQ(opening[82], 1);
    EXPECT_EQ(counters[83], 36);
    EXPECT_EQ(opening[83], 0);
    std::vector<double> const tail(counters.begin() + 84, counters.end());
    EXPECT_EQ(tail, (std::vector<double>{30, 24, 18, 12, 6, 0, 0}));
}

TEST(FrameLoop, AnEmptyFolderStartsRunsAndExitsWritingTheSystemFile)
{
    GameBenchOptions options;
    options.demoData = false;
    GameBench bench(options);
    ASSERT_TRUE(bench.Start());
    EXPECT_TRUE(SystemFileIsGood(bench));  // written fresh before the window
    bench.Remove("save");
    bench.CloseAfter(600);
    EXPECT_EQ(bench.Run(1000), 600);
    EXPECT_EQ(bench.Finish(), 0);
    EXPECT_TRUE(SystemFileIsGood(bench));
}

// A window slower than expected is explained by the log: the road and why.
TEST(FrameLoop, TheLogSaysWhichDrawingRoadTheStartTookAndWhy)
{
    for (bool const software : {false, true}) {
        SCOPED_TRACE(software ? "software" : "device");
        GameBench bench({.software = software, .log = true});
        ASSERT_TRUE(bench.Start());
        std::string const log = vun2test::ReadWholeFile(bench.File("Log.txt"));
        char const* said = software ? ":drawing road: software (the program asked for it)"
                                    : ":drawing road: device (VUN2_ROAD=device)";
        EXPECT_NE(log.find(said), std::string::npos) << log;
    }
}

TEST(FrameLoop, ADamagedSystemFileGivesTheDefaultsAndAFreshFile)
{
    GameBench bench;
    bench.WriteSystemFile([](GadgetFileSystem& system) { system.bgmVolume = 80; });
    std::string bytes = vun2test::ReadWholeFile(bench.File("save/save0.dat"));
    bytes[100] ^= 1;
    std::ofstream(bench.File("save/save0.dat"), std::ios::binary) << bytes;
    ASSERT_TRUE(bench.Start());
    EXPECT_EQ(bench.App().system.bgmVolume, 20);
    EXPECT_TRUE(SystemFileIsGood(bench));
    EXPECT_EQ(bench.Run(3), 3);
}

// Started over a system file it cannot read, the game plays on the defaults;
// what the player sets in the run stays across a reset to the title (the
// read again finds the file no more readable), and the file stays as it was.
TEST(FrameLoop, AResetOverAnUnreadableSystemFileKeepsTheRunsSettings)
{
    GameBench bench;
    ASSERT_EQ(::mkdir(bench.File("save").c_str(), 0777), 0);
    vun2test::FifoSentinel sentinel(bench.File("save/save0.dat"));
    ASSERT_TRUE(bench.Start());
    ASSERT_EQ(bench.Run(20), 20);
    EXPECT_EQ(bench.App().system.bgmVolume, 20);
    bench.App().system.bgmVolume = 60;
    bench.App().resetRequest = 1;
    ASSERT_EQ(bench.Run(10), 10);
    EXPECT_EQ(PlayFrames(bench), 10);  // the reset came
    EXPECT_EQ(bench.App().system.bgmVolume, 60);
    EXPECT_EQ(bench.Finish(), 0);
    EXPECT_TRUE(sentinel.StillThere());
    EXPECT_EQ(sentinel.Readers(), 0);
}

// Another copy holds the save folder: the box names the folder as far as the
// game's code page shows it, "?" for each character it lacks, and a long path
// by its last folders, so that the box stays on the screen.
TEST(FrameLoop, TheBoxForAHeldSaveFolderShowsWhatItCanOfItsPath)
{
    std::string const names = "/caf\xC3\xA9/x-\xF0\x9F\x8E\xAE";  // UTF-8 "café", "x-🎮"
    std::string const deep(59, 'd');
    struct Case {
        char const* what;
        std::vector<std::string> within;
        bool whole;  // the whole path, else its last folders after "..."
        std::string shown;  // after the scratch folder's path, or after "..."
    };
    Case const cases[] = {
        {"names code page 932 lacks", {names.substr(1, 5), names.substr(7)}, true, "/caf?/x-?/save"},
        {"a 5,000-byte path", std::vector<std::string>(85, deep), false,
         "/" + deep + "/" + deep + "/" + deep + "/save"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        GameBenchOptions options;
        options.demoData = false;
        options.within = c.within;
        GameBench bench(options);
        char* const working = ::getcwd(nullptr, 0);
        ASSERT_NE(working, nullptr);
        std::string const root = c.whole ? std::string(working).substr(0, std::strlen(working) - names.size()) : "...";
        std::free(working);
        ASSERT_EQ(::mkdir("save", 0755), 0);
        int const other = ::open("save", O_RDONLY | O_DIRECTORY | O_CLOEXEC);  // the other copy's hold
        ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
        EXPECT_FALSE(bench.Start());
        ::close(other);
        std::vector<platform::TestMessageBox> const boxes = bench.TakeBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text,
                  "同じセーブフォルダを使うゲームがすでに起動しています。\n" + root + c.shown + "\nゲームを終了します。");
    }
}

// The game's folder removed under it: no name the system gives it, told in a
// line and a box, and nothing starts.
TEST(FrameLoop, AFolderTheSystemCannotNameIsToldAndNothingStarts)
{
    GameBenchOptions options;
    options.demoData = false;
    options.within = {"gone"};
    GameBench bench(options);
    ASSERT_EQ(::rmdir(bench.Folder().c_str()), 0);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(bench.Start());
    std::string const errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors.rfind("vun2 cannot name the folder it runs in (", 0), 0u) << errors;
    EXPECT_EQ(errors.find(")"), errors.size() - std::strlen("); the game cannot start\n")) << errors;
    std::vector<platform::TestMessageBox> const boxes = bench.TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "ゲームのあるフォルダの場所を得られません（削除されたか、読めないフォルダの中にあります）。\n"
                             "ゲームを起動できません。");
}

// A picture the data cannot give is no silent black screen: the first the
// start reads says why on the terminal and in the log.
TEST(FrameLoop, ALoadingPictureTheDataCannotGiveIsTold)
{
    struct Case {
        char const* what;
        char const* plainFile;  // resource\bg\loading.png beside the data, else none
        char const* told;
    };
    Case const cases[] = {
        {"nowhere", nullptr, "is neither in resource.dat nor in the folder resource"},
        {"no picture", "not a picture", "cannot be read as a picture"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        GameBench bench({.log = true});
        bench.Remove("resource.dat");
        if (c.plainFile != nullptr) {
            ASSERT_EQ(::mkdir(bench.File("resource/bg").c_str(), 0755), 0);
            std::ofstream(bench.File("resource/bg/loading.png"), std::ios::binary) << c.plainFile;
        }
        testing::internal::CaptureStderr();
        bench.Start();
        std::string const errors = testing::internal::GetCapturedStderr();
        std::string const line =
            std::string("game data: resource\\bg\\loading.png ") + c.told + "; the game shows no picture in its place";
        EXPECT_EQ(errors, line + "\n");
        EXPECT_NE(vun2test::ReadWholeFile(bench.File("Log.txt")).find(line + "\r\n"), std::string::npos);
    }
}

// A save killed half way leaves its temporary; the next start removes it and
// touches nothing else in the folder.
TEST(FrameLoop, TheStartRemovesWhatAKilledSaveLeft)
{
    GameBench bench;
    bench.WriteSystemFile([](GadgetFileSystem& system) { system.bgmVolume = 80; });
    std::string const system = vun2test::ReadWholeFile(bench.File("save/save0.dat"));
    std::ofstream(bench.File("save/record-Ab12Cd.tmp"), std::ios::binary) << "half a record";
    std::ofstream(bench.File("save/save3.dat"), std::ios::binary) << "a slot";
    std::ofstream(bench.File("save/record-notes.txt"), std::ios::binary) << "the player's own";
    ASSERT_TRUE(bench.Start());
    EXPECT_FALSE(vun2test::FileExists(bench.File("save/record-Ab12Cd.tmp")));
    EXPECT_EQ(vun2test::ReadWholeFile(bench.File("save/save0.dat")), system);
    EXPECT_EQ(vun2test::ReadWholeFile(bench.File("save/save3.dat")), "a slot");
    EXPECT_TRUE(vun2test::FileExists(bench.File("save/record-notes.txt")));
}

// Frames of 17 ms read 60 after the first 50, also across the clock's wrap;
// slower frames read less; the pacing never waits on a clock that has moved on.
TEST(FrameLoop, TheFrameRateMeterReadsTheFramesAcrossTheClocksWrap)
{
    struct Case {
        std::uint32_t clockStart;
        int frameMs;
        int wanted;
    };
    for (Case c : {Case{1000000, 17, 60}, Case{0x7FFFFF00u, 17, 60}, Case{0xFFFFFF80u, 40, 25}}) {
        GameBenchOptions options;
        options.clockStart = c.clockStart;
        GameBench bench(options);
        ASSERT_TRUE(bench.Start());
        EXPECT_EQ(bench.Run(49, c.frameMs), 49);
        EXPECT_EQ(bench.App().fps.framesPerSecond, 0) << c.clockStart;
        EXPECT_EQ(bench.Run(1, c.frameMs), 1);
        EXPECT_EQ(static_cast<int>(bench.App().fps.framesPerSecond), c.wanted) << c.clockStart;
        EXPECT_EQ(bench.Run(100, c.frameMs), 100);
        EXPECT_EQ(static_cast<int>(bench.App().fps.framesPerSecond), c.wanted) << c.clockStart;
    }
}

// On the real clock the pacing sleeps until the frame is due: the loop's
// thread uses a sliver of the paced time (spinning through the last two
// milliseconds took an eighth of it).
TEST(FrameLoop, ThePacingSleepsUntilTheFrameIsDue)
{
    GameBench bench;
    ASSERT_TRUE(bench.Start());
    platform::TestUseManualClock(false);
    GameApplication& app = bench.App();
    app.lastFrameTime = ovkit::GetMilliCount();
    double const share = vun2test::LeastBusyShare(
        [&] {
            for (int frame = 0; frame < 12; ++frame) {
                int const before = app.lastFrameTime;
                bench.Loop().pace();
                EXPECT_GE((app.lastFrameTime - before) & 0x7FFFFFFF, GameLoop::FrameMs);
            }
        },
        0.03);
    EXPECT_LT(share, 0.03);
    platform::TestUseManualClock(true);
}

}  // namespace

// The full-screen byte and the pad keys are set by hand in the system file
// only: the game reads them at start-up and writes them back unchanged.
TEST(FrameLoop, AHandMadeSystemFileSetsFullScreenAndThePadKeysForGood)
{
    GameBench bench;
    bench.AttachPad();
    bench.WriteSystemFile([](GadgetFileSystem& system) {
        system.fullScreen = 1;
        system.keyConfig[0] = 3;  // decide
        system.keyConfig[9] = 7;  // an entry no command reads
    });
    ASSERT_TRUE(bench.Start());
    int const first = vun2test::FirstTitleFrame;
    bench.KeyAt(first - 10, platform::VK_ESCAPE, true);
    bench.KeyAt(first - 9, platform::VK_ESCAPE, false);
    // Seen in the title's first frames of input: 7 and the old decide button
    // 0 do nothing, 3 decides.
    bench.PadButtonAt(first - 1, 7, true);
    bench.PadButtonAt(first, 7, false);
    bench.PadButtonAt(first + 1, 0, true);
    bench.PadButtonAt(first + 2, 0, false);
    ASSERT_EQ(bench.Run(first + 10), first + 10);
    EXPECT_EQ(ovkit::IsWindowed(), 0);
    EXPECT_TRUE(platform::TestIsFullScreen(ovkit::GetMainWindow()));
    EXPECT_TRUE(bench.TakeBoxes().empty());
    EXPECT_EQ(bench.App().sceens[SceenIdSelecter].active, 0);
    bench.PadButtonAt(first + 12, 3, true);
    bench.PadButtonAt(first + 13, 3, false);
    ASSERT_EQ(bench.Run(10), 10);
    EXPECT_EQ(bench.App().sceens[SceenIdSelecter].active, 1);
    EXPECT_EQ(bench.Finish(), 0);

    auto system = std::make_unique<GadgetFileSystem>();
    ASSERT_TRUE(GadgetFileBase::read("save", "save0.dat", system.get(), sizeof *system));
    EXPECT_EQ(system->fullScreen, 1);
    EXPECT_EQ(system->keyConfig[0], 3);
    EXPECT_EQ(system->keyConfig[9], 7);
}
