// The software renderer's unscaled blit against memcpy, pixman and SDL2 on
// 800 x 600 pictures. Items are pixels: compare the rates within one run.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <pixman.h>

#include <cstring>
#include <random>
#include <vector>

#include "OvMemImg.h"

using namespace ovkit;

namespace {

// Each picture, wrapper and blit uses this one size, and the item counts are W * H, so one pass is
// 480,000 items in every benchmark here and the rates compare directly.
constexpr int W = 800;
constexpr int H = 600;

// The seven pictures all benchmarks share: four of 32 bits a pixel and three of 16, each created
// empty and then filled pixel by pixel. The key given to CreateMemImg for keyed and keyed16 must
// be the value written into their holes below, or the holes would be drawn as plain colour.
struct Pictures {
    MEMIMG dest{}, opaque{}, keyed{}, alpha{}, dest16{}, opaque16{}, keyed16{};
    Pictures()
    {
        BuildMemImgBlendTables();
        CreateMemImg(&dest, W, H, -1, 0, 1, 0, 0, 0, nullptr);
        CreateMemImg(&opaque, W, H, -1, 0, 1, 0, 0, 0, nullptr);
        CreateMemImg(&keyed, W, H, -1, 0xFF00FF, 1, 0, 0, 0, nullptr);
        CreateMemImg(&alpha, W, H, -1, 0, 1, 0, 1, 0, nullptr);
        CreateMemImg(&dest16, W, H, -1, 0, 0, 0, 0, 0, nullptr);
        CreateMemImg(&opaque16, W, H, -1, 0, 0, 0, 0, 0, nullptr);
        CreateMemImg(&keyed16, W, H, -1, 0xF81F, 0, 0, 0, 0, nullptr);
        // A fixed seed gives the same pixels in every run. The number of draws per pixel varies
        // with the alpha branch, so changing that branch changes all the later pixels too.
        std::mt19937 rng(1);
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                std::uint32_t v = rng() & 0xFFFFFF;
                // Blocks of 16 x 16 make diagonal bands: on row 0, x = 0 to 15 is a hole, 16 to 47
                // is not, and 48 starts the next hole. A row so alternates 16 skipped pixels with
                // 32 drawn ones.
                bool hole = ((x / 16) + (y / 16)) % 3 == 0;  // a third transparent, in blocks
                // Alpha mixes the three cases a blend can meet. On row 0, x = 5 is a hole (0), x =
                // 20 lies in a solid 32-pixel column (255), and x = 40 takes a random value from 0
                // to 255.
                std::uint32_t a = hole ? 0 : ((x / 32) % 4 == 0 ? 255 : (rng() & 255));
                put32(dest, x, y, rng());
                put32(opaque, x, y, v);
                put32(keyed, x, y, hole ? 0xFF00FF : v);
                put32(alpha, x, y, a << 24 | v);
                put16(dest16, x, y, rng() & 0xFFFF);
                put16(opaque16, x, y, v & 0xFFFF);
                put16(keyed16, x, y, hole ? 0xF81F : (v & 0xFFFF) ^ (v == 0xF81F));
            }
        }
    }
    // Rows are stepped by the pitch in bytes, not by the width, and memcpy writes the pixel
    // without casting the byte pointer to a wider type.
    static void put32(MEMIMG& m, int x, int y, std::uint32_t v) { std::memcpy(m.pixels + y * m.base->pitch + x * 4, &v, 4); }
    static void put16(MEMIMG& m, int x, int y, std::uint32_t v)
    {
        std::uint16_t w = static_cast<std::uint16_t>(v);
        std::memcpy(m.pixels + y * m.base->pitch + x * 2, &w, 2);
    }
};

// Built on the first call, which comes before any timed loop, and then kept. The destinations are
// never refilled, so each pass blends over the result of the one before, and each benchmark over
// what the last one left.
Pictures& Pics()
{
    static Pictures p;
    return p;
}

// These settings belong to the renderer and not to a picture, so they outlast a benchmark. Each
// run sets them all again so as not to inherit the mode of the one before.
void Prepare(int mode, int param)
{
    platform::RECT area{0, 0, W, H};
    SetMemImgDrawArea(&area);
    SetMemImgDrawBlendMode(mode, param);
    SetMemImgDrawBright(0xFFFFFF);
    SetMemImgMMXFlag(1);
}

// Times MemImageBlit alone, as the settings are made before the loop. The callers pass flag 1 with
// the keyed and alpha sources and 0 with the opaque ones.
void Blit(benchmark::State& state, MEMIMG* dest, MEMIMG* source, int mode, int param, int flag)
{
    Prepare(mode, param);
    for (auto _ : state) {
        MemImageBlit(dest, source, 0, 0, flag, nullptr);
        // Makes the compiler take the written pixels as read, so that no pass can be dropped or
        // merged with the next.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * W * H);
}

// ---- ours ----
void Ov_Copy(benchmark::State& s) { Blit(s, &Pics().dest, &Pics().opaque, 0, 255, 0); }
void Ov_ColourKey(benchmark::State& s) { Blit(s, &Pics().dest, &Pics().keyed, 0, 255, 1); }
void Ov_AlphaSource(benchmark::State& s) { Blit(s, &Pics().dest, &Pics().alpha, 1, 255, 1); }
// The 100 is matched by the mask of 100 in Pixman_OverSolidMask; change both together.
void Ov_AlphaConst(benchmark::State& s) { Blit(s, &Pics().dest, &Pics().opaque, 1, 100, 0); }
void Ov_Add255(benchmark::State& s) { Blit(s, &Pics().dest, &Pics().opaque, 2, 255, 0); }
void Ov_Multiply(benchmark::State& s) { Blit(s, &Pics().dest, &Pics().opaque, 4, 255, 0); }
void Ov565_Copy(benchmark::State& s) { Blit(s, &Pics().dest16, &Pics().opaque16, 0, 255, 0); }
void Ov565_ColourKey(benchmark::State& s) { Blit(s, &Pics().dest16, &Pics().keyed16, 0, 255, 1); }
void Ov565_AlphaConst(benchmark::State& s) { Blit(s, &Pics().dest16, &Pics().opaque16, 1, 100, 0); }
void Ov565_Add255(benchmark::State& s) { Blit(s, &Pics().dest16, &Pics().opaque16, 2, 255, 0); }

// ---- memcpy ----
void Peer_Memcpy(benchmark::State& state)
{
    MEMIMG& d = Pics().dest;
    MEMIMG& s = Pics().opaque;
    for (auto _ : state) {
        for (int y = 0; y < H; ++y) {
            // Copied row by row, since a pitch may be wider than the 3,200 bytes of pixels in a
            // row.
            std::memcpy(d.pixels + y * d.base->pitch, s.pixels + y * s.base->pitch, W * 4);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * W * H);
}

// ---- pixman ----
pixman_image_t* Wrap(MEMIMG& m, pixman_format_code_t format)
{
    // The image only borrows the pixels: releasing it leaves the MEMIMG intact. pixman takes the
    // stride in bytes here and needs it to be a multiple of four.
    return pixman_image_create_bits(format, W, H, reinterpret_cast<std::uint32_t*>(m.pixels), m.base->pitch);
}

// Composites source over dest with op, through a uniform mask when maskAlpha is 0 to 255, or with
// no mask when it is negative.
void Pixman(benchmark::State& state, pixman_op_t op, MEMIMG& dest, MEMIMG& source, pixman_format_code_t df,
            pixman_format_code_t sf, int maskAlpha)
{
    pixman_image_t* d = Wrap(dest, df);
    pixman_image_t* s = Wrap(source, sf);
    pixman_image_t* mask = nullptr;
    if (maskAlpha >= 0) {
        // pixman colours have 16 bits a channel, and 257 spreads a byte over the whole range: 255
        // becomes 65535 and 100 becomes 25700. Only the mask's alpha counts, so its colours stay
        // 0.
        pixman_color_t c{0, 0, 0, static_cast<std::uint16_t>(maskAlpha * 257)};
        mask = pixman_image_create_solid_fill(&c);
    }
    for (auto _ : state) {
        pixman_image_composite32(op, s, mask, d, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * W * H);
    if (mask) {
        pixman_image_unref(mask);
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
}

void Pixman_Src(benchmark::State& s) { Pixman(s, PIXMAN_OP_SRC, Pics().dest, Pics().opaque, PIXMAN_x8r8g8b8, PIXMAN_x8r8g8b8, -1); }
void Pixman_Over(benchmark::State& s) { Pixman(s, PIXMAN_OP_OVER, Pics().dest, Pics().alpha, PIXMAN_x8r8g8b8, PIXMAN_a8r8g8b8, -1); }
void Pixman_OverSolidMask(benchmark::State& s) { Pixman(s, PIXMAN_OP_OVER, Pics().dest, Pics().opaque, PIXMAN_x8r8g8b8, PIXMAN_x8r8g8b8, 100); }
void Pixman_Add(benchmark::State& s) { Pixman(s, PIXMAN_OP_ADD, Pics().dest, Pics().opaque, PIXMAN_x8r8g8b8, PIXMAN_x8r8g8b8, -1); }
// Like for like: on a8r8g8b8 pixman adds all four bytes with saturation, as
// mode 2 at 255 does with the MMX flag.
void Pixman_AddA8(benchmark::State& s) { Pixman(s, PIXMAN_OP_ADD, Pics().dest, Pics().opaque, PIXMAN_a8r8g8b8, PIXMAN_a8r8g8b8, -1); }
void Pixman565_Src(benchmark::State& s) { Pixman(s, PIXMAN_OP_SRC, Pics().dest16, Pics().opaque16, PIXMAN_r5g6b5, PIXMAN_r5g6b5, -1); }
void Pixman565_OverSolidMask(benchmark::State& s) { Pixman(s, PIXMAN_OP_OVER, Pics().dest16, Pics().opaque16, PIXMAN_r5g6b5, PIXMAN_r5g6b5, 100); }
void Pixman565_Add(benchmark::State& s) { Pixman(s, PIXMAN_OP_ADD, Pics().dest16, Pics().opaque16, PIXMAN_r5g6b5, PIXMAN_r5g6b5, -1); }

// ---- SDL2 ----
SDL_Surface* Surface(MEMIMG& m, bool alpha)
{
    // SDL also borrows the pixels, so SDL_FreeSurface frees only the surface. The format decides
    // whether the top byte is read as alpha or ignored.
    return SDL_CreateRGBSurfaceWithFormatFrom(m.pixels, W, H, 32, m.base->pitch,
                                              alpha ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_XRGB8888);
}

void Sdl(benchmark::State& state, MEMIMG& source, bool alpha, SDL_BlendMode blend, bool key)
{
    SDL_Surface* d = Surface(Pics().dest, false);
    SDL_Surface* s = Surface(source, alpha);
    // Set explicitly even for a plain copy, because SDL gives a surface with an alpha channel
    // blending by default.
    SDL_SetSurfaceBlendMode(s, blend);
    if (key) {
        SDL_SetColorKey(s, SDL_TRUE, 0xFF00FF);
    }
    SDL_Rect r{0, 0, W, H};
    for (auto _ : state) {
        // SDL_BlitSurface writes the clipped rectangle back into its destination argument, so each
        // pass hands it a fresh copy.
        SDL_Rect dr = r;
        SDL_BlitSurface(s, &r, d, &dr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * W * H);
    SDL_FreeSurface(s);
    SDL_FreeSurface(d);
}

void Sdl_Copy(benchmark::State& s) { Sdl(s, Pics().opaque, false, SDL_BLENDMODE_NONE, false); }
void Sdl_ColourKey(benchmark::State& s) { Sdl(s, Pics().keyed, false, SDL_BLENDMODE_NONE, true); }
void Sdl_Blend(benchmark::State& s) { Sdl(s, Pics().alpha, true, SDL_BLENDMODE_BLEND, false); }
void Sdl_Modulate(benchmark::State& s) { Sdl(s, Pics().opaque, false, SDL_BLENDMODE_MOD, false); }

}  // namespace

// Benchmarks run in the order they are registered, so each operation of the renderer stands next
// to its peers in the output.
BENCHMARK(Peer_Memcpy);
BENCHMARK(Ov_Copy);
BENCHMARK(Pixman_Src);
BENCHMARK(Sdl_Copy);
BENCHMARK(Ov_ColourKey);
BENCHMARK(Sdl_ColourKey);
BENCHMARK(Ov_AlphaSource);
BENCHMARK(Sdl_Blend);
BENCHMARK(Pixman_Over);
BENCHMARK(Ov_AlphaConst);
BENCHMARK(Pixman_OverSolidMask);
BENCHMARK(Ov_Add255);
BENCHMARK(Pixman_Add);
BENCHMARK(Pixman_AddA8);
BENCHMARK(Ov_Multiply);
BENCHMARK(Sdl_Modulate);
BENCHMARK(Ov565_Copy);
BENCHMARK(Pixman565_Src);
BENCHMARK(Ov565_ColourKey);
BENCHMARK(Ov565_AlphaConst);
BENCHMARK(Pixman565_OverSolidMask);
BENCHMARK(Ov565_Add255);
BENCHMARK(Pixman565_Add);
