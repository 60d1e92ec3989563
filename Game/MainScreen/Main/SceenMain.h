// The main screen, from which the game is played: the base view with the
// guild's parties, the dungeon view of the viewed parties and the battle
// view. Its frame tick drives the world, the shown battle, the scripted
// opening and the auto-save; its regions are laid out by its drawing and
// hit-tested by the next frame's update.
//
// Region flags in the main screen's words: "visible" is a region's `shown`
// (what prepareDraw answers), "shown" its `slideIn`; a region is hit only
// when both, enabled and not blocked.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "BattleView.h"
#include "InterfaceVunBattle.h"
#include "InterfaceVunMenu.h"
#include "MainWorld.h"
#include "SceenBase.h"
#include "SceenMainTargets.h"

// The player record's fields that only the main screen keeps (offsets in the
// record; the rest are named where the world keeps them).
namespace mainfields {
constexpr std::size_t BattleOutcome = 1256;   // 0 running, 1 victory, 2 defeat
constexpr std::size_t OpeningStep = 2000;     // 0 after a new game, 8 when over
constexpr std::size_t PartyListSlots = 2004;  // 24 party ids
constexpr int PartyListCount = 24;
constexpr std::size_t SweetsSlots = 1648;     // 9 sweets ids
constexpr int SweetsSlotCount = 9;
constexpr std::size_t ShopName = 113458;      // 50 bytes
}  // namespace mainfields

// A candidate of the shown lists: its state (-1 empty; 1 normal, 3 masked,
// others dimmed) and id.
struct MainCandidate {
    std::int32_t state = -1;
    std::int32_t id = -1;
};

class SceenMain : public SceenBase {
public:
    // The command groups of the cursor's menu.
    enum Menu : int {
        MenuNone = -1,
        MenuOrders = 0,
        MenuParty = 1,
        MenuQuest = 2,
        MenuUnitCard = 3,
        MenuDungeonOrder = 4,
        MenuViewChange = 5,
        MenuSweets = 6,
        MenuDevelop = 7,
    };
    enum View : int { ViewBase = 0, ViewDungeon = 1, ViewBattle = 2 };

    static constexpr int MenuBarButtons = 9;
    static constexpr int SweetsButtons = 6;
    static constexpr int PartyButtons = 7;
    static constexpr int ListEntries = 36;
    static constexpr int PanelRows = 20;
    static constexpr int PartyRegions = 25;
    static constexpr int ViewButtons = 3;
    static constexpr int AutoSaveFrames = 3600;
    static constexpr int OpeningWaitLength = 300;
    static constexpr int AutoSaveSlot = 10;

    SceenMain();
    ~SceenMain() override;
    SceenMain(SceenMain const&) = delete;
    SceenMain& operator=(SceenMain const&) = delete;

    // Every event is taken: no screen below the main screen sees one.
    bool update(int event) override;
    void setup(int id, GameApplication* application) override;
    void draw() override;
    void stepUndrawn() override;
    void onOpen() override;
    void onClose() override;

    // The party list's slots 0-23 (-1 outside; writes outside are dropped)
    // and the sweets slots 0-8.
    int partyOrderSlot(int slot) const;
    void setPartyOrderSlot(int slot, int party);
    int getSweetsSlot(int slot) const;
    void setSweetsSlot(int id, int slot);
    void findFreePartySlot(bool& found, int& party, int& slot) const;
    bool isQuestAvailable(int quest) const;

    // Candidate lists: cleared, filled, their last index into the maxima grid.
    void listLearnableSkills(int member, int mode);
    void listClasses(int member);
    void listOrders();
    void listQuests(int menu, int depth);

    // The frame tick's parts.
    void updateWorld();
    void autoSave();
    void updateHovers();
    void updateInfoBarText();
    bool runOpening();

    // The list-scroll handlers: they see every event and take none.
    void scrollSelectList(int event);
    void scrollSkillList(int event);
    void scrollMaterialList(int event);

    // Views, the battle view's commands and the music.
    bool toggleView(int event);
    bool dungeonViewDecide();
    bool battleMenuBarClick();
    bool unitCardClick(int event);
    bool advanceBattle();
    bool toggleInfo();
    void playViewBgm(int option);
    void startTitleBgm();
    void rampTitleBgmVolumes();
    void updateBgmFade();
    // The world's music request: the view's BGM chosen again, its ramp anew.
    void restartViewBgm();
    // The dungeon view's BGM for a floor; 0 keeps the one playing.
    static int viewBgmForFloor(int floor);
    // Frames between two volume steps at option volume v (0-255).
    static int bgmFadePeriod(int volume, bool pair);
    // The three list-scroll handlers' bounds for a list's last index.
    static int selectScrollBound(int maximum);
    static int skillScrollBound(int maximum);
    static int materialScrollBound(int maximum);
    // A member of an exploring party told a new order, drawn at random; 0
    // for a party without members.
    int drawOrderedMember(int party);

    // Party panel and member commands: the base view's last decide handler.
    bool partyPanelCommand();
    // Materials of cleared one-time quests granted again while nothing made
    // of them is held.
    void regrantQuestMaterials();
    // Whole-party commands, sweets, development, quests, the menu bar.
    bool transferMember();
    bool giveSweets();
    bool developItem();
    bool takeQuest();
    bool letEnemyGo();
    bool menuBarClick();
    // The information bar's text for a hovered sweets or recipe; whether set.
    bool showSweetsAndRecipeInfo();
    // The system menu (menu-bar button 0) and the orders menu (button 3).
    void systemMenu();
    bool ordersToAllParties();
    // Tooltips of a skill (the level is not used) and of an equipment slot
    // (by itself or a storage entry's).
    std::string skillTooltipText(int skill, int level);
    std::string equipmentTooltipText(ItemSlot const& slot);
    std::string equipmentTooltipText(int storageIndex);

    // Drawing: the frame, the base views' panels, the menu bar, the card.
    void drawBaseMode();
    void drawMenuBar(int slideFrame);
    void drawMenuBarButtons();
    std::string menuBarLabel(int button) const;
    void drawViewTransition();
    void drawOpeningCard();
    int unitPanelMode() const;
    void drawLeftBackdrop(bool pulsing);
    void drawRightBackdrop();
    void drawPartyList1();
    void drawPartyList2();
    void drawPartyThumbnail();
    // The party list's and the thumbnail's frame without pixels: the regions'
    // layout, the stored and shown motivations, a dragged party's place and
    // the thumbnail's party, as the three draws above leave them.
    void stepPartyListUndrawn();
    void drawCommonParty();
    void drawCommonBox();
    void drawCommonLog();
    void drawSweets();
    void drawOrderList();
    // The detail panels: the unit status panel with its skill, equipment and
    // class parts, the skill, quest, equipment and material lists.
    void drawUnit();
    void drawUnitSkills(int member);
    void drawUnitEquipment(int member);
    void drawUnitClass(int member);
    void drawSkillSelectList();
    // The skill slots' and the skill list's regions as drawUnitSkills lays
    // them out, without a pixel.
    void layoutUnitSkills(int member);
    void drawQuestList();
    void drawWeaponSelectList();
    void drawMaterialList();

    // How a candidate's state shows: 1 plain, 3 masked, others dimmed.
    static constexpr int CandidateShown = 1;
    static constexpr int CandidateMasked = 3;
    // n full-width question marks; one for every two bytes of a text.
    static std::string maskText(int count);
    static std::string maskTextLike(std::string const& text);
    // The bright colour of a candidate's state: (155, 155, 155) unless shown.
    void setCandidateBright(int state);

    // The drawing's values, for the views and their tests.
    // The menu bar's place below its own at slide frame n (200 at 1, 0 from 9 on).
    int menuBarSlide(int slideFrame) const;
    // The battle view's slide frame: frames since its entry slide began.
    int battleMenuBarFrame() const;
    // A caption's x offset on a menu-bar button by its length in bytes.
    static int captionOffset(std::string const& label);
    // The fading old view's alpha at the transition counter.
    int viewTransitionAlpha() const;
    struct OpeningCardLook {
        bool drawn = false;
        bool fadingOut = false;  // the base view is forced and shows through
        int alpha = 0;
        int top = 150;
    };
    static OpeningCardLook openingCardLook(int wait, int length);
    // The clock hand's angle (radians) at a cycle tick.
    static double clockAngle(int cycleTick);
    // The dungeon view's floor text and its x.
    static std::string floorText(int floor, int& x);
    // A gauge's height of 24 pixels; 0 for a maximum below 1.
    static int barHeight(int current, int maximum);
    // The order list's scroll thumb: its top and its length beyond 10 pixels.
    static void orderScrollThumb(int value, int maximum, int& top, int& length);
    // The skill list's scroll thumb at a list scroll offset and bound: its top and whole length.
    static void skillScrollThumb(int offset, int bound, int& top, int& length);
    // The viewed-party slot k's party (0: none or out of range) and the slot shown.
    int viewedParty(int slot) const;
    int viewedSlot() const;

    // Hides every region and leaves it idle.
    void resetRegions();

    MainWorld& world() { return *world_; }
    InterfaceVunBattle& battle() { return battle_; }
    BattleView& battleView() { return battleView_; }

    // The regions, laid out by the drawing.
    std::array<PartsOfMouseTarget, MenuBarButtons> menuBar;
    std::array<PartsOfMouseTarget, SweetsButtons> sweetsButtons;
    std::array<PartsOfMouseTarget, PartyButtons> partyButtons;
    std::array<SceenMainMouseTargetSelecter, ListEntries> listEntries;
    std::array<SceenMainMouseTargetUnitStatus, PanelRows> panelRows;
    std::array<SceenMainMouseTargetParty, PartyRegions> parties;
    SceenMainMouseTargetPartyThumb thumbnail;
    std::array<SceenMainMouseTargetCheckParty, ViewButtons> viewButtons;
    std::array<PartsOfMouseTarget, ViewButtons> orderButtons;

    // The screen's own state.
    int worldHold = 0;           // +2 per decide, -1 per frame tick
    int listScroll = 0;          // the shown long list's first row
    int listScrollBound = 0;
    int autoSaveCountdown = 0;
    int openingWait = 0;
    int openingWaitLength = OpeningWaitLength;
    int bgmFadeCounter = 0;      // frames to the plain BGM's next step
    int bgmPairCounter = 0;      // frames to the pair's next step
    int bgmPairDownSteps = 0;    // calls toward the next step down (9) and up (2)
    int bgmPairUpSteps = 0;
    int bgmRampVolume = 0;       // 0-255
    std::uint8_t bgmPairStarted = 0;
    std::uint8_t bgmPairJumped = 0;  // the pair's volumes are at their targets
    int motivationRefresh = 0;   // frames to the party list's motivation refresh
    double viewTransition = 0;   // 30 down to 0 after a view change
    int orderedMember = 0;       // the member drawn at the last order

    std::array<MainCandidate, 10000> skillList;
    std::array<MainCandidate, 100> classList;
    std::array<MainCandidate, 1000> questList;
    std::array<MainCandidate, 100> orderList;

private:
    // The cursor grids of the screen's block at (menu, depth).
    std::int32_t& gridCell(std::int32_t* grid, int menu, int depth);
    std::int32_t& value(int menu, int depth);
    std::int32_t valueAt(int menu, int depth) const;
    std::int32_t& valueMaximum(int menu, int depth);
    bool storyFlag(int n) const;
    int mode() const;
    // The pair's mode from the cycle phase: 0 or 1 BGM 22 heard, 2 BGM 23.
    int pairMode() const;
    // A party of the guild by a saved id (1-24); null for any other.
    GuildParty* guildParty(int party);
    // Whether the event's list is shown, and the shared scroll's step on it.
    void scrollList(int event, bool shownList, int bound, int step);

    // The party list's passes, drawing or not.
    void partyListLayout(bool drawing);
    void partyListMain(bool drawing);
    void partyThumbnail(bool drawing);
    // The text set into the information bar.
    void setInfo(std::string const& text, bool permanent = false);

    bool decide(int event);
    void cancel(int event);
    void wheel(int event);
    void frameTick();
    // The opening's pieces: a prologue battle of party 16, the hand-over.
    void startOpeningBattle(int enemyParty);
    void handOverGuild();

    // The drawing's parts; with pictures false only the state they write
    // (layouts, counters, caps, flags), for a frame that is not drawn.
    void baseModeFrame(bool pictures);
    void menuBarFrame(int slideFrame, bool pictures);
    void openingCardFrame(bool pictures);
    void commonPartyFrame(bool pictures);
    void commonBoxFrame(bool pictures);
    void sweetsFrame(bool pictures);
    void orderListFrame(bool pictures);
    // A fixed picture over a rectangle, with no slide: made the context's, or drawn.
    // The detail panels' passes: with pictures false only their regions' layout.
    void unitFrame(bool pictures);
    void unitSkillsFrame(int member, bool pictures);
    void unitEquipmentFrame(int member, bool pictures);
    void unitClassFrame(int member, bool pictures);
    void skillSelectListFrame(bool pictures);
    void questListFrame(bool pictures);
    void weaponSelectListFrame(bool pictures);
    void materialListFrame(bool pictures);
    void placeFixedPicture(int image, int left, int top, int right, int bottom);
    void drawFixedPicture(int image, int left, int top, int right, int bottom);

    std::unique_ptr<MainWorld> world_;
    InterfaceVunBattle battle_;
    BattleView battleView_;
    InterfaceVunMenu menuLists_;
    std::int32_t outsideCell_ = 0;  // what value() gives outside the grid
};
