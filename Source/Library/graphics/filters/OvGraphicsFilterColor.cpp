// The colour filters: monochrome, bright clip, hue/saturation/brightness,
// invert, level, two-colour, gradient map and the two alpha conversions. The
// CPU roads define the results; the filter shaders reproduce them from the
// constants made here.
#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "OvGraphicsFilter.h"
#include "OvGraphicsGraph.h"
#include "OvGraphicsLoad.h"
#include "OvHandle.h"
#include "OvString.h"

namespace ovkit {

namespace {

// Brightness with 12 fractional bits; the weights sum to 4094, so white gives 254.
inline int Luminance(std::uint32_t pixel)
{
    // Blue sits in the low byte, then green, red and alpha. The sum is not shifted back here:
    // callers either shift right by 12 or compare it with a threshold that was scaled by 4096 as
    // well.
    int const b = static_cast<int>(pixel & 0xFF);
    int const g = static_cast<int>(pixel >> 8 & 0xFF);
    int const r = static_cast<int>(pixel >> 16 & 0xFF);
    return 2404 * g + 1224 * r + 466 * b;
}

// The channels are not masked, so r, g and b must already lie in 0-255. A larger or negative value
// would spill into the neighbouring channels and the alpha.
inline std::uint32_t PackPixel(int r, int g, int b, std::uint32_t alpha)
{
    return alpha << 24 | static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 |
           static_cast<std::uint32_t>(b);
}

// The guard in front of the pixel loops: both images must be present and at least as large as the
// context's area. An area of width or height 0 passes, so the loops then do nothing and report
// success.
bool ImagesHeld(FILTER_CONTEXT const* context)
{
    if (context == nullptr || context->sourceImage.pixels == nullptr || context->destImage.pixels == nullptr) {
        return false;
    }
    return context->width >= 0 && context->height >= 0 && context->sourceImage.width >= context->width &&
           context->sourceImage.height >= context->height && context->destImage.width >= context->width &&
           context->destImage.height >= context->height;
}

// The pitch counts bytes, so the pointer moves as bytes before it becomes a pixel pointer. The
// product is made in ptrdiff_t, so a tall image with a long pitch does not overflow an int on
// 64-bit builds.
std::uint32_t const* SourceRow(FILTER_CONTEXT const* context, int y)
{
    return reinterpret_cast<std::uint32_t const*>(static_cast<unsigned char const*>(context->sourceImage.pixels) +
                                                  static_cast<std::ptrdiff_t>(y) * context->sourceImage.pitch);
}

std::uint32_t* DestRow(FILTER_CONTEXT* context, int y)
{
    return reinterpret_cast<std::uint32_t*>(static_cast<unsigned char*>(context->destImage.pixels) +
                                            static_cast<std::ptrdiff_t>(y) * context->destImage.pitch);
}

// Runs `map` (source pixel -> destination pixel) over the context's images.
template <typename Map>
int MapPixels(FILTER_CONTEXT* context, Map map)
{
    if (!ImagesHeld(context)) {
        return -1;
    }
    int const width = context->width;
    for (int y = 0; y < context->height; ++y) {
        std::uint32_t const* src = SourceRow(context, y);
        std::uint32_t* dest = DestRow(context, y);
        for (int x = 0; x < width; ++x) {
            // The source pixel is read before the same position is written, so the filter may run
            // in place when both images are the same memory with the same pitch.
            dest[x] = map(src[x]);
        }
    }
    return 0;
}

// Maps the three colour channels through one 256-entry table, keeping alpha.
int MapChannels(FILTER_CONTEXT* context, std::uint8_t const table[256])
{
    // The lambda captures a pointer, not the 256 entries. That is enough for a table on the
    // caller's stack, because MapPixels has finished with it before it returns.
    return MapPixels(context, [table](std::uint32_t p) {
        return (p & 0xFF000000u) | static_cast<std::uint32_t>(table[p >> 16 & 0xFF]) << 16 |
               static_cast<std::uint32_t>(table[p >> 8 & 0xFF]) << 8 | table[p & 0xFF];
    });
}

// A colour of four floats 0-1 as a pixel: each times 255 truncated, clamped to 0-255.
std::uint32_t ColorPixel(float const* rgba)
{
    // The order is red, green, blue, alpha, and fractions are cut off: 0.5 gives 127.5 and is
    // stored as 127.
    int c[4];
    for (int i = 0; i < 4; ++i) {
        // Clamped as floats: a colour far out of range does not fit an int.
        c[i] = static_cast<int>(std::clamp(rgba[i] * 255.0f, 0.0f, 255.0f));
    }
    return PackPixel(c[0], c[1], c[2], static_cast<std::uint32_t>(c[3]));
}

void SetConstant(float constant[4], float x, float y, float z, float w)
{
    constant[0] = x;
    constant[1] = y;
    constant[2] = z;
    constant[3] = w;
}

// The colour offsets of a Cb, Cr shift: red, green, blue.
void MonoOffsets(MONO_FILTER_PARAM const& p, float offsets[3])
{
    // FilterMonoCpu and MonoFilterConstants both take their offsets from here, so a change reaches
    // both roads. The offsets are fractions of full scale: a cr of 0.5 raises red by 0.701.
    offsets[0] = 1.402f * p.cr;
    offsets[1] = 0.34414f * p.cb - 0.71414f * p.cr;
    offsets[2] = 1.772f * p.cb;
}

struct LEVEL_GAMMA_CACHE {
    float gamma = -10000000.0f;
    int table[256] = {};
};
LEVEL_GAMMA_CACHE LevelGammaCache;

// The level's lookup graph for the shader road: 256 x 1, the gamma table in
// every byte. Deleting the graph sets the handle back to -1.
struct LEVEL_LOOKUP_GRAPH {
    std::int32_t handle = -1;
    // The gamma whose table the graph holds now. It is tracked apart from the CPU cache because
    // the graph can be deleted, or a transfer can fail, while that cache stays valid.
    float gamma = -10000000.0f;
};
LEVEL_LOOKUP_GRAPH LevelLookup;

}  // namespace

// ---------------------------------------------------------------- parameters

MONO_FILTER_PARAM NormalizeMonoParam(float cb, float cr)
{
    // The input is a percentage from -100 to 100, and 100 / 200 gives the limit 0.5. Anything
    // beyond is held there: 300 would give 1.5 and becomes 0.5.
    return {std::clamp(cb / 200.0f, -0.5f, 0.5f), std::clamp(cr / 200.0f, -0.5f, 0.5f)};
}

BRIGHT_CLIP_FILTER_PARAM NormalizeBrightClipParam(float border)
{
    return {std::clamp(border / 255.0f, 0.0f, 1.0f)};
}

HSB_FILTER_PARAM NormalizeHsbParam(int hueKind, float hue, float saturation, float brightness)
{
    HSB_FILTER_PARAM p;
    // With kind 0 the hue is a shift of -180 to 180 degrees; with any other kind it is an angle of
    // 0 to 360. FilterHsbCpu wraps the hue only once, which is enough because of these limits.
    p.hue = hueKind != 0 ? std::clamp(hue / 360.0f, 0.0f, 1.0f) : std::clamp(hue / 360.0f, -0.5f, 0.5f);
    p.saturation = std::clamp(saturation / 100.0f, -1.0f, 1.0f);
    if (p.saturation > 0.0f) {
        // Raising saturation gets a wider range than lowering it. An input of 100 becomes 5.0,
        // which FilterHsbCpu turns into a factor of 1536 / 256, six times the original, while -100
        // becomes a factor of 0.
        p.saturation *= 5.0f;
    }
    // Beyond +-1 the channels would leave 0-255 and the saturation divisor could reach 0.
    p.brightness = std::clamp(brightness / 100.0f, -1.0f, 1.0f);
    return p;
}

LEVEL_FILTER_PARAM NormalizeLevelParam(float minimum, float maximum, float gamma, float outMinimum, float outMaximum)
{
    LEVEL_FILTER_PARAM p;
    p.minimum = std::clamp(minimum / 255.0f, 0.0f, 1.0f);
    p.maximum = std::clamp(maximum / 255.0f, 0.0f, 1.0f);
    p.outMinimum = std::clamp(outMinimum / 255.0f, 0.0f, 1.0f);
    p.outMaximum = std::clamp(outMaximum / 255.0f, 0.0f, 1.0f);
    // The floor keeps 1 / gamma finite in MakeLevelGammaTable; a gamma of 0 or below is raised to
    // 0.001 too.
    p.gamma = gamma < 0.001f ? 0.001f : gamma;
    // Crossed bounds collapse onto the upper one, so an input range of 200 to 100 becomes 100 to
    // 100. The range can therefore be empty but not negative, and both roads treat an empty range
    // as a step.
    if (p.minimum > p.maximum) {
        p.minimum = p.maximum;
    }
    if (p.outMinimum > p.outMaximum) {
        p.outMinimum = p.outMaximum;
    }
    return p;
}

// ---------------------------------------------------------------- shader constants

int MonoFilterConstants(MONO_FILTER_PARAM const& param, float constants[2][4])
{
    // Like the other functions that fill constants, this returns the number of four-float rows
    // written. The order of the rows is a contract with the shader and must change together with
    // it.
    float offsets[3];
    MonoOffsets(param, offsets);
    SetConstant(constants[0], 0.299f, 0.587f, 0.114f, 0.0f);
    SetConstant(constants[1], offsets[0], offsets[1], offsets[2], 0.0f);
    return 2;
}

int BrightClipFilterConstants(BRIGHT_CLIP_FILTER_PARAM const& param, float const* fillColor, float constants[3][4])
{
    float const b = param.border;
    SetConstant(constants[0], b, b, b, b);
    SetConstant(constants[1], 0.299f, 0.587f, 0.114f, 0.0f);
    if (fillColor != nullptr) {
        SetConstant(constants[2], fillColor[0], fillColor[1], fillColor[2], fillColor[3]);
    } else {
        // The third row is written without a fill colour too, so the caller's array holds no
        // uninitialised floats among the three rows reported.
        SetConstant(constants[2], 0.0f, 0.0f, 0.0f, 0.0f);
    }
    return 3;
}

int HsbFilterConstants(HSB_FILTER_PARAM const& param, float constants[3][4])
{
    // The hue is given in sixths of the colour circle: 120 degrees is 1/3 and becomes 2.0. The CPU
    // road uses the same sixths with 256 steps in each.
    SetConstant(constants[0], 6.0f * param.hue, param.saturation, param.brightness, 0.0f);
    SetConstant(constants[1], 0.5f, 0.5f, 0.5f, 0.5f);
    SetConstant(constants[2], 1.0f, 1.0f, 1.0f, 1.0f);
    return 3;
}

int LevelFilterConstants(LEVEL_FILTER_PARAM const& param, float constants[1][4])
{
    // An empty input range is a step at its lower bound: any scale that carries
    // one 8-bit step past the table's end does.
    float const span = param.maximum - param.minimum;
    float const scale = span > 0.0f ? 1.0f / span : 65536.0f;
    SetConstant(constants[0], param.minimum, scale, param.outMinimum, param.outMaximum);
    return 1;
}

int TwoColorFilterConstants(float threshold, float const* color1, float const* color2, float constants[3][4])
{
    // The threshold shares a row with the three luminance weights and is brought from 0-255 to the
    // 0-1 range of shader colours. Both colour pointers are read without a test, so each must
    // point at four floats.
    SetConstant(constants[0], 0.299f, 0.587f, 0.114f, threshold / 255.0f);
    SetConstant(constants[1], color1[0], color1[1], color1[2], color1[3]);
    SetConstant(constants[2], color2[0], color2[1], color2[2], color2[3]);
    return 3;
}

int GradientMapFilterConstants(float constants[1][4])
{
    SetConstant(constants[0], 0.299f, 0.587f, 0.114f, 0.0f);
    return 1;
}

char const* BrightClipShaderName(int compareKind, int fillFlag)
{
    static char const* const names[4] = {"BrightClipLess.pso", "BrightClipFillLess.pso", "BrightClipGreater.pso",
                                         "BrightClipFillGreater.pso"};
    if (compareKind != 2 && compareKind != 5) {
        return nullptr;
    }
    // The comparison picks the pair and the fill flag the entry within it: kind 5 with fill flag 1
    // gives 2 * 1 + 1 = 3, the last name. Other kinds were turned away above, so the index stays
    // within 0-3.
    return names[2 * (compareKind == 5 ? 1 : 0) + (fillFlag == 1 ? 1 : 0)];
}

char const* HsbShaderName(int hueKind, int pass)
{
    // Kind 1 does its work in one shader whatever the pass. The other kinds convert to HSB in pass
    // 0 and back in the next, which has to agree with the dispatcher's PassCount.
    if (hueKind == 1) {
        return "Hsb_HSB_HLOCK.pso";
    }
    return pass == 0 ? "Hsb_RGB_TO_HSB.pso" : "Hsb_HSB_TO_RGB.pso";
}

char const* GradientMapShaderName(int reverseFlag)
{
    return reverseFlag != 0 ? "GradientMapRev.pso" : "GradientMap.pso";
}

// ---------------------------------------------------------------- level gamma table

void MakeLevelGammaTable(float gamma, int table[256])
{
    for (int i = 0; i < 256; ++i) {
        // The curve is (i / 255) ^ (1 / gamma), so a gamma above 1 brightens the middle: gamma 2
        // takes entry 64 to about 127.7, stored as 127. The gamma must not be 0;
        // NormalizeLevelParam sees to that for the level filter.
        float const v = PowF(static_cast<float>(i) / 255.0f, 1.0f / gamma) * 255.0f;
        table[i] = v > 255.0f ? 255 : static_cast<int>(v);
    }
}

int const* LevelGammaTableCached(float gamma)
{
    // Gammas within 0.0001 of the stored one share its table. The returned pointer leads into the
    // cache itself, so its contents change at the next call with a different gamma.
    if (AbsF(LevelGammaCache.gamma - gamma) > 0.0001f) {
        MakeLevelGammaTable(gamma, LevelGammaCache.table);
        LevelGammaCache.gamma = gamma;
    }
    return LevelGammaCache.table;
}

int PrepareLevelLookupGraph(float gamma)
{
    // Remembers that the graph was created in this call. A new graph holds no table yet, so it
    // must be filled whatever gamma is recorded.
    bool made = false;
    if (LevelLookup.handle == -1) {
        GRAPH_CREATE_PARAM param;
        InitGraphCreateParam(&param, 32, 0, 0);
        RESOURCE_HANDLE const handle = CreateScreenGraphCore(&param, 256, 1, 0, 0, 0);
        if (handle == -1) {
            return -1;
        }
        LevelLookup.handle = handle;
        // The address of the stored handle is registered, so LevelLookup has to stay where it is
        // for as long as the graph lives.
        SetHandleDeleteNotify(handle, &LevelLookup.handle);
        // The graph before this one may have been deleted with its gamma still recorded. Without
        // the reset, a failed fill below would leave the next call believing that the new graph
        // already holds that table.
        LevelLookup.gamma = -10000000.0f;
        made = true;
    }
    if (!made && AbsF(LevelLookup.gamma - gamma) <= 0.0001f) {
        return LevelLookup.handle;
    }
    BASE_IMAGE image;
    if (CreateXrgb8BaseImage(256, 1, &image) != 0) {
        // Without a work image the graph is still returned, with whatever it held before. The
        // recorded gamma is left alone, so the next call for this gamma tries again.
        return LevelLookup.handle;
    }
    int table[256];
    MakeLevelGammaTable(gamma, table);
    auto* pixels = static_cast<std::uint32_t*>(image.pixels);
    for (int i = 0; i < 256; ++i) {
        // The multiplication copies one byte into all four: 0x7F becomes 0x7F7F7F7F. Entries lie
        // in 0-255, so nothing carries from one byte into the next.
        pixels[i] = static_cast<std::uint32_t>(table[i]) * 0x01010101u;
    }
    if (CreateGraphFromBitmapCore(&image, nullptr, 0, 0, LevelLookup.handle, 0, 0) == 0) {
        int noRestoreData = 0;
        GetDrawSettingWord32(&noRestoreData);
        SetKeptGraphSource(&noRestoreData, LevelLookup.handle, nullptr, nullptr, 0, nullptr, 0, &image, nullptr, 0, -1,
                           0);
        // Cached only once stored: after a failed transfer the next call tries again.
        LevelLookup.gamma = gamma;
    }
    // Reached whether or not the transfer worked, so the work image is released in both cases.
    ReleaseBaseImage(&image);
    return LevelLookup.handle;
}

// ---------------------------------------------------------------- CPU roads

int FilterMonoCpu(FILTER_CONTEXT* context, float cb, float cr)
{
    MONO_FILTER_PARAM const p = NormalizeMonoParam(cb, cr);
    float offsets[3];
    MonoOffsets(p, offsets);
    int off[3];
    for (int i = 0; i < 3; ++i) {
        // The offsets get the same 12 fractional bits as Luminance, so the two can be added
        // directly. A cr of 100 gives a red offset of 0.701 * 255 * 4096, about 732180.
        off[i] = static_cast<int>(offsets[i] * 255.0f * 4096.0f);
    }
    return MapPixels(context, [off](std::uint32_t p) {
        int const y = Luminance(p);
        // The clamp comes after the shift because the sum can leave the range on either side. With
        // that red offset a grey of 50 gives (204700 + 732180) >> 12 = 228, while a grey of 100
        // would give 278 and is held at 255.
        int const r = std::clamp((y + off[0]) >> 12, 0, 255);
        int const g = std::clamp((y + off[1]) >> 12, 0, 255);
        int const b = std::clamp((y + off[2]) >> 12, 0, 255);
        return PackPixel(r, g, b, p >> 24);
    });
}

int FilterBrightClipCpu(float const* fillColor, FILTER_CONTEXT* context, int compareKind, float border, int fillFlag)
{
    // Kind 2 clips what is darker than the border, kind 5 what is brighter. The images are tested
    // here as well as in MapPixels, because the road without fill runs its own loop.
    if ((compareKind != 2 && compareKind != 5) || (fillFlag == 1 && fillColor == nullptr) || !ImagesHeld(context)) {
        return -1;
    }
    // The border is compared in Luminance's scale, so no pixel needs a shift and the fractional
    // bits take part in the comparison.
    int const threshold = static_cast<int>(NormalizeBrightClipParam(border).border * 255.0f * 4096.0f);
    bool const greater = compareKind == 5;
    if (fillFlag != 0) {
        float const none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        // A missing colour gets this far only with a fill flag other than 0 and 1; the clipped
        // pixels then become 0 in all four channels.
        float const* const fc = fillColor != nullptr ? fillColor : none;
        std::uint32_t const fill =
            PackPixel(static_cast<int>(fc[0] * 255.0f), static_cast<int>(fc[1] * 255.0f),
                      static_cast<int>(fc[2] * 255.0f), static_cast<std::uint32_t>(static_cast<int>(fc[3] * 255.0f)));
        return MapPixels(context, [=](std::uint32_t p) {
            int const y = Luminance(p);
            return (greater ? y > threshold : y < threshold) ? fill : p;
        });
    }
    // Without fill the clipped side is left as the destination holds it.
    for (int y = 0; y < context->height; ++y) {
        std::uint32_t const* src = SourceRow(context, y);
        std::uint32_t* dest = DestRow(context, y);
        for (int x = 0; x < context->width; ++x) {
            int const lum = Luminance(src[x]);
            // These tests are the exact opposites of those in the fill road, so a pixel right at
            // the threshold counts as kept in both.
            if (greater ? lum <= threshold : lum >= threshold) {
                dest[x] = src[x];
            }
        }
    }
    return 0;
}

int FilterHsbCpu(int hueKind, FILTER_CONTEXT* context, float hue, float saturation, float brightness)
{
    HSB_FILTER_PARAM const p = NormalizeHsbParam(hueKind, hue, saturation, brightness);
    // The circle has 1536 steps, 256 for each sixth: 120 degrees gives 512 and -180 degrees gives
    // -768.
    int const hueShift = static_cast<int>(6.0f * p.hue * 256.0f);
    // A factor of 256 leaves saturation as it is; the range runs from 0 (grey) to 1536.
    int const satFactor = static_cast<int>(p.saturation * 256.0f + 256.0f);
    int const bright = static_cast<int>(p.brightness * 256.0f);
    // 360 degrees gives 1536, which would index a seventh row of the pure colour table, so it
    // wraps to 0.
    int const lockedHue = hueShift >= 1536 ? hueShift - 1536 : hueShift;

    // Brightness depends on the channel alone.
    std::uint8_t brightTable[256];
    for (int c = 0; c < 256; ++c) {
        // Darkening scales towards 0 and brightening moves towards 255, so neither leaves the
        // byte. For c = 100, a setting of -50 gives 100 * 128 >> 8 = 50 and +50 gives 100 + (155 *
        // 128 >> 8) = 177.
        brightTable[c] = static_cast<std::uint8_t>(bright <= 0 ? c * (bright + 256) >> 8 : c + ((255 - c) * bright >> 8));
    }

    // The hue kind picks one of two loops, so the pixel loop does not test it.
    auto const hsb = [=](auto lockedKind, std::uint32_t px) {
        // Only the type of the argument matters: the choice is made at compile time, and each call
        // below gets its own version of the body.
        constexpr bool locked = decltype(lockedKind)::value;
        int const b0 = brightTable[px & 0xFF];
        int const g0 = brightTable[px >> 8 & 0xFF];
        int const r0 = brightTable[px >> 16 & 0xFF];
        int const mx = std::max(r0, std::max(g0, b0));
        int const mn = std::min(r0, std::min(g0, b0));
        int const n = mx + mn;
        int const light = n >> 1;
        int const d = mx - mn;

        int sat = 0;
        int h = lockedHue;
        if (d != 0) {
            // The divisor cannot be 0. In the dark half n is at least d, which is not 0 here; in
            // the light half unequal channels keep n at 509 or less, so 512 - n is at least 3. The
            // result stays within 0-256.
            sat = (d << 8) / (light > 128 ? 512 - n : n);
        }
        if constexpr (!locked) {
            h = 0;
            if (d != 0) {
                int const r = ((mx - r0) << 8) / d;
                int const g = ((mx - g0) << 8) / d;
                int const b = ((mx - b0) << 8) / d;
                // The largest channel sets the base (red 0, green 512, blue 1024) and the other
                // two the distance from it. For red 255, green 128, blue 0 the terms are r = 0, g
                // = 127, b = 256, so h = 129, about halfway through the first sixth.
                h = r0 == mx ? b - g : g0 == mx ? r - b + 512 : g - r + 1024;
                if (h < 0) {
                    h += 1536;
                }
            }
            h += hueShift;
            // One turn is enough: h is at most 1535 before the shift, and the shift lies between
            // -768 and 1536. Afterwards h >> 8 is a valid row, 0-5.
            if (h < 0) {
                h += 1536;
            } else if (h >= 1536) {
                h -= 1536;
            }
        }
        // The factor can push saturation far past full. Above 256 keep would turn negative and
        // drive the channels out of 0-255.
        sat = std::min((satFactor * sat) >> 8, 256);

        // The pure colour of h from a table, not a branch: hues come in any order.
        int const f = h & 255;
        int const pure[6][3] = {{255, f, 0}, {255 - f, 255, 0}, {0, 255, f}, {0, 255 - f, 255}, {f, 0, 255}, {255, 0, 255 - f}};
        int r = pure[h >> 8][0], g = pure[h >> 8][1], b = pure[h >> 8][2];
        int const keep = 256 - sat;
        // Less saturation pulls each channel towards the middle value 128. At sat 0 keep is 256
        // and all three become exactly 128, so the hue no longer matters.
        r += (128 - r) * keep >> 8;
        g += (128 - g) * keep >> 8;
        b += (128 - b) * keep >> 8;
        // Lightness 128 leaves the colour as it is; below it the colour is scaled towards black,
        // above it moved towards white. A grey of 100 returns as 128 * 200 >> 8 = 100, while white
        // returns as 128 + (127 * 254 >> 8) = 254.
        if (light <= 128) {
            int const k = 2 * light;
            r = r * k >> 8;
            g = g * k >> 8;
            b = b * k >> 8;
        } else {
            int const k = (light - 128) * 2;
            r = (r + ((255 - r) * k >> 8)) & 0xFF;
            g = (g + ((255 - g) * k >> 8)) & 0xFF;
            b = (b + ((255 - b) * k >> 8)) & 0xFF;
        }
        return PackPixel(r, g, b, px >> 24);
    };
    if (hueKind == 1) {
        return MapPixels(context, [hsb](std::uint32_t px) { return hsb(std::true_type{}, px); });
    }
    return MapPixels(context, [hsb](std::uint32_t px) { return hsb(std::false_type{}, px); });
}

int FilterInvertCpu(FILTER_CONTEXT* context)
{
    // Flipping the lower 24 bits turns each colour channel c into 255 - c and leaves alpha alone,
    // so running the filter twice restores the image.
    return MapPixels(context, [](std::uint32_t p) { return p ^ 0x00FFFFFFu; });
}

int FilterLevelCpu(FILTER_CONTEXT* context, float minimum, float maximum, float gamma, float outMinimum,
                   float outMaximum)
{
    LEVEL_FILTER_PARAM const p = NormalizeLevelParam(minimum, maximum, gamma, outMinimum, outMaximum);
    int const* const table = LevelGammaTableCached(p.gamma);
    int const lo = static_cast<int>(p.minimum * 255.0f);
    // Both ends are cut to whole steps before the subtraction, so two bounds less than one step
    // apart can also give an empty range.
    int const range = static_cast<int>(p.maximum * 255.0f) - lo;
    int const outLo = static_cast<int>(p.outMinimum * 255.0f);
    int const outHi = static_cast<int>(p.outMaximum * 255.0f);
    // The mapping depends on the channel alone: one table per call.
    std::uint8_t map[256];
    for (int c = 0; c < 256; ++c) {
        int v;
        if (range <= 0) {
            v = c > lo ? table[255] : table[0];  // an empty range is a step at its lower bound
        } else {
            // Stretches the input range over the table: with lo 50 and range 150, c = 125 gives 75
            // * 256 / 150 = 128. The upper bound itself gives 256, one past the end, and so takes
            // table[255].
            int const i = ((c - lo) * 256) / range;
            v = i < 0 ? table[0] : i > 255 ? table[255] : table[i];
        }
        // The table value is scaled into the output range with 8 fractional bits. Dividing by 256
        // rather than 255 means that v = 255 with an output of 0 to 255 gives 254.
        map[c] = static_cast<std::uint8_t>((v * (outHi - outLo) + outLo * 256) >> 8);
    }
    return MapChannels(context, map);
}

int FilterTwoColorCpu(float const* color2, float const* color1, FILTER_CONTEXT* context, float threshold)
{
    // Note the parameter order: color2 comes before color1. Pixels below the threshold take
    // color1, the others color2.
    if (color1 == nullptr || color2 == nullptr) {
        return -1;
    }
    // Below 0 every pixel takes color2, above 256 color1; the clamp keeps
    // the product in an int.
    int const t = static_cast<int>(std::clamp(threshold, -1.0f, 256.0f) * 4096.0f);
    std::uint32_t const first = ColorPixel(color1);
    std::uint32_t const second = ColorPixel(color2);
    // The whole pixel is replaced, alpha included. A grey of 128 has luminance 524032, just under
    // a threshold of 128 (524288), so it still takes color1.
    return MapPixels(context, [=](std::uint32_t p) { return Luminance(p) < t ? first : second; });
}

int FilterGradientMapCpu(int reverseFlag, FILTER_CONTEXT* context, BASE_IMAGE const* gradient)
{
    if (gradient == nullptr || gradient->pixels == nullptr || gradient->width <= 0 || gradient->height <= 0) {
        return -1;
    }
    // Only the first row of the gradient is read, as 32-bit pixels; further rows are ignored.
    auto const* row = static_cast<std::uint32_t const*>(gradient->pixels);
    std::uint32_t table[256];
    unsigned const width = static_cast<unsigned>(gradient->width);
    unsigned position = 0;
    for (int i = 0; i < 256; ++i, position += width) {
        // The row is sampled at i * width / 256, which stays below the width because i stops at
        // 255: a width of 512 reads every second pixel, and a width of 16 repeats each pixel 16
        // times. Reversing fills the table from its end, so the pixel loop is the same either way.
        table[reverseFlag != 0 ? 255 - i : i] = row[position / 256];
    }
    // Alpha comes from the gradient along with the colour. White has a luminance of 254, so the
    // table's last entry is not reached.
    return MapPixels(context, [&table](std::uint32_t p) { return table[Luminance(p) >> 12]; });
}

int FilterToPremultipliedAlphaCpu(FILTER_CONTEXT* context)
{
    return MapPixels(context, [](std::uint32_t p) {
        std::uint32_t const a = p >> 24;
        // The product is divided by 256, not 255, so even an opaque pixel loses a little: 255 *
        // 255 >> 8 = 254.
        return (p & 0xFF000000u) | ((p >> 16 & 0xFF) * a >> 8) << 16 | ((p >> 8 & 0xFF) * a >> 8) << 8 |
               ((p & 0xFF) * a >> 8);
    });
}

int FilterToInterpolatedAlphaCpu(FILTER_CONTEXT* context)
{
    return MapPixels(context, [](std::uint32_t p) {
        std::uint32_t const a = p >> 24;
        // Alpha 0 would divide by zero below. Such a pixel becomes 0 as a whole, whatever colour
        // it carried.
        if (a == 0) {
            return 0u;
        }
        // Undoes the multiplication: c = 64 at alpha 128 gives 16320 / 128 = 127. A colour larger
        // than its alpha would pass 255 and run into the next channel, so it is capped.
        auto const channel = [a](std::uint32_t c) { return std::min(c * 255u / a, 255u); };
        return (p & 0xFF000000u) | channel(p >> 16 & 0xFF) << 16 | channel(p >> 8 & 0xFF) << 8 | channel(p & 0xFF);
    });
}

}  // namespace ovkit
