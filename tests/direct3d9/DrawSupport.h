// Drawing tests' helpers: vertices, frames read with alpha, and frames
// written as PNG files when they differ from what was wanted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Direct3D9TestSupport.h"

namespace d3dtest {

// FVF 0x3C4: XYZRHW, diffuse, specular, three coordinate sets (48 bytes).
struct SpecTex3Vertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse, specular;
    float u0, v0, u1, v1, u2, v2;
};
static_assert(sizeof(SpecTex3Vertex) == 48);
inline constexpr DWORD kFvfSpecTex3 = 0x3C4;

// FVF 0x2C4: XYZRHW, diffuse, specular, two coordinate sets (40 bytes).
struct SpecTex2Vertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse, specular;
    float u0, v0, u1, v1;
};
static_assert(sizeof(SpecTex2Vertex) == 40);
inline constexpr DWORD kFvfSpecTex2 = 0x2C4;

// Channels (r, g, b, a) in 0-1 to a colour, clamped and rounded as 8-bit storage does.
D3DCOLOR ColorFromFloats(float const* rgba);
// Each channel within `tolerance` of 255 (GL's arithmetic and its rounding to
// 8 bits may land one step away from a model's).
bool NearColor(D3DCOLOR a, D3DCOLOR b, int tolerance = 1);

struct Frame {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;  // 0xAARRGGBB, rows top-down
    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// A device whose first render target is an 8 x 8 A8R8G8B8 surface, lighting
// and culling off, FVF 0x3C4.
class DrawTest : public D3DTest {
protected:
    void SetUp() override;
    void TearDown() override;

    static constexpr UINT kSize = 8;
    IDirect3DDevice9* device_ = nullptr;
    IDirect3DSurface9* target_ = nullptr;
};

// A render target's pixels: 0xAARRGGBB for 32-bit formats (X8R8G8B8 reads
// opaque), the raw word for R5G6B5.
Frame ReadFrame(IDirect3DDevice9* device, IDirect3DSurface9* target);
// The device's first render target.
Frame ReadFrame(IDirect3DDevice9* device);

// Writes got and wanted as PNG files named after the test and `what` into the
// folder "d3d9-frames" under the working folder; returns that folder's path.
std::string WriteFramePair(std::string const& what, Frame const& got, Frame const& wanted);

// A 4 x 4 (or w x h) managed A8R8G8B8 texture filled with the given texels (row-major).
IDirect3DTexture9* MakeTexture(IDirect3DDevice9* device, int width, int height, std::vector<D3DCOLOR> const& texels);

// A screen-space rectangle as a four-vertex strip covering [x0, x1) x [y0, y1)
// with coordinates (u0, v0)-(u1, v1) in every set.
std::vector<SpecTex3Vertex> Quad(float x0, float y0, float x1, float y1, D3DCOLOR diffuse, D3DCOLOR specular = 0,
                                 float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1);

}  // namespace d3dtest
