// The party list and the party thumbnail of the base view.
#include "SceenMain.h"

#include "GameApplication.h"

void SceenMain::drawPartyList1() {}
void SceenMain::drawPartyList2() {}
void SceenMain::drawPartyThumbnail() {}
void SceenMainMouseTargetParty::drawBackdrop(GameApplication*, int, int, int, int) {}
void SceenMainMouseTargetParty::drawStatusTexts(GameApplication*, int) {}
void SceenMainMouseTargetPartyThumbUnit::drawCell(GameApplication*, int) {}
