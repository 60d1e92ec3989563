// Base images and colour formats: constructors, creation and release, pixel
// reads and writes, mirror, half turn, clear, the alpha picture's name, and the
// soft-image handle type.
#include "OvBaseImage.h"

#include <climits>
#include <cstring>

#include "OvMemory.h"
#include "OvString.h"

namespace ovkit {

namespace {

// Set and cleared by the start and end functions below, so a second start or an end without a
// start returns -1 and changes nothing.
int BaseImageModuleStarted = 0;
int SoftImageSystemStarted = 0;

// Counts up from bit 0. A mask of 0 gives 32, which is no usable shift, so MaskShape handles 0
// before calling this.
int LowestSetBit(std::uint32_t mask)
{
    int shift = 0;
    while (shift < 32 && (mask & (1u << shift)) == 0) {
        ++shift;
    }
    return shift;
}

// Shift and width of a run of set bits from the lowest one; (0, 0) for 0.
void MaskShape(std::uint32_t mask, std::uint8_t* shift, std::uint8_t* width)
{
    // An absent channel must come out with width 0: MakeColorCode, SplitColorCode and
    // GetBaseImagePixelFullColor all take width 0 to mean that the channel adds nothing.
    if (mask == 0) {
        *shift = 0;
        *width = 0;
        return;
    }
    // For 0x07E0 the lowest set bit is 5 and six bits follow without a gap, so the result is shift
    // 5, width 6. Counting stops at the first clear bit, so a mask with a gap is described by its
    // lowest run only.
    int const s = LowestSetBit(mask);
    int w = 0;
    while (s + w < 32 && (mask & (1u << (s + w))) != 0) {
        ++w;
    }
    *shift = static_cast<std::uint8_t>(s);
    *width = static_cast<std::uint8_t>(w);
}

// Fills in a plain-pixel format and derives each colour channel's shift and width from its mask.
// The palette, spareShift and spareWidth are not touched; a caller that needs them sets them
// itself.
void SetChannels(COLOR_FORMAT* f, int bytes, std::uint32_t red, std::uint32_t green, std::uint32_t blue,
                 std::uint32_t alpha, std::uint32_t spare)
{
    f->kind = 0;
    f->channelCount = 0;
    f->bitsPerChannel = 0;
    f->floatFlag = 0;
    f->bytesPerPixel = static_cast<std::uint8_t>(bytes);
    f->bitsPerPixel = static_cast<std::uint8_t>(bytes * 8);
    f->redMask = red;
    f->greenMask = green;
    f->blueMask = blue;
    f->alphaMask = alpha;
    f->spareMask = spare;
    MaskShape(red, &f->redShift, &f->redWidth);
    MaskShape(green, &f->greenShift, &f->greenWidth);
    MaskShape(blue, &f->blueShift, &f->blueWidth);
    MaskShape(alpha, &f->alphaShift, &f->alphaWidth);
}

// Copies through memcpy because a 2, 3 or 4 byte pixel need not lie on an aligned address.
// Starting from 0 leaves the bytes that a 3-byte pixel lacks at zero. bytes must not exceed 4.
std::uint32_t ReadPixel(std::uint8_t const* p, int bytes)
{
    std::uint32_t v = 0;
    std::memcpy(&v, p, static_cast<std::size_t>(bytes));
    return v;
}

// Checks no bounds: callers make sure that (x, y) is inside and pixels is not null. The offsets
// are widened before multiplying, so a large image does not overflow int.
std::uint8_t* PixelAddress(BASE_IMAGE const* image, int x, int y)
{
    return static_cast<std::uint8_t*>(image->pixels) + static_cast<std::ptrdiff_t>(y) * image->pitch +
           static_cast<std::ptrdiff_t>(x) * image->format.bytesPerPixel;
}

void SwapPixels(std::uint8_t* a, std::uint8_t* b, int bytes)
{
    // Holds one pixel of at most 4 bytes; the mirror and half-turn functions check bytesPerPixel
    // before they get here.
    std::uint8_t t[4];
    std::memcpy(t, a, static_cast<std::size_t>(bytes));
    std::memcpy(a, b, static_cast<std::size_t>(bytes));
    std::memcpy(b, t, static_cast<std::size_t>(bytes));
}

// The format must be set beforehand, since bytesPerPixel decides the pitch. The old pixels pointer
// is overwritten, not freed, so an image that still owns pixels has to go through ReleaseBaseImage
// first. On failure pixels stays null.
int AllocatePixels(BASE_IMAGE* image, int width, int height)
{
    image->pixels = nullptr;
    if (width <= 0 || height <= 0) {
        return -1;
    }
    // Rows are padded to a multiple of 4 bytes: 5 pixels of 3 bytes make 15, plus 3 is 18, rounded
    // down to 16.
    long long const pitch = (static_cast<long long>(width) * image->format.bytesPerPixel + 3) & ~3LL;
    // The size is passed on as an int, so it is tested in 64 bits first. 32768 x 16384 at 4 bytes
    // is 2^31, one more than INT_MAX, and is refused.
    if (pitch * height > INT_MAX) {
        return -1;
    }
    image->width = width;
    image->height = height;
    image->pitch = static_cast<std::int32_t>(pitch);
    image->mipCount = 0;
    image->faceCount = 0;
    image->pixels = OV_ALLOC(static_cast<int>(pitch * height));
    return image->pixels == nullptr ? -1 : 0;
}

// Setup callback for the soft-image handle table: it leaves the new record as it is and reports
// success.
int NoSoftImageSetup(HANDLE_HEADER*) { return 0; }

}  // namespace

// ---------------------------------------------------------------- module life cycle
int InitializeBaseImageModule()
{
    if (BaseImageModuleStarted != 0) {
        return -1;
    }
    BaseImageModuleStarted = 1;
    return 0;
}

int TerminateBaseImageModule()
{
    if (BaseImageModuleStarted == 0) {
        return -1;
    }
    BaseImageModuleStarted = 0;
    return 0;
}

// ---------------------------------------------------------------- formats
int SetupPaletteColorFormat(COLOR_FORMAT* format)
{
    std::uint8_t spareShift = format->spareShift;
    std::uint8_t spareWidth = format->spareWidth;
    // One byte per pixel is an index, so the masks describe a palette entry read as a 32-bit
    // value, with blue in the lowest byte. The entries themselves are left for the caller to fill.
    SetChannels(format, 1, 0xFF0000, 0xFF00, 0xFF, 0, 0xFF000000u);
    format->spareShift = spareShift;
    format->spareWidth = spareWidth;
    return 0;
}

int SetupXrgb8ColorFormat(COLOR_FORMAT* format)
{
    // With no alpha mask, MakeColorCode fills the top byte from spareMask: (1, 2, 3) becomes
    // 0xFF010203. SplitColorCode still reports alpha 0 for it, because alphaWidth is 0.
    SetChannels(format, 4, 0xFF0000, 0xFF00, 0xFF, 0, 0xFF000000u);
    format->spareShift = 24;
    format->spareWidth = 8;
    return 0;
}

int SetupArgb8ColorFormat(COLOR_FORMAT* format)
{
    std::uint8_t spareShift = format->spareShift;
    std::uint8_t spareWidth = format->spareWidth;
    SetChannels(format, 4, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 0);
    format->spareShift = spareShift;
    format->spareWidth = spareWidth;
    return 0;
}

int SetupRgb24ColorFormat(COLOR_FORMAT* format)
{
    std::uint8_t spareShift = format->spareShift;
    std::uint8_t spareWidth = format->spareWidth;
    SetChannels(format, 3, 0xFF0000, 0xFF00, 0xFF, 0, 0);
    format->spareShift = spareShift;
    format->spareWidth = spareWidth;
    return 0;
}

int SetupGrayColorFormat(COLOR_FORMAT* format)
{
    SetupPaletteColorFormat(format);
    // Entry i is the grey (i, i, i), so a pixel's byte is its brightness. The fourth byte is what
    // GetBaseImagePixel returns as alpha, here 0.
    for (int i = 0; i < 256; ++i) {
        format->palette[i * 4 + 0] = static_cast<std::uint8_t>(i);
        format->palette[i * 4 + 1] = static_cast<std::uint8_t>(i);
        format->palette[i * 4 + 2] = static_cast<std::uint8_t>(i);
        format->palette[i * 4 + 3] = 0;
    }
    return 0;
}

int SetupColorFormatFromMasks(COLOR_FORMAT* format, int bitsPerPixel, std::uint32_t redMask, std::uint32_t greenMask,
                              std::uint32_t blueMask, std::uint32_t alphaMask, int channelCount, int bitsPerChannel,
                              int floatFlag)
{
    std::memset(format, 0, sizeof *format);
    // A format given by channels gets no masks and no bitsPerPixel; they stay 0 from the memset.
    // Four channels of 16 bits give 4 * 16 / 8 = 8 bytes per pixel.
    if (channelCount != 0 && bitsPerChannel != 0) {
        format->channelCount = static_cast<std::uint8_t>(channelCount);
        format->bitsPerChannel = static_cast<std::uint8_t>(bitsPerChannel);
        format->floatFlag = static_cast<std::uint8_t>(floatFlag);
        format->bytesPerPixel = static_cast<std::uint8_t>(channelCount * bitsPerChannel / 8);
        return 0;
    }
    // Shifting a 32-bit value by 32 is undefined, so full width has its own case. For 16 bits with
    // 5-5-5 colour masks and no alpha, all is 0xFFFF and the spare mask becomes 0x8000.
    std::uint32_t const all = bitsPerPixel >= 32 ? 0xFFFFFFFFu : (1u << bitsPerPixel) - 1;
    SetChannels(format, bitsPerPixel / 8, redMask, greenMask, blueMask, alphaMask,
                all & ~(redMask | greenMask | blueMask | alphaMask));
    // SetChannels has just stored whole bytes times 8; this puts back the exact depth passed in.
    format->bitsPerPixel = static_cast<std::uint8_t>(bitsPerPixel);
    MaskShape(format->spareMask, &format->spareShift, &format->spareWidth);
    return 0;
}

COLOR_FORMAT* UpdateColorFormatUnusedMask(COLOR_FORMAT* format)
{
    // Compares the channel widths with the depth: 5 + 5 + 5 + 0 is 15, not 16, so one bit is spare
    // and the mask is worked out again. spareShift and spareWidth keep their values.
    int const used = format->redWidth + format->greenWidth + format->blueWidth + format->alphaWidth;
    if (used == format->bitsPerPixel) {
        format->spareMask = 0;
    } else {
        std::uint32_t const all = format->bitsPerPixel >= 32 ? 0xFFFFFFFFu : (1u << format->bitsPerPixel) - 1;
        format->spareMask = all & ~(format->redMask | format->greenMask | format->blueMask | format->alphaMask);
    }
    return format;
}

// ---------------------------------------------------------------- images
int CreateArgb8BaseImage(int width, int height, BASE_IMAGE* image)
{
    // The format comes first, because AllocatePixels reads bytesPerPixel from it.
    SetupArgb8ColorFormat(&image->format);
    return AllocatePixels(image, width, height);
}

int CreateXrgb8BaseImage(int width, int height, BASE_IMAGE* image)
{
    SetupXrgb8ColorFormat(&image->format);
    return AllocatePixels(image, width, height);
}

int CreateBaseImageWithFormat(int width, int height, COLOR_FORMAT const* format, BASE_IMAGE* image)
{
    // Takes over the whole format, palette and kind included, but the allocation is sized from
    // bytesPerPixel alone.
    image->format = *format;
    return AllocatePixels(image, width, height);
}

int ReleaseBaseImage(BASE_IMAGE* image)
{
    if (image->pixels != nullptr) {
        OV_FREE(image->pixels);
    }
    // Zeroing the record also clears the pointer, so releasing the same image again does nothing.
    std::memset(image, 0, sizeof *image);
    return 0;
}

// Bytes taken by the picture with all its mip levels, or -1 for a kind above 5. faceCount plays no
// part in the result.
std::int64_t GetBaseImageDataSize(BASE_IMAGE const* image)
{
    int const kind = image->format.kind;
    if (kind > 5) {
        return -1;
    }
    // A mipCount of 0, as AllocatePixels leaves it, and of 1 both mean a single level.
    int const levels = image->mipCount < 2 ? 1 : image->mipCount;
    if (kind == 0) {
        std::int64_t level = static_cast<std::int64_t>(image->pitch) * image->height;
        if (levels == 1) {
            return level;
        }
        std::int64_t total = 0;
        for (int i = 0; i < levels; ++i) {
            total += level;
            // Each further level is a quarter of the one before, but at least 8 bytes. Three
            // levels starting at 64 bytes count 64 + 16 + 8 = 88, where the last quarter would
            // have been 4.
            level = level / 4 < 8 ? 8 : level / 4;
        }
        return total;
    }
    // Blocks cover the picture: partial blocks at the right and bottom edges
    // are stored whole, on every level down to 1 x 1.
    std::int64_t const blockBytes = kind == 1 ? 8 : 16;
    // Worked example for kind 1 with two levels: 10 x 6 needs 3 x 2 blocks of 8 bytes, 48 in all;
    // the next level, 5 x 3, needs 2 x 1 blocks, 16 bytes; the total is 64.
    std::int64_t width = image->width < 1 ? 1 : image->width;
    std::int64_t height = image->height < 1 ? 1 : image->height;
    std::int64_t total = 0;
    for (int i = 0; i < levels; ++i) {
        total += (width + 3) / 4 * ((height + 3) / 4) * blockBytes;
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
    return total;
}

// ---------------------------------------------------------------- colour codes
std::uint32_t MakeColorCode(COLOR_FORMAT const* f, int red, int green, int blue, int alpha)
{
    // Palette images get the index of the nearest entry by squared distance in red, green and
    // blue; alpha is ignored. The strict comparison below makes the lowest index win among equal
    // entries.
    if (f->bytesPerPixel == 1) {
        int best = 0;
        long best_distance = LONG_MAX;
        for (int i = 0; i < 256; ++i) {
            std::uint8_t const* e = f->palette + i * 4;
            long const db = static_cast<long>(e[0]) - (blue & 0xFF);
            long const dg = static_cast<long>(e[1]) - (green & 0xFF);
            long const dr = static_cast<long>(e[2]) - (red & 0xFF);
            long const d = db * db + dg * dg + dr * dr;
            if (d < best_distance) {
                best_distance = d;
                best = i;
            }
        }
        return static_cast<std::uint32_t>(best);
    }
    // Fits an 8-bit value to the channel by dropping low bits or adding zero bits. In 5-6-5, red
    // 255 gives 31 << 11 = 0xF800 and green 128 gives 32 << 5 = 0x0400, together 0xFC00. Width 0
    // shifts the whole value out and adds nothing.
    auto field = [](int value, int width, int shift) -> std::uint32_t {
        std::uint32_t const v = static_cast<std::uint32_t>(value) & 0xFF;
        std::uint32_t const narrowed = width <= 8 ? v >> (8 - width) : v << (width - 8);
        return shift < 32 ? narrowed << shift : 0;
    };
    // The channels occupy separate bits, so adding them works like OR. Spare bits are written as
    // ones.
    std::uint32_t value = field(blue, f->blueWidth, f->blueShift) + field(green, f->greenWidth, f->greenShift) +
                          field(red, f->redWidth, f->redShift) + f->spareMask;
    if (f->alphaWidth != 0) {
        value += field(alpha, f->alphaWidth, f->alphaShift);
    }
    return value;
}

int SplitColorCode(COLOR_FORMAT const* f, std::uint32_t value, int* red, int* green, int* blue, int* alpha)
{
    auto raw = [&](std::uint32_t mask, int shift) -> int { return static_cast<int>((value & mask) >> shift); };
    // Stretches a channel to 0..255, so its largest value always becomes 255. A 5-bit 25 gives 25
    // * 255 / 31 = 205, although MakeColorCode makes 25 out of 200: narrow channels do not return
    // the exact value written. The product is formed in 64 bits so that wide channels cannot
    // overflow.
    auto scaled = [&](std::uint32_t mask, int shift, int width) -> int {
        if (width == 0 || width >= 32) {
            return 0;
        }
        std::uint64_t const max = (1ull << width) - 1;
        return static_cast<int>(static_cast<std::uint64_t>(raw(mask, shift)) * 255 / max);
    };
    bool const full = f->redWidth == 8 && f->greenWidth == 8 && f->blueWidth == 8;
    int r, g, b, a;
    if (full) {
        r = raw(f->redMask, f->redShift);
        g = raw(f->greenMask, f->greenShift);
        b = raw(f->blueMask, f->blueShift);
        // Alpha may be narrower than the colours: a single bit becomes 0 or 255, and a missing
        // alpha becomes 0.
        a = f->alphaWidth == 8 ? raw(f->alphaMask, f->alphaShift) : scaled(f->alphaMask, f->alphaShift, f->alphaWidth);
    } else {
        r = scaled(f->redMask, f->redShift, f->redWidth);
        g = scaled(f->greenMask, f->greenShift, f->greenWidth);
        b = scaled(f->blueMask, f->blueShift, f->blueWidth);
        a = scaled(f->alphaMask, f->alphaShift, f->alphaWidth);
    }
    // Each output is optional; a null pointer skips that channel.
    if (red != nullptr) *red = r;
    if (green != nullptr) *green = g;
    if (blue != nullptr) *blue = b;
    if (alpha != nullptr) *alpha = a;
    return 0;
}

// ---------------------------------------------------------------- pixels
namespace {

// A pixel can be read or written: the image holds plain pixels (block-compressed
// ones are decoded first) and (x, y) lies inside it.
bool PixelReachable(BASE_IMAGE* image, int x, int y)
{
    // Decoding works on the image itself, which is why even GetBaseImagePixel takes an image that
    // is not const. If it fails, the pixel counts as unreachable.
    if (image->format.kind != 0 && DecodeBlockCompressedBaseImage(image) != 0) {
        return false;
    }
    // As unsigned, a negative coordinate becomes a huge number, so one comparison covers both ends
    // of the range.
    return static_cast<unsigned>(x) < static_cast<unsigned>(image->width) &&
           static_cast<unsigned>(y) < static_cast<unsigned>(image->height) && image->pixels != nullptr;
}

}  // namespace

int GetBaseImagePixel(BASE_IMAGE* image, int x, int y, int* red, int* green, int* blue, int* alpha)
{
    if (!PixelReachable(image, x, y)) {
        return -1;
    }
    int const bytes = image->format.bytesPerPixel;
    std::uint8_t const* p = PixelAddress(image, x, y);
    if (bytes == 1) {
        // Palette entries are stored blue, green, red, then a fourth byte that is handed out as
        // alpha.
        std::uint8_t const* e = image->format.palette + *p * 4;
        if (red != nullptr) *red = e[2];
        if (green != nullptr) *green = e[1];
        if (blue != nullptr) *blue = e[0];
        if (alpha != nullptr) *alpha = e[3];
        return 0;
    }
    // Wider pixels, such as 8 bytes for four 16-bit channels, do not fit the 32-bit value that
    // SplitColorCode takes.
    if (bytes < 2 || bytes > 4) {
        return -1;
    }
    return SplitColorCode(&image->format, ReadPixel(p, bytes), red, green, blue, alpha);
}

int SetBaseImagePixel(BASE_IMAGE* image, int x, int y, int red, int green, int blue, int alpha)
{
    if (!PixelReachable(image, x, y)) {
        return -1;
    }
    int const bytes = image->format.bytesPerPixel;
    if (bytes < 1 || bytes > 4) {
        return -1;
    }
    // For a 1-byte image this value is a palette index, so the colour stored is the nearest entry,
    // not the one asked for. Only the low bytes of the value are copied.
    std::uint32_t const value = MakeColorCode(&image->format, red, green, blue, alpha);
    std::memcpy(PixelAddress(image, x, y), &value, static_cast<std::size_t>(bytes));
    return 0;
}

std::uint32_t GetBaseImagePixelFullColor(BASE_IMAGE const* image, int x, int y)
{
    // Outside the image reads as 0 too: callers test colours, never positions.
    if (image->pixels == nullptr || static_cast<unsigned>(x) >= static_cast<unsigned>(image->width) ||
        static_cast<unsigned>(y) >= static_cast<unsigned>(image->height) || image->format.kind != 0) {
        // The image is const here, so block-compressed pixels are not decoded but read as 0.
        return 0;
    }
    COLOR_FORMAT const& f = image->format;
    int const bytes = f.bytesPerPixel;
    // Palette images also read as 0, since no palette lookup is done here.
    if (bytes < 2 || bytes > 4) {
        return 0;
    }
    std::uint32_t const v = ReadPixel(PixelAddress(image, x, y), bytes);
    // Moves a channel to the top of 8 bits without stretching it: a full 5-bit 31 gives 248 here
    // but 255 from SplitColorCode. Colours from the two functions should not be compared for
    // narrow formats.
    auto top = [&](std::uint32_t mask, int shift, int width) -> std::uint32_t {
        if (width == 0) {
            return 0;
        }
        std::uint32_t const field = (v & mask) >> shift;
        return (width <= 8 ? field << (8 - width) : field >> (width - 8)) & 0xFF;
    };
    // Packs the result as 0xAARRGGBB whatever the image's own layout; the top byte stays 0 when
    // the format has no alpha.
    std::uint32_t result = top(f.blueMask, f.blueShift, f.blueWidth) | top(f.greenMask, f.greenShift, f.greenWidth) << 8 |
                           top(f.redMask, f.redShift, f.redWidth) << 16;
    if (f.alphaWidth != 0) {
        result |= top(f.alphaMask, f.alphaShift, f.alphaWidth) << 24;
    }
    return result;
}

int MirrorBaseImageHorizontal(BASE_IMAGE* image)
{
    if (image->width == 0 || image->height == 0) {
        return -1;
    }
    int const bytes = image->format.bytesPerPixel;
    if (bytes < 1 || bytes > 4 || image->pixels == nullptr) {
        return 0;
    }
    for (int y = 0; y < image->height; ++y) {
        // Going only to half the width swaps each pair once; going on would swap it back. The
        // middle column of an odd width stays in place.
        for (int j = 0; j < image->width / 2; ++j) {
            SwapPixels(PixelAddress(image, j, y), PixelAddress(image, image->width - 1 - j, y), bytes);
        }
    }
    return 0;
}

int RotateBaseImageHalfTurn(BASE_IMAGE* image)
{
    if (image->format.kind != 0) {
        return -1;
    }
    int const bytes = image->format.bytesPerPixel;
    if (bytes < 1 || bytes > 4 || image->pixels == nullptr) {
        return 0;
    }
    int const w = image->width;
    int const h = image->height;
    // Each pixel of the upper half changes places with the one opposite through the centre: in a 3
    // x 3 image (0, 0) goes with (2, 2).
    for (int y = 0; y < h / 2; ++y) {
        for (int x = 0; x < w; ++x) {
            SwapPixels(PixelAddress(image, x, y), PixelAddress(image, w - 1 - x, h - 1 - y), bytes);
        }
    }
    // The middle row of an odd height is its own opposite, so only its left half is walked; a full
    // walk would undo the turn.
    if ((h & 1) != 0) {
        for (int x = 0; x < w / 2; ++x) {
            SwapPixels(PixelAddress(image, x, h / 2), PixelAddress(image, w - 1 - x, h / 2), bytes);
        }
    }
    return 0;
}

int ClearBaseImageRect(BASE_IMAGE* image, int x, int y, int width, int height)
{
    // Cut to the image: a rectangle that leaves it clears only what is inside.
    if (x < 0) {
        // The part left of the image comes off the width: x -3 with width 10 becomes x 0 with
        // width 7.
        width += x;
        x = 0;
    }
    if (y < 0) {
        height += y;
        y = 0;
    }
    if (width > image->width - x) width = image->width - x;
    if (height > image->height - y) height = image->height - y;
    // A rectangle wholly outside has no positive size left after the cuts. That counts as success,
    // as does an image without plain pixels.
    if (width <= 0 || height <= 0 || image->pixels == nullptr || image->format.kind != 0) {
        return 0;
    }
    // Clears row by row, because the pitch can be larger than the rectangle. Zero bytes mean
    // palette index 0 in a 1-byte image and transparent black in a format with alpha.
    for (int row = 0; row < height; ++row) {
        std::memset(PixelAddress(image, x, y + row), 0,
                    static_cast<std::size_t>(width) * image->format.bytesPerPixel);
    }
    return 0;
}

// Puts "_a" before the last dot, or at the end when there is none: "face.png" gives "face_a.png"
// and "face" gives "face_a". out must be a separate buffer, because fileName is still read after
// out has been written past the dot.
int MakeAlphaImageFileName(char* out, char const* fileName)
{
    std::size_t const length = std::strlen(fileName);
    std::size_t dot = length;
    for (std::size_t i = 0; i < length; ++i) {
        if (fileName[i] == '.') {
            dot = i;
        }
    }
    // The 3 stands for the two added characters and the closing zero, so a buffer of FILE_PATH_MAX
    // bytes is enough. A longer name leaves an empty string.
    if (length + 3 > FILE_PATH_MAX) {
        out[0] = '\0';
        return -1;
    }
    int const charset = GetCharSet();
    std::size_t i = 0;
    while (i < dot) {
        if (IsDoubleByteLead(static_cast<unsigned char>(fileName[i]), charset) != 0 && i + 1 < dot) {
            out[i] = fileName[i];
            out[i + 1] = fileName[i + 1];
            i += 2;
        } else {
            out[i] = fileName[i];
            ++i;
        }
    }
    out[dot] = '_';
    out[dot + 1] = 'a';
    // Copies the extension with its closing zero; without a dot the length is 1 and only the zero
    // is copied.
    std::memcpy(out + dot + 2, fileName + dot, length - dot + 1);
    return 0;
}

// ---------------------------------------------------------------- soft images
int ReleaseSoftImageRecord(HANDLE_HEADER* record)
{
    // The cast relies on the handle header standing at the start of SOFT_IMAGE_RECORD. Only the
    // image is released; the header is left to the handle table.
    ReleaseBaseImage(&reinterpret_cast<SOFT_IMAGE_RECORD*>(record)->image);
    return 0;
}

int InitializeSoftImageSystem()
{
    if (SoftImageSystemStarted != 0 || HandleTables[HANDLE_TYPE_SOFTIMAGE].initialised != 0) {
        return -1;
    }
    if (CreateHandleTable(HANDLE_TYPE_SOFTIMAGE, sizeof(SOFT_IMAGE_RECORD), 8192, NoSoftImageSetup,
                          ReleaseSoftImageRecord, "ソフトイメージ") != 0) {
        return -1;
    }
    // Set only once the table exists, so a failed start can be tried again and
    // TerminateSoftImageSystem does not destroy a table that was never made.
    SoftImageSystemStarted = 1;
    return 0;
}

int DeleteAllSoftImages() { return DeleteAllHandles(HANDLE_TYPE_SOFTIMAGE, nullptr); }

int TerminateSoftImageSystem()
{
    if (SoftImageSystemStarted == 0) {
        return -1;
    }
    SoftImageSystemStarted = 0;
    DestroyHandleTable(HANDLE_TYPE_SOFTIMAGE);
    return 0;
}

}  // namespace ovkit
