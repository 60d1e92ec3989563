// The main screen's views, the battle view's commands and the music.
#include "SceenMain.h"

#include "GameApplication.h"

bool SceenMain::toggleView(int) { return false; }
bool SceenMain::dungeonViewDecide() { return false; }
bool SceenMain::battleMenuBarClick() { return false; }
bool SceenMain::unitCardClick(int) { return false; }
bool SceenMain::advanceBattle() { return false; }
bool SceenMain::toggleInfo() { return true; }
void SceenMain::playViewBgm(int) {}
void SceenMain::startTitleBgm() {}
void SceenMain::rampTitleBgmVolumes() {}
void SceenMain::updateBgmFade() {}
