// OVA archives: the format reader (from files and from images in memory),
// directory searches inside an archive, and the archive-aware stream set that
// reads a folder from an archive named after it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "OvFile.h"
#include "OvThread.h"

namespace ovkit {

inline constexpr int ARCHIVE_KEY_SIZE = 12;
inline constexpr int ARCHIVE_PATH_MAX = 1024;
inline constexpr int ARCHIVE_NAME_MAX = 1024;
inline constexpr int ARCHIVE_CACHE_MAX = 4096;
inline constexpr int ARCHIVE_OPEN_FILE_MAX = 32768;
inline constexpr int ARCHIVE_EXTENSION_MAX = 64;
inline constexpr int ARCHIVE_KEY_STRING_MAX = 12;
inline constexpr std::uint64_t ARCHIVE_NONE = ~std::uint64_t{0};
// Sizes, offsets and counts from 2^31 on are refused: outside data.
inline constexpr std::uint64_t ARCHIVE_SIZE_LIMIT = 0x80000000u;
// The most an LZ block can grow: a four-byte back-reference repeats at most
// 8,195 bytes. A compressed entry claiming more than this many times its stored
// size is refused before anything is allocated for it.
inline constexpr std::uint64_t ARCHIVE_LZ_MAX_EXPANSION = 2049;
inline constexpr std::uint32_t ARCHIVE_ATTRIBUTE_DIRECTORY = 0x10;

// The header in one layout for every version (the file holds 24, 28 or 48 bytes).
struct ARCHIVE_HEADER {
    char magic[2];
    std::uint16_t version;
    std::uint32_t indexSize;
    std::uint64_t dataStart;
    std::uint64_t indexStart;
    std::uint64_t fileTableOffset;
    std::uint64_t directoryTableOffset;
    std::uint64_t codePage;
};

// One file-table entry, widened.
struct ARCHIVE_ENTRY {
    std::uint64_t nameOffset;
    std::uint64_t attributes;
    platform::FILETIME creationTime;
    platform::FILETIME lastWriteTime;
    std::uint64_t dataOffset;  // a directory: the offset of its directory entry
    std::uint64_t dataSize;
    std::uint64_t compressedSize;  // ARCHIVE_NONE when stored
};

// One directory-table entry, widened.
struct ARCHIVE_DIRECTORY {
    std::uint64_t self;
    std::uint64_t parent;  // ARCHIVE_NONE for the root
    std::uint64_t count;
    std::uint64_t firstEntry;  // offset in the file table
};

struct ARCHIVE_NAME {
    unsigned char name[ARCHIVE_NAME_MAX];
    std::uint16_t sum;
    std::uint16_t length;  // in 4-byte units
};

struct ARCHIVE_RECORD {
    std::int32_t oldFormat;
    unsigned char headerBytes[48];
    ARCHIVE_HEADER header;
    std::int32_t charset;
    STREAM_HANDLE file;
    unsigned char* image;
    unsigned char* index;
    std::uint64_t fileLength;  // bytes of the archive file or image
    std::uint64_t fileTable;  // offsets within the index block
    std::uint64_t directoryTable;
    std::uint64_t currentDirectory;  // offset within the directory table
    char path[ARCHIVE_PATH_MAX];
    std::uint8_t key[ARCHIVE_KEY_SIZE];
    std::int32_t memoryImage;
    std::int32_t callerOwnedImage;
    std::uint64_t imageSize;
    std::int32_t wholeReadPending;
    STREAM_HANDLE wholeReadFile;
};

struct ARCHIVE_SEARCH {
    ARCHIVE_RECORD* archive;
    char pattern[FILE_PATH_MAX];
    std::uint64_t directory;
    std::uint64_t index;
};

struct ARCHIVE_FILE_RECORD {
    ARCHIVE_RECORD* archive;
    std::int64_t entryOffset;
    ARCHIVE_ENTRY entry;
    unsigned char* decoded;
    unsigned char* encoded;
    STREAM_HANDLE file;
    std::int32_t eof;
    std::uint64_t position;
    std::int32_t async;
    std::int32_t state;  // 0 idle, 1 compressed bytes on their way, 2 stored bytes on their way
    std::uint64_t pendingFilePosition;
    unsigned char* pendingDestination;
    std::uint64_t pendingLength;
};

// ---------------------------------------------------------------- settings and key
int StoreArchiveExtension(char const* extension);
int StoreArchiveKey(char const* keyString);
char const* GetArchiveExtension();
int MakeArchiveKey(char const* keyString, std::uint8_t key[ARCHIVE_KEY_SIZE]);
int XorArchiveBytes(void* buffer, std::uint64_t length, std::uint64_t keyPosition, std::uint8_t const key[ARCHIVE_KEY_SIZE]);
// 0 when all `length` bytes were read and unscrambled, -1 otherwise (nothing kept).
int ReadArchiveBytes(STREAM_HANDLE file, void* buffer, std::uint64_t length, std::uint8_t const key[ARCHIVE_KEY_SIZE],
                     std::uint64_t keyPosition);

// ---------------------------------------------------------------- the reader
int ClearArchiveRecord(ARCHIVE_RECORD* record);
int OpenArchiveFile(ARCHIVE_RECORD* record, char const* path, char const* keyString);
int ReleaseArchive(ARCHIVE_RECORD* record);
int CloseArchive(ARCHIVE_RECORD* record);
int NormalizeArchiveName(char const* path, ARCHIVE_NAME* name, ARCHIVE_RECORD const* record, int* consumed);
int SetArchiveCurrentDir(ARCHIVE_RECORD* record, ARCHIVE_NAME const* name);
int FindArchiveDir(ARCHIVE_RECORD* record, char const* path, int restoreOnFailure, ARCHIVE_NAME* lastName);
// The offset of the file's entry in the file table, or -1.
std::int64_t FindArchiveEntry(char const* path, ARCHIVE_RECORD* record);
std::int64_t FindArchiveEntryV6(char const* path, ARCHIVE_RECORD* record);
int GetArchiveEntry(ARCHIVE_RECORD const* record, std::int64_t entryOffset, ARCHIVE_ENTRY* entry);
int GetArchiveDirectory(ARCHIVE_RECORD const* record, std::uint64_t directoryOffset, ARCHIVE_DIRECTORY* directory);
int GetArchiveFileRange(ARCHIVE_RECORD* record, char const* path, std::uint32_t* position, std::uint32_t* size);
// Decodes an LZ block trusting its own sizes; use the bounded form for outside data.
int DecodeArchiveLZ(void const* block, void* output);
// The decoded size, or -1 when the block is broken or does not fit: the block
// may use blockBytes bytes, the output outputBytes (output null: size only).
std::int64_t DecodeArchiveLZBounded(void const* block, std::size_t blockBytes, void* output, std::size_t outputBytes);

// ---------------------------------------------------------------- images and searches
int OpenArchiveFromMemory(ARCHIVE_RECORD* record, void* image, std::uint64_t imageSize, char const* keyString);
int DecodeArchiveTree(ARCHIVE_RECORD* record, std::uint64_t directory);
int DecodeArchiveTreeV6(ARCHIVE_RECORD* record, std::uint64_t directory);
int LoadArchiveWhole(ARCHIVE_RECORD* record, char const* path, char const* keyString, int async);
int FinishArchiveLoad(ARCHIVE_RECORD* record);
void* GetArchiveImage(ARCHIVE_RECORD* record);
ARCHIVE_SEARCH* ArchiveFindFirst(ARCHIVE_RECORD* record, char const* pattern, FIND_FILE_DATA* data);
int FillArchiveFindData(ARCHIVE_SEARCH* search, FIND_FILE_DATA* data);
int MatchWildcard(char const* name, char const* pattern, ARCHIVE_RECORD const* record);
int SplitFileName(char const* path, ARCHIVE_RECORD const* record, char* name, char* directory);

// ---------------------------------------------------------------- the archive-aware set
// Whether an archive file (a plain path) can serve, before anything reads it:
// ARCHIVE_CHECK_SOUND when it opens under the key set and every entry's bytes
// lie inside it.
inline constexpr int ARCHIVE_CHECK_SOUND = 0;
inline constexpr int ARCHIVE_CHECK_MISSING = 1;
inline constexpr int ARCHIVE_CHECK_NOT_A_FILE = 2;
inline constexpr int ARCHIVE_CHECK_UNREADABLE = 3;
inline constexpr int ARCHIVE_CHECK_DAMAGED = 4;  // not an archive under the key, or cut short
int CheckArchiveFile(char const* path);
// The same under the key string given (none: the default key).
int CheckArchiveFileWithKey(char const* path, char const* keyString);
int StartArchiveSystem();
int EndArchiveSystem();
int GetCachedArchive(int hint, char const* archivePath, int wholeFile, int async);
int CloseUnusedArchives();
int SplitArchivePath(char const* path, int* cacheIndex, char* archivePath, char* pathInArchive);
// The number of archives held open and of open streams (tests and the leak report).
int GetCachedArchiveCount();
int GetOpenStreamCount();

STREAM_HANDLE ArchiveStreamOpen(char const* path, int useCache, int blockRead, int asyncRead);
int ArchiveStreamClose(STREAM_HANDLE stream);
std::int64_t ArchiveStreamTell(STREAM_HANDLE stream);
int ArchiveStreamSeek(STREAM_HANDLE stream, std::int64_t offset, int origin);
std::size_t ArchiveStreamRead(void* buffer, std::size_t elementSize, std::size_t count, STREAM_HANDLE stream);
int ArchiveStreamEof(STREAM_HANDLE stream);
int ArchiveStreamIdle(STREAM_HANDLE stream);
int ArchiveStreamSetDir(char const* path);
int ArchiveStreamGetDir(char* buffer);
FIND_HANDLE ArchiveStreamFindFirst(char const* pattern, FIND_FILE_DATA* data);
int ArchiveStreamFindNext(FIND_HANDLE search, FIND_FILE_DATA* data);
int ArchiveStreamFindClose(FIND_HANDLE search);

int OpenArchivedFile(ARCHIVE_FILE_RECORD* record, ARCHIVE_RECORD* archive, char const* pathInArchive, int async);
std::uint64_t ArchivedFileRead(ARCHIVE_FILE_RECORD* record, void* buffer, std::uint64_t bytes);
int ArchivedFileSeek(ARCHIVE_FILE_RECORD* record, std::int64_t offset, int origin);
std::int64_t ArchivedFileTell(ARCHIVE_FILE_RECORD* record);
int ArchivedFileEof(ARCHIVE_FILE_RECORD* record);
int ArchivedFileIdle(ARCHIVE_FILE_RECORD* record);
int ArchivedFileClose(ARCHIVE_FILE_RECORD* record);

}  // namespace ovkit
