// DirectSound over the mixer, checked sample by sample on the manual device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Audio/Audio.h"
#include "Audio/AudioTestHooks.h"
#include "Modules/ModulesTestHooks.h"

using namespace platform;

namespace {

// These tests drive DirectSound objects through their interfaces and compare the mixed output with
// values worked out beforehand. In the fixture tests, samples are written under Lock, Play starts
// a buffer, and Pull then runs the mixer by hand, so output is produced only when a test asks for
// it. The fixture holds the sound object and its buffers and releases them in TearDown, where no
// voice or engine may remain. The output kind, simulated failures and absent classes are shared by
// the whole process, so tests that change them reset them at the end.
WAVEFORMATEX Pcm(WORD channels, WORD bits, DWORD rate = 44100)
{
    // Bytes in one frame: 2 channels of 16 bits give 4, and at 44100 Hz that makes 176400 bytes a
    // second.
    WORD const block = static_cast<WORD>(channels * bits / 8);
    return {WAVE_FORMAT_PCM, channels, rate, rate * block, block, bits, 0};
}

// Not a real window. The tests need only a handle that is not null, since SetCooperativeLevel
// refuses null.
HWND const SomeWindow = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1000));
// Volume, pan and frequency calls answer DSERR_CONTROLUNAVAIL on a buffer made without the
// matching flag.
DWORD const AllControls = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY | DSBCAPS_GETCURRENTPOSITION2;

// The caller owns the returned reference. ASSERT cannot be used in a function that returns a
// value, so after a failed creation the caller may receive null and has to check.
IDirectSound* MakeDirectSound()
{
    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_DirectSound, nullptr, CLSCTX_ALL, IID_IDirectSound, &object), S_OK);
    return static_cast<IDirectSound*>(object);
}

// A DirectSound object on the manual device, its cooperative level set.
class ManualDirectSound : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The output kind has to be chosen before Initialize, which is the call that fails when
        // the output cannot open.
        TestSetAudioOutput(AudioOutputKind::Manual);
        sound_ = MakeDirectSound();
        ASSERT_NE(sound_, nullptr);
        ASSERT_EQ(sound_->Initialize(nullptr), DS_OK);
        ASSERT_EQ(sound_->SetCooperativeLevel(SomeWindow, DSSCL_PRIORITY), DS_OK);
        // The expected samples count on this rate: a 44100 Hz buffer then advances one frame for
        // each output frame, with no interpolation.
        ASSERT_EQ(TestManualAudioRate(), 44100);
    }
    // Also runs when SetUp has failed, hence the null check. Buffers go before the object that
    // made them, and the live counts are read only after both are released.
    void TearDown() override
    {
        for (IDirectSoundBuffer* buffer : buffers_) {
            buffer->Release();
        }
        if (sound_ != nullptr) {
            sound_->Release();
        }
        EXPECT_EQ(TestLiveAudioVoices(), 0);
        EXPECT_EQ(TestLiveAudioEngines(), 0);
        TestResetAudio();
        TestResetModules();
    }

    // The buffer belongs to the fixture, so a test must not release it. A failed creation is
    // reported and gives null. The format is taken by value, which lets the description point at
    // it during the call.
    IDirectSoundBuffer* Buffer(WAVEFORMATEX format, DWORD bytes, DWORD flags = AllControls)
    {
        DSBUFFERDESC description{DSBUFFERDESC_SIZE, flags, bytes, 0, &format, {}};
        IDirectSoundBuffer* buffer = nullptr;
        EXPECT_EQ(sound_->CreateSoundBuffer(&description, &buffer, nullptr), DS_OK);
        if (buffer != nullptr) {
            buffers_.push_back(buffer);
        }
        return buffer;
    }

    // Fills a 16-bit stereo buffer: frame i holds (left(i), right(i)).
    template <typename Left, typename Right>
    static void Fill(IDirectSoundBuffer* buffer, DWORD frames, Left left, Right right)
    {
        void* first = nullptr;
        DWORD firstBytes = 0;
        ASSERT_EQ(buffer->Lock(0, 0, &first, &firstBytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
        // Four bytes a frame: this catches a frame count that does not match the size the buffer
        // was made with. A failed ASSERT leaves only Fill, not the calling test.
        ASSERT_EQ(firstBytes, frames * 4);
        auto* samples = static_cast<std::int16_t*>(first);
        for (DWORD i = 0; i < frames; ++i) {
            samples[2 * i] = static_cast<std::int16_t>(left(static_cast<int>(i)));
            samples[2 * i + 1] = static_cast<std::int16_t>(right(static_cast<int>(i)));
        }
        ASSERT_EQ(buffer->Unlock(first, firstBytes, nullptr, 0), DS_OK);
    }

    // Whole processing passes, interleaved stereo.
    static std::vector<std::int16_t> Pull(int frames)
    {
        // Rounds up to whole passes of 441 frames: Pull(1) gives (1 + 440) / 441 = 1 pass,
        // Pull(882) gives 2. Even Pull(1) therefore moves a playing 44100 Hz buffer on by 441
        // frames.
        int const whole = (frames + 440) / 441 * 441;
        // The filler is not silence, so a sample the mixer fails to write does not pass for a
        // correct zero.
        std::vector<std::int16_t> out(static_cast<size_t>(whole * 2), 12345);
        EXPECT_EQ(TestPullAudio(out.data(), whole), whole);
        return out;
    }

    IDirectSound* sound_ = nullptr;
    // Tests that get a buffer by another way, as a duplicate or a primary buffer, add it here so
    // that TearDown releases it.
    std::vector<IDirectSoundBuffer*> buffers_;
};

TEST(DirectSound, TheObjectIsSetUpInItsOrder)
{
    TestSetAudioOutput(AudioOutputKind::Manual);
    IDirectSound* sound = MakeDirectSound();
    ASSERT_NE(sound, nullptr);
    WAVEFORMATEX format = Pcm(2, 16);
    DSBUFFERDESC description{DSBUFFERDESC_SIZE, 0, 400, 0, &format, {}};
    IDirectSoundBuffer* buffer = nullptr;
    // Before Initialize both calls are refused. The later calls show the rest of the order: a
    // second Initialize fails, and buffers need a cooperative level first.
    EXPECT_EQ(sound->SetCooperativeLevel(SomeWindow, DSSCL_PRIORITY), DSERR_UNINITIALIZED);
    DSCAPS caps{};
    caps.dwSize = sizeof caps;
    EXPECT_EQ(sound->GetCaps(&caps), DSERR_UNINITIALIZED);
    ASSERT_EQ(sound->Initialize(nullptr), DS_OK);
    EXPECT_EQ(sound->Initialize(nullptr), DSERR_ALREADYINITIALIZED);
    EXPECT_EQ(sound->CreateSoundBuffer(&description, &buffer, nullptr), DSERR_PRIOLEVELNEEDED);
    EXPECT_EQ(sound->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DSERR_INVALIDPARAM);
    ASSERT_EQ(sound->SetCooperativeLevel(SomeWindow, DSSCL_PRIORITY), DS_OK);
    ASSERT_EQ(sound->GetCaps(&caps), DS_OK);
    EXPECT_EQ(caps.dwMaxSecondarySampleRate, DSBFREQUENCY_MAX);
    EXPECT_NE(caps.dwFlags & DSCAPS_PRIMARYSTEREO, 0u);
    EXPECT_NE(caps.dwFlags & DSCAPS_PRIMARY16BIT, 0u);
    // Descriptions the platform refuses.
    struct Refused {
        char const* name;
        DWORD size;
        DWORD flags;
        DWORD bytes;
        WAVEFORMATEX format;
        HRESULT result;
    };
    // Each row departs in one respect from a description that would do: the right record size, no
    // flags, 400 bytes, 16-bit stereo at 44100 Hz.
    Refused const cases[] = {
        {"wrong record size", 20, 0, 400, Pcm(2, 16), DSERR_INVALIDPARAM},
        {"too small", DSBUFFERDESC_SIZE, 0, 2, Pcm(2, 16), DSERR_INVALIDPARAM},
        {"too large", DSBUFFERDESC_SIZE, 0, DSBSIZE_MAX + 1, Pcm(2, 16), DSERR_INVALIDPARAM},
        {"12-bit", DSBUFFERDESC_SIZE, 0, 400, Pcm(2, 12), DSERR_BADFORMAT},
        {"rate 0", DSBUFFERDESC_SIZE, 0, 400, Pcm(2, 16, 0), DSERR_BADFORMAT},
        {"primary with bytes", DSBUFFERDESC_SIZE, DSBCAPS_PRIMARYBUFFER, 400, Pcm(2, 16), DSERR_INVALIDPARAM},
    };
    for (Refused const& c : cases) {
        SCOPED_TRACE(c.name);
        // The description takes a pointer to a format that is not const, so the row's format is
        // copied.
        WAVEFORMATEX f = c.format;
        DSBUFFERDESC d{c.size, c.flags, c.bytes, 0, &f, {}};
        EXPECT_EQ(sound->CreateSoundBuffer(&d, &buffer, nullptr), c.result);
        EXPECT_EQ(buffer, nullptr);
    }
    // A count of zero shows that the refused creations kept no reference to the object.
    EXPECT_EQ(sound->Release(), 0u);
    EXPECT_EQ(TestLiveAudioEngines(), 0);
    TestResetAudio();
}

TEST(DirectSound, AnOutputThatDoesNotOpenFailsTheInitialisation)
{
    TestSetAudioOutput(AudioOutputKind::Manual);
    TestFailAudioDevice(1);
    IDirectSound* sound = MakeDirectSound();
    EXPECT_EQ(sound->Initialize(nullptr), DSERR_NODRIVER);
    // A failed Initialize leaves the object alive, so its reference still has to be released.
    sound->Release();
    TestSetComClassAbsent(CLSID_DirectSound, true);
    void* object = nullptr;
    // A negative HRESULT is a failure; the exact code is left open.
    EXPECT_LT(CoCreateInstance(CLSID_DirectSound, nullptr, CLSCTX_ALL, IID_IDirectSound, &object), 0);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(TestLiveAudioEngines(), 0);
    TestResetModules();
    TestResetAudio();
}

// The enumeration's callback, with the result vector passed through context. A null GUID marks the
// default device, and it is noted as text so that the test can compare it. Returning 1 asks for
// the next entry; 0 would end the enumeration.
BOOL Collect(GUID* guid, char const* description, char const* module, void* context)
{
    auto* seen = static_cast<std::vector<std::string>*>(context);
    seen->push_back(std::string(guid == nullptr ? "null " : "guid ") + description + " / " + module);
    return 1;
}

TEST(DirectSound, TheLibraryListsThePrimaryDriverFirst)
{
    HMODULE const library = LoadLibraryA("DSOUND.DLL");
    ASSERT_NE(library, nullptr);
    // GetProcAddress knows nothing of the signature, so the cast must name the type that belongs
    // to this export.
    auto enumerate = reinterpret_cast<DirectSoundEnumerateAFunction>(GetProcAddress(library, "DirectSoundEnumerateA"));
    ASSERT_NE(enumerate, nullptr);
    std::vector<std::string> seen;
    ASSERT_EQ(enumerate(&Collect, &seen), DS_OK);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "null Primary Sound Driver / ");
    // Only the start is compared, which leaves the second device's own name open.
    EXPECT_EQ(seen[1].substr(0, 5), "guid ");
    FreeLibrary(library);
}

TEST_F(ManualDirectSound, ABufferPlaysSampleBySampleAndStopsAtItsEndWithTheCursorBack)
{
    // 500 frames are more than one pass of 441 and fewer than two, so the sound crosses a pass
    // boundary and ends in the middle of the second pass.
    IDirectSoundBuffer* buffer = Buffer(Pcm(2, 16), 500 * 4);
    Fill(buffer, 500, [](int i) { return i + 1; }, [](int i) { return -(i + 1); });
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    DWORD status = 0;
    ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, DSBSTATUS_PLAYING);
    auto const out = Pull(882);
    for (int i = 0; i < 500; ++i) {
        ASSERT_EQ(out[2 * i], i + 1) << i;
        ASSERT_EQ(out[2 * i + 1], -(i + 1)) << i;
    }
    // Index 1000 is the left sample of frame 500, the first after the end.
    EXPECT_EQ(out[1000], 0);
    buffer->GetStatus(&status);
    // The buffer has stopped by itself, without a call to Stop.
    EXPECT_EQ(status, 0u);
    DWORD play = 1;
    DWORD write = 1;
    ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
    EXPECT_EQ(play, 0u);
    EXPECT_EQ(write, 0u);
    // Played again, it starts from its start.
    buffer->Play(0, 0, 0);
    EXPECT_EQ(Pull(1)[0], 1);
}

TEST_F(ManualDirectSound, ALoopingRingGoesRoundAndTheCursorsFollowIt)
{
    IDirectSoundBuffer* buffer = Buffer(Pcm(2, 16), 300 * 4);
    Fill(buffer, 300, [](int i) { return i + 1; }, [](int) { return 0; });
    ASSERT_EQ(buffer->SetCurrentPosition(100 * 4 + 3), DS_OK);  // rounded down to the block
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    DWORD status = 0;
    buffer->GetStatus(&status);
    EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    auto const out = Pull(882);
    for (int i = 0; i < 882; ++i) {
        // Output frame 0 is ring frame 100, with value 101; at output frame 200 the ring wraps and
        // the value is 1 again.
        ASSERT_EQ(out[2 * i], (100 + i) % 300 + 1) << i;
    }
    DWORD play = 0;
    DWORD write = 0;
    buffer->GetCurrentPosition(&play, &write);
    // 982 % 300 = 82 frames, or byte 328. The write cursor is at 1423 % 300 = 223 frames, or byte
    // 892.
    EXPECT_EQ(play, (100 + 882) % 300 * 4u);
    EXPECT_EQ(write, (100 + 882 + 441) % 300 * 4u);  // one pass ahead
    // Valid positions end below the buffer's size, so 1200 is refused, not wrapped to 0.
    EXPECT_EQ(buffer->SetCurrentPosition(300 * 4), DSERR_INVALIDPARAM);
    ASSERT_EQ(buffer->Stop(), DS_OK);
    buffer->GetCurrentPosition(&play, &write);
    EXPECT_EQ(write, play);
    EXPECT_EQ(Pull(1)[0], 0);
}

TEST_F(ManualDirectSound, LockGivesTheWrapAsASecondPart)
{
    IDirectSoundBuffer* buffer = Buffer(Pcm(2, 16), 400);
    void* first = nullptr;
    void* second = nullptr;
    DWORD firstBytes = 0;
    DWORD secondBytes = 0;
    // 200 bytes from offset 300 of 400: the first part holds the 100 up to the end, the second the
    // 100 from the start.
    ASSERT_EQ(buffer->Lock(300, 200, &first, &firstBytes, &second, &secondBytes, 0), DS_OK);
    EXPECT_EQ(firstBytes, 100u);
    EXPECT_EQ(secondBytes, 100u);
    EXPECT_EQ(static_cast<BYTE*>(first) - static_cast<BYTE*>(second), 300);
    EXPECT_EQ(buffer->Unlock(first, firstBytes, second, secondBytes), DS_OK);
    EXPECT_EQ(buffer->Unlock(first, 400, nullptr, 0), DSERR_INVALIDPARAM);  // past the end
    ASSERT_EQ(buffer->Lock(0, 100, &first, &firstBytes, &second, &secondBytes, 0), DS_OK);
    // A lock that does not wrap clears the second part, so the values left by the previous lock do
    // not survive.
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(secondBytes, 0u);
    EXPECT_EQ(buffer->Lock(400, 4, &first, &firstBytes, &second, &secondBytes, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->Lock(0, 404, &first, &firstBytes, &second, &secondBytes, 0), DSERR_INVALIDPARAM);
}

TEST_F(ManualDirectSound, VolumeAndPanAttenuateInHundredthsOfADecibel)
{
    struct Case {
        LONG volume;
        LONG pan;
        double left;
        double right;
    };
    Case const cases[] = {
        {0, 0, 1.0, 1.0},
        {-600, 0, std::pow(10.0, -0.3), std::pow(10.0, -0.3)},
        {0, -2000, 1.0, 0.1},
        {0, 2000, 0.1, 1.0},
        {-10000, 0, 1e-5, 1e-5},
        {0, DSBPAN_LEFT, 1.0, 1e-5},
    };
    IDirectSoundBuffer* buffer = Buffer(Pcm(2, 16), 441 * 4 * 4);
    Fill(buffer, 441 * 4, [](int) { return 20000; }, [](int) { return 20000; });
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.volume << " " << c.pan);
        ASSERT_EQ(buffer->SetVolume(c.volume), DS_OK);
        ASSERT_EQ(buffer->SetPan(c.pan), DS_OK);
        LONG volume = 1;
        LONG pan = 1;
        buffer->GetVolume(&volume);
        buffer->GetPan(&pan);
        EXPECT_EQ(volume, c.volume);
        EXPECT_EQ(pan, c.pan);
        buffer->SetCurrentPosition(0);
        buffer->Play(0, 0, 0);
        auto const out = Pull(1);
        // The tolerance of one step allows for rounding. At -100 dB, 20000 becomes 0.2, so silence
        // is accepted.
        EXPECT_NEAR(out[0], 20000 * c.left, 1.0);
        EXPECT_NEAR(out[1], 20000 * c.right, 1.0);
        buffer->Stop();
    }
    // Each of the three values lies one step outside the accepted range.
    EXPECT_EQ(buffer->SetVolume(1), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetPan(10001), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetFrequency(99), DSERR_INVALIDPARAM);
    // Controls the description did not ask for are not there.
    IDirectSoundBuffer* plain = Buffer(Pcm(2, 16), 400, DSBCAPS_STATIC);
    LONG value = 0;
    DWORD hz = 0;
    EXPECT_EQ(plain->SetVolume(0), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(plain->GetPan(&value), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(plain->SetFrequency(22050), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(plain->GetFrequency(&hz), DSERR_CONTROLUNAVAIL);
}

TEST_F(ManualDirectSound, MonoPlaysOnBothSidesAndHalfTheRateInterpolatesAcrossTheWrap)
{
    IDirectSoundBuffer* buffer = Buffer(Pcm(1, 16), 4 * 2);
    void* first = nullptr;
    DWORD bytes = 0;
    ASSERT_EQ(buffer->Lock(0, 8, &first, &bytes, nullptr, nullptr, 0), DS_OK);
    std::int16_t const values[4] = {1000, 2000, 3000, 4000};
    std::memcpy(first, values, 8);
    buffer->Unlock(first, bytes, nullptr, 0);
    // Half the output rate moves half a frame for each output frame, so every second output lies
    // midway between two samples.
    ASSERT_EQ(buffer->SetFrequency(22050), DS_OK);
    DWORD hz = 0;
    buffer->GetFrequency(&hz);
    EXPECT_EQ(hz, 22050u);
    buffer->Play(0, 0, DSBPLAY_LOOPING);
    auto const out = Pull(10);
    // The eighth value, 2500, is midway between the last sample, 4000, and the first, 1000: the
    // interpolation looks across the wrap.
    int const wanted[10] = {1000, 1500, 2000, 2500, 3000, 3500, 4000, 2500, 1000, 1500};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(out[2 * i], wanted[i]) << i;
        EXPECT_EQ(out[2 * i + 1], wanted[i]) << i;
    }
    ASSERT_EQ(buffer->SetFrequency(DSBFREQUENCY_ORIGINAL), DS_OK);
    buffer->GetFrequency(&hz);
    EXPECT_EQ(hz, 44100u);
}

// A looping ring played at other rates, mono and stereo, against a model of
// linear interpolation: the same line inside the ring, at its wrap and across passes.
TEST_F(ManualDirectSound, ConvertedRingsFollowTheInterpolationModel)
{
    struct Case {
        WORD channels;
        DWORD hz;
    };
    // Divided by 44100 these rates give steps of 0.9, 1.5, 0.37, 0.9, 1.99 and 1 frame.
    Case const cases[] = {{2, 39690}, {2, 66150}, {2, 16317}, {1, 39690}, {1, 87759}, {2, 44100}};
    DWORD const frames = 500;
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels at " << c.hz);
        // Values from -1000 to 999 that rise by 37 a frame and drop sharply at the modulus, so a
        // wrong neighbour is noticed. The second channel is shifted by 500, which shows swapped
        // sides.
        auto sample = [](int frame, int channel) {
            return static_cast<double>((frame * 37 + channel * 500) % 2000 - 1000);
        };
        IDirectSoundBuffer* buffer = Buffer(Pcm(c.channels, 16), frames * 2 * c.channels);
        void* first = nullptr;
        DWORD bytes = 0;
        ASSERT_EQ(buffer->Lock(0, 0, &first, &bytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
        auto* samples = static_cast<std::int16_t*>(first);
        for (int f = 0; f < static_cast<int>(frames); ++f) {
            for (int ch = 0; ch < c.channels; ++ch) {
                samples[f * c.channels + ch] = static_cast<std::int16_t>(sample(f, ch));
            }
        }
        buffer->Unlock(first, bytes, nullptr, 0);
        ASSERT_EQ(buffer->SetFrequency(c.hz), DS_OK);
        buffer->Play(0, 0, DSBPLAY_LOOPING);
        // Five passes: even the slowest step, 0.37, covers about 815 frames and so goes past the
        // wrap at 500.
        auto const out = Pull(2205);
        double const step = c.hz / 44100.0;
        for (int i = 0; i < 2205; ++i) {
            double const x = i * step;
            int const whole = static_cast<int>(x);
            // The position splits into a frame and a fraction. At step 0.9, output 1 lies 0.9 of
            // the way from -1000 to -963 on the left, which gives -966.7.
            double const t = x - whole;
            for (int d = 0; d < 2; ++d) {
                int const ch = c.channels == 1 ? 0 : d;
                double const a = sample(whole % static_cast<int>(frames), ch);
                double const b = sample((whole + 1) % static_cast<int>(frames), ch);
                ASSERT_NEAR(out[static_cast<size_t>(2 * i + d)], a + (b - a) * t, 1.0) << i << " " << d;
            }
        }
        // The fixture keeps the buffer until TearDown, so without this stop it would go on looping
        // and mix into the next case.
        buffer->Stop();
    }
}

TEST_F(ManualDirectSound, ADuplicateSharesThePcmWithACursorOfItsOwn)
{
    IDirectSoundBuffer* buffer = Buffer(Pcm(2, 16), 1000 * 4);
    Fill(buffer, 1000, [](int i) { return i + 1; }, [](int) { return 0; });
    buffer->SetVolume(-600);
    IDirectSoundBuffer* copy = nullptr;
    ASSERT_EQ(sound_->DuplicateSoundBuffer(buffer, &copy), DS_OK);
    buffers_.push_back(copy);
    LONG volume = 0;
    copy->GetVolume(&volume);
    // The duplicate starts with the volume the source had when it was copied. Later changes are
    // separate, so both are set to full volume below.
    EXPECT_EQ(volume, -600);
    buffer->SetVolume(0);
    copy->SetVolume(0);
    buffer->Play(0, 0, 0);
    Pull(441);
    copy->Play(0, 0, 0);
    auto const out = Pull(1);
    // The source is one pass ahead at frame 441, value 442, and the copy is at frame 0, value 1;
    // the output is their sum.
    EXPECT_EQ(out[0], 442 + 1);
    // What is written through one is heard through the other.
    void* first = nullptr;
    DWORD bytes = 0;
    // The copy has played 441 frames, so frame 442, at byte 441 * 4 + 4, is still ahead of it.
    ASSERT_EQ(buffer->Lock(441 * 4 + 4, 4, &first, &bytes, nullptr, nullptr, 0), DS_OK);
    std::int16_t const loud[2] = {10000, 0};
    std::memcpy(first, loud, 4);
    buffer->Unlock(first, bytes, nullptr, 0);
    // With the source silent, the next output comes from the copy alone.
    buffer->Stop();
    auto const next = Pull(2);
    EXPECT_EQ(next[2], 10000);  // the copy's frame 442
}

TEST_F(ManualDirectSound, ThePrimaryFormatSetsTheOutputWhileNoBufferExists)
{
    // A primary buffer is described with no size and no format; the format is set afterwards
    // through SetFormat.
    DSBUFFERDESC description{DSBUFFERDESC_SIZE, DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr, {}};
    IDirectSoundBuffer* primary = nullptr;
    ASSERT_EQ(sound_->CreateSoundBuffer(&description, &primary, nullptr), DS_OK);
    buffers_.push_back(primary);
    WAVEFORMATEX format = Pcm(2, 16, 22050);
    ASSERT_EQ(primary->SetFormat(&format), DS_OK);
    EXPECT_EQ(TestManualAudioRate(), 22050);
    WAVEFORMATEX odd = Pcm(2, 24, 22050);
    EXPECT_EQ(primary->SetFormat(&odd), DSERR_BADFORMAT);
    void* first = nullptr;
    DWORD bytes = 0;
    // The priority level is enough to set the primary format but not to write into the primary
    // buffer.
    EXPECT_EQ(primary->Lock(0, 4, &first, &bytes, nullptr, nullptr, 0), DSERR_PRIOLEVELNEEDED);
    // With a buffer made, the output keeps its format.
    Buffer(Pcm(1, 8), 100);
    format = Pcm(2, 16, 44100);
    // The call still succeeds although the output stays at 22050 Hz, so its result does not tell
    // whether the rate changed.
    ASSERT_EQ(primary->SetFormat(&format), DS_OK);
    EXPECT_EQ(TestManualAudioRate(), 22050);
}

// On SDL's output (the dummy driver in CI) the cursor of a looping buffer
// moves by itself, and releasing the buffer waits for a running pass.
TEST(DirectSound, SdlOutputMovesTheCursorOnItsOwnThread)
{
    // No output kind is chosen here, so the test counts on the earlier ones having reset theirs.
    IDirectSound* sound = MakeDirectSound();
    ASSERT_EQ(sound->Initialize(nullptr), DS_OK);
    ASSERT_EQ(sound->SetCooperativeLevel(SomeWindow, DSSCL_PRIORITY), DS_OK);
    WAVEFORMATEX format = Pcm(2, 16);
    DSBUFFERDESC description{DSBUFFERDESC_SIZE, DSBCAPS_GETCURRENTPOSITION2, 44100 * 4, 0, &format, {}};
    IDirectSoundBuffer* buffer = nullptr;
    ASSERT_EQ(sound->CreateSoundBuffer(&description, &buffer, nullptr), DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    DWORD play = 0;
    // Waits up to 2000 times 5 ms, about ten seconds, for the output's thread, and leaves as soon
    // as the cursor has moved.
    for (int i = 0; i < 2000 && play == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        buffer->GetCurrentPosition(&play, nullptr);
    }
    EXPECT_NE(play, 0u);
    EXPECT_EQ(buffer->Release(), 0u);
    EXPECT_EQ(sound->Release(), 0u);
    EXPECT_EQ(TestLiveAudioEngines(), 0);
}

}  // namespace
