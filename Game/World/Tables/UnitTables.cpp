// Loaders and formulas of the unit tables.
#include "UnitTables.h"

#include "GameRecords.h"
#include "TableReader.h"
#include "WorldMath.h"

// Fills the unit tables from text files under data\event and answers the lookups and formulas
// built on them. Each load gives readTable an id range and a lambda that copies columns into the
// record the row selects, so the range check protects the array index. A repeated id overwrites
// the earlier row yet counts again in the returned total. The lookups check their ids themselves
// and fall back to a null pointer, zero, an empty name or record 0. Class lookups by member also
// need the player record that the settings load keeps.
int UnitSealTable::load()
{
    // Only the flag is cleared: a record whose row is gone keeps its other fields from an earlier
    // load, so used has to be tested before they are trusted.
    clearUsedFlags(records);
    return readTable("data\\event\\unitseal.txt", 1, Count - 1, [&](TableRow const& row) {
        UnitSealRecord& r = records[row.id];
        r.id = row.id;
        r.used = 1;
        r.name = row.text(1);
        for (std::size_t i = 0; i < 7; ++i) {
            r.values[i] = row.integer(2 + i);
        }
        r.recallCost = row.integer(9);
        return true;
    });
}

namespace {

// Where each kind's table lies in the holder (kinds 4, 1, 3, 5, 2 in this order).
constexpr int slotOfKind[UnitSettingTable::KindCount + 1] = {-1, 1, 4, 2, 0, 3};

}  // namespace

UnitSettingRecord* UnitSettingTable::record(int kind, int id)
{
    if (kind < 1 || kind > KindCount || id < 0 || id >= Count) {
        return nullptr;
    }
    // Kind 2, for example, lies in tables[4]. Entry 0 of slotOfKind is -1 and must not be used as
    // an index; the kind check above rules it out.
    return &tables[slotOfKind[kind]][id];
}

// Reads the class id from the player record on every call, so a changed class shows at once. It
// does not test used: an id in range without a row returns that undefined record.
UnitSettingRecord const& UnitSettingTable::memberClass(int member) const
{
    UnitSettingRecord const* classes = tables[slotOfKind[1]];
    if (player == nullptr || member < 0 || member >= GuildMemberCount) {
        return classes[0];
    }
    std::int32_t const id = guildMemberInt(*player, member, GuildMemberClassOffset);
    return id >= 0 && id < Count ? classes[id] : classes[0];
}

char const* UnitSettingTable::specialtyName(int type)
{
    static char const* const names[6] = {"", "ヒャッハー", "ナックル装備", "兵器/ドリル装備", "銃/弓装備", "刀装備"};
    return type >= 1 && type <= 5 ? names[type] : names[0];
}

int UnitSettingTable::load(GadgetFilePlayer const* playerRecord)
{
    player = playerRecord;
    for (auto& table : tables) {
        clearUsedFlags(table);
    }
    // Column 0 is the kind; the id stands in column 1.
    return readTable("data\\event\\unitsetting.txt", 1, KindCount, [&](TableRow const& row) {
        // Without the number test, a row with a blank column 1 would read as id 0 and overwrite
        // the record that memberClass falls back to. Refused rows are not counted.
        UnitSettingRecord* r = tableFieldHasNumber(row.text(1)) ? record(row.id, row.integer(1)) : nullptr;
        if (r == nullptr) {
            return false;
        }
        r->used = 1;
        r->id = row.integer(1);
        r->name = row.text(2);
        row.lines(3, r->description, 3);
        for (std::size_t i = 0; i < 6; ++i) {
            r->statMinimum[i] = row.integer(4 + i);
        }
        r->rank = row.integer(10);
        r->memberLimit = row.integer(11);
        r->requiredAttribute = row.integer(12);
        r->classEvent = row.integer(13);
        r->targetWeight = row.integer(14);
        r->attackDamage = row.integer(15);
        r->hpBonus = row.integer(16);
        r->evasion = row.integer(17);
        r->speed = row.integer(18);
        r->trapBonus = row.integer(19);
        r->partyRecovery = row.integer(20);
        r->partyCritical = row.integer(21);
        r->partyEvasion = row.integer(22);
        r->critical = row.integer(23);
        r->partyHeal = row.integer(24);
        r->mpRegeneration = row.integer(25);
        r->spiritDamage = row.integer(26);
        r->value27 = row.integer(27);
        r->specialtyDamage = row.integer(28);
        r->developmentBonus = row.integer(29);
        r->specialtyType = row.integer(30);
        r->reservedUnit = row.integer(31);
        for (std::size_t i = 0; i < 3; ++i) {
            r->unlockValues[i] = row.integer(32 + i);
        }
        return true;
    });
}

int UnitSkillTable::load()
{
    clearUsedFlags(skills);
    // Id 0 is accepted as a row here, although definedSkill treats 0 as no skill.
    int accepted = readTable("data\\event\\unitskill.txt", 0, SkillCount - 1, [&](TableRow const& row) {
        UnitSkillRecord& r = skills[row.id];
        r.id = row.id;
        r.used = 1;
        r.kind = row.integer(1);
        r.name = row.text(2);
        r.upgradedName = row.text(3);
        row.lines(4, r.description, 3);
        for (std::size_t i = 0; i < 5; ++i) {
            r.classes[i] = row.integer(5 + i);
        }
        r.pointCost = row.integer(10);
        r.mpBase = row.integer(11);
        r.requiredAttribute = row.integer(12);
        r.type = row.integer(13);
        r.effectIndex = row.integer(14);
        r.valueAtLevel0 = row.integer(15);
        r.valueAtLevel8 = row.integer(16);
        r.minimumRank = row.integer(17);
        r.accuracy = row.integer(18);
        r.pattern = row.integer(19);
        r.attackCount = row.integer(20);
        r.speed = row.integer(21);
        r.status = row.integer(22);
        r.icon = row.integer(23);
        return true;
    });
    clearUsedFlags(targets);
    // The three files fill separate arrays with their own id ranges, and their accepted rows add
    // up to one total.
    accepted += readTable("data\\event\\unitskilltarget.txt", 0, TargetCount - 1, [&](TableRow const& row) {
        UnitSkillTargetRecord& r = targets[row.id];
        r.id = row.id;
        r.name = row.text(1);
        r.secondText = row.text(2);
        r.used = 1;
        return true;
    });
    clearUsedFlags(effects);
    accepted += readTable("data\\event\\unitskilleffect.txt", 0, EffectCount - 1, [&](TableRow const& row) {
        UnitSkillEffectRecord& r = effects[row.id];
        r.id = row.id;
        r.name = row.text(1);
        r.used = 1;
        r.chance = row.integer(2);
        r.minimum = row.integer(3);
        r.maximum = row.integer(4);
        return true;
    });
    return accepted;
}

// The cost grows linearly with each input: half a share per base point above 1, a fifth per unit
// level, a quarter per skill level. Base 3, level 20 and skill level 4 give 2 x 4 x 2 = 16.
int UnitSkillTable::scaledPower(int a, int skillId, int b) const
{
    if (skillId < 0 || skillId >= SkillCount) {
        return 0;
    }
    int const base = skills[skillId].mpBase;
    // A base below 1 means no cost at all, which the minimum of 1 below must not override.
    if (base < 1) {
        return 0;
    }
    int const power = cutToInt(((base - 1) * 0.5 + 1) * (a / 20.0 * 4) * (b * 0.25 + 1));
    // Low levels would otherwise cut to nothing: base 1 at level 1 and skill level 0 gives 0.2,
    // which becomes 1.
    return power < 1 ? 1 : power;
}

// Interpolates in a straight line between the values for levels 0 and 8. The level is not clamped,
// so level 10 runs past the end value: 10 to 50 gives 60.
int UnitSkillTable::valueAtLevel(int skillId, int level) const
{
    if (skillId < 0 || skillId >= SkillCount) {
        return 0;
    }
    long long const first = skills[skillId].valueAtLevel0;
    long long const last = skills[skillId].valueAtLevel8;
    // Multiplying before dividing keeps the fraction until the end, and the division drops it
    // toward zero: 10 to 15 at level 3 is 10 + 15 / 8 = 11. The long long operands keep the
    // difference of two extreme ints from overflowing.
    return static_cast<int>(first + (last - first) * level / 8);
}

// Unlike the other skill lookups, this one also tests used, so a non-null result has been filled
// from a row.
UnitSkillRecord const* UnitSkillTable::definedSkill(int skillId) const
{
    return skillId > 0 && skillId < SkillCount && skills[skillId].used != 0 ? &skills[skillId] : nullptr;
}

// Returns a reference into the table, so a later load changes the text behind it.
std::string const& UnitSkillTable::skillName(int skillId, int level) const
{
    static std::string const none;
    if (skillId < 0 || skillId >= SkillCount) {
        return none;
    }
    return level >= 5 ? skills[skillId].upgradedName : skills[skillId].name;
}

int UnitSweetsTable::load()
{
    clearUsedFlags(records);
    return readTable("data\\event\\unitsweets.txt", 1, Count - 1, [&](TableRow const& row) {
        UnitSweetsRecord& r = records[row.id];
        r.id = row.id;
        r.used = 1;
        r.icon = row.integer(1);
        r.name = row.text(2);
        r.secondText = row.text(3);
        r.restoreShare = row.integer(4);
        r.motivation = row.integer(5);
        r.requiredQuest = row.integer(6);
        return true;
    });
}

namespace {

// A percent column as a factor; 0 or below counts as 100 %.
double StrengthFactor(double percent)
{
    // An empty column reads 0 and so leaves the strength unchanged, while 150 gives 1.5.
    return percent > 0 ? percent / 100 : 1.0;
}

}  // namespace

int GadgetBattleUnit::load(Links const& with)
{
    // The links are copied as plain pointers; nothing here frees them, so their targets must
    // outlive their use.
    links = with;
    int accepted = readTable("data\\event\\unit_VUN.txt", 1, UnitCount - 1, [&](TableRow const& row) {
        UnitRecord& r = units[row.id];
        r.used = 1;
        r.character = row.integer(1);
        r.name = row.text(2);
        r.secondName = row.text(3);
        // One pass fills three groups of four: attributes from columns 4-7, arcana from 8-11 and
        // values from 12-15.
        for (std::size_t i = 0; i < 4; ++i) {
            r.attributes[i] = row.integer(4 + i);
            r.arcana[i] = row.integer(8 + i);
            r.values[i] = row.integer(12 + i);
        }
        // Columns 19 and 20 are swapped on purpose of the index order: growth[3] comes from column
        // 20 and growth[4] from column 19.
        static constexpr std::size_t growthColumns[6] = {16, 17, 18, 20, 19, 21};
        for (std::size_t i = 0; i < 6; ++i) {
            r.growth[i] = row.real(growthColumns[i]);
        }
        // These percentages have no fallback as the party strengths do: an empty column gives a
        // factor of 0, not 1.
        r.hpFactor = row.real(22) / 100;
        r.attackFactor = row.real(23) / 100;
        r.factor24 = row.real(24) / 100;
        r.speedFactor = row.real(25) / 100;
        r.experienceFactor = row.real(26) / 100;
        r.enemySkill = cutToInt(row.real(27));
        return true;
    });
    accepted += readTable("data\\event\\unit_VUN_enemyparty.txt", 1, EnemyPartyCount - 1, [&](TableRow const& row) {
        EnemyPartyRecord& r = enemyParties[row.id];
        r.used = 1;
        // Unit and strength share the index: place 4 takes its unit from column 5 and its strength
        // from column 14.
        for (std::size_t i = 0; i < 9; ++i) {
            r.units[i] = row.integer(1 + i);
            r.strength[i] = StrengthFactor(row.real(10 + i));
        }
        r.bgm = row.integer(19);
        r.nextBgm = row.integer(20);
        r.rallyEvent = row.integer(21);
        r.name = row.text(22);
        r.boss = row.flag(23);
        r.levelBonus = row.integer(24);
        return true;
    });
    return accepted;
}
