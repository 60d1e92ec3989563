// The main screen's menu lists: the items a member may equip, the recipes the
// guild can develop, the stored items fit for a synthesis and the material
// overview, filled into the application object's candidate tables in the
// order they are shown.
#pragma once

#include <cstddef>
#include <cstdint>

#include "GameApplication.h"
#include "InterfaceBase.h"

// The player record's material stock (GadgetFilePlayer::materials) and its
// recipe-known flags: one byte per weapon record id, in dungeonBytes.
namespace menufields {
constexpr std::size_t MaterialObtained = 4;  // the byte after a material's count
static_assert(UnitWeaponTable::MaterialCount == GadgetFilePlayer::MaterialCount);
static_assert(UnitWeaponTable::WeaponCount == sizeof(GadgetFilePlayer::dungeonBytes));

// Ids outside the material table read as never obtained, none in stock.
std::int32_t materialCount(GadgetFilePlayer const& player, int material);
bool materialObtained(GadgetFilePlayer const& player, int material);
// Writes outside the material table are dropped.
void setMaterialCount(GadgetFilePlayer& player, int material, std::int32_t count);
void markMaterialObtained(GadgetFilePlayer& player, int material);
bool recipeKnown(GadgetFilePlayer const& player, int weapon);
}  // namespace menufields

class InterfaceVunMenu : public InterfaceBase {
public:
    static constexpr int EquipmentListHead = 41;  // the take-off place and the 40 storage entries
    static constexpr int OverviewEntries = 27;    // shown at once, three to a row

    int cursor = 0;
    int pageCount = 0;

    void setup(int screenId, GameApplication* application) override;

    // Whether member m may put the item on: one of the unit's attributes is
    // flagged in the item's kind, or the pair of kind and member is allowed;
    // member 7 is refused weapons (but kind 2) once the story flag at 47 is
    // set; member 59 takes anything.
    bool canEquipItem(int itemId, int member) const;
    // Entry 0 is the first empty storage entry (where the worn item goes on
    // taking it off) when there is one; then the finished storage items that
    // fit slot 0-3 and member m may wear. Ids are storage indexes.
    void listEquippableItems(int& last, int member, int slot);
    // The known recipes of the ranks the deepest floor allows, by rank, then
    // category (0-3, or -1 for each of the four), then id; state 1 when the
    // stock covers them, 4 when one of their materials was ever obtained, else 3.
    void listDevelopRecipes(int& last, int category);
    // The finished storage items by rank, unenhanced before enhanced; weapons
    // of rank 7 stay out. Ids are storage indexes.
    void listStoredItemsByRank(int& last);
    // The defined materials by rank 1-4 and rarity 0-2 into the material
    // table; the cursor to 0 and the rows to scroll.
    void listMaterials(int& last);

    // The highest recipe rank the deepest floor L allows.
    static int recipeRankLimit(int deepestFloor);
};
