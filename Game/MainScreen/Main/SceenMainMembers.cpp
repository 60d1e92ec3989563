// The party panel and the member commands: a party's policies, quests,
// development and return; a member's title, points, skills, equipment and class.
#include "SceenMain.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Formatted.h"
#include "GameApplication.h"
#include "InterfaceBasePlayer.h"

namespace {

// The value party button 6 writes into the party's Order field.
constexpr int ReturnOrder = 7;
constexpr int StarHeroClass = 96;  // gives a special member, not a class
constexpr int HelperSpeaker = 59;
constexpr int GuideSpeaker = 94;
// The limit handed to the text input. renameCommand still cuts the result to the size of the name
// field by itself.
constexpr int RenameLength = 18;
constexpr int SynthesisPage = 9;  // the list entries shown at once
// The recipes the first development grants twice the materials of.
constexpr int FirstRecipes[] = {51, 201, 801};


// The exclusive kind of a skill id, -1 for none or an id outside the table.
int SkillKind(GameApplication const& app, int skill)
{
    // The range test guards the table access. Id 0, an empty skill place, gives -1 as well.
    return skill > 0 && skill < UnitSkillTable::SkillCount ? app.skills.skills[skill].kind : -1;
}

// The lowest index wins when several regions are hovered. The count must not exceed the size of
// the regions, as it is not checked here.
template <typename Regions>
int FirstHovered(Regions const& regions, int count)
{
    for (int k = 0; k < count; ++k) {
        if (regions[static_cast<std::size_t>(k)].hovered != 0) {
            return k;
        }
    }
    return -1;
}

// The 52-byte entries of a member's slot and a storage entry traded whole.
void SwapWithStorage(GameApplication& app, int member, int slot, int storage)
{
    std::uint8_t* worn = app.player.members[member] + GuildMember::Equipment + GuildMember::EquipmentStride * slot;
    std::uint8_t* stored =
        playerfields::bytes(app.player) + playerfields::StorageEntries + sizeof(StoredItem) * static_cast<std::size_t>(storage);
    // The worn entry is kept aside, because the first copy below overwrites it before it can go
    // into storage.
    std::array<std::uint8_t, GuildMember::EquipmentStride> held;
    std::memcpy(held.data(), worn, held.size());
    std::memcpy(worn, stored, held.size());
    std::memcpy(stored, held.data(), held.size());
}

// An index of -1, meaning no entry, fails this test and the next one.
bool InStorage(int index) { return index >= 0 && index < playerfields::StorageCount; }
bool InCandidates(int index) { return index >= 0 && index < GameApplication::CandidateCount; }

}  // namespace

// Works by the depth of the cursor: item 0 picks a party, 1 a member or a party button, 2 and 3 a
// row of the member and its commands, 4 an entry of a list, 5 answers a question. Each step leaves
// its choice in value(MenuParty, n) for the deeper ones: 0 the party, 1 the member, 2 the row, 3
// the command or class, 4 the list index. False means that nothing here took the command.
bool SceenMain::partyPanelCommand()
{
    SceenState& s = state();
    // The buttons are asked first at item 1. Only if none is hovered does the command go on to the
    // parties and members.
    if (s.item == 1 && partyButtonCommand()) {
        return true;
    }
    if (s.item > 0 && s.menu != MenuParty) {
        return false;
    }
    GuildParty const* shown = guildParty(thumbnail.party);
    // The deeper steps change the member, so for an exploring party they are left for item 2,
    // where the check further down refuses the next command too.
    if (s.item > 2 && partyExploring(shown)) {
        say("このパーティーは探索中ですね", HelperSpeaker, 1);
        s.item = 2;
        return true;
    }
    if (s.item == 0) {
        for (auto const& r : parties) {
            if (r.hovered != 0 && partyFormed(guildParty(r.party))) {
                s.menu = MenuParty;
                // The chosen party is kept both here and in thumbnail.party. The two are set
                // together at items 0 and 1 and should stay equal.
                value(MenuParty, 0) = r.party;
                s.item = 1;
                thumbnail.party = r.party;
                app_->events.play(5559, true, true, false);
                return true;
            }
        }
        return false;
    }
    if (s.item == 1) {
        // Another party can be picked without leaving item 1. Event 5559 belongs to the first pick
        // only.
        for (auto const& r : parties) {
            if (r.hovered != 0 && partyFormed(guildParty(r.party))) {
                s.menu = MenuParty;
                value(MenuParty, 0) = r.party;
                thumbnail.party = r.party;
                return true;
            }
        }
        // Tested before the loop below dereferences the party.
        if (shown == nullptr) {
            return true;
        }
        for (auto const& u : thumbnail.units) {
            // A place outside 0 to 5 counts as empty, and an empty place, member 0, cannot be
            // chosen.
            int const member = u.position >= 0 && u.position < 6 ? partyfields::placeMember(*shown, u.position) : 0;
            if (u.hovered != 0 && member != 0) {
                value(MenuParty, 1) = member;
                s.item = 2;
                app_->events.play(8531, true, true, false);
                InterfaceBasePlayer(*app_).setupMemberFromUnit(false, member);
                return true;
            }
        }
        return true;
    }
    // A member id a damaged save holds outside the guild is refused.
    int const member = value(MenuParty, 1);
    if (member <= 0 || member >= GuildMemberCount) {
        return true;
    }
    if (s.item == 2 || s.item == 3) {
        // Item 3 was already handled by the check near the top, so only item 2 needs it here.
        if (s.item == 2 && partyExploring(shown)) {
            say("このパーティーは探索中ですね", HelperSpeaker, 1);
            return true;
        }
        return memberRowCommand(member);
    }
    if (s.item == 4) {
        memberListCommand(member);
    } else if (s.item == 5) {
        int const row = value(MenuParty, 2);
        if (row >= 7 && row <= 10) {
            learnSkillQuestion(member, row - 7);
        } else if (row >= 11 && row <= 14) {
            synthesisQuestion(member, row - 11);
        } else {
            s.inputOn = 1;
            app_->moveCursor(s, 0, 0, -1, 0, -1);
        }
    }
    return true;
}

// Returns false only when no button is hovered. A missing party or a refused button still counts
// as handled, so the same click does not also pick a party or member.
bool SceenMain::partyButtonCommand()
{
    int const button = FirstHovered(partyButtons, PartyButtons);
    if (button < 0) {
        return false;
    }
    SceenState& s = state();
    int const id = thumbnail.party;
    GuildParty* party = guildParty(id);
    if (party == nullptr) {
        return true;
    }
    // Steps 0, 1, 2 and back to 0. A stored value outside that range, such as 9 or -3, also
    // becomes 0.
    auto cycle = [party](std::size_t field) {
        int const v = partyInt(*party, field);
        setPartyInt(*party, field, v < 0 || v >= 2 ? 0 : v + 1);
    };
    // Party 1 needs story flag 39 for quests and development. Its three policies and the return
    // order do not depend on it.
    bool const allowed = id != 1 || storyFlag(39);
    switch (button) {
    case 0:
        cycle(partyfields::Policy);
        break;
    case 1:
        cycle(partyfields::Aggressiveness);
        break;
    case 2:
        cycle(partyfields::Retry);
        break;
    case 4:
        if (!allowed) {
            say("このパーティーは冒険に出られないわ", GuideSpeaker, 1);
            break;
        }
        s.menu = MenuQuest;
        // Records the number of the button that opened the menu, as the development case does with
        // 5.
        value(MenuQuest, 1) = 4;
        listQuests(MenuQuest, 2);
        app_->moveCursor(s, 0, 0, 1, 0, 0);
        app_->helpLine.clear();
        break;
    case 5: {
        if (!allowed) {
            say("このパーティーは開発をできないわ", GuideSpeaker, 1);
            break;
        }
        s.menu = MenuDevelop;
        value(MenuDevelop, 1) = 5;
        // The grant hangs on the result of play, so opening the menu without the event adds no
        // materials.
        if (app_->events.play(5567, true, true, false)) {
            grantFirstDevelopment();
        }
        // Repeated at each opening, which is harmless because it sets a flag rather than adding.
        // It must come before listDevelopRecipes, as must both material grants, so that the list
        // is built from the updated data.
        for (int recipe : FirstRecipes) {
            app_->player.dungeonBytes[recipe] = 1;
        }
        regrantQuestMaterials();
        app_->moveCursor(s, 0, 0, 1, 0, 0);
        listScroll = 0;
        int last = -1;
        menuLists_.listDevelopRecipes(last, -1);
        valueMaximum(MenuDevelop, 2) = last;
        break;
    }
    case 6:
        // Only stores the order in the party; nothing is carried out here.
        setPartyInt(*party, partyfields::Order, ReturnOrder);
        break;
    default:
        break;
    }
    return true;
}

// Adds to what the player holds. The count is read again for every material, so one shared by
// several recipes is granted for each of them.
void SceenMain::grantFirstDevelopment()
{
    for (int recipe : FirstRecipes) {
        UnitWeaponRecord const& item = app_->weapons.item(recipe);
        for (int k = 0; k < 7; ++k) {
            int const material = item.materials[k];
            // 0 and below name no material.
            if (material <= 0 || material >= GadgetFilePlayer::MaterialCount) {
                continue;
            }
            // Holding 3 of a material with a recipe count of 4 gives 3 + 2 * 4 = 11. The sum is
            // formed in 64 bits and clamped, so a count near the 32-bit limit stays there instead
            // of overflowing.
            long long const grown = static_cast<long long>(menufields::materialCount(app_->player, material)) +
                                    2LL * item.counts[k];
            menufields::setMaterialCount(app_->player, material,
                                         static_cast<std::int32_t>(std::clamp<long long>(grown, 0, INT32_MAX)));
            menufields::markMaterialObtained(app_->player, material);
        }
    }
}

// Sets the count of materials tied to one-time quests from what the player holds now. Once the
// quest is cleared, the material stands at 1 while no stored or worn item is made with it, and at
// 0 while one is. As the count is set and not added to, opening the menu repeatedly cannot
// multiply it, and it returns to 1 once the last such item is gone.
void SceenMain::regrantQuestMaterials()
{
    UnitWeaponTable const& weapons = app_->weapons;
    std::array<bool, UnitWeaponTable::WeaponCount> held{};
    // Marks an item as held. Id 0, an empty place, and ids outside the weapon table are skipped,
    // so the array is not overrun.
    auto hold = [&held](int item) {
        if (item > 0 && item < UnitWeaponTable::WeaponCount) {
            held[static_cast<std::size_t>(item)] = true;
        }
    };
    for (int i = 0; i < playerfields::StorageCount; ++i) {
        hold(playerfields::storedItem(app_->player, i).item.itemId);
    }
    // Worn items count as held just like stored ones. Member 0 is left out, as it stands for no
    // member.
    for (int m = 1; m < GuildMemberCount; ++m) {
        GuildMember const g(app_->player.members[m]);
        for (int j = 0; j < GuildMember::SlotCount; ++j) {
            hold(g.slot(j).itemId);
        }
    }
    for (int material = 1; material < UnitWeaponTable::MaterialCount; ++material) {
        int const quest = weapons.materials[material].quest;
        // The order matters: the quest number is checked against the table before it is used as an
        // index. Materials without a cleared one-time quest keep their count.
        if (quest < 0 || quest >= QuestTable::Count || app_->quests.records[quest].oneTime == 0 ||
            !playerfields::questCleared(app_->player, quest)) {
            continue;
        }
        bool needed = false;
        // Only held items are examined, and the search ends with the first one that uses the
        // material.
        for (int w = 0; w < UnitWeaponTable::WeaponCount && !needed; ++w) {
            if (!held[static_cast<std::size_t>(w)]) {
                continue;
            }
            for (int k = 0; k < 7; ++k) {
                needed = needed || weapons.weapons[w].materials[k] == material;
            }
        }
        menufields::setMaterialCount(app_->player, material, needed ? 0 : 1);
        menufields::markMaterialObtained(app_->player, material);
    }
}

// Serves items 2 and 3. A hovered row is handled first and becomes the chosen row; only without
// one do the menu bar buttons act, at item 3, on the row chosen earlier.
bool SceenMain::memberRowCommand(int member)
{
    SceenState& s = state();
    if (s.item == 3) {
        int const chosen = value(MenuParty, 2);
        if (chosen >= 11 && chosen <= 14 && panelRows[static_cast<std::size_t>(chosen)].hovered != 0) {
            // The chosen equipment row again: its change.
            panelRows[static_cast<std::size_t>(chosen)].hovered = 0;
            menuBar[4].hovered = 1;
        }
        // A decide on no row and no button acts as the raise button. The
        // change button counts as a button, so it only opens its list.
        bool const buttonHovered = menuBar[1].hovered != 0 || menuBar[2].hovered != 0 || menuBar[4].hovered != 0 ||
                                   menuBar[7].hovered != 0;
        if (FirstHovered(panelRows, PanelRows) < 0 && !buttonHovered) {
            menuBar[4].hovered = 1;
        }
    }
    int const row = FirstHovered(panelRows, PanelRows);
    if (row >= 0) {
        GuildMember g(app_->player.members[member]);
        if (row >= 7 && row <= 10) {
            app_->events.play(8534, true, true, false);
        } else if (row >= 11 && row <= 14) {
            app_->events.play(8535, true, true, false);
        } else if (row == 15) {
            // The classes are listed as soon as the row is chosen, because a class is picked from
            // the entries already at item 3, further down.
            listClasses(member);
            app_->events.play(8536, true, true, false);
        } else if (row == 18) {
            app_->events.play(8533, true, true, false);
        }
        if (row == 0) {
            // The member stored by changeClass for the special class has a fourth title.
            bool const special = playerfields::getInt(app_->player, playerfields::ClassRule96) == member;
            int const title = g.get(GuildMember::TitleIndex) + 1;
            // For most members titles run 0, 1, 2 and back to 0. For the special member 2 + 1 = 3
            // is allowed and 4 returns to 0. A negative stored value also ends at 0.
            g.set(GuildMember::TitleIndex, title >= (special ? 4 : 3) || title < 0 ? 0 : title);
        } else if (row >= 7 && row <= 10) {
            value(MenuParty, 2) = row;
            // An empty skill place has nothing to raise or erase, so it goes straight to the list
            // of skills at item 4, with the scroll, the choice and the shown row reset to the top.
            // A filled one stops at item 3 for its buttons.
            if (g.skill(row - 7) == 0) {
                value(MenuParty, 3) = 4;
                s.item = 4;
                listScroll = 0;
                listLearnableSkills(member, -1);
                value(MenuParty, 4) = 0;
                s.cursorRow[MenuParty * SceenState::Items + 4] = 0;
            } else {
                s.item = 3;
            }
        } else if (row >= 1 && row <= 15) {
            value(MenuParty, 2) = row;
            s.item = 3;
        }
        return true;
    }
    if (s.item != 3) {
        return true;
    }
    int const chosen = value(MenuParty, 2);
    // Each group of rows is turned into an index from 0: row 1 is stat 0, row 8 is skill place 1
    // and row 14 is equipment slot 3.
    if (chosen >= 1 && chosen <= 6) {
        pointsCommand(member, chosen - 1);
    } else if (chosen >= 7 && chosen <= 10) {
        skillCommand(member, chosen - 7);
    } else if (chosen >= 11 && chosen <= 14) {
        equipmentCommand(member, chosen - 11);
    } else if (chosen == 15) {
        int const entry = FirstHovered(listEntries, ListEntries);
        int const classId = entry >= 0 ? listEntries[static_cast<std::size_t>(entry)].id : -1;
        int reason = 0;
        // The id is checked against the class count before the rules see it. An allowed class is
        // left in value 3 for changeClass, which also switches the input back on.
        if (classId >= 0 && classId < playerfields::ClassCount &&
            InterfaceBasePlayer(*app_).canTakeClass(member, classId, reason)) {
            value(MenuParty, 3) = classId;
            app_->moveCursor(s, 0, 0, 1, 0, 0);
            s.inputOn = 0;
        }
    }
    return true;
}

// Spends or takes back one point at a time, counting the step towards 0, so that the limits are
// tested for every single point.
void SceenMain::pointsCommand(int member, int stat)
{
    // The order decides when several buttons are hovered. memberRowCommand does not count button 8
    // as a button and then sets button 4 as well, so 8 must be tested before 4 for the -10 to
    // apply.
    int step = menuBar[1].hovered != 0   ? 10
               : menuBar[8].hovered != 0 ? -10
               : menuBar[4].hovered != 0 ? 1
               : menuBar[7].hovered != 0 ? -1
                                         : 0;
    InputState const& in = app_->input;
    // Either key makes the step ten times larger: 10 becomes 100 and -1 becomes -10.
    if (in.keysCurrent[29] != 0 || in.keysCurrent[157] != 0) {
        step *= 10;
    }
    InterfaceBasePlayer rules(*app_);
    GuildMember g(app_->player.members[member]);
    while (step != 0) {
        if (step < 0) {
            if (g.statPoints(stat) > 0) {
                // The stat drops at once, so the class check sees the loss.
                int const loss = stat == 0 ? (app_->settings.memberClass(member).hpBonus > 0 ? 4 : 3) : stat == 1 ? 2 : 1;
                g.setStatPoints(stat, g.statPoints(stat) - 1);
                g.setStat(stat, g.stat(stat) - loss);
                g.set(GuildMember::PointsLeft, g.get(GuildMember::PointsLeft) + 1);
                int reason = 0;
                // Taking points back must not leave the member below the requirements of the
                // present class.
                if (!rules.canTakeClass(member, g.get(GuildMember::ClassId), reason)) {
                    say("これ以上能力を減らすと、<br>クラス条件を満たせなくなりますね", HelperSpeaker, 1);
                    // Only the refused point is put back by hand; the stat itself is left to
                    // setupMemberFromUnit. Points taken earlier in the same step stay taken: if
                    // the fourth of ten is refused, three are gone from the stat and the rest are
                    // not tried.
                    g.setStatPoints(stat, g.statPoints(stat) + 1);
                    g.set(GuildMember::PointsLeft, g.get(GuildMember::PointsLeft) - 1);
                    rules.setupMemberFromUnit(false, member);
                    return;
                }
                rules.setupMemberFromUnit(false, member);
                app_->events.play(8532, true, true, false);
            }
            // Counts even if the stat had no points, which is what ends the loop.
            ++step;
        } else {
            // With 4 points left and a step of 10, four are spent and the other six passes do
            // nothing.
            if (g.get(GuildMember::PointsLeft) > 0) {
                g.setStatPoints(stat, g.statPoints(stat) + 1);
                g.set(GuildMember::PointsLeft, g.get(GuildMember::PointsLeft) - 1);
                rules.setupMemberFromUnit(false, member);
                app_->events.play(8532, true, true, false);
            }
            --step;
        }
    }
}

// Raise, lower, erase and replace are separate tests rather than alternatives, each reading the
// skill anew. The rules recompute the member after every change.
void SceenMain::skillCommand(int member, int place)
{
    SceenState& s = state();
    InterfaceBasePlayer rules(*app_);
    GuildMember g(app_->player.members[member]);
    if (menuBar[4].hovered != 0) {
        if (g.skill(place) == 0) {
            value(MenuParty, 3) = 0;
            listScroll = 0;
            // Nothing is being replaced, so no exclusive kind is passed.
            listLearnableSkills(member, -1);
            app_->moveCursor(s, 0, 0, 1, 0, 0);
        } else if (g.get(GuildMember::PointsLeft) > 0 && !rules.isSkillLevelMax(member, place)) {
            g.setSkill(place, g.skill(place), g.skillLevel(place) + 1);
            rules.setupMemberFromUnit(false, member);
        }
    }
    // Lowering stops at level 0 and keeps the skill; only the erase button below empties the
    // place.
    if (menuBar[7].hovered != 0 && g.skill(place) != 0 && g.skillLevel(place) > 0) {
        g.setSkill(place, g.skill(place), g.skillLevel(place) - 1);
        rules.setupMemberFromUnit(false, member);
    }
    if (menuBar[1].hovered != 0) {
        if (member != 59) {
            app_->events.play(8974, true, true, false);
        }
        g.setSkill(place, 0, 0);
        rules.setupMemberFromUnit(false, member);
        app_->moveCursor(s, 0, 0, -1, 0, 0);
    }
    if (menuBar[2].hovered != 0) {
        listScroll = 0;
        // The kind of the skill to be replaced goes to the list. memberListCommand passes the same
        // kind to canLearnSkill, so both judge the candidates with the same skill in mind.
        listLearnableSkills(member, SkillKind(*app_, g.skill(place)));
        app_->moveCursor(s, 0, 0, 1, 0, 0);
    }
}

// Opens one of three follow-ups and leaves the button's number in value 3: 1 for synthesis, 4 for
// a change, 7 for a new name. memberListCommand branches on that number, and synthesisQuestion
// insists on 1, so the numbers must match there.
void SceenMain::equipmentCommand(int member, int slot)
{
    SceenState& s = state();
    int last = -1;
    if (menuBar[1].hovered != 0) {
        listScroll = 0;
        menuLists_.listStoredItemsByRank(last);
        valueMaximum(MenuParty, 4) = last;
        app_->moveCursor(s, 0, 0, 1, 0, 0);
        value(MenuParty, 3) = 1;
    } else if (menuBar[4].hovered != 0) {
        menuLists_.listEquippableItems(last, member, slot);
        valueMaximum(MenuParty, 4) = last;
        app_->moveCursor(s, 0, 0, 1, 0, 0);
        value(MenuParty, 3) = 4;
    } else if (menuBar[7].hovered != 0) {
        ItemSlot const worn = GuildMember(app_->player.members[member]).slot(slot);
        // The empty slot is ruled out first, so the mastery ratio is asked only of a real item. A
        // ratio below 1.0 means the item is not fully enhanced and may not be renamed.
        if (worn.itemId == 0) {
            say("アイテムを装備してないですね", HelperSpeaker, 3);
        } else if (app_->weapons.masteryRatio(worn) < 1.0) {
            say("強化度マックスにならないと、<br>リネームできませんね", HelperSpeaker, 1);
        } else {
            app_->moveCursor(s, 0, 0, 1, 0, 0);
            value(MenuParty, 3) = 7;
            s.inputOn = 0;
        }
    }
}

void SceenMain::memberListCommand(int member)
{
    SceenState& s = state();
    int const row = value(MenuParty, 2);
    int const entry = FirstHovered(listEntries, ListEntries);
    // The entry is the place on the visible page, while its index is the place in the whole list
    // behind it, skillList or the candidates.
    int const index = entry >= 0 ? listEntries[static_cast<std::size_t>(entry)].index : -1;
    if (row >= 7 && row <= 10) {
        if (entry < 0) {
            return;
        }
        // Stored before the rules are asked, so the choice follows the click even if the skill is
        // refused. learnSkillQuestion finds the skill again through this index.
        value(MenuParty, 4) = index;
        int const skill = listEntries[static_cast<std::size_t>(entry)].id;
        int const kind = SkillKind(*app_, GuildMember(app_->player.members[member]).skill(row - 7));
        int reason = 0;
        if (index >= 0 && index < static_cast<int>(skillList.size()) &&
            InterfaceBasePlayer(*app_).canLearnSkill(member, skill, reason, kind)) {
            // Leads to item 5, where the question is asked. Input stays off until the answer or a
            // refusal there switches it on.
            app_->moveCursor(s, 0, 0, 1, 0, 0);
            s.inputOn = 0;
        }
        return;
    }
    if (row >= 11 && row <= 14) {
        int const slot = row - 11;
        int const command = value(MenuParty, 3);
        // Tested before the index, since a rename chooses no list entry and would otherwise be
        // stopped by the check below.
        if (command == 7) {
            renameCommand(member, slot);
            return;
        }
        if (index == -1 || !InCandidates(index)) {
            return;
        }
        value(MenuParty, 4) = index;
        if (command == 1) {
            // Synthesis improves the worn item, so there must be one before the question is
            // opened.
            if (GuildMember(app_->player.members[member]).slot(slot).itemId == 0) {
                say("アイテムを装備してませんね", HelperSpeaker, 1);
                return;
            }
            s.inputOn = 0;
            app_->moveCursor(s, 0, 0, 1, 0, 0);
        } else if (command == 4) {
            // Only an entry shown plainly is put on; the take-off place is
            // an empty storage entry.
            MenuCandidate const candidate = app_->candidates[index];
            if (candidate.state != CandidateShown || !InStorage(candidate.id)) {
                return;
            }
            // With item A worn and B in storage entry 12, B is worn afterwards and A lies in entry
            // 12. With an empty entry the same swap takes the item off.
            SwapWithStorage(*app_, member, slot, candidate.id);
            int last = -1;
            // Listed again after the swap, because the storage entry now holds something else and
            // the old candidates no longer describe it.
            menuLists_.listEquippableItems(last, member, slot);
            valueMaximum(MenuParty, 4) = last;
            app_->sound.playSe(27);
            InterfaceBasePlayer(*app_).setupMemberFromUnit(false, member);
        }
        return;
    }
    if (row == 15) {
        changeClass(member);
    }
}

// Runs in two passes. While the input screen has not been closed, it requests the screen and
// returns; once closed is set, the next call takes the typed text. Clearing closed at that point
// lets a later rename open the screen again.
void SceenMain::renameCommand(int member, int slot)
{
    SceenState& s = state();
    SceenState& input = app_->sceens[SceenIdInput];
    GuildMember g(app_->player.members[member]);
    if (input.closed == 0) {
        s.inputOn = 0;
        app_->textInput.prompt = formatted("『%s』の新しい名前", app_->weapons.slotName(g.slot(slot)).c_str());
        app_->textInput.maximumLength = RenameLength;
        input.openRequest = 1;
        return;
    }
    input.closed = 0;
    s.inputOn = 1;
    // A copy of the slot: the new name takes effect only through setSlot below.
    ItemSlot named = g.slot(slot);
    char const* typed = app_->textInput.result;
    // Bounded by the buffer, so the length is right even if the text fills it without an end.
    std::size_t const length = strnlen(typed, sizeof app_->textInput.result);
    // The own name holds 22 bytes and its end: a longer text is cut on a whole character.
    std::size_t const kept = wholeCharacters(typed, length, sizeof named.ownName - 1);
    // Cleared first, so no rest of a longer former name stays behind the new one and the text is
    // ended by a zero.
    std::memset(named.ownName, 0, sizeof named.ownName);
    std::memcpy(named.ownName, typed, kept);
    named.ownNameFlag = 1;
    named.inheritMark = -1;
    g.setSlot(slot, named);
    // Shows the stored name, so the player sees it as it was cut and not as it was typed.
    say(formatted("よし、あなたの名前は<br>『%s』です！", named.ownName), HelperSpeaker, 2);
    app_->moveCursor(s, 0, 0, -1, 0, 0);
}

void SceenMain::changeClass(int member)
{
    SceenState& s = state();
    int const classId = value(MenuParty, 3);
    // Switched on before the checks, so that every early return below leaves the player with
    // working input.
    s.inputOn = 1;
    if (classId == -1) {
        return;
    }
    if (classId == StarHeroClass && app_->events.play(8977, true, true, false)) {
        app_->moveCursor(s, 0, 0, -1, 0, -1);
    }
    InterfaceBasePlayer rules(*app_);
    int reason = 0;
    // The class was accepted when it was picked, but it is tested again right before it is
    // applied, the range first because the id comes from a stored menu value.
    if (classId < 0 || classId >= playerfields::ClassCount || !rules.canTakeClass(member, classId, reason)) {
        return;
    }
    GuildMember g(app_->player.members[member]);
    if (classId == StarHeroClass) {
        // The member's own class stays as it is. Only one member id is kept, so a later choice
        // replaces the former holder. memberRowCommand compares with this id to allow title 3,
        // which is set below.
        playerfields::setInt(app_->player, playerfields::ClassRule96, member);
        say("二つ名『俺の嫁』が使用可能になり、<br>獲得経験値が常時2倍になりました！", -1, 0);
        g.set(GuildMember::TitleIndex, 3);
        app_->moveCursor(s, 0, 0, -1, 0, -1);
        return;
    }
    g.set(GuildMember::ClassId, classId);
    // Must follow the new class id, so that the member is recomputed with it.
    rules.setupMemberFromUnit(false, member);
    app_->moveCursor(s, 0, 0, -2, 0, -1);
    app_->sound.playSe(27);
}

// Returns -2 while the question is open and the answer once the confirm screen has closed. The
// caller has to return on -2 and be called again, so everything before this call runs repeatedly
// and must not change anything. Both callers take 0 as the yes.
int SceenMain::askUntilAnswered(std::string const& question)
{
    SceenState& s = state();
    SceenState& confirm = app_->sceens[SceenIdConfirm];
    if (confirm.closed == 0) {
        s.inputOn = 0;
        // The question contains item names, so it is passed as an argument and not as the format;
        // a percent sign in it stays text. A question longer than the buffer is cut.
        std::snprintf(app_->sceens.confirmQuestion, sizeof app_->sceens.confirmQuestion, "%s", question.c_str());
        confirm.firstSound = confirm.secondSound = -1;
        confirm.cancelAllowed = 1;
        confirm.confirmPending = 0;
        confirm.openRequest = 1;
        return -2;
    }
    // Reset once the answer is taken, otherwise the next question would find the old answer
    // instead of opening.
    confirm.closed = 0;
    s.inputOn = 1;
    return confirm.answer;
}

void SceenMain::learnSkillQuestion(int member, int place)
{
    SceenState& s = state();
    int const index = value(MenuParty, 4);
    // The stored index is checked against the present list, and -1 leads to the way back below.
    int const skill = index >= 0 && index < static_cast<int>(skillList.size()) ? skillList[static_cast<std::size_t>(index)].id : -1;
    if (skill <= 0 || skill >= UnitSkillTable::SkillCount) {
        s.inputOn = 1;
        app_->moveCursor(s, 0, 0, -1, 0, -1);
        return;
    }
    UnitSkillRecord const& record = app_->skills.skills[skill];
    // Reached on each pass, first to open the question and later to collect its answer.
    int const answer = askUntilAnswered(formatted("ボーナス%d点を消費して、習得しますか？", record.pointCost));
    if (answer == -2) {
        return;
    }
    GuildMember g(app_->player.members[member]);
    if (answer != 0) {
        app_->moveCursor(s, 0, 0, -1, 0, 0);
        return;
    }
    // The cost is compared only after a yes, so the question appears even if the points are short.
    if (record.pointCost > g.get(GuildMember::PointsLeft)) {
        say("点が不足してますね……", HelperSpeaker, 3);
        app_->moveCursor(s, 0, 0, -1, 0, 0);
        return;
    }
    // The skill starts at level 0, replacing whatever the place held before.
    g.setSkill(place, skill, 0);
    InterfaceBasePlayer(*app_).setupMemberFromUnit(false, member);
    app_->sound.playSe(9);
    // Two steps back, from the question at item 5 to the commands of the row at item 3, past the
    // list.
    app_->moveCursor(s, 0, 0, -2, 0, -1);
    // The memo telling of the skill's type.
    static constexpr int TypeMemos[] = {45, 42, 44, 43};
    if (record.type >= 0 && record.type < 4) {
        app_->tips.unlockMemo(TypeMemos[record.type]);
    }
}

void SceenMain::synthesisQuestion(int member, int slot)
{
    SceenState& s = state();
    // The item to use is found by its hover, on the pass that asks as well as on the one that gets
    // the answer. The hover must therefore remain until the question is closed.
    int const entry = FirstHovered(listEntries, SynthesisPage);
    int const index = entry >= 0 ? listEntries[static_cast<std::size_t>(entry)].index : -1;
    if (index == -1 || !InCandidates(index)) {
        s.inputOn = 1;
        app_->moveCursor(s, 0, 0, -1, 0, -1);
        return;
    }
    MenuCandidate const candidate = app_->candidates[index];
    GuildMember g(app_->player.members[member]);
    // Neither a candidate that is not plain nor a storage id outside the table
    // is consumed; nor is anything poured into an empty slot.
    if (candidate.state != CandidateShown || value(MenuParty, 3) != 1 || !InStorage(candidate.id) ||
        g.slot(slot).itemId == 0) {
        s.inputOn = 1;
        app_->moveCursor(s, 0, 0, -1, 0, -1);
        return;
    }
    // A copy: changes to it reach the storage only through setStoredItem below.
    StoredItem consumed = playerfields::storedItem(app_->player, candidate.id);
    UnitWeaponTable const& weapons = app_->weapons;
    int const answer =
        askUntilAnswered(formatted("『%s』を使って合成しますか？)", weapons.slotName(consumed.item).c_str()));
    if (answer == -2) {
        return;
    }
    if (answer == 0) {
        app_->tips.unlockMemo(12);
        app_->sound.playSe(36);
        // The state before is recorded ahead of the change, as the result screen requested below
        // is given both sides through enhancementResult.
        ItemSlot worn = g.slot(slot);
        EnhancementResult& result = app_->enhancementResult;
        result.before = worn;
        result.degreeBefore = weapons.masteryRatio(worn);
        long long const grown = static_cast<long long>(worn.experience) + weapons.synthesisExperience(consumed.item);
        // Experience stops at what full mastery needs: 900 worn plus 250 gained with 1000 needed
        // gives 1000, and the surplus is lost. The sum is taken in 64 bits so that it cannot
        // overflow before it is limited.
        worn.experience = static_cast<std::int32_t>(std::min<long long>(grown, weapons.masteryExperienceNeeded(worn.itemId)));
        g.setSlot(slot, worn);
        result.after = worn;
        result.degreeAfter = weapons.masteryRatio(worn);
        // Copied before the stored entry is emptied.
        result.used = consumed.item;
        InterfaceBasePlayer::clearItemSlot(consumed.item);
        playerfields::setStoredItem(app_->player, candidate.id, consumed);
        InterfaceBasePlayer(*app_).setupMemberFromUnit(false, member);
        int last = -1;
        // The used item is gone from storage, so the candidates and the highest choice are worked
        // out anew before the choice is limited below.
        menuLists_.listStoredItemsByRank(last);
        valueMaximum(MenuParty, 4) = last;
        app_->sceens[SceenIdVunCustomResult].openRequest = 1;
    }
    // Reached for either answer; only the consumption above depends on the yes.
    app_->moveCursor(s, 0, 0, -1, 0, 0);
    std::int32_t& choice = value(MenuParty, 4);
    // If the choice was 20 and the shortened list now ends at 19, it becomes 19.
    choice = std::min(choice, valueMaximum(MenuParty, 4));
    std::int32_t& shownRow = s.cursorRow[MenuParty * SceenState::Items + 4];
    // The shown row moves up by one with it, but not above the first.
    shownRow = std::max(0, shownRow - 1);
}
