// The colour filters' CPU roads at 800 x 600 (hue/saturation/brightness and
// level) against a plain per-pixel loop of the same formula, built at -O3 in
// this program.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "OvGraphicsFilter.h"

namespace {

// Both roads of each filter work on 480,000 pixels made the same way, so their times and their
// pictures can be compared. Each benchmark fills its own source, filters it into a second picture
// once per iteration and reports pixels per second. After its timed loop, a plain-loop benchmark
// also runs the engine once with the same settings on fresh pictures and reports how many pixels
// differ. The plain loops take their settings as integers already derived from the engine's float
// arguments.
constexpr int kWidth = 800, kHeight = 600;

// The context points into the two vectors, so they must keep their size, and a copied Pictures
// would still point into the first one's memory.
struct Pictures {
    std::vector<std::uint32_t> source, dest;
    ovkit::FILTER_CONTEXT context{};
    Pictures() : source(kWidth * kHeight), dest(kWidth * kHeight)
    {
        // The start value is fixed, so two Pictures hold the same source and their results can be
        // compared pixel by pixel.
        std::uint32_t h = 1;
        for (std::uint32_t& p : source) {
            h = h * 1664525u + 1013904223u;
            p = h ^ h >> 11;
        }
        context.width = kWidth;
        context.height = kHeight;
        for (auto [image, pixels] : {std::pair{&context.sourceImage, &source}, std::pair{&context.destImage, &dest}}) {
            image->width = kWidth;
            image->height = kHeight;
            // The pitch is in bytes: 800 pixels of 4 bytes make 3,200.
            image->pitch = kWidth * 4;
            image->pixels = pixels->data();
        }
    }
};

// The same work: the pixels where the plain loop's picture differs from the engine's.
int PixelsDiffering(std::vector<std::uint32_t> const& plain, Pictures& engine)
{
    int count = 0;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        count += plain[i] != engine.dest[i] ? 1 : 0;
    }
    return count;
}

// Hue kind 0, every step per pixel; the settings come in at run time as the engine's do.
[[gnu::noinline]] void PlainHsb(int H, int Sf, int A, std::uint32_t const* src, std::uint32_t* dest, int count)
{
    for (int i = 0; i < count; ++i) {
        std::uint32_t const p = src[i];
        int c[3] = {static_cast<int>(p >> 16 & 0xFF), static_cast<int>(p >> 8 & 0xFF), static_cast<int>(p & 0xFF)};
        for (int& v : c) {
            // A runs in 256ths: zero or below scales towards black, above it towards 255. With A =
            // -51, 200 becomes 200 * 205 >> 8 = 160.
            v = A <= 0 ? v * (A + 256) >> 8 : v + ((255 - v) * A >> 8);
        }
        int const mx = std::max({c[0], c[1], c[2]}), mn = std::min({c[0], c[1], c[2]});
        int const n = mx + mn, L = n >> 1;
        // Grey pixels take 0 here, which also keeps black from dividing by zero. For channels 200,
        // 100 and 50, n is 250 and S is 38400 / 250 = 153.
        int S = mx == mn ? 0 : ((mx - mn) << 8) / (L > 128 ? 512 - n : n);
        S = std::min((Sf * S) >> 8, 256);
        int h = 0;
        if (mx != mn) {
            int const r = ((mx - c[0]) << 8) / (mx - mn), g = ((mx - c[1]) << 8) / (mx - mn),
                      b = ((mx - c[2]) << 8) / (mx - mn);
            // The hue circle has 1,536 steps, 256 for each of six sectors. For 200, 100, 50 red is
            // largest, g is 170 and b is 256, so h is 86.
            h = c[0] == mx ? b - g : c[1] == mx ? r - b + 512 : g - r + 1024;
            if (h < 0) {
                h += 1536;
            }
        }
        h += H;
        // One wrap is enough while H lies within one turn either way, and it keeps h >> 8 between
        // 0 and 5, the rows of pure. With H = 170, 86 becomes 256, the start of row 1.
        h = h < 0 ? h + 1536 : h >= 1536 ? h - 1536 : h;
        int const f = h & 255;
        int const pure[6][3] = {{255, f, 0}, {255 - f, 255, 0}, {0, 255, f}, {0, 255 - f, 255}, {f, 0, 255}, {255, 0, 255 - f}};
        std::uint32_t out = p & 0xFF000000u;
        for (int k = 0; k < 3; ++k) {
            int v = pure[h >> 8][k];
            // S = 256 leaves the pure colour and S = 0 gives 128, which the next step turns into a
            // grey of lightness L.
            v = v + ((128 - v) * (256 - S) >> 8);
            v = L <= 128 ? (2 * L * v) >> 8 : (v + (((255 - v) * (L - 128) * 2) >> 8)) & 0xFF;
            out |= static_cast<std::uint32_t>(v) << (16 - 8 * k);
        }
        dest[i] = out;
    }
}

// Every channel through the division and the gamma table.
[[gnu::noinline]] void PlainLevel(int lo, int range, int outLo, int outHi, int const* table, std::uint32_t const* src,
                                  std::uint32_t* dest, int count)
{
    for (int i = 0; i < count; ++i) {
        std::uint32_t const p = src[i];
        std::uint32_t out = p & 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
            int const c = static_cast<int>(p >> shift & 0xFF);
            int const k = ((c - lo) << 8) / range;
            // Inputs below lo give a negative k and the upper limit gives 256, so both ends are
            // clamped. With lo 30 and range 190, 125 gives 128. The range must not be zero.
            int const v = k < 0 ? table[0] : k > 255 ? table[255] : table[k];
            out |= static_cast<std::uint32_t>((v * (outHi - outLo) + outLo * 256) >> 8) << shift;
        }
        dest[i] = out;
    }
}

void BM_HsbEngine(benchmark::State& state)
{
    Pictures p;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ovkit::FilterHsbCpu(0, &p.context, 40.0f, 30.0f, -20.0f));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_HsbPlainLoop(benchmark::State& state)
{
    Pictures p;
    for (auto _ : state) {
        // Hue 40, saturation 30 %, brightness -20 %, as the engine derives them.
        int H = static_cast<int>(6.0f * (40.0f / 360.0f) * 256.0f);
        // The casts cut towards zero: H is 170, Sf is 640 (two and a half times the saturation)
        // and A is -51.
        int Sf = static_cast<int>(0.3f * 5.0f * 256.0f + 256.0f);
        int A = static_cast<int>(-0.2f * 256.0f);
        // Passing the settings through DoNotOptimize keeps the compiler from treating them as
        // known constants.
        benchmark::DoNotOptimize(H);
        benchmark::DoNotOptimize(Sf);
        benchmark::DoNotOptimize(A);
        PlainHsb(H, Sf, A, p.source.data(), p.dest.data(), kWidth * kHeight);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    Pictures engine;
    ovkit::FilterHsbCpu(0, &engine.context, 40.0f, 30.0f, -20.0f);
    state.counters["pixels_differing"] = PixelsDiffering(p.dest, engine);
}

void BM_LevelEngine(benchmark::State& state)
{
    Pictures p;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ovkit::FilterLevelCpu(&p.context, 30.0f, 220.0f, 0.8f, 10.0f, 240.0f));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_LevelPlainLoop(benchmark::State& state)
{
    Pictures p;
    int table[256];
    // The table is made before the timed loop, so its cost is not part of the plain loop's time.
    ovkit::MakeLevelGammaTable(0.8f, table);
    for (auto _ : state) {
        // Input 30-220, output 10-240.
        int lo = 30, range = 190, outLo = 10, outHi = 240;
        benchmark::DoNotOptimize(lo);
        benchmark::DoNotOptimize(range);
        benchmark::DoNotOptimize(outLo);
        benchmark::DoNotOptimize(outHi);
        PlainLevel(lo, range, outLo, outHi, table, p.source.data(), p.dest.data(), kWidth * kHeight);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    Pictures engine;
    ovkit::FilterLevelCpu(&engine.context, 30.0f, 220.0f, 0.8f, 10.0f, 240.0f);
    state.counters["pixels_differing"] = PixelsDiffering(p.dest, engine);
}

BENCHMARK(BM_HsbEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HsbPlainLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevelEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevelPlainLoop)->Unit(benchmark::kMillisecond);

}  // namespace
