// The screen effects' frame and the battle effect layer's binding.
#include "ScreenEffects.h"

#include "FrameTimers.h"
#include "GameRandom.h"

// Hands the screen effects and the battle effect layer the records they work with; the pointers
// are only borrowed, and until clocks are bound age() leaves the game's generator untouched.
void ScreenEffectList::bind(GlobalTimers* clocks)
{
    timers_ = clocks;
    lastDraw_ = -1;
}

void ScreenEffectList::age()
{
    if (timers_ != nullptr && timers_->countDown[GlobalTimers::EventCountDown] <= 0) {
        lastDraw_ = gameRandom(100);
    }
}

void BattleEffectLayer::bind(DrawContext* drawContext, GlobalTimers* clocks, GadgetBattleUnit* units,
                             GadgetFilePlayer* playerRecord)
{
    draw = drawContext;
    timers = clocks;
    battleUnits = units;
    player = playerRecord;
}
