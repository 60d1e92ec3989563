// The unit status panel: the chosen member's identity, level, points, stats,
// attributes and arcana, its equipment and class parts and their previews.
#include "SceenMain.h"

#include "GameApplication.h"

void SceenMain::drawUnit() { unitFrame(true); }
void SceenMain::drawUnitEquipment(int member) { unitEquipmentFrame(member, true); }
void SceenMain::drawUnitClass(int member) { unitClassFrame(member, true); }

void SceenMain::unitFrame(bool) {}
void SceenMain::unitEquipmentFrame(int, bool) {}
void SceenMain::unitClassFrame(int, bool) {}
