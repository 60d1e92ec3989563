// The battle result screen: the experience a shown battle's victory gave,
// moved into the winning party's gauges and levels.
#pragma once

#include "SceenStandIns.h"

class SceenMain;

class SceenVunBattleResult : public SceenStandIn {
public:
    SceenMain* main = nullptr;  // the world and its battle, bound by the manager
};
