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
// The default audio renderer: plays PCM through the audio stand-in.
CBaseFilter* NewAudioRenderer(char const* name);
// Volume (hundredths of a decibel, -10000..0) and balance (-10000..10000) of an
// audio renderer; other filters are left alone.
void SetAudioRendererLevels(IBaseFilter* filter, LONG volume, LONG balance);

}  // namespace platform

namespace platform {

// Registers the filter graph and the null renderer as COM classes.
void RegisterDirectShowClasses();
void ResetDirectShowSwitches();

}  // namespace platform
