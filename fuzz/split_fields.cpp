// The table field splitter over any bytes and any separator: the pieces and
// the separators between them give the text back, and every call ends.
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
    std::size_t const separatorSize = data[0] % 5;
    if (size < 1 + separatorSize) {
        return 0;
    }
    std::string_view const separator(reinterpret_cast<char const*>(data + 1), separatorSize);
    std::string_view const text(reinterpret_cast<char const*>(data + 1 + separatorSize), size - 1 - separatorSize);
    auto const pieces = splitString(text, separator);
    std::string joined;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        joined += pieces[i];
        if (i + 1 < pieces.size()) {
            joined += separator;
        }
    }
    // A trailing separator adds no piece: the text may end in one more separator.
    bool const same = joined == text || (!separator.empty() && joined + std::string(separator) == text);
    if (!same || pieces.size() > text.size() + 1) {
        std::abort();
    }
    return 0;
}
