// Text as the desktop sends it to the game's window (a commit of the input
// method or typed keys), for the text input screen.
#pragma once

#include <cstdint>
#include <cstring>

#include "GameBench.h"

namespace vun2test {

inline std::uint32_t GameWindowId()
{
    return SDL_GetWindowID(static_cast<SDL_Window*>(platform::GetSdlWindow(ovkit::GetMainWindow())));
}

// Queues UTF-8 text for the window; the pump takes five characters a pass.
inline void PushDesktopText(char const* utf8)
{
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = GameWindowId();
    std::strncpy(event.text.text, utf8, sizeof event.text.text - 1);
    SDL_PushEvent(&event);
}

// Queues the input method's composition as the desktop sends it: its UTF-8
// text, the cursor and the part being converted, in characters.
inline void PushDesktopComposition(char const* utf8, int start, int length)
{
    SDL_Event event{};
    event.type = SDL_TEXTEDITING;
    event.edit.windowID = GameWindowId();
    std::strncpy(event.edit.text, utf8, sizeof event.edit.text - 1);
    event.edit.start = start;
    event.edit.length = length;
    SDL_PushEvent(&event);
}

// Answers the text input screen once it has opened: the name typed, then
// Enter. `typed` holds while that screen stays open, so the next time it
// opens is answered too.
inline void AnswerTextInput(GameBench& bench, bool& typed, char const* name = "Guild")
{
    SceenState const& input = bench.App().sceens[SceenIdInput];
    int const f = bench.Frame();
    if (input.active != 0 && input.opening == 0 && !typed) {
        PushDesktopText(name);
        bench.KeyAt(f + 6, platform::VK_RETURN, true);
        bench.KeyAt(f + 7, platform::VK_RETURN, false);
        typed = true;
    }
    typed = typed && input.active != 0;
}

}  // namespace vun2test
