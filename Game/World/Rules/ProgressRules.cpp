// Memos unlocked by story progress; achievements tested, announced and counted.
#include "ProgressRules.h"

#include <cstdint>
#include <limits>

#include "WorldTables.h"

namespace {

using namespace PlayerProgress;

// Narrows a 64-bit sum to the 32 bits the player record stores; a value out of range stops at the
// limit instead of wrapping to the other sign.
std::int32_t Saturate(std::int64_t value)
{
    if (value > std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value < std::numeric_limits<std::int32_t>::min()) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

// Scans the whole quest table on each call, which is why Conditions keeps the result.
int ClearedQuests(GadgetFilePlayer const& player)
{
    int count = 0;
    for (int quest = 0; quest < QuestCount; ++quest) {
        count += questCleared(player, quest) ? 1 : 0;
    }
    return count;
}

// Every listed unit counts in c, joined or not; only joined ones add levels.
bool PartyReachesLevel(GadgetFilePlayer const& player, HistoryTable const& history, int party, int threshold)
{
    // A condition naming no historic party is never met.
    if (party < 1 || party >= HistoryTable::PartyCount || history.parties[party].used == 0) {
        return false;
    }
    std::int64_t listed = 0;
    std::int64_t levels = 0;
    for (int unit : history.parties[party].units) {
        if (unit == 0) {
            continue;
        }
        // Counted before the membership test, so a unit that has not joined raises the total
        // needed without helping to reach it.
        ++listed;
        if (unit > 0 && unit < GuildMemberCount && guildMemberInt(player, unit, MemberInGuildOffset) == 1) {
            levels += guildMemberInt(player, unit, MemberLevelOffset);
        }
    }
    // Compares the average level without dividing, so nothing is lost to rounding: threshold 50
    // with four listed units needs 200 levels in all, even if just three have joined. The product
    // is taken in 64 bits to avoid overflow.
    return levels >= static_cast<std::int64_t>(threshold) * listed;
}

// Evaluates achievement conditions for a single pass. Build a new one for each pass, because the
// cached quest count is not refreshed.
class Conditions {
public:
    explicit Conditions(WorldTables& world) : world_(world) {}

    bool met(HistoryRecord const& record)
    {
        GadgetFilePlayer const& player = world_.player;
        int const t = record.threshold;
        switch (record.kind) {
        case 1:
            return readInt(player, DepartureCountOffset) >= t;
        case 2:
            // Announcing changes no quest: one count serves the whole pass.
            if (cleared_ < 0) {
                cleared_ = ClearedQuests(player);
            }
            return cleared_ >= t;
        case 3:
            return PartyReachesLevel(player, world_.history, record.party, t);
        case 4: {
            static constexpr int quests[] = {6, 8, 17, 20, 22};
            // The threshold is a position from 1 in the quest list, not an amount: 3 asks for
            // quest 17. The range test must come first, as it guards the index.
            return t >= 1 && t <= 5 && questCleared(player, quests[t - 1]);
        }
        case 5:
            // Here too the threshold selects a case: 1-3 stand for quests 76-78, 4 for a played
            // event and 5 for quest 43.
            if (t >= 1 && t <= 3) {
                return questCleared(player, 75 + t);
            }
            if (t == 4) {
                return world_.events.flag(493) != 0;
            }
            return t == 5 && questCleared(player, 43);
        default:
            return false;
        }
    }

private:
    WorldTables& world_;
    // -1 means not counted yet; 0 is a valid count and could not serve as the mark.
    int cleared_ = -1;
};

}  // namespace

void unlockMemosByProgress(WorldTables& world)
{
    GadgetFilePlayer& player = world.player;
    for (int memo : {99, 48, 62}) {
        // Sets the flag directly instead of going through the tips table, so these three bring no
        // notice.
        memoUnlocked(player, memo) = 1;
    }
    TipsTable& tips = world.tips;
    // Offsets are given from the start of the player record, while gameFlags begins at byte 8:
    // offset 137 reads gameFlags[129].
    auto const byte = [&player](int offset) { return player.gameFlags[offset - 8] != 0; };
    auto const played = [&world](int event) { return world.events.flag(event) != 0; };
    // Nothing here remembers earlier unlocks, so a memo is passed again on every call while its
    // condition holds, and memo 15 can come twice in one call. unlockMemo has to accept repeats.
    auto const unlock = [&tips](std::initializer_list<int> memos) {
        for (int memo : memos) {
            tips.unlockMemo(memo);
        }
    };
    if (byte(137)) {
        unlock({6, 7});
    }
    if (byte(206)) {
        unlock({60});
    }
    if (byte(129)) {
        unlock({15});
    }
    if (played(8979)) {
        unlock({1, 2, 15});
    }
    if (played(8970)) {
        unlock({59});
    }
    if (played(8971)) {
        unlock({38});
    }
    if (played(5566)) {
        unlock({8});
    }
    if (byte(132)) {
        unlock({3, 9, 12, 14});
    }
}

void checkAchievements(WorldTables& world)
{
    HistoryTable& history = world.history;
    Conditions conditions(world);
    bool announced = false;
    for (int id = 0; id < HistoryTable::Count; ++id) {
        // Undefined and already unlocked achievements drop out before their condition is
        // evaluated, so none is announced a second time.
        if (!history.defined(id) || history.unlocked(id) || !conditions.met(history.records[id])) {
            continue;
        }
        history.announceAchievement(id);
        announced = true;
    }
    // Both recounts run even when nothing was announced, since recruited seals also change the
    // recall power. They follow the loop because they read the achievement flags.
    recountRecallPower(world);
    recountExperienceBonus(world);
    if (announced) {
        history.writeSystemFile(world.system);
    }
}

void recountRecallPower(WorldTables& world)
{
    // Rebuilt from the base of 5 each time, so repeated calls do not add up. Bonuses of 3 and 4
    // with one seal costing 2 give 5 + 7 - 2 = 10. Costs above the bonuses make it negative.
    std::int64_t power = 5;
    for (int id = 1; id < HistoryTable::Count; ++id) {
        if (world.system.achievements[id] != 0 && world.history.records[id].used != 0) {
            power += world.history.records[id].recallBonus;
        }
    }
    std::uint8_t const* recruited = bytes(world.player) + RecruitedSealsOffset;
    for (int id = 1; id < UnitSealTable::Count; ++id) {
        if (recruited[id] != 0 && world.seals.records[id].used != 0) {
            power -= world.seals.records[id].recallCost;
        }
    }
    writeInt(world.player, RecallPowerOffset, Saturate(power));
}

void recountExperienceBonus(WorldTables& world)
{
    int unlocked = 0;
    for (int id = 1; id < HistoryTable::Count; ++id) {
        unlocked += world.system.achievements[id] != 0 ? 1 : 0;
    }
    // Three unlocked achievements store 6. The value is replaced, not increased, so calling again
    // is harmless.
    writeInt(world.player, ExperienceBonusOffset, 2 * unlocked);
}
