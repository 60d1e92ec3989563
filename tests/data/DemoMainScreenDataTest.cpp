// The demo data set's tables as the main screen's panels read them from
// data.dat: each kind of line the class, skill, quest, recipe and equipment
// panels print is there at least once, names fit their boxes and the fonts
// fit the rows they are drawn in.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "DemoWorld.h"

namespace {

using DemoMainScreen = DemoWorld;

// Full-width characters are two bytes in the tables' code page.
constexpr std::size_t FullWidth = 2;

template <typename Record>
struct Case {
    char const* what;
    std::function<bool(Record const&)> holds;
};

// Each class value the class panel and its previews show apart is set on some
// class: minima, attribute, limit, and every correction with both signs where
// the panel has a format for each.
TEST_F(DemoMainScreen, ClassesHoldEveryLineTheClassPanelShows)
{
    using R = UnitSettingRecord;
    Case<R> const cases[] = {
        {"a stat minimum above 0", [](R const& r) { return *std::max_element(r.statMinimum, r.statMinimum + 6) > 0; }},
        {"all six minima", [](R const& r) { return *std::min_element(r.statMinimum, r.statMinimum + 6) > 0; }},
        {"a required attribute", [](R const& r) { return r.requiredAttribute >= 1 && r.requiredAttribute <= 18; }},
        {"a member limit", [](R const& r) { return r.memberLimit > 0; }},
        {"HP bonus (column 16)", [](R const& r) { return r.hpBonus > 0; }},
        {"evasion", [](R const& r) { return r.evasion > 0; }},
        {"trap disarm", [](R const& r) { return r.trapBonus > 0; }},
        {"party recovery at rest", [](R const& r) { return r.partyRecovery > 0; }},
        {"party critical", [](R const& r) { return r.partyCritical > 0; }},
        {"party evasion", [](R const& r) { return r.partyEvasion > 0; }},
        {"critical rate", [](R const& r) { return r.critical > 0; }},
        {"party heal in battle", [](R const& r) { return r.partyHeal > 0; }},
        {"MP regeneration", [](R const& r) { return r.mpRegeneration > 0; }},
        {"attack damage below 0", [](R const& r) { return r.attackDamage < 0; }},
        {"spirit damage above 0", [](R const& r) { return r.spiritDamage > 0; }},
        {"spirit damage below 0", [](R const& r) { return r.spiritDamage < 0; }},
        {"speed above 0", [](R const& r) { return r.speed > 0; }},
        {"speed below 0", [](R const& r) { return r.speed < 0; }},
        {"weapon group damage above 0", [](R const& r) { return r.specialtyDamage > 0 && r.specialtyType > 0; }},
        {"weapon group damage below 0", [](R const& r) { return r.specialtyDamage < 0 && r.specialtyType > 0; }},
        {"development above 0", [](R const& r) { return r.developmentBonus > 0; }},
        {"development below 0", [](R const& r) { return r.developmentBonus < 0; }},
        {"a locked class with corrections", [](R const& r) { return r.rank >= 1 && r.hpBonus != 0; }},
    };
    for (Case<R> const& c : cases) {
        bool found = false;
        for (int id = 0; id < UnitSettingTable::Count && !found; ++id) {
            R const& r = *w_->settings.record(1, id);
            found = r.used && c.holds(r);
        }
        EXPECT_TRUE(found) << c.what;
    }
}

// The corrections the panel prints with a "+" format only are never below 0,
// which would print "+-".
TEST_F(DemoMainScreen, PlusOnlyCorrectionsAreNeverNegative)
{
    for (int id = 0; id < UnitSettingTable::Count; ++id) {
        UnitSettingRecord const& r = *w_->settings.record(1, id);
        if (!r.used) {
            continue;
        }
        for (int v : {r.targetWeight, r.hpBonus, r.evasion, r.trapBonus, r.partyRecovery, r.partyCritical,
                      r.partyEvasion, r.critical, r.partyHeal, r.mpRegeneration}) {
            EXPECT_GE(v, 0) << "class " << id;
        }
        EXPECT_TRUE(std::all_of(r.statMinimum, r.statMinimum + 6, [](int m) { return m >= 0; })) << id;
        EXPECT_GE(r.memberLimit, 0) << id;
    }
}

// The skill panel's description lines: an attack of pattern 0, speed
// corrections of both signs, a rank gate (not yet learnable in a class of
// rank 0), the eighth status and target texts with a number.
TEST_F(DemoMainScreen, SkillsHoldEveryLineTheDescriptionShows)
{
    UnitSkillTable const& t = w_->skills;
    using R = UnitSkillRecord;
    auto targetText = [&](R const& s) { return t.targets[s.effectIndex].secondText; };
    Case<R> const cases[] = {
        {"an attack of pattern 0", [](R const& s) { return (s.type == 2 || s.type == 3) && s.pattern == 0; }},
        {"speed above 0", [](R const& s) { return s.speed > 0; }},
        {"speed below 0", [](R const& s) { return s.speed < 0; }},
        {"a rank gate open to any class",
         [](R const& s) { return s.minimumRank > 0 && std::count(s.classes, s.classes + 5, 0) == 5; }},
        {"status 8", [](R const& s) { return s.status == 8; }},
        {"a support skill with a number in its text",
         [&](R const& s) { return s.type == 1 && targetText(s).find("%d") != std::string::npos; }},
        {"a passive skill with a number in its text",
         [&](R const& s) { return s.type == 0 && targetText(s).find("%d") != std::string::npos; }},
    };
    for (Case<R> const& c : cases) {
        bool found = false;
        for (int id = 1; id < UnitSkillTable::SkillCount && !found; ++id) {
            found = t.skills[id].used && c.holds(t.skills[id]);
        }
        EXPECT_TRUE(found) << c.what;
    }
    // A class of rank 0 that takes members at once, so the gate shows.
    EXPECT_TRUE(w_->settings.record(1, 6)->used && w_->settings.record(1, 6)->rank == 0);
}

// The target texts are formats of one number at most and nothing else.
TEST_F(DemoMainScreen, TargetTextsHoldOnlyANumberPlaceholder)
{
    for (UnitSkillTargetRecord const& r : w_->skills.targets) {
        if (!r.used) {
            continue;
        }
        std::string const& text = r.secondText;
        std::size_t const at = text.find('%');
        if (at != std::string::npos) {
            EXPECT_EQ(text.compare(at, 2, "%d"), 0) << r.id;
            EXPECT_EQ(text.find('%', at + 1), std::string::npos) << r.id;
        }
    }
}

// The quest list's cases: compositions of a party that joins, a material to
// find, a quest from the first hundred floors into the true floors (labelled
// apart past 100) and one past floor 200 (labelled anew), and a material only
// a one-time quest finds.
TEST_F(DemoMainScreen, QuestsHoldEveryCaseTheQuestListShows)
{
    std::set<int> const joining = {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17, 18, 19, 20, 21, 23};
    UnitWeaponTable const& weapons = w_->weapons;
    using R = QuestRecord;
    Case<R> const cases[] = {
        {"compositions of a party that joins",
         [&](R const& q) { return joining.count(q.requiredParty) == 1 && q.excludedParty > 0; }},
        {"a material", [&](R const& q) { return q.requiredItem > 0 && weapons.materials[q.requiredItem].used; }},
        {"from the first hundred floors past 100", [](R const& q) { return q.startFloor <= 100 && q.goalFloor > 100; }},
        {"past 200", [](R const& q) { return q.goalFloor > 200; }},
        {"a one-time quest with its own material",
         [&](R const& q) {
             return q.oneTime && q.requiredItem > 0 && weapons.materials[q.requiredItem].quest == q.id;
         }},
    };
    for (Case<R> const& c : cases) {
        bool found = false;
        for (R const& q : w_->quests.records) {
            found = found || (q.used && c.holds(q));
        }
        EXPECT_TRUE(found) << c.what;
    }
    for (R const& q : w_->quests.records) {
        if (!q.used) {
            continue;
        }
        EXPECT_EQ(q.value20, q.startFloor) << q.id;
        EXPECT_TRUE(q.requiredParty == 0 || (q.requiredParty >= 1 && q.requiredParty <= 24)) << q.id;
        EXPECT_TRUE(q.excludedParty >= 0 && q.excludedParty <= 24) << q.id;
    }
}

// The quest list shows names alone, and a quest's details its text: two
// quests of one name, or of one text, read as one quest offered twice, and
// one cleared as the other still open.
TEST_F(DemoMainScreen, EveryQuestHasANameAndATextOfItsOwn)
{
    struct Told {
        char const* what;
        std::function<std::string(QuestRecord const&)> of;
    };
    Told const told[] = {
        {"name", [](QuestRecord const& q) { return q.name; }},
        {"text",
         [](QuestRecord const& q) {
             std::string text;
             for (std::string const& line : q.description) {
                 text += line + "\n";
             }
             return text;
         }},
    };
    for (Told const& t : told) {
        std::map<std::string, int> first;
        for (QuestRecord const& q : w_->quests.records) {
            if (!q.used) {
                continue;
            }
            auto const [at, fresh] = first.emplace(t.of(q), q.id);
            EXPECT_TRUE(fresh) << "quest " << q.id << "'s " << t.what << " is quest " << at->second << "'s";
        }
    }
}

// Floors 120 and 230 are reachable: every floor down to them is there and
// each is no smaller than its upper floor's stairs allow.
TEST_F(DemoMainScreen, FloorsDownTo230AreReachable)
{
    DungeonTable const& d = w_->dungeon;
    for (int f = 1; f <= 230; ++f) {
        ASSERT_TRUE(d.floors[f].used) << f;
        EXPECT_TRUE(d.floors[f].size >= 3 && d.floors[f].size <= 99) << f;
        EXPECT_GE(d.floors[f].size, d.floors[f - 1].size - 1) << f;
    }
}

// The recipe panel's cases: seven materials, and five among places of 0 and
// -1; every material named is there, and a hole asks for nothing.
TEST_F(DemoMainScreen, RecipesHoldSevenMaterialsAndHoles)
{
    UnitWeaponTable const& t = w_->weapons;
    bool seven = false;
    bool holes = false;
    for (UnitWeaponRecord const& r : t.weapons) {
        if (!r.used) {
            continue;
        }
        int materials = 0;
        bool zero = false;
        bool negative = false;
        for (int i = 0; i < 7; ++i) {
            if (r.materials[i] > 0) {
                ++materials;
                EXPECT_TRUE(r.materials[i] < UnitWeaponTable::MaterialCount && t.materials[r.materials[i]].used)
                    << r.name;
                EXPECT_GT(r.counts[i], 0) << r.name;
            } else {
                EXPECT_EQ(r.counts[i], 0) << r.name;
                // A hole before a later material.
                bool const later = std::any_of(r.materials + i + 1, r.materials + 7, [](int m) { return m > 0; });
                zero = zero || (r.materials[i] == 0 && later);
                negative = negative || (r.materials[i] < 0 && later);
            }
        }
        seven = seven || materials == 7;
        holes = holes || (materials >= 5 && zero && negative);
    }
    EXPECT_TRUE(seven);
    EXPECT_TRUE(holes);
}

// Names fit their boxes, and the longest of each fills it: skills 6
// full-width characters, items 15, classes 18.
TEST_F(DemoMainScreen, NamesFitTheirBoxes)
{
    struct Names {
        char const* what;
        std::size_t box;
        std::size_t longest = 0;
    };
    Names skills{"skill", 6 * FullWidth};
    Names items{"item", 15 * FullWidth};
    Names classes{"class", 18 * FullWidth};
    auto check = [](Names& n, std::string const& name, int id) {
        EXPECT_LE(name.size(), n.box) << n.what << " " << id << " " << name;
        n.longest = std::max(n.longest, name.size());
    };
    for (UnitSkillRecord const& s : w_->skills.skills) {
        if (s.used) {
            check(skills, s.name, s.id);
            check(skills, s.upgradedName, s.id);
        }
    }
    for (int id = 0; id < UnitWeaponTable::WeaponCount; ++id) {
        if (w_->weapons.weapons[id].used) {
            check(items, w_->weapons.weapons[id].name, id);
        }
    }
    for (int id = 0; id < UnitSettingTable::Count; ++id) {
        if (w_->settings.record(1, id)->used) {
            check(classes, w_->settings.record(1, id)->name, id);
        }
    }
    for (Names const& n : {skills, items, classes}) {
        EXPECT_EQ(n.longest, n.box) << n.what;
    }
}

// A development name, a unit's second name and a kind's name, can be longer
// than the 22 bytes an own name holds, while the second name alone fits.
TEST_F(DemoMainScreen, ADevelopmentNameOverflowsTheOwnName)
{
    std::size_t shortestKind = 1000;
    for (WeaponKindRecord const& k : w_->weapons.kinds) {
        if (k.used && !k.name.empty()) {
            shortestKind = std::min(shortestKind, k.name.size());
        }
    }
    bool over = false;
    for (UnitRecord const& u : w_->battleUnits.units) {
        if (u.used) {
            EXPECT_LE(u.secondName.size(), 22u) << u.name;
            over = over || u.secondName.size() + shortestKind > 22;
        }
    }
    EXPECT_TRUE(over);
}

// The fonts fit the rows they are drawn in: font 29 the quest description's
// lines 25 pixels apart, font 28 the policy rows 23 apart, with the outline
// of a pixel on each side; font 28 also the party setting's toggles, where
// "ウェイト" (four full-width characters) stands in 67 x 24.
TEST_F(DemoMainScreen, FontsFitTheirRows)
{
    struct Row {
        int font;
        int apart;
    };
    for (Row const& r : {Row{29, 25}, Row{28, 23}}) {
        FontEntry const& f = w_->draw.fonts.entries[r.font];
        EXPECT_GT(f.size, 0) << r.font;
        EXPECT_LE(f.size + 2, r.apart) << r.font;
    }
    FontEntry const& toggles = w_->draw.fonts.entries[28];
    EXPECT_LE(toggles.size, 14);
    EXPECT_LE(4 * toggles.size + 2, 67);
}

}  // namespace
