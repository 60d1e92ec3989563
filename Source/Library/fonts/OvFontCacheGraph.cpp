// The texture cache's graph: a render-target graph holding the text half (and
// the edge half beside it), into which each rasterised glyph's cell of the
// cache image is transferred.
#include "OvFont.h"
#include "OvGraphicsCore.h"
#include "OvGraphicsDevice.h"
#include "OvGraphicsGraph.h"
#include "OvGraphicsLoad.h"

namespace ovkit {

int MakeFontCacheGraph(FONT_RECORD* font, int async)
{
    ReleaseFontCacheGraphs(font);
    bool const edged = FontHasEdge(font->type);
    // Plain fonts keep their transparency bit, so their graph has alpha too.
    GRAPH_CREATE_PARAM param;
    InitGraphCreateParamScreen(&param, FontIsAntialiased(font->type) ? font->cacheColorBits : 16, 1);
    int const softwareOnly = D3D9.softwareOnly;
    D3D9.softwareOnly = 0;
    int const width = font->cacheWidth * (edged ? 2 : 1);
    RESOURCE_HANDLE const text = CreateScreenGraphCore(&param, width, font->cacheHeight, 1, async, async);
    RESOURCE_HANDLE edge = -1;
    if (text != -1 && edged) {
        edge = CreateDerivedGraphEx(font->cacheWidth, 0, font->cacheWidth, font->cacheHeight, text, async);
    }
    D3D9.softwareOnly = softwareOnly;
    if (text == -1 || (edged && edge == -1)) {
        if (text != -1) {
            DeleteHandle(text);
        }
        return -1;
    }
    font->textCacheGraph = text;
    font->edgeCacheGraph = edge;
    SetGraphLostFlag(text, &font->cacheLost);
    FillGraphColor(text, 255, 255, 255, 0, async);
    return 0;
}

void ReleaseFontCacheGraphs(FONT_RECORD* font)
{
    // Deleting the graph sets the cache-lost flag; a rebuild clears it again.
    if (font->edgeCacheGraph != -1) {
        DeleteHandle(font->edgeCacheGraph);
    }
    if (font->textCacheGraph != -1) {
        DeleteHandle(font->textCacheGraph);
    }
    font->textCacheGraph = -1;
    font->edgeCacheGraph = -1;
}

// The whole cell goes up: a glyph placed one pixel in would otherwise reach
// past the cache's last column and row.
int UploadGlyphCell(FONT_RECORD* font, int cellX, int cellY)
{
    if (font->textureCache == 0 || font->textCacheGraph == -1) {
        return 0;
    }
    platform::RECT cell{cellX, cellY, cellX + font->cellSize, cellY + font->cellSize};
    int result = FillGraphFromImages(&font->cacheImage, nullptr, &cell, cellX, cellY, font->textCacheGraph);
    if (FontHasEdge(font->type)) {
        platform::RECT const edge{cell.left + font->cacheWidth, cell.top, cell.right + font->cacheWidth, cell.bottom};
        result |= FillGraphFromImages(&font->cacheImage, nullptr, &edge, edge.left, edge.top, font->textCacheGraph);
    }
    return result;
}

}  // namespace ovkit
