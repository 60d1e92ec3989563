// The Gaussian blur's CPU body at 800 x 600 against pixman blurring the same
// picture in two one-axis passes with its separable-convolution filter (the
// same weights on the blurred axis, the single tap of BOX/IMPULSE on the other,
// edges padded as ours), both on one core, a8r8g8b8. Beside them the shader
// path: the same picture in a draw-screen graph blurred through the filter
// dispatcher on the stand-in device, read back at the end of each run so the
// time is the device's (run with LP_NUM_THREADS=2 for llvmpipe's two threads).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "Direct3D9/Direct3D9TestHooks.h"
#include "OvGraphicsDevice.h"
#include "OvGraphicsFilterBlur.h"
#include "OvGraphicsFilterFrame.h"
#include "OvGraphicsGraph.h"
#include "OvGraphicsLoad.h"
#include "OvGraphicsTarget.h"
#include "OvSystem.h"
#include "WindowedEngine.h"

namespace {

using namespace ovkit;

constexpr int W = 800, H = 600;
constexpr float kStrength = 40.0f;  // a wide bell: every weight of the kernel counts

void Fill(BASE_IMAGE& image)
{
    std::uint32_t h = 12345;
    for (int y = 0; y < image.height; ++y) {
        auto* row = static_cast<std::uint32_t*>(image.pixels) + static_cast<std::size_t>(y) * image.pitch / 4;
        for (int x = 0; x < image.width; ++x) {
            h = h * 1664525u + 1013904223u;
            // smooth bands with noise, opaque-ish alpha
            row[x] = (h >> 8 & 0x3F3F3F3Fu) + (static_cast<std::uint32_t>(x + y) & 0xFF) * 0x00010101u + 0x80000000u;
        }
    }
}

struct Images {
    Images()
    {
        std::memset(&context, 0, sizeof context);
        context.width = W;
        context.height = H;
        context.sourceX2 = W;
        context.sourceY2 = H;
        if (CreateArgb8BaseImage(W, H, &context.sourceImage) != 0 ||
            CreateArgb8BaseImage(W, H, &context.destImage) != 0) {
            std::abort();
        }
        Fill(context.sourceImage);
    }
    ~Images()
    {
        ReleaseBaseImage(&context.sourceImage);
        ReleaseBaseImage(&context.destImage);
    }
    FILTER_CONTEXT context;
};

void Ours(benchmark::State& state)
{
    int const pixelWidth = static_cast<int>(state.range(0));
    Images images;
    for (auto _ : state) {
        if (FilterGaussCpu(&images.context, pixelWidth, kStrength) != 0) {
            state.SkipWithError("blur failed");
            break;
        }
        benchmark::DoNotOptimize(images.context.destImage.pixels);
    }
    state.SetItemsProcessed(state.iterations() * W * H);
}

// The filter parameters of one pass: the blurred axis carries our kernel with
// each pair weight split over its two pixels; the other axis gets what pixman
// makes of BOX reconstruction and IMPULSE sampling at scale 1.
std::vector<pixman_fixed_t> OneAxis(int kernelSize, bool across)
{
    int n = 0;
    pixman_fixed_t* made = pixman_filter_create_separable_convolution(
        &n, pixman_int_to_fixed(1), pixman_int_to_fixed(1), PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX,
        PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_IMPULSE, 0, 0);
    int const plainWidth = pixman_fixed_to_int(made[0]);  // one axis as the other
    std::vector<pixman_fixed_t> plain(made + 4, made + 4 + plainWidth);
    std::free(made);

    GAUSS_WEIGHT_CACHE const& cache = UpdateGaussWeights(kernelSize, kStrength);
    int const reach = kernelSize - 2;
    std::vector<pixman_fixed_t> taps(static_cast<std::size_t>(2 * reach + 1));
    taps[reach] = pixman_double_to_fixed(cache.weights[0]);
    for (int k = 1; k < kernelSize / 2; ++k) {
        pixman_fixed_t const half = pixman_double_to_fixed(cache.weights[k] / 2.0);
        taps[reach + 2 * k - 1] = taps[reach + 2 * k] = taps[reach - 2 * k + 1] = taps[reach - 2 * k] = half;
    }
    std::vector<pixman_fixed_t> const& x = across ? taps : plain;
    std::vector<pixman_fixed_t> const& y = across ? plain : taps;
    std::vector<pixman_fixed_t> params{pixman_int_to_fixed(static_cast<int>(x.size())),
                                       pixman_int_to_fixed(static_cast<int>(y.size())), 0, 0};
    params.insert(params.end(), x.begin(), x.end());
    params.insert(params.end(), y.begin(), y.end());
    return params;
}

void Pixman(benchmark::State& state)
{
    int const kernelSize = GaussKernelSize(static_cast<int>(state.range(0)));
    Images images;
    BASE_IMAGE across{};
    if (CreateArgb8BaseImage(W, H, &across) != 0) {
        std::abort();
    }
    auto wrap = [](BASE_IMAGE& image) {
        return pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, static_cast<std::uint32_t*>(image.pixels), image.pitch);
    };
    pixman_image_t* const source = wrap(images.context.sourceImage);
    pixman_image_t* const middle = wrap(across);
    pixman_image_t* const dest = wrap(images.context.destImage);
    std::vector<pixman_fixed_t> const first = OneAxis(kernelSize, true);
    std::vector<pixman_fixed_t> const second = OneAxis(kernelSize, false);
    pixman_image_set_filter(source, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, first.data(), static_cast<int>(first.size()));
    pixman_image_set_filter(middle, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, second.data(),
                            static_cast<int>(second.size()));
    pixman_image_set_repeat(source, PIXMAN_REPEAT_PAD);
    pixman_image_set_repeat(middle, PIXMAN_REPEAT_PAD);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, middle, 0, 0, 0, 0, 0, 0, W, H);
        pixman_image_composite32(PIXMAN_OP_SRC, middle, nullptr, dest, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::DoNotOptimize(images.context.destImage.pixels);
    }
    state.SetItemsProcessed(state.iterations() * W * H);
    // The same work: pixman's result stays within a few steps of ours (its
    // weights are rounded per tap and it rounds where we truncate).
    BASE_IMAGE ours{};
    if (CreateArgb8BaseImage(W, H, &ours) != 0) {
        std::abort();
    }
    std::swap(ours, images.context.destImage);
    FilterGaussCpu(&images.context, static_cast<int>(state.range(0)), kStrength);
    std::swap(ours, images.context.destImage);
    int largest = 0;
    for (int y = 0; y < H; ++y) {
        auto const* a = static_cast<std::uint8_t const*>(ours.pixels) + static_cast<std::size_t>(y) * ours.pitch;
        auto const* b = static_cast<std::uint8_t const*>(images.context.destImage.pixels) +
                        static_cast<std::size_t>(y) * images.context.destImage.pitch;
        for (int i = 0; i < W * 4; ++i) {
            largest = std::max(largest, std::abs(a[i] - b[i]));
        }
    }
    state.counters["largest_difference"] = largest;
    ReleaseBaseImage(&ours);
    pixman_image_unref(source);
    pixman_image_unref(middle);
    pixman_image_unref(dest);
    ReleaseBaseImage(&across);
}

// The engine on the rasterising stand-in with the picture in two draw-screen graphs.
struct Engine {
    RESOURCE_HANDLE source = -1;
    RESOURCE_HANDLE dest = -1;
    RESOURCE_HANDLE blend = -1;
    bool up = false;

    static Engine& Get()
    {
        static Engine engine;
        if (!engine.up) {
            engine.Start();
        }
        return engine;
    }

    static RESOURCE_HANDLE Screen(BASE_IMAGE const& image)
    {
        GRAPH_CREATE_PARAM param;
        InitGraphCreateParamScreen(&param, 32, 1);
        RESOURCE_HANDLE const graph = CreateScreenGraphCore(&param, W, H, 1, 0, 0);
        platform::RECT const whole{0, 0, W, H};
        if (graph == -1 || TransferImageToGraph(&image, graph, &whole, 0, 0, nullptr, 0, 0, 0, 0) != 0) {
            std::abort();
        }
        return graph;
    }

    void Start()
    {
        platform::TestSetDirect3D9Profile(platform::Direct3D9TestProfile{});
        ::setenv("VUN2_ROAD", "device", 0);  // the device even on llvmpipe
        vun2test::PrepareWindowedEngine("フィルター計測");
        SetLogFileOutput(0);
        SetPresentVBlankWait(0);
        SetHardwareRenderingFlag(1);
        if (InitializeEngine() != 0 || FilterPathProgrammable() == 0) {
            std::abort();
        }
        Images images;
        source = Screen(images.context.sourceImage);
        dest = Screen(images.context.sourceImage);
        Fill(images.context.destImage);
        std::uint32_t* pixels = static_cast<std::uint32_t*>(images.context.destImage.pixels);
        for (int i = 0; i < W * H; ++i) {
            pixels[i] = pixels[(i * 7 + 13) % (W * H)];  // a second picture for the blend graph
        }
        blend = Screen(images.context.destImage);
        up = true;
    }

    // Waits for the device: one pixel of the destination read back.
    void Finish() const
    {
        platform::RECT const one{0, 0, 1, 1};
        BASE_IMAGE view{};
        if (LockDrawScreenBuffer(&one, &view, dest, 0, 1, 0) == 0) {
            benchmark::DoNotOptimize(*static_cast<std::uint32_t volatile*>(view.pixels));
            ReleaseDrawScreenLock();
        }
    }
};

void Shader(benchmark::State& state)
{
    Engine& engine = Engine::Get();
    int const pixelWidth = static_cast<int>(state.range(0));
    int const strength = static_cast<int>(kStrength * 100.0f);
    // The first call makes the kernel's shader (the device compiles it): not timed.
    GraphFilterDispatch(0, engine.source, -1, engine.dest, 0, GRAPH_FILTER_GAUSS, 0, 0, W, H, 0, 0, 0, 0, 0, pixelWidth,
                        strength);
    engine.Finish();
    for (auto _ : state) {
        if (GraphFilterDispatch(0, engine.source, -1, engine.dest, 0, GRAPH_FILTER_GAUSS, 0, 0, W, H, 0, 0, 0, 0, 0,
                                pixelWidth, strength) != 0) {
            state.SkipWithError("blur failed");
            break;
        }
        engine.Finish();
    }
    state.SetItemsProcessed(state.iterations() * W * H);
    // The same work: the device's result within the tests' 2 steps of the CPU body's.
    Images images;
    FilterGaussCpu(&images.context, pixelWidth, kStrength);
    BASE_IMAGE got{};
    platform::RECT const whole{0, 0, W, H};
    int largest = 1000;
    if (AcquireFilterSource(engine.dest, &got, &whole) == 0) {
        largest = 0;
        auto const* a = static_cast<std::uint8_t const*>(got.pixels);
        auto const* b = static_cast<std::uint8_t const*>(images.context.destImage.pixels);
        for (int i = 0; i < W * H * 4; ++i) {
            largest = std::max(largest, std::abs(a[i] - b[i]));
        }
        ReleaseBaseImage(&got);
    }
    state.counters["largest_difference"] = largest;
}

// Every graph filter type on the shader path, whole screen, the parameters
// of a typical use (blur as Shader above at width 16).
void ShaderEveryFilter(benchmark::State& state)
{
    Engine& engine = Engine::Get();
    int const type = static_cast<int>(state.range(0));
    int const p[GRAPH_FILTER_NUM][5] = {
        {40, -30},                               // mono
        {16, static_cast<int>(kStrength * 100)}, // gauss
        {2},                                     // down-scale by 2
        {2, 128, 1, 0x2080F0, 255},              // bright clip with fill
        {0, 60, 100, -50},                       // hue/saturation/brightness, two passes
        {},                                      // invert
        {30, 220, 80, 10, 240},                  // level
        {128, 0x102030, 255, 0xF0E0D0, 255},     // two colour
        {engine.blend, 0},                       // gradient map (the blend graph's first row)
        {},                                      // premultiplied alpha
        {},                                      // interpolated alpha
    };
    auto run = [&] {
        return GraphFilterDispatch(0, engine.source, -1, engine.dest, 0, type, 0, 0, W, H, 0, 0, 0, 0, 0, p[type][0],
                                   p[type][1], p[type][2], p[type][3], p[type][4]);
    };
    run();  // makes the shaders: not timed
    engine.Finish();
    for (auto _ : state) {
        if (run() != 0) {
            state.SkipWithError("filter failed");
            break;
        }
        engine.Finish();
    }
    state.SetItemsProcessed(state.iterations() * W * H);
}

// A blend filter on the shader path (multiply, ratio 255) against pixman's
// multiply of the same two pictures, and the blend filter's CPU body.
void ShaderBlend(benchmark::State& state)
{
    Engine& engine = Engine::Get();
    GraphFilterDispatch(1, engine.source, engine.blend, engine.dest, 255, GRAPH_BLEND_MULTIPLE, 0, 0, W, H, 0, 0, 1, 0,
                        0);
    engine.Finish();
    for (auto _ : state) {
        if (GraphFilterDispatch(1, engine.source, engine.blend, engine.dest, 255, GRAPH_BLEND_MULTIPLE, 0, 0, W, H, 0,
                                0, 1, 0, 0) != 0) {
            state.SkipWithError("blend failed");
            break;
        }
        engine.Finish();
    }
    state.SetItemsProcessed(state.iterations() * W * H);
}

void CpuBlend(benchmark::State& state)
{
    Images images;
    BASE_IMAGE blend{};
    if (CreateArgb8BaseImage(W, H, &blend) != 0) {
        std::abort();
    }
    Fill(blend);
    images.context.blendImage = blend;
    images.context.blendFlag = 1;
    images.context.type = GRAPH_BLEND_MULTIPLE;
    images.context.ratio = 1.0f;
    for (auto _ : state) {
        BlendFilterBasicCpu(&images.context);
        benchmark::DoNotOptimize(images.context.destImage.pixels);
    }
    state.SetItemsProcessed(state.iterations() * W * H);
    images.context.blendImage = BASE_IMAGE{};
    ReleaseBaseImage(&blend);
}

void PixmanMultiply(benchmark::State& state)
{
    Images images;
    BASE_IMAGE blend{};
    if (CreateArgb8BaseImage(W, H, &blend) != 0) {
        std::abort();
    }
    Fill(blend);
    auto wrap = [](BASE_IMAGE& image) {
        return pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, static_cast<std::uint32_t*>(image.pixels), image.pitch);
    };
    pixman_image_t* const source = wrap(blend);
    pixman_image_t* const dest = wrap(images.context.destImage);
    for (auto _ : state) {
        // The destination starts as the source picture each time, as the filter reads it.
        std::memcpy(images.context.destImage.pixels, images.context.sourceImage.pixels,
                    static_cast<std::size_t>(W) * H * 4);
        pixman_image_composite32(PIXMAN_OP_MULTIPLY, source, nullptr, dest, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::DoNotOptimize(images.context.destImage.pixels);
    }
    state.SetItemsProcessed(state.iterations() * W * H);
    pixman_image_unref(source);
    pixman_image_unref(dest);
    ReleaseBaseImage(&blend);
}

BENCHMARK(Ours)->Name("GaussBlur800x600/ours")->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(Pixman)->Name("GaussBlur800x600/pixman")->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(Shader)->Name("GaussBlur800x600/shader")->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ShaderEveryFilter)
    ->Name("Filter800x600/shader")
    ->DenseRange(0, GRAPH_FILTER_NUM - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(ShaderBlend)->Name("MultiplyBlend800x600/shader")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CpuBlend)->Name("MultiplyBlend800x600/cpu")->Unit(benchmark::kMillisecond);
BENCHMARK(PixmanMultiply)->Name("MultiplyBlend800x600/pixman")->Unit(benchmark::kMillisecond);

}  // namespace
