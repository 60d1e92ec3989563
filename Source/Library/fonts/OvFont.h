// Fonts: font handles over GDI fonts, each with a cache of rasterised
// characters (a texture cache while the Direct3D device is up, a memory cache
// for the software road), the default font, and the rasteriser that fills the
// caches.
#pragma once

#include <cstdint>

#include "Gdi/Font.h"
#include "OvBaseImage.h"
#include "OvHandle.h"
#include "OvMemImg.h"
#include "OvSystemBase.h"
#include "Ovkit.h"

namespace ovkit {

inline constexpr int FONT_MAX_COUNT = 40;
inline constexpr int GLYPH_SLOT_LIMIT = 2024;
// The widest and tallest cell a font may have: a damaged face's metrics can
// claim any size, and such a cell could be neither cached nor drawn.
inline constexpr int FONT_CELL_LIMIT = 4096;
// A character cell may be this many times the asked size (plus 64 pixels).
inline constexpr int FONT_CELL_SIZES = 16;
inline constexpr int GLYPH_INDEX_SIZE = 65536;

// Font types: bit 0 edge, bit 1 anti-alias, 0x10 / 0x20 4 x 4 / 8 x 8 supersampling.
enum FONT_TYPE : int {
    FONT_TYPE_NORMAL = 0,
    FONT_TYPE_EDGE = 1,
    FONT_TYPE_ANTIALIASING = 2,
    FONT_TYPE_ANTIALIASING_EDGE = 3,
    FONT_TYPE_ANTIALIASING_4X4 = 18,
    FONT_TYPE_ANTIALIASING_EDGE_4X4 = 19,
    FONT_TYPE_ANTIALIASING_8X8 = 34,
    FONT_TYPE_ANTIALIASING_EDGE_8X8 = 35,
};

struct GLYPH_INDEX;

struct GLYPH_CACHE_SLOT {
    std::uint8_t inUse;
    std::int16_t drawX;  // pen to the glyph box's left edge
    std::int16_t drawY;  // line top to the glyph box's top edge
    std::int16_t advance;
    std::int32_t cell;   // slot i always uses cell i
    std::int16_t width;
    std::int16_t height;
    GLYPH_INDEX* owner;
};

struct GLYPH_INDEX {
    std::int32_t cached;  // also the splitter's "queued" mark for a moment
    GLYPH_CACHE_SLOT* slot;
};

// Lead byte, trail byte (0 for a single byte), a zero byte.
struct TEXT_CHAR_ENTRY {
    std::uint8_t lead;
    std::uint8_t trail;
    std::uint8_t zero;
};

inline int TextCharKey(TEXT_CHAR_ENTRY const& c) { return c.lead | c.trail << 8; }

struct FONT_RECORD {
    HANDLE_HEADER header;
    std::int32_t* lostFlag;
    GLYPH_CACHE_SLOT slots[GLYPH_SLOT_LIMIT + 1];
    GLYPH_INDEX index[GLYPH_INDEX_SIZE];
    std::int32_t nextSlot;
    std::int32_t slotCount;
    std::uint8_t* memoryCache;
    std::int32_t memoryCachePitch;
    std::int32_t memoryCacheBits;  // 1 or 8
    char faceName[256];
    std::int32_t thickness;
    std::int32_t size;
    std::int32_t lineHeight;
    std::int32_t topTrim;
    std::int32_t italic;
    std::int32_t spacing;
    std::int32_t cellSize;
    platform::HFONT gdiFont;
    std::int32_t type;
    std::int32_t charSet;
    std::int32_t edgeSize;
    std::int32_t cacheWidth;  // texture cache: the text half only
    std::int32_t cacheHeight;
    std::int32_t cellsPerColumn;
    RESOURCE_HANDLE textCacheGraph;
    RESOURCE_HANDLE edgeCacheGraph;
    std::int32_t cacheLost;
    BASE_IMAGE cacheImage;
    std::int32_t cacheColorBits;
    std::int32_t premultiplied;
    std::int32_t textureCache;
};

// Font types and their sampling.
int FontSamplingFactor(int type);
inline bool FontHasEdge(int type) { return (type & FONT_TYPE_EDGE) != 0; }
inline bool FontIsAntialiased(int type) { return type >= FONT_TYPE_ANTIALIASING; }
// Coverage levels of a font's cache: 2, 17 or 65 (the most a pixel holds is one less).
int FontCoverageLevels(FONT_RECORD const* font);

// Life cycle: the font system starts and ends with the graphics core, and
// every font is rebuilt after its device was (steps of the life cycle's table,
// OvSystemTables.cpp).
int InitializeFontSystem();
int TerminateFontSystem();
int RecreateAllFonts();
int IsFontSystemStarted();

// Handles.
// How a font keeps its glyphs; InitFontCreateParam fills it with the
// engine-wide defaults (all zero).
struct FONT_CREATE_PARAM {
    std::int32_t noTextureCache;
    std::int32_t force16BitCache;
    std::int32_t cacheCharCount;  // 0: automatic
    std::int32_t premultiplied;
};

FONT_CREATE_PARAM* InitFontCreateParam(FONT_CREATE_PARAM* param);
// As CreateFontToHandle; with async the font is built by an asynchronous-load
// job, and the handle is refused until it is done (or gone, when it failed).
RESOURCE_HANDLE CreateFontToHandleWithParam(FONT_CREATE_PARAM const* param, char const* face, int size, int thickness,
                                            int type, int charSet, int edgeSize, int italic, RESOURCE_HANDLE wanted,
                                            int async);
// The int is set to 0 now and to 1 when the font is deleted.
int SetFontLostFlag(RESOURCE_HANDLE handle, std::int32_t* flag);
int SetupFontHandle(int size, FONT_CREATE_PARAM const* param, RESOURCE_HANDLE handle, char const* face,
                    int thickness, int type, int charSet, int edgeSize, int italic, int async);
FONT_RECORD* GetFontRecord(RESOURCE_HANDLE handle);
int IsFontHandleValid(RESOURCE_HANDLE handle);
int GetFontSize(RESOURCE_HANDLE handle);
int GetFontInfo(char* face, int* size, int* thickness, RESOURCE_HANDLE handle);
int ResetGlyphCache(RESOURCE_HANDLE handle, int async);
int RebuildFontCacheGraph(RESOURCE_HANDLE handle, int async);
int EnumFontNames(char* names, int maxCount, char const* face, int charSet);

// The default font.
RESOURCE_HANDLE GetDefaultFontHandle();
int ChangeDefaultFont(char const* face, int size, int thickness);
int RefreshDefaultFont();

// The texture cache's graph: made anew (0, or -1 when it cannot be), deleted,
// and a cell of the cache image transferred into it.
int MakeFontCacheGraph(FONT_RECORD* font, int async);
void ReleaseFontCacheGraphs(FONT_RECORD* font);
int UploadGlyphCell(FONT_RECORD* font, int cellX, int cellY);

// The cache's cells: cell c at column c / cells per column, row c mod cells per column.
void GlyphCellPosition(FONT_RECORD const* font, int cell, int* x, int* y);

// A memory cache's value at (x, y) of a slot's cell: a bit for plain fonts,
// else a byte.
int GetMemoryCacheValue(FONT_RECORD const* font, GLYPH_CACHE_SLOT const* slot, int x, int y);
// The memory road keeps the last string it wrote into a work image for the
// same string drawn again; whatever changes a font, its memory cache or the
// work images forgets it. Any thread.
void ForgetStringWork();

// Rasterising into the cache.
int SplitTextIntoChars(int length, char const* text, RESOURCE_HANDLE handle, TEXT_CHAR_ENTRY* out, int* count);
GLYPH_CACHE_SLOT* RenderGlyphsToCache(RESOURCE_HANDLE handle, int count, TEXT_CHAR_ENTRY const* chars);

// Laying out and drawing strings. Colours are words of the screen's format.
// LayoutAndDrawText draws (draw 1) into `target`, cut to `clip`, or only
// measures (draw 0); it returns the pen's length and fills `size` (width,
// height). DrawTextWithFont is in Ovkit.h.
int LayoutAndDrawText(int draw, int x, int y, int extend, double rateX, double rateY, char const* text,
                      std::uint32_t color, MEMIMG* target, platform::RECT const* clip, int skipEmpty, RESOURCE_HANDLE handle,
                      std::uint32_t edgeColor, int length, int vertical, int* size);
int MeasureTextWidth(char const* text, int length, RESOURCE_HANDLE handle, int vertical);
int DrawTextViaMemImage(RESOURCE_HANDLE handle, int y, int x, char const* text, std::uint32_t color,
                        std::uint32_t edgeColor, int vertical);
int DrawTextDefaultFont(int x, int y, char const* text, std::uint32_t color, std::uint32_t edgeColor);

// The texture road: one string's draws between Begin and End, which put back
// the blend graph and bright colour they change.
struct TEXTURE_TEXT_DRAW {
    FONT_RECORD const* font;
    std::uint32_t textTint;  // bright words that tint the white glyphs
    std::uint32_t edgeTint;
    RESOURCE_HANDLE blendGraph;
    int blendBorder;
    int blendRange;
    std::uint32_t bright;
};
void BeginTextureText(TEXTURE_TEXT_DRAW* road, FONT_RECORD const* font, std::uint32_t color, std::uint32_t edgeColor);
void DrawGlyphViaTexture(TEXTURE_TEXT_DRAW const& road, GLYPH_CACHE_SLOT const* slot, int x, int y, double pen,
                         int extend, double rateX, double rateY, int vertical);
void EndTextureText(TEXTURE_TEXT_DRAW const& road);
int DrawTextViaTextureCache(RESOURCE_HANDLE handle, char const* text, int x, int y, std::uint32_t color,
                            std::uint32_t edgeColor, int vertical);

// Tables of the rasteriser.
extern std::uint8_t const EDGE_MASK_TABLE[3][9][9];
extern std::uint8_t const COVERAGE_ALPHA_TABLE[65];

}  // namespace ovkit
