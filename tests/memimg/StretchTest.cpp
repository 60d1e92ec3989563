// The stretched blit against the model: every mode, source kind, blend image,
// bright colour, parameter and transparency, at scales from a ninth to forty
// times, mirrored or not, clipped by a random draw area; then the worked
// columns of both stepping rules and the refusals.
#include <gtest/gtest.h>

#include <string>

#include "Reference.h"
#include "Sources.h"
#include "Support.h"

using namespace ovkit;
using namespace memimg_test;

namespace {

constexpr int kStretchW = 20;
constexpr int kStretchH = 16;

void RunStretchCase(BlitSetup const& s, Picker& pick)
{
    ScaledCase images(s, pick, 6, kStretchW, kStretchH);
    int const sw = images.sw, sh = images.sh;
    Img& src = images.src;
    Img& dst = images.dst;
    Img& blend = images.blend;
    // Corners anywhere around the image; sometimes exactly the source's size.
    int x1 = pick.below(kStretchW + 8) - 4, y1 = pick.below(kStretchH + 8) - 4;
    int w = pick.below(4) == 0 ? sw : 1 + pick.below(40);
    int h = pick.below(4) == 0 ? sh : 1 + pick.below(30);
    platform::RECT rect{x1, y1, x1 + w, y1 + h};
    if (pick.below(2) == 0) {
        std::swap(rect.left, rect.right);
    }
    if (pick.below(2) == 0) {
        std::swap(rect.top, rect.bottom);
    }
    if (pick.below(16) == 0) {
        rect.right = rect.left;
    }
    SetMemImgDrawBlendMode(s.mode, s.p);
    SetMemImgDrawBright(static_cast<int>(s.bright));
    SetMemImgMMXFlag(s.mmx);
    MEMIMG const* b = s.blend ? &blend.m : nullptr;
    std::vector<u32> want;
    if (rect.left < rect.right && rect.top < rect.bottom && w == sw && h == sh) {
        want = ExpectedBlit(s, &dst.m, &src.m, rect.left, rect.top, b, false);
    } else {
        want = ExpectedStretch(s, &dst.m, &src.m, rect, b);
    }
    MemImageStretchBlit(&dst.m, &src.m, &rect, s.flag, b);
    for (int y = 0; y < kStretchH; ++y) {
        for (int x = 0; x < kStretchW; ++x) {
            if (dst.get(x, y) != want[y * kStretchW + x]) {
                FAIL() << "depth " << s.depth << " kind " << s.kind << " mode " << s.mode << " p " << s.p << " bright "
                       << std::hex << s.bright << std::dec << " blend " << s.blend << " flag " << s.flag << " mmx "
                       << s.mmx << " rect {" << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom
                       << "} source " << sw << "x" << sh << " at " << x << "," << y << ": got " << std::hex
                       << dst.get(x, y) << " want " << want[y * kStretchW + x];
            }
        }
    }
}

}  // namespace

class MemImgStretchSweep : public ::testing::TestWithParam<int> {};

TEST_P(MemImgStretchSweep, MatchesTheModel)
{
    ResetState();
    int const mode = GetParam();
    Picker pick(777u + static_cast<unsigned>(mode) * 31u);
    int const params[] = {0, 1, 128, 200, 254, 255, -1};
    u32 const brights[] = {0xFFFFFF, 0xFF123456u, 0x80FF40u};
    for (int depth : {32, 16}) {
        for (int kind = 0; kind < 3; ++kind) {
            for (int p : params) {
                for (u32 bright : brights) {
                    for (int blend = 0; blend < 2; ++blend) {
                        for (int flag : {0, 1, 5}) {
                            for (int mmx = 0; mmx < 2; ++mmx) {
                                BlitSetup s;
                                s.depth = depth;
                                s.kind = kind;
                                s.mode = mode;
                                s.p = p < 0 ? pick.below(256) : p;
                                s.bright = bright;
                                s.blend = blend != 0;
                                s.flag = flag;
                                s.mmx = mmx != 0;
                                for (int rep = 0; rep < 3; ++rep) {
                                    RunStretchCase(s, pick);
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

INSTANTIATE_TEST_SUITE_P(Modes, MemImgStretchSweep, ::testing::Values(0, 1, 2, 3, 4, 10, 11, 5, 12, -1), ModeName);

namespace {

// The source columns that row 0 of the destination shows, for a source whose
// pixel x holds x + 1 (0 marks an undrawn pixel).
std::vector<int> Columns(int sourceWidth, platform::RECT rect, int mode, int areaLeft = 0)
{
    Img src(sourceWidth, 1, 1, 0, 0);
    for (int x = 0; x < sourceWidth; ++x) {
        src.set(x, 0, static_cast<u32>(x + 1));
    }
    Img dst(40, 2, 1, 0, 0);
    FillMemImgPlain(&dst.m, nullptr, 0);
    SetArea(areaLeft, 0, 40, 2);
    SetMemImgDrawBlendMode(mode, 255);
    MemImageStretchBlit(&dst.m, &src.m, &rect, 0, nullptr);
    std::vector<int> out;
    for (int x = 0; x < 40; ++x) {
        if (dst.get(x, 0) != 0) {
            out.push_back(static_cast<int>(dst.get(x, 0) & 0xFF) - 1);
        }
    }
    return out;
}

}  // namespace

TEST(MemImgStretch, ColumnsOfBothSteppingRules)
{
    ResetState();
    using V = std::vector<int>;
    // Mode 0 steps fast; mode 2 (an add onto black) steps generally.
    EXPECT_EQ(Columns(4, {0, 0, 8, 1}, 0), (V{0, 0, 1, 1, 2, 2, 3, 3}));
    EXPECT_EQ(Columns(3, {0, 0, 7, 1}, 2), (V{0, 0, 0, 1, 1, 2, 2}));
    EXPECT_EQ(Columns(12, {0, 0, 8, 1}, 0), (V{0, 1, 3, 4, 6, 7, 9, 10}));
    EXPECT_EQ(Columns(12, {0, 0, 8, 1}, 2), (V{0, 1, 3, 4, 6, 7, 9, 10}));
    EXPECT_EQ(Columns(16, {0, 0, 8, 1}, 2), (V{0, 2, 4, 6, 8, 10, 12, 14}));
    EXPECT_EQ(Columns(16, {0, 0, 8, 1}, 0), (V{0, 1, 3, 5, 7, 9, 11, 13}));
    EXPECT_EQ(Columns(4, {0, 0, 8, 1}, 0, 3), (V{1, 2, 2, 3, 3}));
    EXPECT_EQ(Columns(4, {8, 0, 0, 1}, 0, 3), (V{2, 1, 1, 0, 0}));
    // Mirrored at the source's size: steps of exactly one.
    EXPECT_EQ(Columns(5, {5, 0, 0, 1}, 0), (V{4, 3, 2, 1, 0}));
}

TEST(MemImgStretch, MirroredWithAClippedStart)
{
    ResetState();
    Img src(4, 3, 1, 0, 0);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            src.set(x, y, static_cast<u32>(1 + x + 16 * y));
        }
    }
    Img dst(16, 16, 1, 0, 0);
    FillMemImgPlain(&dst.m, nullptr, 0);
    SetArea(4, 0, 16, 16);
    platform::RECT rect{10, 5, 2, 11};
    MemImageStretchBlit(&dst.m, &src.m, &rect, 0, nullptr);
    int const cols[] = {2, 2, 1, 1, 0, 0};
    int const rows[] = {0, 0, 1, 1, 2, 2};
    for (int y = 5; y < 11; ++y) {
        for (int x = 4; x < 10; ++x) {
            EXPECT_EQ(dst.get(x, y), static_cast<u32>(1 + cols[x - 4] + 16 * rows[y - 5])) << x << "," << y;
        }
    }
    EXPECT_EQ(dst.get(3, 5), 0u);
    EXPECT_EQ(dst.get(10, 5), 0u);
}

TEST(MemImgStretch, KernelsThatDifferFromTheUnscaledBlit)
{
    ResetState();
    auto one = [](int type, int palette, int alpha, u32 source, u32 dest, int mode, int p, int flag, u32 key = 0) {
        Img src(1, 1, type, palette, alpha, key);
        if (palette != 0) {
            src.row(0)[0] = static_cast<std::uint8_t>(source);
            u32 entry = 0x00102030u;
            std::memcpy(static_cast<std::uint8_t*>(src.m.base->palette) + 255 * (type == 1 ? 4 : 2), &entry,
                        type == 1 ? 4 : 2);
        } else {
            src.set(0, 0, source);
        }
        Img dst(2, 2, type, 0, 0);
        FillMemImgPlain(&dst.m, nullptr, dest);
        SetMemImgDrawBlendMode(mode, p);
        platform::RECT rect{1, 0, 0, 1};  // mirrored 1:1, so never the unscaled blit
        MemImageStretchBlit(&dst.m, &src.m, &rect, flag, nullptr);
        return dst.get(0, 0);
    };
    // Mode 1 at 128: the general kernel, not the half blend.
    EXPECT_EQ(one(1, 0, 0, Rgb32(1, 1, 1), Rgb32(1, 1, 1), 1, 128, 0), Rgb32(1, 1, 1));
    // No full add: 1 + 1 in each channel gives blue 2, green 1, red 1.
    EXPECT_EQ(one(1, 0, 0, Rgb32(1, 1, 1), Rgb32(1, 1, 1), 2, 255, 0), Rgb32(1, 1, 2, 0));
    EXPECT_EQ(one(0, 0, 0, Rgb565(1, 1, 1), Rgb565(1, 1, 1), 2, 255, 0), Rgb565(1, 1, 2));
    // RGB565 full subtract one pixel at a time.
    EXPECT_EQ(one(0, 0, 0, Rgb565(1, 2, 1), Rgb565(31, 63, 31), 3, 255, 0), Rgb565(31, 60, 30));
    // Alpha sources are weighted by their alpha in mode 0.
    EXPECT_EQ(one(1, 0, 1, Rgb32(255, 255, 255, 255), 0, 0, 0, 0), Rgb32(254, 254, 254));
    EXPECT_EQ(one(1, 0, 1, Rgb32(255, 255, 255, 0), 0x11223344u, 0, 0, 0), 0x11223344u);
    // Multiply of alpha 0: kept with the flag, black without.
    EXPECT_EQ(one(1, 0, 1, Rgb32(9, 9, 9, 0), 0x11223344u, 4, 0, 1), 0x11223344u);
    EXPECT_EQ(one(1, 0, 1, Rgb32(9, 9, 9, 0), 0x11223344u, 4, 0, 0), 0x11000000u);
    // A palettised source with K = 0xFFFF: index 255 is drawn.
    EXPECT_EQ(one(1, 1, 0, 255, 0, 0, 0, 1, 0xFFFF), 0x00102030u);
    // An RGB565 key W + 65536: skipped by the plain copy only.
    EXPECT_EQ(one(0, 0, 0, 0x1234, 0x0F0F, 0, 0, 1, 0x11234), 0x0F0Fu);
    EXPECT_NE(one(0, 0, 0, 0x1234, 0x0F0F, 2, 255, 1, 0x11234), 0x0F0Fu);
    // Palettised subtract at p = 0 still rewrites; a direct one does not.
    EXPECT_EQ(one(1, 1, 0, 255, 0, 3, 0, 0), Rgb32(1, 1, 0));
    EXPECT_EQ(one(1, 0, 0, Rgb32(5, 5, 5), 0, 3, 0, 0), 0u);
}

TEST(MemImgStretch, OneToOneIsTheUnscaledBlitAndRefusals)
{
    ResetState();
    Img src(3, 2, 1, 0, 0);
    for (int i = 0; i < 6; ++i) {
        src.set(i % 3, i / 3, 0x01000000u * static_cast<u32>(i) + 0x102030u);
    }
    Img a(8, 8, 1, 0, 0), b(8, 8, 1, 0, 0);
    FillMemImgPlain(&a.m, nullptr, 7);
    FillMemImgPlain(&b.m, nullptr, 7);
    SetMemImgDrawBlendMode(1, 128);
    platform::RECT rect{2, 3, 5, 5};
    MemImageStretchBlit(&a.m, &src.m, &rect, 0, nullptr);
    MemImageBlit(&b.m, &src.m, 2, 3, 0, nullptr);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(a.get(x, y), b.get(x, y));
        }
    }
    // Another colour type, a small blend image, and a source 65,537 times the
    // rectangle leave the destination alone.
    SetMemImgDrawBlendMode(0, 255);
    Img other(3, 2, 0, 0, 0);
    platform::RECT wide{0, 0, 8, 8};
    MemImageStretchBlit(&a.m, &other.m, &wide, 0, nullptr);
    Img smallBlend(2, 2, 2, 0, 0);
    MemImageStretchBlit(&a.m, &src.m, &wide, 0, &smallBlend.m);
    EXPECT_EQ(a.get(0, 0), 7u);
    MemImageStretchBlit(&a.m, &src.m, nullptr, 0, nullptr);
    EXPECT_EQ(a.get(0, 0), 7u);
}

// An image stretched onto itself reads each source pixel just before its
// destination pixel is drawn, so that it sees the pixels drawn before it: the
// model draws one pixel at a time into one image.
TEST(MemImgStretch, OntoItselfEachPixelSeesThoseDrawnBefore)
{
    ResetState();
    Picker pick(4242u);
    for (int depth : {32, 16}) {
        for (int mode : {1, 2, 3, 4, 10, 11}) {
            for (int flag : {0, 1}) {
                BlitSetup s;
                s.depth = depth;
                s.mode = mode;
                s.p = (mode == 2 || mode == 3) ? 255 : 128;
                s.flag = flag;
                int const type = depth == 32 ? 1 : 0;
                Img img(kStretchW, kStretchH, type, 0, 0);
                FillDest(img, depth, pick);
                Img model(kStretchW, kStretchH, type, 0, 0);
                for (int y = 0; y < kStretchH; ++y) {
                    for (int x = 0; x < kStretchW; ++x) {
                        model.set(x, y, img.get(x, y));
                    }
                }
                // Twice up and mirrored on x, so that pixels read are drawn over.
                platform::RECT const rect{2 * kStretchW - 3, -2, -3, 2 * kStretchH - 2};
                SetMemImgDrawBlendMode(s.mode, s.p);
                for (int y = 0; y < kStretchH; ++y) {
                    for (int x = 0; x < kStretchW; ++x) {
                        SetArea(x, y, x + 1, y + 1);
                        model.set(x, y, ExpectedStretch(s, &model.m, &model.m, rect, nullptr)[y * kStretchW + x]);
                    }
                }
                SetArea(0, 0, kStretchW, kStretchH);
                MemImageStretchBlit(&img.m, &img.m, &rect, flag, nullptr);
                for (int y = 0; y < kStretchH; ++y) {
                    for (int x = 0; x < kStretchW; ++x) {
                        ASSERT_EQ(img.get(x, y), model.get(x, y))
                            << "depth " << depth << " mode " << mode << " flag " << flag << " at " << x << "," << y;
                    }
                }
            }
        }
    }
}
