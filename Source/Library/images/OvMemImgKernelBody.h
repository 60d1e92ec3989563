// The kernel loops of the unscaled blit, one per combination of mode, source
// kind, blend image, bright colour and transparency, for 32-bit and RGB565
// destinations. Compiled once for every processor and once more for AVX2, each
// build in a namespace of its own (OV_KERNEL_NS) so the two never mix. Plain
// lane arithmetic on purpose: the compiler vectorises these loops at -O3.
//
// The general loops of each mode are most of the compiler's work; they are
// built in sources of their own, a group of modes each (made by the build,
// with OV_KERNEL_MODE_GROUP defined), so that a build spreads them over the
// cores. The dispatcher source defines OV_KERNEL_ROWS32 and OV_KERNEL_ROWS16,
// the names of its two entry points.
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "OvMemImg.h"
#include "OvMemImgKernel.h"
#include "OvMemImgPixel.h"

namespace ovkit::OV_KERNEL_NS {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;

// The source kinds as template arguments: palette indexes, pixels in the destination's own format,
// or 4-byte pixels that carry an alpha.
constexpr int PAL = MEMIMG_SOURCE_PALETTE;
constexpr int DIRECT = MEMIMG_SOURCE_DIRECT;
constexpr int ALPHA = MEMIMG_SOURCE_ALPHA;

inline u32 Min(u32 a, u32 b) { return a < b ? a : b; }

// Convex mix of two channel values with weight w of 2^n on s.
template <int N>
inline u32 Mix(u32 d, u32 s, u32 w)
{
    // A weight of 0 gives d and 2^N gives s; larger weights are not allowed. With N 8, d 100, s
    // 200 and w 64 the result is (19200 + 12800) >> 8, or 125. Even at N 24 the sum is at most 255
    // * 2^24, which fits 32 bits.
    return (d * ((1u << N) - w) + s * w) >> N;
}

// The same mix for the three colour bytes of two words at once (n = 8 only:
// every 16-bit field stays below 2^16). The fourth byte of d is kept.
inline u32 MixWord8(u32 d, u32 s, u32 w)
{
    u32 inv = 256 - w;
    // Blue and red share one multiply since 16 bits separate them. The mask after the shift
    // removes the fraction bits of red that slide down into the gap above blue.
    u32 rb = (((d & 0xFF00FFu) * inv + (s & 0xFF00FFu) * w) >> 8) & 0xFF00FFu;
    u32 g = (((d & 0xFF00u) * inv + (s & 0xFF00u) * w) >> 8) & 0xFF00u;
    return (d & 0xFF000000u) | rb | g;
}

inline u32 SatAddBytes(u32 d, u32 s)
{
    // Each byte saturates by itself, the fourth included: 200 + 100 gives 255 and nothing carries
    // into its neighbour.
    u32 r = 0;
    for (int i = 0; i < 32; i += 8) {
        r |= Min(((d >> i) & 255u) + ((s >> i) & 255u), 255u) << i;
    }
    return r;
}

inline u32 SatSubBytes(u32 d, u32 s)
{
    u32 r = 0;
    for (int i = 0; i < 32; i += 8) {
        u32 a = (d >> i) & 255u;
        u32 b = (s >> i) & 255u;
        r |= (a > b ? a - b : 0u) << i;
    }
    return r;
}

// The inputs that stay the same for every pixel of a call, copied out of the job. The bright
// values are in the order blue, green, red, and factor turns a blend image byte into a weight.
struct Params {
    u32 p;
    u32 br0, br1, br2;
    u32 key;
    u8 const* factor;
    void const* palette;
};

// Modes 0 and 4 ignore the parameter. The pixel kernels count their weights with this, so a mode's
// weight and its shift must both follow it.
constexpr bool UsesParam(int mode) { return mode == 1 || mode == 2 || mode == 3 || mode == 10 || mode == 11; }

// One 32-bit pixel of the general kernels. AK: the alpha kernel (A is a factor).
template <int Mode, bool F, bool B, bool AK>
inline u32 Pixel32(u32 S, u32 D, u32 f, u32 A, Params const& c)
{
    // The plain copy moves the whole word, fourth byte included; the copies with a weight or a
    // bright colour keep the destination's fourth byte.
    if constexpr (Mode == 0 && !F && !AK && !B) {
        return S;
    } else {
        constexpr bool useP = UsesParam(Mode);
        // Every weight in the product W is scaled by 256, so each adds 8 to the shift. A blend
        // factor of 128 with a parameter of 128 gives W 16384 and n 16, a quarter.
        constexpr int n = 8 * ((F ? 1 : 0) + (AK ? 1 : 0) + (useP ? 1 : 0));
        u32 W = (F ? f : 1u) * (AK ? A : 1u) * (useP ? c.p : 1u);
        u32 s0 = S & 255u, s1 = (S >> 8) & 255u, s2 = (S >> 16) & 255u;
        u32 d0 = D & 255u, d1 = (D >> 8) & 255u, d2 = (D >> 16) & 255u;
        // The inversion comes before the bright colour, so the bright colour scales the inverted
        // channel.
        if constexpr (Mode == 10) {
            s0 = 255u - s0;
            s1 = 255u - s1;
            s2 = 255u - s2;
        }
        if constexpr (B) {
            s0 = Div255(s0 * c.br0);
            s1 = Div255(s1 * c.br1);
            s2 = Div255(s2 * c.br2);
        }
        if constexpr (Mode == 2 || Mode == 3) {
            u32 a0, a1, a2;
            // The parameter alone divides by 255, but once a blend factor or an alpha takes part,
            // all weights go into one shift. With three weights the product reaches 255^4, which
            // is 4228250625 and still fits 32 bits.
            if constexpr (!F && !AK) {
                a0 = Div255(s0 * c.p);
                a1 = Div255(s1 * c.p);
                a2 = Div255(s2 * c.p);
            } else {
                a0 = (s0 * W) >> n;
                a1 = (s1 * W) >> n;
                a2 = (s2 * W) >> n;
            }
            u32 term = a0 | (a1 << 8) | (a2 << 16);
            return Mode == 2 ? PackedAdd32(D, term) : PackedSub32(D, term);
        } else if constexpr (Mode == 4) {
            // The product of source and destination replaces the colour instead of being mixed in.
            // 128 times 128 gives 64, and a weight of 0 gives black, not the old pixel.
            return (D & 0xFF000000u) | ((s0 * d0 * W) >> (n + 8)) | (((s1 * d1 * W) >> (n + 8)) << 8) |
                   (((s2 * d2 * W) >> (n + 8)) << 16);
        } else if constexpr (Mode == 0 && !F && !AK) {
            return (D & 0xFF000000u) | s0 | (s1 << 8) | (s2 << 16);
        } else {
            // Mode 11 first multiplies the source by the destination, then mixes that product in
            // by weight like the other mixing modes.
            if constexpr (Mode == 11) {
                s0 = (s0 * d0) >> 8;
                s1 = (s1 * d1) >> 8;
                s2 = (s2 * d2) >> 8;
            }
            // A single weight can use the two-channels-at-once mix, with the same values as
            // Mix<8>.
            if constexpr (n == 8) {
                return MixWord8(D, s0 | (s1 << 8) | (s2 << 16), W);
            } else {
                return (D & 0xFF000000u) | Mix<n>(d0, s0, W) | (Mix<n>(d1, s1, W) << 8) | (Mix<n>(d2, s2, W) << 16);
            }
        }
    }
}

// One RGB565 pixel of the general kernels; fields stay at their own widths.
template <int Mode, bool F, bool B, bool AK>
inline u32 Pixel16(u32 S, u32 D, u32 f, u32 A, Params const& c)
{
    if constexpr (Mode == 0 && !F && !AK && !B) {
        return S;
    } else {
        u32 s0 = S & 31u, s1 = (S >> 5) & 63u, s2 = (S >> 11) & 31u;
        u32 d0 = D & 31u, d1 = (D >> 5) & 63u, d2 = (D >> 11) & 31u;
        if constexpr (Mode == 10) {
            s0 = 31u - s0;
            s1 = 63u - s1;
            s2 = 31u - s2;
        }
        if constexpr (Mode == 2 || Mode == 3) {
            u32 x0, x1, x2;
            // The order shows in the rounding. For a field of 31, alpha 255 and bright 128, alpha
            // first gives 30 and then 15, while bright first would give 15 and then 14.
            if constexpr (AK && !F) {
                // The alpha comes before the bright colour here.
                x0 = (s0 * A) >> 8;
                x1 = (s1 * A) >> 8;
                x2 = (s2 * A) >> 8;
                if constexpr (B) {
                    x0 = Div255(x0 * c.br0);
                    x1 = Div255(x1 * c.br1);
                    x2 = Div255(x2 * c.br2);
                }
            } else {
                if constexpr (B) {
                    s0 = Div255(s0 * c.br0);
                    s1 = Div255(s1 * c.br1);
                    s2 = Div255(s2 * c.br2);
                }
                if constexpr (F && AK) {
                    x0 = (s0 * A * f) >> 16;
                    x1 = (s1 * A * f) >> 16;
                    x2 = (s2 * A * f) >> 16;
                } else if constexpr (F) {
                    x0 = (s0 * f) >> 8;
                    x1 = (s1 * f) >> 8;
                    x2 = (s2 * f) >> 8;
                } else {
                    x0 = s0;
                    x1 = s1;
                    x2 = s2;
                }
            }
            // The parameter comes last here, as its own division by 255 after the other weights
            // have been rounded. Each result still fits its field, so the three can be joined by
            // or.
            u32 term = Div255(x0 * c.p) | (Div255(x1 * c.p) << 5) | (Div255(x2 * c.p) << 11);
            return Mode == 2 ? PackedAdd16(D, term) : PackedSub16(D, term);
        } else {
            if constexpr (B) {
                s0 = Div255(s0 * c.br0);
                s1 = Div255(s1 * c.br1);
                s2 = Div255(s2 * c.br2);
            }
            constexpr bool useP = UsesParam(Mode);
            constexpr int n = 8 * ((F ? 1 : 0) + (AK ? 1 : 0) + (useP ? 1 : 0));
            u32 W = (F ? f : 1u) * (AK ? A : 1u) * (useP ? c.p : 1u);
            u32 r0, r1, r2;
            if constexpr (Mode == 4) {
                // The extra shift is the width of the field: 5 for blue and red, 6 for green. Two
                // full blue fields give 961 >> 5, which is 30.
                r0 = (s0 * d0 * W) >> (5 + n);
                r1 = (s1 * d1 * W) >> (6 + n);
                r2 = (s2 * d2 * W) >> (5 + n);
            } else if constexpr (Mode == 0) {
                if constexpr (!F && !AK) {
                    r0 = s0;
                    r1 = s1;
                    r2 = s2;
                } else {
                    r0 = Mix<n>(d0, s0, W);
                    r1 = Mix<n>(d1, s1, W);
                    r2 = Mix<n>(d2, s2, W);
                }
            } else {
                u32 t0 = s0, t1 = s1, t2 = s2;
                if constexpr (Mode == 11) {
                    t0 = (s0 * d0) >> 5;
                    t1 = (s1 * d1) >> 6;
                    t2 = (s2 * d2) >> 5;
                }
                if constexpr (!F && !AK) {
                    // The subtraction is unsigned and wraps when the destination is larger; the
                    // cast to int brings back the negative difference that SignedScale needs.
                    r0 = static_cast<u32>(static_cast<int>(d0) + SignedScale(c.p, static_cast<int>(t0 - d0)));
                    r1 = static_cast<u32>(static_cast<int>(d1) + SignedScale(c.p, static_cast<int>(t1 - d1)));
                    r2 = static_cast<u32>(static_cast<int>(d2) + SignedScale(c.p, static_cast<int>(t2 - d2)));
                } else {
                    r0 = Mix<n>(d0, t0, W);
                    r2 = Mix<n>(d2, t2, W);
                    // Halving the 12-bit green product leaves it 32 times a field, so the
                    // destination is multiplied by 32 to match, and the final shift is 16 + 5.
                    if constexpr (Mode == 11 && AK && !F && !B) {
                        // This kernel keeps five more bits of the green product.
                        r1 = (((s1 * d1) >> 1) * W + 32u * d1 * (65536u - W)) >> 21;
                    } else {
                        r1 = Mix<n>(d1, t1, W);
                    }
                }
            }
            return r0 | (r1 << 5) | (r2 << 11);
        }
    }
}

template <int Depth, int Mode, bool F, bool B, bool AK>
inline u32 Pixel(u32 S, u32 D, u32 f, u32 A, Params const& c)
{
    if constexpr (Depth == 32) {
        return Pixel32<Mode, F, B, AK>(S, D, f, A, c);
    } else {
        return Pixel16<Mode, F, B, AK>(S, D, f, A, c);
    }
}

// The source word (in the destination's pixel format), its alpha, and the
// value the transparent colour is compared with.
template <int Depth, int Kind>
inline void FetchSource(u8 const* src, int x, Params const& c, u32& S, u32& A, u32& probe)
{
    // A palettised source is compared by its index, not by its colour, so two entries of equal
    // colour stay distinct. The palette already holds pixels in the destination's format.
    if constexpr (Kind == PAL) {
        u32 index = src[x];
        if constexpr (Depth == 32) {
            S = static_cast<u32 const*>(c.palette)[index];
        } else {
            S = static_cast<u16 const*>(c.palette)[index];
        }
        probe = index;
        A = 0;
    } else if constexpr (Kind == DIRECT) {
        S = Depth == 32 ? LoadPixel32(src + 4 * x) : LoadPixel16(src + 2 * x);
        probe = S;
        A = 0;
    } else {
        u32 word = LoadPixel32(src + 4 * x);
        if constexpr (Depth == 32) {
            S = word;
            A = word >> 24;
        } else {
            // At this depth the colour is the low half of a 4-byte pixel and the alpha is the byte
            // above it: 0x0080F800 is the word 0xF800 with alpha 128.
            S = word & 0xFFFFu;
            A = (word >> 16) & 255u;
        }
        probe = S;
    }
}

template <int Depth>
inline u32 LoadDest(u8 const* p, int x)
{
    return Depth == 32 ? LoadPixel32(p + 4 * x) : LoadPixel16(p + 2 * x);
}

template <int Depth>
inline void StoreDest(u8* p, int x, u32 v)
{
    if constexpr (Depth == 32) {
        StorePixel32(p + 4 * x, v);
    } else {
        StorePixel16(p + 2 * x, v);
    }
}

// The transparent colour as a loop compares it: the copies and the fast paths
// look at the low byte of a palettised source's key, and the RGB565 ones at the
// low 16 bits of a direct source's key.
template <int Depth, int Kind>
inline u32 LoopKey(u32 key, bool narrow)
{
    // The width matters for a key such as 0x1FF on a palettised source: narrowed it matches index
    // 0xFF, at full width it matches no index at all.
    if (!narrow) {
        return key;
    }
    if constexpr (Kind == PAL) {
        return key & 0xFFu;
    } else if constexpr (Depth == 16) {
        return key & 0xFFFFu;
    } else {
        return key;
    }
}

#if defined(__SSE2__)
// 32-bit alpha pixels weighted by their alpha over the destination: each
// colour byte (d (256 - a) + s a) >> 8, the fourth byte kept; with the flag an
// alpha of 255 copies the whole word (and 0 leaves the pixel, as a weight of 0
// does). Returns the pixels done.
template <bool Flag>
inline int AlphaWeightRow(u8* dst, u8 const* src, int w)
{
    // The widest loop goes first and each narrower one takes what is left. With AVX2 a row of 15
    // pixels is done as 8 and 4, and the caller's scalar loop finishes the last 3.
    int x = 0;
#if defined(__AVX2__)
    {
        __m256i const zero = _mm256_setzero_si256();
        __m256i const full = _mm256_set1_epi16(256);
        __m256i const top = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
        // The alpha word of each pixel into all four of its 16-bit lanes.
        __m256i const spread = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, 6, 7, 6, 7, 6, 7,
                                                6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
        auto half = [&](__m256i s, __m256i d) {
            __m256i a = _mm256_shuffle_epi8(s, spread);
            __m256i inv = _mm256_sub_epi16(full, a);
            // The two weights add up to 256, so the sum is at most 255 * 256 = 65280 and fits an
            // unsigned 16-bit lane.
            return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(d, inv), _mm256_mullo_epi16(s, a)), 8);
        };
        for (; x + 8 <= w; x += 8) {
            __m256i const S = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(src + 4 * x));
            __m256i const D = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(dst + 4 * x));
            __m256i lo = half(_mm256_unpacklo_epi8(S, zero), _mm256_unpacklo_epi8(D, zero));
            __m256i hi = half(_mm256_unpackhi_epi8(S, zero), _mm256_unpackhi_epi8(D, zero));
            // Unpacking and packing both work within 128-bit halves, so the pixels come back in
            // order. The blend then restores the destination's fourth byte.
            __m256i out = _mm256_blendv_epi8(_mm256_packus_epi16(lo, hi), D, top);
            if constexpr (Flag) {
                // A weight of 255 out of 256 would turn a source of 255 over 0 into 254. Opaque
                // pixels are therefore taken from the source unweighted.
                out = _mm256_blendv_epi8(out, S, _mm256_cmpeq_epi32(_mm256_and_si256(S, top), top));
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * x), out);
        }
    }
#endif
    __m128i const zero = _mm_setzero_si128();
    __m128i const top = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    auto half = [&](__m128i s, __m128i d) {
        __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
        __m128i inv = _mm_sub_epi16(_mm_set1_epi16(256), a);
        return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(d, inv), _mm_mullo_epi16(s, a)), 8);
    };
    for (; x + 4 <= w; x += 4) {
        __m128i const S = _mm_loadu_si128(reinterpret_cast<__m128i const*>(src + 4 * x));
        __m128i const D = _mm_loadu_si128(reinterpret_cast<__m128i const*>(dst + 4 * x));
        __m128i lo = half(_mm_unpacklo_epi8(S, zero), _mm_unpacklo_epi8(D, zero));
        __m128i hi = half(_mm_unpackhi_epi8(S, zero), _mm_unpackhi_epi8(D, zero));
        // SSE2 has no byte blend, so the destination's fourth byte is merged in with masks.
        __m128i out = _mm_or_si128(_mm_andnot_si128(top, _mm_packus_epi16(lo, hi)), _mm_and_si128(top, D));
        if constexpr (Flag) {
            __m128i whole = _mm_cmpeq_epi32(_mm_and_si128(S, top), top);
            out = _mm_or_si128(_mm_and_si128(whole, S), _mm_andnot_si128(whole, out));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * x), out);
    }
    return x;
}
#endif

#if defined(__AVX2__)
// Eight 32-bit alpha pixels at a time in modes 1, 2 and 3 (and 0 with a bright
// colour), without a blend image: the general kernels' arithmetic in 16-bit
// lanes, every product kept whole. A weight of up to 255 x 255 times a channel
// passes 16 bits: its high half comes from the unsigned high multiply, and the
// mix (d (65536 - W) + s W) >> 16 is d + hi(s W) - hi(d W), less one where the
// low half of s W is below that of d W. With the flag, eight pixels of alpha 0
// are passed at once. Returns the pixels done.
template <int Mode, bool B, bool Flag>
inline int AlphaModeRow(u8* dst, u8 const* src, int w, Params const& c)
{
    __m256i const zero = _mm256_setzero_si256();
    __m256i const top = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    __m256i const one = _mm256_set1_epi16(1);
    __m256i const full = _mm256_set1_epi16(256);
    // AVX2 compares 16-bit lanes as signed numbers. Flipping the top bit of both sides makes that
    // an unsigned comparison.
    __m256i const sign = _mm256_set1_epi16(static_cast<short>(0x8000));
    __m256i const p = _mm256_set1_epi16(static_cast<short>(c.p));
    __m256i const bright = _mm256_setr_epi16(
        static_cast<short>(c.br0), static_cast<short>(c.br1), static_cast<short>(c.br2), 0, static_cast<short>(c.br0),
        static_cast<short>(c.br1), static_cast<short>(c.br2), 0, static_cast<short>(c.br0), static_cast<short>(c.br1),
        static_cast<short>(c.br2), 0, static_cast<short>(c.br0), static_cast<short>(c.br1), static_cast<short>(c.br2), 0);
    // The alpha word of each pixel into all four of its 16-bit lanes.
    __m256i const spread = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, 6, 7, 6, 7, 6, 7, 6,
                                            7, 14, 15, 14, 15, 14, 15, 14, 15);
    auto div255 = [&](__m256i x) {
        // This equals x / 255 at the top of the range: 65025 + 1 + 254 is 65280, and shifted by 8
        // that is 255. The sum stays within 16 bits.
        return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(x, one), _mm256_srli_epi16(x, 8)), 8);
    };
    // Channels of four pixels: the opaque (o) and the alpha-weighted (a) results.
    auto half = [&](__m256i s, __m256i d, __m256i& o, __m256i& a) {
        // The alpha must be read before the bright colour is applied, because the fourth bright
        // lane is 0 and wipes it out of s.
        __m256i const alpha = _mm256_shuffle_epi8(s, spread);
        if constexpr (B) {
            s = div255(_mm256_mullo_epi16(s, bright));
        }
        if constexpr (Mode == 0) {
            o = s;
            a = _mm256_srli_epi16(
                _mm256_add_epi16(_mm256_mullo_epi16(d, _mm256_sub_epi16(full, alpha)), _mm256_mullo_epi16(s, alpha)),
                8);
        } else {
            __m256i const weight = _mm256_mullo_epi16(alpha, p);
            if constexpr (Mode == 1) {
                o = _mm256_srli_epi16(
                    _mm256_add_epi16(_mm256_mullo_epi16(d, _mm256_sub_epi16(full, p)), _mm256_mullo_epi16(s, p)), 8);
                // The comparison yields -1 where the low halves borrow. For d 3, s 5 and weight
                // 16384 the products are 81920 and 49152, with high halves 1 and 0 and low halves
                // 16384 and 49152. The result is 3 + 1 - 0 - 1 = 3, the floor of 3.5.
                __m256i const below = _mm256_cmpgt_epi16(_mm256_xor_si256(_mm256_mullo_epi16(d, weight), sign),
                                                         _mm256_xor_si256(_mm256_mullo_epi16(s, weight), sign));
                a = _mm256_add_epi16(_mm256_sub_epi16(_mm256_add_epi16(d, _mm256_mulhi_epu16(s, weight)),
                                                      _mm256_mulhi_epu16(d, weight)),
                                     below);
            } else {
                // The opaque result divides by 255, while the weighted one takes the high half, a
                // shift by 16. These are the two roundings of Pixel32 without and with an alpha.
                o = div255(_mm256_mullo_epi16(s, p));
                a = _mm256_mulhi_epu16(s, weight);
            }
        }
    };
    // The packed colour bytes over the destination word.
    auto word = [&](__m256i colour, __m256i D) {
        colour = _mm256_andnot_si256(top, colour);
        if constexpr (Mode == 0 || Mode == 1) {
            return _mm256_or_si256(_mm256_and_si256(D, top), colour);
        } else if constexpr (Mode == 2) {
            // The lowest bits of green and red are cleared so that a carry from the byte below
            // shows there. Blue 200 + 100 is 0x12C: the carry 0x100 minus 0x001 is 0xFF, which
            // fills blue. The cleared bits are then put back by or. The destination's fourth byte
            // is not carried over.
            __m256i const keep = _mm256_set1_epi32(0x00FEFEFF);
            __m256i const carries = _mm256_set1_epi32(0x01010100);
            __m256i const t = _mm256_add_epi32(_mm256_and_si256(D, keep), _mm256_and_si256(colour, keep));
            __m256i const k = _mm256_and_si256(t, carries);
            __m256i const lows = _mm256_and_si256(_mm256_or_si256(D, colour), _mm256_set1_epi32(0x00010100));
            return _mm256_or_si256(_mm256_or_si256(_mm256_sub_epi32(k, _mm256_srli_epi32(k, 8)), lows), t);
        } else {
            // A guard bit above each colour byte is set in the destination and survives if the
            // byte did not borrow. 80 - 50 leaves 0x11E, whose guard turns into the mask 0xFF and
            // keeps 30; 50 - 80 leaves 0xE2 without a guard, so the byte becomes 0. The fourth
            // byte ends as 0.
            __m256i const borrows = _mm256_set1_epi32(0x01010100);
            __m256i const t = _mm256_sub_epi32(_mm256_or_si256(D, borrows),
                                               _mm256_and_si256(colour, _mm256_set1_epi32(static_cast<int>(0xFEFEFEFFu))));
            __m256i const k = _mm256_and_si256(t, borrows);
            return _mm256_and_si256(_mm256_sub_epi32(k, _mm256_srli_epi32(k, 8)), t);
        }
    };
    int x = 0;
    for (; x + 8 <= w; x += 8) {
        __m256i const S = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(src + 4 * x));
        __m256i const alphaTop = _mm256_and_si256(S, top);
        __m256i const clear = _mm256_cmpeq_epi32(alphaTop, zero);
        if (Flag && _mm256_movemask_epi8(clear) == -1) {
            continue;
        }
        __m256i const D = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(dst + 4 * x));
        __m256i oLo, aLo, oHi, aHi;
        half(_mm256_unpacklo_epi8(S, zero), _mm256_unpacklo_epi8(D, zero), oLo, aLo);
        half(_mm256_unpackhi_epi8(S, zero), _mm256_unpackhi_epi8(D, zero), oHi, aHi);
        __m256i out = word(_mm256_packus_epi16(aLo, aHi), D);
        // Alpha 255 takes the opaque result and alpha 0 keeps the destination. Without the flag
        // every pixel takes the weighted result, whatever its alpha.
        if constexpr (Flag) {
            __m256i const opaque = word(_mm256_packus_epi16(oLo, oHi), D);
            out = _mm256_blendv_epi8(out, opaque, _mm256_cmpeq_epi32(alphaTop, top));
            out = _mm256_blendv_epi8(out, D, clear);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * x), out);
    }
    return x;
}
#endif

// The rows the alpha pixels' vector loops above take: those of 32-bit
// destinations without a blend image, in modes 0 to 3.
template <int Depth, int Mode, int Kind, bool F, bool B>
constexpr bool AlphaVectorRow()
{
    return Depth == 32 && Kind == ALPHA && !F && Mode >= 0 && Mode <= 3;
}

// The pixels of such a row done by a vector loop (0 where none applies).
template <int Mode, bool B, bool Flag>
inline int AlphaRowVector(u8* dst, u8 const* src, int w, Params const& c)
{
#if defined(__AVX2__)
    // The plain alpha blend has a loop for both instruction sets, the other modes only for AVX2.
    // Elsewhere 0 is returned and the scalar loop does the whole row.
    if constexpr (Mode == 0 && !B) {
        return AlphaWeightRow<Flag>(dst, src, w);
    } else {
        return AlphaModeRow<Mode, B, Flag>(dst, src, w, c);
    }
#elif defined(__SSE2__)
    if constexpr (Mode == 0 && !B) {
        return AlphaWeightRow<Flag>(dst, src, w);
    }
#endif
    (void)dst, (void)src, (void)w, (void)c;
    return 0;
}

// One row on the per-pixel path.
template <int Depth, int Mode, int Kind, bool F, bool B, bool Flag>
void RowPerPixel(u8* dst, u8 const* src, u8 const* blend, int w, Params const& c)
{
    constexpr bool copyLoop = Mode == 0 && !F && !B;
    u32 const key = LoopKey<Depth, Kind>(c.key, copyLoop);
    int x = 0;
    // A plain copy without the flag is kept out, since it moves whole words and the vector loop
    // would weight them by their alpha. The scalar loop goes on from the x returned here.
    if constexpr (AlphaVectorRow<Depth, Mode, Kind, F, B>() && (Flag || !copyLoop)) {
        x = AlphaRowVector<Mode, B, Flag>(dst, src, w, c);
    }
    for (; x < w; ++x) {
        u32 S, A, probe;
        FetchSource<Depth, Kind>(src, x, c, S, A, probe);
        // The blend row is read only when the kernel is built for a blend image, as the pointer is
        // null otherwise.
        u32 f = F ? c.factor[blend[x]] : 0u;
        u32 D = LoadDest<Depth>(dst, x);
        u32 r;
        if constexpr (Kind != ALPHA) {
            // The result is computed before the key is tested, so the loop selects between two
            // values instead of branching around the work.
            u32 o = Pixel<Depth, Mode, F, B, false>(S, D, f, 0, c);
            r = (Flag && probe == key) ? D : o;
        } else if constexpr (!Flag) {
            // Without the flag every pixel takes the alpha kernel, but the plain
            // copy moves the whole word.
            r = copyLoop ? S : Pixel<Depth, Mode, F, B, true>(S, D, f, A, c);
        } else {
            u32 o = Pixel<Depth, Mode, F, B, false>(S, D, f, 0, c);
            u32 a = Pixel<Depth, Mode, F, B, true>(S, D, f, A, c);
            constexpr bool zeroBlends = Mode == 4 || Mode == 10 || Mode == 11;
            // Opaque pixels use the kernel without alpha, because 255 is not a full weight out of
            // 256. An alpha of 0 keeps the destination in modes 0 to 3; in mode 4 it goes through
            // the kernel and gives black.
            r = A == 255u ? o : ((A == 0u && !zeroBlends) ? D : a);
        }
        StoreDest<Depth>(dst, x, r);
    }
}

// A run of pixels of one class on the run-table path.
template <int Depth, int Mode, int Kind, bool F, bool B, bool AK>
void Span(u8* dst, u8 const* src, u8 const* blend, int n, Params const& c)
{
    // Neither the key nor the alpha limits are tested here, since the run table has already sorted
    // the pixels into classes.
    for (int x = 0; x < n; ++x) {
        u32 S, A, probe;
        FetchSource<Depth, Kind>(src, x, c, S, A, probe);
        u32 f = F ? c.factor[blend[x]] : 0u;
        u32 D = LoadDest<Depth>(dst, x);
        StoreDest<Depth>(dst, x, Pixel<Depth, Mode, F, B, AK>(S, D, f, A, c));
    }
}

template <int Depth, int Kind>
constexpr int SourceBytes()
{
    // An alpha source takes 4 bytes a pixel even for an RGB565 destination, so its step differs
    // from the destination's there.
    return Kind == PAL ? 1 : ((Kind == ALPHA || Depth == 32) ? 4 : 2);
}

template <int Depth, int Mode, int Kind, bool F, bool B>
void RunTableRows(MEMIMG_BLIT_JOB const& job, Params const& c)
{
    // The run table decides how far each row goes, and the job's width is not consulted, so the
    // table must have been made for exactly these rows and columns. The code pointer runs on from
    // row to row and is not reset.
    constexpr int sb = SourceBytes<Depth, Kind>();
    constexpr int db = Depth / 8;
    u8* dst = job.dest;
    u8 const* src = job.source;
    u8 const* blend = job.blend;
    u8 const* code = job.runTable;
    for (int y = 0; y < job.height; ++y) {
        u8* d = dst;
        u8 const* s = src;
        u8 const* b = blend;
        for (;;) {
            u32 op = *code++;
            // The top two bits give the class and the low six the length less one: 0x45 is class 1
            // for 6 pixels, 0x83 is class 2 for 4. Any code from 0xC0 up ends the row. Runs over
            // 64 pixels need several codes.
            if (op >= 0xC0u) {
                break;
            }
            int n = static_cast<int>(op & 63u) + 1;
            u32 kind = op >> 6;
            // Class 2 means weighting by alpha, which only alpha sources have; for the others it
            // is drawn like class 1.
            if (kind == 1 || (kind == 2 && Kind != ALPHA)) {
                Span<Depth, Mode, Kind, F, B, false>(d, s, b, n, c);
            } else if (kind == 2) {
                Span<Depth, Mode, Kind, F, B, true>(d, s, b, n, c);
            }
            // The pointers move for class 0 as well, which is how a skipped run leaves the
            // destination as it is.
            d += n * db;
            s += n * sb;
            if (F) {
                b += n;
            }
        }
        dst += job.destPitch;
        src += job.sourcePitch;
        if (F) {
            blend += job.blendPitch;
        }
    }
}

template <int Depth, int Mode, int Kind, bool F, bool B, bool Flag>
void PerPixelRows(MEMIMG_BLIT_JOB const& job, Params const& c)
{
    u8* dst = job.dest;
    u8 const* src = job.source;
    u8 const* blend = job.blend;
    for (int y = 0; y < job.height; ++y) {
        RowPerPixel<Depth, Mode, Kind, F, B, Flag>(dst, src, blend, job.width, c);
        dst += job.destPitch;
        src += job.sourcePitch;
        if (F) {
            blend += job.blendPitch;
        }
    }
}

// Whole rows of a direct source copied as blocks.
inline void CopyRows(MEMIMG_BLIT_JOB const& job, int bytesPerPixel)
{
    std::size_t bytes = static_cast<std::size_t>(job.width) * static_cast<std::size_t>(bytesPerPixel);
    u8* dst = job.dest;
    u8 const* src = job.source;
    for (int y = 0; y < job.height; ++y) {
        // Within a row memmove tolerates a source that overlaps the destination. Rows are copied
        // in order from the first.
        std::memmove(dst, src, bytes);
        dst += job.destPitch;
        src += job.sourcePitch;
    }
}

// ---- fast paths: no blend image, no bright colour, no per-pixel alpha ----

enum FastOp { HALF32, ADD32, ADD32_MMX, SUB32, SUB32_MMX, HALF16, SIX16 };

template <int Op>
inline u32 FastPixel(u32 S, u32 D, u32 k)
{
    if constexpr (Op == HALF32) {
        // Each channel is halved before the addition, so no sum leaves its byte: two values of 255
        // give 127 + 127 = 254. The mask drops the bit that slides in from the byte above and
        // clears the fourth byte.
        return ((S >> 1) & 0x007F7F7Fu) + ((D >> 1) & 0x007F7F7Fu);
    } else if constexpr (Op == ADD32) {
        // Dropping the lowest bit of green and red leaves room for the carry of the byte below. A
        // carry c becomes c - (c >> 8), eight set bits that saturate that byte.
        u32 t = (D & 0x00FEFEFFu) + (S & 0x00FEFEFFu);
        u32 c = t & 0x01010100u;
        return (c - (c >> 8)) | t;
    } else if constexpr (Op == ADD32_MMX) {
        return SatAddBytes(D, S);
    } else if constexpr (Op == SUB32) {
        return PackedSub32(D, S);
    } else if constexpr (Op == SUB32_MMX) {
        return SatSubBytes(D, S);
    } else if constexpr (Op == HALF16) {
        // The mask removes the bit each field receives from the one above. Two pixels of 0xFFFF
        // average to 0xF7DE.
        return ((S >> 1) & 0x7BEFu) + ((D >> 1) & 0x7BEFu);
    } else {
        // x / 63 for x up to 63 * 63 as a multiply and a shift.
        u32 j = 63u - k;
        // The factor is just over 2^17 / 63: the largest sum, 3969, gives 63 and 3968 gives 62, as
        // an exact division would.
        u32 r0 = ((k * (S & 31u) + j * (D & 31u)) * 2081u) >> 17;
        u32 r1 = ((k * ((S >> 5) & 63u) + j * ((D >> 5) & 63u)) * 2081u) >> 17;
        u32 r2 = ((k * ((S >> 11) & 31u) + j * ((D >> 11) & 31u)) * 2081u) >> 17;
        return r0 | (r1 << 5) | (r2 << 11);
    }
}

#if defined(__SSE2__)
// Saturating add or subtract of every byte, 16 (or 32 with AVX2) at a time.
template <int Op>
inline int SaturateBytes(u8* dst, u8 const* src, int bytes)
{
    // The count is in bytes, not pixels, and so is the returned value; the caller finishes the
    // remainder byte by byte.
    int i = 0;
#if defined(__AVX2__)
    for (; i + 64 <= bytes; i += 64) {
        __m256i a0 = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(dst + i));
        __m256i a1 = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(dst + i + 32));
        __m256i b0 = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(src + i));
        __m256i b1 = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(src + i + 32));
        a0 = Op == ADD32_MMX ? _mm256_adds_epu8(a0, b0) : _mm256_subs_epu8(a0, b0);
        a1 = Op == ADD32_MMX ? _mm256_adds_epu8(a1, b1) : _mm256_subs_epu8(a1, b1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), a0);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 32), a1);
    }
    for (; i + 32 <= bytes; i += 32) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(dst + i));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(src + i));
        a = Op == ADD32_MMX ? _mm256_adds_epu8(a, b) : _mm256_subs_epu8(a, b);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), a);
    }
#endif
    for (; i + 16 <= bytes; i += 16) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<__m128i const*>(dst + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<__m128i const*>(src + i));
        a = Op == ADD32_MMX ? _mm_adds_epu8(a, b) : _mm_subs_epu8(a, b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), a);
    }
    return i;
}

// The six-bit blend of eight RGB565 pixels: each field (k s + (63 - k) d) / 63,
// the division as a multiply by 4162 and a shift by 18 (exact up to 4227).
template <bool Flag>
inline int SixBitPixels(u8* dst, u8 const* src, int width, u32 k, u32 key)
{
    __m128i const kv = _mm_set1_epi16(static_cast<short>(k));
    // The two weights add up to 63, so k must lie in 0 to 63, and a field of 63 gives at most
    // 3969, well inside 16 bits.
    __m128i const jv = _mm_set1_epi16(static_cast<short>(63 - k));
    __m128i const m = _mm_set1_epi16(4162);
    __m128i const low5 = _mm_set1_epi16(31);
    __m128i const low6 = _mm_set1_epi16(63);
    __m128i const keyv = _mm_set1_epi16(static_cast<short>(key));
    auto field = [&](__m128i sf, __m128i df) {
        __m128i x = _mm_add_epi16(_mm_mullo_epi16(sf, kv), _mm_mullo_epi16(df, jv));
        // The high multiply shifts by 16 and the second shift adds 2, making 18. 3969 gives 63 and
        // 3968 gives 62.
        return _mm_srli_epi16(_mm_mulhi_epu16(x, m), 2);
    };
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        __m128i sw = _mm_loadu_si128(reinterpret_cast<__m128i const*>(src + 2 * x));
        __m128i dw = _mm_loadu_si128(reinterpret_cast<__m128i const*>(dst + 2 * x));
        __m128i b = field(_mm_and_si128(sw, low5), _mm_and_si128(dw, low5));
        __m128i g = field(_mm_and_si128(_mm_srli_epi16(sw, 5), low6), _mm_and_si128(_mm_srli_epi16(dw, 5), low6));
        __m128i r = field(_mm_srli_epi16(sw, 11), _mm_srli_epi16(dw, 11));
        __m128i out = _mm_or_si128(_mm_or_si128(b, _mm_slli_epi16(g, 5)), _mm_slli_epi16(r, 11));
        if constexpr (Flag) {
            __m128i keep = _mm_cmpeq_epi16(sw, keyv);
            out = _mm_or_si128(_mm_andnot_si128(keep, out), _mm_and_si128(keep, dw));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * x), out);
    }
    return x;
}
#endif

template <int Depth, int Kind, bool Flag, int Op>
void FastRows(MEMIMG_BLIT_JOB const& job, Params const& c)
{
    // The fast loops compare the narrowed key, unlike the general kernels, which narrow it for the
    // plain copy alone.
    u32 const key = LoopKey<Depth, Kind>(c.key, true);
    // The parameter is cut to six bits: 200 becomes 50, a weight of 50 / 63, and 255 becomes 63,
    // the source alone.
    u32 const k = c.p / 4;
    u8* dst = job.dest;
    u8 const* src = job.source;
    for (int y = 0; y < job.height; ++y) {
        // Working on bytes needs a source laid out like the destination and no pixel to leave out.
        // Palettised or keyed sources must go pixel by pixel through FetchSource.
        if constexpr ((Op == ADD32_MMX || Op == SUB32_MMX) && Kind == DIRECT && !Flag) {
            // All four bytes saturate on their own.
            int bytes = job.width * 4;
            int i = 0;
#if defined(__SSE2__)
            i = SaturateBytes<Op>(dst, src, bytes);
#endif
            for (; i < bytes; ++i) {
                u32 a = dst[i];
                u32 b = src[i];
                dst[i] = static_cast<u8>(Op == ADD32_MMX ? Min(a + b, 255u) : (a > b ? a - b : 0u));
            }
        } else {
            int x = 0;
#if defined(__SSE2__)
            if constexpr (Op == SIX16 && Kind == DIRECT) {
                x = SixBitPixels<Flag>(dst, src, job.width, k, key);
            }
#endif
            for (; x < job.width; ++x) {
                u32 S, A, probe;
                FetchSource<Depth, Kind>(src, x, c, S, A, probe);
                u32 D = LoadDest<Depth>(dst, x);
                u32 r = FastPixel<Op>(S, D, k);
                StoreDest<Depth>(dst, x, (Flag && probe == key) ? D : r);
            }
        }
        dst += job.destPitch;
        src += job.sourcePitch;
    }
}

// RGB565 full add and full subtract work on two pixels in one word, from the
// first drawn pixel of each row; a pixel without a drawn partner goes alone.
inline u32 FullAdd16Pair(u32 d, u32 s)
{
    // The mask clears the lowest bit of every field but the first blue, and the carries land
    // there. Blue 20 + 20 is 0x28, its carry 0x20 turns into 0x1F, and blue saturates at 31. The
    // last red field carries out of the word, so the sum is taken in 64 bits. The second pixel
    // loses its lowest blue bit, so a pixel can differ between a pair and alone.
    u64 wide = static_cast<u64>(d & 0xF7DEF7DFu) + static_cast<u64>(s & 0xF7DEF7DFu);
    u32 carry = static_cast<u32>(wide >> 32);
    u32 t = static_cast<u32>(wide);
    u32 c = t & 0x08210820u;
    return (c - ((c >> 5) | (carry << 27))) | t;
}

inline u32 FullSub16Pair(u32 d, u32 s)
{
    // Guard bits are set in the cleared positions. Blue 20 - 10 leaves 0x2A, whose guard 0x20
    // gives the mask 0x1F and keeps 10; blue 10 - 20 leaves 0x16 without a guard and becomes 0.
    // The last red field has no bit above it, so its borrow is found by comparing the whole words.
    u32 minuend = d | 0x08210820u;
    u32 subtrahend = s & 0xF7DEF7DFu;
    u32 borrow = minuend < subtrahend ? 1u : 0u;
    u32 t = minuend - subtrahend;
    u32 c = t & 0x08210820u;
    return t & ((c - (c >> 5)) | (borrow == 0 ? 0xF8000000u : 0u));
}

template <bool Add>
inline u32 FullAlone16(u32 d, u32 s)
{
    // The lone add is the pair add with an empty second half; the mask drops what red carries into
    // that half.
    return Add ? (FullAdd16Pair(d, s) & 0xFFFFu) : PackedSub16(d, s);
}

template <int Kind, bool Flag, bool Add>
void PairRows16(MEMIMG_BLIT_JOB const& job, Params const& c)
{
    u32 const key = LoopKey<16, Kind>(c.key, true);
    u8* dst = job.dest;
    u8 const* src = job.source;
    int const w = job.width;
    for (int y = 0; y < job.height; ++y) {
        int x = 0;
        // Pairs are counted from the first column of the row. Since a pixel's low bits can depend
        // on its partner, starting elsewhere would change the result.
        for (; x + 1 < w; x += 2) {
            u32 S0, S1, A, p0, p1;
            FetchSource<16, Kind>(src, x, c, S0, A, p0);
            FetchSource<16, Kind>(src, x + 1, c, S1, A, p1);
            u32 D0 = LoadPixel16(dst + 2 * x);
            u32 D1 = LoadPixel16(dst + 2 * x + 2);
            bool t0 = Flag && p0 == key;
            bool t1 = Flag && p1 == key;
            if (t0 && t1) {
                continue;
            }
            // With one pixel transparent, the other must not take the pair arithmetic, and the
            // transparent one is not written at all.
            if (t0) {
                StorePixel16(dst + 2 * x + 2, FullAlone16<Add>(D1, S1));
            } else if (t1) {
                StorePixel16(dst + 2 * x, FullAlone16<Add>(D0, S0));
            } else {
                // The left pixel goes into the low half, where its blue field keeps all five bits.
                u32 r = Add ? FullAdd16Pair(D0 | (D1 << 16), S0 | (S1 << 16))
                            : FullSub16Pair(D0 | (D1 << 16), S0 | (S1 << 16));
                StorePixel16(dst + 2 * x, r);
                StorePixel16(dst + 2 * x + 2, r >> 16);
            }
        }
        // An odd width leaves one pixel without a partner.
        if (x < w) {
            u32 S, A, probe;
            FetchSource<16, Kind>(src, x, c, S, A, probe);
            if (!(Flag && probe == key)) {
                StorePixel16(dst + 2 * x, FullAlone16<Add>(LoadPixel16(dst + 2 * x), S));
            }
        }
        dst += job.destPitch;
        src += job.sourcePitch;
    }
}

// ---- dispatch ----

template <int Depth, int Mode, int Kind, bool F, bool B>
void DispatchPath(MEMIMG_BLIT_JOB const& job, Params const& c)
{
    // A run table takes precedence over the transparent flag, because it already says which pixels
    // to skip.
    if (job.runTable != nullptr) {
        RunTableRows<Depth, Mode, Kind, F, B>(job, c);
    } else if (job.transparent != 0) {
        PerPixelRows<Depth, Mode, Kind, F, B, true>(job, c);
    } else {
        PerPixelRows<Depth, Mode, Kind, F, B, false>(job, c);
    }
}

template <int Depth, int Mode, int Kind>
void DispatchOptions(MEMIMG_BLIT_JOB const& job, Params const& c)
{
    // From here down each run-time choice becomes a template argument, so the row loops test none
    // of them per pixel.
    bool f = job.blend != nullptr;
    bool b = job.hasBright != 0;
    if (f) {
        b ? DispatchPath<Depth, Mode, Kind, true, true>(job, c) : DispatchPath<Depth, Mode, Kind, true, false>(job, c);
    } else {
        b ? DispatchPath<Depth, Mode, Kind, false, true>(job, c) : DispatchPath<Depth, Mode, Kind, false, false>(job, c);
    }
}

template <int Depth, int Mode>
void DispatchKind(MEMIMG_BLIT_JOB const& job, Params const& c)
{
    switch (job.sourceKind) {
    case PAL:
        DispatchOptions<Depth, Mode, PAL>(job, c);
        break;
    case DIRECT:
        DispatchOptions<Depth, Mode, DIRECT>(job, c);
        break;
    default:
        DispatchOptions<Depth, Mode, ALPHA>(job, c);
        break;
    }
}

inline Params ParamsOf(MEMIMG_BLIT_JOB const& job)
{
    // The order must match the members of Params, as the values are assigned by position.
    return Params{job.param, job.bright[0], job.bright[1], job.bright[2], job.key, job.factor, job.palette};
}

// The general loops of one mode: defined only in the source of its group, so
// that no other source compiles them again.
template <int Depth, int Mode>
void ModeRows(MEMIMG_BLIT_JOB const& job);

}  // namespace ovkit::OV_KERNEL_NS

#if defined(OV_KERNEL_MODE_GROUP)

namespace ovkit::OV_KERNEL_NS {

template <int Depth, int Mode>
void ModeRows(MEMIMG_BLIT_JOB const& job)
{
    // Only the job crosses from the dispatcher into this separately built function, so the
    // parameters are taken from it again.
    DispatchKind<Depth, Mode>(job, ParamsOf(job));
}

}  // namespace ovkit::OV_KERNEL_NS

#else

namespace ovkit::OV_KERNEL_NS {

template <int Depth, int Kind, int Op>
void Fast(MEMIMG_BLIT_JOB const& job, Params const& c)
{
    job.transparent != 0 ? FastRows<Depth, Kind, true, Op>(job, c) : FastRows<Depth, Kind, false, Op>(job, c);
}

template <int Depth, int Op>
void FastKind(MEMIMG_BLIT_JOB const& job, Params const& c)
{
    // TryFast has already turned alpha sources away, so anything that is not palettised here is
    // direct.
    job.sourceKind == PAL ? Fast<Depth, PAL, Op>(job, c) : Fast<Depth, DIRECT, Op>(job, c);
}

template <bool Add>
void Pairs(MEMIMG_BLIT_JOB const& job, Params const& c)
{
    if (job.sourceKind == PAL) {
        job.transparent != 0 ? PairRows16<PAL, true, Add>(job, c) : PairRows16<PAL, false, Add>(job, c);
    } else {
        job.transparent != 0 ? PairRows16<DIRECT, true, Add>(job, c) : PairRows16<DIRECT, false, Add>(job, c);
    }
}

// The fast paths of the per-pixel road; false when none applies.
template <int Depth>
bool TryFast(MEMIMG_BLIT_JOB const& job, Params const& c)
{
    // The fast loops know nothing of runs, blend images, bright colours or alpha, so any of these
    // sends the job to the general kernels.
    if (job.runTable != nullptr || job.blend != nullptr || job.hasBright != 0 || job.sourceKind == ALPHA) {
        return false;
    }
    if constexpr (Depth == 32) {
        if (job.mode == 1 && c.p == 128) {
            FastKind<32, HALF32>(job, c);
        } else if (job.mode == 2 && c.p == 255) {
            // The MMX form saturates the fourth byte like the colours; the other form works on the
            // packed word and does not treat that byte as a channel.
            job.mmx != 0 ? FastKind<32, ADD32_MMX>(job, c) : FastKind<32, ADD32>(job, c);
        } else if (job.mode == 3 && c.p == 255) {
            job.mmx != 0 ? FastKind<32, SUB32_MMX>(job, c) : FastKind<32, SUB32>(job, c);
        } else {
            return false;
        }
    } else {
        // The half blend must be tested before the six-bit one, which would weight 128 as 32 / 63
        // instead of one half. In RGB565 every mode 1 job that gets this far has a fast path; in
        // 32 bits only a parameter of 128 does.
        if (job.mode == 1 && c.p == 128) {
            FastKind<16, HALF16>(job, c);
        } else if (job.mode == 1) {
            FastKind<16, SIX16>(job, c);
        } else if (job.mode == 2 && c.p == 255) {
            Pairs<true>(job, c);
        } else if (job.mode == 3 && c.p == 255) {
            Pairs<false>(job, c);
        } else {
            return false;
        }
    }
    return true;
}

// The order of a job: the block copy if nothing has to be computed, then the fast paths, then the
// general loops of its mode. ModeRows goes on to fix the source kind, the options and the path
// before any row is drawn.
template <int Depth>
void BlitRows(MEMIMG_BLIT_JOB const& job)
{
    Params const c = ParamsOf(job);
    // An alpha source can be copied as blocks only at 32 bits, as its 4-byte pixels do not match a
    // 2-byte destination.
    if (job.mode == 0 && job.blend == nullptr && job.hasBright == 0 && job.runTable == nullptr &&
        job.transparent == 0 && (job.sourceKind == DIRECT || (job.sourceKind == ALPHA && Depth == 32))) {
        CopyRows(job, Depth / 8);
        return;
    }
    if (TryFast<Depth>(job, c)) {
        return;
    }
    // Each mode needs its own call because the loops are templates on it. A mode outside this list
    // draws nothing.
    switch (job.mode) {
    case 0:
        ModeRows<Depth, 0>(job);
        break;
    case 1:
        ModeRows<Depth, 1>(job);
        break;
    case 2:
        ModeRows<Depth, 2>(job);
        break;
    case 3:
        ModeRows<Depth, 3>(job);
        break;
    case 4:
        ModeRows<Depth, 4>(job);
        break;
    case 10:
        ModeRows<Depth, 10>(job);
        break;
    case 11:
        ModeRows<Depth, 11>(job);
        break;
    default:
        break;
    }
}

}  // namespace ovkit::OV_KERNEL_NS

namespace ovkit {

// The including source chooses these names and the namespace, so the plain and the AVX2 build can
// be linked side by side and picked at run time.
void OV_KERNEL_ROWS32(MEMIMG_BLIT_JOB const& job) { OV_KERNEL_NS::BlitRows<32>(job); }
void OV_KERNEL_ROWS16(MEMIMG_BLIT_JOB const& job) { OV_KERNEL_NS::BlitRows<16>(job); }

}  // namespace ovkit

#endif  // OV_KERNEL_MODE_GROUP
