// The masks' test side: the engine has no operation that makes the mask
// screen or mask handles, so tests make them here. Included only by tests,
// benchmarks and fuzz targets.
#pragma once

#include <cstdint>

#include "OvHandle.h"

namespace ovkit {

// Makes the mask screen at the screen size (or the draw screen's, when larger)
// with a clear mask. Mask use stays as it was: EnableMaskScreen(1) puts it in
// effect. 0, or -1 before the mask type is registered or without memory.
int TestCreateMaskScreen();
// A mask handle holding width x height mask bytes (rows of width bytes); -1
// for a bad size or when no handle can be made.
RESOURCE_HANDLE TestMakeMask(int width, int height, std::uint8_t const* bytes);
// Writes the handle's bytes into the mask at (x, y), clipped to the mask, and
// uploads the rectangle. -1 for a handle that is no mask or without a mask buffer.
int TestDrawMask(RESOURCE_HANDLE mask, int x, int y);

}  // namespace ovkit
