// What the filter graph and the base classes share inside the stand-in.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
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
// A renderer's input pin: types, samples, the end and flushes go to the renderer.
template <typename Renderer>
class RendererInputPin : public CBasePin {
public:
    RendererInputPin(Renderer* renderer, WCHAR const* name) : CBasePin(renderer, name, PINDIR_INPUT), renderer_(renderer) {}
    HRESULT CheckMediaType(AM_MEDIA_TYPE const* type) override { return renderer_->CheckMediaType(type); }
    HRESULT SetMediaType(AM_MEDIA_TYPE const* type) override
    {
        HRESULT const hr = renderer_->SetMediaType(type);
        if (FAILED(hr)) {
            return hr;
        }
        return CBasePin::SetMediaType(type);
    }
    HRESULT Receive(IMediaSample* sample) override { return renderer_->Receive(sample); }
    HRESULT EndOfStream() override
    {
        renderer_->EndOfStream();
        return S_OK;
    }
    HRESULT BeginFlush() override
    {
        CBasePin::BeginFlush();
        renderer_->Flush(true);
        return S_OK;
    }
    HRESULT EndFlush() override
    {
        renderer_->Flush(false);
        return CBasePin::EndFlush();
    }

private:
    Renderer* renderer_;
};

// How a renderer's Receive holds a sample, with the renderer's lock held in
// `lock`: S_FALSE when a flush or a stop drops it, S_OK once it may go.
// Paused, it waits; running on a clock (and paced), it waits while
// `remaining()` says time is left (REFERENCE_TIME, none at or below 0), in
// steps of a tenth of that between `shortest` and 50 ms: a state change or a
// flush is seen at once anyway.
template <typename Lock, typename Remaining>
HRESULT PaceSample(Lock& lock, std::condition_variable_any& wake, CBasePin const& pin, FILTER_STATE const& state,
                   IReferenceClock* const& clock, REFERENCE_TIME shortest, Remaining remaining)
{
    for (;;) {
        if (pin.IsFlushing() || state == State_Stopped) {
            return S_FALSE;
        }
        if (state == State_Paused) {
            wake.wait_for(lock, std::chrono::milliseconds(50));
            continue;
        }
        if (clock == nullptr || GraphsUnpaced()) {
            return S_OK;
        }
        REFERENCE_TIME const wait = remaining();
        if (wait <= 0) {
            return S_OK;
        }
        wake.wait_for(lock, std::chrono::microseconds(std::clamp<REFERENCE_TIME>(wait / 10, shortest, 50000)));
    }
}

// The default audio renderer: plays PCM through the audio stand-in.
CBaseFilter* NewAudioRenderer(char const* name);
// Volume (hundredths of a decibel, -10000..0) and balance (-10000..10000) of an
// audio renderer; other filters are left alone.
void SetAudioRendererLevels(IBaseFilter* filter, LONG volume, LONG balance);
// Frames an audio renderer holds queued; -1 for another filter.
long long QueuedAudioFrames(IBaseFilter* filter);

}  // namespace platform

namespace platform {

// Registers the filter graph and the null renderer as COM classes.
void RegisterDirectShowClasses();

// How graphs run, set by the test side (DirectShowGraph.cpp).
struct DirectShowSwitches {
    std::mutex mutex;
    bool unpaced = false;
    std::vector<GUID> videoOffer;  // empty: every type, the decoder's own first
    int waitMilliseconds = 10000;
};
DirectShowSwitches& GetDirectShowSwitches();
extern std::atomic<int> liveFilters;
extern std::atomic<int> liveGraphs;
extern std::atomic<int> livePipelines;  // GStreamer pipelines not finalized yet
extern std::atomic<int> graphWaitsRunOut;  // render waits that ran out of time

}  // namespace platform
