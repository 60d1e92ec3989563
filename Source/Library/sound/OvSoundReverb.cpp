// The reverb send of 3D sounds on XAudio2: the parameter sets made from the
// I3DL2 environments at start-up, and each 3D buffer's private submix voice
// running the reverb, enabled only while the buffer plays.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Modules/Modules.h"
#include "OvHandle.h"
#include "OvSound.h"

namespace ovkit {

using platform::XAUDIO2FX_REVERB_I3DL2_PARAMETERS;
using platform::XAUDIO2FX_REVERB_PARAMETERS;

// I3DL2 levels are hundredths of a decibel and the native ones are decibels, so a Room of -1000
// becomes -10.0. The rear delay, positions, room size and EQ cutoffs are not taken from the
// environment but from the library defaults. DisableLateField is left as the caller had it.
void ConvertI3DL2ReverbParamsA(XAUDIO2FX_REVERB_I3DL2_PARAMETERS const* i3dl2, XAUDIO2FX_REVERB_PARAMETERS* native)
{
    using namespace platform;
    XAUDIO2FX_REVERB_PARAMETERS& n = *native;
    n.WetDryMix = i3dl2->WetDryMix;
    n.RearDelay = XAUDIO2FX_REVERB_DEFAULT_REAR_DELAY;
    n.PositionLeft = n.PositionRight = XAUDIO2FX_REVERB_DEFAULT_POSITION;
    n.PositionMatrixLeft = n.PositionMatrixRight = XAUDIO2FX_REVERB_DEFAULT_POSITION_MATRIX;
    n.RoomSize = XAUDIO2FX_REVERB_DEFAULT_ROOM_SIZE;
    n.LowEQCutoff = XAUDIO2FX_REVERB_DEFAULT_LOW_EQ_CUTOFF;
    n.HighEQCutoff = XAUDIO2FX_REVERB_DEFAULT_HIGH_EQ_CUTOFF;
    n.RoomFilterMain = static_cast<float>(i3dl2->Room) / 100.0f;
    n.RoomFilterHF = static_cast<float>(i3dl2->RoomHF) / 100.0f;
    // The high band decays DecayHFRatio times as long as the low one: a shorter
    // high band lowers the high EQ; a longer one lengthens the decay and lowers
    // the low EQ instead. Steps of a quarter decade, eight at most (a ratio of
    // 0 or less counts as the least, rather than a logarithm of 0).
    double const ratio = std::max(static_cast<double>(i3dl2->DecayHFRatio), 1.0e-3);
    // A ratio of 2 gives -4 * 0.301 = -1.2, cut to -1: low gain 7, high gain 8, and twice the
    // decay time. A ratio of exactly 1 gives index 0, so both gains are 8 and the decay stays as
    // it was.
    if (ratio >= 1.0) {
        int const index = std::max(-8, static_cast<int>(-4.0 * std::log10(ratio)));
        n.LowEQGain = static_cast<BYTE>(index < 0 ? index + 8 : 8);
        n.HighEQGain = 8;
        n.DecayTime = i3dl2->DecayTime * static_cast<float>(ratio);
    } else {
        // A ratio of 0.5 gives 4 * -0.301 = -1.2, cut to -1, hence a high gain of 7. The least
        // ratio, 0.001, would give about -12; the clamp at -8 keeps index + 8 from falling below
        // 0, which a BYTE cannot hold.
        int const index = std::max(-8, static_cast<int>(4.0 * std::log10(ratio)));
        n.LowEQGain = 8;
        n.HighEQGain = static_cast<BYTE>(index < 0 ? index + 8 : 8);
        n.DecayTime = i3dl2->DecayTime;
    }
    // Seconds become whole milliseconds within the native ranges.
    float reflections = i3dl2->ReflectionsDelay * 1000.0f;
    // The maximum itself already counts as too long and becomes the maximum less one; 0.125 s lies
    // inside the range and gives 125.
    if (reflections >= static_cast<float>(XAUDIO2FX_REVERB_MAX_REFLECTIONS_DELAY)) {
        reflections = static_cast<float>(XAUDIO2FX_REVERB_MAX_REFLECTIONS_DELAY - 1);
    } else if (!(reflections > 1.0f)) {
        // The negated comparison also catches NaN, which would fail a plain "<= 1" test and reach
        // the integer cast below.
        reflections = 1.0f;
    }
    n.ReflectionsDelay = static_cast<UINT32>(reflections);
    float reverb = i3dl2->ReverbDelay * 1000.0f;
    if (reverb >= static_cast<float>(XAUDIO2FX_REVERB_MAX_REVERB_DELAY)) {
        reverb = static_cast<float>(XAUDIO2FX_REVERB_MAX_REVERB_DELAY - 1);
    } else if (!(reverb >= 0.0f)) {
        reverb = 0.0f;  // a negative delay (or NaN) would not fit the byte
    }
    // The value now lies between 0 and the maximum less one, so it fits. The cast drops fractions:
    // 0.0625 s is 62.5 ms and is stored as 62.
    n.ReverbDelay = static_cast<BYTE>(reverb);
    n.ReflectionsGain = static_cast<float>(i3dl2->Reflections) / 100.0f;
    n.ReverbGain = static_cast<float>(i3dl2->Reverb) / 100.0f;
    // A percentage becomes 0 to 15, cut to a whole step: 100 gives 15 and 50 gives 7. NaN fails
    // the comparison and counts as 0.
    float const diffusion = i3dl2->Diffusion >= 0.0f ? std::min(i3dl2->Diffusion, 100.0f) : 0.0f;
    n.EarlyDiffusion = static_cast<BYTE>(15.0f * diffusion / 100.0f);
    n.LateDiffusion = n.EarlyDiffusion;
    n.Density = i3dl2->Density;
    n.RoomFilterFreq = i3dl2->HFReference;
}

// The set for the newer interface is the same conversion plus the one field the other path does
// not write.
void ConvertI3DL2ReverbParamsB(XAUDIO2FX_REVERB_I3DL2_PARAMETERS const* i3dl2, XAUDIO2FX_REVERB_PARAMETERS* native)
{
    ConvertI3DL2ReverbParamsA(i3dl2, native);
    native->DisableLateField = 0;
}

// Has to run after SoundSystem.xaudio28 was decided, because that pointer picks the conversion,
// and before the first CreateReverbSend, which loads set 0 into its new voice.
void PrepareReverbParameterSets()
{
    using namespace platform;
    // The order is the meaning of the preset number: Set3DSoundReverbParam uses its argument as an
    // index into the sets built from this table, so moving an entry changes what callers hear.
    static XAUDIO2FX_REVERB_I3DL2_PARAMETERS const presets[SOUND_REVERB_PRESET_COUNT] = {
        XAUDIO2FX_I3DL2_PRESET_FOREST, XAUDIO2FX_I3DL2_PRESET_DEFAULT, XAUDIO2FX_I3DL2_PRESET_GENERIC,
        XAUDIO2FX_I3DL2_PRESET_PADDEDCELL, XAUDIO2FX_I3DL2_PRESET_ROOM, XAUDIO2FX_I3DL2_PRESET_BATHROOM,
        XAUDIO2FX_I3DL2_PRESET_LIVINGROOM, XAUDIO2FX_I3DL2_PRESET_STONEROOM, XAUDIO2FX_I3DL2_PRESET_AUDITORIUM,
        XAUDIO2FX_I3DL2_PRESET_CONCERTHALL, XAUDIO2FX_I3DL2_PRESET_CAVE, XAUDIO2FX_I3DL2_PRESET_ARENA,
        XAUDIO2FX_I3DL2_PRESET_HANGAR, XAUDIO2FX_I3DL2_PRESET_CARPETEDHALLWAY, XAUDIO2FX_I3DL2_PRESET_HALLWAY,
        XAUDIO2FX_I3DL2_PRESET_STONECORRIDOR, XAUDIO2FX_I3DL2_PRESET_ALLEY, XAUDIO2FX_I3DL2_PRESET_CITY,
        XAUDIO2FX_I3DL2_PRESET_MOUNTAINS, XAUDIO2FX_I3DL2_PRESET_QUARRY, XAUDIO2FX_I3DL2_PRESET_PLAIN,
        XAUDIO2FX_I3DL2_PRESET_PARKINGLOT, XAUDIO2FX_I3DL2_PRESET_SEWERPIPE, XAUDIO2FX_I3DL2_PRESET_UNDERWATER,
        XAUDIO2FX_I3DL2_PRESET_SMALLROOM, XAUDIO2FX_I3DL2_PRESET_MEDIUMROOM, XAUDIO2FX_I3DL2_PRESET_LARGEROOM,
        XAUDIO2FX_I3DL2_PRESET_MEDIUMHALL, XAUDIO2FX_I3DL2_PRESET_LARGEHALL, XAUDIO2FX_I3DL2_PRESET_PLATE};
    for (int i = 0; i < SOUND_REVERB_PRESET_COUNT; ++i) {
        XAUDIO2FX_REVERB_PARAMETERS& set = SoundSystem.reverbSets[i];
        // Gives the fields that the conversion does not write a defined value, since the sets are
        // later handed to the effect as raw bytes.
        std::memset(&set, 0, sizeof set);
        if (SoundSystem.xaudio28 != nullptr) {
            ConvertI3DL2ReverbParamsB(&presets[i], &set);
        } else {
            ConvertI3DL2ReverbParamsA(&presets[i], &set);
        }
    }
}

// The effect is given its parameters as a block of bytes and expects the size of its own version.
// Calls to SetEffectParameters for the reverb therefore take the size from here, not from sizeof.
platform::UINT32 ReverbParameterSetBytes()
{
    return SoundSystem.xaudio28 != nullptr ? platform::XAUDIO2FX_REVERB_PARAMETERS_SIZE
                                           : platform::XAUDIO2FX_REVERB_PARAMETERS_SIZE_2_7;
}

int CreateReverbSend(SOUND_BUFFER* buffer, WAVEFORMATEX const& format, platform::XAUDIO2_SEND_DESCRIPTOR (&sends)[2])
{
    using namespace platform;
    // Cleared before the first exit, so after a failure the buffer simply has no reverb and
    // ReleaseReverbSend finds nothing to do. The sends are written only on success.
    buffer->auxiliaryVoice = nullptr;
    buffer->auxiliaryEffect = nullptr;
    IUnknown* effect = nullptr;
    HRESULT result = E_FAIL;
    if (SoundSystem.xaudio28 != nullptr) {
        // Without the creation function, result keeps E_FAIL and the call ends with -1 below.
        if (SoundSystem.createReverb != nullptr) {
            result = reinterpret_cast<CreateAudioReverbFunction>(SoundSystem.createReverb)(&effect);
        }
    } else {
        void* object = nullptr;
        result = CoCreateInstance(CLSID_AudioReverb, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object);
        effect = static_cast<IUnknown*>(object);
    }
    if (FAILED(result) || effect == nullptr) {
        return -1;
    }
    XAUDIO2_EFFECT_DESCRIPTOR descriptor{effect, 1, format.nChannels};
    XAUDIO2_EFFECT_CHAIN const chain{1, &descriptor};
    IXAudio2SubmixVoice* submix = nullptr;
    // The submix voice becomes a destination beside the mastering voice, and XAudio2 wants all
    // destinations of one voice to take the same sample rate.
    auto const rate = static_cast<UINT32>(SoundSystem.outputSampleRate);
    result = SoundSystem.xaudio28 != nullptr
                 ? SoundSystem.xaudio28->CreateSubmixVoice(&submix, format.nChannels, rate, 0, 0, nullptr, &chain)
                 : SoundSystem.xaudio27->CreateSubmixVoice(&submix, format.nChannels, rate, 0, 0, nullptr, &chain);
    if (FAILED(result) || submix == nullptr) {
        // The reference from creation is still ours here, and no buffer field holds it yet, so it
        // has to be dropped before leaving.
        effect->Release();
        return -1;
    }
    submix->SetEffectParameters(0, &SoundSystem.reverbSets[0], ReverbParameterSetBytes());
    // The descriptor asked for an effect that starts enabled (its 1), so it is switched off here
    // until something enables it.
    submix->DisableEffect(0);
    buffer->auxiliaryVoice = submix;
    buffer->auxiliaryEffect = effect;
    // The dry path goes straight to the mastering voice, the second one through the reverb. Both
    // carry the filter flag because XAudio2 accepts output filter settings only on sends created
    // with it.
    sends[0] = {XAUDIO2_SEND_USEFILTER, SoundSystem.mastering};
    sends[1] = {XAUDIO2_SEND_USEFILTER, submix};
    return 0;
}

// The source voice that sends here must be gone or redirected first: XAudio2 does not destroy a
// voice that another one still sends to. Both fields are nulled, so a second call does nothing.
void ReleaseReverbSend(SOUND_BUFFER* buffer)
{
    if (buffer->auxiliaryVoice != nullptr) {
        buffer->auxiliaryVoice->DestroyVoice();
        buffer->auxiliaryVoice = nullptr;
    }
    // The voice held the effect too; ours goes with it.
    if (buffer->auxiliaryEffect != nullptr) {
        buffer->auxiliaryEffect->Release();
        buffer->auxiliaryEffect = nullptr;
    }
}

// Loads the preset into the copies that have a reverb voice, without enabling the effect. One copy
// that accepts it is enough for 0; a sound whose copies have no reverb gives -1.
int Set3DSoundReverbParam(int preset, RESOURCE_HANDLE handle)
{
    auto* record = GetRecordOf<SOUND_RECORD>(handle, HANDLE_TYPE_SOUND);
    if (record == nullptr || preset < 0 || preset >= SOUND_REVERB_PRESET_COUNT) {
        return -1;
    }
    int set = 0;
    for (int i = 0; i < record->copyCount; ++i) {
        SOUND_BUFFER& copy = record->copies[i];
        if (copy.valid != 0 && copy.auxiliaryVoice != nullptr &&
            copy.auxiliaryVoice->SetEffectParameters(0, &SoundSystem.reverbSets[preset], ReverbParameterSetBytes()) >=
                0) {
            ++set;
        }
    }
    return set > 0 ? 0 : -1;
}

}  // namespace ovkit
