// The information bar's tips, the memos unlocked by story progress and the
// achievements: their tables, notices, system-file writes and recounts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FilesSupport.h"
#include "HelpLine.h"
#include "OvRandom.h"
#include "ProgressRules.h"
#include "WorldTables.h"

namespace {

using namespace PlayerProgress;

// The tip the bar draws from one word: 42 outcomes, the last two both tip 40.
int ModelTip() { return std::min(ovkit::RandomUpTo(41), 40); }

// The bar runs first and its tips are recorded; then the generator gets the same seed again and
// the model replays the draws. The two agree only if the bar takes exactly one number per turn, as
// one extra draw would shift all later tips. The 100,000 frames cover 84 draws, at frames 0, 1200
// and so on up to 99,600.
TEST(InfoBarTips, EveryFrameOfASeededRunShowsTheDrawnTip)
{
    InfoBar bar{};
    ovkit::SeedRandom(2024);
    std::vector<int> shown;
    for (int frame = 0; frame < 100000; ++frame) {
        bar.showRandomTip();
        ASSERT_EQ(bar.displayTimer, 0) << frame;
        shown.push_back(bar.tipIndex);
        ASSERT_EQ(bar.text, InfoBar::Tips[bar.tipIndex]) << frame;
    }
    // One word every 1,200 frames, from the first frame on.
    ovkit::SeedRandom(2024);
    int tip = -1;
    for (int frame = 0; frame < 100000; ++frame) {
        if (frame % 1200 == 0) {
            tip = ModelTip();
        }
        ASSERT_EQ(shown[frame], tip) << frame;
    }
}

TEST(InfoBarTips, TheLastTipComesTwiceAsOften)
{
    InfoBar bar{};
    ovkit::SeedRandom(77);
    std::array<int, InfoBar::TipCount> counts{};
    for (int draw = 0; draw < 100000; ++draw) {
        // A countdown of 1 runs out in the next call, so each pass draws a new tip instead of
        // waiting 1,200 frames.
        bar.tipCountdown = 1;  // each frame the turn ends
        bar.showRandomTip();
        ++counts[static_cast<std::size_t>(bar.tipIndex)];
    }
    int others = 0;
    for (int tip = 0; tip < 40; ++tip) {
        others += counts[static_cast<std::size_t>(tip)];
        // 100,000 / 42 = 2,381, give or take six standard deviations.
        EXPECT_NEAR(counts[static_cast<std::size_t>(tip)], 2381, 300) << tip;
    }
    // The last tip is compared with the average of the other forty. Two outcomes of 42 lead to it,
    // about 4,762 draws against 2,381, which gives 2. The seed is fixed, so the result is the same
    // in each run.
    double const ratio = counts[40] / (others / 40.0);
    EXPECT_NEAR(ratio, 2.0, 0.15);
}

TEST(InfoBarTips, AMessageHoldsTheCountdownThenATipComesAtOnce)
{
    InfoBar bar{};
    ovkit::SeedRandom(5);
    for (int frame = 0; frame < 300; ++frame) {
        bar.showRandomTip();
    }
    // The first call draws a tip and sets the countdown to 1200, and the other 299 calls take one
    // off each: 1200 - 299 = 901.
    ASSERT_EQ(bar.tipCountdown, 901);
    bar.setText("ギルドに新しい依頼が届きました");
    // A message stays for 600 calls, during which the countdown is held at 0. The rest of the
    // interrupted turn is therefore lost, and the call after the message draws a new tip at once.
    for (int frame = 0; frame < 600; ++frame) {
        bar.showRandomTip();
        ASSERT_EQ(bar.text, "ギルドに新しい依頼が届きました") << frame;
        ASSERT_EQ(bar.tipCountdown, 0) << frame;
    }
    bar.showRandomTip();
    EXPECT_EQ(bar.tipCountdown, 1200);
    EXPECT_EQ(bar.text, InfoBar::Tips[bar.tipIndex]);
    // The second word of the seed: the message drew none.
    ovkit::SeedRandom(5);
    // The first draw of the seed belongs to the tip shown before the message, so it is thrown away
    // here.
    ModelTip();
    EXPECT_EQ(bar.tipIndex, ModelTip());
}

TEST(InfoBarTips, AnEmptyTextLetsTheTipsGoOn)
{
    InfoBar bar{};
    ovkit::SeedRandom(9);
    bar.showRandomTip();
    int const tip = bar.tipIndex;
    // An empty text starts no message time, so the turn in progress goes on: the countdown drops
    // from 1200 to 1199 and the same tip is put back without a new draw.
    bar.setText("");
    EXPECT_EQ(bar.displayTimer, 0);
    bar.showRandomTip();
    EXPECT_EQ(bar.tipCountdown, 1199);
    EXPECT_EQ(bar.text, InfoBar::Tips[tip]);
    bar.setText("常に表示", true);
    bar.showRandomTip();
    EXPECT_EQ(bar.text, InfoBar::Tips[tip]);  // a permanent text holds nothing either
}

TEST(InfoBarTips, EveryTipIsMarked)
{
    for (char const* tip : InfoBar::Tips) {
        // Searching backwards from position 0 can match only at the very start, so rfind works
        // here as a prefix test.
        std::string const text = tip;
        EXPECT_TRUE(text.rfind("[tips] ", 0) == 0 || text.rfind("[戯言] ", 0) == 0) << text;
    }
}

// Tables written into a scratch folder and loaded with the records bound.
class Progress : public filestest::ScratchFolder {
protected:
    // The base class has to go first, because the load below reads from the scratch folder. That
    // load is made for its side effect: it binds the player and system records to the event table,
    // through which the memo and achievement code reaches them.
    void SetUp() override
    {
        ScratchFolder::SetUp();
        world_->events.load(&world_->player, &world_->system, nullptr);
        world_->tips.events = &world_->events;
        world_->history.events = &world_->events;
        // The write is replaced by a counter, so tests can check how often the system file would
        // be written without touching the disk. The counter is static, which lets the lambda use
        // it without a capture, and is therefore set back to 0 for each test.
        world_->history.writeSystemFile = [](GadgetFileSystem&) {
            ++writes;
            return true;
        };
        writes = 0;
    }

    int LoadTips(std::string const& text)
    {
        Write("data/event/tips.txt", text);
        return world_->tips.load(&world_->events);
    }
    // Both files are written on each call, so leaving out the parties replaces an earlier party
    // file with an empty one. The result adds up the rows kept from both files.
    int LoadHistory(std::string const& history, std::string const& parties = "")
    {
        Write("data/event/history.txt", history);
        Write("data/event/historyParty.txt", parties);
        return world_->history.load(&world_->events);
    }

    // The second lines of the queued notices, in order; the queue emptied.
    std::vector<std::string> TakeNotices()
    {
        std::vector<std::string> lines;
        for (GadgetEventDetail const& entry : world_->events.queue) {
            EXPECT_EQ(entry.command, "MSG");
            EXPECT_EQ(entry.operand, "-");
            lines.push_back(entry.lines[1]);
        }
        // Emptying the queue means that the next call returns only notices queued since this one.
        world_->events.clearQueue();
        return lines;
    }

    GadgetFilePlayer& Player() { return world_->player; }
    // Offsets are given as the rules use them and count from 8 places before gameFlags, so
    // Flag(202) is gameFlags[194].
    std::uint8_t& Flag(int offset) { return Player().gameFlags[offset - 8]; }
    // Each quest takes 8 bytes and its cleared mark is the second of them: quest 12 is marked 97
    // bytes past the start of the quest states.
    void Clear(int quest) { bytes(Player())[QuestStatesOffset + 8 * quest + 1] = 1; }
    void Join(int member, int level, int inGuild = 1)
    {
        std::memcpy(Player().members[member] + MemberLevelOffset, &level, 4);
        std::memcpy(Player().members[member] + MemberInGuildOffset, &inGuild, 4);
    }

    static inline int writes = 0;
    std::unique_ptr<WorldTables> world_ = std::make_unique<WorldTables>();
};

TEST_F(Progress, TheMemoTableReadsItsColumns)
{
    // Ids 1 to 999 are kept, which leaves three of the five rows with an id. Position 0 is a real
    // place in the list, while position 1000 is none: memo 7 keeps its record but appears nowhere.
    // The dropped rows must not claim positions 3 and 4 either.
    ASSERT_EQ(LoadTips("\tcomment\r\n"
                       "1\t5\t7001\t1\tギルドの始まり\r\n"
                       "999\t0\t0\t2\t最後\r\n"
                       "7\t1000\t0\t0\t置き場なし\r\n"
                       "0\t3\t0\t0\tzero\r\n"
                       "1000\t4\t0\t0\tpast\r\n"),
              3);
    TipsRecord const& first = world_->tips.records[1];
    EXPECT_EQ(first.used, 1);
    EXPECT_EQ(first.id, 1);
    EXPECT_EQ(first.position, 5);
    EXPECT_EQ(first.event, 7001);
    EXPECT_EQ(first.value, 1);
    EXPECT_EQ(first.title, "ギルドの始まり");
    EXPECT_EQ(world_->tips.positions[5], 1);
    EXPECT_EQ(world_->tips.positions[0], 999);
    EXPECT_EQ(world_->tips.records[7].used, 1);  // kept, but in no place of the list
    EXPECT_EQ(world_->tips.positions[3], 0);
    EXPECT_EQ(world_->tips.positions[4], 0);
    // A reload forgets what the file no longer names.
    ASSERT_EQ(LoadTips("2\t1\t0\t0\tb\r\n"), 1);
    EXPECT_EQ(world_->tips.records[1].used, 0);
    EXPECT_EQ(world_->tips.records[1].title, "");
    EXPECT_EQ(world_->tips.positions[5], 0);
}

TEST_F(Progress, AMemoIsAnnouncedOnceAndOnlyWithNoticesAllowed)
{
    LoadTips("3\t0\t0\t1\t地下迷宮\r\n");
    // With byte 202 clear the call must leave the memo locked as well as silent. If it set the
    // mark now, the later call would take the memo for an old one and the notice would never come.
    world_->tips.unlockMemo(3);
    EXPECT_TRUE(world_->events.queue.empty());
    EXPECT_EQ(memoUnlocked(Player(), 3), 0);
    Flag(202) = 1;
    world_->tips.unlockMemo(3);
    world_->tips.unlockMemo(3);
    world_->tips.unlockMemo(4);     // undefined
    world_->tips.unlockMemo(-1);    // outside the table
    world_->tips.unlockMemo(1000);
    ASSERT_EQ(world_->events.queue.size(), 1u);
    EXPECT_EQ(world_->events.queue[0].lines[0], "メモが追加されました。");
    EXPECT_EQ(TakeNotices(), std::vector<std::string>{"『地下迷宮』"});
    // Each memo has two bytes of flags, so memo 3 starts at offset 6.
    EXPECT_EQ(bytes(Player())[MemoFlagsOffset + 6], 1);
}

TEST_F(Progress, ProgressUnlocksMemosInItsOrder)
{
    std::string table;
    for (int memo : {1, 2, 3, 6, 7, 8, 9, 12, 14, 15, 38, 48, 59, 60, 62, 99}) {
        table += std::to_string(memo) + "\t0\t0\t1\tm" + std::to_string(memo) + "\r\n";
    }
    LoadTips(table);
    for (int offset : {137, 206, 129, 132}) {
        Flag(offset) = 1;
    }
    for (int event : {8979, 8970, 8971, 5566}) {
        Player().eventDone[event] = 1;
    }
    // Memos 99, 48 and 62 are marked even while byte 202 is clear, and without a notice. The
    // others wait for that byte, which is why the second call below can still announce them.
    unlockMemosByProgress(*world_);
    EXPECT_TRUE(world_->events.queue.empty());  // byte 202 is clear
    for (int memo : {99, 48, 62}) {
        EXPECT_EQ(memoUnlocked(Player(), memo), 1) << memo;
    }
    EXPECT_EQ(memoUnlocked(Player(), 6), 0);
    Flag(202) = 1;
    unlockMemosByProgress(*world_);
    // The order follows the tests of progress, not the memo numbers: byte 137 gives 6 and 7, 206
    // gives 60, 129 gives 15, and event 8979 gives 1 and 2. That event also unlocks 15, but the
    // memo is already marked and is not announced twice.
    std::vector<std::string> const order = {"『m6』", "『m7』", "『m60』", "『m15』", "『m1』", "『m2』", "『m59』",
                                            "『m38』", "『m8』",  "『m3』",  "『m9』",  "『m12』", "『m14』"};
    EXPECT_EQ(TakeNotices(), order);
    unlockMemosByProgress(*world_);
    EXPECT_TRUE(world_->events.queue.empty());
}

TEST_F(Progress, EachProgressMarkUnlocksItsOwnMemos)
{
    std::string table;
    for (int memo = 1; memo < 100; ++memo) {
        table += std::to_string(memo) + "\t0\t0\t1\tm" + std::to_string(memo) + "\r\n";
    }
    LoadTips(table);
    struct Case {
        int offset;  // a player byte, or 0
        int event;   // a played event, or 0
        std::vector<std::string> notices;
    };
    Case const cases[] = {
        {137, 0, {"『m6』", "『m7』"}}, {206, 0, {"『m60』"}},          {129, 0, {"『m15』"}},
        {0, 8979, {"『m1』", "『m2』", "『m15』"}},                        {0, 8970, {"『m59』"}},
        {0, 8971, {"『m38』"}},        {0, 5566, {"『m8』"}},           {132, 0, {"『m3』", "『m9』", "『m12』", "『m14』"}},
    };
    for (Case const& c : cases) {
        // Memos stay unlocked once marked, so the marks of the case before have to go along with
        // its progress. Clearing gameFlags also clears byte 202, which must be set again or no
        // notice would appear.
        std::memset(bytes(Player()) + MemoFlagsOffset, 0, 2 * MemoCount);
        std::memset(Player().gameFlags, 0, sizeof Player().gameFlags);
        std::memset(Player().eventDone, 0, sizeof Player().eventDone);
        Flag(202) = 1;
        if (c.offset != 0) {
            Flag(c.offset) = 1;
        }
        if (c.event != 0) {
            Player().eventDone[c.event] = 1;
        }
        unlockMemosByProgress(*world_);
        EXPECT_EQ(TakeNotices(), c.notices) << c.offset << " " << c.event;
    }
}

TEST_F(Progress, TitlesAreTextNeverFormats)
{
    LoadTips("5\t0\t0\t1\t100%%s%n%d%\r\n");
    // A threshold of 0 departures is met by a new record, so the check below announces this title
    // at once. Both titles must come through with each percent sign intact; used as a format, they
    // would be altered or read arguments that do not exist.
    LoadHistory("1\t%s%n%x%%\t説明\t0\t0\t1\t0\t0\r\n");
    Flag(202) = 1;
    world_->tips.unlockMemo(5);
    checkAchievements(*world_);
    EXPECT_EQ(TakeNotices(), (std::vector<std::string>{"『100%%s%n%d%』", "『%s%n%x%%』"}));
}

TEST_F(Progress, TheAchievementTablesReadTheirColumns)
{
    // Unlike memos, achievements accept id 0, so 0 to 999 are kept. Rows 0 and 999 and party 4
    // make the result 3; ids 1000 and -1 and party 50 are dropped. A party row has room for twelve
    // units after its id.
    ASSERT_EQ(LoadHistory("0\t始まり\t最初の説明\t4\t700\t3\t9\t1\r\n"
                          "999\t最後\t-\t0\t1\t1\t0\t0\r\n"
                          "1000\tpast\t-\t0\t1\t1\t0\t0\r\n"
                          "-1\tnegative\t-\t0\t1\t1\t0\t0\r\n",
                          "4\t1\t2\t7\t104\t0\t0\t0\t0\t0\t0\t0\t12\r\n"
                          "50\t1\r\n"),
              3);
    HistoryRecord const& first = world_->history.records[0];
    EXPECT_EQ(first.used, 1);
    EXPECT_EQ(first.title, "始まり");
    EXPECT_EQ(first.description, "最初の説明");
    EXPECT_EQ(first.party, 4);
    EXPECT_EQ(first.threshold, 700);
    EXPECT_EQ(first.kind, 3);
    EXPECT_EQ(first.recallBonus, 9);
    EXPECT_EQ(first.value, 1);
    EXPECT_TRUE(world_->history.defined(999));
    HistoryPartyRecord const& party = world_->history.parties[4];
    EXPECT_EQ(party.used, 1);
    EXPECT_EQ(party.units[0], 1);
    EXPECT_EQ(party.units[3], 104);
    EXPECT_EQ(party.units[11], 12);
}

// One achievement of each kind and threshold against a record made for it.
struct ConditionCase {
    // The name becomes part of the test's name, so it has to be unique and made of letters, digits
    // and underscores only.
    char const* name;
    int kind;
    int threshold;
    std::function<void(GadgetFilePlayer&)> make;
    bool met;
};

void Departures(GadgetFilePlayer& p, int n) { writeInt(p, DepartureCountOffset, n); }
void ClearQuests(GadgetFilePlayer& p, std::initializer_list<int> quests)
{
    for (int q : quests) {
        bytes(p)[QuestStatesOffset + 8 * q + 1] = 1;
    }
}
void SetMember(GadgetFilePlayer& p, int member, int level, int inGuild)
{
    std::memcpy(p.members[member] + MemberLevelOffset, &level, 4);
    std::memcpy(p.members[member] + MemberInGuildOffset, &inGuild, 4);
}
// Historic party 4 is units 1, 2 and 7; 7 has not joined but is counted.
void TwoJoined(GadgetFilePlayer& p)
{
    // The levels add up to 60, as unit 7 has not joined and its 99 is ignored, but all three units
    // count in the comparison: 60 reaches 20 x 3 = 60 and misses 21 x 3 = 63.
    SetMember(p, 1, 30, 1);
    SetMember(p, 2, 30, 1);
    SetMember(p, 7, 99, 0);
}

// For kinds 1 and 2 the threshold is an amount, and for kind 3 a level per unit. For kinds 4 and 5
// it picks one milestone: story 1 to 5 are quests 6, 8, 17, 20 and 22, and truth 4 is the played
// event 493 where its neighbours are quests. Numbers without a milestone, and kinds 0 and 6, are
// never met, however much is cleared.
std::vector<ConditionCase> const ConditionCases = {
    {"departures_reached", 1, 10, [](auto& p) { Departures(p, 10); }, true},
    {"departures_short", 1, 11, [](auto& p) { Departures(p, 10); }, false},
    {"quests_reached", 2, 3, [](auto& p) { ClearQuests(p, {0, 500, 999}); }, true},
    {"quests_short", 2, 4, [](auto& p) { ClearQuests(p, {0, 500, 999}); }, false},
    {"party_levels_reached", 3, 20, TwoJoined, true},
    {"party_counts_unjoined", 3, 21, TwoJoined, false},
    {"party_none_joined", 3, 1, [](auto&) {}, false},
    {"story_1", 4, 1, [](auto& p) { ClearQuests(p, {6}); }, true},
    {"story_2", 4, 2, [](auto& p) { ClearQuests(p, {8}); }, true},
    {"story_3", 4, 3, [](auto& p) { ClearQuests(p, {17}); }, true},
    {"story_4", 4, 4, [](auto& p) { ClearQuests(p, {20}); }, true},
    {"story_5", 4, 5, [](auto& p) { ClearQuests(p, {22}); }, true},
    {"story_other_quest", 4, 1, [](auto& p) { ClearQuests(p, {8}); }, false},
    {"story_0", 4, 0, [](auto& p) { ClearQuests(p, {0, 6, 8, 17, 20, 22}); }, false},
    {"story_6", 4, 6, [](auto& p) { ClearQuests(p, {6, 8, 17, 20, 22}); }, false},
    {"truth_1", 5, 1, [](auto& p) { ClearQuests(p, {76}); }, true},
    {"truth_2", 5, 2, [](auto& p) { ClearQuests(p, {77}); }, true},
    {"truth_3", 5, 3, [](auto& p) { ClearQuests(p, {78}); }, true},
    {"truth_4", 5, 4, [](auto& p) { p.eventDone[493] = 1; }, true},
    {"truth_4_not_played", 5, 4, [](auto& p) { ClearQuests(p, {76, 77, 78, 43}); }, false},
    {"truth_5", 5, 5, [](auto& p) { ClearQuests(p, {43}); }, true},
    {"truth_6", 5, 6, [](auto& p) { ClearQuests(p, {76, 77, 78, 43}); p.eventDone[493] = 1; }, false},
    {"kind_0", 0, 0, [](auto&) {}, false},
    {"kind_6", 6, 0, [](auto&) {}, false},
};

class Conditions : public Progress, public ::testing::WithParamInterface<ConditionCase> {};

TEST_P(Conditions, UnlockWhenMet)
{
    // The party row has a 0 between units 2 and 7, which must be skipped without ending the list.
    // Counted as a fourth unit it would raise the need at level 20 to 80 and fail; taken as the
    // end it would lower the need at level 21 to 42 and pass.
    ConditionCase const& c = GetParam();
    LoadHistory("1\t記録\t-\t4\t" + std::to_string(c.threshold) + "\t" + std::to_string(c.kind) + "\t0\t0\r\n",
                "4\t1\t2\t0\t7\r\n");
    c.make(Player());
    checkAchievements(*world_);
    EXPECT_EQ(world_->system.achievements[1], c.met ? 1 : 0);
    EXPECT_EQ(TakeNotices().size(), c.met ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Conditions, ::testing::ValuesIn(ConditionCases),
                         [](auto const& info) { return std::string(info.param.name); });

TEST_F(Progress, AHistoricPartyOfNoRecordIsNeverMet)
{
    // The thresholds are 0, so an empty party compared by its levels would pass with 0 >= 0. Party
    // 3 has no row, and 50 and -1 lie outside the table; all three must be refused before such a
    // comparison.
    LoadHistory("1\ta\t-\t3\t0\t3\t0\t0\r\n"
                "2\tb\t-\t50\t0\t3\t0\t0\r\n"
                "3\tc\t-\t-1\t0\t3\t0\t0\r\n");
    checkAchievements(*world_);
    EXPECT_TRUE(world_->events.queue.empty());
}

TEST_F(Progress, UnitsOutsideTheGuildCountButAddNoLevel)
{
    LoadHistory("1\ta\t-\t4\t10\t3\t0\t0\r\n", "4\t1\t130\t-5\t0\r\n");
    Join(1, 30);
    checkAchievements(*world_);
    EXPECT_EQ(world_->system.achievements[1], 1);  // 30 >= 10 x 3
    LoadHistory("1\ta\t-\t4\t11\t3\t0\t0\r\n", "4\t1\t130\t-5\t0\r\n");
    // An unlocked achievement stays unlocked, so it is cleared by hand before the stricter
    // threshold is tried: 30 is less than 11 x 3 = 33.
    world_->system.achievements[1] = 0;
    checkAchievements(*world_);
    EXPECT_EQ(world_->system.achievements[1], 0);
}

TEST_F(Progress, EachAnnouncementWritesTheSystemFileAndThePassOnceMore)
{
    LoadHistory("0\tzero\t-\t0\t0\t1\t7\t0\r\n"
                "1\tone\t-\t0\t0\t1\t3\t0\r\n"
                "2\ttwo\t-\t0\t5\t1\t4\t0\r\n"
                "5\tfive\t-\t0\t1\t2\t0\t0\r\n");
    checkAchievements(*world_);
    EXPECT_EQ(TakeNotices(), (std::vector<std::string>{"『zero』", "『one』"}));
    // Two announcements write once each and the pass writes once more at its end, which makes 3. A
    // pass that announces nothing writes nothing, so the second check leaves the count alone, and
    // the next two announcements bring it to 6.
    EXPECT_EQ(writes, 3);
    checkAchievements(*world_);
    EXPECT_TRUE(world_->events.queue.empty());
    EXPECT_EQ(writes, 3);
    Departures(Player(), 5);
    Clear(12);
    checkAchievements(*world_);
    EXPECT_EQ(TakeNotices(), (std::vector<std::string>{"『two』", "『five』"}));
    EXPECT_EQ(writes, 6);
    world_->history.announceAchievement(2);  // already unlocked
    world_->history.announceAchievement(3);  // undefined
    EXPECT_TRUE(world_->events.queue.empty());
    EXPECT_EQ(writes, 6);
}

TEST_F(Progress, AchievementZeroIsTestedButNotCounted)
{
    LoadHistory("0\tzero\t-\t0\t0\t1\t100\t0\r\n"
                "1\tone\t-\t0\t0\t1\t3\t0\r\n"
                "2\ttwo\t-\t0\t1\t1\t4\t0\r\n");
    Write("data/event/unitseal.txt", "1\ta\t0\t0\t0\t0\t0\t0\t0\t2\r\n"
                                     "2\tb\t0\t0\t0\t0\t0\t0\t0\t5\r\n"
                                     "3\tc\t0\t0\t0\t0\t0\t0\t0\t11\r\n");
    ASSERT_EQ(world_->seals.load(), 3);
    bytes(Player())[RecruitedSealsOffset + 1] = 1;
    bytes(Player())[RecruitedSealsOffset + 3] = 1;
    checkAchievements(*world_);
    EXPECT_EQ(world_->system.achievements[0], 1);
    EXPECT_EQ(world_->system.achievements[1], 1);
    EXPECT_EQ(world_->system.achievements[2], 0);
    // The power starts at 5. Achievement 1 adds 3, and the recruited seals 1 and 3 take off 2 and
    // 11, which leaves -5. The bonus of 100 from achievement 0 is ignored although it is unlocked,
    // achievement 2 is not met, and seal 2 is not recruited.
    EXPECT_EQ(readInt(Player(), RecallPowerOffset), 5 + 3 - 2 - 11);
    EXPECT_EQ(readInt(Player(), ExperienceBonusOffset), 2);
}

TEST_F(Progress, TheRecallPowerSaturates)
{
    LoadHistory("1\ta\t-\t0\t0\t1\t2147483647\t0\r\n"
                "2\tb\t-\t0\t0\t1\t2147483647\t0\r\n");
    checkAchievements(*world_);
    EXPECT_EQ(readInt(Player(), RecallPowerOffset), 2147483647);
    // With the bonuses gone only the two seal costs remain, so the sum falls far below the
    // smallest int. The recount is called directly because checkAchievements would unlock both
    // again, and their bonuses would cancel the costs.
    world_->system.achievements[1] = world_->system.achievements[2] = 0;
    Write("data/event/unitseal.txt", "1\ta\t0\t0\t0\t0\t0\t0\t0\t2147483647\r\n"
                                     "2\tb\t0\t0\t0\t0\t0\t0\t0\t2147483647\r\n");
    ASSERT_EQ(world_->seals.load(), 2);
    bytes(Player())[RecruitedSealsOffset + 1] = bytes(Player())[RecruitedSealsOffset + 2] = 1;
    recountRecallPower(*world_);
    // The smallest int is written as a difference because 2147483648 does not fit an int, so its
    // negation would have a wider type.
    EXPECT_EQ(readInt(Player(), RecallPowerOffset), -2147483647 - 1);
}

TEST_F(Progress, TheSystemFileOnDiskHoldsTheAchievement)
{
    LoadHistory("7\tseven\t-\t0\t0\t1\t0\t0\r\n");
    // This test puts a real save in place of the counting stub. A second object then reads the
    // file, so the mark it finds must have come from the disk and not from the record in memory.
    world_->history.writeSystemFile = [](GadgetFileSystem& system) { return system.save(); };
    world_->system.reset();
    checkAchievements(*world_);
    auto reread = std::make_unique<GadgetFileSystem>();
    ASSERT_TRUE(reread->load(GadgetFileSystem::Read::First));
    EXPECT_EQ(reread->achievements[7], 1);
    EXPECT_EQ(reread->achievements[6], 0);
}

}  // namespace
