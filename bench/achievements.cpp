// The achievements' pass over 1,000 rows, as the world tick runs it each
// frame (goal: under 0.1 ms): every kind, none met yet, so each row is tested
// and nothing is announced; beside it the two recounts alone, which every
// pass ends with, and the pass once everything is unlocked.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "ProgressRules.h"
#include "WorldTables.h"

namespace {

using namespace PlayerProgress;

std::unique_ptr<WorldTables> MakeWorld()
{
    auto world = std::make_unique<WorldTables>();
    world->events.player = &world->player;
    world->events.system = &world->system;
    HistoryTable& history = world->history;
    history.events = &world->events;
    history.writeSystemFile = [](GadgetFileSystem&) { return true; };
    for (int party = 1; party < HistoryTable::PartyCount; ++party) {
        HistoryPartyRecord& record = history.parties[party];
        record.used = 1;
        record.id = party;
        for (int k = 0; k < HistoryPartyRecord::UnitCount; ++k) {
            record.units[k] = (party * 7 + k * 11) % GuildMemberCount;
        }
    }
    for (int id = 0; id < HistoryTable::Count; ++id) {
        HistoryRecord& record = history.records[id];
        record.used = 1;
        record.id = id;
        record.kind = id % 5 + 1;
        record.party = id % 49 + 1;
        record.recallBonus = 1;
        record.title = "記録";
        // Thresholds no record below reaches; kinds 4 and 5 wait for quests.
        record.threshold = record.kind >= 4 ? id % 5 + 1 : 1000000;
    }
    // Half the guild has joined, half the quests but the story ones are cleared.
    for (int member = 1; member < GuildMemberCount; member += 2) {
        std::int32_t const level = member * 3;
        std::int32_t const joined = 1;
        std::memcpy(world->player.members[member] + MemberLevelOffset, &level, 4);
        std::memcpy(world->player.members[member] + MemberInGuildOffset, &joined, 4);
    }
    for (int quest = 100; quest < QuestCount; quest += 2) {
        bytes(world->player)[QuestStatesOffset + 8 * quest + 1] = 1;
    }
    writeInt(world->player, DepartureCountOffset, 500);
    return world;
}

void BM_CheckAchievements(benchmark::State& state)
{
    auto world = MakeWorld();
    for (auto _ : state) {
        checkAchievements(*world);
        benchmark::DoNotOptimize(world->player.gameValues);
    }
    if (!world->events.queue.empty()) {
        state.SkipWithError("a row was met");
    }
}
BENCHMARK(BM_CheckAchievements)->Unit(benchmark::kMicrosecond);

void BM_RecountsAlone(benchmark::State& state)
{
    auto world = MakeWorld();
    for (auto _ : state) {
        recountRecallPower(*world);
        recountExperienceBonus(*world);
        benchmark::DoNotOptimize(world->player.gameValues);
    }
}
BENCHMARK(BM_RecountsAlone)->Unit(benchmark::kMicrosecond);

void BM_CheckAchievementsAllUnlocked(benchmark::State& state)
{
    auto world = MakeWorld();
    std::memset(world->system.achievements, 1, sizeof world->system.achievements);
    for (auto _ : state) {
        checkAchievements(*world);
        benchmark::DoNotOptimize(world->player.gameValues);
    }
}
BENCHMARK(BM_CheckAchievementsAllUnlocked)->Unit(benchmark::kMicrosecond);

}  // namespace
