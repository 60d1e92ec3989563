// The battle view's member buttons, owned beside the controller.
#include "BattleView.h"

// The battle keeps a raw pointer into memberButtons and a hook capturing this view, so the view
// must stay alive while the battle uses either.
void BattleView::attach(InterfaceVunBattle& battle)
{
    battle.memberButtons = memberButtons.data();
    battle.resetCommandButtons = [this] { resetButtons(); };
    resetButtons();
}

void BattleView::resetButtons()
{
    for (PartsOfMouseTarget& button : memberButtons) {
        button.reset();
        button.shown = 0;
        button.setRect(0, 0, 0, 0);
        button.ripples.clear();
        button.hoverFrames = 0;
        button.pressRepeat = 0;
    }
}
