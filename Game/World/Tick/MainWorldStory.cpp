// The world's story checks: names asked of the player, stage milestones,
// missing units, joining parties and members, floor events, quests becoming
// selectable, and the class and equipment a member takes up on its own.
#include <algorithm>
#include <cstring>
#include <string>

#include "Formatted.h"
#include "GameApplication.h"
#include "GuildMember.h"
#include "InterfaceBasePlayer.h"
#include "MainWorld.h"

namespace {

// Player-record places by offset.
constexpr std::size_t ShopName = 113458;  // the 50 bytes before party 1's name
constexpr std::size_t NameBytes = 50;

constexpr int ShopNameFlag = 146;
constexpr int ClassNameFlag = 152;
constexpr int QuestJustCleared = 179;
constexpr int ShopNamed = 194;
constexpr int RecruitAvailable = 198;
constexpr int QuestsOpen = 121;
constexpr int LastFloor = 249;
constexpr int MissingEvent = 301;
constexpr int MissingUntilQuest = 43;
constexpr int MissingUnits[] = {9, 62, 76, 63, 24};
constexpr int EquipmentGroup = 50;  // item i compares with 50 (i / 50) + 1 and every fifth after it
constexpr int EquipmentStep = 5;
constexpr int EquipmentCandidates = 6;

// Copies a typed line into a 50-byte name, whole characters only, always
// terminated.
void writeName(std::uint8_t* name, TextInputRequest const& request)
{
    // Clearing the whole field first removes the tail of a longer old name and supplies the
    // terminator: at most 49 bytes are copied after it, so the last byte stays zero.
    std::memset(name, 0, NameBytes);
    std::memcpy(name, request.result, wholeCharacters(request.result, sizeof request.result, NameBytes - 1));
}

}  // namespace

void MainWorld::hideNotice() { app_.helpLine.setText(""); }

void MainWorld::memberLog(int member, int colorKind, char const* format, std::string const& text)
{
    app_.logs.append(MessageLogSet::WorldLog, colorKind, dungeon.memberName(member), formatted(format, text.c_str()));
}

// The question spans several frames. While a flag is set and no answer has come, each call
// refreshes the prompt, blocks the main screen's input and asks for the input screen. The first
// call that finds that screen closed stores the text and clears the flag, which ends the cycle.
void MainWorld::askForName()
{
    enum { None, Shop, Class } kind = None;
    TextInputRequest& request = app_.textInput;
    if (flag(ShopNameFlag)) {
        kind = Shop;
        request.maximumLength = 16;
        request.prompt = "『お店の名前』入力してください";
    }
    // When both flags are set the class question wins, since it overwrites the kind, length and
    // prompt. The shop's flag stays set, so its question follows on a later call.
    if (flag(ClassNameFlag)) {
        kind = Class;
        request.maximumLength = 20;
        request.prompt = "『クラスの名前』入力してください";
    }
    if (kind == None) {
        return;
    }
    SceenState& input = app_.sceens[SceenIdInput];
    if (input.closed == 0) {
        app_.sceens[SceenIdMain].inputOn = 0;
        // Opening it again while it is open would throw away what is typed.
        if (input.active == 0) {
            input.openRequest = 1;
        }
        return;
    }
    // The closed mark is used up here. Left set, it would make the next question take the old text
    // as its answer without opening the screen.
    input.closed = 0;
    app_.sceens[SceenIdMain].inputOn = 1;
    std::uint8_t* const record = playerfields::bytes(app_.player);
    if (kind == Shop) {
        writeName(record + ShopName, request);
        setFlag(ShopNameFlag, 0);
        app_.events.play(8980, true, true, false);
        setFlag(ShopNamed, 1);
    } else {
        writeName(record + playerfields::PartyNames, request);
        // Answered once: left set, the question would open again next frame.
        setFlag(ClassNameFlag, 0);
    }
}

// Outside main screen mode 1 the pause byte stays set, so the milestone waits for a later call
// instead of being lost. The byte is cleared only after the events have been started.
void MainWorld::playStageEvents()
{
    if (pauseByte == 0 || app_.player.mainScreenMode() != 1) {
        return;
    }
    static constexpr struct {
        int floor, stage, event;
    } Milestones[] = {{1, 1, 8956}, {21, 2, 8955}, {41, 3, 8954}, {61, 4, 8953}, {81, 5, 8952}};
    int const viewed = dungeon.viewedPartyId();
    // A viewed party out of range gives floor 0, which matches no milestone: the stage stays as it
    // is, but event 5565 is still asked for and the pause still ends.
    int const floor = viewed >= 0 && viewed < GuildPartyCount ? app_.player.parties[viewed].floor : 0;
    for (auto const& m : Milestones) {
        // The match is exact: floor 21 sets stage 2 and plays 8955, while floor 22 changes
        // nothing.
        if (m.floor == floor) {
            app_.player.currentStage() = m.stage;
            app_.events.play(m.event, true, true, false);
        }
    }
    app_.events.play(5565, true, true, false);
    pauseByte = 0;
    hideNotice();
}

// The removal is tested before the event is started. A call that starts event 301 therefore
// returns true with the units still in their places if its flag was not yet set, and a later call
// takes them out.
bool MainWorld::takeMissingUnits()
{
    // Once set, this flag holds back the removal and the event alike until the main screen is in
    // mode 0. playFloorEvent has the same gate on the same flag.
    if (app_.player.mainScreenMode() == 0) {
        setFlag(QuestJustCleared, 0);
    }
    if (flag(QuestJustCleared)) {
        return false;
    }
    // This repeats on every call until quest 43 is cleared, so a unit made recruitable in the
    // meantime is taken away again. The log line and sound come only when a unit still held a
    // party place, so repeats are silent.
    if (!playerfields::questCleared(app_.player, MissingUntilQuest) && app_.events.flag(MissingEvent) != 0) {
        for (int unit : MissingUnits) {
            GuildMember member(app_.player.members[unit]);
            member.set(GuildMember::Recruitable, 0);
            member.set(GuildMember::InGuild, 0);
            for (GuildParty& g : app_.player.parties) {
                for (std::int32_t& place : g.members) {
                    if (place == unit) {
                        place = 0;
                        memberLog(unit, 1, "%s", "が行方不明になった……");
                        app_.sound.playSe(52);
                    }
                }
            }
        }
    }
    // The cap keeps the index within the 250 floors even when the record holds a deeper value.
    int const deepest = std::min(app_.player.deepestFloor(), LastFloor);
    for (int f = 0; f <= deepest; ++f) {
        DungeonFloor const& floor = app_.dungeon.floors[f];
        if (floor.event != MissingEvent) {
            continue;
        }
        if (floor.requiredQuest != 0 && !playerfields::questCleared(app_.player, floor.requiredQuest)) {
            continue;
        }
        if (app_.events.play(MissingEvent, true, true, false)) {
            app_.events.pushSetFlag(147, true);
            hideNotice();
            return true;
        }
    }
    return false;
}

// Parties come before single members on purpose: the members a party brings are already marked
// recruitable when the second loop runs, so they are not announced a second time.
void MainWorld::takeNewMembers()
{
    InterfaceBasePlayer rules(app_);
    for (int p = 1; p < GuildPartyCount; ++p) {
        GuildParty& g = app_.player.parties[p];
        if (g.inUse == 1 || !rules.recruitCondition(p)) {
            continue;
        }
        std::string const text = formatted("『%s』<br>が仲間に加わりました。", app_.parties.records[p].name.c_str());
        rules.resetParty(true, p);
        // The first party is the player's own from the start: it joins unannounced.
        if (p != 1) {
            app_.events.pushMessage(text, 0, 0, "");
            app_.events.play(5571, true, true, false);
        }
        // This mark makes a party join once; later calls skip it and do not reset it again.
        g.inUse = 1;
        for (int unit : app_.parties.records[p].members) {
            if (unit < 1 || unit >= GuildMemberCount) {
                continue;
            }
            GuildMember member(app_.player.members[unit]);
            member.set(GuildMember::Recruitable, 1);
            member.set(GuildMember::InGuild, 1);
            rules.prepareJoiningMember(unit);
            rules.setupMemberFromUnit(false, unit);
        }
    }
    for (int m = 1; m < GuildMemberCount; ++m) {
        GuildMember member(app_.player.members[m]);
        if (member.get(GuildMember::Recruitable) == 1 || !rules.unitJoinCondition(m)) {
            continue;
        }
        app_.events.pushMessage(formatted("『%s』<br>を勧誘可能になりました。", dungeon.memberName(m).c_str()), 0, 0, "");
        app_.events.play(8975, true, true, false);
        // The mark also stops the announcement from repeating on the next call. Unlike a party's
        // members above, this one is not put in the guild here.
        member.set(GuildMember::Recruitable, 1);
        setFlag(RecruitAvailable, 1);
    }
}

void MainWorld::playStoryFlagEvent()
{
    if (!menuItemOpen() && app_.events.flag(8532) != 0) {
        app_.events.play(5573, true, true, false);
    }
    // Quest 1 is opened directly, without the availability test or the message of unlockNextQuest,
    // which passes over a quest whose first byte is already set.
    if (flag(QuestsOpen)) {
        app_.player.quest(1)[0] = 1;
    }
}

bool MainWorld::playFloorEvent()
{
    if (app_.player.mainScreenMode() == 0) {
        setFlag(QuestJustCleared, 0);
    }
    if (flag(QuestJustCleared)) {
        return false;
    }
    int const deepest = std::min(app_.player.deepestFloor(), LastFloor);
    for (int f = 0; f <= deepest; ++f) {
        DungeonFloor const& floor = app_.dungeon.floors[f];
        // Ids come from the data: below 1 is no event.
        if (floor.event < 1) {
            continue;
        }
        if (floor.requiredQuest != 0 && !playerfields::questCleared(app_.player, floor.requiredQuest)) {
            continue;
        }
        // A refused event does not end the search: the next deeper floor gets its chance, and the
        // first one accepted ends the call.
        if (app_.events.play(floor.event, true, true, false)) {
            app_.events.pushSetFlag(147, true);
            hideNotice();
            return true;
        }
    }
    return false;
}

// The lowest available id goes first and the call ends after it, so three quests that become
// available together are announced over three calls.
void MainWorld::unlockNextQuest()
{
    if (!flag(QuestsOpen)) {
        return;
    }
    for (int q = 1; q < QuestTable::Count; ++q) {
        std::uint8_t* const quest = app_.player.quest(q);
        if (quest[0] != 0 || app_.quests.records[q].used == 0 || !isQuestAvailable(q)) {
            continue;
        }
        quest[0] = 1;
        app_.events.pushMessage(formatted("クエスト『%s』<br>を選択できるようになりました。", app_.quests.records[q].name.c_str()),
                                0, 0, "");
        return;
    }
}

bool MainWorld::choosingMemberGear() const
{
    SceenState const& menu = app_.sceens[SceenIdMain];
    int const third = menu.value[1 * SceenState::Items + 2];
    int const fourth = menu.value[1 * SceenState::Items + 3];
    return menu.menu == 1 && menu.item > 3 && third >= 11 && third <= 14 && (fourth == 1 || fourth == 4);
}

// Nothing changes while the player is choosing a member's gear in the menu, as a swap would alter
// the storage under that choice. Storage is shared, so members in earlier places get the first
// pick.
void MainWorld::upgradeClassesAndEquipment(int p)
{
    if (p < 0 || p >= GuildPartyCount || choosingMemberGear()) {
        return;
    }
    for (int place = 0; place < 6; ++place) {
        int const m = partyfields::placeMember(app_.player.parties[p], place);
        if (m == 0) {
            continue;
        }
        upgradeClass(m);
        for (int slot = 0; slot < GuildMember::SlotCount; ++slot) {
            upgradeEquipment(m, slot);
        }
    }
}

// With class 7 the line is 5 to 9, so 8 and then 9 are tried; class 9 has nothing above it. The
// loop goes on after a success, so a member can rise more than once in a call, each step judged
// with the class just taken and logged. Classes of rank 4 or higher are left out.
void MainWorld::upgradeClass(int m)
{
    GuildMember member(app_.player.members[m]);
    int const c = member.get(GuildMember::ClassId);
    if (c < 1 || c >= UnitSettingTable::Count) {
        return;
    }
    InterfaceBasePlayer rules(app_);
    // A class rises only within its line of five.
    for (int next = c + 1; next < (c / 5 + 1) * 5; ++next) {
        UnitSettingRecord const* record = app_.settings.record(1, next);
        int reason = 0;
        if (record == nullptr || record->rank >= 4 || !rules.canTakeClass(m, next, reason)) {
            continue;
        }
        member.set(GuildMember::ClassId, next);
        app_.sound.playSe(36);
        memberLog(m, 1, "が%sにチェンジ！", record->name);
    }
}

// Takes the first stored item that beats the worn one, not the best in storage, and swaps at most
// once per call. Later calls can improve the slot further.
void MainWorld::upgradeEquipment(int m, int j)
{
    GuildMember member(app_.player.members[m]);
    ItemSlot const worn = member.slot(j);
    if (worn.itemId < 0 || worn.itemId >= UnitWeaponTable::WeaponCount) {
        return;
    }
    // One enhancement outweighs one rank: rank 2 with enhancement 1 gives 31 and beats rank 3 with
    // none at 30. The test below needs a strictly higher worth, so two equal items never keep
    // trading places.
    auto worth = [&](ItemSlot const& s) {
        return s.itemId == 0 ? 0 : s.enhancement * 11 + app_.weapons.item(s.itemId).rank * 10;
    };
    // Worn item 73 gives 51, so the candidates are 51, 56, 61, 66, 71 and 76. An empty slot, item
    // 0, gives 1.
    int const first = worn.itemId / EquipmentGroup * EquipmentGroup + 1;
    for (int s = 0; s < playerfields::StorageCount; ++s) {
        StoredItem const entry = playerfields::storedItem(app_.player, s);
        // The first id is at least 1, so an empty storage entry with item 0 has a negative offset
        // and drops out before its worth is looked up.
        int const offset = entry.item.itemId - first;
        bool const candidate =
            offset >= 0 && offset % EquipmentStep == 0 && offset / EquipmentStep < EquipmentCandidates;
        if (!candidate || entry.developmentLeft() >= 1 || worth(entry.item) <= worth(worn)) {
            continue;
        }
        // An empty slot has nothing to take off.
        if (worn.itemId != 0) {
            memberLog(m, 1, "が%sを装備解除しました。", app_.weapons.slotName(worn));
        }
        memberLog(m, 1, "が%sを装備しました。", app_.weapons.slotName(entry.item));
        app_.sound.playSe(36);
        std::uint8_t* const equipped = app_.player.members[m] + GuildMember::Equipment + GuildMember::EquipmentStride * j;
        std::uint8_t* const stored = playerfields::bytes(app_.player) + playerfields::StorageEntries + sizeof entry * s;
        // Only the bytes of one equipment slot change sides, which relies on a stored entry
        // beginning with that same layout. The worn item lands in the storage place the new one
        // came from.
        std::swap_ranges(equipped, equipped + GuildMember::EquipmentStride, stored);
        // Read again after the swap, so this is now the item taken off. If it carries its own name
        // with mark -1, the name moves to the new item, replacing any name there; the mark goes
        // along, so the name can pass on again at the next swap.
        StoredItem away = playerfields::storedItem(app_.player, s);
        if (away.item.ownNameFlag != 0 && away.item.inheritMark == -1) {
            // The bounded length allows for a name that fills its field without a terminator.
            std::string const name(away.item.ownName, strnlen(away.item.ownName, sizeof away.item.ownName));
            app_.logs.append(MessageLogSet::WorldLog, 0, formatted("%sの名を継承しました。", name.c_str()), "");
            ItemSlot taken = member.slot(j);
            taken.ownNameFlag = 1;
            taken.inheritMark = -1;
            std::memcpy(taken.ownName, away.item.ownName, sizeof taken.ownName);
            member.setSlot(j, taken);
            away.item.ownNameFlag = 0;
            away.item.inheritMark = 0;
            playerfields::setStoredItem(app_.player, s, away);
        }
        return;
    }
}
