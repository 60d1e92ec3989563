// Screens that hold the place of those still to come, in the manager's orders:
// each opens and closes with its fade and handles no event, so a game whose
// last real screen closes ends (the title's "はじめから" without a main screen).
// The title's stand-in keeps the game running: it takes every event.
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

class SceenTitle : public SceenStandIn {
public:
    static constexpr int OpenFrames = 120;

    bool update(int event) override;
    void onOpen() override { startOpen(OpenFrames); }
};
