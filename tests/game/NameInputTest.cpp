// The world's name questions answered through the text input screen on the
// bench: the window's SETFLG raises the question, the player types and
// presses Enter, the name lands bounded in its record field, and the
// question does not open again.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "DesktopText.h"
#include "GameBench.h"
#include "InterfaceBasePlayer.h"
#include "MainWorld.h"
#include "TitleMenu.h"

using namespace vun2test;

namespace {

constexpr std::size_t ShopName = 113458;

}  // namespace

TEST(NameInput, TheWorldsQuestionsGoThroughTheInputScreen)
{
    struct Case {
        int flag;
        std::size_t field;
        int maximum;
        char const* typed;     // UTF-8, as the desktop sends it
        char const* expected;  // code page 932; empty: what the screen kept, at its maximum
    };
    Case const cases[] = {
        {146, ShopName, 16, reinterpret_cast<char const*>(u8"ひだまり亭"), "ひだまり亭"},
        {152, playerfields::PartyNames, 20, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.flag);
        GameBench bench;
        ASSERT_TRUE(bench.Start());
        ASSERT_EQ(bench.Run(FirstTitleFrame), FirstTitleFrame);
        GameApplication& app = bench.App();
        MainWorld world(app);
        // Something stale past the name must not survive the write.
        std::memset(playerfields::bytes(app.player) + c.field, 'x', playerfields::PartyNameBytes);
        app.events.pushSetFlag(c.flag, true);
        SceenState& input = app.sceens[SceenIdInput];
        for (int i = 0; i < 200 && input.openRequest == 0 && input.active == 0; ++i) {
            ASSERT_EQ(bench.Run(1), 1);
            world.requestNameInput();
        }
        ASSERT_EQ(app.player.gameFlags[c.flag], 1);
        EXPECT_EQ(app.textInput.maximumLength, c.maximum);
        ASSERT_GT(RunUntilOpen(bench, SceenIdInput), 0);

        PushDesktopText(c.typed);
        ASSERT_EQ(bench.Run(10), 10);
        bench.KeyAt(bench.Frame() + 2, platform::VK_RETURN, true);
        bench.KeyAt(bench.Frame() + 3, platform::VK_RETURN, false);
        for (int i = 0; i < 20 && input.closed == 0; ++i) {
            ASSERT_EQ(bench.Run(1), 1);
        }
        ASSERT_EQ(input.closed, 1);
        world.requestNameInput();
        char const* stored = reinterpret_cast<char const*>(playerfields::bytes(app.player) + c.field);
        if (*c.expected != '\0') {
            EXPECT_STREQ(stored, c.expected);
        } else {
            EXPECT_EQ(std::strlen(stored), static_cast<std::size_t>(c.maximum));
            EXPECT_STREQ(stored, app.textInput.result);
        }
        EXPECT_EQ(app.player.gameFlags[c.flag], 0);
        EXPECT_EQ(input.closed, 0);
        EXPECT_EQ(app.sceens[SceenIdMain].inputOn, 1);
        // Answered once: the question stays shut over the next frames.
        for (int i = 0; i < 60; ++i) {
            ASSERT_EQ(bench.Run(1), 1);
            world.requestNameInput();
            ASSERT_EQ(input.openRequest, 0) << i;
        }
        EXPECT_EQ(input.active, 0);
    }
}
