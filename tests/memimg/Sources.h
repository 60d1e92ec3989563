// Random pictures for the drawer tests: pixel values that matter over-
// represented, sources of every kind with their transparent colour.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>

#include "Reference.h"
#include "Support.h"

namespace memimg_test {

// Random pixel words with the values that matter over-represented.
struct Picker {
    std::mt19937 rng;
    explicit Picker(unsigned seed) : rng(seed) {}
    std::uint32_t word() { return rng(); }
    int below(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }
    std::uint32_t channelByte()
    {
        static int const special[] = {0, 1, 2, 127, 128, 254, 255};
        return below(3) == 0 ? special[below(7)] : rng() & 255;
    }
    std::uint32_t alphaByte()
    {
        int r = below(4);
        return r == 0 ? 0 : (r == 1 ? 255 : channelByte());
    }
};

// Fills a source of the setup's kind; returns its transparent colour.
inline std::uint32_t FillSource(Img& src, BlitSetup const& s, Picker& pick)
{
    int w = src.m.width, h = src.m.height;
    std::uint32_t key;
    if (s.kind == 0) {
        key = pick.below(4) == 0 ? 0xFFFF : static_cast<std::uint32_t>(pick.below(256));
        int entries = 256;
        for (int i = 0; i < entries; ++i) {
            std::uint32_t v = pick.word();
            if (s.depth == 32) {
                std::memcpy(static_cast<std::uint8_t*>(src.m.base->palette) + 4 * i, &v, 4);
            } else {
                std::memcpy(static_cast<std::uint8_t*>(src.m.base->palette) + 2 * i, &v, 2);
            }
        }
        std::uint8_t common[3] = {static_cast<std::uint8_t>(key), 255, static_cast<std::uint8_t>(pick.below(256))};
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                src.row(y)[x] = pick.below(3) == 0 ? common[pick.below(3)] : static_cast<std::uint8_t>(pick.below(256));
            }
        }
    } else if (s.kind == 1) {
        std::uint32_t mask = s.depth == 32 ? 0xFFFFFFFFu : 0xFFFFu;
        key = pick.word() & mask;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                std::uint32_t v;
                int r = pick.below(5);
                if (r == 0) {
                    v = key;
                } else if (r == 1 && s.depth == 32) {
                    v = key ^ 0x01000000u;  // same colour, other fourth byte
                } else {
                    v = s.depth == 32 ? Rgb32(pick.channelByte(), pick.channelByte(), pick.channelByte(), pick.below(256))
                                      : (pick.word() & mask);
                }
                src.set(x, y, v);
            }
        }
    } else {
        key = pick.word();
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                std::uint32_t a = pick.alphaByte();
                std::uint32_t v = s.depth == 32 ? Rgb32(pick.channelByte(), pick.channelByte(), pick.channelByte(), a)
                                                : ((pick.word() & 0xFFFFu) | a << 16 | (pick.word() & 0xFF000000u));
                src.set(x, y, v);
            }
        }
    }
    src.m.base->transparentColor = key;
    return key;
}

// Random destination pixels of the image's depth.
inline void FillDest(Img& dst, int depth, Picker& pick)
{
    for (int y = 0; y < dst.m.height; ++y) {
        for (int x = 0; x < dst.m.width; ++x) {
            dst.set(x, y, depth == 32 ? Rgb32(pick.channelByte(), pick.channelByte(), pick.channelByte(), pick.below(256))
                                      : (pick.word() & 0xFFFF));
        }
    }
}

// A blend image at least as large as w × h, and a random factor table.
inline void FillBlend(Img& blend, Picker& pick)
{
    for (int y = 0; y < blend.m.height; ++y) {
        for (int x = 0; x < blend.m.width; ++x) {
            blend.row(y)[x] = static_cast<std::uint8_t>(pick.below(256));
        }
    }
    for (int i = 0; i < 256; ++i) {
        ovkit::MemImgDrawState.factorTable[i] = static_cast<std::uint8_t>(pick.channelByte());
    }
}

// One random case of the scaled drawers: a source of 1-9 x 1-maxSourceHeight
// pixels, a destination of width x height, a blend image at least as large as
// the source, and a draw area a few pixels inside the destination.
struct ScaledCase {
    int sw;
    int sh;
    Img src;
    Img dst;
    Img blend;
    ScaledCase(BlitSetup const& s, Picker& pick, int maxSourceHeight, int width, int height)
    {
        int const type = s.depth == 32 ? 1 : 0;
        sw = 1 + pick.below(9);
        sh = 1 + pick.below(maxSourceHeight);
        src.create(sw, sh, type, s.kind == 0, s.kind == 2, 0, 0);
        FillSource(src, s, pick);
        dst.create(width, height, type, 0, 0);
        FillDest(dst, s.depth, pick);
        blend.create(sw + pick.below(3), sh + pick.below(3), 2, 0, 0);
        FillBlend(blend, pick);
        SetArea(pick.below(4), pick.below(4), width - pick.below(4), height - pick.below(4));
    }
};

}  // namespace memimg_test
