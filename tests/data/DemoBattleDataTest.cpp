// The demo data set's battle tables as the world reads them from data.dat: the
// skills, classes and enemy parties hold every case the battles treat apart,
// with sane values, and every id they give names something that is there.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "DemoWorld.h"
#include "GameApplication.h"
#include "GuildMember.h"
#include "InterfaceBaseDamage.h"
#include "InterfaceBasePlayer.h"

namespace {

using DemoBattle = DemoWorld;

// Each kind of skill the turns and the hits handle apart is there at least once.
TEST_F(DemoBattle, SkillsHoldEveryCaseTheBattlesTreatApart)
{
    UnitSkillTable const& t = w_->skills;
    struct Case {
        char const* what;
        std::function<bool(UnitSkillRecord const&)> holds;
    };
    Case const cases[] = {
        {"added status 4 (sleep)", [](UnitSkillRecord const& s) { return s.type >= 2 && s.status == 4; }},
        {"added status 8 (blind)", [](UnitSkillRecord const& s) { return s.type >= 2 && s.status == 8; }},
        {"pattern 0", [](UnitSkillRecord const& s) { return s.type >= 2 && s.pattern == 0 && s.attackCount > 0; }},
        {"pattern 2 over two targets", [](UnitSkillRecord const& s) { return s.pattern == 2 && s.attackCount >= 2; }},
        {"pattern 3", [](UnitSkillRecord const& s) { return s.type >= 2 && s.pattern == 3; }},
        {"a pattern above 3", [](UnitSkillRecord const& s) { return s.type >= 2 && s.pattern > 3; }},
        {"a count of 0", [](UnitSkillRecord const& s) { return s.type >= 2 && s.pattern <= 1 && s.attackCount == 0; }},
        {"a zero-cost attack", [&](UnitSkillRecord const& s) { return s.type >= 2 && t.scaledPower(50, s.id, 3) == 0; }},
        {"a zero-cost support skill", [&](UnitSkillRecord const& s) { return s.type == 1 && t.scaledPower(50, s.id, 3) == 0; }},
        {"support for effect 27", [&](UnitSkillRecord const& s) { return s.type == 1 && s.effectIndex == 27 && t.scaledPower(50, s.id, 3) > 0; }},
        {"support for effect 28", [&](UnitSkillRecord const& s) { return s.type == 1 && s.effectIndex == 28 && t.scaledPower(50, s.id, 3) > 0; }},
        {"a spirit attack", [](UnitSkillRecord const& s) { return s.type == 3; }},
    };
    for (Case const& c : cases) {
        bool found = false;
        for (int id = 1; id < UnitSkillTable::SkillCount && !found; ++id) {
            found = t.skills[id].used && c.holds(t.skills[id]);
        }
        EXPECT_TRUE(found) << c.what;
    }
}

// What the battles read of every skill stays in range: a few hits, a defined status and effect, an icon; skill 0 hits once at least.
TEST_F(DemoBattle, EverySkillsBattleColumnsAreSane)
{
    UnitSkillTable const& t = w_->skills;
    ASSERT_TRUE(t.skills[0].used);
    EXPECT_GE(t.skills[0].attackCount, 1);
    for (UnitSkillRecord const& s : t.skills) {
        if (!s.used) {
            continue;
        }
        EXPECT_TRUE(s.type >= 0 && s.type <= 3) << s.id;
        EXPECT_TRUE(s.attackCount >= 0 && s.attackCount <= 9) << s.id;
        EXPECT_TRUE(s.accuracy >= 50 && s.accuracy <= 100) << s.id;
        EXPECT_TRUE(s.status == 0 || (s.status < UnitSkillTable::EffectCount && t.effects[s.status].used)) << s.id;
        EXPECT_TRUE(s.effectIndex >= 0 && s.effectIndex < UnitSkillTable::TargetCount && t.targets[s.effectIndex].used) << s.id;
        EXPECT_TRUE(s.icon > 0 && s.icon < ImageTable::IconCount) << s.id;
    }
    for (UnitSkillEffectRecord const& e : t.effects) {
        if (e.used) {
            EXPECT_TRUE(e.chance > 0 && e.chance <= 100 && e.minimum >= 1 && e.maximum >= e.minimum) << e.id;
        }
    }
}

// The effect indexes the battles give a meaning are named by it: the logs
// name party effects and the class panel the member's values with them.
TEST_F(DemoBattle, SkillTargetsAreNamedByTheirBattleUse)
{
    struct Case {
        int k;
        char const* name;
    };
    Case const cases[] = {{8, "回避率"},          {9, "会心率"},        {10, "防御"},     {11, "背水"},
                          {12, "追加行動"},       {16, "防御無視"},     {18, "反撃"},     {19, "自己回復"},
                          {23, "会心ダメージ"},   {24, "長期戦"},       {26, "ＭＰ回復"}, {27, "ＭＰ自動回復"},
                          {28, "必中"},           {29, "命中率"},        {30, "被ダメージ増"}};
    std::set<std::string> names;
    for (UnitSkillTargetRecord const& r : w_->skills.targets) {
        EXPECT_TRUE(!r.used || names.insert(r.name).second) << "target " << r.id << " shares its name";
    }
    for (Case const& c : cases) {
        ASSERT_TRUE(w_->skills.targets[c.k].used) << c.k;
        EXPECT_EQ(w_->skills.targets[c.k].name, c.name) << c.k;
    }
}

// Every class column the battles read is set on some class, and each of the
// five weapon specialties is held by a class that gains by it.
TEST_F(DemoBattle, ClassesSetTheColumnsTheBattlesRead)
{
    struct Case {
        char const* column;
        int UnitSettingRecord::*field;
    };
    Case const cases[] = {
        {"17 evasion", &UnitSettingRecord::evasion},           {"18 speed", &UnitSettingRecord::speed},
        {"21 party critical", &UnitSettingRecord::partyCritical}, {"22 party evasion", &UnitSettingRecord::partyEvasion},
        {"24 party heal", &UnitSettingRecord::partyHeal},      {"25 MP regeneration", &UnitSettingRecord::mpRegeneration},
        {"26 spirit damage", &UnitSettingRecord::spiritDamage}, {"28 specialty damage", &UnitSettingRecord::specialtyDamage},
    };
    std::set<int> specialties;
    for (Case const& c : cases) {
        bool set = false;
        for (int id = 0; id < UnitSettingTable::Count; ++id) {
            UnitSettingRecord const& r = *w_->settings.record(1, id);
            set = set || (r.used && r.*c.field != 0);
        }
        EXPECT_TRUE(set) << "column " << c.column;
    }
    for (int id = 0; id < UnitSettingTable::Count; ++id) {
        UnitSettingRecord const& r = *w_->settings.record(1, id);
        if (!r.used) {
            continue;
        }
        EXPECT_TRUE(r.specialtyType >= 0 && r.specialtyType <= 5) << r.id;
        EXPECT_EQ(r.specialtyType == 0, r.specialtyDamage == 0) << r.id;
        EXPECT_TRUE(r.partyHeal >= 0 && r.mpRegeneration >= 0 && r.evasion > -100 && r.spiritDamage > -100) << r.id;
        specialties.insert(r.specialtyType);
    }
    EXPECT_EQ(specialties, (std::set<int>{0, 1, 2, 3, 4, 5}));
}

// The enemy parties hold the battles' cases: party 38's rally plays an event,
// bosses hold a unit below 110 and unit 325, a full and an empty party, and
// parties without music of their own met above and below floor 40.
TEST_F(DemoBattle, EnemyPartiesHoldTheBattlesCases)
{
    GadgetBattleUnit const& b = w_->battleUnits;
    auto count = [&](int p) {
        int n = 0;
        for (int unit : b.enemyParties[p].units) {
            n += unit != 0;
        }
        return n;
    };
    auto bossHolds = [&](auto const& fits) {
        for (EnemyPartyRecord const& p : b.enemyParties) {
            for (int unit : p.units) {
                if (p.used && p.boss && fits(unit)) {
                    return true;
                }
            }
        }
        return false;
    };
    ASSERT_TRUE(b.enemyParties[38].used && b.enemyParties[38].boss);
    EXPECT_FALSE(w_->events.entries(b.enemyParties[38].rallyEvent).empty());
    EXPECT_TRUE(bossHolds([](int unit) { return unit > 0 && unit < 110; }));
    EXPECT_TRUE(bossHolds([](int unit) { return unit == 325; }));
    bool full = false;
    bool empty = false;
    for (int p = 1; p < GadgetBattleUnit::EnemyPartyCount; ++p) {
        if (!b.enemyParties[p].used) {
            continue;
        }
        full = full || count(p) == 9;
        empty = empty || count(p) == 0;
        EnemyPartyRecord const& r = b.enemyParties[p];
        EXPECT_TRUE(r.rallyEvent == 0 || !w_->events.entries(r.rallyEvent).empty()) << p;
        for (int i = 0; i < 9; ++i) {
            EXPECT_TRUE(r.units[i] == 0 || (r.units[i] < GadgetBattleUnit::UnitCount && b.units[r.units[i]].used)) << p;
            EXPECT_TRUE(r.strength[i] > 0 && r.strength[i] <= 3) << p;
        }
        EXPECT_TRUE(r.bgm >= 0 && r.bgm < 100 && r.levelBonus >= 0) << p;
    }
    EXPECT_TRUE(full);
    EXPECT_TRUE(empty);
    // The music falls back to tune 14 above floor 40 and to 8 up to it.
    bool silentLow = false;
    bool silentHigh = false;
    for (int f = 1; f < DungeonTable::FloorCount; ++f) {
        DungeonFloor const& floor = w_->dungeon.floors[f];
        for (int p : floor.commonParties) {
            bool const silent = p > 0 && p < GadgetBattleUnit::EnemyPartyCount && b.enemyParties[p].used && b.enemyParties[p].bgm == 0;
            (f > 40 ? silentHigh : silentLow) |= silent;
        }
    }
    EXPECT_TRUE(silentLow);
    EXPECT_TRUE(silentHigh);
}

// A weapon's kind sets where its bearer stands in battle (front, middle or
// back row, which the enemies aim at the more the nearer it is) and the range
// its tooltip names: blades, fists and drills fight up close, spears and whips
// reach past the front, bows, guns, staves and the siege weapon shoot from the
// back. A kind that is no weapon never sets it.
TEST_F(DemoBattle, EveryWeaponKindHasTheRangeOfItsKind)
{
    struct Kind {
        char const* name;
        int range;
    };
    Kind const ranges[] = {
        {"剣", 0},       {"刀", 0},   {"斧", 0},     {"ナックル", 0}, {"ドリル", 0}, {"短剣", 0},
        {"槍", 1},       {"鞭", 1},   {"弓", 2},     {"銃", 2},       {"杖", 2},     {"兵器", 2},
    };
    int weapons = 0;
    for (int id = 0; id < UnitWeaponTable::KindCount; ++id) {
        WeaponKindRecord const& k = w_->weapons.kinds[id];
        if (!k.used) {
            continue;
        }
        if (k.places[0] == 0) {
            EXPECT_EQ(k.style, 0) << "kind " << id << " is no weapon";
            continue;
        }
        ++weapons;
        Kind const* known = std::find_if(std::begin(ranges), std::end(ranges),
                                         [&](Kind const& r) { return k.name == r.name; });
        ASSERT_NE(known, std::end(ranges)) << "weapon kind " << id << " of no known range";
        EXPECT_EQ(k.style, known->range) << "weapon kind " << id;
    }
    EXPECT_EQ(weapons, static_cast<int>(std::size(ranges)));
}

// A member of every class, holding each weapon of the demo data in turn,
// strikes an enemy by the battle's own damage rule: the class's specialty
// bonus falls on the weapons its class panel names ("刀装備時ダメージ+30％",
// "兵器/ドリル装備") and on no other.
class DemoSpecialty : public DemoArchive {
protected:
    static constexpr int Member = 7;
    static constexpr int Foe = 130;  // an enemy of the deep floors, no boss
    static constexpr int PartyIndex = 2;

    void SetUp() override
    {
        DemoArchive::SetUp();
        ASSERT_GT(app.load(), 0);
        damage.setup(3, &app);
        damage.partyIndex = PartyIndex;
        setPartyInt(app.player.parties[PartyIndex], partyfields::Aggressiveness, 0);
        GuildMember(app.player.members[Member]).set(GuildMember::WeaponDamagePercent, 100);
    }

    // The multiplier of a plain blow of the member, of class c and holding
    // the item, on the foe.
    double Multiplier(int c, int item)
    {
        GuildMember member(app.player.members[Member]);
        member.set(GuildMember::ClassId, c);
        member.setSlot(0, ItemSlot{item, 0, {}, 0, 0, 0, 0});
        GadgetBattleUnit& field = app.battleUnits;
        field.resetBattle();
        damage.resetContext();
        damage.attacker = field.fieldUnit(field.spawnUnit(Member, GadgetBattleUnitBattleObjectUnit::PartySide, 10, 1.0));
        damage.defender = field.fieldUnit(field.spawnUnit(Foe, GadgetBattleUnitBattleObjectUnit::EnemySide, 10, 1.0));
        if (damage.attacker == nullptr || damage.defender == nullptr) {
            ADD_FAILURE() << "the member or the foe is not on the field";
            return 0.0;
        }
        return damage.computeDamage();
    }

    // The weapon kinds a panel's name of a specialty names: "兵器/ドリル装備"
    // names 兵器 and ドリル; a name not ending in 装備 names no weapon.
    static std::set<std::string> NamedWeapons(std::string name)
    {
        std::string const suffix = "装備";
        std::set<std::string> named;
        if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
            return named;
        }
        name.resize(name.size() - suffix.size());
        for (std::size_t at = 0; at != std::string::npos;) {
            std::size_t const slash = name.find('/', at);
            named.insert(name.substr(at, slash == std::string::npos ? std::string::npos : slash - at));
            at = slash == std::string::npos ? slash : slash + 1;
        }
        return named;
    }

    std::unique_ptr<GameApplication, GameApplication::Free> app_ = GameApplication::create();
    GameApplication& app = *app_;
    InterfaceBaseDamage damage;
};

TEST_F(DemoSpecialty, EveryWeaponSpecialtyCountsTheWeaponsItNames)
{
    ASSERT_TRUE(app.battleUnits.units[Foe].used && app.battleUnits.units[Member].used);
    // One item of every weapon kind the data holds items of.
    std::map<std::string, int> weapons;
    for (UnitWeaponRecord const& item : app.weapons.weapons) {
        if (item.used && app.weapons.kindOf(item).places[0] != 0) {
            weapons.emplace(app.weapons.kindOf(item).name, static_cast<int>(&item - app.weapons.weapons));
        }
    }
    ASSERT_FALSE(weapons.empty());
    std::set<int> specialties;
    for (int c = 1; c < UnitSettingTable::Count; ++c) {
        UnitSettingRecord& r = *app.settings.record(1, c);
        if (!r.used || r.specialtyDamage == 0) {
            continue;
        }
        std::set<std::string> const named = NamedWeapons(UnitSettingTable::specialtyName(r.specialtyType));
        for (std::string const& name : named) {
            EXPECT_EQ(weapons.count(name), 1u) << "class " << c << " names " << name << ", no weapon of the data";
        }
        if (!named.empty()) {
            specialties.insert(r.specialtyType);
        }
        for (auto const& [name, item] : weapons) {
            double const with = Multiplier(c, item);
            int const bonus = r.specialtyDamage;
            r.specialtyDamage = 0;
            double const without = Multiplier(c, item);
            r.specialtyDamage = bonus;
            EXPECT_GT(without, 0.0) << "class " << c << " with " << name;
            double const expected = named.count(name) != 0 ? (100 + bonus) / 100.0 : 1.0;
            EXPECT_DOUBLE_EQ(with, without * expected) << "class " << c << " (" << r.name << ") with " << name;
        }
    }
    // Each of the four specialties that name weapons is held by a class.
    EXPECT_EQ(specialties, (std::set<int>{2, 3, 4, 5}));
}

// The battle draws a member's small portraits by its id and the dot figures
// of its units' characters, with the sprite offsets of 323 and 325-331.
TEST_F(DemoBattle, MembersAndEnemiesHaveTheirCharacters)
{
    CharacterTable const& c = w_->characters;
    for (int id = 1; id <= 129; ++id) {
        EXPECT_TRUE(c.records[id].used) << "member " << id;
    }
    // The enemies the battle view shifts have cells larger by the shift.
    for (int id : {323, 325, 326, 327, 328, 329, 330, 331}) {
        EXPECT_TRUE(c.records[id].used && c.records[id].spriteWidth == (id == 323 ? 169 : 24) &&
                    c.records[id].spriteHeight == (id == 323 ? 45 : 58))
            << id;
    }
    for (UnitRecord const& u : w_->battleUnits.units) {
        EXPECT_TRUE(!u.used || (u.character > 0 && u.character < CharacterTable::Count && c.records[u.character].used))
            << u.name;
    }
}

}  // namespace
