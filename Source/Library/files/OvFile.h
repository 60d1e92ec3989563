// File access: the replaceable table of stream functions through which every
// engine read goes, the two stream-operation sets handed to decoders (files of
// the table, blocks of memory), file-read handles, and the plain-file set.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Kernel/Kernel.h"
#include "OvHandle.h"
#include "OvSystemBase.h"
#include "Ovkit.h"

namespace ovkit {

// A stream value: chosen by the set that opened the stream, never 0 when open.
// Pointer-sized, since the plain-file set hands out its record's address.
using STREAM_HANDLE = std::intptr_t;
// A search value of the find slots; -1 when nothing matched.
using FIND_HANDLE = std::intptr_t;

inline constexpr int STREAM_SEEK_SET = 0;
inline constexpr int STREAM_SEEK_CUR = 1;
inline constexpr int STREAM_SEEK_END = 2;

inline constexpr int FILE_PATH_MAX = 260;

struct FIND_FILE_DATA {
    char name[FILE_PATH_MAX];
    std::int32_t isDirectory;
    std::uint64_t size;
    DATE_TIME creationTime;
    DATE_TIME lastWriteTime;
};

struct STREAM_FUNCTION_TABLE {
    STREAM_HANDLE (*open)(char const* path, int useCache, int blockRead, int asyncRead);
    int (*close)(STREAM_HANDLE stream);
    std::int64_t (*tell)(STREAM_HANDLE stream);
    int (*seek)(STREAM_HANDLE stream, std::int64_t offset, int origin);
    std::size_t (*read)(void* buffer, std::size_t elementSize, std::size_t count, STREAM_HANDLE stream);
    int (*eof)(STREAM_HANDLE stream);
    int (*idleCheck)(STREAM_HANDLE stream);
    int (*setDirectory)(char const* path);
    int (*getDirectory)(char* buffer);
    FIND_HANDLE (*findFirst)(char const* pattern, FIND_FILE_DATA* data);
    int (*findNext)(FIND_HANDLE search, FIND_FILE_DATA* data);
    int (*findClose)(FIND_HANDLE search);
};

// The six operations decoders read through. The stream is a stream value of the
// table in force (file operations) or a MEMORY_STREAM (memory operations).
struct STREAM_OPS {
    std::int64_t (*tell)(void* stream);
    int (*seek)(void* stream, std::int64_t offset, int origin);
    std::size_t (*read)(void* buffer, std::size_t elementSize, std::size_t count, void* stream);
    int (*eof)(void* stream);
    int (*idleCheck)(void* stream);
    int (*close)(void* stream);
};

struct STREAM_SOURCE {
    STREAM_OPS ops;
    void* stream;
};

struct MEMORY_STREAM {
    unsigned char const* data;  // not owned
    std::size_t size;
    std::size_t position;
    std::int32_t eof;
};

struct FILE_HANDLE_RECORD {
    HANDLE_HEADER header;
    STREAM_HANDLE stream;
};

// ---------------------------------------------------------------- the table and its wrappers
int SetStreamFunctions(STREAM_FUNCTION_TABLE const* table);
int IsBuiltInStreamSet();
int GetUseArchive();
STREAM_HANDLE StreamOpen(char const* path, int useCache, int blockRead, int asyncRead);
int StreamClose(STREAM_HANDLE stream);
std::int64_t StreamTell(STREAM_HANDLE stream);
int StreamSeek(STREAM_HANDLE stream, std::int64_t offset, int origin);
std::size_t StreamRead(void* buffer, std::size_t elementSize, std::size_t count, STREAM_HANDLE stream);
int StreamEof(STREAM_HANDLE stream);
int StreamIdleCheck(STREAM_HANDLE stream);
int StreamSetDirectory(char const* path);
// buffer: at least FILE_PATH_MAX bytes.
int StreamGetDirectory(char* buffer);
FIND_HANDLE StreamFindFirst(char const* pattern, FIND_FILE_DATA* data);
int StreamFindNext(FIND_HANDLE search, FIND_FILE_DATA* data);
int StreamFindClose(FIND_HANDLE search);
STREAM_FUNCTION_TABLE* GetStreamFunctionTable();
STREAM_OPS const* GetFileStreamOps();
STREAM_OPS const* GetMemoryStreamOps();

// ---------------------------------------------------------------- memory streams
MEMORY_STREAM* CreateMemoryStream(void const* data, std::size_t size);
int MemoryStreamClose(void* stream);
std::int64_t MemoryStreamTell(void* stream);
int MemoryStreamSeek(void* stream, std::int64_t offset, int origin);
std::size_t MemoryStreamRead(void* buffer, std::size_t elementSize, std::size_t count, void* stream);
int MemoryStreamEof(void* stream);
int MemoryStreamIdle(void* stream);

// ---------------------------------------------------------------- file-read handles
int InitializeFileHandles();
int TerminateFileHandles();
RESOURCE_HANDLE OpenFileHandleEx(char const* path, int asyncRead, int asyncLoad);
int OpenFileHandleNow(RESOURCE_HANDLE handle, char const* path, int asyncRead, int fromJob);
struct ASYNC_LOAD_JOB;
void OpenFileHandleJob(ASYNC_LOAD_JOB* job);
int CloseFileHandleRecord(HANDLE_HEADER* record);

// ---------------------------------------------------------------- paths
// Paths, in folders and in archives, separate their elements with either slash.
inline bool IsSeparator(char c) { return c == '\\' || c == '/'; }
// The full form of path, elements joined by "\"; base null: the current
// directory of the table in force. destination holds FILE_PATH_MAX bytes; an
// element over 255 bytes or a result that does not fit gives -1 and an empty
// destination.
int MakeFullPath(char const* path, char* destination, char const* baseDirectory);
int MakeFullPathForward(char const* path, char* destination, char const* baseDirectory);
// Bounded form: destinationSize bytes at destination.
int MakeFullPathN(char const* path, char* destination, std::size_t destinationSize, char const* baseDirectory);
// upperCase 1: the archive layer's form: base from the process's current
// directory, ASCII letters upper-cased, only "\" skipped after a drive's colon.
int MakeFullPathCore(char const* path, char* destination, std::size_t destinationSize, char const* baseDirectory,
                     int upperCase);

// ---------------------------------------------------------------- the plain-file set
inline constexpr int WIN_FILE_CACHE_SIZE = 131072;

struct WIN_FILE_READER {
    std::uint32_t threadId;
    platform::HANDLE thread;
    platform::HANDLE file;
    platform::HANDLE requestEvent;
    platform::HANDLE doneEvent;
    std::int32_t command;  // 0 open, 1 close, 2 read, 3 seek, 4 end
    std::int32_t ended;
    std::int32_t openFailed;
    char path[FILE_PATH_MAX];
    unsigned char* readDestination;
    std::uint64_t readPosition;
    std::uint64_t readSize;  // after a read: the bytes read from the file
    std::uint64_t seekPosition;
    unsigned char* cache;
    std::uint64_t cacheStart;
    std::uint64_t cacheFill;
};

struct WIN_FILE_RECORD {
    platform::HANDLE file;
    std::int32_t threaded;
    std::int32_t useCache;
    std::int32_t asyncRead;
    std::int32_t eof;
    std::uint64_t position;
    std::uint64_t size;
    WIN_FILE_READER reader;
};

STREAM_HANDLE WinFileOpen(char const* path, int useCache, int blockRead, int asyncRead);
int WinFileClose(STREAM_HANDLE stream);
std::int64_t WinFileTell(STREAM_HANDLE stream);
int WinFileSeek(STREAM_HANDLE stream, std::int64_t offset, int origin);
std::size_t WinFileRead(void* buffer, std::size_t elementSize, std::size_t count, STREAM_HANDLE stream);
int WinFileEof(STREAM_HANDLE stream);
int WinFileIdle(STREAM_HANDLE stream);
int WinFileSetDir(char const* path);
int WinFileGetDir(char* buffer);
FIND_HANDLE WinFileFindFirst(char const* pattern, FIND_FILE_DATA* data);
int WinFileFindNext(FIND_HANDLE search, FIND_FILE_DATA* data);
int WinFileFindClose(FIND_HANDLE search);
int FillWinFindData(FIND_FILE_DATA* data, platform::WIN32_FIND_DATAA const* found);
platform::DWORD FileReaderThread(void* block);
// A new, empty file in the temporary folder, open for writing; its full path
// goes to nameOut (FILE_PATH_MAX bytes) when given. Null on failure.
platform::HANDLE MakeTempFile(char* nameOut);

}  // namespace ovkit
