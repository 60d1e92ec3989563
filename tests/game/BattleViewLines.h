// The main screen's battle view cut down for a test screen bound in the
// main screen's place (BattleRunTest): while a battle is shown the battle
// steps; a click in phase 2 starts the turn's actions, a later one hurries
// them; a member button hovered selects its place and a click on it changes
// that member's action; the view drawn over the picture taken as the battle
// began. The main screen plays its own (SceenMain: frameTick, decide in the
// battle view), with the menu bar, the member detail and letting the enemy go.
#pragma once

#include "BattleView.h"
#include "GameApplication.h"
#include "InterfaceVunBattle.h"
#include "Ovkit.h"

class BattleViewLines {
public:
    void setup(int id, GameApplication* application)
    {
        app_ = application;
        battle.setup(id, application);
        view.attach(battle);
    }
    bool shown() const { return battle.shown != 0; }

    // The update's part, once a frame while the battle is shown.
    void update()
    {
        battle.stepAnimated();
        InputState const& input = app_->input;
        bool const click = input.leftButton(1) != 0 && input.leftButton(0) == 0;
        bool onButton = false;
        for (int n = 0; n < InterfaceVunBattle::PartyPlaces; ++n) {
            if (view.memberButtons[static_cast<std::size_t>(n)].updateHover(input, false) != 0) {
                battle.selectedSlot = n;
                onButton = true;
                if (click) {
                    battle.replyToOrder(0, 1);
                }
            }
        }
        if (onButton) {
            return;
        }
        if (battle.phase == InterfaceVunBattle::PhaseTurnBegun) {
            if (click || input.longPress > 30) {
                battle.beginTurn();
            }
        } else if (click) {
            battle.waitCounter = 0;
            battle.quietCounter = 10;
        }
    }

    // The draw's part: once a battle the view as it stands becomes the
    // battle's backdrop, then the battle; without a picture only its steps.
    void draw(bool drawn)
    {
        if (battle.backdropCaptured == 0) {
            battle.backdropCaptured = 1;
            if (drawn) {
                ovkit::CaptureScreenToGraph(0, 0, 800, 600, app_->draw.workPictures[0]);
            }
        }
        if (drawn) {
            battle.draw();
        } else {
            battle.stepUndrawn();
        }
    }

    InterfaceVunBattle battle;
    BattleView view;

private:
    GameApplication* app_ = nullptr;
};
