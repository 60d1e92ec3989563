// The texture road of string drawing: glyphs copied out of the font's cache
// graph by the graph draws, tinted through the bright colour (the cache holds
// white glyphs), horizontal or turned a quarter clockwise for vertical text.
#include "OvFont.h"
#include "OvGraphicsCore.h"
#include "OvGraphicsGraph.h"
#include "OvGraphicsState.h"
#include "OvHandle.h"

namespace ovkit {

namespace {

DRAW_SETTINGS& Draw() { return GraphicsBase.draw; }

// A colour word of the screen's format times the bright colour, as the bright
// word that tints white glyphs.
std::uint32_t TintWord(std::uint32_t word)
{
    int rgb[3] = {0, 0, 0};
    UnpackColorCode(word, &rgb[0], &rgb[1], &rgb[2]);
    std::uint32_t const bright = Draw().brightColor;
    std::uint32_t tint = 0xFF000000u;
    for (int i = 0; i < 3; ++i) {
        auto const channel = static_cast<int>(bright >> (16 - 8 * i) & 0xFF);
        tint |= static_cast<std::uint32_t>(channel * rgb[i] / 255) << (16 - 8 * i);
    }
    return tint;
}

platform::RECT Intersection(platform::RECT const& a, platform::RECT const& b)
{
    return platform::RECT{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
                a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
}

// The four corners of a quarter-clockwise turn: texel (u, v) of a graph of
// gw x gh lands on (right - v, top + u) times the rates, less half a pixel.
// The engine takes them top-left, top-right, bottom-left, bottom-right.
int PutTurned(float right, float top, float gw, float gh, float rateX, float rateY, RESOURCE_HANDLE graph)
{
    float const l = right - gh * rateX - 0.5f;
    float const r = right - 0.5f;
    float const t = top - 0.5f;
    float const b = top + gw * rateY - 0.5f;
    return PutGraphQuadF(r, t, r, b, l, t, l, b, graph, 1);
}

// The whole cache graph turned so that the glyph placed at (cellX, cellY)
// lands with its top row on column right - 1 and its first column on row top.
void PutTurnedCache(RESOURCE_HANDLE graph, int cellX, int cellY, int right, int top)
{
    int gw = 0;
    int gh = 0;
    QueryGraphSize(graph, &gw, &gh);
    PutTurned(static_cast<float>(right + cellY), static_cast<float>(top - cellX), static_cast<float>(gw),
              static_cast<float>(gh), 1.0f, 1.0f, graph);
}

}  // namespace

void BeginTextureText(TEXTURE_TEXT_DRAW* road, FONT_RECORD const* font, std::uint32_t color, std::uint32_t edgeColor)
{
    road->font = font;
    road->textTint = TintWord(color);
    road->edgeTint = TintWord(edgeColor);
    road->blendGraph = Draw().blendGraph;
    road->blendBorder = Draw().blendBorder;
    road->blendRange = Draw().blendRange;
    road->bright = Draw().brightColor;
    SetBlendGraphBorder(-1, 0, 0);
    // An edged glyph is its edge, then its text, each tinted its own colour:
    // with the key held the tint changes without flushing the batch twice a glyph.
    HoldDiffuseColorKey(1);
}

void EndTextureText(TEXTURE_TEXT_DRAW const& road)
{
    HoldDiffuseColorKey(0);
    SetBlendGraphBorder(road.blendGraph, road.blendBorder, road.blendRange);
    SetDrawBrightWord(road.bright);
}

void DrawGlyphViaTexture(TEXTURE_TEXT_DRAW const& road, GLYPH_CACHE_SLOT const* slot, int x, int y, double pen,
                         int extend, double rateX, double rateY, int vertical)
{
    FONT_RECORD const* font = road.font;
    int cellX = 0;
    int cellY = 0;
    GlyphCellPosition(font, slot->cell, &cellX, &cellY);
    cellX += 1;
    cellY += 1;
    int const w = slot->width;
    int const h = slot->height;
    bool const edged = FontHasEdge(font->type) && font->edgeCacheGraph != -1;
    RESOURCE_HANDLE const graphs[2] = {edged ? font->edgeCacheGraph : -1, font->textCacheGraph};
    std::uint32_t const tints[2] = {road.edgeTint, road.textTint};

    if (extend != 0) {
        // Each glyph cut out of the cache and drawn into its scaled box.
        auto const fx = static_cast<float>(rateX);
        auto const fy = static_cast<float>(rateY);
        for (int i = 0; i < 2; ++i) {
            if (graphs[i] == -1) {
                continue;
            }
            if (vertical == 0) {
                float const left = static_cast<float>(x + pen + rateX * slot->drawX);
                float const top = static_cast<float>(y + rateY * slot->drawY);
                SetDrawBrightWord(tints[i]);
                PutGraphPartStretchedF(left, top, left + fx * w, top + fy * h, cellX, cellY, w, h, graphs[i], 1);
                continue;
            }
            RESOURCE_HANDLE const glyph = CreateDerivedGraph(cellX, cellY, w, h, graphs[i]);
            if (glyph == -1) {
                continue;
            }
            SetDrawBrightWord(tints[i]);
            if (i == 1) {
                SetDrawModeFilter(1);
            }
            PutTurned(static_cast<float>(x + rateX * (font->lineHeight - slot->drawY)),
                      static_cast<float>(y + pen + rateY * slot->drawX), static_cast<float>(w), static_cast<float>(h),
                      fx, fy, glyph);
            DeleteHandle(glyph);
        }
        return;
    }

    if (vertical == 0) {
        int const left = x + static_cast<int>(pen) + slot->drawX;
        int const top = y + slot->drawY;
        for (int i = 0; i < 2; ++i) {
            if (graphs[i] != -1) {
                SetDrawBrightWord(tints[i]);
                PutGraphPart(left, top, cellX, cellY, w, h, graphs[i], 1, 0);
            }
        }
        return;
    }

    // Vertical: the whole cache graph is drawn turned, with the draw area
    // narrowed to the glyph's box so that only this glyph shows.
    int const right = x + font->lineHeight - slot->drawY;
    int const top = y + static_cast<int>(pen) + slot->drawX;
    platform::RECT const box = Intersection(platform::RECT{right - h - 1, top, right + 1, top + w}, Draw().drawArea);
    if (box.left >= box.right || box.top >= box.bottom) {
        return;
    }
    platform::RECT const request = Screen.drawAreaRequest;
    SetDrawAreaRect(box.left, box.top, box.right, box.bottom);
    for (int i = 0; i < 2; ++i) {
        if (graphs[i] != -1) {
            SetDrawBrightWord(tints[i]);
            PutTurnedCache(graphs[i], cellX, cellY, right, top);
        }
    }
    SetDrawAreaRect(request.left, request.top, request.right, request.bottom);
}

int DrawTextViaTextureCache(RESOURCE_HANDLE handle, char const* text, int x, int y, std::uint32_t color,
                            std::uint32_t edgeColor, int vertical)
{
    FONT_RECORD* font = GetFontRecord(handle);
    if (font == nullptr) {
        return 0;
    }
    if (font->textureCache != 0 && font->cacheLost != 0) {
        RebuildFontCacheGraph(handle, 0);
    }
    platform::RECT const area = Draw().drawArea;
    LayoutAndDrawText(1, x, y, 0, 1.0, 1.0, text, color, nullptr, &area, 1, handle, edgeColor, -1, vertical, nullptr);
    return 0;
}

}  // namespace ovkit
