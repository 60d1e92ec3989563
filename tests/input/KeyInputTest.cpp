// Key-input handles: typed characters from the ring, the editing codes,
// lengths in bytes with double-byte characters never split, the handle table.
#include <string>

#include "InputTestSupport.h"

using namespace ovkit;
using inputtest::EngineInput;

namespace {

// Each test begins with the engine already started, so Frame() can pump messages and the window
// exists. The helpers type through the ring and read back through the public calls; some tests
// also look into TextInput, because cursor, selection and counters are checked there.
class KeyInput : public EngineInput {
protected:
    void SetUp() override
    {
        EngineInput::SetUp();
        ASSERT_EQ(Start(), 0);
    }

    // Bytes as the window puts them into the ring, taken by the next frame.
    static void Type(std::string const& bytes)
    {
        // Read as unsigned char so that a lead byte such as 0x83 goes in as 131 and not as a
        // negative number where char is signed.
        for (unsigned char byte : bytes) {
            PushTypedChar(byte);
        }
        Frame();
    }

    static std::string Text(int handle)
    {
        // Zero-filled, so a failed read still returns a terminated, empty string. EXPECT is used
        // because gtest's ASSERT macros cannot stand in a function that returns a value.
        char buffer[256] = {};
        EXPECT_EQ(GetKeyInputText(buffer, handle), 0);
        return buffer;
    }

    // The handle is activated at once, since typed bytes go to the active handle. With the
    // defaults Esc does not cancel and every kind of character is taken.
    static int Make(int maxLength, int cancel = 0, int single = 0, int numbers = 0, int dbcs = 0)
    {
        int const handle = MakeKeyInputHandle(maxLength, cancel, single, numbers, dbcs);
        EXPECT_NE(handle, -1);
        EXPECT_EQ(ActivateKeyInput(handle), 0);
        return handle;
    }
};

// Separate strings rather than escapes inside longer literals: a hex escape runs on over following
// hex digits, so "\x10" with a "b" directly after it would be one different escape.
constexpr char Left[] = "\x1D";
constexpr char Right[] = "\x1C";
constexpr char Delete[] = "\x10";
constexpr char Home[] = "\x1A";
constexpr char End[] = "\x19";

}  // namespace

TEST_F(KeyInput, TypedTextAndTheEditingCodes)
{
    struct Case {
        int maxLength;
        std::string typed;
        std::string want;
        int cursor;
    };
    std::string const ro = "ロ";  // 0x83 0x8D
    // Lengths count bytes. In {4, "ab" + ro + "c"} the text is full after ro (2 + 2 bytes); "c"
    // needs one byte, but ro leaves whole, giving "ab" and then "abc" with the cursor at 3.
    Case const cases[] = {
        {4, "abcde", "abce", 4},                                  // the fifth replaces the last
        {4, std::string("abcd") + Left + Left + "x", "abxc", 3},  // inserted at the cursor
        {8, "a" + ro + "\x08", "a", 1},                           // Backspace takes both bytes
        {8, ro + "b" + Home + Delete, "b", 0},                    // Delete takes both bytes
        {8, "a" + ro + Left + Left + Right, "a" + ro, 1},         // the cursor never splits a character
        {4, "ab" + ro + "c", "abc", 3},                           // no room: the last character goes first
        {3, "ab" + ro, "a" + ro, 3},
        {1, ro + "a", "a", 1},                                    // never fits: refused, no endless loop
        {8, std::string("ab\tc\x1E\x1F"), "abc", 3},              // Tab, up and down do nothing
        {8, std::string("abc") + Home + End + "d", "abcd", 4},
    };
    for (Case const& c : cases) {
        int const handle = Make(c.maxLength);
        Type(c.typed);
        EXPECT_EQ(Text(handle), c.want) << c.typed;
        // The low 16 bits of a handle are its index in the table.
        EXPECT_EQ(TextInput.keyInputs[handle & 0xFFFF].cursor, c.cursor) << c.typed;
        EXPECT_EQ(GetKeyInputState(handle), 0);
        EXPECT_EQ(DeleteKeyInputHandle(handle), 0);
    }
}

TEST_F(KeyInput, KeysTypedOnTheWindowReachTheHandleWithShiftSelecting)
{
    int const handle = Make(16);
    for (platform::UINT vk : {platform::UINT{'A'}, platform::UINT{'B'}, platform::UINT{'C'}}) {
        platform::TestInjectKey(GetMainWindow(), vk, true);
        platform::TestInjectKey(GetMainWindow(), vk, false);
    }
    // Three presses with their releases make six key messages, more than the pump takes in one
    // pass, so a second frame is needed before the text is complete.
    Frame();
    Frame();
    EXPECT_EQ(Text(handle), "abc");
    platform::TestInjectKey(GetMainWindow(), platform::VK_LSHIFT, true);
    // Shift gets a frame of its own, so it is already held when the arrow keys are handled.
    Frame();
    platform::TestInjectKey(GetMainWindow(), platform::VK_LEFT, true);
    platform::TestInjectKey(GetMainWindow(), platform::VK_LEFT, false);
    platform::TestInjectKey(GetMainWindow(), platform::VK_LEFT, true);
    platform::TestInjectKey(GetMainWindow(), platform::VK_LEFT, false);
    Frame();
    Frame();
    KEY_INPUT_RECORD const& r = TextInput.keyInputs[handle & 0xFFFF];
    // The start stays where the cursor stood and the end moves with it, 3 to 2 to 1. A selection
    // made leftwards therefore has start greater than end.
    EXPECT_EQ(r.selectionStart, 3);
    EXPECT_EQ(r.selectionEnd, 1);
    platform::TestInjectKey(GetMainWindow(), platform::VK_LSHIFT, false);
    Frame();
    // With a selection Delete removes the selected "bc", not the character after the cursor.
    Type(Delete);
    EXPECT_EQ(Text(handle), "a");
    platform::TestInjectKey(GetMainWindow(), platform::VK_RETURN, true);
    Frame();
    Frame();
    EXPECT_EQ(GetKeyInputState(handle), 1);
    // Enter finishes the input (state 1) and also leaves no handle active.
    EXPECT_EQ(TextInput.activeHandle, -1);
}

TEST_F(KeyInput, NumbersOnlyAndTheByteKindOptions)
{
    int handle = Make(8, 0, 0, 1);
    // The minus after "1", the second point and the letter are refused; the rest gives "12.34".
    Type("1-2.3.4a");
    EXPECT_EQ(Text(handle), "12.34");
    // A minus is taken at the very front, which is why the cursor goes Home first.
    Type(std::string(Home) + "-");
    EXPECT_EQ(Text(handle), "-12.34");
    DeleteKeyInputHandle(handle);

    handle = Make(8, 0, 1);
    Type("aロb");
    EXPECT_EQ(Text(handle), "ab");
    // A refused character leaves the selection and its text alone.
    KEY_INPUT_RECORD& r = TextInput.keyInputs[handle & 0xFFFF];
    r.selectionStart = 0;
    r.selectionEnd = 2;
    Type("ロ");
    EXPECT_EQ(Text(handle), "ab");
    EXPECT_EQ(r.selectionEnd, 2);
    // An accepted character replaces the whole selection, so "ab" becomes "c".
    Type("c");
    EXPECT_EQ(Text(handle), "c");
    DeleteKeyInputHandle(handle);

    handle = Make(8, 0, 0, 0, 1);
    Type("aロb");
    EXPECT_EQ(Text(handle), "ロ");
    DeleteKeyInputHandle(handle);
}

TEST_F(KeyInput, EscCancelsOnlyWhenAllowed)
{
    int handle = Make(8);
    Type("ab\x1B");
    EXPECT_EQ(GetKeyInputState(handle), 0);
    DeleteKeyInputHandle(handle);
    handle = Make(8, 1);
    // The literal is split because "c" and "d" are hex digits and would be read as part of the
    // escape.
    Type("ab\x1B" "cd");
    EXPECT_EQ(GetKeyInputState(handle), 2);
    EXPECT_EQ(Text(handle), "ab");  // nothing after the cancel reaches it
    // Activating again sets a cancelled handle back to state 0.
    EXPECT_EQ(ActivateKeyInput(handle), 0);
    EXPECT_EQ(GetKeyInputState(handle), 0);
}

TEST_F(KeyInput, TheHandleTableAndTheInputMethodSwitch)
{
    EXPECT_EQ(TextInputUsesIME(), 0);
    int const first = MakeKeyInputHandle(4, 0, 0, 0, 0);
    // The index sits in the low 16 bits, a check value in the ten bits from 16 and the constant 9
    // from bit 26. The first handle has index 0 and check value 0.
    EXPECT_EQ(first, 0 | (0 << 16) | (9 << 26));
    EXPECT_EQ(TextInputUsesIME(), 1);
    EXPECT_NE(platform::WINNLSGetEnableStatus(GetMainWindow()), 0);
    std::vector<int> handles{first};
    for (int i = 1; i < 256; ++i) {
        handles.push_back(MakeKeyInputHandle(4, 0, 0, 0, 0));
        ASSERT_NE(handles.back(), -1);
    }
    EXPECT_EQ(MakeKeyInputHandle(4, 0, 0, 0, 0), -1);  // the 257th
    for (int handle : handles) {
        EXPECT_EQ(DeleteKeyInputHandle(handle), 0);
    }
    EXPECT_EQ(DeleteKeyInputHandle(first), -1);  // gone
    // The input method goes on with the first handle and off again when the last one is deleted.
    EXPECT_EQ(TextInputUsesIME(), 0);
    EXPECT_EQ(platform::WINNLSGetEnableStatus(GetMainWindow()), 0);
    // Check values wrap above 1022.
    TextInput.checkCounter = 1022;
    int const last = MakeKeyInputHandle(4, 0, 0, 0, 0);
    EXPECT_EQ((last >> 16) & 0x3FF, 1022);
    EXPECT_EQ(TextInput.checkCounter, 0);
    // Same index, but the check value is now 1023 instead of 1022, so the handle is refused. This
    // is how a stale handle to a reused slot is told apart.
    EXPECT_EQ(GetKeyInputState(last + (1 << 16)), -1);
    EXPECT_EQ(GetKeyInputState(-1), -1);
    EXPECT_EQ(ActivateKeyInput(0), -1);
}

TEST_F(KeyInput, TheRingKeepsALoneLeadByteAndRefusesWhenFull)
{
    FlushTypedChars();
    std::uint8_t out[2] = {};
    PushTypedChar(0x83);
    EXPECT_EQ(PopTypedChar(out, 1), 0);
    // The lead byte waits in the ring until its second byte comes; the pop answers 0 and takes
    // nothing.
    EXPECT_EQ(TextInput.ringWrite - TextInput.ringRead, 1);
    PushTypedChar(0x8D);
    EXPECT_EQ(PopTypedChar(out, 0), 2);  // a look leaves it
    EXPECT_EQ(PopTypedChar(out, 1), 2);
    EXPECT_EQ(out[0], 0x83);
    EXPECT_EQ(out[1], 0x8D);
    EXPECT_EQ(PopTypedChar(out, 1), 0);
    FlushTypedChars();
    int pushed = 0;
    // A full ring answers with something other than 0, which ends the loop.
    while (PushTypedChar('a') == 0) {
        ++pushed;
    }
    EXPECT_EQ(pushed, 1024);
    FlushTypedChars();
    EXPECT_EQ(PopTypedChar(out, 1), 0);
}

TEST_F(KeyInput, CopyCutAndPasteThroughTheClipboard)
{
    int const handle = Make(16);
    // Shift+Home selects "def" from the end; Ctrl+C copies, Ctrl+X cuts.
    Type("abcdef");
    platform::TestInjectKey(GetMainWindow(), platform::VK_LSHIFT, true);
    Frame();
    // The cursor moves from 6 to 3 with Shift held, which selects "def".
    Type(std::string(Left) + Left + Left);
    platform::TestInjectKey(GetMainWindow(), platform::VK_LSHIFT, false);
    Frame();
    Type("\x03");
    char copied[16] = {};
    EXPECT_EQ(ReadClipboardText(copied, sizeof copied), 0);
    EXPECT_STREQ(copied, "def");
    EXPECT_EQ(ReadClipboardText(nullptr, 0), 5);  // the block (text and terminator) + 1
    // Copying left the selection in place, so the cut takes the same three characters.
    Type("\x18");
    EXPECT_EQ(Text(handle), "abc");

    // A pasted text loses its line breaks; a double-byte character stays whole.
    WriteClipboardText("x\r\nロ\ny");
    // Seven bytes of text (1 + 2 + 2 + 1 + 1), the terminator, and 1 more make 9.
    EXPECT_EQ(ReadClipboardText(nullptr, 0), 9);
    char small[4] = {};
    EXPECT_EQ(ReadClipboardText(small, sizeof small), 0);  // bounded by the buffer
    EXPECT_STREQ(small, "x\r\n");
    Type("\x16");
    Frame();
    EXPECT_EQ(Text(handle), "abcxロy");

    WriteClipboardText("");
    EXPECT_EQ(ReadClipboardText(nullptr, 0), -1);  // no text
}
