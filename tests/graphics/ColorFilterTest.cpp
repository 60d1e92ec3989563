// The colour filters: each CPU road against a per-pixel model of its rules,
// and each filter shader drawn on the stand-in device with the filter's
// constants against the CPU road.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "DrawSupport.h"
#include "GraphicsEngineFixture.h"
#include "OvGraphicsFilter.h"
#include "OvGraphicsGraph.h"
#include "OvHandle.h"
#include "OvGraphicsShaderPack.h"

namespace {

using ovkit::FILTER_CONTEXT;

// The test picture is a square of this side, 256 pixels in all. CpuRun tells a square picture from
// a single row by that count, so a 256-pixel row would be taken as square.
constexpr int kSide = 16;

// ---------------------------------------------------------------- pictures

struct Px {
    // Channels are plain ints so that the models can go below 0 or above 255 halfway through a sum
    // and clamp afterwards.
    int r, g, b, a;
};
Px Unpack(std::uint32_t p)
{
    return {static_cast<int>(p >> 16 & 0xFF), static_cast<int>(p >> 8 & 0xFF), static_cast<int>(p & 0xFF),
            static_cast<int>(p >> 24)};
}
// Nothing is masked here: each channel must already be within 0-255, or its bits spill into the
// neighbouring channels. A model that leaves the range therefore shows up as a mismatch instead of
// being hidden.
std::uint32_t Pack(Px p)
{
    return static_cast<std::uint32_t>(p.a) << 24 | static_cast<std::uint32_t>(p.r) << 16 |
           static_cast<std::uint32_t>(p.g) << 8 | static_cast<std::uint32_t>(p.b);
}

// The test picture: the pixels the rules single out, then a spread of colours
// and alphas (greys and near-greys among them).
std::vector<std::uint32_t> TestPicture()
{
    // The order matters: AlphaConversions checks results by index, 6 being the pixel with alpha 0
    // and 7 the one with alpha 128 and colour 200. New special pixels belong at the end of this
    // list.
    std::vector<std::uint32_t> pixels{0xFFFFFFFFu, 0xFF000000u, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu,
                                      0xFF808080u, 0x00FFFFFFu, 0x80C8C8C8u, 0x80C80000u, 0x01010101u,
                                      0xFF656464u, 0x7F7F8081u, 0xFFFEFEFEu, 0x40FFFF00u, 0xFF00FFFFu,
                                      0xC0FF00FFu};
    // The fixed seed makes each call return the same picture. The tests rely on that when they
    // compare a result with a fresh TestPicture().
    std::uint32_t h = 12345;
    while (pixels.size() < static_cast<std::size_t>(kSide * kSide)) {
        h = h * 1664525u + 1013904223u;
        std::uint32_t p = h ^ (h >> 7) * 2654435761u;
        // Indices divisible by nine (18, 27, ...) become greys. There the largest and smallest
        // channel are equal, the case in which the HSB model must not divide by their difference.
        // The random alpha is kept.
        if (pixels.size() % 9 == 0) {
            std::uint32_t const grey = p >> 8 & 0xFF;
            p = (p & 0xFF000000u) | grey * 0x010101u;
        }
        pixels.push_back(p);
    }
    return pixels;
}

// The image only borrows the vector's storage. The vector must outlive it and must not be resized
// while the image is in use. The pitch is in bytes, four for each pixel.
ovkit::BASE_IMAGE ImageOver(std::vector<std::uint32_t>& pixels, int width, int height)
{
    ovkit::BASE_IMAGE image{};
    image.width = width;
    image.height = height;
    image.pitch = width * 4;
    image.pixels = pixels.data();
    return image;
}

// A CPU filter call over `source`, the destination first holding `before`.
struct CpuRun {
    // The context below points into these two vectors, so a copied CpuRun would still refer to the
    // original's pixels. The tests build each run in place and read the result from `dest`.
    std::vector<std::uint32_t> source, dest;
    FILTER_CONTEXT context{};
    // A picture of `src.size()` pixels: kSide x kSide, or one row.
    CpuRun(std::vector<std::uint32_t> const& src, std::uint32_t before) : source(src), dest(src.size(), before)
    {
        // Any count other than 256 becomes one row, which lets a test pass a handful of chosen
        // pixels, such as the four of the neutral HSB check.
        bool const square = src.size() == static_cast<std::size_t>(kSide * kSide);
        context.width = square ? kSide : static_cast<int>(src.size());
        context.height = square ? kSide : 1;
        context.sourceImage = ImageOver(source, context.width, context.height);
        context.destImage = ImageOver(dest, context.width, context.height);
    }
};

// ---------------------------------------------------------------- models of the rules

int Lum(Px p) { return 2404 * p.g + 1224 * p.r + 466 * p.b; }
float Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }
int ClampI(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
// What the dispatcher hands on for a 0-255 parameter read "times 100 / 255 as a float".
float Per255(int v) { return static_cast<float>(v * 100) / 255.0f; }
// Gives the colour as four floats in the order red, green, blue, alpha, the order in which the
// models index it and in which the CPU filters and constant builders receive it.
std::vector<float> ColorWord(std::uint32_t rgb, int alpha)
{
    return {(rgb >> 16 & 0xFF) / 255.0f, (rgb >> 8 & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f, alpha / 255.0f};
}

Px ModelMono(Px p, float cb, float cr)
{
    // 200 stands for a full 1.0 here and the result is held to half of that either way, so 100 is
    // already the end of the range. Per255(255) is 100 and gives 0.5; Per255(400) is about 156.9
    // and is cut to the same 0.5.
    float const cbn = Clamp(cb / 200.0f, -0.5f, 0.5f), crn = Clamp(cr / 200.0f, -0.5f, 0.5f);
    // The offsets are in 1/4096 of a step, the scale of Lum, so one shift by 12 finishes the sum
    // of both. At crn 0.5 the red offset comes to about 178.7 steps.
    int const offR = static_cast<int>(1.402f * crn * 255.0f * 4096.0f);
    int const offG = static_cast<int>((0.34414f * cbn - 0.71414f * crn) * 255.0f * 4096.0f);
    int const offB = static_cast<int>(1.772f * cbn * 255.0f * 4096.0f);
    int const y = Lum(p);
    // The clamp comes after the shift, because a strong negative offset takes the sum below zero
    // and a positive one takes it past 255. Alpha passes through unchanged.
    return {ClampI((y + offR) >> 12, 0, 255), ClampI((y + offG) >> 12, 0, 255), ClampI((y + offB) >> 12, 0, 255), p.a};
}

// Without fill a pixel on the clipped side is `kept` (the destination's old value).
Px ModelBrightClip(Px p, Px kept, int kind, float border, int fill, std::vector<float> const& colour)
{
    // The border is brought to the 1/4096 scale of Lum, so pixels are compared without losing the
    // fraction of their luminance. 255 becomes 1044480, while white has only 4094 * 255 = 1043970.
    int const t = static_cast<int>(Clamp(border / 255.0f, 0.0f, 1.0f) * 255.0f * 4096.0f);
    int const y = Lum(p);
    // Both comparisons are strict, so a pixel exactly on the border stays. Border 0 with kind 2
    // clips nothing. Border 255 with kind 5 clips nothing either, but with kind 2 it clips even
    // white, whose luminance lies just under it.
    bool const beyond = kind == 5 ? y > t : y < t;
    if (!beyond) {
        return p;
    }
    if (fill == 0) {
        return kept;
    }
    // The fill replaces alpha as well as colour, and the float channels are truncated, not
    // rounded.
    return {static_cast<int>(colour[0] * 255.0f), static_cast<int>(colour[1] * 255.0f),
            static_cast<int>(colour[2] * 255.0f), static_cast<int>(colour[3] * 255.0f)};
}

Px ModelHsb(Px p, int kind, float hue, float saturation, float brightness)
{
    // Kind 0 takes the hue as a shift of up to half a turn either way. The other kinds hold it to
    // 0 up to one whole turn, so a negative hue acts as 0 there.
    float const hn = kind != 0 ? Clamp(hue / 360.0f, 0.0f, 1.0f) : Clamp(hue / 360.0f, -0.5f, 0.5f);
    float sn = Clamp(saturation / 100.0f, -1.0f, 1.0f);
    // Only the positive side is stretched. Saturation 100 gives a factor Sf of 5 * 256 + 256 =
    // 1536, six times the original, while -100 gives 0 and leaves grey.
    if (sn > 0) {
        sn *= 5.0f;
    }
    float const bn = Clamp(brightness / 100.0f, -1.0f, 1.0f);
    // A whole turn is 1536 units: six sectors of 256 each. A hue of 180 degrees gives 768.
    int const H = static_cast<int>(6.0f * hn * 256.0f);
    int const Sf = static_cast<int>(sn * 256.0f + 256.0f);
    int const A = static_cast<int>(bn * 256.0f);
    int c[3] = {p.r, p.g, p.b};
    for (int& v : c) {
        // Brightness works on the channels before hue and saturation are taken from them. Down to
        // A = -256 they scale towards 0, and up to A = 256 they close the gap to 255. A = 0 takes
        // the first branch and changes nothing.
        v = A <= 0 ? v * (A + 256) >> 8 : v + ((255 - v) * A >> 8);
    }
    int const mx = std::max({c[0], c[1], c[2]}), mn = std::min({c[0], c[1], c[2]});
    int const n = mx + mn, L = n >> 1;
    // Saturation on a 0-256 scale, relative to the lightness. Equal channels are handled first,
    // since black would otherwise divide by n = 0. Past that test n is at least 1, and in the
    // light branch 512 - mx - mn is at least 3.
    int S = mx == mn ? 0 : ((mx - mn) << 8) / (L > 128 ? 512 - mx - mn : n);
    // The factor can reach six times the original, so the product is cut at 256, full saturation.
    // Beyond it the weight 256 - S used further down would turn negative and push colours away
    // from grey.
    S = std::min((Sf * S) >> 8, 256);
    int h;
    if (kind == 1) {
        // The pixel's own hue is ignored. 360 degrees gives 1536, one past the last unit, and has
        // to become 0 because h >> 8 would otherwise index a seventh sector.
        h = H >= 1536 ? H - 1536 : H;
    } else {
        h = 0;
        if (mx != mn) {
            int const r = ((mx - c[0]) << 8) / (mx - mn), g = ((mx - c[1]) << 8) / (mx - mn),
                      b = ((mx - c[2]) << 8) / (mx - mn);
            // The largest channel picks the third of the turn, red around 0, green around 512 and
            // blue around 1024, and the other two place the hue within it. Ties go to red first,
            // then green: yellow has r = 0, g = 0, b = 256, giving 256, which is where the second
            // sector starts.
            h = c[0] == mx ? b - g : c[1] == mx ? r - b + 512 : g - r + 1024;
            if (h < 0) {
                h += 1536;
            }
        }
        h += H;
        // One correction is enough. The pixel's hue is 0 to 1535 and H lies between -768 and 1536,
        // so the sum stays within -768 to 3071, at most one turn out of range.
        h = h < 0 ? h + 1536 : h >= 1536 ? h - 1536 : h;
    }
    int const f = h & 255;
    // The fully saturated colour of each sector. One channel is at 255, one at 0, and the third
    // rises or falls with f, the position within the sector.
    int const pure[6][3] = {{255, f, 0}, {255 - f, 255, 0}, {0, 255, f}, {0, 255 - f, 255}, {f, 0, 255}, {255, 0, 255 - f}};
    int out[3];
    for (int i = 0; i < 3; ++i) {
        int v = pure[h >> 8][i];
        // First the pure colour is drawn towards the middle grey 128 by the missing saturation,
        // then it is scaled by lightness: towards black up to L = 128, towards white above it.
        // With S = 0 all three channels become 128, so greys stay grey whatever the hue.
        v = v + ((128 - v) * (256 - S) >> 8);
        v = L <= 128 ? (2 * L * v) >> 8 : (v + (((255 - v) * (L - 128) * 2) >> 8)) & 0xFF;
        out[i] = v;
    }
    return {out[0], out[1], out[2], p.a};
}

Px ModelLevel(Px p, float mn, float mx, float gamma, float omn, float omx)
{
    float minN = Clamp(mn / 255.0f, 0, 1), maxN = Clamp(mx / 255.0f, 0, 1);
    float ominN = Clamp(omn / 255.0f, 0, 1), omaxN = Clamp(omx / 255.0f, 0, 1);
    // The floor keeps 1 / gamma finite. The table case with gamma 0 runs with 0.001, an exponent
    // of 1000.
    gamma = gamma < 0.001f ? 0.001f : gamma;
    // When the bounds are reversed, the lower one is pulled down to the upper one; they are not
    // swapped. The case 200/100 thus becomes 100/100, an empty range, and its output 255/0 becomes
    // 0/0, so each colour channel ends at 0.
    minN = std::min(minN, maxN);
    ominN = std::min(ominN, omaxN);
    auto table = [gamma](int i) {
        // The exponent is 1 / gamma, so gamma 0.5 squares: entry 128 is (128/255)^2 * 255 = 64.25,
        // truncated to 64. Gamma 2 takes the square root and lifts the same entry to 180.
        float const v = static_cast<float>(std::pow(static_cast<double>(i / 255.0f), static_cast<double>(1.0f / gamma))) * 255.0f;
        return v > 255.0f ? 255 : static_cast<int>(v);
    };
    int const lo = static_cast<int>(minN * 255.0f), range = static_cast<int>(maxN * 255.0f) - lo;
    int const oLo = static_cast<int>(ominN * 255.0f), oHi = static_cast<int>(omaxN * 255.0f);
    auto map = [&](int c) {
        int v;
        // An empty input range has no slope and would divide by zero, so it is treated as a step.
        if (range == 0) {
            v = c > lo ? table(255) : table(0);
        } else {
            // The input range is spread over 256 table positions. At 0-255 the channel 255 gives
            // 256, one past the table, which is why the upper test uses the last entry for it as
            // well as for channels above the range.
            int const i = ((c - lo) << 8) / range;
            v = i < 0 ? table(0) : i > 255 ? table(255) : table(i);
        }
        // The table value weighs the output range in 256ths, and 255 of 256 never quite reaches
        // the top: an output of 0-255 ends at 255 * 255 >> 8 = 254.
        return (v * (oHi - oLo) + oLo * 256) >> 8;
    };
    return {map(p.r), map(p.g), map(p.b), p.a};
}

Px ModelTwoColor(Px p, float threshold, std::vector<float> const& c1, std::vector<float> const& c2)
{
    // Only luminances strictly below the threshold take the first colour. Threshold 0 gives the
    // second colour everywhere. 255 gives the first colour everywhere, white included, as its
    // luminance is about 254.88.
    std::vector<float> const& c = Lum(p) < static_cast<int>(threshold * 4096.0f) ? c1 : c2;
    auto byte = [](float v) { return ClampI(static_cast<int>(v * 255.0f), 0, 255); };
    return {byte(c[0]), byte(c[1]), byte(c[2]), byte(c[3])};
}

std::uint32_t GradientEntry(std::vector<std::uint32_t> const& row, int i, int reverse)
{
    int const at = reverse != 0 ? 255 - i : i;
    // The 256 luminance steps are spread over whatever width the row has, without blending. As
    // `at` is at most 255, the index stays below the size: step 255 reads texel 63 of 64, 996 of
    // 1000 and 0 of a single one.
    return row[static_cast<unsigned>(at) * row.size() / 256];
}

// Dividing by 256 instead of 255 costs a step at the top: an opaque 255 becomes 255 * 255 >> 8 =
// 254.
Px ModelPremultiplied(Px p) { return {p.a * p.r >> 8, p.a * p.g >> 8, p.a * p.b >> 8, p.a}; }
Px ModelInterpolated(Px p)
{
    // A fully transparent pixel has no colour to recover and would divide by zero, so it becomes
    // all zero.
    if (p.a == 0) {
        return {0, 0, 0, 0};
    }
    // A colour larger than its alpha divides to more than 255 and is cut: 200 at alpha 128 gives
    // 398, hence 255.
    return {std::min(p.r * 255 / p.a, 255), std::min(p.g * 255 / p.a, 255), std::min(p.b * 255 / p.a, 255), p.a};
}

std::string Hex(std::uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

// Every pixel of a CPU run against the model.
void ExpectModel(CpuRun const& run, std::function<Px(Px, Px)> const& model, std::string const& what)
{
    for (std::size_t i = 0; i < run.source.size(); ++i) {
        std::uint32_t const wanted = Pack(model(Unpack(run.source[i]), Unpack(run.dest[i])));
        // Only the first wrong pixel is reported, as one broken rule would otherwise print up to
        // 256 messages. The failure is not fatal, so the caller's loop goes on to its next
        // parameter set.
        if (run.dest[i] != wanted) {
            ADD_FAILURE() << what << ": pixel " << i << " from " << Hex(run.source[i]) << " got " << Hex(run.dest[i])
                          << ", wanted " << Hex(wanted);
            return;
        }
    }
}

// ---------------------------------------------------------------- parameter tables

struct MonoCase {
    int cb, cr;
};
// The last pair lies beyond the parameter range on both sides and must be clamped like the ends.
// The values go through Per255 before they reach the filter.
MonoCase const kMonoCases[] = {{0, 0}, {255, -255}, {-255, 255}, {100, 50}, {-60, -200}, {400, -900}};

struct ClipCase {
    int kind, border, fill;
};
std::vector<ClipCase> ClipCases()
{
    std::vector<ClipCase> cases;
    for (int kind : {2, 5}) {
        // The borders sit at both ends and one step inside them, where a strict and a non-strict
        // comparison, or a wrong luminance scale, give different pictures.
        for (int border : {0, 1, 128, 254, 255}) {
            for (int fill : {0, 1}) {
                cases.push_back({kind, border, fill});
            }
        }
    }
    return cases;
}
std::vector<float> const kFill = ColorWord(0x2080F0u, 0x60);

struct HsbCase {
    int kind, hue, saturation, brightness;
};
// Hue is in degrees, while saturation and brightness are on the +-255 scale that Per255 converts.
// Hue 360 under kind 1 exercises the wrap to 0. Hue 400 under kind 2 is first cut to a whole turn
// and so shifts nothing.
HsbCase const kHsbCases[] = {
    {0, 0, 0, 0},      {0, 180, 0, 0},     {0, -180, 0, 0},   {0, 90, 128, 0},    {0, -45, -255, 0},
    {0, 30, 255, 0},   {0, 0, 0, 255},     {0, 0, 0, -255},   {0, 200, 60, -100}, {0, -100, -80, 120},
    {1, 0, 0, 0},      {1, 360, 80, 50},   {1, 200, -50, -30}, {1, 120, 255, 0},   {2, 400, 30, 30},
    {3, 60, 0, 255},
};

struct LevelCase {
    int minimum, maximum, gamma, outMinimum, outMaximum;
};
// Gamma is in hundredths, 100 meaning 1.0. The rows include empty input ranges in the middle and
// at both ends, bounds in the wrong order, gamma 0, and values outside 0-255.
LevelCase const kLevelCases[] = {
    {0, 255, 100, 0, 255},  {0, 255, 50, 0, 255},   {30, 200, 250, 10, 240}, {64, 192, 100, 0, 128},
    {128, 128, 100, 0, 255}, {0, 0, 100, 20, 200},  {255, 255, 100, 0, 255}, {200, 100, 100, 255, 0},
    {0, 255, 0, 0, 255},    {-50, 300, 1000, -10, 400},
};

struct TwoColorCase {
    int threshold;
};
TwoColorCase const kTwoColorCases[] = {{0}, {1}, {100}, {128}, {254}, {255}};
std::vector<float> const kColour1 = ColorWord(0x102030u, 0x40), kColour2 = ColorWord(0xF0E0D0u, 0xFF);

// The gradient: a colour ramp with alphas, `width` texels.
std::vector<std::uint32_t> GradientRow(int width)
{
    std::vector<std::uint32_t> row;
    for (int x = 0; x < width; ++x) {
        // The divisor is kept at 1 or more for the one-texel row. Red rises while green falls and
        // alpha sinks from 255 to 128, so a lookup that lands on the wrong texel or runs backwards
        // is visible in several channels.
        int const v = x * 255 / std::max(width - 1, 1);
        row.push_back(Pack({v, 255 - v, (v * 7) & 0xFF, 255 - v / 2}));
    }
    return row;
}

// ---------------------------------------------------------------- CPU roads

TEST(ColorFilterCpu, MonochromeFollowsTheLuminanceAndColourOffsets)
{
    for (MonoCase const& c : kMonoCases) {
        CpuRun run(TestPicture(), 0);
        ASSERT_EQ(ovkit::FilterMonoCpu(&run.context, Per255(c.cb), Per255(c.cr)), 0);
        ExpectModel(run, [&](Px p, Px) { return ModelMono(p, Per255(c.cb), Per255(c.cr)); },
                    "mono " + std::to_string(c.cb) + "," + std::to_string(c.cr));
    }
    // Grey white comes out as 254: the weights sum to 4094.
    CpuRun run(std::vector<std::uint32_t>(kSide * kSide, 0xFFFFFFFFu), 0);
    // With no offsets the luminance goes to all three channels: 4094 * 255 >> 12 is 254.
    ovkit::FilterMonoCpu(&run.context, 0.0f, 0.0f);
    EXPECT_EQ(run.dest[0], 0xFFFEFEFEu);
}

TEST(ColorFilterCpu, BrightClipFillsOrKeepsTheClippedSide)
{
    for (ClipCase const& c : ClipCases()) {
        CpuRun run(TestPicture(), 0x12345678u);
        // The colour pointer may be null as long as fill is 0. With fill set, a null colour is
        // refused, as is a kind other than those the table uses; both are checked below with -1.
        ASSERT_EQ(ovkit::FilterBrightClipCpu(c.fill != 0 ? kFill.data() : nullptr, &run.context, c.kind,
                                             static_cast<float>(c.border), c.fill),
                  0);
        ExpectModel(run, [&](Px p, Px kept) { return ModelBrightClip(p, kept, c.kind, static_cast<float>(c.border), c.fill, kFill); },
                    "clip " + std::to_string(c.kind) + "/" + std::to_string(c.border) + "/" + std::to_string(c.fill));
    }
    CpuRun run(TestPicture(), 0);
    EXPECT_EQ(ovkit::FilterBrightClipCpu(kFill.data(), &run.context, 3, 10.0f, 1), -1);
    EXPECT_EQ(ovkit::FilterBrightClipCpu(nullptr, &run.context, 2, 10.0f, 1), -1);
    // Without fill, in place, nothing changes.
    std::vector<std::uint32_t> pixels = TestPicture();
    FILTER_CONTEXT context{};
    context.width = context.height = kSide;
    // Source and destination are the same pixels here, so a clipped pixel that is left alone still
    // shows the picture itself.
    context.sourceImage = context.destImage = ImageOver(pixels, kSide, kSide);
    ASSERT_EQ(ovkit::FilterBrightClipCpu(nullptr, &context, 5, 100.0f, 0), 0);
    EXPECT_EQ(pixels, TestPicture());
}

TEST(ColorFilterCpu, HueSaturationBrightnessFollowsTheIntegerModel)
{
    for (HsbCase const& c : kHsbCases) {
        CpuRun run(TestPicture(), 0);
        float const hue = static_cast<float>(c.hue), sat = Per255(c.saturation), bright = Per255(c.brightness);
        ASSERT_EQ(ovkit::FilterHsbCpu(c.kind, &run.context, hue, sat, bright), 0);
        ExpectModel(run, [&](Px p, Px) { return ModelHsb(p, c.kind, hue, sat, bright); },
                    "hsb " + std::to_string(c.kind) + "/" + std::to_string(c.hue) + "/" + std::to_string(c.saturation) +
                        "/" + std::to_string(c.brightness));
    }
    // Neutral settings: pure red 253, white 254, grey 128 and black kept.
    CpuRun run({0xFFFF0000u, 0xFFFFFFFFu, 0xFF808080u, 0xFF000000u}, 0);
    // Red stays one or two steps short through integer scaling alone: L = 255 >> 1 = 127, and 2 *
    // 127 * 255 >> 8 = 253. White has S = 0, starts from 128 and gains 127 * 127 * 2 >> 8 = 126,
    // giving 254. Grey 128 multiplies by 256 / 256 and is exact.
    ovkit::FilterHsbCpu(0, &run.context, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(run.dest, (std::vector<std::uint32_t>{0xFFFD0000u, 0xFFFEFEFEu, 0xFF808080u, 0xFF000000u}));
}

// Brightness beyond +-255 would take channels out of 0-255 and could divide
// by zero; it acts as +-255.
TEST(ColorFilterCpu, HueSaturationBrightnessBeyondTheRangeActsAsItsEnd)
{
    for (int beyond : {256, 400, 100000}) {
        for (int sign : {1, -1}) {
            // Two CPU runs are compared with each other, so this holds the clamp itself and not a
            // particular brightness formula. 256 is the first value past the end, where Per255
            // gives about 100.4.
            CpuRun got(TestPicture(), 0), wanted(TestPicture(), 0);
            ASSERT_EQ(ovkit::FilterHsbCpu(0, &got.context, 30.0f, 20.0f, Per255(sign * beyond)), 0);
            ASSERT_EQ(ovkit::FilterHsbCpu(0, &wanted.context, 30.0f, 20.0f, Per255(sign * 255)), 0);
            EXPECT_EQ(got.dest, wanted.dest) << sign * beyond;
        }
    }
}

TEST(ColorFilterCpu, InvertTwiceGivesBackThePicture)
{
    CpuRun run(TestPicture(), 0);
    ASSERT_EQ(ovkit::FilterInvertCpu(&run.context), 0);
    ExpectModel(run, [](Px p, Px) { return Px{255 - p.r, 255 - p.g, 255 - p.b, p.a}; }, "invert");
    // The first result becomes the second run's source. 255 - (255 - c) gives c back exactly and
    // alpha is untouched, so no tolerance is needed.
    CpuRun again(run.dest, 0);
    ovkit::FilterInvertCpu(&again.context);
    EXPECT_EQ(again.dest, TestPicture());
}

TEST(ColorFilterCpu, LevelMapsThroughTheGammaTable)
{
    for (LevelCase const& c : kLevelCases) {
        CpuRun run(TestPicture(), 0);
        float const args[5] = {static_cast<float>(c.minimum), static_cast<float>(c.maximum), c.gamma / 100.0f,
                               static_cast<float>(c.outMinimum), static_cast<float>(c.outMaximum)};
        ASSERT_EQ(ovkit::FilterLevelCpu(&run.context, args[0], args[1], args[2], args[3], args[4]), 0);
        ExpectModel(run, [&](Px p, Px) { return ModelLevel(p, args[0], args[1], args[2], args[3], args[4]); },
                    "level " + std::to_string(c.minimum) + "/" + std::to_string(c.maximum) + "/" +
                        std::to_string(c.gamma));
    }
    // The identity settings: 255 -> 254, 128 -> 127, 1 -> 0.
    CpuRun run({0xFFFF8001u}, 0);
    // The one pixel carries red 255, green 128 and blue 1. Red lands on the last entry and gives
    // 255 * 255 >> 8 = 254, green gives 128 * 255 >> 8 = 127, and blue falls below one step and
    // becomes 0.
    ovkit::FilterLevelCpu(&run.context, 0.0f, 255.0f, 1.0f, 0.0f, 255.0f);
    EXPECT_EQ(run.dest[0], 0xFFFE7F00u);
}

// An empty input range is a step at its lower bound: up to it the table's
// first entry, above it the last.
TEST(ColorFilterCpu, LevelWithAnEmptyRangeIsAStep)
{
    // The channels 127, 128 and 129 lie just below, on and just above the bound. The one on the
    // bound belongs to the lower side, and 255 through 10-200 gives 51010 >> 8 = 199.
    CpuRun run({0xFF7F8081u}, 0);
    ASSERT_EQ(ovkit::FilterLevelCpu(&run.context, 128.0f, 128.0f, 1.0f, 10.0f, 200.0f), 0);
    // Table entries 0 and 255 through the output range 10-200.
    int const low = (0 * 190 + 10 * 256) >> 8, high = (255 * 190 + 10 * 256) >> 8;
    EXPECT_EQ(run.dest[0], Pack({low, low, high, 255}));
}

// The CPU table follows the gamma: a change beyond 0.0001 rebuilds it, a
// smaller one keeps it.
TEST(ColorFilterCpu, LevelGammaTableIsCachedWithinItsTolerance)
{
    int wanted[256];
    ovkit::MakeLevelGammaTable(0.5f, wanted);
    // The order of these calls is the test: each request is judged against the gamma the cache was
    // last filled for. 0.50005 differs from 0.5 by half the tolerance and must still give the
    // table of 0.5, while 2.0 forces a new one.
    int const* table = ovkit::LevelGammaTableCached(0.5f);
    EXPECT_TRUE(std::equal(wanted, wanted + 256, table));
    table = ovkit::LevelGammaTableCached(0.50005f);
    EXPECT_TRUE(std::equal(wanted, wanted + 256, table));
    ovkit::MakeLevelGammaTable(2.0f, wanted);
    table = ovkit::LevelGammaTableCached(2.0f);
    EXPECT_TRUE(std::equal(wanted, wanted + 256, table));
    EXPECT_EQ(table[128], static_cast<int>(std::sqrt(128.0f / 255.0f) * 255.0f));
}

TEST(ColorFilterCpu, TwoColorSplitsAtTheThreshold)
{
    for (TwoColorCase const& c : kTwoColorCases) {
        CpuRun run(TestPicture(), 0);
        float const t = static_cast<float>(c.threshold);
        // The CPU filter takes the second colour before the first, the opposite order to the model
        // and to TwoColorFilterConstants. Swapping them here would exchange the two sides of the
        // threshold.
        ASSERT_EQ(ovkit::FilterTwoColorCpu(kColour2.data(), kColour1.data(), &run.context, t), 0);
        ExpectModel(run, [&](Px p, Px) { return ModelTwoColor(p, t, kColour1, kColour2); },
                    "two-colour " + std::to_string(c.threshold));
    }
    CpuRun run(TestPicture(), 0);
    EXPECT_EQ(ovkit::FilterTwoColorCpu(nullptr, kColour1.data(), &run.context, 10.0f), -1);
    EXPECT_EQ(ovkit::FilterTwoColorCpu(kColour2.data(), nullptr, &run.context, 10.0f), -1);
}

TEST(ColorFilterCpu, GradientMapLooksTheLuminanceUp)
{
    // The widths cover one texel for each step, fewer, a count that does not divide 256, a single
    // texel, and more texels than steps, where some are skipped.
    for (int width : {256, 64, 7, 1, 1000}) {
        for (int reverse : {0, 1}) {
            std::vector<std::uint32_t> row = GradientRow(width);
            ovkit::BASE_IMAGE const gradient = ImageOver(row, width, 1);
            CpuRun run(TestPicture(), 0);
            ASSERT_EQ(ovkit::FilterGradientMapCpu(reverse, &run.context, &gradient), 0);
            ExpectModel(run, [&](Px p, Px) { return Unpack(GradientEntry(row, Lum(p) >> 12, reverse)); },
                        "gradient " + std::to_string(width) + "/" + std::to_string(reverse));
        }
    }
    CpuRun run(TestPicture(), 0);
    EXPECT_EQ(ovkit::FilterGradientMapCpu(0, &run.context, nullptr), -1);
}

TEST(ColorFilterCpu, AlphaConversions)
{
    CpuRun premultiplied(TestPicture(), 0), interpolated(TestPicture(), 0);
    ASSERT_EQ(ovkit::FilterToPremultipliedAlphaCpu(&premultiplied.context), 0);
    ExpectModel(premultiplied, [](Px p, Px) { return ModelPremultiplied(p); }, "premultiplied");
    ASSERT_EQ(ovkit::FilterToInterpolatedAlphaCpu(&interpolated.context), 0);
    ExpectModel(interpolated, [](Px p, Px) { return ModelInterpolated(p); }, "interpolated");
    EXPECT_EQ(interpolated.dest[6], 0x00000000u);   // alpha 0
    EXPECT_EQ(interpolated.dest[7], 0x80FFFFFFu);   // alpha 128, colour 200
}

// Rows are a pitch apart; the filter touches only its width and height.
TEST(ColorFilterCpu, RowsFollowThePitch)
{
    std::vector<std::uint32_t> source = TestPicture(), dest(kSide * kSide, 0x5A5A5A5Au);
    FILTER_CONTEXT context{};
    context.width = 5;
    context.height = 3;
    context.sourceImage = ImageOver(source, kSide, kSide);
    // The same 256 pixels are seen as 32 rows of 8, so source rows are 64 bytes apart and
    // destination rows 32. A filter that used its own width, or one pitch for both images, would
    // write outside the 5 x 3 area or read the wrong pixels.
    context.destImage = ImageOver(dest, kSide / 2, kSide * 2);  // 8 pixels a row
    ASSERT_EQ(ovkit::FilterInvertCpu(&context), 0);
    for (int y = 0; y < kSide * 2; ++y) {
        for (int x = 0; x < kSide / 2; ++x) {
            // Inside the area the XOR flips the three colour bytes and leaves alpha. Outside it
            // the old destination value must survive.
            std::uint32_t const wanted =
                x < 5 && y < 3 ? source[static_cast<std::size_t>(y * kSide + x)] ^ 0x00FFFFFFu : 0x5A5A5A5Au;
            ASSERT_EQ(dest[static_cast<std::size_t>(y * (kSide / 2) + x)], wanted) << x << "," << y;
        }
    }
}

TEST(ColorFilterCpu, ImagesNotHeldAreRefused)
{
    // The zeroed context has a size but no pixel pointers in either image, and the filter has to
    // answer -1 before touching them. A null context gets the same answer.
    FILTER_CONTEXT context{};
    context.width = context.height = 4;
    EXPECT_EQ(ovkit::FilterInvertCpu(&context), -1);
    EXPECT_EQ(ovkit::FilterMonoCpu(nullptr, 0.0f, 0.0f), -1);
}

// ---------------------------------------------------------------- shaders

using namespace d3dtest;

// How far a shader may land from the CPU road, per channel, and why.
struct Allowance {
    // The limit counts 8-bit steps and applies to alpha as well as colour. The reason is printed
    // with a failure, so it should explain the number.
    int tolerance;
    char const* why;
};

class ColorFilterShaderTest : public D3DTest {
protected:
    // The steps that later ones need are asserted. When one fails, the test body is skipped but
    // TearDown still runs, which is why it has to cope with a device that was never made.
    void SetUp() override
    {
        D3DTest::SetUp();
        device_ = MakeDevice(32, 32);
        ASSERT_NE(device_, nullptr);
        ASSERT_EQ(device_->CreateRenderTarget(kSide, kSide, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE_, &target_,
                                              nullptr),
                  D3D_OK);
        // Holds the result of the first of the two HSB passes, so it must be usable both as a
        // render target and as a texture.
        ASSERT_EQ(device_->CreateTexture(kSide, kSide, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                         &work_, nullptr),
                  D3D_OK);
        device_->SetRenderTarget(0, target_);
        device_->SetRenderState(D3DRS_LIGHTING, FALSE_);
        device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        // Blending and the alpha test stay off so that the shader's four channels reach the target
        // as they are. Otherwise pixels with low alpha would be mixed or dropped.
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE_);
        device_->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE_);
        device_->SetFVF(kFvfSpecTex3);
        for (DWORD i = 0; i < 8; ++i) {
            device_->SetTextureStageState(i, D3DTSS_TEXCOORDINDEX, i);
            // Clamping keeps a lookup at either end of a gradient or gamma table from blending
            // with, or wrapping to, the opposite end.
            device_->SetSamplerState(i, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
            device_->SetSamplerState(i, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        }
        SetSampling(D3DTEXF_POINT);
        picture_ = TestPicture();
        source_ = MakeTexture(device_, kSide, kSide, picture_);
        ASSERT_EQ(ovkit::ExpandShaderPacks(), 1);
    }

    void TearDown() override
    {
        if (device_ != nullptr) {
            // Shader and textures are taken off the device before they are released, and the
            // device itself goes last of the objects made on it.
            device_->SetPixelShader(nullptr);
            for (DWORD i = 0; i < 8; ++i) {
                device_->SetTexture(i, nullptr);
            }
        }
        for (auto& shader : shaders_) {
            Drop(shader);
        }
        Drop(source_);
        Drop(work_);
        Drop(target_);
        Drop(device_);
        ovkit::FreeShaderPacks();
        D3DTest::TearDown();
        // The recorded differences are printed even when the test passes, so one can see how much
        // of each allowance is used.
        for (auto const& line : report_) {
            std::printf("%s\n", line.c_str());
        }
    }

    void SetSampling(DWORD filter)
    {
        // Only the first two stages are bound by Pass: the picture, and the second texture such as
        // a gradient or gamma table.
        for (DWORD i = 0; i < 2; ++i) {
            device_->SetSamplerState(i, D3DSAMP_MINFILTER, filter);
            device_->SetSamplerState(i, D3DSAMP_MAGFILTER, filter);
        }
    }

    IDirect3DPixelShader9* Shader(char const* name)
    {
        std::uint32_t position = 0, size = 0;
        IDirect3DPixelShader9* shader = nullptr;
        EXPECT_EQ(ovkit::GetArchiveFileRange(&ovkit::ShaderPacks.filterShaderArchive, name, &position, &size), 0)
            << name;
        // A name that was not found leaves the size at 0 and yields null after the failure has
        // been recorded. Each call makes a new shader, even for a name used before, and shaders_
        // keeps it until TearDown.
        if (size != 0) {
            void const* code = ovkit::ShaderPacks.filterShaderArchive.image + position;
            EXPECT_EQ(device_->CreatePixelShader(static_cast<DWORD const*>(code), &shader), D3D_OK) << name;
            shaders_.push_back(shader);
        }
        return shader;
    }

    // One pass of a filter shader over `source` into `target`, which first holds `before`.
    Frame Pass(char const* name, IDirect3DBaseTexture9* source, IDirect3DSurface9* target, float const (*constants)[4],
               int registers, IDirect3DBaseTexture9* second = nullptr, D3DCOLOR before = 0)
    {
        device_->SetRenderTarget(0, target);
        device_->SetTexture(0, source);
        device_->SetTexture(1, second);
        // Filters without constants pass a null pointer with a count of 0, so the pointer must not
        // be touched in that case.
        if (registers > 0) {
            device_->SetPixelShaderConstantF(0, &constants[0][0], static_cast<UINT>(registers));
        }
        device_->SetPixelShader(Shader(name));
        std::vector<SpecTex3Vertex> const quad = Quad(0, 0, kSide, kSide, 0xFFFFFFFFu);
        // The clear fills the target with `before`, so a pixel the shader discards keeps that
        // value, as the CPU destination does.
        EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, before, 1.0f, 0), D3D_OK);
        EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof quad[0]), D3D_OK);
        device_->SetPixelShader(nullptr);
        device_->SetTexture(0, nullptr);
        device_->SetTexture(1, nullptr);
        Frame frame = ReadFrame(device_, target);
        // The target goes back to the default one, so that a texture just drawn into is no longer
        // the render target when the next pass samples it, as the two-pass HSB road does with
        // work_.
        device_->SetRenderTarget(0, target_);
        return frame;
    }

    Frame Draw(char const* name, float const (*constants)[4], int registers, IDirect3DBaseTexture9* second = nullptr,
               D3DCOLOR before = 0)
    {
        return Pass(name, source_, target_, constants, registers, second, before);
    }

    // Compares a frame with the CPU road's result within `allowance`; `skip`
    // names pixels whose outcome the rounding leaves open. Records the largest
    // difference seen for the report.
    void Compare(std::string const& what, Frame const& got, std::vector<std::uint32_t> const& cpu, Allowance allowance,
                 std::function<bool(std::size_t)> const& open = nullptr)
    {
        ASSERT_EQ(got.pixels.size(), cpu.size());
        int largest = 0, openCount = 0;
        for (std::size_t i = 0; i < cpu.size(); ++i) {
            // Open pixels count neither as failures nor towards the largest difference, but their
            // number goes into the report, where an unexpectedly wide exemption can be noticed.
            if (open && open(i)) {
                ++openCount;
                continue;
            }
            Px const a = Unpack(got.pixels[i]), b = Unpack(cpu[i]);
            // The worst of the four channels decides, so errors in different channels do not add
            // up.
            int const d = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
            largest = std::max(largest, d);
            if (d > allowance.tolerance) {
                // The copy only borrows the frame's dimensions; its pixels are then replaced by
                // the CPU's, so that both can be written as a pair of pictures.
                Frame wanted = got;
                wanted.pixels = cpu;
                ADD_FAILURE() << what << ": pixel " << i << " from " << Hex(picture_[i]) << " got " << Hex(got.pixels[i])
                              << ", CPU " << Hex(cpu[i]) << " (allowed " << allowance.tolerance << ": "
                              << allowance.why << "); frames in " << WriteFramePair(what, got, wanted);
                return;
            }
        }
        char line[256];
        // The temporary string behind c_str() lives until the end of this whole expression, so it
        // is still valid while snprintf reads it.
        std::snprintf(line, sizeof line, "[shader vs CPU] %-28s largest %d of %d allowed%s", what.c_str(), largest,
                      allowance.tolerance, openCount > 0 ? (", " + std::to_string(openCount) + " open").c_str() : "");
        report_.push_back(line);
    }

    // The float luminance on 0-255 against the CPU's: a threshold between
    // them may fall either way.
    bool NearThreshold(std::size_t i, float threshold) const
    {
        Px const p = Unpack(picture_[i]);
        float const cpu = static_cast<float>(Lum(p)) / 4096.0f;
        float const exact = 0.299f * p.r + 0.587f * p.g + 0.114f * p.b;
        // Each CPU weight is a little below its decimal counterpart, so `cpu` is never above
        // `exact` beyond float noise, and the 0.01 at each end covers that. White gives about
        // 254.875 and 255: a threshold of 255 is open for it, one of 254 is not.
        return threshold >= cpu - 0.01f && threshold <= exact + 0.01f;
    }

    IDirect3DDevice9* device_ = nullptr;
    IDirect3DSurface9* target_ = nullptr;
    IDirect3DTexture9* work_ = nullptr;
    IDirect3DTexture9* source_ = nullptr;
    std::vector<IDirect3DPixelShader9*> shaders_;
    // The CPU copy of what source_ holds. Compare and NearThreshold look pixels up in it by index,
    // so the two must stay the same.
    std::vector<std::uint32_t> picture_;
    std::vector<std::string> report_;
};

// The shader rounds its float result to the nearest step; the CPU road
// truncates, with luminance weights that sum to 4094/4096 (at most 0.13 of a
// step low): one step.
constexpr Allowance kRoundOnce{1, "CPU truncation against rounding to nearest"};

TEST_F(ColorFilterShaderTest, MonochromeMatchesTheCpuRoad)
{
    for (MonoCase const& c : kMonoCases) {
        float constants[2][4];
        // The builder returns how many registers it filled, and only those are uploaded. The CPU
        // filter gets the raw parameters and normalises them itself, so both roads start from the
        // same input.
        int const n = ovkit::MonoFilterConstants(ovkit::NormalizeMonoParam(Per255(c.cb), Per255(c.cr)), constants);
        CpuRun run(picture_, 0);
        ovkit::FilterMonoCpu(&run.context, Per255(c.cb), Per255(c.cr));
        Compare("Mono " + std::to_string(c.cb) + "," + std::to_string(c.cr), Draw("Mono.pso", constants, n), run.dest,
                {2, "truncation against rounding, plus the offsets' own truncation to 1/4096"});
    }
}

TEST_F(ColorFilterShaderTest, BrightClipMatchesTheCpuRoad)
{
    for (ClipCase const& c : ClipCases()) {
        float constants[3][4];
        float const* fill = c.fill != 0 ? kFill.data() : nullptr;
        int const n = ovkit::BrightClipFilterConstants(ovkit::NormalizeBrightClipParam(static_cast<float>(c.border)),
                                                       fill, constants);
        // The destination starts with the same value to which the shader's target is cleared
        // below. Pixels that are clipped without a fill can therefore be compared on both roads
        // with no tolerance.
        CpuRun run(picture_, 0x12345678u);
        ovkit::FilterBrightClipCpu(fill, &run.context, c.kind, static_cast<float>(c.border), c.fill);
        std::string const what = "BrightClip " + std::to_string(c.kind) + "/" + std::to_string(c.border) + "/" +
                                 std::to_string(c.fill);
        // Pixels are copied or filled whole; only the luminance band around the border is open.
        Compare(what, Draw(ovkit::BrightClipShaderName(c.kind, c.fill), constants, n, nullptr, 0x12345678u), run.dest,
                {0, "pixels are copied or filled whole"},
                [&](std::size_t i) { return NearThreshold(i, static_cast<float>(c.border)); });
    }
}

TEST_F(ColorFilterShaderTest, HueSaturationBrightnessMatchesTheCpuRoad)
{
    for (HsbCase const& c : kHsbCases) {
        float const hue = static_cast<float>(c.hue), sat = Per255(c.saturation), bright = Per255(c.brightness);
        float constants[3][4];
        int const n = ovkit::HsbFilterConstants(ovkit::NormalizeHsbParam(c.kind, hue, sat, bright), constants);
        CpuRun run(picture_, 0);
        ovkit::FilterHsbCpu(c.kind, &run.context, hue, sat, bright);
        std::string const what = "Hsb " + std::to_string(c.kind) + "/" + std::to_string(c.hue) + "/" +
                                 std::to_string(c.saturation) + "/" + std::to_string(c.brightness);
        Frame got;
        if (c.kind == 1) {
            got = Draw(ovkit::HsbShaderName(1, 0), constants, n);
            Compare(what, got, run.dest,
                    {4, "within model 2.0's 64 instructions the shader keeps brightness and saturation factor unrounded, the CPU truncates them to 256ths"});
        } else {
            IDirect3DSurface9* work = nullptr;
            ASSERT_EQ(work_->GetSurfaceLevel(0, &work), D3D_OK);
            // The first pass turns the picture into HSB in work_, and the second reads that and
            // writes RGB to the normal target. Both get the same constants. GetSurfaceLevel adds a
            // reference to the surface, so it is dropped once the pass is done.
            Pass(ovkit::HsbShaderName(c.kind, 0), source_, work, constants, n);
            Drop(work);
            got = Pass(ovkit::HsbShaderName(c.kind, 1), work_, target_, constants, n);
            Compare(what, got, run.dest,
                    {5, "as the locked hue, and the 8-bit intermediate keeps the hue to 1/255 of a turn: up to 3 ramp steps"});
        }
    }
}

TEST_F(ColorFilterShaderTest, InvertMatchesTheCpuRoad)
{
    CpuRun run(picture_, 0);
    ovkit::FilterInvertCpu(&run.context);
    Compare("Invert", Draw("Invert.pso", nullptr, 0), run.dest, {0, "1 - c is exact in 8 bits"});
}

TEST_F(ColorFilterShaderTest, LevelMatchesTheCpuRoad)
{
    SetSampling(D3DTEXF_LINEAR);  // the level keeps bilinear sampling
    for (LevelCase const& c : kLevelCases) {
        float const args[5] = {static_cast<float>(c.minimum), static_cast<float>(c.maximum), c.gamma / 100.0f,
                               static_cast<float>(c.outMinimum), static_cast<float>(c.outMaximum)};
        ovkit::LEVEL_FILTER_PARAM const p = ovkit::NormalizeLevelParam(args[0], args[1], args[2], args[3], args[4]);
        int table[256];
        // The shader's table is built from the normalised gamma, since a raw gamma of 0 would
        // reach the table without the floor that normalising applies on the CPU road.
        ovkit::MakeLevelGammaTable(p.gamma, table);
        std::vector<D3DCOLOR> texels;
        for (int v : table) {
            // The entry is repeated in all four bytes, so the lookup gives the same value
            // whichever channel the shader reads.
            texels.push_back(static_cast<D3DCOLOR>(v) * 0x01010101u);
        }
        IDirect3DTexture9* lookup = MakeTexture(device_, 256, 1, texels);
        float constants[1][4];
        int const n = ovkit::LevelFilterConstants(p, constants);
        CpuRun run(picture_, 0);
        ovkit::FilterLevelCpu(&run.context, args[0], args[1], args[2], args[3], args[4]);
        Compare("Level " + std::to_string(c.minimum) + "/" + std::to_string(c.maximum) + "/" + std::to_string(c.gamma) +
                    "/" + std::to_string(c.outMinimum) + "/" + std::to_string(c.outMaximum),
                Draw("Level.pso", constants, n, lookup), run.dest,
                {2, "the CPU scales the output range by v/256 and truncates, the shader by v/255 and rounds"});
        Drop(lookup);
    }
}

TEST_F(ColorFilterShaderTest, TwoColorMatchesTheCpuRoad)
{
    for (TwoColorCase const& c : kTwoColorCases) {
        float const t = static_cast<float>(c.threshold);
        float constants[3][4];
        // The constants take the first colour before the second, while the CPU call below takes
        // them the other way round; both describe the same split.
        int const n = ovkit::TwoColorFilterConstants(t, kColour1.data(), kColour2.data(), constants);
        CpuRun run(picture_, 0);
        ovkit::FilterTwoColorCpu(kColour2.data(), kColour1.data(), &run.context, t);
        Compare("TwoColor " + std::to_string(c.threshold), Draw("TwoColor.pso", constants, n), run.dest,
                {1, "the colours are truncated on the CPU and rounded by the shader"},
                [&](std::size_t i) { return NearThreshold(i, t); });
    }
}

TEST_F(ColorFilterShaderTest, GradientMapMatchesTheCpuRoad)
{
    // Both widths divide 256, so each texel covers a whole number of luminance steps, one or four,
    // and the two roads can only disagree where neighbouring steps fall on different texels.
    for (int width : {256, 64}) {
        for (int reverse : {0, 1}) {
            std::vector<std::uint32_t> row = GradientRow(width);
            IDirect3DTexture9* gradient = MakeTexture(device_, width, 1, row);
            float constants[1][4];
            int const n = ovkit::GradientMapFilterConstants(constants);
            ovkit::BASE_IMAGE const image = ImageOver(row, width, 1);
            CpuRun run(picture_, 0);
            ovkit::FilterGradientMapCpu(reverse, &run.context, &image);
            Frame const got = Draw(ovkit::GradientMapShaderName(reverse), constants, n, gradient);
            // The shader's luminance step may be one above the CPU's (the weights' sum); that entry is as right.
            Compare("GradientMap " + std::to_string(width) + "/" + std::to_string(reverse), got, run.dest,
                    {0, "texels are copied whole"}, [&](std::size_t i) {
                        int const step = Lum(Unpack(picture_[i])) >> 12;
                        // The exemption is narrow: the frame must differ from the CPU and match
                        // exactly the entry one luminance step higher. Any other texel still fails
                        // with a tolerance of 0. White, for example, is step 254 on the CPU and
                        // may be 255 in the shader.
                        return got.pixels[i] != run.dest[i] && step < 255 &&
                               got.pixels[i] == GradientEntry(row, step + 1, reverse);
                    });
            Drop(gradient);
        }
    }
}

TEST_F(ColorFilterShaderTest, AlphaConversionsMatchTheCpuRoad)
{
    CpuRun premultiplied(picture_, 0), interpolated(picture_, 0);
    ovkit::FilterToPremultipliedAlphaCpu(&premultiplied.context);
    ovkit::FilterToInterpolatedAlphaCpu(&interpolated.context);
    Compare("PremultipliedAlpha", Draw("PremultipliedAlpha.pso", nullptr, 0), premultiplied.dest, kRoundOnce);
    Compare("InterpolatedAlpha", Draw("InterpolatedAlpha.pso", nullptr, 0), interpolated.dest, kRoundOnce);
}

// Every colour filter's file is in the filter archive and makes a shader.
TEST_F(ColorFilterShaderTest, EveryColourFilterShaderIsPacked)
{
    char const* const names[] = {"Mono.pso", "BrightClipLess.pso", "BrightClipFillLess.pso", "BrightClipGreater.pso",
                                 "BrightClipFillGreater.pso", "Hsb_RGB_TO_HSB.pso", "Hsb_HSB_TO_RGB.pso",
                                 "Hsb_HSB_HLOCK.pso", "Invert.pso", "Level.pso", "TwoColor.pso", "GradientMap.pso",
                                 "GradientMapRev.pso", "PremultipliedAlpha.pso", "InterpolatedAlpha.pso"};
    for (char const* name : names) {
        EXPECT_NE(Shader(name), nullptr) << name;
    }
}

// ---------------------------------------------------------------- the level's lookup graph

class LevelLookupGraph : public vun2test::GraphicsEngine {
protected:
    static std::vector<std::uint32_t> Texels(int graph)
    {
        std::vector<std::uint8_t> bytes;
        UINT pitch = 0;
        ovkit::GRAPH_RECORD* record = ovkit::GetGraphRecord(graph, 0);
        std::vector<std::uint32_t> texels;
        // A missing record or a failed read gives an empty list, which cannot equal the 256
        // entries of Wanted, so the comparison fails and nothing is dereferenced.
        if (record == nullptr ||
            !platform::TestReadTextureLevel(record->store->divisions[0].texture, 0, 0, &bytes, &pitch)) {
            return texels;
        }
        for (int x = 0; x < 256; ++x) {
            std::uint32_t value = 0;
            std::memcpy(&value, bytes.data() + static_cast<std::size_t>(x) * 4, 4);
            // The top byte is dropped on this side and left at zero in Wanted, so only the colour
            // channels are compared.
            texels.push_back(value & 0x00FFFFFFu);
        }
        return texels;
    }

    static std::vector<std::uint32_t> Wanted(float gamma)
    {
        int table[256];
        ovkit::MakeLevelGammaTable(gamma, table);
        std::vector<std::uint32_t> texels;
        for (int v : table) {
            texels.push_back(static_cast<std::uint32_t>(v) * 0x010101u);
        }
        return texels;
    }
};

// The graph holds the gamma table with a restore copy, is refilled only for a
// gamma beyond 0.0001 of the last, and is made and filled again after it was
// deleted (as at device loss).
TEST_F(LevelLookupGraph, HoldsTheGammaTableAndIsMadeAgainAfterItsDeletion)
{
    Start(Small());
    int const graph = ovkit::PrepareLevelLookupGraph(0.5f);
    ASSERT_NE(graph, -1);
    EXPECT_EQ(Texels(graph), Wanted(0.5f));
    ovkit::GRAPH_RECORD const* record = ovkit::GetGraphRecord(graph, 0);
    ASSERT_NE(record->restoreData, nullptr);
    ASSERT_NE(record->restoreData->image, nullptr);
    // Texel 128 starts at byte 128 * 4 of the first row. For gamma 0.5 its value is 64, unlike its
    // index, so an unfilled copy or a straight ramp would be noticed.
    EXPECT_EQ(static_cast<std::uint8_t const*>(record->restoreData->image->pixels)[128 * 4], Wanted(0.5f)[128] & 0xFF);

    EXPECT_EQ(ovkit::PrepareLevelLookupGraph(0.50005f), graph);
    EXPECT_EQ(Texels(graph), Wanted(0.5f));
    // The new gamma is written into the same graph: the handle stays and only the texels change.
    EXPECT_EQ(ovkit::PrepareLevelLookupGraph(2.0f), graph);
    EXPECT_EQ(Texels(graph), Wanted(2.0f));

    ASSERT_EQ(ovkit::DeleteHandle(graph), 0);
    // The gamma is the one last used, so a check on the gamma alone would skip the fill. The graph
    // has to notice that its handle is gone. The new handle may differ from the old one, so only
    // its validity is checked.
    int const again = ovkit::PrepareLevelLookupGraph(2.0f);
    ASSERT_NE(again, -1);
    EXPECT_EQ(Texels(again), Wanted(2.0f));
}

// A transfer that fails leaves the old table and is tried again on the next
// call with the same gamma.
TEST_F(LevelLookupGraph, AFailedFillIsTriedAgain)
{
    Start(Small());
    int const graph = ovkit::PrepareLevelLookupGraph(0.5f);
    ASSERT_NE(graph, -1);
    platform::D3D9Step const steps[] = {platform::D3D9Step::LockRect, platform::D3D9Step::UpdateSurface,
                                        platform::D3D9Step::UpdateTexture, platform::D3D9Step::CreateTexture};
    // Several device steps are made to fail at once, so the test does not depend on which of them
    // the transfer goes through.
    for (platform::D3D9Step step : steps) {
        platform::TestFailD3D9Step(step);
    }
    // The call still returns the graph although the fill failed, so callers keep a valid handle
    // with the old table in it.
    EXPECT_EQ(ovkit::PrepareLevelLookupGraph(3.0f), graph);
    for (platform::D3D9Step step : steps) {
        // Passing 0 ends the forced failures, before the texels are read back and the fill is
        // tried again.
        platform::TestFailD3D9Step(step, 0);
    }
    EXPECT_EQ(Texels(graph), Wanted(0.5f));
    // This succeeds only if the failed attempt did not note 3.0 as the gamma held. Otherwise the
    // same gamma would count as unchanged and the table of 0.5 would stay.
    EXPECT_EQ(ovkit::PrepareLevelLookupGraph(3.0f), graph);
    EXPECT_EQ(Texels(graph), Wanted(3.0f));
}

}  // namespace
