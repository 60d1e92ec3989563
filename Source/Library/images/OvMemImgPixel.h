// Internal to the software renderer: the packed saturating add and subtract
// shared by every drawer, and the one-colour operations of the fill, the lines
// and the single-colour triangle. Everything here is file-local to each source
// that includes it, so the AVX2 build of a loop never lends its copy to the
// plain build.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace ovkit {
namespace {

using px_u8 = std::uint8_t;
using px_u32 = std::uint32_t;

// floor(x / 255) for x below 65536 (the scale table's entries).
inline px_u32 Div255(px_u32 x) { return (x + 1 + (x >> 8)) >> 8; }

// Blue adds in full; green and red on their upper seven bits, the low bit set
// by either operand's low bit or the carry below; the fourth byte is red's carry.
inline px_u32 PackedAdd32(px_u32 d, px_u32 s)
{
    px_u32 t = (d & 0x00FEFEFFu) + (s & 0x00FEFEFFu);
    px_u32 c = t & 0x01010100u;
    return (c - (c >> 8)) | ((d | s) & 0x00010100u) | t;
}

inline px_u32 PackedSub32(px_u32 d, px_u32 s)
{
    px_u32 t = (d | 0x01010100u) - (s & 0xFEFEFEFFu);
    px_u32 c = t & 0x01010100u;
    return (c - (c >> 8)) & t;
}

inline px_u32 PackedAdd16(px_u32 d, px_u32 s)
{
    px_u32 t = (d & 0xF7DEF7DFu) + (s & 0xF7DEF7DFu);
    px_u32 c = t & 0x08210820u;
    return ((c - (c >> 5)) | t | ((d | s) & 0x0820u)) & 0xFFFFu;
}

inline px_u32 PackedSub16(px_u32 d, px_u32 s)
{
    px_u32 t = (d | 0x08210820u) - (s & 0xF7DEF7DFu);
    px_u32 c = t & 0x08210820u;
    return ((c - (c >> 5)) & t) & 0xFFFFu;
}

// signed[p][diff]: diff × p / 255, truncated toward zero.
inline int SignedScale(px_u32 p, int diff)
{
    px_u32 q = Div255(static_cast<px_u32>(diff < 0 ? -diff : diff) * p);
    return diff < 0 ? -static_cast<int>(q) : static_cast<int>(q);
}

inline px_u32 LoadPixel32(px_u8 const* p)
{
    px_u32 v;
    std::memcpy(&v, p, 4);
    return v;
}
inline px_u32 LoadPixel16(px_u8 const* p)
{
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void StorePixel32(px_u8* p, px_u32 v) { std::memcpy(p, &v, 4); }
inline void StorePixel16(px_u8* p, px_u32 v)
{
    std::uint16_t w = static_cast<std::uint16_t>(v);
    std::memcpy(p, &w, 2);
}

// ---- one colour over many pixels ----

// A colour operation fixed for one call: the mode after the parameter rules,
// the colour after the bright colour (in the destination's format), the
// parameter and, for add and subtract, the packed operand.
struct ColorOp {
    int mode;  // 0-4, 10, 11, or -1: nothing is drawn
    px_u32 color;
    px_u32 p;
    px_u32 operand;
};

// The mode as the one-colour drawers run it: -1 for a mode without a kernel
// and for alpha, add and subtract at p = 0; alpha at 255 is the plain fill.
inline int ColorOpMode(int mode, px_u32 p)
{
    if (mode < 0 || (mode > 4 && mode < 10) || mode > 11) {
        return -1;
    }
    if (mode == 1 && p == 255) {
        return 0;
    }
    if ((mode == 1 || mode == 2 || mode == 3) && p == 0) {
        return -1;
    }
    return mode;
}

// The colour operation for a prepared colour; scale is the scale table.
inline ColorOp MakeColorOp(int depth, int mode, px_u32 p, px_u32 color, std::int32_t const (*scale)[256])
{
    ColorOp op{ColorOpMode(mode, p), color, p, 0};
    if (op.mode == 2 || op.mode == 3) {
        std::int32_t const* row = scale[p];
        if (depth == 32) {
            op.operand = px_u32(row[color & 255u]) | px_u32(row[(color >> 8) & 255u]) << 8 |
                         px_u32(row[(color >> 16) & 255u]) << 16;
        } else {
            op.operand = px_u32(row[(color >> 11) & 31u]) << 11 | px_u32(row[(color >> 5) & 63u]) << 5 |
                         px_u32(row[color & 31u]);
        }
    }
    return op;
}

// Moves d toward t by p / 256 (the 32-bit weighting: floor of the exact value).
inline px_u32 Toward256(px_u32 d, px_u32 t, px_u32 p) { return (d * (256u - p) + t * p) >> 8; }

template <int Mode>
inline px_u32 ColorPixel32(px_u32 D, ColorOp const& op)
{
    px_u32 const c = op.color;
    if constexpr (Mode == 0) {
        return c;
    } else if constexpr (Mode == 2) {
        return PackedAdd32(D, op.operand);
    } else if constexpr (Mode == 3) {
        return PackedSub32(D, op.operand);
    } else {
        px_u32 out = D & 0xFF000000u;
        for (int i = 0; i < 24; i += 8) {
            px_u32 d = (D >> i) & 255u;
            px_u32 k = (c >> i) & 255u;
            px_u32 r;
            if constexpr (Mode == 1) {
                r = Toward256(d, k, op.p);
            } else if constexpr (Mode == 4) {
                r = (d * k) >> 8;
            } else if constexpr (Mode == 10) {
                r = Toward256(d, 255u - k, op.p);
            } else {
                r = Toward256(d, (d * k) >> 8, op.p);
            }
            out |= r << i;
        }
        return out;
    }
}

template <int Mode>
inline px_u32 ColorPixel16(px_u32 D, ColorOp const& op)
{
    px_u32 const c = op.color;
    if constexpr (Mode == 0) {
        return c;
    } else if constexpr (Mode == 2) {
        return PackedAdd16(D, op.operand);
    } else if constexpr (Mode == 3) {
        return PackedSub16(D, op.operand);
    } else {
        constexpr int shift[3] = {0, 5, 11};
        constexpr px_u32 top[3] = {31u, 63u, 31u};
        constexpr int width[3] = {5, 6, 5};
        px_u32 out = 0;
        for (int i = 0; i < 3; ++i) {
            px_u32 d = (D >> shift[i]) & top[i];
            px_u32 k = (c >> shift[i]) & top[i];
            px_u32 r;
            if constexpr (Mode == 4) {
                r = (d * k) >> width[i];
            } else {
                px_u32 t = Mode == 1 ? k : (Mode == 10 ? top[i] - k : (d * k) >> width[i]);
                r = static_cast<px_u32>(static_cast<int>(d) + SignedScale(op.p, static_cast<int>(t) - static_cast<int>(d)));
            }
            out |= r << shift[i];
        }
        return out;
    }
}

template <int Depth, int Mode>
inline void ColorPixelAt(px_u8* p, ColorOp const& op)
{
    if constexpr (Depth == 32) {
        StorePixel32(p, ColorPixel32<Mode>(LoadPixel32(p), op));
    } else {
        StorePixel16(p, ColorPixel16<Mode>(LoadPixel16(p), op));
    }
}

// n pixels of one row under one colour operation.
template <int Depth, int Mode>
inline void ColorRun(px_u8* p, int n, ColorOp const& op)
{
    // The plain fill as a block store of whole words where they are aligned.
    if constexpr (Mode == 0 && Depth == 32) {
        if (reinterpret_cast<std::uintptr_t>(p) % alignof(std::uint32_t) == 0) {
            std::fill_n(reinterpret_cast<std::uint32_t*>(p), n, op.color);
            return;
        }
    } else if constexpr (Mode == 0) {
        if (reinterpret_cast<std::uintptr_t>(p) % alignof(std::uint16_t) == 0) {
            std::fill_n(reinterpret_cast<std::uint16_t*>(p), n, static_cast<std::uint16_t>(op.color));
            return;
        }
    }
    for (int x = 0; x < n; ++x) {
        if constexpr (Mode == 0 && Depth == 32) {
            StorePixel32(p + 4 * x, op.color);
        } else if constexpr (Mode == 0) {
            StorePixel16(p + 2 * x, op.color);
        } else {
            ColorPixelAt<Depth, Mode>(p + x * (Depth / 8), op);
        }
    }
}

}  // namespace
}  // namespace ovkit
