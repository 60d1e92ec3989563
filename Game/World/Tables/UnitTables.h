// The unit tables: recruit list, class and order settings, skills with their
// targets and effects, sweets, units and enemy parties.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "BattleFieldObjects.h"

class CharacterTable;
class DrawContext;
class EventTable;
class PartyTable;
class StageTable;
struct GadgetFilePlayer;

struct UnitSealRecord {
    int id;
    std::uint8_t used;
    std::string name;
    int values[7];  // columns 2-8
    int recallCost;
};

class UnitSealTable {
public:
    static constexpr int Count = 300;
    UnitSealRecord records[Count];
    int load();
};

struct UnitSettingRecord {
    std::uint8_t used;
    int id;
    std::string name;
    std::string description[3];
    int statMinimum[6];
    int rank;
    int memberLimit;
    int requiredAttribute;
    int classEvent;
    int targetWeight;
    int attackDamage;
    int spiritDamage;  // column 26
    int hpBonus;
    int evasion;
    int speed;
    int trapBonus;
    int partyRecovery;
    int partyCritical;
    int partyEvasion;
    int critical;
    int partyHeal;
    int mpRegeneration;
    int unlockValues[3];  // columns 32-34
    int value27;
    int specialtyDamage;
    int developmentBonus;
    int specialtyType;
    int reservedUnit;
};

class UnitSettingTable {
public:
    static constexpr int KindCount = 5;
    static constexpr int Count = 100;
    // Kinds 4, 1, 3, 5, 2 in this order.
    UnitSettingRecord tables[KindCount][Count];
    GadgetFilePlayer const* player = nullptr;

    // Kind 1-5, id 0-99; nullptr outside.
    UnitSettingRecord* record(int kind, int id);
    // Reads the settings; keeps the player record, whose members memberClass reads.
    int load(GadgetFilePlayer const* playerRecord);
    // The class (kind 1) the member holds. A member without a class, a class id
    // outside the table (a damaged save) and a member index outside the guild
    // read as class record 0, the class none.
    UnitSettingRecord const& memberClass(int member) const;
    // What the class panel calls a specialty type: the weapons its bonus
    // falls on ("兵器/ドリル装備"), or the fighting spirit of type 1; "" for a
    // type the battle does not know.
    static char const* specialtyName(int type);
};

struct UnitSkillRecord {
    int id;
    std::uint8_t used;
    std::string name;
    std::string upgradedName;  // from skill level 5 on
    std::string description[3];
    int kind;
    int mpBase;
    int requiredAttribute;
    int classes[5];
    int type;  // 0 passive, 1 support, 2 battle technique, 3 spirit attack
    int effectIndex;
    int valueAtLevel0;
    int valueAtLevel8;
    int pointCost;
    int minimumRank;
    int accuracy;
    int pattern;
    int attackCount;
    int speed;
    int status;
    int icon;
};

struct UnitSkillTargetRecord {
    int id;
    std::string name;
    std::string secondText;
    std::uint8_t used;
};

struct UnitSkillEffectRecord {
    int id;
    std::string name;
    std::uint8_t used;
    int chance;
    int minimum;
    int maximum;
};

class UnitSkillTable {
public:
    static constexpr int SkillCount = 10000;
    static constexpr int TargetCount = 100;
    static constexpr int EffectCount = 20;
    UnitSkillRecord skills[SkillCount];
    UnitSkillTargetRecord targets[TargetCount];
    UnitSkillEffectRecord effects[EffectCount];

    int load();
    // The MP cost of the skill for a unit of level a at skill level b.
    int scaledPower(int a, int skillId, int b) const;
    int valueAtLevel(int skillId, int level) const;
    std::string const& skillName(int skillId, int level) const;
    // The record of a defined skill, or nullptr for ids 0 and below (no
    // skill), past the table, or unused.
    UnitSkillRecord const* definedSkill(int skillId) const;
};

struct UnitSweetsRecord {
    int id;
    std::uint8_t used;
    std::string name;
    std::string secondText;
    int icon;
    int restoreShare;
    int motivation;
    int requiredQuest;
};

class UnitSweetsTable {
public:
    static constexpr int Count = 25;
    UnitSweetsRecord records[Count];
    int load();
};

struct UnitRecord {
    std::uint8_t used;
    int character;
    int attributes[4];
    int arcana[4];
    int values[4];  // columns 12-15
    std::string name;
    std::string secondName;
    double growth[6];  // columns 16, 17, 18, 20, 19, 21
    double hpFactor;
    double attackFactor;
    double factor24;
    double speedFactor;
    double experienceFactor;
    int enemySkill;
};

struct EnemyPartyRecord {
    std::uint8_t used;
    int units[9];  // the 3 x 3 formation, 0 = empty place
    double strength[9];
    int bgm;
    int nextBgm;
    int rallyEvent;
    std::string name;
    std::uint8_t boss;
    int levelBonus;
};

// The battle holder: the two tables and the battle field's object slots. The
// field's operations belong to the battle and are defined with it
// (World/Battle/BattleField.cpp).
class GadgetBattleUnit {
public:
    static constexpr int UnitCount = 500;
    static constexpr int EnemyPartyCount = 200;
    static constexpr int FieldUnitCount = 30;
    static constexpr int FieldItemCount = 30;
    static constexpr int AttackEffectCount = 50;
    UnitRecord units[UnitCount];
    EnemyPartyRecord enemyParties[EnemyPartyCount];
    GadgetBattleUnitBattleObjectUnit fieldUnits[FieldUnitCount];
    GadgetBattleUnitBattleObjectItem fieldItems[FieldItemCount];
    GadgetBattleUnitBattleObjectAttackEffect attackEffects[AttackEffectCount];
    BattleIdPool unitPool;
    BattleIdPool effectPool;
    std::int32_t counters[3];
    double fieldFactor;
    std::vector<std::int32_t> fieldList;

    // What battles work with, kept by load (the frame timers come with the shell).
    struct Links {
        DrawContext* draw;
        GadgetFilePlayer* player;
        StageTable* stages;
        CharacterTable* characters;
        PartyTable* parties;
        UnitSkillTable* skills;
        UnitSettingTable* settings;
        EventTable* events;
    };
    Links links = {};

    int load(Links const& with);

    // Every slot free and reset for the next battle.
    void resetBattle();
    // Puts unit id (1-499, a defined record; a party unit's id is its member
    // index) on the field; its slot, or -1 when refused or no slot is free.
    int spawnUnit(int unitId, int side, int level, double factor);
    void copyUnitStats(GadgetBattleUnitBattleObjectUnit& unit, int unitId) const;
    void computeUnitStats(GadgetBattleUnitBattleObjectUnit& unit, int level, double factor) const;
    // The unit in slot s (0-29), or nullptr.
    GadgetBattleUnitBattleObjectUnit* fieldUnit(int slot);
    // The name of the record's arcana slot 0-3; "" for any other value.
    std::string arcanaName(int unitId, int slot) const;
};
