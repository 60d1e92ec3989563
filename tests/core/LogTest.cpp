// The engine log: line prefixes, indentation, line ends, switching it off and
// the buffers of long and formatted texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LogSupport.h"
#include "Modules/Modules.h"
#include "Modules/ModulesTestHooks.h"
#include "OvLog.h"
#include "OvLogScreen.h"
#include "OvMemory.h"
#include "OvThread.h"
#include "Kernel/KernelTestHooks.h"

namespace {

using vun2test::LogTest;

// One run of WriteLog calls and the full log text it must leave. The name becomes part of the test
// name, so it has to be unique and made of letters and digits.
struct LineCase {
    char const* name;
    std::vector<char const*> writes;
    char const* expected;
};

// LogTest brings the fresh log and the manual clock, the interface brings GetParam.
class LogLines : public LogTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LogLines, WritesPrefixLineEndsAndContinuations)
{
    platform::TestAdvanceClock(1234);
    for (char const* text : GetParam().writes) {
        // The result is -1 even though the text is written, so it cannot be used to detect a
        // failure.
        EXPECT_EQ(ovkit::WriteLog(text), -1);
    }
    EXPECT_EQ(LogText(), GetParam().expected);
    EXPECT_EQ(DebugText(), GetParam().expected);
}

// The prefix is written once per text that starts a line, not once per line: a feed inside a text
// gets no new prefix, and a text after an unfinished one continues it. Bare feeds become CR LF
// until the first CR LF already in the text. In "a\nb\r\nc\nd" the feed after a is converted and
// the one after c is not.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogLines,
    ::testing::Values(LineCase{"Continued", {"abc", "def\n"}, "1234:abcdef\r\n"},
                      LineCase{"FirstCrLfEndsConversion", {"a\nb\r\nc\nd"}, "1234:a\r\nb\r\nc\nd"},
                      LineCase{"LeadingFeedIsBare", {"\nx\n"}, "1234:\r\nx\r\n"},
                      LineCase{"TwoLines", {"one\n", "two\n"}, "1234:one\r\n1234:two\r\n"},
                      LineCase{"OpeningTextThenOutcome", {"ＣＯＭの初期化... ", "成功しました\n"},
                               "1234:ＣＯＭの初期化... 成功しました\r\n"}),
    [](auto const& info) { return std::string(info.param.name); });

TEST_F(LogTest, PrefixCountsFromStartAcrossClockWrap)
{
    platform::TestSetClock(0x7FFFFFF0u);
    // The start time has to be taken again after the clock is set. The clock then goes from
    // 0x7FFFFFF0 to 0x80000010, past the signed limit, and the difference is still 0x20, or 32.
    ovkit::StartLog();
    platform::TestAdvanceClock(0x20);
    ovkit::WriteLog("w\n");
    EXPECT_EQ(LogText(), "32:w\r\n");
}

TEST_F(LogTest, IndentAddsOneTabPerLevelAndStopsAtZero)
{
    ovkit::LogIndentIn();
    ovkit::LogIndentIn();
    ovkit::WriteLog("deep\n");
    ovkit::LogIndentOut();
    ovkit::LogIndentOut();
    // One step more than was indented. If the level went to -1, the single step in below would
    // only bring it back to 0 and "one" would have no tab.
    ovkit::LogIndentOut();
    ovkit::WriteLog("flat\n");
    ovkit::LogIndentIn();
    ovkit::WriteLog("one\n");
    EXPECT_EQ(LogText(), "0:\t\tdeep\r\n0:flat\r\n0:\tone\r\n");
}

TEST_F(LogTest, StartDeletesPreviousLog)
{
    ovkit::WriteLog("old line\n");
    ASSERT_NE(LogText(), "");
    ovkit::StartLog();
    EXPECT_TRUE(vun2test::FileExists(LogPath()));
    EXPECT_EQ(LogText(), "");
}

TEST_F(LogTest, SwitchedOffWritesNoFileAndNoDebuggerOutput)
{
    ::unlink(LogPath().c_str());
    // Output goes off before StartLog, which would otherwise create the file again.
    ovkit::SetLogFileOutput(0);
    ovkit::StartLog();
    ovkit::WriteLog("hidden\n");
    ovkit::WriteLogFormat("%d", 7);
    EXPECT_FALSE(vun2test::FileExists(LogPath()));
    EXPECT_EQ(DebugText(), "");
}

TEST_F(LogTest, EmptyFolderWritesNothingAnywhere)
{
    ovkit::SetLogFolder("");
    EXPECT_EQ(ovkit::StartLog(), 0);
    ovkit::WriteLog("nowhere\n");
    EXPECT_EQ(DebugText(), "");
    ovkit::SetLogFolder(Folder().c_str());
}

TEST_F(LogTest, WithoutMultimediaLibraryNothingIsWritten)
{
    // The library is looked up when the table is loaded, so the table is freed before the module
    // is hidden and loaded again after. The same order brings it back before the log is read.
    ovkit::FreeWinApiTable();
    platform::TestSetModuleAbsent("winmm.dll", true);
    ovkit::LoadWinApiTable();
    ovkit::WriteLog("no clock\n");
    platform::TestSetModuleAbsent("winmm.dll", false);
    ovkit::FreeWinApiTable();
    ovkit::LoadWinApiTable();
    EXPECT_EQ(LogText(), "");
    EXPECT_EQ(DebugText(), "");
}

TEST_F(LogTest, UnopenableFileStillReachesDebugger)
{
    // The folder does not exist, so the file cannot be opened, but the debugger gets the same
    // prefixed line.
    ovkit::SetLogFolder((Folder() + "/missing-folder").c_str());
    ovkit::WriteLog("still seen\n");
    ovkit::SetLogFolder(Folder().c_str());
    EXPECT_EQ(DebugText(), "0:still seen\r\n");
}

// The id of the next tracked block, which counts the allocations in between.
std::uint16_t NextBlockId()
{
    void* probe = ovkit::TrackedAlloc(1, nullptr, 0);
    // The block header begins 80 bytes before the pointer handed out. The probe uses up an id
    // itself, and freeing it does not give the id back.
    std::uint16_t id = (reinterpret_cast<ovkit::ALLOC_HEADER*>(static_cast<char*>(probe) - 80))->fields.id;
    ovkit::TrackedFree(probe);
    return id;
}

TEST_F(LogTest, LongTextIsConvertedInTrackedBlockFreedAgain)
{
    std::string text;
    for (int i = 0; i < 40; ++i) {
        text += "line of text\n";
    }
    std::string expected = "0:";
    for (int i = 0; i < 40; ++i) {
        expected += "line of text\r\n";
    }
    // Taken before the writes, so that equal values afterwards show the work block was released.
    int const count = ovkit::GetTrackedBlockCount();
    int const total = ovkit::GetTrackedTotalSize();

    std::uint16_t before = NextBlockId();
    ovkit::WriteLog("short\n");
    // The next probe alone accounts for 1. The cast keeps the difference right when the 16-bit id
    // wraps from 65535 to 0.
    EXPECT_EQ(static_cast<std::uint16_t>(NextBlockId() - before), 1) << "short texts allocate nothing";

    before = NextBlockId();
    ovkit::WriteLog(text.c_str());
    // One id for the probe and one for the block that holds the 520-byte text while its line ends
    // are converted.
    EXPECT_EQ(static_cast<std::uint16_t>(NextBlockId() - before), 2) << "one work block for the long text";
    EXPECT_EQ(ovkit::GetTrackedBlockCount(), count);
    EXPECT_EQ(ovkit::GetTrackedTotalSize(), total);
    EXPECT_EQ(LogText(), "0:short\r\n" + expected);
}

TEST_F(LogTest, FormatAppendsLineEndAndCutsAtItsBuffer)
{
    ovkit::WriteLogFormat("%s=%d", "value", 42);
    std::string const longText(3000, 'x');
    // 3000 characters are cut to 1022, and the line end still follows.
    ovkit::WriteLogFormat("%s", longText.c_str());
    EXPECT_EQ(LogText(), "0:value=42\r\n0:" + std::string(1022, 'x') + "\r\n");
}

TEST_F(LogTest, FormatCutNeverLeavesHalfACharacter)
{
    // 1021 single bytes and a double-byte character: the cut falls inside it.
    std::string const text = std::string(1021, 'x') + "あ";
    ovkit::WriteLogFormat("%s", text.c_str());
    EXPECT_EQ(LogText(), "0:" + std::string(1021, 'x') + "\r\n");
}

TEST_F(LogTest, WideFormatTakesWideAndNarrowArguments)
{
    // In a wide format %s takes wide text and %S narrow text. The width in %5ls pads on the left.
    ovkit::WriteLogFormatWide(u"%s=%d %S [%5ls] %c%%", u"名前", 42, "abc", u"ab", u'字');
    EXPECT_EQ(LogText(), "0:名前=42 abc [   ab] 字%\r\n");
}

TEST_F(LogTest, WideFormatCutKeepsWholeCharactersAndLineEnd)
{
    std::u16string const text(1000, u'あ');
    // The limit counts converted bytes: x and 510 double-byte characters make 1021, and one more
    // would need 1023 where 1022 fit. The single x makes the limit fall inside a character.
    ovkit::WriteLogFormatWide(u"x%s", text.c_str());
    std::string expected = "0:x";
    for (int i = 0; i < 510; ++i) {
        expected += "あ";
    }
    EXPECT_EQ(LogText(), expected + "\r\n");
}

TEST(WideFormat, IsBoundedAndCountsTheFullLength)
{
    char16_t buffer[8];
    // FormatWideVarArgs takes a va_list, so this variadic wrapper builds one from plain arguments.
    auto format = [&](char16_t const* text, ...) {
        std::va_list args;
        va_start(args, text);
        int const result = ovkit::FormatWideVarArgs(buffer, 8, text, args);
        va_end(args);
        return result;
    };
    // The full text "123456-ff" has 9 characters, but 8 places hold 7 and the terminator. A result
    // of 8 or more therefore means the text was cut.
    EXPECT_EQ(format(u"%d-%x", 123456, 255u), 9);
    EXPECT_EQ(std::u16string(buffer), u"123456-");
    EXPECT_EQ(format(u"%-4s|%.1f", u"ab", 2.25), 8);
    EXPECT_EQ(std::u16string(buffer), u"ab  |2.");
}

// With neither graphics nor fonts running, only the initialisation reports -1. The other calls
// return 0 and can be made at any time in this state.
TEST_F(LogTest, OnScreenLogWaitsForGraphicsAndFonts)
{
    EXPECT_EQ(ovkit::CanStartOnScreenLog(), 0);
    EXPECT_EQ(ovkit::InitOnScreenLog(), -1);
    EXPECT_EQ(ovkit::MakeOnScreenLogFont(), 0);
    EXPECT_EQ(ovkit::DrawOnScreenLog(), 0);
    EXPECT_EQ(ovkit::EndOnScreenLog(), 0);
    EXPECT_EQ(ovkit::IsLogDrawOn(), 0);
}

}  // namespace
