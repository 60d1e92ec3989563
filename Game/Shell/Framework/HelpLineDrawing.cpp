// The notice band's and the information bar's drawing.
#include <string>

#include "BlendModes.h"
#include "DrawContext.h"
#include "FrameTimers.h"
#include "HelpLine.h"
#include "Ovkit.h"
#include "WorldMath.h"

namespace {

// Text at a place of the screen, wherever a region's slide left the context.
void PlaceText(DrawContext& context, int x, int y)
{
    context.left = x;
    context.top = y;
    for (int& distance : context.slide) {
        distance = 0;
    }
    context.textColor = ovkit::PackColorCode(255, 255, 255);
}

}  // namespace

void HelpLine::draw()
{
    if (text.empty()) {
        shown = 0;
    }
    if (shown == 0 || context == nullptr) {
        return;
    }
    ovkit::SetBlendModeParam(BlendAlpha, cutToInt(triangleWave(pulse, 120) * 25 + 100));
    ovkit::PutBox(0, 75, 800, 125, ovkit::PackColorCode(0, 0, 0), 1);
    int const phase = context->timers != nullptr ? context->timers->animation % 120 : 0;
    double const wave = triangleWave(phase, 120);
    int const alpha = cutToInt((30 - pulse) * (wave * 0.5 + 0.5) * 255 / 30);
    if (alpha <= 0) {
        return;
    }
    // The fade goes to the text itself: the outlined text sets its own
    // blends, which would show it at full strength whatever the pulse.
    ovkit::SetBlendModeParam(BlendAlpha, alpha);
    PlaceText(*context, 70, 90);
    context->drawString(3, text.c_str(), false, alpha / 255.0);
}

void InfoBar::draw()
{
    if (context == nullptr) {
        return;
    }
    ovkit::SetBrightColor(255, 255, 255);
    ovkit::PutBox(0, 570, 800, 600, ovkit::PackColorCode(0, 0, 0), 1);
    PlaceText(*context, 5, 574);
    // The bar holds one line: a help text's line breaks show as spaces.
    std::string line = text;
    for (std::size_t at = line.find("<br>"); at != std::string::npos; at = line.find("<br>", at)) {
        line.replace(at, 4, "　");
    }
    context->drawString(19, line.c_str(), false, 1.0);
}
