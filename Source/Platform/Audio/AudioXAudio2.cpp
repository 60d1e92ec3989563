// XAudio2 engines (2.8 and the COM-made 2.7/2.6) with their submix and
// mastering voices over the mixer; the source voice's mixing is in
// AudioSourceVoice.cpp.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "Audio/AudioVoices.h"
#include "StandIns.h"

namespace platform {

// Both class ids lead to the same class: RegisterAudioModules registers Engine27 for each, and its
// OwnIid gives the 2.7 interface id whichever of the two was asked for.
CLSID const CLSID_XAudio2_7 = {0x5A508685, 0xA254, 0x4FBA, {0x9B, 0x82, 0x9A, 0x24, 0xB0, 0x03, 0x06, 0xAF}};
CLSID const CLSID_XAudio2_6 = {0x3EDA9B49, 0x2085, 0x498B, {0x9B, 0xB2, 0x39, 0xA6, 0x77, 0x84, 0x72, 0xDE}};
IID const IID_IXAudio2_7 = {0x8BCF1F58, 0x9FE7, 0x4583, {0x8A, 0xC6, 0xE2, 0xAD, 0xC4, 0x65, 0xC8, 0xBB}};

namespace xaudio2 {

// ---------------------------------------------------------------- submix voice
class SubmixVoice final : public VoiceCommon<IXAudio2SubmixVoice>, public audio::MixerBus {
public:
    // The stage decides who may send to whom: Outputs::Set takes a submix target just when its
    // stage is higher than the sender's. A voice at stage 1 can feed one at stage 2 but not one at
    // stage 1 or 0, so sends between submix voices can't form a loop.
    SubmixVoice(EngineCore& engine, audio::Mixer& mixer, UINT32 channels, UINT32 rate, UINT32 stage)
        : VoiceCommon(engine, mixer, channels, rate), stage_(stage)
    {
        // SetOutputVoices passes self_ on to Outputs::Set, so the stage rule also holds for sends
        // changed after creation.
        self_ = this;
        ++audio::liveVoices;
    }
    ~SubmixVoice() { --audio::liveVoices; }
    HRESULT Begin(XAUDIO2_VOICE_SENDS const* sends, XAUDIO2_EFFECT_CHAIN const* effects);

    // Defined below EngineCore, whose complete type its call to Forget needs.
    void DestroyVoice() override;

    UINT32 Stage() const override { return stage_; }
    // The senders add to this buffer instead of overwriting it, so it has to be zeroed before they
    // run, or the last pass would sound again. Samples are interleaved: 3 frames of 2 channels
    // clear 6 floats.
    void Clear(int frames) override { std::fill_n(own_.begin(), static_cast<size_t>(frames) * channels_, 0.0f); }
    // By now the senders' frames are summed in own_. The gain is applied in place, ahead of the
    // effects and sends in ChainAndRoute. With volume 0.5 and a channel volume of 0.5, a sample of
    // 0.8 becomes 0.2.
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
    // Takes effect through the mixer at once; the operation set is ignored.
    HRESULT SetVolume(float volume, UINT32) override
    {
        mixer_.SetMasterVolume(volume);
        return S_OK;
    }
    void GetVolume(float* volume) override { *volume = mixer_.MasterVolume(); }
    HRESULT SetChannelVolumes(UINT32, float const*, UINT32) override { return XAUDIO2_E_INVALID_CALL; }
    // Per-channel volumes can't be set here, so unity is reported for as many channels as the
    // caller asks about, whatever the mixer's own count.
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
        // Mono needs its own case, since the general formula would give the lowest speaker bit,
        // front left, instead of the centre. Above two channels the lowest bits are set, one per
        // channel: 6 channels give (1 << 6) - 1 = 0x3F.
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
    // The caller first creates the mastering voice, which makes the mixer and opens the device;
    // source and submix voices are refused until a mixer exists. Voices are held as raw pointers
    // and delete themselves in DestroyVoice, which calls back into Forget or ForgetMastering so
    // that the engine keeps no dangling pointer.
    EngineCore() { ++audio::liveEngines; }
    ~EngineCore()
    {
        // Voices the caller left behind go with the engine, the output first.
        device_.reset();
        // Walks a copy, because DestroyVoice calls Forget, which erases from voices_ and would
        // invalidate the loop's iterators. The submix loop below does the same. mixer_ is still
        // alive here, as members are destroyed after this body, and the voices need it to take
        // themselves out.
        for (SourceVoice* voice : std::vector<SourceVoice*>(voices_)) {
            voice->DestroyVoice();
        }
        for (SubmixVoice* voice : std::vector<SubmixVoice*>(submixes_)) {
            voice->DestroyVoice();
        }
        // Not in either list, so it needs its own call. ForgetMastering resets device_ once more,
        // which does nothing on an empty pointer.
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
        // Fills in kind as well as checking the format, so kind may be read just after this test
        // has passed.
        if (!audio::KindOfFormat(*format, kind) || maxRatio < XAUDIO2_MIN_FREQ_RATIO || maxRatio > XAUDIO2_MAX_FREQ_RATIO) {
            return E_INVALIDARG;
        }
        // Keep handles the null that the nothrow new gives when memory runs out.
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
        // Zero channels is an error here, while CreateMasteringVoice takes it as a default. With
        // the output at 48000, a submix voice asked for at 44100 is refused.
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
        // The callers have already set *voice to null, so each failure path leaves the caller with
        // a null pointer.
        if (made == nullptr) {
            return E_OUTOFMEMORY;
        }
        HRESULT const result = made->Begin(sends, effects);
        if (FAILED(result)) {
            // A plain delete is enough: Begin adds the voice to the mixer as its last step, after
            // all that can fail, and the voice is not yet in the kept list.
            delete made;
            return result;
        }
        kept.push_back(made);
        *voice = made;
        return S_OK;
    }

    // The null submix tells Outputs::Route to add to the pass's accumulator. Before there is a
    // mixer the channel count is 0.
    Destination Master() const
    {
        return {mastering_, nullptr, mixer_ != nullptr ? static_cast<UINT32>(mixer_->Channels()) : 0};
    }
    // Finds the target by comparing addresses, without touching the object behind the pointer, so
    // a voice of another engine or one already destroyed is refused unless its address is in use
    // here. Source voices are not looked up, as they can't receive sends.
    bool Resolve(IXAudio2Voice* voice, Destination& to) const
    {
        // Needed before the next test: with no mastering voice, mastering_ is null too and a null
        // target would match it.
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
        // Source voices keep a reference to the mixer they were made with, and a new output
        // replaces mixer_, so they must be gone before the output can be opened again.
        if (mastering_ != nullptr || !voices_.empty()) {
            return XAUDIO2_E_INVALID_CALL;
        }
        if (channels > static_cast<UINT32>(MaxMixChannels) ||
            (rate != 0 && (rate < XAUDIO2_MIN_SAMPLE_RATE || rate > XAUDIO2_MAX_SAMPLE_RATE))) {
            return E_INVALIDARG;
        }
        // Zero stands for the default: rate 0 and channels 0 give 44100 Hz stereo.
        auto mixer = std::make_unique<audio::Mixer>(rate == 0 ? 44100 : static_cast<int>(rate),
            channels == 0 ? 2 : static_cast<int>(channels));
        // Carries over a StartEngine or StopEngine called before the mixer existed. It is done
        // before the device opens, so a stopped engine does not start out running.
        mixer->SetRunning(running_);
        auto device = audio::OpenOutputDevice(*mixer);
        // The mixer is still a local here, so a failed open drops it and leaves the engine as it
        // was; the caller may try again.
        if (device == nullptr) {
            return XAUDIO2_E_DEVICE_INVALIDATED;
        }
        // Moving the unique_ptr leaves the mixer at the same address, so the device opened on it
        // stays valid.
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
    // The flag is kept even without a mixer, for CreateMasteringVoice to apply later.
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
        // Out of the list first, so the loops below reach just the voices that stay, and Resolve
        // no longer accepts this one as a target.
        std::erase(submixes_, gone);
        // Sends are changed under the mixer's state mutex, as in SetOutputVoices. Otherwise a pass
        // could be walking a voice's sends while they are being dropped.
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
        // mixer_ stays, because voices that outlive the output still refer to it and need it when
        // they are destroyed.
        mastering_ = nullptr;
    }

private:
    // Engines start out running; the caller need not call StartEngine first.
    bool running_ = true;
    // Declared before device_, so it is destroyed after it: the device was opened on this mixer
    // and must not outlast it.
    std::unique_ptr<audio::Mixer> mixer_;
    std::unique_ptr<audio::OutputDevice> device_;
    MasteringVoice* mastering_ = nullptr;
    std::vector<SourceVoice*> voices_;
    std::vector<SubmixVoice*> submixes_;
};

// Null sends mean the default route to the mastering voice, while a list with a count of 0 is
// valid and leaves the voice with no output at all. The caller must hold the mixer's state mutex
// once the voice is in the mixer.
HRESULT Outputs::Set(XAUDIO2_VOICE_SENDS const* sends, UINT32 channels, EngineCore& engine, SubmixVoice const* self)
{
    if (sends == nullptr) {
        Default(channels, engine.Master());
        return S_OK;
    }
    if (sends->SendCount > 0 && sends->pSends == nullptr) {
        return E_INVALIDARG;
    }
    // Built aside and moved in at the end, so a bad descriptor halfway through leaves the present
    // sends untouched.
    std::vector<Send> made;
    for (UINT32 i = 0; i < sends->SendCount; ++i) {
        XAUDIO2_SEND_DESCRIPTOR const& descriptor = sends->pSends[i];
        Destination to{};
        // Resolve must come first, since it fills in the target that the other two tests read.
        // Refused are unknown voices, submix targets at the sender's stage or lower, and a target
        // listed twice. Source voices pass a null self and may send to submix voices of any stage.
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

// Adds the voice's frames to each target through that send's matrix. The scratch buffer must hold
// at least count * channels samples and must not overlap frames.
void Outputs::Route(float const* frames, int count, UINT32 channels, float* accumulator, std::vector<float>& scratch)
{
    std::size_t const samples = static_cast<std::size_t>(count) * channels;
    for (Send& send : sends_) {
        float const* source = frames;
        // Filtered on the sending voice's channels, before the matrix.
        if (send.filtered) {
            // Works on a copy, because the other sends still need the unfiltered frames.
            std::copy_n(frames, samples, scratch.begin());
            send.filter.Run(scratch.data(), count, static_cast<int>(channels));
            source = scratch.data();
        }
        // A submix target gets the frames in its input buffer and handles them in its own Process;
        // the mastering voice is fed through the accumulator.
        float* out = send.to.submix != nullptr ? send.to.submix->Input() : accumulator;
        UINT32 const outChannels = send.to.channels;
        for (int i = 0; i < count; ++i) {
            float const* in = source + static_cast<std::size_t>(i) * channels;
            float* o = out + static_cast<std::size_t>(i) * outChannels;
            for (UINT32 d = 0; d < outChannels; ++d) {
                float sum = 0.0f;
                for (UINT32 s = 0; s < channels; ++s) {
                    // One row per output channel, one column per source channel. For a stereo
                    // source the second output channel (d = 1) is matrix[2] * left + matrix[3] *
                    // right.
                    sum += send.matrix[d * channels + s] * in[s];
                }
                // Adds, since several voices and sends can share one target.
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
    // The effects are set up for the mixer's rate, not the rate of the source's format.
    HRESULT result = chain_.Make(effects, channels_, static_cast<UINT32>(mixer_.Rate()), mixer_.QuantumFrames());
    if (!FAILED(result)) {
        result = outputs_.Set(sends, channels_, engine_, nullptr);
    }
    // Last, so that the mixer's passes meet a voice whose effects and sends are complete.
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
        // Passes itself for the stage check, which a source voice's Begin leaves out. The rate
        // given to the effects above is rate_, which CreateSubmixVoice has already matched to the
        // mixer's.
        result = outputs_.Set(sends, channels_, engine_, this);
    }
    if (!FAILED(result)) {
        mixer_.AddBus(this);
    }
    return result;
}

void SubmixVoice::DestroyVoice()
{
    // Before RemoveBus, so that the other voices stop routing into this voice's buffer. Forget has
    // released the state mutex by the time RemoveBus is called.
    engine_.Forget(this);
    mixer_.RemoveBus(this);  // waits for a running pass
    delete this;
}

void SourceVoice::DestroyVoice()
{
    // No voice sends to a source voice, so there are no routes to drop, unlike for a submix voice:
    // it leaves the mixer, then the engine's list, and is then deleted.
    mixer_.Remove(this);
    engine_.Forget(this);
    delete this;
}

void MasteringVoice::DestroyVoice()
{
    // Closes the device before the voice goes.
    engine_.ForgetMastering();
    delete this;
}

}  // namespace xaudio2

namespace {

IID const IID_IXAudio2_8 = {0x60D8DAC8, 0x5AA1, 0x4E8E, {0xB5, 0x97, 0x2F, 0x5E, 0x28, 0x83, 0xD4, 0x84}};

using xaudio2::EngineCore;

// What both engine interfaces share.
template <typename Interface>
class CountedEngine : public audio::Counted<Interface> {
protected:
    // Held by value: destroying the engine object runs ~EngineCore, which destroys the voices
    // still left.
    EngineCore core_;
};

// Passes the calls on to the core and can be used as soon as it is made. The unnamed parameters
// are dropped, among them the mastering voice's device, effects and stream category.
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

// Adds two things to the core: the device queries of the older interface and an Initialize call
// that has to come before the queries and before voices are created.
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
        // sizeof counts the terminating zero, so 15 characters are copied and the name ends
        // properly. Each is widened singly, as DisplayName holds wide characters.
        for (size_t i = 0; i < sizeof name; ++i) {
            details->DisplayName[i] = static_cast<WCHAR>(name[i]);
        }
        // Fixed figures that match the defaults of CreateMasteringVoice, whatever rate an open
        // output runs at. They depend on each other: 2 channels of 16 bits make a 4-byte frame,
        // and 44100 * 4 = 176400 bytes per second.
        details->OutputFormat = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
        details->ChannelMask = SPEAKER_STEREO;
        return S_OK;
    }
    // Succeeds once per engine; both arguments are ignored.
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
        // GetDeviceCount reports one device, so 0 is the one valid index.
        if (deviceIndex != 0) {
            return E_INVALIDARG;
        }
        return core_.CreateMasteringVoice(voice, channels, rate);
    }
    // Needs no Initialize: without a mixer it just records the running state for later.
    HRESULT StartEngine() override { return core_.StartEngine(); }
    void StopEngine() override { core_.StopEngine(); }

private:
    IID const& OwnIid() const override { return IID_IXAudio2_7; }
    bool initialized_ = false;
};

}  // namespace

// On lack of memory the nothrow new also leaves *object null. The two other arguments are ignored.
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
    // The parameter is really a pointer, so sizeof would not give the handle's size; hence the
    // constant. Clearing it all leaves no stray bytes after the two values stored below.
    std::memset(instance, 0, X3DAUDIO_HANDLE_BYTES);
    // The speaker mask goes in bytes 0 to 3 and the speed of sound in bytes 4 to 7. memcpy is used
    // because the handle is a byte array with no promise of alignment.
    std::memcpy(instance, &speakerChannelMask, 4);
    std::memcpy(instance + 4, &speedOfSound, 4);
    return S_OK;
}

// The X3DAudio functions are registered under both module names, so programs that load either one
// reach the same code.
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
