// The screen base: binding, the frame driver, events from the input snapshot,
// cursor timers, fades and the confirm protocol.
#include "SceenBase.h"

#include <cstdio>
#include <cstring>

#include "BlendModes.h"
#include "GameApplication.h"
#include "Ovkit.h"

// Runs one screen from its shared state block: requests open or close it, a counter fades it, and
// input becomes events for its update. bindState must come first, since app_ and state_ are null
// until then. updateFrame then takes requests, the fade and the events in that order, and tells
// the screens below whether the input is taken. Drawing reads the same fade counter, and
// askConfirm talks to the confirm screen through that screen's own state block.
void SceenBase::bindState(int id, GameApplication* application)
{
    app_ = application;
    state_ = &application->sceens[id];
    SceenState& s = *state_;
    s.id = id;
    s.closing = 0;
    s.opening = 0;
    s.active = 0;
    s.visible = 0;
    s.fadeCounter = 0;
    s.inputOn = 1;
    s.frameCounter = 0;
    s.framesSinceOpen = 0;
}

bool SceenBase::updateFrame(bool consumed)
{
    SceenState& s = *state_;
    // One request is taken per frame, an open first; a close requested together with it waits for
    // the next frame.
    if (s.openRequest != 0) {
        s.openRequest = 0;
        s.closed = 0;
        onOpen();
    } else if (s.closeRequest != 0) {
        s.closeRequest = 0;
        onClose();
    }
    if (s.fadeCounter > 0) {
        // An opening falls by 1 a frame, anything else by 6, so a close of 30 is over in 5 frames.
        s.fadeCounter -= s.opening != 0 ? 1 : 6;
        if (s.fadeCounter < 0) {
            s.fadeCounter = 0;
        }
    }
    if (s.opening != 0) {
        // Single precision 0.3, as the fade was made: the flag clears a frame
        // earlier than with a double 0.3 for lengths such as 120.
        if (s.fadeLength * 0.3f > s.fadeCounter) {
            s.opening = 0;
        }
        // Input is held back during the opening, including the frame in which the flag clears.
        consumed = true;
    }
    // startClose has already cleared active; visible lasts until here so that the closing fade can
    // be drawn.
    if (s.closing != 0 && s.fadeCounter <= 0) {
        s.closing = 0;
        s.visible = 0;
        s.active = 0;
    }
    if (!consumed && s.active != 0) {
        // While a question is open, inputOn is 0: nothing is collected and the old events are
        // kept. Once no screen above takes the input, update gets the same events again, which
        // brings the handler back to askConfirm for the answer.
        if (s.inputOn != 0) {
            collectEvents();
        }
        tickCursorTimers();
        // By index: a handler may add an event, which runs in this frame.
        for (std::size_t k = 0; k < events_.size(); ++k) {
            if (update(events_[k])) {
                consumed = true;
            }
        }
        // Tested again because update may have changed inputOn: asking a question keeps the
        // events, receiving its answer drops them.
        if (s.inputOn != 0) {
            events_.clear();
        }
    }
    // A running fade keeps input from the screens below, even when this screen is closing.
    return s.fadeCounter > 0 ? true : consumed;
}

void SceenBase::collectEvents()
{
    SceenState& s = *state_;
    InputState& in = app_->input;
    if (s.framesSinceOpen < 100) {
        ++s.framesSinceOpen;
    }
    // Comes first in every collected frame, so update runs even without input.
    events_.push_back(SceenEventTick);
    // The four directions are tested independently, so two can arrive in one frame.
    if (in.isCommandTriggered(41)) {
        events_.push_back(SceenEventUp);
    }
    if (in.isCommandTriggered(43)) {
        events_.push_back(SceenEventDown);
    }
    if (in.isCommandTriggered(44)) {
        events_.push_back(SceenEventLeft);
    }
    if (in.isCommandTriggered(42)) {
        events_.push_back(SceenEventRight);
    }
    if (in.leftCurrent != 0 && in.leftPrevious == 0) {
        events_.push_back(SceenEventLeftPressed);
    }
    if (in.rightCurrent != 0 && in.rightPrevious == 0) {
        events_.push_back(SceenEventRightPressed);
    }
    // Exactly one of these, tested lazily in this order: a command tested
    // moves its repeat counter, one not reached does not.
    bool const leftReleased = in.leftPrevious != 0 && in.leftCurrent == 0;
    bool const rightReleased = in.rightPrevious != 0 && in.rightCurrent == 0;
    // The wheel wins: a button released in the same frame gives no decide or cancel event.
    if (in.wheelForwardCurrent != 0) {
        events_.push_back(SceenEventWheelForward);
    } else if (in.wheelBackCurrent != 0) {
        events_.push_back(SceenEventWheelBack);
    } else if (in.isCommandTriggered(31) || leftReleased) {
        events_.push_back(SceenEventDecide);
    } else if (in.isCommandTriggered(32)) {
        events_.push_back(SceenEventCancel);
    } else if (rightReleased) {
        events_.push_back(SceenEventCancel);
    } else if (in.isCommandTriggered(33)) {
        events_.push_back(SceenEventCommand33);
    } else if (in.isCommandTriggered(34)) {
        events_.push_back(SceenEventCommand34);
    } else if (in.isCommandTriggered(35)) {
        events_.push_back(SceenEventCommand35);
    } else if (in.isCommandTriggered(36)) {
        events_.push_back(SceenEventCommand36);
    }
    static constexpr std::int32_t padEvents[8] = {SceenEventPad10,  SceenEventPad20,  SceenEventPad40,  SceenEventPad80,
                                                  SceenEventPad100, SceenEventPad200, SceenEventPad400, SceenEventPad800};
    // Bits 0x10 to 0x800 match the table's order, and each gives an event only in the frame it
    // goes down.
    for (int k = 0; k < 8; ++k) {
        int const bit = 0x10 << k;
        if ((in.padCurrent & bit) != 0 && (in.padPrevious & bit) == 0) {
            events_.push_back(padEvents[k]);
        }
    }
}

void SceenBase::tickCursorTimers()
{
    SceenState& s = *state_;
    int const cell = s.cell();
    // No cell is chosen while the menu is -1 (the main screen's cancel).
    if (cell < 0 || cell >= SceenState::Cells) {
        s.frameCounter = s.frameCounter + 1 == 600 ? 0 : s.frameCounter + 1;
        return;
    }
    double* timers = s.valueTimers[cell];
    // valueMaximum is inclusive; the second bound keeps the index inside the array.
    for (int v = 0; v <= s.valueMaximum[cell] && v < SceenState::Values; ++v) {
        if (timers[v] > 0) {
            timers[v] -= 1;
        }
    }
    if (s.pulse > 0) {
        s.pulse -= 1;
    }
    int const current = s.value[cell];
    // The current value's timer gets 20 steps whenever both counters are at 0. As pulse restarts
    // at 200, that happens every 200 frames while the cursor stays put. The test for exactly 0
    // relies on timers holding whole numbers.
    if (current >= 0 && current < SceenState::Values && timers[current] == 0 && s.pulse == 0) {
        s.pulse = 200;
        timers[current] += 20;
    }
    s.frameCounter = s.frameCounter + 1 == 600 ? 0 : s.frameCounter + 1;
}

void SceenBase::startOpen(int frames)
{
    SceenState& s = *state_;
    // Reopening during a close skips the fade: with the counter at 0 the next updateFrame clears
    // opening. A screen already active keeps its fade state and only has its cursor reset below.
    if (s.closing != 0) {
        s.opening = 1;
        s.closing = 0;
        s.active = 1;
        s.visible = 1;
        s.fadeCounter = 0;
    } else if (s.active == 0) {
        s.opening = 1;
        s.closing = 0;
        s.fadeCounter = frames;
        s.fadeLength = frames;
        s.active = 1;
        s.visible = 1;
    }
    // Only the grid's small arrays are cleared: the value timers stay as they
    // are (untouched pages stay unmapped).
    int const oldCell = s.item;
    std::memset(s.cursorRow, 0, sizeof s.cursorRow);
    std::memset(s.value, 0, sizeof s.value);
    std::memset(s.pageLastRow, 0, sizeof s.pageLastRow);
    s.menu = 0;
    s.menuMaximum = 0;
    s.value[s.cell()] = 0;
    s.valueMaximum[s.cell()] = 0;
    s.pulse = 0;
    // Uses the item from before this opening, so it had to be read before item is set to 0 below.
    if (oldCell >= 0 && oldCell < SceenState::Items) {
        s.valueTimers[oldCell][0] = 20;
    }
    s.item = 0;
    s.itemMaximum = 9;
    s.spareFlag = 0;
    // Makes the next drawBackdrop capture the screen afresh.
    s.backdropCaptured = 0;
    s.lastValue = 0;
    // If update itself leads here, this also ends the event loop in updateFrame, which rereads the
    // size.
    events_.clear();
}

void SceenBase::startClose(int frames)
{
    SceenState& s = *state_;
    // fadeLength keeps the opening's value and stays the divisor in applyFadeBlend: closing with
    // 15 after opening with 30 fades from 0.5, not from 1.
    s.closing = 1;
    s.active = 0;
    s.fadeCounter = frames;
}

void SceenBase::applyFadeBlend()
{
    SceenState& s = *state_;
    s.alphaFactor = 1;
    // Without a length there is nothing to divide by, and the factor stays 1.
    if (s.fadeLength <= 0) {
        return;
    }
    if (s.closing != 0) {
        s.alphaFactor = s.fadeCounter / s.fadeLength;
        ovkit::SetBlendModeParam(BlendAlpha, static_cast<int>(s.alphaFactor * 255));
    } else if (s.opening != 0) {
        // With length 30 and counter 21 the factor is 9 / 30 = 0.3, an alpha of 76.
        s.alphaFactor = (s.fadeLength - s.fadeCounter) / s.fadeLength;
        ovkit::SetBlendModeParam(BlendAlpha, static_cast<int>(s.alphaFactor * 255));
    }
}

void SceenBase::resetBlend()
{
    ovkit::SetBrightColor(255, 255, 255);
    ovkit::SetBlendModeParam(BlendNone, 0);
}

void SceenBase::drawIfVisible()
{
    if (state_->visible != 0) {
        // The fade is set before draw, and the reset keeps this screen's blend from reaching the
        // next one drawn.
        applyFadeBlend();
        draw();
        resetBlend();
    }
}

void SceenBase::drawBackdrop(double factor, bool blur)
{
    SceenState& s = *state_;
    // The capture takes whatever is on the screen now, so the first call after an open must come
    // before the screen draws anything of its own.
    if (s.backdropCaptured == 0) {
        // Made at the first capture: a hundred screen pictures made at
        // start-up would hold 400 MB that most screens never use.
        if (s.backdrop <= 0) {
            s.backdrop = ovkit::CreateScreenGraph(800, 600, 0);
        }
        if (s.backdrop > 0) {
            ovkit::CaptureScreenToGraph(0, 0, 800, 600, s.backdrop);
        }
        // Set even when no picture could be made, so creation is not retried until the next open.
        s.backdropCaptured = 1;
        blurredReady_ = false;
    }
    ovkit::SetBrightColor(255, 255, 255);
    int const blurAlpha = static_cast<int>(factor * 30);
    if (blur && keepBlurredBackdrop && blurredReady_ && factor == blurredFactor_) {
        // Eighteen full-screen draws a frame while the screen stands open.
        ovkit::SetBlendModeParam(BlendNone, 255);
        ovkit::PutGraph(0, 0, blurred_, 0);
        // Leaves the same blend as the composing path below, so what is drawn next looks alike
        // either way.
        ovkit::SetBlendModeParam(BlendAlpha, blurAlpha);
        return;
    }
    ovkit::SetBlendModeParam(BlendAlpha, 255);
    ovkit::PutGraphStretched(0, 0, 800, 600, s.backdrop, 0);
    if (blur) {
        ovkit::SetBlendModeParam(BlendAlpha, blurAlpha);
        ovkit::PutGraphStretched(0, 0, 800, 600, s.backdrop, 0);
        static constexpr int offsets[4] = {-10, -5, 0, 5};
        // Sixteen shifted copies, each at the low blurAlpha (30 at factor 1), build up the blur.
        for (int dx : offsets) {
            for (int dy : offsets) {
                ovkit::PutGraphStretched(dx, dy, dx + 800, dy + 600, s.backdrop, 0);
            }
        }
        // A factor that held for two frames (the fade is over) is kept.
        if (keepBlurredBackdrop && factor == lastFactor_ && s.backdrop > 0) {
            if (blurred_ <= 0) {
                blurred_ = ovkit::CreateScreenGraph(800, 600, 0);
            }
            // A failed capture leaves the flag clear, and the blur is composed again on the next
            // call.
            blurredReady_ = blurred_ > 0 && ovkit::CaptureScreenToGraph(0, 0, 800, 600, blurred_) == 0;
            blurredFactor_ = factor;
        }
    }
    lastFactor_ = factor;
    ovkit::SetBrightColor(255, 255, 255);
}

int SceenBase::askConfirm(char const* question, int firstSound, int secondSound)
{
    SceenState& confirm = app_->sceens[SceenIdConfirm];
    SceenState& s = *state_;
    confirm.firstSound = firstSound;
    confirm.secondSound = secondSound;
    int answer = -1;
    // The first call opens the box and turns this screen's input off; later calls find it off and
    // wait for closed. A question too long for the buffer is cut.
    if (s.inputOn != 0) {
        std::snprintf(app_->sceens.confirmQuestion, sizeof app_->sceens.confirmQuestion, "%s", question);
        confirm.openRequest = 1;
        confirm.cancelAllowed = 1;
        confirm.confirmPending = 0;
        s.inputOn = 0;
    } else if (confirm.closed != 0) {
        // Cleared once read, so that the next question does not take this answer for its own.
        confirm.closed = 0;
        confirm.confirmPending = 0;
        s.inputOn = 1;
        answer = confirm.answer;
    }
    s.confirmPending = 0;
    return answer;
}
