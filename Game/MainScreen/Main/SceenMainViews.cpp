// The main screen's views, the battle view's commands and the music.
#include "SceenMain.h"

#include <algorithm>

#include "GameApplication.h"
#include "GameRandom.h"
#include "InterfaceBasePlayer.h"

// Handles clicks on the main screen's base, dungeon and battle views and keeps the music in step
// with the view shown. The handlers share one SceenState, where menu names what is open and item
// tells whether something is picked in it, so most test item before acting. A dungeon order takes
// two clicks: one picks the party, the next an entry of the list. Music has two halves:
// playViewBgm and startTitleBgm choose the tracks, while updateBgmFade, called repeatedly, moves
// their volumes in small steps.
bool SceenMain::toggleView(int event)
{
    if (!storyFlag(122)) {
        return false;
    }
    SceenState& s = state();
    int viewButton = -1;
    for (int k = 0; k < ViewButtons && viewButton < 0; ++k) {
        if (viewButtons[static_cast<std::size_t>(k)].hovered != 0) {
            viewButton = k;
        }
    }
    bool const dungeon = mode() == ViewDungeon;
    // Three things ask for a switch: a hovered view button, cancel in the dungeon with nothing
    // picked or with the switch's own item 1, and decide on bar button 4.
    bool const asked = viewButton >= 0 ||
                       (event == SceenEventCancel && dungeon && (s.item == 0 || (s.menu == MenuViewChange && s.item == 1))) ||
                       (event == SceenEventDecide && menuBar[4].hovered != 0 && (s.item == 0 || s.menu == MenuViewChange));
    // A long press on the button is no switch.
    if (!asked || app_->input.isButtonHeld(true)) {
        return false;
    }
    if (viewButton >= 0) {
        playerfields::setInt(app_->player, playerfields::ViewSelector, viewButton);
    }
    world_->dungeon.syncAllPartyMapPositions(world_->dungeon.viewedPartyId());
    // Already in the dungeon, a view button changes only which party is viewed: the mode stays,
    // and the music is chosen again for that party's floor.
    if (dungeon && viewButton >= 0) {
        playViewBgm(0);
        return true;
    }
    if (s.item == 0) {
        // Input off keeps this frame's events: the same decide finishes the switch next frame.
        app_->moveCursor(s, 0, 0, 1, 0, -1);
        s.backdropCaptured = 0;
        s.menu = MenuViewChange;
        s.inputOn = 0;
        return true;
    }
    if (s.item == 1) {
        // The mode is written before playViewBgm, which chooses the music by mode().
        app_->player.mainScreenMode() = dungeon ? ViewBase : ViewDungeon;
        playViewBgm(0);
        viewTransition = 30.0;
        s.inputOn = 1;
        s.menu = MenuNone;
        s.item = 0;
        world_->dungeon.syncAllPartyMapPositions(world_->dungeon.viewedPartyId());
        return true;
    }
    return false;
}

// Goes round places 0 to 5 until a roll passes 90, so earlier places have a slight advantage.
// Returns 0 for a missing or empty party.
int SceenMain::drawOrderedMember(int party)
{
    GuildParty const* g = guildParty(party);
    if (g == nullptr) {
        return 0;
    }
    bool anyone = false;
    for (int place = 0; place < 6; ++place) {
        anyone = anyone || partyfields::placeMember(*g, place) != 0;
    }
    // Nobody to draw: the passes would never end.
    while (anyone) {
        for (int place = 0; place < 6; ++place) {
            int const m = partyfields::placeMember(*g, place);
            if (m != 0 && gameRandom(100) > 90) {
                return m;
            }
        }
    }
    return 0;
}

bool SceenMain::dungeonViewDecide()
{
    SceenState& s = state();
    if (s.menu == MenuDungeonOrder) {
        for (auto const& entry : listEntries) {
            if (entry.hovered == 0) {
                continue;
            }
            if (s.item == 1) {
                GuildParty* g = guildParty(viewedParty(value(MenuDungeonOrder, 0)));
                UnitSettingRecord const* order = app_->settings.record(2, entry.id);
                // An unused order record leaves the party's order as it was, but the click still
                // closes the list.
                if (g != nullptr && order != nullptr && order->used != 0) {
                    setPartyInt(*g, partyfields::Order, entry.id);
                    if (g->state == 2) {
                        // Subtracting the array's start turns the pointer back into the index
                        // drawOrderedMember takes.
                        orderedMember = drawOrderedMember(static_cast<int>(g - app_->player.parties));
                    }
                }
                s.item = 0;
            }
            return true;
        }
    }
    // -2 means no button, -1 the bar's button and 0 or more an order button. The bar wins, since
    // the loop runs only while the value is -2.
    int button = menuBar[5].hovered != 0 ? -1 : -2;
    for (int k = 0; k < ViewButtons && button == -2; ++k) {
        if (orderButtons[static_cast<std::size_t>(k)].hovered != 0) {
            button = k;
        }
    }
    if (button == -2) {
        return false;
    }
    s.menu = MenuDungeonOrder;
    s.item = 1;
    // What is kept is a slot, not a party id: the later click on the list passes it through
    // viewedParty. The bar's button has no slot of its own and takes the viewed one.
    value(MenuDungeonOrder, 0) = button >= 0 ? button : viewedSlot();
    listOrders();
    return true;
}

bool SceenMain::battleMenuBarClick()
{
    if (battle_.phase != InterfaceVunBattle::PhaseTurnBegun || state().item > 0) {
        return false;
    }
    if (menuBar[7].hovered != 0) {
        return toggleInfo();
    }
    if (menuBar[8].hovered != 0) {
        return letEnemyGo();
    }
    return false;
}

// Returns false on both paths, even after a card was selected, so the caller can't tell from the
// result that a card was hit.
bool SceenMain::unitCardClick(int event)
{
    SceenState& s = state();
    s.menu = 0;
    int card = -1;
    auto const& cards = battleView_.memberButtons;
    // With no early exit, the highest hovered place wins, unlike the button loops above, which
    // stop at the first.
    for (int k = 0; k < InterfaceVunBattle::PartyPlaces; ++k) {
        if (cards[static_cast<std::size_t>(k)].hovered != 0) {
            card = k;
        }
    }
    if (card < 0) {
        if (s.item == 0) {
            battle_.selectedSlot = 0;
            s.menu = 0;
            s.item = 0;
        }
        return false;
    }
    battle_.selectedSlot = card;
    s.menu = MenuUnitCard;
    s.item = 1;
    if (event == SceenEventDecide || event == SceenEventWheelBack) {
        battle_.replyToOrder(0, 1);
    } else if (event == SceenEventWheelForward) {
        battle_.replyToOrder(0, -1);
    }
    return false;
}

bool SceenMain::advanceBattle()
{
    if (state().item > 0 || world_->battleActive == 0 || battle_.shown == 0) {
        return false;
    }
    if (battle_.phase == InterfaceVunBattle::PhaseTurnBegun) {
        battle_.beginTurn();
    } else {
        battle_.waitCounter = 0;
        battle_.quietCounter = 10;
    }
    return true;
}

// Each view has its own flag, 111 for the base and 112 for battle. In another mode nothing
// changes, yet the click still counts as handled.
bool SceenMain::toggleInfo()
{
    std::uint8_t* flags = app_->player.gameFlags;
    if (mode() == ViewBase) {
        flags[111] = flags[111] != 0 ? 0 : 1;
        if (flags[111] != 0) {
            app_->events.play(8595, true, false, true);
        }
        app_->sound.playSe(16);
    } else if (mode() == ViewBattle) {
        flags[112] = flags[112] != 0 ? 0 : 1;
        app_->sound.playSe(16);
        app_->tips.unlockMemo(30);
        app_->tips.unlockMemo(29);
    }
    return true;
}

// Tracks 31 to 35 change every 20 floors and repeat every 100: floor 20 gives 31, floor 21 gives
// 32, floor 100 gives 35 and floor 101 gives 31 again. 0 means no track.
int SceenMain::viewBgmForFloor(int floor)
{
    if (floor <= 0) {
        return 0;
    }
    if (floor > 200) {
        return 36;
    }
    return 31 + (floor - 1) / 20 % 5;
}

// Calls between two volume steps, longer for quiet settings: volume 45 gives 180 / 45 = 4 for the
// pair and 60 / 45 = 1 otherwise. Zero volume is caught before the division, and a quotient of 0
// becomes 1.
int SceenMain::bgmFadePeriod(int volume, bool pair)
{
    int const frames = pair ? 180 : 60;
    return volume <= 0 ? 1 : std::max(1, frames / volume);
}

// In battle, while pauseByte is set, or without a party on a floor above 0, the current music is
// left alone.
void SceenMain::playViewBgm(int option)
{
    if (mode() == ViewBase) {
        startTitleBgm();
        return;
    }
    if (mode() != ViewDungeon || world_->pauseByte != 0) {
        return;
    }
    GuildParty const* g = guildParty(world_->dungeon.viewedPartyId());
    int const bgm = g != nullptr ? viewBgmForFloor(g->floor) : 0;
    if (bgm != 0) {
        // Stopped first: the pair would play on under the dungeon's music.
        app_->sound.changeBgm(bgm, option, option != 0, true);
    }
}

void SceenMain::startTitleBgm()
{
    SoundTable& sound = app_->sound;
    // The starting volumes are set once only; later calls leave them to the ramp. One track of the
    // pair starts silent, the second unless pairMode() is 2.
    if (bgmPairStarted == 0) {
        bgmPairStarted = 1;
        int const v = sound.volumeFromPercent(app_->system.bgmVolume, true);
        bool const first = pairMode() != 2;
        sound.pairVolume22 = first ? v : 0;
        sound.pairVolume23 = first ? 0 : v;
        // From here the screen moves the pair's volumes, not the sound table.
        app_->system.bgmCrossfade = 1;
    }
    sound.changeBgm(SoundTable::PairFirst, 1, false, true);
    // Both tracks run together, so this call must not ask for a stop as the one before does, or it
    // would end PairFirst.
    sound.changeBgm(SoundTable::PairSecond, 1, false, false);
}

void SceenMain::rampTitleBgmVolumes()
{
    SoundTable& sound = app_->sound;
    int const v = sound.volumeFromPercent(app_->system.bgmVolume, false);
    bool const first = pairMode() != 2;
    int const target[2] = {first ? v : 0, first ? 0 : v};
    int volumes[2] = {std::max(0, sound.pairVolume22), std::max(0, sound.pairVolume23)};
    // Muting leaves bgmPairJumped alone, so a pair that had already jumped climbs back from 0 step
    // by step.
    if (app_->system.mute != 0) {
        volumes[0] = volumes[1] = 0;
    } else if (bgmPairJumped == 0) {
        // The first ramp after a change starts at the targets.
        volumes[0] = target[0];
        volumes[1] = target[1];
        bgmPairJumped = 1;
        app_->system.bgmCrossfade = 1;
        bgmPairDownSteps = bgmPairUpSteps = 0;
    } else {
        // Falling is slower than rising: one step down every 9th call, one up every 2nd. Between 0
        // and 60 that is 540 calls down but 120 up, so the tracks overlap while they change over.
        bool const down = ++bgmPairDownSteps >= 9;
        bool const up = ++bgmPairUpSteps >= 2;
        if (down) {
            bgmPairDownSteps = 0;
        }
        if (up) {
            bgmPairUpSteps = 0;
        }
        for (int k = 0; k < 2; ++k) {
            if (down && volumes[k] > target[k]) {
                --volumes[k];
            } else if (up && volumes[k] < target[k]) {
                ++volumes[k];
            }
        }
    }
    sound.pairVolume22 = volumes[0];
    sound.pairVolume23 = volumes[1];
}

void SceenMain::restartViewBgm()
{
    // The world has cleared the request and the black screen.
    app_->system.bgmCrossfade = 0;
    bgmPairJumped = 0;
    SoundTable& sound = app_->sound;
    // Compared after playViewBgm so that a view with the same track keeps its volume instead of
    // fading in again.
    int const before = sound.currentBgm;
    playViewBgm(0);
    if (sound.currentBgm == before) {
        return;
    }
    if (sound.currentBgm == SoundTable::PairFirst || sound.currentBgm == SoundTable::PairSecond) {
        sound.pairVolume22 = sound.pairVolume23 = 0;
        ovkit::ChangeMusicVolume(0);
    }
    bgmRampVolume = 0;
}

void SceenMain::updateBgmFade()
{
    SoundTable& sound = app_->sound;
    int const v = sound.volumeFromPercent(app_->system.bgmVolume, true);
    int const current = sound.currentBgm;
    if (current == SoundTable::PairFirst || current == SoundTable::PairSecond) {
        // The pair and the single tracks count down separately. A period of 4 lets every fourth
        // call through, a period of 1 every call.
        if (--bgmPairCounter > 0) {
            return;
        }
        bgmPairCounter = bgmFadePeriod(v, true);
        rampTitleBgmVolumes();
        ovkit::ChangeSoundHandleVolume(sound.pairVolume22, sound.bgm[SoundTable::PairFirst].handle);
        ovkit::ChangeSoundHandleVolume(sound.pairVolume23, sound.bgm[SoundTable::PairSecond].handle);
        return;
    }
    if (--bgmFadeCounter > 0) {
        return;
    }
    bgmFadeCounter = bgmFadePeriod(v, false);
    // Rises by at most 2 but drops to v at once when the setting is lowered. At v = 20 the period
    // is 3, so ten steps take about 30 calls; at v = 50 the period is 1 and 25 calls do.
    bgmRampVolume = std::min(bgmRampVolume + 2, v);
    if (current >= 1 && current < SoundTable::BgmSlotCount) {
        ovkit::ChangeSoundHandleVolume(bgmRampVolume, sound.bgm[current].handle);
    }
}
