// The title's menu and picture.
#include "SceenTitle.h"

#include <algorithm>

#include "BlendModes.h"
#include "GameApplication.h"
#include "Ovkit.h"

namespace {

// Draws the title and turns its menu's answer into a request for the next screen. One number, the
// position, drives the picture: it runs from 120 to 0 on opening and back on closing, with the
// curtain above 90, the logo below 90, and the texts and the start of the music at 0. A press
// first opens the selecter with its choices; a later event, arriving once the selecter is marked
// closed, reads the answer. The slides live in the shared draw context, so the helpers set them
// back to zero after use.
constexpr int CurtainImage = 1;
constexpr int BackgroundImage = 128;
constexpr int TitleLogoImage = 131;
constexpr int TitleBgm = 21;
constexpr int FirstFigure = 59;
constexpr int SecondFigure = 94;

// The pair of the guild, one step every 18 frames.
constexpr int FigureStepFrames = 18;

struct MenuChoice {
    char const* text;
    char const* help;
};
// The order carries the answer's meaning: update switches on the index, so moving an entry here
// needs its case moved too.
constexpr MenuChoice MenuChoices[SelecterRequest::Choices] = {
    {"はじめから", "最初からはじめます"},
    {"つづきから", "セーブデータをよみこみます"},
    {"オプション", "キーコンフィグとかします"},
    {"おわる", "ゲームを終了します"},
};

void setSlides(DrawContext& context, int left, int top, int right, int bottom, bool halving)
{
    int const slides[4] = {left, top, right, bottom};
    for (int edge = 0; edge < 4; ++edge) {
        context.slide[edge] = slides[edge];
        context.slideHalving[edge] = halving ? 1 : 0;
    }
}

}  // namespace

void SceenTitle::setup(int id, GameApplication* application)
{
    bindState(id, application);
    state().item = 0;
}

void SceenTitle::onOpen()
{
    startOpen(OpenFrames);
    bgmStarted_ = 0;
    app_->sound.loadBgm(22);
    app_->sound.loadBgm(23);
}

bool SceenTitle::update(int event)
{
    if (event != SceenEventDecide && event != SceenEventCancel && event != SceenEventCommand33 &&
        event != SceenEventCommand34) {
        return true;
    }
    SceenState& selecter = app_->sceens[SceenIdSelecter];
    if (selecter.closed == 0) {
        askMenu();
        return true;
    }
    state().inputOn = 1;
    // Clearing the mark lets the next press open the menu again instead of acting on the old
    // answer a second time.
    selecter.closed = 0;
    switch (selecter.answer) {
    case 0:
        app_->sceens[SceenIdStart].openRequest = 1;
        break;
    case 1:
        app_->sceens[SceenIdLoad].openRequest = 1;
        break;
    case 2:
        app_->sceens[SceenIdOption].openRequest = 1;
        break;
    case 3:
        // Once the title has faded out no screen takes the input: the game ends.
        onClose();
        break;
    default:
        break;
    }
    return true;
}

void SceenTitle::askMenu()
{
    app_->sound.playSe(48);
    state().inputOn = 0;
    SceenState& selecter = app_->sceens[SceenIdSelecter];
    selecter.openRequest = 1;
    selecter.cancelAllowed = 1;
    SelecterRequest& request = app_->selecter;
    request.question = "メニューを選択してください";
    request.highestChoice = SelecterRequest::Choices - 1;
    for (SelecterRequest::Choice& choice : request.choices) {
        choice.shown = 0;
    }
    for (int i = 0; i < SelecterRequest::Choices; ++i) {
        SelecterRequest::Choice& choice = request.choices[i];
        choice.shown = 1;
        choice.text = MenuChoices[i].text;
        choice.hasHelp = 1;
        choice.help = MenuChoices[i].help;
    }
}

void SceenTitle::draw()
{
    // startNewGame sets this one tick before SceenStart asks the title to close, so that closing
    // shows no curtain.
    if (app_->player.started() != 0) {
        return;
    }
    SceenState& s = state();
    // The closing plays the opening backwards.
    int const position = static_cast<int>(s.closing != 0 ? s.fadeLength - s.fadeCounter : s.fadeCounter);
    DrawContext& context = app_->draw;

    s.alphaFactor = 1;
    ovkit::SetBlendModeParam(BlendAlpha, 255);
    context.left = 0;
    context.top = 0;
    context.transparent = 0;
    setSlides(context, 0, 0, 0, 0, false);
    context.drawImage(BackgroundImage);

    bool const curtain = OpenFrames - position < 30;
    if (curtain) {
        if (OpenFrames - position == 1) {
            app_->sound.playSe(32);
        }
        drawCurtain(position);
    }
    if (position < 90) {
        // The position stays 0 while the title is open, so the flag keeps the track from being
        // started again every frame.
        if (position == 0 && bgmStarted_ == 0) {
            bgmStarted_ = 1;
            app_->sound.changeBgm(TitleBgm, 0, true, true);
        }
        drawLogo(position);
        if (position == 0) {
            drawTexts();
        }
    }
    drawFigures();
    ovkit::SetBlendModeParam(BlendAlpha, static_cast<int>(s.alphaFactor * 255));
    // Drawn a second time because the figures went on after the first; without it the pair would
    // stand in front of the curtain.
    if (curtain) {
        drawCurtain(position);
    }
}

// Two halves that cover the screen at first and part up and down.
void SceenTitle::drawCurtain(int position)
{
    DrawContext& context = app_->draw;
    ovkit::SetBlendModeParam(BlendAlpha, 255);
    // Position 120 gives frame -1, which the easing clamps to its first step, so each half is a
    // full 300 high. Position 91 gives frame 28, where 300 * 0.8^27 is below 1 and the halves have
    // gone.
    context.easingFrame = 30 - std::max(0, position + 1 - 90);
    context.easingLength = 30;
    context.picture = context.imageGraph(CurtainImage);
    context.transparent = 1;
    context.setRect(0, 0, 800, 0);
    setSlides(context, 0, 0, 0, 300, false);
    context.drawPicture();
    context.top = 600;
    context.bottom = 600;
    setSlides(context, 0, -300, 0, 0, false);
    context.drawPicture();
    setSlides(context, 0, 0, 0, 0, false);
}

// The logo drops in from above and turns opaque over 40 frames.
void SceenTitle::drawLogo(int position)
{
    SceenState& s = state();
    DrawContext& context = app_->draw;
    // At position 89, n is 1 and v is 39: the alpha is 1 - 39/90, about 0.57, and the logo hangs
    // the full 300 above its place. At 88 the halving has already cut that to 150. From position
    // 50 down v is 0, and the logo stands opaque at rest.
    int const n = 90 - position;
    int const v = 40 - std::min(n, 40);
    s.alphaFactor = 1 - v / 90.0;
    ovkit::SetBlendModeParam(BlendAlpha, static_cast<int>(s.alphaFactor * 255));
    context.easingFrame = 40 - v;
    context.easingLength = 40;
    context.left = 50;
    context.top = 0;
    context.transparent = 1;
    setSlides(context, 0, -300, 0, -300, true);
    context.drawImage(TitleLogoImage);
    setSlides(context, 0, 0, 0, 0, false);
}

void SceenTitle::drawTexts()
{
    DrawContext& context = app_->draw;
    // At phase 10 the wave is 1/3 and the strength 100 + 155 = 255, so the prompt is at full from
    // phase 10 through 50.
    int const wavePhase = state().frameCounter % 60;
    context.left = 250;
    context.top = 500;
    context.textColor = ovkit::PackColorCode(255, 255, 255);
    context.edgeColor = ovkit::PackColorCode(0, 0, 0);
    // 100 to 565 over the 0-255 scale: the blend setter caps it, so the
    // prompt stays opaque for most of each second.
    context.drawString(20, "画面をクリックしてください", false, (100 + 465 * triangleWave(wavePhase, 60)) / 255);
    context.left = 220;
    context.top = 565;
    context.textColor = ovkit::PackColorCode(255, 100, 100);
    context.drawString(19, "(C)2026 vun2開発チーム デモ版です。", false, 1.0);
    context.left = 700;
    context.top = 5;
    context.textColor = ovkit::PackColorCode(255, 255, 255);
    context.drawString(19, "ver1.0.2", false, 1.0);
}

void SceenTitle::drawFigures()
{
    DrawContext& context = app_->draw;
    // Counter 54 gives step 3 and counter 72 gives step 0 again, so one walk cycle lasts 72
    // counts.
    int const step = app_->timers.counter6000 / FigureStepFrames % 4;
    struct Figure {
        int character, x;
    };
    for (Figure const figure : {Figure{FirstFigure, 308}, Figure{SecondFigure, 392}}) {
        context.picture = app_->characters.dotGraph(figure.character, 3, step);
        context.transparent = 1;
        context.setRect(figure.x, 330, figure.x + 72, 330 + 96);
        context.drawPicture();
    }
}
