// A plain model of the one-colour operations of the fill, the lines and the
// single-colour triangle, written channel by channel from their rules.
#pragma once

#include "Reference.h"

namespace memimg_test {

// The mode a one-colour drawer runs: -1 draws nothing.
inline int ColorModeRef(int mode, int p)
{
    bool drawn = mode == 0 || mode == 1 || mode == 2 || mode == 3 || mode == 4 || mode == 10 || mode == 11;
    if (!drawn || ((mode == 1 || mode == 2 || mode == 3) && p == 0)) {
        return -1;
    }
    return mode == 1 && p == 255 ? 0 : mode;
}

// One pixel D under colour c (already through the bright colour).
inline u32 ColorRef32(int mode, int p, u32 c, u32 D)
{
    if (mode == 0) {
        return c;
    }
    int cc[3], d[3];
    for (int i = 0; i < 3; ++i) {
        cc[i] = int((c >> (8 * i)) & 255);
        d[i] = int((D >> (8 * i)) & 255);
    }
    if (mode == 2 || mode == 3) {
        int a[3];
        for (int i = 0; i < 3; ++i) {
            a[i] = cc[i] * p / 255;
        }
        return mode == 2 ? PackedAddRef32(D, a) : PackedSubRef32(D, a);
    }
    u32 out = D & 0xFF000000u;
    for (int i = 0; i < 3; ++i) {
        int r;
        if (mode == 4) {
            r = d[i] * cc[i] / 256;
        } else {
            int t = mode == 1 ? cc[i] : (mode == 10 ? 255 - cc[i] : d[i] * cc[i] / 256);
            r = int(FloorDiv((t - d[i]) * p + d[i] * 256, 256));
        }
        out |= u32(r) << (8 * i);
    }
    return out;
}

inline u32 ColorRef16(int mode, int p, u32 c, u32 D)
{
    if (mode == 0) {
        return c & 0xFFFF;
    }
    int cc[3], d[3], r[3];
    for (int i = 0; i < 3; ++i) {
        cc[i] = Field(c, i);
        d[i] = Field(D, i);
    }
    if (mode == 2 || mode == 3) {
        int a[3];
        for (int i = 0; i < 3; ++i) {
            a[i] = cc[i] * p / 255;
        }
        return mode == 2 ? PackedAddRef16(D, a) : PackedSubRef16(D, a);
    }
    for (int i = 0; i < 3; ++i) {
        int top = (1 << kWidth[i]) - 1;
        if (mode == 4) {
            r[i] = (d[i] * cc[i]) >> kWidth[i];
        } else {
            int t = mode == 1 ? cc[i] : (mode == 10 ? top - cc[i] : (d[i] * cc[i]) >> kWidth[i]);
            r[i] = d[i] + (t - d[i]) * p / 255;  // toward zero
        }
    }
    return Word(r);
}

}  // namespace memimg_test
