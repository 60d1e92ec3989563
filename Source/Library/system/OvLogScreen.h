// The on-screen log: the log's lines drawn over the screen with a font of its
// own. It needs the graphics device, fonts and the main window, and starts when
// they exist; the text it shows is kept by the log (OvLogState.h).
#pragma once

namespace ovkit {

int InitOnScreenLog();
int MakeOnScreenLogFont();
int EndOnScreenLog();
int CanStartOnScreenLog();
// The drawing DrawOnScreenLog (OvLog.h) reaches once the life cycle has started.
int DrawOnScreenLogLines();

}  // namespace ovkit
