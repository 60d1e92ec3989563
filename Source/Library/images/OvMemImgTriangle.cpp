// The software rasteriser: textured and single-colour triangles, the
// four-corner transform drawn as two triangles, and the rotated and scaled
// blit. Positions and texel coordinates are 14.18 fixed point; every vertex
// stands at its pixel's centre, the top row of a triangle is drawn and the
// bottom row not, and both ends of each span are drawn.
#include <algorithm>
#include <array>
#include <cmath>

#include "OvMemImg.h"
#include "OvMemImgKernel.h"
#include "OvMemImgPixel.h"
#include "OvString.h"
#include "OvSystemBase.h"

namespace ovkit {

namespace {

// One pixel or texel, 2 to the 18th. The 14 bits above the fraction give the signed range that
// kLimit states, so a coordinate that passes InRange still fits 32 bits: 8191.5 * 262144 is
// 2147352576, just below 2 to the 31st.
constexpr int kFixed = 262144;
constexpr int kLimit = 8192;  // coordinates lie in -8192 to 8191

using i64 = std::int64_t;

// Fixed point back to whole pixels: the floor, so that draws crossing the
// left or top edge keep their texels in place.
i64 Whole(i64 v) { return v >= 0 ? v / kFixed : -((-v + kFixed - 1) / kFixed); }

// The upper end is left out because 8192 * 262144 is exactly 2 to the 31st, one more than a signed
// 32-bit value holds.
bool InRange(int v) { return v >= -kLimit && v < kLimit; }

// X and Y carry the half pixel of the pixel's centre; U and V do not. Differences of two vertices
// are therefore whole numbers of pixels or texels.
struct Vertex {
    i64 X, Y, U, V;
};

// A piece of a triangle edge walked a row at a time: startX is the position on its first row,
// slope the change of X for each row, both in fixed point, and rows a plain count.
struct Segment {
    i64 startX;
    i64 slope;
    i64 rows;
};

// startX is passed apart from the vertex so that a caller can shift the start while the slope
// still aims at to.X. The vertex `to` must lie at least one row below `from`, or the division is
// by zero. The slope is truncated toward zero, so the walk can miss the end by less than one
// fixed-point unit per row.
Segment MakeSegment(i64 startX, Vertex const& from, Vertex const& to)
{
    i64 rows = Whole(to.Y - from.Y);
    return Segment{startX, (to.X - startX) / rows, rows};
}

// What one call draws with: a textured span or one colour.
struct SpanDrawer {
    // A null texel selects the colour run. For textured draws the change per column is in
    // job.uStep and job.vStep, and the change per row in uy and vy.
    MEMIMG_TEXEL_SPAN texel = nullptr;
    MEMIMG_TEXEL_JOB job{};
    // The reference point in whole pixels; refU and refV are its texel coordinates in fixed point.
    // Each span works out its first texel from this point.
    i64 refX = 0, refY = 0;
    std::uint32_t refU = 0, refV = 0, uy = 0, vy = 0;
    ColorOp color{};
    int depth = 32;
};

template <int Depth>
void ColorSpan(int mode, std::uint8_t* p, int n, ColorOp const& op)
{
    // Turns the run-time mode into a template argument, so that the mode is chosen once for a span
    // and not for each pixel.
    WithKernelMode(mode, [&](auto m) { ColorRun<Depth, decltype(m)::value>(p, n, op); });
}

// The colour of the single-colour triangle: each channel through the bright
// colour's scale row (off: row 255, which changes nothing).
px_u32 PrepareColor(int colorType, px_u32 color)
{
    // S[k][v] is v * k / 255 truncated, from BuildMemImgBlendTables, which must have run before.
    // With k = 128 a channel of 200 becomes 25600 / 255 = 100.
    std::int32_t const(*S)[256] = MemImgBlendTables.scale;
    px_u32 bright = MemImgDrawState.bright;
    px_u32 kb = bright & 255u, kg = (bright >> 8) & 255u, kr = (bright >> 16) & 255u;
    if (colorType == MEMIMG_COLOR_RGB565) {
        // The 5-bit and 6-bit channels are scaled at their own width, without widening: 31 at k =
        // 128 gives 3968 / 255 = 15. A scaled channel never exceeds its input, so it cannot spill
        // into its neighbour.
        color &= 0xFFFFu;
        return px_u32(S[kr][color >> 11]) << 11 | px_u32(S[kg][(color >> 5) & 63u]) << 5 | px_u32(S[kb][color & 31u]);
    }
    // The top byte passes through unscaled.
    return (color & 0xFF000000u) | px_u32(S[kr][(color >> 16) & 255u]) << 16 | px_u32(S[kg][(color >> 8) & 255u]) << 8 |
           px_u32(S[kb][color & 255u]);
}

// The pixel operation of a textured call, or null when nothing is drawn.
MEMIMG_TEXEL_SPAN PickSpan(MEMIMG_TEXEL_JOB& job, MEMIMG const* dest, MEMIMG const* source, MEMIMG const* blend,
                           int transparent)
{
    // The caller sets uStep and vStep afterwards; everything else the span function reads from the
    // job is filled here.
    int const mode = MemImgKernelMode(MemImgSourceKind(source));
    if (mode < 0) {
        return nullptr;
    }
    MEMIMG_BASE const* sb = source->base;
    MEMIMG_BLIT_JOB& j = job.pixels;
    j.source = source->pixels;
    j.sourcePitch = sb->pitch;
    // The blend pointer must be in the job before the loop is picked below, because WithOptions
    // reads it to choose between the loops with and without a blend image.
    if (blend != nullptr) {
        j.blend = blend->pixels;
        j.blendPitch = blend->base->pitch;
    }
    SetMemImgKernelInputs(&j, source, mode, transparent);
    // With shared pixels TexelSpan reads and writes one pixel at a time instead of gathering a
    // whole run first.
    j.sharesDest = MemImgPixelsOverlap(dest, source) ? 1 : 0;
    // The limits are unsigned on purpose. The callers keep both sides below 8192, so the limits
    // stay below 2 to the 31st, and a negative coordinate, which wraps to at least that value,
    // fails the same single comparison as one past the far edge.
    job.width18 = static_cast<std::uint32_t>(source->width) * kFixed;
    job.height18 = static_cast<std::uint32_t>(source->height) * kFixed;
    MEMIMG_TEXEL_SPAN span = nullptr;
    bool const wide = sb->colorType == MEMIMG_COLOR_RGB32;
    bool const avx2 = HasAvx2Instructions() != 0;
    WithKernelMode(mode, [&](auto m) {
        constexpr int M = decltype(m)::value;
        if (avx2) {
            span = wide ? memimg_scaled_avx2::PickTexelSpan<32, M>(job) : memimg_scaled_avx2::PickTexelSpan<16, M>(job);
        } else {
            span = wide ? memimg_scaled_plain::PickTexelSpan<32, M>(job) : memimg_scaled_plain::PickTexelSpan<16, M>(job);
        }
    });
    return span;
}

// A destination the rasteriser draws into: valid, 32-bit or RGB565, neither
// palettised nor with alpha.
bool DrawableDest(MEMIMG const* dest)
{
    if (IsMemImgValid(dest) == 0) {
        return false;
    }
    MEMIMG_BASE const* db = dest->base;
    return db->paletteFlag != 1 && db->alphaFlag != 1 &&
           (db->colorType == MEMIMG_COLOR_RGB565 || db->colorType == MEMIMG_COLOR_RGB32);
}

// The gradient of a texel coordinate along x or y, or false when it leaves
// the 32-bit fixed-point range.
bool Gradient(i64 numerator, i64 det, std::uint32_t* out)
{
    // Both arguments are products of whole pixels and texels, so the quotient is texels per pixel:
    // 5000 / 10000 gives 0.5, stored as 131072. A negative gradient is stored in two's complement,
    // and adding it wraps to the right result.
    double g = 262144.0 * static_cast<double>(numerator) / static_cast<double>(det);
    if (!(g > -2147483648.0 && g < 2147483648.0)) {
        return false;
    }
    *out = static_cast<std::uint32_t>(DoubleToInt(g));
    return true;
}

}  // namespace

// Draws one triangle with its vertices in any order. The texel gradients come from the vertices
// sorted by X, the edges from the vertices sorted by Y, and the row loop at the end joins the two
// through the span lambda. A null source draws in fillColor, and transparent and blend are then
// not used. Input that fails a check draws nothing.
void MemImageTriangle(MEMIMG* dest, MEMIMG const* source, MEMIMG_TRI_VERTEX const* vertices, int transparent,
                      MEMIMG const* blend, int fillColor)
{
    if (vertices == nullptr || !DrawableDest(dest)) {
        return;
    }
    if (source != nullptr && !MemImgDrawPairValid(dest, source, blend)) {
        return;
    }
    if (source != nullptr && (source->width >= kLimit || source->height >= kLimit)) {
        return;
    }
    Vertex v[3];
    for (int i = 0; i < 3; ++i) {
        MEMIMG_TRI_VERTEX const& t = vertices[i];
        if (!InRange(t.x) || !InRange(t.y) || !InRange(t.u) || !InRange(t.v)) {
            return;
        }
        v[i] = Vertex{i64(t.x) * kFixed + kFixed / 2, i64(t.y) * kFixed + kFixed / 2, i64(t.u) * kFixed,
                      i64(t.v) * kFixed};
    }
    // Two orders of the vertex numbers by one exchange sort, on X and on Y.
    auto order = [&](auto key) {
        // Sorts vertex numbers and leaves v untouched, so both orders refer to the same vertices.
        int o[3] = {0, 1, 2};
        for (int i = 0; i < 2; ++i) {
            for (int j = i + 1; j < 3; ++j) {
                if (key(v[o[i]]) > key(v[o[j]])) {
                    std::swap(o[i], o[j]);
                }
            }
        }
        return std::array<int, 3>{o[0], o[1], o[2]};
    };
    auto const xo = order([](Vertex const& a) { return a.X; });
    auto const yo = order([](Vertex const& a) { return a.Y; });
    Vertex const& a0 = v[xo[0]];
    Vertex const& a1 = v[xo[1]];
    Vertex const& a2 = v[xo[2]];
    i64 const dx10 = Whole(a1.X - a0.X), dx20 = Whole(a2.X - a0.X);
    i64 const dy10 = Whole(a1.Y - a0.Y), dy20 = Whole(a2.Y - a0.Y);
    // Twice the signed area in whole pixels. It is zero when the points lie on one line or
    // coincide. Leaving here protects the gradients from dividing by zero and also the edges:
    // three vertices on one row never reach MakeSegment.
    i64 const det = dy10 * dx20 - dy20 * dx10;
    if (det == 0) {
        return;
    }

    SpanDrawer draw;
    int const colorType = dest->base->colorType;
    draw.depth = colorType == MEMIMG_COLOR_RGB32 ? 32 : 16;
    if (source != nullptr) {
        i64 const du10 = Whole(a1.U - a0.U), du20 = Whole(a2.U - a0.U);
        i64 const dv10 = Whole(a1.V - a0.V), dv20 = Whole(a2.V - a0.V);
        std::uint32_t ux, uy, vx, vy;
        // Cramer's rule for the two equations du = ux * dx + uy * dy along the sides a0-a1 and
        // a0-a2, and the same for v. For (0,0), (0,100), (100,0) with u of 0, 0, 50, det is 10000
        // and ux is 100 * 50 / 10000 = 0.5 texel per column, while uy is 0.
        if (!Gradient(dy10 * du20 - dy20 * du10, det, &ux) || !Gradient(dx20 * du10 - dx10 * du20, det, &uy) ||
            !Gradient(dy10 * dv20 - dy20 * dv10, det, &vx) || !Gradient(dx20 * dv10 - dx10 * dv20, det, &vy)) {
            return;
        }
        draw.texel = PickSpan(draw.job, dest, source, blend, transparent);
        if (draw.texel == nullptr) {
            return;
        }
        // Set after PickSpan, and before the first span is drawn.
        draw.job.uStep = ux;
        draw.job.vStep = vx;
        draw.uy = uy;
        draw.vy = vy;
        draw.refX = Whole(a0.X);
        draw.refY = Whole(a0.Y);
        draw.refU = static_cast<std::uint32_t>(a0.U);
        draw.refV = static_cast<std::uint32_t>(a0.V);
    } else {
        px_u32 p = static_cast<px_u32>(MemImgDrawState.blendParam) & 255u;
        draw.color = MakeColorOp(draw.depth, MemImgDrawState.blendMode, p,
                                 PrepareColor(colorType, static_cast<px_u32>(fillColor)), MemImgBlendTables.scale);
        if (draw.color.mode < 0) {
            return;
        }
    }

    // Edges: a left and a right edge of one or two segments each.
    Vertex const& T = v[yo[0]];
    Vertex const& M = v[yo[1]];
    Vertex const& B = v[yo[2]];
    Segment left[2], right[2];
    int leftCount = 1, rightCount = 1;
    // Flat top: the two upper vertices differ in X, since det is not zero, and the one further
    // left starts the left edge.
    if (T.Y == M.Y) {
        Vertex const& rightTop = T.X > M.X ? T : M;
        Vertex const& leftTop = T.X > M.X ? M : T;
        left[0] = MakeSegment(leftTop.X, leftTop, B);
        right[0] = MakeSegment(rightTop.X, rightTop, B);
    } else if (M.Y == B.Y) {
        Vertex const& leftBottom = M.X <= B.X ? M : B;
        Vertex const& rightBottom = M.X <= B.X ? B : M;
        left[0] = MakeSegment(T.X, T, leftBottom);
        right[0] = MakeSegment(T.X, T, rightBottom);
    } else {
        // Columns moved per row from T to M and from T to B. Neither divisor is zero, as the flat
        // cases are handled above. The smaller value is the edge further left: T (10,0), M (0,5),
        // B (10,10) gives -2 against 0, so M bends the left edge.
        double sA = static_cast<double>(M.X - T.X) / static_cast<double>(M.Y - T.Y);
        double sB = static_cast<double>(B.X - T.X) / static_cast<double>(B.Y - T.Y);
        if (sA < sB) {
            left[0] = MakeSegment(T.X, T, M);
            left[1] = MakeSegment(M.X, M, B);
            leftCount = 2;
            right[0] = MakeSegment(T.X, T, B);
        } else {
            left[0] = MakeSegment(T.X, T, B);
            right[0] = MakeSegment(T.X, T, M);
            // One fixed-point unit is far less than a pixel, so the first row of this segment
            // still falls on M's pixel.
            right[1] = MakeSegment(M.X + 1, M, B);
            rightCount = 2;
        }
    }

    platform::RECT const clip = MemImgClipArea(dest);
    MEMIMG_BASE const* db = dest->base;
    int const bytes = db->colorFormat->bytesPerPixel;
    auto span = [&](i64 y, i64 L, i64 R) {
        // L and R are both drawn, while clip.right and clip.bottom are not. With L = -3, R = 5 and
        // a clip from 0 to 4, x0 is 0 and the count is min(6, 4) = 4. The checks come before the
        // pointer is formed, so it stays within the clip area.
        i64 x0 = std::max<i64>(L, clip.left);
        i64 count = std::min<i64>(R - x0 + 1, clip.right - x0);
        if (y < clip.top || y >= clip.bottom || x0 >= clip.right || count <= 0) {
            return;
        }
        std::uint8_t* p = dest->pixels + static_cast<std::ptrdiff_t>(y) * db->pitch + static_cast<std::ptrdiff_t>(x0) * bytes;
        if (draw.texel != nullptr) {
            // Texel start afresh for every span, in 32-bit wrapping arithmetic.
            std::uint32_t u = draw.refU + static_cast<std::uint32_t>(x0 - draw.refX) * draw.job.uStep +
                              static_cast<std::uint32_t>(y - draw.refY) * draw.uy;
            // Taking the distance from x0, not L, accounts for columns clipped on the left. A
            // negative distance also works: 3 columns left of the reference at a step of 131072
            // gives -1.5 texels.
            std::uint32_t vv = draw.refV + static_cast<std::uint32_t>(x0 - draw.refX) * draw.job.vStep +
                               static_cast<std::uint32_t>(y - draw.refY) * draw.vy;
            draw.texel(draw.job, p, static_cast<int>(count), u, vv);
        } else if (draw.depth == 32) {
            ColorSpan<32>(draw.color.mode, p, static_cast<int>(count), draw.color);
        } else {
            ColorSpan<16>(draw.color.mode, p, static_cast<int>(count), draw.color);
        }
    };

    // Each pass draws a row and then steps, so an edge from row 0 to row 10 draws rows 0 to 9.
    // Both edges cover the same number of rows in total.
    i64 y = Whole(T.Y);
    int li = 0, ri = 0;
    i64 lx = left[0].startX, rx = right[0].startX;
    i64 lrows = left[0].rows, rrows = right[0].rows;
    for (;;) {
        span(y, Whole(lx), Whole(rx));
        lx += left[li].slope;
        rx += right[ri].slope;
        ++y;
        if (--lrows == 0) {
            if (++li == leftCount) {
                break;
            }
            // The second segment restarts from the middle vertex itself, which drops the
            // truncation gathered along the first one.
            lx = left[li].startX;
            lrows = left[li].rows;
            y = Whole(M.Y);
        }
        if (--rrows == 0) {
            if (++ri == rightCount) {
                break;
            }
            // The same change of segment for the right edge; the left edge keeps its accumulated
            // position.
            rx = right[ri].startX;
            rrows = right[ri].rows;
        }
    }
}

// The corners are x, y pairs that receive the source's top-left, top-right, bottom-left and
// bottom-right, in that order. Each half is mapped by its own linear gradients, so the picture
// bends along the shared diagonal unless the corners form a parallelogram.
void MemImageQuad(MEMIMG* dest, MEMIMG const* source, int const corners[8], int transparent, MEMIMG const* blend)
{
    if (source == nullptr || corners == nullptr || IsMemImgValid(dest) == 0 || IsMemImgValid(source) == 0) {
        return;
    }
    for (int i = 0; i < 8; ++i) {
        if (!InRange(corners[i])) {
            return;
        }
    }
    // A bounding box with margins, tested against the draw area only to save
    // the two set-ups.
    int minX = corners[0], maxX = corners[0], minY = corners[1], maxY = corners[1];
    for (int i = 1; i < 4; ++i) {
        minX = std::min(minX, corners[2 * i]);
        maxX = std::max(maxX, corners[2 * i]);
        minY = std::min(minY, corners[2 * i + 1]);
        maxY = std::max(maxY, corners[2 * i + 1]);
    }
    platform::RECT const& area = MemImgDrawState.drawArea;
    // For an area from 0 to 640, a quad whose maxX is -5 gives -1 <= 0 and is dropped. One that
    // merely comes close goes on, and the clipping of each span settles it.
    if (std::min(maxX + 4, int(area.right)) <= std::max(minX - 2, int(area.left)) ||
        std::min(maxY + 4, int(area.bottom)) <= std::max(minY - 2, int(area.top))) {
        return;
    }
    int const W = source->width, H = source->height;
    // Both triangles use the second and third corners with the same texel coordinates, so the
    // mapping agrees along the diagonal.
    MEMIMG_TRI_VERTEX first[3] = {{corners[0], corners[1], 0, 0}, {corners[2], corners[3], W, 0},
                                  {corners[4], corners[5], 0, H}};
    MEMIMG_TRI_VERTEX second[3] = {{corners[2], corners[3], W, 0}, {corners[4], corners[5], 0, H},
                                   {corners[6], corners[7], W, H}};
    MemImageTriangle(dest, source, first, transparent, blend, 0);
    MemImageTriangle(dest, source, second, transparent, blend, 0);
}

// Centres the scaled and turned source on centerX, centerY. With turn set, the corners are
// computed and drawn as a quad. Otherwise the bounding box is walked row by row and each
// destination pixel is mapped back into the source, the texel span skipping those that fall
// outside.
void MemImageRotateBlit(MEMIMG* dest, MEMIMG const* source, int centerX, int centerY, float angle, float scale,
                        int transparent, int turn, MEMIMG const* blend)
{
    if (!MemImgDrawPairValid(dest, source, blend)) {
        return;
    }
    if (!std::isfinite(angle) || !std::isfinite(scale) || !InRange(centerX) || !InRange(centerY) ||
        source->width >= kLimit || source->height >= kLimit) {
        return;
    }
    float sn, cs, snNeg, csNeg;
    SinCosF(-angle, &snNeg, &csNeg);
    SinCosF(angle, &sn, &cs);
    // The sine and cosine of the negated angle map destination back to source; those of the angle
    // itself place the corners.
    int const sNeg = FloatToInt(snNeg * 262144.0f);
    int const cNeg = FloatToInt(csNeg * 262144.0f);
    int const s = FloatToInt(sn * 262144.0f);
    int const c = FloatToInt(cs * 262144.0f);
    int const W = source->width, H = source->height;
    float const hw = static_cast<float>(W * static_cast<double>(scale) * 0.5);
    float const hh = static_cast<float>(H * static_cast<double>(scale) * 0.5);
    // Half extents of 8192 pixels or more leave the fixed-point range.
    if (!(std::fabs(hw) < kLimit && std::fabs(hh) < kLimit)) {
        return;
    }
    // c and s already carry the 18 fraction bits, so these products with pixel extents are
    // fixed-point offsets from the centre.
    float const A = static_cast<float>(c) * hw;
    float const Bp = static_cast<float>(s) * hw;
    float const Cp = static_cast<float>(c) * hh;
    float const D = static_cast<float>(s) * hh;
    i64 const cx = i64(centerX) * kFixed, cy = i64(centerY) * kFixed;
    // Top-left, bottom-left, bottom-right, top-right.
    i64 const X[4] = {FloatToInt(-A + D) + cx, FloatToInt(-A - D) + cx, FloatToInt(A - D) + cx, FloatToInt(A + D) + cx};
    // With c = 0 and s = 262144 the top-left corner lands hh right of the centre and hw above it,
    // which is a quarter turn clockwise with y pointing down.
    i64 const Y[4] = {FloatToInt(-Cp - Bp) + cy, FloatToInt(Cp - Bp) + cy, FloatToInt(Cp + Bp) + cy,
                      FloatToInt(-Cp + Bp) + cy};
    if (turn != 0) {
        // Mirrored left to right: the source's left column on the right side.
        int const corners[8] = {int(Whole(X[3])), int(Whole(Y[3])), int(Whole(X[0])), int(Whole(Y[0])),
                                int(Whole(X[2])), int(Whole(Y[2])), int(Whole(X[1])), int(Whole(Y[1]))};
        MemImageQuad(dest, source, corners, transparent, blend);
        return;
    }
    // No height to draw. A scale of 0 also ends here, before the divisions by scale below.
    if (Y[0] == Y[1] && Y[1] == Y[2] && Y[2] == Y[3]) {
        return;
    }
    platform::RECT const clip = MemImgClipArea(dest);
    // The margins make up for rounding in the corners. The extra pixels cost only time, because
    // their texels fail the span's bounds test. R and B are exclusive.
    i64 const L = std::clamp<i64>(Whole(*std::min_element(X, X + 4)) - 2, clip.left, clip.right);
    i64 const T = std::clamp<i64>(Whole(*std::min_element(Y, Y + 4)) - 2, clip.top, clip.bottom);
    i64 const R = std::clamp<i64>(Whole(*std::max_element(X, X + 4)) + 4, clip.left, clip.right);
    i64 const B = std::clamp<i64>(Whole(*std::max_element(Y, Y + 4)) + 4, clip.top, clip.bottom);
    if (L >= R || T >= B) {
        return;
    }
    MEMIMG_TEXEL_JOB job{};
    MEMIMG_TEXEL_SPAN span = PickSpan(job, dest, source, blend, transparent);
    if (span == nullptr) {
        return;
    }
    // One column to the right moves the source point by the turned unit vector divided by the
    // scale: unturned at scale 2 this is 131072, half a texel.
    job.uStep = static_cast<std::uint32_t>(FloatToInt(static_cast<float>(c) / scale));
    job.vStep = static_cast<std::uint32_t>(FloatToInt(static_cast<float>(sNeg) / scale));
    // The source point of a destination point; the bracket is formed in 64
    // bits (in 32 it wraps for large draws).
    auto sourceU = [&](i64 x, i64 y) {
        // The inverse rotation about the centre. At the centre itself the bracket is 0 and the
        // result is the source's middle column, W >> 1, which is 50 for a width of 101.
        i64 bracket = (x - centerX) * cNeg - (y - centerY) * sNeg;
        return static_cast<std::uint32_t>(FloatToInt(static_cast<float>(bracket) / scale)) +
               static_cast<std::uint32_t>(W >> 1) * kFixed;
    };
    auto sourceV = [&](i64 x, i64 y) {
        i64 bracket = (y - centerY) * cNeg + (x - centerX) * sNeg;
        return static_cast<std::uint32_t>(FloatToInt(static_cast<float>(bracket) / scale)) +
               static_cast<std::uint32_t>(H >> 1) * kFixed;
    };
    std::uint32_t u = sourceU(L, T), vv = sourceV(L, T);
    i64 const rows = B - T;
    // The change over the whole height is shared out evenly over the rows. It is read as signed so
    // that a falling coordinate gives a negative step; divided as unsigned it would become a large
    // positive one.
    std::uint32_t const rowU = static_cast<std::uint32_t>(static_cast<std::int32_t>(sourceU(L, B) - u) / rows);
    std::uint32_t const rowV = static_cast<std::uint32_t>(static_cast<std::int32_t>(sourceV(L, B) - vv) / rows);
    MEMIMG_BASE const* db = dest->base;
    std::uint8_t* row = dest->pixels + static_cast<std::ptrdiff_t>(T) * db->pitch +
                        static_cast<std::ptrdiff_t>(L) * db->colorFormat->bytesPerPixel;
    // u and vv belong to the pixel at column L of the current row; the span advances its own
    // copies across the row.
    for (i64 y = T; y < B; ++y, row += db->pitch, u += rowU, vv += rowV) {
        span(job, row, static_cast<int>(R - L), u, vv);
    }
}

}  // namespace ovkit
