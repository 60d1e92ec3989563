// Loads and copies that go through the pixel converter of the base images.
#include <cstring>

#include "OvMemImg.h"

namespace ovkit {

namespace {

// The converter does not clip: a rectangle that leaves either image is refused.
bool Inside(long long left, long long top, long long right, long long bottom, int width, int height)
{
    // The arguments are long long so that callers can add a start and a size without wrapping. An
    // empty rectangle passes, a negative size fails on left <= right. In an image 64 wide, left 60
    // with width 4 ends at 64 and is accepted, while width 5 is refused.
    return left >= 0 && top >= 0 && left <= right && top <= bottom && right <= width && bottom <= height;
}

}  // namespace

// Returns 0 on success, -1 when the target, image or a rectangle is refused, and the converter's
// own negative result when a colour conversion fails. The alpha image is optional. The palette and
// the derived data are updated after the pixels are in place.
int LoadBaseImageIntoMemImg(BASE_IMAGE const* image, BASE_IMAGE const* alphaImage, MEMIMG* target, int srcX,
                            int srcY, int width, int height, int destX, int destY, int colorKey)
{
    if (IsMemImgValid(target) == 0 || image == nullptr) {
        return -1;
    }
    MEMIMG_BASE* base = target->base;
    if (!Inside(srcX, srcY, static_cast<long long>(srcX) + width, static_cast<long long>(srcY) + height, image->width,
                image->height) ||
        !Inside(destX, destY, static_cast<long long>(destX) + width, static_cast<long long>(destY) + height,
                target->width, target->height)) {
        return -1;
    }
    // The plain int sums cannot overflow here, because both were just proven to lie within the
    // image.
    platform::RECT source{srcX, srcY, srcX + width, srcY + height};
    // The converter places the rectangle relative to the pixels it is given,
    // which are the view's own.
    if (base->colorType == MEMIMG_COLOR_CHANNEL8 || base->colorType == MEMIMG_COLOR_CHANNEL16) {
        // Single-channel targets take neither the alpha image nor the colour key.
        ConvertPixelBlock(target->pixels, base->pitch, base->colorFormat, image->pixels, image->pitch, &image->format,
                          nullptr, 0, nullptr, destX, destY, &source, 0, 0, 0, 0, 1, 1, 0, 0);
    } else {
        int result = ConvertPixelBlock(target->pixels, base->pitch, base->colorFormat, image->pixels, image->pitch,
                                       &image->format, alphaImage != nullptr ? alphaImage->pixels : nullptr,
                                       alphaImage != nullptr ? alphaImage->pitch : 0,
                                       alphaImage != nullptr ? &alphaImage->format : nullptr, destX, destY, &source, 0,
                                       colorKey, base->transparentColor, 0, 0, 0, 0, 0);
        if (result < 0) {
            return result;
        }
        // The converter's result is stored plus one, so a result of 15 counts as 16 used entries.
        // A load with an alpha image leaves the count as it was.
        if (alphaImage == nullptr && base->paletteFlag != 0) {
            base->usedPaletteEntries = result + 1;
        }
    }
    if (base->paletteFlag != 0 && base->palette != nullptr) {
        std::uint8_t const* in = image->format.palette;
        for (int i = 0; i < 256; ++i, in += 4) {
            if (base->colorType == MEMIMG_COLOR_RGB565) {
                // The palette's bytes are cut to 5, 6 and 5 bits. For in[0] 0x10, in[1] 0x20 and
                // in[2] 0xFF the parts are 0x0002, 0x0100 and 0xF800, giving 0xF902.
                std::uint16_t word = static_cast<std::uint16_t>(((in[2] & 0xF8) << 8) | ((in[1] & 0xFC) << 3) | (in[0] >> 3));
                std::memcpy(static_cast<std::uint8_t*>(base->palette) + i * 2, &word, 2);
            } else {
                std::uint8_t* out = static_cast<std::uint8_t*>(base->palette) + i * 4;
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                out[3] = 0;
            }
        }
    }
    // Both derived forms describe the old pixels, so they are marked stale before anything can use
    // them. They are rebuilt at once only when the load covers the whole image; after a partial
    // load they stay marked.
    base->premultipliedValid = 0;
    base->runTableValid = 0;
    if (width == target->width && height == target->height) {
        RebuildMemImgExtras(target);
    }
    return 0;
}

int CopyMemImgArea(MEMIMG* target, MEMIMG const* source, platform::RECT const* sourceRect, int destX, int destY)
{
    if (IsMemImgValid(target) == 0 || IsMemImgValid(source) == 0) {
        return -1;
    }
    platform::RECT whole{0, 0, source->width, source->height};
    platform::RECT const& r = sourceRect != nullptr ? *sourceRect : whole;
    // The first test must come first: it proves the source rectangle ordered and within the image,
    // so the size differences in the second are small and not negative.
    if (!Inside(r.left, r.top, r.right, r.bottom, source->width, source->height) ||
        !Inside(destX, destY, static_cast<long long>(destX) + (r.right - r.left),
                static_cast<long long>(destY) + (r.bottom - r.top), target->width, target->height)) {
        return -1;
    }
    return ConvertPixelBlock(target->pixels, target->base->pitch, target->base->colorFormat, source->pixels,
                             source->base->pitch, source->base->colorFormat, nullptr, 0, nullptr, destX, destY,
                             sourceRect != nullptr ? sourceRect : &whole, 0, 0, 0, 0, 0, 0, 0, 0);
}

}  // namespace ovkit
