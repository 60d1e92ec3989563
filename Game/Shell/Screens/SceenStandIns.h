// Screens that hold the place of those still to come, in the manager's orders:
// each opens and closes with its fade, counts the opens and closes it takes,
// and once open takes every event and closes at a decide or a cancel (closed
// flag set, answer -1: nothing chosen), so no one is kept waiting behind it.
// Not open, it takes nothing, so a game whose last real screen closes ends
// (the title's "はじめから" without a main screen).
#pragma once

#include "SceenBase.h"

class SceenStandIn : public SceenBase {
public:
    bool update(int event) override;
    void setup(int id, GameApplication* application) override { bindState(id, application); }
    void draw() override {}
    void onOpen() override;
    void onClose() override;

    int opens = 0;
    int closes = 0;
};
