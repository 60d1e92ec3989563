// The draw road as a game uses it, at 800 x 600 on the rasterising device
// (OpenGL on llvmpipe with two threads):
//  - a frame: a full-screen background, 1,000 sprites of 64 x 64 from 16
//    pictures (a third each in blend mode 0, 1 at 128 and 2 at 255), 40 filled
//    boxes at half alpha, one full-screen capture into a graph, then the batch
//    flushed and the frame read back, so that the rasteriser's work is counted;
//    against SDL2's renderer on its OpenGL driver drawing the same quads with
//    the same pictures and blends into a target texture, copying it into a
//    second target texture as the capture and reading the frame back the same way;
//  - the batch alone: 10,000 sprites appended and flushed, CPU time per sprite,
//    on the recording device (no OpenGL), on the rasterising device, and
//    SDL2's renderer appending and flushing the same as a reference;
//  - the same frame on the software road (the engine in software mode, drawn
//    into its memory screen, one core) against SDL2's software renderer on a
//    surface of the memory screen's format, the capture a copy of that
//    surface into a second one. Both frames are compared after the run: the
//    counters give the share of pixels that differ and the largest difference
//    in a channel, so that the two are seen to draw the same picture.
// DRAWROAD_PNG=prefix writes each side's last frame as prefix-engine.png,
// prefix-sdl.png, prefix-engine-soft.png and prefix-sdl-soft.png, to look at.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Direct3D9/Direct3D9TestHooks.h"
#include "HeadlessGraphics.h"
#include "OvGraphicsCore.h"
#include "OvGraphicsDevice.h"
#include "OvGraphicsPut.h"
#include "OvSystem.h"
#include "BenchScene.h"
#include "DrawRoadFrame.h"
#include "ScratchDirectory.h"
#include "WindowedEngine.h"
#include "Window/WindowTestHooks.h"

using namespace ovkit;
using namespace vun2bench::drawroad;

namespace {

constexpr int kAppended = 10000;

void MaybeWriteFrame(char const* side, std::vector<std::uint32_t> const& frame)
{
    if (char const* prefix = std::getenv("DRAWROAD_PNG")) {
        vun2test::WriteBenchPng(std::string(prefix) + "-" + side + ".png", frame, kWidth, kHeight, false);
    }
}

enum class Road { recording, rasterising, software };

// The engine started in a scratch folder holding the pictures, on the road
// asked for; started again when another is asked for.
struct Engine {
    vun2test::ScratchDirectory folder{"vun2-drawroad", true};
    bool up = false;
    Road road = Road::recording;
    RESOURCE_HANDLE background = -1, capture = -1;
    RESOURCE_HANDLE sprites[kPictures] = {};
    platform::IDirect3DSurface9* readBack = nullptr;

    Engine()
    {
        vun2test::WriteBenchPictureFiles(kWidth, kHeight, kSide, kPictures);
    }
    ~Engine() { Stop(); }

    void Stop()
    {
        if (readBack != nullptr) {
            readBack->Release();
            readBack = nullptr;
        }
        if (up) {
            TerminateEngine();
            platform::TestResetWindows();
            up = false;
        }
    }

    bool Start(Road wanted)
    {
        if (up && road == wanted) {
            return true;
        }
        Stop();
        bool const rasterise = wanted == Road::rasterising;
        bool const software = wanted == Road::software;
        platform::Direct3D9TestProfile profile;
        profile.rasterise = rasterise;
        platform::TestSetDirect3D9Profile(profile);
        vun2test::PrepareWindowedEngine("描画計測");
        SetLogFileOutput(0);
        SetPresentVBlankWait(0);
        SetHardwareRenderingFlag(software ? 0 : 1);
        if (InitializeEngine() != 0 || IsDeviceCreated() == (software ? 1 : 0)) {
            return false;
        }
        up = true;
        road = wanted;
        background = LoadGraphFile("BG.PNG", 0);
        bool loaded = background != -1;
        for (int i = 0; i < kPictures; ++i) {
            sprites[i] = LoadGraphFile(("SP" + std::to_string(i) + ".PNG").c_str(), 0);
            loaded = loaded && sprites[i] != -1;
        }
        capture = CreateScreenGraph(kWidth, kHeight, 0);
        if (!loaded || capture == -1) {
            return false;
        }
        if (rasterise) {
            D3D9.device->CreateOffscreenPlainSurface(kWidth, kHeight, platform::D3DFMT_X8R8G8B8,
                                                     platform::D3DPOOL_SYSTEMMEM, &readBack, nullptr);
        }
        SelectDrawTarget(-2);
        return readBack != nullptr || !rasterise;
    }

    // The draw target's pixels into the system-memory surface.
    void ReadFrame()
    {
        platform::IDirect3DSurface9* target = nullptr;
        D3D9.device->GetRenderTarget(0, &target);
        D3D9.device->GetRenderTargetData(target, readBack);
        target->Release();
    }

    std::vector<std::uint32_t> FramePixels()
    {
        std::vector<std::uint32_t> frame(static_cast<std::size_t>(kWidth) * kHeight);
        if (road == Road::software) {
            MEMIMG const& screen = SoftwarePath.screen;
            for (int y = 0; y < kHeight; ++y) {
                std::memcpy(frame.data() + static_cast<std::size_t>(y) * kWidth,
                            screen.pixels + static_cast<std::ptrdiff_t>(y) * screen.base->pitch, kWidth * 4);
            }
            return frame;
        }
        platform::D3DLOCKED_RECT locked{};
        if (readBack->LockRect(&locked, nullptr, platform::D3DLOCK_READONLY) == platform::D3D_OK) {
            for (int y = 0; y < kHeight; ++y) {
                std::memcpy(frame.data() + static_cast<std::size_t>(y) * kWidth,
                            static_cast<char const*>(locked.pBits) + static_cast<std::ptrdiff_t>(y) * locked.Pitch,
                            kWidth * 4);
            }
            readBack->UnlockRect();
        }
        return frame;
    }
};

Engine* MadeEngine = nullptr;

Engine& TheEngine()
{
    static Engine engine;
    MadeEngine = &engine;
    return engine;
}

int DrawEngineFrame(Engine const& engine) { return DrawRoadFrame(engine.background, engine.sprites, engine.capture); }

void BM_EngineFrame(benchmark::State& state)
{
    Engine& engine = TheEngine();
    if (!engine.Start(Road::rasterising)) {
        state.SkipWithError("no engine on the rasterising device");
        return;
    }
    auto const drawsBefore = platform::TestDirect3D9DrawCounters(D3D9.device).draws;
    for (auto _ : state) {
        DrawEngineFrame(engine);
        FlushVertexBatch();
        engine.ReadFrame();
    }
    MaybeWriteFrame("engine", engine.FramePixels());
    state.counters["draws/frame"] =
        static_cast<double>(platform::TestDirect3D9DrawCounters(D3D9.device).draws - drawsBefore) /
        static_cast<double>(state.iterations());
}

// 10,000 sprites of one picture in one blend mode, then the flush; the
// rasterising device's frame is read back outside the measured time.
void BM_EngineAppendSprites(benchmark::State& state)
{
    bool const rasterise = state.range(0) != 0;
    Engine& engine = TheEngine();
    if (!engine.Start(rasterise ? Road::rasterising : Road::recording)) {
        state.SkipWithError("no engine");
        return;
    }
    vun2test::BenchLayout const& at = Places();
    SetBlendModeParam(0, 0);
    for (auto _ : state) {
        for (int i = 0; i < kAppended; ++i) {
            SDL_Rect const& p = at.sprites[static_cast<std::size_t>(i % kSprites)];
            PutGraph(p.x, p.y, engine.sprites[0], 1);
        }
        FlushVertexBatch();
        if (rasterise) {
            state.PauseTiming();
            engine.ReadFrame();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * kAppended);
}

// The engine's last frame on the software road, for the peer to be compared with.
std::vector<std::uint32_t>& SoftwareFrame()
{
    static std::vector<std::uint32_t> frame;
    return frame;
}

// The frame on the software road: drawn into the memory screen, which is the
// frame itself (nothing to read back); presenting it is not counted.
void BM_EngineSoftwareFrame(benchmark::State& state)
{
    Engine& engine = TheEngine();
    if (!engine.Start(Road::software)) {
        state.SkipWithError("no engine in software mode");
        return;
    }
    if (DrawEngineFrame(engine) != 0) {
        state.SkipWithError("a draw of the frame was refused");
        return;
    }
    for (auto _ : state) {
        DrawEngineFrame(engine);
        benchmark::ClobberMemory();
    }
    SoftwareFrame() = engine.FramePixels();
    MaybeWriteFrame("engine-soft", SoftwareFrame());
}

SDL_Texture* MakeTexture(SDL_Renderer* renderer, std::vector<std::uint32_t> const& pixels, int width, int height,
                         SDL_BlendMode mode)
{
    SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, width, height);
    SDL_UpdateTexture(texture, nullptr, pixels.data(), width * 4);
    SDL_SetTextureBlendMode(texture, mode);
    return texture;
}

// The frame's draws with SDL's renderer, before the capture: the same
// pictures, places, sizes and blends as the engine's (its mode 1 at 128 on a
// picture with alpha is SDL's BLEND with the alpha modulated by 128, its mode
// 2 at 255 SDL's ADD, which scales the source by its alpha as mode 2 does).
void DrawSdlFrame(SDL_Renderer* renderer, SDL_Texture* background, SDL_Texture* const* sprites)
{
    SDL_BlendMode const modes[3] = {SDL_BLENDMODE_BLEND, SDL_BLENDMODE_BLEND, SDL_BLENDMODE_ADD};
    vun2test::BenchLayout const& at = Places();
    SDL_RenderCopy(renderer, background, nullptr, nullptr);
    int blend = -1;
    for (int i = 0; i < kSprites; ++i) {
        if (BlendOf(i) != blend) {
            blend = BlendOf(i);
            for (int p = 0; p < kPictures; ++p) {
                SDL_SetTextureBlendMode(sprites[p], modes[blend]);
                SDL_SetTextureAlphaMod(sprites[p], static_cast<Uint8>(blend == 0 ? 255 : kBlends[blend].param));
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
}

// SDL2's renderer on its OpenGL driver with batching, drawing into a target
// texture of the screen's size.
struct Sdl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* screen = nullptr;
    SDL_Texture* capture = nullptr;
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
        window = SDL_CreateWindow("peer", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        renderer = window != nullptr ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE) : nullptr;
        SDL_RendererInfo info{};
        if (renderer == nullptr || SDL_GetRendererInfo(renderer, &info) != 0 || std::strcmp(info.name, "opengl") != 0) {
            error = std::string("no OpenGL renderer: ") + SDL_GetError();
            return;
        }
        screen = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, kWidth, kHeight);
        capture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, kWidth, kHeight);
        background = Texture(vun2test::BenchBackgroundPixels(kWidth, kHeight), kWidth, kHeight, SDL_BLENDMODE_NONE);
        for (int i = 0; i < kPictures; ++i) {
            sprites[i] = Texture(vun2test::BenchSpritePixels(i, kSide), kSide, kSide, SDL_BLENDMODE_BLEND);
        }
        SDL_SetTextureBlendMode(capture, SDL_BLENDMODE_NONE);
        SDL_SetTextureBlendMode(screen, SDL_BLENDMODE_NONE);
        SDL_SetRenderTarget(renderer, screen);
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
        return MakeTexture(renderer, pixels, width, height, mode);
    }
    bool Up() const { return error.empty(); }
};

Sdl& ThePeer()
{
    static Sdl sdl;
    return sdl;
}

void BM_SdlRendererFrame(benchmark::State& state)
{
    Sdl& sdl = ThePeer();
    if (!sdl.Up()) {
        state.SkipWithError(sdl.error.c_str());
        return;
    }
    std::vector<std::uint32_t> frame(static_cast<std::size_t>(kWidth) * kHeight);
    for (auto _ : state) {
        DrawSdlFrame(sdl.renderer, sdl.background, sdl.sprites);
        SDL_SetRenderTarget(sdl.renderer, sdl.capture);
        SDL_RenderCopy(sdl.renderer, sdl.screen, nullptr, nullptr);
        SDL_SetRenderTarget(sdl.renderer, sdl.screen);
        SDL_RenderReadPixels(sdl.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, frame.data(), kWidth * 4);
    }
    MaybeWriteFrame("sdl", frame);
}

void BM_SdlRendererAppendSprites(benchmark::State& state)
{
    Sdl& sdl = ThePeer();
    if (!sdl.Up()) {
        state.SkipWithError(sdl.error.c_str());
        return;
    }
    vun2test::BenchLayout const& at = Places();
    SDL_SetTextureBlendMode(sdl.sprites[0], SDL_BLENDMODE_BLEND);
    SDL_SetTextureAlphaMod(sdl.sprites[0], 255);
    std::vector<std::uint32_t> frame(static_cast<std::size_t>(kWidth) * kHeight);
    for (auto _ : state) {
        for (int i = 0; i < kAppended; ++i) {
            SDL_RenderCopy(sdl.renderer, sdl.sprites[0], nullptr, &at.sprites[static_cast<std::size_t>(i % kSprites)]);
        }
        SDL_RenderFlush(sdl.renderer);
        state.PauseTiming();
        SDL_RenderReadPixels(sdl.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, frame.data(), kWidth * 4);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kAppended);
}

// SDL2's software renderer drawing into a surface of the memory screen's
// format (32-bit, no alpha), with batching as the OpenGL peer.
struct SdlSoftware {
    SDL_Surface* screen = nullptr;
    SDL_Surface* capture = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* background = nullptr;
    SDL_Texture* sprites[kPictures] = {};
    std::string error;

    SdlSoftware()
    {
        SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
        screen = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_RGB888);
        capture = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_RGB888);
        renderer = screen != nullptr && capture != nullptr ? SDL_CreateSoftwareRenderer(screen) : nullptr;
        if (renderer == nullptr) {
            error = std::string("no software renderer: ") + SDL_GetError();
            return;
        }
        SDL_SetSurfaceBlendMode(screen, SDL_BLENDMODE_NONE);
        background = MakeTexture(renderer, vun2test::BenchBackgroundPixels(kWidth, kHeight), kWidth, kHeight, SDL_BLENDMODE_NONE);
        for (int i = 0; i < kPictures; ++i) {
            sprites[i] = MakeTexture(renderer, vun2test::BenchSpritePixels(i, kSide), kSide, kSide, SDL_BLENDMODE_BLEND);
        }
    }
    ~SdlSoftware()
    {
        if (renderer != nullptr) {
            SDL_DestroyRenderer(renderer);
        }
        SDL_FreeSurface(capture);
        SDL_FreeSurface(screen);
    }
};

// The same frame on SDL's software renderer; the capture is a copy of the
// surface into another of the same format, as the engine copies its memory
// screen into the capture graph's memory image.
void BM_SdlSoftwareFrame(benchmark::State& state)
{
    static SdlSoftware sdl;
    if (!sdl.error.empty()) {
        state.SkipWithError(sdl.error.c_str());
        return;
    }
    for (auto _ : state) {
        DrawSdlFrame(sdl.renderer, sdl.background, sdl.sprites);
        SDL_RenderFlush(sdl.renderer);
        SDL_BlitSurface(sdl.screen, nullptr, sdl.capture, nullptr);
        benchmark::ClobberMemory();
    }
    std::vector<std::uint32_t> frame(static_cast<std::size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        std::memcpy(frame.data() + static_cast<std::size_t>(y) * kWidth,
                    static_cast<char const*>(sdl.screen->pixels) + static_cast<std::ptrdiff_t>(y) * sdl.screen->pitch,
                    kWidth * 4);
    }
    MaybeWriteFrame("sdl-soft", frame);
    // Against the engine's frame: the share of pixels that differ and the largest difference in a channel.
    std::vector<std::uint32_t> const& engine = SoftwareFrame();
    if (engine.size() == frame.size()) {
        int differing = 0;
        int largest = 0;
        for (std::size_t i = 0; i < frame.size(); ++i) {
            int difference = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                int const a = static_cast<int>(engine[i] >> shift & 255);
                int const b = static_cast<int>(frame[i] >> shift & 255);
                difference = std::max(difference, std::abs(a - b));
            }
            differing += difference != 0 ? 1 : 0;
            largest = std::max(largest, difference);
        }
        state.counters["differ%"] = 100.0 * differing / static_cast<double>(frame.size());
        state.counters["largest"] = largest;
    }
}

// The engine's runs first: SDL believes its context current once it has drawn.
BENCHMARK(BM_EngineFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EngineAppendSprites)->ArgName("rasterise")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineSoftwareFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SdlRendererFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SdlRendererAppendSprites)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SdlSoftwareFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return vun2test::RunBenchmarks(argc, argv, [] {
        if (MadeEngine != nullptr) {
            MadeEngine->Stop();
        }
    });
}
