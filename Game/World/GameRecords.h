// The two records the game keeps on disk, laid out byte for byte as their
// files hold them: the player record (one game's progress) and the system
// record (options and what any game has shown). Saved files rely on every
// offset. Only the blocks the world's code reads have names yet; reading and
// writing the files belongs to the save slots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "GuildParty.h"

constexpr int EventIdCount = 100000;
constexpr int GuildMemberCount = 130;  // indexed by unit id; record 0 is never set up
constexpr std::size_t GuildMemberBytes = 1188;
constexpr std::size_t GuildMemberClassOffset = 368;  // a kind-1 setting id, 0 = none

struct GadgetFilePlayer {
    std::uint32_t tag;
    std::uint8_t readError;
    std::uint8_t unused5[3];
    std::uint8_t gameFlags[1000];  // set and tested by the event scripts
    std::int32_t gameValues[1000];
    std::int32_t values100[100];
    double reals[1000];
    std::uint8_t eventDone[EventIdCount];  // played in this game, per event id
    std::uint8_t worldValues[50];
    char shopName[50];  // what "<bar>" in an event text becomes
    std::uint8_t worldValues100[1400];
    std::uint8_t flag114908;
    std::uint8_t gap114909[2007];
    std::uint8_t dungeonBytes[1500];
    std::uint8_t ruleBytes[100];
    std::uint8_t gap118516[300];
    std::uint8_t members[GuildMemberCount][GuildMemberBytes];
    std::uint8_t gap273256[4];
    GuildParty parties[GuildPartyCount];
    // The next block (40 records of 52 bytes) starts at 283,956, inside the last
    // party's final four bytes, which no party field uses.
    std::uint8_t rest[328720 - 283960];
};
static_assert(offsetof(GadgetFilePlayer, gameFlags) == 8);
static_assert(offsetof(GadgetFilePlayer, reals) == 5408);
static_assert(offsetof(GadgetFilePlayer, eventDone) == 13408);
static_assert(offsetof(GadgetFilePlayer, shopName) == 113458);
static_assert(offsetof(GadgetFilePlayer, flag114908) == 114908);
static_assert(offsetof(GadgetFilePlayer, dungeonBytes) == 116916);
static_assert(offsetof(GadgetFilePlayer, members) == 118816);
static_assert(offsetof(GadgetFilePlayer, parties) == 273260);
static_assert(sizeof(GadgetFilePlayer) == 328720);

// A 32-bit field of a member's record, read byte-exact as the file holds it.
inline std::int32_t guildMemberInt(GadgetFilePlayer const& player, int member, std::size_t offset)
{
    std::int32_t value;
    std::memcpy(&value, player.members[member] + offset, sizeof value);
    return value;
}

struct GadgetFileSystem {
    std::uint32_t tag;
    std::uint8_t readError;
    std::uint8_t unused5[3];
    std::uint8_t settings[5000];
    std::uint8_t eventSeen[EventIdCount];  // shown in any game, per event id
    std::uint8_t gap105008[200000];
    std::uint8_t achievements[1000];
};
static_assert(offsetof(GadgetFileSystem, eventSeen) == 5008);
static_assert(offsetof(GadgetFileSystem, achievements) == 305008);
static_assert(sizeof(GadgetFileSystem) == 306008);
