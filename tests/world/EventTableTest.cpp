// The event table's loader: what each column of event.txt becomes, which ids
// it keeps, the running line count, and the played marks it reads.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "EventTable.h"
#include "FilesSupport.h"

namespace {

class Events : public filestest::ScratchFolder {
protected:
    // Each call rewrites the same file and loads it into the same table, so a second Load in one
    // test is a reload. The result is the number of rows kept, not the number of lines in the
    // text.
    int Load(std::string const& text)
    {
        Write("data/event/event.txt", text);
        return table_->load(player_.get(), system_.get(), nullptr);
    }

    std::unique_ptr<EventTable> table_ = std::make_unique<EventTable>();
    std::unique_ptr<GadgetFilePlayer> player_ = std::make_unique<GadgetFilePlayer>();
    std::unique_ptr<GadgetFileSystem> system_ = std::make_unique<GadgetFileSystem>();
};

TEST_F(Events, ColumnsFillTheEntry)
{
    // Counted from 0, column 2 is the command, 3 the operand, 4 the number, 5 the flag, 6 the
    // speaker, 7 the expression, 8 column8 and 9 the text. The 99 in column 1 reaches no field
    // checked here. Rows that share an id are appended to its slot in file order.
    ASSERT_EQ(Load("5560\t99\tMSG\tミズハ\t7\t2\t94\t3\t1\t一行目<br>二行目\r\n"
                   "5560\t0\tSETFLG\t-\t196\t1\t0\t0\t2\t-\r\n"
                   "5560\t0\tSYSTEM\t\t0\t0\t0\t0\t0\ta<br>b<br>c<br>d\r\n"),
              3);
    auto const& entries = table_->entries(5560);
    ASSERT_EQ(entries.size(), 3u);
    GadgetEventDetail const& m = entries[0];
    EXPECT_EQ(m.command, "MSG");
    EXPECT_EQ(m.operand, "ミズハ");
    EXPECT_EQ(m.number, 7);
    EXPECT_EQ(m.flag, 1);  // any value but 0
    EXPECT_EQ(m.speaker, 94);
    EXPECT_EQ(m.expression, 3);
    EXPECT_EQ(m.column8, 1);
    EXPECT_EQ(m.lines[0], "一行目");
    EXPECT_EQ(m.lines[1], "二行目");
    EXPECT_EQ(m.lines[2], "-");
    EXPECT_EQ(m.seenBefore, 0);
    EXPECT_EQ(entries[1].command, "SETFLG");
    EXPECT_EQ(entries[1].number, 196);
    EXPECT_EQ(entries[1].flag, 1);
    EXPECT_EQ(entries[1].column8, 0);  // only the value 1
    EXPECT_EQ(entries[2].operand, "");
    EXPECT_EQ(entries[2].lines[2], "c");  // a fourth line is dropped
}

TEST_F(Events, IdsOutsideTheTableAreDroppedButCounted)
{
    // The sequence runs 0 for "a", 1 to 3 for the ids 0, 100000 and -3, then 4 for "last" and 5
    // for "b"; the row with an empty id takes no number. Three rows are kept, under ids 1, 99999
    // and 1 again.
    ASSERT_EQ(Load("1\t0\tMSG\ta\r\n"
                   "0\t0\tMSG\tzero\r\n"
                   "100000\t0\tMSG\tpast\r\n"
                   "-3\t0\tMSG\tnegative\r\n"
                   "\tcomment\r\n"
                   "99999\t0\tMSG\tlast\r\n"
                   "1\t0\tMSG\tb\r\n"),
              3);
    auto const& first = table_->entries(1);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].operand, "a");
    EXPECT_EQ(first[0].sequence, 0);
    EXPECT_EQ(first[1].operand, "b");
    EXPECT_EQ(first[1].sequence, 5);  // the dropped lines count, the comment does not
    ASSERT_EQ(table_->entries(99999).size(), 1u);
    EXPECT_EQ(table_->entries(99999)[0].sequence, 4);
    EXPECT_TRUE(table_->entries(0).empty());
    EXPECT_TRUE(table_->entries(-1).empty());
    EXPECT_TRUE(table_->entries(100000).empty());
}

TEST_F(Events, ShortRowsReadEmptyAndZero)
{
    ASSERT_EQ(Load("7\r\n"), 1);
    GadgetEventDetail const& e = table_->entries(7).at(0);
    EXPECT_EQ(e.command, "");
    EXPECT_EQ(e.speaker, 0);
    EXPECT_EQ(e.lines[0], "");
    EXPECT_EQ(e.lines[1], "-");
    // A default entry carries the byte 0xFF as its command, so the empty command above was written
    // by the loader for the absent column.
    EXPECT_EQ(GadgetEventDetail().command, "\xFF");
}

TEST_F(Events, EveryLoadStartsFromEmptySlots)
{
    ASSERT_EQ(Load("3\t0\tMSG\ta\r\n4\t0\tMSG\tb\r\n"), 2);
    // Slot 4 must now hold "c" alone; a loader that merely appended would leave "b" in front of it
    // and keep the old row in slot 3.
    ASSERT_EQ(Load("4\t0\tMSG\tc\r\n"), 1);
    EXPECT_TRUE(table_->entries(3).empty());
    ASSERT_EQ(table_->entries(4).size(), 1u);
    EXPECT_EQ(table_->entries(4)[0].operand, "c");
    // With the file gone the load keeps no rows, yet it must still empty the slots.
    std::remove("data/event/event.txt");
    EXPECT_EQ(table_->load(player_.get(), system_.get(), nullptr), 0);
    EXPECT_TRUE(table_->entries(4).empty());
}

TEST_F(Events, KeepsItsRecordsAndReadsThePlayedMarks)
{
    Load("");
    EXPECT_EQ(table_->player, player_.get());
    EXPECT_EQ(table_->system, system_.get());
    // The mark is set after the load and is still seen, so flag() reads the bound player record
    // and not a copy made while loading.
    player_->eventDone[5560] = 1;
    EXPECT_EQ(table_->flag(5560), 1);
    EXPECT_EQ(table_->flag(5561), 0);
    EXPECT_EQ(table_->flag(-1), 0);
    EXPECT_EQ(table_->flag(EventTable::SlotCount), 0);
    EXPECT_EQ(EventTable().flag(5560), 0);  // not loaded: no record to read
}

// A text whose code page 932 trail bytes are '\' (0x5C), 'b' (0x62) and 'r'
// (0x72) next to "<br>" splits only at the real "<br>".
TEST_F(Events, TrailBytesNeverSplitALine)
{
    // A hex escape swallows every hex digit after it, so each one here is followed by '<', another
    // backslash or the closing quote.
    std::string const text = "\x95\x5C<br>\x83\x62<br>\x83\x72";  // 表, ッ, ビ
    ASSERT_EQ(Load("9\t0\tMSG\t\x95\x5C\t0\t0\t0\t0\t0\t" + text + "\r\n"), 1);
    GadgetEventDetail const& e = table_->entries(9).at(0);
    EXPECT_EQ(e.operand, "\x95\x5C");
    EXPECT_EQ(e.lines[0], "\x95\x5C");
    EXPECT_EQ(e.lines[1], "\x83\x62");
    EXPECT_EQ(e.lines[2], "\x83\x72");
}

}  // namespace
