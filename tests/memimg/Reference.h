// A plain model of the unscaled blit, written channel by channel from the rules
// of each kernel (not from the loops' word tricks), for the kernel tests.
#pragma once

#include <cstdint>
#include <vector>

#include "OvMemImg.h"

namespace memimg_test {

using u32 = std::uint32_t;
using i64 = std::int64_t;

inline i64 FloorDiv(i64 a, i64 b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

struct BlitSetup {
    int depth = 32;     // 32 or 16
    int kind = 1;       // 0 palettised, 1 direct, 2 direct with alpha
    int mode = 0;
    int p = 255;
    u32 bright = 0xFFFFFF;
    bool blend = false;
    int flag = 0;
    bool mmx = true;
};

enum { SKIP, OPAQUE, ALPHA_K };

inline bool HasBright(BlitSetup const& s) { return (s.bright & 0xFFFFFFu) != 0xFFFFFFu; }
inline u32 BrightByte(BlitSetup const& s, int c) { return (s.bright >> (8 * c)) & 255u; }

// ---- 32-bit ----

inline u32 PackedAddRef32(u32 D, int const a[3])
{
    int d[3] = {int(D & 255), int((D >> 8) & 255), int((D >> 16) & 255)};
    int r[3];
    int sum = d[0] + a[0];
    r[0] = sum > 255 ? 255 : sum;
    bool carry = sum >= 256;
    for (int c = 1; c < 3; ++c) {
        int e = (d[c] & ~1) + (a[c] & ~1);
        bool odd = ((d[c] | a[c]) & 1) != 0;
        if (e >= 256) {
            r[c] = 255;
            carry = true;
        } else {
            r[c] = e + ((carry || odd) ? 1 : 0);
            carry = false;
        }
    }
    return u32(r[0]) | u32(r[1]) << 8 | u32(r[2]) << 16 | (carry ? 1u : 0u) << 24;
}

inline u32 PackedSubRef32(u32 D, int const a[3])
{
    int d[3] = {int(D & 255), int((D >> 8) & 255), int((D >> 16) & 255)};
    int r[3];
    bool borrow = d[0] < a[0];
    r[0] = borrow ? 0 : d[0] - a[0];
    for (int c = 1; c < 3; ++c) {
        int hi = d[c] | 1;
        int lo = a[c] & ~1;
        if (hi < lo) {
            r[c] = 0;
            borrow = true;
        } else {
            r[c] = hi - lo - (borrow ? 1 : 0);
            borrow = false;
        }
    }
    return u32(r[0]) | u32(r[1]) << 8 | u32(r[2]) << 16;
}

// The plain full add: the packed add without the odd-operand term.
inline u32 PlainFullAddRef32(u32 D, u32 S)
{
    int d[3] = {int(D & 255), int((D >> 8) & 255), int((D >> 16) & 255)};
    int a[3] = {int(S & 255), int((S >> 8) & 255), int((S >> 16) & 255)};
    int r[3];
    int sum = d[0] + a[0];
    r[0] = sum > 255 ? 255 : sum;
    bool carry = sum >= 256;
    for (int c = 1; c < 3; ++c) {
        int e = (d[c] & ~1) + (a[c] & ~1) + (carry ? 1 : 0);
        carry = e >= 256;
        r[c] = carry ? 255 : e;
    }
    return u32(r[0]) | u32(r[1]) << 8 | u32(r[2]) << 16 | (carry ? 1u : 0u) << 24;
}

// General kernel: f < 0 no blend image, A < 0 the opaque kernel.
inline u32 Kernel32(BlitSetup const& s, int mode, u32 S, u32 D, int f, int A)
{
    bool bright = HasBright(s);
    if (mode == 0 && f < 0 && A < 0 && !bright) {
        return S;
    }
    int sc[3], dc[3];
    for (int c = 0; c < 3; ++c) {
        sc[c] = int((S >> (8 * c)) & 255);
        dc[c] = int((D >> (8 * c)) & 255);
        if (mode == 10) {
            sc[c] = 255 - sc[c];
        }
        if (bright) {
            sc[c] = sc[c] * int(BrightByte(s, c)) / 255;
        }
    }
    bool useP = mode == 1 || mode == 2 || mode == 3 || mode == 10 || mode == 11;
    i64 W = 1;
    int n = 0;
    if (f >= 0) { W *= f; n += 8; }
    if (A >= 0) { W *= A; n += 8; }
    if (useP) { W *= s.p; n += 8; }
    if (mode == 2 || mode == 3) {
        int a[3];
        for (int c = 0; c < 3; ++c) {
            a[c] = (f < 0 && A < 0) ? sc[c] * s.p / 255 : int(FloorDiv(sc[c] * W, i64(1) << n));
        }
        return mode == 2 ? PackedAddRef32(D, a) : PackedSubRef32(D, a);
    }
    u32 out = D & 0xFF000000u;
    for (int c = 0; c < 3; ++c) {
        i64 r;
        if (mode == 4) {
            r = FloorDiv(i64(sc[c]) * dc[c] * W, i64(1) << (n + 8));
        } else if (mode == 0 && f < 0 && A < 0) {
            r = sc[c];
        } else {
            i64 target = mode == 11 ? sc[c] * dc[c] / 256 : sc[c];
            r = FloorDiv(i64(dc[c]) * (i64(1) << n) + (target - dc[c]) * W, i64(1) << n);
        }
        out |= u32(r) << (8 * c);
    }
    return out;
}

// ---- RGB565 ----

constexpr int kShift[3] = {0, 5, 11};
constexpr int kWidth[3] = {5, 6, 5};

inline int Field(u32 w, int c) { return int((w >> kShift[c]) & ((1u << kWidth[c]) - 1)); }
inline u32 Word(int const r[3]) { return u32(r[0]) | u32(r[1]) << 5 | u32(r[2]) << 11; }

inline u32 PackedAddRef16(u32 D, int const a[3])
{
    int d[3] = {Field(D, 0), Field(D, 1), Field(D, 2)};
    int r[3];
    int sum = d[0] + a[0];
    r[0] = sum > 31 ? 31 : sum;
    bool carry = sum >= 32;
    for (int c = 1; c < 3; ++c) {
        int e = (d[c] & ~1) + (a[c] & ~1) + (carry ? 1 : 0);
        bool odd = ((d[c] | a[c]) & 1) != 0;
        int top = (1 << kWidth[c]) - 1;
        if (e > top) {
            r[c] = c == 1 ? (62 + ((carry || odd) ? 1 : 0)) : 31;
            carry = true;
        } else {
            r[c] = e | (odd ? 1 : 0);
            carry = false;
        }
    }
    return Word(r);
}

inline u32 PackedSubRef16(u32 D, int const a[3])
{
    int d[3] = {Field(D, 0), Field(D, 1), Field(D, 2)};
    int r[3];
    r[0] = d[0] < a[0] ? 0 : d[0] - a[0];
    bool greenBorrow = d[1] / 2 < a[1] / 2;
    r[1] = greenBorrow ? 0 : 2 * (d[1] / 2 - a[1] / 2);
    r[2] = d[2] / 2 < a[2] / 2 ? 0 : 2 * (d[2] / 2 - a[2] / 2) + (greenBorrow ? 0 : 1);
    return Word(r);
}

inline u32 Kernel16(BlitSetup const& s, int mode, u32 S, u32 D, int f, int A)
{
    bool bright = HasBright(s);
    if (mode == 0 && f < 0 && A < 0 && !bright) {
        return S;
    }
    int sc[3], dc[3], raw[3];
    for (int c = 0; c < 3; ++c) {
        sc[c] = Field(S, c);
        dc[c] = Field(D, c);
        if (mode == 10) {
            sc[c] = (1 << kWidth[c]) - 1 - sc[c];
        }
        raw[c] = sc[c];
        if (bright) {
            sc[c] = sc[c] * int(BrightByte(s, c)) / 255;
        }
    }
    int r[3];
    if (mode == 2 || mode == 3) {
        int a[3];
        for (int c = 0; c < 3; ++c) {
            int x;
            if (f < 0 && A < 0) {
                x = sc[c];
            } else if (A < 0) {
                x = sc[c] * f / 256;
            } else if (f < 0) {
                x = raw[c] * A / 256;
                if (bright) {
                    x = x * int(BrightByte(s, c)) / 255;
                }
            } else {
                x = int(i64(sc[c]) * A * f / 65536);
            }
            a[c] = x * s.p / 255;
        }
        return mode == 2 ? PackedAddRef16(D, a) : PackedSubRef16(D, a);
    }
    bool useP = mode == 1 || mode == 10 || mode == 11;
    i64 W = 1;
    int n = 0;
    if (f >= 0) { W *= f; n += 8; }
    if (A >= 0) { W *= A; n += 8; }
    if (useP) { W *= s.p; n += 8; }
    for (int c = 0; c < 3; ++c) {
        if (mode == 4) {
            r[c] = int(FloorDiv(i64(sc[c]) * dc[c] * W, i64(1) << (kWidth[c] + n)));
        } else if (mode == 0) {
            r[c] = (f < 0 && A < 0) ? sc[c] : int(FloorDiv(dc[c] * (i64(1) << n) + (sc[c] - dc[c]) * W, i64(1) << n));
        } else {
            int t = mode == 11 ? (sc[c] * dc[c]) >> kWidth[c] : sc[c];
            if (f < 0 && A < 0) {
                r[c] = dc[c] + (t - dc[c]) * s.p / 255;  // C++ division truncates toward zero
            } else if (mode == 11 && c == 1 && A >= 0 && f < 0 && !bright) {
                i64 T = sc[1] * dc[1] / 2;
                r[c] = int(FloorDiv(T * W + 32 * i64(dc[1]) * (65536 - W), i64(1) << 21));
            } else {
                r[c] = int(FloorDiv(dc[c] * (i64(1) << n) + (t - dc[c]) * W, i64(1) << n));
            }
        }
    }
    return Word(r);
}

// Full add and full subtract of the fast path: carry (or borrow) out of the
// first pixel's red feeds the second pixel's blue.
inline u32 FullAddRef16(u32 D, u32 S, bool second, bool carryIn, bool* redCarry)
{
    int r[3];
    bool carry;
    if (!second) {
        int sum = Field(D, 0) + Field(S, 0);
        r[0] = sum > 31 ? 31 : sum;
        carry = sum >= 32;
    } else {
        int e = (Field(D, 0) & ~1) + (Field(S, 0) & ~1) + (carryIn ? 1 : 0);
        carry = e >= 32;
        r[0] = carry ? 31 : e;
    }
    int e = (Field(D, 1) & ~1) + (Field(S, 1) & ~1) + (carry ? 1 : 0);
    if (e >= 64) {
        r[1] = 62 + (carry ? 1 : 0);
        carry = true;
    } else {
        r[1] = e;
        carry = false;
    }
    e = (Field(D, 2) & ~1) + (Field(S, 2) & ~1) + (carry ? 1 : 0);
    *redCarry = e >= 32;
    r[2] = *redCarry ? 31 : e;
    return Word(r);
}

inline u32 FullSubRef16(u32 D, u32 S, bool second, bool borrowIn, bool* redBorrow)
{
    int a[3] = {Field(S, 0), Field(S, 1), Field(S, 2)};
    u32 out = PackedSubRef16(D, a);
    *redBorrow = Field(D, 2) / 2 < a[2] / 2;
    if (second) {
        int dB = Field(D, 0);
        int blue = dB / 2 < a[0] / 2 ? 0 : 2 * (dB / 2 - a[0] / 2) + (borrowIn ? 0 : 1);
        out = (out & ~31u) | u32(blue);
    }
    return out;
}

// ---- the whole blit ----

struct Image {
    ovkit::MEMIMG* img;
};

inline u32 ReadPixel(ovkit::MEMIMG const* m, int x, int y, int bytes)
{
    std::uint8_t const* p = m->pixels + static_cast<std::ptrdiff_t>(y) * m->base->pitch + x * bytes;
    u32 v = 0;
    for (int i = 0; i < bytes; ++i) {
        v |= u32(p[i]) << (8 * i);
    }
    return v;
}

// Expected destination pixels (depth-sized words, row-major w × h of the
// destination) after MemImageBlit(dest, source, x, y, flag, blend).
std::vector<u32> ExpectedBlit(BlitSetup const& s, ovkit::MEMIMG const* dest, ovkit::MEMIMG const* source, int X, int Y,
                              ovkit::MEMIMG const* blend, bool runTablePath);

// The mode the kernels run (alpha at 255 is the copy), or -1: nothing drawn.
int KernelModeRef(BlitSetup const& s);

// One source pixel through the rules of the stretched blit (stretch) or of the
// textured drawers: the transparent colour compared with key as a whole, alpha
// sources weighted by their alpha. False when the pixel is left as it is.
bool TexturedPixelRef(BlitSetup const& s, int mode, bool stretch, u32 S, int A, u32 probe, u32 key, int f, u32& D);

// The source word in the destination's format, its alpha (-1 without), and the
// value compared with the transparent colour, at (x, y) of the source.
void FetchRef(BlitSetup const& s, ovkit::MEMIMG const* source, int x, int y, u32& S, int& A, u32& probe);

// Expected destination pixels after MemImageStretchBlit(dest, source, rect,
// flag, blend), for rectangles that are not the unmirrored 1:1 case.
std::vector<u32> ExpectedStretch(BlitSetup const& s, ovkit::MEMIMG const* dest, ovkit::MEMIMG const* source,
                                 platform::RECT rect, ovkit::MEMIMG const* blend);

// The source column (row) that destination column k of the unclipped
// rectangle shows, counted from the first column of its direction, when the
// drawing starts at column first.
int StretchIndexRef(int k, int first, i64 length, i64 sourceLength, bool fast);

}  // namespace memimg_test
