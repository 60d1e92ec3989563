// Screen settings kept for the graphics core. The device itself, drawing and
// presenting are not built yet: their entry points succeed without doing
// anything, so the engine starts and runs with no picture.
#include "OvGraphics.h"

#include <vector>

#include "OvLog.h"
#include "OvSystem.h"
#include "OvWindow.h"
#include "Window/Window.h"

namespace ovkit {

namespace {

struct SCREEN_STATE {
    int width = 0;  // 0: not set, read as 640 x 480 at 16 bits
    int height = 0;
    int colorBits = 0;
    int refreshRate = 0;
    int emulate320 = 0;
    int hardwareRendering = 1;
    int desktopComposition = 0;  // 2: switch it off when the device is made; 1: leave it
    int drawTarget = DRAW_SCREEN_FRONT;
    int vblankWait = 1;
    int dialogBoxMode = 0;
    int maskScreen = 0;
    GraphRestoreCallback restore = nullptr;
    bool restoreSet = false;
};

SCREEN_STATE Screen;

void DefaultGraphRestore() {}

}  // namespace

int SetScreenMode(int width, int height, int colorBits, int refreshRate)
{
    if (width <= 0 || height <= 0 || (colorBits != 8 && colorBits != 16 && colorBits != 32)) {
        return -1;
    }
    Screen.width = width;
    Screen.height = height;
    Screen.colorBits = colorBits;
    Screen.refreshRate = refreshRate;
    return 0;
}

int SetScreenSizeValues(int width, int height)
{
    Screen.width = width;
    Screen.height = height;
    return 0;
}

int GetScreenColorBits() { return Screen.colorBits != 0 ? Screen.colorBits : 16; }

int GetVisibleScreenSize(int* width, int* height)
{
    if (width != nullptr) {
        *width = Screen.width != 0 ? Screen.width : 640;
    }
    if (height != nullptr) {
        *height = Screen.height != 0 ? Screen.height : 480;
    }
    return 0;
}

int QueryScreenSize(int* width, int* height, int* colorBits)
{
    GetVisibleScreenSize(width, height);
    if (colorBits != nullptr) {
        *colorBits = GetScreenColorBits();
    }
    return 0;
}

int GetScreenRefreshRate() { return Screen.refreshRate; }

// The display modes of at least 16 bits, in the order the display lists them.
static std::vector<DISPLAY_MODE> const& DisplayModes()
{
    static std::vector<DISPLAY_MODE> modes;
    if (modes.empty()) {
        platform::DEVMODEA mode{};
        mode.dmSize = sizeof mode;
        for (platform::DWORD i = 0; platform::EnumDisplaySettingsA(nullptr, i, &mode); ++i) {
            if (mode.dmBitsPerPel >= 16) {
                modes.push_back({static_cast<int>(mode.dmPelsWidth), static_cast<int>(mode.dmPelsHeight),
                                 static_cast<int>(mode.dmBitsPerPel), static_cast<int>(mode.dmDisplayFrequency)});
            }
        }
    }
    return modes;
}

int GetDisplayModeCount() { return static_cast<int>(DisplayModes().size()); }

DISPLAY_MODE GetDisplayModeEntry(int index)
{
    auto const& modes = DisplayModes();
    if (index < 0 || index >= static_cast<int>(modes.size())) {
        return DISPLAY_MODE{-1, -1, -1, -1};
    }
    return modes[static_cast<std::size_t>(index)];
}

int SetScreen320Emulation(int on)
{
    Screen.emulate320 = on;
    return 0;
}

int GetScreen320Emulation() { return Screen.emulate320; }

int SetHardwareRenderingFlag(int flag)
{
    if (IsEngineInitialized() != 0) {
        return -1;
    }
    Screen.hardwareRendering = flag != 0 ? 1 : 0;
    return 0;
}

int SetDisableDesktopComposition(int flag)
{
    if (IsEngineInitialized() != 0) {
        return -1;
    }
    Screen.desktopComposition = flag != 0 ? 2 : 1;
    return 0;
}

int GetDisableDesktopComposition() { return Screen.desktopComposition; }

int GetHardwareRenderingFlag() { return Screen.hardwareRendering; }

int IsFullScreenMode() { return IsWindowed() ? 0 : 1; }

int SetGraphRestoreCallback(GraphRestoreCallback callback)
{
    Screen.restore = callback != nullptr ? callback : &DefaultGraphRestore;
    Screen.restoreSet = true;
    return 0;
}

int HasGraphRestoreCallback() { return Screen.restoreSet ? 1 : 0; }

int InitializeGraphics() { return 0; }
int TerminateGraphics() { return 0; }

int ChangeScreenModeCore(int width, int height, int colorBits, int refreshRate, int)
{
    if (width >= 0 && height >= 0) {
        SetScreenSizeValues(width, height);
    }
    if (colorBits >= 0) {
        Screen.colorBits = colorBits;
    }
    if (refreshRate >= 0) {
        Screen.refreshRate = refreshRate;
    }
    return 0;
}

int IsDeviceCreated() { return 0; }
void* GetDirectDrawObject() { return nullptr; }
int EndSceneIfBegun() { return 0; }
int DeviceTestCooperativeLevel() { return 0; }
int ReinitializeGraphicsAfterReset() { return 0; }
int TerminateGraphicsDevice() { return 0; }

int SetUseDialogBoxMode(int flag)
{
    Screen.dialogBoxMode = flag;
    return 0;
}

int GetUseDialogBoxMode() { return Screen.dialogBoxMode; }

int SetPresentVBlankWait(int flag)
{
    Screen.vblankWait = flag;
    return 0;
}

int GetPresentVBlankWait() { return Screen.vblankWait; }

int SelectDrawTarget(int screen)
{
    Screen.drawTarget = screen;
    return 0;
}

int GetDrawTarget() { return Screen.drawTarget; }
int FlipScreenForRefresh() { return 0; }
int IsInFlip() { return 0; }
int GetMaskScreenUseFlag() { return Screen.maskScreen; }

int EnableMaskScreen(int flag)
{
    Screen.maskScreen = flag;
    return 0;
}

}  // namespace ovkit
