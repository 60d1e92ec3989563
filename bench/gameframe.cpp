// A game's frame presented into its window on a machine without a GPU: the
// engine against SDL2's renderer, both on Mesa's software rasteriser (two
// threads) in windows of 800 x 600 on the same X server, in the same run.
//  - the scene: a full-screen background, 1,000 sprites of 64 x 64 from 16
//    pictures, the picture changing every third sprite, the blend mode every
//    40th (alpha blend, add, multiply in turn: SDL's BLEND, ADD and MOD), then
//    40 filled boxes at half alpha; then the frame is presented;
//  - each side draws with its own ordinary calls (the engine's PutGraph,
//    SetBlendModeParam, PutBox and FlipScreen; SDL's RenderCopy,
//    RenderFillRect and RenderPresent with batching), nothing set in the
//    environment for either beyond the rasteriser's thread count.
// Time is the wall time of a frame, CPU the main thread's CPU time of a
// frame; process_ms the process's CPU time of a frame (the rasteriser's
// threads included); faults/frame counts the process's page faults.
//
// Run it on an X server, e.g.
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_gameframe --benchmark_repetitions=5
// GAMEFRAME_PNG=prefix writes each side's last frame (the window's picture) as
// prefix-engine.png and prefix-sdl.png, to look at.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "BenchScene.h"
#include "Direct3D9/Direct3D9TestHooks.h"
#include "Gdi/GdiTestHooks.h"
#include "OvGraphicsCore.h"
#include "OvGraphicsDevice.h"
#include "OvSystem.h"
#include "OvSystemBase.h"
#include "ScratchDirectory.h"
#include "WindowedEngine.h"
#include "Window/WindowTestHooks.h"

using namespace ovkit;

namespace {

// Before anything opens a display: the X server of DISPLAY, and llvmpipe with
// two threads (unless told otherwise) for both sides.
struct Environment {
    Environment()
    {
        ::setenv("SDL_VIDEODRIVER", "x11", 1);
        ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        ::setenv("LP_NUM_THREADS", "2", 0);
        ::setenv("VUN2_ROAD", "device", 0);
        ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    }
} const environment;

constexpr int kWidth = 800, kHeight = 600, kSide = 64, kPictures = 16, kSprites = 1000, kBoxes = 40;
constexpr int kPictureRun = 3, kBlendRun = 40;

// The engine's mode (at 255) and SDL's mode of each of the three blends.
struct Blend {
    int mode;
    SDL_BlendMode sdl;
};
constexpr Blend kBlends[3] = {{1, SDL_BLENDMODE_BLEND}, {2, SDL_BLENDMODE_ADD}, {4, SDL_BLENDMODE_MOD}};
int BlendOf(int sprite) { return (sprite / kBlendRun) % 3; }
int PictureOf(int sprite) { return (sprite / kPictureRun) % kPictures; }

vun2test::BenchLayout const& Places()
{
    static vun2test::BenchLayout const layout = vun2test::MakeBenchLayout(29, kWidth, kHeight, kSide, kSprites, kBoxes);
    return layout;
}

double ProcessMilliseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

long PageFaults()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// The window's picture (0x00RRGGBB rows top-down) as a PNG, when asked for.
void MaybeWriteFrame(char const* side, std::vector<std::uint32_t> const& frame)
{
    if (char const* prefix = std::getenv("GAMEFRAME_PNG")) {
        vun2test::WriteBenchPng(std::string(prefix) + "-" + side + ".png", frame, kWidth, kHeight, false);
    }
}

bool HaveDisplay(benchmark::State& state)
{
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no X display: run under xvfb-run -a -s \"-screen 0 1280x1024x24\"");
        return false;
    }
    return true;
}

// The engine in its window with the device, the pictures loaded from files.
struct Engine {
    vun2test::ScratchDirectory folder{"vun2-gameframe", true};
    RESOURCE_HANDLE background = -1;
    RESOURCE_HANDLE sprites[kPictures] = {};
    bool up = false;
    std::string error;

    Engine()
    {
        vun2test::WriteBenchPictureFiles(kWidth, kHeight, kSide, kPictures);
        vun2test::PrepareWindowedEngine("場面計測");
        SetLogFileOutput(0);
        SetPresentVBlankWait(0);
        SetHardwareRenderingFlag(1);
        if (InitializeEngine() != 0 || IsDeviceCreated() == 0) {
            error = "the engine did not start with its device";
            return;
        }
        up = true;
        if (!platform::TestDirect3D9PresentsOnWindow(D3D9.device)) {
            error = "the device does not present on the window's own context";
            return;
        }
        background = LoadGraphFile("BG.PNG", 0);
        bool loaded = background != -1;
        for (int i = 0; i < kPictures; ++i) {
            sprites[i] = LoadGraphFile(("SP" + std::to_string(i) + ".PNG").c_str(), 0);
            loaded = loaded && sprites[i] != -1;
        }
        if (!loaded) {
            error = "the pictures did not load";
        }
        SelectDrawTarget(DRAW_SCREEN_BACK);
    }
    ~Engine() { Stop(); }
    void Stop()
    {
        if (up) {
            TerminateEngine();
            platform::TestResetWindows();
            up = false;
        }
    }

    // 0 when every draw was taken.
    int Frame() const
    {
        vun2test::BenchLayout const& at = Places();
        int failed = 0;
        SetBlendModeParam(0, 0);
        failed |= PutGraph(0, 0, background, 0);
        int blend = -1;
        for (int i = 0; i < kSprites; ++i) {
            if (BlendOf(i) != blend) {
                blend = BlendOf(i);
                SetBlendModeParam(kBlends[blend].mode, 255);
            }
            SDL_Rect const& s = at.sprites[static_cast<std::size_t>(i)];
            failed |= PutGraph(s.x, s.y, sprites[PictureOf(i)], 1);
        }
        SetBlendModeParam(1, 128);
        for (int i = 0; i < kBoxes; ++i) {
            SDL_Rect const& b = at.boxes[static_cast<std::size_t>(i)];
            std::uint32_t const c = at.boxColours[static_cast<std::size_t>(i)];
            failed |= PutBox(b.x, b.y, b.x + b.w, b.y + b.h,
                             PackColorCode(static_cast<int>(c >> 16), static_cast<int>((c >> 8) & 255), static_cast<int>(c & 255)),
                             1);
        }
        failed |= FlipScreen();
        return failed;
    }

    std::vector<std::uint32_t> Shown() const
    {
        std::vector<platform::DWORD> frame(static_cast<std::size_t>(kWidth) * kHeight);
        int width = 0, height = 0;
        if (!platform::TestReadWindowPixels(GetOutputWindow(), &width, &height, frame.data(), static_cast<int>(frame.size())) ||
            width != kWidth || height != kHeight) {
            frame.assign(frame.size(), 0);
        }
        return {frame.begin(), frame.end()};
    }
};

Engine* MadeEngine = nullptr;

Engine& TheEngine()
{
    static Engine engine;
    MadeEngine = &engine;
    return engine;
}

void BM_EngineGameFrame(benchmark::State& state)
{
    if (!HaveDisplay(state)) {
        return;
    }
    Engine& engine = TheEngine();
    if (!engine.error.empty()) {
        state.SkipWithError(engine.error.c_str());
        return;
    }
    if (engine.Frame() != 0) {
        state.SkipWithError("a draw of the frame was refused");
        return;
    }
    platform::Direct3D9DrawCounters const before = platform::TestDirect3D9DrawCounters(D3D9.device);
    long const faults = PageFaults();
    double const process = ProcessMilliseconds();
    for (auto _ : state) {
        engine.Frame();
    }
    double const frames = static_cast<double>(state.iterations());
    state.counters["process_ms"] = (ProcessMilliseconds() - process) / frames;
    platform::Direct3D9DrawCounters const after = platform::TestDirect3D9DrawCounters(D3D9.device);
    state.counters["faults/frame"] = static_cast<double>(PageFaults() - faults) / frames;
    state.counters["draws/frame"] = static_cast<double>(after.draws - before.draws) / frames;
    state.counters["binds/frame"] = static_cast<double>(after.programBinds - before.programBinds) / frames;
    state.counters["states/frame"] = static_cast<double>(after.stateChanges - before.stateChanges) / frames;
    state.counters["bytes/frame"] = static_cast<double>(after.uploadedBytes - before.uploadedBytes) / frames;
    MaybeWriteFrame("engine", engine.Shown());
}

// SDL2's renderer on its OpenGL driver, with batching, in a window of its own.
struct Sdl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* background = nullptr;
    SDL_Texture* sprites[kPictures] = {};
    std::string error;

    Sdl()
    {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
        SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error = SDL_GetError();
            return;
        }
        window = SDL_CreateWindow("peer", 400, 300, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
        renderer = window != nullptr ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
        SDL_RendererInfo info{};
        if (renderer == nullptr || SDL_GetRendererInfo(renderer, &info) != 0 || std::strcmp(info.name, "opengl") != 0) {
            error = std::string("no OpenGL renderer: ") + SDL_GetError();
            return;
        }
        background = Texture(vun2test::BenchBackgroundPixels(kWidth, kHeight), kWidth, kHeight, SDL_BLENDMODE_NONE);
        for (int i = 0; i < kPictures; ++i) {
            sprites[i] = Texture(vun2test::BenchSpritePixels(i, kSide), kSide, kSide, SDL_BLENDMODE_BLEND);
        }
    }
    ~Sdl()
    {
        if (renderer != nullptr) {
            SDL_DestroyRenderer(renderer);  // its textures go with it
        }
        if (window != nullptr) {
            SDL_DestroyWindow(window);
        }
    }
    SDL_Texture* Texture(std::vector<std::uint32_t> const& pixels, int width, int height, SDL_BlendMode mode)
    {
        SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, width, height);
        SDL_UpdateTexture(texture, nullptr, pixels.data(), width * 4);
        SDL_SetTextureBlendMode(texture, mode);
        return texture;
    }

    void Frame()
    {
        vun2test::BenchLayout const& at = Places();
        SDL_RenderCopy(renderer, background, nullptr, nullptr);
        int blend = -1;
        for (int i = 0; i < kSprites; ++i) {
            if (BlendOf(i) != blend) {
                blend = BlendOf(i);
                for (SDL_Texture* sprite : sprites) {
                    SDL_SetTextureBlendMode(sprite, kBlends[blend].sdl);
                }
            }
            SDL_RenderCopy(renderer, sprites[PictureOf(i)], nullptr, &at.sprites[static_cast<std::size_t>(i)]);
        }
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
        for (int i = 0; i < kBoxes; ++i) {
            std::uint32_t const c = at.boxColours[static_cast<std::size_t>(i)];
            SDL_SetRenderDrawColor(renderer, static_cast<Uint8>(c >> 16), static_cast<Uint8>(c >> 8), static_cast<Uint8>(c), 128);
            SDL_RenderFillRect(renderer, &at.boxes[static_cast<std::size_t>(i)]);
        }
        SDL_RenderPresent(renderer);
    }

    // The frame last drawn, read from the back buffer after drawing it again.
    std::vector<std::uint32_t> Shown()
    {
        std::vector<std::uint32_t> frame(static_cast<std::size_t>(kWidth) * kHeight);
        Frame();
        SDL_RenderFlush(renderer);
        SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, frame.data(), kWidth * 4);
        return frame;
    }
};

void BM_SdlRendererGameFrame(benchmark::State& state)
{
    if (!HaveDisplay(state)) {
        return;
    }
    static Sdl sdl;
    if (!sdl.error.empty()) {
        state.SkipWithError(sdl.error.c_str());
        return;
    }
    sdl.Frame();
    long const faults = PageFaults();
    double const process = ProcessMilliseconds();
    for (auto _ : state) {
        sdl.Frame();
    }
    state.counters["process_ms"] = (ProcessMilliseconds() - process) / static_cast<double>(state.iterations());
    state.counters["faults/frame"] = static_cast<double>(PageFaults() - faults) / static_cast<double>(state.iterations());
    MaybeWriteFrame("sdl", sdl.Shown());
}

BENCHMARK(BM_EngineGameFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SdlRendererGameFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return vun2test::RunBenchmarks(argc, argv, [] {
        if (MadeEngine != nullptr) {
            MadeEngine->Stop();
        }
    });
}
