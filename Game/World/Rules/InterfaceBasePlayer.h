// The game's rules over the player record: members set up and recomputed,
// class and skill checks, experience, the world cycle, party values, joining
// and recruiting, and the party operations of a new game and a load.
#pragma once

#include <cstddef>
#include <cstdint>

#include "GuildMember.h"
#include "ProgressRules.h"
#include "WorldTables.h"

// Why canTakeClass answered as it did.
enum ClassReason : int {
    ClassRefused = 0,
    ClassAllowed = 1,
    ClassLimitReached = 2,   // "(クラスの制限数に達しています)"
    ClassNotUnlocked = 3,    // "(クラスが開放されていません)"
    ClassStatsMissing = 4,   // "(パラメータか属性が不足しています)"
};

// Why canLearnSkill answered as it did.
enum SkillReason : int {
    SkillRefused = 0,
    SkillAllowed = 1,
    SkillSameKind = 2,
    SkillRankTooLow = 3,     // "(まだ習得できません)"
    SkillNotForMember = 4,
    SkillNotInClass = 5,     // "(現在のクラスでは習得できません)"
};

// Party fields by their offsets in the 428-byte record.
namespace partyfields {
constexpr std::size_t Members = 0;
constexpr std::size_t Floor = 28;
constexpr std::size_t CellX = 32;
constexpr std::size_t CellY = 36;
constexpr std::size_t Quest = 40;
constexpr std::size_t InUse = 44;
constexpr std::size_t State = 48;  // 0 idle at the base, 1 recovering, 2 exploring, 3 developing
constexpr std::size_t PreviousX = 52;
constexpr std::size_t PreviousY = 56;
constexpr std::size_t StepsOnFloor = 60;
constexpr std::size_t Order = 64;
constexpr std::size_t PendingResult = 68;
constexpr std::size_t StepCountdown = 72;
constexpr std::size_t Encounter = 76;
constexpr std::size_t MapTargetX = 80;
constexpr std::size_t MapTargetY = 84;
constexpr std::size_t MapDrawnX = 88;
constexpr std::size_t MapDrawnY = 92;
constexpr std::size_t Policy = 96;
constexpr std::size_t Aggressiveness = 100;
constexpr std::size_t ShowBattle = 112;
constexpr std::size_t StepsSinceDescent = 116;
constexpr std::size_t TrapCountDown = 120;
constexpr std::size_t BossNoticeGiven = 124;
constexpr std::size_t QuestVictories = 128;
constexpr std::size_t Retry = 136;
constexpr std::size_t Motivation = 148;
constexpr std::size_t RetryQuest = 152;
constexpr std::size_t ShownMotivation = 156;
constexpr std::size_t RestCountdown = 160;
constexpr std::size_t DevelopmentLeft = 164;
constexpr std::size_t DevelopmentTotal = 168;
constexpr std::size_t SweetsPlaced = 340;

// A place's member, or 0 for an empty place or one outside the guild.
inline int placeMember(GuildParty const& party, int place)
{
    int const m = party.members[place];
    return m > 0 && m < GuildMemberCount ? m : 0;
}
}  // namespace partyfields

class InterfaceBasePlayer {
public:
    static constexpr int CycleLength = 108000;
    static constexpr int StatCap = 9999;
    static constexpr int ExperienceOverflow = 999999999;
    static constexpr int LevelCap = 999;

    explicit InterfaceBasePlayer(WorldTables& world) : w_(world) {}

    // Sets member m up from its unit (full: as a new member) or recomputes it
    // from its stored points, skills and equipment. Member 0 stays untouched.
    void setupMemberFromUnit(bool full, int member);
    // Whether member m may hold class c; reason as ClassReason. The class-96
    // rule may clear the player's integer at 1,548.
    bool canTakeClass(int member, int classId, int& reason);
    // Whether member m may hold skill s; reason as SkillReason. kind: the
    // exclusive kind being replaced (-1 none).
    bool canLearnSkill(int member, int skill, int& reason, int kind) const;
    bool isSkillLevelMax(int member, int place) const;

    // Experience to reach the next level from level L; 999,999,999 once it
    // no longer fits 32 bits (level 483 on).
    static int experienceForLevel(int level);
    // A new member's level by the deepest floor and its starting equipment.
    void prepareJoiningMember(int member);

    static int cycleLength() { return CycleLength; }
    int speedMultiplier() const;
    void advanceCycle(int ticks);
    double cycleFactor(int type) const;

    double partyPaceFactor(int party) const;
    double partyMoraleFactor(int party) const;
    int partyAverageMotivation(int party) const;
    int partyDevelopPower(int party) const;
    int partyDevelopSuccessBonus(int party) const;
    void refreshPartyStoredValue(int party);
    bool partyMeetsQuestMembers(int party, int quest) const;
    // The party definition whose units a quest requires, 0 for none (the
    // table's 1 also means none): the quest details' required members.
    int questRequiredComposition(int quest) const;
    bool unitJoinCondition(int unit) const;
    bool recruitCondition(int party) const;

    void resetPartyActivity(int party);
    void resetParty(bool full, int party);
    void resetAllParties(bool full);
    void copyPartyNamesFromTable(bool copy);
    void applyPartyNamesToTable();
    // The record's first name, the class the player named, names the last
    // class; an empty one becomes "？？？" in the record too.
    static constexpr int NamedClass = 99;
    void applyClassNameToTable();

    static void clearItemSlot(ItemSlot& slot);
    // Empties the item of each of the 40 storage entries.
    void clearStoredItems();

    // Memos and achievements (ProgressRules.h).
    void unlockMemosByProgress() { ::unlockMemosByProgress(w_); }
    void checkAchievements() { ::checkAchievements(w_); }

    // Member m's record, m = 0-129.
    GuildMember member(int m) const { return GuildMember(w_.player.members[m]); }

private:
    // The member of place i of a party; a place outside the guild reads as empty.
    int placeMember(int party, int place) const;
    bool storyFlag(int event) const { return w_.events.flag(event) != 0; }
    void recomputeStats(GuildMember& g, UnitRecord const& unit);

    WorldTables& w_;
};

// The bytes of text (at most size) that end on a whole Shift-JIS character
// within limit bytes.
std::size_t wholeCharacters(char const* text, std::size_t size, std::size_t limit);
// (n / 10) modulo 4, cut toward zero and with the sign of n: a unit's picture frame.
int tenthModFour(int n);
// The experience a defeated enemy of level n gives: draws two random numbers.
int experienceFromEnemy(int level);
