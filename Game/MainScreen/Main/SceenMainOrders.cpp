// The system menu and the orders to all parties, asked through the selector
// and the confirm question.
#include "SceenMain.h"

#include "GameApplication.h"

void SceenMain::systemMenu() {}
bool SceenMain::ordersToAllParties() { return false; }
