// The data-table reader: the splitters, the field readers and the reading
// loop over lines as the game's table files hold them.
#include <gtest/gtest.h>

#include <clocale>
#include <climits>
#include <string>
#include <vector>

#include "FilesSupport.h"
#include "TableReader.h"

namespace {

using Pieces = std::vector<std::string>;

// A separator closes the piece before it, so text that ends in one gains no extra empty piece,
// while separators at the start or side by side do leave empty pieces.
TEST(SplitString, CutsAtEverySeparator)
{
    struct Case {
        std::string text;
        std::string separator;
        Pieces pieces;
    };
    // Empty text still yields one empty piece when there is a separator to look for. With an empty
    // separator nothing is cut: the whole text comes back as one piece, or no piece at all when
    // the text is empty too.
    Case const cases[] = {
        {"a\tb\tc", "\t", {"a", "b", "c"}},
        {"a\t\tb", "\t", {"a", "", "b"}},
        {"a\t", "\t", {"a"}},
        {"a\t\t", "\t", {"a", ""}},
        {"\ta", "\t", {"", "a"}},
        {"\t", "\t", {""}},
        {"", "\t", {""}},
        {"", "", {}},
        {"abc", "", {"abc"}},
        {"ab", "<br>", {"ab"}},
        {"one<br>two", "<br>", {"one", "two"}},
        {"one<br>", "<br>", {"one"}},
        {"one<b", "<br>", {"one<b"}},
        {"<br><br>x", "<br>", {"", "", "x"}},
        {"a<br<br>b", "<br>", {"a<br", "b"}},
        // Code page 932 trail bytes 0x62 ('b') and 0x72 ('r') next to "<br>" stay in their character.
        {"\x83\x62<br>\x83\x72", "<br>", {"\x83\x62", "\x83\x72"}},
        {"\x95\x5C\t\x83\x5C", "\t", {"\x95\x5C", "\x83\x5C"}},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(splitString(c.text, c.separator), c.pieces) << c.text << " at " << c.separator;
    }
}

TEST(SplitString, LongTextsKeepEveryPiece)
{
    std::string text;
    // This builds 90,000 bytes in which every piece is followed by a tab. The last tab closes
    // piece 30,000 and must not open another.
    for (int i = 0; i < 30000; ++i) {
        text += "ab\t";
    }
    Pieces const pieces = splitString(text, "\t");
    ASSERT_EQ(pieces.size(), 30000u);
    EXPECT_EQ(pieces.back(), "ab");
}

TEST(SplitBreakLines, FillsMissingLinesWithADash)
{
    struct Case {
        std::string text;
        Pieces lines;
    };
    // The output has a fixed number of slots: the fourth line of "1<br>2<br>3<br>4" is dropped,
    // not written past the end. Empty text counts as one empty line, so only the two slots after
    // it get the dash.
    Case const cases[] = {
        {"one<br>two", {"one", "two", "-"}},
        {"", {"", "-", "-"}},
        {"1<br>2<br>3<br>4", {"1", "2", "3"}},
        {"<br>b", {"", "b", "-"}},
    };
    for (Case const& c : cases) {
        // Old content in each slot shows that every slot is written, even those the text has no
        // line for.
        std::string lines[3] = {"old", "old", "old"};
        splitBreakLines(c.text, lines, 3);
        EXPECT_EQ(Pieces(lines, lines + 3), c.lines) << c.text;
    }
}

TEST(TableFields, IntegersReadAsTheTablesMeanThem)
{
    struct Case {
        char const* field;
        int value;
        bool hasNumber;
    };
    // Reading skips leading blanks, takes one sign and stops at the first character that is no
    // digit, so "12.9" gives 12. Values beyond int stop at INT_MAX or INT_MIN instead of wrapping.
    // A result of 0 is ambiguous, and tableFieldHasNumber is what tells a real "0" from "abc", a
    // lone sign or a full-width digit.
    Case const cases[] = {
        {"42", 42, true},
        {"  -7", -7, true},
        {"+12x", 12, true},
        {"\t 3", 3, true},
        {"0", 0, true},
        {"", 0, false},
        {"abc", 0, false},
        {"-", 0, false},
        {"- 5", 0, false},
        {"１", 0, false},
        {"2147483647", INT_MAX, true},
        {"2147483648", INT_MAX, true},
        {"99999999999999999999", INT_MAX, true},
        {"-2147483648", INT_MIN, true},
        {"-99999999999999999999", INT_MIN, true},
        {"12.9", 12, true},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(readTableInteger(c.field), c.value) << c.field;
        EXPECT_EQ(tableFieldHasNumber(c.field), c.hasNumber) << c.field;
    }
}

TEST(TableFields, RealsReadTheSameInEveryLocale)
{
    struct Case {
        char const* field;
        double value;
    };
    // As with integers, text after the number is ignored and a field without one gives 0.0. An
    // exponent is understood, so "1e2" is 100.
    Case const cases[] = {{"150", 150.0}, {" 1.5", 1.5}, {"-0.25x", -0.25}, {"", 0.0}, {"abc", 0.0}, {"1e2", 100.0}, {"+7.", 7.0}};
    // The same cases run under the starting locale and again under a decimal-comma one, where a
    // parser that follows the locale would stop at the point and read " 1.5" as 1.
    auto check = [&] {
        for (Case const& c : cases) {
            EXPECT_DOUBLE_EQ(readTableReal(c.field), c.value) << c.field;
        }
    };
    check();
    // A decimal-comma locale, where one is installed, changes nothing.
    std::string const before = std::setlocale(LC_NUMERIC, nullptr);
    // setlocale returns null and changes nothing when a locale is not installed, so the loop tries
    // names until one takes. If none does, only the first check has run.
    for (char const* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"}) {
        if (std::setlocale(LC_NUMERIC, name) != nullptr) {
            check();
            break;
        }
    }
    // The locale belongs to the whole process, so it has to be put back or later tests would run
    // with a decimal comma.
    std::setlocale(LC_NUMERIC, before.c_str());
}

TEST(TableFields, RowsReadMissingColumnsAsEmpty)
{
    TableRow row;
    // Columns count from 0, and column 0 is the id. A flag is set when the field's number is 1, so
    // "01" counts, while "3.5" reads as 3 and does not.
    row.fields = {"5", "名前", "1", "01", "3.5"};
    EXPECT_EQ(row.text(1), "名前");
    EXPECT_EQ(row.text(9), "");
    EXPECT_EQ(row.integer(9), 0);
    EXPECT_EQ(row.flag(2), 1);
    EXPECT_EQ(row.flag(3), 1);
    EXPECT_EQ(row.flag(4), 0);
    EXPECT_DOUBLE_EQ(row.real(4), 3.5);
}

class TableLoop : public filestest::ScratchFolder {
protected:
    // ids and rows run in parallel, one entry for each row handed to the callback. accepted is the
    // count that readTable itself returns, and it can be smaller.
    struct Read {
        std::vector<int> ids;
        std::vector<Pieces> rows;
        int accepted = 0;
    };

    Read ReadAll(int firstId, int lastId)
    {
        Read read;
        read.accepted = readTable("data\\event\\t.txt", firstId, lastId, [&](TableRow const& row) {
            read.ids.push_back(row.id);
            read.rows.push_back(row.fields);
            // The row is recorded before it is refused, so 13 shows up in ids but not in accepted.
            return row.id != 13;  // the fill may refuse a row
        });
        return read;
    }
};

TEST_F(TableLoop, ReadsRecordLinesAndPassesOverTheRest)
{
    std::string const tail(300, 'x');
    // Lines whose first field holds no number are passed over, as are ids outside the requested
    // range. Only CR LF ends a line, so the lone LF stays inside its field. "4" and its tab take 2
    // of the 255 bytes, which leaves 253 of the 300 x's; the other 47 are read as a line of their
    // own.
    Write("data/event/t.txt",
          "1\tone\r\n"
          "\tcomment\t9\r\n"
          "\r\n"
          "heading\t8\r\n"
          "0\tzero\r\n"
          "2\ta\t\tb\t\r\n"
          "1000\tfar\r\n"
          "-1\tbelow\r\n"
          "3\tlone\nLF\r\n"
          "13\trefused\r\n"
          "4\t" + tail + "\r\n"
          "2\tagain\r\n"
          "5\tlast without CR LF");
    Read const all = ReadAll(0, 999);
    // Rows arrive in file order and a repeated id is delivered again, so with a loader that fills
    // by id the later row has the last word. Eight rows are delivered and one is refused, which
    // makes 7.
    EXPECT_EQ(all.ids, (std::vector<int>{1, 0, 2, 3, 13, 4, 2, 5}));
    EXPECT_EQ(all.accepted, 7);
    EXPECT_EQ(all.rows[2], (Pieces{"2", "a", "", "b"}));
    EXPECT_EQ(all.rows[3], (Pieces{"3", "lone\nLF"}));
    EXPECT_EQ(all.rows[5][1].size(), 253u);  // 255 bytes a line; the tail names no record
    EXPECT_EQ(all.rows[7], (Pieces{"5", "last without CR LF"}));

    // Both ends of the range are included: 1 and 4 are read, while 0, 5 and 13 drop out.
    Read const fromOne = ReadAll(1, 4);
    EXPECT_EQ(fromOne.ids, (std::vector<int>{1, 2, 3, 4, 2}));
}

TEST_F(TableLoop, AMissingTableReadsNothing)
{
    // No table was written, so the callback must never run. A TableFile that did not open can
    // still be asked for a row and answers false.
    Read const none = ReadAll(0, 999);
    EXPECT_TRUE(none.ids.empty());
    EXPECT_EQ(none.accepted, 0);
    TableFile file("data\\event\\nothing.txt");
    EXPECT_FALSE(file.isOpen());
    TableRow row;
    EXPECT_FALSE(file.next(&row));
}

TEST_F(TableLoop, AnLfOnlyFileReadsAsLongPieces)
{
    std::string text;
    for (int i = 1; i <= 40; ++i) {
        text += std::to_string(i) + "\tname\n";
    }
    Write("data/event/t.txt", text);
    Read const read = ReadAll(0, 999);
    // Each 255-byte piece starts wherever the last one stopped.
    EXPECT_EQ(read.ids.front(), 1);
    EXPECT_LT(read.ids.size(), 5u);
}

// A file name read from a table keeps its 0x5C trail bytes ("表" is 0x95 0x5C)
// all the way to the archive's lookup.
TEST_F(TableLoop, NamesWithABackslashTrailByteReachTheFiles)
{
    // The rest depends on the compiler storing literals in code page 932. In another encoding the
    // name would have no 0x5C byte and the test would prove nothing.
    ASSERT_EQ(std::string("表"), "\x95\x5C");
    ova::Options options;
    options.keyString = "Vun2GuildKeyString0123456789abcdefgh";
    // Both tables exist only inside the archive, and the first names the second. The inner name
    // must therefore survive field reading, path handling and archive lookup for the last row to
    // be found.
    ova::Entry const root = filestest::Folder(
        "", {filestest::Folder("event", {filestest::File("t.txt", filestest::Bytes("1\tdata\\event\\表.txt\r\n")),
                                         filestest::File("表.txt", filestest::Bytes("7\t見つけた\r\n"))})});
    Write("data.dat", ova::Build(root, options));
    ovkit::StoreArchiveExtension("dat");
    ovkit::StoreArchiveKey(options.keyString.c_str());
    ovkit::SetStreamFunctions(nullptr);
    std::string named;
    readTable("data\\event\\t.txt", 1, 1, [&](TableRow const& row) {
        named = row.text(1);
        return true;
    });
    // This has to hold before going on, because the name just read is the path opened next.
    ASSERT_EQ(named, "data\\event\\表.txt");
    std::string found;
    EXPECT_EQ(readTable(named.c_str(), 0, 999, [&](TableRow const& row) {
        found = row.text(1);
        return true;
    }), 1);
    EXPECT_EQ(found, "見つけた");
}

}  // namespace
