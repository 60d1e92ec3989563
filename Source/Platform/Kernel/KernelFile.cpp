// Files over POSIX descriptors, with desktop-style paths: code page 932 names,
// "\" or "/" separators, a drive prefix, and elements matched on disk without
// regard to ASCII case (through remembered folder listings).
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "KernelObject.h"
#include "KernelInternal.h"


namespace platform {

std::atomic<long> pathListings{0};

namespace {

struct FileObject : KernelObject {
    explicit FileObject(int descriptor) : KernelObject(Kind::File), fd(descriptor) {}
    ~FileObject() override { ::close(fd); }
    int fd;
};

DWORD ErrorFromErrno(int error)
{
    switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ENXIO:  // a FIFO or device without its other end
    case EROFS: return ERROR_ACCESS_DENIED;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    default: return ERROR_INVALID_PARAMETER;
    }
}

bool IsDirectory(std::string const& path)
{
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool Exists(std::string const& path)
{
    struct stat info{};
    return ::lstat(path.c_str(), &info) == 0;
}

std::string Join(std::string const& directory, std::string const& element)
{
    return directory == "/" ? "/" + element : directory + "/" + element;
}

char FoldAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string Folded(char const* name)
{
    std::string text = name;
    std::transform(text.begin(), text.end(), text.begin(), FoldAscii);
    return text;
}

// A folder's entries by their names folded to upper case, as listed at one
// modification time of the folder. A listing taken within the file system's
// clock step of the folder's last change could miss a change that keeps the
// same time, so such a listing is not trusted for a name it lacks.
struct FolderListing {
    struct timespec modified{};
    bool settled = false;
    std::unordered_map<std::string, std::string> names;  // folded: the first entry so spelled
};

constexpr std::int64_t kSettleNanoseconds = 2'000'000'000;  // FAT's step is 2 s; others are finer
constexpr std::size_t kFoldersKept = 256;

struct FolderCache {
    std::mutex mutex;
    std::unordered_map<std::string, FolderListing> folders;  // host path: its listing
};

FolderCache& Folders()
{
    static FolderCache cache;
    return cache;
}

std::int64_t Nanoseconds(struct timespec const& time)
{
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// The entry of `directory` whose name equals `element` without regard to ASCII
// case; the element itself when none does. The exact spelling costs one look;
// other spellings are matched against the folder's remembered listing, which
// is taken again only when the folder has changed since.
std::string MatchElement(std::string const& directory, std::string const& element)
{
    if (Exists(Join(directory, element))) {
        return element;
    }
    std::string const folded = Folded(element.c_str());
    FolderCache& cache = Folders();
    std::string remembered;
    {
        std::lock_guard lock(cache.mutex);
        auto folder = cache.folders.find(directory);
        if (folder != cache.folders.end()) {
            auto name = folder->second.names.find(folded);
            if (name != folder->second.names.end()) {
                remembered = name->second;
            }
        }
    }
    if (!remembered.empty() && Exists(Join(directory, remembered))) {
        return remembered;
    }
    struct stat info{};
    if (::stat(directory.c_str(), &info) != 0) {
        return element;
    }
    {
        std::lock_guard lock(cache.mutex);
        auto folder = cache.folders.find(directory);
        if (folder != cache.folders.end() && folder->second.settled &&
            Nanoseconds(folder->second.modified) == Nanoseconds(info.st_mtim)) {
            auto name = folder->second.names.find(folded);
            return name != folder->second.names.end() ? name->second : element;
        }
    }
    struct timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr) {
        return element;
    }
    pathListings.fetch_add(1, std::memory_order_relaxed);
    FolderListing listing;
    listing.modified = info.st_mtim;
    listing.settled = Nanoseconds(now) - Nanoseconds(info.st_mtim) > kSettleNanoseconds;
    while (dirent* entry = ::readdir(dir)) {
        listing.names.emplace(Folded(entry->d_name), entry->d_name);
    }
    ::closedir(dir);
    auto name = listing.names.find(folded);
    std::string found = name != listing.names.end() ? name->second : element;
    std::lock_guard lock(cache.mutex);
    if (cache.folders.size() >= kFoldersKept) {
        cache.folders.clear();
    }
    cache.folders[directory] = std::move(listing);
    return found;
}

// A host folder's place in drive form. "Z:" is the root of the file system;
// a folder whose path cannot pass through code page 932 unchanged, or whose
// drive form would leave too little of the engine's buffers for the names it
// appends, gets a drive letter of its own ("Y:\", "X:\", ...), so that every
// path the engine builds stays short and exact.
constexpr std::size_t kLongestDriveForm = MAX_PATH / 2;
constexpr char kFirstAliasLetter = 'Y';
constexpr char kLastAliasLetter = 'A';

struct DriveAlias {
    char letter;
    std::string host;  // the folder as the host names it (may exceed PATH_MAX)
    std::string root;  // where its names are reached: its open descriptor under /proc
    int fd;
};

struct AliasTable {
    std::mutex mutex;
    std::vector<DriveAlias> aliases;  // kept for the process, with their descriptors
};

AliasTable& Aliases()
{
    static AliasTable table;
    return table;
}

// Where a presented folder is reached: the host path its names start from,
// and the floor ".." stops at (its drive's root).
struct Place {
    std::string drive;  // code page 932, "X:\..."
    std::string base;
    std::string floor;
};

// `rest` ("" or "/a/b", host text) under drive `letter` in code page 932, when
// it comes back unchanged and is short enough.
bool DriveForm(char letter, std::string const& rest, std::string* drive)
{
    if (rest.find('\\') != std::string::npos) {
        return false;  // a host name holding "\" would read as two
    }
    std::string text = std::string(1, letter) + ":" + (rest.empty() ? "/" : rest);
    std::replace(text.begin(), text.end(), '/', '\\');
    std::string converted = Utf8ToCp932(text.c_str());
    if (converted.size() > kLongestDriveForm || Cp932ToUtf8(converted.c_str()) != text) {
        return false;
    }
    *drive = std::move(converted);
    return true;
}

// The folder opened for reaching its names; one element at a time when its
// path is longer than the kernel takes in one call.
int OpenFolder(std::string const& host)
{
    int const flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    int fd = ::open(host.c_str(), flags);
    if (fd >= 0 || errno != ENAMETOOLONG) {
        return fd;
    }
    fd = ::open("/", flags);
    std::size_t position = 1;
    while (fd >= 0 && position < host.size()) {
        std::size_t end = host.find('/', position);
        end = end == std::string::npos ? host.size() : end;
        int const next = end > position ? ::openat(fd, host.substr(position, end - position).c_str(), flags) : fd;
        if (next != fd) {
            int const error = errno;
            ::close(fd);
            errno = error;
        }
        fd = next;
        position = end + 1;
    }
    return fd;
}

bool Within(std::string const& host, std::string const& folder)
{
    return host.compare(0, folder.size(), folder) == 0 && (host.size() == folder.size() || host[folder.size()] == '/');
}

// The place of an absolute host folder, giving it a drive of its own when it
// needs one; false (with the error set) when it cannot be opened or every
// letter is taken.
bool PlaceOf(std::string const& host, Place* place)
{
    if (DriveForm('Z', host == "/" ? "" : host, &place->drive)) {
        place->base = host;
        place->floor = "/";
        return true;
    }
    AliasTable& table = Aliases();
    std::lock_guard lock(table.mutex);
    DriveAlias const* best = nullptr;
    for (DriveAlias const& alias : table.aliases) {
        if (Within(host, alias.host) && (best == nullptr || alias.host.size() > best->host.size()) &&
            DriveForm(alias.letter, host.substr(alias.host.size()), &place->drive)) {
            best = &alias;
        }
    }
    if (best == nullptr) {
        if (table.aliases.size() > static_cast<std::size_t>(kFirstAliasLetter - kLastAliasLetter)) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return false;
        }
        int const fd = OpenFolder(host);
        if (fd < 0) {
            SetLastError(ErrorFromErrno(errno));
            return false;
        }
        // Through its descriptor the folder is reached by a short path
        // whatever the length of its own; without /proc, by its own path.
        std::string root = "/proc/self/fd/" + std::to_string(fd);
        struct stat byPath{};
        struct stat opened{};
        if (::stat(root.c_str(), &byPath) != 0 || ::fstat(fd, &opened) != 0 || byPath.st_ino != opened.st_ino ||
            byPath.st_dev != opened.st_dev) {
            root = host;
        }
        char const letter = static_cast<char>(kFirstAliasLetter - static_cast<int>(table.aliases.size()));
        table.aliases.push_back({letter, host, root, fd});
        best = &table.aliases.back();
        DriveForm(letter, "", &place->drive);
    }
    place->base = best->root + host.substr(best->host.size());
    place->floor = best->root;
    return true;
}

// The root of drive `letter`: its own folder for a drive given out, else the
// root of the file system.
std::string DriveRoot(char letter)
{
    letter = FoldAscii(letter);
    AliasTable& table = Aliases();
    std::lock_guard lock(table.mutex);
    for (DriveAlias const& alias : table.aliases) {
        if (alias.letter == letter) {
            return alias.root;
        }
    }
    return "/";
}

bool IsDriveRoot(std::string const& host)
{
    if (host == "/") {
        return true;
    }
    AliasTable& table = Aliases();
    std::lock_guard lock(table.mutex);
    return std::any_of(table.aliases.begin(), table.aliases.end(),
                       [&](DriveAlias const& alias) { return alias.root == host; });
}

// A presented folder handed out as the desktop's path calls do: the length
// without the terminator, or the size needed when the buffer is too small.
DWORD CopyDrivePath(std::string drive, bool trailingSeparator, DWORD bufferSize, char* buffer)
{
    if (trailingSeparator && drive.back() != '\\') {
        drive += '\\';
    }
    if (buffer == nullptr || drive.size() + 1 > bufferSize) {
        return static_cast<DWORD>(drive.size() + 1);
    }
    std::memcpy(buffer, drive.c_str(), drive.size() + 1);
    return static_cast<DWORD>(drive.size());
}

// The current directory as the host names it, however long; empty (errno
// set) when it has none, as when it was removed.
std::string CurrentHostDirectory()
{
    char* const path = ::getcwd(nullptr, 0);
    if (path == nullptr) {
        return {};
    }
    std::string host = path;
    std::free(path);
    return host;
}

// The current directory's place; false (with the error set) when it has none.
bool CurrentPlace(Place* place)
{
    std::string const host = CurrentHostDirectory();
    if (host.empty() || host[0] != '/') {
        SetLastError(ErrorFromErrno(host.empty() ? errno : ENOENT));
        return false;
    }
    return PlaceOf(host, place);
}

}  // namespace

void ForgetFolderDrives()
{
    AliasTable& table = Aliases();
    std::lock_guard lock(table.mutex);
    for (DriveAlias const& alias : table.aliases) {
        ::close(alias.fd);
    }
    table.aliases.clear();
    // Listings under a closed descriptor's name would be another folder's.
    FolderCache& cache = Folders();
    std::lock_guard listings(cache.mutex);
    cache.folders.clear();
}

std::string ResolveHostPath(char const* path)
{
    std::string text = Cp932ToUtf8(path);
    for (char& c : text) {
        if (c == '\\') {
            c = '/';
        }
    }
    std::string base;
    std::string floor = "/";
    std::size_t position = 0;
    if (text.size() >= 2 && text[1] == ':' && std::isalpha(static_cast<unsigned char>(text[0]))) {
        base = floor = DriveRoot(text[0]);
        position = 2;
    } else if (!text.empty() && text[0] == '/') {
        base = "/";
    } else if (Place current; CurrentPlace(&current)) {
        base = current.base;
        floor = current.floor;
    } else {
        // No current directory to name: the kernel's own, as far as it goes.
        base = floor = ".";
    }
    std::vector<std::string> elements;
    while (position <= text.size()) {
        std::size_t end = text.find('/', position);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string element = text.substr(position, end - position);
        if (!element.empty() && element != ".") {
            elements.push_back(element);
        }
        position = end + 1;
    }
    auto walk = [&](bool exact) {
        std::string resolved = base;
        for (auto const& element : elements) {
            if (element == "..") {
                // Never above the drive's root.
                if (resolved.size() > floor.size()) {
                    std::size_t const slash = resolved.find_last_of('/');
                    resolved = slash == 0 ? "/" : resolved.substr(0, std::max(slash, floor.size()));
                }
                continue;
            }
            resolved = Join(resolved, exact ? element : MatchElement(resolved, element));
        }
        return resolved;
    };
    // The path as spelled, when it is there, in one look.
    std::string spelled = walk(true);
    return Exists(spelled) ? spelled : walk(false);
}

int OpenRegularFile(std::string const& hostPath, int flags, unsigned mode)
{
    // Looked at first, so that no FIFO, device or socket is opened at all;
    // opened without waiting and looked at again, in case the name changed
    // hands in between (a FIFO's open would wait for a writer for ever).
    struct stat info{};
    if (::stat(hostPath.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        errno = S_ISDIR(info.st_mode) ? EISDIR : EACCES;
        return -1;
    }
    int const fd = ::open(hostPath.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) {
        return -1;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        int const error = S_ISDIR(info.st_mode) ? EISDIR : EACCES;
        ::close(fd);
        errno = error;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

HANDLE CreateFileA(char const* path, DWORD access, DWORD, void*, DWORD disposition, DWORD, HANDLE)
{
    if (path == nullptr || path[0] == '\0') {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::string host = ResolveHostPath(path);
    int flags = O_CLOEXEC;
    bool const read = (access & GENERIC_READ) != 0;
    bool const write = (access & GENERIC_WRITE) != 0;
    flags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    // Only the dispositions that may create report whether the file was there.
    bool const existed = (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) && Exists(host);
    switch (disposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
    }
    int const fd = OpenRegularFile(host, flags);
    if (fd < 0) {
        DWORD error = ErrorFromErrno(errno);
        if (error == ERROR_FILE_NOT_FOUND && !IsDirectory(host.substr(0, host.find_last_of('/') + 1))) {
            error = ERROR_PATH_NOT_FOUND;
        }
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return new FileObject(fd);
}

BOOL ReadFile(HANDLE handle, void* buffer, DWORD bytesToRead, DWORD* bytesRead, void*)
{
    auto* file = ObjectFromHandle<FileObject>(handle, KernelObject::Kind::File);
    if (bytesRead != nullptr) {
        *bytesRead = 0;
    }
    if (file == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    DWORD total = 0;
    while (total < bytesToRead) {
        ssize_t got = ::read(file->fd, static_cast<char*>(buffer) + total, bytesToRead - total);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            SetLastError(ErrorFromErrno(errno));
            if (bytesRead != nullptr) {
                *bytesRead = total;
            }
            return 0;
        }
        if (got == 0) {
            break;
        }
        total += static_cast<DWORD>(got);
    }
    if (bytesRead != nullptr) {
        *bytesRead = total;
    }
    return 1;
}

BOOL WriteFile(HANDLE handle, void const* buffer, DWORD bytesToWrite, DWORD* bytesWritten, void*)
{
    auto* file = ObjectFromHandle<FileObject>(handle, KernelObject::Kind::File);
    if (bytesWritten != nullptr) {
        *bytesWritten = 0;
    }
    if (file == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    DWORD total = 0;
    while (total < bytesToWrite) {
        ssize_t put = ::write(file->fd, static_cast<char const*>(buffer) + total, bytesToWrite - total);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            SetLastError(ErrorFromErrno(errno));
            if (bytesWritten != nullptr) {
                *bytesWritten = total;
            }
            return 0;
        }
        total += static_cast<DWORD>(put);
    }
    if (bytesWritten != nullptr) {
        *bytesWritten = total;
    }
    return 1;
}

DWORD SetFilePointer(HANDLE handle, LONG distance, LONG* distanceHigh, DWORD method)
{
    auto* file = ObjectFromHandle<FileObject>(handle, KernelObject::Kind::File);
    if (file == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_SET_FILE_POINTER;
    }
    off_t offset = distanceHigh != nullptr
                       ? static_cast<off_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(*distanceHigh)) << 32) |
                                            static_cast<std::uint32_t>(distance))
                       : static_cast<off_t>(distance);
    int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
    if (whence < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    off_t result = ::lseek(file->fd, offset, whence);
    if (result < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    if (distanceHigh != nullptr) {
        *distanceHigh = static_cast<LONG>(static_cast<std::uint64_t>(result) >> 32);
    }
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(static_cast<std::uint64_t>(result));
}

DWORD GetFileSize(HANDLE handle, DWORD* sizeHigh)
{
    auto* file = ObjectFromHandle<FileObject>(handle, KernelObject::Kind::File);
    struct stat info{};
    if (file == nullptr || ::fstat(file->fd, &info) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_FILE_SIZE;
    }
    if (sizeHigh != nullptr) {
        *sizeHigh = static_cast<DWORD>(static_cast<std::uint64_t>(info.st_size) >> 32);
    }
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(static_cast<std::uint64_t>(info.st_size));
}

BOOL FlushFileBuffers(HANDLE handle)
{
    auto* file = ObjectFromHandle<FileObject>(handle, KernelObject::Kind::File);
    if (file == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return ::fsync(file->fd) == 0 ? 1 : 0;
}

BOOL DeleteFileA(char const* path)
{
    std::string host = ResolveHostPath(path);
    if (IsDirectory(host)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    if (::unlink(host.c_str()) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return 0;
    }
    return 1;
}

DWORD GetFileAttributesA(char const* path)
{
    std::string host = ResolveHostPath(path);
    struct stat info{};
    if (::stat(host.c_str(), &info) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return INVALID_FILE_ATTRIBUTES;
    }
    if (S_ISDIR(info.st_mode)) {
        return FILE_ATTRIBUTE_DIRECTORY;
    }
    return (info.st_mode & S_IWUSR) ? FILE_ATTRIBUTE_ARCHIVE : FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE;
}

BOOL CreateDirectoryA(char const* path, void*)
{
    std::string host = ResolveHostPath(path);
    if (::mkdir(host.c_str(), 0755) != 0) {
        SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : ErrorFromErrno(errno));
        return 0;
    }
    return 1;
}

DWORD GetCurrentDirectoryA(DWORD bufferSize, char* buffer)
{
    Place current;
    if (!CurrentPlace(&current)) {
        return 0;
    }
    return CopyDrivePath(current.drive, false, bufferSize, buffer);
}

BOOL SetCurrentDirectoryA(char const* path)
{
    std::string host = ResolveHostPath(path);
    if (::chdir(host.c_str()) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------- directory searches

namespace {

struct FindObject : KernelObject {
    FindObject() : KernelObject(Kind::Find) {}
    std::vector<WIN32_FIND_DATAA> entries;
    std::size_t next = 0;
};

bool Lead(char c) { return IsDBCSLeadByte(static_cast<BYTE>(c)) != 0; }

// Backtracking match over code page 932 characters; "?" takes one character.
bool MatchFrom(char const* name, char const* pattern)
{
    while (*pattern != '\0') {
        if (*pattern == '*') {
            while (*pattern == '*') {
                ++pattern;
            }
            if (*pattern == '\0') {
                return true;
            }
            for (char const* at = name;; at += (Lead(*at) && at[1] != '\0') ? 2 : 1) {
                if (MatchFrom(at, pattern)) {
                    return true;
                }
                if (*at == '\0') {
                    return false;
                }
            }
        }
        if (*name == '\0') {
            // "*.*" and "name.*" also take names without a dot.
            return pattern[0] == '.' && pattern[1] == '*' && pattern[2] == '\0';
        }
        if (*pattern == '?') {
            name += (Lead(*name) && name[1] != '\0') ? 2 : 1;
            ++pattern;
            continue;
        }
        if (Lead(*pattern) && pattern[1] != '\0') {
            if (name[0] != pattern[0] || name[1] != pattern[1]) {
                return false;
            }
            name += 2;
            pattern += 2;
            continue;
        }
        if (FoldAscii(*name) != FoldAscii(*pattern)) {
            return false;
        }
        ++name;
        ++pattern;
    }
    return *name == '\0';
}

bool operator<(struct timespec const& a, struct timespec const& b)
{
    return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}

void StatTimeToFileTime(struct timespec const& time, FILETIME* out)
{
    std::int64_t value = static_cast<std::int64_t>(time.tv_sec) * 10000000 + time.tv_nsec / 100 + 116444736000000000LL;
    auto const bits = static_cast<std::uint64_t>(value < 0 ? 0 : value);
    out->dwLowDateTime = static_cast<DWORD>(bits);
    out->dwHighDateTime = static_cast<DWORD>(bits >> 32);
}

bool FillFindData(std::string const& hostPath, std::string const& cp932Name, WIN32_FIND_DATAA* data)
{
    struct stat info{};
    if (::stat(hostPath.c_str(), &info) != 0 || cp932Name.size() >= MAX_PATH) {
        return false;
    }
    *data = WIN32_FIND_DATAA{};
    if (S_ISDIR(info.st_mode)) {
        data->dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
    } else {
        data->dwFileAttributes = (info.st_mode & S_IWUSR) ? FILE_ATTRIBUTE_ARCHIVE : FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE;
        data->nFileSizeHigh = static_cast<DWORD>(static_cast<std::uint64_t>(info.st_size) >> 32);
        data->nFileSizeLow = static_cast<DWORD>(static_cast<std::uint64_t>(info.st_size));
    }
    // Linux keeps no creation time in stat; the status-change time is the nearest
    // stand-in that never lies after the last write.
    StatTimeToFileTime(info.st_ctim < info.st_mtim ? info.st_ctim : info.st_mtim, &data->ftCreationTime);
    StatTimeToFileTime(info.st_atim, &data->ftLastAccessTime);
    StatTimeToFileTime(info.st_mtim, &data->ftLastWriteTime);
    std::memcpy(data->cFileName, cp932Name.c_str(), cp932Name.size() + 1);
    return true;
}

bool HasWildcard(char const* text) { return std::strpbrk(text, "*?") != nullptr; }

}  // namespace

bool MatchFileWildcard(char const* name, char const* pattern)
{
    return name != nullptr && pattern != nullptr && MatchFrom(name, pattern);
}

HANDLE FindFirstFileA(char const* pattern, WIN32_FIND_DATAA* data)
{
    if (pattern == nullptr || pattern[0] == '\0' || data == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // Split after the last separator, taking double-byte characters whole.
    std::size_t split = std::string::npos;
    for (std::size_t i = 0; pattern[i] != '\0'; ++i) {
        if (Lead(pattern[i]) && pattern[i + 1] != '\0') {
            ++i;
        } else if (pattern[i] == '\\' || pattern[i] == '/' || (i == 1 && pattern[i] == ':')) {
            split = i;
        }
    }
    std::string folder = split == std::string::npos ? std::string(".") : std::string(pattern, split + 1);
    std::string namePattern = split == std::string::npos ? std::string(pattern) : std::string(pattern + split + 1);
    if (namePattern.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::string hostFolder = ResolveHostPath(folder.c_str());
    auto* search = new FindObject;
    DIR* dir = ::opendir(hostFolder.c_str());
    if (dir == nullptr) {
        delete search;
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    bool const wild = HasWildcard(namePattern.c_str());
    bool const atRoot = IsDriveRoot(hostFolder);
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (atRoot && (name == "." || name == "..")) {
            continue;
        }
        std::string converted = Utf8ToCp932(name.c_str());
        if (!MatchFrom(converted.c_str(), namePattern.c_str())) {
            continue;
        }
        WIN32_FIND_DATAA found;
        if (FillFindData(Join(hostFolder, name), converted, &found)) {
            search->entries.push_back(found);
        }
        if (!wild && !search->entries.empty()) {
            break;
        }
    }
    ::closedir(dir);
    auto rank = [](char const* n) { return std::strcmp(n, ".") == 0 ? 0 : std::strcmp(n, "..") == 0 ? 1 : 2; };
    std::sort(search->entries.begin(), search->entries.end(), [&](WIN32_FIND_DATAA const& a, WIN32_FIND_DATAA const& b) {
        int ra = rank(a.cFileName);
        int rb = rank(b.cFileName);
        if (ra != rb) {
            return ra < rb;
        }
        int folded = ::strcasecmp(a.cFileName, b.cFileName);
        return folded != 0 ? folded < 0 : std::strcmp(a.cFileName, b.cFileName) < 0;
    });
    if (search->entries.empty()) {
        delete search;
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    *data = search->entries[0];
    search->next = 1;
    SetLastError(ERROR_SUCCESS);
    return search;
}

BOOL FindNextFileA(HANDLE handle, WIN32_FIND_DATAA* data)
{
    auto* search = ObjectFromHandle<FindObject>(handle, KernelObject::Kind::Find);
    if (search == nullptr || data == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (search->next >= search->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return 0;
    }
    *data = search->entries[search->next++];
    return 1;
}

BOOL FindClose(HANDLE handle)
{
    auto* search = ObjectFromHandle<FindObject>(handle, KernelObject::Kind::Find);
    if (search == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    search->Release();
    return 1;
}

// ---------------------------------------------------------------- temporary files

DWORD GetTempPathA(DWORD bufferSize, char* buffer)
{
    char const* variable = std::getenv("TMPDIR");
    std::string host = variable != nullptr && variable[0] == '/' && IsDirectory(variable) ? variable : "/tmp";
    while (host.size() > 1 && host.back() == '/') {
        host.pop_back();
    }
    Place temporary;
    if (!PlaceOf(host, &temporary)) {
        return 0;
    }
    return CopyDrivePath(temporary.drive, true, bufferSize, buffer);
}

UINT GetTempFileNameA(char const* folder, char const* prefix, UINT unique, char* name)
{
    if (folder == nullptr || name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string base = folder;
    if (!base.empty() && base.back() != '\\' && base.back() != '/') {
        base += '\\';
    }
    std::string stem = base + std::string(prefix != nullptr ? prefix : "").substr(0, 3);
    auto nameFor = [&](UINT number) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%X", number & 0xFFFFu);
        return stem + digits + ".tmp";
    };
    if (unique != 0) {
        std::string result = nameFor(unique);
        if (result.size() >= MAX_PATH) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        std::memcpy(name, result.c_str(), result.size() + 1);
        return unique & 0xFFFFu;
    }
    // The name is taken by creating the file: no other process can slip in
    // between choosing the name and owning the file.
    static std::atomic<UINT> counter{0};
    UINT start = (static_cast<UINT>(::getpid()) * 2654435761u + counter.fetch_add(7919)) & 0xFFFFu;
    for (UINT attempt = 0; attempt < 0x10000u; ++attempt) {
        UINT number = ((start + attempt) & 0xFFFFu) == 0 ? 1 : (start + attempt) & 0xFFFFu;
        std::string candidate = nameFor(number);
        if (candidate.size() >= MAX_PATH) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        HANDLE file = CreateFileA(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            std::memcpy(name, candidate.c_str(), candidate.size() + 1);
            return number;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) {
            return 0;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

}  // namespace platform
