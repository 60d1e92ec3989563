// Memory images: creation, views, release, plain fills, the shared colour
// formats, and the extras (premultiplied plane, transparency run table).
#include "OvMemImg.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "OvMemory.h"

namespace ovkit {

namespace {

// Manages pixel stores that several image views can share. CreateMemImg sets up a store with a use
// count of 1, CreateSubMemImg adds views that point into the same pixels and raise the count, and
// ReleaseMemImg lowers it and frees the store with the last view. A view counts as live only while
// it holds the magic word and a store. Plain fills write through a view using the store's pitch
// and pixel format. The premultiplied plane and the run table are allocated at creation but marked
// valid only by RebuildMemImgExtras, which derives them from the finished pixels.
int BytesPerPixel(int colorType, int paletteFlag, int alphaFlag)
{
    if (paletteFlag != 0) {
        return 1;
    }
    switch (colorType) {
    case MEMIMG_COLOR_RGB565:
        return alphaFlag != 0 ? 4 : 2;
    case MEMIMG_COLOR_RGB32:
        return 4;
    case MEMIMG_COLOR_CHANNEL8:
        return 1;
    default:
        return 2;
    }
}

// Gives all four channels the same full-width mask, so that reading any channel yields the whole
// value; the fields not set here stay 0 from the memset.
void FormatSingleChannel(COLOR_FORMAT* format, int bytes, std::uint32_t mask)
{
    std::memset(format, 0, sizeof *format);
    format->bytesPerPixel = static_cast<std::uint8_t>(bytes);
    format->bitsPerPixel = static_cast<std::uint8_t>(bytes * 8);
    std::uint8_t width = static_cast<std::uint8_t>(bytes * 8);
    format->redWidth = format->greenWidth = format->blueWidth = format->alphaWidth = width;
    format->redMask = format->greenMask = format->blueMask = format->alphaMask = mask;
}

// One shared description for each pixel layout. Stores only point at these records, so they must
// stay unchanged and must not be freed with a store.
struct MemImgFormats {
    COLOR_FORMAT direct[2][2][2];  // [colour type][alpha][palette]
    COLOR_FORMAT channel8;
    COLOR_FORMAT channel16;

    MemImgFormats()
    {
        for (int alpha = 0; alpha < 2; ++alpha) {
            for (int palette = 0; palette < 2; ++palette) {
                // A palette index takes 8 bits whatever the alpha flag. RGB565 with alpha grows to
                // 32 bits because its alpha lies in the third byte, above the 16 colour bits,
                // hence the mask 0xFF0000.
                int bits565 = palette != 0 ? 8 : (alpha != 0 ? 32 : 16);
                SetupColorFormatFromMasks(&direct[0][alpha][palette], bits565, 0xF800, 0x07E0, 0x001F,
                                          alpha != 0 ? 0xFF0000u : 0u, 0, 0, 0);
                SetupColorFormatFromMasks(&direct[1][alpha][palette], palette != 0 ? 8 : 32, 0xFF0000, 0xFF00, 0xFF,
                                          alpha != 0 ? 0xFF000000u : 0u, 0, 0, 0);
            }
        }
        FormatSingleChannel(&channel8, 1, 0xFF);
        FormatSingleChannel(&channel16, 2, 0xFFFF);
    }
};

// Frees what hangs on the store but not the store itself. Pixels handed in by the caller are left
// alone, and the pointers are cleared in either case.
void FreeBaseBlocks(MEMIMG_BASE* base)
{
    if (base->callerOwnsPixels == 0 && base->pixels != nullptr) {
        OV_FREE(base->pixels);
    }
    if (base->premultiplied != nullptr) {
        OV_FREE(base->premultiplied);
    }
    if (base->runTable != nullptr) {
        OV_FREE(base->runTable);
    }
    if (base->palette != nullptr) {
        OV_FREE(base->palette);
    }
    base->pixels = nullptr;
    base->premultiplied = nullptr;
    base->runTable = nullptr;
    base->palette = nullptr;
}

// Transparency class of one pixel: 0 transparent, 1 opaque, 2 partly transparent.
int PixelClass(MEMIMG_BASE const* base, std::uint8_t const* pixel)
{
    // The order of the tests matters: a palettised pixel is one index byte and must not be read as
    // a wider pixel. Its key is compared as an index, not as a colour.
    if (base->paletteFlag != 0) {
        return pixel[0] == base->transparentColor ? 0 : 1;
    }
    if (base->alphaFlag != 0) {
        // Alpha is byte 2 in the widened RGB565 layout and byte 3 in RGB32.
        std::uint8_t alpha = base->colorType == MEMIMG_COLOR_RGB565 ? pixel[2] : pixel[3];
        return alpha == 0 ? 0 : (alpha == 255 ? 1 : 2);
    }
    std::uint32_t value;
    if (base->colorType == MEMIMG_COLOR_RGB565) {
        std::uint16_t word;
        std::memcpy(&word, pixel, 2);
        value = word;
    } else {
        // All 32 bits are compared, so the unused top byte must match the key as well.
        std::memcpy(&value, pixel, 4);
    }
    return value == base->transparentColor ? 0 : 1;
}

}  // namespace

COLOR_FORMAT* GetMemImgColorFormat(int colorType, int alphaFlag, int paletteFlag)
{
    // Built on the first call and kept for the whole run, so the returned pointers stay good as
    // long as the stores that hold them.
    static MemImgFormats formats;
    switch (colorType) {
    case MEMIMG_COLOR_RGB565:
    case MEMIMG_COLOR_RGB32:
        // The colour type is used directly as an index, which relies on RGB565 being 0 and RGB32
        // being 1.
        return &formats.direct[colorType][alphaFlag != 0 ? 1 : 0][paletteFlag != 0 ? 1 : 0];
    case MEMIMG_COLOR_CHANNEL8:
        return &formats.channel8;
    case MEMIMG_COLOR_CHANNEL16:
        return &formats.channel16;
    default:
        return nullptr;
    }
}

int CreateMemImg(MEMIMG* image, int width, int height, int pitch, std::uint32_t transparentColor, int colorType,
                 int paletteFlag, int alphaFlag, int extras, void* callerPixels)
{
    // A live image is refused, since its store would otherwise be overwritten. The magic is read
    // before anything is set, so the caller must have initialised the structure.
    if (image->magic == MEMIMG_VALID_MAGIC) {
        return -1;
    }
    // A pitch of -1 asks for a computed one; 0 and above are taken as given and checked below.
    if (colorType < 0 || colorType > 3 || width < 0 || height < 0 || pitch < -1) {
        return -1;
    }
    if (colorType >= MEMIMG_COLOR_CHANNEL8) {
        paletteFlag = 0;
        alphaFlag = 0;
    }
    paletteFlag = paletteFlag != 0 ? 1 : 0;
    // A palette wins over alpha, so a store never has both flags set.
    alphaFlag = paletteFlag != 0 ? 0 : (alphaFlag != 0 ? 1 : 0);

    int bpp = BytesPerPixel(colorType, paletteFlag, alphaFlag);
    long long rowBytes = static_cast<long long>(bpp) * width;
    // A computed pitch is rounded up to 16 bytes: 5 pixels of 4 bytes need 20 and get 32.
    long long realPitch = pitch >= 0 ? pitch : ((rowBytes + 15) & ~15LL);
    // The sizes are checked in 64 bits because they are cast to int for the allocations below. The
    // second product bounds the run table, the first the pixel planes.
    if (realPitch < rowBytes || realPitch * height > INT_MAX || (static_cast<long long>(width) + 5) * height > INT_MAX) {
        return -1;
    }

    // A store already attached to the image is reused, and a failure must then leave it attached.
    bool newBase = image->base == nullptr;
    if (newBase) {
        image->base = static_cast<MEMIMG_BASE*>(OV_CALLOC(static_cast<int>(sizeof(MEMIMG_BASE))));
        if (image->base == nullptr) {
            return -1;
        }
    }
    MEMIMG_BASE* base = image->base;
    // What this call takes, so that a failure gives it back.
    void* takenPalette = nullptr;
    std::uint8_t* takenPixels = nullptr;
    std::uint8_t* takenPremultiplied = nullptr;
    std::uint8_t* takenRunTable = nullptr;
    // Undoes only what this call allocated. Blocks that a reused store already had stay in place,
    // and the image does not become valid.
    auto fail = [&]() {
        if (takenPalette != nullptr) {
            OV_FREE(takenPalette);
            base->palette = nullptr;
        }
        if (takenPixels != nullptr) {
            OV_FREE(takenPixels);
            base->pixels = nullptr;
        }
        if (takenPremultiplied != nullptr) {
            OV_FREE(takenPremultiplied);
            base->premultiplied = nullptr;
        }
        if (takenRunTable != nullptr) {
            OV_FREE(takenRunTable);
            base->runTable = nullptr;
        }
        if (newBase) {
            OV_FREE(base);
            image->base = nullptr;
        }
        return -1;
    };

    base->width = width;
    base->height = height;
    base->transparentColor = transparentColor;
    base->colorType = colorType;
    base->paletteFlag = paletteFlag;
    base->alphaFlag = alphaFlag;
    base->useCount = 1;
    // Allocated extras hold no usable data yet; RebuildMemImgExtras sets these flags once there
    // are pixels to describe.
    base->premultipliedValid = 0;
    base->runTableValid = 0;

    if (paletteFlag != 0) {
        if (base->palette == nullptr) {
            takenPalette = OV_CALLOC(2048);
            if (takenPalette == nullptr) {
                return fail();
            }
            base->palette = takenPalette;
        } else {
            // A reused palette is cleared so that it starts out as a fresh one does.
            std::memset(base->palette, 0, 2048);
        }
    }

    base->pitch = static_cast<int>(realPitch);
    // Finds the power of two that reaches the row size and keeps its exponent only if it equals
    // the real pitch. Rows of 20 bytes reach 32, which is the pitch, giving 5; rows of 36 reach 64
    // while the pitch is 48, giving -1.
    long long wanted = pitch >= 0 ? pitch : rowBytes;
    long long power = 1;
    int exponent = 0;
    while (power < wanted) {
        power <<= 1;
        ++exponent;
    }
    base->pitchLog2 = power == realPitch ? exponent : -1;
    base->colorFormat = GetMemImgColorFormat(colorType, alphaFlag, paletteFlag);

    if (callerPixels != nullptr) {
        // The store only borrows these pixels: the caller must keep them alive until the last view
        // is released, with room for pitch * height bytes.
        base->pixels = static_cast<std::uint8_t*>(callerPixels);
        base->callerOwnsPixels = 1;
    } else {
        takenPixels = static_cast<std::uint8_t*>(OV_ALLOC(static_cast<int>(realPitch * height)));
        if (takenPixels == nullptr) {
            return fail();
        }
        base->pixels = takenPixels;
        base->callerOwnsPixels = 0;
    }

    if (extras != 0) {
        // The plane has the size and pitch of the pixels, so one byte offset addresses the same
        // pixel in both.
        if (alphaFlag != 0 && base->premultiplied == nullptr) {
            takenPremultiplied = static_cast<std::uint8_t*>(OV_ALLOC(static_cast<int>(realPitch * height)));
            if (takenPremultiplied == nullptr) {
                return fail();
            }
            base->premultiplied = takenPremultiplied;
        }
        if (colorType != MEMIMG_COLOR_CHANNEL8 && base->runTable == nullptr) {
            // In the worst case each pixel needs its own code and each row ends with a marker,
            // width + 1 bytes, so width + 5 is enough.
            takenRunTable = static_cast<std::uint8_t*>(OV_ALLOC(static_cast<int>((width + 5LL) * height)));
            if (takenRunTable == nullptr) {
                return fail();
            }
            base->runTable = takenRunTable;
        }
    }

    // The magic is set last, after every step that can fail, so a failed call never leaves an
    // image that passes as valid.
    image->magic = MEMIMG_VALID_MAGIC;
    image->width = width;
    image->height = height;
    image->pixels = base->pixels;
    image->premultipliedPixels = base->premultiplied;
    return 0;
}

int CreateScreenMemImg(MEMIMG* image, int width, int height, int colorType)
{
    // The old contents are wiped without a release, so the image must not hold a live store here.
    std::memset(image, 0, sizeof *image);
    if (colorType == -1) {
        colorType = MemImgDrawState.defaultColorType;
    }
    return CreateMemImg(image, width, height, -1, 0, colorType, 0, 0, 0, nullptr);
}

void CreateSubMemImg(MEMIMG* target, MEMIMG const* source, int x, int y, int width, int height)
{
    // A rectangle that leaves the source view is refused, not clipped, and the target stays
    // untouched. The limits are those of the view, so a view of a view cannot reach beyond its
    // parent.
    if (IsMemImgValid(source) == 0 || x < 0 || y < 0 || width < 0 || height < 0 ||
        static_cast<long long>(x) + width > source->width || static_cast<long long>(y) + height > source->height) {
        return;
    }
    MEMIMG_BASE* base = source->base;
    // Counted from the source view's own start, so nested views add up. With 4-byte pixels and a
    // pitch of 64, (3, 2) gives 12 + 128 = 140.
    std::size_t offset = static_cast<std::size_t>(x) * base->colorFormat->bytesPerPixel +
                         static_cast<std::size_t>(y) * static_cast<std::size_t>(base->pitch);
    target->magic = MEMIMG_VALID_MAGIC;
    target->width = width;
    target->height = height;
    target->pixels = source->pixels + offset;
    target->premultipliedPixels = base->premultiplied != nullptr ? source->premultipliedPixels + offset : nullptr;
    target->base = base;
    // The new view holds its own reference and needs its own ReleaseMemImg; it may outlive the
    // source view. The target's previous contents are overwritten without a release.
    base->useCount += 1;
}

int IsMemImgValid(MEMIMG const* image)
{
    return image != nullptr && image->magic == MEMIMG_VALID_MAGIC && image->base != nullptr ? 1 : 0;
}

void ReleaseMemImg(MEMIMG* image)
{
    // The magic is cleared below, so releasing the same view twice does not lower the count a
    // second time.
    if (image == nullptr || image->magic != MEMIMG_VALID_MAGIC) {
        return;
    }
    MEMIMG_BASE* base = image->base;
    if (base != nullptr) {
        base->useCount -= 1;
        if (base->useCount <= 0) {
            FreeBaseBlocks(base);
            OV_FREE(base);
        }
    }
    // Only this view is detached. Its size and pixel pointers keep their old values, so validity
    // must be judged by IsMemImgValid.
    image->base = nullptr;
    image->magic = 0;
}

namespace {

// Rows need not be aligned to the pixel's width.
template <typename Word>
void FillRow(std::uint8_t* row, int width, Word value)
{
    Word run[64];
    std::fill(run, run + 64, value);
    auto const bytes = static_cast<std::size_t>(width) * sizeof(Word);
    // Copies blocks of 64 values and cuts the last one short: 100 values of 16 bits are 200 bytes,
    // copied as 128 and then 72.
    for (std::size_t done = 0; done < bytes; done += sizeof run) {
        std::memcpy(row + done, run, bytes - done < sizeof run ? bytes - done : sizeof run);
    }
}

}  // namespace

// Writes the pixels only: the premultiplied plane, the run table and their flags stay as they
// were.
int FillMemImgPlain(MEMIMG* image, platform::RECT const* rect, std::uint32_t value)
{
    if (IsMemImgValid(image) == 0) {
        return -1;
    }
    platform::RECT area{0, 0, image->width, image->height};
    if (rect != nullptr) {
        platform::RECT r = *rect;
        // A rectangle with reversed corners becomes empty; its corners are not swapped.
        if (r.right < r.left) {
            r.right = r.left;
        }
        if (r.bottom < r.top) {
            r.bottom = r.top;
        }
        auto clamp = [](int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); };
        area.left = clamp(r.left, 0, image->width);
        area.right = clamp(r.right, 0, image->width);
        area.top = clamp(r.top, 0, image->height);
        area.bottom = clamp(r.bottom, 0, image->height);
    }
    int bpp = image->base->colorFormat->bytesPerPixel;
    int pitch = image->base->pitch;
    int const width = area.right - area.left;
    // An empty area counts as success. Leaving here also keeps the size conversions below to
    // positive widths.
    if (width <= 0) {
        return 0;
    }
    // Row by row in the pixel's own width: the screen is cleared this way every frame.
    for (int y = area.top; y < area.bottom; ++y) {
        std::uint8_t* row = image->pixels + static_cast<std::ptrdiff_t>(y) * pitch + static_cast<std::ptrdiff_t>(area.left) * bpp;
        if (bpp == 1) {
            std::memset(row, static_cast<std::uint8_t>(value), static_cast<std::size_t>(width));
        } else if (bpp == 2) {
            FillRow<std::uint16_t>(row, width, static_cast<std::uint16_t>(value));
        } else {
            FillRow<std::uint32_t>(row, width, value);
        }
    }
    return 0;
}

void RebuildMemImgExtras(MEMIMG* image)
{
    if (IsMemImgValid(image) == 0) {
        return;
    }
    MEMIMG_BASE* base = image->base;
    // The extras describe the whole store: only a view of all of it rebuilds them.
    if (image->width != base->width || image->height != base->height || image->pixels != base->pixels ||
        base->colorType > MEMIMG_COLOR_RGB32 || base->runTable == nullptr) {
        return;
    }
    // The run table test above applies to the premultiplied plane too: without a run table neither
    // is rebuilt.
    base->runTableValid = 1;
    int bpp = base->colorFormat->bytesPerPixel;
    if (base->alphaFlag != 0 && base->premultiplied != nullptr) {
        base->premultipliedValid = 1;
        for (int y = 0; y < base->height; ++y) {
            std::uint8_t const* in = base->pixels + static_cast<std::ptrdiff_t>(y) * base->pitch;
            std::uint8_t* out = base->premultiplied + static_cast<std::ptrdiff_t>(y) * base->pitch;
            // Steps of 4 fit both colour types, because a store with alpha always has 4-byte
            // pixels.
            for (int x = 0; x < base->width; ++x, in += 4, out += 4) {
                if (base->colorType == MEMIMG_COLOR_RGB565) {
                    std::uint32_t word = in[0] | (in[1] << 8);
                    std::uint32_t a = in[2];
                    // Each field is multiplied in place and masked again, so no bits spill into
                    // its neighbour. White 0xFFFF with alpha 128 becomes 0x7800 | 0x03E0 | 0x000F
                    // = 0x7BEF.
                    std::uint32_t pm = (((word & 0xF800u) * a) >> 8 & 0xF800u) | (((word & 0x07E0u) * a) >> 8 & 0x07E0u) |
                                       (((word & 0x001Fu) * a) >> 8 & 0x001Fu);
                    out[0] = static_cast<std::uint8_t>(pm);
                    out[1] = static_cast<std::uint8_t>(pm >> 8);
                    out[2] = static_cast<std::uint8_t>(a);
                    out[3] = 0;
                } else {
                    std::uint32_t a = in[3];
                    // Dividing by 256 instead of 255 makes even opaque pixels slightly darker: 255
                    // * 255 >> 8 is 254.
                    out[0] = static_cast<std::uint8_t>(in[0] * a >> 8);
                    out[1] = static_cast<std::uint8_t>(in[1] * a >> 8);
                    out[2] = static_cast<std::uint8_t>(in[2] * a >> 8);
                    out[3] = static_cast<std::uint8_t>(a);
                }
            }
        }
    }
    // The codes of all rows follow each other without padding, so a row can be found only by
    // walking through those before it.
    std::uint8_t* code = base->runTable;
    for (int y = 0; y < base->height; ++y) {
        std::uint8_t const* row = base->pixels + static_cast<std::ptrdiff_t>(y) * base->pitch;
        int x = 0;
        while (x < base->width) {
            // A code holds the class in the top two bits and the length less one in the lower six,
            // hence the limit of 64. A row of 70 opaque pixels becomes 0x7F, 0x45 and the end
            // marker 0xC0, which no run can produce because classes stop at 2.
            int kind = PixelClass(base, row + x * bpp);
            int n = 1;
            while (x + n < base->width && n < 64 && PixelClass(base, row + (x + n) * bpp) == kind) {
                ++n;
            }
            *code++ = static_cast<std::uint8_t>((kind << 6) | (n - 1));
            x += n;
        }
        *code++ = 0xC0;
    }
}

}  // namespace ovkit
