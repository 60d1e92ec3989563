// The world and the message window over data that lies: event rows with ids
// and numbers out of range or not numbers at all, and a player record whose
// parties name members past the table, -1, quest 5000, order 9 and floor
// 300. The run must stay inside its arrays (the sanitizer build checks).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "GameBench.h"
#include "InterfaceBasePlayer.h"
#include "MainWorld.h"
#include "TitleMenu.h"

using namespace vun2test;

namespace {

// Appended to the demo event.txt before the start, in its line ends.
constexpr char const* BadRows =
    "0\t0\tMSG\t-\t0\t0\t98\t0\t0\tid 0\r\n"
    "-5\t0\tMSG\t-\t0\t0\t98\t0\t0\tid -5\r\n"
    "100000\t0\tMSG\t-\t0\t0\t98\t0\t0\tid 100000\r\n"
    "99999999999\t0\tMSG\t-\t0\t0\t98\t0\t0\thuge\r\n"
    "abc\t0\tMSG\t-\t0\t0\t98\t0\t0\ttext id\r\n"
    "9010\t0\tSE\t999999\t0\t0\t0\t0\t0\t-\r\n"
    "9010\t0\tSE\tabc\t0\t0\t0\t0\t0\t-\r\n"
    "9010\t0\tSE\t-2147483648\t0\t0\t0\t0\t0\t-\r\n"
    "9010\t0\tBGM\t-3\t0\t0\t0\t0\t0\t-\r\n"
    "9010\t0\tBGM\t70000\t0\t0\t0\t0\t0\t-\r\n"
    "9010\t0\tSETFLG\t-\t5000\t1\t0\t0\t0\t-\r\n"
    "9010\t0\tSETFLG\t-\t-7\t1\t0\t0\t0\t-\r\n"
    "9010\t0\tSETFLG\t-\tzzz\tyes\t0\t0\t0\t-\r\n"
    "9010\t0\tIFFLG\t-\t99999\t1\t0\t0\t0\t-\r\n"
    "9010\t0\tBG\t\t0\t0\t0\t0\t0\t-\r\n"
    "9010\t0\tTITLEQUICK\tresource\\bg\\absent.png\t0\t0\t0\t0\t0\t-\r\n"
    "9010\t0\tMSG\t\tabc\txyz\t70000\t-9\t1\tspeaker past the table\r\n"
    "9010\t0\tMSG\t\t0\t0\t-3\t99999\t0\tspeaker -3\r\n"
    "9010\t0\tMSG\tx\t0\t0\t2147483647\t-2147483648\tabc\tlast\r\n";

}  // namespace

TEST(BadData, TheWorldAndTheWindowStayInsideTheirArrays)
{
    GameBench bench;
    bench.Remove("data.dat");  // the loose tables, so the rows below are read
    std::FILE* file = std::fopen(bench.File("data/event/event.txt").c_str(), "ab");
    ASSERT_NE(file, nullptr);
    std::fputs(BadRows, file);
    std::fclose(file);
    ASSERT_TRUE(bench.Start());
    ASSERT_EQ(bench.Run(FirstTitleFrame), FirstTitleFrame);
    GameApplication& app = bench.App();
    EventTable const& events = app.events;
    EXPECT_TRUE(events.entries(0).empty());
    EXPECT_TRUE(events.entries(-5).empty());
    EXPECT_TRUE(events.entries(100000).empty());
    EXPECT_FALSE(app.events.play(0, true, true, false));
    EXPECT_FALSE(app.events.play(-5, true, true, false));
    EXPECT_FALSE(app.events.play(100000, true, true, false));
    ASSERT_EQ(events.entries(9010).size(), 14U);
    EXPECT_EQ(events.entries(9010)[7].number, 0);  // "zzz"

    app.dungeon.generateMaps();  // as a new game does
    GadgetFilePlayer& player = app.player;
    player.gameFlags[196] = 1;
    app.system.option204 = 2;
    struct BadParty {
        int members[6];
        int quest, order, floor, state;
    } const parties[] = {
        {{130, 131, -1, 5000, 0, 1}, 5000, 9, 300, 2},
        {{-1, -1, 1, 2, 3, 4}, 5000, 9, 249, 2},
        {{1, 129, 130, -1, 0, 0}, 1, 9, 300, 0},
        {{5, 6, 7, -2147483647 - 1, 2147483647, 0}, -1, 9, 1, 2},
        {{130, -1, 0, 0, 0, 0}, 5000, 0, 0, 1},
        {{1, 2, 3, 0, 0, 0}, 1, 0, 1, 2},  // a sound party walking beside them
    };
    int p = 1;
    for (BadParty const& bad : parties) {
        GuildParty& g = player.parties[p++];
        std::memcpy(g.members, bad.members, sizeof g.members);
        g.inUse = 1;
        g.quest = bad.quest;
        g.floor = bad.floor;
        g.state = bad.state;
        g.cellX = 3;
        g.cellY = 3;
        setPartyInt(g, partyfields::Order, bad.order);
    }
    playerfields::setInt(player, playerfields::ViewedParties, 300);

    GuildParty& sound = player.parties[6];
    sound.cellX = app.dungeon.floors[1].entryColumn;
    sound.cellY = app.dungeon.floors[1].entryRow;
    int const startX = sound.cellX;
    int const startY = sound.cellY;
    MainWorld world(app);
    ASSERT_TRUE(app.events.play(9010, true, true, false));
    for (int frame = 0; frame < 600; ++frame) {
        if (frame % 20 == 0) {
            ClickAt(bench, bench.Frame() + 4);
        }
        ASSERT_EQ(bench.Run(1), 1);
        world.updateWorld();
    }
    EXPECT_EQ(player.gameFlags[2], 0);

    EXPECT_TRUE(sound.floor != 1 || sound.cellX != startX || sound.cellY != startY);
}
