// Internal to the software blitters: one drawing call, fixed for all its pixels,
// as the unscaled, stretched, triangle and rotated drawers hand it to the
// kernel loops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "OvMemImg.h"

namespace ovkit {

enum MEMIMG_SOURCE_KIND : int {
    MEMIMG_SOURCE_PALETTE = 0,
    MEMIMG_SOURCE_DIRECT = 1,
    MEMIMG_SOURCE_ALPHA = 2,
};

struct MEMIMG_BLIT_JOB {
    std::uint8_t* dest;
    std::ptrdiff_t destPitch;
    std::uint8_t const* source;
    std::ptrdiff_t sourcePitch;
    std::uint8_t const* blend;  // null: no blend image
    std::ptrdiff_t blendPitch;
    int width;
    int height;
    std::uint8_t const* runTable;  // null: per-pixel path
    int mode;                      // 0-4, 10, 11; alpha at 255 already turned into 0
    int sourceKind;
    int transparent;               // 0 or 1
    int hasBright;
    std::uint32_t param;
    std::uint32_t bright[3];       // blue, green, red
    std::uint32_t key;
    std::uint8_t const* factor;    // 256 entries
    void const* palette;           // 256 entries of the destination's pixel size
    int mmx;
    int sharesDest;  // the source overlaps the destination: each pixel read just before its write
};

// A stretched blit after clipping: the source column and row that each drawn
// column and row shows, counted in steps from the first, for each of the two
// stepping rules ([0] general, [1] fast).
struct MEMIMG_STRETCH_JOB {
    MEMIMG_BLIT_JOB pixels;     // dest, pitches (source and blend signed), size, kernel inputs
    std::ptrdiff_t sourceStep;  // ± bytes a source pixel
    std::ptrdiff_t blendStep;   // ± 1
    std::int32_t const* columns[2];
    std::int32_t const* rows[2];
    int fullSubtract;           // 0, 1 with MMX, 2 plain
    int readable;               // source pixels from the first column to the row's end; 0 mirrored
};

// A textured span of the triangle and the rotated blit: texel coordinates in
// 14.18 fixed point, bound-tested against the source's own size.
struct MEMIMG_TEXEL_JOB {
    MEMIMG_BLIT_JOB pixels;  // source and blend origins and pitches, kernel inputs
    std::uint32_t width18;   // source width × 262144
    std::uint32_t height18;
    std::uint32_t uStep;     // change of u and v per destination pixel
    std::uint32_t vStep;
};
using MEMIMG_TEXEL_SPAN = void (*)(MEMIMG_TEXEL_JOB const& job, std::uint8_t* dest, int count, std::uint32_t u,
                                   std::uint32_t v);

// The draw area cut to the image, so that a draw area larger than the image
// never writes outside it.
platform::RECT MemImgClipArea(MEMIMG const* dest);
// Shared by the drawers: both images valid, of one drawable colour type, the
// destination neither palettised nor with alpha, the blend image an 8-bit
// plane at least as large as the source.
bool MemImgDrawPairValid(MEMIMG const* dest, MEMIMG const* source, MEMIMG const* blend);
int MemImgSourceKind(MEMIMG const* source);
// The mode the kernels run for the draw state (alpha at 255 is the copy), or
// -1 when nothing is drawn.
int MemImgKernelMode(int sourceKind);
// Everything of a job but the pointers and the size.
void SetMemImgKernelInputs(MEMIMG_BLIT_JOB* job, MEMIMG const* source, int mode, int transparent);

void MemImgBlitRows32(MEMIMG_BLIT_JOB const& job);
void MemImgBlitRows16(MEMIMG_BLIT_JOB const& job);
// The same loops built for processors with AVX2.
void MemImgBlitRows32Avx2(MEMIMG_BLIT_JOB const& job);
void MemImgBlitRows16Avx2(MEMIMG_BLIT_JOB const& job);

// The stretched and textured loops, a source of their own per depth and mode,
// built for every processor and once more for AVX2.
namespace memimg_scaled_plain {
template <int Depth, int Mode>
void StretchRows(MEMIMG_STRETCH_JOB const& job);
template <int Depth, int Mode>
MEMIMG_TEXEL_SPAN PickTexelSpan(MEMIMG_TEXEL_JOB const& job);
}  // namespace memimg_scaled_plain
namespace memimg_scaled_avx2 {
template <int Depth, int Mode>
void StretchRows(MEMIMG_STRETCH_JOB const& job);
template <int Depth, int Mode>
MEMIMG_TEXEL_SPAN PickTexelSpan(MEMIMG_TEXEL_JOB const& job);
}  // namespace memimg_scaled_avx2
// Whether two images' pixels share memory.
bool MemImgPixelsOverlap(MEMIMG const* a, MEMIMG const* b);

// Runs body(std::integral_constant<int, mode>) for a drawn mode (0-4, 10, 11).
template <typename Body>
inline void WithKernelMode(int mode, Body&& body)
{
    switch (mode) {
    case 0: body(std::integral_constant<int, 0>{}); break;
    case 1: body(std::integral_constant<int, 1>{}); break;
    case 2: body(std::integral_constant<int, 2>{}); break;
    case 3: body(std::integral_constant<int, 3>{}); break;
    case 4: body(std::integral_constant<int, 4>{}); break;
    case 10: body(std::integral_constant<int, 10>{}); break;
    case 11: body(std::integral_constant<int, 11>{}); break;
    default: break;
    }
}

}  // namespace ovkit
