// The save folder taken by one running copy of the game: a lock on the folder
// itself, so that it holds on a read-only folder too, whatever the desktop or
// the environment of either copy, and goes with the process however it ends.
#pragma once

#include <string>

namespace GadgetFileBase {

enum class FolderClaim {
    Taken,          // this copy's until releaseFolder or its end
    HeldElsewhere,  // another running copy has it: nothing in it may be touched
    Unguarded,      // no folder (none could be made) or one that takes no lock
};
// Makes the folder when it is missing (as the first write would) and takes it.
FolderClaim claimFolder(char const* folder);
void releaseFolder();
// The folder's absolute path on disk (the file system's bytes), for the player.
std::string folderPath(char const* folder);

}  // namespace GadgetFileBase
