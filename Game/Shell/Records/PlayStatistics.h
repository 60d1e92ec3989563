// The cap of the play statistics kept in the system record.
#pragma once

#include "GameRecords.h"

constexpr int PlayStatisticsCap = 99999999;

// Every integer of the statistics block (offsets 8 to 4,004) above the cap
// becomes the cap; the five doubles at 1,532-1,571 stay whole.
void capPlayStatistics(GadgetFileSystem& system);
