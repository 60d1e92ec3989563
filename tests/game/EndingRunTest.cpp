// The game finished by play: the world's scripted player from a new game at
// the top speed on the software road, down through the five stages and past
// floor 100 to the last quest's clear card, the staff roll and the way back
// to the title, the story's milestones in order. A run whose deepest floor
// stands still for too long stops and says where it stood. Its short form
// plays the last auto-save the run wrote before the clear, loaded through the
// load screen, to the roll and the title.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "GameBench.h"
#include "GuildMember.h"
#include "InterfaceBasePlayer.h"
#include "MainWorld.h"
#include "RecordDigest.h"
#include "SaveSlots.h"
#include "SceenMain.h"
#include "WholeFile.h"
#include "WorldScript.h"

using vun2test::GameBench;

namespace {

constexpr int LastQuest = 104;
constexpr int QuestBefore = 103;
constexpr int DeepStoryFlag = 39;  // the floors past 100 open
constexpr int ClearFlag = 144;     // the clear card

// Of every period, the first stretch is drawn on the software road; the
// ending (messages, card, roll, title) is drawn whole.
constexpr int DrawPeriod = 100000;
constexpr int DrawnStretch = 600;
constexpr int ReportEvery = 500000;

// The last auto-save the long run wrote before the last quest's clear (it
// writes it as ending-before-clear.dat), kept for the short form.
constexpr char const* BeforeClearSave = VUN2_SOURCE_DIR "/tests/game/saves/ending-before-clear.dat";
constexpr char const* BeforeClearDigest = "d5f5159d2b2bc56d43171006c4a30ef1be183fb31ddff905991122f1246629e9";
// Frames the short form may take from the load to the title.
constexpr int ShortFormFrames = 100000;

int EnvInt(char const* name, int fallback)
{
    char const* value = std::getenv(name);
    return value != nullptr ? std::atoi(value) : fallback;
}

// The world's scripted player, grown, at the top speed, battle skip and the
// auto-save on: the stage events stop the world for it to look.
class EndingSceen : public vun2test::LongSessionSceen {
public:
    EndingSceen() : LongSessionSceen(true) {}
};

int HighestLevel(GadgetFilePlayer& player)
{
    int highest = 0;
    for (GuildParty const& g : player.parties) {
        for (int place = 0; g.inUse == 1 && place < 6; ++place) {
            int const unit = partyfields::placeMember(g, place);
            if (unit > 0) {
                highest = std::max(highest, GuildMember(player.members[unit]).get(GuildMember::Level));
            }
        }
    }
    return highest;
}

// Each party's members' average level, "party:level".
std::string PartyLevels(GadgetFilePlayer& player)
{
    std::string line;
    for (int p = 1; p < GuildPartyCount; ++p) {
        GuildParty const& g = player.parties[p];
        int sum = 0;
        int n = 0;
        for (int place = 0; g.inUse == 1 && place < 6; ++place) {
            if (int const unit = partyfields::placeMember(g, place); unit > 0) {
                sum += GuildMember(player.members[unit]).get(GuildMember::Level);
                ++n;
            }
        }
        if (n > 0) {
            line += " " + std::to_string(p) + ":" + std::to_string(sum / n);
        }
    }
    return line;
}

// The milestones in the order the story reaches them, each with the first
// frame it held in.
struct Milestones {
    struct Entry {
        std::string name;
        int frame = 0;
    };
    std::vector<Entry> entries;

    void Note(std::string const& name, bool now, int frame)
    {
        auto at = std::find_if(entries.begin(), entries.end(), [&](Entry const& e) { return e.name == name; });
        if (at == entries.end()) {
            entries.push_back({name, 0});
            at = entries.end() - 1;
        }
        if (now && at->frame == 0) {
            at->frame = frame;
        }
    }
    int Frame(std::string const& name) const
    {
        for (Entry const& e : entries) {
            if (e.name == name) {
                return e.frame;
            }
        }
        return 0;
    }
    std::string Line() const
    {
        std::string line;
        for (Entry const& e : entries) {
            line += " " + e.name + "@" + (e.frame > 0 ? std::to_string(e.frame) : "-");
        }
        return line;
    }
};

// The frames of a game played by the world's script towards the end: the
// roll held down while it runs, the milestones noted frame by frame.
class EndingPlay {
public:
    EndingPlay(GameBench& bench, EndingSceen& main, vun2test::WorldPlayer& player)
        : bench_(bench), main_(main), player_(player)
    {
    }

    // One frame and the input after it.
    void Frame()
    {
        GameApplication& app = bench_.App();
        GadgetFilePlayer& record = app.player;
        int const f = bench_.Frame() + 1;
        bool const ending = milestones.Frame("quest 104") > 0;
        bench_.Screens().drawing = app.sceens[SceenIdMain].active == 0 || ending || f % DrawPeriod < DrawnStretch;
        // The roll runs by its drawing: it is always drawn.
        if (ending && endingDrawn && app.sceens[SceenIdStaffRoll].active == 0) {
            bench_.Screens().drawing = endingDrawn(f);
        }
        countdown_ = main_.autoSaveCountdown;
        bench_.Run(1);
        bool const rolling = app.sceens[SceenIdStaffRoll].active != 0;
        if (rolling != held_) {
            // Held, the roll runs ten times as fast.
            bench_.MouseButtonAt(f + 2, 1, rolling);
            held_ = rolling;
        } else if (!rolling) {
            player_.Step(bench_, main_);
        }
        for (int stage = 1; stage <= 5; ++stage) {
            milestones.Note("stage " + std::to_string(stage), record.currentStage() >= stage, f);
        }
        milestones.Note("flag 39", record.gameFlags[DeepStoryFlag] != 0, f);
        milestones.Note("quest 103", playerfields::questCleared(record, QuestBefore), f);
        milestones.Note("quest 104", playerfields::questCleared(record, LastQuest), f);
        milestones.Note("flag 144", record.gameFlags[ClearFlag] != 0, f);
        milestones.Note("roll", rolling, f);
        milestones.Note("title", milestones.Frame("roll") > 0 && !rolling && app.sceens[SceenIdTitle].active != 0, f);
    }
    // The auto-save was written in the frame just run.
    bool Saved() const { return main_.autoSaveCountdown > countdown_; }
    bool Ended() const { return milestones.Frame("title") > 0; }

    // Every milestone reached, each no earlier than the one before.
    void ExpectInOrder() const
    {
        int before = 0;
        std::string unreached;
        for (auto const& e : milestones.entries) {
            if (e.frame == 0) {
                unreached += " " + e.name;
                continue;
            }
            EXPECT_GE(e.frame, before) << e.name << " came before the milestone ahead of it";
            before = e.frame;
        }
        EXPECT_EQ(unreached, "") << "never reached";
    }

    Milestones milestones;
    // Which frames of the ending to draw, when not all of them.
    std::function<bool(int)> endingDrawn;

private:
    GameBench& bench_;
    EndingSceen& main_;
    vun2test::WorldPlayer& player_;
    int countdown_ = 0;
    bool held_ = false;
};

// Where a played game stopped.
struct RunEnd {
    bool stalled = false;
    int deepest = 0;
    int deepestSince = 0;
    std::string lastSave;  // the auto-save last written before the last quest's clear
    int lastSaveFrame = 0;
};

// Plays until the title is back after the roll, the frame limit, or the
// deepest floor standing still for stallFrames before the last quest's clear;
// after each frame, afterFrame has its look.
RunEnd PlayToTheTitle(GameBench& bench, EndingPlay& play, int limit, int stallFrames,
                      std::function<void()> const& afterFrame = {})
{
    GadgetFilePlayer& record = bench.App().player;
    RunEnd end;
    while (bench.Frame() < limit && bench.Running()) {
        play.Frame();
        if (afterFrame) {
            afterFrame();
        }
        int const f = bench.Frame();
        bool const ending = play.milestones.Frame("quest 104") > 0;
        if (play.Saved() && !ending) {
            end.lastSave = vun2test::ReadWholeFile(bench.File("save/save10.dat"));
            end.lastSaveFrame = f;
        }
        if (play.Ended()) {
            break;
        }
        if (record.deepestFloor() > end.deepest) {
            end.deepest = record.deepestFloor();
            end.deepestSince = f;
        }
        if (f % ReportEvery == 0) {
            std::printf("frame %d: deepest floor %d, stage %d, levels%s;%s\n", f, end.deepest, record.currentStage(),
                        PartyLevels(record).c_str(), play.milestones.Line().c_str());
            std::fflush(stdout);
        }
        if (!ending && f - end.deepestSince > stallFrames) {
            end.stalled = true;
            break;
        }
    }
    return end;
}

// Starts the game with the record in the auto-save's slot and loads it
// through the title's load screen, as a player does: the frame the slot was
// decided on, or -1.
int LoadThroughTheLoadScreen(GameBench& bench, std::string const& save)
{
    std::filesystem::create_directories(bench.File("save"));
    if (!vun2test::WriteWholeFile(bench.File("save/save10.dat"), save.data(), save.size()) || !bench.Start() ||
        vun2test::OpenFromTitle(bench, SceenIdLoad) < 0) {
        return -1;
    }
    int const decide = vun2test::DecideAndAnswer(bench, SceenMain::AutoSaveSlot - 1, true);
    return bench.App().sceens[SceenIdLoad].closing == 1 ? decide : -1;
}

void WriteOutput(char const* name, std::string const& bytes, int frame)
{
    std::filesystem::create_directories(VUN2_TEST_OUTPUT);
    std::string const path = std::string(VUN2_TEST_OUTPUT) + "/" + name;
    vun2test::WriteWholeFile(path, bytes.data(), bytes.size());
    std::printf("auto-save of frame %d: %s (SHA-256 %s)\n", frame, path.c_str(),
                vun2test::HexDigest(bytes.data(), bytes.size()).c_str());
}

// VUN2_ENDING_FROM names an auto-save to play on from instead of a new game
// (the stalled run's, say), loaded through the load screen.
TEST(EndingRun, FromANewGameToTheRollAndTheTitle)
{
    int const limit = EnvInt("VUN2_ENDING_FRAMES", 40000000);
    // Frames the deepest floor may stand still before the run is called stalled.
    int const stallFrames = EnvInt("VUN2_ENDING_STALL_FRAMES", 8000000);
    char const* from = std::getenv("VUN2_ENDING_FROM");
    EndingSceen main;
    GameBench bench({.software = true, .hear = false});
    bench.Screens().bind(SceenIdMain, main);
    vun2test::WorldPlayer player;
    if (from != nullptr && from[0] != '\0') {
        std::string const save = vun2test::ReadWholeFile(from);
        ASSERT_FALSE(save.empty()) << from;
        ASSERT_GT(LoadThroughTheLoadScreen(bench, save), 0);
    } else {
        ASSERT_GT(player.Begin(bench), 0);
    }
    ovkit::TestRecordSoundStarts(false);
    GadgetFilePlayer& record = bench.App().player;
    EndingPlay play(bench, main, player);
    Milestones const& milestones = play.milestones;
    RunEnd const end = PlayToTheTitle(bench, play, limit, stallFrames);
    std::printf("%d frames: deepest floor %d (since frame %d), highest level %d; milestones:%s\n", bench.Frame(),
                end.deepest, end.deepestSince, HighestLevel(record), milestones.Line().c_str());
    if (end.stalled || milestones.Frame("title") == 0) {
        std::string open;
        for (int q = 1; q < QuestTable::Count; ++q) {
            if (main.world().isQuestAvailable(q) && !playerfields::questCleared(record, q)) {
                open += " " + std::to_string(q);
            }
        }
        std::printf("open quests:%s\n", open.c_str());
        for (int p = 1; p < GuildPartyCount; ++p) {
            GuildParty const& g = record.parties[p];
            if (g.inUse != 1) {
                continue;
            }
            // What its members have done: levels, enemies felled, times knocked out.
            std::string members;
            for (int place = 0; place < 6; ++place) {
                int const unit = partyfields::placeMember(g, place);
                if (unit > 0) {
                    GuildMember const m(record.members[unit]);
                    members += " " + std::to_string(unit) + " (level " + std::to_string(m.get(GuildMember::Level)) +
                               ", HP " + std::to_string(m.stat(0)) + ", might " + std::to_string(m.stat(2)) +
                               ", wits " + std::to_string(m.stat(3)) + ", weapon " +
                               std::to_string(m.get(GuildMember::WeaponDamagePercent)) + "%, guard " +
                               std::to_string(m.get(GuildMember::DamageTakenBonus)) + ", " +
                               std::to_string(m.get(GuildMember::Kills)) + " felled, " +
                               std::to_string(m.get(GuildMember::KnockOuts)) + " down)";
                }
            }
            std::printf("party %d: state %d, floor %d, quest %d, victories %d;%s\n", p, g.state, g.floor, g.quest,
                        partyInt(g, partyfields::QuestVictories), members.c_str());
        }
    }
    EXPECT_FALSE(end.stalled) << "the deepest floor stood at " << end.deepest << " from frame " << end.deepestSince;
    play.ExpectInOrder();
    // The auto-save last written before the clear, for the short form's
    // fixture; a stalled run's last, to play on from.
    if (!end.lastSave.empty() && milestones.Frame("quest 104") > 0) {
        WriteOutput("ending-before-clear.dat", end.lastSave, end.lastSaveFrame);
    } else if (!end.lastSave.empty()) {
        WriteOutput("ending-stalled.dat", end.lastSave, end.lastSaveFrame);
    }
}

// The short form: the long run's last auto-save before the clear, loaded
// through the load screen as a player loads it, played by the same player to
// the clear card, the roll and the title.
TEST(EndingFromSave, TheLastSaveBeforeTheClearPlaysToTheRollAndTheTitle)
{
    std::string const save = vun2test::ReadWholeFile(BeforeClearSave);
    ASSERT_EQ(vun2test::HexDigest(save.data(), save.size()), BeforeClearDigest) << BeforeClearSave;
    EndingSceen main;
    GameBench bench({.software = true, .hear = false});
    bench.Screens().bind(SceenIdMain, main);
    ASSERT_GT(LoadThroughTheLoadScreen(bench, save), 0);
    GadgetFilePlayer& record = bench.App().player;
    EXPECT_EQ(record.currentStage(), 5);
    EXPECT_TRUE(playerfields::questCleared(record, QuestBefore));
    EXPECT_FALSE(playerfields::questCleared(record, LastQuest));
    EXPECT_EQ(record.gameFlags[ClearFlag], 0);
    ovkit::TestRecordSoundStarts(false);
    vun2test::WorldPlayer player;
    EndingPlay play(bench, main, player);
    int const loaded = bench.Frame();
    // The clear card a second after it came, and the roll five seconds in, for
    // a look: the only frames of the ending drawn.
    int const cardAt = 60;
    int const rollAt = 300;
    play.endingDrawn = [&](int f) {
        int const card = play.milestones.Frame("flag 144");
        int const roll = play.milestones.Frame("roll");
        return (card > 0 && f == card + cardAt) || (roll > 0 && f == roll + rollAt);
    };
    std::filesystem::create_directories(VUN2_TEST_OUTPUT);
    auto const keep = [&](char const* name) {
        std::vector<std::uint8_t> const png = bench.BackScreenPng();
        vun2test::WriteWholeFile(std::string(VUN2_TEST_OUTPUT) + "/" + name, png);
    };
    RunEnd const end = PlayToTheTitle(bench, play, loaded + ShortFormFrames, ShortFormFrames, [&] {
        int const f = bench.Frame();
        if (int const card = play.milestones.Frame("flag 144"); card > 0 && f == card + cardAt) {
            keep("ending-clear-card.png");
        }
        if (int const roll = play.milestones.Frame("roll"); roll > 0 && f == roll + rollAt) {
            keep("ending-roll.png");
        }
    });
    EXPECT_FALSE(end.stalled);
    std::printf("%d frames from the load; milestones:%s\n", bench.Frame() - loaded, play.milestones.Line().c_str());
    play.ExpectInOrder();
    EXPECT_GT(play.milestones.Frame("quest 104"), loaded);
    EXPECT_EQ(bench.App().sceens[SceenIdTitle].active, 1);
    EXPECT_EQ(bench.App().sceens[SceenIdMain].active, 0);
}

}  // namespace
