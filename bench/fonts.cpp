// Text: first rasterising of 1,000 distinct kanji into a font's cache, and
// drawing 2,000 cached characters a frame on the software road and on the
// device road, against SDL2_ttf on the same font file and size. Items are characters: compare the
// rates within one run.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <SDL_ttf.h>
#include <stdlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Kernel/Kernel.h"
#include "OvFont.h"
#include "OvGraphics.h"
#include "OvGraphicsCore.h"
#include "OvSystem.h"
#include "Ovkit.h"

using namespace ovkit;

namespace {

// SDL_ttf opens the font by this path, while the engine asks for it by family name in
// Engine::Start. Both must keep naming the same face, and both take Size, or the rates no longer
// compare.
constexpr char FontFile[] = "/usr/share/fonts/truetype/horai-umefont/ume-tgc5.ttf";
constexpr int Size = 16;
// Lines drawn per iteration. At 100 characters a line this gives the 2,000 items that the drawing
// benchmarks count, and at a pitch of 28 the last line starts at y = 19 * 28 = 532, inside the 600
// rows.
constexpr int Lines = 20;

// 1,000 kanji of the first level from 0x889F on, in code page 932.
std::string DistinctKanji()
{
    std::string text;
    int count = 0;
    // Lead 0x88 gives 94 characters (0x9F to 0xFC) and each full lead after it 188, so leads 0x89
    // to 0x8C bring the count to 846 and the last 154 end at 0x8DDA. The result is 2,000 bytes,
    // two for each character.
    for (int lead = 0x88; count < 1000; ++lead) {
        for (int trail = lead == 0x88 ? 0x9F : 0x40; trail <= 0xFC && count < 1000; ++trail) {
            // 0x7F is not a valid trail byte in code page 932, so each full lead has 188
            // characters and not 189.
            if (trail == 0x7F) {
                continue;
            }
            text += static_cast<char>(lead);
            text += static_cast<char>(trail);
            ++count;
        }
    }
    return text;
}

// A line of 100 characters: kana, kanji and Latin letters.
std::string Line()
{
    std::string line;
    std::string const kanji = DistinctKanji();
    // Every third position, from 0 to 99, takes a letter, which makes 34 letters and 66 kanji, or
    // 166 bytes. The kanji come from the first 40 of DistinctKanji, so the line repeats characters
    // and has 66 different ones: 26 letters and 40 kanji.
    for (int i = 0; i < 100; ++i) {
        if (i % 3 == 0) {
            line += static_cast<char>('A' + i % 26);
        } else {
            // The index counts characters, so it is doubled to get the byte offset: i = 41 gives
            // character 1, the two bytes from offset 2.
            line += kanji.substr(static_cast<std::size_t>(i % 40) * 2, 2);
        }
    }
    return line;
}

// The engine, 800 x 600 x 32, with an anti-aliased font: on the software road
// (memory cache) or with the device (texture cache); asking for the other
// road starts the engine again on it.
struct Engine {
    RESOURCE_HANDLE font = -1;
    int road = -1;  // 0 software, 1 device
    // The environment variables are set without overwriting, so values given by the caller win.
    // They stay set for the process, and SDL's own windows in the device benchmarks depend on that
    // too.
    void Start(int device)
    {
        if (road != -1) {
            TerminateEngine();
        }
        ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
        ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        ::setenv("VUN2_ROAD", "device", 0);
        SetLogFileOutput(0);
        SetWindowTitle("fonts bench");
        SetAlwaysRun(1);
        ChangeWindowMode(1);
        SetHardwareRenderingFlag(device);
        SetPresentVBlankWait(0);
        SetScreenMode(800, 600, 32, 60);
        // Start-up counts as good only when the road that came up is the one asked for. Otherwise
        // software figures could be reported under a device benchmark's name.
        if (InitializeEngine() != 0 || IsDeviceCreated() != device) {
            std::abort();
        }
        FONT_CREATE_PARAM param{};
        // Room for all 1,000 characters of DistinctKanji, and well above the 66 different ones of
        // Line.
        param.cacheCharCount = 1000;
        font = CreateFontToHandleWithParam(&param, "Ume Gothic C5", Size, 4, FONT_TYPE_ANTIALIASING, -1, -1, 0, -1, 0);
        if (font == -1) {
            std::abort();
        }
        // Set last, once engine and font both exist. TheEngine compares against it, and the next
        // Start reads it to know that an engine must be terminated first.
        road = device;
    }
};

// One engine serves all benchmarks, so a handle such as engine.font must be read again after a
// change of road. Calls stand outside the timed loops, which keeps a restart out of the figures.
Engine& TheEngine(int device = 0)
{
    static Engine engine;
    if (engine.road != device) {
        engine.Start(device);
    }
    return engine;
}

struct Ttf {
    TTF_Font* font = nullptr;
    Ttf()
    {
        // The order inside the condition matters: the library has to be initialised before the
        // font is opened, and the short circuit skips the opening when that fails.
        if (TTF_Init() != 0 || (font = TTF_OpenFont(FontFile, Size)) == nullptr) {
            std::abort();
        }
    }
};

Ttf& TheTtf()
{
    static Ttf ttf;
    return ttf;
}

void EngineRasterise(benchmark::State& state)
{
    Engine& engine = TheEngine();
    std::string const text = DistinctKanji();
    for (auto _ : state) {
        // Emptying the cache in every iteration keeps this a measure of first rasterising. Without
        // it, later iterations would find the characters already there.
        ResetGlyphCache(engine.font, 0);
        // Nothing is drawn here: the text is only split with the font, so the figure leaves out
        // any blending onto a screen.
        SplitTextIntoChars(-1, text.c_str(), engine.font, nullptr, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

void SdlTtfRasterise(benchmark::State& state)
{
    TTF_Font* font = TheTtf().font;
    std::string const text = platform::Cp932ToUtf8(DistinctKanji().c_str());
    for (auto _ : state) {
        TTF_SetFontSize(font, Size);  // empties SDL_ttf's glyph cache
        // Besides rasterising the glyphs, this allocates one surface for the whole text and
        // composes them into it, and that work is part of the time.
        SDL_Surface* surface = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{255, 255, 255, 255});
        benchmark::DoNotOptimize(surface);
        SDL_FreeSurface(surface);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

void EngineDrawCached(benchmark::State& state)
{
    Engine& engine = TheEngine();
    std::string const line = Line();
    // An untimed first drawing puts the line's characters into the cache, so that the loop
    // measures cached drawing from its first iteration.
    DrawTextWithFont(0, 0, line.c_str(), 0xFFFFFF, engine.font, 0, 0);
    for (auto _ : state) {
        for (int i = 0; i < Lines; ++i) {
            // 0xFFE040 is red 255, green 224, blue 64, the colour the SDL benchmarks use.
            DrawTextWithFont(0, i * 28, line.c_str(), 0xFFE040, engine.font, 0, 0);
        }
    }
    state.SetItemsProcessed(state.iterations() * 100 * Lines);
}

SDL_Surface* Screen()
{
    // Shared by SdlTtfRerender and the software renderer of SdlPrerenderedGlyphs, and kept until
    // the process ends. It has the engine screen's size and depth.
    static SDL_Surface* screen = SDL_CreateRGBSurfaceWithFormat(0, 800, 600, 32, SDL_PIXELFORMAT_ARGB8888);
    return screen;
}

void SdlTtfRerender(benchmark::State& state)
{
    TTF_Font* font = TheTtf().font;
    std::string const line = platform::Cp932ToUtf8(Line().c_str());
    for (auto _ : state) {
        for (int i = 0; i < Lines; ++i) {
            SDL_Surface* surface = TTF_RenderUTF8_Blended(font, line.c_str(), SDL_Color{255, 224, 64, 255});
            // A blit takes only the position from this rectangle and writes the clipped result
            // back into it, so it is made afresh for each line.
            SDL_Rect at{0, i * 28, 0, 0};
            SDL_BlitSurface(surface, nullptr, Screen(), &at);
            SDL_FreeSurface(surface);
        }
    }
    state.SetItemsProcessed(state.iterations() * 100 * Lines);
}

// The code points of a UTF-8 text.
std::vector<Uint32> Codes(std::string const& text)
{
    std::vector<Uint32> codes;
    for (std::size_t i = 0; i < text.size();) {
        unsigned char const c = static_cast<unsigned char>(text[i]);
        // The lead byte alone decides the length and nothing is validated, so the text must be
        // well-formed UTF-8, as a truncated last character would be read past its end.
        int const bytes = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // The mask keeps the lead byte's payload bits. For E4 BA 9C, bytes is 3 and the mask 0x0F,
        // leaving 4; adding six bits from each following byte gives 0x13A and then 0x4E9C.
        Uint32 code = bytes == 1 ? c : c & (0xFF >> (bytes + 1));
        for (int k = 1; k < bytes; ++k) {
            code = code << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        i += static_cast<std::size_t>(bytes);
        codes.push_back(code);
    }
    return codes;
}

// Glyphs rendered once into textures, drawn with SDL's (software) renderer.
void SdlPrerenderedGlyphs(benchmark::State& state)
{
    TTF_Font* font = TheTtf().font;
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(Screen());
    std::string const line = platform::Cp932ToUtf8(Line().c_str());
    std::vector<SDL_Texture*> glyphs;
    std::vector<int> advances;
    // One texture for each position of the line, repeats included, so 100 in all, made before
    // timing starts.
    for (Uint32 const code : Codes(line)) {
        SDL_Surface* surface = TTF_RenderGlyph32_Blended(font, code, SDL_Color{255, 224, 64, 255});
        glyphs.push_back(SDL_CreateTextureFromSurface(renderer, surface));
        // The surface's width serves as the advance, and has to be read before the surface is
        // freed.
        advances.push_back(surface->w);
        SDL_FreeSurface(surface);
    }
    for (auto _ : state) {
        for (int i = 0; i < Lines; ++i) {
            int x = 0;
            for (std::size_t g = 0; g < glyphs.size(); ++g) {
                int w = 0;
                int h = 0;
                SDL_QueryTexture(glyphs[g], nullptr, nullptr, &w, &h);
                SDL_Rect at{x, i * 28, w, h};
                SDL_RenderCopy(renderer, glyphs[g], nullptr, &at);
                x += advances[g];
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * 100 * Lines);
    // Textures go before their renderer, because SDL_DestroyRenderer frees those it still owns and
    // their pointers would then be stale.
    for (SDL_Texture* t : glyphs) {
        SDL_DestroyTexture(t);
    }
    SDL_DestroyRenderer(renderer);
}

// ---------------------------------------------------------------- the device road
// Each iteration is one presented frame of 2,000 characters, drawn by the
// engine from its texture cache, and by SDL's OpenGL renderer (the same Mesa
// as the engine's device) from glyph textures made once or from lines that
// SDL_ttf renders again every frame.

void EngineDrawCachedDevice(benchmark::State& state)
{
    Engine& engine = TheEngine(1);
    std::string const line = Line();
    // Fills the cache of the engine just started or already running on the device road, before the
    // first timed frame.
    DrawTextWithFont(0, 0, line.c_str(), 0xFFFFFF, engine.font, 0, 0);
    for (auto _ : state) {
        ClearDrawScreenRect(nullptr);
        for (int i = 0; i < Lines; ++i) {
            DrawTextWithFont(0, i * 28, line.c_str(), PackColorCode(255, 224, 64), engine.font, 0, 0);
        }
        FlipScreen();
    }
    state.SetItemsProcessed(state.iterations() * 100 * Lines);
}

// SDL's own window and OpenGL renderer, made and dropped by each benchmark.
struct GlRenderer {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    GlRenderer()
    {
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        window = SDL_CreateWindow("peer", 0, 0, 800, 600, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        // Callers test the renderer alone: it stays null when the window could not be made. No
        // vertical sync is requested, matching the engine's SetPresentVBlankWait(0).
        if (window != nullptr) {
            renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
        }
    }
    ~GlRenderer()
    {
        // The renderer draws into the window, so it is destroyed first. SDL counts subsystem
        // starts, so the quit below undoes just the constructor's own.
        if (renderer != nullptr) {
            SDL_DestroyRenderer(renderer);
        }
        if (window != nullptr) {
            SDL_DestroyWindow(window);
        }
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

void SdlTtfRerenderDevice(benchmark::State& state)
{
    // Called for its side effect: Start sets the video driver and software GL variables that SDL's
    // window and renderer then run under, even when this benchmark is selected alone.
    TheEngine(1);
    GlRenderer gl;
    if (gl.renderer == nullptr) {
        state.SkipWithError("no OpenGL renderer");
        return;
    }
    TTF_Font* font = TheTtf().font;
    std::string const line = platform::Cp932ToUtf8(Line().c_str());
    for (auto _ : state) {
        SDL_RenderClear(gl.renderer);
        for (int i = 0; i < Lines; ++i) {
            SDL_Surface* surface = TTF_RenderUTF8_Blended(font, line.c_str(), SDL_Color{255, 224, 64, 255});
            SDL_Texture* texture = SDL_CreateTextureFromSurface(gl.renderer, surface);
            SDL_Rect at{0, i * 28, surface->w, surface->h};
            SDL_RenderCopy(gl.renderer, texture, nullptr, &at);
            // Creating, uploading and destroying a texture for each line is part of what is
            // measured. SDL carries out draws still queued with a texture before destroying it, so
            // this may come before the present.
            SDL_DestroyTexture(texture);
            SDL_FreeSurface(surface);
        }
        SDL_RenderPresent(gl.renderer);
    }
    state.SetItemsProcessed(state.iterations() * 100 * Lines);
}

void SdlGlyphTexturesDevice(benchmark::State& state)
{
    TheEngine(1);
    GlRenderer gl;
    if (gl.renderer == nullptr) {
        state.SkipWithError("no OpenGL renderer");
        return;
    }
    TTF_Font* font = TheTtf().font;
    std::string const line = platform::Cp932ToUtf8(Line().c_str());
    std::vector<SDL_Texture*> glyphs;
    std::vector<SDL_Rect> sizes;
    for (Uint32 const code : Codes(line)) {
        SDL_Surface* surface = TTF_RenderGlyph32_Blended(font, code, SDL_Color{255, 224, 64, 255});
        glyphs.push_back(SDL_CreateTextureFromSurface(gl.renderer, surface));
        // Sizes are kept from the surfaces, so the timed loop need not query the textures.
        sizes.push_back(SDL_Rect{0, 0, surface->w, surface->h});
        SDL_FreeSurface(surface);
    }
    for (auto _ : state) {
        SDL_RenderClear(gl.renderer);
        for (int i = 0; i < Lines; ++i) {
            int x = 0;
            for (std::size_t g = 0; g < glyphs.size(); ++g) {
                SDL_Rect const at{x, i * 28, sizes[g].w, sizes[g].h};
                SDL_RenderCopy(gl.renderer, glyphs[g], nullptr, &at);
                x += sizes[g].w;
            }
        }
        SDL_RenderPresent(gl.renderer);
    }
    state.SetItemsProcessed(state.iterations() * 100 * Lines);
    // Runs before the destructor of gl, which takes the renderer down at the end of the function.
    for (SDL_Texture* t : glyphs) {
        SDL_DestroyTexture(t);
    }
}

}  // namespace

// The software road's benchmarks are registered ahead of the device road's, so a full run in this
// order restarts the engine once.
BENCHMARK(EngineRasterise)->Unit(benchmark::kMillisecond);
BENCHMARK(SdlTtfRasterise)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineDrawCached)->Unit(benchmark::kMillisecond);
BENCHMARK(SdlTtfRerender)->Unit(benchmark::kMillisecond);
BENCHMARK(SdlPrerenderedGlyphs)->Unit(benchmark::kMillisecond);
// Wall time is used for the device road because the rasteriser may work on threads of its own,
// which the main thread's CPU time would miss.
BENCHMARK(EngineDrawCachedDevice)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SdlTtfRerenderDevice)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SdlGlyphTexturesDevice)->Unit(benchmark::kMillisecond)->UseRealTime();
