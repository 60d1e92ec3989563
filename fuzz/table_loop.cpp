// The table reading loop over any bytes as a table file: it ends, every row it
// gives names an id in range, and no field is longer than a line.
#include <cstdint>
#include <cstdlib>

#include "MemoryFile.h"
#include "OvHandle.h"
#include "OvString.h"
#include "TableReader.h"

using namespace ovkit;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    fuzzfile::Serve(data, size);
    SetCharSet(CHARSET_SHIFTJIS);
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
