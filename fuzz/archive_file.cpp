// An archive file from outside on the road the program takes: with archives
// in use, the file "pack.dat" stands for the folder "pack" beside it, and
// its files are searched, read in pieces (also asynchronously), seeked and
// read by lines through the stream functions and file-read handles, which
// stream the archive from the file. Afterwards no stream is open, no archive
// is cached once let go, and every block is given back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "EngineFuzz.h"
#include "OvArchive_.h"
#include "OvFile.h"
#include "OvHandle.h"
#include "OvMemory.h"
#include "OvString.h"
#include "Ovkit.h"

using namespace ovkit;

namespace {

void ReadAll(char const* path, int async)
{
    STREAM_HANDLE const stream = StreamOpen(path, 0, 1, async);
    if (stream == 0) {
        return;
    }
    while (StreamIdleCheck(stream) == 0) {
        SleepMs(0);
    }
    unsigned char buffer[1500];
    for (int guard = 0; guard < 64 && StreamRead(buffer, 1, sizeof buffer, stream) != 0; ++guard) {
    }
    StreamSeek(stream, -9, STREAM_SEEK_END);
    StreamRead(buffer, 4, 2, stream);
    StreamSeek(stream, 3, STREAM_SEEK_SET);
    StreamRead(buffer, 1, 700, stream);
    StreamTell(stream);
    StreamEof(stream);
    StreamClose(stream);
}

void ReadLines(char const* path)
{
    RESOURCE_HANDLE const file = OpenFileHandle(path, 0);
    if (file == -1) {
        return;
    }
    char line[128];
    for (int guard = 0; guard < 256 && ReadFileHandleLine(line, sizeof line, file) != -1; ++guard) {
    }
    CloseResourceHandle(file);
}

void Walk(char const* folder, int depth)
{
    char pattern[FILE_PATH_MAX];
    if (std::strlen(folder) + 3 >= sizeof pattern) {
        return;
    }
    std::strcpy(pattern, folder);
    std::strcat(pattern, "\\*");
    FIND_FILE_DATA data;
    FIND_HANDLE const search = StreamFindFirst(pattern, &data);
    if (search == static_cast<FIND_HANDLE>(-1)) {
        return;
    }
    int guard = 0;
    do {
        if (std::strcmp(data.name, ".") == 0 || std::strcmp(data.name, "..") == 0) {
            continue;
        }
        char path[FILE_PATH_MAX];
        if (std::strlen(folder) + std::strlen(data.name) + 2 >= sizeof path) {
            continue;
        }
        std::strcpy(path, folder);
        std::strcat(path, "\\");
        std::strcat(path, data.name);
        if (data.isDirectory != 0) {
            if (depth < 4) {
                Walk(path, depth + 1);
            }
        } else {
            ReadAll(path, guard & 1);
        }
    } while (++guard < 32 && StreamFindNext(search, &data) == 0);
    StreamFindClose(search);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetCharSet(CHARSET_SHIFTJIS);
    StartArchiveSystem();
    InitializeFileHandles();
    StoreArchiveExtension("dat");
    SetUseArchive(1);
    fuzzengine::MakeScratchFolder("archive-file");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (!fuzzengine::WriteFile("pack.dat", data, size)) {
        std::abort();
    }
    static std::string const pack = fuzzengine::ScratchPath("pack");
    int const blocks = GetTrackedBlockCount();
    Walk(pack.c_str(), 0);
    ReadAll((pack + "\\CG\\TITLE.PNG").c_str(), 1);
    ReadLines((pack + "\\README.TXT").c_str());
    GetFileSizeByName((pack + "\\cg\\sub\\deep.dat").c_str());
    // The next input rewrites the file: the archive read from it must go.
    CloseUnusedArchives();
    if (GetOpenStreamCount() != 0 || GetCachedArchiveCount() != 0 || GetTrackedBlockCount() != blocks) {
        std::abort();
    }
    return 0;
}
