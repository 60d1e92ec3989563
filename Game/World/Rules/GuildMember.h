// A guild member's record and a storage entry inside the player record, read
// and written byte-exact at their offsets in the save file, and the other
// fields of the player record the rules work on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "GameRecords.h"
#include "ProgressTables.h"
#include "WeaponTables.h"

// One of the 130 member records (1,188 bytes at 118,816, indexed by unit id),
// seen through its bytes: the file's layout is unaligned to no C++ struct
// (stat 5's last word is the weapon slot's item id).
class GuildMember {
public:
    static constexpr std::size_t UnitId = 0;
    static constexpr std::size_t Stats = 8;  // stat i at 8 + 24 i: points, value at +8, current at +16
    static constexpr std::size_t StatStride = 24;
    static constexpr std::size_t StatValue = 8;
    static constexpr std::size_t StatCurrent = 16;  // HP and MP only
    static constexpr std::size_t Equipment = 148;   // slot j at 148 + 52 j: an ItemSlot, two integers
    static constexpr std::size_t EquipmentStride = 52;
    static constexpr std::size_t Level = 360;
    static constexpr std::size_t Experience = 364;  // toward the next level
    static constexpr std::size_t LevelAtDeparture = 376;  // the party result's gains are counted from it
    // A victory's experience on its way into the gauge: what is still to
    // move, the gauge's maximum for the level, and the whole award, which
    // sets the gauge's speed.
    static constexpr std::size_t Pending = 380;
    static constexpr std::size_t Need = 384;
    static constexpr std::size_t Gained = 388;
    // The battle and expedition counters the statistics show.
    static constexpr std::size_t RareFinds = 560;
    static constexpr std::size_t Kills = 564;
    static constexpr std::size_t KnockOuts = 568;
    static constexpr std::size_t CommonFinds = 572;
    static constexpr std::size_t Defences = 576;
    static constexpr std::size_t Criticals = 580;
    static constexpr std::size_t Grazes = 584;
    static constexpr std::size_t ClassId = GuildMemberClassOffset;
    static constexpr std::size_t TitleIndex = 372;  // 0-2 the character's titles, 3 the special member's
    static constexpr std::size_t PointsTotal = 444;
    static constexpr std::size_t PointsLeft = 448;
    static constexpr std::size_t ChosenAction = 520;  // shown battles: 0 attack, 2-5 skill place 1-4
    static constexpr std::size_t WeaponStyle = 524;
    static constexpr std::size_t RowType = WeaponStyle;  // the battle places the member by it
    // The portrait timers (counting down to 0): sliding out left, right, coming to the front.
    static constexpr std::size_t PortraitLeft = 532;
    static constexpr std::size_t PortraitRight = 536;
    static constexpr std::size_t PortraitFocus = 540;
    static constexpr std::size_t AcknowledgedAction = 544;
    static constexpr std::size_t InstantAction = 548;  // instant battles' chosen action
    static constexpr std::size_t BattleSlot = 612;     // the slot of the member's battle unit
    static constexpr std::size_t Motivation = 616;
    static constexpr std::size_t WeaponDamagePercent = 636;
    static constexpr std::size_t DamageDealtBonus = 640;
    static constexpr std::size_t DamageTakenBonus = 644;
    static constexpr std::size_t CriticalPercent = 648;
    static constexpr std::size_t GrazePercent = 652;
    static constexpr std::size_t FinalDamagePercent = 656;
    static constexpr std::size_t SpeedBonus = 660;
    static constexpr std::size_t AccuracyPercent = 664;
    static constexpr std::size_t WeaponRank = 668;
    static constexpr std::size_t WorkCount = 672;  // the world tick's; the recompute leaves it
    static constexpr std::size_t ProtectionFlags = 680;  // six integers
    static constexpr std::size_t InGuild = 736;
    static constexpr std::size_t Recruitable = 740;
    static constexpr std::size_t Skills = 756;  // four skill ids
    static constexpr std::size_t SkillLevels = 772;
    static constexpr std::size_t Passives = 788;  // 100 integers
    static constexpr int StatCount = 6;
    static constexpr int SlotCount = 4;
    static constexpr int SkillPlaces = 4;
    static constexpr int PassiveCount = 100;
    static constexpr int ProtectionFlagCount = 6;

    explicit GuildMember(std::uint8_t* bytes) : bytes_(bytes) {}

    std::int32_t get(std::size_t offset) const
    {
        std::int32_t value;
        std::memcpy(&value, bytes_ + offset, sizeof value);
        return value;
    }
    void set(std::size_t offset, std::int32_t value) { std::memcpy(bytes_ + offset, &value, sizeof value); }

    std::int32_t statPoints(int i) const { return get(Stats + StatStride * i); }
    void setStatPoints(int i, std::int32_t v) { set(Stats + StatStride * i, v); }
    std::int32_t stat(int i) const { return get(Stats + StatStride * i + StatValue); }
    void setStat(int i, std::int32_t v) { set(Stats + StatStride * i + StatValue, v); }
    std::int32_t current(int i) const { return get(Stats + StatStride * i + StatCurrent); }
    void setCurrent(int i, std::int32_t v) { set(Stats + StatStride * i + StatCurrent, v); }

    ItemSlot slot(int j) const
    {
        ItemSlot s;
        std::memcpy(&s, bytes_ + Equipment + EquipmentStride * j, sizeof s);
        return s;
    }
    void setSlot(int j, ItemSlot const& s) { std::memcpy(bytes_ + Equipment + EquipmentStride * j, &s, sizeof s); }

    std::int32_t skill(int place) const { return get(Skills + 4 * place); }
    std::int32_t skillLevel(int place) const { return get(SkillLevels + 4 * place); }
    void setSkill(int place, std::int32_t id, std::int32_t level)
    {
        set(Skills + 4 * place, id);
        set(SkillLevels + 4 * place, level);
    }
    std::int32_t passive(int k) const { return get(Passives + 4 * k); }
    void setPassive(int k, std::int32_t v) { set(Passives + 4 * k, v); }

private:
    std::uint8_t* bytes_;
};
static_assert(GuildMember::Stats + GuildMember::StatStride + GuildMember::StatCurrent + 4 <= GuildMember::Equipment);
static_assert(GuildMember::Stats + GuildMember::StatStride * 5 + GuildMember::StatValue + 4 <= GuildMember::Equipment);
static_assert(sizeof(ItemSlot) + 8 == GuildMember::EquipmentStride);
static_assert(GuildMember::Equipment + GuildMember::EquipmentStride * GuildMember::SlotCount == 356);
static_assert(GuildMember::ProtectionFlags + 4 * GuildMember::ProtectionFlagCount <= GuildMember::InGuild);
static_assert(GuildMember::Skills + 16 == GuildMember::SkillLevels);
static_assert(GuildMember::Passives + 4 * GuildMember::PassiveCount == GuildMemberBytes);

// One of the 40 storage entries at 283,956 (the first begins in the last
// party's unused final word): the item, its development points, and the
// party developing it (0 = none). The item's value is the points left.
struct StoredItem {
    ItemSlot item;
    std::int32_t developmentPoints;
    std::int32_t developingParty;

    // The development points still to do; above 0 while under development.
    std::int32_t developmentLeft() const { return item.value; }
};
static_assert(sizeof(StoredItem) == 52);
static_assert(offsetof(StoredItem, developmentPoints) == 44);

// The player record's fields the rules use that the record names no further.
namespace playerfields {

constexpr std::size_t StorageEntries = 283956;
constexpr int StorageCount = 40;
constexpr std::size_t PartyNames = 113508;  // party k (1-24) at 113,508 + 50 k
constexpr std::size_t PartyNameBytes = 50;
constexpr int NamedParties = 24;
constexpr std::size_t ClassUnlocked = 118416;  // one byte per class id
constexpr int ClassCount = 100;
constexpr std::size_t QuestStates = 286040;  // 8 bytes per quest; +1 cleared
constexpr int QuestCount = 1000;
constexpr std::size_t CyclePhase = 1068;
constexpr std::size_t VictoryExperience = 1260;  // the last victory's award, for its headline
constexpr std::size_t CyclePosition = 1072;
constexpr std::size_t MemberSkillRule = 47;  // member 59's skill rule
constexpr std::size_t ClassRule96 = 1548;
constexpr std::size_t OpeningStep = 2000;  // 0 after a new game: the prologue party forms
constexpr std::size_t ViewSelector = 1116;   // which of the three viewed parties is shown (0-2)
constexpr std::size_t ViewedParties = 1328;  // three party ids, 4 bytes apart
static_assert(StorageEntries + 52 * StorageCount <= QuestStates);
static_assert(QuestStates + 8 * QuestCount <= sizeof(GadgetFilePlayer));
static_assert(PartyNames + PartyNameBytes * (NamedParties + 1) <= offsetof(GadgetFilePlayer, flag114908));
static_assert(ClassUnlocked + ClassCount <= offsetof(GadgetFilePlayer, members));

// The record's bytes and 32-bit values by offset, as the memo and
// achievement rules read them.
using PlayerProgress::bytes;
inline std::int32_t getInt(GadgetFilePlayer const& player, std::size_t offset)
{
    return PlayerProgress::readInt(player, offset);
}
inline void setInt(GadgetFilePlayer& player, std::size_t offset, std::int32_t value)
{
    PlayerProgress::writeInt(player, offset, value);
}
inline StoredItem storedItem(GadgetFilePlayer const& player, int i)
{
    StoredItem entry;
    std::memcpy(&entry, bytes(player) + StorageEntries + sizeof entry * i, sizeof entry);
    return entry;
}
inline void setStoredItem(GadgetFilePlayer& player, int i, StoredItem const& entry)
{
    std::memcpy(bytes(player) + StorageEntries + sizeof entry * i, &entry, sizeof entry);
}
// Party k's name (k = 1-24), 50 bytes; k = 0 holds the class the player named.
inline char* partyName(GadgetFilePlayer& player, int k)
{
    return reinterpret_cast<char*>(bytes(player) + PartyNames + PartyNameBytes * k);
}
// Quest ids outside the table read as not cleared.
inline bool questCleared(GadgetFilePlayer const& player, int quest)
{
    return quest >= 0 && quest < QuestCount && bytes(player)[QuestStates + 8 * quest + 1] != 0;
}
inline bool classUnlocked(GadgetFilePlayer const& player, int classId)
{
    return classId >= 0 && classId < ClassCount && bytes(player)[ClassUnlocked + classId] != 0;
}
inline void setClassUnlocked(GadgetFilePlayer& player, int classId, bool unlocked)
{
    if (classId >= 0 && classId < ClassCount) {
        bytes(player)[ClassUnlocked + static_cast<std::size_t>(classId)] = unlocked ? 1 : 0;
    }
}

}  // namespace playerfields

// A party field by its offset in the 428-byte record.
inline std::int32_t partyInt(GuildParty const& party, std::size_t offset)
{
    std::int32_t value;
    std::memcpy(&value, reinterpret_cast<std::uint8_t const*>(&party) + offset, sizeof value);
    return value;
}
inline void setPartyInt(GuildParty& party, std::size_t offset, std::int32_t value)
{
    std::memcpy(reinterpret_cast<std::uint8_t*>(&party) + offset, &value, sizeof value);
}
