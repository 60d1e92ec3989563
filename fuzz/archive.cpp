// Archive images from outside: open in place, look files up, read and search
// them, release; the caller's bytes must come back unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "OvArchive_.h"
#include "OvMemory.h"

using namespace ovkit;

namespace {

void ReadAll(ARCHIVE_RECORD* archive, char const* path)
{
    ARCHIVE_FILE_RECORD file;
    if (OpenArchivedFile(&file, archive, path, 0) != 0) {
        return;
    }
    unsigned char buffer[4096];
    // The bytes read are thrown away; the loop is there to drive the reader until a call returns
    // 0.
    while (ArchivedFileRead(&file, buffer, sizeof buffer) != 0) {
    }
    // The target counts back from the end: a 10-byte file is read again from byte 3, while one
    // shorter than 7 bytes gets a target before its start.
    ArchivedFileSeek(&file, -7, STREAM_SEEK_END);
    ArchivedFileRead(&file, buffer, 3);
    ArchivedFileClose(&file);
}

void Walk(ARCHIVE_RECORD* archive, char const* pattern, int depth)
{
    FIND_FILE_DATA data;
    ARCHIVE_SEARCH* search = ArchiveFindFirst(archive, pattern, &data);
    if (search == nullptr) {
        return;
    }
    int guard = 0;
    do {
        if (std::strcmp(data.name, ".") == 0 || std::strcmp(data.name, "..") == 0) {
            continue;
        }
        char path[FILE_PATH_MAX * 2];
        // For "CG\*" this is 3, so "CG\" stays and the name replaces the star; at the root "*"
        // gives 0.
        std::size_t const prefix = std::strlen(pattern) - 1;  // pattern ends with "*"
        // The 3 covers the "\*" appended to a folder and the final zero.
        if (prefix + std::strlen(data.name) + 3 >= FILE_PATH_MAX) {
            continue;
        }
        std::memcpy(path, pattern, prefix);
        std::strcpy(path + prefix, data.name);
        // Recursion stops at depth 4; a folder found there goes to ReadAll as if it were a file.
        if (data.isDirectory != 0 && depth < 4) {
            std::strcat(path, "\\*");
            Walk(archive, path, depth + 1);
        } else {
            ReadAll(archive, path);
        }
        ++search->index;
    } while (++guard < 64 && FillArchiveFindData(search, &data) == 0);
    OV_FREE(search);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    DecodeArchiveLZBounded(data, size, nullptr, 0);
    std::vector<std::uint8_t> output(1 << 16);
    DecodeArchiveLZBounded(data, size, output.data(), output.size());

    // The archive is opened in place, so it works on a copy and the const input stays as the
    // reference for the comparison below.
    std::vector<std::uint8_t> image(data, data + size);
    ARCHIVE_RECORD record{};
    if (OpenArchiveFromMemory(&record, image.data(), image.size(), "fuzz") == 0) {
        Walk(&record, "*", 0);
        ReadAll(&record, "CG\\TITLE.PNG");
        FindArchiveDir(&record, "..", 1, nullptr);
        std::uint32_t position = 0;
        std::uint32_t length = 0;
        GetArchiveFileRange(&record, "README.TXT", &position, &length);
        ReleaseArchive(&record);
    }
    // Runs after ReleaseArchive and also when the open was refused; empty input is skipped because
    // memcmp must not get null pointers.
    if (size != 0 && std::memcmp(image.data(), data, size) != 0) {
        std::abort();  // the caller's image was not given back
    }
    return 0;
}
