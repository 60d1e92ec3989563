// Base images and colour formats: the CPU-side pictures that the loaders make
// and the converter moves between formats; soft images and model handles as the
// life cycle sees them. The records are shared by the memory images; the
// converter arrives with the picture loaders.
#pragma once

#include <cstdint>

#include "PlatformTypes.h"

namespace ovkit {

int InitializeBaseImageModule();
int TerminateBaseImageModule();
int InitializeSoftImageSystem();
int TerminateSoftImageSystem();
int DeleteAllSoftImages();
int InitializeModelSystem();
int TerminateModelSystem();

struct COLOR_FORMAT {
    std::uint8_t kind;            // 0 plain pixels, 1-5 DXT1-DXT5
    std::uint8_t channelCount;    // per-channel formats only
    std::uint8_t bitsPerChannel;  // per-channel formats only
    std::uint8_t floatFlag;
    std::uint8_t bytesPerPixel;
    std::uint8_t bitsPerPixel;
    std::uint8_t spareShift;
    std::uint8_t spareWidth;
    std::uint8_t redWidth;
    std::uint8_t greenWidth;
    std::uint8_t blueWidth;
    std::uint8_t alphaWidth;
    std::uint8_t redShift;
    std::uint8_t greenShift;
    std::uint8_t blueShift;
    std::uint8_t alphaShift;
    std::uint32_t redMask;
    std::uint32_t greenMask;
    std::uint32_t blueMask;
    std::uint32_t alphaMask;
    std::uint32_t spareMask;
    std::uint8_t palette[256 * 4];  // blue, green, red, fourth byte
};

struct BASE_IMAGE {
    COLOR_FORMAT format;
    std::int32_t width;
    std::int32_t height;
    std::int32_t pitch;
    void* pixels;
    std::int32_t mipCount;
    std::int32_t faceCount;
};

// The one pixel converter (20 arguments): writes the source rectangle at
// (destX, destY) in the destination's format. Returns 0, -1 for an empty
// rectangle or an unsupported combination, or for a plain 8-bit copy the
// highest index copied.
int ConvertPixelBlock(void* destPixels, int destPitch, COLOR_FORMAT const* destFormat,
                      void const* srcPixels, int srcPitch, COLOR_FORMAT const* srcFormat,
                      void const* alphaPixels, int alphaPitch, COLOR_FORMAT const* alphaFormat,
                      int destX, int destY, platform::RECT const* srcRect, int mirror, int colorKey,
                      std::uint32_t keyColor, int ditherMode, int colorToZero, int alphaFromRed,
                      int skip, int paletteRemap);

}  // namespace ovkit
