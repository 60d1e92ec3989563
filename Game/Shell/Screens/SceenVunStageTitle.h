// The banner between story stages: the current stage's title card, the
// stage-clear card or the defeat card, chosen from two script flags when it
// opens, run by a ten-phase timeline that steps once per event handled.
#pragma once

#include <cstdint>

#include "SceenBase.h"

class DrawContext;
struct StageDetailRecord;

class SceenVunStageTitle : public SceenBase {
public:
    static constexpr int Phases = 10;
    enum Mode : std::int32_t { ModeTitle = 0, ModeClear = 1, ModeDefeat = 2 };

    bool update(int event) override;
    void setup(int id, GameApplication* application) override { bindState(id, application); }
    void draw() override;
    void onOpen() override;
    void onClose() override;

    std::int32_t mode() const { return mode_; }
    // The system flow's choice; opening chooses again from the flags.
    void setMode(std::int32_t mode) { mode_ = mode; }
    bool done() const { return done_ != 0; }
    std::int32_t counter(int phase) const { return timeline_[phase].counter; }
    std::int32_t length(int phase) const { return timeline_[phase].length; }
    // The first phase still running, -1 when none is.
    int currentPhase() const;
    // Height of the parting columns at phase 1's step e (0-99).
    static int columnHeight(DrawContext const& context, int step);

private:
    struct Phase {
        std::int32_t counter;
        std::int32_t length;
    };

    void resetTimeline();
    // The current stage's record; null for a stage outside the table or unused.
    StageDetailRecord const* stage() const;
    void drawCard(double strength);
    void drawColumns();

    std::int32_t mode_ = ModeTitle;
    std::uint8_t done_ = 0;
    Phase timeline_[Phases] = {};
};
