// The world's frame: parties resting, recovering, developing and exploring,
// the shop's restock, the floors' seen-timers and the departures.
#include "MainWorld.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "GameApplication.h"
#include "GameRandom.h"
#include "GuildMember.h"
#include "InterfaceBasePlayer.h"
#include "InterfaceVunBattle.h"
#include "WorldMath.h"

namespace {

namespace party = partyfields;

// Member fields beyond GuildMember's names.
constexpr std::size_t MotivationCounter = 620;

// Player-record values by offset.
using playerfields::ViewedParties;
using playerfields::ViewSelector;
// These are byte offsets into the player record. value() turns them into indexes of gameValues, so
// each must be at least 1008 and a multiple of 4.
constexpr std::size_t DeparturesMade = 1612;
constexpr std::size_t SweetsSlotsAt = 1648;
constexpr std::size_t ShopCountdown = 1684;

constexpr int MenuSceen = 7;
constexpr int PartyResultSceen = 25;
// Set at departure but spent only by rest(), so it is the wait after the party is home again. With
// a pace factor of 1 and motivation of 80 or more, each visit takes 60: fifteen visits bring it to
// 0 and the sixteenth lets the party go.
constexpr int RestAtDeparture = 900;

using partyfields::placeMember;

}  // namespace

// The callbacks stored here capture this, so the world must stay at one address: a copied or moved
// world would carry callbacks that still point at the old one.
MainWorld::MainWorld(GameApplication& app) : app_(app), lists_(FloorCount)
{
    dungeon.setup(SceenIdMain, &app);
    dungeon.battleActive = [this] { return battleActive != 0; };
    dungeon.cellSeen = [this](int floor, int x, int y) { noteCellSeen(floor, x, y); };
    dungeon.settleSeenTimers = [this](int floor) { settleFloor(floor); };
    stepParty = [this](int party) { dungeon.stepParty(party); };
    syncPartyMapPosition = [this](int party) { dungeon.syncPartyMapPosition(party); };
    requestNameInput = [this] { askForName(); };
    raiseStageEvents = [this] { playStageEvents(); };
    checkMissingUnits = [this] { return takeMissingUnits(); };
    checkNewMembers = [this] { takeNewMembers(); };
    checkStoryFlagEvent = [this] { playStoryFlagEvent(); };
    raiseFloorEvent = [this] { return playFloorEvent(); };
    checkQuestUnlocks = [this] { unlockNextQuest(); };
    applyClassAndEquipmentChanges = [this](int party) { upgradeClassesAndEquipment(party); };
}

// The callbacks keep a reference to the battle, and the battle keeps a pointer to this world, so
// both must live for as long as either may call the other. The instant field is set before each
// start: 0 for a battle that is shown, 1 for one that is not.
void MainWorld::bindBattle(InterfaceVunBattle& battle)
{
    battle.bindDungeon(&dungeon);
    beginBattle = [&battle](int party) {
        battle.party = party;
        battle.instant = 0;
        battle.beginBattle();
    };
    startBattle = [&battle](int party) {
        battle.party = party;
        battle.instant = 1;
        battle.startBattle();
    };
    playBattleBgm = [&battle](int floor, int enemyParty) { battle.playBattleBgm(floor, enemyParty); };
    runInstantBattle = [&battle](int party) { battle.runInstantBattle(party); };
    // updateWorld goes on running the battle each frame until this clears the mark.
    battle.ended = [this] { battleActive = 0; };
}

bool MainWorld::flag(int n) const { return app_.player.gameFlags[n] != 0; }
void MainWorld::setFlag(int n, std::uint8_t v) { app_.player.gameFlags[n] = v; }

// Offsets count bytes from the start of the record and gameValues begins at 1008, so ShopCountdown
// at 1684 is index (1684 - 1008) / 4 = 169. The range is not checked, and an offset below 1008
// would wrap around because it is unsigned.
std::int32_t& MainWorld::value(std::size_t offset) { return app_.player.gameValues[(offset - 1008) / 4]; }
std::int32_t MainWorld::value(std::size_t offset) const { return app_.player.gameValues[(offset - 1008) / 4]; }

int MainWorld::framesPerStep() const { return dungeon.framesPerStep(); }

int MainWorld::seenTimerForFloor(int floor) { return InterfaceVunDungeon::seenTimerForFloor(floor); }

void MainWorld::updateWorld()
{
    // The flag an event queues to stop encounters until the music is chosen again.
    if (flag(147)) {
        setFlag(147, 0);
        setFlag(161, 0);
        chooseBgm();
    }
    // The ramp after the choice: a new piece starts its rise in this frame.
    fadeBgm();
    requestNameInput();
    // Runs before the parties tick, so a battle begun in tickParties gets its first run in the
    // next frame.
    if (battleActive != 0) {
        runInstantBattle(battleParty);
    }
    tickParties();
    raiseStageEvents();
    if (flag(39)) {
        app_.system.flag4015 = 1;
    }
    // A true result ends the frame here: new members, story events and the reevaluation timer all
    // wait for a later frame.
    if (checkMissingUnits()) {
        return;
    }
    checkNewMembers();
    checkStoryFlagEvent();
    if (flag(196)) {
        // The timer loses 1 a frame whatever the world's speed, so from 60 the checks below come
        // round on the sixtieth frame. A frame in which a floor event is raised leaves out the
        // quest unlocks until the next round.
        reevaluationTimer -= 1.0;
        if (reevaluationTimer <= 0) {
            reevaluationTimer = 60;
            InterfaceBasePlayer rules(app_);
            rules.checkAchievements();
            rules.unlockMemosByProgress();
            if (!raiseFloorEvent()) {
                checkQuestUnlocks();
            }
        }
    }
}

bool MainWorld::menuItemOpen() const { return app_.sceens[MenuSceen].item > 0; }

// Returns 0 while the world stands still. An open menu item stops it unless option208 is 1, and
// menu 4 stops it even then.
int MainWorld::speed() const
{
    if (pauseByte != 0) {
        return 0;
    }
    if (menuItemOpen() && (app_.system.option208 != 1 || app_.sceens[MenuSceen].menu == 4)) {
        return 0;
    }
    return InterfaceBasePlayer(app_).speedMultiplier();
}

void MainWorld::tickParties()
{
    if (!flag(196)) {
        return;
    }
    int const t = speed();
    // Called before the test for a standing world, so the cycle is told of a speed of 0 as well.
    InterfaceBasePlayer(app_).advanceCycle(t);
    if (t == 0) {
        return;
    }
    // The countdown moves only in frames that are not paused. The refresh then takes its loss from
    // the speed of this one frame.
    if (--floorRefreshCountdown <= 0) {
        floorRefreshCountdown = RefreshFrames;
        refreshFloors(t);
    }
    for (int p = 1; p < GuildPartyCount; ++p) {
        GuildParty& g = app_.player.parties[p];
        if (g.inUse != 1) {
            continue;
        }
        if (partyInt(g, party::PendingResult) != 0) {
            // One homecoming a frame: the others wait for the next.
            takePendingResult(p);
            // Leaving the loop also costs the parties with higher numbers their tick in this
            // frame; the shop below still gets its own.
            break;
        }
        if (g.floor < 1 && g.state != 2) {
            tickAtBase(p);
        }
        // Not an else: rest() inside tickAtBase may just have sent the party out and set its
        // floor. It then comes through here in the same frame, where the StepCountdown that
        // recover() set holds back its first step.
        if (g.floor > 0) {
            tickInDungeon(p);
        }
    }
    restockShop();
}

// Result 2 clears resultNotDefeat and 3 clears resultNotCalledHome; any other value leaves both
// true. The pending result is zeroed here so that the same homecoming is not taken again in the
// next frame.
void MainWorld::takePendingResult(int p)
{
    GuildParty& g = app_.player.parties[p];
    std::int32_t const result = partyInt(g, party::PendingResult);
    resultParty = p;
    resultNotDefeat = result != 2;
    resultNotCalledHome = result != 3;
    setPartyInt(g, party::PendingResult, 0);
    app_.sceens[PartyResultSceen].openRequest = 1;
    // A material found twice is listed twice and counted twice. The list is left as it is and
    // emptied by sendPartyOnQuest at the next departure, so a result must be taken exactly once.
    for (int m : dungeon.found[p]) {
        if (m < 0 || m >= GadgetFilePlayer::MaterialCount) {
            continue;
        }
        // A material's record is raw bytes: a 32-bit count in the first four, then a mark in the
        // fifth. memcpy reads and writes the count without relying on the bytes being aligned for
        // an int.
        std::uint8_t* material = app_.player.materials[m];
        std::int32_t count;
        std::memcpy(&count, material, sizeof count);
        count = capAdd(count, 1, 9999);
        std::memcpy(material, &count, sizeof count);
        material[4] = 1;
    }
}

// Works once each time StepCountdown has run down; recover() sets it anew. Development comes
// before healing, so a hurt party with work left still develops. State 3 is developing, 1 hurt and
// 0 idle, and only state 0 passes partyCanDepart.
void MainWorld::tickAtBase(int p)
{
    GuildParty& g = app_.player.parties[p];
    std::int32_t const countdown = partyInt(g, party::StepCountdown);
    if (countdown > 0) {
        setPartyInt(g, party::StepCountdown, countdown - 1);
        return;
    }
    InterfaceBasePlayer rules(app_);
    bool hurt = false;
    recover(p, hurt);
    rules.refreshPartyStoredValue(p);
    if (partyInt(g, partyfields::DevelopmentLeft) > 0) {
        develop(p);
    } else if (hurt) {
        g.state = 1;
    } else {
        g.state = 0;
        rest(p);
    }
}

void MainWorld::recover(int p, bool& hurt)
{
    GuildParty& g = app_.player.parties[p];
    InterfaceBasePlayer rules(app_);
    // The members' partyRecovery values are summed first, because every member then gains the same
    // total.
    int bonus = 1;
    for (int i = 0; i < 6; ++i) {
        if (int const m = placeMember(g, i); m != 0) {
            bonus += app_.settings.memberClass(m).partyRecovery;
        }
    }
    setPartyInt(g, party::StepCountdown, cutToInt(rules.partyPaceFactor(p) * 3 * framesPerStep()));
    bool lowMotivation = false;
    for (int i = 0; i < 6; ++i) {
        int const m = placeMember(g, i);
        if (m == 0) {
            continue;
        }
        GuildMember member = rules.member(m);
        std::int32_t const maxHp = member.stat(0);
        std::int32_t const maxMp = member.stat(1);
        // With 1000 maximum HP, 400 left and a bonus of 3, a visit gives 400 + 5 + 3 = 408. The
        // division drops fractions, so below 200 maximum HP only the bonus counts. The sum is made
        // in long long so that it cannot overflow before min cuts it to the maximum.
        member.setCurrent(0, static_cast<std::int32_t>(
                                 std::min<long long>(maxHp, 0LL + member.current(0) + maxHp / 200 + bonus)));
        member.setCurrent(1, static_cast<std::int32_t>(std::min<long long>(maxMp, 0LL + member.current(1) + bonus)));
        // Only missing HP marks the party as hurt; missing MP does not keep it from leaving.
        if (member.current(0) < maxHp) {
            hurt = true;
        }
        std::int32_t motivation = member.get(GuildMember::Motivation);
        // Motivation drifts toward a target that falls by 10 for each trip counted in WorkCount: 3
        // trips give 70, 12 give -20. The cut to 0 below keeps a negative target from pulling
        // motivation under zero.
        std::int32_t const target = (10 - member.get(GuildMember::WorkCount)) * 10;
        if (motivation < target) {
            // A rise sets the counter to 10 and the next ten visits count it down, so motivation
            // gains one point on every eleventh visit.
            std::int32_t const counter = member.get(MotivationCounter);
            if (counter <= 0) {
                ++motivation;
                member.set(MotivationCounter, 10);
            } else {
                member.set(MotivationCounter, counter - 1);
            }
        } else if (motivation > target) {
            // Above 100 the draw has to pass 90 instead of 70, so motivation falls more slowly
            // there.
            if (gameRandom(100) > (motivation > 100 ? 90 : 70)) {
                --motivation;
            }
        }
        if (motivation < 1) {
            motivation = 0;
        }
        member.set(GuildMember::Motivation, motivation);
        if (motivation < 80) {
            lowMotivation = true;
        }
    }
    // Flag 197 is what lets restockShop fill slots, so this event opens the restocking, with a
    // first wait of sixty steps. Party 1 does not set it off.
    if (flag(122) && p != 1 && lowMotivation && app_.events.play(8970, true, true, false)) {
        value(ShopCountdown) = framesPerStep() * 60;
        setFlag(197, 1);
    }
}

// The format must take exactly one string. The name is measured with strnlen because it may fill
// its field without a closing zero byte. A line of more than 511 bytes is cut.
void MainWorld::appendLog(int p, char const* format, char const* text)
{
    char line[512];
    std::snprintf(line, sizeof line, format, text);
    char const* name = playerfields::partyName(app_.player, p);
    app_.logs.append(1, 1, std::string(name, strnlen(name, playerfields::PartyNameBytes)), line);
}

void MainWorld::develop(int p)
{
    GuildParty& g = app_.player.parties[p];
    InterfaceBasePlayer rules(app_);
    g.state = 3;
    int const power = rules.partyDevelopPower(p);
    for (int i = 0; i < playerfields::StorageCount; ++i) {
        // This is a copy, so both branches below have to write it back to storage.
        StoredItem entry = playerfields::storedItem(app_.player, i);
        if (entry.developingParty != p) {
            continue;
        }
        entry.item.value -= power;
        setPartyInt(g, partyfields::DevelopmentLeft, partyInt(g, partyfields::DevelopmentLeft) - power);
        if (entry.item.value < 1) {
            entry.developingParty = 0;
            setPartyInt(g, party::DevelopmentTotal, partyInt(g, party::DevelopmentTotal) - entry.developmentPoints);
            playerfields::setStoredItem(app_.player, i, entry);
            app_.sound.playSe(49);
            appendLog(p, "が%sを完成させました。", app_.weapons.slotName(entry.item).c_str());
            rules.refreshPartyStoredValue(p);
        } else {
            playerfields::setStoredItem(app_.player, i, entry);
        }
        // Only the first item this party is developing gets the power, so its items are finished
        // one after another in storage order.
        break;
    }
}

void MainWorld::rest(int p)
{
    GuildParty& g = app_.player.parties[p];
    InterfaceBasePlayer rules(app_);
    // With a pace factor of 1 this is 60 a visit, halved to 30 below a motivation of 80 and
    // quartered to 15 below 20. The max with 1 further down keeps the countdown moving when the
    // division gives 0.
    int k = cutToInt(60 / rules.partyPaceFactor(p));
    std::int32_t const motivation = partyInt(g, partyfields::Motivation);
    if (motivation < 20) {
        k /= 4;
    } else if (motivation < 80) {
        k /= 2;
    }
    std::int32_t const left = partyInt(g, party::RestCountdown) - std::max(1, k);
    if (left >= 0) {
        setPartyInt(g, party::RestCountdown, left);
        return;
    }
    setPartyInt(g, party::RestCountdown, 0);
    std::int32_t const retry = partyInt(g, party::Retry);
    // Retry 1 sends the party out again whatever its motivation; 2 sends it only above 50. Other
    // values leave it at home.
    if (retry != 1 && retry != 2) {
        return;
    }
    // A party whose menu is open is held back. Its countdown stays at 0, so the departure is tried
    // again at the next visit.
    if (menuItemOpen() && menuParty() == p) {
        return;
    }
    app_.tips.unlockMemo(75);
    applyClassAndEquipmentChanges(p);
    if (retry == 1 || partyInt(g, partyfields::Motivation) > 50) {
        sendPartyOnQuest(p, partyInt(g, party::RetryQuest));
    }
}

void MainWorld::tickInDungeon(int p)
{
    GuildParty& g = app_.player.parties[p];
    std::int32_t const countdown = partyInt(g, party::StepCountdown);
    if (countdown > 0) {
        setPartyInt(g, party::StepCountdown, countdown - 1);
        return;
    }
    stepParty(p);
    // Written after the step and replaced below when the step led to an encounter: the party then
    // waits six plain steps, without the pace factor.
    setPartyInt(g, party::StepCountdown, cutToInt(InterfaceBasePlayer(app_).partyPaceFactor(p) * framesPerStep()));
    std::int32_t const enemy = partyInt(g, party::Encounter);
    if (enemy <= 0) {
        return;
    }
    battleParty = p;
    // A battle is shown when the party asks for it or when the main screen is on that party.
    // Otherwise it is started as an instant one, with only a sound.
    bool const viewed = !flag(150) && app_.player.mainScreenMode() == 1 && dungeon.viewedPartyId() == p;
    if (partyInt(g, party::ShowBattle) == 1 || viewed) {
        beginBattle(p);
        playBattleBgm(g.floor, enemy);
    } else {
        startBattle(p);
        app_.sound.playSe(47);
    }
    battleActive = 1;
    setPartyInt(g, party::StepCountdown, framesPerStep() * 6);
}

// A slot outside the shop reads as 0, the same as an empty one.
int MainWorld::sweetsSlot(int slot) const
{
    return slot >= 0 && slot < SweetsSlots ? value(SweetsSlotsAt + 4 * static_cast<std::size_t>(slot)) : 0;
}

void MainWorld::setSweetsSlot(int id, int slot)
{
    if (slot >= 0 && slot < SweetsSlots) {
        value(SweetsSlotsAt + 4 * static_cast<std::size_t>(slot)) = id;
    }
}

bool MainWorld::sweetsUsable(int s) const
{
    // The draw's top value lies past the table: drawn, never taken.
    if (s < 0 || s >= UnitSweetsTable::Count) {
        return false;
    }
    UnitSweetsRecord const& r = app_.sweets.records[s];
    return r.used != 0 && (r.requiredQuest == 0 || playerfields::questCleared(app_.player, r.requiredQuest));
}

void MainWorld::restockShop()
{
    // A reference into the player record, so the assignments below are kept there. The countdown
    // runs even while flag 197 is still off.
    std::int32_t& countdown = value(ShopCountdown);
    if (countdown > 0) {
        --countdown;
        return;
    }
    bool const secondKeeper = playerfields::questCleared(app_.player, 54);
    if (!flag(197)) {
        return;
    }
    bool emptySeen = false;
    for (int slot = 0; slot < ShopSlots; ++slot) {
        if (sweetsSlot(slot) != 0) {
            continue;
        }
        emptySeen = true;
        int s = 0;
        bool taken = false;
        // Each empty slot gets five draws at most and takes the first usable one. If all five
        // fail, the next empty slot is tried; the first slot filled ends the restock, so one item
        // is placed at a time.
        for (int draw = 0; draw < 5 && !taken; ++draw) {
            s = gameRandom(UnitSweetsTable::Count);
            taken = sweetsUsable(s);
        }
        if (!taken) {
            continue;
        }
        // The second draw is made only once quest 54 is cleared, because && stops at a false left
        // side.
        char const* keeper = secondKeeper && gameRandom(100) > 30 ? "ルミナさん" : "ちさとちゃん";
        char line[512];
        std::snprintf(line, sizeof line, "が%sを店に並べました。", app_.sweets.records[s].name.c_str());
        app_.logs.append(1, 1, keeper, line);
        setSweetsSlot(s, slot);
        countdown = cutToInt(framesPerStep() * 300 * InterfaceBasePlayer(app_).partyPaceFactor(1));
        app_.events.play(8971, true, true, false);
        GuildParty& first = app_.player.parties[1];
        setPartyInt(first, party::SweetsPlaced, capAdd(partyInt(first, party::SweetsPlaced), 6));
        if (partyInt(first, party::SweetsPlaced) > 5) {
            app_.tips.unlockMemo(73);
        }
        return;
    }
    // Empty slots without a usable draw cost a full wait. When every slot is full the countdown
    // stays at 0, so the slots are looked at again at each tick and a freed one is refilled
    // without delay.
    if (emptySeen) {
        countdown = cutToInt(framesPerStep() * 300 * InterfaceBasePlayer(app_).partyPaceFactor(1));
    }
}

bool MainWorld::isQuestAvailable(int quest) const
{
    if (quest < 0 || quest >= QuestTable::Count) {
        return false;
    }
    QuestRecord const& q = app_.quests.records[quest];
    if (q.used == 0) {
        return false;
    }
    // Zero entries are unused places; every other prerequisite must be cleared.
    for (int pre : q.prerequisites) {
        if (pre != 0 && !playerfields::questCleared(app_.player, pre)) {
            return false;
        }
    }
    if (value(1120) < q.requiredDepth) {
        return false;
    }
    // The range is tested before the party is looked up, so a bad number in the table makes the
    // quest unavailable instead of reading outside the parties.
    if (q.requiredParty != 0 &&
        (q.requiredParty < 0 || q.requiredParty >= GuildPartyCount || app_.player.parties[q.requiredParty].inUse != 1)) {
        return false;
    }
    return q.startFloor <= 100 || flag(39);
}

// The material's number is not checked here; takePendingResult skips those outside the table.
void MainWorld::addFoundMaterial(int p, int material)
{
    if (p >= 0 && p < GuildPartyCount) {
        dungeon.found[p].push_back(material);
    }
}

// Quest 0 stands for none and is refused. Party 1 may leave only once flag 39 is set.
bool MainWorld::partyCanDepart(int p, int q) const
{
    if (p < 1 || p >= GuildPartyCount || q < 1 || q >= QuestTable::Count) {
        return false;
    }
    GuildParty const& g = app_.player.parties[p];
    QuestRecord const& quest = app_.quests.records[q];
    if (g.inUse != 1 || (quest.oneTime != 0 && playerfields::questCleared(app_.player, q)) || (p == 1 && !flag(39))) {
        return false;
    }
    bool anyone = false;
    for (int i = 0; i < 6; ++i) {
        anyone = anyone || placeMember(g, i) != 0;
    }
    // A start floor outside the dungeon has no entry to stand on.
    return anyone && g.state == 0 && quest.startFloor >= 1 && quest.startFloor < FloorCount;
}

void MainWorld::sendOrderedParty(int p, int q)
{
    // Tested first so that a party that cannot leave is not changed. sendPartyOnQuest tests again
    // after the changes.
    if (partyCanDepart(p, q)) {
        applyClassAndEquipmentChanges(p);
    }
    sendPartyOnQuest(p, q);
}

void MainWorld::sendPartyOnQuest(int p, int q)
{
    if (!partyCanDepart(p, q)) {
        // A one-time quest already cleared is forgotten, retry and all.
        if (p >= 1 && p < GuildPartyCount && q >= 1 && q < QuestTable::Count) {
            GuildParty& g = app_.player.parties[p];
            if (g.inUse == 1 && app_.quests.records[q].oneTime != 0 && playerfields::questCleared(app_.player, q)) {
                g.quest = 0;
                setPartyInt(g, party::RetryQuest, 0);
            }
        }
        return;
    }
    GuildParty& g = app_.player.parties[p];
    QuestRecord& quest = app_.quests.records[q];
    int const floor = quest.startFloor;
    InterfaceBasePlayer rules(app_);
    if (rules.partyMeetsQuestMembers(p, q) && app_.events.play(quest.departEvent, true, true, false)) {
        app_.events.pushSetFlag(147, true);
    }
    app_.events.play(5563, true, true, false);
    appendLog(p, "%s", "が探索に向かいました。");
    if (floor > app_.player.deepestFloor()) {
        // speed() returns 0 while this byte is set, so the world stands still from here until it
        // is cleared elsewhere.
        pauseByte = 1;
        app_.helpLine.setText("『探索』で様子を見に行ってみましょう");
        app_.helpLine.shown = 1;
        value(ViewedParties) = p;
        value(ViewSelector) = 0;
    }
    DungeonFloor const& f = app_.dungeon.floors[floor];
    // The floor above 0 hands the party over from tickAtBase to tickInDungeon. The clamps keep its
    // cell inside the grid, which markCellSeen needs.
    g.floor = floor;
    g.cellX = std::clamp(f.entryColumn, 0, DungeonGrid - 1);
    g.cellY = std::clamp(f.entryRow, 0, DungeonGrid - 1);
    g.state = 2;
    setPartyInt(g, party::MapDrawnX, -1);
    setPartyInt(g, party::MapDrawnY, -1);
    setPartyInt(g, party::BossNoticeGiven, 0);
    // Setting out is the way down to the start floor: a count left from the
    // last trip would send a party home from its goal floor at once.
    setPartyInt(g, party::StepsSinceDescent, 0);
    setPartyInt(g, party::RestCountdown, RestAtDeparture);
    setFlag(180, 0);
    quest.bossNotice = 0;
    syncPartyMapPosition(p);
    value(DeparturesMade) = capAdd(value(DeparturesMade), 1, 999999);
    for (int i = 0; i < 6; ++i) {
        if (int const m = placeMember(g, i); m != 0) {
            GuildMember member = rules.member(m);
            // Each trip also lowers by 10 the motivation that recover() steers the member toward.
            member.set(GuildMember::WorkCount, capAdd(member.get(GuildMember::WorkCount), 1, 1000));
            member.set(GuildMember::LevelAtDeparture, member.get(GuildMember::Level));
        }
    }
    markCellSeen(floor, g.cellX, g.cellY);
    // Policies 0, 1 and 2 become orders 0, 2 and 1; any other policy leaves the order as it was.
    static constexpr std::int32_t OrderOfPolicy[] = {0, 2, 1};
    std::int32_t const policy = partyInt(g, party::Policy);
    if (policy >= 0 && policy <= 2) {
        setPartyInt(g, partyfields::Order, OrderOfPolicy[policy]);
    }
    g.quest = q;
    // Compared before RetryQuest is overwritten below: a repeat of the same quest keeps its
    // victories, a new one starts from 0.
    if (partyInt(g, party::RetryQuest) != q) {
        setPartyInt(g, party::QuestVictories, 0);
    }
    setPartyInt(g, party::RetryQuest, q);
    dungeon.found[p].clear();
    // The party goes into the first empty view unless one shows it already: views 0, 0, 3 with
    // party 5 become 5, 0, 3. The second empty view stays free because the party is by then found
    // elsewhere.
    for (int v = 0; v < 3; ++v) {
        std::size_t const at = ViewedParties + 4 * static_cast<std::size_t>(v);
        if (value(at) != 0) {
            continue;
        }
        bool elsewhere = false;
        for (int o = 0; o < 3; ++o) {
            elsewhere = elsewhere || (o != v && value(ViewedParties + 4 * static_cast<std::size_t>(o)) == p);
        }
        if (!elsewhere) {
            value(at) = p;
        }
    }
}

namespace {

constexpr std::int64_t LossStep = 60;  // every refresh's loss is a whole number of these

}  // namespace

// A stored timer is as of list.settled, so timer plus settled is the clock value at which the cell
// runs out. A timer of 130 at settled 600 ends at 730, which rounds up to step 13: the refresh
// that brings the clock to 780.
void MainWorld::queueRunOut(FloorList& list, DungeonCell const* cells, int at)
{
    DungeonCell const& cell = cells[at];
    std::int64_t const end = cell.seenTimer + list.settled;
    // A timer at or below 0 runs out at the next refresh.
    std::int64_t const step = end > 0 ? (end + LossStep - 1) / LossStep : 0;
    list.runOut[step].push_back(static_cast<std::uint16_t>(at));
    ++list.queued;
    // The counted bit keeps a cell that is seen again from entering the explored count twice.
    if (cell.inside != 0 && end > list.clock && !list.counted[static_cast<std::size_t>(at)]) {
        list.counted.set(static_cast<std::size_t>(at));
        ++list.seen;
    }
}

void MainWorld::requeue(FloorList& list, DungeonCell const* cells)
{
    // Cells seen again leave their earlier queue places behind: start over
    // once those outnumber the cells.
    list.runOut.clear();
    list.queued = 0;
    for (std::uint16_t at : list.running) {
        // A cell that ran out stays in running with a timer of 0 until the floor is settled, so it
        // is passed over here.
        if (cells[at].seenTimer != 0) {
            queueRunOut(list, cells, at);
        }
    }
}

// The floor must be settled before the timer is raised, since queueRunOut reads the new timer as
// of list.settled. Before the first readMaps nothing is noted, as that reading will gather the
// cell itself.
void MainWorld::noteCellSeen(int floor, int x, int y)
{
    DungeonCell const& cell = app_.dungeon.floors[floor].cells[y][x];
    if (listReads_ > 0 && floor < FloorCount && cell.kind == 0 && cell.seenTimer != 0) {
        FloorList& list = lists_[static_cast<std::size_t>(floor)];
        int const at = y * DungeonGrid + x;
        if (!list.listed[static_cast<std::size_t>(at)]) {
            list.listed.set(static_cast<std::size_t>(at));
            list.running.push_back(static_cast<std::uint16_t>(at));
        }
        DungeonCell const* const cells = &app_.dungeon.floors[floor].cells[0][0];
        queueRunOut(list, cells, at);
        // With 100 running cells the queue is rebuilt once it holds more than 1224 places.
        if (list.queued > 2 * list.running.size() + 1024) {
            requeue(list, cells);
        }
    }
}

// Writes into the cells the loss that refreshFloors only added to the clock. The run-out time does
// not move: 300 at settled 0 becomes 180 at settled 120, still ending at 300, so queued places
// stay valid.
void MainWorld::settleFloor(int floor)
{
    if (listReads_ == 0 || floor < 0 || floor >= FloorCount) {
        return;
    }
    FloorList& list = lists_[static_cast<std::size_t>(floor)];
    std::int64_t const loss = list.clock - list.settled;
    if (loss == 0) {
        return;
    }
    DungeonCell* const cells = &app_.dungeon.floors[floor].cells[0][0];
    std::size_t kept = 0;
    for (std::uint16_t at : list.running) {
        DungeonCell& cell = cells[at];
        cell.seenTimer = static_cast<std::int32_t>(std::max<std::int64_t>(0, cell.seenTimer - loss));
        if (cell.seenTimer > 0) {
            // The cells still running are moved to the front of the same list. The others lose
            // their listed bit so that a later sighting can list them again.
            list.running[kept++] = at;
        } else {
            list.listed.reset(at);
        }
    }
    list.running.resize(kept);
    list.settled = list.clock;
}

// Between refreshes the stored timers lag behind the clock, so call this before reading them
// directly.
void MainWorld::settleSeenTimers()
{
    for (int f = 0; f < FloorCount; ++f) {
        settleFloor(f);
    }
}

void MainWorld::makeMaps()
{
    app_.dungeon.generateMaps();
    // The lists hold cell positions of the old maps and have to be rebuilt after new ones are
    // made.
    readMaps();
}

void MainWorld::readMaps()
{
    for (int f = 0; f < FloorCount; ++f) {
        FloorList& list = lists_[static_cast<std::size_t>(f)];
        // Drops the old clock along with any loss not yet written to the cells, so settle first
        // when the same maps are to be read again.
        list = FloorList{};
        DungeonFloor const& floor = app_.dungeon.floors[f];
        for (int at = 0; at < DungeonGrid * DungeonGrid; ++at) {
            DungeonCell const& cell = floor.cells[at / DungeonGrid][at % DungeonGrid];
            if (cell.kind == 1) {
                list.entries.push_back(static_cast<std::uint16_t>(at));
            } else if (cell.kind == 0) {
                list.inside += cell.inside != 0;
                if (cell.seenTimer != 0) {
                    list.listed.set(static_cast<std::size_t>(at));
                    list.running.push_back(static_cast<std::uint16_t>(at));
                    queueRunOut(list, &floor.cells[0][0], at);
                }
            }
        }
    }
    // From here on noteCellSeen and settleFloor do their work; both do nothing while this is 0.
    ++listReads_;
}

void MainWorld::refreshFloors(int t)
{
    // The same result as a walk of every cell of every floor taking 60 x t
    // from each plain cell's timer: only the cells that run out are touched.
    if (listReads_ == 0) {
        readMaps();
    }
    std::int64_t const loss = LossStep * t;
    for (int f = 0; f < FloorCount; ++f) {
        FloorList& list = lists_[static_cast<std::size_t>(f)];
        DungeonFloor& floor = app_.dungeon.floors[f];
        DungeonCell* const cells = &floor.cells[0][0];
        // Only the clock moves for cells that are still running; at speed 2 it gains 120.
        list.clock += loss;
        std::int64_t const step = list.clock / LossStep;
        // The queue is ordered by step, so the loop ends at the first step still to come. A cell
        // queued for 300 and then seen again until 900 is skipped at 300 and handled at its later
        // place.
        while (!list.runOut.empty() && list.runOut.begin()->first <= step) {
            auto const first = list.runOut.begin();
            for (std::uint16_t at : first->second) {
                DungeonCell& cell = cells[at];
                // Skipped: cells settled out of the lists, already run out,
                // or seen again since they were queued here.
                if (!list.listed[at] || cell.seenTimer == 0 || cell.seenTimer + list.settled > list.clock) {
                    continue;
                }
                cell.seenTimer = 0;
                if (list.counted[at]) {
                    list.counted.reset(at);
                    --list.seen;
                }
            }
            // Takes off the skipped places too, since the whole step is erased.
            list.queued -= first->second.size();
            list.runOut.erase(first);
        }
        int const timer = seenTimerForFloor(f);
        // Kind 1 cells get a full timer at every refresh and are never queued, so they do not run
        // out.
        for (std::uint16_t at : list.entries) {
            cells[at].seenTimer = timer;
        }
        // A floor without inside cells has explored nothing.
        floor.exploredRatio = list.inside > 0 ? static_cast<double>(list.seen) / list.inside : 0.0;
    }
}
