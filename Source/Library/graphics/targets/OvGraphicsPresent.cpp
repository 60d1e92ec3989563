// Putting a finished frame on the screen: the swap chain's Present with a
// device, the GDI picture blits of the memory screen without one, and the
// engine's own vertical-blank pacing on the DirectDraw wait.
#include "Gdi/GdiBlit.h"
#include "Kernel/Kernel.h"
#include "OvGraphicsDevice.h"
#include "OvSystemBase.h"
#include "Window/Window.h"

namespace ovkit {

using namespace platform;

namespace {

// Shows the finished frame and keeps the engine in step with the display. PresentBackBuffer closes
// the scene and presents the swap chain, or hands over to PresentMemoryScreen when there is no
// device. Pacing rests on two shared values in microseconds, D3D9.refreshInterval from
// MeasureVBlankInterval and D3D9.lastVBlankTime, stamped at each paced blank. A separate window
// timer flips the screen while the program draws straight to the front.
constexpr UINT_PTR RefreshTimerId = 0x7FFF;
constexpr UINT RefreshTimerPeriod = 32;

std::int64_t Now() { return static_cast<std::int64_t>(GetMicroCount()); }

bool EmulatedOutput() { return Is320x240EmulationOn() != 0 && Screen.width == 640 && Screen.height == 480; }

// The stamp is taken right after the wait returns, so later intervals count from the start of a
// blank.
void WaitVBlankAndStamp()
{
    D3D9.directDraw->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
    D3D9.lastVBlankTime = Now();
}

// A BITMAPINFO whose colour table holds the three channel masks.
struct BITFIELDS_INFO {
    BITMAPINFOHEADER header;
    DWORD masks[3];
};

int PresentMemoryScreen()
{
    MEMIMG const& screen = SoftwarePath.screen;
    if (IsMemImgValid(&screen) == 0) {
        return 0;
    }
    if (GetWaitVSyncFlag() != 0 && D3D9.directDraw != nullptr) {
        WaitForNextVBlankTime();
    }
    COLOR_FORMAT const& format = *screen.base->colorFormat;
    int const bytesPerPixel = format.bitsPerPixel / 8;
    BITFIELDS_INFO info{};
    info.header.biSize = 40;
    // GDI takes the row length from biWidth, so the width comes from the pitch and padding counts
    // as pixels: 1288 bytes at 2 bytes each give 644.
    info.header.biWidth = bytesPerPixel != 0 ? screen.base->pitch / bytesPerPixel : screen.width;
    // A negative height marks the rows as running from top to bottom.
    info.header.biHeight = -Screen.height;
    info.header.biPlanes = 1;
    info.header.biBitCount = format.bitsPerPixel;
    info.header.biCompression = BI_BITFIELDS;
    info.masks[0] = format.redMask;
    info.masks[1] = format.greenMask;
    info.masks[2] = format.blueMask;
    auto const* bitmap = reinterpret_cast<BITMAPINFO const*>(&info);

    HWND const output = GetOutputWindow();
    HDC dc = GetDC(output);
    if (dc == nullptr) {
        return 0;
    }
    if (EmulatedOutput()) {
        StretchDIBits(dc, 0, 0, 640, 480, 0, 240, 320, 240, screen.pixels, bitmap, DIB_RGB_COLORS, SRCCOPY);
    } else {
        platform::RECT const area = GetPresentOutputRect();
        int const width = area.right - area.left;
        int const height = area.bottom - area.top;
        // At equal size the pixels are copied without scaling; otherwise GDI stretches them to the
        // window.
        if (width == Screen.width && height == Screen.height) {
            SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                              static_cast<UINT>(height), screen.pixels, bitmap, DIB_RGB_COLORS);
        } else {
            StretchDIBits(dc, 0, 0, width, height, 0, 0, Screen.width, Screen.height, screen.pixels, bitmap,
                          DIB_RGB_COLORS, SRCCOPY);
        }
    }
    ReleaseDC(output, dc);
    return 0;
}

}  // namespace

// In a window the visible size is multiplied by the window scale and the fraction dropped: 640 x
// 480 at 1.5 gives 960 x 720.
platform::RECT GetPresentOutputRect()
{
    if (EmulatedOutput()) {
        return platform::RECT{0, 0, 640, 480};
    }
    if (IsWindowed() == 0) {
        return platform::RECT{0, 0, Screen.width, Screen.height};
    }
    int visibleWidth = 0;
    int visibleHeight = 0;
    GetVisibleScreenSize(&visibleWidth, &visibleHeight);
    double scaleX = 1.0;
    double scaleY = 1.0;
    GetWindowScale(&scaleX, &scaleY);
    return platform::RECT{0, 0, static_cast<LONG>(visibleWidth * scaleX), static_cast<LONG>(visibleHeight * scaleY)};
}

int PresentBackBuffer()
{
    if (D3D9.hardwareMode == 0 || D3D9.device == nullptr) {
        return PresentMemoryScreen();
    }
    // Waiting vertices have to be drawn inside the scene, so the flush comes before its end, and
    // both before the copy and Present.
    FlushVertexBatch();
    EndSceneIfBegun();
    // With a sub back buffer the frame was drawn there, and the swap chain shows only the real
    // back buffer.
    if (D3D9.subBackBuffer != nullptr &&
        FAILED(D3D9.device->StretchRect(D3D9.subBackBuffer, nullptr, D3D9.backBuffer, nullptr, D3DTEXF_NONE))) {
        return -1;
    }
    if (D3D9.swapChain == nullptr) {
        return 0;
    }
    std::int64_t const start = Now();
    // A minimised window skips Present but not the pacing below, so the main loop does not run
    // free.
    if (IsWindowMinimised() == 0) {
        platform::RECT source{0, 0, Screen.width, Screen.height};
        platform::RECT dest = GetPresentOutputRect();
        platform::RECT const* sourceArg = &source;
        platform::RECT const* destArg = &dest;
        if (EmulatedOutput()) {
            source = platform::RECT{0, 0, 320, 240};
        } else if (IsWindowed() == 0) {
            // Null rectangles mean the whole back buffer and the whole window.
            sourceArg = nullptr;
            destArg = nullptr;
        }
        if (D3D9.swapChain->Present(sourceArg, destArg, GetOutputWindow(), nullptr, 0) != D3D_OK) {
            return -1;
        }
    }
    if (IsAlwaysRun() != 0 && GetWaitVSyncFlag() != 0 && Now() - start < 500 && D3D9.directDraw != nullptr) {
        // The driver did not wait for the blank: pace by hand.
        WaitForNextVBlankTime();
    }
    return 0;
}

int WaitForNextVBlankTime()
{
    if (D3D9.directDraw == nullptr) {
        return -1;
    }
    // Aims 3 ms short of the next blank: at 60 Hz the interval is 16666, so the threshold is
    // 13666. An unmeasured display uses 4000.
    std::int64_t const threshold = D3D9.refreshInterval == REFRESH_NOT_MEASURED ? 4000 : D3D9.refreshInterval - 3000;
    if (Now() - D3D9.lastVBlankTime >= threshold) {
        WaitVBlankAndStamp();
        Sleep(0);
        return 0;
    }
    Sleep(0);
    // Sleep(1) may overrun, which the 3 ms margin absorbs; the hardware wait then finds the blank
    // itself.
    while (Now() - D3D9.lastVBlankTime < threshold) {
        Sleep(1);
    }
    WaitVBlankAndStamp();
    return 0;
}

int MeasureVBlankInterval()
{
    D3D9.refreshInterval = REFRESH_NOT_MEASURED;
    if (D3D9.directDraw == nullptr) {
        return 0;
    }
    // A display that tells its rate gives the interval at once; timing sixty
    // blanks would hold the start for most of half a second. (0 and 1 stand
    // for the hardware's default, not a rate.)
    DWORD frequency = 0;
    if (SUCCEEDED(D3D9.directDraw->GetMonitorFrequency(&frequency)) && frequency > 1) {
        D3D9.refreshInterval = 1000000 / static_cast<std::int64_t>(frequency);
        // Run for its stamp, so that lastVBlankTime holds a real blank before the first frame.
        WaitForNextVBlankTime();
        return 0;
    }
    D3D9.directDraw->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
    std::int64_t previousTime = Now();
    std::int64_t previousPeriod = 0;
    std::int64_t sum = 0;
    int run = 0;
    for (int tries = 0; tries < 60; ++tries) {
        D3D9.directDraw->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
        std::int64_t const now = Now();
        std::int64_t const period = now - previousTime;
        std::int64_t const difference = previousPeriod - period;
        // Ten periods in a row, each within 1 ms of the one before, are averaged. The first is
        // compared with 0 and so normally starts the count afresh. If sixty tries bring no such
        // run, the interval stays REFRESH_NOT_MEASURED.
        if (difference > -1000 && difference < 1000) {
            sum += period;
            ++run;
        } else {
            sum = 0;
            run = 0;
        }
        previousPeriod = period;
        previousTime = now;
        if (run == 10) {
            D3D9.refreshInterval = sum / run;
        }
        Sleep(5);
        if (run == 10) {
            break;
        }
    }
    WaitForNextVBlankTime();
    return 0;
}

int StartRefreshTimer(int flag)
{
    if (flag != 0 && GetMainWindow() != nullptr) {
        SetTimer(GetMainWindow(), RefreshTimerId, RefreshTimerPeriod, &RefreshTimerProc);
    }
    return 0;
}

void RefreshTimerProc(HWND, UINT, UINT_PTR, DWORD)
{
    // Stopped during the flip and set again after it, so ticks cannot come in while one is
    // handled.
    KillTimer(GetMainWindow(), RefreshTimerId);
    // Leaving without setting the timer again ends the refresh until StartRefreshTimer is called.
    if (GraphicsBase.drawTarget != DRAW_SCREEN_FRONT || GraphicsBase.drawTargetFace != 0) {
        return;
    }
    if (IsWindowActive() != 0) {
        FlipScreenForRefresh();
    }
    SetTimer(GetMainWindow(), RefreshTimerId, RefreshTimerPeriod, &RefreshTimerProc);
}

}  // namespace ovkit
