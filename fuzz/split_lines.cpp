// The "<br>" splitter over any bytes and any line count: it fills exactly the
// lines asked for and no line holds "<br>".
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "TableReader.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size < 1) {
        return 0;
    }
    int const count = data[0] % 8;
    std::string_view const text(reinterpret_cast<char const*>(data + 1), size - 1);
    std::string lines[9];
    lines[count] = "guard";
    splitBreakLines(text, lines, count);
    if (lines[count] != "guard") {
        std::abort();
    }
    for (int i = 0; i < count; ++i) {
        if (lines[i].find("<br>") != std::string::npos) {
            std::abort();
        }
    }
    return 0;
}
