// The screen settings: size, depth, refresh rate, the 320 x 240 emulation,
// the start-up switches and the display-mode list.
#include "Kernel/Kernel.h"
#include "OvGraphicsCore.h"
#include "Window/Window.h"

namespace ovkit {

using namespace platform;

int IsGraphicsInitialised() { return Screen.graphicsInitialised; }

// ---------------------------------------------------------------- start-up switches

int SetHardwareRenderingFlag(int flag)
{
    // The choice can only be made before the engine is initialised; later calls change nothing and
    // return -1.
    if (IsEngineInitialized() != 0) {
        return -1;
    }
    // Stored inverted, so a field of 0 means hardware rendering; the getter turns it back.
    D3D9.softwareOnly = flag == 0 ? 1 : 0;
    return 0;
}

int GetHardwareRenderingFlag() { return D3D9.softwareOnly == 0 ? 1 : 0; }

int SetDisableDesktopComposition(int flag)
{
    if (IsEngineInitialized() != 0) {
        return -1;
    }
    // The getter returns this stored code, 2 for disabled and 1 for not, rather than the flag
    // passed in.
    D3D9.desktopComposition = flag != 0 ? 2 : 1;
    return 0;
}

int GetDisableDesktopComposition() { return D3D9.desktopComposition; }

int SetDrawSettingFlag48(int value)
{
    // Only a value of exactly 1 stores 0; 0, 2 and the rest store 1.
    GraphicsBase.drawSettingFlag48 = value != 1 ? 1 : 0;
    return 0;
}

int SetPresentVBlankWait(int flag)
{
    GraphicsBase.noVBlankWait = flag == 0 ? 1 : 0;
    return 0;
}

int GetWaitVSyncFlag() { return GraphicsBase.noVBlankWait == 0 ? 1 : 0; }
int GetPresentVBlankWait() { return GetWaitVSyncFlag(); }

int Set320x240Emulation(int flag)
{
    // SetScreenSizeValues reads this when it works out the visible size, so a request made later
    // leaves that size unchanged until the next call there.
    GraphicsBase.emulation320Request = flag;
    return 0;
}

// Either the request or the active state is enough, so clearing one does not end the emulation
// while the other is set.
int Is320x240EmulationOn() { return GraphicsBase.emulation320Request != 0 || Screen.emulation320Active != 0 ? 1 : 0; }

int SetScreen320Emulation(int on)
{
    Screen.emulation320Active = on != 0 ? 1 : 0;
    return 0;
}

int GetScreen320Emulation() { return Is320x240EmulationOn(); }

// ---------------------------------------------------------------- screen size

int SetScreenSizeValues(int width, int height)
{
    Screen.width = width;
    Screen.height = height;
    // Only 640 × 480 is shown as 320 × 240; other sizes stay as they are. A size of 0 keeps its 0
    // in Screen.width or Screen.height but gets a usable visible size.
    if (Is320x240EmulationOn() != 0 && width == 640 && height == 480) {
        Screen.visibleWidth = 320;
        Screen.visibleHeight = 240;
    } else {
        Screen.visibleWidth = width != 0 ? width : 640;
        Screen.visibleHeight = height != 0 ? height : 480;
    }
    // Keeps the automatic aspect of the projections in step with the visible size.
    SetMatrixScreenSize(Screen.visibleWidth, Screen.visibleHeight);
    return 0;
}

int QueryScreenSize(int* width, int* height, int* colorBits)
{
    // Goes by the emulation switch alone, whereas GetVisibleScreenSize returns what
    // SetScreenSizeValues stored.
    bool const emulated = Is320x240EmulationOn() != 0;
    if (width != nullptr) {
        *width = emulated ? 320 : Screen.width;
    }
    if (height != nullptr) {
        *height = emulated ? 240 : Screen.height;
    }
    if (colorBits != nullptr) {
        *colorBits = Screen.colorBits;
    }
    return 0;
}

int GetVisibleScreenSize(int* width, int* height)
{
    if (width != nullptr) {
        *width = Screen.visibleWidth != 0 ? Screen.visibleWidth : 640;
    }
    if (height != nullptr) {
        *height = Screen.visibleHeight != 0 ? Screen.visibleHeight : 480;
    }
    return 0;
}

// Reports 16 while no depth is set; QueryScreenSize hands out the raw value, which may then be 0.
int GetScreenColorBits() { return Screen.colorBits != 0 ? Screen.colorBits : 16; }
int GetScreenRefreshRate() { return Screen.refreshRate; }
int IsFullScreenMode() { return IsWindowed() == 0 ? 1 : 0; }

// ---------------------------------------------------------------- display modes

int EnumerateDisplayModes(int* count, DISPLAY_MODE** list)
{
    // The list passed in must be null or a block from the process heap, because the old one is
    // freed first. An uninitialised pointer would be freed too.
    if (*list != nullptr) {
        platform::HeapFree(platform::GetProcessHeap(), 0, *list);
        *list = nullptr;
    }
    *count = 0;
    platform::DEVMODEA mode{};
    // Windows requires the structure's size to be set before the call.
    mode.dmSize = sizeof mode;
    int found = 0;
    // The first pass only counts the modes of 16 bits or more, so that the list can be allocated
    // in one piece.
    for (platform::DWORD i = 0; platform::EnumDisplaySettingsA(nullptr, i, &mode); ++i) {
        if (mode.dmBitsPerPel >= 16) {
            ++found;
        }
    }
    // Finding no mode and failing to allocate both return 0 with a null list and a count of 0, so
    // callers must go by the count.
    if (found == 0) {
        return 0;
    }
    auto* modes = static_cast<DISPLAY_MODE*>(
        platform::HeapAlloc(platform::GetProcessHeap(), 0, sizeof(DISPLAY_MODE) * static_cast<std::size_t>(found)));
    if (modes == nullptr) {
        return 0;
    }
    int filled = 0;
    // The bound on filled protects the block if the system reports more modes this time. If it
    // reports fewer, the count is what was really stored.
    for (platform::DWORD i = 0; filled < found && platform::EnumDisplaySettingsA(nullptr, i, &mode); ++i) {
        if (mode.dmBitsPerPel >= 16) {
            modes[filled++] = {static_cast<int>(mode.dmPelsWidth), static_cast<int>(mode.dmPelsHeight),
                               static_cast<int>(mode.dmBitsPerPel), static_cast<int>(mode.dmDisplayFrequency)};
        }
    }
    *count = filled;
    *list = modes;
    return 0;
}

int FreeDisplayModeList()
{
    if (Screen.displayModes != nullptr) {
        platform::HeapFree(platform::GetProcessHeap(), 0, Screen.displayModes);
        // With the pointer null, the next GetDisplayModeCount enumerates afresh.
        Screen.displayModes = nullptr;
    }
    Screen.displayModeCount = 0;
    return 0;
}

int GetDisplayModeCount()
{
    // The list is read on first use and then kept. If nothing was found it stays null, and the
    // next call tries again.
    if (Screen.displayModes == nullptr) {
        EnumerateDisplayModes(&Screen.displayModeCount, &Screen.displayModes);
    }
    return Screen.displayModeCount;
}

DISPLAY_MODE GetDisplayModeEntry(int index)
{
    // The call in this test also loads the list, so the access below never meets a null one.
    if (index < 0 || index >= GetDisplayModeCount()) {
        return DISPLAY_MODE{-1, -1, -1, -1};
    }
    return Screen.displayModes[index];
}

int FindDisplayMode(int width, int height, int colorBits)
{
    // Fetching the count first makes sure the list is loaded. The refresh rate plays no part in
    // the match.
    int const count = GetDisplayModeCount();
    for (int i = 0; i < count; ++i) {
        DISPLAY_MODE const& mode = Screen.displayModes[i];
        if (mode.width == width && mode.height == height && mode.colorBits == colorBits) {
            return 1;
        }
    }
    return 0;
}

}  // namespace ovkit
