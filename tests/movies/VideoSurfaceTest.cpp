// The Direct3D 9 stand-in's video frames: off-screen plain surfaces in YV12,
// YUY2 and UYVY with their memory layouts, stretched into a render target with
// the video-range factors; never textures or render targets themselves.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Direct3D9TestSupport.h"
#include "HeadlessGraphics.h"

using namespace platform;

namespace {

class VideoSurfaces : public d3dtest::D3DTest {};

// Writes (y, u, v) for the pixel pair at (x, y) (x even) in the surface's layout.
void PutPair(D3DFORMAT format, D3DLOCKED_RECT const& locked, UINT height, int x, int y, int luma0, int luma1, int u, int v)
{
    auto* base = static_cast<std::uint8_t*>(locked.pBits);
    int const pitch = locked.Pitch;
    if (format == D3DFMT_YV12) {
        base[y * pitch + x] = static_cast<std::uint8_t>(luma0);
        base[y * pitch + x + 1] = static_cast<std::uint8_t>(luma1);
        // The V plane follows all luma rows and comes before U; both have half the luma pitch.
        // height must be the surface's own height, or the chroma lands in the wrong place.
        std::uint8_t* vRows = base + static_cast<std::size_t>(height) * pitch;
        std::uint8_t* uRows = vRows + static_cast<std::size_t>(height / 2) * (pitch / 2);
        // Rows y and y + 1 of an even y share this sample, so the later call overwrites the
        // earlier one. Callers have to pass the same u and v for both rows.
        vRows[(y / 2) * (pitch / 2) + x / 2] = static_cast<std::uint8_t>(v);
        uRows[(y / 2) * (pitch / 2) + x / 2] = static_cast<std::uint8_t>(u);
        return;
    }
    // Both packed layouts spend two bytes on a pixel, so a pair is four bytes that share one u and
    // one v. They differ only in whether luma or chroma comes first.
    std::uint8_t* pair = base + y * pitch + x * 2;
    std::uint8_t const bytes[2][4] = {{static_cast<std::uint8_t>(luma0), static_cast<std::uint8_t>(u),
                                       static_cast<std::uint8_t>(luma1), static_cast<std::uint8_t>(v)},
                                      {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(luma0),
                                       static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(luma1)}};
    std::memcpy(pair, bytes[format == D3DFMT_UYVY ? 1 : 0], 4);
}

TEST_F(VideoSurfaces, StretchRectConvertsEachLayoutWithTheVideoRangeFactors)
{
    IDirect3DDevice9* device = MakeDevice();
    IDirect3DSurface9* target = nullptr;
    // One target serves all three formats. Each pass checks pixels that its own StretchRect has
    // just overwritten.
    ASSERT_EQ(device->CreateRenderTarget(4, 2, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, &target, nullptr), D3D_OK);
    for (D3DFORMAT const format : {D3DFMT_YV12, D3DFMT_YUY2, D3DFMT_UYVY}) {
        IDirect3DSurface9* frame = nullptr;
        ASSERT_EQ(device->CreateOffscreenPlainSurface(4, 2, format, D3DPOOL_DEFAULT, &frame, nullptr), D3D_OK);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(frame->LockRect(&locked, nullptr, 0), D3D_OK);
        // Black and the top of the video range; then a colour, whose chroma serves both rows.
        PutPair(format, locked, 2, 0, 0, 16, 235, 128, 128);
        // Luma 236 lies one above the video range's white: 19070 * 220 / 16384 = 256, which has to
        // be cut to 255 rather than wrap to 0.
        PutPair(format, locked, 2, 0, 1, 236, 16, 128, 128);
        PutPair(format, locked, 2, 2, 0, 81, 145, 90, 240);
        PutPair(format, locked, 2, 2, 1, 81, 145, 90, 240);
        // The surface must be unlocked before StretchRect may read it.
        frame->UnlockRect();
        // Source and target are both 4 x 2 and no filter is set, so every pixel maps to exactly
        // one pixel.
        ASSERT_EQ(device->StretchRect(frame, nullptr, target, nullptr, D3DTEXF_NONE), D3D_OK);
        std::vector<std::uint32_t> const got = ReadTarget(device, target);
        ASSERT_EQ(got.size(), 8u);
        // Works out the expected colour with the integer factors. For (81, 90, 240) red is 4168126
        // / 16384 = 254, while green and blue come out at or below zero, so the pixel is 0xFE0000.
        auto rgb = [](int luma, int u, int v) {
            int const l = 19070 * (luma - 16);
            auto clamp = [](int c) { return static_cast<std::uint32_t>(c < 0 ? 0 : c > 255 ? 255 : c); };
            return clamp((l + 26148 * (v - 128)) / 16384) << 16 | clamp((l - 6406 * (u - 128) - 13320 * (v - 128)) / 16384) << 8 |
                   clamp((l + 33062 * (u - 128)) / 16384);
        };
        // The top byte of X8R8G8B8 carries no colour, so the comparisons mask it out. The pixels
        // come row by row: got[4] starts the second row.
        EXPECT_EQ(got[0] & 0xFFFFFFu, 0x000000u) << format;
        EXPECT_EQ(got[1] & 0xFFFFFFu, 0xFEFEFEu) << format;  // 19070 / 16384 lies just below 1.164
        EXPECT_EQ(got[4] & 0xFFFFFFu, 0xFFFFFFu) << format;
        EXPECT_EQ(got[2] & 0xFFFFFFu, rgb(81, 90, 240)) << format;
        EXPECT_EQ(got[7] & 0xFFFFFFu, rgb(145, 90, 240)) << format;
        d3dtest::Drop(frame);
    }
    d3dtest::Drop(target);
    d3dtest::Drop(device);
}

TEST_F(VideoSurfaces, VideoFormatsAreOnlyOffScreenPlainSurfacesOfEvenSize)
{
    IDirect3DDevice9* device = MakeDevice();
    IDirect3DTexture9* texture = nullptr;
    IDirect3DSurface9* surface = nullptr;
    for (D3DFORMAT const format : {D3DFMT_YV12, D3DFMT_YUY2, D3DFMT_UYVY}) {
        EXPECT_NE(device->CreateTexture(8, 8, 1, 0, format, D3DPOOL_DEFAULT, &texture, nullptr), D3D_OK) << format;
        EXPECT_NE(device->CreateRenderTarget(8, 8, format, D3DMULTISAMPLE_NONE, 0, 0, &surface, nullptr), D3D_OK);
        // Two neighbouring pixels share their chroma in all three layouts, so an odd width is
        // refused.
        EXPECT_NE(device->CreateOffscreenPlainSurface(7, 8, format, D3DPOOL_DEFAULT, &surface, nullptr), D3D_OK);
        // The same format succeeds as a plain surface of even size, which shows that the refusals
        // above come from the kind of resource or its width.
        ASSERT_EQ(device->CreateOffscreenPlainSurface(8, 8, format, D3DPOOL_DEFAULT, &surface, nullptr), D3D_OK);
        // A second surface of the same format and size leaves only the destination's format as a
        // reason for StretchRect to fail.
        IDirect3DSurface9* other = nullptr;
        ASSERT_EQ(device->CreateOffscreenPlainSurface(8, 8, format, D3DPOOL_DEFAULT, &other, nullptr), D3D_OK);
        // Nothing converts into a video frame.
        EXPECT_NE(device->StretchRect(surface, nullptr, other, nullptr, D3DTEXF_NONE), D3D_OK);
        d3dtest::Drop(other);
        d3dtest::Drop(surface);
    }
    d3dtest::Drop(device);
}

}  // namespace
