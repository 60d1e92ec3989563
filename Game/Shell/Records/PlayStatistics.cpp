// The cap of the play statistics.
#include "PlayStatistics.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

void capPlayStatistics(GadgetFileSystem& system)
{
    auto* bytes = reinterpret_cast<std::uint8_t*>(&system);
    constexpr std::size_t doublesBegin = offsetof(GadgetFileSystem, screenValues);
    constexpr std::size_t doublesEnd = doublesBegin + sizeof system.screenValues;
    for (std::size_t offset = 8; offset <= 4004; offset += 4) {
        // A double's words are no counts: capping one would change the value.
        if (offset + 4 > doublesBegin && offset < doublesEnd) {
            continue;
        }
        std::int32_t value;
        std::memcpy(&value, bytes + offset, sizeof value);
        if (value > PlayStatisticsCap) {
            value = PlayStatisticsCap;
            std::memcpy(bytes + offset, &value, sizeof value);
        }
    }
}
