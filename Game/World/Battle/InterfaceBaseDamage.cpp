// The hit and damage resolution: the formulas of attack, defence, the damage
// multiplier, critical hits and evasion, with their draws in a fixed order.
#include "InterfaceBaseDamage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "GameApplication.h"
#include "GameRandom.h"
#include "GuildMember.h"
#include "InterfaceBasePlayer.h"
#include "WorldMath.h"

namespace {

constexpr int StatisticCap = 999999;
constexpr int CriticalSound = 12;
constexpr int CriticalMemo = 16;
constexpr int EvasionMemo = 17;
// These are offsets into the member record, read through memberInt(), not indices of a stat list.
constexpr std::size_t AttackStat = 64;
constexpr std::size_t SpiritStat = 88;
constexpr std::size_t FirstItem = GuildMember::Equipment;
constexpr std::size_t AttackBonus = 868;

using Unit = GadgetBattleUnitBattleObjectUnit;

}  // namespace

// silent and instant are set here and left alone by resetContext(), so a choice made for a battle
// survives from one hit to the next.
void InterfaceBaseDamage::setup(int screenId, GameApplication* application)
{
    InterfaceBase::setup(screenId, application);
    silent = 0;
    instant = 0;
}

// Puts back the defaults that describe a single hit. Mode 0 takes hit points away and mode 1 gives
// them. With both units null, resolve() returns at once until the caller has filled in at least a
// defender, plus an attacker or the fixed flag.
void InterfaceBaseDamage::resetContext()
{
    colourCode = 0;
    attacker = nullptr;
    defender = nullptr;
    fixedAmount = 0;
    mode = 0;
    particleKind = 2;
    soundEffect = 3;
    particleExtra = 0;
    criticalBase = 0.0;
    evasionBase = 0.0;
    particleScale = 3.0;
    fixed = 0;
    popup = 1;
    effects = 1;
    particles = 1;
    log = 1;
    quiet = 0;
}

// Null when there is no unit, and callers also treat a null record as a plain attack without a
// skill.
UnitSkillRecord const* InterfaceBaseDamage::chosenSkill(Unit const* unit) const
{
    return unit != nullptr ? app_->skills.definedSkill(unit->skill) : nullptr;
}

// Maps a unit to its index in the player's members. 0 stands for "not a guild member" and covers
// null units, enemies and ids out of range, so every caller must test for 0 before it reads a
// member's record.
int InterfaceBaseDamage::memberOf(Unit const* unit) const
{
    if (unit == nullptr || !unit->isParty() || unit->unitId <= 0 || unit->unitId >= GuildMemberCount) {
        return 0;
    }
    return unit->unitId;
}

std::int32_t InterfaceBaseDamage::memberInt(int member, int offset) const
{
    return guildMemberInt(app_->player, member, static_cast<std::size_t>(offset));
}

// Raises a member's counter by one and stops at StatisticCap: 999998 becomes 999999 and then stays
// there. Member 0 is ignored, so the result of memberOf() can be passed in unchecked.
void InterfaceBaseDamage::addToMember(int member, int offset) const
{
    if (member == 0) {
        return;
    }
    GuildMember g(app_->player.members[member]);
    std::int32_t const v = g.get(static_cast<std::size_t>(offset));
    g.set(static_cast<std::size_t>(offset), std::min(v + (v < StatisticCap ? 1 : 0), StatisticCap));
}

// An index outside the parties reads as 0, which matches none of the settings tested here, so the
// party bonuses simply drop out.
std::int32_t InterfaceBaseDamage::partyField(int offset) const
{
    if (partyIndex < 0 || partyIndex >= GuildPartyCount) {
        return 0;
    }
    return ::partyInt(app_->player.parties[partyIndex], static_cast<std::size_t>(offset));
}

void InterfaceBaseDamage::logLine(int colourKind, char const* head, char const* text) const
{
    if (log != 0) {
        app_->logs.append(MessageLogSet::BattleLog, colourKind, head, text);
    }
}

// Attack of an enemy from its level alone. Levels 100, 200 and 300 have values of their own,
// slightly below the formula's: level 100 gives 118 where the formula would give 119.75.
double InterfaceBaseDamage::enemyAttackValue(int level)
{
    if (level < 0) {
        return 7.25;
    }
    if (level > 400) {
        return 3.0;
    }
    switch (level) {
    case 100:
        return 118.0;
    case 200:
        return 230.0;
    case 300:
        return 342.0;
    default:
        // The integer division comes first, so levels rise in pairs: 10 and 11 both give 7.25 +
        // 2.25 * 5 = 18.5.
        return 7.25 + 2.25 * (level / 2);
    }
}

// Members build their attack from their record, while enemies use the level table and get neither
// skill nor policy additions. Example with attack 100, spirit 80, bonus 10 and no other bonus: 110
// without a skill, 222.5 with a skill of kind 3 (+100 +12.5), 235 with another kind (+62.5 +50
// +12.5).
double InterfaceBaseDamage::attackValue() const
{
    int const m = memberOf(attacker);
    if (m == 0) {
        return attacker != nullptr && !attacker->isParty() ? enemyAttackValue(attacker->level) : 0.0;
    }
    double const attack = memberInt(m, AttackStat);
    double const spirit = memberInt(m, SpiritStat);
    int const bonus = memberInt(m, AttackBonus);
    double v = attack + memberInt(m, GuildMember::DamageDealtBonus);
    if (bonus > 0) {
        v += bonus;
    }
    if (UnitSkillRecord const* skill = chosenSkill(attacker)) {
        v += skill->kind == 3 ? 1.25 * spirit : 0.625 * attack + 0.625 * spirit;
        if (bonus > 0) {
            v += 1.25 * bonus;
        }
    }
    // Applied last, so the tenth is taken on the skill's share as well.
    if (partyField(partyfields::Policy) == 2) {
        v *= 1.1;
    }
    return v;
}

// The amount resolve() subtracts from the attack before multiplying. Enemies start from 0 and gain
// only value 30. The attacker's value 36 then removes a percentage of the sum: 50 with a value of
// 20 leaves 40.
double InterfaceBaseDamage::defenceValue() const
{
    int const m = memberOf(defender);
    double g = m != 0 ? memberInt(m, GuildMember::DamageTakenBonus) : 0.0;
    if (defender != nullptr && defender->value(30) > 0) {
        g += defender->value(30);
    }
    if (attacker != nullptr && attacker->value(36) > 0) {
        g *= 1 - attacker->value(36) / 100.0;
    }
    return g;
}

// Returns the multiplier, not an amount of damage. Despite being const it has effects: it may draw
// a random number and may clear the attacker's DamageTaken, so call it exactly once per hit. The
// steps mix products, a subtraction and a floor, so their order changes the result.
double InterfaceBaseDamage::computeDamage() const
{
    if (attacker == nullptr || defender == nullptr) {
        return 0.0;
    }
    UnitSkillRecord const* skill = chosenSkill(attacker);
    int const m = memberOf(attacker);
    double damage = 1.0;
    // 1. The attacker's class, weapon and the defender's weakness.
    if (m != 0) {
        UnitSettingRecord const& c = app_->settings.memberClass(m);
        // Class values are percentages on top of 100: 20 gives a factor of 1.2. Skill type 3 picks
        // the spirit figure, anything else the attack figure.
        damage = skill != nullptr && skill->type == 3 ? (c.spiritDamage + 100) / 100.0 : (c.attackDamage + 100) / 100.0;
        int const weaponKind = app_->weapons.item(memberInt(m, FirstItem)).kind;
        bool specialty = false;
        // Types 2 to 5 depend on the kind of weapon in the first equipment slot, type 1 on the
        // party's aggressiveness instead. A match with specialtyDamage 50 turns 1.2 into 1.8.
        switch (c.specialtyType) {
        case 5:
            specialty = weaponKind == 3;
            break;
        case 4:
            specialty = weaponKind == 13 || weaponKind == 11;
            break;
        case 3:
            specialty = weaponKind == 10 || weaponKind == 12;
            break;
        case 2:
            specialty = weaponKind == 2;
            break;
        case 1:
            specialty = partyField(partyfields::Aggressiveness) == 2;
            break;
        default:
            break;
        }
        if (specialty) {
            damage = damage * (c.specialtyDamage + 100) / 100.0;
        }
        if (defender->boss == 0) {
            damage *= 1 + defender->value(50) / 100.0;
        }
        // A plain percentage, unlike the class values: 100 is neutral here, not 0.
        damage = damage * memberInt(m, GuildMember::WeaponDamagePercent) / 100.0;
    }
    // 2. A party defender's final-damage share.
    if (int const d = memberOf(defender)) {
        // Subtracted from the multiplier rather than scaling it: 1.2 with a value of 30 becomes
        // 0.9. Since it comes before the enemy's factors, those enlarge the reduction too.
        damage -= memberInt(d, GuildMember::FinalDamagePercent) / 100.0;
    }
    // 3. An enemy's strength.
    if (!attacker->isParty()) {
        if (attacker->boss != 0) {
            damage *= 5;
        }
        damage *= attacker->attackFactor;
    }
    // 4-9. The attacker's statuses and modifiers.
    if (attacker->value(2) > 0) {
        damage *= 0.8;
    }
    // Draws only while this value is set, so its presence shifts all later draws of the hit.
    if (attacker->value(6) > 0) {
        damage = damage * gameRandom(100) / 100.0;
    }
    if (skill != nullptr) {
        damage = damage * app_->skills.valueAtLevel(attacker->skill, attacker->skillLevel) / 100.0;
    }
    if (attacker->value(44) > 0 && turnsFought >= 3) {
        damage *= 1 + attacker->value(44) / 100.0;
    }
    // Grows as the attacker's hit points fall. With p = 160, k starts at 0.6: above 70% of the
    // maximum the factor is 1, above 50% it is 1.3, above 25% it is 1.6, and at 25% or less 1.9.
    // The empty branch keeps k as it is. The clamp stops p below 100 from weakening the blow and
    // limits the factor to 3.
    if (int const p = attacker->value(31); p > 0) {
        double k = p / 100.0 - 1;
        double const hp = attacker->hp;
        double const maximum = attacker->maximumHp;
        if (hp > 0.7 * maximum) {
            k = 0;
        } else if (hp > 0.5 * maximum) {
            k *= 0.5;
        } else if (hp > 0.25 * maximum) {
        } else {
            k *= 1.5;
        }
        damage *= 1 + std::clamp(k, 0.0, 2.0);
    }
    // Works only if the attacker has been hurt since the last such blow, as resolve() adds to
    // DamageTaken on mode 0 hits and this step empties it.
    if (attacker->value(38) > 0 && attacker->value(Unit::DamageTaken) > 0) {
        damage = damage * attacker->value(38) / 100.0;
        // The damage taken is paid back once.
        attacker->setValue(Unit::DamageTaken, 0);
    }
    // 10. The one enemy a rank-7 weapon is made for.
    if (defender->unitId == 325 && defender->character != 59 && m != 0 && memberInt(m, GuildMember::WeaponRank) == 7) {
        damage *= 5;
    }
    // 11-13. A floor, the instant battle's pace, and bosses' own blows tempered.
    damage = std::max(damage, 0.25);
    if (instant != 0) {
        damage *= 2;
    }
    // Together with the factor 5 above, an enemy boss nets 5/3. The floor is applied before this
    // division, so a boss can end below 0.25.
    if (attacker->boss != 0) {
        damage /= 3;
    }
    return damage;
}

// A fraction, not a percentage, capped at 0.7: base 0.1, CriticalPercent 25 and value 29 at 50 add
// up to 0.85 and return 0.7.
double InterfaceBaseDamage::criticalChance() const
{
    double chance = criticalBase;
    if (int const m = memberOf(attacker)) {
        chance += memberInt(m, GuildMember::CriticalPercent) / 100.0;
    }
    if (attacker != nullptr && attacker->value(29) > 0) {
        chance += attacker->value(29) / 100.0;
    }
    return std::min(chance, 0.7);
}

// The class scales only the base and the member's own share, and value 28 is added afterwards:
// GrazePercent 20 with class evasion 50 gives 0.3, and a value of 10 makes it 0.4. The result is
// not capped here; rollEvasion() limits it to 0.8.
double InterfaceBaseDamage::evasionChance() const
{
    double chance = evasionBase;
    if (int const m = memberOf(defender)) {
        UnitSettingRecord const& c = app_->settings.memberClass(m);
        chance = (chance + memberInt(m, GuildMember::GrazePercent) / 100.0) * (c.evasion + 100) / 100.0;
    }
    if (defender != nullptr && defender->value(28) > 0) {
        chance += defender->value(28) / 100.0;
    }
    return chance;
}

// Three times the damage, or value 43 as a percentage of that: 100 damage becomes 300, and with a
// value of 150 it becomes 450.
int InterfaceBaseDamage::criticalDamage(int damage) const
{
    if (attacker != nullptr && attacker->value(43) > 0) {
        return cutToInt(attacker->value(43) / 100.0 * 3 * damage);
    }
    return cutToInt(3.0 * damage);
}

bool InterfaceBaseDamage::rollCritical(int damage) const
{
    if (damage <= 0 || fixed != 0) {
        return false;
    }
    return criticalChance() * 100 > gameRandom(100);
}

// True means the hit does no damage, whether the attacker missed or the defender evaded. Each
// return ends the drawing, so the order of the tests decides both the outcome and how many random
// numbers are used up.
bool InterfaceBaseDamage::rollEvasion(int damage, bool critical) const
{
    if (mode == 1 || fixed != 0 || damage < 1 || attacker == nullptr || defender == nullptr) {
        return false;
    }
    char const* const defenderName = defender->name.c_str();
    int const sureHit = attacker->value(48);
    if (gameRandom(100) < sureHit) {
        return false;
    }
    // The draw stands first in the condition so that it is used up even when the status is absent.
    // Swapping the operands would change the sequence of every later draw.
    if (gameRandom(100) < 50 && defender->value(3) > 0) {
        logLine(1, defenderName, "の回避が妨害！");
        return false;
    }
    if (gameRandom(100) < 50 && defender->value(8) > 0) {
        logLine(1, defenderName, "の回避が妨害！");
        return false;
    }
    // A hindered attacker still lands this hit: the line says its aim was hindered.
    if (gameRandom(100) < 50 && attacker->value(8) > 0) {
        logLine(1, attacker->name.c_str(), "の命中が妨害！");
        return false;
    }
    if (defender->value(1) > 0 || defender->value(4) > 0) {
        logLine(1, defenderName, "は回避できない！");
        return false;
    }
    // Non-critical hits draw here as well, for the same reason.
    if (gameRandom(100) > 80 && critical) {
        logLine(1, defenderName, "は回避できない！");
        return false;
    }
    UnitSkillRecord const* skill = chosenSkill(attacker);
    double aim = skill != nullptr ? skill->accuracy / 100.0 : 1.0;
    if (defender->value(8) > 0) {
        aim *= 0.5;
    }
    // A percentage: skill accuracy 90, attacker accuracy 1.0 and value 49 at 5 give 95. A draw
    // above it is a miss, and the evasion draw below is then not made.
    double const hitChance = 100 * (aim * attacker->accuracy + attacker->value(49) / 100.0);
    if (gameRandom(100) > hitChance) {
        return true;
    }
    return std::min(evasionChance(), 0.8) * 100 > gameRandom(100);
}

void InterfaceBaseDamage::applyAddedStatus()
{
    UnitSkillRecord const* skill = chosenSkill(attacker);
    if (skill == nullptr || defender == nullptr) {
        return;
    }
    int const s = skill->status;
    // Only the timed statuses have records; other ids add nothing.
    if (s <= 0 || s >= UnitSkillTable::EffectCount) {
        return;
    }
    UnitSkillEffectRecord const& effect = app_->skills.effects[s];
    if (gameRandom(100) > effect.chance) {
        return;
    }
    int const v = gameRandom(effect.maximum - effect.minimum) + effect.minimum;
    // Keeps the larger value, so a new application never shortens one already running: 5 stays 5
    // when 3 is drawn, though the line is still logged.
    defender->setValue(s, std::max(defender->value(s), v));
    logLine(1, defender->name.c_str(), ("に" + effect.name + "が追加！").c_str());
}

// Must run after the hit points are reduced, because hp below 1 is what counts as a kill or a
// knock-out. Defences rises on each mode 0 hit on a member, even one that did no damage.
void InterfaceBaseDamage::countStatistics()
{
    if (defender == nullptr) {
        return;
    }
    if (int const m = memberOf(attacker); m != 0 && defender->hp < 1) {
        addToMember(m, GuildMember::Kills);
    }
    if (int const d = memberOf(defender)) {
        if (defender->hp < 1) {
            addToMember(d, GuildMember::KnockOuts);
        }
        addToMember(d, GuildMember::Defences);
    }
}

// Scatters a position around the defender's card; the defender must not be null. The four draws
// are separate statements because the order of evaluation inside one expression would not be
// fixed.
void InterfaceBaseDamage::hitPosition(int& x, int& y) const
{
    int const r1 = gameRandom(20);
    int const r2 = gameRandom(20);
    int const r3 = gameRandom(20);
    int const r4 = gameRandom(20);
    x = defender->cardX - defender->cardExtents[1] / 2 + 5 - r2 + r4;
    y = defender->cardY - defender->cardExtents[0] / 2 - 20 - r1 + r3;
}

// Carries out one hit: amount, hit points, statistics, effects, log, added status. A null attacker
// is accepted only with a fixed amount, which skips formulas, critical and evasion. A defender at
// 0 hit points is left alone, so mode 1 cannot revive.
void InterfaceBaseDamage::resolve()
{
    if (defender == nullptr || defender->hp <= 0 || (attacker == nullptr && fixed == 0)) {
        return;
    }
    int damage = 0;
    bool critical = false;
    if (fixed != 0) {
        damage = fixedAmount;
    } else {
        double const a = attackValue();
        double const g = defenceValue();
        double const multiplier = computeDamage();
        int const f = cutToInt(multiplier * (a - g));
        // Nine tenths are certain and the last tenth is random: attack 200, defence 50 and
        // multiplier 2 give f = 300, so 270 plus gameRandom(30).
        damage = cutToInt(gameRandom(cutToInt(f * 0.1)) + f * 0.9);
        // Defence above attack makes f negative; this still yields at least 1, and more in long
        // battles: 10 at turn 50.
        damage = std::max({damage, turnsFought / 5, 1});
        // Rolled before evasion, since rollEvasion() needs the flag and has a chance to rule out
        // evading a critical hit.
        critical = rollCritical(damage);
        if (critical) {
            app_->tips.unlockMemo(CriticalMemo);
            damage = criticalDamage(damage);
            addToMember(memberOf(attacker), GuildMember::Criticals);
        }
        if (rollEvasion(damage, critical)) {
            app_->tips.unlockMemo(EvasionMemo);
            damage = 0;
            addToMember(memberOf(defender), GuildMember::Grazes);
        }
    }
    // |INT_MIN| does not fit an int; a fixed amount that low counts as INT_MAX.
    int const amount = damage == INT_MIN ? INT_MAX : std::abs(damage);
    if (mode == 0) {
        defender->hp -= amount;
        // Summed in 64 bits and limited to INT_MAX, as the running total could overflow an int.
        long long const taken = static_cast<long long>(defender->value(Unit::DamageTaken)) + amount;
        defender->setValue(Unit::DamageTaken, static_cast<std::int32_t>(std::min<long long>(taken, INT_MAX)));
        countStatistics();
    } else if (mode == 1) {
        defender->hp += amount;
    }
    // The inner max keeps the upper bound from going below 0, which std::clamp does not allow.
    defender->hp = std::clamp(defender->hp, 0.0, static_cast<double>(std::max(defender->maximumHp, 0)));

    if (effects != 0) {
        int x = 0;
        int y = 0;
        if (popup != 0) {
            // Positions draw random numbers even if no sink is attached. The effect flags
            // therefore influence the draws that applyAddedStatus() makes afterwards.
            hitPosition(x, y);
            if (sink.popup) {
                sink.popup(x, y, damage, mode);
            }
        }
        if (particles != 0) {
            int const count = critical ? 3 : 1;
            double const scale = critical ? 1.25 : particleScale;
            for (int i = 0; i < count; ++i) {
                hitPosition(x, y);
                if (sink.particle) {
                    sink.particle(particleKind, x, y, colourCode, scale, particleExtra);
                }
            }
        }
    }

    // This flag governs the sounds too; silent mutes only them and leaves the text.
    if (log != 0) {
        if (silent == 0) {
            app_->sound.playSe(soundEffect, quiet != 0);
            if (critical) {
                app_->sound.playSe(CriticalSound, quiet != 0);
            }
        }
        if (critical) {
            logLine(0, "クリティカルヒット！", "");
        }
        char text[64];
        // Modes other than 0 and 1 leave the text empty, and then no line is written.
        text[0] = '\0';
        if (mode == 0 && defender->isParty()) {
            if (damage != 0) {
                std::snprintf(text, sizeof text, "は%dのダメージを受けた！", damage);
            } else {
                std::snprintf(text, sizeof text, "はダメージを受けなかった！");
            }
        } else if (mode == 0) {
            if (damage != 0) {
                std::snprintf(text, sizeof text, "に%dのダメージ！", damage);
            } else {
                std::snprintf(text, sizeof text, "にダメージを与えられない！");
            }
        } else if (mode == 1) {
            std::snprintf(text, sizeof text, "に%dのダメージ！", damage);
        }
        if (text[0] != '\0') {
            logLine(1, defender->name.c_str(), text);
        }
    }
    if (mode == 0) {
        applyAddedStatus();
    }
}
