// The enhancement result screen: the two items of a synthesis merging into
// the enhanced one, with its degree before and after.
#pragma once

#include "SceenStandIns.h"

class SceenVunCustomResult : public SceenStandIn {
public:
};
