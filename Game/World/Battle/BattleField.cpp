// The battle field's operations: the object slots reset, the id pools, units
// put on the field from their records and members, and the arcana names.
#include "BattleField.h"

#include <cstring>

#include "GuildMember.h"
#include "UnitTables.h"
#include "WorldMath.h"

// Prepares the slots of a battle, lends out their ids and fills a unit slot from its record.
// resetBattle() has to run before spawnUnit(), because it fills the pool the slot id comes from.
// The spawn sets side and unit id first, since computeUnitStats() chooses by them between the
// member's accuracy and the enemy formulas. A refused spawn is reported as -1. The name lookup and
// the boss HP rule stand apart from this path.
void BattleIdPool::reset(int count)
{
    free_.clear();
    inUse_.clear();
    for (int id = 0; id < count; ++id) {
        free_.push_back(id);
    }
}

int BattleIdPool::take()
{
    if (free_.empty()) {
        return -1;
    }
    // Ids leave from the front, so after a reset they are given out as 0, 1, 2 and so on.
    int const id = free_.front();
    free_.erase(free_.begin());
    inUse_.push_back(id);
    return id;
}

void GadgetBattleUnitBattleObjectBase::resetCommon()
{
    inUse = 0;
    second = 0;
    std::memset(common, 0, sizeof common);
}

void GadgetBattleUnitBattleObjectUnit::reset()
{
    resetCommon();
    side = 0;
    unitId = 0;
    gauge = 0;
    level = 0;
    hp = 0;
    maximumHp = 0;
    mp = 0;
    maximumMp = 0;
    downSound = 0;
    onField = 0;
    down = 0;
}

void GadgetBattleUnitBattleObjectUnit::prepareTurn()
{
    onField = 1;
    down = 0;
    // From here on the maximum is not 0, so a share of HP can be divided by it.
    if (maximumHp == 0) {
        maximumHp = 1;
    }
}

void GadgetBattleUnitBattleObjectItem::reset()
{
    resetCommon();
    std::memset(state, 0, sizeof state);
}

void GadgetBattleUnitBattleObjectAttackEffect::reset() { resetCommon(); }

void GadgetBattleUnit::resetBattle()
{
    std::memset(counters, 0, sizeof counters);
    unitPool.reset(FieldUnitCount);
    effectPool.reset(AttackEffectCount);
    for (auto& unit : fieldUnits) {
        unit.reset();
    }
    for (auto& item : fieldItems) {
        item.reset();
    }
    for (auto& effect : attackEffects) {
        effect.reset();
        // reset() clears only the common part, so this field is zeroed separately.
        effect.extra = 0;
    }
    fieldList.clear();
    fieldFactor = 1.0;
}

int GadgetBattleUnit::spawnUnit(int unitId, int side, int level, double factor)
{
    // Ids below 1 name no unit; a party unit's id must also name a member.
    if (unitId < 1 || unitId >= UnitCount || units[unitId].used == 0) {
        return -1;
    }
    if (side == GadgetBattleUnitBattleObjectUnit::PartySide && unitId >= GuildMemberCount) {
        return -1;
    }
    // Taken only after the checks above, so that a refused unit does not use up an id.
    int const slot = unitPool.take();
    if (slot < 0 || slot >= FieldUnitCount) {
        return -1;
    }
    GadgetBattleUnitBattleObjectUnit& unit = fieldUnits[slot];
    unit.side = static_cast<std::uint8_t>(side);
    unit.slotId = slot;
    unit.unitId = unitId;
    unit.level = level;
    unit.cardExtents[0] = 20;
    unit.cardExtents[1] = 20;
    unit.onField = 0;
    unit.down = 0;
    unit.boss = 0;
    unit.skill = 0;
    unit.skillLevel = 0;
    copyUnitStats(unit, unitId);
    computeUnitStats(unit, level, factor);
    // computeUnitStats() sets no maximum for a party unit, so right after resetBattle() such a
    // unit gets 0 HP here.
    unit.hp = unit.maximumHp;
    return slot;
}

void GadgetBattleUnit::copyUnitStats(GadgetBattleUnitBattleObjectUnit& unit, int unitId) const
{
    if (unitId < 0 || unitId >= UnitCount) {
        return;
    }
    unit.character = units[unitId].character;
    unit.name = units[unitId].name;
}

void GadgetBattleUnit::computeUnitStats(GadgetBattleUnitBattleObjectUnit& unit, int level, double factor) const
{
    unit.attackFactor = 1.0;
    unit.speedBase = 1.0;
    unit.experienceFactor = 1.0;
    unit.values[GadgetBattleUnitBattleObjectUnit::DamageTaken] = 0;
    unit.skill = 0;
    unit.attackName.clear();
    if (unit.isParty()) {
        int const m = unit.unitId;
        // Without a player record or a valid member number the accuracy falls to 0 instead of
        // reading outside the members.
        bool const member = links.player != nullptr && m > 0 && m < GuildMemberCount;
        unit.accuracy = member ? guildMemberInt(*links.player, m, GuildMember::AccuracyPercent) / 100.0 : 0.0;
        unit.downSound = 2;
    } else if (unit.unitId > 0 && unit.unitId < UnitCount) {
        UnitRecord const& record = units[unit.unitId];
        unit.experienceFactor = record.experienceFactor;
        unit.attackFactor = record.attackFactor;
        // Level 15 with factor 1 gives 20 * 11.5 = 230, and an hpFactor of 1.5 then makes 345. An
        // hpFactor of 0 or less leaves the 230 as it is.
        unit.maximumHp = cutToInt((level + 5.0) * 11.5 * factor);
        if (record.hpFactor > 0) {
            unit.maximumHp = cutToInt(unit.maximumHp * record.hpFactor);
        }
        unit.speedBase = record.speedFactor * 4.0;
        unit.accuracy = 0.9;
        unit.downSound = 4;
        unit.enemySkill = record.enemySkill;
    }
    // The timed statuses live in these values too, so a slot used again starts without them.
    std::memset(unit.values, 0, sizeof(std::int32_t) * GadgetBattleUnitBattleObjectUnit::ValueCount);
}

GadgetBattleUnitBattleObjectUnit* GadgetBattleUnit::fieldUnit(int slot)
{
    return slot >= 0 && slot < FieldUnitCount ? &fieldUnits[slot] : nullptr;
}

std::string GadgetBattleUnit::arcanaName(int unitId, int slot) const
{
    static char const* const names[22] = {"愚者", "魔術師", "女教皇", "女帝", "皇帝", "法王", "恋愛", "戦車",
                                           "剛毅", "隠者", "運命", "正義", "刑死者", "死神", "節制", "悪魔",
                                           "塔",   "星",     "月",     "太陽", "審判", "世界"};
    if (unitId < 0 || unitId >= UnitCount || slot < 0 || slot > 3) {
        return "";
    }
    // The stored value counts from 1: 8 gives names[7], 戦車, while 0 or a value above 22 gives an
    // empty name.
    int const value = units[unitId].arcana[slot];
    return value >= 1 && value <= 22 ? names[value - 1] : "";
}

int bossMaximumHp(int unitId, int maximumHp, int floor)
{
    double const kind = unitId < 110 ? 60 : unitId == 325 ? 45 : 18;
    int const scaled = cutToInt(maximumHp * kind);
    // The depth adds a quarter for each 20 floors, in proportion between them. Unit 50 with 100 HP
    // on floor 40 gets 100 * 60 = 6000, then times 1.5, so 9000.
    return cutToInt((floor / 20.0 * 0.25 + 1) * scaled);
}
