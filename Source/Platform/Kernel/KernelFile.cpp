// Files over POSIX descriptors, with desktop-style paths: code page 932 names,
// "\" or "/" separators, a drive prefix, and elements matched on disk without
// regard to ASCII case.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "KernelObject.h"

namespace platform {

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
    case EROFS: return ERROR_ACCESS_DENIED;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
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

// The entry of `directory` whose name equals `element` without regard to ASCII
// case; the element itself when none does.
std::string MatchElement(std::string const& directory, std::string const& element)
{
    std::string exact = directory == "/" ? "/" + element : directory + "/" + element;
    if (Exists(exact)) {
        return element;
    }
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr) {
        return element;
    }
    std::string found = element;
    while (dirent* entry = ::readdir(dir)) {
        if (::strcasecmp(entry->d_name, element.c_str()) == 0) {
            found = entry->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

std::string CurrentHostDirectory()
{
    std::vector<char> buffer(PATH_MAX);
    if (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        return "/";
    }
    return buffer.data();
}

}  // namespace

std::string ResolveHostPath(char const* path)
{
    std::string text = Cp932ToUtf8(path);
    for (char& c : text) {
        if (c == '\\') {
            c = '/';
        }
    }
    std::string base;
    std::size_t position = 0;
    if (text.size() >= 2 && text[1] == ':' && std::isalpha(static_cast<unsigned char>(text[0]))) {
        base = "/";
        position = 2;
    } else if (!text.empty() && text[0] == '/') {
        base = "/";
    } else {
        base = CurrentHostDirectory();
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
    std::string resolved = base;
    for (auto const& element : elements) {
        if (element == "..") {
            std::size_t slash = resolved.find_last_of('/');
            resolved = slash == 0 || slash == std::string::npos ? "/" : resolved.substr(0, slash);
            continue;
        }
        std::string name = MatchElement(resolved, element);
        resolved = resolved == "/" ? "/" + name : resolved + "/" + name;
    }
    return resolved;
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
    bool const existed = Exists(host);
    switch (disposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
    }
    if (IsDirectory(host)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    int fd = ::open(host.c_str(), flags, 0644);
    if (fd < 0) {
        DWORD error = ErrorFromErrno(errno);
        if (error == ERROR_FILE_NOT_FOUND && !IsDirectory(host.substr(0, host.find_last_of('/') + 1))) {
            error = ERROR_PATH_NOT_FOUND;
        }
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    SetLastError((disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) && existed ? ERROR_ALREADY_EXISTS
                                                                                          : ERROR_SUCCESS);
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
    std::string host = CurrentHostDirectory();
    std::string text = "Z:" + (host == "/" ? std::string("\\") : host);
    for (char& c : text) {
        if (c == '/') {
            c = '\\';
        }
    }
    std::string converted = Utf8ToCp932(text.c_str());
    if (converted.size() + 1 > bufferSize || buffer == nullptr) {
        return static_cast<DWORD>(converted.size() + 1);
    }
    std::memcpy(buffer, converted.c_str(), converted.size() + 1);
    return static_cast<DWORD>(converted.size());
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

}  // namespace platform
