// A clickable region: a rectangle with a picture or a framed box and an
// outlined caption, sliding in and out, dimmed, hovered with ripples and a
// pulsing glow, and counting a held click.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Ovkit.h"

class DrawContext;
class GameApplication;
struct InputState;

class PartsOfMouseTarget {
public:
    PartsOfMouseTarget();
    virtual ~PartsOfMouseTarget();
    PartsOfMouseTarget(PartsOfMouseTarget const&) = default;
    PartsOfMouseTarget& operator=(PartsOfMouseTarget const&) = default;

    // The picture or the framed box, then the caption.
    virtual void draw(GameApplication* app);

    // Leaves the rectangle, the texts and the picture.
    void reset();
    void setTexts(char const* text);
    // The bright colour (dimmed: at 188/255), the slides and the next slide
    // frame into the context; whether the region is shown.
    bool prepareDraw(DrawContext& context, int red, int green, int blue);
    // Highlighted at alpha 150 and added at 50, else unblended; hovered, with
    // its ripples and a glowing copy.
    void drawHighlighted(GameApplication* app, int frame, bool highlighted);
    // Drawn, then while hovered its ripples and a copy under a pulsing glow;
    // no blending after. A region not shown draws nothing and leaves the blend.
    void drawWithHoverGlow(GameApplication* app, int frame);
    // The same, hovered or marked selected; the glow pulses only while
    // glowPulsing is set, else it is steady.
    void drawWithMarkGlow(GameApplication* app, int frame);
    // Draws and ages the ripples of entering the region.
    void drawRipples(GameApplication* app);
    // Once a frame: whether the mouse is over the region (all four edges
    // count); with countPresses, the held-click counter.
    std::uint8_t updateHover(InputState const& input, bool countPresses);
    bool isLongPressed() const { return pressRepeat > 9; }

    std::uint8_t shown = 0;
    std::uint8_t enabled = 0;
    std::uint8_t dimmed = 0;
    std::uint8_t slideIn = 0;  // clear: sliding out
    std::uint8_t blocked = 0;  // no hit test
    std::uint8_t hovered = 0;
    std::uint8_t framed = 1;   // a box where there is no picture
    std::uint8_t ripplesOn = 1;
    // The main screen's marks: a glow that pulses (clear: steady), a chosen
    // row, a long press seen by its hover refresh.
    std::uint8_t glowPulsing = 0;
    std::uint8_t selected = 0;
    std::uint8_t longPressed = 0;
    std::string texts[5];
    std::uint32_t textColors[5];
    std::uint32_t captionColor;
    int left = 0, right = 0, top = 0, bottom = 0;
    void setRect(int newLeft, int newTop, int newRight, int newBottom)
    {
        left = newLeft;
        top = newTop;
        right = newRight;
        bottom = newBottom;
    }
    int captionX = 0, captionY = 0;  // from left and top
    std::string caption;
    int captionFont = 0;  // 0: font 20
    ovkit::RESOURCE_HANDLE picture = 0;  // 0: none
    int slideX = 0, slideY = 0;  // the offset at slide frame 0
    int slideFrame = 0;          // 0-60
    int hoverFrames = 0;
    int pressRepeat = 0;  // 0-11
    std::vector<std::int32_t> ripples;  // their lives

private:
    // The region's own look over the context's rectangle.
    void drawBody(DrawContext& context);
    void drawWithGlow(GameApplication* app, int frame, bool glowing, bool pulsing);
};
