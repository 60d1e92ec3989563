// The main screen's orders menu and system menu on the game bench, by clicks
// on the menu bar and on the selector and confirm: per frame the question,
// input off and the world still, the effect once, the lines and sounds; and
// the stand-in screens, which close at a decide or a cancel.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "GameBench.h"
#include "GameRandom.h"
#include "GuildMember.h"
#include "InterfaceBasePlayer.h"
#include "MainScreenOpen.h"
#include "SceenMain.h"
#include "TitleMenu.h"
#include "WholeFile.h"

using vun2test::GameBench;

namespace {

// The menu bar's button k, where the undrawn frame lays it out.
int ButtonX(int k) { return 666 + 50 * (k % 3); }
int ButtonY(int k) { return 437 + 50 * (k / 3); }
// The quest panel's rows.
constexpr int QuestRowX = 600;
constexpr int QuestRowY = 76;
constexpr int QuestRowStep = 35;

constexpr int Mizuha = 94;
// A sword and the next of its ladder (a group of 50 climbs in steps of 5).
constexpr int WornSword = 1401;
constexpr int BetterSword = 1406;

class MainScreenOrders : public ::testing::Test {
protected:
    void SetUp() override
    {
        main = vun2test::OpenMainScreen(bench);
        ASSERT_NE(main, nullptr);
        App().player.mainScreenMode() = SceenMain::ViewBase;
        for (int flag : {129, 122}) {
            App().player.gameFlags[flag] = 1;
        }
        // The world's clock runs, through the menus too, so a still world is
        // the question's doing; no story check runs meanwhile.
        App().player.gameFlags[196] = 1;
        App().system.option208 = 1;
        for (int memo : {8, 40}) {
            App().tips.records[memo].used = 1;
        }
        main->world().reevaluationTimer = 1e9;
        bench.Run(2);
    }

    GameApplication& App() { return bench.App(); }
    SceenState& State() { return App().sceens[SceenIdMain]; }
    SceenState& Selecter() { return App().sceens[SceenIdSelecter]; }
    std::int32_t& Value(int menu, int depth) { return State().value[menu * SceenState::Items + depth]; }
    std::int32_t Maximum(int menu, int depth) { return State().valueMaximum[menu * SceenState::Items + depth]; }
    int Cycle() { return playerfields::getInt(App().player, playerfields::CyclePosition); }
    // A click whose decide the screens see in the last frame run.
    void Click(int x, int y)
    {
        bench.ClickAt(bench.Frame() + 4, x, y);
        bench.Run(4);
    }
    void Button(int k) { Click(ButtonX(k), ButtonY(k)); }
    void RightClick()
    {
        vun2test::RightClickAt(bench, bench.Frame() + 4);
        bench.Run(4);
    }
    // The messages queued since the mark.
    std::vector<GadgetEventDetail> MessagesSince(std::size_t mark)
    {
        auto const& held = bench.HeldEvents();
        return {held.begin() + static_cast<std::ptrdiff_t>(std::min(mark, held.size())), held.end()};
    }
    static void ExpectLine(GadgetEventDetail const& m, std::string const& text, int expression)
    {
        EXPECT_EQ(m.command, "MSG");
        EXPECT_EQ(m.speaker, Mizuha);
        EXPECT_EQ(m.expression, expression);
        EXPECT_EQ(m.lines[0], text);
    }
    // Opens the orders menu from the top level.
    void OpenOrdersMenu()
    {
        State().menu = 0;
        State().item = 0;
        Button(3);
        ASSERT_EQ(State().menu, SceenMain::MenuOrders);
        ASSERT_EQ(State().item, 1);
    }
    // After a sub-command that asks: the frames up to the selector's open,
    // each with input off and the world still; the question it was given.
    void ExpectSelecterAsked(std::string const& question, int choices)
    {
        int const cycle = Cycle();
        EXPECT_EQ(State().inputOn, 0);
        EXPECT_EQ(State().item, 2);
        bench.Run(1);
        EXPECT_EQ(App().selecter.question, question);
        EXPECT_EQ(App().selecter.highestChoice, choices - 1);
        EXPECT_EQ(Selecter().cancelAllowed, 1);
        for (int i = 0; i < SelecterRequest::Choices; ++i) {
            EXPECT_EQ(App().selecter.choices[i].shown, i < choices ? 1 : 0) << i;
        }
        bench.Screens().drawing = true;
        ASSERT_GT(vun2test::RunUntilOpen(bench, SceenIdSelecter), 0);
        EXPECT_EQ(State().inputOn, 0);
        EXPECT_EQ(Cycle(), cycle);
    }
    // Answers the open selector (-1: cancel), then runs until the main screen
    // takes the answer: input on again in that frame, the world still before.
    void Answer(int choice)
    {
        int const cycle = Cycle();
        if (choice < 0) {
            RightClick();
        } else {
            Click(vun2test::ChoiceX, vun2test::ChoiceY(choice));
        }
        bench.Screens().drawing = false;
        for (int i = 0; i < 60 && State().inputOn == 0; ++i) {
            EXPECT_EQ(Cycle(), cycle);
            bench.Run(1);
        }
        ASSERT_EQ(State().inputOn, 1);
        EXPECT_EQ(Selecter().closed, 0);
    }
    void Orders(int order)
    {
        for (int p = 1; p <= 24; ++p) {
            setPartyInt(App().player.parties[p], partyfields::Order, order);
        }
    }
    std::vector<int> OrdersOfAll()
    {
        std::vector<int> orders;
        for (int p = 1; p <= 24; ++p) {
            orders.push_back(partyInt(App().player.parties[p], partyfields::Order));
        }
        return orders;
    }

    // The checks, a few to a bench: each sets the state it needs.
    void TheMenuOpensAndBattleSkipFlipsAndTheMaterialListIsBuilt();
    void AShoutWithNobodyOutIsRefusedAndAnAnsweredOneOrdersAll();
    void ACancelledShoutChangesNoOrder();
    void TheSpeedIsSetWithoutWritingTheSystemFile();
    void TheLimiterWritesTheSystemFileOnAnyAnswer();
    void TheSystemMenuOpensTheChosenScreen();
    void OneQuestForAllAsksThenSendsEveryPartyThatMayGo();

    GameBench bench;
    SceenMain* main = nullptr;
};

void MainScreenOrders::TheMenuOpensAndBattleSkipFlipsAndTheMaterialListIsBuilt()
{
    OpenOrdersMenu();
    EXPECT_EQ(Value(0, 1), 4);
    EXPECT_TRUE(bench.SoundStarted(bench.Frame(), "SE 16"));
    EXPECT_EQ(main->menuBar[1].caption, "時間");
    EXPECT_EQ(main->menuBar[7].caption, "号令");

    // 戦闘: the flag flipped each time, memo 40, the line by the new state; depth kept.
    struct Case {
        std::uint8_t flag;
        char const* line;
    };
    for (Case const c : {Case{1, "戦闘スキップをオンにしたわ"}, Case{0, "戦闘スキップをオフにしたわ"}}) {
        std::size_t const mark = bench.HeldEvents().size();
        Button(3);
        EXPECT_EQ(App().player.gameFlags[150], c.flag);
        EXPECT_EQ(State().item, 1);
        EXPECT_EQ(Value(0, 1), 3);
        auto const said = MessagesSince(mark);
        ASSERT_FALSE(said.empty());
        ExpectLine(said.back(), c.line, 1);
    }
    EXPECT_EQ(PlayerProgress::memoUnlocked(App().player, 40), 1);

    // 素材: memo 8, the list of the defined materials from row 0, one level down.
    main->listScroll = 7;
    Button(2);
    EXPECT_EQ(PlayerProgress::memoUnlocked(App().player, 8), 1);
    EXPECT_EQ(State().item, 2);
    EXPECT_EQ(Value(0, 1), 2);
    EXPECT_EQ(Value(0, 2), 0);
    EXPECT_EQ(main->listScroll, 0);
    EXPECT_TRUE(bench.SoundStarted(bench.Frame(), "SE 16"));
    int defined = 0;
    for (auto const& m : App().weapons.materials) {
        defined += m.used != 0 && m.rank >= 1 && m.rank <= 4 && m.rarity >= 0 && m.rarity <= 2 ? 1 : 0;
    }
    EXPECT_EQ(Maximum(0, 2), defined - 1);
    for (int i = 0; i < defined; ++i) {
        EXPECT_EQ(App().weapons.materials[App().materialList[i].id].used, 1) << i;
    }
    EXPECT_EQ(App().materialList[defined].id, -1);
    // A decide on the list does nothing; a cancel goes back.
    Click(100, 100);
    EXPECT_EQ(State().item, 2);
    RightClick();
    EXPECT_EQ(State().item, 1);
}

void MainScreenOrders::AShoutWithNobodyOutIsRefusedAndAnAnsweredOneOrdersAll()
{
    OpenOrdersMenu();
    Orders(5);
    std::size_t mark = bench.HeldEvents().size();
    Button(7);
    auto said = MessagesSince(mark);
    ASSERT_EQ(said.size(), 1U);
    ExpectLine(said[0], "誰も探索してないわよ", 1);
    EXPECT_EQ(State().item, 1);
    EXPECT_EQ(State().inputOn, 1);
    EXPECT_EQ(OrdersOfAll(), std::vector<int>(24, 5));

    // Party 3 out: the question, then 帰還 for every party, out or not.
    App().player.parties[3].state = 2;
    int const before = Cycle();
    bench.Run(10);
    ASSERT_NE(Cycle(), before);
    mark = bench.HeldEvents().size();
    Button(7);
    said = MessagesSince(mark);
    ASSERT_EQ(said.size(), 1U);
    ExpectLine(said[0], "全員に指示ね？", 1);
    EXPECT_FALSE(bench.SoundStarted(bench.Frame(), "SE 16"));
    ExpectSelecterAsked("指示内容を選んでください", 4);
    EXPECT_EQ(App().selecter.choices[0].hasHelp, 0);
    EXPECT_EQ(App().selecter.choices[1].help, "全パーティーの指示を『帰還して！』にします。");
    EXPECT_EQ(OrdersOfAll(), std::vector<int>(24, 5));

    std::vector<int> draws;
    setGameRandomLog(&draws);
    mark = bench.HeldEvents().size();
    Answer(1);
    setGameRandomLog(nullptr);
    EXPECT_EQ(OrdersOfAll(), std::vector<int>(24, 7));
    EXPECT_EQ(State().item, 1);
    // Past the screen effects' draws of the quiet frames, the shout picks one of five lines.
    draws.erase(std::remove(draws.begin(), draws.end(), 100), draws.end());
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws[0], 5);
    said = MessagesSince(mark);
    ASSERT_EQ(said.size(), 1U);
    std::vector<std::string> const lines = {"みんな～おやつの時間よ～！", "早く帰らないとゴハンなくなるわよ～！",
                                            "みんな～帰ってきなさい～！", "新作のプリンができたわよ～",
                                            "早く帰らないとメシ抜きよ～"};
    EXPECT_NE(std::find(lines.begin(), lines.end(), said[0].lines[0]), lines.end()) << said[0].lines[0];
    EXPECT_EQ(said[0].speaker, Mizuha);
    EXPECT_EQ(said[0].expression, 2);
    // Once: the frames after change nothing more.
    Orders(5);
    bench.Run(5);
    EXPECT_EQ(OrdersOfAll(), std::vector<int>(24, 5));
}

void MainScreenOrders::ACancelledShoutChangesNoOrder()
{
    OpenOrdersMenu();
    App().player.parties[3].state = 2;
    Orders(1);
    setPartyInt(App().player.parties[4], partyfields::Order, 2);
    std::vector<int> const orders = OrdersOfAll();
    Button(7);
    ExpectSelecterAsked("指示内容を選んでください", 4);
    std::size_t const mark = bench.HeldEvents().size();
    Answer(-1);
    EXPECT_EQ(OrdersOfAll(), orders);
    EXPECT_TRUE(MessagesSince(mark).empty());
    EXPECT_EQ(State().item, 1);
}

void MainScreenOrders::TheSpeedIsSetWithoutWritingTheSystemFile()
{
    OpenOrdersMenu();
    std::string const file = bench.File("save/save0.dat");
    std::string const written = vun2test::ReadWholeFile(file);
    ASSERT_FALSE(written.empty());
    App().system.option204 = 0;
    std::size_t const mark = bench.HeldEvents().size();
    Button(1);
    auto const said = MessagesSince(mark);
    ASSERT_EQ(said.size(), 1U);
    ExpectLine(said[0], "体感時間を操作したいの？", 1);
    ExpectSelecterAsked("ゲームスピードを選んでください", 3);
    EXPECT_EQ(App().selecter.choices[2].text, "高速");
    Answer(2);
    EXPECT_EQ(App().system.option204, 2);
    EXPECT_EQ(State().item, 1);
    // A cancel keeps the speed.
    Button(1);
    ExpectSelecterAsked("ゲームスピードを選んでください", 3);
    Answer(-1);
    EXPECT_EQ(App().system.option204, 2);
    EXPECT_EQ(vun2test::ReadWholeFile(file), written);
}

void MainScreenOrders::TheLimiterWritesTheSystemFileOnAnyAnswer()
{
    OpenOrdersMenu();
    std::string const file = bench.File("save/save0.dat");
    for (int answer : {-1, 0, 1}) {
        bench.Remove("save/save0.dat");
        int const before = App().system.option208;
        Button(5);
        ExpectSelecterAsked("時間停止リミッターを選んでください", 2);
        EXPECT_FALSE(vun2test::FileExists(file));
        Answer(answer);
        EXPECT_TRUE(vun2test::FileExists(file)) << answer;
        EXPECT_EQ(App().system.option208, answer < 0 ? before : answer);
        EXPECT_EQ(State().item, 1);
    }
}

void MainScreenOrders::TheSystemMenuOpensTheChosenScreen()
{
    main->systemMenu();
    EXPECT_EQ(Selecter().openRequest, 1);
    EXPECT_EQ(State().inputOn, 0);
    EXPECT_EQ(App().selecter.question, "システムメニューを選択してください");
    EXPECT_EQ(App().selecter.highestChoice, 3);
    EXPECT_EQ(App().selecter.choices[3].text, "タイトルに戻る");
    EXPECT_EQ(App().selecter.choices[3].help, "タイトルに戻ります");
    // Asked again while waiting, it is not answered.
    Selecter().openRequest = 0;
    main->systemMenu();
    EXPECT_EQ(Selecter().openRequest, 1);
    EXPECT_EQ(State().inputOn, 0);

    struct Case {
        int answer;
        int screen;  // -1: the reset request; -2: nothing
    };
    for (Case const c : {Case{0, SceenIdSave}, Case{1, SceenIdLoad}, Case{2, SceenIdOption}, Case{3, -1}, Case{-1, -2}}) {
        for (int id : {SceenIdSave, SceenIdLoad, SceenIdOption}) {
            App().sceens[id].openRequest = 0;
        }
        App().resetRequest = 0;
        State().inputOn = 0;
        Selecter().closed = 1;
        Selecter().answer = c.answer;
        main->systemMenu();
        EXPECT_EQ(State().inputOn, 1);
        EXPECT_EQ(Selecter().closed, 0);
        for (int id : {SceenIdSave, SceenIdLoad, SceenIdOption}) {
            EXPECT_EQ(App().sceens[id].openRequest, id == c.screen ? 1 : 0) << c.answer;
        }
        EXPECT_EQ(App().resetRequest, c.screen == -1 ? 1 : 0) << c.answer;
    }
}

void MainScreenOrders::OneQuestForAllAsksThenSendsEveryPartyThatMayGo()
{
    OpenOrdersMenu();
    Button(4);
    EXPECT_EQ(State().item, 2);
    EXPECT_EQ(Value(0, 1), 4);
    EXPECT_TRUE(bench.SoundStarted(bench.Frame(), "SE 16"));
    // A quest of the list in the quest panel's first row, cleared in its second.
    int const quest = 17;
    App().quests.records[quest].used = 1;
    App().quests.records[quest].name = "%s%n試し";
    main->questList[0] = {1, quest};
    main->questList[1] = {4, quest};
    // A cleared quest's row asks nothing.
    Click(QuestRowX, QuestRowY + QuestRowStep);
    EXPECT_EQ(State().inputOn, 1);
    EXPECT_EQ(App().sceens[SceenIdConfirm].openRequest, 0);

    Click(QuestRowX, QuestRowY);
    EXPECT_EQ(State().inputOn, 0);
    EXPECT_EQ(std::string(App().sceens.confirmQuestion), "『%s%n試し』に挑戦しますか？");
    ASSERT_GT(vun2test::RunUntilOpen(bench, SceenIdConfirm), 0);
    // No: one level up, nobody sent.
    RightClick();
    for (int i = 0; i < 30 && State().inputOn == 0; ++i) {
        bench.Run(1);
    }
    EXPECT_EQ(State().inputOn, 1);
    EXPECT_EQ(State().item, 1);

    // Party 2 may go; party 5 has nobody, party 6 is out already.
    App().quests.records[quest].startFloor = 1;
    App().player.parties[2] = GuildParty{};
    App().player.parties[2].members[0] = 1;
    App().player.parties[2].inUse = 1;
    InterfaceBasePlayer(App()).setupMemberFromUnit(true, 1);
    App().player.parties[5] = GuildParty{};
    App().player.parties[5].inUse = 1;
    App().player.parties[6].state = 2;
    App().player.parties[6].quest = 3;
    // Storage holds two finished swords better than the ones members 1 and
    // 2 wear: the party that goes takes one first, the one out takes none.
    App().player.parties[6].members[0] = 2;
    for (int i = 0; i < playerfields::StorageCount; ++i) {
        StoredItem better{};
        better.item.itemId = i < 2 ? BetterSword : 0;
        better.item.enhancement = 1;
        playerfields::setStoredItem(App().player, i, better);
    }
    ItemSlot worn{};
    worn.itemId = WornSword;
    for (int m : {1, 2}) {
        GuildMember(App().player.members[m]).setSlot(0, worn);
    }
    for (int id : {WornSword, BetterSword}) {
        App().weapons.weapons[id].used = 1;
        App().weapons.weapons[id].rank = 0;
    }
    Button(4);
    main->questList[0] = {1, quest};
    Click(QuestRowX, QuestRowY);
    ASSERT_GT(vun2test::RunUntilOpen(bench, SceenIdConfirm), 0);
    std::size_t const mark = bench.HeldEvents().size();
    Click(400, 500);
    for (int i = 0; i < 30 && State().inputOn == 0; ++i) {
        bench.Run(1);
    }
    EXPECT_EQ(State().inputOn, 1);
    EXPECT_EQ(State().item, 0);
    auto const said = MessagesSince(mark);
    ASSERT_FALSE(said.empty());
    ExpectLine(said[0], "ぽい", 1);
    EXPECT_EQ(App().player.parties[2].state, 2);
    EXPECT_EQ(App().player.parties[2].floor, 1);
    EXPECT_EQ(App().player.parties[5].state, 0);
    EXPECT_EQ(App().player.parties[6].quest, 3);
    EXPECT_EQ(GuildMember(App().player.members[1]).slot(0).itemId, BetterSword);
    EXPECT_EQ(GuildMember(App().player.members[2]).slot(0).itemId, WornSword);
    EXPECT_EQ(playerfields::storedItem(App().player, 1).item.itemId, BetterSword);
}

TEST_F(MainScreenOrders, OpensItsMenuFlipsBattleSkipListsMaterialsAndSetsSpeedAndLimiter)
{
    TheMenuOpensAndBattleSkipFlipsAndTheMaterialListIsBuilt();
    TheSpeedIsSetWithoutWritingTheSystemFile();
    TheLimiterWritesTheSystemFileOnAnyAnswer();
}

TEST_F(MainScreenOrders, ShoutsToAllPartiesAndAsksTheSystemMenu)
{
    AShoutWithNobodyOutIsRefusedAndAnAnsweredOneOrdersAll();
    ACancelledShoutChangesNoOrder();
    TheSystemMenuOpensTheChosenScreen();
}

TEST_F(MainScreenOrders, SendsAllOnOneQuest)
{
    OneQuestForAllAsksThenSendsEveryPartyThatMayGo();
}

}  // namespace
