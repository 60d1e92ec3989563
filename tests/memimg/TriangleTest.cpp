// Triangles, four-corner quads and the rotated blit against a model written
// from their rules: the coverage of each row from the edges in closed form,
// the texel of each pixel from the gradients, every mode and variant in
// 32-bit and RGB565; then the worked coverage examples and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ColorReference.h"
#include "Reference.h"
#include "Sources.h"
#include "Support.h"

#include "OvString.h"

using namespace ovkit;
using namespace memimg_test;

namespace {

constexpr int kTriangleW = 24;
constexpr int kTriangleH = 20;
// One pixel or texel in fixed point with 18 fraction bits; TexelMap undoes it with a shift by 18.
constexpr i64 kFixed = 262144;

i64 FloorFixed(i64 v) { return FloorDiv(v, kFixed); }

std::vector<u32> Pixels(Img& img)
{
    // A row by row snapshot: pixel (x, y) is element y * width + x. The models change this copy
    // and leave the image itself for the real draw.
    std::vector<u32> out;
    for (int y = 0; y < img.m.height; ++y) {
        for (int x = 0; x < img.m.width; ++x) {
            out.push_back(img.get(x, y));
        }
    }
    return out;
}

// The texel a pixel maps to, or false outside the source.
struct TexelMap {
    bool textured = false;
    // The pixel (xr, yr) maps to exactly (ur, vr); from there u changes by ux per column and uy
    // per row, and v by vx and vy. w18 and h18 are the source's size in the same fixed point.
    i64 xr = 0, yr = 0;
    u32 ur = 0, vr = 0, ux = 0, uy = 0, vx = 0, vy = 0;
    u32 w18 = 0, h18 = 0;
    bool at(i64 x, i64 y, int& tx, int& ty) const
    {
        // Unsigned arithmetic wraps, so a pixel left of xr or a negative step works as in two's
        // complement: x - xr = -1 with ux = 262144 takes 262144 away from ur.
        u32 u = ur + u32(x - xr) * ux + u32(y - yr) * uy;
        u32 v = vr + u32(x - xr) * vx + u32(y - yr) * vy;
        // One comparison per axis catches both sides, since a coordinate below zero has wrapped to
        // a huge number: -1 is 4294967295. For a source 4 wide w18 is 1048576, so u = 4.0 is
        // already outside.
        if (u >= w18 || v >= h18) {
            return false;
        }
        tx = int(u >> 18);
        ty = int(v >> 18);
        return true;
    }
};

// Draws what the model says one pixel receives.
void DrawPixelRef(BlitSetup const& s, MEMIMG const* source, MEMIMG const* blend, int mode, int tx, int ty, u32& D)
{
    u32 S, probe;
    int A;
    FetchRef(s, source, tx, ty, S, A, probe);
    int f = -1;
    if (s.blend) {
        // The blend image is read at the texel's position, not at the destination's, so it has to
        // be at least as large as the source. Its byte picks the factor from the shared factor
        // table; without a blend image f stays -1.
        f = MemImgDrawState.factorTable[blend->pixels[static_cast<std::ptrdiff_t>(ty) * blend->base->pitch + tx]];
    }
    TexturedPixelRef(s, mode, false, S, A, probe, source->base->transparentColor, f, D);
}

// The rows and spans of a triangle, each row's columns [first, last].
struct Row {
    i64 y, first, last;
};

// Sorts the vertices by row and follows a left and a right edge downwards. A flat top or flat
// bottom needs two edges; otherwise one side changes edge at the middle vertex. Three vertices on
// one row give no rows.
std::vector<Row> CoverageRef(MEMIMG_TRI_VERTEX const* tv)
{
    struct P {
        i64 X, Y;
    } p[3];
    for (int i = 0; i < 3; ++i) {
        // Vertices sit at pixel centres: x = 3 becomes 3 * 262144 + 131072 = 917504. Differences
        // between vertices stay whole pixels.
        p[i] = {i64(tv[i].x) * kFixed + kFixed / 2, i64(tv[i].y) * kFixed + kFixed / 2};
    }
    int o[3] = {0, 1, 2};
    for (int i = 0; i < 2; ++i) {
        for (int j = i + 1; j < 3; ++j) {
            if (p[o[i]].Y > p[o[j]].Y) {
                std::swap(o[i], o[j]);
            }
        }
    }
    P T = p[o[0]], M = p[o[1]], B = p[o[2]];
    // Fixed-point columns per row, truncated towards zero. The two vertices must be on different
    // rows, or this divides by zero.
    auto slope = [](P a, P b, i64 startX) { return (b.X - startX) / FloorFixed(b.Y - a.Y); };
    // X of an edge on a row: start plus whole rows times the truncated slope.
    auto along = [](i64 startX, i64 sl, i64 rows) { return startX + rows * sl; };
    std::vector<Row> rows;
    i64 yT = FloorFixed(T.Y), yM = FloorFixed(M.Y), yB = FloorFixed(B.Y);
    // The bottom vertex's row is left out: vertices on rows 0 and 4 give rows 0 to 3.
    for (i64 y = yT; y < yB; ++y) {
        i64 lx, rx;
        if (T.Y == M.Y) {
            P rt = T.X > M.X ? T : M, lt = T.X > M.X ? M : T;
            lx = along(lt.X, slope(lt, B, lt.X), y - yT);
            // For (0,0), (4,0), (0,4) the right edge starts at column 4 and moves -4 / 4 = -1
            // column a row, so the rows end at columns 4, 3, 2 and 1.
            rx = along(rt.X, slope(rt, B, rt.X), y - yT);
        } else if (M.Y == B.Y) {
            P lb = M.X <= B.X ? M : B, rb = M.X <= B.X ? B : M;
            lx = along(T.X, slope(T, lb, T.X), y - yT);
            rx = along(T.X, slope(T, rb, T.X), y - yT);
        } else if (double(M.X - T.X) / double(M.Y - T.Y) < double(B.X - T.X) / double(B.Y - T.Y)) {
            // The middle vertex lies left of the long edge from top to bottom, so the left side
            // bends there: from row yM on it follows the edge from M to B.
            lx = y < yM ? along(T.X, slope(T, M, T.X), y - yT) : along(M.X, slope(M, B, M.X), y - yM);
            rx = along(T.X, slope(T, B, T.X), y - yT);
        } else {
            lx = along(T.X, slope(T, B, T.X), y - yT);
            // Here the right side bends. Its lower part starts one fixed-point unit, 1/262144 of a
            // column, right of M, and the slope is taken from that shifted start; the left side
            // above has no such unit.
            rx = y < yM ? along(T.X, slope(T, M, T.X), y - yT) : along(M.X + 1, slope(M, B, M.X + 1), y - yM);
        }
        rows.push_back({y, FloorFixed(lx), FloorFixed(rx)});
    }
    return rows;
}

// Expected image after MemImageTriangle.
std::vector<u32> ExpectedTriangle(BlitSetup const& s, Img& dst, MEMIMG const* source, MEMIMG_TRI_VERTEX const* tv,
                                  MEMIMG const* blend, u32 fill)
{
    std::vector<u32> out = Pixels(dst);
    i64 dx10, dx20, dy10, dy20;
    int o[3] = {0, 1, 2};
    // Sorted by x here, not by row as in CoverageRef. The leftmost vertex becomes the reference
    // pixel of the texel map, and because the gradients are truncated, another reference could
    // give other texels.
    for (int i = 0; i < 2; ++i) {
        for (int j = i + 1; j < 3; ++j) {
            if (tv[o[i]].x > tv[o[j]].x) {
                std::swap(o[i], o[j]);
            }
        }
    }
    auto const &a0 = tv[o[0]], &a1 = tv[o[1]], &a2 = tv[o[2]];
    dx10 = a1.x - a0.x;
    dx20 = a2.x - a0.x;
    dy10 = a1.y - a0.y;
    dy20 = a2.y - a0.y;
    i64 det = dy10 * dx20 - dy20 * dx10;
    // det is twice the signed area. Zero means the vertices lie on one line, where the gradients
    // would divide by zero, and the image stays as it was.
    if (det == 0) {
        return out;
    }
    TexelMap map;
    int mode;
    u32 color = 0;
    if (source != nullptr) {
        mode = KernelModeRef(s);
        // Truncated towards zero and passed through int, because converting a negative double
        // straight to an unsigned type is undefined. The value has to fit an int.
        auto grad = [&](i64 n) { return u32(int(std::trunc(262144.0 * double(n) / double(det)))); };
        i64 du10 = a1.u - a0.u, du20 = a2.u - a0.u, dv10 = a1.v - a0.v, dv20 = a2.v - a0.v;
        // Texel coordinates start at whole texels, with no half added, unlike the vertices in
        // CoverageRef. For (0,0), (4,0), (0,4) with texels equal to positions, det is 16 and both
        // ux and vy are 16 / 16 of a texel, 262144.
        map = {true, a0.x, a0.y, u32(a0.u) * 262144u, u32(a0.v) * 262144u, grad(dy10 * du20 - dy20 * du10),
               grad(dx20 * du10 - dx10 * du20), grad(dy10 * dv20 - dy20 * dv10), grad(dx20 * dv10 - dx10 * dv20),
               u32(source->width) * 262144u, u32(source->height) * 262144u};
    } else {
        mode = ColorModeRef(s.mode, s.p);
        // The bright colour through the scale table: c × k / 255.
        for (int i = 0; i < 3; ++i) {
            int shift = s.depth == 32 ? 8 * i : kShift[i];
            // Each channel is cut to its width before scaling and rounded down after: 50 under a
            // bright byte of 0x80 gives 50 * 128 / 255 = 25.
            u32 top = s.depth == 32 ? 255 : (1u << kWidth[i]) - 1;
            color |= (((fill >> shift) & top) * BrightByte(s, i) / 255) << shift;
        }
        if (s.depth == 32) {
            color |= fill & 0xFF000000u;
        }
    }
    if (mode < 0) {
        return out;
    }
    platform::RECT const& area = MemImgDrawState.drawArea;
    for (Row const& r : CoverageRef(tv)) {
        // The area's right and bottom are exclusive while a span's last column is inclusive. No
        // other bound guards out, so the draw area must lie within the image.
        if (r.y < area.top || r.y >= area.bottom) {
            continue;
        }
        for (i64 x = std::max<i64>(r.first, area.left); x <= r.last && x < area.right; ++x) {
            u32& D = out[r.y * kTriangleW + x];
            if (source == nullptr) {
                // A single colour has no texel test, so the full span is painted, including the
                // end column that a textured triangle may lose.
                D = s.depth == 32 ? ColorRef32(mode, s.p, color, D) : ColorRef16(mode, s.p, color, D);
                continue;
            }
            int tx, ty;
            if (map.at(x, r.y, tx, ty)) {
                DrawPixelRef(s, source, blend, mode, tx, ty, D);
            }
        }
    }
    return out;
}

struct Case {
    BlitSetup s;
    int sw, sh;
};

std::string Describe(BlitSetup const& s)
{
    char text[160];
    std::snprintf(text, sizeof text, "depth %d kind %d mode %d p %d bright %06X blend %d flag %d", s.depth, s.kind,
                  s.mode, s.p, s.bright & 0xFFFFFF, s.blend, s.flag);
    return text;
}

void Compare(Img& dst, std::vector<u32> const& want, std::string const& what)
{
    for (int y = 0; y < kTriangleH; ++y) {
        for (int x = 0; x < kTriangleW; ++x) {
            if (dst.get(x, y) != want[y * kTriangleW + x]) {
                // FAIL returns from this function alone, after the first wrong pixel; the sweeps
                // therefore check HasFailure to stop.
                FAIL() << what << " at " << x << "," << y << ": got " << std::hex << dst.get(x, y) << " want "
                       << want[y * kTriangleW + x];
            }
        }
    }
}

// One random textured or single-colour triangle, quad or rotated blit.
void RunTexturedCase(BlitSetup const& s, int shape, Picker& pick)
{
    int const type = s.depth == 32 ? 1 : 0;
    // The random values come from one seeded picker, so an added, removed or moved pick changes
    // the cases that follow.
    ScaledCase images(s, pick, 7, kTriangleW, kTriangleH);
    int const sw = images.sw, sh = images.sh;
    Img& src = images.src;
    Img& dst = images.dst;
    Img& blend = images.blend;
    SetMemImgDrawBlendMode(s.mode, s.p);
    SetMemImgDrawBright(static_cast<int>(s.bright));
    MEMIMG const* b = s.blend ? &blend.m : nullptr;
    std::string what = Describe(s) + " shape " + std::to_string(shape);
    if (shape == 0 || shape == 1) {
        MEMIMG_TRI_VERTEX tv[3];
        for (auto& v : tv) {
            v = {pick.below(kTriangleW + 12) - 6, pick.below(kTriangleH + 12) - 6, pick.below(sw + 5) - 2, pick.below(sh + 5) - 2};
        }
        u32 fill = pick.word() & (s.depth == 32 ? 0xFFFFFFFFu : 0xFFFFu);
        MEMIMG const* source = shape == 0 ? &src.m : nullptr;
        std::vector<u32> want = ExpectedTriangle(s, dst, source, tv, b, fill);
        MemImageTriangle(&dst.m, source, tv, s.flag, b, static_cast<int>(fill));
        char vs[120];
        std::snprintf(vs, sizeof vs, " vertices (%d,%d,%d,%d) (%d,%d,%d,%d) (%d,%d,%d,%d) source %dx%d", tv[0].x,
                      tv[0].y, tv[0].u, tv[0].v, tv[1].x, tv[1].y, tv[1].u, tv[1].v, tv[2].x, tv[2].y, tv[2].u,
                      tv[2].v, sw, sh);
        Compare(dst, want, what + vs);
    } else {
        int corners[8];
        for (int& c : corners) {
            c = pick.below(34) - 5;
        }
        // Corners come as top left, top right, bottom left, bottom right. The quad is two
        // triangles sharing the edge from the second to the third corner, and texel coordinates sw
        // and sh lie one past the last texel.
        MEMIMG_TRI_VERTEX first[3] = {{corners[0], corners[1], 0, 0}, {corners[2], corners[3], sw, 0},
                                      {corners[4], corners[5], 0, sh}};
        MEMIMG_TRI_VERTEX second[3] = {{corners[2], corners[3], sw, 0}, {corners[4], corners[5], 0, sh},
                                       {corners[6], corners[7], sw, sh}};
        Img copy(kTriangleW, kTriangleH, type, 0, 0);
        for (int y = 0; y < kTriangleH; ++y) {
            for (int x = 0; x < kTriangleW; ++x) {
                copy.set(x, y, dst.get(x, y));
            }
        }
        // The second triangle has to start from the first one's result, because the shared edge is
        // drawn twice and a blending mode shows it. So the first result goes back into copy before
        // the second is predicted.
        std::vector<u32> mid = ExpectedTriangle(s, copy, &src.m, first, b, 0);
        for (int i = 0; i < kTriangleW * kTriangleH; ++i) {
            copy.set(i % kTriangleW, i / kTriangleW, mid[i]);
        }
        std::vector<u32> want = ExpectedTriangle(s, copy, &src.m, second, b, 0);
        MemImageQuad(&dst.m, &src.m, corners, s.flag, b);
        Compare(dst, want, what);
    }
}

}  // namespace

class MemImgTriangleSweep : public ::testing::TestWithParam<int> {};

TEST_P(MemImgTriangleSweep, MatchesTheModel)
{
    ResetState();
    int const mode = GetParam();
    // A seed for each mode, so a mode's cases repeat when it runs alone. The cast makes -1 wrap,
    // giving 4242 - 13 = 4229.
    Picker pick(4242u + static_cast<unsigned>(mode) * 13u);
    // -1 asks for a random parameter in each setup. The loops make 432 setups, and 3 shapes by 3
    // repeats turn them into 3888 cases a mode.
    int const params[] = {0, 1, 128, 254, 255, -1};
    u32 const brights[] = {0xFFFFFF, 0xFF123456u, 0x80FF40u};
    for (int depth : {32, 16}) {
        for (int kind = 0; kind < 3; ++kind) {
            for (int p : params) {
                for (u32 bright : brights) {
                    for (int blend = 0; blend < 2; ++blend) {
                        for (int flag : {0, 1}) {
                            BlitSetup s;
                            s.depth = depth;
                            s.kind = kind;
                            s.mode = mode;
                            s.p = p < 0 ? pick.below(256) : p;
                            s.bright = bright;
                            s.blend = blend != 0;
                            s.flag = flag;
                            for (int shape = 0; shape < 3; ++shape) {
                                for (int rep = 0; rep < 3; ++rep) {
                                    RunTexturedCase(s, shape, pick);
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

INSTANTIATE_TEST_SUITE_P(Modes, MemImgTriangleSweep, ::testing::Values(0, 1, 2, 3, 4, 10, 11, 5, 12, -1), ModeName);

namespace {

// A 32-bit source whose texel (i, j) holds 1 + i + 16 j.
void Numbered(Img& src)
{
    for (int y = 0; y < src.m.height; ++y) {
        for (int x = 0; x < src.m.width; ++x) {
            // Unique while the source is at most 16 wide, and never 0, so 0 can mean an undrawn
            // pixel in DrawnTexels.
            src.set(x, y, static_cast<u32>(1 + x + 16 * y));
        }
    }
}

// Texel numbers drawn per pixel (0: untouched), after a draw into black.
template <typename Draw>
std::vector<u32> DrawnTexels(Draw&& draw)
{
    Img dst(kTriangleW, kTriangleH, 1, 0, 0);
    FillMemImgPlain(&dst.m, nullptr, 0);
    draw(&dst.m);
    return Pixels(dst);
}

}  // namespace

TEST(MemImgTriangle, CoverageOfTheWorkedTriangle)
{
    ResetState();
    Img src(4, 4, 1, 0, 0);
    Numbered(src);
    MEMIMG_TRI_VERTEX tv[3] = {{0, 0, 0, 0}, {4, 0, 4, 0}, {0, 4, 0, 4}};
    auto got = DrawnTexels([&](MEMIMG* d) { MemImageTriangle(d, &src.m, tv, 0, nullptr, 0); });
    int count = 0;
    for (int y = 0; y < kTriangleH; ++y) {
        for (int x = 0; x < kTriangleW; ++x) {
            // Both ends of each span; column 4 of row 0 fails the texel bound test.
            bool inside = y < 4 && x <= (y == 0 ? 3 : 4 - y);
            u32 want = inside ? static_cast<u32>(1 + x + 16 * y) : 0u;
            EXPECT_EQ(got[y * kTriangleW + x], want) << x << "," << y;
            count += got[y * kTriangleW + x] != 0;
        }
    }
    // Rows 0 to 3 hold 4 + 4 + 3 + 2 pixels; row 4, where the third vertex lies, is not covered.
    EXPECT_EQ(count, 13);
}

TEST(MemImgTriangle, QuadsUnscaledMirroredAndAcrossTheEdges)
{
    ResetState();
    int const W = 5, H = 4;
    Img src(W, H, 1, 0, 0);
    Numbered(src);
    for (int x : {3, -2}) {
        for (int y : {2, -3}) {
            // The corners lie one past the last column and row. Column x + W can be within a span
            // but maps to texel W and fails the bound test, and row y + H is not covered.
            int corners[8] = {x, y, x + W, y, x, y + H, x + W, y + H};
            auto got = DrawnTexels([&](MEMIMG* d) { MemImageQuad(d, &src.m, corners, 0, nullptr); });
            for (int py = 0; py < kTriangleH; ++py) {
                for (int px = 0; px < kTriangleW; ++px) {
                    int i = px - x, j = py - y;
                    u32 want = (i >= 0 && i < W && j >= 0 && j < H) ? static_cast<u32>(1 + i + 16 * j) : 0u;
                    ASSERT_EQ(got[py * kTriangleW + px], want) << "quad at " << x << "," << y << ": " << px << "," << py;
                }
            }
        }
    }
    // Left for right: texel (i, j) on column x + W - i.
    int x = 3, y = 2;
    int mirrored[8] = {x + W, y, x, y, x + W, y + H, x, y + H};
    auto got = DrawnTexels([&](MEMIMG* d) { MemImageQuad(d, &src.m, mirrored, 0, nullptr); });
    for (int j = 0; j < H; ++j) {
        for (int i = 0; i < W; ++i) {
            // Texel 0 lands on column 8 and texel 4 on column 4; column 3 would need texel 5,
            // which is outside.
            EXPECT_EQ(got[(y + j) * kTriangleW + x + W - i], static_cast<u32>(1 + i + 16 * j));
        }
        EXPECT_EQ(got[(y + j) * kTriangleW + x], 0u);
    }
    // Top for bottom: rows 1 to H - 1 only.
    int flipped[8] = {x, y + H, x + W, y + H, x, y, x + W, y};
    got = DrawnTexels([&](MEMIMG* d) { MemImageQuad(d, &src.m, flipped, 0, nullptr); });
    for (int i = 0; i < W; ++i) {
        EXPECT_EQ(got[y * kTriangleW + x + i], 0u);
        for (int j = 1; j < H; ++j) {
            // Texel row 0 belongs to row y + H, which is not covered, and row y would need texel
            // row 4, which does not exist, so 3 of 4 rows appear.
            EXPECT_EQ(got[(y + H - j) * kTriangleW + x + i], static_cast<u32>(1 + i + 16 * j));
        }
    }
    // The shared diagonal is drawn by both triangles: an add shows it twice.
    Img one(W, H, 1, 0, 0);
    FillMemImgPlain(&one.m, nullptr, 1);
    SetMemImgDrawBlendMode(2, 255);
    int corners[8] = {x, y, x + W, y, x, y + H, x + W, y + H};
    got = DrawnTexels([&](MEMIMG* d) { MemImageQuad(d, &one.m, corners, 0, nullptr); });
    int once = 0, twice = 0;
    for (u32 v : got) {
        once += v == 1;
        twice += v == 2;
    }
    EXPECT_GT(twice, 0);
    // Together they must fill the 20 pixels: a gap or a pixel drawn three times would lower the
    // sum.
    EXPECT_EQ(once + twice, W * H);
}

TEST(MemImgTriangle, SingleColourWorkedValues)
{
    ResetState();
    MEMIMG_TRI_VERTEX tv[3] = {{0, 0, 0, 0}, {6, 0, 0, 0}, {0, 6, 0, 0}};
    Img dst(8, 8, 1, 0, 0);
    auto draw = [&](u32 dest, u32 color, int mode, int p, u32 bright = 0xFFFFFF) {
        // Refilled for each draw, since blending depends on the old pixels. Pixel (1, 1) is inside
        // the triangle, whose texel coordinates do not matter without a source.
        FillMemImgPlain(&dst.m, nullptr, dest);
        SetMemImgDrawBlendMode(mode, p);
        SetMemImgDrawBright(static_cast<int>(bright));
        MemImageTriangle(&dst.m, nullptr, tv, 1, nullptr, static_cast<int>(color));
        return dst.get(1, 1);
    };
    EXPECT_EQ(draw(0x11223344, 0x99AABBCC, 0, 0), 0x99AABBCCu);
    EXPECT_EQ(draw(Rgb32(0, 0, 0), Rgb32(50, 100, 200), 0, 0, 0x808080), Rgb32(25, 50, 100));
    EXPECT_EQ(draw(0x11223344, 0x99AABBCC, 1, 0), 0x11223344u);
    EXPECT_EQ(draw(0x11223344, 0x99AABBCC, 2, 0), 0x11223344u);
    EXPECT_EQ(draw(Rgb32(0, 0, 1), Rgb32(0, 0, 255), 2, 255), Rgb32(0, 1, 255));
    EXPECT_EQ(draw(Rgb32(0, 0, 0), Rgb32(1, 1, 1), 3, 255), Rgb32(1, 0, 0));
    // White times white loses one in each channel, 255 to 254, and the destination's top byte
    // stays.
    EXPECT_EQ(draw(0x77FFFFFF, 0xFFFFFF, 4, 0), 0x77FEFEFEu);
    // An RGB565 colour with bits above 15 is masked, not read past its row.
    Img d16(8, 8, 0, 0, 0);
    FillMemImgPlain(&d16.m, nullptr, 0);
    SetMemImgDrawBlendMode(0, 0);
    SetMemImgDrawBright(0x808080);
    MemImageTriangle(&d16.m, nullptr, tv, 0, nullptr, static_cast<int>(0xFFFF0000u | Rgb565(31, 63, 31)));
    EXPECT_EQ(d16.get(1, 1), Rgb565(15, 31, 15));
}

TEST(MemImgTriangle, Refusals)
{
    ResetState();
    Img src(4, 4, 1, 0, 0);
    Numbered(src);
    Img dst(kTriangleW, kTriangleH, 1, 0, 0);
    FillMemImgPlain(&dst.m, nullptr, 0);
    // The calls share one black image that is checked at the end, so a failure does not say which
    // call drew.
    MEMIMG_TRI_VERTEX far[3] = {{0, 0, 0, 0}, {9000, 0, 4, 0}, {0, 4, 0, 4}};
    MemImageTriangle(&dst.m, &src.m, far, 0, nullptr, 0);
    MEMIMG_TRI_VERTEX line[3] = {{0, 0, 0, 0}, {2, 2, 4, 0}, {4, 4, 0, 4}};
    MemImageTriangle(&dst.m, &src.m, line, 0, nullptr, 0);
    // Texel gradients beyond the fixed-point range.
    MEMIMG_TRI_VERTEX steep[3] = {{0, 0, -8000, 0}, {1, 0, 8000, 0}, {0, 1, 0, 8000}};
    MemImageTriangle(&dst.m, &src.m, steep, 0, nullptr, 0);
    Img other(4, 4, 0, 0, 0);
    MEMIMG_TRI_VERTEX tv[3] = {{0, 0, 0, 0}, {4, 0, 4, 0}, {0, 4, 0, 4}};
    MemImageTriangle(&dst.m, &other.m, tv, 0, nullptr, 0);
    Img smallBlend(2, 2, 2, 0, 0);
    MemImageTriangle(&dst.m, &src.m, tv, 0, &smallBlend.m, 0);
    MemImageRotateBlit(&dst.m, &src.m, 5, 5, std::numeric_limits<float>::quiet_NaN(), 1.0f, 0, 0, nullptr);
    MemImageRotateBlit(&dst.m, &src.m, 5, 5, 0.0f, std::numeric_limits<float>::infinity(), 0, 0, nullptr);
    MemImageRotateBlit(&dst.m, &src.m, 5, 5, 0.0f, 0.0f, 0, 0, nullptr);
    MemImageRotateBlit(&dst.m, &src.m, 5, 5, 0.0f, 5000.0f, 0, 0, nullptr);
    MemImageRotateBlit(&dst.m, &src.m, -9000, 5, 0.0f, 1.0f, 0, 0, nullptr);
    // The bad corner belongs to the second triangle alone. The first would draw, so the quad has
    // to be refused before either half is drawn.
    int corners[8] = {0, 0, 4, 0, 0, 4, 4, 40000};
    MemImageQuad(&dst.m, &src.m, corners, 0, nullptr);
    for (u32 v : Pixels(dst)) {
        ASSERT_EQ(v, 0u);
    }
}

namespace {

// Expected image after MemImageRotateBlit without the turn flag: the visited
// rectangle from the turned corners, the source point of each pixel from its
// row start and the per-pixel steps.
std::vector<u32> ExpectedRotate(BlitSetup const& s, Img& dst, MEMIMG const* source, int cx, int cy, float angle,
                                float scale, MEMIMG const* blend)
{
    std::vector<u32> out = Pixels(dst);
    int mode = KernelModeRef(s);
    float sn, cs, snNeg, csNeg;
    // The angle's own sine and cosine turn the source's corners into the destination; those of the
    // negated angle serve the way back in U and V.
    SinCosF(-angle, &snNeg, &csNeg);
    SinCosF(angle, &sn, &cs);
    int sNeg = FloatToInt(snNeg * 262144.0f), cNeg = FloatToInt(csNeg * 262144.0f);
    int sv = FloatToInt(sn * 262144.0f), cv = FloatToInt(cs * 262144.0f);
    int W = source->width, H = source->height;
    float hw = float(W * double(scale) * 0.5), hh = float(H * double(scale) * 0.5);
    float A = float(cv) * hw, Bp = float(sv) * hw, Cp = float(cv) * hh, D = float(sv) * hh;
    // Corners relative to the centre, in the order top left, bottom left, bottom right, top right.
    // With angle 0, scale 1 and a 6 by 4 source they are (-3, -2), (-3, 2), (3, 2) and (3, -2)
    // pixels.
    i64 X[4] = {FloatToInt(-A + D), FloatToInt(-A - D), FloatToInt(A - D), FloatToInt(A + D)};
    i64 Y[4] = {FloatToInt(-Cp - Bp), FloatToInt(Cp - Bp), FloatToInt(Cp + Bp), FloatToInt(-Cp + Bp)};
    // Also catches scale 0, where each corner is the centre, before the divisions by scale below.
    if (mode < 0 || (Y[0] == Y[1] && Y[1] == Y[2] && Y[2] == Y[3])) {
        return out;
    }
    platform::RECT const& area = MemImgDrawState.drawArea;
    // Two extra pixels on the low side and four on the exclusive high side, then cut to the area.
    // The texel test discards the surplus, but the margin still counts: L and T fix the start of
    // the map and B - T the row step. An unturned source 6 wide, centred on 10, is searched from
    // column 5 to 16.
    i64 L = std::clamp<i64>(FloorFixed(*std::min_element(X, X + 4) + cx * kFixed) - 2, area.left, area.right);
    i64 T = std::clamp<i64>(FloorFixed(*std::min_element(Y, Y + 4) + cy * kFixed) - 2, area.top, area.bottom);
    i64 R = std::clamp<i64>(FloorFixed(*std::max_element(X, X + 4) + cx * kFixed) + 4, area.left, area.right);
    i64 B = std::clamp<i64>(FloorFixed(*std::max_element(Y, Y + 4) + cy * kFixed) + 4, area.top, area.bottom);
    if (L >= R || T >= B) {
        return out;
    }
    auto U = [&](i64 x, i64 y) {
        // Turns the offset from the centre back, undoes the scale and adds half the source's
        // width. W >> 1 is whole texels, so a width of 5 adds 2.
        return u32(FloatToInt(float((x - cx) * cNeg - (y - cy) * sNeg) / scale)) + u32(W >> 1) * 262144u;
    };
    auto V = [&](i64 x, i64 y) {
        return u32(FloatToInt(float((y - cy) * cNeg + (x - cx) * sNeg) / scale)) + u32(H >> 1) * 262144u;
    };
    u32 ux = u32(FloatToInt(float(cv) / scale)), vx = u32(FloatToInt(float(sNeg) / scale));
    // The row step is the mean over the rectangle, not U(L, T + 1) - U(L, T). The cast to a signed
    // type restores the sign of the wrapped difference, and B > T was checked above, so the
    // division is defined.
    u32 rowU = u32(std::int32_t(U(L, B) - U(L, T)) / (B - T));
    u32 rowV = u32(std::int32_t(V(L, B) - V(L, T)) / (B - T));
    TexelMap map{true, L, T, U(L, T), V(L, T), ux, rowU, vx, rowV, u32(W) * 262144u, u32(H) * 262144u};
    for (i64 y = T; y < B; ++y) {
        for (i64 x = L; x < R; ++x) {
            int tx, ty;
            if (map.at(x, y, tx, ty)) {
                DrawPixelRef(s, source, blend, mode, tx, ty, out[y * kTriangleW + x]);
            }
        }
    }
    return out;
}

}  // namespace

class MemImgRotateSweep : public ::testing::TestWithParam<int> {};

TEST_P(MemImgRotateSweep, MatchesTheModel)
{
    ResetState();
    int const mode = GetParam();
    Picker pick(31337u + static_cast<unsigned>(mode));
    int const params[] = {0, 128, 255, -1};
    u32 const brights[] = {0xFFFFFF, 0x80FF40u};
    for (int depth : {32, 16}) {
        for (int kind = 0; kind < 3; ++kind) {
            for (int p : params) {
                for (u32 bright : brights) {
                    for (int blend = 0; blend < 2; ++blend) {
                        for (int flag : {0, 1}) {
                            for (int rep = 0; rep < 6; ++rep) {
                                BlitSetup s;
                                s.depth = depth;
                                s.kind = kind;
                                s.mode = mode;
                                s.p = p < 0 ? pick.below(256) : p;
                                s.bright = bright;
                                s.blend = blend != 0;
                                s.flag = flag;
                                int type = depth == 32 ? 1 : 0;
                                int sw = 1 + pick.below(9), sh = 1 + pick.below(7);
                                Img src(sw, sh, type, kind == 0, kind == 2, 0, 0);
                                FillSource(src, s, pick);
                                Img dst(kTriangleW, kTriangleH, type, 0, 0);
                                FillDest(dst, depth, pick);
                                Img bl(sw + pick.below(3), sh + pick.below(3), 2, 0, 0);
                                FillBlend(bl, pick);
                                // Cuts up to three pixels from each side and stays within the
                                // image, as ExpectedRotate requires.
                                SetArea(pick.below(4), pick.below(4), kTriangleW - pick.below(4), kTriangleH - pick.below(4));
                                SetMemImgDrawBlendMode(s.mode, s.p);
                                SetMemImgDrawBright(static_cast<int>(s.bright));
                                int cx = pick.below(kTriangleW + 6) - 3, cy = pick.below(kTriangleH + 6) - 3;
                                float angle = static_cast<float>(pick.below(20000) - 10000) * 0.001f;
                                // From -1.5 to 3.499: a negative scale acts as a half turn, and
                                // zero draws nothing.
                                float scale = static_cast<float>(pick.below(5000) - 1500) * 0.001f;
                                MEMIMG const* b = s.blend ? &bl.m : nullptr;
                                std::vector<u32> want = ExpectedRotate(s, dst, &src.m, cx, cy, angle, scale, b);
                                MemImageRotateBlit(&dst.m, &src.m, cx, cy, angle, scale, s.flag, 0, b);
                                char what[200];
                                std::snprintf(what, sizeof what, " centre %d,%d angle %g scale %g source %dx%d", cx, cy,
                                              double(angle), double(scale), sw, sh);
                                Compare(dst, want, Describe(s) + what);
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

INSTANTIATE_TEST_SUITE_P(Modes, MemImgRotateSweep, ::testing::Values(0, 1, 2, 3, 4, 10, 11, 7), ModeName);

TEST(MemImgRotate, UnturnedAndTurnedPlacement)
{
    ResetState();
    // Even sizes make W / 2 and H / 2 exact: the plain blit covers columns 7 to 12, the mirrored
    // one 8 to 13.
    int const W = 6, H = 4, cx = 10, cy = 8;
    Img src(W, H, 1, 0, 0);
    Numbered(src);
    auto plain = DrawnTexels([&](MEMIMG* d) { MemImageRotateBlit(d, &src.m, cx, cy, 0.0f, 1.0f, 0, 0, nullptr); });
    auto turned = DrawnTexels([&](MEMIMG* d) { MemImageRotateBlit(d, &src.m, cx, cy, 0.0f, 1.0f, 0, 1, nullptr); });
    for (int y = 0; y < kTriangleH; ++y) {
        for (int x = 0; x < kTriangleW; ++x) {
            int i = x - (cx - W / 2), j = y - (cy - H / 2);
            bool in = i >= 0 && i < W && j >= 0 && j < H;
            EXPECT_EQ(plain[y * kTriangleW + x], in ? static_cast<u32>(1 + i + 16 * j) : 0u) << x << "," << y;
            // Mirrored one column further right: texel column i on cx + W/2 - i.
            int mi = cx + W / 2 - x;
            bool mirroredIn = mi >= 0 && mi < W && j >= 0 && j < H;
            EXPECT_EQ(turned[y * kTriangleW + x], mirroredIn ? static_cast<u32>(1 + mi + 16 * j) : 0u) << x << "," << y;
        }
    }
    // A half turn equals a negative scale.
    auto half = DrawnTexels([&](MEMIMG* d) { MemImageRotateBlit(d, &src.m, cx, cy, 3.14159265f, 1.0f, 0, 0, nullptr); });
    auto negative = DrawnTexels([&](MEMIMG* d) { MemImageRotateBlit(d, &src.m, cx, cy, 0.0f, -1.0f, 0, 0, nullptr); });
    int same = 0;
    for (std::size_t i = 0; i < half.size(); ++i) {
        // Black pixels are not counted, or the empty surroundings would match by themselves. The
        // float nearest pi is not exactly half a turn, so more than 12 of the 24 texels have to
        // agree, not all.
        same += half[i] == negative[i] && half[i] != 0;
    }
    EXPECT_GT(same, W * H / 2);
}
