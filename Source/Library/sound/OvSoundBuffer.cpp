// Sound buffers over XAudio2 source voices, where the PCM is held once per sound
// and submitted piece by piece from the audio thread as the voice asks for it,
// or over DirectSound secondary buffers, which hold their PCM themselves.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "OvMemory.h"
#include "OvSound.h"

namespace ovkit {
namespace {

using platform::HRESULT;

// In hundredths of a decibel, so -100 dB, an amplitude of 0.00001.
inline constexpr int VolumeSilent = -10000;

// Rounds up to a multiple of 16: 0x1001 becomes 0x1010, while 0x1010 stays as it is.
std::uintptr_t AlignUp(std::uintptr_t value) { return (value + 15) & ~std::uintptr_t{15}; }

// Turns the stored volume and pan into one gain per voice channel. XAudio2 has a single set of
// channel volumes, so either setter has to recompute both. It uses the voice, so it is for the
// XAudio2 path only.
int ApplyVolumeAndPan(SOUND_BUFFER* buffer)
{
    float const v = DecibelToAmplitude(static_cast<float>(buffer->volume) / 100.0f);
    float left = v;
    float right = v;
    // Pan only ever lowers the opposite side. With volume -602 and pan -602, left is about 0.5 and
    // right about 0.25.
    if (buffer->pan < 0) {
        right = v * DecibelToAmplitude(static_cast<float>(buffer->pan) / 100.0f);
    } else if (buffer->pan > 0) {
        left = v * DecibelToAmplitude(static_cast<float>(-buffer->pan) / 100.0f);
    }
    // Voices of more than two channels: the pan covers the front pair only.
    float gains[8];
    int const channels = std::min(buffer->voiceChannels, 8);
    for (int c = 0; c < channels; ++c) {
        gains[c] = c == 0 ? left : c == 1 ? right : v;
    }
    // A mono voice has no sides, so it takes the plain volume and not the left gain a positive pan
    // would have lowered.
    if (channels == 1) {
        gains[0] = v;
    }
    return buffer->voice->SetChannelVolumes(static_cast<platform::UINT32>(channels), gains) >= 0 ? 0 : -1;
}

void DropWaveData(SOUND_WAVE_DATA* wave)
{
    // The structure, the PCM and the widened copy share one allocation, so freeing the structure
    // with the last reference frees them all.
    if (wave != nullptr && --wave->references == 0) {
        OV_FREE(wave);
    }
}

// The format, positions and settings a new buffer starts with; a duplicate takes
// its settings from its source.
void InitialSettings(SOUND_BUFFER* buffer, WAVEFORMATEX const& format, int voiceChannels, SOUND_BUFFER const* source,
    int length)
{
    buffer->format = format;
    // This can differ from format.nChannels: mono data outside 3D plays on a two-channel voice.
    buffer->voiceChannels = voiceChannels;
    // The audio thread reads and writes these as well, which is why they go through store and
    // load.
    buffer->playing.store(0);
    buffer->playedPosition.store(0);
    buffer->submittedPosition.store(0);
    buffer->loop.store(0);
    // Counted in sample frames, not bytes.
    buffer->length = source != nullptr ? source->length : length;
    buffer->pan = source != nullptr ? source->pan : 0;
    buffer->volume = source != nullptr ? source->volume : 0;
    // -1 stands for the rate of the format itself.
    buffer->frequency = source != nullptr ? source->frequency : -1;
}

// A secondary buffer from the description; a duplicate shares its source's PCM
// (the platform duplicates it, so the copies of a sound exist here too).
int CreateDirectSoundBuffer(SOUND_BUFFER* buffer, platform::DSBUFFERDESC const* description, SOUND_BUFFER* source,
    WAVEFORMATEX const& format)
{
    platform::IDirectSoundBuffer* made = nullptr;
    // A duplicate comes without a description, so that is touched only when there is no source.
    HRESULT const result = source != nullptr
                               ? SoundSystem.directSound->DuplicateSoundBuffer(source->dsBuffer, &made)
                               : SoundSystem.directSound->CreateSoundBuffer(description, &made, nullptr);
    if (platform::FAILED(result) || made == nullptr) {
        return -1;
    }
    buffer->dsBuffer = made;
    // 176400 bytes of 16-bit stereo (4 bytes a frame) give a length of 44100. The 0 for a
    // duplicate is never used, because InitialSettings takes the source's length.
    InitialSettings(buffer, format, format.nChannels, source,
        source != nullptr ? 0 : static_cast<int>(description->dwBufferBytes / format.nBlockAlign));
    buffer->valid = 1;
    return 0;
}

}  // namespace

// 0 dB gives 1, -6.02 dB about 0.5 and -20 dB 0.1.
float DecibelToAmplitude(float decibels) { return std::pow(10.0f, decibels / 20.0f); }

// Allocates the structure, the PCM and, when asked for, a stereo copy twice its size as one zeroed
// block. The caller holds the first reference.
SOUND_WAVE_DATA* CreateSoundWaveData(int size, int widened)
{
    // The block can need three times the size, so the limit keeps the sum below within an int,
    // with 64 bytes left for the structure and the padding.
    if (size <= 0 || size > (0x7FFFFFFF - 64) / 3) {
        return nullptr;
    }
    // Each 16 is slack for moving the part that follows up to a 16-byte boundary.
    int const total = static_cast<int>(sizeof(SOUND_WAVE_DATA)) + 16 + size + 16 + (widened != 0 ? size * 2 : 0);
    auto* block = static_cast<unsigned char*>(OV_CALLOC(total));
    if (block == nullptr) {
        return nullptr;
    }
    auto* wave = reinterpret_cast<SOUND_WAVE_DATA*>(block);
    std::uintptr_t const data = AlignUp(reinterpret_cast<std::uintptr_t>(block) + sizeof(SOUND_WAVE_DATA));
    wave->data = reinterpret_cast<unsigned char*>(data);
    wave->widened = widened != 0 ? reinterpret_cast<unsigned char*>(AlignUp(data + static_cast<unsigned>(size)))
                                 : nullptr;
    wave->size = size;
    wave->references = 1;
    return wave;
}

// ---------------------------------------------------------------- submission from the audio thread
void SOUNDBUFFER_CALLBACK::OnVoiceProcessingPassStart(platform::UINT32 bytesRequired)
{
    // XAudio2 calls this on its own thread before it processes the voice, so it must stay short
    // and must not wait. Positions and flags are exchanged with the other threads through atomics.
    SOUND_BUFFER* buffer = owner_;
    // The size of one sample on the voice, not in the sound's format: 16-bit mono widened to
    // stereo has 4 bytes here against an nBlockAlign of 2.
    int const bytesPerSample = buffer->format.wBitsPerSample * buffer->voiceChannels / 8;
    unsigned char const* source = buffer->wave->widened != nullptr ? buffer->wave->widened : buffer->wave->data;
    // A piece is at most a sixtieth of a second, 735 samples at 44100 Hz. Small pieces keep the
    // reported position fine enough, since it moves when a piece ends.
    int const piece = std::max(1, static_cast<int>(buffer->format.nSamplesPerSec / 60));
    int p = buffer->submittedPosition.load();
    platform::UINT32 submitted = 0;
    while (submitted < bytesRequired) {
        if (p >= buffer->length) {
            if (buffer->loop.load() == 0) {
                // The last pieces still queued are played before the buffer stops.
                platform::XAUDIO2_VOICE_STATE state{};
                // Only the queue length is wanted, and the flag spares XAudio2 from working out
                // the samples played.
                buffer->voice->GetState(&state, platform::XAUDIO2_VOICE_NOSAMPLESPLAYED);
                if (state.BuffersQueued == 0) {
                    buffer->voice->Stop(0, 0);
                    buffer->playing.store(0);
                }
                break;
            }
            // A looping sound goes on from its start within the same pass, so no gap is heard.
            p = 0;
        }
        // Never an empty piece: each turn moves on by at least one sample.
        int const shortfall = static_cast<int>((bytesRequired - submitted + static_cast<unsigned>(bytesPerSample) - 1) /
                                               static_cast<unsigned>(bytesPerSample));
        // If 1000 bytes are missing at 4 bytes a sample, the shortfall is 250 samples, and 250 are
        // submitted unless the sound ends sooner.
        int const n = std::max(1, std::min({piece, buffer->length - p, shortfall}));
        platform::XAUDIO2_BUFFER piece_{};
        piece_.AudioBytes = static_cast<platform::UINT32>(n * bytesPerSample);
        // XAudio2 does not copy the samples, so the PCM has to outlive every queued piece.
        // ReleaseSoundBuffer therefore destroys the voice before it lets go of the data.
        piece_.pAudioData = source + static_cast<std::size_t>(p) * static_cast<std::size_t>(bytesPerSample);
        // Comes back as the argument of OnBufferEnd, which finds its buffer by it.
        piece_.pContext = buffer;
        if (buffer->voice->SubmitSourceBuffer(&piece_) < 0) {
            break;  // the queue is full: the next pass goes on
        }
        p += n;
        submitted += piece_.AudioBytes;
    }
    // Stored once per pass, after the pieces are queued, so p counts only what XAudio2 accepted.
    buffer->submittedPosition.store(p);
}

void SOUNDBUFFER_CALLBACK::OnBufferEnd(void* context)
{
    auto* buffer = static_cast<SOUND_BUFFER*>(context);
    // The position takes over what has been submitted so far, so it moves in steps and not sample
    // by sample.
    buffer->playedPosition.store(buffer->submittedPosition.load());
}

// ---------------------------------------------------------------- buffer operations
int CreateSoundBufferFromFormat(SOUND_BUFFER* buffer, platform::DSBUFFERDESC const* description,
    SOUND_BUFFER* source, int is3D)
{
    // A buffer in use is refused, because the pointers cleared below are its only hold on its
    // voice and PCM.
    if (buffer->valid != 0 || !HasSoundOutput()) {
        return -1;
    }
    // A description takes precedence: the source counts only when no description is given.
    bool const duplicate = description == nullptr && source != nullptr && source->valid != 0;
    if (!duplicate && (description == nullptr || description->lpwfxFormat == nullptr)) {
        return -1;
    }
    WAVEFORMATEX const format = duplicate ? source->format : *description->lpwfxFormat;
    // Later code divides by the block size.
    if (format.nBlockAlign == 0 || format.nChannels == 0) {
        return -1;
    }
    // Cleared before anything can fail, so the clean-up calls below do not meet values left from
    // earlier use.
    buffer->voice = nullptr;
    buffer->dsBuffer = nullptr;
    buffer->callback = nullptr;
    buffer->wave = nullptr;
    buffer->auxiliaryVoice = nullptr;
    buffer->auxiliaryEffect = nullptr;
    if (UsesDirectSound()) {
        return CreateDirectSoundBuffer(buffer, description, duplicate ? source : nullptr, format);
    }
    // Mono data plays on a stereo voice, every sample written twice.
    WAVEFORMATEX voiceFormat = format;
    voiceFormat.cbSize = 0;
    // Mono 3D sounds stay mono: EvaluateOnXAudio2 builds its matrix from format.nChannels, which
    // must match the channels of the voice.
    bool const widen = format.nChannels == 1 && is3D == 0;
    if (widen) {
        voiceFormat.nChannels = 2;
        // For 16-bit data the frame grows from 2 to 4 bytes.
        voiceFormat.nBlockAlign = static_cast<std::uint16_t>(format.wBitsPerSample * 2 / 8);
        voiceFormat.nAvgBytesPerSec = voiceFormat.nBlockAlign * voiceFormat.nSamplesPerSec;
    }
    SOUND_WAVE_DATA* wave = nullptr;
    if (duplicate) {
        // A duplicate plays the same memory as its source. The added reference keeps it alive
        // whichever of the two is released first.
        wave = source->wave;
        ++wave->references;
    } else {
        wave = CreateSoundWaveData(static_cast<int>(description->dwBufferBytes), widen ? 1 : 0);
        if (wave == nullptr) {
            return -1;
        }
    }
    // A 3D sound sends to the output and to its own reverb, both filtered.
    platform::XAUDIO2_SEND_DESCRIPTOR sendList[2]{};
    platform::XAUDIO2_VOICE_SENDS const sends{2, sendList};
    // The reverb is made before the source voice, because the voice needs the complete send list
    // when it is created.
    if (is3D != 0 && CreateReverbSend(buffer, format, sendList) != 0) {
        DropWaveData(wave);
        return -1;
    }
    // The nothrow form returns null when memory runs out, which the test below handles together
    // with a refused voice.
    auto* callback = new (std::nothrow) SOUNDBUFFER_CALLBACK(buffer);
    platform::IXAudio2SourceVoice* voice = nullptr;
    // Either failure undoes what was acquired so far. Deleting a null callback does nothing.
    if (callback == nullptr ||
        CreateSourceVoiceOnOutput(&voice, &voiceFormat, callback, is3D != 0 ? &sends : nullptr) < 0) {
        delete callback;
        ReleaseReverbSend(buffer);
        DropWaveData(wave);
        return -1;
    }
    buffer->voice = voice;
    buffer->callback = callback;
    buffer->wave = wave;
    // The length comes from the sound's own frame size, not the widened voice's, so it agrees with
    // the byte offsets callers use.
    InitialSettings(buffer, format, voiceFormat.nChannels, duplicate ? source : nullptr, wave->size / format.nBlockAlign);
    if (duplicate) {
        SetSoundBufferVolume(buffer, source->volume);
        SetSoundBufferFrequency(buffer, source->frequency < 0 ? 0 : source->frequency);
        SetSoundBufferPan(buffer, source->pan);
    }
    buffer->valid = 1;
    return 0;
}

int ReleaseSoundBuffer(SOUND_BUFFER* buffer)
{
    if (buffer->valid == 0) {
        return -1;
    }
    if (buffer->dsBuffer != nullptr) {
        // DirectSound counts the references to the shared PCM itself, so a duplicate can go before
        // or after its source.
        buffer->dsBuffer->Release();
        buffer->dsBuffer = nullptr;
        buffer->valid = 0;
        return 0;
    }
    // The order matters. The voice goes first, since it sends to the reverb, calls the callback
    // and reads the PCM; only then can these be released.
    buffer->voice->DestroyVoice();  // waits for a running pass of the audio thread
    ReleaseReverbSend(buffer);
    delete buffer->callback;
    DropWaveData(buffer->wave);
    buffer->voice = nullptr;
    buffer->callback = nullptr;
    buffer->wave = nullptr;
    buffer->valid = 0;
    return 0;
}

int PlaySoundBuffer(SOUND_BUFFER* buffer, int loop)
{
    if (buffer->valid == 0) {
        return -1;
    }
    // Stored before the start, so the audio thread's first pass already knows whether to wrap
    // round.
    buffer->loop.store(loop);
    if (buffer->dsBuffer != nullptr) {
        return buffer->dsBuffer->Play(0, 0, loop != 0 ? platform::DSBPLAY_LOOPING : 0);
    }
    // Set before the voice starts: a very short sound may end at once, and its callback's 0 must
    // not be overwritten by a late 1.
    buffer->playing.store(1);
    if (buffer->voice->Start(0, 0) < 0) {
        return -1;
    }
    // The reverb effect runs only while the sound plays, which saves its processing time;
    // StopSoundBuffer switches it off again.
    if (buffer->auxiliaryVoice != nullptr) {
        buffer->auxiliaryVoice->EnableEffect(0);
    }
    return 0;
}

int StopSoundBuffer(SOUND_BUFFER* buffer)
{
    if (buffer->valid == 0) {
        return -1;
    }
    if (buffer->dsBuffer != nullptr) {
        buffer->dsBuffer->Stop();
        return 0;
    }
    // Stopping leaves the queued pieces and the positions alone, so the next PlaySoundBuffer goes
    // on from here. SetSoundBufferPosition is what rewinds.
    buffer->voice->Stop(0, 0);
    buffer->playing.store(0);
    if (buffer->auxiliaryVoice != nullptr) {
        buffer->auxiliaryVoice->DisableEffect(0);
    }
    return 0;
}

// Both paths report playing in bit 0: DirectSound's playing flag has the value 1, and the XAudio2
// path returns just that bit.
int GetSoundBufferStatus(SOUND_BUFFER* buffer, std::uint32_t* status)
{
    if (buffer->valid == 0) {
        return -1;
    }
    if (buffer->dsBuffer != nullptr) {
        platform::DWORD platformStatus = 0;
        if (platform::FAILED(buffer->dsBuffer->GetStatus(&platformStatus))) {
            return -1;
        }
        *status = platformStatus;
        return 0;
    }
    *status = buffer->playing.load() != 0 ? 1u : 0u;
    return 0;
}

// Hands out direct pointers into the PCM, in two parts when the range runs past the end. On the
// XAudio2 path the writes are heard by every duplicate as well, and UnlockSoundBuffer must follow
// to refresh a widened copy.
int LockSoundBuffer(SOUND_BUFFER* buffer, int offset, int bytes, void** first, std::uint32_t* firstSize,
    void** second, std::uint32_t* secondSize)
{
    if (buffer->valid == 0 || offset < 0 || bytes < 0) {
        return -1;
    }
    if (buffer->dsBuffer != nullptr) {
        return platform::FAILED(buffer->dsBuffer->Lock(static_cast<platform::DWORD>(offset),
                   static_cast<platform::DWORD>(bytes), first, firstSize, second, secondSize, 0))
                   ? -1
                   : 0;
    }
    int const block = buffer->format.nBlockAlign;
    int const size = buffer->length * block;
    // An offset equal to the size passes; the range then wraps to the start.
    if (offset > size || bytes > size) {
        return -1;
    }
    *first = buffer->wave->data + offset;
    // With 100 frames of 4 bytes, offset 300 and 200 bytes give 75 + 50 > 100: the first part
    // holds the last 100 bytes, the second the first 100.
    if (offset / block + bytes / block > buffer->length) {
        *firstSize = static_cast<std::uint32_t>(size - offset);
        *second = buffer->wave->data;
        *secondSize = static_cast<std::uint32_t>(bytes - (size - offset));
    } else {
        *firstSize = static_cast<std::uint32_t>(bytes);
        *second = nullptr;
        *secondSize = 0;
    }
    return 0;
}

int UnlockSoundBuffer(SOUND_BUFFER* buffer, void* first, std::uint32_t firstSize, void* second,
    std::uint32_t secondSize)
{
    if (buffer->valid == 0) {
        return -1;
    }
    if (buffer->dsBuffer != nullptr) {
        return platform::FAILED(buffer->dsBuffer->Unlock(first, firstSize, second, secondSize)) ? -1 : 0;
    }
    SOUND_WAVE_DATA* wave = buffer->wave;
    // Without a widened copy the voice plays the very memory the caller wrote to, so nothing is
    // left to do.
    if (wave->widened == nullptr) {
        return 0;
    }
    // Every sample size is widened (8 to 32 bits): each sample twice, left and right.
    int const sample = buffer->format.wBitsPerSample / 8;
    auto widen = [&](void* part, std::uint32_t bytes) {
        if (part == nullptr || bytes == 0) {
            return;
        }
        auto const* from = static_cast<unsigned char const*>(part);
        // The place is worked out from the pointer, so the caller must pass back what
        // LockSoundBuffer returned.
        std::size_t const offset = static_cast<std::size_t>(from - wave->data);
        unsigned char* to = wave->widened + offset * 2;
        // A sample that is only partly inside the range is left out, so the copy does not read
        // beyond the part.
        for (std::uint32_t i = 0; i + static_cast<std::uint32_t>(sample) <= bytes; i += static_cast<std::uint32_t>(sample)) {
            // With 16-bit data, bytes 2 and 3 go to 4 and 5 for the left and, by the next line, to
            // 6 and 7 for the right.
            std::memcpy(to + 2 * i, from + i, static_cast<std::size_t>(sample));
            std::memcpy(to + 2 * i + sample, from + i, static_cast<std::size_t>(sample));
        }
    };
    widen(first, firstSize);
    widen(second, secondSize);
    return 0;
}

int SetSoundBufferFrequency(SOUND_BUFFER* buffer, int hz)
{
    if (buffer->valid == 0) {
        return -1;
    }
    // 0 asks for the original rate, which is remembered as -1.
    buffer->frequency = hz == 0 ? -1 : hz;
    if (buffer->dsBuffer != nullptr) {
        return platform::FAILED(buffer->dsBuffer->SetFrequency(static_cast<platform::DWORD>(hz))) ? -1 : 0;
    }
    // XAudio2 takes a ratio to the voice's rate: 22050 for a 44100 Hz sound gives 0.5, half speed
    // and an octave lower.
    float const ratio = hz == 0 ? 1.0f : static_cast<float>(hz) / static_cast<float>(buffer->format.nSamplesPerSec);
    return buffer->voice->SetFrequencyRatio(ratio, 0) >= 0 ? 0 : -1;
}

int GetSoundBufferFrequency(SOUND_BUFFER* buffer, int* hz)
{
    if (buffer->valid == 0) {
        return -1;
    }
    // DirectSound is asked for its current value, while the XAudio2 path answers from what the
    // setter stored.
    if (buffer->dsBuffer != nullptr) {
        platform::DWORD platformHz = 0;
        if (platform::FAILED(buffer->dsBuffer->GetFrequency(&platformHz))) {
            return -1;
        }
        *hz = static_cast<int>(platformHz);
        return 0;
    }
    *hz = buffer->frequency == -1 ? static_cast<int>(buffer->format.nSamplesPerSec) : buffer->frequency;
    return 0;
}

int SetSoundBufferPan(SOUND_BUFFER* buffer, int pan)
{
    if (buffer->valid == 0) {
        return -1;
    }
    // The clamped value is what is stored, so GetSoundBufferPan on the XAudio2 path can differ
    // from the number passed in.
    buffer->pan = std::clamp(pan, -10000, 10000);
    if (buffer->dsBuffer != nullptr) {
        return platform::FAILED(buffer->dsBuffer->SetPan(buffer->pan)) ? -1 : 0;
    }
    return ApplyVolumeAndPan(buffer);
}

int GetSoundBufferPan(SOUND_BUFFER* buffer, int* pan)
{
    if (buffer->valid == 0) {
        return -1;
    }
    if (buffer->dsBuffer != nullptr) {
        platform::LONG platformPan = 0;
        if (platform::FAILED(buffer->dsBuffer->GetPan(&platformPan))) {
            return -1;
        }
        *pan = platformPan;
        return 0;
    }
    *pan = buffer->pan;
    return 0;
}

int SetSoundBufferVolume(SOUND_BUFFER* buffer, int volume)
{
    if (buffer->valid == 0) {
        return -1;
    }
    // Volume only attenuates: anything above 0 is held at 0, full level.
    buffer->volume = std::clamp(volume, VolumeSilent, 0);
    if (buffer->dsBuffer != nullptr) {
        return platform::FAILED(buffer->dsBuffer->SetVolume(buffer->volume)) ? -1 : 0;
    }
    return ApplyVolumeAndPan(buffer);
}

int GetSoundBufferVolume(SOUND_BUFFER* buffer, int* volume)
{
    if (buffer->valid == 0) {
        return -1;
    }
    if (buffer->dsBuffer != nullptr) {
        platform::LONG platformVolume = 0;
        if (platform::FAILED(buffer->dsBuffer->GetVolume(&platformVolume))) {
            return -1;
        }
        *volume = platformVolume;
        return 0;
    }
    *volume = buffer->volume;
    return 0;
}

// Gives the position in bytes of the sound's format. Either pointer may be null when the caller
// does not need that value.
int GetSoundBufferPosition(SOUND_BUFFER* buffer, int* play, int* write)
{
    if (buffer->valid == 0) {
        return -1;
    }
    if (buffer->dsBuffer != nullptr) {
        platform::DWORD playByte = 0;
        platform::DWORD writeByte = 0;
        if (platform::FAILED(buffer->dsBuffer->GetCurrentPosition(&playByte, &writeByte))) {
            return -1;
        }
        if (play != nullptr) {
            *play = static_cast<int>(playByte);
        }
        if (write != nullptr) {
            *write = static_cast<int>(writeByte);
        }
        return 0;
    }
    // Frames times the sound's own block size: 735 frames of 16-bit mono are 1470, even though the
    // widened voice consumed 2940. Play and write positions are the same here.
    int const position = buffer->playedPosition.load() * buffer->format.nBlockAlign;
    if (play != nullptr) {
        *play = position;
    }
    if (write != nullptr) {
        *write = position;
    }
    return 0;
}

int SetSoundBufferPosition(SOUND_BUFFER* buffer, int position)
{
    if (buffer->valid == 0) {
        return -1;
    }
    if (buffer->dsBuffer != nullptr) {
        return platform::FAILED(buffer->dsBuffer->SetCurrentPosition(static_cast<platform::DWORD>(position))) ? -1 : 0;
    }
    // A byte inside a frame is rounded down, so 1471 in 16-bit mono is frame 735. A position past
    // the end becomes the length, where the next pass loops or stops.
    int const sample = std::clamp(position / buffer->format.nBlockAlign, 0, buffer->length);
    // Drops the pieces queued from the old position, which would otherwise be heard first. XAudio2
    // lets a running voice finish the piece it is playing.
    buffer->voice->FlushSourceBuffers();
    buffer->playedPosition.store(sample);
    buffer->submittedPosition.store(sample);
    return 0;
}

}  // namespace ovkit
