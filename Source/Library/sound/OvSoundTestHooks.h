// The sound handles' test side: which sounds were started, in order. Included
// only by tests, benchmarks and fuzz targets.
#pragma once

#include <vector>

#include "Ovkit.h"

namespace ovkit {

// From now on (or no longer) every sound PlaySoundHandle starts is noted.
void TestRecordSoundStarts(bool on);
// The handles started since the last call, in order; the notes are emptied.
std::vector<RESOURCE_HANDLE> TestTakeSoundStarts();

}  // namespace ovkit
