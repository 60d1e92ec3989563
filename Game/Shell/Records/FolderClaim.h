// The save folder taken by one running copy of the game: a lock on the folder
// itself, and the folder's name bound among the machine's sockets, so that it
// holds on a read-only folder, on one that may be written but not read, and
// on a file system that takes no locks, whatever the desktop or the
// environment of either copy, and goes with the process however it ends.
#pragma once

#include <string>

namespace GadgetFileBase {

enum class FolderClaim {
    Taken,          // this copy's until releaseFolder or its end
    HeldElsewhere,  // another running copy has it: nothing in it may be touched
    Unguarded,      // no folder (none could be made), or neither the lock nor the name could be taken
};
// Makes the folder when it is missing (as the first write would) and takes it.
// `unguarded`, when given, gets the errno that left the folder unguarded (else 0).
FolderClaim claimFolder(char const* folder, int* unguarded = nullptr);
void releaseFolder();
// The folder's absolute path on disk (the file system's bytes), for the player.
std::string folderPath(char const* folder);

}  // namespace GadgetFileBase
