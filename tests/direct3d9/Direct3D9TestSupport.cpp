/*
 * Puts each test on a freshly reset window, module and Direct3D layer with one 320 x 240 window,
 * and holds the helpers that make a device on it and read pixels back. SetUp resets first and then
 * makes window_, which Windowed and MakeDevice name as the device's window and WindowPixel reads.
 * Interfaces and devices handed out belong to the test, which must release them before TearDown,
 * because the live-object count there has to be zero.
 */
#include "Direct3D9TestSupport.h"

#include <cstdlib>
#include <cstring>
#include "DrawSupport.h"
#include "HeadlessGraphics.h"
#include "Window/WindowTestHooks.h"
#include "Gdi/GdiTestHooks.h"
#include "Modules/ModulesTestHooks.h"
#include "Kernel/KernelTestHooks.h"
#include "Direct3D9/Direct3D9TestHooks.h"

namespace d3dtest {

namespace {
LRESULT Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(hwnd, message, wParam, lParam);
}
}  // namespace

void D3DTest::SetUp()
{
    TestResetWindows();
    TestIgnoreSystemFocus(true);
    TestSetDesktopSize(1280, 1024);
    TestResetModules();
    TestResetDirect3D9();
    window_ = MakeWindow(320, 240);
    // A fatal failure in SetUp makes GoogleTest skip the test body, while TearDown still runs.
    ASSERT_NE(window_, nullptr);
}

void D3DTest::TearDown()
{
    // Counted ahead of the reset, so an object the test failed to release is reported against that
    // test.
    EXPECT_EQ(TestLiveDirect3DObjects(), 0);
    TestResetDirect3D9();
    TestResetModules();
    TestResetWindows();
    TestUseManualClock(false);
}

HWND D3DTest::MakeWindow(int width, int height)
{
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &Procedure;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "VunD3DTest";
    // The result is not checked: a second call finds the class name registered already, and
    // CreateWindowExA decides whether there is a window.
    RegisterClassExA(&wc);
    // WS_POPUP has no border or caption, so the size passed here is also the client area's.
    HWND hwnd = CreateWindowExA(0, "VunD3DTest", "d3d", WS_POPUP, 10, 10, width, height, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    if (hwnd != nullptr) {
        ShowWindow(hwnd, SW_SHOW);
    }
    return hwnd;
}

IDirect3D9* D3DTest::Direct3D()
{
    HMODULE library = LoadLibraryA("d3d9.dll");
    auto create = reinterpret_cast<PFN_Direct3DCreate9>(GetProcAddress(library, "Direct3DCreate9"));
    // Null when the export is not found; otherwise the caller owns the reference, as MakeDevice
    // does when it releases it after creating the device.
    IDirect3D9* direct3d = create != nullptr ? create(D3D_SDK_VERSION) : nullptr;
    FreeLibrary(library);
    return direct3d;
}

D3DPRESENT_PARAMETERS D3DTest::Windowed(UINT width, UINT height, D3DFORMAT format)
{
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = width;
    p.BackBufferHeight = height;
    p.BackBufferFormat = format;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_COPY;
    p.hDeviceWindow = window_;
    p.Windowed = TRUE_;
    p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return p;
}

IDirect3DDevice9* D3DTest::MakeDevice(UINT width, UINT height, D3DFORMAT format)
{
    IDirect3D9* direct3d = Direct3D();
    // EXPECT, not ASSERT: an ASSERT returns without a value, which a function returning a pointer
    // cannot do.
    EXPECT_NE(direct3d, nullptr);
    if (direct3d == nullptr) {
        return nullptr;
    }
    D3DPRESENT_PARAMETERS p = Windowed(width, height, format);
    IDirect3DDevice9* device = nullptr;
    EXPECT_EQ(direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window_, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &device),
              D3D_OK);
    direct3d->Release();
    return device;
}

std::vector<std::uint32_t> D3DTest::ReadTarget(IDirect3DDevice9* device, IDirect3DSurface9* target)
{
    D3DSURFACE_DESC desc{};
    target->GetDesc(&desc);
    Frame frame = ReadFrame(device, target);
    // Clears the alpha byte so that comparisons see colour alone: 0xFF204060 becomes 0x204060. An
    // R5G6B5 word has no such byte and stays raw.
    if (desc.Format != D3DFMT_R5G6B5) {
        for (std::uint32_t& pixel : frame.pixels) {
            pixel &= 0xFFFFFF;
        }
    }
    return frame.pixels;
}

std::uint32_t D3DTest::WindowPixel(int x, int y)
{
    int width = 0, height = 0;
    // Called twice: with no buffer to learn the size, then with one of width x height pixels.
    // 0xDEADBEEF marks a window that could not be read.
    if (!TestReadWindowPixels(window_, &width, &height, nullptr, 0)) {
        return 0xDEADBEEF;
    }
    std::vector<DWORD> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    TestReadWindowPixels(window_, &width, &height, pixels.data(), static_cast<int>(pixels.size()));
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
}

}  // namespace d3dtest
