// The loops of the stretched blit and of the textured spans of the triangle
// and the rotated blit: the unscaled blit's pixel kernels with the rules of
// these drawers (every pixel classed alone, the transparent colour compared
// as a whole, alpha sources weighted by their alpha in every mode). Built in
// sources of one depth and mode each (made by the build), in a namespace of
// their own.
#define OV_KERNEL_NS memimg_scaled
#define OV_KERNEL_MODE_GROUP 1
#include "OvMemImgKernelBody.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ovkit::memimg_scaled {

// One source pixel over one destination pixel; false when the pixel is left.
// Stretch: an alpha pixel of alpha 0 is skipped in every mode; the textured
// drawers skip it only where a weight of 0 would not leave the pixel as it is.
template <int Depth, int Mode, int Kind, bool F, bool B, bool Flag, bool Stretch>
inline bool TexturedPixel(u32 S, u32 A, u32 probe, u32 key, u32 f, u32 D, Params const& c, u32& out)
{
    if constexpr (Kind != ALPHA) {
        if (Flag && probe == key) {
            return false;
        }
        out = Pixel<Depth, Mode, F, B, false>(S, D, f, 0, c);
        return true;
    } else if constexpr (!Flag) {
        out = Pixel<Depth, Mode, F, B, true>(S, D, f, A, c);
        return true;
    } else {
        constexpr bool zeroSkips = Stretch || Mode <= 3 || (Mode == 10 && Depth == 16);
        if (zeroSkips && A == 0) {
            return false;
        }
        out = A == 255u ? Pixel<Depth, Mode, F, B, false>(S, D, f, 0, c) : Pixel<Depth, Mode, F, B, true>(S, D, f, A, c);
        return true;
    }
}

// ---- stretched blit ----

// The full subtract (mode 3 at 255 without blend image and bright colour).
template <int Depth, int Sub>
inline u32 FullSubtract(u32 S, u32 D)
{
    if constexpr (Depth == 16) {
        return PackedSub16(D, S);
    } else if constexpr (Sub == 1) {
        return SatSubBytes(D, S);
    } else {
        return PackedSub32(D, S);
    }
}

#if defined(__SSE2__)
// Four 32-bit alpha pixels weighted by their alpha over four destination
// pixels: each colour byte (d (256 - a) + s a) >> 8, the fourth byte kept;
// with the flag an alpha of 255 copies the whole word (and 0 leaves the pixel,
// as a weight of 0 does).
template <bool Flag>
inline void AlphaWeightFour(u8* d, u32 s0, u32 s1, u32 s2, u32 s3)
{
    __m128i const zero = _mm_setzero_si128();
    __m128i const S = _mm_set_epi32(static_cast<int>(s3), static_cast<int>(s2), static_cast<int>(s1), static_cast<int>(s0));
    __m128i const D = _mm_loadu_si128(reinterpret_cast<__m128i const*>(d));
    auto half = [&](__m128i s, __m128i dd) {
        __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
        __m128i inv = _mm_sub_epi16(_mm_set1_epi16(256), a);
        return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(dd, inv), _mm_mullo_epi16(s, a)), 8);
    };
    __m128i lo = half(_mm_unpacklo_epi8(S, zero), _mm_unpacklo_epi8(D, zero));
    __m128i hi = half(_mm_unpackhi_epi8(S, zero), _mm_unpackhi_epi8(D, zero));
    __m128i const top = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    __m128i out = _mm_or_si128(_mm_andnot_si128(top, _mm_packus_epi16(lo, hi)), _mm_and_si128(top, D));
    if constexpr (Flag) {
        __m128i whole = _mm_cmpeq_epi32(_mm_and_si128(S, top), top);
        out = _mm_or_si128(_mm_and_si128(whole, S), _mm_andnot_si128(whole, out));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), out);
}
#endif

template <int Depth, int Mode, int Kind, bool F, bool B, bool Flag, int Sub>
void StretchLoop(MEMIMG_STRETCH_JOB const& job, Params const& c)
{
    constexpr bool plainCopy = Mode == 0 && !F && !B && Kind != ALPHA;
    constexpr bool fast = Sub != 0 || plainCopy;
    // Only the RGB565 plain copy compares the low 16 bits of the key.
    u32 const key = (plainCopy && Depth == 16 && Kind == DIRECT) ? (c.key & 0xFFFFu) : c.key;
    MEMIMG_BLIT_JOB const& j = job.pixels;
    std::int32_t const* const columns = job.columns[fast ? 1 : 0];
    std::int32_t const* const rows = job.rows[fast ? 1 : 0];
    u8* dstRow = j.dest;
    for (int y = 0; y < j.height; ++y, dstRow += j.destPitch) {
        u8 const* const srcRow = j.source + rows[y] * j.sourcePitch;
        u8 const* const blendRow = F ? j.blend + rows[y] * j.blendPitch : nullptr;
        if (plainCopy && !Flag && y > 0 && rows[y] == rows[y - 1]) {
            // A copied row shown again is the row above it.
            std::memcpy(dstRow, dstRow - j.destPitch, static_cast<std::size_t>(j.width) * (Depth / 8));
        } else {
            u8* d = dstRow;
            int x = 0;
#if defined(__SSE2__)
            if constexpr (Depth == 32 && Mode == 0 && Kind == ALPHA && !F && !B) {
                for (; x + 4 <= j.width; x += 4, d += 16) {
                    std::ptrdiff_t const step = job.sourceStep;
                    AlphaWeightFour<Flag>(d, LoadPixel32(srcRow + columns[x] * step), LoadPixel32(srcRow + columns[x + 1] * step),
                                          LoadPixel32(srcRow + columns[x + 2] * step),
                                          LoadPixel32(srcRow + columns[x + 3] * step));
                }
            }
#endif
            for (; x < j.width; ++x, d += Depth / 8) {
                std::ptrdiff_t const n = columns[x];
                u32 S, A, probe;
                FetchSource<Depth, Kind>(srcRow + n * job.sourceStep, 0, c, S, A, probe);
                u32 D = LoadDest<Depth>(d, 0);
                if constexpr (Sub != 0) {
                    if (!(Flag && probe == key)) {
                        StoreDest<Depth>(d, 0, FullSubtract<Depth, Sub>(S, D));
                    }
                } else {
                    u32 f = F ? c.factor[blendRow[n * job.blendStep]] : 0u;
                    u32 out;
                    if (TexturedPixel<Depth, Mode, Kind, F, B, Flag, true>(S, A, probe, key, f, D, c, out)) {
                        StoreDest<Depth>(d, 0, out);
                    }
                }
            }
        }
    }
}

template <int Depth, int Mode, int Kind, bool F, bool B>
void StretchFlag(MEMIMG_STRETCH_JOB const& job, Params const& c)
{
    if constexpr (Mode == 3 && !F && !B && Kind != ALPHA) {
        if (job.fullSubtract != 0) {
            bool mmx = Depth == 32 && job.fullSubtract == 1;
            if (job.pixels.transparent != 0) {
                mmx ? StretchLoop<Depth, Mode, Kind, F, B, true, 1>(job, c) : StretchLoop<Depth, Mode, Kind, F, B, true, 2>(job, c);
            } else {
                mmx ? StretchLoop<Depth, Mode, Kind, F, B, false, 1>(job, c)
                    : StretchLoop<Depth, Mode, Kind, F, B, false, 2>(job, c);
            }
            return;
        }
    }
    job.pixels.transparent != 0 ? StretchLoop<Depth, Mode, Kind, F, B, true, 0>(job, c)
                                : StretchLoop<Depth, Mode, Kind, F, B, false, 0>(job, c);
}

// ---- textured spans ----

template <int Depth, int Mode, int Kind, bool F, bool B, bool Flag>
void TexelSpan(MEMIMG_TEXEL_JOB const& job, u8* dst, int count, u32 u, u32 v)
{
    constexpr int sb = SourceBytes<Depth, Kind>();
    MEMIMG_BLIT_JOB const& j = job.pixels;
    Params const c = ParamsOf(j);
    auto texelAt = [&](u32 uu, u32 vv) {
        return j.source + static_cast<std::ptrdiff_t>(vv >> 18) * j.sourcePitch + static_cast<std::ptrdiff_t>(uu >> 18) * sb;
    };
    auto one = [&](u8* d, u32 uu, u32 vv) {
        if (uu >= job.width18 || vv >= job.height18) {
            return;
        }
        u32 S, A, probe;
        FetchSource<Depth, Kind>(texelAt(uu, vv), 0, c, S, A, probe);
        u32 f = F ? c.factor[j.blend[static_cast<std::ptrdiff_t>(vv >> 18) * j.blendPitch + (uu >> 18)]] : 0u;
        u32 out;
        if (TexturedPixel<Depth, Mode, Kind, F, B, Flag, false>(S, A, probe, c.key, f, LoadDest<Depth>(d, 0), c, out)) {
            StoreDest<Depth>(d, 0, out);
        }
    };
    int i = 0;
#if defined(__SSE2__)
    if constexpr (Depth == 32 && Mode == 0 && Kind == ALPHA && !F && !B) {
        // Four pixels at a time where all four texels lie inside the source.
        for (; i + 4 <= count; i += 4, dst += 16) {
            u32 uu[4], vv[4];
            bool inside = true;
            for (int k = 0; k < 4; ++k) {
                uu[k] = u + static_cast<u32>(k) * job.uStep;
                vv[k] = v + static_cast<u32>(k) * job.vStep;
                inside = inside && uu[k] < job.width18 && vv[k] < job.height18;
            }
            if (inside) {
                AlphaWeightFour<Flag>(dst, LoadPixel32(texelAt(uu[0], vv[0])), LoadPixel32(texelAt(uu[1], vv[1])),
                                      LoadPixel32(texelAt(uu[2], vv[2])), LoadPixel32(texelAt(uu[3], vv[3])));
            } else {
                for (int k = 0; k < 4; ++k) {
                    one(dst + 4 * k, uu[k], vv[k]);
                }
            }
            u += 4 * job.uStep;
            v += 4 * job.vStep;
        }
    }
#endif
    for (; i < count; ++i, dst += Depth / 8, u += job.uStep, v += job.vStep) {
        one(dst, u, v);
    }
}

// ---- choice of the loop ----

// Calls body.template operator()<Kind, F, B>() for the job's source kind and options.
template <typename Body>
inline void WithOptions(MEMIMG_BLIT_JOB const& j, Body&& body)
{
    auto withKind = [&](auto f, auto b) {
        constexpr bool Fv = decltype(f)::value;
        constexpr bool Bv = decltype(b)::value;
        switch (j.sourceKind) {
        case PAL: body.template operator()<PAL, Fv, Bv>(); break;
        case DIRECT: body.template operator()<DIRECT, Fv, Bv>(); break;
        default: body.template operator()<ALPHA, Fv, Bv>(); break;
        }
    };
    using T = std::true_type;
    using N = std::false_type;
    if (j.blend != nullptr) {
        j.hasBright != 0 ? withKind(T{}, T{}) : withKind(T{}, N{});
    } else {
        j.hasBright != 0 ? withKind(N{}, T{}) : withKind(N{}, N{});
    }
}

template <int Depth, int Mode>
void StretchRows(MEMIMG_STRETCH_JOB const& job)
{
    Params const c = ParamsOf(job.pixels);
    WithOptions(job.pixels, [&]<int Kind, bool F, bool B>() { StretchFlag<Depth, Mode, Kind, F, B>(job, c); });
}

template <int Depth, int Mode>
MEMIMG_TEXEL_SPAN PickTexelSpan(MEMIMG_TEXEL_JOB const& job)
{
    MEMIMG_TEXEL_SPAN span = nullptr;
    WithOptions(job.pixels, [&]<int Kind, bool F, bool B>() {
        span = job.pixels.transparent != 0 ? &TexelSpan<Depth, Mode, Kind, F, B, true>
                                           : &TexelSpan<Depth, Mode, Kind, F, B, false>;
    });
    return span;
}

}  // namespace ovkit::memimg_scaled
