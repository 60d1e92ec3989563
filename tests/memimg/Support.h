// Small helpers shared by the memory-image tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "OvMemImg.h"

namespace memimg_test {

// Test names for a sweep over draw modes: "mode10", and "none" for -1.
inline std::string ModeName(::testing::TestParamInfo<int> const& info)
{
    // GoogleTest allows letters, digits and underscores in a parameter name, so the minus sign of
    // -1 has to become a word.
    return info.param < 0 ? std::string("none") : "mode" + std::to_string(info.param);
}

// An image that releases itself.
struct Img {
    ovkit::MEMIMG m{};
    Img() = default;
    Img(int w, int h, int type, int palette, int alpha, std::uint32_t key = 0, int extras = 0)
    {
        create(w, h, type, palette, alpha, key, extras);
    }
    int create(int w, int h, int type, int palette, int alpha, std::uint32_t key = 0, int extras = 0)
    {
        // The constructor drops this result; a test that has to see a failed creation calls create
        // itself.
        return ovkit::CreateMemImg(&m, w, h, -1, key, type, palette, alpha, extras, nullptr);
    }
    ~Img() { ovkit::ReleaseMemImg(&m); }
    // A copy would share the pixels and release them a second time.
    Img(Img const&) = delete;
    Img& operator=(Img const&) = delete;
    std::uint8_t* row(int y) { return m.pixels + static_cast<std::ptrdiff_t>(y) * m.base->pitch; }
    std::uint32_t get(int x, int y)
    {
        int bpp = m.base->colorFormat->bytesPerPixel;
        // Cleared first because a 16-bit pixel fills two of the four bytes, and tests compare the
        // whole value.
        std::uint32_t v = 0;
        std::memcpy(&v, row(y) + x * bpp, bpp);
        return v;
    }
    void set(int x, int y, std::uint32_t v)
    {
        int bpp = m.base->colorFormat->bytesPerPixel;
        // Copies bytesPerPixel bytes, so on a little-endian machine 0x11234 goes into a 16-bit
        // pixel as 0x1234.
        std::memcpy(row(y) + x * bpp, &v, bpp);
    }
};

inline void SetArea(int l, int t, int r, int b)
{
    platform::RECT area{l, t, r, b};
    ovkit::SetMemImgDrawArea(&area);
}

// Tables built, whole-image area, copy mode, no bright colour, MMX on.
inline void ResetState()
{
    // An inline function has one such static for the whole program, so the tables are built once
    // however many test files call this.
    static bool built = false;
    if (!built) {
        ovkit::BuildMemImgBlendTables();
        built = true;
    }
    ovkit::SetMemImgDrawBlendMode(0, 255);
    ovkit::SetMemImgDrawBright(0xFFFFFF);
    ovkit::SetMemImgMMXFlag(1);
    SetArea(0, 0, 4096, 4096);
}

inline std::uint32_t Rgb565(int r, int g, int b) { return std::uint32_t(r) << 11 | std::uint32_t(g) << 5 | std::uint32_t(b); }
inline std::uint32_t Rgb32(int r, int g, int b, int x = 0)
{
    return std::uint32_t(x) << 24 | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b);
}

}  // namespace memimg_test
