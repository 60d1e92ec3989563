// Draw settings: the blend mode, bright colour, alpha test, sampling mode,
// blend graph, fog and draw area that every draw reads. Each setter keeps the
// settings record, the software renderer's draw state and, on the hardware
// path, the device state cache and the 2D vertex colour in step. Also colour
// words of the screen's format and the colour formats by Direct3D format.
#include "OvGraphicsSettings.h"

#include <cstdarg>
#include <utility>

#include "OvGraphicsCamera.h"
#include "OvGraphicsDevice.h"
#include "OvGraphicsState.h"
#include "OvSystemBase.h"

namespace ovkit {

using namespace platform;


namespace {

// Keeps the drawing state in one shared record, reached through Draw(), and hands accepted changes
// to the renderers. A setter first turns away calls that change nothing or cannot be honoured,
// then stores the value, then forwards it. Blend parameter and bright colour meet in
// ComputeVertexDiffuse, whose result is cached in VertexDiffuseColor, so a setter that touches
// either must refresh that cache. The fog setters share SetFogValue, and the blend-graph entry
// points end in SetBlendGraphCore. Colour packing and unpacking share ScreenColorFormat, which on
// the hardware path reads a table built on first use.
constexpr int BLEND_MODE_LAST = 22;
constexpr std::uint32_t WHITE = 0xFFFFFF;

DRAW_SETTINGS& Draw() { return GraphicsBase.draw; }

bool HardwarePath() { return D3D9.hardwareMode != 0; }

int Clamp255(int value) { return value < 0 ? 0 : value > 255 ? 255 : value; }

void WaitUnlessAlwaysRun()
{
    if (IsAlwaysRun() == 0) {
        WaitWhileInactive();
    }
}

// The software path leaves VertexDiffuseColor alone; there the blend mode and bright colour reach
// the renderer through the SetMemImgDraw calls instead.
void RecomputeVertexDiffuse()
{
    if (HardwarePath()) {
        VertexDiffuseColor = ComputeVertexDiffuse();
    }
}

// Targets from -5 up to DRAW_SCREEN_BACK count as the screen; SetDrawAreaRect treats any other
// value as a graph handle and asks for that graph's size.
bool IsScreenTarget(int target) { return target <= DRAW_SCREEN_BACK && target >= -5; }

// The screen's colour format: the device's screen format or the memory screen's.
COLOR_FORMAT const* ScreenColorFormat()
{
    bool const bits16 = GetScreenColorBits() == 16;
    // Both formats asked for here have a row in FormatRows, so the lookup does not return null on
    // this path.
    if (HardwarePath()) {
        return GetColorFormatForD3DFormat(bits16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8);
    }
    return GetMemImgColorFormat(bits16 ? MEMIMG_COLOR_RGB565 : MEMIMG_COLOR_RGB32, 0, 0);
}

// The fog setters' rule: nothing to do when the value is stored, the force
// flag is off and the device, if used, already holds it.
template <typename STORE, typename WRITE>
int SetFogValue(bool stored, bool deviceHolds, STORE store, WRITE writeToDevice)
{
    // The device's own value matters only on the hardware path. A record that matches while the
    // device differs still goes through, which brings the device back in step.
    if (stored && StateCache.force == 0 && (!HardwarePath() || deviceHolds)) {
        return 0;
    }
    // Vertices already batched belong to the old fog, so they are flushed before the record or the
    // device changes.
    FlushVertexBatch();
    store();
    if (HardwarePath()) {
        writeToDevice();
    }
    return 0;
}

// A row describes its format in one of two ways: by a bit count and colour masks, with the last
// three fields 0, or by channel count, bits per channel and a float flag, with the bit count and
// masks 0.
struct FORMAT_ROW {
    D3DFORMAT format;
    int bits;
    std::uint32_t red;
    std::uint32_t green;
    std::uint32_t blue;
    std::uint32_t alpha;
    int channels;  // per-channel formats: channels, bits per channel, float
    int channelBits;
    int isFloat;
};

// Masks apply to the whole pixel word: in D3DFMT_R5G6B5, 0xF800 is the five bits 11 to 15, 0x7E0
// the six bits 5 to 10 and 0x1F the five bits 0 to 4. A new row needs no other change, as the row
// count is computed from the array.
constexpr FORMAT_ROW FormatRows[] = {
    {D3DFMT_R8G8B8, 24, 0xFF0000, 0xFF00, 0xFF, 0, 0, 0, 0},
    {D3DFMT_A8R8G8B8, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, 0, 0},
    {D3DFMT_X8R8G8B8, 32, 0xFF0000, 0xFF00, 0xFF, 0, 0, 0, 0},
    {D3DFMT_R5G6B5, 16, 0xF800, 0x7E0, 0x1F, 0, 0, 0, 0},
    {D3DFMT_X1R5G5B5, 16, 0x7C00, 0x3E0, 0x1F, 0, 0, 0, 0},
    {D3DFMT_A1R5G5B5, 16, 0x7C00, 0x3E0, 0x1F, 0x8000, 0, 0, 0},
    {D3DFMT_A4R4G4B4, 16, 0xF00, 0xF0, 0xF, 0xF000, 0, 0, 0},
    {D3DFMT_R3G3B2, 8, 0xE0, 0x1C, 0x3, 0, 0, 0, 0},
    {D3DFMT_A8R3G3B2, 16, 0xE0, 0x1C, 0x3, 0xFF00, 0, 0, 0},
    {D3DFMT_X4R4G4B4, 16, 0xF00, 0xF0, 0xF, 0, 0, 0, 0},
    {D3DFMT_A2B10G10R10, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000, 0, 0, 0},
    {D3DFMT_A8B8G8R8, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 0, 0, 0},
    {D3DFMT_X8B8G8R8, 32, 0xFF, 0xFF00, 0xFF0000, 0, 0, 0, 0},
    {D3DFMT_G16R16, 0, 0, 0, 0, 0, 2, 16, 0},
    {D3DFMT_A2R10G10B10, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000, 0, 0, 0},
    {D3DFMT_A16B16G16R16, 0, 0, 0, 0, 0, 4, 16, 0},
    {D3DFMT_L8, 0, 0, 0, 0, 0, 1, 8, 0},
    {D3DFMT_V8U8, 0, 0, 0, 0, 0, 2, 8, 0},
    {D3DFMT_L16, 0, 0, 0, 0, 0, 1, 16, 0},
    {D3DFMT_R16F, 0, 0, 0, 0, 0, 1, 16, 1},
    {D3DFMT_G16R16F, 0, 0, 0, 0, 0, 2, 16, 1},
    {D3DFMT_A16B16G16R16F, 0, 0, 0, 0, 0, 4, 16, 1},
    {D3DFMT_R32F, 0, 0, 0, 0, 0, 1, 32, 1},
    {D3DFMT_G32R32F, 0, 0, 0, 0, 0, 2, 32, 1},
    {D3DFMT_A32B32G32R32F, 0, 0, 0, 0, 0, 4, 32, 1},
};
constexpr int FORMAT_ROW_COUNT = static_cast<int>(sizeof FormatRows / sizeof FormatRows[0]);

// The formats worked out from FormatRows, index for index. GetColorFormatForD3DFormat searches the
// rows and returns the entry at the same index, so the two orders must stay equal.
struct FORMAT_TABLE {
    COLOR_FORMAT formats[FORMAT_ROW_COUNT];

    FORMAT_TABLE()
    {
        for (int i = 0; i < FORMAT_ROW_COUNT; ++i) {
            FORMAT_ROW const& row = FormatRows[i];
            SetupColorFormatFromMasks(&formats[i], row.bits, row.red, row.green, row.blue, row.alpha, row.channels,
                                      row.channelBits, row.isFloat);
        }
    }
};

}  // namespace

// ---------------------------------------------------------------- blend, bright colour, alpha test, sampling

std::uint32_t ComputeVertexDiffuse()
{
    DRAW_SETTINGS const& draw = Draw();
    // Mode 0 ignores the stored parameter and draws opaque. With another mode, parameter 128 and
    // bright colour 0xFF8040, the result is 0x80FF8040.
    auto const alpha = static_cast<std::uint32_t>(draw.blendMode != 0 ? draw.blendParam : 255);
    return alpha << 24 | (draw.brightColor & WHITE);
}

// Returns 0 without storing anything while drawing is disabled, even for an unknown mode, because
// that test comes before the range check.
int SetBlendModeParam(int mode, int param)
{
    DRAW_SETTINGS& draw = Draw();
    if (draw.drawingDisabled != 0) {
        return 0;
    }
    // An unknown mode would index the blend-state table out of range.
    if (mode < 0 || mode > BLEND_MODE_LAST) {
        return -1;
    }
    // Compared as passed: a parameter above 255 never equals the stored one.
    if (mode == draw.blendMode && param == draw.blendParam) {
        return 0;
    }
    WaitUnlessAlwaysRun();
    // Only a new mode marks the draw state as changed. A new parameter alone travels in the vertex
    // alpha and in the software renderer's blend setting.
    if (mode != draw.blendMode) {
        draw.blendMode = mode;
        StateCache.drawStateChanged = 1;
    }
    draw.blendParam = Clamp255(param);
    SetMemImgDrawBlendMode(draw.blendMode, draw.blendParam);
    RecomputeVertexDiffuse();
    return 0;
}

// Components are compared before clamping, so red 300 never matches a stored 255; the call goes on
// and stores 255 again.
int SetBrightColor(int red, int green, int blue)
{
    DRAW_SETTINGS& draw = Draw();
    std::uint32_t const stored = draw.brightColor;
    if (red == static_cast<int>(stored >> 16 & 0xFF) && green == static_cast<int>(stored >> 8 & 0xFF) &&
        blue == static_cast<int>(stored & 0xFF)) {
        return 0;
    }
    std::uint32_t const word = static_cast<std::uint32_t>(Clamp255(red)) << 16 |
                               static_cast<std::uint32_t>(Clamp255(green)) << 8 |
                               static_cast<std::uint32_t>(Clamp255(blue));
    draw.brightColor = word;
    SetMemImgDrawBright(static_cast<int>(word));
    // Only white against a colour changes how a draw is prepared.
    if (((stored & WHITE) == WHITE) != (word == WHITE)) {
        StateCache.drawStateChanged = 1;
    }
    RecomputeVertexDiffuse();
    return 0;
}

// Takes the bright colour as one 0xRRGGBB word. The top byte is dropped before the comparison, so
// words that differ only there count as equal. Unlike SetBrightColor, any real change marks the
// draw state.
void SetDrawBrightWord(std::uint32_t word)
{
    DRAW_SETTINGS& draw = Draw();
    word &= WHITE;
    if (word == (draw.brightColor & WHITE)) {
        return;
    }
    draw.brightColor = word;
    SetMemImgDrawBright(static_cast<int>(word));
    StateCache.drawStateChanged = 1;
    RecomputeVertexDiffuse();
}

// The reference is compared as passed but stored clamped to 0 to 255, so repeating a call with 300
// does the work again each time.
int SetAlphaTestMode(int mode, int reference)
{
    DRAW_SETTINGS& draw = Draw();
    if (draw.drawingDisabled != 0 || (mode == draw.alphaTestMode && reference == draw.alphaTestRef)) {
        return 0;
    }
    WaitUnlessAlwaysRun();
    draw.alphaTestMode = mode;
    draw.alphaTestRef = Clamp255(reference);
    StateCache.drawStateChanged = 1;
    RecomputeVertexDiffuse();
    return 0;
}

// Accepts modes 0 to 2. On the software path the mode is only recorded and the draw state marked;
// the device filter is set on the hardware path alone.
int SetDrawModeFilter(int mode)
{
    DRAW_SETTINGS& draw = Draw();
    if (draw.drawingDisabled != 0 || mode == draw.drawMode) {
        return 0;
    }
    if (mode < 0 || mode > 2) {
        return -1;
    }
    draw.drawMode = mode;
    StateCache.drawStateChanged = 1;
    if (HardwarePath()) {
        SetDeviceFilterMode(mode);
    }
    return 0;
}

// ---------------------------------------------------------------- blend graph

int SetBlendGraphCore(RESOURCE_HANDLE handle, int kind, int const* params)
{
    DRAW_SETTINGS& draw = Draw();
    BLEND_GRAPH_SOURCE source{};
    if (handle > 0) {
        if (GetBlendGraphSource(handle, &source) != 0) {
            return -1;
        }
        draw.blendGraph = handle;
    } else {
        // source stays zeroed here, so its texture is null and the hardware path falls through to
        // the clearing code at the end.
        draw.blendGraph = -1;
    }
    WaitUnlessAlwaysRun();

    // Stands in for null params, so the kind branches can read both entries without testing the
    // pointer.
    int const none[2] = {0, 0};
    if (params == nullptr) {
        params = none;
    }
    int kindParams[2] = {0, 0};
    bool const withGraph = draw.blendGraph > 0;
    if (withGraph && kind == 0) {
        kindParams[0] = Clamp255(params[0]);
    } else if (withGraph && kind == 1) {
        draw.blendBorder = Clamp255(params[0]);
        draw.blendRange = Clamp255(params[1]);
        kindParams[0] = draw.blendBorder;
        kindParams[1] = draw.blendRange;
        if (!HardwarePath()) {
            BuildMemImgBlendFactorTable(draw.blendBorder, draw.blendRange);
        }
    }

    if (!HardwarePath()) {
        SoftwarePath.blendImage = withGraph ? source.memImg : nullptr;
        return 0;
    }
    if (IsDeviceCreated() == 0) {
        return -1;
    }
    // A graph without a hardware texture cannot be blended on this path, so it ends like a clear:
    // the record goes back to -1, the device texture is unset and the result is 0.
    if (withGraph && source.texture != nullptr) {
        SetDeviceBlendTexture(source.texture, source.textureWidth, source.textureHeight);
        SetDeviceBlendGraphKind(kindParams, kind);
        return 0;
    }
    draw.blendGraph = -1;
    SetDeviceBlendTexture(nullptr, 0, 0);
    return 0;
}

int SetBlendGraphParams(RESOURCE_HANDLE handle, int kind, ...)
{
    int params[2] = {0, 0};
    // The kind alone decides how many arguments are read. Reading one the caller did not pass, or
    // one that is not an int, is undefined behaviour, so call and kind must agree.
    int const count = kind == 0 ? 1 : kind == 1 ? 2 : 0;
    va_list args;
    va_start(args, kind);
    for (int i = 0; i < count; ++i) {
        params[i] = va_arg(args, int);
    }
    va_end(args);
    return SetBlendGraphCore(handle, kind, params);
}

int SetBlendGraphBorder(RESOURCE_HANDLE handle, int border, int range)
{
    return SetBlendGraphParams(handle, 1, border, range);
}

// ---------------------------------------------------------------- fog

int SetFogMode(int mode)
{
    return SetFogValue(mode == Draw().fogMode, mode == StateCache.fogMode, [mode] { Draw().fogMode = mode; },
                       [mode] { SetDeviceFogMode(mode); });
}

// Components wrap instead of clamping: 256 becomes 0, unlike in SetBrightColor. The top byte is
// fixed at 0xFF, so (255, 128, 0) gives 0xFFFF8000.
int SetFogColor(int red, int green, int blue)
{
    std::uint32_t const color = 0xFF000000u | static_cast<std::uint32_t>(red & 0xFF) << 16 |
                                static_cast<std::uint32_t>(green & 0xFF) << 8 | static_cast<std::uint32_t>(blue & 0xFF);
    return SetFogValue(color == Draw().fogColor, color == StateCache.fogColor, [color] { Draw().fogColor = color; },
                       [color] { SetDeviceFogColor(color); });
}

// Start and end are treated as a pair: if either differs, both are stored and sent. The comparison
// is exact, without tolerance.
int SetFogStartEnd(float start, float end)
{
    return SetFogValue(
        start == Draw().fogStart && end == Draw().fogEnd, start == StateCache.fogStart && end == StateCache.fogEnd,
        [start, end] {
            Draw().fogStart = start;
            Draw().fogEnd = end;
        },
        [start, end] { SetDeviceFogRange(start, end); });
}

// ---------------------------------------------------------------- draw area

int SetDrawAreaRect(int x1, int y1, int x2, int y2)
{
    DRAW_SETTINGS& draw = Draw();
    if (draw.drawingDisabled != 0) {
        return 0;
    }
    EndDeferredMaskedDraw();

    // The target first: a refused area is kept nowhere, not even as the request.
    int const target = GraphicsBase.drawTarget;
    int width = 0;
    int height = 0;
    if (IsScreenTarget(target)) {
        QueryScreenSize(&width, &height, nullptr);
    } else if (QueryGraphSize(target, &width, &height) != 0) {
        return -1;
    }
    // Keeps the corners as the caller gave them, before order() swaps and clamps the parameters in
    // place.
    Screen.drawAreaRequest = platform::RECT{x1, y1, x2, y2};

    // Swapping comes before clamping. On a target 640 wide, x1 = 700 and x2 = -20 become -20 and
    // 700, then 0 and 640.
    auto order = [](int& low, int& high, int limit) {
        if (low > high) {
            std::swap(low, high);
        }
        low = low < 0 ? 0 : low > limit ? limit : low;
        high = high < 0 ? 0 : high > limit ? limit : high;
    };
    order(x1, x2, width);
    order(y1, y2, height);
    draw.drawArea = platform::RECT{x1, y1, x2, y2};
    draw.drawAreaF = RECT_F{static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                            static_cast<float>(y2)};
    SetMemImgDrawArea(&draw.drawArea);

    // An area wholly off the target collapses to this case: 700 to 900 on a width of 640 clamps to
    // 640 and 640. The flag records that nothing can be drawn, and the device keeps its old
    // viewport rather than getting one of zero size.
    if (x1 == x2 || y1 == y2) {
        draw.emptyArea = 1;
        return 0;
    }
    draw.emptyArea = 0;
    if (!HardwarePath()) {
        return 0;
    }
    if (IsDeviceCreated() == 0) {
        return -1;
    }
    SetDeviceViewport(D3DVIEWPORT9{static_cast<DWORD>(x1), static_cast<DWORD>(y1), static_cast<DWORD>(x2 - x1),
                                   static_cast<DWORD>(y2 - y1), 0.0f, 1.0f});
    SetDeviceScissorRect(draw.drawArea);
    return SetDrawAreaViewport(draw.drawArea);
}

// ---------------------------------------------------------------- colours

std::uint32_t PackColorCode(int red, int green, int blue)
{
    COLOR_FORMAT const* format = ScreenColorFormat();
    auto channel = [](int value, int width, int shift) {
        auto const byte = static_cast<std::uint32_t>(value & 0xFF);
        return (width >= 8 ? byte << (width - 8) : byte >> (8 - width)) << shift;
    };
    return channel(red, format->redWidth, format->redShift) + channel(green, format->greenWidth, format->greenShift) +
           channel(blue, format->blueWidth, format->blueShift) + format->spareMask;
}

// Scales each channel back to 0 to 255, rounding down, so narrow formats do not return the packed
// value exactly: red 200 packed to 25 in five bits comes back as 25 * 255 / 31 = 205. Null outputs
// are skipped.
int UnpackColorCode(std::uint32_t word, int* red, int* green, int* blue)
{
    COLOR_FORMAT const* format = ScreenColorFormat();
    auto channel = [word](std::uint32_t mask, int shift, int width) {
        // A channel with no bits would make the divisor below (1 << 0) - 1 = 0.
        if (width == 0) {
            return 0;
        }
        // 64 bits leave room for the multiplication by 255 and for a channel up to 32 bits wide.
        auto const value = static_cast<std::int64_t>((word & mask) >> shift);
        return static_cast<int>(value * 255 / ((std::int64_t{1} << width) - 1));
    };
    int const r = channel(format->redMask, format->redShift, format->redWidth);
    int const g = channel(format->greenMask, format->greenShift, format->greenWidth);
    int const b = channel(format->blueMask, format->blueShift, format->blueWidth);
    if (red != nullptr) {
        *red = r;
    }
    if (green != nullptr) {
        *green = g;
    }
    if (blue != nullptr) {
        *blue = b;
    }
    return 0;
}

// Writes through color, which must not be null, and returns a copy so the call can also be used
// inside an expression.
COLOR_F MakeColorF(COLOR_F* color, float red, float green, float blue, float alpha)
{
    *color = COLOR_F{red, green, blue, alpha};
    return *color;
}

COLOR_FORMAT const* GetColorFormatForD3DFormat(int format)
{
    // Built once, on the first call. The returned pointers refer into this table, so they stay
    // valid until the program's static objects are destroyed and must not be freed.
    static FORMAT_TABLE const table;
    for (int i = 0; i < FORMAT_ROW_COUNT; ++i) {
        if (FormatRows[i].format == static_cast<D3DFORMAT>(format)) {
            return &table.formats[i];
        }
    }
    return nullptr;
}

}  // namespace ovkit
