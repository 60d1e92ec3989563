// A fresh application object with a battle set up on it, and the pieces
// battle tests build their sides from: members from their units, parties,
// enemy parties, skills.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "GameApplication.h"
#include "GameRandom.h"
#include "GuildMember.h"
#include "InterfaceBasePlayer.h"
#include "InterfaceVunBattle.h"
#include "LinkedTables.h"

class BattleFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        LinkTables(app);
        battle.setup(SceenIdMain, &app);
    }
    void TearDown() override { setGameRandomLog(nullptr); }

    GuildMember Member(int m) { return GuildMember(app.player.members[m]); }
    // Party p with members at the given places.
    void Party(int p, std::vector<std::pair<int, int>> const& placesAndMembers)
    {
        for (auto [place, m] : placesAndMembers) {
            app.player.parties[p].members[place] = m;
        }
        battle.party = p;
    }
    UnitRecord& Unit(int id)
    {
        UnitRecord& r = app.battleUnits.units[id];
        r.used = 1;
        r.name = "unit" + std::to_string(id);
        r.character = id;
        r.hpFactor = 1.0;
        r.attackFactor = 1.0;
        return r;
    }
    // Member m set up from its unit, at the given HP; without a weapon it
    // stands in the front row.
    void Fighter(int m, int hp)
    {
        Unit(m);
        InterfaceBasePlayer(app).setupMemberFromUnit(true, m);
        Member(m).setCurrent(0, hp);
    }
    EnemyPartyRecord& Enemies(int id, std::vector<int> const& unitIds)
    {
        EnemyPartyRecord& e = app.battleUnits.enemyParties[id];
        e.used = 1;
        for (std::size_t i = 0; i < unitIds.size(); ++i) {
            e.units[i] = unitIds[i];
            e.strength[i] = 1.0;
            if (unitIds[i] != 0) {
                Unit(unitIds[i]);
            }
        }
        return e;
    }
    // Member m alone in party p, meeting the enemy party of the given units.
    EnemyPartyRecord& OneAgainst(int p, int m, int enemyParty, std::vector<int> const& unitIds)
    {
        Fighter(m, 50);
        Party(p, {{0, m}});
        setPartyInt(app.player.parties[p], partyfields::Encounter, enemyParty);
        return Enemies(enemyParty, unitIds);
    }
    void StartInstant()
    {
        battle.instant = 1;
        battle.startBattle();
    }
    GadgetBattleUnitBattleObjectUnit& FieldUnit(int side, int cell)
    {
        return *app.battleUnits.fieldUnit(
            battle.sides[static_cast<std::size_t>(side)].formation[static_cast<std::size_t>(cell % 3 * 3 + cell / 3)]);
    }
    void Skill(int id, int type)
    {
        app.skills.skills[id].used = 1;
        app.skills.skills[id].type = type;
    }

    std::unique_ptr<GameApplication, GameApplication::Free> app_ = GameApplication::create();
    GameApplication& app = *app_;
    InterfaceVunBattle battle;
};
