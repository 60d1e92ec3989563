// The menu lists' builders on weapon, unit and material records set up by
// hand: who may equip what, and each list's order, states and bounds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <vector>

#include "GuildMember.h"
#include "InterfaceVunMenu.h"

// Found by the test library's printer beside the type.
static void PrintTo(MenuCandidate const& c, std::ostream* out) { *out << "(" << c.state << ", " << c.id << ")"; }

namespace {

// The helpers fill the record tables of one application object in place. A test then calls a
// builder on the menu, which is bound to that object, and reads the result from the application's
// candidates or materialList.
class MenuLists : public ::testing::Test {
protected:
    void SetUp() override { menu.setup(4, &a); }

    // A defined kind fitting the places given (weapon, body, auxiliary A, B).
    WeaponKindRecord& Kind(int id, std::vector<int> places, std::vector<int> attributes = {})
    {
        WeaponKindRecord& k = a.weapons.kinds[id];
        k.used = 1;
        for (int p : places) {
            k.places[p] = 1;
        }
        // Attributes are named from 1 up, as in the unit records, while the array starts at 0:
        // attribute 3 sets attributes[2].
        for (int v : attributes) {
            k.attributes[v - 1] = 1;
        }
        return k;
    }
    UnitWeaponRecord& Weapon(int id, int kind, int rank)
    {
        UnitWeaponRecord& w = a.weapons.weapons[id];
        w.used = 1;
        w.kind = kind;
        w.rank = rank;
        return w;
    }
    // A value of "left" other than 0 means the item is still under development, and the lists
    // leave such items out. The defaults give a finished, unenhanced item.
    void Store(int i, int item, int enhancement = 0, int left = 0)
    {
        StoredItem entry{};
        entry.item.itemId = item;
        entry.item.enhancement = enhancement;
        entry.item.value = left;
        playerfields::setStoredItem(a.player, i, entry);
    }
    void Know(int recipe) { a.player.dungeonBytes[recipe] = 1; }
    void Stock(int material, std::int32_t count, bool obtained)
    {
        // The count occupies the first four bytes of a byte row, hence the memcpy. The obtained
        // mark is a byte of its own, so a test can set a count without the mark, or the mark with
        // a count of 0.
        std::memcpy(a.player.materials[material], &count, sizeof count);
        a.player.materials[material][menufields::MaterialObtained] = obtained ? 1 : 0;
    }
    WeaponMaterialRecord& Material(int id, int rank, int rarity)
    {
        WeaponMaterialRecord& m = a.weapons.materials[id];
        m.used = 1;
        m.rank = rank;
        m.rarity = rarity;
        return m;
    }
    // "last" is the index of the final entry, not a count, so one is added to reach the end. The
    // tests preset it to 99, which makes a builder that fails to write it show up.
    std::vector<MenuCandidate> Listed(MenuCandidate const* table, int last)
    {
        return std::vector<MenuCandidate>(table, table + last + 1);
    }

    // The order of these members matters: the reference binds to *app_, so app_ has to be built
    // first. Members are destroyed in reverse, so the menu goes before the application it points
    // to.
    std::unique_ptr<GameApplication, GameApplication::Free> app_ = GameApplication::create();
    GameApplication& a = *app_;
    InterfaceVunMenu menu;
};

TEST_F(MenuLists, SetupBindsTheApplicationAndClearsCursorAndPages)
{
    menu.cursor = 5;
    menu.pageCount = 3;
    menu.setup(9, &a);
    EXPECT_EQ(menu.screenId(), 9);
    EXPECT_EQ(menu.application(), &a);
    EXPECT_EQ(menu.cursor, 0);
    EXPECT_EQ(menu.pageCount, 0);
}

TEST_F(MenuLists, WhoMayEquipWhat)
{
    Kind(1, {1}, {3});       // body armour for attribute 3
    Kind(2, {0}, {5});       // the weapon kind member 7 keeps
    Kind(3, {0}, {5});       // a weapon for attribute 5
    Kind(7, {2});
    Kind(10, {0});
    Kind(11, {3});
    Kind(28, {0});
    // Each kind gets one weapon with the id 100 + kind, so a case needs to name only the kind.
    // Kinds 7, 10, 11 and 28 carry no attributes, so their positive answers come from rules on the
    // kind and member number, not from a matching attribute.
    int const kinds[] = {1, 2, 3, 7, 10, 11, 28};
    for (int k : kinds) {
        Weapon(100 + k, k, 1);
    }
    a.battleUnits.units[20].attributes[2] = 3;  // any of the four places
    a.battleUnits.units[21].attributes[0] = 4;  // column 7 + 4: not kind 1's
    a.battleUnits.units[22].attributes[0] = 19;  // outside 1-18
    a.battleUnits.units[23].attributes[1] = -1;
    a.battleUnits.units[7].attributes[0] = 5;
    // Without the story flag member 7 may take kinds 28 and 3; with it, both are refused and kind
    // 2 is still allowed. Member 59 takes kind 28 even with the flag set. Members -1, 130 and
    // 100000 must be refused, although kind 1 is defined.
    struct {
        int kind;
        int member;
        bool storyFlag;
        bool allowed;
    } const cases[] = {
        {1, 20, false, true},   {1, 21, false, false}, {1, 22, false, false}, {1, 23, false, false},
        {10, 53, false, true},  {10, 54, false, false}, {7, 54, false, true},  {7, 53, false, false},
        {11, 25, false, true},  {11, 46, false, true},  {11, 47, false, false}, {28, 94, false, true},
        {28, 83, false, true},  {28, 7, false, true},   {28, 7, true, false},  {3, 7, false, true},
        {3, 7, true, false},    {2, 7, true, true},     {1, 59, false, true},  {28, 59, true, true},
        {1, -1, false, false},  {1, 130, false, false}, {1, 100000, false, false},
    };
    for (auto const& c : cases) {
        // The cases share one player record, so the flag is written both ways each time; otherwise
        // a set flag would leak into the next case. The constant counts from 8 places before
        // gameFlags, hence the subtraction.
        a.player.gameFlags[playerfields::MemberSkillRule - 8] = c.storyFlag ? 1 : 0;
        EXPECT_EQ(menu.canEquipItem(100 + c.kind, c.member), c.allowed)
            << "kind " << c.kind << " member " << c.member << " flag " << c.storyFlag;
    }
    // Member 59 takes even what is not in the tables; ids outside them are no kind.
    EXPECT_TRUE(menu.canEquipItem(99999, 59));
    EXPECT_FALSE(menu.canEquipItem(-4, 20));
}

TEST_F(MenuLists, TheEquipmentListStartsWithTheTakeOffPlace)
{
    Kind(1, {0, 2}, {3});
    Kind(2, {1}, {3});
    Kind(3, {0});
    Weapon(10, 1, 1);
    Weapon(11, 2, 1);
    Weapon(12, 3, 1);
    a.battleUnits.units[20].attributes[0] = 3;
    // The fill {9, 77} matches nothing the builder writes, so the checks below can tell three
    // things apart: an entry written, an entry whose id alone was cleared, and an entry left
    // untouched.
    for (int i = 0; i < GameApplication::CandidateCount; ++i) {
        a.candidates[i] = MenuCandidate{9, 77};
    }
    Store(0, 10);
    Store(2, 10, 0, 5);   // under development
    Store(3, 11);         // not for the weapon place
    Store(4, 12);         // not for member 20
    Store(6, 10, 3);
    Store(7, 99999);      // an id from a damaged save
    Store(8, -3);
    // Filling the rest with unfinished items leaves places 1 and 5 as the only empty ones. The
    // first of them heads the list as the take-off place; the second is not listed.
    for (int i = 9; i < playerfields::StorageCount; ++i) {
        Store(i, 10, 0, 1);
    }
    int last = 99;
    menu.listEquippableItems(last, 20, 0);
    // The ids are storage places, not item ids. Places 0 and 6 both hold a finished weapon 10, and
    // the enhancement of 3 in place 6 makes no difference.
    EXPECT_EQ(Listed(a.candidates, last), (std::vector<MenuCandidate>{{1, 1}, {1, 0}, {1, 6}}));
    // The rest of the head loses its ids and keeps its states; beyond it nothing is touched.
    for (int i = last + 1; i < InterfaceVunMenu::EquipmentListHead; ++i) {
        EXPECT_EQ(a.candidates[i], (MenuCandidate{9, -1})) << i;
    }
    EXPECT_EQ(a.candidates[InterfaceVunMenu::EquipmentListHead], (MenuCandidate{9, 77}));

    // Kind 1 fits places 0 and 2, so the list repeats here. Place 1 brings in only the body item
    // stored at 3, and place 4, which no kind here fits, leaves the take-off entry alone.
    menu.listEquippableItems(last, 20, 2);
    EXPECT_EQ(Listed(a.candidates, last), (std::vector<MenuCandidate>{{1, 1}, {1, 0}, {1, 6}}));
    menu.listEquippableItems(last, 20, 1);
    EXPECT_EQ(Listed(a.candidates, last), (std::vector<MenuCandidate>{{1, 1}, {1, 3}}));
    menu.listEquippableItems(last, 20, 4);
    EXPECT_EQ(Listed(a.candidates, last), (std::vector<MenuCandidate>{{1, 1}}));
}

TEST_F(MenuLists, AFullStorageHasNoTakeOffPlace)
{
    Kind(1, {0}, {3});
    Weapon(10, 1, 1);
    a.battleUnits.units[20].attributes[0] = 3;
    // Weapon 900 is not defined, so it fills a storage place without being listed. With no empty
    // place the list begins directly with the fitting item, and when nothing fits either, "last"
    // becomes -1 and the first id is cleared.
    for (int i = 0; i < playerfields::StorageCount; ++i) {
        Store(i, i == 5 ? 10 : 900);
    }
    int last = 99;
    menu.listEquippableItems(last, 20, 0);
    EXPECT_EQ(Listed(a.candidates, last), (std::vector<MenuCandidate>{{1, 5}}));
    for (int i = 0; i < playerfields::StorageCount; ++i) {
        Store(i, 900);
    }
    menu.listEquippableItems(last, 20, 0);
    EXPECT_EQ(last, -1);
    EXPECT_EQ(a.candidates[0].id, -1);
}

TEST_F(MenuLists, TheDeepestFloorLimitsTheRecipeRank)
{
    // Each 20 floors add one rank: 21 to 40 gives 2 and 81 to 100 gives 5. From 101 on the limit
    // is 7, with no step at 6. Floor 0 and negative floors give 1.
    struct {
        int floor;
        int limit;
    } const cases[] = {{-5, 1}, {0, 1},  {20, 1}, {21, 2},  {40, 2},  {41, 3},         {60, 3},
                       {61, 4}, {80, 4}, {81, 5}, {100, 5}, {101, 7}, {1000000000, 7}};
    for (auto const& c : cases) {
        EXPECT_EQ(InterfaceVunMenu::recipeRankLimit(c.floor), c.limit) << c.floor;
    }
    Kind(1, {0});
    // The id is 10 + rank, so the ids listed show the ranks. Floor 0 lets only 11 through and
    // floor 101 lets 11 to 17 through; ranks 0 and 8 stay out at both floors.
    for (int rank = 0; rank <= 8; ++rank) {
        Weapon(10 + rank, 1, rank);
        Know(10 + rank);
    }
    int last = 99;
    a.player.deepestFloor() = 0;
    menu.listDevelopRecipes(last, -1);
    EXPECT_EQ(Listed(a.candidates, last), (std::vector<MenuCandidate>{{1, 11}}));
    a.player.deepestFloor() = 101;
    menu.listDevelopRecipes(last, 0);
    EXPECT_EQ(Listed(a.candidates, last),
              (std::vector<MenuCandidate>{{1, 11}, {1, 12}, {1, 13}, {1, 14}, {1, 15}, {1, 16}, {1, 17}}));
}

TEST_F(MenuLists, RecipesByRankThenCategoryThenId)
{
    Kind(1, {0});
    Kind(2, {1});
    Kind(3, {0, 1});
    Weapon(5, 1, 2);
    Weapon(3, 2, 1);
    Weapon(9, 3, 1);
    Weapon(4, 1, 1);
    Weapon(6, 1, 1);  // not known
    Weapon(8, 1, 0);  // rank 0
    a.weapons.weapons[7].rank = 1;  // not defined
    a.weapons.weapons[7].kind = 1;
    // Recipes 7 and 8 are known, so their absence below is due to the missing definition and to
    // rank 0. Recipe 6 is the reverse: fully defined but not known.
    for (int k : {3, 4, 5, 7, 8, 9}) {
        Know(k);
    }
    a.player.deepestFloor() = 30;
    // Floor 30 allows ranks 1 and 2. For category -1, rank 1 gives 4 and 9 in category 0, then 3
    // and 9 in category 1, and rank 2 adds 5. Categories that match no recipe give an empty list.
    struct {
        int category;
        std::vector<MenuCandidate> listed;
    } const cases[] = {
        {-1, {{1, 4}, {1, 9}, {1, 3}, {1, 9}, {1, 5}}},  // a recipe once per category it has
        {0, {{1, 4}, {1, 9}, {1, 5}}},
        {1, {{1, 3}, {1, 9}}},
        {2, {}},
        {4, {}},
        {-2, {}},
    };
    for (auto const& c : cases) {
        int last = 99;
        menu.listDevelopRecipes(last, c.category);
        EXPECT_EQ(Listed(a.candidates, last), c.listed) << c.category;
        // The whole rest of the table is reset, state included, whereas the equipment list clears
        // ids only and only within its head.
        for (int i = last + 1; i < GameApplication::CandidateCount; ++i) {
            ASSERT_EQ(a.candidates[i], (MenuCandidate{3, -1})) << c.category << " " << i;
        }
    }
}

TEST_F(MenuLists, ARecipeShowsWhetherItsMaterialsAreAtHand)
{
    Kind(1, {0});
    UnitWeaponRecord& recipe = Weapon(20, 1, 1);
    recipe.materials[0] = 10;
    recipe.counts[0] = 3;
    recipe.materials[4] = 11;
    recipe.counts[4] = 1;
    Know(20);
    UnitWeaponRecord& odd = Weapon(21, 1, 1);  // a material outside the table
    odd.materials[2] = 400;
    odd.counts[2] = 2;
    Know(21);
    Weapon(22, 1, 1);  // needs nothing
    Know(22);
    // State 1 means that both counts suffice, whatever the marks say. Otherwise one obtained mark
    // among the needed materials is enough for 4, and with none the state is 3. So 2 of the 3
    // needed gives 4, and 3 and 1 without marks still gives 1.
    struct {
        int count10;
        bool obtained10;
        int count11;
        bool obtained11;
        int state;
    } const cases[] = {
        {0, false, 0, false, 3}, {3, true, 1, true, 1}, {5, true, 2, true, 1}, {2, true, 1, true, 4},
        {3, true, 0, false, 4},  {0, false, 0, true, 4}, {3, false, 1, false, 1},
    };
    for (auto const& c : cases) {
        Stock(10, c.count10, c.obtained10);
        Stock(11, c.count11, c.obtained11);
        int last = 99;
        menu.listDevelopRecipes(last, -1);
        EXPECT_EQ(Listed(a.candidates, last), (std::vector<MenuCandidate>{{c.state, 20}, {3, 21}, {1, 22}}))
            << c.count10 << " " << c.obtained10 << " " << c.count11 << " " << c.obtained11;
    }
}

TEST_F(MenuLists, TheRecipeListStopsAtTheTableEnd)
{
    Kind(1, {0, 1, 2, 3});
    // Each weapon falls into all four categories, so the full list would be four times the weapon
    // count. Category 0 takes entries 0 to 1499 and category 1 starts at 1500. The builder has to
    // stop at the last candidate, and the marker in materialList must survive.
    for (int k = 0; k < UnitWeaponTable::WeaponCount; ++k) {
        Weapon(k, 1, 1);
        Know(k);
    }
    a.materialList[0] = MenuCandidate{8, 8};
    int last = 99;
    menu.listDevelopRecipes(last, -1);
    EXPECT_EQ(last, GameApplication::CandidateCount - 1);
    EXPECT_EQ(a.candidates[1499], (MenuCandidate{1, 1499}));
    EXPECT_EQ(a.candidates[1500], (MenuCandidate{1, 0}));  // category 1 starts again
    EXPECT_EQ(a.materialList[0], (MenuCandidate{8, 8}));
}

TEST_F(MenuLists, StoredItemsByRankUnenhancedFirst)
{
    Kind(1, {0});  // a weapon kind
    Kind(2, {1});
    Weapon(30, 2, 2);
    Weapon(31, 2, 3);
    Weapon(32, 2, 0);
    Weapon(33, 1, 7);
    Weapon(34, 2, 7);
    Weapon(35, 2, 1);
    Weapon(36, 1, 2);
    // The ids listed are storage places again. Rank 0 gives 3; rank 2 gives 2 and 7 unenhanced,
    // then 0 and 9 enhanced; rank 3 gives 1 and rank 7 the armour in 5. Rank 7 excludes weapons
    // only, since the rank-2 weapon in 7 is listed.
    Store(0, 30, 1);
    Store(1, 31);
    Store(2, 30);
    Store(3, 32);
    Store(4, 33);        // a rank-7 weapon stays out
    Store(5, 34);
    Store(6, 35, 0, 9);  // under development
    Store(7, 36, -2);    // counts as unenhanced, listed once
    Store(8, 99999);     // an id from a damaged save
    Store(9, 30, 4);
    for (int i = 0; i < GameApplication::CandidateCount; ++i) {
        a.candidates[i] = MenuCandidate{9, 77};
    }
    int last = 99;
    menu.listStoredItemsByRank(last);
    EXPECT_EQ(Listed(a.candidates, last),
              (std::vector<MenuCandidate>{{1, 3}, {1, 2}, {1, 7}, {1, 0}, {1, 9}, {1, 1}, {1, 5}}));
    // Unused entries of the head get state 1 along with the id -1, unlike the equipment list,
    // which keeps their old states.
    for (int i = last + 1; i < InterfaceVunMenu::EquipmentListHead; ++i) {
        EXPECT_EQ(a.candidates[i], (MenuCandidate{1, -1})) << i;
    }
    EXPECT_EQ(a.candidates[InterfaceVunMenu::EquipmentListHead], (MenuCandidate{9, 77}));
}

TEST_F(MenuLists, MaterialsByRankThenRarityWithTheirStates)
{
    Material(5, 2, 0);
    Material(3, 1, 1);
    Material(8, 1, 0);
    Material(4, 1, 0);
    Material(9, 5, 0);  // no rank of the list
    Material(10, 1, 3);
    a.weapons.materials[2].rank = 1;  // not defined
    // Here the obtained mark comes before the count. Material 4 has the mark and a stock, so its
    // state is 1; 8 has the mark but none left, so 4; 3 has five but no mark, so 3. A recipe would
    // accept those five.
    Stock(4, 2, true);
    Stock(8, 0, true);
    Stock(3, 5, false);
    for (int i = 0; i < GameApplication::MaterialListCount; ++i) {
        a.materialList[i] = MenuCandidate{9, 77};
    }
    menu.cursor = 4;
    int last = 99;
    menu.listMaterials(last);
    // Rank 1 gives 4 and 8 at rarity 0, then 3 at rarity 1, and rank 2 gives 5. Material 9 is left
    // out for its rank 5 and material 10 for its rarity 3.
    EXPECT_EQ(Listed(a.materialList, last), (std::vector<MenuCandidate>{{1, 4}, {4, 8}, {3, 3}, {3, 5}}));
    EXPECT_EQ(a.materialList[last + 1], (MenuCandidate{9, -1}));
    EXPECT_EQ(menu.cursor, 0);
}

TEST_F(MenuLists, TheOverviewScrollsByRowsOfThree)
{
    // Up to 24 materials need no scrolling. Beyond that the expected value is the whole number of
    // threes in the excess, but at least 1: 25 gives 1, 28 gives 4 / 3 = 1, 30 gives 2 and 299
    // gives 275 / 3 = 91.
    struct {
        int materials;
        int pages;
    } const cases[] = {{0, 0}, {24, 0}, {25, 1}, {26, 1}, {27, 1}, {28, 1}, {30, 2}, {299, 91}};
    for (auto const& c : cases) {
        for (int g = 0; g < UnitWeaponTable::MaterialCount; ++g) {
            a.weapons.materials[g].used = 0;
        }
        // Ranks cycle through 1 to 4 and rarities through 0 to 2, all of which the list shows, so
        // "last" must be the number of materials less one, and -1 for none.
        for (int g = 1; g <= c.materials; ++g) {
            Material(g, 1 + g % 4, g % 3);
        }
        int last = 99;
        menu.listMaterials(last);
        EXPECT_EQ(last, c.materials - 1);
        EXPECT_EQ(menu.pageCount, c.pages) << c.materials;
    }
}

}  // namespace
