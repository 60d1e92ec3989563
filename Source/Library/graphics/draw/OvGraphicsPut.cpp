// The draw entry points: every graph and box draw the program makes, checked
// against the draw settings and the handle, bracketed by the masked draw and
// the subtract emulation, and handed to a hardware back end when the graph
// lives in textures or to the software road when it lives in a memory image.
#include "OvGraphicsPut.h"

#include <climits>
#include <cmath>

#include "OvGraphicsCamera.h"
#include "OvGraphicsCore.h"
#include "OvGraphicsDevice.h"
#include "OvGraphicsLoad.h"
#include "OvMemory.h"
#include "OvString.h"
#include "OvSystemBase.h"

namespace ovkit {

using namespace platform;

// The initialiser is positional, so the entries must stand in the field order of PUT_BACK_ENDS.
// Two entries of the same type could trade places without a compile error.
PUT_BACK_ENDS DefaultPutBackEnds()
{
    return PUT_BACK_ENDS{&HwPutGraph,         &HwPutGraphStretched, &HwPutGraphRotated, &HwPutGraphQuad,
                         &HwPutGraphQuadF,    &HwDrawPrimitiveList, &HwFillBox,         &HwFrameBox,
                         &SubtractBlendEmulationPre, &SubtractBlendEmulationPost};
}

// The entry points below read this table at the moment of the draw, so a replaced entry takes
// effect with the next one. The software road's functions are called directly and are not in it.
PUT_BACK_ENDS PutBackEnds = DefaultPutBackEnds();

namespace {

// Returns a reference, not a copy: PutGraphPart changes the live draw area through it.
DRAW_SETTINGS& Draw() { return GraphicsBase.draw; }

// Reads through the store without a null check, so callers must have ruled out a graph without
// one.
bool IsTextureStore(GRAPH_ORIG const* store) { return store->key.bytes[KEY_TEXTURE] != 0; }

// A graph draw that passed its checks.
struct GRAPH_DRAW {
    // Not null, and with a store, once CheckGraphDraw has returned 0.
    GRAPH_RECORD* graph;
    GRAPH_RECORD* blend;  // null: no blend graph
};

// While drawing is off or the draw area is empty nothing is drawn, and nothing checked.
bool DrawingSkipped() { return Draw().drawingDisabled != 0 || Draw().emptyArea != 0; }

// Writes out only on success. The callers ask DrawingSkipped first, so a bad handle gives 0 while
// drawing is off and -1 otherwise.
int CheckGraphDraw(RESOURCE_HANDLE handle, GRAPH_DRAW* out)
{
    GRAPH_RECORD* graph = GetGraphRecord(handle, 0);
    if (graph == nullptr || graph->store == nullptr) {
        return -1;
    }
    GRAPH_RECORD* blend = nullptr;
    // Zero and negative handles both mean no blend graph. A blend graph smaller than the graph
    // refuses the whole draw instead of drawing it unblended: 64 x 64 cannot serve a graph 65
    // wide.
    if (Draw().blendGraph > 0) {
        if (CheckBlendGraphCoversGraph(graph) != 0) {
            return -1;
        }
        blend = GetGraphRecord(Draw().blendGraph, 1);
    }
    *out = GRAPH_DRAW{graph, blend};
    return 0;
}

void WaitIfInactive()
{
    if (IsWindowActive() == 0) {
        WaitWhileInactive();
    }
}

platform::RECT ClampIntoDrawArea(platform::RECT const& rect)
{
    // Each edge is clamped on its own, so a rectangle wholly outside collapses onto the border and
    // does not turn inside out. With an area from 0 to 640, edges 700 and 800 both become 640,
    // which leaves a width of 0.
    platform::RECT const& area = Draw().drawArea;
    auto clamp = [](LONG value, LONG low, LONG high) { return value < low ? low : value > high ? high : value; };
    return platform::RECT{clamp(rect.left, area.left, area.right), clamp(rect.top, area.top, area.bottom),
                clamp(rect.right, area.left, area.right), clamp(rect.bottom, area.top, area.bottom)};
}

// A device without reverse subtraction draws mode 3 by inverting around an add.
bool SubtractEmulated(bool hardware) { return hardware && Draw().blendMode == 3 && D3D9.nativeSubtract == 0; }

// The draw between the masked draw's begin and end and, where the subtract
// is emulated, its two inversions of the rectangle the draw may touch.
template <typename BODY>
int Bracketed(bool subtract, platform::RECT const& touched, BODY body)
{
    // Read once, so that the begin and the end below stay paired whatever the draw does to the
    // mask state in between.
    bool const masked = IsMaskInEffect() != 0;
    // DrawDestRect is shared state, written only when a bracket is going to use it. After a plain
    // draw it still holds the rectangle of an earlier one.
    if (subtract || masked) {
        DrawDestRect = ClampIntoDrawArea(touched);
    }
    if (masked) {
        BeginMaskedDraw(&DrawDestRect);
    }
    int result = 0;
    if (subtract) {
        // The inversions sit inside the masked draw and must both cover the same rectangle, or
        // part of the target would stay inverted. In numbers, 200 minus 50: 200 inverts to 55,
        // adding 50 gives 105, and that inverts back to 150.
        PutBackEnds.subtractPre(&DrawDestRect);
        result = body();
        PutBackEnds.subtractPost(&DrawDestRect);
    } else {
        result = body();
    }
    // Reached also when the draw returned -1, as nothing leaves the function early; a begin
    // without its end would leave the masked draw open.
    if (masked) {
        EndMaskedDraw(&DrawDestRect);
    }
    return result;
}

// Exactly one of the two callables runs, and it runs before this returns, which is why the
// callers' lambdas may capture their locals by reference.
template <typename HARDWARE, typename SOFTWARE>
int DrawGraph(GRAPH_DRAW const& draw, platform::RECT const& touched, HARDWARE hardware, SOFTWARE software)
{
    WaitIfInactive();
    // -1 marks a graph that is no movie. The frame is brought up to date before either road reads
    // the picture.
    if (draw.graph->movie != -1) {
        UpdateMovieGraphFrame(draw.graph->movie, 0);
    }
    // The graph's own store picks the road here, not the device mode. The software road gets no
    // subtract emulation but is still bracketed by the mask.
    if (IsTextureStore(draw.graph->store)) {
        return Bracketed(SubtractEmulated(true), touched, hardware);
    }
    return Bracketed(false, touched, software);
}

// A box has no graph whose store could pick the road, so the device mode does. The blend graph is
// not checked for boxes.
template <typename HARDWARE, typename SOFTWARE>
int DrawBox(platform::RECT const& touched, HARDWARE hardware, SOFTWARE software)
{
    if (DrawingSkipped()) {
        return 0;
    }
    WaitIfInactive();
    bool const direct3D = D3D9.hardwareMode != 0;
    return Bracketed(SubtractEmulated(direct3D), touched, [&] { return direct3D ? hardware() : software(); });
}

platform::RECT Ordered(int x1, int y1, int x2, int y2)
{
    // Mirrored draws pass their corners reversed, while the touched rectangle needs left before
    // right: (110, 20) to (10, 70) becomes 10, 20, 110, 70.
    return platform::RECT{x1 < x2 ? x1 : x2, y1 < y2 ? y1 : y2, x1 < x2 ? x2 : x1, y1 < y2 ? y2 : y1};
}

// Bounds of the corners; the maximum starts from 0, the minimum from 16,777,215.
platform::RECT CornerBounds(int const (&corners)[8])
{
    // The starting values can make the rectangle larger than the corners but not cut into them on
    // screen: with x between -30 and -10, left becomes -30 and right stays 0. Bracketed clamps the
    // result to the draw area.
    platform::RECT bounds{16777215, 16777215, 0, 0};
    for (int i = 0; i < 4; ++i) {
        int const x = corners[2 * i];
        int const y = corners[2 * i + 1];
        bounds.left = x < bounds.left ? x : bounds.left;
        bounds.top = y < bounds.top ? y : bounds.top;
        bounds.right = x > bounds.right ? x : bounds.right;
        bounds.bottom = y > bounds.bottom ? y : bounds.bottom;
    }
    return bounds;
}

// Truncated toward zero, kept inside the int range (NaN gives 0).
int TruncateToInt(double value)
{
    // A double outside the int range must not be cast to int, as the result is undefined. The
    // limit of 1,073,741,824 lies well inside that range.
    constexpr double limit = 1 << 30;
    // Written as a negation so that NaN, for which each ordered comparison is false, also enters
    // this branch; the inner test then tells it apart from a large negative value.
    if (!(value > -limit)) {
        return value != value ? 0 : -(1 << 30);
    }
    return value < limit ? static_cast<int>(value) : 1 << 30;
}

int SumClamped(int a, int b)
{
    // Added in 64 bits because signed int overflow is undefined. 2,147,483,600 + 100 gives
    // 2,147,483,647 and does not wrap to a negative edge.
    long long const sum = static_cast<long long>(a) + b;
    return sum > INT_MAX ? INT_MAX : sum < INT_MIN ? INT_MIN : static_cast<int>(sum);
}

// The rectangle a rotated draw may touch: the turned and scaled corners'
// bounding box, widened by 5 on every side.
platform::RECT RotatedBounds(int x, int y, double scale, double angle, GRAPH_RECORD const* graph)
{
    int const w = graph->width;
    int const h = graph->height;
    // The second half takes the odd pixel, so the full width is kept: a width of 5 spans -2 to 3,
    // a width of 64 spans -32 to 32.
    double const xs[2] = {-static_cast<double>(w / 2), static_cast<double>(w - w / 2)};
    double const ys[2] = {-static_cast<double>(h / 2), static_cast<double>(h - h / 2)};
    float sine = 0.0f;
    float cosine = 0.0f;
    SinCosF(static_cast<float>(angle), &sine, &cosine);
    // Infinite starting values let the first corner replace them, wherever it lies. All four
    // corners are compared, so a negative scale needs no special case.
    double minX = HUGE_VAL;
    double minY = HUGE_VAL;
    double maxX = -HUGE_VAL;
    double maxY = -HUGE_VAL;
    for (double const cx : xs) {
        for (double const cy : ys) {
            double const px = cx * scale;
            double const py = cy * scale;
            double const rx = px * cosine - py * sine + x;
            double const ry = px * sine + py * cosine + y;
            minX = std::fmin(minX, rx);
            minY = std::fmin(minY, ry);
            maxX = std::fmax(maxX, rx);
            maxY = std::fmax(maxY, ry);
        }
    }
    // The margin is added before truncation, which can pull an edge inward by less than one pixel
    // and so cannot use it up. A graph 100 wide at scale 2, angle 0 and x 320 reaches from 220 to
    // 420, which gives 215 to 425.
    return platform::RECT{TruncateToInt(minX - 5.0), TruncateToInt(minY - 5.0), TruncateToInt(maxX + 5.0),
                TruncateToInt(maxY + 5.0)};
}

// The polygon list's vertices in the back end's layout, colours scaled;
// kept between calls.
VTX2D_TEX2* PolygonBuffer = nullptr;
// Capacity in vertices, not bytes. It must change together with PolygonBuffer, since
// GrowPolygonBuffer trusts it alone.
int PolygonBufferCount = 0;

// Makes room for at least count vertices and never shrinks. The old contents are not carried over,
// so the caller has to fill the buffer anew.
int GrowPolygonBuffer(int count)
{
    if (count <= PolygonBufferCount) {
        return 0;
    }
    // Keeps the byte count below from overflowing int: at 36 bytes a vertex the largest count let
    // through is 59,652,323.
    if (count > INT_MAX / static_cast<int>(sizeof(VTX2D_TEX2))) {
        return -1;
    }
    // The new block is obtained before the old one is freed, so on failure the old buffer and its
    // count still belong together.
    auto* grown = static_cast<VTX2D_TEX2*>(OV_ALLOC(count * static_cast<int>(sizeof(VTX2D_TEX2))));
    if (grown == nullptr) {
        return -1;
    }
    OV_FREE(PolygonBuffer);
    PolygonBuffer = grown;
    PolygonBufferCount = count;
    return 0;
}

}  // namespace

// ---------------------------------------------------------------- graphs

int CheckBlendGraphCoversGraph(GRAPH_RECORD const* graph)
{
    GRAPH_RECORD const* blend = GetGraphRecord(Draw().blendGraph, 1);
    // The null tests come first because the size tests read through both pointers. Equal sizes
    // pass.
    if (graph == nullptr || blend == nullptr || blend->width < graph->width || blend->height < graph->height) {
        return -1;
    }
    return 0;
}

int PutGraph(int x, int y, RESOURCE_HANDLE graph, int transFlag)
{
    // Asked before DrawingSkipped, so an uninitialised engine answers -1 even while drawing is
    // off.
    if (IsEngineInitialized() == 0) {
        return -1;
    }
    if (DrawingSkipped()) {
        return 0;
    }
    GRAPH_DRAW draw{};
    if (CheckGraphDraw(graph, &draw) != 0) {
        return -1;
    }
    platform::RECT const touched{x, y, SumClamped(x, draw.graph->width), SumClamped(y, draw.graph->height)};
    return DrawGraph(
        draw, touched,
        [&] {
            // This back end takes the blend graph first and the graph after the coordinates; the
            // stretched, rotated and quad ones take the graph and then the blend graph. Both are
            // GRAPH_RECORD pointers, so check the order when changing a call.
            return PutBackEnds.putGraph(draw.blend, x, y, static_cast<float>(x), static_cast<float>(y), draw.graph,
                                        transFlag, 1);
        },
        [&] { return PutGraphSoft(x, y, draw.graph, transFlag); });
}

int PutGraphStretched(int x1, int y1, int x2, int y2, RESOURCE_HANDLE graph, int transFlag)
{
    if (DrawingSkipped()) {
        return 0;
    }
    GRAPH_DRAW draw{};
    if (CheckGraphDraw(graph, &draw) != 0) {
        return -1;
    }
    // Only the touched rectangle is put in order. Both roads get the corners as passed, because a
    // reversed pair is what asks for mirroring.
    return DrawGraph(
        draw, Ordered(x1, y1, x2, y2),
        [&] {
            return PutBackEnds.putGraphStretched(x1, y1, x2, y2, static_cast<float>(x1), static_cast<float>(y1),
                                                 static_cast<float>(x2), static_cast<float>(y2), draw.graph,
                                                 draw.blend, transFlag, 1);
        },
        [&] { return PutGraphStretchedSoft(x1, y1, x2, y2, draw.graph, transFlag); });
}

int PutGraphStretchedF(float x1, float y1, float x2, float y2, RESOURCE_HANDLE graph, int transFlag)
{
    if (DrawingSkipped()) {
        return 0;
    }
    GRAPH_DRAW draw{};
    if (CheckGraphDraw(graph, &draw) != 0) {
        return -1;
    }
    // The integer corners serve the touched rectangle and the software road. The hardware back end
    // receives the floats as well, so the fractions are not lost there.
    int const ix1 = FloatToInt(x1);
    int const iy1 = FloatToInt(y1);
    int const ix2 = FloatToInt(x2);
    int const iy2 = FloatToInt(y2);
    return DrawGraph(
        draw, Ordered(ix1, iy1, ix2, iy2),
        [&] {
            return PutBackEnds.putGraphStretched(ix1, iy1, ix2, iy2, x1, y1, x2, y2, draw.graph, draw.blend,
                                                 transFlag, 1);
        },
        [&] { return PutGraphStretchedSoft(ix1, iy1, ix2, iy2, draw.graph, transFlag); });
}

int PutGraphRotated(int x, int y, double scale, double angle, RESOURCE_HANDLE graph, int transFlag, int turnFlag)
{
    if (DrawingSkipped()) {
        return 0;
    }
    GRAPH_DRAW draw{};
    if (CheckGraphDraw(graph, &draw) != 0) {
        return -1;
    }
    auto const xf = static_cast<float>(x);
    auto const yf = static_cast<float>(y);
    // x and y are the centre of the turned picture, so the touched rectangle has to be worked out
    // from the graph's size, scale and angle.
    return DrawGraph(
        draw, RotatedBounds(x, y, scale, angle, draw.graph),
        [&] {
            return PutBackEnds.putGraphRotated(x, y, xf, yf, scale, angle, draw.graph, draw.blend, transFlag,
                                               turnFlag);
        },
        [&] { return PutGraphRotatedSoft(xf, yf, scale, angle, draw.graph, transFlag, turnFlag); });
}

int PutGraphQuadCore(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, int transFlag, int extra,
                     RESOURCE_HANDLE graph)
{
    if (DrawingSkipped()) {
        return 0;
    }
    GRAPH_DRAW draw{};
    if (CheckGraphDraw(graph, &draw) != 0) {
        return -1;
    }
    // Used only for the bounds, where the order of the corners does not matter. The draws below
    // rely on the order the header gives.
    int const corners[8] = {x1, y1, x2, y2, x3, y3, x4, y4};
    return DrawGraph(
        draw, CornerBounds(corners),
        [&] { return PutBackEnds.putGraphQuad(x1, y1, x2, y2, x3, y3, x4, y4, draw.graph, draw.blend, transFlag, extra); },
        [&] { return PutGraphQuadSoft(draw.graph, x1, y1, x2, y2, x3, y3, x4, y4, transFlag); });
}

int PutGraphQuad(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, RESOURCE_HANDLE graph, int transFlag)
{
    return PutGraphQuadCore(x1, y1, x2, y2, x3, y3, x4, y4, transFlag, 0, graph);
}

int PutGraphQuadFCore(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int transFlag,
                      int extra, RESOURCE_HANDLE graph)
{
    if (DrawingSkipped()) {
        return 0;
    }
    GRAPH_DRAW draw{};
    if (CheckGraphDraw(graph, &draw) != 0) {
        return -1;
    }
    // The software road converts the floats with the same FloatToInt, so it draws to the very
    // corners these bounds are taken from.
    int const corners[8] = {FloatToInt(x1), FloatToInt(y1), FloatToInt(x2), FloatToInt(y2),
                            FloatToInt(x3), FloatToInt(y3), FloatToInt(x4), FloatToInt(y4)};
    return DrawGraph(
        draw, CornerBounds(corners),
        [&] {
            return PutBackEnds.putGraphQuadF(x1, y1, x2, y2, x3, y3, x4, y4, draw.graph, draw.blend, transFlag, extra);
        },
        [&] { return PutGraphQuadFSoft(x1, y1, x2, y2, x3, y3, x4, y4, draw.graph, transFlag); });
}

int PutGraphQuadF(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                  RESOURCE_HANDLE graph, int transFlag)
{
    return PutGraphQuadFCore(x1, y1, x2, y2, x3, y3, x4, y4, transFlag, 0, graph);
}

int PutGraphMirrored(int x, int y, RESOURCE_HANDLE graph, int transFlag)
{
    // Needed only for the size; the store and the blend graph are checked by PutGraphStretched. An
    // unknown handle gives -1 here even while drawing is off.
    GRAPH_RECORD const* record = GetGraphRecord(graph, 0);
    if (record == nullptr) {
        return -1;
    }
    // Passing the right edge first mirrors the picture: x 100 and width 64 stretch from 164 to
    // 100.
    return PutGraphStretched(SumClamped(x, record->width), y, x, SumClamped(y, record->height), graph, transFlag);
}

// Draws the whole graph shifted so that the source point lands on x, y, and lets the narrowed draw
// area cut away the rest. Both roads then need no source rectangle of their own.
int PutGraphPart(int x, int y, int srcX, int srcY, int width, int height, RESOURCE_HANDLE graph, int transFlag,
                 int turnFlag)
{
    if (width <= 0 || height <= 0) {
        return -1;
    }
    // The draw area narrows to the part for this one draw; the viewport stays.
    DRAW_SETTINGS& draw = Draw();
    // Copied by value, as the live settings are overwritten below and have to be put back exactly.
    platform::RECT const savedArea = draw.drawArea;
    RECT_F const savedAreaF = draw.drawAreaF;
    platform::RECT part{x, y, SumClamped(x, width), SumClamped(y, height)};
    // The part is cut to the area already in force, so a part draw cannot reach outside the
    // caller's draw area.
    ClipRectToRect(&part, savedArea);
    draw.drawArea = part;
    draw.drawAreaF = RECT_F{static_cast<float>(part.left), static_cast<float>(part.top),
                            static_cast<float>(part.right), static_cast<float>(part.bottom)};
    // The memory-image drawers are told their area separately; without this call the software road
    // would not be limited to the part.
    SetMemImgDrawArea(&part);

    // Stays -1 when a turned draw finds no graph. That case must not return early, because the
    // draw area still has to be restored.
    int result = -1;
    if (turnFlag == 0) {
        // With x 100, srcX 32 and width 16 the graph is drawn at 68, and the area from 100 to 116
        // shows its columns 32 to 47.
        result = PutGraph(SumClamped(x, -srcX), SumClamped(y, -srcY), graph, transFlag);
    } else if (GRAPH_RECORD const* record = GetGraphRecord(graph, 0)) {
        // Mirroring counts columns from the right, hence the different shift. For a graph 256 wide
        // with x 100, srcX 32 and width 16, the left edge is 100 + 32 + 16 - 256 = -108; column 32
        // then lands on 115 and column 47 on 100.
        result = PutGraphMirrored(SumClamped(SumClamped(x, srcX), width - record->width), SumClamped(y, -srcY), graph,
                                  transFlag);
    }

    // Runs whether the draw succeeded or not. All three copies of the area go back, or later draws
    // would stay cut to this part.
    draw.drawArea = savedArea;
    draw.drawAreaF = savedAreaF;
    SetMemImgDrawArea(&savedArea);
    return result;
}

int PutPolygonList(VTX2D_TEX1 const* vertices, int count, int primitive, RESOURCE_HANDLE graph, int transFlag)
{
    // An empty list counts as drawn, and its graph handle is not even looked at.
    if (count <= 0 || vertices == nullptr) {
        return 0;
    }
    GRAPH_RECORD* record = nullptr;
    // Without a graph the record stays null and is handed to the back end like that.
    if (graph != POLYGON_NO_GRAPH) {
        record = GetGraphRecord(graph, 0);
        if (record == nullptr || record->store == nullptr) {
            return -1;
        }
        // Done here because this draw does not pass through DrawGraph, which does it for the other
        // graph draws.
        if (record->movie != -1) {
            UpdateMovieGraphFrame(record->movie, 0);
        }
    }
    WaitIfInactive();
    // Only textures are drawn; untextured lists only in hardware mode.
    if (record != nullptr ? !IsTextureStore(record->store) : D3D9.hardwareMode == 0) {
        return 0;
    }
    // Comes after the road check, so a list that will not be drawn allocates nothing.
    if (GrowPolygonBuffer(count) != 0) {
        return -1;
    }
    // The caller's 28-byte vertices go out in the back end's 36-byte layout,
    // each colour channel times the bright colour and alpha times the blend
    // parameter when those change anything.
    DRAW_SETTINGS const& settings = Draw();
    std::uint32_t const bright = settings.brightColor & 0xFFFFFF;
    // Lets unchanged colours be copied whole. The blend parameter counts only while a blend mode
    // is set, and 255 leaves alpha as it is.
    bool const scaled = bright != 0xFFFFFF || (settings.blendMode != 0 && settings.blendParam < 255);
    // Indexed by byte position in the diffuse colour, lowest byte first, with alpha as the fourth.
    int const factors[4] = {static_cast<int>(bright & 0xFF), static_cast<int>(bright >> 8 & 0xFF),
                            static_cast<int>(bright >> 16 & 0xFF), settings.blendMode != 0 ? settings.blendParam : 255};
    for (int i = 0; i < count; ++i) {
        VTX2D_TEX1 const& in = vertices[i];
        std::uint32_t diffuse = in.diffuse;
        if (scaled) {
            // Cleared because the scaled channels are ORed in one by one.
            diffuse = 0;
            for (int channel = 0; channel < 4; ++channel) {
                int const value = static_cast<int>(in.diffuse >> (8 * channel) & 0xFF);
                // The factor picks the row of the table and the channel's value the column.
                diffuse |= static_cast<std::uint32_t>(MemImgBlendTables.scale[factors[channel]][value]) << (8 * channel);
            }
        }
        // The single texture coordinate pair fills both pairs of the wider layout.
        PolygonBuffer[i] = VTX2D_TEX2{in.x, in.y, in.z, in.rhw, diffuse, in.u, in.v, in.u, in.v};
    }
    // The vertices are not measured, so the whole draw area counts as touched.
    return Bracketed(SubtractEmulated(true), Draw().drawArea, [&] {
        return PutBackEnds.drawPrimitiveList(record, 0, PolygonBuffer, count, primitive, transFlag, 0, 0, 0);
    });
}

void ReleasePolygonListBuffer()
{
    // The pointer and the count are reset together; a count left behind would make
    // GrowPolygonBuffer accept a buffer that is gone.
    OV_FREE(PolygonBuffer);
    PolygonBuffer = nullptr;
    PolygonBufferCount = 0;
}

// ---------------------------------------------------------------- boxes

int PutFilledBox(int x1, int y1, int x2, int y2, std::uint32_t color)
{
    // The rectangle given to DrawBox serves the brackets only; the box itself is drawn from the
    // captured coordinates, and the colour goes to either road unchanged.
    return DrawBox(
        platform::RECT{x1, y1, x2, y2}, [&] { return PutBackEnds.fillBox(x1, y1, x2, y2, color); },
        [&] { return PutBoxFilledSoft(x1, y1, x2, y2, color); });
}

int PutFrameBox(int x1, int y1, int x2, int y2, std::uint32_t color)
{
    return DrawBox(
        platform::RECT{x1, y1, x2, y2}, [&] { return PutBackEnds.frameBox(x1, y1, x2, y2, color); },
        [&] { return PutBoxFrameSoft(x1, y1, x2, y2, color); });
}

int PutBox(int x1, int y1, int x2, int y2, std::uint32_t color, int fill)
{
    // Any nonzero fill counts as filled.
    return fill != 0 ? PutFilledBox(x1, y1, x2, y2, color) : PutFrameBox(x1, y1, x2, y2, color);
}

}  // namespace ovkit
