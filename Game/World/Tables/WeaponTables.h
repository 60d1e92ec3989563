// Weapons, weapon kinds and materials, the item slot, and the formulas that
// turn a slot into the values shown and used in battle.
#pragma once

#include <cstdint>
#include <string>

struct GadgetFilePlayer;

struct WeaponKindRecord {
    std::uint8_t used;
    std::string name;
    std::string secondText;
    double damageFactor;
    double accuracyFactor;
    double criticalFactor;
    double speed;
    int style;
    std::uint8_t attributes[18];
    std::uint8_t places[4];  // weapon, body, auxiliary A, auxiliary B; place 0 marks a weapon kind
};

struct UnitWeaponRecord {
    std::uint8_t used;
    int kind;
    std::string name;
    double rates[4];
    int rank;  // 0-7
    int ability;
    int masteredAbility;
    int requiredQuest;
    int materials[7];
    int counts[7];
};

struct WeaponMaterialRecord {
    std::uint8_t used;
    std::string name;
    std::string description[3];
    int rank;
    int attribute;
    int findCode;
    int rarity;
    int quest;
};

// An item carried or stored; its layout is part of the save record.
struct ItemSlot {
    std::int32_t itemId;  // 0 = empty
    std::uint8_t ownNameFlag;
    char ownName[23];
    std::int32_t experience;
    std::int32_t inheritMark;
    std::int32_t enhancement;
    std::int32_t value;
};
static_assert(sizeof(ItemSlot) == 44);

class UnitWeaponTable {
public:
    static constexpr int KindCount = 30;
    static constexpr int WeaponCount = 1500;
    static constexpr int MaterialCount = 300;
    WeaponKindRecord kinds[KindCount];
    UnitWeaponRecord weapons[WeaponCount];
    WeaponMaterialRecord materials[MaterialCount];
    GadgetFilePlayer* player = nullptr;

    // Reads the three weapon tables; keeps the player record.
    int load(GadgetFilePlayer* playerRecord);

    // Item ids and kinds outside the tables read as record 0 (undefined).
    UnitWeaponRecord const& item(int itemId) const;
    WeaponKindRecord const& kindOf(UnitWeaponRecord const& item) const;

    int masteryExperienceNeeded(int itemId) const;
    double masteryRatio(ItemSlot const& slot) const;
    int synthesisExperience(ItemSlot const& slot) const;
    int basePower(ItemSlot const& slot) const;
    int damageDealtBonus(ItemSlot const& slot) const;
    int damagePercent(ItemSlot const& slot, int flag) const;
    int damageTakenBonus(ItemSlot const& slot) const;
    int speedBonus(ItemSlot const& slot) const;
    int criticalPercent(ItemSlot const& slot) const;
    int grazePercent(ItemSlot const& slot) const;
    int hpBonus(ItemSlot const& slot) const;
    int mpBonus(ItemSlot const& slot) const;
    int accuracyPercent(ItemSlot const& slot, int flag) const;
    int finalDamagePercent(ItemSlot const& slot) const;
    int slotAbility(ItemSlot const& slot, int flag) const;
    std::string slotName(ItemSlot const& slot) const;
    char const* rankLetter(ItemSlot const& slot) const;

private:
    bool isWeaponKind(UnitWeaponRecord const& item) const { return kindOf(item).places[0] == 1; }
    bool isMastered(ItemSlot const& slot) const;
};
