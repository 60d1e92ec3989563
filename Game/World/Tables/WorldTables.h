// The world's tables, loaded in the order of start-up, with the two records
// they work on. The application object derives from it; the rules take this
// part alone, so the world's tests make it without the rest.
#pragma once

#include "DrawContext.h"
#include "EventTable.h"
#include "GameRecords.h"
#include "ProgressTables.h"
#include "StoryTables.h"
#include "UnitTables.h"
#include "WeaponTables.h"

struct WorldTables {
    DrawContext draw;
    GadgetFilePlayer player = {};
    GadgetFileSystem system = {};
    StageTable stages;
    GadgetBattleUnit battleUnits;
    CharacterTable characters;
    EventTable events;
    TipsTable tips;
    HistoryTable history;
    PartyTable parties;
    UnitSettingTable settings;
    UnitSkillTable skills;
    UnitSealTable seals;
    UnitSweetsTable sweets;
    UnitWeaponTable weapons;
    QuestTable quests;
    DungeonTable dungeon;

    // Every table from data\event; returns the rows accepted in all.
    int load();
    // The memos and the achievements, after the events they queue notices on.
    int loadProgressTables();
    // The last of them, from the stages to the dungeon, in start-up order.
    int loadStagesToDungeon();
};
