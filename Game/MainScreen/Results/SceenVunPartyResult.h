// The party result screen: a party home from the dungeon, its members'
// levels gained and its loot, and the greeting at the dismissal.
#pragma once

#include "SceenStandIns.h"

class SceenMain;

class SceenVunPartyResult : public SceenStandIn {
public:
    SceenMain* main = nullptr;  // the world and its battle, bound by the manager
};
