// The draw context's tables and easing.
#include "DrawContext.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "TableReader.h"
#include "WorldMath.h"

// Loads the picture, sheet and font tables and gives the drawing code its easing, picture and font
// lookups, with two number helpers in front, one of them this wave that climbs from 0 to 1 at half
// the period and falls back. loadTables must run before the lookups: it reads the rows, cuts the
// pictures out of their sheets and fills the two easing tables that easedOffset indexes. Fonts are
// only described at loading, and fontHandle makes each on its first use. A graph counts as usable
// only when it is above 0.
double triangleWave(int phase, int period)
{
    int const half = period / 2;
    if (half == 0) {
        return 0;
    }
    return static_cast<double>(half - std::abs(half - phase)) / half;
}

// Values up to 100, negative ones included, pass unchanged. From 101 to 200 the excess counts
// half, so 150 becomes 2500 / 100 + 100 = 125. Above 200 the line goes on from 150 at 50/30 a
// point, so 300 becomes 5000 / 30 + 150 = 316. The largest inputs would pass the int range there,
// hence the cap.
int compressDisplayValue(int n)
{
    // In 64 bits: 50 n overflows 32 from n = 42,949,673 on.
    std::int64_t const v = n;
    std::int64_t compressed = v;
    if (v > 200) {
        compressed = (50 * v - 10000) / 30 + 150;
    } else if (v > 100) {
        compressed = (50 * v - 5000) / 100 + 100;
    }
    return static_cast<int>(std::min<std::int64_t>(compressed, INT32_MAX));
}

namespace {

// Sheets of one name pattern, each loaded on its first use in one table load.
class SheetCache {
public:
    // The pattern is kept as a pointer, so it must outlive the cache, and count must not exceed
    // IconSheetCount, the size of the handle array.
    SheetCache(char const* pattern, int count) : pattern_(pattern), count_(count) {}

    // The sheet's graph; -1 for a number outside the cache or a missing file.
    ovkit::RESOURCE_HANDLE operator[](int sheet)
    {
        if (sheet < 0 || sheet >= count_) {
            return -1;
        }
        // 0 marks a sheet not tried yet. A missing file leaves -1, which is not 0, so it is not
        // loaded again for every record that names it.
        if (graphs_[sheet] == 0) {
            char name[64];
            std::snprintf(name, sizeof name, pattern_, sheet);
            graphs_[sheet] = ovkit::LoadGraphFile(name, 0);
        }
        return graphs_[sheet];
    }

private:
    char const* pattern_;
    int count_;
    ovkit::RESOURCE_HANDLE graphs_[ImageTable::IconSheetCount] = {};
};

void CutSheetPictures(SheetPicture* records, int count, SheetCache& sheets)
{
    for (int id = 0; id < count; ++id) {
        SheetPicture& r = records[id];
        if (r.used == 0) {
            continue;
        }
        ovkit::RESOURCE_HANDLE const sheet = sheets[r.sheet];
        r.graph = sheet > 0 ? ovkit::CreateDerivedGraph(r.x, r.y, r.width, r.height, sheet) : -1;
    }
}

// 16 x 16 tiles, 3 across and `down` rows, from the block at the record's
// column and row of blocks.
void CutTileBlocks(TileBlock* records, int count, int down, SheetCache& sheets)
{
    for (int id = 0; id < count; ++id) {
        TileBlock& r = records[id];
        if (r.used == 0) {
            continue;
        }
        ovkit::RESOURCE_HANDLE const sheet = sheets[r.sheet];
        // A block no sheet can reach (a column or row far past any picture) cuts nothing.
        long long const x = (static_cast<long long>(r.column) - 1) * 48;
        long long const y = (static_cast<long long>(r.row) - 1) * 16 * down;
        // The sums are made in 64 bits and the block's far edges tested too, so the casts to int
        // below cannot overflow.
        bool const reachable = x >= 0 && y >= 0 && x + 48 <= INT_MAX && y + 16 * down <= INT_MAX;
        // With down at 8, column 2 and row 3 start the block at 48, 256; tile 5 is then the third
        // of the second row, at 80, 272.
        for (int k = 0; k < 3 * down; ++k) {
            r.tiles[k] = sheet > 0 && reachable
                ? ovkit::CreateDerivedGraph(static_cast<int>(x) + k % 3 * 16, static_cast<int>(y) + k / 3 * 16, 16, 16, sheet)
                : -1;
        }
    }
}

// count pieces of a sheet, `across` to a row; all -1 when it cannot be cut.
void LoadDivided(char const* name, int count, int across, int width, int height, ovkit::RESOURCE_HANDLE* handles)
{
    // Rounds up so that a part-filled last row is still counted: 11 pieces, 11 across, give 21 /
    // 11 = 1 row.
    int const down = (count + across - 1) / across;
    if (ovkit::LoadDivGraphFile(name, count, across, down, width, height, handles, 0) != 0) {
        std::fill(handles, handles + count, -1);
    }
}

// Files 1..count of a numbered family, picture k at position k.
void LoadNumbered(char const* pattern, int count, ovkit::RESOURCE_HANDLE* handles)
{
    // Position 0 is never written, so the array needs count + 1 entries.
    for (int k = 1; k <= count; ++k) {
        char name[64];
        std::snprintf(name, sizeof name, pattern, k);
        handles[k] = ovkit::LoadGraphFile(name, 0);
    }
}

// A rectangle of a sheet: id, x, y, width, height, sheet.
bool FillSheetPicture(SheetPicture* records, TableRow const& row)
{
    // The id indexes the array directly, so the id range handed to readTable must fit it. The
    // graph is left for CutSheetPictures, after the whole table is read.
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
    // For 0.8 at step 11 what is left is 858993459.2 ten-billionths, rounded up to 858993460, and
    // the share is 0.914100654.
    return 1 - upward / 1e10;
}

}  // namespace

// Returns the number of rows accepted over the six tables; a row counts even when its picture
// cannot be loaded. The number sheets are cut while their rows are read, the other five only
// afterwards, when records naming the same sheet can share one load.
int ImageTable::load()
{
    int accepted = readTable("data\\event\\imagenumber.txt", 1, NumberSheetCount - 1, [&](TableRow const& row) {
        NumberSheet& r = numberSheets[row.id];
        r.used = 1;
        r.count = row.integer(1);
        r.width = row.integer(2);
        r.height = row.integer(3);
        // The sheet holds the ten digits; more pieces would run past them.
        int const pieces = std::min(r.count, 10);
        char name[64];
        std::snprintf(name, sizeof name, "resource\\cg\\imagenumber_%02d.png", row.id);
        // The digits stand in a single column, one piece to a row. A count below 1 fails here
        // without touching the file, and the whole row of digits becomes -1.
        if (pieces < 1 || ovkit::LoadDivGraphFile(name, pieces, 1, pieces, r.width, r.height, r.digits, 0) != 0) {
            std::fill(r.digits, r.digits + 10, -1);
        }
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
    SheetCache archives("resource\\cg\\imagearchive_%02d.png", SheetCount);
    CutSheetPictures(images, ImageCount, archives);
    SheetCache objectSheets("resource\\cg\\imageobject_%02d.png", SheetCount);
    CutSheetPictures(objects, ImageCount, objectSheets);
    SheetCache tipSheets("resource\\cg\\imagemaptipset_%02d.png", SheetCount);
    // Eight rows make 24 tiles to a block here, four rows make 12 for the map tiles below; each
    // count must fit the record's tiles array.
    CutTileBlocks(tipSets, TileBlockCount, 8, tipSheets);
    SheetCache iconSheets("resource\\icon\\iconlist_%02d.png", IconSheetCount);
    CutSheetPictures(icons, IconCount, iconSheets);
    SheetCache tileSheets("resource\\cg\\imagemaptile_%02d.png", SheetCount);
    CutTileBlocks(mapTiles, TileBlockCount, 4, tileSheets);
    return accepted;
}

// A sheet that cannot be loaded does not stop the rest, and nothing is returned: callers learn of
// it only from the handles.
void FixedSheets::load()
{
    LoadDivided("resource\\cg\\sysmsglist_01.png", StripCount, 1, 400, 25, strips);
    LoadDivided("resource\\cg\\sysmsglist_04.png", PanelCount, 1, 600, 300, panels);
    LoadDivided("resource\\cg\\explode_01.png", ExplosionCount, ExplosionCount, 64, 64, explosions);
    LoadDivided("resource\\cg\\alphabet_01.png", LetterCount, 1, 26, 25, letters);
    LoadDivided("resource\\cg\\radar1.png", 8, 8, 8, 8, radarMarks);
    LoadDivided("resource\\cg\\radar2.png", 8, 8, 6, 6, smallRadarMarks);
    LoadDivided("resource\\cg\\damage_type.png", 2, 1, 80, 32, damageTypes);
    LoadDivided("resource\\cg\\rp.png", 11, 11, 13, 36, rpDigits);
    for (int k = 1; k <= MapTileSheets; ++k) {
        char name[64];
        std::snprintf(name, sizeof name, "resource\\cg\\maptile%d.png", k);
        LoadDivided(name, MapTilesPerSheet, 3, 16, 16, mapTiles[k]);
    }
    for (int k = 1; k <= SmallTipSheets; ++k) {
        char name[64];
        std::snprintf(name, sizeof name, "resource\\cg\\maptiletipss%d.png", k);
        LoadDivided(name, 3, 3, 16, 16, smallTips[k]);
    }
    LoadNumbered("resource\\cg\\effect\\effect%02d.png", EffectCount, effects);
    shadow = ovkit::LoadGraphFile("resource\\cg\\shadow.png", 0);
    LoadNumbered("resource\\cg\\menu\\menu%d.png", MenuCount, menus);
    LoadNumbered("resource\\cg\\light%d.png", LightCount, lights);
    LoadNumbered("resource\\cg\\object\\object%d.png", ObjectCount, objects);
}

int FontTable::load()
{
    for (FontEntry& entry : entries) {
        // 0 is fontHandle's mark for a font not made yet, so after a reload each is made anew from
        // its new row.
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

// The timers are kept as a pointer and must outlive the context. The fixed sheets have no table
// rows and add nothing to the count.
int DrawContext::loadTables(GlobalTimers* globalTimers)
{
    timers = globalTimers;
    int accepted = fonts.load();
    accepted += images.load();
    sheets.load();
    fillEasingTables();
    return accepted;
}

void DrawContext::createWorkPictures()
{
    for (ovkit::RESOURCE_HANDLE& picture : workPictures) {
        picture = ovkit::CreateScreenGraph(800, 600, 0);
    }
    workCounters[0] = 0;
    workCounters[1] = 0;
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
    // Frame 1 is the table's step 0, where nothing is done yet: a distance of 300 is still 300, at
    // frame 2 it is 240, or 150 when halving. Frames before the first or past the last step are
    // clamped, so a fade may overrun its length. The cut to int brings the tiny remainder to a
    // true 0.
    int const step = std::clamp(cutToInt(frame) - 1, 0, EasingSteps - 1);
    double const done = halving ? easeB[step] : easeA[step];
    return cutToInt((1 - done) * distance);
}

void DrawContext::easedRect(int* easedLeft, int* easedTop, int* easedRight, int* easedBottom) const
{
    // The members hold the place of rest, and each edge adds what is left of its own slide. Edges
    // can thus move apart: a resting top and bottom of 0 with slides 0 and 300 start as a strip
    // 300 high that shrinks to nothing.
    int const edges[4] = {left, top, right, bottom};
    int* const out[4] = {easedLeft, easedTop, easedRight, easedBottom};
    for (int i = 0; i < 4; ++i) {
        *out[i] = edges[i] + easedOffset(easingFrame, slide[i], slideHalving[i] != 0);
    }
}

ovkit::RESOURCE_HANDLE DrawContext::iconGraph(int n) const
{
    // Failure is -1 here but 0 in imageGraph, so a test that suits both is whether the result is
    // above 0.
    return n >= 0 && n < ImageTable::IconCount && images.icons[n].graph > 0 ? images.icons[n].graph : -1;
}

namespace {

SheetPicture const* ImageOf(ImageTable const& images, int n)
{
    return n >= 0 && n < ImageTable::ImageCount && images.images[n].graph > 0 ? &images.images[n] : nullptr;
}

}  // namespace

ovkit::RESOURCE_HANDLE DrawContext::imageGraph(int n) const
{
    SheetPicture const* image = ImageOf(images, n);
    return image != nullptr ? image->graph : 0;
}

int DrawContext::imageWidth(int n) const
{
    SheetPicture const* image = ImageOf(images, n);
    return image != nullptr ? image->width : 0;
}

int DrawContext::imageHeight(int n) const
{
    SheetPicture const* image = ImageOf(images, n);
    return image != nullptr ? image->height : 0;
}

void DrawContext::setVerticalOpen(int n)
{
    // The top starts half the height lower and the bottom half the height higher, so a picture 300
    // high opens from a line at its middle. A missing image has height 0 and gets no slide. Which
    // easing table is used stays as last set.
    int const half = imageHeight(n) / 2;
    slide[0] = 0;
    slide[1] = half;
    slide[2] = 0;
    slide[3] = -half;
}

ovkit::RESOURCE_HANDLE DrawContext::fontHandle(int n)
{
    FontEntry& first = fonts.entries[0];
    // Entry 0 is prepared first whatever n is, because this is where the font files are
    // registered, and the faces of the other entries need them. FR_PRIVATE keeps the fonts to this
    // process.
    if (first.handle == 0) {
        int const proportional = ovkit::AddFontResourceExA("resource\\font\\ume-pgc5.ttf", ovkit::FR_PRIVATE, nullptr);
        int const fixed = ovkit::AddFontResourceExA("resource\\font\\ume-tgc5.ttf", ovkit::FR_PRIVATE, nullptr);
        first.face = "Ume Gothic C5";
        // Without the game's files entry 0 stays failed; the others are still made.
        first.handle = proportional > 0 && fixed > 0 ? ovkit::CreateFontToHandle(first.face.c_str(), first.size,
                                                                                 first.thickness, first.type, -1, -1,
                                                                                 0, -1)
                                                     : -1;
    }
    // Tested only after the registration, so even a call with a bad number has prepared entry 0.
    if (n < 0 || n >= FontTable::Count) {
        return -1;
    }
    FontEntry& entry = fonts.entries[n];
    // Any nonzero result is kept, so each font is asked for once per table load.
    if (entry.handle == 0) {
        entry.handle = ovkit::CreateFontToHandle(entry.face.c_str(), entry.size, entry.thickness, entry.type, -1, -1,
                                                 0, -1);
    }
    return entry.handle;
}
