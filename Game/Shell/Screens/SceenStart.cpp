// The new-game screen and the loading screen.
#include "SceenStart.h"

#include <cstdio>

#include "BlendModes.h"
#include "GameApplication.h"
#include "InterfaceBasePlayer.h"
#include "MainScreenPlace.h"
#include "MainWorld.h"
#include "Ovkit.h"

// Runs a new game in two frame ticks: the first resets the player record, starts an event and
// builds the new game, the second closes this screen and the title and asks for the main screen.
// Other events are swallowed, so button presses cannot advance the step counter. Opening sets the
// counter back to zero, which a second new game needs. The loading screen at the end only shows a
// picture loaded in its setup.
void SceenStart::onOpen()
{
    startOpen(1);
    step_ = 0;
}

bool SceenStart::update(int event)
{
    if (event != SceenEventTick) {
        return true;
    }
    GadgetFilePlayer& player = app_->player;
    if (step_ == 0) {
        player.reset();
        app_->events.play(5560, true, true, false);
        startNewGame();
        // After the new game's reset, which clears the whole record.
        std::snprintf(player.guildName, sizeof player.guildName, "%s", "？？？？？");
    } else if (step_ == 1) {
        onClose();
        state().closeRequest = 1;
        app_->sceens[SceenIdTitle].closeRequest = 1;
        app_->sceens[SceenIdMain].openRequest = 1;
        player.mainScreenMode() = 1;
    }
    ++step_;
    return true;
}

void SceenStart::startNewGame()
{
    GadgetFilePlayer& player = app_->player;
    player.reset();
    player.saveSlot() = -1;
    player.gameRunning() = 1;
    player.deepestFloor() = 0;
    app_->logs.clear();
    main_.world().makeMaps();
    InterfaceBasePlayer rules(*app_);
    rules.copyPartyNamesFromTable(true);
    rules.resetAllParties(true);
    app_->updateRecordMaxima();
    // From here on the title's draw returns at once, so the close asked for on the next tick is
    // not drawn.
    player.started() = 1;
    rules.clearStoredItems();
}

void SceenNowLoading::setup(int id, GameApplication* application)
{
    bindState(id, application);
    picture_ = ovkit::LoadGraphFile("resource\\bg\\nowloading.png", 0);
}

void SceenNowLoading::draw()
{
    SceenState& s = state();
    DrawContext& context = app_->draw;
    context.easingFrame = s.opening != 0 ? s.fadeLength - s.fadeCounter : s.fadeCounter;
    context.easingLength = s.fadeLength;
    context.eased = 1;
    // A fade of zero length gives full strength instead of a division by zero.
    s.alphaFactor = s.fadeLength > 0 ? 1 - context.easingFrame / s.fadeLength : 1;
    ovkit::SetBlendModeParam(BlendAlpha, 255);
    ovkit::PutGraph(0, 0, picture_, 0);
}
