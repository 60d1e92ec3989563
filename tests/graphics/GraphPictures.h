// Test pictures for graphs: a patterned PNG and its grey alpha picture, files
// written from bytes, and a graph's texels read back from every texture of
// its store in graph coordinates.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Direct3D9/Direct3D9TestHooks.h"
#include "OvGraphicsGraph.h"
#include "PictureWriters.h"

namespace vun2test {

// Colour of picture pixel (x, y); black where x + y is a multiple of 7.
inline std::uint32_t PictureRgb(int x, int y)
{
    return (x + y) % 7 == 0 ? 0u
                            : static_cast<std::uint32_t>((x * 5) & 0xFF) << 16 |
                                  static_cast<std::uint32_t>((y * 3) & 0xFF) << 8 | 0x40u;
}

// Alpha picture grey at (x, y).
inline int AlphaGrey(int x, int y) { return (x * 7 + y * 11) & 0xFF; }

inline std::vector<std::uint8_t> Png(int width, int height, std::uint32_t (*rgb)(int, int))
{
    PngSpec spec;
    spec.width = width;
    spec.height = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint32_t const c = rgb(x, y);
            spec.samples.push_back(static_cast<int>(c >> 16 & 0xFF));
            spec.samples.push_back(static_cast<int>(c >> 8 & 0xFF));
            spec.samples.push_back(static_cast<int>(c & 0xFF));
        }
    }
    return MakePng(spec);
}

inline std::vector<std::uint8_t> GreyPng(int width, int height)
{
    PngSpec spec;
    spec.width = width;
    spec.height = height;
    spec.colorType = PNG_COLOR_TYPE_GRAY;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            spec.samples.push_back(AlphaGrey(x, y));
        }
    }
    return MakePng(spec);
}

// As a loaded picture without alpha must read back: opaque, black keyed to alpha 0.
inline std::uint32_t Keyed(int x, int y)
{
    std::uint32_t const rgb = PictureRgb(x, y);
    return rgb == 0 ? 0u : rgb | 0xFF000000u;
}

inline void WriteBytes(std::string const& path, std::vector<std::uint8_t> const& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// The graph's texels in graph coordinates, 0xAARRGGBB, read from every
// texture of its store.
inline std::vector<std::uint32_t> ReadGraphTexels(ovkit::RESOURCE_HANDLE graph)
{
    ovkit::GRAPH_RECORD const* record = ovkit::GetGraphRecord(graph, 0);
    EXPECT_NE(record, nullptr);
    if (record == nullptr) {
        return {};
    }
    std::vector<std::uint32_t> out(static_cast<std::size_t>(record->width) * record->height, 0xDEADBEEFu);
    ovkit::GRAPH_ORIG const* store = record->store;
    for (int i = 0; i < store->divisionCount; ++i) {
        ovkit::GRAPH_TEXTURE_DIVISION const& division = store->divisions[i];
        std::vector<std::uint8_t> bytes;
        platform::UINT pitch = 0;
        EXPECT_TRUE(platform::TestReadTextureLevel(division.texture, 0, 0, &bytes, &pitch));
        for (int y = 0; y < division.usedHeight; ++y) {
            for (int x = 0; x < division.usedWidth; ++x) {
                int const gx = division.x + x - record->storeX;
                int const gy = division.y + y - record->storeY;
                if (gx < 0 || gy < 0 || gx >= record->width || gy >= record->height) {
                    continue;
                }
                std::memcpy(&out[static_cast<std::size_t>(gy) * record->width + gx],
                            bytes.data() + static_cast<std::size_t>(y) * pitch + static_cast<std::size_t>(x) * 4, 4);
            }
        }
    }
    return out;
}

// Texels that differ from want(x + ox, y + oy); where want is 0 only alpha is compared.
inline int CountWrongTexels(ovkit::RESOURCE_HANDLE graph, std::uint32_t (*want)(int, int), int ox = 0, int oy = 0)
{
    std::vector<std::uint32_t> const got = ReadGraphTexels(graph);
    int width = 0;
    int height = 0;
    ovkit::QueryGraphSize(graph, &width, &height);
    if (got.size() != static_cast<std::size_t>(width) * height) {
        return -1;
    }
    int wrong = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint32_t const w = want(x + ox, y + oy);
            std::uint32_t const g = got[static_cast<std::size_t>(y) * width + x];
            wrong += (w == 0 ? g >> 24 != 0 : g != w) ? 1 : 0;
        }
    }
    return wrong;
}

}  // namespace vun2test
