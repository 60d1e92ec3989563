// The draw context's drawing operations.
#include "DrawContext.h"

#include <cmath>

#include "FrameTimers.h"
#include "Ovkit.h"
#include "WorldMath.h"

// Draws pictures, numbers, boxes and text from state kept in the context: callers set the
// position, and most operations fill in the picture or the far edges themselves before ending in
// drawPicture, which places them through easedRect. Text adds its slide offsets on its own, and
// rotated pictures go by their arguments alone. Blend settings outlive the call that makes them,
// so setGlowBlend comes before the drawing it is meant for. The frame-rate counter borrows the
// same context.
void DrawContext::drawPicture()
{
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    easedRect(&x1, &y1, &x2, &y2);
    ovkit::PutGraphStretched(x1, y1, x2, y2, picture, transparent);
}

// A negative value or an unknown sheet draws nothing; 0 draws one digit. Left and top are put
// back, while right, bottom and picture keep the last digit's.
void DrawContext::drawNumber(int sheet, int value, bool leftAligned)
{
    if (value < 0 || sheet < 0 || sheet >= ImageTable::NumberSheetCount) {
        return;
    }
    NumberSheet const& numbers = images.numberSheets[sheet];
    int const savedLeft = left, savedTop = top;
    int digits = 1;
    for (int rest = value / 10; rest > 0; rest /= 10) {
        ++digits;
    }
    // Digits go from the units leftwards. With 407 left-aligned, the 7 lands two widths right of
    // left and the 4 on left; otherwise the 7 sits on left and the rest extend before it.
    int const unitsLeft = leftAligned ? savedLeft + (digits - 1) * numbers.width : savedLeft;
    int rest = value;
    for (int i = 0; i < digits; ++i, rest /= 10) {
        left = unitsLeft - i * numbers.width;
        top = savedTop;
        right = left + numbers.width;
        bottom = top + numbers.height;
        picture = numbers.digits[rest % 10];
        drawPicture();
    }
    left = savedLeft;
    top = savedTop;
}

void DrawContext::drawBox(std::uint32_t color, bool filled)
{
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    easedRect(&x1, &y1, &x2, &y2);
    ovkit::PutBox(x1, y1, x2, y2, color, filled ? 1 : 0);
}

void DrawContext::drawImage(int n)
{
    picture = imageGraph(n);
    if (picture == 0) {
        return;
    }
    right = left + imageWidth(n);
    bottom = top + imageHeight(n);
    drawPicture();
}

void DrawContext::drawStrip(int n)
{
    if (n < 0 || n >= FixedSheets::StripCount) {
        return;
    }
    picture = sheets.strips[n];
    int const savedRight = right, savedBottom = bottom;
    right = left + 400;
    bottom = top + 25;
    drawPicture();
    right = savedRight;
    bottom = savedBottom;
}

void DrawContext::setGlowBlend(bool pulsing, double strength, int frame)
{
    double const wave = pulsing ? triangleWave(frame % 120, 120) * 200 : 100;
    ovkit::SetBlendModeParam(2, cutToInt(strength * wave));
}

// Two passes over the same rectangle; the second one's blend stays set for whatever is drawn next.
void DrawContext::drawPictureGlow()
{
    ovkit::SetBlendModeParam(1, 200);
    drawPicture();
    ovkit::SetBlendModeParam(2, 100);
    drawPicture();
}

void DrawContext::drawRotatedPicture(double centerX, double centerY, double scaleX, double scaleY, double angle,
                                     ovkit::RESOURCE_HANDLE graph, bool transparent, bool mirrored)
{
    int width = 0, height = 0;
    if (ovkit::QueryGraphSize(graph, &width, &height) != 0) {
        return;
    }
    // Half sizes, since the corners are turned about the centre. With y growing downwards, a
    // positive angle turns the picture clockwise.
    int const hw = cutToInt(width * scaleX * 0.5);
    int const hh = cutToInt(height * scaleY * 0.5);
    double const c = std::cos(angle), s = std::sin(angle);
    auto x = [&](int px, int py) { return cutToInt(px * c - py * s + centerX); };
    auto y = [&](int px, int py) { return cutToInt(px * s + py * c + centerY); };
    // The engine takes the graph's top-left, top-right, bottom-left and
    // bottom-right corners in that order; mirrored, left and right swap.
    int const l = mirrored ? hw : -hw;
    int const r = -l;
    ovkit::PutGraphQuad(x(l, -hh), y(l, -hh), x(r, -hh), y(r, -hh), x(l, hh), y(l, hh), x(r, hh), y(r, hh), graph,
                        transparent ? 1 : 0);
}

void DrawContext::drawStringAt(int font, char const* text, int offsetX, int offsetY)
{
    ovkit::RESOURCE_HANDLE handle = fontHandle(font);
    if (handle == -1) {
        // The fallback font is created on first need and its handle kept, so later strings reuse
        // it.
        if (fonts.defaultFont == 0) {
            fonts.defaultFont = ovkit::CreateFontToHandle(nullptr, -1, -1, -1, -1, -1, 0, -1);
        }
        handle = fonts.defaultFont;
    }
    int const x = left + easedOffset(easingFrame, slide[0], slideHalving[0] != 0) + offsetX;
    int const y = top + easedOffset(easingFrame, slide[1], slideHalving[1] != 0) + offsetY;
    ovkit::DrawTextWithFont(x, y, text, textColor, handle, edgeColor, 0);
}

void DrawContext::drawString(int font, char const* text, bool plain, double alpha)
{
    std::uint32_t const color = textColor;
    // drawStringAt reads its colour from textColor, so the shadow borrows the edge colour and goes
    // first, under the text.
    textColor = edgeColor;
    drawStringAt(font, text, 2, 2);
    textColor = color;
    if (plain) {
        drawStringAt(font, text, 0, 0);
        return;
    }
    // The outline passes go beneath the full-strength one: alpha 1 gives 155, 88, 44 and finally
    // 255. The plain path above leaves the blend untouched.
    ovkit::SetBlendModeParam(3, cutToInt(alpha * 155));
    drawStringAt(font, text, -2, 0);
    drawStringAt(font, text, 2, 0);
    drawStringAt(font, text, 0, -2);
    drawStringAt(font, text, 0, 2);
    ovkit::SetBlendModeParam(1, cutToInt(alpha * 88));
    drawStringAt(font, text, -1, 0);
    drawStringAt(font, text, 0, -1);
    ovkit::SetBlendModeParam(1, cutToInt(alpha * 44));
    drawStringAt(font, text, -1, -1);
    ovkit::SetBlendModeParam(1, cutToInt(alpha * 255));
    drawStringAt(font, text, 0, 0);
    ovkit::SetBlendModeParam(0, 200);
}

void FpsMeter::draw()
{
    context->left = 770;
    context->top = 575;
    // The screens share this context, so their leftover slide must not shift the counter.
    for (int& distance : context->slide) {
        distance = 0;
    }
    context->drawNumber(2, static_cast<int>(framesPerSecond), true);
}
