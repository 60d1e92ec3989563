// A stream table that serves the fuzz input as the only file, so that the
// engine's file-read handles read it whatever path they are given.
#pragma once

#include <cstddef>
#include <cstdint>

#include "OvFile.h"

namespace fuzzfile {

inline std::uint8_t const* Input = nullptr;
inline std::size_t InputSize = 0;

inline ovkit::STREAM_FUNCTION_TABLE MemoryTable()
{
    using namespace ovkit;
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

// Serves data as the file from now on.
inline void Serve(std::uint8_t const* data, std::size_t size)
{
    static ovkit::STREAM_FUNCTION_TABLE const table = MemoryTable();
    ovkit::SetStreamFunctions(&table);
    Input = data;
    InputSize = size;
}

}  // namespace fuzzfile
