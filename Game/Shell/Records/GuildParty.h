// A party of the player's guild, as far as the world's tables and the map
// generator use it; its place in the save record is fixed (428 bytes).
#pragma once

#include <cstdint>

struct GuildParty {
    std::int32_t members[6];  // GuildMember indexes, 0 = empty place
    std::int32_t unused24;
    std::int32_t floor;
    std::int32_t cellX;
    std::int32_t cellY;
    std::int32_t quest;
    std::int32_t inUse;
    std::int32_t state;  // 0 idle at the base, 1 recovering, 2 exploring, 3 developing
    std::uint8_t rest[428 - 52];
};
static_assert(sizeof(GuildParty) == 428);

constexpr int GuildPartyCount = 25;
