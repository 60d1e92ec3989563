// The GDI stand-in's test side: what the window shows.
// Included only by tests and benchmarks.
#pragma once

#include "Gdi/GdiBlit.h"

namespace platform {

// The last picture shown in the window's client area through these
// blits, as 0x00RRGGBB rows top-down (empty when none).
bool TestReadWindowPixels(HWND hwnd, int* width, int* height, DWORD* pixels, int capacity);

}  // namespace platform
