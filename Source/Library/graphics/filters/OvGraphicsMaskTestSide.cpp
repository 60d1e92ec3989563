// The masks' test side (OvGraphicsMaskTestHooks.h): the mask screen and mask
// handles that no engine operation makes yet.
#include "OvGraphicsMaskTestHooks.h"

#include <algorithm>
#include <cstring>

#include "OvGraphics.h"
#include "OvGraphicsCamera.h"
#include "OvGraphicsCore.h"
#include "OvGraphicsDraw.h"
#include "OvGraphicsMask.h"
#include "OvMemory.h"

namespace ovkit {

// Builds a mask by hand and stamps byte images into it. TestCreateMaskScreen needs the handle type
// registered and sets MaskState.exists, without which EnableMaskScreen puts nothing in effect; if
// the build fails, the flag falls back to whether a buffer is still there. TestMakeMask copies the
// caller's bytes into a new handle, and TestDrawMask copies them on into the shared buffer and
// then uploads the rectangle.
int TestCreateMaskScreen()
{
    if (MaskState.typeRegistered == 0) {
        return -1;
    }
    int const width = std::max(Screen.width, GraphicsBase.drawScreenWidth);
    int const height = std::max(Screen.height, GraphicsBase.drawScreenHeight);
    MaskState.exists = 1;
    if (BuildMaskSurface(1, width, height) != 0) {
        MaskState.exists = MaskState.buffer != nullptr ? 1 : 0;
        return -1;
    }
    return 0;
}

RESOURCE_HANDLE TestMakeMask(int width, int height, std::uint8_t const* bytes)
{
    if (MaskState.typeRegistered == 0 || width < 1 || height < 1 || bytes == nullptr ||
        static_cast<long long>(width) * height > 0x7FFFFFFF) {
        return -1;
    }
    void* block = TrackedAlloc(width * height, "OvMask", __LINE__);
    if (block == nullptr) {
        return -1;
    }
    // The block is allocated before the handle, so running out of memory leaves no handle behind.
    RESOURCE_HANDLE const handle = NewHandle(HANDLE_TYPE_MASK, -1);
    auto* record = reinterpret_cast<MASK_RECORD*>(GetHandleRecord(handle));
    if (handle == -1 || record == nullptr) {
        TrackedFree(block);
        return -1;
    }
    std::memcpy(block, bytes, static_cast<std::size_t>(width) * height);
    // From here the record owns the block, and FreeMaskData releases it.
    record->data = static_cast<std::uint8_t*>(block);
    record->width = width;
    record->height = height;
    return handle;
}

int TestDrawMask(RESOURCE_HANDLE mask, int x, int y)
{
    auto* record = reinterpret_cast<MASK_RECORD*>(GetHandleRecord(mask));
    if (record == nullptr || HandleTypeOf(mask) != HANDLE_TYPE_MASK || MaskState.buffer == nullptr) {
        return -1;
    }
    platform::RECT r{x, y, x + record->width, y + record->height};
    ClipRectToRect(&r, platform::RECT{0, 0, MaskState.width, MaskState.height});
    for (platform::LONG row = r.top; row < r.bottom; ++row) {
        // Clipping moves r while x and y stay, so the differences skip the cut part of the source:
        // a mask 4 wide at x = -2 gives r from 0 to 2, and each row copies its bytes 2 and 3.
        std::memcpy(MaskState.buffer + static_cast<std::size_t>(row) * MaskState.pitch + r.left,
                    record->data + static_cast<std::size_t>(row - y) * record->width + (r.left - x),
                    static_cast<std::size_t>(r.right - r.left));
    }
    return UploadMaskRect(&r);
}

}  // namespace ovkit
