// The party setting screen on the game bench, opened by the main screen's
// menu bar: the listed parties and their scrolling, each setting's cycle with
// its label and explanation, a rename typed through the text input, hover
// held while the input is off, damaged settings and names, and the frames on
// both drawing roads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "DesktopText.h"
#include "FrameCompare.h"
#include "GameBench.h"
#include "GameFrames.h"
#include "GuildMember.h"
#include "InterfaceBasePlayer.h"
#include "MainScreenOpen.h"
#include "SceenMain.h"
#include "SceenVunPartySetting.h"
#include "TitleMenu.h"

using ::testing::Contains;
using vun2test::GameBench;
using Screen = SceenVunPartySetting;

namespace {

using vun2test::FrameFolder;
constexpr int SettingMembers[] = {1, 2, 7};

std::string PartyLabel(int party) { return "隊" + std::to_string(party); }

class PartySetting : public ::testing::Test {
protected:
    explicit PartySetting(bool software = false) : bench(vun2test::GameBenchOptions{.software = software}) {}

    void SetUp() override
    {
        main = vun2test::OpenMainScreen(bench);
        ASSERT_NE(main, nullptr);
        App().player.mainScreenMode() = SceenMain::ViewBase;
        Main().menu = 0;
        Main().item = 0;
    }

    GameApplication& App() { return bench.App(); }
    SceenState& Main() { return App().sceens[SceenIdMain]; }
    SceenState& State() { return App().sceens[SceenIdVunPartySetting]; }
    Screen& Setting() { return static_cast<Screen&>(*bench.Screens().screen(SceenIdVunPartySetting)); }
    GuildParty& Party(int p) { return App().player.parties[p]; }
    std::int32_t Value(int p, std::size_t field) { return partyInt(Party(p), field); }

    // Parties 1 to n formed, idle, named, every setting 0; party 1 with three members.
    void Form(int n)
    {
        for (int m : SettingMembers) {
            InterfaceBasePlayer(App()).setupMemberFromUnit(true, m);
            GuildMember(App().player.members[m]).set(GuildMember::InGuild, 1);
        }
        for (int p = 1; p < GuildPartyCount; ++p) {
            GuildParty& party = Party(p);
            party.inUse = p <= n ? 1 : 0;
            party.state = 0;
            for (int place = 0; place < 6; ++place) {
                party.members[place] = p == 1 && place < 3 ? SettingMembers[place] : 0;
            }
            for (std::size_t field : {partyfields::Policy, partyfields::Aggressiveness, partyfields::Retry}) {
                setPartyInt(party, field, 0);
            }
            setPartyInt(party, partyfields::StepCountdown, 100000);
            char* name = playerfields::partyName(App().player, p);
            std::memset(name, 0, playerfields::PartyNameBytes);
            std::snprintf(name, playerfields::PartyNameBytes, "%s", PartyLabel(p).c_str());
        }
    }

    // Menu bar button 5, as the main screen's click takes it; runs until the
    // screen takes its events.
    void Open()
    {
        for (auto& r : main->menuBar) r.hovered = 0;
        main->menuBar[5].hovered = 1;
        main->menuBarClick();
        ASSERT_EQ(State().openRequest, 1);
        ASSERT_EQ(Main().inputOn, 0);
        int const asked = bench.Frame() + 1;
        ASSERT_GT(vun2test::RunUntilOpen(bench, SceenIdVunPartySetting), 0);
        EXPECT_THAT(bench.SoundsStarted(asked), Contains("SE 28"));
        bench.Run(1);
    }

    PartsOfMouseTarget const& ToggleAt(int position, int toggle) { return Setting().block(position).toggles[toggle]; }
    static int CentreX(PartsOfMouseTarget const& r) { return (r.left + r.right) / 2; }
    static int CentreY(PartsOfMouseTarget const& r) { return (r.top + r.bottom) / 2; }

    // Moves onto a toggle; the frame whose tick hovered it.
    int Hover(int position, int toggle)
    {
        PartsOfMouseTarget const& r = ToggleAt(position, toggle);
        int const seen = bench.Frame() + 3;
        bench.MouseMoveAt(seen - 1, CentreX(r), CentreY(r));
        bench.Run(3);
        return seen;
    }
    // A click on a toggle; the frame of its decide.
    int Click(int position, int toggle)
    {
        PartsOfMouseTarget const& r = ToggleAt(position, toggle);
        int const decide = bench.Frame() + 4;
        bench.ClickAt(decide, CentreX(r), CentreY(r));
        bench.Run(4);
        return decide;
    }
    void Wheel(int notches)
    {
        for (int i = 0; i < std::abs(notches); ++i) {
            bench.WheelAt(bench.Frame() + 2, notches > 0 ? 120 : -120);
            bench.Run(3);
        }
    }

    GameBench bench;
    SceenMain* main = nullptr;
};

struct SettingCase {
    int toggle;
    std::size_t field;
    char const* labels[3];
    char const* explanations[3];
};

SettingCase const Settings[] = {
    {Screen::PolicyToggle,
     partyfields::Policy,
     {"まったり", "ゆったり", "即降り"},
     {"しばらく探索してから、次の階を目指します。", "じっくり探索してから、次の階を目指します。",
      "階段が見つかったら、すぐ次の階を目指します。"}},
    {Screen::AggressivenessToggle,
     partyfields::Aggressiveness,
     {"ほどほど", "ギリギリ", "ﾋｬｯﾊｰ!"},
     {"危なくなったらすぐに帰還します。", "かなりギリギリまで頑張ります。",
      "全滅するまで戦い続けます。戦闘力がちょっとアップ。"}},
    {Screen::RetryToggle,
     partyfields::Retry,
     {"手動", "オート", "ウェイト"},
     {"指示が来るまで待機を続けます。", "待機が続くと、勝手に再挑戦します。やる気に注意。",
      "勝手に再挑戦します。やる気が低いと何もしません。"}},
};

}  // namespace

// Seven parties: one page, no scrolling; each setting steps 0 -> 1 -> 2 -> 0
// by one click each, its label and explanation following at once; cancel
// closes and the main screen takes the names back.
TEST_F(PartySetting, SevenPartiesCycleEachSetting)
{
    Form(7);
    Open();
    EXPECT_EQ(Setting().listed(), 7);
    EXPECT_EQ(Setting().lastTopRow(), 0);
    EXPECT_EQ(State().valueMaximum[0], 6);
    EXPECT_EQ(State().openFlash, 0);
    Wheel(-2);
    EXPECT_EQ(Setting().topRow(), 0);
    EXPECT_EQ(std::strlen("ﾋｬｯﾊｰ!"), 6u);

    int const hovered = Hover(3, Screen::NameToggle);
    EXPECT_THAT(bench.SoundsStarted(hovered), Contains("SE 58"));
    EXPECT_EQ(App().infoBar.text, "パーティー名を変更できます。");
    for (SettingCase const& c : Settings) {
        SCOPED_TRACE(c.toggle);
        Hover(3, c.toggle);
        EXPECT_EQ(App().infoBar.text, c.explanations[0]);
        for (int step = 1; step <= 3; ++step) {
            int const value = step % 3;
            int const decide = Click(3, c.toggle);
            EXPECT_THAT(bench.SoundsStarted(decide), Contains("SE 27"));
            bench.Run(1);  // the next tick explains the new value
            EXPECT_EQ(Value(4, c.field), value);
            EXPECT_STREQ(Screen::label(c.toggle, Value(4, c.field)), c.labels[value]);
            EXPECT_EQ(App().infoBar.text, c.explanations[value]);
        }
    }
    for (int p : {1, 2, 3, 5, 6, 7}) {
        EXPECT_EQ(Value(p, partyfields::Policy) + Value(p, partyfields::Aggressiveness) + Value(p, partyfields::Retry), 0);
    }

    bench.RightClickAt(bench.Frame() + 4);
    bench.Run(4);
    EXPECT_THAT(bench.SoundsStarted(bench.Frame()), Contains("SE 29"));
    EXPECT_EQ(State().closed, 1);
    bench.Run(6);
    EXPECT_EQ(State().visible, 0);
    main->menuBar[5].hovered = 1;
    main->menuBarClick();
    EXPECT_EQ(State().closed, 0);
    EXPECT_EQ(Main().inputOn, 1);
}

// Nine parties scroll by two rows; on a scrolled page the clicked toggle
// acts alone, not the one of the row scrolled away from the same place.
TEST_F(PartySetting, NinePartiesScrollAndTheClickedToggleActsAlone)
{
    Form(9);
    Open();
    EXPECT_EQ(Setting().listed(), 9);
    EXPECT_EQ(Setting().lastTopRow(), 2);
    Hover(0, Screen::PolicyToggle);
    Wheel(-3);
    EXPECT_EQ(Setting().topRow(), 2);
    EXPECT_EQ(ToggleAt(0, Screen::PolicyToggle).shown, 0);
    EXPECT_EQ(ToggleAt(8, Screen::PolicyToggle).shown, 1);
    int const decide = Click(2, Screen::PolicyToggle);
    EXPECT_EQ(bench.SoundsStarted(decide), std::vector<std::string>{"SE 27"});
    for (int p = 1; p <= 9; ++p) {
        EXPECT_EQ(Value(p, partyfields::Policy), p == 3 ? 1 : 0) << "party " << p;
    }
    Wheel(1);
    EXPECT_EQ(Setting().topRow(), 1);
    Wheel(5);
    EXPECT_EQ(Setting().topRow(), 0);
}

// A rename: the prompt names the party, the input asks for 22 bytes, and the
// typed name replaces the old one only once the input has closed and the
// same decide came back, SE 27 each time; the ticks while this screen's input
// is off change no hover.
TEST_F(PartySetting, RenameTypedThroughTheTextInput)
{
    Form(3);
    Open();
    int const decide = Click(1, Screen::NameToggle);
    EXPECT_THAT(bench.SoundsStarted(decide), Contains("SE 27"));
    EXPECT_EQ(State().inputOn, 0);
    EXPECT_EQ(App().textInput.prompt, "『" + PartyLabel(2) + "』を変更します。");
    EXPECT_EQ(App().textInput.maximumLength, 22);
    ASSERT_GT(vun2test::RunUntilOpen(bench, SceenIdInput), 0);

    // The mouse leaves for another party's toggle while the name is typed.
    PartsOfMouseTarget const& elsewhere = ToggleAt(2, Screen::PolicyToggle);
    bench.MouseMoveAt(bench.Frame() + 2, CentreX(elsewhere), CentreY(elsewhere));
    vun2test::PushDesktopText("Night Owls");
    bench.Run(6);
    EXPECT_STREQ(playerfields::partyName(App().player, 2), PartyLabel(2).c_str());
    bench.KeyAt(bench.Frame() + 2, platform::VK_RETURN, true);
    bench.KeyAt(bench.Frame() + 3, platform::VK_RETURN, false);
    int taken = -1;
    for (int i = 0; i < 40 && taken < 0; ++i) {
        bench.Run(1);
        if (std::strcmp(playerfields::partyName(App().player, 2), "Night Owls") == 0) {
            taken = bench.Frame();
        }
    }
    ASSERT_GT(taken, 0);
    EXPECT_EQ(App().sceens[SceenIdInput].visible, 0);
    EXPECT_THAT(bench.SoundsStarted(taken), Contains("SE 27"));
    EXPECT_EQ(App().sceens[SceenIdInput].closed, 0);
    EXPECT_EQ(State().inputOn, 1);
    EXPECT_STREQ(playerfields::partyName(App().player, 3), PartyLabel(3).c_str());
    // The ticks while the input was off left the hover where the decide found it.
    EXPECT_EQ(ToggleAt(1, Screen::NameToggle).hovered, 1);
    EXPECT_EQ(elsewhere.hovered, 0);
    bench.Run(1);
    EXPECT_EQ(ToggleAt(1, Screen::NameToggle).hovered, 0);
    EXPECT_EQ(elsewhere.hovered, 1);
    bench.Run(10);
    EXPECT_EQ(App().sceens[SceenIdInput].active, 0);
}

// A save's damaged values: settings outside 0-2 label as 0 and step without
// overflow; a name that fills its 50 bytes without an end is read and
// prompted within them; a long result is kept within the name's bytes.
TEST_F(PartySetting, DamagedSettingsAndNames)
{
    Form(3);
    struct Case {
        std::int32_t stored;
        std::int32_t next;
    };
    Case const cases[] = {{-5, -4}, {3, 0}, {7, 0}, {INT_MAX, 0}, {INT_MIN, INT_MIN + 1}};
    for (Case const& c : cases) {
        for (SettingCase const& s : Settings) {
            EXPECT_STREQ(Screen::label(s.toggle, c.stored), s.labels[0]);
            EXPECT_STREQ(Screen::explanation(s.toggle, c.stored), s.explanations[0]);
        }
    }
    char* name = playerfields::partyName(App().player, 1);
    std::memset(name, 'A', playerfields::PartyNameBytes);
    bench.Screens().drawing = true;
    Open();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.stored);
        for (SettingCase const& s : Settings) {
            setPartyInt(Party(2), s.field, c.stored);
            Hover(1, s.toggle);
            EXPECT_EQ(App().infoBar.text, s.explanations[0]);
            Click(1, s.toggle);
            EXPECT_EQ(Value(2, s.field), c.next);
        }
    }

    Click(0, Screen::NameToggle);
    EXPECT_EQ(App().textInput.prompt, "『" + std::string(49, 'A') + "』を変更します。");
    // Answered with a result longer than any name, as a damaged input would leave it.
    bench.Run(12);
    App().sceens[SceenIdInput].closeRequest = 1;
    std::memset(App().textInput.result, 'B', sizeof App().textInput.result - 1);
    App().textInput.result[sizeof App().textInput.result - 1] = '\0';
    bench.Run(10);
    EXPECT_EQ(State().inputOn, 1);
    EXPECT_EQ(std::string(name), std::string(49, 'B'));
    EXPECT_STREQ(playerfields::partyName(App().player, 2), PartyLabel(2).c_str());
}

// The frames on both roads: opening, hovered, scrolled and closing; the
// rows' regions and toggles laid out alike by an undrawn frame.
class PartySettingFrames : public PartySetting, public ::testing::WithParamInterface<bool> {
protected:
    PartySettingFrames() : PartySetting(GetParam()) {}

    void Keep(std::string const& name)
    {
        std::filesystem::create_directories(VUN2_TEST_OUTPUT);
        std::string const road = GetParam() ? "-software" : "-device";
        vun2test::WriteWholeFile(std::string(VUN2_TEST_OUTPUT) + "/party-setting-" + name + road + ".png",
                                 bench.BackScreenPng());
    }
};

TEST_P(PartySettingFrames, OpenHoveredScrolledClosing)
{
    Form(9);
    bench.Screens().drawing = true;
    for (auto& r : main->menuBar) r.hovered = 0;
    main->menuBar[5].hovered = 1;
    main->menuBarClick();
    bench.Run(4);
    Keep("opening");
    ASSERT_GT(vun2test::RunUntilOpen(bench, SceenIdVunPartySetting), 0);
    bench.Run(10);
    if (!GetParam()) {
        vun2test::ExpectFrameLike(bench.BackScreen(), FrameFolder, "party_setting_open");
    }
    Hover(1, Screen::AggressivenessToggle);
    Keep("hovered");
    Wheel(-2);
    Keep("scrolled");

    struct Laid {
        int left, top, right, bottom, shown;
        bool operator==(Laid const&) const = default;
    };
    auto laid = [&] {
        std::vector<Laid> all;
        for (int k = 0; k < Screen::Blocks; ++k) {
            Screen::Block const& b = Setting().block(k);
            all.push_back({b.row.left, b.row.top, b.row.right, b.row.bottom, b.row.shown});
            for (auto const& t : b.toggles) {
                all.push_back({t.left, t.top, t.right, t.bottom, t.shown});
            }
        }
        return all;
    };
    std::vector<Laid> const drawn = laid();
    bench.Screens().drawing = false;
    Wheel(2);
    Wheel(-2);
    EXPECT_EQ(laid(), drawn);
    bench.Screens().drawing = true;

    bench.RightClickAt(bench.Frame() + 4);
    bench.Run(5);
    Keep("closing");
}

INSTANTIATE_TEST_SUITE_P(Roads, PartySettingFrames, ::testing::Values(false, true),
                         [](auto const& info) { return info.param ? "Software" : "Device"; });
