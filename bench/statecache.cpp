// The device state cache: a request that changes nothing, and one that draws
// the pending batch and writes the device, against the peer that calls the
// device for every request. The engine runs on the stand-in's OpenGL device in
// a window on SDL's offscreen driver.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "Direct3D9/Direct3D9.h"
#include "Direct3D9/Direct3D9TestHooks.h"
#include "HeadlessGraphics.h"
#include "OvGraphicsDevice.h"
#include "OvGraphicsState.h"
#include "OvLog.h"
#include "OvSystem.h"
#include "WindowedEngine.h"

using namespace ovkit;
using namespace platform;

namespace {

// One engine for the whole program.
bool EngineUp()
{
    static bool const up = [] {
        vun2test::PrepareWindowedEngine("状態計測");
        SetLogFileOutput(0);
        SetPresentVBlankWait(0);
        bool const started = InitializeEngine() == 0 && IsDeviceCreated() != 0;
        std::atexit([] { TerminateEngine(); });
        return started;
    }();
    return up;
}

void BM_CachedUnchangedRenderState(benchmark::State& state)
{
    if (!EngineUp()) {
        state.SkipWithError("no device");
        return;
    }
    SetDeviceZFunc(4);
    long long const flushes = VertexBatchFlushes;
    for (auto _ : state) {
        benchmark::DoNotOptimize(SetDeviceZFunc(4));
    }
    state.counters["flushes"] = static_cast<double>(VertexBatchFlushes - flushes);
}

void BM_CachedUnchangedKeys(benchmark::State& state)
{
    if (!EngineUp()) {
        state.SkipWithError("no device");
        return;
    }
    SetDeviceBlendMode(1, 1, 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(SetDeviceBlendMode(1, 1, 0));
    }
}

void BM_CachedChangedRenderState(benchmark::State& state)
{
    if (!EngineUp()) {
        state.SkipWithError("no device");
        return;
    }
    int value = 4;
    long long const flushes = VertexBatchFlushes;
    for (auto _ : state) {
        value ^= 1;
        benchmark::DoNotOptimize(SetDeviceZFunc(value));
    }
    state.counters["flushes"] = benchmark::Counter(static_cast<double>(VertexBatchFlushes - flushes),
                                                   benchmark::Counter::kAvgIterations);
}

void BM_CachedChangedFilterMode(benchmark::State& state)
{
    if (!EngineUp()) {
        state.SkipWithError("no device");
        return;
    }
    int mode = 0;
    for (auto _ : state) {
        mode ^= 1;
        benchmark::DoNotOptimize(SetDeviceFilterMode(mode));
    }
}

// The peer: every request goes to the device.
void BM_DeviceCallEveryTime(benchmark::State& state)
{
    if (!EngineUp()) {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(D3D9.device->SetRenderState(D3DRS_ZFUNC, 4));
    }
}

BENCHMARK(BM_CachedUnchangedRenderState);
BENCHMARK(BM_CachedUnchangedKeys);
BENCHMARK(BM_CachedChangedRenderState);
BENCHMARK(BM_CachedChangedFilterMode);
BENCHMARK(BM_DeviceCallEveryTime);

}  // namespace
