// What the record writer leaves to the link: where a record's bytes go. The
// program takes the file's own writes (RecordFilesPut.cpp, an object of its
// own in vun2sim); tests and benchmarks link the test side's put
// (RecordFilesTestSide.cpp) among their objects, so the archive's is never
// taken, and nothing in the program can be switched.
#pragma once

#include <cstddef>
#include <cstdio>

namespace GadgetFileBase {

// Puts size bytes into the open temporary; false with errno set when they do
// not all go in. The writer stops at the first put that fails.
bool PutRecordBytes(std::FILE* file, void const* data, std::size_t size);

// The file's own writes.
inline bool PutIntoFile(std::FILE* file, void const* data, std::size_t size)
{
    return std::fwrite(data, 1, size, file) == size;
}

}  // namespace GadgetFileBase
