// The battle view's own parts beside the controller: the six member buttons
// that its drawing places each frame and the main screen hovers and clicks.
#pragma once

#include <array>

#include "InterfaceVunBattle.h"
#include "PartsOfMouseTarget.h"

class BattleView {
public:
    BattleView() = default;
    BattleView(BattleView const&) = delete;
    BattleView& operator=(BattleView const&) = delete;

    // Points the battle at the buttons and makes their reset the hook a
    // battle runs as it begins.
    void attach(InterfaceVunBattle& battle);
    // Every button hidden and idle, with no rectangle.
    void resetButtons();

    // Button n belongs to party place n; shown while the place holds a member.
    std::array<PartsOfMouseTarget, InterfaceVunBattle::PartyPlaces> memberButtons;
};
