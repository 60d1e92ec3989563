// XAudio2 engines (2.8 and the COM-made 2.7/2.6), mastering voices and source
// voices over the mixer. A source voice reads its queued buffers frame by frame,
// converting rate by linear interpolation whose position carries across buffer
// joins, so joins never click.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "Audio/AudioInternal.h"
#include "StandIns.h"

namespace platform {

CLSID const CLSID_XAudio2_7 = {0x5A508685, 0xA254, 0x4FBA, {0x9B, 0x82, 0x9A, 0x24, 0xB0, 0x03, 0x06, 0xAF}};
CLSID const CLSID_XAudio2_6 = {0x3EDA9B49, 0x2085, 0x498B, {0x9B, 0xB2, 0x39, 0xA6, 0x77, 0x84, 0x72, 0xDE}};
IID const IID_IXAudio2_7 = {0x8BCF1F58, 0x9FE7, 0x4583, {0x8A, 0xC6, 0xE2, 0xAD, 0xC4, 0x65, 0xC8, 0xBB}};

namespace {

IID const IID_IXAudio2_8 = {0x60D8DAC8, 0x5AA1, 0x4E8E, {0xB5, 0x97, 0x2F, 0x5E, 0x28, 0x83, 0xD4, 0x84}};

using audio::MaxMixChannels;
using audio::ReadFrame;
using audio::ReadSample;
using audio::SampleKind;

class EngineCore;
class SubmixVoice;

// ---------------------------------------------------------------- sends and effect chains
// Where a send goes: the mastering voice (no submix) or a submix voice.
struct Destination {
    IXAudio2Voice* voice;
    SubmixVoice* submix;
    UINT32 channels;
};

struct Send {
    Destination to;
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
        for (UINT32 d = 0; d < to.channels; ++d) {
            for (UINT32 s = 0; s < channels; ++s) {
                send.matrix[d * channels + s] = (channels == 1 || d == s) ? 1.0f : 0.0f;
            }
        }
        return send;
    }
    void Default(UINT32 channels, Destination master)
    {
        sends_.assign(1, Made(channels, master, false));
        custom_ = false;
    }
    // Checks every send before any is taken. `self`: the sending submix voice,
    // which sends only to later stages (null for a source voice).
    HRESULT Set(XAUDIO2_VOICE_SENDS const* sends, UINT32 channels, EngineCore& engine, SubmixVoice const* self);
    Send* Find(IXAudio2Voice* destination)
    {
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
    Send const& First() const { return sends_.front(); }
    void DropSendsTo(SubmixVoice const* submix)
    {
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
        if (chain == nullptr || chain->EffectCount == 0) {
            return S_OK;
        }
        if (chain->pEffectDescriptors == nullptr) {
            return E_INVALIDARG;
        }
        for (UINT32 i = 0; i < chain->EffectCount; ++i) {
            XAUDIO2_EFFECT_DESCRIPTOR const& descriptor = chain->pEffectDescriptors[i];
            void* found = nullptr;
            if (descriptor.pEffect == nullptr || descriptor.OutputChannels != channels ||
                FAILED(descriptor.pEffect->QueryInterface(audio::IID_MixEffect, &found))) {
                return E_INVALIDARG;
            }
            auto* effect = static_cast<audio::MixEffect*>(found);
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
    VoiceCommon(EngineCore& engine, audio::Mixer& mixer, UINT32 channels, UINT32 rate)
        : engine_(engine), mixer_(mixer), channels_(channels), rate_(rate),
          own_(static_cast<size_t>(mixer.QuantumFrames()) * channels),
          filtered_(static_cast<size_t>(mixer.QuantumFrames()) * channels)
    {
        std::fill(std::begin(channelVolumes_), std::end(channelVolumes_), 1.0f);
    }

    void GetVoiceDetails(XAUDIO2_VOICE_DETAILS* details) override { *details = {0, 0, channels_, rate_}; }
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
        std::copy(channelVolumes_, channelVolumes_ + std::min<UINT32>(channels, channels_), volumes);
    }
    HRESULT SetOutputMatrix(IXAudio2Voice* destination, UINT32 sourceChannels, UINT32 destinationChannels,
        float const* levels, UINT32) override
    {
        std::lock_guard lock(mixer_.StateMutex());
        Send* send = outputs_.Find(destination);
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
        events_.reserve(4 * XAUDIO2_MAX_QUEUED_BUFFERS);
        passEvents_.reserve(4 * XAUDIO2_MAX_QUEUED_BUFFERS);
        ++audio::liveVoices;
    }
    // The sends and effects it was made with; then it joins the mix.
    HRESULT Begin(XAUDIO2_VOICE_SENDS const* sends, XAUDIO2_EFFECT_CHAIN const* effects);

    void DestroyVoice() override;

    // IXAudio2SourceVoice
    HRESULT Start(UINT32, UINT32) override
    {
        std::lock_guard lock(mixer_.StateMutex());
        started_ = true;
        return S_OK;
    }
    HRESULT Stop(UINT32, UINT32) override
    {
        std::lock_guard lock(mixer_.StateMutex());
        started_ = false;
        return S_OK;
    }
    HRESULT SubmitSourceBuffer(XAUDIO2_BUFFER const* buffer, void const*) override
    {
        if (buffer == nullptr || buffer->pAudioData == nullptr || buffer->AudioBytes == 0 ||
            buffer->AudioBytes % block_ != 0) {
            return XAUDIO2_E_INVALID_CALL;
        }
        UINT32 const frames = buffer->AudioBytes / block_;
        UINT32 const playEnd = buffer->PlayLength == 0 ? frames : buffer->PlayBegin + buffer->PlayLength;
        if (buffer->PlayBegin >= frames || playEnd > frames || playEnd <= buffer->PlayBegin) {
            return XAUDIO2_E_INVALID_CALL;
        }
        Queued q{};
        q.buffer = *buffer;
        q.pos = buffer->PlayBegin;
        q.playEnd = playEnd;
        if (buffer->LoopCount != 0) {
            UINT32 const loopEnd = buffer->LoopLength == 0 ? playEnd : buffer->LoopBegin + buffer->LoopLength;
            if (buffer->LoopCount > XAUDIO2_MAX_LOOP_COUNT && buffer->LoopCount != XAUDIO2_LOOP_INFINITE) {
                return XAUDIO2_E_INVALID_CALL;
            }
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
        while (count_ > keep) {
            Queued const& q = queue_[(head_ + count_ - 1) % XAUDIO2_MAX_QUEUED_BUFFERS];
            events_.push_back({Event::BufferEnd, q.buffer.pContext});
            --count_;
        }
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
        state->SamplesPlayed = (flags & XAUDIO2_VOICE_NOSAMPLESPLAYED) != 0 ? 0 : samplesPlayed_;
    }
    HRESULT SetFrequencyRatio(float ratio, UINT32) override
    {
        std::lock_guard lock(mixer_.StateMutex());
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
            passActive_ = started_;
            if (passActive_) {
                required = BytesRequired(outputFrames);
            }
        }
        if (passActive_ && callback_ != nullptr) {
            callback_->OnVoiceProcessingPassStart(required);
        }
    }
    void Mix(float* accumulator, int frames, int outputChannels, int outputRate) override;
    void EndPass() override
    {
        {
            std::lock_guard lock(mixer_.StateMutex());
            passEvents_.swap(events_);
            events_.clear();
        }
        if (callback_ != nullptr) {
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
        UINT32 loopsLeft;
        bool begun;
    };
    struct Event {
        enum Kind { BufferStart, BufferEnd, LoopEnd, StreamEnd } kind;
        void* context;
    };

    double Step(int outputRate) const
    {
        return static_cast<double>(ratio_) * format_.nSamplesPerSec / outputRate;
    }

    UINT64 QueuedFrames() const
    {
        UINT64 total = 0;
        for (UINT32 i = 0; i < count_; ++i) {
            Queued const& q = queue_[(head_ + i) % XAUDIO2_MAX_QUEUED_BUFFERS];
            if (q.loopsLeft == XAUDIO2_LOOP_INFINITE) {
                return ~UINT64{0} / 2;
            }
            total += q.end - q.pos;
            if (q.loopsLeft > 0) {
                total += static_cast<UINT64>(q.loopsLeft) * (q.loopEnd - q.loopBegin) + (q.playEnd - q.loopEnd);
            }
        }
        return total;
    }

    // The shortfall of queued data for the coming pass; 0 when enough is queued.
    UINT32 BytesRequired(int outputFrames) const
    {
        double const step = Step(mixer_.Rate());
        UINT64 needed = advance_ + static_cast<UINT64>(std::floor(fraction_ + (outputFrames - 1) * step));
        if (!haveFrame_ && advance_ == 0) {
            ++needed;
        }
        if (step != 1.0 || fraction_ != 0.0) {
            ++needed;  // the frame interpolated towards
        }
        UINT64 const queued = QueuedFrames();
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
                if (q.pos == q.end) {
                    EndOfRun(q);
                }
                return true;
            }
            EndOfRun(q);
        }
        return false;
    }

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

    template <SampleKind K>
    void MixKind(float* accumulator, int frames, int outputChannels, double step,
        float const (&gains)[MaxMixChannels][MaxMixChannels]);
    void MixAny(float* accumulator, int frames, int outputChannels, double step,
        float const (&gains)[MaxMixChannels][MaxMixChannels]);
    template <SampleKind K>
    int MixConvertedRun(float* out, int frames, int outputChannels, double step,
        float const (&gains)[MaxMixChannels][MaxMixChannels]);

    WAVEFORMATEX format_;
    SampleKind kind_;
    UINT32 block_;
    float maxRatio_;
    IXAudio2VoiceCallback* callback_;

    // Under the mixer's state mutex:
    bool started_ = false;
    float ratio_ = 1.0f;
    Queued queue_[XAUDIO2_MAX_QUEUED_BUFFERS]{};
    UINT32 head_ = 0;
    UINT32 count_ = 0;
    float frame_[MaxMixChannels]{};  // the present frame
    bool haveFrame_ = false;
    UINT32 advance_ = 0;             // frames to move on before the next output frame
    double fraction_ = 0.0;          // position between the present frame and the next
    UINT64 samplesPlayed_ = 0;
    std::vector<Event> events_;

    // Device thread only:
    bool passActive_ = false;
    std::vector<Event> passEvents_;
};

template <SampleKind K>
void SourceVoice::MixKind(float* accumulator, int frames, int outputChannels, double step,
    float const (&gains)[MaxMixChannels][MaxMixChannels])
{
    float next[MaxMixChannels];
    for (int i = 0; i < frames; ++i) {
        // At the voice's own rate, a run of whole frames of the buffer in play
        // goes straight to the mix.
        if (step == 1.0 && fraction_ == 0.0 && haveFrame_ && advance_ == 1 && count_ > 0) {
            Queued& q = queue_[head_];
            if (q.begun && q.pos < q.end) {
                int const n = static_cast<int>(std::min<UINT32>(static_cast<UINT32>(frames - i), q.end - q.pos));
                BYTE const* data = q.buffer.pAudioData + static_cast<size_t>(q.pos) * block_;
                float* out = accumulator + i * outputChannels;
                if (channels_ == 2 && outputChannels == 2) {
                    float const ll = gains[0][0], lr = gains[0][1], rl = gains[1][0], rr = gains[1][1];
                    constexpr int bytes = audio::SampleBytes<K>;
                    for (int j = 0; j < n; ++j) {
                        float const l = ReadSample<K>(data + j * 2 * bytes);
                        float const r = ReadSample<K>(data + j * 2 * bytes + bytes);
                        out[2 * j] += ll * l + lr * r;
                        out[2 * j + 1] += rl * l + rr * r;
                    }
                } else {
                    for (int j = 0; j < n; ++j) {
                        ReadFrame<K>(data + static_cast<size_t>(j) * block_, static_cast<int>(channels_), frame_);
                        for (int d = 0; d < outputChannels; ++d) {
                            float sum = 0.0f;
                            for (UINT32 s = 0; s < channels_; ++s) {
                                sum += gains[d][s] * frame_[s];
                            }
                            out[j * outputChannels + d] += sum;
                        }
                    }
                }
                ReadFrame<K>(data + static_cast<size_t>(n - 1) * block_, static_cast<int>(channels_), frame_);
                q.pos += static_cast<UINT32>(n);
                samplesPlayed_ += static_cast<UINT64>(n);
                if (q.pos == q.end) {
                    EndOfRun(q);
                }
                i += n - 1;
                continue;
            }
        }
        // Converted, while the frames interpolated between lie inside the run in
        // play: read straight from the buffer (no queue walk, no events).
        if (haveFrame_ && count_ > 0 && queue_[head_].begun) {
            int const done = MixConvertedRun<K>(accumulator + i * outputChannels, frames - i, outputChannels, step,
                gains);
            i += done;
            if (i == frames) {
                break;
            }
        }
        // Frames are taken only when they are about to sound, so a buffer ends
        // (and its callback comes) after its last frame was mixed, not before.
        bool fed = haveFrame_ && advance_ == 0;
        for (; advance_ > 0; --advance_) {
            fed = PopFrame<K>(frame_);
            if (!fed) {
                break;
            }
        }
        if (!fed && !haveFrame_ && advance_ == 0) {
            fed = PopFrame<K>(frame_);
        }
        if (!fed) {
            haveFrame_ = false;  // starved: silence until more is queued
            advance_ = 0;
            fraction_ = 0.0;
            return;
        }
        haveFrame_ = true;
        float const* source = frame_;
        if (fraction_ != 0.0 && PeekFrame<K>(next)) {
            float const t = static_cast<float>(fraction_);
            for (UINT32 s = 0; s < channels_; ++s) {
                next[s] = frame_[s] + (next[s] - frame_[s]) * t;
            }
            source = next;
        }
        float* out = accumulator + i * outputChannels;
        for (int d = 0; d < outputChannels; ++d) {
            float sum = 0.0f;
            for (UINT32 s = 0; s < channels_; ++s) {
                sum += gains[d][s] * source[s];
            }
            out[d] += sum;
        }
        fraction_ += step;
        double const whole = std::floor(fraction_);
        advance_ = static_cast<UINT32>(whole);
        fraction_ -= whole;
    }
}

// Output frames interpolated from the head buffer's run for as long as the
// present frame and the one after it both lie inside it; returns how many were
// mixed. The general path takes over at the run's end (loops, joins, events).
template <SampleKind K>
int SourceVoice::MixConvertedRun(float* out, int frames, int outputChannels, double step,
    float const (&gains)[MaxMixChannels][MaxMixChannels])
{
    Queued& q = queue_[head_];
    BYTE const* data = q.buffer.pAudioData;
    std::size_t const block = block_;
    int const channels = static_cast<int>(channels_);
    UINT32 pos = q.pos;
    UINT32 advance = advance_;
    double fraction = fraction_;
    UINT64 played = 0;
    float next[MaxMixChannels];
    int i = 0;
    bool const stereo = channels == 2 && outputChannels == 2;
    for (; i < frames; ++i) {
        UINT32 const nextIndex = pos + advance;
        if (nextIndex >= q.end) {
            break;
        }
        if (advance > 0) {
            ReadFrame<K>(data + (nextIndex - 1) * block, channels, frame_);
            played += advance;
            pos = nextIndex;
        }
        float const t = static_cast<float>(fraction);
        float* o = out + i * outputChannels;
        if (stereo) {
            BYTE const* n = data + nextIndex * block;
            float const l = frame_[0] + (ReadSample<K>(n) - frame_[0]) * t;
            float const r = frame_[1] + (ReadSample<K>(n + audio::SampleBytes<K>) - frame_[1]) * t;
            o[0] += gains[0][0] * l + gains[0][1] * r;
            o[1] += gains[1][0] * l + gains[1][1] * r;
        } else {
            ReadFrame<K>(data + nextIndex * block, channels, next);
            for (int c = 0; c < channels; ++c) {
                next[c] = frame_[c] + (next[c] - frame_[c]) * t;
            }
            for (int d = 0; d < outputChannels; ++d) {
                float sum = 0.0f;
                for (int c = 0; c < channels; ++c) {
                    sum += gains[d][c] * next[c];
                }
                o[d] += sum;
            }
        }
        fraction += step;
        advance = static_cast<UINT32>(fraction);  // the fraction is never negative
        fraction -= advance;
    }
    q.pos = pos;
    advance_ = advance;
    fraction_ = fraction;
    samplesPlayed_ += played;
    return i;
}

void SourceVoice::Mix(float* accumulator, int frames, int outputChannels, int outputRate)
{
    if (!passActive_ || !started_) {
        return;
    }
    double const step = Step(outputRate);
    float gains[MaxMixChannels][MaxMixChannels];
    // The mastering voice alone: straight into the mix through the matrix.
    if (!outputs_.Custom() && chain_.Empty()) {
        float const* matrix = outputs_.First().matrix;
        for (int d = 0; d < outputChannels; ++d) {
            for (UINT32 s = 0; s < channels_; ++s) {
                gains[d][s] = volume_ * channelVolumes_[s] * matrix[static_cast<UINT32>(d) * channels_ + s];
            }
        }
        MixAny(accumulator, frames, outputChannels, step, gains);
        return;
    }
    for (UINT32 d = 0; d < channels_; ++d) {
        for (UINT32 s = 0; s < channels_; ++s) {
            gains[d][s] = d == s ? volume_ * channelVolumes_[s] : 0.0f;
        }
    }
    std::fill_n(own_.begin(), static_cast<size_t>(frames) * channels_, 0.0f);
    MixAny(own_.data(), frames, static_cast<int>(channels_), step, gains);
    ChainAndRoute(frames, accumulator);
}

void SourceVoice::MixAny(float* accumulator, int frames, int outputChannels, double step,
    float const (&gains)[MaxMixChannels][MaxMixChannels])
{
    switch (kind_) {
    case SampleKind::U8: MixKind<SampleKind::U8>(accumulator, frames, outputChannels, step, gains); break;
    case SampleKind::S16: MixKind<SampleKind::S16>(accumulator, frames, outputChannels, step, gains); break;
    case SampleKind::S24: MixKind<SampleKind::S24>(accumulator, frames, outputChannels, step, gains); break;
    case SampleKind::S32: MixKind<SampleKind::S32>(accumulator, frames, outputChannels, step, gains); break;
    case SampleKind::F32: MixKind<SampleKind::F32>(accumulator, frames, outputChannels, step, gains); break;
    }
}

// ---------------------------------------------------------------- submix voice
class SubmixVoice final : public VoiceCommon<IXAudio2SubmixVoice>, public audio::MixerBus {
public:
    SubmixVoice(EngineCore& engine, audio::Mixer& mixer, UINT32 channels, UINT32 rate, UINT32 stage)
        : VoiceCommon(engine, mixer, channels, rate), stage_(stage)
    {
        self_ = this;
        ++audio::liveVoices;
    }
    ~SubmixVoice() { --audio::liveVoices; }
    HRESULT Begin(XAUDIO2_VOICE_SENDS const* sends, XAUDIO2_EFFECT_CHAIN const* effects);

    void DestroyVoice() override;

    UINT32 Stage() const override { return stage_; }
    void Clear(int frames) override { std::fill_n(own_.begin(), static_cast<size_t>(frames) * channels_, 0.0f); }
    void Process(float* accumulator, int frames, int) override
    {
        for (int i = 0; i < frames; ++i) {
            for (UINT32 c = 0; c < channels_; ++c) {
                own_[static_cast<size_t>(i) * channels_ + c] *= volume_ * channelVolumes_[c];
            }
        }
        ChainAndRoute(frames, accumulator);
    }
    // Where the voices sending to it add their frames during a pass.
    float* Input() { return own_.data(); }

private:
    UINT32 stage_;
};

// ---------------------------------------------------------------- mastering voice
class MasteringVoice final : public IXAudio2MasteringVoice {
public:
    MasteringVoice(EngineCore& engine, audio::Mixer& mixer) : engine_(engine), mixer_(mixer) { ++audio::liveVoices; }
    ~MasteringVoice() { --audio::liveVoices; }

    void GetVoiceDetails(XAUDIO2_VOICE_DETAILS* details) override
    {
        *details = {0, 0, static_cast<UINT32>(mixer_.Channels()), static_cast<UINT32>(mixer_.Rate())};
    }
    HRESULT SetVolume(float volume, UINT32) override
    {
        mixer_.SetMasterVolume(volume);
        return S_OK;
    }
    void GetVolume(float* volume) override { *volume = mixer_.MasterVolume(); }
    HRESULT SetChannelVolumes(UINT32, float const*, UINT32) override { return XAUDIO2_E_INVALID_CALL; }
    void GetChannelVolumes(UINT32 channels, float* volumes) override { std::fill(volumes, volumes + channels, 1.0f); }
    HRESULT SetOutputMatrix(IXAudio2Voice*, UINT32, UINT32, float const*, UINT32) override
    {
        return XAUDIO2_E_INVALID_CALL;
    }
    void GetOutputMatrix(IXAudio2Voice*, UINT32, UINT32, float*) override {}
    // The output has no effects, sends or filters.
    HRESULT EnableEffect(UINT32, UINT32) override { return XAUDIO2_E_INVALID_CALL; }
    HRESULT DisableEffect(UINT32, UINT32) override { return XAUDIO2_E_INVALID_CALL; }
    void GetEffectState(UINT32, BOOL*) override {}
    HRESULT SetEffectParameters(UINT32, void const*, UINT32, UINT32) override { return XAUDIO2_E_INVALID_CALL; }
    HRESULT GetEffectParameters(UINT32, void*, UINT32) override { return XAUDIO2_E_INVALID_CALL; }
    HRESULT SetOutputVoices(XAUDIO2_VOICE_SENDS const*) override { return XAUDIO2_E_INVALID_CALL; }
    HRESULT SetOutputFilterParameters(IXAudio2Voice*, XAUDIO2_FILTER_PARAMETERS const*, UINT32) override
    {
        return XAUDIO2_E_INVALID_CALL;
    }
    void GetOutputFilterParameters(IXAudio2Voice*, XAUDIO2_FILTER_PARAMETERS*) override {}
    void DestroyVoice() override;
    HRESULT GetChannelMask(DWORD* mask) override
    {
        int const channels = mixer_.Channels();
        *mask = channels == 1 ? SPEAKER_FRONT_CENTER
                              : channels == 2 ? SPEAKER_STEREO : static_cast<DWORD>((1u << channels) - 1u);
        return S_OK;
    }

private:
    EngineCore& engine_;
    audio::Mixer& mixer_;
};

// ---------------------------------------------------------------- engine
// What 2.8 and 2.7 share: one mixer, opened with the mastering voice.
class EngineCore {
public:
    EngineCore() { ++audio::liveEngines; }
    ~EngineCore()
    {
        // Voices the caller left behind go with the engine, the output first.
        device_.reset();
        for (SourceVoice* voice : std::vector<SourceVoice*>(voices_)) {
            voice->DestroyVoice();
        }
        for (SubmixVoice* voice : std::vector<SubmixVoice*>(submixes_)) {
            voice->DestroyVoice();
        }
        if (mastering_ != nullptr) {
            mastering_->DestroyVoice();
        }
        --audio::liveEngines;
    }

    HRESULT CreateSourceVoice(IXAudio2SourceVoice** voice, WAVEFORMATEX const* format, float maxRatio,
        IXAudio2VoiceCallback* callback, XAUDIO2_VOICE_SENDS const* sends, XAUDIO2_EFFECT_CHAIN const* effects)
    {
        if (voice == nullptr || format == nullptr) {
            return E_INVALIDARG;
        }
        *voice = nullptr;
        if (mixer_ == nullptr) {
            return XAUDIO2_E_INVALID_CALL;  // no mastering voice yet
        }
        SampleKind kind;
        if (!audio::KindOfFormat(*format, kind) || maxRatio < XAUDIO2_MIN_FREQ_RATIO || maxRatio > XAUDIO2_MAX_FREQ_RATIO) {
            return E_INVALIDARG;
        }
        return Keep(new (std::nothrow) SourceVoice(*this, *mixer_, *format, kind, maxRatio, callback), voices_, voice,
            sends, effects);
    }

    // Submix voices run at the output's rate: nothing converts rates between voices.
    HRESULT CreateSubmixVoice(IXAudio2SubmixVoice** voice, UINT32 channels, UINT32 rate, UINT32 stage,
        XAUDIO2_VOICE_SENDS const* sends, XAUDIO2_EFFECT_CHAIN const* effects)
    {
        if (voice == nullptr) {
            return E_INVALIDARG;
        }
        *voice = nullptr;
        if (mixer_ == nullptr) {
            return XAUDIO2_E_INVALID_CALL;
        }
        if (channels == 0 || channels > static_cast<UINT32>(MaxMixChannels) ||
            rate != static_cast<UINT32>(mixer_->Rate())) {
            return E_INVALIDARG;
        }
        return Keep(new (std::nothrow) SubmixVoice(*this, *mixer_, channels, rate, stage), submixes_, voice, sends,
            effects);
    }

    // A voice just made: begun with its sends and effects and kept, or gone again.
    template <typename Voice, typename Interface>
    static HRESULT Keep(Voice* made, std::vector<Voice*>& kept, Interface** voice, XAUDIO2_VOICE_SENDS const* sends,
        XAUDIO2_EFFECT_CHAIN const* effects)
    {
        if (made == nullptr) {
            return E_OUTOFMEMORY;
        }
        HRESULT const result = made->Begin(sends, effects);
        if (FAILED(result)) {
            delete made;
            return result;
        }
        kept.push_back(made);
        *voice = made;
        return S_OK;
    }

    Destination Master() const
    {
        return {mastering_, nullptr, mixer_ != nullptr ? static_cast<UINT32>(mixer_->Channels()) : 0};
    }
    bool Resolve(IXAudio2Voice* voice, Destination& to) const
    {
        if (voice == nullptr) {
            return false;
        }
        if (voice == mastering_) {
            to = Master();
            return true;
        }
        for (SubmixVoice* submix : submixes_) {
            if (voice == submix) {
                to = {submix, submix, submix->Channels()};
                return true;
            }
        }
        return false;
    }

    HRESULT CreateMasteringVoice(IXAudio2MasteringVoice** voice, UINT32 channels, UINT32 rate)
    {
        if (voice == nullptr) {
            return E_INVALIDARG;
        }
        *voice = nullptr;
        if (mastering_ != nullptr || !voices_.empty()) {
            return XAUDIO2_E_INVALID_CALL;
        }
        if (channels > static_cast<UINT32>(MaxMixChannels) ||
            (rate != 0 && (rate < XAUDIO2_MIN_SAMPLE_RATE || rate > XAUDIO2_MAX_SAMPLE_RATE))) {
            return E_INVALIDARG;
        }
        auto mixer = std::make_unique<audio::Mixer>(rate == 0 ? 44100 : static_cast<int>(rate),
            channels == 0 ? 2 : static_cast<int>(channels));
        mixer->SetRunning(running_);
        auto device = audio::OpenOutputDevice(*mixer);
        if (device == nullptr) {
            return XAUDIO2_E_DEVICE_INVALIDATED;
        }
        mixer_ = std::move(mixer);
        device_ = std::move(device);
        mastering_ = new MasteringVoice(*this, *mixer_);
        *voice = mastering_;
        return S_OK;
    }

    HRESULT StartEngine()
    {
        running_ = true;
        if (mixer_ != nullptr) {
            mixer_->SetRunning(true);
        }
        return S_OK;
    }
    void StopEngine()
    {
        running_ = false;
        if (mixer_ != nullptr) {
            mixer_->SetRunning(false);
        }
    }

    void Forget(SourceVoice* voice) { std::erase(voices_, voice); }
    // No voice sends to a submix voice that goes.
    void Forget(SubmixVoice* gone)
    {
        std::erase(submixes_, gone);
        std::lock_guard lock(mixer_->StateMutex());
        for (SourceVoice* voice : voices_) {
            voice->DropSendsTo(gone);
        }
        for (SubmixVoice* voice : submixes_) {
            voice->DropSendsTo(gone);
        }
    }
    void ForgetMastering()
    {
        // The output closes; source voices no longer play.
        device_.reset();
        mastering_ = nullptr;
    }

private:
    bool running_ = true;
    std::unique_ptr<audio::Mixer> mixer_;
    std::unique_ptr<audio::OutputDevice> device_;
    MasteringVoice* mastering_ = nullptr;
    std::vector<SourceVoice*> voices_;
    std::vector<SubmixVoice*> submixes_;
};

HRESULT Outputs::Set(XAUDIO2_VOICE_SENDS const* sends, UINT32 channels, EngineCore& engine, SubmixVoice const* self)
{
    if (sends == nullptr) {
        Default(channels, engine.Master());
        return S_OK;
    }
    if (sends->SendCount > 0 && sends->pSends == nullptr) {
        return E_INVALIDARG;
    }
    std::vector<Send> made;
    for (UINT32 i = 0; i < sends->SendCount; ++i) {
        XAUDIO2_SEND_DESCRIPTOR const& descriptor = sends->pSends[i];
        Destination to{};
        if (!engine.Resolve(descriptor.pOutputVoice, to) ||
            (self != nullptr && to.submix != nullptr && to.submix->Stage() <= self->Stage()) ||
            std::any_of(made.begin(), made.end(), [&](Send const& send) { return send.to.voice == to.voice; })) {
            return E_INVALIDARG;
        }
        made.push_back(Made(channels, to, (descriptor.Flags & XAUDIO2_SEND_USEFILTER) != 0));
    }
    sends_ = std::move(made);
    custom_ = true;
    return S_OK;
}

void Outputs::Route(float const* frames, int count, UINT32 channels, float* accumulator, std::vector<float>& scratch)
{
    std::size_t const samples = static_cast<std::size_t>(count) * channels;
    for (Send& send : sends_) {
        float const* source = frames;
        // Filtered on the sending voice's channels, before the matrix.
        if (send.filtered) {
            std::copy_n(frames, samples, scratch.begin());
            send.filter.Run(scratch.data(), count, static_cast<int>(channels));
            source = scratch.data();
        }
        float* out = send.to.submix != nullptr ? send.to.submix->Input() : accumulator;
        UINT32 const outChannels = send.to.channels;
        for (int i = 0; i < count; ++i) {
            float const* in = source + static_cast<std::size_t>(i) * channels;
            float* o = out + static_cast<std::size_t>(i) * outChannels;
            for (UINT32 d = 0; d < outChannels; ++d) {
                float sum = 0.0f;
                for (UINT32 s = 0; s < channels; ++s) {
                    sum += send.matrix[d * channels + s] * in[s];
                }
                o[d] += sum;
            }
        }
    }
}

template <typename Interface>
HRESULT VoiceCommon<Interface>::SetOutputVoices(XAUDIO2_VOICE_SENDS const* sends)
{
    std::lock_guard lock(mixer_.StateMutex());
    return outputs_.Set(sends, channels_, engine_, self_);
}

HRESULT SourceVoice::Begin(XAUDIO2_VOICE_SENDS const* sends, XAUDIO2_EFFECT_CHAIN const* effects)
{
    outputs_.Default(channels_, engine_.Master());
    HRESULT result = chain_.Make(effects, channels_, static_cast<UINT32>(mixer_.Rate()), mixer_.QuantumFrames());
    if (!FAILED(result)) {
        result = outputs_.Set(sends, channels_, engine_, nullptr);
    }
    if (!FAILED(result)) {
        mixer_.Add(this);
    }
    return result;
}

HRESULT SubmixVoice::Begin(XAUDIO2_VOICE_SENDS const* sends, XAUDIO2_EFFECT_CHAIN const* effects)
{
    outputs_.Default(channels_, engine_.Master());
    HRESULT result = chain_.Make(effects, channels_, rate_, mixer_.QuantumFrames());
    if (!FAILED(result)) {
        result = outputs_.Set(sends, channels_, engine_, this);
    }
    if (!FAILED(result)) {
        mixer_.AddBus(this);
    }
    return result;
}

void SubmixVoice::DestroyVoice()
{
    engine_.Forget(this);
    mixer_.RemoveBus(this);  // waits for a running pass
    delete this;
}

void SourceVoice::DestroyVoice()
{
    mixer_.Remove(this);
    engine_.Forget(this);
    delete this;
}

void MasteringVoice::DestroyVoice()
{
    engine_.ForgetMastering();
    delete this;
}

// What both engine interfaces share.
template <typename Interface>
class CountedEngine : public audio::Counted<Interface> {
protected:
    EngineCore core_;
};

class Engine28 final : public CountedEngine<IXAudio2> {
public:
    HRESULT CreateSourceVoice(IXAudio2SourceVoice** voice, WAVEFORMATEX const* format, UINT32, float maxRatio,
        IXAudio2VoiceCallback* callback, XAUDIO2_VOICE_SENDS const* sends, XAUDIO2_EFFECT_CHAIN const* effects) override
    {
        return core_.CreateSourceVoice(voice, format, maxRatio, callback, sends, effects);
    }
    HRESULT CreateSubmixVoice(IXAudio2SubmixVoice** voice, UINT32 channels, UINT32 rate, UINT32, UINT32 stage,
        XAUDIO2_VOICE_SENDS const* sends, XAUDIO2_EFFECT_CHAIN const* effects) override
    {
        return core_.CreateSubmixVoice(voice, channels, rate, stage, sends, effects);
    }
    HRESULT CreateMasteringVoice(IXAudio2MasteringVoice** voice, UINT32 channels, UINT32 rate, UINT32,
        char16_t const*, XAUDIO2_EFFECT_CHAIN const*, AUDIO_STREAM_CATEGORY) override
    {
        return core_.CreateMasteringVoice(voice, channels, rate);
    }
    HRESULT StartEngine() override { return core_.StartEngine(); }
    void StopEngine() override { core_.StopEngine(); }

private:
    IID const& OwnIid() const override { return IID_IXAudio2_8; }
};

class Engine27 final : public CountedEngine<IXAudio2_7> {
public:
    HRESULT GetDeviceCount(UINT32* count) override
    {
        if (!initialized_) {
            return XAUDIO2_E_INVALID_CALL;
        }
        *count = 1;
        return S_OK;
    }
    HRESULT GetDeviceDetails(UINT32 index, XAUDIO2_DEVICE_DETAILS* details) override
    {
        if (!initialized_ || index != 0 || details == nullptr) {
            return E_INVALIDARG;
        }
        *details = {};
        char const name[] = "Default output";
        for (size_t i = 0; i < sizeof name; ++i) {
            details->DisplayName[i] = static_cast<WCHAR>(name[i]);
        }
        details->OutputFormat = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
        details->ChannelMask = SPEAKER_STEREO;
        return S_OK;
    }
    HRESULT Initialize(UINT32, UINT32) override
    {
        if (initialized_) {
            return XAUDIO2_E_INVALID_CALL;
        }
        initialized_ = true;
        return S_OK;
    }
    HRESULT CreateSourceVoice(IXAudio2SourceVoice** voice, WAVEFORMATEX const* format, UINT32, float maxRatio,
        IXAudio2VoiceCallback* callback, XAUDIO2_VOICE_SENDS const* sends, XAUDIO2_EFFECT_CHAIN const* effects) override
    {
        return initialized_ ? core_.CreateSourceVoice(voice, format, maxRatio, callback, sends, effects)
                            : XAUDIO2_E_INVALID_CALL;
    }
    HRESULT CreateSubmixVoice(IXAudio2SubmixVoice** voice, UINT32 channels, UINT32 rate, UINT32, UINT32 stage,
        XAUDIO2_VOICE_SENDS const* sends, XAUDIO2_EFFECT_CHAIN const* effects) override
    {
        return initialized_ ? core_.CreateSubmixVoice(voice, channels, rate, stage, sends, effects)
                            : XAUDIO2_E_INVALID_CALL;
    }
    HRESULT CreateMasteringVoice(IXAudio2MasteringVoice** voice, UINT32 channels, UINT32 rate, UINT32,
        UINT32 deviceIndex, XAUDIO2_EFFECT_CHAIN const*) override
    {
        if (!initialized_) {
            return XAUDIO2_E_INVALID_CALL;
        }
        if (deviceIndex != 0) {
            return E_INVALIDARG;
        }
        return core_.CreateMasteringVoice(voice, channels, rate);
    }
    HRESULT StartEngine() override { return core_.StartEngine(); }
    void StopEngine() override { core_.StopEngine(); }

private:
    IID const& OwnIid() const override { return IID_IXAudio2_7; }
    bool initialized_ = false;
};

}  // namespace

HRESULT XAudio2Create(IXAudio2** object, UINT32, UINT32)
{
    if (object == nullptr) {
        return E_INVALIDARG;
    }
    *object = new (std::nothrow) Engine28;
    return *object != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT X3DAudioInitialize(UINT32 speakerChannelMask, float speedOfSound, X3DAUDIO_HANDLE instance)
{
    if (speakerChannelMask == 0 || speedOfSound < 1.0e-6f || instance == nullptr) {
        return E_INVALIDARG;
    }
    std::memset(instance, 0, X3DAUDIO_HANDLE_BYTES);
    std::memcpy(instance, &speakerChannelMask, 4);
    std::memcpy(instance + 4, &speedOfSound, 4);
    return S_OK;
}

void RegisterAudioModules()
{
    RegisterModule("XAudio2_8.dll", {{"XAudio2Create", AsProc(&XAudio2Create)},
                                        {"X3DAudioInitialize", AsProc(&X3DAudioInitialize)},
                                        {"X3DAudioCalculate", AsProc(&X3DAudioCalculate)}});
    RegisterModule("X3DAudio1_7.dll", {{"X3DAudioInitialize", AsProc(&X3DAudioInitialize)},
                                          {"X3DAudioCalculate", AsProc(&X3DAudioCalculate)}});
    RegisterComClass(CLSID_XAudio2_7, "XAudio2 2.7", &audio::CreateComObject<Engine27>);
    RegisterComClass(CLSID_XAudio2_6, "XAudio2 2.6", &audio::CreateComObject<Engine27>);
    audio::RegisterDirectSound();
    audio::RegisterAudioEffects();
}

}  // namespace platform
