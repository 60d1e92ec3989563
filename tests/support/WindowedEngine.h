// The engine set to start in an 800 x 600 window of 32 bits on a clean test
// desktop, writing its log into the folder it starts in. Tests run side by side, so
// each process gives its window class a title of its own.
#pragma once

#include <unistd.h>

#include <string>

#include "Ovkit.h"
#include "OvLog.h"
#include "OvWindow.h"
#include "Window/WindowTestHooks.h"

namespace vun2test {

// `title` and the process id make the window's title.
inline void PrepareWindowedEngine(std::string const& title)
{
    platform::TestIgnoreSystemFocus(true);
    platform::TestSetDesktopSize(1280, 1024);
    platform::TestSetDesktopBits(32);
    ovkit::SetLogFileOutput(1);
    ovkit::SetLogFolder("");
    ovkit::SetWindowTitle((title + std::to_string(::getpid())).c_str());
    ovkit::SelectWindowStyle(9);
    ovkit::SetScreenMode(800, 600, 32, 60);
    ovkit::SetAlwaysRun(1);
    ovkit::SetWindowScale(1.0, 1.0);
    ovkit::ChangeWindowMode(1);
}

}  // namespace vun2test
