// The main screen's quest, item and material lists: both passes lay out the
// same entries, a longer list's rows never stay hoverable beneath a shorter
// one, the rows' texts, dims, icons and caps, the floors, the quest's and the
// recipe's details, and the pictures of the three lists.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "DrawFixture.h"
#include "FrameCompare.h"
#include "GameBench.h"
#include "GameFrames.h"
#include "GuildMember.h"
#include "InterfaceBasePlayer.h"
#include "InterfaceVunMenu.h"
#include "SceenMain.h"

namespace {

using vun2test::FrameFolder;
// The fixture fills this guild party and puts it in the thumbnail, so the quest details are judged
// against it unless a test changes the thumbnail.
constexpr int ListedParty = 1;
constexpr int ListedMembers[3] = {1, 2, 7};
// Records the tests write over the demo data's.
constexpr int Composition = 20;
constexpr int Excluded = 3;  // a composition numbered like a formed guild party
// The numbers must stay inside the tables: the tests expect quest 1000, weapon 1500 and material
// 5000 to be treated as out of range.
constexpr int QuestDeep = 900, QuestCleared = 901, QuestPlain = 902;
constexpr int Recipe = 1400, MaskedRecipe = 1401;
constexpr int MaterialA = 290, MaterialB = 291, MaterialUnknown = 292;
// Written into the materials and the recipes alike. It must not be 0, since an expected icon of 0
// means that the row shows none.
constexpr int Icon = 1;

// A snapshot of one list entry for comparing two passes. The hovered flag is left out because it
// belongs to the hover refresh and not to the layout; the defaulted comparison lets whole vectors
// be compared at once.
struct ListLayout {
    int shown, enabled, slideIn, left, top, right, bottom, id, index;
    bool operator==(ListLayout const&) const = default;
};

// One game serves the whole suite, and SetUp brings the player, the cursor and the rewritten
// records back to a known state before each test. Tests may therefore change these freely, but
// anything else they change in the bench carries over to the next test.
class MainLists : public ::testing::Test {
protected:
    // If the game doesn't start, ASSERT_TRUE leaves the function before main_ is set, so main_
    // stays null.
    static void SetUpTestSuite()
    {
        bench_ = new vun2test::GameBench();
        ASSERT_TRUE(bench_->Start());
        main_ = static_cast<SceenMain*>(bench_->Screens().screen(SceenIdMain));
    }
    // The main screen goes with the bench, so main_ must not be used after this.
    static void TearDownTestSuite()
    {
        delete bench_;
        bench_ = nullptr;
    }
    // The order counts. The reset comes first because everything after it writes into the player,
    // the party's places are filled before its members are set up, and SetRecords also stores
    // quest and material state in the player.
    void SetUp() override
    {
        GadgetFilePlayer& player = App().player;
        player.reset();
        playerfields::setInt(player, mainfields::OpeningStep, 8);
        player.gameFlags[194] = 1;
        player.mainScreenMode() = SceenMain::ViewBase;
        GuildParty& party = player.parties[ListedParty];
        // The three listed members take places 0 to 2; a 0 marks places 3 to 5 as empty.
        for (int place = 0; place < 6; ++place) {
            party.members[place] = place < 3 ? ListedMembers[place] : 0;
        }
        party.inUse = 1;
        for (int m : ListedMembers) {
            InterfaceBasePlayer(App()).setupMemberFromUnit(true, m);
        }
        Main().thumbnail.party = ListedParty;
        // The screen outlives each test, and the picture test sets a scroll bound for its long
        // material list, so both values are put back here.
        Main().listScroll = 0;
        Main().listScrollBound = 0;
        State().inputOn = 1;
        // Laying out the lists leaves the hovered flags alone, so a flag left by an earlier test
        // would last until it is cleared here.
        for (auto& entry : Main().listEntries) {
            entry.hovered = 0;
        }
        SetRecords();
    }
    static GameApplication& App() { return bench_->App(); }
    static SceenMain& Main() { return *main_; }
    static SceenState& State() { return Main().state(); }
    // The cursor grid is one flat array with Items places per menu. The result is a reference, so
    // tests assign through it; the indexes aren't checked.
    static std::int32_t& Value(int menu, int depth) { return State().value[menu * SceenState::Items + depth]; }
    // Holds the highest row index and not the number of rows: a list of three has 2, an empty one
    // -1.
    static std::int32_t& Maximum(int menu, int depth)
    {
        return State().valueMaximum[menu * SceenState::Items + depth];
    }
    // The row goes to the party menu whatever menu is chosen, and leaving it out sets it to 0. To
    // choose a row in another menu, use Value.
    static void Cursor(int menu, int item, int row = 0)
    {
        State().menu = menu;
        State().item = item;
        Value(SceenMain::MenuParty, 2) = row;
    }

    // Quests from floor 95 to 真20 (a target of 230 on the second), the
    // compositions, two recipes and three materials.
    static void SetRecords()
    {
        // Of these three units only number 1 is in the listed party, so the quest details find the
        // first one present and the other two missing.
        PartyRecord& composition = App().parties.records[Composition];
        composition.members[0] = 1;
        composition.members[1] = 14;
        composition.members[2] = 22;
        for (int k = 3; k < 6; ++k) {
            composition.members[k] = 0;
        }
        for (int k = 0; k < 6; ++k) {
            App().parties.records[Excluded].members[k] = k == 0 ? 24 : 0;
        }
        // Guild party 3 is marked as in use but gets no members here. The one excluded unit that
        // the details test expects matches the single member, 24, of the composition record with
        // the same number.
        App().player.parties[Excluded].inUse = 1;
        QuestRecord& deep = App().quests.records[QuestDeep];
        deep.used = 1;
        deep.name = "真なる迷宮の奥へ";
        deep.description[0] = "深き所に主がいる。";
        deep.description[1] = "-";
        deep.description[2] = "討ち果たしてほしい。";
        // Floors 95 and 120 lie on either side of 100, so one quest shows both a plain floor and a
        // 真 floor: 120 reads 真20.
        deep.startFloor = 95;
        deep.goalFloor = 120;
        deep.requiredParty = Composition;
        deep.excludedParty = Excluded;
        // The item, the victories and the boss party each add a line to the conditions, next to
        // the one for the target floor, which makes four lines for this quest.
        deep.requiredItem = MaterialA;
        deep.requiredVictories = 30;
        deep.bossParty = 3;
        deep.value19 = 5;
        QuestRecord& cleared = App().quests.records[QuestCleared];
        // Copies the finished deep quest and then changes what differs, so deep must be complete
        // by now. The 30 victories carry over to this quest and, through the next copy, to the
        // plain one.
        cleared = deep;
        cleared.name = "終わった依頼";
        cleared.goalFloor = 230;
        cleared.requiredParty = 1;
        cleared.excludedParty = 0;
        cleared.requiredItem = 0;
        cleared.bossParty = 0;
        App().player.quest(QuestCleared)[1] = 1;
        QuestRecord& plain = App().quests.records[QuestPlain];
        plain = cleared;
        plain.name = "ふつうの依頼";
        // A target floor of 0 drops the floor line, which leaves the plain quest with the
        // victories as its single condition.
        plain.goalFloor = 0;
        plain.requiredParty = 0;
        App().player.quest(QuestCleared)[1] = 1;

        for (int m : {MaterialA, MaterialB, MaterialUnknown}) {
            WeaponMaterialRecord& r = App().weapons.materials[m];
            r.used = 1;
            r.name = m == MaterialA ? "古竜の鱗" : m == MaterialB ? "神木の枝" : "謎の欠片";
            r.description[0] = "硬い。";
            r.description[1] = "-";
            r.description[2] = "とても硬い。";
            r.rank = m == MaterialA ? 4 : 2;
            r.attribute = 7;
            r.findCode = Icon;
            r.rarity = m == MaterialA ? 2 : 0;
            SetMaterial(m, 0, m != MaterialUnknown);
        }
        // Replaces the counts of 0 from the loop. 12345 is above the 9999 that a row shows, and 2
        // is one short of the 3 that the recipes ask for.
        SetMaterial(MaterialA, 12345, true);
        SetMaterial(MaterialB, 2, true);
        for (int id : {Recipe, MaskedRecipe}) {
            UnitWeaponRecord& r = App().weapons.weapons[id];
            // Starts from weapon 1 so that the fields not set below hold the values of a real
            // record. Its materials come along too, which is why all seven places are emptied
            // before the new ones go in.
            r = App().weapons.weapons[1];
            r.used = 1;
            r.name = id == Recipe ? "竜鱗の大盾" : "秘密の剣";
            r.rank = 3;
            r.ability = Icon;
            for (int k = 0; k < 7; ++k) {
                r.materials[k] = 0;
                r.counts[k] = 0;
            }
            r.materials[0] = MaterialA;
            r.counts[0] = 5;
            // A gap between two used places: the requirements must skip it and still reach the two
            // materials behind it.
            r.materials[1] = -1;
            r.materials[2] = MaterialB;
            r.counts[2] = 3;
            r.materials[3] = MaterialUnknown;
            r.counts[3] = 1;
        }
    }
    // The count is copied as bytes into the player's raw material entry, and the obtained mark is
    // kept apart from it. A material can therefore be known with a count of 0, or unknown whatever
    // its count.
    static void SetMaterial(int m, std::int32_t count, bool obtained)
    {
        std::memcpy(App().player.materials[m], &count, sizeof count);
        App().player.materials[m][menufields::MaterialObtained] = obtained ? 1 : 0;
    }
    // The entry starts zeroed, so whatever the slot held before doesn't mix with the new item.
    static void StoreItem(int slot, int item, int experience)
    {
        StoredItem entry{};
        entry.item.itemId = item;
        entry.item.experience = experience;
        playerfields::setStoredItem(App().player, slot, entry);
    }
    // Set the menu first: the highest row is stored for the menu the cursor is on at the time of
    // the call. The whole list is emptied beforehand, so a shorter list keeps no entries of a
    // longer one. In each pair the first number is the entry's state; judging by the expected
    // rows, 1 is shown normally, 3 is masked and dimmed, and 4 is dimmed under its own name.
    static void Quests(std::vector<MainCandidate> const& list)
    {
        Main().questList.fill(MainCandidate{});
        for (std::size_t i = 0; i < list.size(); ++i) {
            Main().questList[i] = list[i];
        }
        Maximum(State().menu, 2) = static_cast<int>(list.size()) - 1;
    }
    // An id of -1 marks the places left empty. Unlike Quests and Materials, this sets no highest
    // row.
    static void Items(std::vector<MenuCandidate> const& list)
    {
        for (auto& c : App().candidates) {
            c = MenuCandidate{1, -1};
        }
        for (std::size_t i = 0; i < list.size(); ++i) {
            App().candidates[i] = list[i];
        }
    }
    // The highest row goes to the orders menu wherever the cursor stands, so this may be called
    // before or after Cursor.
    static void Materials(std::vector<MenuCandidate> const& list)
    {
        for (auto& c : App().materialList) {
            c = MenuCandidate{3, -1};
        }
        for (std::size_t i = 0; i < list.size(); ++i) {
            App().materialList[i] = list[i];
        }
        Maximum(SceenMain::MenuOrders, 2) = static_cast<int>(list.size()) - 1;
    }
    // Returns copies, because the next pass writes its layout over the same entries.
    static std::vector<ListLayout> Layouts()
    {
        std::vector<ListLayout> all;
        for (auto const& e : Main().listEntries) {
            all.push_back({e.shown, e.enabled, e.slideIn, e.left, e.top, e.right, e.bottom, e.id, e.index});
        }
        return all;
    }
    // Either flag is enough, so a row that is no longer drawn but still enabled counts as left
    // behind.
    static int ShownEntries()
    {
        int n = 0;
        for (auto const& e : Main().listEntries) {
            n += e.shown != 0 || e.enabled != 0 ? 1 : 0;
        }
        return n;
    }
    // The screen is filled with black first so that nothing of the picture before shows through.
    // Drawing also lays out the list entries, which the test of both passes relies on.
    static vun2test::PngSpec Draw()
    {
        drawtest::DrawBench::Fill({0, 0, 0});
        Main().draw();
        return bench_->BackScreen();
    }
    // Writes the picture out to be looked at; nothing is compared here.
    static void Keep(vun2test::PngSpec const& screen, std::string const& name)
    {
        std::filesystem::create_directories(VUN2_TEST_OUTPUT);
        vun2test::WriteWholeFile(std::string(VUN2_TEST_OUTPUT) + "/" + name + ".png", vun2test::MakePng(screen));
    }
    // The orders menu's quest list, the quest list, the equipment and
    // development lists and the material list, each with a few entries.
    static void OpenEach(std::function<void(char const*)> const& check)
    {
        // The cursor is placed before Quests, which stores the highest row under the current menu.
        Cursor(SceenMain::MenuQuest, 2);
        Quests({{1, QuestDeep}, {3, QuestCleared}, {4, QuestPlain}});
        check("quests");
        // The value at depth 1 of the orders menu chooses its list: 4 opens the quests here, 2 the
        // materials below.
        Value(SceenMain::MenuOrders, 1) = 4;
        Cursor(SceenMain::MenuOrders, 2);
        Quests({{1, QuestDeep}, {3, QuestCleared}, {4, QuestPlain}});
        check("orders' quests");
        // Just slot 0 gets an item, yet the candidates also name slots 1 and 2. The hover test
        // expects three rows, so an empty slot still takes one.
        StoreItem(0, 1, 0);
        Items({{1, 0}, {4, 1}, {1, 2}});
        Cursor(SceenMain::MenuParty, 4, 12);
        check("equipment");
        Items({{1, Recipe}, {3, MaskedRecipe}});
        Cursor(SceenMain::MenuDevelop, 2);
        check("development");
        Value(SceenMain::MenuOrders, 1) = 2;
        Cursor(SceenMain::MenuOrders, 2);
        // Number 5000 is outside the material table but still takes a row, which is why four rows
        // are expected for this list.
        Materials({{1, MaterialA}, {4, MaterialB}, {3, MaterialUnknown}, {1, 5000}});
        check("materials");
    }

    static vun2test::GameBench* bench_;
    static SceenMain* main_;
};
vun2test::GameBench* MainLists::bench_ = nullptr;
SceenMain* MainLists::main_ = nullptr;

TEST_F(MainLists, FloorsShowTheirTrueFloors)
{
    struct Case {
        char const* head;
        int floor;
        char const* text;
    };
    // Up to 100 the floor is shown as it is. From 101 to 200 it loses 100 and gains 真, so 101
    // reads 真1 and 200 reads 真100. From 201 on it still loses 100 but has no 真: 230 reads 130. The
    // cases sit on both edges of each range.
    Case const cases[] = {
        {"開始 ", 95, "開始 95Ｆ"},          {"開始 ", 100, "開始 100Ｆ"},
        {"～　終了 ", 101, "～　終了 真1Ｆ"}, {"～　終了 ", 120, "～　終了 真20Ｆ"},
        {"～　終了 ", 200, "～　終了 真100Ｆ"}, {"目標階に到達　……　", 201, "目標階に到達　……　101Ｆ"},
        {"目標階に到達　……　", 230, "目標階に到達　……　130Ｆ"},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(SceenMain::floorShown(c.head, c.floor), c.text) << c.floor;
    }
}

TEST_F(MainLists, BothPassesLayOutTheSameEntries)
{
    OpenEach([](char const* list) {
        Main().stepUndrawn();
        std::vector<ListLayout> const undrawn = Layouts();
        // Without this, two passes that laid out nothing would also compare as equal.
        EXPECT_GT(ShownEntries(), 0) << list;
        Draw();
        EXPECT_EQ(Layouts(), undrawn) << list;
    });
}

// A longer list drawn before (the skill list's 36 rows) leaves no row
// hoverable beneath a shorter one, and the hovered flags stay as the last
// hover refresh left them.
TEST_F(MainLists, OnlyTheShownListsRowsAreHoverable)
{
    struct Expect {
        char const* list;
        int shown;
    };
    // Must keep the order in which OpenEach opens its lists, because k just counts the calls. The
    // names here aren't compared with the ones passed in.
    std::vector<Expect> const expected = {
        {"quests", 3}, {"orders' quests", 3}, {"equipment", 3}, {"development", 2}, {"materials", 4}};
    std::size_t k = 0;
    OpenEach([&](char const* list) {
        // Makes every entry cover the whole screen and take hovers, the worst a longer list could
        // leave behind. The step has to turn off all but the rows of the open list.
        for (auto& e : Main().listEntries) {
            e.setRect(0, 0, 800, 600);
            e.shown = e.enabled = e.slideIn = 1;
        }
        // Entry 30 lies beyond the longest list here, which has four rows. Its flag must outlast
        // the step even though the entry itself is turned off.
        Main().listEntries[30].hovered = 1;
        Main().stepUndrawn();
        EXPECT_EQ(ShownEntries(), expected[k].shown) << list;
        EXPECT_EQ(Main().listEntries[30].hovered, 1) << list;
        Main().listEntries[30].hovered = 0;
        ++k;
    });
    // No list open: none left from the last one.
    Cursor(SceenMain::MenuParty, 1);
    Main().stepUndrawn();
    EXPECT_EQ(ShownEntries(), 0);
}

TEST_F(MainLists, RowsTextsDimsIconsAndCaps)
{
    // The menu is set before Quests so that the highest row is stored for the quest menu.
    State().menu = SceenMain::MenuQuest;
    Quests({{1, QuestDeep}, {3, QuestCleared}, {4, QuestPlain}, {1, 4000}});
    struct Row {
        std::string text;
        bool dimmed;
        int icon, count;
    };
    auto row = [](SceenMain::ListRowLook const& l) { return Row{l.text, l.dimmed, l.icon, l.count}; };
    auto expect = [](Row const& got, Row const& want, int i) {
        EXPECT_EQ(got.text, want.text) << i;
        EXPECT_EQ(got.dimmed, want.dimmed) << i;
        EXPECT_EQ(got.icon, want.icon) << i;
        EXPECT_EQ(got.count, want.count) << i;
    };
    Row const quests[] = {{"真なる迷宮の奥へ", false, 0, 0},
                          {"？？？？？？？？", true, 0, 0},
                          {"ふつうの依頼", true, 0, 0},
                          {"", false, 0, 0}};
    for (int i = 0; i < 4; ++i) {
        expect(row(Main().questRowLook(i)), quests[i], i);
    }
    // Development: the masked recipe and the storage count.
    State().menu = SceenMain::MenuDevelop;
    // The last candidate has an id outside the weapon table: no text and no icon, but state 4
    // still dims the row.
    Items({{1, Recipe}, {3, MaskedRecipe}, {4, 99999}});
    // Two slots hold the recipe's item, which gives the expected count of 2. The masked recipe has
    // none in storage and shows 0.
    StoreItem(4, Recipe, 0);
    StoreItem(9, Recipe, 0);
    Row const recipes[] = {{"竜鱗の大盾", false, Icon, 2}, {"？？？？？？？？？", true, Icon, 0}, {"", true, 0, 0}};
    for (int i = 0; i < 3; ++i) {
        expect(row(Main().weaponRowLook(i)), recipes[i], i);
    }
    EXPECT_EQ(Main().weaponRowLook(0).rank, "Ｃ");
    // Storage: the mastery bar amber from a ratio of exactly 1.0; an empty
    // slot without a bar; storage indexes out of the storage draw nothing.
    State().menu = SceenMain::MenuParty;
    int const need = App().weapons.masteryExperienceNeeded(Recipe);
    // Keeps need - 1 above zero, so slot 1 tests a partly filled bar and not an empty one.
    ASSERT_GT(need, 1);
    StoreItem(0, Recipe, need);
    StoreItem(1, Recipe, need - 1);
    StoreItem(2, 0, 0);
    // These ids are storage slots and not item numbers: 0 is exactly at the needed experience, 1
    // is one short of it, 2 is empty, and 40 and -7 lie outside the storage.
    Items({{1, 0}, {4, 1}, {1, 2}, {1, 40}, {1, -7}});
    EXPECT_GE(Main().weaponRowLook(0).mastery, 1.0);
    EXPECT_LT(Main().weaponRowLook(1).mastery, 1.0);
    EXPECT_TRUE(Main().weaponRowLook(1).dimmed);
    // A mastery of -1 stands for no bar, which differs from a bar at 0.
    EXPECT_EQ(Main().weaponRowLook(2).mastery, -1);
    EXPECT_EQ(Main().weaponRowLook(3).text, "");
    EXPECT_EQ(Main().weaponRowLook(4).text, "");
    // Materials: 9999 at most, none below 0, no icon while unknown, ids out of the table nothing.
    SetMaterial(MaterialUnknown, -5, false);
    Materials({{1, MaterialA}, {4, MaterialB}, {3, MaterialUnknown}, {1, 5000}, {1, -3}});
    // The look of a material row carries no text even for known materials, just the icon, the
    // count and the dimming. The count of 12345 stops at 9999 and the -5 is raised to 0.
    Row const materials[] = {{"", false, Icon, 9999}, {"", true, Icon, 2}, {"", true, 0, 0}, {"", false, 0, 0},
                             {"", false, 0, 0}};
    for (int i = 0; i < 5; ++i) {
        expect(row(Main().materialRowLook(i)), materials[i], i);
    }
}

TEST_F(MainLists, QuestDetails)
{
    // The thumbnail party holds one of the three required units.
    SceenMain::QuestDetailsLook deep = Main().questDetails(QuestDeep);
    EXPECT_EQ(deep.start, "開始 95Ｆ");
    EXPECT_EQ(deep.goal, "～　終了 真20Ｆ");
    ASSERT_EQ(deep.required.size(), 3u);
    EXPECT_TRUE(deep.required[0].present);
    EXPECT_FALSE(deep.required[1].present);
    EXPECT_FALSE(deep.required[2].present);
    EXPECT_TRUE(deep.excludedShown);
    ASSERT_EQ(deep.excluded.size(), 1u);
    EXPECT_EQ(deep.conditions, (std::vector<std::string>{"目標階に到達　……　真20Ｆ", "クエストボスを撃破",
                                                          "『古竜の鱗』を入手", "敵を撃破　……　あと30体"}));
    // The three stamps in this test: 301 when the party doesn't meet the rules, as here with two
    // units missing, 300 when it does, and 302 for a cleared quest.
    EXPECT_EQ(deep.stamp, 301);
    // A cleared quest counts every enemy and stamps 302, whatever the party defeated.
    setPartyInt(App().player.parties[ListedParty], partyfields::QuestVictories, 12);
    SceenMain::QuestDetailsLook const cleared = Main().questDetails(QuestCleared);
    // This quest asks for composition 1 and not 0, and still no required units are expected.
    EXPECT_TRUE(cleared.required.empty());
    EXPECT_EQ(cleared.conditions.front(), "目標階に到達　……　130Ｆ");
    EXPECT_EQ(cleared.conditions.back(), "敵を撃破　……　あと30体");
    EXPECT_EQ(cleared.stamp, 302);
    // A party fulfilling the rules counts down, and never below none.
    SceenMain::QuestDetailsLook plain = Main().questDetails(QuestPlain);
    // 30 victories asked for less the 12 of the party leaves 18.
    EXPECT_EQ(plain.conditions, (std::vector<std::string>{"敵を撃破　……　あと18体"}));
    EXPECT_EQ(plain.stamp, 300);
    // 45 is more than the 30 asked for; the remainder must stop at 0 and not read -15.
    setPartyInt(App().player.parties[ListedParty], partyfields::QuestVictories, 45);
    plain = Main().questDetails(QuestPlain);
    EXPECT_EQ(plain.conditions, (std::vector<std::string>{"敵を撃破　……　あと0体"}));
    // The orders menu's list has no thumbnail party: all to defeat, refused.
    Main().thumbnail.party = -1;
    plain = Main().questDetails(QuestPlain);
    EXPECT_EQ(plain.conditions, (std::vector<std::string>{"敵を撃破　……　あと30体"}));
    EXPECT_EQ(plain.stamp, 301);
    deep = Main().questDetails(QuestDeep);
    // Unit 1 counted as present while the listed party was in the thumbnail. With no party there,
    // it is missing too.
    EXPECT_FALSE(deep.required[0].present);
    // Ids out of the table show nothing.
    EXPECT_FALSE(Main().questDetails(-1).shown);
    EXPECT_FALSE(Main().questDetails(1000).shown);
}

TEST_F(MainLists, RecipeAndMaterialDetails)
{
    SetMaterial(MaterialB, 2, true);
    std::vector<SceenMain::RequirementLook> needs = Main().recipeRequirements(Recipe);
    // Four places of the recipe are filled in but one holds -1, so three requirements remain and
    // the material from place 2 comes second.
    ASSERT_EQ(needs.size(), 3u);
    EXPECT_EQ(needs[0].name, "古竜の鱗");
    EXPECT_EQ(needs[0].held, 12345);  // the amounts are not capped
    EXPECT_FALSE(needs[0].dimmed);
    EXPECT_EQ(needs[1].held, 2);
    EXPECT_EQ(needs[1].needed, 3);
    EXPECT_TRUE(needs[1].dimmed);
    // An unknown material hides its name here but keeps its icon, whereas its row in the material
    // list shows no icon.
    EXPECT_EQ(needs[2].name, "？？？？？？？？？");
    EXPECT_EQ(needs[2].icon, Icon);
    // Holding exactly the needed 3 is enough: a requirement is dimmed only while less is held than
    // needed.
    SetMaterial(MaterialB, 3, true);
    EXPECT_FALSE(Main().recipeRequirements(Recipe)[1].dimmed);
    EXPECT_TRUE(Main().recipeRequirements(0).empty());
    EXPECT_TRUE(Main().recipeRequirements(1500).empty());

    std::array<bool, 18> all{};
    all.fill(true);
    EXPECT_EQ(Main().materialAttributes(MaterialA), all);
    // Both materials have attribute 7, which is place 6 when counted from 0. The lower one marks
    // just that place, while the one of higher rank and rarity marks all 18.
    std::array<bool, 18> god{};
    god[6] = true;
    EXPECT_EQ(Main().materialAttributes(MaterialB), god);
    EXPECT_EQ(Main().materialHeading(MaterialA), "ランク4 スーパーレア素材");
    EXPECT_EQ(Main().materialHeading(MaterialB), "ランク2 ノーマル素材");
    EXPECT_EQ(Main().materialHeading(MaterialUnknown), "");
    EXPECT_EQ(Main().materialHeading(5000), "");

    // The hovered recipe's name is masked by its own entry, not the cursor's.
    Cursor(SceenMain::MenuDevelop, 2);
    Items({{1, Recipe}, {3, MaskedRecipe}});
    // Puts the cursor on the masked recipe while the other one is hovered, and the reverse further
    // down, so a name taken from the cursor's entry would fail both checks.
    Value(SceenMain::MenuDevelop, 2) = 1;
    Main().stepUndrawn();
    Main().listEntries[0].hovered = 1;
    EXPECT_EQ(Main().hoveredRecipeName(), "竜鱗の大盾");
    Main().listEntries[0].hovered = 0;
    Main().listEntries[1].hovered = 1;
    Value(SceenMain::MenuDevelop, 2) = 0;
    EXPECT_EQ(Main().hoveredRecipeName(), "？？？？？？？？？");
}

// The pictures: the quest list with the deep quest's details (a reference),
// the equipment, synthesis and development lists and the material list.
TEST_F(MainLists, Pictures)
{
    State().backdropCaptured = 1;
    // Lays out the list for the current cursor first and then sets the flag by hand. The flag
    // stays on through later steps, so it has to be cleared before another row is hovered.
    auto hover = [](int region) {
        Main().stepUndrawn();
        Main().listEntries[static_cast<std::size_t>(region)].hovered = 1;
    };
    Cursor(SceenMain::MenuQuest, 2);
    Quests({{1, QuestDeep}, {3, QuestCleared}, {4, QuestPlain}});
    Value(SceenMain::MenuQuest, 2) = 0;
    hover(0);
    vun2test::PngSpec const quests = Draw();
    Keep(quests, "lists-quests");
    // This is the one picture compared with a stored frame; the others are written out for
    // viewing.
    vun2test::ExpectFrameLike(quests, FrameFolder, "main-quest-list");
    Main().listEntries[0].hovered = 0;
    hover(1);
    Keep(Draw(), "lists-quest-cleared");
    Main().listEntries[1].hovered = 0;

    // Gives one item exactly the experience it needs and the other 10, so the picture has two
    // different mastery bars.
    StoreItem(0, Recipe, App().weapons.masteryExperienceNeeded(Recipe));
    StoreItem(1, Recipe, 10);
    Items({{1, 0}, {4, 1}});
    Cursor(SceenMain::MenuParty, 4, 12);
    Keep(Draw(), "lists-equipment");
    // The same two candidates as before: moving the row from 12 to 11 is what turns the equipment
    // list into the synthesis list.
    Cursor(SceenMain::MenuParty, 4, 11);
    Keep(Draw(), "lists-synthesis");

    StoreItem(3, Recipe, 0);
    SetMaterial(MaterialB, 2, true);
    Items({{1, Recipe}, {3, MaskedRecipe}});
    Cursor(SceenMain::MenuDevelop, 2);
    hover(0);
    Keep(Draw(), "lists-development");
    Main().listEntries[0].hovered = 0;

    Value(SceenMain::MenuOrders, 1) = 2;
    Cursor(SceenMain::MenuOrders, 2);
    std::vector<MenuCandidate> materials = {{1, MaterialA}, {4, MaterialB}, {3, MaterialUnknown}};
    // Adds 39 masked materials to the three named ones, 42 in all, to make a list long enough to
    // scroll.
    for (int m = 1; m < 40; ++m) {
        materials.push_back({3, m});
    }
    Materials(materials);
    // Comes after Materials, which has just set the highest row to 41. The bound is worked out
    // from that row and stored by hand, since SetUp left it at 0.
    Main().listScrollBound = SceenMain::materialScrollBound(Maximum(SceenMain::MenuOrders, 2));
    hover(0);
    vun2test::PngSpec const materialPicture = Draw();
    Keep(materialPicture, "lists-materials");
    EXPECT_GT(drawtest::PixelOf(materialPicture, 775, 200).r, 150);  // the scroll track
}

}  // namespace
