// Internal to the software blitters: one drawing call, fixed for all its pixels,
// as the unscaled blit hands it to the kernel loops.
#pragma once

#include <cstddef>
#include <cstdint>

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
};

void MemImgBlitRows32(MEMIMG_BLIT_JOB const& job);
void MemImgBlitRows16(MEMIMG_BLIT_JOB const& job);
// The same loops built for processors with AVX2.
void MemImgBlitRows32Avx2(MEMIMG_BLIT_JOB const& job);
void MemImgBlitRows16Avx2(MEMIMG_BLIT_JOB const& job);

}  // namespace ovkit
