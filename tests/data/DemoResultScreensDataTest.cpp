// The demo data set's tables as the result screens, the class book, the
// achievements and the recruit screen read them from data.dat: classes replay
// events of their own, returning members have voice lines, achievements come
// in tier chains, and items and loot have icons to show.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "DemoWorld.h"
#include "TableReader.h"
#include "VoiceTables.h"

namespace {

using DemoResultScreens = DemoWorld;

// Icons the dungeon map draws as terrain, entries, stairs and particles.
bool MapIcon(int id) { return (id >= 200 && id <= 211) || (id >= 256 && id <= 299) || id == 316 || id == 317 || id == 320; }

// Every class the book lists replays an event that is there, no two the same.
TEST_F(DemoResultScreens, EveryClassHasAnEventOfItsOwn)
{
    std::set<int> events;
    for (int id = 1; id <= 99; ++id) {
        UnitSettingRecord const& r = *w_->settings.record(1, id);
        if (!r.used) {
            continue;
        }
        ASSERT_TRUE(r.classEvent > 0 && r.classEvent < EventTable::SlotCount) << "class " << id;
        EXPECT_FALSE(w_->events.entries(r.classEvent).empty()) << "class " << id << " event " << r.classEvent;
        EXPECT_TRUE(events.insert(r.classEvent).second) << "class " << id << " shares event " << r.classEvent;
    }
}

// A returning party's members speak from voice group 2, the familiar ones
// (60-62) among them; the receptionist keeps her own lines there.
TEST_F(DemoResultScreens, ReturningMembersHaveVoiceLines)
{
    VoiceRandomTable voices;
    ASSERT_GT(voices.load(), 0);
    std::map<int, int> lines;
    for (VoiceRandomRecord const& line : voices.group(2)) {
        EXPECT_FALSE(line.text.empty()) << line.key1;
        ++lines[line.key1];
    }
    for (int member : {1, 2, 7, 60, 61, 62, 94}) {
        EXPECT_GT(lines[member], 0) << "member " << member;
    }
    EXPECT_GT(lines.size(), 100u);
}

// Over 70 achievements are listed; each tier above 1 follows the tier below
// of its subject and kind, so the book's locked steps show one at a time;
// every kind is there, and kind 3 names a historic party that exists.
TEST_F(DemoResultScreens, AchievementsFormTierChains)
{
    HistoryTable const& h = w_->history;
    std::set<std::tuple<int, int, int>> steps;
    int listed = 0;
    for (int id = 1; id < HistoryTable::Count; ++id) {
        HistoryRecord const& r = h.records[id];
        if (r.used) {
            ++listed;
            steps.insert({r.party, r.kind, r.value});
        }
    }
    EXPECT_GT(listed, 70);
    std::set<int> kinds;
    int longest = 0;
    for (auto const& [subject, kind, tier] : steps) {
        kinds.insert(kind);
        EXPECT_GE(tier, 1) << "subject " << subject << " kind " << kind;
        if (tier > 1) {
            EXPECT_EQ(steps.count({subject, kind, tier - 1}), 1u) << "subject " << subject << " kind " << kind << " tier " << tier;
        }
        longest = std::max(longest, tier);
        if (kind == 3) {
            ASSERT_TRUE(subject >= 1 && subject < HistoryTable::PartyCount) << subject;
            EXPECT_TRUE(h.parties[subject].used && h.parties[subject].units[0] > 0) << "party " << subject;
        }
    }
    EXPECT_EQ(kinds, (std::set<int>{1, 2, 3, 4, 5}));
    EXPECT_GE(longest, 5);
}

// Items show their own icon and, mastered, another; loot shows each
// material's icon, none of them a map tile.
TEST_F(DemoResultScreens, ItemsAndLootHaveTheirIcons)
{
    std::set<int> icons;
    TableFile file("data\\event\\imageicon.txt");
    ASSERT_TRUE(file.isOpen());
    for (TableRow row; file.next(&row);) {
        icons.insert(row.id);
    }
    for (UnitWeaponRecord const& r : w_->weapons.weapons) {
        if (!r.used) {
            continue;
        }
        EXPECT_EQ(icons.count(r.ability), 1u) << r.name;
        EXPECT_EQ(icons.count(r.masteredAbility), 1u) << r.name;
        EXPECT_NE(r.ability, r.masteredAbility) << r.name;
    }
    for (int id = 1; id < UnitWeaponTable::MaterialCount; ++id) {
        WeaponMaterialRecord const& m = w_->weapons.materials[id];
        if (m.used) {
            EXPECT_EQ(icons.count(m.findCode), 1u) << m.name;
            EXPECT_FALSE(MapIcon(m.findCode)) << m.name;
        }
    }
}

}  // namespace
