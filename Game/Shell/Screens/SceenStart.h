// The two frames between the title's "はじめから" and the main screen: a
// fresh game, then the hand-over.
#pragma once

#include <cstdint>

#include "SceenBase.h"

class MainScreenPlace;

class SceenStart : public SceenBase {
public:
    explicit SceenStart(MainScreenPlace const& main) : main_(main) {}

    bool update(int event) override;
    void setup(int id, GameApplication* application) override { bindState(id, application); }
    void draw() override {}
    void onOpen() override;
    void onClose() override { startClose(1); }

    // The player record made a new game: fresh maps, parties and item slots.
    void startNewGame();

private:
    MainScreenPlace const& main_;  // whose world makes the maps
    std::int32_t step_ = 0;  // frame ticks handled since the opening
};

// The loading picture over the whole screen. Bound like every screen (which
// loads its picture); no road of the game opens it.
class SceenNowLoading : public SceenBase {
public:
    bool update(int /*event*/) override { return false; }
    void setup(int id, GameApplication* application) override;
    void draw() override;
    void onOpen() override { startOpen(30); }
    void onClose() override { startClose(30); }

private:
    ovkit::RESOURCE_HANDLE picture_ = 0;
};
