// The pictures of the draw benchmarks, as 0xAARRGGBB words: sprites that are
// discs with a soft edge in a colour of their own, and a gradient background;
// and PNG files of them for the engine to load.
#pragma once

#include <cstdint>
#include <cstdio>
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
            pixels.push_back((a << 24) | (red << 16) | (green << 8) | blue);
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

}  // namespace vun2test
