// Device-independent bitmaps: the bitmap records, DIB sections in memory and
// drawing a bitmap of any depth GDI accepts into one. Sections are 24-bit.
#pragma once

#include "PlatformTypes.h"

namespace platform {

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;  // negative: rows stored top-down
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

// The colour table (or the three bit-field masks) follows the header; callers
// allocate as many entries as they need.
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

inline constexpr DWORD BI_RGB = 0;
inline constexpr DWORD BI_RLE8 = 1;
inline constexpr DWORD BI_RLE4 = 2;
inline constexpr DWORD BI_BITFIELDS = 3;
inline constexpr UINT DIB_RGB_COLORS = 0;

struct HBITMAP__;
using HBITMAP = HBITMAP__*;

// The entries after the header, whatever the declared array length says.
inline RGBQUAD const* DibColorTable(BITMAPINFO const* info)
{
    return reinterpret_cast<RGBQUAD const*>(reinterpret_cast<BYTE const*>(info) + sizeof(BITMAPINFOHEADER));
}
inline RGBQUAD* DibColorTable(BITMAPINFO* info)
{
    return reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(info) + sizeof(BITMAPINFOHEADER));
}

// A 24-bit BI_RGB section (either row order), its pixels zeroed; null for any
// other format, a size out of range or when out of memory.
HBITMAP CreateDIBSection(HDC dc, BITMAPINFO const* info, UINT usage, void** bits, HANDLE section, DWORD offset);
// Draws `lines` stored rows of a bitmap, starting at stored row `startScan`,
// into the section. Accepts 1, 4, 8, 16, 24 and 32 bits uncompressed, RLE8 at
// 8 bits and RLE4 at 4 bits (bottom-up, whole bitmap, biSizeImage bytes), bit
// fields at 16 and 32 bits. The rows copied, 0 when refused.
int SetDIBits(HDC dc, HBITMAP bitmap, UINT startScan, UINT lines, void const* bits, BITMAPINFO const* info,
              UINT usage);
// Deletes a DIB section or a font (Gdi/Font.h); FALSE for anything else.
BOOL DeleteObject(HGDIOBJ object);

// Test side: section creation fails while set.
void SetDibSectionFailure(bool fail);

}  // namespace platform
