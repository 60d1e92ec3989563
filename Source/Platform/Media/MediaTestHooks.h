// The media stand-ins' test side. Compression manager: a codec made absent
// (its format tag is then refused as no installed driver would take it), and
// the streams alive; "msacm32.dll" itself is made absent through
// ModulesTestHooks.h. DirectShow: made absent, graphs run unpaced, the video
// types a decoder offers, the graphs' wait, the objects alive and the movie
// sound not played yet.
// Included only by tests and benchmarks.
#pragma once

#include <vector>

#include "Media/DirectShow.h"
#include "Media/Media.h"

namespace platform {

void TestSetAcmCodecAbsent(WORD formatTag, bool absent);
// Conversion streams opened and not closed, for leak checks.
int TestLiveAcmStreams();

// The filter graph and the null renderer cannot be created.
void TestSetDirectShowAbsent(bool absent);
// Renderers take every sample at once, whatever clock the graph has.
void TestSetGraphsUnpaced(bool unpaced);
// The video subtypes a decoder offers, in this order (empty: all eight, its own first).
void TestSetVideoTypeOffer(std::vector<GUID> subtypes);
// How long RenderFile and Render wait for the decoders to start (default 10 s).
void TestSetGraphWait(int milliseconds);
// Renders whose wait ran out before the decoders started or failed.
int TestGraphWaitsRunOut();
int TestLiveFilterGraphs();
// GStreamer pipelines of the graphs not finalized yet: a graph gone lets its pipeline go.
int TestLiveGstPipelines();
// Frames of movie sound the graph's audio renderers hold that were not played
// yet (-1: the graph has no audio renderer).
long long TestQueuedMovieAudio(IFilterGraph* graph);
int TestLiveFilters();

// Every codec present again, DirectShow's switches at their defaults.
void TestResetMedia();

}  // namespace platform
