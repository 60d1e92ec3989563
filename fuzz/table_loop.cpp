// The table reading loop over any bytes as a table file: it ends, every row it
// gives names an id in range, and no field is longer than a line.
#include <cstdint>
#include <cstdlib>

#include "OvFile.h"
#include "OvHandle.h"
#include "OvString.h"
#include "TableReader.h"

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
    static STREAM_FUNCTION_TABLE const table = MemoryTable();
    SetStreamFunctions(&table);
    SetCharSet(CHARSET_SHIFTJIS);
    Input = data;
    InputSize = size;
    std::size_t rows = 0;
    int const accepted = readTable("data\\event\\t.txt", 0, 999, [&](TableRow const& row) {
        if (row.id < 0 || row.id > 999 || row.fields.empty() || ++rows > size) {
            std::abort();
        }
        for (auto const& field : row.fields) {
            if (field.size() >= TableFile::LineBufferSize) {
                std::abort();
            }
        }
        return (row.id & 1) == 0;
    });
    if (accepted < 0 || static_cast<std::size_t>(accepted) > rows) {
        std::abort();
    }
    return 0;
}
