// The XAudio2 stand-in's voices as its engine and the mixing share them:
// sends, effect chains, what source and submix voices have in common, and
// the source voice.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "Audio/AudioInternal.h"

namespace platform::xaudio2 {

using audio::MaxMixChannels;
using audio::ReadFrame;
using audio::ReadSample;
using audio::SampleKind;

// Models the voice graph: a voice gathers a pass of frames in its own channels, runs them through
// its EffectChain and spreads them over its Outputs, each send with its own matrix and filter.
// Interface calls change settings and the buffer queue under the mixer's state mutex. The mixer
// drives a SourceVoice through BeginPass, Mix and EndPass; Mix consumes the queue and only records
// events, and EndPass delivers them after letting the mutex go, so a callback can call the voice
// again. A source voice with default sends and no effects skips own_ and mixes straight into the
// output.
class EngineCore;
class SubmixVoice;

// ---------------------------------------------------------------- sends and effect chains
// Where a send goes: the mastering voice (no submix) or a submix voice.
struct Destination {
    // Find compares this pointer to pick the send a caller means.
    IXAudio2Voice* voice;
    SubmixVoice* submix;
    UINT32 channels;
};

struct Send {
    Destination to;
    // Fixed when the send is made; SetOutputFilterParameters refuses a send without it.
    bool filtered;
    audio::SendFilter filter;
    float matrix[MaxMixChannels * MaxMixChannels];  // level[destination * sources + source]
};

// A voice's sends: the mastering voice alone unless it was given others.
class Outputs {
public:
    // Mono goes to every channel of the destination; otherwise channel to channel.
    static Send Made(UINT32 channels, Destination to, bool filtered)
    {
        Send send{to, filtered, {}, {}};
        // Stereo to stereo gives 1, 0, 0, 1 and mono to stereo gives 1, 1. Destination channels
        // beyond the source's get zeros unless the source is mono.
        for (UINT32 d = 0; d < to.channels; ++d) {
            for (UINT32 s = 0; s < channels; ++s) {
                send.matrix[d * channels + s] = (channels == 1 || d == s) ? 1.0f : 0.0f;
            }
        }
        return send;
    }
    void Default(UINT32 channels, Destination master)
    {
        // Replaces whatever sends there were, so First() has an entry to return afterwards.
        sends_.assign(1, Made(channels, master, false));
        custom_ = false;
    }
    // Checks every send before any is taken. `self`: the sending submix voice,
    // which sends only to later stages (null for a source voice).
    HRESULT Set(XAUDIO2_VOICE_SENDS const* sends, UINT32 channels, EngineCore& engine, SubmixVoice const* self);
    Send* Find(IXAudio2Voice* destination)
    {
        // A null destination means the one send there is; with none or several the lookup fails.
        // The result points into sends_, so use it under the state mutex and before the list
        // changes.
        if (destination == nullptr) {
            return sends_.size() == 1 ? &sends_[0] : nullptr;
        }
        for (Send& send : sends_) {
            if (send.to.voice == destination) {
                return &send;
            }
        }
        return nullptr;
    }
    bool Custom() const { return custom_; }
    // front() on an empty list is undefined; Mix asks for it only while Custom() is false.
    Send const& First() const { return sends_.front(); }
    void DropSendsTo(SubmixVoice const* submix)
    {
        // custom_ stays as it is, so losing the last send does not bring the default one back.
        std::erase_if(sends_, [&](Send const& send) { return send.to.submix == submix; });
    }
    // Adds `count` frames of `channels` through each send's filter and matrix.
    void Route(float const* frames, int count, UINT32 channels, float* accumulator, std::vector<float>& scratch);

private:
    std::vector<Send> sends_;
    bool custom_ = false;
};

// A voice's effects, run in order in place on the voice's own channels.
class EffectChain {
public:
    EffectChain() = default;
    // Each entry owns a reference that the destructor releases; a copy would release it twice.
    EffectChain(EffectChain const&) = delete;
    EffectChain& operator=(EffectChain const&) = delete;
    ~EffectChain()
    {
        for (Entry const& entry : effects_) {
            entry.effect->Release();
        }
    }

    HRESULT Make(XAUDIO2_EFFECT_CHAIN const* chain, UINT32 channels, UINT32 rate, int quantumFrames)
    {
        // Having no effects is a success, and the chain then stays Empty().
        if (chain == nullptr || chain->EffectCount == 0) {
            return S_OK;
        }
        if (chain->pEffectDescriptors == nullptr) {
            return E_INVALIDARG;
        }
        for (UINT32 i = 0; i < chain->EffectCount; ++i) {
            XAUDIO2_EFFECT_DESCRIPTOR const& descriptor = chain->pEffectDescriptors[i];
            void* found = nullptr;
            // Effects work in place, so an output channel count other than the voice's is refused.
            // QueryInterface both checks that the effect is of the kind the mixer can run and
            // takes the reference the chain owns.
            if (descriptor.pEffect == nullptr || descriptor.OutputChannels != channels ||
                FAILED(descriptor.pEffect->QueryInterface(audio::IID_MixEffect, &found))) {
                return E_INVALIDARG;
            }
            auto* effect = static_cast<audio::MixEffect*>(found);
            // Stored before Prepare, so that the destructor releases the reference even when
            // Prepare fails.
            effects_.push_back({effect, descriptor.InitialState != 0});
            if (!effect->Prepare(channels, rate, quantumFrames)) {
                return E_INVALIDARG;
            }
        }
        return S_OK;
    }
    bool Empty() const { return effects_.empty(); }
    // State mutex held by the caller from here on.
    HRESULT Enable(UINT32 index, bool on)
    {
        if (index >= effects_.size()) {
            return E_INVALIDARG;
        }
        effects_[index].enabled = on;
        return S_OK;
    }
    void State(UINT32 index, BOOL* enabled) const
    {
        // A bad index leaves the caller's value as it was.
        if (index < effects_.size() && enabled != nullptr) {
            *enabled = effects_[index].enabled ? 1 : 0;
        }
    }
    HRESULT SetParameters(UINT32 index, void const* parameters, UINT32 bytes)
    {
        return index < effects_.size() ? effects_[index].effect->SetParameters(parameters, bytes) : E_INVALIDARG;
    }
    HRESULT GetParameters(UINT32 index, void* parameters, UINT32 bytes)
    {
        return index < effects_.size() ? effects_[index].effect->GetParameters(parameters, bytes) : E_INVALIDARG;
    }
    void Process(float* frames, int count)
    {
        // Disabled effects are called as well and are told so by the flag; the chain itself skips
        // none.
        for (Entry const& entry : effects_) {
            entry.effect->Process(frames, count, entry.enabled);
        }
    }

private:
    struct Entry {
        audio::MixEffect* effect;
        bool enabled;
    };
    std::vector<Entry> effects_;
};

// What source and submix voices share: volumes, sends with their matrices and
// filters, and the effect chain.
template <typename Interface>
class VoiceCommon : public Interface {
public:
    // Both buffers hold one quantum, for example 960 floats for 480 stereo frames, so a pass must
    // not be longer than QuantumFrames(). The channel count must not exceed MaxMixChannels, the
    // size of channelVolumes_.
    VoiceCommon(EngineCore& engine, audio::Mixer& mixer, UINT32 channels, UINT32 rate)
        : engine_(engine), mixer_(mixer), channels_(channels), rate_(rate),
          own_(static_cast<size_t>(mixer.QuantumFrames()) * channels),
          filtered_(static_cast<size_t>(mixer.QuantumFrames()) * channels)
    {
        std::fill(std::begin(channelVolumes_), std::end(channelVolumes_), 1.0f);
    }

    void GetVoiceDetails(XAUDIO2_VOICE_DETAILS* details) override { *details = {0, 0, channels_, rate_}; }
    // The unnamed last parameter is XAudio2's operation set. It is ignored here and in the other
    // setters, so a change is not held back for a later commit.
    HRESULT SetVolume(float volume, UINT32) override
    {
        std::lock_guard lock(mixer_.StateMutex());
        volume_ = volume;
        return S_OK;
    }
    void GetVolume(float* volume) override
    {
        std::lock_guard lock(mixer_.StateMutex());
        *volume = volume_;
    }
    HRESULT SetChannelVolumes(UINT32 channels, float const* volumes, UINT32) override
    {
        if (channels != channels_ || volumes == nullptr) {
            return E_INVALIDARG;
        }
        std::lock_guard lock(mixer_.StateMutex());
        std::copy(volumes, volumes + channels, channelVolumes_);
        return S_OK;
    }
    void GetChannelVolumes(UINT32 channels, float* volumes) override
    {
        std::lock_guard lock(mixer_.StateMutex());
        // A caller asking for more channels than the voice has gets channels_ values, and the rest
        // of its array stays untouched.
        std::copy(channelVolumes_, channelVolumes_ + std::min<UINT32>(channels, channels_), volumes);
    }
    HRESULT SetOutputMatrix(IXAudio2Voice* destination, UINT32 sourceChannels, UINT32 destinationChannels,
        float const* levels, UINT32) override
    {
        std::lock_guard lock(mixer_.StateMutex());
        Send* send = outputs_.Find(destination);
        // Both counts must match exactly, since they also set how much is copied into the matrix.
        // For stereo to stereo the levels run left to left, right to left, left to right, right to
        // right.
        if (send == nullptr || sourceChannels != channels_ || destinationChannels != send->to.channels ||
            levels == nullptr) {
            return E_INVALIDARG;
        }
        std::copy(levels, levels + sourceChannels * destinationChannels, send->matrix);
        return S_OK;
    }
    void GetOutputMatrix(IXAudio2Voice* destination, UINT32 sourceChannels, UINT32 destinationChannels,
        float* levels) override
    {
        std::lock_guard lock(mixer_.StateMutex());
        Send const* send = outputs_.Find(destination);
        // A mismatch cannot be reported from here, so levels is simply left unwritten.
        if (send != nullptr && sourceChannels == channels_ && destinationChannels == send->to.channels) {
            std::copy(send->matrix, send->matrix + sourceChannels * destinationChannels, levels);
        }
    }
    HRESULT EnableEffect(UINT32 index, UINT32) override
    {
        std::lock_guard lock(mixer_.StateMutex());
        return chain_.Enable(index, true);
    }
    HRESULT DisableEffect(UINT32 index, UINT32) override
    {
        std::lock_guard lock(mixer_.StateMutex());
        return chain_.Enable(index, false);
    }
    void GetEffectState(UINT32 index, BOOL* enabled) override
    {
        std::lock_guard lock(mixer_.StateMutex());
        chain_.State(index, enabled);
    }
    HRESULT SetEffectParameters(UINT32 index, void const* parameters, UINT32 bytes, UINT32) override
    {
        std::lock_guard lock(mixer_.StateMutex());
        return chain_.SetParameters(index, parameters, bytes);
    }
    HRESULT GetEffectParameters(UINT32 index, void* parameters, UINT32 bytes) override
    {
        std::lock_guard lock(mixer_.StateMutex());
        return chain_.GetParameters(index, parameters, bytes);
    }
    HRESULT SetOutputVoices(XAUDIO2_VOICE_SENDS const* sends) override;
    HRESULT SetOutputFilterParameters(IXAudio2Voice* destination, XAUDIO2_FILTER_PARAMETERS const* parameters,
        UINT32) override
    {
        // Checked ahead of the lookup, so bad values give E_INVALIDARG even for a send that takes
        // no filter.
        if (parameters == nullptr || !audio::SendFilter::Valid(*parameters)) {
            return E_INVALIDARG;
        }
        std::lock_guard lock(mixer_.StateMutex());
        Send* send = outputs_.Find(destination);
        if (send == nullptr || !send->filtered) {
            return XAUDIO2_E_INVALID_CALL;  // made without XAUDIO2_SEND_USEFILTER
        }
        send->filter.parameters = *parameters;
        return S_OK;
    }
    void GetOutputFilterParameters(IXAudio2Voice* destination, XAUDIO2_FILTER_PARAMETERS* parameters) override
    {
        std::lock_guard lock(mixer_.StateMutex());
        Send const* send = outputs_.Find(destination);
        // Unlike the setter, this also answers for sends made without a filter.
        if (send != nullptr && parameters != nullptr) {
            *parameters = send->filter.parameters;
        }
    }

    UINT32 Channels() const { return channels_; }
    // Mixer side, state mutex held.
    void DropSendsTo(SubmixVoice const* submix) { outputs_.DropSendsTo(submix); }

protected:
    // The voice's own frames in `own_`: through the chain, then out through the sends.
    void ChainAndRoute(int frames, float* accumulator)
    {
        // The effects run once, whatever the number of sends; filters and matrices are then
        // applied per send.
        chain_.Process(own_.data(), frames);
        outputs_.Route(own_.data(), frames, channels_, accumulator, filtered_);
    }

    EngineCore& engine_;
    audio::Mixer& mixer_;
    UINT32 channels_;
    UINT32 rate_;
    SubmixVoice const* self_ = nullptr;  // a submix voice sends only to later stages
    // Under the mixer's state mutex:
    float volume_ = 1.0f;
    float channelVolumes_[MaxMixChannels];
    Outputs outputs_;
    EffectChain chain_;
    std::vector<float> own_;       // a pass of the voice's own channels
    std::vector<float> filtered_;  // a send's filtered copy of it
};

// ---------------------------------------------------------------- source voice
class SourceVoice final : public VoiceCommon<IXAudio2SourceVoice>, public audio::MixerInput {
public:
    SourceVoice(EngineCore& engine, audio::Mixer& mixer, WAVEFORMATEX const& format, SampleKind kind,
        float maxRatio, IXAudio2VoiceCallback* callback)
        : VoiceCommon(engine, mixer, format.nChannels, format.nSamplesPerSec), format_(format), kind_(kind),
          block_(format.nBlockAlign), maxRatio_(maxRatio), callback_(callback)
    {
        // Room is set aside up front so that recording events during a pass seldom allocates.
        // EndPass swaps the two vectors, so both need it.
        events_.reserve(4 * XAUDIO2_MAX_QUEUED_BUFFERS);
        passEvents_.reserve(4 * XAUDIO2_MAX_QUEUED_BUFFERS);
        // Counted here and uncounted in the destructor, so the total also balances for a voice
        // whose Begin fails.
        ++audio::liveVoices;
    }
    // The sends and effects it was made with; then it joins the mix.
    HRESULT Begin(XAUDIO2_VOICE_SENDS const* sends, XAUDIO2_EFFECT_CHAIN const* effects);

    void DestroyVoice() override;

    // IXAudio2SourceVoice
    HRESULT Start(UINT32, UINT32) override
    {
        std::lock_guard lock(mixer_.StateMutex());
        // A start in the middle of a pass waits for the next one, since Mix also wants passActive_
        // from BeginPass.
        started_ = true;
        return S_OK;
    }
    HRESULT Stop(UINT32, UINT32) override
    {
        std::lock_guard lock(mixer_.StateMutex());
        // Mix checks started_ itself, so a stop can still silence a pass already begun. Queue and
        // position are kept, and a later Start resumes there.
        started_ = false;
        return S_OK;
    }
    HRESULT SubmitSourceBuffer(XAUDIO2_BUFFER const* buffer, void const*) override
    {
        // Partial frames are refused, so the division by block_ below is exact.
        if (buffer == nullptr || buffer->pAudioData == nullptr || buffer->AudioBytes == 0 ||
            buffer->AudioBytes % block_ != 0) {
            return XAUDIO2_E_INVALID_CALL;
        }
        UINT32 const frames = buffer->AudioBytes / block_;
        // PlayLength 0 means up to the end: 4000 bytes of 4-byte frames are 1000 frames, and
        // PlayBegin 100 then plays 100 to 1000.
        UINT32 const playEnd = buffer->PlayLength == 0 ? frames : buffer->PlayBegin + buffer->PlayLength;
        // The last test catches a PlayBegin + PlayLength sum that wraps round 32 bits and lands
        // below PlayBegin.
        if (buffer->PlayBegin >= frames || playEnd > frames || playEnd <= buffer->PlayBegin) {
            return XAUDIO2_E_INVALID_CALL;
        }
        Queued q{};
        // Copies the description, not the samples: pAudioData is read while the buffer plays, so
        // it must stay valid until the buffer's end is reported.
        q.buffer = *buffer;
        q.pos = buffer->PlayBegin;
        q.playEnd = playEnd;
        if (buffer->LoopCount != 0) {
            // LoopCount counts repeats. With play range 100 to 1000, LoopBegin 200, LoopLength 400
            // and LoopCount 2, the voice plays 100 to 600, 200 to 600 and 200 to 1000.
            UINT32 const loopEnd = buffer->LoopLength == 0 ? playEnd : buffer->LoopBegin + buffer->LoopLength;
            if (buffer->LoopCount > XAUDIO2_MAX_LOOP_COUNT && buffer->LoopCount != XAUDIO2_LOOP_INFINITE) {
                return XAUDIO2_E_INVALID_CALL;
            }
            // A wrapped LoopBegin + LoopLength is caught here too, as loopEnd then falls below
            // LoopBegin.
            if (buffer->LoopBegin >= loopEnd || loopEnd > playEnd || buffer->LoopBegin < buffer->PlayBegin) {
                return XAUDIO2_E_INVALID_CALL;
            }
            q.loopBegin = buffer->LoopBegin;
            q.loopEnd = loopEnd;
            q.loopsLeft = buffer->LoopCount;
            q.end = loopEnd;
        } else {
            q.end = playEnd;
        }
        std::lock_guard lock(mixer_.StateMutex());
        // In a full ring the next slot is head_ itself, so one more buffer would overwrite the one
        // in play.
        if (count_ == XAUDIO2_MAX_QUEUED_BUFFERS) {
            return XAUDIO2_E_INVALID_CALL;
        }
        queue_[(head_ + count_) % XAUDIO2_MAX_QUEUED_BUFFERS] = q;
        ++count_;
        return S_OK;
    }
    HRESULT FlushSourceBuffers() override
    {
        std::lock_guard lock(mixer_.StateMutex());
        // A running voice keeps the buffer it is playing.
        UINT32 const keep = started_ && count_ > 0 ? 1 : 0;
        // Taken from the back, so head_ and a kept buffer stay in place. A dropped buffer reports
        // BufferEnd at the next EndPass even if it never began, which tells its owner that the
        // memory is no longer read.
        while (count_ > keep) {
            Queued const& q = queue_[(head_ + count_ - 1) % XAUDIO2_MAX_QUEUED_BUFFERS];
            events_.push_back({Event::BufferEnd, q.buffer.pContext});
            --count_;
        }
        // With nothing left the held frame must go too, or the next buffer would be blended from
        // old sound.
        if (count_ == 0) {
            haveFrame_ = false;
            advance_ = 0;
            fraction_ = 0.0;
        }
        return S_OK;
    }
    HRESULT Discontinuity() override { return S_OK; }
    HRESULT ExitLoop(UINT32) override
    {
        std::lock_guard lock(mixer_.StateMutex());
        if (count_ > 0) {
            Queued& q = queue_[head_];
            // The present run just lengthens to the play end, so no LoopEnd follows. Without loops
            // end already equals playEnd and nothing changes.
            q.loopsLeft = 0;
            q.end = q.playEnd;
        }
        return S_OK;
    }
    void GetState(XAUDIO2_VOICE_STATE* state, UINT32 flags) override
    {
        std::lock_guard lock(mixer_.StateMutex());
        state->pCurrentBufferContext = count_ > 0 ? queue_[head_].buffer.pContext : nullptr;
        state->BuffersQueued = count_;
        // Counts frames taken from the buffers, loop repeats included, not output frames.
        state->SamplesPlayed = (flags & XAUDIO2_VOICE_NOSAMPLESPLAYED) != 0 ? 0 : samplesPlayed_;
    }
    HRESULT SetFrequencyRatio(float ratio, UINT32) override
    {
        std::lock_guard lock(mixer_.StateMutex());
        // maxRatio_ must not lie below XAUDIO2_MIN_FREQ_RATIO, since std::clamp is undefined when
        // its bounds cross.
        ratio_ = std::clamp(ratio, XAUDIO2_MIN_FREQ_RATIO, maxRatio_);
        return S_OK;
    }
    void GetFrequencyRatio(float* ratio) override
    {
        std::lock_guard lock(mixer_.StateMutex());
        *ratio = ratio_;
    }

    // audio::MixerInput
    void BeginPass(int outputFrames) override
    {
        UINT32 required = 0;
        {
            std::lock_guard lock(mixer_.StateMutex());
            // Frozen for the pass, so that the pass start and pass end callbacks come in pairs
            // even when Start or Stop is called in between.
            passActive_ = started_;
            if (passActive_) {
                required = BytesRequired(outputFrames);
            }
        }
        // The mutex is free by now: the callback can submit the missing bytes through
        // SubmitSourceBuffer, which locks it, in time for this pass's Mix.
        if (passActive_ && callback_ != nullptr) {
            callback_->OnVoiceProcessingPassStart(required);
        }
    }
    void Mix(float* accumulator, int frames, int outputChannels, int outputRate) override;
    void EndPass() override
    {
        {
            std::lock_guard lock(mixer_.StateMutex());
            // Swapping keeps the storage of both vectors. Events that the callbacks below cause,
            // say by flushing, land in events_ and wait for the next EndPass.
            passEvents_.swap(events_);
            events_.clear();
        }
        if (callback_ != nullptr) {
            // passActive_ is not asked here, so buffers flushed from a stopped voice are reported
            // too.
            for (Event const& event : passEvents_) {
                switch (event.kind) {
                case Event::BufferStart: callback_->OnBufferStart(event.context); break;
                case Event::BufferEnd: callback_->OnBufferEnd(event.context); break;
                case Event::LoopEnd: callback_->OnLoopEnd(event.context); break;
                case Event::StreamEnd: callback_->OnStreamEnd(); break;
                }
            }
            if (passActive_) {
                callback_->OnVoiceProcessingPassEnd();
            }
        }
        passEvents_.clear();
    }

    ~SourceVoice() { --audio::liveVoices; }

private:
    struct Queued {
        XAUDIO2_BUFFER buffer;
        UINT32 pos;  // next frame
        UINT32 end;  // where the present run ends (loop end or play end)
        UINT32 playEnd;
        UINT32 loopBegin;
        UINT32 loopEnd;
        // Repeats still to come; XAUDIO2_LOOP_INFINITE is not counted down.
        UINT32 loopsLeft;
        // Set by PopFrame with the first frame, so BufferStart is raised once however often the
        // buffer loops.
        bool begun;
    };
    struct Event {
        enum Kind { BufferStart, BufferEnd, LoopEnd, StreamEnd } kind;
        // The buffer's pContext, or null for StreamEnd.
        void* context;
    };

    double Step(int outputRate) const
    {
        // Source frames per output frame: 44100 Hz into 48000 Hz at ratio 1 is 0.91875, and 24000
        // Hz at ratio 2 is exactly 1.
        return static_cast<double>(ratio_) * format_.nSamplesPerSec / outputRate;
    }

    UINT64 QueuedFrames() const
    {
        UINT64 total = 0;
        for (UINT32 i = 0; i < count_; ++i) {
            Queued const& q = queue_[(head_ + i) % XAUDIO2_MAX_QUEUED_BUFFERS];
            if (q.loopsLeft == XAUDIO2_LOOP_INFINITE) {
                // An endless loop cannot run short, so a huge count stands for it.
                return ~UINT64{0} / 2;
            }
            total += q.end - q.pos;
            if (q.loopsLeft > 0) {
                // Adds one loop length per repeat and the tail behind the loop. For play range 100
                // to 1000 with loop 200 to 600 and two repeats, a fresh buffer holds 500 + 800 +
                // 400 = 1700 frames.
                total += static_cast<UINT64>(q.loopsLeft) * (q.loopEnd - q.loopBegin) + (q.playEnd - q.loopEnd);
            }
        }
        return total;
    }

    // The shortfall of queued data for the coming pass; 0 when enough is queued.
    UINT32 BytesRequired(int outputFrames) const
    {
        double const step = Step(mixer_.Rate());
        // How far the last output frame moves on from the present one. A fresh voice at step 0.5
        // needs floor(239.5) = 239 for 480 output frames, one more for its first frame and one to
        // interpolate towards: 241.
        UINT64 needed = advance_ + static_cast<UINT64>(std::floor(fraction_ + (outputFrames - 1) * step));
        if (!haveFrame_ && advance_ == 0) {
            ++needed;
        }
        if (step != 1.0 || fraction_ != 0.0) {
            ++needed;  // the frame interpolated towards
        }
        UINT64 const queued = QueuedFrames();
        // With 4-byte frames, 200 queued of 480 needed asks for 1120 bytes.
        return queued >= needed ? 0 : static_cast<UINT32>((needed - queued) * block_);
    }

    // The next frame, consuming it (false when nothing is queued).
    template <SampleKind K>
    bool PopFrame(float* out)
    {
        while (count_ > 0) {
            Queued& q = queue_[head_];
            if (!q.begun) {
                q.begun = true;
                events_.push_back({Event::BufferStart, q.buffer.pContext});
            }
            if (q.pos < q.end) {
                ReadFrame<K>(q.buffer.pAudioData + static_cast<size_t>(q.pos) * block_, channels_, out);
                ++q.pos;
                ++samplesPlayed_;
                // The run ends as soon as its last frame is taken, so its events leave with this
                // pass. EndOfRun may drop the buffer from the queue, so q must not be used after
                // it.
                if (q.pos == q.end) {
                    EndOfRun(q);
                }
                return true;
            }
            EndOfRun(q);
        }
        return false;
    }

    // Either rewinds the head buffer for another loop or retires it. With loopsLeft 2, loop 200 to
    // 600 and play end 1000, the first call sets the run 200 to 600, the second 200 to 1000, and
    // the third retires the buffer.
    void EndOfRun(Queued& q)
    {
        if (q.loopsLeft > 0) {
            if (q.loopsLeft != XAUDIO2_LOOP_INFINITE) {
                --q.loopsLeft;
            }
            q.pos = q.loopBegin;
            q.end = q.loopsLeft > 0 ? q.loopEnd : q.playEnd;
            events_.push_back({Event::LoopEnd, q.buffer.pContext});
            return;
        }
        events_.push_back({Event::BufferEnd, q.buffer.pContext});
        if ((q.buffer.Flags & XAUDIO2_END_OF_STREAM) != 0) {
            events_.push_back({Event::StreamEnd, nullptr});
        }
        head_ = (head_ + 1) % XAUDIO2_MAX_QUEUED_BUFFERS;
        --count_;
    }

    // The frame after the present one without consuming it.
    template <SampleKind K>
    bool PeekFrame(float* out) const
    {
        // Looks across loop points and buffer joins, so the blend at a join uses the next buffer's
        // first frame. No event is raised. On false nothing follows yet, and MixKind plays the
        // present frame unblended.
        for (UINT32 i = 0; i < count_; ++i) {
            Queued const& q = queue_[(head_ + i) % XAUDIO2_MAX_QUEUED_BUFFERS];
            UINT32 pos = q.pos;
            if (pos >= q.end) {
                if (q.loopsLeft == 0) {
                    continue;
                }
                pos = q.loopBegin;
            }
            ReadFrame<K>(q.buffer.pAudioData + static_cast<size_t>(pos) * block_, channels_, out);
            return true;
        }
        return false;
    }

    // MixAny turns kind_ into the template argument once per call, so the sample format is not
    // tested for each frame.
    template <SampleKind K>
    void MixKind(float* accumulator, int frames, int outputChannels, double step,
        float const (&gains)[MaxMixChannels][MaxMixChannels]);
    void MixAny(float* accumulator, int frames, int outputChannels, double step,
        float const (&gains)[MaxMixChannels][MaxMixChannels]);
    // Needs a held frame and a head buffer already begun; MixKind checks both before calling.
    template <SampleKind K>
    int MixConvertedRun(float* out, int frames, int outputChannels, double step,
        float const (&gains)[MaxMixChannels][MaxMixChannels]);

    WAVEFORMATEX format_;
    SampleKind kind_;
    // Bytes per frame over all channels; a frame position times this is a byte offset into
    // pAudioData.
    UINT32 block_;
    float maxRatio_;
    // May be null, in which case events are still collected and dropped in EndPass.
    IXAudio2VoiceCallback* callback_;

    // Under the mixer's state mutex:
    bool started_ = false;
    float ratio_ = 1.0f;
    // A ring: the buffer in play sits at head_, and the next free slot is head_ + count_, wrapped
    // to the array size.
    Queued queue_[XAUDIO2_MAX_QUEUED_BUFFERS]{};
    UINT32 head_ = 0;
    UINT32 count_ = 0;
    float frame_[MaxMixChannels]{};  // the present frame
    // False before the first frame and after running dry; MixKind then takes a frame even though
    // advance_ is 0.
    bool haveFrame_ = false;
    UINT32 advance_ = 0;             // frames to move on before the next output frame
    // Stays at 0 or above and below 1. At step 1.5 it goes from 0 to 0.5 with advance_ 1, then to
    // 0 with advance_ 2.
    double fraction_ = 0.0;          // position between the present frame and the next
    UINT64 samplesPlayed_ = 0;
    std::vector<Event> events_;

    // Device thread only:
    bool passActive_ = false;
    std::vector<Event> passEvents_;
};

}  // namespace platform::xaudio2
