// Draw settings as the settings reset and the draw-target selection need
// them, until the draw settings are built: the bright colour and the draw area
// clamped to the screen.
#include <utility>

#include "OvGraphicsCamera.h"
#include "OvGraphicsDevice.h"
#include "OvGraphicsState.h"
#include "OvMemImg.h"

namespace ovkit {

int SetBrightColor(int red, int green, int blue)
{
    auto clamp = [](int value) { return static_cast<std::uint32_t>(value < 0 ? 0 : value > 255 ? 255 : value); };
    GraphicsBase.draw.brightColor = clamp(red) << 16 | clamp(green) << 8 | clamp(blue);
    SetMemImgDrawBright(static_cast<int>(GraphicsBase.draw.brightColor));
    return 0;
}

int SetDrawAreaRect(int x1, int y1, int x2, int y2)
{
    int width = 0;
    int height = 0;
    if (QueryGraphSize(GraphicsBase.drawTarget, &width, &height) != 0) {
        return -1;
    }
    auto order = [](int& low, int& high, int limit) {
        if (low > high) {
            std::swap(low, high);
        }
        low = low < 0 ? 0 : low > limit ? limit : low;
        high = high < 0 ? 0 : high > limit ? limit : high;
    };
    order(x1, x2, width);
    order(y1, y2, height);
    DRAW_SETTINGS& draw = GraphicsBase.draw;
    draw.drawArea = RECT{x1, y1, x2, y2};
    draw.drawAreaF = RECT_F{static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2), static_cast<float>(y2)};
    SetMemImgDrawArea(&draw.drawArea);
    draw.emptyArea = x1 == x2 || y1 == y2 ? 1 : 0;
    if (draw.emptyArea != 0 || D3D9.hardwareMode == 0) {
        return 0;
    }
    if (IsDeviceCreated() == 0) {
        return -1;
    }
    SetDeviceViewport(platform::D3DVIEWPORT9{static_cast<platform::DWORD>(x1), static_cast<platform::DWORD>(y1),
                                             static_cast<platform::DWORD>(x2 - x1), static_cast<platform::DWORD>(y2 - y1),
                                             0.0f, 1.0f});
    SetDeviceScissorRect(draw.drawArea);
    return SetDrawAreaViewport(draw.drawArea);
}

}  // namespace ovkit
