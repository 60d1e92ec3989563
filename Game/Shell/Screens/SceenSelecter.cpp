// The selector and the confirm screen.
#include "SceenSelecter.h"

#include <algorithm>

#include "BlendModes.h"
#include "GameApplication.h"
#include "Ovkit.h"
#include "SceenRegions.h"

namespace {

// Runs the two modal questions, a choice from a list and a yes or no, from opening to answer. The
// asker supplies the question from outside; opening prepares the clickable regions, the tick marks
// the one under the pointer, and an accepted click or cancel puts the answer into the screen's
// state block and starts the closing. A cancel that is allowed answers -1, which is no choice's
// index. Drawing sets the regions' rectangles every frame.
constexpr int FlashImage = 35;
constexpr int ChoiceImage = 121;
constexpr int HoveredChoiceImage = 122;
constexpr int SelecterPanelImage = 123;
constexpr int YesImage = 33;
constexpr int NoImage = 30;
constexpr int QuestionFont = 9;
constexpr int ConfirmFont = 19;

}  // namespace

void SceenSelecter::onOpen()
{
    SceenState& s = state();
    // Taken before startOpen changes the state: a selector reopened while closing skips sound 28,
    // but sound 48 follows either way.
    bool const wasClosing = s.closing != 0;
    startOpen(30);
    if (!wasClosing) {
        app_->sound.playSe(28);
    }
    SelecterRequest const& request = app_->selecter;
    s.menuMaximum = request.highestChoice;
    s.openFlash = 10;
    app_->sound.playSe(48);
    for (int i = 0; i < SelecterRequest::Choices; ++i) {
        PartsOfMouseTarget& region = choices_[i];
        region.reset();
        // Hidden until the request says otherwise. Choice i of the request stays region i even
        // when an earlier one is not shown, so the answer is the request's own index.
        region.shown = 0;
        SelecterRequest::Choice const& choice = request.choices[i];
        if (choice.shown != 0) {
            showRegion(region);
            region.caption = choice.text;
            // The help is taken only under its flag, as the string may still hold an earlier
            // question's text: onClose clears the flag, not the string.
            if (choice.hasHelp != 0) {
                region.setTexts(choice.help.c_str());
            }
        }
        region.picture = app_->draw.imageGraph(HoveredChoiceImage);
    }
}

void SceenSelecter::onClose()
{
    startClose(30);
    state().closed = 1;
    // The flags go with the question they belong to, so the next asker has to set hasHelp again
    // for each choice with a help text. The shown flags and the texts are left as they are.
    for (SelecterRequest::Choice& choice : app_->selecter.choices) {
        choice.hasHelp = 0;
    }
}

bool SceenSelecter::update(int event)
{
    SceenState& s = state();
    switch (event) {
    case SceenEventTick:
        // Emptied first, so a help text vanishes once the pointer is on no choice.
        app_->infoBar.setText("");
        hoverRegions(*app_, choices_, SelecterRequest::Choices);
        for (PartsOfMouseTarget const& region : choices_) {
            if (region.hovered != 0) {
                app_->infoBar.setText(region.texts[0].c_str());
            }
        }
        break;
    case SceenEventDecide:
        if (s.inputOn == 0) {
            break;
        }
        // A click beside the choices leaves the question open. The answer is set before onClose
        // marks the state block closed, so it is there for whoever finds the block closed.
        for (int i = 0; i < SelecterRequest::Choices; ++i) {
            if (choices_[i].hovered != 0) {
                s.answer = i;
                app_->sound.playSe(59);
                s.menu = i;
                onClose();
            }
        }
        break;
    case SceenEventCancel:
        // Without cancelAllowed the event does nothing, and one of the choices has to be taken.
        if (s.cancelAllowed != 0) {
            app_->sound.playSe(29);
            s.answer = -1;
            onClose();
        }
        break;
    default:
        break;
    }
    return true;
}

void SceenSelecter::draw()
{
    SceenState& s = state();
    DrawContext& context = app_->draw;
    setEasing(context, s);
    drawBackdrop(s.alphaFactor, true);
    ovkit::SetBlendModeParam(BlendAlpha, 255);

    int x = 0, y = 0;
    centred(context, SelecterPanelImage, &x, &y);
    int const panelWidth = context.imageWidth(SelecterPanelImage);
    int const panelHeight = context.imageHeight(SelecterPanelImage);
    // The flash takes the panel image's own size, while the panel below is drawn 650 x 400
    // whatever the image; with an image of another size the two would no longer cover each other.
    drawOpenFlash(context, s, FlashImage, x, y, x + panelWidth, y + panelHeight);

    ovkit::SetBrightColor(255, 255, 255);
    ovkit::SetBlendModeParam(BlendAlpha, 255);
    context.picture = context.imageGraph(SelecterPanelImage);
    context.setRect(x, y, x + 650, y + 400);
    context.drawPictureGlow();

    context.left = x + 50;
    context.top = y + 90;
    drawPulsingText(*app_, QuestionFont, app_->selecter.question.c_str());

    // The hovered image's size sets the layout for both pictures, so a row does not shift when the
    // pointer comes over it. With an image 50 high the tops lie 60 apart: y + 140, y + 200, y +
    // 260. The rectangle itself is a fixed 550 x 50.
    int const choiceLeft = (800 - context.imageWidth(HoveredChoiceImage)) / 2;
    int const choiceHeight = context.imageHeight(HoveredChoiceImage);
    for (int i = 0; i < SelecterRequest::Choices; ++i) {
        PartsOfMouseTarget& region = choices_[i];
        int const top = y + 140 + i * (choiceHeight + 10);
        region.setRect(choiceLeft, top, choiceLeft + 550, top + 50);
        region.captionX = 50;
        region.captionY = 10;
        region.captionFont = QuestionFont;
        region.picture = context.imageGraph(region.hovered != 0 ? HoveredChoiceImage : ChoiceImage);
        drawRegionWithGlow(*app_, region, s.frameCounter);
    }
    app_->infoBar.draw();
}

void SceenConfirm::onOpen()
{
    SceenState& s = state();
    bool const wasClosing = s.closing != 0;
    startOpen(10);
    if (!wasClosing) {
        app_->sound.playSe(28);
    }
    app_->sound.playSe(48);
    s.openFlash = 30;
    for (PartsOfMouseTarget& region : answers_) {
        region.reset();
        showRegion(region);
    }
    // Set after the resets above, and only here: draw() places the answers but does not choose
    // their pictures.
    answers_[Yes].picture = app_->draw.imageGraph(YesImage);
    answers_[No].picture = app_->draw.imageGraph(NoImage);
}

void SceenConfirm::onClose()
{
    startClose(10);
    state().closed = 1;
}

void SceenConfirm::playAnswerSound()
{
    // -1 stands for the usual sound, 44; any other value in the state block is played in its
    // place.
    int const sound = state().firstSound;
    app_->sound.playSe(sound == -1 ? 44 : sound);
}

bool SceenConfirm::update(int event)
{
    SceenState& s = state();
    switch (event) {
    case SceenEventTick:
        hoverRegions(*app_, answers_, 2);
        break;
    case SceenEventDecide:
        onClose();
        // The whole screen is a Yes: only a click with the No region hovered refuses, and a click
        // beside both regions counts as Yes.
        s.answer = answers_[No].hovered != 0 ? No : Yes;
        playAnswerSound();
        break;
    case SceenEventCancel:
        // An allowed cancel answers -1, so it can be told from No, which is 1; a test for 0 alone
        // takes both as a refusal. A secondSound of -1 gives the usual 29.
        if (s.cancelAllowed != 0) {
            app_->sound.playSe(s.secondSound == -1 ? 29 : s.secondSound);
            onClose();
            s.answer = -1;
        } else {
            s.answer = No;
            playAnswerSound();
        }
        break;
    default:
        break;
    }
    return true;
}

void SceenConfirm::draw()
{
    SceenState& s = state();
    DrawContext& context = app_->draw;
    double const a = s.alphaFactor;
    setEasing(context, s);
    // This parameter reaches its full 100 in half the fade, while the flash image follows the
    // plain factor: at a = 0.5 it is 100 here and 127 of 255 there.
    ovkit::SetBlendModeParam(BlendAlpha, static_cast<int>(std::min(1.0, 2 * a) * 100));
    drawBackdrop(a, true);

    ovkit::SetBlendModeParam(BlendAlpha, static_cast<int>(a * 255));
    int const flashWidth = context.imageWidth(FlashImage);
    int const flashHeight = context.imageHeight(FlashImage);
    int const flashLeft = (800 - flashWidth) / 2;
    int const flashTop = (600 - flashHeight) / 2;
    drawFallingOpenFlash(context, s, FlashImage, flashLeft, flashTop, flashLeft + flashWidth, flashTop + flashHeight);

    ovkit::SetBrightColor(255, 255, 255);
    ovkit::SetBlendModeParam(BlendAlpha, static_cast<int>(a * 255));
    context.picture = context.imageGraph(FlashImage);
    context.setRect(flashLeft, flashTop, flashLeft + flashWidth, flashTop + flashHeight);
    context.drawPictureGlow();

    int x = 0, y = 0;
    // The selector's panel is not drawn here, yet its size places the question: another panel
    // image moves this text too.
    centred(context, SelecterPanelImage, &x, &y);
    context.left = x + 95;
    context.top = y + 120;
    drawPulsingText(*app_, ConfirmFont, app_->sceens.confirmQuestion);

    ovkit::SetBlendModeParam(BlendNone, 200);
    // The two squares of 150 span 225-375 and 425-575, 50 apart and centred on 400. The index is
    // also the answer, so Yes, 0, stands on the left.
    for (int i = 0; i < 2; ++i) {
        PartsOfMouseTarget& region = answers_[i];
        region.setRect(225 + 200 * i, 270, 375 + 200 * i, 420);
        context.setVerticalOpen(YesImage);
        region.drawHighlighted(app_, s.frameCounter, region.hovered != 0);
    }
    app_->infoBar.setText("[画面のどこかclick]はい [R-click]いいえ");
    app_->infoBar.draw();
}
