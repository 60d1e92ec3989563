// The demo data set's story as the world reads it from data.dat: the world
// starts with a party that can set out, and every id one table gives another
// (quest items, compositions, class events and attributes, sweets' quests,
// voice lines of members) names something that is there.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "DemoWorld.h"
#include "InterfaceBasePlayer.h"
#include "VoiceTables.h"

namespace {

class DemoStory : public DemoWorld {
protected:
    bool HasText(int event, char const* text) const
    {
        for (GadgetEventDetail const& entry : w_->events.entries(event)) {
            for (std::string const& line : entry.lines) {
                if (line.find(text) != std::string::npos) {
                    return true;
                }
            }
        }
        return false;
    }

    // The parties that join at the start or through a story event some floor plays.
    std::set<int> JoiningParties()
    {
        InterfaceBasePlayer rules(*w_);
        for (DungeonFloor const& floor : w_->dungeon.floors) {
            if (floor.event > 0 && floor.event < EventTable::SlotCount) {
                w_->player.eventDone[floor.event] = 1;
            }
        }
        std::set<int> joining;
        for (int p = 1; p < PartyTable::Count; ++p) {
            if (rules.recruitCondition(p)) {
                joining.insert(p);
            }
        }
        std::fill(std::begin(w_->player.eventDone), std::end(w_->player.eventDone), 0);
        return joining;
    }
};

// Party 1 waits for flag 39 and every other party for a floor's story: the
// base floor's event, played as soon as the world runs, brings the first.
TEST_F(DemoStory, TheBaseFloorsEventBringsAPartyThatCanSetOut)
{
    int const opening = w_->dungeon.floors[0].event;
    ASSERT_GT(opening, 0);
    EXPECT_FALSE(w_->events.entries(opening).empty());
    InterfaceBasePlayer rules(*w_);
    EXPECT_FALSE(rules.recruitCondition(3));
    w_->player.eventDone[opening] = 1;
    EXPECT_TRUE(rules.recruitCondition(3));
    // Each story plays once, so no later floor plays it again, and its text
    // no longer tells of the floor it was met on before.
    for (int k = 1; k < DungeonTable::FloorCount; ++k) {
        EXPECT_NE(w_->dungeon.floors[k].event, opening) << "floor " << k;
    }
    EXPECT_FALSE(HasText(opening, "3階"));
}

// A stage's card shows only when a party sets out for its floor (1, 21, 41,
// 61, 81) before anyone has been there, and the last card sets flag 39, which
// the late game waits for. So no quest leads a party onto a stage floor from
// above (goals end two floors short: a party may go one floor past its goal
// in the step after a victory), none sets out beyond one before it was
// reached, and the quests that start on it are offered before.
TEST_F(DemoStory, OnlyADepartureReachesAStageFloorFirst)
{
    for (QuestRecord const& q : w_->quests.records) {
        if (q.used == 0) {
            continue;
        }
        for (int stage : {1, 21, 41, 61, 81}) {
            if (q.startFloor < stage) {
                EXPECT_LE(q.goalFloor, stage - 2) << "quest " << q.id << " floor " << stage;
            } else if (q.startFloor > stage) {
                EXPECT_GE(q.requiredDepth, stage) << "quest " << q.id << " floor " << stage;
            } else {
                EXPECT_LE(q.requiredDepth, std::max(stage - 2, 0)) << "quest " << q.id;
            }
        }
    }
}

// The damage trap and the teleporter each say what happened.
TEST_F(DemoStory, TheTrapEventsTellTheirOwnTrap)
{
    EXPECT_TRUE(HasText(8584, "テレポーター"));
    EXPECT_FALSE(HasText(8583, "テレポーター"));
    EXPECT_TRUE(HasText(8583, "罠"));
}

// A quest's required item is a material only a party on that quest finds,
// and such a material belongs to the quest that asks for it.
TEST_F(DemoStory, QuestItemsAndTheirQuestsNameEachOther)
{
    int oneTimeWithItem = 0;
    for (QuestRecord const& q : w_->quests.records) {
        if (q.used == 0 || q.requiredItem == 0) {
            continue;
        }
        ASSERT_GT(q.requiredItem, 0) << "quest " << q.id;
        ASSERT_LT(q.requiredItem, UnitWeaponTable::MaterialCount) << "quest " << q.id;
        WeaponMaterialRecord const& item = w_->weapons.materials[q.requiredItem];
        EXPECT_EQ(item.used, 1) << "quest " << q.id;
        EXPECT_EQ(item.quest, q.id) << "quest " << q.id;
        EXPECT_GE(q.startFloor, 1) << "quest " << q.id;
        EXPECT_GE(q.goalFloor, q.startFloor) << "quest " << q.id;
        oneTimeWithItem += q.oneTime;
    }
    EXPECT_GE(oneTimeWithItem, 1);
    for (int id = 1; id < UnitWeaponTable::MaterialCount; ++id) {
        WeaponMaterialRecord const& m = w_->weapons.materials[id];
        if (m.used == 0 || m.quest == 0) {
            continue;
        }
        ASSERT_TRUE(m.quest > 0 && m.quest < QuestTable::Count) << "material " << id;
        EXPECT_EQ(w_->quests.records[m.quest].used, 1) << "material " << id;
        EXPECT_EQ(w_->quests.records[m.quest].requiredItem, id) << "material " << id;
    }
}

// A composition quest can be taken: some party that joins holds every unit
// of the required composition and none of the excluded one.
TEST_F(DemoStory, CompositionQuestsFitAPartyThatJoins)
{
    std::set<int> const joining = JoiningParties();
    EXPECT_EQ(joining.count(3), 1u);
    int compositions = 0;
    for (QuestRecord const& q : w_->quests.records) {
        if (q.used == 0 || (q.requiredParty <= 1 && q.excludedParty == 0)) {
            continue;
        }
        ++compositions;
        ASSERT_LT(q.requiredParty, PartyTable::Count) << "quest " << q.id;
        ASSERT_TRUE(q.excludedParty >= 0 && q.excludedParty < PartyTable::Count) << "quest " << q.id;
        PartyRecord const& required = w_->parties.records[q.requiredParty];
        PartyRecord const& excluded = w_->parties.records[q.excludedParty];
        auto holds = [](PartyRecord const& party, int unit) {
            return std::find(std::begin(party.members), std::end(party.members), unit) != std::end(party.members);
        };
        bool const fits = std::any_of(joining.begin(), joining.end(), [&](int p) {
            PartyRecord const& party = w_->parties.records[p];
            return std::all_of(std::begin(required.members), std::end(required.members),
                               [&](int unit) { return unit == 0 || holds(party, unit); }) &&
                   std::none_of(std::begin(excluded.members), std::end(excluded.members),
                                [&](int unit) { return unit != 0 && holds(party, unit); });
        });
        EXPECT_TRUE(fits) << "quest " << q.id;
    }
    EXPECT_GE(compositions, 1);
}

// Class values the expeditions read: trap bonus and rest recovery on some
// classes, class events that are scripts, mask-book attributes units have.
TEST_F(DemoStory, ClassesCarryTheirRestTrapAndMaskBookValues)
{
    std::set<int> attributes;
    for (int u = 1; u < 130; ++u) {
        attributes.insert(std::begin(w_->battleUnits.units[u].attributes), std::end(w_->battleUnits.units[u].attributes));
    }
    int trap = 0;
    int recovery = 0;
    int maskBook = 0;
    for (UnitSettingRecord const& c : w_->settings.tables[1]) {
        if (c.used == 0) {
            continue;
        }
        trap += c.trapBonus > 0;
        recovery += c.partyRecovery > 0;
        if (c.classEvent != 0) {
            EXPECT_FALSE(w_->events.entries(c.classEvent).empty()) << "class " << c.id;
        }
        if (std::any_of(std::begin(c.unlockValues), std::end(c.unlockValues), [](int v) { return v != 0; })) {
            ++maskBook;
            // The mask book unlocks tiers 1-3 only, never class 98.
            EXPECT_NE(c.id, 98);
            EXPECT_GE(c.rank, 1) << "class " << c.id;
            EXPECT_LE(c.rank, 3) << "class " << c.id;
            EXPECT_NE(c.classEvent, 0) << "class " << c.id;
            for (int value : c.unlockValues) {
                EXPECT_TRUE(value == 0 || attributes.count(value) == 1) << "class " << c.id << " attribute " << value;
            }
        }
    }
    EXPECT_GE(trap, 1);
    EXPECT_GE(recovery, 1);
    EXPECT_GE(maskBook, 1);
    EXPECT_EQ(w_->settings.tables[1][96].classEvent, 8977);
}

TEST_F(DemoStory, SweetsWaitForQuestsThatExist)
{
    int waiting = 0;
    for (UnitSweetsRecord const& s : w_->sweets.records) {
        if (s.used == 0) {
            continue;
        }
        EXPECT_LT(s.icon, 450) << "sweets " << s.id;
        if (s.requiredQuest != 0) {
            ++waiting;
            ASSERT_TRUE(s.requiredQuest > 0 && s.requiredQuest < QuestTable::Count) << "sweets " << s.id;
            EXPECT_EQ(w_->quests.records[s.requiredQuest].used, 1) << "sweets " << s.id;
        }
    }
    EXPECT_GE(waiting, 1);
}

// A beaten party other than the guild's own has one of its members speak a
// line of group 9 keyed by the member's id.
TEST_F(DemoStory, EveryMemberOfAJoiningPartyHasAVoiceForComingHomeBeaten)
{
    VoiceRandomTable voices;
    ASSERT_GT(voices.load(), 0);
    std::set<int> keys;
    for (VoiceRandomRecord const& line : voices.group(9)) {
        keys.insert(line.key1);
    }
    for (int p : JoiningParties()) {
        if (p == 1) {
            continue;
        }
        for (int unit : w_->parties.records[p].members) {
            EXPECT_TRUE(unit == 0 || keys.count(unit) == 1) << "party " << p << " member " << unit;
        }
    }
}

// Members 60-62 are old friends of the shop's keeper (59), who greets them
// familiarly as they come home: each calls her by her name in a homecoming
// line of theirs (group 2), since she is the one at the counter.
TEST_F(DemoStory, TheKeepersOldFriendsCallHerByNameComingHome)
{
    VoiceRandomTable voices;
    ASSERT_GT(voices.load(), 0);
    std::string const keeper = w_->characters.records[59].name;
    ASSERT_FALSE(keeper.empty());
    for (int member = 60; member <= 62; ++member) {
        bool named = false;
        for (VoiceRandomRecord const& line : voices.group(2)) {
            named = named || (line.key1 == member && line.text.find(keeper) != std::string::npos);
        }
        EXPECT_TRUE(named) << "member " << member;
    }
}

// The game's own texts name the guild's two: the orders menu and its help,
// the sweets button and the tips call character 94 ミズハ (the menu's lines
// and the sweets' refusals are 94's); the shop's log puts out sweets as
// ちさとちゃん, and the greetings of parties coming home are 59's. The
// characters carry those names, each member's unit the name of its
// character, and every story line names its speaker as the character table
// does, so that no name plate stands beside another's face.
TEST_F(DemoStory, EveryNameFitsItsCharacter)
{
    CharacterTable const& characters = w_->characters;
    EXPECT_EQ(characters.records[94].name, "ミズハ");
    EXPECT_EQ(characters.records[59].name, "ちさと");
    for (int member = 1; member < GuildMemberCount && member < GadgetBattleUnit::UnitCount; ++member) {
        UnitRecord const& unit = w_->battleUnits.units[member];
        if (unit.used && unit.character > 0 && unit.character < CharacterTable::Count) {
            EXPECT_EQ(unit.name, characters.records[unit.character].name) << "member " << member;
        }
    }
    int lines = 0;
    for (int event = 0; event < EventTable::SlotCount; ++event) {
        for (GadgetEventDetail const& entry : w_->events.entries(event)) {
            if (entry.command != "MSG" || entry.speaker <= 0 || entry.speaker >= CharacterTable::Count) {
                continue;
            }
            ++lines;
            EXPECT_EQ(entry.operand, characters.records[entry.speaker].name) << "event " << event;
        }
    }
    EXPECT_GT(lines, 100);
}

}  // namespace
