// The archive-aware stream set: a folder may be shipped as an archive named
// after it, and every path below that folder is then read from the archive.
// Paths outside archives go to the plain-file set.
#include <cstring>

#include "OvArchive_.h"
#include "OvLog.h"
#include "OvMemory.h"
#include "OvString.h"
#include "OvThread.h"

namespace ovkit {

namespace {

// Maps paths to entries inside archives or to plain files and serves both through one kind of
// handle. An open runs SplitArchivePath, which tries each folder of the full path as an archive
// through GetCachedArchive; OpenArchivedFile then finds the entry and prepares its bytes. State
// holds the cached archives with reference counts, and an open stream or search keeps one
// reference until it is closed. ArchivedFileIdle finishes asynchronous reads, so the reading calls
// wait on it first. Opening, closing and splitting a search pattern run under the lock; the calls
// on an open stream do not take it.
struct ARCHIVE_CACHE_ENTRY {
    // Number of current users of the archive. At 0 the entry stays cached until
    // CloseUnusedArchives releases it.
    std::int32_t references;
    ARCHIVE_RECORD archive;
    // The full path that identifies the archive, compared byte by byte. GetCachedArchive refuses
    // paths of 256 characters or more, so the terminator fits.
    char path[256];
};

// inArchive selects the live half: non-zero means cacheIndex and file are in use, 0 means plain
// is.
struct ARCHIVE_OPEN_FILE {
    std::int32_t inArchive;
    STREAM_HANDLE plain;
    std::int32_t cacheIndex;
    ARCHIVE_FILE_RECORD file;
};

struct ARCHIVE_FIND {
    std::int32_t inArchive;
    std::int32_t cacheIndex;
    ARCHIVE_SEARCH* search;
    FIND_HANDLE plain;
};

struct ARCHIVE_FS_STATE {
    int initialised;
    TRACKED_CRITICAL_SECTION lock;
    ARCHIVE_CACHE_ENTRY* cache[ARCHIVE_CACHE_MAX];
    ARCHIVE_OPEN_FILE* files[ARCHIVE_OPEN_FILE_MAX];
    char extension[ARCHIVE_EXTENSION_MAX];
    int extensionLength;
    int keyStringSet;
    char keyString[ARCHIVE_KEY_STRING_MAX + 1];
    // Number of non-null slots in cache. GetCachedArchive stops its scan after meeting this many
    // entries, so it must change together with the slots.
    int cachedCount;
    int openCount;
    int rememberedIndex;
    char rememberedPath[256];
    // Length of rememberedPath without the dot and the extension, 0 when nothing is remembered.
    // For C:\DATA.OVA it is 7.
    int rememberedPrefixLength;
};

ARCHIVE_FS_STATE State;

// Marks the handles made here: slot 5 becomes 0xF0000005. Slot 0 gives a non-zero handle too,
// which leaves 0 free to mean a failed open.
constexpr STREAM_HANDLE STREAM_TAG = 0xF0000000;

void EnsureStarted()
{
    if (State.initialised == 0) {
        StartArchiveSystem();
    }
}

// Gives nullptr for a handle without the tag, for a slot number beyond the table and for a slot
// that is already closed, so callers need just one test.
ARCHIVE_OPEN_FILE* OpenFileOf(STREAM_HANDLE stream)
{
    if ((stream & STREAM_TAG) != STREAM_TAG) {
        return nullptr;
    }
    std::intptr_t const index = stream & 0x0FFFFFFF;
    if (index >= ARCHIVE_OPEN_FILE_MAX) {
        return nullptr;
    }
    return State.files[index];
}

// Gives back a reference taken by GetCachedArchive. The archive is not released here even when the
// count reaches 0, so the next open of the same archive finds it in the cache.
void DropReference(int cacheIndex)
{
    if (cacheIndex >= 0 && cacheIndex < ARCHIVE_CACHE_MAX && State.cache[cacheIndex] != nullptr &&
        State.cache[cacheIndex]->references > 0) {
        State.cache[cacheIndex]->references -= 1;
    }
}

bool IsVersion6(ARCHIVE_RECORD const* archive) { return archive->header.version >= 6; }

// Where in the key stream the byte at filePosition starts. Up to version 4 that is the position in
// the archive file; later versions count from the entry's own start and add its dataSize. With
// dataStart 1000, dataOffset 50 and dataSize 100, file position 1060 gives 100 + 10 = 110.
std::uint64_t StoredKeyPosition(ARCHIVE_FILE_RECORD const* record, std::uint64_t filePosition)
{
    ARCHIVE_RECORD const* archive = record->archive;
    if (archive->header.version <= 4) {
        return filePosition;
    }
    return record->entry.dataSize + (filePosition - archive->header.dataStart - record->entry.dataOffset);
}

// Polling is what completes the work: ArchivedFileIdle unscrambles and decodes once the read has
// ended, so this returns with the bytes ready for use.
void WaitIdle(ARCHIVE_FILE_RECORD* record)
{
    while (ArchivedFileIdle(record) != 1) {
        SleepMs(1);
    }
}

// Succeeds only when the decoder yields exactly dataSize bytes; a shorter result counts as broken.
// record->decoded must already hold dataSize bytes.
bool Decode(ARCHIVE_FILE_RECORD* record, unsigned char const* block)
{
    return DecodeArchiveLZBounded(block, static_cast<std::size_t>(record->entry.compressedSize), record->decoded,
                                  static_cast<std::size_t>(record->entry.dataSize)) ==
           static_cast<std::int64_t>(record->entry.dataSize);
}

}  // namespace

// ---------------------------------------------------------------- settings

int StoreArchiveExtension(char const* extension)
{
    int const length = extension != nullptr ? StringLength(extension) : 0;
    // A null, empty or too long extension clears the setting, and GetArchiveExtension then falls
    // back to its default. The limit counts the terminator, so the longest accepted name is
    // ARCHIVE_EXTENSION_MAX - 1 characters.
    if (length == 0 || length >= ARCHIVE_EXTENSION_MAX) {
        State.extension[0] = '\0';
        State.extensionLength = 0;
        return 0;
    }
    std::memcpy(State.extension, extension, static_cast<std::size_t>(length) + 1);
    State.extensionLength = length;
    return 0;
}

char const* GetArchiveExtension() { return State.extensionLength != 0 ? State.extension : "OVA"; }

int StoreArchiveKey(char const* keyString)
{
    // Null means that no key was given, which is kept apart from a stored string by keyStringSet.
    // Archives already in the cache keep the key held in their own record; a new setting applies
    // to archives opened afterwards.
    if (keyString == nullptr) {
        State.keyStringSet = 0;
        State.keyString[0] = '\0';
        return 0;
    }
    State.keyStringSet = 1;
    CopyStringN(State.keyString, keyString, ARCHIVE_KEY_STRING_MAX);
    State.keyString[ARCHIVE_KEY_STRING_MAX] = '\0';
    return 0;
}

// ---------------------------------------------------------------- the layer

int CheckArchiveFile(char const* path)
{
    return CheckArchiveFileWithKey(path, State.keyStringSet != 0 ? State.keyString : nullptr);
}

int StartArchiveSystem()
{
    if (State.initialised != 0) {
        return -1;
    }
    InitLock(&State.lock);
    CloseUnusedArchives();
    State.initialised = 1;
    return 0;
}

// Releases the archives without users. One that still has references stays in its slot and in
// cachedCount, so streams and searches should be closed before this call.
int EndArchiveSystem()
{
    if (State.initialised == 0) {
        return -1;
    }
    CloseUnusedArchives();
    State.rememberedPrefixLength = 0;
    State.rememberedPath[0] = '\0';
    DeleteLock(&State.lock);
    State.initialised = 0;
    return 0;
}

// Walks the whole table and frees the entries whose count is 0. It takes no lock itself, because
// GetCachedArchive calls it while the stream calls already hold the lock.
int CloseUnusedArchives()
{
    for (int i = 0; i < ARCHIVE_CACHE_MAX; ++i) {
        ARCHIVE_CACHE_ENTRY* entry = State.cache[i];
        if (entry == nullptr || entry->references > 0) {
            continue;
        }
        ReleaseArchive(&entry->archive);
        OV_FREE(entry);
        State.cache[i] = nullptr;
        State.cachedCount -= 1;
    }
    return 0;
}

int GetCachedArchiveCount() { return State.cachedCount; }

int GetOpenStreamCount() { return State.openCount; }

// Returns the cache slot of the archive with one reference added, which the caller must give back,
// or -1. wholeFile and async matter just for the first open: an archive found in the cache is
// returned in the form in which it was loaded.
int GetCachedArchive(int hint, char const* archivePath, int wholeFile, int async)
{
    // The hint is a slot number from an earlier call. Its slot may since have been emptied or
    // reused, so the path is compared before it is trusted.
    if (hint >= 0 && hint < ARCHIVE_CACHE_MAX && State.cache[hint] != nullptr &&
        std::strcmp(State.cache[hint]->path, archivePath) == 0) {
        State.cache[hint]->references += 1;
        return hint;
    }
    int lastFree = -1;
    int seen = 0;
    // With 2 archives in slots 0 and 3, the scan passes the holes at 1 and 2, remembers 2 as free
    // and stops after slot 3.
    for (int i = 0; i < ARCHIVE_CACHE_MAX && seen < State.cachedCount; ++i) {
        ARCHIVE_CACHE_ENTRY* entry = State.cache[i];
        if (entry == nullptr) {
            lastFree = i;
            continue;
        }
        ++seen;
        if (std::strcmp(entry->path, archivePath) == 0) {
            entry->references += 1;
            return i;
        }
    }
    // A full table is first cleared of archives nobody uses. If all of them are in use the open
    // fails, since a slot in use cannot be taken over.
    if (State.cachedCount >= ARCHIVE_CACHE_MAX) {
        CloseUnusedArchives();
        if (State.cachedCount >= ARCHIVE_CACHE_MAX) {
            return -1;
        }
        lastFree = -1;
    }
    // The scan may have ended before it met a hole, for example when slots 0 and 1 hold the only
    // two archives. The table is then searched from the start for the first empty slot.
    int slot = lastFree;
    for (int i = 0; slot < 0 && i < ARCHIVE_CACHE_MAX; ++i) {
        if (State.cache[i] == nullptr) {
            slot = i;
        }
    }
    if (slot < 0 || StringLength(archivePath) >= 256) {
        return -1;
    }
    // The archive is opened into a local record first, so a failed open leaves the cache
    // untouched. After the copy below, the cache entry owns what the record refers to and the
    // local one must not be released.
    ARCHIVE_RECORD record;
    ClearArchiveRecord(&record);
    char const* key = State.keyStringSet != 0 ? State.keyString : nullptr;
    int const opened = wholeFile == 1 ? LoadArchiveWhole(&record, archivePath, key, async)
                                      : OpenArchiveFile(&record, archivePath, key);
    if (opened != 0) {
        return -1;
    }
    auto* entry = static_cast<ARCHIVE_CACHE_ENTRY*>(OV_CALLOC(static_cast<int>(sizeof(ARCHIVE_CACHE_ENTRY))));
    if (entry == nullptr) {
        ReleaseArchive(&record);
        return -1;
    }
    entry->archive = record;
    entry->references = 1;
    CopyString(entry->path, archivePath);
    State.cache[slot] = entry;
    State.cachedCount += 1;
    return slot;
}

// Returns 0 when some folder of the path is an archive, with a reference taken on it that the
// caller must drop. archivePath needs 256 bytes and pathInArchive needs FILE_PATH_MAX. Any output
// pointer may be null, but without cacheIndex the caller cannot tell which reference it holds.
int SplitArchivePath(char const* path, int* cacheIndex, char* archivePath, char* pathInArchive)
{
    if (path == nullptr) {
        return -1;
    }
    char full[FILE_PATH_MAX];
    // The full path comes back in upper case, so the byte comparisons in the cache match however
    // the caller typed the name.
    if (MakeFullPathCore(path, full, sizeof full, nullptr, 1) != 0) {
        return -1;
    }
    int const charset = GetCharSet();
    char const* rest = nullptr;
    int index = -1;
    int const remembered = State.rememberedPrefixLength;
    char candidate[256];
    // Files are often opened from the same archive in a row, so the last one is tried before the
    // folder walk. The separator test stops C:\DATA from matching C:\DATA2\A.PNG.
    if (remembered > 0 && std::strncmp(full, State.rememberedPath, static_cast<std::size_t>(remembered)) == 0 &&
        IsSeparator(full[remembered])) {
        index = GetCachedArchive(State.rememberedIndex, State.rememberedPath, 0, 0);
        if (index < 0) {
            return -1;
        }
        rest = full + remembered + 1;
        CopyString(candidate, State.rememberedPath);
    } else {
        char prefix[FILE_PATH_MAX];
        char const* const extension = GetArchiveExtension();
        std::size_t const extensionLength = std::strlen(extension);
        std::size_t length = 0;
        std::size_t position = 0;
        // A network path starts with two separators. They are copied up front, because the walk
        // below would take the empty element between them for the end of the path.
        if (IsSeparator(full[0]) && IsSeparator(full[1])) {
            prefix[0] = '\\';
            prefix[1] = '\\';
            length = position = 2;
        }
        // Each round adds one folder and tries it as an archive. For C:\GAME\DATA\A.PNG the tries
        // are C:.OVA, C:\GAME.OVA and C:\GAME\DATA.OVA with the default extension; if the last one
        // opens, the rest is A.PNG.
        for (;;) {
            std::size_t end = position;
            while (full[end] != '\0' && !IsSeparator(full[end])) {
                // The second byte of a double-byte character can have the value of a backslash, so
                // such characters are stepped over whole.
                end += IsDoubleByteLead(static_cast<unsigned char>(full[end]), charset) != 0 && full[end + 1] != '\0' ? 2 : 1;
            }
            // The last element is the file itself and is never tried as an archive. Reaching it
            // means that the path belongs to the plain files.
            if (full[end] == '\0' || end == position) {
                return -1;
            }
            std::size_t const elementLength = end - position;
            // Room for the prefix, the dot, the extension and the terminator. This also keeps the
            // copies into candidate and rememberedPath within their 256 bytes.
            if (length + elementLength + 1 + extensionLength + 1 > sizeof candidate) {
                return -1;
            }
            std::memcpy(prefix + length, full + position, elementLength);
            length += elementLength;
            prefix[length] = '\0';
            std::memcpy(candidate, prefix, length);
            candidate[length] = '.';
            std::memcpy(candidate + length + 1, extension, extensionLength + 1);
            index = GetCachedArchive(-1, candidate, 0, 0);
            if (index >= 0) {
                State.rememberedIndex = index;
                CopyString(State.rememberedPath, candidate);
                State.rememberedPrefixLength = static_cast<int>(length);
                rest = full + end + 1;
                break;
            }
            prefix[length++] = '\\';
            position = end + 1;
        }
    }
    if (cacheIndex != nullptr) {
        *cacheIndex = index;
    }
    if (archivePath != nullptr) {
        CopyString(archivePath, candidate);
    }
    if (pathInArchive != nullptr) {
        CopyString(pathInArchive, rest);
    }
    return 0;
}

// ---------------------------------------------------------------- the twelve slots

STREAM_HANDLE ArchiveStreamOpen(char const* path, int useCache, int, int asyncRead)
{
    EnsureStarted();
    OV_LOCK(&State.lock);
    if (State.openCount >= ARCHIVE_OPEN_FILE_MAX) {
        OV_UNLOCK(&State.lock);
        WriteLog("同時に開けるファイルの数が限界を超えました\n");
        return 0;
    }
    int slot = 0;
    // openCount is below the limit here, so a free slot is expected; the test on slot below covers
    // the case where none is found.
    while (slot < ARCHIVE_OPEN_FILE_MAX && State.files[slot] != nullptr) {
        ++slot;
    }
    auto* open = slot < ARCHIVE_OPEN_FILE_MAX
                     ? static_cast<ARCHIVE_OPEN_FILE*>(OV_CALLOC(static_cast<int>(sizeof(ARCHIVE_OPEN_FILE))))
                     : nullptr;
    if (open == nullptr) {
        OV_UNLOCK(&State.lock);
        WriteLog("ファイルの情報を格納するメモリの確保に失敗しました\n");
        return 0;
    }
    State.files[slot] = open;
    bool ok = false;
    int cacheIndex = -1;
    char inside[FILE_PATH_MAX];
    // Once a folder of the path is an archive, the file must be in it: a missing entry fails the
    // open and does not fall back to a plain file of that name.
    if (SplitArchivePath(path, &cacheIndex, nullptr, inside) == 0) {
        open->inArchive = 1;
        open->cacheIndex = cacheIndex;
        ok = OpenArchivedFile(&open->file, &State.cache[cacheIndex]->archive, inside, asyncRead) == 0;
        // SplitArchivePath has already taken a reference. No stream will exist to give it back, so
        // it is dropped here.
        if (!ok) {
            DropReference(cacheIndex);
        }
    } else {
        open->inArchive = 0;
        open->plain = WinFileOpen(path, useCache, 1, asyncRead);
        ok = open->plain != 0;
    }
    if (!ok) {
        OV_FREE(open);
        State.files[slot] = nullptr;
        OV_UNLOCK(&State.lock);
        return 0;
    }
    State.openCount += 1;
    OV_UNLOCK(&State.lock);
    return static_cast<STREAM_HANDLE>(slot) | STREAM_TAG;
}

int ArchiveStreamClose(STREAM_HANDLE stream)
{
    EnsureStarted();
    OV_LOCK(&State.lock);
    ARCHIVE_OPEN_FILE* open = OpenFileOf(stream);
    if (open == nullptr) {
        OV_UNLOCK(&State.lock);
        return -1;
    }
    if (open->inArchive != 0) {
        // The count may reach 0 before the file is closed, but the lock is held throughout, so no
        // other open can release the archive in between.
        DropReference(open->cacheIndex);
        ArchivedFileClose(&open->file);
    } else {
        WinFileClose(open->plain);
    }
    State.files[stream & 0x0FFFFFFF] = nullptr;
    OV_FREE(open);
    State.openCount -= 1;
    OV_UNLOCK(&State.lock);
    return 0;
}

std::int64_t ArchiveStreamTell(STREAM_HANDLE stream)
{
    ARCHIVE_OPEN_FILE* open = OpenFileOf(stream);
    if (open == nullptr) {
        return -1;
    }
    return open->inArchive != 0 ? ArchivedFileTell(&open->file) : WinFileTell(open->plain);
}

int ArchiveStreamSeek(STREAM_HANDLE stream, std::int64_t offset, int origin)
{
    ARCHIVE_OPEN_FILE* open = OpenFileOf(stream);
    if (open == nullptr) {
        return -1;
    }
    return open->inArchive != 0 ? ArchivedFileSeek(&open->file, offset, origin) : WinFileSeek(open->plain, offset, origin);
}

std::size_t ArchiveStreamRead(void* buffer, std::size_t elementSize, std::size_t count, STREAM_HANDLE stream)
{
    ARCHIVE_OPEN_FILE* open = OpenFileOf(stream);
    if (open == nullptr || elementSize == 0 || count == 0) {
        return 0;
    }
    if (open->inArchive == 0) {
        return WinFileRead(buffer, elementSize, count, open->plain);
    }
    // A product that would overflow is capped at the largest value, and ArchivedFileRead then cuts
    // it to what is left. With 22 bytes left, 10 elements of 4 bytes deliver 22 bytes and count as
    // 5.
    std::uint64_t const wanted =
        count > ~std::uint64_t{0} / elementSize ? ~std::uint64_t{0} : static_cast<std::uint64_t>(elementSize) * count;
    return static_cast<std::size_t>(ArchivedFileRead(&open->file, buffer, wanted) / elementSize);
}

int ArchiveStreamEof(STREAM_HANDLE stream)
{
    ARCHIVE_OPEN_FILE* open = OpenFileOf(stream);
    if (open == nullptr) {
        return -1;
    }
    return open->inArchive != 0 ? ArchivedFileEof(&open->file) : WinFileEof(open->plain);
}

int ArchiveStreamIdle(STREAM_HANDLE stream)
{
    ARCHIVE_OPEN_FILE* open = OpenFileOf(stream);
    if (open == nullptr) {
        return -1;
    }
    return open->inArchive != 0 ? ArchivedFileIdle(&open->file) : WinFileIdle(open->plain);
}

int ArchiveStreamSetDir(char const* path)
{
    platform::SetCurrentDirectoryA(path);
    return 0;
}

int ArchiveStreamGetDir(char* buffer)
{
    // The buffer must hold 256 bytes, as that size is passed on without being known from the
    // caller.
    platform::GetCurrentDirectoryA(256, buffer);
    return 0;
}

FIND_HANDLE ArchiveStreamFindFirst(char const* pattern, FIND_FILE_DATA* data)
{
    EnsureStarted();
    // The zeroed block matters: the plain branch below does not set inArchive and relies on it
    // being 0.
    auto* find = static_cast<ARCHIVE_FIND*>(OV_CALLOC(static_cast<int>(sizeof(ARCHIVE_FIND))));
    if (find == nullptr) {
        return -1;
    }
    int cacheIndex = -1;
    char inside[FILE_PATH_MAX];
    OV_LOCK(&State.lock);
    int const split = SplitArchivePath(pattern, &cacheIndex, nullptr, inside);
    OV_UNLOCK(&State.lock);
    bool ok = false;
    if (split != 0) {
        find->plain = WinFileFindFirst(pattern, data);
        ok = find->plain != -1;
    } else {
        find->inArchive = 1;
        find->cacheIndex = cacheIndex;
        // The lock is already released, but the reference from SplitArchivePath keeps the archive
        // in its slot. It is held until ArchiveStreamFindClose.
        find->search = ArchiveFindFirst(&State.cache[cacheIndex]->archive, inside, data);
        ok = find->search != nullptr;
        if (!ok) {
            DropReference(cacheIndex);
        }
    }
    if (!ok) {
        OV_FREE(find);
        return -1;
    }
    return reinterpret_cast<FIND_HANDLE>(find);
}

int ArchiveStreamFindNext(FIND_HANDLE search, FIND_FILE_DATA* data)
{
    if (search == 0 || search == -1) {
        return -1;
    }
    auto* find = reinterpret_cast<ARCHIVE_FIND*>(search);
    if (find->inArchive == 0) {
        return WinFileFindNext(find->plain, data);
    }
    // The index moves on only after a successful fill, so calling again after the end fails again.
    if (FillArchiveFindData(find->search, data) != 0) {
        return -1;
    }
    find->search->index += 1;
    return 0;
}

int ArchiveStreamFindClose(FIND_HANDLE search)
{
    if (search == 0 || search == -1) {
        return -1;
    }
    auto* find = reinterpret_cast<ARCHIVE_FIND*>(search);
    if (find->inArchive == 0) {
        WinFileFindClose(find->plain);
    } else {
        OV_FREE(find->search);
        DropReference(find->cacheIndex);
    }
    OV_FREE(find);
    return 0;
}

// ---------------------------------------------------------------- files inside archives

int OpenArchivedFile(ARCHIVE_FILE_RECORD* record, ARCHIVE_RECORD* archive, char const* pathInArchive, int async)
{
    // A whole-file load may still be running in the background, and the header and entry table are
    // needed from here on.
    while (FinishArchiveLoad(archive) != 1) {
        SleepMs(0);
    }
    std::memset(record, 0, sizeof(ARCHIVE_FILE_RECORD));
    record->archive = archive;
    record->async = async != 0 ? 1 : 0;
    if (archive->memoryImage == 0) {
        // Each open file gets its own handle on the archive file, so several entries can be read
        // in turn without disturbing each other's position. An archive held in memory needs none.
        record->file = WinFileOpen(archive->path, 0, 1, 0);
        if (record->file == 0) {
            return -1;
        }
    }
    // Undoes whatever was acquired so far, which works at any step because the record was zeroed
    // first. It also clears entry, so nothing may read that reference afterwards.
    auto fail = [&]() {
        if (record->file != 0) {
            WinFileClose(record->file);
        }
        if (record->decoded != nullptr) {
            OV_FREE(record->decoded);
        }
        if (record->encoded != nullptr) {
            OV_FREE(record->encoded);
        }
        std::memset(record, 0, sizeof(ARCHIVE_FILE_RECORD));
        return -1;
    };
    record->entryOffset = IsVersion6(archive) ? FindArchiveEntryV6(pathInArchive, archive)
                                              : FindArchiveEntry(pathInArchive, archive);
    if (record->entryOffset < 0 || GetArchiveEntry(archive, record->entryOffset, &record->entry) != 0) {
        return fail();
    }
    ARCHIVE_ENTRY const& entry = record->entry;
    bool const compressed = entry.compressedSize != ARCHIVE_NONE && entry.dataSize != 0;
    std::uint64_t const stored = compressed ? entry.compressedSize : entry.dataSize;
    // The check below compares start with the file length before subtracting, so the unsigned
    // difference cannot wrap. With a length of 1000 and start 900, a stored size of 200 fails
    // because just 100 bytes are left. The expansion limit keeps a small block from asking for a
    // huge buffer.
    std::uint64_t const start = archive->header.dataStart + entry.dataOffset;
    // The stored bytes must lie inside the archive, in sizes the reader can hold.
    if (entry.dataSize >= ARCHIVE_SIZE_LIMIT || stored >= ARCHIVE_SIZE_LIMIT || entry.dataOffset >= ARCHIVE_SIZE_LIMIT * 4 ||
        start > archive->fileLength || stored > archive->fileLength - start || (compressed && stored < 9) ||
        (compressed && entry.dataSize > stored * ARCHIVE_LZ_MAX_EXPANSION)) {
        return fail();
    }
    if (!compressed) {
        // An empty entry may still carry a compressed size. Here it is marked as stored plainly,
        // and no decoding buffer is made for it.
        record->entry.compressedSize = ARCHIVE_NONE;
        return 0;
    }
    record->decoded = static_cast<unsigned char*>(OV_ALLOC(static_cast<int>(entry.dataSize)));
    if (record->decoded == nullptr) {
        return fail();
    }
    if (archive->memoryImage != 0) {
        return Decode(record, archive->image + start) ? 0 : fail();
    }
    record->encoded = static_cast<unsigned char*>(OV_ALLOC(static_cast<int>(stored)));
    if (record->encoded == nullptr || WinFileSeek(record->file, static_cast<std::int64_t>(start), STREAM_SEEK_SET) != 0) {
        return fail();
    }
    record->pendingFilePosition = start;
    // The block is only requested here. State 1 tells ArchivedFileIdle to unscramble and decode it
    // later, so a broken block shows up then and not as a failed open.
    if (record->async != 0) {
        if (WinFileRead(record->encoded, static_cast<std::size_t>(stored), 1, record->file) != 1) {
            return fail();
        }
        record->state = 1;
        return 0;
    }
    // The same rule as StoredKeyPosition, applied to the first byte of the entry: from version 5
    // on, the distance from the start is 0 and dataSize remains.
    std::uint64_t const keyPosition = archive->header.version <= 4 ? start : entry.dataSize;
    if (ReadArchiveBytes(record->file, record->encoded, stored, archive->key, keyPosition) != 0 ||
        !Decode(record, record->encoded)) {
        return fail();
    }
    OV_FREE(record->encoded);
    record->encoded = nullptr;
    return 0;
}

std::uint64_t ArchivedFileRead(ARCHIVE_FILE_RECORD* record, void* buffer, std::uint64_t bytes)
{
    // An earlier read may still be filling its buffer, and a first decode may yet change dataSize.
    WaitIdle(record);
    if (record->eof != 0 || bytes == 0) {
        return 0;
    }
    std::uint64_t const size = record->entry.dataSize;
    if (record->position >= size) {
        record->eof = 1;
        return 0;
    }
    std::uint64_t const n = std::min(bytes, size - record->position);
    ARCHIVE_RECORD* archive = record->archive;
    std::uint64_t const filePosition = archive->header.dataStart + record->entry.dataOffset + record->position;
    std::uint64_t got = n;
    // Three sources in order: the decoded copy, the archive image in memory, and the archive file.
    // Only bytes from the file still need the key.
    if (record->decoded != nullptr) {
        std::memcpy(buffer, record->decoded + record->position, n);
    } else if (archive->memoryImage != 0) {
        std::memcpy(buffer, archive->image + filePosition, n);
    } else {
        // Reads that follow each other find the file already in place and skip the seek.
        if (static_cast<std::uint64_t>(WinFileTell(record->file)) != filePosition &&
            WinFileSeek(record->file, static_cast<std::int64_t>(filePosition), STREAM_SEEK_SET) != 0) {
            return 0;
        }
        if (record->async != 0) {
            // The caller's buffer must stay valid until the stream is idle, because
            // ArchivedFileIdle unscrambles the bytes in place there. The position and the returned
            // count move on at once.
            record->pendingDestination = static_cast<unsigned char*>(buffer);
            record->pendingLength = n;
            record->pendingFilePosition = filePosition;
            got = WinFileRead(buffer, 1, static_cast<std::size_t>(n), record->file);
            record->pendingLength = got;
            record->state = 2;
        } else {
            // What the archive file really gave, unscrambled at the right key positions.
            got = WinFileRead(buffer, 1, static_cast<std::size_t>(n), record->file);
            XorArchiveBytes(buffer, got, StoredKeyPosition(record, filePosition), archive->key);
        }
    }
    record->position += got;
    // The flag is set when fewer bytes came than were asked for. Reading exactly the last 10 of 10
    // bytes leaves it clear, and the next read sets it.
    record->eof = got < bytes ? 1 : 0;
    return got;
}

int ArchivedFileSeek(ARCHIVE_FILE_RECORD* record, std::int64_t offset, int origin)
{
    WaitIdle(record);
    std::int64_t const size = static_cast<std::int64_t>(record->entry.dataSize);
    // The target is held between 0 and the size. In a file of 100 bytes, -10 from the end gives
    // 90, and 20 more from there gives 100. An origin that is neither current nor end counts from
    // the start.
    std::int64_t target = origin == STREAM_SEEK_CUR   ? static_cast<std::int64_t>(record->position) + offset
                          : origin == STREAM_SEEK_END ? size + offset
                                                      : offset;
    record->position = static_cast<std::uint64_t>(target < 0 ? 0 : target > size ? size : target);
    record->eof = 0;
    return 0;
}

std::int64_t ArchivedFileTell(ARCHIVE_FILE_RECORD* record)
{
    WaitIdle(record);
    return static_cast<std::int64_t>(record->position);
}

int ArchivedFileEof(ARCHIVE_FILE_RECORD* record)
{
    WaitIdle(record);
    return record->eof != 0 ? -1 : 0;
}

// Returns 1 when nothing is pending and 0 while the file is busy. The call that first sees the
// read finished also does the follow-up work, so a caller that never polls or waits would see
// scrambled bytes.
int ArchivedFileIdle(ARCHIVE_FILE_RECORD* record)
{
    if (record->async == 0 || record->state == 0) {
        return 1;
    }
    if (WinFileIdle(record->file) == 0) {
        return 0;
    }
    ARCHIVE_RECORD* archive = record->archive;
    if (record->state == 1) {
        // Computed before the decode, because a failure there sets dataSize to 0, and from version
        // 5 on the key position depends on it.
        std::uint64_t const keyPosition = archive->header.version <= 4 ? record->pendingFilePosition : record->entry.dataSize;
        XorArchiveBytes(record->encoded, record->entry.compressedSize, keyPosition, archive->key);
        if (!Decode(record, record->encoded)) {
            // A broken block reads as an empty file.
            record->entry.dataSize = 0;
        }
        OV_FREE(record->encoded);
        record->encoded = nullptr;
    } else {
        XorArchiveBytes(record->pendingDestination, record->pendingLength,
                        StoredKeyPosition(record, record->pendingFilePosition), archive->key);
    }
    // Back to 0 so that the next poll does not run the key over the same bytes again.
    record->state = 0;
    return 1;
}

int ArchivedFileClose(ARCHIVE_FILE_RECORD* record)
{
    // A running read still writes to encoded or to the caller's buffer, so it must end before
    // anything is freed.
    WaitIdle(record);
    if (record->decoded != nullptr) {
        OV_FREE(record->decoded);
    }
    if (record->encoded != nullptr) {
        OV_FREE(record->encoded);
    }
    if (record->file != 0) {
        WinFileClose(record->file);
    }
    std::memset(record, 0, sizeof(ARCHIVE_FILE_RECORD));
    return 0;
}

}  // namespace ovkit
