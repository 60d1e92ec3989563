// Keys as the X server has them. SDL forgets a held key when the focus moves
// from one of our windows to another; the server still has it down.
#include <SDL.h>

#include <cstddef>
#include <vector>

#include "Window/WindowInternal.h"

// Last: it brings Xlib's macros.
#include <SDL_syswm.h>
#include <X11/keysym.h>

namespace platform {

namespace {

KeySym SymOf(SDL_Scancode key)
{
    switch (key) {
    case SDL_SCANCODE_ESCAPE: return XK_Escape;
    case SDL_SCANCODE_RETURN: return XK_Return;
    case SDL_SCANCODE_KP_ENTER: return XK_KP_Enter;
    case SDL_SCANCODE_SPACE: return XK_space;
    default: return NoSymbol;
    }
}

}  // namespace

std::vector<DesktopKey> DesktopKeys(SDL_Window* window, std::vector<SDL_Scancode> const& keys)
{
    std::vector<DesktopKey> out(keys.size(), DesktopKey::Unknown);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return out;
    }
    ::Display* display = info.info.x11.display;
    char map[32] = {};
    XQueryKeymap(display, map);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        KeySym const sym = SymOf(keys[i]);
        KeyCode const code = sym != NoSymbol ? XKeysymToKeycode(display, sym) : 0;
        if (code != 0) {
            bool const down = (static_cast<unsigned char>(map[code / 8]) >> (code % 8) & 1) != 0;
            out[i] = down ? DesktopKey::Down : DesktopKey::Up;
        }
    }
    return out;
}

}  // namespace platform
