// DIB sections in memory and the drawing of any bitmap GDI accepts into them.
#include "Gdi/Dib.h"
#include "Gdi/GdiInternal.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <vector>

// Keeps 24-bit bitmaps in heap memory, where a handle is the address of a record that owns its
// pixel buffer. CreateDIBSection enters each finished section in a shared set, SetDIBits converts
// source rows into a section found there, and DeleteObject takes it out before freeing it. The
// mutex guards the set and not the pixels, so a section must stay undeleted while it is being
// drawn into.
struct platform::HBITMAP__ {
    int width;
    int height;  // rows
    bool topDown;
    int rowBytes;
    BYTE* bits;
};

namespace platform {

namespace {

// Bounds both sides so that a row's byte count fits an int; a whole section can still pass 2 GB,
// hence the size_t products below.
constexpr LONG kMaxSide = 32768;
std::atomic<bool> sectionFailure{false};

// Sections not yet deleted: a handle is only read once it is found here, so a
// freed section or another kind of object is refused without being touched.
std::mutex liveMutex;
std::unordered_set<HBITMAP> liveSections;

bool IsLive(HBITMAP bitmap)
{
    std::lock_guard lock(liveMutex);
    return liveSections.count(bitmap) != 0;
}

int LowestBit(DWORD mask)
{
    // An empty mask gives 32, a shift too wide for a DWORD, so Set handles zero itself.
    int shift = 0;
    while (shift < 32 && (mask & (1u << shift)) == 0) {
        ++shift;
    }
    return shift;
}

// A field scaled to 0-255 by its own width.
struct Channel {
    DWORD mask = 0;
    int shift = 0;
    DWORD max = 0;
    BYTE Get(DWORD pixel) const
    {
        if (max == 0) {
            return 0;
        }
        DWORD const v = (pixel & mask) >> shift;
        // Adding half of max rounds to nearest: 16 of 31 gives (4080 + 15) / 31 = 132. A mask may
        // span 32 bits, so the product needs 64.
        return static_cast<BYTE>((static_cast<std::uint64_t>(v) * 255 + max / 2) / max);
    }
    void Set(DWORD m)
    {
        mask = m;
        shift = m == 0 ? 0 : LowestBit(m);
        // The largest value the field can hold: 0x3E0 has shift 5 and max 31.
        max = m == 0 ? 0 : m >> shift;
    }
};

// Expands run-length data into one index per pixel, bottom row first, or
// returns false when the data leaves the bitmap or the buffer.
bool ExpandRle(BYTE const* data, std::size_t size, int width, int height, bool four, std::vector<BYTE>& out)
{
    // Pixels that the data skips or never reaches keep index 0.
    out.assign(static_cast<std::size_t>(width) * height, 0);
    std::size_t p = 0;
    long long x = 0;
    long long y = 0;
    auto put = [&](BYTE index) {
        if (x < width && y < height) {
            out[static_cast<std::size_t>(y) * width + x] = index;
        }
        // The column advances even when nothing is stored, so a run past the right edge is clipped
        // instead of wrapping into the next row.
        ++x;
    };
    // Codes come in byte pairs. Data that stops without an end marker is accepted as it stands.
    while (p + 1 < size) {
        BYTE const n = data[p++];
        BYTE const v = data[p++];
        if (n > 0) {
            for (int i = 0; i < n; ++i) {
                // Four-bit runs alternate two indices, high half first: count 5 with 0x12 gives 1,
                // 2, 1, 2, 1.
                put(four ? static_cast<BYTE>((i & 1) == 0 ? v >> 4 : v & 15) : v);
            }
            continue;
        }
        // After a zero count, 0 ends the row, 1 ends the bitmap, 2 moves the position, and larger
        // values announce that many literal pixels.
        if (v == 0) {
            x = 0;
            ++y;
        } else if (v == 1) {
            return true;
        } else if (v == 2) {
            if (p + 1 >= size) {
                return false;
            }
            x += data[p];
            y += data[p + 1];
            p += 2;
        } else {
            // Five 4-bit literals take 3 bytes, and the position then moves on by 4 because
            // literals are padded to an even length.
            std::size_t const bytes = four ? (v + 1u) / 2 : v;
            if (p + bytes > size) {
                return false;
            }
            for (int i = 0; i < v; ++i) {
                put(four ? static_cast<BYTE>((i & 1) == 0 ? data[p + i / 2] >> 4 : data[p + i / 2] & 15) : data[p + i]);
            }
            p += (bytes + 1) & ~static_cast<std::size_t>(1);
        }
        if (y >= height) {
            return true;
        }
    }
    return true;
}

}  // namespace

void SetDibSectionFailure(bool fail) { sectionFailure = fail; }

HBITMAP CreateDIBSection(HDC, BITMAPINFO const* info, UINT usage, void** bits, HANDLE, DWORD)
{
    // Cleared before any check, so a refused call leaves the caller with null.
    if (bits != nullptr) {
        *bits = nullptr;
    }
    if (info == nullptr || usage != DIB_RGB_COLORS || sectionFailure) {
        return nullptr;
    }
    BITMAPINFOHEADER const& h = info->bmiHeader;
    // Widened before negating, since the most negative height has no positive counterpart in 32
    // bits.
    long long const rows = h.biHeight < 0 ? -static_cast<long long>(h.biHeight) : h.biHeight;
    if (h.biBitCount != 24 || h.biCompression != BI_RGB || h.biWidth <= 0 || h.biWidth > kMaxSide || rows <= 0 ||
        rows > kMaxSide) {
        return nullptr;
    }
    auto* bitmap = static_cast<HBITMAP__*>(std::calloc(1, sizeof(HBITMAP__)));
    if (bitmap == nullptr) {
        return nullptr;
    }
    bitmap->width = h.biWidth;
    bitmap->height = static_cast<int>(rows);
    bitmap->topDown = h.biHeight < 0;
    // Rows are padded to 4 bytes: width 5 needs 15 and gets 16.
    bitmap->rowBytes = (h.biWidth * 3 + 3) & ~3;
    bitmap->bits = static_cast<BYTE*>(std::calloc(static_cast<std::size_t>(bitmap->rowBytes) * rows, 1));
    if (bitmap->bits == nullptr) {
        std::free(bitmap);
        return nullptr;
    }
    if (bits != nullptr) {
        *bits = bitmap->bits;
    }
    // Registered last, so other calls find only complete sections.
    std::lock_guard lock(liveMutex);
    liveSections.insert(bitmap);
    return bitmap;
}

int SetDIBits(HDC, HBITMAP bitmap, UINT startScan, UINT lines, void const* bits, BITMAPINFO const* info, UINT usage)
{
    if (bits == nullptr || info == nullptr || usage != DIB_RGB_COLORS || !IsLive(bitmap)) {
        return 0;
    }
    BITMAPINFOHEADER const& h = info->bmiHeader;
    int const bpp = h.biBitCount;
    if (h.biPlanes != 1 || h.biWidth <= 0 || h.biWidth > kMaxSide || h.biHeight == 0 ||
        h.biHeight < -kMaxSide || h.biHeight > kMaxSide) {
        return 0;
    }
    bool const topDown = h.biHeight < 0;
    int const width = h.biWidth;
    int const height = topDown ? -h.biHeight : h.biHeight;
    switch (h.biCompression) {
    case BI_RGB:
        if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
            return 0;
        }
        break;
    case BI_RLE8:
    case BI_RLE4:
        // Run-length data has no fixed row offsets, so it must start at row 0, and its byte size
        // is needed to bound the decoder.
        if (bpp != (h.biCompression == BI_RLE8 ? 8 : 4) || topDown || startScan != 0 || h.biSizeImage == 0) {
            return 0;
        }
        break;
    case BI_BITFIELDS:
        if (bpp != 16 && bpp != 32) {
            return 0;
        }
        break;
    default:
        return 0;
    }
    if (startScan >= static_cast<UINT>(height)) {
        return 0;
    }
    // Compared by subtraction so that a huge count cannot wrap. With height 10 and start 8, a
    // request for 5 rows becomes 2.
    if (lines > static_cast<UINT>(height) - startScan) {
        lines = static_cast<UINT>(height) - startScan;
    }

    RGBQUAD const* table = DibColorTable(info);
    int colors = 0;
    if (bpp <= 8) {
        colors = 1 << bpp;
        // A zero or oversized count means the full table for the depth.
        if (h.biClrUsed != 0 && h.biClrUsed < static_cast<DWORD>(colors)) {
            colors = static_cast<int>(h.biClrUsed);
        }
    }
    Channel red, green, blue;
    if (h.biCompression == BI_BITFIELDS) {
        DWORD masks[3];
        // With bit fields, the three masks stand where the colour table would be.
        std::memcpy(masks, table, sizeof masks);
        red.Set(masks[0]);
        green.Set(masks[1]);
        blue.Set(masks[2]);
    } else if (bpp == 16) {
        red.Set(0x7C00);
        green.Set(0x3E0);
        blue.Set(0x1F);
    } else {
        red.Set(0xFF0000);
        green.Set(0xFF00);
        blue.Set(0xFF);
    }

    std::vector<BYTE> expanded;
    bool const rle = h.biCompression == BI_RLE8 || h.biCompression == BI_RLE4;
    // Decoding finishes before any row is drawn, so bad data leaves the section unchanged.
    if (rle && !ExpandRle(static_cast<BYTE const*>(bits), h.biSizeImage, width, height,
                          h.biCompression == BI_RLE4, expanded)) {
        return 0;
    }
    // Expanded rows hold one unpadded byte per pixel; others are rounded up to 4 bytes, so 5
    // pixels at 4 bits take 4.
    std::size_t const stride = rle ? static_cast<std::size_t>(width)
                                   : ((static_cast<std::size_t>(width) * bpp + 31) / 32) * 4;
    int const copyWidth = width < bitmap->width ? width : bitmap->width;
    for (UINT r = 0; r < lines; ++r) {
        int const stored = static_cast<int>(startScan + r);
        // y counts from the top of the picture: in a bottom-up source of height 10, stored row 0
        // is y 9. Both pictures therefore share their top-left corner.
        int const y = topDown ? stored : height - 1 - stored;
        if (y >= bitmap->height) {
            // Later rows of a bottom-up source may still fit, so the loop goes on.
            continue;
        }
        int const destRow = bitmap->topDown ? y : bitmap->height - 1 - y;
        BYTE* out = bitmap->bits + static_cast<std::size_t>(destRow) * bitmap->rowBytes;
        // Uncompressed input begins at row startScan and is indexed by r; the expanded picture is
        // whole and indexed by stored row.
        BYTE const* in = rle ? expanded.data() + static_cast<std::size_t>(stored) * stride
                             : static_cast<BYTE const*>(bits) + static_cast<std::size_t>(r) * stride;
        for (int x = 0; x < copyWidth; ++x, out += 3) {
            if (bpp <= 8) {
                int index;
                if (rle || bpp == 8) {
                    index = in[x];
                } else if (bpp == 4) {
                    index = (x & 1) == 0 ? in[x / 2] >> 4 : in[x / 2] & 15;
                } else {
                    // The leftmost pixel is the highest bit of its byte.
                    index = (in[x / 8] >> (7 - (x & 7))) & 1;
                }
                // Indices beyond the table draw black without reading past its end.
                RGBQUAD const c = index < colors ? table[index] : RGBQUAD{0, 0, 0, 0};
                out[0] = c.rgbBlue;
                out[1] = c.rgbGreen;
                out[2] = c.rgbRed;
                continue;
            }
            DWORD pixel = 0;
            // Copies 2, 3 or 4 bytes, so the last pixel is not over-read and the unused high bytes
            // stay zero.
            std::memcpy(&pixel, in + static_cast<std::size_t>(x) * (bpp / 8), bpp / 8);
            out[0] = blue.Get(pixel);
            out[1] = green.Get(pixel);
            out[2] = red.Get(pixel);
        }
    }
    // Counts rows after clamping, including those that fell below the section.
    return static_cast<int>(lines);
}

BOOL DeleteObject(HGDIOBJ object)
{
    auto* bitmap = static_cast<HBITMAP>(object);
    {
        std::lock_guard lock(liveMutex);
        // Erasing decides ownership: just one caller can remove a handle and go on to free it.
        // Anything not in the set is offered to the fonts, with the mutex still held.
        if (liveSections.erase(bitmap) == 0) {
            return DeleteFontObject(object) ? TRUE_ : FALSE_;
        }
    }
    std::free(bitmap->bits);
    std::free(bitmap);
    return TRUE_;
}

}  // namespace platform
