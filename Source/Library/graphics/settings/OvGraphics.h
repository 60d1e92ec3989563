// The graphics core as the engine's life cycle and window see it: screen
// settings, the device's presence and its loss, draw targets and the refresh.
#pragma once

#include <cstdint>

#include "Ovkit.h"
#include "OvHandle.h"
#include "OvSystemBase.h"

namespace ovkit {

struct DISPLAY_MODE {
    int width;
    int height;
    int colorBits;
    int refreshRate;
};

// Draw targets.
inline constexpr int DRAW_SCREEN_BACK = -2;
inline constexpr int DRAW_SCREEN_FRONT = -4;

// Screen settings (made before start-up, applied by it).
int SetScreenSizeValues(int width, int height);
int GetScreenColorBits();
// The part of the screen that is shown.
int GetVisibleScreenSize(int* width, int* height);
int QueryScreenSize(int* width, int* height, int* colorBits);
int GetScreenRefreshRate();
int GetDisplayModeCount();
DISPLAY_MODE GetDisplayModeEntry(int index);
int SetScreen320Emulation(int on);
int GetScreen320Emulation();
int GetDisableDesktopComposition();
int GetHardwareRenderingFlag();
int IsFullScreenMode();

// Life cycle.
// Reloads the graphs' pixels after the device was made again; returns 0.
using GraphRestoreCallback = int (*)();
int SetGraphRestoreCallback(GraphRestoreCallback callback);
int HasGraphRestoreCallback();
int InitializeGraphics();
int TerminateGraphics();
int ChangeScreenModeCore(int width, int height, int colorBits, int refreshRate, int force);

// The device.
// The graphics core's device object: null until the graphics core has started.
void* GetDirectDrawObject();
int IsDeviceCreated();
int EndSceneIfBegun();
int DeviceTestCooperativeLevel();
int ReinitializeGraphicsAfterReset();
int TerminateGraphicsDevice();
int SetUseDialogBoxMode(int flag);
int GetUseDialogBoxMode();
int GetPresentVBlankWait();

// Draw targets and presenting.
int GetDrawTarget();
int FlipScreenForRefresh();
// 1 while a frame is being presented.
int IsInFlip();
int GetMaskScreenUseFlag();
int EnableMaskScreen(int flag);

}  // namespace ovkit
