// The recruit screen through the test bench, opened by its request over the
// title with the members' flags written here, and once through the main
// screen's menu bar: who is listed, the grid's scrolling and thumb, the
// question with its answers and cancel, a click on a scrolled page, damaged
// flags and names, and its pictures on both roads.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "FrameCompare.h"
#include "GameBench.h"
#include "GameFrames.h"
#include "GuildMember.h"
#include "InterfaceBasePlayer.h"
#include "MainScreenOpen.h"
#include "SceenMain.h"
#include "SceenVunSeal.h"
#include "TitleMenu.h"

using namespace vun2test;

namespace {

GuildMember Member(GameApplication& app, int m) { return GuildMember(app.player.members[m]); }

// Members 1 to n are the only candidates.
void MakeCandidates(GameApplication& app, int n)
{
    for (int m = 1; m < GuildMemberCount; ++m) {
        Member(app, m).set(GuildMember::Recruitable, m <= n ? 1 : 0);
        Member(app, m).set(GuildMember::InGuild, 0);
    }
}

// The grid's cells, laid from the panel's picture as the screen lays them.
struct Grid {
    int x, y;

    explicit Grid(GameApplication& app)
        : x((800 - app.draw.imageWidth(158)) / 2), y((600 - app.draw.imageHeight(158)) / 2)
    {
    }
    int CellX(int n) const { return x + 50 + 60 * (n % 10); }
    int CellY(int n) const { return y + 145 + 57 * (n / 10); }
};

class Recruit : public ::testing::Test {
protected:
    explicit Recruit(GameBenchOptions options = {}) : bench_(options) {}

    // Starts the game, lets `prepare` write the records in the title's first
    // frame of input, asks for the screen and runs until it has opened.
    int Open(std::function<void(GameApplication&)> const& prepare, bool drawing = false)
    {
        if (!bench_.Start()) {
            return -1;
        }
        bench_.Screens().drawing = drawing;
        bench_.AfterStep(FirstTitleFrame, [this, prepare] {
            prepare(App());
            App().sceens[SceenIdVunSeal].openRequest = 1;
        });
        if (bench_.Run(FirstTitleFrame) != FirstTitleFrame) {
            return -1;
        }
        return RunUntilOpen(bench_, SceenIdVunSeal);
    }
    int OpenWith(int candidates, bool drawing = false)
    {
        return Open([candidates](GameApplication& app) { MakeCandidates(app, candidates); }, drawing);
    }

    GameApplication& App() { return bench_.App(); }
    SceenVunSeal& Screen() { return static_cast<SceenVunSeal&>(*bench_.Screens().screen(SceenIdVunSeal)); }
    SceenState& State() { return App().sceens[SceenIdVunSeal]; }
    SceenState& Confirm() { return App().sceens[SceenIdConfirm]; }
    std::string Name(int m) { return App().battleUnits.units[m].name; }

    // A click whose release the screens see four frames on; runs to it.
    void Click(int x, int y)
    {
        bench_.ClickAt(bench_.Frame() + 4, x, y);
        bench_.Run(4);
    }
    void ClickCell(int n)
    {
        Grid const grid(App());
        Click(grid.CellX(n), grid.CellY(n));
    }
    void RightClick()
    {
        RightClickAt(bench_, bench_.Frame() + 4);
        bench_.Run(4);
    }
    // Runs until the question is answered and this screen takes its input again.
    void RunUntilAnswered()
    {
        for (int i = 0; i < 60 && State().inputOn == 0; ++i) {
            bench_.Run(1);
        }
    }
    // The confirm as if answered: the re-sent decide takes it.
    void Answer(int answer)
    {
        Confirm().openRequest = 0;
        Confirm().closed = 1;
        Confirm().answer = answer;
        bench_.Run(1);
    }
    void Keep(std::string const& name)
    {
        std::filesystem::create_directories(VUN2_TEST_OUTPUT);
        WriteWholeFile(std::string(VUN2_TEST_OUTPUT) + "/" + name + ".png", MakePng(bench_.BackScreen()));
    }

    GameBench bench_;
};

TEST_F(Recruit, NoCandidateShowsTheNoticeOnlyAndCancelCloses)
{
    ASSERT_GT(OpenWith(0, true), 0);
    EXPECT_EQ(Screen().listed(), 0);
    EXPECT_EQ(App().sceens.recruitChosen, 0);
    Keep("recruit_empty");
    ClickCell(0);
    EXPECT_EQ(Confirm().openRequest, 0);
    EXPECT_EQ(State().inputOn, 1);
    int const cancel = bench_.Frame() + 4;
    RightClick();
    EXPECT_TRUE(bench_.SoundStarted(cancel, "SE 29"));
    EXPECT_EQ(State().closed, 1);
    bench_.Run(8);
    EXPECT_EQ(State().active, 0);
    EXPECT_EQ(State().visible, 0);
}

TEST_F(Recruit, ListsTheCandidatesAndScrollsNoFurtherThanTheLastFilledRow)
{
    ASSERT_GT(OpenWith(1), 0);
    EXPECT_EQ(Screen().listed(), 1);
    EXPECT_EQ(Screen().memberAt(0), 1);
    struct Case {
        int candidates, lastTopRow;
    };
    // 62-70 fill seven rows: a row further would be empty.
    for (Case c : {Case{0, 0}, Case{1, 0}, Case{62, 0}, Case{70, 0}, Case{71, 1}, Case{75, 1}, Case{129, 6}}) {
        MakeCandidates(App(), c.candidates);
        Screen().onOpen();
        EXPECT_EQ(Screen().listed(), c.candidates);
        EXPECT_EQ(Screen().lastTopRow(), c.lastTopRow) << c.candidates;
        EXPECT_EQ(Screen().memberAt(c.candidates - 1), c.candidates > 0 ? c.candidates : -1);
        for (int k = 0; k < 8; ++k) {
            Screen().update(SceenEventWheelBack);
        }
        EXPECT_EQ(Screen().topRow(), c.lastTopRow) << c.candidates;
    }
    struct Move {
        int event, topRow;
    };
    MakeCandidates(App(), 75);
    Screen().onOpen();
    for (Move m : {Move{SceenEventRight, 1}, Move{SceenEventLeft, 0}, Move{SceenEventCommand35, 1},
                   Move{SceenEventCommand36, 0}, Move{SceenEventWheelBack, 1}, Move{SceenEventWheelForward, 0},
                   Move{SceenEventLeft, 0}}) {
        Screen().update(m.event);
        EXPECT_EQ(Screen().topRow(), m.topRow) << m.event;
    }
}

TEST_F(Recruit, SeventyFiveCandidatesScrollOneRowAndTheThumbFollows)
{
    ASSERT_GT(OpenWith(75, true), 0);
    Grid const grid(App());
    int const trackX = (800 - App().draw.imageWidth(122)) / 2 + 580;
    int const trackY = grid.y + 100;
    // The thumb alone reaches past the track's right edge: half of it, 210 long.
    auto thumbAt = [&](int y) {
        PngSpec const frame = bench_.BackScreen();
        std::size_t const i = 3 * (static_cast<std::size_t>(y) * frame.width + trackX + 8);
        return frame.samples[i] == 230 && frame.samples[i + 1] == 230 && frame.samples[i + 2] == 230;
    };
    EXPECT_TRUE(thumbAt(trackY + 5));
    EXPECT_FALSE(thumbAt(trackY + 215));
    bench_.WheelAt(bench_.Frame() + 2, -120);
    bench_.Run(3);
    EXPECT_EQ(Screen().topRow(), 1);
    EXPECT_FALSE(thumbAt(trackY + 5));
    EXPECT_TRUE(thumbAt(trackY + 215));
    Keep("recruit_scrolled");
    EXPECT_EQ(Screen().cell(10).shown, 1);
    EXPECT_EQ(Screen().cell(0).shown, 0);
    EXPECT_EQ(Screen().cell(74).shown, 1);
}

// The question, a no, the re-sent decide and a cancel after it.
TEST_F(Recruit, NoKeepsTheGridAndCancelAfterItClearsTheChoice)
{
    ASSERT_GT(OpenWith(3), 0);
    ClickCell(1);
    EXPECT_EQ(State().inputOn, 0);
    EXPECT_EQ(App().sceens.recruitChosen, 2);
    EXPECT_EQ(std::string(App().sceens.confirmQuestion), Name(2) + "を勧誘しますか？");
    ASSERT_GT(RunUntilOpen(bench_, SceenIdConfirm), 0);
    // While it is out, and once it is answered, the decide comes again and asks nothing.
    RightClick();
    RunUntilAnswered();
    EXPECT_EQ(State().inputOn, 1);
    EXPECT_EQ(State().active, 1);
    EXPECT_EQ(State().closed, 0);
    bench_.Run(10);
    EXPECT_EQ(Confirm().openRequest, 0);
    EXPECT_EQ(Confirm().active, 0);
    EXPECT_EQ(App().sceens.recruitChosen, 2);

    // The grid is usable again: another choice replaces the first.
    ClickCell(2);
    EXPECT_EQ(App().sceens.recruitChosen, 3);
    EXPECT_EQ(Confirm().openRequest, 1);
    Answer(1);
    EXPECT_EQ(State().inputOn, 1);
    bench_.Run(3);
    EXPECT_EQ(Confirm().openRequest, 0);

    RightClick();
    EXPECT_EQ(App().sceens.recruitChosen, 0);
    EXPECT_EQ(State().closed, 1);
}

// Members in the guild or not recruitable are never listed; flags other than
// 0 and 1 and names with printf's marks or of great length are taken safely.
TEST_F(Recruit, DamagedFlagsAndNamesAreListedAndAskedSafely)
{
    struct Flags {
        int recruitable, inGuild;
        bool listed;
    };
    std::vector<Flags> const cases = {{1, 0, true},   {1, 1, false},  {0, 0, false},  {2, 0, false},
                                      {-1, 0, false}, {1, 2, true},   {1, -1, true},  {1 << 30, 0, false},
                                      {0, 1, false},  {1, 1 << 30, true}};
    std::string const longName(2000, 'A');
    ASSERT_GT(Open([&](GameApplication& app) {
                  MakeCandidates(app, 0);
                  for (std::size_t i = 0; i < cases.size(); ++i) {
                      int const m = 20 + static_cast<int>(i);
                      Member(app, m).set(GuildMember::Recruitable, cases[i].recruitable);
                      Member(app, m).set(GuildMember::InGuild, cases[i].inGuild);
                  }
                  app.battleUnits.units[20].name = "%s%n%s";
                  app.battleUnits.units[25].name = longName;
              }),
              0);
    std::vector<int> listed;
    for (int k = 0; k < Screen().listed(); ++k) {
        listed.push_back(Screen().memberAt(k));
    }
    std::vector<int> wanted;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (cases[i].listed) {
            wanted.push_back(20 + static_cast<int>(i));
        }
    }
    EXPECT_EQ(listed, wanted);
    ASSERT_EQ(wanted[0], 20);
    ASSERT_EQ(wanted[1], 25);

    Grid const grid(App());
    bench_.MouseMoveAt(bench_.Frame() + 2, grid.CellX(0), grid.CellY(0));
    bench_.Run(3);
    EXPECT_EQ(App().infoBar.text, "『%s%n%s』を勧誘し、パーティーに加えます。");
    ClickCell(0);
    EXPECT_EQ(std::string(App().sceens.confirmQuestion), "%s%n%sを勧誘しますか？");
    Answer(1);

    bench_.MouseMoveAt(bench_.Frame() + 2, grid.CellX(1), grid.CellY(1));
    bench_.Run(3);
    EXPECT_EQ(App().infoBar.text, "『" + longName + "』を勧誘し、パーティーに加えます。");
    ClickCell(1);
    std::string const question = App().sceens.confirmQuestion;
    EXPECT_EQ(question.size(), sizeof App().sceens.confirmQuestion - 1);
    EXPECT_EQ(question, longName.substr(0, question.size()));
    EXPECT_EQ(App().sceens.recruitChosen, 25);
}

// Only the cells drawn can be hovered and chosen, drawn or not: on the
// second page the first cell's old place is the eleventh's alone.
class RecruitScrolled : public Recruit, public ::testing::WithParamInterface<bool> {};

TEST_P(RecruitScrolled, TheCellClickedOnAScrolledPageActsAlone)
{
    ASSERT_GT(OpenWith(75, GetParam()), 0);
    Screen().update(SceenEventWheelBack);
    bench_.Run(2);
    ClickCell(0);
    EXPECT_EQ(App().sceens.recruitChosen, 11);
    EXPECT_EQ(std::string(App().sceens.confirmQuestion), Name(11) + "を勧誘しますか？");
    EXPECT_EQ(Screen().cell(0).hovered, 0);
    EXPECT_EQ(Screen().cell(10).hovered, 1);
    EXPECT_EQ(App().infoBar.text, "『" + Name(11) + "』を勧誘し、パーティーに加えます。");
}

INSTANTIATE_TEST_SUITE_P(Recruit, RecruitScrolled, ::testing::Bool(),
                         [](auto const& info) { return info.param ? "drawn" : "undrawn"; });

// Open, hovered, asking and closing after a yes, on either road.
class RecruitPictures : public Recruit, public ::testing::WithParamInterface<bool> {
protected:
    RecruitPictures() : Recruit(GameBenchOptions{.software = GetParam()}) {}
};

TEST_P(RecruitPictures, AYesClosesWithTheChosenMember)
{
    std::string const road = GetParam() ? "software" : "device";
    int const open = OpenWith(12, true);
    ASSERT_GT(open, 0);
    Keep("recruit_open_" + road);
    Grid const grid(App());
    HoverAt(bench_, bench_.Frame() + 3, grid.CellX(11), grid.CellY(11));
    int const hover = bench_.Frame() + 3;
    bench_.Run(3);
    EXPECT_TRUE(bench_.SoundStarted(hover, "SE 58"));
    Keep("recruit_hovered_" + road);
    if (!GetParam()) {
        ExpectFrameLike(bench_.BackScreen(), FrameFolder, "recruit_hovered");
    }
    ClickCell(11);
    ASSERT_GT(RunUntilOpen(bench_, SceenIdConfirm), 0);
    Keep("recruit_asking_" + road);
    Click(400, 550);
    RunUntilAnswered();
    EXPECT_EQ(State().closing, 1);
    EXPECT_EQ(State().closed, 1);
    EXPECT_EQ(App().sceens.recruitChosen, 12);
    bench_.Run(2);
    Keep("recruit_closing_" + road);
    bench_.Run(10);
    EXPECT_EQ(State().visible, 0);
    EXPECT_EQ(App().sceens.recruitChosen, 12);
}

INSTANTIATE_TEST_SUITE_P(Recruit, RecruitPictures, ::testing::Bool(),
                         [](auto const& info) { return info.param ? "software" : "device"; });

// Through the main screen's menu bar: the member chosen and confirmed joins
// the first party with room; with none, the menu bar says so.
class RecruitFromTheMenuBar : public ::testing::Test {
protected:
    GameApplication& App() { return bench_.App(); }
    SceenState& Seal() { return App().sceens[SceenIdVunSeal]; }
    // Menu-bar button 8 clicked, a member chosen and a yes given; runs until
    // the main screen takes its input again.
    void Choose(int member)
    {
        bench_.ClickAt(bench_.Frame() + 4, 766, 537);
        bench_.Run(4);
        ASSERT_GT(RunUntilOpen(bench_, SceenIdVunSeal), 0);
        Grid const grid(App());
        int n = 0;
        auto const& seal = static_cast<SceenVunSeal&>(*bench_.Screens().screen(SceenIdVunSeal));
        while (n < seal.listed() && seal.memberAt(n) != member) {
            ++n;
        }
        ASSERT_LT(n, seal.listed());
        bench_.ClickAt(bench_.Frame() + 4, grid.CellX(n), grid.CellY(n));
        bench_.Run(4);
        ASSERT_GT(RunUntilOpen(bench_, SceenIdConfirm), 0);
        bench_.ClickAt(bench_.Frame() + 4, 400, 550);
        for (int i = 0; i < 80 && App().sceens[SceenIdMain].inputOn == 0; ++i) {
            bench_.Run(1);
        }
        EXPECT_EQ(App().sceens[SceenIdMain].inputOn, 1);
    }
    // Whether a message of the main screen's has said `text` since the start.
    bool Said(std::string const& text)
    {
        auto has = [&](GadgetEventDetail const& e) { return e.lines[0] == text; };
        auto const& held = bench_.HeldEvents();
        auto const& queue = App().events.queue;
        return std::any_of(held.begin(), held.end(), has) || std::any_of(queue.begin(), queue.end(), has);
    }

    GameBench bench_;
};

TEST_F(RecruitFromTheMenuBar, TheChosenMemberJoinsAPartyOrThereIsNoRoom)
{
    SceenMain* main = OpenMainScreen(bench_);
    ASSERT_NE(main, nullptr);
    // The story far enough for the menu bar's recruit button.
    for (int flag : {39, 121, 122, 124, 129, 198}) {
        App().player.gameFlags[flag] = 1;
    }
    App().player.mainScreenMode() = SceenMain::ViewBase;
    constexpr int Joining = 30, Waiting = 31;
    MakeCandidates(App(), 0);
    for (int m : {Joining, Waiting}) {
        Member(App(), m).set(GuildMember::Recruitable, 1);
    }
    for (int p = 1; p < GuildPartyCount; ++p) {
        App().player.parties[p].inUse = 0;
    }
    GuildParty& party = App().player.parties[1];
    party = GuildParty{};
    party.inUse = 1;
    party.members[0] = 1;
    InterfaceBasePlayer(App()).setupMemberFromUnit(true, 1);
    Member(App(), 1).set(GuildMember::InGuild, 1);
    bench_.Run(2);

    Choose(Joining);
    EXPECT_EQ(party.members[1], Joining);
    EXPECT_EQ(Member(App(), Joining).get(GuildMember::InGuild), 1);
    EXPECT_TRUE(Said("きてくださーい！"));

    // Full: the next one is chosen but goes nowhere.
    for (int place = 1; place < 6; ++place) {
        party.members[place] = party.members[place] != 0 ? party.members[place] : 2 + place;
    }
    Choose(Waiting);
    EXPECT_TRUE(Said("勧誘先がありませんね"));
    EXPECT_EQ(Member(App(), Waiting).get(GuildMember::InGuild), 0);
}

}  // namespace
