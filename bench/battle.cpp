// The battle's simulation on a fresh application object: six members
// against nine enemies, every attack of pattern 3.
//  - a shown battle's frame (goal: under 0.5 ms), hurried as a click does
//    (no wait between actions), the view's part of the frame (the opening
//    and the entry slide) taken as over; a battle ended is begun anew;
//  - a whole instant battle, its set-up to its end (goal: under 0.5 ms).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "GameApplication.h"
#include "GuildMember.h"
#include "InterfaceBasePlayer.h"
#include "InterfaceVunBattle.h"
#include "LinkedTables.h"

namespace {

constexpr int Party = 3;
constexpr int EnemyParty = 81;

struct Fixture {
    std::unique_ptr<GameApplication, GameApplication::Free> owner = GameApplication::create();
    GameApplication& app = *owner;
    InterfaceVunBattle battle;
    std::unique_ptr<GadgetFilePlayer> saved;

    Fixture()
    {
        LinkTables(app);
        battle.setup(SceenIdMain, &app);
        app.skills.skills[0].used = 1;
        app.skills.skills[0].pattern = 3;
        app.skills.skills[0].attackCount = 1;
        for (int m = 1; m <= 6; ++m) {
            Unit(m, 1.0, 1.0);
            InterfaceBasePlayer(app).setupMemberFromUnit(true, m);
            GuildMember(app.player.members[m]).setCurrent(0, 400);
            app.player.parties[Party].members[m - 1] = m;
        }
        EnemyPartyRecord& enemies = app.battleUnits.enemyParties[EnemyParty];
        enemies.used = 1;
        for (int i = 0; i < 9; ++i) {
            enemies.units[i] = 200 + i;
            enemies.strength[i] = 1.0;
            Unit(200 + i, 1.0, 0.3);
        }
        app.player.parties[Party].floor = 1;
        setPartyInt(app.player.parties[Party], partyfields::Encounter, EnemyParty);
        saved = std::make_unique<GadgetFilePlayer>(app.player);
    }

    void Unit(int id, double hp, double attack)
    {
        UnitRecord& r = app.battleUnits.units[id];
        r.used = 1;
        r.name = "unit" + std::to_string(id);
        r.character = id;
        r.hpFactor = hp;
        r.attackFactor = attack;
        r.speedFactor = 1.0;
    }

    // A new battle on the record as set up: no experience, losses or
    // counters carried from the last one.
    void Start(bool instant)
    {
        app.player = *saved;
        battle.party = Party;
        battle.instant = instant ? 1 : 0;
    }
};

void BM_ShownBattleFrame(benchmark::State& state)
{
    Fixture f;
    long battles = 0;
    for (auto _ : state) {
        if (f.battle.shown == 0) {
            state.PauseTiming();
            f.Start(false);
            f.battle.beginBattle();
            f.battle.openingCounter = 0;
            f.battle.entrySlideCounter = 0;
            f.battle.beginRound();
            ++battles;
            state.ResumeTiming();
        }
        if (f.battle.phase == InterfaceVunBattle::PhaseTurnBegun) {
            f.battle.beginTurn();
        }
        f.battle.waitCounter = 0;
        f.battle.stepAnimated();
    }
    state.counters["battles"] = static_cast<double>(battles);
}
BENCHMARK(BM_ShownBattleFrame)->Unit(benchmark::kMicrosecond);

void BM_InstantBattle(benchmark::State& state)
{
    Fixture f;
    long turns = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.Start(true);
        state.ResumeTiming();
        f.battle.startBattle();
        f.battle.runInstantBattle(Party);
        turns += f.battle.turnNumber / 2;
    }
    state.counters["turns"] = benchmark::Counter(static_cast<double>(turns), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_InstantBattle)->Unit(benchmark::kMicrosecond);

}  // namespace
