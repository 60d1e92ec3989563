// Memory images: the software renderer's pictures, its draw state, its lookup
// tables and the drawers that blend one image into another without a device.
#pragma once

#include <cstdint>

#include "OvBaseImage.h"
#include "PlatformTypes.h"

namespace ovkit {


inline constexpr std::uint32_t MEMIMG_VALID_MAGIC = 0x12345678u;

enum MEMIMG_COLOR_TYPE : int {
    MEMIMG_COLOR_RGB565 = 0,
    MEMIMG_COLOR_RGB32 = 1,
    MEMIMG_COLOR_CHANNEL8 = 2,
    MEMIMG_COLOR_CHANNEL16 = 3,
};

// Shared pixel store of an image and all its sub-images.
struct MEMIMG_BASE {
    std::int32_t useCount;
    std::int32_t width;
    std::int32_t height;
    std::int32_t pitch;
    std::int32_t pitchLog2;
    COLOR_FORMAT* colorFormat;
    std::uint32_t transparentColor;
    std::int32_t colorType;
    std::int32_t paletteFlag;
    std::int32_t usedPaletteEntries;
    std::int32_t alphaFlag;
    std::int32_t premultipliedValid;
    std::int32_t runTableValid;
    std::int32_t callerOwnsPixels;
    void* palette;
    std::uint8_t* pixels;
    std::uint8_t* premultiplied;
    std::uint8_t* runTable;
};

// One view of a store.
struct MEMIMG {
    std::uint32_t magic;
    std::int32_t width;
    std::int32_t height;
    std::uint8_t* pixels;
    std::uint8_t* premultipliedPixels;
    MEMIMG_BASE* base;
};

// Process-wide draw state of every software drawer.
struct MEMIMG_DRAW_STATE {
    std::int32_t defaultColorType;
    platform::RECT drawArea;
    std::int32_t blendMode;
    std::int32_t blendParam;
    std::uint32_t bright;
    std::uint8_t factorTable[256];
};

// Lookup tables built once at graphics start-up.
struct MEMIMG_BLEND_TABLES {
    std::int32_t scale[256][256];         // v * p / 255
    std::int32_t signedScale[256][512];   // word k: (k - 256) * p / 255, toward zero
    std::uint8_t mix[64][64][64];         // (k * a + (63 - k) * b) / 63
};

extern MEMIMG_DRAW_STATE MemImgDrawState;
extern MEMIMG_BLEND_TABLES MemImgBlendTables;

// Images.
int CreateMemImg(MEMIMG* image, int width, int height, int pitch, std::uint32_t transparentColor,
                 int colorType, int paletteFlag, int alphaFlag, int extras, void* callerPixels);
int CreateScreenMemImg(MEMIMG* image, int width, int height, int colorType);
void CreateSubMemImg(MEMIMG* target, MEMIMG const* source, int x, int y, int width, int height);
int IsMemImgValid(MEMIMG const* image);
void ReleaseMemImg(MEMIMG* image);
int LoadBaseImageIntoMemImg(BASE_IMAGE const* image, BASE_IMAGE const* alphaImage, MEMIMG* target,
                            int srcX, int srcY, int width, int height, int destX, int destY, int colorKey);
COLOR_FORMAT* GetMemImgColorFormat(int colorType, int alphaFlag, int paletteFlag);
int FillMemImgPlain(MEMIMG* image, platform::RECT const* rect, std::uint32_t value);
int CopyMemImgArea(MEMIMG* target, MEMIMG const* source, platform::RECT const* sourceRect, int destX, int destY);
// The part of a whole-image load that follows the conversion: marks the extras
// valid and rebuilds the premultiplied plane and the transparency run table.
void RebuildMemImgExtras(MEMIMG* image);

// Draw state and tables.
int BuildMemImgBlendTables();
int SetMemImgDefaultColorType(int colorType);
int SetMemImgDrawArea(platform::RECT const* area);
int SetMemImgDrawBlendMode(int mode, int param);
int SetMemImgDrawBright(int bright);
void BuildMemImgBlendFactorTable(int border, int range);

// The processor's MMX flag as the drawers read it: taken from IsMMXAvailable on
// first use. Tests set it to run both roads.
int GetMemImgMMXFlag();
void SetMemImgMMXFlag(int flag);

// Unscaled blit with the current draw state, clipped to the draw area.
void MemImageBlit(MEMIMG* dest, MEMIMG const* source, int x, int y, int transparent, MEMIMG const* blend);

// The whole source scaled into the rectangle {x1, y1, x2, y2} by nearest
// sample; an axis given in reverse order is mirrored.
void MemImageStretchBlit(MEMIMG* dest, MEMIMG const* source, platform::RECT const* rect, int transparent, MEMIMG const* blend);

// One colour over a rectangle (either corner order; null: the whole image),
// clipped to the draw area. The colour is in the image's pixel format.
void MemImageFillRect(MEMIMG* dest, platform::RECT const* rect, std::uint32_t color);

// A line record: the start is drawn, the end is not; the last int is unused.
struct MEMIMG_LINE {
    std::int32_t x0, y0, x1, y1;
    std::int32_t color;
    std::int32_t reserved;
};
void DrawMemImgLine(MEMIMG* dest, int x0, int y0, int x1, int y1, int color);
void DrawMemImgLineList(MEMIMG* dest, MEMIMG_LINE const* lines, int count);

// A triangle vertex: destination pixel (x, y) and source texel (u, v).
struct MEMIMG_TRI_VERTEX {
    std::int32_t x, y, u, v;
};
// A textured triangle, or with a null source one of the fill colour (in the
// destination's format). Coordinates lie in -8192 to 8191.
void MemImageTriangle(MEMIMG* dest, MEMIMG const* source, MEMIMG_TRI_VERTEX const* vertices, int transparent,
                      MEMIMG const* blend, int fillColor);
// The whole source onto four corners (x, y pairs): top-left, top-right,
// bottom-left, bottom-right of the source, as two triangles.
void MemImageQuad(MEMIMG* dest, MEMIMG const* source, int const corners[8], int transparent, MEMIMG const* blend);
// The whole source turned by angle (radians, clockwise on the screen) and
// scaled about (centerX, centerY); turn mirrors it left to right first.
void MemImageRotateBlit(MEMIMG* dest, MEMIMG const* source, int centerX, int centerY, float angle, float scale,
                        int transparent, int turn, MEMIMG const* blend);

}  // namespace ovkit
