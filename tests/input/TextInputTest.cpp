// Typed text and the input method through SDL's own text events: characters
// in code page 932, the composition the engine keeps, commits, cancels, the
// restart after activation and the candidate page; and dropped files.
#include <cstring>
#include <string>
#include <vector>

#include "InputTestSupport.h"

using namespace ovkit;
using inputtest::EngineInput;

namespace {

// UTF-8 texts as the desktop sends them (the sources' literals are code page 932).
std::string Utf8(char8_t const* text) { return reinterpret_cast<char const*>(text); }

class TextInputTest : public EngineInput {
protected:
    void SetUp() override
    {
        EngineInput::SetUp();
        ASSERT_EQ(Start(), 0);
        handle_ = MakeKeyInputHandle(32, 1, 0, 0, 0);
        ASSERT_NE(handle_, -1);
        ASSERT_EQ(ActivateKeyInput(handle_), 0);
    }

    static std::uint32_t WindowId()
    {
        return SDL_GetWindowID(static_cast<SDL_Window*>(platform::GetSdlWindow(GetMainWindow())));
    }

    static void PushText(std::string const& utf8)
    {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = WindowId();
        std::strncpy(event.text.text, utf8.c_str(), sizeof event.text.text - 1);
        SDL_PushEvent(&event);
    }

    // The composition now: its text, the cursor and the length of the part
    // being converted, in characters.
    static void PushEditing(std::string const& utf8, int start, int length = 0)
    {
        SDL_Event event{};
        event.type = SDL_TEXTEDITING;
        event.edit.windowID = WindowId();
        std::strncpy(event.edit.text, utf8.c_str(), sizeof event.edit.text - 1);
        event.edit.start = start;
        event.edit.length = length;
        SDL_PushEvent(&event);
    }

    // The pump takes five messages a pass: a few frames take every character.
    static void Frames()
    {
        for (int i = 0; i < 4; ++i) {
            Frame();
        }
    }

    std::string Text() const
    {
        char buffer[64] = {};
        EXPECT_EQ(GetKeyInputText(buffer, handle_), 0);
        return buffer;
    }

    static std::vector<int> Clauses() { return {TextInput.clauses, TextInput.clauses + TextInput.clauseCount}; }
    static std::vector<int> Attributes()
    {
        return {TextInput.attributes, TextInput.attributes + TextInput.attributeCount};
    }

    int handle_ = -1;
};

}  // namespace

TEST_F(TextInputTest, DesktopTextArrivesInCodePage932)
{
    // Double-byte characters come as their two bytes, half-width kana as one.
    PushText(Utf8(u8"aロｱ漢"));
    Frames();
    EXPECT_EQ(Text(), "aロｱ漢");
    EXPECT_EQ(Text().size(), 6u);
    // Keys still give the control characters: Backspace takes the whole kanji.
    platform::TestInjectKey(GetMainWindow(), platform::VK_BACK, true);
    platform::TestInjectKey(GetMainWindow(), platform::VK_BACK, false);
    Frame();
    EXPECT_EQ(Text(), "aロｱ");
    // A text the code page cannot hold arrives replaced, never as broken bytes.
    PushText(Utf8(u8"\u00e9"));
    Frame();
    ASSERT_EQ(Text().size(), 5u);
    EXPECT_LT(static_cast<unsigned char>(Text()[4]), 0x80);
    platform::TestInjectKey(GetMainWindow(), platform::VK_RETURN, true);
    Frame();
    EXPECT_EQ(GetKeyInputState(handle_), 1);
}

TEST_F(TextInputTest, TheCompositionIsFollowedAndCommitted)
{
    PushText("a");
    PushEditing(Utf8(u8"かん"), 2);
    Frame();
    EXPECT_EQ(TextInput.composing, 1);
    EXPECT_EQ(TextInput.imeOpen, 1);
    EXPECT_STREQ(TextInput.composition, "かん");
    EXPECT_EQ(TextInput.imeCursor, 2);
    EXPECT_EQ(Clauses(), (std::vector<int>{0, 4}));
    EXPECT_EQ(Attributes(), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(Text(), "a");

    // Keys the input method takes while it composes edit no text, and the key
    // state still sees them.
    platform::TestInjectKey(GetMainWindow(), platform::VK_BACK, true);
    Frame();
    EXPECT_EQ(CheckKeyPressed(0x0E), 1);
    platform::TestInjectKey(GetMainWindow(), platform::VK_BACK, false);
    Frame();
    EXPECT_EQ(Text(), "a");

    // Converting: the marked part is its own clause with its attribute.
    PushEditing(Utf8(u8"漢字です"), 0, 2);
    Frame();
    EXPECT_STREQ(TextInput.composition, "漢字です");
    EXPECT_EQ(TextInput.imeCursor, 0);
    EXPECT_EQ(Clauses(), (std::vector<int>{0, 4, 8}));
    EXPECT_EQ(Attributes(), (std::vector<int>{1, 1, 1, 1, 0, 0, 0, 0}));

    PushText(Utf8(u8"漢字です"));
    Frames();
    EXPECT_EQ(Text(), "a漢字です");
    EXPECT_EQ(TextInput.composing, 0);
    EXPECT_STREQ(TextInput.composition, "");
    EXPECT_EQ(TextInput.imeOpen, 0);  // ended compositions count as closed
}

TEST_F(TextInputTest, TheTestSideFeedsClausesAttributesAndCandidates)
{
    platform::HWND const window = GetMainWindow();
    PushEditing(Utf8(u8"かんじ"), 3);
    Frame();
    platform::TestFeedImeClauses(window, {0, 4, 6}, {1, 1, 1, 1, 0, 0});
    Frame();
    EXPECT_EQ(Clauses(), (std::vector<int>{0, 4, 6}));
    EXPECT_EQ(Attributes(), (std::vector<int>{1, 1, 1, 1, 0, 0}));

    std::vector<std::string> candidates;
    for (int i = 0; i < 12; ++i) {
        candidates.push_back("候補" + std::to_string(i));
    }
    platform::TestShowImeCandidates(window, candidates, 6);
    Frame();
    ASSERT_NE(TextInput.candidateList, nullptr);
    IME_CANDIDATE_PAGE page;
    EXPECT_EQ(GetIMECandidatePage(5, &page), 0);
    EXPECT_EQ(page.first, 5);
    EXPECT_EQ(page.count, 5);
    EXPECT_EQ(page.selected, 1);
    EXPECT_STREQ(page.lines[0], "1:候補5");
    EXPECT_STREQ(page.lines[4], "5:候補9");
    EXPECT_STREQ(page.counter, "7/12");
    // The last page holds what is left.
    platform::TestShowImeCandidates(window, candidates, 11);
    Frame();
    GetIMECandidatePage(5, &page);
    EXPECT_EQ(page.first, 10);
    EXPECT_EQ(page.count, 2);
    EXPECT_STREQ(page.counter, "12/12");

    // Drawing tells the input method the page it shows.
    EXPECT_EQ(DrawIMECandidates(0, 0, 5), 0);
    platform::HIMC context = platform::ImmGetContext(window);
    platform::DWORD const size = platform::ImmGetCandidateListA(context, 0, nullptr, 0);
    std::vector<std::uint8_t> list(size);
    auto* header = reinterpret_cast<platform::CANDIDATELIST*>(list.data());
    ASSERT_EQ(platform::ImmGetCandidateListA(context, 0, header, size), size);
    EXPECT_EQ(header->dwPageSize, 5u);
    EXPECT_EQ(header->dwPageStart, 10u);

    // A moved composition cursor drops the kept list; so does a closed list.
    PushEditing(Utf8(u8"かんじ"), 1);
    Frame();
    EXPECT_EQ(TextInput.candidateList, nullptr);
    platform::TestShowImeCandidates(window, candidates, 0);
    Frame();
    EXPECT_NE(TextInput.candidateList, nullptr);
    platform::TestShowImeCandidates(window, {}, 0);
    Frame();
    EXPECT_EQ(TextInput.candidateList, nullptr);
    GetIMECandidatePage(5, &page);
    EXPECT_EQ(page.count, 0);
}

TEST_F(TextInputTest, AFlushCancelsTheCompositionAndTheLastHandleEndsIt)
{
    PushEditing(Utf8(u8"あ"), 1);
    Frame();
    ASSERT_EQ(TextInput.composing, 1);
    // Activating flushes: the composition goes, here and on the desktop's side.
    ASSERT_EQ(ActivateKeyInput(-1), 0);
    ASSERT_EQ(ActivateKeyInput(handle_), 0);
    Frame();
    EXPECT_EQ(TextInput.composing, 0);
    EXPECT_STREQ(TextInput.composition, "");
    // What the desktop sends next is plain text, not a commit.
    PushText("x");
    Frame();
    EXPECT_EQ(Text(), "x");

    PushEditing(Utf8(u8"い"), 1);
    Frame();
    ASSERT_EQ(TextInput.composing, 1);
    EXPECT_EQ(DeleteKeyInputHandle(handle_), 0);
    Frame();
    EXPECT_EQ(TextInput.composing, 0);
    EXPECT_STREQ(TextInput.composition, "");
    // With no handle the input method is off: compositions are not followed.
    PushEditing(Utf8(u8"う"), 1);
    Frame();
    EXPECT_EQ(TextInput.composing, 0);
    EXPECT_EQ(DrawIMECandidates(0, 0, 5), -1);
}

TEST_F(TextInputTest, ActivationRestartsTheInputMethod)
{
    // The open-status step pumps for 2 ms of the microsecond clock: a real one here.
    platform::TestUseManualClock(false);
    PushEditing(Utf8(u8"かな"), 2);
    Frame();
    ASSERT_EQ(TextInput.imeOpen, 1);
    platform::TestInjectFocus(GetMainWindow(), false);
    Frame();
    platform::TestInjectFocus(GetMainWindow(), true);
    ovkit::PumpMessages();
    EXPECT_EQ(TextInput.imeRestartStep, 0);
    EXPECT_STREQ(TextInput.savedComposition, "かな");
    for (int i = 0; i < 3; ++i) {
        ovkit::PumpMessages();
    }
    // The desktop's input method takes no text from a program: the composition
    // is not put back, and the input method is open again.
    EXPECT_EQ(TextInput.composing, 0);
    EXPECT_EQ(TextInput.imeOpen, 1);
    EXPECT_NE(platform::ImmGetOpenStatus(platform::ImmGetContext(GetMainWindow())), 0);
}

TEST_F(EngineInput, DroppedFilesAreTakenOnlyWhileTheDropSettingIsOn)
{
    ASSERT_EQ(Start(), 0);
    std::uint32_t const id = SDL_GetWindowID(static_cast<SDL_Window*>(platform::GetSdlWindow(GetMainWindow())));
    auto drop = [id](std::vector<std::string> const& paths) {
        for (auto const& path : paths) {
            SDL_Event event{};
            event.type = SDL_DROPFILE;
            event.drop.windowID = id;
            event.drop.file = SDL_strdup(path.c_str());
            SDL_PushEvent(&event);
        }
        SDL_Event done{};
        done.type = SDL_DROPCOMPLETE;
        done.drop.windowID = id;
        SDL_PushEvent(&done);
        Frame();
    };
    drop({"/tmp/a.png"});
    EXPECT_EQ(Window.droppedFileCount, 0);  // refused: the setting is 0

    Window.dropSetting = 1;
    EnableFileDrop();
    drop({"/tmp/a.png", Utf8(u8"/tmp/画像/b.png")});
    drop({"/tmp/c.png"});
    ASSERT_EQ(Window.droppedFileCount, 3);
    EXPECT_STREQ(Window.droppedFiles[0], "Z:\\tmp\\a.png");
    EXPECT_STREQ(Window.droppedFiles[1], "Z:\\tmp\\画像\\b.png");
    EXPECT_STREQ(Window.droppedFiles[2], "Z:\\tmp\\c.png");
    // The list stops at 1,000 paths.
    std::vector<std::string> many(1200, "/tmp/x");
    drop(many);
    EXPECT_EQ(Window.droppedFileCount, 1000);
    EXPECT_EQ(ClearDroppedFiles(), 0);
    EXPECT_EQ(Window.droppedFileCount, 0);

    Window.dropSetting = 0;
    EnableFileDrop();
    drop({"/tmp/d.png"});
    EXPECT_EQ(Window.droppedFileCount, 0);
}

TEST_F(EngineInput, MenusAndTheToolBarAnswerWithoutOne)
{
    ASSERT_EQ(Start(), 0);
    // This system gives the window none: every operation returns at once.
    char text[MENU_TEXT_SIZE] = {};
    EXPECT_EQ(IsMenuShown(), 0);
    EXPECT_EQ(ShowMenu(1), 0);
    EXPECT_EQ(platform::GetMenu(GetMainWindow()), nullptr);
    EXPECT_EQ(GetMenuItemText(1, text), -1);
    EXPECT_EQ(FindToolBarButton(1), -1);
    EXPECT_EQ(MeasureToolBar(), 0);
    EXPECT_EQ(RemoveAllToolBarButtons(), -1);

    // A menu given to the window: its items are collected in order, sub-menus
    // included, separators left out, and shown and hidden on the window.
    platform::HMENU sub = platform::CreatePopupMenu();
    platform::AppendMenuA(sub, platform::MF_STRING, 11, "開く");
    platform::AppendMenuA(sub, platform::MF_SEPARATOR, 0, nullptr);
    platform::AppendMenuA(sub, platform::MF_STRING, 12, "終了");
    platform::HMENU bar = platform::CreateMenu();
    platform::AppendMenuA(bar, platform::MF_POPUP, reinterpret_cast<platform::UINT_PTR>(sub), "ファイル");
    Window.menu = bar;
    Window.menuInUse = 1;
    EXPECT_EQ(CollectMenuItems(bar), 0);
    ASSERT_EQ(Window.menuItemCount, 3);
    EXPECT_STREQ(Window.menuItems[0].text, "ファイル");
    EXPECT_EQ(Window.menuItems[2].id, 12);
    EXPECT_EQ(Window.menuItems[2].position, 2);
    EXPECT_EQ(GetMenuItemText(12, text), 0);
    EXPECT_STREQ(text, "終了");
    EXPECT_EQ(ShowMenu(1), 0);
    EXPECT_EQ(IsMenuShown(), 1);
    EXPECT_EQ(platform::GetMenu(GetMainWindow()), bar);
    EXPECT_EQ(ShowMenu(0), 0);
    EXPECT_EQ(platform::GetMenu(GetMainWindow()), nullptr);
    Window.menuInUse = 0;
    Window.menuItemCount = 0;
    Window.menu = nullptr;
    EXPECT_EQ(platform::DestroyMenu(bar), 1);
    EXPECT_EQ(platform::GetMenuItemCount(sub), -1);  // gone with its parent
}
