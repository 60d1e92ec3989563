// The party panel and the member commands on the game bench, by scripted
// clicks: a party's policies, return, quests and development; a member's
// title, points, skills, equipment (change, synthesis, rename) and class;
// each refusal's text and speaker; the questions asked with input off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "GameBench.h"
#include "GuildMember.h"
#include "InterfaceBasePlayer.h"
#include "InterfaceVunMenu.h"
#include "MainScreenOpen.h"
#include "SceenMain.h"
#include "SceenVunCustomResult.h"
#include "TitleMenu.h"

using vun2test::GameBench;

namespace {

constexpr int CommandedParty = 1;
constexpr int CommandedMembers[] = {1, 2, 7};
constexpr int CommandedMember = 1;
constexpr std::size_t MemberRecord = offsetof(GadgetFilePlayer, members);

class MemberCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        main = vun2test::OpenMainScreen(bench);
        ASSERT_NE(main, nullptr);
        for (int flag : {39, 121, 124}) {
            App().player.gameFlags[flag] = 1;
        }
        App().player.mainScreenMode() = SceenMain::ViewBase;
        GuildParty& g = App().player.parties[CommandedParty];
        for (int place = 0; place < 6; ++place) {
            g.members[place] = place < 3 ? CommandedMembers[place] : 0;
        }
        for (int m : CommandedMembers) {
            InterfaceBasePlayer(App()).setupMemberFromUnit(true, m);
            Record(m).set(GuildMember::InGuild, 1);
            Record(m).set(GuildMember::Level, 60);
            InterfaceBasePlayer(App()).setupMemberFromUnit(false, m);
        }
        g.inUse = 1;
        setPartyInt(g, partyfields::State, 0);
        main->setPartyOrderSlot(0, CommandedParty);
        for (int k = 0; k < SceenMain::ListEntries; ++k) {
            main->listEntries[static_cast<std::size_t>(k)].shown = 0;
        }
        main->worldHold = 0;
        bench.Run(2);
    }

    GameApplication& App() { return bench.App(); }
    SceenState& State() { return App().sceens[SceenIdMain]; }
    GuildMember Record(int m) { return GuildMember(App().player.members[m]); }
    GuildParty& PartyRecord() { return App().player.parties[CommandedParty]; }
    std::int32_t& Value(int menu, int depth) { return State().value[menu * SceenState::Items + depth]; }
    std::int32_t& Maximum(int menu, int depth) { return State().valueMaximum[menu * SceenState::Items + depth]; }
    void Cursor(int menu, int item)
    {
        State().menu = menu;
        State().item = item;
    }
    // The member's panel open at depth d on row r.
    void AtMember(int depth, int row = 0)
    {
        Cursor(SceenMain::MenuParty, depth);
        Value(SceenMain::MenuParty, 0) = CommandedParty;
        Value(SceenMain::MenuParty, 1) = CommandedMember;
        Value(SceenMain::MenuParty, 2) = row;
        ShowThumbnail();
    }
    // The thumbnail of the party, as choosing it at depth 0 leaves it.
    void ShowThumbnail()
    {
        main->thumbnail.party = CommandedParty;
        main->thumbnail.shown = main->thumbnail.slideIn = 1;
    }
    // A click whose decide the screen sees in the frame run last.
    void Click(int x, int y)
    {
        bench.ClickAt(bench.Frame() + 4, x, y);
        bench.Run(4);
    }
    void ClickBar(int k) { Click(641 + 50 * (k % 3) + 25, 412 + 50 * (k / 3) + 25); }
    void ClickPartyButton(int k) { Click(k < 4 ? 700 : 641 + 50 * (k - 4) + 25, k < 4 ? 429 + 23 * k : 537); }
    void ClickNowhere() { Click(420, 590); }
    // A click on a region where the frame run last laid it out.
    template <class Region>
    void ClickCentre(Region const& r)
    {
        ASSERT_NE(r.shown, 0) << "not laid out";
        Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    // The unit panel's row, and the shown list's row r (list index listScroll + r).
    void ClickRow(int row)
    {
        bench.Run(1);
        ClickCentre(main->panelRows[static_cast<std::size_t>(row)]);
    }
    void ClickEntry(int r)
    {
        bench.Run(1);
        ClickCentre(main->listEntries[static_cast<std::size_t>(r)]);
    }
    // The messages queued since the fixture began.
    std::vector<GadgetEventDetail> const& Said() const { return bench.HeldEvents(); }
    void ExpectLastSaid(std::string const& first, std::string const& second, int speaker, int value)
    {
        // The world speaks too: the newest message with the line.
        auto const found = std::find_if(Said().rbegin(), Said().rend(),
                                        [&](GadgetEventDetail const& e) { return e.lines[0] == first; });
        ASSERT_NE(found, Said().rend()) << "not said";
        GadgetEventDetail const& e = *found;
        EXPECT_EQ(e.command, speaker == -1 ? "SYSTEM" : "MSG");
        EXPECT_EQ(e.speaker, speaker == -1 ? 0 : speaker);
        EXPECT_EQ(e.expression, value);
        EXPECT_EQ(e.lines[0], first);
        if (!second.empty()) {
            EXPECT_EQ(e.lines[1], second);
        }
    }
    // The bytes of the member, party and storage records, to tell which changed.
    std::vector<std::uint8_t> Watched()
    {
        auto const* bytes = reinterpret_cast<std::uint8_t const*>(&App().player);
        std::vector<std::uint8_t> all(bytes + MemberRecord + GuildMemberBytes * CommandedMember,
                                      bytes + MemberRecord + GuildMemberBytes * (CommandedMember + 1));
        auto const* party = reinterpret_cast<std::uint8_t const*>(&PartyRecord());
        all.insert(all.end(), party, party + sizeof(GuildParty));
        all.insert(all.end(), bytes + playerfields::StorageEntries,
                   bytes + playerfields::StorageEntries + 52 * playerfields::StorageCount);
        return all;
    }
    // The member record's offsets that differ (party and storage bytes as 100,000 + n).
    std::vector<std::size_t> Changed(std::vector<std::uint8_t> const& before)
    {
        std::vector<std::uint8_t> const now = Watched();
        std::vector<std::size_t> offsets;
        for (std::size_t i = 0; i < now.size(); ++i) {
            if (now[i] != before[i]) {
                std::size_t const at = i < GuildMemberBytes ? i : 100000 + i - GuildMemberBytes;
                if (offsets.empty() || offsets.back() / 4 != at / 4) {
                    offsets.push_back(at / 4 * 4);
                }
            }
        }
        return offsets;
    }
    // A storage entry holding a finished item.
    void Store(int index, int item, int experience)
    {
        StoredItem entry{};
        entry.item.itemId = item;
        entry.item.experience = experience;
        playerfields::setStoredItem(App().player, index, entry);
    }
    // A plain weapon record of rank r.
    void DefineItem(int item, int rank)
    {
        UnitWeaponRecord& w = App().weapons.weapons[item];
        w.used = 1;
        w.rank = rank;
        w.name = "試しの剣";
    }

    // A synthesis into the member's slot 1 with storage entry 4, chosen from
    // the list and answered yes; the frame run last did it.
    void SynthesizeWithStorageEntry4()
    {
        AtMember(3, 12);
        bench.Run(1);
        ClickBar(1);  // 合成
        ASSERT_EQ(State().item, 4);
        ASSERT_EQ(Value(SceenMain::MenuParty, 3), 1);
        int index = -1;
        for (int k = 0; k <= Maximum(SceenMain::MenuParty, 4); ++k) {
            if (App().candidates[k].id == 4) {
                index = k;
            }
        }
        ASSERT_GE(index, 0);
        ClickEntry(index - main->listScroll);
        EXPECT_EQ(State().item, 5);
        EXPECT_EQ(State().inputOn, 0);
        bench.Run(1);
        SceenState& confirm = App().sceens[SceenIdConfirm];
        EXPECT_EQ(confirm.openRequest, 1);
        EXPECT_EQ(std::string(App().sceens.confirmQuestion), "『試しの剣』を使って合成しますか？)");
        confirm.openRequest = 0;
        confirm.closed = 1;
        confirm.answer = 0;
        bench.Run(1);
    }

    GameBench bench;
    SceenMain* main = nullptr;
};

TEST_F(MemberCommands, PartyButtonsCyclePoliciesCallHomeAndOpenQuestsAndDevelopment)
{
    Cursor(SceenMain::MenuParty, 1);
    Value(SceenMain::MenuParty, 0) = CommandedParty;
    ShowThumbnail();
    bench.Run(1);
    // Movement 0, 1, 2 and round to 0; aggressiveness and retry once.
    for (int expected : {1, 2, 0}) {
        ClickPartyButton(0);
        EXPECT_EQ(partyInt(PartyRecord(), partyfields::Policy), expected);
    }
    ClickPartyButton(1);
    EXPECT_EQ(partyInt(PartyRecord(), partyfields::Aggressiveness), 1);
    ClickPartyButton(2);
    EXPECT_EQ(partyInt(PartyRecord(), partyfields::Retry), 1);
    EXPECT_EQ(State().item, 1);

    // Quests before party 1 may go out: refused, nothing changed.
    App().player.gameFlags[39] = 0;
    std::vector<std::uint8_t> const before = Watched();
    ClickPartyButton(4);
    ExpectLastSaid("このパーティーは冒険に出られないわ", "", 94, 1);
    EXPECT_TRUE(Changed(before).empty());
    EXPECT_EQ(State().item, 1);
    ClickPartyButton(5);
    ExpectLastSaid("このパーティーは開発をできないわ", "", 94, 1);
    EXPECT_EQ(State().menu, SceenMain::MenuParty);
    App().player.gameFlags[39] = 1;
    ClickPartyButton(4);
    EXPECT_EQ(State().menu, SceenMain::MenuQuest);
    EXPECT_EQ(State().item, 2);
    EXPECT_EQ(Value(SceenMain::MenuQuest, 1), 4);
    EXPECT_TRUE(bench.SoundStarted(bench.Frame(), "SE 16"));

    // Out exploring: only 帰還 is offered; it orders the return.
    Cursor(SceenMain::MenuParty, 1);
    setPartyInt(PartyRecord(), partyfields::State, 2);
    bench.Run(1);
    ClickPartyButton(6);
    EXPECT_EQ(partyInt(PartyRecord(), partyfields::Order), 7);
}

TEST_F(MemberCommands, TheFirstDevelopmentGrantsMaterialsOnceAndSkipsNoMaterialIds)
{
    auto count = [&](int material) { return menufields::materialCount(App().player, material); };
    // Item 51 names "none" (-1) and 0 among its materials: neither is granted.
    UnitWeaponRecord& first = App().weapons.weapons[51];
    for (int recipe : {51, 201, 801}) {
        std::fill(std::begin(App().weapons.weapons[recipe].materials), std::end(App().weapons.weapons[recipe].materials), 0);
    }
    first.materials[5] = 0;
    first.counts[5] = 3;
    first.materials[6] = -1;
    first.counts[6] = 4;
    first.materials[0] = 7;
    first.counts[0] = 2;
    int const zeroBefore = count(0);
    int const sevenBefore = count(7);
    // A cleared one-time quest's material, none of whose items is held.
    App().weapons.materials[9].quest = 5;
    App().quests.records[5].oneTime = 1;
    playerfields::bytes(App().player)[playerfields::QuestStates + 8 * 5 + 1] = 1;
    for (int w = 0; w < UnitWeaponTable::WeaponCount; ++w) {
        for (int k = 0; k < 7; ++k) {
            if (App().weapons.weapons[w].materials[k] == 9) {
                App().weapons.weapons[w].materials[k] = 8;
            }
        }
    }

    Cursor(SceenMain::MenuParty, 1);
    Value(SceenMain::MenuParty, 0) = CommandedParty;
    ShowThumbnail();
    bench.Run(1);
    ClickPartyButton(5);
    EXPECT_EQ(State().menu, SceenMain::MenuDevelop);
    EXPECT_EQ(State().item, 2);
    EXPECT_EQ(Value(SceenMain::MenuDevelop, 1), 5);
    EXPECT_EQ(count(7), sevenBefore + 4);
    EXPECT_EQ(count(0), zeroBefore);
    EXPECT_TRUE(menufields::materialObtained(App().player, 7));
    EXPECT_TRUE(menufields::recipeKnown(App().player, 51));
    EXPECT_TRUE(menufields::recipeKnown(App().player, 801));
    EXPECT_EQ(count(9), 1);
    EXPECT_TRUE(menufields::materialObtained(App().player, 9));

    // Again: no second grant; the quest's material 0 while an item of it is held.
    App().weapons.weapons[300].materials[0] = 9;
    Store(3, 300, 0);
    Cursor(SceenMain::MenuParty, 1);
    bench.Run(1);
    ClickPartyButton(5);
    EXPECT_EQ(count(7), sevenBefore + 4);
    EXPECT_EQ(count(9), 0);
}

TEST_F(MemberCommands, ChoosingAPartyThenAMemberAndTheTitle)
{
    Cursor(SceenMain::MenuParty, 0);
    bench.Run(2);
    Click(60 + 60, 86 + 40);
    EXPECT_EQ(State().item, 1);
    EXPECT_EQ(Value(SceenMain::MenuParty, 0), CommandedParty);
    EXPECT_EQ(main->thumbnail.party, CommandedParty);
    bench.Run(1);
    // The thumbnail's second place: member 2.
    Click(20 + 315 + 100, 431 + 20);
    EXPECT_EQ(State().item, 2);
    EXPECT_EQ(Value(SceenMain::MenuParty, 1), CommandedMembers[1]);

    // The title cycles 0-2, the special member's 0-3; nothing else changes.
    AtMember(2);
    std::vector<std::uint8_t> const before = Watched();
    for (int expected : {1, 2, 0}) {
        ClickRow(0);
        EXPECT_EQ(Record(CommandedMember).get(GuildMember::TitleIndex), expected);
    }
    EXPECT_EQ(Changed(before), std::vector<std::size_t>{});
    playerfields::setInt(App().player, playerfields::ClassRule96, CommandedMember);
    for (int expected : {1, 2, 3, 0}) {
        ClickRow(0);
        EXPECT_EQ(Record(CommandedMember).get(GuildMember::TitleIndex), expected);
    }
    EXPECT_EQ(State().item, 2);

    // The exploring party's member: refused at depth 2 and beyond.
    setPartyInt(PartyRecord(), partyfields::State, 2);
    AtMember(3, 3);
    ClickRow(3);
    ExpectLastSaid("このパーティーは探索中ですね", "", 59, 1);
    EXPECT_EQ(State().item, 2);
}

TEST_F(MemberCommands, PointsStepByTenAndOneCtrlTimesTenAndATakeBackThatBreaksTheClassStops)
{
    AtMember(2);
    ClickRow(3);  // parameter 2
    ASSERT_EQ(State().item, 3);
    ASSERT_EQ(Value(SceenMain::MenuParty, 2), 3);
    int const left = Record(CommandedMember).get(GuildMember::PointsLeft);
    ASSERT_GE(left, 100);
    std::vector<std::uint8_t> const before = Watched();
    ClickBar(1);  // ↑↑
    EXPECT_EQ(Record(CommandedMember).statPoints(2), 10);
    EXPECT_EQ(Record(CommandedMember).get(GuildMember::PointsLeft), left - 10);
    ClickBar(7);  // ↓減
    EXPECT_EQ(Record(CommandedMember).statPoints(2), 9);
    ClickBar(4);  // ↑増
    EXPECT_EQ(Record(CommandedMember).statPoints(2), 10);
    // Only points, stats and what the recompute derives from them changed.
    for (std::size_t at : Changed(before)) {
        EXPECT_TRUE(at < GuildMember::Equipment || at == GuildMember::PointsLeft) << at;
    }
    // Ctrl: ↑増 by ten, ↑↑ by up to a hundred (no more than remain).
    bench.KeyAt(bench.Frame() + 2, platform::VK_LCONTROL, true);
    ClickBar(4);
    EXPECT_EQ(Record(CommandedMember).statPoints(2), 20);
    ClickBar(1);
    EXPECT_EQ(Record(CommandedMember).statPoints(2), std::min(120, left));
    EXPECT_EQ(Record(CommandedMember).get(GuildMember::PointsLeft), left - std::min(120, left));

    // A class whose minimum the member meets by five points more than it has
    // from the base: ↓↓ with Ctrl stops at the first point that breaks it.
    int const points = Record(CommandedMember).statPoints(2);
    UnitSettingRecord& job = *App().settings.record(1, 30);
    job.used = 1;
    job.rank = 0;
    job.memberLimit = 0;
    job.requiredAttribute = 0;
    job.reservedUnit = 0;
    std::fill(std::begin(job.statMinimum), std::end(job.statMinimum), 0);
    Record(CommandedMember).set(GuildMember::ClassId, 30);
    InterfaceBasePlayer(App()).setupMemberFromUnit(false, CommandedMember);
    int const stat = Record(CommandedMember).stat(2);
    job.statMinimum[2] = stat - 5;
    ClickBar(8);  // ↓↓
    ExpectLastSaid("これ以上能力を減らすと、", "クラス条件を満たせなくなりますね", 59, 1);
    int reason = 0;
    EXPECT_TRUE(InterfaceBasePlayer(App()).canTakeClass(CommandedMember, 30, reason));
    EXPECT_GT(Record(CommandedMember).statPoints(2), points - 100);
    EXPECT_LT(Record(CommandedMember).statPoints(2), points);
    EXPECT_GE(Record(CommandedMember).stat(2), stat - 5);
    bench.KeyAt(bench.Frame() + 2, platform::VK_LCONTROL, false);
    bench.Run(2);
}

TEST_F(MemberCommands, SkillsLearnThroughTheConfirmRaiseLowerChangeAndForget)
{
    GuildMember g = Record(CommandedMember);
    for (int place = 0; place < 4; ++place) {
        g.setSkill(place, 0, 0);
    }
    InterfaceBasePlayer(App()).setupMemberFromUnit(false, CommandedMember);
    AtMember(2);
    ClickRow(7);  // an empty slot opens the list at once
    ASSERT_EQ(State().item, 4);
    EXPECT_EQ(Value(SceenMain::MenuParty, 3), 4);
    ASSERT_GE(Maximum(SceenMain::MenuParty, 4), 0) << "no learnable skill in the demo data";
    int entry = 0;
    while (entry < Maximum(SceenMain::MenuParty, 4) && main->skillList[static_cast<std::size_t>(entry)].state != 1) {
        ++entry;
    }
    ASSERT_EQ(main->skillList[static_cast<std::size_t>(entry)].state, 1);
    int const skill = main->skillList[static_cast<std::size_t>(entry)].id;
    UnitSkillRecord& record = App().skills.skills[skill];
    record.pointCost = 3;
    record.type = 2;

    // Too few points: asked, answered yes, refused.
    int const left = g.get(GuildMember::PointsLeft);
    record.pointCost = left + 1;
    auto learn = [&](int answer) {
        ClickEntry(entry - main->listScroll);
        EXPECT_EQ(State().item, 5);
        EXPECT_EQ(State().inputOn, 0);
        bench.Run(1);
        SceenState& confirm = App().sceens[SceenIdConfirm];
        EXPECT_EQ(confirm.openRequest, 1);
        EXPECT_EQ(State().inputOn, 0);
        confirm.openRequest = 0;
        confirm.closed = 1;
        confirm.answer = answer;
        bench.Run(1);
        EXPECT_EQ(State().inputOn, 1);
        EXPECT_EQ(confirm.closed, 0);
    };
    learn(0);
    ExpectLastSaid("点が不足してますね……", "", 59, 3);
    EXPECT_EQ(Record(CommandedMember).skill(0), 0);
    EXPECT_EQ(State().item, 4);
    // No: nothing learned, one level up.
    record.pointCost = 3;
    learn(1);
    EXPECT_EQ(Record(CommandedMember).skill(0), 0);
    EXPECT_EQ(State().item, 4);
    // Yes: learned at level 0, two levels up, the type's memo.
    learn(0);
    EXPECT_EQ(std::string(App().sceens.confirmQuestion), "ボーナス3点を消費して、習得しますか？");
    EXPECT_EQ(Record(CommandedMember).skill(0), skill);
    EXPECT_EQ(Record(CommandedMember).skillLevel(0), 0);
    EXPECT_EQ(State().item, 3);
    EXPECT_TRUE(bench.SoundStarted(bench.Frame(), "SE 9"));
    EXPECT_EQ(PlayerProgress::memoUnlocked(App().player, 44), 1);

    // ↑強, ↓弱; 変更 opens the list without raising; a decide elsewhere raises.
    ClickBar(4);
    EXPECT_EQ(Record(CommandedMember).skillLevel(0), 1);
    ClickBar(7);
    EXPECT_EQ(Record(CommandedMember).skillLevel(0), 0);
    ClickNowhere();
    EXPECT_EQ(Record(CommandedMember).skillLevel(0), 1);
    ClickBar(2);
    EXPECT_EQ(Record(CommandedMember).skillLevel(0), 1);
    EXPECT_EQ(State().item, 4);
    State().item = 3;
    bench.Run(1);
    // 忘却: the slot empty, one level up.
    ClickBar(1);
    EXPECT_EQ(Record(CommandedMember).skill(0), 0);
    EXPECT_EQ(Record(CommandedMember).skillLevel(0), 0);
    EXPECT_EQ(State().item, 2);
}

TEST_F(MemberCommands, EquipmentChangeSwapsWholeEntriesOfPlainCandidatesOnly)
{
    DefineItem(51, 0);
    DefineItem(52, 1);
    for (int i = 0; i < playerfields::StorageCount; ++i) {
        Store(i, 0, 0);
    }
    Store(2, 52, 40);
    ItemSlot worn{};
    worn.itemId = 51;
    worn.experience = 7;
    Record(CommandedMember).setSlot(0, worn);
    AtMember(2);
    ClickRow(11);
    ASSERT_EQ(State().item, 3);
    // The chosen equipment row again: its change.
    ClickRow(11);
    ASSERT_EQ(State().item, 4);
    EXPECT_EQ(Value(SceenMain::MenuParty, 3), 4);

    int index = -1;
    for (int k = 0; k <= Maximum(SceenMain::MenuParty, 4); ++k) {
        if (App().candidates[k].id == 2) {
            index = k;
        }
    }
    if (index < 0) {
        // The demo data's kinds may not fit slot 0: the entry is put in the shown list.
        index = main->listScroll + 1;
        App().candidates[index] = MenuCandidate{1, 2};
    }
    // A masked candidate is not put on.
    App().candidates[index].state = 3;
    std::vector<std::uint8_t> const before = Watched();
    ClickEntry(index - main->listScroll);
    EXPECT_EQ(Record(CommandedMember).slot(0).itemId, 51);
    EXPECT_TRUE(Changed(before).empty());
    App().candidates[index].state = 1;
    ClickEntry(index - main->listScroll);
    EXPECT_EQ(Record(CommandedMember).slot(0).itemId, 52);
    EXPECT_EQ(Record(CommandedMember).slot(0).experience, 40);
    EXPECT_EQ(playerfields::storedItem(App().player, 2).item.itemId, 51);
    EXPECT_EQ(playerfields::storedItem(App().player, 2).item.experience, 7);
    EXPECT_EQ(State().item, 4);
    EXPECT_TRUE(bench.SoundStarted(bench.Frame(), "SE 27"));
}

TEST_F(MemberCommands, IdsOutOfTheirTablesAreRefused)
{
    DefineItem(51, 0);
    ItemSlot worn{};
    worn.itemId = 51;
    Record(CommandedMember).setSlot(0, worn);
    std::vector<std::uint8_t> const before = Watched();
    // A storage id past the 40 entries behind a plain candidate: nothing swapped.
    AtMember(4, 11);
    Value(SceenMain::MenuParty, 3) = 4;
    App().candidates[main->listScroll] = MenuCandidate{1, playerfields::StorageCount};
    ClickEntry(0);
    EXPECT_EQ(Record(CommandedMember).slot(0).itemId, 51);
    // A list index past the candidates, which no shown row holds: nothing at all.
    SceenMainMouseTargetSelecter& past = main->listEntries[0];
    past.index = GameApplication::CandidateCount;
    past.id = 0;
    past.hovered = 1;
    main->update(SceenEventDecide);
    past.hovered = 0;
    EXPECT_EQ(State().item, 4);
    // A class past the table: not taken.
    AtMember(3, 15);
    main->classList[static_cast<std::size_t>(main->listScroll)] = MainCandidate{1, playerfields::ClassCount + 5};
    ClickEntry(0);
    EXPECT_EQ(State().item, 3);
    EXPECT_EQ(State().inputOn, 1);
    // A learn question on a list index past the skills: back up, input on.
    AtMember(5, 7);
    Value(SceenMain::MenuParty, 4) = 20000;
    State().inputOn = 0;
    main->update(SceenEventDecide);
    EXPECT_EQ(State().item, 4);
    EXPECT_EQ(State().inputOn, 1);
    EXPECT_TRUE(Changed(before).empty());
    // A member id outside the guild: every depth refuses without a crash.
    for (int depth : {2, 3, 4, 5}) {
        AtMember(depth, 11);
        Value(SceenMain::MenuParty, 1) = GuildMemberCount + 70;
        EXPECT_TRUE(main->partyPanelCommand());
        EXPECT_EQ(State().item, depth);
    }
}

TEST_F(MemberCommands, SynthesisAsksThenFillsTheResultAndCapsTheMastery)
{
    DefineItem(51, 0);
    DefineItem(52, 1);
    for (int i = 0; i < playerfields::StorageCount; ++i) {
        Store(i, 0, 0);
    }
    struct Case {
        int equipped, expected;
    };
    // Consuming a rank 0 item at 50: trunc(50 + 100 / 1.9) = 102.
    for (Case const c : {Case{51, 100}, Case{52, 102}}) {
        Store(4, 51, 50);
        ItemSlot worn{};
        worn.itemId = c.equipped;
        Record(CommandedMember).setSlot(1, worn);
        SynthesizeWithStorageEntry4();
        EXPECT_EQ(Record(CommandedMember).slot(1).experience, c.expected);
        EXPECT_EQ(playerfields::storedItem(App().player, 4).item.itemId, 0);
        EnhancementResult const& r = App().enhancementResult;
        EXPECT_EQ(r.used.itemId, 51);
        EXPECT_EQ(r.used.experience, 50);
        EXPECT_EQ(r.before.itemId, c.equipped);
        EXPECT_EQ(r.before.experience, 0);
        EXPECT_EQ(r.degreeBefore, 0.0);
        EXPECT_EQ(r.after.itemId, c.equipped);
        EXPECT_EQ(r.after.experience, c.expected);
        EXPECT_DOUBLE_EQ(r.degreeAfter, c.expected / (c.equipped == 51 ? 100.0 : 1600.0));
        EXPECT_EQ(App().sceens[SceenIdVunCustomResult].openRequest, 1);
        EXPECT_TRUE(bench.SoundStarted(bench.Frame(), "SE 36"));
        EXPECT_EQ(State().item, 4);
        EXPECT_EQ(State().inputOn, 1);
        App().sceens[SceenIdVunCustomResult].openRequest = 0;
        bench.Run(1);
    }

    // Onto an empty slot: refused.
    Store(4, 51, 50);
    Record(CommandedMember).setSlot(1, ItemSlot{});
    AtMember(4, 12);
    Value(SceenMain::MenuParty, 3) = 1;
    App().candidates[main->listScroll] = MenuCandidate{1, 4};
    ClickEntry(0);
    ExpectLastSaid("アイテムを装備してませんね", "", 59, 1);
    EXPECT_EQ(State().item, 4);
}

// The result screen opened by a synthesis that masters the sword: the
// entries as they were and are, the mastered icon after, 0 -> 100, and the
// merge's sound from the undrawn frame.
TEST_F(MemberCommands, SynthesisOpensTheEnhancementResultWithTheMasteredIcon)
{
    DefineItem(51, 0);
    App().weapons.weapons[51].ability = 7;
    App().weapons.weapons[51].masteredAbility = 8;
    for (int i = 0; i < playerfields::StorageCount; ++i) {
        Store(i, 0, 0);
    }
    Store(4, 51, 50);
    ItemSlot worn{};
    worn.itemId = 51;
    Record(CommandedMember).setSlot(1, worn);
    SynthesizeWithStorageEntry4();
    ASSERT_EQ(App().sceens[SceenIdVunCustomResult].openRequest, 1);
    bench.Run(1);
    int const open = bench.Frame();
    EXPECT_TRUE(bench.SoundStarted(open, "SE 28"));
    auto& screen = static_cast<SceenVunCustomResult&>(*bench.Screens().screen(SceenIdVunCustomResult));
    EnhancementResult const& r = App().enhancementResult;
    EXPECT_EQ(screen.iconOf(r.before), 7);
    EXPECT_EQ(screen.iconOf(r.used), 7);  // 50 of 100: not mastered
    EXPECT_EQ(screen.iconOf(r.after), 8);
    EXPECT_EQ(SceenVunCustomResult::degreePercent(r.degreeBefore), 0);
    EXPECT_EQ(SceenVunCustomResult::degreePercent(r.degreeAfter), 100);
    bench.Run(7);
    EXPECT_EQ(screen.timer(SceenVunCustomResult::Merge).counter, 89);
    EXPECT_TRUE(bench.SoundStarted(open + 7, "SE 13"));
}

TEST_F(MemberCommands, RenameAsksEighteenBytesOnlyOnceMastered)
{
    DefineItem(51, 0);
    AtMember(3, 11);
    bench.Run(1);
    Record(CommandedMember).setSlot(0, ItemSlot{});
    ClickBar(7);
    ExpectLastSaid("アイテムを装備してないですね", "", 59, 3);
    ItemSlot worn{};
    worn.itemId = 51;
    worn.experience = 99;
    Record(CommandedMember).setSlot(0, worn);
    ClickBar(7);
    ExpectLastSaid("強化度マックスにならないと、", "リネームできませんね", 59, 1);
    EXPECT_EQ(State().item, 3);

    worn.experience = 100;
    Record(CommandedMember).setSlot(0, worn);
    ClickBar(7);
    EXPECT_EQ(State().item, 4);
    EXPECT_EQ(State().inputOn, 0);
    bench.Run(1);
    SceenState& input = App().sceens[SceenIdInput];
    EXPECT_EQ(input.openRequest, 1);
    EXPECT_EQ(App().textInput.prompt, "『試しの剣』の新しい名前");
    EXPECT_EQ(App().textInput.maximumLength, 18);
    input.openRequest = 0;
    std::snprintf(App().textInput.result, sizeof App().textInput.result, "%s", "ミカヅキ");
    input.closed = 1;
    bench.Run(1);
    ItemSlot const named = Record(CommandedMember).slot(0);
    EXPECT_EQ(std::string(named.ownName), "ミカヅキ");
    EXPECT_EQ(named.ownNameFlag, 1);
    EXPECT_EQ(named.inheritMark, -1);
    EXPECT_EQ(named.experience, 100);
    ExpectLastSaid("よし、あなたの名前は", "『ミカヅキ』です！", 59, 2);
    EXPECT_EQ(State().item, 3);
    EXPECT_EQ(State().inputOn, 1);
    EXPECT_TRUE(bench.SoundStarted(bench.Frame(), "SE 17"));
}

TEST_F(MemberCommands, AClassChangesTheNextFrameAndClass96MakesTheSpecialMember)
{
    for (int c : {30, 96}) {
        UnitSettingRecord& job = *App().settings.record(1, c);
        job.used = 1;
        job.rank = 0;
        job.memberLimit = 0;
        job.requiredAttribute = 0;
        job.reservedUnit = 0;
        std::fill(std::begin(job.statMinimum), std::end(job.statMinimum), 0);
    }
    int const before = Record(CommandedMember).get(GuildMember::ClassId);
    AtMember(2);
    ClickRow(15);
    ASSERT_EQ(State().item, 3);
    main->classList[static_cast<std::size_t>(main->listScroll)] = MainCandidate{1, 30};
    ClickEntry(0);
    EXPECT_EQ(Value(SceenMain::MenuParty, 3), 30);
    EXPECT_EQ(State().item, 4);
    EXPECT_EQ(State().inputOn, 0);
    EXPECT_EQ(Record(CommandedMember).get(GuildMember::ClassId), before);
    bench.Run(1);
    EXPECT_EQ(Record(CommandedMember).get(GuildMember::ClassId), 30);
    EXPECT_EQ(State().item, 2);
    EXPECT_EQ(State().inputOn, 1);
    EXPECT_TRUE(bench.SoundStarted(bench.Frame(), "SE 27"));

    // Class 96: the class stays; the member is the special member, title 3.
    ClickRow(15);
    main->classList[static_cast<std::size_t>(main->listScroll)] = MainCandidate{1, 96};
    ClickEntry(0);
    bench.Run(1);
    EXPECT_EQ(Record(CommandedMember).get(GuildMember::ClassId), 30);
    EXPECT_EQ(playerfields::getInt(App().player, playerfields::ClassRule96), CommandedMember);
    EXPECT_EQ(Record(CommandedMember).get(GuildMember::TitleIndex), 3);
    ExpectLastSaid("二つ名『俺の嫁』が使用可能になり、", "獲得経験値が常時2倍になりました！", -1, 0);
    // 8977 played the first time: the cursor rose once more.
    EXPECT_EQ(State().item, 2);
    EXPECT_EQ(App().player.eventDone[8977], 1);
}

}  // namespace
