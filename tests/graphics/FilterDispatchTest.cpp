// The filter frame through the dispatcher on a started engine: every graph
// filter and blend filter on the shader path (the rasterising stand-in) and
// the CPU path (a device without model-2.0 pixel shaders), each against a
// per-pixel model and the two against each other; clipping and refusals; the
// render state after a filter; shaders made again after a device restore.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "GraphPictures.h"
#include "GraphicsEngineFixture.h"
#include "OvGraphicsCamera.h"
#include "OvGraphicsFilterBlur.h"
#include "OvGraphicsFilterFrame.h"
#include "OvGraphicsLoad.h"
#include "OvGraphicsTarget.h"

using namespace ovkit;
using platform::D3DVIEWPORT9;
using platform::IDirect3DSurface9;

namespace {

constexpr int kW = 24;
constexpr int kH = 16;

using Pixels = std::vector<std::uint32_t>;

// Colours, greys and alphas, the ends of every channel among them.
Pixels TestPicture(std::uint32_t seed)
{
    Pixels pixels{0xFFFFFFFFu, 0xFF000000u, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF808080u, 0x00FFFFFFu,
                  0x80C8C8C8u, 0x80C80000u, 0x01010101u, 0xFF7F7F7Fu, 0x00000000u};
    std::uint32_t h = seed;
    while (pixels.size() < static_cast<std::size_t>(kW * kH)) {
        h = h * 1664525u + 1013904223u;
        pixels.push_back(h ^ (h >> 13));
    }
    return pixels;
}

BASE_IMAGE ArgbImageOver(Pixels& pixels, int width, int height)
{
    BASE_IMAGE image{};
    SetupArgb8ColorFormat(&image.format);
    image.width = width;
    image.height = height;
    image.pitch = width * 4;
    image.pixels = pixels.data();
    return image;
}

// A draw-screen graph with alpha holding `pixels`.
RESOURCE_HANDLE MakeScreen(Pixels pixels, int width = kW, int height = kH)
{
    GRAPH_CREATE_PARAM param;
    InitGraphCreateParamScreen(&param, 32, 1);
    RESOURCE_HANDLE const graph = CreateScreenGraphCore(&param, width, height, 1, 0, 0);
    if (graph == -1) {
        return -1;
    }
    BASE_IMAGE const image = ArgbImageOver(pixels, width, height);
    platform::RECT const whole{0, 0, width, height};
    return TransferImageToGraph(&image, graph, &whole, 0, 0, nullptr, 0, 0, 0, 0) == 0 ? graph : -1;
}

// A graph loaded from `pixels` as the loaders make one (no draw target; it
// keeps the picture to come back after a device loss).
RESOURCE_HANDLE MakePlain(Pixels pixels, int width = kW, int height = kH)
{
    BASE_IMAGE image = ArgbImageOver(pixels, width, height);
    return CreateGraphFromBaseImages(&image, nullptr, 0);
}

// A graph's texels as the device holds them, read past the engine.
Pixels Texels(RESOURCE_HANDLE graph) { return vun2test::ReadGraphTexels(graph); }

Pixels Read(RESOURCE_HANDLE graph)
{
    BASE_IMAGE image{};
    if (AcquireFilterSource(graph, &image, nullptr) != 0) {
        return {};
    }
    Pixels pixels;
    for (int y = 0; y < image.height; ++y) {
        auto const* row = reinterpret_cast<std::uint32_t const*>(static_cast<std::uint8_t*>(image.pixels) + y * image.pitch);
        pixels.insert(pixels.end(), row, row + image.width);
    }
    ReleaseBaseImage(&image);
    return pixels;
}

Pixels Inverted(Pixels p)
{
    for (std::uint32_t& v : p) {
        v ^= 0x00FFFFFFu;
    }
    return p;
}

int Channel(std::uint32_t p, int c) { return static_cast<int>(p >> (8 * c) & 0xFF); }

// The largest difference of any channel between two pictures.
int Largest(Pixels const& a, Pixels const& b)
{
    if (a.size() != b.size()) {
        return 1000;
    }
    int largest = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (int c = 0; c < 4; ++c) {
            largest = std::max(largest, std::abs(Channel(a[i], c) - Channel(b[i], c)));
        }
    }
    return largest;
}

// The same, skipping the pixels `open` names (outcomes the rounding leaves open).
int LargestOutside(Pixels const& a, Pixels const& b, std::function<bool(std::size_t)> const& open, int* openCount)
{
    if (a.size() != b.size()) {
        return 1000;
    }
    int largest = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (open(i)) {
            ++*openCount;
            continue;
        }
        largest = std::max(largest, Largest({a[i]}, {b[i]}));
    }
    return largest;
}

d3dtest::Frame AsFrame(Pixels const& pixels, int width)
{
    d3dtest::Frame frame;
    frame.width = width;
    frame.height = width > 0 ? static_cast<int>(pixels.size()) / width : 0;
    frame.pixels = pixels;
    return frame;
}

// ---------------------------------------------------------------- models of the blend rules

struct Pix4 {
    int c[4];  // blue, green, red, alpha
};
Pix4 Split(std::uint32_t p) { return {{Channel(p, 0), Channel(p, 1), Channel(p, 2), Channel(p, 3)}}; }
std::uint32_t Join(Pix4 p)
{
    return static_cast<std::uint32_t>(p.c[3]) << 24 | static_cast<std::uint32_t>(p.c[2]) << 16 |
           static_cast<std::uint32_t>(p.c[1]) << 8 | static_cast<std::uint32_t>(p.c[0]);
}

int ModelF(int mode, int p, int q)
{
    auto cap = [](int v) { return std::min(v, 255); };
    switch (mode) {
    case 0: return q;
    case 2: return (q * p) >> 8;
    case 3: return std::max(p - q, 0);
    case 4: return cap(p + q);
    case 5: return 255 - (((255 - q) * (255 - p)) >> 8);
    case 6: return cap(p < 128 ? (q * p * 2) >> 8 : ((((256 - p) * q + p * 256) * 2) >> 8) - 255);
    case 7: return q == 255 ? 255 : cap((p << 8) / (255 - q));
    case 8: return std::max((((p - 255) * 256) / (q + 1)) + 255, 0);
    case 9: return std::min(p, q);
    case 10: return std::max(p, q);
    case 11: {
        float const e = q < 128 ? 2.0f * (1.0f - q / 255.0f) : 0.5f / (q / 255.0f);
        return std::clamp(static_cast<int>(std::pow(p / 255.0f, e) * 255.0f), 0, 255);
    }
    case 12: return cap(q < 128 ? (q * p * 2) >> 8 : ((((256 - p) * q + p * 256) * 2) >> 8) - 255);
    case 13: return cap(((((128 - p) * q) + (p << 7)) * 2) >> 8);
    default: return p;
    }
}

std::uint32_t ModelBlend(int mode, int ratio, std::uint32_t source, std::uint32_t blend)
{
    // The dispatcher clamps the ratio to 0-255 and hands on ratio / 255.
    int const r = static_cast<int>(static_cast<float>(std::clamp(ratio, 0, 255)) / 255.0f * 256.0f);
    Pix4 const s = Split(source);
    Pix4 const b = Split(blend);
    int const pA = s.c[3];
    int const qA = b.c[3];
    Pix4 out = s;
    if (mode == 14 || mode == 15) {
        int const a = (qA * r) >> 8;
        unsigned const D = mode == 14 ? static_cast<unsigned>(pA * (256 - a) + (a << 8))
                                      : static_cast<unsigned>(((256 - a) * pA + (a << 8)) >> 8);
        if (D == 0) {
            return 0;
        }
        for (int c = 0; c < 3; ++c) {
            unsigned const v = mode == 14 ? (static_cast<unsigned>(s.c[c] * pA * (256 - a)) +
                                             static_cast<unsigned>(b.c[c] * a * 256)) / D
                                          : std::min(static_cast<unsigned>(s.c[c] * pA + b.c[c] * a) / D, 255u);
            out.c[c] = static_cast<int>(v);
        }
        out.c[3] = static_cast<int>(mode == 14 ? D >> 8 : D);
        return Join(out);
    }
    if (mode == 16) {
        out.c[3] = (pA * 65536 + (((qA * pA) >> 8) - pA) * r * 255) >> 16;
        return Join(out);
    }
    for (int c = 0; c < 3; ++c) {
        int const p = s.c[c];
        out.c[c] = (p * 65536 + (ModelF(mode, p, b.c[c]) - p) * qA * r) >> 16;
    }
    return Join(out);
}

std::uint32_t ModelMix(int const sel[4], std::uint32_t source, std::uint32_t blend)
{
    // Selector 0-3: red, green, blue, alpha of the source; 4-7 of the blend graph.
    int const byteOf[4] = {2, 1, 0, 3};
    Pix4 const s = Split(source);
    Pix4 const b = Split(blend);
    Pix4 out{};
    int const outByte[4] = {2, 1, 0, 3};
    for (int k = 0; k < 4; ++k) {
        out.c[outByte[k]] = sel[k] < 4 ? s.c[byteOf[sel[k]]] : b.c[byteOf[sel[k] - 4]];
    }
    return Join(out);
}

// ---------------------------------------------------------------- the cases

// A graph filter call and what the shader path may differ from the CPU path by.
struct FilterCase {
    std::string name;
    int type;
    std::vector<int> params;  // up to 5; -1000 stands for the gradient graph
    int allowed;
    char const* why;
};

std::vector<FilterCase> FilterCases()
{
    return {
        {"mono", 0, {0, 0}, 2, "truncation against rounding, and the offsets' truncation to 1/4096"},
        {"mono shifted", 0, {255, -120}, 2, "as mono"},
        {"gauss 8", 1, {8, 100}, 2, "16.16 weights truncated on the CPU, float weights on the device"},
        {"gauss 16 strong", 1, {16, 1000}, 2, "as gauss 8"},
        {"gauss 32", 1, {32, 400}, 2, "as gauss 8"},
        {"gauss none", 1, {8, 0}, 0, "copied unchanged"},
        {"down 2", 2, {2}, 1, "the CPU averages with truncation, the device rounds"},
        {"down 4", 2, {4}, 2, "four bilinear samples, each rounded to 8 bits by the device, averaged"},
        {"down 8", 2, {8}, 2, "as down 4"},
        {"clip less", 3, {2, 128, 0}, 0, "pixels are kept or left whole"},
        {"clip greater fill", 3, {5, 100, 1, 0x2080F0, 0x60}, 1, "fill colour truncated on the CPU"},
        {"clip less fill", 3, {2, 200, 1, 0xFF00FF, 255}, 1, "as clip greater fill"},
        {"hsb", 4, {0, 60, 100, -50}, 7,
         "as hsb locked, and the 8-bit intermediate keeps the hue to 1/255 of a turn: 6 steps of a colour ramp"},
        {"hsb locked", 4, {1, 200, 50, 30}, 4, "the shader keeps brightness and saturation unrounded, the CPU in 256ths"},
        {"invert", 5, {}, 0, "1 - c is exact"},
        {"level", 6, {30, 200, 150, 10, 240}, 2, "v/256 truncated against v/255 rounded"},
        {"two colour", 7, {128, 0x102030, 0x40, 0xF0E0D0, 0xFF}, 1, "colours truncated against rounded"},
        {"gradient", 8, {-1000, 0}, 0, "texels are copied whole"},
        {"gradient reversed", 8, {-1000, 1}, 0, "as gradient"},
        {"premultiplied", 9, {}, 1, "truncation against rounding"},
        // The ends and beyond of each parameter range.
        {"mono beyond", 0, {400, -900}, 2, "as mono"},
        {"gauss width 0", 1, {0, 100}, 2, "as gauss 8"},
        {"gauss width 9", 1, {9, 50}, 2, "as gauss 8"},
        {"gauss width 100", 1, {100, 1}, 2, "as gauss 8"},
        {"down 0", 2, {0}, 1, "as down 2"},
        {"down 3", 2, {3}, 2, "as down 4"},
        {"down 100", 2, {100}, 2, "as down 4"},
        {"clip greater 0", 3, {5, 0, 0}, 0, "as clip less"},
        {"clip less 255", 3, {2, 255, 0}, 0, "as clip less"},
        {"hsb kind 2", 4, {2, 400, 30, 255}, 7, "as hsb"},
        {"hsb darkest", 4, {0, -180, -255, -255}, 7, "as hsb"},
        {"level gamma 0", 6, {0, 255, 0, 0, 255}, 2, "as level"},
        {"level beyond", 6, {-50, 300, 1000, -10, 400}, 2, "as level"},
        {"two colour 0", 7, {0, 0x102030, 0x40, 0xF0E0D0, 0xFF}, 1, "as two colour"},
        {"two colour 255", 7, {255, 0x102030, 0x40, 0xF0E0D0, 0xFF}, 1, "as two colour"},
        {"interpolated", 10, {}, 1, "truncation against rounding"},
    };
}

struct BlendCase {
    std::string name;
    int type;
    int ratio;
    std::vector<int> selectors;
};

std::vector<BlendCase> BlendCases()
{
    std::vector<BlendCase> cases;
    for (int type = 0; type < GRAPH_BLEND_NUM; ++type) {
        if (type == GRAPH_BLEND_RGBA_MIX) {
            continue;
        }
        for (int ratio : {-20, 0, 128, 255, 300}) {
            cases.push_back({"blend " + std::to_string(type) + " ratio " + std::to_string(ratio), type, ratio, {}});
        }
    }
    // One of each shader choice: source only, blend only, one colour with the
    // blend alpha (source and swapped), colour in order with either alpha, any.
    std::vector<std::vector<int>> const mixes = {{2, 1, 0, 3}, {4, 5, 6, 7}, {6, 5, 4, 7}, {0, 0, 0, 7},
                                                 {5, 5, 5, 3}, {0, 1, 2, 7}, {4, 5, 6, 3}, {1, 6, 3, 4}};
    for (auto const& m : mixes) {
        cases.push_back({"mix " + std::to_string(m[0]) + std::to_string(m[1]) + std::to_string(m[2]) +
                             std::to_string(m[3]),
                         GRAPH_BLEND_RGBA_MIX, 200, m});
    }
    return cases;
}

// The gradient: a colour ramp with falling alpha, 64 texels.
Pixels GradientRow()
{
    Pixels row;
    for (int x = 0; x < 64; ++x) {
        int const v = x * 255 / 63;
        row.push_back(static_cast<std::uint32_t>(255 - v / 2) << 24 | static_cast<std::uint32_t>(v) << 16 |
                      static_cast<std::uint32_t>(255 - v) << 8 | static_cast<std::uint32_t>((v * 7) & 0xFF));
    }
    return row;
}

int CallFilter(FilterCase const& c, RESOURCE_HANDLE source, RESOURCE_HANDLE dest, RESOURCE_HANDLE gradient, int x1,
               int y1, int x2, int y2, int dx, int dy)
{
    int p[5] = {0, 0, 0, 0, 0};
    for (std::size_t i = 0; i < c.params.size(); ++i) {
        p[i] = c.params[i] == -1000 ? gradient : c.params[i];
    }
    return GraphFilterDispatch(0, source, -1, dest, 0, c.type, x1, y1, x2, y2, 0, 0, 0, dx, dy, p[0], p[1], p[2], p[3],
                               p[4]);
}

int CallBlend(BlendCase const& c, RESOURCE_HANDLE source, RESOURCE_HANDLE blend, RESOURCE_HANDLE dest)
{
    int s[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < c.selectors.size(); ++i) {
        s[i] = c.selectors[i];
    }
    return GraphFilterDispatch(1, source, blend, dest, c.ratio, c.type, 0, 0, kW, kH, 0, 0, 1, 0, 0, s[0], s[1], s[2],
                               s[3]);
}

// The CPU path's model of a graph filter: the filter's CPU body (checked
// against the per-pixel rules in ColorFilterTest and BlurFilterTest) on the
// picture in memory, `before` where the filter writes nothing.
Pixels CpuModel(FilterCase const& c, Pixels source, Pixels before)
{
    FILTER_CONTEXT context{};
    int w = kW;
    int h = kH;
    if (c.type == GRAPH_FILTER_DOWN_SCALE) {
        int const f = DownScaleFactor(c.params[0]);
        w /= f;
        h /= f;
    }
    Pixels dest(static_cast<std::size_t>(w * h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            dest[static_cast<std::size_t>(y * w + x)] = before[static_cast<std::size_t>(y * kW + x)];
        }
    }
    context.width = w;
    context.height = h;
    context.sourceImage = ArgbImageOver(source, kW, kH);
    context.destImage = ArgbImageOver(dest, w, h);
    auto f = [](int v) { return static_cast<float>(v); };
    auto per255 = [](int v) { return static_cast<float>(v * 100) / 255.0f; };
    auto colour = [](int word, int alpha, float out[4]) {
        out[0] = static_cast<float>(word >> 16 & 0xFF) / 255.0f;
        out[1] = static_cast<float>(word >> 8 & 0xFF) / 255.0f;
        out[2] = static_cast<float>(word & 0xFF) / 255.0f;
        out[3] = static_cast<float>(alpha) / 255.0f;
    };
    std::vector<int> const& p = c.params;
    switch (c.type) {
    case 0: FilterMonoCpu(&context, per255(p[0]), per255(p[1])); break;
    case 1: FilterGaussCpu(&context, p[0], static_cast<float>(p[1]) / 100.0f); break;
    case 2: FilterDownScaleCpu(&context, p[0]); break;
    case 3: {
        float fill[4] = {};
        if (p[2] != 0) {
            colour(p[3], p[4], fill);
        }
        FilterBrightClipCpu(p[2] != 0 ? fill : nullptr, &context, p[0], f(p[1]), p[2]);
        break;
    }
    case 4: FilterHsbCpu(p[0], &context, f(p[1]), per255(p[2]), per255(p[3])); break;
    case 5: FilterInvertCpu(&context); break;
    case 6: FilterLevelCpu(&context, f(p[0]), f(p[1]), static_cast<float>(p[2]) / 100.0f, f(p[3]), f(p[4])); break;
    case 7: {
        float c1[4];
        float c2[4];
        colour(p[1], p[2], c1);
        colour(p[3], p[4], c2);
        FilterTwoColorCpu(c2, c1, &context, f(p[0]));
        break;
    }
    case 8: {
        Pixels row = GradientRow();
        BASE_IMAGE const gradient = ArgbImageOver(row, static_cast<int>(row.size()), 1);
        FilterGradientMapCpu(p[1], &context, &gradient);
        break;
    }
    case 9: FilterToPremultipliedAlphaCpu(&context); break;
    case 10: FilterToInterpolatedAlphaCpu(&context); break;
    default: break;
    }
    Pixels whole = before;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            whole[static_cast<std::size_t>(y * kW + x)] = dest[static_cast<std::size_t>(y * w + x)];
        }
    }
    return whole;
}

// Pixels whose outcome the rounding leaves open between the paths: a
// luminance threshold that falls between the CPU's 4094/4096 weights and the
// shader's exact ones, and a gradient step one above the CPU's.
std::function<bool(std::size_t)> OpenPixels(FilterCase const& c, Pixels const& gpu, Pixels const& cpu)
{
    Pixels const picture = TestPicture(7);
    auto nearThreshold = [picture](std::size_t i, float threshold) {
        Pix4 const p = Split(picture[i]);
        float const cpuY = static_cast<float>(2404 * p.c[1] + 1224 * p.c[2] + 466 * p.c[0]) / 4096.0f;
        float const exact = 0.299f * p.c[2] + 0.587f * p.c[1] + 0.114f * p.c[0];
        return threshold >= cpuY - 0.01f && threshold <= exact + 0.01f;
    };
    if (c.type == GRAPH_FILTER_BRIGHT_CLIP) {
        float const border = static_cast<float>(c.params[1]);
        return [nearThreshold, border](std::size_t i) { return nearThreshold(i, border); };
    }
    if (c.type == GRAPH_FILTER_TWO_COLOR) {
        float const threshold = static_cast<float>(c.params[0]);
        return [nearThreshold, threshold](std::size_t i) { return nearThreshold(i, threshold); };
    }
    if (c.type == GRAPH_FILTER_GRADIENT_MAP) {
        Pixels const row = GradientRow();
        int const reverse = c.params[1];
        return [picture, row, reverse, &gpu, &cpu](std::size_t i) {
            Pix4 const p = Split(picture[i]);
            int const step = (2404 * p.c[1] + 1224 * p.c[2] + 466 * p.c[0]) >> 12;
            int const at = reverse != 0 ? 254 - step : step + 1;
            return gpu[i] != cpu[i] && step < 255 && gpu[i] == row[static_cast<unsigned>(at) * row.size() / 256];
        };
    }
    return [](std::size_t) { return false; };
}

// ---------------------------------------------------------------- the fixture

class FilterDispatch : public vun2test::GraphicsEngine {
protected:
    static platform::Direct3D9TestProfile CpuProfile()
    {
        platform::Direct3D9TestProfile profile;
        profile.pixelShaderVersion = platform::D3DPS_VERSION(1, 4);
        return profile;
    }

    void StartOn(bool shaders)
    {
        SetScreenMode(320, 240, 32, 60);
        Start(shaders ? platform::Direct3D9TestProfile{} : CpuProfile());
        ASSERT_EQ(D3D9.hardwareMode, 1);
        ASSERT_EQ(FilterPathProgrammable(), shaders ? 1 : 0);
    }

    // Every filter case from a fresh source into a destination holding `before`.
    std::vector<Pixels> RunFilters(bool inPlace)
    {
        std::vector<Pixels> results;
        RESOURCE_HANDLE const gradient = make_(GradientRow(), 64, 1);
        EXPECT_NE(gradient, -1);
        for (FilterCase const& c : FilterCases()) {
            RESOURCE_HANDLE const source = make_(TestPicture(7), kW, kH);
            RESOURCE_HANDLE const dest = inPlace ? source : make_(TestPicture(99), kW, kH);
            EXPECT_EQ(CallFilter(c, source, dest, gradient, 0, 0, kW, kH, 0, 0), 0) << c.name;
            results.push_back(read_(dest));
            CloseResourceHandle(source);
            if (dest != source) {
                CloseResourceHandle(dest);
            }
        }
        CloseResourceHandle(gradient);
        return results;
    }

    std::vector<Pixels> RunBlends()
    {
        std::vector<Pixels> results;
        RESOURCE_HANDLE const source = make_(TestPicture(7), kW, kH);
        RESOURCE_HANDLE const blend = make_(TestPicture(1234), kW, kH);
        for (BlendCase const& c : BlendCases()) {
            RESOURCE_HANDLE const dest = make_(TestPicture(99), kW, kH);
            EXPECT_EQ(CallBlend(c, source, blend, dest), 0) << c.name;
            results.push_back(read_(dest));
            CloseResourceHandle(dest);
        }
        CloseResourceHandle(source);
        CloseResourceHandle(blend);
        return results;
    }

    void RestartOn(bool shaders)
    {
        packs_.Remove();
        ASSERT_EQ(TerminateEngine(), 0);
        platform::TestResetDirect3D9();
        StartOn(shaders);
    }

    // How the runs make their graphs and read the results.
    RESOURCE_HANDLE (*make_)(Pixels, int, int) = [](Pixels p, int w, int h) { return MakeScreen(std::move(p), w, h); };
    Pixels (*read_)(RESOURCE_HANDLE) = &Read;
};

Pixels BlendModel(BlendCase const& c)
{
    Pixels const s = TestPicture(7);
    Pixels const b = TestPicture(1234);
    Pixels out(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        out[i] = c.type == GRAPH_BLEND_RGBA_MIX ? ModelMix(c.selectors.data(), s[i], b[i])
                                                : ModelBlend(c.type, c.ratio, s[i], b[i]);
    }
    return out;
}

}  // namespace

TEST_F(FilterDispatch, StartUpTrustsInPlaceFilteringOnlyWhenTheInvertReadsBack)
{
    StartOn(true);
    EXPECT_EQ(D3D9.inPlaceFilter, 1);
    RestartOn(false);
    EXPECT_EQ(D3D9.inPlaceFilter, 0);
}

// Every filter on the CPU path equals its model; the shader path lands within
// the stated difference of it; in place gives what a separate destination gives.
TEST_F(FilterDispatch, EveryGraphFilterOnBothPaths)
{
    std::vector<FilterCase> const cases = FilterCases();
    StartOn(false);
    std::vector<Pixels> const cpu = RunFilters(false);
    std::vector<Pixels> const cpuInPlace = RunFilters(true);
    RestartOn(true);
    std::vector<Pixels> const gpu = RunFilters(false);
    std::vector<Pixels> const gpuInPlace = RunFilters(true);
    ASSERT_EQ(cpu.size(), cases.size());
    ASSERT_EQ(gpu.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        FilterCase const& c = cases[i];
        Pixels const model = CpuModel(c, TestPicture(7), TestPicture(99));
        Pixels const modelInPlace = CpuModel(c, TestPicture(7), TestPicture(7));
        EXPECT_EQ(Largest(cpu[i], model), 0) << c.name << " (CPU)";
        EXPECT_EQ(Largest(cpuInPlace[i], modelInPlace), 0) << c.name << " (CPU, in place)";
        int openCount = 0;
        int const largest = LargestOutside(gpu[i], cpu[i], OpenPixels(c, gpu[i], cpu[i]), &openCount);
        int const largestInPlace =
            LargestOutside(gpuInPlace[i], cpuInPlace[i], OpenPixels(c, gpuInPlace[i], cpuInPlace[i]), &openCount);
        std::printf("%-20s shader against CPU: largest %d, in place %d, %d open (allowed %d: %s)\n", c.name.c_str(),
                    largest, largestInPlace, openCount, c.allowed, c.why);
        EXPECT_LE(largest, c.allowed) << c.name << "; frames in "
                                      << WriteFrames("filter " + c.name, AsFrame(gpu[i], kW), AsFrame(cpu[i], kW));
        EXPECT_LE(largestInPlace, c.allowed) << c.name << " in place";
    }
}

// Every blend mode and RGBA mix on both paths against the per-pixel model.
TEST_F(FilterDispatch, EveryBlendFilterOnBothPaths)
{
    std::vector<BlendCase> const cases = BlendCases();
    StartOn(false);
    std::vector<Pixels> const cpu = RunBlends();
    RestartOn(true);
    std::vector<Pixels> const gpu = RunBlends();
    ASSERT_EQ(cpu.size(), cases.size());
    ASSERT_EQ(gpu.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        BlendCase const& c = cases[i];
        Pixels const model = BlendModel(c);
        EXPECT_EQ(Largest(cpu[i], model), 0) << c.name << " (CPU)";
        int const largest = Largest(gpu[i], cpu[i]);
        // The mixes copy channels and the two alpha-channel modes count in the
        // CPU's integers; the other modes blend in floats, rounding where the
        // CPU truncates each shift: 2 steps.
        int const allowed = c.type == GRAPH_BLEND_RGBA_MIX || c.type == 14 || c.type == 15 ? 0 : 2;
        std::printf("%-20s shader against CPU: largest %d (allowed %d)\n", c.name.c_str(), largest, allowed);
        EXPECT_LE(largest, allowed) << c.name << "; frames in "
                                    << WriteFrames(c.name, AsFrame(gpu[i], kW), AsFrame(cpu[i], kW));
    }
}

namespace {

// One dispatcher call and where it must write: the inverted source rectangle
// from (sx, sy) lands at (dx, dy), w x h; everything else keeps its pixels.
struct DispatchCase {
    char const* name;
    int x1, y1, x2, y2, destX, destY;
    int destW, destH;  // the destination graph's size
    int result;
    int sx, sy, dx, dy, w, h;  // the written rectangle; w = 0: nothing written
};

DispatchCase const kClipCases[] = {
    {"whole", 0, 0, kW, kH, 0, 0, kW, kH, 0, 0, 0, 0, 0, kW, kH},
    {"source left of 0 moves the destination right", -5, 0, 10, kH, 3, 2, kW, kH, 0, 0, 0, 8, 2, 10, kH - 2},
    {"source above 0 moves it down", 0, -3, 6, 5, 0, 0, kW, kH, 0, 0, 0, 0, 3, 6, 5},
    {"destination left of 0 moves the source", 2, 3, 12, 10, -4, -1, kW, kH, 0, 6, 4, 0, 0, 6, 6},
    {"destination at the width", 0, 0, 5, 5, kW, 0, kW, kH, 0, 0, 0, 0, 0, 0, 0},
    {"destination at the height", 0, 0, 5, 5, 0, kH, kW, kH, 0, 0, 0, 0, 0, 0, 0},
    {"source beyond the graph", kW, 0, kW + 6, 5, 0, 0, kW, kH, 0, 0, 0, 0, 0, 0, 0},
    {"source left of the graph entirely", -9, 0, -2, 5, 0, 0, kW, kH, 0, 0, 0, 0, 0, 0, 0},
    {"source past the graph's right is cut", 20, 0, 40, 4, 0, 0, kW, kH, 0, 20, 0, 0, 0, 4, 4},
    {"wider than the destination is cut", 0, 0, kW, kH, 4, 2, 10, 8, 0, 0, 0, 4, 2, 6, 6},
    {"an empty rectangle is refused", 5, 0, 5, 4, 0, 0, kW, kH, -1, 0, 0, 0, 0, 0, 0},
    {"an inverted rectangle is refused", 6, 0, 5, 4, 0, 0, kW, kH, -1, 0, 0, 0, 0, 0, 0},
};

Pixels Expected(DispatchCase const& c, Pixels const& source, Pixels const& before)
{
    Pixels out = before;
    for (int y = 0; y < c.h; ++y) {
        for (int x = 0; x < c.w; ++x) {
            out[static_cast<std::size_t>((c.dy + y) * c.destW + c.dx + x)] =
                source[static_cast<std::size_t>((c.sy + y) * kW + c.sx + x)] ^ 0x00FFFFFFu;
        }
    }
    return out;
}

Pixels Picture(std::uint32_t seed, int width, int height)
{
    Pixels p = TestPicture(seed);
    p.resize(static_cast<std::size_t>(width * height));
    return p;
}

class FilterFrame : public FilterDispatch, public ::testing::WithParamInterface<bool> {};

}  // namespace

TEST_P(FilterFrame, ClippingMovesCutsOrRefusesInItsOrder)
{
    StartOn(GetParam());
    for (DispatchCase const& c : kClipCases) {
        Pixels const source = TestPicture(7);
        Pixels const before = Picture(99, c.destW, c.destH);
        RESOURCE_HANDLE const src = MakeScreen(source);
        RESOURCE_HANDLE const dest = MakeScreen(before, c.destW, c.destH);
        EXPECT_EQ(GraphFilterDispatch(0, src, -1, dest, 0, GRAPH_FILTER_INVERT, c.x1, c.y1, c.x2, c.y2, 0, 0, 0,
                                      c.destX, c.destY),
                  c.result)
            << c.name;
        Pixels const got = Read(dest);
        Pixels const wanted = Expected(c, source, before);
        EXPECT_EQ(Largest(got, wanted), 0) << c.name << "; frames in "
                                           << WriteFrames(std::string("clip ") + c.name, AsFrame(got, c.destW),
                                                          AsFrame(wanted, c.destW));
        CloseResourceHandle(src);
        CloseResourceHandle(dest);
    }
}

// The down-scale cuts the rectangle on its scaled size: a 24 x 16 source
// halved at (4, 2) of a 10 x 8 destination reads 12 x 12 and writes 6 x 6.
TEST_P(FilterFrame, TheDownScaleIsCutOnItsScaledSize)
{
    StartOn(GetParam());
    Pixels const before = Picture(99, 10, 8);
    RESOURCE_HANDLE const src = MakeScreen(TestPicture(7));
    RESOURCE_HANDLE const dest = MakeScreen(before, 10, 8);
    ASSERT_EQ(GraphFilterDispatch(0, src, -1, dest, 0, GRAPH_FILTER_DOWN_SCALE, 0, 0, kW, kH, 0, 0, 0, 4, 2, 2), 0);
    Pixels const got = Read(dest);
    Pixels picture = TestPicture(7);
    Pixels block(36);
    FILTER_CONTEXT context{};
    context.width = context.height = 6;
    context.sourceImage = ArgbImageOver(picture, kW, kH);
    context.destImage = ArgbImageOver(block, 6, 6);
    ASSERT_EQ(FilterDownScaleCpu(&context, 2), 0);
    int largest = 0;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 10; ++x) {
            bool const inside = x >= 4 && y >= 2;
            std::uint32_t const wanted = inside ? block[static_cast<std::size_t>((y - 2) * 6 + x - 4)]
                                                : before[static_cast<std::size_t>(y * 10 + x)];
            int const d = Largest({got[static_cast<std::size_t>(y * 10 + x)]}, {wanted});
            EXPECT_EQ(inside || d == 0, true) << x << "," << y << " outside the written block changed";
            largest = std::max(largest, d);
        }
    }
    EXPECT_LE(largest, GetParam() ? 1 : 0) << "the device rounds the average the CPU truncates";
}

// A width and height that are not multiples of the factor: the result reads
// whole blocks from the rectangle's corner, and the rest is not read.
TEST_P(FilterFrame, TheDownScaleReadsWholeBlocksOfARectangleOfAnySize)
{
    StartOn(GetParam());
    Pixels picture = TestPicture(7);
    Pixels const before = TestPicture(99);
    RESOURCE_HANDLE const src = MakeScreen(picture);
    for (int factor : {2, 4, 8}) {
        RESOURCE_HANDLE const dest = MakeScreen(before);
        int const x1 = 1, y1 = 2, w = 21, h = 13, dx = 3, dy = 1;
        ASSERT_EQ(GraphFilterDispatch(0, src, -1, dest, 0, GRAPH_FILTER_DOWN_SCALE, x1, y1, x1 + w, y1 + h, 0, 0, 0,
                                      dx, dy, factor),
                  0);
        Pixels const got = Read(dest);
        int const bw = w / factor;
        int const bh = h / factor;
        Pixels block(static_cast<std::size_t>(bw * bh));
        FILTER_CONTEXT context{};
        context.width = bw;
        context.height = bh;
        context.sourceImage = ArgbImageOver(picture, kW, kH);
        context.sourceImage.pixels = &picture[static_cast<std::size_t>(y1 * kW + x1)];
        context.destImage = ArgbImageOver(block, bw, bh);
        ASSERT_EQ(FilterDownScaleCpu(&context, factor), 0);
        int largest = 0;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                std::size_t const i = static_cast<std::size_t>(y * kW + x);
                if (x >= dx && x < dx + bw && y >= dy && y < dy + bh) {
                    std::uint32_t const wanted = block[static_cast<std::size_t>((y - dy) * bw + x - dx)];
                    largest = std::max(largest, Largest({got[i]}, {wanted}));
                } else {
                    EXPECT_EQ(got[i], before[i]) << "factor " << factor << ": " << x << "," << y << " was written";
                }
            }
        }
        // As in EveryGraphFilterOnBothPaths: the device rounds the averages the CPU truncates.
        EXPECT_LE(largest, GetParam() ? (factor == 2 ? 1 : 2) : 0) << "factor " << factor;
        CloseResourceHandle(dest);
    }
}

TEST_P(FilterFrame, BadHandlesTypesAndParametersAreRefused)
{
    StartOn(GetParam());
    Pixels const before = TestPicture(99);
    RESOURCE_HANDLE const src = MakeScreen(TestPicture(7));
    RESOURCE_HANDLE const dest = MakeScreen(before);
    RESOURCE_HANDLE const dead = MakeScreen(before);
    CloseResourceHandle(dead);
    auto filter = [&](RESOURCE_HANDLE s, RESOURCE_HANDLE d, int type, int p0 = 0) {
        return GraphFilterDispatch(0, s, -1, d, 0, type, 0, 0, kW, kH, 0, 0, 0, 0, 0, p0, 100, 0, 0, 0);
    };
    auto blend = [&](RESOURCE_HANDLE b, int type, int selector = 0) {
        return GraphFilterDispatch(1, src, b, dest, 255, type, 0, 0, kW, kH, 0, 0, 1, 0, 0, selector, 1, 2, 3);
    };
    EXPECT_EQ(filter(src, dest, GRAPH_FILTER_NUM), -1) << "type 11";
    EXPECT_EQ(filter(src, dest, -1), -1) << "a negative type, taken as unsigned";
    EXPECT_EQ(filter(dead, dest, GRAPH_FILTER_INVERT), -1) << "a deleted source";
    EXPECT_EQ(filter(src, dead, GRAPH_FILTER_INVERT), -1) << "a deleted destination";
    EXPECT_EQ(filter(src, 12345, GRAPH_FILTER_INVERT), -1) << "not a handle";
    EXPECT_EQ(filter(src, dest, GRAPH_FILTER_BRIGHT_CLIP, 3), -1) << "a compare kind other than 2 and 5";
    EXPECT_EQ(blend(src, GRAPH_BLEND_NUM), -1) << "blend type 17";
    EXPECT_EQ(blend(src, -1), -1) << "a negative blend type";
    EXPECT_EQ(blend(dead, GRAPH_BLEND_NORMAL), -1) << "a deleted blend graph";
    EXPECT_EQ(blend(src, GRAPH_BLEND_RGBA_MIX, 8), -1) << "a selector past 7";
    EXPECT_EQ(blend(src, GRAPH_BLEND_RGBA_MIX, -1), -1) << "a negative selector";
    EXPECT_EQ(Read(dest), before) << "nothing was drawn";
    EXPECT_EQ(GraphFilterFront(src, GRAPH_FILTER_INVERT), 0);
    Pixels inverted = TestPicture(7);
    for (std::uint32_t& p : inverted) {
        p ^= 0x00FFFFFFu;
    }
    EXPECT_EQ(Read(src), inverted) << "the front filters the whole graph in place";
    CloseResourceHandle(src);
    CloseResourceHandle(dest);
}

// A blend graph smaller than the rectangle is read only where it has pixels:
// the rectangle is cut to it, and nothing beyond it is written.
TEST_P(FilterFrame, TheBlendRectangleIsCutToTheBlendGraph)
{
    StartOn(GetParam());
    Pixels const before = TestPicture(99);
    Pixels const small = Picture(1234, 8, 6);
    RESOURCE_HANDLE const src = MakeScreen(TestPicture(7));
    RESOURCE_HANDLE const blend = MakeScreen(small, 8, 6);
    RESOURCE_HANDLE const dest = MakeScreen(before);
    ASSERT_EQ(GraphFilterDispatch(1, src, blend, dest, 255, GRAPH_BLEND_MULTIPLE, 0, 0, kW, kH, 0, 0, 1, 0, 0), 0);
    Pixels const got = Read(dest);
    Pixels const source = TestPicture(7);
    int largest = 0;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            std::size_t const i = static_cast<std::size_t>(y * kW + x);
            if (x < 8 && y < 6) {
                std::uint32_t const wanted = ModelBlend(2, 255, source[i], small[static_cast<std::size_t>(y * 8 + x)]);
                largest = std::max(largest, Largest({got[i]}, {wanted}));
            } else {
                EXPECT_EQ(got[i], before[i]) << x << "," << y << " lies beyond the blend graph";
            }
        }
    }
    EXPECT_LE(largest, GetParam() ? 2 : 0) << "as multiply in EveryBlendFilterOnBothPaths";
    for (RESOURCE_HANDLE graph : {src, blend, dest}) {
        CloseResourceHandle(graph);
    }
}

// Settings of any int (the fuzz target's finds: they overflowed ints while
// being decoded) filter as settings already far past their ranges do.
TEST_P(FilterFrame, SettingsOfAnyIntActAsSettingsFarPastTheirRanges)
{
    StartOn(GetParam());
    int const big = 2147483647;
    int const small = -2147483647 - 1;
    int const far = 20000000;  // still fits an int when multiplied by 100
    struct Pair {
        char const* name;
        int type;
        std::vector<int> far, end;
    };
    Pair const pairs[] = {
        {"mono", GRAPH_FILTER_MONO, {big, small}, {far, -far}},
        {"hsb", GRAPH_FILTER_HSB, {0, 30, big, small}, {0, 30, far, -far}},
        {"hsb other ends", GRAPH_FILTER_HSB, {1, 30, small, big}, {1, 30, -far, far}},
        {"two colour high", GRAPH_FILTER_TWO_COLOR, {big, 0x102030, big, 0xF0E0D0, small},
         {300, 0x102030, far, 0xF0E0D0, -far}},
        {"two colour low", GRAPH_FILTER_TWO_COLOR, {small, 0x102030, 0x40, 0xF0E0D0, big},
         {-5, 0x102030, 0x40, 0xF0E0D0, far}},
        {"clip fill", GRAPH_FILTER_BRIGHT_CLIP, {5, 100, 1, 0x2080F0, big}, {5, 100, 1, 0x2080F0, far}},
    };
    for (Pair const& pair : pairs) {
        std::vector<Pixels> got;
        for (std::vector<int> const* params : {&pair.far, &pair.end}) {
            RESOURCE_HANDLE const source = MakeScreen(TestPicture(7));
            RESOURCE_HANDLE const dest = MakeScreen(TestPicture(99));
            FilterCase const c{pair.name, pair.type, *params, 0, ""};
            EXPECT_EQ(CallFilter(c, source, dest, -1, 0, 0, kW, kH, 0, 0), 0) << pair.name;
            got.push_back(Read(dest));
            CloseResourceHandle(source);
            CloseResourceHandle(dest);
        }
        EXPECT_EQ(Largest(got[0], got[1]), 0) << pair.name;
    }
}

INSTANTIATE_TEST_SUITE_P(BothPaths, FilterFrame, ::testing::Values(false, true),
                         [](::testing::TestParamInfo<bool> const& info) { return info.param ? "Shader" : "Cpu"; });

// Into itself without trusted in-place filtering, and into a graph that is
// not a draw target, the shader path goes through a work texture and copies
// back (the CPU path on such graphs: PlainGraphOnTheCpuPath).
TEST_F(FilterDispatch, WorkTexturesServeWhereTheDestinationCannotBeWritten)
{
    StartOn(true);
    RESOURCE_HANDLE const plain = MakePlain(TestPicture(7));
    ASSERT_NE(plain, -1);
    ASSERT_EQ(GraphFilterFront(plain, GRAPH_FILTER_INVERT), 0);
    Pixels inverted = TestPicture(7);
    for (std::uint32_t& p : inverted) {
        p ^= 0x00FFFFFFu;
    }
    EXPECT_EQ(Texels(plain), inverted);

    D3D9.inPlaceFilter = 0;
    RESOURCE_HANDLE const screen = MakeScreen(TestPicture(7));
    ASSERT_EQ(GraphFilterFront(screen, GRAPH_FILTER_INVERT), 0);
    EXPECT_EQ(Read(screen), inverted);
}

// The render state after a filter is the state before it, and a draw after
// it looks as it would without it; also after reading a loaded graph, which
// the CPU path draws into a work texture on the extended device.
TEST_P(FilterFrame, TheRenderStateIsRestoredAndTheSceneLeftOpen)
{
    StartOn(GetParam());
    RESOURCE_HANDLE const picture = vun2test::MakeGraph(40, 30);
    RESOURCE_HANDLE const filtered = MakeScreen(TestPicture(7));
    RESOURCE_HANDLE const other = MakeScreen(TestPicture(99));
    auto scene = [&](bool withFilter) {
        ClearDrawScreenRect(nullptr);
        SetDrawAreaRect(10, 10, 200, 150);
        SetBlendModeParam(1, 160);
        SetAlphaTestMode(5, 40);
        SetDrawModeFilter(0);
        SetFogMode(3);
        SetUseLighting(1);
        SetUseZBuffer3D(1);
        PutGraph(20, 20, picture, 0);
        if (withFilter) {
            EXPECT_EQ(GraphFilterFront(filtered, GRAPH_FILTER_GAUSS, 8, 200), 0);
            EXPECT_EQ(GraphFilterDispatch(0, picture, -1, other, 0, GRAPH_FILTER_MONO, 0, 0, kW, kH, 0, 0, 0, 0, 0, 20,
                                          -20),
                      0);
            // Without a copy back the scene the filter began stays open.
            EXPECT_EQ(GraphFilterDispatch(0, filtered, -1, other, 0, GRAPH_FILTER_INVERT, 0, 0, kW, kH, 0, 0, 0, 0, 0),
                      0);
            EXPECT_EQ(D3D9.inScene, 1) << "the scene stays open";
        }
        PutGraph(50, 40, picture, 0);
        FlushVertexBatch();
        EndSceneIfBegun();
        return d3dtest::ReadFrame(D3D9.device);
    };
    d3dtest::Frame const without = scene(false);
    D3DVIEWPORT9 const viewport = StateCache.viewport;
    IDirect3DSurface9* target = nullptr;
    D3D9.device->GetRenderTarget(0, &target);
    IDirect3DSurface9* depth = nullptr;
    D3D9.device->GetDepthStencilSurface(&depth);
    d3dtest::Frame const with = scene(true);
    DRAW_SETTINGS const& draw = GraphicsBase.draw;
    EXPECT_EQ(draw.blendMode, 1);
    EXPECT_EQ(draw.blendParam, 160);
    EXPECT_EQ(draw.alphaTestMode, 5);
    EXPECT_EQ(draw.alphaTestRef, 40);
    EXPECT_EQ(draw.drawMode, 0);
    EXPECT_EQ(Lights.lightingOff, 0);
    EXPECT_EQ(GraphicsBase.z3D.use, 1);
    EXPECT_EQ(StateCache.viewport.X, viewport.X);
    EXPECT_EQ(StateCache.viewport.Y, viewport.Y);
    EXPECT_EQ(StateCache.viewport.Width, viewport.Width);
    EXPECT_EQ(StateCache.viewport.Height, viewport.Height);
    IDirect3DSurface9* targetAfter = nullptr;
    D3D9.device->GetRenderTarget(0, &targetAfter);
    IDirect3DSurface9* depthAfter = nullptr;
    D3D9.device->GetDepthStencilSurface(&depthAfter);
    EXPECT_EQ(targetAfter, target);
    EXPECT_EQ(depthAfter, depth);
    for (IDirect3DSurface9* s : {target, depth, targetAfter, depthAfter}) {
        if (s != nullptr) {
            s->Release();
        }
    }
    EXPECT_EQ(Largest(with.pixels, without.pixels), 0)
        << "frames in " << WriteFrames("draw after a filter", with, without);
}

// A filter shader's slot goes back to -1 when its handle is deleted, and the
// next use makes it again; after a device restore filters work as before.
TEST_F(FilterDispatch, ShadersAreMadeAgainAfterTheirHandlesGoAndAfterARestore)
{
    StartOn(true);
    RESOURCE_HANDLE graph = MakeScreen(TestPicture(7));
    ASSERT_EQ(GraphFilterFront(graph, GRAPH_FILTER_MONO, 40, -30), 0);
    Pixels const first = Read(graph);
    std::int32_t const slot = FilterShaderSlots.graph[0];
    ASSERT_NE(slot, -1) << "Mono.pso made on first use";
    CloseResourceHandle(slot);
    EXPECT_EQ(FilterShaderSlots.graph[0], -1);
    CloseResourceHandle(graph);
    graph = MakeScreen(TestPicture(7));
    ASSERT_EQ(GraphFilterFront(graph, GRAPH_FILTER_MONO, 40, -30), 0);
    EXPECT_NE(FilterShaderSlots.graph[0], -1);
    EXPECT_EQ(Read(graph), first);

    RESOURCE_HANDLE const blend = MakeScreen(TestPicture(1234));
    ASSERT_EQ(GraphFilterDispatch(1, graph, blend, graph, 200, GRAPH_BLEND_OVERLAY, 0, 0, kW, kH, 0, 0, 1, 0, 0), 0);
    Pixels const blended = Read(graph);
    CloseResourceHandle(graph);
    CloseResourceHandle(blend);

    platform::TestSetDevicesLost(platform::D3DERR_DEVICELOST);
    ASSERT_EQ(DeviceTestCooperativeLevel(), 1);
    ASSERT_EQ(TerminateGraphicsDevice(), 0);
    platform::TestSetDevicesLost(platform::D3D_OK);
    ASSERT_EQ(ReinitializeGraphicsAfterReset(), 0);

    graph = MakeScreen(TestPicture(7));
    RESOURCE_HANDLE const blendAgain = MakeScreen(TestPicture(1234));
    ASSERT_EQ(GraphFilterFront(graph, GRAPH_FILTER_MONO, 40, -30), 0);
    EXPECT_EQ(Read(graph), first);
    ASSERT_EQ(GraphFilterDispatch(1, graph, blendAgain, graph, 200, GRAPH_BLEND_OVERLAY, 0, 0, kW, kH, 0, 0, 1, 0, 0),
              0);
    EXPECT_EQ(Read(graph), blended);
}

// A shader that cannot be made: its body fails with the log line, the call
// fails (it used to report success) and nothing is drawn; a two-pass filter
// stops at the pass that failed.
TEST_F(FilterDispatch, AFilterShaderThatCannotBeMadeIsLoggedFailsAndDrawsNothing)
{
    StartOn(true);
    Pixels const before = TestPicture(7);
    RESOURCE_HANDLE const graph = MakeScreen(before);
    RESOURCE_HANDLE const dest = MakeScreen(TestPicture(99));
    platform::TestFailD3D9Step(platform::D3D9Step::CreatePixelShader, 1);
    EXPECT_EQ(GraphFilterFront(graph, GRAPH_FILTER_PREMUL_ALPHA), -1);
    EXPECT_TRUE(Logged("フィルター用シェーダーの作成に失敗しました PremultipliedAlpha.pso"));
    EXPECT_EQ(Read(graph), before);
    EXPECT_EQ(FilterShaderSlots.graph[19], -1) << "tried again on the next use";
    EXPECT_EQ(GraphFilterFront(graph, GRAPH_FILTER_PREMUL_ALPHA), 0);
    EXPECT_NE(Read(graph), before);

    for (std::int32_t& slot : FilterShaderSlots.graph) {
        if (slot != -1) {
            CloseResourceHandle(slot);
        }
    }
    platform::TestFailD3D9Step(platform::D3D9Step::CreatePixelShader, 1);
    EXPECT_EQ(GraphFilterDispatch(0, graph, -1, dest, 0, GRAPH_FILTER_GAUSS, 0, 0, kW, kH, 0, 0, 0, 0, 0, 16, 300), -1);
    EXPECT_EQ(Read(dest), TestPicture(99)) << "the second blur pass did not run on the unwritten work texture";
    CloseResourceHandle(graph);
    CloseResourceHandle(dest);
}

// An RGBA-mix shader that cannot be made: each way of choosing it writes its
// own log line, the call fails and nothing is drawn.
TEST_F(FilterDispatch, AnRgbaMixShaderThatCannotBeMadeIsLoggedByItsChoice)
{
    StartOn(true);
    struct MixFailure {
        int sel[4];
        char const* line;
        bool named;  // the line names the file
    };
    MixFailure const cases[] = {
        {{2, 1, 0, 3}, "RGBAMixS フィルター用シェーダーの作成に失敗しました", false},
        {{4, 5, 6, 3}, "RGBAMixS フィルター用シェーダーの作成に失敗しました RGBAMix_SRSGSBBA.pso", true},
        {{5, 5, 5, 3}, "RGBAMixS フィルター用シェーダーの作成に失敗しました RGBAMix_SGSGSGBA.pso", true},
        {{1, 6, 3, 4}, "フィルター用シェーダーの作成に失敗しました RGBAMix_Base.pso", true},
    };
    Pixels const before = TestPicture(99);
    RESOURCE_HANDLE const src = MakeScreen(TestPicture(7));
    RESOURCE_HANDLE const blend = MakeScreen(TestPicture(1234));
    RESOURCE_HANDLE const dest = MakeScreen(before);
    for (MixFailure const& c : cases) {
        std::size_t const logged = LogText().size();
        platform::TestFailD3D9Step(platform::D3D9Step::CreatePixelShader, 1);
        EXPECT_EQ(GraphFilterDispatch(1, src, blend, dest, 255, GRAPH_BLEND_RGBA_MIX, 0, 0, kW, kH, 0, 0, 1, 0, 0,
                                      c.sel[0], c.sel[1], c.sel[2], c.sel[3]),
                  -1)
            << c.line;
        std::string const added = LogText().substr(logged);
        EXPECT_NE(added.find(c.line), std::string::npos) << added;
        EXPECT_EQ(added.find(".pso") != std::string::npos, c.named) << added;
        EXPECT_EQ(Read(dest), before) << c.line;
    }
}

// Without a device the graphs are memory images and every filter takes its
// CPU road on them.
TEST_F(FilterDispatch, InSoftwareModeFiltersWorkOnMemoryImages)
{
    SetHardwareRenderingFlag(0);
    SetScreenMode(320, 240, 32, 60);
    Start(Small());
    ASSERT_EQ(D3D9.hardwareMode, 0);
    RESOURCE_HANDLE const graph = vun2test::MakeGraph(kW, kH);
    RESOURCE_HANDLE const blend = vun2test::MakeGraph(kW, kH);
    ASSERT_NE(graph, -1);
    Pixels const picture = Read(graph);
    ASSERT_EQ(picture.size(), static_cast<std::size_t>(kW * kH));
    ASSERT_EQ(GraphFilterFront(graph, GRAPH_FILTER_INVERT), 0);
    Pixels got = Read(graph);
    for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i] & 0xFFFFFFu, (picture[i] ^ 0xFFFFFFu) & 0xFFFFFFu) << i;
    }
    ASSERT_EQ(GraphFilterDispatch(1, graph, blend, graph, 255, GRAPH_BLEND_RGBA_MIX, 0, 0, kW, kH, 0, 0, 1, 0, 0, 4, 5,
                                  6, 3),
              0);
    got = Read(graph);
    for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i] & 0xFFFFFFu, picture[i] & 0xFFFFFFu) << "the blend graph's colour, " << i;
    }
}

namespace {

// 0: the extended device (a loaded graph's textures in the default pool, which
// the device neither locks nor copies); 1: the plain one (the managed pool).
class PlainGraphOnTheCpuPath : public FilterDispatch, public ::testing::WithParamInterface<int> {
protected:
    void StartPlain(platform::Direct3D9TestProfile profile = CpuProfile())
    {
        D3D9.extendedUnusable = GetParam();
        SetScreenMode(320, 240, 32, 60);
        Start(profile);
        ASSERT_EQ(FilterPathProgrammable(), 0);
        make_ = [](Pixels p, int w, int h) { return MakePlain(std::move(p), w, h); };
        read_ = &Texels;
    }

    static platform::D3DPOOL PoolOf(RESOURCE_HANDLE graph)
    {
        platform::D3DSURFACE_DESC desc{};
        GetGraphRecord(graph, 0)->store->divisions[0].surfaces[0]->GetDesc(&desc);
        return desc.Pool;
    }
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(DeviceKinds, PlainGraphOnTheCpuPath, ::testing::Values(0, 1),
                         [](auto const& info) { return info.param != 0 ? "Plain" : "Extended"; });

// Every filter and blend filter reads and writes a loaded graph exactly as it
// does a draw-screen graph: the CPU models hold to the bit.
TEST_P(PlainGraphOnTheCpuPath, EveryFilterAndBlendFilterEqualsItsModel)
{
    StartPlain();
    RESOURCE_HANDLE const probe = MakePlain(TestPicture(7));
    ASSERT_NE(probe, -1);
    EXPECT_EQ(PoolOf(probe), GetParam() != 0 ? platform::D3DPOOL_MANAGED : platform::D3DPOOL_DEFAULT);
    ASSERT_EQ(Texels(probe), TestPicture(7)) << "the picture went in whole";
    CloseResourceHandle(probe);

    std::vector<FilterCase> const filters = FilterCases();
    std::vector<Pixels> const got = RunFilters(false);
    std::vector<Pixels> const gotInPlace = RunFilters(true);
    ASSERT_EQ(got.size(), filters.size());
    for (std::size_t i = 0; i < filters.size(); ++i) {
        FilterCase const& c = filters[i];
        EXPECT_EQ(Largest(got[i], CpuModel(c, TestPicture(7), TestPicture(99))), 0) << c.name;
        EXPECT_EQ(Largest(gotInPlace[i], CpuModel(c, TestPicture(7), TestPicture(7))), 0) << c.name << " in place";
    }
    std::vector<BlendCase> const blends = BlendCases();
    std::vector<Pixels> const blended = RunBlends();
    ASSERT_EQ(blended.size(), blends.size());
    for (std::size_t i = 0; i < blends.size(); ++i) {
        EXPECT_EQ(Largest(blended[i], BlendModel(blends[i])), 0) << blends[i].name;
    }
}

// A filtered loaded graph cut into several textures draws its new pixels, and
// after a device loss it comes back as its picture and filters again.
TEST_P(PlainGraphOnTheCpuPath, AFilteredGraphIsDrawnAndComesBackAfterADeviceLoss)
{
    platform::Direct3D9TestProfile profile = CpuProfile();
    profile.maxTextureWidth = 16;
    profile.maxTextureHeight = 16;
    StartPlain(profile);
    Pixels picture = TestPicture(7);
    for (std::uint32_t& p : picture) {
        p |= 0xFF000000u;  // opaque, so that the frame shows every channel it holds
    }
    RESOURCE_HANDLE const graph = MakePlain(picture);
    RESOURCE_HANDLE const blend = MakePlain(TestPicture(1234));
    ASSERT_NE(graph, -1);
    ASSERT_GT(GetGraphRecord(graph, 0)->divisionCount, 1);
    ASSERT_EQ(GraphFilterFront(graph, GRAPH_FILTER_INVERT), 0);
    Pixels wanted = Inverted(picture);
    EXPECT_EQ(Texels(graph), wanted);
    ASSERT_EQ(GraphFilterDispatch(1, graph, blend, graph, 200, GRAPH_BLEND_SCREEN, 0, 0, kW, kH, 0, 0, 1, 0, 0), 0);
    Pixels const blendPicture = TestPicture(1234);
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        wanted[i] = ModelBlend(GRAPH_BLEND_SCREEN, 200, wanted[i], blendPicture[i]);
    }
    EXPECT_EQ(Texels(graph), wanted);

    auto drawn = [&] {
        ClearDrawScreenRect(nullptr);
        SetBlendModeParam(0, 0);
        PutGraph(5, 7, graph, 0);
        FlushVertexBatch();
        EndSceneIfBegun();
        d3dtest::Frame const frame = d3dtest::ReadFrame(D3D9.device);
        Pixels shown;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                shown.push_back(frame.pixels[static_cast<std::size_t>((y + 7) * frame.width + x + 5)] | 0xFF000000u);
            }
        }
        return shown;
    };
    Pixels const shown = drawn();
    EXPECT_EQ(Largest(shown, wanted), 0) << "frames in " << WriteFrames("plain graph after filters", AsFrame(shown, kW),
                                                                      AsFrame(wanted, kW));

    platform::TestSetDevicesLost(platform::D3DERR_DEVICELOST);
    ASSERT_EQ(DeviceTestCooperativeLevel(), 1);
    ASSERT_EQ(TerminateGraphicsDevice(), 0);
    platform::TestSetDevicesLost(platform::D3D_OK);
    ASSERT_EQ(ReinitializeGraphicsAfterReset(), 0);
    EXPECT_EQ(Texels(graph), picture) << "the graph comes back from its picture";
    ASSERT_EQ(GraphFilterFront(graph, GRAPH_FILTER_INVERT), 0);
    EXPECT_EQ(Texels(graph), Inverted(picture));
    EXPECT_EQ(Largest(drawn(), Inverted(picture)), 0);
    CloseResourceHandle(graph);
    CloseResourceHandle(blend);
}
// A source that is not one texture from texel (0, 0), here a part of a loaded
// graph, is first copied into a work texture on the shader path: with its
// alpha (the copy used to make it opaque).
TEST_F(FilterDispatch, ASourceCopiedIntoAWorkTextureKeepsItsAlpha)
{
    StartOn(true);
    RESOURCE_HANDLE const plain = MakePlain(TestPicture(7));
    RESOURCE_HANDLE const part = CreateDerivedGraph(4, 2, 16, 12, plain);
    RESOURCE_HANDLE const dest = MakeScreen(TestPicture(99));
    ASSERT_EQ(GraphFilterDispatch(0, part, -1, dest, 0, GRAPH_FILTER_INVERT, 0, 0, 16, 12, 0, 0, 0, 3, 1), 0);
    Pixels const picture = TestPicture(7);
    Pixels wanted = TestPicture(99);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 16; ++x) {
            wanted[static_cast<std::size_t>((y + 1) * kW + x + 3)] =
                picture[static_cast<std::size_t>((y + 2) * kW + x + 4)] ^ 0x00FFFFFFu;
        }
    }
    Pixels const got = Read(dest);
    EXPECT_EQ(Largest(got, wanted), 0) << "frames in "
                                       << WriteFrames("derived source", AsFrame(got, kW), AsFrame(wanted, kW));
}

// A multisampled draw-screen graph that is the draw target: what was drawn
// into its samples is resolved before a filter reads it, and the filter's
// result lands in its samples and its texture, so that it outlasts the next
// resolve (leaving the draw target resolves it again).
TEST_P(FilterFrame, AMultisampledDrawTargetIsResolvedAroundTheFilter)
{
    platform::Direct3D9TestProfile profile = GetParam() ? platform::Direct3D9TestProfile{} : CpuProfile();
    profile.maxMultiSampleType = 4;
    SetScreenMode(320, 240, 32, 60);
    Start(profile);
    ASSERT_EQ(FilterPathProgrammable(), GetParam() ? 1 : 0);
    GRAPH_CREATE_PARAM param;
    InitGraphCreateParamScreen(&param, 32, 1);
    param.multiSampleType = 4;
    RESOURCE_HANDLE const target = CreateScreenGraphCore(&param, kW, kH, 1, 0, 0);
    ASSERT_EQ(IsGraphRenderTarget(target), 1);
    platform::D3DSURFACE_DESC desc{};
    GetGraphRecord(target, 0)->store->divisions[0].multiSampleSurface->GetDesc(&desc);
    ASSERT_EQ(desc.MultiSampleType, 4u);

    Pixels picture = TestPicture(7);
    for (std::uint32_t& p : picture) {
        p |= 0xFF000000u;
    }
    RESOURCE_HANDLE const source = MakeScreen(picture);
    ASSERT_EQ(SelectDrawTarget(target), 0);
    SetBlendModeParam(0, 0);
    PutGraph(0, 0, source, 0);
    ASSERT_EQ(GraphFilterFront(target, GRAPH_FILTER_INVERT), 0);
    Pixels wanted = picture;
    for (std::uint32_t& p : wanted) {
        p ^= 0x00FFFFFFu;
    }
    EXPECT_EQ(Read(target), wanted) << "the drawing was resolved before the filter read it";
    ASSERT_EQ(GraphFilterDispatch(0, source, -1, target, 0, GRAPH_FILTER_INVERT, 4, 2, 12, 10, 0, 0, 0, 2, 3), 0);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            wanted[static_cast<std::size_t>((y + 3) * kW + x + 2)] =
                picture[static_cast<std::size_t>((y + 2) * kW + x + 4)] ^ 0x00FFFFFFu;
        }
    }
    EXPECT_EQ(Read(target), wanted) << "the filter into it";
    ASSERT_EQ(SelectDrawTarget(DRAW_SCREEN_BACK), 0);
    EXPECT_EQ(Read(target), wanted) << "after the resolve on leaving it";
    // In place without trusting it: a work texture and a copy back.
    ASSERT_EQ(SelectDrawTarget(target), 0);
    D3D9.inPlaceFilter = 0;
    ASSERT_EQ(GraphFilterFront(target, GRAPH_FILTER_INVERT), 0);
    ASSERT_EQ(SelectDrawTarget(DRAW_SCREEN_BACK), 0);
    Pixels const got = Read(target);
    Pixels const twice = Inverted(wanted);
    EXPECT_EQ(got, twice) << "copied back; frames in "
                          << WriteFrames("multisampled target", AsFrame(got, kW), AsFrame(twice, kW));
}
