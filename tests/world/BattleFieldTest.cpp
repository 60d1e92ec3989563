// The battle field's slots and the hit resolution against worked values: units
// put on the field, refused ids, the damage multiplier step by step, and the
// draws of one hit in order.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "BattleField.h"
#include "GameApplication.h"
#include "GameRandom.h"
#include "GuildMember.h"
#include "InterfaceBaseDamage.h"
#include "InterfaceBasePlayer.h"
#include "OvRandom.h"

namespace {

using Unit = GadgetBattleUnitBattleObjectUnit;
// One id serves as both the unit record and the index into the player's members, so a party unit
// spawned under it takes its stats from what member() writes.
constexpr int Member = 7;

// Each test runs on a fresh fixture with its own application. The members are public because the
// table tests call captureless lambdas that reach Skill and damage_ through a plain BattleField
// reference, which protected access would refuse.
class BattleField : public ::testing::Test {
public:
    void SetUp() override
    {
        // The settings and the field both point at the player inside app_, the same one member()
        // and the party setters write to. What a test stores there is therefore what the battle
        // reads.
        app_->settings.player = &app_->player;
        app_->battleUnits.links.player = &app_->player;
        field().resetBattle();
        damage_.setup(3, app_.get());
        damage_.resetContext();
        // Tests that set the policy or the aggressiveness write to parties[2], so this index has
        // to agree with them.
        damage_.partyIndex = 2;
        // Zero turns fought keeps the minimum damage of turns / 5 at nothing and the bonus of
        // value 44 off, until a test raises it.
        damage_.turnsFought = 0;
        damage_.turnNumber = 1;
    }
    // The log is a global pointer to draws_, which dies with the fixture. Clearing it here also
    // covers a test that leaves early on a failed ASSERT or never detaches it.
    void TearDown() override { setGameRandomLog(nullptr); }

    GadgetBattleUnit& field() { return app_->battleUnits; }
    // Marks the record as used and fills the fields a spawn needs. The returned reference lets a
    // test adjust further factors, which must happen before spawnUnit. An hpFactor of 0 counts as
    // 1: at level 10 it gives 172 HP, against 344 for a factor of 2.
    UnitRecord& Record(int id, double hpFactor = 0)
    {
        UnitRecord& r = field().units[id];
        r.used = 1;
        r.name = "unit" + std::to_string(id);
        r.character = id;
        r.hpFactor = hpFactor;
        r.attackFactor = 1.0;
        return r;
    }
    // A view onto the stored member, not a copy: a value set through one temporary is read back
    // through the next.
    GuildMember member() { return GuildMember(app_->player.members[Member]); }
    // An enemy on the field of level L, with a sure aim and no evasion.
    Unit& Enemy(int id, int level)
    {
        Record(id);
        // spawnUnit returns a slot or -1, and fieldUnit turns -1 into null, so the dereference
        // relies on the record made just above and on a free slot. Callers that loop must reset
        // the battle first or the field fills up.
        Unit& u = *field().fieldUnit(field().spawnUnit(id, Unit::EnemySide, level, 1.0));
        u.prepareTurn();
        // Set after prepareTurn so that the override stands whatever that call does to the stats.
        // A spawned enemy would otherwise aim at 0.9.
        u.accuracy = 2.0;
        return u;
    }
    // Member 7 on the field with HP 100, a plain weapon percent of 100.
    Unit& Party()
    {
        Record(Member);
        // Written on every call, so a test that wants another weapon percent must set it after
        // Party(), not before.
        member().set(GuildMember::WeaponDamagePercent, 100);
        Unit& u = *field().fieldUnit(field().spawnUnit(Member, Unit::PartySide, 10, 1.0));
        u.prepareTurn();
        // A maximum of 100 lets the tests read the damage straight off the remaining HP.
        u.maximumHp = 100;
        u.hp = 100;
        u.accuracy = 2.0;
        return u;
    }
    // Both level values are the same, so the multiplier does not depend on which of them is read:
    // a value of 150 gives 1.5. Type, kind and status are left to the caller and stay in the
    // record across resetBattle.
    UnitSkillRecord& Skill(int id, int value)
    {
        UnitSkillRecord& s = app_->skills.skills[id];
        s.used = 1;
        s.valueAtLevel0 = value;
        s.valueAtLevel8 = value;
        s.accuracy = 100;
        return s;
    }
    // Index 0 is the newest line. The tail is the text after the name, which is kept apart in the
    // head.
    std::string const& LogLine(int i) { return app_->logs.logs[MessageLogSet::BattleLog].lines[i].tail; }

    // Declared before damage_, which is given this pointer in SetUp, so the application is
    // destroyed after it.
    std::unique_ptr<GameApplication, GameApplication::Free> app_ = GameApplication::create();
    InterfaceBaseDamage damage_;
    std::vector<int> draws_;
};

TEST_F(BattleField, HandsOutSlotsInOrderAndRefusesBadIds)
{
    Record(20);
    Record(200);
    Record(140);
    EXPECT_EQ(field().spawnUnit(20, Unit::EnemySide, 1, 1.0), 0);
    // The same unit may stand on the field more than once; each spawn takes the next slot.
    EXPECT_EQ(field().spawnUnit(20, Unit::EnemySide, 1, 1.0), 1);
    for (int id : {0, 500, -3, 301, 140}) {
        int const side = id == 140 ? Unit::PartySide : Unit::EnemySide;  // no member 140
        EXPECT_EQ(field().spawnUnit(id, side, 1, 1.0), -1) << id;
    }
    // The five refusals used up no slot, so the next unit follows directly on 0 and 1.
    EXPECT_EQ(field().spawnUnit(200, Unit::EnemySide, 1, 1.0), 2);
    for (int n = 3; n < GadgetBattleUnit::FieldUnitCount; ++n) {
        EXPECT_EQ(field().spawnUnit(20, Unit::EnemySide, 1, 1.0), n);
    }
    EXPECT_EQ(field().spawnUnit(20, Unit::EnemySide, 1, 1.0), -1);
    EXPECT_FALSE(field().unitPool.hasFree());
    // The reset frees the slots but keeps the unit records, so unit 20 can be spawned again
    // without a new Record call.
    field().resetBattle();
    EXPECT_EQ(field().spawnUnit(20, Unit::EnemySide, 1, 1.0), 0);
    EXPECT_EQ(field().fieldUnit(30), nullptr);
    EXPECT_EQ(field().fieldUnit(-1), nullptr);
}

TEST_F(BattleField, EnemyAndMemberStatsFromTheirRecords)
{
    // Level 10 with an HP factor of 2 gives twice the 172 of factor 0, which counts as 1. A
    // negative level comes out at 0 HP, and a huge one stops at INT_MAX instead of overflowing.
    struct {
        int level;
        double factor;
        double hpFactor;
        int hp;
    } const cases[] = {{10, 1.0, 2.0, 344}, {10, 1.0, 0, 172}, {0, 2.0, 0, 115}, {-5, 1.0, 3.0, 0}, {INT_MAX, 1.0, 2.0, INT_MAX}};
    for (auto const& c : cases) {
        field().resetBattle();
        UnitRecord& r = Record(30, c.hpFactor);
        // These factors have to be in the record before the spawn, since the unit's stats are
        // built from it there.
        r.speedFactor = 0.5;
        r.experienceFactor = 1.5;
        r.enemySkill = 44;
        Unit& u = *field().fieldUnit(field().spawnUnit(30, Unit::EnemySide, c.level, c.factor));
        EXPECT_EQ(u.maximumHp, c.hp) << c.level;
        EXPECT_EQ(u.hp, c.hp);
        EXPECT_EQ(u.downSound, 4);
        EXPECT_DOUBLE_EQ(u.speedBase, 2.0);
        EXPECT_DOUBLE_EQ(u.accuracy, 0.9);
        EXPECT_EQ(u.enemySkill, 44);
        EXPECT_EQ(u.name, "unit30");
        // A spawned unit is not yet on the field; prepareTurn puts it there and also lifts a
        // maximum HP of 0 to 1, as the row with level -5 shows.
        EXPECT_EQ(u.onField, 0);
        u.prepareTurn();
        EXPECT_EQ(u.onField, 1);
        EXPECT_EQ(u.maximumHp, c.hp == 0 ? 1 : c.hp);
    }
    // An enemy starts with an accuracy of 0.9, while a member's comes from its own percent: 95
    // becomes 0.95.
    member().set(GuildMember::AccuracyPercent, 95);
    Record(Member);
    Unit& m = *field().fieldUnit(field().spawnUnit(Member, Unit::PartySide, 10, 1.0));
    EXPECT_DOUBLE_EQ(m.accuracy, 0.95);
    EXPECT_EQ(m.downSound, 2);
    EXPECT_EQ(m.side, Unit::PartySide);
}

TEST_F(BattleField, ArcanaNames)
{
    UnitRecord& r = Record(12);
    // The stored numbers count from 1, so 1 is the first name and 22 the last. 0 and 23 lie just
    // outside on either side and give an empty name.
    int const values[4] = {1, 22, 0, 23};
    std::copy(std::begin(values), std::end(values), r.arcana);
    EXPECT_EQ(field().arcanaName(12, 0), "愚者");
    EXPECT_EQ(field().arcanaName(12, 1), "世界");
    EXPECT_EQ(field().arcanaName(12, 2), "");
    EXPECT_EQ(field().arcanaName(12, 3), "");
    // The record holds four entries, so index 4 is one past the end; it and the unit ids outside
    // the table must yield an empty name rather than a read out of bounds.
    EXPECT_EQ(field().arcanaName(12, 4), "");
    EXPECT_EQ(field().arcanaName(-3, 0), "");
    EXPECT_EQ(field().arcanaName(500, 0), "");
}

// These rules need no fixture. The suite has its own name because GoogleTest does not let TEST and
// TEST_F share one.
TEST(BattleFieldRules, BossHitPoints)
{
    // Unit 50 on floor 0 gets sixty times its HP, 100 becoming 6000. The same factor on 100000000
    // would be 6000000000, past the range of int, so the result stops at INT_MAX.
    struct {
        int unitId;
        int hp;
        int floor;
        int boss;
    } const cases[] = {{50, 100, 0, 6000}, {325, 100, 40, 6750}, {200, 100, 20, 2250}, {109, 344, 100, 46440},
                       {110, 1000000, 0, 18000000}, {50, 100000000, 0, INT_MAX}};
    for (auto const& c : cases) {
        EXPECT_EQ(bossMaximumHp(c.unitId, c.hp, c.floor), c.boss) << c.unitId << " " << c.floor;
    }
}

TEST(DamageRules, EnemyAttackByLevel)
{
    // Most rows fit 7.25 + 2.25 * (level / 2) with integer division: 99 gives 49 * 2.25 + 7.25 =
    // 117.5. Levels 100, 200 and 300 stand off that line at 118, 230 and 342, 400 is back on it,
    // and 401 drops to 3.
    struct {
        int level;
        double attack;
    } const cases[] = {{-1, 7.25}, {0, 7.25}, {1, 7.25}, {2, 9.5}, {99, 117.5}, {100, 118.0}, {101, 119.75},
                       {200, 230.0}, {300, 342.0}, {400, 457.25}, {401, 3.0}};
    for (auto const& c : cases) {
        EXPECT_DOUBLE_EQ(InterfaceBaseDamage::enemyAttackValue(c.level), c.attack) << c.level;
    }
}

TEST_F(BattleField, DamageMultiplierStepByStep)
{
    struct Case {
        char const* what;
        // A plain function pointer, so the lambdas can capture nothing and get the fixture as an
        // argument.
        void (*set)(BattleField&, Unit& attacker, Unit& defender);
        double multiplier;
    };
    // The last three rows pin the order of the steps. An attack factor of 0.1 is lifted to 0.25,
    // then doubled by instant to 0.5. With a boss, 0.1 * 5 = 0.5 already clears the floor, doubles
    // to 1 and only then is divided by 3. Dividing before the floor would give 0.5 instead of 1/3.
    static Case const cases[] = {
        {"enemy", [](BattleField&, Unit&, Unit&) {}, 1.0},
        {"attack factor", [](BattleField&, Unit& a, Unit&) { a.attackFactor = 1.5; }, 1.5},
        {"boss x5 then /3", [](BattleField&, Unit& a, Unit&) { a.boss = 1; }, 5.0 / 3},
        {"value 2", [](BattleField&, Unit& a, Unit&) { a.values[2] = 1; }, 0.8},
        {"value 44 from turn 3", [](BattleField& t, Unit& a, Unit&) { a.values[44] = 50, t.damage_.turnsFought = 3; }, 1.5},
        {"value 44 before", [](BattleField& t, Unit& a, Unit&) { a.values[44] = 50, t.damage_.turnsFought = 2; }, 1.0},
        {"low HP full", [](BattleField&, Unit& a, Unit&) { a.values[31] = 200, a.hp = a.maximumHp; }, 1.0},
        {"low HP 60%", [](BattleField&, Unit& a, Unit&) { a.values[31] = 200, a.hp = 0.6 * a.maximumHp; }, 1.5},
        {"low HP 30%", [](BattleField&, Unit& a, Unit&) { a.values[31] = 200, a.hp = 0.3 * a.maximumHp; }, 2.0},
        {"low HP 10%", [](BattleField&, Unit& a, Unit&) { a.values[31] = 200, a.hp = 0.1 * a.maximumHp; }, 2.5},
        {"low HP capped", [](BattleField&, Unit& a, Unit&) { a.values[31] = 400, a.hp = 1; }, 3.0},
        {"paid back", [](BattleField&, Unit& a, Unit&) { a.values[38] = 150, a.values[120] = 9; }, 1.5},
        {"nothing to pay", [](BattleField&, Unit& a, Unit&) { a.values[38] = 150; }, 1.0},
        {"skill", [](BattleField& t, Unit& a, Unit&) { t.Skill(40, 150), a.skill = 40; }, 1.5},
        {"undefined skill", [](BattleField&, Unit& a, Unit&) { a.skill = 9999; }, 1.0},
        {"skill id out of range", [](BattleField&, Unit& a, Unit&) { a.skill = 20000; }, 1.0},
        {"floor", [](BattleField&, Unit& a, Unit&) { a.attackFactor = 0.1; }, 0.25},
        {"floor then instant", [](BattleField& t, Unit& a, Unit&) { a.attackFactor = 0.1, t.damage_.instant = 1; }, 0.5},
        {"instant then boss", [](BattleField& t, Unit& a, Unit&) { a.attackFactor = 0.1, a.boss = 1, t.damage_.instant = 1; }, 1.0 / 3},
    };
    for (Case const& c : cases) {
        // resetBattle clears the units but not damage_, so the two fields the rows change there
        // are put back by hand. The attacker and defender pointers from the previous row are
        // replaced below before use.
        field().resetBattle();
        damage_.instant = 0;
        damage_.turnsFought = 0;
        Unit& a = Enemy(60, 10);
        Unit& d = Enemy(61, 10);
        c.set(*this, a, d);
        damage_.attacker = &a;
        damage_.defender = &d;
        EXPECT_DOUBLE_EQ(damage_.computeDamage(), c.multiplier) << c.what;
    }
    // The damage taken is paid back once.
    Unit& a = *damage_.attacker;
    // This is still the attacker of the last row, a boss with factor 0.1 under instant. Its 1/3
    // times the 1.5 of value 38 gives 0.5.
    a.values[38] = 150;
    a.values[120] = 9;
    EXPECT_DOUBLE_EQ(damage_.computeDamage(), 0.5);
    // The hit consumed the stored damage, so a second one would get no bonus from value 38.
    EXPECT_EQ(a.values[120], 0);
}

TEST_F(BattleField, PartyDamageMultiplierStepByStep)
{
    // The member's class id below must match this record's 3, and the item id in slot 0 the weapon
    // record 55; through these links the class percents and the weapon kind reach the multiplier.
    UnitSettingRecord& c = *app_->settings.record(1, 3);
    c.used = 1;
    member().set(GuildMember::ClassId, 3);
    member().setSlot(0, ItemSlot{55, 0, {}, 0, 0, 0, 0});
    UnitWeaponRecord& weapon = app_->weapons.weapons[55];
    weapon.used = 1;
    // A skillType of -1 means no skill. With type 3 the spirit percent replaces the attack percent
    // rather than adding to it: 20 and 50 give 1.5, not 1.7. A defender's value 50 of 100 doubles
    // the damage, but not against a boss.
    struct Case {
        char const* what;
        int attackPercent, spiritPercent, specialtyType, specialtyPercent, weaponKind, weaponPercent, rank;
        int skillType, defenderValue50, defenderBoss, defenderId;
        double multiplier;
    } const cases[] = {
        {"plain", 0, 0, 0, 0, 0, 100, 0, -1, 0, 0, 61, 1.0},
        {"class attack", 20, 50, 0, 0, 0, 100, 0, -1, 0, 0, 61, 1.2},
        {"spirit skill", 20, 50, 0, 0, 0, 100, 0, 3, 0, 0, 61, 1.5},
        {"other skill", 20, 50, 0, 0, 0, 100, 0, 2, 0, 0, 61, 1.2},
        {"specialty 2", 0, 0, 2, 50, 2, 100, 0, -1, 0, 0, 61, 1.5},
        {"specialty 2, other weapon", 0, 0, 2, 50, 3, 100, 0, -1, 0, 0, 61, 1.0},
        {"specialty 3, kind 10", 0, 0, 3, 50, 10, 100, 0, -1, 0, 0, 61, 1.5},
        {"specialty 3, kind 12", 0, 0, 3, 50, 12, 100, 0, -1, 0, 0, 61, 1.5},
        {"specialty 3, other weapon", 0, 0, 3, 50, 11, 100, 0, -1, 0, 0, 61, 1.0},
        {"specialty 4, kind 11", 0, 0, 4, 50, 11, 100, 0, -1, 0, 0, 61, 1.5},
        {"specialty 4, kind 13", 0, 0, 4, 50, 13, 100, 0, -1, 0, 0, 61, 1.5},
        {"specialty 4, other weapon", 0, 0, 4, 50, 10, 100, 0, -1, 0, 0, 61, 1.0},
        {"specialty 5", 0, 0, 5, 50, 3, 100, 0, -1, 0, 0, 61, 1.5},
        {"specialty 5, other weapon", 0, 0, 5, 50, 2, 100, 0, -1, 0, 0, 61, 1.0},
        {"weak defender", 0, 0, 0, 0, 0, 100, 0, -1, 100, 0, 61, 2.0},
        {"weak boss", 0, 0, 0, 0, 0, 100, 0, -1, 100, 1, 61, 1.0},
        {"weapon percent", 0, 0, 0, 0, 0, 150, 0, -1, 0, 0, 61, 1.5},
        {"rank 7 on 325", 0, 0, 0, 0, 0, 100, 7, -1, 0, 0, 325, 5.0},
        {"rank 6 on 325", 0, 0, 0, 0, 0, 100, 6, -1, 0, 0, 325, 1.0},
    };
    for (Case const& k : cases) {
        // The class setting, the weapon and the member outlive the reset, so each row writes all
        // its columns, zeros included.
        field().resetBattle();
        c.attackDamage = k.attackPercent;
        c.spiritDamage = k.spiritPercent;
        c.specialtyType = k.specialtyType;
        c.specialtyDamage = k.specialtyPercent;
        weapon.kind = k.weaponKind;
        Unit& a = Party();
        // Must follow Party(), which puts the percent back to 100.
        member().set(GuildMember::WeaponDamagePercent, k.weaponPercent);
        member().set(GuildMember::WeaponRank, k.rank);
        Unit& d = Enemy(k.defenderId, 10);
        d.values[50] = k.defenderValue50;
        d.boss = static_cast<std::uint8_t>(k.defenderBoss);
        if (k.skillType >= 0) {
            Skill(40, 100).type = k.skillType;
            a.skill = 40;
        }
        damage_.attacker = &a;
        damage_.defender = &d;
        EXPECT_DOUBLE_EQ(damage_.computeDamage(), k.multiplier) << k.what;
    }
    // Specialty 1 counts no weapon but the party's aggressiveness 2.
    c.specialtyType = 1;
    // The class attack and spirit percents are still 0 from the last row, so the result shows the
    // specialty alone. Weapon kind 3 earlier matched specialty 5 only.
    c.specialtyDamage = 50;
    weapon.kind = 3;
    for (auto [aggressiveness, multiplier] : {std::pair{2, 1.5}, {1, 1.0}, {0, 1.0}}) {
        field().resetBattle();
        setPartyInt(app_->player.parties[2], partyfields::Aggressiveness, aggressiveness);
        damage_.attacker = &Party();
        damage_.defender = &Enemy(61, 10);
        EXPECT_DOUBLE_EQ(damage_.computeDamage(), multiplier) << "specialty 1, aggressiveness " << aggressiveness;
    }
}

TEST_F(BattleField, PartyAttackAndDefence)
{
    member().set(64, 100);  // attack
    member().set(88, 40);   // spirit
    member().set(GuildMember::DamageDealtBonus, 10);
    // The plain attack is 100 + 20 + 10 = 130, and policy 2 raises it by a tenth to 143.
    struct {
        char const* what;
        int bonus, skillKind, policy;
        double attack;
    } const cases[] = {{"plain", 20, -1, 0, 130},         {"spirit skill", 20, 3, 0, 205},
                       {"other skill", 20, 1, 0, 242.5},  {"policy 2", 20, -1, 2, 143},
                       {"no negative bonus", -5, 3, 0, 160}};
    for (auto const& c : cases) {
        field().resetBattle();
        member().set(868, c.bonus);
        setPartyInt(app_->player.parties[2], partyfields::Policy, c.policy);
        Unit& a = Party();
        if (c.skillKind >= 0) {
            Skill(40, 100).kind = c.skillKind;
            a.skill = 40;
        }
        damage_.attacker = &a;
        EXPECT_DOUBLE_EQ(damage_.attackValue(), c.attack) << c.what;
    }
    // The last case's unit is still on the field, as no reset has come since, and now becomes the
    // defender.
    Unit& a = *damage_.attacker;
    Unit& e = Enemy(61, 10);
    member().set(GuildMember::DamageTakenBonus, 30);
    member().set(GuildMember::FinalDamagePercent, 50);
    a.values[30] = 10;
    e.values[36] = 50;
    damage_.attacker = &e;
    damage_.defender = &a;
    // The member's 30 and the unit's value 30 add up to 40, and the attacker's value 36 of 50
    // percent halves that to 20.
    EXPECT_DOUBLE_EQ(damage_.defenceValue(), 20);
    EXPECT_DOUBLE_EQ(damage_.computeDamage(), 0.5);  // less the defender's final-damage share
    damage_.attacker = &a;
    damage_.defender = &e;
    e.values[30] = 10;
    // An enemy has no member bonus, so its value 30 counts alone, and this attacker has no value
    // 36 to reduce it.
    EXPECT_DOUBLE_EQ(damage_.defenceValue(), 10);
}

TEST_F(BattleField, OneHitDrawsInOrder)
{
    Unit& a = Enemy(60, 10);  // attack 18.5
    // Value 6 costs the attacker one extra draw of R(100) ahead of the spread.
    a.values[6] = 1;
    Unit& d = Party();
    UnitSkillRecord& skill = Skill(40, 100);
    skill.status = 4;
    app_->skills.effects[4] = UnitSkillEffectRecord{4, "麻痺", 1, 100, 2, 5};
    a.skill = 40;
    damage_.attacker = &a;
    damage_.defender = &d;
    std::vector<int> popups;
    // Each popup adds two numbers, its value and its colour, so a size of 2 further down means
    // exactly one popup.
    damage_.sink.popup = [&](int, int, int value, int colour) { popups.push_back(value), popups.push_back(colour); };
    // Attached only now, so that nothing drawn while setting up the units is recorded.
    setGameRandomLog(&draws_);
    damage_.resolve();
    setGameRandomLog(nullptr);
    // value 6, the spread, the critical, evasion steps 2-5, 7-9, the popup, one particle, the status.
    ASSERT_GE(draws_.size(), 2u);
    // The spread's bound is taken from the log itself, as it follows from the attack and defence;
    // the size check above guards that read. The eight 20s are two scatters of four, and the
    // closing 3 picks a duration from 2 to 5, since R(3) includes both 0 and 3.
    std::vector<int> const expected = {100,     draws_[1], 100, 100, 100, 100, 100, 100, 100, 100,
                                       20,      20,        20,  20,  20,  20,  20,  20,  100, 3};
    EXPECT_EQ(draws_, expected);
    ASSERT_EQ(popups.size(), 2u);
    EXPECT_EQ(popups[1], 0);
    EXPECT_EQ(d.hp, 100 - popups[0]);
    // Value 120 keeps the damage just taken, which value 38 can later pay back.
    EXPECT_EQ(d.values[120], popups[0]);
    EXPECT_GE(d.values[4], 2);
    EXPECT_LE(d.values[4], 5);
    EXPECT_EQ(member().get(GuildMember::Defences), 1);
    EXPECT_EQ(LogLine(0), "に麻痺が追加！");
    EXPECT_EQ(LogLine(1), "は" + std::to_string(popups[0]) + "のダメージを受けた！");
}

TEST_F(BattleField, PlainHitAgainstAnEnemyDealsTheSpread)
{
    Unit& a = Enemy(60, 10);  // 18.5: f = 18, d = 16 + R(1)
    Unit& d = Enemy(61, 10);
    damage_.attacker = &a;
    damage_.defender = &d;
    damage_.turnsFought = 0;
    setGameRandomLog(&draws_);
    damage_.resolve();
    ASSERT_FALSE(draws_.empty());
    // A bound of 1 leaves two outcomes, 0 and 1, hence the 16 or 17 below.
    EXPECT_EQ(draws_[0], 1);
    double const dealt = d.maximumHp - d.hp;
    EXPECT_TRUE(dealt == 16 || dealt == 17) << dealt;
    EXPECT_EQ(LogLine(0), "に" + std::to_string(static_cast<int>(dealt)) + "のダメージ！");
    // A floor of turns fought / 5, and a defender already down takes nothing and draws nothing.
    damage_.turnsFought = 150;
    double const before = d.hp;
    damage_.resolve();
    // 150 / 5 = 30 replaces the weaker 16 or 17, and the enemy's 172 HP leave room for the full
    // amount.
    EXPECT_EQ(before - d.hp, 30);
    d.hp = 0;
    draws_.clear();
    damage_.resolve();
    EXPECT_TRUE(draws_.empty());
}

TEST_F(BattleField, FixedTicksAndHeals)
{
    Unit& d = Party();
    // Mode 0 takes HP and mode 1 gives it. A blow of 500 stops the HP at 0 while the log names the
    // full 500; a heal of 30 from 80 stops at the maximum of 100.
    struct {
        int mode;
        int amount;
        double hpAfter;
        char const* line;
    } const cases[] = {{0, 3, 97, "は3のダメージを受けた！"},
                       {0, 0, 100, "はダメージを受けなかった！"},
                       {0, 500, 0, "は500のダメージを受けた！"},
                       {1, 30, 100, "に30のダメージ！"}};
    for (auto const& c : cases) {
        d.hp = c.mode == 1 ? 80 : 100;
        // Resets the context of the previous row, so it has to come before the fields set below.
        damage_.resetContext();
        damage_.defender = &d;
        damage_.attacker = &d;
        damage_.fixed = 1;
        damage_.fixedAmount = c.amount;
        damage_.mode = c.mode;
        damage_.particles = 0;
        damage_.soundEffect = 0;
        draws_.clear();
        setGameRandomLog(&draws_);
        damage_.resolve();
        setGameRandomLog(nullptr);
        EXPECT_EQ(d.hp, c.hpAfter) << c.amount;
        // A fixed amount skips the spread, critical and evasion draws. With no particles only the
        // popup's four scatter draws remain, and they happen even when the amount is 0.
        EXPECT_EQ(draws_, (std::vector<int>{20, 20, 20, 20})) << c.amount;
        EXPECT_EQ(LogLine(0), c.line);
    }
}

TEST_F(BattleField, CriticalHitsTripleAndBurst)
{
    Unit& a = Enemy(60, 10);
    Unit& d = Enemy(61, 100);
    // Far more HP than a hit can take, so that the damage dealt is not cut short by the defender's
    // HP.
    d.maximumHp = 100000;
    damage_.attacker = &a;
    damage_.defender = &d;
    damage_.criticalBase = 5.0;
    // The chance is capped at 0.7, however large the base.
    EXPECT_DOUBLE_EQ(damage_.criticalChance(), 0.7);
    std::vector<double> scales;
    damage_.sink.particle = [&](int, int, int, int, double scale, int) { scales.push_back(scale); };
    // A critical cannot be forced, so seeds are tried until one hit throws three particles. HP and
    // scales are renewed for each try, and the checks below see that hit alone.
    for (std::uint32_t seed = 1; seed < 50; ++seed) {
        ovkit::SeedRandom(seed);
        scales.clear();
        d.hp = d.maximumHp;
        damage_.resolve();
        if (scales.size() == 3) {
            break;
        }
    }
    ASSERT_EQ(scales, (std::vector<double>{1.25, 1.25, 1.25}));
    double const dealt = d.maximumHp - d.hp;
    // Three times the plain 16 or 17.
    EXPECT_TRUE(dealt == 48 || dealt == 51) << dealt;
    EXPECT_EQ(app_->logs.logs[MessageLogSet::BattleLog].lines[1].head, "クリティカルヒット！");
}

TEST_F(BattleField, MissesStillLetTheStatusLand)
{
    Unit& a = Enemy(60, 10);
    Unit& d = Enemy(61, 10);
    a.accuracy = 0.0;  // every hit misses
    Skill(40, 100).status = 3;
    app_->skills.effects[3] = UnitSkillEffectRecord{3, "毒", 1, 100, 4, 4};
    a.skill = 40;
    damage_.attacker = &a;
    damage_.defender = &d;
    damage_.resolve();
    // The miss costs no HP, yet the status is rolled on its own: a chance of 100 and equal bounds
    // of 4 make it land for exactly 4.
    EXPECT_EQ(d.hp, d.maximumHp);
    EXPECT_EQ(d.values[3], 4);
    EXPECT_EQ(LogLine(1), "にダメージを与えられない！");
    EXPECT_EQ(LogLine(0), "に毒が追加！");
    damage_.evasionBase = 3.0;
    // Unlike the critical chance, evasion is not capped.
    EXPECT_DOUBLE_EQ(damage_.evasionChance(), 3.0);
}

TEST_F(BattleField, AHinderedAimStillHits)
{
    Unit& a = Enemy(60, 10);
    Unit& d = Enemy(61, 10);
    a.values[8] = 1;
    a.accuracy = 0.0;  // would miss, were the hindrance a miss
    damage_.attacker = &a;
    damage_.defender = &d;
    int hindered = 0;
    for (std::uint32_t seed = 1; seed < 40; ++seed) {
        ovkit::SeedRandom(seed);
        d.hp = d.maximumHp;
        damage_.resolve();
        // The hindrance is logged before the damage, so it sits one line below the newest.
        if (app_->logs.logs[MessageLogSet::BattleLog].lines[1].tail == "の命中が妨害！") {
            ++hindered;
            EXPECT_LT(d.hp, d.maximumHp);
            EXPECT_EQ(app_->logs.logs[MessageLogSet::BattleLog].lines[1].head, "unit60");
        } else {
            EXPECT_EQ(d.hp, d.maximumHp);
        }
    }
    // Without this the loop would also pass if no seed ever triggered the hindrance.
    EXPECT_GT(hindered, 0);
}

TEST_F(BattleField, StatisticsStopAtTheCap)
{
    Unit& a = Enemy(60, 10);
    Unit& d = Party();
    member().set(GuildMember::Defences, 999999);
    member().set(GuildMember::KnockOuts, 5);
    damage_.attacker = &a;
    damage_.defender = &d;
    damage_.fixed = 1;
    // More than the member's 100 HP, so the hit also counts as a knock-out, taking that count from
    // 5 to 6 while the defences stay at their cap.
    damage_.fixedAmount = 1000;
    damage_.resolve();
    EXPECT_EQ(member().get(GuildMember::Defences), 999999);
    EXPECT_EQ(member().get(GuildMember::KnockOuts), 6);
    EXPECT_EQ(d.hp, 0);
}

}  // namespace
