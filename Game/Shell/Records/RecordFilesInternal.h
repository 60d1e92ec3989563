// What the record writer shares with its test side: where a record's bytes go.
#pragma once

#include <cstddef>
#include <cstdio>

namespace GadgetFileBase {

// Puts size bytes into the open temporary; false with errno set when they do
// not all go in. The writer stops at the first put that fails.
using PutBytes = bool (*)(std::FILE* file, void const* data, std::size_t size);
// The file's own writes.
bool PutIntoFile(std::FILE* file, void const* data, std::size_t size);
// What the writer puts its bytes with: the file's own writes, unless a test
// has put a failing disk in their place (RecordFilesTestSide.cpp).
extern PutBytes putBytes;

}  // namespace GadgetFileBase
