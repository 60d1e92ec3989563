// Strings measured and drawn on the software road: the pen, spacing, the
// memory cache written into the memory screen directly or through the work
// image, vertical text, clipping and bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Direct3D9/Direct3D9TestHooks.h"
#include "FontSupport.h"
#include "HeadlessGraphics.h"
#include "Modules/ModulesTestHooks.h"
#include "OvFont.h"
#include "OvGraphicsCore.h"
#include "OvMemImg.h"
#include "OvMemory.h"
#include "OvString.h"
#include "OvSystem.h"
#include "PictureWriters.h"
#include "ScratchDirectory.h"
#include "WholeFile.h"
#include "Window/WindowTestHooks.h"
#include "WindowedEngine.h"

using namespace ovkit;

namespace {

// Checks text measuring and software drawing mostly by reading the memory screen back. A typical
// test calls StartSoftware, makes a font with DrawnFont and draws a string. It then either
// compares the screen with the glyph's cache slot pixel by pixel, or asks Inked for the box around
// everything drawn. The draw has to come before the slot lookup, and the screen must be cleared
// between draws whose boxes are to be told apart. One test starts the device instead, to cover a
// font that has no texture cache.
constexpr std::uint32_t kDrawBackground = fonttest::ScreenBackground;
using fonttest::ClearScreen;
using fonttest::ScreenPixel;
using fonttest::WriteScreenPng;

class TextDraw : public fonttest::EngineWithGameFonts {
protected:
    // The rendering flag and screen mode are set before InitializeEngine, which starts up with
    // them. A failed ASSERT leaves only this helper, not the test that called it.
    void StartSoftware(int bits = 32)
    {
        SetHardwareRenderingFlag(0);
        SetScreenMode(800, 600, bits, 60);
        ASSERT_EQ(InitializeEngine(), 0);
        ASSERT_EQ(IsDeviceCreated(), 0);
        ClearScreen();
    }
    // The box of pixels that differ from the background; false when none.
    static bool Inked(platform::RECT* box)
    {
        *box = {800, 600, -1, -1};
        // The box starts inside out, so the first inked pixel sets all four sides. Right and
        // bottom are exclusive: a lone pixel at (5, 7) gives {5, 7, 6, 8}.
        for (int y = 0; y < 600; ++y) {
            for (int x = 0; x < 800; ++x) {
                if (ScreenPixel(x, y) != kDrawBackground) {
                    box->left = std::min<platform::LONG>(box->left, x);
                    box->top = std::min<platform::LONG>(box->top, y);
                    box->right = std::max<platform::LONG>(box->right, x + 1);
                    box->bottom = std::max<platform::LONG>(box->bottom, y + 1);
                }
            }
        }
        // Without ink right is still -1; a pixel in column 0 already makes it 1.
        return box->right > 0;
    }
};

RESOURCE_HANDLE DrawnFont(int size, int thickness, int type, int edge = -1)
{
    return CreateFontToHandle("Ume Gothic C5", size, thickness, type, -1, edge, 0, -1);
}

}  // namespace

TEST_F(TextDraw, MeasuringAddsAdvancesAndSpacing)
{
    StartSoftware();
    RESOURCE_HANDLE font = DrawnFont(16, 4, 0);
    EXPECT_EQ(MeasureTextWidth("ああ", -1, font, 0), 32);
    // The half-width letter advances 8 and the kana 16.
    EXPECT_EQ(MeasureTextWidth("aあ", -1, font, 0), 24);
    // The length counts bytes, not characters: two bytes are one kana, so 16 rather than 32.
    EXPECT_EQ(MeasureTextWidth("ああ", 2, font, 0), 16);
    EXPECT_EQ(MeasureTextWidth(" 　", -1, font, 0), 24) << "spaces advance";
    SetFontSpace(3, font);
    // Spacing follows every character, the last one too: 2 * 16 + 2 * 3 = 38.
    EXPECT_EQ(MeasureTextWidth("ああ", -1, font, 0), 38);
    // Spacing 3 is still set here, so an empty string must not pick up any of it.
    EXPECT_EQ(MeasureTextWidth("", -1, font, 0), 0);
    EXPECT_EQ(MeasureTextWidth(nullptr, -1, font, 0), 0);
    EXPECT_EQ(MeasureTextWidth("a", -1, -1, 0), -1);
    int size[2] = {};
    // The argument before size selects vertical text. The string's length of 38 then lands in
    // size[1] and the line height in size[0]; the call below, with 0, swaps them.
    LayoutAndDrawText(0, 0, 0, 0, 1.0, 1.0, "ああ", 0, nullptr, nullptr, 1, font, 0, -1, 1, size);
    EXPECT_EQ(size[0], GetFontRecord(font)->lineHeight);
    EXPECT_EQ(size[1], 38);
    LayoutAndDrawText(0, 0, 0, 0, 1.0, 1.0, "ああ", 0, nullptr, nullptr, 1, font, 0, -1, 0, size);
    EXPECT_EQ(size[0], 38);
    EXPECT_EQ(size[1], GetFontRecord(font)->lineHeight);
}

// What is drawn lies within the measured width, also with spacing.
TEST_F(TextDraw, DrawnWidthIsTheMeasuredWidth)
{
    StartSoftware();
    for (int type : {0, 1, 2, 3}) {
        for (int spacing : {0, 4}) {
            SCOPED_TRACE(testing::Message() << "type " << type << " spacing " << spacing);
            RESOURCE_HANDLE font = DrawnFont(16, 4, type);
            SetFontSpace(spacing, font);
            char const text[] = "漢字かなAB";
            int const width = MeasureTextWidth(text, -1, font, 0);
            // Ink left from the previous pass would widen the box.
            ClearScreen();
            EXPECT_EQ(DrawTextWithFont(100, 50, text, 0xFFFFFF, font, 0xFF0000, 0), 0);
            platform::RECT box{};
            ASSERT_TRUE(Inked(&box));
            EXPECT_GE(box.left, 100);
            EXPECT_LE(box.right, 100 + width);
            // The measured width includes the spacing after the last glyph, which carries no ink,
            // and 4 more pixels are allowed for the glyph's own margin. With advances of 80 and
            // spacing 4, width is 80 + 6 * 4 = 104, so the ink must end between 196 and 204.
            EXPECT_GE(box.right, 100 + width - 4 - spacing) << "the last glyph ends near the pen";
            EXPECT_GE(box.top, 50);
            EXPECT_LE(box.bottom, 50 + GetFontRecord(font)->lineHeight);
            DeleteResourceHandle(font, 0);
        }
    }
}

// A plain font in mode 0 goes straight into the screen: exactly the cache's
// pixels in the text colour, scaled by the bright colour.
TEST_F(TextDraw, PlainTextIsTheCacheInTheTextColour)
{
    StartSoftware();
    RESOURCE_HANDLE handle = DrawnFont(16, 4, 0);
    SetMemImgDrawBright(0x80FF40);
    DrawTextWithFont(10, 20, "館", 0xC0A0FF, handle, 0, 0);
    FONT_RECORD* font = GetFontRecord(handle);
    // The index key holds the character's first byte in the low half and the second in the high
    // half, here 0xD98A. The slot exists because the draw above cached the glyph.
    GLYPH_CACHE_SLOT const* slot = font->index[0xD9 << 8 | 0x8A].slot;  // 館 0x8A 0xD9
    ASSERT_NE(slot, nullptr);
    // Each channel is scaled separately with integer division: red 128 * 192 / 255 = 96, green
    // 160, blue 64, which gives 0x60A040.
    std::uint32_t const text = (0x80 * 0xC0 / 255) << 16 | (0xFF * 0xA0 / 255) << 8 | (0x40 * 0xFF / 255);
    int mismatches = 0;
    int inked = 0;
    for (int y = 0; y < slot->height; ++y) {
        for (int x = 0; x < slot->width; ++x) {
            bool const set = GetMemoryCacheValue(font, slot, x, y) != 0;
            inked += set;
            // Clear cache pixels are compared as well, so stray ink inside the glyph's cell counts
            // as a mismatch.
            mismatches += ScreenPixel(10 + slot->drawX + x, 20 + slot->drawY + y) != (set ? text : kDrawBackground);
        }
    }
    // An empty glyph would match trivially; this rules that out.
    EXPECT_GT(inked, 20);
    EXPECT_EQ(mismatches, 0);
}

// Anti-aliased text goes through the work image; full coverage is the text
// colour itself (alpha 255), partial coverage lies between.
TEST_F(TextDraw, FullCoverageIsOpaqueOnTheMemoryRoad)
{
    for (int type : {2, 18, 34}) {
        SCOPED_TRACE(type);
        StartSoftware();
        RESOURCE_HANDLE handle = DrawnFont(32, 6, type);
        SetMemImgDrawBlendMode(0, 255);
        DrawTextWithFont(40, 40, "国", 0xFFFFFF, handle, 0, 0);
        FONT_RECORD* font = GetFontRecord(handle);
        GLYPH_CACHE_SLOT const* slot = font->index[0x8D | 0x91 << 8].slot;  // 国 0x8D 0x91
        ASSERT_NE(slot, nullptr);
        int full = 0;
        int partialBetween = 0;
        for (int y = 0; y < slot->height; ++y) {
            for (int x = 0; x < slot->width; ++x) {
                int const v = GetMemoryCacheValue(font, slot, x, y);
                std::uint32_t const p = ScreenPixel(40 + slot->drawX + x, 40 + slot->drawY + y);
                // Value 15 must come out pure white and 0 must leave the background untouched.
                // Other values are only counted, and one blended pixel is enough.
                if (v == 15) {
                    full += 1;
                    EXPECT_EQ(p, 0xFFFFFFu) << x << "," << y;
                } else if (v > 0) {
                    partialBetween += p != kDrawBackground && p != 0xFFFFFFu;
                } else {
                    EXPECT_EQ(p, kDrawBackground);
                }
            }
        }
        EXPECT_GT(full, 30);
        EXPECT_GT(partialBetween, 0);
        // The next type starts the engine again through StartSoftware.
        TerminateEngine();
    }
}

// A vertical string turns each glyph a quarter clockwise: glyph row j runs
// down the column j places left of the box's right edge.
TEST_F(TextDraw, VerticalTextTurnsGlyphsClockwise)
{
    StartSoftware();
    RESOURCE_HANDLE handle = DrawnFont(16, 4, 0);
    DrawTextWithFont(300, 100, "図", 0xFFFFFF, handle, 0, 1);
    FONT_RECORD* font = GetFontRecord(handle);
    GLYPH_CACHE_SLOT const* slot = font->index[0x90 | 0x7D << 8].slot;  // 図 0x90 0x7D
    ASSERT_NE(slot, nullptr);
    // The glyph's distance from the top of the line becomes its distance from the right edge. With
    // a line height of 16 and drawY 2, right is 314, so row 0 fills column 313 and row 3 column
    // 310.
    int const right = 300 + font->lineHeight - slot->drawY;
    int const top = 100 + slot->drawX;
    int mismatches = 0;
    for (int j = 0; j < slot->height; ++j) {
        for (int i = 0; i < slot->width; ++i) {
            bool const set = GetMemoryCacheValue(font, slot, i, j) != 0;
            mismatches += ScreenPixel(right - 1 - j, top + i) != (set ? 0xFFFFFFu : kDrawBackground);
        }
    }
    EXPECT_EQ(mismatches, 0);
    platform::RECT box{};
    ASSERT_TRUE(Inked(&box));
    // The loop above looks only inside the turned cell; the box shows that no ink lies left or
    // right of it.
    EXPECT_GE(box.left, right - slot->height);
    EXPECT_LE(box.right, right);
}

TEST_F(TextDraw, TheDrawAreaCutsText)
{
    StartSoftware();
    RESOURCE_HANDLE handle = DrawnFont(24, 4, 3, 2);
    // Only x is narrowed. The string starts 10 pixels left of the area and its six characters run
    // well past 140, so both sides cut, edges included.
    platform::RECT area{110, 0, 140, 600};
    SetMemImgDrawArea(&area);
    DrawTextWithFont(100, 10, "星図館星図館", 0xFFFF00, handle, 0x0000FF, 0);
    platform::RECT box{};
    ASSERT_TRUE(Inked(&box));
    EXPECT_GE(box.left, 110);
    EXPECT_LE(box.right, 140);
    ClearScreen();
    // The narrow area stays in force until replaced and would cut the next draw too.
    platform::RECT all{0, 0, 800, 600};
    SetMemImgDrawArea(&all);
    // At 24 pixels a character the first glyph lies wholly off the left side and the second
    // straddles it; the rest must still appear.
    DrawTextWithFont(-30, -5, "星図館星図館", 0xFFFF00, handle, 0x0000FF, 0);
    EXPECT_TRUE(Inked(&box)) << "partly off the screen";
}

TEST_F(TextDraw, BadInputDrawsNothingAndNeverCrashes)
{
    StartSoftware();
    RESOURCE_HANDLE handle = DrawnFont(16, 4, 3);
    // Nothing to draw counts as success, while a bad handle returns -1 and is logged.
    EXPECT_EQ(DrawTextWithFont(0, 0, "", 0xFFFFFF, handle, 0, 0), 0);
    EXPECT_EQ(DrawTextWithFont(0, 0, nullptr, 0xFFFFFF, handle, 0, 0), 0);
    EXPECT_EQ(DrawTextWithFont(0, 0, "x", 0xFFFFFF, -1, 0, 0), -1);
    EXPECT_NE(LogText().find("フォントハンドル値が異常です"), std::string::npos);
    // Lead bytes are followed by bytes that cannot complete a pair, and the last one, 0x82, stands
    // right before the terminator, where the splitter must not read on.
    char const junk[] = {'\xFF', '\x80', '\xFD', '\x81', '\x7F', '\xA0', '\x9F', '\x01', '\x82', 0};
    EXPECT_EQ(DrawTextWithFont(10, 10, junk, 0xFFFFFF, handle, 0, 0), 0);
    EXPECT_EQ(DrawTextWithFont(10, 10, junk, 0xFFFFFF, handle, 0, 1), 0);
    std::string longText(1000, 'a');
    // Every third byte stays 'a', so the string holds 300 kanji, 300 letters between them and a
    // tail of 100 letters.
    for (int i = 0; i < 300; ++i) {
        longText[i * 3] = static_cast<char>(0x88 + i % 16);  // kanji leads: more characters than one batch
        longText[i * 3 + 1] = static_cast<char>(0x9F + i % 90);
    }
    EXPECT_GT(MeasureTextWidth(longText.c_str(), -1, handle, 0), 0);
    EXPECT_EQ(DrawTextWithFont(0, 100, longText.c_str(), 0xFFFFFF, handle, 0, 0), 0);
    EXPECT_EQ(DrawTextDefaultFont(0, 300, "既定のフォント", 0xFFFFFF, 0), 0);
}

TEST_F(TextDraw, AMemoryCacheFontWithTheDeviceUpDrawsNothing)
{
    SetHardwareRenderingFlag(1);
    ASSERT_EQ(InitializeEngine(), 0);
    ASSERT_EQ(IsDeviceCreated(), 1);
    FONT_CREATE_PARAM param{};
    param.noTextureCache = 1;
    RESOURCE_HANDLE handle = CreateFontToHandleWithParam(&param, "Ume Gothic C5", 16, 4, 0, -1, -1, 0, -1, 0);
    // Makes sure the font really has no texture cache; measuring still works, as it needs only the
    // advances.
    ASSERT_EQ(GetFontRecord(handle)->textureCache, 0);
    EXPECT_EQ(DrawTextWithFont(0, 0, "あ", 0xFFFFFF, handle, 0, 0), 0);
    EXPECT_EQ(MeasureTextWidth("あ", -1, handle, 0), 16);
}

// Every font type in colours, horizontal and vertical, on 32 and 16 bits, for a look.
TEST_F(TextDraw, FontTypesSheet)
{
    for (int bits : {32, 16}) {
        StartSoftware(bits);
        if (bits == 16) {
            // Colours here are raw 5-6-5 pixel values: 0x2104 is red 4, green 8, blue 4, a dark
            // grey. The 16-bit text colours below are written the same way.
            FillMemImgPlain(&SoftwarePath.screen, nullptr, 0x2104);
        }
        struct Row {
            int type, edge;
        };
        int y = 10;
        for (Row r : {Row{0, 1}, Row{1, 1}, Row{2, 1}, Row{3, 2}, Row{18, 1}, Row{35, 2}}) {
            RESOURCE_HANDLE handle = DrawnFont(24, 6, r.type, r.edge);
            std::uint32_t const yellow = bits == 32 ? 0xFFE040 : 0xFF08;
            std::uint32_t const blue = bits == 32 ? 0x2040C0 : 0x2118;
            EXPECT_EQ(DrawTextWithFont(10, y, "ネリカの星図館2 Text", yellow, handle, blue, 0), 0);
            // Each row of the sheet also gets a vertical column: row 2 has y 78, so x is 400 + 68
            // / 34 * 36 = 472.
            EXPECT_EQ(DrawTextWithFont(400 + (y - 10) / 34 * 36, 10, "星図館", yellow, handle, blue, 1), 0);
            y += 34;
        }
        if (bits == 32) {
            WriteScreenPng("text-types-32.png", {0, 0, 640, 220}, 1);
            // The enlarged part frames the fourth row, at y 112, which is type 3 with an edge of
            // 2.
            WriteScreenPng("text-types-32-zoom.png", {8, 110, 168, 150}, 5);
        } else {
            platform::RECT box{};
            EXPECT_EQ(SoftwarePath.screen.base->colorType, MEMIMG_COLOR_RGB565);
            (void)box;
        }
        // The engine must be down before the next pass starts it at another colour depth.
        TerminateEngine();
    }
}
