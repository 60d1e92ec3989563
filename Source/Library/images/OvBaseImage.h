// Base images and colour formats: the CPU-side pictures that the loaders make
// and the converter moves between formats; the picture loaders, YUV frames, soft
// images, and model handles as the life cycle sees them.
#pragma once

#include <cstdint>

#include "Gdi/Dib.h"
#include "OvFile.h"
#include "OvHandle.h"
#include "PlatformTypes.h"

namespace ovkit {

int InitializeBaseImageModule();
int TerminateBaseImageModule();
int InitializeSoftImageSystem();
int TerminateSoftImageSystem();
int DeleteAllSoftImages();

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

// Test side: 0 sends every conversion down the general per-pixel road.
void SetPixelConvertFastPaths(int on);

// ---------------------------------------------------------------- formats and images
int SetupPaletteColorFormat(COLOR_FORMAT* format);
int SetupXrgb8ColorFormat(COLOR_FORMAT* format);
int SetupArgb8ColorFormat(COLOR_FORMAT* format);
int SetupRgb24ColorFormat(COLOR_FORMAT* format);
int SetupGrayColorFormat(COLOR_FORMAT* format);
int SetupColorFormatFromMasks(COLOR_FORMAT* format, int bitsPerPixel, std::uint32_t redMask, std::uint32_t greenMask,
                              std::uint32_t blueMask, std::uint32_t alphaMask, int channelCount, int bitsPerChannel,
                              int floatFlag);
COLOR_FORMAT* UpdateColorFormatUnusedMask(COLOR_FORMAT* format);

int CreateArgb8BaseImage(int width, int height, BASE_IMAGE* image);
int CreateXrgb8BaseImage(int width, int height, BASE_IMAGE* image);
int CreateBaseImageWithFormat(int width, int height, COLOR_FORMAT const* format, BASE_IMAGE* image);
int ReleaseBaseImage(BASE_IMAGE* image);
// Bytes of one face's pixel data (all mip levels); -1 for an unknown kind.
// Block-compressed levels count their blocks rounded up.
std::int64_t GetBaseImageDataSize(BASE_IMAGE const* image);

std::uint32_t MakeColorCode(COLOR_FORMAT const* format, int red, int green, int blue, int alpha);
int SplitColorCode(COLOR_FORMAT const* format, std::uint32_t value, int* red, int* green, int* blue, int* alpha);
int GetBaseImagePixel(BASE_IMAGE* image, int x, int y, int* red, int* green, int* blue, int* alpha);
int SetBaseImagePixel(BASE_IMAGE* image, int x, int y, int red, int green, int blue, int alpha);
std::uint32_t GetBaseImagePixelFullColor(BASE_IMAGE const* image, int x, int y);
int MirrorBaseImageHorizontal(BASE_IMAGE* image);
int RotateBaseImageHalfTurn(BASE_IMAGE* image);
int ClearBaseImageRect(BASE_IMAGE* image, int x, int y, int width, int height);
// The alpha picture's name: "_a" before the last dot. out holds FILE_PATH_MAX bytes.
int MakeAlphaImageFileName(char* out, char const* fileName);

// ---------------------------------------------------------------- conversion and blits
int DecodeBlockCompressedBaseImage(BASE_IMAGE* image);
int BlitBaseImageRect(int srcX, int srcY, int width, int height, int destX, int destY, BASE_IMAGE* source,
                      BASE_IMAGE* dest);
int BlitBaseImage(int destX, int destY, BASE_IMAGE* source, BASE_IMAGE* dest);
int StretchBlitBaseImage(int srcLeft, int srcTop, int srcRight, int srcBottom, BASE_IMAGE* source, int destLeft,
                         int destTop, int destRight, int destBottom, BASE_IMAGE* dest, int bilinear);
// Decodes a block-compressed image and moves any other layout into A8R8G8B8.
int ConvertBaseImageToArgb8(BASE_IMAGE* image);
int PremultiplyBaseImageAlpha(BASE_IMAGE* image);
int HalfScaleBlit(COLOR_FORMAT const* format, void* destPixels, int destPitch, void const* srcPixels, int srcPitch,
                  int destX, int destY, int srcX, int srcY, int width, int height);

// ---------------------------------------------------------------- loaders
// A loader: 0 when it took the stream and filled the image, -1 otherwise (with
// everything it allocated freed).
using IMAGE_LOADER = int (*)(STREAM_SOURCE* source, BASE_IMAGE* image);

inline constexpr int IMAGE_USER_LOADER_MAX = 10;

struct IMAGE_LOAD_PARAM {
    IMAGE_LOADER userLoaders[IMAGE_USER_LOADER_MAX];
    std::int32_t userLoaderCount;
    STREAM_FUNCTION_TABLE streamFunctions;
    STREAM_OPS fileStreamOps;
    STREAM_OPS memoryStreamOps;
    std::int32_t premultipliedAlpha;
    std::int32_t transparentColorFlag;
    std::uint32_t transparentColor;  // 0xRRGGBB
};

// BMP, JPEG, PNG, raw BGRA, TGA, DDS, then null.
extern IMAGE_LOADER const IMAGE_LOADER_LIST[];

// The three load settings behind the last fields of the parameter record.
int SetImageLoadPremultipliedAlpha(int flag);
int SetImageLoadTransparentColor(std::uint32_t color);
int SetImageLoadTransparentColorFlag(int flag);

int CopyUserImageLoaders(IMAGE_LOAD_PARAM* param);
int InitImageLoadParam(IMAGE_LOAD_PARAM* param);
int RunImageLoaders(IMAGE_LOAD_PARAM const* param, STREAM_SOURCE* source, BASE_IMAGE* image);
int LoadBaseImageUseParam(IMAGE_LOAD_PARAM const* param, char const* fileName, void const* memory, int memorySize,
                          int fromMemory, int bitmapOutput, int mirror, BASE_IMAGE* imageOut,
                          platform::BITMAPINFO** bitmapInfoOut, void** bitmapPixelsOut);
int LoadBaseImage(char const* fileName, void const* memory, int memorySize, int fromMemory, int bitmapOutput,
                  int mirror, BASE_IMAGE* imageOut, platform::BITMAPINFO** bitmapInfoOut, void** bitmapPixelsOut);
int LoadBaseImageSimple(char const* fileName, void const* memory, int memorySize, int fromMemory,
                        BASE_IMAGE* imageOut, int mirror);
// 0 both loaded, 1 only the picture, -1 the picture failed.
int LoadBaseImageWithAlphaUseParam(IMAGE_LOAD_PARAM const* param, char const* fileName, void const* memory,
                                   int memorySize, int fromMemory, void const* alphaMemory, int alphaMemorySize,
                                   int alphaFromMemory, BASE_IMAGE* imageOut, BASE_IMAGE* alphaOut, int mirror);
int LoadBaseImageWithAlpha(char const* fileName, void const* memory, int memorySize, int fromMemory,
                           void const* alphaMemory, int alphaMemorySize, int alphaFromMemory, BASE_IMAGE* imageOut,
                           BASE_IMAGE* alphaOut, int mirror);
int BitmapToBaseImage(platform::BITMAPINFO const* info, void const* bits, BASE_IMAGE* imageOut, int copy);
// info: a header and 256 palette entries.
int BaseImageToRgb24Pixels(BASE_IMAGE const* image, platform::BITMAPINFO* info, void** pixelsOut, int forceCopy,
                           int force24);

// Draws a bitmap through the platform's DIB drawing into a new R8G8B8 image
// (top-down, rows raised to 4 bytes); logs and returns -1 on failure.
int DrawBitmapAsRgb24(platform::BITMAPINFO const* info, void const* bits, int width, int height, BASE_IMAGE* image);
// Largest picture the decoders take: the graphics core has no use for more.
inline constexpr int IMAGE_MAX_SIDE = 16384;
inline constexpr long long IMAGE_MAX_PIXELS = 1LL << 26;

inline bool IsImageSizeAllowed(long long width, long long height)
{
    return width > 0 && height > 0 && width <= IMAGE_MAX_SIDE && height <= IMAGE_MAX_SIDE &&
           width * height <= IMAGE_MAX_PIXELS;
}

// The stream's whole length; its position is left where it was.
std::int64_t GetStreamSourceSize(STREAM_SOURCE* source);

int LoadBmpImage(STREAM_SOURCE* source, BASE_IMAGE* image);
int LoadJpegImage(STREAM_SOURCE* source, BASE_IMAGE* image);
int LoadPngImage(STREAM_SOURCE* source, BASE_IMAGE* image);
int LoadBgraImage(STREAM_SOURCE* source, BASE_IMAGE* image);
int LoadTgaImage(STREAM_SOURCE* source, BASE_IMAGE* image);
int LoadDdsImage(STREAM_SOURCE* source, BASE_IMAGE* image);

// ---------------------------------------------------------------- YUV frames
// Each writes an X8R8G8B8 image of at least width x height from one frame with
// unaligned rows; returns 0.
int DecodeYV12Frame(void const* frame, int width, int height, BASE_IMAGE* image);
int DecodeNV11Frame(void const* frame, int width, int height, BASE_IMAGE* image);
int DecodeNV12Frame(void const* frame, int width, int height, BASE_IMAGE* image);
int DecodeYUY2Frame(void const* frame, int width, int height, BASE_IMAGE* image);
int DecodeUYVYFrame(void const* frame, int width, int height, BASE_IMAGE* image);
int DecodeYVYUFrame(void const* frame, int width, int height, BASE_IMAGE* image);

// The video-range tables of the movie decoder, filled at engine start-up.
struct YUV_RGB_TABLES {
    std::uint8_t clamp[1280];  // index + 512 for -512 to 767
    std::int32_t luma[256];
    std::int32_t redFromV[256];
    std::int32_t greenFromU[256];
    std::int32_t greenFromV[256];
    std::int32_t blueFromU[256];
};
extern YUV_RGB_TABLES YuvRgbTables;
int BuildYuvToRgbTables();

// ---------------------------------------------------------------- soft images
struct SOFT_IMAGE_RECORD {
    HANDLE_HEADER header;
    BASE_IMAGE image;
};
int ReleaseSoftImageRecord(HANDLE_HEADER* record);

}  // namespace ovkit
