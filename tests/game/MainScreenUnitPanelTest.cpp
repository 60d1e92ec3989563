// The main screen's unit status panel: its twenty regions laid out alike by
// the drawn and the undrawn frame, the stat, attribute and ability-change
// previews and their colours, the display caps, the masks of hidden classes,
// ids out of their tables, and the panel's pictures in typical and extreme states.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "DrawFixture.h"
#include "FrameCompare.h"  // the PNG writer
#include "GameBench.h"
#include "GuildMember.h"
#include "InterfaceBasePlayer.h"
#include "SceenMain.h"

namespace {

using drawtest::Rgb;

constexpr int PanelParty = 1;
constexpr int PanelMembers[6] = {1, 2, 7, 3, 4, 5};
constexpr int ClassRow = 15;
// The classes the previews compare with: a plain one, a hidden one, one
// without corrections.
constexpr int PlainClass = 90;
constexpr int HiddenClass = 91;
constexpr int BareClass = 92;
// Items: two armours of ranks 1 and 2, a weapon.
constexpr int ArmourKind = 3;
constexpr int WeaponKind = 4;
constexpr int LightArmour = 1401;
constexpr int HeavyArmour = 1402;
constexpr int PanelSword = 1403;

PanelColor const White{255, 255, 255};
PanelColor const Red{255, 100, 100};
PanelColor const Green{100, 255, 100};
PanelColor const Pink{255, 200, 255};
PanelColor const Dim{155, 155, 155};

// One bench for every test: the main screen in the base view after its
// opening, party 1 formed, the class and item records the previews need.
class UnitPanel : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        bench_ = new vun2test::GameBench();
        ASSERT_TRUE(bench_->Start());
        main_ = static_cast<SceenMain*>(bench_->Screens().screen(SceenIdMain));
    }
    static void TearDownTestSuite()
    {
        delete bench_;
        bench_ = nullptr;
    }
    void SetUp() override
    {
        GadgetFilePlayer& player = App().player;
        playerfields::setInt(player, mainfields::OpeningStep, 8);
        player.mainScreenMode() = SceenMain::ViewBase;
        FormParty(3);
        for (int m : PanelMembers) {
            InterfaceBasePlayer(App()).setupMemberFromUnit(true, m);
            Member(m).setCurrent(0, Member(m).stat(0));
        }
        UnitSettingRecord& plain = *App().settings.record(1, PlainClass);
        plain = {};
        plain.used = 1;
        plain.name = "剣聖";
        plain.statMinimum[2] = 40;
        plain.requiredAttribute = 9;
        plain.targetWeight = 10;
        plain.speed = -5;
        plain.specialtyDamage = 20;
        plain.specialtyType = 5;
        plain.developmentBonus = -15;
        UnitSettingRecord& hidden = *App().settings.record(1, HiddenClass);
        hidden = plain;
        hidden.name = "隠れ職";
        hidden.critical = 10;
        UnitSettingRecord& bare = *App().settings.record(1, BareClass);
        bare = {};
        bare.used = 1;
        bare.name = "無補正";
        Main().classList.fill({});
        Main().classList[0] = {1, PlainClass};
        Main().classList[1] = {3, HiddenClass};
        Main().classList[2] = {4, BareClass};
        Main().listScroll = 0;
        Main().listScrollBound = 0;
        Maximum(1, 3) = 2;
        UnitWeaponTable& w = App().weapons;
        w.kinds[ArmourKind] = {};
        w.kinds[ArmourKind].used = 1;
        w.kinds[ArmourKind].places[1] = 1;
        w.kinds[WeaponKind] = {};
        w.kinds[WeaponKind].used = 1;
        w.kinds[WeaponKind].places[0] = 1;
        w.kinds[WeaponKind].damageFactor = 1.0;
        w.kinds[WeaponKind].accuracyFactor = 0.9;
        w.kinds[WeaponKind].criticalFactor = 0.05;
        w.kinds[WeaponKind].speed = 2;
        for (int id : {LightArmour, HeavyArmour, PanelSword}) {
            w.weapons[id] = {};
            w.weapons[id].used = 1;
        }
        w.weapons[LightArmour].kind = ArmourKind;
        w.weapons[LightArmour].rank = 1;
        w.weapons[LightArmour].name = "革の鎧";
        w.weapons[HeavyArmour].kind = ArmourKind;
        w.weapons[HeavyArmour].rank = 2;
        w.weapons[HeavyArmour].name = "鉄の鎧";
        w.weapons[PanelSword].kind = WeaponKind;
        w.weapons[PanelSword].rank = 1;
        w.weapons[PanelSword].name = "鋼の剣";
        for (auto& entry : Main().listEntries) {
            entry.hovered = 0;
        }
        for (auto& unit : Main().thumbnail.units) {
            unit.hovered = 0;
        }
        Cursor(1, 2, 1);
    }

    static GameApplication& App() { return bench_->App(); }
    static SceenMain& Main() { return *main_; }
    static SceenState& State() { return Main().state(); }
    static GuildMember Member(int m) { return GuildMember(App().player.members[m]); }
    static std::int32_t& Value(int menu, int depth) { return State().value[menu * SceenState::Items + depth]; }
    static std::int32_t& Maximum(int menu, int depth) { return State().valueMaximum[menu * SceenState::Items + depth]; }
    // Menu 1 at an item with a member chosen in party 1.
    static void Cursor(int menu, int item, int member, int row = 0, int button = 0)
    {
        State().menu = menu;
        State().item = item;
        Value(1, 0) = PanelParty;
        Value(1, 1) = member;
        Value(1, 2) = row;
        Value(1, 3) = button;
    }
    static void FormParty(int count)
    {
        GuildParty& g = App().player.parties[PanelParty];
        for (int place = 0; place < 6; ++place) {
            g.members[place] = place < count ? PanelMembers[place] : 0;
        }
        g.inUse = 1;
    }
    static ItemSlot Item(int id)
    {
        ItemSlot slot{};
        slot.itemId = id;
        return slot;
    }
    // The whole main screen drawn over black.
    static vun2test::PngSpec Frame()
    {
        drawtest::DrawBench::Fill({0, 0, 0});
        Main().draw();
        return bench_->BackScreen();
    }
    // A picture kept in the test's output folder for a look.
    static vun2test::PngSpec Keep(std::string const& name)
    {
        vun2test::PngSpec const frame = Frame();
        std::filesystem::create_directories(VUN2_TEST_OUTPUT);
        vun2test::WriteWholeFile(std::string(VUN2_TEST_OUTPUT) + "/unit-" + name + ".png", vun2test::MakePng(frame));
        return frame;
    }

    static vun2test::GameBench* bench_;
    static SceenMain* main_;
};

vun2test::GameBench* UnitPanel::bench_ = nullptr;
SceenMain* UnitPanel::main_ = nullptr;

// What a frame leaves in a region for the next frame's hit test.
struct Laid {
    int left, top, right, bottom;
    int shown, enabled, slideIn, selected, pulsing, id, index;
    bool operator==(Laid const&) const = default;
};

std::vector<Laid> Layout(SceenMain const& main)
{
    std::vector<Laid> all;
    for (auto const& r : main.panelRows) {
        all.push_back({r.left, r.top, r.right, r.bottom, r.shown, r.enabled, r.slideIn, r.selected, r.glowPulsing, 0, 0});
    }
    for (auto const& r : main.listEntries) {
        all.push_back({r.left, r.top, r.right, r.bottom, r.shown, r.enabled, r.slideIn, r.selected, r.glowPulsing, r.id,
                       r.index});
    }
    return all;
}

void ScramblePanel(SceenMain& main)
{
    for (auto& r : main.panelRows) {
        r.setRect(-7, -7, -7, -7);
        r.shown = r.enabled = r.slideIn = r.selected = r.glowPulsing = 9;
    }
    for (auto& r : main.listEntries) {
        r.setRect(-7, -7, -7, -7);
        r.shown = r.enabled = r.slideIn = 9;
        r.id = r.index = -7;
    }
}

TEST_F(UnitPanel, DrawnAndUndrawnFramesLayTheRegionsAlike)
{
    struct Case {
        int item, row, button;
    };
    for (Case const c : {Case{2, 0, 0}, Case{3, ClassRow, 0}, Case{4, ClassRow, 0}, Case{3, 8, 0}, Case{4, 12, 4},
                         Case{4, 12, 1}, Case{3, 3, 0}, Case{1, 0, 0}}) {
        SCOPED_TRACE("item " + std::to_string(c.item) + " row " + std::to_string(c.row));
        Cursor(1, c.item, 1, c.row, c.button);
        ScramblePanel(Main());
        Frame();
        std::vector<Laid> const drawn = Layout(Main());
        ScramblePanel(Main());
        Main().stepUndrawn();
        EXPECT_EQ(Layout(Main()), drawn);
    }
}

TEST_F(UnitPanel, RegionsFollowTheTableAndTheCursor)
{
    Cursor(1, 2, 1);
    Main().stepUndrawn();
    struct Want {
        int row;
        PanelRect rect;
    };
    for (Want const w : {Want{0, {80, 50, 400, 80}}, Want{1, {30, 160, 165, 192}}, Want{2, {30, 195, 165, 227}},
                         Want{5, {306, 160, 441, 192}}, Want{6, {306, 195, 441, 227}}, Want{16, {30, 120, 180, 155}},
                         Want{17, {200, 120, 400, 155}}, Want{18, {30, 230, 405, 300}}, Want{19, {30, 303, 405, 343}},
                         Want{11, {195, 350, 455, 382}}, Want{14, {195, 461, 455, 493}}, Want{15, {30, 495, 450, 527}}}) {
        auto const& r = Main().panelRows[static_cast<std::size_t>(w.row)];
        EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}),
                  (std::vector<int>{w.rect.left, w.rect.top, w.rect.right, w.rect.bottom}))
            << "region " << w.row;
        EXPECT_EQ(r.shown + r.enabled + r.slideIn, 3) << "region " << w.row;
        EXPECT_EQ(r.glowPulsing, 1);
        EXPECT_EQ(r.selected, 0);
    }
    // Deeper, the chosen region is marked and nothing pulses.
    Cursor(1, 3, 1, ClassRow);
    Main().stepUndrawn();
    EXPECT_EQ(Main().panelRows[ClassRow].selected, 1);
    EXPECT_EQ(Main().panelRows[3].selected, 0);
    EXPECT_EQ(Main().panelRows[ClassRow].glowPulsing, 0);
    // The class list's rows: the listed classes shown, the rest not.
    EXPECT_EQ(Main().listEntries[1].id, HiddenClass);
    EXPECT_EQ(Main().listEntries[2].shown, 1);
    EXPECT_EQ(Main().listEntries[3].id, -1);
    EXPECT_EQ(Main().listEntries[3].shown, 0);
    EXPECT_EQ(Main().listEntries[8].top, 60 + 35 * 8);
    // Item 1 and other menus: every region off.
    Cursor(1, 1, 1);
    Main().stepUndrawn();
    for (auto const& r : Main().panelRows) {
        EXPECT_EQ(r.shown + r.enabled + r.slideIn, 0);
    }
    // Member 0: the regions are on, nothing is laid anew.
    Cursor(1, 2, 0);
    ScramblePanel(Main());
    Main().stepUndrawn();
    EXPECT_EQ(Main().panelRows[0].enabled, 1);
    EXPECT_EQ(Main().panelRows[0].left, -7);
}

TEST_F(UnitPanel, StatColoursPreviewOnlyAboveZeroAndOnlyAtItemThree)
{
    GuildMember m = Member(1);
    m.setStatPoints(3, 0);
    m.setStatPoints(4, 1);
    struct Case {
        int item, stat, value, candidate;
        PanelColor want;
    };
    Case const cases[] = {
        {2, 3, 50, -1, White},          // no points spent
        {2, 4, 50, -1, Pink},           // a point spent
        {3, 2, 39, PlainClass, Red},    // below the minimum of 40
        {3, 2, 40, PlainClass, Green},  // at it
        {3, 4, 50, PlainClass, White},  // minimum 0: plain, the pink reset
        {3, 2, 39, -1, White},          // nothing hovered
        {4, 2, 39, PlainClass, White},  // deeper: no preview
        {4, 4, 50, PlainClass, Pink},
    };
    for (Case const& c : cases) {
        Cursor(1, c.item, 1, ClassRow);
        m.setStat(c.stat, c.value);
        EXPECT_EQ(Main().unitStatColor(1, c.stat, c.candidate), c.want)
            << "item " << c.item << " stat " << c.stat << " value " << c.value << " class " << c.candidate;
    }
    // The first hovered class row is the candidate, at item 3 only.
    Cursor(1, 3, 1, ClassRow);
    Main().stepUndrawn();
    Main().listEntries[2].hovered = 1;
    Main().listEntries[1].hovered = 1;
    EXPECT_EQ(Main().hoveredClassCandidate(), HiddenClass);
}

TEST_F(UnitPanel, AttributeCellsShowTheUnitsAndTheRequiredOne)
{
    UnitRecord& unit = App().battleUnits.units[1];
    int const kept[4] = {unit.attributes[0], unit.attributes[1], unit.attributes[2], unit.attributes[3]};
    unit.attributes[0] = 9;
    unit.attributes[1] = 1;
    unit.attributes[2] = 0;
    unit.attributes[3] = 0;
    Cursor(1, 2, 1);
    EXPECT_EQ(Main().unitAttributeColor(1, 1, -1), White);
    EXPECT_EQ(Main().unitAttributeColor(1, 2, -1), Dim);
    Cursor(1, 3, 1, ClassRow);
    EXPECT_EQ(Main().unitAttributeColor(1, 9, PlainClass), Green);
    EXPECT_EQ(Main().unitAttributeColor(1, 2, PlainClass), White);  // not required: undimmed at the preview
    EXPECT_EQ(Main().unitAttributeColor(1, 9, -1), White);
    unit.attributes[0] = 5;
    EXPECT_EQ(Main().unitAttributeColor(1, 9, PlainClass), Red);
    std::copy(std::begin(kept), std::end(kept), unit.attributes);
    // The grid's names: 妖 above 精, 仙 above 星; ids outside 1-18 draw nothing.
    EXPECT_STREQ(SceenMain::attributeName(1), "妖");
    EXPECT_STREQ(SceenMain::attributeName(2), "精");
    EXPECT_STREQ(SceenMain::attributeName(9), "天");
    EXPECT_STREQ(SceenMain::attributeName(18), "賢");
    EXPECT_STREQ(SceenMain::attributeName(0), "");
    EXPECT_STREQ(SceenMain::attributeName(19), "");
}

TEST_F(UnitPanel, LevelBarStopsAtNinetyPixels)
{
    struct Case {
        long long experience;
        int need, end;
    };
    for (Case const c : {Case{0, 100, 85}, Case{50, 100, 130}, Case{100, 100, 175}, Case{250, 100, 175},
                         Case{-20, 100, 85}, Case{5, 0, 85}, Case{999999999, 999999999, 175}}) {
        EXPECT_EQ(SceenMain::levelBarEnd(c.experience, c.need), c.end) << c.experience << " of " << c.need;
    }
}

TEST_F(UnitPanel, TitlesClassCorrectionsAndMasks)
{
    GuildMember m = Member(1);
    m.set(GuildMember::TitleIndex, 3);
    EXPECT_EQ(Main().unitTitleText(1), "俺の嫁");
    m.set(GuildMember::TitleIndex, 0);
    EXPECT_EQ(Main().unitTitleText(1), App().characters.records[1].texts[0]);
    m.set(GuildMember::TitleIndex, 7);
    EXPECT_EQ(Main().unitTitleText(1), "");
    EXPECT_EQ(Main().unitTitleText(500), "");

    std::vector<std::string> const plain = Main().classCorrectionLines(PlainClass, 1);
    EXPECT_EQ(plain, (std::vector<std::string>{"ターゲット率+10％", "スピード-5", "刀装備時ダメージ+20％",
                                               "パーティー開発能力-15％"}));
    std::vector<std::string> const hidden = Main().classCorrectionLines(HiddenClass, 3);
    ASSERT_EQ(hidden.size(), 5U);
    EXPECT_EQ(hidden[0], SceenMain::maskText(static_cast<int>(std::strlen("ターゲット率+10％")) / 2));
    EXPECT_EQ(hidden[2], SceenMain::maskText(static_cast<int>(std::strlen("クリティカル率+10％")) / 2));
    EXPECT_TRUE(Main().classCorrectionLines(BareClass, 1).empty());
    EXPECT_TRUE(Main().classCorrectionLines(500, 1).empty());
    // A weapon group outside 1-5 names nothing.
    App().settings.record(1, BareClass)->specialtyDamage = -3;
    App().settings.record(1, BareClass)->specialtyType = 9;
    EXPECT_EQ(Main().classCorrectionLines(BareClass, 1), std::vector<std::string>{"時ダメージ-3％"});
}

TEST_F(UnitPanel, AbilityChangeShowsReductionsNegatedAndDamageOnlyForTheWeapon)
{
    UnitWeaponTable const& w = App().weapons;
    Cursor(1, 4, 1, 12, 4);
    GuildMember m = Member(1);
    m.setSlot(1, Item(LightArmour));
    int const better = w.damageTakenBonus(Item(HeavyArmour)) - w.damageTakenBonus(Item(LightArmour));
    ASSERT_GT(better, 0);
    std::vector<PanelLine> lines = Main().abilityChangeLines(Item(HeavyArmour), 1, 1);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].text, "被ダメ-" + std::to_string(better));
    EXPECT_EQ(lines[0].color, White);
    m.setSlot(1, Item(HeavyArmour));
    lines = Main().abilityChangeLines(Item(LightArmour), 1, 1);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].text, "被ダメ+" + std::to_string(better));
    EXPECT_EQ(lines[0].color, Red);
    // The same item: no change.
    EXPECT_TRUE(Main().abilityChangeLines(Item(HeavyArmour), 1, 1).empty());
    // Masked: the same length in question marks.
    lines = Main().abilityChangeLines(Item(LightArmour), 1, 3);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].text, SceenMain::maskTextLike("被ダメ+" + std::to_string(better)));

    // A weapon into an empty slot 0 shows its damage; into slot 2 it does not.
    m.setSlot(0, Item(0));
    m.setSlot(2, Item(0));
    auto hasDamage = [](std::vector<PanelLine> const& all) {
        for (PanelLine const& line : all) {
            if (line.text.rfind("ダメージ", 0) == 0) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(hasDamage(Main().abilityChangeLines(Item(PanelSword), 0, 1)));
    EXPECT_FALSE(hasDamage(Main().abilityChangeLines(Item(PanelSword), 2, 1)));
    // Slots and members out of range change nothing.
    EXPECT_TRUE(Main().abilityChangeLines(Item(PanelSword), 4, 1).empty());
    Value(1, 1) = 300;
    EXPECT_TRUE(Main().abilityChangeLines(Item(PanelSword), 0, 1).empty());
}

TEST_F(UnitPanel, BadIdsDrawNothingAndKeepTheFrame)
{
    GuildMember m = Member(1);
    m.set(GuildMember::ClassId, 4000);
    m.set(GuildMember::TitleIndex, -2);
    m.setSlot(0, Item(99999));
    Cursor(1, 3, 1, ClassRow);
    Main().classList[0] = {1, 1000};
    Main().listEntries[0].hovered = 1;
    Frame();
    Main().listEntries[0].hovered = 0;
    // A member id outside the guild: regions on, nothing drawn, no crash.
    Cursor(1, 2, 5000);
    Frame();
    Main().stepUndrawn();
    Cursor(1, 2, -3);
    Frame();
    // A party id outside the table draws no portraits.
    Cursor(1, 2, 1);
    Value(1, 0) = 77;
    Frame();
    m.set(GuildMember::ClassId, 0);
    m.set(GuildMember::TitleIndex, 0);
    m.setSlot(0, Item(0));
    SUCCEED();
}

// The pixels of a rectangle of the frame.
std::vector<unsigned char> Crop(vun2test::PngSpec const& frame, int left, int top, int right, int bottom)
{
    std::vector<unsigned char> samples;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            std::size_t const at = 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width) + x);
            samples.insert(samples.end(), frame.samples.begin() + static_cast<long>(at),
                           frame.samples.begin() + static_cast<long>(at) + 3);
        }
    }
    return samples;
}

TEST_F(UnitPanel, StatsAndBonusAreCappedForDisplayTheLevelIsNot)
{
    if (!bench_->Screens().drawing) {
        GTEST_SKIP() << "no drawing";
    }
    GuildMember m = Member(1);
    Cursor(1, 2, 1);
    struct Case {
        std::size_t field;  // 0: HP
        int region, atCap, above;
        bool same;
    };
    PanelRect const hp = SceenMain::unitRowRect(1);
    PanelRect const bonus = SceenMain::unitRowRect(17);
    PanelRect const level = SceenMain::unitRowRect(16);
    // What the first frame makes on first use stays out of the comparison.
    Frame();
    for (Case const c : {Case{0, 1, 9999, 10500, true}, Case{GuildMember::PointsLeft, 17, 999, 1500, true},
                         Case{GuildMember::Level, 16, 999, 1000, false}}) {
        int const kept = c.field == 0 ? m.stat(0) : m.get(c.field);
        auto set = [&](int v) { c.field == 0 ? m.setStat(0, v) : m.set(c.field, v); };
        PanelRect const r = c.region == 1 ? hp : c.region == 17 ? bonus : level;
        set(c.atCap);
        std::vector<unsigned char> const capped = Crop(Frame(), r.left, r.top, r.right, r.bottom);
        set(c.above);
        std::vector<unsigned char> const above = Crop(Frame(), r.left, r.top, r.right, r.bottom);
        EXPECT_EQ(capped == above, c.same) << "region " << c.region;
        EXPECT_EQ(c.field == 0 ? m.stat(0) : m.get(c.field), c.above) << "the stored value stays";
        set(kept);
    }
}

TEST_F(UnitPanel, PicturesOfThePanel)
{
    if (!bench_->Screens().drawing) {
        GTEST_SKIP() << "no drawing";
    }
    GuildMember m = Member(1);
    // Typical: a full party, one member at low HP, the panel at item 2.
    FormParty(6);
    Member(2).setCurrent(0, Member(2).stat(0) / 5);
    m.setSlot(0, Item(PanelSword));
    m.setSlot(1, Item(LightArmour));
    m.set(GuildMember::Experience, InterfaceBasePlayer::experienceForLevel(m.get(GuildMember::Level)) / 2);
    Cursor(1, 2, 1);
    vun2test::PngSpec frame = Keep("typical");
    // The level bar half filled: yellow at its start, grey at its end.
    EXPECT_GT(drawtest::PixelOf(frame, 90, 144).r, 180);
    EXPECT_EQ(drawtest::PixelOf(frame, 172, 144).r, drawtest::PixelOf(frame, 172, 144).g);

    // Extreme: HP 10,500, bonus 1,500, level 999, the special title, an empty party but the member.
    FormParty(1);
    m.setStat(0, 10500);
    m.set(GuildMember::PointsLeft, 1500);
    m.set(GuildMember::Level, 999);
    m.set(GuildMember::TitleIndex, 3);
    m.setStatPoints(2, 4);
    Keep("extreme");
    m.setStatPoints(2, 0);
    m.set(GuildMember::TitleIndex, 0);
    m.set(GuildMember::Level, 10);
    m.set(GuildMember::PointsLeft, 5);
    m.setStat(0, 300);

    // The class choice: the plain class hovered, 武力 below its minimum.
    FormParty(3);
    m.setStat(2, 39);
    Cursor(1, 3, 1, ClassRow);
    Main().stepUndrawn();
    Main().listEntries[0].hovered = 1;
    Keep("class-preview");
    // The hidden class hovered: its row and corrections masked.
    Main().listEntries[0].hovered = 0;
    Main().listEntries[1].hovered = 1;
    Keep("class-masked");
    // A class without corrections.
    Main().listEntries[1].hovered = 0;
    Main().listEntries[2].hovered = 1;
    Keep("class-none");
    Main().listEntries[2].hovered = 0;

    // The equipment change: no candidate hovered, then the heavier armour.
    Cursor(1, 4, 1, 12, 4);
    Keep("equipment-unchanged");
    playerfields::setStoredItem(App().player, 5, StoredItem{Item(HeavyArmour), 0, 0});
    App().candidates[0] = {1, 5};
    Main().listEntries[0].index = 0;
    Main().listEntries[0].hovered = 1;
    Keep("equipment-change");
    Main().listEntries[0].hovered = 0;

    // No member chosen: the panel stays empty.
    Cursor(1, 2, 0);
    Keep("member-0");
    m.setSlot(0, Item(0));
    m.setSlot(1, Item(0));
    m.setStat(2, 40);
    FormParty(3);
}

}  // namespace
