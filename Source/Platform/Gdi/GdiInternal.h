// Between the GDI stand-in's sources: DeleteObject serves bitmaps and fonts.
#pragma once

#include "PlatformTypes.h"

namespace platform {

// Deletes a live font object; false when `object` is none.
bool DeleteFontObject(HGDIOBJ object);

}  // namespace platform
