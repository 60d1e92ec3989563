// table-cp932: converts a UTF-8 table source into a game table: code page 932,
// every line ended by CR LF. Refuses (exit 1, no output) a line that does not
// convert or that would be longer than the game's 255-byte line.
//   table-cp932 <source.txt> <table.txt>
#include <errno.h>
#include <iconv.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Counts converted bytes before CR LF is added: 255 pass, 256 are refused.
constexpr std::size_t LongestLine = 255;

// Converts one line with the converter that all lines share. On false, `out` still holds the
// padded work buffer, so the caller must not use it.
bool ToCp932(iconv_t converter, std::string const& line, std::string* out)
{
    // Code page 932 needs at most two bytes for a character and UTF-8 at least one, so double the
    // length is enough. "aあ" is 4 bytes in, gets 12, fills 3 and leaves 9; the resize below then
    // keeps 12 - 9 = 3.
    out->assign(line.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(line.data());
    std::size_t inLeft = line.size();
    char* at = out->data();
    std::size_t outLeft = out->size();
    // Back to the initial state, since a line that failed may have stopped midway.
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    // The second call, without input, writes out whatever the converter still holds.
    if (iconv(converter, &in, &inLeft, &at, &outLeft) == static_cast<std::size_t>(-1) ||
        iconv(converter, nullptr, nullptr, &at, &outLeft) == static_cast<std::size_t>(-1)) {
        return false;
    }
    out->resize(out->size() - outLeft);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: table-cp932 <source.txt> <table.txt>\n");
        return 2;
    }
    std::ifstream source(argv[1], std::ios::binary);
    if (!source) {
        std::fprintf(stderr, "%s: cannot read\n", argv[1]);
        return 1;
    }
    std::string const text((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
    iconv_t const converter = iconv_open("CP932", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        std::fprintf(stderr, "iconv has no CP932\n");
        return 1;
    }
    std::string table;
    int failures = 0;
    std::size_t lineNumber = 0;
    // `start` moves on before any `continue`, so a refused line cannot stall the loop. A final
    // newline adds no empty line.
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        std::size_t const next = end == std::string::npos ? text.size() : end + 1;
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        start = next;
        ++lineNumber;
        std::string converted;
        // Only one CR before the line feed was dropped; a CR anywhere else refuses the line.
        if (line.find('\r') != std::string::npos || !ToCp932(converter, line, &converted)) {
            std::fprintf(stderr, "%s:%zu: does not convert to code page 932\n", argv[1], lineNumber);
            // Carries on, so one run reports every bad line.
            ++failures;
            continue;
        }
        if (converted.size() > LongestLine) {
            std::fprintf(stderr, "%s:%zu: %zu bytes in code page 932, more than %zu\n", argv[1], lineNumber, converted.size(),
                         LongestLine);
            ++failures;
            continue;
        }
        table += converted;
        table += "\r\n";
    }
    iconv_close(converter);
    if (failures != 0) {
        // Also deletes a table left by an earlier run.
        std::remove(argv[2]);
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << table;
    // Closing flushes, so a late write error shows in the check below.
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: cannot write\n", argv[2]);
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
