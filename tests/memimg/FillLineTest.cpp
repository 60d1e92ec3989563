// Rectangle fills and lines against a model written from their rules: every
// mode, parameter and bright colour in 32-bit and RGB565, lines in every
// octant and clipped on every side, and the worked values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <utility>

#include "ColorReference.h"
#include "Support.h"

using namespace ovkit;
using namespace memimg_test;

namespace {

// The checks draw with the library and compare the picture with a separately computed one. In the
// sweep, Scene holds a random picture and a copy of its pixels; each drawing call alters the
// picture, the model makes the same change in the copy, and the two are compared whole.
// LinePixelsRef supplies the expected line pixels there and in the octant test, where Drawn reads
// back what a line touched. Draw area, blend mode and bright colour are global and outlast a call,
// so tests begin with ResetState and set what they need before drawing.
constexpr int kW = 24;
constexpr int kH = 20;

// The colour after the bright colour as fills and lines apply it: (c × b) >> 8.
u32 BrightRef(int depth, u32 color, u32 bright)
{
    if (depth == 16) {
        color &= 0xFFFF;
    }
    // Only the low three bytes decide, so 0xAAFFFFFF counts as full bright. Without this return
    // full bright would darken the colour: 255 × 255 / 256 is 254.
    if ((bright & 0xFFFFFF) == 0xFFFFFF) {
        return color;
    }
    if (depth == 16) {
        int r[3];
        for (int i = 0; i < 3; ++i) {
            // Field i is scaled by byte i of the bright value and the fraction is dropped: a field
            // of 31 under 128 gives 15.
            r[i] = Field(color, i) * int((bright >> (8 * i)) & 255) / 256;
        }
        return Word(r);
    }
    u32 out = color & 0xFF000000u;
    for (int i = 0; i < 3; ++i) {
        out |= (((color >> (8 * i)) & 255) * ((bright >> (8 * i)) & 255) / 256) << (8 * i);
    }
    return out;
}

// A random picture in dst and, in want, the pixels it ought to hold, row by row. The two must
// change in step, as the next check builds on both.
struct Scene {
    int depth;
    Img dst;
    std::vector<u32> want;
    explicit Scene(int d, std::mt19937& rng) : depth(d), dst(kW, kH, d == 32 ? 1 : 0, 0, 0)
    {
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                u32 v = rng();
                dst.set(x, y, depth == 32 ? v : (v & 0xFFFF));
                want.push_back(dst.get(x, y));
            }
        }
    }
    // The position must lie inside the picture, since it indexes want unchecked. D is both the
    // blend's destination operand and its result, so a pixel applied twice blends twice.
    void apply(int x, int y, int mode, int p, u32 c)
    {
        u32& D = want[y * kW + x];
        D = depth == 32 ? ColorRef32(mode, p, c, D) : ColorRef16(mode, p, c, D);
    }
    void check(char const* what)
    {
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                ASSERT_EQ(dst.get(x, y), want[y * kW + x]) << what << " at " << x << "," << y;
            }
        }
    }
};

// The pixels of a line from its rules: clipped in doubles and truncated, then
// pixel k at major offset k and minor offset floor(k × minor / major).
std::vector<std::pair<int, int>> LinePixelsRef(int x0, int y0, int x1, int y1, int L, int T, int R, int B)
{
    std::vector<std::pair<int, int>> out;
    // The area includes L and T but not R and B. Past this test a vertical line has its x inside
    // and a horizontal one its y, so the slope set to 0 below to avoid dividing by zero never
    // moves an end.
    if (std::max(x0, x1) < L || std::min(x0, x1) >= R || std::max(y0, y1) < T || std::min(y0, y1) >= B) {
        return out;
    }
    double SX = y1 == y0 ? 0 : double(x1 - x0) / (y1 - y0);
    double SY = x1 == x0 ? 0 : double(y1 - y0) / (x1 - x0);
    // Slopes and intercepts are taken before clipping changes the ends, so both ends are cut along
    // the same line.
    double IX = x0 - SX * y0, IY = y0 - SY * x0;
    auto t = [](double v) { return int(std::trunc(v)); };
    if (x0 < L) { x0 = L; y0 = t(IY + SY * L); }
    else if (x0 >= R) { x0 = R - 1; y0 = t(IY + SY * (R - 1)); }
    // The end is not drawn, so it is cut to the first column outside the area, not the last one
    // inside. With L = 0 and R = 10, a line from (5, 5) to (20, 5) ends at x = 10 and draws 5 to
    // 9; towards (-20, 5) it ends at -1 and still draws 0.
    if (x1 < L) { x1 = L - 1; y1 = t(IY + SY * (L - 1)); }
    else if (x1 >= R) { x1 = R; y1 = t(IY + SY * R); }
    if (y0 < T) { y0 = T; x0 = t(IX + SX * T); }
    else if (y0 >= B) { y0 = B - 1; x0 = t(IX + SX * (B - 1)); }
    if (y1 < T) { y1 = T - 1; x1 = t(IX + SX * (T - 1)); }
    else if (y1 >= B) { y1 = B; x1 = t(IX + SX * B); }
    // A line passing a corner can still have a coordinate outside after the cuts. The end keeps
    // one extra place on each side, which the start, being drawn, must not have.
    x0 = std::clamp(x0, L, R - 1);
    y0 = std::clamp(y0, T, B - 1);
    x1 = std::clamp(x1, L - 1, R);
    y1 = std::clamp(y1, T - 1, B);
    int dx = x1 - x0, dy = y1 - y0;
    int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    dx = std::abs(dx);
    dy = std::abs(dy);
    // The longer distance, which leaves out the end pixel. It is 0 when the ends coincide, so the
    // loop never divides by zero.
    int n = std::max(dx, dy);
    for (int k = 0; k < n; ++k) {
        // The division truncates: from (0, 0) to (3, 1) the minor offset at k = 2 is 2 × 1 / 3 =
        // 0, so that line stays on row 0.
        int minor = dx >= dy ? (dx == 0 ? 0 : k * dy / dx) : k * dx / dy;
        if (dx >= dy) {
            out.emplace_back(x0 + sx * k, y0 + sy * minor);
        } else {
            out.emplace_back(x0 + sx * minor, y0 + sy * k);
        }
    }
    return out;
}

std::vector<std::pair<int, int>> Sorted(std::vector<std::pair<int, int>> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// The pixels a line changes, in (x, y) order.
std::vector<std::pair<int, int>> Drawn(int depth, int x0, int y0, int x1, int y1)
{
    Img dst(kW, kH, depth == 32 ? 1 : 0, 0, 0);
    FillMemImgPlain(&dst.m, nullptr, 0);
    SetMemImgDrawBlendMode(2, 255);
    // Adding 1 to each component of a zero background leaves any touched pixel nonzero; 0x0821 has
    // 1 in each RGB565 field. The draw area is whatever the caller set, and the blend mode stays
    // changed afterwards.
    DrawMemImgLine(&dst.m, x0, y0, x1, y1, depth == 32 ? 0x010101 : 0x0821);
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            if (dst.get(x, y) != 0) {
                out.emplace_back(x, y);
            }
        }
    }
    return Sorted(out);
}

}  // namespace

class MemImgFillLineSweep : public ::testing::TestWithParam<int> {};

TEST_P(MemImgFillLineSweep, MatchesTheModel)
{
    ResetState();
    int const mode = GetParam();
    std::mt19937 rng(99u + static_cast<unsigned>(mode));
    int const params[] = {0, 1, 127, 128, 200, 254, 255};
    // The second value differs from full bright in the top byte alone; the last is one step below
    // full in byte 0 and so goes through the scaling.
    u32 const brights[] = {0xFFFFFF, 0xAAFFFFFF, 0x808080, 0x123456, 0xFFFFFE};
    for (int depth : {32, 16}) {
        for (int p : params) {
            for (u32 bright : brights) {
                // 2 depths × 7 parameters × 5 brights × 6 rounds make 420 scenes for a mode, each
                // compared after one fill and eight lines.
                for (int rep = 0; rep < 6; ++rep) {
                    Scene s(depth, rng);
                    int l = int(rng() % 6), t = int(rng() % 6);
                    // At most 5 comes off each side, so the area stays inside the picture and at
                    // least 14 by 10.
                    int r = kW - int(rng() % 6), b = kH - int(rng() % 6);
                    SetArea(l, t, r, b);
                    SetMemImgDrawBlendMode(mode, p);
                    SetMemImgDrawBright(int(bright));
                    u32 color = rng();
                    if (depth == 16) {
                        color &= 0xFFFF;
                    }
                    // A negative result means that nothing is drawn: the model is skipped, and the
                    // check then demands an unchanged picture.
                    int m = ColorModeRef(mode, p);
                    u32 c = BrightRef(depth, color, bright);
                    // A fill in random corner order, partly outside the area.
                    platform::RECT rect{int(rng() % 32) - 4, int(rng() % 28) - 4, int(rng() % 32) - 4, int(rng() % 28) - 4};
                    MemImageFillRect(&s.dst.m, &rect, color);
                    if (m >= 0) {
                        for (int y = std::max<int>(std::min(rect.top, rect.bottom), t);
                             y < std::min<int>(std::max(rect.top, rect.bottom), b); ++y) {
                            for (int x = std::max<int>(std::min(rect.left, rect.right), l);
                                 x < std::min<int>(std::max(rect.left, rect.right), r); ++x) {
                                s.apply(x, y, m, p, c);
                            }
                        }
                    }
                    ASSERT_NO_FATAL_FAILURE(s.check("fill"));
                    // Lines from anywhere to anywhere around the area.
                    for (int i = 0; i < 8; ++i) {
                        int x0 = int(rng() % 40) - 8, y0 = int(rng() % 36) - 8;
                        int x1 = int(rng() % 40) - 8, y1 = int(rng() % 36) - 8;
                        DrawMemImgLine(&s.dst.m, x0, y0, x1, y1, int(color));
                        if (m >= 0) {
                            for (auto [x, y] : LinePixelsRef(x0, y0, x1, y1, l, t, r, b)) {
                                s.apply(x, y, m, p, c);
                            }
                        }
                        ASSERT_NO_FATAL_FAILURE(s.check("line"));
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, MemImgFillLineSweep, ::testing::Values(0, 1, 2, 3, 4, 10, 11, 5, 9, 12, -1), ModeName);

TEST(MemImgLines, EveryOctantFromTheCentre)
{
    ResetState();
    // Ends on a ring around (12, 10): every octant, both sides of each
    // diagonal, the axes and the diagonals themselves.
    int const ends[][2] = {{20, 10}, {20, 13}, {20, 18}, {15, 18}, {12, 18}, {9, 18}, {4, 18}, {4, 13},
                           {4, 10}, {4, 7}, {4, 2}, {9, 2}, {12, 2}, {15, 2}, {20, 2}, {20, 7},
                           {23, 11}, {13, 19}, {0, 9}, {11, 0}, {22, 19}, {1, 1}};
    for (int depth : {32, 16}) {
        for (auto const& e : ends) {
            auto got = Drawn(depth, 12, 10, e[0], e[1]);
            auto want = Sorted(LinePixelsRef(12, 10, e[0], e[1], 0, 0, kW, kH));
            EXPECT_EQ(got, want) << "to " << e[0] << "," << e[1];
            // The length is checked apart from the model: to (20, 13) the distances are 8 and 3,
            // so 8 pixels.
            int n = std::max(std::abs(e[0] - 12), std::abs(e[1] - 10));
            EXPECT_EQ(got.size(), static_cast<std::size_t>(n));
        }
    }
}

TEST(MemImgLines, WorkedValues)
{
    ResetState();
    using P = std::vector<std::pair<int, int>>;
    EXPECT_EQ(Drawn(32, 5, 5, 5, 5), P{});
    EXPECT_EQ(Drawn(32, 0, 0, 3, 0), (P{{0, 0}, {1, 0}, {2, 0}}));
    // Swapping the ends moves the omitted pixel: x = 0 is missing here, x = 3 above.
    EXPECT_EQ(Drawn(32, 3, 0, 0, 0), (P{{1, 0}, {2, 0}, {3, 0}}));
    EXPECT_EQ(Drawn(32, 0, 0, 3, 1), (P{{0, 0}, {1, 0}, {2, 0}}));
    EXPECT_EQ(Drawn(32, 0, 0, 2, 2), (P{{0, 0}, {1, 1}}));
    // Drawn leaves the area alone, so this one holds for the four lines below.
    SetArea(0, 0, 10, 10);
    P fiveToNine, fiveToZero, zeroToThree;
    for (int x = 5; x < 10; ++x) fiveToNine.emplace_back(x, 5);
    for (int x = 0; x <= 5; ++x) fiveToZero.emplace_back(x, 5);
    for (int x = 0; x < 4; ++x) zeroToThree.emplace_back(x, 0);
    EXPECT_EQ(Drawn(32, 5, 5, 20, 5), fiveToNine);
    EXPECT_EQ(Drawn(32, 5, 5, -20, 5), fiveToZero);
    EXPECT_EQ(Drawn(32, -5, 0, 4, 0), zeroToThree);
    EXPECT_EQ(Drawn(32, -9, 3, -1, 7), P{});
}

TEST(MemImgLines, BoxOutlineDrawsEachBorderPixelOnce)
{
    ResetState();
    for (int depth : {32, 16}) {
        Img dst(kW, kH, depth == 32 ? 1 : 0, 0, 0);
        FillMemImgPlain(&dst.m, nullptr, 0);
        SetMemImgDrawBlendMode(2, 255);
        int x1 = 3, y1 = 4, x2 = 15, y2 = 11;
        int c = depth == 32 ? 0x000001 : 0x0001;
        // The lines run round the box head to tail, so the corner each leaves out is the first
        // pixel of the next. The box is 12 by 7 and its border 11 + 6 + 11 + 6 = 34 pixels. Colour
        // 1 is added to 0, so a pixel drawn twice would read 2.
        MEMIMG_LINE lines[4] = {{x1, y1, x2 - 1, y1, c, 77}, {x2 - 1, y1, x2 - 1, y2 - 1, c, 0},
                                {x2 - 1, y2 - 1, x1, y2 - 1, c, -5}, {x1, y2 - 1, x1, y1, c, 0}};
        DrawMemImgLineList(&dst.m, lines, 4);
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                bool inside = x >= x1 && x < x2 && y >= y1 && y < y2;
                bool border = inside && (x == x1 || x == x2 - 1 || y == y1 || y == y2 - 1);
                EXPECT_EQ(dst.get(x, y), border ? 1u : 0u) << depth << ": " << x << "," << y;
            }
        }
        DrawMemImgLineList(&dst.m, lines, 0);
        DrawMemImgLineList(&dst.m, lines, -3);
    }
}

TEST(MemImgLines, AlphaAndPalettisedDestinations)
{
    ResetState();
    // RGB565 with alpha: four bytes a pixel, only the word changes.
    Img wide(8, 2, 0, 0, 1);
    for (int x = 0; x < 8; ++x) {
        wide.set(x, 0, 0xABCD0000u);
    }
    DrawMemImgLine(&wide.m, 1, 0, 5, 0, 0x1234);
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(wide.get(x, 0), (x >= 1 && x < 5) ? 0xABCD1234u : 0xABCD0000u);
    }
    // 32-bit with alpha: written as any 32-bit image, fourth byte included.
    Img alpha32(8, 2, 1, 0, 1);
    DrawMemImgLine(&alpha32.m, 0, 1, 3, 1, int(0x80112233u));
    EXPECT_EQ(alpha32.get(2, 1), 0x80112233u);
    // Palettised: refused.
    Img pal(8, 2, 1, 1, 0);
    std::memset(pal.row(0), 7, 8);
    DrawMemImgLine(&pal.m, 0, 0, 8, 0, 3);
    EXPECT_EQ(pal.row(0)[3], 7);
}

TEST(MemImgFill, WorkedValuesAndRefusals)
{
    ResetState();
    Img dst(12, 12, 1, 0, 0);
    // Repainting first gives the pixels a known value, so one the fill leaves alone still reads
    // 0x11223344.
    auto fill = [&](platform::RECT r, u32 c) {
        FillMemImgPlain(&dst.m, nullptr, 0x11223344);
        MemImageFillRect(&dst.m, &r, c);
    };
    SetMemImgDrawBlendMode(0, 0);
    fill({10, 10, 0, 0}, 0xFF000000u);
    EXPECT_EQ(dst.get(9, 9), 0xFF000000u);
    EXPECT_EQ(dst.get(10, 9), 0x11223344u);
    fill({4, 0, 4, 10}, 0);
    EXPECT_EQ(dst.get(4, 0), 0x11223344u);
    SetArea(2, 2, 5, 5);
    fill({0, 0, 12, 12}, 0);
    EXPECT_EQ(dst.get(1, 2), 0x11223344u);
    EXPECT_EQ(dst.get(2, 2), 0u);
    EXPECT_EQ(dst.get(5, 4), 0x11223344u);
    SetArea(0, 0, 4096, 4096);  // larger than the image: cut to it
    MemImageFillRect(&dst.m, nullptr, 0x55);
    EXPECT_EQ(dst.get(11, 11), 0x55u);
    // Alpha at 255 stores byte 3; at 128 keeps it.
    SetMemImgDrawBlendMode(1, 255);
    fill({0, 0, 1, 1}, 0x7F000000u);
    EXPECT_EQ(dst.get(0, 0), 0x7F000000u);
    SetMemImgDrawBlendMode(1, 128);
    fill({0, 0, 1, 1}, 0x7F000000u);
    EXPECT_EQ(dst.get(0, 0) >> 24, 0x11u);
    // Add saturates red and sets byte 3; subtract clears it.
    SetMemImgDrawBlendMode(2, 255);
    // 200 + 100 stops at 255, and the 0x66 in byte 3 is replaced by 1.
    dst.set(0, 0, Rgb32(200, 0, 0, 0x66));
    MemImageFillRect(&dst.m, nullptr, Rgb32(100, 0, 0));
    EXPECT_EQ(dst.get(0, 0), Rgb32(255, 0, 0, 1));
    SetMemImgDrawBlendMode(3, 255);
    dst.set(0, 0, 0xFFFFFFFFu);
    MemImageFillRect(&dst.m, nullptr, Rgb32(1, 1, 1));
    EXPECT_EQ(dst.get(0, 0) >> 24, 0u);
    // Bright 128 halves the colour; bright 255 lowers 255 to 254.
    SetMemImgDrawBlendMode(0, 0);
    SetMemImgDrawBright(0x808080);
    MemImageFillRect(&dst.m, nullptr, Rgb32(255, 255, 255));
    EXPECT_EQ(dst.get(3, 3), Rgb32(127, 127, 127));
    // Once one byte is below 255 all three are scaled: red and green give 255 × 255 >> 8 = 254,
    // blue 255 × 254 >> 8 = 253.
    SetMemImgDrawBright(0xFFFFFE);
    MemImageFillRect(&dst.m, nullptr, Rgb32(255, 255, 255));
    EXPECT_EQ(dst.get(3, 3), Rgb32(254, 254, 253));
    // Back to full bright, or the RGB565 colours below would be scaled as well.
    SetMemImgDrawBright(0xFFFFFF);
    // RGB565 add: green 40 + 40 gives green 62 and red 1.
    Img d16(3, 1, 0, 0, 0);
    d16.set(0, 0, Rgb565(0, 40, 0));
    SetMemImgDrawBlendMode(2, 255);
    MemImageFillRect(&d16.m, nullptr, Rgb565(0, 40, 0));
    // The sum 80 is past the 63 that six bits hold; the expected word is not a plain clamp to 63.
    EXPECT_EQ(d16.get(0, 0), Rgb565(1, 62, 0));
    // Palettised and alpha destinations, and released images, are untouched.
    SetMemImgDrawBlendMode(0, 0);
    Img pal(4, 4, 1, 1, 0);
    std::memset(pal.row(0), 9, 4);
    MemImageFillRect(&pal.m, nullptr, 1);
    EXPECT_EQ(pal.row(0)[0], 9);
    Img alpha(4, 4, 1, 0, 1);
    alpha.set(0, 0, 5);
    MemImageFillRect(&alpha.m, nullptr, 1);
    EXPECT_EQ(alpha.get(0, 0), 5u);
    // The two calls that follow get a record already released and have to return without drawing.
    ReleaseMemImg(&dst.m);
    MemImageFillRect(&dst.m, nullptr, 1);
    DrawMemImgLine(&dst.m, 0, 0, 5, 5, 1);
}
