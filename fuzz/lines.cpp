// The line reader over outside text: any bytes, any buffer size; every call
// must end in a bounded number of steps and stay inside its buffer.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "OvFile.h"
#include "OvHandle.h"
#include "OvString.h"

using namespace ovkit;

namespace {

std::uint8_t const* Input = nullptr;
std::size_t InputSize = 0;

// A stream table that serves the fuzz input as the only file.
STREAM_FUNCTION_TABLE MemoryTable()
{
    STREAM_FUNCTION_TABLE table = *GetStreamFunctionTable();
    table.open = [](char const*, int, int, int) { return reinterpret_cast<STREAM_HANDLE>(CreateMemoryStream(Input, InputSize)); };
    table.close = [](STREAM_HANDLE s) { return GetMemoryStreamOps()->close(reinterpret_cast<void*>(s)); };
    table.tell = [](STREAM_HANDLE s) { return GetMemoryStreamOps()->tell(reinterpret_cast<void*>(s)); };
    table.seek = [](STREAM_HANDLE s, std::int64_t o, int w) { return GetMemoryStreamOps()->seek(reinterpret_cast<void*>(s), o, w); };
    table.read = [](void* b, std::size_t e, std::size_t c, STREAM_HANDLE s) {
        return GetMemoryStreamOps()->read(b, e, c, reinterpret_cast<void*>(s));
    };
    table.eof = [](STREAM_HANDLE s) { return GetMemoryStreamOps()->eof(reinterpret_cast<void*>(s)) != 0 ? -1 : 0; };
    table.idleCheck = [](STREAM_HANDLE) { return 1; };
    return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size < 2) {
        return 0;
    }
    static STREAM_FUNCTION_TABLE const table = MemoryTable();
    SetStreamFunctions(&table);
    SetCharSet(data[0] & 1 ? CHARSET_SHIFTJIS : CHARSET_NONE);
    int const lineSize = 2 + data[1] % 64;
    Input = data + 2;
    InputSize = size - 2;
    RESOURCE_HANDLE const handle = OpenFileHandle("table.txt", 0);
    if (handle <= 0) {
        std::abort();
    }
    std::vector<char> buffer(static_cast<std::size_t>(lineSize));
    std::size_t steps = 0;
    while (IsFileHandleAtEnd(handle) == 0) {
        if (ReadFileHandleLine(buffer.data(), lineSize, handle) < 0 || ++steps > InputSize + 1) {
            std::abort();  // stuck before the end
        }
    }
    CloseResourceHandle(handle);
    return 0;
}
