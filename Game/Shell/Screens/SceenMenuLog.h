// The log viewer: one of the three message logs, 22 lines at a time, the
// newest at the foot, scrolled by keys, pad and wheel.
#pragma once

#include "SceenBase.h"

class SceenMenuLog : public SceenBase {
public:
    static constexpr int PageLines = 22;

    bool update(int event) override;
    void setup(int id, GameApplication* application) override;
    void draw() override;
    void onOpen() override;
    void onClose() override;

    // The first line shown and the log's last used line.
    int scroll() { return state().value[state().cell()]; }
    int maximum() { return state().valueMaximum[state().cell()]; }
    // The log shown: the application's choice, 0 when out of range.
    int shownLog() const;
};
