// The world's story checks on a fresh application object with a small
// event table: names asked and written, stage milestones, missing units,
// joining parties, floor events, quests opened, class and equipment changes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FilesSupport.h"
#include "GameApplication.h"
#include "GuildMember.h"
#include "InterfaceBasePlayer.h"
#include "MainWorld.h"

namespace {

// Puts a fresh application with fourteen events into a chosen state, calls the world's checks the
// way frames of the game would, and reads the outcome from the player record, the event queue and
// the world log. The checks remember what they did through flags and played events, so many tests
// call them twice to see that nothing happens again. A second fixture adds a party member, a line
// of classes and a store, for the tests where members change class and swap equipment.
constexpr std::size_t ShopName = 113458;
// A byte offset in the player record. gameValues starts at byte 1008 with four bytes per entry, so
// this becomes index (1328 - 1008) / 4 = 80.
constexpr std::size_t ViewedParties = 1328;

class Story : public filestest::ScratchFolder {
protected:
    void SetUp() override
    {
        // The base class has to run first, since the event table is written into the scratch
        // folder it prepares.
        ScratchFolder::SetUp();
        std::string text;
        // These are the events the tests raise or mark as played. The load below expects exactly
        // 14 of them, so a new id here needs that number raised as well.
        for (int id : {301, 5565, 5571, 5573, 8532, 8952, 8953, 8954, 8955, 8956, 8975, 8980, 700, 701}) {
            text += std::to_string(id) + "\t0\tSYSTEM\t\t0\t0\t0\t0\t1\t-\r\n";
        }
        Write("data/event/event.txt", text);
        ASSERT_EQ(app.events.load(&app.player, &app.system, nullptr), 14);
        // Replaces the writing of the system file with a stub that reports success, so that
        // playing an event saves nothing.
        app.events.writeSystemFile = [](GadgetFileSystem&) { return true; };
        app.settings.player = &app.player;
        app.tips.events = &app.events;
    }

    // The world log's lines, newest first, as head + tail.
    std::vector<std::string> WorldLog() const
    {
        std::vector<std::string> lines;
        for (MessageLogLine const& line : app.logs.logs[MessageLogSet::WorldLog].lines) {
            // Entries of other kinds are skipped, so the counts in the tests cover kind 2 alone.
            if (line.kind == 2) {
                lines.push_back(line.head + line.tail);
            }
        }
        return lines;
    }
    // Collects the text of each queued message in queue order, oldest first, unlike the world log.
    // A line holding "-" counts as empty.
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> texts;
        for (GadgetEventDetail const& e : app.events.queue) {
            if (e.command == "MSG") {
                std::string text;
                for (std::string const& line : e.lines) {
                    text += line == "-" ? "" : line;
                }
                texts.push_back(text);
            }
        }
        return texts;
    }
    void Name(int unit, char const* name) { app.characters.records[unit].name = name; }
    // Returns a view of the member's record; setting a field through the temporary changes the
    // player itself.
    GuildMember Member(int m) { return GuildMember(app.player.members[m]); }

    // The application comes from create() and is released through its own Free, not a plain
    // delete. It is declared before app and world because both refer to it.
    std::unique_ptr<GameApplication, GameApplication::Free> app_ = GameApplication::create();
    GameApplication& app = *app_;
    MainWorld world{app};
};

// requestNameInput is one call for the whole exchange: it opens the input, does nothing while the
// player types, and stores the answer once the input has closed. The flags tell it which step it
// is in.
TEST_F(Story, ShopNameIsAskedThenWrittenOnce)
{
    app.player.gameFlags[146] = 1;
    world.requestNameInput();
    EXPECT_EQ(app.sceens[SceenIdInput].openRequest, 1);
    // The main screen gives up its input while the name is typed and gets it back with the answer.
    EXPECT_EQ(app.sceens[SceenIdMain].inputOn, 0);
    EXPECT_EQ(app.textInput.maximumLength, 16);
    EXPECT_EQ(app.textInput.prompt, "『お店の名前』入力してください");
    // Open and typing: asked again, it would start over with an empty line.
    app.sceens[SceenIdInput].openRequest = 0;
    app.sceens[SceenIdInput].active = 1;
    world.requestNameInput();
    EXPECT_EQ(app.sceens[SceenIdInput].openRequest, 0);
    EXPECT_EQ(app.sceens[SceenIdMain].inputOn, 0);

    std::strcpy(app.textInput.result, "ひだまり");
    // closed = 1 is how the input screen reports a finished answer. The world resets it after use,
    // otherwise the same answer could be taken again.
    app.sceens[SceenIdInput].closed = 1;
    world.requestNameInput();
    EXPECT_STREQ(reinterpret_cast<char const*>(app.player.image() + ShopName), "ひだまり");
    EXPECT_EQ(app.sceens[SceenIdInput].closed, 0);
    EXPECT_EQ(app.sceens[SceenIdMain].inputOn, 1);
    // The question's flag is cleared and flag 194 set, and event 8980 is played. With flag 146
    // off, the last call in this test finds nothing to ask.
    EXPECT_EQ(app.player.gameFlags[146], 0);
    EXPECT_EQ(app.player.gameFlags[194], 1);
    EXPECT_EQ(app.player.eventDone[8980], 1);
    EXPECT_EQ(app.events.queue.size(), 1u);

    app.sceens[SceenIdInput].openRequest = 0;
    world.requestNameInput();
    EXPECT_EQ(app.sceens[SceenIdInput].openRequest, 0);
}

// Flag 146 asks for the shop's name and 152 for the class's. When both are set, the class goes
// first and the shop has to wait its turn.
TEST_F(Story, ClassNameAnsweredClosesTheQuestion)
{
    app.player.gameFlags[146] = 1;
    app.player.gameFlags[152] = 1;
    world.requestNameInput();
    EXPECT_EQ(app.textInput.maximumLength, 20);  // the class question wins
    EXPECT_EQ(app.textInput.prompt, "『クラスの名前』入力してください");

    std::strcpy(app.textInput.result, "剣聖");
    app.sceens[SceenIdInput].closed = 1;
    world.requestNameInput();
    // The class name is kept in the name field of party 0.
    EXPECT_STREQ(playerfields::partyName(app.player, 0), "剣聖");
    EXPECT_EQ(app.player.gameFlags[152], 0);
    // Answering clears just the flag of the question that was asked, so the shop's is still
    // pending.
    EXPECT_EQ(app.player.gameFlags[146], 1);

    // The next frame asks for the shop, not the class again.
    app.sceens[SceenIdInput].openRequest = 0;
    world.requestNameInput();
    EXPECT_EQ(app.sceens[SceenIdInput].openRequest, 1);
    EXPECT_EQ(app.textInput.maximumLength, 16);
}

// The answer is 1 + 30 x 2 = 61 bytes long, more than the 50-byte field takes. 1 + 24 x 2 = 49
// bytes fit with the terminator; one more character would need 51.
TEST_F(Story, LongNameKeepsWholeCharactersWithinFiftyBytes)
{
    app.player.gameFlags[152] = 1;
    std::string longName;
    for (int i = 0; i < 30; ++i) {
        longName += "あ";
    }
    std::strcpy(app.textInput.result, ("x" + longName).c_str());
    app.sceens[SceenIdInput].closed = 1;
    world.requestNameInput();
    char const* name = playerfields::partyName(app.player, 0);
    EXPECT_EQ(std::strlen(name), 49u);  // "x" and 24 two-byte characters
    EXPECT_EQ(name[49], '\0');
}

// The floors 1, 21, 41, 61 and 81 start stages 1 to 5, each with its own event, 8957 minus the
// stage. The game resumes only from a pause in mode 1, and it does so on a floor like 30 as well,
// where no stage begins.
TEST_F(Story, StageMilestonesByTheViewedFloor)
{
    struct Case {
        int pause, mode, floor, stage, event;
        bool resumes;
    } const cases[] = {
        {1, 1, 1, 1, 8956, true},   {1, 1, 21, 2, 8955, true}, {1, 1, 41, 3, 8954, true},
        {1, 1, 61, 4, 8953, true},  {1, 1, 81, 5, 8952, true}, {1, 1, 30, 0, 0, true},
        {0, 1, 21, 0, 0, false},    {1, 0, 21, 0, 0, false},   {1, 2, 21, 0, 0, false},
    };
    for (Case c : cases) {
        // Played events, queue and stage would carry over from the case before and hide a
        // milestone, so each case starts clean.
        std::memset(app.player.eventDone, 0, sizeof app.player.eventDone);
        app.events.queue.clear();
        app.player.currentStage() = 0;
        app.helpLine.setText("『探索』で様子を見に行ってみましょう");
        world.pauseByte = static_cast<std::uint8_t>(c.pause);
        app.player.mainScreenMode() = c.mode;
        // Makes party 4 the viewed one, whose floor then decides the stage.
        app.player.gameValues[(ViewedParties - 1008) / 4] = 4;
        app.player.parties[4].floor = c.floor;
        world.raiseStageEvents();
        EXPECT_EQ(app.player.currentStage(), c.stage) << c.floor;
        if (c.event != 0) {
            EXPECT_EQ(app.player.eventDone[c.event], 1) << c.floor;
        }
        // Event 5565 goes with every resume, milestone or not. The pause byte and the help line
        // are cleared along with it and stay as they were in the other cases.
        EXPECT_EQ(app.player.eventDone[5565], c.resumes ? 1 : 0) << c.floor;
        EXPECT_EQ(world.pauseByte, c.resumes ? 0 : c.pause) << c.floor;
        EXPECT_EQ(app.helpLine.text.empty(), c.resumes) << c.floor;
    }
}

// Event 301 makes five units go missing. They leave their parties and the guild, and they stay
// away until quest 43 is cleared.
TEST_F(Story, MissingUnitsLeaveTheirPartiesOnce)
{
    for (int unit : {9, 62, 76, 63, 24}) {
        Name(unit, ("u" + std::to_string(unit)).c_str());
        Member(unit).set(GuildMember::Recruitable, 1);
        Member(unit).set(GuildMember::InGuild, 1);
    }
    std::int32_t const second[6] = {24, 5, 9, 0, 0, 0};
    std::int32_t const third[6] = {62, 0, 0, 0, 0, 63};
    std::memcpy(app.player.parties[2].members, second, sizeof second);
    std::memcpy(app.player.parties[3].members, third, sizeof third);
    app.player.eventDone[301] = 1;

    // The result tells whether event 301 was raised by this call. It was already played here, so
    // the answer is false although the units are being removed.
    EXPECT_FALSE(world.checkMissingUnits());
    // Newest first, so the units went in the order 9, 62, 63, 24. Unit 76 stood in no party and
    // gets no line, but it loses its two flags like the rest.
    EXPECT_EQ(WorldLog(), (std::vector<std::string>{"u24が行方不明になった……", "u63が行方不明になった……",
                                                    "u62が行方不明になった……", "u9が行方不明になった……"}));
    // Places are set to 0 where they stand; unit 5 does not move up.
    std::int32_t const secondAfter[6] = {0, 5, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(app.player.parties[2].members, secondAfter, sizeof secondAfter), 0);
    for (int unit : {9, 62, 76, 63, 24}) {
        EXPECT_EQ(Member(unit).get(GuildMember::Recruitable), 0) << unit;
        EXPECT_EQ(Member(unit).get(GuildMember::InGuild), 0) << unit;
    }

    // A second pass finds nobody left to remove and logs nothing. checkNewMembers must not bring
    // the units back either, or they would go and return from frame to frame.
    world.checkMissingUnits();
    world.checkNewMembers();
    EXPECT_EQ(WorldLog().size(), 4u);
    EXPECT_EQ(Member(9).get(GuildMember::Recruitable), 0);

    // Quest 43 cleared: they come back as recruits.
    app.player.quest(43)[1] = 1;
    world.checkMissingUnits();
    world.checkNewMembers();
    EXPECT_EQ(Member(9).get(GuildMember::Recruitable), 1);
    EXPECT_EQ(app.player.gameFlags[198], 1);
}

// The walk over the floors raises at most one event per call. It holds back while flag 179 is set
// and the main screen is in mode 1, and goes on once the mode is 0.
TEST_F(Story, FloorEventsWaitForTheBaseViewAfterAQuest)
{
    app.dungeon.floors[2].event = 700;
    app.dungeon.floors[3].event = 701;
    app.dungeon.floors[4].event = 301;
    app.dungeon.floors[4].requiredQuest = 12;
    app.player.deepestFloor() = 500;  // beyond the dungeon: the walk stops at its last floor
    app.player.gameFlags[179] = 1;
    app.player.mainScreenMode() = 1;
    EXPECT_FALSE(world.raiseFloorEvent());
    EXPECT_FALSE(world.checkMissingUnits());

    app.player.mainScreenMode() = 0;
    std::vector<int> played;
    for (int frame = 0; frame < 4; ++frame) {
        if (world.raiseFloorEvent()) {
            // A frame that raised an event is noted by its number. If the newest queue entry were
            // not number 147, a -1 would stand there and the comparison would fail.
            played.push_back(app.events.queue.back().number == 147 ? frame : -1);
        }
    }
    // Floors 2 and 3 take one frame each. The other two frames raise nothing, because floor 4
    // still needs quest 12.
    EXPECT_EQ(played, (std::vector<int>{0, 1}));
    EXPECT_EQ(app.player.eventDone[700], 1);
    EXPECT_EQ(app.player.eventDone[701], 1);
    EXPECT_EQ(app.player.eventDone[301], 0);  // its quest is not cleared

    app.player.quest(12)[1] = 1;
    // With quest 12 cleared, event 301 can also come from checkMissingUnits. It answers true when
    // it raises the event and false on the next call, since the event has then been played.
    EXPECT_TRUE(world.checkMissingUnits());
    EXPECT_EQ(app.player.eventDone[301], 1);
    EXPECT_FALSE(world.checkMissingUnits());
}

// Party 1 joins without any event being set for it and without a message. Parties 3 and 4 join in
// the same call once their stories are played, and each is announced.
TEST_F(Story, PartiesJoiningInOneFrameAllJoinAndAllButTheFirstAnnounce)
{
    app.parties.records[1].name = "一";
    app.parties.records[3].name = "三";
    app.parties.records[4].name = "四";
    app.parties.records[3].members[0] = 30;
    app.parties.records[3].members[1] = 130;  // outside the guild: skipped
    // A place of -1 has to be skipped like the 130 before it, as neither is a member's index.
    app.parties.records[3].members[2] = -1;
    app.parties.records[4].members[0] = 31;
    app.player.eventDone[6] = 1;   // party 3's story
    app.player.eventDone[20] = 1;  // party 4's story
    world.checkNewMembers();
    for (int p : {1, 3, 4}) {
        EXPECT_EQ(app.player.parties[p].inUse, 1) << p;
    }
    EXPECT_EQ(app.player.parties[2].inUse, 0);
    std::vector<std::string> const told = Messages();
    // The same stories make units 22, 52 and 71 recruitable after the parties.
    ASSERT_EQ(told.size(), 5u);
    EXPECT_EQ(told[0], "『三』が仲間に加わりました。");
    EXPECT_EQ(told[1], "『四』が仲間に加わりました。");
    EXPECT_EQ(app.player.eventDone[5571], 1);
    EXPECT_EQ(Member(30).get(GuildMember::InGuild), 1);
    EXPECT_EQ(Member(31).get(GuildMember::Recruitable), 1);

    app.events.queue.clear();
    // The parties are in use by now, so a second call announces nothing.
    world.checkNewMembers();
    EXPECT_TRUE(Messages().empty());
}

// Event 5573 needs event 8532 played and no menu item open. Quests open only after flag 121.
TEST_F(Story, StoryFlagEventAndQuestUnlocks)
{
    world.checkStoryFlagEvent();
    EXPECT_EQ(app.player.eventDone[5573], 0);
    app.player.eventDone[8532] = 1;
    app.sceens[SceenIdMain].item = 1;  // a menu item open: wait
    world.checkStoryFlagEvent();
    EXPECT_EQ(app.player.eventDone[5573], 0);
    app.sceens[SceenIdMain].item = 0;
    world.checkStoryFlagEvent();
    EXPECT_EQ(app.player.eventDone[5573], 1);
    EXPECT_EQ(app.player.quest(1)[0], 0);

    for (int q : {1, 2, 5}) {
        app.quests.records[q].used = 1;
        app.quests.records[q].name = "Q" + std::to_string(q);
    }
    app.quests.records[2].requiredDepth = 10;
    world.checkQuestUnlocks();  // nothing before flag 121
    EXPECT_TRUE(Messages().empty());
    app.player.gameFlags[121] = 1;
    // Under flag 121 this call opens quest 1 itself, and without a message. That is why the quest
    // check afterwards reports Q5 alone.
    world.checkStoryFlagEvent();
    EXPECT_EQ(app.player.quest(1)[0], 1);
    world.checkQuestUnlocks();
    // The repeated call must not announce Q5 twice; its state byte is already set.
    world.checkQuestUnlocks();
    EXPECT_EQ(Messages(), (std::vector<std::string>{"クエスト『Q5』を選択できるようになりました。"}));
    EXPECT_EQ(app.player.quest(5)[0], 1);
    EXPECT_EQ(app.player.quest(2)[0], 0);  // too deep yet
}

// Member 40 in party 2's first place, with classes 5-9 of one line.
class StoryGear : public Story {
protected:
    void SetUp() override
    {
        Story::SetUp();
        Name(40, "レナ");
        app.player.parties[2].members[0] = 40;
        Member(40).set(GuildMember::InGuild, 1);
        // Class 10 is defined as well, although the line ends at 9, so a rise past the end of the
        // line would show.
        for (int c = 5; c <= 10; ++c) {
            UnitSettingRecord* r = app.settings.record(1, c);
            r->used = 1;
            r->name = "C" + std::to_string(c);
        }
    }
    // Fills one place of the store. left is the development still to be done, and the item counts
    // as finished below 1.
    void Store(int s, int item, int rank, int enhancement = 0, int left = 0)
    {
        StoredItem entry{};
        entry.item.itemId = item;
        entry.item.enhancement = enhancement;
        entry.item.value = left;
        playerfields::setStoredItem(app.player, s, entry);
        // Item numbers outside the weapon table go into the store but get no weapon record, so a
        // test can store a wrong number without writing past the array.
        if (item > 0 && item < UnitWeaponTable::WeaponCount) {
            Weapon(item, rank);
        }
    }
    // Rank belongs to the weapon's table record, not to a single piece, so setting it changes the
    // worth of every copy, worn or stored.
    void Weapon(int item, int rank)
    {
        UnitWeaponRecord& w = app.weapons.weapons[item];
        w.used = 1;
        w.rank = rank;
        w.name = "W" + std::to_string(item);
    }
};

// A member climbs one class at a time as long as a higher one in the same five can be taken, with
// a log entry per step. From 7 that is 8 and then 9. If 8 is of tier 4 it is passed over; if 9 is,
// the climb ends at 8. No class stays no class.
TEST_F(StoryGear, ClassRisesWithinItsLineOfFive)
{
    struct Case {
        int from, tier8, tier9, to;
        std::size_t lines;
    } const cases[] = {{7, 0, 0, 9, 2}, {7, 4, 0, 9, 1}, {7, 0, 4, 8, 1}, {9, 0, 0, 9, 0}, {0, 0, 0, 0, 0}};
    for (Case c : cases) {
        app.logs.clearLog(MessageLogSet::WorldLog);
        app.settings.record(1, 8)->rank = c.tier8;
        app.settings.record(1, 9)->rank = c.tier9;
        // Tier 4 classes are unlocked too: the tier alone holds them back.
        app.player.image()[playerfields::ClassUnlocked + 8] = 1;
        app.player.image()[playerfields::ClassUnlocked + 9] = 1;
        Member(40).set(GuildMember::ClassId, c.from);
        world.applyClassAndEquipmentChanges(2);
        EXPECT_EQ(Member(40).get(GuildMember::ClassId), c.to) << c.from << c.tier8 << c.tier9;
        EXPECT_EQ(WorldLog().size(), c.lines) << c.from << c.tier8 << c.tier9;
    }
    Member(40).set(GuildMember::ClassId, 7);
    app.logs.clearLog(MessageLogSet::WorldLog);
    app.settings.record(1, 8)->rank = 0;
    world.applyClassAndEquipmentChanges(2);
    // C8 was taken first; the log shows the latest change on top.
    EXPECT_EQ(WorldLog(), (std::vector<std::string>{"レナがC9にチェンジ！", "レナがC8にチェンジ！"}));
}

// Item 37 belongs to the group starting at 1, and the items looked for are 1, 6, 11, 16, 21 and
// 26: six steps of five. 31 and 36 fit the step but lie beyond the sixth.
TEST_F(StoryGear, EquipmentComparesOnlyItsGroupInStepsOfFive)
{
    struct Case {
        int stored;
        bool taken;
    } const cases[] = {{1, true},   {6, true},   {11, true},  {16, true},  {21, true},  {26, true},
                       {2, false},  {5, false},  {7, false},  {31, false}, {36, false}, {50, false},
                       {51, false}, {0, false}};
    for (Case c : cases) {
        ItemSlot worn{};
        worn.itemId = 37;
        Weapon(37, 1);
        Member(40).setSlot(0, worn);
        // Rank 7 is worth 70 against 10 for the worn item, so a refusal here comes from the item's
        // number and not from its worth.
        Store(0, c.stored, 7);
        world.applyClassAndEquipmentChanges(2);
        EXPECT_EQ(Member(40).slot(0).itemId, c.taken ? c.stored : 37) << c.stored;
        // The exchange is a swap: the worn item ends up in the store place that the new one came
        // from.
        EXPECT_EQ(playerfields::storedItem(app.player, 0).item.itemId, c.taken ? 37 : c.stored) << c.stored;
    }
}

// Item i's group starts at 50 (i / 50) + 1: the starting gear 200 climbs to
// 201 and its ladder, never to the 196 below it.
TEST_F(StoryGear, TheGroupStartsAfterTheWornItemsFifty)
{
    struct Case {
        int worn, stored;
        bool taken;
    } const cases[] = {{200, 201, true}, {200, 226, true}, {200, 196, false}, {200, 200, false},
                       {50, 51, true},   {50, 1, false},   {49, 26, true},    {49, 51, false}};
    for (Case c : cases) {
        ItemSlot worn{};
        worn.itemId = c.worn;
        Weapon(c.worn, 0);
        Member(40).setSlot(0, worn);
        Store(0, c.stored, 7);
        world.applyClassAndEquipmentChanges(2);
        // Slot 0 alone is compared. An empty slot's group starts at 1, so with 50 worn and 1
        // stored another slot may take the 1.
        EXPECT_EQ(Member(40).slot(0).itemId, c.taken ? c.stored : c.worn) << c.worn << " " << c.stored;
    }
}

// Worth is enhancements x 11 + rank x 10, and only a finished item that is
// worth more replaces the worn one.
TEST_F(StoryGear, OnlyAFinishedItemWorthMoreIsTaken)
{
    struct Case {
        int wornRank, wornEnhancement, storedRank, storedEnhancement, left;
        bool taken;
    } const cases[] = {
        {1, 0, 0, 1, 0, true},    // 11 > 10
        {1, 1, 2, 0, 0, false},   // 20 < 21
        {2, 0, 2, 0, 0, false},   // equal
        {0, 2, 2, 1, 0, true},    // 30 > 22
        {2, 0, 3, 0, 1, false},   // one point of development left
        {2, 0, 3, 0, -4, true},   // below 1: finished
    };
    for (Case c : cases) {
        ItemSlot worn{};
        // 87 / 50 = 1 starts the group at 51, and 76 = 51 + 5 x 5 is its last step, so the number
        // fits and worth decides.
        worn.itemId = 87;  // group 51: the empty slots never look at 76
        worn.enhancement = c.wornEnhancement;
        Weapon(87, c.wornRank);
        Member(40).setSlot(0, worn);
        Store(0, 76, c.storedRank, c.storedEnhancement, c.left);
        world.applyClassAndEquipmentChanges(2);
        EXPECT_EQ(Member(40).slot(0).itemId, c.taken ? 76 : 87) << c.wornRank << c.wornEnhancement << c.storedRank
                                                                  << c.storedEnhancement << c.left;
    }
}

// A record that lies: places past the guild or -1, classes and items outside
// their tables, parties outside the record. Nothing is read outside an array
// and nothing changes.
TEST_F(StoryGear, ALyingRecordChangesNothing)
{
    // The valid member 40 stands between the wrong places, so the walk has to skip them and still
    // reach it. The smallest integer is written as a difference because 2147483648 does not fit an
    // int.
    std::int32_t const places[6] = {130, -1, 40, 2147483647, -2147483647 - 1, 0};
    std::memcpy(app.player.parties[2].members, places, sizeof places);
    Store(0, -6, 0);
    Store(1, 1499, 7);
    // The wrong classes and items are tried in combination, and each pair also with the parties
    // -1, 25 and 1000. Member 40 keeps the wrong values: they are neither corrected nor cleared.
    for (int c : {-3, 100, 500}) {
        Member(40).set(GuildMember::ClassId, c);
        for (int item : {-1, 1500, 99999}) {
            ItemSlot worn{};
            worn.itemId = item;
            Member(40).setSlot(0, worn);
            for (int p : {2, -1, 25, 1000}) {
                world.applyClassAndEquipmentChanges(p);
            }
            EXPECT_EQ(Member(40).get(GuildMember::ClassId), c);
            EXPECT_EQ(Member(40).slot(0).itemId, item);
        }
    }
    EXPECT_EQ(playerfields::storedItem(app.player, 0).item.itemId, -6);
    EXPECT_EQ(playerfields::storedItem(app.player, 1).item.itemId, 1499);
    EXPECT_TRUE(WorldLog().empty());
}

// An empty slot counts as item 0 of worth 0, so its group starts at 1 and anything worth more than
// 0 will do. 16 is worth 10 and is taken although 21 is worth 70: the first match wins, not the
// best.
TEST_F(StoryGear, EmptySlotTakesTheFirstFinishedBetterItem)
{
    Store(0, 6, 5, 0, 3);  // still in development
    Store(1, 11, 0);       // worth 0: no better than nothing
    Store(2, 16, 1);
    Store(3, 21, 7);
    world.applyClassAndEquipmentChanges(2);
    EXPECT_EQ(Member(40).slot(0).itemId, 16);
    // The swap puts the empty slot's 0 into the store, which frees the place.
    EXPECT_EQ(playerfields::storedItem(app.player, 2).item.itemId, 0);
    EXPECT_EQ(Member(40).slot(1).itemId, 21);  // one swap each: the next slot took the next
    EXPECT_EQ(Member(40).slot(2).itemId, 0);
    EXPECT_EQ(WorldLog(), (std::vector<std::string>{"レナがW21を装備しました。", "レナがW16を装備しました。"}));
}

// A name given to a weapon follows the member to the next weapon, together with its flag and
// inherit mark. The old piece goes into the store without either, so the name is not held twice.
TEST_F(StoryGear, InheritedNameMovesToTheNewItem)
{
    ItemSlot worn{};
    worn.itemId = 1;
    worn.ownNameFlag = 1;
    worn.inheritMark = -1;
    std::strcpy(worn.ownName, "星砕き");
    Weapon(1, 0);
    Member(40).setSlot(0, worn);
    // Worth 1 x 11 + 2 x 10 = 31 against 0 for the worn item of rank 0.
    Store(0, 6, 2, 1);
    world.applyClassAndEquipmentChanges(2);
    ItemSlot const now = Member(40).slot(0);
    EXPECT_EQ(now.itemId, 6);
    EXPECT_EQ(now.ownNameFlag, 1);
    EXPECT_EQ(now.inheritMark, -1);
    EXPECT_STREQ(now.ownName, "星砕き");
    ItemSlot const away = playerfields::storedItem(app.player, 0).item;
    EXPECT_EQ(away.itemId, 1);
    EXPECT_EQ(away.ownNameFlag, 0);
    EXPECT_EQ(away.inheritMark, 0);
    // In order of time the old weapon comes off, the new one goes on and the name is passed on.
    // The old one is logged by its own name, the new one by its table name.
    EXPECT_EQ(WorldLog(), (std::vector<std::string>{"星砕きの名を継承しました。", "レナがW6を装備しました。",
                                                    "レナが星砕きを装備解除しました。"}));
}

// While the menus show this member being outfitted, the world must not change the gear or class
// underneath the player. Menu, item and both values have to match together; one that differs lets
// the change through.
TEST_F(StoryGear, NothingChangesWhileTheMemberIsBeingOutfitted)
{
    struct Case {
        int menu, item, third, fourth;
        bool held;
    } const cases[] = {{1, 4, 11, 1, true},  {1, 9, 14, 4, true},  {1, 3, 11, 1, false},
                       {2, 4, 11, 1, false}, {1, 4, 10, 1, false}, {1, 4, 15, 4, false}, {1, 4, 12, 2, false}};
    for (Case c : cases) {
        // An earlier case may have raised the member to 9, so the class is put back before each
        // one.
        Member(40).set(GuildMember::ClassId, 7);
        SceenState& menu = app.sceens[SceenIdMain];
        menu.menu = c.menu;
        menu.item = c.item;
        // The values lie in rows of Items entries per menu. The row of menu 1 is filled even in
        // the case where menu is 2, so that case differs by the open menu alone.
        menu.value[1 * SceenState::Items + 2] = c.third;
        menu.value[1 * SceenState::Items + 3] = c.fourth;
        world.applyClassAndEquipmentChanges(2);
        // The class shows whether the change was held back: 7 is kept, or it climbs to 9 as in the
        // class test above.
        EXPECT_EQ(Member(40).get(GuildMember::ClassId), c.held ? 7 : 9) << c.menu << c.item << c.third << c.fourth;
    }
}

}  // namespace
