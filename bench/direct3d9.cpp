// Clearing and presenting an 800 x 600 frame: the device road (Direct3D 9 over
// OpenGL on llvmpipe, and the recording device) against the software road (a
// memory screen filled and shown with SetDIBitsToDevice). Windows on SDL's
// offscreen driver.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "Direct3D9/Direct3D9.h"
#include "Direct3D9/Direct3D9TestHooks.h"
#include "Gdi/GdiBlit.h"
#include "Modules/Modules.h"
#include "Window/Window.h"
#include "BenchWindow.h"
#include "HeadlessGraphics.h"

using namespace platform;

namespace {

// Three benchmarks present a frame of one changing colour and report frames per second by wall
// time. The two device benchmarks share one routine, which sets the test profile, creates a device
// on the shared bench window, clears and presents once per iteration, then releases everything and
// resets the profile. The software benchmark fills its own pixel array and copies it to the same
// window's device context.
HWND Window() { return vun2test::BenchWindow(); }

void DeviceRoad(benchmark::State& state, bool rasterise)
{
    // The profile is set before the Direct3D object and the device are created, and it alone
    // separates the two device benchmarks.
    Direct3D9TestProfile profile;
    profile.rasterise = rasterise;
    TestSetDirect3D9Profile(profile);
    IDirect3D9* direct3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS p = vun2test::BenchPresentParameters();
    IDirect3DDevice9* device = nullptr;
    if (direct3d->CreateDevice(0, D3DDEVTYPE_HAL, Window(), D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &device) != D3D_OK) {
        state.SkipWithError("no device");
        direct3d->Release();
        return;
    }
    unsigned frame = 0;
    for (auto _ : state) {
        // The colour changes with each frame, 0xFF010203 and then 0xFF020406, and the OR keeps the
        // alpha byte full.
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000 | (++frame * 0x010203), 1.0f, 0);
        device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    device->Release();
    direct3d->Release();
    TestResetDirect3D9();
}

void BM_DeviceRoadOpenGL(benchmark::State& state) { DeviceRoad(state, true); }
void BM_DeviceRoadRecording(benchmark::State& state) { DeviceRoad(state, false); }

void BM_SoftwareRoad(benchmark::State& state)
{
    std::vector<std::uint32_t> screen(800 * 600);
    // With BI_BITFIELDS and this header size the three colour masks must follow the header
    // directly. The negative height means that the first row in memory is the top one.
    struct {
        BITMAPINFOHEADER header;
        DWORD masks[3];
    } info{{sizeof(BITMAPINFOHEADER), 800, -600, 1, 32, BI_BITFIELDS, 0, 0, 0, 0, 0}, {0xFF0000, 0xFF00, 0xFF}};
    HDC dc = GetDC(Window());
    unsigned frame = 0;
    for (auto _ : state) {
        std::fill(screen.begin(), screen.end(), ++frame * 0x010203u);
        SetDIBitsToDevice(dc, 0, 0, 800, 600, 0, 0, 0, 600, screen.data(), reinterpret_cast<BITMAPINFO const*>(&info),
                          DIB_RGB_COLORS);
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    ReleaseDC(Window(), dc);
}

BENCHMARK(BM_DeviceRoadOpenGL)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DeviceRoadRecording)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SoftwareRoad)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
