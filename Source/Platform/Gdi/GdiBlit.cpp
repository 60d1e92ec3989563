// SetDIBitsToDevice and StretchDIBits into a window, through the window's picture road.
#include "Gdi/GdiBlit.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Window/Window.h"
#include "Window/WindowPicture.h"

namespace platform {

namespace {

// Unpacks a bitmap held in memory into 0x00RRGGBB pixels and shows them in the window behind a
// device context. Both entry points take the same path: Describe checks the header and derives
// masks and row size, the entry point turns GDI's lower-left source rectangle into a first row
// counted from the top, Convert unpacks that rectangle, and ShowWindowPixels receives the result.
// Convert does not check columns, so the rectangle must lie inside the picture before it is
// called. Its result sits in a buffer per thread that the next Convert on that thread overwrites.
struct Picture {
    int width = 0;
    int height = 0;   // rows
    bool topDown = false;
    int bits = 0;
    // Red, green, blue, in that order; Convert relies on it.
    std::uint32_t masks[3] = {};
    // Bytes from one row to the next, padding included.
    std::size_t stride = 0;
};

// On false the picture may be half filled, so callers test the result before they read any field.
bool Describe(BITMAPINFO const* info, UINT usage, Picture* picture)
{
    if (info == nullptr || usage != DIB_RGB_COLORS) {
        return false;
    }
    BITMAPINFOHEADER const& header = info->bmiHeader;
    // INT32_MIN has no positive counterpart, so the negation below would overflow on it.
    if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biWidth <= 0 || header.biHeight == 0 ||
        header.biHeight == INT32_MIN || header.biPlanes != 1) {
        return false;
    }
    picture->width = header.biWidth;
    picture->topDown = header.biHeight < 0;
    picture->height = picture->topDown ? -header.biHeight : header.biHeight;
    picture->bits = header.biBitCount;
    if (picture->bits != 16 && picture->bits != 24 && picture->bits != 32) {
        return false;
    }
    if (header.biCompression == BI_BITFIELDS) {
        if (picture->bits == 24) {
            return false;
        }
        std::memcpy(picture->masks, reinterpret_cast<std::uint8_t const*>(info) + header.biSize, sizeof picture->masks);
        // Channel counts the trailing zero bits of the mask, which is undefined for zero.
        if (picture->masks[0] == 0 || picture->masks[1] == 0 || picture->masks[2] == 0) {
            return false;
        }
    } else if (header.biCompression == BI_RGB) {
        if (picture->bits == 16) {
            picture->masks[0] = 0x7C00;
            picture->masks[1] = 0x03E0;
            picture->masks[2] = 0x001F;
        } else {
            picture->masks[0] = 0xFF0000;
            picture->masks[1] = 0x00FF00;
            picture->masks[2] = 0x0000FF;
        }
    } else {
        return false;
    }
    // Rounded up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3 words,
    // so 12 bytes with 3 of them padding.
    picture->stride = (static_cast<std::size_t>(picture->width) * static_cast<std::size_t>(picture->bits) + 31) / 32 * 4;
    return true;
}

// Moves the field down to bit 0 and scales it to 0-255, rounding to nearest. With mask 0x7C00 the
// largest field is 31, so 16 becomes (16 * 255 + 15) / 31 = 132, and 31 becomes 255.
std::uint32_t Channel(std::uint32_t value, std::uint32_t mask)
{
    int shift = __builtin_ctz(mask);
    std::uint32_t field = (value & mask) >> shift;
    std::uint32_t top = mask >> shift;
    return top == 0 ? 0 : (field * 255 + top / 2) / top;
}

// The rows [first, first + count) of the picture, counted from its top, as
// 0x00RRGGBB; `rowsGiven` rows of `bits` hold bottom-up rows startScan.. .
// Into a buffer kept by the thread: a frame presented each time would
// otherwise map and fault in a fresh one.
std::uint32_t const* Convert(Picture const& picture, void const* bits, int firstRow, int count, int startScan, int rowsGiven,
                             int firstColumn, int columns)
{
    thread_local std::vector<std::uint32_t> kept;
    std::vector<std::uint32_t>& out = kept;
    std::size_t const size = static_cast<std::size_t>(columns) * static_cast<std::size_t>(count);
    // The buffer only grows, so it may be longer than this picture; columns times count bounds the
    // valid part.
    if (out.size() < size) {
        out.resize(size);
    }
    auto const* base = static_cast<std::uint8_t const*>(bits);
    // Such pixels already have the target layout apart from their top byte, so clearing that byte
    // is enough.
    bool plain32 = picture.bits == 32 && picture.masks[0] == 0xFF0000 && picture.masks[1] == 0xFF00 && picture.masks[2] == 0xFF;
    for (int row = 0; row < count; ++row) {
        int fromTop = firstRow + row;
        // With height 10, startScan 2 and 4 rows given, the block holds rows 4 to 7 from the top.
        // Top-down, row 4 is its index 0; bottom-up, row 7 is, being 2 from the bottom.
        int fromBottom = picture.height - 1 - fromTop;
        // Index of the row inside the given block.
        int given = picture.topDown ? fromTop - (picture.height - startScan - rowsGiven) : fromBottom - startScan;
        std::uint32_t* target = out.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(columns);
        // Rows that the caller did not supply turn black; this also keeps the read inside `bits`
        // and stale pixels of the reused buffer out of the picture.
        if (given < 0 || given >= rowsGiven) {
            std::fill(target, target + columns, 0u);
            continue;
        }
        std::uint8_t const* line = base + static_cast<std::size_t>(given) * picture.stride;
        if (plain32) {
            std::uint8_t const* from = line + static_cast<std::size_t>(firstColumn) * 4;
            int x = 0;
#if defined(__SSE2__)
            __m128i const colour = _mm_set1_epi32(0xFFFFFF);
            // Four pixels a step, loaded unaligned; the plain loop below finishes the rest, so 10
            // columns take two steps and then 2 single pixels.
            for (; x + 4 <= columns; x += 4) {
                __m128i const v = _mm_loadu_si128(reinterpret_cast<__m128i const*>(from + static_cast<std::size_t>(x) * 4));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(target + x), _mm_and_si128(v, colour));
            }
#endif
            for (; x < columns; ++x) {
                std::uint32_t v;
                std::memcpy(&v, from + static_cast<std::size_t>(x) * 4, 4);
                target[x] = v & 0xFFFFFFu;
            }
            continue;
        }
        for (int x = 0; x < columns; ++x) {
            std::uint8_t const* p = line + static_cast<std::size_t>(firstColumn + x) * static_cast<std::size_t>(picture.bits / 8);
            std::uint32_t v = picture.bits == 16 ? static_cast<std::uint32_t>(p[0] | (p[1] << 8))
                              : picture.bits == 24 ? static_cast<std::uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16))
                                                   : static_cast<std::uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
            target[x] = (Channel(v, picture.masks[0]) << 16) | (Channel(v, picture.masks[1]) << 8) | Channel(v, picture.masks[2]);
        }
    }
    return out.data();
}

}  // namespace

int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int xSrc, int ySrc, UINT startScan, UINT lines,
                      void const* bits, BITMAPINFO const* info, UINT usage)
{
    Picture picture;
    HWND window = WindowFromDC(dc);
    if (window == nullptr || bits == nullptr || !Describe(info, usage, &picture) || lines == 0 ||
        startScan >= static_cast<UINT>(picture.height)) {
        return 0;
    }
    // Cannot wrap, since startScan is already known to be below the height.
    lines = std::min<UINT>(lines, static_cast<UINT>(picture.height) - startScan);
    // The source rectangle, from the picture's lower-left corner, cut to the picture.
    long long left = xSrc, right = static_cast<long long>(xSrc) + width;
    long long bottom = ySrc, top = static_cast<long long>(ySrc) + height;
    // Taken before the clamping below, which loses how far the rectangle stuck out; the
    // destination has to move by the same amount.
    long long cutLeft = std::max(0LL, -left), cutBottom = std::max(0LL, -bottom);
    left = std::max(left, 0LL);
    bottom = std::max(bottom, 0LL);
    right = std::min<long long>(right, picture.width);
    top = std::min<long long>(top, picture.height);
    // Nothing of the picture is visible, which still counts as success.
    if (left >= right || bottom >= top) {
        return static_cast<int>(lines);
    }
    int columns = static_cast<int>(right - left), rows = static_cast<int>(top - bottom);
    int firstRow = picture.height - static_cast<int>(top);
    auto pixels = Convert(picture, bits, firstRow, rows, static_cast<int>(startScan), static_cast<int>(lines), static_cast<int>(left), columns);
    // The destination's top edge belongs to the source's top row.
    int destX = x + static_cast<int>(cutLeft);
    // Counted up from the destination's bottom edge, so a cut at the source's top moves the image
    // down. With y 0, height 10 and a picture of 6 rows, destY is 0 + 10 - 0 - 6 = 4.
    int destY = y + static_cast<int>(height) - static_cast<int>(cutBottom) - rows;
    ShowWindowPixels(window, destX, destY, columns, rows, pixels, columns * 4, 0, 0, columns, rows);
    return static_cast<int>(lines);
}

int StretchDIBits(HDC dc, int x, int y, int width, int height, int xSrc, int ySrc, int srcWidth, int srcHeight, void const* bits,
                  BITMAPINFO const* info, UINT usage, DWORD rop)
{
    Picture picture;
    HWND window = WindowFromDC(dc);
    if (window == nullptr || bits == nullptr || rop != SRCCOPY || !Describe(info, usage, &picture) || width == 0 ||
        height == 0 || srcWidth == 0 || srcHeight == 0) {
        return 0;
    }
    // Mirroring by negative sizes on either side.
    bool mirrorX = (width < 0) != (srcWidth < 0);
    // Two negative sizes on one axis cancel out. The signs must be read here, because the steps
    // below remove them.
    bool mirrorY = (height < 0) != (srcHeight < 0);
    // A negative size reaches back from its corner: x 100 with width -40 becomes x 60 with width
    // 40.
    if (width < 0) {
        x += width;
        width = -width;
    }
    if (height < 0) {
        y += height;
        height = -height;
    }
    if (srcWidth < 0) {
        xSrc += srcWidth;
        srcWidth = -srcWidth;
    }
    if (srcHeight < 0) {
        ySrc += srcHeight;
        srcHeight = -srcHeight;
    }
    // The source is refused here, not clipped as in SetDIBitsToDevice; Convert would read outside
    // the rows otherwise.
    if (xSrc < 0 || ySrc < 0 || xSrc + srcWidth > picture.width || ySrc + srcHeight > picture.height) {
        return 0;
    }
    int firstRow = picture.height - (ySrc + srcHeight);
    // `bits` holds the whole picture, hence start row 0 and every row given.
    auto pixels = Convert(picture, bits, firstRow, srcHeight, 0, picture.height, xSrc, srcWidth);
    ShowWindowPixels(window, x, y, width, height, pixels, srcWidth * 4, 0, 0, srcWidth, srcHeight, mirrorX,
                     mirrorY);
    return srcHeight;
}

}  // namespace platform
