// The software renderer's stretched and rotated blits, fills and a game-like
// frame against pixman and SDL2 on 800 x 600 pictures, 32-bit. Items are
// destination pixels: compare the rates within one run. Alpha pictures have
// their alpha spread over the whole range.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <pixman.h>

#include <cmath>
#include <cstring>
#include <random>

#include "OvMemImg.h"

using namespace ovkit;

namespace {

// Runs the same drawing jobs through the software renderer and its peers on one shared set of
// random pictures, so that the rates of one run can be compared. The Ov_ benchmarks first set the
// renderer's global drawing state with Prepare; the peers wrap the same pixel memory in their own
// image types and copy nothing. The destination is shared too and keeps what earlier benchmarks
// drew. Sources are half its size for stretching and rotating, full size for the background and 96
// x 96 for the sprites.
constexpr int W = 800;
constexpr int H = 600;

// Five 32-bit pictures, of which alphaSmall and sprite carry alpha. The blend tables are built
// along with them, and the fixed seed gives the same pixels in each run.
struct Pictures {
    MEMIMG dest{}, big{}, small{}, alphaSmall{}, sprite{};
    Pictures()
    {
        BuildMemImgBlendTables();
        CreateMemImg(&dest, W, H, -1, 0, 1, 0, 0, 0, nullptr);
        CreateMemImg(&big, W, H, -1, 0, 1, 0, 0, 0, nullptr);
        CreateMemImg(&small, W / 2, H / 2, -1, 0, 1, 0, 0, 0, nullptr);
        CreateMemImg(&alphaSmall, W / 2, H / 2, -1, 0, 1, 0, 1, 0, nullptr);
        CreateMemImg(&sprite, 96, 96, -1, 0, 1, 0, 1, 0, nullptr);
        std::mt19937 rng(7);
        for (MEMIMG* m : {&dest, &big, &small, &alphaSmall, &sprite}) {
            bool alpha = m->base->alphaFlag != 0;
            for (int y = 0; y < m->height; ++y) {
                for (int x = 0; x < m->width; ++x) {
                    std::uint32_t v = rng();
                    if (!alpha) {
                        // Clears the top byte of pictures without alpha. The others keep all 32
                        // random bits, which spreads their alpha over 0 to 255.
                        v &= 0xFFFFFF;
                    }
                    // Rows are found by the pitch, in bytes, and not by width * 4, so padding at
                    // the end of a row does no harm.
                    std::memcpy(m->pixels + y * m->base->pitch + x * 4, &v, 4);
                }
            }
        }
    }
};

Pictures& Pics()
{
    static Pictures p;
    return p;
}

// Sets the whole drawing state, because it is global to the renderer and would otherwise carry
// over from the benchmark before. The area's right and bottom edges are exclusive, so 0, 0, 800,
// 600 is the full destination.
void Prepare(int mode, int param)
{
    platform::RECT area{0, 0, W, H};
    SetMemImgDrawArea(&area);
    SetMemImgDrawBlendMode(mode, param);
    SetMemImgDrawBright(0xFFFFFF);
    SetMemImgMMXFlag(1);
}

// The pixman image points at the picture's own pixels, so the picture must outlive it, and
// dropping the image leaves the pixels alone. Without alpha the x8r8g8b8 format makes pixman
// ignore the top byte and take the pixel as opaque. The stride is in bytes here.
pixman_image_t* Wrap(MEMIMG& m, bool alpha)
{
    return pixman_image_create_bits(alpha ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8, m.width, m.height,
                                    reinterpret_cast<std::uint32_t*>(m.pixels), m.base->pitch);
}

// ---- stretched: the source onto the whole destination ----

void Ov_Stretch(benchmark::State& state, MEMIMG* source, int mode, int param = 255)
{
    Prepare(mode, param);
    platform::RECT r{0, 0, W, H};
    for (auto _ : state) {
        MemImageStretchBlit(&Pics().dest, source, &r, 0, nullptr);
        benchmark::ClobberMemory();
    }
    // 800 x 600 = 480,000 pixels per iteration.
    state.SetItemsProcessed(state.iterations() * W * H);
}

void Pixman_Scaled(benchmark::State& state, MEMIMG* source, pixman_op_t op, int maskAlpha = -1)
{
    pixman_image_t* d = Wrap(Pics().dest, false);
    pixman_image_t* s = Wrap(*source, source->base->alphaFlag != 0);
    pixman_image_t* mask = nullptr;
    if (maskAlpha >= 0) {
        // pixman colours have 16 bits per channel, and 257 maps the byte range exactly onto them:
        // 255 becomes 65535 and 128 becomes 32896. The default of -1 means no mask at all.
        pixman_color_t c{0, 0, 0, static_cast<std::uint16_t>(maskAlpha * 257)};
        mask = pixman_image_create_solid_fill(&c);
    }
    pixman_transform_t t;
    // pixman maps destination to source, so the factor is the inverse of the enlargement: 400 /
    // 800 = 0.5 for a picture drawn twice as large.
    pixman_transform_init_scale(&t, pixman_double_to_fixed(double(source->width) / W),
                                pixman_double_to_fixed(double(source->height) / H));
    pixman_image_set_transform(s, &t);
    pixman_image_set_filter(s, PIXMAN_FILTER_NEAREST, nullptr, 0);
    for (auto _ : state) {
        pixman_image_composite32(op, s, mask, d, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * W * H);
    if (mask != nullptr) {
        pixman_image_unref(mask);
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
}

void Sdl_Scaled(benchmark::State& state, MEMIMG* source)
{
    // Both surfaces borrow the pictures' pixels; SDL_FreeSurface below frees just the surface.
    SDL_Surface* d = SDL_CreateRGBSurfaceWithFormatFrom(Pics().dest.pixels, W, H, 32, Pics().dest.base->pitch,
                                                        SDL_PIXELFORMAT_XRGB8888);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(source->pixels, source->width, source->height, 32,
                                                        source->base->pitch, SDL_PIXELFORMAT_XRGB8888);
    // Blending is off, so this is a plain scaled copy.
    SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
    for (auto _ : state) {
        // Set up in each iteration, because SDL_BlitScaled writes the clipped rectangle back into
        // it.
        SDL_Rect dr{0, 0, W, H};
        SDL_BlitScaled(s, nullptr, d, &dr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * W * H);
    SDL_FreeSurface(s);
    SDL_FreeSurface(d);
}

void Ov_StretchUp(benchmark::State& s) { Ov_Stretch(s, &Pics().small, 0); }
void Pixman_ScaledSrcUp(benchmark::State& s) { Pixman_Scaled(s, &Pics().small, PIXMAN_OP_SRC); }
void Sdl_BlitScaledUp(benchmark::State& s) { Sdl_Scaled(s, &Pics().small); }
void Ov_StretchAlphaUp(benchmark::State& s) { Ov_Stretch(s, &Pics().alphaSmall, 0); }
void Pixman_ScaledOverUp(benchmark::State& s) { Pixman_Scaled(s, &Pics().alphaSmall, PIXMAN_OP_OVER); }

// The other modes, twice up: arguments mode, parameter, alpha source (1) or
// not (0). Their nearest peers: mode 1 at 128 is OVER through a solid mask of
// 128, mode 2 at 255 of an alpha source is ADD, mode 4 is MULTIPLY.
void Ov_StretchModeUp(benchmark::State& s)
{
    Ov_Stretch(s, s.range(2) != 0 ? &Pics().alphaSmall : &Pics().small, static_cast<int>(s.range(0)),
               static_cast<int>(s.range(1)));
}
// A mask of 128 over an opaque source mixes about half of it with the destination (128 / 255).
void Pixman_ScaledHalfUp(benchmark::State& s) { Pixman_Scaled(s, &Pics().small, PIXMAN_OP_OVER, 128); }
void Pixman_ScaledAddUp(benchmark::State& s) { Pixman_Scaled(s, &Pics().alphaSmall, PIXMAN_OP_ADD); }
void Pixman_ScaledMultiplyUp(benchmark::State& s) { Pixman_Scaled(s, &Pics().small, PIXMAN_OP_MULTIPLY); }

// ---- rotated: the half-size alpha picture turned by 30 degrees at 1.5x ----

void Ov_Rotate(benchmark::State& state)
{
    Prepare(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        // 0.5235988 is 30 degrees in radians, and the picture is centred on the middle of the
        // destination.
        MemImageRotateBlit(&Pics().dest, &Pics().alphaSmall, W / 2, H / 2, 0.5235988f, 1.5f, 0, 0, nullptr);
        benchmark::ClobberMemory();
    }
    // The whole destination is counted, although the 400 x 300 source at 1.5x has an area of just
    // 600 x 450 = 270,000 pixels. Pixman_Rotate counts the same way, so the rates stay comparable.
    state.SetItemsProcessed(state.iterations() * W * H);
}

void Pixman_Rotate(benchmark::State& state, pixman_filter_t filter, pixman_op_t op = PIXMAN_OP_OVER)
{
    pixman_image_t* d = Wrap(Pics().dest, false);
    pixman_image_t* s = Wrap(Pics().alphaSmall, true);
    // Destination to source: move the centre to the origin, turn back, shrink,
    // move to the source's centre.
    pixman_f_transform_t f;
    // Each call adds its step after the earlier ones, so the order is part of the result. The
    // destination's centre (400, 300) goes to (0, 0), stays there through the turn and the
    // scaling, and ends at (200, 150), the centre of the 400 x 300 source. A point 150 pixels from
    // the centre lands 100 source pixels from it.
    pixman_f_transform_init_translate(&f, -W / 2.0, -H / 2.0);
    pixman_f_transform_rotate(&f, nullptr, std::cos(-0.5235988), std::sin(-0.5235988));
    pixman_f_transform_scale(&f, nullptr, 1 / 1.5, 1 / 1.5);
    pixman_f_transform_translate(&f, nullptr, W / 4.0, H / 4.0);
    pixman_transform_t t;
    // The steps are combined in floating point and turned into pixman's 16.16 fixed point once, so
    // rounding doesn't build up between them.
    pixman_transform_from_pixman_f_transform(&t, &f);
    pixman_image_set_transform(s, &t);
    pixman_image_set_filter(s, filter, nullptr, 0);
    // Samples outside the source are transparent, so OVER and ADD leave the destination beyond the
    // picture's edges as it was.
    pixman_image_set_repeat(s, PIXMAN_REPEAT_NONE);
    for (auto _ : state) {
        pixman_image_composite32(op, s, nullptr, d, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * W * H);
    pixman_image_unref(s);
    pixman_image_unref(d);
}

void Pixman_RotateNearest(benchmark::State& s) { Pixman_Rotate(s, PIXMAN_FILTER_NEAREST); }
void Pixman_RotateBilinear(benchmark::State& s) { Pixman_Rotate(s, PIXMAN_FILTER_BILINEAR); }
void Pixman_RotateAddNearest(benchmark::State& s) { Pixman_Rotate(s, PIXMAN_FILTER_NEAREST, PIXMAN_OP_ADD); }

// ---- fill ----

void Ov_Fill(benchmark::State& state)
{
    Prepare(0, 255);
    for (auto _ : state) {
        MemImageFillRect(&Pics().dest, nullptr, 0x336699);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * W * H);
}

void Pixman_Fill(benchmark::State& state)
{
    MEMIMG& d = Pics().dest;
    for (auto _ : state) {
        // pixman_fill takes its stride in 32-bit words, unlike the image constructor in Wrap,
        // hence the division by 4.
        pixman_fill(reinterpret_cast<std::uint32_t*>(d.pixels), d.base->pitch / 4, 32, 0, 0, W, H, 0x336699);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * W * H);
}

// ---- a game-like frame: background, 300 alpha sprites, 20 turned and 20
// scaled pictures, 40 boxes and their frames ----

void Ov_Frame(benchmark::State& state)
{
    Pictures& p = Pics();
    std::mt19937 rng(3);
    struct Sprite {
        int x, y;
    };
    std::vector<Sprite> sprites(300);
    for (auto& s : sprites) {
        // x stays within 0 to 703 and y within 0 to 503, so a 96-pixel sprite lies wholly inside
        // the frame and none is clipped.
        s = {int(rng() % (W - 96)), int(rng() % (H - 96))};
    }
    for (auto _ : state) {
        // Needed in each iteration: the frame ends in mode 1 at 128, which would otherwise apply
        // to the next background.
        Prepare(0, 255);
        MemImageBlit(&p.dest, &p.big, 0, 0, 0, nullptr);
        SetMemImgDrawBlendMode(1, 255);
        for (auto const& s : sprites) {
            MemImageBlit(&p.dest, &p.sprite, s.x, s.y, 1, nullptr);
        }
        for (int i = 0; i < 20; ++i) {
            // Centres run from x = 100 to 670 and angles from 0 to 1.9 radians in steps of 0.1, so
            // the turned pictures overlap and no two share an angle.
            MemImageRotateBlit(&p.dest, &p.sprite, 100 + 30 * i, 300, 0.1f * float(i), 1.2f, 1, 0, nullptr);
            platform::RECT r{30 * i, 20, 30 * i + 64, 20 + 64};
            MemImageStretchBlit(&p.dest, &p.sprite, &r, 1, nullptr);
        }
        // Applies to the boxes and their frames alike.
        SetMemImgDrawBlendMode(1, 128);
        for (int i = 0; i < 40; ++i) {
            // Boxes of 120 x 80 just 10 pixels apart, so most of their area is blended over
            // earlier boxes.
            platform::RECT r{10 * i, 500, 10 * i + 120, 580};
            MemImageFillRect(&p.dest, &r, 0x202040);
            // The rectangle's right and bottom are exclusive, so the frame runs along right - 1
            // and bottom - 1 to stay on the box's own last column and row.
            DrawMemImgLine(&p.dest, r.left, r.top, r.right - 1, r.top, 0xFFFFFF);
            DrawMemImgLine(&p.dest, r.right - 1, r.top, r.right - 1, r.bottom - 1, 0xFFFFFF);
            DrawMemImgLine(&p.dest, r.right - 1, r.bottom - 1, r.left, r.bottom - 1, 0xFFFFFF);
            DrawMemImgLine(&p.dest, r.left, r.bottom - 1, r.left, r.top, 0xFFFFFF);
        }
        benchmark::ClobberMemory();
    }
    // Items are frames here, not pixels.
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(Ov_StretchUp);
BENCHMARK(Pixman_ScaledSrcUp);
BENCHMARK(Sdl_BlitScaledUp);
BENCHMARK(Ov_StretchAlphaUp);
BENCHMARK(Pixman_ScaledOverUp);
BENCHMARK(Ov_StretchModeUp)
    ->ArgNames({"mode", "p", "alpha"})
    ->Args({1, 128, 0})
    ->Args({1, 128, 1})
    ->Args({2, 255, 1})
    ->Args({2, 128, 0})
    ->Args({3, 255, 0})
    ->Args({3, 128, 1})
    ->Args({4, 255, 0})
    ->Args({10, 128, 0})
    ->Args({11, 128, 1});
BENCHMARK(Pixman_ScaledHalfUp);
BENCHMARK(Pixman_ScaledAddUp);
BENCHMARK(Pixman_ScaledMultiplyUp);
// Arguments: mode, parameter.
BENCHMARK(Ov_Rotate)->ArgNames({"mode", "p"})->Args({0, 255})->Args({1, 128})->Args({2, 255})->Args({4, 255});
BENCHMARK(Pixman_RotateNearest);
BENCHMARK(Pixman_RotateBilinear);
BENCHMARK(Pixman_RotateAddNearest);
BENCHMARK(Ov_Fill);
BENCHMARK(Pixman_Fill);
BENCHMARK(Ov_Frame)->Unit(benchmark::kMillisecond);
