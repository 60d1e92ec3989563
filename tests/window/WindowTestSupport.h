// A window procedure that records what it receives, and a fixture that runs
// every test on a clean window system.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Kernel/Kernel.h"
#include "Window/Window.h"

namespace wintest {

using namespace platform;

struct Received {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Messages reaching the recording procedure, in order.
std::vector<Received>& Log();
// Called by the recording procedure before DefWindowProcA; a non-empty result is returned instead.
extern std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT&)> g_hook;
LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Messages of the log among `interesting`, in order.
std::vector<UINT> Only(std::vector<UINT> const& interesting);

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    HWND Make(DWORD style, DWORD exStyle, int x, int y, int width, int height, char const* cls = "VunTestClass");
    // Takes and dispatches messages until the queue holds none.
    int Drain();
};

}  // namespace wintest
