// The party panel and the member commands: a party's policies, quests,
// development and return; a member's title, points, skills, equipment and class.
#include "SceenMain.h"

#include "GameApplication.h"

bool SceenMain::partyPanelCommand() { return false; }

void SceenMain::regrantQuestMaterials() {}
