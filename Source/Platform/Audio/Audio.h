// Sound output: XAudio2 (2.8 from "XAudio2_8.dll", 2.7 and 2.6 through COM),
// X3DAudio's start and DirectSound 8 (through COM, with "DSOUND.DLL" for the
// device list), over one mixer of our own that plays through SDL2's audio
// output. Only what the engine's sound output uses is offered.
#pragma once

#include <string>

#include "Modules/Modules.h"
#include "PlatformTypes.h"

namespace platform {

// ---------------------------------------------------------------- wave formats
inline constexpr WORD WAVE_FORMAT_PCM = 1;
inline constexpr WORD WAVE_FORMAT_IEEE_FLOAT = 3;
inline constexpr WORD WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

// A float sample narrowed to 16 bits where float wave data becomes integer PCM:
// scaled by 32768, truncated toward zero, clamped; NaN is silence.
inline std::int16_t FloatToPcm16(float value)
{
    float const scaled = value * 32768.0f;
    if (scaled >= 32767.0f) {
        return 32767;
    }
    if (scaled <= -32768.0f) {
        return -32768;
    }
    return scaled == scaled ? static_cast<std::int16_t>(scaled) : 0;
}

// The 18-byte record of the stored files and of every voice format.
#pragma pack(push, 1)
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);

// ---------------------------------------------------------------- DirectSound buffer descriptions
// The record the engine describes every sound buffer with, on either output.
inline constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x1;
inline constexpr DWORD DSBCAPS_STATIC = 0x2;
inline constexpr DWORD DSBCAPS_CTRLFREQUENCY = 0x20;
inline constexpr DWORD DSBCAPS_CTRLPAN = 0x40;
inline constexpr DWORD DSBCAPS_CTRLVOLUME = 0x80;
inline constexpr DWORD DSBCAPS_GETCURRENTPOSITION2 = 0x10000;
inline constexpr DWORD DSBCAPS_GLOBALFOCUS = 0x8000;

struct DSBUFFERDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    WAVEFORMATEX* lpwfxFormat;
    GUID guid3DAlgorithm;
};


// ---------------------------------------------------------------- DirectSound
// Buffers of a DirectSound object: one primary buffer (the output's format) and
// secondary buffers, each a ring of PCM with a play cursor that the mixer reads.
// Duplicates share their original's PCM and have cursors and controls of their own.
inline constexpr HRESULT DS_OK = 0;
inline constexpr HRESULT DSERR_INVALIDPARAM = E_INVALIDARG;
inline constexpr HRESULT DSERR_OUTOFMEMORY = E_OUTOFMEMORY;
inline constexpr HRESULT DSERR_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
inline constexpr HRESULT DSERR_INVALIDCALL = static_cast<HRESULT>(0x88780032u);
inline constexpr HRESULT DSERR_PRIOLEVELNEEDED = static_cast<HRESULT>(0x88780046u);
inline constexpr HRESULT DSERR_BADFORMAT = static_cast<HRESULT>(0x88780064u);
inline constexpr HRESULT DSERR_NODRIVER = static_cast<HRESULT>(0x88780078u);
inline constexpr HRESULT DSERR_ALREADYINITIALIZED = static_cast<HRESULT>(0x88780082u);
inline constexpr HRESULT DSERR_UNINITIALIZED = static_cast<HRESULT>(0x887800AAu);
inline constexpr HRESULT DSERR_CONTROLUNAVAIL = static_cast<HRESULT>(0x8878001Eu);

inline constexpr DWORD DSSCL_NORMAL = 1;
inline constexpr DWORD DSSCL_PRIORITY = 2;
inline constexpr DWORD DSBPLAY_LOOPING = 0x1;
inline constexpr DWORD DSBSTATUS_PLAYING = 0x1;
inline constexpr DWORD DSBSTATUS_LOOPING = 0x4;
inline constexpr DWORD DSBLOCK_FROMWRITECURSOR = 0x1;
inline constexpr DWORD DSBLOCK_ENTIREBUFFER = 0x2;
inline constexpr LONG DSBVOLUME_MIN = -10000;
inline constexpr LONG DSBVOLUME_MAX = 0;
inline constexpr LONG DSBPAN_LEFT = -10000;
inline constexpr LONG DSBPAN_RIGHT = 10000;
inline constexpr DWORD DSBFREQUENCY_ORIGINAL = 0;
inline constexpr DWORD DSBFREQUENCY_MIN = 100;
inline constexpr DWORD DSBFREQUENCY_MAX = 200000;
inline constexpr DWORD DSBSIZE_MIN = 4;
inline constexpr DWORD DSBSIZE_MAX = 0x0FFFFFFF;
// The description's size as the engine states it (the record of 32-bit builds).
inline constexpr DWORD DSBUFFERDESC_SIZE = 36;

// Capability flags of the device.
inline constexpr DWORD DSCAPS_PRIMARYMONO = 0x1;
inline constexpr DWORD DSCAPS_PRIMARYSTEREO = 0x2;
inline constexpr DWORD DSCAPS_PRIMARY8BIT = 0x4;
inline constexpr DWORD DSCAPS_PRIMARY16BIT = 0x8;
inline constexpr DWORD DSCAPS_SECONDARYMONO = 0x100;
inline constexpr DWORD DSCAPS_SECONDARYSTEREO = 0x200;
inline constexpr DWORD DSCAPS_SECONDARY8BIT = 0x400;
inline constexpr DWORD DSCAPS_SECONDARY16BIT = 0x800;

// What the device reports of itself; dwSize must be set by the caller.
struct DSCAPS {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwMinSecondarySampleRate;
    DWORD dwMaxSecondarySampleRate;
    DWORD dwTotalHwMemBytes;
    DWORD dwFreeHwMemBytes;
};

struct IDirectSoundBuffer : IUnknown {
    virtual HRESULT GetCurrentPosition(DWORD* play, DWORD* write) = 0;
    virtual HRESULT GetVolume(LONG* volume) = 0;
    virtual HRESULT GetPan(LONG* pan) = 0;
    virtual HRESULT GetFrequency(DWORD* frequency) = 0;
    virtual HRESULT GetStatus(DWORD* status) = 0;
    // The range may wrap: the second part then starts at the buffer's start.
    virtual HRESULT Lock(DWORD offset, DWORD bytes, void** first, DWORD* firstBytes, void** second,
        DWORD* secondBytes, DWORD flags) = 0;
    virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
    virtual HRESULT SetCurrentPosition(DWORD position) = 0;
    // Primary buffer only.
    virtual HRESULT SetFormat(WAVEFORMATEX const* format) = 0;
    virtual HRESULT SetVolume(LONG volume) = 0;
    virtual HRESULT SetPan(LONG pan) = 0;
    virtual HRESULT SetFrequency(DWORD frequency) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT Unlock(void* first, DWORD firstBytes, void* second, DWORD secondBytes) = 0;
};

struct IDirectSound : IUnknown {
    virtual HRESULT CreateSoundBuffer(DSBUFFERDESC const* description, IDirectSoundBuffer** buffer,
        IUnknown* outer) = 0;
    virtual HRESULT GetCaps(DSCAPS* caps) = 0;
    virtual HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** duplicate) = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;
    // null: the default output device.
    virtual HRESULT Initialize(GUID const* device) = 0;
};

extern CLSID const CLSID_DirectSound;
extern IID const IID_IDirectSound;

// "DSOUND.DLL" exports DirectSoundEnumerateA: the callback is called for each
// output device (first the primary driver, with a null GUID) until it answers 0.
using LPDSENUMCALLBACKA = BOOL (*)(GUID* guid, char const* description, char const* module, void* context);
using DirectSoundEnumerateAFunction = HRESULT (*)(LPDSENUMCALLBACKA callback, void* context);
HRESULT DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, void* context);

// ---------------------------------------------------------------- XAudio2
using UINT32 = std::uint32_t;
using UINT64 = std::uint64_t;

inline constexpr UINT32 XAUDIO2_DEFAULT_CHANNELS = 0;
inline constexpr UINT32 XAUDIO2_DEFAULT_SAMPLERATE = 0;
inline constexpr UINT32 XAUDIO2_DEFAULT_PROCESSOR = 0xFFFFFFFFu;  // as the engine passes -1
inline constexpr UINT32 XAUDIO2_COMMIT_NOW = 0;
inline constexpr UINT32 XAUDIO2_MAX_QUEUED_BUFFERS = 64;
inline constexpr UINT32 XAUDIO2_LOOP_INFINITE = 255;
inline constexpr UINT32 XAUDIO2_MAX_LOOP_COUNT = 254;
inline constexpr UINT32 XAUDIO2_END_OF_STREAM = 0x40;
inline constexpr UINT32 XAUDIO2_VOICE_NOSAMPLESPLAYED = 0x100;
inline constexpr float XAUDIO2_MIN_FREQ_RATIO = 1.0f / 1024.0f;
inline constexpr float XAUDIO2_MAX_FREQ_RATIO = 1024.0f;
inline constexpr float XAUDIO2_DEFAULT_FREQ_RATIO = 2.0f;
inline constexpr UINT32 XAUDIO2_MAX_CHANNELS = 64;
inline constexpr UINT32 XAUDIO2_MIN_SAMPLE_RATE = 1000;
inline constexpr UINT32 XAUDIO2_MAX_SAMPLE_RATE = 200000;
// The processing pass: 10 ms of output.
inline constexpr UINT32 XAUDIO2_QUANTUM_DENOMINATOR = 100;

inline constexpr HRESULT XAUDIO2_E_INVALID_CALL = static_cast<HRESULT>(0x88960001u);
inline constexpr HRESULT XAUDIO2_E_DEVICE_INVALIDATED = static_cast<HRESULT>(0x88960004u);

// Stream categories of the 2.8 mastering voice.
enum AUDIO_STREAM_CATEGORY : UINT32 {
    AudioCategory_Other = 0,
    AudioCategory_GameEffects = 6,
};

// Speaker positions of a channel mask.
inline constexpr DWORD SPEAKER_FRONT_LEFT = 0x1;
inline constexpr DWORD SPEAKER_FRONT_RIGHT = 0x2;
inline constexpr DWORD SPEAKER_FRONT_CENTER = 0x4;
inline constexpr DWORD SPEAKER_LOW_FREQUENCY = 0x8;
inline constexpr DWORD SPEAKER_STEREO = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;

struct XAUDIO2_BUFFER {
    UINT32 Flags;
    UINT32 AudioBytes;
    BYTE const* pAudioData;
    UINT32 PlayBegin;   // first sample played
    UINT32 PlayLength;  // 0: to the end
    UINT32 LoopBegin;
    UINT32 LoopLength;  // 0: to the end of the play range
    UINT32 LoopCount;   // 0: no loop; XAUDIO2_LOOP_INFINITE: endless
    void* pContext;
};

struct XAUDIO2_VOICE_STATE {
    void* pCurrentBufferContext;
    UINT32 BuffersQueued;
    UINT64 SamplesPlayed;
};

struct XAUDIO2_VOICE_DETAILS {
    UINT32 CreationFlags;
    UINT32 ActiveFlags;
    UINT32 InputChannels;
    UINT32 InputSampleRate;
};

struct IXAudio2Voice;

// Where a voice's output goes. Without sends a voice plays to the mastering voice.
inline constexpr UINT32 XAUDIO2_SEND_USEFILTER = 0x80;  // the send has a filter of its own

struct XAUDIO2_SEND_DESCRIPTOR {
    UINT32 Flags;
    IXAudio2Voice* pOutputVoice;
};

struct XAUDIO2_VOICE_SENDS {
    UINT32 SendCount;
    XAUDIO2_SEND_DESCRIPTOR* pSends;
};

// Effects run in a voice's chain in order, each enabled or bypassed.
struct XAUDIO2_EFFECT_DESCRIPTOR {
    IUnknown* pEffect;
    BOOL InitialState;  // enabled
    UINT32 OutputChannels;
};

struct XAUDIO2_EFFECT_CHAIN {
    UINT32 EffectCount;
    XAUDIO2_EFFECT_DESCRIPTOR* pEffectDescriptors;
};

// The state-variable filter of a send. Frequency is 2 x sin(pi x cutoff / rate),
// 1.0 at most (with 1/Q 1.0 that passes everything); 1/Q is 1.5 at most.
enum XAUDIO2_FILTER_TYPE : UINT32 { LowPassFilter, BandPassFilter, HighPassFilter, NotchFilter };
inline constexpr float XAUDIO2_MAX_FILTER_FREQUENCY = 1.0f;
inline constexpr float XAUDIO2_MAX_FILTER_ONEOVERQ = 1.5f;

struct XAUDIO2_FILTER_PARAMETERS {
    XAUDIO2_FILTER_TYPE Type;
    float Frequency;
    float OneOverQ;
};

// Called on the audio thread. The mixer holds none of its locks during a
// call, so a callback may submit, start and stop voices.
struct IXAudio2VoiceCallback {
    virtual void OnVoiceProcessingPassStart(UINT32 bytesRequired) = 0;
    virtual void OnVoiceProcessingPassEnd() = 0;
    virtual void OnStreamEnd() = 0;
    virtual void OnBufferStart(void* bufferContext) = 0;
    virtual void OnBufferEnd(void* bufferContext) = 0;
    virtual void OnLoopEnd(void* bufferContext) = 0;
    virtual void OnVoiceError(void* bufferContext, HRESULT error) = 0;

protected:
    ~IXAudio2VoiceCallback() = default;
};

struct IXAudio2Voice {
    virtual void GetVoiceDetails(XAUDIO2_VOICE_DETAILS* details) = 0;
    virtual HRESULT SetVolume(float volume, UINT32 operationSet = XAUDIO2_COMMIT_NOW) = 0;
    virtual void GetVolume(float* volume) = 0;
    virtual HRESULT SetChannelVolumes(UINT32 channels, float const* volumes, UINT32 operationSet = XAUDIO2_COMMIT_NOW) = 0;
    virtual void GetChannelVolumes(UINT32 channels, float* volumes) = 0;
    // The matrix is destination-major: level[destination * sourceChannels + source].
    virtual HRESULT SetOutputMatrix(IXAudio2Voice* destination, UINT32 sourceChannels, UINT32 destinationChannels,
        float const* levels, UINT32 operationSet = XAUDIO2_COMMIT_NOW) = 0;
    virtual void GetOutputMatrix(IXAudio2Voice* destination, UINT32 sourceChannels, UINT32 destinationChannels,
        float* levels) = 0;
    // The effect chain made with the voice; parameters take effect from the next pass.
    virtual HRESULT EnableEffect(UINT32 index, UINT32 operationSet = XAUDIO2_COMMIT_NOW) = 0;
    virtual HRESULT DisableEffect(UINT32 index, UINT32 operationSet = XAUDIO2_COMMIT_NOW) = 0;
    virtual void GetEffectState(UINT32 index, BOOL* enabled) = 0;
    virtual HRESULT SetEffectParameters(UINT32 index, void const* parameters, UINT32 bytes,
        UINT32 operationSet = XAUDIO2_COMMIT_NOW) = 0;
    virtual HRESULT GetEffectParameters(UINT32 index, void* parameters, UINT32 bytes) = 0;
    // Sends: replaced as a whole (null: the mastering voice alone); the filter of
    // one send, made with XAUDIO2_SEND_USEFILTER.
    virtual HRESULT SetOutputVoices(XAUDIO2_VOICE_SENDS const* sends) = 0;
    virtual HRESULT SetOutputFilterParameters(IXAudio2Voice* destination, XAUDIO2_FILTER_PARAMETERS const* parameters,
        UINT32 operationSet = XAUDIO2_COMMIT_NOW) = 0;
    virtual void GetOutputFilterParameters(IXAudio2Voice* destination, XAUDIO2_FILTER_PARAMETERS* parameters) = 0;
    // Waits for a running processing pass; never call it from a voice callback.
    virtual void DestroyVoice() = 0;

protected:
    ~IXAudio2Voice() = default;
};

// A voice that mixes what is sent to it, runs its effects and sends the result on.
struct IXAudio2SubmixVoice : IXAudio2Voice {
protected:
    ~IXAudio2SubmixVoice() = default;
};

struct IXAudio2SourceVoice : IXAudio2Voice {
    virtual HRESULT Start(UINT32 flags = 0, UINT32 operationSet = XAUDIO2_COMMIT_NOW) = 0;
    virtual HRESULT Stop(UINT32 flags = 0, UINT32 operationSet = XAUDIO2_COMMIT_NOW) = 0;
    virtual HRESULT SubmitSourceBuffer(XAUDIO2_BUFFER const* buffer, void const* bufferWma = nullptr) = 0;
    virtual HRESULT FlushSourceBuffers() = 0;
    virtual HRESULT Discontinuity() = 0;
    virtual HRESULT ExitLoop(UINT32 operationSet = XAUDIO2_COMMIT_NOW) = 0;
    virtual void GetState(XAUDIO2_VOICE_STATE* state, UINT32 flags = 0) = 0;
    virtual HRESULT SetFrequencyRatio(float ratio, UINT32 operationSet = XAUDIO2_COMMIT_NOW) = 0;
    virtual void GetFrequencyRatio(float* ratio) = 0;

protected:
    ~IXAudio2SourceVoice() = default;
};

struct IXAudio2MasteringVoice : IXAudio2Voice {
    virtual HRESULT GetChannelMask(DWORD* channelMask) = 0;

protected:
    ~IXAudio2MasteringVoice() = default;
};

// XAudio2 2.8, made by "XAudio2Create".
struct IXAudio2 : IUnknown {
    virtual HRESULT CreateSourceVoice(IXAudio2SourceVoice** voice, WAVEFORMATEX const* format, UINT32 flags = 0,
        float maxFrequencyRatio = XAUDIO2_DEFAULT_FREQ_RATIO, IXAudio2VoiceCallback* callback = nullptr,
        XAUDIO2_VOICE_SENDS const* sends = nullptr, XAUDIO2_EFFECT_CHAIN const* effects = nullptr) = 0;
    // Stages run in rising order; a submix voice sends only to a later stage.
    virtual HRESULT CreateSubmixVoice(IXAudio2SubmixVoice** voice, UINT32 inputChannels, UINT32 inputSampleRate,
        UINT32 flags = 0, UINT32 processingStage = 0, XAUDIO2_VOICE_SENDS const* sends = nullptr,
        XAUDIO2_EFFECT_CHAIN const* effects = nullptr) = 0;
    virtual HRESULT CreateMasteringVoice(IXAudio2MasteringVoice** voice,
        UINT32 inputChannels = XAUDIO2_DEFAULT_CHANNELS, UINT32 inputSampleRate = XAUDIO2_DEFAULT_SAMPLERATE,
        UINT32 flags = 0, char16_t const* deviceId = nullptr, XAUDIO2_EFFECT_CHAIN const* effects = nullptr,
        AUDIO_STREAM_CATEGORY category = AudioCategory_GameEffects) = 0;
    virtual HRESULT StartEngine() = 0;
    virtual void StopEngine() = 0;
};

// XAudio2 2.7 and 2.6, made through COM: the engine calls Initialize first and
// names the output device by its index.
struct XAUDIO2_DEVICE_DETAILS {
    WCHAR DeviceID[256];
    WCHAR DisplayName[256];
    UINT32 Role;
    WAVEFORMATEX OutputFormat;  // the device's mix format: channels, rate, bits
    DWORD ChannelMask;
};

struct IXAudio2_7 : IUnknown {
    virtual HRESULT GetDeviceCount(UINT32* count) = 0;
    virtual HRESULT GetDeviceDetails(UINT32 index, XAUDIO2_DEVICE_DETAILS* details) = 0;
    virtual HRESULT Initialize(UINT32 flags = 0, UINT32 processor = XAUDIO2_DEFAULT_PROCESSOR) = 0;
    virtual HRESULT CreateSourceVoice(IXAudio2SourceVoice** voice, WAVEFORMATEX const* format, UINT32 flags = 0,
        float maxFrequencyRatio = XAUDIO2_DEFAULT_FREQ_RATIO, IXAudio2VoiceCallback* callback = nullptr,
        XAUDIO2_VOICE_SENDS const* sends = nullptr, XAUDIO2_EFFECT_CHAIN const* effects = nullptr) = 0;
    virtual HRESULT CreateSubmixVoice(IXAudio2SubmixVoice** voice, UINT32 inputChannels, UINT32 inputSampleRate,
        UINT32 flags = 0, UINT32 processingStage = 0, XAUDIO2_VOICE_SENDS const* sends = nullptr,
        XAUDIO2_EFFECT_CHAIN const* effects = nullptr) = 0;
    virtual HRESULT CreateMasteringVoice(IXAudio2MasteringVoice** voice,
        UINT32 inputChannels = XAUDIO2_DEFAULT_CHANNELS, UINT32 inputSampleRate = XAUDIO2_DEFAULT_SAMPLERATE,
        UINT32 flags = 0, UINT32 deviceIndex = 0, XAUDIO2_EFFECT_CHAIN const* effects = nullptr) = 0;
    virtual HRESULT StartEngine() = 0;
    virtual void StopEngine() = 0;
};

// "XAudio2_8.dll" exports XAudio2Create.
using XAudio2CreateFunction = HRESULT (*)(IXAudio2** object, UINT32 flags, UINT32 processor);
HRESULT XAudio2Create(IXAudio2** object, UINT32 flags = 0, UINT32 processor = XAUDIO2_DEFAULT_PROCESSOR);

extern CLSID const CLSID_XAudio2_7;
extern CLSID const CLSID_XAudio2_6;
extern IID const IID_IXAudio2_7;

// ---------------------------------------------------------------- the reverb effect
// Made by "CreateAudioReverb" of "XAudio2_8.dll" (2.8 parameters) or as the COM
// class CLSID_AudioReverb (2.7 parameters, the same record without the last field).
#pragma pack(push, 1)
struct XAUDIO2FX_REVERB_PARAMETERS {
    float WetDryMix;          // percent of the output that is reverberated, 0..100
    UINT32 ReflectionsDelay;  // ms from the sound to the first reflections, 0..300
    BYTE ReverbDelay;         // ms from the first reflections to the late field, 0..85
    BYTE RearDelay;           // 0..5
    BYTE PositionLeft;        // 0..30
    BYTE PositionRight;
    BYTE PositionMatrixLeft;  // 0..30
    BYTE PositionMatrixRight;
    BYTE EarlyDiffusion;      // 0..15
    BYTE LateDiffusion;
    BYTE LowEQGain;           // 0..12
    BYTE LowEQCutoff;         // 0..9
    BYTE HighEQGain;          // 0..8
    BYTE HighEQCutoff;        // 0..14
    float RoomFilterFreq;     // Hz, 20..20000
    float RoomFilterMain;     // dB, -100..0
    float RoomFilterHF;       // dB above RoomFilterFreq, -100..0
    float ReflectionsGain;    // dB, -100..20
    float ReverbGain;         // dB, -100..20
    float DecayTime;          // s to fall by 60 dB, 0.1 and up
    float Density;            // percent, 0..100
    float RoomSize;           // feet, 1..100
    BOOL DisableLateField;    // 2.8
};
#pragma pack(pop)
inline constexpr UINT32 XAUDIO2FX_REVERB_PARAMETERS_SIZE = 56;
inline constexpr UINT32 XAUDIO2FX_REVERB_PARAMETERS_SIZE_2_7 = 52;
static_assert(sizeof(XAUDIO2FX_REVERB_PARAMETERS) == XAUDIO2FX_REVERB_PARAMETERS_SIZE);

inline constexpr BYTE XAUDIO2FX_REVERB_DEFAULT_REAR_DELAY = 5;
inline constexpr BYTE XAUDIO2FX_REVERB_DEFAULT_POSITION = 6;
inline constexpr BYTE XAUDIO2FX_REVERB_DEFAULT_POSITION_MATRIX = 27;
inline constexpr BYTE XAUDIO2FX_REVERB_DEFAULT_LOW_EQ_CUTOFF = 4;
inline constexpr BYTE XAUDIO2FX_REVERB_DEFAULT_HIGH_EQ_CUTOFF = 6;
inline constexpr float XAUDIO2FX_REVERB_DEFAULT_ROOM_SIZE = 100.0f;
inline constexpr UINT32 XAUDIO2FX_REVERB_MAX_REFLECTIONS_DELAY = 300;
inline constexpr BYTE XAUDIO2FX_REVERB_MAX_REVERB_DELAY = 85;

// A reverb described the I3DL2 way (levels in hundredths of a dB).
struct XAUDIO2FX_REVERB_I3DL2_PARAMETERS {
    float WetDryMix;
    std::int32_t Room;
    std::int32_t RoomHF;
    float RoomRolloffFactor;
    float DecayTime;
    float DecayHFRatio;
    std::int32_t Reflections;
    float ReflectionsDelay;  // s
    std::int32_t Reverb;
    float ReverbDelay;  // s
    float Diffusion;    // percent
    float Density;      // percent
    float HFReference;  // Hz
};

// The I3DL2 environment presets.
using I3DL2 = XAUDIO2FX_REVERB_I3DL2_PARAMETERS;
inline constexpr I3DL2 XAUDIO2FX_I3DL2_PRESET_DEFAULT = {100, -10000, 0, 0.0f, 1.00f, 0.50f, -10000, 0.020f, -10000, 0.040f, 100.0f, 100.0f, 5000.0f};
inline constexpr I3DL2 XAUDIO2FX_I3DL2_PRESET_GENERIC = {100, -1000, -100, 0.0f, 1.49f, 0.83f, -2602, 0.007f, 200, 0.011f, 100.0f, 100.0f, 5000.0f};
inline constexpr I3DL2 XAUDIO2FX_I3DL2_PRESET_PADDEDCELL = {100, -1000, -6000, 0.0f, 0.17f, 0.10f, -1204, 0.001f, 207, 0.002f, 100.0f, 100.0f, 5000.0f};
inline constexpr I3DL2 XAUDIO2FX_I3DL2_PRESET_ROOM = {100, -1000, -454, 0.0f, 0.40f, 0.83f, -1646, 0.002f, 53, 0.003f, 100.0f, 100.0f, 5000.0f};
inline constexpr I3DL2 XAUDIO2FX_I3DL2_PRESET_BATHROOM = {100, -1000, -1200, 0.0f, 1.49f, 0.54f, -370, 0.007f, 1030, 0.011f, 100.0f, 60.0f, 5000.0f};
inline constexpr I3DL2 XAUDIO2FX_I3DL2_PRESET_LIVINGROOM = {100, -1000, -6000, 0.0f, 0.50f, 0.10f, -1376, 0.003f, -1104, 0.004f, 100.0f, 100.0f, 5000.0f};
inline constexpr I3DL2 XAUDIO2FX_I3DL2_PRESET_STONEROOM = {100, -1000, -300, 0.0f, 2.31f, 0.64f, -711, 0.012f, 83, 0.017f, 100.0f, 100.0f, 5000.0f};
inline constexpr I3DL2 XAUDIO2FX_I3DL2_PRESET_AUDITORIUM = {100, -1000, -476, 0.0f, 4.32f, 0.59f, -789, 0.020f, -289, 0.030f, 100.0f, 100.0f, 5000.0f};
inline constexpr I3DL2 XAUDIO2FX_I3DL2_PRESET_CONCERTHALL = {100, -1000, -500, 0.0f, 3.92f, 0.70f, -1230, 0.020f, -2, 0.029f, 100.0f, 100.0f, 5000.0f};
inline constexpr I3DL2 XAUDIO2FX_I3DL2_PRESET_CAVE = {100, -1000, 0, 0.0f, 2.91f, 1.30f, -602, 0.015f, -302, 0.022f, 100.0f, 100.0f, 5000.0f};
inline constexpr I3DL2 XAUDIO2FX_I3DL2_PRESET_ARENA = {100, -1000, -698, 0.0f, 7.24f, 0.33f, -1166, 0.020f, 16, 0.030f, 100.0f, 100.0f, 5000.0f};
inline constexpr I3DL2 XAUDIO2FX_I3DL2_PRESET_HANGAR = {100, -1000, -1000, 0.0f, 10.05f, 0.23f, -602, 0.020f, 198, 0.030f, 100.0f, 100.0f, 5000.0f};
inline constexpr I3DL2 XAUDIO2FX_I3DL2_PRESET_CARPETEDHALLWAY = {100, -1000, -4000, 0.0f, 0.30f, 0.10f, -1831, 0.002f, -1630, 0.030f, 100.0f, 100.0f, 5000.0f};
inline constexpr I3DL2 XAUDIO2FX_I3DL2_PRESET_HALLWAY = {100, -1000, -300, 0.0f, 1.49f, 0.59f, -1219, 0.007f, 441, 0.011f, 100.0f, 100.0f, 5000.0f};
inline constexpr I3DL2 XAUDIO2FX_I3DL2_PRESET_STONECORRIDOR = {100, -1000, -237, 0.0f, 2.70f, 0.79f, -1214, 0.013f, 395, 0.020f, 100.0f, 100.0f, 5000.0f};
inline constexpr I3DL2 XAUDIO2FX_I3DL2_PRESET_ALLEY = {100, -1000, -270, 0.0f, 1.49f, 0.86f, -1204, 0.007f, -4, 0.011f, 100.0f, 100.0f, 5000.0f};
inline constexpr I3DL2 XAUDIO2FX_I3DL2_PRESET_FOREST = {100, -1000, -3300, 0.0f, 1.49f, 0.54f, -2560, 0.162f, -613, 0.088f, 79.0f, 100.0f, 5000.0f};
inline constexpr I3DL2 XAUDIO2FX_I3DL2_PRESET_CITY = {100, -1000, -800, 0.0f, 1.49f, 0.67f, -2273, 0.007f, -2217, 0.011f, 50.0f, 100.0f, 5000.0f};
inline constexpr I3DL2 XAUDIO2FX_I3DL2_PRESET_MOUNTAINS = {100, -1000, -2500, 0.0f, 1.49f, 0.21f, -2780, 0.300f, -2014, 0.100f, 27.0f, 100.0f, 5000.0f};
inline constexpr I3DL2 XAUDIO2FX_I3DL2_PRESET_QUARRY = {100, -1000, -1000, 0.0f, 1.49f, 0.83f, -10000, 0.061f, 500, 0.025f, 100.0f, 100.0f, 5000.0f};
inline constexpr I3DL2 XAUDIO2FX_I3DL2_PRESET_PLAIN = {100, -1000, -2000, 0.0f, 1.49f, 0.50f, -2466, 0.179f, -2514, 0.100f, 21.0f, 100.0f, 5000.0f};
inline constexpr I3DL2 XAUDIO2FX_I3DL2_PRESET_PARKINGLOT = {100, -1000, 0, 0.0f, 1.65f, 1.50f, -1363, 0.008f, -1153, 0.012f, 100.0f, 100.0f, 5000.0f};
inline constexpr I3DL2 XAUDIO2FX_I3DL2_PRESET_SEWERPIPE = {100, -1000, -1000, 0.0f, 2.81f, 0.14f, 429, 0.014f, 648, 0.021f, 80.0f, 60.0f, 5000.0f};
inline constexpr I3DL2 XAUDIO2FX_I3DL2_PRESET_UNDERWATER = {100, -1000, -4000, 0.0f, 1.49f, 0.10f, -449, 0.007f, 1700, 0.011f, 100.0f, 100.0f, 5000.0f};
inline constexpr I3DL2 XAUDIO2FX_I3DL2_PRESET_SMALLROOM = {100, -1000, -600, 0.0f, 1.10f, 0.83f, -400, 0.005f, 500, 0.010f, 100.0f, 100.0f, 5000.0f};
inline constexpr I3DL2 XAUDIO2FX_I3DL2_PRESET_MEDIUMROOM = {100, -1000, -600, 0.0f, 1.30f, 0.83f, -1000, 0.010f, -200, 0.020f, 100.0f, 100.0f, 5000.0f};
inline constexpr I3DL2 XAUDIO2FX_I3DL2_PRESET_LARGEROOM = {100, -1000, -600, 0.0f, 1.50f, 0.83f, -1600, 0.020f, -1000, 0.040f, 100.0f, 100.0f, 5000.0f};
inline constexpr I3DL2 XAUDIO2FX_I3DL2_PRESET_MEDIUMHALL = {100, -1000, -600, 0.0f, 1.80f, 0.70f, -1300, 0.015f, -800, 0.030f, 100.0f, 100.0f, 5000.0f};
inline constexpr I3DL2 XAUDIO2FX_I3DL2_PRESET_LARGEHALL = {100, -1000, -600, 0.0f, 1.80f, 0.70f, -2000, 0.030f, -1400, 0.060f, 100.0f, 100.0f, 5000.0f};
inline constexpr I3DL2 XAUDIO2FX_I3DL2_PRESET_PLATE = {100, -1000, -200, 0.0f, 1.30f, 0.90f, 0, 0.002f, 0, 0.010f, 100.0f, 75.0f, 5000.0f};

// The COM base interface, which the 2.7 reverb class is asked for.
extern IID const IID_IUnknown;
using CreateAudioReverbFunction = HRESULT (*)(IUnknown** effect);
HRESULT CreateAudioReverb(IUnknown** effect);
extern CLSID const CLSID_AudioReverb;

// ---------------------------------------------------------------- X3DAudio
// "X3DAudio1_7.dll" and "XAudio2_8.dll" export X3DAudioInitialize, which fills
// the 20-byte instance handle from the speaker mask and the speed of sound.
inline constexpr int X3DAUDIO_HANDLE_BYTES = 20;
using X3DAUDIO_HANDLE = BYTE[X3DAUDIO_HANDLE_BYTES];
inline constexpr float X3DAUDIO_SPEED_OF_SOUND = 343.5f;
using X3DAudioInitializeFunction = HRESULT (*)(UINT32 speakerChannelMask, float speedOfSound, X3DAUDIO_HANDLE instance);
HRESULT X3DAudioInitialize(UINT32 speakerChannelMask, float speedOfSound, X3DAUDIO_HANDLE instance);

// The records X3DAudio evaluates: a listener and an emitter with their cones and
// distance curves.
struct X3DAUDIO_VECTOR {
    float x;
    float y;
    float z;
};

struct X3DAUDIO_CONE {
    float InnerAngle;  // radians
    float OuterAngle;
    float InnerVolume;
    float OuterVolume;
    float InnerLPF;
    float OuterLPF;
    float InnerReverb;
    float OuterReverb;
};

struct X3DAUDIO_DISTANCE_CURVE_POINT {
    float Distance;  // normalised: 0 at the emitter, 1 at the curve distance scaler
    float DSPSetting;
};

struct X3DAUDIO_DISTANCE_CURVE {
    X3DAUDIO_DISTANCE_CURVE_POINT const* pPoints;
    UINT32 PointCount;
};

struct X3DAUDIO_LISTENER {
    X3DAUDIO_VECTOR OrientFront;
    X3DAUDIO_VECTOR OrientTop;
    X3DAUDIO_VECTOR Position;
    X3DAUDIO_VECTOR Velocity;
    X3DAUDIO_CONE* pCone;
};

struct X3DAUDIO_EMITTER {
    X3DAUDIO_CONE* pCone;
    X3DAUDIO_VECTOR OrientFront;
    X3DAUDIO_VECTOR OrientTop;
    X3DAUDIO_VECTOR Position;
    X3DAUDIO_VECTOR Velocity;
    float InnerRadius;
    float InnerRadiusAngle;
    UINT32 ChannelCount;
    float ChannelRadius;
    float* pChannelAzimuths;
    X3DAUDIO_DISTANCE_CURVE const* pVolumeCurve;
    X3DAUDIO_DISTANCE_CURVE const* pLFECurve;
    X3DAUDIO_DISTANCE_CURVE const* pLPFDirectCurve;
    X3DAUDIO_DISTANCE_CURVE const* pLPFReverbCurve;
    X3DAUDIO_DISTANCE_CURVE const* pReverbCurve;
    float CurveDistanceScaler;
    float DopplerScaler;
};

// What X3DAudioCalculate works out, chosen by these flags.
inline constexpr UINT32 X3DAUDIO_CALCULATE_MATRIX = 0x1;
inline constexpr UINT32 X3DAUDIO_CALCULATE_LPF_DIRECT = 0x4;
inline constexpr UINT32 X3DAUDIO_CALCULATE_LPF_REVERB = 0x8;
inline constexpr UINT32 X3DAUDIO_CALCULATE_REVERB = 0x10;
inline constexpr UINT32 X3DAUDIO_CALCULATE_DOPPLER = 0x20;
inline constexpr UINT32 X3DAUDIO_CALCULATE_REDIRECT_TO_LFE = 0x20000;

struct X3DAUDIO_DSP_SETTINGS {
    float* pMatrixCoefficients;  // SrcChannelCount x DstChannelCount, destination-major
    float* pDelayTimes;
    UINT32 SrcChannelCount;
    UINT32 DstChannelCount;
    float LPFDirectCoefficient;  // 1: no filtering
    float LPFReverbCoefficient;
    float ReverbLevel;
    float DopplerFactor;  // frequency ratio
    float EmitterToListenerAngle;
    float EmitterToListenerDistance;
    float EmitterVelocityComponent;
    float ListenerVelocityComponent;
};

// Output levels by the emitter's side (equal power between the front left and
// right speakers, towards the centre inside the inner radius), distance curves
// on the distance over CurveDistanceScaler, the listener's cone by the angle
// between its front and the emitter, the emitter's cone by the angle between
// its front and the listener, and the Doppler ratio from the speeds along the
// line between them. An emitter on the listener is heard straight ahead.
using X3DAudioCalculateFunction = void (*)(X3DAUDIO_HANDLE const instance, X3DAUDIO_LISTENER const* listener,
                                           X3DAUDIO_EMITTER const* emitter, UINT32 flags,
                                           X3DAUDIO_DSP_SETTINGS* settings);
void X3DAudioCalculate(X3DAUDIO_HANDLE const instance, X3DAUDIO_LISTENER const* listener,
                       X3DAUDIO_EMITTER const* emitter, UINT32 flags, X3DAUDIO_DSP_SETTINGS* settings);

// Why the last opening of the sound output failed (SDL's words, for the user);
// empty when it opened or none was tried. The test side's devices leave it as it is.
std::string GetAudioFailure();

}  // namespace platform
