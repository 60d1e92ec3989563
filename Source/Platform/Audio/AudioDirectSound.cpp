// DirectSound 8 over the mixer: secondary buffers are rings of PCM read at
// their play cursor, converted to the output rate by linear interpolation whose
// position carries across the ring's wrap, so a looping ring never clicks.
// Volume and pan attenuate as DirectSound does: hundredths of a decibel, the
// pan lowering only the far side.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "Audio/AudioInternal.h"
#include "StandIns.h"

namespace platform {

// Plays rings of PCM through a software mixer. A DirectSound object must be initialised, which
// opens an Output (a mixer and its device), and given a cooperative level before it makes buffers.
// A secondary buffer adds itself to the mixer and is mixed through Mix until it is destroyed; the
// primary buffer only stands for the output's format. Cursor, play state and gains belong to the
// mixer's state mutex: the interface methods take it, while Mix takes no lock itself and relies on
// its caller holding it.
CLSID const CLSID_DirectSound = {0x47D4D946, 0x62E8, 0x11CF, {0x93, 0xBC, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
IID const IID_IDirectSound = {0x279AFA83, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};

namespace {

// The id DirectSoundEnumerateA hands out for the output; Initialize accepts this or null and
// refuses others.
GUID const DefaultOutputGuid = {0x564F4E32, 0x0001, 0x4453, {0x53, 0x44, 0x4C, 0x32, 0x4F, 0x55, 0x54, 0x00}};

using audio::MaxMixChannels;
using audio::SampleKind;

// 2000 is the 20 of amplitude decibels times 100 for the hundredths: 0 gives 1, and -600 gives
// 10^-0.3, about 0.5.
float Attenuation(LONG hundredths) { return std::pow(10.0f, static_cast<float>(hundredths) / 2000.0f); }

// The output a DirectSound object plays through, shared with its buffers so
// that it stays open until the last of them is released.
struct Output {
    Output() { ++audio::liveEngines; }
    ~Output()
    {
        // The device goes first because its callback renders from the mixer.
        device.reset();
        --audio::liveEngines;
    }
    std::unique_ptr<audio::Mixer> mixer;
    std::unique_ptr<audio::OutputDevice> device;
    int secondaryBuffers = 0;  // the mixer is replaced only while this is 0
};

// PCM shared by a buffer and its duplicates.
struct SharedPcm {
    // Freed with the last buffer that uses it, so a duplicate may outlive its original.
    std::unique_ptr<BYTE[]> bytes;
    DWORD size = 0;
};

// ---------------------------------------------------------------- buffers
class SoundBuffer final : public audio::Counted<IDirectSoundBuffer>, public audio::MixerInput {
public:
    // The primary buffer: no PCM, its format is the output's.
    SoundBuffer(std::shared_ptr<Output> output, DWORD flags)
        : output_(std::move(output)), flags_(flags & ~DSBCAPS_CTRLFREQUENCY)
    {
        ++audio::liveVoices;
    }
    // A secondary buffer over `pcm`.
    SoundBuffer(std::shared_ptr<Output> output, DWORD flags, WAVEFORMATEX const& format, SampleKind kind,
        std::shared_ptr<SharedPcm> pcm)
        : output_(std::move(output)), flags_(flags), format_(format), kind_(kind), pcm_(std::move(pcm)),
          frames_(pcm_->size / format.nBlockAlign), frequency_(format.nSamplesPerSec)
    {
        ++audio::liveVoices;
        ++output_->secondaryBuffers;
        // Comes last, when the fields Mix reads are set, since the device may start a pass at any
        // moment.
        output_->mixer->Add(this);
    }
    ~SoundBuffer()
    {
        // The removal must precede the end of the members, as a pass still under way reads pcm_
        // and the cursor.
        if (pcm_ != nullptr) {
            output_->mixer->Remove(this);  // waits for a running pass
            --output_->secondaryBuffers;
        }
        --audio::liveVoices;
    }

    // A duplicate: the same PCM, format, controls and settings, stopped at 0.
    SoundBuffer* Duplicate()
    {
        // The constructor has already put the copy into the mixer, so its settings are changed
        // under the lock. Its frequency starts at the format's rate and has to be copied as well.
        auto* copy = new (std::nothrow) SoundBuffer(output_, flags_, format_, kind_, pcm_);
        if (copy != nullptr) {
            std::lock_guard lock(Mutex());
            copy->volume_ = volume_;
            copy->pan_ = pan_;
            copy->frequency_ = frequency_;
        }
        return copy;
    }
    // The primary buffer has no PCM, its frames_ is 0 and it is not in the mixer, so interface
    // methods that touch the data or the cursor test this first.
    bool IsPrimary() const { return pcm_ == nullptr; }

    // IDirectSoundBuffer
    HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override
    {
        if (IsPrimary()) {
            return DSERR_INVALIDCALL;
        }
        std::lock_guard lock(Mutex());
        // Only whole frames are reported; fraction_ is left out.
        DWORD const playByte = position_ * format_.nBlockAlign;
        if (play != nullptr) {
            *play = playByte;
        }
        if (write != nullptr) {
            // Data is safe to write one processing pass ahead of a playing cursor.
            DWORD ahead = 0;
            if (playing_) {
                // Ring frames that one pass consumes, rounded up: 441 output frames at a step of
                // 0.5 make 221. A stopped buffer reports both cursors at the same place.
                double const frames = std::ceil(static_cast<double>(output_->mixer->QuantumFrames()) * Step());
                ahead = static_cast<DWORD>(frames) % frames_;
            }
            *write = (position_ + ahead) % frames_ * format_.nBlockAlign;
        }
        return DS_OK;
    }
    HRESULT GetVolume(LONG* volume) override { return ReadControl(volume, DSBCAPS_CTRLVOLUME, volume_); }
    HRESULT GetPan(LONG* pan) override { return ReadControl(pan, DSBCAPS_CTRLPAN, pan_); }
    HRESULT GetFrequency(DWORD* frequency) override
    {
        return ReadControl(frequency, DSBCAPS_CTRLFREQUENCY, frequency_);
    }
    HRESULT GetStatus(DWORD* status) override
    {
        if (status == nullptr) {
            return DSERR_INVALIDPARAM;
        }
        // looping_ keeps its value after Stop, so it is reported only together with playing.
        std::lock_guard lock(Mutex());
        *status = playing_ ? DSBSTATUS_PLAYING | (looping_ ? DSBSTATUS_LOOPING : 0) : 0;
        return DS_OK;
    }
    // Hands out pointers straight into the shared PCM, so written data needs no copying back and
    // is heard in duplicates too. A range past the end of the ring comes back in two parts: 300
    // bytes at offset 900 of 1000 are 100 at 900 and 200 at 0.
    HRESULT Lock(DWORD offset, DWORD bytes, void** first, DWORD* firstBytes, void** second, DWORD* secondBytes,
        DWORD flags) override
    {
        if (IsPrimary()) {
            return DSERR_PRIOLEVELNEEDED;  // writing the primary buffer is not offered
        }
        if (first == nullptr || firstBytes == nullptr) {
            return DSERR_INVALIDPARAM;
        }
        DWORD const size = pcm_->size;
        if ((flags & DSBLOCK_FROMWRITECURSOR) != 0) {
            // GetCurrentPosition takes the state mutex itself, so Lock must not hold it here: one
            // thread cannot take a std::mutex twice.
            GetCurrentPosition(nullptr, &offset);
        }
        if ((flags & DSBLOCK_ENTIREBUFFER) != 0) {
            bytes = size;
        }
        // `bytes` may exceed the room left before the end but not the whole ring, or the second
        // part would run into the first.
        if (offset >= size || bytes == 0 || bytes > size) {
            return DSERR_INVALIDPARAM;
        }
        DWORD const toEnd = size - offset;
        *first = pcm_->bytes.get() + offset;
        *firstBytes = std::min(bytes, toEnd);
        if (bytes > toEnd) {
            if (second == nullptr || secondBytes == nullptr) {
                return DSERR_INVALIDPARAM;
            }
            *second = pcm_->bytes.get();
            *secondBytes = bytes - toEnd;
        } else {
            if (second != nullptr) {
                *second = nullptr;
            }
            if (secondBytes != nullptr) {
                *secondBytes = 0;
            }
        }
        return DS_OK;
    }
    HRESULT Play(DWORD, DWORD, DWORD flags) override
    {
        // The cursor is left alone: playing after Stop resumes where it was, and a call during
        // play changes only the looping flag.
        std::lock_guard lock(Mutex());
        playing_ = true;
        looping_ = (flags & DSBPLAY_LOOPING) != 0;
        return DS_OK;
    }
    HRESULT SetCurrentPosition(DWORD position) override
    {
        if (IsPrimary()) {
            return DSERR_INVALIDCALL;
        }
        if (position >= pcm_->size) {
            return DSERR_INVALIDPARAM;
        }
        std::lock_guard lock(Mutex());
        // Rounded down to a whole frame: byte 7 with 4-byte frames is frame 1. Clearing the
        // fraction makes the next output start exactly on that frame.
        position_ = position / format_.nBlockAlign;
        fraction_ = 0.0;
        return DS_OK;
    }
    HRESULT SetFormat(WAVEFORMATEX const* format) override;
    HRESULT SetVolume(LONG volume) override
    {
        return WriteControl(DSBCAPS_CTRLVOLUME, volume >= DSBVOLUME_MIN && volume <= DSBVOLUME_MAX, volume_, volume);
    }
    HRESULT SetPan(LONG pan) override
    {
        return WriteControl(DSBCAPS_CTRLPAN, pan >= DSBPAN_LEFT && pan <= DSBPAN_RIGHT, pan_, pan);
    }
    HRESULT SetFrequency(DWORD frequency) override
    {
        // DSBFREQUENCY_ORIGINAL is accepted besides the range and stored as the format's own rate,
        // so GetFrequency then reports that rate and not the constant.
        bool const inRange = frequency == DSBFREQUENCY_ORIGINAL ||
                             (frequency >= DSBFREQUENCY_MIN && frequency <= DSBFREQUENCY_MAX);
        return WriteControl(DSBCAPS_CTRLFREQUENCY, inRange, frequency_,
            frequency == DSBFREQUENCY_ORIGINAL ? format_.nSamplesPerSec : frequency);
    }
    HRESULT Stop() override
    {
        std::lock_guard lock(Mutex());
        playing_ = false;
        return DS_OK;
    }
    HRESULT Unlock(void* first, DWORD firstBytes, void* second, DWORD secondBytes) override
    {
        if (IsPrimary()) {
            return DSERR_INVALIDCALL;
        }
        // Lock gave direct pointers, so only the ranges are left to check. A null part must have
        // zero length, and `bytes` is held against the size before p + bytes is formed.
        auto inside = [this](void* part, DWORD bytes) {
            auto const* p = static_cast<BYTE const*>(part);
            BYTE const* begin = pcm_->bytes.get();
            return part == nullptr ? bytes == 0 : p >= begin && bytes <= pcm_->size && p + bytes <= begin + pcm_->size;
        };
        return inside(first, firstBytes) && inside(second, secondBytes) ? DS_OK : DSERR_INVALIDPARAM;
    }

    // audio::MixerInput
    void BeginPass(int) override {}
    void Mix(float* accumulator, int frames, int outputChannels, int outputRate) override;
    void EndPass() override {}

private:
    IID const& OwnIid() const override { return audio::IID_IUnknownAudio; }  // buffers are asked for nothing else
    // Looked up afresh on each call, because SetFormat on the primary buffer can replace the mixer
    // and its mutex with it.
    std::mutex& Mutex() { return output_->mixer->StateMutex(); }

    // A control the description asked for, read or written under the mixer's lock.
    template <typename T>
    HRESULT ReadControl(T* out, DWORD control, T const& field)
    {
        if (out == nullptr) {
            return DSERR_INVALIDPARAM;
        }
        if ((flags_ & control) == 0) {
            return DSERR_CONTROLUNAVAIL;
        }
        std::lock_guard lock(Mutex());
        *out = field;
        return DS_OK;
    }
    // The caller judges the range, so one template serves volume, pan and frequency. A control the
    // buffer lacks is reported before a bad value.
    template <typename T>
    HRESULT WriteControl(DWORD control, bool inRange, T& field, T value)
    {
        if ((flags_ & control) == 0) {
            return DSERR_CONTROLUNAVAIL;
        }
        if (!inRange) {
            return DSERR_INVALIDPARAM;
        }
        std::lock_guard lock(Mutex());
        field = value;
        return DS_OK;
    }
    // Ring frames consumed per output frame: 22050 Hz data on a 44100 Hz output steps by 0.5.
    double Step() const { return static_cast<double>(frequency_) / output_->mixer->Rate(); }

    template <SampleKind K>
    void MixKind(float* accumulator, int frames, int outputChannels, double step);

    std::shared_ptr<Output> output_;
    // The DSBCAPS bits given at creation, which decide what ReadControl and WriteControl allow.
    // The primary buffer loses the frequency bit, having no data to resample.
    DWORD flags_;
    WAVEFORMATEX format_{};
    SampleKind kind_ = SampleKind::S16;
    std::shared_ptr<SharedPcm> pcm_;
    // Whole frames only: bytes left over at the end of an uneven ring are not played.
    DWORD frames_ = 0;

    // Under the mixer's state mutex:
    bool playing_ = false;
    bool looping_ = false;
    DWORD position_ = 0;     // the frame that sounds next
    double fraction_ = 0.0;  // between it and the one after
    LONG volume_ = 0;
    LONG pan_ = 0;
    DWORD frequency_ = 0;
};

// Adds `frames` output frames to the accumulator, or fewer if the ring ends, starting at position_
// and fraction_ and storing both back so that the next pass goes on in mid-frame. Fast runs cover
// the inside of the ring for one or two channels on a stereo output; a general path takes single
// frames at the ring's end and for other layouts. K settles the sample format at compile time,
// keeping that choice out of the inner loops.
template <SampleKind K>
void SoundBuffer::MixKind(float* accumulator, int frames, int outputChannels, double step)
{
    // Gains of the two sides; channel c of the data goes to output c (mono to every output).
    float const amplitude = Attenuation(volume_);
    // Pan 1000 keeps the right at the volume and cuts the left by 10 dB, to about 0.32 of it.
    float const left = pan_ > 0 ? amplitude * Attenuation(-pan_) : amplitude;
    float const right = pan_ < 0 ? amplitude * Attenuation(pan_) : amplitude;
    int const channels = format_.nChannels;
    float gains[MaxMixChannels];
    for (int d = 0; d < outputChannels; ++d) {
        // Outputs past the first two get the volume without any pan.
        gains[d] = d == 0 ? left : d == 1 ? right : amplitude;
    }
    BYTE const* data = pcm_->bytes.get();
    std::size_t const block = format_.nBlockAlign;
    constexpr int bytes = audio::SampleBytes<K>;
    // The fast runs write exactly two outputs and read at most two channels.
    bool const stereoOut = outputChannels == 2 && channels <= 2;
    DWORD position = position_;
    double fraction = fraction_;
    float frame[MaxMixChannels];
    float next[MaxMixChannels];
    int i = 0;
    while (i < frames) {
        // A run that needs no wrap: the frame after the present one lies inside the ring.
        if (stereoOut && position + 1 < frames_) {
            float* out = accumulator + i * 2;
            // With equal rates and no fraction there is nothing to blend. n stops short of the
            // last frame, which is left to the general path: at frame 10 of 100 with 441 wanted, n
            // is 89 and position becomes 99.
            if (step == 1.0 && fraction == 0.0) {
                int const n = static_cast<int>(std::min<DWORD>(static_cast<DWORD>(frames - i), frames_ - 1 - position));
                BYTE const* p = data + position * block;
                for (int j = 0; j < n; ++j, p += block) {
                    float const l = audio::ReadSample<K>(p);
                    float const r = channels == 2 ? audio::ReadSample<K>(p + bytes) : l;
                    out[2 * j] += left * l;
                    out[2 * j + 1] += right * r;
                }
                i += n;
                position += static_cast<DWORD>(n);
                continue;
            }
            int j = 0;
            // Each round reads a frame and its successor, hence the bound on position + 1. A step
            // above 1 can carry the cursor past the end of the ring; the code after the loop deals
            // with that.
            for (; i + j < frames && position + 1 < frames_; ++j) {
                BYTE const* p = data + position * block;
                float const t = static_cast<float>(fraction);
                float const l0 = audio::ReadSample<K>(p);
                float const l = l0 + (audio::ReadSample<K>(p + block) - l0) * t;
                float r = l;
                if (channels == 2) {
                    float const r0 = audio::ReadSample<K>(p + bytes);
                    r = r0 + (audio::ReadSample<K>(p + block + bytes) - r0) * t;
                }
                out[2 * j] += left * l;
                out[2 * j + 1] += right * r;
                fraction += step;
                // The whole part moves the cursor and the rest stays: 0.75 plus a step of 1.5 is
                // 2.25, so 2 frames on with 0.25 kept.
                DWORD const whole = static_cast<DWORD>(fraction);  // the fraction is never negative
                fraction -= whole;
                position += whole;
            }
            i += j;
            // If the pass is not yet full, the cursor now stands on the last frame or beyond it,
            // and the steps below must handle it.
            if (position < frames_ && (i == frames || position + 1 < frames_)) {
                continue;
            }
        }
        if (i == frames) {
            break;
        }
        if (position >= frames_) {
            if (!looping_) {
                // Played to its end: stopped, the cursor back at the start.
                playing_ = false;
                position = 0;
                fraction = 0.0;
                break;
            }
            // The overshoot wraps and the fraction is kept, so the spacing of samples holds across
            // the seam: in a ring of 100, frame 101 becomes 1.
            position %= frames_;
            continue;
        }
        // The last frame of the ring (or another output layout): one frame at a time.
        audio::ReadFrame<K>(data + position * block, channels, frame);
        if (fraction != 0.0) {
            // The last frame's neighbour is the first one when looping; otherwise it is blended
            // with itself, which holds its value to the end.
            DWORD const after = position + 1 < frames_ ? position + 1 : looping_ ? 0 : position;
            audio::ReadFrame<K>(data + after * block, channels, next);
            float const t = static_cast<float>(fraction);
            for (int c = 0; c < channels; ++c) {
                frame[c] += (next[c] - frame[c]) * t;
            }
        }
        float* out = accumulator + i * outputChannels;
        for (int d = 0; d < outputChannels; ++d) {
            // Data of several channels adds nothing to outputs beyond its own count, and channels
            // beyond the outputs are dropped.
            if (channels == 1) {
                out[d] += gains[d] * frame[0];
            } else if (d < channels) {
                out[d] += gains[d] * frame[d];
            }
        }
        ++i;
        fraction += step;
        DWORD const whole = static_cast<DWORD>(fraction);
        fraction -= whole;
        position += whole;
    }
    // Played to its very end within the last frame.
    if (position >= frames_ && playing_) {
        // The main loop stops as soon as the pass is full, before its own end test can see that
        // the cursor has left the ring. Without this step a finished buffer would be reported as
        // playing, at a position past its data, until the next pass.
        if (looping_) {
            position %= frames_;
        } else {
            playing_ = false;
            position = 0;
            fraction = 0.0;
        }
    }
    position_ = position;
    fraction_ = fraction;
}

void SoundBuffer::Mix(float* accumulator, int frames, int outputChannels, int)
{
    // A stopped buffer stays in the mixer and adds nothing.
    if (!playing_ || frames_ == 0) {
        return;
    }
    double const step = Step();
    // The format is chosen once per pass, not once per sample.
    switch (kind_) {
    case SampleKind::U8: MixKind<SampleKind::U8>(accumulator, frames, outputChannels, step); break;
    case SampleKind::S16: MixKind<SampleKind::S16>(accumulator, frames, outputChannels, step); break;
    case SampleKind::S24: MixKind<SampleKind::S24>(accumulator, frames, outputChannels, step); break;
    case SampleKind::S32: MixKind<SampleKind::S32>(accumulator, frames, outputChannels, step); break;
    case SampleKind::F32: MixKind<SampleKind::F32>(accumulator, frames, outputChannels, step); break;
    }
}

// Opens a mixer and its device for `format`; false when the device does not open.
bool OpenOutput(Output& output, int rate, int channels)
{
    // The new mixer and device are both made before the old ones are touched, so a failure leaves
    // the output as it was.
    auto mixer = std::make_unique<audio::Mixer>(rate, channels);
    auto device = audio::OpenOutputDevice(*mixer);
    if (device == nullptr) {
        return false;
    }
    output.device = std::move(device);  // the old device closes before its mixer goes
    output.mixer = std::move(mixer);
    return true;
}

HRESULT SoundBuffer::SetFormat(WAVEFORMATEX const* format)
{
    if (!IsPrimary()) {
        return DSERR_INVALIDCALL;
    }
    // nBlockAlign must agree with the other fields: 16-bit stereo needs 2 * 16 / 8 = 4.
    if (format == nullptr || format->wFormatTag != WAVE_FORMAT_PCM || format->nChannels == 0 ||
        format->nChannels > 2 || (format->wBitsPerSample != 8 && format->wBitsPerSample != 16) ||
        format->nSamplesPerSec < DSBFREQUENCY_MIN || format->nSamplesPerSec > DSBFREQUENCY_MAX ||
        format->nBlockAlign != format->nChannels * format->wBitsPerSample / 8) {
        return DSERR_BADFORMAT;
    }
    int const rate = static_cast<int>(format->nSamplesPerSec);
    int const channels = format->nChannels;
    // Nothing would change, so the device is not closed and reopened.
    if (rate == output_->mixer->Rate() && channels == output_->mixer->Channels()) {
        return DS_OK;
    }
    // With buffers playing the output keeps its format and they are converted to it.
    if (output_->secondaryBuffers != 0) {
        // secondaryBuffers counts stopped buffers too. Each is registered with the present mixer
        // and would be unknown to a new one, so success is reported without replacing it.
        return DS_OK;
    }
    return OpenOutput(*output_, rate, channels) ? DS_OK : DSERR_NODRIVER;
}

// ---------------------------------------------------------------- the DirectSound object
class DirectSound final : public audio::Counted<IDirectSound> {
public:
    HRESULT Initialize(GUID const* device) override
    {
        if (output_ != nullptr) {
            return DSERR_ALREADYINITIALIZED;
        }
        if (device != nullptr && *device != DefaultOutputGuid) {
            return DSERR_NODRIVER;
        }
        auto output = std::make_shared<Output>();
        // This format holds until SetFormat on a primary buffer replaces it.
        if (!OpenOutput(*output, 44100, 2)) {
            return DSERR_NODRIVER;
        }
        // Stored only once it is open, so after a failure the object still counts as uninitialised
        // and Initialize may be called again.
        output_ = std::move(output);
        return DS_OK;
    }
    HRESULT SetCooperativeLevel(HWND window, DWORD level) override
    {
        if (output_ == nullptr) {
            return DSERR_UNINITIALIZED;
        }
        if (window == nullptr || level < DSSCL_NORMAL || level > 3) {
            return DSERR_INVALIDPARAM;
        }
        // Later code asks only whether a level was set: CreateSoundBuffer refuses while this is 0.
        level_ = level;
        return DS_OK;
    }
    HRESULT GetCaps(DSCAPS* caps) override
    {
        if (output_ == nullptr) {
            return DSERR_UNINITIALIZED;
        }
        // The caller must fill in dwSize beforehand; another value means a structure of another
        // layout.
        if (caps == nullptr || caps->dwSize != sizeof(DSCAPS)) {
            return DSERR_INVALIDPARAM;
        }
        caps->dwFlags = DSCAPS_PRIMARYMONO | DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY8BIT | DSCAPS_PRIMARY16BIT |
                        DSCAPS_SECONDARYMONO | DSCAPS_SECONDARYSTEREO | DSCAPS_SECONDARY8BIT |
                        DSCAPS_SECONDARY16BIT;
        caps->dwMinSecondarySampleRate = DSBFREQUENCY_MIN;
        caps->dwMaxSecondarySampleRate = DSBFREQUENCY_MAX;
        caps->dwTotalHwMemBytes = 0;  // every buffer is mixed in software
        caps->dwFreeHwMemBytes = 0;
        return DS_OK;
    }
    HRESULT CreateSoundBuffer(DSBUFFERDESC const* description, IDirectSoundBuffer** buffer, IUnknown* outer) override
    {
        if (buffer == nullptr || description == nullptr || description->dwSize != DSBUFFERDESC_SIZE) {
            return DSERR_INVALIDPARAM;
        }
        *buffer = nullptr;
        // `*buffer` is null from here on, so a later failure does not leave the caller with an old
        // pointer.
        if (outer != nullptr) {
            return DSERR_NOAGGREGATION;
        }
        if (output_ == nullptr) {
            return DSERR_UNINITIALIZED;
        }
        if (level_ == 0) {
            return DSERR_PRIOLEVELNEEDED;
        }
        DWORD const flags = description->dwFlags;
        if ((flags & DSBCAPS_PRIMARYBUFFER) != 0) {
            // The primary buffer takes neither size nor format here; its format is changed
            // afterwards through SetFormat.
            if (description->dwBufferBytes != 0 || description->lpwfxFormat != nullptr) {
                return DSERR_INVALIDPARAM;
            }
            auto* primary = new (std::nothrow) SoundBuffer(output_, flags);
            *buffer = primary;
            return primary != nullptr ? DS_OK : DSERR_OUTOFMEMORY;
        }
        WAVEFORMATEX const* format = description->lpwfxFormat;
        SampleKind kind;
        if (format == nullptr || !audio::KindOfFormat(*format, kind)) {
            return DSERR_BADFORMAT;
        }
        DWORD const bytes = description->dwBufferBytes;
        // The last test leaves room for at least one frame, so frames_ is not 0 when
        // GetCurrentPosition takes a remainder by it.
        if (bytes < DSBSIZE_MIN || bytes > DSBSIZE_MAX || bytes < format->nBlockAlign) {
            return DSERR_INVALIDPARAM;
        }
        auto pcm = std::make_shared<SharedPcm>();
        // nothrow lets a failed allocation come back as DSERR_OUTOFMEMORY instead of an exception.
        pcm->bytes.reset(new (std::nothrow) BYTE[bytes]());
        if (pcm->bytes == nullptr) {
            return DSERR_OUTOFMEMORY;
        }
        pcm->size = bytes;
        auto* made = new (std::nothrow) SoundBuffer(output_, flags, *format, kind, std::move(pcm));
        *buffer = made;
        return made != nullptr ? DS_OK : DSERR_OUTOFMEMORY;
    }
    HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** duplicate) override
    {
        if (original == nullptr || duplicate == nullptr) {
            return DSERR_INVALIDPARAM;
        }
        *duplicate = nullptr;
        // The cast takes `original` for a SoundBuffer, so it must come from CreateSoundBuffer or
        // from an earlier duplication here.
        auto* source = static_cast<SoundBuffer*>(original);
        if (source->IsPrimary()) {
            return DSERR_INVALIDCALL;
        }
        // The copy plays through its source's output, whichever DirectSound object is asked to
        // duplicate it.
        SoundBuffer* copy = source->Duplicate();
        *duplicate = copy;
        return copy != nullptr ? DS_OK : DSERR_OUTOFMEMORY;
    }

private:
    IID const& OwnIid() const override { return IID_IDirectSound; }

    std::shared_ptr<Output> output_;
    DWORD level_ = 0;
};

}  // namespace

HRESULT DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, void* context)
{
    if (callback == nullptr) {
        return DSERR_INVALIDPARAM;
    }
    // A callback that returns 0 ends the enumeration. The null id here and the id of the second
    // entry lead Initialize to the same output.
    if (callback(nullptr, "Primary Sound Driver", "", context) != 0) {
        // A copy, because the callback receives a pointer through which it could write.
        GUID device = DefaultOutputGuid;
        callback(&device, "Default output (SDL2)", "sdl2", context);
    }
    return DS_OK;
}

namespace audio {

void RegisterDirectSound()
{
    RegisterModule("DSOUND.DLL", {{"DirectSoundEnumerateA", AsProc(&DirectSoundEnumerateA)}});
    RegisterComClass(CLSID_DirectSound, "DirectSound", &CreateComObject<DirectSound>);
}

}  // namespace audio
}  // namespace platform
