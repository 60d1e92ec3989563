// The line reader over outside text: any bytes, any buffer size; every call
// must end in a bounded number of steps and stay inside its buffer.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "MemoryFile.h"
#include "OvFile.h"
#include "OvHandle.h"
#include "OvString.h"

using namespace ovkit;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size < 2) {
        return 0;
    }
    fuzzfile::Serve(data + 2, size - 2);
    SetCharSet(data[0] & 1 ? CHARSET_SHIFTJIS : CHARSET_NONE);
    int const lineSize = 2 + data[1] % 64;
    RESOURCE_HANDLE const handle = OpenFileHandle("table.txt", 0);
    if (handle <= 0) {
        std::abort();
    }
    std::vector<char> buffer(static_cast<std::size_t>(lineSize));
    std::size_t steps = 0;
    while (IsFileHandleAtEnd(handle) == 0) {
        if (ReadFileHandleLine(buffer.data(), lineSize, handle) < 0 || ++steps > size - 1) {
            std::abort();  // stuck before the end
        }
    }
    CloseResourceHandle(handle);
    return 0;
}
