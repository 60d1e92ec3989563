// What a window shows: the one road that GDI's blits and Direct3D 9's presents
// both take into a window. While something owns a window's picture (a device's
// OpenGL context on that window), pixels go through the owner; otherwise into
// the window's SDL surface.
#pragma once

#include <cstdint>

#include "Window/Window.h"

namespace platform {

// Owns what a window shows while it is registered for that window.
class WindowPictureOwner {
public:
    // Pixels (0x00RRGGBB, rows top-down, `pitch` bytes apart): the `source`
    // rectangle shown over the client rectangle `dest`, stretched by nearest pixel.
    virtual void ShowPixels(RECT const& dest, std::uint32_t const* pixels, int pitch, RECT const& source, bool mirrorX,
                            bool mirrorY) = 0;
    // The picture as last shown (0x00RRGGBB, rows top-down); with null pixels
    // only the size.
    virtual bool ReadShown(int* width, int* height, std::uint32_t* pixels, int capacity) = 0;

protected:
    ~WindowPictureOwner() = default;
};

// The owner of a window's picture; null while its surface shows it.
WindowPictureOwner* WindowPictureOwnerOf(HWND hwnd);
// The owner of an SDL window's picture (GetSdlWindow) from now on; the clear
// forgets it only while it is still that owner.
void SetWindowPictureOwner(void* sdlWindow, WindowPictureOwner* owner);
void ClearWindowPictureOwner(void* sdlWindow, WindowPictureOwner* owner);

// Copies 0x00RRGGBB pixels (rows top-down, `pitch` bytes apart) into the
// client area of a window at (x, y) with size (width, height), stretching by
// nearest pixel from the source rectangle; false when the window has no
// surface to draw into.
bool ShowWindowPixels(HWND hwnd, int x, int y, int width, int height, std::uint32_t const* pixels, int pitch, int srcX,
                      int srcY, int srcWidth, int srcHeight, bool mirrorX = false, bool mirrorY = false);

}  // namespace platform
