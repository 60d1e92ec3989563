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
int AddDroppedFiles(platform::WPARAM) { return 0; }

}  // namespace ovkit
