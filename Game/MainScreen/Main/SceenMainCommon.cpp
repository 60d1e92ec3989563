// The panels both base views share: the viewed-party boxes, the clock box,
// the log; the sweets slots and the order list.
#include "SceenMain.h"

#include "GameApplication.h"

void SceenMain::drawCommonParty() {}
void SceenMain::drawCommonBox() {}
void SceenMain::drawCommonLog() {}
void SceenMain::drawSweets() {}
void SceenMain::drawOrderList() {}
