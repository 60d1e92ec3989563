// The parties' expeditions through the dungeon floors and the rewards of a won battle.
#include "InterfaceVunDungeon.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "Formatted.h"
#include "GameApplication.h"
#include "GameRandom.h"
#include "WorldMath.h"

namespace {

using namespace expeditionfields;
namespace em = expeditionmember;

// Walks guild parties through the dungeon one cell at a time and settles what each step brings.
// stepParty is the centre: it lets checkRetreat turn a weak party home, picks and enters a cell,
// changes floor on stairs, rolls for a trap or an encounter on unseen cells, and ends in
// checkQuestAfterStep, which may bring the party back through returnParty. Progress is kept in the
// party and player records, finds in the found lists. Other methods place the map markers, build
// the material lists that findMaterials draws from, and unlock blueprints and masks. setup must
// run first, because it creates rules_.
constexpr int FloorRecords = 250;  // the player record's per-floor entries
constexpr std::size_t MainScreenMode = 1264;
constexpr std::size_t BlueprintCounter = 1692;
constexpr std::size_t MaskBookCounter = 1696;
// Start of one byte per item id in the player record; decodeBlueprint sets the byte to 1 when the
// item becomes creatable.
constexpr std::size_t ItemCreatable = 116916;
constexpr int StepsCap = 99999;
constexpr int FindsCap = 999999;

int stepToward(int from, int to) { return from < to ? from + 1 : from > to ? from - 1 : from; }

bool cellInGrid(int x, int y) { return x >= 0 && x < DungeonGrid && y >= 0 && y < DungeonGrid; }

// Sets how many tries findMaterials gives a material: floor 45 is band 3. Unlike mapBand it does
// not start again after floor 100.
int floorBand(int f) { return f <= 20 ? 1 : f <= 40 ? 2 : f <= 60 ? 3 : f <= 80 ? 4 : f <= 100 ? 5 : 6; }

}  // namespace

InterfaceVunDungeon::InterfaceVunDungeon() = default;
InterfaceVunDungeon::~InterfaceVunDungeon() = default;

void InterfaceVunDungeon::setup(int screenId, GameApplication* application)
{
    InterfaceBase::setup(screenId, application);
    rules_ = std::make_unique<InterfaceBasePlayer>(*application);
}

// Returns null for an id outside the party array, which callers test before use. Methods that
// index the array directly, such as placeMember and floorEnemies, rely on their caller for that.
GuildParty* InterfaceVunDungeon::partyRecord(int party) const
{
    return party >= 0 && party < GuildPartyCount ? &app_->player.parties[party] : nullptr;
}

QuestRecord& InterfaceVunDungeon::questRecord(int quest) const
{
    // Quest ids outside the table read as an empty quest; its run-time bytes go nowhere.
    static QuestRecord none;
    if (quest >= 0 && quest < QuestTable::Count) {
        return app_->quests.records[quest];
    }
    // Wiped on each such call, so a cooldown written through an earlier reference does not carry
    // over. All bad ids share this one object.
    none = QuestRecord{};
    return none;
}

// An empty place reads as 0, which is why the loops over the six places skip member 0.
int InterfaceVunDungeon::placeMember(int party, int place) const
{
    return partyfields::placeMember(app_->player.parties[party], place);
}

std::string InterfaceVunDungeon::partyName(int party) const
{
    char const* name = playerfields::partyName(app_->player, party);
    // Bounded by the field size, because a name that fills it has no terminator.
    return std::string(name, strnlen(name, playerfields::PartyNameBytes));
}

std::string InterfaceVunDungeon::memberName(int member) const
{
    return member >= 0 && member < CharacterTable::Count ? app_->characters.records[member].name : std::string();
}

bool InterfaceVunDungeon::gameFlag(int n) const { return app_->player.gameFlags[n] != 0; }
void InterfaceVunDungeon::setGameFlag(int n) { app_->player.gameFlags[n] = 1; }

void InterfaceVunDungeon::logLine(int colorKind, std::string const& head, std::string const& tail)
{
    app_->logs.append(MessageLogSet::WorldLog, colorKind, head, tail);
}

void InterfaceVunDungeon::playEvent(int id, bool mark) { app_->events.play(id, mark, true, false); }

// The division is whole: floors 1 to 19 get 5,400, floor 35 gets 16,200.
int InterfaceVunDungeon::seenTimerForFloor(int floor) { return 5400 * std::max(1, floor / 10); }

// Seeing a cell again adds time to what is left instead of restarting the timer, so repeated
// sightings pile up. Floors or cells outside the map are ignored.
void InterfaceVunDungeon::markCellSeen(int floor, int x, int y)
{
    if (floor < 0 || floor > DungeonTable::FloorCount || !cellInGrid(x, y)) {
        return;
    }
    // Runs before the timer is read, so the new time is added to the settled value.
    settleSeenTimers(floor);
    DungeonCell& cell = app_->dungeon.floors[floor].cells[y][x];
    // Added in 64 bits and then clamped, since repeated sightings could otherwise overflow the
    // stored 32-bit timer.
    long long const timer = static_cast<long long>(cell.seenTimer) + seenTimerForFloor(floor);
    cell.seenTimer = static_cast<std::int32_t>(std::clamp<long long>(timer, 0, INT_MAX));
    // A sighting of stairs also marks the floor in the player record, which has fewer entries than
    // a floor number might ask for, hence the extra bound.
    if (cell.kind == 4 && floor < FloorRecords) {
        app_->player.floors[floor][0] = 1;
    }
    cellSeen(floor, x, y);
}

// A cell counts as seen while its timer is above 0. Positions outside the map read as unseen, so
// callers may ask before checking bounds.
bool InterfaceVunDungeon::isCellSeen(int floor, int x, int y) const
{
    return floor >= 0 && floor <= DungeonTable::FloorCount && cellInGrid(x, y) &&
           app_->dungeon.floors[floor].cells[y][x].seenTimer > 0;
}

// Speed 1 gives 60 frames, speed 4 gives 15. The inner limit prevents division by zero, the outer
// one keeps at least one frame per step.
int InterfaceVunDungeon::framesPerStep() const { return std::max(1, 60 / std::max(1, rules_->speedMultiplier())); }

int InterfaceVunDungeon::viewedPartyId() const
{
    int selector = playerfields::getInt(app_->player, playerfields::ViewSelector);
    // A stored selector outside the three entries falls back to the first. The party id read from
    // the entry is not checked here; layOutMap passes it through partyRecord.
    if (selector < 0 || selector > 2) {
        selector = 0;
    }
    return playerfields::getInt(app_->player, playerfields::ViewedParties + 4 * selector);
}

void InterfaceVunDungeon::syncPartyMapPosition(int party)
{
    GuildParty* record = partyRecord(party);
    if (record == nullptr) {
        return;
    }
    GuildParty& p = *record;
    setPartyInt(p, MapTargetX, p.cellX * 32);
    setPartyInt(p, MapTargetY, p.cellY * 32);
    // A drawn position of -1 means not placed yet: the marker then jumps to its target instead of
    // gliding there.
    if (partyInt(p, MapDrawnX) == -1) {
        setPartyInt(p, MapDrawnX, partyInt(p, MapTargetX));
    }
    if (partyInt(p, MapDrawnY) == -1) {
        setPartyInt(p, MapDrawnY, partyInt(p, MapTargetY));
    }
}

// Resets the markers of party 1 and up so that they jump to their cells. Party 0 is outside the
// loop and, if passed in, keeps a drawn position that is already set.
void InterfaceVunDungeon::syncAllPartyMapPositions(int party)
{
    syncPartyMapPosition(party);
    for (int k = 1; k < GuildPartyCount; ++k) {
        setPartyInt(app_->player.parties[k], MapDrawnX, -1);
        setPartyInt(app_->player.parties[k], MapDrawnY, -1);
        syncPartyMapPosition(k);
    }
}

void InterfaceVunDungeon::moveMapMarker(int party)
{
    GuildParty* record = partyRecord(party);
    if (record == nullptr) {
        return;
    }
    syncPartyMapPosition(party);
    int const speed = rules_->speedMultiplier();
    for (std::size_t axis : {MapDrawnX, MapDrawnY}) {
        int const drawn = partyInt(*record, axis);
        // Steps back from the drawn field to the target field of the same axis; this holds as long
        // as the X and Y pairs lie equally far apart in the record.
        int const target = partyInt(*record, axis - (MapDrawnX - MapTargetX));
        // Moves by at most the speed and stops on the target: drawn at 100 with target 132 and
        // speed 4 gives 104, while a target of 102 is reached at once.
        setPartyInt(*record, axis, std::clamp(target, drawn - speed, drawn + speed));
    }
}

// Fills mapView_ for the viewed party and returns false, leaving the old view as it was, when that
// party is missing or on no mapped floor.
bool InterfaceVunDungeon::layOutMap()
{
    int const party = viewedPartyId();
    GuildParty* record = partyRecord(party);
    if (record == nullptr || record->floor <= 0 || record->floor > DungeonTable::FloorCount) {
        return false;
    }
    syncPartyMapPosition(party);
    MapView& view = mapView_;
    view.floor = record->floor;
    view.party = party;
    // Puts the viewed party's drawn marker at 400, 300, so the map slides beneath it as the marker
    // moves.
    view.originX = 400 - partyInt(*record, MapDrawnX);
    view.originY = 300 - partyInt(*record, MapDrawnY);
    view.left = std::max(0, record->cellX - MapWindowHalf);
    // The window spans twice MapWindowHalf cells, one fewer on this side of the party, and is cut
    // at the grid's edge.
    view.right = std::min(DungeonGrid - 1, record->cellX + MapWindowHalf - 1);
    view.top = std::max(0, record->cellY - MapWindowHalf);
    view.bottom = std::min(DungeonGrid - 1, record->cellY + MapWindowHalf - 1);
    return true;
}

// Needs a layOutMap call that returned true, because it indexes the floors with the view's floor
// unchecked.
std::vector<int> InterfaceVunDungeon::partiesInMapWindow() const
{
    MapView const& view = mapView_;
    DungeonFloor const& floor = app_->dungeon.floors[view.floor];
    std::vector<int> parties;
    for (int k = 1; k < GuildPartyCount; ++k) {
        GuildParty const& p = app_->player.parties[k];
        // The window limits are tested before the cell is read; they lie inside the grid and so
        // keep the index in range.
        if (p.floor == view.floor && p.cellX >= view.left && p.cellX <= view.right && p.cellY >= view.top &&
            p.cellY <= view.bottom && floor.cells[p.cellY][p.cellX].inside != 0) {
            parties.push_back(k);
        }
    }
    auto const& all = app_->player.parties;
    // Orders the parties from the top row down, then from left to right; parties sharing a cell
    // stay in order of their ids.
    std::stable_sort(parties.begin(), parties.end(), [&](int a, int b) {
        return all[a].cellY != all[b].cellY ? all[a].cellY < all[b].cellY : all[a].cellX < all[b].cellX;
    });
    return parties;
}

// Moves the markers of the parties in the window without drawing anything.
void InterfaceVunDungeon::stepMapUndrawn()
{
    if (layOutMap()) {
        for (int party : partiesInMapWindow()) {
            moveMapMarker(party);
        }
    }
}

int InterfaceVunDungeon::mapBand(int floor)
{
    if (floor > 200) {
        return 6;
    }
    // The band repeats per hundred floors: floor 35 gives 2, floor 120 gives 1 and floor 200 gives
    // 5. The test for floors below 1 avoids a negative remainder.
    return floor < 1 ? 1 : (floor - 1) % 100 / 20 + 1;
}

int InterfaceVunDungeon::stairsStepLimit(int floor)
{
    if (floor <= 100) {
        // Grows by 400 for each twenty floors: floor 20 allows 400 steps, floor 21 allows 800 and
        // floor 100 allows 2,000.
        return 400 * std::max(1, (floor + 19) / 20);
    }
    return floor <= 300 ? 2400 : 400;
}

std::string InterfaceVunDungeon::floorLabel(int floor)
{
    // Floors 101 to 200 are counted from 1 again with a prefix, and later ones continue after 100:
    // 135 shows as 真35F and 235 as 135F.
    if (floor > 100 && floor <= 200) {
        return formatted("真%dF", floor - 100);
    }
    return formatted("%dF", floor > 200 ? floor - 100 : floor);
}

// Makes one step. Up to 30 attempts look for a cell to enter; if all fail, the party stays and the
// step counters, the trap roll and the quest check are left out.
void InterfaceVunDungeon::stepParty(int party)
{
    GuildParty* record = partyRecord(party);
    if (record == nullptr) {
        return;
    }
    GuildParty& p = *record;
    GadgetFilePlayer& player = app_->player;
    int const f = p.floor;
    // Floors outside the map have no cells to walk; the party stands.
    bool const walkable = isWalkableFloor(f);
    // On floors above the deepest one reached, the stairs are kept seen, so a party can head
    // straight for them.
    if (walkable && f < player.deepestFloor()) {
        DungeonFloor const& fl = app_->dungeon.floors[f];
        markCellSeen(f, fl.stairsColumn, fl.stairsRow);
    }
    // Comes before the attempts, because it may change the order they read to 7, the way home,
    // even over a step chosen by hand.
    checkRetreat(party);
    if (!walkable) {
        return;
    }
    DungeonFloor& floor = app_->dungeon.floors[f];
    QuestRecord const& quest = questRecord(p.quest);
    int const target = quest.goalFloor;
    int const previousX = p.cellX;
    int const previousY = p.cellY;
    setPartyInt(p, PreviousX, previousX);
    setPartyInt(p, PreviousY, previousY);

    bool wander = false;
    bool accepted = false;
    int x = 0;
    int y = 0;
    for (int attempt = 1; attempt <= 30; ++attempt) {
        x = p.cellX;
        y = p.cellY;
        int order = partyInt(p, partyfields::Order);
        if (order >= 3 && order <= 6) {
            // A step by hand: one attempt that takes any inside cell.
            x += order == 5 ? -1 : order == 6 ? 1 : 0;
            y += order == 3 ? -1 : order == 4 ? 1 : 0;
            // Ends the loop after this try, and also lifts the attempt number past 9 so that seen
            // cells are accepted.
            attempt += 50;
            // Counts as wandering, so a step by hand onto the stairs does not change floor.
            wander = true;
        } else {
            // Number of steps the party roams a floor before making for the stairs. Floor 50 gives
            // 35, order 2 raises that to 210, and orders 1 and 7 need none.
            int threshold = f / 5 + 25;
            if (order == 1) {
                if (f < target) {
                    threshold = 0;
                } else {
                    // Order 1 heads down without roaming until the goal floor, where it turns into
                    // order 2 for good.
                    order = 2;
                    setPartyInt(p, partyfields::Order, 2);
                }
            } else if (order == 2) {
                threshold *= 6;
            } else if (order == 7) {
                threshold = 0;
            }
            wander = partyInt(p, StepsOnFloor) < threshold;
            // On the goal floor or deeper, an unmet quest condition keeps the party searching
            // instead of descending further.
            if (order != 7 && f >= target && !isQuestConditionMet(party)) {
                wander = true;
            }
            if (!wander && order == 7) {
                // The way home goes along the column first and then the row; the way to the stairs
                // below does the reverse.
                if (x != floor.entryColumn) {
                    x = stepToward(x, floor.entryColumn);
                } else {
                    y = stepToward(y, floor.entryRow);
                }
            } else if (!wander && isCellSeen(f, floor.stairsColumn, floor.stairsRow)) {
                if (y != floor.stairsRow) {
                    y = stepToward(y, floor.stairsRow);
                } else {
                    x = stepToward(x, floor.stairsColumn);
                }
            } else {
                int const direction = gameRandom(100) > 50 ? 1 : -1;
                if (gameRandom(1) == 0) {
                    y += direction;
                } else {
                    x += direction;
                }
            }
        }
        // A step past the left or top edge is pulled back to 0, while one past the other edges
        // fails the grid test below and costs an attempt.
        x = std::max(x, 0);
        y = std::max(y, 0);
        if (!cellInGrid(x, y) || floor.cells[y][x].inside == 0) {
            continue;
        }
        // The first nine attempts insist on unseen cells, which drives exploring. From the tenth
        // on a seen cell will do, so a party heading for known stairs can still cross explored
        // ground. Parties on the way home are exempt.
        if (order != 7 && attempt <= 9 && isCellSeen(f, x, y)) {
            continue;
        }
        accepted = true;
        break;
    }
    if (!accepted) {
        return;
    }

    // Read again from the record, because the loop may have changed order 1 to 2.
    int const order = partyInt(p, partyfields::Order);
    if (order != 7 && f >= target && !isQuestConditionMet(party)) {
        wander = true;
    }
    p.cellX = x;
    p.cellY = y;
    player.floors[f][0] = 1;
    syncPartyMapPosition(party);

    // The stairs show themselves once the floor has been walked long enough.
    setPartyInt(p, StepsOnFloor, capAdd(partyInt(p, StepsOnFloor), 1));
    std::int32_t steps;
    std::memcpy(&steps, player.floors[f] + 4, sizeof steps);
    steps = steps >= StepsCap ? StepsCap : steps + 1;
    std::memcpy(player.floors[f] + 4, &steps, sizeof steps);
    // On floor 30 the stairs appear with step 801 of the floor's total, if nobody has them in
    // sight by then.
    if (steps > stairsStepLimit(f) && !isCellSeen(f, floor.stairsColumn, floor.stairsRow)) {
        markCellSeen(f, floor.stairsColumn, floor.stairsRow);
        logLine(0, "やっと階段が見つかりました……。");
    }

    DungeonCell const& cell = floor.cells[y][x];
    // Cell kind 1 is the way up and works only for a party going home; it comes out at the stairs
    // of the floor above.
    if (cell.kind == 1 && order == 7) {
        markCellSeen(f, x, y);
        if (!wander) {
            setPartyInt(p, StepsOnFloor, 0);
            p.floor = f - 1;
            DungeonFloor const& above = app_->dungeon.floors[p.floor];
            p.cellX = above.stairsColumn;
            p.cellY = above.stairsRow;
            // Leaving floor 1 gives floor 0, which is not announced here; checkQuestAfterStep at
            // the end finds the party out and returns it.
            if (p.floor > 0) {
                logLine(1, partyName(party), "は、" + floorLabel(p.floor) + "に戻りました。");
                syncAllPartyMapPositions(party);
            }
        }
    } else if (cell.kind == 4 && order != 7) {
        // Has to be asked before markCellSeen below, or the stairs would always count as known and
        // the message would not appear.
        if (!isCellSeen(f, x, y)) {
            // Named after the floor they lead to, as the descent line names it;
            // the first floor's guide speaks with the first sighting.
            logLine(1, partyName(party), "は、" + floorLabel(f + 1) + "への階段を見つけました。");
            if (player.deepestFloor() == 1) {
                playEvent(8539, true);
            }
        }
        markCellSeen(f, x, y);
        // The last floor's stairs lead nowhere: the record keeps no floor below it.
        if (!wander && f < LastFloor) {
            setPartyInt(p, StepsOnFloor, 0);
            p.floor = f + 1;
            DungeonFloor const& below = app_->dungeon.floors[p.floor];
            p.cellX = below.entryColumn;
            p.cellY = below.entryRow;
            // Clears the drawn position so the marker jumps to the new floor's entry instead of
            // sliding across the map.
            setPartyInt(p, MapDrawnX, -1);
            setPartyInt(p, MapDrawnY, -1);
            markCellSeen(p.floor, p.cellX, p.cellY);
            logLine(1, partyName(party), "は、" + floorLabel(p.floor) + "に進みました。");
            syncAllPartyMapPositions(party);
            setPartyInt(p, StepsSinceDescent, 0);
        }
    } else if (!isCellSeen(f, x, y)) {
        // Events happen only on cells not in sight: a roll of 61 to 95 springs the trap routine,
        // 96 or more an encounter, and lower rolls bring nothing.
        int const r = gameRandom(100);
        if (r >= 61 && r <= 95) {
            triggerTrap(party);
        } else if (r >= 96) {
            encounter(party);
        }
        // Uses the floor and cell saved before the event, since a teleporter may have set the
        // party's floor to 0 by now.
        markCellSeen(f, x, y);
    }
    checkQuestAfterStep(party);
}

// Only switches the order to 7 and does not take it back. Setting 0 retreats below 70% of the
// party's total HP or when a member is down, setting 1 below half; other settings ignore HP. With
// 1,000 maximum HP, 690 left sends a party with setting 0 home. Motivation of 40 or less does so
// under all settings.
void InterfaceVunDungeon::checkRetreat(int party)
{
    GuildParty* record = partyRecord(party);
    if (record == nullptr) {
        return;
    }
    long long maxSum = 0;
    long long hpSum = 0;
    bool down = false;
    for (int i = 0; i < 6; ++i) {
        int const m = placeMember(party, i);
        if (m == 0) {
            continue;
        }
        GuildMember const g = rules_->member(m);
        maxSum += g.get(em::MaxHp);
        hpSum += g.get(em::Hp);
        down = down || g.get(em::Hp) < 1;
    }
    int const aggressiveness = partyInt(*record, Aggressiveness);
    bool retreat = false;
    if (aggressiveness == 0) {
        retreat = static_cast<double>(hpSum) < 0.7 * static_cast<double>(maxSum) || down;
    } else if (aggressiveness == 1) {
        retreat = static_cast<double>(hpSum) < 0.5 * static_cast<double>(maxSum);
    }
    if (retreat || partyInt(*record, partyfields::Motivation) <= 40) {
        setPartyInt(*record, partyfields::Order, 7);
    }
}

// Puts several copies of each fitting material on the party's found list: on floor 30, five copies
// of those with rank 1 or lower. Quest materials are left out.
void InterfaceVunDungeon::addClearMaterials(int party, int floor)
{
    int const count = floor <= 20 ? 2 : floor <= 40 ? 5 : floor <= 60 ? 2 : floor <= 80 ? 5 : 10;
    int const rankLimit = floor <= 40 ? 1 : floor <= 80 ? 2 : 3;
    for (int id = 0; id < UnitWeaponTable::MaterialCount; ++id) {
        WeaponMaterialRecord const& m = app_->weapons.materials[id];
        if (m.used != 0 && m.rarity == 1 && m.quest == 0 && m.rank <= rankLimit) {
            found[party].insert(found[party].end(), count, id);
        }
    }
}

void InterfaceVunDungeon::checkQuestAfterStep(int party)
{
    GuildParty* record = partyRecord(party);
    if (record == nullptr) {
        return;
    }
    GuildParty& p = *record;
    GadgetFilePlayer& player = app_->player;
    setPartyInt(p, StepsSinceDescent, capAdd(partyInt(p, StepsSinceDescent), 1));
    int const q = p.quest;
    QuestRecord const& quest = questRecord(q);
    bool const out = p.floor < 1 || p.floor < quest.startFloor;
    // Raised before the condition is tested, because isQuestConditionMet compares the deepest
    // floor with the goal.
    if (p.floor > player.deepestFloor()) {
        player.deepestFloor() = p.floor;
    }
    if (isQuestConditionMet(party)) {
        setPartyInt(p, partyfields::Order, 7);
        playEvent(quest.completeEvent, true);
        app_->events.pushSetFlag(147, true);
        if (q == 22) {
            playEvent(8957, true);
        }
        // The id is checked because questRecord accepts bad ids, while this write would land
        // outside the quest states.
        if (q >= 0 && q < QuestTable::Count) {
            playerfields::bytes(player)[playerfields::QuestStates + 8 * q + 1] = 1;
        }
        if (quest.requiredVictories > 0) {
            // Must come before returnParty, which sets the floor to 0 and would change the amount
            // and rank handed out.
            addClearMaterials(party, p.floor);
        }
        setGameFlag(179);
        returnParty(party);
        if (q == 6 || q == 8 || q == 17 || q == 20 || q == 22) {
            setGameFlag(180);
            app_->events.pushMessage("全員帰還します", -1, 0, "");
            for (int k = 0; k < GuildPartyCount; ++k) {
                GuildParty& other = player.parties[k];
                // The party that finished the quest has normally left state 2 already, so the loop
                // catches the others still exploring.
                if (other.inUse == 1 && other.state == 2) {
                    returnParty(k);
                    // Follows returnParty so that 3 replaces the 1 written there.
                    setPartyInt(other, PendingResult, 3);
                }
            }
        }
        return;
    }
    // At the goal, a cleared quest or more than 300 steps since the last descent ends the stay and
    // sends the party home.
    if (p.floor >= quest.goalFloor &&
        (playerfields::questCleared(player, q) || partyInt(p, StepsSinceDescent) > 300)) {
        setPartyInt(p, partyfields::Order, 7);
    }
    // True once the party has climbed out of the dungeon or above the floor its quest starts on.
    if (out) {
        returnParty(party);
    }
}

bool InterfaceVunDungeon::onFoundList(int party, int material) const
{
    return std::find(found[party].begin(), found[party].end(), material) != found[party].end();
}

// Checks members first, then item, victories, floor and boss. A quest already cleared reads as not
// met, so checkQuestAfterStep does not reward it twice.
bool InterfaceVunDungeon::isQuestConditionMet(int party) const
{
    GuildParty* record = partyRecord(party);
    if (record == nullptr) {
        return false;
    }
    int const q = record->quest;
    if (!rules_->partyMeetsQuestMembers(party, q) || playerfields::questCleared(app_->player, q)) {
        return false;
    }
    QuestRecord const& quest = questRecord(q);
    int const deepest = app_->player.deepestFloor();
    bool result = true;
    if (quest.requiredItem != 0) {
        if (deepest < quest.goalFloor) {
            return false;
        }
        bool const has = onFoundList(party, quest.requiredItem);
        // For a one-time quest the item alone decides; otherwise its presence is carried into the
        // checks below.
        if (quest.oneTime != 0) {
            return has;
        }
        result = has;
    }
    // A victory quest looks at the deepest floor the player has reached, not at where this party
    // stands, and skips the boss check.
    if (quest.requiredVictories > 0) {
        if (deepest < quest.goalFloor || partyInt(*record, QuestVictories) < quest.requiredVictories) {
            return false;
        }
        return result;
    }
    // From here the party itself has to be on the goal floor or deeper, and a boss quest also
    // needs its event flag set.
    if (record->floor < quest.goalFloor) {
        return false;
    }
    if (quest.bossParty != 0 && app_->events.flag(quest.bossEvent) == 0) {
        return false;
    }
    return result;
}

void InterfaceVunDungeon::returnParty(int party)
{
    GuildParty* record = partyRecord(party);
    // Only an exploring party comes home: one a teleporter has already thrown
    // out keeps its rout rather than being brought home a second time by the
    // quest check of the same step.
    if (record == nullptr || !gameFlag(194) || record->state != 2) {
        return;
    }
    record->state = 1;
    record->floor = 0;
    setPartyInt(*record, PendingResult, 1);
    logLine(1, partyName(party), "は帰還しました。");
    playEvent(5566, true);
    // Flag 147 also holds off battles: encounter gives up while it is set.
    setGameFlag(147);
    setGameFlag(124);
}

void InterfaceVunDungeon::floorEnemies(int party, int f)
{
    GuildParty& p = app_->player.parties[party];
    DungeonFloor const& floor = app_->dungeon.floors[f];
    // The last indexes come from the table: kept inside the lists they index.
    int const lastRare = std::min(floor.lastRare, 5);
    int const lastCommon = std::min(floor.lastCommon, 7);
    // A negative last index means an empty list: without rare parties the common ones are drawn,
    // and without either the Encounter field stays as the caller left it.
    if (gameRandom(100) > 90 && lastRare >= 0) {
        setPartyInt(p, Encounter, floor.rareParties[std::min(gameRandom(lastRare + 1), lastRare)]);
    } else if (lastCommon >= 0) {
        setPartyInt(p, Encounter, floor.commonParties[std::min(gameRandom(lastCommon + 1), lastCommon)]);
    }
}

// Writes the enemy party into the Encounter field, or leaves 0 there when a battle is running,
// flag 147 is set or the floor has no map.
void InterfaceVunDungeon::encounter(int party)
{
    GuildParty* record = partyRecord(party);
    if (record == nullptr) {
        return;
    }
    GuildParty& p = *record;
    setPartyInt(p, Encounter, 0);
    if (battleActive() || gameFlag(147) || !isWalkableFloor(p.floor)) {
        return;
    }
    int const f = p.floor;
    int const q = p.quest;
    QuestRecord& quest = questRecord(q);
    // A boss waits only on the exact goal floor, for a party with the right members, while the
    // quest is open and the boss event's flag is unset.
    bool const boss = rules_->partyMeetsQuestMembers(party, q) && f == quest.goalFloor &&
                      !playerfields::questCleared(app_->player, q) && quest.bossParty != 0 &&
                      app_->events.flag(quest.bossEvent) == 0;
    if (!boss) {
        floorEnemies(party, f);
        return;
    }
    quest.bossCooldown = std::max(0, quest.bossCooldown);
    // After a boss battle is set up the count is 5, so the next five meetings that could bring the
    // boss are ordinary ones.
    if (quest.bossCooldown > 0) {
        --quest.bossCooldown;
        floorEnemies(party, f);
        return;
    }
    if (gameRandom(100) <= 50) {
        floorEnemies(party, f);
        return;
    }
    // The boss appears only to the party being watched in screen mode 1; for the others a notice
    // is given instead.
    if (playerfields::getInt(app_->player, MainScreenMode) == 1 && viewedPartyId() == party) {
        setPartyInt(p, Encounter, quest.bossParty);
        setPartyInt(p, ShowBattle, 1);
        quest.bossCooldown = 5;
        playEvent(quest.bossEvent, false);
        return;
    }
    // Two marks limit the notice: the quest's own shows the messages once, the party's plays the
    // event once for that party.
    if (partyInt(p, BossNoticeGiven) == 0) {
        if (quest.bossNotice == 0) {
            app_->events.pushMessage(
                formatted("『%s』が<br>ボスと遭遇したみたい。<br>CHKパーティーを変更して見に行きましょ", partyName(party).c_str()),
                94, 1, "");
            app_->events.pushMessage("探索モードにしないと、<br>ボス戦は発生しません。", -1, 0, "");
            quest.bossNotice = 1;
        }
        setPartyInt(p, BossNoticeGiven, 1);
        playEvent(8984, true);
    }
}

// Either harms the party or lets it search: a roll that springs no trap, and a trap that is
// disarmed, both end in findMaterials.
void InterfaceVunDungeon::triggerTrap(int party)
{
    GuildParty* record = partyRecord(party);
    if (record == nullptr || !isWalkableFloor(record->floor)) {
        return;
    }
    GuildParty& p = *record;
    int const f = p.floor;
    int const c = compressDisplayValue(f);
    // Rises by one for five points of the compressed floor value and stops at 50: a value of 50
    // gives 40.
    int const chance = std::min(50, c / 5 + 30);
    int const power = c + 15 + (gameFlag(39) ? 20 : 0);
    // While the count lasts, the call only lowers it: no trap and no search. findMaterials raises
    // it by 5 after a find.
    if (partyInt(p, TrapCountDown) > 0) {
        setPartyInt(p, TrapCountDown, partyInt(p, TrapCountDown) - 1);
        return;
    }
    if (chance > gameRandom(100)) {
        bool disarmed = false;
        // The first member who disarms it ends the attempts.
        for (int i = 0; i < 6 && !disarmed; ++i) {
            int const m = placeMember(party, i);
            if (m == 0) {
                continue;
            }
            GuildMember const g = rules_->member(m);
            if (g.get(em::Hp) < 1) {
                continue;
            }
            long long const sum = 0LL + g.get(em::TrapSkill) + app_->settings.memberClass(m).trapBonus +
                                  std::max(0, g.get(em::TrapBonus)) + 20;
            // Summed in 64 bits and clamped, so extreme stored values cannot wrap before the draw.
            int const skill = static_cast<int>(std::clamp<long long>(sum, INT_MIN, INT_MAX));
            int const a = gameRandom(skill);
            int const b = gameRandom(power);
            // A tie goes to the trap, and the next living member gets a try.
            if (a > b) {
                logLine(1, memberName(m), "がトラップ解除に成功♪");
                disarmed = true;
            }
        }
        if (!disarmed) {
            app_->sound.playSe(6);
            if (gameRandom(100) > 90 && f > 20) {
                logLine(1, "おおっと！　テレポーター");
                logLine(1, partyName(party), "がダンジョンから放り出された！");
                playEvent(8584, true);
                returnParty(party);
                // Has to follow returnParty, which writes 1 into the same field.
                setPartyInt(p, PendingResult, 2);
                return;
            }
            // Share of maximum HP that bounds the damage: 0.4 on floor 30 and 0.95 from floor 85
            // on. A member with 200 HP on floor 30 rolls on 80.
            double const rate = std::min(0.95, f / 100.0 + 0.1);
            playEvent(8583, true);
            logLine(0, "おおっと！　トラップだ！");
            for (int i = 0; i < 6; ++i) {
                int const m = placeMember(party, i);
                if (m == 0) {
                    continue;
                }
                GuildMember g = rules_->member(m);
                if (g.get(em::Hp) < 1) {
                    continue;
                }
                int const d = gameRandom(static_cast<int>(g.get(em::MaxHp) * rate));
                logLine(1, memberName(m), formatted("に%dのダメージ！", d));
                // A trap leaves at least 1 HP, so it does not fell a member.
                g.set(em::Hp, std::max(1, g.get(em::Hp) - d));
            }
            return;
        }
    }
    findMaterials(party, f);
}

// Gives each living member a draw in all three rarity groups, from the lists built by
// buildObtainableMaterialLists. Finds go to the party's found list, not to the stored count.
void InterfaceVunDungeon::findMaterials(int party, int f)
{
    GuildParty& p = app_->player.parties[party];
    int const band = floorBand(f);
    int const top = f <= 40 ? 0 : f <= 80 ? 1 : 2;
    int const phase = playerfields::getInt(app_->player, playerfields::CyclePhase);
    static constexpr int doubledCodes[] = {64, 65, 66, 68, 69, 79, 108, 109, 110, 111, 112};
    bool anything = false;
    for (int i = 0; i < 6; ++i) {
        int const m = placeMember(party, i);
        if (m == 0) {
            continue;
        }
        int r = std::min(gameRandom(top), top);
        // About half the time the rank is fixed by depth instead of drawn. Past floor 100 it
        // starts low again: floor 120 gives 0, floor 160 gives 1, and beyond 180 the floor modulo
        // 3 decides.
        if (gameRandom(100) < 50) {
            r = f <= 40 ? 0 : f <= 80 ? 1 : f <= 100 ? 2 : f <= 140 ? 0 : f <= 180 ? 1 : f % 3;
        }
        GuildMember g = rules_->member(m);
        if (app_->settings.memberClass(m).id == 10 || g.get(em::Hp) < 1) {
            continue;
        }
        for (int k = 2; k >= 0; --k) {
            long long const base = static_cast<long long>(g.get(em::TrapSkill)) + 100;
            long long const rareBonus = std::max(0, g.get(em::RareFindBonus)) + 100LL;
            long long chance;
            if (k == 2) {
                // Chances are out of 1,000. With trap skill 50 and no bonuses, rarity 2 has 3 up
                // to floor 100 and 21 beyond, doubled in phase 2; rarity 1 has 30 and rarity 0 has
                // 150.
                chance = base * rareBonus / 100 / (f > 100 ? 7 : 50) * (phase == 2 ? 2 : 1);
            } else if (k == 1) {
                chance = base * rareBonus / 100 / 5;
            } else {
                int const commonBonus = g.get(em::CommonFindBonus);
                chance = commonBonus > 0 ? base * (commonBonus + 100LL) / 100 : base;
            }
            std::vector<int> const& list = obtainable[m][k][r];
            if (list.empty()) {
                continue;
            }
            int const size = static_cast<int>(list.size());
            // Ids entered several times in a list are drawn more often, which is how quest
            // materials get their weight.
            int const id = list[static_cast<std::size_t>(std::min(gameRandom(size), size - 1))];
            if (id < 0 || id >= UnitWeaponTable::MaterialCount) {
                continue;
            }
            WeaponMaterialRecord const& material = app_->weapons.materials[id];
            if (material.quest != 0) {
                // A quest's material can be found only by a party that is on that quest.
                if (material.quest != p.quest) {
                    continue;
                }
                QuestRecord const& quest = questRecord(material.quest);
                if (quest.oneTime != 0) {
                    // Only the party that can fulfil the quest finds its item,
                    // and only from the target floor on, the way the quest
                    // condition asks for it.
                    if (!rules_->partyMeetsQuestMembers(party, material.quest) || f < quest.goalFloor) {
                        continue;
                    }
                    chance *= 10;
                }
            }
            if (std::find(std::begin(doubledCodes), std::end(doubledCodes), material.findCode) !=
                std::end(doubledCodes)) {
                chance *= 2;
            }
            std::int32_t stored;
            std::memcpy(&stored, app_->player.image() + GadgetFilePlayer::MaterialsOffset + 8 * id, sizeof stored);
            // A material held 1,000 times over is not looked for at all.
            for (int t = band - 2 * r; t > 0 && stored < 1000; --t) {
                if (gameRandom(1000) < chance) {
                    logLine(1, memberName(m), formatted("が%sをゲット♪", material.name.c_str()));
                    found[party].push_back(id);
                    std::size_t const counter = k == 0 ? em::CommonFinds : em::RareFinds;
                    g.set(counter, std::min(FindsCap, g.get(counter) + 1));
                    anything = true;
                }
            }
        }
    }
    if (anything) {
        // Makes the next five trap calls pass without effect, so finds do not follow one another
        // directly.
        setPartyInt(p, TrapCountDown, capAdd(partyInt(p, TrapCountDown), 5));
    }
}

// Sorts materials by member, rarity and rank index. It reads the material and unit tables, so
// these must be loaded first, and it clears each list so a second call adds no duplicates.
void InterfaceVunDungeon::buildObtainableMaterialLists()
{
    for (int u = 1; u < GuildMemberCount; ++u) {
        UnitRecord const& unit = app_->battleUnits.units[u];
        for (int k = 0; k < 3; ++k) {
            std::vector<int>(&lists)[3] = obtainable[u][k];
            for (auto& list : lists) {
                list.clear();
            }
            if (k == 2) {
                // For rarity 2 each rank list starts with one fixed id: 1, 2 and 3 in turn.
                for (int r = 0; r < 3; ++r) {
                    lists[r].push_back(r + 1);
                }
            }
            for (int id = 1; id < UnitWeaponTable::MaterialCount; ++id) {
                WeaponMaterialRecord const& m = app_->weapons.materials[id];
                if (m.rarity != k || (k < 2 && m.used == 0)) {
                    continue;
                }
                if (k < 2) {
                    bool const ownAttribute = std::find(std::begin(unit.attributes), std::end(unit.attributes),
                                                        m.attribute) != std::end(unit.attributes);
                    if ((m.rank >= 4 || ownAttribute) && m.rank >= 1 && m.rank <= 3) {
                        lists[m.rank - 1].push_back(id);
                    }
                }
                if (m.quest != 0) {
                    int const copies = k == 2 ? 4 : 2;
                    // Quest materials go into all three rank lists whatever their rank, four
                    // copies for rarity 2 and two otherwise, so the member's rank roll does not
                    // shut them out.
                    for (auto& list : lists) {
                        list.insert(list.end(), copies, id);
                    }
                }
            }
        }
    }
}

// Each call adds one to the counter and unlocks at most one item, after which the counter starts
// again from 0.
void InterfaceVunDungeon::decodeBlueprint()
{
    GadgetFilePlayer& player = app_->player;
    int const counter = playerfields::getInt(player, BlueprintCounter) + 1;
    playerfields::setInt(player, BlueprintCounter, counter);
    int limit = 0;
    int const tiers[][2] = {{37, 1}, {38, 2}, {39, 3}, {40, 4}, {95, 5}};
    for (auto const& tier : tiers) {
        if (playerfields::questCleared(player, tier[0])) {
            // Later rows overwrite earlier ones, so the last cleared quest in the table sets the
            // highest rank allowed.
            limit = tier[1];
        }
    }
    std::uint8_t* creatable = playerfields::bytes(player) + ItemCreatable;
    // The first pass looks at items that are not weapons, the second at weapons, so the former get
    // the earlier chance.
    for (int pass = 0; pass < 2; ++pass) {
        for (int id = 0; id < UnitWeaponTable::WeaponCount; ++id) {
            UnitWeaponRecord const& item = app_->weapons.weapons[id];
            bool const secondPass = app_->weapons.kindOf(item).places[0] == 1;
            if (secondPass != (pass == 1) || creatable[id] != 0 || item.used == 0 || item.rank < 1 ||
                item.rank > limit) {
                continue;
            }
            if (item.requiredQuest != 0 && !playerfields::questCleared(player, item.requiredQuest)) {
                continue;
            }
            // Calls needed since the last unlock: 8 at rank 1, 64 at rank 3. After that each item
            // still has to win a roll of about one in twenty.
            long long const needed = static_cast<long long>(item.rank + 1) * (item.rank + 1) * (item.rank + 1);
            if (needed > counter || gameRandom(1000) >= 50) {
                continue;
            }
            creatable[id] = 1;
            playerfields::setInt(player, BlueprintCounter, 0);
            app_->events.pushMessage("ふう、設計図の解読ができましたよ", 59, 2, "");
            app_->events.pushMessage("でかした", 94, 1, "");
            app_->events.pushMessage(formatted("%sが作成可能になりました", item.name.c_str()), 0, 2, "");
            return;
        }
    }
}

// Works like decodeBlueprint with its own counter, but without a random roll: the first class that
// meets rank, power and call count is unlocked.
void InterfaceVunDungeon::findMaskBook()
{
    GadgetFilePlayer& player = app_->player;
    int const counter = playerfields::getInt(player, MaskBookCounter) + 1;
    playerfields::setInt(player, MaskBookCounter, counter);
    int limit = 0;
    double a = 1000;
    double b = 0;
    // The later conditions override the earlier ones, so the last one that holds sets both the
    // rank limit and the figures for the threshold.
    if (app_->events.flag(6) != 0) {
        limit = 1, a = 10, b = 8;
    }
    if (playerfields::questCleared(player, 76)) {
        limit = 1, a = 9, b = 8;
    }
    if (playerfields::questCleared(player, 77)) {
        limit = 2, a = 40, b = 50;
    }
    if (app_->events.flag(493) != 0) {
        limit = 3, a = 60, b = 100;
    }
    std::uint8_t* unlocked = playerfields::bytes(player) + playerfields::ClassUnlocked;
    for (int id = 0; id < playerfields::ClassCount; ++id) {
        UnitSettingRecord const* c = app_->settings.record(1, id);
        if (id == 98 || c == nullptr || unlocked[id] != 0 || c->used == 0 || c->rank < 1 || c->rank > limit) {
            continue;
        }
        long long power = 0;
        int requirements = 0;
        for (int value : c->unlockValues) {
            if (value == 0) {
                continue;
            }
            ++requirements;
            for (int m = 0; m < GuildMemberCount; ++m) {
                GuildMember const g = rules_->member(m);
                if (g.get(GuildMember::InGuild) != 1) {
                    continue;
                }
                int const unitId = g.get(GuildMember::UnitId);
                if (unitId < 0 || unitId >= GadgetBattleUnit::UnitCount) {
                    continue;
                }
                for (int attribute : app_->battleUnits.units[unitId].attributes) {
                    // Adds the member's level for each matching attribute. The sum is shared by
                    // all of the class's requirements, so plenty of one can make up for little of
                    // another.
                    power += attribute == value ? g.get(GuildMember::Level) : 0;
                }
            }
        }
        // With a 40, b 50 and two requirements the guild needs 720 levels; with 10, 8 and one
        // requirement, 14.
        long long const threshold = static_cast<long long>(a / 100 * 18 * b * requirements);
        // The fourth power of rank + 1 is the number of calls needed: 16 at rank 1 and 81 at rank
        // 2.
        long long const tierCost = static_cast<long long>(c->rank + 1) * (c->rank + 1) * (c->rank + 1) * (c->rank + 1);
        if (power < threshold || tierCost > counter) {
            continue;
        }
        unlocked[id] = 1;
        playerfields::setInt(player, MaskBookCounter, 0);
        app_->events.pushMessage("ネリカさん、<br>新しい仮面の書を手に入れました！", 98, 2, "");
        app_->events.pushMessage("おお！", 59, 1, "");
        app_->events.pushMessage(formatted("新たな英雄のペルソナ。名前は、<br>『%s』ね", c->name.c_str()), 94, 1, "");
        playEvent(c->classEvent, true);
        return;
    }
}
