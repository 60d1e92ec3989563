// The media stand-ins' test side (MediaTestHooks.h): absent codecs and
// DirectShow, graph pacing and offers, and live counts.
#include <algorithm>
#include <utility>

#include "Media/DirectShowInternal.h"
#include "Media/MediaInternal.h"
#include "Media/MediaTestHooks.h"
#include "Modules/ModulesTestHooks.h"

namespace platform {

namespace {

// Drives the switches and counters that the media code consults while it runs. The codec side
// keeps a set of refused format tags under acmMutex, and the DirectShow side keeps pacing, type
// offers and the wait in one switches object under its own mutex. Making DirectShow absent goes
// through the module registry instead, as its graph and null renderer are COM classes there. The
// live counts are read straight from atomics without a lock.
void ResetDirectShowSwitches()
{
    // Runs before the switches' mutex is taken, so the registry's lock is not requested while that
    // mutex is held.
    TestSetDirectShowAbsent(false);
    std::lock_guard lock(GetDirectShowSwitches().mutex);
    GetDirectShowSwitches().unpaced = false;
    GetDirectShowSwitches().videoOffer.clear();
    GetDirectShowSwitches().waitMilliseconds = 10000;
    graphWaitsRunOut = 0;
}

}  // namespace

void TestSetAcmCodecAbsent(WORD formatTag, bool absent)
{
    std::lock_guard lock(acmMutex);
    if (absent) {
        absentAcmTags.insert(formatTag);
    } else {
        absentAcmTags.erase(formatTag);
    }
}

int TestLiveAcmStreams()
{
    std::lock_guard lock(acmMutex);
    return static_cast<int>(liveAcmStreams.size());
}

void TestResetMedia()
{
    std::lock_guard lock(acmMutex);
    absentAcmTags.clear();
    ResetDirectShowSwitches();
}

void TestSetDirectShowAbsent(bool absent)
{
    TestSetComClassAbsent(CLSID_FilterGraph, absent);
    TestSetComClassAbsent(CLSID_NullRenderer, absent);
}

void TestSetGraphsUnpaced(bool unpaced)
{
    std::lock_guard lock(GetDirectShowSwitches().mutex);
    GetDirectShowSwitches().unpaced = unpaced;
}

void TestSetVideoTypeOffer(std::vector<GUID> subtypes)
{
    std::lock_guard lock(GetDirectShowSwitches().mutex);
    GetDirectShowSwitches().videoOffer = std::move(subtypes);
}

void TestSetGraphWait(int milliseconds)
{
    std::lock_guard lock(GetDirectShowSwitches().mutex);
    GetDirectShowSwitches().waitMilliseconds = milliseconds;
}

int TestLiveFilterGraphs() { return liveGraphs; }
int TestLiveGstPipelines() { return livePipelines; }
int TestGraphWaitsRunOut() { return graphWaitsRunOut; }

int TestLiveFilters() { return liveFilters; }

// Adds up only the filters that answer with zero or more queued frames. The total starts at -1, so
// a graph without an audio renderer stays distinct from one whose renderers are drained, which
// gives 0.
long long TestQueuedMovieAudio(IFilterGraph* graph)
{
    IEnumFilters* filters = nullptr;
    if (graph == nullptr || graph->EnumFilters(&filters) != S_OK) {
        return -1;
    }
    long long total = -1;
    IBaseFilter* filter = nullptr;
    while (filters->Next(1, &filter, nullptr) == S_OK) {
        long long const queued = QueuedAudioFrames(filter);
        if (queued >= 0) {
            // The first renderer lifts the total from -1 to 0 before adding: answers of -1, 300
            // and 200 give -1, 300 and then 500.
            total = std::max<long long>(total, 0) + queued;
        }
        // Next hands over a reference with each filter, so each is released before the pointer is
        // reused.
        filter->Release();
    }
    filters->Release();
    return total;
}

}  // namespace platform
