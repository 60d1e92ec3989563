// A window and a clean Direct3D layer for every test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Direct3D9/Direct3D9.h"
#include "Gdi/GdiBlit.h"
#include "Kernel/Kernel.h"
#include "Modules/Modules.h"
#include "Window/Window.h"

namespace d3dtest {

using namespace platform;

class D3DTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // A window whose client area is width x height.
    HWND MakeWindow(int width, int height);
    IDirect3D9* Direct3D();
    D3DPRESENT_PARAMETERS Windowed(UINT width, UINT height, D3DFORMAT format = D3DFMT_X8R8G8B8);
    // A windowed device on `window_` (fails the test when none is made).
    IDirect3DDevice9* MakeDevice(UINT width = 64, UINT height = 48, D3DFORMAT format = D3DFMT_X8R8G8B8);
    // The pixels of a render target, read back through a system-memory surface.
    std::vector<std::uint32_t> ReadTarget(IDirect3DDevice9* device, IDirect3DSurface9* target);
    std::uint32_t WindowPixel(int x, int y);

    HWND window_ = nullptr;
};

// Release that also clears the pointer.
template <class T>
void Drop(T*& object)
{
    if (object != nullptr) {
        object->Release();
        object = nullptr;
    }
}

}  // namespace d3dtest
