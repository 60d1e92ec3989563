// Loading the world's tables in start-up order.
#include "WorldTables.h"

// Loads the world's tables one after another and adds up the rows they accept, the first in load
// itself and the rest through loadProgressTables and loadStagesToDungeon.
int WorldTables::load()
{
    int accepted = draw.loadTables();
    accepted += characters.load(&draw, &player);
    accepted += events.load(&player, &system, &characters);
    accepted += loadProgressTables();
    return accepted + loadStagesToDungeon();
}

int WorldTables::loadStagesToDungeon()
{
    int accepted = stages.load();
    accepted += quests.load();
    accepted += parties.load();
    accepted += settings.load(&player);
    accepted += skills.load();
    accepted += weapons.load(&player);
    accepted += seals.load();
    accepted += sweets.load();
    // Receives pointers to tables that load and the calls above have filled, so it comes after
    // them.
    accepted += battleUnits.load({&draw, &player, &stages, &characters, &parties, &skills, &settings, &events});
    accepted += dungeon.load(&player);
    return accepted;
}

int WorldTables::loadProgressTables()
{
    int const accepted = tips.load(&events);
    return accepted + history.load(&events);
}
