// What the modal screens share about their regions and fades: showing a
// region, the easing of a fade, and hovering with the hover sound.
#pragma once

#include <algorithm>
#include <cstdint>

#include "BlendModes.h"
#include "GameApplication.h"
#include "PartsOfMouseTarget.h"
#include "SceenBase.h"

// A region that can be hovered and chosen: reset leaves it unable to be.
inline void showRegion(PartsOfMouseTarget& region)
{
    region.shown = 1;
    region.enabled = 1;
    region.slideIn = 1;
}

// Where an easing runs: towards the fade's length while opening and once
// open (the counter runs on after the input is given), back while closing.
inline double fadePosition(SceenState const& s)
{
    return s.closing != 0 ? s.fadeCounter : s.fadeLength - s.fadeCounter;
}

inline void setEasing(DrawContext& context, SceenState const& s)
{
    context.easingFrame = fadePosition(s);
    context.easingLength = s.fadeLength;
    context.eased = 1;
    for (int& slide : context.slide) {
        slide = 0;
    }
}

// Hovers every region; returns the first the mouse has just entered (it
// plays the hover sound), -1 when none. A template: an array of a derived
// region has its own stride.
template <typename Region>
int hoverRegions(GameApplication& app, Region* regions, int count)
{
    int entered = -1;
    for (int i = 0; i < count; ++i) {
        std::uint8_t const before = regions[i].hovered;
        regions[i].updateHover(app.input, false);
        if (before == 0 && regions[i].hovered != 0) {
            app.sound.playSe(58);
            entered = entered < 0 ? i : entered;
        }
    }
    return entered;
}

// The base screens' opening over the main screen: a 30-frame fade with
// its sound, the record maxima brought up to date.
inline void openBaseScreen(SceenBase& screen, GameApplication& app)
{
    screen.startOpen(30);
    app.sound.playSe(28);
    app.updateRecordMaxima();
}

// Their close: a 30-frame fade, the closed flag for the screen that waits.
inline void closeBaseScreen(SceenBase& screen)
{
    screen.startClose(30);
    screen.state().closed = 1;
}

// The list screens' scrolling by a row: left, command 36 and the wheel
// forward go up; right, command 35 and the wheel back go down, no further
// than `last` (a negative last counts as 0). False for any other event.
inline bool scrollRows(int event, std::int32_t& top, int last)
{
    switch (event) {
    case SceenEventLeft:
    case SceenEventCommand36:
    case SceenEventWheelForward:
        top = std::max(0, top - 1);
        return true;
    case SceenEventRight:
    case SceenEventCommand35:
    case SceenEventWheelBack:
        top = std::min(std::max(0, last), top + 1);
        return true;
    default:
        return false;
    }
}

// A region as the modal screens draw it: its ripples, itself, and once more
// glowing, pulsing with the screen's frame counter, while hovered.
inline void drawRegionWithGlow(GameApplication& app, PartsOfMouseTarget& region, int frame)
{
    region.drawRipples(&app);
    region.draw(&app);
    if (region.hovered != 0) {
        app.draw.setGlowBlend(true, 2.0, frame);
        region.draw(&app);
    }
}

// A picture's rectangle centred on the screen.
inline void centred(DrawContext const& context, int image, int* left, int* top)
{
    *left = (800 - context.imageWidth(image)) / 2;
    *top = (600 - context.imageHeight(image)) / 2;
}

// The opening's flash around a panel: two passes of a picture, grown and
// added, the second in orange; one step of the counter per drawn frame.
inline void drawOpenFlash(DrawContext& context, SceenState& s, int image, int left, int top, int right, int bottom)
{
    int const n = s.openFlash;
    if (n <= 0) {
        return;
    }
    for (int pass = 1; pass <= 2; ++pass) {
        if (pass == 2) {
            ovkit::SetBrightColor(255, 100, 0);
        }
        ovkit::SetBlendModeParam(BlendAdd, std::min(155, n * pass * 10));
        int const grow = 2 * n + 10;
        context.setRect(left - grow, top - grow, right + grow, bottom + grow);
        context.picture = context.imageGraph(image);
        context.drawPicture();
    }
    ovkit::SetBrightColor(255, 255, 255);
    s.openFlash = n - 1;
}

// The falling flash's counter, one step of a drawn frame: at most 10, down
// by 1 while above 0 (an undrawn frame takes the step alone).
inline void stepFallingOpenFlash(SceenState& s)
{
    s.openFlash = std::min(s.openFlash, 10);
    if (s.openFlash > 0) {
        --s.openFlash;
    }
}

// The flash of the small questions: at most 10 steps, fading as it grows,
// the orange pass 10 pixels further out.
inline void drawFallingOpenFlash(DrawContext& context, SceenState& s, int image, int left, int top, int right,
                                 int bottom)
{
    int const n = std::min(s.openFlash, 10);
    stepFallingOpenFlash(s);
    if (n <= 0) {
        return;
    }
    context.picture = context.imageGraph(image);
    for (int pass = 1; pass <= 2; ++pass) {
        if (pass == 2) {
            ovkit::SetBrightColor(255, 100, 0);
        }
        ovkit::SetBlendModeParam(BlendAdd, std::clamp(155 - n * pass * 10, 0, 155));
        int const grow = 2 * n + 10 * pass;
        context.setRect(left - grow, top - grow, right + grow, bottom + grow);
        context.drawPicture();
    }
    ovkit::SetBrightColor(255, 255, 255);
}

// A question's text at the current left and top: white on a black outline,
// pulsing over two seconds.
inline void drawPulsingText(GameApplication& app, int font, char const* text)
{
    DrawContext& context = app.draw;
    ovkit::SetBlendModeParam(BlendNone, 200);
    context.textColor = ovkit::PackColorCode(255, 255, 255);
    context.edgeColor = ovkit::PackColorCode(0, 0, 0);
    context.drawString(font, text, false, triangleWave(app.timers.counter6000 % 120, 120) + 0.75);
}
