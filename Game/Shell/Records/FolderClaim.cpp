// Taking the save folder for one running copy of the game.
#include "FolderClaim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

// The open folder whose lock this copy holds, else -1. The lock belongs to
// the open folder: it goes when the process ends, killed or not.
int claimed = -1;

}  // namespace

namespace GadgetFileBase {

FolderClaim claimFolder(char const* folder)
{
    releaseFolder();
    ::mkdir(folder, 0777);
    // Opened to read: the lock needs no more, so a read-only folder or file
    // system takes it too; a folder that is no folder is not waited on.
    int const handle = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0) {
        return FolderClaim::Unguarded;
    }
    if (::flock(handle, LOCK_EX | LOCK_NB) != 0) {
        int const error = errno;
        ::close(handle);
        return error == EWOULDBLOCK ? FolderClaim::HeldElsewhere : FolderClaim::Unguarded;
    }
    claimed = handle;
    return FolderClaim::Taken;
}

void releaseFolder()
{
    if (claimed >= 0) {
        ::close(claimed);
        claimed = -1;
    }
}

std::string folderPath(char const* folder)
{
    // However long the working folder's path is.
    char* const working = ::getcwd(nullptr, 0);
    if (working == nullptr) {
        return folder;
    }
    std::string const path = working;
    std::free(working);
    return (path == "/" ? path : path + "/") + folder;
}

}  // namespace GadgetFileBase
