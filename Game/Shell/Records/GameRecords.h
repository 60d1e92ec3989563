// The two records the game keeps on disk, laid out byte for byte as their
// files hold them: the player record (one game's progress) and the system
// record (options and what any game has shown). Saved files rely on every
// offset, the two overlaps of the player record included; every block has a
// name at its offset. RecordFiles.cpp reads and writes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "GuildParty.h"
#include "RecordFiles.h"

constexpr int EventIdCount = 100000;
constexpr int GuildMemberCount = 130;  // indexed by unit id; record 0 is never set up
constexpr std::size_t GuildMemberBytes = 1188;
constexpr std::size_t GuildMemberClassOffset = 368;  // a kind-1 setting id, 0 = none

struct GadgetFilePlayer {
    static constexpr std::uint32_t TagWord = 0x0061E998;
    static constexpr int PlayFramesValue = 13;  // game value at 1,060: frames played
    static constexpr int WorldCyclePhaseValue = 15;  // game value at 1,068: the world's cycle phase

    std::uint32_t tag;
    std::uint8_t readError;
    std::uint8_t unused5[3];
    std::uint8_t gameFlags[1000];  // set and tested by the event scripts
    std::int32_t gameValues[1000];
    std::int32_t values100[100];
    double reals[1000];
    std::uint8_t eventDone[EventIdCount];  // played in this game, per event id
    std::uint8_t worldValues[50];
    char guildName[50];  // also what "<bar>" in an event text becomes
    std::uint8_t worldValues100[1400];
    std::uint8_t flag114908;
    std::uint8_t gap114909[2007];
    std::uint8_t dungeonBytes[1500];
    std::uint8_t ruleBytes[100];
    std::uint8_t gap118516[300];
    std::uint8_t members[GuildMemberCount][GuildMemberBytes];
    std::uint8_t gap273256[4];
    GuildParty parties[GuildPartyCount];
    // Two blocks begin four bytes before the block ahead of them ends: stored
    // item 0 inside party 24's last four bytes (no party field uses them), and
    // material 0 inside quest 999's last four. Their accessors reach them by
    // offset; the members hold what lies past the overlap.
    static constexpr std::size_t StoredItemsOffset = 283956;  // 40 records of 52 bytes
    static constexpr std::size_t StoredItemBytes = 52;
    static constexpr int StoredItemCount = 40;
    static constexpr std::size_t QuestsOffset = 286040;  // 1,000 records of 8 bytes
    static constexpr int QuestCount = 1000;
    static constexpr std::size_t MaterialsOffset = 294036;  // 300 records of 8 bytes
    static constexpr int MaterialCount = 300;
    std::uint8_t storedItemsPastParty[StoredItemCount * StoredItemBytes - 4];
    std::uint8_t gap286036[4];
    std::uint8_t questsBeforeMaterials[QuestCount * 8 - 4];
    std::uint8_t materials[MaterialCount][8];  // int32 count, byte found at 4
    std::uint8_t memoFlags[1000][2];  // byte 0: memo unlocked
    std::uint8_t floors[250][8];  // byte 0 visited, int32 at 4: steps on the floor
    std::uint8_t gap300436[24024];
    std::uint8_t indexRecords[15][24];  // int32 index (its position), byte, int32 x 4
    std::uint8_t gap324820[3200];
    std::uint8_t bytes328020[200];
    std::uint8_t bytes328220[500];

    // A new game: the whole record cleared, then the fresh values.
    void reset();

    // Named bytes and values, by their offsets in the file.
    std::uint8_t& gameRunning() { return gameFlags[62 - 8]; }  // the system flow runs
    // The system flow's bytes: one it clears when a stage's flow ends, the
    // stage ready for its card (script flag 144), the defeat (script flag 143).
    std::uint8_t& flowFlag() { return gameFlags[20 - 8]; }
    std::uint8_t& stageReady() { return gameFlags[152 - 8]; }
    std::uint8_t& stageDefeat() { return gameFlags[151 - 8]; }
    std::uint8_t& maximaPending() { return gameFlags[78 - 8]; }
    std::uint8_t& started() { return gameFlags[203 - 8]; }  // a game was started or loaded
    std::int32_t& flowPhase() { return gameValues[(1064 - 1008) / 4]; }  // the system flow's phase, 0-6
    std::int32_t& deepestFloor() { return gameValues[(1120 - 1008) / 4]; }
    std::int32_t& bestFirst() { return gameValues[(1220 - 1008) / 4]; }
    std::int32_t& bestSecond() { return gameValues[(1224 - 1008) / 4]; }
    std::int32_t& currentStage() { return gameValues[(1584 - 1008) / 4]; }  // a stage-detail id
    std::int32_t& mainScreenMode() { return gameValues[(1264 - 1008) / 4]; }
    std::int32_t& saveSlot() { return gameValues[(1600 - 1008) / 4]; }  // -1: none yet
    std::uint8_t* image() { return reinterpret_cast<std::uint8_t*>(this); }
    std::uint8_t* storedItem(int i) { return image() + StoredItemsOffset + StoredItemBytes * i; }
    std::uint8_t* quest(int q) { return image() + QuestsOffset + 8 * q; }

    static constexpr int FirstSlot = 1;
    static constexpr int LastSlot = 10;  // the auto-save
    // Slots 1-10: "save%d.dat"; any other number is refused (false, nothing
    // read or written: 0 would be the system file). A save that fails leaves
    // the slot's old file whole; a slot that fails its read leaves a new game.
    // A failed save is told once a run, as the background writes are; one
    // the player asked for (saveToSlotAsked) is told every time, with the slot
    // and the reason.
    bool saveToSlot(int slot);
    bool saveToSlotAsked(int slot);
    bool loadFromSlot(int slot);
    // The same read, saying what it found (a number out of range: Missing).
    GadgetFileBase::ReadResult readSlot(int slot);
};
static_assert(offsetof(GadgetFilePlayer, readError) == 4);
static_assert(offsetof(GadgetFilePlayer, gameFlags) == 8);
static_assert(offsetof(GadgetFilePlayer, gameValues) == 1008);
static_assert(offsetof(GadgetFilePlayer, values100) == 5008);
static_assert(offsetof(GadgetFilePlayer, reals) == 5408);
static_assert(offsetof(GadgetFilePlayer, eventDone) == 13408);
static_assert(offsetof(GadgetFilePlayer, worldValues) == 113408);
static_assert(offsetof(GadgetFilePlayer, guildName) == 113458);
static_assert(offsetof(GadgetFilePlayer, worldValues100) == 113508);
static_assert(offsetof(GadgetFilePlayer, flag114908) == 114908);
static_assert(offsetof(GadgetFilePlayer, dungeonBytes) == 116916);
static_assert(offsetof(GadgetFilePlayer, ruleBytes) == 118416);
static_assert(offsetof(GadgetFilePlayer, members) == 118816);
static_assert(offsetof(GadgetFilePlayer, parties) == 273260);
static_assert(offsetof(GadgetFilePlayer, storedItemsPastParty) == GadgetFilePlayer::StoredItemsOffset + 4);
static_assert(offsetof(GadgetFilePlayer, parties) + sizeof(GadgetFilePlayer::parties) ==
              GadgetFilePlayer::StoredItemsOffset + 4);
static_assert(offsetof(GadgetFilePlayer, gap286036) == 286036);
static_assert(offsetof(GadgetFilePlayer, questsBeforeMaterials) == GadgetFilePlayer::QuestsOffset);
static_assert(offsetof(GadgetFilePlayer, materials) == GadgetFilePlayer::MaterialsOffset);
static_assert(GadgetFilePlayer::QuestsOffset + 8 * GadgetFilePlayer::QuestCount == GadgetFilePlayer::MaterialsOffset + 4);
static_assert(offsetof(GadgetFilePlayer, memoFlags) == 296436);
static_assert(offsetof(GadgetFilePlayer, floors) == 298436);
static_assert(offsetof(GadgetFilePlayer, indexRecords) == 324460);
static_assert(offsetof(GadgetFilePlayer, bytes328020) == 328020);
static_assert(offsetof(GadgetFilePlayer, bytes328220) == 328220);
static_assert(sizeof(GadgetFilePlayer) == 328720);

// A 32-bit field of a member's record, read byte-exact as the file holds it.
inline std::int32_t guildMemberInt(GadgetFilePlayer const& player, int member, std::size_t offset)
{
    std::int32_t value;
    std::memcpy(&value, player.members[member] + offset, sizeof value);
    return value;
}

struct GadgetFileSystem {
    static constexpr std::uint32_t TagWord = 0x0061E9AC;
    static constexpr int KeyConfigCount = 10;

    std::uint32_t tag;
    std::uint8_t readError;
    std::uint8_t unused5[3]{};  // zero from construction: the digest of a fresh file stays the same
    std::int32_t bestFirst;   // highest value reached of the player's two best-so-far counters
    std::int32_t bestSecond;
    std::uint8_t gap16[16];
    std::int32_t bgmVolume;  // percent
    std::int32_t seVolume;   // percent
    std::uint8_t gap40[68];
    std::int32_t lastSaveSlot;  // 0-based, the slot the save screen marks
    std::uint8_t gap112[20];
    std::int32_t keyConfig[KeyConfigCount];  // the pad button (0-7) of commands 31-40
    std::uint8_t gap172[16];
    std::int32_t option188;
    std::int32_t muteType;
    std::uint8_t gap196[4];
    std::int32_t option200;
    std::int32_t option204;
    std::int32_t option208;
    std::uint8_t gap212[28];
    std::int32_t autoSave;  // 1 on
    std::uint8_t gap244[1288];
    std::uint8_t screenValues[5 * 8];  // five doubles, unaligned in the file
    std::uint8_t gap1572[2436];
    std::uint8_t flag4008;
    std::uint8_t flag4009;
    std::uint8_t titleFlag4010;
    std::uint8_t gap4011[2];
    std::uint8_t fullScreen;
    std::uint8_t mute;
    std::uint8_t flag4015;
    std::uint8_t bgmCrossfade;
    std::uint8_t gap4017[991];
    std::uint8_t eventSeen[EventIdCount];  // shown in any game, per event id
    std::uint8_t gap105008[200000];
    std::uint8_t achievements[1000];

    // Which read of the system file: the first, into a record that holds
    // nothing yet, or one again into a record that holds the run's settings
    // (at a reset to the title). Every caller says which: the two differ only
    // over a file that cannot be read, where the wrong one loses the run's
    // settings or keeps a freed record's.
    enum class Read { First, Again };
    // Reads save\save0.dat and settles what it found (below). True when the file was good.
    bool load(Read which);
    // The read alone, which writes nothing: what a copy of the game that may
    // not be the only one running may do. A missing or damaged file gives the
    // defaults; so does one that cannot be read at a first read: read again,
    // the record then stays as it was.
    GadgetFileBase::ReadResult readFile(Read which);
    // What the read found, settled once the game knows it is the only copy
    // running: a missing file is written fresh; a damaged one is kept beside
    // as save0.dat.damaged before a fresh one is written; one that cannot be
    // read is left as it is and not written in this run. The player is told
    // of a damaged or unreadable file once a run; the log says every time.
    void settleFile(GadgetFileBase::ReadResult found);
    // Writes the whole record to save\save0.dat; false when it could not be
    // written (see GadgetFileBase::write) or the file is left alone in this
    // run (the last read could not read it).
    bool save();
    void reset();
    void setDefaults();
};
static_assert(offsetof(GadgetFileSystem, readError) == 4);
static_assert(offsetof(GadgetFileSystem, bestFirst) == 8);
static_assert(offsetof(GadgetFileSystem, bestSecond) == 12);
static_assert(offsetof(GadgetFileSystem, bgmVolume) == 32);
static_assert(offsetof(GadgetFileSystem, seVolume) == 36);
static_assert(offsetof(GadgetFileSystem, lastSaveSlot) == 108);
static_assert(offsetof(GadgetFileSystem, keyConfig) == 132);
static_assert(offsetof(GadgetFileSystem, option188) == 188);
static_assert(offsetof(GadgetFileSystem, muteType) == 192);
static_assert(offsetof(GadgetFileSystem, option200) == 200);
static_assert(offsetof(GadgetFileSystem, option204) == 204);
static_assert(offsetof(GadgetFileSystem, option208) == 208);
static_assert(offsetof(GadgetFileSystem, autoSave) == 240);
static_assert(offsetof(GadgetFileSystem, screenValues) == 1532);
static_assert(offsetof(GadgetFileSystem, flag4008) == 4008);
static_assert(offsetof(GadgetFileSystem, flag4009) == 4009);
static_assert(offsetof(GadgetFileSystem, titleFlag4010) == 4010);
static_assert(offsetof(GadgetFileSystem, fullScreen) == 4013);
static_assert(offsetof(GadgetFileSystem, mute) == 4014);
static_assert(offsetof(GadgetFileSystem, flag4015) == 4015);
static_assert(offsetof(GadgetFileSystem, bgmCrossfade) == 4016);
static_assert(offsetof(GadgetFileSystem, gap105008) == 105008);
static_assert(offsetof(GadgetFileSystem, eventSeen) == 5008);
static_assert(offsetof(GadgetFileSystem, achievements) == 305008);
static_assert(sizeof(GadgetFileSystem) == 306008);
