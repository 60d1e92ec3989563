// Loaders of the character, stage, dungeon, party and quest tables.
#include "StoryTables.h"

#include <algorithm>
#include <vector>

#include "Ovkit.h"

#include "TableReader.h"

// Fills fixed arrays of records, indexed by row id, from the text tables. Each table loader hands
// readTable a path, the lowest and highest id it takes, and a function that copies the numbered
// columns into the record; the column numbers here and in the files must therefore change
// together. The stage, dungeon, party and quest loaders first drop the used or enabled marks, so
// an id missing from a reloaded file no longer counts as defined. The count of accepted rows is
// returned.
int CharacterTable::load(DrawContext* drawContext, GadgetFilePlayer* playerRecord)
{
    draw = drawContext;
    player = playerRecord;
    return readTable("data\\event\\character.txt", 1, Count - 1, [&](TableRow const& row) {
        CharacterRecord& r = records[row.id];
        r.used = 1;
        r.name = row.text(1);
        r.secondName = row.text(2);
        for (int i = 0; i < 3; ++i) {
            r.texts[i] = row.text(4 + static_cast<std::size_t>(i));
        }
        r.spriteWidth = row.integer(7);
        r.spriteHeight = row.integer(8);
        r.boxWidth = row.integer(9);
        r.boxHeight = row.integer(10);
        for (int i = 0; i < 4; ++i) {
            r.values[i] = row.integer(11 + static_cast<std::size_t>(i));
        }
        r.partsX = row.integer(15);
        r.partsY = row.integer(16);
        r.partWidth = row.integer(17);
        r.partHeight = row.integer(18);
        for (std::size_t g = 0; g < 4; ++g) {
            for (std::size_t i = 0; i < 5; ++i) {
                // Four groups of five columns follow each other from 19 to 38: group 2, part 3 is
                // column 19 + 10 + 3 = 32.
                r.expressionParts[g][i] = row.integer(19 + g * 5 + i);
            }
        }
        r.portraitX = row.integer(39);
        r.portraitY = row.integer(40);
        for (std::size_t i = 0; i < 4; ++i) {
            r.alternateParts[i] = row.flag(41 + i);
        }
        // The fields from here on do not come from the file; they start at zero again with each
        // row read.
        std::fill(std::begin(r.spriteFrames), std::end(r.spriteFrames), 0);
        r.portraitLoaded = 0;
        std::fill(std::begin(r.pictures), std::end(r.pictures), 0);
        r.lastPicture = 0;
        return true;
    });
}

// The order of the three files matters: the map keeps only ids of details marked as used, so the
// details must be read before it.
int StageTable::load()
{
    clearUsedFlags(stages);
    int accepted = readTable("data\\event\\stage.txt", 1, StageCount - 1, [&](TableRow const& row) {
        stages[row.id].used = 1;
        stages[row.id].name = row.text(1);
        return true;
    });
    clearUsedFlags(details);
    accepted += readTable("data\\event\\stagedetail.txt", 1, DetailCount - 1, [&](TableRow const& row) {
        StageDetailRecord& r = details[row.id];
        r.used = 1;
        r.title = row.text(1);
        r.subtitle = row.text(2);
        r.value3 = row.integer(3);
        r.value4 = row.integer(4);
        r.value5 = row.integer(5);
        r.bgm = row.integer(6);
        r.value7 = row.integer(7);
        r.value8 = row.integer(8);
        r.value9 = row.integer(9);
        row.lines(10, r.description, 3);
        r.value11 = row.integer(11);
        for (std::size_t i = 0; i < 4; ++i) {
            r.values12to15[i] = row.integer(12 + i);
        }
        return true;
    });
    // Emptied for the whole map, since a map row that is missing from the file would otherwise
    // keep the details of an earlier load.
    for (StageMapRecord& mapRow : map) {
        for (StageMapCell& cell : mapRow.cells) {
            cell.detail = 0;
        }
    }
    // The row id is the map row itself, so 0 is a valid id here, while stages and details start at
    // 1.
    accepted += readTable("data\\event\\stagemap.txt", 0, MapRows - 1, [&](TableRow const& row) {
        for (std::size_t c = 0; c < MapColumns; ++c) {
            int const id = row.integer(1 + c);
            // The bound first: an id past the array names no record to ask.
            bool const defined = id >= 0 && id < DetailCount && details[id].used != 0;
            // An unknown id becomes 0, and detail 0 is never loaded, so a cell holds either a
            // defined detail or 0 for none.
            map[row.id].cells[c].detail = defined ? id : 0;
        }
        return true;
    });
    loadMapTiles();
    return accepted;
}

void StageTable::loadMapTiles()
{
    std::vector<ovkit::RESOURCE_HANDLE> tiles(MapRows * MapColumns, -1);
    if (ovkit::LoadDivGraphFile("resource\\map\\map_01.png", MapRows * MapColumns, MapColumns, MapRows, TileSize,
                                TileSize, tiles.data(), 0) != 0) {
        // The whole list is set again because a failed call may have filled part of it; the cells
        // then all hold -1.
        std::fill(tiles.begin(), tiles.end(), -1);
    }
    for (int r = 0; r < MapRows; ++r) {
        for (int c = 0; c < MapColumns; ++c) {
            // The tiles are numbered row by row, so the first tile of row 1 is number MapColumns.
            map[r].cells[c].tile = tiles[static_cast<std::size_t>(r * MapColumns + c)];
        }
    }
}

// Reads only the fixed data of the floors and leaves their cells alone. generateMaps takes its
// sizes from here, so it has to run afterwards.
int DungeonTable::load(GadgetFilePlayer* playerRecord)
{
    player = playerRecord;
    clearUsedFlags(floors);
    return readTable("data\\event\\dungeon.txt", 0, FloorCount - 1, [&](TableRow const& row) {
        DungeonFloor& f = floors[row.id];
        f.used = 1;
        // Only the upper end is limited here; GeneratedSize raises sizes below 3 when the maps are
        // made.
        f.size = std::min(row.integer(1), 99);
        f.event = row.integer(2);
        f.lastCommon = -1;
        for (int i = 0; i < 8; ++i) {
            int const id = row.integer(3 + static_cast<std::size_t>(i));
            f.commonParties[i] = id;
            // An empty place takes the id after it (one step back only).
            if (id != 0 && i > 0 && f.commonParties[i - 1] == 0) {
                // The id is copied back, not moved: 5, 0, 7 becomes 5, 7, 7, and 5, 0, 0, 7
                // becomes 5, 0, 7, 7 with one gap left.
                f.commonParties[i - 1] = id;
            }
            if (id != 0) {
                // Ends as the highest place whose own column holds an id, or -1 when all eight are
                // 0; in 5, 0, 7 with zeros after it, that is 2.
                f.lastCommon = i;
            }
        }
        f.lastRare = -1;
        for (int i = 0; i < 6; ++i) {
            f.rareParties[i] = row.integer(11 + static_cast<std::size_t>(i));
            if (f.rareParties[i] != 0) {
                // Gaps are not filled among the rare parties, so 4, 0, 6 keeps its 0 and gives
                // lastRare 2; places up to lastRare can be empty.
                f.lastRare = i;
            }
        }
        f.requiredQuest = row.integer(17);
        return true;
    });
}

int PartyTable::load()
{
    for (PartyRecord& party : records) {
        party.enabled = 0;
    }
    return readTable("data\\event\\party.txt", 1, Count - 1, [&](TableRow const& row) {
        PartyRecord& r = records[row.id];
        // Compared as text, so "01" or "2" leaves the party disabled, although its row is still
        // filled in and counted.
        r.enabled = row.text(1) == "1" ? 1 : 0;
        r.name = row.text(2);
        for (std::size_t i = 0; i < 6; ++i) {
            r.members[i] = row.integer(3 + i);
        }
        r.secondText = row.text(9);
        r.value10 = row.integer(10);
        r.value11 = row.integer(11);
        r.value12 = row.integer(12);
        return true;
    });
}

int QuestTable::load()
{
    clearUsedFlags(records);
    return readTable("data\\event\\quest.txt", 0, Count - 1, [&](TableRow const& row) {
        QuestRecord& r = records[row.id];
        r.id = row.id;
        r.used = 1;
        r.name = row.text(1);
        r.startFloor = row.integer(2);
        r.goalFloor = row.integer(3);
        r.requiredDepth = row.integer(4);
        // One column holds the whole description, which is spread over up to five lines.
        row.lines(5, r.description, 5);
        r.departEvent = row.integer(6);
        r.completeEvent = row.integer(7);
        r.bossEvent = row.integer(8);
        r.oneTime = row.flag(9);
        r.value10 = row.integer(10);
        r.requiredParty = row.integer(11);
        r.excludedParty = row.integer(12);
        r.prerequisites[0] = row.integer(13);
        r.prerequisites[1] = row.integer(14);
        // Column 15 is passed over: the prerequisites are 13 and 14, and the item is 16.
        r.requiredItem = row.integer(16);
        r.requiredVictories = row.integer(17);
        r.bossParty = row.integer(18);
        // Not a column of the file: a running value, which loading the table again sets back to 0.
        r.bossCooldown = 0;
        r.value19 = row.integer(19);
        r.value20 = row.integer(20);
        return true;
    });
}
