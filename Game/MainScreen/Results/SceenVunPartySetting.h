// The party setting screen: the formed parties with their names, move
// policies, aggressiveness and retry settings to step through.
#pragma once

#include "SceenStandIns.h"

class SceenVunPartySetting : public SceenStandIn {
public:
};
