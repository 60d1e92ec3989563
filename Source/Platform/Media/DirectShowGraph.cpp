// The filter graph over GStreamer. RenderFile and Render hand the source to a
// decodebin; each stream it finds becomes an output pin of one decoder filter
// in the graph, connected to a filter of the graph that accepts one of the
// pin's types (the types offered in order), else to a default renderer: the
// audio renderer (DirectShowAudio.cpp) for sound, one that drops what it gets
// for pictures. GStreamer decodes into an appsink per stream, converted to the
// agreed type; the appsink's streaming thread repacks each buffer into the
// type's unaligned layout and delivers it through the pin. The graph keeps
// its own clock: samples carry stream times, and the renderers wait for them.
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/audio/audio.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <new>
#include <string>

#include "Kernel/Kernel.h"
#include "Media/DirectShow.h"
#include "Media/DirectShowDecoder.h"
#include "Media/DirectShowInternal.h"

namespace platform {

// Plays a file or a block of memory through a GStreamer pipeline that applications see as a
// DirectShow graph. Build starts the pipeline and waits while GStreamer's streaming threads call
// OnPadAdded, which adds a pin to the decoder filter, finds it a partner and links an appsink;
// from then on each new buffer goes through StreamPin::Pull. The application's thread controls the
// filters and the pipeline together, and in most of these calls their order matters, since a
// renderer may be holding the streaming thread that the pipeline has to wait for. Endings come
// back over the pipeline's bus and are read only when a caller polls or waits.
DirectShowSwitches& GetDirectShowSwitches()
{
    static DirectShowSwitches switches;
    return switches;
}

std::atomic<int> liveFilters{0};
// Goes up in the graph's constructor and down in its destructor, so a graph still referenced
// somewhere shows here.
std::atomic<int> liveGraphs{0};
// Falls when GStreamer really destroys the pipeline, not when the graph lets go of it, so a
// reference kept elsewhere shows here.
std::atomic<int> livePipelines{0};
// Renders that ended because the deadline in Build passed, not through success or an error.
std::atomic<int> graphWaitsRunOut{0};

namespace {

using dshow::DecoderFilter;
using dshow::DroppingRenderer;
using dshow::FindVideoFormat;
using dshow::FrameTooLarge;
using dshow::JpegFrameSize;
using dshow::MakeAudioType;
using dshow::MakeVideoType;
using dshow::StreamPin;
using dshow::VideoFormat;
using dshow::videoFormats;

void StartGStreamer()
{
    static std::once_flag once;
    // Several threads may render their first source at once; call_once makes the later ones wait
    // until gst_init is done.
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

// ---------------------------------------------------------------- the clock
class SystemClock final : public IReferenceClock {
public:
    HRESULT QueryInterface(IID const&, void** object) override
    {
        if (object != nullptr) {
            *object = nullptr;
        }
        return E_NOINTERFACE;
    }
    // The clock is a static object that is not counted. The fixed answers keep a caller's AddRef
    // and Release from ever ending its life.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetTime(REFERENCE_TIME* time) override
    {
        if (time == nullptr) {
            return E_POINTER;
        }
        // The steady clock does not jump when the system's time is set. Nanoseconds are divided by
        // 100 to give reference time units.
        auto const since = std::chrono::steady_clock::now().time_since_epoch();
        *time = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100;
        return S_OK;
    }
};
SystemClock systemClock;

REFERENCE_TIME Now()
{
    REFERENCE_TIME now = 0;
    systemClock.GetTime(&now);
    return now;
}

// ---------------------------------------------------------------- the graph
class FilterGraph final
    : public ComObject<IGraphBuilder, IMediaControl, IMediaSeeking, IBasicAudio, IMediaFilter, IMediaEvent> {
public:
    FilterGraph() { ++liveGraphs; }

    // IUnknown (one object behind every interface)
    HRESULT QueryInterface(IID const& iid, void** object) override
    {
        // Each interface is a base of its own with its own address, so each needs its own cast.
        // IUnknown is answered through IGraphBuilder every time, which keeps the object's identity
        // the same whichever interface is asked.
        return AnswerEach(iid, object,
            {{&IID_IUnknownShow, static_cast<IGraphBuilder*>(this)}, {&IID_IGraphBuilder, static_cast<IGraphBuilder*>(this)},
                {&IID_IMediaControl, static_cast<IMediaControl*>(this)},
                {&IID_IMediaSeeking, static_cast<IMediaSeeking*>(this)},
                {&IID_IBasicAudio, static_cast<IBasicAudio*>(this)}, {&IID_IMediaFilter, static_cast<IMediaFilter*>(this)},
                {&IID_IMediaEvent, static_cast<IMediaEvent*>(this)}},
            E_POINTER);
    }

    // IFilterGraph / IGraphBuilder
    HRESULT AddFilter(IBaseFilter* filter, WCHAR const* name) override
    {
        if (filter == nullptr) {
            return E_POINTER;
        }
        std::lock_guard lock(mutex_);
        // The graph keeps its own reference, dropped in RemoveFilter or the destructor. A caller
        // that made the filter can release its own right after adding it.
        filter->AddRef();
        filters_.push_back(filter);
        filter->JoinFilterGraph(this, name);
        // A filter that joins later gets the current clock here; those already in the graph get a
        // change through SetSyncSource.
        filter->SetSyncSource(clock_);
        return S_OK;
    }
    HRESULT RemoveFilter(IBaseFilter* filter) override
    {
        std::lock_guard lock(mutex_);
        auto it = std::find(filters_.begin(), filters_.end(), filter);
        if (it == filters_.end()) {
            return VFW_E_NOT_FOUND;
        }
        // The connections go first, while the filter still belongs to the graph, so that no
        // neighbour is left pointing at it.
        DisconnectAll(filter);
        filter->JoinFilterGraph(nullptr, nullptr);
        filters_.erase(it);
        // This may be the last reference, so the filter is not touched after it.
        filter->Release();
        return S_OK;
    }
    HRESULT EnumFilters(IEnumFilters** out) override
    {
        if (out == nullptr) {
            return E_POINTER;
        }
        std::lock_guard lock(mutex_);
        *out = NewFilterEnumerator(filters_);
        return *out != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT ConnectDirect(IPin* out, IPin* in, AM_MEDIA_TYPE const* type) override
    {
        if (out == nullptr || in == nullptr) {
            return E_POINTER;
        }
        return out->Connect(in, type);
    }
    HRESULT Disconnect(IPin* pin) override { return pin == nullptr ? E_POINTER : pin->Disconnect(); }
    // No filters are put in between: pins that cannot agree directly simply fail to connect.
    HRESULT Connect(IPin* out, IPin* in) override { return ConnectDirect(out, in, nullptr); }

    HRESULT RenderFile(WCHAR const* file, WCHAR const*) override
    {
        if (file == nullptr) {
            return E_POINTER;
        }
        std::u16string wide(file);
        // The name goes from UTF-16 to code page 932, where a unit takes at most two bytes. Room
        // for twice the length plus one is therefore enough.
        std::string name(wide.size() * 2 + 1, '\0');
        int const bytes = WideCharToMultiByte(932, 0, file, static_cast<int>(wide.size()), name.data(),
            static_cast<int>(name.size()), nullptr, nullptr);
        // A failed conversion gives 0, which leaves an empty name and not one full of zero bytes.
        name.resize(static_cast<std::size_t>(std::max(bytes, 0)));
        std::string const path = ResolveHostPath(name.c_str());
        // Only a regular file: GStreamer's file source would wait on a FIFO for ever.
        if (int const probe = OpenRegularFile(path, O_RDONLY); probe >= 0) {
            ::close(probe);
        } else {
            return VFW_E_NOT_FOUND;
        }
        StartGStreamer();
        GstElement* source = gst_element_factory_make("filesrc", nullptr);
        if (source == nullptr) {
            return VFW_E_CANNOT_RENDER;
        }
        g_object_set(source, "location", path.c_str(), nullptr);
        // Build takes the source over: it goes into the pipeline, or is released when the graph
        // already has one.
        return Build(source, nullptr);
    }

    HRESULT Render(IPin* out) override
    {
        if (out == nullptr) {
            return E_POINTER;
        }
        auto* basePin = dynamic_cast<CBasePin*>(out);
        // Only a pin whose filter is a memory reader can be rendered, since the data is taken
        // straight from the reader's stream and not pulled through the pin.
        auto* reader = basePin != nullptr ? dynamic_cast<CMemReader*>(basePin->Filter()) : nullptr;
        if (reader == nullptr || reader->Stream() == nullptr) {
            return VFW_E_CANNOT_RENDER;
        }
        StartGStreamer();
        GstElement* source = gst_element_factory_make("appsrc", nullptr);
        if (source == nullptr) {
            return VFW_E_CANNOT_RENDER;
        }
        // The block is pushed whole and closed at once, so the source needs no callbacks that
        // would ask for more data.
        g_object_set(source, "stream-type", GST_APP_STREAM_TYPE_STREAM, "format", GST_FORMAT_BYTES, nullptr);
        gst_app_src_set_size(GST_APP_SRC(source), reader->Stream()->Length());
        // The block stays the reader's: the graph goes before the reader's owner frees it.
        GstBuffer* whole = gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY, const_cast<BYTE*>(reader->Stream()->Data()),
            static_cast<gsize>(reader->Stream()->Length()), 0, static_cast<gsize>(reader->Stream()->Length()), nullptr, nullptr);
        // The push takes over the reference to the buffer, so there is no unref here.
        gst_app_src_push_buffer(GST_APP_SRC(source), whole);
        gst_app_src_end_of_stream(GST_APP_SRC(source));
        // The pin is passed on only so that it shows as connected to the decoder filter. The data
        // itself comes from the appsrc.
        return Build(source, out);
    }

    // IMediaControl and IMediaFilter
    HRESULT Run() override { return Run(0); }
    HRESULT Run(REFERENCE_TIME) override
    {
        std::lock_guard lock(mutex_);
        // The start is the clock's reading at which stream time was 0. Paused at 30000000 and run
        // again at 100000000, it becomes 70000000, so stream time goes on from where it stopped.
        // Without a clock the filters get 0.
        REFERENCE_TIME const start = clock_ != nullptr ? Now() - streamTime_ : 0;
        runStart_ = start;
        // The filters run before the pipeline does, so renderers are ready when the next buffers
        // arrive.
        for (IBaseFilter* filter : filters_) {
            filter->Run(start);
        }
        state_ = State_Running;
        if (pipeline_ != nullptr) {
            gst_element_set_state(pipeline_, GST_STATE_PLAYING);
        }
        return S_OK;
    }
    HRESULT Pause() override
    {
        std::lock_guard lock(mutex_);
        // Only a running graph has moved on since runStart_. A second Pause would otherwise count
        // the time spent paused as played.
        if (state_ == State_Running && clock_ != nullptr) {
            streamTime_ = Now() - runStart_;
        }
        // The pipeline first: its sinks wait for the sample being rendered,
        // and a renderer already paused would hold that sample for good.
        if (pipeline_ != nullptr) {
            gst_element_set_state(pipeline_, GST_STATE_PAUSED);
        }
        for (IBaseFilter* filter : filters_) {
            filter->Pause();
        }
        state_ = State_Paused;
        return S_OK;
    }
    HRESULT Stop() override
    {
        std::lock_guard lock(mutex_);
        // Here the filters go first, the other way round from Pause: a stopped renderer lets its
        // sample go, which frees the streaming thread.
        for (IBaseFilter* filter : filters_) {
            filter->Stop();
        }
        state_ = State_Stopped;
        if (pipeline_ != nullptr) {
            // Paused and not shut down, so decodebin keeps its pads and the pins stay connected
            // for another Run.
            gst_element_set_state(pipeline_, GST_STATE_PAUSED);
        }
        return S_OK;
    }
    HRESULT GetState(LONG, LONG* state) override
    {
        // The time-out is not used: Run, Pause and Stop set the state before they return, so there
        // is nothing to wait for.
        if (state == nullptr) {
            return E_POINTER;
        }
        *state = state_;
        return S_OK;
    }
    HRESULT GetState(DWORD, FILTER_STATE* state) override
    {
        if (state == nullptr) {
            return E_POINTER;
        }
        *state = state_;
        return S_OK;
    }
    HRESULT SetSyncSource(IReferenceClock* clock) override
    {
        std::lock_guard lock(mutex_);
        // Null is allowed and means no pacing: Run then hands the filters a start of 0, and a
        // render made afterwards gives the pipeline no clock.
        clock_ = clock;
        for (IBaseFilter* filter : filters_) {
            filter->SetSyncSource(clock);
        }
        return S_OK;
    }
    HRESULT GetSyncSource(IReferenceClock** clock) override
    {
        if (clock == nullptr) {
            return E_POINTER;
        }
        *clock = clock_;
        return S_OK;
    }

    // IMediaSeeking
    HRESULT GetDuration(LONGLONG* duration) override { return GetStopPosition(duration); }
    HRESULT GetStopPosition(LONGLONG* stop) override
    {
        if (stop == nullptr) {
            return E_POINTER;
        }
        gint64 length = 0;
        // Without a pipeline, or when the length cannot be found, the caller gets 0 together with
        // a failure code.
        if (pipeline_ == nullptr || !gst_element_query_duration(pipeline_, GST_FORMAT_TIME, &length) || length < 0) {
            *stop = 0;
            return E_NOTIMPL;
        }
        *stop = length / 100;
        return S_OK;
    }
    HRESULT GetCurrentPosition(LONGLONG* current) override
    {
        if (current == nullptr) {
            return E_POINTER;
        }
        // Reads the bus without waiting, so a program that only asks for the position still
        // notices the end.
        PollBus(0);
        // After the end the full length is reported, so a loop that compares position with
        // duration finishes even if the last position queried fell a little short.
        if (completion_ == EC_COMPLETE) {
            return GetStopPosition(current);
        }
        gint64 position = 0;
        if (pipeline_ == nullptr || !gst_element_query_position(pipeline_, GST_FORMAT_TIME, &position) || position < 0) {
            position = 0;
        }
        *current = position / 100;
        return S_OK;
    }
    HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG*, DWORD) override
    {
        // Without the absolute flag nothing moves and the call succeeds. The stop arguments are
        // not read at all.
        if ((currentFlags & AM_SEEKING_AbsolutePositioning) == 0) {
            return S_OK;
        }
        if (current == nullptr) {
            return E_POINTER;
        }
        std::lock_guard lock(mutex_);
        if (pipeline_ == nullptr) {
            return VFW_E_WRONG_STATE;
        }
        // A negative position is taken as the beginning.
        LONGLONG const target = std::max<LONGLONG>(*current, 0);
        // An end already posted (again on each run after the end) belongs to
        // the old position, not to the new one.
        GstBus* bus = gst_element_get_bus(pipeline_);
        // Making the bus flush throws away whatever it holds; turning that off again lets it take
        // the messages of the new position.
        gst_bus_set_flushing(bus, TRUE);
        gst_bus_set_flushing(bus, FALSE);
        gst_object_unref(bus);
        // Begun before the seek, because the seek has to wait for the streaming threads, and one
        // of them may be inside a renderer that is waiting for its sample's time.
        Flush(true);
        // Back from units of 100 ns to nanoseconds. The accurate flag asks for the exact position
        // and not the nearest key frame.
        bool const done = gst_element_seek_simple(pipeline_, GST_FORMAT_TIME,
            static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), target * 100);
        // FlushStopped normally ends the flush already, when the event reaches the sink. A seek
        // that fails sends no such event, and without this call the pins would go on dropping
        // samples.
        Flush(false);
        // PollBus reads nothing while an ending is recorded, so it has to be cleared for the next
        // end to be seen.
        completion_ = 0;
        streamTime_ = target;
        // Makes stream time equal the target now: at 100000000 with a target of 20000000 the start
        // is 80000000. A graph that is not running gets its start from streamTime_ in the next
        // Run.
        runStart_ = Now() - target;
        for (IBaseFilter* filter : filters_) {
            if (state_ == State_Running) {
                filter->Run(clock_ != nullptr ? runStart_ : 0);
            }
        }
        return done ? S_OK : E_FAIL;
    }

    // IBasicAudio: kept by the graph, and handed to its audio renderers.
    HRESULT put_Volume(LONG volume) override
    {
        // Hundredths of a decibel: 0 is full volume and -10000 is silence. A value outside is
        // refused and the old one stays.
        if (volume < -10000 || volume > 0) {
            return E_INVALIDARG;
        }
        std::lock_guard lock(mutex_);
        // Stored as well as applied, since a renderer added by a later render takes its levels
        // from here.
        volume_ = volume;
        ApplyAudioLevels();
        return S_OK;
    }
    HRESULT get_Volume(LONG* volume) override
    {
        if (volume == nullptr) {
            return E_POINTER;
        }
        *volume = volume_;
        return S_OK;
    }
    HRESULT put_Balance(LONG balance) override
    {
        // From all the way left to all the way right, with 0 in the middle.
        if (balance < -10000 || balance > 10000) {
            return E_INVALIDARG;
        }
        std::lock_guard lock(mutex_);
        balance_ = balance;
        ApplyAudioLevels();
        return S_OK;
    }
    HRESULT get_Balance(LONG* balance) override
    {
        if (balance == nullptr) {
            return E_POINTER;
        }
        *balance = balance_;
        return S_OK;
    }

    // IMediaEvent
    HRESULT WaitForCompletion(LONG milliseconds, LONG* eventCode) override
    {
        if (eventCode == nullptr) {
            return E_POINTER;
        }
        *eventCode = 0;
        if (pipeline_ == nullptr) {
            return VFW_E_WRONG_STATE;
        }
        // A negative time waits without limit; otherwise milliseconds become nanoseconds. The
        // graph's lock is not held, so another thread can still pause or stop the graph during the
        // wait.
        PollBus(milliseconds < 0 ? GST_CLOCK_TIME_NONE : static_cast<GstClockTime>(milliseconds) * GST_MSECOND);
        // The time ran out with no ending. The event code stays 0, and the caller may wait again.
        if (completion_ == 0) {
            return E_ABORT;
        }
        *eventCode = completion_;
        return S_OK;
    }

private:
    ~FilterGraph() override
    {
        // The streaming threads have to be gone before the pins they deliver through are
        // disconnected and the filters released.
        TearDown();
        // All connections are cut before the first filter is released, so no filter is freed while
        // another is still joined to it.
        for (IBaseFilter* filter : filters_) {
            DisconnectAll(filter);
        }
        for (IBaseFilter* filter : filters_) {
            filter->JoinFilterGraph(nullptr, nullptr);
            filter->Release();
        }
        --liveGraphs;
    }

    // Goes through the public interfaces only, so it works for an application's own filters too.
    // Each connection is cut from both ends.
    static void DisconnectAll(IBaseFilter* filter)
    {
        IEnumPins* pins = nullptr;
        if (filter->EnumPins(&pins) != S_OK) {
            return;
        }
        IPin* pin = nullptr;
        while (pins->Next(1, &pin, nullptr) == S_OK) {
            IPin* other = nullptr;
            if (pin->ConnectedTo(&other) == S_OK) {
                other->Disconnect();
                // ConnectedTo and Next each hand out a reference, and both are dropped within the
                // loop.
                other->Release();
            }
            pin->Disconnect();
            pin->Release();
        }
        pins->Release();
    }

    void Flush(bool begin)
    {
        // Before the first render there is no decoder, and so nothing to flush.
        if (decoder_ == nullptr) {
            return;
        }
        for (StreamPin* pin : decoder_->Outputs()) {
            if (!begin) {
                pin->EndFlushChain();
            } else {
                // The decoder's pin starts first, so Pull already drops new buffers by the time
                // the filter after it is told.
                pin->BeginFlush();
                if (IPin* next = pin->GetConnected()) {
                    next->BeginFlush();
                }
            }
        }
    }

    void ApplyAudioLevels()
    {
        // Only renderers the graph added itself are set. A filter the application put in keeps its
        // own levels.
        for (IBaseFilter* filter : defaults_) {
            SetAudioRendererLevels(filter, volume_, balance_);
        }
    }

    // Stops the streaming threads: renderers let their samples go first.
    void TearDown()
    {
        if (pipeline_ == nullptr) {
            return;
        }
        // Stopping and flushing free any thread held in a renderer. Setting the pipeline to NULL
        // waits for its threads, and would hang on one that is still held.
        for (IBaseFilter* filter : filters_) {
            filter->Stop();
        }
        Flush(true);
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
        pipeline_ = nullptr;
        // Pull writes into these samples, so they are released only now that no streaming thread
        // is left to call it.
        for (StreamPin* pin : decoder_->Outputs()) {
            if (pin->sample != nullptr) {
                pin->sample->Release();
                pin->sample = nullptr;
            }
        }
    }

    void PollBus(GstClockTime timeout)
    {
        // The first ending stays until a seek or a failed render clears it. Later calls return at
        // once, even those with an endless time-out.
        if (pipeline_ == nullptr || completion_ != 0) {
            return;
        }
        GstBus* bus = gst_element_get_bus(pipeline_);
        // A time-out of 0 only looks, and GST_CLOCK_TIME_NONE waits until an ending comes.
        GstMessage* message = gst_bus_timed_pop_filtered(bus, timeout, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        if (message != nullptr) {
            completion_ = GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS ? EC_COMPLETE : EC_ERRORABORT;
            gst_message_unref(message);
        }
        gst_object_unref(bus);
    }

    // A message dropped here is the handler's to unref: each one holds its
    // source, and so the whole pipeline, for good.
    static GstBusSyncReply KeepEndings(GstBus*, GstMessage* message, gpointer)
    {
        // Runs on whichever thread posts the message. State changes are dropped too, which is why
        // Build asks the pipeline for its state and does not wait for a message.
        auto const type = GST_MESSAGE_TYPE(message);
        if (type == GST_MESSAGE_EOS || type == GST_MESSAGE_ERROR) {
            return GST_BUS_PASS;
        }
        gst_message_unref(message);
        return GST_BUS_DROP;
    }

    // The graph's filters with a free input pin, then a default renderer; a
    // filter that passes samples on gets its output connected the same way.
    HRESULT ConnectStream(CBasePin* pin, bool audio)
    {
        std::vector<IBaseFilter*> candidates;
        {
            std::lock_guard lock(mutex_);
            // The list is copied with a reference to each filter, so the lock is not held while
            // Connect runs the filters' own code and none of them disappears meanwhile.
            candidates = filters_;
            for (IBaseFilter* filter : candidates) {
                filter->AddRef();
            }
        }
        CBaseFilter* taken = nullptr;
        for (IBaseFilter* filter : candidates) {
            auto* base = dynamic_cast<CBaseFilter*>(filter);
            // Left out are the decoder itself, the filter this pin belongs to, which would make a
            // loop, and default renderers, which already serve another stream.
            if (taken == nullptr && base != nullptr && base != decoder_ && base != pin->Filter() &&
                std::find(defaults_.begin(), defaults_.end(), filter) == defaults_.end()) {
                for (int i = 0; i < base->GetPinCount() && taken == nullptr; ++i) {
                    CBasePin* in = base->GetPin(i);
                    PIN_DIRECTION direction;
                    // Connect comes last in the condition because it changes the pins; the tests
                    // before it only look. The direction is read only after the query has
                    // succeeded.
                    if (in != nullptr && in->QueryDirection(&direction) == S_OK && direction == PINDIR_INPUT && !in->IsConnected() &&
                        pin->Connect(in, nullptr) == S_OK) {
                        taken = base;
                    }
                }
            }
            // The loop goes on after a match so that every reference taken above is dropped.
            filter->Release();
        }
        if (taken == nullptr) {
            return ConnectToDefault(pin, audio);
        }
        // A renderer has no output pins, so nothing happens for it. Each level of the recursion
        // uses up an input pin that was free, so it comes to an end.
        for (int j = 0; j < taken->GetPinCount(); ++j) {
            CBasePin* out = taken->GetPin(j);
            PIN_DIRECTION direction;
            if (out != nullptr && out->QueryDirection(&direction) == S_OK && direction == PINDIR_OUTPUT && !out->IsConnected()) {
                ConnectStream(out, audio);
            }
        }
        return S_OK;
    }

    HRESULT ConnectToDefault(CBasePin* out, bool audio)
    {
        char const* name = audio ? "Default DirectSound Device" : "Video Renderer";
        CBaseFilter* renderer = audio ? NewAudioRenderer(name) : new (std::nothrow) DroppingRenderer(name);
        if (renderer == nullptr) {
            return E_OUTOFMEMORY;
        }
        // Both names are plain ASCII, so widening them character by character gives correct
        // UTF-16.
        std::u16string wide(name, name + std::strlen(name));
        {
            // AddFilter takes the same lock again, which is why the mutex has to be recursive.
            std::lock_guard lock(mutex_);
            AddFilter(renderer, wide.c_str());
            // The graph's list now holds the reference that keeps the renderer alive; the entry in
            // defaults_ adds none.
            renderer->Release();
            // Being listed here keeps ConnectStream from using it for another stream, lets volume
            // changes reach it, and lets a failed render take it out again.
            defaults_.push_back(renderer);
            SetAudioRendererLevels(renderer, volume_, balance_);
        }
        return out->Connect(renderer->GetPin(0), nullptr);
    }

    std::vector<AM_MEDIA_TYPE> VideoOffers(GstCaps* caps)
    {
        // Caps a pad only proposes (not fixed yet) give no frame to offer.
        GstVideoInfo info;
        if (!gst_caps_is_fixed(caps) || !gst_video_info_from_caps(&info, caps)) {
            return {};
        }
        int const w = GST_VIDEO_INFO_WIDTH(&info);
        int const h = GST_VIDEO_INFO_HEIGHT(&info);
        // Length of a frame in units of 100 ns. At 30000/1001 frames a second this is 10000000 *
        // 1001 / 30000 = 333666, rounded down. A rate of 0, as for variable rates, gives 0 and
        // avoids the division.
        REFERENCE_TIME const frameTime = GST_VIDEO_INFO_FPS_N(&info) > 0
            ? static_cast<REFERENCE_TIME>(UNITS) * GST_VIDEO_INFO_FPS_D(&info) / GST_VIDEO_INFO_FPS_N(&info) : 0;
        std::vector<GUID> order;
        {
            std::lock_guard lock(GetDirectShowSwitches().mutex);
            // Copied under the lock, so the list can be used below without holding it. An empty
            // list means the order worked out here.
            order = GetDirectShowSwitches().videoOffer;
        }
        if (order.empty()) {
            // The decoder's own layout first, when it has one of these.
            char const* own = gst_video_format_to_string(GST_VIDEO_INFO_FORMAT(&info));
            for (auto const& format : videoFormats) {
                // I420 has no row in the table, but it differs from YV12 only in the order of the
                // two chroma planes. YV12 is then the cheapest to convert to and comes first.
                if (std::strcmp(format.gstFormat, own) == 0 || (format.subtype == MEDIASUBTYPE_YV12 && std::strcmp(own, "I420") == 0)) {
                    order.push_back(format.subtype);
                }
            }
            for (auto const& format : videoFormats) {
                // The rest follow in table order, each once. A decoder that gives NV12 leads to
                // NV12, YV12, YUY2 and so on.
                if (std::find(order.begin(), order.end(), format.subtype) == order.end()) {
                    order.push_back(format.subtype);
                }
            }
        }
        std::vector<AM_MEDIA_TYPE> offers;
        for (GUID const& subtype : order) {
            VideoFormat const* format = FindVideoFormat(subtype);
            // Leaves out layouts the size does not divide into, and subtypes the table does not
            // know. At 642 x 480 NV11 drops out, since 642 % 4 is 2; an odd height drops YV12 and
            // NV12.
            if (format != nullptr && w > 0 && h > 0 && w % format->widthStep == 0 && h % format->heightStep == 0) {
                offers.push_back(MakeVideoType(*format, w, h, frameTime));
            }
        }
        return offers;
    }

    // The pin comes along as user data. It outlives the sink's callbacks, because the pipeline is
    // torn down before the decoder filter is released.
    static GstFlowReturn OnNewSample(GstAppSink* sink, gpointer pin) { return static_cast<StreamPin*>(pin)->Pull(sink); }

    // A decoded stream appeared (on a streaming thread): agree a type with the
    // graph and lead the stream into an appsink in that type.
    void OnPadAdded(GstPad* pad)
    {
        GstCaps* caps = gst_pad_get_current_caps(pad);
        if (caps == nullptr) {
            // A pad that has not settled its caps has no current ones. The query then tells what
            // it could give, which still shows the kind of stream.
            caps = gst_pad_query_caps(pad, nullptr);
        }
        GstStructure const* structure = !gst_caps_is_empty(caps) ? gst_caps_get_structure(caps, 0) : nullptr;
        char const* media = structure != nullptr ? gst_structure_get_name(structure) : "";
        bool const video = std::strcmp(media, "video/x-raw") == 0;
        bool const audio = std::strcmp(media, "audio/x-raw") == 0;
        std::vector<AM_MEDIA_TYPE> offers;
        if (video) {
            offers = VideoOffers(caps);
        } else if (audio) {
            int channels = 0;
            int rate = 0;
            // The values stay 0 when a field is absent or not a single number, and then no type is
            // offered.
            gst_structure_get_int(structure, "channels", &channels);
            gst_structure_get_int(structure, "rate", &rate);
            if (channels > 0 && rate > 0) {
                offers.push_back(MakeAudioType(channels, rate));
            }
        }
        // The structure and its name point into the caps, so these are released only after their
        // last use.
        gst_caps_unref(caps);

        StreamPin* pin = nullptr;
        GstCaps* target = nullptr;
        if (!offers.empty()) {
            // The format blocks now belong to the pin, which frees them in its destructor.
            pin = decoder_->AddOutput(std::move(offers));
        }
        if (pin != nullptr && ConnectStream(pin, !video) == S_OK) {
            AM_MEDIA_TYPE const& agreed = pin->CurrentMediaType();
            if (video) {
                // Asks for the layout GStreamer is to deliver, not for the agreed one: for NV11
                // this is Y41B, which RepackVideo then rearranges.
                target = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, FindVideoFormat(agreed.subtype)->gstFormat, nullptr);
            } else {
                auto const* wave = reinterpret_cast<WAVEFORMATEX const*>(agreed.pbFormat);
                // Sixteen-bit interleaved samples with the agreed channels and rate, so Pull can
                // copy the bytes as they are.
                target = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "layout", G_TYPE_STRING, "interleaved",
                    "channels", G_TYPE_INT, static_cast<int>(wave->nChannels), "rate", G_TYPE_INT, static_cast<int>(wave->nSamplesPerSec), nullptr);
            }
            // Made before the sink gets its callbacks, so Pull finds it in place with the very
            // first buffer.
            pin->sample = new (std::nothrow) CMediaSample();
        }

        // Gives the stream a thread of its own, so a renderer that waits for a sample's time does
        // not at once hold up the other streams.
        GstElement* queue = gst_element_factory_make("queue", nullptr);
        GstElement* sink = nullptr;
        GstElement* convert = nullptr;
        GstElement* filter = nullptr;
        if (target != nullptr && pin->sample != nullptr) {
            convert = gst_element_factory_make(video ? "videoconvert" : "audioconvert", nullptr);
            if (!video) {
                // Rounded, not dithered: the same stream gives the same PCM each time.
                g_object_set(convert, "dithering", GST_AUDIO_DITHER_NONE, nullptr);
            }
            filter = gst_element_factory_make("capsfilter", nullptr);
            sink = gst_element_factory_make("appsink", nullptr);
            g_object_set(filter, "caps", target, nullptr);
            // GStreamer does not pace the sink, since the graph's renderers do the waiting. Two
            // buffers at most are held; after that the sink blocks the stream, which keeps memory
            // bounded.
            g_object_set(sink, "sync", FALSE, "max-buffers", 2, nullptr);
            GstAppSinkCallbacks callbacks{};
            callbacks.new_sample = &FilterGraph::OnNewSample;
            gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, pin, nullptr);
            // A seek's flush ends where the new data begins: before its first buffer.
            GstPad* sinkPad = gst_element_get_static_pad(sink, "sink");
            gst_pad_add_probe(sinkPad, GST_PAD_PROBE_TYPE_EVENT_FLUSH, &FilterGraph::FlushStopped, pin, nullptr);
            gst_object_unref(sinkPad);
        } else {
            // A stream nobody takes still needs somewhere to go. Left unlinked, its pad would
            // return an error upstream and could end the streams that did connect.
            sink = gst_element_factory_make("fakesink", nullptr);
            g_object_set(sink, "sync", FALSE, nullptr);
        }
        if (target != nullptr) {
            gst_caps_unref(target);
        }
        // The bin takes over the new elements, so they need no unref here.
        gst_bin_add_many(GST_BIN(pipeline_), queue, sink, nullptr);
        if (convert != nullptr) {
            gst_bin_add_many(GST_BIN(pipeline_), convert, filter, nullptr);
            gst_element_link_many(queue, convert, filter, sink, nullptr);
            gst_element_sync_state_with_parent(filter);
            gst_element_sync_state_with_parent(convert);
        } else {
            gst_element_link(queue, sink);
        }
        gst_element_sync_state_with_parent(sink);
        // The queue is brought up last, since its thread pushes into the elements after it.
        gst_element_sync_state_with_parent(queue);
        GstPad* input = gst_element_get_static_pad(queue, "sink");
        // The decoder's pad is linked only when everything behind it is running, so its first
        // buffer does not meet an inactive element.
        gst_pad_link(pad, input);
        gst_object_unref(input);
    }

    static GstPadProbeReturn FlushStopped(GstPad*, GstPadProbeInfo* info, gpointer pin)
    {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        // The start of the flush needs nothing here: SetPositions has begun it on the pins before
        // the seek.
        if (event != nullptr && GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP) {
            static_cast<StreamPin*>(pin)->EndFlushChain();
        }
        return GST_PAD_PROBE_OK;
    }

    // The bare pointer holds because the graph's destructor stops the pipeline, and with it these
    // signals, before anything else.
    static void PadAdded(GstElement*, GstPad* pad, gpointer graph) { static_cast<FilterGraph*>(graph)->OnPadAdded(pad); }

    // The sound issue's decoder keeps the encoder's padding: so does this one.
    static GstPadProbeReturn DropClipping(GstPad*, GstPadProbeInfo* info, gpointer)
    {
        GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        if (buffer != nullptr && gst_buffer_get_audio_clipping_meta(buffer) != nullptr) {
            // This may return a copy in place of the buffer. The metadata is therefore looked up
            // again in the result, and the probe's data is replaced with it below.
            buffer = gst_buffer_make_writable(buffer);
            if (GstAudioClippingMeta* meta = gst_buffer_get_audio_clipping_meta(buffer)) {
                gst_buffer_remove_meta(buffer, &meta->meta);
            }
            GST_PAD_PROBE_INFO_DATA(info) = buffer;
        }
        return GST_PAD_PROBE_OK;
    }
    static void ElementAdded(GstBin*, GstBin*, GstElement* element, gpointer graph)
    {
        GstElementFactory* factory = gst_element_get_factory(element);
        // Only the MPEG audio parser's output is treated this way. Without the clipping note the
        // decoder does not cut the padding at the start and the end.
        if (factory != nullptr && std::strcmp(GST_OBJECT_NAME(factory), "mpegaudioparse") == 0) {
            GstPad* out = gst_element_get_static_pad(element, "src");
            if (out != nullptr) {
                gst_pad_add_probe(out, GST_PAD_PROBE_TYPE_BUFFER, &FilterGraph::DropClipping, nullptr, nullptr);
                gst_object_unref(out);
            }
        }
        // Every pad inside the decoder chain, those a demuxer adds later too.
        GstIterator* pads = gst_element_iterate_src_pads(element);
        GValue item = G_VALUE_INIT;
        while (gst_iterator_next(pads, &item) == GST_ITERATOR_OK) {
            WatchFrameSizes(nullptr, static_cast<GstPad*>(g_value_get_object(&item)), graph);
            g_value_reset(&item);
        }
        g_value_unset(&item);
        gst_iterator_free(pads);
        // Catches the pads that do not exist yet, as the loop above sees only those the element
        // has now.
        g_signal_connect(element, "pad-added", G_CALLBACK(&FilterGraph::WatchFrameSizes), graph);
    }

    static void WatchFrameSizes(GstElement*, GstPad* pad, gpointer graph)
    {
        // Watching the pads data leaves by is enough, as whatever enters an element has left the
        // one before it. ElementAdded also calls this directly, without an element.
        if (GST_PAD_DIRECTION(pad) == GST_PAD_SRC) {
            gst_pad_add_probe(pad, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_BUFFER),
                &FilterGraph::CheckFrameSize, graph, nullptr);
        }
    }

    // A frame larger than the graph decodes is refused where its size first
    // shows: in the caps a demuxer or parser gives (before a decoder sees a
    // byte), or in a JPEG picture's header, which a decoder would otherwise
    // read only to allocate the frame and spend seconds filling it. Nothing
    // more passes a refused stream.
    static GstPadProbeReturn CheckFrameSize(GstPad* pad, GstPadProbeInfo* info, gpointer graph)
    {
        auto* self = static_cast<FilterGraph*>(graph);
        // The flag belongs to the whole graph, so after one refusal every watched pad drops what
        // comes, the other streams' pads included.
        if (self->oversized_) {
            return GST_PAD_PROBE_DROP;
        }
        LONGLONG width = 0;
        LONGLONG height = 0;
        bool claimed = false;
        if ((info->type & GST_PAD_PROBE_TYPE_BUFFER) != 0) {
            GstCaps* caps = gst_pad_get_current_caps(pad);
            GstStructure const* structure = caps != nullptr ? gst_caps_get_structure(caps, 0) : nullptr;
            // The picture's own header is read for each JPEG buffer, as it may claim another size
            // than the caps or the picture before.
            if (structure != nullptr && gst_structure_has_name(structure, "image/jpeg")) {
                GstMapInfo map;
                GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
                if (buffer != nullptr && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                    claimed = JpegFrameSize(map.data, map.size, width, height);
                    gst_buffer_unmap(buffer, &map);
                }
            }
            if (caps != nullptr) {
                gst_caps_unref(caps);
            }
        } else if (GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info); event != nullptr && GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
            GstCaps* caps = nullptr;
            // These caps are only lent by the event and must not be released, unlike those of the
            // pad above.
            gst_event_parse_caps(event, &caps);
            GstStructure const* structure = caps != nullptr && !gst_caps_is_empty(caps) ? gst_caps_get_structure(caps, 0) : nullptr;
            char const* name = structure != nullptr ? gst_structure_get_name(structure) : "";
            int w = 0;
            int h = 0;
            // Covers compressed and raw pictures alike. A size counts only when both width and
            // height are given as plain numbers.
            if ((g_str_has_prefix(name, "video/") || g_str_has_prefix(name, "image/")) && gst_structure_get_int(structure, "width", &w) &&
                gst_structure_get_int(structure, "height", &h)) {
                width = w;
                height = h;
                claimed = true;
            }
        }
        if (!claimed || !FrameTooLarge(width, height)) {
            return GST_PAD_PROBE_OK;
        }
        // Several streaming threads can get here together; the exchange lets just the first one
        // post the error.
        if (!self->oversized_.exchange(true)) {
            GError* error = g_error_new(GST_STREAM_ERROR, GST_STREAM_ERROR_FORMAT, "video frame of %lld x %lld is too large",
                static_cast<long long>(width), static_cast<long long>(height));
            // KeepEndings lets the error through to the bus, where PollBus turns it into
            // EC_ERRORABORT. That ends the wait in Build at once, or shows as the completion code
            // later.
            gst_element_post_message(self->pipeline_, gst_message_new_error(GST_OBJECT(pad), error, nullptr));
            g_error_free(error);
        }
        return GST_PAD_PROBE_DROP;
    }

    // Whether the pipeline has streaming threads and none of them runs.
    bool StreamingStopped()
    {
        int started = 0;
        int paused = 0;
        bool whole = true;  // a list that changed while read says nothing
        GstIterator* elements = gst_bin_iterate_recurse(GST_BIN(pipeline_));
        GValue element = G_VALUE_INIT;
        GstIteratorResult next = GST_ITERATOR_OK;
        while ((next = gst_iterator_next(elements, &element)) == GST_ITERATOR_OK) {
            GstIterator* pads = gst_element_iterate_pads(static_cast<GstElement*>(g_value_get_object(&element)));
            GValue pad = G_VALUE_INIT;
            GstIteratorResult nextPad = GST_ITERATOR_OK;
            while ((nextPad = gst_iterator_next(pads, &pad)) == GST_ITERATOR_OK) {
                // Most pads have no task and report it as stopped, so they count on neither side.
                GstTaskState const task = gst_pad_get_task_state(static_cast<GstPad*>(g_value_get_object(&pad)));
                started += task == GST_TASK_STARTED ? 1 : 0;
                paused += task == GST_TASK_PAUSED ? 1 : 0;
                g_value_reset(&pad);
            }
            whole = whole && nextPad == GST_ITERATOR_DONE;
            g_value_unset(&pad);
            gst_iterator_free(pads);
            g_value_reset(&element);
        }
        whole = whole && next == GST_ITERATOR_DONE;
        g_value_unset(&element);
        gst_iterator_free(elements);
        // Two paused tasks and none started mean that no data is moving. No tasks at all give
        // false, because the threads may simply not have begun.
        return whole && started == 0 && paused > 0;
    }

    // Source into a decodebin, prerolled with a time-out: the streams' pins
    // are connected by then.
    HRESULT Build(GstElement* source, IPin* upstream)
    {
        if (pipeline_ != nullptr) {
            // The source belongs to no pipeline yet, so it has to be released here.
            gst_object_unref(source);
            return VFW_E_CANNOT_RENDER;  // one source per graph
        }
        decoder_ = new (std::nothrow) DecoderFilter();
        oversized_ = false;  // a second render (of a copy) is watched afresh
        GstElement* decode = gst_element_factory_make("decodebin", nullptr);
        pipeline_ = gst_pipeline_new(nullptr);
        if (decoder_ == nullptr || decode == nullptr || pipeline_ == nullptr) {
            return VFW_E_CANNOT_RENDER;  // (not reached in practice) torn down with the graph
        }
        ++livePipelines;
        // Runs when the pipeline object is destroyed, which balances the count above even if that
        // happens after the graph is gone.
        g_object_weak_ref(G_OBJECT(pipeline_), [](gpointer, GObject*) { --livePipelines; }, nullptr);
        AddFilter(decoder_, u"GStreamer decoder");
        // The graph's list keeps the decoder alive from here on; decoder_ is a bare pointer that
        // is valid while the filter stays in the list.
        decoder_->Release();
        if (upstream != nullptr) {
            upstream->Connect(&decoder_->InputPin(), nullptr);
        }
        GstBus* bus = gst_element_get_bus(pipeline_);
        // Installed before the pipeline starts, so the messages of the start itself already go
        // through it.
        gst_bus_set_sync_handler(bus, &FilterGraph::KeepEndings, nullptr, nullptr);
        gst_object_unref(bus);
        gst_bin_add_many(GST_BIN(pipeline_), source, decode, nullptr);
        gst_element_link(source, decode);
        g_signal_connect(decode, "pad-added", G_CALLBACK(&FilterGraph::PadAdded), this);
        // Both handlers have to be in place before the state changes, since decodebin adds its
        // elements and pads while it starts.
        g_signal_connect(decode, "deep-element-added", G_CALLBACK(&FilterGraph::ElementAdded), this);
        if (clock_ == nullptr || GraphsUnpaced()) {
            // Nothing waits for a clock: no need for GStreamer's either.
            gst_pipeline_use_clock(GST_PIPELINE(pipeline_), nullptr);
        }
        int wait = 0;
        {
            std::lock_guard lock(GetDirectShowSwitches().mutex);
            wait = GetDirectShowSwitches().waitMilliseconds;
        }
        // From here OnPadAdded runs on streaming threads and takes mutex_ to connect pins. This
        // thread must not hold that lock during the wait, or both would stand still until the
        // deadline.
        gst_element_set_state(pipeline_, GST_STATE_PAUSED);
        // The bus is read while waiting: a stream that fails never reaches
        // the state, and its error ends the wait at once.
        GstState state = GST_STATE_NULL;
        GstStateChangeReturn result = GST_STATE_CHANGE_ASYNC;
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait);
        int idlePolls = 0;
        for (;;) {
            // Waits in slices of 10 ms, each giving ASYNC while the pipeline is still starting, so
            // that the bus and the tasks are looked at in between.
            result = gst_element_get_state(pipeline_, &state, nullptr, 10 * GST_MSECOND);
            PollBus(0);
            if (result != GST_STATE_CHANGE_ASYNC || completion_ == EC_ERRORABORT) {
                break;
            }
            // Every streaming thread stopped with nothing prerolled: no data
            // will come (a demuxer failing while decodebin tries it has its
            // error swallowed by decodebin, and its task just pauses).
            idlePolls = StreamingStopped() ? idlePolls + 1 : 0;
            // Five idle looks in a row, about 50 ms, because all tasks can be paused for a moment
            // between two steps. One look that finds a thread running starts the count again.
            if (idlePolls >= 5) {
                break;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                ++graphWaitsRunOut;
                break;
            }
        }
        bool connected = false;
        // One connected stream is enough. The others may have ended in a fakesink.
        for (StreamPin* pin : decoder_->Outputs()) {
            connected = connected || pin->IsConnected();
        }
        if (result != GST_STATE_CHANGE_SUCCESS || state != GST_STATE_PAUSED || completion_ == EC_ERRORABORT || !connected) {
            // No complete graph: what this render added goes again.
            TearDown();
            // The error belonged to this attempt; left in place it would end the wait of the next
            // render on the same graph at once.
            completion_ = 0;
            std::vector<IBaseFilter*> added(defaults_);
            added.push_back(decoder_);
            for (IBaseFilter* filter : added) {
                // Drops the graph's reference, which may free the filter, so the list and the
                // decoder pointer are cleared right after.
                RemoveFilter(filter);
            }
            defaults_.clear();
            decoder_ = nullptr;
            return VFW_E_CANNOT_RENDER;
        }
        // A rendered graph is left paused with its first samples ready, and the filters are
        // brought to the same state as the pipeline.
        state_ = State_Paused;
        for (IBaseFilter* filter : filters_) {
            filter->Pause();
        }
        return S_OK;
    }

    // Recursive, since methods that hold it call others that lock it again. Guards the filter list
    // and the changes of state.
    std::recursive_mutex mutex_;
    // One reference is held for each entry.
    std::vector<IBaseFilter*> filters_;
    IReferenceClock* clock_ = &systemClock;
    GstElement* pipeline_ = nullptr;
    DecoderFilter* decoder_ = nullptr;
    std::vector<IBaseFilter*> defaults_;  // renderers the graph added itself
    FILTER_STATE state_ = State_Stopped;
    // Position in the stream at the last pause or seek, in units of 100 ns; the next Run starts
    // from it.
    REFERENCE_TIME streamTime_ = 0;
    // Reading of the clock at which stream time was 0, valid while running.
    REFERENCE_TIME runStart_ = 0;
    // 0 until an ending is read from the bus, then EC_COMPLETE or EC_ERRORABORT.
    LONG completion_ = 0;
    std::atomic<bool> oversized_{false};  // set on a streaming thread
    LONG volume_ = 0;
    LONG balance_ = 0;
};

template <typename Object>
HRESULT Hand(Object* object, IID const& iid, void** out)
{
    if (object == nullptr) {
        return E_OUTOFMEMORY;
    }
    // A successful query adds a reference for the caller, so the one from the creation is dropped.
    // When the interface is not supported, that release frees the object.
    HRESULT const hr = object->QueryInterface(iid, out);
    object->Release();
    return hr;
}

HRESULT CreateFilterGraph(IID const& iid, void** object) { return Hand(new (std::nothrow) FilterGraph(), iid, object); }
HRESULT CreateNullRenderer(IID const& iid, void** object)
{
    return Hand(new (std::nothrow) DroppingRenderer("Null Renderer"), iid, object);
}

}  // namespace

std::recursive_mutex& ConnectionLock()
{
    // One lock for the whole program and not one per graph, made at first use.
    static std::recursive_mutex lock;
    return lock;
}

void NoteFilterCount(int change) { liveFilters += change; }

bool GraphsUnpaced()
{
    // Read anew on each call, so a change of the switch counts from the next question on. Build
    // asks once per render.
    std::lock_guard lock(GetDirectShowSwitches().mutex);
    return GetDirectShowSwitches().unpaced;
}

void RegisterDirectShowClasses()
{
    // Links the class ids to their makers, which return the new object through Hand with one
    // reference for the caller.
    RegisterComClass(CLSID_FilterGraph, "FilterGraph", &CreateFilterGraph);
    RegisterComClass(CLSID_NullRenderer, "NullRenderer", &CreateNullRenderer);
}

}  // namespace platform
