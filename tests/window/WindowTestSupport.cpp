/*
 * Windows made by the fixture send their messages to one procedure, which appends them to a shared
 * log, lets a replaceable hook answer, and otherwise passes them to DefWindowProcA. Tests make a
 * window, pump the queue and compare the log's order with what they want. The log and the hook
 * outlive a test, so set-up clears both.
 */
#include "WindowTestSupport.h"
#include "HeadlessGraphics.h"
#include "Window/WindowTestHooks.h"
#include "Kernel/KernelTestHooks.h"

#include <algorithm>
#include <cstdlib>

namespace wintest {

std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT&)> g_hook;

std::vector<Received>& Log()
{
    static std::vector<Received> log;
    return log;
}

LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Recorded before the hook or the default runs, so messages those send in turn land after this
    // one.
    Log().push_back({message, wParam, lParam});
    LRESULT result = 0;
    if (g_hook && g_hook(hwnd, message, wParam, lParam, result)) {
        return result;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

std::vector<UINT> Only(std::vector<UINT> const& interesting)
{
    std::vector<UINT> out;
    for (auto const& r : Log()) {
        if (std::find(interesting.begin(), interesting.end(), r.message) != interesting.end()) {
            out.push_back(r.message);
        }
    }
    return out;
}

void WindowTest::SetUp()
{
    TestResetWindows();
    TestIgnoreSystemFocus(true);
    TestSetDesktopSize(1280, 1024);
    Log().clear();
    g_hook = nullptr;
}

void WindowTest::TearDown()
{
    // A hook may hold references to the test's locals, which are gone by now, so it goes before
    // the windows are reset.
    g_hook = nullptr;
    TestResetWindows();
    TestUseManualClock(false);
}

HWND WindowTest::Make(DWORD style, DWORD exStyle, int x, int y, int width, int height, char const* cls)
{
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &RecordingProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    wc.lpszClassName = cls;
    RegisterClassExA(&wc);  // may exist already
    return CreateWindowExA(exStyle, cls, "test", style, x, y, width, height, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

int WindowTest::Drain()
{
    int count = 0;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ++count;
        if (msg.message == WM_QUIT) {
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        // A WM_PAINT that is never validated comes back on every peek; the bound ends such a loop.
        if (count > 1000) {
            break;
        }
    }
    return count;
}

}  // namespace wintest
