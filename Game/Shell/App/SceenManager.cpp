// The screen manager's orders: binding, updating and drawing.
#include "SceenManager.h"

#include <cstdio>

#include "GameApplication.h"

namespace {

// setup's order, which is also the order the screen objects are bound in.
constexpr int SetupOrder[] = {0, 5, 2, 7, 13, 3, 1, 4, 10, 8, 16, 17, 20, 21, 22, 23, 25, 26, 27, 28, 29, 32};
// Top-down: a screen that takes the input hides it from those after it.
constexpr int UpdateOrder[] = {17, 20, 16, 21, 0, 25, 26, 27, 28, 1, 13, 23, 8, 22, 29, 32, 3, 5, 2, 10, 7, 4};
// Bottom-up: later screens are drawn over earlier ones.
constexpr int DrawOrder[] = {4, 10, 7, 2, 5, 3, 8, 22, 29, 32, 28, 23, 13, 1, 21, 26, 25, 27, 0, 16, 20, 17};

}  // namespace

SceenManager::SceenManager()
{
    byId_[SceenIdConfirm] = &confirm_;
    byId_[SceenIdSelecter] = &selecter_;
    byId_[SceenIdOption] = &option_;
    byId_[SceenIdStaffRoll] = &staffRoll_;
    byId_[SceenIdTitle] = &title_;
    byId_[SceenIdStart] = &start_;
    byId_[SceenIdNowLoading] = &loading_;
    byId_[SceenIdLoad] = &load_;
    byId_[SceenIdSave] = &save_;
    byId_[SceenIdMemo] = &memo_;
    byId_[SceenIdMenuLog] = &log_;
    byId_[SceenIdInput] = &input_;
    byId_[SceenIdVunStageTitle] = &stageTitle_;
    byId_[SceenIdMessage] = &message_;
    byId_[SceenIdMain] = &main_;
    byId_[SceenIdVunHistory] = &history_;
    byId_[SceenIdVunPartyResult] = &partyResult_;
    byId_[SceenIdVunBattleResult] = &battleResult_;
    byId_[SceenIdVunCustomResult] = &customResult_;
    byId_[SceenIdVunPartySetting] = &partySetting_;
    byId_[SceenIdVunBook] = &book_;
    byId_[SceenIdVunSeal] = &seal_;
}

SceenBase* SceenManager::screen(int id) const { return id >= 0 && id < SceenIdCount ? byId_[id] : nullptr; }

bool SceenManager::bind(int id, SceenBase& screen)
{
    if (id < 0 || id >= SceenIdCount) {
        return false;
    }
    if (id == SceenIdMain) {
        auto* main = dynamic_cast<SceenMain*>(&screen);
        if (main == nullptr) {
            std::fprintf(stderr, "screens: the main screen's place takes a SceenMain only (the new game and the load "
                                 "make their maps through its world); nothing bound\n");
            return false;
        }
        mainPlace_.put(*main);
    }
    byId_[id] = &screen;
    return true;
}

void SceenManager::setupAll()
{
    // The results read the world and the battle of whichever main screen holds its place.
    partyResult_.main = &mainPlace_.main();
    battleResult_.main = &mainPlace_.main();
    for (int id : SetupOrder) {
        byId_[id]->setup(id, app);
    }
    title_.onOpen();
}

void SceenManager::frame()
{
    pumpEvents();
    runSystemFlow();
    updateAndDraw();
}

void SceenManager::pumpEvents()
{
    EventTable& events = app->events;
    events.staffRoll = app->sceens[SceenIdStaffRoll].active != 0 ? 1 : 0;
    if (events.staffRoll != 0) {
        message_.window().hideSlots();
    }
    if (!events.messages.empty()) {
        return;
    }
    for (GadgetEventDetail& entry : events.queue) {
        events.messages.push_back(std::move(entry));
        message_.onOpen();
    }
    events.queue.clear();
}

// Between story stages: the loading picture's close, the card when the stage
// is ready, and back to rest once its events are over. A new game rests in
// phase 1; the phases after it come only with a loaded record that holds them.
void SceenManager::runSystemFlow()
{
    GadgetFilePlayer& player = app->player;
    if (player.gameRunning() == 0) {
        return;
    }
    EventTable const& events = app->events;
    bool const eventsOver = events.queue.empty() && events.messages.empty();
    auto* stageTitle = dynamic_cast<SceenVunStageTitle*>(byId_[SceenIdVunStageTitle]);
    switch (player.flowPhase()) {
    case 0:
        player.flowPhase() = 1;
        player.flowFlag() = 0;
        break;
    case 2:
        if (stageTitle != nullptr) {
            stageTitle->setMode(SceenVunStageTitle::ModeTitle);
        }
        player.flowPhase() = 3;
        byId_[SceenIdNowLoading]->onClose();
        break;
    case 3:
        if (eventsOver) {
            player.flowPhase() = 4;
        }
        break;
    case 4:
        if (player.stageReady() != 0) {
            player.flowPhase() = 5;
        }
        break;
    case 5:
        player.flowPhase() = 6;
        if (stageTitle != nullptr) {
            stageTitle->setMode(player.stageDefeat() != 0 ? SceenVunStageTitle::ModeDefeat : SceenVunStageTitle::ModeClear);
        }
        byId_[SceenIdVunStageTitle]->onOpen();
        break;
    case 6:
        if (eventsOver) {
            player.flowPhase() = 0;
        }
        break;
    default:
        break;
    }
}

void SceenManager::updateAndDraw()
{
    app->screenEffects.age();
    bool consumed = false;
    for (int id : UpdateOrder) {
        consumed = byId_[id]->updateFrame(consumed);
    }
    for (int id : DrawOrder) {
        if (drawing) {
            byId_[id]->drawIfVisible();
        } else {
            byId_[id]->stepUndrawnIfVisible();
        }
    }
    app->quit = consumed ? 0 : 1;
}
