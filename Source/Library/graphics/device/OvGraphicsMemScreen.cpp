// The memory screen: the picture of the software road, composed in a memory
// image that presenting copies into the window.
#include <cstring>

#include "OvGraphicsCore.h"
#include "OvSystemBase.h"

namespace ovkit {


std::uint32_t PackMemImgColor(MEMIMG const* image, int red, int green, int blue)
{
    // Without a colour format there are no channel positions to pack into, so the result is 0, the
    // same value as black.
    if (IsMemImgValid(image) == 0 || image->base->colorFormat == nullptr) {
        return 0;
    }
    COLOR_FORMAT const& format = *image->base->colorFormat;
    auto channel = [](int value, int width, int shift) {
        if (width == 0) {
            return 0u;
        }
        auto const v = static_cast<std::uint32_t>(value < 0 ? 0 : value > 255 ? 255 : value);
        // Values are clamped to 0-255 and then scaled to the channel's width by dropping low bits
        // or adding zero bits. A 5-bit channel turns 255 into 255 >> 3 = 31, a 6-bit one into 63.
        return (width >= 8 ? v << (width - 8) : v >> (8 - width)) << shift;
    };
    return channel(red, format.redWidth, format.redShift) | channel(green, format.greenWidth, format.greenShift) |
           channel(blue, format.blueWidth, format.blueShift);
}

int CreatePrimarySurfaceMemImg()
{
    // A second start-up without a shut-down between must not leak the old screen.
    ReleasePrimarySurfaceMemImg();
    // Any depth other than 16 gets a 32-bit screen image.
    int const colorType = GetScreenColorBits() == 16 ? MEMIMG_COLOR_RGB565 : MEMIMG_COLOR_RGB32;
    if (CreateScreenMemImg(&SoftwarePath.screen, Screen.width, Screen.height, colorType) != 0) {
        AbortWithMessage("プライマリサーフェス用の MEMIMG の作成に失敗しました\n");
    }
    // The counter rises here and on release, so a value remembered from before no longer matches
    // once the work images have been replaced.
    ++SoftwarePath.workGeneration;
    std::memset(&SoftwarePath.stringWork, 0, sizeof SoftwarePath.stringWork);
    std::memset(&SoftwarePath.stringWorkAlpha, 0, sizeof SoftwarePath.stringWorkAlpha);
    CreateMemImg(&SoftwarePath.stringWork, Screen.width, Screen.height, -1, 0, colorType, 0, 0, 0, nullptr);
    CreateMemImg(&SoftwarePath.stringWorkAlpha, Screen.width, Screen.height, -1, 0, colorType, 0, 1, 0, nullptr);
    FillMemImgPlain(&SoftwarePath.screen, nullptr,
                    PackMemImgColor(&SoftwarePath.screen, Screen.backgroundRed, Screen.backgroundGreen,
                                    Screen.backgroundBlue));
    SoftwarePath.drawTarget = &SoftwarePath.screen;
    // Drawing starts on the whole screen, unblended, at full brightness.
    platform::RECT const whole{0, 0, Screen.width, Screen.height};
    SetMemImgDrawArea(&whole);
    SetMemImgDrawBlendMode(0, 255);
    SetMemImgDrawBright(0xFFFFFF);
    return 0;
}

int ReleasePrimarySurfaceMemImg()
{
    // The target is dropped only if it is one of the three images about to be released, which
    // would leave it pointing at a dead image. A target set to some other image is kept.
    if (SoftwarePath.drawTarget == &SoftwarePath.screen || SoftwarePath.drawTarget == &SoftwarePath.stringWork ||
        SoftwarePath.drawTarget == &SoftwarePath.stringWorkAlpha) {
        SoftwarePath.drawTarget = nullptr;
    }
    ++SoftwarePath.workGeneration;
    ReleaseMemImg(&SoftwarePath.screen);
    ReleaseMemImg(&SoftwarePath.stringWork);
    ReleaseMemImg(&SoftwarePath.stringWorkAlpha);
    return 0;
}

}  // namespace ovkit
