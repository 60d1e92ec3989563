// The party result screen over the main screen on the game bench: the loot
// revealed by the count-down frame by frame with its sounds, the decide
// refused until the count-down ran out, the dismissal's draws and greeting,
// the members' gains and the pictures on both roads.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "FrameCompare.h"
#include "GameBench.h"
#include "GameFrames.h"
#include "GameRandom.h"
#include "GuildMember.h"
#include "InterfaceBasePlayer.h"
#include "MainScreenOpen.h"
#include "OvRandom.h"
#include "SceenMain.h"
#include "SceenVunPartyResult.h"
#include "WholeFile.h"

using vun2test::GameBench;
using vun2test::GameBenchOptions;

namespace {

using vun2test::FrameFolder;
constexpr int Greeter = 59;

// The topmost row of (x1, y1)-(x2, y2) holding a pixel that `like` accepts;
// -1 when none does.
template <typename Like>
int TopRowLike(vun2test::PngSpec const& frame, int x1, int y1, int x2, int y2, Like like)
{
    for (int y = y1; y < y2; ++y) {
        for (int x = x1; x < x2; ++x) {
            int const* p = &frame.samples[static_cast<std::size_t>((y * frame.width + x) * 3)];
            if (like(p[0], p[1], p[2])) {
                return y;
            }
        }
    }
    return -1;
}
bool Gold(int r, int g, int b) { return r > 200 && g > 140 && g < 230 && b < 90; }
bool WhitePixel(int r, int g, int b) { return r > 230 && g > 230 && b > 230; }

struct Homecoming {
    int party = 2;
    std::vector<int> members = {5};
    std::vector<int> loot;
    bool notDefeat = true;
    bool notCalledHome = true;
    int gained = 1;  // levels over the departure's, for every member
};

class PartyResult : public ::testing::Test {
protected:
    explicit PartyResult(GameBenchOptions options = {}) : bench(options) {}

    void SetUp() override
    {
        main = vun2test::OpenMainScreen(bench);
        ASSERT_NE(main, nullptr);
        for (int m = 1; m < UnitWeaponTable::MaterialCount; ++m) {
            App().weapons.materials[m].findCode = Icon();
        }
        bench.Run(2);
    }

    GameApplication& App() { return bench.App(); }
    SceenState& State() { return App().sceens[SceenIdVunPartyResult]; }
    SceenVunPartyResult& Screen()
    {
        return *static_cast<SceenVunPartyResult*>(bench.Screens().screen(SceenIdVunPartyResult));
    }
    // The first icon the data holds, so the loot shows.
    int Icon()
    {
        for (int n = 1; n < 2000; ++n) {
            if (App().draw.iconGraph(n) > 0) {
                return n;
            }
        }
        return 0;
    }

    // Writes what the world tick writes for a party come home.
    void Arrange(Homecoming const& h)
    {
        GuildParty& g = App().player.parties[h.party];
        g.inUse = 1;
        for (int i = 0; i < 6; ++i) {
            g.members[i] = i < static_cast<int>(h.members.size()) ? h.members[static_cast<std::size_t>(i)] : 0;
        }
        for (int m : h.members) {
            if (m > 0 && m < GuildMemberCount) {
                GuildMember member(App().player.members[m]);
                member.set(GuildMember::Level, 3 + h.gained);
                member.set(GuildMember::LevelAtDeparture, 3);
            }
        }
        App().parties.records[h.party].name = "第二部隊";
        MainWorld& world = main->world();
        world.dungeon.found[h.party] = h.loot;
        world.resultParty = h.party;
        world.resultNotDefeat = h.notDefeat ? 1 : 0;
        world.resultNotCalledHome = h.notCalledHome ? 1 : 0;
    }
    // Opens the screen in the next frame, its frame 1.
    void Open(Homecoming const& h)
    {
        Arrange(h);
        State().openRequest = 1;
        open = bench.Frame() + 1;
    }
    int At(int k) const { return open + k - 1; }
    void RunTo(int k) { bench.Run(At(k) - bench.Frame()); }
    // A decide the screen sees in its frame k, by a key; by a click, for a
    // decide in the frame after a key's.
    void DecideAt(int k)
    {
        bench.KeyAt(At(k) - 1, 'Z', true);
        bench.KeyAt(At(k), 'Z', false);
    }
    void ClickDecideAt(int k) { bench.ClickAt(At(k), 400, 300); }
    bool Closing() { return bench.App().sceens[SceenIdVunPartyResult].closing != 0; }
    // The screen's frames, 1 to k, that started sound `name`.
    std::vector<int> FramesWith(std::string const& name, int k) const
    {
        std::vector<int> frames;
        for (int f = 1; f <= k; ++f) {
            if (bench.SoundStarted(open + f - 1, name)) {
                frames.push_back(f);
            }
        }
        return frames;
    }
    // Runs until the screen has closed.
    void RunClosed()
    {
        for (int i = 0; i < 40 && State().visible != 0; ++i) {
            bench.Run(1);
        }
        ASSERT_EQ(State().visible, 0);
    }
    std::vector<GadgetEventDetail> MessagesSince(std::size_t mark)
    {
        auto const& held = bench.HeldEvents();
        return {held.begin() + static_cast<std::ptrdiff_t>(std::min(mark, held.size())), held.end()};
    }
    void WritePng(std::string const& name)
    {
        std::filesystem::create_directories(VUN2_TEST_OUTPUT);
        vun2test::WriteWholeFile(std::string(VUN2_TEST_OUTPUT) + "/" + name + ".png", bench.BackScreenPng());
    }

    GameBench bench;
    SceenMain* main = nullptr;
    int open = 0;
};

// The reveal with n items: the frames that play SE 9 (the first, the last,
// how many), the last refused and the first taken decide, the loot's rows.
struct RevealCase {
    int n;
    int sounds;
    int firstSound;
    int refused;
    int taken;
};

TEST_F(PartyResult, RevealFramesSoundsAndDecide)
{
    RevealCase const cases[] = {
        {0, 0, 0, 7, 8},          // the fade's input-off frames hold the decide
        {1, 1, 121, 120, 121},    // the one item shows when the count-down ends
        {12, 11, 21, 120, 121},   // a sixth at frame 21, one more each ten frames
        {13, 12, 21, 120, 121},
        {100, 85, 21, 120, 121},  // 16 at frame 21, then one a frame or less
    };
    for (RevealCase const& c : cases) {
        SCOPED_TRACE(c.n);
        Homecoming h;
        h.loot.assign(static_cast<std::size_t>(c.n), 7);
        Open(h);
        DecideAt(c.refused);
        ClickDecideAt(c.taken);
        RunTo(c.refused);
        EXPECT_FALSE(Closing());
        EXPECT_EQ(Screen().countDown(), 0);
        RunTo(c.taken);
        EXPECT_TRUE(Closing());
        EXPECT_TRUE(bench.SoundStarted(At(c.taken), "SE 44"));
        EXPECT_TRUE(bench.SoundStarted(At(1), "SE 28"));
        EXPECT_TRUE(bench.SoundStarted(At(1), "SE 53"));
        std::vector<int> const reveals = FramesWith("SE 9", c.taken);
        ASSERT_EQ(static_cast<int>(reveals.size()), c.sounds);
        if (c.sounds > 0) {
            EXPECT_EQ(reveals.front(), c.firstSound);
            EXPECT_EQ(reveals.back(), 121);
            EXPECT_EQ(Screen().itemsAnnounced(), c.n);
        }
        RunClosed();
    }
}

// Twelve to a row; the rows share 120 pixels whatever their number.
TEST(PartyResultLayout, LootRows)
{
    struct {
        int k;
        std::size_t n;
        int x, y;
    } const cases[] = {{0, 1, 155, 315}, {11, 12, 595, 315}, {12, 13, 155, 375}, {99, 100, 275, 419}, {0, 0, 155, 315}};
    for (auto const& c : cases) {
        int x = 0, y = 0;
        SceenVunPartyResult::lootCell(c.k, c.n, &x, &y);
        EXPECT_EQ(x, c.x) << c.k << " of " << c.n;
        EXPECT_EQ(y, c.y) << c.k << " of " << c.n;
    }
}

// The dismissal's chances in order: RandomUpTo(100) per filled slot, round
// and round, until one is above 90; the speaker's voice line when the table
// has one; RandomUpTo(5) for the greeting, the familiar set for 60-62. Each
// message draws its own sequence number (1000). Replayed from the seed.
struct GreetingCase {
    char const* name;
    Homecoming home;
    bool greets;
};

TEST_F(PartyResult, DismissalGreetings)
{
    // A line of voice group 2 for member 5 only.
    VoiceRandomRecord line{1, 5, 0, 2, "ただいま"};
    App().voiceLines.groups.at(2).clear();
    App().voiceLines.groups.at(2).push_back(line);
    auto home = [](int party, std::vector<int> members, bool notDefeat, bool notCalledHome) {
        Homecoming h;
        h.party = party;
        h.members = std::move(members);
        h.notDefeat = notDefeat;
        h.notCalledHome = notCalledHome;
        return h;
    };
    GreetingCase const cases[] = {
        {"polite, with a voice line", home(2, {5}, true, true), true},
        {"familiar", home(2, {0, 60, 0}, true, true), true},
        {"two members, 61 and 7", home(3, {61, 0, 7}, true, true), true},
        {"routed", home(2, {5}, false, true), false},
        {"called home", home(2, {5}, true, false), false},
        {"party 1", home(1, {5}, true, true), false},
        {"nobody in the party", home(4, {0, 0, 0, 0, 0, 0}, true, true), false},
    };
    std::uint32_t seed = 4711;
    for (GreetingCase const& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.home);
        DecideAt(8);
        std::vector<int> bounds;
        bool quiet = false;  // no event just started: the screen effects draw first in the frame
        bench.AfterStep(At(7), [this, &bounds, &quiet, seed] {
            ovkit::SeedRandom(seed);
            setGameRandomLog(&bounds);
            quiet = App().timers.countDown[GlobalTimers::EventCountDown] <= 0;
        });
        std::size_t const mark = bench.HeldEvents().size();
        RunTo(8);
        setGameRandomLog(nullptr);
        if (quiet) {
            ASSERT_FALSE(bounds.empty());
            EXPECT_EQ(bounds.front(), 100);
            bounds.erase(bounds.begin());
        }
        EXPECT_TRUE(Closing());
        EXPECT_TRUE(bench.SoundStarted(At(8), "SE 44"));
        EXPECT_EQ(Screen().headline(), c.home.notDefeat ? "第二部隊が帰還しました！" : "第二部隊が敗走してきました……");
        std::vector<GadgetEventDetail> const said = MessagesSince(mark);
        if (!c.greets) {
            EXPECT_TRUE(bounds.empty());
            EXPECT_TRUE(said.empty());
            RunClosed();
            ++seed;
            continue;
        }
        ovkit::SeedRandom(seed);
        if (quiet) {
            ovkit::RandomUpTo(100);
        }
        std::vector<int> values;
        for (int b : bounds) {
            values.push_back(ovkit::RandomUpTo(b));
        }
        // The slot draws: every one but the last at most 90.
        std::vector<int> filled;
        for (int m : c.home.members) {
            if (m > 0) {
                filled.push_back(m);
            }
        }
        std::size_t k = 0;
        while (k < bounds.size() && bounds[k] == 100 && values[k] <= 90) {
            ++k;
        }
        ASSERT_LT(k, bounds.size());
        ASSERT_EQ(bounds[k], 100);
        int const speaker = filled[k % filled.size()];
        std::vector<int> rest(bounds.begin() + static_cast<std::ptrdiff_t>(k) + 1, bounds.end());
        bool const voiced = speaker == 5;
        std::vector<int> const expected = voiced ? std::vector<int>{1, 1000, 5, 1000} : std::vector<int>{5, 1000};
        EXPECT_EQ(rest, expected);
        int const draw = values[bounds.size() - 2];
        ASSERT_EQ(said.size(), voiced ? 2u : 1u);
        if (voiced) {
            EXPECT_EQ(said[0].speaker, 5);
            EXPECT_EQ(said[0].lines[0], "ただいま");
        }
        GadgetEventDetail const& greeting = said.back();
        EXPECT_EQ(greeting.command, "MSG");
        EXPECT_EQ(greeting.speaker, Greeter);
        EXPECT_EQ(greeting.lines[0], SceenVunPartyResult::greeting(speaker, draw));
        RunClosed();
        ++seed;
    }
}

TEST(PartyResultGreetings, FamiliarSetForSixtyToSixtyTwo)
{
    for (int member : {59, 60, 61, 62, 63}) {
        bool const familiar = member >= 60 && member <= 62;
        EXPECT_STREQ(SceenVunPartyResult::greeting(member, 0), familiar ? "お茶でもしていく？" : "お茶でもいかがですか？");
        EXPECT_STREQ(SceenVunPartyResult::greeting(member, 5), familiar ? "おかえりなさい" : "おつかれさまです");
    }
}

// Damaged loot and members from a save: ids outside 1-299, slots outside
// the members, a party index outside the parties. The screen draws the
// rest, counts every item and closes as usual.
TEST_F(PartyResult, DamagedLootAndMembers)
{
    Homecoming h;
    h.members = {5, -3, 100000, INT_MIN};
    h.loot = {0, -7, 300, 1 << 30, 7, INT_MIN, INT_MAX};
    Open(h);
    DecideAt(121);
    RunTo(100);
    bench.Screens().drawing = true;
    RunTo(121);
    EXPECT_TRUE(Closing());
    EXPECT_EQ(Screen().itemsAnnounced(), 7);
    RunClosed();

    main->world().resultParty = 1000;
    State().openRequest = 1;
    open = bench.Frame() + 1;
    DecideAt(8);
    RunTo(8);
    EXPECT_TRUE(Closing());
    RunClosed();
}

// The whole road as the game takes it: a party's pending result taken by
// the world tick opens the screen on its party.
TEST_F(PartyResult, OpenedByTheWorldTick)
{
    App().player.gameFlags[196] = 1;
    App().system.option208 = 1;
    main->world().reevaluationTimer = 1e9;
    Homecoming h;
    h.party = 3;
    h.loot = {7, 8};
    Arrange(h);
    main->world().resultParty = 0;
    setPartyInt(App().player.parties[3], partyfields::PendingResult, 1);
    for (int i = 0; i < 10 && State().active == 0; ++i) {
        bench.Run(1);
    }
    ASSERT_EQ(State().active, 1);
    EXPECT_EQ(main->world().resultParty, 3);
    EXPECT_EQ(Screen().headline(), "第二部隊が帰還しました！");
    EXPECT_EQ(partyInt(App().player.parties[3], partyfields::PendingResult), 0);
}

class PartyResultPictures : public PartyResult, public ::testing::WithParamInterface<bool> {
protected:
    PartyResultPictures() : PartyResult(GameBenchOptions{.software = GetParam()}) {}
};

// Drawn: the loot sounds as undrawn; "+0" in white, a gain in gold that
// bounces with the frame counter; the pictures open, mid-way, final and
// closing.
TEST_P(PartyResultPictures, OpenMidwayFinalClosing)
{
    std::string const road = GetParam() ? "software" : "device";
    bench.Screens().drawing = true;
    Homecoming h;
    h.members = {5, 6};
    h.loot.assign(13, 7);
    Open(h);
    GuildMember(App().player.members[6]).set(GuildMember::Level, 3);  // +0
    DecideAt(123);
    RunTo(3);
    WritePng("party-result-open-" + road);
    // Drawn only near the pictures: the count-down runs undrawn between.
    bench.Screens().drawing = false;
    RunTo(59);
    bench.Screens().drawing = true;
    RunTo(60);
    WritePng("party-result-midway-" + road);
    bench.Screens().drawing = false;
    RunTo(105);
    bench.Screens().drawing = true;
    // Member 5 (+1) in column 0, member 6 (+0) in column 1: the gain's text
    // at (X + 45, 279 - bounce).
    std::vector<int> goldTops, whiteTops;
    for (int k = 106; k <= 121; ++k) {
        RunTo(k);
        vun2test::PngSpec const frame = bench.BackScreen();
        goldTops.push_back(TopRowLike(frame, 209, 255, 240, 305, Gold));
        whiteTops.push_back(TopRowLike(frame, 290, 255, 321, 305, WhitePixel));
        EXPECT_EQ(TopRowLike(frame, 290, 255, 321, 305, Gold), -1) << k;
    }
    EXPECT_GE(*std::min_element(goldTops.begin(), goldTops.end()), 255);
    EXPECT_GE(*std::max_element(goldTops.begin(), goldTops.end()) - *std::min_element(goldTops.begin(), goldTops.end()),
              5);
    EXPECT_GE(*std::min_element(whiteTops.begin(), whiteTops.end()), 0);
    EXPECT_EQ(*std::max_element(whiteTops.begin(), whiteTops.end()), *std::min_element(whiteTops.begin(), whiteTops.end()));
    EXPECT_EQ(FramesWith("SE 9", 121).size(), 12u);
    vun2test::PngSpec const finalFrame = bench.BackScreen();
    WritePng("party-result-final-" + road);
    if (!GetParam()) {
        vun2test::ExpectFrameLike(finalFrame, FrameFolder, "party-result-final");
    }
    RunTo(124);
    EXPECT_TRUE(Closing());
    WritePng("party-result-closing-" + road);
    RunClosed();
}

INSTANTIATE_TEST_SUITE_P(Roads, PartyResultPictures, ::testing::Bool(),
                         [](auto const& info) { return info.param ? "Software" : "Device"; });

}  // namespace
