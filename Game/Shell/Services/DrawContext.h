// The draw context all game drawing goes through: the current rectangle with
// its easing slides, the text colours, the picture tables of data\event cut
// from their sheets, the fixed sheets, the fonts made on first use and the
// three work pictures.
#pragma once

#include <cstdint>
#include <string>

#include "Ovkit.h"

struct GlobalTimers;

// 0 at phase 0, 1 at half the period, 0 at the period.
double triangleWave(int phase, int period);

// Large values compressed for gauges and enemy levels: unchanged up to 100,
// then half as steep to 200, then a sixtieth; saturates at the int32 limit.
int compressDisplayValue(int n);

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

    // Reads the six picture tables and cuts their pictures, each sheet
    // loaded once; returns the rows accepted.
    int load();
};

// The sheets of fixed names. A family of numbered files keeps picture k at
// position k (menu1.png at menus[1]); position 0 stays empty.
struct FixedSheets {
    static constexpr int StripCount = 89;
    static constexpr int PanelCount = 8;
    static constexpr int ExplosionCount = 25;
    static constexpr int LetterCount = 26;
    static constexpr int MapTileSheets = 11;
    static constexpr int MapTilesPerSheet = 42;
    static constexpr int SmallTipSheets = 4;
    static constexpr int EffectCount = 19;
    static constexpr int MenuCount = 37;
    static constexpr int LightCount = 5;
    static constexpr int ObjectCount = 29;

    ovkit::RESOURCE_HANDLE strips[StripCount];  // 400 x 25
    ovkit::RESOURCE_HANDLE panels[PanelCount];  // 600 x 300
    ovkit::RESOURCE_HANDLE explosions[ExplosionCount];
    ovkit::RESOURCE_HANDLE letters[LetterCount];
    ovkit::RESOURCE_HANDLE radarMarks[8];
    ovkit::RESOURCE_HANDLE smallRadarMarks[8];
    ovkit::RESOURCE_HANDLE damageTypes[2];
    ovkit::RESOURCE_HANDLE rpDigits[11];
    ovkit::RESOURCE_HANDLE mapTiles[MapTileSheets + 1][MapTilesPerSheet];
    ovkit::RESOURCE_HANDLE smallTips[SmallTipSheets + 1][3];
    ovkit::RESOURCE_HANDLE effects[EffectCount + 1];
    ovkit::RESOURCE_HANDLE shadow;
    ovkit::RESOURCE_HANDLE menus[MenuCount + 1];
    ovkit::RESOURCE_HANDLE lights[LightCount + 1];
    ovkit::RESOURCE_HANDLE objects[ObjectCount + 1];

    void load();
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
    // What a failed font draws with: the engine refuses handle -1.
    ovkit::RESOURCE_HANDLE defaultFont = 0;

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
    double easingLength = 0;
    std::uint8_t eased = 0;
    int slide[4] = {};       // left, top, right, bottom: the offset still to go at frame 1
    std::uint8_t slideHalving[4] = {};  // set: the halving table, clear: the 0.8 table
    std::uint32_t textColor = 0;
    std::uint32_t edgeColor = 0;
    double easeA[EasingSteps] = {};  // 1 - 0.8^i
    double easeB[EasingSteps] = {};  // 1 - 0.5^i
    ImageTable images;
    FixedSheets sheets;
    FontTable fonts;
    GlobalTimers* timers = nullptr;
    static constexpr int WorkPictureCount = 3;
    ovkit::RESOURCE_HANDLE workPictures[WorkPictureCount] = {};  // 800 x 600, for the main screen
    std::int32_t workCounters[2] = {};
    // Where the battle's popups and particles are shaken to; the battle view
    // sets both to 0 each frame.
    int screenOffsetX = 0, screenOffsetY = 0;

    // The font table, the picture tables and sheets and the easing tables;
    // returns the table rows accepted.
    int loadTables(GlobalTimers* globalTimers = nullptr);
    void createWorkPictures();
    void fillEasingTables();
    // What is left of distance at an easing frame.
    int easedOffset(double frame, int distance, bool halving) const;
    // The current rectangle moved by what is left of each edge's slide.
    void setRect(int newLeft, int newTop, int newRight, int newBottom)
    {
        left = newLeft;
        top = newTop;
        right = newRight;
        bottom = newBottom;
    }
    void easedRect(int* easedLeft, int* easedTop, int* easedRight, int* easedBottom) const;
    // Icon n's picture, -1 when none was loaded.
    ovkit::RESOURCE_HANDLE iconGraph(int n) const;
    // Image n's picture and size, 0 when none.
    ovkit::RESOURCE_HANDLE imageGraph(int n) const;
    int imageWidth(int n) const;
    int imageHeight(int n) const;
    // Slides that open image n vertically from its middle.
    void setVerticalOpen(int n);
    // Entry n's font, made on first use (-1: failed). The first call of all
    // adds the game's two font files to the process.
    ovkit::RESOURCE_HANDLE fontHandle(int n);

    // Drawing, defined with the screen framework (DrawContextDrawing.cpp), so
    // that the simulation's library never draws.
    // The current picture stretched over the eased rectangle.
    void drawPicture();
    // The digits of a number sheet at the position: right aligned, the units
    // digit at left and the others leftwards; left aligned, the first digit at
    // left. A negative value draws nothing.
    void drawNumber(int sheet, int value, bool leftAligned = false);
    void drawBox(std::uint32_t color, bool filled);
    // Image n at the current left and top at its own size.
    void drawImage(int n);
    // Message strip n at the current left and top (400 x 25).
    void drawStrip(int n);
    // Blend add: pulsing with the frame over 120 frames, else steady.
    void setGlowBlend(bool pulsing, double strength, int frame);
    // The current picture at alpha 200, then added at 100.
    void drawPictureGlow();
    // The graph scaled and turned (radians, clockwise) about the centre;
    // mirrored left to right.
    void drawRotatedPicture(double centerX, double centerY, double scaleX, double scaleY, double angle,
                            ovkit::RESOURCE_HANDLE graph, bool transparent, bool mirrored);
    // The text at the eased top left moved by the offsets, in the text colour.
    void drawStringAt(int font, char const* text, int offsetX, int offsetY);
    // The text with its shadow in the edge colour; unless plain, an outline
    // of the text colour subtracted, then the text, faded by alpha (0-1).
    void drawString(int font, char const* text, bool plain, double alpha);
};
