// Commands on whole parties: moving members and parties, sweets, development,
// quests, letting the enemy go, and the menu bar of the base and dungeon views.
#include "SceenMain.h"

#include "GameApplication.h"

bool SceenMain::transferMember() { return false; }
bool SceenMain::giveSweets() { return false; }
bool SceenMain::developItem() { return false; }
bool SceenMain::takeQuest() { return false; }
bool SceenMain::letEnemyGo() { return false; }
bool SceenMain::menuBarClick() { return false; }
bool SceenMain::showSweetsAndRecipeInfo() { return false; }
