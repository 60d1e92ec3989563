// The battle field's object slots and their id pools: plain records the battle
// holder keeps by value beside the unit tables; the battle fills them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Hands out the ids 0 .. count - 1 in order; they come back only on reset.
class BattleIdPool {
public:
    void reset(int count);
    bool hasFree() const { return !free_.empty(); }
    // The first free id, now in use; -1 when none is left.
    int take();
    std::vector<std::int32_t> const& inUse() const { return inUse_; }

private:
    std::vector<std::int32_t> free_;
    std::vector<std::int32_t> inUse_;
};

class GadgetBattleUnitBattleObjectBase {
public:
    virtual ~GadgetBattleUnitBattleObjectBase() = default;
    virtual void reset() = 0;

    std::uint8_t inUse;
    std::uint8_t second;
    std::int32_t common[3];

protected:
    void resetCommon();
};

class GadgetBattleUnitBattleObjectUnit : public GadgetBattleUnitBattleObjectBase {
public:
    // Values 0-19 are timed statuses, 20-119 modifiers; index 120 holds the
    // damage taken since modifier 38 last paid it back.
    static constexpr int StatusCount = 20;
    static constexpr int ValueCount = 120;
    static constexpr int DamageTaken = 120;
    static constexpr std::uint8_t PartySide = 1;
    static constexpr std::uint8_t EnemySide = 0;

    void reset() override;
    // On the field and up; a maximum HP of 0 becomes 1.
    void prepareTurn();
    bool isParty() const { return side == PartySide; }
    // Value k (0-120); outside reads as 0 and is never written.
    std::int32_t value(int k) const { return k >= 0 && k <= ValueCount ? values[k] : 0; }
    void setValue(int k, std::int32_t v)
    {
        if (k >= 0 && k <= ValueCount) {
            values[k] = v;
        }
    }

    std::uint8_t side;
    std::uint8_t down;
    std::uint8_t boss;
    std::int32_t unitId;
    std::int32_t gauge;
    std::int32_t level;
    double hp;
    std::int32_t maximumHp;
    double mp;
    std::int32_t maximumMp;
    std::int32_t downSound;
    double attackFactor;
    double speedBase;
    double experienceFactor;
    double accuracy;
    std::int32_t slotId;
    std::int32_t character;
    std::int32_t cardX;
    std::int32_t cardY;
    std::int32_t cardExtents[2];
    std::int32_t drawnPosition[4];
    std::uint8_t onField;
    std::int32_t partySlot;
    std::int32_t row;
    std::int32_t column;
    std::string name;
    std::int32_t skill;
    std::int32_t skillLevel;
    std::int32_t values[ValueCount + 1];
    std::int32_t gaugeDisplay;
    std::int32_t enemySkill;
    std::string attackName;
};

class GadgetBattleUnitBattleObjectItem : public GadgetBattleUnitBattleObjectBase {
public:
    void reset() override;
    std::uint8_t state[16];
};

class GadgetBattleUnitBattleObjectAttackEffect : public GadgetBattleUnitBattleObjectBase {
public:
    void reset() override;
    std::uint8_t extra;
};
