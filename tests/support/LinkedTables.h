// A fresh application object's tables linked to the records as a load links
// them, for tests that load no table.
#pragma once

#include "WorldTables.h"

inline void LinkTables(WorldTables& w)
{
    w.settings.player = &w.player;
    w.battleUnits.links.player = &w.player;
    w.events.player = &w.player;
    w.events.system = &w.system;
    w.tips.events = &w.events;
}
