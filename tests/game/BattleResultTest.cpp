// The battle result screen through the test bench: opened by a battle's
// victory, and by the open request and the result party written as the
// victory writes them (over the title): the gauges frame by frame, the
// level-ups and their sounds, the count-down, a decide's hurry and the
// closing recompute, damaged records, and its pictures on both roads.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "DrawFixture.h"
#include "FrameCompare.h"
#include "GameBench.h"
#include "GameFrames.h"
#include "GuildMember.h"
#include "InterfaceBasePlayer.h"
#include "SceenMain.h"
#include "SceenVunBattleResult.h"
#include "TitleMenu.h"
#include "WholeFile.h"

using namespace vun2test;

namespace {

constexpr int Party = 3;
constexpr int Award = 160;

// A member's gauge fields as the victory leaves them.
struct Gauge {
    int member;
    int level;
    int progress;
    int need;  // -1: the level's own
    int pending;
    int gained;
};

int need(Gauge const& g) { return g.need >= 0 ? g.need : InterfaceBasePlayer::experienceForLevel(g.level); }

class BattleResult : public ::testing::Test {
protected:
    explicit BattleResult(bool software = false) : bench_({.software = software}) {}

    // Writes the party (slots in order, 0 empty) and the award, asks for
    // the screen as the victory does, and runs to its first frame tick; that
    // frame, or -1.
    int Open(std::vector<Gauge> const& slots, int party = Party, bool drawing = false)
    {
        if (!bench_.Start()) {
            return -1;
        }
        bench_.AfterStep(FirstTitleFrame, [this, slots, party] {
            GameApplication& app = bench_.App();
            GuildParty& g = app.player.parties[Party];
            for (int i = 0; i < 6; ++i) {
                g.members[i] = i < static_cast<int>(slots.size()) ? slots[i].member : 0;
                if (g.members[i] > 0 && g.members[i] < GuildMemberCount) {
                    Write(slots[i]);
                }
            }
            playerfields::setInt(app.player, playerfields::VictoryExperience, Award);
            Main().battle().resultParty = party;
            app.sceens[SceenIdVunBattleResult].openRequest = 1;
        });
        if (bench_.Run(FirstTitleFrame) != FirstTitleFrame) {
            return -1;
        }
        bench_.Screens().drawing = drawing;
        SceenState const& s = State();
        for (int i = 0; i < 40 && bench_.Running(); ++i) {
            bench_.Run(1);
            if (s.framesSinceOpen == 1) {
                return bench_.Frame();
            }
        }
        return -1;
    }
    void Write(Gauge const& g)
    {
        GameApplication& app = bench_.App();
        InterfaceBasePlayer(app).setupMemberFromUnit(true, g.member);
        GuildMember m(app.player.members[g.member]);
        m.set(GuildMember::Level, g.level);
        m.set(GuildMember::Experience, g.progress);
        m.set(GuildMember::Need, need(g));
        m.set(GuildMember::Pending, g.pending);
        m.set(GuildMember::Gained, g.gained);
    }
    GuildMember Member(int id) { return GuildMember(bench_.App().player.members[id]); }
    SceenMain& Main() { return static_cast<SceenMain&>(*bench_.Screens().screen(SceenIdMain)); }
    SceenVunBattleResult& Screen()
    {
        return static_cast<SceenVunBattleResult&>(*bench_.Screens().screen(SceenIdVunBattleResult));
    }
    SceenState& State() { return bench_.App().sceens[SceenIdVunBattleResult]; }
    int Count(int frame, std::string const& sound)
    {
        int n = 0;
        for (std::string const& s : bench_.SoundsStarted(frame)) {
            n += s == sound ? 1 : 0;
        }
        return n;
    }
    // A decide the screen sees in frame k.
    void DecideAt(int k)
    {
        bench_.KeyAt(k - 1, 'Z', true);
        bench_.KeyAt(k, 'Z', false);
    }

    GameBench bench_;
};

// Level 1, 160 gained: two points a frame; levels at the 4th, 19th and 56th
// ticks (the last step cut to the one point left); at tick 81 the rest is in
// level 4's gauge; the count-down, one less a moving frame, then runs out by
// itself at tick 120; the screen stays until a decide.
TEST_F(BattleResult, FillsTheWorkedCaseFrameByFrame)
{
    int const first = Open({{1, 1, 0, -1, Award, Award}});
    ASSERT_GT(first, 0);
    // A ten-frame fade: SE 28 in its first frame, the first tick in its eighth.
    EXPECT_EQ(Count(first - 7, "SE 28"), 1);
    EXPECT_EQ(State().openFlash, 2);  // undrawn, the burst's counter runs as drawn
    SceenVunBattleResult& screen = Screen();
    GuildMember m = Member(1);
    std::vector<int> levelUps;
    for (int t = 1; t <= 125; ++t) {
        int const frame = first + t - 1;
        if (t > 1) {
            ASSERT_EQ(bench_.Run(1), 1);
        }
        for (int k = Count(frame, "SE 50"); k > 0; --k) {
            levelUps.push_back(t);
        }
        if (t == 1) {
            EXPECT_EQ(m.get(GuildMember::Experience), 2);
            EXPECT_EQ(screen.countDown(), 119);
        }
        if (t == 56) {
            EXPECT_EQ(m.get(GuildMember::Level), 4);
            EXPECT_EQ(m.get(GuildMember::Experience), 0);
            EXPECT_EQ(m.get(GuildMember::Pending), 49);
        }
        if (t == 81) {
            EXPECT_EQ(m.get(GuildMember::Level), 4);
            EXPECT_EQ(m.get(GuildMember::Experience), 49);
            EXPECT_EQ(m.get(GuildMember::Need), 148);
            EXPECT_EQ(m.get(GuildMember::Pending), 0);
            EXPECT_EQ(battleGaugeWidth(49, 148), 66);
            EXPECT_EQ(screen.countDown(), 39);
            EXPECT_TRUE(screen.moving());
        }
        if (t == 82) {
            EXPECT_FALSE(screen.moving());
            EXPECT_EQ(screen.countDown(), 38);
        }
        if (t == 119) {
            EXPECT_EQ(screen.countDown(), 1);
        }
    }
    EXPECT_EQ(levelUps, (std::vector<int>{4, 19, 56}));
    EXPECT_EQ(screen.countDown(), 0);
    EXPECT_EQ(State().active, 1);
    EXPECT_EQ(State().closing, 0);
}

// One tick for each kind of member: the step is a 80th of the gain, at least
// 1; a member reaching 999 shows it one frame and is then zeroed; one at 999
// is zeroed at once; a fallen member (nothing gained) and empty slots stay.
TEST_F(BattleResult, StepsByTheGainAndZeroesAtTheTopLevel)
{
    std::vector<Gauge> const slots = {
        {1, 1, 0, -1, 79, 79},        // below 80: one point a frame
        {2, 10, 0, -1, 8000, 8000},   // 100 a frame
        {0, 0, 0, 0, 0, 0},           // empty
        {7, 998, 0, 5, 10, 800},      // 10 a frame, cut to the 5 of the gauge
        {4, 5, 3, -1, 0, 0},          // fell in the battle
        {5, 999, 3, 77, 40, 40},      // already at the top
    };
    int const first = Open(slots);
    ASSERT_GT(first, 0);
    struct Row {
        int member, level, progress, need, pending;
    };
    int const need5 = InterfaceBasePlayer::experienceForLevel(5);
    std::vector<Row> const afterTick[2] = {
        {{1, 1, 1, 8, 78}, {2, 10, 100, -1, 7900}, {7, 999, 0, InterfaceBasePlayer::experienceForLevel(999), 5},
         {4, 5, 3, need5, 0}, {5, 999, 0, 0, 0}},
        {{1, 1, 2, 8, 77}, {2, 10, 200, -1, 7800}, {7, 999, 0, 0, 0}, {4, 5, 3, need5, 0}, {5, 999, 0, 0, 0}},
    };
    for (int t = 0; t < 2; ++t) {
        if (t == 1) {
            ASSERT_EQ(bench_.Run(1), 1);
        }
        for (Row const& r : afterTick[t]) {
            GuildMember m = Member(r.member);
            SCOPED_TRACE("tick " + std::to_string(t + 1) + " member " + std::to_string(r.member));
            EXPECT_EQ(m.get(GuildMember::Level), r.level);
            EXPECT_EQ(m.get(GuildMember::Experience), r.progress);
            EXPECT_EQ(m.get(GuildMember::Need), r.need >= 0 ? r.need : InterfaceBasePlayer::experienceForLevel(10));
            EXPECT_EQ(m.get(GuildMember::Pending), r.pending);
        }
    }
    EXPECT_EQ(Count(first, "SE 50"), 1);
    EXPECT_EQ(Count(first + 1, "SE 50"), 0);
    // Three members moved in the first tick, two in the second.
    EXPECT_EQ(Screen().countDown(), 120 - 3 - 2);
}

// A decide while the gauges move hurries them: the next tick fills every
// level at once, a level-up sound each, and the count-down falls as the
// frames it stands for would have; a decide in that tick leaves it open, the
// next one sets the count-down to 1, and one after it has run out closes the
// screen and recomputes the party once; empty slots and other members stay.
TEST_F(BattleResult, DecidesHurryThenClose)
{
    int const first = Open({{1, 1, 0, -1, Award, Award}, {0, 0, 0, 0, 0, 0}, {2, 3, 0, -1, 0, 0}});
    ASSERT_GT(first, 0);
    GameApplication& app = bench_.App();
    GuildMember(app.player.members[9]).setStat(0, -7);  // not in the party
    GuildMember(app.player.members[1]).setStat(0, -7);
    GuildMember(app.player.members[2]).setStat(0, -7);
    SceenVunBattleResult& screen = Screen();
    int const d1 = first + 10;
    DecideAt(d1);
    DecideAt(d1 + 1);
    DecideAt(d1 + 3);
    DecideAt(d1 + 5);
    DecideAt(d1 + 7);
    bench_.Run(d1 - first);
    // The decide seen in frame d1: hurried, not closed; level 1 still.
    ASSERT_TRUE(screen.hurry());
    EXPECT_EQ(Member(1).get(GuildMember::Level), 2);  // tick 4 passed
    EXPECT_EQ(State().closing, 0);
    bench_.Run(1);  // the hurried tick, and a decide in it
    EXPECT_EQ(Count(d1 + 1, "SE 50"), 2);
    EXPECT_EQ(Member(1).get(GuildMember::Level), 4);
    EXPECT_EQ(Member(1).get(GuildMember::Experience), 49);
    EXPECT_EQ(Member(1).get(GuildMember::Pending), 0);
    EXPECT_EQ(screen.countDown(), 39);
    EXPECT_EQ(State().closing, 0);
    bench_.Run(2);  // still: one less, then a decide sets 1
    EXPECT_EQ(screen.countDown(), 1);
    EXPECT_EQ(State().closing, 0);
    EXPECT_EQ(GuildMember(app.player.members[1]).stat(0), -7);
    bench_.Run(2);  // the tick runs it out; the decide closes
    EXPECT_EQ(screen.countDown(), 0);
    EXPECT_EQ(State().closing, 1);
    EXPECT_EQ(Count(d1 + 5, "SE 44"), 1);
    for (int id : {1, 2}) {
        GuildMember const m = Member(id);
        EXPECT_NE(m.stat(0), -7) << id;
        std::vector<std::uint8_t> const before(app.player.members[id], app.player.members[id] + GuildMemberBytes);
        InterfaceBasePlayer(app).setupMemberFromUnit(false, id);
        EXPECT_EQ(std::memcmp(before.data(), app.player.members[id], GuildMemberBytes), 0) << id;
    }
    EXPECT_EQ(Member(9).stat(0), -7);
    bench_.Run(4);  // the decide after the close is nobody's
    EXPECT_EQ(Count(d1 + 7, "SE 44"), 0);
    EXPECT_EQ(State().visible, 0);
}

// A save's values: a gauge past its maximum levels up without adding to what
// is pending; two billion pending at a step of 1 fills, when hurried, level
// by level in one tick with a sound for each; a gauge of maximum 0 draws
// nothing and divides by nothing; a party or member index out of range
// shows nobody.
TEST_F(BattleResult, DamagedRecordsStaySound)
{
    int const big = 2000000000;
    int const first = Open({{1, 1, 50, 8, 10, 160}, {2, 1, 0, -1, big, 1}, {7, 3, 5, 0, 0, 0}, {500, 1, 0, 0, 9, 9}},
                           Party, true);
    ASSERT_GT(first, 0);
    GuildMember a = Member(1);
    EXPECT_EQ(a.get(GuildMember::Level), 2);
    EXPECT_EQ(a.get(GuildMember::Experience), 0);
    EXPECT_EQ(a.get(GuildMember::Pending), 10);
    EXPECT_EQ(Member(2).get(GuildMember::Experience), 1);

    DecideAt(first + 3);
    bench_.Run(3);
    ASSERT_TRUE(Screen().hurry());
    // What the pending points reach, level by level.
    GuildMember b = Member(2);
    long long left = b.get(GuildMember::Pending), progress = b.get(GuildMember::Experience);
    int level = b.get(GuildMember::Level), levels = 0;
    ASSERT_GT(left, big - 10);
    while (level < 999 && left > 0) {
        long long const room = InterfaceBasePlayer::experienceForLevel(level) - progress;
        if (left < room) {
            progress += left;
            break;
        }
        left -= room;
        progress = 0;
        ++level;
        ++levels;
    }
    bench_.Run(1);
    EXPECT_EQ(b.get(GuildMember::Level), level);
    EXPECT_EQ(b.get(GuildMember::Experience), progress);
    EXPECT_EQ(b.get(GuildMember::Pending), 0);
    EXPECT_EQ(Count(first + 4, "SE 50"), levels);
    EXPECT_GT(levels, 50);

    struct Width {
        std::int32_t progress, maximum;
        int width;
    };
    for (Width const& w : std::vector<Width>{{0, 0, 0},
                                             {5, 0, 0},
                                             {5, -3, 0},
                                             {49, 148, 66},
                                             {20000000, 30000000, 133},
                                             {INT_MAX, INT_MAX, 200},
                                             {50, 8, 200},
                                             {-5, 8, 0}}) {
        EXPECT_EQ(battleGaugeWidth(w.progress, w.maximum), w.width) << w.progress << " / " << w.maximum;
    }

    // Parties no record has: nothing moves, nothing breaks.
    for (int party : {-1, GuildPartyCount, INT_MIN}) {
        Main().battle().resultParty = party;
        bench_.Run(2);
        EXPECT_FALSE(Screen().moving());
    }
}

// The victory of a battle begun as the main screen begins one opens the
// screen for its party with the award it wrote: the living members' gauges
// run, and the screen closes once they are full and a decide comes.
TEST_F(BattleResult, AShownBattlesVictoryOpensIt)
{
    ASSERT_TRUE(bench_.Start());
    bench_.AfterStep(FirstTitleFrame, [this] {
        GameApplication& app = bench_.App();
        GuildParty& g = app.player.parties[1];
        int const members[] = {1, 2, 7};
        for (int place = 0; place < 6; ++place) {
            g.members[place] = place < 3 ? members[place] : 0;
        }
        for (int m : members) {
            InterfaceBasePlayer(app).setupMemberFromUnit(true, m);
            GuildMember member(app.player.members[m]);
            member.setCurrent(0, member.stat(0));
        }
        g.floor = 3;
        g.inUse = 1;
        setPartyInt(g, partyfields::Encounter, 2);
        InterfaceVunBattle& battle = Main().battle();
        battle.party = 1;
        battle.instant = 0;
        battle.beginBattle();
        battle.onVictory();
    });
    bench_.Run(FirstTitleFrame);
    bench_.Screens().drawing = false;
    bench_.Run(9);
    SceenState const& s = State();
    ASSERT_EQ(s.active, 1);
    EXPECT_EQ(Main().battle().resultParty, 1);
    int const award = playerfields::getInt(bench_.App().player, playerfields::VictoryExperience);
    EXPECT_GT(award, 0);
    for (int m : {1, 2, 7}) {
        EXPECT_EQ(Member(m).get(GuildMember::Gained), award) << m;
        EXPECT_GT(Member(m).get(GuildMember::Experience), 0) << m;
    }
    for (int i = 0; i < 300 && Screen().countDown() > 0; ++i) {
        bench_.Run(1);
    }
    EXPECT_EQ(Screen().countDown(), 0);
    DecideAt(bench_.Frame() + 3);
    bench_.Run(3);
    EXPECT_EQ(s.closing, 1);
    EXPECT_EQ(Count(bench_.Frame(), "SE 44"), 1);
}

class BattleResultPictures : public BattleResult, public ::testing::WithParamInterface<bool> {
protected:
    BattleResultPictures() : BattleResult(GetParam()) {}
};

// Open, mid-way, final and closing pictures kept by the run; the final one
// on the device road is the reference.
TEST_P(BattleResultPictures, DrawsTheGaugesAndTheHeadline)
{
    std::string const road = GetParam() ? "software" : "device";
    std::string const out = std::string(VUN2_TEST_OUTPUT) + "/battle-result-";
    std::filesystem::create_directories(VUN2_TEST_OUTPUT);
    int const first = Open({{1, 1, 0, -1, Award, Award}, {2, 12, 100, -1, 300, 900}, {0, 0, 0, 0, 0, 0},
                            {7, 998, 0, 30, 10, 800}},
                           Party, true);
    ASSERT_GT(first, 0);
    EXPECT_EQ(State().openFlash, 2);  // 30 clamped to 10 at the first draw, one less a frame
    WriteWholeFile(out + "open-" + road + ".png", bench_.BackScreenPng());
    bench_.Run(25);
    WriteWholeFile(out + "midway-" + road + ".png", bench_.BackScreenPng());
    bench_.Run(65);
    EXPECT_EQ(Screen().countDown(), 0);
    WriteWholeFile(out + "final-" + road + ".png", bench_.BackScreenPng());
    if (!GetParam()) {
        ExpectFrameLike(bench_.BackScreen(), FrameFolder, "battle_result_final");
    }
    DecideAt(bench_.Frame() + 3);
    bench_.Run(4);  // the frame after the closing decide: the fade half run
    EXPECT_EQ(State().closing, 1);
    WriteWholeFile(out + "closing-" + road + ".png", bench_.BackScreenPng());
}

INSTANTIATE_TEST_SUITE_P(Roads, BattleResultPictures, ::testing::Bool(), drawtest::RoadName);

}  // namespace
