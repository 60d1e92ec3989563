// One hit of one battle unit on another: whether it lands, whether it is
// critical, the damage or healing, the added status, and what it shows, plays
// and logs. The battle resets the context, fills it in and resolves each hit.
#pragma once

#include <cstdint>
#include <functional>

#include "InterfaceBase.h"

class GadgetBattleUnitBattleObjectUnit;
struct UnitSkillRecord;

// Where a hit's popup and particles go; the context makes their draws whether
// or not a hook is bound, so an unbound hook keeps nothing.
struct BattleHitSink {
    // value: the damage or healing; colour: the mode (0 damage, 1 heal).
    std::function<void(int x, int y, int value, int colour)> popup;
    std::function<void(int kind, int x, int y, int colour, double scale, int extra)> particle;
};

class InterfaceBaseDamage : public InterfaceBase {
public:
    void setup(int screenId, GameApplication* application) override;
    void resetContext();
    void resolve();

    double attackValue() const;
    double defenceValue() const;
    double computeDamage() const;
    double criticalChance() const;
    double evasionChance() const;
    int criticalDamage(int damage) const;
    bool rollCritical(int damage) const;
    bool rollEvasion(int damage, bool critical) const;
    void applyAddedStatus();
    void countStatistics();

    // An enemy's attack value by its level.
    static double enemyAttackValue(int level);

    std::int32_t colourCode;
    GadgetBattleUnitBattleObjectUnit* attacker;
    GadgetBattleUnitBattleObjectUnit* defender;
    std::int32_t fixedAmount;
    std::int32_t mode;  // 0 damage, 1 heal, other values change no HP
    std::int32_t particleKind;
    std::int32_t soundEffect;  // 0: none
    std::int32_t particleExtra;
    double criticalBase;
    double evasionBase;
    double particleScale;
    std::uint8_t fixed;
    std::uint8_t popup;
    std::uint8_t effects;
    std::uint8_t particles;
    std::uint8_t silent;
    std::uint8_t instant;
    std::uint8_t log;
    std::int32_t partyIndex;
    std::int32_t turnNumber;
    std::int32_t turnsFought;
    std::uint8_t quiet;

    BattleHitSink sink;

private:
    // The unit's chosen skill when it names a defined record; else nullptr,
    // and the unit attacks plainly.
    UnitSkillRecord const* chosenSkill(GadgetBattleUnitBattleObjectUnit const* unit) const;
    // A party unit's member index, or 0.
    int memberOf(GadgetBattleUnitBattleObjectUnit const* unit) const;
    std::int32_t memberInt(int member, int offset) const;
    void addToMember(int member, int offset) const;
    std::int32_t partyField(int offset) const;
    void logLine(int colourKind, char const* head, char const* text) const;
    // Four draws around the defender's card: r1 .. r4.
    void hitPosition(int& x, int& y) const;
};
