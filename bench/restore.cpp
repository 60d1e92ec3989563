// Restoring after a device loss with 200 graphs loaded (100 pictures of their
// own and 10 sheets cut into 10 pieces each), against loading the same graphs
// anew on the same device: the pictures' decoding and upload are the work both
// share. Rasterising stand-in device (llvmpipe); items are graphs. The restore
// also makes the device anew. Run with SDL_VIDEODRIVER=offscreen without a display.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "OvGraphicsCore.h"
#include "OvGraphicsDevice.h"
#include "OvGraphicsGraph.h"
#include "OvHandle.h"
#include "OvSystem.h"
#include "PictureWriters.h"
#include "ScratchDirectory.h"
#include "WindowedEngine.h"

using namespace ovkit;

namespace {

// Writes 110 PNG files, loads them as 200 graphs (100 single ones and 10 x 10 pieces), then times
// either dropping and rebuilding the device or deleting and reloading the graphs. Each benchmark
// makes its own scratch folder and pictures, starts the engine, and shuts it down on success and
// on failure alike. The graphs are tracked by the engine's handle table, which also gives the item
// count.
constexpr int SinglePictures = 100;
constexpr int Sheets = 10;
constexpr int PiecesPerSheet = 10;

void WritePng(std::string const& path, int width, int height, int seed)
{
    vun2test::PngSpec spec;
    spec.width = width;
    spec.height = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Three samples per pixel, row by row, each wrapped to a byte: with seed 0, x = 52
            // gives 260 & 0xFF = 4. The seed shifts the first two, so the pictures differ from one
            // another.
            spec.samples.push_back((x * 5 + seed) & 0xFF);
            spec.samples.push_back((y * 3 + seed) & 0xFF);
            spec.samples.push_back((x + y) & 0xFF);
        }
    }
    std::vector<std::uint8_t> const bytes = vun2test::MakePng(spec);
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

void WritePictures()
{
    for (int i = 0; i < SinglePictures; ++i) {
        WritePng("pic" + std::to_string(i) + ".png", 96, 96, i);
    }
    for (int i = 0; i < Sheets; ++i) {
        // 320 x 64 holds exactly 5 columns and 2 rows of the 64 x 32 pieces that LoadAll cuts.
        WritePng("sheet" + std::to_string(i) + ".png", 320, 64, i);
    }
}

bool LoadAll()
{
    for (int i = 0; i < SinglePictures; ++i) {
        if (LoadGraphFile(("pic" + std::to_string(i) + ".png").c_str(), 0) == -1) {
            return false;
        }
    }
    for (int i = 0; i < Sheets; ++i) {
        // The handles are dropped on return; the graphs are later reached through the handle table
        // by type.
        RESOURCE_HANDLE pieces[PiecesPerSheet];
        if (LoadDivGraphFile(("sheet" + std::to_string(i) + ".png").c_str(), PiecesPerSheet, 5, 2, 64, 32, pieces,
                             0) != 0) {
            return false;
        }
    }
    return true;
}

bool Start()
{
    ::setenv("VUN2_ROAD", "device", 0);  // the device even on llvmpipe
    vun2test::PrepareWindowedEngine("復帰速度");
    SetLogFileOutput(0);
    SetHardwareRenderingFlag(1);
    SetPresentVBlankWait(0);
    // The mode is checked as well as the result, so that a start without the device isn't measured
    // as one.
    return InitializeEngine() == 0 && D3D9.hardwareMode == 1;
}

void BM_RestoreAfterDeviceLoss(benchmark::State& state)
{
    // Declared first, so the folder outlives the engine, which is shut down before the function
    // returns.
    vun2test::ScratchDirectory folder("vun2-restore-bench", true);
    WritePictures();
    if (!Start() || !LoadAll()) {
        state.SkipWithError("the engine or its graphs did not start");
        TerminateEngine();
        return;
    }
    for (auto _ : state) {
        // The graphs were loaded once before the loop; only the device goes away and comes back
        // here.
        TerminateGraphicsDevice();
        ReinitializeGraphicsAfterReset();
    }
    state.SetItemsProcessed(state.iterations() * HandleTables[HANDLE_TYPE_GRAPH].count);
    TerminateEngine();
}

void BM_LoadTheSameGraphs(benchmark::State& state)
{
    vun2test::ScratchDirectory folder("vun2-restore-bench", true);
    WritePictures();
    if (!Start()) {
        state.SkipWithError("the engine did not start");
        TerminateEngine();
        return;
    }
    for (auto _ : state) {
        // Without this the graphs would pile up from one iteration to the next. The deletion is
        // part of the measured time.
        DeleteAllHandles(HANDLE_TYPE_GRAPH, nullptr);
        if (!LoadAll()) {
            state.SkipWithError("a graph did not load");
            // Leaves the loop instead of returning, so that the engine is still shut down below.
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * HandleTables[HANDLE_TYPE_GRAPH].count);
    TerminateEngine();
}

}  // namespace

BENCHMARK(BM_RestoreAfterDeviceLoss)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadTheSameGraphs)->Unit(benchmark::kMillisecond)->UseRealTime();
