// String drawing and measuring with a font handle: the layout pen over the
// glyph cache, and the software road that writes memory-cache glyphs into
// memory images, directly or through a work image blended onto the screen.
#include <atomic>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "OvFont.h"
#include "OvGraphicsCore.h"
#include "OvGraphicsDevice.h"
#include "OvGraphicsPut.h"
#include "OvLog.h"
#include "OvMemImg.h"
#include "OvMemory.h"
#include "OvString.h"
#include "OvSystemBase.h"

namespace ovkit {

namespace {

constexpr int FixedCharCount = 256;

struct Rgb {
    int red, green, blue;
};

// A colour word of the screen's format and its bright-scaled forms.
struct TextColor {
    std::uint32_t word;  // in the screen's format, scaled
    Rgb channels;        // scaled, in the format's own channel widths
};

COLOR_FORMAT const* ScreenFormat()
{
    return IsMemImgValid(&SoftwarePath.screen) != 0 ? SoftwarePath.screen.base->colorFormat : nullptr;
}

TextColor MakeTextColor(std::uint32_t word)
{
    TextColor color{word, {0, 0, 0}};
    COLOR_FORMAT const* format = ScreenFormat();
    if (format == nullptr) {
        return color;
    }
    int r = 0;
    int g = 0;
    int b = 0;
    int a = 0;
    SplitColorCode(format, word, &r, &g, &b, &a);
    std::uint32_t const bright = MemImgDrawState.bright;
    r = static_cast<int>((bright >> 16 & 0xFF) * r / 255);
    g = static_cast<int>((bright >> 8 & 0xFF) * g / 255);
    b = static_cast<int>((bright & 0xFF) * b / 255);
    color.word = PackMemImgColor(&SoftwarePath.screen, r, g, b);
    color.channels = {static_cast<int>((color.word & format->redMask) >> format->redShift),
                      static_cast<int>((color.word & format->greenMask) >> format->greenShift),
                      static_cast<int>((color.word & format->blueMask) >> format->blueShift)};
    return color;
}

int PixelBytes(MEMIMG const* image)
{
    return image->base->colorType == MEMIMG_COLOR_RGB565 && image->base->alphaFlag == 0 ? 2 : 4;
}

// A memory-cache value as the pixel to write; false where nothing is written.
bool CachePixel(FONT_RECORD const* font, MEMIMG const* target, int v, TextColor const& text, TextColor const& edge,
                std::uint32_t* out)
{
    if (v == 0) {
        return false;
    }
    bool const wide = target->base->colorType != MEMIMG_COLOR_RGB565;
    int const alphaShift = wide ? 24 : 16;
    switch (font->type) {
    case FONT_TYPE_NORMAL:
        *out = text.word;
        return true;
    case FONT_TYPE_EDGE:
        *out = v == 1 ? text.word : (wide ? edge.word & 0x00FFFFFFu : edge.word);
        return true;
    case FONT_TYPE_ANTIALIASING:
    case FONT_TYPE_ANTIALIASING_4X4:
    case FONT_TYPE_ANTIALIASING_8X8:
        // Full coverage is opaque, as with an edge and on the texture road.
        *out = text.word | static_cast<std::uint32_t>(v == 15 ? 255 : v * 16) << alphaShift;
        return true;
    default: break;
    }
    int const t = v & 15;
    int const e = v >> 4;
    if (t == 15) {
        *out = text.word | 255u << alphaShift;
        return true;
    }
    if (t == 0) {
        *out = edge.word | static_cast<std::uint32_t>(e * 16) << alphaShift;
        return true;
    }
    int const a = (15 - t) * e + 16 * t;
    int const k = (t * 4096) / a;
    COLOR_FORMAT const& f = *SoftwarePath.screen.base->colorFormat;
    auto mix = [k](int from, int to) { return from + (to - from) * k / 256; };
    std::uint32_t const word = static_cast<std::uint32_t>(mix(edge.channels.red, text.channels.red)) << f.redShift |
                               static_cast<std::uint32_t>(mix(edge.channels.green, text.channels.green))
                                   << f.greenShift |
                               static_cast<std::uint32_t>(mix(edge.channels.blue, text.channels.blue)) << f.blueShift;
    *out = word | static_cast<std::uint32_t>(a) << alphaShift;
    return true;
}

// One glyph of the memory cache into a memory image, cut to `clip`. Vertical
// glyphs turn a quarter clockwise: glyph row j runs down the column j places
// left of the box's right edge.
void DrawGlyphToMemImg(FONT_RECORD const* font, GLYPH_CACHE_SLOT const* slot, MEMIMG* target, platform::RECT const& clip,
                       int x, int y, int pen, int vertical, TextColor const& text, TextColor const& edge)
{
    int const w = slot->width;
    int const h = slot->height;
    platform::RECT box{};
    if (vertical == 0) {
        box = {x + pen + slot->drawX, y + slot->drawY, x + pen + slot->drawX + w, y + slot->drawY + h};
    } else {
        int const right = x + font->lineHeight - slot->drawY;
        box = {right - h, y + pen + slot->drawX, right, y + pen + slot->drawX + w};
    }
    platform::RECT cut{box.left > clip.left ? box.left : clip.left, box.top > clip.top ? box.top : clip.top,
             box.right < clip.right ? box.right : clip.right, box.bottom < clip.bottom ? box.bottom : clip.bottom};
    if (cut.left < 0) cut.left = 0;
    if (cut.top < 0) cut.top = 0;
    if (cut.right > target->width) cut.right = target->width;
    if (cut.bottom > target->height) cut.bottom = target->height;
    // Only the glyph's own cell is read.
    int const cell = font->cellSize;
    if (vertical == 0) {
        cut.right = cut.right < box.left + cell ? cut.right : box.left + cell;
        cut.bottom = cut.bottom < box.top + cell ? cut.bottom : box.top + cell;
    } else {
        cut.bottom = cut.bottom < box.top + cell ? cut.bottom : box.top + cell;
        cut.left = cut.left > box.right - cell ? cut.left : box.right - cell;
    }
    if (cut.left >= cut.right || cut.top >= cut.bottom) {
        return;
    }
    int cellX = 0;
    int cellY = 0;
    GlyphCellPosition(font, slot->cell, &cellX, &cellY);
    std::uint8_t const* const cache = font->memoryCache + static_cast<std::ptrdiff_t>(cellY) * font->memoryCachePitch;
    int const cachePitch = font->memoryCachePitch;
    bool const bits = font->memoryCacheBits == 1;
    // A glyph holds few distinct values: each one's pixel is worked out once.
    std::uint32_t pixels[256];
    std::uint64_t known[4] = {0, 0, 0, 0};
    auto const pixelOf = [&](int v, std::uint32_t* out) {
        std::uint64_t const bit = std::uint64_t{1} << (v & 63);
        if ((known[v >> 6] & bit) == 0) {
            if (!CachePixel(font, target, v, text, edge, &pixels[v])) {
                return false;
            }
            known[v >> 6] |= bit;
        }
        *out = pixels[v];
        return true;
    };
    int const bytes = PixelBytes(target);
    int const pitch = target->base->pitch;
    for (int sy = cut.top; sy < cut.bottom; ++sy) {
        std::uint8_t* at = target->pixels + static_cast<std::ptrdiff_t>(sy) * pitch + cut.left * bytes;
        for (int sx = cut.left; sx < cut.right; ++sx, at += bytes) {
            int const gx = vertical == 0 ? sx - box.left : sy - box.top;
            int const gy = vertical == 0 ? sy - box.top : box.right - 1 - sx;
            std::uint8_t const* row = cache + static_cast<std::ptrdiff_t>(gy) * cachePitch;
            // Most of a cell is empty: eight empty bytes of a row are passed at once.
            if (vertical == 0 && !bits && sx + 8 <= cut.right) {
                std::uint64_t eight = 0;
                std::memcpy(&eight, row + gx, sizeof eight);
                if (eight == 0) {
                    sx += 7;
                    at += 7 * bytes;
                    continue;
                }
            }
            int const v = bits ? (row[gx / 8] >> (7 - gx % 8)) & 1 : row[gx];
            std::uint32_t value = 0;
            if (v == 0 || !pixelOf(v, &value)) {
                continue;
            }
            if (bytes == 2) {
                auto const half = static_cast<std::uint16_t>(value);
                std::memcpy(at, &half, 2);
            } else {
                std::memcpy(at, &value, 4);
            }
        }
    }
}

// Text is not drawn while drawing is disabled, nor while an empty draw area
// holds it back (the draw area the memory road keeps).
bool DrawingSuspended()
{
    if (GraphicsBase.draw.drawingDisabled != 0) {
        return true;
    }
    if (IsDeviceCreated() != 0) {
        return GraphicsBase.draw.emptyArea != 0;
    }
    platform::RECT const& area = MemImgDrawState.drawArea;
    return area.right <= area.left || area.bottom <= area.top;
}

// The rectangle a masked or subtract-emulated string may touch: the whole
// line across the rest of the draw area, cut to it; false when empty.
bool TextRectangle(FONT_RECORD const* font, int x, int y, int vertical, platform::RECT* rect)
{
    platform::RECT const& area = GraphicsBase.draw.drawArea;
    int const trim = font->topTrim / 2;
    platform::RECT r = vertical != 0 ? platform::RECT{x - trim, y, x - trim + font->lineHeight, area.bottom}
                           : platform::RECT{x, y - trim, area.right, y - trim + font->lineHeight};
    if (r.left >= area.right) {
        return false;
    }
    *rect = platform::RECT{r.left > area.left ? r.left : area.left, r.top > area.top ? r.top : area.top,
                 r.right < area.right ? r.right : area.right, r.bottom < area.bottom ? r.bottom : area.bottom};
    return rect->left < rect->right && rect->top < rect->bottom;
}

// A string a work image holds, as it was written there: the game draws each
// string several times over (shadow, outline, face) in the same colours, and
// the same strings frame after frame. The strings are kept side by side in
// the work image, on shelves from its top, until it is full or something
// they are keyed on changes; each is drawn from its own place.
struct STRING_WORK {
    RESOURCE_HANDLE handle = -1;
    std::string text;
    std::uint32_t textWord = 0;
    std::uint32_t edgeWord = 0;
    std::uint32_t transparent = 0;
    std::uint32_t bright = 0;
    int vertical = 0;
    int width = 0;
    int height = 0;
    platform::RECT place{};  // in the work image

    bool Same(STRING_WORK const& o) const
    {
        return handle == o.handle && textWord == o.textWord && edgeWord == o.edgeWord && transparent == o.transparent &&
               bright == o.bright && vertical == o.vertical && width == o.width && height == o.height && text == o.text;
    }
};

struct KEPT_STRINGS {
    unsigned serial = 0;  // of ForgetStringWork's count when the first was written
    unsigned workGeneration = 0;
    std::vector<STRING_WORK> strings;
    std::unordered_multimap<std::size_t, std::size_t> byText;  // a hash of the text to an index
    std::size_t last = SIZE_MAX;                                // the string found or written last
    int shelfX = 0;
    int shelfY = 0;
    int shelfHeight = 0;

    void Clear(unsigned newSerial, unsigned generation)
    {
        serial = newSerial;
        workGeneration = generation;
        strings.clear();
        byText.clear();
        last = SIZE_MAX;
        shelfX = shelfY = shelfHeight = 0;
    }

    STRING_WORK const* Find(STRING_WORK const& wanted, std::size_t hash)
    {
        if (last < strings.size() && strings[last].Same(wanted)) {
            return &strings[last];
        }
        auto const [from, to] = byText.equal_range(hash);
        for (auto i = from; i != to; ++i) {
            if (strings[i->second].Same(wanted)) {
                last = i->second;
                return &strings[last];
            }
        }
        return nullptr;
    }

    // A place for a string of this size; false when the image is full.
    bool Place(MEMIMG const* work, int width, int height, platform::RECT* place)
    {
        if (shelfX + width > work->width) {
            shelfY += shelfHeight;
            shelfX = 0;
            shelfHeight = 0;
        }
        if (shelfY + height > work->height || width > work->width) {
            return false;
        }
        *place = {shelfX, shelfY, shelfX + width, shelfY + height};
        shelfX += width;
        shelfHeight = height > shelfHeight ? height : shelfHeight;
        return true;
    }
};

std::atomic<unsigned> StringWorkSerial{1};
KEPT_STRINGS KeptStrings[2];  // in the plain work image and the alpha one

bool Drawable(GLYPH_CACHE_SLOT const* slot, TEXT_CHAR_ENTRY const& c)
{
    return !(c.lead == ' ' && c.trail == 0) && TextCharKey(c) != 0x4081 && (slot->width != 0 || slot->height != 0);
}

}  // namespace

void ForgetStringWork() { StringWorkSerial.fetch_add(1, std::memory_order_relaxed); }

int LayoutAndDrawText(int draw, int x, int y, int extend, double rateX, double rateY, char const* text,
                      std::uint32_t color, MEMIMG* target, platform::RECT const* clip, int skipEmpty, RESOURCE_HANDLE handle,
                      std::uint32_t edgeColor, int length, int vertical, int* size)
{
    static TEXT_CHAR_ENTRY fixedChars[FixedCharCount];
    (void)skipEmpty;
    FONT_RECORD* font = GetFontRecord(handle);
    if (GraphicsBase.draw.drawingDisabled != 0 || IsGraphicsInitialised() == 0 || font == nullptr) {
        return -1;
    }
    if ((draw != 0 && extend == 0) || font->textureCache == 0) {
        extend = 0;
        rateX = 1.0;
        rateY = 1.0;
    }
    int const trim = static_cast<int>(font->topTrim * rateY) / 2;
    if (vertical != 0) {
        x -= trim;
    } else {
        y -= trim;
    }
    double const rate = vertical != 0 ? rateY : rateX;
    TextColor const textColor = MakeTextColor(color);
    TextColor const edge = MakeTextColor(edgeColor);
    if (size != nullptr) {
        size[0] = vertical != 0 ? font->lineHeight : 0;
        size[1] = vertical != 0 ? 0 : font->lineHeight;
    }
    if (text == nullptr || text[0] == '\0') {
        return 0;
    }
    int total = StringLength(text);
    if (length >= 0 && length < total) {
        total = length;
    }
    TEXT_CHAR_ENTRY* chars = fixedChars;
    if (total > FixedCharCount) {
        chars = static_cast<TEXT_CHAR_ENTRY*>(OV_ALLOC(total * 3));
        if (chars == nullptr) {
            return -1;
        }
    }
    int count = 0;
    SplitTextIntoChars(total, text, handle, chars, &count);
    double pen = 0;
    int result = 0;
    TEXTURE_TEXT_DRAW road{};
    bool const texture = draw != 0 && target == nullptr && font->textureCache != 0;
    if (texture) {
        BeginTextureText(&road, font, color, edgeColor);
    }
    for (int i = 0; i < count; ++i) {
        GLYPH_INDEX& entry = font->index[TextCharKey(chars[i])];
        if (entry.cached != 1) {
            if (RenderGlyphsToCache(handle, 1, &chars[i]) == nullptr && entry.cached != 1) {
                if (GetFontRecord(handle) == nullptr || IsGraphicsInitialised() == 0) {
                    WriteLog("テキストキャッシュの作成に失敗しました");
                    result = -1;
                    break;
                }
                // GDI has no glyph for it: it takes no room.
                continue;
            }
        }
        GLYPH_CACHE_SLOT const* slot = entry.slot;
        if (texture && Drawable(slot, chars[i])) {
            DrawGlyphViaTexture(road, slot, x, y, pen, extend, rateX, rateY, vertical);
        } else if (draw != 0 && target != nullptr && clip != nullptr && Drawable(slot, chars[i])) {
            DrawGlyphToMemImg(font, slot, target, *clip, x, y, static_cast<int>(pen), vertical, textColor, edge);
        }
        pen += (slot->advance + font->spacing) * rate;
    }
    if (texture) {
        EndTextureText(road);
    }
    if (chars != fixedChars) {
        OV_FREE(chars);
    }
    if (result != 0) {
        return -1;
    }
    if (size != nullptr) {
        size[vertical != 0 ? 1 : 0] = static_cast<int>(pen);
    }
    return static_cast<int>(pen);
}

int MeasureTextWidth(char const* text, int length, RESOURCE_HANDLE handle, int vertical)
{
    return LayoutAndDrawText(0, 0, 0, 0, 1.0, 1.0, text, 0, nullptr, nullptr, 1, handle, 0, length, vertical, nullptr);
}

int DrawTextViaMemImage(RESOURCE_HANDLE handle, int y, int x, char const* text, std::uint32_t color,
                        std::uint32_t edgeColor, int vertical)
{
    FONT_RECORD* font = GetFontRecord(handle);
    MEMIMG* screen = SoftwarePath.drawTarget;
    if (font == nullptr || IsMemImgValid(screen) == 0) {
        return 0;
    }
    int size[2] = {0, 0};
    LayoutAndDrawText(0, x, y, 0, 1.0, 1.0, text, color, nullptr, nullptr, 1, handle, edgeColor, -1, vertical, size);
    platform::RECT const area = MemImgDrawState.drawArea;
    int const mode = MemImgDrawState.blendMode;
    if (!FontIsAntialiased(font->type) && (mode == 0 || (mode == 1 && MemImgDrawState.blendParam == 255))) {
        LayoutAndDrawText(1, x, y, 0, 1.0, 1.0, text, color, screen, &area, 1, handle, edgeColor, -1, vertical, nullptr);
        return 0;
    }
    bool const alpha = FontIsAntialiased(font->type);
    MEMIMG* work = alpha ? &SoftwarePath.stringWorkAlpha : &SoftwarePath.stringWork;
    if (IsMemImgValid(work) == 0) {
        return 0;
    }
    std::uint32_t transparent = 0;
    if (!alpha) {
        std::uint32_t const textWord = MakeTextColor(color).word;
        std::uint32_t const edgeWord = MakeTextColor(edgeColor).word;
        transparent = work->base->transparentColor;
        while (transparent == textWord || transparent == edgeWord) {
            transparent += 1;
        }
    }
    work->base->transparentColor = transparent;
    platform::RECT workArea{0, 0, size[0] < work->width ? size[0] : work->width, size[1] < work->height ? size[1] : work->height};
    if (workArea.right <= 0 || workArea.bottom <= 0) {
        return 0;
    }
    STRING_WORK wanted;
    wanted.handle = handle;
    wanted.text = text;
    wanted.textWord = MakeTextColor(color).word;
    wanted.edgeWord = MakeTextColor(edgeColor).word;
    wanted.transparent = transparent;
    wanted.bright = MemImgDrawState.bright;
    wanted.vertical = vertical;
    wanted.width = workArea.right;
    wanted.height = workArea.bottom;
    KEPT_STRINGS& kept = KeptStrings[alpha ? 1 : 0];
    unsigned const serial = StringWorkSerial.load(std::memory_order_relaxed);
    if (kept.serial != serial || kept.workGeneration != SoftwarePath.workGeneration) {
        kept.Clear(serial, SoftwarePath.workGeneration);
    }
    std::size_t const hash = std::hash<std::string>{}(wanted.text);
    STRING_WORK const* found = kept.Find(wanted, hash);
    platform::RECT place{};
    if (found != nullptr) {
        place = found->place;
    } else {
        if (!kept.Place(work, wanted.width, wanted.height, &place)) {
            kept.Clear(serial, SoftwarePath.workGeneration);
            kept.Place(work, wanted.width, wanted.height, &place);
        }
        SetMemImgDrawArea(&place);
        FillMemImgPlain(work, &place, transparent);
        LayoutAndDrawText(1, place.left, place.top, 0, 1.0, 1.0, text, color, work, &place, 1, handle, edgeColor, -1,
                          vertical, nullptr);
        // Kept only if drawing it changed nothing it was keyed on (a glyph
        // rendered anew); else every string kept goes.
        if (serial == StringWorkSerial.load(std::memory_order_relaxed)) {
            wanted.place = place;
            kept.byText.emplace(hash, kept.strings.size());
            kept.last = kept.strings.size();
            kept.strings.push_back(std::move(wanted));
        } else {
            kept.Clear(0, SoftwarePath.workGeneration);
        }
    }
    std::uint32_t const bright = MemImgDrawState.bright;
    SetMemImgDrawBright(0xFFFFFF);
    platform::RECT onScreen{x > area.left ? x : area.left, y > area.top ? y : area.top,
                  x + workArea.right < area.right ? x + workArea.right : area.right,
                  y + workArea.bottom < area.bottom ? y + workArea.bottom : area.bottom};
    if (onScreen.left < onScreen.right && onScreen.top < onScreen.bottom) {
        SetMemImgDrawArea(&onScreen);
        MEMIMG part{};
        CreateSubMemImg(&part, work, place.left, place.top, workArea.right, workArea.bottom);
        MemImageBlit(screen, &part, x, y, 1, SoftwarePath.blendImage);
        ReleaseMemImg(&part);
    }
    SetMemImgDrawArea(&area);
    SetMemImgDrawBright(static_cast<int>(bright));
    return 0;
}

int DrawTextWithFont(int x, int y, char const* text, std::uint32_t color, RESOURCE_HANDLE handle,
                     std::uint32_t edgeColor, int vertical)
{
    if (text == nullptr || text[0] == '\0' || DrawingSuspended()) {
        return 0;
    }
    FONT_RECORD* font = GetFontRecord(handle);
    if (font == nullptr) {
        WriteLog("フォントハンドル値が異常です\n");
        return -1;
    }
    if (NeedsInactiveWait() != 0) {
        WaitWhileInactive();
    }
    if (font->textureCache == 0 && IsDeviceCreated() != 0) {
        // A memory-cache font with the device up: there is no memory screen.
        return 0;
    }
    auto drawText = [&] {
        return font->textureCache != 0 ? DrawTextViaTextureCache(handle, text, x, y, color, edgeColor, vertical)
                                       : DrawTextViaMemImage(handle, y, x, text, color, edgeColor, vertical);
    };
    bool const subtract = font->textureCache != 0 && GraphicsBase.draw.blendMode == 3 && D3D9.nativeSubtract == 0;
    bool const masked = IsMaskInEffect() != 0;
    if (!subtract && !masked) {
        return drawText();
    }
    platform::RECT rect{};
    if (!TextRectangle(font, x, y, vertical, &rect)) {
        return 0;
    }
    // The glyph draws inside see mode 5 (add) and do not emulate again.
    // The mask takes the string as one draw; the glyphs' own graph draws nest
    // inside it and composite nothing of their own.
    if (masked) {
        BeginMaskedDraw(&rect);
    }
    if (subtract) {
        PutBackEnds.subtractPre(&rect);
        drawText();
        PutBackEnds.subtractPost(&rect);
    } else {
        drawText();
    }
    if (masked) {
        EndMaskedDraw(&rect);
    }
    return 0;
}

int DrawTextDefaultFont(int x, int y, char const* text, std::uint32_t color, std::uint32_t edgeColor)
{
    RefreshDefaultFont();
    return DrawTextWithFont(x, y, text, color, GetDefaultFontHandle(), edgeColor, 0);
}

}  // namespace ovkit
