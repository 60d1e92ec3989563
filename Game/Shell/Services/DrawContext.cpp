// The draw context's tables and easing.
#include "DrawContext.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "TableReader.h"
#include "WorldMath.h"

double triangleWave(int phase, int period)
{
    int const half = period / 2;
    if (half == 0) {
        return 0;
    }
    return static_cast<double>(half - std::abs(half - phase)) / half;
}

namespace {

// A rectangle of a sheet: id, x, y, width, height, sheet.
bool FillSheetPicture(SheetPicture* records, TableRow const& row)
{
    SheetPicture& r = records[row.id];
    r.used = 1;
    r.x = row.integer(1);
    r.y = row.integer(2);
    r.width = row.integer(3);
    r.height = row.integer(4);
    r.sheet = row.integer(5);
    return true;
}

// A block of tiles: id, column, row, sheet.
bool FillTileBlock(TileBlock* records, TableRow const& row)
{
    TileBlock& r = records[row.id];
    r.used = 1;
    r.column = row.integer(1);
    r.row = row.integer(2);
    r.sheet = row.integer(3);
    return true;
}

// 1 - ratio^step cut after ten decimal places, as 1 less what is left rounded
// up to ten places: in doubles 1 - 0.8 would cut to 0.1999999999, and 1 - 0.5^54
// is 1 exactly, where the cut value is 0.9999999999.
double EasedShare(double ratio, int step)
{
    double const left = std::pow(ratio, step) * 1e10;
    double const whole = std::nearbyint(left);
    // Exact decimals (steps up to 10) come out of pow a few units off.
    double const upward = std::fabs(left - whole) <= left * 1e-14 ? whole : std::ceil(left);
    return 1 - upward / 1e10;
}

}  // namespace

int ImageTable::load()
{
    int accepted = readTable("data\\event\\imagenumber.txt", 1, NumberSheetCount - 1, [&](TableRow const& row) {
        NumberSheet& r = numberSheets[row.id];
        r.used = 1;
        r.count = row.integer(1);
        r.width = row.integer(2);
        r.height = row.integer(3);
        return true;
    });
    accepted += readTable("data\\event\\image.txt", 1, ImageCount - 1,
                          [&](TableRow const& row) { return FillSheetPicture(images, row); });
    accepted += readTable("data\\event\\imageobject.txt", 1, ImageCount - 1,
                          [&](TableRow const& row) { return FillSheetPicture(objects, row); });
    accepted += readTable("data\\event\\imagemaptipset.txt", 1, TileBlockCount - 1,
                          [&](TableRow const& row) { return FillTileBlock(tipSets, row); });
    accepted += readTable("data\\event\\imageicon.txt", 0, IconCount - 1,
                          [&](TableRow const& row) { return FillSheetPicture(icons, row); });
    accepted += readTable("data\\event\\imagemaptile.txt", 1, TileBlockCount - 1,
                          [&](TableRow const& row) { return FillTileBlock(mapTiles, row); });
    return accepted;
}

int FontTable::load()
{
    for (FontEntry& entry : entries) {
        entry.handle = 0;
    }
    return readTable("data\\event\\font.txt", 1, Count - 1, [&](TableRow const& row) {
        FontEntry& r = entries[row.id];
        r.size = row.integer(1);
        r.thickness = row.integer(2);
        r.type = row.integer(3);
        // Whatever face a line names, the game draws with the one it carries.
        r.face = "Ume Gothic C5";
        return true;
    });
}

int DrawContext::loadTables()
{
    int accepted = fonts.load();
    accepted += images.load();
    fillEasingTables();
    return accepted;
}

void DrawContext::fillEasingTables()
{
    // The halving table holds 0.9999999999 from step 34 on.
    for (int i = 0; i < EasingSteps; ++i) {
        easeA[i] = EasedShare(0.8, i);
        easeB[i] = EasedShare(0.5, i);
    }
}

int DrawContext::easedOffset(double frame, int distance, bool halving) const
{
    int const step = std::clamp(cutToInt(frame) - 1, 0, EasingSteps - 1);
    double const done = halving ? easeB[step] : easeA[step];
    return cutToInt((1 - done) * distance);
}

void DrawContext::easedRect(int* easedLeft, int* easedTop, int* easedRight, int* easedBottom) const
{
    int const edges[4] = {left, top, right, bottom};
    int* const out[4] = {easedLeft, easedTop, easedRight, easedBottom};
    for (int i = 0; i < 4; ++i) {
        *out[i] = edges[i] + easedOffset(easingFrame, slide[i], slideHalving[i] != 0);
    }
}

ovkit::RESOURCE_HANDLE DrawContext::iconGraph(int n) const
{
    return n >= 0 && n < ImageTable::IconCount && images.icons[n].graph > 0 ? images.icons[n].graph : -1;
}
