// The hardware back ends for unscaled and stretched graphs, filled and framed
// boxes, caller-supplied primitive lists and indexed grids. Graph vertices sit
// half a pixel up and left of the pixel grid, so a graph drawn at x covers the
// pixels x to x + width - 1; boxes use their coordinates unshifted.
#include <algorithm>
#include <vector>

#include "OvGraphicsBatch.h"
#include "OvGraphicsCamera.h"
#include "OvGraphicsCore.h"
#include "OvGraphicsDevice.h"
#include "OvGraphicsSettings.h"

namespace ovkit {

using namespace platform;


namespace {

// Draws graphs, boxes, caller-made vertex lists and indexed grids through the Direct3D 9 device. A
// graph call checks the device and the piece count, prepares the draw state from the first piece,
// then goes piece by piece: bind the textures, place and clamp four corners, queue one quad. Boxes
// go into the same batch without a texture. Lists and grids are drawn at once, so they flush the
// batch first and what was queued earlier stays beneath them. StateCache, GraphicsBase and
// VertexBatch are shared state here, so preparation has to come before the vertex type is read.
constexpr int IndexBufferSize = 1000;
// A plain primitive list: Gouraud, vertex colour and alpha, bit 4, and the
// draw settings' address and cull modes.
constexpr int ListDrawFlags = 0x5078;

int TransparencyBit(int transFlag) { return transFlag != 0 ? DRAW_FLAG_TRANSPARENT : 0; }

// The graph's transparency as the preparation reads it.
int StoreTransparencyBits(GRAPH_RECORD const* graph)
{
    std::uint8_t const* key = graph->store->key.bytes;
    return (key[KEY_ALPHA] != 0 ? DRAW_FLAG_ALPHA_CHANNEL : 0) | (key[KEY_COLOR_KEY] != 0 ? DRAW_FLAG_TRANSPARENT_COLOR : 0);
}

// Where a graph lands: graph pixel (gx, gy) at origin + (gx * scale x, gy * scale y).
struct PLACEMENT {
    // The half-pixel shift is already part of the origin, so the corner arithmetic adds nothing
    // more.
    float originX, originY;
    float scaleX, scaleY;
    // Worked out by the caller from whole coordinates; when it holds, the corners skip the
    // clamping.
    bool inside;
    RECT_F clip;  // corners outside are moved onto it when not inside
};

// Moves a corner outside the clip onto it; its texture coordinates follow the
// graph pixels it no longer shows.
void ClampCorner(QUAD_CORNER& c, PLACEMENT const& p, GRAPH_DRAW_DIVISION const& piece,
                 GRAPH_DRAW_DIVISION const* blendPiece)
{
    // Texture coordinate per screen pixel, so the scale is divided out. With a texture 256 wide at
    // scale 2, a corner at -10 and a clip edge at 0 move by 10 pixels, and u grows by 10 / 512,
    // which is 5 texels. A mirrored picture has a negative scale, which turns the sign of the step
    // as well.
    float const pixelU = 1.0f / (static_cast<float>(piece.textureDivision->textureWidth) * p.scaleX);
    float const pixelV = 1.0f / (static_cast<float>(piece.textureDivision->textureHeight) * p.scaleY);
    float const blendU =
        blendPiece != nullptr ? 1.0f / (static_cast<float>(blendPiece->textureDivision->textureWidth) * p.scaleX) : 0.0f;
    float const blendV =
        blendPiece != nullptr ? 1.0f / (static_cast<float>(blendPiece->textureDivision->textureHeight) * p.scaleY) : 0.0f;
    auto move = [](float& position, float& u, float& bu, float edge, float perPixel, float blendPerPixel) {
        float const d = edge - position;
        u += d * perPixel;
        bu += d * blendPerPixel;
        position = edge;
    };
    // Each axis is handled alone. A piece wholly beyond one edge gets both of its corners on that
    // edge and collapses to a quad without area, so it needs no test of its own.
    if (c.x < p.clip.left) {
        move(c.x, c.u, c.bu, p.clip.left, pixelU, blendU);
    } else if (c.x > p.clip.right) {
        move(c.x, c.u, c.bu, p.clip.right, pixelU, blendU);
    }
    if (c.y < p.clip.top) {
        move(c.y, c.v, c.bv, p.clip.top, pixelV, blendV);
    } else if (c.y > p.clip.bottom) {
        move(c.y, c.v, c.bv, p.clip.bottom, pixelV, blendV);
    }
}

// Every piece of a prepared graph as one quad.
int AppendGraphPieces(GRAPH_RECORD const* graph, GRAPH_RECORD const* blendGraph, PLACEMENT const& p)
{
    // Leaves before any texture is bound. The vertex type is only meaningful after
    // PrepareGraphDraw, which both callers run first.
    if (!p.inside && VertexBatch.vertexType == 0) {
        return 0;
    }
    float const z = GraphicsBase.draw.depth2D;
    for (int i = 0; i < graph->divisionCount; ++i) {
        GRAPH_DRAW_DIVISION const& piece = graph->divisions[i];
        // Binding comes before the quad is queued, and the returned blend piece supplies the
        // second set of texture coordinates for all four corners.
        GRAPH_DRAW_DIVISION const* blendPiece = BindGraphPiece(graph, blendGraph, i);
        QUAD quad;
        for (int k = 0; k < 4; ++k) {
            GRAPH_DRAW_CORNER const& corner = piece.corners[k];
            quad.c[k] = PieceCorner(p.originX + corner.x * p.scaleX, p.originY + corner.y * p.scaleY, corner, blendPiece);
            if (!p.inside) {
                ClampCorner(quad.c[k], p, piece, blendPiece);
            }
        }
        AppendQuads(&quad, 1, VertexDiffuseColor, z, false);
    }
    return 0;
}

// A box colour word: each channel times the diffuse colour's, the diffuse alpha.
std::uint32_t BoxDiffuse(std::uint32_t color)
{
    int red = 0;
    int green = 0;
    int blue = 0;
    UnpackColorCode(color, &red, &green, &blue);
    std::uint32_t const d = VertexDiffuseColor;
    auto times = [d](int channel, int shift) {
        // The product is divided before it is shifted back into place: channel 200 under a diffuse
        // channel of 128 gives 25600 / 255 = 100, rounded down. A diffuse channel of 255 leaves
        // the colour as it was.
        return static_cast<std::uint32_t>(channel) * (d >> shift & 0xFFu) / 255u << shift;
    };
    return (d & 0xFF000000u) | times(red, 16) | times(green, 8) | times(blue, 0);
}

QUAD BoxQuad(float left, float top, float right, float bottom)
{
    // Corners run top left, top right, bottom left, bottom right, the order the graph pieces use
    // too. The texture coordinates stay zero because boxes are drawn without a texture.
    return QUAD{{{left, top, 0, 0, 0, 0}, {right, top, 0, 0, 0, 0}, {left, bottom, 0, 0, 0, 0}, {right, bottom, 0, 0, 0, 0}}};
}

}  // namespace

// ---------------------------------------------------------------- shared by the back ends

void PrepareUnlessUnchanged(IDirect3DBaseTexture9* texture, int drawFlags)
{
    // Preparation is skipped only when texture and flags both match the last one and no draw state
    // has changed since. Code that alters draw state has to raise drawStateChanged, or the next
    // draw would go out with the old preparation.
    if (StateCache.drawStateChanged != 0 || StateCache.lastPreparedTexture != texture ||
        StateCache.lastPreparedFlags != drawFlags) {
        PrepareDrawState(texture, drawFlags);
    }
}

IDirect3DBaseTexture9* DivisionTexture(GRAPH_DRAW_DIVISION const& division)
{
    return division.textureDivision != nullptr ? division.textureDivision->texture : nullptr;
}

void PrepareGraphDraw(GRAPH_RECORD const* graph, int drawFlags)
{
    BeginSceneIfNeeded();
    // Reads the first piece without a check, so callers turn away graphs with no pieces
    // beforehand. Textures of later pieces are switched in BindPieceTextures without a new
    // preparation.
    PrepareUnlessUnchanged(DivisionTexture(graph->divisions[0]), drawFlags | StoreTransparencyBits(graph));
}

void BindPieceTextures(GRAPH_DRAW_DIVISION const& piece, GRAPH_DRAW_DIVISION const* blendPiece)
{
    IDirect3DBaseTexture9* const texture = DivisionTexture(piece);
    if (StateCache.drawTexture != texture) {
        SetDeviceDrawTexture(texture);
    }
    // A null blend piece leaves the current blend texture alone. Any other must have a texture
    // division, since its size is passed on.
    if (blendPiece != nullptr && StateCache.blendTexture != DivisionTexture(*blendPiece)) {
        SetDeviceBlendTexture(DivisionTexture(*blendPiece), blendPiece->textureDivision->textureWidth,
                              blendPiece->textureDivision->textureHeight);
    }
    // Comes after both textures are settled, so one pass covers a change to either.
    if (StateCache.textureChanged != 0) {
        ApplyDrawStageState(nullptr, 0, 1);
    }
}

GRAPH_DRAW_DIVISION const* BindGraphPiece(GRAPH_RECORD const* graph, GRAPH_RECORD const* blendGraph, int i)
{
    // Piece i of the blend graph when both have as many, else its first for every piece.
    GRAPH_DRAW_DIVISION const* blendPiece =
        blendGraph != nullptr ? &blendGraph->divisions[blendGraph->divisionCount == graph->divisionCount ? i : 0]
                              : nullptr;
    // With 4 pieces against 4, piece 2 is paired with blend piece 2; with 4 against 1, each piece
    // is paired with blend piece 0.
    BindPieceTextures(graph->divisions[i], blendPiece);
    return blendPiece;
}

QUAD_CORNER PieceCorner(float x, float y, GRAPH_DRAW_CORNER const& corner, GRAPH_DRAW_DIVISION const* blendPiece)
{
    if (blendPiece == nullptr) {
        return QUAD_CORNER{x, y, corner.u, corner.v, 0.0f, 0.0f};
    }
    // The blend graph follows the drawn graph's own pixels, from the blend piece's corner.
    GRAPH_TEXTURE_DIVISION const& blendTexture = *blendPiece->textureDivision;
    // The blend coordinates come from graph pixels and not from x and y, so they scale and turn
    // with the picture. A corner at graph pixel 64, with the blend piece starting at 0 in a
    // texture 256 wide, gets 0.25.
    return QUAD_CORNER{x, y, corner.u, corner.v,
                       (corner.x - static_cast<float>(blendPiece->destX)) / static_cast<float>(blendTexture.textureWidth),
                       (corner.y - static_cast<float>(blendPiece->destY)) / static_cast<float>(blendTexture.textureHeight)};
}

// ---------------------------------------------------------------- graphs

int HwPutGraph(GRAPH_RECORD* blendGraph, int x, int y, float xf, float yf, GRAPH_RECORD* graph, int transFlag,
               int unscaled)
{
    if (IsDeviceCreated() == 0) {
        return -1;
    }
    if (graph->divisionCount <= 0) {
        return 0;
    }
    PrepareGraphDraw(graph, TransparencyBit(transFlag) | (unscaled != 0 ? DRAW_FLAG_UNSCALED : 0));
    platform::RECT const& area = GraphicsBase.draw.drawArea;
    // The right and bottom of the area are exclusive. In an area from 0 to 640 a graph 100 wide is
    // inside at x = 540, but at 541 its corners go through the clamping.
    bool const inside = x >= area.left && y >= area.top && x + graph->width <= area.right &&
                        y + graph->height <= area.bottom;
    return AppendGraphPieces(graph, blendGraph,
                             PLACEMENT{xf - 0.5f, yf - 0.5f, 1.0f, 1.0f, inside, GraphicsBase.draw.drawAreaF});
}

int HwPutGraphStretched(int x1, int y1, int x2, int y2, float x1f, float y1f, float x2f, float y2f,
                        GRAPH_RECORD* graph, GRAPH_RECORD* blendGraph, int transFlag, int exactFlag)
{
    // A target without width or height is an error here, whereas a graph without pieces counts as
    // drawn.
    if (IsDeviceCreated() == 0 || x1 == x2 || y1 == y2) {
        return -1;
    }
    if (graph->divisionCount <= 0) {
        return 0;
    }
    // The flag is honoured only outside draw mode 1.
    bool const exact = exactFlag != 0 && GraphicsBase.draw.drawMode != 1;
    PrepareGraphDraw(graph, TransparencyBit(transFlag) | (exact ? DRAW_FLAG_UNSCALED : 0));
    platform::RECT const& area = GraphicsBase.draw.drawArea;
    // The corners may come in either order, as a mirrored picture has x1 > x2, so the test sorts
    // them first.
    bool const inside = std::min(x1, x2) >= area.left && std::min(y1, y2) >= area.top &&
                        std::max(x1, x2) <= area.right && std::max(y1, y2) <= area.bottom;
    RECT_F const& f = GraphicsBase.draw.drawAreaF;
    // A negative scale mirrors the picture; nothing else needs to know.
    float const scaleX = (x2f - x1f) / static_cast<float>(graph->width);
    // A graph 100 high drawn from 300 to 100 has scale -2: its row 0 lands at 300 and its lower
    // edge at 100.
    float const scaleY = (y2f - y1f) / static_cast<float>(graph->height);
    // The clip moves by the same half pixel as the origin, so corners and clip edges are compared
    // on one grid.
    return AppendGraphPieces(graph, blendGraph,
                             PLACEMENT{x1f - 0.5f, y1f - 0.5f, scaleX, scaleY, inside,
                                       RECT_F{f.left - 0.5f, f.top - 0.5f, f.right - 0.5f, f.bottom - 0.5f}});
}

// ---------------------------------------------------------------- boxes

int HwFillBox(int left, int top, int right, int bottom, std::uint32_t color)
{
    if (IsDeviceCreated() == 0) {
        return -1;
    }
    // The corners may be given in any order; after sorting, right and bottom are exclusive.
    platform::RECT box{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
    ClipRectToRect(&box, GraphicsBase.draw.drawArea);
    // An empty or fully clipped box returns before the scene or the draw state is touched.
    if (box.left == box.right || box.top == box.bottom) {
        return 0;
    }
    BeginSceneIfNeeded();
    PrepareUnlessUnchanged(nullptr, DRAW_FLAG_VERTEX_COLOR);
    QUAD const quad = BoxQuad(static_cast<float>(box.left), static_cast<float>(box.top), static_cast<float>(box.right),
                              static_cast<float>(box.bottom));
    AppendQuads(&quad, 1, BoxDiffuse(color), GraphicsBase.draw.depth2D, false);
    return 0;
}

int HwFrameBox(int x1, int y1, int x2, int y2, std::uint32_t color)
{
    if (IsDeviceCreated() == 0) {
        return -1;
    }
    BeginSceneIfNeeded();
    SetDeviceDrawTexture(nullptr);
    PrepareUnlessUnchanged(nullptr, DRAW_FLAG_VERTEX_COLOR);
    float const left = static_cast<float>(std::min(x1, x2));
    float const right = static_cast<float>(std::max(x1, x2));
    float const top = static_cast<float>(std::min(y1, y2));
    float const bottom = static_cast<float>(std::max(y1, y2));
    // Top row, right column, left column, bottom row: no pixel twice.
    QUAD const sides[4] = {
        BoxQuad(left, top, right, top + 1.0f),
        BoxQuad(right - 1.0f, top + 1.0f, right, bottom),
        BoxQuad(left, top + 1.0f, left + 1.0f, bottom),
        BoxQuad(left + 1.0f, bottom - 1.0f, right - 1.0f, bottom),
    };
    // For a box from 10 to 20 both ways, the top row takes y 10 to 11 over the full width, the
    // columns start at y = 11, and the bottom row runs from x = 11 to 19. With a translucent
    // diffuse alpha, a shared corner pixel would be blended twice and stand out.
    AppendQuads(sides, 4, BoxDiffuse(color), GraphicsBase.draw.depth2D, true);
    return 0;
}

// ---------------------------------------------------------------- primitives drawn at once

int HwDrawPrimitiveList(GRAPH_RECORD* graph, int division, VTX2D_TEX2 const* vertices, int count, int primitive,
                        int transFlag, int useZ, int mode, int mirror)
{
    if (IsDeviceCreated() == 0) {
        return -1;
    }
    // The division number matters only with a graph; without one it is ignored and the list is
    // drawn untextured.
    if (graph != nullptr && (division < 0 || division >= graph->divisionCount)) {
        return -1;
    }
    // This list bypasses the batch, so quads queued earlier must reach the device first or they
    // would end up on top of it.
    FlushVertexBatch(0);
    BeginSceneIfNeeded();
    SetDeviceBlendTexture(nullptr, 0, 0);
    int flags = TransparencyBit(transFlag) | (useZ != 0 ? DRAW_FLAG_FOG | DRAW_FLAG_3D_Z : 0) |
                (mode == 1 ? DRAW_FLAG_ADDRESS_MODES : ListDrawFlags);
    IDirect3DBaseTexture9* texture = nullptr;
    if (graph != nullptr) {
        flags |= StoreTransparencyBits(graph);
        texture = DivisionTexture(graph->divisions[division]);
    }
    PrepareUnlessUnchanged(texture, flags);

    int const primitives = PrimitiveCountFor(primitive, count);
    // An empty list is no error, but the draw state has been prepared by now.
    if (vertices == nullptr || primitives <= 0) {
        return 0;
    }
    if (mode == 1 && graph != nullptr) {
        // Quads in the batch's layout take the piece's corners; the caller's
        // vertices stay as they are.
        static std::vector<VTX2D_TEX2> quads;
        // Static storage keeps its capacity from call to call; each call overwrites the contents.
        quads.assign(vertices, vertices + count);
        GRAPH_DRAW_CORNER const* corners = graph->divisions[division].corners;
        // Mirroring swaps the two u values only, so positions and winding stay as the caller gave
        // them.
        float const left = mirror != 0 ? corners[1].u : corners[0].u;
        float const right = mirror != 0 ? corners[0].u : corners[1].u;
        float const top = corners[0].v;
        float const bottom = corners[2].v;
        // Six vertices make a quad. Vertices left over keep their own coordinates: of 15, the
        // first 12 are rewritten and the last 3 are not.
        for (int q = 0; q + 6 <= count; q += 6) {
            VTX2D_TEX2* v = &quads[static_cast<std::size_t>(q)];
            // The two triangles are top left, top right, bottom left and then bottom right, bottom
            // left, top right. A list in another order would get its texture scrambled.
            v[0].u1 = v[2].u1 = v[4].u1 = left;
            v[1].u1 = v[3].u1 = v[5].u1 = right;
            v[0].v1 = v[1].v1 = v[5].v1 = top;
            v[2].v1 = v[3].v1 = v[4].v1 = bottom;
        }
        vertices = quads.data();
    }
    SetFvfThroughCache(FVF_TEX2);
    DeviceDrawPrimitiveUP(static_cast<D3DPRIMITIVETYPE>(primitive), static_cast<UINT>(primitives), vertices,
                          static_cast<UINT>(sizeof(VTX2D_TEX2)));
    return 0;
}

int DrawIndexedTex2Strip(VTX2D_TEX2 const* vertices, int columns, int rows)
{
    if (IsDeviceCreated() == 0) {
        return 0;
    }
    // One row pair must fit the index buffer, and every index 16 bits.
    if (vertices == nullptr || columns < 2 || rows < 2 || 2 * columns > IndexBufferSize ||
        columns * rows > 0x10000) {
        return -1;
    }
    FlushVertexBatch(0);
    BeginSceneIfNeeded();
    std::uint16_t indices[IndexBufferSize];
    int count = 0;
    // Indices count from the start of the whole grid, so each call passes all vertices. A strip of
    // count indices holds count - 2 triangles.
    auto draw = [&] {
        SetFvfThroughCache(FVF_TEX2);
        DeviceDrawIndexedPrimitiveUP(D3DPT_TRIANGLESTRIP, 0u, static_cast<UINT>(columns * rows),
                                     static_cast<UINT>(count - 2), indices, D3DFMT_INDEX16, vertices,
                                     static_cast<UINT>(sizeof(VTX2D_TEX2)));
    };
    for (int r = 0; r + 1 < rows; ++r) {
        // Draws what has gathered when the next row pair and its two joining indices would not
        // fit. With 100 columns the count goes 200, 402, 604, 806; the next would reach 1008, so
        // four pairs go out together. An empty buffer needs no joint, which lets 500 columns fill
        // it exactly.
        if (count != 0 && count + 2 + 2 * columns > IndexBufferSize) {
            draw();
            count = 0;
        }
        if (count != 0) {
            // Two degenerate triangles join the strips.
            indices[count] = indices[count - 1];
            // With 8 columns the seam reads 15, 7, 7, 16, 16, 8: each triangle across it repeats
            // an index and covers nothing. Adding two indices keeps the count even, so every row
            // pair starts with the same winding.
            indices[count + 1] = static_cast<std::uint16_t>((r + 1) * columns);
            count += 2;
        }
        for (int c = 0; c < columns; ++c) {
            // The lower row's vertex comes first, then the one above it.
            indices[count++] = static_cast<std::uint16_t>((r + 1) * columns + c);
            indices[count++] = static_cast<std::uint16_t>(r * columns + c);
        }
    }
    // At least one row pair is always waiting here, because rows is 2 or more and a draw inside
    // the loop is followed by new indices.
    draw();
    return 0;
}

}  // namespace ovkit
