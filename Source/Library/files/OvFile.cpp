// The stream-function table, memory streams, file-read handles and full paths.
#include "OvFile.h"

#include <cstring>

#include "OvASyncLoad.h"
#include "OvArchive_.h"
#include "OvLog.h"
#include "OvMemory.h"
#include "OvString.h"
#include "OvThread.h"

namespace ovkit {

namespace {

// Routes all stream calls through one replaceable function table, and builds file-read handles,
// line reading and full paths on top of it. Table starts as the archive-aware set, and
// SetStreamFunctions or SetUseArchive can exchange it. STREAM_OPS gives files and memory blocks
// one shape, so a reader can take either. A file handle wraps one stream, opened at once or by a
// queued job that finds its arguments packed in the job. MakeFullPathCore is also what the archive
// set uses to bring a path to one form before looking it up.
constexpr STREAM_FUNCTION_TABLE PlainSet = {
    WinFileOpen, WinFileClose, WinFileTell, WinFileSeek, WinFileRead, WinFileEof,
    WinFileIdle, WinFileSetDir, WinFileGetDir, WinFileFindFirst, WinFileFindNext, WinFileFindClose,
};

constexpr STREAM_FUNCTION_TABLE ArchiveSet = {
    ArchiveStreamOpen,  ArchiveStreamClose,  ArchiveStreamTell,      ArchiveStreamSeek,
    ArchiveStreamRead,  ArchiveStreamEof,    ArchiveStreamIdle,      ArchiveStreamSetDir,
    ArchiveStreamGetDir, ArchiveStreamFindFirst, ArchiveStreamFindNext, ArchiveStreamFindClose,
};

// Must agree with UseArchive at the start, since IsBuiltInStreamSet compares the table with the
// set that the flag selects.
STREAM_FUNCTION_TABLE Table = ArchiveSet;
int UseArchive = 1;

STREAM_HANDLE AsHandle(void* stream) { return reinterpret_cast<STREAM_HANDLE>(stream); }

// Lambdas without captures turn into plain function pointers; they convert the void* back to a
// handle and go through Table at the time of the call.
constexpr STREAM_OPS FileOps = {
    [](void* s) { return StreamTell(AsHandle(s)); },
    [](void* s, std::int64_t offset, int origin) { return StreamSeek(AsHandle(s), offset, origin); },
    [](void* buffer, std::size_t size, std::size_t count, void* s) { return StreamRead(buffer, size, count, AsHandle(s)); },
    [](void* s) { return StreamEof(AsHandle(s)); },
    [](void* s) { return StreamIdleCheck(AsHandle(s)); },
    [](void* s) { return StreamClose(AsHandle(s)); },
};

constexpr STREAM_OPS MemoryOps = {
    MemoryStreamTell, MemoryStreamSeek, MemoryStreamRead, MemoryStreamEof, MemoryStreamIdle, MemoryStreamClose,
};

int CreateFileRecordNothing(HANDLE_HEADER*) { return 0; }

// needLoaded is false for the load job, which has to reach a handle whose loading has not finished
// yet.
FILE_HANDLE_RECORD* FileRecordOf(RESOURCE_HANDLE handle, bool needLoaded)
{
    if (HandleTables[HANDLE_TYPE_FILE].initialised == 0) {
        return nullptr;
    }
    return GetRecordOf<FILE_HANDLE_RECORD>(handle, HANDLE_TYPE_FILE, needLoaded);
}

// A growing path that refuses to overflow its buffer.
struct PathBuilder {
    char* text;
    std::size_t capacity;
    std::size_t length = 0;
    // Stays set once an append did not fit, so a caller can make many appends and test once at the
    // end.
    bool overflow = false;

    void Append(char const* bytes, std::size_t count)
    {
        // The extra 1 is for the terminator. With capacity 8 and length 5, 2 more bytes fit
        // exactly and 3 do not.
        if (overflow || length + count + 1 > capacity) {
            overflow = true;
            return;
        }
        std::memcpy(text + length, bytes, count);
        length += count;
        text[length] = '\0';
    }
    void Cut(std::size_t at)
    {
        length = at;
        text[length] = '\0';
    }
};

// ".." on the destination: back to the last separator, or just after a drive's colon.
void DropLastElement(PathBuilder& out, int charset)
{
    std::size_t cut = static_cast<std::size_t>(-1);
    bool colon = false;
    // Scanned from the front, because seen from the back the second byte of a double-byte
    // character could pass for a separator.
    for (std::size_t i = 0; i < out.length; ++i) {
        char c = out.text[i];
        if (IsDoubleByteLead(static_cast<unsigned char>(c), charset) && i + 1 < out.length) {
            ++i;
            continue;
        }
        if (IsSeparator(c) || c == ':') {
            cut = i;
            colon = c == ':';
        }
    }
    if (cut == static_cast<std::size_t>(-1)) {
        return;
    }
    // C:\A\B becomes C:\A and then C:. The colon is kept, so further ".." elements cannot remove
    // the drive.
    out.Cut(colon ? cut + 1 : cut);
}

}  // namespace

// ---------------------------------------------------------------- the table

int SetStreamFunctions(STREAM_FUNCTION_TABLE const* table)
{
    // The table is copied, so the caller's need not stay alive. Null brings back the built-in set
    // that UseArchive selects. Open streams are not converted, and their handles would go to the
    // new functions, so switch while none is open.
    if (table != nullptr) {
        Table = *table;
    } else {
        Table = UseArchive != 0 ? ArchiveSet : PlainSet;
    }
    return 0;
}

int IsBuiltInStreamSet()
{
    STREAM_FUNCTION_TABLE const& set = UseArchive != 0 ? ArchiveSet : PlainSet;
    return Table.open == set.open && Table.close == set.close && Table.tell == set.tell && Table.seek == set.seek &&
                   Table.read == set.read && Table.eof == set.eof && Table.setDirectory == set.setDirectory &&
                   Table.getDirectory == set.getDirectory && Table.findFirst == set.findFirst &&
                   Table.findNext == set.findNext && Table.findClose == set.findClose
               ? 1
               : 0;
}

int SetUseArchive(int flag)
{
    int const setting = flag != 0 ? 1 : 0;
    if (setting == UseArchive) {
        return 0;
    }
    // Asked before the flag changes, because the comparison depends on it. A table installed by
    // the caller is left in place, and the new setting then takes effect at the next
    // SetStreamFunctions(nullptr).
    int const builtIn = IsBuiltInStreamSet();
    UseArchive = setting;
    if (builtIn != 0) {
        SetStreamFunctions(nullptr);
    }
    return 0;
}

int GetUseArchive() { return UseArchive; }

STREAM_HANDLE StreamOpen(char const* path, int useCache, int blockRead, int asyncRead)
{
    return Table.open(path, useCache, blockRead, asyncRead);
}
int StreamClose(STREAM_HANDLE stream) { return Table.close(stream); }
std::int64_t StreamTell(STREAM_HANDLE stream) { return Table.tell(stream); }
int StreamSeek(STREAM_HANDLE stream, std::int64_t offset, int origin) { return Table.seek(stream, offset, origin); }
std::size_t StreamRead(void* buffer, std::size_t elementSize, std::size_t count, STREAM_HANDLE stream)
{
    return Table.read(buffer, elementSize, count, stream);
}
int StreamEof(STREAM_HANDLE stream) { return Table.eof(stream); }
int StreamIdleCheck(STREAM_HANDLE stream) { return Table.idleCheck(stream); }
int StreamSetDirectory(char const* path) { return Table.setDirectory(path); }
int StreamGetDirectory(char* buffer) { return Table.getDirectory(buffer); }
FIND_HANDLE StreamFindFirst(char const* pattern, FIND_FILE_DATA* data) { return Table.findFirst(pattern, data); }
int StreamFindNext(FIND_HANDLE search, FIND_FILE_DATA* data) { return Table.findNext(search, data); }
int StreamFindClose(FIND_HANDLE search) { return Table.findClose(search); }
STREAM_FUNCTION_TABLE* GetStreamFunctionTable() { return &Table; }
STREAM_OPS const* GetFileStreamOps() { return &FileOps; }
STREAM_OPS const* GetMemoryStreamOps() { return &MemoryOps; }

// ---------------------------------------------------------------- memory streams

MEMORY_STREAM* CreateMemoryStream(void const* data, std::size_t size)
{
    // Only the pointer is stored, so the data must outlive the stream. MemoryStreamClose frees
    // this record and leaves the data alone.
    auto* stream = static_cast<MEMORY_STREAM*>(OV_CALLOC(static_cast<int>(sizeof(MEMORY_STREAM))));
    if (stream == nullptr) {
        return nullptr;
    }
    stream->data = static_cast<unsigned char const*>(data);
    stream->size = size;
    return stream;
}

int MemoryStreamClose(void* stream)
{
    OV_FREE(stream);
    return 0;
}

std::int64_t MemoryStreamTell(void* stream) { return static_cast<std::int64_t>(static_cast<MEMORY_STREAM*>(stream)->position); }

int MemoryStreamSeek(void* stream, std::int64_t offset, int origin)
{
    auto* memory = static_cast<MEMORY_STREAM*>(stream);
    std::int64_t const size = static_cast<std::int64_t>(memory->size);
    std::int64_t target = 0;
    switch (origin) {
    case STREAM_SEEK_SET: target = offset; break;
    case STREAM_SEEK_CUR: target = static_cast<std::int64_t>(memory->position) + offset; break;
    case STREAM_SEEK_END: target = size + offset; break;
    default: target = 0; break;
    }
    // Held between 0 and the size, so the read can subtract position from size without wrapping.
    // Any seek also clears the end flag.
    memory->position = static_cast<std::size_t>(target < 0 ? 0 : target > size ? size : target);
    memory->eof = 0;
    return 0;
}

// Bytes there are copied, whole elements counted: a partial last element is
// delivered but not counted, and the read that meets the end sets the flag.
std::size_t MemoryStreamRead(void* buffer, std::size_t elementSize, std::size_t count, void* stream)
{
    auto* memory = static_cast<MEMORY_STREAM*>(stream);
    if (elementSize == 0 || count == 0) {
        return 0;
    }
    if (memory->position >= memory->size) {
        memory->eof = 1;
        return 0;
    }
    std::size_t const left = memory->size - memory->position;
    // Dividing avoids the overflow that elementSize * count could have. With 10 bytes left and
    // 4-byte elements, a count of 3 is short: 10 bytes are copied, 2 is returned and the flag is
    // set. A count of 2 copies 8 and leaves it clear.
    bool const short_ = count > left / elementSize;
    std::size_t const bytes = short_ ? left : elementSize * count;
    std::memcpy(buffer, memory->data + memory->position, bytes);
    memory->position += bytes;
    memory->eof = short_ ? 1 : 0;
    return bytes / elementSize;
}

int MemoryStreamEof(void* stream) { return static_cast<MEMORY_STREAM*>(stream)->eof; }

int MemoryStreamIdle(void*) { return 1; }

// ---------------------------------------------------------------- file-read handles

int InitializeFileHandles()
{
    if (HandleTables[HANDLE_TYPE_FILE].initialised != 0) {
        return -1;
    }
    // CloseFileHandleRecord is handed to the table as its clean-up function, which ties the
    // stream's life to the handle.
    return CreateHandleTable(HANDLE_TYPE_FILE, static_cast<int>(sizeof(FILE_HANDLE_RECORD)), 32768,
                             CreateFileRecordNothing, CloseFileHandleRecord, "ファイル");
}

int TerminateFileHandles()
{
    if (HandleTables[HANDLE_TYPE_FILE].initialised == 0) {
        return -1;
    }
    DestroyHandleTable(HANDLE_TYPE_FILE);
    return 0;
}

int CloseFileHandleRecord(HANDLE_HEADER* record)
{
    auto* file = reinterpret_cast<FILE_HANDLE_RECORD*>(record);
    // The stream is 0 when the open failed or has not run yet.
    if (file->stream != 0) {
        StreamClose(file->stream);
        file->stream = 0;
    }
    return 0;
}

int OpenFileHandleNow(RESOURCE_HANDLE handle, char const* path, int asyncRead, int fromJob)
{
    // A direct open asks for a loaded handle. The job does not, because it runs before
    // RemoveHandleLoadCount.
    FILE_HANDLE_RECORD* record = FileRecordOf(handle, fromJob == 0);
    if (record == nullptr) {
        return -1;
    }
    record->stream = StreamOpen(path, 0, 1, asyncRead);
    return record->stream != 0 ? 0 : -1;
}

// Takes the arguments out in the order in which OpenFileHandleEx packed them: handle, path,
// asyncRead. The caller already has the handle by now, so a failed open is shown by deleting it.
void OpenFileHandleJob(ASYNC_LOAD_JOB* job)
{
    int offset = 0;
    RESOURCE_HANDLE const handle = UnpackJobInt(job->parameters, &offset);
    char const* path = UnpackJobString(job->parameters, &offset);
    int const asyncRead = UnpackJobInt(job->parameters, &offset);
    int const result = OpenFileHandleNow(handle, path, asyncRead, 1);
    RemoveHandleLoadCount(handle);
    if (result != 0) {
        DeleteHandle(handle);
    }
}

// Returns -1 when no handle could be made and 0 when the file could not be opened or queued. With
// asyncLoad set, a returned handle does not yet mean that the file exists.
RESOURCE_HANDLE OpenFileHandleEx(char const* path, int asyncRead, int asyncLoad)
{
    if (HandleTables[HANDLE_TYPE_FILE].initialised == 0) {
        InitializeFileHandles();
    }
    RESOURCE_HANDLE const handle = NewHandle(HANDLE_TYPE_FILE, -1);
    if (handle == -1) {
        return -1;
    }
    if (asyncLoad == 0) {
        if (OpenFileHandleNow(handle, path, asyncRead, 0) == 0) {
            return handle;
        }
        DeleteHandle(handle);
        return 0;
    }
    // The job runs later, maybe after the current directory changed.
    char fullPath[FILE_PATH_MAX];
    if (MakeFullPath(path, fullPath, nullptr) != 0) {
        DeleteHandle(handle);
        return 0;
    }
    int size = 0;
    // The first pass has no destination and just adds up the size. The second pass below must pack
    // the same values in the same order to fit the block.
    PackJobInt(nullptr, &size, handle);
    PackJobString(nullptr, &size, fullPath);
    PackJobInt(nullptr, &size, asyncRead);
    ASYNC_LOAD_JOB* job = NewAsyncJob(size);
    if (job == nullptr) {
        DeleteHandle(handle);
        return 0;
    }
    job->callback = OpenFileHandleJob;
    int offset = 0;
    PackJobInt(job->parameters, &offset, handle);
    PackJobString(job->parameters, &offset, fullPath);
    PackJobInt(job->parameters, &offset, asyncRead);
    if (QueueHandleLoadJob(job, handle) < 0) {
        DeleteHandle(handle);
        return 0;
    }
    return handle;
}

RESOURCE_HANDLE OpenFileHandle(char const* path, int asyncRead)
{
    return OpenFileHandleEx(path, asyncRead, QueryAsyncLoadSetting());
}

// Compares positions instead of asking for the end flag, because archived and memory streams set
// that flag only when a read comes up short. The position is put back afterwards.
int IsFileHandleAtEnd(RESOURCE_HANDLE handle)
{
    FILE_HANDLE_RECORD* record = FileRecordOf(handle, true);
    if (record == nullptr || record->stream == 0) {
        return -1;
    }
    std::int64_t const position = StreamTell(record->stream);
    StreamSeek(record->stream, 0, STREAM_SEEK_END);
    std::int64_t const end = StreamTell(record->stream);
    StreamSeek(record->stream, position, STREAM_SEEK_SET);
    return position == end ? 1 : 0;
}

// Reads up to size - 1 bytes at once, looks for the line end and moves the stream back to just
// behind it. CR LF or a zero byte ends a line; a lone CR or LF stays in the text. Returns the
// length without the line end, or -1 at the end of the file. For AB CR LF CD and size 10, 6 bytes
// are read, 2 is returned and the stream goes back to offset 4.
int ReadFileHandleLine(char* buffer, int size, RESOURCE_HANDLE handle)
{
    FILE_HANDLE_RECORD* record = FileRecordOf(handle, true);
    // The smallest useful buffer holds one byte of text and the terminator.
    if (record == nullptr || record->stream == 0 || buffer == nullptr || size < 2) {
        return -1;
    }
    STREAM_HANDLE const stream = record->stream;
    if (StreamEof(stream) != 0) {
        return -1;
    }
    std::int64_t const start = StreamTell(stream);
    std::size_t const n = StreamRead(buffer, 1, static_cast<std::size_t>(size - 1), stream);
    // An asynchronous read may still be filling the buffer, and its bytes must not be examined
    // before that ends.
    while (StreamIdleCheck(stream) != 1) {
        SleepMs(0);
    }
    if (n == 0) {
        return -1;
    }
    bool const full = n == static_cast<std::size_t>(size - 1);  // more may follow
    int const charset = GetCharSet();
    // streamAt is where the stream really stands and next is where the following line begins. They
    // are compared at the end to decide on a seek.
    std::int64_t streamAt = start + static_cast<std::int64_t>(n);
    std::int64_t next = streamAt;
    // Looks at the bytes right after those read; the stream moves on by what it read.
    auto peek = [&](char* bytes, std::size_t count) {
        std::size_t got = StreamRead(bytes, 1, count, stream);
        while (StreamIdleCheck(stream) != 1) {
            SleepMs(0);
        }
        streamAt += static_cast<std::int64_t>(got);
        return got;
    };
    std::size_t i = 0;
    for (;;) {
        if (i == n) {
            // The buffer is full: a CR LF right behind it still ends this line.
            char behind[2];
            // With size 3 and the text AB CR LF, the buffer holds AB and the line end lies just
            // behind it. Left there, it would come back as an empty line from the next call.
            if (full && peek(behind, 2) == 2 && behind[0] == '\r' && behind[1] == '\n') {
                next = start + static_cast<std::int64_t>(n) + 2;
            }
            break;
        }
        unsigned char const c = static_cast<unsigned char>(buffer[i]);
        if (c == 0) {
            // A zero byte ends its line; the lines after it stay readable.
            next = start + static_cast<std::int64_t>(i) + 1;
            break;
        }
        if (IsDoubleByteLead(c, charset) != 0) {
            // Both bytes are in the buffer, so they are passed together and the second is not
            // mistaken for a CR. i stays at most n, which the test for a full buffer relies on.
            if (i + 1 < n) {
                i += 2;
                continue;
            }
            if (full && i > 0) {
                // Its second byte was not read: the next call starts with it.
                next = start + static_cast<std::int64_t>(i);
                break;
            }
            // The file ends after a lead byte, or the buffer holds one byte:
            // the byte is text, so the position always moves.
            i += 1;
            next = start + static_cast<std::int64_t>(i);
            break;
        }
        if (c == '\r') {
            if (i + 1 < n && buffer[i + 1] == '\n') {
                next = start + static_cast<std::int64_t>(i) + 2;
                break;
            }
            if (i + 1 == n && full) {
                // A CR that ends this read and the LF that starts the next are one line end.
                char after = 0;
                if (peek(&after, 1) == 1 && after == '\n') {
                    // i is not advanced, so the terminator overwrites the CR and the line comes
                    // back without it.
                    next = start + static_cast<std::int64_t>(n) + 1;
                    break;
                }
                // The CR stands alone and belongs to the text. The peeked byte is given back by
                // the seek below.
                i += 1;
                next = start + static_cast<std::int64_t>(n);
                break;
            }
        }
        i += 1;
    }
    buffer[i] = '\0';
    // The seek is left out when the stream already stands in the right place, because a seek can
    // clear the end flag. After the last line that flag makes the next call return -1.
    if (next != streamAt) {
        StreamSeek(stream, next, STREAM_SEEK_SET);
    }
    return static_cast<int>(i);
}

// Works through the table, so with the archive set a file inside an archive gives its unpacked
// size. Returns -1 if it cannot be opened.
std::int64_t GetFileSizeByName(char const* path)
{
    STREAM_HANDLE const stream = StreamOpen(path, 0, 1, 0);
    if (stream == 0) {
        return -1;
    }
    StreamSeek(stream, 0, STREAM_SEEK_END);
    std::int64_t const size = StreamTell(stream);
    StreamClose(stream);
    return size;
}

// ---------------------------------------------------------------- full paths

int MakeFullPathCore(char const* path, char* destination, std::size_t destinationSize, char const* baseDirectory,
                     int upperCase)
{
    if (destination == nullptr || destinationSize == 0) {
        return -1;
    }
    // Set first, so that destination is a valid empty string on the early failures too.
    destination[0] = '\0';
    int const charset = GetCharSet();
    char current[FILE_PATH_MAX] = {};
    char const* base = baseDirectory;
    // Without a base the current directory is used, in upper case if asked. A base passed in is
    // copied as it stands, whatever upperCase says.
    if (base == nullptr) {
        if (upperCase != 0) {
            platform::GetCurrentDirectoryA(FILE_PATH_MAX, current);
            UpperCaseString(current);
        } else {
            StreamGetDirectory(current);
        }
        current[FILE_PATH_MAX - 1] = '\0';
        base = current;
    }
    PathBuilder out{destination, destinationSize};
    std::size_t const baseLength = std::strlen(base);
    // No path at all gives the base itself, unchanged.
    if (path == nullptr) {
        out.Append(base, baseLength);
        if (out.overflow) {
            destination[0] = '\0';
            return -1;
        }
        return 0;
    }
    char const* p = path;
    // Only one separator is written here, because the loop puts another before the first element:
    // \\HOST\A comes out with both.
    if (IsSeparator(p[0]) && IsSeparator(p[1])) {
        out.Append("\\", 1);
        p += 2;
    } else if (IsSeparator(p[0])) {
        // A path that starts at the root takes the drive, the first two characters of the base.
        out.Append(base, baseLength < 2 ? baseLength : 2);
        p += 1;
    } else if (p[0] != '\0' && p[1] == ':' && IsDoubleByteLead(static_cast<unsigned char>(p[0]), charset) == 0) {
        // The drive comes from the path and the base is not used, so C:A.TXT is taken as C:\A.TXT.
        out.Append(p, 2);
        if (upperCase != 0 && !out.overflow) {
            UpperCaseString(out.text + out.length - 2);
        }
        p += 2;
        if (*p == '\\' || (upperCase == 0 && *p == '/')) {
            ++p;
        }
    } else {
        // The base without a separator that ends it, found character by character.
        std::size_t keep = baseLength;
        for (std::size_t i = 0; i < baseLength; ++i) {
            if (IsDoubleByteLead(static_cast<unsigned char>(base[i]), charset) != 0 && i + 1 < baseLength) {
                ++i;
            } else if (IsSeparator(base[i]) && i + 1 == baseLength) {
                keep = i;
            }
        }
        out.Append(base, keep);
    }
    // Adds one element per round and resolves the inner dots. With base C:\W, A\..\B.TXT grows to
    // C:\W\A, falls back to C:\W and ends as C:\W\B.TXT. Empty elements are skipped, so doubled or
    // closing separators vanish.
    for (;;) {
        char const* element = p;
        std::size_t length = 0;
        while (p[length] != '\0' && !IsSeparator(p[length])) {
            if (IsDoubleByteLead(static_cast<unsigned char>(p[length]), charset) != 0 && p[length + 1] != '\0') {
                length += 2;
            } else {
                length += 1;
            }
        }
        if (length > 255) {
            destination[0] = '\0';
            return -1;
        }
        bool const atEnd = p[length] == '\0';
        bool const dot = length == 1 && element[0] == '.';
        bool const dotDot = length == 2 && element[0] == '.' && element[1] == '.';
        if (length != 0) {
            // "." and ".." are resolved only when something follows them; as the last element they
            // are copied like a name.
            if (atEnd || (!dot && !dotDot)) {
                out.Append("\\", 1);
                std::size_t const at = out.length;
                out.Append(element, length);
                if (upperCase != 0 && !out.overflow) {
                    UpperCaseString(out.text + at);
                }
            } else if (dotDot) {
                DropLastElement(out, charset);
            }
        }
        if (atEnd) {
            break;
        }
        p += length + 1;
    }
    // One test covers all the appends above. A path that does not fit leaves an empty string, not
    // a cut one.
    if (out.overflow) {
        destination[0] = '\0';
        return -1;
    }
    return 0;
}

int MakeFullPathN(char const* path, char* destination, std::size_t destinationSize, char const* baseDirectory)
{
    return MakeFullPathCore(path, destination, destinationSize, baseDirectory, 0);
}

int MakeFullPath(char const* path, char* destination, char const* baseDirectory)
{
    // No size is passed in, so destination must hold FILE_PATH_MAX bytes.
    return MakeFullPathCore(path, destination, FILE_PATH_MAX, baseDirectory, 0);
}

int MakeFullPathForward(char const* path, char* destination, char const* baseDirectory)
{
    // The same result as MakeFullPath, with backslashes between the elements.
    return MakeFullPath(path, destination, baseDirectory);
}

}  // namespace ovkit
