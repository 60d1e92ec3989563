// The battle view on the demo data: a shown battle set up by hand, its frames
// drawn on both roads (the opening's blur, the entry slide, the member panels
// with their low-HP frame, hurt portrait and short bar, the units' cards and
// texts, the outcome's still and the closing), and the same frames stepped
// without pixels ending in the same state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BattleField.h"
#include "BattleView.h"
#include "DrawFixture.h"
#include "FrameCompare.h"
#include "GameBench.h"
#include "GameFrames.h"
#include "GuildMember.h"
#include "InterfaceBasePlayer.h"
#include "InterfaceVunBattle.h"

using drawtest::Rgb;

namespace {

using vun2test::FrameFolder;
constexpr int LowMember = 1, HurtMember = 2, ShortBarMember = 7;
constexpr int BattleParty = 1;

class BattleScene {
public:
    explicit BattleScene(bool software) : bench_(vun2test::GameBenchOptions{.software = software}) {}


    bool Start()
    {
        if (!bench_.Start()) {
            return false;
        }
        battle_.setup(SceenIdMain, &App());
        view_.attach(battle_);
        return true;
    }
    GameApplication& App() { return bench_.App(); }
    vun2test::GameBench& Bench() { return bench_; }
    InterfaceVunBattle& Battle() { return battle_; }
    BattleView& View() { return view_; }
    GuildMember Member(int m) { return GuildMember(App().player.members[m]); }

    // The main screen's picture as the view opened: bands of colour.
    void Backdrop()
    {
        for (int band = 0; band < 6; ++band) {
            ovkit::SetBlendModeParam(0, 0);
            ovkit::PutBox(0, band * 100, 800, band * 100 + 100,
                          ovkit::PackColorCode(40 * band, 200 - 30 * band, 120), 1);
        }
        ovkit::PutBox(300, 250, 500, 350, ovkit::PackColorCode(255, 255, 255), 1);
        ovkit::CaptureScreenToGraph(0, 0, 800, 600, App().draw.workPictures[0]);
    }
    // Party 1 of members 1, 2 and 7 against the demo's enemy party 2: member
    // 1 at 29 % HP, member 2's unit at 49 %, member 7's at 35 % (a bar of 28).
    void Begin()
    {
        GadgetFilePlayer& player = App().player;
        GuildParty& g = player.parties[BattleParty];
        int const members[3] = {LowMember, HurtMember, ShortBarMember};
        for (int place = 0; place < 6; ++place) {
            g.members[place] = place < 3 ? members[place] : 0;
        }
        for (int m : members) {
            InterfaceBasePlayer(App()).setupMemberFromUnit(true, m);
            Member(m).setCurrent(0, Member(m).stat(0));
        }
        Member(LowMember).setCurrent(0, Member(LowMember).stat(0) * 29 / 100);
        g.floor = 10;
        std::snprintf(playerfields::partyName(player, BattleParty), playerfields::PartyNameBytes, "%s", "Party");
        setPartyInt(g, partyfields::Encounter, 2);
        battle_.party = BattleParty;
        battle_.instant = 0;
        battle_.beginBattle();
        App().logs.append(MessageLogSet::BattleLog, 2, "Kobold", " takes 12");
        MemberUnit(HurtMember).hp = MemberUnit(HurtMember).maximumHp * 0.49;
        MemberUnit(ShortBarMember).hp = MemberUnit(ShortBarMember).maximumHp * 0.35;
    }
    GadgetBattleUnitBattleObjectUnit& MemberUnit(int m)
    {
        return *App().battleUnits.fieldUnit(Member(m).get(GuildMember::BattleSlot));
    }
    std::vector<GadgetBattleUnitBattleObjectUnit*> Standing()
    {
        std::vector<GadgetBattleUnitBattleObjectUnit*> units;
        for (int slot : battle_.units) {
            GadgetBattleUnitBattleObjectUnit* u = App().battleUnits.fieldUnit(slot);
            if (u != nullptr && u->onField != 0 && u->down == 0) {
                units.push_back(u);
            }
        }
        return units;
    }
    void Draw()
    {
        drawtest::DrawBench::Fill({0, 0, 0});
        battle_.draw();
        screen_ = bench_.BackScreen();
    }
    // The battle's first frames, by which the figures and panels stand in place.
    void DrawIntoPlace()
    {
        for (int frame = 0; frame < 70; ++frame) {
            Draw();
        }
    }
    vun2test::PngSpec const& Screen() const { return screen_; }
    Rgb Pixel(int x, int y) const { return drawtest::PixelOf(screen_, x, y); }
    // Pixels of (x1, y1)-(x2, y2) that differ from another screen.
    int Differing(vun2test::PngSpec const& other, int x1, int y1, int x2, int y2) const
    {
        int count = 0;
        for (int y = y1; y < y2; ++y) {
            for (int x = x1; x < x2; ++x) {
                auto const at = static_cast<std::size_t>((y * 800 + x) * 3);
                count += std::equal(&screen_.samples[at], &screen_.samples[at] + 3, &other.samples[at]) ? 0 : 1;
            }
        }
        return count;
    }
    void Save(std::string const& name) const
    {
        std::filesystem::create_directories(VUN2_TEST_OUTPUT);
        vun2test::WriteWholeFile(std::string(VUN2_TEST_OUTPUT) + "/" + name, vun2test::MakePng(screen_));
    }

private:
    vun2test::GameBench bench_;
    InterfaceVunBattle battle_;
    BattleView view_;
    vun2test::PngSpec screen_;
};

class BattleViewOnRoad : public drawtest::OnBothRoads {};

// The opening blurs the main screen for 45 frames and keeps its last blur;
// the frame the opening ends the entry slide takes its first step; once the
// slide is done the panels stand at the top, the cards on their formations.
TEST_P(BattleViewOnRoad, OpeningEntryAndPanels)
{
    BattleScene scene(Software());
    ASSERT_TRUE(scene.Start());
    std::string const road = Software() ? "software" : "device";
    scene.Backdrop();
    scene.Begin();
    InterfaceVunBattle& battle = scene.Battle();
    ASSERT_EQ(battle.shown, 1);

    // Frame 1 of the opening: the blur at alpha 0 leaves the backdrop as it was.
    scene.Draw();
    EXPECT_EQ(battle.openingCounter, 44);
    EXPECT_TRUE(drawtest::Near(scene.Pixel(400, 300), {255, 255, 255}, 4)) << scene.Pixel(400, 300);
    EXPECT_EQ(battle.entrySlideCounter, 20);
    for (int frame = 2; frame <= 30; ++frame) {
        scene.Draw();
    }
    // Frame 30: alpha (int)((1 - 16 / 45) x 30) = 19 for each of 17 copies: the white box's edge smeared.
    EXPECT_EQ(battle.openingCounter, 15);
    Rgb const edge = scene.Pixel(296, 300);
    EXPECT_GT(edge.g, 120) << edge;
    EXPECT_LT(edge.g, 250) << edge;
    scene.Save("battle-opening-" + road + ".png");
    vun2test::ExpectFrameLike(scene.Screen(), FrameFolder, "battle-opening-" + road);

    // While a message waits, the opening holds on the backdrop.
    scene.App().events.messages.emplace_back();
    scene.Draw();
    EXPECT_EQ(battle.openingCounter, 15);
    EXPECT_TRUE(drawtest::Near(scene.Pixel(296, 300), {120, 110, 120}, 2)) << scene.Pixel(296, 300);
    scene.App().events.messages.clear();

    for (int frame = 31; frame <= 44; ++frame) {
        scene.Draw();
    }
    EXPECT_EQ(battle.openingCounter, 1);
    EXPECT_EQ(battle.entrySlideCounter, 20);
    scene.Draw();  // the last of the opening: the slide steps in the same frame
    EXPECT_EQ(battle.openingCounter, 0);
    EXPECT_EQ(battle.entrySlideCounter, 19);
    for (int frame = 0; frame < 19; ++frame) {
        scene.Draw();
    }
    EXPECT_EQ(battle.entrySlideCounter, 0);

    // Phase 2 with the panels slid down to S = -(int)(0.8^19 x 300) = -4.
    battle.phase = InterfaceVunBattle::PhaseTurnBegun;
    scene.Draw();
    scene.Save("battle-panels-" + road + ".png");
    vun2test::ExpectFrameLike(scene.Screen(), FrameFolder, "battle-panels-" + road);
    int const top = -4;
    // Member 1 at 29 %: the low-HP frame (red) on place 0; member 2 the normal (gold) on place 1.
    Rgb const lowFrame = scene.Pixel(5 - 1 + 1, top + 50);
    Rgb const normalFrame = scene.Pixel(135 - 1 + 1, top + 50);
    EXPECT_GT(lowFrame.r, 180) << lowFrame;
    EXPECT_LT(lowFrame.g, 100) << lowFrame;
    EXPECT_GT(normalFrame.g, 150) << normalFrame;
    // The HP bars' lowest row: member 7's (28 rows) the low fill, red; member 2's (39) green.
    Rgb const shortBar = scene.Pixel(265 + 82 + 10, top + 9 + 78);
    Rgb const longBar = scene.Pixel(135 + 82 + 10, top + 9 + 78);
    EXPECT_GT(shortBar.r, 150) << shortBar;
    EXPECT_LT(shortBar.g, 120) << shortBar;
    EXPECT_GT(longBar.g, 150) << longBar;
    EXPECT_LT(longBar.r, 120) << longBar;
    // Row 80 - 28 - 2 of member 7's bar is the back; row 80 - 28 + 1 its fill.
    EXPECT_LT(scene.Pixel(265 + 82 + 10, top + 9 + 80 - 30).r, 100);
    // The units' cards, the party's on the right and the enemies mirrored.
    for (GadgetBattleUnitBattleObjectUnit* u : scene.Standing()) {
        int const side = u->isParty() ? 0 : 1;
        EXPECT_EQ(u->cardX, battle.cardX(side, u->row, u->column));
        EXPECT_EQ(u->cardY, battle.cardY(side, u->row, u->column));
        EXPECT_EQ(side == 0, u->cardX > 400) << u->cardX;
    }
    // The member buttons under the panels.
    EXPECT_EQ(scene.View().memberButtons[1].shown, 1);
    EXPECT_EQ(scene.View().memberButtons[1].left, 137);
    EXPECT_EQ(scene.View().memberButtons[1].top, top + 93);
    EXPECT_EQ(scene.View().memberButtons[3].shown, 0);
    EXPECT_EQ(scene.Bench().Finish(), 0);
}

// Member 2's portrait at 49 % of its unit's HP is the hurt one (variant 4),
// at 50 % the plain one; nothing else of the frame changes.
TEST_P(BattleViewOnRoad, HurtPortraitBelowHalfHp)
{
    BattleScene scene(Software());
    ASSERT_TRUE(scene.Start());
    scene.Backdrop();
    scene.Begin();
    scene.DrawIntoPlace();
    vun2test::PngSpec const hurt = scene.Screen();
    GadgetBattleUnitBattleObjectUnit& u = scene.MemberUnit(HurtMember);
    u.hp = u.maximumHp * 0.5;
    scene.Draw();
    int const top = -4;
    EXPECT_GT(scene.Differing(hurt, 135, top + 8, 135 + 85, top + 93), 50);
    EXPECT_EQ(scene.Differing(hurt, 0, 0, 134, 600), 0);
    EXPECT_EQ(scene.Differing(hurt, 262, 0, 800, 600), 0);
    // The hurt one is sub-picture 4 stretched over the portrait's place.
    drawtest::DrawBench::Fill({0, 0, 0});
    ovkit::PutGraphStretched(135, top + 8, 135 + 85, top + 93,
                             scene.App().characters.subPicture(scene.Member(HurtMember).get(GuildMember::UnitId), 4), 1);
    vun2test::PngSpec const alone = scene.Bench().BackScreen();
    // Above the level digits, where nothing else covers the portrait.
    auto at = [](vun2test::PngSpec const& screen) {
        auto const i = static_cast<std::size_t>((40 * 800 + 177) * 3);
        return Rgb{screen.samples[i], screen.samples[i + 1], screen.samples[i + 2]};
    };
    Rgb const a = at(alone), h = at(hurt);
    EXPECT_TRUE(drawtest::Near(a, h, 6)) << a << " " << h;
    EXPECT_EQ(scene.Bench().Finish(), 0);
}

// Member-detail mode in phase 2: the selected place's panel glows on top of
// the figures and the party's standing portraits, its action text lit.
TEST_P(BattleViewOnRoad, MemberDetail)
{
    BattleScene scene(Software());
    ASSERT_TRUE(scene.Start());
    std::string const road = Software() ? "software" : "device";
    scene.Backdrop();
    scene.Begin();
    InterfaceVunBattle& battle = scene.Battle();
    scene.DrawIntoPlace();
    battle.phase = InterfaceVunBattle::PhaseTurnBegun;
    scene.Draw();
    vun2test::PngSpec const plain = scene.Screen();
    battle.memberDetail = 1;
    battle.selectedSlot = 1;
    scene.Draw();
    scene.Save("battle-detail-" + road + ".png");
    vun2test::ExpectFrameLike(scene.Screen(), FrameFolder, "battle-detail-" + road);
    // The glow: G = 8 at animation 0, the frame added in (255, 100, 100) over place 1's.
    EXPECT_GT(scene.Differing(plain, 130, 0, 260, 120), 100);
    EXPECT_EQ(scene.View().memberButtons[1].shown, 1);
    EXPECT_EQ(scene.Bench().Finish(), 0);
}

// Member-detail mode with a skill chosen: the box behind the action holds the
// skill's description, moved up and left from the main screen's place.
TEST_P(BattleViewOnRoad, MemberDetailDescribesTheChosenSkill)
{
    BattleScene scene(Software());
    ASSERT_TRUE(scene.Start());
    std::string const road = Software() ? "software" : "device";
    scene.Backdrop();
    scene.Begin();
    InterfaceVunBattle& battle = scene.Battle();
    constexpr int Skill = 9990;
    UnitSkillRecord& skill = scene.App().skills.skills[Skill];
    skill = UnitSkillRecord{};
    skill.id = Skill;
    skill.used = 1;
    skill.name = "氷槍";
    skill.type = 2;
    skill.pattern = 2;
    skill.valueAtLevel0 = skill.valueAtLevel8 = 90;
    skill.attackCount = 4;
    skill.accuracy = 85;
    scene.Member(HurtMember).setSkill(0, Skill, 0);
    battle.phase = InterfaceVunBattle::PhaseTurnBegun;
    battle.memberDetail = 1;
    battle.selectedSlot = 1;
    scene.Draw();
    vun2test::PngSpec const attack = scene.Screen();
    scene.Member(HurtMember).set(GuildMember::ChosenAction, 2);
    scene.Draw();
    scene.Save("battle-detail-skill-" + road + ".png");
    // The heading "スキル特性" in (255, 200, 0) at (80, 200), the lines below it.
    int heading = 0;
    for (int y = 200; y < 222; ++y) {
        for (int x = 80; x < 200; ++x) {
            Rgb const c = scene.Pixel(x, y);
            heading += c.r > 200 && c.g > 140 && c.b < 90 ? 1 : 0;
        }
    }
    EXPECT_GT(heading, 30);
    // The lines are white, not the action text's yellow.
    int white = 0;
    for (int y = 222; y < 266; ++y) {
        for (int x = 80; x < 200; ++x) {
            Rgb const c = scene.Pixel(x, y);
            white += c.r > 230 && c.g > 230 && c.b > 230 ? 1 : 0;
        }
    }
    EXPECT_GT(white, 30);
    EXPECT_GT(scene.Differing(attack, 80, 222, 300, 290), 200);
    EXPECT_EQ(scene.Bench().Finish(), 0);
}

// The battle-info option writes each standing unit's HP and speed beside its
// card in phase 2 only; off, or in another phase, nothing is written there.
TEST_P(BattleViewOnRoad, BattleInfoTexts)
{
    BattleScene scene(Software());
    ASSERT_TRUE(scene.Start());
    scene.Backdrop();
    scene.Begin();
    InterfaceVunBattle& battle = scene.Battle();
    scene.DrawIntoPlace();
    battle.phase = InterfaceVunBattle::PhaseActing;
    scene.App().player.gameFlags[112] = 0;
    scene.Draw();
    vun2test::PngSpec const actingOff = scene.Screen();
    scene.App().player.gameFlags[112] = 1;
    scene.Draw();
    EXPECT_EQ(scene.Differing(actingOff, 0, 0, 800, 600), 0);
    battle.phase = InterfaceVunBattle::PhaseTurnBegun;
    scene.App().player.gameFlags[112] = 0;
    scene.Draw();
    vun2test::PngSpec const off = scene.Screen();
    GadgetBattleUnitBattleObjectUnit const& u = *scene.Standing().back();
    int const x = u.cardX + 12, y = u.cardY - 7;
    scene.App().player.gameFlags[112] = 1;
    scene.Draw();
    EXPECT_GT(scene.Differing(off, x, y, std::min(x + 120, 800), y + 50), 30);
    EXPECT_EQ(scene.Bench().Finish(), 0);
}

// The party's back row stands at the right edge: its labels move left as
// far as they need to end on the screen, where the cards leave room they
// stay 12 pixels right of the card.
TEST(BattleView, BattleInfoTextsEndOnTheScreen)
{
    BattleScene scene(true);
    ASSERT_TRUE(scene.Start());
    scene.Backdrop();
    scene.Begin();
    InterfaceVunBattle& battle = scene.Battle();
    scene.DrawIntoPlace();
    battle.phase = InterfaceVunBattle::PhaseTurnBegun;
    GadgetBattleUnitBattleObjectUnit& back = scene.MemberUnit(LowMember);
    back.row = 2;
    back.column = 2;
    back.hp = 12345;
    scene.App().player.gameFlags[112] = 0;
    scene.Draw();
    vun2test::PngSpec const off = scene.Screen();
    scene.App().player.gameFlags[112] = 1;
    scene.Draw();
    ASSERT_EQ(back.cardX, 764);
    EXPECT_GT(scene.Differing(off, 700, back.cardY - 10, 797, back.cardY + 40), 100);
    EXPECT_EQ(scene.Differing(off, 797, 0, 800, 600), 0) << "a label runs past the screen's edge";
    GadgetBattleUnitBattleObjectUnit const& front = scene.MemberUnit(HurtMember);
    ASSERT_LT(front.cardX, 700);
    EXPECT_GT(scene.Differing(off, front.cardX + 12, front.cardY - 7, front.cardX + 20, front.cardY + 10), 0);
    EXPECT_EQ(scene.Differing(off, front.cardX, front.cardY - 7, front.cardX + 11, front.cardY + 10), 0);
    if (scene.Differing(off, 797, 0, 800, 600) != 0) {
        scene.Save("battle-info-edge.png");
    }
    EXPECT_EQ(scene.Bench().Finish(), 0);
}

// The outcome wait ends in a still of the last view, held every frame; the
// closing, of no length, shows the main screen without the still (alpha 0,
// no division by its length).
TEST_P(BattleViewOnRoad, OutcomeStillAndClosing)
{
    BattleScene scene(Software());
    ASSERT_TRUE(scene.Start());
    scene.Backdrop();
    vun2test::PngSpec backdrop = scene.Bench().BackScreen();
    scene.Begin();
    InterfaceVunBattle& battle = scene.Battle();
    scene.DrawIntoPlace();
    battle.phase = InterfaceVunBattle::PhaseOutcomeWait;
    battle.outcomeWaitCounter = 1;
    scene.Draw();
    EXPECT_EQ(battle.stillCaptured, 0);
    vun2test::PngSpec const view = scene.Screen();
    battle.outcomeWaitCounter = 0;
    scene.Draw();
    EXPECT_EQ(battle.stillCaptured, 1);
    EXPECT_EQ(scene.Differing(view, 0, 0, 800, 600), 0);
    // Afterwards the still alone: the log and portraits no longer move it.
    scene.App().logs.append(MessageLogSet::BattleLog, 0, "new line", "");
    scene.Draw();
    EXPECT_EQ(scene.Differing(view, 0, 0, 800, 600), 0);

    battle.phase = InterfaceVunBattle::PhaseClosing;
    ASSERT_EQ(battle.closingLength, 0);
    scene.Draw();
    EXPECT_EQ(scene.Differing(backdrop, 0, 0, 800, 570), 0);
    battle.closingCounter = 10;
    battle.closingLength = 20;
    scene.Draw();
    EXPECT_GT(scene.Differing(backdrop, 0, 0, 800, 570), 1000);
    EXPECT_EQ(scene.Bench().Finish(), 0);
}

INSTANTIATE_TEST_SUITE_P(Roads, BattleViewOnRoad, ::testing::Bool(), drawtest::RoadName);

// Every figure lands on its card: (x - 72, y - 96)-(x, y) of its card
// position, whatever shift the view gives its character. The demo's enemies
// 323 and 325-331 are shifted (218 right, 78 down) and their cells make up
// for it; a figure on the lowest cell of the field stays above the log.
TEST(BattleView, EveryEnemyFigureStandsOnItsCard)
{
    BattleScene scene(true);
    ASSERT_TRUE(scene.Start());
    scene.Backdrop();
    scene.Begin();
    scene.DrawIntoPlace();
    GadgetBattleUnitBattleObjectUnit* enemy = nullptr;
    for (GadgetBattleUnitBattleObjectUnit* u : scene.Standing()) {
        enemy = u->isParty() ? enemy : u;
    }
    ASSERT_NE(enemy, nullptr);
    enemy->row = 1;
    enemy->column = 2;
    for (int character : {1, 323, 325, 326, 327, 328, 329, 330, 331}) {
        enemy->character = -1;
        scene.Draw();
        vun2test::PngSpec const without = scene.Screen();
        enemy->character = character;
        scene.Draw();
        int const x = enemy->cardX, y = enemy->cardY;
        EXPECT_EQ(y, 392) << character;
        int const all = scene.Differing(without, 0, 0, 800, 600);
        int const onCard = scene.Differing(without, x - 72, y - 96, x, y);
        EXPECT_GT(onCard, 500) << "character " << character;
        EXPECT_EQ(all, onCard) << "character " << character << " drawn off its card";
        EXPECT_EQ(scene.Differing(without, 0, 420, 800, 600), 0) << "character " << character << " over the log";
        if (all != onCard) {
            scene.Save("enemy-figure-" + std::to_string(character) + ".png");
        }
    }
    EXPECT_EQ(scene.Bench().Finish(), 0);
}

// The mirror: a party unit on row 0, column 1 at x 572 + slide, the enemy on
// the same cell at 288 - slide; the slide halves from 200 each frame, and the
// cards hop while it runs.
TEST(BattleView, CardsMirrorAcrossTheField)
{
    BattleScene scene(true);
    ASSERT_TRUE(scene.Start());
    scene.Begin();
    InterfaceVunBattle& battle = scene.Battle();
    struct Case {
        int slideCounter, slide, hop;
    } const cases[] = {{20, 200, 0}, {19, 200, 2}, {18, 100, 4}, {17, 50, 6}, {10, 0, 20}, {0, 0, 0}};
    for (Case const& c : cases) {
        battle.entrySlideCounter = c.slideCounter;
        EXPECT_EQ(battle.cardX(InterfaceVunBattle::PartySide, 0, 1), 572 + c.slide) << c.slideCounter;
        EXPECT_EQ(battle.cardX(InterfaceVunBattle::EnemySide, 0, 1), 288 - c.slide) << c.slideCounter;
        EXPECT_EQ(battle.cardX(InterfaceVunBattle::PartySide, 2, 2), 560 + 180 + 24 + c.slide);
        EXPECT_EQ(battle.cardX(InterfaceVunBattle::EnemySide, 2, 2), 300 - 24 - 180 - c.slide);
        EXPECT_EQ(battle.cardY(InterfaceVunBattle::PartySide, 0, 1), 304 - c.hop) << c.slideCounter;
        EXPECT_EQ(battle.cardY(InterfaceVunBattle::EnemySide, 1, 2), 240 + 128 + 24 - c.hop) << c.slideCounter;
    }
    EXPECT_EQ(scene.Bench().Finish(), 0);
}

// One battle drawn and the same battle stepped without pixels: after the
// same frames (a message holding the opening, a member's panel flashing, the
// outcome wait and its still) the same counters, phase, turn, still byte,
// flashes, cards and buttons.
TEST(BattleView, StepUndrawnKeepsTheDrawnState)
{
    BattleScene scene(true);
    ASSERT_TRUE(scene.Start());
    scene.Backdrop();
    struct State {
        int opening, slide, phase, turn, still, flash;
        std::vector<int> cards;
        std::vector<int> buttons;
        bool operator==(State const&) const = default;
    };
    auto run = [&](bool drawn) {
        scene.Begin();
        InterfaceVunBattle& battle = scene.Battle();
        scene.Member(HurtMember).set(608, 3);
        std::vector<State> states;
        for (int frame = 1; frame <= 90; ++frame) {
            if (frame == 10) {
                scene.App().events.messages.emplace_back();
            } else if (frame == 14) {
                scene.App().events.messages.clear();
            } else if (frame == 75) {
                battle.phase = InterfaceVunBattle::PhaseOutcomeWait;
                battle.outcomeWaitCounter = 3;
            } else if (frame > 75 && battle.outcomeWaitCounter > 0) {
                --battle.outcomeWaitCounter;
            }
            if (drawn) {
                scene.Draw();
            } else {
                battle.stepUndrawn();
            }
            State s{battle.openingCounter, battle.entrySlideCounter, battle.phase, battle.turnNumber,
                    battle.stillCaptured, scene.Member(HurtMember).get(608), {}, {}};
            for (GadgetBattleUnitBattleObjectUnit* u : scene.Standing()) {
                s.cards.insert(s.cards.end(), {u->cardX, u->cardY});
            }
            for (PartsOfMouseTarget const& b : scene.View().memberButtons) {
                s.buttons.insert(s.buttons.end(), {b.shown, b.left, b.top, b.right, b.bottom});
            }
            states.push_back(s);
        }
        return states;
    };
    std::vector<State> const drawn = run(true);
    std::vector<State> const undrawn = run(false);
    ASSERT_EQ(drawn.size(), undrawn.size());
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_TRUE(drawn[i] == undrawn[i]) << "frame " << i + 1 << ": opening " << drawn[i].opening << "/"
                                            << undrawn[i].opening << " slide " << drawn[i].slide << "/"
                                            << undrawn[i].slide;
    }
    // The held opening: 4 frames longer; the flash ran out; the still taken.
    EXPECT_EQ(drawn[47].opening, 1);
    EXPECT_EQ(drawn[48].opening, 0);
    EXPECT_EQ(drawn[48].slide, 19);
    EXPECT_EQ(drawn[0].flash, 2);
    EXPECT_EQ(drawn[5].flash, 0);
    EXPECT_EQ(drawn[76].still, 0);
    EXPECT_EQ(drawn[77].still, 1);
    EXPECT_EQ(scene.Bench().Finish(), 0);
}

}  // namespace
