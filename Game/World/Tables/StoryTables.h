// The character, stage, dungeon, party and quest tables of data\event.
#pragma once

#include <cstdint>
#include <string>

#include "GameRecords.h"

class DrawContext;

struct CharacterRecord {
    std::uint8_t used;
    std::string name;  // the speaker name of event lines
    std::string secondName;
    std::string texts[3];
    int spriteWidth, spriteHeight;  // one frame of resource\charadot\dot%03d.png
    int boxWidth, boxHeight;
    int values[4];
    int partsX, partsY;          // where the expression parts go over the body
    int partWidth, partHeight;   // one part of resource\chara_t\t%03d.png
    int expressionParts[4][5];   // per expression: three blink phases, an extra part, the base part
    int portraitX, portraitY;
    std::uint8_t alternateParts[4];
    // Run-time: the pictures cut on first use, reset by every load.
    int spriteFrames[16];
    std::uint8_t portraitLoaded;
    int pictures[25];
    int lastPicture;
};

class CharacterTable {
public:
    static constexpr int Count = 500;
    CharacterRecord records[Count];
    // Kept by load: the pictures are cut through the draw context.
    DrawContext* draw = nullptr;
    GadgetFilePlayer* player = nullptr;

    // Fills ids 1-499; returns the rows accepted.
    int load(DrawContext* drawContext, GadgetFilePlayer* playerRecord);

    // Pictures, cut on first request and kept; -1 for ids out of range and
    // missing pictures.
    // The dot figure facing direction 0-3 at walk step 0-3 (1, 2, 3, 2).
    int dotGraph(int character, int direction, int step);
    // The body (0) and the 15 expression parts (1 + row x 3 + column);
    // null for an id out of range.
    int const* portraitGraphs(int character);
    // Sub-picture k (1-4).
    int subPicture(int character, int k);
    int idOf(int id) const { return id; }
};

struct StageRecord {
    std::uint8_t used;
    std::string name;
};

struct StageDetailRecord {
    std::uint8_t used;
    std::string title;
    std::string subtitle;
    int value3, value4, value5;
    int value8, value9, value7;
    int bgm;  // column 6
    int value11;
    int runtime[3];
    std::string description[3];
    int values12to15[4];
    int runtime2[7];
};

struct StageMapCell {
    int detail;  // a defined StageDetailRecord id, or 0
    int tile;    // graph handle of the cell's tile, -1 without the map picture
};

struct StageMapRecord {
    StageMapCell cells[40];
};

class StageTable {
public:
    static constexpr int StageCount = 16;
    static constexpr int DetailCount = 151;
    static constexpr int MapRows = 80;
    static constexpr int MapColumns = 40;
    static constexpr int TileSize = 16;
    StageRecord stages[StageCount];
    StageDetailRecord details[DetailCount];
    StageMapRecord map[MapRows];
    // Reads stage.txt, stagedetail.txt and stagemap.txt, then cuts the map
    // picture into one tile a cell; returns the rows accepted.
    int load();

private:
    // resource\map\map_01.png, 40 tiles across and 80 down: cell (r, c) takes
    // tile r x 40 + c.
    void loadMapTiles();
};

struct DungeonCell {
    std::int32_t kind;   // 0 plain, 1 entry from the floor above, 4 stairs down
    std::int32_t patch;  // 0 none, 2 or 3
    std::uint8_t inside;
    std::int32_t seenTimer;
};
static_assert(sizeof(DungeonCell) == 16);

constexpr int DungeonGrid = 100;

struct DungeonFloor {
    std::uint8_t used;
    int size;  // cells 0..size-1 each way are inside the map (at most 99)
    int entryRow, entryColumn;
    int stairsRow, stairsColumn;
    int event;
    int commonParties[8];
    int rareParties[6];
    int lastCommon;  // index of the last non-zero common id, -1 when none
    int lastRare;
    int requiredQuest;
    DungeonCell cells[DungeonGrid][DungeonGrid];  // [row][column]
    double exploredRatio;
};

struct DungeonParticle {
    double y, x, ySpeed, xSpeed, scale, angle;
    std::int32_t zero;
    std::int32_t fullTurn;
    std::uint8_t active;
};
static_assert(sizeof(DungeonParticle) == 64);

// About 40 MB: lives in the application object or on the heap, never on the stack.
class DungeonTable {
public:
    static constexpr int FloorCount = 250;
    static constexpr int ParticleCount = 600;
    // One floor more than the table holds: it takes the entry below floor 249's stairs.
    DungeonFloor floors[FloorCount + 1];
    DungeonParticle particles[ParticleCount];
    GadgetFilePlayer* player = nullptr;

    // Reads dungeon.txt; keeps the player record, whose parties generateMaps
    // sends home.
    int load(GadgetFilePlayer* playerRecord);
    // Every floor's cells, stairs and entries, the particles, and every party
    // back at the guild, from the engine's random numbers.
    void generateMaps();
};

struct PartyRecord {
    int unfilled;
    std::string name;
    int members[6];  // UnitRecord ids, 0 = empty place
    std::uint8_t enabled;
    std::string secondText;
    int value11, value12, value10;
};

class PartyTable {
public:
    static constexpr int Count = 25;
    PartyRecord records[Count];
    int load();
};

struct QuestRecord {
    int id;
    std::uint8_t used;
    std::uint8_t oneTime;
    std::string name;
    std::string description[5];
    int startFloor, goalFloor, requiredDepth;
    int departEvent, completeEvent, bossEvent;
    int value10;
    int requiredParty, excludedParty;
    int prerequisites[2];
    int requiredItem, requiredVictories, bossParty;
    int bossCooldown;  // run-time, 0 after every load
    int value19, value20;
    std::uint8_t bossNotice;
};

class QuestTable {
public:
    static constexpr int Count = 1000;
    QuestRecord records[Count];
    int load();
};
