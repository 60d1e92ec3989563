// Taking the save folder for one running copy of the game.
#include "FolderClaim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace {

// What this copy holds of the folder, else -1: the open folder with its lock,
// and the folder's name bound among the machine's sockets. Both belong to
// the process: they go when it ends, killed or not.
struct Held {
    int folder = -1;
    int name = -1;
};
Held claimed;

// Binds the folder's name, made of its device and inode, in the abstract
// socket namespace, where one process on the machine can hold it, whether or
// not the folder may be read or its file system takes locks. -1 with errno
// set when not bound (EADDRINUSE: another copy has it).
int BindFolderName(struct stat const& folder)
{
    int const handle = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (handle < 0) {
        return -1;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A leading 0 byte: the abstract namespace, nothing made on disk.
    int const length = std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1, "vun2 save folder %llx:%llx",
                                     static_cast<unsigned long long>(folder.st_dev),
                                     static_cast<unsigned long long>(folder.st_ino));
    auto const size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<std::size_t>(length));
    if (::bind(handle, reinterpret_cast<sockaddr const*>(&address), size) != 0) {
        int const error = errno;
        ::close(handle);
        errno = error;
        return -1;
    }
    return handle;
}

}  // namespace

namespace GadgetFileBase {

FolderClaim claimFolder(char const* folder, int* unguarded)
{
    releaseFolder();
    ::mkdir(folder, 0777);
    int error = 0;  // why the folder is left unguarded
    auto fail = [&](FolderClaim claim) {
        releaseFolder();
        if (unguarded != nullptr) {
            *unguarded = claim == FolderClaim::Unguarded ? error : 0;
        }
        return claim;
    };
    struct stat info {};
    if (::stat(folder, &info) != 0) {
        error = errno;
        return fail(FolderClaim::Unguarded);
    }
    if (!S_ISDIR(info.st_mode)) {
        error = ENOTDIR;
        return fail(FolderClaim::Unguarded);
    }
    claimed.name = BindFolderName(info);
    if (claimed.name < 0 && errno == EADDRINUSE) {
        return fail(FolderClaim::HeldElsewhere);
    }
    int const nameError = claimed.name < 0 ? errno : 0;
    // The folder's own lock too: a copy on another machine that shares the
    // folder sees it. Opened to read, which the lock needs no more than, so
    // that a read-only folder takes it; a folder that is no folder is not
    // waited on.
    int const handle = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0) {
        error = errno;
    } else if (::flock(handle, LOCK_EX | LOCK_NB) != 0) {
        error = errno;
        ::close(handle);
        if (error == EWOULDBLOCK) {
            return fail(FolderClaim::HeldElsewhere);
        }
    } else {
        claimed.folder = handle;
    }
    if (claimed.name < 0 && claimed.folder < 0) {
        error = error != 0 ? error : nameError;
        return fail(FolderClaim::Unguarded);
    }
    if (unguarded != nullptr) {
        *unguarded = 0;
    }
    return FolderClaim::Taken;
}

void releaseFolder()
{
    for (int* handle : {&claimed.folder, &claimed.name}) {
        if (*handle >= 0) {
            ::close(*handle);
            *handle = -1;
        }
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
