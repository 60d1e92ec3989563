// The main screen's routing on the game bench: every event taken, the world
// held after a decide, cancel's one-tick -1, the view switch over two frames,
// the wheel's log viewer and member step, the list-scroll bounds, the
// auto-save, the views' music, the battle view's commands and damaged saves.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DesktopText.h"
#include "GameBench.h"
#include "GameRandom.h"
#include "GuildMember.h"
#include "InterfaceBasePlayer.h"
#include "MainScreenOpen.h"
#include "SceenMain.h"
#include "TitleMenu.h"

using vun2test::GameBench;

namespace {

constexpr int ViewedParty = 1;
constexpr int ViewedMembers[] = {1, 2, 7};

class MainScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        main = vun2test::OpenMainScreen(bench);
        ASSERT_NE(main, nullptr);
    }

    GameApplication& App() { return bench.App(); }
    SceenState& State() { return App().sceens[SceenIdMain]; }
    std::int32_t& Value(int menu, int depth) { return State().value[menu * SceenState::Items + depth]; }
    std::int32_t& Maximum(int menu, int depth) { return State().valueMaximum[menu * SceenState::Items + depth]; }
    void Cursor(int menu, int item)
    {
        State().menu = menu;
        State().item = item;
    }
    // A click, a right click, a wheel turn: run until the frame that sees it.
    void Click(int x, int y)
    {
        bench.ClickAt(bench.Frame() + 4, x, y);
        bench.Run(4);
    }
    void RightClick()
    {
        vun2test::RightClickAt(bench, bench.Frame() + 4);
        bench.Run(4);
    }
    void Wheel(int delta)
    {
        bench.WheelAt(bench.Frame() + 2, delta);
        bench.Run(3);
    }
    // A region hit where the mouse stands.
    static void Lay(PartsOfMouseTarget& r, int left, int top)
    {
        r.setRect(left, top, left + 40, top + 20);
        r.shown = r.enabled = r.slideIn = 1;
    }
    // Party 1 of three members, exploring floor 3 and viewed.
    void FormParty()
    {
        GuildParty& g = App().player.parties[ViewedParty];
        for (int place = 0; place < 6; ++place) {
            g.members[place] = place < 3 ? ViewedMembers[place] : 0;
        }
        for (int m : ViewedMembers) {
            InterfaceBasePlayer(App()).setupMemberFromUnit(true, m);
        }
        g.inUse = 1;
        g.floor = 3;
        // In all three viewed slots: whichever view button the mouse meets.
        for (int v = 0; v < 3; ++v) {
            playerfields::setInt(App().player, playerfields::ViewedParties + 4 * static_cast<std::size_t>(v), ViewedParty);
        }
        playerfields::setInt(App().player, playerfields::ViewSelector, 0);
    }
    // A shown battle of the party, as the world begins one.
    void BeginBattle()
    {
        FormParty();
        GuildParty& g = App().player.parties[ViewedParty];
        setPartyInt(g, partyfields::Encounter, 2);
        main->world().battleParty = ViewedParty;
        main->world().battleActive = 1;
        main->world().beginBattle(ViewedParty);
    }

    // The checks, a few to a bench: each sets the state it needs.
    void TakesEveryEventAndHoldsTheWorldTwoTicksPerDecide();
    void CancelAtTheTopLeavesNoMenuForOneTick();
    void TheViewSwitchTakesTwoFramesAndCancelGoesBackToTheBase();
    void TheWheelAtTheTopOpensTheLogViewerOnTheViewsLog();
    void AWheelOnARowRunsItsButtonInTheSameFrame();
    void TheWheelStepsThroughThePartysMembersAndKeepsAnEmptyPartysChoice();
    void ListsScrollWithinTheirBounds();
    void AutoSavesOnTheFirstWorldFrameAndEvery3600();
    void TheViewsMusic();
    void AnOrderDrawsAMemberOfAnExploringPartyAndNobodyFromAnEmptyOne();
    void BattleViewCommands();
    void TheSlidingBarIsHitWhereTheLastFrameLaidItOut();
    void DamagedSavesRunWithoutACrash();

    GameBench bench;
    SceenMain* main = nullptr;
};

void MainScreen::TakesEveryEventAndHoldsTheWorldTwoTicksPerDecide()
{
    for (int event = SceenEventUp; event <= SceenEventWheelBack; ++event) {
        EXPECT_TRUE(main->update(event)) << event;
        EXPECT_TRUE(main->update(SceenEventTick));
    }
    // The auto-save's countdown runs once a world frame.
    App().system.autoSave = 1;
    main->worldHold = 0;
    main->autoSaveCountdown = 100;
    Cursor(0, 0);
    main->update(SceenEventDecide);
    EXPECT_EQ(main->worldHold, 2);
    main->update(SceenEventTick);
    main->update(SceenEventTick);
    EXPECT_EQ(main->autoSaveCountdown, 100);
    main->update(SceenEventTick);
    EXPECT_EQ(main->autoSaveCountdown, 99);

    // A shown battle steps on through the hold.
    BeginBattle();
    main->battle().quietCounter = 5;
    main->update(SceenEventDecide);
    main->update(SceenEventTick);
    EXPECT_EQ(main->battle().quietCounter, 4);
}

void MainScreen::CancelAtTheTopLeavesNoMenuForOneTick()
{
    App().player.mainScreenMode() = SceenMain::ViewBase;
    Cursor(0, 0);
    RightClick();
    EXPECT_EQ(State().menu, -1);
    bench.Run(1);
    EXPECT_EQ(State().menu, 0);
    // While the shop's name is asked, cancel does nothing.
    App().player.gameFlags[146] = 1;
    main->update(SceenEventCancel);
    EXPECT_EQ(State().menu, 0);
    App().player.gameFlags[146] = 0;
}

void MainScreen::TheViewSwitchTakesTwoFramesAndCancelGoesBackToTheBase()
{
    App().player.gameFlags[122] = 1;
    App().player.mainScreenMode() = SceenMain::ViewBase;
    FormParty();
    Lay(main->menuBar[4], 300, 10);
    Click(310, 15);
    // The decide's frame: the view change begun, input off.
    EXPECT_EQ(State().menu, SceenMain::MenuViewChange);
    EXPECT_EQ(State().item, 1);
    EXPECT_EQ(State().inputOn, 0);
    EXPECT_EQ(App().player.mainScreenMode(), SceenMain::ViewBase);
    bench.Run(1);
    // The same decide again: the view flipped, input back.
    EXPECT_EQ(App().player.mainScreenMode(), SceenMain::ViewDungeon);
    EXPECT_EQ(State().inputOn, 1);
    EXPECT_EQ(State().menu, -1);
    EXPECT_GT(main->viewTransition, 28.0);
    EXPECT_EQ(App().sound.currentBgm, 31);

    // Cancel at the dungeon's top level: back to the base in two frames.
    main->menuBar[4].hovered = 0;
    main->menuBar[4].shown = 0;
    RightClick();
    bench.Run(1);
    EXPECT_EQ(App().player.mainScreenMode(), SceenMain::ViewBase);
    EXPECT_EQ(State().inputOn, 1);

    // Held for three frames, the button switches nothing.
    Cursor(0, 0);
    main->menuBar[4].hovered = 1;
    InputState& in = App().input;
    in.leftBefore = in.leftPrevious = in.leftCurrent = 1;
    EXPECT_FALSE(main->toggleView(SceenEventDecide));
    in.leftBefore = 0;
    EXPECT_TRUE(main->toggleView(SceenEventDecide));
    in.leftPrevious = in.leftCurrent = 0;
}

void MainScreen::TheWheelAtTheTopOpensTheLogViewerOnTheViewsLog()
{
    App().player.mainScreenMode() = SceenMain::ViewBase;
    App().logShown = 0;
    Cursor(0, 0);
    Wheel(-120);
    bench.Run(1);
    EXPECT_EQ(App().logShown, 1);
    EXPECT_EQ(App().sceens[SceenIdMenuLog].active, 1);

    App().sceens[SceenIdMenuLog].openRequest = 0;
    App().player.mainScreenMode() = SceenMain::ViewBattle;
    main->update(SceenEventWheelForward);
    EXPECT_EQ(App().logShown, 2);
    EXPECT_EQ(App().sceens[SceenIdMenuLog].openRequest, 1);
    EXPECT_EQ(State().menu, 0);
    // The viewer closed again by a cancel.
    App().sceens[SceenIdMenuLog].openRequest = 0;
    App().player.mainScreenMode() = SceenMain::ViewBase;
    bench.Run(30);
    RightClick();
    bench.Run(30);
    EXPECT_EQ(App().sceens[SceenIdMenuLog].active, 0);
}

void MainScreen::AWheelOnARowRunsItsButtonInTheSameFrame()
{
    App().player.mainScreenMode() = SceenMain::ViewBase;
    FormParty();
    Cursor(SceenMain::MenuParty, 3);
    Value(SceenMain::MenuParty, 0) = ViewedParty;
    Value(SceenMain::MenuParty, 2) = 1;
    main->panelRows[0].hovered = 1;
    main->worldHold = 0;
    Wheel(120);
    // The decide it added ran after it, in its frame: the raise button hovered and the world held.
    EXPECT_EQ(main->menuBar[4].hovered, 1);
    EXPECT_EQ(main->worldHold, 2);
    EXPECT_EQ(main->panelRows[0].hovered, 0);
}

void MainScreen::TheWheelStepsThroughThePartysMembersAndKeepsAnEmptyPartysChoice()
{
    FormParty();
    GuildParty& g = App().player.parties[ViewedParty];
    Cursor(SceenMain::MenuParty, 2);
    Value(SceenMain::MenuParty, 0) = ViewedParty;
    main->thumbnail.units[1].hovered = 1;
    main->update(SceenEventWheelBack);
    EXPECT_EQ(Value(SceenMain::MenuParty, 1), ViewedMembers[2]);
    EXPECT_EQ(main->thumbnail.units[2].hovered, 1);
    main->update(SceenEventWheelBack);
    EXPECT_EQ(Value(SceenMain::MenuParty, 1), ViewedMembers[0]);
    main->update(SceenEventWheelForward);
    EXPECT_EQ(Value(SceenMain::MenuParty, 1), ViewedMembers[2]);

    // One member left: the same one.
    g.members[0] = g.members[2] = 0;
    main->update(SceenEventWheelForward);
    EXPECT_EQ(Value(SceenMain::MenuParty, 1), ViewedMembers[1]);
    // None left (the missing units taken): six tries, then the choice kept.
    g.members[1] = 0;
    main->update(SceenEventWheelBack);
    EXPECT_EQ(Value(SceenMain::MenuParty, 1), ViewedMembers[1]);
    EXPECT_EQ(main->thumbnail.units[1].hovered, 1);
}

TEST(MainScreenRoutingValues, ScrollBoundsByMaximum)
{
    struct Case {
        int maximum, select, skill, material;
    };
    Case const cases[] = {
        {-1, 0, 0, 0},  {5, 0, 0, 0},     {8, 0, 0, 0},     {9, 1, 0, 0},     {17, 9, 0, 0},    {18, 10, 0, 0},
        {19, 11, 2, 0}, {20, 12, 2, 0},   {26, 18, 8, 0},   {27, 19, 10, 0},  {28, 20, 10, 0},  {29, 21, 12, 3},
        {30, 22, 12, 3}, {31, 23, 14, 3}, {32, 24, 14, 6},  {100, 92, 82, 72},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(SceenMain::selectScrollBound(c.maximum), c.select) << c.maximum;
        EXPECT_EQ(SceenMain::skillScrollBound(c.maximum), c.skill) << c.maximum;
        EXPECT_EQ(SceenMain::materialScrollBound(c.maximum), c.material) << c.maximum;
    }
}

TEST(MainScreenRoutingValues, MusicByFloorAndFadePeriods)
{
    std::pair<int, int> const floors[] = {{-5, 0}, {0, 0}, {1, 31}, {20, 31}, {21, 32}, {40, 32}, {41, 33},
                                          {61, 34}, {81, 35}, {100, 35}, {101, 31}, {121, 32}, {141, 33},
                                          {161, 34}, {181, 35}, {200, 35}, {201, 36}, {999, 36}};
    for (auto const& [floor, bgm] : floors) {
        EXPECT_EQ(SceenMain::viewBgmForFloor(floor), bgm) << floor;
    }
    struct Period {
        int volume, plain, pair;
    };
    Period const periods[] = {{0, 1, 1}, {1, 60, 180}, {2, 30, 90}, {59, 1, 3}, {61, 1, 2}, {181, 1, 1}, {255, 1, 1}};
    for (Period const& p : periods) {
        EXPECT_EQ(SceenMain::bgmFadePeriod(p.volume, false), p.plain) << p.volume;
        EXPECT_EQ(SceenMain::bgmFadePeriod(p.volume, true), p.pair) << p.volume;
    }
}

void MainScreen::ListsScrollWithinTheirBounds()
{
    App().player.mainScreenMode() = SceenMain::ViewBase;
    Cursor(SceenMain::MenuDevelop, 2);
    Maximum(SceenMain::MenuDevelop, 2) = 5;
    main->listScroll = 0;
    Wheel(-120);
    int const f = bench.Frame();
    EXPECT_EQ(main->listScroll, 0);
    EXPECT_EQ(main->listScrollBound, 0);
    EXPECT_FALSE(bench.SoundStarted(f, "SE 33"));

    Maximum(SceenMain::MenuDevelop, 2) = 14;
    for (int step = 0; step < 3; ++step) {
        main->update(SceenEventWheelBack);
    }
    EXPECT_EQ(main->listScrollBound, 6);
    EXPECT_EQ(main->listScroll, 6);
    main->update(SceenEventUp);
    EXPECT_EQ(main->listScroll, 2);

    // The skill list of a member, by eights.
    Cursor(SceenMain::MenuParty, 4);
    Value(SceenMain::MenuParty, 2) = 8;
    Maximum(SceenMain::MenuParty, 4) = 40;
    main->listScroll = 0;
    main->update(SceenEventDown);
    EXPECT_EQ(main->listScroll, 8);
    EXPECT_EQ(main->listScrollBound, 22);
}

void MainScreen::AutoSavesOnTheFirstWorldFrameAndEvery3600()
{
    App().system.autoSave = 1;
    App().player.mainScreenMode() = SceenMain::ViewBase;
    Cursor(0, 0);
    main->onOpen();
    main->worldHold = 0;
    std::string const slot = bench.File("save/save10.dat");
    bench.Remove("save/save10.dat");
    bench.Run(1);
    struct stat info {};
    EXPECT_EQ(stat(slot.c_str(), &info), 0);
    MessageLogLine const& line = App().logs.logs[MessageLogSet::WorldLog].lines[0];
    EXPECT_EQ(line.head, "");
    EXPECT_EQ(line.tail, "※自動セーブが行われました。");
    EXPECT_EQ(main->autoSaveCountdown, SceenMain::AutoSaveFrames);

    bench.Remove("save/save10.dat");
    for (int k = 0; k < SceenMain::AutoSaveFrames; ++k) {
        main->autoSave();
    }
    EXPECT_NE(stat(slot.c_str(), &info), 0);
    main->autoSave();
    EXPECT_EQ(stat(slot.c_str(), &info), 0);

    // A save that cannot be written says so.
    bench.Remove("save/save10.dat");
    mkdir(slot.c_str(), 0755);
    main->autoSaveCountdown = 0;
    main->autoSave();
    EXPECT_EQ(App().logs.logs[MessageLogSet::WorldLog].lines[0].tail, "※自動セーブに失敗しました。");
    // Off: nothing counts.
    App().system.autoSave = 0;
    main->autoSaveCountdown = 7;
    main->autoSave();
    EXPECT_EQ(main->autoSaveCountdown, 7);
}

void MainScreen::TheViewsMusic()
{
    SoundTable& sound = App().sound;
    FormParty();
    App().player.mainScreenMode() = SceenMain::ViewDungeon;
    App().player.parties[ViewedParty].floor = 0;
    int const before = sound.currentBgm;
    main->playViewBgm(0);
    EXPECT_EQ(sound.currentBgm, before);
    App().player.parties[ViewedParty].floor = 45;
    main->playViewBgm(0);
    EXPECT_EQ(sound.currentBgm, 33);

    // The base: the pair, its volumes set once an opening.
    App().system.bgmVolume = 100;
    App().system.mute = 0;
    App().player.gameValues[GadgetFilePlayer::WorldCyclePhaseValue] = 2;
    App().player.mainScreenMode() = SceenMain::ViewBase;
    main->onOpen();
    main->playViewBgm(0);
    EXPECT_EQ(sound.currentBgm, SoundTable::PairSecond);
    EXPECT_FALSE(bench.MusicPlaying(33));
    EXPECT_EQ(sound.pairVolume22, 0);
    EXPECT_EQ(sound.pairVolume23, 255);
    sound.pairVolume23 = 5;
    main->startTitleBgm();
    EXPECT_EQ(sound.pairVolume23, 5);
    main->onOpen();
    main->startTitleBgm();
    EXPECT_EQ(sound.pairVolume23, 255);
    // Down into the dungeon the pair stops: no two tunes at once.
    App().player.mainScreenMode() = SceenMain::ViewDungeon;
    main->playViewBgm(0);
    EXPECT_TRUE(bench.MusicPlaying(33));
    EXPECT_EQ(ovkit::CheckSoundHandlePlaying(sound.bgm[SoundTable::PairFirst].handle), 0);
    EXPECT_EQ(ovkit::CheckSoundHandlePlaying(sound.bgm[SoundTable::PairSecond].handle), 0);
    App().player.mainScreenMode() = SceenMain::ViewBase;
    main->playViewBgm(0);

    // The ramp: first a jump to the targets, then down 1 per 9 calls, up 1 per 2.
    sound.pairVolume22 = 40;
    main->rampTitleBgmVolumes();
    EXPECT_EQ(sound.pairVolume22, 0);
    EXPECT_EQ(sound.pairVolume23, 255);
    EXPECT_EQ(App().system.bgmCrossfade, 1);
    App().player.gameValues[GadgetFilePlayer::WorldCyclePhaseValue] = 0;
    for (int call = 0; call < 18; ++call) {
        main->rampTitleBgmVolumes();
    }
    EXPECT_EQ(sound.pairVolume22, 9);
    EXPECT_EQ(sound.pairVolume23, 253);
    App().system.mute = 1;
    main->rampTitleBgmVolumes();
    EXPECT_EQ(sound.pairVolume22, 0);
    EXPECT_EQ(sound.pairVolume23, 0);
    App().system.mute = 0;

    // The world's request: flag 147 chooses the view's music again.
    App().player.mainScreenMode() = SceenMain::ViewDungeon;
    App().player.gameFlags[147] = 1;
    main->bgmRampVolume = 50;
    main->bgmFadeCounter = 1;  // the ramp is due this frame
    main->updateWorld();
    EXPECT_EQ(App().player.gameFlags[147], 0);
    EXPECT_EQ(sound.currentBgm, 33);
    // The new piece starts from silence, and the ramp takes its first step in
    // the same frame.
    EXPECT_EQ(main->bgmRampVolume, 2);
    EXPECT_EQ(App().system.bgmCrossfade, 0);
}

void MainScreen::AnOrderDrawsAMemberOfAnExploringPartyAndNobodyFromAnEmptyOne()
{
    FormParty();
    GuildParty& g = App().player.parties[ViewedParty];
    g.state = 2;
    App().player.mainScreenMode() = SceenMain::ViewDungeon;
    Cursor(SceenMain::MenuDungeonOrder, 1);
    Value(SceenMain::MenuDungeonOrder, 0) = 0;
    main->listOrders();
    ASSERT_GE(Maximum(SceenMain::MenuDungeonOrder, 1), 1);
    int const order = main->orderList[1].id;
    main->listEntries[0].id = order;
    main->listEntries[0].hovered = 1;
    std::vector<int> bounds;
    setGameRandomLog(&bounds);
    EXPECT_TRUE(main->dungeonViewDecide());
    setGameRandomLog(nullptr);
    EXPECT_EQ(partyInt(g, partyfields::Order), order);
    EXPECT_EQ(State().item, 0);
    EXPECT_NE(std::find(std::begin(ViewedMembers), std::end(ViewedMembers), main->orderedMember), std::end(ViewedMembers));
    ASSERT_FALSE(bounds.empty());
    EXPECT_TRUE(std::all_of(bounds.begin(), bounds.end(), [](int n) { return n == 100; }));
    for (int& m : g.members) {
        m = 0;
    }
    EXPECT_EQ(main->drawOrderedMember(ViewedParty), 0);
}

void MainScreen::BattleViewCommands()
{
    BeginBattle();
    // The first member knows a battle skill: a second action to step to.
    int skill = 1;
    while (skill < UnitSkillTable::SkillCount &&
           (App().skills.definedSkill(skill) == nullptr || App().skills.definedSkill(skill)->type == 0)) {
        ++skill;
    }
    ASSERT_LT(skill, UnitSkillTable::SkillCount);
    GuildMember(App().player.members[ViewedMembers[0]]).setSkill(0, skill, 1);
    InterfaceVunBattle& battle = main->battle();
    ASSERT_EQ(battle.shown, 1);
    bool begun = false;
    bool changed = false;
    while (bench.Frame() < 3000 && battle.shown != 0 && !(begun && changed)) {
        bench.Run(1);
        int const f = bench.Frame();
        if (battle.phase != InterfaceVunBattle::PhaseTurnBegun || battle.entrySlideCounter != 0 || f % 10 != 0) {
            continue;
        }
        if (!changed) {
            // A click on the first card: chosen, its action stepped on.
            PartsOfMouseTarget const& card = main->battleView().memberButtons[0];
            GuildMember member(App().player.members[ViewedMembers[0]]);
            int const action = member.get(GuildMember::ChosenAction);
            Click(card.left + 5, card.top + 5);
            EXPECT_EQ(State().menu, SceenMain::MenuUnitCard);
            EXPECT_EQ(State().item, 1);
            EXPECT_EQ(battle.selectedSlot, 0);
            EXPECT_NE(member.get(GuildMember::ChosenAction), action);
            bench.Run(1);
            EXPECT_EQ(battle.memberDetail, 1);
            changed = true;
            // Back to the top, the card's detail closed.
            RightClick();
            bench.Run(1);
            EXPECT_EQ(State().item, 0);
            EXPECT_EQ(battle.memberDetail, 0);
            continue;
        }
        int const turn = battle.turnNumber;
        Click(400, 550);
        EXPECT_EQ(battle.phase, InterfaceVunBattle::PhaseActing) << turn;
        begun = true;
    }
    EXPECT_TRUE(begun);
    EXPECT_TRUE(changed);
    // Acting: a click hurries the battle.
    battle.phase = InterfaceVunBattle::PhaseActing;
    Cursor(0, 0);
    battle.waitCounter = 9;
    EXPECT_TRUE(main->advanceBattle());
    EXPECT_EQ(battle.waitCounter, 0);
    EXPECT_EQ(battle.quietCounter, 10);
}

// The menu bar slides up as the battle view starts; a click is hit against
// the bar the last frame laid out, not against its place at rest: "情報"
// (button 7) at y 575 is hit while the bar stands 25 pixels low, and missed
// once it rests at 512-562.
void MainScreen::TheSlidingBarIsHitWhereTheLastFrameLaidItOut()
{
    BeginBattle();
    InterfaceVunBattle& battle = main->battle();
    auto const slideFrame = [&] { return battle.entrySlideLength - battle.entrySlideCounter; };
    while (bench.Frame() < 2000 && !(battle.phase == InterfaceVunBattle::PhaseTurnBegun && slideFrame() == 1)) {
        ASSERT_EQ(bench.Run(1), 1);
    }
    ASSERT_EQ(slideFrame(), 1);
    std::uint8_t const info = App().player.gameFlags[112];
    // Frame F + 3 lays the bar out at slide frame 4 (25 pixels low); F + 4 sees the release.
    bench.ClickAt(bench.Frame() + 4, 716, 575);
    bench.Run(3);
    EXPECT_EQ(main->menuBar[7].top, 537);
    bench.Run(1);
    EXPECT_NE(App().player.gameFlags[112], info);
    // At rest the same point is below the button.
    bench.Run(30);
    ASSERT_EQ(main->menuBar[7].top, 512);
    std::uint8_t const now = App().player.gameFlags[112];
    Click(716, 575);
    EXPECT_EQ(App().player.gameFlags[112], now);
}

void MainScreen::DamagedSavesRunWithoutACrash()
{
    GadgetFilePlayer& player = App().player;
    for (int slot = 0; slot < mainfields::PartyListCount; ++slot) {
        main->setPartyOrderSlot(slot, 99);
    }
    playerfields::setInt(player, playerfields::ViewSelector, 9);
    for (int k = 0; k < 3; ++k) {
        playerfields::setInt(player, playerfields::ViewedParties + 4 * static_cast<std::size_t>(k), 99);
    }
    for (int slot = 0; slot < mainfields::SweetsSlotCount; ++slot) {
        main->setSweetsSlot(5000, slot);
    }
    player.gameValues[GadgetFilePlayer::WorldCyclePhaseValue] = 9;
    player.gameFlags[122] = 1;
    for (int mode : {7, 1, 0, 2}) {
        player.mainScreenMode() = mode;
        Cursor(SceenMain::MenuParty, 2);
        Value(SceenMain::MenuParty, 0) = 99;
        Value(SceenMain::MenuDungeonOrder, 0) = 7;
        for (auto& r : main->viewButtons) {
            r.hovered = 1;
        }
        main->menuBar[5].hovered = 1;
        for (int event : {SceenEventWheelBack, SceenEventDecide, SceenEventCancel, SceenEventTick, SceenEventWheelForward}) {
            main->update(event);
        }
        Cursor(SceenMain::MenuDungeonOrder, 1);
        main->listEntries[0].hovered = 1;
        main->listEntries[0].id = 5000;
        main->dungeonViewDecide();
        main->playViewBgm(0);
        main->startTitleBgm();
        main->rampTitleBgmVolumes();
        int const f = bench.Frame();
        bench.ClickAt(f + 3, 400, 300);
        bench.WheelAt(f + 5, 120);
        vun2test::RightClickAt(bench, f + 8);
        bench.Run(10);
    }
    EXPECT_TRUE(bench.Running());

    // Lists for members outside the guild are empty; party 1's free place is found.
    Cursor(SceenMain::MenuParty, 4);
    main->listLearnableSkills(5000, -1);
    EXPECT_EQ(Maximum(SceenMain::MenuParty, 4), -1);
    EXPECT_EQ(main->skillList[0].state, -1);
    main->listClasses(-3);
    EXPECT_EQ(Maximum(SceenMain::MenuParty, 3), -1);
    main->listLearnableSkills(ViewedMembers[0], -1);
    main->listQuests(SceenMain::MenuQuest, 2);
    EXPECT_GE(Maximum(SceenMain::MenuQuest, 2), -1);
    FormParty();
    bool found = false;
    int party = 0, slot = 0;
    main->findFreePartySlot(found, party, slot);
    EXPECT_TRUE(found);
    EXPECT_EQ(party, ViewedParty);
    EXPECT_EQ(slot, 3);
}

TEST_F(MainScreen, RoutesEventsHoldsTheWorldAndScrolls)
{
    CancelAtTheTopLeavesNoMenuForOneTick();
    TheWheelAtTheTopOpensTheLogViewerOnTheViewsLog();
    AWheelOnARowRunsItsButtonInTheSameFrame();
    TheWheelStepsThroughThePartysMembersAndKeepsAnEmptyPartysChoice();
    ListsScrollWithinTheirBounds();
    // Last: it leaves a battle shown.
    TakesEveryEventAndHoldsTheWorldTwoTicksPerDecide();
}

TEST_F(MainScreen, SwitchesViewsWithTheirMusicAndOrders)
{
    TheViewSwitchTakesTwoFramesAndCancelGoesBackToTheBase();
    TheViewsMusic();
    AnOrderDrawsAMemberOfAnExploringPartyAndNobodyFromAnEmptyOne();
}

TEST_F(MainScreen, AutoSavesAndRunsOnDamagedSaves)
{
    AutoSavesOnTheFirstWorldFrameAndEvery3600();
    DamagedSavesRunWithoutACrash();
}

TEST_F(MainScreen, TheBattleViewAdvancesByClicksAndACardChangesAnAction)
{
    BattleViewCommands();
}

TEST_F(MainScreen, TheSlidingBattleBarIsHitWhereTheLastFrameLaidItOut)
{
    TheSlidingBarIsHitWhereTheLastFrameLaidItOut();
}

}  // namespace
