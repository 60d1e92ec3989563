// The main screen's state, its lifecycle and the routing of its events.
#include "SceenMain.h"

#include <algorithm>
#include <cstring>

#include "GameApplication.h"
#include "InterfaceBasePlayer.h"
#include "MainScreenPlace.h"

// Runs the main screen: update takes one event, scrolls the list in view and routes the event to
// the handlers of the base, dungeon or battle view. The state's grid joins the parts: value holds
// the choices made per menu and depth, valueMaximum the last index of a list, written by the list
// methods and turned into bounds by the scroll methods. setup has to run first, since it binds the
// state and makes the world; onOpen then clears counters and mouse regions. Ticks refresh which
// regions are hovered, and the wheel reads those flags or sets them itself before queueing a
// decide event.
SceenMain::SceenMain() = default;
SceenMain::~SceenMain() = default;

// Outside the grid (menu -1, a depth past 9) a cell reads 0 and takes no write.
std::int32_t& SceenMain::gridCell(std::int32_t* grid, int menu, int depth)
{
    if (menu < 0 || menu >= SceenState::Menus || depth < 0 || depth >= SceenState::Items) {
        // Cleared on every miss, so a value written through an earlier outside reference isn't
        // read back later. All outside cells share this one.
        outsideCell_ = 0;
        return outsideCell_;
    }
    // Rows are menus: cell (menu, depth) lies at menu * Items + depth.
    return grid[menu * SceenState::Items + depth];
}
std::int32_t& SceenMain::value(int menu, int depth) { return gridCell(state().value, menu, depth); }
std::int32_t SceenMain::valueAt(int menu, int depth) const
{
    // Repeats gridCell's test because a const method can't hand out the writable outside cell.
    bool const inside = menu >= 0 && menu < SceenState::Menus && depth >= 0 && depth < SceenState::Items;
    return inside ? state_->value[menu * SceenState::Items + depth] : 0;
}
std::int32_t& SceenMain::valueMaximum(int menu, int depth) { return gridCell(state().valueMaximum, menu, depth); }
// n is not range-checked here; callers must pass an index inside gameFlags.
bool SceenMain::storyFlag(int n) const { return app_->player.gameFlags[n] != 0; }
int SceenMain::mode() const { return app_->player.mainScreenMode(); }

int SceenMain::pairMode() const
{
    // A stored phase outside 0-2 reads as 0, so callers can count on three values.
    int const phase = app_->player.gameValues[GadgetFilePlayer::WorldCyclePhaseValue];
    return phase >= 0 && phase <= 2 ? phase : 0;
}

GuildParty* SceenMain::guildParty(int party)
{
    // Party 0 means no party, so a choice not yet made gives null, as does a number past the
    // table. Callers have to test for it.
    return party >= 1 && party < GuildPartyCount ? &app_->player.parties[party] : nullptr;
}

// Null is accepted, so a result of guildParty can be passed straight in, here and in
// partyExploring.
bool SceenMain::partyFormed(GuildParty const* party) { return party != nullptr && party->inUse == 1; }

bool SceenMain::partyExploring(GuildParty const* party) { return party != nullptr && party->state == 2; }

void SceenMain::say(std::string const& text, int speaker, int value)
{
    app_->events.pushMessage(text, speaker, value, "");
}

MainWorld& MainScreenPlace::world() const { return main_->world(); }

void SceenMain::setup(int id, GameApplication* application)
{
    // state() is used from the next line on, so the binding comes first.
    bindState(id, application);
    state().menu = 0;
    state().menuMaximum = 29;
    // The world has to exist before the battle is bound to it and before its hooks are set below.
    world_ = std::make_unique<MainWorld>(*application);
    battle_.setup(id, application);
    battleView_.attach(battle_);
    world_->bindBattle(battle_);
    menuLists_.setup(id, application);
    world_->floorRefreshCountdown = 0;
    world_->pauseByte = 0;
    // The hooks capture this, so the screen must stay at its address for as long as the world may
    // call them.
    world_->chooseBgm = [this] { restartViewBgm(); };
    world_->fadeBgm = [this] { updateBgmFade(); };
    // The party whose panel or quest choice is open holds its retry.
    world_->menuParty = [this] {
        int const menu = state().menu;
        return menu == MenuParty || menu == MenuQuest ? value(MenuParty, 0) : 0;
    };
}

void SceenMain::onOpen()
{
    startOpen(1);
    state().itemMaximum = 29;
    state().menuMaximum = 29;
    if (state().closing == 0) {
        app_->sound.playSe(28);
    }
    bgmFadeCounter = bgmPairCounter = bgmPairDownSteps = bgmPairUpSteps = 0;
    bgmRampVolume = 0;
    bgmPairJumped = 0;
    // Zero means due: with the option on, the first autoSave reached after opening saves at once
    // and then starts the period.
    autoSaveCountdown = 0;
    worldHold = 0;
    motivationRefresh = 0;
    world_->dungeon.buildObtainableMaterialLists();
    resetRegions();
    bgmPairStarted = 0;
}

void SceenMain::onClose()
{
    startClose(1);
    app_->sound.playSe(28);
}

// Parties and the thumbnail are regions themselves and also hold one for each unit, so both levels
// have to be hidden.
void SceenMain::resetRegions()
{
    auto hide = [](PartsOfMouseTarget& r) {
        r.reset();
        // Cleared after reset, so the region ends hidden whatever reset leaves in it.
        r.shown = 0;
    };
    for (auto& r : menuBar) hide(r);
    for (auto& r : sweetsButtons) hide(r);
    for (auto& r : partyButtons) hide(r);
    for (auto& r : listEntries) hide(r);
    for (auto& r : panelRows) hide(r);
    for (auto& p : parties) {
        hide(p);
        for (auto& u : p.units) hide(u);
    }
    hide(thumbnail);
    for (auto& u : thumbnail.units) hide(u);
    for (auto& r : viewButtons) hide(r);
    for (auto& r : orderButtons) hide(r);
}

bool SceenMain::update(int event)
{
    // These fixed limits are put back on each event, before the scrolling and the handlers below
    // read the grid.
    valueMaximum(1, 1) = 23;
    valueMaximum(1, 2) = 5;
    valueMaximum(20, 0) = 23;
    if (event == SceenEventDecide) {
        // A decide holds the world for two ticks, as frameTick takes one off per tick. Quick
        // clicks add up: three in a row hold it for six.
        worldHold += 2;
    }
    // The three conditions exclude one another, so at most one list moves the shared listScroll. A
    // wheel event that scrolled a list still reaches wheel(), which does nothing at those cursor
    // positions.
    scrollSelectList(event);
    scrollSkillList(event);
    scrollMaterialList(event);
    switch (event) {
    case SceenEventTick:
        frameTick();
        break;
    case SceenEventDecide:
        decide(event);
        break;
    case SceenEventCancel:
        cancel(event);
        break;
    case SceenEventWheelForward:
    case SceenEventWheelBack:
        wheel(event);
        break;
    default:
        break;
    }
    return true;
}

void SceenMain::frameTick()
{
    SceenState& s = state();
    // Depth 0 means no menu is open, so the menu number is dropped with it.
    if (s.item <= 0) {
        s.item = 0;
        s.menu = 0;
    }
    updateInfoBarText();
    // Done before the hold is checked, so the mouse still gets its response while the world stands
    // still.
    if (s.inputOn != 0) {
        updateHovers();
    }
    if (worldHold > 0) {
        --worldHold;
        // The hold stops only the world; a battle goes on while the count runs down.
        if (battle_.shown == 0) {
            return;
        }
    }
    if (battle_.shown == 0) {
        // While the opening reports true, neither the world nor the auto save runs.
        if (runOpening()) {
            return;
        }
        updateWorld();
        // Saving follows the world's step, so the file holds this tick's result. This point isn't
        // reached during a battle, the opening or a hold.
        autoSave();
        // The quest and develop menus apply from depth 2 on; a cursor that has come back to depth
        // 1 belongs to the party menu again.
        if ((s.menu == MenuQuest || s.menu == MenuDevelop) && s.item < 2) {
            s.menu = MenuParty;
        }
        return;
    }
    battle_.stepAnimated();
    // While a member is picked at the start of a turn, his details show and a long press doesn't
    // advance the battle.
    if (s.item == 1 && battle_.phase == InterfaceVunBattle::PhaseTurnBegun) {
        battle_.memberDetail = 1;
    } else {
        battle_.memberDetail = 0;
        // Past 30 a held press advances the battle on every tick until it is released.
        if (app_->input.longPress > 30) {
            advanceBattle();
        }
    }
}

void SceenMain::updateWorld()
{
    world_->updateWorld();
}

void SceenMain::autoSave()
{
    if (app_->system.autoSave != 1) {
        return;
    }
    if (autoSaveCountdown > 0) {
        // A countdown above the period is cut to it first, so an oversized value can't put the
        // save off for longer.
        autoSaveCountdown = std::min(autoSaveCountdown, AutoSaveFrames) - 1;
        return;
    }
    // Restarted before the attempt, so a failed save waits a full period instead of retrying on
    // each tick.
    autoSaveCountdown = AutoSaveFrames;
    // A save that could not be written says so: the player would trust it.
    bool const saved = app_->player.saveToSlot(AutoSaveSlot);
    app_->logs.appendLine(MessageLogSet::WorldLog, saved ? 1 : 2,
                          saved ? "※自動セーブが行われました。" : "※自動セーブに失敗しました。");
}

bool SceenMain::decide(int event)
{
    switch (mode()) {
    case ViewBase:
        // The first handler to return true ends the chain, so one click does one thing and the
        // order is the priority. Until flag 194 is set, none of them is asked.
        return storyFlag(194) && (giveSweets() || transferMember() || toggleView(event) || menuBarClick() ||
                                  takeQuest() || ordersToAllParties() || developItem() || partyPanelCommand());
    case ViewDungeon:
        return storyFlag(194) && (menuBarClick() || dungeonViewDecide() || toggleView(event));
    case ViewBattle:
        // Advancing comes last: a click that none of the others takes moves the battle on. Flag
        // 194 isn't needed here.
        return battleMenuBarClick() || letEnemyGo() || unitCardClick(event) || advanceBattle();
    default:
        return false;
    }
}

void SceenMain::cancel(int event)
{
    // This flag blocks cancelling in every view, battles included.
    if (storyFlag(146)) {
        return;
    }
    SceenState& s = state();
    int const view = mode();
    if (view == ViewBase || view == ViewDungeon) {
        // battleMenuBarClick acts inside the condition: a cancel it takes goes no further.
        if (battle_.shown == 0 && storyFlag(194) && !battleMenuBarClick()) {
            if (view == ViewDungeon) {
                if (s.inputOn != 0 && s.item > 0) {
                    app_->moveCursor(s, 0, 0, -1, 0, 0);
                } else {
                    // With no depth left to step back from, or with input off, cancel changes the
                    // view instead.
                    toggleView(event);
                }
            } else if (s.item == 0) {
                s.menu = MenuNone;
            } else if (s.item > 0) {
                int const row = value(MenuParty, 2);
                // From the skill list cancel goes back two depths, 4 to 2, to the panel's rows;
                // other lists at depth 4 go back one.
                if (s.menu == MenuParty && s.item == 4 && row >= 7 && row <= 10) {
                    app_->moveCursor(s, 0, 0, -2, 0, 0);
                } else {
                    // The menu is changed before the step back, so the cursor arrives in the party
                    // menu.
                    if (s.menu == MenuDevelop && s.item > 1) {
                        s.menu = MenuParty;
                    }
                    app_->moveCursor(s, 0, 0, -1, 0, 0);
                }
            }
        }
    } else if (view == ViewBattle) {
        if (!letEnemyGo() && s.item > 0) {
            app_->moveCursor(s, 0, 0, -1, 0, 0);
        }
    }
    // Whatever the branches above did, the depth must not stay negative.
    if (s.item < 0) {
        s.item = 0;
    }
}

void SceenMain::wheel(int event)
{
    SceenState& s = state();
    bool const forward = event == SceenEventWheelForward;
    if (s.item == 0) {
        // The log viewer shows the world's log, or the battle's in a battle.
        app_->logShown = mode() == ViewBattle ? MessageLogSet::BattleLog : MessageLogSet::WorldLog;
        app_->sceens[SceenIdMenuLog].openRequest = 1;
        s.menu = 0;
        return;
    }
    // In a battle the wheel event itself is passed on to the unit cards.
    if (s.item == 1 && mode() == ViewBattle) {
        unitCardClick(event);
        return;
    }
    if (s.item < 2 || s.menu != MenuParty) {
        return;
    }
    int const row = value(MenuParty, 2);
    if (s.item == 3 && row >= 1 && row <= 14) {
        // The raise and lower buttons, or the equipment's change, run in this frame.
        if (row <= 10) {
            // The wheel acts as a click: the button is marked as hovered and a decide event is
            // queued to find it. On rows 1-10 forward uses button 4 and back button 7; on rows
            // 11-14 only forward does anything.
            menuBar[forward ? 4 : 7].hovered = 1;
            events_.push_back(SceenEventDecide);
        } else if (forward) {
            menuBar[1].hovered = 1;
            events_.push_back(SceenEventDecide);
        }
        // The mouse may still rest on a panel row; its mark is removed so the queued decide
        // doesn't find it as well.
        for (auto& r : panelRows) {
            r.hovered = 0;
        }
        return;
    }
    if (s.item != 2) {
        return;
    }
    GuildParty* party = guildParty(value(MenuParty, 0));
    if (party == nullptr) {
        return;
    }
    // Starts from the hovered slot, or from 0 if there is none. The marks are all cleared on the
    // way, so exactly one is set at the end.
    int from = 0;
    for (int slot = 0; slot < 6; ++slot) {
        if (thumbnail.units[static_cast<std::size_t>(slot)].hovered != 0) {
            from = slot;
        }
        thumbnail.units[static_cast<std::size_t>(slot)].hovered = 0;
    }
    // Six tries go round the party once: a party left without members keeps its choice.
    int const step = forward ? -1 : 1;
    int slot = from;
    int member = 0;
    for (int tried = 0; tried < 6 && member == 0; ++tried) {
        // Adding 6 keeps the remainder from going negative: forward from slot 0 gives 5. Empty
        // places are skipped, and the sixth try lands on the starting slot, so a lone member is
        // chosen again.
        slot = (slot + step + 6) % 6;
        member = partyfields::placeMember(*party, slot);
    }
    if (member == 0) {
        slot = from;
    } else {
        value(MenuParty, 1) = member;
        // The panel is filled from the newly chosen member, so this has to follow the change of
        // choice.
        InterfaceBasePlayer(*app_).setupMemberFromUnit(false, member);
    }
    thumbnail.units[static_cast<std::size_t>(slot)].hovered = 1;
}

void SceenMain::updateHovers()
{
    SceenState& s = state();
    InputState const& in = app_->input;
    auto hover = [&](PartsOfMouseTarget& r, bool sound, bool count) {
        // Read before updateHover changes it: the sound plays when the mouse enters a region, not
        // while it rests there.
        bool const was = r.hovered != 0;
        if (r.updateHover(in, count) != 0 && !was && sound) {
            app_->sound.playSe(58);
        }
    };
    for (auto& r : menuBar) {
        hover(r, true, false);
    }
    if (mode() == ViewBase) {
        for (auto& r : sweetsButtons) {
            hover(r, true, false);
        }
    } else if (mode() == ViewBattle) {
        for (auto& r : battleView_.memberButtons) {
            hover(r, true, false);
        }
        // Battles use only the menu bar and the member buttons; the regions below keep the flags
        // they had.
        return;
    }
    for (auto& r : listEntries) {
        hover(r, true, false);
    }
    if (s.menu == MenuSweets && s.item == 1) {
        for (auto& r : parties) {
            hover(r, true, false);
        }
    }
    if (s.menu < MenuNone || s.menu > MenuParty) {
        return;
    }
    if (s.item == 0 || s.item == 1) {
        bool pressed = false;
        if (s.item == 1) {
            for (auto& u : thumbnail.units) {
                u.longPressed = u.isLongPressed() ? 1 : 0;
                pressed = pressed || u.longPressed != 0;
            }
        }
        // Units come first: parties are tested for a long press only when no unit has one, so one
        // press drags one thing.
        if (!pressed) {
            for (auto& p : parties) {
                p.longPressed = p.isLongPressed() ? 1 : 0;
                pressed = pressed || p.longPressed != 0;
            }
        }
        // A held long press is a drag: the regions under it count no presses.
        bool const count = !(pressed && in.isButtonHeld(true));
        for (auto& r : parties) {
            hover(r, true, count);
        }
        for (auto& r : viewButtons) {
            hover(r, true, count);
        }
        for (auto& r : orderButtons) {
            hover(r, true, count);
        }
        if (s.item == 1) {
            for (auto& u : thumbnail.units) {
                // Units are the one kind of region here that is hovered without a sound.
                hover(u, false, count);
            }
            for (auto& r : partyButtons) {
                hover(r, true, count);
            }
        }
    }
    int const row = value(MenuParty, 2);
    if (s.item == 2 || (s.item == 3 && row >= 1 && row <= 14)) {
        for (auto& r : panelRows) {
            hover(r, true, false);
        }
    } else {
        for (auto& r : panelRows) {
            // Away from the panel the marks are cleared, or a row hovered earlier would still
            // count as pointed at.
            r.hovered = 0;
        }
    }
}

// maximum is the last index, not a count: 20 gives a bound of 12, and up to 8 gives 0, a list that
// doesn't scroll.
int SceenMain::selectScrollBound(int maximum) { return std::max(0, maximum - 8); }

int SceenMain::skillScrollBound(int maximum)
{
    int bound = maximum - 17;
    // Rounded down to an even bound: 30 - 17 = 13 becomes 12. A short list goes negative and ends
    // at 0.
    if (bound % 2 != 0) {
        bound -= 1;
    }
    return std::max(0, bound);
}

int SceenMain::materialScrollBound(int maximum)
{
    int const bound = maximum - 26;
    // Rounded down to a multiple of 3: 40 - 26 = 14 becomes 12.
    return std::max(0, bound - bound % 3);
}

void SceenMain::scrollList(int event, bool shownList, int bound, int step)
{
    // A list not in view must leave listScroll alone, since the others use it too.
    if (!shownList) {
        return;
    }
    listScrollBound = bound;
    if (event == SceenEventUp || event == SceenEventWheelForward) {
        // At either end nothing moves and no sound plays.
        if (listScroll > 0) {
            listScroll -= step;
            app_->sound.playSe(34);
        }
    } else if (event == SceenEventDown || event == SceenEventWheelBack) {
        if (listScroll < bound) {
            listScroll += step;
            app_->sound.playSe(33);
        }
    }
    // Cuts a step that went too far: with a bound of 13, 12 + 4 = 16 becomes 13. It runs on any
    // event, so a list that got shorter is pulled back as well.
    listScroll = std::clamp(listScroll, 0, bound);
}

void SceenMain::scrollSelectList(int event)
{
    SceenState const& s = state();
    int const row = value(MenuParty, 2);
    bool const shownList = (s.menu == MenuParty && s.item == 4 && row >= 11 && row <= 14) ||
                           (s.menu == MenuParty && s.item == 3 && row == 15) || (s.menu == MenuDevelop && s.item == 2) ||
                           (s.menu == MenuQuest && s.item == 2) || (s.menu == MenuOrders && s.item == 2 && value(0, 1) == 4);
    // The maximum is read at the cursor's own menu and depth, where the list methods stored it.
    scrollList(event, shownList, shownList ? selectScrollBound(valueMaximum(s.menu, s.item)) : 0, 4);
}

void SceenMain::scrollSkillList(int event)
{
    SceenState const& s = state();
    int const row = value(MenuParty, 2);
    bool const shownList = s.menu == MenuParty && s.item == 4 && row >= 7 && row <= 10;
    // A step of 8 keeps an even position even, matching the even bound.
    scrollList(event, shownList, shownList ? skillScrollBound(valueMaximum(s.menu, s.item)) : 0, 8);
}

void SceenMain::scrollMaterialList(int event)
{
    SceenState const& s = state();
    bool const shownList = s.menu == MenuOrders && s.item == 2 && value(0, 1) == 2;
    // A step of 12 keeps the position a multiple of 3, like the bound.
    scrollList(event, shownList, shownList ? materialScrollBound(valueMaximum(s.menu, s.item)) : 0, 12);
}

int SceenMain::partyOrderSlot(int slot) const
{
    if (slot < 0 || slot >= mainfields::PartyListCount) {
        return -1;
    }
    // Slots are stored 4 bytes apart, so slot 3 lies 12 bytes past the first. -1 above marks a
    // slot that doesn't exist.
    return playerfields::getInt(app_->player, mainfields::PartyListSlots + 4 * static_cast<std::size_t>(slot));
}

void SceenMain::setPartyOrderSlot(int slot, int party)
{
    if (slot >= 0 && slot < mainfields::PartyListCount) {
        playerfields::setInt(app_->player, mainfields::PartyListSlots + 4 * static_cast<std::size_t>(slot), party);
    }
}

int SceenMain::getSweetsSlot(int slot) const { return world_->sweetsSlot(slot); }
void SceenMain::setSweetsSlot(int id, int slot) { world_->setSweetsSlot(id, slot); }
void SceenMain::findFreePartySlot(bool& found, int& party, int& slot) const
{
    // party and slot are written only on success, so callers must look at found first. The lowest
    // party with room wins, then its lowest place.
    found = false;
    for (int p = 1; p < GuildPartyCount; ++p) {
        GuildParty const& g = app_->player.parties[p];
        // Only parties in use are searched, and those in state 2, out exploring, are passed over.
        if (g.inUse != 1 || g.state == 2) {
            continue;
        }
        for (int place = 0; place < 6; ++place) {
            if (g.members[place] == 0) {
                found = true;
                party = p;
                slot = place;
                return;
            }
        }
    }
}

bool SceenMain::isQuestAvailable(int quest) const { return world_->isQuestAvailable(quest); }

namespace {

template <std::size_t N>
void clearList(std::array<MainCandidate, N>& list)
{
    list.fill(MainCandidate{});
}

}  // namespace

void SceenMain::listLearnableSkills(int member, int mode)
{
    clearList(skillList);
    // Starts at -1 so the first entry goes to index 0; an empty list leaves a maximum of -1, which
    // the scroll bounds turn into 0.
    int last = -1;
    if (member > 0 && member < GuildMemberCount) {
        GuildMember const held(app_->player.members[member]);
        InterfaceBasePlayer const rules(*app_);
        for (int skill = 0; skill < UnitSkillTable::SkillCount; ++skill) {
            bool known = false;
            for (int place = 0; place < 4; ++place) {
                // A skill the member already holds in one of the four places isn't offered again.
                known = known || held.skill(place) == skill;
            }
            if (known) {
                continue;
            }
            int reason = 0;
            rules.canLearnSkill(member, skill, reason, mode);
            // canLearnSkill reports through reason. Four codes are listed, and the code is stored
            // with the skill so it can be told why an entry is there; skills with another code are
            // left out.
            if (reason != 1 && reason != 2 && reason != 3 && reason != 5) {
                continue;
            }
            skillList[static_cast<std::size_t>(++last)] = {reason, skill};
            // Learning a status skill tells of the status: (status, memo).
            static constexpr int StatusMemos[][2] = {{1, 49}, {2, 50}, {3, 51}, {8, 55}};
            for (auto const& [status, memo] : StatusMemos) {
                // Only reason 1 unlocks the memo; a skill listed for another reason unlocks
                // nothing.
                if (reason == 1 && app_->skills.skills[skill].status == status) {
                    app_->tips.unlockMemo(memo);
                }
            }
        }
    }
    // Stored under the menu open at this moment, so the menu has to be set before the call.
    valueMaximum(state().menu, 4) = last;
}

void SceenMain::listClasses(int member)
{
    clearList(classList);
    // Unlocked before canTakeClass is asked, so the answers below already count them. This happens
    // even for an invalid member.
    for (int c : {6, 11, 41}) {
        playerfields::setClassUnlocked(app_->player, c, true);
    }
    int last = -1;
    if (member > 0 && member < GuildMemberCount) {
        InterfaceBasePlayer rules(*app_);
        for (int c = 0; c < playerfields::ClassCount; ++c) {
            int reason = 0;
            rules.canTakeClass(member, c, reason);
            // Reason 0 keeps a class out; any other is listed with its code, not only those the
            // member can take.
            if (reason != 0) {
                classList[static_cast<std::size_t>(++last)] = {reason, c};
            }
        }
    }
    valueMaximum(state().menu, 3) = last;
}

void SceenMain::listOrders()
{
    clearList(orderList);
    int last = -1;
    for (int id = 0; id < UnitSettingTable::Count; ++id) {
        UnitSettingRecord const* order = app_->settings.record(2, id);
        // Ids may have gaps: a missing or unused record is skipped, so list index and id can
        // differ.
        if (order != nullptr && order->used != 0) {
            orderList[static_cast<std::size_t>(++last)] = {1, id};
        }
    }
    valueMaximum(state().menu, 1) = last;
}

void SceenMain::listQuests(int menu, int depth)
{
    clearList(questList);
    int last = -1;
    auto candidate = [&](int q) {
        return app_->quests.records[q].used != 0 && app_->player.quest(q)[0] != 0 && isQuestAvailable(q);
    };
    // Only one-time quests can be finished; a repeatable one that was cleared still counts as
    // open.
    auto finished = [&](int q) { return app_->quests.records[q].oneTime != 0 && playerfields::questCleared(app_->player, q); };
    // The one-time quests still open, the others, then the one-time quests done.
    for (int pass = 0; pass < 3; ++pass) {
        for (int q = 0; q < QuestTable::Count; ++q) {
            if (!candidate(q)) {
                continue;
            }
            bool const flagged = app_->quests.records[q].oneTime != 0;
            // A candidate fits exactly one pass, so none is listed twice. With quest 1 one-time
            // and cleared, 2 repeatable and 3 one-time and open, the order is 3, 2, 1.
            bool const take = pass == 0 ? flagged && !finished(q) : pass == 1 ? !flagged : finished(q);
            if (take) {
                // The first number is 4 for a finished one-time quest and 1 for the rest.
                questList[static_cast<std::size_t>(++last)] = {pass == 2 ? 4 : 1, q};
            }
        }
    }
    // The caller names the cell, unlike the other lists, so it must match the position the
    // scrolling reads.
    valueMaximum(menu, depth) = last;
}
