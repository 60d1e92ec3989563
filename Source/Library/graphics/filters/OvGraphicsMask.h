// The mask screen: a byte per pixel decides where drawing may change the draw
// target. While masks are in effect every draw lands on a separate mask
// screen (a render-target texture, or a memory image without a device) and is
// copied onto the real target only where the mask byte allows it.
// GetMaskScreenUseFlag and EnableMaskScreen are in OvGraphics.h; the begin and
// end of a masked draw, which the draw entry points and the text drawing call
// around each draw, in OvGraphicsPut.h.
#pragma once

#include <cstdint>

#include "Direct3D9/Direct3D9.h"
#include "OvGraphicsCore.h"
#include "OvGraphicsMaskScreen.h"
#include "OvGraphicsRecords.h"
#include "OvHandle.h"

namespace ovkit {

// The mask screen's record (MASK_STATE, MaskState) is in OvGraphicsRecords.h.

// A mask handle's record: the mask image's bytes (rows of width bytes).
struct MASK_RECORD {
    HANDLE_HEADER header;
    std::uint8_t* data;
    int width;
    int height;
};

// Graphics start-up: -1 when the type is registered already.
int InitMaskHandleType();
// Makes or enlarges the mask buffer and the mask screen to at least
// width x height; the old mask is carried over. Nothing when build is 0.
int BuildMaskSurface(int build, int width, int height);
// The rectangle of the mask buffer (clipped to the draw area) into the mask
// texture; -1 when the texture cannot be locked.
int UploadMaskRect(platform::RECT const* rect);
// 1 while draws go through the mask.
int IsMaskInEffect();
// After a new device: the mask screen again at the screen size, in use as before.
int RecreateMaskScreen();
// Before the device goes, and at shut-down: the memory image and the three
// device objects. The mask buffer stays for the next device.
int ReleaseMaskSurfaces();
// Graphics shut-down: the mask screen, the buffer and every mask handle; -1
// when the type is not registered.
int TerminateMask();

}  // namespace ovkit
