// The information bar's help text for the view, the cursor and the region
// under the mouse.
#include "SceenMain.h"

#include "GameApplication.h"

void SceenMain::updateInfoBarText() {}
