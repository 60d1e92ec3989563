// Playing events into the queue (the marks, the system file written at first
// sight, "<bar>"), queued flags, and the three message logs.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "EventTable.h"
#include "FilesSupport.h"
#include "FrameTimers.h"
#include "GameRandom.h"
#include "HelpLine.h"
#include "MessageLogs.h"
#include "Ovkit.h"

namespace {

// Counts calls to the stubbed system file writer. The stubs capture nothing, so the count lives at
// namespace scope, and SetUp zeroes it because tests run in one process share it.
int systemWrites = 0;

class EventPlay : public filestest::ScratchFolder {
protected:
    void SetUp() override
    {
        systemWrites = 0;
        // Three tab-separated rows, all for event 40. Counting columns from zero, 2 is the
        // command, 3 the operand, 4 the number, 6 the speaker, 7 the expression, 8 column8 and 9
        // the text, which splits into lines at <br>. The file has to exist before load runs.
        Write("data/event/event.txt",
              "40\t0\tMSG\t受付\t0\t0\t94\t1\t0\tようこそ<bar>へ<br><bar>と<bar>\r\n"
              "40\t0\tSETFLG\t<bar>\t196\t1\t0\t0\t0\t-\r\n"
              "40\t0\tSYSTEM\t\t0\t0\t0\t0\t1\t終わり\r\n");
        // Four bytes take in the terminating zero.
        std::memcpy(player_->guildName, "Bar", 4);
        timers_->reset();
        ASSERT_EQ(table_->load(player_.get(), system_.get(), nullptr, timers_.get(), &help_), 3);
        // Counts the call and reports success without writing a file.
        table_->writeSystemFile = [](GadgetFileSystem&) {
            ++systemWrites;
            return true;
        };
    }

    // load receives raw pointers to the four objects below. Members are destroyed in reverse
    // order, so the table goes last, when those objects are already gone, and its destructor must
    // not touch them.
    std::unique_ptr<EventTable> table_ = std::make_unique<EventTable>();
    std::unique_ptr<GadgetFilePlayer> player_ = std::make_unique<GadgetFilePlayer>();
    std::unique_ptr<GadgetFileSystem> system_ = std::make_unique<GadgetFileSystem>();
    std::unique_ptr<GlobalTimers> timers_ = std::make_unique<GlobalTimers>();
    HelpLine help_{};
};

TEST_F(EventPlay, PlayedOncePerGameUnlessForced)
{
    // Starts non-empty so that the clearing done by play can be seen.
    help_.text = "notice";
    ASSERT_TRUE(table_->play(40, true, true, false));
    EXPECT_EQ(table_->queue.size(), 3u);
    EXPECT_EQ(player_->eventDone[40], 1);
    EXPECT_EQ(system_->eventSeen[40], 1);
    EXPECT_EQ(systemWrites, 1);
    EXPECT_EQ(timers_->countDown[GlobalTimers::EventCountDown], 30);
    EXPECT_EQ(help_.text, "");

    // eventDone[40] is now 1 and the last argument does not force, so play returns false and the
    // queue stays at three entries.
    EXPECT_FALSE(table_->play(40, true, true, false));
    EXPECT_EQ(table_->queue.size(), 3u);

    // Forcing gets past the done mark and appends the same three rows again, 3 + 3 = 6.
    ASSERT_TRUE(table_->play(40, true, true, true));
    EXPECT_EQ(table_->queue.size(), 6u);
    EXPECT_EQ(systemWrites, 1);  // shown before: not written again
}

TEST_F(EventPlay, AFailedSystemWriteDoesNotStopThePlay)
{
    // Replaces the stub from SetUp with one that still counts but reports failure. Both marks stay
    // set in memory even so.
    table_->writeSystemFile = [](GadgetFileSystem&) {
        ++systemWrites;
        return false;
    };
    ASSERT_TRUE(table_->play(40, true, true, false));
    EXPECT_EQ(systemWrites, 1);
    EXPECT_EQ(table_->queue.size(), 3u);
    EXPECT_EQ(player_->eventDone[40], 1);
    EXPECT_EQ(system_->eventSeen[40], 1);
}

// With the second argument false, eventDone stays 0, so the second call needs no forcing to be
// accepted.
TEST_F(EventPlay, UnmarkedPlaysAgain)
{
    ASSERT_TRUE(table_->play(40, false, true, false));
    ASSERT_TRUE(table_->play(40, false, true, false));
    EXPECT_EQ(table_->queue.size(), 6u);
    EXPECT_EQ(player_->eventDone[40], 0);
}

TEST_F(EventPlay, RefusesEmptyAndOutOfRangeIds)
{
    // Every call forces, so a refusal here cannot come from the done mark. Id 41 is a plain number
    // with no row in the table.
    for (int id : {0, 41, -1, 99999, 100000}) {
        EXPECT_FALSE(table_->play(id, true, true, true)) << id;
    }
    EXPECT_TRUE(table_->queue.empty());
    EXPECT_EQ(systemWrites, 0);
}

TEST_F(EventPlay, CopiesEntriesWithTheShopNameInTheLines)
{
    ASSERT_TRUE(table_->play(40, true, true, false));
    GadgetEventDetail const& m = table_->queue[0];
    EXPECT_EQ(m.command, "MSG");
    EXPECT_EQ(m.operand, "受付");
    EXPECT_EQ(m.speaker, 94);
    EXPECT_EQ(m.expression, 1);
    EXPECT_EQ(m.lines[0], "ようこそBarへ");
    EXPECT_EQ(m.lines[1], "BarとBar");
    // The text has a single <br>, giving two lines; the unfilled third one reads "-".
    EXPECT_EQ(m.lines[2], "-");
    EXPECT_EQ(m.sequence, 0);
    EXPECT_EQ(table_->queue[1].operand, "<bar>");  // operands are never changed
    EXPECT_EQ(table_->queue[1].number, 196);
    EXPECT_EQ(table_->queue[2].column8, 1);
    // The sequence is the row's position within its event, so the third row has 2.
    EXPECT_EQ(table_->queue[2].sequence, 2);
}

TEST_F(EventPlay, SeenBeforeOnlyWhenSkippingIsAllowed)
{
    // Both plays start from a seen event and differ only in the third argument. They are unmarked
    // so that the second is not refused, and its first entry lands at index 3, after the three of
    // the first play.
    system_->eventSeen[40] = 1;
    ASSERT_TRUE(table_->play(40, false, true, false));
    ASSERT_TRUE(table_->play(40, false, false, false));
    EXPECT_EQ(table_->queue[0].seenBefore, 1);
    EXPECT_EQ(table_->queue[3].seenBefore, 0);
    EXPECT_EQ(systemWrites, 0);
}

TEST_F(EventPlay, QueuedFlagAfterTheMessagesBeforeIt)
{
    table_->pushMessage("a", -1, 0, "");
    table_->pushSetFlag(12, true);
    ASSERT_EQ(table_->queue.size(), 2u);
    GadgetEventDetail const& f = table_->queue[1];
    EXPECT_EQ(f.command, "SETFLG");
    EXPECT_EQ(f.number, 12);
    EXPECT_EQ(f.flag, 1);
    EXPECT_EQ(f.sequence, 0);
    // A queued flag leaves its text empty, unlike a loaded row, whose unfilled lines hold "-".
    EXPECT_EQ(f.operand, "");
    EXPECT_EQ(f.lines[0], "");
}

// The game's draws are logged by their bounds, in order: a message draws its
// sequence number, a flag draws nothing.
TEST_F(EventPlay, TheDrawsOfQueuingAreLoggedByTheirBounds)
{
    std::vector<int> bounds;
    setGameRandomLog(&bounds);
    table_->pushMessage("a", -1, 0, "");
    table_->pushSetFlag(12, true);
    table_->pushMessage("b", -1, 0, "");
    // The log points at a local vector, so it must be detached before the test returns. The draw
    // for "c" then goes unrecorded, leaving one bound each for "a" and "b".
    setGameRandomLog(nullptr);
    table_->pushMessage("c", -1, 0, "");
    EXPECT_EQ(bounds, (std::vector<int>{1000, 1000}));
}

TEST(ReplaceAll, ScansOnAfterEachReplacement)
{
    struct Case {
        char const* text;
        char const* pattern;
        char const* replacement;
        char const* result;
    };
    // The second and third rows have replacements that contain the pattern: scanning the inserted
    // text again would never finish, whereas resuming after it turns "aaa" into exactly six
    // letters. An empty pattern must leave the text alone, since a plain string search finds it at
    // every position.
    Case const cases[] = {
        {"a<bar>b<bar>", "<bar>", "X", "aXbX"},
        {"<bar>", "<bar>", "<bar><bar>", "<bar><bar>"},
        {"aaa", "a", "aa", "aaaaaa"},
        {"none", "<bar>", "X", "none"},
        {"abc", "", "X", "abc"},
    };
    for (Case const& c : cases) {
        std::string text = c.text;
        replaceAll(text, c.pattern, c.replacement);
        EXPECT_EQ(text, c.result) << c.text;
    }
}

class Logs : public ::testing::Test {
protected:
    std::unique_ptr<MessageLogSet> logs_ = std::make_unique<MessageLogSet>();
};

// New lines go in at index 0 and push older ones up, so after four appends the first is at index
// 3. The stored kind is one more than the kind passed in (1 becomes 2), which keeps 0 for an
// unused line. Kind 7 has no colour of its own and gets 0.
TEST_F(Logs, AppendColoursByKind)
{
    std::uint32_t const white = ovkit::PackColorCode(255, 255, 255);
    logs_->append(1, 1, "第1部隊", "出発");
    logs_->append(1, 2, "b", "");
    logs_->append(1, 0, "c", "");
    logs_->append(1, 7, "d", "");
    MessageLog const& log = logs_->logs[1];
    EXPECT_EQ(log.lines[3].head, "第1部隊");
    EXPECT_EQ(log.lines[3].tail, "出発");
    EXPECT_EQ(log.lines[3].kind, 2);
    EXPECT_EQ(log.lines[3].firstColor, ovkit::PackColorCode(100, 255, 100));
    EXPECT_EQ(log.lines[3].secondColor, white);
    EXPECT_EQ(log.lines[2].firstColor, ovkit::PackColorCode(255, 100, 100));
    EXPECT_EQ(log.lines[1].firstColor, white);
    EXPECT_EQ(log.lines[0].firstColor, 0u);
    EXPECT_EQ(logs_->lastUsedLine(1), 3);
    EXPECT_EQ(logs_->lastUsedLine(0), 0);
}

TEST_F(Logs, EmptyHeadAddsNothing)
{
    logs_->append(2, 0, "", "tail");
    // lastUsedLine also gives 0 for an empty log, so the kind is what shows that no line was
    // added.
    EXPECT_EQ(logs_->logs[2].lines[0].kind, 0);
    EXPECT_EQ(logs_->lastUsedLine(2), 0);
}

TEST_F(Logs, OldestLineLostAfter300)
{
    for (int i = 0; i < 301; ++i) {
        logs_->append(2, 0, "line " + std::to_string(i), "");
    }
    EXPECT_EQ(logs_->lastUsedLine(2), 299);
    EXPECT_EQ(logs_->logs[2].lines[0].head, "line 300");
    EXPECT_EQ(logs_->logs[2].lines[299].head, "line 1");
    logs_->clearLog(2);
    EXPECT_EQ(logs_->lastUsedLine(2), 0);
    EXPECT_EQ(logs_->logs[2].lines[0].head, "");
}

TEST_F(Logs, MessageOfTwoLinesTakesThreeInTheBacklog)
{
    GadgetEventDetail entry;
    entry.command = "MSG";
    entry.speaker = 94;
    entry.lines[0] = "first";
    entry.lines[1] = "second";
    entry.lines[2] = "-";
    logs_->addFromEvent(entry);
    MessageLog const& log = logs_->logs[0];
    // The separator is appended first and the text lines follow in order, so with the newest at
    // index 0 it ends up at index 2. The unfilled third line, "-", adds nothing.
    EXPECT_EQ(log.lines[2].kind, 1);
    EXPECT_EQ(log.lines[2].head, "-");
    EXPECT_EQ(log.lines[1].head, "first");
    EXPECT_EQ(log.lines[0].head, "second");
    EXPECT_EQ(log.lines[0].speaker, 94);
    EXPECT_EQ(logs_->lastUsedLine(0), 2);

    // The text is still in the entry, so the command alone keeps it out of the backlog.
    entry.command = "SETFLG";
    logs_->addFromEvent(entry);
    EXPECT_EQ(logs_->lastUsedLine(0), 2);
}

TEST_F(Logs, BacklogSpeakersAlternateTints)
{
    std::uint32_t const pink = ovkit::PackColorCode(255, 200, 200);
    std::uint32_t const blue = ovkit::PackColorCode(200, 200, 255);
    std::uint32_t const white = ovkit::PackColorCode(255, 255, 255);
    // Each call adds a separator and one text line. Four calls fill indexes 7 to 0, with the texts
    // at 6, 4, 2 and 0.
    auto say = [&](int speaker, char const* text) {
        GadgetEventDetail entry;
        entry.command = speaker == 0 ? "SYSTEM" : "MSG";
        entry.speaker = speaker;
        entry.lines[0] = text;
        entry.lines[1] = "-";
        entry.lines[2] = "-";
        logs_->addFromEvent(entry);
    };
    say(5, "a");
    say(0, "narration");
    say(5, "b");
    say(7, "c");
    MessageLog const& log = logs_->logs[0];
    EXPECT_EQ(log.lines[6].head, "a");
    EXPECT_EQ(log.lines[6].firstColor, pink);
    EXPECT_EQ(log.lines[7].firstColor, white);  // the separator
    EXPECT_EQ(log.lines[4].firstColor, white);  // narration
    // Narration in between does not count as a change of speaker, so 5 keeps pink; the tint
    // switches to blue only when 7 speaks.
    EXPECT_EQ(log.lines[2].firstColor, pink);   // the same speaker again
    EXPECT_EQ(log.lines[0].firstColor, blue);
    logs_->clear();
    EXPECT_EQ(logs_->lastUsedLine(0), 0);
}

}  // namespace
