// Clickable regions: drawing, slides, hover, ripples and held clicks.
#include "PartsOfMouseTarget.h"

#include <algorithm>

#include "BlendModes.h"
#include "DrawContext.h"
#include "GameApplication.h"
#include "InputState.h"
#include "WorldMath.h"

namespace {

// Draws rectangular mouse targets and tracks the mouse over them. updateHover sets hovered and
// starts a ripple on entry; the drawing methods read that flag and age the ripples. draw goes
// through prepareDraw, which loads the slide into the shared context and steps it, then through
// drawBody, which paints under the brightness and blend in force. The glow variants draw the
// region again over itself.
constexpr int SlideFrames = 60;
// The first drawing cuts this to 19, so a ripple is seen for 19 drawings.
constexpr int RippleLife = 30;

std::uint32_t DefaultTextColor() { return ovkit::PackColorCode(255, 200, 200); }

}  // namespace

PartsOfMouseTarget::PartsOfMouseTarget() : captionColor(ovkit::PackColorCode(255, 255, 255))
{
    std::fill(std::begin(textColors), std::end(textColors), DefaultTextColor());
}

PartsOfMouseTarget::~PartsOfMouseTarget() = default;

void PartsOfMouseTarget::reset()
{
    // With enabled and slideIn clear, updateHover finds no hit until both are set again. shown,
    // dimmed, selected, the press counter and running ripples keep their values.
    hovered = 0;
    slideX = 0;
    slideY = 0;
    slideFrame = 0;
    enabled = 0;
    slideIn = 0;
    blocked = 0;
    framed = 1;
    captionColor = ovkit::PackColorCode(255, 255, 255);
    ripplesOn = 1;
}

void PartsOfMouseTarget::setTexts(char const* text)
{
    // All five texts become the same string, null counting as empty. The colours return to the
    // default too, so other colours must be set after this call.
    std::fill(std::begin(texts), std::end(texts), text != nullptr ? text : "");
    std::fill(std::begin(textColors), std::end(textColors), DefaultTextColor());
}

bool PartsOfMouseTarget::prepareDraw(DrawContext& context, int red, int green, int blue)
{
    int const scale = dimmed != 0 ? 188 : 255;
    ovkit::SetBrightColor(red * scale / 255, green * scale / 255, blue * scale / 255);
    context.slide[0] = slideX;
    context.slide[1] = slideY;
    context.slide[2] = slideX;
    context.slide[3] = slideY;
    // Sliding in adds 1; sliding out takes a fifth of what is left, at least 1: 60, 48, 39, 32 and
    // on down to 0. Every call is a step, whether the region is shown or not.
    slideFrame = slideIn != 0 ? slideFrame + 1 : slideFrame - std::max(1, slideFrame / 5);
    slideFrame = std::clamp(slideFrame, 0, SlideFrames);
    context.easingFrame = slideFrame;
    context.easingLength = SlideFrames;
    return shown != 0;
}

void PartsOfMouseTarget::drawBody(DrawContext& context)
{
    // Sets no blend or brightness, so that drawRipples can paint the same look tinted and added.
    if (picture != 0) {
        context.picture = picture;
        context.transparent = 1;
        context.drawPicture();
    } else if (framed != 0) {
        context.drawBox(ovkit::PackColorCode(25, 20, 80), true);
        context.drawBox(ovkit::PackColorCode(155, 55, 155), false);
    }
}

void PartsOfMouseTarget::draw(GameApplication* app)
{
    DrawContext& context = app->draw;
    if (!prepareDraw(context, 255, 255, 255)) {
        return;
    }
    int const font = captionFont != 0 ? captionFont : 20;
    context.setRect(left, top, right, bottom);
    // Only the box gets its own alpha here. A picture keeps the blend set before the call, which
    // is what makes its glowing copy glow.
    if (picture == 0 && framed != 0) {
        ovkit::SetBlendModeParam(BlendAlpha, hovered != 0 ? 200 : 150);
    }
    drawBody(context);
    if (!caption.empty()) {
        context.left = left + captionX;
        context.top = top + captionY;
        context.textColor = captionColor;
        context.drawString(font, caption.c_str(), false, 1.0);
    }
}

void PartsOfMouseTarget::drawHighlighted(GameApplication* app, int frame, bool highlighted)
{
    if (highlighted) {
        ovkit::SetBlendModeParam(BlendAlpha, 150);
        draw(app);
        ovkit::SetBlendModeParam(BlendAdd, 50);
    } else {
        ovkit::SetBlendModeParam(BlendNone, 255);
    }
    draw(app);
    if (hovered != 0) {
        drawRipples(app);
        // Must follow the ripples, which leave their own additive blend and orange brightness;
        // draw restores the brightness itself.
        app->draw.setGlowBlend(true, 2.0, frame);
        draw(app);
    }
}

void PartsOfMouseTarget::drawWithGlow(GameApplication* app, int frame, bool glowing, bool pulsing)
{
    // This check steps the slide as well, so a shown region takes two steps here, three when
    // glowing.
    if (!prepareDraw(app->draw, 255, 255, 255)) {
        return;
    }
    ovkit::SetBlendModeParam(BlendNone, 255);
    draw(app);
    if (glowing) {
        drawRipples(app);
        app->draw.setGlowBlend(pulsing, 2.0, frame);
        draw(app);
    }
    ovkit::SetBlendModeParam(BlendNone, 255);
}

void PartsOfMouseTarget::drawWithHoverGlow(GameApplication* app, int frame)
{
    drawWithGlow(app, frame, hovered != 0, hovered != 0);
}

void PartsOfMouseTarget::drawWithMarkGlow(GameApplication* app, int frame)
{
    drawWithGlow(app, frame, hovered != 0 || selected != 0, glowPulsing != 0);
}

void PartsOfMouseTarget::drawRipples(GameApplication* app)
{
    if (ripplesOn == 0) {
        return;
    }
    DrawContext& context = app->draw;
    for (auto it = ripples.begin(); it != ripples.end();) {
        std::int32_t& life = *it;
        life = std::min(life, 20) - 1;
        if (life <= 0) {
            // erase returns the next ripple, so only a survivor is stepped past.
            it = ripples.erase(it);
            continue;
        }
        // At life 10 the passes grow by 5 and by 7.5 cut to an int, both added at 100.
        for (int i = 0; i < 2; ++i) {
            int const grow = cutToInt((20 - life) * (i + 2) * 0.25);
            context.setRect(left - grow, top - grow, right + grow, bottom + grow);
            ovkit::SetBrightColor(255, 200, 100);
            ovkit::SetBlendModeParam(BlendAdd, cutToInt(life / 20.0 * 200));
            drawBody(context);
        }
        ++it;
    }
}

std::uint8_t PartsOfMouseTarget::updateHover(InputState const& input, bool countPresses)
{
    // The test uses the resting rectangle, without the slide offset.
    bool const inside = enabled != 0 && slideIn != 0 && shown != 0 && blocked == 0 && left <= input.mouseX &&
                        input.mouseX <= right && top <= input.mouseY && input.mouseY <= bottom;
    if (inside) {
        // hovered still holds the last call's result here, so one entry starts one ripple.
        if (ripplesOn != 0 && hovered == 0) {
            ripples.push_back(RippleLife);
        }
        ++hoverFrames;
        hovered = 1;
        if (countPresses) {
            if (input.isButtonHeld(true)) {
                ++pressRepeat;
            } else if (pressRepeat > 0) {
                --pressRepeat;
            }
            // The cap bounds the run-down: isLongPressed turns true on the 10th held frame and,
            // from 11, false on the second frame after release.
            if (pressRepeat > 10) {
                pressRepeat = 11;
            }
        }
    } else {
        hovered = 0;
        hoverFrames = 0;
        // Leaving lets the count run down rather than clearing it; the clamp below stops it at 0.
        if (countPresses) {
            --pressRepeat;
        }
    }
    pressRepeat = std::max(pressRepeat, 0);
    return hovered;
}
