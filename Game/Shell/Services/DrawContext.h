// The draw context all game drawing goes through: the current rectangle with
// its easing slides, the text colours, and the picture and font tables of
// data\event. The tables keep each row's numbers; the pictures are not cut
// from their sheets yet: every handle is 0 and draws nothing.
#pragma once

#include <cstdint>
#include <string>

#include "Ovkit.h"

// 0 at phase 0, 1 at half the period, 0 at the period.
double triangleWave(int phase, int period);

// A sheet of ten digit pictures in one column.
struct NumberSheet {
    std::uint8_t used;
    int count;  // pictures cut from the sheet
    int width, height;
    ovkit::RESOURCE_HANDLE digits[10];
};

// A rectangle of a picture sheet.
struct SheetPicture {
    std::uint8_t used;
    int x, y, width, height;
    int sheet;
    ovkit::RESOURCE_HANDLE graph;
};

// A block of 16 x 16 tiles, 3 across, at a column and row of blocks of a
// sheet: 8 down for a map tip set, 4 for a map tile set.
struct TileBlock {
    std::uint8_t used;
    int column, row;
    int sheet;
    ovkit::RESOURCE_HANDLE tiles[3 * 8];
};

struct ImageTable {
    static constexpr int NumberSheetCount = 1000;
    static constexpr int ImageCount = 1000;
    static constexpr int IconCount = 450;
    static constexpr int TileBlockCount = 100;
    static constexpr int SheetCount = 10;      // imagearchive_00 .. _09 and the like
    static constexpr int IconSheetCount = 11;  // iconlist_00 .. _10

    NumberSheet numberSheets[NumberSheetCount];
    SheetPicture images[ImageCount];
    SheetPicture objects[ImageCount];
    SheetPicture icons[IconCount];
    TileBlock tipSets[TileBlockCount];
    TileBlock mapTiles[TileBlockCount];

    // Reads the six picture tables; returns the rows accepted.
    int load();
};

struct FontEntry {
    std::int32_t reserved;
    std::int32_t size;
    std::int32_t thickness;
    std::int32_t type;
    ovkit::RESOURCE_HANDLE handle;  // 0 not yet created, -1 failed
    std::string face;
};

struct FontTable {
    static constexpr int Count = 50;
    FontEntry entries[Count];

    // Clears every handle, then reads font.txt (ids 1-49); every font takes the
    // game's face. Returns the rows accepted.
    int load();
};

class DrawContext {
public:
    static constexpr int EasingSteps = 100;

    int left = 0, top = 0, right = 0, bottom = 0;
    ovkit::RESOURCE_HANDLE picture = 0;
    std::uint8_t transparent = 0;
    double easingFrame = 0;  // 1 .. 100, clamped
    int slide[4] = {};       // left, top, right, bottom: the offset still to go at frame 1
    std::uint8_t slideHalving[4] = {};  // set: the halving table, clear: the 0.8 table
    std::uint32_t textColor = 0;
    std::uint32_t edgeColor = 0;
    double easeA[EasingSteps] = {};  // 1 - 0.8^i
    double easeB[EasingSteps] = {};  // 1 - 0.5^i
    ImageTable images;
    FontTable fonts;

    // The font table, the picture tables and the easing tables; returns the
    // table rows accepted.
    int loadTables();
    void fillEasingTables();
    // What is left of distance at an easing frame.
    int easedOffset(double frame, int distance, bool halving) const;
    // The current rectangle moved by what is left of each edge's slide.
    void easedRect(int* easedLeft, int* easedTop, int* easedRight, int* easedBottom) const;
    // Icon n's picture, -1 when none was loaded.
    ovkit::RESOURCE_HANDLE iconGraph(int n) const;

    // Drawing, defined with the screen framework (DrawContextDrawing.cpp), so
    // that the simulation's library never draws.
    // The current picture stretched over the eased rectangle.
    void drawPicture();
    // The digits of a number sheet at the position: right aligned, the units
    // digit at left and the others leftwards; left aligned, the first digit at
    // left. A negative value draws nothing.
    void drawNumber(int sheet, int value, bool leftAligned = false);
};
