// The loops of the stretched blit and of the textured spans of the triangle
// and the rotated blit: the unscaled blit's pixel kernels with the rules of
// these drawers (every pixel classed alone, the transparent colour compared
// as a whole, alpha sources weighted by their alpha in every mode). Built in
// sources of one depth and mode each (made by the build), once for every
// processor and once more for AVX2, each build in a namespace of its own
// (OV_KERNEL_NS).
//
// The stepping picks source pixels one at a time; they are gathered into a
// row of their own first, so that the pixel operation runs over contiguous
// pixels the compiler vectorises (and a stretched row shown again is gathered
// once).
#include <algorithm>
#include <cstdint>
#include <vector>

#define OV_KERNEL_MODE_GROUP 1
#include "OvMemImgKernelBody.h"

namespace ovkit::OV_KERNEL_NS {

// One source pixel over one destination pixel; D where the pixel is left.
// Stretch: an alpha pixel of alpha 0 is skipped in every mode; the textured
// drawers skip it only where a weight of 0 would not leave the pixel as it is.
template <int Depth, int Mode, int Kind, bool F, bool B, bool Flag, bool Stretch>
inline u32 TexturedPixel(u32 S, u32 A, u32 probe, u32 key, u32 f, u32 D, Params const& c)
{
    if constexpr (Kind != ALPHA) {
        u32 const o = Pixel<Depth, Mode, F, B, false>(S, D, f, 0, c);
        return (Flag && probe == key) ? D : o;
    } else if constexpr (!Flag) {
        return Pixel<Depth, Mode, F, B, true>(S, D, f, A, c);
    } else {
        constexpr bool zeroSkips = Stretch || Mode <= 3 || (Mode == 10 && Depth == 16);
        u32 const o = Pixel<Depth, Mode, F, B, false>(S, D, f, 0, c);
        u32 const a = Pixel<Depth, Mode, F, B, true>(S, D, f, A, c);
        return (zeroSkips && A == 0) ? D : (A == 255u ? o : a);
    }
}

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

// The pixel operation over w gathered source pixels (the source's own format)
// and their blend bytes. Sub: the full subtract (1 with MMX, 2 plain), or 0.
template <int Depth, int Mode, int Kind, bool F, bool B, bool Flag, int Sub, bool Stretch>
void GatheredRow(u8* dst, u8 const* src, u8 const* blend, int w, Params const& c, u32 key)
{
    int x = 0;
    if constexpr (AlphaVectorRow<Depth, Mode, Kind, F, B>() && Sub == 0) {
        x = AlphaRowVector<Mode, B, Flag>(dst, src, w, c);
    }
    for (; x < w; ++x) {
        u32 S, A, probe;
        FetchSource<Depth, Kind>(src, x, c, S, A, probe);
        u32 const D = LoadDest<Depth>(dst, x);
        u32 r;
        if constexpr (Sub != 0) {
            r = (Flag && probe == key) ? D : FullSubtract<Depth, Sub>(S, D);
        } else {
            u32 const f = F ? c.factor[blend[x]] : 0u;
            r = TexturedPixel<Depth, Mode, Kind, F, B, Flag, Stretch>(S, A, probe, key, f, D, c);
        }
        StoreDest<Depth>(dst, x, r);
    }
}

// Gathered rows kept per thread, so that a frame of drawing allocates once.
inline u8* Scratch(int which, std::size_t bytes)
{
    thread_local std::vector<u8> rows[2];
    std::vector<u8>& r = rows[which];
    if (r.size() < bytes) {
        r.resize(bytes);
    }
    return r.data();
}

// w pixels of bytes each from a row, at the given steps from its start.
template <int Bytes>
inline void Gather(u8* out, u8 const* row, std::int32_t const* steps, std::ptrdiff_t stride, int w)
{
    for (int x = 0; x < w; ++x) {
        std::memcpy(out + Bytes * x, row + steps[x] * stride, Bytes);
    }
}

// A row of 32-bit pixels at rising columns: where eight drawn pixels show at
// most eight neighbouring source pixels (any enlargement), one load and a
// permutation of its lanes pick them. `readable`: the pixels the row holds
// from column 0 on.
inline void GatherRising4(u8* out, u8 const* row, std::int32_t const* columns, int w, int readable)
{
    int x = 0;
#if defined(__AVX2__)
    for (; x + 8 <= w; x += 8) {
        std::int32_t const first = columns[x];
        if (columns[x + 7] - first > 7 || first + 8 > readable) {
            Gather<4>(out + 4 * x, row, columns + x, 4, 8);
            continue;
        }
        __m256i const lanes = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<__m256i const*>(columns + x)),
                                               _mm256_set1_epi32(first));
        __m256i const pixels = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(row + 4 * static_cast<std::ptrdiff_t>(first)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * x), _mm256_permutevar8x32_epi32(pixels, lanes));
    }
#endif
    (void)readable;
    Gather<4>(out + 4 * x, row, columns + x, 4, w - x);
}

// The source pixels of a drawn row: rising columns of 32-bit pixels the
// quick way.
template <int Bytes>
inline void GatherRow(u8* out, u8 const* row, std::int32_t const* columns, MEMIMG_STRETCH_JOB const& job, int w)
{
    if (Bytes == 4 && job.sourceStep == 4) {
        GatherRising4(out, row, columns, w, job.readable);
    } else {
        Gather<Bytes>(out, row, columns, job.sourceStep, w);
    }
}

// ---- stretched blit ----

template <int Depth, int Mode, int Kind, bool F, bool B, bool Flag, int Sub>
void StretchLoop(MEMIMG_STRETCH_JOB const& job, Params const& c)
{
    constexpr int sb = SourceBytes<Depth, Kind>();
    constexpr bool plainCopy = Mode == 0 && !F && !B && Kind != ALPHA;
    constexpr bool fast = Sub != 0 || plainCopy;
    // Only the RGB565 plain copy compares the low 16 bits of the key.
    u32 const key = (plainCopy && Depth == 16 && Kind == DIRECT) ? (c.key & 0xFFFFu) : c.key;
    MEMIMG_BLIT_JOB const& j = job.pixels;
    std::int32_t const* const columns = job.columns[fast ? 1 : 0];
    std::int32_t const* const rows = job.rows[fast ? 1 : 0];
    u8* const src = Scratch(0, static_cast<std::size_t>(j.width) * sb);
    u8* const blend = F ? Scratch(1, static_cast<std::size_t>(j.width)) : nullptr;
    std::int32_t shown = -1;  // the source row in the gathered row
    u8* dstRow = j.dest;
    for (int y = 0; y < j.height; ++y, dstRow += j.destPitch) {
        u8 const* const srcRow = j.source + rows[y] * j.sourcePitch;
        if (plainCopy && !Flag && y > 0 && rows[y] == rows[y - 1]) {
            // A copied row shown again is the row above it.
            std::memcpy(dstRow, dstRow - j.destPitch, static_cast<std::size_t>(j.width) * (Depth / 8));
        } else if (plainCopy && !Flag && Kind == DIRECT && j.sharesDest == 0) {
            GatherRow<sb>(dstRow, srcRow, columns, job, j.width);
        } else if (plainCopy && !Flag && Kind == DIRECT) {
            Gather<sb>(dstRow, srcRow, columns, job.sourceStep, j.width);
        } else if (j.sharesDest == 0) {
            if (rows[y] != shown) {
                GatherRow<sb>(src, srcRow, columns, job, j.width);
                if constexpr (F) {
                    Gather<1>(blend, j.blend + rows[y] * j.blendPitch, columns, job.blendStep, j.width);
                }
                shown = rows[y];
            }
            GatheredRow<Depth, Mode, Kind, F, B, Flag, Sub, true>(dstRow, src, blend, j.width, c, key);
        } else {
            // A source overlapping the destination: each pixel read just
            // before its write, no row kept.
            for (int x = 0; x < j.width; ++x) {
                Gather<sb>(src, srcRow, columns + x, job.sourceStep, 1);
                if constexpr (F) {
                    Gather<1>(blend, j.blend + rows[y] * j.blendPitch, columns + x, job.blendStep, 1);
                }
                GatheredRow<Depth, Mode, Kind, F, B, Flag, Sub, true>(dstRow + x * (Depth / 8), src, blend, 1, c, key);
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

// How many texels from x (inside 0 to limit - 1) on stay inside while x
// moves by step (a signed 32-bit change) each time, x included.
inline std::int64_t StepsInside(u32 x, u32 step, u32 limit)
{
    std::int64_t const s = static_cast<std::int32_t>(step);
    if (s == 0) {
        return INT64_MAX;
    }
    std::int64_t const room = s > 0 ? std::int64_t(limit) - 1 - std::int64_t(x) : std::int64_t(x);
    return room / (s > 0 ? s : -s) + 1;
}

template <int Depth, int Mode, int Kind, bool F, bool B, bool Flag>
void TexelSpan(MEMIMG_TEXEL_JOB const& job, u8* dst, int count, u32 u, u32 v)
{
    constexpr int sb = SourceBytes<Depth, Kind>();
    constexpr int db = Depth / 8;
    if (count <= 0) {
        return;
    }
    MEMIMG_BLIT_JOB const& j = job.pixels;
    Params const c = ParamsOf(j);
    // Each run of texels inside the source is gathered, then drawn; a source
    // overlapping the destination goes a pixel at a time.
    int const piece = j.sharesDest != 0 ? 1 : count;
    u8* const src = Scratch(0, static_cast<std::size_t>(count) * sb);
    u8* const blend = F ? Scratch(1, static_cast<std::size_t>(count)) : nullptr;
    // Held in locals: the gathering stores could otherwise alias the job.
    u32 const width18 = job.width18, height18 = job.height18, uStep = job.uStep, vStep = job.vStep;
    u8 const* const source = j.source;
    u8 const* const blendImage = j.blend;
    std::ptrdiff_t const sourcePitch = j.sourcePitch, blendPitch = j.blendPitch;
    int i = 0;
    while (i < count) {
        for (; i < count && !(u < width18 && v < height18); ++i, u += uStep, v += vStep) {
        }
        if (i == count) {
            break;
        }
        // Inside: the texels that follow stay inside for as many steps as
        // both coordinates take to reach an edge of the source.
        int const first = i;
        int const n = static_cast<int>(std::min<std::int64_t>(
            {count - i, piece, StepsInside(u, uStep, width18), StepsInside(v, vStep, height18)}));
        for (int k = 0; k < n; ++k, u += uStep, v += vStep) {
            std::ptrdiff_t const row = static_cast<std::ptrdiff_t>(v >> 18);
            std::ptrdiff_t const column = static_cast<std::ptrdiff_t>(u >> 18);
            std::memcpy(src + k * sb, source + row * sourcePitch + column * sb, sb);
            if constexpr (F) {
                blend[k] = blendImage[row * blendPitch + column];
            }
        }
        i += n;
        GatheredRow<Depth, Mode, Kind, F, B, Flag, 0, false>(dst + first * db, src, blend, n, c, c.key);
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

}  // namespace ovkit::OV_KERNEL_NS
