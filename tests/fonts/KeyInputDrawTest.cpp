// Key-input texts drawn in the default font on the texture road: the text
// with its cursor, scrolled to keep the cursor in a narrow draw area, a
// selection on its box, and the input method's composition.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "DrawSupport.h"
#include "FontSupport.h"
#include "GraphScene.h"
#include "OvFont.h"
#include "OvGraphicsDevice.h"
#include "OvInput.h"

using namespace ovkit;

namespace {

class KeyInputDraw : public fonttest::EngineWithGameFonts {
protected:
    void SetUp() override
    {
        EngineWithGameFonts::SetUp();
        SetHardwareRenderingFlag(1);
        ASSERT_EQ(InitializeEngine(), 0);
        ASSERT_EQ(IsDeviceCreated(), 1);
        font_ = GetDefaultFontHandle();
        ASSERT_NE(font_, -1);
        size_ = GetFontSize(font_);
        handle_ = MakeKeyInputHandle(80, 0, 0, 0, 0);
        ASSERT_NE(handle_, -1);
        ASSERT_EQ(ActivateKeyInput(handle_), 0);
    }
    void Type(char const* text)
    {
        for (char const* p = text; *p != '\0'; ++p) {
            PushTypedChar(static_cast<std::uint8_t>(*p));
        }
        ASSERT_EQ(StepKeyInput(), 0);
    }
    static d3dtest::Frame Frame()
    {
        FlushVertexBatch();
        EndSceneIfBegun();
        return d3dtest::ReadFrame(D3D9.device);
    }
    static int Differing(d3dtest::Frame const& a, d3dtest::Frame const& b)
    {
        int count = 0;
        for (std::size_t i = 0; i < a.pixels.size(); ++i) {
            count += (a.pixels[i] & 0xFFFFFFu) != (b.pixels[i] & 0xFFFFFFu) ? 1 : 0;
        }
        return count;
    }

    RESOURCE_HANDLE font_ = -1;
    int size_ = 0;
    int handle_ = -1;
};

}  // namespace

TEST_F(KeyInputDraw, TheTextIsTheDefaultFontsWithTheCursorAfterIt)
{
    Type("ab\x82\xA0");  // "abあ"
    ClearDrawScreenRect(nullptr);
    ASSERT_EQ(DrawKeyInputText(100, 200, handle_), 0);
    d3dtest::Frame const got = Frame();

    ClearDrawScreenRect(nullptr);
    int const width = MeasureTextWidth("ab\x82\xA0", -1, font_, 0);
    DrawTextWithFont(100, 200, "ab\x82\xA0", PackColorCode(255, 255, 255), font_, PackColorCode(0, 0, 0), 0);
    PutBox(100 + width, 200, 102 + width, 200 + size_, PackColorCode(255, 255, 255), 1);
    d3dtest::Frame const wanted = Frame();
    EXPECT_EQ(Differing(got, wanted), 0);
    EXPECT_EQ(got.At(100 + width, 200 + size_ / 2) & 0xFFFFFFu, 0xFFFFFFu) << "the cursor bar";
    if (Differing(got, wanted) != 0) {
        vun2test::WriteFrames("key-input", got, wanted);
    }
    EXPECT_EQ(DrawKeyInputText(100, 200, -5), -1);
    SetDrawAreaRect(10, 10, 10, 10);
    EXPECT_EQ(DrawKeyInputText(100, 200, handle_), -1) << "an empty draw area";
}

// A text wider than the room scrolls so that the cursor stays at the right end.
TEST_F(KeyInputDraw, ALongTextScrollsToKeepTheCursorInTheArea)
{
    std::string const text(30, 'a');
    Type(text.c_str());
    platform::RECT const area{100, 0, 200, 30};  // one line: a second would end below it
    SetDrawAreaRect(area.left, area.top, area.right, area.bottom);
    ClearDrawScreenRect(nullptr);
    ASSERT_EQ(DrawKeyInputText(100, 5, handle_), 0);
    KEY_INPUT_RECORD const* r = GetKeyInputRecord(handle_);
    int const one = MeasureTextWidth("a", -1, font_, 0);
    ASSERT_GT(one, 0);
    int const shown = MeasureTextWidth(text.c_str() + r->scrollStart, -1, font_, 0);
    EXPECT_LE(shown, 100) << "the text from the scroll start fits the room";
    EXPECT_GT(shown + one, 100) << "and one character more would not";
    int const cursorX = 100 + shown;
    EXPECT_LT(cursorX, area.right);
    d3dtest::Frame const got = Frame();
    EXPECT_EQ(got.At(cursorX, 5 + size_ / 2) & 0xFFFFFFu, 0xFFFFFFu) << "the cursor is in sight";
    // Back at the start, the text shows from its first character again.
    PushTypedChar(0x1A);  // Home
    StepKeyInput();
    DrawKeyInputText(100, 5, handle_);
    EXPECT_EQ(r->scrollStart, 0);
}

// Selected characters are drawn black on a white box.
TEST_F(KeyInputDraw, ASelectionIsDrawnOnItsBox)
{
    Type("abcd");
    KEY_INPUT_RECORD* r = GetKeyInputRecord(handle_);
    r->selectionStart = 3;
    r->selectionEnd = 1;
    ClearDrawScreenRect(nullptr);
    ASSERT_EQ(DrawKeyInputText(100, 200, handle_), 0);
    d3dtest::Frame const got = Frame();
    int const one = MeasureTextWidth("a", -1, font_, 0);
    // The selection box spans "bc": white where the black text leaves it.
    int white = 0;
    int black = 0;
    for (int y = 200; y < 200 + size_; ++y) {
        for (int x = 100 + one; x < 100 + 3 * one; ++x) {
            std::uint32_t const v = got.At(x, y) & 0xFFFFFFu;
            white += v == 0xFFFFFFu ? 1 : 0;
            black += v == 0 ? 1 : 0;
        }
    }
    EXPECT_GT(white, one * size_);
    EXPECT_GT(black, 10) << "the selected text";
    EXPECT_EQ(got.At(100 + 3 * one + 1, 200 + 1) & 0xFFFFFFu, 0u) << "no box behind d";
}

// The input method's composition: a box in the composition colour behind it
// at the cursor, converting characters on red, clause lines below.
TEST_F(KeyInputDraw, TheCompositionIsDrawnAtTheCursor)
{
    Type("ab");
    TextInput.imeEnabled = 1;
    TextInput.imeOpen = 1;
    std::strcpy(TextInput.composition, "\x82\xA9\x82\xC8");  // "かな"
    TextInput.attributes[0] = 0;
    TextInput.attributes[2] = 1;
    TextInput.attributeCount = 4;
    TextInput.clauses[0] = 0;
    TextInput.clauses[1] = 4;
    TextInput.clauseCount = 2;
    TextInput.imeCursor = 2;
    ClearDrawScreenRect(nullptr);
    ASSERT_EQ(DrawKeyInputText(100, 200, handle_), 0);
    d3dtest::Frame const got = Frame();
    int const at = 100 + MeasureTextWidth("ab", -1, font_, 0);
    int const m = size_ / 10;
    EXPECT_EQ(got.At(at + 1, 201) & 0xFFFFFFu, 0xFFFF00u) << "the composition box";
    int const second = at + MeasureTextWidth("\x82\xA9", -1, font_, 0);
    EXPECT_EQ(got.At(second + 1, 201) & 0xFFFFFFu, 0xFF0000u) << "the converting character's box";
    EXPECT_EQ(got.At(at + 2 * m + 1, 200 + size_ + m) & 0xFFFFFFu, 0xFFFFFFu) << "the clause line";
    int const end = at + MeasureTextWidth("\x82\xA9\x82\xC8", -1, font_, 0);
    EXPECT_EQ(got.At(end + 1, 200 + size_ / 2) & 0xFFFFFFu, 0x00FFFFu) << "the input method's cursor";
    if (std::getenv("VUN2_WRITE_FRAMES") != nullptr) {
        vun2test::WriteFrames("composition", got, got);
    }
    TextInput.imeEnabled = 0;
    TextInput.imeOpen = 0;
    TextInput.composition[0] = '\0';
}
