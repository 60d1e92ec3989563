// The plain-file stream set: files on disk, read directly on the calling
// thread, or by a reader thread of their own when a read cache or asynchronous
// reads are asked for.
#include <algorithm>
#include <cstring>

#include "OvFile.h"
#include "OvLog.h"
#include "OvMemory.h"
#include "OvString.h"
#include "OvThread.h"

namespace ovkit {

using namespace platform;

namespace {

// The stream value is the record's address itself, so 0 turns into a null record, and several of
// the functions below test for that before they touch it.
WIN_FILE_RECORD* RecordOf(STREAM_HANDLE stream) { return reinterpret_cast<WIN_FILE_RECORD*>(stream); }

// Moves the system file pointer; false when the system refuses.
bool SetPointer(HANDLE file, std::uint64_t position)
{
    // The position is split into two 32-bit halves. The low half may legitimately equal
    // INVALID_SET_FILE_POINTER, as for position 0x1FFFFFFFF, so the return value alone does not
    // prove failure and the last error decides.
    LONG high = static_cast<LONG>(position >> 32);
    DWORD low = SetFilePointer(file, static_cast<LONG>(static_cast<DWORD>(position)), &high, FILE_BEGIN);
    return !(low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS);
}

// Reads up to `bytes`, in pieces the system call can take; the bytes read.
std::uint64_t ReadWhole(HANDLE file, unsigned char* destination, std::uint64_t bytes, bool* failed)
{
    std::uint64_t total = 0;
    *failed = false;
    while (total < bytes) {
        // ReadFile takes a 32-bit count, so a 64-bit request is cut into pieces of at most
        // 0x40000000 bytes.
        DWORD piece = static_cast<DWORD>(std::min<std::uint64_t>(bytes - total, 0x40000000u));
        DWORD got = 0;
        if (ReadFile(file, destination + total, piece, &got, nullptr) == 0) {
            *failed = true;
            break;
        }
        total += got;
        // A successful but short piece means the file has ended; the loop stops with failed still
        // false. After an error, the total still holds the bytes of the earlier pieces.
        if (got < piece) {
            break;
        }
    }
    return total;
}

HANDLE OpenForRead(char const* path)
{
    // Others may read the file meanwhile, but opening it for writing fails as long as this handle
    // exists. Failure gives INVALID_HANDLE_VALUE, not null.
    return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The using thread's side of a request: wait for the previous one, post this one.
void PostRequest(WIN_FILE_READER* reader, int command)
{
    WaitForSingleObject(reader->doneEvent, INFINITE);
    reader->command = command;
    // doneEvent must be cleared before requestEvent is set. The other way round, a quick reader
    // thread could finish and set doneEvent first, the reset would wipe that out, and the next
    // wait would never return. The command is written before both, so the thread finds it when it
    // wakes.
    ResetEvent(reader->doneEvent);
    SetEvent(reader->requestEvent);
}

void WaitForThreadEnd(HANDLE thread, int sleepMs)
{
    DWORD code = STILL_ACTIVE;
    // The loop polls the exit code, which works because FileReaderThread returns 1, a value
    // distinct from STILL_ACTIVE. It also ends if the code cannot be queried.
    while (GetExitCodeThread(thread, &code) != 0 && code == STILL_ACTIVE) {
        Sleep(static_cast<DWORD>(sleepMs));
    }
}

// Frees the cache and both events, and copes with those that were never created. The thread handle
// is left to the caller. The event fields are not cleared, so call this once for each reader.
void ReleaseReaderObjects(WIN_FILE_READER* reader)
{
    if (reader->cache != nullptr) {
        OV_FREE(reader->cache);
        reader->cache = nullptr;
    }
    if (reader->requestEvent != nullptr) {
        CloseHandle(reader->requestEvent);
    }
    if (reader->doneEvent != nullptr) {
        CloseHandle(reader->doneEvent);
    }
}

}  // namespace

// Serves one request at a time: requestEvent wakes it, command selects the work, and doneEvent
// reports the end. Between those two events the request fields belong to this thread. It runs
// until an end command or a failed open.
DWORD FileReaderThread(void* block)
{
    auto* reader = static_cast<WIN_FILE_READER*>(block);
    for (;;) {
        // With a cache the wait gives up after 100 ms so that idle time can fill it; without one
        // the thread sleeps until asked. A request posted during read-ahead is not lost, since
        // requestEvent stays set until it is reset below.
        DWORD wait = WaitForSingleObject(reader->requestEvent, reader->cache != nullptr ? 100 : INFINITE);
        if (wait == WAIT_TIMEOUT) {
            // Read ahead while nobody asks for anything.
            if (reader->file != nullptr && reader->cacheFill < WIN_FILE_CACHE_SIZE) {
                // The cache holds cacheFill bytes of the file from cacheStart on, so filling
                // continues at their sum. With cacheStart 4096 and cacheFill 126976, the next 4096
                // bytes come from position 131072.
                if (SetPointer(reader->file, reader->cacheStart + reader->cacheFill)) {
                    bool failed = false;
                    reader->cacheFill += ReadWhole(reader->file, reader->cache + reader->cacheFill,
                                                   WIN_FILE_CACHE_SIZE - reader->cacheFill, &failed);
                }
            }
            continue;
        }
        ResetEvent(reader->requestEvent);
        ResetEvent(reader->doneEvent);
        bool end = false;
        switch (reader->command) {
        case 0:
            reader->file = OpenForRead(reader->path);
            if (reader->file == INVALID_HANDLE_VALUE) {
                // A null file means "not open" throughout the thread, so the system's invalid
                // value is replaced.
                reader->file = nullptr;
                reader->openFailed = 1;
                end = true;
            }
            break;
        case 1:
            if (reader->file != nullptr) {
                CloseHandle(reader->file);
                reader->file = nullptr;
            }
            break;
        case 2: {
            std::uint64_t delivered = 0;
            // The cache serves a read only if it begins exactly at the read position; a position
            // further inside it counts as a miss.
            if (reader->cache != nullptr && reader->cacheStart == reader->readPosition && reader->cacheFill != 0) {
                std::uint64_t take = std::min(reader->readSize, reader->cacheFill);
                std::memcpy(reader->readDestination, reader->cache, take);
                reader->readDestination += take;
                reader->readPosition += take;
                // Moves start and fill together so that the cache still describes the bytes after
                // those taken. From a full cache at 0, a read of 4096 leaves 126976 bytes starting
                // at 4096, which are then moved to the front.
                reader->cacheStart += take;
                reader->readSize -= take;
                reader->cacheFill -= take;
                delivered = take;
                if (reader->cacheFill != 0) {
                    std::memmove(reader->cache, reader->cache + take, reader->cacheFill);
                }
            }
            // Whatever the cache could not supply comes straight from the file. For 200000 bytes
            // at position 0 with a full cache, 131072 are copied and 68928 read here, and the
            // emptied cache then starts at 200000.
            if (reader->readSize != 0 && reader->file != nullptr) {
                bool failed = false;
                std::uint64_t got = 0;
                if (SetPointer(reader->file, reader->readPosition)) {
                    got = ReadWhole(reader->file, reader->readDestination, reader->readSize, &failed);
                }
                if (reader->cache != nullptr) {
                    reader->cacheFill = 0;
                    reader->cacheStart = reader->readPosition + got;
                }
                delivered += got;
            }
            // readSize changes meaning here: it held the bytes still wanted and now tells
            // WinFileRead how many arrived from cache and file together.
            reader->readSize = delivered;
            break;
        }
        case 3:
            if (reader->file != nullptr) {
                SetPointer(reader->file, reader->seekPosition);
            }
            if (reader->cache != nullptr) {
                // The cache is dropped even if the target lies inside it, and read-ahead starts
                // again from the new position.
                reader->cacheFill = 0;
                reader->cacheStart = reader->seekPosition;
            }
            break;
        default:
            if (reader->file != nullptr) {
                CloseHandle(reader->file);
                reader->file = nullptr;
            }
            end = true;
            break;
        }
        if (end) {
            reader->ended = 1;
            SetEvent(reader->doneEvent);
            return 1;
        }
        SetEvent(reader->doneEvent);
    }
}

STREAM_HANDLE WinFileOpen(char const* path, int useCache, int, int asyncRead)
{
    if (path == nullptr) {
        return 0;
    }
    // Later code relies on zeros in the record: reader->thread stays null if no thread is made,
    // openFailed starts at 0, and the cache starts empty at position 0.
    auto* record = static_cast<WIN_FILE_RECORD*>(OV_CALLOC(static_cast<int>(sizeof(WIN_FILE_RECORD))));
    if (record == nullptr) {
        return 0;
    }
    record->useCache = useCache != 0;
    record->asyncRead = asyncRead != 0;
    record->threaded = record->useCache || record->asyncRead;

    // The file is opened here in either mode, to find a missing file early and to take its size.
    // In threaded mode this handle is closed again and the reader thread opens its own.
    HANDLE file = OpenForRead(path);
    if (file == INVALID_HANDLE_VALUE) {
        OV_FREE(record);
        return 0;
    }
    DWORD high = 0;
    DWORD low = GetFileSize(file, &high);
    record->size = (static_cast<std::uint64_t>(high) << 32) | low;
    if (!record->threaded) {
        record->file = file;
        return reinterpret_cast<STREAM_HANDLE>(record);
    }
    CloseHandle(file);

    WIN_FILE_READER* reader = &record->reader;
    if (record->useCache) {
        reader->cache = static_cast<unsigned char*>(OV_ALLOC(WIN_FILE_CACHE_SIZE));
        if (reader->cache == nullptr) {
            OV_FREE(record);
            WriteLog("ファイル読み込みキャッシュ用メモリの確保に失敗しました\n");
            return 0;
        }
    }
    reader->requestEvent = CreateEventA(nullptr, 1, 0, nullptr);
    // doneEvent starts set, so the first PostRequest does not block. Both events are reset by
    // hand, which lets several waits in a row pass on one finished request.
    reader->doneEvent = CreateEventA(nullptr, 1, 1, nullptr);
    DWORD threadId = 0;
    if (reader->requestEvent != nullptr && reader->doneEvent != nullptr) {
        reader->thread = CreateThread(nullptr, 0, FileReaderThread, reader, 0, &threadId);
    }
    if (reader->thread == nullptr) {
        ReleaseReaderObjects(reader);
        OV_FREE(record);
        WriteLog("ファイルアクセス専用スレッドの作成に失敗しました\n");
        return 0;
    }
    reader->threadId = threadId;
    SetThreadPriority(reader->thread, THREAD_PRIORITY_LOWEST);
    // The path can be filled in after the thread has started, because the thread reads it only
    // when the open request arrives.
    CopyStringN(reader->path, path, FILE_PATH_MAX - 1);
    reader->path[FILE_PATH_MAX - 1] = '\0';
    PostRequest(reader, 0);
    WaitForSingleObject(reader->doneEvent, INFINITE);
    if (reader->openFailed != 0) {
        // The thread has set doneEvent for the last time and no longer uses the cache or the
        // events. The record holding its block is freed only after the thread has ended.
        ReleaseReaderObjects(reader);
        WaitForThreadEnd(reader->thread, 0);
        CloseHandle(reader->thread);
        OV_FREE(record);
        WriteLog("ファイルのオープンに失敗しました\n");
        return 0;
    }
    return reinterpret_cast<STREAM_HANDLE>(record);
}

int WinFileClose(STREAM_HANDLE stream)
{
    WIN_FILE_RECORD* record = RecordOf(stream);
    if (record == nullptr) {
        return -1;
    }
    int result = 0;
    if (record->threaded) {
        WIN_FILE_READER* reader = &record->reader;
        // Posting waits for a running asynchronous read first, so its buffer must last until then.
        // The thread closes the file itself, and the cache and events go only after it has ended.
        PostRequest(reader, 4);
        WaitForSingleObject(reader->doneEvent, INFINITE);
        WaitForThreadEnd(reader->thread, 1);
        CloseHandle(reader->thread);
        ReleaseReaderObjects(reader);
    } else if (CloseHandle(record->file) == 0) {
        // The record is freed even when closing fails, so the stream value is invalid after either
        // result.
        result = -1;
    }
    OV_FREE(record);
    return result;
}

std::int64_t WinFileTell(STREAM_HANDLE stream)
{
    WIN_FILE_RECORD* record = RecordOf(stream);
    // The position is the record's own count. After an asynchronous read it already includes bytes
    // that may still be on their way.
    return record == nullptr ? -1 : static_cast<std::int64_t>(record->position);
}

int WinFileSeek(STREAM_HANDLE stream, std::int64_t offset, int origin)
{
    WIN_FILE_RECORD* record = RecordOf(stream);
    if (record == nullptr) {
        return -1;
    }
    std::int64_t target = 0;
    switch (origin) {
    case STREAM_SEEK_SET: target = offset; break;
    case STREAM_SEEK_CUR: target = static_cast<std::int64_t>(record->position) + offset; break;
    // With size 100, an offset of -30 gives 70. Targets beyond the end are accepted; the next read
    // there returns 0 and sets eof.
    case STREAM_SEEK_END: target = static_cast<std::int64_t>(record->size) + offset; break;
    default: target = 0; break;
    }
    // Before the start means the start, whatever the origin.
    if (target < 0) {
        target = 0;
    }
    if (!record->threaded) {
        if (!SetPointer(record->file, static_cast<std::uint64_t>(target))) {
            return -1;
        }
    } else {
        record->reader.seekPosition = static_cast<std::uint64_t>(target);
        // Waits for the previous request but not for this one, and the thread reports no seek
        // error, so a threaded seek returns 0.
        PostRequest(&record->reader, 3);
    }
    record->position = static_cast<std::uint64_t>(target);
    record->eof = 0;
    return 0;
}

// Whole elements are counted, the bytes there are copied; a failed read moves nothing.
std::size_t WinFileRead(void* buffer, std::size_t elementSize, std::size_t count, STREAM_HANDLE stream)
{
    WIN_FILE_RECORD* record = RecordOf(stream);
    if (record == nullptr || buffer == nullptr || elementSize == 0 || count == 0) {
        return 0;
    }
    if (record->position >= record->size) {
        record->eof = 1;
        return 0;
    }
    std::uint64_t const left = record->size - record->position;
    // Avoids overflow in elementSize * count: a count clearly beyond the end becomes left + 1,
    // just enough to set eof. With 10 bytes left, 100 elements of 4 give wanted 11 and bytes 10:
    // two whole elements are returned and the position moves by 10. Reading exactly to the end
    // leaves eof clear until the next read.
    std::uint64_t wanted = count > left / elementSize + 1 ? left + 1 : static_cast<std::uint64_t>(elementSize) * count;
    std::uint64_t bytes = std::min(wanted, left);
    if (!record->threaded) {
        bool failed = false;
        std::uint64_t got = ReadWhole(record->file, static_cast<unsigned char*>(buffer), bytes, &failed);
        if (failed) {
            // Part of the data may have been read before the failure, so the file pointer is put
            // back to match the unchanged position.
            SetPointer(record->file, record->position);
            return 0;
        }
        record->position += got;
        if (got < wanted) {
            record->eof = 1;
        }
        return static_cast<std::size_t>(got / elementSize);
    }
    WIN_FILE_READER* reader = &record->reader;
    // The thread changes the read fields while it works, so they may be filled only after the
    // previous request is done.
    WaitForSingleObject(reader->doneEvent, INFINITE);
    reader->readDestination = static_cast<unsigned char*>(buffer);
    reader->readPosition = record->position;
    reader->readSize = bytes;
    PostRequest(reader, 2);
    // An asynchronous read returns at once, with the count requested rather than delivered. The
    // buffer must stay valid until WinFileIdle returns 1.
    if (!record->asyncRead) {
        WaitForSingleObject(reader->doneEvent, INFINITE);
        bytes = reader->readSize;
    }
    record->position += bytes;
    if (bytes < wanted) {
        record->eof = 1;
    }
    return static_cast<std::size_t>(bytes / elementSize);
}

int WinFileEof(STREAM_HANDLE stream)
{
    WIN_FILE_RECORD* record = RecordOf(stream);
    return record != nullptr && record->eof != 0 ? -1 : 0;
}

int WinFileIdle(STREAM_HANDLE stream)
{
    WIN_FILE_RECORD* record = RecordOf(stream);
    if (record == nullptr || !record->threaded) {
        return 1;
    }
    // A zero timeout only looks at the event. Streams without a thread finish their work inside
    // each call and so count as idle.
    return WaitForSingleObject(record->reader.doneEvent, 0) == WAIT_OBJECT_0 ? 1 : 0;
}

// Passes on the system's result: nonzero for success, unlike the 0 and -1 of seek and close.
int WinFileSetDir(char const* path) { return SetCurrentDirectoryA(path); }

int WinFileGetDir(char* buffer) { return static_cast<int>(GetCurrentDirectoryA(FILE_PATH_MAX, buffer)); }

int FillWinFindData(FIND_FILE_DATA* data, WIN32_FIND_DATAA const* found)
{
    CopyStringN(data->name, found->cFileName, FILE_PATH_MAX - 1);
    data->name[FILE_PATH_MAX - 1] = '\0';
    data->isDirectory = (found->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 1 : 0;
    // Joins the two 32-bit halves: high 1 and low 5 give 4294967301.
    data->size = (static_cast<std::uint64_t>(found->nFileSizeHigh) << 32) | found->nFileSizeLow;
    FileTimeToDateTime(&found->ftCreationTime, &data->creationTime);
    FileTimeToDateTime(&found->ftLastWriteTime, &data->lastWriteTime);
    return 0;
}

FIND_HANDLE WinFileFindFirst(char const* pattern, FIND_FILE_DATA* data)
{
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) {
        return -1;
    }
    if (data != nullptr) {
        FillWinFindData(data, &found);
    }
    return reinterpret_cast<FIND_HANDLE>(search);
}

int WinFileFindNext(FIND_HANDLE search, FIND_FILE_DATA* data)
{
    WIN32_FIND_DATAA found{};
    // The end of the matches and a system error both give -1.
    if (FindNextFileA(reinterpret_cast<HANDLE>(search), &found) == 0) {
        return -1;
    }
    if (data != nullptr) {
        FillWinFindData(data, &found);
    }
    return 0;
}

int WinFileFindClose(FIND_HANDLE search) { return FindClose(reinterpret_cast<HANDLE>(search)) != 0 ? 0 : -1; }

HANDLE MakeTempFile(char* nameOut)
{
    char folder[FILE_PATH_MAX];
    DWORD length = GetTempPathA(256, folder);
    // When the buffer is too small the system returns the size it needs and no usable path, hence
    // the upper check. It also leaves room for the added slash and terminator.
    if (length == 0 || length >= 256) {
        return nullptr;
    }
    if (folder[length - 1] != '\\') {
        folder[length] = '\\';
        folder[length + 1] = '\0';
    }
    char name[FILE_PATH_MAX];
    if (GetTempFileNameA(folder, "tmp", 0, name) == 0) {
        return nullptr;
    }
    char full[FILE_PATH_MAX];
    if (MakeFullPath(name, full, nullptr) != 0) {
        // GetTempFileNameA has already created the file, so each later failure deletes it to leave
        // nothing behind.
        DeleteFileA(name);
        return nullptr;
    }
    // The unique name was made by creating the file; it is opened as it is,
    // never deleted and made again, so nobody can take the name in between.
    HANDLE file = CreateFileA(full, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DeleteFileA(full);
        return nullptr;
    }
    if (nameOut != nullptr) {
        CopyString(nameOut, full);
    }
    // The caller owns the handle, and closing it does not delete the file.
    return file;
}

}  // namespace ovkit
