// The rotated and four-corner hardware back ends. They do not clip: the
// viewport, which always equals the draw area, cuts what lies outside.
#include <cmath>

#include "OvGraphicsBatch.h"
#include "OvGraphicsCore.h"
#include "OvGraphicsDevice.h"
#include "OvGraphicsSettings.h"
#include "OvString.h"

namespace ovkit {

using namespace platform;

namespace {

// Places graphs that are turned about a centre or stretched onto four free corners. Both roads
// prepare the draw state first, then compute screen corners for each piece and bind its textures.
// Rotated pieces and near-parallelograms are queued as single quads; other quads become a bent
// grid, and quads with a blend graph become strips, both drawn at once after a flush. The integer
// and float quad entries pass work to each other: the first keeps blended quads and the second
// keeps plain ones, so a call is handed over at most once before it is drawn. Corners run top
// left, top right, bottom left, bottom right.
struct POINT_F {
    double x, y;
};

// Near a right angle (or beyond a turn either way) a picture with an odd side
// may have an edge on a pixel centre; the bounds are 4 degrees either side.
bool InSnappingWindow(double angle)
{
    // In radians: 4 degrees, then the pairs 86 and 94, 176 and 184, 266 and 274, 356 and 364.
    constexpr double Bounds[9] = {0.06981317007977318, 1.5009831567151235, 1.6406094968746698,
                                  3.07177948351002,    3.2114058236695664, 4.642575810304916,
                                  4.782202150464463,   6.213372137099813,  6.3529984772593595};
    // The angle is not reduced to one turn, so anything below -4 or above 364 degrees counts as
    // inside whatever its direction.
    if (angle < -Bounds[0] || angle > Bounds[8]) {
        return true;
    }
    if (angle > -Bounds[0] && angle < Bounds[0]) {
        return true;
    }
    // The odd entries open a window and the next entry closes it. An angle of 1.57 lies between
    // 1.501 and 1.641 and is accepted; 0.785, an eighth of a turn, falls between windows.
    for (int i = 1; i < 9; i += 2) {
        if (angle > Bounds[i] && angle < Bounds[i + 1]) {
            return true;
        }
    }
    return false;
}

bool Integral(float value)
{
    // Values just below a whole number count too, since rounding can land on either side: 5.9995
    // passes with a fraction of 0.9995, while 5.5 does not.
    float const fraction = std::fabs(value - std::trunc(value));
    return fraction < 0.001f || fraction > 0.999f;
}

// Moves every corner half a pixel up or left on an axis whose edge runs
// straight along it.
void Snap(QUAD& quad, bool symmetric, bool oddWidth, bool oddHeight)
{
    auto near = [](float a, float b, float within) { return std::fabs(a - b) < within; };
    // These are references into the quad that the last loop shifts, so both decisions must be made
    // before it starts.
    QUAD_CORNER const& v0 = quad.c[0];
    QUAD_CORNER const& v1 = quad.c[1];
    QUAD_CORNER const& v2 = quad.c[2];
    bool snapX = false;
    bool snapY = false;
    if (symmetric) {
        // Equal x at corners 0 and 2 means an upright left edge; at corners 0 and 1 it means the
        // top edge stands upright after a quarter turn.
        snapX = near(v0.x, v2.x, 0.01f) || near(v0.x, v1.x, 0.01f);
        snapY = near(v0.y, v2.y, 0.01f) || near(v0.y, v1.y, 0.01f);
    } else {
        auto edge = [](float a, float b) { return std::fabs(a - b) <= 0.01f; };
        // Without symmetry, an axis moves only if its side is odd and the edge lies on a whole
        // coordinate, which is a pixel centre in Direct3D 9. There a tiny rounding error decides
        // whether the pixel is covered.
        snapX = oddWidth && (edge(v0.x, v2.x) || edge(v0.x, v1.x)) && Integral(v0.x);
        snapY = oddHeight && (edge(v0.y, v2.y) || edge(v0.y, v1.y)) && Integral(v0.y);
    }
    // All four corners take the same shift, so size and shape do not change.
    for (QUAD_CORNER& c : quad.c) {
        c.x -= snapX ? 0.5f : 0.0f;
        c.y -= snapY ? 0.5f : 0.0f;
    }
}

// The corners of a piece mapped onto the quad by bilinear interpolation.
POINT_F Bilinear(POINT_F const (&q)[4], double s, double t)
{
    // t runs down the left and right edges, then s runs across between the two points found. For
    // corners (0, 0), (100, 0), (0, 100), (60, 100) with s and t at 0.5 these are (0, 50) and (80,
    // 50), and the result is (40, 50).
    POINT_F const left{q[0].x + (q[2].x - q[0].x) * t, q[0].y + (q[2].y - q[0].y) * t};
    POINT_F const right{q[1].x + (q[3].x - q[1].x) * t, q[1].y + (q[3].y - q[1].y) * t};
    return POINT_F{left.x + (right.x - left.x) * s, left.y + (right.y - left.y) * s};
}

// The quad with a blend graph: each piece corner is placed by the triangle of
// the quad on its side of the graph's diagonal, and the piece drawn at once as
// a strip.
int PutGraphQuadWithBlend(POINT_F const (&q)[4], GRAPH_RECORD* graph, GRAPH_RECORD* blendGraph, int transFlag)
{
    if (IsDeviceCreated() == 0) {
        return -1;
    }
    if (graph->divisionCount <= 0) {
        return 0;
    }
    // The strips below go straight to the device, so quads queued earlier have to be drawn first
    // to keep the order.
    FlushVertexBatch(0);
    PrepareGraphDraw(graph, (transFlag != 0 ? DRAW_FLAG_TRANSPARENT : 0) | DRAW_FLAG_UNSCALED);
    double const w = graph->width;
    double const h = graph->height;
    // Each triangle of the quad has its own linear map, anchored at corner 0 or corner 3. Both
    // send graph pixel (w, 0) to q[1] and (0, h) to q[2], so they agree along the shared diagonal
    // and the halves meet without a gap.
    auto place = [&](GRAPH_DRAW_CORNER const& corner, int upperLeft) {
        double const gx = corner.x;
        double const gy = corner.y;
        if (upperLeft != 0) {
            return POINT_F{q[0].x + gx * (q[1].x - q[0].x) / w + gy * (q[2].x - q[0].x) / h,
                           q[0].y + gx * (q[1].y - q[0].y) / w + gy * (q[2].y - q[0].y) / h};
        }
        return POINT_F{q[3].x + (gx - w) * (q[3].x - q[2].x) / w + (gy - h) * (q[3].x - q[1].x) / h,
                       q[3].y + (gx - w) * (q[3].y - q[2].y) / w + (gy - h) * (q[3].y - q[1].y) / h};
    };
    float const z = GraphicsBase.draw.depth2D;
    std::uint32_t const diffuse = VertexDiffuseColor;
    for (int i = 0; i < graph->divisionCount; ++i) {
        GRAPH_DRAW_DIVISION const& piece = graph->divisions[i];
        GRAPH_DRAW_DIVISION const* blendPiece = BindGraphPiece(graph, blendGraph, i);
        // Both layouts are filled because the vertex type picks one only after the corners are
        // known. The blended layout carries the blend coordinates ahead of the graph's own.
        VTX2D_TEX2 plain[4];
        VTX2D_SPEC_TEX3 blended[4];
        for (int k = 0; k < 4; ++k) {
            POINT_F const at = place(piece.corners[k], piece.cornerSides[k]);
            QUAD_CORNER const c =
                PieceCorner(static_cast<float>(at.x), static_cast<float>(at.y), piece.corners[k], blendPiece);
            plain[k] = VTX2D_TEX2{c.x, c.y, z, 1.0f, diffuse, c.u, c.v, 0.0f, 0.0f};
            blended[k] = VTX2D_SPEC_TEX3{c.x, c.y, z, 1.0f, diffuse, 0xFFFFFFFFu, c.bu, c.bv, c.u, c.v, 0.0f, 0.0f};
        }
        // Culling stays off on this road, so the strip's winding does not matter.
        if (VertexBatch.vertexType == 2) {
            SetFvfThroughCache(FVF_SPEC_TEX3);
            DeviceDrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2u, blended, static_cast<UINT>(sizeof(VTX2D_SPEC_TEX3)));
        } else if (VertexBatch.vertexType == 1) {
            SetFvfThroughCache(FVF_TEX2);
            DeviceDrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2u, plain, static_cast<UINT>(sizeof(VTX2D_TEX2)));
        }
    }
    return 0;
}

}  // namespace

// ---------------------------------------------------------------- rotated

int HwPutGraphRotated(int x, int y, float, float, double scale, double angle, GRAPH_RECORD* graph,
                      GRAPH_RECORD* blendGraph, int transFlag, int turnFlag)
{
    // A zero scale would leave no area and is refused; a negative one passes and turns the picture
    // by half a turn.
    if (IsDeviceCreated() == 0 || scale == 0.0) {
        return -1;
    }
    if (graph->divisionCount <= 0) {
        return 0;
    }
    PrepareGraphDraw(graph, transFlag != 0 ? DRAW_FLAG_TRANSPARENT : 0);

    bool const turned = angle != 0.0;
    float sine = 0.0f;
    float cosine = 1.0f;
    if (turned) {
        SinCosF(static_cast<float>(angle), &sine, &cosine);
    }

    int const w = graph->width;
    int const h = graph->height;
    bool const oddWidth = w % 2 == 1;
    bool const oddHeight = h % 2 == 1;
    double halfWidth = w / 2.0;
    double halfHeight = h / 2.0;
    double centreX = x;
    double centreY = y;
    bool symmetric = false;
    // With both sides odd, the middle of the picture is a pixel centre. A width of 5 around x =
    // 100 runs from 97.5 to 102.5 and covers pixels 98 to 102.
    if (scale == 1.0 && oddWidth && oddHeight) {
        symmetric = true;
    } else if (scale == 1.0 && !oddWidth && !oddHeight) {
        // With both sides even, the middle lies between two pixels. A width of 4 around x = 100
        // runs from 97.5 to 101.5 and covers pixels 98 to 101.
        centreX -= 0.5;
        centreY -= 0.5;
    } else if (scale == 1.0) {
        // With one odd and one even side, the even side moves its pivot instead of the centre.
        // Unturned edges still fall between pixel centres, but the pivot is no longer the
        // picture's middle, so symmetric stays false.
        halfWidth -= oddWidth ? 0.0 : 0.5;
        halfHeight -= oddHeight ? 0.0 : 0.5;
    } else {
        centreX -= 0.5;
        centreY -= 0.5;
        symmetric = true;
    }
    // A single-piece picture 5 wide at scale 3 around x = 100, turned by half a turn, has its
    // edges at 99.5 - 7.5 = 92 and at 107. Both are whole, and Snap moves them to 91.5 and 106.5.
    bool const snapping = turned && (oddWidth || oddHeight) && InSnappingWindow(angle) && VertexBatch.vertexType == 1;

    // Mirroring is applied before the turn, so a mirrored picture still turns the same way. Only
    // the value 1 mirrors.
    double const scaleX = turnFlag == 1 ? -scale : scale;
    // A piece corner's offset from the centre, scaled and turned.
    auto offset = [&](GRAPH_DRAW_CORNER const& corner) {
        double const ox = (corner.x - halfWidth) * scaleX;
        double const oy = (corner.y - halfHeight) * scale;
        if (!turned) {
            return POINT_F{ox, oy};
        }
        // Screen y grows downwards, so a positive angle turns the picture clockwise.
        return POINT_F{ox * cosine - oy * sine, ox * sine + oy * cosine};
    };
    // Reflection needs a piece centred on the pivot. That holds for a graph in one piece, but not
    // for the pieces of a divided graph.
    bool const mirrorHalf = symmetric && graph->divisionCount == 1;
    float const z = GraphicsBase.draw.depth2D;
    for (int i = 0; i < graph->divisionCount; ++i) {
        GRAPH_DRAW_DIVISION const& piece = graph->divisions[i];
        GRAPH_DRAW_DIVISION const* blendPiece = BindGraphPiece(graph, blendGraph, i);
        POINT_F offsets[4];
        offsets[0] = offset(piece.corners[0]);
        offsets[1] = offset(piece.corners[1]);
        if (mirrorHalf) {
            // Bottom-right and bottom-left are the top corners reflected through the centre.
            offsets[3] = POINT_F{-offsets[0].x, -offsets[0].y};
            offsets[2] = POINT_F{-offsets[1].x, -offsets[1].y};
        } else {
            offsets[2] = offset(piece.corners[2]);
            offsets[3] = offset(piece.corners[3]);
        }
        QUAD quad;
        for (int k = 0; k < 4; ++k) {
            quad.c[k] = PieceCorner(static_cast<float>(centreX + offsets[k].x),
                                    static_cast<float>(centreY + offsets[k].y), piece.corners[k], blendPiece);
        }
        if (snapping) {
            Snap(quad, mirrorHalf, oddWidth, oddHeight);
        }
        AppendQuads(&quad, 1, VertexDiffuseColor, z, false);
    }
    return 0;
}

// ---------------------------------------------------------------- four corners

int HwPutGraphQuad(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, GRAPH_RECORD* graph,
                   GRAPH_RECORD* blendGraph, int transFlag, int extra)
{
    // An upright rectangle needs no free corners and takes the stretched road, which clamps to the
    // draw area itself. Corners 1 and 4 describe it fully, mirrored or not.
    if (x1 == x3 && x2 == x4 && y1 == y2 && y3 == y4) {
        return HwPutGraphStretched(x1, y1, x4, y4, static_cast<float>(x1), static_cast<float>(y1),
                                   static_cast<float>(x4), static_cast<float>(y4), graph, blendGraph, transFlag, 1);
    }
    // Only calls without a blend graph go to the float version, and that one sends back only calls
    // with a blend graph, so the two cannot call each other endlessly.
    if (blendGraph == nullptr) {
        return HwPutGraphQuadF(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                               static_cast<float>(y2), static_cast<float>(x3), static_cast<float>(y3),
                               static_cast<float>(x4), static_cast<float>(y4), graph, blendGraph, transFlag, extra);
    }
    // The half-pixel shift matches the one the unscaled and stretched graphs get.
    POINT_F const corners[4] = {{x1 - 0.5, y1 - 0.5}, {x2 - 0.5, y2 - 0.5}, {x3 - 0.5, y3 - 0.5}, {x4 - 0.5, y4 - 0.5}};
    return PutGraphQuadWithBlend(corners, graph, blendGraph, transFlag);
}

int HwPutGraphQuadF(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                    GRAPH_RECORD* graph, GRAPH_RECORD* blendGraph, int transFlag, int extra)
{
    if (IsDeviceCreated() == 0) {
        return -1;
    }
    if (blendGraph != nullptr) {
        // Fractions are cut towards zero here, so a blended quad lands on whole coordinates: 10.9
        // becomes 10 and -0.5 becomes 0.
        return HwPutGraphQuad(static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2), static_cast<int>(y2),
                              static_cast<int>(x3), static_cast<int>(y3), static_cast<int>(x4), static_cast<int>(y4),
                              graph, blendGraph, transFlag, extra);
    }
    if (graph->divisionCount <= 0) {
        return 0;
    }
    PrepareGraphDraw(graph, transFlag != 0 ? DRAW_FLAG_TRANSPARENT : 0);
    // A single piece fills the whole quad, so the given corners are used as they are.
    if (graph->divisionCount == 1) {
        HwQuadGeometryF(x1, y1, x2, y2, x3, y3, x4, y4, &graph->divisions[0], 0);
        return 0;
    }
    POINT_F const quad[4] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
    double const w = graph->width;
    double const h = graph->height;
    for (int i = 0; i < graph->divisionCount; ++i) {
        GRAPH_DRAW_DIVISION const& piece = graph->divisions[i];
        float placed[4][2];
        for (int k = 0; k < 4; ++k) {
            // A corner's place in the graph becomes a fraction of the quad: pixel 256 in a graph
            // 300 wide gives s = 0.853. Neighbouring pieces that share a corner get the same
            // point, so no seam opens between them.
            POINT_F const at = Bilinear(quad, piece.corners[k].x / w, piece.corners[k].y / h);
            placed[k][0] = static_cast<float>(at.x);
            placed[k][1] = static_cast<float>(at.y);
        }
        HwQuadGeometryF(placed[0][0], placed[0][1], placed[1][0], placed[1][1], placed[2][0], placed[2][1],
                        placed[3][0], placed[3][1], &piece, 0);
    }
    return 0;
}

void HwQuadGeometryF(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                     GRAPH_DRAW_DIVISION const* division, int)
{
    if (IsDeviceCreated() == 0) {
        return;
    }
    // Binds only the texture; the caller has already prepared the draw state with
    // PrepareGraphDraw.
    BindPieceTextures(*division, nullptr);
    GRAPH_DRAW_CORNER const* corners = division->corners;
    float const textureWidth = static_cast<float>(division->textureDivision->textureWidth);
    float const textureHeight = static_cast<float>(division->textureDivision->textureHeight);
    float const z = GraphicsBase.draw.depth2D;
    std::uint32_t const diffuse = VertexDiffuseColor;

    // Opposite edges may differ by less than one pixel on each axis. Corners (0, 0), (100, 0),
    // (20, 50), (120, 50) qualify, as both horizontal edges are (100, 0). For such a shape two
    // triangles map the texture evenly; for others the picture would visibly kink along the
    // diagonal.
    bool const parallelogram = std::fabs((x2 - x1) - (x4 - x3)) < 1.0f && std::fabs((y2 - y1) - (y4 - y3)) < 1.0f &&
                               std::fabs((x3 - x1) - (x4 - x2)) < 1.0f && std::fabs((y3 - y1) - (y4 - y2)) < 1.0f;
    if (parallelogram) {
        // Sampling stays a sixteenth of a texel inside the piece.
        float const left = corners[0].u + 0.0625f / textureWidth;
        float const right = corners[1].u - 0.0625f / textureWidth;
        float const top = corners[0].v + 0.0625f / textureHeight;
        float const bottom = corners[2].v - 0.0625f / textureHeight;
        QUAD const quad{{{x1, y1, left, top, 0, 0}, {x2, y2, right, top, 0, 0}, {x3, y3, left, bottom, 0, 0},
                         {x4, y4, right, bottom, 0, 0}}};
        AppendQuads(&quad, 1, diffuse, z, false);
        return;
    }

    // Any other quad: a grid of 7 x 7 cells, so that the texture bends with it.
    static VTX2D_TEX2 grid[64];
    // 8 vertices a side bound 7 cells, and 8 x 8 fills the 64 entries of the grid exactly.
    constexpr int Side = 8;
    float left = corners[0].u;
    float right = corners[1].u;
    float top = corners[0].v;
    float bottom = corners[2].v;
    // A thousandth of a graph pixel in texture units. A piece 128 pixels wide with u from 0 to 0.5
    // gets 0.001 * 0.5 / 128, about 0.0000039.
    float const insetU = 0.001f * (right - left) / (corners[1].x - corners[0].x);
    float const insetV = 0.001f * (bottom - top) / (corners[2].y - corners[0].y);
    // Only edges inside the texture are pulled in, where a neighbouring piece's texels could show;
    // an edge on the texture's own border stays. In the example above left remains 0 and right
    // drops just below 0.5.
    if (left >= 0.000001f) {
        left += insetU;
    }
    if (right <= 0.99999f) {
        right -= insetU;
    }
    if (top >= 0.000001f) {
        top += insetV;
    }
    if (bottom <= 0.99999f) {
        bottom -= insetV;
    }
    POINT_F const quad[4] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
    for (int i = 0; i < Side; ++i) {
        // Dividing by 7 makes the last row and column reach exactly 1, so the grid's outer
        // vertices lie on the quad's corners.
        double const t = i / 7.0;
        for (int j = 0; j < Side; ++j) {
            double const s = j / 7.0;
            POINT_F const at = Bilinear(quad, s, t);
            grid[i * Side + j] = VTX2D_TEX2{static_cast<float>(at.x),
                                            static_cast<float>(at.y),
                                            z,
                                            1.0f,
                                            diffuse,
                                            static_cast<float>(left + (right - left) * s),
                                            static_cast<float>(top + (bottom - top) * t),
                                            0.0f,
                                            0.0f};
        }
    }
    // The grid is stored row by row, as the strip builder expects. It flushes the batch before
    // drawing, which keeps pieces queued earlier in order. All 7 row pairs take 16 + 6 * 18 = 124
    // indices and fit into one draw.
    DrawIndexedTex2Strip(grid, Side, Side);
}

}  // namespace ovkit
