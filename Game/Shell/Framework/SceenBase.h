// The base of every screen: its state block, this frame's events, the fades,
// the per-frame driver and the confirm question.
#pragma once

#include <cstdint>
#include <vector>

#include "SceenState.h"

class GameApplication;

class SceenBase {
public:
    virtual ~SceenBase() = default;

    // Handles one event; true when it was consumed.
    virtual bool update(int event) = 0;
    virtual void setup(int id, GameApplication* application) = 0;
    virtual void draw() = 0;
    // What draw() changes that update() reads, for a frame that is not drawn.
    virtual void stepUndrawn() {}
    virtual void onOpen() = 0;
    virtual void onClose() = 0;

    void bindState(int id, GameApplication* application);
    // One frame of this screen; consumedAbove: a screen above took the input.
    // True when this screen takes it from the screens below.
    bool updateFrame(bool consumedAbove);
    void collectEvents();
    void tickCursorTimers();
    void startOpen(int frames);
    void startClose(int frames);
    void applyFadeBlend();
    void resetBlend();
    void drawIfVisible();
    void stepUndrawnIfVisible()
    {
        if (state_->visible != 0) {
            stepUndrawn();
        }
    }
    // What lay behind the screen, captured at the first call after an open;
    // blurred at factor x 30 when asked. The blurred picture covers the
    // whole screen and depends on the capture and the factor alone: once the
    // factor holds still it is drawn from a copy made of it.
    void drawBackdrop(double factor, bool blur);
    // Off: the blurred backdrop is composed afresh every frame (for tests
    // that compare the two).
    static inline bool keepBlurredBackdrop = true;
    // For a screen that writes into its captured backdrop itself.
    void forgetBlurredBackdrop()
    {
        blurredReady_ = false;
        lastFactor_ = -1;
    }
    // Asked every frame with the same question until it gives 0 (yes), 1 (no)
    // or, after the box closed, -1 (cancelled); -1 meanwhile.
    int askConfirm(char const* question, int firstSound, int secondSound);

    SceenState& state() { return *state_; }
    std::vector<std::int32_t> const& events() const { return events_; }

private:
    // The blurred backdrop as last composed, for the factor it was made at.
    std::int32_t blurred_ = 0;
    bool blurredReady_ = false;
    double blurredFactor_ = -1;
    double lastFactor_ = -1;

protected:
    GameApplication* app_ = nullptr;
    SceenState* state_ = nullptr;
    std::vector<std::int32_t> events_;
};
