// The log's test side.
#include "OvLogTestHooks.h"

#include "OvLogState.h"
#include "OvString.h"

namespace ovkit {

// Lets tests write on-screen log lines and the drawing switch straight into the shared LogState.
void TestSetOnScreenLogLine(int line, char const* text)
{
    if (line >= 0 && line < OnScreenLogLines) {
        // The limit of 254 leaves the line's 255th byte free for a terminator.
        CopyStringN(LogState.onScreenText[line], text, OnScreenLogLineBytes - 1);
    }
}

void TestSetLogDrawOn(int on) { LogState.onScreenDrawOn = on; }

}  // namespace ovkit
