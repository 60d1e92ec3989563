// The draw context on the engine: pictures cut from their sheets, numbered
// families, fonts, numbers, outlined strings, rotated pictures and the
// backdrops, on both roads, with small sheets and tables of the tests' own.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "DrawFixture.h"
#include "SceenBase.h"

using drawtest::DrawBench;
using drawtest::Near;
using drawtest::Rgb;

namespace {

// The rectangle of the screen with no slide, where drawing goes.
void Place(DrawContext& draw, int left, int top, int right = 0, int bottom = 0)
{
    draw.left = left;
    draw.top = top;
    draw.right = right;
    draw.bottom = bottom;
    // Clears whatever setVerticalOpen left in the context, so each drawing starts from an
    // unshifted rectangle.
    for (int& distance : draw.slide) {
        distance = 0;
    }
}

// Packs both sizes into one number, width * 1000 + height, so that one comparison checks a cut
// piece: 16016 is 16 x 16 and 400025 is 400 x 25. This is unambiguous while the height stays below
// 1000. A handle whose size cannot be queried gives -1.
int GraphWidth(ovkit::RESOURCE_HANDLE graph)
{
    int width = 0, height = 0;
    return ovkit::QueryGraphSize(graph, &width, &height) == 0 ? width * 1000 + height : -1;
}

TEST(DrawTables, PicturesAreCutFromTheirSheetsWithinTheirTables)
{
    // The bench writes its tables and sheets while it is constructed, so they are on disk before
    // Start runs.
    DrawBench fixture(true);
    ASSERT_TRUE(fixture.Start());
    DrawContext& draw = fixture.Draw();
    // Images: sheet 0 once for two rows; sheet 12 is no sheet; sheet 1 is missing.
    EXPECT_GT(draw.imageGraph(1), 0);
    EXPECT_EQ(draw.imageWidth(1), 20);
    EXPECT_EQ(draw.imageHeight(1), 10);
    // Row 2 names sheet 12: the row itself counts as used, but it has neither a picture nor a
    // size.
    EXPECT_EQ(draw.images.images[2].used, 1);
    EXPECT_EQ(draw.imageGraph(2), 0);
    EXPECT_EQ(draw.imageWidth(2), 0);
    // Cut from x = 20 of sheet 0, the same sheet that row 1 uses from x = 0.
    EXPECT_GT(draw.imageGraph(3), 0);
    EXPECT_EQ(draw.imageGraph(4), 0);
    // Ids without a row and ids far outside the table answer 0, the same as a failed cut; icons
    // answer -1 instead.
    for (int id : {-1, 0, 5, 1000, 1 << 30}) {
        EXPECT_EQ(draw.imageGraph(id), 0) << id;
        EXPECT_EQ(draw.imageHeight(id), 0) << id;
    }
    // Icons: ids below 450, sheets 0-10.
    EXPECT_GT(draw.iconGraph(449), 0);
    EXPECT_EQ(GraphWidth(draw.iconGraph(449)), 4004);
    // The table does hold a row for 450, with a good sheet, so only the id limit turns it away.
    EXPECT_EQ(draw.iconGraph(450), -1);
    // Icon 5 asks for sheet 11, one past the last: its row is kept while its picture stays -1.
    EXPECT_EQ(draw.images.icons[5].used, 1);
    EXPECT_EQ(draw.iconGraph(5), -1);
    // Tip blocks: 24 tiles of 16 x 16; a block out of every sheet's reach cuts none.
    for (int k = 0; k < 24; ++k) {
        // The sheet of 48 x 128 holds 3 columns by 8 rows of tiles, exactly the 24 of one block.
        EXPECT_EQ(GraphWidth(draw.images.tipSets[1].tiles[k]), 16016) << k;
        // Block 2 carries the largest int, 2147483647, in its row, so a position computed from it
        // must not wrap round and land back on the sheet.
        EXPECT_EQ(draw.images.tipSets[2].tiles[k], -1) << k;
        EXPECT_EQ(draw.images.tipSets[3].tiles[k], -1) << k;
    }
    // A number sheet asking twelve pieces gets its ten digits, and the
    // sheet read before it keeps its row.
    NumberSheet const& digits = draw.images.numberSheets[1];
    for (int k = 0; k < 10; ++k) {
        // The sheet is 8 x 120 and could really supply twelve pieces of 8 x 10, so the limit of
        // ten has to come from the loader and not from a failed cut.
        EXPECT_EQ(GraphWidth(digits.digits[k]), 8010) << k;
    }
    // Row 2 stands first in the table, so entry 2 is already filled when sheet 1 is cut. An
    // eleventh or twelfth digit written past the end of entry 1 could show up here as changed
    // values.
    EXPECT_EQ(draw.images.numberSheets[2].used, 1);
    EXPECT_EQ(draw.images.numberSheets[2].count, 10);
    EXPECT_EQ(draw.images.numberSheets[2].width, 4);
    // A numbered family keeps picture k at position k; missing files fail.
    FixedSheets const& sheets = draw.sheets;
    // The numbering starts at menu1, so position 0 stays 0, while position 3, whose file is
    // absent, holds -1.
    EXPECT_EQ(sheets.menus[0], 0);
    EXPECT_EQ(GraphWidth(sheets.menus[1]), 3003);
    EXPECT_EQ(GraphWidth(sheets.menus[2]), 5005);
    EXPECT_EQ(sheets.menus[3], -1);
    // The strip sheet is 25 * 89 pixels high, which makes 88 the last strip.
    EXPECT_EQ(GraphWidth(sheets.strips[88]), 400025);
    EXPECT_EQ(sheets.panels[0], -1);
    // The three work pictures.
    for (ovkit::RESOURCE_HANDLE picture : draw.workPictures) {
        EXPECT_EQ(GraphWidth(picture), 800600);
    }
}

TEST(DrawTables, CharacterPicturesOnFirstRequest)
{
    DrawBench fixture(true);
    ASSERT_TRUE(fixture.Start());
    CharacterTable& characters = fixture.App().characters;
    EXPECT_EQ(characters.records[1].spriteFrames[0], 0);  // nothing before the first request
    for (int direction = 0; direction < 4; ++direction) {
        // The dot sheet of 24 x 32 gives three steps across and four directions down, in cells of
        // 8 x 8.
        for (int step = 0; step < 3; ++step) {
            EXPECT_EQ(GraphWidth(characters.dotGraph(1, direction, step)), 8008);
        }
        // A walk cycle of 1, 2, 3, 2.
        EXPECT_EQ(characters.dotGraph(1, direction, 3), characters.dotGraph(1, direction, 1));
        // Without this, the comparison above would also pass if every step shared one handle.
        EXPECT_NE(characters.dotGraph(1, direction, 0), characters.dotGraph(1, direction, 1));
    }
    int const* portrait = characters.portraitGraphs(1);
    ASSERT_NE(portrait, nullptr);
    EXPECT_EQ(portrait[0], -1);  // no body sheet
    // The request is marked as done even though the body sheet is absent, and the caller still
    // gets an array, with -1 in it, rather than a null pointer.
    EXPECT_EQ(characters.records[1].portraitLoaded, 1);
    EXPECT_EQ(GraphWidth(characters.subPicture(1, 1)), 4004);
    EXPECT_EQ(characters.subPicture(1, 2), -1);
    struct Case {
        int character, direction, step, k;
    };
    // The first three cases change only the character and ask for pictures that character 1 does
    // have. The last three keep character 1 and break the direction, then the step, then both,
    // with sub picture numbers 0, 5 and -1.
    for (Case c : {Case{0, 0, 0, 1}, Case{500, 0, 0, 1}, Case{-1, 0, 0, 1}, Case{1, 4, 0, 0}, Case{1, 0, 4, 5},
                   Case{1, -1, -1, -1}}) {
        EXPECT_EQ(characters.dotGraph(c.character, c.direction, c.step), -1) << c.character;
        EXPECT_EQ(characters.subPicture(c.character, c.k), -1) << c.character;
    }
    EXPECT_EQ(characters.portraitGraphs(500), nullptr);
    EXPECT_EQ(characters.idOf(77), 77);
}

TEST(DrawFonts, EveryFontIsTheGameFaceMadeOnce)
{
    DrawBench fixture(true);
    ASSERT_TRUE(fixture.Start());
    DrawContext& draw = fixture.Draw();
    // This has to be read before any fontHandle call, because the first call for any font also
    // changes entry 0.
    EXPECT_EQ(draw.fonts.entries[0].handle, 0);
    ovkit::RESOURCE_HANDLE const handle = draw.fontHandle(3);
    EXPECT_GT(handle, 0);
    // The first call added the files and tried entry 0 (no row: it fails).
    EXPECT_NE(draw.fonts.entries[0].handle, 0);
    EXPECT_EQ(draw.fontHandle(3), handle);
    EXPECT_GT(draw.fontHandle(19), 0);
    // The table row for font 19 names Arial; the entry ends up with the game's face instead.
    EXPECT_EQ(draw.fonts.entries[19].face, "Ume Gothic C5");
    EXPECT_EQ(draw.fontHandle(50), -1);
    EXPECT_EQ(draw.fontHandle(-1), -1);
}

class DrawOnRoad : public drawtest::OnBothRoads {};

TEST_P(DrawOnRoad, NumbersFromTheUnitsDigit)
{
    DrawBench fixture(Software());
    ASSERT_TRUE(fixture.Start());
    DrawContext& draw = fixture.Draw();
    struct Case {
        int value;
        bool leftAligned;
        char const* digits;  // at 100, 108, ... from x = 76; '.' no digit
    };
    // Right-aligned numbers put the units digit at x = 100 and grow leftwards, so 1234 fills 76 to
    // 107. Left-aligned ones begin at 100, so 1234 fills 100 to 131. Zero still draws one digit,
    // and negative values draw none.
    Case const cases[] = {
        {0, false, "...0.."},    {0, true, "...0.."},    {7, false, "...7.."},     {1234, false, "1234.."},
        {1234, true, "...1234"}, {90, true, "...90."},   {-1, false, "......"},    {-1234, true, "......"},
    };
    for (Case const& c : cases) {
        DrawBench::Fill(drawtest::Grey);
        Place(draw, 100, 50);
        draw.drawNumber(1, c.value, c.leftAligned);
        // The position must come back unchanged although the digits lie 8 pixels apart.
        EXPECT_EQ(draw.left, 100);
        EXPECT_EQ(draw.top, 50);
        fixture.Snap();
        std::string const expected = c.digits;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            // The 4 reaches the middle of an 8-pixel digit: column 3 is sampled at 76 + 24 + 4 =
            // 104, inside the digit that starts at 100.
            int const x = 76 + static_cast<int>(i) * 8 + 4;
            // Neighbouring digits differ by 20 in red, well beyond the tolerance of 3, so a wrong
            // digit cannot pass for the right one.
            Rgb const want = expected[i] == '.' ? drawtest::Grey : drawtest::DigitColor(expected[i] - '0');
            EXPECT_TRUE(Near(fixture.Pixel(x, 55), want))
                << c.value << (c.leftAligned ? " left" : " right") << " at " << x << ": " << fixture.Pixel(x, 55);
        }
        // The digits are as high as the sheet's rows.
        EXPECT_TRUE(Near(fixture.Pixel(104, 61), drawtest::Grey)) << c.value;
    }
    // Out of the table: nothing.
    DrawBench::Fill(drawtest::Grey);
    Place(draw, 100, 50);
    draw.drawNumber(1000, 5);
    draw.drawNumber(-1, 5);
    fixture.Snap();
    EXPECT_EQ(fixture.Count(0, 0, 800, 600, [](Rgb p) { return !Near(p, drawtest::Grey); }), 0);
}

TEST_P(DrawOnRoad, ImagesStripsBoxesAndSlides)
{
    DrawBench fixture(Software());
    ASSERT_TRUE(fixture.Start());
    DrawContext& draw = fixture.Draw();
    DrawBench::Fill(drawtest::Grey);
    // The 999s are deliberate nonsense: drawImage must replace them with left + 20 and top + 10
    // from the image's own size.
    Place(draw, 10, 10, 999, 999);
    draw.drawImage(1);
    EXPECT_EQ(draw.right, 30);
    EXPECT_EQ(draw.bottom, 20);
    Place(draw, 10, 100, 77, 88);
    draw.drawStrip(5);
    // Unlike drawImage, drawStrip leaves the right and bottom edges as they were.
    EXPECT_EQ(draw.right, 77);
    EXPECT_EQ(draw.bottom, 88);
    // One past the last strip, and drawn at the same place as strip 5, so anything it painted
    // would spoil the strip colour checked below.
    draw.drawStrip(89);
    draw.drawStrip(-1);
    Place(draw, 500, 300, 600, 400);
    draw.drawBox(ovkit::PackColorCode(0, 0, 255), true);
    // Image 1 opens from its middle: at frame 1 it is a line, at 100 whole.
    draw.setVerticalOpen(1);
    // Image 1 is 10 high, so the top moves down 5 and the bottom up 5, and the two edges meet in
    // the middle.
    EXPECT_EQ(draw.slide[1], 5);
    EXPECT_EQ(draw.slide[3], -5);
    draw.easingFrame = 1;
    Place(draw, 200, 200);
    draw.setVerticalOpen(1);
    draw.drawImage(1);
    draw.easingFrame = 100;
    Place(draw, 300, 200);
    draw.setVerticalOpen(1);
    draw.drawImage(1);
    draw.easingFrame = 0;
    fixture.Snap();
    fixture.Save(Software() ? "draw-images-software.png" : "draw-images-device.png");
    EXPECT_TRUE(Near(fixture.Pixel(15, 15), drawtest::Red)) << fixture.Pixel(15, 15);
    EXPECT_TRUE(Near(fixture.Pixel(31, 15), drawtest::Grey)) << fixture.Pixel(31, 15);
    EXPECT_TRUE(Near(fixture.Pixel(400, 112), drawtest::StripColor(5))) << fixture.Pixel(400, 112);
    // The strip starts at y = 100 and is 25 high, so it ends at 124.
    EXPECT_TRUE(Near(fixture.Pixel(10, 126), drawtest::Grey)) << fixture.Pixel(10, 126);
    EXPECT_TRUE(Near(fixture.Pixel(550, 350), drawtest::Blue)) << fixture.Pixel(550, 350);
    EXPECT_EQ(fixture.Count(200, 195, 220, 215, [](Rgb p) { return Near(p, drawtest::Red); }), 0);
    // The window reaches 5 pixels above and below the image, so exactly 20 * 10 red pixels means
    // that it is fully open and no larger.
    EXPECT_EQ(fixture.Count(300, 195, 320, 215, [](Rgb p) { return Near(p, drawtest::Red); }), 200);
}

TEST_P(DrawOnRoad, GlowAddsSteadilyOrWithTheWave)
{
    DrawBench fixture(Software());
    ASSERT_TRUE(fixture.Start());
    DrawContext& draw = fixture.Draw();
    struct Case {
        bool pulsing;
        double strength;
        int frame;
        int red;  // image 1 (red) added to grey
    };
    // Steady glow at strength 1.0 adds 100 to the grey 128, and at 0.5 adds 50, whatever the
    // frame. The wave adds nothing at frames 0 and 120, even at strength 2.0, and at frame 60 it
    // takes red to the 255 limit.
    Case const cases[] = {{false, 1.0, 0, 228}, {false, 0.5, 77, 178}, {true, 1.0, 60, 255},
                          {true, 0.5, 30, 178}, {true, 2.0, 120, 128}, {true, 1.0, 0, 128}};
    for (Case const& c : cases) {
        DrawBench::Fill(drawtest::Grey);
        Place(draw, 10, 10);
        draw.setGlowBlend(c.pulsing, c.strength, c.frame);
        draw.drawImage(1);
        fixture.Snap();
        EXPECT_TRUE(Near(fixture.Pixel(15, 15), Rgb{c.red, 128, 128})) << c.frame << ": " << fixture.Pixel(15, 15);
    }
    // Alpha 200, then added at 100.
    DrawBench::Fill(drawtest::Grey);
    ovkit::SetBlendModeParam(0, 0);
    Place(draw, 10, 10, 30, 20);
    draw.picture = draw.imageGraph(1);
    draw.drawPictureGlow();
    ovkit::SetBlendModeParam(0, 0);
    fixture.Snap();
    // Alpha 200 leaves 55/255 of the grey, about 28, in each channel, and red comes to about 228.
    // Adding red at 100 then stops at 255, while green and blue stay at 28.
    EXPECT_TRUE(Near(fixture.Pixel(15, 15), Rgb{255, 28, 28})) << fixture.Pixel(15, 15);
}

TEST_P(DrawOnRoad, StringsHaveAShadowAndUnlessPlainAnOutline)
{
    DrawBench fixture(Software());
    ASSERT_TRUE(fixture.Start());
    DrawContext& draw = fixture.Draw();
    draw.textColor = ovkit::PackColorCode(255, 200, 200);
    draw.edgeColor = ovkit::PackColorCode(0, 0, 255);
    // The three colour ranges do not overlap and leave out the grey ground. Mixed pixels at the
    // edges of letters may match none, so the checks below ask for minimum counts.
    auto text = [](Rgb p) { return p.r > 235 && p.g > 180 && p.g < 220 && p.b > 180 && p.b < 220; };
    auto shadow = [](Rgb p) { return p.b > 200 && p.r < 60 && p.g < 60; };
    auto dark = [](Rgb p) { return p.r < 50 && p.g < 50 && p.b < 50; };
    struct Case {
        int font;
        bool plain;
        char const* name;
    };
    // Font 50 has no entry and its handle is -1, yet its string must still appear, outline
    // included.
    for (Case c : {Case{3, false, "outlined"}, Case{3, true, "plain"}, Case{50, false, "font50"}}) {
        DrawBench::Fill(drawtest::Grey);
        Place(draw, 100, 100);
        draw.drawString(c.font, "ABC 漢字かな", c.plain, 1.0);
        fixture.Snap();
        fixture.Save(std::string("draw-string-") + c.name + (Software() ? "-software.png" : "-device.png"));
        EXPECT_GT(fixture.Count(90, 90, 400, 140, text), 20) << c.name;
        EXPECT_GT(fixture.Count(90, 90, 400, 140, shadow), 10) << c.name;
        if (c.plain) {
            EXPECT_EQ(fixture.Count(90, 90, 400, 140, dark), 0) << c.name;
        } else {
            EXPECT_GT(fixture.Count(90, 90, 400, 140, dark), 20) << c.name;
        }
        // Nothing left of or above the text beyond its two-pixel outline.
        EXPECT_EQ(fixture.Count(0, 0, 97, 600, [](Rgb p) { return !Near(p, drawtest::Grey); }), 0) << c.name;
    }
    // A failed font draws with the game's own default font.
    EXPECT_GT(draw.fontHandle(19), 0);
    // The font was made just above, so overwriting its handle now imitates a failure in an entry
    // that has already been tried.
    draw.fonts.entries[19].handle = -1;
    DrawBench::Fill(drawtest::Grey);
    Place(draw, 100, 100);
    draw.drawString(19, "ABC", true, 1.0);
    fixture.Snap();
    EXPECT_GT(fixture.Count(90, 90, 400, 140, text), 10);
    EXPECT_GT(draw.fonts.defaultFont, 0);
}

TEST_P(DrawOnRoad, WithoutTheFontFilesTextStillDraws)
{
    DrawBench fixture(Software(), false);
    ASSERT_TRUE(fixture.Start());
    DrawContext& draw = fixture.Draw();
    draw.textColor = ovkit::PackColorCode(255, 255, 255);
    DrawBench::Fill(drawtest::Grey);
    Place(draw, 100, 100);
    draw.drawString(3, "ABC", true, 1.0);
    fixture.Snap();
    // The -1 records the failed attempt, as opposed to the 0 of an entry not yet tried.
    EXPECT_EQ(draw.fonts.entries[0].handle, -1);
    EXPECT_EQ(draw.fontHandle(0), -1);
    EXPECT_GT(fixture.Count(90, 90, 400, 140, [](Rgb p) { return Near(p, drawtest::White, 20); }), 10);
}

TEST_P(DrawOnRoad, RotatedPicturesKeepTheirCornersAndMirror)
{
    DrawBench fixture(Software());
    ASSERT_TRUE(fixture.Start());
    DrawContext& draw = fixture.Draw();
    ovkit::RESOURCE_HANDLE const quad = ovkit::LoadGraphFile("resource\\cg\\quad.png", 0);
    ASSERT_GT(quad, 0);
    Rgb const corners[2][2] = {{drawtest::Red, drawtest::Green}, {drawtest::Blue, drawtest::White}};
    double const pi = std::numbers::pi;
    for (double angle : {0.0, pi / 2, pi, -pi / 2, pi / 6}) {
        for (bool mirrored : {false, true}) {
            DrawBench::Fill(drawtest::Grey);
            draw.drawRotatedPicture(400, 300, 4, 4, angle, quad, false, mirrored);
            fixture.Snap();
            if (angle == pi / 6 && mirrored) {
                fixture.Save(Software() ? "draw-rotated-software.png" : "draw-rotated-device.png");
            }
            // The centre of each quarter of the 80 x 40 picture, turned.
            for (int sy : {-1, 1}) {
                for (int sx : {-1, 1}) {
                    // The picture of 20 x 10 is drawn four times as large, so its quarters have
                    // their centres 20 across and 10 down from the middle.
                    double const px = sx * 20.0, py = sy * 10.0;
                    // With y running downwards, a positive angle turns clockwise. At pi / 2 the
                    // top left quarter, offset (-20, -10), lands at (410, 280), so red appears at
                    // the top right.
                    int const x = static_cast<int>(std::lround(400 + px * std::cos(angle) - py * std::sin(angle)));
                    int const y = static_cast<int>(std::lround(300 + px * std::sin(angle) + py * std::cos(angle)));
                    // Mirroring swaps left and right within the picture before it is turned, so
                    // only the column changes and the row stays.
                    int const column = (mirrored ? -sx : sx) > 0 ? 1 : 0;
                    Rgb const want = corners[sy > 0 ? 1 : 0][column];
                    EXPECT_TRUE(Near(fixture.Pixel(x, y), want, 8))
                        << "angle " << angle << (mirrored ? " mirrored" : "") << " quarter " << sx << "," << sy
                        << ": " << fixture.Pixel(x, y);
                }
            }
        }
    }
}

// A screen with nothing of its own, for its backdrop.
class StillScreen : public SceenBase {
public:
    bool update(int) override { return false; }
    // Binding the id is what leads setup(40, &app) to app.sceens[40], where the backdrop and its
    // captured mark are checked.
    void setup(int id, GameApplication* application) override { bindState(id, application); }
    void draw() override {}
    void onOpen() override {}
    void onClose() override {}
};

TEST_P(DrawOnRoad, BackdropsAreMadeAtTheirFirstCaptureAndKeptPerOpening)
{
    DrawBench fixture(Software());
    ASSERT_TRUE(fixture.Start());
    GameApplication& app = fixture.App();
    for (int id = 0; id < SceenIdCount; ++id) {
        ASSERT_EQ(app.sceens[id].backdrop, 0) << id;
    }
    StillScreen screen;
    screen.setup(40, &app);
    // Opening comes before drawing because it clears the captured mark, which makes the next
    // drawBackdrop take a new capture.
    screen.startOpen(30);
    DrawBench::Fill(drawtest::Red);
    screen.drawBackdrop(1.0, false);
    ovkit::RESOURCE_HANDLE const backdrop = app.sceens[40].backdrop;
    EXPECT_GT(backdrop, 0);
    EXPECT_EQ(app.sceens[40].backdropCaptured, 1);
    // The screen is painted over so that red at the centre afterwards can only come from the
    // stored capture, not from what was already there.
    DrawBench::Fill(drawtest::Green);
    screen.drawBackdrop(1.0, true);
    fixture.Snap();
    EXPECT_TRUE(Near(fixture.Pixel(400, 300), drawtest::Red)) << fixture.Pixel(400, 300);
    // A new opening captures again, into the same picture.
    screen.startOpen(30);
    EXPECT_EQ(app.sceens[40].backdropCaptured, 0);
    DrawBench::Fill(drawtest::Blue);
    screen.drawBackdrop(1.0, false);
    fixture.Snap();
    EXPECT_TRUE(Near(fixture.Pixel(400, 300), drawtest::Blue)) << fixture.Pixel(400, 300);
    // The handle is the same as in the first opening: only the contents were renewed, and no
    // second picture was made.
    EXPECT_EQ(app.sceens[40].backdrop, backdrop);
    EXPECT_EQ(app.sceens[41].backdrop, 0);
    screen.resetBlend();
}

// Bool() runs each DrawOnRoad test twice, and RoadName ends the test names in "software" for true
// and "device" for false.
INSTANTIATE_TEST_SUITE_P(Roads, DrawOnRoad, ::testing::Bool(), drawtest::RoadName);

}  // namespace
