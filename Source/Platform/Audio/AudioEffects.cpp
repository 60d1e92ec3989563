// The send filter and the reverb effect of XAudio2 voices.
//
// The reverb is a network of our own in the Schroeder manner, driven by the
// reverb parameters:
//   input     the channels' mean through the room filter: a one-pole low-pass at
//             RoomFilterFreq, the band above it scaled by RoomFilterHF, the whole
//             by RoomFilterMain;
//   early     five taps of a delay line, from ReflectionsDelay on and spread over
//             ReverbDelay, at ReflectionsGain and falling off faster the less
//             EarlyDiffusion there is;
//   late      from ReflectionsDelay + ReverbDelay on, four parallel feedback combs
//             per side (lengths scaled by RoomSize, the right side's a little
//             longer) whose loop gain makes them fall by 60 dB in DecayTime,
//             damped in the loop by HighEQGain below 8, then two all-passes of a
//             gain from LateDiffusion, at ReverbGain; DisableLateField drops it;
//   output    WetDryMix percent of it in place of the input: left and right to the
//             first two channels, their mean to a mono voice and to the rest.
// Density, the positions, RearDelay and the low band's settings are checked for
// range but do not change the sound.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "Audio/AudioInternal.h"

namespace platform {

CLSID const CLSID_AudioReverb = {0x6A93130E, 0x1D53, 0x41D1, {0xA9, 0xCF, 0xE7, 0x58, 0x80, 0x0B, 0xB1, 0x79}};

namespace audio {

std::atomic<int> liveEffects{0};

bool SendFilter::Valid(XAUDIO2_FILTER_PARAMETERS const& parameters)
{
    return parameters.Type <= NotchFilter && parameters.Frequency >= 0.0f &&
           parameters.Frequency <= XAUDIO2_MAX_FILTER_FREQUENCY && parameters.OneOverQ > 0.0f &&
           parameters.OneOverQ <= XAUDIO2_MAX_FILTER_ONEOVERQ;
}

void SendFilter::Run(float* frames, int count, int channels)
{
    float const f = parameters.Frequency;
    float const q = parameters.OneOverQ;
    for (int i = 0; i < count; ++i) {
        float* frame = frames + i * channels;
        for (int c = 0; c < channels; ++c) {
            low[c] += f * band[c];
            float const high = frame[c] - low[c] - q * band[c];
            band[c] += f * high;
            switch (parameters.Type) {
            case LowPassFilter: frame[c] = low[c]; break;
            case BandPassFilter: frame[c] = band[c]; break;
            case HighPassFilter: frame[c] = high; break;
            case NotchFilter: frame[c] = high + low[c]; break;
            }
        }
    }
}

}  // namespace audio

namespace {

float FromDecibels(float decibels) { return std::pow(10.0f, decibels / 20.0f); }

// Tiny values left in a decaying loop are made 0, so the tail ends in silence.
float Flushed(float value) { return std::fabs(value) < 1.0e-20f ? 0.0f : value; }

constexpr std::array<double, 4> CombMilliseconds = {29.7, 37.1, 41.1, 43.7};
constexpr std::array<double, 2> AllPassMilliseconds = {5.0, 1.7};
constexpr double RightSpreadMilliseconds = 0.52;
constexpr std::array<double, 5> TapPlaces = {0.0, 0.19, 0.41, 0.63, 0.87};

XAUDIO2FX_REVERB_PARAMETERS DefaultReverb()
{
    XAUDIO2FX_REVERB_PARAMETERS p{};
    p.WetDryMix = 100.0f;
    p.ReflectionsDelay = 5;
    p.ReverbDelay = 5;
    p.RearDelay = XAUDIO2FX_REVERB_DEFAULT_REAR_DELAY;
    p.PositionLeft = p.PositionRight = XAUDIO2FX_REVERB_DEFAULT_POSITION;
    p.PositionMatrixLeft = p.PositionMatrixRight = XAUDIO2FX_REVERB_DEFAULT_POSITION_MATRIX;
    p.EarlyDiffusion = p.LateDiffusion = 8;
    p.LowEQGain = 8;
    p.LowEQCutoff = XAUDIO2FX_REVERB_DEFAULT_LOW_EQ_CUTOFF;
    p.HighEQGain = 8;
    p.HighEQCutoff = 4;
    p.RoomFilterFreq = 5000.0f;
    p.DecayTime = 1.0f;
    p.Density = 100.0f;
    p.RoomSize = XAUDIO2FX_REVERB_DEFAULT_ROOM_SIZE;
    return p;
}

bool InRange(XAUDIO2FX_REVERB_PARAMETERS const& p)
{
    auto within = [](float v, float low, float high) { return v >= low && v <= high; };
    return within(p.WetDryMix, 0.0f, 100.0f) && p.ReflectionsDelay <= XAUDIO2FX_REVERB_MAX_REFLECTIONS_DELAY &&
           p.ReverbDelay <= XAUDIO2FX_REVERB_MAX_REVERB_DELAY && p.RearDelay <= 5 && p.PositionLeft <= 30 &&
           p.PositionRight <= 30 && p.PositionMatrixLeft <= 30 && p.PositionMatrixRight <= 30 &&
           p.EarlyDiffusion <= 15 && p.LateDiffusion <= 15 && p.LowEQGain <= 12 && p.LowEQCutoff <= 9 &&
           p.HighEQGain <= 8 && p.HighEQCutoff <= 14 && within(p.RoomFilterFreq, 20.0f, 20000.0f) &&
           within(p.RoomFilterMain, -100.0f, 0.0f) && within(p.RoomFilterHF, -100.0f, 0.0f) &&
           within(p.ReflectionsGain, -100.0f, 20.0f) && within(p.ReverbGain, -100.0f, 20.0f) &&
           p.DecayTime >= 0.1f && p.DecayTime <= 1.0e6f && within(p.Density, 0.0f, 100.0f) &&
           within(p.RoomSize, 1.0f, 100.0f) && (p.DisableLateField == 0 || p.DisableLateField == 1);
}

// A delay line of fixed room whose length may change between passes.
struct Loop {
    std::vector<float> data;
    int length = 1;
    int at = 0;
    float store = 0.0f;  // the comb's damping state

    void SetLength(int samples)
    {
        length = std::clamp(samples, 1, static_cast<int>(data.size()));
        at %= length;
    }
    float Comb(float input, float feedback, float damping)
    {
        float const output = data[static_cast<size_t>(at)];
        store = Flushed(output * (1.0f - damping) + store * damping);
        data[static_cast<size_t>(at)] = Flushed(input + store * feedback);
        at = at + 1 == length ? 0 : at + 1;
        return output;
    }
    float AllPass(float input, float gain)
    {
        float const delayed = data[static_cast<size_t>(at)];
        data[static_cast<size_t>(at)] = Flushed(input + delayed * gain);
        at = at + 1 == length ? 0 : at + 1;
        return delayed - input;
    }
};

class Reverb final : public audio::Counted<audio::MixEffect> {
public:
    explicit Reverb(bool lateFieldSwitch)
        : bytes_(lateFieldSwitch ? XAUDIO2FX_REVERB_PARAMETERS_SIZE : XAUDIO2FX_REVERB_PARAMETERS_SIZE_2_7),
          parameters_(DefaultReverb())
    {
        ++audio::liveEffects;
    }
    ~Reverb() override { --audio::liveEffects; }

    bool Prepare(UINT32 channels, UINT32 rate, int) override
    {
        if (channels == 0 || channels > static_cast<UINT32>(audio::MaxMixChannels) || rate_ != 0) {
            return false;  // one voice per reverb
        }
        channels_ = static_cast<int>(channels);
        rate_ = static_cast<double>(rate);
        auto samples = [&](double milliseconds) { return static_cast<int>(milliseconds * rate_ / 1000.0) + 1; };
        delay_.assign(static_cast<size_t>(samples(XAUDIO2FX_REVERB_MAX_REFLECTIONS_DELAY + XAUDIO2FX_REVERB_MAX_REVERB_DELAY + 1)), 0.0f);
        for (int side = 0; side < 2; ++side) {
            for (size_t c = 0; c < CombMilliseconds.size(); ++c) {
                combs_[side][c].data.assign(static_cast<size_t>(samples(CombMilliseconds[c] + RightSpreadMilliseconds)), 0.0f);
            }
            for (size_t a = 0; a < AllPassMilliseconds.size(); ++a) {
                allPasses_[side][a].data.assign(static_cast<size_t>(samples(AllPassMilliseconds[a] + RightSpreadMilliseconds)), 0.0f);
            }
        }
        Derive();
        return true;
    }

    HRESULT SetParameters(void const* parameters, UINT32 bytes) override
    {
        if (parameters == nullptr || bytes != bytes_) {
            return E_INVALIDARG;
        }
        XAUDIO2FX_REVERB_PARAMETERS p{};
        std::memcpy(&p, parameters, bytes);
        if (!InRange(p)) {
            return E_INVALIDARG;
        }
        parameters_ = p;
        if (rate_ != 0) {
            Derive();
        }
        return S_OK;
    }
    HRESULT GetParameters(void* parameters, UINT32 bytes) override
    {
        if (parameters == nullptr || bytes != bytes_) {
            return E_INVALIDARG;
        }
        std::memcpy(parameters, &parameters_, bytes);
        return S_OK;
    }

    void Process(float* frames, int count, bool enabled) override
    {
        if (!enabled || rate_ == 0) {
            return;
        }
        int const size = static_cast<int>(delay_.size());
        for (int i = 0; i < count; ++i) {
            float* frame = frames + i * channels_;
            float x = 0.0f;
            for (int c = 0; c < channels_; ++c) {
                x += frame[c];
            }
            x /= static_cast<float>(channels_);
            roomLow_ = Flushed(roomLow_ + roomPole_ * (x - roomLow_));
            delay_[static_cast<size_t>(write_)] = roomMain_ * (roomLow_ + roomHigh_ * (x - roomLow_));
            auto delayed = [&](int by) {
                int const at = write_ - by;  // delays are shorter than the line
                return delay_[static_cast<size_t>(at < 0 ? at + size : at)];
            };
            float early = 0.0f;
            for (size_t t = 0; t < TapPlaces.size(); ++t) {
                early += tapGains_[t] * delayed(tapDelays_[t]);
            }
            float wet[2] = {early, early};
            if (lateGain_ != 0.0f) {
                float const in = delayed(lateDelay_);
                for (int side = 0; side < 2; ++side) {
                    float sum = 0.0f;
                    for (size_t c = 0; c < CombMilliseconds.size(); ++c) {
                        sum += combs_[side][c].Comb(in, feedback_[c], damping_);
                    }
                    for (Loop& allPass : allPasses_[side]) {
                        sum = allPass.AllPass(sum, allPassGain_);
                    }
                    wet[side] += lateGain_ * sum;
                }
            }
            write_ = write_ + 1 == size ? 0 : write_ + 1;
            float const centre = 0.5f * (wet[0] + wet[1]);
            for (int c = 0; c < channels_; ++c) {
                float const w = channels_ == 1 ? centre : c < 2 ? wet[c] : centre;
                frame[c] = frame[c] * dry_ + w * mix_;
            }
        }
    }

private:
    IID const& OwnIid() const override { return audio::IID_MixEffect; }

    void Derive()
    {
        XAUDIO2FX_REVERB_PARAMETERS const& p = parameters_;
        mix_ = p.WetDryMix / 100.0f;
        dry_ = 1.0f - mix_;
        roomPole_ = static_cast<float>(1.0 - std::exp(-2.0 * 3.14159265358979323846 * p.RoomFilterFreq / rate_));
        roomMain_ = FromDecibels(p.RoomFilterMain);
        roomHigh_ = FromDecibels(p.RoomFilterHF);
        auto samples = [&](double milliseconds) { return static_cast<int>(milliseconds * rate_ / 1000.0); };
        double const spread = std::max(1.0, static_cast<double>(p.ReverbDelay));
        float const fall = 0.6f + 0.4f * static_cast<float>(p.EarlyDiffusion) / 15.0f;
        float gain = FromDecibels(p.ReflectionsGain);
        for (size_t t = 0; t < TapPlaces.size(); ++t) {
            tapDelays_[t] = samples(p.ReflectionsDelay + TapPlaces[t] * spread);
            tapGains_[t] = gain;
            gain *= fall;
        }
        lateDelay_ = samples(static_cast<double>(p.ReflectionsDelay) + p.ReverbDelay);
        lateGain_ = p.DisableLateField != 0 ? 0.0f : 0.25f * FromDecibels(p.ReverbGain);
        double const scale = 0.25 + 0.75 * p.RoomSize / 100.0;
        for (int side = 0; side < 2; ++side) {
            double const extra = side == 1 ? RightSpreadMilliseconds : 0.0;
            for (size_t c = 0; c < CombMilliseconds.size(); ++c) {
                combs_[side][c].SetLength(samples(CombMilliseconds[c] * scale + extra));
            }
            for (size_t a = 0; a < AllPassMilliseconds.size(); ++a) {
                allPasses_[side][a].SetLength(samples(AllPassMilliseconds[a] * scale + extra));
            }
        }
        // Each pass round a comb of L samples loses 60 dB x L / (DecayTime x rate).
        for (size_t c = 0; c < CombMilliseconds.size(); ++c) {
            double const length = combs_[0][c].length;
            feedback_[c] = static_cast<float>(std::pow(10.0, -3.0 * length / (p.DecayTime * rate_)));
        }
        damping_ = 0.4f * static_cast<float>(8 - p.HighEQGain) / 8.0f;
        allPassGain_ = 0.7f * static_cast<float>(p.LateDiffusion) / 15.0f;
    }

    UINT32 bytes_;
    XAUDIO2FX_REVERB_PARAMETERS parameters_;
    int channels_ = 0;
    double rate_ = 0.0;
    std::vector<float> delay_;
    int write_ = 0;
    Loop combs_[2][CombMilliseconds.size()];
    Loop allPasses_[2][AllPassMilliseconds.size()];
    float roomLow_ = 0.0f;
    // Derived from the parameters:
    float mix_ = 1.0f, dry_ = 0.0f;
    float roomPole_ = 1.0f, roomMain_ = 1.0f, roomHigh_ = 1.0f;
    int tapDelays_[TapPlaces.size()]{};
    float tapGains_[TapPlaces.size()]{};
    int lateDelay_ = 0;
    float lateGain_ = 0.0f;
    float feedback_[CombMilliseconds.size()]{};
    float damping_ = 0.0f;
    float allPassGain_ = 0.0f;
};

HRESULT CreateReverb27(IID const& iid, void** object)
{
    if (object == nullptr) {
        return E_INVALIDARG;
    }
    auto* made = new (std::nothrow) Reverb(false);
    if (made == nullptr) {
        return E_OUTOFMEMORY;
    }
    HRESULT const result = made->QueryInterface(iid, object);
    made->Release();
    return result;
}

}  // namespace

HRESULT CreateAudioReverb(IUnknown** effect)
{
    if (effect == nullptr) {
        return E_INVALIDARG;
    }
    *effect = new (std::nothrow) Reverb(true);
    return *effect != nullptr ? S_OK : E_OUTOFMEMORY;
}

namespace audio {

void RegisterAudioEffects()
{
    RegisterModule("XAudio2_8.dll", {{"CreateAudioReverb", AsProc(&CreateAudioReverb)}});
    RegisterComClass(CLSID_AudioReverb, "AudioReverb", &CreateReverb27);
}

}  // namespace audio

}  // namespace platform
