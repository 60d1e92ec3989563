// What the filter graph and the base classes share inside the stand-in.
#pragma once

#include <mutex>
#include <vector>

#include "Media/DirectShow.h"

namespace platform {

// Pin connections change under one lock, as the graph's own.
std::recursive_mutex& ConnectionLock();
// Filters alive, for leak checks.
void NoteFilterCount(int change);
// The test side's switch: renderers take every sample at once.
bool GraphsUnpaced();
IEnumFilters* NewFilterEnumerator(std::vector<IBaseFilter*> filters);

}  // namespace platform

namespace platform {

// Registers the filter graph and the null renderer as COM classes.
void RegisterDirectShowClasses();
void ResetDirectShowSwitches();

}  // namespace platform
