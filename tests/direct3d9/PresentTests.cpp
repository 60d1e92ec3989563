// Presenting into a real X window: what reaches Xvfb's screen is the back
// buffer, pixel for pixel, also through the source and destination rectangles
// of the 320 x 240 emulation. Runs under Xvfb only (direct3d9.under_xvfb).
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "Direct3D9/Direct3D9TestHooks.h"
#include "Gdi/GdiTestHooks.h"
#include "DrawSupport.h"
#include "XvfbScreen.h"

namespace d3dtest {
namespace {

class PresentTest : public D3DTest {
protected:
    void SetUp() override
    {
        D3DTest::SetUp();
        if (!vun2test::XvfbScreen().Valid()) {
            GTEST_SKIP() << "not on Xvfb with a frame-buffer folder";
        }
    }
    // The window's client area as Xvfb shows it, waiting (bounded) for the
    // server to have drawn `wanted`.
    Frame Screen(int width, int height, Frame const& wanted)
    {
        POINT origin{0, 0};
        ClientToScreen(window_, &origin);
        Frame shown{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
        for (int attempt = 0; attempt < 50; ++attempt) {
            vun2test::XvfbScreen screen;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    long v = screen.Pixel(origin.x + x, origin.y + y);
                    shown.pixels[static_cast<std::size_t>(y) * width + x] = 0xFF000000u | static_cast<std::uint32_t>(v);
                }
            }
            if (shown.pixels == wanted.pixels) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
        return shown;
    }
    // Textured quads blended over a gradient, in two blend modes.
    void DrawFrame(IDirect3DDevice9* device)
    {
        std::vector<D3DCOLOR> texels;
        for (int i = 0; i < 16; ++i) {
            texels.push_back(D3DCOLOR_ARGB(0x40 + i * 12, i * 16, 255 - i * 16, 0x80));
        }
        IDirect3DTexture9* texture = MakeTexture(device, 4, 4, texels);
        device->SetRenderState(D3DRS_LIGHTING, FALSE_);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetFVF(kFvfSpecTex3);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0);
        device->BeginScene();
        device->SetTexture(0, nullptr);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        SpecTex3Vertex gradient[4] = {{0, 0, 0, 1, 0xFF0000FF, 0, 0, 0, 0, 0, 0, 0},
                                      {320, 0, 0, 1, 0xFF00FF00, 0, 0, 0, 0, 0, 0, 0},
                                      {0, 240, 0, 1, 0xFFFF0000, 0, 0, 0, 0, 0, 0, 0},
                                      {320, 240, 0, 1, 0xFFFFFFFF, 0, 0, 0, 0, 0, 0, 0}};
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, gradient, sizeof gradient[0]);
        device->SetTexture(0, texture);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE_);
        for (int i = 0; i < 12; ++i) {
            bool add = i % 2 == 1;
            device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            device->SetRenderState(D3DRS_DESTBLEND, add ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
            float x = static_cast<float>(10 + i * 24), y = static_cast<float>(20 + (i % 4) * 45);
            auto quad = Quad(x, y, x + 64, y + 64, 0xFFFFFFFF);
            device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof quad[0]);
        }
        device->EndScene();
        device->SetTexture(0, nullptr);
        texture->Release();
    }
};

TEST_F(PresentTest, PresentedFrameOnTheScreenIsTheBackBuffer)
{
    IDirect3DDevice9* device = MakeDevice(320, 240);
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(TestDirect3D9PresentsOnWindow(device));
    DrawFrame(device);
    Frame back = ReadFrame(device);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    Frame shown = Screen(320, 240, back);
    if (shown.pixels != back.pixels) {
        ADD_FAILURE() << "screen differs from the back buffer; frames in " << WriteFramePair("screen", shown, back);
    }
    device->Release();
}

TEST_F(PresentTest, SourceAndDestinationRectanglesStretchOnTheScreen)
{
    IDirect3DDevice9* device = MakeDevice(320, 240);
    ASSERT_NE(device, nullptr);
    DrawFrame(device);
    Frame back = ReadFrame(device);
    // The upper-left quarter doubled over the whole window.
    RECT const source{0, 0, 160, 120}, dest{0, 0, 320, 240};
    ASSERT_EQ(device->Present(&source, &dest, nullptr, nullptr), D3D_OK);
    Frame wanted = back;
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            wanted.pixels[static_cast<std::size_t>(y) * 320 + x] = back.At(x / 2, y / 2);
        }
    }
    Frame shown = Screen(320, 240, wanted);
    if (shown.pixels != wanted.pixels) {
        ADD_FAILURE() << "stretched present differs; frames in " << WriteFramePair("stretch", shown, wanted);
    }
    device->Release();
}

// The window's picture read back is what the screen shows, rows top-down,
// after a present over the whole window and after one over a part of it
// (which keeps the rest of the picture from the present before).
TEST_F(PresentTest, WindowPictureReadBackIsWhatTheScreenShows)
{
    IDirect3DDevice9* device = MakeDevice(320, 240);
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(TestDirect3D9PresentsOnWindow(device));
    DrawFrame(device);
    Frame const back = ReadFrame(device);
    auto picture = [this] {
        Frame read{320, 240, std::vector<std::uint32_t>(320 * 240)};
        int width = 0, height = 0;
        std::vector<DWORD> pixels(read.pixels.size());
        EXPECT_TRUE(TestReadWindowPixels(window_, &width, &height, pixels.data(), static_cast<int>(pixels.size())));
        EXPECT_TRUE(width == 320 && height == 240);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            read.pixels[i] = 0xFF000000u | pixels[i];
        }
        return read;
    };
    struct Step {
        char const* what;
        bool part;
    } const steps[] = {{"whole", false}, {"part", true}};
    Frame wanted = back;
    for (Step const& step : steps) {
        SCOPED_TRACE(step.what);
        RECT const source{0, 0, 160, 120}, dest{160, 120, 320, 240};
        ASSERT_EQ(step.part ? device->Present(&source, &dest, nullptr, nullptr) : device->Present(nullptr, nullptr, nullptr, nullptr),
                  D3D_OK);
        if (step.part) {
            for (int y = 120; y < 240; ++y) {
                for (int x = 160; x < 320; ++x) {
                    wanted.pixels[static_cast<std::size_t>(y) * 320 + x] = back.At(x - 160, y - 120);
                }
            }
        }
        Frame const shown = Screen(320, 240, wanted);
        EXPECT_EQ(shown.pixels, wanted.pixels) << WriteFramePair(std::string(step.what) + "-screen", shown, wanted);
        Frame const read = picture();
        EXPECT_EQ(read.pixels, wanted.pixels) << WriteFramePair(std::string(step.what) + "-read", read, wanted);
    }
    device->Release();
}

// The engine shuts its window before its device: the device is still released
// cleanly, the window's context outliving the window. In a process of its own,
// as the program is, so that no OpenGL entry point was looked up before.
TEST_F(PresentTest, DeviceOutlivesItsWindow)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            IDirect3DDevice9* device = MakeDevice(320, 240);
            bool const onWindow = device != nullptr && TestDirect3D9PresentsOnWindow(device);
            if (onWindow) {
                device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0);
                device->Present(nullptr, nullptr, nullptr, nullptr);
            }
            DestroyWindow(window_);
            window_ = nullptr;
            ULONG const left = device != nullptr ? device->Release() : 1;
            std::exit(onWindow && left == 0 && TestLiveDirect3DObjects() == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace d3dtest
