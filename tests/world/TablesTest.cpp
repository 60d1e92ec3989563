// The table loaders: what each column becomes, what each loader clears, and
// the derived values, on small tables written by the tests.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "FilesSupport.h"
#include "WorldTables.h"

namespace {

// GoogleTest builds a new fixture for each test, so no table or record carries over from one test
// to another. Within a test, a second load works on what the first one left in world_.
class Tables : public filestest::ScratchFolder {
protected:
    // Writing a name again gives the next load new content, which is how reloading is tested.
    void Table(std::string const& name, std::string const& text) { Write("data/event/" + name, text); }

    std::unique_ptr<WorldTables> world_ = std::make_unique<WorldTables>();
};

// The enabled column is compared as text: "01" and "1 " both leave the party disabled, although
// TableRow::flag would accept "01". Disabled parties are still read and counted, so load returns
// 4.
TEST_F(Tables, PartyEnabledOnlyByTheTextOne)
{
    Table("party.txt", "1\t1\t一番隊\t59\t94\t0\t0\t0\t0\t-\t10\t11\t12\r\n"
                       "2\t01\t二番隊\r\n"
                       "3\t1 \t三番隊\r\n"
                       "4\t0\t四番隊\r\n");
    // A stale 1 is planted so that the 0 checked for party 4 can only come from the load.
    world_->parties.records[4].enabled = 1;
    EXPECT_EQ(world_->parties.load(), 4);
    PartyRecord const* p = world_->parties.records;
    EXPECT_EQ(p[1].enabled, 1);
    EXPECT_EQ(p[1].name, "一番隊");
    EXPECT_EQ(p[1].members[0], 59);
    EXPECT_EQ(p[1].members[1], 94);
    EXPECT_EQ(p[1].value10, 10);
    EXPECT_EQ(p[1].value12, 12);
    EXPECT_EQ(p[2].enabled, 0);
    EXPECT_EQ(p[2].name, "二番隊");
    EXPECT_EQ(p[3].enabled, 0);
    EXPECT_EQ(p[4].enabled, 0);
}

TEST_F(Tables, DungeonFloorsDeriveTheirValues)
{
    // Columns 3 to 10 hold the common parties, 11 to 16 the rare ones and 17 the required quest.
    // Id 250 lies outside the floors, so four of the five rows count.
    Table("dungeon.txt", "0\t10\t0\t1\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\r\n"
                         "1\t150\t8953\t0\t0\t7\t0\t9\t0\t0\t0\t0\t0\t5\t0\t0\t0\t37\r\n"
                         "2\t20\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\r\n"
                         "3\t20\t0\t0\t0\t0\t0\t0\t0\t0\t4\t0\t0\t0\t0\t0\t6\r\n"
                         "250\t20\r\n");
    // Floor 7 is not in the table, so its mark has to be cleared by the load itself.
    world_->dungeon.floors[7].used = 1;
    EXPECT_EQ(world_->dungeon.load(&world_->player), 4);
    DungeonFloor const* f = world_->dungeon.floors;
    EXPECT_EQ(f[7].used, 0);
    EXPECT_EQ(f[250].used, 0);
    // The table says 150, and the size is capped at 99.
    EXPECT_EQ(f[1].size, 99);
    EXPECT_EQ(f[1].event, 8953);
    // The row holds 0, 0, 7, 0, 9, 0, 0, 0. An empty slot takes the id of the slot right after it,
    // which fills slots 1 and 3. The copy reaches back one step only: slot 0 stays empty although
    // slot 1 ends up as 7.
    EXPECT_EQ(std::vector<int>(f[1].commonParties, f[1].commonParties + 8), (std::vector<int>{0, 7, 7, 9, 9, 0, 0, 0}));
    // These are the indexes of the last filled slots, not counts. Floor 0 with only its first slot
    // filled gives 0, so a floor with none needs -1.
    EXPECT_EQ(f[1].lastCommon, 4);
    EXPECT_EQ(f[1].lastRare, 2);
    EXPECT_EQ(f[1].requiredQuest, 37);
    EXPECT_EQ(f[0].lastCommon, 0);
    EXPECT_EQ(f[2].lastCommon, -1);
    EXPECT_EQ(f[2].lastRare, -1);
    EXPECT_EQ(f[3].commonParties[6], 4);
    EXPECT_EQ(f[3].commonParties[7], 4);
    EXPECT_EQ(f[3].lastCommon, 7);
    EXPECT_EQ(f[3].rareParties[5], 6);  // rare ids are never copied back
    EXPECT_EQ(f[3].rareParties[4], 0);
}

TEST_F(Tables, StageMapKeepsOnlyDefinedDetails)
{
    Table("stage.txt", "1\t森\r\n");
    Table("stagedetail.txt", "1\t第一章\t森へ\t3\t4\t5\t6\t7\t8\t9\t一<br>二\t11\t12\t13\t14\t15\r\n"
                             "2\t第二章\r\n");
    // A cell keeps its id only if the detail table defines it. Details 1 and 2 exist, so 3, 151,
    // -1 and the number too large for int all become 0. Row 79 is the last one, and row 80 is
    // refused.
    Table("stagemap.txt", "0\t1\t2\t3\t151\t-1\t99999999999\r\n"
                          "79\t2\r\n"
                          "80\t1\r\n");
    // Map row 5 is absent from the table, so this leftover must be gone after the load.
    world_->stages.map[5].cells[0].detail = 2;
    // The count covers all three tables: one stage, two details and two map rows.
    EXPECT_EQ(world_->stages.load(), 5);
    StageDetailRecord const& d = world_->stages.details[1];
    EXPECT_EQ(d.bgm, 6);
    EXPECT_EQ(d.value7, 7);
    EXPECT_EQ(d.value8, 8);
    EXPECT_EQ(d.value11, 11);
    EXPECT_EQ(d.values12to15[3], 15);
    EXPECT_EQ(d.description[1], "二");
    EXPECT_EQ(d.description[2], "-");
    StageMapCell const* row0 = world_->stages.map[0].cells;
    EXPECT_EQ(row0[0].detail, 1);
    EXPECT_EQ(row0[1].detail, 2);
    for (int c = 2; c < 6; ++c) {
        EXPECT_EQ(row0[c].detail, 0) << c;
    }
    EXPECT_EQ(world_->stages.map[79].cells[0].detail, 2);
    EXPECT_EQ(world_->stages.map[5].cells[0].detail, 0);
}

// The two loaders treat a reload differently. Quests are cleared first, so a quest missing from
// the new table is no longer used, while characters are only overwritten row by row and keep those
// the new table does not name.
TEST_F(Tables, QuestsReloadClearedAndCharactersKept)
{
    Table("quest.txt", "0\t序\t1\t2\t0\t一<br>二<br>三<br>四<br>五<br>六\t6\t7\t8\t1\t10\t11\t12\t13\t14\t-\t16\t17\t18\t19\t1\r\n"
                       "5\t依頼\t101\r\n");
    Table("character.txt", "8\tミュウ\r\n");
    world_->quests.load();
    world_->characters.load(&world_->draw, &world_->player);
    // The reference points into the table's own records, so the cooldown set through it below is
    // state that the second load has to wipe.
    QuestRecord& q = world_->quests.records[0];
    EXPECT_EQ(q.used, 1);
    EXPECT_EQ(q.description[4], "五");
    EXPECT_EQ(q.oneTime, 1);
    EXPECT_EQ(q.bossParty, 18);
    EXPECT_EQ(q.value20, 1);
    q.bossCooldown = 40;
    world_->characters.records[8].spriteFrames[3] = 77;

    // Quest 5 and character 8 are left out this time, and their fate is what separates the two
    // loaders.
    Table("quest.txt", "0\t序\r\n");
    Table("character.txt", "9\tクロ\r\n");
    world_->quests.load();
    world_->characters.load(&world_->draw, &world_->player);
    EXPECT_EQ(world_->quests.records[5].used, 0);
    EXPECT_EQ(world_->quests.records[0].bossCooldown, 0);
    EXPECT_EQ(world_->characters.records[8].used, 1);
    EXPECT_EQ(world_->characters.records[8].name, "ミュウ");
    EXPECT_EQ(world_->characters.records[9].used, 1);
}

// Kind and id together address a record, with kinds 1 to 5 and ids 0 to 99. Three of the six rows
// are refused: kind 6, id 100 and the empty id.
TEST_F(Tables, UnitSettingsAreAddressedByKindAndId)
{
    // From column 14 on, each field of the first row holds its own column number, so a wrong value
    // below names the column it was read from.
    Table("unitsetting.txt", "1\t4\t剣士\t一<br>二<br>三\t1\t2\t3\t4\t5\t6\t2\t0\t0\t0\t14\t15\t16\t17\t18\t19\t20\t21\t22\t23\t24\t25\t26\t27\t28\t29\t30\t31\t32\t33\t34\r\n"
                             "2\t0\tマイペース\r\n"
                             "6\t1\t種別外\r\n"
                             "1\t100\t番号外\r\n"
                             "1\t\t番号なし\r\n"
                             "5\t99\t最後\r\n");
    EXPECT_EQ(world_->settings.load(&world_->player), 3);
    UnitSettingRecord const* c = world_->settings.record(1, 4);
    EXPECT_EQ(c->used, 1);
    EXPECT_EQ(c->name, "剣士");
    EXPECT_EQ(c->statMinimum[5], 6);
    EXPECT_EQ(c->rank, 2);
    EXPECT_EQ(c->attackDamage, 15);
    EXPECT_EQ(c->hpBonus, 16);
    EXPECT_EQ(c->spiritDamage, 26);
    EXPECT_EQ(c->mpRegeneration, 25);
    EXPECT_EQ(c->value27, 27);
    EXPECT_EQ(c->reservedUnit, 31);
    EXPECT_EQ(c->unlockValues[2], 34);
    EXPECT_EQ(world_->settings.record(2, 0)->name, "マイペース");
    EXPECT_EQ(world_->settings.record(5, 99)->used, 1);
    // An empty id must not be read as 0, or the row without a number would have filled this
    // record.
    EXPECT_EQ(world_->settings.record(1, 0)->used, 0);
    EXPECT_EQ(world_->settings.record(6, 1), nullptr);
    // Kinds 4, 1, 3, 5, 2 lie in this order.
    EXPECT_EQ(world_->settings.record(1, 4), &world_->settings.tables[1][4]);
    // The first index of tables is a position and not the kind, so kind 2 is found at 4. Going
    // through record() avoids mixing them up.
    EXPECT_EQ(world_->settings.record(2, 0), &world_->settings.tables[4][0]);
}

// A member's class is the kind-1 record named at byte 368 of its record; what
// names no class of the table reads as class 0, the class none.
TEST_F(Tables, MemberClassIsTheKindOneRecordOfTheMembersClassId)
{
    Table("unitsetting.txt", "1\t0\tなし\r\n"
                             "1\t4\t剣士\r\n"
                             "1\t99\t最後\r\n"
                             "2\t4\t作戦\r\n");
    UnitSettingTable& settings = world_->settings;
    // The class none is returned by reference even before any load, so callers always get a
    // record.
    EXPECT_EQ(&settings.memberClass(7), &settings.tables[1][0]);  // not loaded: no player record yet
    // load keeps hold of the player it is given, since memberClass is called later with nothing
    // but a member number.
    ASSERT_EQ(settings.load(&world_->player), 4);

    // The class id is written straight into the player's bytes: for member 7 that is 118816 + 8316
    // + 368 = 127500. Any change to the layout of the player's data has to be matched here. memcpy
    // avoids assuming that an int32 may be accessed at that address.
    auto const setClass = [&](int member, std::int32_t id) {
        std::uint8_t* at = reinterpret_cast<std::uint8_t*>(&world_->player) + 118816 + 1188 * member + 368;
        std::memcpy(at, &id, sizeof id);
    };
    struct Case {
        int member;
        std::int32_t classId;
        UnitSettingRecord const* wanted;
    };
    UnitSettingRecord const* none = settings.record(1, 0);
    // Members 0 and 129 are the ends of the valid range, and ids 99 and 100 lie on either side of
    // the last class. Kind 2 also has an id 4, which must not be picked.
    Case const cases[] = {
        {7, 4, settings.record(1, 4)},  {1, 99, settings.record(1, 99)}, {129, 4, settings.record(1, 4)},
        {0, 4, settings.record(1, 4)},  {7, 0, none},                    {7, 100, none},
        {7, -1, none},                  {7, INT_MIN, none},
    };
    for (Case const& c : cases) {
        // The id changes after the load, and member 7 changes several times, so memberClass has to
        // look it up on each call.
        setClass(c.member, c.classId);
        EXPECT_EQ(&settings.memberClass(c.member), c.wanted) << "member " << c.member << ", class " << c.classId;
    }
    EXPECT_EQ(settings.memberClass(129).name, "剣士");
    EXPECT_EQ(settings.memberClass(7).name, "なし");  // class INT_MIN
    // Member numbers outside 0 to 129 give the class none and must not read the player's bytes.
    EXPECT_EQ(&settings.memberClass(130), none);
    EXPECT_EQ(&settings.memberClass(-1), none);
}

TEST_F(Tables, UnitsAndEnemyPartiesTurnPercentsIntoFactors)
{
    Table("unit_VUN.txt", "7\t7\tシエル\t-\t1\t2\t3\t4\t5\t6\t7\t8\t0\t0\t0\t0\t1.6\t1.7\t1.8\t1.9\t2.0\t2.1\t150\t80\t100\t50\t200\t12.9\r\n");
    Table("unit_VUN_enemyparty.txt", "38\t130\t0\t0\t0\t0\t0\t0\t0\t0\t0\t-50\t150\t100\t0\t0\t0\t0\t0\t9\t10\t11\t群れ\t1\t5\r\n");
    // One unit and one enemy party are counted together.
    EXPECT_EQ(world_->battleUnits.load({}), 2);
    UnitRecord const& u = world_->battleUnits.units[7];
    EXPECT_EQ(u.name, "シエル");
    // The fourth and fifth growth values are swapped against their columns: the table has 1.9 and
    // then 2.0, the record 2.0 and then 1.9.
    EXPECT_EQ(std::vector<double>(u.growth, u.growth + 6), (std::vector<double>{1.6, 1.7, 1.8, 2.0, 1.9, 2.1}));
    // Percents are divided by 100, so 150 becomes 1.5 and 50 becomes 0.5.
    EXPECT_DOUBLE_EQ(u.hpFactor, 1.5);
    EXPECT_DOUBLE_EQ(u.speedFactor, 0.5);
    EXPECT_DOUBLE_EQ(u.experienceFactor, 2.0);
    EXPECT_EQ(u.enemySkill, 12);
    EnemyPartyRecord const& e = world_->battleUnits.enemyParties[38];
    // The four columns read 0, -50, 150 and 100. Zero and negative percents count as unset and
    // give 1.0, so an empty column does not wipe out a party's strength.
    EXPECT_DOUBLE_EQ(e.strength[0], 1.0);
    EXPECT_DOUBLE_EQ(e.strength[1], 1.0);
    EXPECT_DOUBLE_EQ(e.strength[2], 1.5);
    EXPECT_DOUBLE_EQ(e.strength[3], 1.0);
    EXPECT_EQ(e.bgm, 9);
    EXPECT_EQ(e.rallyEvent, 11);
    EXPECT_EQ(e.name, "群れ");
    EXPECT_EQ(e.boss, 1);
    EXPECT_EQ(e.levelBonus, 5);
}

TEST_F(Tables, SkillFormulas)
{
    Table("unitskill.txt", "0\t0\t通常攻撃\t通常攻撃+\t-\t0\t0\t0\t0\t0\t0\t1\t0\t2\t0\t10\t3\r\n"
                           "5\t1\t火球\t大火球\t-\t0\t0\t0\t0\t0\t0\t0\r\n"
                           "6\t1\t氷刃\t-\t-\t0\t0\t0\t0\t0\t0\t3\r\n"
                           "7\t1\t極光\t-\t-\t0\t0\t0\t0\t0\t0\t2147483647\t0\t0\t0\t-2000000000\t2000000000\r\n");
    Table("unitskilleffect.txt", "1\t束縛\t30\t1\t3\r\n20\t範囲外\r\n");
    // Four skills and one effect are counted; effect 20 is out of range.
    EXPECT_EQ(world_->skills.load(), 5);
    UnitSkillTable const& s = world_->skills;
    // Skill 0 at level 0 gives a fifth of the value passed in, 20 / 5 = 4.
    EXPECT_EQ(s.scaledPower(20, 0, 0), 4);
    // Skill 5 has 0 in column 11, which makes the result 0; the minimum of 1 does not apply to it.
    EXPECT_EQ(s.scaledPower(20, 5, 0), 0);
    EXPECT_EQ(s.scaledPower(1, 0, 0), 1);  // below 1 becomes 1
    EXPECT_EQ(s.scaledPower(30, 6, 2), 18);  // (2 x 0.5 + 1) x 6 x 1.5
    // The value runs from 10 at level 0 to 3 at level 8. At level 3 the change is -7 x 3 / 8 =
    // -2.625, cut to -2, which gives 8.
    EXPECT_EQ(s.valueAtLevel(0, 3), 8);
    EXPECT_EQ(s.valueAtLevel(0, 8), 3);
    // Saturated and computed wide, not wrapped.
    EXPECT_EQ(s.scaledPower(INT_MAX, 7, 8), INT_MAX);
    // The two ends of skill 7 lie 4,000,000,000 apart, more than an int holds, so the difference
    // needs a wider type. Halfway, at level 4, it comes to exactly 0.
    EXPECT_EQ(s.valueAtLevel(7, 8), 2000000000);
    EXPECT_EQ(s.valueAtLevel(7, 4), 0);
    // The second name takes over at level 5. An id outside the table gives an empty name.
    EXPECT_EQ(s.skillName(5, 4), "火球");
    EXPECT_EQ(s.skillName(5, 5), "大火球");
    EXPECT_EQ(s.skillName(10000, 0), "");
    EXPECT_EQ(s.effects[1].maximum, 3);
}

}  // namespace
