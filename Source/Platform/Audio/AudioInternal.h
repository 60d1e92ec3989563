// The mixer behind every voice, and the output devices that pull it.
// Locks: the pass mutex is held by the device thread for a whole processing
// pass (voices wait on it before they go away); the state mutex guards the
// voices' queues and settings and is held only while mixing, never while a
// voice callback runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "Audio/Audio.h"
#include "Audio/AudioTestHooks.h"
#include "ComObject.h"

namespace platform::audio {

inline constexpr int MaxMixChannels = 8;

// ---------------------------------------------------------------- samples
// Sample layouts the mixer reads, for XAudio2 voices and DirectSound buffers alike.
enum class SampleKind { U8, S16, S24, S32, F32 };

inline bool KindOfFormat(WAVEFORMATEX const& format, SampleKind& kind)
{
    if (format.nChannels == 0 || format.nChannels > MaxMixChannels || format.nSamplesPerSec < XAUDIO2_MIN_SAMPLE_RATE ||
        format.nSamplesPerSec > XAUDIO2_MAX_SAMPLE_RATE ||
        format.nBlockAlign != format.nChannels * format.wBitsPerSample / 8) {
        return false;
    }
    if (format.wFormatTag == WAVE_FORMAT_PCM) {
        switch (format.wBitsPerSample) {
        case 8: kind = SampleKind::U8; return true;
        case 16: kind = SampleKind::S16; return true;
        case 24: kind = SampleKind::S24; return true;
        case 32: kind = SampleKind::S32; return true;
        default: return false;
        }
    }
    if (format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT && format.wBitsPerSample == 32) {
        kind = SampleKind::F32;
        return true;
    }
    return false;
}

template <SampleKind K>
inline constexpr int SampleBytes = K == SampleKind::U8 ? 1 : K == SampleKind::S16 ? 2 : K == SampleKind::S24 ? 3 : 4;

template <SampleKind K>
float ReadSample(BYTE const* p)
{
    if constexpr (K == SampleKind::U8) {
        return (static_cast<float>(p[0]) - 128.0f) * (1.0f / 128.0f);
    } else if constexpr (K == SampleKind::S16) {
        std::int16_t v;
        std::memcpy(&v, p, 2);
        return static_cast<float>(v) * (1.0f / 32768.0f);
    } else if constexpr (K == SampleKind::S24) {
        std::int32_t const v = static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) << 8 |
                                   static_cast<std::uint32_t>(p[1]) << 16 | static_cast<std::uint32_t>(p[2]) << 24) >>
                               8;
        return static_cast<float>(v) * (1.0f / 8388608.0f);
    } else if constexpr (K == SampleKind::S32) {
        std::int32_t v;
        std::memcpy(&v, p, 4);
        return static_cast<float>(static_cast<double>(v) * (1.0 / 2147483648.0));
    } else {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
}

template <SampleKind K>
void ReadFrame(BYTE const* p, int channels, float* out)
{
    for (int c = 0; c < channels; ++c) {
        out[c] = ReadSample<K>(p + c * SampleBytes<K>);
    }
}

// One input of the mixer (a source voice).
class MixerInput {
public:
    // Before the pass, without a mixer lock (the voice's callbacks run here).
    virtual void BeginPass(int outputFrames) = 0;
    // Adds `frames` frames into the interleaved accumulator; state mutex held.
    virtual void Mix(float* accumulator, int frames, int outputChannels, int outputRate) = 0;
    // After the pass, without a mixer lock (buffer-end callbacks run here).
    virtual void EndPass() = 0;

protected:
    ~MixerInput() = default;
};

// A submix voice: cleared before the inputs mix into it, then processed in the
// order of its stage (state mutex held throughout).
class MixerBus {
public:
    virtual UINT32 Stage() const = 0;
    virtual void Clear(int frames) = 0;
    virtual void Process(float* accumulator, int frames, int outputChannels) = 0;

protected:
    ~MixerBus() = default;
};

class Mixer {
public:
    Mixer(int rate, int channels);
    int Rate() const { return rate_; }
    int Channels() const { return channels_; }
    int QuantumFrames() const { return quantumFrames_; }

    void Add(MixerInput* input);
    // Waits for a running pass, so the input is never touched afterwards.
    void Remove(MixerInput* input);
    void AddBus(MixerBus* bus);
    void RemoveBus(MixerBus* bus);
    void SetRunning(bool running);
    void SetMasterVolume(float volume);
    float MasterVolume();

    // Device side: `frames` interleaved frames of the mix.
    void Render(float* output, int frames);

    std::mutex& StateMutex() { return stateMutex_; }

private:
    void RunPass();

    int rate_;
    int channels_;
    int quantumFrames_;
    std::mutex passMutex_;
    std::mutex stateMutex_;
    std::vector<MixerInput*> inputs_;
    std::vector<MixerBus*> buses_;         // by stage
    std::vector<MixerInput*> passInputs_;  // device thread only
    std::vector<float> quantum_;           // device thread only
    int quantumRead_ = 0;
    bool running_ = true;
    float masterVolume_ = 1.0f;
};

// Output with clipping, not wrapping.
void ConvertToInt16(float const* input, std::int16_t* output, int samples);

// An open output that pulls the mixer.
class OutputDevice {
public:
    virtual ~OutputDevice() = default;
};
// Opens the kind chosen by the tests (SDL2 by default) over `mixer`; null on failure.
std::unique_ptr<OutputDevice> OpenOutputDevice(Mixer& mixer);

inline IID const IID_IUnknownAudio = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The stand-in's COM objects answer for IUnknown and their own interface.
template <typename Interface>
class Counted : public ComObject<Interface> {
public:
    HRESULT QueryInterface(IID const& iid, void** object) override
    {
        return this->Answer(iid, object, {&IID_IUnknownAudio, &OwnIid()}, E_INVALIDARG);
    }

protected:
    virtual IID const& OwnIid() const = 0;
};

// The factory of a COM class: a new object asked for `iid`.
template <typename Object>
HRESULT CreateComObject(IID const& iid, void** object)
{
    if (object == nullptr) {
        return E_INVALIDARG;
    }
    auto* made = new (std::nothrow) Object;
    if (made == nullptr) {
        return E_OUTOFMEMORY;
    }
    HRESULT const result = made->QueryInterface(iid, object);
    made->Release();
    return result;
}

// "DSOUND.DLL" and the DirectSound class, registered with the rest of the stand-in.
void RegisterDirectSound();

// ---------------------------------------------------------------- effects and send filters
// An effect of a voice's chain as the mixer runs it: in place on interleaved
// frames, with as many channels out as in. Parameters are set and read with the
// state mutex held; a disabled effect passes its input through.
inline IID const IID_MixEffect = {0x7A3C51E0, 0x2B14, 0x4C6D, {0x9E, 0x01, 0x5F, 0x22, 0x8D, 0x4A, 0x31, 0x77}};

class MixEffect : public IUnknown {
public:
    // When the voice is made: false when the effect cannot run on that many channels.
    virtual bool Prepare(UINT32 channels, UINT32 rate, int quantumFrames) = 0;
    virtual HRESULT SetParameters(void const* parameters, UINT32 bytes) = 0;
    virtual HRESULT GetParameters(void* parameters, UINT32 bytes) = 0;
    virtual void Process(float* frames, int count, bool enabled) = 0;
};

// The low-pass (and band, high, notch) state-variable filter of a send:
//   low += f x band; high = x - low - q x band; band += f x high
// so the low-pass response is f^2 z^-1 / (1 + (f^2 + q f - 2) z^-1 + (1 - q f) z^-2),
// with f the parameters' Frequency and q their OneOverQ.
struct SendFilter {
    XAUDIO2_FILTER_PARAMETERS parameters{LowPassFilter, XAUDIO2_MAX_FILTER_FREQUENCY, 1.0f};
    float low[MaxMixChannels]{};
    float band[MaxMixChannels]{};

    static bool Valid(XAUDIO2_FILTER_PARAMETERS const& parameters);
    void Run(float* frames, int count, int channels);
};

// "CreateAudioReverb" in "XAudio2_8.dll" and the 2.7 reverb class.
void RegisterAudioEffects();

extern std::atomic<int> liveEngines;
extern std::atomic<int> liveVoices;
extern std::atomic<int> liveEffects;

}  // namespace platform::audio

namespace platform {

// Where devices open and how many openings fail, set by the test side, under
// deviceMutex (AudioDevice.cpp).
extern std::mutex deviceMutex;
extern AudioOutputKind outputKind;
extern int failOpenings;
// The newest open manual device's mixer, or null (caller holds deviceMutex).
audio::Mixer* ManualMixer();

}  // namespace platform
