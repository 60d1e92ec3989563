// The swap chain and presenting: frames into the window, paced by the blank.
#include <algorithm>

#include "D3D9Device.h"
#include "Window/Window.h"
#include "Window/WindowPicture.h"

namespace platform::d3d9 {

// The dirty region is dropped here, and PresentEx drops its flags as well, so both entry points
// behave alike and PresentFrame holds the shared rules.
HRESULT Device::Present(RECT const* source, RECT const* dest, HWND window, RGNDATA const*)
{
    return PresentFrame(source, dest, window);
}

// There is one chain with one mono back buffer, so an index other than 0 fails. The surface goes
// out with a reference that the caller must release.
HRESULT Device::GetBackBuffer(UINT swapChainIndex, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface)
{
    if (swapChainIndex != 0 || index != 0 || type != D3DBACKBUFFER_TYPE_MONO || surface == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *surface = backBuffer;
    backBuffer->AddRef();
    return D3D_OK;
}

UINT Device::GetNumberOfSwapChains() { return 1; }

HRESULT Device::SetDialogBoxMode(BOOL enable)
{
    core->Record("SetDialogBoxMode %d", enable);
    // Turning the mode on needs a lockable back buffer. Turning it off succeeds either way, and no
    // state is kept.
    if (enable && (present.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) == 0) {
        return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

HRESULT Device::PresentEx(RECT const* source, RECT const* dest, HWND window, RGNDATA const*, DWORD)
{
    return PresentFrame(source, dest, window);
}

// Swap chains hold their device: a reference taken with the first outside one.
HRESULT Device::GetSwapChain(UINT index, IDirect3DSwapChain9** result)
{
    if (index != 0 || result == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *result = nullptr;
    // The result is already null here, so a failed step leaves the caller with null rather than a
    // stale pointer.
    HRESULT hr = StepResult(D3D9Step::GetSwapChain);
    if (FAILED(hr)) {
        return hr;
    }
    *result = swapChain;
    swapChain->AddRef();
    return D3D_OK;
}

HRESULT Device::PresentFrame(RECT const* source, RECT const* dest, HWND window)
{
    core->Record("Present");
    if (inScene) {
        return D3DERR_INVALIDCALL;
    }
    // Partial presents need the copy swap effect; with another one, both rectangles must be null.
    if ((source != nullptr || dest != nullptr) && present.SwapEffect != D3DSWAPEFFECT_COPY) {
        return D3DERR_INVALIDCALL;
    }
    HRESULT hr = StepResult(D3D9Step::Present);
    if (FAILED(hr)) {
        return hr;
    }
    if (Conditions().lostState != D3D_OK) {
        return D3DERR_DEVICELOST;
    }
    Store& back = backBuffer->GetStore();
    RECT s = source != nullptr ? *source : back.Whole();
    // The source is clipped to the back buffer: on an 800 by 600 buffer, (-10, 0, 900, 600)
    // becomes (0, 0, 800, 600). The destination is not cut to match, so the clipped part is
    // stretched over all of it.
    s.left = std::max<LONG>(s.left, 0);
    s.top = std::max<LONG>(s.top, 0);
    s.right = std::min<LONG>(s.right, static_cast<LONG>(back.width));
    s.bottom = std::min<LONG>(s.bottom, static_cast<LONG>(back.height));
    HWND target = window != nullptr ? window : present.hDeviceWindow != nullptr ? present.hDeviceWindow : creation.hFocusWindow;
    // An empty source or a window unknown to SDL skips the drawing, yet the call still waits for
    // the blank, counts the frame and succeeds.
    if (s.left < s.right && s.top < s.bottom && GetSdlWindow(target) != nullptr) {
        RECT d{};
        if (dest != nullptr) {
            d = *dest;
        } else if (present.Windowed) {
            GetClientRect(target, &d);
        } else {
            d = {0, 0, static_cast<LONG>(back.width), static_cast<LONG>(back.height)};
        }
        int w = s.right - s.left, h = s.bottom - s.top;
        // The vector is a member, so its storage is reused from frame to frame. Left empty, it
        // tells the code below that no pixels need showing.
        std::vector<std::uint32_t>& pixels = presentPixels;
        pixels.clear();
        if (back.gpu && WindowPictureOwnerOf(target) == core->gl.get()) {
            // The device's context is the window's: the frame stays on the GPU.
            core->gl->Show(back.Fbo(), s, d);
        } else if (back.gpu) {
            pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
            core->Current();
            glBindFramebuffer(GL_READ_FRAMEBUFFER, back.Fbo());
            // This layout packs each pixel as 0xAARRGGBB, the same form the decoding loop below
            // stores, so one ShowWindowPixels call serves both.
            glReadPixels(s.left, s.top, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
        } else {
            pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    std::uint32_t argb = 0;
                    DecodePixel(back.info->format, back.At(static_cast<UINT>(s.left + x), static_cast<UINT>(s.top + y)), &argb);
                    pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] = argb;
                }
            }
        }
        if (!pixels.empty()) {
            ShowWindowPixels(target, d.left, d.top, d.right - d.left, d.bottom - d.top, pixels.data(), w * 4, 0, 0, w,
                             h);
        }
    }
    // The wait comes after the frame is handed over and paces the caller; the immediate interval
    // skips it.
    if (present.PresentationInterval != D3DPRESENT_INTERVAL_IMMEDIATE) {
        WaitForBlank();
    }
    ++core->presented;
    return D3D_OK;
}

}  // namespace platform::d3d9
