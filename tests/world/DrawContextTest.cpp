// The draw context's tables and easing: which rows the picture and font tables
// keep, and the eased offsets and the triangle wave against worked values.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

#include "DrawContext.h"
#include "FilesSupport.h"

namespace {

// A test writes its tables with Table() and loads them afterwards; load() finds them by their
// relative path in the scratch folder. The tables are small and sit on the edges of the id ranges.
class PictureTables : public filestest::ScratchFolder {
protected:
    void Table(std::string const& name, std::string const& text) { Write("data/event/" + name, text); }

    std::unique_ptr<DrawContext> draw_ = std::make_unique<DrawContext>();
};

TEST_F(PictureTables, RectangleTablesKeepTheirIdsAndColumns)
{
    // The columns are id, x, y, width, height and sheet. Images and objects drop ids 0 and 1000
    // and keep 1, 449, 450 and 999; icons drop 450, 999 and 1000 and keep 0, 1 and 449. That makes
    // 4 + 4 + 3 = 11 rows.
    std::string const rows = "0\t1\t2\t3\t4\t0\r\n"
                             "1\t10\t20\t30\t40\t9\r\n"
                             "449\t1\t1\t1\t1\t10\r\n"
                             "450\t1\t1\t1\t1\t0\r\n"
                             "999\t5\t6\t7\t8\t12\r\n"
                             "1000\t1\t1\t1\t1\t0\r\n";
    Table("image.txt", rows);
    Table("imageobject.txt", rows);
    Table("imageicon.txt", rows);
    // Images and objects: ids 1-999; icons: 0-449.
    EXPECT_EQ(draw_->images.load(), 4 + 4 + 3);
    ImageTable const& t = draw_->images;
    for (SheetPicture const* table : {t.images, t.objects}) {
        EXPECT_EQ(table[0].used, 0);
        EXPECT_EQ(table[1].used, 1);
        EXPECT_EQ(table[1].x, 10);
        EXPECT_EQ(table[1].y, 20);
        EXPECT_EQ(table[1].width, 30);
        EXPECT_EQ(table[1].height, 40);
        EXPECT_EQ(table[1].sheet, 9);
        EXPECT_EQ(table[999].used, 1);
        EXPECT_EQ(table[999].sheet, 12);  // kept; no sheet of that number is ever cut
    }
    EXPECT_EQ(t.icons[0].used, 1);
    EXPECT_EQ(t.icons[0].width, 3);
    EXPECT_EQ(t.icons[449].sheet, 10);
    EXPECT_EQ(draw_->iconGraph(0), -1);  // no picture cut yet
    EXPECT_EQ(draw_->iconGraph(450), -1);
    EXPECT_EQ(draw_->iconGraph(-1), -1);
    // The handle is set by hand, because loading a table cuts no pictures; iconGraph() hands back
    // what the icon's entry holds.
    draw_->images.icons[5].graph = 77;
    EXPECT_EQ(draw_->iconGraph(5), 77);
}

TEST_F(PictureTables, NumberSheetsAndTileBlocks)
{
    Table("imagenumber.txt", "0\t10\t9\t9\r\n3\t10\t12\t16\r\n1000\t10\t1\t1\r\n");
    Table("imagemaptipset.txt", "0\t1\t1\t0\r\n2\t3\t4\t5\r\n99\t1\t1\t0\r\n100\t1\t1\t0\r\n");
    Table("imagemaptile.txt", "6\t2\t1\t0\r\n");
    // Of the number sheets only id 3 lies in range, of the tip sets ids 2 and 99, and the tile
    // file adds one row. The picture files that were not written add nothing.
    EXPECT_EQ(draw_->images.load(), 1 + 2 + 1);
    NumberSheet const& sheet = draw_->images.numberSheets[3];
    EXPECT_EQ(sheet.used, 1);
    EXPECT_EQ(sheet.count, 10);
    EXPECT_EQ(sheet.width, 12);
    EXPECT_EQ(sheet.height, 16);
    EXPECT_EQ(draw_->images.numberSheets[0].used, 0);
    TileBlock const& tips = draw_->images.tipSets[2];
    EXPECT_EQ(tips.column, 3);
    EXPECT_EQ(tips.row, 4);
    EXPECT_EQ(tips.sheet, 5);
    EXPECT_EQ(draw_->images.tipSets[0].used, 0);
    EXPECT_EQ(draw_->images.mapTiles[6].column, 2);
}

TEST_F(PictureTables, FontsTakeTheGameFaceAndStartUncreated)
{
    // Ids 0 and 50 fall outside, which leaves 1 and 49. The face column has no effect: the row
    // naming another font and the row without a face both get the game's own.
    Table("font.txt", "0\t10\t1\t2\tA\r\n"
                      "1\t16\t4\t18\tMS Gothic\r\n"
                      "49\t40\t8\t19\r\n"
                      "50\t12\t1\t0\tB\r\n");
    // Handles from before must not survive a load. Entry 30 has no row at all, which shows that
    // the reset covers more than the rows read.
    draw_->fonts.entries[1].handle = 5;
    draw_->fonts.entries[30].handle = -1;
    EXPECT_EQ(draw_->fonts.load(), 2);
    FontEntry const& f = draw_->fonts.entries[1];
    EXPECT_EQ(f.size, 16);
    EXPECT_EQ(f.thickness, 4);
    EXPECT_EQ(f.type, 18);
    EXPECT_EQ(f.face, "Ume Gothic C5");
    EXPECT_EQ(f.handle, 0);
    EXPECT_EQ(draw_->fonts.entries[49].face, "Ume Gothic C5");
    EXPECT_EQ(draw_->fonts.entries[30].handle, 0);
    EXPECT_EQ(draw_->fonts.entries[0].size, 0);
}

TEST_F(PictureTables, MissingTablesLoadNothing)
{
    EXPECT_EQ(draw_->loadTables(), 0);
    EXPECT_EQ(draw_->images.images[1].used, 0);
    EXPECT_EQ(draw_->easeA[1], 1 - 0.8);  // the easing tables are filled all the same
}

TEST(DrawEasing, TablesAndOffsets)
{
    auto draw = std::make_unique<DrawContext>();
    draw->fillEasingTables();
    EXPECT_EQ(draw->easeA[0], 0);
    EXPECT_EQ(draw->easeA[1], 1 - 0.8);
    EXPECT_EQ(draw->easeA[2], 1 - 0.64);
    // The power is rounded up at the tenth decimal before it is taken from 1, so the tables stay
    // just below 1.
    EXPECT_EQ(draw->easeA[11], 1 - 0.085899346);  // 0.8^11 = 0.0858993459(2) rounded up
    EXPECT_LE(draw->easeA[99], 0.9999999999);
    EXPECT_EQ(draw->easeB[1], 0.5);
    EXPECT_EQ(draw->easeB[10], 1 - 0.0009765625);
    // 0.5^33 is about 1.16e-10 and goes up to 2e-10. From step 34 on the power is below 1e-10 and
    // is raised to it, so the rest of the table is constant.
    EXPECT_EQ(draw->easeB[33], 1 - 0.0000000002);
    for (int i = 34; i < DrawContext::EasingSteps; ++i) {
        ASSERT_EQ(draw->easeB[i], 1 - 0.0000000001) << i;
    }
    struct Case {
        double frame;
        int distance;
        bool halving;
        int offset;
    };
    // Up to frame 1 the full distance is left; after that the entry at frame - 1 applies, with the
    // fraction of the frame cut. Frame 2 leaves 300 * 0.8 = 240, or 150 when halving, and frame 3
    // leaves 100 * 0.64 = 64. Late frames end at 0 even for the largest distances, and frame 250
    // stays within the table.
    Case const cases[] = {
        {1, 300, false, 300},  {1, -300, true, -300}, {0, 300, false, 300},    {-7.5, 300, true, 300},
        {2, 300, false, 240},  {2, 300, true, 150},   {2.9, 300, true, 150},   {3, 100, false, 64},
        {3, -100, false, -64}, {100, INT_MAX, true, 0}, {250, INT_MIN, true, 0}, {100, 1000000, false, 0},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(draw->easedOffset(c.frame, c.distance, c.halving), c.offset)
            << c.frame << " " << c.distance << " " << c.halving;
    }
    draw->left = 10;
    draw->top = 20;
    draw->right = 110;
    draw->bottom = 220;
    // The slides belong to left, top, right and bottom in that order. At frame 2 the top gets 100
    // * 0.8 = 80 and becomes 100; the bottom halves -100 to -50 and becomes 170; the other two
    // edges do not move.
    draw->slide[1] = 100;
    draw->slide[3] = -100;
    draw->slideHalving[3] = 1;
    draw->easingFrame = 2;
    int l = 0, t = 0, r = 0, b = 0;
    draw->easedRect(&l, &t, &r, &b);
    EXPECT_EQ(l, 10);
    EXPECT_EQ(t, 100);
    EXPECT_EQ(r, 110);
    EXPECT_EQ(b, 170);
}

// The wave climbs to 1 over half a period and falls back over the other half: at 90 of 120, 30 of
// the 60 falling frames remain, which gives 0.5.
TEST(DrawEasing, TriangleWave)
{
    EXPECT_EQ(triangleWave(0, 120), 0);
    EXPECT_EQ(triangleWave(30, 120), 0.5);
    EXPECT_EQ(triangleWave(60, 120), 1);
    EXPECT_EQ(triangleWave(90, 120), 0.5);
    EXPECT_EQ(triangleWave(120, 120), 0);
    EXPECT_EQ(triangleWave(5, 11), 1);  // half of an odd period is cut
    EXPECT_EQ(triangleWave(0, 1), 0);   // no half period: flat, not a division by zero
    EXPECT_EQ(triangleWave(3, 0), 0);
}

TEST(DrawEasing, CompressDisplayValue)
{
    struct Case {
        int n, shown;
    };
    // Up to 100 a value is shown as it is, from there to 200 at half the growth, and above 200 at
    // five thirds: 150 gives 100 + 25, and 260 gives 150 + 60 * 5 / 3 = 250. The result stops at
    // INT_MAX instead of overflowing, and negative values pass through.
    Case const cases[] = {
        {-5, -5},     {0, 0},       {100, 100},   {101, 100},          {150, 125},
        {200, 150},   {201, 151},   {260, 250},   {1000, 1483},        {42949673, 71582605},
        {50000000, 83333150},       {INT_MAX, INT_MAX},                {INT_MIN, INT_MIN},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(compressDisplayValue(c.n), c.shown) << c.n;
    }
}

}  // namespace
