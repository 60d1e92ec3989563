// The text input screen.
#include "SceenInput.h"

#include <algorithm>
#include <cstring>

#include "BlendModes.h"
#include "GameApplication.h"
#include "SceenRegions.h"

namespace {

constexpr int PanelImage = 44;
constexpr int PromptFont = 19;

}  // namespace

void SceenInput::setup(int id, GameApplication* application)
{
    // A reset binds the screens again: the handle of the game left behind
    // would stay in the engine's table for good.
    dropHandle();
    bindState(id, application);
}

void SceenInput::dropHandle()
{
    if (handle_ > 0) {
        ovkit::DeleteKeyInputHandle(handle_);
    }
    handle_ = 0;
}

void SceenInput::remakeHandle()
{
    dropHandle();
    TextInputRequest& request = app_->textInput;
    // The text must fit the result with its terminator.
    request.maximumLength = std::clamp(request.maximumLength, ShortestMaximum, LongestMaximum);
    handle_ = ovkit::MakeKeyInputHandle(request.maximumLength, 0, 0, 0, 0);
    if (handle_ > 0) {
        ovkit::ActivateKeyInput(handle_);
    }
}

void SceenInput::onOpen()
{
    SceenState& s = state();
    bool const wasClosing = s.closing != 0;
    startOpen(10);
    if (!wasClosing) {
        app_->sound.playSe(28);
    }
    s.openFlash = 30;
    remakeHandle();
}

void SceenInput::onClose()
{
    startClose(10);
    state().closed = 1;
}

bool SceenInput::update(int event)
{
    if (event != SceenEventTick) {
        return true;
    }
    int const typing = handle_ > 0 ? ovkit::GetKeyInputState(handle_) : -1;
    if (typing == -1) {
        // No handle (the engine's table was full) or a lost one: no Enter
        // was pressed, and the result must not be read from it.
        remakeHandle();
        return true;
    }
    if (typing != 1) {
        return true;
    }
    TextInputRequest& request = app_->textInput;
    if (ovkit::GetKeyInputText(request.result, handle_) != 0) {
        request.result[0] = '\0';
    }
    if (request.result[0] != '\0') {
        dropHandle();
        app_->sound.playSe(44);
        onClose();
    } else {
        remakeHandle();
    }
    return true;
}

void SceenInput::draw()
{
    SceenState& s = state();
    DrawContext& context = app_->draw;
    double const a = s.alphaFactor;
    setEasing(context, s);
    // Slid in from the left while opening, and the same way back while closing.
    textLeft_ = context.easedOffset(s.fadeLength - s.fadeCounter, -800, true) + 150;
    drawBackdrop(a, true);
    ovkit::SetBlendModeParam(BlendAlpha, static_cast<int>(a * 255));

    int x = 0, y = 0;
    centred(context, PanelImage, &x, &y);
    int const width = context.imageWidth(PanelImage);
    int const height = context.imageHeight(PanelImage);
    drawFallingOpenFlash(context, s, PanelImage, x, y, x + width, y + height);

    // The panel opens vertically from its middle.
    ovkit::SetBrightColor(255, 255, 255);
    ovkit::SetBlendModeParam(BlendAlpha, static_cast<int>(a * 255));
    context.picture = context.imageGraph(PanelImage);
    context.setRect(x, y, x + width, y + height);
    context.setVerticalOpen(PanelImage);
    context.slideHalving[1] = 1;
    context.slideHalving[3] = 1;
    context.drawPicture();
    context.slideHalving[1] = 0;
    context.slideHalving[3] = 0;
    for (int& slide : context.slide) {
        slide = 0;
    }

    context.left = textLeft_ + 30;
    context.top = 255;
    drawPulsingText(*app_, PromptFont, app_->textInput.prompt.c_str());

    ovkit::PutBox(textLeft_ + 45, 290, textLeft_ + 440, 315, ovkit::PackColorCode(50, 50, 100), 1);
    ovkit::PutBox(textLeft_ + 45, 290, textLeft_ + 440, 315, ovkit::PackColorCode(132, 100, 170), 0);
    if (handle_ > 0) {
        ovkit::DrawKeyInputText(textLeft_ + 50, 295, handle_);
    }
}
