// Loaders of the weapon tables and the item-slot formulas.
#include "WeaponTables.h"

#include <climits>
#include <cstring>

#include "TableReader.h"
#include "WorldMath.h"

// Fills the kind, weapon and material tables from text files and turns an item slot into the
// numbers used for battle and display. load has to run first, since the formulas read the arrays
// it fills. A formula looks up the slot's weapon record with item, then that record's kind with
// kindOf; ids outside the tables fall back to record 0, so neither needs a null test. Many results
// grow with rank and with the mastery ratio, experience divided by masteryExperienceNeeded, and
// cutToInt turns the double into the returned integer.
int UnitWeaponTable::load(GadgetFilePlayer* playerRecord)
{
    player = playerRecord;
    clearUsedFlags(kinds);
    // The row handler indexes the array with row.id unchecked, so the id limits passed here must
    // stay in step with the array's size.
    int accepted = readTable("data\\event\\unitweapon_kb.txt", 0, KindCount - 1, [&](TableRow const& row) {
        WeaponKindRecord& r = kinds[row.id];
        r.used = 1;
        r.name = row.text(1);
        r.secondText = row.text(2);
        // The file holds percentages: 150 becomes the factor 1.5.
        r.damageFactor = row.real(3) / 100;
        r.accuracyFactor = row.real(4) / 100;
        r.criticalFactor = row.real(5) / 100;
        r.speed = row.real(6);
        r.style = row.integer(7);
        for (std::size_t i = 0; i < 18; ++i) {
            r.attributes[i] = row.flag(8 + i);
        }
        for (std::size_t i = 0; i < 4; ++i) {
            r.places[i] = row.flag(26 + i);
        }
        return true;
    });
    clearUsedFlags(weapons);
    accepted += readTable("data\\event\\unitweapon.txt", 0, WeaponCount - 1, [&](TableRow const& row) {
        UnitWeaponRecord& r = weapons[row.id];
        r.used = 1;
        r.kind = row.integer(1);
        r.name = row.text(2);
        for (std::size_t i = 0; i < 4; ++i) {
            r.rates[i] = row.real(3 + i) / 100;
        }
        r.rank = row.integer(7);
        r.ability = row.integer(8);
        r.masteredAbility = row.integer(9);
        for (std::size_t i = 0; i < 7; ++i) {
            // Material and count columns alternate: ids in 10, 12 up to 22, counts in 11, 13 up to
            // 23, which leaves 24 for the quest.
            r.materials[i] = row.integer(10 + i * 2);
            r.counts[i] = row.integer(11 + i * 2);
        }
        r.requiredQuest = row.integer(24);
        return true;
    });
    clearUsedFlags(materials);
    accepted += readTable("data\\event\\unitweapon_material.txt", 1, MaterialCount - 1, [&](TableRow const& row) {
        WeaponMaterialRecord& r = materials[row.id];
        r.used = 1;
        r.name = row.text(1);
        row.lines(2, r.description, 3);
        r.rank = row.integer(3);
        r.attribute = row.integer(4);
        r.findCode = row.integer(5);
        r.rarity = row.integer(6);
        r.quest = row.integer(7);
        return true;
    });
    return accepted;
}

UnitWeaponRecord const& UnitWeaponTable::item(int itemId) const
{
    return itemId >= 0 && itemId < WeaponCount ? weapons[itemId] : weapons[0];
}

WeaponKindRecord const& UnitWeaponTable::kindOf(UnitWeaponRecord const& record) const
{
    return record.kind >= 0 && record.kind < KindCount ? kinds[record.kind] : kinds[0];
}

// The need is (rank + 1) to the fourth power times 100, and five times that for a rank 7 weapon:
// 25,600 at rank 3, 2,048,000 for a rank 7 weapon. An unused record gives 0, which the callers
// take as impossible to master.
int UnitWeaponTable::masteryExperienceNeeded(int itemId) const
{
    UnitWeaponRecord const& record = item(itemId);
    if (record.used == 0) {
        return 0;
    }
    // In 64 bits: the fourth power of a high rank overflows 32.
    long long step = static_cast<long long>(record.rank) + 1;
    // Keeps the product below at 10 to the 14th or less, well inside 64 bits, even for a wild
    // rank; the return then caps it at INT_MAX.
    if (step > 1000 || step < -1000) {
        step = 1000;
    }
    long long needed = step * step * step * step * 100;
    if (record.rank == 7 && isWeaponKind(record)) {
        needed *= 5;
    }
    return needed > INT_MAX ? INT_MAX : static_cast<int>(needed);
}

// Runs from 0 to 1; 12,800 experience on a rank 3 item gives 0.5. The early return also keeps a
// need of 0 out of the division.
double UnitWeaponTable::masteryRatio(ItemSlot const& slot) const
{
    int const needed = masteryExperienceNeeded(slot.itemId);
    if (needed < 1) {
        return 0;
    }
    double const ratio = static_cast<double>(slot.experience) / needed;
    return ratio < 0 ? 0 : ratio > 1 ? 1 : ratio;
}

bool UnitWeaponTable::isMastered(ItemSlot const& slot) const
{
    int const needed = masteryExperienceNeeded(slot.itemId);
    return needed >= 1 && static_cast<double>(slot.experience) / needed >= 1;
}

// Adds the slot's own experience to the need divided by 1.9. The extra division by 5 cancels the
// fivefold need of rank 7 weapons. A rank 3 item with 1,000 experience yields 14,473.
int UnitWeaponTable::synthesisExperience(ItemSlot const& slot) const
{
    UnitWeaponRecord const& record = item(slot.itemId);
    double const needed = masteryExperienceNeeded(slot.itemId);
    if (record.rank == 7 && isWeaponKind(record)) {
        return cutToInt(slot.experience + needed / 1.9 / 5);
    }
    return cutToInt(slot.experience + needed / 1.9);
}

// Any positive enhancement adds the same 20, and it is added before the mastery factor, so it is
// multiplied too. Rank 3, mastered and enhanced: 70 + 20 + 20 = 110, times 1.5 is 165.
int UnitWeaponTable::basePower(ItemSlot const& slot) const
{
    int const rank = item(slot.itemId).rank;
    double const ratio = masteryRatio(slot);
    double const b = rank * 20.0 + 10;
    int power = rank == 6 ? cutToInt(ratio * 50 + b) : rank == 7 ? cutToInt(ratio * 100 + 50 + b) : cutToInt(ratio * 20 + b);
    if (slot.enhancement > 0) {
        power += 20;
    }
    if (isMastered(slot)) {
        power = cutToInt(power * 1.5);
    }
    return power;
}

int UnitWeaponTable::damageDealtBonus(ItemSlot const& slot) const
{
    UnitWeaponRecord const& record = item(slot.itemId);
    if (slot.itemId == 0) {
        return 0;
    }
    // These two kinds give a flat two points per rank and must be tested before the weapon test,
    // which could otherwise send them to 0.
    if (record.kind == 20 || record.kind == 24) {
        return record.rank * 2;
    }
    if (!isWeaponKind(record)) {
        return 0;
    }
    return cutToInt(basePower(slot) * kindOf(record).damageFactor);
}

int UnitWeaponTable::damagePercent(ItemSlot const& slot, int flag) const
{
    if (slot.itemId == 0) {
        return flag != 0 ? 100 : 0;
    }
    UnitWeaponRecord const& record = item(slot.itemId);
    if (!isWeaponKind(record)) {
        return 0;
    }
    // Unlike basePower, this counts the enhancement level itself, a quarter per level. Rank 3 at
    // level 2 with a damage factor of 1 gives 150 * 1.5 = 225, and 247 once mastered.
    double const e = (record.rank * 25.0 + 75) * kindOf(record).damageFactor * (slot.enhancement * 0.25 + 1);
    return masteryRatio(slot) >= 1 ? cutToInt(e * 1.1) : cutToInt(e);
}

int UnitWeaponTable::damageTakenBonus(ItemSlot const& slot) const
{
    if (slot.itemId == 0) {
        return 0;
    }
    UnitWeaponRecord const& record = item(slot.itemId);
    int const rank = record.rank;
    double const ratio = masteryRatio(slot);
    double const c = rank < 1 ? 5 : rank * 15.0;
    // Rank 7 starts from the same 90 as rank 6 but gains up to 57.5 by mastery instead of 28.75.
    double const d = rank < 6 ? ratio * 10 * 1.15 + c : rank == 6 ? ratio * 10 * 1.15 * 2.5 + c : ratio * 10 * 1.15 * 5 + (c - 15);
    // Five points are held back until mastery. Rank 3 at half mastery: 45 + 5.75 is cut to 50,
    // then drops to 45.
    int g = isMastered(slot) ? cutToInt(d) : cutToInt(d) - 5;
    if (slot.enhancement > 0) {
        g += 10;
        if (ratio >= 1) {
            g += 6;
        }
    }
    int const kind = record.kind;
    // These kinds keep six tenths whatever their place flags say; of the others, weapon kinds get
    // 0 and the rest four tenths.
    if (kind == 16 || kind == 17 || kind == 18 || kind == 27) {
        return cutToInt(g * 0.6);
    }
    return isWeaponKind(record) ? 0 : cutToInt(g * 0.4);
}

int UnitWeaponTable::speedBonus(ItemSlot const& slot) const
{
    return slot.itemId == 0 ? 0 : cutToInt(kindOf(item(slot.itemId)).speed);
}

int UnitWeaponTable::criticalPercent(ItemSlot const& slot) const
{
    UnitWeaponRecord const& record = item(slot.itemId);
    if (record.kind == 20 || record.kind == 27) {
        return 5;
    }
    return slot.itemId == 0 ? 0 : cutToInt(kindOf(record).criticalFactor * 100);
}

int UnitWeaponTable::grazePercent(ItemSlot const& slot) const
{
    int const kind = item(slot.itemId).kind;
    return kind == 16 || kind == 21 ? 10 : 0;
}

namespace {

// The mastery share of the HP and MP bonuses, doubled at rank 6 and tripled at 7.
double RankedShare(double ratio, int rank)
{
    // At half mastery the share is 10, so rank 6 gets 20 and rank 7 gets 30.
    double const share = ratio * 20;
    return rank == 6 ? share * 2 : rank == 7 ? share * 3 : share;
}

}  // namespace

int UnitWeaponTable::hpBonus(ItemSlot const& slot) const
{
    UnitWeaponRecord const& record = item(slot.itemId);
    if (record.kind != 22) {
        return 0;
    }
    double const ratio = masteryRatio(slot);
    // Mastery counts twice for HP, here and through RankedShare. Rank 3 mastered: 90 + 20 = 110,
    // times 0.75 is cut to 82.
    int const t1 = cutToInt(ratio * 20 + (record.rank * 20.0 + 10));
    return cutToInt(cutToInt(RankedShare(ratio, record.rank) + t1) * 1.5 * 0.5);
}

int UnitWeaponTable::mpBonus(ItemSlot const& slot) const
{
    UnitWeaponRecord const& record = item(slot.itemId);
    if (record.kind != 23) {
        return 0;
    }
    // Mastery counts once here: rank 3 mastered gives 20 + 60 + 10 = 90, halved to 45.
    return cutToInt(cutToInt(RankedShare(masteryRatio(slot), record.rank) + record.rank * 20.0 + 10) * 0.5);
}

int UnitWeaponTable::accuracyPercent(ItemSlot const& slot, int flag) const
{
    // With the flag set, an empty slot goes on to the tests below with record 0.
    if (slot.itemId == 0 && flag == 0) {
        return 100;
    }
    UnitWeaponRecord const& record = item(slot.itemId);
    if (record.kind == 17 || record.kind == 24) {
        return 10;
    }
    return isWeaponKind(record) ? cutToInt(kindOf(record).accuracyFactor * 100) : 0;
}

int UnitWeaponTable::finalDamagePercent(ItemSlot const& slot) const
{
    int const kind = item(slot.itemId).kind;
    return kind == 18 || kind == 25 ? 15 : 0;
}

int UnitWeaponTable::slotAbility(ItemSlot const& slot, int flag) const
{
    if (slot.itemId == 0) {
        return 0;
    }
    UnitWeaponRecord const& record = item(slot.itemId);
    // The mastered ability replaces the plain one only when the caller sets the flag and the ratio
    // has reached 1.
    return flag != 0 && masteryRatio(slot) >= 1 ? record.masteredAbility : record.ability;
}

std::string UnitWeaponTable::slotName(ItemSlot const& slot) const
{
    if (slot.ownNameFlag != 0) {
        // The name may fill all 23 bytes without a terminator, so its length is bounded by the
        // field.
        return std::string(slot.ownName, strnlen(slot.ownName, sizeof slot.ownName));
    }
    return item(slot.itemId).name;
}

char const* UnitWeaponTable::rankLetter(ItemSlot const& slot) const
{
    static char const* const plain[8] = {"Ｆ", "Ｅ", "Ｄ", "Ｃ", "Ｂ", "Ａ", "Ex", "Ｓ"};
    static char const* const enhanced[8] = {"F+", "E+", "D+", "C+", "B+", "A+", "Ex+", "S+"};
    int const rank = item(slot.itemId).rank;
    // The range test must come before the lookup, as both arrays hold just ranks 0 to 7.
    if (slot.itemId == 0 || rank < 0 || rank > 7) {
        return "";
    }
    return slot.enhancement > 0 ? enhanced[rank] : plain[rank];
}
