// The save and load screen through the test bench: the save screen opened by
// its request, the load screen from the title's "つづきから", a save to a slot
// read back, an empty slot refused, the auto-save slot inert, a load's hand-over,
// saves that cannot be written, and all of it from any folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FifoSentinel.h"
#include "FrameCompare.h"
#include "GameBench.h"
#include "GameFrames.h"
#include "GuildMember.h"
#include "InterfaceBasePlayer.h"
#include "RecordFiles.h"
#include "RecordFilesTestHooks.h"
#include "SaveSlots.h"
#include "SceenMain.h"
#include "TitleMenu.h"
#include "WholeFile.h"
#include "WithoutFolderOverride.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using vun2test::DecideAndAnswer;
using vun2test::FirstTitleFrame;
using vun2test::GameBench;
using vun2test::GameBenchOptions;
using vun2test::OpenFromTitle;
using vun2test::SlotX;
using vun2test::SlotY;
using vun2test::WriteSlot;

namespace {

using vun2test::FrameFolder;

// The sounds started in frames first..last.
std::vector<std::string> SoundsBetween(GameBench const& bench, int first, int last)
{
    std::vector<std::string> sounds;
    for (int frame = first; frame <= last; ++frame) {
        for (std::string const& sound : bench.SoundsStarted(frame)) {
            sounds.push_back(sound);
        }
    }
    return sounds;
}

// Party p formed (or only in the record) with the members given.
void SetParty(GadgetFilePlayer& player, int p, bool formed, std::vector<int> const& members)
{
    GuildParty& party = player.parties[p];
    std::fill(std::begin(party.members), std::end(party.members), 0);
    std::copy(members.begin(), members.end(), party.members);
    party.inUse = formed ? 1 : 0;
    party.state = 1;  // what a load leaves in every party: not what counts
}

std::unique_ptr<GadgetFilePlayer> ReadSlot(int n)
{
    auto player = std::make_unique<GadgetFilePlayer>();
    player->loadFromSlot(n);
    return player;
}

std::unique_ptr<GadgetFileSystem> ReadSystem()
{
    auto system = std::make_unique<GadgetFileSystem>();
    system->load(GadgetFileSystem::Read::First);
    return system;
}

// The first save's explanation is held back: the message window would cover the screen.
int StartAndOpen(GameBench& bench, int id)
{
    bench.HoldEvents();
    return bench.Start() ? OpenFromTitle(bench, id) : -1;
}

// Folders of 59 bytes, enough of them to pass `bytes` however long the scratch folder's path is.
std::vector<std::string> FoldersPast(std::size_t bytes)
{
    std::vector<std::string> folders(bytes / 60 + 1);
    for (std::size_t i = 0; i < folders.size(); ++i) {
        folders[i] = std::string(57, static_cast<char>('a' + i % 26)) + "-" + std::to_string(i % 10);
    }
    return folders;
}

// Asks for a screen and runs until it has slid in: whether it is open.
bool OpenScreenNow(GameBench& bench, int id)
{
    bench.AfterStep(bench.Frame() + 1, [&bench, id] { bench.App().sceens[id].openRequest = 1; });
    bench.Run(32);
    return bench.App().sceens[id].active != 0;
}

}  // namespace

// The save screen's request: 28 on opening, its picture open, a hovered slot
// plays 58 and becomes the summary.
TEST(SaveLoad, TheSaveScreenOpensAndHovers)
{
    GameBench bench;
    ASSERT_TRUE(bench.Start());
    bench.AfterStep(FirstTitleFrame, [&bench] { bench.App().sceens[SceenIdSave].openRequest = 1; });
    vun2test::PngSpec middle;
    bench.AfterStep(FirstTitleFrame + 15, [&] { middle = bench.BackScreen(); });
    ASSERT_EQ(bench.Run(FirstTitleFrame + 32), FirstTitleFrame + 32);
    EXPECT_THAT(SoundsBetween(bench, FirstTitleFrame, FirstTitleFrame + 2), Contains("SE 28"));
    int const hover = bench.Frame() + 3;
    bench.MouseMoveAt(hover - 1, SlotX, SlotY(3));
    ASSERT_EQ(bench.Run(4), 4);
    EXPECT_THAT(bench.SoundsStarted(hover), ElementsAre("SE 58"));
    SceenSaveFileSelect const& screen = *static_cast<SceenSaveFileSelect*>(bench.Screens().screen(SceenIdSave));
    EXPECT_EQ(screen.summarySlot(), 3);
    EXPECT_EQ(bench.App().infoBar.text, "記録するファイルを選択してください。");
    vun2test::ExpectFrameLike(middle, FrameFolder, "save-opening");
    vun2test::ExpectFrameLike(bench.BackScreen(), FrameFolder, "save-open");
    EXPECT_EQ(bench.Finish(), 0);
}

// Saved to slot 3 and read back equal; the slot is marked the last used in the
// system file, and the save-slot number is 3; 46 after the close's 29.
TEST(SaveLoad, ASaveToSlot3ReadsBackAndMarksTheSlot)
{
    GameBench bench;
    ASSERT_GT(StartAndOpen(bench, SceenIdSave), 0);
    GadgetFilePlayer& player = bench.App().player;
    player.gameValues[GadgetFilePlayer::PlayFramesValue] = (5 * 3600 + 7 * 60) * 60;
    std::snprintf(player.guildName, sizeof player.guildName, "%s", "星図");
    int const decide = DecideAndAnswer(bench, 2, true);
    auto const saved = ReadSlot(3);
    // The clock runs on while the screen is open.
    EXPECT_NEAR(saved->gameValues[GadgetFilePlayer::PlayFramesValue], (5 * 3600 + 7 * 60) * 60, 60);
    EXPECT_STREQ(saved->guildName, "星図");
    EXPECT_EQ(saved->saveSlot(), 3);
    EXPECT_EQ(player.saveSlot(), 3);
    EXPECT_EQ(bench.App().system.lastSaveSlot, 2);
    EXPECT_EQ(ReadSystem()->lastSaveSlot, 2);
    std::vector<std::string> const sounds = SoundsBetween(bench, decide + 1, bench.Frame());
    EXPECT_THAT(sounds, Contains("SE 46"));
    ASSERT_GE(sounds.size(), 2u);
    EXPECT_EQ(sounds[sounds.size() - 2], "SE 29");
    EXPECT_EQ(sounds.back(), "SE 46");
    EXPECT_EQ(bench.App().sceens[SceenIdSave].closing, 1);
    // The first save's explanation, queued once though asked every frame.
    EXPECT_GT(bench.App().events.entries(8538).size(), 0u);
    EXPECT_EQ(bench.HeldEvents().size(), bench.App().events.entries(8538).size());
    EXPECT_EQ(bench.App().events.flag(8538), 1);

    // Opened again, the list shows the new file.
    bench.AfterStep(bench.Frame() + 40, [&bench] { bench.App().sceens[SceenIdSave].openRequest = 1; });
    bench.Run(80);
    SceenSaveFileSelect const& screen = *static_cast<SceenSaveFileSelect*>(bench.Screens().screen(SceenIdSave));
    EXPECT_EQ(screen.slotRecord(2).gameValues[GadgetFilePlayer::PlayFramesValue],
              saved->gameValues[GadgetFilePlayer::PlayFramesValue]);
    vun2test::ExpectFrameLike(bench.BackScreen(), FrameFolder, "save-marked");
    EXPECT_EQ(bench.Finish(), 0);
}

// A right click on the question keeps the screen and writes nothing; the
// auto-save slot is no target: no question, no sound.
TEST(SaveLoad, ACancelledQuestionAndTheAutoSaveSlotWriteNothing)
{
    GameBench bench;
    ASSERT_GT(StartAndOpen(bench, SceenIdSave), 0);
    DecideAndAnswer(bench, 2, false);
    EXPECT_EQ(bench.App().sceens[SceenIdSave].closing, 0);
    EXPECT_EQ(bench.App().sceens[SceenIdSave].inputOn, 1);
    struct stat info {};
    EXPECT_NE(::stat("save/save3.dat", &info), 0);

    int const decide = bench.Frame() + 4;
    bench.ClickAt(decide, SlotX, SlotY(9));
    bench.Run(20);
    EXPECT_THAT(SoundsBetween(bench, decide, bench.Frame()), IsEmpty());
    EXPECT_EQ(bench.App().sceens[SceenIdConfirm].active, 0);
    EXPECT_NE(::stat("save/save10.dat", &info), 0);
    EXPECT_EQ(bench.Finish(), 0);
}

// Two saves in a row that cannot be written (a read-only folder; a full
// disk, its write failing): each says so in its own box, with the slot and
// the reason; no 46, the list stays up, the old files stay byte for byte and
// no temporary is left; neither the last-used slot nor the save-slot number
// moves, and no system write follows.
TEST(SaveLoad, EveryFailedSaveIsToldAndTheListStays)
{
    struct Case {
        char const* what;
        int injected;  // the errno a full disk gives, else 0: the folder is made read-only
        char const* reason;
    };
    Case const cases[] = {
        {"read-only folder", 0, "書き込みの許可がありません。"},
        {"full disk", ENOSPC, "ディスクの空きが足りません。"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        GameBench bench;
        bench.HoldEvents();
        ASSERT_TRUE(bench.Start());
        WriteSlot(3, 1000, "古い");
        WriteSlot(5, 2000, "前の");
        ASSERT_GT(OpenFromTitle(bench, SceenIdSave), 0);
        auto folderBytes = [&bench] {
            std::map<std::string, std::string> files;
            for (auto const& entry : std::filesystem::directory_iterator(bench.File("save"))) {
                files[entry.path().filename().string()] = vun2test::ReadWholeFile(entry.path().string());
            }
            return files;
        };
        auto const before = folderBytes();
        GadgetFilePlayer& player = bench.App().player;
        player.gameValues[GadgetFilePlayer::PlayFramesValue] = 5000;
        std::int32_t const slotBefore = player.saveSlot();
        std::int32_t const lastBefore = bench.App().system.lastSaveSlot;
        // The save's explanation was seen in an earlier game: its first sight
        // writes no system file of its own.
        bench.App().system.eventSeen[8538] = 1;
        bench.AnswerBoxes({1, 1});
        int first = 0;
        {
            std::optional<vun2test::WithoutFolderOverride> reduced;
            if (c.injected != 0) {
                GadgetFileBase::TestFailWrites(c.injected, 100);
            } else {
                ::chmod("save", 0555);
                reduced.emplace();
            }
            first = DecideAndAnswer(bench, 2, true);
            EXPECT_EQ(bench.App().sceens[SceenIdSave].closing, 0);
            EXPECT_EQ(bench.App().sceens[SceenIdSave].inputOn, 1);
            DecideAndAnswer(bench, 4, true);
        }
        GadgetFileBase::TestFailWrites(0, 0);
        ::chmod("save", 0777);
        auto const boxes = bench.TakeBoxes();
        ASSERT_EQ(boxes.size(), 2u);
        for (int i : {0, 1}) {
            std::string const slot = i == 0 ? "スロット3（save3.dat）" : "スロット5（save5.dat）";
            EXPECT_EQ(boxes[i].text,
                      std::string("データの書き込みに失敗しました。\n") + slot + "に保存できませんでした。\n" + c.reason);
            EXPECT_EQ(boxes[i].caption, "ネリカの星図館2");
        }
        EXPECT_THAT(SoundsBetween(bench, first + 1, bench.Frame()), Not(Contains("SE 46")));
        EXPECT_EQ(bench.App().sceens[SceenIdSave].active, 1);
        EXPECT_EQ(bench.App().sceens[SceenIdSave].closing, 0);
        EXPECT_EQ(player.saveSlot(), slotBefore);
        EXPECT_EQ(bench.App().system.lastSaveSlot, lastBefore);
        EXPECT_EQ(folderBytes(), before);
        EXPECT_EQ(bench.Finish(), 0);
    }
}

// A folder that refuses every write: each first show of an event and the
// save after them fail; the player is told once in the run, not at each.
TEST(SaveLoad, AReadOnlyFolderTellsOnceARun)
{
    GameBench bench;
    bench.HoldEvents();
    ASSERT_TRUE(bench.Start());
    ASSERT_EQ(bench.Run(FirstTitleFrame), FirstTitleFrame);
    GameApplication& app = bench.App();
    bench.AnswerBoxes({1, 1, 1, 1, 1});
    ::chmod("save", 0555);
    {
        vun2test::WithoutFolderOverride const reduced;
        for (int event : {9002, 9003}) {
            ASSERT_EQ(app.system.eventSeen[event], 0) << event;
            EXPECT_TRUE(app.events.play(event, false, true, false)) << event;
        }
        EXPECT_FALSE(app.player.saveToSlot(2));
        EXPECT_FALSE(app.saveSystemFile());
        bench.Run(10);
    }
    ::chmod("save", 0777);
    auto const boxes = bench.TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "データの書き込みに失敗しました。");
    EXPECT_EQ(bench.Finish(), 0);
}

// A FIFO in place of a slot is no file: the load screen opens without
// waiting on it and leaves it as it is.
TEST(SaveLoad, TheLoadScreenWaitsOnNoFifo)
{
    GameBench bench;
    ASSERT_TRUE(bench.Start());
    WriteSlot(2, 1000, "ふつう");
    vun2test::FifoSentinel fifo(bench.File("save/save3.dat"));
    ASSERT_GT(OpenFromTitle(bench, SceenIdLoad), 0);
    EXPECT_EQ(bench.App().sceens[SceenIdLoad].active, 1);
    EXPECT_EQ(fifo.Readers(), 0) << "the load screen opened the FIFO to read";
    EXPECT_TRUE(fifo.StillThere());
    EXPECT_EQ(bench.Finish(), 0);
}

// No folder can be made where a file has its name: nothing is claimed, and
// the start says so on standard error (and in the log), so that a second
// copy there can be explained; the game runs on.
TEST(SaveLoad, AFolderThatCannotBeClaimedIsToldAtTheStart)
{
    GameBench bench;
    std::ofstream(bench.File("save")) << "a file";
    testing::internal::CaptureStderr();
    bool const started = bench.Start();
    std::string const errors = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(started);
    char folder[4096];
    ASSERT_NE(::getcwd(folder, sizeof folder), nullptr);
    std::string const line = "vun2 cannot claim the save folder " + std::string(folder) +
                             "/save (Not a directory): a second copy started on it is not stopped\n";
    EXPECT_NE(errors.find(line), std::string::npos) << errors;
    EXPECT_EQ(bench.Finish(), 0);
}

// A slot whose file is there but cannot be read now (here the player may not
// read it; so too when no descriptor is free, or the disk fails) is told in
// its row and its summary, never as an empty slot that a save would go over;
// it loads nothing. A slot with no file and one whose file fails its checks
// show as empty.
TEST(SaveLoad, ASlotThatCannotBeReadNowDoesNotLookEmpty)
{
    GameBench bench;
    ASSERT_TRUE(bench.Start());
    WriteSlot(1, 3600 * 60, "読める");
    WriteSlot(3, 3600 * 60, "読めない");
    WriteSlot(4, 3600 * 60, "壊れた");
    std::string bytes = vun2test::ReadWholeFile("save/save4.dat");
    bytes[bytes.size() / 2] ^= 1;
    ASSERT_TRUE(vun2test::WriteWholeFile("save/save4.dat", bytes.data(), bytes.size()));
    ASSERT_EQ(::chmod("save/save3.dat", 0), 0);
    int opened = 0;
    {
        vun2test::WithoutFolderOverride const reduced(vun2test::WithoutFolderOverride::Reading::Dropped);
        opened = OpenFromTitle(bench, SceenIdLoad);
    }
    ::chmod("save/save3.dat", 0644);
    ASSERT_GT(opened, 0);
    SceenSaveFileSelect const& screen = *static_cast<SceenSaveFileSelect*>(bench.Screens().screen(SceenIdLoad));
    for (int i = 0; i < SceenSaveFileSelect::SlotCount; ++i) {
        EXPECT_EQ(screen.slotUnreadable(i), i == 2) << "slot " << i + 1;
    }
    EXPECT_EQ(screen.slotRecord(2).gameValues[GadgetFilePlayer::PlayFramesValue], 0);
    bench.MouseMoveAt(bench.Frame() + 2, SlotX, SlotY(2));
    bench.Run(4);
    EXPECT_EQ(screen.summarySlot(), 2);
    bench.MouseMoveAt(bench.Frame() + 2, 700, 580);
    bench.Run(4);
    vun2test::ExpectFrameLike(bench.BackScreen(), FrameFolder, "load-unreadable");
    int const refused = bench.Frame() + 4;
    bench.ClickAt(refused, SlotX, SlotY(2));
    bench.Run(10);
    EXPECT_THAT(bench.SoundsStarted(refused), Contains("SE 29"));
    EXPECT_EQ(bench.App().sceens[SceenIdConfirm].active, 0);
    EXPECT_EQ(bench.Finish(), 0);
}

// The load screen from the title's menu: an empty slot refuses with 29; a slot
// of 30 frames shows as empty yet loads: the title closes, the main screen is
// asked for, and the game is the slot's.
TEST(SaveLoad, TheLoadScreenRefusesAnEmptySlotAndLoadsAShortOne)
{
    GameBench bench;
    ASSERT_TRUE(bench.Start());
    WriteSlot(4, 30, "短い");
    bench.ClickAt(FirstTitleFrame, 400, 550);
    bench.Run(FirstTitleFrame + 20);
    bench.ClickAt(bench.Frame() + 4, 400, 265 + 60);
    bench.Run(40);
    ASSERT_EQ(bench.App().sceens[SceenIdLoad].active, 1);
    EXPECT_EQ(bench.App().infoBar.text, "読み込むファイルを選択してください。");

    int const refused = bench.Frame() + 4;
    bench.ClickAt(refused, SlotX, SlotY(1));
    bench.Run(10);
    EXPECT_THAT(bench.SoundsStarted(refused), Contains("SE 29"));
    EXPECT_EQ(bench.App().sceens[SceenIdConfirm].active, 0);

    bench.App().logs.append(MessageLogSet::BattleLog, 2, "前の戦い", "の記録");
    int const decide = DecideAndAnswer(bench, 3, true);
    GadgetFilePlayer& player = bench.App().player;
    EXPECT_EQ(bench.App().logs.logs[MessageLogSet::BattleLog].lines[0].kind, 0);
    EXPECT_NEAR(player.gameValues[GadgetFilePlayer::PlayFramesValue], 30, 20);
    EXPECT_STREQ(player.guildName, "短い");
    EXPECT_EQ(player.saveSlot(), 4);
    EXPECT_EQ(player.mainScreenMode(), 0);
    EXPECT_THAT(SoundsBetween(bench, decide + 1, bench.Frame()), Contains("SE 46"));
    EXPECT_EQ(bench.App().sceens[SceenIdLoad].closing, 1);
    EXPECT_NE(bench.App().sceens[SceenIdTitle].closing + bench.App().sceens[SceenIdTitle].closeRequest, 0);
    EXPECT_NE(bench.App().sceens[SceenIdMain].active + bench.App().sceens[SceenIdMain].openRequest, 0);
    bench.Finish();
}

// The summary's figures are the members of the formed parties 1-24 only
// (party 0 and a party that is merely in the record draw none), at least a
// row of 7; rows keep 36 pixels apart until 8 rows would leave the panel.
TEST(SaveLoad, TheSummaryCountsTheMembersOfFormedParties)
{
    struct Case {
        int formed[3];  // members in formed parties 1-3
        int count;
    };
    for (Case const c : {Case{{3, 0, 0}, 7}, Case{{6, 2, 0}, 8}, Case{{6, 6, 3}, 15}}) {
        auto player = std::make_unique<GadgetFilePlayer>();
        player->reset();
        SetParty(*player, 0, true, {1, 2, 3, 4, 5, 6});
        SetParty(*player, 4, false, {7, 8, 9, 10, 11, 12});
        for (int p = 0; p < 3; ++p) {
            std::vector<int> members;
            for (int i = 0; i < c.formed[p]; ++i) {
                members.push_back(20 + 6 * p + i);
            }
            SetParty(*player, p + 1, true, members);
        }
        EXPECT_EQ(SceenSaveFileSelect::figureCount(*player), c.count);
    }
    struct Spacing {
        int count, spacing;
    };
    for (Spacing const c : {Spacing{7, 36}, Spacing{8, 36}, Spacing{15, 36}, Spacing{55, 36}, Spacing{56, 33},
                            Spacing{144, 13}}) {
        EXPECT_EQ(SceenSaveFileSelect::figureRowSpacing(c.count), c.spacing) << c.count;
    }
}

// The load screen's summary of a slot with nine members in two formed
// parties and six in a party only in the record: nine figures, a row of
// seven and two below.
TEST(SaveLoad, TheSummaryDrawsTheFiguresOfFormedParties)
{
    GameBench bench;
    ASSERT_TRUE(bench.Start());
    WriteSlot(1, (2 * 3600 + 5 * 60) * 60, "星図", [](GadgetFilePlayer& player) {
        player.deepestFloor() = 12;
        SetParty(player, 1, true, {1, 0, 2, 3});
        SetParty(player, 2, false, {4, 5, 6, 7, 8, 9});
        SetParty(player, 3, true, {10, 11, 12, 13, 14, 15});
    });
    ASSERT_GT(OpenFromTitle(bench, SceenIdLoad), 0);
    SceenSaveFileSelect const& screen = *static_cast<SceenSaveFileSelect*>(bench.Screens().screen(SceenIdLoad));
    EXPECT_EQ(screen.summarySlot(), 0);
    EXPECT_EQ(SceenSaveFileSelect::figureCount(screen.slotRecord(0)), 9);
    vun2test::ExpectFrameLike(bench.BackScreen(), FrameFolder, "load-figures");
    EXPECT_EQ(bench.Finish(), 0);
}

// The load's last step: the record's first name (the class the player named,
// "？？？" when empty, in the record too) names class 99, and the party names
// go back into the party table.
TEST(SaveLoad, ALoadNamesTheClassAndTheParties)
{
    for (char const* named : {"", "剣聖"}) {
        SCOPED_TRACE(named);
        GameBench bench;
        ASSERT_TRUE(bench.Start());
        WriteSlot(2, 5000, "星図", [named](GadgetFilePlayer& player) {
            std::snprintf(playerfields::partyName(player, 0), playerfields::PartyNameBytes, "%s", named);
            std::snprintf(playerfields::partyName(player, 1), playerfields::PartyNameBytes, "%s", "先遣隊");
        });
        ASSERT_GT(OpenFromTitle(bench, SceenIdLoad), 0);
        DecideAndAnswer(bench, 1, true);
        ASSERT_EQ(bench.App().sceens[SceenIdLoad].closing, 1);
        std::string const wanted = named[0] != '\0' ? named : "？？？";
        EXPECT_EQ(std::string(playerfields::partyName(bench.App().player, 0)), wanted);
        UnitSettingRecord const* named99 = bench.App().settings.record(1, InterfaceBasePlayer::NamedClass);
        ASSERT_NE(named99, nullptr);
        EXPECT_EQ(named99->name, wanted);
        EXPECT_EQ(bench.App().parties.records[1].name, "先遣隊");
        bench.Finish();
    }
}

// The maps are not saved: each load makes them anew from the random numbers,
// so two loads of one slot give two dungeons.
TEST(SaveLoad, TwoLoadsOfOneSlotMakeTwoDungeons)
{
    GameBench bench;
    ASSERT_TRUE(bench.Start());
    // A game past the opening: the opening's battle would hold the main screen.
    WriteSlot(2, 5000, "二度", [](GadgetFilePlayer& p) { playerfields::setInt(p, playerfields::OpeningStep, 8); });
    ASSERT_GT(OpenFromTitle(bench, SceenIdLoad), 0);
    auto layout = [&bench] {
        DungeonTable const& dungeon = bench.App().dungeon;
        return std::string(reinterpret_cast<char const*>(dungeon.floors), sizeof dungeon.floors);
    };
    DecideAndAnswer(bench, 1, true);
    ASSERT_EQ(bench.App().player.saveSlot(), 2);
    std::string const first = layout();
    // Asked again before the title has gone, so the loop goes on.
    bench.AfterStep(bench.Frame() + 1, [&bench] { bench.App().sceens[SceenIdLoad].openRequest = 1; });
    bench.Run(40);
    ASSERT_EQ(bench.App().sceens[SceenIdLoad].active, 1);
    bench.App().player.saveSlot() = 0;
    DecideAndAnswer(bench, 1, true);
    ASSERT_EQ(bench.App().player.saveSlot(), 2);
    EXPECT_NE(layout(), first);
    bench.Finish();
}

// A load or a new game makes the maps; the world's floor lists are read from
// them once, in the frame that makes them, which pays for the maps anyway: not
// for each of a load's two generations, nor by a frame after it (the main
// screen's opening, the world's first refresh) that would walk every cell of
// every floor.
TEST(SaveLoad, TheWorldsFloorListsAreReadInTheFrameThatMakesTheMaps)
{
    for (bool load : {true, false}) {
        SCOPED_TRACE(load ? "load" : "new game");
        GameBench bench;
        bench.HoldEvents();  // the prologue would cover the screen
        if (load) {
            ASSERT_TRUE(bench.Start());
            WriteSlot(2, 5000, "床", [](GadgetFilePlayer& p) { playerfields::setInt(p, playerfields::OpeningStep, 8); });
            ASSERT_GT(OpenFromTitle(bench, SceenIdLoad), 0);
            bench.ClickAt(bench.Frame() + 4, SlotX, SlotY(1));
            bench.Run(20);
            bench.ClickAt(bench.Frame() + 4, 20, 20);
        } else {
            int const open = vun2test::StartAndOpenMenu(bench);
            ASSERT_GT(open, 0);
            bench.ClickAt(open + 4, vun2test::ChoiceX, vun2test::ChoiceY(0));
        }
        MainWorld const& world = static_cast<SceenMain*>(bench.Screens().screen(SceenIdMain))->world();
        auto stairs = [&bench] {
            std::vector<int> at;
            for (int f = 0; f < 10; ++f) {
                DungeonFloor const& floor = bench.App().dungeon.floors[f];
                at.push_back(floor.stairsRow * 1000 + floor.stairsColumn);
            }
            return at;
        };
        std::vector<int> const before = stairs();
        int const readsBefore = world.floorListReads();
        int madeAt = -1;
        SceenState const& main = bench.App().sceens[SceenIdMain];
        for (int i = 0; i < 60 && main.active == 0; ++i) {
            ASSERT_EQ(bench.Run(1), 1);
            if (madeAt < 0 && stairs() != before) {
                madeAt = bench.Frame();
                EXPECT_EQ(world.floorListReads(), readsBefore + 1) << "the frame that made the maps read the lists "
                                                                  << world.floorListReads() - readsBefore << " times";
            }
        }
        ASSERT_NE(main.active, 0);
        EXPECT_GE(madeAt, 0) << "no maps were made";
        EXPECT_EQ(bench.App().player.saveSlot(), load ? 2 : -1);
        // Nor do the main screen's opening and the frames after it: after a
        // load the world runs at once (the prologue held here, its flag set),
        // its first frame a refresh; a new game's opening holds it.
        bench.App().player.gameFlags[196] = 1;
        bench.Run(MainWorld::RefreshFrames);
        if (load) {
            EXPECT_GT(world.floorRefreshCountdown, 0) << "the world did not refresh";
        }
        EXPECT_EQ(world.floorListReads(), readsBefore + 1);
        bench.Finish();
    }
}

// From any folder a player keeps the game in (names code page 932 lacks, a
// path past PATH_MAX) the title looks as it does anywhere, and a save made
// there loads again.
TEST(SaveLoad, FromAnyFolderTheTitleASaveAndALoadWork)
{
    struct Case {
        char const* what;
        std::vector<std::string> within;
    };
    Case const cases[] = {
        {"names code page 932 lacks", {"caf\xC3\xA9", "x-\xF0\x9F\x8E\xAE"}},  // UTF-8 "café", "x-🎮"
        {"a 5,000-byte path", FoldersPast(5000)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        GameBenchOptions options;
        options.software = true;
        options.within = c.within;
        GameBench bench(options);
        ASSERT_TRUE(bench.Start());
        vun2test::PngSpec title;
        bench.AfterStep(90, [&] { title = bench.BackScreen(); });
        ASSERT_EQ(bench.Run(90), 90);
        vun2test::ExpectFrameLike(title, vun2test::FrameFolder, "title-90-software");

        // The first save's explanation is held back: the message window would cover the list.
        bench.HoldEvents();
        ASSERT_TRUE(OpenScreenNow(bench, SceenIdSave));
        GadgetFilePlayer& player = bench.App().player;
        std::snprintf(player.guildName, sizeof player.guildName, "%s", "星図");
        DecideAndAnswer(bench, 2, true);
        EXPECT_EQ(::access("save/save3.dat", F_OK), 0);
        std::snprintf(player.guildName, sizeof player.guildName, "%s", "別");
        bench.Run(40);
        ASSERT_TRUE(OpenScreenNow(bench, SceenIdLoad));
        DecideAndAnswer(bench, 2, true);
        EXPECT_STREQ(player.guildName, "星図");
        EXPECT_EQ(player.saveSlot(), 3);
        EXPECT_EQ(bench.Finish(), 0);
    }
}

// A screen that is no main screen is refused the main screen's place, whose
// world the new game and the load make their maps through: the manager's own
// main screen stays, and a new game makes its maps there.
TEST(SaveLoad, TheMainScreensPlaceTakesNoOtherScreen)
{
    class Plain : public SceenBase {
    public:
        bool update(int) override { return false; }
        void setup(int id, GameApplication* application) override { bindState(id, application); }
        void draw() override {}
        void onOpen() override { startOpen(1); }
        void onClose() override { startClose(1); }
    };
    Plain plain;
    GameBench bench;
    bench.HoldEvents();
    SceenBase* const own = bench.Screens().screen(SceenIdMain);
    testing::internal::CaptureStderr();
    bench.Screens().bind(SceenIdMain, plain);
    std::string const told = testing::internal::GetCapturedStderr();
    ASSERT_EQ(bench.Screens().screen(SceenIdMain), own) << "another screen took the main screen's place";
    EXPECT_EQ(told, "screens: the main screen's place takes a SceenMain only (the new game and the load make their "
                    "maps through its world); nothing bound\n");
    int const open = vun2test::StartAndOpenMenu(bench);
    ASSERT_GT(open, 0);
    MainWorld const& world = static_cast<SceenMain*>(own)->world();
    int const readsBefore = world.floorListReads();
    bench.ClickAt(open + 4, vun2test::ChoiceX, vun2test::ChoiceY(0));
    SceenState const& main = bench.App().sceens[SceenIdMain];
    for (int i = 0; i < 60 && main.active == 0; ++i) {
        ASSERT_EQ(bench.Run(1), 1);
    }
    ASSERT_NE(main.active, 0);
    EXPECT_EQ(world.floorListReads(), readsBefore + 1) << "the new game made no maps through the main screen's world";
    bench.Finish();
}
