// The item-slot formulas against worked values, on a small weapon table.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "FilesSupport.h"
#include "WeaponTables.h"

namespace {

// Writes two small tables into a scratch folder and loads them into a new table object for each
// test. The expected numbers rest on these rows: an item row names its kind in the second column
// and its rank in the eighth, so changing a row shifts values in several tests.
class WeaponFormulas : public filestest::ScratchFolder {
protected:
    void SetUp() override
    {
        ScratchFolder::SetUp();
        std::string const weaponFlags = "\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0";
        Write("data/event/unitweapon_kb.txt",
              "1\t剣\t-\t100\t90\t10\t3\t1" + weaponFlags + "\t1\t0\t0\t0\r\n"
              "13\t鎧\t-\t100\t100\t0\t0\t0" + weaponFlags + "\t0\t1\t0\t0\r\n"
              "16\t盾\t-\t100\t100\t0\t0\t0" + weaponFlags + "\t0\t1\t0\t0\r\n"
              "22\t首飾り\t-\t100\t100\t0\t0\t0" + weaponFlags + "\t0\t0\t1\t0\r\n"
              "23\t護符\t-\t100\t100\t0\t0\t0" + weaponFlags + "\t0\t0\t1\t0\r\n");
        Write("data/event/unitweapon.txt",
              "10\t1\t木の剣\t100\t100\t100\t100\t0\t100\t200\r\n"
              "11\t1\t神の剣\t100\t100\t100\t100\t7\t100\t200\r\n"
              "12\t13\t神の鎧\t100\t100\t100\t100\t7\r\n"
              "13\t1\t鋼の剣\t100\t100\t100\t100\t3\r\n"
              "14\t1\t謎の剣\t100\t100\t100\t100\t8\r\n"
              "15\t22\t真の首飾り\t100\t100\t100\t100\t6\r\n"
              "16\t23\t木の護符\t100\t100\t100\t100\t0\r\n"
              "17\t16\t鉄の盾\t100\t100\t100\t100\t2\r\n"
              "18\t1\t果ての剣\t100\t100\t100\t100\t200\r\n");
        // Five kind rows plus nine item rows. A fatal failure here makes the framework skip the
        // test body, so no formula runs on a half-read table.
        ASSERT_EQ(table_->load(nullptr), 14);
    }

    static ItemSlot Slot(int item, int experience = 0, int enhancement = 0)
    {
        // Zeroes the remaining fields first, so a test states just what it varies.
        ItemSlot slot{};
        slot.itemId = item;
        slot.experience = experience;
        slot.enhancement = enhancement;
        std::strcpy(slot.ownName, "-");
        return slot;
    }

    std::unique_ptr<UnitWeaponTable> table_ = std::make_unique<UnitWeaponTable>();
};

TEST_F(WeaponFormulas, MasteryNeedsTheFourthPowerOfTheRank)
{
    UnitWeaponTable const& t = *table_;
    EXPECT_EQ(t.masteryExperienceNeeded(10), 100);
    // 100 times the fourth power of rank plus one: rank 6 gives 100 * 7^4 = 240100 and rank 7
    // gives 100 * 8^4 = 409600. Item 11 also has rank 7 but needs five times that, 2048000.
    EXPECT_EQ(t.masteryExperienceNeeded(15), 240100);
    EXPECT_EQ(t.masteryExperienceNeeded(12), 409600);
    EXPECT_EQ(t.masteryExperienceNeeded(11), 2048000);
    EXPECT_EQ(t.masteryExperienceNeeded(18), INT_MAX);  // saturates instead of wrapping
    EXPECT_EQ(t.masteryExperienceNeeded(19), 0);        // undefined item
    EXPECT_EQ(t.masteryExperienceNeeded(-5), 0);
    // 2048000 / 9.5 is 215578.9, and the fraction is dropped.
    EXPECT_EQ(t.synthesisExperience(Slot(11)), 215578);  // needed / 9.5
    EXPECT_EQ(t.synthesisExperience(Slot(10, 7)), 59);
    EXPECT_DOUBLE_EQ(t.masteryRatio(Slot(10, 50)), 0.5);
    // The ratio is held between 0 and 1, so experience above the 100 needed, or below zero, cannot
    // push a bonus out of its range.
    EXPECT_DOUBLE_EQ(t.masteryRatio(Slot(10, 500)), 1.0);
    EXPECT_DOUBLE_EQ(t.masteryRatio(Slot(10, -5)), 0.0);
}

TEST_F(WeaponFormulas, SlotValues)
{
    UnitWeaponTable const& t = *table_;
    EXPECT_EQ(t.basePower(Slot(10, 50)), 20);
    EXPECT_EQ(t.basePower(Slot(10, 100)), 45);
    EXPECT_EQ(t.basePower(Slot(10, 50, 1)), 40);
    EXPECT_EQ(t.damageDealtBonus(Slot(10, 50)), 20);
    EXPECT_EQ(t.damagePercent(Slot(10, 50), 0), 75);
    EXPECT_EQ(t.damagePercent(Slot(10, 100), 0), 82);
    // An empty slot answers differently by the second argument, and accuracy mirrors damage: 100
    // and 0 here, 0 and 100 there.
    EXPECT_EQ(t.damagePercent(Slot(0), 1), 100);
    EXPECT_EQ(t.damagePercent(Slot(0), 0), 0);
    EXPECT_EQ(t.accuracyPercent(Slot(0), 0), 100);
    EXPECT_EQ(t.accuracyPercent(Slot(0), 1), 0);
    // Comes from the kind's row, as do the critical 10 and speed 3 below, so items of one kind
    // share them.
    EXPECT_EQ(t.accuracyPercent(Slot(10), 1), 90);
    EXPECT_EQ(t.damageTakenBonus(Slot(17)), 15);
    EXPECT_EQ(t.damageTakenBonus(Slot(10)), 0);
    EXPECT_EQ(t.damageTakenBonus(Slot(12)), 34);
    EXPECT_EQ(t.grazePercent(Slot(17)), 10);
    EXPECT_EQ(t.hpBonus(Slot(15)), 97);
    EXPECT_EQ(t.hpBonus(Slot(15, 240100)), 142);
    EXPECT_EQ(t.mpBonus(Slot(16)), 5);
    EXPECT_EQ(t.criticalPercent(Slot(10)), 10);
    EXPECT_EQ(t.speedBonus(Slot(10)), 3);
    EXPECT_EQ(t.slotAbility(Slot(10, 100), 1), 200);
    EXPECT_EQ(t.slotAbility(Slot(10, 100), 0), 100);
    // One point short of the 100 needed, index 1 still answers 100; the 200 appears at full
    // mastery.
    EXPECT_EQ(t.slotAbility(Slot(10, 99), 1), 100);
}

TEST_F(WeaponFormulas, NamesAndRankLetters)
{
    UnitWeaponTable const& t = *table_;
    // Enhancement changes the text itself: the plain rank uses a full-width letter, the enhanced
    // one a half-width letter and a plus.
    EXPECT_STREQ(t.rankLetter(Slot(13, 0, 1)), "C+");
    EXPECT_STREQ(t.rankLetter(Slot(13)), "Ｃ");
    EXPECT_STREQ(t.rankLetter(Slot(15)), "Ex");
    // Rank 8 has no letter, and the result is an empty string, not null.
    EXPECT_STREQ(t.rankLetter(Slot(14)), "");
    EXPECT_STREQ(t.rankLetter(Slot(0)), "");
    ItemSlot named = Slot(10);
    EXPECT_EQ(t.slotName(named), "木の剣");
    // The flag decides which name is used; the text in ownName alone does not.
    named.ownNameFlag = 1;
    std::strcpy(named.ownName, "星の剣");
    EXPECT_EQ(t.slotName(named), "星の剣");
}

}  // namespace
