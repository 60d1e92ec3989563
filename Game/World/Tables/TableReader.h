// The data-table reader: tab-separated code page 932 lines of data\event, the
// field splitter, the "<br>" splitter and the field readers every table shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Ovkit.h"

// The pieces of text between separators; adjacent separators give an empty
// piece, a trailing one none. An empty separator gives the text whole.
std::vector<std::string> splitString(std::string_view text, std::string_view separator);

// Fills lines[0..count-1] from text split at "<br>"; missing lines read "-".
void splitBreakLines(std::string_view text, std::string* lines, int count);

// Leading blanks, an optional sign, the digits up to the first other byte;
// no digits reads 0. Saturates at the int32 limits.
int readTableInteger(std::string_view field);
// Whether the field holds a digit where readTableInteger reads its number.
bool tableFieldHasNumber(std::string_view field);
// A decimal real as the C library reads one in the "C" locale, whatever the
// process locale; no number reads 0.
double readTableReal(std::string const& field);

// One line of a table split into its fields; columns past the end read as
// empty text and 0.
class TableRow {
public:
    std::vector<std::string> fields;
    int id = 0;

    std::string const& text(std::size_t column) const;
    int integer(std::size_t column) const { return readTableInteger(text(column)); }
    double real(std::size_t column) const { return readTableReal(text(column)); }
    // 1 only for the value 1.
    std::uint8_t flag(std::size_t column) const { return integer(column) == 1 ? 1 : 0; }
    void lines(std::size_t column, std::string* lines, int count) const { splitBreakLines(text(column), lines, count); }
};

// The reading loop over one table file through the engine's file-read
// handles (archive first, then the folder).
class TableFile {
public:
    static constexpr int LineBufferSize = 256;

    explicit TableFile(char const* path);
    ~TableFile();
    TableFile(TableFile const&) = delete;
    TableFile& operator=(TableFile const&) = delete;

    bool isOpen() const { return handle_ > 0; }
    // The next line that names a record: lines that begin with TAB and lines
    // whose field 0 holds no number are passed over.
    bool next(TableRow* row);

private:
    ovkit::RESOURCE_HANDLE handle_ = 0;
};

// Marks every record of an array undefined, as most loaders do before reading.
template <typename Record, std::size_t Count>
void clearUsedFlags(Record (&records)[Count])
{
    for (Record& record : records) {
        record.used = 0;
    }
}

// Reads every line of a table whose id lies in firstId..lastId into fill
// (TableRow const&) -> bool (false: the row was refused); returns the number
// of rows accepted. A file that cannot be opened reads no row.
template <typename Fill>
int readTable(char const* path, int firstId, int lastId, Fill&& fill)
{
    TableFile file(path);
    TableRow row;
    int accepted = 0;
    while (file.next(&row)) {
        if (row.id < firstId || row.id > lastId) {
            continue;
        }
        if (fill(static_cast<TableRow const&>(row))) {
            ++accepted;
        }
    }
    return accepted;
}
