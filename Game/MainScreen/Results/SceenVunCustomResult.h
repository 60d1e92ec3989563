// The enhancement result screen: the two items of a synthesis merging into
// the enhanced one, with its degree before and after.
#pragma once

#include <cstdint>

#include "SceenBase.h"

struct ItemSlot;

class SceenVunCustomResult : public SceenBase {
public:
    // The merge, then the flash, then the hold, each counting down to 0.
    enum Phase { Merge = 0, Flash = 1, Hold = 2, Phases = 3 };
    struct Timer {
        std::int32_t counter;
        std::int32_t length;
    };

    bool update(int event) override;
    void setup(int id, GameApplication* application) override { bindState(id, application); }
    void draw() override;
    void stepUndrawn() override;
    void onOpen() override;
    void onClose() override;

    Timer const& timer(int phase) const { return timers_[phase]; }
    // A degree as the line shows it: percent, truncated, 0-100 (a degree
    // read from damaged records is held inside 0..1 first).
    static int degreePercent(double degree);
    // The icon drawn for an entry: its mastered icon once mastered.
    int iconOf(ItemSlot const& entry) const;

private:
    void restart();
    // The phases' opening sounds, heard in the frame of each one's first tick.
    void playPhaseSounds();
    void drawItem(ItemSlot const& entry, int x, double strength);

    Timer timers_[Phases] = {};
};
