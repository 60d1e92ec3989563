// The text input screen through the test bench: typing in code page 932 by
// keys and by the input method, the length limit, Enter on an empty line,
// Esc, the fades and sounds, and the engine handle it holds kept to one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DesktopText.h"
#include "FrameCompare.h"
#include "GameBench.h"
#include "GameFrames.h"
#include "SceenInput.h"
#include "TitleMenu.h"

using ::testing::Contains;
using ::testing::Not;
using namespace vun2test;

namespace {

// UTF-8 texts as the desktop sends them (the sources' literals are code page 932).
std::string Utf8(char8_t const* text) { return reinterpret_cast<char const*>(text); }

// Every byte belongs to a whole character of code page 932.
bool IsWholeCp932(std::string const& text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto const lead = static_cast<unsigned char>(text[i]);
        if ((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)) {
            if (++i == text.size()) {
                return false;
            }
            auto const trail = static_cast<unsigned char>(text[i]);
            if (trail < 0x40 || trail == 0x7F || trail > 0xFC) {
                return false;
            }
        } else if (lead >= 0x80 && !(lead >= 0xA1 && lead <= 0xDF)) {
            return false;
        }
    }
    return true;
}

class TextInputScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bench_.Start());
        ASSERT_EQ(bench_.Run(FirstTitleFrame), FirstTitleFrame);
    }

    SceenState& State() { return bench_.App().sceens[SceenIdInput]; }
    SceenInput& Screen() { return static_cast<SceenInput&>(*bench_.Screens().screen(SceenIdInput)); }
    TextInputRequest& Request() { return bench_.App().textInput; }

    // Asks for a line as an asker does; the frame that opens the screen.
    int Ask(int maximum, char const* prompt = "ギルド名を入力してください")
    {
        TextInputRequest& request = Request();
        std::memset(request.result, 0, sizeof request.result);
        request.maximumLength = maximum;
        request.prompt = prompt;
        State().closed = 0;
        State().openRequest = 1;
        return bench_.Frame() + 1;
    }

    // Asks and runs until the screen takes its events (from the seventh frame
    // of its fade, the frame serving the request the first); the opening frame.
    int Open(int maximum)
    {
        int const frame = Ask(maximum);
        EXPECT_EQ(RunUntilOpen(bench_, SceenIdInput), frame + 6);
        return frame;
    }

    // Desktop text, as a commit of the input method or typed keys; the pump
    // takes five messages a pass, one a character.
    void Type(std::string const& utf8)
    {
        PushDesktopText(utf8.c_str());
        bench_.Run(static_cast<int>(utf8.size()) / 5 + 4);
    }

    // The composition now: its text, the cursor and the part converted, in characters.
    void Compose(std::string const& utf8, int start, int length)
    {
        PushDesktopComposition(utf8.c_str(), start, length);
        bench_.Run(2);
    }

    void Press(platform::UINT key)
    {
        platform::TestInjectKey(ovkit::GetMainWindow(), key, true);
        bench_.Run(1);
        platform::TestInjectKey(ovkit::GetMainWindow(), key, false);
    }

    // Enter; the frame the screen saw it in (its state finished), or -1.
    int Enter()
    {
        ovkit::RESOURCE_HANDLE const handle = Screen().handle();
        Press(platform::VK_RETURN);
        for (int i = 0; i < 6; ++i) {
            bench_.Run(1);
            if (Screen().handle() != handle) {
                return bench_.Frame();
            }
        }
        return -1;
    }

    std::string Typed() const
    {
        char buffer[TextInputRequest::ResultSize] = {};
        ovkit::GetKeyInputText(buffer, const_cast<TextInputScreen*>(this)->Screen().handle());
        return buffer;
    }

    GameBench bench_;
};

}  // namespace

// Opened: SE 28, events from the eighth frame, the prompt and the box sliding
// in from the left, typing at once; Enter closes with SE 44 and the result,
// the close taking two frames.
TEST_F(TextInputScreen, OpensTypesAndCloses)
{
    int const open = Ask(22);
    std::vector<int> lefts;
    for (int i = 0; i < 10; ++i) {
        bench_.Run(1);
        lefts.push_back(Screen().textLeft());
        if (i == 3) {
            vun2test::ExpectFrameLike(bench_.BackScreen(), FrameFolder, "input-opening");
        }
        EXPECT_EQ(State().opening, i < 6 ? 1 : 0) << "frame " << i;
    }
    EXPECT_THAT(bench_.SoundsStarted(open), Contains("SE 28"));
    EXPECT_LT(lefts.front(), -300);
    EXPECT_EQ(lefts.back(), 149);  // what is left of 800 after nine halvings
    EXPECT_TRUE(std::is_sorted(lefts.begin(), lefts.end()));
    EXPECT_EQ(ovkit::GetKeyInputState(Screen().handle()), 0);

    Type("Guild 1");
    EXPECT_EQ(Typed(), "Guild 1");
    ovkit::RESOURCE_HANDLE const handle = Screen().handle();
    int const decided = Enter();
    ASSERT_GT(decided, 0);
    EXPECT_THAT(bench_.SoundsStarted(decided), Contains("SE 44"));
    EXPECT_STREQ(Request().result, "Guild 1");
    EXPECT_EQ(State().closed, 1);
    EXPECT_EQ(State().closing, 1);
    EXPECT_EQ(ovkit::GetKeyInputState(handle), -1);  // deleted
    bench_.Run(1);
    EXPECT_EQ(State().visible, 1);
    bench_.Run(1);
    EXPECT_EQ(State().visible, 0);
    EXPECT_EQ(bench_.Finish(), 0);
}

// What arrives is held in code page 932 with its terminator, whole
// characters only, within the maximum.
TEST_F(TextInputScreen, TextsArriveWholeInCodePage932)
{
    struct Case {
        char const* name;
        int maximum;
        std::vector<std::string> typed;
        std::string result;  // empty: only checked to be whole
    };
    Case const cases[] = {
        {"ascii", 22, {"Vun guild-2 !"}, "Vun guild-2 !"},
        {"half-width kana", 22, {Utf8(u8"ｷﾞﾙﾄﾞ")}, "ｷﾞﾙﾄﾞ"},
        // 1 + 10 x 2 bytes, then one more kanji takes the last one's place.
        {"22 bytes", 22, {"a", Utf8(u8"一二三四五"), Utf8(u8"六七八九十"), Utf8(u8"百")}, "a一二三四五六七八九百"},
        {"eleven kanji", 22, {Utf8(u8"一二三四五六七八九十"), Utf8(u8"百")}, "一二三四五六七八九十百"},
        {"emoji", 22, {Utf8(u8"a\U0001F600b")}, ""},
        {"maximum 0", 0, {"abc"}, "ac"},
        {"maximum 1", 1, {Utf8(u8"漢字")}, "字"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.maximum);
        EXPECT_EQ(Request().maximumLength, std::max(2, c.maximum));
        for (std::string const& piece : c.typed) {
            Type(piece);
        }
        std::memset(Request().result, 'x', sizeof Request().result);
        ASSERT_GT(Enter(), 0);
        std::string const result = Request().result;
        EXPECT_LE(result.size(), static_cast<std::size_t>(Request().maximumLength));
        EXPECT_TRUE(IsWholeCp932(result)) << result;
        if (!c.result.empty()) {
            EXPECT_EQ(result, c.result);
        } else {
            EXPECT_GE(result.size(), 2u);
        }
        bench_.Run(3);
        EXPECT_EQ(State().visible, 0);
    }
}

// Japanese by the input method: the composition drawn in the box with its
// converting clause, then the commit typed.
TEST_F(TextInputScreen, TheInputMethodComposesAndCommits)
{
    Open(22);
    Type("a");
    platform::TestFeedImeClauses(ovkit::GetMainWindow(), {0, 4, 8}, {1, 1, 1, 1, 0, 0, 0, 0});
    Compose(Utf8(u8"漢字です"), 0, 2);
    EXPECT_EQ(Typed(), "a");
    vun2test::ExpectFrameLike(bench_.BackScreen(), FrameFolder, "input-composing");
    Type(Utf8(u8"漢字です"));
    EXPECT_EQ(Typed(), "a漢字です");
    ASSERT_GT(Enter(), 0);
    EXPECT_STREQ(Request().result, "a漢字です");
}

// Esc cannot cancel: the line stays and the screen with it (the window's own
// reset question answered no).
TEST_F(TextInputScreen, EscDoesNothing)
{
    Open(22);
    Type("abc");
    bench_.AnswerBoxes({platform::IDNO});
    Press(platform::VK_ESCAPE);
    bench_.Run(3);
    EXPECT_EQ(ovkit::GetKeyInputState(Screen().handle()), 0);
    EXPECT_EQ(Typed(), "abc");
    EXPECT_EQ(State().active, 1);
    EXPECT_EQ(State().closed, 0);
}

// Enter on an empty line, again and again: open, a new empty handle, no sound.
TEST_F(TextInputScreen, EnterOnAnEmptyLineStartsAgain)
{
    Open(22);
    for (int i = 0; i < 3; ++i) {
        ovkit::RESOURCE_HANDLE const handle = Screen().handle();
        int const frame = Enter();
        ASSERT_GT(frame, 0);
        EXPECT_THAT(bench_.SoundsStarted(frame), Not(Contains("SE 44")));
        EXPECT_EQ(ovkit::GetKeyInputState(handle), -1);
        EXPECT_EQ(ovkit::GetKeyInputState(Screen().handle()), 0);
        EXPECT_EQ(State().active, 1);
        EXPECT_EQ(State().closing, 0);
        EXPECT_EQ(State().closed, 0);
    }
    Type("x");
    ASSERT_GT(Enter(), 0);
    EXPECT_STREQ(Request().result, "x");
}

// A maximum the result cannot hold is cut to what it can, with its terminator.
TEST_F(TextInputScreen, TheMaximumFitsTheResult)
{
    Open(1000);
    EXPECT_EQ(Request().maximumLength, 255);
    for (int i = 0; i < 10; ++i) {
        Type(std::string(30, static_cast<char>('a' + i)));
    }
    EXPECT_EQ(Typed().size(), 255u);
    EXPECT_EQ(ovkit::GetKeyInputState(Screen().handle()), 0);
    ASSERT_GT(Enter(), 0);
    EXPECT_EQ(std::strlen(Request().result), 255u);
    EXPECT_EQ(Request().maximumLength, 255);
    EXPECT_EQ(Request().prompt, "ギルド名を入力してください");
}

// With the engine's handles all taken, no Enter is read from a missing
// handle: the old result stays and the screen waits, making its handle when
// one is free.
TEST_F(TextInputScreen, NoFreeHandleIsNoEnter)
{
    std::vector<int> taken;
    for (int handle = ovkit::MakeKeyInputHandle(8, 0, 0, 0, 0); handle != -1;
         handle = ovkit::MakeKeyInputHandle(8, 0, 0, 0, 0)) {
        taken.push_back(handle);
    }
    ASSERT_EQ(taken.size(), 256u);
    int const open = Ask(22);
    std::strcpy(Request().result, "old name");
    bench_.Run(12);
    EXPECT_THAT(bench_.SoundsStarted(open), Contains("SE 28"));
    EXPECT_EQ(State().active, 1);
    EXPECT_EQ(State().closed, 0);
    EXPECT_EQ(ovkit::GetKeyInputState(Screen().handle()), -1);
    EXPECT_STREQ(Request().result, "old name");

    ovkit::DeleteKeyInputHandle(taken.back());
    bench_.Run(2);
    EXPECT_EQ(ovkit::GetKeyInputState(Screen().handle()), 0);
    Type("new");
    ASSERT_GT(Enter(), 0);
    EXPECT_STREQ(Request().result, "new");
    for (std::size_t i = 0; i + 1 < taken.size(); ++i) {
        ovkit::DeleteKeyInputHandle(taken[i]);
    }
}

// The screen holds one handle: opening again and the reset give back the held one.
TEST_F(TextInputScreen, AReopenOrAResetDeletesTheHeldHandle)
{
    Open(22);
    ovkit::RESOURCE_HANDLE const first = Screen().handle();
    Ask(22);
    bench_.Run(2);
    ovkit::RESOURCE_HANDLE const second = Screen().handle();
    EXPECT_EQ(ovkit::GetKeyInputState(first), -1);
    EXPECT_EQ(ovkit::GetKeyInputState(second), 0);
    Press(platform::VK_F12);
    bench_.Run(2);
    EXPECT_EQ(ovkit::GetKeyInputState(second), -1);
    EXPECT_EQ(Screen().handle(), 0);
}
