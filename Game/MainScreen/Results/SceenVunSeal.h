// The recruit screen: the members who may join, as figures in a grid; the
// one chosen and confirmed is left for the menu bar to place.
#pragma once

#include "SceenStandIns.h"

class SceenVunSeal : public SceenStandIn {
public:
};
