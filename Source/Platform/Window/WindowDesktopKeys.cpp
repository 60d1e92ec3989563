// Keys as the X server has them. SDL forgets a held key when the focus moves
// from one of our windows to another; the server still has it down.
#include <SDL.h>

#include <cstddef>
#include <vector>

#include "Window/WindowInternal.h"

// Last: it brings Xlib's macros.
#include <SDL_syswm.h>

namespace platform {

AnsweringKey const* FindAnsweringKey(SDL_Scancode key)
{
    for (AnsweringKey const& answering : kAnsweringKeys) {
        if (answering.scancode == key) {
            return &answering;
        }
    }
    return nullptr;
}

bool X11InfoOf(SDL_Window* window, SDL_SysWMinfo* info)
{
    SDL_VERSION(&info->version);
    return window != nullptr && SDL_GetWindowWMInfo(window, info) == SDL_TRUE && info->subsystem == SDL_SYSWM_X11;
}

std::vector<DesktopKey> DesktopKeys(SDL_Window* window, std::vector<SDL_Scancode> const& keys)
{
    std::vector<DesktopKey> out(keys.size(), DesktopKey::Unknown);
    SDL_SysWMinfo info;
    if (!X11InfoOf(window, &info)) {
        return out;
    }
    ::Display* display = info.info.x11.display;
    char map[32] = {};
    XQueryKeymap(display, map);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        AnsweringKey const* const answering = FindAnsweringKey(keys[i]);
        KeyCode const code = answering != nullptr ? XKeysymToKeycode(display, answering->keysym) : 0;
        if (code != 0) {
            bool const down = (static_cast<unsigned char>(map[code / 8]) >> (code % 8) & 1) != 0;
            out[i] = down ? DesktopKey::Down : DesktopKey::Up;
        }
    }
    return out;
}

}  // namespace platform
