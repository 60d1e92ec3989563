// The living world through the game bench: the main screen runs the opening
// and the world under the screen machine, a script plays the player, and the
// player record must come out the same, bit for bit, on every run, on both
// drawing roads and with nothing drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "GameBench.h"
#include "RecordDigest.h"
#include "InterfaceBasePlayer.h"
#include "MainWorld.h"
#include "SceenMain.h"
#include "SceenMessage.h"
#include "WholeFile.h"
#include "WorldScript.h"

using vun2test::GameBench;
using vun2test::GameBenchOptions;
using vun2test::WorldSceen;

namespace {

std::string RecordDigest(GameApplication const& app) { return vun2test::HexDigest(&app.player, sizeof app.player); }

// The frames VUN2_WORLD_RUN_FRAMES asks for: 9,000 in the suite's short form (the opening takes the first 3,000).
int RunFrames()
{
    char const* frames = std::getenv("VUN2_WORLD_RUN_FRAMES");
    return frames != nullptr ? std::atoi(frames) : 9000;
}

struct WorldRunResult {
    std::string digest;
    int mostOut = 0;  // parties in the dungeon at once, at most
    int departures = 0;
    int deepest = 0;
    int messagesShown = 0;
    int shownBattles = 0;
    int guildOpened = 0;  // the frame the shop was named in
};

// The player's script (WorldPlayer) over a new game; the main screen a
// WorldSceen, which sends idle parties out. With a name, three
// frames are written as PNG files: the window's third message read out, the
// dungeon view from the middle of the run on, and a shown battle's second turn.
WorldRunResult RunWorld(GameBenchOptions options, bool draw, int frames, std::string const& name = "")
{
    WorldRunResult result;
    WorldSceen main;
    GameBench bench(options);
    bench.Screens().bind(SceenIdMain, main);
    vun2test::WorldPlayer player;
    int const open = player.Begin(bench);
    EXPECT_GT(open, 0);
    if (open <= 0) {
        return result;
    }
    GameApplication& app = bench.App();
    MessageWindow const& window = static_cast<SceenMessage&>(*bench.Screens().screen(SceenIdMessage)).window();
    bool messageOpen = false;
    bool windowWritten = false;
    bool mapWritten = false;
    bool battleWritten = false;
    while (bench.Frame() < frames && bench.Running()) {
        bench.Run(1);
        int const f = bench.Frame();
        player.Step(bench, main);
        if (result.guildOpened == 0 && app.player.gameFlags[194] != 0) {
            result.guildOpened = f;
        }
        // The title's menu finds its choices where it drew them; from the
        // main screen on, nothing needs a picture.
        if (!draw && app.sceens[SceenIdMain].active != 0) {
            bench.Screens().drawing = false;
        }
        bool const message = app.sceens[SceenIdMessage].active != 0;
        result.messagesShown += message && !messageOpen;
        messageOpen = message;
        int out = 0;
        for (GuildParty const& g : app.player.parties) {
            out += g.inUse == 1 && g.floor > 0;
        }
        result.mostOut = std::max(result.mostOut, out);
        auto const picture = [&](char const* what, bool& written, bool now) {
            if (!name.empty() && !written && now) {
                written = true;
                std::filesystem::create_directories(VUN2_TEST_OUTPUT);
                vun2test::WriteWholeFile(std::string(VUN2_TEST_OUTPUT) + "/" + name + "-" + what + ".png",
                                         bench.BackScreenPng());
            }
        };
        picture("window", windowWritten, message && result.messagesShown >= 3 && window.textComplete);
        InterfaceVunBattle const& battle = main.battle();
        bool mainAlone = battle.shown == 0;
        for (int id = 0; id < SceenIdCount; ++id) {
            mainAlone = mainAlone && (id == SceenIdMain || app.sceens[id].active == 0);
        }
        picture("map", mapWritten, f >= frames / 2 && app.player.mainScreenMode() == 1 && out > 0 && mainAlone);
        picture("battle", battleWritten,
                battle.shown != 0 && battle.phase == InterfaceVunBattle::PhaseActing && battle.turnNumber >= 2);
    }
    EXPECT_EQ(bench.Frame(), frames);
    result.digest = RecordDigest(app);
    result.departures = app.player.gameValues[(1612 - 1008) / 4];
    result.deepest = app.player.deepestFloor();
    result.shownBattles = main.shownBattles;
    return result;
}

// The world's frame runs through the screen machine with the message window,
// the text input and the party results beside it; the record it leaves is
// the same whichever road draws, and when nothing is drawn at all. Under the
// sanitizers (VUN2_WORLD_RUN_UNDRAWN_ONLY) the drawing roads cost too much:
// two runs without a picture must agree.
TEST(WorldRun, TheRecordIsTheSameOnBothRoadsAndUndrawn)
{
    int const frames = RunFrames();
    std::vector<WorldRunResult> runs;
    if (std::getenv("VUN2_WORLD_RUN_UNDRAWN_ONLY") != nullptr) {
        runs.push_back(RunWorld({}, false, frames));
        runs.push_back(RunWorld({}, false, frames));
    } else {
        runs.push_back(RunWorld({}, true, frames, "world-run"));
        runs.push_back(RunWorld({.software = true}, true, frames));
        runs.push_back(RunWorld({}, false, frames));
    }
    WorldRunResult const& first = runs.front();
    for (WorldRunResult const& run : runs) {
        EXPECT_EQ(run.digest, first.digest);
        EXPECT_EQ(run.departures, first.departures);
    }
    // The world did live: a dozen parties out at once, floors reached,
    // stories told.
    EXPECT_GE(first.mostOut, 12);
    EXPECT_GE(first.departures, 12);
    EXPECT_GT(first.deepest, 1);
    EXPECT_GT(first.messagesShown, 5);
    std::printf("%d frames: guild opened at %d, %d departures, %d out at most, deepest floor %d, %d messages, %d shown "
                "battles\n",
                frames, first.guildOpened, first.departures, first.mostOut, first.deepest, first.messagesShown,
                first.shownBattles);
}

}  // namespace
