// Menus, the tool bar and dropped files. The game shows no menu and takes no
// dropped files; these keep the state the window's handling expects.
#include "OvWindow.h"

namespace ovkit {

int ShowMenu(int show)
{
    (void)show;
    return 0;
}

int ClearDroppedFiles() { return 0; }

// The window stand-in has no clipboard yet: it reads as closed and takes nothing.
int ReadClipboardText(char*) { return -1; }
int WriteClipboardText(char const*) { return 0; }
int AddDroppedFiles(platform::WPARAM) { return 0; }

}  // namespace ovkit
