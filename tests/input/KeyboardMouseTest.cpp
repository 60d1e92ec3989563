// The keyboard and the mouse buttons through the engine's queries: the Windows
// road (key state as of the messages pumped, through the 100-pair table), the
// DirectInput road of older systems, start-up with its fallbacks.
#include <algorithm>
#include <cstring>
#include <vector>

#include "InputTestSupport.h"
#include "LogOrder.h"

using namespace ovkit;
using inputtest::EngineInput;

namespace {

// Lists the keys held now, as the engine's key numbers. The numbers come out in rising order, so
// an expected list must be written in that order too.
std::vector<int> KeysDown()
{
    char keys[256] = {};
    EXPECT_EQ(GetKeyStateAll(keys), 0);
    std::vector<int> down;
    for (int key = 0; key < 256; ++key) {
        if (keys[key] != 0) {
            down.push_back(key);
        }
    }
    return down;
}

}  // namespace

TEST_F(EngineInput, WindowsKeysShowThroughTheTableOneFrameAfterTheirMessages)
{
    ASSERT_EQ(Start(), 0);
    Frame();
    struct Case {
        // The Windows key code goes in and the engine's key numbers come out; an empty list means
        // that the key is pumped but has no entry to show through.
        platform::UINT vk;
        std::vector<int> keys;
    };
    Case const cases[] = {
        {'A', {0x1E}},
        {'Z', {0x2C}},
        {'0', {0x0B}},
        {platform::VK_RETURN, {0x1C, 0x9C}},  // Enter sets the numeric pad's Enter too
        {platform::VK_RSHIFT, {0x36}},
        {platform::VK_LSHIFT, {0x2A}},
        {platform::VK_RCONTROL, {0x9D}},
        {platform::VK_LCONTROL, {0x1D}},
        {platform::VK_RMENU, {0xB8}},
        {platform::VK_LEFT, {0xCB}},
        {platform::VK_NUMPAD0 + 2, {0x50}},
        {platform::VK_F12, {0x58}},
        {platform::VK_SCROLL, {0x46}},
        {0xDC, {0x7D}},            // the yen key
        {platform::VK_KANA, {}},   // outside the table: never shows
        {platform::VK_CONVERT, {}},
    };
    for (Case const& c : cases) {
        platform::TestInjectKey(GetMainWindow(), c.vk, true);
        // The message is queued but not yet pumped, so the state must still be empty. This fails
        // if keys are read directly instead of as of the last pump.
        EXPECT_EQ(KeysDown(), std::vector<int>{}) << "before the frame, vk " << c.vk;
        Frame();
        EXPECT_EQ(KeysDown(), c.keys) << "vk " << c.vk;
        // The single-key query must agree with the whole-keyboard one for each number in the list.
        for (int key : c.keys) {
            EXPECT_EQ(CheckKeyPressed(key), 1);
        }
        platform::TestInjectKey(GetMainWindow(), c.vk, false);
        Frame();
        EXPECT_EQ(KeysDown(), std::vector<int>{}) << "vk " << c.vk << " released";
    }
    // Key numbers run from 0 to 255; outside that range the answer is "not pressed", not an error.
    EXPECT_EQ(CheckKeyPressed(256), 0);
    EXPECT_EQ(CheckKeyPressed(-1), 0);
    EXPECT_EQ(GetKeyStateAll(nullptr), -1);
}

TEST_F(EngineInput, BothShiftKeysKeepTheirOwnSides)
{
    ASSERT_EQ(Start(), 0);
    platform::TestInjectKey(GetMainWindow(), platform::VK_LSHIFT, true);
    platform::TestInjectKey(GetMainWindow(), platform::VK_RSHIFT, true);
    // The left key goes up while the right one is still down. A state kept for Shift as a whole
    // would lose the right key here.
    platform::TestInjectKey(GetMainWindow(), platform::VK_LSHIFT, false);
    Frame();
    EXPECT_EQ(KeysDown(), std::vector<int>{0x36});
    // The high bit of GetKeyState means "down". The side-less VK_SHIFT stays down as long as
    // either side is held.
    EXPECT_NE(platform::GetKeyState(platform::VK_SHIFT) & 0x8000, 0);
    platform::TestInjectKey(GetMainWindow(), platform::VK_RSHIFT, false);
    Frame();
    EXPECT_EQ(KeysDown(), std::vector<int>{});
    EXPECT_EQ(platform::GetKeyState(platform::VK_SHIFT) & 0x8000, 0);
}

TEST_F(EngineInput, MouseButtonsFollowTheirMessages)
{
    ASSERT_EQ(Start(), 0);
    struct Case {
        int button;
        int bit;
    };
    // Each button has its own bit, so the third one answers 4, not 3.
    for (Case c : {Case{1, 1}, Case{2, 2}, Case{3, 4}}) {
        platform::TestInjectMouseButton(GetMainWindow(), c.button, true, 20, 20);
        Frame();
        EXPECT_EQ(GetMouseButtonState(), c.bit) << "button " << c.button;
        platform::TestInjectMouseButton(GetMainWindow(), c.button, false, 20, 20);
        Frame();
        EXPECT_EQ(GetMouseButtonState(), 0);
    }
}

// A tap, pressed and released between two reads (a touchpad's is that short),
// reads as held once and released on the next read, so that its click counts;
// a press a read has seen is not seen again after its release.
TEST_F(EngineInput, ATapBetweenTwoReadsReadsAsHeldOnceThenReleased)
{
    ASSERT_EQ(Start(), 0);
    Frame();
    // A read before the first tap, so that nothing left from start-up is counted as a press.
    EXPECT_EQ(GetMouseButtonState(), 0);
    struct Case {
        int button;
        int bit;
    };
    for (Case c : {Case{1, 1}, Case{2, 2}, Case{3, 4}}) {
        platform::TestInjectMouseButton(GetMainWindow(), c.button, true, 20, 20);
        platform::TestInjectMouseButton(GetMainWindow(), c.button, false, 20, 20);
        Frame();
        EXPECT_EQ(GetMouseButtonState(), c.bit) << "button " << c.button;
        // There is no frame between these two reads: it is the read itself that uses up the tap,
        // not the passing of a frame.
        EXPECT_EQ(GetMouseButtonState(), 0) << "button " << c.button;
        Frame();
        EXPECT_EQ(GetMouseButtonState(), 0) << "button " << c.button;
    }
    // Here the press is read while held, so the release must give 0 at once and not a second, late
    // press.
    platform::TestInjectMouseButton(GetMainWindow(), 1, true, 20, 20);
    Frame();
    EXPECT_EQ(GetMouseButtonState(), 1);
    platform::TestInjectMouseButton(GetMainWindow(), 1, false, 20, 20);
    Frame();
    EXPECT_EQ(GetMouseButtonState(), 0);
}

TEST_F(EngineInput, StartsItsDevicesWithXInputAndDirectInput7)
{
    ASSERT_EQ(Start(), 0);
    EXPECT_NE(Input.xinputLibrary, nullptr);
    EXPECT_EQ(Input.directInput8, 0);
    EXPECT_NE(Input.keyboardDevice, nullptr);
    EXPECT_NE(Input.mouseDevice, nullptr);
    platform::IDirectInputA* const object = Input.directInput;
    // A second call must keep the same object; making a new one would leave the devices above
    // belonging to an abandoned one.
    EXPECT_EQ(InitializeInputDevices(), 0);  // already running: nothing changes
    EXPECT_EQ(Input.directInput, object);
    Frame();
    vun2test::ExpectInOrder(LogText(),
                            {"DirectInput関係初期化処理\r\n", "\tXInput DLL の読み込み中... 成功\r\n",
                             "\tDirectInput7 の取得中... 成功\r\n", "\t\t引き続き初期化処理... 初期化成功\r\n",
                             "ジョイパッドの初期化... \r\n", "ジョイパッドの初期化は正常に終了しました\r\n",
                             "マウスデバイスの初期化... 初期化成功\r\n", "キーボードデバイスの初期化... 初期化成功\r\n",
                             "DirectInput 関連の初期化は正常に終了しました\r\n"});
    EXPECT_EQ(TerminateEngine(), 0);
    EXPECT_NE(LogText().find("DirectInput 関連の終了処理... 完了\r\n"), std::string::npos);
    EXPECT_EQ(Input.directInput, nullptr);
}

TEST_F(EngineInput, FallsBackToDirectInput8ThenToTheMultimediaJoysticks)
{
    // These settings come before Start(), because the libraries and classes are chosen during
    // start-up. All three XInput names must be absent for the load to fail.
    platform::TestSetModuleAbsent("xinput1_4.dll", true);
    platform::TestSetModuleAbsent("xinput1_3.dll", true);
    platform::TestSetModuleAbsent("xinput9_1_0.dll", true);
    platform::TestSetComClassAbsent(platform::CLSID_DirectInput, true);
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(Input.directInput8, 1);
    EXPECT_EQ(Input.xinputLibrary, nullptr);
    vun2test::ExpectInOrder(LogText(), {"XInput DLL の読み込み中... 失敗、XInputは使用しません\r\n",
                                        "DirectInput7 の取得中... 取得に失敗。\r\n", "エラーコード 0x80040154\r\n",
                                        "DirectInput8 の取得を試みます...成功\r\n"});
    // The engine is ended so that the next Start() makes its choice again; the DirectInput 7 class
    // is still set absent from above.
    EXPECT_EQ(TerminateEngine(), 0);

    // Without either, input runs on the multimedia joysticks and keys still come from Windows.
    platform::TestSetComClassAbsent(platform::CLSID_DirectInput8, true);
    ASSERT_EQ(Start(), 0);
    // In this mode directInput is not null but holds a marker, so a null test alone does not tell
    // whether DirectInput is in use.
    EXPECT_EQ(Input.directInput, MultimediaMarker());
    EXPECT_EQ(Input.directInputUnavailable, 1);
    platform::TestInjectKey(GetMainWindow(), 'X', true);
    Frame();
    EXPECT_EQ(CheckKeyPressed(0x2D), 1);
    vun2test::ExpectInOrder(LogText(), {"DirectInput を使用しません。\r\n", "パッドの数は 0 個です\r\n",
                                        "入力関連の初期化をしました\r\n"});
    EXPECT_EQ(TerminateEngine(), 0);
    EXPECT_NE(LogText().find("入力関連の終了処理... 完了\r\n"), std::string::npos);
    // Set back by hand, because Input is shared with the tests that run later in the same process.
    Input.directInputUnavailable = 0;
}

TEST_F(EngineInput, AMouseThatFailsLeavesTheButtonsToWindows)
{
    // Unlike the keyboard, a failing mouse does not stop start-up: Start() still answers 0, the
    // device stays null and the button comes from the window's messages.
    platform::TestInputFailMouse(platform::kInputStepCooperativeLevel);
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(Input.mouseDevice, nullptr);
    EXPECT_NE(LogText().find("マウスデバイスの初期化... マウスデバイスの取得に失敗しました\r\n"), std::string::npos);
    platform::TestInjectMouseButton(GetMainWindow(), 2, true, 5, 5);
    Frame();
    EXPECT_EQ(GetMouseButtonState(), 2);
}

TEST_F(EngineInput, ARefusedKeyboardEventFailsStartUp)
{
    platform::TestInputFailKeyboard(platform::kInputStepEvent);
    // At this step start-up returns -1 and leaves directInput null, whereas the earlier keyboard
    // steps end the process (see KeyboardFailuresStopTheEngine).
    EXPECT_EQ(Start(), -1);
    EXPECT_NE(LogText().find("キーボードイベントのセットアップが失敗しました\r\n"), std::string::npos);
    EXPECT_EQ(Input.directInput, nullptr);
}

TEST_F(EngineInput, AQueryBeforeInputRunsStartsItAndAnswersZero)
{
    ASSERT_EQ(Start(), 0);
    TerminateInputDevices();
    platform::TestInjectKey(GetMainWindow(), 'A', true);
    Frame();
    // The key is held and its message pumped, yet the query that has to start input answers 0. The
    // next query, a frame later, sees the key.
    EXPECT_EQ(CheckKeyPressed(0x1E), 0);
    EXPECT_EQ(IsInputRunning(), 1);
    Frame();
    EXPECT_EQ(CheckKeyPressed(0x1E), 1);

    // The whole keyboard answers every key up, not what the buffer held.
    TerminateInputDevices();
    char keys[256];
    // Filled with a pattern other than 0, so the count below proves that all 256 bytes were
    // written.
    std::memset(keys, 0x55, sizeof keys);
    EXPECT_EQ(GetKeyStateAll(keys), 0);
    EXPECT_EQ(IsInputRunning(), 1);
    EXPECT_EQ(std::count(keys, keys + 256, 0), 256);
}

// Before Windows Vista the keyboard and the mouse buttons are DirectInput's,
// read as the input arrives.
TEST_F(EngineInput, OlderSystemsReadKeysAndButtonsFromDirectInput)
{
    // The version is set before Start(), and the check on the version code below makes sure that
    // the test really takes the older road.
    platform::TestSetVersion(2, 5, 1, 2600, "Service Pack 3");
    ASSERT_EQ(Start(), 0);
    ASSERT_LT(GetOsVersionCode(), 0x108);
    PushSdlKey(SDL_SCANCODE_INTERNATIONAL3, true);  // yen
    PushSdlKey(SDL_SCANCODE_KP_ENTER, true);
    Frame();
    // On this road the numeric pad's Enter shows as 0x9C alone; on the Windows road Enter sets
    // 0x1C and 0x9C together.
    EXPECT_EQ(KeysDown(), (std::vector<int>{0x7D, 0x9C}));
    PushSdlKey(SDL_SCANCODE_INTERNATIONAL3, false);
    PushSdlKey(SDL_SCANCODE_KP_ENTER, false);
    PushSdlKey(SDL_SCANCODE_INTERNATIONAL1, true);  // ro
    Frame();
    EXPECT_EQ(KeysDown(), std::vector<int>{0x73});

    // The right shift key is taken as Windows sees it.
    PushSdlKey(SDL_SCANCODE_INTERNATIONAL1, false);
    // Sent as a window message and not as an SDL key, unlike the other keys in this test.
    platform::TestInjectKey(GetMainWindow(), platform::VK_RSHIFT, true);
    Frame();
    EXPECT_EQ(CheckKeyPressed(0x36), 1);
    platform::TestInjectKey(GetMainWindow(), platform::VK_RSHIFT, false);

    // A lost device is acquired again on the next read.
    PushSdlButton(SDL_BUTTON_RIGHT, true);
    PushSdlButton(4, true);  // the first side button
    Frame();
    // The devices are lost after the frame and before the read, so the read itself must get them
    // back and still report both buttons: 2 for the right one, 8 for the side one.
    platform::TestInputLoseDevices();
    EXPECT_EQ(GetMouseButtonState(), 2 | 8);
    PushSdlButton(SDL_BUTTON_RIGHT, false);
    PushSdlButton(4, false);
    Frame();
    EXPECT_EQ(GetMouseButtonState(), 0);
    EXPECT_EQ(KeysDown(), std::vector<int>{});
}

// A keyboard device that cannot be had stops the engine with its text.
TEST_F(EngineInput, KeyboardFailuresStopTheEngine)
{
    struct Case {
        platform::TestInputStep step;
        char const* text;
    };
    // Creating and acquiring fail with the same text, so the injected step alone tells these two
    // cases apart.
    Case const cases[] = {
        {platform::kInputStepCreate, "キーボードデバイスの取得に失敗しました\r\n"},
        {platform::kInputStepDataFormat, "キーボードデバイスのデータ形式の設定に失敗しました\r\n"},
        {platform::kInputStepCooperativeLevel, "キーボードデバイスの協調レベルの設定に失敗しました\r\n"},
        {platform::kInputStepAcquire, "キーボードデバイスの取得に失敗しました\r\n"},
    };
    for (Case const& c : cases) {
        // EXPECT_EXIT runs the block in a child process, so neither the injected failure nor the
        // exit touches the tests that follow. If Start() returned, exit(0) would give the wrong
        // code and fail the case. 255 is what an exit code of -1 becomes in eight bits.
        EXPECT_EXIT(
            {
                platform::TestInputFailKeyboard(c.step);
                Start();
                std::exit(0);
            },
            ::testing::ExitedWithCode(255), "")
            << c.text;
        // Checked in the parent, after the child has ended, so LogText() has to read a log that
        // outlives the process that wrote it.
        EXPECT_NE(LogText().find(std::string("キーボードデバイスの初期化... ") + c.text), std::string::npos) << c.text;
    }
}
