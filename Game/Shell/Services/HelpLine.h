// The notice band across the upper screen and the information bar at its
// foot. Their drawing is the screen framework's (HelpLineDrawing.cpp).
#pragma once

#include <cstdint>
#include <string>

class DrawContext;

class HelpLine {
public:
    DrawContext* context;
    std::string text;
    std::uint8_t shown;
    std::int32_t pulse;  // 120 .. 1, round again

    void init(DrawContext* drawContext);
    // An empty text hides the band.
    void setText(char const* newText);
    void clear() { text.clear(); }
    void tick();
    // The band breathes; the text shows in the last 30 frames of each round.
    void draw();
};

class InfoBar {
public:
    DrawContext* context;
    std::string text;
    std::int32_t displayTimer;  // frames a message stays up
    std::int32_t tipCountdown;
    std::int32_t tipIndex;  // 0 .. TipCount - 1

    static constexpr int TipCount = 41;
    static char const* const Tips[TipCount];

    void init(DrawContext* drawContext);
    // A message that is not permanent stays up for 600 frames.
    void setText(char const* newText, bool permanent = false);
    // Once a frame: a message counts down and holds the tip countdown at 0,
    // so the frame after it runs out draws a new tip; otherwise a new tip
    // every 1,200 frames, the last one twice as often as the others.
    void showRandomTip();
    void draw();
};
