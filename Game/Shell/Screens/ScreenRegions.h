// What the screens share for their regions and fades: showing a region,
// hovering a row of them, and the easing of a fade.
#pragma once

#include "GameApplication.h"
#include "PartsOfMouseTarget.h"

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
