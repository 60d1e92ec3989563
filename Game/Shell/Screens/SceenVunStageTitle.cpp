// The stage title screen.
#include "SceenVunStageTitle.h"

#include <algorithm>

#include "BlendModes.h"
#include "GameApplication.h"
#include "Ovkit.h"
#include "SceenRegions.h"

namespace {

// Plays a card between stages as a countdown of phases. onOpen picks the mode from two flags and
// refills the counters; each update tests the counters first and then takes one from the first
// phase still above zero, so phases of zero length are skipped; draw reads the same counters to
// choose what to show. Phase 3 waits at its full length until done_ is set, which the clear card
// gets by itself and the title card by a press. Once phase 3 has run out, the next event closes
// the screen.
constexpr int PhaseLengths[SceenVunStageTitle::Phases] = {60, 60, 30, 30, 0, 0, 0, 0, 0, 0};
constexpr int HeldPhase = 3;
constexpr int ColumnWidth = 32;

// Script flags set by the event scripts' "SETFLG".
constexpr int DefeatFlag = 143;
constexpr int ClearFlag = 144;

// The card's texts are placed on the screen from this current position.
constexpr int CardX = 100;
constexpr int CardY = 100;

bool endsCard(int event)
{
    return event == SceenEventDecide || event == SceenEventCancel || event == SceenEventCommand33 ||
           event == SceenEventCommand34;
}

}  // namespace

void SceenVunStageTitle::resetTimeline()
{
    for (int i = 0; i < Phases; ++i) {
        timeline_[i] = {PhaseLengths[i], PhaseLengths[i]};
    }
}

int SceenVunStageTitle::currentPhase() const
{
    for (int i = 0; i < Phases; ++i) {
        if (timeline_[i].counter > 0) {
            return i;
        }
    }
    return -1;
}

StageDetailRecord const* SceenVunStageTitle::stage() const
{
    int const id = app_->player.currentStage();
    if (id < 0 || id >= StageTable::DetailCount || app_->stages.details[id].used == 0) {
        return nullptr;
    }
    return &app_->stages.details[id];
}

void SceenVunStageTitle::onOpen()
{
    startOpen(10);
    app_->sound.stopBgm();
    done_ = 0;
    GadgetFilePlayer const& player = app_->player;
    // Defeat wins when both flags are set.
    mode_ = player.gameFlags[DefeatFlag] != 0 ? ModeDefeat : player.gameFlags[ClearFlag] != 0 ? ModeClear : ModeTitle;
    resetTimeline();
    state().backdropCaptured = 0;
}

void SceenVunStageTitle::onClose() { startClose(120); }

// Steps once per event: the frame tick every frame, and once more for each
// button of that frame.
bool SceenVunStageTitle::update(int event)
{
    // Phase 1 must have run out before a press counts. The clear card needs none: 60 + 60 + 30 +
    // 30 events empty the timeline and the next one closes it. In defeat mode nothing here sets
    // done_, so phase 3 holds.
    if (timeline_[1].counter == 0) {
        if (mode_ == ModeClear) {
            done_ = 1;
        }
        if (mode_ != ModeDefeat && endsCard(event)) {
            done_ = 1;
        }
    }
    // The counter is 1 for a single update, because the same call takes it to 0 further down; the
    // stage's music therefore starts once, ending the silence begun in onOpen.
    if (timeline_[1].counter == 1 && mode_ == ModeTitle) {
        if (StageDetailRecord const* record = stage()) {
            app_->sound.changeBgm(record->bgm, 0, true, true);
        }
    }
    if (done_ != 0 && timeline_[HeldPhase].counter <= 0) {
        onClose();
    }
    int const phase = currentPhase();
    if (phase >= 0 && (phase != HeldPhase || done_ != 0)) {
        --timeline_[phase].counter;
    }
    return true;
}

int SceenVunStageTitle::columnHeight(DrawContext const& context, int step)
{
    // Step 0 gives 600 and step 1 gives 600 * 0.8 = 480; from step 29 on the result cuts to 0, so
    // the columns are gone about halfway through phase 1's 60 steps.
    return static_cast<int>(600 * (1 - context.easeA[step]));
}

void SceenVunStageTitle::drawCard(double strength)
{
    DrawContext& context = app_->draw;
    ovkit::SetBlendModeParam(BlendAlpha, static_cast<int>(strength * 255));
    ovkit::PutBox(0, 0, 800, 600, ovkit::PackColorCode(0, 0, 0), 1);
    ovkit::SetBlendModeParam(BlendAlpha, 255);
    context.left = CardX;
    context.top = CardY;
    // The texts' places are screen positions.
    auto text = [&context](int font, char const* line, int x, int y) {
        // Taking the card's corner off cancels the current position: the subtitle's 260, 120 goes
        // in as 160, 20.
        context.drawStringAt(font, line, x - CardX, y - CardY);
    };
    if (mode_ == ModeTitle) {
        if (StageDetailRecord const* record = stage()) {
            text(25, record->title.c_str(), 100, 150);
            text(16, record->subtitle.c_str(), 260, 120);
            for (int j = 0; j < 3; ++j) {
                if (record->description[j] != "-") {
                    text(19, record->description[j].c_str(), 150, 275 + 30 * j);
                }
            }
        }
    } else if (mode_ == ModeClear) {
        text(9, "STAGE CLEAR !!", 100, 100);
    } else {
        text(9, "満身創痍 !!", 100, 100);
    }
    if (mode_ != ModeClear && timeline_[2].counter <= 0) {
        double const wave = triangleWave(state().frameCounter % 60, 60);
        ovkit::SetBlendModeParam(BlendAlpha, static_cast<int>(100 + 155 * strength * wave));
        text(20, "PLEASE PRESS ANY BUTTON", 250, 500);
    }
}

// The old picture parts in 32-pixel columns, even ones sliding up and odd
// ones down, uncovering the card.
void SceenVunStageTitle::drawColumns()
{
    Phase const& phase = timeline_[1];
    int const step = std::clamp(phase.length - phase.counter, 0, DrawContext::EasingSteps - 1);
    int const h = columnHeight(app_->draw, step);
    ovkit::RESOURCE_HANDLE const backdrop = state().backdrop;
    if (h <= 0 || backdrop <= 0) {
        return;
    }
    for (int x = 0; x < 800; x += ColumnWidth) {
        // Even columns show the picture's lowest h rows at the top of the screen, odd ones its
        // highest h rows at the bottom.
        if (x / ColumnWidth % 2 == 0) {
            ovkit::PutGraphPart(x, 0, x, 600 - h, ColumnWidth, h, backdrop, 0, 0);
        } else {
            ovkit::PutGraphPart(x, 600 - h, x, 0, ColumnWidth, h, backdrop, 0, 0);
        }
    }
}

void SceenVunStageTitle::draw()
{
    SceenState& s = state();
    DrawContext& context = app_->draw;
    setEasing(context, s);
    drawBackdrop(s.alphaFactor, true);
    // The capture has to come before the card is drawn below, or this frame's card would get into
    // the picture that the columns are cut from.
    if (s.alphaFactor < 1) {
        s.backdropCaptured = 0;
    } else if (s.backdrop > 0) {
        // Taken back every frame: the blurred backdrop blurs further.
        ovkit::CaptureScreenToGraph(0, 0, 800, 600, s.backdrop);
        forgetBlurredBackdrop();
    }
    ovkit::SetBlendModeParam(BlendAlpha, 255);
    switch (currentPhase()) {
    case 1:
        drawCard(1);
        drawColumns();
        break;
    case 2: {
        // The stage title's card dims to half by counter 15 of 30 and stays there. Phase 3 takes
        // over at the same 0.5, holds it, and fades on only below its own counter 15, so the
        // strength never jumps between the two.
        double const r = static_cast<double>(timeline_[2].counter) / timeline_[2].length;
        drawCard(mode_ == ModeTitle ? std::max(r, 0.5) : 1);
        break;
    }
    case 3: {
        double const r = static_cast<double>(timeline_[3].counter) / timeline_[3].length;
        drawCard(mode_ == ModeTitle && r > 0.5 ? 0.5 : r);
        break;
    }
    default:
        break;
    }
    ovkit::SetBlendModeParam(BlendAlpha, 255);
}
