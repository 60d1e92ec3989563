// Rectangle fills and lines of one colour into memory images, with the blend
// mode, parameter and bright colour of the software draw state.
#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "OvMemImg.h"
#include "OvMemImgKernel.h"
#include "OvMemImgPixel.h"
#include "OvString.h"

namespace ovkit {

namespace {

// The bright colour as the fill and the lines apply it: (c × b) >> 8 on the
// colour bytes or RGB565 fields, the fourth byte kept.
px_u32 BrightColor(int colorType, px_u32 color)
{
    px_u32 bright = MemImgDrawState.bright;
    if (colorType == MEMIMG_COLOR_RGB565) {
        // The red field is taken below with a bare shift by 11, so bits above the low 16 would
        // leak into it.
        color &= 0xFFFFu;
    }
    // A bright colour of all 255 has to be passed over, since the formula would darken it: (255 *
    // 255) >> 8 is 254.
    if ((bright & 0xFFFFFFu) == 0xFFFFFFu) {
        return color;
    }
    px_u32 kb = bright & 255u, kg = (bright >> 8) & 255u, kr = (bright >> 16) & 255u;
    if (colorType == MEMIMG_COLOR_RGB565) {
        // Each field is scaled at its own width and moved back. A red field of 31 with a bright
        // red of 128 gives 3968 >> 8, which is 15.
        return (((color >> 11) * kr) >> 8) << 11 | ((((color >> 5) & 63u) * kg) >> 8) << 5 | (((color & 31u) * kb) >> 8);
    }
    return (color & 0xFF000000u) | ((((color >> 16) & 255u) * kr) >> 8) << 16 |
           ((((color >> 8) & 255u) * kg) >> 8) << 8 | (((color & 255u) * kb) >> 8);
}

ColorOp FillOp(MEMIMG const* dest, px_u32 color)
{
    // The colour and mode are prepared once per call and shared by all its pixels. Anything but
    // RGB32 gets the 16-bit form, so callers must have refused other colour types before.
    int type = dest->base->colorType;
    px_u32 p = static_cast<px_u32>(MemImgDrawState.blendParam) & 255u;
    return MakeColorOp(type == MEMIMG_COLOR_RGB32 ? 32 : 16, MemImgDrawState.blendMode, p, BrightColor(type, color),
                       MemImgBlendTables.scale);
}

template <int Depth, int Mode>
void FillRows(px_u8* row, std::ptrdiff_t pitch, int w, int h, ColorOp const& op)
{
#if defined(__SSE2__)
    if constexpr (Mode == 0) {
        // The plain fill: aligned 16-byte stores between scalar ends.
        px_u32 word = Depth == 32 ? op.color : (op.color & 0xFFFFu) * 0x10001u;
        __m128i const v = _mm_set1_epi32(static_cast<int>(word));
        std::size_t const bytes = static_cast<std::size_t>(w) * (Depth / 8);
        for (int y = 0; y < h; ++y, row += pitch) {
            // Bytes up to the next 16-byte boundary: a row at an address ending in 4 needs 12. The
            // outer remainder turns 16 into 0 for a row that is already aligned.
            std::size_t head = (16 - reinterpret_cast<std::uintptr_t>(row) % 16) % 16;
            // Aligned stores are impossible if the boundary falls inside a pixel, and pointless if
            // the row ends before it. Such a row is filled by the scalar loop alone.
            if (head % (Depth / 8) != 0 || head > bytes) {
                ColorRun<Depth, Mode>(row, w, op);
                continue;
            }
            ColorRun<Depth, Mode>(row, static_cast<int>(head / (Depth / 8)), op);
            std::size_t i = head;
            for (; i + 64 <= bytes; i += 64) {
                _mm_store_si128(reinterpret_cast<__m128i*>(row + i), v);
                _mm_store_si128(reinterpret_cast<__m128i*>(row + i + 16), v);
                _mm_store_si128(reinterpret_cast<__m128i*>(row + i + 32), v);
                _mm_store_si128(reinterpret_cast<__m128i*>(row + i + 48), v);
            }
            for (; i + 16 <= bytes; i += 16) {
                _mm_store_si128(reinterpret_cast<__m128i*>(row + i), v);
            }
            // Fewer than 16 bytes are left, and they form whole pixels because the head was a
            // whole number of them.
            ColorRun<Depth, Mode>(row + i, static_cast<int>((bytes - i) / (Depth / 8)), op);
        }
        return;
    }
#endif
    for (int y = 0; y < h; ++y, row += pitch) {
        ColorRun<Depth, Mode>(row, w, op);
    }
}

// Stepping of one line: n pixels from p, the major step each pixel, the minor
// step whenever the error term reaches the major delta.
template <int Depth, int Mode>
void LineRun(px_u8* p, int n, std::ptrdiff_t major, std::ptrdiff_t minor, int majorDelta, int minorDelta,
             ColorOp const& op)
{
    // With a major delta of 5 and a minor delta of 2 the error runs 2, 4, 6, 3, 5, so the minor
    // step follows the third and the fifth pixel. One subtraction is enough because the minor
    // delta never exceeds the major one.
    int error = 0;
    for (int k = 0; k < n; ++k) {
        ColorPixelAt<Depth, Mode>(p, op);
        p += major;
        error += minorDelta;
        if (error >= majorDelta) {
            error -= majorDelta;
            p += minor;
        }
    }
}

int ClampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

// A null rectangle means the whole image. Right and bottom are exclusive, and the sides may come
// in either order. Invalid, palettised and alpha images are left untouched.
void MemImageFillRect(MEMIMG* dest, platform::RECT const* rect, std::uint32_t color)
{
    if (IsMemImgValid(dest) == 0) {
        return;
    }
    MEMIMG_BASE const* base = dest->base;
    if (base->paletteFlag != 0 || base->alphaFlag != 0) {
        return;
    }
    if (base->colorType != MEMIMG_COLOR_RGB565 && base->colorType != MEMIMG_COLOR_RGB32) {
        return;
    }
    platform::RECT r = rect != nullptr ? *rect : platform::RECT{0, 0, dest->width, dest->height};
    platform::RECT clip = MemImgClipArea(dest);
    // Sides are sorted before they are clamped. A rectangle wholly outside collapses: 200 to 300
    // against a clip of 0 to 100 gives 100 and 100, which the emptiness test below catches.
    int left = ClampInt(std::min(r.left, r.right), clip.left, clip.right);
    int right = ClampInt(std::max(r.left, r.right), clip.left, clip.right);
    int top = ClampInt(std::min(r.top, r.bottom), clip.top, clip.bottom);
    int bottom = ClampInt(std::max(r.top, r.bottom), clip.top, clip.bottom);
    if (right <= left || bottom <= top) {
        return;
    }
    ColorOp const op = FillOp(dest, color);
    int const bytes = base->colorFormat->bytesPerPixel;
    px_u8* row = dest->pixels + static_cast<std::ptrdiff_t>(top) * base->pitch + static_cast<std::ptrdiff_t>(left) * bytes;
    // The mode becomes a template constant here, once per call, so the pixel loops carry no test
    // of it. A mode the switch does not know draws nothing.
    WithKernelMode(op.mode, [&](auto mode) {
        if (bytes == 4) {
            FillRows<32, decltype(mode)::value>(row, base->pitch, right - left, bottom - top, op);
        } else {
            FillRows<16, decltype(mode)::value>(row, base->pitch, right - left, bottom - top, op);
        }
    });
}

// The end point itself is not drawn: a line from (0,0) to (5,2) sets 5 pixels, and one of zero
// length sets none. Unlike the rectangle fill, this accepts images with alpha.
void DrawMemImgLine(MEMIMG* dest, int x0, int y0, int x1, int y1, int color)
{
    if (IsMemImgValid(dest) == 0) {
        return;
    }
    MEMIMG_BASE const* base = dest->base;
    if (base->paletteFlag != 0) {
        return;
    }
    if (base->colorType != MEMIMG_COLOR_RGB565 && base->colorType != MEMIMG_COLOR_RGB32) {
        return;
    }
    platform::RECT const area = MemImgClipArea(dest);
    int const L = area.left, T = area.top, R = area.right, B = area.bottom;
    if (R <= L || B <= T) {
        return;
    }
    // Both ends beyond the same side means that no pixel can show. Lines that pass this may still
    // miss the area at a corner.
    if (std::max(x0, x1) < L || std::min(x0, x1) >= R || std::max(y0, y1) < T || std::min(y0, y1) >= B) {
        return;
    }
    // Clipping in doubles, each clipped coordinate truncated toward zero.
    double const dx = static_cast<double>(x1) - x0;
    double const dy = static_cast<double>(y1) - y0;
    // SX is the change of x per row and SY the change of y per column; IX and IY are the crossings
    // with the axes. They come from the unclipped ends, so each later clip is measured on the full
    // line. Horizontal and vertical lines get a slope of 0 instead of a division by zero.
    double const SX = y1 == y0 ? 0.0 : dx / dy;
    double const SY = x1 == x0 ? 0.0 : dy / dx;
    double const IX = x0 - SX * y0;
    double const IY = y0 - SY * x0;
    // The start moves to the nearest column inside, the end to one column outside, because the end
    // is exclusive. In an area 100 wide and high, (-10,0) to (150,80) has SY 0.5 and IY 5, so it
    // becomes (0,5) to (100,55) and fills columns 0 to 99.
    if (x0 < L) {
        x0 = L;
        y0 = DoubleToInt(IY + SY * L);
    } else if (x0 >= R) {
        x0 = R - 1;
        y0 = DoubleToInt(IY + SY * (R - 1));
    }
    if (x1 < L) {
        x1 = L - 1;
        y1 = DoubleToInt(IY + SY * (L - 1));
    } else if (x1 >= R) {
        x1 = R;
        y1 = DoubleToInt(IY + SY * R);
    }
    if (y0 < T) {
        y0 = T;
        x0 = DoubleToInt(IX + SX * T);
    } else if (y0 >= B) {
        y0 = B - 1;
        x0 = DoubleToInt(IX + SX * (B - 1));
    }
    if (y1 < T) {
        y1 = T - 1;
        x1 = DoubleToInt(IX + SX * (T - 1));
    } else if (y1 >= B) {
        y1 = B;
        x1 = DoubleToInt(IX + SX * B);
    }
    // Clipping against the rows can push x out of the area again when the line passes a corner, so
    // all four values are bounded once more before an address is formed.
    x0 = ClampInt(x0, L, R - 1);
    y0 = ClampInt(y0, T, B - 1);
    x1 = ClampInt(x1, L - 1, R);
    y1 = ClampInt(y1, T - 1, B);
    int deltaX = x1 - x0;
    int deltaY = y1 - y0;
    if (deltaX == 0 && deltaY == 0) {
        return;
    }
    int const bytes = base->colorFormat->bytesPerPixel;
    // The direction goes into the signed steps, so that the deltas can be made positive for the
    // error term.
    std::ptrdiff_t const stepX = deltaX < 0 ? -bytes : bytes;
    std::ptrdiff_t const stepY = deltaY < 0 ? -static_cast<std::ptrdiff_t>(base->pitch) : base->pitch;
    deltaX = deltaX < 0 ? -deltaX : deltaX;
    deltaY = deltaY < 0 ? -deltaY : deltaY;
    // The start lies in the area and at most max(Δx, Δy) pixels are drawn
    // toward an end at most one pixel outside it, so every pixel is inside.
    ColorOp const op = FillOp(dest, static_cast<px_u32>(color));
    px_u8* p = dest->pixels + static_cast<std::ptrdiff_t>(y0) * base->pitch + static_cast<std::ptrdiff_t>(x0) * bytes;
    // At equal deltas x is the major axis, and the minor step then follows every pixel.
    bool const xMajor = deltaX >= deltaY;
    int const n = xMajor ? deltaX : deltaY;
    // An RGB565 image with alpha keeps its word in the low half of each pixel.
    bool const wide = base->colorType == MEMIMG_COLOR_RGB32;
    WithKernelMode(op.mode, [&](auto mode) {
        constexpr int M = decltype(mode)::value;
        if (xMajor) {
            wide ? LineRun<32, M>(p, n, stepX, stepY, deltaX, deltaY, op)
                 : LineRun<16, M>(p, n, stepX, stepY, deltaX, deltaY, op);
        } else {
            wide ? LineRun<32, M>(p, n, stepY, stepX, deltaY, deltaX, op)
                 : LineRun<16, M>(p, n, stepY, stepX, deltaY, deltaX, op);
        }
    });
}

// Lines are drawn in list order, so a later one blends over an earlier one. A count of 0 or less
// draws nothing.
void DrawMemImgLineList(MEMIMG* dest, MEMIMG_LINE const* lines, int count)
{
    for (int i = 0; i < count; ++i) {
        MEMIMG_LINE const& l = lines[i];
        DrawMemImgLine(dest, l.x0, l.y0, l.x1, l.y1, l.color);
    }
}

}  // namespace ovkit
