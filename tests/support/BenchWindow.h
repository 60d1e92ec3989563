// One shown 800 x 600 pop-up window for the graphics benchmarks.
#pragma once

#include "Window/Window.h"

namespace vun2test {

inline platform::HWND BenchWindow()
{
    static platform::HWND window = [] {
        platform::WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = [](platform::HWND hwnd, platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) {
            return platform::DefWindowProcA(hwnd, message, wParam, lParam);
        };
        wc.lpszClassName = "VunBench";
        platform::RegisterClassExA(&wc);
        platform::HWND made = platform::CreateWindowExA(0, "VunBench", "bench", platform::WS_POPUP, 0, 0, 800, 600, nullptr, nullptr,
                                              nullptr, nullptr);
        platform::ShowWindow(made, platform::SW_SHOW);
        return made;
    }();
    return window;
}

}  // namespace vun2test
