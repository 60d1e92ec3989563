// The menu lists' builders.
#include "InterfaceVunMenu.h"

#include <cstring>

#include "GuildMember.h"

namespace menufields {

// The count fills the first four bytes of a material's entry and is copied out with memcpy, since
// the entry is a plain byte array with no promised alignment for a 32-bit read.
std::int32_t materialCount(GadgetFilePlayer const& player, int material)
{
    if (material < 0 || material >= GadgetFilePlayer::MaterialCount) {
        return 0;
    }
    std::int32_t count;
    std::memcpy(&count, player.materials[material], sizeof count);
    return count;
}

// Writes the four count bytes and leaves the obtained byte behind them alone. A stock that falls
// to 0 therefore still reads as obtained, and a first gain needs markMaterialObtained as well.
void setMaterialCount(GadgetFilePlayer& player, int material, std::int32_t count)
{
    if (material >= 0 && material < GadgetFilePlayer::MaterialCount) {
        std::memcpy(player.materials[material], &count, sizeof count);
    }
}

void markMaterialObtained(GadgetFilePlayer& player, int material)
{
    if (material >= 0 && material < GadgetFilePlayer::MaterialCount) {
        player.materials[material][MaterialObtained] = 1;
    }
}

bool materialObtained(GadgetFilePlayer const& player, int material)
{
    return material >= 0 && material < GadgetFilePlayer::MaterialCount &&
           player.materials[material][MaterialObtained] != 0;
}

bool recipeKnown(GadgetFilePlayer const& player, int weapon)
{
    return weapon >= 0 && weapon < UnitWeaponTable::WeaponCount && player.dungeonBytes[weapon] != 0;
}

}  // namespace menufields

namespace {

// Appends (state, id) pairs to a table and stops at its end.
class CandidateWriter {
public:
    CandidateWriter(MenuCandidate* table, int size) : table_(table), size_(size) {}
    void append(int state, int id)
    {
        // Pairs beyond the table's end are dropped, so count() stays within size and last() names
        // an entry really written.
        if (next_ < size_) {
            table_[next_++] = MenuCandidate{state, id};
        }
    }
    int count() const { return next_; }
    // Index of the last pair written, -1 for an empty list; the builders hand this to their caller
    // as the end of the list.
    int last() const { return next_ - 1; }

private:
    MenuCandidate* table_;
    int size_;
    int next_ = 0;
};

// Item ids a save holds outside the weapon table are no item.
bool holdsItem(StoredItem const& entry)
{
    return entry.item.itemId > 0 && entry.item.itemId < UnitWeaponTable::WeaponCount;
}

// An item still in development occupies its storage entry but is kept out of the lists until no
// time is left.
bool finished(StoredItem const& entry) { return entry.developmentLeft() <= 0; }

}  // namespace

void InterfaceVunMenu::setup(int screenId, GameApplication* application)
{
    InterfaceBase::setup(screenId, application);
    cursor = 0;
    pageCount = 0;
}

bool InterfaceVunMenu::canEquipItem(int itemId, int member) const
{
    // Tested before the range check and before the item is looked up, so no later rule can refuse
    // member 59.
    if (member == 59) {
        return true;
    }
    if (member < 0 || member >= GuildMemberCount) {
        return false;
    }
    UnitWeaponTable const& weapons = app_->weapons;
    UnitWeaponRecord const& item = weapons.item(itemId);
    WeaponKindRecord const& kind = weapons.kindOf(item);
    UnitRecord const& unit = app_->battleUnits.units[member];
    bool allowed = false;
    for (int const v : unit.attributes) {
        // Attributes count from 1 while the kind's flags count from 0: attribute 5 looks at flag
        // 4. Values outside 1-18 match nothing and would index past the flags.
        if (v >= 1 && v <= 18 && kind.attributes[v - 1] != 0) {
            allowed = true;
        }
    }
    int const k = item.kind;
    // Fixed pairs of kind and member that pass without a matching attribute; they can only add
    // permission.
    allowed = allowed || (k == 10 && member == 53) || (k == 7 && member == 54) ||
              (k == 11 && (member == 25 || member == 46)) || (k == 28 && (member == 94 || member == 83 || member == 7));
    // The story flag that opens member 59's skills also takes weapons from member 7.
    bool const storyFlag = app_->player.gameFlags[playerfields::MemberSkillRule - 8] != 0;
    // Comes last so that it overrides both the attributes and the pairs above. places[0] marks a
    // kind worn in slot 0, so kinds for the other slots stay open to member 7.
    if (member == 7 && kind.places[0] != 0 && k != 2 && storyFlag) {
        allowed = false;
    }
    return allowed;
}

void InterfaceVunMenu::listEquippableItems(int& last, int member, int slot)
{
    MenuCandidate* table = app_->candidates;
    // Only the ids of the first 41 entries are cleared; states and later entries keep what another
    // list left there. Readers have to stop at last.
    for (int i = 0; i < EquipmentListHead; ++i) {
        table[i].id = -1;
    }
    CandidateWriter list(table, GameApplication::CandidateCount);
    for (int i = 0; i < playerfields::StorageCount; ++i) {
        // Tests for exactly 0 instead of using holdsItem: an entry with an id outside the weapon
        // table is neither an item nor free to receive one.
        if (playerfields::storedItem(app_->player, i).item.itemId == 0) {
            list.append(1, i);
            break;
        }
    }
    // With a slot outside 0-3 the list holds at most the take-off entry, and places is not
    // indexed.
    if (slot >= 0 && slot < 4) {
        UnitWeaponTable const& weapons = app_->weapons;
        for (int i = 0; i < playerfields::StorageCount; ++i) {
            StoredItem const entry = playerfields::storedItem(app_->player, i);
            if (!holdsItem(entry) || !finished(entry)) {
                continue;
            }
            if (weapons.kindOf(weapons.item(entry.item.itemId)).places[slot] != 0 &&
                canEquipItem(entry.item.itemId, member)) {
                list.append(1, i);
            }
        }
    }
    last = list.last();
}

// Floors 1-20 give 1, 21-40 give 2, and so on up to 5 for 81-100. From floor 101 the limit jumps
// to 7, so ranks 6 and 7 open together.
int InterfaceVunMenu::recipeRankLimit(int deepestFloor)
{
    if (deepestFloor > 100) {
        return 7;
    }
    return deepestFloor <= 20 ? 1 : deepestFloor <= 40 ? 2 : deepestFloor <= 60 ? 3 : deepestFloor <= 80 ? 4 : 5;
}

// Goes through the whole weapon table once per rank and category, which yields the display order
// without sorting. With category -1, a recipe whose kind fits two places is listed twice, once
// under each.
void InterfaceVunMenu::listDevelopRecipes(int& last, int category)
{
    MenuCandidate* table = app_->candidates;
    for (int i = 0; i < GameApplication::CandidateCount; ++i) {
        table[i] = MenuCandidate{3, -1};
    }
    CandidateWriter list(table, GameApplication::CandidateCount);
    // The table is already cleared here, so an unknown category leaves an empty list with last at
    // -1.
    if (category < -1 || category > 3) {
        last = -1;
        return;
    }
    GadgetFilePlayer const& player = app_->player;
    UnitWeaponTable const& weapons = app_->weapons;
    int const limit = recipeRankLimit(app_->player.deepestFloor());
    for (int tier = 0; tier <= 9; ++tier) {
        for (int j = 0; j < 4; ++j) {
            if (category != -1 && j != category) {
                continue;
            }
            for (int k = 0; k < UnitWeaponTable::WeaponCount; ++k) {
                UnitWeaponRecord const& recipe = weapons.weapons[k];
                // Rank must equal the current tier, lie above 0 and stay within the floor's limit,
                // so tier 0 adds nothing.
                if (recipe.used == 0 || recipe.rank <= 0 || recipe.rank > limit || recipe.rank != tier ||
                    !menufields::recipeKnown(player, k) || weapons.kindOf(recipe).places[j] == 0) {
                    continue;
                }
                // Starts true and is only ever lowered, so a recipe with no materials counts as
                // covered and gets state 1.
                bool covered = true;
                bool anyObtained = false;
                for (int i = 0; i < 7; ++i) {
                    int const material = recipe.materials[i];
                    if (material == 0) {
                        continue;
                    }
                    // One short material is enough to fail: needing 3 and 2 with 5 and 1 in stock
                    // gives false. anyObtained works the other way and needs a single material
                    // ever obtained.
                    covered = covered && menufields::materialCount(player, material) >= recipe.counts[i];
                    anyObtained = anyObtained || menufields::materialObtained(player, material);
                }
                list.append(covered ? 1 : anyObtained ? 4 : 3, k);
            }
        }
    }
    last = list.last();
}

void InterfaceVunMenu::listStoredItemsByRank(int& last)
{
    MenuCandidate* table = app_->candidates;
    for (int i = 0; i < EquipmentListHead; ++i) {
        table[i] = MenuCandidate{1, -1};
    }
    CandidateWriter list(table, GameApplication::CandidateCount);
    UnitWeaponTable const& weapons = app_->weapons;
    // Rank is the outer loop and enhancement the inner one, so an enhanced item of rank 2 still
    // comes before a plain one of rank 3. Within a pass the storage order is kept.
    for (int rank = 0; rank <= 9; ++rank) {
        for (int pass = 0; pass <= 1; ++pass) {
            for (int i = 0; i < playerfields::StorageCount; ++i) {
                StoredItem const entry = playerfields::storedItem(app_->player, i);
                if (!holdsItem(entry) || !finished(entry)) {
                    continue;
                }
                UnitWeaponRecord const& item = weapons.item(entry.item.itemId);
                bool const enhanced = entry.item.enhancement > 0;
                // Pass 0 takes enhancement 0 or below, pass 1 anything above, so an item enters
                // the list in one pass only.
                if (item.rank != rank || enhanced != (pass == 1)) {
                    continue;
                }
                if (item.rank == 7 && weapons.kindOf(item).places[0] != 0) {
                    continue;
                }
                list.append(1, i);
            }
        }
    }
    last = list.last();
}

// Fills materialList, not the candidates table the other builders share, so a recipe or item list
// survives a call.
void InterfaceVunMenu::listMaterials(int& last)
{
    MenuCandidate* table = app_->materialList;
    for (int i = 0; i < GameApplication::MaterialListCount; ++i) {
        table[i].id = -1;
    }
    CandidateWriter list(table, GameApplication::MaterialListCount);
    GadgetFilePlayer const& player = app_->player;
    UnitWeaponTable const& weapons = app_->weapons;
    for (int rank = 1; rank <= 4; ++rank) {
        for (int rarity = 0; rarity <= 2; ++rarity) {
            for (int g = 0; g < UnitWeaponTable::MaterialCount; ++g) {
                WeaponMaterialRecord const& material = weapons.materials[g];
                if (material.used == 0 || material.rank != rank || material.rarity != rarity) {
                    continue;
                }
                // The obtained flag is tested first: 3 for a material never obtained, whatever its
                // count says, 1 for one in stock, 4 for one obtained earlier but used up.
                int const state = !menufields::materialObtained(player, g) ? 3
                                  : menufields::materialCount(player, g) >= 1 ? 1
                                                                              : 4;
                list.append(state, g);
            }
        }
    }
    last = list.last();
    cursor = 0;
    // 33 entries give (33 - 27) / 3 + 1 = 3; 12 entries give -5 + 1 = -4, which the next line
    // raises to 0.
    int const rows = (list.count() - OverviewEntries) / 3 + 1;
    pageCount = rows < 0 ? 0 : rows;
}
