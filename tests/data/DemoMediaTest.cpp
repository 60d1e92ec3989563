// The demo data set's pictures and sounds as the game finds them, through
// resource.dat and bgm.dat: every sheet a table row or a fixed division names
// exists at a size that holds its pieces, every piece is drawn and differs
// from its neighbours, the digits read apart, the tunes and effects decode.
#include <gtest/gtest.h>

#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "DemoFolderCheck.h"
#include "FilesSupport.h"
#include "OggVorbisFiles.h"
#include "PictureWriters.h"
#include "TableReader.h"

namespace {

using demodata::Format;

// A decoded picture, RGBA.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    bool ok() const { return width > 0 && height > 0; }
    std::uint32_t at(int x, int y) const
    {
        std::uint8_t const* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
        // Fully transparent pixels are one colour whatever their RGB.
        return p[3] == 0 ? 0 : std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
    }
    // More than one colour in the rectangle: something is drawn there.
    bool drawn(int x, int y, int w, int h) const
    {
        std::uint32_t const first = at(x, y);
        for (int j = y; j < y + h; ++j) {
            for (int i = x; i < x + w; ++i) {
                if (at(i, j) != first) {
                    return true;
                }
            }
        }
        return false;
    }
    // Each row of the rectangle one colour: shaded from top to bottom at most,
    // nothing written across it.
    bool rowsPlain(int x, int y, int w, int h) const
    {
        for (int j = y; j < y + h; ++j) {
            for (int i = x; i < x + w; ++i) {
                if (at(i, j) != at(x, j)) {
                    return false;
                }
            }
        }
        return true;
    }
    std::vector<std::uint32_t> piece(int x, int y, int w, int h) const
    {
        std::vector<std::uint32_t> out;
        for (int j = y; j < y + h; ++j) {
            for (int i = x; i < x + w; ++i) {
                out.push_back(at(i, j));
            }
        }
        return out;
    }
};

Picture DecodePng(std::string const& bytes)
{
    Picture picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (bytes.empty() || png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
        return picture;
    }
    image.format = PNG_FORMAT_RGBA;
    picture.pixels.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr) != 0) {
        picture.width = static_cast<int>(image.width);
        picture.height = static_cast<int>(image.height);
    }
    return picture;
}

// libjpeg ends the process on a broken file: only a file that begins as a JPEG is decoded.
Picture DecodeJpeg(std::string const& bytes)
{
    Picture picture;
    if (bytes.size() < 4 || static_cast<unsigned char>(bytes[0]) != 0xFF || static_cast<unsigned char>(bytes[1]) != 0xD8) {
        return picture;
    }
    vun2test::JpegAlone jpeg(reinterpret_cast<std::uint8_t const*>(bytes.data()), bytes.size());
    std::vector<std::uint8_t> rgb(jpeg.Size());
    jpeg.ReadInto(rgb.data());
    if (jpeg.Components() != 3) {
        return picture;
    }
    for (std::size_t k = 0; k < rgb.size(); k += 3) {
        picture.pixels.insert(picture.pixels.end(), {rgb[k], rgb[k + 1], rgb[k + 2], 255});
    }
    picture.width = jpeg.Width();
    picture.height = jpeg.Height();
    return picture;
}

// A sound as the game reads it, decoded.
struct Sound {
    vun2test::OggVorbisFormat format;
    std::vector<std::int16_t> samples;
};

Sound DecodeVorbis(std::string const& bytes)
{
    Sound sound;
    sound.samples = vun2test::DecodeOggVorbis(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), &sound.format);
    return sound;
}

// The built archives in a scratch folder, read as the game reads them.
class DemoMedia : public filestest::ScratchFolder {
protected:
    void SetUp() override
    {
        ScratchFolder::SetUp();
        for (char const* name : {"data.dat", "resource.dat", "bgm.dat"}) {
            ASSERT_EQ(::symlink((std::string(VUN2_DEMO_DIR) + "/" + name).c_str(), (Root() + "/" + name).c_str()), 0);
        }
        ovkit::StoreArchiveExtension("dat");
        ovkit::StoreArchiveKey(VUN2_ARCHIVE_KEY);
        ovkit::SetStreamFunctions(nullptr);
    }

    static std::string Read(std::string const& path) { return demodata::ReadStream(path); }

    static Picture Png(std::string const& path)
    {
        Picture picture = DecodePng(Read(path));
        EXPECT_TRUE(picture.ok()) << path;
        return picture;
    }

    static std::vector<TableRow> Rows(char const* table)
    {
        std::vector<TableRow> rows;
        TableFile file((std::string("data\\event\\") + table).c_str());
        EXPECT_TRUE(file.isOpen()) << table;
        for (TableRow row; file.next(&row);) {
            rows.push_back(row);
        }
        EXPECT_FALSE(rows.empty()) << table;
        return rows;
    }

    // Every rectangle is inside its sheet and drawn, and no two rectangles of one size look alike.
    struct Rectangle {
        int id, x, y, w, h;
    };
    static void ExpectPieces(Picture const& sheet, std::vector<Rectangle> const& pieces, std::string const& what)
    {
        std::map<std::vector<std::uint32_t>, int> seen;
        for (Rectangle const& r : pieces) {
            ASSERT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.w <= sheet.width && r.y + r.h <= sheet.height)
                << what << " piece " << r.id << " outside the " << sheet.width << " x " << sheet.height << " sheet";
            EXPECT_TRUE(sheet.drawn(r.x, r.y, r.w, r.h)) << what << " piece " << r.id << " is blank";
            auto const [at, fresh] = seen.emplace(sheet.piece(r.x, r.y, r.w, r.h), r.id);
            EXPECT_TRUE(fresh) << what << " pieces " << at->second << " and " << r.id << " look alike";
        }
    }
};

TEST_F(DemoMedia, EverySheetOfThePictureTablesHoldsItsRowsAsPiecesOfTheirOwn)
{
    struct Table {
        char const* file;
        char const* sheet;
    };
    for (Table const& table : {Table{"image.txt", "resource\\cg\\imagearchive_%02d.png"},
                               Table{"imageobject.txt", "resource\\cg\\imageobject_%02d.png"},
                               Table{"imageicon.txt", "resource\\icon\\iconlist_%02d.png"}}) {
        std::map<int, std::vector<Rectangle>> sheets;
        for (TableRow const& row : Rows(table.file)) {
            sheets[row.integer(5)].push_back({row.id, row.integer(1), row.integer(2), row.integer(3), row.integer(4)});
        }
        for (auto const& [number, pieces] : sheets) {
            std::string const path = Format(table.sheet, number);
            ExpectPieces(Png(path), pieces, path);
        }
    }
}

TEST_F(DemoMedia, TheTileSetsOfTheTablesAreInTheirSheets)
{
    struct Table {
        char const* file;
        char const* sheet;
        int height;
    };
    for (Table const& table : {Table{"imagemaptipset.txt", "resource\\cg\\imagemaptipset_%02d.png", 128},
                               Table{"imagemaptile.txt", "resource\\cg\\imagemaptile_%02d.png", 64}}) {
        std::map<int, std::vector<Rectangle>> sheets;
        for (TableRow const& row : Rows(table.file)) {
            sheets[row.integer(3)].push_back(
                {row.id, (row.integer(1) - 1) * 48, (row.integer(2) - 1) * table.height, 48, table.height});
        }
        for (auto const& [number, pieces] : sheets) {
            std::string const path = Format(table.sheet, number);
            ExpectPieces(Png(path), pieces, path);
        }
    }
}

// The dungeon map's icons: the edge toward a wall shades its own side of the
// tile and leaves the rest clear, so the floor under it shows; the particles
// are white on clear, for the map tints them as it adds them.
TEST_F(DemoMedia, TheMapIconsShadeTheirSideAndLeaveTheRestClear)
{
    std::map<int, TableRow> icons;
    for (TableRow const& row : Rows("imageicon.txt")) {
        icons[row.id] = row;
    }
    auto sheetOf = [&](int id) { return Png(Format("resource\\icon\\iconlist_%02d.png", icons[id].integer(5))); };
    auto alpha = [](Picture const& sheet, TableRow const& r, int x, int y) {
        return sheet.at(r.integer(1) + x, r.integer(2) + y) & 0xFF;
    };
    // Edges below, left, above and right of bands 1 and 6.
    struct Edge {
        int id, x, y;  // a pixel inside the shaded side
    };
    for (Edge const& edge : {Edge{262, 16, 31}, Edge{263, 0, 16}, Edge{264, 16, 0}, Edge{265, 31, 16}, Edge{282, 16, 31},
                             Edge{283, 0, 16}, Edge{284, 16, 0}, Edge{285, 31, 16}}) {
        ASSERT_EQ(icons.count(edge.id), 1u) << edge.id;
        Picture const sheet = sheetOf(edge.id);
        EXPECT_GT(alpha(sheet, icons[edge.id], edge.x, edge.y), 100u) << edge.id;
        EXPECT_EQ(alpha(sheet, icons[edge.id], 16, 16), 0u) << edge.id;
        EXPECT_EQ(alpha(sheet, icons[edge.id], 31 - edge.x, 31 - edge.y), 0u) << edge.id;
    }
    // Floors, entries and stairs are whole tiles.
    for (int id : {256, 287, 258, 259, 260, 261, 286, 257, 200, 205, 206, 211}) {
        Picture const sheet = sheetOf(id);
        EXPECT_EQ(alpha(sheet, icons[id], 16, 16), 255u) << id;
    }
    for (int id : {316, 317, 320}) {
        Picture const sheet = sheetOf(id);
        TableRow const& r = icons[id];
        EXPECT_EQ(alpha(sheet, r, 0, 0), 0u) << id;
        std::uint32_t const middle = sheet.at(r.integer(1) + r.integer(3) / 2, r.integer(2) + r.integer(4) / 2);
        EXPECT_GT(middle & 0xFF, 100u) << id;
        EXPECT_GT(middle >> 24, 140u) << id;
        EXPECT_EQ(middle >> 24, middle >> 16 & 0xFF) << id;
        EXPECT_EQ(middle >> 24, middle >> 8 & 0xFF) << id;
    }
}

// Each sweets' icon is a drawing of its own, not one of a few shapes in
// another colour: the dark outlines round the drawings (whatever their
// colours) differ from sweets to sweets.
TEST_F(DemoMedia, EverySweetsIconHasAShapeOfItsOwn)
{
    std::map<int, TableRow> icons;
    for (TableRow const& row : Rows("imageicon.txt")) {
        icons[row.id] = row;
    }
    struct Outline {
        int sweets;
        std::vector<bool> ink;
    };
    std::vector<Outline> outlines;
    for (TableRow const& sweets : Rows("unitsweets.txt")) {
        ASSERT_EQ(icons.count(sweets.integer(1)), 1u) << "sweets " << sweets.id;
        TableRow const& r = icons[sweets.integer(1)];
        Picture const sheet = Png(Format("resource\\icon\\iconlist_%02d.png", r.integer(5)));
        ASSERT_TRUE(sheet.ok());
        Outline outline{sweets.id, {}};
        for (std::uint32_t const pixel : sheet.piece(r.integer(1), r.integer(2), r.integer(3), r.integer(4))) {
            int const red = static_cast<int>(pixel >> 24), green = static_cast<int>(pixel >> 16 & 0xFF);
            int const blue = static_cast<int>(pixel >> 8 & 0xFF), alpha = static_cast<int>(pixel & 0xFF);
            outline.ink.push_back(alpha > 200 && std::abs(red - 12) + std::abs(green - 12) + std::abs(blue - 20) < 24);
        }
        outlines.push_back(outline);
    }
    ASSERT_GE(outlines.size(), 20u);
    for (std::size_t a = 0; a < outlines.size(); ++a) {
        for (std::size_t b = a + 1; b < outlines.size(); ++b) {
            ASSERT_EQ(outlines[a].ink.size(), outlines[b].ink.size());
            int apart = 0;
            for (std::size_t k = 0; k < outlines[a].ink.size(); ++k) {
                apart += outlines[a].ink[k] != outlines[b].ink[k] ? 1 : 0;
            }
            EXPECT_GT(apart, static_cast<int>(outlines[a].ink.size() / 100))
                << "sweets " << outlines[a].sweets << " and " << outlines[b].sweets << " share a shape";
        }
    }
}

// The material list (the main screen's orders menu) stretches a material's
// icon to 48 x 48 from 4 pixels left of its cell and 10 above; the cell is
// 32 tall, the next row's 35 below, and the count is written from 35 pixels
// in. Every pixel of a material's icon lands inside its cell, left of the
// count: none on the rows above or below, none under the figures.
TEST_F(DemoMedia, EveryMaterialIconStaysInsideItsListCell)
{
    constexpr int IconLeft = -4, IconTop = -10, IconSize = 48, CellHeight = 32, CountLeft = 35;
    std::map<int, TableRow> icons;
    for (TableRow const& row : Rows("imageicon.txt")) {
        icons[row.id] = row;
    }
    int materials = 0;
    for (TableRow const& material : Rows("unitweapon_material.txt")) {
        int const icon = material.integer(5);
        ASSERT_EQ(icons.count(icon), 1u) << "material " << material.id << " icon " << icon;
        TableRow const& r = icons[icon];
        int const w = r.integer(3), h = r.integer(4);
        ASSERT_TRUE(w > 0 && h > 0) << "icon " << icon;
        Picture const sheet = Png(Format("resource\\icon\\iconlist_%02d.png", r.integer(5)));
        ASSERT_TRUE(sheet.ok());
        ASSERT_TRUE(r.integer(1) >= 0 && r.integer(2) >= 0 && r.integer(1) + w <= sheet.width &&
                    r.integer(2) + h <= sheet.height)
            << "icon " << icon;
        ++materials;
        // The cell's pixels that the icon's drawn pixels cover, by their edges.
        int left = IconSize, top = IconSize, right = 0, bottom = 0;
        for (int j = 0; j < h; ++j) {
            for (int i = 0; i < w; ++i) {
                if ((sheet.at(r.integer(1) + i, r.integer(2) + j) & 0xFF) != 0) {
                    left = std::min(left, i * IconSize / w);
                    top = std::min(top, j * IconSize / h);
                    right = std::max(right, ((i + 1) * IconSize + w - 1) / w);
                    bottom = std::max(bottom, ((j + 1) * IconSize + h - 1) / h);
                }
            }
        }
        ASSERT_LT(left, right) << "icon " << icon << " is blank";
        EXPECT_GE(IconTop + top, 0) << "material " << material.id << " icon " << icon << " reaches into the row above";
        EXPECT_LE(IconTop + bottom, CellHeight)
            << "material " << material.id << " icon " << icon << " reaches into the row below";
        EXPECT_GE(IconLeft + left, 0) << "material " << material.id << " icon " << icon << " reaches out of its cell";
        EXPECT_LE(IconLeft + right, CountLeft)
            << "material " << material.id << " icon " << icon << " reaches under its count";
    }
    EXPECT_GT(materials, 40);
}

// The ten digits of a number sheet are drawn and read apart.
TEST_F(DemoMedia, NumberSheetsHoldTenDifferentDigitsInOneColumn)
{
    for (TableRow const& row : Rows("imagenumber.txt")) {
        int const count = row.integer(1);
        int const w = row.integer(2);
        int const h = row.integer(3);
        EXPECT_EQ(count, 10);
        std::string const path = Format("resource\\cg\\imagenumber_%02d.png", row.id);
        Picture const sheet = Png(path);
        EXPECT_GE(sheet.width, w) << path;
        std::vector<Rectangle> digits;
        for (int d = 0; d < count; ++d) {
            digits.push_back({d, 0, d * h, w, h});
        }
        ExpectPieces(sheet, digits, path);
    }
}

// The screens fix these rows' sizes: the curtain is stretched to 800 x 300,
// the selector's bars and panel, the title's background and its logo, the
// result screens' bursts, gauge and panels, the grids' 50-pixel cells.
TEST_F(DemoMedia, TheRowsTheScreensFixHaveTheirSizes)
{
    std::map<int, TableRow> image;
    for (TableRow const& row : Rows("image.txt")) {
        image[row.id] = row;
    }
    struct Size {
        int id, w, h;
    };
    for (Size const& size : {Size{1, 800, 300}, Size{30, 150, 150}, Size{33, 150, 150}, Size{35, 600, 360},
                             Size{36, 760, 500}, Size{37, 760, 500}, Size{43, 650, 550}, Size{44, 500, 140},
                             Size{45, 650, 550}, Size{50, 350, 42}, Size{51, 350, 42}, Size{53, 350, 42},
                             Size{120, 500, 500}, Size{121, 550, 50}, Size{122, 550, 50}, Size{123, 650, 400},
                             Size{127, 24, 32}, Size{128, 800, 600}, Size{131, 700, 600},
                             // The message window's boxes, name plate and backlog; the map's overlay.
                             Size{160, 750, 130}, Size{161, 750, 130}, Size{162, 425, 40}, Size{163, 800, 600},
                             Size{164, 800, 600},
                             // The results' bursts and experience gauge, the grid cells, the book's,
                             // the recruit's and the party setting's panels.
                             Size{157, 600, 360}, Size{57, 200, 25}, Size{70, 50, 50}, Size{71, 50, 50},
                             Size{150, 650, 550}, Size{158, 650, 550}, Size{159, 650, 550}}) {
        ASSERT_EQ(image.count(size.id), 1u) << size.id;
        EXPECT_EQ(image[size.id].integer(3), size.w) << size.id;
        EXPECT_EQ(image[size.id].integer(4), size.h) << size.id;
    }
    // The gauge's back is read 200 x 25 from x 3.
    EXPECT_GE(image[56].integer(3), 3 + 200);
    EXPECT_EQ(image[56].integer(4), 25);
    // The "yes" and "no" buttons share a size; the confirm's panel holds both
    // (at 225-575 x 270-420 on the screen) when centred.
    EXPECT_EQ(image[30].integer(3), image[33].integer(3));
    EXPECT_EQ(image[30].integer(4), image[33].integer(4));
    EXPECT_GE(image[35].integer(3), 400 + 2 * 25);
    EXPECT_GE(image[35].integer(4), 2 * (420 - 300));
    // The logo is drawn over the title: transparent about the lettering.
    TableRow const& logo = image[131];
    Picture const sheet = Png(Format("resource\\cg\\imagearchive_%02d.png", logo.integer(5)));
    int clear = 0;
    int solid = 0;
    for (int y = logo.integer(2); y < logo.integer(2) + logo.integer(4); y += 4) {
        for (int x = logo.integer(1); x < logo.integer(1) + logo.integer(3); x += 4) {
            std::uint8_t const alpha = sheet.at(x, y) & 0xFF;
            clear += alpha == 0;
            solid += alpha == 255;
        }
    }
    EXPECT_GT(clear, 1000);
    EXPECT_GT(solid, 1000);
}

// The save and load windows are centred with their top at (570 - height) / 2
// and hold the ten slot rows of 350 x 42 at (80, 95 + 44 i) of the screen.
TEST_F(DemoMedia, TheFileWindowsHoldTheirTenSlotRows)
{
    std::map<int, TableRow> image;
    for (TableRow const& row : Rows("image.txt")) {
        image[row.id] = row;
    }
    for (int id : {36, 37}) {
        int const w = image[id].integer(3);
        int const h = image[id].integer(4);
        int const left = (800 - w) / 2;
        int const top = (570 - h) / 2;
        EXPECT_GE(80 - left, 20) << id;
        EXPECT_LE(80 + 350, left + w) << id;
        EXPECT_GE(95, top + 40) << id << ": the first row covers the heading";
        EXPECT_LE(95 + 9 * 44 + 42, top + h) << id << ": the last row leaves the window";
    }
}

// Image 35 is centred on the screen behind the result screens and the
// confirm, which write into its plate: the confirm's question at y 220, the
// headline at y 235, the victory's three rows of figures and gauges (x
// 160-649, down to y 451), the returned party's loot (from x 155, two rows
// down to y 423, or "戦利品はありません" at (290, 380)). The plate is solid
// there, so nothing reads past its frame.
TEST_F(DemoMedia, TheResultPlateHoldsWhatTheResultScreensWrite)
{
    std::map<int, TableRow> image;
    for (TableRow const& row : Rows("image.txt")) {
        image[row.id] = row;
    }
    TableRow const& plate = image[35];
    Picture const sheet = Png(Format("resource\\cg\\imagearchive_%02d.png", plate.integer(5)));
    int const left = (800 - plate.integer(3)) / 2, top = (600 - plate.integer(4)) / 2;
    int thin = 0;
    for (int y = 214; y < 455; ++y) {
        for (int x = 152; x < 652; ++x) {
            thin += (sheet.at(plate.integer(1) + x - left, plate.integer(2) + y - top) & 0xFF) < 220 ? 1 : 0;
        }
    }
    EXPECT_EQ(thin, 0) << "pixels of (152, 214)-(652, 455) the plate does not cover";
}

// The message window's boxes, its name plate and the backlog, and the battle
// log's panel are drawn over the main screen's log, translucent or not; their
// pictures are solid so that its lines show through no more than the screens'
// own blending lets them.
TEST_F(DemoMedia, TheWindowsOverTheLogAreSolid)
{
    std::map<int, TableRow> image;
    for (TableRow const& row : Rows("image.txt")) {
        image[row.id] = row;
    }
    for (int id : {160, 161, 162, 163, 405}) {
        TableRow const& r = image[id];
        Picture const sheet = Png(Format("resource\\cg\\imagearchive_%02d.png", r.integer(5)));
        int thin = 0;
        for (int y = r.integer(2) + 16; y < r.integer(2) + r.integer(4) - 16; ++y) {
            for (int x = r.integer(1) + 16; x < r.integer(1) + r.integer(3) - 16; ++x) {
                thin += (sheet.at(x, y) & 0xFF) < 255 ? 1 : 0;
            }
        }
        EXPECT_EQ(thin, 0) << "image " << id;
    }
}

// The quest details' stamps lie over (300, 400)-(500, 600), where the
// details' condition lines and the log's run beneath: a stamp is ink on
// clear ground, its left edge and corners clear, not a box over them.
TEST_F(DemoMedia, TheQuestStampsAreInkOnClearGround)
{
    std::map<int, TableRow> image;
    for (TableRow const& row : Rows("image.txt")) {
        image[row.id] = row;
    }
    for (int id : {300, 301, 302}) {
        TableRow const& r = image[id];
        Picture const sheet = Png(Format("resource\\cg\\imagearchive_%02d.png", r.integer(5)));
        int const x0 = r.integer(1), y0 = r.integer(2), w = r.integer(3), h = r.integer(4);
        int clear = 0, edge = 0;
        for (int y = y0; y < y0 + h; ++y) {
            for (int x = x0; x < x0 + w; ++x) {
                bool const empty = (sheet.at(x, y) & 0xFF) == 0;
                clear += empty ? 1 : 0;
                edge += !empty && (x < x0 + 4 || (x - x0 < 20 && y - y0 < 20)) ? 1 : 0;
            }
        }
        EXPECT_EQ(edge, 0) << "image " << id << ": its left edge or top left corner is drawn";
        EXPECT_GT(clear * 5, w * h * 2) << "image " << id << ": less than two fifths of it clear";
        EXPECT_TRUE(sheet.drawn(x0, y0, w, h)) << id;
    }
}

// The detail panels write over the left and right backdrops ("スキル特性" and
// the skill's lines at (210, 350) on), so these carry no writing of their
// own: inside the frame and its rules each row is one colour.
TEST_F(DemoMedia, TheDetailBackdropsCarryNoWriting)
{
    std::map<int, TableRow> image;
    for (TableRow const& row : Rows("image.txt")) {
        image[row.id] = row;
    }
    for (int id : {107, 108}) {
        TableRow const& r = image[id];
        Picture const sheet = Png(Format("resource\\cg\\imagearchive_%02d.png", r.integer(5)));
        int written = 0;
        for (int y = r.integer(2) + 16; y < r.integer(2) + r.integer(4) - 16; ++y) {
            for (int x = r.integer(1) + 16; x < r.integer(1) + r.integer(3) - 16; ++x) {
                written += sheet.at(x, y) != sheet.at(r.integer(1) + 16, y) ? 1 : 0;
            }
        }
        EXPECT_EQ(written, 0) << "image " << id;
    }
}

// The strips of a slot row sit between other drawings (row at x): "ファイル"
// at x + 15 before the slot number at x + 45, the play time's label at x + 80
// before up to three hours' digits of 20 pixels ending at x + 275, the colon
// at x + 270 before the minutes at x + 285; the empty slot's words at x + 80
// in the row and at (520, 300) in the summary; the class book's two header
// lines from x 645, so in 150 pixels. Each strip's lettering keeps to its
// room and is drawn.
TEST_F(DemoMedia, TheSlotRowStripsKeepToTheirRoom)
{
    Picture const strips = Png("resource\\cg\\sysmsglist_01.png");
    ASSERT_TRUE(strips.ok());
    auto inkWidth = [&](int strip) {
        int right = 0;
        for (int y = strip * 25; y < strip * 25 + 25; ++y) {
            for (int x = 0; x < 400; ++x) {
                if ((strips.at(x, y) & 0xFF) != 0) {
                    right = std::max(right, x + 1);
                }
            }
        }
        return right;
    };
    struct Room {
        int strip, width;
    };
    std::vector<Room> rooms = {{34, 30}, {29, 275 - 3 * 20 - 80}, {35, 260}, {47, 15}, {9, 800 - 645}, {10, 800 - 645}};
    for (int slot = 0; slot < 10; ++slot) {
        rooms.push_back({37 + slot, 35});
    }
    for (Room const& room : rooms) {
        int const width = inkWidth(room.strip);
        EXPECT_GT(width, 0) << "strip " << room.strip << " is blank";
        EXPECT_LE(width, room.width) << "strip " << room.strip;
    }
    // The hours and minutes: digits of 20 pixels.
    for (TableRow const& row : Rows("imagenumber.txt")) {
        if (row.id == 3) {
            EXPECT_EQ(row.integer(2), 20);
            EXPECT_LE(row.integer(3), 42 - 8);
        }
    }
}

// The fonts the shell's screens name are in the font table.
TEST_F(DemoMedia, TheScreensFontsAreInTheFontTable)
{
    std::set<int> fonts;
    for (TableRow const& row : Rows("font.txt")) {
        fonts.insert(row.id);
    }
    for (int id : {1, 9, 16, 19, 20, 25, 26, 27}) {
        EXPECT_EQ(fonts.count(id), 1u) << "font " << id;
    }
}

// The stage cards of the five layers have a title, a subtitle and three
// description lines, one of them left out ("-"); their tunes exist.
TEST_F(DemoMedia, TheStageCardsHaveTheirTextsAndTunes)
{
    std::set<int> tunes;
    for (TableRow const& row : Rows("bgm.txt")) {
        tunes.insert(row.id);
    }
    std::set<int> cards;
    for (TableRow const& row : Rows("stagedetail.txt")) {
        cards.insert(row.id);
        EXPECT_FALSE(row.text(1).empty()) << row.id;
        EXPECT_FALSE(row.text(2).empty()) << row.id;
        std::string lines[3];
        row.lines(10, lines, 3);
        EXPECT_EQ(std::count(std::begin(lines), std::end(lines), std::string("-")), 1) << row.id;
        EXPECT_EQ(tunes.count(row.integer(6)), 1u) << "stage " << row.id << " tune " << row.integer(6);
    }
    for (int id = 1; id <= 5; ++id) {
        EXPECT_EQ(cards.count(id), 1u) << id;
    }
    // The staff roll's tunes.
    for (int id : {8, 9, 10, 21, 24}) {
        EXPECT_EQ(tunes.count(id), 1u) << "tune " << id;
    }
}

// The script commands that open the stage card, the defeat card (flag 143
// set first in the same event) and the staff roll are in some event.
TEST_F(DemoMedia, EventsOpenTheCardsAndTheStaffRoll)
{
    std::map<int, std::vector<TableRow>> events;
    for (TableRow const& row : Rows("event.txt")) {
        events[row.id].push_back(row);
    }
    auto has = [&](auto const& wanted) {
        return std::any_of(events.begin(), events.end(), [&](auto const& event) { return wanted(event.second); });
    };
    auto command = [](std::vector<TableRow> const& entries, char const* name) {
        return std::find_if(entries.begin(), entries.end(), [&](TableRow const& r) { return r.text(2) == name; });
    };
    EXPECT_TRUE(has([&](auto const& entries) { return command(entries, "TITLE") != entries.end(); }));
    EXPECT_TRUE(has([&](auto const& entries) { return command(entries, "STAFFROLL") != entries.end(); }));
    EXPECT_TRUE(has([&](auto const& entries) {
        auto const over = command(entries, "OVER");
        return over != entries.end() && std::any_of(entries.begin(), over, [](TableRow const& r) {
                   return r.text(2) == "SETFLG" && r.integer(4) == 143 && r.integer(5) == 1;
               });
    }));
}

// Fixed sheets at the sizes their divisions give, every division drawn.
TEST_F(DemoMedia, FixedSheetsHaveTheirDivisions)
{
    struct Division {
        std::string path;
        int count, w, h;
        bool down;
    };
    std::vector<Division> divisions = {
        {"resource\\cg\\sysmsglist_01.png", 89, 400, 25, true}, {"resource\\cg\\sysmsglist_04.png", 8, 600, 300, true},
        {"resource\\cg\\explode_01.png", 25, 64, 64, false},    {"resource\\cg\\alphabet_01.png", 26, 26, 25, true},
        {"resource\\cg\\radar1.png", 8, 8, 8, false},           {"resource\\cg\\radar2.png", 8, 6, 6, false},
        {"resource\\cg\\damage_type.png", 2, 80, 32, true},     {"resource\\cg\\rp.png", 11, 13, 36, false},
        {"resource\\bg\\loading.png", 1, 800, 600, false},      {"resource\\bg\\nowloading.png", 1, 800, 600, false},
        {"resource\\map\\map_01.png", 80, 640, 16, true},
    };
    for (int n = 1; n <= 11; ++n) {
        divisions.push_back({Format("resource\\cg\\maptile%d.png", n), 14, 48, 16, true});
    }
    for (int n = 1; n <= 4; ++n) {
        divisions.push_back({Format("resource\\cg\\maptiletipss%d.png", n), 3, 16, 16, false});
    }
    for (Division const& d : divisions) {
        Picture const sheet = Png(d.path);
        EXPECT_EQ(sheet.width, d.down ? d.w : d.w * d.count) << d.path;
        EXPECT_EQ(sheet.height, d.down ? d.h * d.count : d.h) << d.path;
        if (!sheet.ok()) {
            continue;
        }
        std::vector<Rectangle> pieces;
        for (int k = 0; k < d.count; ++k) {
            pieces.push_back({k, d.down ? 0 : k * d.w, d.down ? k * d.h : 0, d.w, d.h});
        }
        ExpectPieces(sheet, pieces, d.path);
    }
    Picture const opening = DecodeJpeg(Read("resource\\bg\\op.jpg"));
    EXPECT_EQ(opening.width, 800);
    EXPECT_EQ(opening.height, 600);
    EXPECT_TRUE(opening.ok() && opening.drawn(0, 0, 800, 600));
    std::vector<std::string> single = {"resource\\cg\\shadow.png"};
    for (auto [format, last] : {std::pair{"resource\\cg\\effect\\effect%02d.png", 19},
                                std::pair{"resource\\cg\\menu\\menu%d.png", 37}, std::pair{"resource\\cg\\light%d.png", 5},
                                std::pair{"resource\\cg\\object\\object%d.png", 29}}) {
        for (int n = 1; n <= last; ++n) {
            single.push_back(Format(format, n));
        }
    }
    for (std::string const& path : single) {
        Picture const picture = Png(path);
        EXPECT_TRUE(picture.ok() && picture.drawn(0, 0, picture.width, picture.height)) << path;
    }
}

// The pictures a player sees carry no ids and no names of their own, which
// read as game values: the frames and panels behind the main screen's and
// the battle's writing are plain within their rims, the party's mood behind
// its cell is a plain ground, a portrait carries no name plate.
TEST_F(DemoMedia, FramesMoodsAndPortraitsCarryNoWriting)
{
    struct Plain {
        char const* table;
        char const* sheet;
        int id;
        int rim;  // the frame's width left out
    };
    std::map<std::pair<std::string, int>, TableRow> rows;
    for (char const* table : {"image.txt", "imageicon.txt"}) {
        for (TableRow const& row : Rows(table)) {
            rows[{table, row.id}] = row;
        }
    }
    char const* const image = "resource\\cg\\imagearchive_%02d.png";
    char const* const icon = "resource\\icon\\iconlist_%02d.png";
    // The party frame, the clock's box, the menu's and the log's frames, the
    // backgrounds; the moods high, middling and low. (300-302 are the quest
    // stamps, whose word is their picture: TheQuestStampsAreInkOnClearGround.)
    for (Plain const& plain : {Plain{"image.txt", image, 113, 14}, Plain{"image.txt", image, 73, 14},
                               Plain{"image.txt", image, 72, 14}, Plain{"image.txt", image, 106, 14},
                               Plain{"image.txt", image, 107, 14}, Plain{"image.txt", image, 108, 14},
                               Plain{"image.txt", image, 321, 14},
                               Plain{"imageicon.txt", icon, 247, 1}, Plain{"imageicon.txt", icon, 348, 1},
                               Plain{"imageicon.txt", icon, 349, 1}}) {
        auto const row = rows.find({plain.table, plain.id});
        ASSERT_NE(row, rows.end()) << plain.table << " " << plain.id;
        TableRow const& r = row->second;
        std::string const path = Format(plain.sheet, r.integer(5));
        Picture const sheet = Png(path);
        ASSERT_TRUE(sheet.ok() && r.integer(1) + r.integer(3) <= sheet.width && r.integer(2) + r.integer(4) <= sheet.height)
            << path;
        EXPECT_TRUE(sheet.rowsPlain(r.integer(1) + plain.rim, r.integer(2) + plain.rim, r.integer(3) - 2 * plain.rim,
                                    r.integer(4) - 2 * plain.rim))
            << plain.table << " " << plain.id << " has writing on it";
    }
    // The body below the face, where a name plate would stand.
    for (int id : {1, 7, 19, 22, 36, 39, 46, 59, 94}) {
        std::string const portrait = Format("resource\\chara_t\\t%03d.png", id);
        Picture const sheet = Png(portrait);
        ASSERT_TRUE(sheet.ok() && sheet.width >= 700 && sheet.height >= 700) << portrait;
        EXPECT_TRUE(sheet.rowsPlain(175, 605, 350, 50)) << portrait << " has writing on it";
    }
}

// The battle's member panels: the small portrait turns hurt (variant 4) below
// half HP, and the action shows a 32 x 32 icon, 350 for the normal attack
// or the skill's own.
TEST_F(DemoMedia, TheBattlePanelsHaveTheirPictures)
{
    for (int member = 1; member <= 129; ++member) {
        std::string const small = Format("resource\\chara_s\\s%03d", member);
        EXPECT_NE(Read(small + "_1.png"), Read(small + "_4.png")) << small;
    }
    std::set<int> icons;
    for (TableRow const& row : Rows("imageicon.txt")) {
        if (row.integer(3) == 32 && row.integer(4) == 32) {
            icons.insert(row.id);
        }
    }
    EXPECT_EQ(icons.count(350), 1u);
    for (TableRow const& row : Rows("unitskill.txt")) {
        EXPECT_EQ(icons.count(row.integer(23)), 1u) << "skill " << row.id;
    }
}

// Every character has its walking figure (each frame drawn, the steps of a
// row and the four directions apart), its portrait sheet and small pictures.
TEST_F(DemoMedia, EveryCharacterHasItsPictures)
{
    std::set<int> ids;
    for (TableRow const& row : Rows("character.txt")) {
        ids.insert(row.id);
        int const w = row.integer(7);
        int const h = row.integer(8);
        // The screens lay their figure boxes out for this size (3x on the title
        // and in battle, 2x in the save summary); the enemies the battle view
        // shifts have cells larger by the shift (218 right and 38 down for
        // 323, 78 down for 325-331, at 3x).
        bool const shifted = row.id == 323 || (row.id >= 325 && row.id <= 331);
        EXPECT_EQ(w, row.id == 323 ? 169 : 24) << row.id;
        EXPECT_EQ(h, row.id == 323 ? 45 : shifted ? 58 : 32) << row.id;
        std::string const dots = Format("resource\\charadot\\dot%03d.png", row.id);
        Picture const figure = Png(dots);
        ASSERT_EQ(figure.width, 3 * w) << dots;
        ASSERT_EQ(figure.height, 4 * h) << dots;
        std::vector<Rectangle> frames;
        for (int k = 0; k < 12; ++k) {
            frames.push_back({k, k % 3 * w, k / 3 * h, w, h});
        }
        ExpectPieces(figure, frames, dots);

        std::string const portrait = Format("resource\\chara_t\\t%03d.png", row.id);
        Picture const sheet = Png(portrait);
        std::vector<Rectangle> parts = {{-1, 0, 0, 700, 700}};
        for (int k = 0; k < 15; ++k) {
            parts.push_back({k, 700 + k % 3 * row.integer(17), k / 3 * row.integer(18), row.integer(17), row.integer(18)});
        }
        ExpectPieces(sheet, parts, portrait);
        for (int k = 1; k <= 4; ++k) {
            std::string const small = Format("resource\\chara_s\\s%03d", row.id) + "_" + std::to_string(k) + ".png";
            Picture const picture = Png(small);
            EXPECT_TRUE(picture.ok() && picture.drawn(0, 0, picture.width, picture.height)) << small;
        }
    }
    // The guild pair of the title, the prologue party, the message box and speakers.
    for (int id : {1, 2, 7, 8, 59, 94, 98}) {
        EXPECT_EQ(ids.count(id), 1u) << id;
    }
}

// A portrait's parts are drawn over its body at the same alpha while it fades
// in or out. A part pixel that repeats the body's pixel beneath it cannot be
// seen at full alpha, but at half alpha it lies over the faded body a second
// time and shows as a lighter patch: the parts carry only what they change.
TEST_F(DemoMedia, PortraitPartsCarryNothingTheBodyShowsBeneathThem)
{
    for (TableRow const& row : Rows("character.txt")) {
        std::string const portrait = Format("resource\\chara_t\\t%03d.png", row.id);
        Picture const sheet = Png(portrait);
        int const px = row.integer(15), py = row.integer(16), w = row.integer(17), h = row.integer(18);
        ASSERT_TRUE(sheet.ok() && 700 + 3 * w <= sheet.width && 5 * h <= sheet.height) << portrait;
        int repeated = 0;
        for (int k = 0; k < 15; ++k) {
            int const cx = 700 + k % 3 * w, cy = k / 3 * h;
            for (int y = 0; y < h && py + y < 700; ++y) {
                for (int x = 0; x < w && px + x < 700; ++x) {
                    std::uint32_t const part = sheet.at(cx + x, cy + y);
                    repeated += part != 0 && part == sheet.at(px + x, py + y) ? 1 : 0;
                }
            }
        }
        EXPECT_EQ(repeated, 0) << portrait << ": part pixels that repeat the body";
    }
}

TEST_F(DemoMedia, EffectsAreShortAndDistinct)
{
    std::set<std::vector<std::int16_t>> seen;
    for (int n = 1; n <= 60; ++n) {
        std::string const path = Format("resource\\se\\se%02d.ogg", n);
        Sound const sound = DecodeVorbis(Read(path));
        EXPECT_EQ(sound.format.rate, 44100) << path;
        EXPECT_EQ(sound.format.channels, 1) << path;
        double const seconds = static_cast<double>(sound.samples.size()) / 44100;
        EXPECT_GE(seconds, 0.1) << path;
        EXPECT_LE(seconds, 1.0) << path;
        EXPECT_TRUE(seen.insert(sound.samples).second) << path << " sounds like an earlier effect";
    }
}

// Each listed tune: 16 to 24 seconds at 44.1 kHz, its loop point inside it;
// 22 and 23 (two arrangements faded against each other) of one length.
TEST_F(DemoMedia, TunesLastSixteenToTwentyFourSecondsAndLoopInside)
{
    std::map<int, std::size_t> lengths;
    for (TableRow const& row : Rows("bgm.txt")) {
        std::string const path = Format("bgm\\bgm%03d.ogg", row.id);
        Sound const sound = DecodeVorbis(Read(path));
        EXPECT_EQ(sound.format.rate, 44100) << path;
        EXPECT_EQ(sound.format.channels, 1) << path;
        EXPECT_GE(sound.samples.size(), 16u * 44100) << path;
        EXPECT_LE(sound.samples.size(), 24u * 44100) << path;
        EXPECT_LT(static_cast<std::size_t>(row.integer(1)), sound.samples.size()) << path;
        lengths[row.id] = sound.samples.size();
    }
    ASSERT_TRUE(lengths.count(22) == 1 && lengths.count(23) == 1);
    EXPECT_EQ(lengths[22], lengths[23]);
    EXPECT_EQ(lengths.count(21), 1u);
}

}  // namespace
