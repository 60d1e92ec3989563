// The opening of a new game, played by the world's scripted player (it sends
// idle parties out and watches; it spends no points and gives no sweets): the
// first floors are won far more often than lost, and the first quest falls
// within twenty minutes at the default speed. Twice: with the player's twelve
// parties joined at the start, and with the one party a new game begins with,
// the others joining through their stories. data-src/NOTES.md keeps the figures.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "GameBench.h"
#include "InterfaceBasePlayer.h"
#include "InterfaceVunBattle.h"
#include "MainWorld.h"
#include "SceenMain.h"
#include "WorldScript.h"

using vun2test::GameBench;

namespace {

constexpr int FramesPerMinute = 60 * 60;  // the default speed runs the world at 60 frames a second
constexpr int FirstQuest = 45;            // the board's first offer: from floor 1 down to 6
constexpr int FirstFloors = 5;            // the floors it walks before its goal

struct OpeningFigures {
    int guildOpened = 0;        // the frame the shop was named in
    int firstVictory = 0;       // the frame of the guild's first victory, 0 for none
    int firstQuestCleared = 0;  // the frame the first quest was cleared in, 0 for none
    int returns = 0;            // parties come home from the dungeon
    int routs = 0;              // of them, beaten in battle
    int firstFloorWins = 0;     // battles on floors 1-5 won
    int firstFloorLosses = 0;   // and lost (a draw is neither)
};

// The world's player in its plain mode, with the battles' outcomes counted as
// they close. With `stories`, the parties the player joins at the start join
// as a new game has them join: through their stories.
class CountingSceen : public vun2test::WorldSceen {
public:
    explicit CountingSceen(bool stories) : stories_(stories) {}

    void setup(int id, GameApplication* application) override
    {
        WorldSceen::setup(id, application);
        for (auto* begin : {&world().beginBattle, &world().startBattle}) {
            *begin = [this, next = *begin](int p) {
                floor_ = app_->player.parties[p].floor;
                next(p);
            };
        }
        battle().ended = [this, next = battle().ended] {
            next();
            if (app_->player.gameFlags[battlefields::OpeningDone] == 0) {
                return;
            }
            int const outcome = playerfields::getInt(app_->player, battlefields::Outcome);
            victories += outcome == 1;
            figures.routs += outcome == 2;
            if (floor_ >= 1 && floor_ <= FirstFloors) {
                figures.firstFloorWins += outcome == 1;
                figures.firstFloorLosses += outcome == 2;
            }
        };
    }

    void onOpen() override
    {
        std::array<std::uint8_t, std::size(JoiningStories)> told{};
        for (std::size_t i = 0; i < told.size(); ++i) {
            told[i] = app_->player.eventDone[JoiningStories[i]];
        }
        WorldSceen::onOpen();
        for (std::size_t i = 0; i < told.size() && stories_; ++i) {
            app_->player.eventDone[JoiningStories[i]] = told[i];
        }
    }

    OpeningFigures figures;
    int victories = 0;

private:
    // The stories the plain player marks told as the main screen opens.
    static constexpr int JoiningStories[] = {6, 20, 457, 476, 13, 16, 18, 19, 22, 23, 26, 30};
    bool stories_;
    int floor_ = 0;  // of the battle that runs
};

// The figures of a new game up to `minutes` after the shop was named (or up
// to VUN2_OPENING_FRAMES frames in all), nothing drawn from the main screen on
// (the world's run holds that the record comes out the same undrawn).
OpeningFigures PlayOpening(bool stories, int minutes)
{
    char const* asked = std::getenv("VUN2_OPENING_FRAMES");
    int const frames = asked != nullptr ? std::atoi(asked) : 0;
    CountingSceen main(stories);
    GameBench bench;
    bench.Screens().bind(SceenIdMain, main);
    vun2test::WorldPlayer player;
    EXPECT_GT(player.Begin(bench), 0);
    GameApplication& app = bench.App();
    OpeningFigures& figures = main.figures;
    std::array<int, GuildPartyCount> states{};
    while (bench.Running()) {
        int const f = bench.Frame();
        if (frames > 0 ? f >= frames : figures.guildOpened > 0 && f >= figures.guildOpened + minutes * FramesPerMinute) {
            break;
        }
        if (figures.guildOpened == 0 && f > 10 * FramesPerMinute) {
            ADD_FAILURE() << "the shop was never named";
            break;
        }
        bench.Run(1);
        player.Step(bench, main);
        if (app.sceens[SceenIdMain].active != 0) {
            bench.Screens().drawing = false;
        }
        if (app.player.gameFlags[battlefields::OpeningDone] == 0) {
            continue;
        }
        figures.guildOpened = figures.guildOpened == 0 ? f + 1 : figures.guildOpened;
        for (int p = 1; p < GuildPartyCount; ++p) {
            int const state = app.player.parties[p].state;
            figures.returns += state != 2 && states[static_cast<std::size_t>(p)] == 2;
            states[static_cast<std::size_t>(p)] = state;
        }
        if (figures.firstVictory == 0 && main.victories > 0) {
            figures.firstVictory = f + 1;
        }
        if (figures.firstQuestCleared == 0 && playerfields::questCleared(app.player, FirstQuest)) {
            figures.firstQuestCleared = f + 1;
        }
    }
    std::printf("%s, %d frames: shop named at %d, first victory at %d, first quest cleared at %d; %d returns, %d "
                "routs; floors 1-%d: %d won, %d lost\n",
                stories ? "one party" : "twelve parties", bench.Frame(), figures.guildOpened, figures.firstVictory,
                figures.firstQuestCleared, figures.returns, figures.routs, FirstFloors, figures.firstFloorWins,
                figures.firstFloorLosses);
    return figures;
}

void ExpectAWinnableOpening(OpeningFigures const& f)
{
    ASSERT_GT(f.guildOpened, 0);
    EXPECT_GT(f.firstVictory, 0);
    EXPECT_LE(f.firstVictory - f.guildOpened, 5 * FramesPerMinute);
    EXPECT_GT(f.firstQuestCleared, 0);
    EXPECT_LE(f.firstQuestCleared - f.guildOpened, 20 * FramesPerMinute);
    EXPECT_GE(f.firstFloorWins, 10);
    EXPECT_GE(f.firstFloorWins, 4 * f.firstFloorLosses);
    EXPECT_LE(4 * f.routs, f.returns);
}

TEST(OpeningHour, TwelvePartiesWinTheFirstFloorsAndTheFirstQuest)
{
    ExpectAWinnableOpening(PlayOpening(false, 20));
}

TEST(OpeningHour, OneNewPartyWinsTheFirstFloorsAndTheFirstQuest)
{
    ExpectAWinnableOpening(PlayOpening(true, 20));
}

}  // namespace
