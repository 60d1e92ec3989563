// The graphics core's test side.
#include "OvGraphicsRecords.h"
#include "OvGraphicsTestHooks.h"
#include "OvMemImg.h"

namespace ovkit {

// Replaces Screen whole with a default-built state, carrying over only the display-mode list and
// its count; initialised graphics are left untouched.
void TestResetScreenSettings()
{
    if (Screen.graphicsInitialised != 0) {
        return;
    }
    SCREEN_STATE fresh{};
    fresh.displayModeCount = Screen.displayModeCount;
    fresh.displayModes = Screen.displayModes;
    Screen = fresh;
    SetMemImgDefaultColorType(0);
}

}  // namespace ovkit
