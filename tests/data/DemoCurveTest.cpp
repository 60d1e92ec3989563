// The way down as the demo data set lays it out, band by band: a quest to
// take there, enemies that grow stronger than the band before, recipes of the
// rank that opens there whose materials the floors so far give, sweets for the
// shop and skills of their own for every class line. Past floor 100 the
// development list would take ranks 6 and 7, but blueprints are decoded only
// up to rank 5, so the data holds no recipe above it and no band opens one.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <set>
#include <string>

#include "DemoWorld.h"
#include "DrawContext.h"
#include "GuildMember.h"
#include "InterfaceBaseDamage.h"
#include "InterfaceBasePlayer.h"

namespace {

// Floors of a band, and the highest recipe rank the development list admits
// once the deepest floor reached lies in it, of the ranks a blueprint gives.
struct Band {
    int first;
    int last;
    int recipeRank;
};

constexpr Band Bands[] = {
    {1, 20, 1},     {21, 40, 2},    {41, 60, 3},    {61, 80, 4},    {81, 100, 5},   {101, 120, 5},
    {121, 140, 5},  {141, 160, 5},  {161, 180, 5},  {181, 200, 5},  {201, 249, 5},
};

// The first floor whose finds draw from the list of material rank 1, 2, 3.
constexpr int RankListFloor[] = {1, 41, 81};

constexpr int Never = INT_MAX;

class DemoCurve : public DemoWorld {
protected:
    void SetUp() override
    {
        DemoWorld::SetUp();
        // Units of the parties that join at the start or through a story event a floor plays.
        InterfaceBasePlayer rules(*w_);
        for (DungeonFloor const& floor : w_->dungeon.floors) {
            if (floor.event > 0 && floor.event < EventTable::SlotCount) {
                w_->player.eventDone[floor.event] = 1;
            }
        }
        for (int p = 1; p < PartyTable::Count; ++p) {
            if (p == 1 || rules.recruitCondition(p)) {
                for (int unit : w_->parties.records[p].members) {
                    if (unit > 0 && unit < GuildMemberCount) {
                        members_.insert(unit);
                    }
                }
            }
        }
        std::fill(std::begin(w_->player.eventDone), std::end(w_->player.eventDone), 0);
        ASSERT_FALSE(members_.empty());
    }

    bool MemberHasAttribute(int attribute) const
    {
        return std::any_of(members_.begin(), members_.end(), [&](int unit) {
            int const* a = w_->battleUnits.units[unit].attributes;
            return std::find(a, a + 4, attribute) != a + 4;
        });
    }

    // The shallowest floor on which a party can find the material.
    int DropFloor(int id) const
    {
        if (id <= 0 || id >= UnitWeaponTable::MaterialCount || !w_->weapons.materials[id].used) {
            return Never;
        }
        WeaponMaterialRecord const& m = w_->weapons.materials[id];
        int floor = Never;
        if (m.quest != 0) {
            QuestRecord const& q = w_->quests.records[m.quest];
            // Only a party on that quest finds it, and it sets out on the start floor.
            return q.used ? q.startFloor : Never;
        }
        if (id <= 3) {
            floor = RankListFloor[id - 1];  // the rare lists always hold materials 1-3
        }
        if (m.rarity < 2 && m.rank >= 1 && m.rank <= 3 && MemberHasAttribute(m.attribute)) {
            floor = std::min(floor, RankListFloor[m.rank - 1]);
        }
        return floor;
    }

    int RecipeDropFloor(UnitWeaponRecord const& r) const
    {
        int floor = 1;
        for (int i = 0; i < 7; ++i) {
            if (r.materials[i] > 0) {
                floor = std::max(floor, DropFloor(r.materials[i]));
            }
        }
        return floor;
    }

    // Lowest and highest level of the enemy parties the band's floors field.
    std::pair<int, int> EnemyLevels(Band const& b) const
    {
        int low = INT_MAX;
        int high = INT_MIN;
        for (int f = b.first; f <= b.last; ++f) {
            DungeonFloor const& floor = w_->dungeon.floors[f];
            std::set<int> ids(std::begin(floor.commonParties), std::end(floor.commonParties));
            ids.insert(std::begin(floor.rareParties), std::end(floor.rareParties));
            ids.erase(0);
            EXPECT_FALSE(ids.empty()) << "floor " << f << " fields no enemies";
            for (int id : ids) {
                EnemyPartyRecord const& party = w_->battleUnits.enemyParties[id];
                EXPECT_TRUE(party.used && std::any_of(std::begin(party.units), std::end(party.units),
                                                      [](int u) { return u != 0; }))
                    << "floor " << f << " enemy party " << id;
                int const level = compressDisplayValue(f) + party.levelBonus;
                low = std::min(low, level);
                high = std::max(high, level);
            }
        }
        return {low, high};
    }

    std::set<int> members_;
};

TEST_F(DemoCurve, EveryBandHasAQuestStrongerEnemiesAndTheRecipesItOpens)
{
    std::pair<int, int> previousLevels{0, 0};
    int previousRank = 0;
    for (Band const& b : Bands) {
        SCOPED_TRACE("floors " + std::to_string(b.first) + "-" + std::to_string(b.last));
        // A quest that sets out in the band and is offered by the time a party
        // reaches it: the quests it waits for set out no deeper.
        auto before = [&](int pre, QuestRecord const& q) {
            return pre == 0 || (w_->quests.records[pre].used && w_->quests.records[pre].startFloor <= q.startFloor);
        };
        bool quest = false;
        for (QuestRecord const& q : w_->quests.records) {
            quest = quest || (q.used && q.startFloor >= b.first && q.startFloor <= b.last && q.goalFloor >= q.startFloor &&
                              q.goalFloor <= DungeonTable::FloorCount - 1 && q.requiredDepth <= q.startFloor &&
                              before(q.prerequisites[0], q) && before(q.prerequisites[1], q));
        }
        EXPECT_TRUE(quest) << "no quest sets out here";

        std::pair<int, int> const levels = EnemyLevels(b);
        EXPECT_GT(levels.first, previousLevels.first);
        EXPECT_GT(levels.second, previousLevels.second);
        previousLevels = levels;

        // Every rank the band opens has a recipe whose materials the floors down to here give.
        for (int rank = previousRank + 1; rank <= b.recipeRank; ++rank) {
            bool recipe = false;
            for (UnitWeaponRecord const& r : w_->weapons.weapons) {
                recipe = recipe || (r.used && r.rank == rank && w_->weapons.kinds[r.kind].used &&
                                    RecipeDropFloor(r) <= b.last);
            }
            EXPECT_TRUE(recipe) << "rank " << rank;
        }
        previousRank = b.recipeRank;
    }
    EXPECT_EQ(previousRank, 5);
    for (UnitWeaponRecord const& r : w_->weapons.weapons) {
        EXPECT_TRUE(!r.used || r.rank <= previousRank) << r.name << " of rank " << r.rank;
    }
}

// The way to the last quest's goal for the party that joins last and
// strongest, 氷の花 (party 21, told on floor 75 at 1.75 times the floor's
// level): its members at the level they join with, their points spent as a
// player spends them (in turn on HP, the stronger of might and wits, and
// charm), without gear, against every enemy party the floors from 95 to 230
// field, bosses aside. Its plain blows fell each party in a few rounds, and
// a round of the enemies' blows takes a small share of its HP: a party turns
// home below 70% of its HP, and the last quest asks five victories on floor
// 220. Members grow by too little a level to win there otherwise: their
// levels stand still deep down. The curve is printed for data-src/NOTES.md.
TEST_F(DemoCurve, TheLastPartyToJoinOutmatchesTheFloorsToTheLastGoal)
{
    constexpr int Party = 21;
    constexpr int JoinFloor = 75;
    int const level = static_cast<int>(compressDisplayValue(JoinFloor) * 1.75 + 1);
    InterfaceBasePlayer rules(*w_);
    long long hp = 0;
    long long blows = 0;
    for (int m : w_->parties.records[Party].members) {
        if (m <= 0 || m >= GuildMemberCount) {
            continue;
        }
        GuildMember g(w_->player.members[m]);
        rules.setupMemberFromUnit(true, m);
        g.set(GuildMember::Level, level);
        rules.setupMemberFromUnit(false, m);
        double const* growth = w_->battleUnits.units[m].growth;
        int const fighting = growth[2] >= growth[3] ? 2 : 3;
        int const stats[] = {0, fighting, 5};
        for (int left = g.get(GuildMember::PointsLeft); left > 0; --left) {
            int const stat = *std::min_element(std::begin(stats), std::end(stats),
                                               [&](int a, int b) { return g.statPoints(a) < g.statPoints(b); });
            g.setStatPoints(stat, g.statPoints(stat) + 1);
        }
        rules.setupMemberFromUnit(false, m);
        hp += g.stat(0);
        blows += g.stat(fighting);
    }
    ASSERT_GT(hp, 0);
    ASSERT_GT(blows, 0);
    std::printf("party %d at level %d: HP %lld, blows %lld a round\n", Party, level, hp, blows);
    for (int f : {95, 100, 120, 150, 180, 200, 230}) {
        SCOPED_TRACE("floor " + std::to_string(f));
        DungeonFloor const& floor = w_->dungeon.floors[f];
        std::set<int> ids(std::begin(floor.commonParties), std::end(floor.commonParties));
        ids.insert(std::begin(floor.rareParties), std::end(floor.rareParties));
        ids.erase(0);
        double rounds = 0;
        double share = 0;
        for (int id : ids) {
            EnemyPartyRecord const& party = w_->battleUnits.enemyParties[id];
            if (party.boss != 0) {
                continue;
            }
            int const enemyLevel = compressDisplayValue(f) + party.levelBonus;
            long long enemyHp = 0;
            double enemyBlows = 0;
            w_->battleUnits.resetBattle();
            for (int i = 0; i < 9; ++i) {
                int const slot = party.units[i] == 0 ? -1
                                                     : w_->battleUnits.spawnUnit(
                                                           party.units[i], GadgetBattleUnitBattleObjectUnit::EnemySide,
                                                           enemyLevel, party.strength[i]);
                if (slot >= 0) {
                    GadgetBattleUnitBattleObjectUnit const& u = w_->battleUnits.fieldUnits[slot];
                    enemyHp += u.maximumHp;
                    // An enemy's blow is its attack value at its level, by its share, at least a quarter.
                    enemyBlows += InterfaceBaseDamage::enemyAttackValue(enemyLevel) * std::max(u.attackFactor, 0.25);
                }
            }
            rounds = std::max(rounds, static_cast<double>(enemyHp) / static_cast<double>(blows));
            share = std::max(share, enemyBlows / static_cast<double>(hp));
        }
        std::printf("floor %d: the hardest party falls in %.1f rounds, a round takes %.0f%% of the HP\n", f, rounds,
                    share * 100);
        EXPECT_LE(rounds, 4.0);
        EXPECT_LE(share, 0.12);
    }
    w_->battleUnits.resetBattle();
}

// The guild's first parties have quests from the base: no depth and no quest before them.
TEST_F(DemoCurve, QuestsWaitForNoDepthAtTheStart)
{
    int found = 0;
    for (QuestRecord const& q : w_->quests.records) {
        found += q.used && q.requiredDepth == 0 && q.prerequisites[0] == 0 && q.prerequisites[1] == 0 &&
                 q.startFloor >= 1 && q.startFloor <= 20;
    }
    EXPECT_GE(found, 2);
}

// The shop draws every record of the sweets table, each worth its price.
TEST_F(DemoCurve, TheShopHasEverySweets)
{
    for (int id = 1; id < UnitSweetsTable::Count; ++id) {
        UnitSweetsRecord const& s = w_->sweets.records[id];
        ASSERT_EQ(s.used, 1) << "sweets " << id;
        EXPECT_FALSE(s.name.empty()) << id;
        EXPECT_TRUE(s.icon >= 0 && s.icon < ImageTable::IconCount) << id;
        EXPECT_TRUE(s.restoreShare > 0 && s.restoreShare <= 100) << id;
        EXPECT_GT(s.motivation, 0) << id;
        EXPECT_TRUE(s.requiredQuest == 0 || w_->quests.records[s.requiredQuest].used) << id;
    }
}

// Each line of five classes has skills of its own that its classes may learn.
TEST_F(DemoCurve, EveryClassLineHasSkillsToLearn)
{
    std::set<int> lines;
    for (int c = 0; c < UnitSettingTable::Count; ++c) {
        if (w_->settings.record(1, c)->used) {
            lines.insert(c / 5);
        }
    }
    EXPECT_GE(lines.size(), 10u);
    for (int line : lines) {
        int own = 0;
        std::set<int> served;
        for (UnitSkillRecord const& s : w_->skills.skills) {
            if (!s.used || s.id == 0 || s.kind == 10 || s.id == 849 || s.id == 864 ||
                (s.requiredAttribute != 0 && !MemberHasAttribute(s.requiredAttribute))) {
                continue;
            }
            bool mine = false;
            for (int c : s.classes) {
                UnitSettingRecord const& cls = *w_->settings.record(1, c);
                if (c != 0 && c / 5 == line && cls.used && s.minimumRank <= cls.rank) {
                    mine = true;
                    served.insert(c);
                }
            }
            own += mine;
        }
        EXPECT_GE(own, 3) << "class line " << line;
        for (int c = line * 5; c < line * 5 + 5; ++c) {
            EXPECT_TRUE(!w_->settings.record(1, c)->used || served.count(c) == 1) << "class " << c;
        }
    }
}

// Item and material pictures come from the icon sheets, ids 0-449.
TEST_F(DemoCurve, ItemsAndMaterialsShowIcons)
{
    for (int id = 0; id < UnitWeaponTable::WeaponCount; ++id) {
        UnitWeaponRecord const& r = w_->weapons.weapons[id];
        if (r.used) {
            EXPECT_TRUE(r.ability >= 0 && r.ability < ImageTable::IconCount) << "item " << id;
            EXPECT_TRUE(r.masteredAbility >= 0 && r.masteredAbility < ImageTable::IconCount) << "item " << id;
        }
    }
    for (int id = 1; id < UnitWeaponTable::MaterialCount; ++id) {
        WeaponMaterialRecord const& m = w_->weapons.materials[id];
        if (m.used) {
            EXPECT_TRUE(m.findCode >= 0 && m.findCode < ImageTable::IconCount) << "material " << id;
        }
    }
}

}  // namespace
