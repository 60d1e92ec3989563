// The battle controller: a party of the guild against an enemy party on two
// 3 x 3 formations, fought out at once inside the world tick (instant) or
// frame by frame in the battle view (shown). Its state, the formations and
// the party effects of both sides, the battle music and the player's order
// changes. It never draws: the battle view draws it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BattleEffects.h"
#include "InterfaceBase.h"
#include "InterfaceBaseDamage.h"

class GadgetBattleUnitBattleObjectUnit;
class GuildMember;
class InterfaceBasePlayer;
class PartsOfMouseTarget;
class InterfaceVunDungeon;

// What a battle reads and writes in the player record and the party records.
namespace battlefields {
constexpr int BgmRequest = 147;   // game flag at player +155: the main screen chooses its BGM anew
constexpr int BossBgmHold = 153;  // set by scripts: a boss battle keeps the music that plays
constexpr int BossBgmHeld = 154;
constexpr int OpeningDone = 194;  // player +202
constexpr std::size_t BattleValue = 1532;  // player value cleared as a battle begins and ends
constexpr std::size_t Outcome = 1256;      // 0 running, 1 victory, 2 defeat
constexpr std::size_t TurnsFought = 132;   // party field
}  // namespace battlefields

// One side of the field: which unit stands on each formation cell, and the
// party effects running on it.
struct BattleSide {
    static constexpr int Cells = 9;
    static constexpr int EffectCount = 100;

    std::array<int, Cells> formation;  // unit slot id by formation index, -1 empty
    int criticalBonus = 0;             // the party side's best class bonuses, percent,
    int evasionBonus = 0;              // found anew each turn
    std::array<int, EffectCount> effectStrength;
    std::array<int, EffectCount> effectTurns;  // running while above 0

    BattleSide() { clear(); }
    void clear()
    {
        formation.fill(-1);
        effectStrength.fill(0);
        effectTurns.fill(0);
    }
};

class InterfaceVunBattle : public InterfaceBase {
public:
    // Side blocks: the party's is 0, the enemy's 1 (a unit's own side byte
    // counts the other way: 1 party, 0 enemy).
    static constexpr int PartySide = 0;
    static constexpr int EnemySide = 1;
    static constexpr int PartyPlaces = 6;

    enum Phase : std::int32_t {
        PhaseNone = 0,
        PhaseEntered = 1,
        PhaseTurnBegun = 2,
        PhaseActing = 3,
        PhaseOutcomeWait = 4,
        PhaseClosing = 5,
    };

    InterfaceVunBattle();
    ~InterfaceVunBattle() override;

    void setup(int screenId, GameApplication* application) override;
    // The world's expeditions: a victory's rewards, the way home and the
    // quest check are theirs.
    void bindDungeon(InterfaceVunDungeon* expeditions) { dungeon_ = expeditions; }

    // A battle of the party at `party` against its pending enemy party:
    // shown (beginBattle, the view's backdrop taken anew) or instant
    // (instant set first, startBattle alone).
    void beginBattle();
    void startBattle();
    // Member HP and MP from the party's units, within their maxima.
    void writeBackAfterBattle();
    // A unit on the field at 0 HP or below goes down: a burst, its sound.
    void checkUnitDown(GadgetBattleUnitBattleObjectUnit& unit);
    // The outcome from the units standing on both formations: 1 victory, 2
    // defeat (also when nobody stands), else 0.
    void updateOutcome();
    // A unit's speed: the member's or the enemy's base, the class's and the
    // chosen skill's corrections; never below 0.
    double unitSpeed(GadgetBattleUnitBattleObjectUnit const& unit) const;
    // A target on the other side weighted by its row (11, 8, 5; scaled by a
    // member's class targeting weight); -1 when nobody stands there.
    int chooseSkillTarget(GadgetBattleUnitBattleObjectUnit const& unit);
    // Modifiers 20-119 of every unit standing: its side's running party
    // effects, for a member at least its own values.
    void refreshUnitBonuses();
    // Once in a boss battle, when the enemies fell below 60 % of their total
    // maximum HP: the rally event; enemy party 38 doubles and gains 10 levels.
    void checkEnemyRally();

    // A pending battle fought out at once: at most 8 turns, then a draw.
    void runInstantBattle(int partyIndex);
    // One frame of a shown battle, before the view's draw.
    void stepAnimated();
    // A turn begins: its number, the party effects and timed statuses
    // counted down, poison, the scripted battle events.
    void beginRound();
    // The turn's action phase: every unit standing chooses its action.
    void beginTurn();
    // At most one unit acts (two with an extra action); the next turn
    // begins once the acting list runs empty.
    void stepUnits();
    // The escape command: HP and MP written back; false while the party
    // faces a boss.
    bool writeBackPartyUnits();
    // The battle view's member buttons (they live with the view); run as a
    // battle begins.
    std::function<void()> resetCommandButtons = [] {};

    // The battle view over the main screen's still (drawn by the view); its
    // counters pace the battle, so without a picture `stepUndrawn` takes
    // the same steps.
    void draw();
    void stepUndrawn();

    // The battle view's drawing, defined with the views (BattleDrawing.cpp).
    void drawBackground();
    void drawEntryOverlay();
    void drawMemberPanels();
    void drawUnitFigures();
    void drawReplyMember();
    void drawBattleLog();
    // One unit's dot figure at its card, which it stores in the unit.
    void drawUnitSprite(GadgetBattleUnitBattleObjectUnit& unit, int character);
    // A card's place on side block `side` (0 party, 1 enemy); both slide and
    // hop while the entry slide runs.
    int cardX(int side, int row, int column) const;
    int cardY(int side, int row, int column) const;
    // The view's six member buttons, one per party place; the view owns them
    // (BattleView) and points here.
    PartsOfMouseTarget* memberButtons = nullptr;

    // The outcome: a victory's experience, mastery, counters and rewards; a
    // defeat's losses, the way home and a reaction line; then the members'
    // HP and MP written back and the battle closed. `ended` runs as the
    // battle closes: the world clears its battle-pending byte there.
    void onVictory();
    void onDefeat();
    void endBattle();
    std::function<void()> ended = [] {};
    std::int32_t resultParty = 0;  // the party the victory screen shows

    // The battle music: the enemy party's, else 14 below floor 40 and 8
    // above it, loaded ahead with the party's second BGM.
    void playBattleBgm(int floor, int enemyParty);
    void chooseBattleBgm();
    // Moves the selected member (memberStep) or its chosen action (actionStep).
    void replyToOrder(int memberStep, int actionStep);
    // The party's portraits slide toward the newly selected place.
    void slidePortraits(int step, int party, int slot);

    // Formation cells run 0-8 (row c / 3, column c mod 3), stored at index
    // (c mod 3) x 3 + c / 3; a placement walks on from its start cell.
    static int formationIndex(int cell) { return cell % 3 * 3 + cell / 3; }
    static int nextFormationCell(int cell);
    static int startCell(int rowType);
    // Puts a unit's slot on the first free cell from the row type's start
    // cell; the cell, or -1 when the side is full.
    int placeOnFormation(int side, int slot, int rowType);
    void clearSide(int side);

    // What the battle view and the main screen read and set.
    std::uint8_t entryBgmChosen = 0;
    std::int32_t turnNumber = 0;
    std::uint8_t shown = 0;
    std::int32_t phase = PhaseNone;
    std::int32_t openingCounter = 0, openingLength = 0;
    std::int32_t entrySlideCounter = 0, entrySlideLength = 0;
    std::int32_t waitCounter = 0;
    std::int32_t actionWait = 30;
    std::int32_t closingCounter = 0, closingLength = 0;
    std::int32_t outcomeWaitCounter = 0, outcomeWaitLength = 0;
    std::int32_t party = 0;
    std::uint8_t turnStarted = 0;
    std::uint8_t boss = 0;
    std::uint8_t rallied = 0;
    std::int32_t enemyParty = 0;
    std::uint8_t instant = 0;
    std::uint8_t memberDetail = 0;
    std::uint8_t startSePlayed = 0;
    std::uint8_t stillCaptured = 0;
    std::int32_t selectedSlot = 0;
    std::array<BattleSide, 2> sides;
    std::int32_t quietCounter = 0;
    std::int32_t battleBgm = 0;
    std::uint8_t escapeAllowed = 0;
    std::vector<int> acting;  // slots still to act this turn, in order
    std::vector<int> units;   // every unit put on the field, in spawn order
    std::uint8_t backdropCaptured = 0;  // the main screen captures its picture while clear

    InterfaceBaseDamage damage;
    DamagePopupList popups;
    BattleParticleList particles;

private:
    // Scripted events of the turn's start; whether one was started.
    bool checkBattleEvents();
    void chooseAction(GadgetBattleUnitBattleObjectUnit& unit);
    void actUnit(GadgetBattleUnitBattleObjectUnit& unit);
    // The turn's pieces: a battle-log line, the outcome field, an event once
    // per game (ids outside the table ignored), a chosen skill's MP cost, a
    // fixed heal, one hit of the action's context with its consequences.
    void battleLine(int colourKind, std::string const& head, std::string const& tail);
    int outcome() const;
    bool playOnce(int event);
    int skillCost(GadgetBattleUnitBattleObjectUnit const& unit) const;
    void healFixed(GadgetBattleUnitBattleObjectUnit& by, GadgetBattleUnitBattleObjectUnit& healed, int amount);
    void hitTarget(GadgetBattleUnitBattleObjectUnit& target);
    void enterBattle();
    void spawnPartyUnits();
    void spawnEnemyParty();
    int spawnEnemyUnit(int unitId, int level, double factor);
    bool gameFlag(int n) const;
    int memberOfPlace(int place) const;
    GadgetBattleUnitBattleObjectUnit* unit(int slot) const;
    // A party unit's guild member, 0 for an enemy or an id past the guild.
    int memberOf(GadgetBattleUnitBattleObjectUnit const& unit) const;
    // A spawned unit joins the unit list and stands on the first free cell
    // of its side from the row type's start cell, with its card's size.
    void takeField(GadgetBattleUnitBattleObjectUnit& unit, int side, int rowType);
    // The party side's units standing for a guild member, in formation order.
    std::vector<GadgetBattleUnitBattleObjectUnit*> memberUnits() const;

    // The view's frame on either road: its state steps always, its pixels
    // only with `pictures`, so draw and stepUndrawn cannot part.
    void viewFrame(bool pictures);
    void stepEntrySlide();
    void placeMemberButtons(int slideY);
    void countDownPanelFlashes();
    void placeCards();
    void placeCard(GadgetBattleUnitBattleObjectUnit& unit);
    // The units standing, in drawing order: the party's side, then the
    // enemies', each from the back row to the front.
    std::vector<GadgetBattleUnitBattleObjectUnit*> standingFigures() const;
    void drawActionOfMember(GuildMember const& member, int x0, int top, bool selected);
    void countDownPortraits();
    void drawStill();
    void drawClosing();

    std::unique_ptr<InterfaceBasePlayer> rules_;
    InterfaceVunDungeon* dungeon_ = nullptr;
};
