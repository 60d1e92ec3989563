// Loading the world's tables in start-up order.
#include "WorldTables.h"

// Loads the tables one after another and adds up the accepted rows; the dungeon table comes last
// and is also handed guildParties.
int WorldTables::load()
{
    int accepted = characters.load();
    accepted += stages.load();
    accepted += quests.load();
    accepted += parties.load();
    accepted += settings.load();
    accepted += skills.load();
    accepted += weapons.load();
    accepted += seals.load();
    accepted += sweets.load();
    accepted += battleUnits.load();
    accepted += dungeon.load(guildParties);
    return accepted;
}
