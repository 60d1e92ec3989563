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
#include <vector>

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

struct StoredItem;

// The unit status panel's rectangles, colours and preview lines.
struct PanelRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};
struct PanelColor {
    int r = 255, g = 255, b = 255;
    bool operator==(PanelColor const&) const = default;
};
struct PanelLine {
    std::string text;
    PanelColor color;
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
    // A party's formed and exploring states; false for none.
    static bool partyFormed(GuildParty const* party);
    static bool partyExploring(GuildParty const* party);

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
    // The confirm screen asked once, input off, until it reports closing:
    // then input on and its answer (0 yes, 1 no, -1 cancelled).
    static constexpr int QuestionPending = -2;
    int askPartyQuestion(std::string const& question);
    // The first hovered entry of the candidate list's visible page; -1 none.
    int firstHoveredEntry() const;
    // Whether the party may set out on the quest now (what the departure
    // itself would refuse is refused before the question).
    bool canTakeQuest(int party, int quest) const;
    // The system menu (menu-bar button 0) and the orders menu (button 3).
    void systemMenu();
    bool ordersToAllParties();
    // Tooltips of a skill (the level is not used) and of an equipment slot
    // (by itself or a storage entry's).
    std::string skillTooltipText(int skill, int level);
    std::string equipmentTooltipText(ItemSlot const& slot);
    std::string equipmentTooltipText(int storageIndex);

    // Drawing: the frame, the base views' panels, the menu bar, the card.
    // draw calls drawBaseMode, drawMenuBar and drawOpeningCard; a frame
    // without pictures runs their passes (baseModeFrame ...) instead.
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
    // One part of the unit status panel drawn by itself, as the panel draws
    // its parts in the order of its mode and the skill part its skill list
    // when a skill row is chosen. The panel and the skill part run the passes
    // (unitEquipmentFrame, unitClassFrame, skillSelectListFrame) themselves,
    // so that a frame without pictures lays out the same regions; these draw
    // a part alone.
    void drawUnitEquipment(int member);
    void drawUnitClass(int member);
    void drawSkillSelectList();
    // The skill slots' and the skill list's regions as drawUnitSkills lays
    // them out, without a pixel.
    void layoutUnitSkills(int member);
    void drawQuestList();
    void drawWeaponSelectList();
    void drawMaterialList();

    // The unit status panel's values, as it draws them.
    // Attribute id 1-18's name; "" for any other id.
    static char const* attributeName(int id);
    // Region t's rectangle (0-19) of the panel's table.
    static PanelRect unitRowRect(int row);
    // Where the level bar's fill ends (85 to 175) for experience toward a need.
    static int levelBarEnd(long long experience, int need);
    static bool unitMemberValid(int member);
    // Title index 3 the fixed title, 0-2 the character's; "" for any other.
    std::string unitTitleText(int member);
    // A stat's and an attribute's bright, against the class hovered at the
    // class choice (-1: none hovered).
    PanelColor unitStatColor(int member, int stat, int candidateClass);
    PanelColor unitAttributeColor(int member, int attribute, int candidateClass);
    bool unitHasAttribute(int member, int attribute) const;
    // Menu 1 at item 3 with the class row chosen: the stats compare with a class.
    bool unitClassPreview() const;
    // The class id of the first hovered class row, -1 for none.
    int hoveredClassCandidate() const;
    // A class's shown correction lines, masked for status 3.
    std::vector<std::string> classCorrectionLines(int classId, int status);
    // The chosen member's ability change when slot 0-3 takes the candidate.
    std::vector<PanelLine> abilityChangeLines(ItemSlot const& candidate, int slot, int status);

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

    // A development's bonus: work counted, a member drawn, the item named.
    void nameDevelopedItem(GuildParty& party, StoredItem& entry);
    // Menu-bar button 8 in the base view: the recruit screen, then its choice.
    bool recruit();
    // The quest, item and material lists as they show: a row by its list
    // index, the hovered entry's details.
    struct ListRowLook {
        std::string text;       // the name or its mask; empty: none drawn
        bool dimmed = false;    // bright (155, 155, 155)
        int icon = 0;           // 0: none
        int count = 0;          // the held amount shown, capped; 0: none
        std::string rank;       // the rank letter
        double mastery = -1;    // the mastery bar's ratio; -1: no bar
    };
    ListRowLook questRowLook(int index) const;
    ListRowLook weaponRowLook(int index) const;  // by the current menu: storage (1) or recipes (7)
    ListRowLook materialRowLook(int index) const;
    struct QuestFigure {
        int unit = 0;
        bool present = false;  // in the thumbnail party: walking in full colour
    };
    struct QuestDetailsLook {
        bool shown = false;  // a quest of the table
        std::string start, goal;
        std::vector<QuestFigure> required;
        bool excludedShown = false;  // the excluded composition's party is formed
        std::vector<QuestFigure> excluded;
        std::vector<std::string> conditions;  // target floor, boss, material, enemies
        bool boss = false, defeat = false;
        int stamp = 0;  // picture 300-302; 0 none
    };
    QuestDetailsLook questDetails(int quest) const;
    struct RequirementLook {
        int material = 0;
        std::string name;  // masked while never obtained
        int held = 0, needed = 0;
        bool dimmed = false;
        int icon = 0;
    };
    // A recipe's materials in their places, ids 0 and -1 (and unknown ids) left out.
    std::vector<RequirementLook> recipeRequirements(int item) const;
    // The attribute cells (ids 1-18) lit: those that may equip the item's kind,
    // or obtain the material (every one from rank 4).
    std::array<bool, 18> recipeAttributes(int item) const;
    std::array<bool, 18> materialAttributes(int material) const;
    // The hovered recipe's name in the details, masked by its own entry's state.
    std::string hoveredRecipeName() const;
    // "ランク%d %s素材"; empty for a material never obtained or unknown.
    std::string materialHeading(int material) const;
    // A floor text: the head, "真" on floors 101-200, the floor shown and "Ｆ".
    static std::string floorShown(char const* head, int floor);
    // The last hovered shown list entry with an id among the first n; -1 none.
    int lastHoveredEntry(int count) const;
    // All 36 list entries hidden and disabled before the lists lay out theirs;
    // the hovered flags stay as the last hover refresh left them.
    void hideListEntries();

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
    // A remark in the message window: speaker 59 or 94, -1 the system's.
    void say(std::string const& text, int speaker, int value);
    // Whether the event's list is shown, and the shared scroll's step on it.
    void scrollList(int event, bool shownList, int bound, int step);

    // The party list's passes, drawing or not.
    void partyListLayout(bool drawing);
    void partyListMain(bool drawing);
    void partyThumbnail(bool drawing);
    // The text set into the information bar.
    void setInfo(std::string const& text, bool permanent = false);

    // The orders menu's steps: a sub-command at depth 1, its questions at depth 2.
    void ordersSubCommand(int button);
    void askGameSpeed();
    void askTimeStopLimiter();
    void shoutToAllParties();
    void chargeOnOneQuest();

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
    // Sweets s's icon over a 50-pixel square at (left, top), again under a
    // pulsing glow when glowing; nothing for an empty slot.
    void drawSweetsIcon(int sweets, int left, int top, bool glowing);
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
    // Whether the cursor is in group `menu` at its list (depth 2 or more);
    // below the list the group goes back to the party panel.
    bool atPartyList(int menu);
    // The long-pressed thumbnail member of place `from` swapped or moved.
    void moveThumbnailMember(int from);
    // The lists' text at a place of the screen, unmoved by any slide; none when empty.
    void listText(int font, int x, int y, std::string const& text);
    // The long lists' scroll bar, while they scroll; the thumb grows by a
    // page's share when asked.
    void drawListScrollBar(bool thumbGrows);
    // The 9 x 2 attribute grid with its top at y, the cells lit as given.
    void drawAttributeGrid(int top, std::array<bool, 18> const& lit);
    void placeFixedPicture(int image, int left, int top, int right, int bottom);
    void drawFixedPicture(int image, int left, int top, int right, int bottom);

    // The party panel's and member commands' steps (SceenMainMembers.cpp).
    bool partyButtonCommand();
    void grantFirstDevelopment();
    bool memberRowCommand(int member);
    void pointsCommand(int member, int stat);
    void skillCommand(int member, int place);
    void equipmentCommand(int member, int slot);
    void memberListCommand(int member);
    void renameCommand(int member, int slot);
    void changeClass(int member);
    void learnSkillQuestion(int member, int place);
    void synthesisQuestion(int member, int slot);
    // The confirm question asked until answered: -2 while it is open.
    int askUntilAnswered(std::string const& question);

    std::unique_ptr<MainWorld> world_;
    InterfaceVunBattle battle_;
    BattleView battleView_;
    InterfaceVunMenu menuLists_;
    std::int32_t outsideCell_ = 0;  // what value() gives outside the grid
};
