// GDI's picture blits into a window, for showing a software-drawn screen:
// SetDIBitsToDevice and StretchDIBits. Pixels reach the SDL window through its
// window surface; every call presents at once.
#pragma once

#include "Gdi/Dib.h"
#include "PlatformTypes.h"

namespace platform {

inline constexpr DWORD SRCCOPY = 0x00CC0020;

// The source and destination rectangles follow GDI: x, y are the upper-left
// corner on the device; on the picture (xSrc, ySrc) is counted from the
// picture's lower-left corner whichever way its rows run, so (0, h - sh) is the
// top of a picture h rows high. Pictures of 16 (BI_RGB: 5-5-5), 24 and 32 bits
// per pixel, with BI_RGB or BI_BITFIELDS masks; rows padded to 4 bytes.
// Drawing is clipped to the window's client area.
//
// SetDIBitsToDevice: rows startScan .. startScan + lines - 1 (counted from the
// bottom) are the rows given in `bits`. Returns the number of rows set, 0 on
// failure.
int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int xSrc, int ySrc, UINT startScan,
                      UINT lines, void const* bits, BITMAPINFO const* info, UINT usage);
// Stretches by nearest pixel (negative sizes mirror). Returns the number of
// rows copied, 0 on failure. Only SRCCOPY.
int StretchDIBits(HDC dc, int x, int y, int width, int height, int xSrc, int ySrc, int srcWidth, int srcHeight,
                  void const* bits, BITMAPINFO const* info, UINT usage, DWORD rop);

}  // namespace platform
