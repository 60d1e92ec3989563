// The unscaled blit against the reference model: every combination of mode,
// source kind, blend image, bright colour, parameter and transparency, on small
// random pictures with a clipped draw area, on both paths and with both values
// of the MMX flag; then the worked examples and the refusals.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "Reference.h"
#include "Support.h"

using namespace ovkit;
using namespace memimg_test;

namespace {

std::string Describe(BlitSetup const& s, bool runTable)
{
    char text[200];
    std::snprintf(text, sizeof text, "depth %d kind %d mode %d p %d bright %06X blend %d flag %d mmx %d run %d",
                  s.depth, s.kind, s.mode, s.p, s.bright & 0xFFFFFF, s.blend, s.flag, s.mmx, runTable);
    return text;
}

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
std::uint32_t FillSource(Img& src, BlitSetup const& s, Picker& pick)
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

void RunCase(BlitSetup const& s, bool runTable, Picker& pick)
{
    int type = s.depth == 32 ? 1 : 0;
    int sw = 1 + pick.below(9), sh = 1 + pick.below(6);
    Img src(sw, sh, type, s.kind == 0, s.kind == 2, 0, runTable ? 1 : 0);
    ASSERT_TRUE(IsMemImgValid(&src.m));
    FillSource(src, s, pick);
    if (runTable) {
        RebuildMemImgExtras(&src.m);
        ASSERT_EQ(src.m.base->runTableValid, 1);
    }
    Img dst(14, 10, type, 0, 0);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 14; ++x) {
            dst.set(x, y, s.depth == 32 ? Rgb32(pick.channelByte(), pick.channelByte(), pick.channelByte(), pick.below(256))
                                        : (pick.word() & 0xFFFF));
        }
    }
    Img blend(sw + pick.below(3), sh + pick.below(3), 2, 0, 0);
    for (int y = 0; y < blend.m.height; ++y) {
        for (int x = 0; x < blend.m.width; ++x) {
            blend.row(y)[x] = static_cast<std::uint8_t>(pick.below(256));
        }
    }
    for (int i = 0; i < 256; ++i) {
        MemImgDrawState.factorTable[i] = static_cast<std::uint8_t>(pick.channelByte());
    }
    int l = pick.below(3), t = pick.below(3);
    SetArea(l, t, 14 - pick.below(3), 10 - pick.below(3));
    int x, y;
    if (runTable) {
        x = l + pick.below(3);
        y = t + pick.below(2);
    } else {
        x = pick.below(16) - 3;
        y = pick.below(12) - 3;
    }
    SetMemImgDrawBlendMode(s.mode, s.p);
    SetMemImgDrawBright(static_cast<int>(s.bright));
    SetMemImgMMXFlag(s.mmx);
    int area_r = MemImgDrawState.drawArea.right, area_b = MemImgDrawState.drawArea.bottom;
    bool unclipped = x >= l && y >= t && x + sw <= area_r && y + sh <= area_b;
    bool expectRun = runTable && s.flag == 1 && unclipped;
    std::vector<std::uint32_t> want = ExpectedBlit(s, &dst.m, &src.m, x, y, s.blend ? &blend.m : nullptr, expectRun);
    MemImageBlit(&dst.m, &src.m, x, y, s.flag, s.blend ? &blend.m : nullptr);
    for (int yy = 0; yy < 10; ++yy) {
        for (int xx = 0; xx < 14; ++xx) {
            if (dst.get(xx, yy) != want[yy * 14 + xx]) {
                FAIL() << Describe(s, expectRun) << " at " << xx << "," << yy << " (blit at " << x << "," << y << " size "
                       << sw << "x" << sh << "): got " << std::hex << dst.get(xx, yy) << " want " << want[yy * 14 + xx];
            }
        }
    }
}

}  // namespace

class MemImgBlitSweep : public ::testing::TestWithParam<int> {};

TEST_P(MemImgBlitSweep, MatchesTheReferenceModel)
{
    ResetState();
    int const mode = GetParam();
    Picker pick(1234u + static_cast<unsigned>(mode) * 77u);
    int const params[] = {0, 1, 3, 127, 128, 129, 200, 252, 254, 255, -1};
    std::uint32_t const brights[] = {0xFFFFFF, 0xFF123456u, 0x00FFFFFEu, 0xFF80FF40u};
    for (int depth : {32, 16}) {
        for (int kind = 0; kind < 3; ++kind) {
            for (int p : params) {
                for (std::uint32_t bright : brights) {
                    for (int blend = 0; blend < 2; ++blend) {
                        for (int flag : {0, 1, 2}) {
                            for (int mmx = 0; mmx < 2; ++mmx) {
                                for (int run = 0; run < 2; ++run) {
                                    BlitSetup s;
                                    s.depth = depth;
                                    s.kind = kind;
                                    s.mode = mode;
                                    s.p = p < 0 ? pick.below(256) : p;
                                    s.bright = bright;
                                    s.blend = blend != 0;
                                    s.flag = flag;
                                    s.mmx = mmx != 0;
                                    for (int rep = 0; rep < 2; ++rep) {
                                        RunCase(s, run != 0, pick);
                                        if (HasFailure()) {
                                            return;
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, MemImgBlitSweep, ::testing::Values(0, 1, 2, 3, 4, 10, 11, 5, 9, 12, -1));
