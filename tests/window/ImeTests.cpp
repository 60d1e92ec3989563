// The input context over SDL's text events: what a window that leaves the
// input method to the default procedure receives, and what the context answers.
#include <SDL.h>

#include <cstring>
#include <string>

#include "Window/WindowTestHooks.h"
#include "WindowTestSupport.h"

using namespace wintest;

namespace {

void Push(HWND w, Uint32 type, char const* utf8, int start = 0)
{
    SDL_Event event{};
    event.type = type;
    Uint32 const id = SDL_GetWindowID(static_cast<SDL_Window*>(GetSdlWindow(w)));
    if (type == SDL_TEXTINPUT) {
        event.text.windowID = id;
        std::strncpy(event.text.text, utf8, sizeof event.text.text - 1);
    } else {
        event.edit.windowID = id;
        std::strncpy(event.edit.text, utf8, sizeof event.edit.text - 1);
        event.edit.start = start;
    }
    SDL_PushEvent(&event);
}

}  // namespace

TEST_F(WindowTest, TheDefaultProcedureTurnsACommitIntoCharacters)
{
    HWND w = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 0, 200, 100);
    Drain();
    HIMC context = ImmGetContext(w);
    ASSERT_NE(context, nullptr);
    Push(w, SDL_TEXTEDITING, "\xE3\x81\x8B", 1);  // "ka" in hiragana
    Drain();
    EXPECT_EQ(Only({WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION}),
              (std::vector<UINT>{WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION}));
    char buffer[16] = {};
    EXPECT_EQ(ImmGetCompositionStringA(context, GCS_COMPSTR, buffer, sizeof buffer), 2);
    EXPECT_EQ(std::string(buffer, 2), "\x82\xA9");
    EXPECT_EQ(ImmGetCompositionStringA(context, GCS_CURSORPOS, nullptr, 0), 2);
    // A program cannot give the desktop's input method a text.
    EXPECT_EQ(ImmSetCompositionStringA(context, SCS_SETSTR, "x", 1, nullptr, 0), 0);

    // Keys the input method takes come as VK_PROCESSKEY.
    Log().clear();
    TestInjectKey(w, 'K', true);
    Drain();
    ASSERT_EQ(Only({WM_KEYDOWN}).size(), 1u);
    for (auto const& r : Log()) {
        if (r.message == WM_KEYDOWN) {
            EXPECT_EQ(r.wParam, VK_PROCESSKEY);
        }
        EXPECT_NE(r.message, WM_CHAR);
    }
    EXPECT_NE(GetKeyState('K') & 0x8000, 0) << "the key state still sees the key";
    TestInjectKey(w, 'K', false);

    // The commit, left to the default procedure, arrives as the bytes of its character.
    Log().clear();
    Push(w, SDL_TEXTINPUT, "\xE6\xBC\xA2");  // a kanji
    Drain();
    std::vector<int> chars;
    for (auto const& r : Log()) {
        if (r.message == WM_CHAR) {
            chars.push_back(static_cast<int>(r.wParam));
        }
    }
    EXPECT_EQ(chars, (std::vector<int>{0x8A, 0xBF}));
    EXPECT_EQ(Only({WM_IME_ENDCOMPOSITION}).size(), 1u);
    ImmReleaseContext(w, context);
}

TEST_F(WindowTest, WithTheInputMethodOffNoTextIsFollowed)
{
    HWND w = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 0, 200, 100);
    Drain();
    WINNLSEnableIME(w, FALSE_);
    Log().clear();
    Push(w, SDL_TEXTEDITING, "\xE3\x81\x8B", 1);
    Push(w, SDL_TEXTINPUT, "\xE3\x81\x8B");
    Drain();
    EXPECT_EQ(Only({WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION, WM_IME_ENDCOMPOSITION}).size(), 0u);
    EXPECT_EQ(Only({WM_CHAR}).size(), 0u);  // no text input for it
    WINNLSEnableIME(w, TRUE_);
}
