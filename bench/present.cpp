// Clearing and presenting an 800 x 600 frame: the device road (Direct3D 9 over
// OpenGL on llvmpipe, without a display) against the software road (the memory
// screen shown with the GDI blit). Items per second are frames per second.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "OvGraphicsDevice.h"
#include "OvLog.h"
#include "OvSystem.h"
#include "OvWindow.h"
#include "HeadlessGraphics.h"

using namespace ovkit;

namespace {

bool StartEngine(int hardware)
{
    SetLogFileOutput(0);
    SetWindowTitle(("描画速度" + std::to_string(getpid())).c_str());
    SetAlwaysRun(1);
    SetScreenMode(800, 600, 32, 60);
    ChangeWindowMode(1);
    SetHardwareRenderingFlag(hardware);
    SetPresentVBlankWait(0);
    return InitializeEngine() == 0 && D3D9.hardwareMode == hardware;
}

void ClearAndPresent(benchmark::State& state, int hardware)
{
    if (!StartEngine(hardware)) {
        state.SkipWithError("the engine did not start on this road");
        TerminateEngine();
        return;
    }
    SelectDrawTarget(DRAW_SCREEN_BACK);
    unsigned colour = 0;
    for (auto _ : state) {
        ++colour;
        if (hardware != 0) {
            DeviceClear(0u, nullptr, platform::D3DCLEAR_TARGET, platform::D3DCOLOR_XRGB(colour, colour >> 1, 40), 1.0f,
                        0u);
        } else {
            FillMemImgPlain(SoftwarePath.drawTarget, nullptr, colour * 0x010101u);
        }
        FlipScreen();
    }
    state.SetItemsProcessed(state.iterations());
    TerminateEngine();
}

void BM_DeviceRoad(benchmark::State& state) { ClearAndPresent(state, 1); }
void BM_SoftwareRoad(benchmark::State& state) { ClearAndPresent(state, 0); }

}  // namespace

BENCHMARK(BM_DeviceRoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SoftwareRoad)->Unit(benchmark::kMillisecond)->UseRealTime();
