// The scripted opening of a new game.
#include "SceenMain.h"

#include "GameApplication.h"

bool SceenMain::runOpening() { return false; }
