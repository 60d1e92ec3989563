// vun2: the game's entry point.
#include "OvLog.h"
#include "OvThread.h"

int main()
{
    ovkit::SetLogFileOutput(0);
    ovkit::LoadWinApiTable();
    ovkit::FreeWinApiTable();
    return 0;
}
