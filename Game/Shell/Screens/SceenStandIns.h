// Screens that hold the place of those still to come, in the manager's orders:
// each opens and closes with its fade and handles no event, so a game whose
// last real screen closes ends (the title's "はじめから" without a main screen).
#pragma once

#include "SceenBase.h"

class SceenStandIn : public SceenBase {
public:
    bool update(int event) override;
    void setup(int id, GameApplication* application) override { bindState(id, application); }
    void draw() override {}
    void onOpen() override { startOpen(30); }
    void onClose() override { startClose(30); }
};
