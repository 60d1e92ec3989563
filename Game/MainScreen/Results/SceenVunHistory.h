// The achievements screen: every achievement as a figure in a grid of ten
// to a row, its title and description on hover.
#pragma once

#include "SceenStandIns.h"

class SceenVunHistory : public SceenStandIn {
public:
};
