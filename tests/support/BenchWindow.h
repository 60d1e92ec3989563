// One shown 800 x 600 pop-up window for the graphics benchmarks, and the
// windowed 800 x 600 device they draw with.
#pragma once

#include "Direct3D9/Direct3D9.h"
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

// Windowed 800 x 600 X8R8G8B8 on the benchmark window, copy swap, no blank wait.
inline platform::D3DPRESENT_PARAMETERS BenchPresentParameters()
{
    platform::D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = 800;
    p.BackBufferHeight = 600;
    p.BackBufferFormat = platform::D3DFMT_X8R8G8B8;
    p.BackBufferCount = 1;
    p.SwapEffect = platform::D3DSWAPEFFECT_COPY;
    p.hDeviceWindow = BenchWindow();
    p.Windowed = platform::TRUE_;
    p.PresentationInterval = platform::D3DPRESENT_INTERVAL_IMMEDIATE;
    return p;
}

}  // namespace vun2test
