// The battle's turns: the turn start, the action phase, the units' actions.
#include "InterfaceVunBattle.h"

void InterfaceVunBattle::runInstantBattle(int) {}
void InterfaceVunBattle::stepAnimated() {}
void InterfaceVunBattle::beginRound() {}
bool InterfaceVunBattle::checkBattleEvents() { return false; }
void InterfaceVunBattle::beginTurn() {}
void InterfaceVunBattle::chooseAction(GadgetBattleUnitBattleObjectUnit&) {}
void InterfaceVunBattle::stepUnits() {}
void InterfaceVunBattle::actUnit(GadgetBattleUnitBattleObjectUnit&) {}
bool InterfaceVunBattle::writeBackPartyUnits() { return false; }
