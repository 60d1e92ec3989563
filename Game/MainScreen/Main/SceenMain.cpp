// The main screen's state, its lifecycle and the routing of its events.
#include "SceenMain.h"

#include <cstring>

#include "GameApplication.h"
#include "InterfaceBasePlayer.h"

SceenMain::SceenMain() = default;
SceenMain::~SceenMain() = default;

std::int32_t& SceenMain::value(int menu, int depth) { return state().value[menu * SceenState::Items + depth]; }
std::int32_t& SceenMain::valueMaximum(int menu, int depth)
{
    return state().valueMaximum[menu * SceenState::Items + depth];
}
bool SceenMain::storyFlag(int n) const { return app_->player.gameFlags[n] != 0; }
int SceenMain::mode() const { return app_->player.mainScreenMode(); }

void SceenMain::setup(int id, GameApplication* application)
{
    bindState(id, application);
    state().menu = 0;
    state().menuMaximum = 29;
    world_ = std::make_unique<MainWorld>(*application);
    battle_.setup(id, application);
    battleView_.attach(battle_);
    world_->bindBattle(battle_);
    menuLists_.setup(id, application);
    world_->floorRefreshCountdown = 0;
    world_->pauseByte = 0;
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
    autoSaveCountdown = 0;
    worldHold = 0;
    motivationRefresh = 0;
    world_->dungeon.buildObtainableMaterialLists();
    world_->invalidateFloorLists();
    resetRegions();
    bgmPairStarted = 0;
}

void SceenMain::onClose()
{
    startClose(1);
    app_->sound.playSe(28);
}

void SceenMain::resetRegions()
{
    auto hide = [](PartsOfMouseTarget& r) {
        r.reset();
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

// Skeleton routing: the frame tick only.
bool SceenMain::update(int event)
{
    if (event == SceenEventTick) {
        frameTick();
    }
    return true;
}

void SceenMain::frameTick()
{
    if (battle_.shown != 0) {
        battle_.stepAnimated();
        return;
    }
    if (runOpening()) {
        return;
    }
    updateWorld();
    autoSave();
}

void SceenMain::updateWorld()
{
    updateBgmFade();
    world_->updateWorld();
}

void SceenMain::autoSave() {}
void SceenMain::updateHovers() {}
bool SceenMain::decide(int) { return false; }
void SceenMain::cancel(int) {}
void SceenMain::wheel(int) {}
void SceenMain::scrollSelectList(int) {}
void SceenMain::scrollSkillList(int) {}
void SceenMain::scrollMaterialList(int) {}

int SceenMain::partyOrderSlot(int slot) const
{
    if (slot < 0 || slot >= mainfields::PartyListCount) {
        return -1;
    }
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
void SceenMain::findFreePartySlot(bool& found, int&, int&) const { found = false; }
bool SceenMain::isQuestAvailable(int quest) const { return world_->isQuestAvailable(quest); }
void SceenMain::listLearnableSkills(int, int) {}
void SceenMain::listClasses(int) {}
void SceenMain::listOrders() {}
void SceenMain::listQuests(int, int) {}
