// Writes OVA archives (versions 0 to 6) from a tree of entries or a folder:
// stored or LZ-compressed files, scrambled with the engine's key, and, for
// tests, knobs that break an archive in chosen ways.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ova {

struct Entry {
    std::string name;  // code page 932 bytes
    bool directory = false;
    std::vector<std::uint8_t> data;
    std::vector<Entry> children;
    std::uint64_t creationTime = 0;  // FILETIME values
    std::uint64_t lastWriteTime = 0;
};

// Ways to break an archive; each touches the first entry it can.
struct Faults {
    std::size_t truncateTo = 0;       // cut the archive to this many bytes (0: whole)
    bool dataOffsetOutOfRange = false;  // a file's stored bytes lie past the end
    bool hugeSize = false;            // a file claims 2^31 bytes or more
    bool cyclicDirectory = false;     // a subdirectory leads back to the root
    bool badLzReference = false;      // an LZ block refers before its output's start
    bool indexOutOfRange = false;     // the index block reaches past the end
    bool lzSizeMismatch = false;      // a block's decoded size differs from its entry
    bool inflatedSize = false;        // a file claims far more bytes than its stored block can give
};

struct Options {
    int version = 6;
    bool useKey = true;        // false: stored under the format's fallback key
    bool hasKeyString = true;  // false: the key made without a key string
    std::string keyString;
    bool compress = false;     // LZ-compress every non-empty file (versions 2 and up)
    std::uint32_t codePage = 932;
    // Each file's stored bytes start on a multiple of this in the archive
    // (4096: page-aligned reads); 1 packs them tight.
    std::uint32_t alignment = 1;
    Faults faults;
};

std::vector<std::uint8_t> Build(Entry const& root, Options const& options);

// An LZ block of the format: decoded size, block size, escape byte, body.
std::vector<std::uint8_t> CompressLZ(std::uint8_t const* data, std::size_t size);

// A folder on disk as an entry tree; names are converted from UTF-8 to code page 932.
// Returns false when the folder cannot be read.
bool ReadFolder(std::string const& hostPath, Entry* root);

bool WriteFile(std::string const& hostPath, std::vector<std::uint8_t> const& bytes);

}  // namespace ova
