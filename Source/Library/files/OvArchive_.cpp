// The OVA archive reader: header, index and name lookups, for archives in
// files and archives held in memory, and directory searches.
// Archives are outside data: every offset, size and count is checked against
// the file and the index before it is used.
#include "OvArchive_.h"

#include <cstring>

#include "OvArchive_Key.h"
#include "OvArchive_Private.h"
#include "OvLog.h"
#include "OvMemory.h"
#include "OvString.h"
#include "OvSystemBase.h"

namespace ovkit {

// Shared with the codec (OvArchive_Codec.cpp).
std::uint32_t Le32(unsigned char const* p)
{
    // Reads the lowest byte first and works at any alignment: 78 56 34 12 gives 0x12345678.
    // Widening before the shift keeps a high top byte out of the sign bit of an int.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

namespace {

std::uint16_t Le16(unsigned char const* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::uint64_t Le64(unsigned char const* p) { return Le32(p) | (static_cast<std::uint64_t>(Le32(p + 4)) << 32); }

// A 32-bit field widened, all bits set staying all bits set.
std::uint64_t Wide32(std::uint32_t value) { return value == 0xFFFFFFFFu ? ARCHIVE_NONE : value; }

// Version 6 is the dividing line between 32-bit and 64-bit fields in the header, the file table
// and the directory table.
bool IsV6(ARCHIVE_RECORD const* record) { return record->header.version >= 6; }

std::uint64_t EntrySize(ARCHIVE_RECORD const* record)
{
    // Version 1 entries end after the data size, versions 2 to 5 add a 4-byte compressed size, and
    // version 6 widens the fields. This is the stride of the file table, so it must agree with the
    // offsets read in GetArchiveEntry.
    return IsV6(record) ? 64 : record->header.version >= 2 ? 44 : 40;
}

std::uint64_t DirectorySize(ARCHIVE_RECORD const* record) { return IsV6(record) ? 32 : 16; }

// Version 4 added a 4-byte code page to the 24-byte header. The size has to be known before the
// rest of the header is read, which is why it takes a bare version and not a record.
std::uint64_t HeaderSize(unsigned version) { return version >= 6 ? 48 : version >= 4 ? 28 : 24; }

// offset + length lies within limit, without overflow.
bool Fits(std::uint64_t offset, std::uint64_t length, std::uint64_t limit)
{
    // Subtracting after the first test avoids a sum that could wrap. With offset 10, limit 20 and
    // a length of all bits set, the sum would wrap to 9 and pass, whereas the length is compared
    // with 10 here and refused.
    return offset <= limit && length <= limit - offset;
}

int CharsetOfCodePage(std::uint64_t codePage)
{
    switch (codePage) {
    case 932: return CHARSET_SHIFTJIS;
    case 949: return CHARSET_KOREAN;
    case 950: return CHARSET_BIG5;
    case 936: return CHARSET_GB;
    default: return CHARSET_NONE;
    }
}

// Returns at once when no read is pending. Otherwise the last call of FinishArchiveLoad also
// unscrambles the image, so after this the record is ready for lookups and for reading bytes.
void WaitForWholeRead(ARCHIVE_RECORD* record)
{
    while (FinishArchiveLoad(record) != 1) {
        SleepMs(0);
    }
}

// Fills the widened header from the unscrambled header bytes.
void ParseHeader(ARCHIVE_RECORD* record)
{
    unsigned char const* h = record->headerBytes;
    ARCHIVE_HEADER& header = record->header;
    header.magic[0] = static_cast<char>(h[0]);
    header.magic[1] = static_cast<char>(h[1]);
    // The version has to be taken first, since it decides the width and place of the fields from
    // byte 8 on.
    header.version = Le16(h + 2);
    header.indexSize = Le32(h + 4);
    if (header.version >= 6) {
        record->oldFormat = 0;
        header.dataStart = Le64(h + 8);
        header.indexStart = Le64(h + 16);
        header.fileTableOffset = Le64(h + 24);
        header.directoryTableOffset = Le64(h + 32);
        header.codePage = Le64(h + 40);
    } else {
        record->oldFormat = 1;
        header.dataStart = Le32(h + 8);
        header.indexStart = Le32(h + 12);
        header.fileTableOffset = Le32(h + 16);
        header.directoryTableOffset = Le32(h + 20);
        // Below version 4 the header ends at byte 24, so there is no code page to read and the
        // charset stays at none.
        header.codePage = header.version >= 4 ? Le32(h + 24) : 0;
    }
    record->charset = header.version >= 4 ? CharsetOfCodePage(header.codePage) : CHARSET_NONE;
}

// The header's claims against the archive's length.
bool HeaderFits(ARCHIVE_RECORD const* record, std::uint64_t length)
{
    ARCHIVE_HEADER const& header = record->header;
    // Unknown versions have no known layout, so they are refused before their offsets are used.
    if (header.version > 6 || header.indexSize >= ARCHIVE_SIZE_LIMIT) {
        return false;
    }
    // The whole index must lie inside the archive. The data may start exactly at its end, which
    // suits an archive without stored bytes.
    if (!Fits(header.indexStart, header.indexSize, length) || header.dataStart > length) {
        return false;
    }
    // The file table may be empty and start at the end of the index, but the root directory record
    // must fit completely. In version 5 with an index of 100 bytes, a directory table at 84 passes
    // and one at 85 doesn't.
    return header.fileTableOffset <= header.indexSize &&
           Fits(header.directoryTableOffset, DirectorySize(record), header.indexSize);
}

// Both tables are kept as offsets into the index block, not as pointers, and directory 0 is the
// root. HeaderFits must have accepted the header first.
void SetTables(ARCHIVE_RECORD* record)
{
    record->fileTable = record->header.fileTableOffset;
    record->directoryTable = record->header.directoryTableOffset;
    record->currentDirectory = 0;
}

// A name entry starts with a 2-byte length counted in units of 4 bytes and a 2-byte sum, followed
// by the padded search name. The argument must come from NormalizeArchiveName, which builds the
// same form.
bool NameIs(ARCHIVE_RECORD const* record, std::uint64_t nameOffset, ARCHIVE_NAME const* name)
{
    std::uint64_t const indexSize = record->header.indexSize;
    if (!Fits(nameOffset, 4, indexSize)) {
        return false;
    }
    unsigned char const* entry = record->index + nameOffset;
    std::uint16_t const length = Le16(entry);
    // The length and sum weed out nearly all other names before any bytes are compared. Length 0
    // is refused outright, which is what makes an overlong search name match nothing.
    if (length != name->length || Le16(entry + 2) != name->sum || length == 0) {
        return false;
    }
    // The length comes from the archive, so the span it claims is checked before memcmp reads it;
    // length 3 stands for 12 bytes.
    if (!Fits(nameOffset + 4, static_cast<std::uint64_t>(length) * 4, indexSize)) {
        return false;
    }
    return std::memcmp(entry + 4, name->name, static_cast<std::size_t>(length) * 4) == 0;
}

// Copies the search name (search 1) or the name as written (search 0) of a
// name entry, cut to fit `size` and to the index block.
bool CopyName(ARCHIVE_RECORD const* record, std::uint64_t nameOffset, bool search, char* out, std::size_t size)
{
    // The output is a valid empty string even when the function fails, so size must be at least 1.
    out[0] = '\0';
    std::uint64_t const indexSize = record->header.indexSize;
    if (!Fits(nameOffset, 4, indexSize)) {
        return false;
    }
    std::uint64_t const searchBytes = static_cast<std::uint64_t>(Le16(record->index + nameOffset)) * 4;
    std::uint64_t start = nameOffset + 4;
    if (!search) {
        if (!Fits(start, searchBytes, indexSize)) {
            return false;
        }
        // The name as written follows directly after the padded search name. With a length of 2 it
        // begins 12 bytes into the entry: 4 for the two counters and 8 for the search name.
        start += searchBytes;
    }
    // A search name whose claimed length runs over the index is read up to the end of the index
    // instead of being refused.
    std::uint64_t limit = search ? (Fits(start, searchBytes, indexSize) ? start + searchBytes : indexSize) : indexSize;
    std::size_t n = 0;
    // Copying ends at the limit, at the first zero byte, or when only the terminator still fits.
    while (start + n < limit && n + 1 < size && record->index[start + n] != 0) {
        out[n] = static_cast<char>(record->index[start + n]);
        ++n;
    }
    out[n] = '\0';
    return true;
}

// The entries of one directory, each checked as it is reached.
struct DirectoryScan {
    ARCHIVE_RECORD const* record;
    ARCHIVE_DIRECTORY directory;
    bool valid;

    DirectoryScan(ARCHIVE_RECORD const* r, std::uint64_t offset) : record(r)
    {
        // The directory is filled only when this succeeds. Count returns 0 for an invalid scan, so
        // loops over it never touch the unset fields.
        valid = GetArchiveDirectory(r, offset, &directory) == 0;
    }
    std::uint64_t Count() const { return valid ? directory.count : 0; }
    // The file-table offset of entry k, or -1 past the table.
    std::int64_t OffsetOf(std::uint64_t k) const
    {
        std::uint64_t const size = EntrySize(record);
        // This bounds only the values used in the arithmetic; whether the entry lies inside the
        // file table is decided by GetArchiveEntry.
        if (k >= ARCHIVE_SIZE_LIMIT || directory.firstEntry >= ARCHIVE_SIZE_LIMIT) {
            return -1;
        }
        // In version 5, where entries take 44 bytes, a first entry of 88 and k = 2 give 176, the
        // fifth entry of the table.
        return static_cast<std::int64_t>(directory.firstEntry + k * size);
    }
};

// Looks up a non-directory entry (or, with wantDirectory, a directory) by name in one directory.
std::int64_t FindInDirectory(ARCHIVE_RECORD const* record, std::uint64_t directoryOffset, ARCHIVE_NAME const* name,
                             bool wantDirectory)
{
    DirectoryScan scan(record, directoryOffset);
    for (std::uint64_t k = 0; k < scan.Count(); ++k) {
        ARCHIVE_ENTRY entry;
        std::int64_t const offset = scan.OffsetOf(k);
        // An unreadable entry ends the search, so names listed after it aren't found. Callers
        // can't tell this from a missing name.
        if (offset < 0 || GetArchiveEntry(record, offset, &entry) != 0) {
            return -1;
        }
        bool const isDirectory = (entry.attributes & ARCHIVE_ATTRIBUTE_DIRECTORY) != 0;
        // The kind is compared as well as the name, so a file and a directory of the same name
        // don't hide each other. Among equal names the first one listed wins.
        if (isDirectory == wantDirectory && NameIs(record, entry.nameOffset, name)) {
            return offset;
        }
    }
    return -1;
}

// Walks the tree below `start`: refuses cycles (a directory reached twice, one
// whose parent is not the directory that lists it, the root as a child), entries
// listed twice, and stored bytes outside the archive or over the index block.
// With apply, unscrambles (or scrambles again) every file's stored bytes.
bool WalkTree(ARCHIVE_RECORD* record, std::uint64_t start, bool apply)
{
    // Goes through the tree breadth first with a queue of directory offsets and one bit per
    // directory and per file entry. It reads the index directly and doesn't wait for a pending
    // read, because FinishArchiveLoad calls it itself.
    std::uint64_t const indexSize = record->header.indexSize;
    std::uint64_t const entrySize = EntrySize(record);
    std::uint64_t const dirSize = DirectorySize(record);
    if (record->fileTable > indexSize || record->directoryTable > indexSize || start % dirSize != 0) {
        return false;
    }
    // These are the most records that could fit between a table and the end of the index, not the
    // number in use. In version 5 an index of 1000 bytes with the file table at 120 gives 880 / 44
    // = 20 slots.
    std::uint64_t const dirCount = (indexSize - record->directoryTable) / dirSize;
    std::uint64_t const fileCount = (indexSize - record->fileTable) / entrySize;
    if (start / dirSize >= dirCount) {
        return false;
    }
    // One bit per record; the extra byte covers the remainder and a count of 0. With 20 records 20
    // / 8 + 1 gives 3 bytes.
    auto* visitedDirs = static_cast<unsigned char*>(OV_CALLOC(static_cast<int>(dirCount / 8 + 1)));
    auto* visitedFiles = static_cast<unsigned char*>(OV_CALLOC(static_cast<int>(fileCount / 8 + 1)));
    // A directory is queued once at most, because its bit is set when it is queued, so one place
    // per possible directory is enough.
    auto* queue = static_cast<std::uint64_t*>(OV_ALLOC(static_cast<int>((dirCount + 1) * sizeof(std::uint64_t))));
    bool ok = visitedDirs != nullptr && visitedFiles != nullptr && queue != nullptr;
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    if (ok) {
        queue[tail++] = start;
        // The start is marked before the loop, so a child entry that leads back to it is refused.
        visitedDirs[(start / dirSize) / 8] |= static_cast<unsigned char>(1u << ((start / dirSize) % 8));
    }
    std::uint64_t const imageEnd = record->fileLength;
    std::uint64_t const indexStart = record->header.indexStart;
    while (ok && head < tail) {
        std::uint64_t const current = queue[head++];
        ARCHIVE_DIRECTORY directory;
        // An entry offset between two slots would escape the duplicate check, so it must be a
        // multiple of the entry size. The count is tested alone first, which keeps the sum after
        // it from wrapping.
        if (GetArchiveDirectory(record, current, &directory) != 0 || directory.firstEntry % entrySize != 0 ||
            directory.count > fileCount || directory.firstEntry / entrySize + directory.count > fileCount) {
            ok = false;
            break;
        }
        for (std::uint64_t k = 0; ok && k < directory.count; ++k) {
            // Slots are numbered across the whole file table, not per directory: in version 5 a
            // first entry of 132 and k = 2 give slot 5.
            std::uint64_t const slot = directory.firstEntry / entrySize + k;
            ARCHIVE_ENTRY entry;
            // An entry reached twice would have its bytes XORed twice, which would scramble them
            // again.
            if ((visitedFiles[slot / 8] & (1u << (slot % 8))) != 0 ||
                GetArchiveEntry(record, static_cast<std::int64_t>(slot * entrySize), &entry) != 0) {
                ok = false;
                break;
            }
            visitedFiles[slot / 8] |= static_cast<unsigned char>(1u << (slot % 8));
            if ((entry.attributes & ARCHIVE_ATTRIBUTE_DIRECTORY) != 0) {
                ARCHIVE_DIRECTORY child;
                // For a directory entry the data offset isn't a place in the archive's data but
                // the child's offset in the directory table.
                std::uint64_t const childOffset = entry.dataOffset;
                // The order matters: alignment and GetArchiveDirectory prove that the offset names
                // a real slot before it is used as an index into the bit array.
                if (childOffset == 0 || childOffset % dirSize != 0 || GetArchiveDirectory(record, childOffset, &child) != 0 ||
                    child.parent != current || (visitedDirs[(childOffset / dirSize) / 8] & (1u << ((childOffset / dirSize) % 8))) != 0 ||
                    tail > dirCount) {
                    ok = false;
                    break;
                }
                visitedDirs[(childOffset / dirSize) / 8] |= static_cast<unsigned char>(1u << ((childOffset / dirSize) % 8));
                queue[tail++] = childOffset;
                continue;
            }
            // An empty file has no stored bytes, so its offset isn't checked and needn't make
            // sense.
            if (entry.dataSize == 0) {
                continue;
            }
            // ARCHIVE_NONE in the compressed size marks a file stored as it is, whose stored
            // length is then its data size.
            bool const compressed = entry.compressedSize != ARCHIVE_NONE;
            std::uint64_t const stored = compressed ? entry.compressedSize : entry.dataSize;
            if (entry.dataSize >= ARCHIVE_SIZE_LIMIT || stored >= ARCHIVE_SIZE_LIMIT ||
                entry.dataOffset >= ARCHIVE_SIZE_LIMIT * 2 || !Fits(record->header.dataStart, entry.dataOffset, imageEnd)) {
                ok = false;
                break;
            }
            std::uint64_t const position = record->header.dataStart + entry.dataOffset;
            // Bytes of the index block are never touched: the walk reads them.
            if (!Fits(position, stored, imageEnd) ||
                (record->callerOwnedImage != 0 && position < indexStart + indexSize && indexStart < position + stored)) {
                ok = false;
                break;
            }
            // Bytes change as the walk goes, so a failure halfway leaves earlier files already
            // changed. Callers therefore make one pass without apply first, and only then a pass
            // with it.
            if (apply) {
                // The key position is the file's unpacked size, not its place in the archive. It
                // is the same in a later pass, so repeating the call restores the scrambled bytes.
                XorArchiveBytes(record->image + position, stored, entry.dataSize, record->key);
            }
        }
    }
    OV_FREE(visitedDirs);
    OV_FREE(visitedFiles);
    OV_FREE(queue);
    return ok;
}

// Reads and checks the header and reads the index block of an archive file
// (shared by the file and the whole-file roads).
int ReadHead(ARCHIVE_RECORD* record, STREAM_HANDLE file, char const* keyString)
{
    // On failure the index may already be allocated and the file is still open; the caller cleans
    // up both with DropFileArchive.
    MakeArchiveKey(keyString, record->key);
    WinFileSeek(file, 0, STREAM_SEEK_END);
    record->fileLength = static_cast<std::uint64_t>(WinFileTell(file));
    WinFileSeek(file, 0, STREAM_SEEK_SET);
    unsigned char* h = record->headerBytes;
    if (ReadArchiveBytes(file, h, 4, record->key, 0) != 0) {
        return -1;
    }
    // A wrong signature means that the key doesn't fit. The read has moved the file on, so it goes
    // back to the start before trying once more with the key that Fallback leaves in the record.
    if (h[0] != 'O' || h[1] != 'V') {
        archivekey::Fallback(record->key);
        WinFileSeek(file, 0, STREAM_SEEK_SET);
        if (ReadArchiveBytes(file, h, 4, record->key, 0) != 0 || h[0] != 'O' || h[1] != 'V') {
            return -1;
        }
    }
    // The first 4 bytes are enough to learn the version, and with it how much header is left: 44
    // bytes for version 6, 24 for version 4.
    unsigned const version = Le16(h + 2);
    if (version > 6) {
        return -1;
    }
    // Key position 4 continues where the first read stopped, so both parts decode like one run.
    if (ReadArchiveBytes(file, h + 4, HeaderSize(version) - 4, record->key, 4) != 0) {
        return -1;
    }
    ParseHeader(record);
    if (!HeaderFits(record, record->fileLength)) {
        return -1;
    }
    std::uint32_t const indexSize = record->header.indexSize;
    // An empty index still gets 1 byte, so a null pointer can only mean that the allocation
    // failed.
    record->index = static_cast<unsigned char*>(OV_CALLOC(static_cast<int>(indexSize == 0 ? 1 : indexSize)));
    if (record->index == nullptr) {
        return -1;
    }
    // Up to version 4 the whole archive is one key run, so the index is decoded from its place in
    // the file. Later versions start the key again at 0 for the index.
    if (WinFileSeek(file, static_cast<std::int64_t>(record->header.indexStart), STREAM_SEEK_SET) != 0 ||
        ReadArchiveBytes(file, record->index, indexSize, record->key,
                         record->header.version <= 4 ? record->header.indexStart : 0) != 0) {
        return -1;
    }
    SetTables(record);
    return 0;
}

}  // namespace

// ---------------------------------------------------------------- bytes

int ReadArchiveBytes(STREAM_HANDLE file, void* buffer, std::uint64_t length, std::uint8_t const key[ARCHIVE_KEY_SIZE],
                     std::uint64_t keyPosition)
{
    if (length == 0) {
        return 0;
    }
    // The position is taken before reading because it serves twice: as the key position when the
    // caller passes ARCHIVE_NONE, and as the place to return to on failure.
    std::uint64_t const position = static_cast<std::uint64_t>(WinFileTell(file));
    std::size_t const got = WinFileRead(buffer, static_cast<std::size_t>(length), 1, file);
    // The read may still be running in the background, and the buffer must not be decoded until it
    // is complete.
    while (WinFileIdle(file) != 1) {
        SleepMs(1);
    }
    if (got != 1) {
        // Nothing half-read is kept: the caller's bytes are cleared and the file stays put.
        std::memset(buffer, 0, static_cast<std::size_t>(length));
        WinFileSeek(file, static_cast<std::int64_t>(position), STREAM_SEEK_SET);
        return -1;
    }
    XorArchiveBytes(buffer, length, keyPosition == ARCHIVE_NONE ? position : keyPosition, key);
    return 0;
}

// ---------------------------------------------------------------- records

int ClearArchiveRecord(ARCHIVE_RECORD* record)
{
    // Only wipes the fields, key and path included. Handles and memory must be released before, or
    // their only reference is lost.
    std::memset(record, 0, sizeof(ARCHIVE_RECORD));
    return 0;
}

namespace {

// Ends an archive read from a file: closes it and frees the index and image the
// record took for it (none when they were never made).
void DropFileArchive(ARCHIVE_RECORD* record, STREAM_HANDLE file)
{
    // The file is a separate argument because ReadHead can fail before the record holds the
    // handle. Clearing comes last, since it wipes the pointers freed above it.
    WinFileClose(file);
    OV_FREE(record->index);
    OV_FREE(record->image);
    ClearArchiveRecord(record);
}

}  // namespace

int OpenArchiveFile(ARCHIVE_RECORD* record, char const* path, char const* keyString)
{
    // A record in use is refused and left untouched, so an open archive has to be released before
    // its record is used again.
    if (record->file != 0 || record->image != nullptr || path == nullptr) {
        return -1;
    }
    std::memset(record->headerBytes, 0, sizeof record->headerBytes);
    STREAM_HANDLE const file = WinFileOpen(path, 0, 1, 0);
    if (file == 0) {
        return -1;
    }
    CopyStringN(record->path, path, ARCHIVE_PATH_MAX - 1);
    record->path[ARCHIVE_PATH_MAX - 1] = '\0';
    if (ReadHead(record, file, keyString) != 0) {
        DropFileArchive(record, file);
        return -1;
    }
    // The handle is stored only after the header and index were accepted, so a failed open leaves
    // a cleared record behind.
    record->file = file;
    record->memoryImage = 0;
    record->callerOwnedImage = 0;
    return 0;
}

int CheckArchiveFileWithKey(char const* path, char const* keyString)
{
    if (path == nullptr) {
        return ARCHIVE_CHECK_MISSING;
    }
    FIND_FILE_DATA found{};
    // Looking the path up before opening it is what tells a missing file, a directory and an
    // unreadable file apart.
    FIND_HANDLE const search = WinFileFindFirst(path, &found);
    if (search == -1) {
        return ARCHIVE_CHECK_MISSING;
    }
    WinFileFindClose(search);
    if (found.isDirectory != 0) {
        return ARCHIVE_CHECK_NOT_A_FILE;
    }
    STREAM_HANDLE const file = WinFileOpen(path, 0, 1, 0);
    if (file == 0) {
        return ARCHIVE_CHECK_UNREADABLE;
    }
    ARCHIVE_RECORD record;
    // The record is on the stack, so its index and image must be null before ReadHead can fail and
    // DropFileArchive frees them.
    ClearArchiveRecord(&record);
    // The header and the index, then every entry's bytes against the length:
    // an archive cut short keeps its index but loses the bytes it names.
    bool const sound = ReadHead(&record, file, keyString) == 0 && WalkTree(&record, 0, false);
    DropFileArchive(&record, file);
    return sound ? ARCHIVE_CHECK_SOUND : ARCHIVE_CHECK_DAMAGED;
}

int ReleaseArchive(ARCHIVE_RECORD* record)
{
    // A background read still writes into the image, so it must end before the image is freed or
    // scrambled again.
    WaitForWholeRead(record);
    if (record->file != 0) {
        DropFileArchive(record, record->file);
        return 0;
    }
    if (record->image == nullptr) {
        return 0;
    }
    if (record->callerOwnedImage != 0) {
        // Give the caller its bytes back exactly as they were.
        if (record->header.version <= 4) {
            // Up to version 4 the image was decoded as a single run from position 0, header and
            // index included, so one more pass over it restores everything.
            XorArchiveBytes(record->image, record->imageSize, 0, record->key);
        } else {
            // The files must come before the index, because the walk reads the index in clear. The
            // header needs no step of its own, as it was decoded only in a copy.
            WalkTree(record, 0, true);
            XorArchiveBytes(record->index, record->header.indexSize, 0, record->key);
        }
    } else {
        OV_FREE(record->index);
        OV_FREE(record->image);
    }
    ClearArchiveRecord(record);
    return 0;
}

int CloseArchive(ARCHIVE_RECORD* record)
{
    ReleaseArchive(record);
    // ReleaseArchive returns early when nothing is open and then leaves the record alone; clearing
    // here also resets that case.
    return ClearArchiveRecord(record);
}

// The offset counts from the start of the file table, not of the index. The entry is written only
// on success.
int GetArchiveEntry(ARCHIVE_RECORD const* record, std::int64_t entryOffset, ARCHIVE_ENTRY* entry)
{
    std::uint64_t const indexSize = record->header.indexSize;
    std::uint64_t const size = EntrySize(record);
    if (entryOffset < 0 || record->index == nullptr || record->fileTable > indexSize ||
        !Fits(static_cast<std::uint64_t>(entryOffset), size, indexSize - record->fileTable)) {
        return -1;
    }
    unsigned char const* e = record->index + record->fileTable + entryOffset;
    if (IsV6(record)) {
        entry->nameOffset = Le64(e);
        entry->attributes = Le64(e + 8);
        // Each time is stored as two 32-bit halves. The 8 bytes between the creation and last
        // write times are skipped.
        entry->creationTime = {Le32(e + 16), Le32(e + 20)};
        entry->lastWriteTime = {Le32(e + 32), Le32(e + 36)};
        entry->dataOffset = Le64(e + 40);
        entry->dataSize = Le64(e + 48);
        entry->compressedSize = Le64(e + 56);
    } else {
        entry->nameOffset = Le32(e);
        entry->attributes = Le32(e + 4);
        entry->creationTime = {Le32(e + 8), Le32(e + 12)};
        entry->lastWriteTime = {Le32(e + 24), Le32(e + 28)};
        entry->dataOffset = Le32(e + 32);
        entry->dataSize = Le32(e + 36);
        // Version 1 entries are 40 bytes long, so reading at 40 would reach into the next one;
        // their files count as uncompressed. In later versions 0xFFFFFFFF is widened to
        // ARCHIVE_NONE, so callers need a single test.
        entry->compressedSize = record->header.version >= 2 ? Wide32(Le32(e + 40)) : ARCHIVE_NONE;
    }
    return 0;
}

// The offset counts from the start of the directory table, and the root is at 0. As with entries,
// nothing is written when the record doesn't fit.
int GetArchiveDirectory(ARCHIVE_RECORD const* record, std::uint64_t directoryOffset, ARCHIVE_DIRECTORY* directory)
{
    std::uint64_t const indexSize = record->header.indexSize;
    if (record->index == nullptr || record->directoryTable > indexSize ||
        !Fits(directoryOffset, DirectorySize(record), indexSize - record->directoryTable)) {
        return -1;
    }
    unsigned char const* d = record->index + record->directoryTable + directoryOffset;
    if (IsV6(record)) {
        directory->self = Le64(d);
        directory->parent = Le64(d + 8);
        directory->count = Le64(d + 16);
        directory->firstEntry = Le64(d + 24);
    } else {
        // Widening keeps a parent of 0xFFFFFFFF equal to ARCHIVE_NONE, by which the searches
        // recognise the root in old archives too.
        directory->self = Wide32(Le32(d));
        directory->parent = Wide32(Le32(d + 4));
        directory->count = Le32(d + 8);
        directory->firstEntry = Le32(d + 12);
    }
    return 0;
}

// ---------------------------------------------------------------- names and lookups

int NormalizeArchiveName(char const* path, ARCHIVE_NAME* name, ARCHIVE_RECORD const* record, int* consumed)
{
    // The archive's own charset decides which bytes are double-byte leads; without a record the
    // library's current setting is used.
    int const charset = record != nullptr ? record->charset : GetCharSet();
    std::size_t count = 0;
    std::size_t i = 0;
    unsigned sum = 0;
    bool tooLong = false;
    while (path[i] != '\0' && !IsSeparator(path[i])) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        // A lead byte right before the terminator counts as a single byte, so the scan can't step
        // over the end of the path.
        std::size_t const width = IsDoubleByteLead(c, charset) != 0 && path[i + 1] != '\0' ? 2 : 1;
        // Five bytes are held back so that up to 4 bytes of padding still fit. An overlong name is
        // scanned to its end, which keeps the consumed count correct.
        if (count + width > ARCHIVE_NAME_MAX - 5) {
            tooLong = true;
        } else if (width == 2) {
            // The second byte is taken over unchanged. It can have the value of a lowercase letter
            // or a separator without being one, so neither test applies to it.
            unsigned char const second = static_cast<unsigned char>(path[i + 1]);
            name->name[count++] = c;
            name->name[count++] = second;
            sum += c + second;
        } else {
            if (c >= 'a' && c <= 'z') {
                c = static_cast<unsigned char>(c - 'a' + 'A');
            }
            name->name[count++] = c;
            sum += c;
        }
        i += width;
    }
    if (consumed != nullptr) {
        *consumed = static_cast<int>(i);
    }
    if (tooLong) {
        // Matches nothing: no entry has a length of 0.
        name->length = 0;
        name->sum = 0;
        std::memset(name->name, 0, 4);
        return -1;
    }
    // At least one zero byte is added: 3 characters get 1 zero and length 1, while 4 characters
    // get 4 zeros and length 2. An empty name gets length 1.
    std::size_t const padding = 4 - count % 4;
    std::memset(name->name + count, 0, padding);
    name->length = static_cast<std::uint16_t>((count + 4) / 4);
    // The sum keeps its low 16 bits only; "abc" is raised to "ABC" and gives 65 + 66 + 67 = 198.
    name->sum = static_cast<std::uint16_t>(sum);
    return 0;
}

int SetArchiveCurrentDir(ARCHIVE_RECORD* record, ARCHIVE_NAME const* name)
{
    WaitForWholeRead(record);
    // Steps down a single level from the current directory. The target record is checked before
    // anything changes, so a failure leaves the current directory in place.
    std::int64_t const offset = FindInDirectory(record, record->currentDirectory, name, true);
    ARCHIVE_ENTRY entry;
    ARCHIVE_DIRECTORY directory;
    if (offset < 0 || GetArchiveEntry(record, offset, &entry) != 0 ||
        GetArchiveDirectory(record, entry.dataOffset, &directory) != 0) {
        return -1;
    }
    record->currentDirectory = entry.dataOffset;
    return 0;
}

int FindArchiveDir(ARCHIVE_RECORD* record, char const* path, int restoreOnFailure, ARCHIVE_NAME* lastName)
{
    WaitForWholeRead(record);
    std::uint64_t const start = record->currentDirectory;
    if (std::strcmp(path, ".") == 0) {
        return 0;
    }
    if (std::strcmp(path, "\\") == 0 || std::strcmp(path, "/") == 0) {
        record->currentDirectory = 0;
        return 0;
    }
    // Only a path that is exactly ".." goes up a level. As a part of a longer path it is looked up
    // like an ordinary name.
    if (std::strcmp(path, "..") == 0) {
        ARCHIVE_DIRECTORY current;
        ARCHIVE_DIRECTORY parent;
        // The root has no parent, so going up from it fails instead of staying there.
        if (GetArchiveDirectory(record, start, &current) != 0 || current.parent == ARCHIVE_NONE ||
            GetArchiveDirectory(record, current.parent, &parent) != 0) {
            return -1;
        }
        record->currentDirectory = current.parent;
        return 0;
    }
    ARCHIVE_NAME name{};
    int result = 0;
    char const* p = path;
    for (;;) {
        if (*p == '\0') {
            break;
        }
        // A separator where a name should begin sends the walk back to the root, which is how a
        // leading separator makes a path absolute.
        if (IsSeparator(*p)) {
            record->currentDirectory = 0;
            ++p;
            continue;
        }
        int consumed = 0;
        if (NormalizeArchiveName(p, &name, record, &consumed) != 0 || SetArchiveCurrentDir(record, &name) != 0) {
            result = -1;
            break;
        }
        p += consumed;
        // The separator that ends a name is skipped here, so the next pass doesn't take it for a
        // jump to the root. A trailing one is accepted as well.
        if (IsSeparator(*p)) {
            ++p;
        }
    }
    // Without restoring, a failed walk stays in the last directory it reached. ArchiveFindFirst
    // passes 0 and puts the old directory back itself.
    if (result != 0 && restoreOnFailure == 1) {
        record->currentDirectory = start;
    }
    if (lastName != nullptr) {
        *lastName = name;
    }
    return result;
}

std::int64_t FindArchiveEntry(char const* path, ARCHIVE_RECORD* record)
{
    WaitForWholeRead(record);
    std::uint64_t const saved = record->currentDirectory;
    int const charset = record->charset;
    // The last separator, found character by character.
    std::size_t last = static_cast<std::size_t>(-1);
    std::size_t length = 0;
    while (path[length] != '\0') {
        // In a double-byte charset the second byte may equal a backslash, so both bytes are passed
        // over together.
        if (IsDoubleByteLead(static_cast<unsigned char>(path[length]), charset) != 0 && path[length + 1] != '\0') {
            length += 2;
            continue;
        }
        if (IsSeparator(path[length])) {
            last = length;
        }
        ++length;
    }
    std::int64_t result = -1;
    char const* fileName = path;
    bool found = true;
    if (last != static_cast<std::size_t>(-1)) {
        // A path that ends in a separator names no file, and the directory part must leave room
        // for its terminator in the local buffer.
        if (last + 1 == length || last >= ARCHIVE_PATH_MAX) {
            found = false;
        } else if (last == 0) {
            record->currentDirectory = 0;
        } else {
            // For "DATA\IMG\A.PNG" the last separator is at 8: the directory part is "DATA\IMG"
            // and the file name "A.PNG".
            char directoryPart[ARCHIVE_PATH_MAX];
            std::memcpy(directoryPart, path, last);
            directoryPart[last] = '\0';
            found = FindArchiveDir(record, directoryPart, 1, nullptr) == 0;
        }
        fileName = path + last + 1;
    }
    if (found) {
        ARCHIVE_NAME name;
        if (NormalizeArchiveName(fileName, &name, record, nullptr) == 0) {
            result = FindInDirectory(record, record->currentDirectory, &name, false);
        }
    }
    // The lookup moves through the record's current directory, so the old value is put back
    // whether or not the entry was found.
    record->currentDirectory = saved;
    return result;
}

std::int64_t FindArchiveEntryV6(char const* path, ARCHIVE_RECORD* record) { return FindArchiveEntry(path, record); }

int GetArchiveFileRange(ARCHIVE_RECORD* record, char const* path, std::uint32_t* position, std::uint32_t* size)
{
    WaitForWholeRead(record);
    ARCHIVE_ENTRY entry;
    std::int64_t const offset = FindArchiveEntry(path, record);
    if (offset < 0 || GetArchiveEntry(record, offset, &entry) != 0) {
        return -1;
    }
    std::uint64_t const start = record->header.dataStart + entry.dataOffset;
    // The results are 32 bits wide, so an entry beyond that range is refused, not cut. The size
    // reported is the unpacked one, also for compressed files.
    if (entry.dataOffset > 0xFFFFFFFFu || start > 0xFFFFFFFFu || entry.dataSize > 0xFFFFFFFFu) {
        return -1;
    }
    if (position != nullptr) {
        *position = static_cast<std::uint32_t>(start);
    }
    if (size != nullptr) {
        *size = static_cast<std::uint32_t>(entry.dataSize);
    }
    return 0;
}

// ---------------------------------------------------------------- images in memory

int OpenArchiveFromMemory(ARCHIVE_RECORD* record, void* image, std::uint64_t imageSize, char const* keyString)
{
    // The image needs at least the 4 bytes that hold the signature and version. From here on the
    // caller's buffer is decoded in place and has to outlive the record's use of it.
    if (record->file != 0 || record->image != nullptr || image == nullptr || imageSize < 4 ||
        imageSize >= ARCHIVE_SIZE_LIMIT) {
        return -1;
    }
    auto* bytes = static_cast<unsigned char*>(image);
    MakeArchiveKey(keyString, record->key);
    unsigned char magic[4];
    // The signature is tried on a copy, so a buffer that turns out not to be an archive is left
    // unchanged.
    std::memcpy(magic, bytes, 4);
    XorArchiveBytes(magic, 4, 0, record->key);
    if (magic[0] != 'O' || magic[1] != 'V') {
        archivekey::Fallback(record->key);
        // The copy must be taken afresh, because the first attempt has already XORed it with the
        // other key.
        std::memcpy(magic, bytes, 4);
        XorArchiveBytes(magic, 4, 0, record->key);
        if (magic[0] != 'O' || magic[1] != 'V') {
            ClearArchiveRecord(record);
            return -1;
        }
    }
    unsigned const version = Le16(magic + 2);
    std::uint64_t const headerSize = HeaderSize(version);
    if (version > 6 || imageSize < headerSize) {
        ClearArchiveRecord(record);
        return -1;
    }
    // Up to version 4 one key run covers the whole image. Later versions scramble the header, the
    // index and each file separately, and their header is decoded only in the record's copy.
    bool const whole = version <= 4;
    if (whole) {
        XorArchiveBytes(bytes, imageSize, 0, record->key);
        std::memcpy(record->headerBytes, bytes, headerSize);
    } else {
        std::memcpy(record->headerBytes, bytes, headerSize);
        XorArchiveBytes(record->headerBytes, headerSize, 0, record->key);
    }
    ParseHeader(record);
    record->fileLength = imageSize;
    if (!HeaderFits(record, imageSize)) {
        if (whole) {
            // The image was already decoded in place, so the same pass is run again to return the
            // caller's bytes as they came.
            XorArchiveBytes(bytes, imageSize, 0, record->key);
        }
        ClearArchiveRecord(record);
        return -1;
    }
    record->image = bytes;
    // The index points into the caller's image and isn't an allocation, so it must not be freed;
    // callerOwnedImage tells ReleaseArchive so.
    record->index = bytes + record->header.indexStart;
    if (!whole) {
        XorArchiveBytes(record->index, record->header.indexSize, 0, record->key);
    }
    SetTables(record);
    record->memoryImage = 1;
    // Has to be set before the walks below, since it switches on their check that no file's bytes
    // overlap the index.
    record->callerOwnedImage = 1;
    record->imageSize = imageSize;
    // The first walk only checks, so a bad tree is found while the files are still untouched. The
    // index is then scrambled back before the record is cleared.
    if (!whole && (!WalkTree(record, 0, false) || !WalkTree(record, 0, true))) {
        XorArchiveBytes(record->index, record->header.indexSize, 0, record->key);
        ClearArchiveRecord(record);
        return -1;
    }
    return 0;
}

int DecodeArchiveTree(ARCHIVE_RECORD* record, std::uint64_t directory)
{
    if (record->memoryImage == 0 || record->image == nullptr) {
        return -1;
    }
    // Archives below version 5 were decoded as a whole when they were opened or loaded, so nothing
    // is left to do.
    if (record->header.version < 5) {
        return 0;
    }
    // XOR is its own inverse, so running this over files that are already decoded scrambles them
    // again.
    return WalkTree(record, directory, false) && WalkTree(record, directory, true) ? 0 : -1;
}

int DecodeArchiveTreeV6(ARCHIVE_RECORD* record, std::uint64_t directory) { return DecodeArchiveTree(record, directory); }

int LoadArchiveWhole(ARCHIVE_RECORD* record, char const* path, char const* keyString, int async)
{
    if (record->file != 0 || record->image != nullptr || path == nullptr) {
        return -1;
    }
    STREAM_HANDLE const file = WinFileOpen(path, 0, 1, 0);
    if (file == 0) {
        return -1;
    }
    CopyStringN(record->path, path, ARCHIVE_PATH_MAX - 1);
    record->path[ARCHIVE_PATH_MAX - 1] = '\0';
    bool ok = ReadHead(record, file, keyString) == 0 && record->fileLength < ARCHIVE_SIZE_LIMIT;
    if (ok) {
        record->imageSize = record->fileLength;
        record->image = static_cast<unsigned char*>(OV_ALLOC(static_cast<int>(record->imageSize)));
        // The tree is checked against the file's length before the image is read, so later
        // decoding works with ranges already known to fit. Up to version 4 decoding doesn't follow
        // the tree and needs no walk.
        ok = record->image != nullptr && (record->header.version <= 4 || WalkTree(record, 0, false));
    }
    if (ok) {
        // ReadHead leaves the file behind the index, while the image has to begin with the first
        // byte of the archive.
        WinFileSeek(file, 0, STREAM_SEEK_SET);
        ok = WinFileRead(record->image, static_cast<std::size_t>(record->imageSize), 1, file) == 1;
    }
    if (!ok) {
        DropFileArchive(record, file);
        return -1;
    }
    // The handle goes into its own field and not into file, so the record counts as a memory
    // archive and FinishArchiveLoad closes it.
    record->wholeReadFile = file;
    record->wholeReadPending = 1;
    record->memoryImage = 1;
    record->callerOwnedImage = 0;
    // With async set the bytes may still be arriving when this returns. Lookups, GetArchiveImage
    // and ReleaseArchive wait for them on their own.
    if (async == 0) {
        WaitForWholeRead(record);
    }
    return 0;
}

int FinishArchiveLoad(ARCHIVE_RECORD* record)
{
    if (record->wholeReadPending == 0) {
        return 1;
    }
    // Returns 0 while the read is running, so a caller can poll without blocking.
    if (WinFileIdle(record->wholeReadFile) == 0) {
        return 0;
    }
    WinFileClose(record->wholeReadFile);
    record->wholeReadFile = 0;
    // Clearing the flag ensures that the decoding below runs once per load; a second pass would
    // scramble the image again.
    record->wholeReadPending = 0;
    if (record->header.version <= 4) {
        XorArchiveBytes(record->image, record->imageSize, 0, record->key);
    } else {
        // Only the files' bytes are decoded here. The header and index inside the image stay
        // scrambled, as lookups use the separate index copy.
        WalkTree(record, 0, true);
    }
    return 1;
}

void* GetArchiveImage(ARCHIVE_RECORD* record)
{
    // The pointer still belongs to the record or its caller and is no longer valid once an owned
    // image is released. An archive opened as a file has no image and gives null.
    WaitForWholeRead(record);
    return record->memoryImage != 0 ? record->image : nullptr;
}

// ---------------------------------------------------------------- searches

int SplitFileName(char const* path, ARCHIVE_RECORD const* record, char* name, char* directory)
{
    int const charset = record != nullptr ? record->charset : GetCharSet();
    std::size_t last = static_cast<std::size_t>(-1);
    std::size_t length = 0;
    while (path[length] != '\0') {
        if (IsDoubleByteLead(static_cast<unsigned char>(path[length]), charset) != 0 && path[length + 1] != '\0') {
            length += 2;
            continue;
        }
        if (IsSeparator(path[length]) || path[length] == ':') {
            last = length;
        }
        ++length;
    }
    // The separator belongs to neither part: "C:\A\B.TXT" splits into "C:\A" and "B.TXT". Without
    // a separator the whole path is the name and the directory is empty.
    std::size_t const nameStart = last == static_cast<std::size_t>(-1) ? 0 : last + 1;
    std::size_t const directoryLength = last == static_cast<std::size_t>(-1) ? 0 : last;
    if (name != nullptr) {
        // Longer parts are cut to fit, so both buffers must hold FILE_PATH_MAX bytes.
        std::size_t const n = std::min<std::size_t>(length - nameStart, FILE_PATH_MAX - 1);
        std::memcpy(name, path + nameStart, n);
        name[n] = '\0';
    }
    if (directory != nullptr) {
        std::size_t const n = std::min<std::size_t>(directoryLength, FILE_PATH_MAX - 1);
        std::memcpy(directory, path, n);
        directory[n] = '\0';
    }
    return 0;
}

// Returns 0 for a match and -1 otherwise. Case isn't folded here, so callers have to pass both
// texts in the same case.
int MatchWildcard(char const* name, char const* pattern, ARCHIVE_RECORD const* record)
{
    int const charset = record != nullptr ? record->charset : GetCharSet();
    auto const* n = reinterpret_cast<unsigned char const*>(name);
    auto const* p = reinterpret_cast<unsigned char const*>(pattern);
    for (;;) {
        if (*n == 0 && *p == 0) {
            return 0;
        }
        if (IsDoubleByteLead(*p, charset) != 0 && p[1] != 0) {
            // If the name has ended, its zero byte already differs from the lead byte, so the byte
            // behind the terminator isn't read.
            if (n[0] != p[0] || n[1] != p[1]) {
                return -1;
            }
            n += 2;
            p += 2;
        } else if (*p == '*') {
            // A run of stars acts like one, and a star at the end of the pattern accepts whatever
            // is left. "*.TXT" matches "A.TXT", but in "A.B.TXT" the star stops at the first dot
            // and B then fails against T.
            while (*p == '*') {
                ++p;
            }
            if (*p == 0) {
                return 0;
            }
            // No backtracking: the star stops at the first occurrence.
            while (*n != 0 && *n != *p) {
                ++n;
            }
            if (*n == 0) {
                return -1;
            }
            ++n;
            ++p;
        } else if (*p == '?') {
            if (*n == 0) {
                return -1;
            }
            ++n;
            ++p;
        } else {
            if (*n != *p) {
                return -1;
            }
            ++n;
            ++p;
        }
        // If only one side has ended there is no match, so "AB" fails against "ABC" right after
        // the B.
        if ((*p == 0) != (*n == 0)) {
            return -1;
        }
    }
}

int FillArchiveFindData(ARCHIVE_SEARCH* search, FIND_FILE_DATA* data)
{
    ARCHIVE_RECORD* record = search->archive;
    WaitForWholeRead(record);
    DirectoryScan scan(record, search->directory);
    if (!scan.valid) {
        return -1;
    }
    // The root lists only ".", other directories also "..", and these come before the real
    // entries. A subdirectory with 3 entries therefore has positions 0 to 4, and entry 0 is at
    // position 2.
    std::uint64_t const extra = scan.directory.parent == ARCHIVE_NONE ? 1 : 2;
    std::uint64_t const total = extra + scan.directory.count;
    char candidate[FILE_PATH_MAX];
    for (std::uint64_t i = search->index; i < total; ++i) {
        ARCHIVE_ENTRY entry{};
        bool special = i < extra;
        if (special) {
            std::strcpy(candidate, i == 0 ? "." : "..");
        } else {
            std::int64_t const offset = scan.OffsetOf(i - extra);
            if (offset < 0 || GetArchiveEntry(record, offset, &entry) != 0 ||
                !CopyName(record, entry.nameOffset, true, candidate, sizeof candidate)) {
                // Moving the index to the end makes a later call on this search fail too, instead
                // of meeting the same bad entry again.
                search->index = total;
                return -1;
            }
        }
        // The pattern is compared with the uppercase search name; the name as written is used only
        // for the result.
        if (MatchWildcard(candidate, search->pattern, record) != 0) {
            continue;
        }
        // The index stays on the match, so the caller has to advance it before asking for the next
        // one, or the same entry is returned again.
        search->index = i;
        if (data == nullptr) {
            return 0;
        }
        std::memset(data, 0, sizeof(FIND_FILE_DATA));
        if (special) {
            std::strcpy(data->name, candidate);
            data->isDirectory = 1;
            return 0;
        }
        CopyName(record, entry.nameOffset, false, data->name, sizeof data->name);
        data->isDirectory = (entry.attributes & ARCHIVE_ATTRIBUTE_DIRECTORY) != 0 ? 1 : 0;
        data->size = entry.dataSize;
        FileTimeToDateTime(&entry.creationTime, &data->creationTime);
        FileTimeToDateTime(&entry.lastWriteTime, &data->lastWriteTime);
        return 0;
    }
    search->index = total;
    return -1;
}

ARCHIVE_SEARCH* ArchiveFindFirst(ARCHIVE_RECORD* record, char const* pattern, FIND_FILE_DATA* data)
{
    WaitForWholeRead(record);
    // A pattern that fits as a whole also fits after splitting, so neither part is cut.
    if (pattern == nullptr || StringLength(pattern) >= FILE_PATH_MAX) {
        return nullptr;
    }
    auto* search = static_cast<ARCHIVE_SEARCH*>(OV_CALLOC(static_cast<int>(sizeof(ARCHIVE_SEARCH))));
    if (search == nullptr) {
        return nullptr;
    }
    // The search keeps a pointer to the record, so the archive must stay open for as long as the
    // search is used.
    search->archive = record;
    char directory[FILE_PATH_MAX];
    SplitFileName(pattern, record, search->pattern, directory);
    // Search names are stored in uppercase and MatchWildcard compares bytes exactly, so the
    // pattern has to be raised once here.
    UpperCaseString(search->pattern);
    UpperCaseString(directory);
    std::uint64_t const saved = record->currentDirectory;
    search->directory = saved;
    if (directory[0] != '\0') {
        // A failed walk leaves the archive's current directory as it was too.
        int const found = FindArchiveDir(record, directory, 0, nullptr);
        // The walk reports its target through the record's current directory. It is copied into
        // the search first, and then the old one is put back.
        search->directory = record->currentDirectory;
        record->currentDirectory = saved;
        if (found != 0) {
            OV_FREE(search);
            return nullptr;
        }
    }
    search->index = 0;
    // A search without a single match is freed here, so null stands for "nothing found" as well as
    // for a failure.
    if (FillArchiveFindData(search, data) != 0) {
        OV_FREE(search);
        return nullptr;
    }
    // Steps past the entry just delivered, so the next fill continues behind it.
    search->index += 1;
    return search;
}

}  // namespace ovkit
