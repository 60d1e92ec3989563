// The world's tables as the application object holds them, loaded in the
// order of start-up. The application object (with the guild's parties in its
// player record) takes them over; until then this is their one holder.
#pragma once

#include "GuildParty.h"
#include "StoryTables.h"
#include "UnitTables.h"
#include "WeaponTables.h"

struct WorldTables {
    StageTable stages;
    GadgetBattleUnit battleUnits;
    CharacterTable characters;
    PartyTable parties;
    UnitSettingTable settings;
    UnitSkillTable skills;
    UnitSealTable seals;
    UnitSweetsTable sweets;
    UnitWeaponTable weapons;
    QuestTable quests;
    DungeonTable dungeon;
    GuildParty guildParties[GuildPartyCount];

    // Every table from data\event; returns the rows accepted in all.
    int load();
};
