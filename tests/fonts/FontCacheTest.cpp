// Font handles and their glyph caches in the running engine: the layout of a
// font (cell, line height, leading correction, cache sizes), the handle table
// and the default font, and the rasteriser's cache contents against models
// made from GDI's own bitmaps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Direct3D9/Direct3D9TestHooks.h"
#include "FontSupport.h"
#include "Gdi/Font.h"
#include "Gdi/GdiTestHooks.h"
#include "HeadlessGraphics.h"
#include "Modules/ModulesTestHooks.h"
#include "OvFont.h"
#include "OvGraphics.h"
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

// GDI requires a transform for glyph outlines. Each pair is a fixed-point number, fraction first
// and then the whole part, so {0, 1} is 1.0 and glyphs come back unscaled.
constexpr platform::MAT2 kIdentity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};

// The engine started on the software road (memory caches) unless a test asks
// for the device (texture caches).
class FontEngine : public fonttest::EngineWithGameFonts {
protected:
    // The function returns void because the ASSERT macros leave it with a plain return.
    void Start(bool device)
    {
        // The flag must be set before the engine starts, as the device is made or skipped during
        // InitializeEngine.
        SetHardwareRenderingFlag(device ? 1 : 0);
        ASSERT_EQ(InitializeEngine(), 0);
        // Confirms that the choice took effect. Otherwise a texture cache test could run on memory
        // caches, or the other way round, and its results would mean nothing.
        ASSERT_EQ(IsDeviceCreated(), device ? 1 : 0);
    }
};

// Makes a test font in the private face. An edge of -1 leaves the width to the engine, which the
// tests of blanks expect to be one pixel. Without a param the engine gets a zeroed one, so it
// picks the cache size and kind itself. The result is -1 when the font could not be made.
RESOURCE_HANDLE Game(int size, int thickness, int type, int edge = -1, FONT_CREATE_PARAM const* param = nullptr)
{
    FONT_CREATE_PARAM defaults{};
    return CreateFontToHandleWithParam(param != nullptr ? param : &defaults, "Ume Gothic C5", size, thickness, type,
                                       -1, edge, 0, -1, 0);
}

// GDI's picture of a code in a font's own GDI font.
struct GdiGlyph {
    // Starts as the error value, so that a failed query differs from a blank glyph, whose size is
    // 0. In both cases bits stays empty and pitch stays 0.
    platform::DWORD size = platform::GDI_ERROR;
    platform::GLYPHMETRICS gm{};
    platform::TEXTMETRICA tm{};
    std::vector<std::uint8_t> bits;
    int pitch = 0;
};

// Selects the very GDI font the engine rasterises from, so differences in face, weight or height
// cannot creep into the models. A double-byte code has its lead byte in the high half, for example
// 0x82A0.
GdiGlyph AskGdi(FONT_RECORD const* font, unsigned code, unsigned format)
{
    GdiGlyph g;
    platform::HDC dc = platform::CreateCompatibleDC(nullptr);
    platform::HGDIOBJ previous = platform::SelectObject(dc, font->gdiFont);
    platform::GetTextMetricsA(dc, &g.tm);
    // With no buffer the call only fills in the metrics and returns the number of bytes needed;
    // the second call fetches the bits.
    g.size = platform::GetGlyphOutlineA(dc, code, format, &g.gm, 0, nullptr, &kIdentity);
    if (g.size != platform::GDI_ERROR && g.size > 0) {
        g.bits.resize(g.size);
        platform::GetGlyphOutlineA(dc, code, format, &g.gm, g.size, g.bits.data(), &kIdentity);
        // GDI pads its rows to four bytes, so the pitch is taken from the total size instead of
        // the width: 64 bytes over 16 rows give 4.
        g.pitch = static_cast<int>(g.size / g.gm.gmBlackBoxY);
    }
    // The font still belongs to the engine's record, so it is put out of the DC before the DC goes
    // and is not deleted here.
    platform::SelectObject(dc, previous);
    platform::DeleteDC(dc);
    return g;
}

// A glyph's coverage on the output grid (0..top) from GDI's bitmap, by the
// rule: s x s blocks aligned to the ascent line, bits counted.
std::vector<int> ModelCoverage(GdiGlyph const& g, bool grey, int s, int top, int* width, int* height)
{
    // Rows between the top of the line and the first row of the bitmap. The origin is measured
    // upwards from the baseline, as the ascent is.
    int const topRow = g.tm.tmAscent - g.gm.gmptGlyphOrigin.y;
    // Rows missing above the bitmap in its first block. With s = 4 and topRow = 10, o is 2, so
    // only GDI rows 0 and 1 fall into output row 0. Adding s before the second modulo keeps o
    // positive for a glyph that rises above the ascent line: -1 gives 3.
    int const o = ((topRow % s) + s) % s;
    *width = (static_cast<int>(g.gm.gmBlackBoxX) + s - 1) / s;
    *height = (o + static_cast<int>(g.gm.gmBlackBoxY) + s - 1) / s;
    // Both sizes are rounded up so that partly filled blocks count. Only the height includes an
    // offset, because blocks start at the left edge of the bitmap horizontally.
    std::vector<int> coverage(*width * *height, 0);
    for (int y = 0; y < static_cast<int>(g.gm.gmBlackBoxY); ++y) {
        for (int x = 0; x < static_cast<int>(g.gm.gmBlackBoxX); ++x) {
            // Grey bitmaps use a byte per pixel, the others a bit with the leftmost pixel highest:
            // x = 10 is bit 5 of byte 1.
            int const v = grey ? g.bits[y * g.pitch + x] : (g.bits[y * g.pitch + x / 8] >> (7 - x % 8)) & 1;
            coverage[(y + o) / s * *width + x / s] += v;
        }
    }
    if (s > 1) {
        for (int& v : coverage) {
            // Brings a count of up to s x s bits to the range 0..top, rounding down. With s = 8
            // and top = 16, ten set bits give 160 / 64 = 2. Dividing first would turn all but a
            // full block into 0.
            v = v * top / (s * s);
        }
    }
    return coverage;
}

// Caches the first character of the text by splitting it without an output array, then looks its
// slot up. Returns null if the character did not get into the cache. The handle must be valid, as
// the record is used unchecked.
GLYPH_CACHE_SLOT* CacheOne(RESOURCE_HANDLE handle, char const* text)
{
    EXPECT_EQ(SplitTextIntoChars(-1, text, handle, nullptr, nullptr), 0);
    FONT_RECORD* font = GetFontRecord(handle);
    // The index key has the lead byte in the low half, the reverse of the code GDI takes: 漢 is key
    // 0xBF8A here but 0x8ABF for AskGdi. The second byte is read only if the first is not the
    // terminator.
    int key = static_cast<unsigned char>(text[0]) | (text[0] != '\0' ? static_cast<unsigned char>(text[1]) << 8 : 0);
    // For a single-byte character the next byte belongs to the following character and must not be
    // part of the key.
    if (IsDoubleByteLead(static_cast<unsigned char>(text[0]), font->charSet) == 0) {
        key = static_cast<unsigned char>(text[0]);
    }
    return font->index[key].cached == 1 ? font->index[key].slot : nullptr;
}

// Enlarged `scale` times, so that single pixels show.
void WritePng(char const* name, int width, int height, std::vector<int> const& grey, int scale)
{
    vun2test::PngSpec spec;
    spec.width = width * scale;
    spec.height = height * scale;
    spec.colorType = PNG_COLOR_TYPE_GRAY;
    for (int y = 0; y < spec.height; ++y) {
        for (int x = 0; x < spec.width; ++x) {
            // Integer division repeats each source pixel: at scale 4, output columns 0 to 3 read
            // source column 0.
            spec.samples.push_back(grey[y / scale * width + x / scale]);
        }
    }
    fonttest::WritePngFile(name, spec);
}

}  // namespace

// ---------------------------------------------------------------- handles and layout

TEST_F(FontEngine, StartUpMakesTheDefaultFontAndShutDownDeletesIt)
{
    Start(false);
    RESOURCE_HANDLE handle = GetDefaultFontHandle();
    ASSERT_EQ(IsFontHandleValid(handle), 1);
    EXPECT_EQ(GetFontSize(handle), 16);
    EXPECT_TRUE(Logged("フォントの初期化を行います"));
    EXPECT_TRUE(Logged("フォントの初期化は正常に終了しました"));
    FONT_RECORD* font = GetFontRecord(handle);
    EXPECT_EQ(font->textureCache, 0) << "no device: the memory cache";
    EXPECT_EQ(font->faceName[0], '\0');
    // The default face "ＭＳ ゴシック" became a Japanese face: あ has a picture.
    GdiGlyph kana = AskGdi(font, 0x82A0, platform::GGO_BITMAP);
    EXPECT_GT(kana.size, 0u);
    EXPECT_EQ(TerminateEngine(), 0);
    // A handle kept past the shutdown must be recognised as dead instead of leading to a freed
    // record.
    EXPECT_EQ(IsFontHandleValid(handle), 0);
}

// Cell = max width / s + 4 (+ 2 edge), to a multiple of 8; line = height / s
// + 1 (+ 2 edge), made even; the cell never below the line. Ume Gothic C5 has
// no leading, its widest character is the em, and weight 600 widens by one.
TEST_F(FontEngine, CellAndLineHeightFollowTheMetrics)
{
    Start(false);
    struct Case {
        int size, thickness, type, edge;
        int cell, line, gdiHeight;
    };
    // Type 34 samples 8 x 8, so its GDI font is 128 tall and the layout divides by 8 again: 128 /
    // 8 + 4 = 20 becomes 24, and 16 + 1 = 17 becomes 18.
    Case const cases[] = {
        {16, 4, 0, -1, 24, 18, 16},   // 20 -> 24; 17 -> 18
        {16, 6, 0, -1, 24, 18, 16},   // emboldened: 21 -> 24
        {16, 4, 1, 2, 24, 22, 16},    // edge 2 adds 4 to both: 24 stays; 21 -> 22
        {20, 4, 1, 2, 32, 26, 20},    // 28 -> 32; 25 -> 26
        {16, 4, 18, -1, 24, 18, 64},  // 4 x 4: GDI font four times as tall; 64 / 4 + 4 = 20
        {16, 4, 34, -1, 24, 18, 128},
        {24, 4, 3, 1, 32, 28, 24},    // 24 + 4 + 2 = 30 -> 32; 25 + 2 = 27 -> 28
        {40, 4, 0, -1, 48, 42, 40},   // 44 -> 48; 41 -> 42
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " type " << c.type);
        RESOURCE_HANDLE handle = Game(c.size, c.thickness, c.type, c.edge);
        ASSERT_NE(handle, -1);
        FONT_RECORD* font = GetFontRecord(handle);
        EXPECT_EQ(font->cellSize, c.cell);
        EXPECT_EQ(font->lineHeight, c.line);
        EXPECT_EQ(font->topTrim, 0);
        // The height of the GDI font shows the sampling factor directly, which the cell and line
        // cannot, since they come out equal for types 0, 18 and 34.
        EXPECT_EQ(AskGdi(font, 0x41, platform::GGO_BITMAP).tm.tmHeight, c.gdiHeight);
        EXPECT_EQ(font->cellSize % 8, 0);
        EXPECT_GE(font->cellSize, font->lineHeight);
        DeleteResourceHandle(handle, 0);
    }
}

// A face with internal leading is made twice: the second GDI font is taller so
// that the em is the asked size; the top trim is the difference.
TEST_F(FontEngine, LeadingIsCorrectedWithASecondTallerFont)
{
    Start(false);
    RESOURCE_HANDLE handle = CreateFontToHandle("DejaVu Sans", 16, 4, 0, 0, -1, 0, -1);
    ASSERT_NE(handle, -1);
    FONT_RECORD* font = GetFontRecord(handle);
    // Repeats the engine's first attempt. A positive height asks GDI for the whole cell including
    // internal leading, so the em comes out smaller than 16.
    platform::HFONT first = platform::CreateFontA(16, 0, 0, 0, 400, 0, 0, 0, platform::DEFAULT_CHARSET, 0, 0, 3, 1,
                                                  "DejaVu Sans");
    platform::HDC dc = platform::CreateCompatibleDC(nullptr);
    platform::HGDIOBJ previous = platform::SelectObject(dc, first);
    platform::TEXTMETRICA firstMetrics{};
    platform::GetTextMetricsA(dc, &firstMetrics);
    // GDI does not delete a font while it is selected into a DC, so the old object goes back
    // first.
    platform::SelectObject(dc, previous);
    platform::DeleteDC(dc);
    platform::DeleteObject(first);
    int const leading = firstMetrics.tmInternalLeading + firstMetrics.tmExternalLeading;
    ASSERT_GT(leading, 0) << "DejaVu Sans's Windows ascent and descent exceed its em";
    // Scales the height by the share the leading takes. If 2 of 16 rows were leading, this would
    // be 16 / 0.875 = 18.28, cut to 18, and the top trim would be 2.
    int const taller = static_cast<int>(16 / (1.0 - static_cast<double>(leading) / firstMetrics.tmHeight));
    platform::TEXTMETRICA second = AskGdi(font, 0x41, platform::GGO_BITMAP).tm;
    EXPECT_EQ(second.tmHeight, taller);
    EXPECT_EQ(font->topTrim, second.tmHeight - firstMetrics.tmHeight);
    // The tolerance of one covers the cut to a whole height and GDI's own rounding of the metrics.
    EXPECT_NEAR(second.tmHeight - second.tmInternalLeading, 16, 1);
}

// Without a wanted count, the number of slots is 0x50000 divided by the cell's area, whatever the
// bit depth: 327680 / 576 = 568 for a cell of 24. A wanted count is used as it is, even below 20,
// but capped at 2024. The pitch is the cell width in bytes: 24 pixels need 3 bytes at one bit and
// 24 at eight.
TEST_F(FontEngine, MemoryCacheSizes)
{
    Start(false);
    struct Case {
        int size, type, wanted;
        int cell, slots, pitch, bits;
    };
    Case const cases[] = {
        {16, 0, 0, 24, 0x50000 / (24 * 24), 3, 1},
        {16, 2, 0, 24, 0x50000 / (24 * 24), 24, 8},
        {16, 1, 0, 24, 0x50000 / (24 * 24), 24, 8},
        {192, 0, 0, 200, 20, 25, 1},  // 0x50000 / 40000 = 8: at least 20
        {16, 0, 3000, 24, 2024, 3, 1},
        {16, 0, 7, 24, 7, 3, 1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " type " << c.type << " wanted " << c.wanted);
        FONT_CREATE_PARAM param{};
        param.cacheCharCount = c.wanted;
        RESOURCE_HANDLE handle = Game(c.size, 4, c.type, -1, &param);
        ASSERT_NE(handle, -1);
        FONT_RECORD* font = GetFontRecord(handle);
        EXPECT_EQ(font->cellSize, c.cell);
        EXPECT_EQ(font->slotCount, c.slots);
        EXPECT_EQ(font->memoryCachePitch, c.pitch);
        EXPECT_EQ(font->memoryCacheBits, c.bits);
        EXPECT_EQ(font->cacheWidth, c.cell);
        // The slots lie in one column, one cell below the other.
        EXPECT_EQ(font->cacheHeight, c.cell * c.slots);
        // The slot array has one entry more than slotCount. Its cell of -1 marks the end, so this
        // read is within the array.
        EXPECT_EQ(font->slots[c.slots].cell, -1);
        EXPECT_EQ(font->slots[c.slots - 1].cell, c.slots - 1);
        DeleteResourceHandle(handle, 0);
    }
}

// The engine compares listed names with the face it was given: the private
// face keeps Shift-JIS; a face nobody lists falls back to the default set.
TEST_F(FontEngine, ADefaultedCharacterSetFallsBackWhenTheFaceIsNotListed)
{
    Start(false);
    // The character set of -1 leaves the choice to the engine; only then does the listing of the
    // face matter.
    RESOURCE_HANDLE known = CreateFontToHandle("Ume Gothic C5", 16, 4, 0, -1, -1, 0, -1);
    RESOURCE_HANDLE unknown = CreateFontToHandle("No Such Face", 16, 4, 0, -1, -1, 0, -1);
    // An explicitly given set is kept even though the face is not listed.
    RESOURCE_HANDLE asked = CreateFontToHandle("No Such Face", 16, 4, 0, CHARSET_SHIFTJIS, -1, 0, -1);
    EXPECT_EQ(GetFontRecord(known)->charSet, CHARSET_SHIFTJIS);
    EXPECT_EQ(GetFontRecord(unknown)->charSet, CHARSET_NONE);
    EXPECT_EQ(GetFontRecord(asked)->charSet, CHARSET_SHIFTJIS);
    // Room for four names of 64 bytes each.
    char names[64 * 4] = {};
    EXPECT_EQ(EnumFontNames(names, 4, "Ume Gothic C5", CHARSET_SHIFTJIS), 1) << "the vertical face is skipped";
    EXPECT_STREQ(names, "Ume Gothic C5");
    // Without a buffer the call only counts, here over all names and character sets.
    EXPECT_GE(EnumFontNames(nullptr, 0, nullptr, -1), 2);
}

// The default font and the on-screen log's font take two of the forty.
TEST_F(FontEngine, TheTableHoldsFortyFontsWithTheEnginesOwn)
{
    Start(false);
    // The loop below relies on this count: with 40 entries, it can add 38 fonts before the table
    // is full.
    ASSERT_EQ(HandleTables[HANDLE_TYPE_FONT].count, 2);
    std::vector<RESOURCE_HANDLE> handles;
    for (int i = 0; i < FONT_MAX_COUNT - 2; ++i) {
        handles.push_back(Game(12, 4, 0));
        ASSERT_NE(handles.back(), -1) << i;
    }
    EXPECT_EQ(Game(12, 4, 0), -1) << "the 41st font";
    // The limit applies to living fonts, so deleting one makes room for exactly one more.
    DeleteResourceHandle(handles.front(), 0);
    EXPECT_NE(Game(12, 4, 0), -1);
}

TEST_F(FontEngine, FailuresOfGdiAreLoggedAndRefused)
{
    Start(false);
    // The engine makes up to three attempts at a font, so all three have to fail before it gives
    // up. The failures are used up by this and must be set again for the next case.
    platform::TestFailCreateFont(3);
    EXPECT_EQ(Game(16, 4, 0), -1);
    EXPECT_TRUE(Logged("指定のフォントの作成に失敗しました"));
    platform::TestFailCreateFont(3);
    // A null name asks for the default face, which has a log line of its own.
    EXPECT_EQ(CreateFontToHandle(nullptr, 16, 4, 0, -1, -1, 0, -1), -1);
    std::string const log = LogText();
    std::string const line = "フォントの作成に失敗しました";
    // The line searched for is also the tail of the message for a named face, logged above. The
    // first match is therefore that older message, and only a second match behind it proves that
    // the default face was reported.
    std::size_t const first = log.find(line);
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(log.find(line, first + line.size()), std::string::npos) << "the default face's own line";
    // Two failures leave the last attempt to succeed.
    platform::TestFailCreateFont(2);
    EXPECT_NE(Game(16, 4, 0), -1) << "the third try";
    platform::TestFailCreateCompatibleDC(1);
    EXPECT_EQ(Game(16, 4, 0), -1);
    EXPECT_TRUE(Logged("ＤＣの取得に失敗しました"));
    // The two fonts of the engine plus the one made on the third try.
    EXPECT_EQ(HandleTables[HANDLE_TYPE_FONT].count, 3) << "failed fonts leave no handle";
}

// After the device was rebuilt every font keeps its handle, size, type and
// spacing with an empty cache, and the default font stays registered.
TEST_F(FontEngine, RecreatingKeepsHandlesAndTheDefaultFont)
{
    Start(false);
    RESOURCE_HANDLE handle = Game(20, 4, 3, 2);
    SetFontSpace(3, handle);
    // A value that neither registering nor deleting writes, so both changes of the flag can be
    // seen.
    std::int32_t lost = -5;
    // The engine keeps the address and writes through it later, so the variable has to outlive the
    // recreation.
    SetFontLostFlag(handle, &lost);
    EXPECT_EQ(lost, 0);
    // Fills an entry first; otherwise the check for an empty cache further down would prove
    // nothing.
    CacheOne(handle, "A");
    RESOURCE_HANDLE defaultFont = GetDefaultFontHandle();
    EXPECT_EQ(RecreateAllFonts(), 0);
    EXPECT_EQ(lost, 1) << "the owner learns the font was deleted";
    // The record is looked up only after the recreation. The handle survives it, but a pointer
    // taken earlier must not be relied on.
    FONT_RECORD* font = GetFontRecord(handle);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->size, 20);
    EXPECT_EQ(font->type, 3);
    EXPECT_EQ(font->edgeSize, 2);
    EXPECT_EQ(font->spacing, 3);
    EXPECT_EQ(font->index['A'].cached, 0);
    EXPECT_EQ(GetDefaultFontHandle(), defaultFont);
    // With the default font still registered, refreshing it must neither add a handle nor change
    // the existing one.
    int const count = HandleTables[HANDLE_TYPE_FONT].count;
    RefreshDefaultFont();
    EXPECT_EQ(HandleTables[HANDLE_TYPE_FONT].count, count) << "no second default font";
    EXPECT_EQ(GetDefaultFontHandle(), defaultFont);
}

// A screen-mode change restarts the font system: the default font comes back
// with the settings it was given, and new fonts work.
TEST_F(FontEngine, AScreenModeChangeKeepsTheDefaultFontSettings)
{
    Start(false);
    ASSERT_EQ(ChangeDefaultFont("Ume Gothic C5", 20, 4), 0);
    ASSERT_EQ(SetScreenMode(640, 480, 32, 60), 0);
    // Asked for anew, since the restart of the font system may have given the default font another
    // handle.
    RESOURCE_HANDLE handle = GetDefaultFontHandle();
    ASSERT_EQ(IsFontHandleValid(handle), 1);
    char face[256] = {};
    int size = 0;
    int thickness = 0;
    GetFontInfo(face, &size, &thickness, handle);
    EXPECT_STREQ(face, "Ume Gothic C5");
    EXPECT_EQ(size, 20);
    EXPECT_EQ(thickness, 4);
    // After the restart only the default font is in the table.
    EXPECT_EQ(HandleTables[HANDLE_TYPE_FONT].count, 1);
    RESOURCE_HANDLE font = Game(16, 4, 3);
    EXPECT_GT(MeasureTextWidth("星図館", -1, font, 0), 0);
    ChangeDefaultFont(nullptr, -1, -1);  // the settings live as long as the process
}

// ---------------------------------------------------------------- the rasteriser

TEST_F(FontEngine, TablesOfTheRasteriser)
{
    for (int v = 1; v <= 64; ++v) {
        // Level 1 gives 3 and level 64 gives 255, the full alpha. Level 0 is checked on its own,
        // because the formula would give -1.
        EXPECT_EQ(COVERAGE_ALPHA_TABLE[v], 4 * v - 1);
    }
    EXPECT_EQ(COVERAGE_ALPHA_TABLE[0], 0);
    // Row widths of the masks: size 2 the 5 x 5 square without corners,
    // size 3 and 4 without corner triangles.
    std::vector<std::vector<int>> const rows = {{3, 5, 5, 5, 3}, {1, 5, 5, 7, 5, 5, 1}, {5, 7, 9, 9, 9, 9, 9, 7, 5}};
    // The table starts at size 2. Size 1 needs no mask, as it reaches only the pixels in its own
    // row and column.
    for (int e = 2; e <= 4; ++e) {
        for (int y = 0; y < 9; ++y) {
            int count = 0;
            for (int x = 0; x < 9; ++x) {
                int const bit = EDGE_MASK_TABLE[e - 2][y][x];
                count += bit;
                // Each mask is stored in a 9 x 9 array, enough for size 4. Sizes 2 and 3 use its
                // upper left 5 x 5 and 7 x 7, and the rest must be zero.
                if (x > 2 * e || y > 2 * e) {
                    EXPECT_EQ(bit, 0) << "outside the square of size " << e;
                } else {
                    EXPECT_EQ(bit, EDGE_MASK_TABLE[e - 2][2 * e - y][2 * e - x]) << "symmetric";
                }
            }
            // The condition also guards the lookup: rows[0] has only five entries, while y runs to
            // 8.
            EXPECT_EQ(count, y <= 2 * e ? rows[e - 2][y] : 0) << "size " << e << " row " << y;
        }
    }
}

// A character is rasterised once; the n + 1th distinct character evicts the
// first, which is rasterised again on its next use.
TEST_F(FontEngine, TheCacheIsARingRasterisedOncePerCharacter)
{
    Start(false);
    FONT_CREATE_PARAM param{};
    // Three slots are few enough to follow the ring by hand.
    param.cacheCharCount = 3;
    RESOURCE_HANDLE handle = Game(16, 4, 0, -1, &param);
    FONT_RECORD* font = GetFontRecord(handle);
    // The counter covers the whole process, so only differences from this point count.
    long const before = platform::TestGlyphOutlineCalls();
    TEXT_CHAR_ENTRY chars[8];
    int count = 0;
    ASSERT_EQ(SplitTextIntoChars(-1, "ABA", handle, chars, &count), 0);
    EXPECT_EQ(count, 3);
    long const firstCalls = platform::TestGlyphOutlineCalls() - before;
    // The two calls are the query for the size and the one for the bitmap. The second A costs
    // none.
    EXPECT_EQ(firstCalls, 4) << "two characters, two calls each";
    SplitTextIntoChars(-1, "ABBA", handle, nullptr, nullptr);
    EXPECT_EQ(platform::TestGlyphOutlineCalls() - before, firstCalls) << "cached characters are not asked again";
    // A and B hold slots 0 and 1. C takes slot 2 and D wraps round to slot 0, pushing out A.
    SplitTextIntoChars(-1, "CD", handle, nullptr, nullptr);
    EXPECT_EQ(font->index['A'].cached, 0) << "evicted by D";
    EXPECT_EQ(font->index['B'].cached, 1);
    EXPECT_EQ(font->index['D'].slot, &font->slots[0]);
    // More new characters than slots: one batch fills every slot.
    SplitTextIntoChars(-1, "EFGHI", handle, nullptr, nullptr);
    EXPECT_EQ(font->index['E'].cached + font->index['F'].cached + font->index['G'].cached, 3);
    // A batch does not evict its own characters: once E, F and G hold the three slots, H is left
    // out.
    EXPECT_EQ(font->index['H'].cached, 0);
}

TEST_F(FontEngine, SplittingFollowsTheDoubleByteRules)
{
    Start(false);
    RESOURCE_HANDLE handle = Game(16, 4, 0);
    TEXT_CHAR_ENTRY chars[8];
    int count = 0;
    char const text[] = "aあ";  // a, 0x82 0xA0
    // The length of 2 ends between the two bytes of あ.
    ASSERT_EQ(SplitTextIntoChars(2, text, handle, chars, &count), 0);
    EXPECT_EQ(count, 2) << "a character cut by the length is taken whole";
    EXPECT_EQ(chars[1].lead, 0x82);
    EXPECT_EQ(chars[1].trail, 0xA0);
    // A lead byte directly before the terminator. The trail byte is reported as 0, and the index
    // key is then 0x82 alone.
    char const cut[] = {'b', static_cast<char>(0x82), 0};
    ASSERT_EQ(SplitTextIntoChars(-1, cut, handle, chars, &count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(chars[1].lead, 0x82);
    EXPECT_EQ(chars[1].trail, 0);
    EXPECT_EQ(GetFontRecord(handle)->index[0x82].cached, 1) << "cached as a character, not a failure";
    // An unknown handle is refused even though the text and the output array are usable.
    EXPECT_EQ(SplitTextIntoChars(-1, "x", -1, chars, &count), -1);
    EXPECT_EQ(RenderGlyphsToCache(-1, 1, chars), nullptr);
    EXPECT_EQ(RenderGlyphsToCache(handle, 0, chars), nullptr);
}

// Spaces, control codes: no box, an advance only.
TEST_F(FontEngine, BlanksTakeSlotsWithAnAdvanceOnly)
{
    Start(false);
    for (int type : {0, 1, 2, 3, 18}) {
        RESOURCE_HANDLE handle = Game(16, 4, type);
        // Game asks for the engine's own edge width here, which is one pixel.
        int const e = FontHasEdge(type) ? 1 : 0;
        struct Case {
            char const* text;
            int advance;
        };
        // At size 16 a half-width space advances 8 and a full-width one 16. For the tab, -1 means
        // that the advance is not checked.
        for (Case c : {Case{" ", 8}, Case{"　", 16}, Case{"\t", -1}}) {
            GLYPH_CACHE_SLOT* slot = CacheOne(handle, c.text);
            // A blank still gets a slot, which tells it apart from a character GDI failed on.
            ASSERT_NE(slot, nullptr) << type << " " << c.text;
            EXPECT_EQ(slot->width, 0);
            EXPECT_EQ(slot->height, 0);
            if (c.advance >= 0) {
                // The edge widens the advance on both sides, so an edged half-width space advances
                // 8 + 2 = 10.
                EXPECT_EQ(slot->advance, c.advance + 2 * e) << type;
            }
        }
        DeleteResourceHandle(handle, 0);
    }
}

// GDI failing a character: logged, the character stays out of the cache and
// its slot goes to the next character.
TEST_F(FontEngine, AGlyphGdiCannotRenderStaysUncached)
{
    Start(false);
    RESOURCE_HANDLE handle = Game(16, 4, 2);
    FONT_RECORD* font = GetFontRecord(handle);
    // The first argument is the number of calls let through, the second the number that fail after
    // them.
    platform::TestFailGlyphOutlines(1, 1);  // the second call: A's bitmap
    SplitTextIntoChars(-1, "AB", handle, nullptr, nullptr);
    EXPECT_TRUE(Logged("GetGlyphOutline 関数が失敗しました"));
    EXPECT_EQ(font->index['A'].cached, 0);
    EXPECT_EQ(font->index['B'].cached, 1);
    // Slot 0 was meant for A. The failure must not use it up, or the ring would keep a slot
    // without a character.
    EXPECT_EQ(font->index['B'].slot, &font->slots[0]);
    TEXT_CHAR_ENTRY a{'A', 0, 0};
    // A is still uncached, so the renderer has to ask GDI again and meets the failure on its first
    // call.
    platform::TestFailGlyphOutlines(0, 1);
    EXPECT_EQ(RenderGlyphsToCache(handle, 1, &a), nullptr) << "no slot handed back for a failed character";
}

// The memory cache against GDI's own bitmaps: type 0 the bits, anti-aliased
// types 17 levels stored as v - 1 (also from 8 x 8 supersampling), edges one
// pixel to the four neighbours, edge levels in the high nibble.
TEST_F(FontEngine, MemoryCacheHoldsTheModelsPixels)
{
    Start(false);
    struct Case {
        int type, edge;
    };
    for (Case c : {Case{0, 1}, Case{1, 1}, Case{1, 3}, Case{2, 1}, Case{3, 1}, Case{18, 1}, Case{34, 1}, Case{35, 2},
                   Case{1, 6}}) {
        for (char const* text : {"A", "館", "g"}) {
            SCOPED_TRACE(testing::Message() << "type " << c.type << " edge " << c.edge << " " << text);
            RESOURCE_HANDLE handle = Game(16, 4, c.type, c.edge);
            FONT_RECORD* font = GetFontRecord(handle);
            int const s = FontSamplingFactor(c.type);
            bool const aa = FontIsAntialiased(c.type);
            // The memory cache has 17 levels at most, whether they come from GDI or from
            // supersampling.
            int const top = aa ? 16 : 1;
            // GDI takes the lead byte in the high half, unlike the index key in CacheOne.
            unsigned const code = text[1] != 0 ? (static_cast<unsigned char>(text[0]) << 8 | static_cast<unsigned char>(text[1]))
                                               : static_cast<unsigned char>(text[0]);
            // GDI's grey bitmaps serve only for anti-aliasing without supersampling; otherwise the
            // levels are counted from one-bit pictures.
            GdiGlyph g = AskGdi(font, code, aa && s == 1 ? platform::GGO_GRAY4_BITMAP : platform::GGO_BITMAP);
            int w = 0;
            int h = 0;
            std::vector<int> cov = ModelCoverage(g, aa && s == 1, s, top, &w, &h);
            GLYPH_CACHE_SLOT* slot = CacheOne(handle, text);
            ASSERT_NE(slot, nullptr);
            int const e = FontHasEdge(c.type) ? font->edgeSize : 0;
            ASSERT_EQ(slot->width, w + 2 * e);
            ASSERT_EQ(slot->height, h + 2 * e);
            // The advance rounds up only from three quarters of a pixel. With s = 4, 34 gives 35 /
            // 4 = 8 and 35 gives 36 / 4 = 9. With s = 1 nothing is added.
            EXPECT_EQ(slot->advance, (g.gm.gmCellIncX + s / 4) / s + 2 * e);
            // Edge model: the spread of every covered pixel, saturating.
            int const W = w + 2 * e;
            int const H = h + 2 * e;
            // The text sits e pixels in from every side, so its edge can spread by e without
            // leaving the box.
            std::vector<int> textAt(W * H, 0);
            std::vector<int> edgeAt(W * H, 0);
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    textAt[(y + e) * W + x + e] = cov[y * w + x];
                }
            }
            for (int y = 0; e > 0 && y < H; ++y) {
                for (int x = 0; x < W; ++x) {
                    int const v = textAt[y * W + x];
                    for (int dy = -e; v > 0 && dy <= e; ++dy) {
                        for (int dx = -e; dx <= e; ++dx) {
                            // Size 1 spreads along its row and column, sizes 2 to 4 by their
                            // masks, and larger sizes over the whole square.
                            bool in = e == 1 ? (dx == 0 || dy == 0)
                                    : e <= 4 ? EDGE_MASK_TABLE[e - 2][dy + e][dx + e] != 0
                                             : true;
                            int const tx = x + dx;
                            int const ty = y + dy;
                            if (in && tx >= 0 && ty >= 0 && tx < W && ty < H) {
                                int& old = edgeAt[ty * W + tx];
                                // Each pixel covers its share of what is still open: two of level
                                // 8 give 8, then 8 + 8 * 8 / 16 = 12, and the sum cannot pass top.
                                // Because each step rounds down, the order counts: levels 13, 10,
                                // 4 end at 14, but 10, 4, 13 at 15. The row by row scan is thus
                                // part of the model.
                                old = old + (top - old) * v / top;
                            }
                        }
                    }
                }
            }
            int mismatches = 0;
            // The box may be larger than the cell, above all with edge 6. The cache holds only
            // what fits in the cell, so the comparison stops there.
            for (int y = 0; y < std::min(H, font->cellSize); ++y) {
                for (int x = 0; x < std::min(W, font->cellSize); ++x) {
                    int const t = textAt[y * W + x];
                    int const g2 = edgeAt[y * W + x];
                    int wanted = 0;
                    if (c.type == 0) {
                        wanted = t != 0;
                    } else if (!aa) {
                        // Without anti-aliasing a pixel is either text or edge, and text wins
                        // where both fall.
                        wanted = t != 0 ? 1 : g2 != 0 ? 2 : 0;
                    } else if (e == 0) {
                        wanted = t > 0 ? t - 1 : 0;
                    } else {
                        // Storing v - 1 fits levels 1 to 16 into four bits. Text 16 over edge 9
                        // becomes 15 | 8 << 4 = 0x8F. Level 1 is stored as 0, the same as no
                        // coverage.
                        wanted = (t > 0 ? t - 1 : 0) | (g2 > 0 ? (g2 - 1) << 4 : 0);
                    }
                    // Mismatches are counted so that a broken glyph gives one failure instead of
                    // one for each pixel.
                    mismatches += GetMemoryCacheValue(font, slot, x, y) != wanted;
                }
            }
            EXPECT_EQ(mismatches, 0);
            DeleteResourceHandle(handle, 0);
        }
    }
}

// The memory cache of the game's title in an edged anti-aliased font, for a look.
TEST_F(FontEngine, TitleInTheMemoryCache)
{
    Start(false);
    RESOURCE_HANDLE handle = Game(24, 6, 3, 2);
    FONT_RECORD* font = GetFontRecord(handle);
    char const title[] = "ネリカの星図館2";
    TEXT_CHAR_ENTRY chars[16];
    int count = 0;
    ASSERT_EQ(SplitTextIntoChars(-1, title, handle, chars, &count), 0);
    int const cell = font->cellSize;
    int const width = cell * count;
    std::vector<int> grey(static_cast<std::size_t>(width) * cell, 255);
    for (int i = 0; i < count; ++i) {
        // The eight characters can be looked up after the split because the cache has far more
        // slots, so none has evicted another.
        GLYPH_CACHE_SLOT* slot = font->index[TextCharKey(chars[i])].slot;
        ASSERT_NE(slot, nullptr);
        for (int y = 0; y < cell; ++y) {
            for (int x = 0; x < cell; ++x) {
                int const v = GetMemoryCacheValue(font, slot, x, y);
                int const t = v & 15;
                int const e = v >> 4;
                // Text black, edge mid grey.
                grey[y * width + i * cell + x] = t == 15 ? 0 : v == 0 ? 255 : 255 - (t * 255 / 15 + e * 120 / 15) / 2;
            }
        }
    }
    WritePng("memory-cache-title.png", width, cell, grey, 4);
}

// ---------------------------------------------------------------- texture caches (device up)

TEST_F(FontEngine, TextureCacheSizes)
{
    Start(true);
    struct Case {
        int size, wanted;
        int cell, width, height, slots;
    };
    // A cell of 64 fits 8 x 8 times into 512 x 512. A cell of 200 fits only 2 x 2 times, so the
    // width doubles and 5 x 2 = 10 fit. In 2048 x 2048 there is room for 85 x 85 cells of 24, but
    // the count is capped at 2024. For ten wanted characters, 128 / 24 = 5 each way gives 25.
    Case const cases[] = {
        {56, 0, 64, 512, 512, 64},
        {192, 0, 200, 1024, 512, 10},  // 512 x 512 holds 4
        {16, 3000, 24, 2048, 2048, 2024},
        {16, 10, 24, 128, 128, 25},  // (3 + 1) x 24 = 96 -> 128
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " wanted " << c.wanted);
        FONT_CREATE_PARAM param{};
        param.cacheCharCount = c.wanted;
        RESOURCE_HANDLE handle = Game(c.size, 4, 2, -1, &param);
        ASSERT_NE(handle, -1);
        FONT_RECORD* font = GetFontRecord(handle);
        EXPECT_EQ(font->textureCache, 1);
        EXPECT_EQ(font->cacheColorBits, 32);
        EXPECT_EQ(font->cellSize, c.cell);
        EXPECT_EQ(font->cacheWidth, c.width);
        EXPECT_EQ(font->cacheHeight, c.height);
        EXPECT_EQ(font->slotCount, c.slots);
        // Cells are counted down the columns, so this number turns a cell's index into its
        // position.
        EXPECT_EQ(font->cellsPerColumn, c.height / c.cell);
        EXPECT_EQ(font->cacheImage.width, c.width);
        DeleteResourceHandle(handle, 0);
    }
    FONT_CREATE_PARAM memory{};
    // Asks for the memory cache although a device is up.
    memory.noTextureCache = 1;
    RESOURCE_HANDLE handle = Game(16, 4, 2, -1, &memory);
    EXPECT_EQ(GetFontRecord(handle)->textureCache, 0);
}

// The texture cache's pixels: 65 levels in A8R8G8B8 (alpha 4 (v - 1), with an
// edge the coverage table), 17 levels in A4R4G4B4, premultiplied forms.
TEST_F(FontEngine, TextureCachePixels)
{
    Start(true);
    struct Case {
        int type, force16, premultiplied;
    };
    for (Case c : {Case{0, 0, 0}, Case{2, 0, 0}, Case{3, 0, 0}, Case{2, 1, 0}, Case{2, 0, 1}, Case{3, 0, 1},
                   Case{19, 0, 0}, Case{1, 0, 1}}) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " 16-bit " << c.force16 << " premultiplied "
                                        << c.premultiplied);
        FONT_CREATE_PARAM param{};
        param.force16BitCache = c.force16;
        param.premultiplied = c.premultiplied;
        RESOURCE_HANDLE handle = Game(16, 4, c.type, -1, &param);
        FONT_RECORD* font = GetFontRecord(handle);
        int const s = FontSamplingFactor(c.type);
        int const levels = FontCoverageLevels(font);
        int const top = levels - 1;
        bool const edged = FontHasEdge(c.type);
        // One-bit pictures serve for plain and supersampled types. Otherwise the grey format has
        // to match the cache's levels: GDI's GRAY8 has 65 and GRAY4 has 17.
        unsigned const format = !FontIsAntialiased(c.type) || s > 1 ? platform::GGO_BITMAP
                              : levels == 65                        ? platform::GGO_GRAY8_BITMAP
                                                                    : platform::GGO_GRAY4_BITMAP;
        GdiGlyph g = AskGdi(font, 0x8ABF, format);  // 漢
        int w = 0;
        int h = 0;
        std::vector<int> coverage = ModelCoverage(g, format != platform::GGO_BITMAP, s, top, &w, &h);
        GLYPH_CACHE_SLOT* slot = CacheOne(handle, "漢");
        ASSERT_NE(slot, nullptr);
        int cx = 0;
        int cy = 0;
        GlyphCellPosition(font, slot->cell, &cx, &cy);
        int const e = edged ? font->edgeSize : 0;
        BASE_IMAGE const& image = font->cacheImage;
        auto pixel = [&](int x, int y) {
            // The picture starts one pixel inside its cell, both across and down.
            auto const* row = static_cast<std::uint8_t const*>(image.pixels) + (cy + 1 + y) * image.pitch;
            // Zeroed first, since a 16-bit pixel fills only the lower two bytes.
            std::uint32_t v = 0;
            std::memcpy(&v, row + (cx + 1 + x) * image.format.bytesPerPixel, image.format.bytesPerPixel);
            return v;
        };
        bool const wide = image.format.bytesPerPixel == 4;
        std::uint32_t const white = wide ? 0xFFFFFFFFu : 0xFFFFu;
        // Transparent pixels keep white as their colour and have only their alpha at zero. With
        // two levels in 16 bits the alpha is the single top bit, hence 0x7FFF; with 17 levels it
        // is the top four bits.
        std::uint32_t const clear = wide ? 0x00FFFFFFu : (levels == 2 ? 0x7FFFu : 0x0FFFu);
        int mismatches = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                int const v = coverage[y * w + x];
                std::uint32_t wanted = 0;
                // Full coverage is handled first because the formulas below do not hold for it:
                // 0x1111 * 16 no longer fits in 16 bits, and 4 * 64 = 256 not in a byte.
                if (v == top) {
                    wanted = white;
                } else if (v == 0) {
                    // Premultiplied pixels without coverage are zero in colour too, except in a
                    // two-level font without an edge.
                    wanted = c.premultiplied != 0 && (levels > 2 || edged) ? 0 : clear;
                } else if (levels == 17) {
                    // Level 8 gives 0x8888 premultiplied. Otherwise it gives 8 * 4096 - 1 =
                    // 0x7FFF, which is alpha 7 with white.
                    wanted = c.premultiplied != 0 ? 0x1111u * static_cast<std::uint32_t>(v) : v * 4096u - 1;
                } else {
                    // At level 32 an edged font has 127 in both forms. One without an edge has
                    // alpha 124, but 128 when premultiplied, giving 0x80808080.
                    std::uint32_t const a = edged ? 4u * v - 1 : 4u * (v - 1);
                    std::uint32_t const p = edged ? 4u * v - 1 : 4u * v;
                    wanted = c.premultiplied != 0 ? p * 0x01010101u : (a << 24 | 0x00FFFFFFu);
                }
                // The text lies e pixels inside the glyph's box. Where it has no coverage the
                // pixel must be clear even if the edge reaches there, so this image holds the text
                // alone.
                mismatches += pixel(x + e, y + e) != wanted;
            }
        }
        EXPECT_EQ(mismatches, 0);
        DeleteResourceHandle(handle, 0);
    }
}
