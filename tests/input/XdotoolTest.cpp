// End to end on a real X server: keys and a click sent with xdotool reach the
// engine's queries on the next frame. Runs only under Xvfb (see CMakeLists).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "InputTestSupport.h"

using namespace ovkit;
using inputtest::EngineInput;

namespace {

bool RunsOnX() { return std::getenv("VUN2_XDOTOOL") != nullptr && std::getenv("DISPLAY") != nullptr; }

int Xdotool(std::string const& arguments) { return std::system(("xdotool " + arguments).c_str()); }

}  // namespace

TEST_F(EngineInput, XdotoolKeysAndClicksReachTheQueries)
{
    if (!RunsOnX()) {
        GTEST_SKIP() << "needs an X server and xdotool";
    }
    std::string const title = "vun2 xdotool " + std::to_string(getpid());
    SetWindowTitle(title.c_str());
    ASSERT_EQ(Start(), 0);
    Frame();
    ASSERT_EQ(Xdotool("search --sync --name '" + title + "' windowfocus --sync"), 0);
    platform::TestInjectFocus(GetMainWindow(), true);
    Frame();
    auto frames = [] {
        for (int i = 0; i < 10; ++i) {
            SDL_Delay(5);
            Frame();
        }
    };
    ASSERT_EQ(Xdotool("keydown z"), 0);
    frames();
    char keys[256] = {};
    EXPECT_EQ(GetKeyStateAll(keys), 0);
    EXPECT_EQ(keys[0x2C], 1);
    Xdotool("keyup z");
    frames();
    EXPECT_EQ(CheckKeyPressed(0x2C), 0);

    ASSERT_EQ(Xdotool("search --name '" + title + "' mousemove --window %1 100 100 mousedown 1"), 0);
    frames();
    EXPECT_EQ(GetMouseButtonState(), 1);
    Xdotool("mouseup 1");
    frames();
    EXPECT_EQ(GetMouseButtonState(), 0);

    // Typed text reaches a key-input handle through the desktop's text input.
    // (Xvfb runs no input method: text beyond the keymap is tested with SDL's events.)
    int const handle = MakeKeyInputHandle(16, 0, 0, 0, 0);
    ASSERT_EQ(ActivateKeyInput(handle), 0);
    ASSERT_EQ(Xdotool("type --delay 20 'aB1'"), 0);
    frames();
    ASSERT_EQ(Xdotool("key Return"), 0);
    frames();
    char text[32] = {};
    EXPECT_EQ(GetKeyInputText(text, handle), 0);
    EXPECT_STREQ(text, "aB1");
    EXPECT_EQ(GetKeyInputState(handle), 1);
}
