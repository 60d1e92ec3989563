// Presents a frame into the main window and reads it back from Xvfb's screen.
#pragma once

#include <cstdint>

#include <gtest/gtest.h>

#include "DrawSupport.h"
#include "OvSystemBase.h"
#include "Ovkit.h"
#include "WaitUntil.h"
#include "Window/Window.h"
#include "XvfbScreen.h"

namespace vun2test {

// Moves the main window to the screen's top left and the pointer (which Xvfb
// draws into its screen) out of its way, presents with FlipScreen, and reads
// the screen until it shows `drawn` at the window's client area: the X server
// draws in its own time. `shown` gets what the screen held there; returns the
// number of pixels that differ (-1 when the window could not be placed).
inline int FlipAndReadXvfb(d3dtest::Frame const& drawn, d3dtest::Frame* shown)
{
    platform::HWND const window = ovkit::GetMainWindow();
    platform::RECT frame{};
    if (!platform::GetWindowRect(window, &frame) ||
        !platform::MoveWindow(window, 0, 0, frame.right - frame.left, frame.bottom - frame.top, 1)) {
        ADD_FAILURE() << "the window could not be placed";
        return -1;
    }
    platform::SetCursorPos(1279, 1023);
    EXPECT_EQ(ovkit::FlipScreen(), 0);
    platform::POINT corner{0, 0};
    platform::ClientToScreen(window, &corner);
    int differing = 0;
    shown->width = drawn.width;
    shown->height = drawn.height;
    WaitUntil([&] {
        XvfbScreen const screen;
        shown->pixels.clear();
        differing = 0;
        for (int y = 0; y < drawn.height; ++y) {
            for (int x = 0; x < drawn.width; ++x) {
                long const pixel = screen.Pixel(corner.x + x, corner.y + y);
                shown->pixels.push_back(0xFF000000u | static_cast<std::uint32_t>(pixel));
                differing += shown->pixels.back() != drawn.At(x, y) ? 1 : 0;
            }
        }
        return differing == 0;
    }, 100);
    return differing;
}

}  // namespace vun2test
