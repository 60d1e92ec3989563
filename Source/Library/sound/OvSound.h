// Sound: the output chosen at start-up, sound buffers over XAudio2 source
// voices or DirectSound secondary buffers, sound handles and the music state,
// as the engine's life cycle and the sound operations see them.
#pragma once

#include <atomic>
#include <cstdint>

#include "Audio/Audio.h"
#include "OvHandle.h"
#include "OvSoundConvert.h"
#include "OvThread.h"

namespace ovkit {

// ---------------------------------------------------------------- sound buffers
// The PCM of an XAudio2 buffer, shared by its duplicates. One allocation holds
// the record and its 16-byte aligned areas; the widened area is the data
// played on two channels when the data is mono.
struct SOUND_WAVE_DATA {
    unsigned char* data;
    unsigned char* widened;
    std::int32_t size;
    std::int32_t references;
};

struct SOUND_BUFFER;

// Submits PCM from the audio thread as the voice asks for it.
class SOUNDBUFFER_CALLBACK final : public platform::IXAudio2VoiceCallback {
public:
    explicit SOUNDBUFFER_CALLBACK(SOUND_BUFFER* owner) : owner_(owner) {}
    void OnVoiceProcessingPassStart(platform::UINT32 bytesRequired) override;
    void OnVoiceProcessingPassEnd() override {}
    void OnStreamEnd() override {}
    void OnBufferStart(void*) override {}
    void OnBufferEnd(void* context) override;
    void OnLoopEnd(void*) override {}
    void OnVoiceError(void*, platform::HRESULT) override {}

private:
    SOUND_BUFFER* owner_;
};

struct SOUND_BUFFER {
    std::int32_t valid;
    // The platform buffer: a source voice on XAudio2, a secondary buffer on DirectSound.
    platform::IXAudio2SourceVoice* voice;
    platform::IDirectSoundBuffer* dsBuffer;
    // A 3D sound's reverb send on XAudio2: its submix voice and reverb effect.
    platform::IXAudio2SubmixVoice* auxiliaryVoice;
    platform::IUnknown* auxiliaryEffect;
    SOUNDBUFFER_CALLBACK* callback;
    SOUND_WAVE_DATA* wave;
    // Touched by the audio thread too.
    std::atomic<std::int32_t> playing;
    std::atomic<std::int32_t> playedPosition;     // samples
    std::atomic<std::int32_t> submittedPosition;  // samples
    std::atomic<std::int32_t> loop;
    std::int32_t pan;
    std::int32_t volume;
    std::int32_t frequency;  // Hz; -1 = the data's own rate
    std::int32_t length;     // samples
    WAVEFORMATEX format;     // of the data, also when the voice plays it widened
    std::int32_t voiceChannels;
};

int CreateSoundBufferFromFormat(SOUND_BUFFER* buffer, platform::DSBUFFERDESC const* description,
    SOUND_BUFFER* source, int is3D);
int ReleaseSoundBuffer(SOUND_BUFFER* buffer);
int PlaySoundBuffer(SOUND_BUFFER* buffer, int loop);
int StopSoundBuffer(SOUND_BUFFER* buffer);
int GetSoundBufferStatus(SOUND_BUFFER* buffer, std::uint32_t* status);
int LockSoundBuffer(SOUND_BUFFER* buffer, int offset, int bytes, void** first, std::uint32_t* firstSize,
    void** second, std::uint32_t* secondSize);
int UnlockSoundBuffer(SOUND_BUFFER* buffer, void* first, std::uint32_t firstSize, void* second,
    std::uint32_t secondSize);
int SetSoundBufferFrequency(SOUND_BUFFER* buffer, int hz);
int GetSoundBufferFrequency(SOUND_BUFFER* buffer, int* hz);
int SetSoundBufferPan(SOUND_BUFFER* buffer, int pan);
int GetSoundBufferPan(SOUND_BUFFER* buffer, int* pan);
int SetSoundBufferVolume(SOUND_BUFFER* buffer, int volume);
int GetSoundBufferVolume(SOUND_BUFFER* buffer, int* volume);
int GetSoundBufferPosition(SOUND_BUFFER* buffer, int* play, int* write);
int SetSoundBufferPosition(SOUND_BUFFER* buffer, int position);
SOUND_WAVE_DATA* CreateSoundWaveData(int size, int widened);
float DecibelToAmplitude(float decibels);

// ---------------------------------------------------------------- the sound system
struct SOUND_LOAD_PARAM {
    std::int32_t is3D;
    std::int32_t dataKind;  // 0 decode whole; 2 stream from a memory image; 3 stream from the file
    std::int32_t disabledConverters;
    std::int32_t outputBytesPerSample;
    std::int32_t oggVariant;
};

// ---------------------------------------------------------------- 3D sound
// What the DirectSound evaluation reads of a listener or an emitter.
struct SOUND_PLACE_3D {
    platform::X3DAUDIO_VECTOR position;
    platform::X3DAUDIO_VECTOR front;
    platform::X3DAUDIO_VECTOR velocity;
    float innerAngle;
    float outerAngle;
    float innerVolume;
    float outerVolume;
};

// The engine-wide listener: X3DAudio's record with its cone, and the copy the
// DirectSound evaluation reads.
struct SOUND_LISTENER {
    platform::X3DAUDIO_LISTENER x3d;
    platform::X3DAUDIO_CONE cone;
    SOUND_PLACE_3D place;
    platform::X3DAUDIO_VECTOR right;
};

inline constexpr int SOUND_EMITTER_CHANNEL_MAX = 8;

// A sound handle's emitter, used when the handle is a 3D sound.
struct SOUND_EMITTER {
    platform::X3DAUDIO_EMITTER x3d;
    platform::X3DAUDIO_CONE cone;
    float azimuths[SOUND_EMITTER_CHANNEL_MAX];
    SOUND_PLACE_3D place;
    float attenuationDistance;
    std::int32_t changed;  // to be evaluated again before it plays
};

void SetListenerDefaults(SOUND_LISTENER* listener);
void SetEmitterDefaults(SOUND_EMITTER* emitter);

// Reverb parameter sets: the I3DL2 environments in this order.
enum SOUND_REVERB_PRESET {
    SOUND_REVERB_FOREST, SOUND_REVERB_DEFAULT, SOUND_REVERB_GENERIC, SOUND_REVERB_PADDEDCELL, SOUND_REVERB_ROOM,
    SOUND_REVERB_BATHROOM, SOUND_REVERB_LIVINGROOM, SOUND_REVERB_STONEROOM, SOUND_REVERB_AUDITORIUM,
    SOUND_REVERB_CONCERTHALL, SOUND_REVERB_CAVE, SOUND_REVERB_ARENA, SOUND_REVERB_HANGAR,
    SOUND_REVERB_CARPETEDHALLWAY, SOUND_REVERB_HALLWAY, SOUND_REVERB_STONECORRIDOR, SOUND_REVERB_ALLEY,
    SOUND_REVERB_CITY, SOUND_REVERB_MOUNTAINS, SOUND_REVERB_QUARRY, SOUND_REVERB_PLAIN, SOUND_REVERB_PARKINGLOT,
    SOUND_REVERB_SEWERPIPE, SOUND_REVERB_UNDERWATER, SOUND_REVERB_SMALLROOM, SOUND_REVERB_MEDIUMROOM,
    SOUND_REVERB_LARGEROOM, SOUND_REVERB_MEDIUMHALL, SOUND_REVERB_LARGEHALL, SOUND_REVERB_PLATE,
    SOUND_REVERB_PRESET_COUNT
};

// The I3DL2-to-native rule: A fills the 2.7 record (all but DisableLateField),
// B the 2.8 record.
void ConvertI3DL2ReverbParamsA(platform::XAUDIO2FX_REVERB_I3DL2_PARAMETERS const* i3dl2,
    platform::XAUDIO2FX_REVERB_PARAMETERS* native);
void ConvertI3DL2ReverbParamsB(platform::XAUDIO2FX_REVERB_I3DL2_PARAMETERS const* i3dl2,
    platform::XAUDIO2FX_REVERB_PARAMETERS* native);
// Converts the sets for the running XAudio2 version.
void PrepareReverbParameterSets();
// The size of a parameter set on the running XAudio2 version.
platform::UINT32 ReverbParameterSetBytes();

struct SOUND_SYSTEM_STATE {
    std::int32_t initialised;
    platform::IXAudio2* xaudio28;
    platform::IXAudio2_7* xaudio27;
    std::int32_t directSoundFlag;
    std::int32_t musicMode;
    std::int32_t outputSampleRate;
    platform::HMODULE xaudio2Module;
    platform::FARPROC xaudio2Create;
    platform::FARPROC createVolumeMeter;
    platform::FARPROC createReverb;
    platform::FARPROC x3dInitialize;
    platform::FARPROC x3dCalculate;
    platform::HMODULE x3dModule;
    platform::IXAudio2MasteringVoice* mastering;
    std::uint32_t outputChannelMask;
    std::int32_t outputChannels;
    platform::X3DAUDIO_HANDLE x3dInstance;
    platform::IDirectSound* directSound;
    platform::IDirectSoundBuffer* primaryBuffer;
    platform::IDirectSoundBuffer* silentBuffer;  // keeps the DirectSound device running
    SOUND_LOAD_PARAM loadDefaults;
    HANDLE_LIST_NODE sound3DHead, sound3DTail;
    HANDLE_LIST_NODE streamHead, streamTail;
    HANDLE_LIST_NODE softPlayerHead, softPlayerTail;
    THREAD_RECORD worker;
    std::atomic<std::int32_t> workerStop;  // 0 run, 1 stop asked, 2 stopped
    SOUND_LISTENER listener;
    platform::XAUDIO2FX_REVERB_PARAMETERS reverbSets[SOUND_REVERB_PRESET_COUNT];
    // Music (MIDI is not played by this engine: no music is ever current).
    RESOURCE_HANDLE currentMusic;
    std::int32_t currentMusicIsSound;
};

extern SOUND_SYSTEM_STATE SoundSystem;

// The engine object of either XAudio2 version, for making voices.
platform::HRESULT CreateSourceVoiceOnOutput(platform::IXAudio2SourceVoice** voice, WAVEFORMATEX const* format,
    platform::IXAudio2VoiceCallback* callback, platform::XAUDIO2_VOICE_SENDS const* sends = nullptr);
// A 3D buffer's reverb submix voice with its effect (disabled, at set 0), and the
// two filtered sends of its source voice; 0, or -1 with nothing left made.
int CreateReverbSend(SOUND_BUFFER* buffer, WAVEFORMATEX const& format, platform::XAUDIO2_SEND_DESCRIPTOR (&sends)[2]);
void ReleaseReverbSend(SOUND_BUFFER* buffer);
int HasSoundOutput();
int UsesDirectSound();

int InitializeSoundSystem();
int TerminateSoundSystem();
int ProcessAllStreamSounds();
int RefillSoftSoundPlayers();
int UpdateMusicPlayState();
int SetSoundHandlesPaused(int paused);
int SetSoftSoundPlayersPaused(int paused);
int ProcessMciMusicNotify(unsigned long long wParam, long long lParam);

// ---------------------------------------------------------------- sound handles
inline constexpr int SOUND_COPY_MAX = 10;

// ---------------------------------------------------------------- stream sounds
inline constexpr int STREAM_SOURCE_MAX = 3;
inline constexpr int STREAM_LOOP_ENDLESS = 255;
inline constexpr int STREAM_PRIMED = -800;  // write position: primed, not yet filled

struct STREAM_SOUND_FILE {
    std::uint8_t loopCount;  // 0 once, n: n + 1 times, 255: endless from the loop start
    std::int32_t dataKind;   // 0 decoded whole, 2 decoded from a memory image, 3 from the stream
    void* image;
    std::int32_t imageSize;
    STREAM_SOURCE source;
    std::int32_t loopStart;  // samples
    std::int32_t endSample;
    SOUND_CONVERTER converter;
};

struct STREAM_SOUND_STATE {
    std::int32_t lastPlayType;
    RESOURCE_HANDLE link;
    std::int32_t linkedCount;
    RESOURCE_HANDLE currentPlayer;
    std::int32_t deletePending;
    RESOURCE_HANDLE ringUser;  // whose data the ring holds (-1 none): a linked ring changes hands
    std::int32_t ringSize;
    std::int32_t writePosition;
    std::int32_t validFrom;
    STREAM_SOUND_FILE sources[STREAM_SOURCE_MAX];
    std::uint8_t ownStream[STREAM_SOURCE_MAX];
    std::int32_t sourceCount;
    std::int32_t currentSource;
    std::int32_t passes;
    std::int32_t consumed;
    std::int32_t totalSamples;
    std::int32_t played;
    std::int32_t lastCursor;
    std::uint8_t filling;
    std::uint8_t ended;
    std::uint8_t switchPending;
    std::uint8_t reachedEnd;
    std::int32_t switchResume;
    std::int32_t endPosition;
    std::int32_t endCursor;
    std::int32_t switchPosition;
    HANDLE_LIST_NODE node;
};

struct SOUND_RECORD {
    HANDLE_HEADER header;
    HANDLE_LIST_NODE node3D;
    std::int32_t is3D;
    SOUND_EMITTER emitter;
    std::int32_t paused[SOUND_COPY_MAX];
    std::int32_t wasPlaying[SOUND_COPY_MAX];
    SOUND_BUFFER copies[SOUND_COPY_MAX];
    WAVEFORMATEX format;
    std::int32_t isStream;
    STREAM_SOUND_STATE stream;
    std::int32_t pcmSize;
    void* pcm;
    std::int32_t* references;
    std::int32_t copyCount;
    std::int32_t lastPlayed;
    std::int32_t volume;
    std::int32_t pan;
    std::int32_t frequency;
};

int InitSoundRecordCallback(HANDLE_HEADER* record);
int ReleaseSoundRecord(HANDLE_HEADER* record);
int InitSoundLoadParam(SOUND_LOAD_PARAM* param);
RESOURCE_HANDLE LoadSoundFileWithParam(SOUND_LOAD_PARAM const* param, char const* fileName, int copies,
    RESOURCE_HANDLE link, int async, int insideJob);
RESOURCE_HANDLE LoadSoundFileUseDefaults(char const* fileName, int copies, RESOURCE_HANDLE link);
int LoadSoundToHandleFromMemory(RESOURCE_HANDLE handle, SOUND_LOAD_PARAM const* param, void const* image, int size,
    int copies, RESOURCE_HANDLE link, int insideJob);
RESOURCE_HANDLE CreateSoundHandle(int is3D);
// Evaluates a 3D sound's emitter against the listener onto its first copy;
// without force only when the emitter changed. -1 for a bad handle.
int Update3DSoundHandle(RESOURCE_HANDLE handle, int force);
// Gives every copy of a 3D sound on XAudio2 reverb set `preset`
// (SOUND_REVERB_PRESET); -1 for a bad handle or set, or a sound without a reverb send.
int Set3DSoundReverbParam(int preset, RESOURCE_HANDLE handle);
int MillisecondsToSamples(int rate, int milliseconds);
int CreateSoundCopies(SOUND_RECORD* record, WAVEFORMATEX* format, int bytes, int copies);
int ReadWholeFileToMemory(char const* fileName, void** block, int* size);

int AddSreamSound(SOUND_LOAD_PARAM const* param, STREAM_SOURCE const* source, int loopCount, RESOURCE_HANDLE handle,
    int dataKind, int* taken, RESOURCE_HANDLE link, int insideJob);
int AddStreamSoundFromMemory(SOUND_LOAD_PARAM const* param, void const* image, int size, int loopCount,
    RESOURCE_HANDLE handle, int dataKind, RESOURCE_HANDLE link, int insideJob);
int AddStreamSoundFromFile(SOUND_LOAD_PARAM const* param, char const* fileName, int loopCount, RESOURCE_HANDLE handle,
    int dataKind, RESOURCE_HANDLE link, int insideJob);
int GetStreamSoundBuffer(RESOURCE_HANDLE handle, SOUND_RECORD* record, SOUND_BUFFER** buffer, int takeOver);
// The ring a stream sound's settings go to now: null while another handle plays it.
SOUND_BUFFER* StreamSettingsBuffer(RESOURCE_HANDLE handle, SOUND_RECORD* record);
int PrimeStreamSoundBuffer(RESOURCE_HANDLE handle, int insideJob);
int PlayStreamSoundHandle(RESOURCE_HANDLE handle, int playType, int restart);
// Told of every sound PlaySoundHandle starts, when set (the test side sets it).
extern void (*SoundStartedHook)(RESOURCE_HANDLE handle);
int StopStreamSound(RESOURCE_HANDLE handle);
int CheckStreamSoundPlaying(RESOURCE_HANDLE handle);
int SetStreamSoundPosition(int bytes, RESOURCE_HANDLE handle);
int GetStreamSoundPosition(RESOURCE_HANDLE handle);
int GetStreamSoundTime(RESOURCE_HANDLE handle);
int StreamSoundRefill(RESOURCE_HANDLE handle, int insideJob);
// 1: the record stays, as other handles still play through its ring.
int ReleaseStreamSound(RESOURCE_HANDLE handle, SOUND_RECORD* record);
int BuildWaveFileImage(void** image, int* size, WAVEFORMATEX const* format, int formatSize, void const* pcm,
    int pcmSize);
int SamplesToMilliseconds(int samples, int rate);

}  // namespace ovkit
