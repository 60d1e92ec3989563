// The memory book: the adventurer classes, unlocked or not, whose events
// can be played again.
#pragma once

#include "SceenStandIns.h"

class SceenVunBook : public SceenStandIn {
public:
};
