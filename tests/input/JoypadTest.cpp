// Joypads on SDL's virtual joysticks: XInput pads first, DirectInput's game
// controllers after them (the XInput ones skipped), the multimedia road
// without DirectInput; the pad word, the stick, the keyboard merge and the
// vibration steps.
#include <algorithm>
#include <string>
#include <vector>

#include "InputTestSupport.h"

using namespace ovkit;
using inputtest::EngineInput;

namespace {

int Rumble(void*, Uint16, Uint16) { return 0; }

class Joypads : public EngineInput {
protected:
    void SetUp() override
    {
        EngineInput::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER), 0);
    }
    void TearDown() override
    {
        EngineInput::TearDown();
        while (SDL_NumJoysticks() > 0 && SDL_JoystickIsVirtual(0) == SDL_TRUE) {
            SDL_JoystickDetachVirtual(0);
        }
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    }

    // A game controller (XInput while one of the first four) or a plain
    // joystick, with rumble; its SDL joystick for setting axes and buttons.
    static SDL_Joystick* Attach(bool controller)
    {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = controller ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_GAMECONTROLLER + 1;
        desc.naxes = 6;
        desc.nbuttons = controller ? 15 : 24;
        desc.nhats = 1;
        desc.name = controller ? nullptr : "Stick";
        desc.Rumble = &Rumble;
        int const index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        SDL_Joystick* joystick = SDL_JoystickOpen(index);
        EXPECT_NE(joystick, nullptr);
        return joystick;
    }
};

}  // namespace

TEST_F(Joypads, XInputPadsComeFirstAndAreNotCountedTwice)
{
    SDL_Joystick* pad = Attach(true);
    SDL_Joystick* stick = Attach(false);
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(Input.padCount, 2);
    EXPECT_EQ(Input.pads[0].xinputUserIndex, 0);
    EXPECT_STREQ(Input.pads[0].instanceName, "Controller (XBOX 360 For Windows)");
    EXPECT_EQ(Input.pads[1].xinputUserIndex, -1);
    EXPECT_STREQ(Input.pads[1].instanceName, "Stick");
    EXPECT_NE(LogText().find("ジョイパッドナンバー 0 は Xbox360 Controller です"), std::string::npos);

    // XInput: the stick around the dead zone, y turned over; A is bit 4, Start bit 11.
    struct Case {
        Sint16 x;
        Sint16 y;  // SDL's y is down-positive
        int wantX;
        int wantY;
    };
    for (Case c : {Case{16000, 0, 212, 0}, Case{-32768, 0, -1000, 0}, Case{0, -32768, 0, -1000},
                   Case{0, 32767, 0, 1000}, Case{11000, -11000, 0, 0}}) {
        SDL_JoystickSetVirtualAxis(pad, 0, c.x);
        SDL_JoystickSetVirtualAxis(pad, 1, c.y);
        Frame();
        int x = 7;
        int y = 7;
        EXPECT_EQ(GetJoypadAnalog(&x, &y, 1), 0);
        EXPECT_EQ(x, c.wantX) << c.x;
        EXPECT_EQ(y, c.wantY) << c.y;
    }
    SDL_JoystickSetVirtualAxis(pad, 0, 0);
    SDL_JoystickSetVirtualAxis(pad, 1, -32768);
    SDL_JoystickSetVirtualButton(pad, 0, 1);  // A
    SDL_JoystickSetVirtualButton(pad, 6, 1);  // Start
    SDL_JoystickSetVirtualButton(pad, 14, 1);  // right on the direction pad: the angle only
    Frame();
    EXPECT_EQ(GetJoypadButtons(1), 8 | (1 << 4) | (1 << 11));
    EXPECT_EQ(Input.pads[0].state.rgdwPOV[0], 9000u);

    // DirectInput: -1000..1000 with its own dead zone of 3499.
    SDL_JoystickSetVirtualAxis(stick, 0, 32767);
    SDL_JoystickSetVirtualAxis(stick, 1, 1000);
    SDL_JoystickSetVirtualButton(stick, 23, 1);
    Frame();
    int x = 0;
    int y = 0;
    GetJoypadAnalog(&x, &y, 2);
    EXPECT_EQ(x, 1000);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(GetJoypadButtons(2), 4 | (1 << 27));

    // Unplugged while held: the next refresh clears the pad.
    SDL_JoystickClose(pad);
    SDL_JoystickDetachVirtual(0);
    Frame();
    EXPECT_EQ(GetJoypadButtons(1), 0);
    SDL_JoystickClose(stick);
}

TEST_F(Joypads, SixteenPadsAtMost)
{
    std::vector<SDL_Joystick*> joysticks;
    for (int i = 0; i < 17; ++i) {
        joysticks.push_back(Attach(i < 4));
    }
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(Input.padCount, 16);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(Input.pads[i].xinputUserIndex, i < 4 ? i : -1) << i;
    }
    SDL_JoystickSetVirtualButton(joysticks[15], 0, 1);
    Frame();
    EXPECT_EQ(GetJoypadButtons(16), 1 << 4);
    EXPECT_EQ(GetJoypadButtons(17), 0);
    for (SDL_Joystick* joystick : joysticks) {
        SDL_JoystickClose(joystick);
    }
}

TEST_F(Joypads, TheKeyboardMergesIntoThePadWordAndTheStick)
{
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(Input.padCount, 0);
    for (platform::UINT vk : {platform::VK_DOWN, platform::VK_LEFT, platform::VK_RIGHT, platform::UINT{'Z'}}) {
        platform::TestInjectKey(GetMainWindow(), vk, true);
    }
    Frame();
    EXPECT_EQ(GetJoypadButtons(0x1001), 0x1 | 0x2 | 0x4 | 0x10);
    int x = 0;
    int y = 0;
    EXPECT_EQ(GetJoypadAnalog(&x, &y, 0x1001), 0);
    EXPECT_EQ(x, 1000);  // right wins over left
    EXPECT_EQ(y, 1000);
    EXPECT_EQ(GetJoypadButtons(0x1000), 0x17);  // pad "0": pad 1's table
    EXPECT_EQ(GetJoypadButtons(1), 0);
    EXPECT_EQ(GetJoypadButtons(5), 0);
    EXPECT_EQ(GetJoypadButtons(0x1005), 0);  // pad 5's table holds no keys
    // Beyond the 16 tables, or below them: no keyboard bits, nothing read outside.
    EXPECT_EQ(GetJoypadButtons(0x1000 | 17), 0);
    EXPECT_EQ(GetJoypadButtons(0x1000 | 0x2000), 0);
    EXPECT_EQ(GetJoypadButtons(-5), 0);
    EXPECT_EQ(GetJoypadAnalog(nullptr, nullptr, 0x1001), 0);
}

TEST_F(Joypads, WithoutDirectInputTheMultimediaJoysticksServe)
{
    SDL_Joystick* stick = Attach(false);
    platform::TestSetComClassAbsent(platform::CLSID_DirectInput, true);
    platform::TestSetComClassAbsent(platform::CLSID_DirectInput8, true);
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(Input.padCount, 1);
    EXPECT_EQ(Input.pads[0].hasZAndR, 1);
    struct Case {
        Sint16 sdl;  // 0..65535 on the multimedia scale is sdl + 32768
        int want;
    };
    for (Case c : {Case{32767, 1000}, Case{-1, 0}, Case{40000 - 32768, 0}, Case{-32768, -1000},
                   Case{60000 - 32768, 740}}) {
        SDL_JoystickSetVirtualAxis(stick, 0, c.sdl);
        Frame();
        int x = 0;
        GetJoypadAnalog(&x, nullptr, 1);
        EXPECT_EQ(x, c.want) << c.sdl;
    }
    TerminateEngine();
    Input.directInputUnavailable = 0;
    SDL_JoystickClose(stick);
}

TEST_F(Joypads, VibrationIsSteppedPerFrameAndStopsWhileInactive)
{
    SDL_Joystick* pad = Attach(true);
    SDL_Joystick* stick = Attach(false);
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(Input.padCount, 2);
    EXPECT_NE(Input.pads[1].sine, nullptr);
    EXPECT_NE(Input.pads[1].constantForce, nullptr);
    platform::TestInputTakeRumble();
    for (JOYPAD_STATE* p : {&Input.pads[0], &Input.pads[1]}) {
        p->vibrationPlaying = 1;
        p->vibrationStrength = 10000;
        p->vibrationPlayTime = 50;
        p->vibrationElapsed = 0;
        p->vibrationStepTime = GetMilliCount();
    }
    Frame();
    // Both motors of the XInput pad, both effects of the DirectInput pad.
    EXPECT_EQ(platform::TestInputTakeRumble(), (std::vector<int>{65535, 65535, 65535, 0, 65535, 65535}));
    Frame();
    Frame();
    Frame();  // 51 ms: the play time has passed
    EXPECT_EQ(Input.pads[0].vibrationPlaying, 0);
    EXPECT_EQ(Input.pads[1].vibrationPlaying, 0);
    EXPECT_EQ(platform::TestInputTakeRumble(), (std::vector<int>{0, 0, 0, 65535, 0, 0}));

    // A window that goes inactive silences the pads at once.
    Input.pads[0].vibrationPlaying = 1;
    Input.pads[0].vibrationStrength = 3000;
    Input.pads[0].vibrationPlayTime = -1;
    Frame();
    EXPECT_EQ(platform::TestInputTakeRumble(), (std::vector<int>{39321, 0}));
    platform::TestInjectFocus(GetMainWindow(), false);
    Frame();
    Frame();
    EXPECT_EQ(platform::TestInputTakeRumble(), (std::vector<int>{0, 0}));
    SDL_JoystickClose(pad);
    SDL_JoystickClose(stick);
}

TEST_F(Joypads, ActivationAcquiresThePadsAndTheKeyboardAgain)
{
    SDL_Joystick* stick = Attach(false);
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(Input.padCount, 1);
    platform::TestInputTakeDeviceCalls();
    // Inactive: shared and in the background; active: exclusive in the foreground.
    platform::TestInjectFocus(GetMainWindow(), false);
    Frame();
    EXPECT_EQ(platform::TestInputTakeDeviceCalls(),
              (std::vector<std::string>{"joystick Unacquire", "joystick SetCooperativeLevel nonexclusive background",
                                        "joystick Acquire", "keyboard Unacquire", "keyboard Acquire"}));
    platform::TestInjectFocus(GetMainWindow(), true);
    Frame();
    EXPECT_EQ(platform::TestInputTakeDeviceCalls(),
              (std::vector<std::string>{"joystick Unacquire", "joystick SetCooperativeLevel exclusive foreground",
                                        "joystick Acquire", "keyboard Unacquire", "keyboard Acquire"}));
    SDL_JoystickClose(stick);
}

TEST_F(Joypads, ALostDirectInputPadIsAcquiredAgainOnTheNextRead)
{
    SDL_Joystick* stick = Attach(false);
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(Input.padCount, 1);
    ASSERT_LT(Input.pads[0].xinputUserIndex, 0);
    SDL_JoystickSetVirtualButton(stick, 0, SDL_PRESSED);
    Frame();
    int const pressed = GetJoypadButtons(1);
    EXPECT_NE(pressed, 0);
    platform::TestInputTakeDeviceCalls();
    platform::TestInputLoseDevices();
    SDL_JoystickSetVirtualButton(stick, 0, SDL_RELEASED);
    Frame();
    EXPECT_EQ(GetJoypadButtons(1), 0);  // read again after the acquire, not the stale state
    std::vector<std::string> const calls = platform::TestInputTakeDeviceCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "joystick Acquire"), calls.end());
    SDL_JoystickSetVirtualButton(stick, 0, SDL_PRESSED);
    Frame();
    EXPECT_EQ(GetJoypadButtons(1), pressed);

    // A pad pulled out reads as nothing pressed.
    SDL_JoystickClose(stick);
    SDL_JoystickDetachVirtual(0);
    Frame();
    EXPECT_EQ(GetJoypadButtons(1), 0);
    int x = 5;
    int y = 5;
    EXPECT_EQ(GetJoypadAnalog(&x, &y, 1), 0);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}
