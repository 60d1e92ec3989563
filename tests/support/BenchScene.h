// The scenes of the draw benchmarks: pictures as 0xAARRGGBB words (sprites
// that are discs with a soft edge in a colour of their own, a gradient
// background) with PNG files of them for the engine to load, and the places
// of the sprites and boxes, the same for the engine and its peers.
#pragma once

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "PictureWriters.h"

namespace vun2test {

inline std::vector<std::uint32_t> BenchSpritePixels(int picture, int side)
{
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            int const dx = x * 2 - side + 1, dy = y * 2 - side + 1;
            int const d = dx * dx + dy * dy, r = side * side;
            std::uint32_t const a = d >= r ? 0u : d < r * 3 / 4 ? 255u : static_cast<std::uint32_t>(255 * (r - d) * 4 / r);
            std::uint32_t const red = static_cast<std::uint32_t>((picture * 53 + x * 2) & 255);
            std::uint32_t const green = static_cast<std::uint32_t>((picture * 97 + y * 3) & 255);
            std::uint32_t const blue = static_cast<std::uint32_t>((picture * 31 + 128) & 255);
            // Outside the disc white: a multiply that reads no alpha (SDL's MOD)
            // keeps the destination there, as the engine's alpha test does.
            pixels.push_back(a == 0 ? 0x00FFFFFFu : (a << 24) | (red << 16) | (green << 8) | blue);
        }
    }
    return pixels;
}

inline std::vector<std::uint32_t> BenchBackgroundPixels(int width, int height)
{
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pixels.push_back(0xFF000000u | static_cast<std::uint32_t>((x * 255 / width) << 16) |
                             static_cast<std::uint32_t>((y * 255 / height) << 8) | 0x40u);
        }
    }
    return pixels;
}

// 0xAARRGGBB words as an RGB or RGBA PNG file.
inline void WriteBenchPng(std::string const& path, std::vector<std::uint32_t> const& pixels, int width, int height,
                          bool alpha)
{
    PngSpec spec;
    spec.width = width;
    spec.height = height;
    spec.colorType = alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    for (std::uint32_t p : pixels) {
        spec.samples.push_back(static_cast<int>((p >> 16) & 255));
        spec.samples.push_back(static_cast<int>((p >> 8) & 255));
        spec.samples.push_back(static_cast<int>(p & 255));
        if (alpha) {
            spec.samples.push_back(static_cast<int>(p >> 24));
        }
    }
    std::vector<std::uint8_t> const bytes = MakePng(spec);
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

// The scene's pictures as the files the engine loads: BG.PNG, and SP0.PNG ... with alpha.
inline void WriteBenchPictureFiles(int width, int height, int side, int pictures)
{
    WriteBenchPng("BG.PNG", BenchBackgroundPixels(width, height), width, height, false);
    for (int i = 0; i < pictures; ++i) {
        WriteBenchPng("SP" + std::to_string(i) + ".PNG", BenchSpritePixels(i, side), side, side, true);
    }
}

struct BenchLayout {
    std::vector<SDL_Rect> sprites;
    std::vector<SDL_Rect> boxes;
    std::vector<std::uint32_t> boxColours;  // 0x00RRGGBB
};

// Sprites of side x side and boxes of 40-159 x 20-59 at places drawn from `seed`.
inline BenchLayout MakeBenchLayout(unsigned seed, int width, int height, int side, int sprites, int boxes)
{
    BenchLayout l;
    auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<unsigned>(range));
    };
    for (int i = 0; i < sprites; ++i) {
        int const x = next(width - side);
        l.sprites.push_back({x, next(height - side), side, side});
    }
    for (int i = 0; i < boxes; ++i) {
        int const x = next(width - 160), y = next(height - 60);
        int const w = 40 + next(120), h = 20 + next(40);
        l.boxes.push_back({x, y, w, h});
        l.boxColours.push_back(static_cast<std::uint32_t>(next(0x1000000)));
    }
    return l;
}

// A benchmark program's main: `end` runs before main returns, since at exit
// the platform's tables may be gone before a static engine would end.
inline int RunBenchmarks(int argc, char** argv, std::function<void()> const& end)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    end();
    benchmark::Shutdown();
    return 0;
}

}  // namespace vun2test
