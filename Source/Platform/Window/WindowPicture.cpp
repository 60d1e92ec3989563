// The window picture's road: its owners, and pixels into the window's surface.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "Window/WindowPicture.h"

namespace platform {

namespace {

// Puts pixels into a window by one of two roads. ShowWindowPixels asks the map kept here, keyed by
// SDL window, whether the window's picture has an owner, and if so hands the rectangles over
// unscaled. Otherwise it scales and clips the target itself and writes into the window's SDL
// surface. Setting and clearing owners changes that map alone, so the road is chosen afresh on
// each call.
std::map<void*, WindowPictureOwner*>& Owners()
{
    // Allocated once and never freed, so an owner can still be cleared while static objects are
    // being destroyed at exit.
    static auto* owners = new std::map<void*, WindowPictureOwner*>;
    return *owners;
}

}  // namespace

WindowPictureOwner* WindowPictureOwnerOf(HWND hwnd)
{
    void* window = GetSdlWindow(hwnd);
    auto it = window != nullptr ? Owners().find(window) : Owners().end();
    return it != Owners().end() ? it->second : nullptr;
}

void SetWindowPictureOwner(void* sdlWindow, WindowPictureOwner* owner) { Owners()[sdlWindow] = owner; }

void ClearWindowPictureOwner(void* sdlWindow, WindowPictureOwner* owner)
{
    auto it = Owners().find(sdlWindow);
    // When a second owner has replaced the first, the first one's late clear finds another pointer
    // here and leaves the entry alone.
    if (it != Owners().end() && it->second == owner) {
        Owners().erase(it);
    }
}

bool ShowWindowPixels(HWND hwnd, int x, int y, int width, int height, std::uint32_t const* pixels, int pitch, int srcX,
                      int srcY, int srcWidth, int srcHeight, bool mirrorX, bool mirrorY)
{
    auto* window = static_cast<SDL_Window*>(GetSdlWindow(hwnd));
    if (window == nullptr || width <= 0 || height <= 0 || srcWidth <= 0 || srcHeight <= 0) {
        return false;
    }
    if (WindowPictureOwner* owner = WindowPictureOwnerOf(hwnd)) {
        owner->ShowPixels({x, y, x + width, y + height}, pixels, pitch, {srcX, srcY, srcX + srcWidth, srcY + srcHeight},
                          mirrorX, mirrorY);
        return true;
    }
    // Asked for again on each call because SDL makes a new surface when the window's size changes.
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr || surface->format->BytesPerPixel != 4) {
        return false;
    }
    // A full-screen window may be larger than its client rectangle: stretch.
    RECT client{};
    GetClientRect(hwnd, &client);
    int clientWidth = std::max<int>(1, client.right - client.left);
    int clientHeight = std::max<int>(1, client.bottom - client.top);
    double scaleX = static_cast<double>(surface->w) / clientWidth;
    double scaleY = static_cast<double>(surface->h) / clientHeight;
    // Both edges are floored from the full sum, so neighbours meet without gap or overlap: at
    // scale 1.5, x 1 with width 1 covers 1 to 3, and x 2 starts at 3.
    int left = static_cast<int>(std::floor(x * scaleX));
    int top = static_cast<int>(std::floor(y * scaleY));
    int right = static_cast<int>(std::floor((x + width) * scaleX));
    int bottom = static_cast<int>(std::floor((y + height) * scaleY));
    int clipLeft = std::max(left, 0), clipTop = std::max(top, 0);
    int clipRight = std::min(right, surface->w), clipBottom = std::min(bottom, surface->h);
    // Wholly outside the surface counts as shown. Past this test right - left and bottom - top are
    // above zero, so the divisions below hold.
    if (clipLeft >= clipRight || clipTop >= clipBottom) {
        return true;
    }
    SDL_LockSurface(surface);
    auto* format = surface->format;
    bool plain = format->Rmask == 0xFF0000 && format->Gmask == 0xFF00 && format->Bmask == 0xFF;
    // Same width, same layout, no mirror (the usual present): whole rows.
    bool const rows = plain && !mirrorX && right - left == srcWidth;
    std::vector<int> columns(rows ? 0 : static_cast<std::size_t>(clipRight - clipLeft));
    for (int dx = clipLeft; dx < clipRight && !rows; ++dx) {
        // Measured from the unclipped left edge, so clipping does not shift the picture. With 320
        // source pixels over 640, offset 5 reads 5 * 320 / 640 = 2, or 317 when mirrored.
        int sx = static_cast<int>((static_cast<long long>(dx - left) * srcWidth) / (right - left));
        columns[static_cast<std::size_t>(dx - clipLeft)] = srcX + (mirrorX ? srcWidth - 1 - sx : sx);
    }
    for (int dy = clipTop; dy < clipBottom; ++dy) {
        int sy = static_cast<int>((static_cast<long long>(dy - top) * srcHeight) / (bottom - top));
        sy = srcY + (mirrorY ? srcHeight - 1 - sy : sy);
        auto const* row = reinterpret_cast<std::uint32_t const*>(reinterpret_cast<std::uint8_t const*>(pixels) +
                                                                 static_cast<std::ptrdiff_t>(sy) * pitch);
        auto* out = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) +
                                                     static_cast<std::ptrdiff_t>(dy) * surface->pitch);
        if (rows) {
            // Skips the source pixels that were clipped off: with left at -4 the copy starts 4
            // pixels into the source row.
            std::memcpy(out + clipLeft, row + srcX + (clipLeft - left),
                        static_cast<std::size_t>(clipRight - clipLeft) * sizeof(std::uint32_t));
            continue;
        }
        for (int dx = clipLeft; dx < clipRight; ++dx) {
            std::uint32_t v = row[columns[static_cast<std::size_t>(dx - clipLeft)]];
            out[dx] = plain ? v : SDL_MapRGB(format, static_cast<Uint8>(v >> 16), static_cast<Uint8>(v >> 8), static_cast<Uint8>(v));
        }
    }
    SDL_UnlockSurface(surface);
    SDL_Rect area{clipLeft, clipTop, clipRight - clipLeft, clipBottom - clipTop};
    SDL_UpdateWindowSurfaceRects(window, &area, 1);
    return true;
}

}  // namespace platform
