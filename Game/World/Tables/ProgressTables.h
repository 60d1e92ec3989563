// The memos of data\event\tips.txt and the achievements of history.txt and
// historyParty.txt, with their notices, and the bytes of the two records
// they keep their marks in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "GameRecords.h"

class EventTable;

// Player-record fields these tables and their rules read, by their offsets in
// the file, until the record names them.
namespace PlayerProgress {

constexpr std::size_t MemoFlagsOffset = 296436;  // memo n at + 2 x n
constexpr std::size_t QuestStatesOffset = 286040;  // 8 bytes a quest; + 1 cleared
constexpr std::size_t RecruitedSealsOffset = 118516;  // a byte per seal id
constexpr std::size_t RecallPowerOffset = 1568;
constexpr std::size_t DepartureCountOffset = 1612;
constexpr std::size_t ExperienceBonusOffset = 1620;
// The achievements unlocked and listed, as the achievements screen last counted them.
constexpr std::size_t AchievementsUnlockedOffset = 1624;
constexpr std::size_t AchievementsListedOffset = 1628;
constexpr std::size_t MemberLevelOffset = 360;
constexpr std::size_t MemberInGuildOffset = 736;
constexpr int MemoCount = 1000;
constexpr int QuestCount = 1000;

inline std::uint8_t* bytes(GadgetFilePlayer& player) { return reinterpret_cast<std::uint8_t*>(&player); }
inline std::uint8_t const* bytes(GadgetFilePlayer const& player)
{
    return reinterpret_cast<std::uint8_t const*>(&player);
}
inline std::int32_t readInt(GadgetFilePlayer const& player, std::size_t offset)
{
    std::int32_t value;
    std::memcpy(&value, bytes(player) + offset, sizeof value);
    return value;
}
inline void writeInt(GadgetFilePlayer& player, std::size_t offset, std::int32_t value)
{
    std::memcpy(bytes(player) + offset, &value, sizeof value);
}
// Memos 0-999.
inline std::uint8_t& memoUnlocked(GadgetFilePlayer& player, int memo)
{
    return bytes(player)[MemoFlagsOffset + 2 * static_cast<std::size_t>(memo)];
}
// Quests 0-999.
inline bool questCleared(GadgetFilePlayer const& player, int quest)
{
    return bytes(player)[QuestStatesOffset + 8 * static_cast<std::size_t>(quest) + 1] != 0;
}

static_assert(MemoFlagsOffset + 2 * MemoCount <= sizeof(GadgetFilePlayer));
static_assert(QuestStatesOffset + 8 * QuestCount <= sizeof(GadgetFilePlayer));

}  // namespace PlayerProgress

struct TipsRecord {
    std::uint8_t used;
    int id;
    int position;  // its place in the memo list
    int event;     // the conversation the memo viewer plays
    int value;
    std::string title;
};

class TipsTable {
public:
    static constexpr int Count = 1000;  // ids 1-999

    EventTable* events = nullptr;
    TipsRecord records[Count] = {};
    int positions[Count] = {};  // list position -> memo id, 0 = none

    // Empties the table, then reads tips.txt; the event table queues the
    // notices and holds the player record. Returns the rows accepted.
    int load(EventTable* eventTable);
    bool defined(int memo) const { return memo >= 1 && memo < Count && records[memo].used != 0; }
    // Unlocks a defined memo once, with a notice, while the player record
    // allows notices (byte 202).
    void unlockMemo(int memo);
};

struct HistoryRecord {
    std::uint8_t used;
    int id;
    int party;      // the historic party of a kind-3 condition
    int threshold;
    int kind;       // 1-5
    int recallBonus;
    int value;
    std::string title;
    std::string description;
};

struct HistoryPartyRecord {
    static constexpr int UnitCount = 12;
    std::uint8_t used;
    int id;
    int units[UnitCount];  // 0 = empty
};

class HistoryTable {
public:
    static constexpr int Count = 1000;       // ids 0-999
    static constexpr int PartyCount = 50;    // ids 1-49

    EventTable* events = nullptr;
    HistoryRecord records[Count] = {};
    HistoryPartyRecord parties[PartyCount] = {};
    // Writes the system file; the tests count the writes through it.
    bool (*writeSystemFile)(GadgetFileSystem& system) = [](GadgetFileSystem& system) { return system.save(); };

    // Empties the achievements, then reads history.txt and historyParty.txt.
    // Returns the rows accepted.
    int load(EventTable* eventTable);
    bool defined(int id) const { return id >= 0 && id < Count && records[id].used != 0; }
    bool unlocked(int id) const;
    // Announces a defined achievement not yet unlocked, marks it in the
    // system record and writes the system file.
    void announceAchievement(int id);
};
