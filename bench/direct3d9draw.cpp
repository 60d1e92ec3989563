// A frame of 2,000 textured 64 x 64 quads in four blend modes at 800 x 600:
// the Direct3D 9 stand-in (DrawPrimitiveUP in batches of the engine's size,
// 384 quads of FVF 0x144 vertices) against SDL2's own renderer on its OpenGL
// driver drawing the same quads. Both read the frame back once, so the frame
// is finished inside the measured time. Also the cost of a blend change that
// splits draws.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstring>
#include <vector>

#include "Direct3D9/Direct3D9.h"
#include "Direct3D9/Direct3D9TestHooks.h"
#include "Window/Window.h"
#include "BenchWindow.h"
#include "HeadlessGraphics.h"

using namespace platform;

namespace {

// Two roads draw the same seeded quads with the same texels, 500 in each of four blend modes, and
// a third benchmark times single draws. On the Direct3D road D3DSetup makes the device, texture
// and fixed state once, then each frame sets a mode, gathers quads into a vertex list and submits
// it in batches. The SDL road hands over one quad per call and leaves the batching to the
// renderer. The mode tables of both roads must keep the same order, since the mode's index also
// chooses which quads it draws.
constexpr int kWidth = 800, kHeight = 600, kQuads = 2000, kBatch = 384, kSide = 64;

// The field order must follow the FVF, and sizeof(Vertex) is passed as the stride, so a field
// added here would break the draws.
struct Vertex {  // FVF 0x144: XYZRHW, diffuse, one coordinate set (28 bytes)
    float x, y, z, rhw;
    D3DCOLOR diffuse;
    float u, v;
};

HWND Window() { return vun2test::BenchWindow(); }

// Quad positions shared by both roads.
std::vector<SDL_FPoint> Positions()
{
    std::vector<SDL_FPoint> at;
    // The fixed seed makes each call return the same list, which is what lets the two roads draw
    // the same picture.
    unsigned seed = 7;
    for (int i = 0; i < kQuads; ++i) {
        seed = seed * 1103515245u + 12345u;
        // The shift drops the generator's low bits, which repeat after short periods. The
        // remainder keeps the quad wholly on screen: x is at most 735 and y at most 535.
        float x = static_cast<float>((seed >> 8) % (kWidth - kSide));
        seed = seed * 1103515245u + 12345u;
        float y = static_cast<float>((seed >> 8) % (kHeight - kSide));
        at.push_back({x, y});
    }
    return at;
}

std::vector<std::uint32_t> Texels()
{
    std::vector<std::uint32_t> texels(kSide * kSide);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            // Alpha and red rise together with x, so the blends meet many alpha values. At x = 16,
            // y = 32 the texel is 0x40408080.
            texels[static_cast<std::size_t>(y * kSide + x)] =
                (static_cast<std::uint32_t>(x * 4) << 24) | (static_cast<std::uint32_t>(x * 4) << 16) | (static_cast<std::uint32_t>(y * 4) << 8) | 0x80;
        }
    }
    return texels;
}

struct Mode {
    DWORD src, dest, op;
};
// In order: alpha blending, adding, subtracting the source from the target, and multiplying the
// target by the source colour.
constexpr Mode kModes[4] = {{D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD},
                            {D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_ADD},
                            {D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT},
                            {D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, D3DBLENDOP_ADD}};

// Make is called once, before any other use. The destructor releases what it created and does
// nothing when no device was made.
struct D3DSetup {
    IDirect3DDevice9* device = nullptr;
    IDirect3DTexture9* texture = nullptr;
    IDirect3DSurface9* readBack = nullptr;
    IDirect3DSurface9* back = nullptr;
    bool Make()
    {
        TestSetDirect3D9Profile({});
        IDirect3D9* direct3d = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS p = vun2test::BenchPresentParameters();
        HRESULT hr = direct3d->CreateDevice(0, D3DDEVTYPE_HAL, Window(), D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &device);
        // The device keeps its own reference to the Direct3D object, so this one can go at once,
        // whether or not creation succeeded.
        direct3d->Release();
        if (hr != D3D_OK) {
            return false;
        }
        device->CreateTexture(kSide, kSide, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
        D3DLOCKED_RECT locked{};
        texture->LockRect(0, &locked, nullptr, 0);
        auto texels = Texels();
        for (int y = 0; y < kSide; ++y) {
            // Rows are copied one at a time because the locked pitch may be wider than the 256
            // bytes of a row.
            std::memcpy(static_cast<char*>(locked.pBits) + y * locked.Pitch, texels.data() + y * kSide, kSide * 4);
        }
        texture->UnlockRect(0);
        // GetRenderTargetData copies only into a system-memory surface of the target's own size
        // and format.
        device->CreateOffscreenPlainSurface(kWidth, kHeight, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &readBack, nullptr);
        device->GetRenderTarget(0, &back);
        device->SetRenderState(D3DRS_LIGHTING, FALSE_);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE_);
        device->SetTexture(0, texture);
        // Texture and vertex colour are multiplied; AddQuad's vertices are opaque white, so the
        // texels come through unchanged.
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        device->SetFVF(0x144);
        return true;
    }
    ~D3DSetup()
    {
        if (device != nullptr) {
            // The texture is unbound first, so that the device no longer refers to it when it is
            // released.
            device->SetTexture(0, nullptr);
            texture->Release();
            readBack->Release();
            back->Release();
            device->Release();
        }
    }
    void Mode(int m)
    {
        device->SetRenderState(D3DRS_SRCBLEND, kModes[m].src);
        device->SetRenderState(D3DRS_DESTBLEND, kModes[m].dest);
        device->SetRenderState(D3DRS_BLENDOP, kModes[m].op);
    }
};

void AddQuad(std::vector<Vertex>& out, float x, float y)
{
    // Direct3D 9 puts pixel centres at whole coordinates, so the half-pixel shift lines texels up
    // with pixels: a quad at 10 spans 9.5 to 73.5.
    x -= 0.5f;
    y -= 0.5f;
    float r = x + kSide, b = y + kSide;
    Vertex const v[6] = {{x, y, 0, 1, 0xFFFFFFFF, 0, 0}, {r, y, 0, 1, 0xFFFFFFFF, 1, 0}, {x, b, 0, 1, 0xFFFFFFFF, 0, 1},
                         {r, y, 0, 1, 0xFFFFFFFF, 1, 0}, {r, b, 0, 1, 0xFFFFFFFF, 1, 1}, {x, b, 0, 1, 0xFFFFFFFF, 0, 1}};
    out.insert(out.end(), v, v + 6);
}

void BM_Direct3D9Quads(benchmark::State& state)
{
    D3DSetup d3d;
    if (!d3d.Make()) {
        state.SkipWithError("no device");
        return;
    }
    auto positions = Positions();
    std::vector<Vertex> batch;
    for (auto _ : state) {
        d3d.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF203040, 1.0f, 0);
        d3d.device->BeginScene();
        for (int m = 0; m < 4; ++m) {
            d3d.Mode(m);
            int first = m * kQuads / 4, end = (m + 1) * kQuads / 4;
            // A mode's 500 quads go out as 384 and then 116, so a frame makes eight draw calls.
            // Batches never cross a mode, because the blend state holds for a whole draw.
            for (int i = first; i < end; i += kBatch) {
                batch.clear();
                for (int k = i; k < std::min(end, i + kBatch); ++k) {
                    AddQuad(batch, positions[static_cast<std::size_t>(k)].x, positions[static_cast<std::size_t>(k)].y);
                }
                // The call takes a count of triangles, not vertices: a full batch has 2,304
                // vertices and so 768 triangles.
                d3d.device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(batch.size() / 3), batch.data(), sizeof(Vertex));
            }
        }
        d3d.device->EndScene();
        d3d.device->GetRenderTargetData(d3d.back, d3d.readBack);
    }
    auto counters = TestDirect3D9DrawCounters(d3d.device);
    state.counters["draws/frame"] = static_cast<double>(counters.draws) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Direct3D9Quads)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SdlRendererQuads(benchmark::State& state)
{
    // Hints are read when the renderer is created, so they must be set before that.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("no SDL video");
        return;
    }
    SDL_Window* window = SDL_CreateWindow("peer", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_Renderer* renderer = window != nullptr ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    SDL_RendererInfo info{};
    // The driver hint is only a wish and SDL may choose another driver, so the name is checked
    // before anything is measured.
    if (renderer == nullptr || SDL_GetRendererInfo(renderer, &info) != 0 || std::strcmp(info.name, "opengl") != 0) {
        state.SkipWithError(("no OpenGL renderer: " + std::string(SDL_GetError())).c_str());
        if (window != nullptr) {
            SDL_DestroyWindow(window);
        }
        return;
    }
    SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, kSide, kSide);
    auto texels = Texels();
    SDL_UpdateTexture(texture, nullptr, texels.data(), kSide * 4);
    // The custom mode subtracts the source, scaled by its alpha, from the target's colour and
    // leaves the target's alpha as it was.
    SDL_BlendMode const modes[4] = {
        SDL_BLENDMODE_BLEND, SDL_BLENDMODE_ADD,
        SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_SRC_ALPHA, SDL_BLENDFACTOR_ONE, SDL_BLENDOPERATION_REV_SUBTRACT,
                                   SDL_BLENDFACTOR_ZERO, SDL_BLENDFACTOR_ONE, SDL_BLENDOPERATION_ADD),
        SDL_BLENDMODE_MOD};
    auto positions = Positions();
    std::vector<std::uint32_t> frame(static_cast<std::size_t>(kWidth) * kHeight);
    for (auto _ : state) {
        SDL_SetRenderDrawColor(renderer, 0x20, 0x30, 0x40, 0xFF);
        SDL_RenderClear(renderer);
        for (int m = 0; m < 4; ++m) {
            SDL_SetTextureBlendMode(texture, modes[m]);
            for (int i = m * kQuads / 4; i < (m + 1) * kQuads / 4; ++i) {
                // The positions go in unshifted, as SDL itself maps whole-number rectangles onto
                // pixels.
                SDL_FRect dest{positions[static_cast<std::size_t>(i)].x, positions[static_cast<std::size_t>(i)].y, kSide, kSide};
                SDL_RenderCopyF(renderer, texture, nullptr, &dest);
            }
        }
        SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, frame.data(), kWidth * 4);
    }
    // The texture goes before its renderer, which would otherwise destroy it and leave this
    // pointer dangling.
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
}
BENCHMARK(BM_SdlRendererQuads)->Unit(benchmark::kMillisecond)->UseRealTime();

// One small quad per draw, with (1) or without (0) a blend change between draws.
void BM_Direct3D9BlendChangeBetweenDraws(benchmark::State& state)
{
    D3DSetup d3d;
    if (!d3d.Make()) {
        state.SkipWithError("no device");
        return;
    }
    std::vector<Vertex> quad;
    AddQuad(quad, 10, 10);
    bool change = state.range(0) != 0;
    int m = 0;
    for (auto _ : state) {
        if (change) {
            d3d.Mode(m);
            // Switches between modes 0 and 1, which differ only in the target's blend factor.
            m ^= 1;
        }
        d3d.device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad.data(), sizeof(Vertex));
    }
    // This read-back comes after the timed loop, so drawing still pending at the loop's end is not
    // counted.
    d3d.device->GetRenderTargetData(d3d.back, d3d.readBack);
}
BENCHMARK(BM_Direct3D9BlendChangeBetweenDraws)->Arg(0)->Arg(1);

}  // namespace
