/*
 * Computes the pixels that a blit or stretched blit is expected to leave in the destination, one
 * pixel at a time and without drawing. ExpectedBlit and ExpectedStretch both copy the destination
 * into a result, ask KernelModeRef whether anything is drawn, clip, and then fetch each source
 * pixel with FetchRef. The pixel is skipped, handled by a special path, or passed to Kernel32 or
 * Kernel16. Both read the destination's current pixels as background, so they must run before the
 * real blit changes them. They also read drawArea and factorTable from MemImgDrawState, which must
 * already hold the values the blit will use.
 */
#include "Reference.h"

#include <algorithm>

namespace memimg_test {

using namespace ovkit;

std::vector<u32> ExpectedBlit(BlitSetup const& s, MEMIMG const* dest, MEMIMG const* source, int X, int Y,
                              MEMIMG const* blend, bool runTablePath)
{
    int const db = s.depth / 8;
    std::vector<u32> out(static_cast<std::size_t>(dest->width) * dest->height);
    for (int y = 0; y < dest->height; ++y) {
        for (int x = 0; x < dest->width; ++x) {
            out[y * dest->width + x] = ReadPixel(dest, x, y, db);
        }
    }
    int const mode = KernelModeRef(s);
    if (mode < 0) {
        return out;
    }
    platform::RECT const& area = MemImgDrawState.drawArea;
    // Clips to the placed source, the draw area and the destination together. With X = -3, a
    // source 8 wide and a wide enough area, x runs from 0 to 4 and sx from 3 to 7, so no source
    // read falls outside the image.
    int left = std::max({X, int(area.left), 0});
    int top = std::max({Y, int(area.top), 0});
    int right = std::min({X + source->width, int(area.right), dest->width});
    int bottom = std::min({Y + source->height, int(area.bottom), dest->height});
    if (right <= left || bottom <= top) {
        return out;
    }
    bool bright = HasBright(s);
    bool plainSource = s.kind != 2;
    bool fastAllowed = !runTablePath && !s.blend && !bright && plainSource;
    bool copyLoop = mode == 0 && !s.blend && !bright;
    u32 const K = source->base->transparentColor;

    // Which fast path, if any.
    enum { NONE, HALF, SIX, FADD, FSUB } fast = NONE;
    if (fastAllowed) {
        // The test for 128 comes first, so at 16 bits that value takes HALF and not SIX, which
        // rounds differently.
        if (mode == 1 && s.p == 128) {
            fast = HALF;
        } else if (mode == 1 && s.depth == 16) {
            fast = SIX;
        } else if (mode == 2 && s.p == 255) {
            fast = FADD;
        } else if (mode == 3 && s.p == 255) {
            fast = FSUB;
        }
    }
    bool narrowKey = copyLoop || fast != NONE;

    auto fetch = [&](int sx, int sy, u32& S, int& A, u32& probe) { FetchRef(s, source, sx, sy, S, A, probe); };
    auto transparentProbe = [&](u32 probe) {
        u32 key = K;
        // Only the copy loop and the fast paths narrow the key. A palettised key of 0xFFFF becomes
        // 0xFF here and matches index 255; at full width no index can match it.
        if (narrowKey) {
            key = s.kind == 0 ? (K & 0xFF) : (s.depth == 16 ? (K & 0xFFFF) : K);
        }
        return probe == key;
    };
    // The run table path ignores flag and decides by key or alpha alone. Elsewhere, flag 0 turns
    // off the key test and gives every alpha source pixel the weighted kernel, even at alpha 0 or
    // 255.
    auto classOf = [&](u32 probe, int A) {
        if (runTablePath) {
            if (s.kind == 2) {
                return A == 0 ? SKIP : (A == 255 ? OPAQUE : ALPHA_K);
            }
            return probe == K ? SKIP : OPAQUE;
        }
        if (s.kind != 2) {
            return (s.flag != 0 && transparentProbe(probe)) ? SKIP : OPAQUE;
        }
        if (s.flag == 0) {
            return ALPHA_K;
        }
        if (A == 0) {
            // Mode 4 multiplies the product by the weight, so alpha 0 drawn this way sets the
            // colour to 0 and does not keep the destination. In modes 10 and 11 a weight of 0
            // gives the destination back.
            return (mode == 4 || mode == 10 || mode == 11) ? ALPHA_K : SKIP;
        }
        return A == 255 ? OPAQUE : ALPHA_K;
    };
    // Yields -1 without a blend image, which the kernels take as no factor. The blend image is
    // indexed by source position, so it must cover the source.
    auto factor = [&](int sx, int sy) {
        if (!s.blend) {
            return -1;
        }
        std::uint8_t v = blend->pixels[static_cast<std::ptrdiff_t>(sy) * blend->base->pitch + sx];
        return int(MemImgDrawState.factorTable[v]);
    };

    for (int y = top; y < bottom; ++y) {
        bool carry = false;  // out of the first pixel of the current pair
        for (int x = left; x < right; ++x) {
            int sx = x - X;
            int sy = y - Y;
            u32 S, probe;
            int A;
            fetch(sx, sy, S, A, probe);
            u32& D = out[y * dest->width + x];
            int cls = classOf(probe, A);
            if (fast == FADD || fast == FSUB) {
                if (s.depth == 32) {
                    if (cls == SKIP) {
                        continue;
                    }
                    if (s.mmx) {
                        u32 r = 0;
                        // Saturates all four bytes, the fourth included. The non-MMX branches drop
                        // the destination's fourth byte: the add leaves its last carry there, the
                        // subtract leaves 0.
                        for (int i = 0; i < 32; i += 8) {
                            int a = int((D >> i) & 255), b = int((S >> i) & 255);
                            int v = fast == FADD ? std::min(255, a + b) : std::max(0, a - b);
                            r |= u32(v) << i;
                        }
                        D = r;
                    } else if (fast == FADD) {
                        D = PlainFullAddRef32(D, S);
                    } else {
                        int a[3] = {int(S & 255), int((S >> 8) & 255), int((S >> 16) & 255)};
                        D = PackedSubRef32(D, a);
                    }
                    continue;
                }
                // Pairs from the clipped left edge.
                int pos = x - left;
                bool firstOfPair = (pos % 2) == 0;
                bool partnerExists = firstOfPair ? (x + 1 < right) : true;
                bool partnerSkipped = false;
                if (partnerExists) {
                    int px = firstOfPair ? x + 1 : x - 1;
                    u32 PS, pprobe;
                    int PA;
                    fetch(px - X, sy, PS, PA, pprobe);
                    partnerSkipped = classOf(pprobe, PA) == SKIP;
                }
                if (cls == SKIP) {
                    continue;
                }
                // A pixel joins a pair only if both are drawn. With five columns the pairs are 0-1
                // and 2-3, and column 4 is alone. If the first of a pair is skipped, carry still
                // holds an older value, but the second then counts as alone and ignores it.
                bool alone = !partnerExists || partnerSkipped;
                bool second = !firstOfPair && !alone;
                bool outCarry = false;
                if (fast == FADD) {
                    D = FullAddRef16(D, S, second, carry, &outCarry);
                } else {
                    D = FullSubRef16(D, S, second, carry, &outCarry);
                }
                if (firstOfPair) {
                    carry = outCarry;
                }
                continue;
            }
            if (cls == SKIP) {
                continue;
            }
            if (fast == HALF) {
                if (s.depth == 32) {
                    u32 r = 0;
                    for (int i = 0; i < 24; i += 8) {
                        // Each operand is halved before adding, so 255 over 255 gives 254. The
                        // loop covers three channels and leaves the fourth byte 0.
                        r |= (((S >> i) & 255) / 2 + ((D >> i) & 255) / 2) << i;
                    }
                    D = r;
                } else {
                    int r[3];
                    for (int c = 0; c < 3; ++c) {
                        r[c] = Field(S, c) / 2 + Field(D, c) / 2;
                    }
                    D = Word(r);
                }
                continue;
            }
            if (fast == SIX) {
                // The weight has 64 steps: p = 100 gives k = 25, so a field of 31 over 0 becomes
                // 775 / 63 = 12. For p below 4, k is 0 and the destination stays.
                int k = s.p / 4;
                int r[3];
                for (int c = 0; c < 3; ++c) {
                    r[c] = (k * Field(S, c) + (63 - k) * Field(D, c)) / 63;
                }
                D = Word(r);
                continue;
            }
            int f = factor(sx, sy);
            if (s.kind == 2 && s.flag == 0 && !runTablePath && copyLoop) {
                D = S;  // the whole word, alpha ignored
                continue;
            }
            // An opaque pixel passes -1 and not 255, because a weight of 255 is divided by 256: in
            // mode 0, 200 over 0 would come out as 199.
            int a = cls == ALPHA_K ? A : -1;
            D = s.depth == 32 ? Kernel32(s, mode, S, D, f, a) : Kernel16(s, mode, S, D, f, a);
        }
    }
    return out;
}

int KernelModeRef(BlitSetup const& s)
{
    int mode = s.mode;
    if (mode == 1 && s.p == 255) {
        mode = 0;
    }
    bool draws = mode == 0 || mode == 1 || mode == 2 || mode == 3 || mode == 4 || mode == 10 || mode == 11;
    // Strength 0 still draws in modes 10 and 11, and in mode 3 for palettised sources. That
    // subtraction is not neutral: PackedSubRef32 turns a green of 4 into 5 when subtracting 0.
    if (!draws || ((mode == 1 || mode == 2) && s.p == 0) || (mode == 3 && s.p == 0 && s.kind != 0)) {
        return -1;
    }
    return mode;
}

bool TexturedPixelRef(BlitSetup const& s, int mode, bool stretch, u32 S, int A, u32 probe, u32 key, int f, u32& D)
{
    int weight = -1;
    if (s.kind != 2) {
        if (s.flag != 0 && probe == key) {
            return false;
        }
    } else if (s.flag == 0) {
        weight = A;
    } else {
        // Alpha 0 is skipped where weighting by 0 would still change the pixel.
        bool zeroSkips = stretch || mode <= 3 || (mode == 10 && s.depth == 16);
        // Drawing without stretch in mode 4, mode 11 or 32-bit mode 10 goes on with weight 0. A
        // stretched blit skips alpha 0 in every mode, unlike ExpectedBlit.
        if (A == 0 && zeroSkips) {
            return false;
        }
        weight = A == 255 ? -1 : A;
    }
    D = s.depth == 32 ? Kernel32(s, mode, S, D, f, weight) : Kernel16(s, mode, S, D, f, weight);
    return true;
}

void FetchRef(BlitSetup const& s, MEMIMG const* source, int x, int y, u32& S, int& A, u32& probe)
{
    int const db = s.depth / 8;
    // Alpha sources take four bytes per pixel even at 16-bit depth: colour in the low 16 bits,
    // alpha in bits 16 to 23, and the top byte unused.
    int const sbytes = s.kind == 0 ? 1 : (s.kind == 2 || s.depth == 32 ? 4 : 2);
    u32 raw = ReadPixel(source, x, y, sbytes);
    A = -1;
    if (s.kind == 0) {
        // The key is compared with the palette index, not with the colour it selects.
        probe = raw;
        std::uint8_t const* pal = static_cast<std::uint8_t const*>(source->base->palette);
        S = 0;
        for (int i = 0; i < db; ++i) {
            S |= u32(pal[raw * db + i]) << (8 * i);
        }
    } else if (s.kind == 1) {
        S = raw;
        probe = raw;
    } else {
        S = s.depth == 32 ? raw : (raw & 0xFFFF);
        A = int(s.depth == 32 ? raw >> 24 : (raw >> 16) & 255);
        probe = S;
    }
}

int StretchIndexRef(int k, int first, i64 length, i64 sourceLength, bool fast)
{
    // Destination columns per source column in 16.16 fixed point. It must not come out as 0, since
    // it is the divisor below.
    i64 step = length * 65536 / sourceLength;
    if (!fast) {
        return int(i64(k) * 65536 / step);
    }
    // Fast stepping walks from the first drawn column, which both rules pick
    // alike, and stops advancing at an accumulator of 0.
    int index = int(i64(first) * 65536 / step);
    // Distance left before the next source column. The start matters: shrinking 4 columns to 2
    // gives step 32768, and column 1 shows source column 1 when walked from 0, but column 2 when
    // drawing starts at 1. The direct rule gives 2 in both cases.
    i64 acc = step - (i64(first) * 65536 - index * step);
    for (int i = first; i < k; ++i) {
        acc -= 65536;
        if (acc <= 0) {
            do {
                ++index;
                acc += step;
            } while (acc < 0);
        }
    }
    return index;
}

std::vector<u32> ExpectedStretch(BlitSetup const& s, MEMIMG const* dest, MEMIMG const* source, platform::RECT rect,
                                 MEMIMG const* blend)
{
    int const db = s.depth / 8;
    std::vector<u32> out(static_cast<std::size_t>(dest->width) * dest->height);
    for (int y = 0; y < dest->height; ++y) {
        for (int x = 0; x < dest->width; ++x) {
            out[y * dest->width + x] = ReadPixel(dest, x, y, db);
        }
    }
    int const mode = KernelModeRef(s);
    if (mode < 0) {
        return out;
    }
    // Swapped edges mean mirroring. The rectangle is put in order here, and the source index is
    // reversed after stepping, so a mirrored left edge shows the last source column.
    bool mirrorX = rect.left > rect.right, mirrorY = rect.top > rect.bottom;
    int left = std::min(rect.left, rect.right), right = std::max(rect.left, rect.right);
    int top = std::min(rect.top, rect.bottom), bottom = std::max(rect.top, rect.bottom);
    if (left == right || top == bottom) {
        return out;
    }
    bool bright = HasBright(s);
    bool plainCopy = mode == 0 && !s.blend && !bright && s.kind != 2;
    bool fullSub = mode == 3 && s.p == 255 && !s.blend && !bright && s.kind != 2;
    bool fast = plainCopy || fullSub;
    u32 K = source->base->transparentColor;
    // Only the 16-bit direct copy narrows the key. A palettised key of 0xFFFF therefore matches no
    // index here, unlike in ExpectedBlit's copy loop.
    if (plainCopy && s.depth == 16 && s.kind == 1) {
        K &= 0xFFFF;
    }
    platform::RECT const& area = MemImgDrawState.drawArea;
    // Bounds come from the rectangle and the draw area alone, so the draw area must lie inside the
    // destination. Columns are still counted from the unclipped edge, which keeps the scale
    // unchanged by clipping.
    int const x0 = std::max(left, int(area.left));
    int const y0 = std::max(top, int(area.top));
    for (int y = y0; y < std::min(bottom, int(area.bottom)); ++y) {
        int row = StretchIndexRef(y - top, y0 - top, bottom - top, source->height, fast);
        int sy = mirrorY ? source->height - 1 - row : row;
        for (int x = x0; x < std::min(right, int(area.right)); ++x) {
            int col = StretchIndexRef(x - left, x0 - left, right - left, source->width, fast);
            int sx = mirrorX ? source->width - 1 - col : col;
            u32 S, probe;
            int A;
            FetchRef(s, source, sx, sy, S, A, probe);
            u32& D = out[y * dest->width + x];
            if (fullSub) {
                if (s.flag != 0 && probe == K) {
                    continue;
                }
                if (s.depth == 16) {
                    int a[3] = {Field(S, 0), Field(S, 1), Field(S, 2)};
                    // Each pixel is subtracted on its own here, with no borrow passed between
                    // neighbours as in ExpectedBlit's pairs.
                    D = PackedSubRef16(D, a);
                } else if (s.mmx) {
                    u32 r = 0;
                    for (int i = 0; i < 32; i += 8) {
                        r |= u32(std::max(0, int((D >> i) & 255) - int((S >> i) & 255))) << i;
                    }
                    D = r;
                } else {
                    int a[3] = {int(S & 255), int((S >> 8) & 255), int((S >> 16) & 255)};
                    D = PackedSubRef32(D, a);
                }
                continue;
            }
            int f = -1;
            if (s.blend) {
                f = MemImgDrawState.factorTable[blend->pixels[static_cast<std::ptrdiff_t>(sy) * blend->base->pitch + sx]];
            }
            // The result can be ignored, since a skipped pixel leaves D at the copied destination
            // value.
            TexturedPixelRef(s, mode, true, S, A, probe, K, f, D);
        }
    }
    return out;
}

}  // namespace memimg_test
