// An engine with its window on SDL's offscreen driver, a hand-driven clock so
// that each frame is a new millisecond tick, and the log kept for reading.
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "Input/InputTestHooks.h"
#include "Kernel/KernelTestHooks.h"
#include "Modules/ModulesTestHooks.h"
#include "OvInput.h"
#include "OvLog.h"
#include "OvSystem.h"
#include "OvWindow.h"
#include "HeadlessGraphics.h"
#include "ScratchDirectory.h"
#include "Window/WindowTestHooks.h"

namespace inputtest {

class EngineInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::TestResetWindows();
        platform::TestResetInput();
        platform::TestResetModules();
        platform::TestIgnoreSystemFocus(true);
        platform::TestSetDesktopSize(1280, 1024);
        platform::TestSetDesktopBits(32);
        ovkit::SetLogFileOutput(1);
        ovkit::SetLogFolder("");
        title_ = "入力試験" + std::to_string(getpid());
        ovkit::SetWindowTitle(title_.c_str());
        ovkit::SelectWindowStyle(9);
        ovkit::SetScreenMode(800, 600, 32, 60);
        ovkit::SetAlwaysRun(1);
        ovkit::ChangeWindowMode(1);
    }

    void TearDown() override
    {
        ovkit::TerminateEngine();
        platform::TestResetWindows();
        platform::TestResetInput();
        platform::TestResetModules();
        platform::TestSetVersion(2, 6, 1, 7601, "Service Pack 1");  // the reported system again
        platform::TestUseManualClock(false);
    }

    // Engine start-up, then the clock goes by hand.
    static int Start()
    {
        platform::TestUseManualClock(false);
        int const result = ovkit::InitializeEngine();
        platform::TestUseManualClock(true);
        return result;
    }

    // A frame: the clock moves on and the pump takes what arrived.
    static void Frame()
    {
        platform::TestAdvanceClock(17);
        ovkit::PumpMessages();
    }

    std::string LogText() const
    {
        std::ifstream file(folder_.Path() + "/Log.txt", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    // A key event through SDL itself, as the desktop delivers it.
    static void PushSdlKey(SDL_Scancode scancode, bool down)
    {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(platform::GetSdlWindow(ovkit::GetMainWindow())));
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = scancode;
        SDL_PushEvent(&event);
    }

    static void PushSdlButton(Uint8 button, bool down)
    {
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.windowID =
            SDL_GetWindowID(static_cast<SDL_Window*>(platform::GetSdlWindow(ovkit::GetMainWindow())));
        event.button.button = button;
        event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = 10;
        event.button.y = 10;
        SDL_PushEvent(&event);
    }

    vun2test::ScratchDirectory folder_{"vun2-input", true};
    std::string title_;
};

}  // namespace inputtest
