// The enhancement result screen.
#include "SceenVunCustomResult.h"

#include <algorithm>
#include <cmath>

#include "BlendModes.h"
#include "Formatted.h"
#include "GameApplication.h"
#include "Ovkit.h"
#include "ResultDrawing.h"
#include "SceenRegions.h"

namespace {

// Plays an enhancement on three timers that run in turn: a tick lowers only the first one above 0,
// so 90, 30 and 30 make 150 ticks. draw() picks its scene from the merge timer, bringing two items
// together while it runs and showing the enhanced one at 0. The other two time the second sound
// and decide whether a Decide skips or closes.
constexpr int ResultPhaseLengths[SceenVunCustomResult::Phases] = {90, 30, 30};
constexpr int PhaseSounds[SceenVunCustomResult::Phases] = {13, 50, 0};
constexpr int BurstImage = 157;
constexpr int ItemX = 352;
constexpr int ItemY = 300;
constexpr int ItemSize = 96;
constexpr int ItemTravel = 200;

}  // namespace

int SceenVunCustomResult::degreePercent(double degree)
{
    // NaN fails every comparison: it reads as nothing gained.
    double const held = degree >= 0 ? std::min(degree, 1.0) : 0.0;
    // 0.375 reads 37; 1.5 is held to 1 and reads 100.
    return std::min(100, static_cast<int>(held * 100));
}

int SceenVunCustomResult::iconOf(ItemSlot const& entry) const { return app_->weapons.slotAbility(entry, 1); }

// Serves both opening and Command33, which replays the phases from full timers. Sound 28 belongs
// to onOpen() and isn't repeated.
void SceenVunCustomResult::restart()
{
    state().openFlash = 30;
    for (int i = 0; i < Phases; ++i) {
        timers_[i] = {ResultPhaseLengths[i], ResultPhaseLengths[i]};
    }
}

void SceenVunCustomResult::onOpen()
{
    startOpen(10);
    app_->sound.playSe(28);
    state().backdropCaptured = 0;
    restart();
}

void SceenVunCustomResult::onClose() { startClose(10); }

bool SceenVunCustomResult::update(int event)
{
    switch (event) {
    case SceenEventTick:
        for (Timer& t : timers_) {
            if (t.counter > 0) {
                --t.counter;
                break;
            }
        }
        break;
    case SceenEventDecide:
        // The flash is left to run: its sound still comes after a skip.
        timers_[Merge].counter = 0;
        // The first Decide ends merge and hold, which brings up the enhanced item; a second
        // closes, even with the flash still running. Once the hold has run out, one is enough.
        if (timers_[Hold].counter > 0) {
            timers_[Hold].counter = 0;
        } else {
            onClose();
            app_->sound.playSe(44);
        }
        break;
    case SceenEventCommand33:
        restart();
        break;
    default:
        break;
    }
    return true;
}

void SceenVunCustomResult::playPhaseSounds()
{
    for (int i = 0; i < Phases; ++i) {
        // One below the length is the value after a phase's first tick: 89 plays sound 13 and 29
        // plays 50. Both draw() and stepUndrawn() come here, so an undrawn frame doesn't lose the
        // sound.
        if (PhaseSounds[i] != 0 && timers_[i].counter == timers_[i].length - 1) {
            app_->sound.playSe(PhaseSounds[i]);
        }
    }
}

void SceenVunCustomResult::stepUndrawn()
{
    playPhaseSounds();
    stepFallingOpenFlash(state());
}

void SceenVunCustomResult::drawItem(ItemSlot const& entry, int x, double strength)
{
    int const icon = iconOf(entry);
    ovkit::RESOURCE_HANDLE const graph = icon != 0 ? app_->draw.iconGraph(icon) : -1;
    // An entry without an icon has -1 here and is left out.
    if (graph <= 0) {
        return;
    }
    ovkit::SetBlendModeParam(BlendAlpha, static_cast<int>(255 * strength));
    ovkit::PutGraphStretched(x, ItemY, x + ItemSize, ItemY + ItemSize, graph, 1);
    if (strength < 1) {
        // Turning into light as the two meet.
        ovkit::SetBlendModeParam(BlendAdd, static_cast<int>(255 * (1 - strength)));
        ovkit::PutGraphStretched(x, ItemY, x + ItemSize, ItemY + ItemSize, graph, 1);
    }
}

void SceenVunCustomResult::draw()
{
    SceenState& s = state();
    playPhaseSounds();
    setEasing(app_->draw, s);
    drawBackdrop(s.alphaFactor, true);
    results::drawBurstAndBanner(*app_, s, BurstImage, true, false);

    EnhancementResult const& result = app_->enhancementResult;
    Timer const& merge = timers_[Merge];
    ovkit::SetBrightColor(255, 255, 255);
    if (merge.counter > 0) {
        // m falls from 1 towards 0 and sets both distance and strength. At 45 of 90 it is 0.5: the
        // items stand at 252 and 452, each drawn at 127 in both blend modes.
        double const m = static_cast<double>(merge.counter) / merge.length;
        drawItem(result.before, static_cast<int>(ItemX - ItemTravel * m), m);
        drawItem(result.used, static_cast<int>(ItemX + ItemTravel * m), m);
    } else {
        drawItem(result.after, ItemX, 1);
        std::string const line =
            formatted("アイテムが強化され、強化度が%d→%d％に！", degreePercent(result.degreeBefore),
                      degreePercent(result.degreeAfter));
        results::drawHeadline(*app_, line.c_str());
    }
    ovkit::SetBlendModeParam(BlendAlpha, 255);
}
