// The living world: the per-frame update of the guild's parties at the base
// and in the dungeon, the shop's restock, the floors' seen-timers and the
// departures. It reads the main screen's menu state from its state block and
// the view from the player record; it needs no screen and never draws. What
// the expedition, the battles and the story checks do is reached through the
// hooks below (no-ops until wired).
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "GuildParty.h"
#include "InterfaceVunDungeon.h"

class GameApplication;
class InterfaceVunBattle;

class MainWorld {
public:
    static constexpr int FloorCount = 250;  // the floors the refresh walks
    static constexpr int RefreshFrames = 60;
    static constexpr int SweetsSlots = 9;
    static constexpr int ShopSlots = 6;

    explicit MainWorld(GameApplication& app);
    // Its hooks hold the world's address.
    MainWorld(MainWorld const&) = delete;
    MainWorld& operator=(MainWorld const&) = delete;

    // The world's frame: called by the main screen on its frame tick.
    void updateWorld();
    void tickParties();
    // Sets an idle party out on a quest; silent when it may not go.
    void sendPartyOnQuest(int party, int quest);
    // Whether sendPartyOnQuest would set the party out now.
    bool partyCanDepart(int party, int quest) const;
    // A departure the player orders: a party that goes takes its class
    // upgrades and the better finished gear from storage first, as a party
    // setting out again on its own does; one that cannot go keeps its gear.
    void sendOrderedParty(int party, int quest);

    // Frames per dungeon step at the speed setting: 60, 20 or 12.
    int framesPerStep() const;
    // A seen cell's timer on floor f, in frames.
    static int seenTimerForFloor(int floor);
    // Raises the seen-timer of cell (x, y) of floor f (saturating, never
    // below 0) through the expedition, which tells the refresh's lists; a
    // stairs cell marks the floor visited.
    void markCellSeen(int floor, int x, int y) { dungeon.markCellSeen(floor, x, y); }
    // Makes every floor's map (DungeonTable::generateMaps) and reads the
    // refresh's lists from them: the new game's and the load's frame already
    // pays for the maps, so that no frame after walks every cell of every
    // floor.
    void makeMaps();
    // Reads the refresh's lists from maps made anew, as makeMaps does. What
    // the old lists had not yet taken from their timers goes with the old
    // maps: settle first when the maps are the old ones. A world that has
    // read no maps reads them at its first refresh.
    void readMaps();
    // How many times the lists were read from the whole maps.
    int floorListReads() const { return listReads_; }
    // The floor refresh itself (the countdown aside), with speed t. Cells
    // that run out are set to 0 at once; the running timers of a floor lose
    // what the refreshes took only when the floor is settled (before a cell
    // of it is marked seen, or here), so a refresh costs what runs out, not
    // what runs. Whether a cell is seen (its timer above 0) always holds.
    void refreshFloors(int t);
    // Brings every running timer of every floor up to date.
    void settleSeenTimers();
    // Whether sweets record s may be placed (in use, its quest cleared).
    bool sweetsUsable(int s) const;
    // One restock step of the shop, after the parties.
    void restockShop();

    int sweetsSlot(int slot) const;
    void setSweetsSlot(int id, int slot);
    // Defined, prerequisites cleared, deep enough, its party in use, and
    // within the first hundred floors unless party 1 may set out.
    bool isQuestAvailable(int quest) const;

    // The story's checks, run by updateWorld through the hooks below.
    // Asks for the shop's or a class's name and writes the answer.
    void askForName();
    // The stage milestone of the viewed party's floor while the world pauses.
    void playStageEvents();
    // Five units go missing once event 301 has played; true when the floor
    // event 301 plays now (the world stops for the frame).
    bool takeMissingUnits();
    // Parties join and members become recruitable.
    void takeNewMembers();
    // Event 5573 after 8532, and the first quest.
    void playStoryFlagEvent();
    // The first reached floor's event not yet played; true when one plays.
    bool playFloorEvent();
    // At most one quest becomes selectable.
    void unlockNextQuest();
    // Class upgrades within the class's line and better finished equipment
    // from storage for the party's members.
    void upgradeClassesAndEquipment(int party);

    // A material found on the party's current expedition.
    void addFoundMaterial(int party, int material);
    std::vector<int> const& foundMaterials(int party) const { return dungeon.found[party]; }

    // The battles the tick starts are fought by `battle`: the battle hooks
    // call it, and its end clears the battle-pending byte.
    void bindBattle(InterfaceVunBattle& battle);

    // The parties' expeditions, wired to the world's hooks.
    InterfaceVunDungeon dungeon;

    // What the main screen and the battles share with the world.
    std::uint8_t pauseByte = 0;     // a departure beyond the deepest floor; cleared by the stage events
    std::uint8_t battleActive = 0;  // a battle started by the tick and not yet ended
    std::int32_t battleParty = 0;
    std::int32_t resultParty = 0;   // the party result screen's party and flags
    std::uint8_t resultNotDefeat = 0;
    std::uint8_t resultNotCalledHome = 0;
    std::int32_t floorRefreshCountdown = 0;
    double reevaluationTimer = 0;

    // Hooks into the expedition, the battles, the story checks and the main
    // screen's music; each does nothing until wired.
    std::function<void()> chooseBgm = [] {};
    std::function<void()> fadeBgm = [] {};  // the music's volume ramp, after the choice
    std::function<void()> requestNameInput = [] {};
    std::function<void(int party)> runInstantBattle = [](int) {};
    std::function<void()> raiseStageEvents = [] {};
    std::function<bool()> checkMissingUnits = [] { return false; };  // true: stop this frame
    std::function<void()> checkNewMembers = [] {};
    std::function<void()> checkStoryFlagEvent = [] {};
    std::function<bool()> raiseFloorEvent = [] { return false; };  // true: an event played
    std::function<void()> checkQuestUnlocks = [] {};
    std::function<void(int party)> applyClassAndEquipmentChanges = [](int) {};
    std::function<void(int party)> stepParty = [](int) {};
    std::function<void(int party)> syncPartyMapPosition = [](int) {};
    std::function<void(int party)> beginBattle = [](int) {};
    std::function<void(int floor, int enemyParty)> playBattleBgm = [](int, int) {};
    std::function<void(int party)> startBattle = [](int) {};
    // The party selected in the main screen's menu (0: none).
    std::function<int()> menuParty = [] { return 0; };

private:
    // A floor's plain cells with a timer. A running cell's timer is its
    // value when the floor was last settled: it runs out once the floor's
    // clock (the loss its refreshes dealt) reaches timer + `settled`, and is
    // queued under that clock reading in steps of 60 (every loss is a whole
    // number of them).
    struct FloorList {
        std::vector<std::uint16_t> running;  // listed cells; those run out leave at the next settle
        std::vector<std::uint16_t> entries;
        std::map<std::int64_t, std::vector<std::uint16_t>> runOut;  // by the step they run out at; stale ones skipped
        std::size_t queued = 0;
        std::bitset<10000> listed;
        std::bitset<10000> counted;  // inside and seen
        int inside = 0;  // plain cells inside the map
        int seen = 0;
        std::int64_t clock = 0;
        std::int64_t settled = 0;  // the clock when the timers were last brought up to date
    };

    bool flag(int n) const;
    void setFlag(int n, std::uint8_t value);
    std::int32_t& value(std::size_t offset);
    std::int32_t value(std::size_t offset) const;
    int speed() const;
    bool menuItemOpen() const;
    void takePendingResult(int p);
    void tickAtBase(int p);
    void recover(int p, bool& hurt);
    void develop(int p);
    void rest(int p);
    void tickInDungeon(int p);
    void noteCellSeen(int floor, int x, int y);
    void settleFloor(int floor);
    void queueRunOut(FloorList& list, DungeonCell const* cells, int at);
    void requeue(FloorList& list, DungeonCell const* cells);
    void appendLog(int party, char const* format, char const* text);
    void memberLog(int member, int colorKind, char const* format, std::string const& text);
    void hideNotice();
    bool choosingMemberGear() const;
    void upgradeClass(int member);
    void upgradeEquipment(int member, int slot);

    GameApplication& app_;
    std::vector<FloorList> lists_;
    int listReads_ = 0;
};
