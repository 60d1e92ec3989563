// The GDI stand-in's test side (GdiTestHooks.h): font failures, the held font
// creation, hidden system fonts and the pixels shown in a window.
#include <SDL.h>

#include <cstdint>

#include "Gdi/GdiFontState.h"
#include "Gdi/GdiTestHooks.h"
#include "Window/Window.h"
#include "Window/WindowPicture.h"

namespace platform {

void TestFailCreateFont(int count)
{
    std::lock_guard lock(Fonts().mutex);
    Fonts().createFontFailures = count;
}

void TestFailCreateCompatibleDC(int count)
{
    std::lock_guard lock(Fonts().mutex);
    Fonts().dcFailures = count;
}

void TestFailGlyphOutlines(int successes, int count)
{
    std::lock_guard lock(Fonts().mutex);
    Fonts().outlineSuccessesBeforeFailure = successes;
    Fonts().outlineFailures = count;
}

long TestGlyphOutlineCalls()
{
    std::lock_guard lock(Fonts().mutex);
    return Fonts().outlineCalls;
}

void TestHoldCreateFont(bool hold)
{
    CreateFontGate& gate = FontGate();
    {
        std::lock_guard lock(gate.mutex);
        // Changed under the gate's mutex, so that a thread between its check of `held` and its
        // wait cannot miss the notification.
        gate.held = hold;
    }
    gate.opened.notify_all();
}

int TestCreateFontWaiting()
{
    std::lock_guard lock(FontGate().mutex);
    return FontGate().waiting;
}

void TestHideSystemFontFolder(char const* folder)
{
    std::lock_guard lock(Fonts().mutex);
    Fonts().hiddenFolder = folder != nullptr ? folder : "";
}

std::string TestFontFile(HFONT font)
{
    std::lock_guard lock(Fonts().mutex);
    // Membership is tested before the pointer is followed, so a deleted handle gives an empty name
    // instead of a read through a dead pointer.
    return Fonts().liveFonts.count(font) != 0 ? font->file : std::string();
}

bool TestFontEmboldened(HFONT font)
{
    std::lock_guard lock(Fonts().mutex);
    return Fonts().liveFonts.count(font) != 0 && font->embolden;
}

void TestResetFonts()
{
    FontState& state = Fonts();
    std::lock_guard lock(state.mutex);
    // The outline call count is left alone, so a test that counts calls has to compare two
    // readings.
    state.privateFaces.clear();
    state.hiddenFolder.clear();
    state.createFontFailures = 0;
    state.dcFailures = 0;
    state.outlineFailures = 0;
    state.outlineSuccessesBeforeFailure = 0;
    // Takes the gate's mutex while the state's is held; code that holds the gate's mutex must
    // therefore not wait for the state's.
    TestHoldCreateFont(false);
}

bool TestReadWindowPixels(HWND hwnd, int* width, int* height, DWORD* pixels, int capacity)
{
    if (WindowPictureOwner* owner = WindowPictureOwnerOf(hwnd)) {
        return owner->ReadShown(width, height, reinterpret_cast<std::uint32_t*>(pixels), capacity);
    }
    auto* window = static_cast<SDL_Window*>(GetSdlWindow(hwnd));
    SDL_Surface* surface = window != nullptr ? SDL_GetWindowSurface(window) : nullptr;
    if (surface == nullptr || width == nullptr || height == nullptr || surface->format->BytesPerPixel != 4) {
        return false;
    }
    *width = surface->w;
    *height = surface->h;
    // Null pixels ask for the size alone and succeed. A buffer that is too small fails, but the
    // size is already set: 640 by 480 needs a capacity of 307200.
    if (pixels == nullptr || capacity < surface->w * surface->h) {
        return pixels == nullptr;
    }
    SDL_LockSurface(surface);
    for (int row = 0; row < surface->h; ++row) {
        // The pitch counts bytes and may exceed four times the width, so each row is found by byte
        // offset.
        auto const* line = reinterpret_cast<std::uint32_t const*>(static_cast<std::uint8_t const*>(surface->pixels) +
                                                                  static_cast<std::ptrdiff_t>(row) * surface->pitch);
        for (int column = 0; column < surface->w; ++column) {
            Uint8 r = 0, g = 0, b = 0;
            SDL_GetRGB(line[column], surface->format, &r, &g, &b);
            pixels[row * surface->w + column] = (static_cast<DWORD>(r) << 16) | (static_cast<DWORD>(g) << 8) | b;
        }
    }
    SDL_UnlockSurface(surface);
    return true;
}

}  // namespace platform
