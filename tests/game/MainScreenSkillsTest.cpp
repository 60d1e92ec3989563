// The member panel's skill part on the game bench: the four skill slots, the
// learnable-skill list with its masked and dimmed entries, the skill
// description's lines and the tooltip texts of skills and equipment; the
// regions laid out alike drawn and undrawn, and the panel drawn.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DrawFixture.h"
#include "FrameCompare.h"
#include "GameBench.h"
#include "GameFrames.h"
#include "GuildMember.h"
#include "InterfaceBasePlayer.h"
#include "InterfaceBaseUI.h"
#include "SceenMain.h"

using drawtest::Rgb;

namespace {

using vun2test::FrameFolder;
// Replaces records in the game's skill, weapon, target and effect tables with its own and checks
// the texts, regions and pixels the member panel makes from them. The Skills fixture holds the
// bench; Start must succeed first, as it finds the main screen and sets up the member the panel is
// about. OpenSkillList writes the menu state, the candidates and the slots directly, after which
// layoutUnitSkills or Draw lays out the same regions from that shared state. The text tests skip
// the list and call the text functions on single records.
constexpr int SkilledMember = 5;
// Ids must not collide: the candidates take 9960 to 9984, the two extra slot skills 9959 and 9958,
// and the probe 9990.
constexpr int FirstListed = 9960;  // 25 listed skills from here
constexpr int ListedSkills = 25;
constexpr int Probe = 9990;        // the description's skill
constexpr int TargetEntry = 90;    // the probe's target text
constexpr int EffectEntry = 19;

// Skill copies these into a fresh record, so a test names just the fields that matter and the rest
// stay zero. The default type 2 is an attack, whose lines come from pattern, count and accuracy;
// types other than 2 and 3 use the target text instead.
struct SkillSpec {
    int type = 2;
    int pattern = 0;
    int mpBase = 0;
    int first = 0, last = 0;  // values at levels 0 and 8
    int count = 0;
    int accuracy = 0;
    int speed = 0;
    int status = 0;
    int target = 0;
};

class Skills {
public:
    Skills() : bench_(vun2test::GameBenchOptions{.software = true, .hear = false}) {}

    bool Start()
    {
        if (!bench_.Start()) {
            return false;
        }
        main_ = static_cast<SceenMain*>(bench_.Screens().screen(SceenIdMain));
        if (main_ == nullptr) {
            return false;
        }
        // The member is set up before the level is written, so that the setup cannot overwrite it.
        // The MP costs expected below are worked at level 20.
        InterfaceBasePlayer(App()).setupMemberFromUnit(true, SkilledMember);
        Held().set(GuildMember::Level, 20);
        return true;
    }
    GameApplication& App() { return bench_.App(); }
    vun2test::GameBench& Bench() { return bench_; }
    SceenMain& Main() { return *main_; }
    SceenState& State() { return main_->state(); }
    // Wraps the player's own record: Start writes the level through such a temporary and it stays.
    GuildMember Held() { return GuildMember(App().player.members[SkilledMember]); }
    std::int32_t& Value(int menu, int depth) { return State().value[menu * SceenState::Items + depth]; }

    UnitSkillRecord& Skill(int id, std::string const& name, SkillSpec const& spec)
    {
        UnitSkillRecord& r = App().skills.skills[id];
        // Clearing the whole record first keeps an earlier case's upgradedName, kind or effect out
        // of the next, as the cases reuse one id. used has to be set again, since an unused record
        // gives no description.
        r = UnitSkillRecord{};
        r.id = id;
        r.used = 1;
        r.name = name;
        r.type = spec.type;
        r.pattern = spec.pattern;
        r.mpBase = spec.mpBase;
        r.valueAtLevel0 = spec.first;
        r.valueAtLevel8 = spec.last;
        r.attackCount = spec.count;
        r.accuracy = spec.accuracy;
        r.speed = spec.speed;
        r.status = spec.status;
        r.effectIndex = spec.target;
        r.icon = 300 + id % 8;
        return r;
    }
    std::vector<std::string> Lines(int skill, int level, int mode)
    {
        InterfaceBaseUI ui;
        ui.bind(&App());
        return ui.skillDescriptionLines(Held(), skill, level, mode);
    }
    // The skill command open on slot 1 at depth `item`: the member's four
    // slots, 25 candidates (every fourth masked, every fifth dimmed).
    void OpenSkillList(int item)
    {
        GuildMember held = Held();
        Skill(FirstListed - 1, "雷鳴斬", {.type = 2, .pattern = 1, .mpBase = 2, .first = 120, .last = 200, .count = 3,
                                          .accuracy = 90})
            .upgradedName = "真雷鳴斬";
        held.setSkill(0, FirstListed - 1, 5);
        held.setSkill(1, Probe, 2);
        held.setSkill(2, 0, 0);
        held.setSkill(3, FirstListed - 2, 0);
        Skill(FirstListed - 2, "見切り", {.type = 0, .target = TargetEntry});
        for (int k = 0; k < ListedSkills; ++k) {
            Skill(FirstListed + k, "技" + std::to_string(k), {.type = k % 4, .mpBase = 1, .first = 10 + k, .target = 1});
            // Masked (3) is tested before dimmed (2), so candidate 19, which meets both rules, is
            // masked. Candidates 3 and 7 are masked, 4 and 9 dimmed, 0 to 2 plain.
            int const state = k % 4 == 3 ? 3 : k % 5 == 4 ? 2 : 1;
            Main().skillList[static_cast<std::size_t>(k)] = {state, FirstListed + k};
        }
        // Clears the entry behind the last candidate, so nothing left there reads as a 26th.
        Main().skillList[ListedSkills] = {};
        State().menu = SceenMain::MenuParty;
        State().item = item;
        // The choice made at each depth: first the member, then panel row 8, which is slot 1
        // because the slots start at row 7, and at depth 4 candidate 2.
        Value(1, 1) = SkilledMember;
        Value(1, 2) = 8;
        Value(1, 3) = 0;
        Value(1, 4) = 2;
        Main().listScroll = 0;
        Main().listScrollBound = SceenMain::skillScrollBound(ListedSkills - 1);
        for (int r = 7; r <= 10; ++r) {
            auto& row = Main().panelRows[static_cast<std::size_t>(r)];
            row.shown = row.enabled = row.slideIn = 1;
            row.picture = App().draw.imageGraph(107);
        }
    }
    // Fills the back screen with one colour first, so two frames differ by what the panel drew and
    // not by leftovers. Drawing also lays out the regions, which the tests read afterwards.
    vun2test::PngSpec Draw()
    {
        drawtest::DrawBench::Fill({30, 40, 70});
        Main().drawUnitSkills(SkilledMember);
        return bench_.BackScreen();
    }
    void Save(vun2test::PngSpec const& frame, std::string const& name)
    {
        std::filesystem::create_directories(VUN2_TEST_OUTPUT);
        vun2test::WriteWholeFile(std::string(VUN2_TEST_OUTPUT) + "/" + name + ".png", vun2test::MakePng(frame));
    }

private:
    vun2test::GameBench bench_;
    SceenMain* main_ = nullptr;
};

// What a region's layout holds that the next frame's hit test reads.
struct SkillLayout {
    int left, top, right, bottom, shown, enabled, slideIn, id, index;
    bool operator==(SkillLayout const&) const = default;
};

// Puts the four slot rows first and the list entries after them, so two results can be compared as
// whole vectors. A slot row has no list index and gets 0.
std::vector<SkillLayout> Regions(SceenMain const& m)
{
    std::vector<SkillLayout> all;
    for (int r = 7; r <= 10; ++r) {
        auto const& e = m.panelRows[static_cast<std::size_t>(r)];
        all.push_back({e.left, e.top, e.right, e.bottom, e.shown, e.enabled, e.slideIn, e.row, 0});
    }
    for (auto const& e : m.listEntries) {
        all.push_back({e.left, e.top, e.right, e.bottom, e.shown, e.enabled, e.slideIn, e.id, e.index});
    }
    return all;
}

// Writes values unlike those the layout test expects, such as a left of 1 and an id of 77, so a
// field that the next pass fails to write shows up as a difference.
void ScrambleSkills(SceenMain& m)
{
    for (auto& e : m.listEntries) {
        e.setRect(1, 2, 3, 4);
        e.shown = e.enabled = 1;
        e.id = e.index = 77;
    }
    for (int r = 7; r <= 10; ++r) {
        m.panelRows[static_cast<std::size_t>(r)].setRect(5, 6, 7, 8);
    }
}

}  // namespace

TEST(MainScreenSkills, TooltipNamesTheSkillUnderItsTypeHeading)
{
    Skills t;
    ASSERT_TRUE(t.Start());
    struct Case {
        int type;
        char const* text;
    };
    // Types 0 to 3 have a heading; 4 and -1 fall outside and leave the bare name. The upgraded
    // name is filled in as well and must not appear.
    for (Case const c : {Case{0, "【常時】疾風"}, Case{1, "【支援】疾風"}, Case{2, "【戦技】疾風"}, Case{3, "【霊撃】疾風"},
                         Case{4, "疾風"}, Case{-1, "疾風"}}) {
        t.Skill(Probe, "疾風", {.type = c.type}).upgradedName = "疾風迅雷";
        // The exclusive kind is not the heading.
        t.App().skills.skills[Probe].kind = 2;
        EXPECT_EQ(t.Main().skillTooltipText(Probe, 7), c.text) << c.type;
    }
    EXPECT_EQ(t.Main().skillTooltipText(0, 0), "");
    EXPECT_EQ(t.Main().skillTooltipText(-1, 0), "");
    EXPECT_EQ(t.Main().skillTooltipText(UnitSkillTable::SkillCount, 0), "");
}

TEST(MainScreenSkills, EquipmentTooltipListsNonZeroEffectsAfterTheHeading)
{
    Skills t;
    ASSERT_TRUE(t.Start());
    UnitWeaponTable& w = t.App().weapons;
    constexpr int Sword = 1490, Mail = 1491;
    WeaponKindRecord& blade = w.kinds[1];
    blade = WeaponKindRecord{};
    blade.used = 1;
    blade.places[0] = 1;
    blade.damageFactor = 1.2;
    blade.accuracyFactor = 0.10;
    w.weapons[Sword] = UnitWeaponRecord{};
    w.weapons[Sword].used = 1;
    w.weapons[Sword].kind = 1;
    // Kind 20 deals rank x 2 and adds 5 % critical whatever its flags.
    WeaponKindRecord& armour = w.kinds[20];
    armour = WeaponKindRecord{};
    armour.used = 1;
    armour.places[1] = 1;
    w.weapons[Mail] = UnitWeaponRecord{};
    w.weapons[Mail].used = 1;
    w.weapons[Mail].kind = 20;
    w.weapons[Mail].rank = 1;
    ItemSlot slot{};
    struct Case {
        int item, style, speed, place;
        char const* text;
    };
    // For the sword the kind's style picks the heading, for the mail the place it is worn in.
    // Where neither gives one, at style 3 or place -1, the text begins with the space that sets
    // off the first effect. A speed of 0 is left out and other speeds carry their sign.
    for (Case const c : {
             Case{Sword, 0, 0, 0, "【近射程武器】 与ダメ+12 命中10％"},
             Case{Sword, 1, 3, 0, "【中射程武器】 与ダメ+12 命中10％ スピード+3"},
             Case{Sword, 2, -4, 0, "【遠射程武器】 与ダメ+12 命中10％ スピード-4"},
             Case{Sword, 3, 0, 0, " 与ダメ+12 命中10％"},
             Case{Mail, 0, 0, 1, "【 身体 装備】 被ダメ-4 与ダメ+2 クリティカル+5％"},
             Case{Mail, 0, 0, 2, "【補助Ａ装備】 被ダメ-4 与ダメ+2 クリティカル+5％"},
             Case{Mail, 0, 0, 3, "【補助Ｂ装備】 被ダメ-4 与ダメ+2 クリティカル+5％"},
             Case{Mail, 0, 0, -1, " 被ダメ-4 与ダメ+2 クリティカル+5％"},
         }) {
        WeaponKindRecord& kind = w.kinds[w.weapons[c.item].kind];
        kind.style = c.style;
        kind.speed = c.speed;
        if (c.item == Mail) {
            // Sets exactly one of places 1 to 3, or none for -1, and clears the place of the case
            // before.
            for (int p = 1; p < 4; ++p) {
                kind.places[p] = p == c.place ? 1 : 0;
            }
        }
        slot.itemId = c.item;
        EXPECT_EQ(t.Main().equipmentTooltipText(slot), c.text) << c.item << " " << c.style << " " << c.place;
    }
    for (int none : {0, -1}) {
        slot.itemId = none;
        EXPECT_EQ(t.Main().equipmentTooltipText(slot), "");
    }
}

TEST(MainScreenSkills, DescriptionLinesByPatternCostSpeedAndEffect)
{
    Skills t;
    ASSERT_TRUE(t.Start());
    UnitSkillTable& table = t.App().skills;
    table.targets[TargetEntry].secondText = "攻撃力+%d％";
    table.effects[EffectEntry].name = "束縛";
    using Lines = std::vector<std::string>;
    struct Case {
        SkillSpec spec;
        int level;
        Lines lines;
    };
    // A cost, speed or status of 0 leaves its line out. The shown value runs evenly from level 0
    // to level 8: with 100 and 180, level 4 gives 100 + 80 * 4 / 8 = 140. Patterns 0 to 3 choose
    // between single, repeated, area and full attacks; the repeated and area lines add the count.
    Case const cases[] = {
        // Base 1 at member level 20 costs 4; the level value cuts toward zero.
        {{.type = 2, .pattern = 0, .mpBase = 1, .first = 150, .last = 230, .accuracy = 95}, 0,
         {"消費ＭＰ4", "単体攻撃×150％", "命中補正×95％"}},
        {{.type = 3, .pattern = 1, .first = 100, .last = 180, .count = 3, .accuracy = 80, .speed = 5,
          .status = EffectEntry},
         4, {"連続攻撃×140％×3", "命中補正×80％", "スピード+5", "束縛"}},
        {{.type = 2, .pattern = 2, .first = 80, .last = 80, .count = 4, .accuracy = 70, .speed = -2}, 0,
         {"範囲攻撃×80％×4体", "命中補正×70％", "スピード-2"}},
        {{.type = 3, .pattern = 3, .first = 60, .last = 60, .accuracy = 100}, 0, {"全体攻撃×60％", "命中補正×100％"}},
        // Patterns past 3 name no attack line; the accuracy stays.
        {{.type = 2, .pattern = 5, .first = 60, .accuracy = 90}, 0, {"命中補正×90％"}},
        // Support, passive and unknown types show the target text with the value.
        {{.type = 1, .mpBase = 0, .first = 12, .last = 12, .target = TargetEntry}, 0, {"攻撃力+12％"}},
        {{.type = 0, .first = 3, .last = 3, .target = TargetEntry}, 0, {"攻撃力+3％"}},
        {{.type = 7, .pattern = 0, .first = 5, .last = 5, .accuracy = 90, .target = TargetEntry}, 0, {"攻撃力+5％"}},
        // A cost of level 2 at member level 20: trunc(1.5 x 4 x 1.5) = 9.
        {{.type = 1, .mpBase = 2, .first = 1, .last = 1, .target = TargetEntry}, 2, {"消費ＭＰ9", "攻撃力+1％"}},
    };
    for (Case const& c : cases) {
        t.Skill(Probe, "試", c.spec);
        EXPECT_EQ(t.Lines(Probe, c.level, 1), c.lines) << c.spec.type << " " << c.spec.pattern;
    }
    // -1 reads as skill 0; an unused record or an id past the table shows no line.
    EXPECT_EQ(t.Lines(-1, 0, 1), t.Lines(0, 0, 1));
    table.skills[Probe].used = 0;
    EXPECT_TRUE(t.Lines(Probe, 0, 1).empty());
    EXPECT_TRUE(t.Lines(UnitSkillTable::SkillCount, 0, 1).empty());
}

TEST(MainScreenSkills, HiddenLinesShowOneMarkPerTwoBytes)
{
    Skills t;
    ASSERT_TRUE(t.Start());
    std::string const critical = "クリﾃｨｶﾙ+10％";
    // Fixes the byte count the masks rest on: ク, リ and ％ take two bytes each, the four half-width
    // letters and the three characters of +10 one each, so 6 + 4 + 3 = 13. In another encoding the
    // expected number of marks would be wrong.
    ASSERT_EQ(critical.size(), 13u);
    t.App().skills.targets[TargetEntry].secondText = "クリﾃｨｶﾙ+%d％";
    t.Skill(Probe, "試", {.type = 1, .mpBase = 1, .first = 10, .last = 10, .speed = -3, .target = TargetEntry});
    EXPECT_EQ(t.Lines(Probe, 0, 1), (std::vector<std::string>{"消費ＭＰ4", critical, "スピード-3"}));
    // Mode 3 masks every line: 9, 13 and 10 bytes.
    EXPECT_EQ(t.Lines(Probe, 0, 3), (std::vector<std::string>{"？？？？", "？？？？？？", "？？？？？"}));
    // Modes 2 and 5 (dimmed candidates) show the lines.
    EXPECT_EQ(t.Lines(Probe, 0, 2), t.Lines(Probe, 0, 1));
    // An odd byte is dropped: 13 / 2 gives 6 marks, just as 9 bytes give 4 above.
    EXPECT_EQ(SceenMain::maskTextLike(critical), "？？？？？？");
}

// A target text is data: only "%d" takes the value; "%s", "%n" and the like
// are shown as written.
TEST(MainScreenSkills, TargetTextTakesOnlyTheValue)
{
    Skills t;
    ASSERT_TRUE(t.Start());
    struct Case {
        char const* target;
        char const* line;
    };
    // Each %d takes the 7, so two give 77. %% becomes one percent sign and is used up before the d
    // behind it is looked at, so that d stays text. A lone % at the end and a %d with a precision
    // are copied unchanged.
    for (Case const c : {Case{"%d%d", "77"}, Case{"防御%s%n上昇", "防御%s%n上昇"}, Case{"%%d率%d%%", "%d率7%"},
                         Case{"末尾%", "末尾%"}, Case{"%x%.999999d", "%x%.999999d"}}) {
        t.App().skills.targets[TargetEntry].secondText = c.target;
        t.Skill(Probe, "試", {.type = 1, .first = 7, .last = 7, .target = TargetEntry});
        EXPECT_EQ(t.Lines(Probe, 0, 1), std::vector<std::string>{c.line}) << c.target;
    }
}

TEST(MainScreenSkills, ListCellsAndSlotsLaidOutAlikeDrawnAndUndrawn)
{
    Skills t;
    ASSERT_TRUE(t.Start());
    t.OpenSkillList(4);
    // A page has 18 cells. Scrolled by 7 it shows 7 to 24 and ends exactly on the last candidate;
    // by 10 it would reach 27, so its last three cells are hidden.
    for (int scroll : {0, 7, 10}) {
        t.Main().listScroll = scroll;
        // Both passes start from scrambled regions, so equal results mean that both wrote them,
        // not that the second found the first one's values.
        ScrambleSkills(t.Main());
        t.Main().layoutUnitSkills(SkilledMember);
        std::vector<SkillLayout> const undrawn = Regions(t.Main());
        int const pageStep = t.State().pageLastRow[SceenMain::MenuParty * SceenState::Items + 4];
        ScrambleSkills(t.Main());
        // Reset so that the drawn pass has to store 17, the last cell of an 18-cell page, by
        // itself.
        t.State().pageLastRow[SceenMain::MenuParty * SceenState::Items + 4] = 0;
        t.Draw();
        EXPECT_EQ(Regions(t.Main()), undrawn) << scroll;
        EXPECT_EQ(pageStep, 17);
        EXPECT_EQ(t.State().pageLastRow[SceenMain::MenuParty * SceenState::Items + 4], 17);
        // Two columns 142 apart and rows 35 apart, filled across first: cell 5 is at 490 + 142 =
        // 632, 60 + 70 = 130. A hidden cell still gets its index.
        for (int u = 0; u < 18; ++u) {
            auto const& e = t.Main().listEntries[static_cast<std::size_t>(u)];
            int const i = scroll + u;
            EXPECT_EQ(e.index, i);
            EXPECT_EQ(e.shown, i < ListedSkills ? 1 : 0) << u;
            EXPECT_EQ(e.enabled, e.shown);
            if (i < ListedSkills) {
                EXPECT_EQ(e.id, FirstListed + i);
                EXPECT_EQ(e.left, 490 + 142 * (u % 2)) << u;
                EXPECT_EQ(e.top, 60 + 35 * (u / 2)) << u;
                EXPECT_EQ(e.right, e.left + 135);
                EXPECT_EQ(e.bottom, e.top + 32);
            }
        }
        for (int u = 18; u < SceenMain::ListEntries; ++u) {
            EXPECT_EQ(t.Main().listEntries[static_cast<std::size_t>(u)].shown, 0);
        }
    }
    for (int s = 0; s < 4; ++s) {
        auto const& row = t.Main().panelRows[static_cast<std::size_t>(7 + s)];
        EXPECT_EQ(row.left, 30);
        EXPECT_EQ(row.top, 350 + 35 * s);
        EXPECT_EQ(row.right, 190);
        EXPECT_EQ(row.bottom, 382 + 35 * s);
    }
    // At item 3 no list is laid out: its regions keep what they had.
    t.State().item = 3;
    ScrambleSkills(t.Main());
    t.Main().layoutUnitSkills(SkilledMember);
    // The 1 is the left edge ScrambleSkills wrote, so the layout did not touch the entry.
    EXPECT_EQ(t.Main().listEntries[0].left, 1);
}

TEST(MainScreenSkills, ScrollThumbByOffsetAndBound)
{
    struct Case {
        int offset, bound, top, length;
    };
    // For a positive bound the rows fit top = 55 + 315 * offset / (bound + 1) and length = 10 +
    // 315 / (bound + 1), cut to whole pixels: 7 of 7 gives 55 + 275 = 330 and 10 + 39 = 49. A
    // bound of 0 or -1 gives 55 and 10. An offset past the bound, 3 of 1, is not clamped and lands
    // at 527.
    for (Case const c : {Case{0, 0, 55, 10}, Case{0, 7, 55, 49}, Case{7, 7, 330, 49}, Case{3, 1, 527, 167},
                         Case{0, -1, 55, 10}}) {
        int top = 0, length = 0;
        SceenMain::skillScrollThumb(c.offset, c.bound, top, length);
        EXPECT_EQ(top, c.top) << c.offset << " " << c.bound;
        EXPECT_EQ(length, c.length) << c.offset << " " << c.bound;
    }
}

// The description follows the last hovered cell: a masked one shows marks.
TEST(MainScreenSkills, DescriptionOfTheLastHoveredCandidate)
{
    Skills t;
    ASSERT_TRUE(t.Start());
    t.OpenSkillList(4);
    t.Draw();
    // Hovers exactly the given cells, draws, and returns the pixels of a box 260 wide and 130 high
    // from 210, 350. The list cells start at x 490, so their own hover look stays outside the box
    // and cannot cause a difference.
    auto description = [&](std::vector<int> const& hovered) {
        for (auto& e : t.Main().listEntries) {
            e.hovered = 0;
        }
        for (int u : hovered) {
            t.Main().listEntries[static_cast<std::size_t>(u)].hovered = 1;
        }
        vun2test::PngSpec const frame = t.Draw();
        std::vector<std::uint8_t> box;
        for (int y = 350; y < 480; ++y) {
            // Byte offset of the row's first pixel, with 800 pixels of 3 bytes to a row: y 350
            // starts at (350 * 800 + 210) * 3 = 840630.
            auto const at = static_cast<std::size_t>((y * 800 + 210) * 3);
            box.insert(box.end(), frame.samples.begin() + static_cast<std::ptrdiff_t>(at),
                       frame.samples.begin() + static_cast<std::ptrdiff_t>(at + 260 * 3));
        }
        return box;
    };
    auto const none = description({});
    auto const first = description({0});
    auto const masked = description({3});
    auto const both = description({0, 3});
    EXPECT_NE(first, none);
    EXPECT_NE(masked, first);
    EXPECT_EQ(both, masked);
    // The slot's own skill at item 3, with its stored level.
    t.State().item = 3;
    auto const own = description({});
    EXPECT_NE(own, none);
    EXPECT_NE(own, first);
}

// 25 candidates, every fourth masked and every fifth dimmed, the third chosen,
// a masked one hovered; the slots with an upgraded name, an empty slot.
TEST(MainScreenSkills, SkillPanelDrawn)
{
    Skills t;
    ASSERT_TRUE(t.Start());
    t.App().skills.targets[TargetEntry].secondText = "回避+%d";
    t.Skill(Probe, "氷槍", {.type = 2, .pattern = 2, .mpBase = 1, .first = 90, .last = 170, .count = 4, .accuracy = 85,
                           .speed = -2, .status = 1});
    t.OpenSkillList(4);
    t.Main().listEntries[7].hovered = 1;
    // The first pass lays out the list's regions, so the second starts from a finished layout.
    t.Draw();
    vun2test::PngSpec const list = t.Draw();
    t.Save(list, "main-skills-list-masked");
    Rgb const plain = drawtest::PixelOf(list, 20, 300);
    EXPECT_TRUE(drawtest::Near(plain, {30, 40, 70}, 3)) << plain;
    // The chosen cell (index 2, the second row's left) glows yellow; the one beside it does not.
    Rgb const chosen = drawtest::PixelOf(list, 590, 122);
    Rgb const beside = drawtest::PixelOf(list, 720, 122);
    EXPECT_GT(chosen.r, beside.r + 30) << chosen << beside;
    EXPECT_GT(chosen.g, beside.g + 20) << chosen << beside;
    for (auto& e : t.Main().listEntries) {
        e.hovered = 0;
    }
    t.Main().listEntries[0].hovered = 1;
    // Pins whatever follows the frame counter, so the picture can be compared with the stored one.
    t.State().frameCounter = 0;
    vun2test::PngSpec const frame = t.Draw();
    t.Save(frame, "main-skills-list");
    vun2test::ExpectFrameLike(frame, FrameFolder, "main_skills_list");
    t.State().item = 3;
    vun2test::PngSpec const slot = t.Draw();
    t.Save(slot, "main-skills-slot-description");
}
