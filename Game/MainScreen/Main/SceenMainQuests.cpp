// The quest list with the hovered quest's details.
#include "SceenMain.h"

#include "GameApplication.h"

void SceenMain::drawQuestList() { questListFrame(true); }

void SceenMain::questListFrame(bool) {}
