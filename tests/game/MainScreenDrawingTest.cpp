// The main screen's frame on the demo data: the menu bar's labels, slide and
// captions, the view change's fade, the opening's card, the common panels'
// values (floor texts, clock, gauges and the cap they write, the order list's
// thumb), the black screen, pixels on both roads and the reference pictures
// of the base view, the dungeon view and the card; the battle bar's regions
// hit where the last frame drew them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DrawFixture.h"
#include "FrameCompare.h"
#include "GameBench.h"
#include "GameFrames.h"
#include "GuildMember.h"
#include "InterfaceBasePlayer.h"
#include "SceenMain.h"

namespace {

using drawtest::Rgb;

using vun2test::FrameFolder;
constexpr int ViewedPartyId = 1;
constexpr int Members[3] = {1, 2, 7};

class MainScene {
public:
    explicit MainScene(bool software = false) : bench_(vun2test::GameBenchOptions{.software = software}) {}


    // The engine and the tables; the main screen as bound, its regions reset
    // as its opening resets them (in the running screen's colours), after its
    // opening (step 8), party 1 of members 1, 2 and 7 viewed in slot 0.
    bool Start()
    {
        if (!bench_.Start()) {
            return false;
        }
        main_ = static_cast<SceenMain*>(bench_.Screens().screen(SceenIdMain));
        main_->resetRegions();
        GadgetFilePlayer& player = App().player;
        playerfields::setInt(player, mainfields::OpeningStep, 8);
        GuildParty& party = player.parties[ViewedPartyId];
        for (int place = 0; place < 6; ++place) {
            party.members[place] = place < 3 ? Members[place] : 0;
        }
        party.floor = 12;
        party.inUse = 1;
        for (int m : Members) {
            InterfaceBasePlayer(App()).setupMemberFromUnit(true, m);
            Member(m).setCurrent(0, Member(m).stat(0) / 2);
            Member(m).setCurrent(1, Member(m).stat(1));
        }
        playerfields::setInt(player, playerfields::ViewSelector, 0);
        playerfields::setInt(player, playerfields::ViewedParties, ViewedPartyId);
        std::snprintf(reinterpret_cast<char*>(playerfields::bytes(player)) + mainfields::ShopName, 50, "%s", "Shop");
        playerfields::setInt(player, playerfields::CyclePhase, 1);
        playerfields::setInt(player, playerfields::CyclePosition, 27000);
        App().logs.append(MessageLogSet::WorldLog, 0, "Guild", " opens");
        App().logs.append(MessageLogSet::WorldLog, 1, "Party", " returns");
        Main().setSweetsSlot(1, 0);
        return true;
    }
    GameApplication& App() { return bench_.App(); }
    vun2test::GameBench& Bench() { return bench_; }
    SceenMain& Main() { return *main_; }
    SceenState& State() { return Main().state(); }
    GuildMember Member(int m) { return GuildMember(App().player.members[m]); }
    void View(int view) { App().player.mainScreenMode() = view; }
    void Flag(int n, bool on) { App().player.gameFlags[n] = on ? 1 : 0; }

    void Draw()
    {
        drawtest::DrawBench::Fill({0, 0, 0});
        Main().draw();
        screen_ = bench_.BackScreen();
    }
    vun2test::PngSpec const& Screen() const { return screen_; }
    Rgb Pixel(int x, int y) const { return drawtest::PixelOf(screen_, x, y); }
    int NonBlack() const
    {
        int count = 0;
        for (std::size_t i = 0; i + 2 < screen_.samples.size(); i += 3) {
            count += screen_.samples[i] + screen_.samples[i + 1] + screen_.samples[i + 2] > 0 ? 1 : 0;
        }
        return count;
    }

private:
    vun2test::GameBench bench_;
    SceenMain* main_ = nullptr;
    vun2test::PngSpec screen_;
};

std::string Labels(SceenMain const& main)
{
    std::string all;
    for (int k = 0; k < SceenMain::MenuBarButtons; ++k) {
        all += (k > 0 ? "|" : "") + main.menuBarLabel(k);
    }
    return all;
}

// One bench for the tables of values: none of them needs a picture.
class MainScreenValues : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        scene_ = new MainScene();
        ASSERT_TRUE(scene_->Start());
    }
    static void TearDownTestSuite()
    {
        delete scene_;
        scene_ = nullptr;
    }
    void SetUp() override
    {
        State().menu = 0;
        State().item = 0;
        scene_->View(SceenMain::ViewBase);
        for (int flag : {122, 124, 129, 161, 198}) {
            scene_->Flag(flag, false);
        }
        playerfields::setInt(scene_->App().player, mainfields::OpeningStep, 8);
    }
    static SceenMain& Main() { return scene_->Main(); }
    static SceenState& State() { return scene_->State(); }
    static std::int32_t& Value(int menu, int depth) { return State().value[menu * SceenState::Items + depth]; }

    static MainScene* scene_;
};
MainScene* MainScreenValues::scene_ = nullptr;

TEST_F(MainScreenValues, MenuBarLabelsByViewCursorAndFlags)
{
    EXPECT_EQ(Labels(Main()), "ｼｽﾃﾑ|実績|メモ|||方針||情報|");
    for (int flag : {122, 129, 198}) {
        scene_->Flag(flag, true);
    }
    EXPECT_EQ(Labels(Main()), "ｼｽﾃﾑ|実績|メモ|ミズハ|探索|方針||情報|勧誘");
    // Before the opening's fifth step the bar has no labels in the base views.
    playerfields::setInt(scene_->App().player, mainfields::OpeningStep, 4);
    EXPECT_EQ(Labels(Main()), "||||||||");
    scene_->View(SceenMain::ViewDungeon);
    EXPECT_EQ(Labels(Main()), "||||||||");
    playerfields::setInt(scene_->App().player, mainfields::OpeningStep, 5);
    EXPECT_EQ(Labels(Main()), "ｼｽﾃﾑ|実績|メモ||拠点|指示|||");
    scene_->View(SceenMain::ViewBattle);
    Main().battle().escapeAllowed = 0;
    EXPECT_EQ(Labels(Main()), "||||開始|||情報|");
    Main().battle().escapeAllowed = 1;
    EXPECT_EQ(Labels(Main()), "||||開始|||情報|逃走");
    State().item = 1;
    EXPECT_EQ(Labels(Main()), "||||||||");

    // Deeper levels.
    struct Case {
        int view, menu, item, row;
        char const* labels;
    };
    Case const cases[] = {
        {0, 0, 1, 0, "|時間|素材|戦闘|突撃|ﾘﾐｯﾀ||号令|"},
        {1, 0, 1, 0, "|時間|素材|戦闘||ﾘﾐｯﾀ||号令|"},
        {0, 0, 2, 0, "||||||||"},
        {0, 1, 3, 3, "|↑↑|||↑増|||↓減|↓↓"},
        {1, 1, 3, 3, "||||||||"},
        {0, 1, 3, 12, "||||変更||||"},
        {0, 5, 1, 0, "探索|探索|探索|探索|探索|探索|探索|探索|探索"},
        {1, 5, 2, 0, "拠点|拠点|拠点|拠点|拠点|拠点|拠点|拠点|拠点"},
        {0, 6, 1, 0, "　||||||||"},
        {1, 6, 1, 0, "||||||||"},
        {0, 3, 1, 0, "||||||||"},
    };
    for (Case const& c : cases) {
        scene_->View(c.view);
        State().menu = c.menu;
        State().item = c.item;
        Value(1, 2) = c.row;
        EXPECT_EQ(Labels(Main()), c.labels) << c.view << " " << c.menu << " " << c.item << " " << c.row;
    }
    // The skill slots by the skill the member holds in them.
    scene_->View(SceenMain::ViewBase);
    State().menu = 1;
    State().item = 3;
    Value(1, 1) = 1;
    GuildMember member = scene_->Member(1);
    int const held = member.skill(0);
    member.setSkill(0, 0, 0);
    Value(1, 2) = 7;
    EXPECT_EQ(Labels(Main()), "||||習得||||");
    member.setSkill(0, 721, 1);
    EXPECT_EQ(Labels(Main()), "|忘却|変更||↑強|||↓弱|");
    member.setSkill(0, held, 1);
    Value(1, 2) = 11;
    scene_->Flag(124, true);
    EXPECT_EQ(Labels(Main()), "|合成|||変更|||命名|");
    // A member id from a damaged save reads no skill.
    Value(1, 1) = 5000;
    Value(1, 2) = 8;
    EXPECT_EQ(Labels(Main()), "||||習得||||");
}

TEST_F(MainScreenValues, CaptionOffsetsAndSlides)
{
    EXPECT_EQ(SceenMain::captionOffset("ｼｽﾃﾑ"), 4);
    EXPECT_EQ(SceenMain::captionOffset("情報"), 4);
    EXPECT_EQ(SceenMain::captionOffset("ミズハ"), -4);  // 6 bytes: (4 - 6) / 2 is -1, not -2
    EXPECT_EQ(SceenMain::captionOffset("　"), 12);
    struct {
        int frame, slide;
    } const slides[] = {{0, 200}, {1, 200}, {2, 100}, {3, 50}, {5, 12}, {8, 1}, {9, 0}, {30, 0}, {500, 0}};
    for (auto const& c : slides) {
        EXPECT_EQ(Main().menuBarSlide(c.frame), c.slide) << c.frame;
    }
    int const alphas[] = {255, 204, 163, 130, 104};
    for (int i = 0; i < 5; ++i) {
        Main().viewTransition = 30 - i;
        EXPECT_EQ(Main().viewTransitionAlpha(), alphas[i]) << i;
    }
    Main().viewTransition = 1;
    EXPECT_EQ(Main().viewTransitionAlpha(), 0);
    Main().viewTransition = 0;
}

TEST_F(MainScreenValues, OpeningCardFadesSlidesAndForcesTheBaseView)
{
    struct {
        int wait;
        bool drawn, fadingOut;
        int alpha, top;
    } const cases[] = {
        {300, true, false, 0, 100},  {270, true, false, 127, 125}, {241, true, false, 250, 149},
        {240, true, false, 255, 150}, {150, true, false, 255, 150}, {61, true, false, 255, 150},
        {60, true, true, 255, 150},   {30, true, true, 127, 150},   {1, true, true, 4, 150},
        {0, false, false, 0, 150},
    };
    for (auto const& c : cases) {
        SceenMain::OpeningCardLook const look = SceenMain::openingCardLook(c.wait, 300);
        EXPECT_EQ(look.drawn, c.drawn) << c.wait;
        EXPECT_EQ(look.fadingOut, c.fadingOut) << c.wait;
        if (c.drawn) {
            EXPECT_EQ(look.alpha, c.alpha) << c.wait;
            EXPECT_EQ(look.top, c.top) << c.wait;
        }
    }
    // The fade-out forces the base view, drawn or not.
    scene_->View(SceenMain::ViewDungeon);
    Main().openingWait = 61;
    Main().stepUndrawn();
    EXPECT_EQ(scene_->App().player.mainScreenMode(), SceenMain::ViewDungeon);
    Main().openingWait = 30;
    Main().stepUndrawn();
    EXPECT_EQ(scene_->App().player.mainScreenMode(), SceenMain::ViewBase);
    Main().openingWait = 0;
}

TEST_F(MainScreenValues, UnitPanelModes)
{
    struct {
        int menu, item, row, choice, mode;
    } const cases[] = {
        {1, 3, 15, 0, 1}, {1, 2, 15, 0, 0}, {1, 3, 7, 0, 2},  {1, 5, 10, 0, 2}, {1, 3, 11, 4, 0},
        {1, 4, 11, 2, 3}, {1, 4, 14, 4, 3}, {1, 4, 11, 3, 0}, {0, 4, 11, 2, 0}, {3, 3, 15, 0, 0},
    };
    for (auto const& c : cases) {
        State().menu = c.menu;
        State().item = c.item;
        Value(1, 2) = c.row;
        Value(1, 3) = c.choice;
        EXPECT_EQ(Main().unitPanelMode(), c.mode) << c.menu << " " << c.item << " " << c.row << " " << c.choice;
    }
}

TEST_F(MainScreenValues, FloorTextsClockAndGauges)
{
    struct {
        int floor;
        char const* text;
        int x;
    } const floors[] = {{12, "12F", 738}, {100, "100F", 728}, {101, "真1F", 713}, {150, "真50F", 702}, {250, "150F", 728}};
    for (auto const& c : floors) {
        int x = 0;
        EXPECT_EQ(SceenMain::floorText(c.floor, x), c.text) << c.floor;
        EXPECT_EQ(x, c.x) << c.floor;
    }
    EXPECT_DOUBLE_EQ(SceenMain::clockAngle(0), 0.0);
    EXPECT_NEAR(SceenMain::clockAngle(27000), 3.14159265 / 2, 1e-6);
    EXPECT_NEAR(SceenMain::clockAngle(108000), 2 * 3.14159265, 1e-6);
    EXPECT_EQ(SceenMain::barHeight(50, 100), 12);
    EXPECT_EQ(SceenMain::barHeight(100, 100), 24);
    EXPECT_EQ(SceenMain::barHeight(99, 100), 23);
    EXPECT_EQ(SceenMain::barHeight(5, 0), 0);
    EXPECT_EQ(SceenMain::barHeight(2000000000, 2000000000), 24);  // no overflow
}

// Fewer than six orders give a 10-pixel thumb; none at all (maximum -1)
// divides by nothing.
TEST_F(MainScreenValues, OrderListThumb)
{
    struct {
        int value, maximum, top, length;
    } const cases[] = {{0, -1, 55, 0}, {0, 0, 55, 0}, {2, 3, 212, 0}, {0, 5, 55, 52}, {3, 8, 160, 35}};
    for (auto const& c : cases) {
        int top = 0, length = 0;
        SceenMain::orderScrollThumb(c.value, c.maximum, top, length);
        EXPECT_EQ(top, c.top) << c.value << "/" << c.maximum;
        EXPECT_EQ(length, c.length) << c.value << "/" << c.maximum;
    }
}

// The rows of the order list: as many laid out as there are orders, each
// with its list index and order id.
TEST_F(MainScreenValues, OrderListRowsWithoutPictures)
{
    scene_->View(SceenMain::ViewDungeon);
    State().menu = SceenMain::MenuDungeonOrder;
    State().item = 1;
    Main().orderList.fill({});
    for (int i = 0; i < 4; ++i) {
        Main().orderList[static_cast<std::size_t>(i)] = {1, i};
    }
    Main().stepUndrawn();
    for (int r = 0; r < 9; ++r) {
        auto const& entry = Main().listEntries[static_cast<std::size_t>(r)];
        EXPECT_EQ(entry.shown, r < 4 ? 1 : 0) << r;
        EXPECT_EQ(entry.index, r);
        if (r < 4) {
            EXPECT_EQ(entry.id, r);
            EXPECT_EQ(entry.top, 60 + 35 * r);
        }
    }
    EXPECT_EQ(State().pageLastRow[SceenMain::MenuDungeonOrder * SceenState::Items + 1], 8);
    Main().orderList.fill({});
}

// A maximum lowered under the current points caps them in the record, in a
// frame drawn or not.
TEST_F(MainScreenValues, GaugesCapThePointsIntoTheMember)
{
    GuildMember member = scene_->Member(2);
    for (bool drawn : {false, true}) {
        member.setCurrent(0, member.stat(0) + 40);
        member.setCurrent(1, member.stat(1) + 5);
        if (drawn) {
            Main().draw();
        } else {
            Main().stepUndrawn();
        }
        EXPECT_EQ(member.current(0), member.stat(0)) << drawn;
        EXPECT_EQ(member.current(1), member.stat(1)) << drawn;
    }
}

// Damaged values from a save: a view, a phase, a viewed slot, party, sweets
// and order ids out of range are drawn without a fault.
TEST_F(MainScreenValues, DamagedSaveValuesAreDrawn)
{
    GadgetFilePlayer& player = scene_->App().player;
    playerfields::setInt(player, playerfields::CyclePhase, 9);
    playerfields::setInt(player, playerfields::ViewSelector, 7);
    playerfields::setInt(player, playerfields::ViewedParties + 4, 99);
    Main().setSweetsSlot(5000, 1);
    setPartyInt(player.parties[ViewedPartyId], partyfields::Order, 4000);
    for (int view : {7, 0, 1}) {
        scene_->View(view);
        State().menu = SceenMain::MenuDungeonOrder;
        Main().draw();
        Main().stepUndrawn();
    }
    playerfields::setInt(player, playerfields::CyclePhase, 1);
    playerfields::setInt(player, playerfields::ViewSelector, 0);
    playerfields::setInt(player, playerfields::ViewedParties + 4, 0);
    Main().setSweetsSlot(0, 1);
    setPartyInt(player.parties[ViewedPartyId], partyfields::Order, 0);
}

// A member, storage, lists and candidates damaged in a save: every panel and
// list is drawn and laid out, and the commands on them refuse, without a fault.
TEST_F(MainScreenValues, DamagedPanelValuesAreDrawnAndRefused)
{
    GameApplication& app = scene_->App();
    auto const saved = std::make_unique<GadgetFilePlayer>(app.player);
    GuildMember m = scene_->Member(Members[0]);
    m.set(GuildMember::ClassId, 7000);
    m.set(GuildMember::TitleIndex, 77);
    m.set(GuildMember::Level, -4);
    m.set(GuildMember::PointsLeft, -10);
    m.setSkill(0, -5, -3);
    m.setSkill(1, 20000, 999);
    ItemSlot slot = m.slot(0);
    slot.itemId = 99999;
    slot.experience = -50;
    m.setSlot(0, slot);
    slot.itemId = -7;
    m.setSlot(1, slot);
    for (int i : {0, 1}) {
        StoredItem e = playerfields::storedItem(app.player, i);
        e.item.itemId = i == 0 ? -3 : 40000;
        playerfields::setStoredItem(app.player, i, e);
    }
    Main().skillList[0] = {1, 50000};
    Main().classList[0] = {1, 900};
    Main().questList[0] = {1, 5000};
    app.candidates[0] = {1, 99999};
    Main().thumbnail.party = ViewedPartyId;

    struct Case {
        int menu, item, row, sub;
    };
    for (Case const c : {Case{1, 2, 0, 0}, Case{1, 3, 7, 0}, Case{1, 4, 7, 0}, Case{1, 3, 11, 0}, Case{1, 4, 11, 4},
                         Case{1, 4, 11, 1}, Case{1, 4, 15, 0}, Case{2, 2, 0, 0}, Case{7, 2, 0, 0}, Case{0, 2, 0, 2},
                         Case{0, 2, 0, 4}}) {
        State().menu = c.menu;
        State().item = c.item;
        Value(1, 0) = ViewedPartyId;
        Value(1, 1) = Members[0];
        Value(1, 2) = c.row;
        Value(1, 3) = c.sub;
        Value(c.menu, 1) = c.menu == 0 ? c.sub : Value(c.menu, 1);
        Main().draw();
        Main().stepUndrawn();
        for (auto& entry : Main().listEntries) {
            entry.hovered = 1;
        }
        Main().panelRows[static_cast<std::size_t>(c.row)].hovered = 1;
        // Each handler refuses or asks; none reaches outside its tables.
        Main().partyPanelCommand();
        Main().takeQuest();
        Main().developItem();
        for (auto& entry : Main().listEntries) {
            entry.hovered = 0;
        }
        Main().panelRows[static_cast<std::size_t>(c.row)].hovered = 0;
    }
    app.player = *saved;
    State().inputOn = 1;
    Main().skillList[0] = Main().classList[0] = Main().questList[0] = {};
    app.candidates[0] = {};
}

// The battle bar rises from 200 pixels below as the entry slide counts down;
// its regions stand where the last frame put them, so a click in the next
// frame hits "情報" there and not at its final place.
TEST_F(MainScreenValues, BattleBarSlidesUpAndHitsWhereItWasDrawn)
{
    scene_->View(SceenMain::ViewBattle);
    InterfaceVunBattle& battle = Main().battle();
    battle.shown = 1;
    battle.backdropCaptured = 1;
    battle.stillCaptured = 1;  // the battle's own frame steps nothing: the test counts the slide
    battle.openingCounter = 0;
    battle.entrySlideLength = 20;
    battle.entrySlideCounter = 20;  // the opening still runs: the bar stays below
    PartsOfMouseTarget& info = Main().menuBar[7];
    Main().stepUndrawn();
    int const hidden = info.top;
    EXPECT_EQ(hidden, 412 + 200 + 100);
    std::vector<int> tops;
    for (int counter = 19; counter >= 8; --counter) {
        battle.entrySlideCounter = counter;
        Main().stepUndrawn();
        tops.push_back(info.top);
    }
    EXPECT_EQ(tops[0], 412 + 200 + 100);  // frame 1 of the slide
    EXPECT_EQ(tops[1], 412 + 100 + 100);
    for (std::size_t i = 1; i < tops.size(); ++i) {
        EXPECT_LE(tops[i], tops[i - 1]) << i;
    }
    EXPECT_EQ(tops.back(), 512);
    EXPECT_EQ(info.caption, "情報");
    EXPECT_EQ(info.enabled, 1);

    // Mid-slide: the mouse where this frame drew the button hits it; its
    // final place does not, until a frame has drawn it there.
    battle.entrySlideCounter = 18;
    Main().stepUndrawn();
    int const drawnTop = info.top;
    ASSERT_GT(drawnTop, 512 + 50);
    InputState& input = scene_->App().input;
    input.mouseX = info.left + 25;
    input.mouseY = drawnTop + 25;
    EXPECT_EQ(info.updateHover(input, false), 1);
    input.mouseY = 512 + 25;
    EXPECT_EQ(info.updateHover(input, false), 0);
    battle.shown = 0;
    battle.stillCaptured = 0;
    battle.entrySlideCounter = 0;
    input.mouseX = input.mouseY = 0;
    info.hovered = 0;
}

// The unlabelled bar at the party panel's deeper items keeps its regions'
// places but hides them.
TEST_F(MainScreenValues, UnlabelledBarHidesItsRegionsInPlace)
{
    Main().stepUndrawn();
    PartsOfMouseTarget const& button = Main().menuBar[0];
    ASSERT_EQ(button.shown, 1);
    State().menu = SceenMain::MenuParty;
    State().item = 1;
    Main().stepUndrawn();
    EXPECT_EQ(button.shown, 0);
    EXPECT_EQ(button.enabled, 0);
    EXPECT_EQ(button.left, 641);
    EXPECT_EQ(button.top, 412);
}

// The glow draws: a region hidden draws nothing; plain, it is drawn once (its
// slide steps twice, by the call and by its draw); hovered or marked, a glow
// copy follows (three steps), steady at 200 unless it pulses.
TEST(RegionGlow, HoverAndMarkGlows)
{
    drawtest::DrawBench fixture(false);
    ASSERT_TRUE(fixture.Start());
    GameApplication& app = fixture.App();
    PartsOfMouseTarget region;
    region.setRect(100, 200, 300, 250);
    region.shown = region.enabled = region.slideIn = 1;
    region.ripplesOn = 0;
    // Red, dimmed to 188 so that an added copy shows.
    region.picture = app.draw.imageGraph(1);
    region.dimmed = 1;
    auto brightness = [&](auto draw) {
        drawtest::DrawBench::Fill(drawtest::Grey);
        draw();
        ovkit::SetBlendModeParam(0, 0);
        fixture.Snap();
        Rgb const p = fixture.Pixel(200, 225);
        return p.r + p.g + p.b;
    };
    region.slideFrame = 30;
    region.shown = 0;
    EXPECT_EQ(brightness([&] { region.drawWithHoverGlow(&app, 0); }), 3 * 128);
    EXPECT_EQ(region.slideFrame, 31);  // asked once, drawn not at all
    region.shown = 1;
    region.slideFrame = 30;
    int const plain = brightness([&] { region.drawWithHoverGlow(&app, 0); });
    EXPECT_EQ(region.slideFrame, 32);
    EXPECT_NEAR(plain, 188, 3);
    region.slideFrame = 30;
    region.selected = 1;
    EXPECT_EQ(brightness([&] { region.drawWithHoverGlow(&app, 0); }), plain);  // the mark is not a hover
    region.slideFrame = 30;
    int const steady = brightness([&] { region.drawWithMarkGlow(&app, 0); });
    EXPECT_EQ(region.slideFrame, 33);
    EXPECT_GT(steady, plain + 30);
    region.glowPulsing = 1;
    EXPECT_EQ(brightness([&] { region.drawWithMarkGlow(&app, 0); }), plain);  // the pulse at its low
    EXPECT_GT(brightness([&] { region.drawWithMarkGlow(&app, 60); }), plain + 30);  // and at its high
    region.selected = 0;
    region.glowPulsing = 0;
    region.hovered = 1;
    EXPECT_EQ(brightness([&] { region.drawWithHoverGlow(&app, 0); }), plain);
    EXPECT_GT(brightness([&] { region.drawWithHoverGlow(&app, 60); }), plain + 30);
}

class MainScreenOnRoad : public drawtest::OnBothRoads {};

// Story flag 161 shows black alone, in every view; the card at W = 300 keeps
// the base view black; the base view shows its room and its bar.
TEST_P(MainScreenOnRoad, PixelProbes)
{
    MainScene scene(Software());
    ASSERT_TRUE(scene.Start());
    scene.Flag(161, true);
    for (int view : {0, 1, 2}) {
        scene.View(view);
        scene.Draw();
        EXPECT_EQ(scene.NonBlack(), 0) << view;
    }
    scene.Flag(161, false);
    scene.View(SceenMain::ViewBase);
    scene.Draw();
    EXPECT_GT(scene.NonBlack(), 400000);
    // The information bar is black at its right end; the room shows in the middle.
    EXPECT_TRUE(drawtest::Near(scene.Pixel(795, 596), {0, 0, 0}));
    Rgb const room = scene.Pixel(400, 380);
    EXPECT_GT(room.r + room.g + room.b, 60) << room;
    scene.Main().openingWait = 300;
    scene.Draw();
    EXPECT_EQ(scene.NonBlack(), 0);
    scene.Main().openingWait = 150;
    scene.Draw();
    EXPECT_TRUE(drawtest::Near(scene.Pixel(20, 300), {0, 0, 0}));
    Rgb const card = scene.Pixel(400, 400);
    EXPECT_GT(card.r + card.g + card.b, 60) << card;
    scene.Main().openingWait = 0;
}

INSTANTIATE_TEST_SUITE_P(Roads, MainScreenOnRoad, ::testing::Bool(), drawtest::RoadName);

// The reference pictures: the base view, the dungeon view and the card.
TEST(MainScreenFrames, BaseDungeonAndCard)
{
    MainScene scene;
    ASSERT_TRUE(scene.Start());
    scene.Flag(194, true);
    scene.View(SceenMain::ViewBase);
    scene.Main().stepUndrawn();  // the regions laid out by a frame before
    scene.Draw();
    vun2test::ExpectFrameLike(scene.Screen(), FrameFolder, "main-base");
    // The dungeon view choosing an order: four orders listed, the second chosen.
    scene.Flag(122, true);
    scene.View(SceenMain::ViewDungeon);
    scene.State().backdropCaptured = 1;
    scene.State().menu = SceenMain::MenuDungeonOrder;
    scene.State().item = 1;
    int const orders[4] = {0, 1, 2, 7};
    for (int i = 0; i < 4; ++i) {
        scene.Main().orderList[static_cast<std::size_t>(i)] = {i == 3 ? 3 : 1, orders[i]};
    }
    scene.State().value[SceenMain::MenuDungeonOrder * SceenState::Items + 2] = 1;
    scene.State().valueMaximum[SceenMain::MenuDungeonOrder * SceenState::Items + 1] = 3;
    scene.Main().stepUndrawn();
    scene.Draw();
    vun2test::ExpectFrameLike(scene.Screen(), FrameFolder, "main-dungeon");
    scene.State().menu = 0;
    scene.State().item = 0;
    for (int wait : {270, 150, 30}) {
        scene.View(SceenMain::ViewBase);
        scene.Main().openingWait = wait;
        scene.Draw();
        vun2test::ExpectFrameLike(scene.Screen(), FrameFolder, "main-card-" + std::to_string(wait));
    }
}

// While a party is chosen for sweets, menu-bar button k is lit for sweets
// slot k under a blank caption: each lit button shows its slot's sweets, so
// none is the bare button picture; a button of an empty slot shows nothing.
TEST(MainScreenFrames, TheSweetsChoiceLightsNoBlankButton)
{
    MainScene scene;
    ASSERT_TRUE(scene.Start());  // slot 0 holds sweets 1
    scene.Flag(194, true);
    scene.View(SceenMain::ViewBase);
    scene.Main().setSweetsSlot(3, 4);
    scene.State().menu = SceenMain::MenuSweets;
    scene.State().item = 1;
    scene.State().value[SceenMain::MenuSweets * SceenState::Items] = 4;
    scene.Main().stepUndrawn();
    scene.Draw();
    vun2test::ExpectFrameLike(scene.Screen(), FrameFolder, "main-sweets");
    vun2test::PngSpec const frame = scene.Screen();

    for (int k = 0; k < SceenMain::MenuBarButtons; ++k) {
        PartsOfMouseTarget bare = scene.Main().menuBar[static_cast<std::size_t>(k)];
        bool const holds = scene.Main().getSweetsSlot(k) != 0;
        EXPECT_EQ(bare.enabled != 0, holds) << k;
        drawtest::DrawBench::Fill({0, 0, 0});
        ovkit::SetBlendModeParam(0, 255);
        bare.draw(&scene.App());
        vun2test::PngSpec const alone = scene.Bench().BackScreen();
        // Inside the button's edge: the pixels the frame adds to the bare button.
        int shown = 0;
        for (int y = bare.top + 6; y < bare.bottom - 6; ++y) {
            for (int x = bare.left + 6; x < bare.right - 6; ++x) {
                Rgb const a = drawtest::PixelOf(frame, x, y);
                Rgb const b = drawtest::PixelOf(alone, x, y);
                shown += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 60 ? 1 : 0;
            }
        }
        if (holds) {
            EXPECT_GT(shown, 300) << "button " << k << " is lit and blank";
        } else {
            EXPECT_LT(shown, 20) << "button " << k << " of an empty slot shows something";
        }
    }
}

// The game builds its objects before it sets its screen mode, as the program
// does, and its regions pack their colours then: a bench must build it on the
// engine's settings of process start, not on what the bench before it left
// (else the main screen's labels change colour with the tests run before).
TEST(MainScreenFrames, EachBenchBuildsTheGameOnTheSettingsOfProcessStart)
{
    auto built = [] {
        vun2test::GameBench bench;
        auto const* main = static_cast<SceenMain const*>(bench.Screens().screen(SceenIdMain));
        std::pair<int, std::uint32_t> const seen{ovkit::GetScreenColorBits(), main->menuBar[0].captionColor};
        EXPECT_TRUE(bench.Start());
        EXPECT_EQ(ovkit::GetScreenColorBits(), 32);
        return seen;
    };
    auto const first = built();
    auto const second = built();
    EXPECT_EQ(first.first, 16);  // not set: the engine's default
    EXPECT_EQ(second, first);
}

}  // namespace
