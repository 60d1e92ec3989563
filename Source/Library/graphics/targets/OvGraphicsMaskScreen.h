// What the draw targets need of the mask screen, which the masks own
// (OvGraphicsMask.cpp): a new target size, and the screen the draws go to.
// GetMaskScreenUseFlag and EnableMaskScreen are in OvGraphics.h.
#pragma once

#include "Direct3D9/Direct3D9.h"
#include "OvGraphicsCore.h"

namespace ovkit {

// The mask buffer and screen made or enlarged to at least width x height when
// a mask screen exists; nothing otherwise.
int ResizeMaskScreen(int width, int height);
// The mask screen the draws go to while the mask is on; null while there is none.
platform::IDirect3DSurface9* GetMaskScreenSurface();
MEMIMG* GetMaskScreenMemImg();

}  // namespace ovkit
