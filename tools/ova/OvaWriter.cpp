// The OVA archive writer. Layout: header, the stored bytes of every file, then
// the index block (name table, file table, directory table). Directories are
// laid out breadth first, so the entries of each directory follow one another.
#include "OvaWriter.h"

#include <dirent.h>
#include <iconv.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "OvArchive_Key.h"

namespace ova {

namespace {

// Stores the low byte first over bytes that already exist, so the caller sizes the vector
// beforehand. Bits above the width are dropped, as in the two wider versions below.
void Put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint64_t value)
{
    out[at] = static_cast<std::uint8_t>(value);
    out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint64_t value)
{
    for (int i = 0; i < 4; ++i) {
        out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

void Put64(std::vector<std::uint8_t>& out, std::size_t at, std::uint64_t value)
{
    for (int i = 0; i < 8; ++i) {
        out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

bool IsLead(std::uint8_t c, bool shiftJis) { return shiftJis && ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)); }

// One row of the file table before it is written. nameOffset counts from the start of the index
// block and a file's dataOffset from the start of the stored bytes. entry points into the tree
// given to Build, which has to stay unchanged meanwhile.
struct FlatFile {
    Entry const* entry;
    std::uint64_t nameOffset = 0;
    std::uint64_t dataOffset = 0;  // directories: their directory entry's offset
    // All ones marks data that is not compressed; directories and empty files keep this value too.
    std::uint64_t compressedSize = ~std::uint64_t{0};
};

// parent indexes the directory list, ownFile and first index the file list; Build turns them into
// byte offsets when it writes the table. The root has -1 for parent and ownFile.
struct FlatDirectory {
    Entry const* entry;
    std::int64_t parent;
    std::int64_t ownFile;
    std::uint64_t first = 0;
};

// The top byte is made unsigned before the shift, because 0x80 or more would otherwise reach the
// sign bit of an int.
std::uint32_t Read32(std::uint8_t const* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24); }

}  // namespace

std::vector<std::uint8_t> CompressLZ(std::uint8_t const* data, std::size_t size)
{
    std::size_t counts[256] = {};
    for (std::size_t i = 0; i < size; ++i) {
        ++counts[data[i]];
    }
    // The rarest byte becomes the escape, since a literal equal to it takes two bytes. On a tie
    // the lowest value wins, so input without a zero byte gets escape 0.
    std::uint8_t const escape = static_cast<std::uint8_t>(std::min_element(counts, counts + 256) - counts);
    std::vector<std::uint8_t> out(9);
    out.reserve(size + size / 8 + 16);
    constexpr std::size_t hashBits = 16;
    // The length field counts from 4 and has 13 bits, five in the code byte and eight in an extra
    // byte: 31 + 255 * 32 = 8191.
    constexpr std::size_t maxLength = 8191 + 4;
    constexpr std::size_t maxDistance = 0x1000000;
    // head holds the latest position for a hash, and previous links a position to the one before
    // it with the same hash; -1 ends a chain.
    std::vector<std::int64_t> head(std::size_t{1} << hashBits, -1);
    std::vector<std::int64_t> previous(size, -1);
    auto hash = [&](std::size_t i) { return (Read32(data + i) * 2654435761u) >> (32 - hashBits); };
    auto insert = [&](std::size_t i) {
        // The hash reads four bytes, so the last three positions stay out of the chains.
        if (i + 4 <= size) {
            std::uint32_t const h = hash(i);
            previous[i] = head[h];
            head[h] = static_cast<std::int64_t>(i);
        }
    };
    std::size_t i = 0;
    while (i < size) {
        std::size_t bestLength = 0;
        std::size_t bestDistance = 0;
        if (i + 4 <= size) {
            std::int64_t candidate = head[hash(i)];
            std::size_t const limit = std::min(maxLength, size - i);
            // Chains run from newest to oldest, so distances grow and the first one that is too
            // far ends the search. The limit of 24 candidates bounds the time spent on repetitive
            // input.
            for (int depth = 0; candidate >= 0 && depth < 24; ++depth) {
                std::size_t const distance = i - static_cast<std::size_t>(candidate);
                if (distance > maxDistance) {
                    break;
                }
                std::size_t length = 0;
                // A match may run past i into bytes it produces itself: after one 'a', a run of
                // 'a' matches at distance 1. A decoder therefore has to copy byte by byte.
                while (length < limit && data[candidate + length] == data[i + length]) {
                    ++length;
                }
                // A tie keeps the nearer candidate, whose distance may need fewer bytes.
                if (length > bestLength) {
                    bestLength = length;
                    bestDistance = distance;
                    if (length == limit) {
                        break;
                    }
                }
                candidate = previous[candidate];
            }
        }
        // Without a match this wraps around, as does bestLength - 4 below; the length test then
        // rejects the result.
        std::size_t const d = bestDistance - 1;
        std::size_t const form = d < 0x100 ? 0 : d < 0x10000 ? 1 : 2;
        // Counts escape and code, an optional length byte and one to three distance bytes. Length
        // 4 at distance 256 costs 3 and is taken; at distance 257 it costs 4 and gains nothing.
        std::size_t const cost = 2 + (bestLength - 4 > 31 ? 1 : 0) + form + 1;
        if (bestLength >= 4 && cost < bestLength) {
            std::size_t const field = bestLength - 4;
            // Length 40 at distance 300 gives field 36, whose low five bits are 4: 4 << 3 | 4 | 1
            // = 37. Length byte 1 and distance bytes 0x2B 0x01 (299) follow.
            unsigned const c = static_cast<unsigned>(((field & 31) << 3) | (field > 31 ? 4 : 0) | form);
            out.push_back(escape);
            // The escape followed by itself means a literal, so codes from the escape value up
            // move by one to skip it. The largest code is 254, so the result still fits a byte.
            out.push_back(static_cast<std::uint8_t>(c >= escape ? c + 1 : c));
            if (field > 31) {
                out.push_back(static_cast<std::uint8_t>(field >> 5));
            }
            for (std::size_t b = 0; b <= form; ++b) {
                out.push_back(static_cast<std::uint8_t>(d >> (8 * b)));
            }
            // Positions inside the match join the chains too, so a later match can begin in the
            // middle of it.
            for (std::size_t k = 0; k < bestLength; ++k) {
                insert(i + k);
            }
            i += bestLength;
            continue;
        }
        out.push_back(data[i]);
        if (data[i] == escape) {
            out.push_back(escape);
        }
        insert(i);
        ++i;
    }
    Put32(out, 0, size);
    // The block size includes the nine header bytes, and is known only once the body is complete.
    Put32(out, 4, out.size());
    out[8] = escape;
    return out;
}

// Flattens the tree, then fills names, stored bytes and tables in turn, since the tables need the
// offsets the earlier passes collect. Index faults change the written fields and not the FlatFile
// records, so scrambling still finds the real bytes.
std::vector<std::uint8_t> Build(Entry const& root, Options const& options)
{
    int const version = std::clamp(options.version, 0, 6);
    bool const v6 = version >= 6;
    bool const shiftJis = version >= 4 && options.codePage == 932;
    bool const canCompress = options.compress && version >= 2;
    // Version 2 adds the compressed size to a file entry, version 4 the code page to the header,
    // and version 6 widens the table fields to 64 bits.
    std::size_t const entrySize = v6 ? 64 : version >= 2 ? 44 : 40;
    std::size_t const dirSize = v6 ? 32 : 16;
    std::size_t const headerSize = v6 ? 48 : version >= 4 ? 28 : 24;
    std::uint64_t const none = v6 ? ~std::uint64_t{0} : 0xFFFFFFFFu;

    // Breadth first: each directory's entries are contiguous in the file table.
    std::vector<FlatDirectory> dirs{{&root, -1, -1}};
    std::vector<FlatFile> files;
    // The list grows while it is walked, which is why it is indexed and not iterated. The children
    // belong to the tree, so a reallocation here does not move them.
    for (std::size_t d = 0; d < dirs.size(); ++d) {
        dirs[d].first = files.size();
        for (Entry const& child : dirs[d].entry->children) {
            FlatFile file{&child};
            if (child.directory) {
                // Both list sizes are read before the pushes, when they equal the indexes the new
                // rows will get. In version 6 the first subdirectory gets offset 1 * 32.
                file.dataOffset = dirs.size() * dirSize;
                dirs.push_back({&child, static_cast<std::int64_t>(d), static_cast<std::int64_t>(files.size())});
            }
            files.push_back(file);
        }
    }

    // Name table.
    std::vector<std::uint8_t> index;
    // A record is a unit count, a byte sum, the upper-case search name and the name as given.
    // "ab.txt" gives 2 units and sum 433, and its 4 + 8 + 7 = 19 bytes are padded to 20.
    for (FlatFile& file : files) {
        std::string const& name = file.entry->name;
        std::vector<std::uint8_t> search;
        unsigned sum = 0;
        for (std::size_t k = 0; k < name.size(); ++k) {
            auto c = static_cast<std::uint8_t>(name[k]);
            // A two-byte character is copied whole, because its second byte may lie between 'a'
            // and 'z' without being a letter. A lead byte at the end of the name is handled as a
            // single byte.
            if (IsLead(c, shiftJis) && k + 1 < name.size()) {
                auto const second = static_cast<std::uint8_t>(name[k + 1]);
                search.push_back(c);
                search.push_back(second);
                sum += c + second;
                ++k;
                continue;
            }
            if (c >= 'a' && c <= 'z') {
                c = static_cast<std::uint8_t>(c - 'a' + 'A');
            }
            search.push_back(c);
            sum += c;
        }
        // Rounds up with room for at least one zero: 3 bytes make 1 unit, 4 bytes make 2.
        std::size_t const units = (search.size() + 4) / 4;
        search.resize(units * 4, 0);
        file.nameOffset = index.size();
        std::size_t const at = index.size();
        index.resize(at + 4);
        Put16(index, at, units);
        Put16(index, at + 2, sum & 0xFFFF);
        index.insert(index.end(), search.begin(), search.end());
        index.insert(index.end(), name.begin(), name.end());
        index.push_back(0);
        while (index.size() % 4 != 0) {
            index.push_back(0);
        }
    }

    // Stored bytes, each file starting on the chosen alignment in the archive.
    std::uint64_t const alignment = options.alignment == 0 ? 1 : options.alignment;
    std::uint64_t const dataStart = (headerSize + alignment - 1) / alignment * alignment;
    std::vector<std::uint8_t> data;
    bool firstCompressed = true;
    std::int64_t mismatchAt = -1;
    for (FlatFile& file : files) {
        Entry const& entry = *file.entry;
        if (entry.directory) {
            continue;
        }
        if (!entry.data.empty()) {
            // It is the position in the archive that is rounded, not the one in data: with
            // dataStart 48, alignment 16 and 10 bytes stored, 58 becomes 64 and data grows to 16.
            data.resize((dataStart + data.size() + alignment - 1) / alignment * alignment - dataStart, 0);
        }
        file.dataOffset = data.size();
        if (entry.data.empty()) {
            continue;
        }
        if (canCompress) {
            std::vector<std::uint8_t> block = CompressLZ(entry.data.data(), entry.data.size());
            if (firstCompressed && options.faults.badLzReference) {
                // A back-reference of distance 201 before any output.
                std::uint8_t const e = block[8];
                // Code 0 means length 4 with a one-byte distance; with escape 0 it moves to 1, by
                // the same rule as in CompressLZ.
                std::uint8_t const code = 0 >= e ? 1 : 0;
                block.insert(block.begin() + 9, {e, code, 200});
                Put32(block, 4, block.size());
            }
            if (firstCompressed && options.faults.lzSizeMismatch) {
                mismatchAt = static_cast<std::int64_t>(data.size());
            }
            firstCompressed = false;
            file.compressedSize = block.size();
            data.insert(data.end(), block.begin(), block.end());
        } else {
            data.insert(data.end(), entry.data.begin(), entry.data.end());
        }
    }
    // Raises the decoded size in the block's own header by one while the file table keeps the true
    // size. Without a compressed file there is nothing to change.
    if (mismatchAt >= 0) {
        Put32(data, static_cast<std::size_t>(mismatchAt), Read32(data.data() + mismatchAt) + 1);
    }

    // File and directory tables.
    std::size_t const fileTable = index.size();
    index.resize(fileTable + files.size() * entrySize, 0);
    std::size_t const dirTable = index.size();
    index.resize(dirTable + dirs.size() * dirSize, 0);
    for (std::size_t k = 0; k < files.size(); ++k) {
        FlatFile const& file = files[k];
        Entry const& entry = *file.entry;
        std::size_t const at = fileTable + k * entrySize;
        std::uint64_t const attributes = entry.directory ? 0x10 : 0x20;
        std::uint64_t const dataSize = entry.directory ? 0 : entry.data.size();
        if (v6) {
            Put64(index, at, file.nameOffset);
            Put64(index, at + 8, attributes);
            Put64(index, at + 16, entry.creationTime);
            Put64(index, at + 24, entry.lastWriteTime);
            // Entry holds two times, so the third slot repeats the last write time.
            Put64(index, at + 32, entry.lastWriteTime);
            Put64(index, at + 40, file.dataOffset);
            Put64(index, at + 48, dataSize);
            Put64(index, at + 56, file.compressedSize);
        } else {
            Put32(index, at, file.nameOffset);
            Put32(index, at + 4, attributes);
            Put64(index, at + 8, entry.creationTime);
            Put64(index, at + 16, entry.lastWriteTime);
            Put64(index, at + 24, entry.lastWriteTime);
            Put32(index, at + 32, file.dataOffset);
            Put32(index, at + 36, dataSize);
            if (version >= 2) {
                Put32(index, at + 40, file.compressedSize == ~std::uint64_t{0} ? none : file.compressedSize);
            }
        }
    }
    for (std::size_t d = 0; d < dirs.size(); ++d) {
        FlatDirectory const& dir = dirs[d];
        std::size_t const at = dirTable + d * dirSize;
        // Indexes become byte offsets into the tables: in version 6 file 1 is at 64 and directory
        // 1 at 32.
        std::uint64_t const self = dir.ownFile < 0 ? none : static_cast<std::uint64_t>(dir.ownFile) * entrySize;
        std::uint64_t const parent = dir.parent < 0 ? none : static_cast<std::uint64_t>(dir.parent) * dirSize;
        std::uint64_t const first = dir.first * entrySize;
        std::uint64_t const count = dir.entry->children.size();
        if (v6) {
            Put64(index, at, self);
            Put64(index, at + 8, parent);
            Put64(index, at + 16, count);
            Put64(index, at + 24, first);
        } else {
            Put32(index, at, self);
            Put32(index, at + 4, parent);
            Put32(index, at + 8, count);
            Put32(index, at + 12, first);
        }
    }

    // Faults on the plain index.
    auto firstFile = [&](bool wantDirectory, bool nonEmpty) -> std::int64_t {
        for (std::size_t k = 0; k < files.size(); ++k) {
            Entry const& entry = *files[k].entry;
            if (entry.directory == wantDirectory && (!nonEmpty || !entry.data.empty())) {
                return static_cast<std::int64_t>(fileTable + k * entrySize);
            }
        }
        return -1;
    };
    // These two offsets have to match the field positions written in the file table loop above.
    std::size_t const dataOffsetField = v6 ? 40 : 32;
    std::size_t const dataSizeField = v6 ? 48 : 36;
    auto putField = [&](std::size_t at, std::uint64_t value) { v6 ? Put64(index, at, value) : Put32(index, at, value); };
    if (options.faults.dataOffsetOutOfRange) {
        if (std::int64_t at = firstFile(false, true); at >= 0) {
            putField(static_cast<std::size_t>(at) + dataOffsetField, 0x7FFFFF00u);
        }
    }
    if (options.faults.inflatedSize) {
        if (std::int64_t at = firstFile(false, true); at >= 0) {
            putField(static_cast<std::size_t>(at) + dataSizeField, 0x7FFF0000u);
        }
    }
    if (options.faults.hugeSize) {
        if (std::int64_t at = firstFile(false, false); at >= 0) {
            // Applied after inflatedSize, so this value wins when both hit the same file.
            putField(static_cast<std::size_t>(at) + dataSizeField, v6 ? (std::uint64_t{1} << 40) : 0x80000000u);
        }
    }
    if (options.faults.cyclicDirectory) {
        if (std::int64_t at = firstFile(true, false); at >= 0) {
            // Offset 0 in the directory table is the root's row.
            putField(static_cast<std::size_t>(at) + dataOffsetField, 0);
        }
    }

    // Header.
    std::vector<std::uint8_t> out(headerSize, 0);
    out[0] = 'O';
    out[1] = 'V';
    Put16(out, 2, static_cast<std::uint64_t>(version));
    
    std::uint64_t const indexStart = dataStart + data.size();
    // The index block ends the archive, so the enlarged size reaches data.size() + 64 bytes past
    // the end.
    Put32(out, 4, options.faults.indexOutOfRange ? index.size() + data.size() + 64 : index.size());
    if (v6) {
        Put64(out, 8, dataStart);
        Put64(out, 16, indexStart);
        Put64(out, 24, fileTable);
        Put64(out, 32, dirTable);
        Put64(out, 40, options.codePage);
    } else {
        Put32(out, 8, dataStart);
        Put32(out, 12, indexStart);
        Put32(out, 16, fileTable);
        Put32(out, 20, dirTable);
        if (version >= 4) {
            Put32(out, 24, options.codePage);
        }
    }

    // Scrambling.
    std::uint8_t key[ovkit::archivekey::KEY_SIZE];
    if (options.useKey) {
        ovkit::archivekey::Make(options.hasKeyString ? options.keyString.c_str() : nullptr, key);
    } else {
        ovkit::archivekey::Fallback(key);
    }
    // Header, index and files are scrambled separately here, after the index faults and before
    // assembly, so the padding between files stays zero.
    if (version >= 5) {
        ovkit::archivekey::Xor(out.data(), out.size(), 0, key);
        ovkit::archivekey::Xor(index.data(), index.size(), 0, key);
        for (FlatFile const& file : files) {
            Entry const& entry = *file.entry;
            if (entry.directory || entry.data.empty()) {
                continue;
            }
            std::uint64_t const stored = file.compressedSize != ~std::uint64_t{0} ? file.compressedSize : entry.data.size();
            ovkit::archivekey::Xor(data.data() + file.dataOffset, stored, entry.data.size(), key);
        }
    }
    out.resize(dataStart, 0);
    out.insert(out.end(), data.begin(), data.end());
    out.insert(out.end(), index.begin(), index.end());
    // Up to version 4 one call covers the assembled archive, padding included.
    if (version <= 4) {
        ovkit::archivekey::Xor(out.data(), out.size(), 0, key);
    }
    // Cutting last leaves the remaining bytes as they are in the whole archive.
    if (options.faults.truncateTo != 0 && options.faults.truncateTo < out.size()) {
        out.resize(options.faults.truncateTo);
    }
    return out;
}

namespace {

// When the converter is unavailable or one character cannot be converted, the whole name comes
// back unchanged in UTF-8.
std::string Utf8ToCp932(std::string const& text)
{
    iconv_t converter = iconv_open("CP932", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return text;
    }
    std::string out(text.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* to = out.data();
    std::size_t outLeft = out.size();
    std::size_t const result = iconv(converter, &in, &inLeft, &to, &outLeft);
    iconv_close(converter);
    if (result == static_cast<std::size_t>(-1)) {
        return text;
    }
    // iconv lowers outLeft as it writes, so the difference is the number of bytes produced.
    out.resize(out.size() - outLeft);
    return out;
}

// Counts 100 ns steps from 1601; the constant is 1970 on that scale. One second and 500 ns add
// 10000005. Times before 1970 wrap in the casts and come out right after the addition.
std::uint64_t FileTimeOf(struct timespec const& time)
{
    return static_cast<std::uint64_t>(time.tv_sec) * 10000000u + static_cast<std::uint64_t>(time.tv_nsec) / 100 +
           116444736000000000ull;
}

}  // namespace

// Appends to root->children and calls itself for subfolders. One unreadable item fails the whole
// call, and the children read so far stay in root.
bool ReadFolder(std::string const& hostPath, Entry* root)
{
    DIR* dir = opendir(hostPath.c_str());
    if (dir == nullptr) {
        return false;
    }
    std::vector<std::string> names;
    while (dirent* item = readdir(dir)) {
        std::string const name = item->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    closedir(dir);
    // readdir gives no fixed order; sorting by the bytes of the host names makes the entry order
    // repeatable.
    std::sort(names.begin(), names.end());
    for (std::string const& name : names) {
        std::string const path = hostPath + "/" + name;
        struct stat info{};
        if (stat(path.c_str(), &info) != 0) {
            return false;
        }
        Entry child;
        child.name = Utf8ToCp932(name);
        // The modification time serves for both fields.
        child.creationTime = FileTimeOf(info.st_mtim);
        child.lastWriteTime = FileTimeOf(info.st_mtim);
        if (S_ISDIR(info.st_mode)) {
            child.directory = true;
            if (!ReadFolder(path, &child)) {
                return false;
            }
        } else {
            FILE* file = std::fopen(path.c_str(), "rb");
            if (file == nullptr) {
                return false;
            }
            child.data.resize(static_cast<std::size_t>(info.st_size));
            std::size_t const got = child.data.empty() ? 0 : std::fread(child.data.data(), 1, child.data.size(), file);
            std::fclose(file);
            // A file that became shorter after stat counts as a failure.
            if (got != child.data.size()) {
                return false;
            }
        }
        root->children.push_back(std::move(child));
    }
    return true;
}

bool WriteFile(std::string const& hostPath, std::vector<std::uint8_t> const& bytes)
{
    FILE* file = std::fopen(hostPath.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Buffered bytes may reach the disk only at fclose, so its result counts too. It stands first
    // in the condition so that the file is closed even after a failed write.
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

}  // namespace ova
