// The option screen through the test bench: opened from the title's menu,
// each row's cells setting their field of the system record with their
// sounds, the volumes taking effect, the defaults, leaving with a right
// click (the system file written) and a reset dropping what was not written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FifoSentinel.h"
#include "FrameCompare.h"
#include "GameBench.h"
#include "GameFrames.h"
#include "RecordFiles.h"
#include "SceenOption.h"
#include "TitleMenu.h"
#include "WholeFile.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace vun2test;

namespace {

// Where the option panel's cells are: the panel centred on the screen.
struct OptionPanel {
    int x = 0, y = 0;

    explicit OptionPanel(GameBench& bench)
        : x((800 - bench.App().draw.imageWidth(120)) / 2), y((600 - bench.App().draw.imageHeight(120)) / 2)
    {
    }
    int RowTop(int row) const { return row < 2 ? y + 90 + 40 * row : y + 55 + 40 * row; }
    // The middle of the cell of value k in a row.
    int CellX(int row, int k) const
    {
        int const base = x + 260;
        switch (row) {
        case 0:
        case 1:
            return base + 22 * k + 10;
        case 3:
        case 8:
            return base + 3 + 112 * k + 55;
        case 5:
            return k == 0 ? base + 3 + 45 : base + 95 + 65;
        default:
            return base + 3 + 72 * k + 35;
        }
    }
    int CellY(int row) const { return RowTop(row) + 16; }
};

// Opens the options from the title's menu; the frame they take their
// input from, or -1.
int OpenOptions(GameBench& bench)
{
    int const open = StartAndOpenMenu(bench);
    if (open < 0) {
        return -1;
    }
    ClickAt(bench, open + 4, ChoiceX, ChoiceY(2));
    return bench.Run(4) == 4 ? RunUntilOpen(bench, SceenIdOption) : -1;
}

// A click on (x, y) as soon as input can be given; the frame that decides.
int ChooseAt(GameBench& bench, int x, int y)
{
    int const frame = bench.Frame() + 4;
    ClickAt(bench, frame, x, y);
    bench.Run(4);
    return frame;
}

int FieldAt(GadgetFileSystem const& system, std::size_t offset)
{
    std::int32_t value = 0;
    std::memcpy(&value, reinterpret_cast<std::uint8_t const*>(&system) + offset, sizeof value);
    return value;
}

std::unique_ptr<GadgetFileSystem> ReadSystemFile()
{
    auto system = std::make_unique<GadgetFileSystem>();
    if (!GadgetFileBase::read("save", "save0.dat", system.get(), sizeof *system)) {
        return nullptr;
    }
    return system;
}

// Opening from "オプション": SE 28, the cells of the system record's values
// marked, the open screen's picture on both roads.
class OptionsOnRoad : public ::testing::TestWithParam<bool> {};

TEST_P(OptionsOnRoad, OpenFromTheTitleMenu)
{
    GameBenchOptions options;
    options.software = GetParam();
    GameBench bench(options);
    int const open = OpenOptions(bench);
    ASSERT_GT(open, 0);
    int opened = 0;
    for (int frame = open - 30; frame <= open; ++frame) {
        for (std::string const& sound : bench.SoundsStarted(frame)) {
            opened += sound == "SE 28" ? 1 : 0;
        }
    }
    EXPECT_EQ(opened, 1);
    SceenOption const& screen = static_cast<SceenOption const&>(*bench.Screens().screen(SceenIdOption));
    EXPECT_EQ(screen.region(0, 3).dimmed, 0);  // BGM 20 %
    EXPECT_EQ(screen.region(0, 4).dimmed, 1);
    EXPECT_EQ(screen.region(4, 2).dimmed, 0);  // game speed "half"
    EXPECT_EQ(screen.region(2, 0).shown, 0);
    EXPECT_EQ(screen.region(10, 0).shown, 0);

    OptionPanel const panel(bench);
    HoverAt(bench, bench.Frame() + 3, panel.CellX(4, 2), panel.CellY(4));
    ASSERT_EQ(bench.Run(4), 4);
    EXPECT_EQ(bench.App().infoBar.text, "ゲーム進行を最高速にします。<br>マシンスペックに不安がある場合はご注意ください。");
    vun2test::ExpectFrameLike(bench.BackScreen(), FrameFolder,
                              std::string("options-") + (GetParam() ? "software" : "device"));
    EXPECT_EQ(bench.Finish(), 0);
}

INSTANTIATE_TEST_SUITE_P(Roads, OptionsOnRoad, ::testing::Values(false, true),
                         [](auto const& info) { return info.param ? "software" : "device"; });

// Each row's cells set their field at once; 34 below the current value, 33
// for cell 1 at or above it (its current value included), else silence.
TEST(Options, EachRowSetsItsFieldWithItsSound)
{
    struct Case {
        int row;
        std::size_t offset;
        int k;
        int value;
        std::vector<std::string> sounds;
    };
    Case const cases[] = {
        {3, 200, 1, 1, {"SE 33"}}, {3, 200, 1, 1, {"SE 33"}}, {3, 200, 0, 0, {"SE 34"}}, {3, 200, 0, 0, {}},
        {4, 204, 2, 2, {}},        {4, 204, 0, 0, {"SE 34"}}, {5, 208, 1, 1, {"SE 33"}}, {6, 188, 2, 2, {}},
        {6, 188, 1, 1, {"SE 34"}}, {7, 192, 1, 1, {"SE 33"}}, {7, 192, 2, 2, {}},        {8, 240, 1, 1, {"SE 33"}},
        {8, 240, 0, 0, {"SE 34"}},
    };
    GameBench bench;
    ASSERT_GT(OpenOptions(bench), 0);
    OptionPanel const panel(bench);
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " cell " << c.k);
        int const frame = ChooseAt(bench, panel.CellX(c.row, c.k), panel.CellY(c.row));
        EXPECT_EQ(bench.SoundsStarted(frame), c.sounds);
        EXPECT_EQ(FieldAt(bench.App().system, c.offset), c.value);
    }
}

// The BGM row: its sounds against the volume in tens, the crossfade byte
// cleared and the music's handle at its new volume that frame; the SE row
// then plays 31 at the new volume.
TEST(Options, TheVolumeRowsApplyAtOnce)
{
    GameBench bench;
    ASSERT_GT(OpenOptions(bench), 0);
    OptionPanel const panel(bench);
    GameApplication& app = bench.App();
    ASSERT_TRUE(bench.MusicPlaying(21));
    ovkit::RESOURCE_HANDLE const music = app.sound.bgm[21].handle;
    int const before = ovkit::GetSoundHandleVolumeDb(music);

    app.system.bgmCrossfade = 1;
    int frame = ChooseAt(bench, panel.CellX(0, 0), panel.CellY(0));
    EXPECT_THAT(bench.SoundsStarted(frame), ElementsAre("SE 34"));
    EXPECT_EQ(app.system.bgmVolume, 0);
    EXPECT_EQ(app.system.bgmCrossfade, 0);
    EXPECT_LT(ovkit::GetSoundHandleVolumeDb(music), before);

    frame = ChooseAt(bench, panel.CellX(0, 9), panel.CellY(0));
    EXPECT_THAT(bench.SoundsStarted(frame), IsEmpty());
    EXPECT_EQ(app.system.bgmVolume, 90);
    EXPECT_GT(ovkit::GetSoundHandleVolumeDb(music), before);

    frame = ChooseAt(bench, panel.CellX(0, 1), panel.CellY(0));
    EXPECT_THAT(bench.SoundsStarted(frame), ElementsAre("SE 34"));
    frame = ChooseAt(bench, panel.CellX(0, 1), panel.CellY(0));
    EXPECT_THAT(bench.SoundsStarted(frame), ElementsAre("SE 33"));
    EXPECT_EQ(app.system.bgmVolume, 10);

    ovkit::RESOURCE_HANDLE const sample = app.sound.effects[31];
    frame = ChooseAt(bench, panel.CellX(1, 5), panel.CellY(1));
    EXPECT_THAT(bench.SoundsStarted(frame), ElementsAre("SE 31"));
    EXPECT_EQ(app.system.seVolume, 50);
    int const half = ovkit::GetSoundHandleVolumeDb(sample);
    frame = ChooseAt(bench, panel.CellX(1, 1), panel.CellY(1));
    EXPECT_THAT(bench.SoundsStarted(frame), ElementsAre("SE 34", "SE 31"));
    EXPECT_EQ(app.system.seVolume, 10);
    EXPECT_LT(ovkit::GetSoundHandleVolumeDb(sample), half);
}

// "デフォルト設定に戻す" restores the options, the keys and the mute byte
// in the record, and writes nothing.
TEST(Options, TheDefaultsCaptionRestoresWithoutWriting)
{
    GameBench bench;
    bench.WriteSystemFile([](GadgetFileSystem& system) {
        system.option204 = 2;
        system.autoSave = 1;
        system.seVolume = 70;
        system.keyConfig[0] = 3;
    });
    std::string const file = ReadWholeFile(bench.File("save/save0.dat"));
    ASSERT_GT(OpenOptions(bench), 0);
    GadgetFileSystem& system = bench.App().system;
    ASSERT_EQ(system.option204, 2);
    system.mute = 1;
    OptionPanel const panel(bench);
    ChooseAt(bench, panel.x + 267, panel.RowTop(9) + 26);
    EXPECT_EQ(system.option204, 1);
    EXPECT_EQ(system.autoSave, 0);
    EXPECT_EQ(system.seVolume, 20);
    EXPECT_EQ(system.keyConfig[0], 0);
    EXPECT_EQ(system.mute, 0);
    EXPECT_EQ(ReadWholeFile(bench.File("save/save0.dat")), file);
    bench.Run(2);
    SceenOption const& screen = static_cast<SceenOption const&>(*bench.Screens().screen(SceenIdOption));
    EXPECT_EQ(screen.region(4, 2).dimmed, 0);
    EXPECT_EQ(screen.region(4, 3).dimmed, 1);
}

// A right click writes the system file, then closes the screen over 30 frames.
TEST(Options, ARightClickSavesThenCloses)
{
    GameBench bench;
    ASSERT_GT(OpenOptions(bench), 0);
    OptionPanel const panel(bench);
    ChooseAt(bench, panel.CellX(6, 2), panel.CellY(6));
    ChooseAt(bench, panel.CellX(1, 7), panel.CellY(1));
    int const frame = bench.Frame() + 4;
    RightClickAt(bench, frame);
    ASSERT_EQ(bench.Run(4), 4);
    std::unique_ptr<GadgetFileSystem> const written = ReadSystemFile();
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->option188, 2);
    EXPECT_EQ(written->seVolume, 70);
    SceenState const& s = bench.App().sceens[SceenIdOption];
    EXPECT_EQ(s.closing, 1);
    ASSERT_EQ(bench.Run(30), 30);
    EXPECT_EQ(s.active, 0);
    EXPECT_EQ(bench.App().sceens[SceenIdTitle].active, 1);
}

// F12 while the screen is open reads the system file again: what was not
// written is gone.
TEST(Options, AResetDropsUnsavedChanges)
{
    GameBench bench;
    ASSERT_GT(OpenOptions(bench), 0);
    OptionPanel const panel(bench);
    ChooseAt(bench, panel.CellX(4, 2), panel.CellY(4));
    ASSERT_EQ(bench.App().system.option204, 2);
    int const frame = bench.Frame() + 2;
    bench.KeyAt(frame, platform::VK_F12, true);
    bench.KeyAt(frame + 1, platform::VK_F12, false);
    ASSERT_EQ(bench.Run(6), 6);
    EXPECT_EQ(bench.App().system.option204, 1);
    EXPECT_EQ(bench.App().sceens[SceenIdOption].active, 0);
}

// A volume of 100, which only the file can hold, marks no cell; row 2 holds
// nothing to click (below row 1, whose band its own overlaps).
TEST(Options, AFullVolumeMarksNoCellAndRowTwoIsInert)
{
    GameBench bench;
    bench.WriteSystemFile([](GadgetFileSystem& system) {
        system.setDefaults();
        system.bgmVolume = 100;
    });
    ASSERT_GT(OpenOptions(bench), 0);
    SceenOption const& screen = static_cast<SceenOption const&>(*bench.Screens().screen(SceenIdOption));
    for (int c = 1; c <= 10; ++c) {
        EXPECT_EQ(screen.region(0, c).dimmed, 1) << c;
    }
    OptionPanel const panel(bench);
    auto const before = std::make_unique<GadgetFileSystem>(bench.App().system);
    int const frame = ChooseAt(bench, panel.CellX(2, 1), panel.RowTop(1) + 37);
    EXPECT_THAT(bench.SoundsStarted(frame), IsEmpty());
    EXPECT_EQ(std::memcmp(before.get(), &bench.App().system, sizeof *before), 0);
}

// Started over a system file it cannot read, the game shows the default
// options (and plays on them), drawn as over a fresh file, and the file
// stays where it was.
TEST(Options, AnUnreadableSystemFileShowsTheDefaults)
{
    for (bool const fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "a FIFO" : "a folder");
        GameBench bench;
        ::mkdir(bench.File("save").c_str(), 0777);
        std::string const file = bench.File("save/save0.dat");
        std::unique_ptr<FifoSentinel> sentinel;
        if (fifo) {
            sentinel = std::make_unique<FifoSentinel>(file);
        } else {
            ASSERT_EQ(::mkdir(file.c_str(), 0755), 0);
        }
        ASSERT_GT(OpenOptions(bench), 0);
        auto const defaults = std::make_unique<GadgetFileSystem>();
        defaults->reset();
        GadgetFileSystem const& system = bench.App().system;
        EXPECT_EQ(system.bgmVolume, 20);
        EXPECT_EQ(system.seVolume, 20);
        EXPECT_EQ(system.option204, 1);
        // The option fields, the pad's keys and the bytes between them, as a reset leaves them.
        EXPECT_EQ(std::memcmp(reinterpret_cast<std::uint8_t const*>(&system) + 32,
                              reinterpret_cast<std::uint8_t const*>(defaults.get()) + 32, 244 - 32),
                  0);
        SceenOption const& screen = static_cast<SceenOption const&>(*bench.Screens().screen(SceenIdOption));
        EXPECT_EQ(screen.region(0, 3).dimmed, 0);  // BGM "2"
        EXPECT_EQ(screen.region(1, 3).dimmed, 0);  // SE "2"
        EXPECT_EQ(screen.region(4, 1).dimmed, 1);  // not "slow"
        EXPECT_EQ(screen.region(4, 2).dimmed, 0);  // "half"
        // Drawn as over a fresh system file, hovered as there.
        OptionPanel const panel(bench);
        HoverAt(bench, bench.Frame() + 3, panel.CellX(4, 2), panel.CellY(4));
        ASSERT_EQ(bench.Run(4), 4);
        vun2test::ExpectFrameLike(bench.BackScreen(), FrameFolder, "options-device");
        EXPECT_EQ(bench.Finish(), 0);
        struct stat info {};
        ASSERT_EQ(::lstat(file.c_str(), &info), 0);
        EXPECT_TRUE(fifo ? S_ISFIFO(info.st_mode) : S_ISDIR(info.st_mode));
        if (sentinel != nullptr) {
            EXPECT_EQ(sentinel->Readers(), 0);
        }
    }
}

}  // namespace
