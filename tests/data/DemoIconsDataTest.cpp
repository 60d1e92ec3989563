// The demo data set's icon ids as the game reads them from data.dat: every
// item shows its kind's symbol in its tier's colour, and no icon id serves
// two kinds of thing (an item kind, the materials, the skills, the sweets or
// an icon the game's code draws itself), so that no skill shows a map tile
// and no axe a flame.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "DemoWorld.h"
#include "IconLayout.h"

namespace {

using DemoIcons = DemoWorld;
using iconlayout::IconCount;

TEST_F(DemoIcons, EveryItemTakesItsKindsBlock)
{
    int items = 0;
    for (int id = 0; id < UnitWeaponTable::WeaponCount; ++id) {
        UnitWeaponRecord const& item = w_->weapons.weapons[id];
        if (item.used == 0) {
            continue;
        }
        ++items;
        ASSERT_GE(item.kind, 1) << "item " << id;
        ASSERT_LE(item.kind, iconlayout::KindCount) << "item " << id;
        EXPECT_EQ(iconlayout::KindOfIcon(item.ability), item.kind) << "item " << id << " icon " << item.ability;
        EXPECT_EQ(item.ability, iconlayout::PlainIcon(item.kind, id)) << "item " << id;
        EXPECT_EQ(item.masteredAbility, iconlayout::MasteredIcon(item.kind)) << "item " << id;
    }
    EXPECT_GT(items, 200);
}

TEST_F(DemoIcons, NoIconServesTwoKindsOfThing)
{
    std::map<int, std::set<std::string>> owners;
    auto use = [&](int icon, std::string const& owner) {
        EXPECT_GT(icon, 0) << owner;
        EXPECT_LT(icon, IconCount) << owner;
        owners[icon].insert(owner);
    };
    for (iconlayout::Range const& r : iconlayout::Fixed) {
        for (int icon = r.first; icon <= r.last; ++icon) {
            owners[icon].insert("the game's own icon");
        }
    }
    for (int id = 0; id < UnitWeaponTable::WeaponCount; ++id) {
        UnitWeaponRecord const& item = w_->weapons.weapons[id];
        if (item.used != 0) {
            std::string const kind = "item kind " + std::to_string(item.kind);
            use(item.ability, kind);
            use(item.masteredAbility, kind);
        }
    }
    for (int id = 0; id < UnitWeaponTable::MaterialCount; ++id) {
        if (w_->weapons.materials[id].used != 0) {
            use(w_->weapons.materials[id].findCode, "materials");
            EXPECT_TRUE(iconlayout::Materials.holds(w_->weapons.materials[id].findCode)) << "material " << id;
        }
    }
    for (int id = 0; id < UnitSkillTable::SkillCount; ++id) {
        if (w_->skills.skills[id].used != 0) {
            use(w_->skills.skills[id].icon, "skills");
            EXPECT_TRUE(iconlayout::Skills.holds(w_->skills.skills[id].icon)) << "skill " << id;
        }
    }
    for (int id = 0; id < UnitSweetsTable::Count; ++id) {
        if (w_->sweets.records[id].used != 0) {
            use(w_->sweets.records[id].icon, "sweets");
            EXPECT_TRUE(iconlayout::Sweets.holds(w_->sweets.records[id].icon)) << "sweets " << id;
        }
    }
    for (auto const& [icon, who] : owners) {
        if (who.size() > 1) {
            std::string names;
            for (std::string const& name : who) {
                names += " [" + name + "]";
            }
            ADD_FAILURE() << "icon " << icon << " serves" << names;
        }
    }
}

// A material's icon shows that material (the generator draws it by the
// material's name), so no two materials share one.
TEST_F(DemoIcons, EveryMaterialHasAnIconOfItsOwn)
{
    std::map<int, std::string> holders;
    for (WeaponMaterialRecord const& m : w_->weapons.materials) {
        if (m.used != 0) {
            auto const [at, fresh] = holders.emplace(m.findCode, m.name);
            EXPECT_TRUE(fresh) << "icon " << m.findCode << ": " << at->second << " and " << m.name;
        }
    }
    EXPECT_GT(holders.size(), 40u);
}

}  // namespace
