// The parties' expeditions: one step through a floor (reveal, stairs, traps,
// finds, encounters), the quest check after it and the way home, and the two
// rolls a won battle makes. The map drawing lives with the views.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GuildMember.h"
#include "InterfaceBase.h"
#include "InterfaceBasePlayer.h"

class GameApplication;
struct QuestRecord;

namespace expeditionfields = partyfields;

// Member fields the expeditions use, by their offsets in the 1,188-byte record.
namespace expeditionmember {
constexpr std::size_t MaxHp = 16;
constexpr std::size_t Hp = 24;
constexpr std::size_t TrapSkill = 112;
constexpr std::size_t RareFinds = GuildMember::RareFinds;
constexpr std::size_t CommonFinds = GuildMember::CommonFinds;
constexpr std::size_t RareFindBonus = 840;
constexpr std::size_t TrapBonus = 844;
constexpr std::size_t CommonFindBonus = 876;
}  // namespace expeditionmember

class InterfaceVunDungeon : public InterfaceBase {
public:
    // Floors a party can walk: 1 to 249 (the player record keeps 250 floors).
    static constexpr int FirstFloor = 1;
    static constexpr int LastFloor = 249;
    static bool isWalkableFloor(int floor) { return floor >= FirstFloor && floor <= LastFloor; }

    InterfaceVunDungeon();
    ~InterfaceVunDungeon() override;

    void setup(int screenId, GameApplication* application) override;

    void stepParty(int party);
    void checkRetreat(int party);
    void checkQuestAfterStep(int party);
    void returnParty(int party);
    bool isQuestConditionMet(int party) const;
    void encounter(int party);
    void triggerTrap(int party);
    void decodeBlueprint();
    void findMaskBook();
    void buildObtainableMaterialLists();

    static int seenTimerForFloor(int floor);
    void markCellSeen(int floor, int x, int y);
    bool isCellSeen(int floor, int x, int y) const;
    int framesPerStep() const;
    int viewedPartyId() const;
    void syncPartyMapPosition(int party);
    void syncAllPartyMapPositions(int party);
    // The marker's drawn position moved toward its cell by at most the speed
    // in pixels: the map drawing calls it per party before drawing it, and a
    // run without drawing calls it in the same place.
    void moveMapMarker(int party);
    // The viewed party's map window laid out for drawing, its marker synced;
    // false when the party is not in the dungeon.
    bool layOutMap();
    // The parties standing in the map window, in drawing order: by rows, by
    // columns, then by party.
    std::vector<int> partiesInMapWindow() const;
    // What drawing the map changes that the world reads: the markers in the
    // window moved. A run without drawing calls it at the map's place.
    void stepMapUndrawn();

    // The viewed party's floor around its marker, drawn with the views
    // (World/Views/DungeonMapDrawing.cpp): the tiles, the parties' sprites
    // and the band's particles. frameCounter steps the sprites' walk.
    void drawDungeonMap(int frameCounter);
    void drawFloorTiles();
    void drawPartyMarker(int frameCounter);
    void drawFloorParticles();
    // A floor's band of tiles and particles: 1-5 for floors 1-20 ... 81-100
    // and again 101-120 ... 181-200, 6 from 201.
    static int mapBand(int floor);
    // The map's overlay: the day-light tint image the base view lays over its cells.
    static constexpr int MapOverlayImage = 180;
    static constexpr int MapWindowHalf = 20;  // cells each way: x - 20 to x + 19

    // The steps-on-floor count past which a floor's stairs show themselves.
    static int stairsStepLimit(int floor);
    // "%dF", "真%dF" (101-200) or "%dF" of floor - 100 (201 on).
    static std::string floorLabel(int floor);

    // Set by the world tick while a battle is being fought.
    std::function<bool()> battleActive = [] { return false; };
    // Told of every cell whose seen-timer was raised (the world keeps its
    // refresh lists by it).
    std::function<void(int floor, int x, int y)> cellSeen = [](int, int, int) {};
    // Asked to bring a floor's seen-timers up to date before one is raised.
    std::function<void(int floor)> settleSeenTimers = [](int) {};

    // Materials found on the current expedition, per party; the world tick
    // empties a list at departure and counts it in when the result is taken.
    std::vector<int> found[GuildPartyCount];
    // What each unit (1-129) can find: per rarity class 0-2 and rank 1-3.
    std::vector<int> obtainable[GuildMemberCount][3][3];

    // A unit's character name; empty outside the character table.
    std::string memberName(int member) const;

private:
    GuildParty* partyRecord(int party) const;
    QuestRecord& questRecord(int quest) const;
    // The member of a place, 0 for an empty place or one outside the guild.
    int placeMember(int party, int place) const;
    std::string partyName(int party) const;
    bool gameFlag(int n) const;
    void setGameFlag(int n);
    void logLine(int colorKind, std::string const& head, std::string const& tail = std::string());
    void playEvent(int id, bool mark);
    void floorEnemies(int party, int floor);
    void findMaterials(int party, int floor);
    void addClearMaterials(int party, int floor);
    bool onFoundList(int party, int material) const;

    std::unique_ptr<InterfaceBasePlayer> rules_;

    // What drawDungeonMap lays out for the three drawing steps.
    struct MapView {
        int floor = 0;
        int party = 0;
        int originX = 0, originY = 0;
        int left = 0, top = 0, right = -1, bottom = -1;  // cells, inclusive
    } mapView_;
};
