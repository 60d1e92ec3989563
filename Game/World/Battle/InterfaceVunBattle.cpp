// The battle controller: a battle's start with both sides on their
// formations, the battle music, the player's order changes, and the rules of
// a turn built so far (outcome, speed, targets, bonuses, the rally).
#include "InterfaceVunBattle.h"

#include <algorithm>
#include <climits>

#include "BattleField.h"
#include "GameApplication.h"
#include "GameRandom.h"
#include "GuildMember.h"
#include "InterfaceBasePlayer.h"
#include "WorldMath.h"

namespace {

using namespace battlefields;

constexpr int ActionSlots = 6;  // 0 attack, 1 unused, 2-5 skill places 1-4
constexpr int PortraitSlide = 10;
constexpr int BattleLog = 2;
constexpr int CardWidth = 72;
constexpr int CardHeight = 96;
constexpr int FirstModifier = 20;  // unit values 20-119 are the party effects' modifiers
constexpr int RallyingParty = 38;  // its enemies double when they rally

// Player-record values by offset.
constexpr std::size_t UnitsDown = 1128;

// C++ keeps the sign of a remainder, so the count is added before the second one: with six places,
// -1 gives 5 and 6 gives 0. The count must be above 0.
int wrapPlace(int v, int count) { return ((v % count) + count) % count; }

}  // namespace

InterfaceVunBattle::InterfaceVunBattle() = default;
InterfaceVunBattle::~InterfaceVunBattle() = default;

// The base setup runs first. The two sinks capture this object's address, so the controller has to
// stay where it is for as long as its damage context can call them.
void InterfaceVunBattle::setup(int screenId, GameApplication* application)
{
    InterfaceBase::setup(screenId, application);
    shown = 0;
    damage.setup(screenId, application);
    rules_ = std::make_unique<InterfaceBasePlayer>(*application);
    entryBgmChosen = 0;
    popups.bind(&application->draw);
    particles.bind(&application->draw);
    damage.sink.popup = [this](int x, int y, int value, int colour) { popups.add(x, y, value, colour, 0); };
    damage.sink.particle = [this](int kind, int x, int y, int colour, double scale, int extra) {
        particles.spawnHit(kind, x, y, colour, scale, extra);
    };
}

// The result may be null, so callers test it before use. This lets the formation loops pass a
// cell's entry straight in without testing for -1 themselves.
GadgetBattleUnitBattleObjectUnit* InterfaceVunBattle::unit(int slot) const { return app_->battleUnits.fieldUnit(slot); }

// The range test keeps a unit id from indexing past the guild's member table. 0 doubles as "no
// member", which refreshUnitBonuses relies on to skip the passive values of enemies.
int InterfaceVunBattle::memberOf(GadgetBattleUnitBattleObjectUnit const& u) const
{
    return u.isParty() && u.unitId > 0 && u.unitId < GuildMemberCount ? u.unitId : 0;
}

void InterfaceVunBattle::takeField(GadgetBattleUnitBattleObjectUnit& u, int side, int rowType)
{
    units.push_back(u.slotId);
    u.prepareTurn();
    // The returned value is a cell number, not the index it is stored under, so row and column
    // come straight from it: cell 5 is row 1, column 2, though its slot is stored at index 7.
    int const cell = placeOnFormation(side, u.slotId, rowType);
    u.row = cell / 3;
    u.column = cell % 3;
    u.cardExtents[0] = CardWidth;
    u.cardExtents[1] = CardHeight;
}

void InterfaceVunBattle::beginBattle()
{
    backdropCaptured = 0;
    startBattle();
    resetCommandButtons();
}

// The unit table, popups and particles are cleared before enterBattle, because spawning already
// fills them: a member who starts at 0 HP adds a burst of particles there, which a later clear
// would wipe out.
void InterfaceVunBattle::startBattle()
{
    app_->timers.resetBattleAnimation();
    app_->battleUnits.resetBattle();
    app_->battleEffects.clearBattleMarker();
    popups.clear();
    particles.clear();
    enterBattle();
}

// Relies on instant and party being set by the caller. Counters, flags and both lists are reset
// before the two spawn calls, since spawning appends to the unit list and reads damage.silent when
// a unit goes down.
void InterfaceVunBattle::enterBattle()
{
    GadgetFilePlayer& player = app_->player;
    app_->draw.screenOffsetX = 0;
    app_->draw.screenOffsetY = 0;
    if (instant == 0) {
        shown = 1;
        phase = PhaseEntered;
        app_->logs.clearLog(BattleLog);
        stillCaptured = 0;
        damage.silent = 0;
    } else {
        damage.silent = 1;
    }
    playerfields::setInt(player, BattleValue, 0);
    player.gameFlags[BossBgmHold] = 0;
    player.gameFlags[BossBgmHeld] = 0;
    // A party index outside the guild fights nobody's battle.
    if (party < 0 || party >= GuildPartyCount) {
        // This has to come before the party reference is taken below, as the index is used
        // unchecked from there on.
        party = 0;
    }
    GuildParty& g = player.parties[party];
    setPartyInt(g, TurnsFought, 0);
    damage.instant = instant;
    startSePlayed = entryBgmChosen = rallied = turnStarted = 0;
    entrySlideCounter = entrySlideLength = 20;
    actionWait = 30;
    closingCounter = closingLength = 0;
    outcomeWaitCounter = outcomeWaitLength = 120;
    openingCounter = openingLength = 45;
    turnNumber = 0;
    selectedSlot = 0;
    // A first value only: spawnEnemyParty replaces it with the enemy record's own boss value when
    // the encounter id lies inside the table.
    boss = partyInt(g, partyfields::ShowBattle) != 0;
    acting.clear();
    units.clear();
    quietCounter = 0;
    if (shown != 0) {
        char const* name = playerfields::partyName(player, party);
        // The length is bounded by the field's size, so a name that fills the whole field without
        // a terminator is still read correctly.
        app_->logs.append(BattleLog, 1, std::string(name, strnlen(name, playerfields::PartyNameBytes)),
                          "が戦闘に突入！");
    }
    playerfields::setInt(player, Outcome, 0);
    spawnPartyUnits();
    spawnEnemyParty();
    int const met = partyInt(g, partyfields::Encounter);
    bool const bossParty = met >= 1 && met < GadgetBattleUnit::EnemyPartyCount &&
                           app_->battleUnits.enemyParties[met].boss != 0;
    // Escape is barred by either condition alone: the party's ShowBattle field, or an encounter
    // whose record is marked as a boss. The encounter id is range-checked first because it indexes
    // the table.
    escapeAllowed = partyInt(g, partyfields::ShowBattle) != 0 || bossParty ? 0 : 1;
}

// Clearing the side first leaves nine free cells for at most six members, so each spawned member
// finds one. Empty places are skipped, while partySlot keeps the original place number, gaps
// included.
void InterfaceVunBattle::spawnPartyUnits()
{
    clearSide(PartySide);
    for (int place = 0; place < PartyPlaces; ++place) {
        int const m = memberOfPlace(place);
        if (m == 0) {
            continue;
        }
        rules_->setupMemberFromUnit(false, m);
        GuildMember member(app_->player.members[m]);
        // The side passed here is the unit class's own constant, which counts the other way from
        // this class's PartySide used for the formation below. Swapping the two would put the unit
        // on the wrong side.
        int const slot = app_->battleUnits.spawnUnit(m, GadgetBattleUnitBattleObjectUnit::PartySide,
                                                     member.get(GuildMember::Level), 1.0);
        GadgetBattleUnitBattleObjectUnit* u = unit(slot);
        if (u == nullptr) {
            continue;
        }
        takeField(*u, PartySide, member.get(GuildMember::RowType));
        member.set(GuildMember::BattleSlot, slot);
        u->partySlot = place;
        u->hp = member.current(0);
        u->mp = member.current(1);
        if (u->hp < 1) {
            // A member who enters without HP goes down at once. Zeroing the sound first keeps that
            // silent, as checkUnitDown plays only sounds above 0; the burst and the count of units
            // down still happen.
            u->downSound = 0;
            checkUnitDown(*u);
        }
        u->maximumHp = member.stat(0);
        u->maximumMp = member.stat(1);
        // A chosen skill place that holds nothing usable in battle falls back to the attack.
        int const action = member.get(GuildMember::ChosenAction);
        // Actions 2 to 5 map to skill places 0 to 3, so action 3 looks at skill(1). Only a defined
        // record with a type outside 1 to 3 is rejected; a skill id without a record keeps the
        // choice.
        if (action >= 2 && action <= 5) {
            int const skill = member.skill(action - 2);
            UnitSkillRecord const* record = app_->skills.definedSkill(skill);
            if (skill == 0 || skill == -1 || (record != nullptr && (record->type < 1 || record->type > 3))) {
                member.set(GuildMember::ChosenAction, 0);
            }
        }
    }
}

// The level is built in steps: the compressed floor number, the record's bonus, then the night or
// boss addition. All units of the party share it, and each has its own strength factor.
void InterfaceVunBattle::spawnEnemyParty()
{
    clearSide(EnemySide);
    GuildParty const& g = app_->player.parties[party];
    int const floor = g.floor;
    int level = compressDisplayValue(floor);
    enemyParty = partyInt(g, partyfields::Encounter);
    // Enemy party ids come from the maps and the quests: outside the table, nobody.
    if (enemyParty < 1 || enemyParty >= GadgetBattleUnit::EnemyPartyCount) {
        return;
    }
    EnemyPartyRecord const& record = app_->battleUnits.enemyParties[enemyParty];
    boss = record.boss;
    level += record.levelBonus;
    bool const night = playerfields::getInt(app_->player, playerfields::CyclePhase) == 2;
    if ((night || boss != 0) && gameFlag(OpeningDone)) {
        app_->events.play(8985, true, true, false);
        app_->tips.unlockMemo(74);
        // The addition grows by 2 every 20 floors and stops at 10: floor 10 gives 3, floor 45
        // gives 2 * 2 + 3 = 7, and floor 80 would give 11 but is cut to 10. A boss below floor 20
        // gets nothing extra.
        level += boss != 0 && floor < 20 ? 0 : std::min(floor / 20 * 2 + 3, 10);
    }
    for (int i = 0; i < 9; ++i) {
        if (record.units[i] != 0) {
            spawnEnemyUnit(record.units[i], level, record.strength[i]);
        }
    }
}

int InterfaceVunBattle::spawnEnemyUnit(int unitId, int level, double factor)
{
    int const slot = app_->battleUnits.spawnUnit(unitId, GadgetBattleUnitBattleObjectUnit::EnemySide, level, factor);
    GadgetBattleUnitBattleObjectUnit* u = unit(slot);
    if (u == nullptr) {
        return -1;
    }
    // Row type 1 starts at cell 4, so successive enemies fill cells 4, 3, 5, then 7, 6, 8, and
    // last 1, 0, 2.
    takeField(*u, EnemySide, 1);  // from the middle cell
    u->boss = boss;
    if (boss != 0) {
        // The boss maximum is worked out from the one the spawn gave, so current HP must be set
        // again afterwards or the boss would start with a value from the old maximum.
        u->maximumHp = bossMaximumHp(unitId, u->maximumHp, app_->player.parties[party].floor);
        u->hp = u->maximumHp;
    }
    return slot;
}

// Can be called repeatedly on the same unit: once down is set, later calls return early, so the
// burst, the sound and the count happen once per fall. Any HP above 0, even a fraction, keeps the
// unit standing.
void InterfaceVunBattle::checkUnitDown(GadgetBattleUnitBattleObjectUnit& u)
{
    if (u.onField == 0 || u.down != 0 || u.hp > 0) {
        return;
    }
    particles.add(3, u.cardX, u.cardY, 255, 255, 255, 1.0, 0);
    if (damage.silent == 0 && u.downSound > 0) {
        app_->sound.playSe(u.downSound);
    }
    if (u.isParty()) {
        // The count stops at the largest int instead of overflowing.
        std::int32_t const down = playerfields::getInt(app_->player, UnitsDown);
        playerfields::setInt(app_->player, UnitsDown, down < INT_MAX ? down + 1 : down);
    }
    u.down = 1;
}

// The cap is the member's present stat, not the maximum stored in the unit when it spawned, so a
// change to the member's stats during the battle is respected.
void InterfaceVunBattle::writeBackAfterBattle()
{
    for (GadgetBattleUnitBattleObjectUnit* u : memberUnits()) {
        GuildMember member(app_->player.members[u->unitId]);
        member.setCurrent(0, std::min(cutToInt(u->hp), member.stat(0)));
        member.setCurrent(1, std::min(cutToInt(u->mp), member.stat(1)));
    }
}

bool InterfaceVunBattle::gameFlag(int n) const { return app_->player.gameFlags[n] != 0; }

int InterfaceVunBattle::memberOfPlace(int place) const
{
    if (party < 0 || party >= GuildPartyCount || place < 0 || place >= PartyPlaces) {
        return 0;
    }
    return partyfields::placeMember(app_->player.parties[party], place);
}

// The table links all nine cells in one ring: 1, 0, 2, 4, 3, 5, 7, 6, 8 and back to 1.
// placeOnFormation needs that, since a shorter loop would leave some free cells unvisited. An
// out-of-range cell goes to 0.
int InterfaceVunBattle::nextFormationCell(int cell)
{
    // The middle of a row first, then its sides, then the next row.
    static constexpr int Next[BattleSide::Cells] = {2, 0, 4, 5, 3, 7, 8, 6, 1};
    return cell >= 0 && cell < BattleSide::Cells ? Next[cell] : 0;
}

// Row types 0, 1 and 2 start at the middle cell of their row; another value starts at the corner
// cell 0.
int InterfaceVunBattle::startCell(int rowType)
{
    switch (rowType) {
    case 0:
        return 1;
    case 1:
        return 4;
    case 2:
        return 7;
    default:
        return 0;
    }
}

int InterfaceVunBattle::placeOnFormation(int side, int slot, int rowType)
{
    BattleSide& s = sides[side == PartySide ? PartySide : EnemySide];
    int cell = startCell(rowType);
    // Nine steps around the ring try each cell once from any start, so -1 is returned only when
    // the whole side is occupied. An entry already taken is never overwritten.
    for (int tried = 0; tried < BattleSide::Cells; ++tried) {
        int& entry = s.formation[static_cast<std::size_t>(formationIndex(cell))];
        if (entry == -1) {
            entry = slot;
            return cell;
        }
        cell = nextFormationCell(cell);
    }
    return -1;
}

void InterfaceVunBattle::clearSide(int side) { sides[side == PartySide ? PartySide : EnemySide].clear(); }

// Only loads the music; chooseBattleBgm does the switching and reads battleBgm for ordinary
// battles, so this has to run before it.
void InterfaceVunBattle::playBattleBgm(int floor, int enemyPartyId)
{
    EnemyPartyRecord const* record = enemyPartyId >= 1 && enemyPartyId < GadgetBattleUnit::EnemyPartyCount
                                         ? &app_->battleUnits.enemyParties[enemyPartyId]
                                         : nullptr;
    int const own = record != nullptr ? record->bgm : 0;
    // The enemy party's own track wins when it isn't 0. Otherwise the floor decides: floor 40
    // still gets 8, floor 41 gets 14.
    battleBgm = own != 0 ? own : floor > 40 ? 14 : 8;
    app_->sound.loadBgm(battleBgm);
    if (record != nullptr && record->nextBgm != 0) {
        app_->sound.loadBgm(record->nextBgm);
    }
}

void InterfaceVunBattle::chooseBattleBgm()
{
    if (boss == 0) {
        app_->sound.changeBgm(battleBgm, 0, true, true);
        return;
    }
    // A boss keeps what plays until the first action phase, and for good
    // once a script holds the music or the enemies rallied.
    if (turnStarted != 0 && !gameFlag(BossBgmHold) && rallied == 0 && enemyParty >= 1 &&
        enemyParty < GadgetBattleUnit::EnemyPartyCount) {
        app_->sound.changeBgm(app_->battleUnits.enemyParties[enemyParty].bgm, 0, true, true);
    }
}

// A member step takes precedence: when both steps are given, the action step is ignored.
void InterfaceVunBattle::replyToOrder(int memberStep, int actionStep)
{
    if (memberStep != 0) {
        app_->sound.playSe(memberStep < 1 ? 34 : 33);
        // A party without members keeps its place: nothing to move to.
        for (int tried = 0; tried < PartyPlaces; ++tried) {
            // Starts from the current place and skips empty ones. With members in places 0 and 3
            // only, a step of 1 from 0 passes 1 and 2 and stops at 3. Six tries come back to the
            // starting place.
            selectedSlot = wrapPlace(selectedSlot + memberStep, PartyPlaces);
            if (memberOfPlace(selectedSlot) != 0) {
                break;
            }
        }
        slidePortraits(memberStep, party, selectedSlot);
        for (int place = 0; place < PartyPlaces; ++place) {
            int const m = memberOfPlace(place);
            if (m == 0) {
                continue;
            }
            GuildMember member(app_->player.members[m]);
            if (member.get(GuildMember::AcknowledgedAction) != member.get(GuildMember::ChosenAction)) {
                member.set(GuildMember::AcknowledgedAction, member.get(GuildMember::ChosenAction));
                // Drawn only to keep the sequence of draws.
                gameRandom(3);
            }
        }
        return;
    }
    if (actionStep == 0 || actionStep == -2) {
        return;
    }
    if (shown != 0) {
        app_->sound.playSe(16);
    }
    int const m = memberOfPlace(selectedSlot);
    if (m == 0) {
        return;
    }
    GuildMember member(app_->player.members[m]);
    // Instant battles keep their chosen action in a separate field, so changing one leaves the
    // other as it was.
    std::size_t const field = instant != 0 ? GuildMember::InstantAction : GuildMember::ChosenAction;
    int slot = member.get(field);
    // Any step reaches the attack within two rounds of the six places.
    int chosen = 0;
    // Slot 1 and empty skill places are passed over, and reaching slot 0 ends the search with the
    // attack. From the attack, a step of -1 tries slot 5 first, then 4, 3 and 2.
    for (int tried = 0; tried < 2 * ActionSlots; ++tried) {
        slot = wrapPlace(slot + actionStep, ActionSlots);
        if (slot == 0) {
            break;
        }
        if (slot == 1) {
            continue;
        }
        int const skill = member.skill(slot - 2);
        if (skill == 0 || skill == -1) {
            continue;
        }
        UnitSkillRecord const* record = app_->skills.definedSkill(skill);
        // A skill id without a defined record can still be chosen; only a defined record of type 0
        // is passed over.
        if (record == nullptr || record->type != 0) {
            chosen = slot;
            break;
        }
    }
    member.set(field, chosen);
}

void InterfaceVunBattle::slidePortraits(int step, int partyId, int slot)
{
    if (partyId < 0 || partyId >= GuildPartyCount || slot < 0 || slot >= PartyPlaces) {
        return;
    }
    GuildParty const& g = app_->player.parties[partyId];
    int const selected = partyfields::placeMember(g, slot);
    if (selected == 0) {
        return;
    }
    GuildMember focus(app_->player.members[selected]);
    focus.set(GuildMember::PortraitFocus, PortraitSlide);
    if (step == 0) {
        return;
    }
    // The portraits leave toward the side the selection moved from.
    std::size_t const incoming = step < 0 ? GuildMember::PortraitRight : GuildMember::PortraitLeft;
    std::size_t const outgoing = step < 0 ? GuildMember::PortraitLeft : GuildMember::PortraitRight;
    focus.set(incoming, PortraitSlide);
    // When the direction is reversed in mid-slide, the remaining count moves to the other field
    // instead of restarting: a member with 6 left on the outgoing side gets 6 on the incoming side
    // and 0 on the outgoing one.
    for (int place = 0; place < PartyPlaces; ++place) {
        int const m = partyfields::placeMember(g, place);
        if (m == 0) {
            continue;
        }
        GuildMember member(app_->player.members[m]);
        if (member.get(outgoing) > 0) {
            member.set(incoming, member.get(outgoing));
            member.set(outgoing, 0);
        }
    }
}

// Counts from the formations, not the unit list, and needs both the down mark clear and HP above
// 0. The party is tested first, so two empty sides give 2. The result goes to the player record,
// not to a member here.
void InterfaceVunBattle::updateOutcome()
{
    int standing[2] = {0, 0};
    for (int side : {PartySide, EnemySide}) {
        for (int slot : sides[static_cast<std::size_t>(side)].formation) {
            GadgetBattleUnitBattleObjectUnit const* u = unit(slot);
            standing[side] += u != nullptr && u->down == 0 && u->hp > 0 ? 1 : 0;
        }
    }
    int const outcome = standing[PartySide] == 0 ? 2 : standing[EnemySide] == 0 ? 1 : 0;
    playerfields::setInt(app_->player, Outcome, outcome);
}

// The floor of 0 is applied after all corrections, so a skill can offset a slow class: bonus 3,
// base 5 and class -10 give -2, which a skill speed of 4 lifts to 2; without the skill the result
// is 0.
double InterfaceVunBattle::unitSpeed(GadgetBattleUnitBattleObjectUnit const& u) const
{
    double speed = 0;
    if (u.isParty()) {
        int const m = memberOf(u);
        speed = GuildMember(app_->player.members[m]).get(GuildMember::SpeedBonus) + 5 +
                app_->settings.memberClass(m).speed;
    } else {
        speed = u.speedBase + 5;
    }
    if (UnitSkillRecord const* skill = app_->skills.definedSkill(u.skill); skill != nullptr && skill->type != 0) {
        speed += skill->speed;
    }
    return std::max(0.0, speed);
}

// Each candidate's slot is entered as many times as its weight, then one entry is drawn. With one
// unit standing in each row at scale 1 there are 24 entries, and the front unit is drawn 11 times
// in 24.
int InterfaceVunBattle::chooseSkillTarget(GadgetBattleUnitBattleObjectUnit const& attacker)
{
    static constexpr int RowWeight[3] = {11, 8, 5};
    double scale = 1.0;
    if (attacker.isParty()) {
        scale = (app_->settings.memberClass(memberOf(attacker)).targetWeight + 100) / 100.0;
    }
    // The other side's cells row by row: the front row's three first.
    BattleSide const& other = sides[attacker.isParty() ? EnemySide : PartySide];
    std::vector<int> entries;
    for (int cell = 0; cell < BattleSide::Cells; ++cell) {
        int const slot = other.formation[static_cast<std::size_t>(formationIndex(cell))];
        GadgetBattleUnitBattleObjectUnit const* u = unit(slot);
        if (u == nullptr || u->down != 0 || u->hp <= 0) {
            continue;
        }
        int const weight = cutToInt(scale * RowWeight[cell / 3]);
        // A weight of 0 or less adds no entries. If that holds for every unit standing, the list
        // stays empty and the result is -1.
        entries.insert(entries.end(), static_cast<std::size_t>(std::max(0, weight)), slot);
    }
    if (entries.empty()) {
        return -1;
    }
    int const n = static_cast<int>(entries.size());
    // The minimum keeps the index inside the list even if the draw returns n itself.
    return entries[static_cast<std::size_t>(std::min(gameRandom(n), n - 1))];
}

// Values are overwritten, not added to, so repeated calls don't pile up and an effect whose turns
// have run out falls back to 0. Units that are down keep their previous values.
void InterfaceVunBattle::refreshUnitBonuses()
{
    for (int slot : units) {
        GadgetBattleUnitBattleObjectUnit* u = unit(slot);
        if (u == nullptr || u->onField == 0 || u->down != 0) {
            continue;
        }
        BattleSide const& own = sides[u->isParty() ? PartySide : EnemySide];
        int const member = memberOf(*u);
        for (int k = 0; k < BattleSide::EffectCount; ++k) {
            std::size_t const e = static_cast<std::size_t>(k);
            int value = own.effectTurns[e] > 0 ? own.effectStrength[e] : 0;
            if (member != 0) {
                // The larger of the two counts, not their sum: with effect 12 running at strength
                // 10 and a passive of 15, value 32 becomes 15.
                value = std::max(value, GuildMember(app_->player.members[member]).passive(k));
            }
            u->values[FirstModifier + k] = value;
        }
    }
}

void InterfaceVunBattle::checkEnemyRally()
{
    if (boss == 0 || rallied != 0) {
        return;
    }
    // The sums are 64-bit because several large maxima together could exceed an int. Fallen
    // enemies still on the formation count with their full maximum, so losing one pushes the side
    // toward the rally.
    long long maximum = 0, left = 0;
    std::vector<GadgetBattleUnitBattleObjectUnit*> enemies;
    for (int slot : sides[EnemySide].formation) {
        if (GadgetBattleUnitBattleObjectUnit* u = unit(slot)) {
            enemies.push_back(u);
            maximum += u->maximumHp;
            left += cutToInt(u->hp);
        }
    }
    // The comparison is strict: of 1000 maximum HP, 600 left doesn't rally and 599 does. An empty
    // side compares 0 with 0 and returns here too.
    if (!(0.6 * static_cast<double>(maximum) > static_cast<double>(left))) {
        return;
    }
    // Set before the event is played, so the rally happens once per battle; chooseBattleBgm also
    // reads it and then leaves the music alone.
    rallied = 1;
    if (enemyParty >= 1 && enemyParty < GadgetBattleUnit::EnemyPartyCount) {
        app_->events.play(app_->battleUnits.enemyParties[enemyParty].rallyEvent, false, true, false);
    }
    if (enemyParty == RallyingParty) {
        for (GadgetBattleUnitBattleObjectUnit* u : enemies) {
            // An enemy at 0 HP stays at 0 when doubled, so the rally doesn't revive the fallen.
            // Maximum HP and level stop at the largest int instead of overflowing.
            u->hp *= 2;
            u->maximumHp = u->maximumHp > INT_MAX / 2 ? INT_MAX : u->maximumHp * 2;
            u->level = u->level > INT_MAX - 10 ? INT_MAX : u->level + 10;
        }
    }
}
