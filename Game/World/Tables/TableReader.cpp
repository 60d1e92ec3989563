// The data-table reader.
#include "TableReader.h"

#include <locale.h>
#include <stdlib.h>

#include <climits>

// Cuts tab-separated table lines into text fields and reads numbers from them on demand.
// TableFile::next pulls lines through one file handle, passes over those that name no record, and
// fills the caller's TableRow with the fields and the id from field 0. The row's accessors then
// parse a column when asked, so a missing or malformed column yields empty text or 0 and never an
// error. The loop ends when next returns false.
std::vector<std::string> splitString(std::string_view text, std::string_view separator)
{
    std::vector<std::string> pieces;
    // Empty text with a non-empty separator ends here too and gives one empty piece, not an empty
    // list.
    if (text.size() < separator.size() || (separator.empty() && !text.empty())) {
        pieces.emplace_back(text);
        return pieces;
    }
    if (text.empty()) {
        return pieces;
    }
    std::size_t start = 0;
    std::size_t position = 0;
    while (position + separator.size() <= text.size()) {
        if (text.compare(position, separator.size(), separator) != 0) {
            ++position;
            continue;
        }
        pieces.emplace_back(text.substr(start, position - start));
        start = position + separator.size();
        // Text that ends in a separator returns here: "a\t\tb\t" gives "a", "" and "b".
        if (start >= text.size()) {
            return pieces;
        }
        position = start;
    }
    pieces.emplace_back(text.substr(start));
    return pieces;
}

void splitBreakLines(std::string_view text, std::string* lines, int count)
{
    if (count < 1) {
        return;
    }
    std::vector<std::string> const pieces = splitString(text, "<br>");
    lines[0] = pieces.empty() ? std::string() : pieces[0];
    for (int i = 1; i < count; ++i) {
        lines[i] = static_cast<std::size_t>(i) < pieces.size() ? pieces[static_cast<std::size_t>(i)] : std::string("-");
    }
}

namespace {

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Where the sign or the first digit stands, past the leading blanks.
std::size_t NumberStart(std::string_view field)
{
    std::size_t i = 0;
    while (i < field.size() && IsBlank(field[i])) {
        ++i;
    }
    return i;
}

}  // namespace

bool tableFieldHasNumber(std::string_view field)
{
    std::size_t i = NumberStart(field);
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
        ++i;
    }
    return i < field.size() && field[i] >= '0' && field[i] <= '9';
}

int readTableInteger(std::string_view field)
{
    std::size_t i = NumberStart(field);
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
        negative = field[i] == '-';
        ++i;
    }
    // Accumulated as a magnitude up to one past INT_MAX, enough for both limits.
    constexpr long long limit = static_cast<long long>(INT_MAX) + 1;
    long long magnitude = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (field[i] - '0');
        // Clamping at every digit keeps the next multiplication by ten far inside long long,
        // however many digits follow. The limit is 2147483648, so "-2147483648" is still read
        // exactly.
        if (magnitude > limit) {
            magnitude = limit;
        }
    }
    if (negative) {
        return static_cast<int>(-magnitude);
    }
    return magnitude > INT_MAX ? INT_MAX : static_cast<int>(magnitude);
}

double readTableReal(std::string const& field)
{
    // Tables write "1.5" whatever locale the process runs in.
    static locale_t const cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return strtod_l(field.c_str(), nullptr, cLocale);
}

std::string const& TableRow::text(std::size_t column) const
{
    // Static, because the caller gets a reference that must outlive this call.
    static std::string const empty;
    return column < fields.size() ? fields[column] : empty;
}

TableFile::TableFile(char const* path) : handle_(ovkit::OpenFileHandle(path, 0)) {}

TableFile::~TableFile()
{
    if (handle_ > 0) {
        ovkit::CloseResourceHandle(handle_);
    }
}

// On false the row may still hold the fields of a skipped line, so callers use it only after true.
bool TableFile::next(TableRow* row)
{
    char buffer[LineBufferSize];
    while (handle_ > 0 && ovkit::IsFileHandleAtEnd(handle_) == 0) {
        int const length = ovkit::ReadFileHandleLine(buffer, LineBufferSize, handle_);
        if (length < 0) {
            return false;
        }
        // Tested before the split, since a leading TAB would only give an empty field 0.
        if (length == 0 || buffer[0] == '\t') {
            continue;
        }
        row->fields = splitString(std::string_view(buffer, static_cast<std::size_t>(length)), "\t");
        // A heading, a blank line or the tail of an over-long line names no record;
        // an explicit 0 does.
        if (row->fields.empty() || !tableFieldHasNumber(row->fields[0])) {
            continue;
        }
        row->id = readTableInteger(row->fields[0]);
        return true;
    }
    return false;
}
