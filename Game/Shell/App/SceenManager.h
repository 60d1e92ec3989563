// The screen manager: every screen object, bound to its id; once a frame the
// event pump, the system flow, the screens updated top-down and drawn
// bottom-up, and the quit flag.
#pragma once

#include "MainScreenPlace.h"
#include "SceenBase.h"
#include "SceenInput.h"
#include "SceenMain.h"
#include "SceenMemo.h"
#include "SceenMenuLog.h"
#include "SceenMessage.h"
#include "SceenOption.h"
#include "SceenSaveFileSelect.h"
#include "SceenSelecter.h"
#include "SceenStaffRoll.h"
#include "SceenStart.h"
#include "SceenTitle.h"
#include "SceenVunBattleResult.h"
#include "SceenVunBook.h"
#include "SceenVunCustomResult.h"
#include "SceenVunHistory.h"
#include "SceenVunPartyResult.h"
#include "SceenVunPartySetting.h"
#include "SceenVunSeal.h"
#include "SceenVunStageTitle.h"

class GameApplication;

class SceenManager {
public:
    GameApplication* app = nullptr;

    SceenManager();
    SceenManager(SceenManager const&) = delete;
    SceenManager& operator=(SceenManager const&) = delete;

    // Binds every screen and opens the title.
    void setupAll();
    void frame();
    void pumpEvents();
    void runSystemFlow();
    void updateAndDraw();
    // The screen of an id; null for an id without one.
    SceenBase* screen(int id) const;
    // Puts the caller's screen in the place of an id; before setupAll. The
    // main screen's place takes a SceenMain only, since the new game and the
    // load make their maps through its world: another screen there is
    // refused with a line on standard error. False when nothing was bound.
    bool bind(int id, SceenBase& screen);

    // Off: the screens update but draw nothing, taking only the steps of
    // their drawing that their updates read (runs without a picture).
    bool drawing = true;

private:
    SceenConfirm confirm_;
    SceenSelecter selecter_;
    SceenOption option_;
    SceenStaffRoll staffRoll_;
    SceenTitle title_;
    SceenStart start_{mainPlace_};
    SceenNowLoading loading_;
    SceenSaveFileSelect load_{mainPlace_};
    SceenSaveFileSelect save_{mainPlace_};
    SceenMemo memo_;
    SceenMenuLog log_;
    SceenInput input_;
    SceenVunStageTitle stageTitle_;
    SceenMessage message_;
    SceenMain main_;
    SceenVunHistory history_;
    SceenVunPartyResult partyResult_;
    SceenVunBattleResult battleResult_;
    SceenVunCustomResult customResult_;
    SceenVunPartySetting partySetting_;
    SceenVunBook book_;
    SceenVunSeal seal_;
    MainScreenPlace mainPlace_{main_};
    SceenBase* byId_[SceenIdCount] = {};
};
