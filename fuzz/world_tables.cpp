// Every loader of the world's tables over any bytes, served as each of their
// files: loading ends, and what it keeps stays inside the tables' bounds.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "MemoryFile.h"
#include "OvString.h"
#include "WorldTables.h"

using namespace ovkit;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    // About 45 MB: made once, loaded again by every input.
    static auto const world = std::make_unique<WorldTables>();
    fuzzfile::Serve(data, size);
    SetCharSet(CHARSET_SHIFTJIS);
    if (world->load() < 0) {
        std::abort();
    }
    for (int id = 0; id < EventTable::SlotCount; ++id) {
        for (GadgetEventDetail const& entry : world->events.entries(id)) {
            if (entry.flag > 1 || entry.column8 > 1 || entry.sequence < 0) {
                std::abort();
            }
        }
    }
    for (DungeonFloor const& floor : world->dungeon.floors) {
        if (floor.used != 0 && (floor.size > 99 || floor.lastCommon < -1 || floor.lastCommon > 7)) {
            std::abort();
        }
    }
    return 0;
}
