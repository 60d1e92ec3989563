// Glyph rasterisation: splitting strings into characters, asking GDI for each
// new character's bitmap, reducing supersampled bitmaps to coverage, growing
// edges, and writing text and edge pixels into a font's cache.
#include <cstring>

#include "Gdi/Font.h"
#include "OvFont.h"
#include "OvGraphicsCore.h"
#include "OvLog.h"
#include "OvMemory.h"
#include "OvString.h"
#include "OvSystemBase.h"

namespace ovkit {

using namespace platform;

// Rows of nine for edge sizes 2, 3 and 4; a size e uses the top-left
// (2e + 1) square.
std::uint8_t const EDGE_MASK_TABLE[3][9][9] = {
    {
        {0, 1, 1, 1, 0},
        {1, 1, 1, 1, 1},
        {1, 1, 1, 1, 1},
        {1, 1, 1, 1, 1},
        {0, 1, 1, 1, 0},
    },
    {
        {0, 0, 0, 1, 0, 0, 0},
        {0, 1, 1, 1, 1, 1, 0},
        {0, 1, 1, 1, 1, 1, 0},
        {1, 1, 1, 1, 1, 1, 1},
        {0, 1, 1, 1, 1, 1, 0},
        {0, 1, 1, 1, 1, 1, 0},
        {0, 0, 0, 1, 0, 0, 0},
    },
    {
        {0, 0, 1, 1, 1, 1, 1, 0, 0},
        {0, 1, 1, 1, 1, 1, 1, 1, 0},
        {1, 1, 1, 1, 1, 1, 1, 1, 1},
        {1, 1, 1, 1, 1, 1, 1, 1, 1},
        {1, 1, 1, 1, 1, 1, 1, 1, 1},
        {1, 1, 1, 1, 1, 1, 1, 1, 1},
        {1, 1, 1, 1, 1, 1, 1, 1, 1},
        {0, 1, 1, 1, 1, 1, 1, 1, 0},
        {0, 0, 1, 1, 1, 1, 1, 0, 0},
    },
};

std::uint8_t const COVERAGE_ALPHA_TABLE[65] = {
    0,   3,   7,   11,  15,  19,  23,  27,  31,  35,  39,  43,  47,  51,  55,  59,  63,  67,  71,  75,  79,  83,
    87,  91,  95,  99,  103, 107, 111, 115, 119, 123, 127, 131, 135, 139, 143, 147, 151, 155, 159, 163, 167, 171,
    175, 179, 183, 187, 191, 195, 199, 203, 207, 211, 215, 219, 223, 227, 231, 235, 239, 243, 247, 251, 255,
};

namespace {

constexpr MAT2 Identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
constexpr int FixedListSize = 256;

int BitCount(unsigned byte) { return __builtin_popcount(byte & 0xFF); }

// floor(a / b) for b > 0.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// One glyph on its way into the cache: coverage of the text and, for edged
// types, of the edge, both (width + 2e) x (height + 2e) with the text at (e, e).
struct GlyphWork {
    int width;
    int height;
    int edge;
    int top;  // the most a pixel holds: 1, 16 or 64
    std::uint8_t* text;
    std::uint8_t* edgeLevels;
};

UINT OutlineFormat(FONT_RECORD const* font)
{
    if (!FontIsAntialiased(font->type) || FontSamplingFactor(font->type) > 1) {
        return GGO_BITMAP;
    }
    return FontCoverageLevels(font) == 65 ? GGO_GRAY8_BITMAP : GGO_GRAY4_BITMAP;
}

// Coverage from GDI's bitmap (rows of `pitch` bytes from `bits`, which has
// s - 1 blank rows before and after it): direct for s = 1, counted over s x s
// blocks of a supersampled bitmap otherwise, starting o rows above the glyph.
void ReduceCoverage(GlyphWork& work, std::uint8_t const* bits, int pitch, int s, int o, UINT format, int levels)
{
    int const stride = work.width + 2 * work.edge;
    for (int y = 0; y < work.height; ++y) {
        std::uint8_t* out = work.text + (y + work.edge) * stride + work.edge;
        for (int x = 0; x < work.width; ++x) {
            int value = 0;
            if (s == 1) {
                std::uint8_t const* row = bits + y * pitch;
                value = format == GGO_BITMAP ? (row[x / 8] >> (7 - x % 8)) & 1 : row[x];
            } else {
                for (int r = 0; r < s; ++r) {
                    // Row of the source relative to the glyph's first row.
                    std::uint8_t const* row = bits + (y * s + r - o) * pitch;
                    value += s == 8 ? BitCount(row[x]) : BitCount(row[x / 2] >> ((x % 2) != 0 ? 0 : 4) & 0x0F);
                }
                // s = 4 counts 0-16, s = 8 counts 0-64.
                if (s == 4 && levels == 65) {
                    value *= 4;
                } else if (s == 8 && levels == 17) {
                    value /= 4;
                }
            }
            out[x] = static_cast<std::uint8_t>(value);
        }
    }
}

// Every covered text pixel spreads into the edge over its neighbourhood;
// overlapping spreads saturate toward full.
void GrowEdge(GlyphWork& work, bool memoryCache)
{
    ForgetStringWork();
    int const e = work.edge;
    int const stride = work.width + 2 * e;
    int const rows = work.height + 2 * e;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < stride; ++x) {
            int const v = work.text[y * stride + x];
            if (v == 0) {
                continue;
            }
            for (int dy = -e; dy <= e; ++dy) {
                for (int dx = -e; dx <= e; ++dx) {
                    bool inside = true;
                    if (e == 1) {
                        inside = !memoryCache || dx == 0 || dy == 0;
                    } else if (e <= 4) {
                        inside = EDGE_MASK_TABLE[e - 2][dy + e][dx + e] != 0;
                    }
                    int const tx = x + dx;
                    int const ty = y + dy;
                    if (!inside || tx < 0 || ty < 0 || tx >= stride || ty >= rows) {
                        continue;
                    }
                    std::uint8_t& old = work.edgeLevels[ty * stride + tx];
                    old = static_cast<std::uint8_t>(old + (work.top - old) * v / work.top);
                }
            }
        }
    }
}

void StorePixel(BASE_IMAGE* image, int x, int y, std::uint32_t value)
{
    auto* row = static_cast<std::uint8_t*>(image->pixels) + y * image->pitch;
    if (image->format.bytesPerPixel == 4) {
        std::memcpy(row + x * 4, &value, 4);
    } else {
        auto const half = static_cast<std::uint16_t>(value);
        std::memcpy(row + x * 2, &half, 2);
    }
}

// v in the top k bits of a channel.
std::uint32_t TopBits(int v, int shift, int width, int k) { return static_cast<std::uint32_t>(v) << (shift + width - k); }

// The texture cache's pixel for a coverage value.
std::uint32_t TexturePixel(FONT_RECORD const* font, int v, int top, bool edged)
{
    COLOR_FORMAT const& f = font->cacheImage.format;
    std::uint32_t const white = f.redMask | f.greenMask | f.blueMask | f.alphaMask;
    std::uint32_t const clear = f.redMask | f.greenMask | f.blueMask;
    bool const pre = font->premultiplied != 0;
    if (v >= top) {
        return white;
    }
    if (v == 0) {
        return pre && (top != 1 || edged) ? 0 : clear;
    }
    if (top == 16) {
        if (!pre) {
            return clear | (TopBits(v, f.alphaShift, f.alphaWidth, 4) - 1);
        }
        return TopBits(v, f.redShift, f.redWidth, 4) | TopBits(v, f.greenShift, f.greenWidth, 4) |
               TopBits(v, f.blueShift, f.blueWidth, 4) | TopBits(v, f.alphaShift, f.alphaWidth, 4);
    }
    // 65 levels, 8-bit channels.
    if (!edged) {
        if (!pre) {
            return clear | TopBits(v - 1, f.alphaShift, f.alphaWidth, 6);
        }
        return TopBits(v, f.redShift, f.redWidth, 6) | TopBits(v, f.greenShift, f.greenWidth, 6) |
               TopBits(v, f.blueShift, f.blueWidth, 6) | TopBits(v, f.alphaShift, f.alphaWidth, 6);
    }
    std::uint32_t const a = COVERAGE_ALPHA_TABLE[v];
    if (!pre) {
        return clear | a << f.alphaShift;
    }
    return a << f.redShift | a << f.greenShift | a << f.blueShift | a << f.alphaShift;
}

// Writes the glyph's region into its cell, cut to the cell.
void WriteCache(FONT_RECORD* font, GlyphWork const& work, int cellX, int cellY)
{
    int const e = work.edge;
    int const stride = work.width + 2 * e;
    int const rows = work.height + 2 * e;
    bool const edged = FontHasEdge(font->type);
    int const place = font->textureCache != 0 ? 1 : 0;
    int const w = stride < font->cellSize - place ? stride : font->cellSize - place;
    int const h = rows < font->cellSize - place ? rows : font->cellSize - place;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int const t = work.text[y * stride + x];
            int const g = edged ? work.edgeLevels[y * stride + x] : 0;
            if (font->textureCache != 0) {
                StorePixel(&font->cacheImage, cellX + place + x, cellY + place + y,
                           TexturePixel(font, t, work.top, edged));
                if (edged) {
                    StorePixel(&font->cacheImage, font->cacheWidth + cellX + place + x, cellY + place + y,
                               TexturePixel(font, t >= work.top ? 0 : g, work.top, true));
                }
                continue;
            }
            std::uint8_t* row = font->memoryCache + (cellY + y) * font->memoryCachePitch;
            if (font->memoryCacheBits == 1) {
                if (t != 0) {
                    row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
                }
            } else if (!FontIsAntialiased(font->type)) {
                row[x] = static_cast<std::uint8_t>(t != 0 ? 1 : g != 0 ? 2 : 0);
            } else if (!edged) {
                row[x] = static_cast<std::uint8_t>(t > 0 ? t - 1 : 0);
            } else {
                row[x] = static_cast<std::uint8_t>((t > 0 ? t - 1 : 0) | (g > 0 ? (g - 1) << 4 : 0));
            }
        }
    }
}

void ClearCell(FONT_RECORD* font, int cellX, int cellY)
{
    if (font->textureCache != 0) {
        ClearBaseImageRect(&font->cacheImage, cellX, cellY, font->cellSize, font->cellSize);
        if (FontHasEdge(font->type)) {
            ClearBaseImageRect(&font->cacheImage, font->cacheWidth + cellX, cellY, font->cellSize, font->cellSize);
        }
        return;
    }
    ForgetStringWork();
    std::memset(font->memoryCache + cellY * font->memoryCachePitch, 0, font->memoryCachePitch * font->cellSize);
}

void* AllocOrStop(int size, char const* message)
{
    void* block = OV_CALLOC(size);
    if (block == nullptr) {
        AbortWithMessage(message);
    }
    return block;
}

// Rasterises one character into `slot`; false when GDI has no glyph for it.
bool RenderGlyph(FONT_RECORD* font, HDC dc, TEXTMETRICA const& tm, TEXT_CHAR_ENTRY const& c, GLYPH_CACHE_SLOT* slot)
{
    int const s = FontSamplingFactor(font->type);
    int const key = TextCharKey(c);
    unsigned const code = IsDoubleByteLead(c.lead, font->charSet) != 0 ? static_cast<unsigned>(c.lead) << 8 | c.trail
                                                                      : c.lead;
    bool const space = (c.lead == ' ' && c.trail == 0) || key == 0x4081;
    UINT const format = OutlineFormat(font);
    GLYPHMETRICS gm{};
    DWORD const size = GetGlyphOutlineA(dc, code, format, &gm, 0, nullptr, &Identity);
    if (size == GDI_ERROR) {
        WriteLog("GetGlyphOutline 関数が失敗しました\n");
        return false;
    }
    int const e = FontHasEdge(font->type) ? font->edgeSize : 0;
    if (space || size == 0) {
        // Blanks, including control codes GDI draws nothing for, take a
        // slot with no box and advance by their cell increment.
        slot->drawX = 0;
        slot->drawY = 0;
        slot->width = 0;
        slot->height = 0;
        slot->advance = static_cast<std::int16_t>((gm.gmCellIncX + s / 2) / s + 2 * e);
        return true;
    }
    int const pitch = static_cast<int>(size / gm.gmBlackBoxY);
    int const rows = static_cast<int>(gm.gmBlackBoxY);
    // s - 1 blank rows above and below: the s x s blocks start up to s - 1
    // rows above the glyph and end up to s - 1 rows below it.
    auto* buffer = static_cast<std::uint8_t*>(
        AllocOrStop(static_cast<int>(size) + 2 * (s - 1) * pitch, "アンチエイリアス文字取得用バッファの確保に失敗しました"));
    std::uint8_t* bits = buffer + (s - 1) * pitch;
    if (GetGlyphOutlineA(dc, code, format, &gm, size, bits, &Identity) == GDI_ERROR) {
        WriteLog("GetGlyphOutline 関数が失敗しました\n");
        OV_FREE(buffer);
        return false;
    }
    int const levels = FontCoverageLevels(font);
    int const top = tm.tmAscent - gm.gmptGlyphOrigin.y;
    int const drawY = FloorDiv(top, s);
    int const o = top - drawY * s;
    GlyphWork work{};
    int const width = (static_cast<int>(gm.gmBlackBoxX) + s - 1) / s;
    int const height = (o + rows + s - 1) / s;
    // The cache keeps only what fits the cell, edge included: a glyph larger
    // than its cell is reduced and edged only as far as the cell reaches.
    work.width = width < font->cellSize ? width : font->cellSize;
    work.height = height < font->cellSize ? height : font->cellSize;
    work.edge = e;
    work.top = levels - 1;
    int const area = (work.width + 2 * e) * (work.height + 2 * e);
    work.text = static_cast<std::uint8_t*>(
        AllocOrStop(area * 2, "文字イメージリサンプリング用バッファの確保に失敗しました"));
    work.edgeLevels = work.text + area;
    ReduceCoverage(work, bits, pitch, s, o, format, levels);
    OV_FREE(buffer);
    if (e > 0) {
        GrowEdge(work, font->textureCache == 0);
    }
    int cellX = 0;
    int cellY = 0;
    GlyphCellPosition(font, slot->cell, &cellX, &cellY);
    WriteCache(font, work, cellX, cellY);
    UploadGlyphCell(font, cellX, cellY);
    OV_FREE(work.text);
    slot->drawX = static_cast<std::int16_t>((gm.gmptGlyphOrigin.x + s / 4) / s);
    slot->drawY = static_cast<std::int16_t>(drawY);
    slot->width = static_cast<std::int16_t>(width + 2 * e);
    slot->height = static_cast<std::int16_t>(height + 2 * e);
    slot->advance = static_cast<std::int16_t>((gm.gmCellIncX + s / 4) / s + 2 * e);
    return true;
}

}  // namespace

int SplitTextIntoChars(int length, char const* text, RESOURCE_HANDLE handle, TEXT_CHAR_ENTRY* out, int* count)
{
    static TEXT_CHAR_ENTRY fixedQueue[FixedListSize];
    FONT_RECORD* font = GetFontRecord(handle);
    if (font == nullptr) {
        return -1;
    }
    int total = StringLength(text);
    if (length >= 0 && length < total) {
        total = length;
    }
    TEXT_CHAR_ENTRY* queue = fixedQueue;
    if (total > FixedListSize) {
        queue = static_cast<TEXT_CHAR_ENTRY*>(OV_ALLOC(total * static_cast<int>(sizeof(TEXT_CHAR_ENTRY))));
        if (queue == nullptr) {
            return -1;
        }
    }
    int chars = 0;
    int queued = 0;
    for (int i = 0; i < total;) {
        TEXT_CHAR_ENTRY c{static_cast<std::uint8_t>(text[i]), 0, 0};
        if (IsDoubleByteLead(c.lead, font->charSet) != 0) {
            // A character cut by the length is taken whole; a lead byte at the
            // very end has trail byte 0.
            c.trail = static_cast<std::uint8_t>(text[i + 1]);
            i += c.trail != 0 ? 2 : 1;
        } else {
            i += 1;
        }
        if (out != nullptr) {
            out[chars] = c;
        }
        chars += 1;
        GLYPH_INDEX& entry = font->index[TextCharKey(c)];
        if (entry.cached == 0 && queued < font->slotCount) {
            entry.cached = 2;  // queued
            queue[queued++] = c;
        }
    }
    for (int i = 0; i < queued; ++i) {
        font->index[TextCharKey(queue[i])].cached = 0;
    }
    if (queued > 0) {
        RenderGlyphsToCache(handle, queued, queue);
    }
    if (queue != fixedQueue) {
        OV_FREE(queue);
    }
    if (count != nullptr) {
        *count = chars;
    }
    return 0;
}

GLYPH_CACHE_SLOT* RenderGlyphsToCache(RESOURCE_HANDLE handle, int count, TEXT_CHAR_ENTRY const* chars)
{
    FONT_RECORD* font = GetFontRecord(handle);
    if (GraphicsBase.draw.drawingDisabled != 0 || IsGraphicsInitialised() == 0 || font == nullptr || count <= 0) {
        return nullptr;
    }
    HDC dc = CreateCompatibleDC(nullptr);
    if (dc == nullptr || SelectObject(dc, font->gdiFont) == nullptr) {
        AbortWithMessage("テキストキャッシュサーフェスのＤＣの取得に失敗しました");
    }
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    GLYPH_CACHE_SLOT* last = nullptr;
    for (int i = 0; i < count; ++i) {
        GLYPH_CACHE_SLOT* slot = &font->slots[font->nextSlot];
        if (slot->inUse != 0) {
            slot->owner->cached = 0;
            slot->owner->slot = nullptr;
            slot->inUse = 0;
        }
        int cellX = 0;
        int cellY = 0;
        GlyphCellPosition(font, slot->cell, &cellX, &cellY);
        ClearCell(font, cellX, cellY);
        if (!RenderGlyph(font, dc, tm, chars[i], slot)) {
            last = nullptr;  // its slot stays free for the next character
            continue;
        }
        GLYPH_INDEX& entry = font->index[TextCharKey(chars[i])];
        entry.cached = 1;
        entry.slot = slot;
        slot->owner = &entry;
        slot->inUse = 1;
        font->nextSlot = (font->nextSlot + 1) % font->slotCount;
        last = slot;
    }
    DeleteDC(dc);
    return last;
}

}  // namespace ovkit
