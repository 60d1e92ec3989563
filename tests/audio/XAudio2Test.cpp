// XAudio2 over the mixer, checked sample by sample on the manual device.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "Audio/Audio.h"
#include "Audio/AudioTestHooks.h"
#include "Modules/ModulesTestHooks.h"

using namespace platform;

namespace {

// Fills the fields in WAVEFORMATEX order and derives the block size and byte rate from the rest: 2
// channels of 16 bits at 44,100 Hz give a block of 4 bytes and 176,400 bytes per second. Tests
// that need an inconsistent format spoil a field of the result afterwards.
WAVEFORMATEX SourcePcm(WORD channels, WORD bits, DWORD rate = 44100, WORD tag = WAVE_FORMAT_PCM)
{
    WORD const block = static_cast<WORD>(channels * bits / 8);
    return {tag, channels, rate, rate * block, block, bits, 0};
}

// A 2.8 engine with a mastering voice on the manual device.
class ManualEngine : public ::testing::Test {
protected:
    // Loads the library at run time and takes the create function from it by name. A failed ASSERT
    // here skips the test body but not TearDown, which is why the master and the engine are
    // checked for null there.
    void SetUp() override
    {
        TestSetAudioOutput(AudioOutputKind::Manual);
        module_ = LoadLibraryA("XAudio2_8.dll");
        ASSERT_NE(module_, nullptr);
        auto create = reinterpret_cast<XAudio2CreateFunction>(GetProcAddress(module_, "XAudio2Create"));
        ASSERT_NE(create, nullptr);
        ASSERT_EQ(create(&engine_, 0, XAUDIO2_DEFAULT_PROCESSOR), S_OK);
        ASSERT_EQ(engine_->CreateMasteringVoice(&master_, 0, 44100, 0, nullptr, nullptr, AudioCategory_GameEffects),
            S_OK);
        // The tests count on these two values: 441 frames are one 10 ms pass at 44,100 Hz, and
        // frame i of a pull lies at out[2 * i] (left) and out[2 * i + 1] (right).
        ASSERT_EQ(TestManualAudioRate(), 44100);
        ASSERT_EQ(TestManualAudioChannels(), 2);
    }
    // Takes things down from the sources to the engine. Submix voices are not in voices_: those a
    // test leaves behind go with the engine's release. The counts are read before the reset, so a
    // voice or engine that outlives its test fails that test and not a later one.
    void TearDown() override
    {
        for (IXAudio2SourceVoice* voice : voices_) {
            voice->DestroyVoice();
        }
        if (master_ != nullptr) {
            master_->DestroyVoice();
        }
        if (engine_ != nullptr) {
            engine_->Release();
        }
        // The create function came from this module, so the module stays loaded until the engine
        // is gone.
        FreeLibrary(module_);
        EXPECT_EQ(TestLiveAudioVoices(), 0);
        EXPECT_EQ(TestLiveAudioEngines(), 0);
        TestResetAudio();
        TestResetModules();
    }

    // Creates a source voice with no send list, so it plays into the mastering voice, and records
    // it for TearDown. A test that destroys such a voice itself must also take it out of voices_,
    // or it would be destroyed a second time. On failure the test is marked failed and null is
    // returned.
    IXAudio2SourceVoice* Voice(WAVEFORMATEX const& format, IXAudio2VoiceCallback* callback = nullptr,
        float maxRatio = 2.0f)
    {
        IXAudio2SourceVoice* voice = nullptr;
        EXPECT_EQ(engine_->CreateSourceVoice(&voice, &format, 0, maxRatio, callback), S_OK);
        if (voice != nullptr) {
            voices_.push_back(voice);
        }
        return voice;
    }

    // Queues one buffer. XAudio2 reads the samples from the caller's memory while it plays, so
    // data must stay valid until the buffer has ended; the XAUDIO2_BUFFER record itself may go at
    // once. The ASSERT returns from this helper only, so the calling test runs on after a refused
    // buffer.
    static void Submit(IXAudio2SourceVoice* voice, void const* data, UINT32 bytes, void* context = nullptr,
        UINT32 loopCount = 0, UINT32 flags = 0)
    {
        XAUDIO2_BUFFER buffer{};
        buffer.Flags = flags;
        buffer.AudioBytes = bytes;
        buffer.pAudioData = static_cast<BYTE const*>(data);
        buffer.LoopCount = loopCount;
        buffer.pContext = context;
        ASSERT_EQ(voice->SubmitSourceBuffer(&buffer), S_OK);
    }

    // Whole processing passes (10 ms), so that what a test changes between
    // pulls is heard from the first frame of the next pull.
    static std::vector<std::int16_t> Pull(int frames)
    {
        int const pass = TestManualAudioRate() / 100;
        // Integer division rounds up to whole passes: (6 + 440) / 441 * 441 is 441, and 442 frames
        // become 882.
        int const whole = (frames + pass - 1) / pass * pass;
        // The filler is not zero, so samples the mixer fails to write cannot pass for silence.
        std::vector<std::int16_t> out(static_cast<size_t>(whole * 2), 12345);
        EXPECT_EQ(TestPullAudio(out.data(), whole), whole);
        return out;
    }

    HMODULE module_ = nullptr;
    IXAudio2* engine_ = nullptr;
    IXAudio2MasteringVoice* master_ = nullptr;
    std::vector<IXAudio2SourceVoice*> voices_;
};

// Every sample layout reaches the output exactly where 16 bits can hold it.
struct LayoutCase {
    char const* name;
    WAVEFORMATEX format;
    std::vector<BYTE> frame;  // one frame of the source
    // What the output must hold after conversion to 16 bits. A mono source is expected at full
    // level on both sides, so its left and right are equal.
    std::int16_t left;
    std::int16_t right;
};

TEST_F(ManualEngine, EverySampleLayoutReachesTheOutput)
{
    float const half = 0.5f;
    float const big = 3.0f;
    BYTE halfBytes[4];
    BYTE bigBytes[4];
    std::memcpy(halfBytes, &half, 4);
    std::memcpy(bigBytes, &big, 4);
    // How the expected values come about: u8 is centred on 128 and scaled by 256, so 0xC0 gives 64
    // * 256 = 16384 and 0xFF gives 127 * 256 = 32512. For s24 the low byte goes: 0x123400 becomes
    // 0x1234, and 0xFFFFFF, which is -1, becomes 0 and not -1. For s32, 0xC0000000 / 65536 is
    // -16384. Float 0.5 is 0.5 * 32768 = 16384, and 3.0 is held at 32767.
    std::vector<LayoutCase> const cases = {
        {"u8 mono", SourcePcm(1, 8), {0xC0}, 16384, 16384},
        {"u8 stereo", SourcePcm(2, 8), {0x00, 0xFF}, -32768, 32512},
        {"s16 stereo", SourcePcm(2, 16), {0x34, 0x12, 0xFE, 0xFF}, 0x1234, -2},
        {"s16 mono", SourcePcm(1, 16), {0x00, 0x80}, -32768, -32768},
        {"s24 stereo", SourcePcm(2, 24), {0x00, 0x34, 0x12, 0xFF, 0xFF, 0xFF}, 0x1234, 0},
        {"s32 mono", SourcePcm(1, 32), {0x00, 0x00, 0x00, 0xC0}, -16384, -16384},
        {"float stereo", SourcePcm(2, 32, 44100, WAVE_FORMAT_IEEE_FLOAT),
            {halfBytes[0], halfBytes[1], halfBytes[2], halfBytes[3], bigBytes[0], bigBytes[1], bigBytes[2], bigBytes[3]},
            16384, 32767},
    };
    for (LayoutCase const& c : cases) {
        SCOPED_TRACE(c.name);
        IXAudio2SourceVoice* voice = Voice(c.format);
        ASSERT_NE(voice, nullptr);
        std::vector<BYTE> data;
        // Four equal frames against six examined: frames 0 to 3 carry the sample, and out[8]
        // (frame 4, left) and out[11] (frame 5, right) lie behind the end of the data.
        for (int i = 0; i < 4; ++i) {
            data.insert(data.end(), c.frame.begin(), c.frame.end());
        }
        Submit(voice, data.data(), static_cast<UINT32>(data.size()));
        voice->Start();
        auto const out = Pull(6);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(out[2 * i], c.left) << i;
            EXPECT_EQ(out[2 * i + 1], c.right) << i;
        }
        EXPECT_EQ(out[8], 0);  // the voice ran dry: silence, not old data
        EXPECT_EQ(out[11], 0);
        // The voice goes before the next case so that each layout is heard alone. It is the last
        // entry of voices_, hence pop_back.
        voice->DestroyVoice();
        voices_.pop_back();
    }
}

TEST_F(ManualEngine, VoicesAddUpAndClipInsteadOfWrapping)
{
    // Two stereo frames. The first adds up within range: 1000 + 24 and -1000 + 24. The second
    // reaches 60000 and -60000, which would wrap to -5536 and 5536 in 16 bits and must stop at the
    // limits instead.
    std::int16_t const a[] = {1000, -1000, 30000, -30000};
    std::int16_t const b[] = {24, 24, 30000, -30000};
    IXAudio2SourceVoice* first = Voice(SourcePcm(2, 16));
    IXAudio2SourceVoice* second = Voice(SourcePcm(2, 16));
    Submit(first, a, sizeof a);
    Submit(second, b, sizeof b);
    first->Start();
    second->Start();
    auto const out = Pull(2);
    EXPECT_EQ(out[0], 1024);
    EXPECT_EQ(out[1], -976);
    EXPECT_EQ(out[2], 32767);
    EXPECT_EQ(out[3], -32768);
}

TEST_F(ManualEngine, VolumeChannelVolumesMatrixAndMasterVolumeMultiply)
{
    std::vector<std::int16_t> data(8, 16384);
    IXAudio2SourceVoice* voice = Voice(SourcePcm(2, 16));
    Submit(voice, data.data(), static_cast<UINT32>(data.size() * 2));
    ASSERT_EQ(voice->SetVolume(0.5f), S_OK);
    float const channels[] = {1.0f, 0.25f};
    ASSERT_EQ(voice->SetChannelVolumes(2, channels), S_OK);
    // The count must equal the voice's own channels, two here. The refused call must leave the
    // levels set above in force, since the output below is computed with them.
    float const wrong[] = {1.0f};
    EXPECT_EQ(voice->SetChannelVolumes(1, wrong), E_INVALIDARG);
    // Both source channels into the left output, nothing into the right.
    float const matrix[] = {1.0f, 1.0f, 0.0f, 0.0f};
    ASSERT_EQ(voice->SetOutputMatrix(master_, 2, 2, matrix), S_OK);
    master_->SetVolume(2.0f);
    voice->Start();
    auto const out = Pull(1);
    // Voice volume 0.5, then the left row's sum 1 * 1 + 0.25 * 1 = 1.25, then the master's 2:
    // 16384 becomes 20480. The intermediate factors do not clip, and the result stays below 32767.
    EXPECT_EQ(out[0], 16384 * 0.5 * 1.25 * 2);
    EXPECT_EQ(out[1], 0);
    float volume = 0.0f;
    voice->GetVolume(&volume);
    // The getter gives back the voice's own volume, not its product with the channel or master
    // volumes.
    EXPECT_EQ(volume, 0.5f);
}

TEST_F(ManualEngine, FrequencyRatioResamplesAcrossBufferJoinsWithoutAStep)
{
    // A ramp split over three buffers played at half speed: every output
    // sample lies on the straight line, also at the joins.
    std::vector<std::int16_t> ramp(60);
    for (size_t i = 0; i < ramp.size(); ++i) {
        ramp[i] = static_cast<std::int16_t>(i * 100);
    }
    IXAudio2SourceVoice* voice = Voice(SourcePcm(1, 16));
    // The lengths are in bytes: 20 mono frames of 2 bytes each.
    Submit(voice, ramp.data(), 20 * 2);
    Submit(voice, ramp.data() + 20, 20 * 2);
    Submit(voice, ramp.data() + 40, 20 * 2);
    ASSERT_EQ(voice->SetFrequencyRatio(0.5f), S_OK);
    voice->Start();
    auto const out = Pull(100);
    // Output i lies at source frame i / 2, so its value is i * 50. Output 39 falls on frame 19.5,
    // between the last frame of the first buffer (1900) and the first of the second (2000), and
    // must be 1950. The last one checked, 97, is at frame 48.5, well inside the third buffer.
    for (int i = 0; i < 100 - 2; ++i) {
        EXPECT_EQ(out[2 * i], i * 50) << i;
    }
    // Twice the speed takes every other frame; the ratio is capped at the voice's maximum.
    IXAudio2SourceVoice* fast = Voice(SourcePcm(1, 16));
    Submit(fast, ramp.data(), static_cast<UINT32>(ramp.size() * 2));
    // Voice() created it with a maximum ratio of 2, so 8 is accepted but lowered to 2, as the
    // getter shows. Output i is then source frame 2 * i, with the value i * 200.
    ASSERT_EQ(fast->SetFrequencyRatio(8.0f), S_OK);
    float ratio = 0.0f;
    fast->GetFrequencyRatio(&ratio);
    EXPECT_EQ(ratio, 2.0f);
    // Playing voices are added together, so the first one is stopped to leave the second alone in
    // the mix.
    voice->Stop();
    fast->Start();
    auto const quick = Pull(10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(quick[2 * i], i * 200) << i;
    }
}

// A looping buffer played at other rates, mono and stereo, against a model of
// linear interpolation: the same line inside the run, at the loop's wrap and
// across passes.
TEST_F(ManualEngine, ConvertedLoopsFollowTheInterpolationModel)
{
    struct Case {
        WORD channels;
        float ratio;
    };
    Case const cases[] = {{2, 0.9f}, {2, 1.5f}, {2, 0.37f}, {1, 0.9f}, {1, 1.99f}};
    int const frames = 500;
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels at " << c.ratio);
        std::vector<std::int16_t> data(static_cast<size_t>(frames * c.channels));
        // A sawtooth from -1000 to 999 with the right channel 500 ahead, so swapped channels show.
        // It also jumps at the loop's join: frame 499 is -537 and frame 0 is -1000, so
        // interpolating towards anything but frame 0 there misses the model.
        auto sample = [&](int frame, int channel) {
            return static_cast<double>((frame * 37 + channel * 500) % 2000 - 1000);
        };
        for (int f = 0; f < frames; ++f) {
            for (int ch = 0; ch < c.channels; ++ch) {
                data[static_cast<size_t>(f * c.channels + ch)] = static_cast<std::int16_t>(sample(f, ch));
            }
        }
        IXAudio2SourceVoice* voice = Voice(SourcePcm(c.channels, 16));
        Submit(voice, data.data(), static_cast<UINT32>(data.size() * 2), nullptr, XAUDIO2_LOOP_INFINITE);
        ASSERT_EQ(voice->SetFrequencyRatio(c.ratio), S_OK);
        voice->Start();
        // Five passes. Even the slowest case, 0.37, gets to source frame 815 and so crosses the
        // loop's end at 500 once; 1.99 crosses it eight times.
        auto const out = Pull(2205);
        // The model takes the float the voice was given, not the decimal in the table: 0.9f is
        // slightly less than 0.9, and over 2,205 frames the difference would add up.
        double const step = static_cast<double>(c.ratio);
        for (int i = 0; i < 2205; ++i) {
            // The position is computed afresh for every frame instead of being summed up, so the
            // model itself does not drift. At ratio 1.5, output 333 lies at 499.5: halfway between
            // frame 499 and, through the modulo, frame 0.
            double const x = i * step;
            int const whole = static_cast<int>(x);
            double const t = x - whole;
            for (int d = 0; d < 2; ++d) {
                int const ch = c.channels == 1 ? 0 : d;
                double const a = sample(whole % frames, ch);
                double const b = sample((whole + 1) % frames, ch);
                // One step of tolerance leaves room for the rounding to 16 bits and for small
                // differences in the mixer's position arithmetic.
                ASSERT_NEAR(out[static_cast<size_t>(2 * i + d)], a + (b - a) * t, 1.0) << i << " " << d;
            }
        }
        // The buffer loops for ever, so without the stop this voice would add to the next case's
        // output.
        voice->Stop();
    }
}

TEST_F(ManualEngine, OtherSourceRatesAreConvertedToTheOutputRate)
{
    // 22,050 Hz doubles every frame's time: midpoints in between.
    std::int16_t const data[] = {0, 1000, 2000, 3000};
    IXAudio2SourceVoice* voice = Voice(SourcePcm(1, 16, 22050));
    Submit(voice, data, sizeof data);
    voice->Start();
    auto const out = Pull(6);
    // Output i lies at source frame i / 2: output 5 is at 2.5, between 2000 and 3000. The check
    // ends before output 7, at 3.5, which would have no following frame to interpolate towards.
    std::int16_t const wanted[] = {0, 500, 1000, 1500, 2000, 2500};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(out[2 * i], wanted[i]) << i;
    }
}

TEST_F(ManualEngine, BuffersLoopTheirCountAndThenEnd)
{
    std::int16_t const data[] = {1, 2, 3};
    IXAudio2SourceVoice* voice = Voice(SourcePcm(1, 16));
    XAUDIO2_BUFFER buffer{};
    buffer.AudioBytes = sizeof data;
    buffer.pAudioData = reinterpret_cast<BYTE const*>(data);
    // The loop runs from frame 1 to the end of the data, as no loop length is given. LoopCount
    // counts the repeats after the first play: 1 2 3, then 2 3 twice, which makes 7 frames and
    // then silence.
    buffer.LoopBegin = 1;
    buffer.LoopCount = 2;
    ASSERT_EQ(voice->SubmitSourceBuffer(&buffer), S_OK);
    voice->Start();
    auto const out = Pull(9);
    std::int16_t const wanted[] = {1, 2, 3, 2, 3, 2, 3, 0, 0};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(out[2 * i], wanted[i]) << i;
    }
    // The same record is used again with one field changed. The data has 3 frames, so a loop that
    // begins at 5 has nothing to play, and the refused buffer must not enter the queue ahead of
    // the next one.
    buffer.LoopBegin = 5;  // outside the data
    EXPECT_EQ(voice->SubmitSourceBuffer(&buffer), XAUDIO2_E_INVALID_CALL);
    buffer.LoopBegin = 0;
    buffer.LoopCount = XAUDIO2_LOOP_INFINITE;
    ASSERT_EQ(voice->SubmitSourceBuffer(&buffer), S_OK);
    auto const endless = Pull(3000);
    // The first buffer had ended within the earlier pull, so the endless one starts at frame 0 of
    // this pull. 2999 % 3 is 2, so the sample expected here is 3, after 999 full rounds.
    EXPECT_EQ(endless[2 * 2999], wanted[2999 % 3 == 0 ? 0 : 2999 % 3]);
}

// Records what the voice reports and feeds it from its pass-start callback,
// the way the engine's sound buffers do.
class Feeder : public IXAudio2VoiceCallback {
public:
    // Called before the voice is mixed, with the number of bytes the pass still lacks; what is
    // submitted here is heard in the same pass. The shortfall is filled with buffers of at most
    // 735 mono 16-bit frames, so a pass of 441 frames gets one buffer of 882 bytes. The source
    // must hold as many samples as the test will pull, and must not be resized while buffers point
    // into it.
    void OnVoiceProcessingPassStart(UINT32 bytesRequired) override
    {
        required.push_back(bytesRequired);
        if (feed && voice != nullptr) {
            UINT32 submitted = 0;
            while (submitted < bytesRequired) {
                UINT32 const bytes = std::min<UINT32>(bytesRequired - submitted, 735 * 2);
                XAUDIO2_BUFFER buffer{};
                buffer.AudioBytes = bytes;
                buffer.pAudioData = reinterpret_cast<BYTE const*>(source.data() + next);
                // The context is the position in source just behind this buffer: 441 for the
                // first, 882 for the second. OnBufferEnd records it, so the list of ended buffers
                // also tells how far playback has come.
                buffer.pContext = reinterpret_cast<void*>(static_cast<uintptr_t>(next + bytes / 2));
                voice->SubmitSourceBuffer(&buffer);
                next += bytes / 2;
                submitted += bytes;
            }
        }
    }
    void OnVoiceProcessingPassEnd() override { ++passEnds; }
    void OnStreamEnd() override { ++streamEnds; }
    void OnBufferStart(void*) override {}
    void OnBufferEnd(void* context) override { ended.push_back(reinterpret_cast<uintptr_t>(context)); }
    void OnLoopEnd(void*) override {}
    void OnVoiceError(void*, HRESULT) override {}

    // Set by the test after creation, because the voice takes its callback when it is created and
    // cannot be known to it before. While this is null or feed is false, the pass start is
    // recorded but nothing is submitted.
    IXAudio2SourceVoice* voice = nullptr;
    bool feed = false;
    std::vector<std::int16_t> source;
    size_t next = 0;
    // One entry for each pass in which the voice was asked, in order, so the index is the number
    // of the pass.
    std::vector<UINT32> required;
    std::vector<uintptr_t> ended;
    int passEnds = 0;
    int streamEnds = 0;
};

TEST_F(ManualEngine, BytesRequiredIsTheShortfallOfTheComingPass)
{
    Feeder feeder;
    IXAudio2SourceVoice* voice = Voice(SourcePcm(1, 16), &feeder);
    std::vector<std::int16_t> data(441 * 3, 7);
    voice->Start();
    Pull(441);  // one pass with nothing queued
    // An ASSERT, because the element is read on the next line.
    ASSERT_EQ(feeder.required.size(), 1u);
    EXPECT_EQ(feeder.required[0], 441u * 2);
    // 541 frames: one whole pass and 100 over. The pass after next therefore lacks 441 - 100 = 341
    // frames, which is 682 bytes.
    Submit(voice, data.data(), 441 * 2 + 100 * 2);
    Pull(441);  // enough was queued for this pass; 100 frames are left for the next
    EXPECT_EQ(feeder.required[1], 0u);
    Pull(441);
    EXPECT_EQ(feeder.required[2], (441u - 100u) * 2);
    EXPECT_EQ(feeder.passEnds, 3);
    // A stopped voice is not asked.
    voice->Stop();
    Pull(441);
    EXPECT_EQ(feeder.required.size(), 3u);
}

TEST_F(ManualEngine, ACallbackThatSubmitsWhatIsRequiredPlaysWithoutAGap)
{
    Feeder feeder;
    feeder.source.resize(44100);
    for (size_t i = 0; i < feeder.source.size(); ++i) {
        // Stays within 16 bits, and neighbouring frames differ, so a dropped, repeated or silent
        // frame shows at its exact index.
        feeder.source[i] = static_cast<std::int16_t>(i % 20000);
    }
    feeder.feed = true;
    IXAudio2SourceVoice* voice = Voice(SourcePcm(1, 16), &feeder);
    // Must come before the first pull; without it the callback would submit nothing and the voice
    // would stay silent.
    feeder.voice = voice;
    voice->Start();
    // Fifty passes, half a second, each fed from inside the callback. This also shows that a voice
    // accepts buffers while it is being processed.
    auto const out = Pull(441 * 50);
    for (int i = 0; i < 441 * 50; ++i) {
        ASSERT_EQ(out[2 * i], i % 20000) << i;
    }
    // Buffer ends arrive in order, each once all its frames were mixed.
    ASSERT_FALSE(feeder.ended.empty());
    for (size_t i = 1; i < feeder.ended.size(); ++i) {
        EXPECT_LT(feeder.ended[i - 1], feeder.ended[i]);
    }
    // A context is the end position of its buffer, so none may lie beyond the 22,050 frames
    // pulled. It is not required to be equal, which leaves open in which pass the last end is
    // reported.
    EXPECT_LE(feeder.ended.back(), 441u * 50);
    XAUDIO2_VOICE_STATE state{};
    voice->GetState(&state);
    EXPECT_EQ(state.SamplesPlayed, 441u * 50);
}

TEST_F(ManualEngine, StopKeepsTheQueueAndFlushEndsItsBuffers)
{
    Feeder feeder;
    IXAudio2SourceVoice* voice = Voice(SourcePcm(1, 16), &feeder);
    std::vector<std::int16_t> data(1000, 5);
    Submit(voice, data.data(), 400 * 2, reinterpret_cast<void*>(1), 0, XAUDIO2_END_OF_STREAM);
    Submit(voice, data.data(), 400 * 2, reinterpret_cast<void*>(2));
    voice->Start();
    // One pass takes all 400 frames of the first buffer and 41 of the second. So one buffer is
    // left, the current context is 2, and the end of the stream has been reported once, for the
    // first buffer, which carried the flag.
    Pull(441);
    voice->Stop();
    XAUDIO2_VOICE_STATE state{};
    voice->GetState(&state);
    EXPECT_EQ(state.BuffersQueued, 1u);
    EXPECT_EQ(state.pCurrentBufferContext, reinterpret_cast<void*>(2));
    EXPECT_EQ(feeder.streamEnds, 1);
    // A stopped voice gives silence although a buffer is queued; the restart below goes on with
    // that buffer without a new submit.
    auto const silent = Pull(10);
    EXPECT_EQ(silent[0], 0);
    voice->Start();
    auto const resumed = Pull(10);
    EXPECT_EQ(resumed[0], 5);
    voice->Stop();
    voice->FlushSourceBuffers();
    voice->GetState(&state);
    EXPECT_EQ(state.BuffersQueued, 0u);
    Pull(441);  // the flushed buffer's end is reported in the next pass
    ASSERT_EQ(feeder.ended.size(), 2u);
    EXPECT_EQ(feeder.ended[1], 2u);
}

TEST_F(ManualEngine, StoppedEngineMixesNothing)
{
    std::int16_t const data[] = {100, 100, 100, 100};
    IXAudio2SourceVoice* voice = Voice(SourcePcm(2, 16));
    Submit(voice, data, sizeof data);
    voice->Start();
    engine_->StopEngine();
    // A pull covers a whole pass, far more than the two frames queued. That the first sample is
    // still heard after the restart shows that the stopped engine took nothing from the queue.
    EXPECT_EQ(Pull(1)[0], 0);
    ASSERT_EQ(engine_->StartEngine(), S_OK);
    EXPECT_EQ(Pull(1)[0], 100);
}

TEST_F(ManualEngine, RefusesWhatItCannotPlay)
{
    IXAudio2SourceVoice* voice = nullptr;
    WAVEFORMATEX bad = SourcePcm(2, 16);
    // Two channels of 16 bits need a block of 4, so the format contradicts itself. The two formats
    // after it are consistent, and are refused for 64-bit samples and for a rate of zero.
    bad.nBlockAlign = 3;
    EXPECT_EQ(engine_->CreateSourceVoice(&voice, &bad), E_INVALIDARG);
    WAVEFORMATEX const doubles = SourcePcm(1, 64, 44100, WAVE_FORMAT_IEEE_FLOAT);
    EXPECT_EQ(engine_->CreateSourceVoice(&voice, &doubles), E_INVALIDARG);
    WAVEFORMATEX const noRate = SourcePcm(1, 16, 0);
    EXPECT_EQ(engine_->CreateSourceVoice(&voice, &noRate), E_INVALIDARG);
    // One variable is passed to all three calls, so this shows that none of them wrote a voice to
    // it.
    EXPECT_EQ(voice, nullptr);
    // The fixture has already made the engine's one mastering voice; a second is refused.
    IXAudio2MasteringVoice* second = nullptr;
    EXPECT_EQ(engine_->CreateMasteringVoice(&second), XAUDIO2_E_INVALID_CALL);
    IXAudio2SourceVoice* good = Voice(SourcePcm(2, 16));
    // Three 16-bit samples are 6 bytes, one and a half stereo frames of 4 bytes.
    std::int16_t odd[3] = {};
    XAUDIO2_BUFFER buffer{};
    buffer.AudioBytes = sizeof odd;  // not whole frames
    buffer.pAudioData = reinterpret_cast<BYTE const*>(odd);
    EXPECT_EQ(good->SubmitSourceBuffer(&buffer), XAUDIO2_E_INVALID_CALL);
    buffer.AudioBytes = 0;
    EXPECT_EQ(good->SubmitSourceBuffer(&buffer), XAUDIO2_E_INVALID_CALL);
}

// Runs without the fixture, because it makes its engines by other ways, so it chooses the manual
// output and resets the hooks itself.
TEST(XAudio2, VersionsAndTheirAbsence)
{
    TestSetAudioOutput(AudioOutputKind::Manual);
    // 2.7 through COM: Initialize first, device 0 only.
    IXAudio2_7* engine = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_XAudio2_7, nullptr, CLSCTX_ALL, IID_IXAudio2_7, reinterpret_cast<void**>(&engine)),
        S_OK);
    IXAudio2MasteringVoice* master = nullptr;
    // Between CoCreateInstance and Initialize the 2.7 engine exists but cannot make voices yet.
    EXPECT_EQ(engine->CreateMasteringVoice(&master), XAUDIO2_E_INVALID_CALL);
    ASSERT_EQ(engine->Initialize(0, XAUDIO2_DEFAULT_PROCESSOR), S_OK);
    XAUDIO2_DEVICE_DETAILS details{};
    ASSERT_EQ(engine->GetDeviceDetails(0, &details), S_OK);
    EXPECT_EQ(details.OutputFormat.nChannels, 2);
    // The last argument is the device index in 2.7; 1 is refused because device 0 is the only one.
    EXPECT_EQ(engine->CreateMasteringVoice(&master, 0, 44100, 0, 1), E_INVALIDARG);
    ASSERT_EQ(engine->CreateMasteringVoice(&master, 0, 44100, 0, 0), S_OK);
    master->DestroyVoice();
    engine->Release();
    EXPECT_EQ(TestLiveAudioEngines(), 0);

    // Each road can be taken away.
    TestSetModuleAbsent("XAudio2_8.dll", true);
    EXPECT_EQ(LoadLibraryA("XAudio2_8.dll"), nullptr);
    TestSetComClassAbsent(CLSID_XAudio2_7, true);
    EXPECT_EQ(CoCreateInstance(CLSID_XAudio2_7, nullptr, CLSCTX_ALL, IID_IXAudio2_7, reinterpret_cast<void**>(&engine)),
        REGDB_E_CLASSNOTREG);
    TestSetModuleAbsent("X3DAudio1_7.dll", true);
    EXPECT_EQ(LoadLibraryA("X3DAudio1_7.dll"), nullptr);
    // Lifts the absences set above, so that tests which load the library afterwards find it again.
    TestResetModules();

    // A device that does not open fails the mastering voice.
    IXAudio2* engine28 = nullptr;
    ASSERT_EQ(XAudio2Create(&engine28), S_OK);
    // Makes one opening of the device fail: the first attempt below reports it, the second
    // succeeds on the same engine.
    TestFailAudioDevice(1);
    EXPECT_EQ(engine28->CreateMasteringVoice(&master), XAUDIO2_E_DEVICE_INVALIDATED);
    // master still held the address of the 2.7 voice destroyed earlier, so null here means that
    // the failing call cleared it.
    EXPECT_EQ(master, nullptr);
    ASSERT_EQ(engine28->CreateMasteringVoice(&master), S_OK);
    // Voices left behind go with the engine.
    IXAudio2SourceVoice* left = nullptr;
    WAVEFORMATEX const format = SourcePcm(2, 16);
    ASSERT_EQ(engine28->CreateSourceVoice(&left, &format), S_OK);
    engine28->Release();
    EXPECT_EQ(TestLiveAudioVoices(), 0);
    EXPECT_EQ(TestLiveAudioEngines(), 0);
    TestResetAudio();
}

TEST(XAudio2, X3DAudioStartsFromTheSpeakerMask)
{
    X3DAUDIO_HANDLE instance{};
    EXPECT_EQ(X3DAudioInitialize(SPEAKER_STEREO, X3DAUDIO_SPEED_OF_SOUND, instance), S_OK);
    // A mask of zero names no speakers, so there is no layout to compute for.
    EXPECT_EQ(X3DAudioInitialize(0, X3DAUDIO_SPEED_OF_SOUND, instance), E_INVALIDARG);
}

// SDL's dummy driver (CI and tests) pulls the mixer on its own thread.
class PassCounter : public IXAudio2VoiceCallback {
public:
    void OnVoiceProcessingPassStart(UINT32) override { ++passes; }
    void OnVoiceProcessingPassEnd() override {}
    void OnStreamEnd() override {}
    void OnBufferStart(void*) override {}
    void OnBufferEnd(void*) override {}
    void OnLoopEnd(void*) override {}
    void OnVoiceError(void*, HRESULT) override {}
    // Atomic because SDL's audio thread raises it while the test thread polls it.
    std::atomic<int> passes{0};
};

TEST(XAudio2, SdlOutputPullsTheMixerOnItsOwnThread)
{
    IXAudio2* engine = nullptr;
    ASSERT_EQ(XAudio2Create(&engine), S_OK);
    IXAudio2MasteringVoice* master = nullptr;
    ASSERT_EQ(engine->CreateMasteringVoice(&master), S_OK);
    PassCounter counter;
    IXAudio2SourceVoice* voice = nullptr;
    WAVEFORMATEX const format = SourcePcm(2, 16);
    ASSERT_EQ(engine->CreateSourceVoice(&voice, &format, 0, 2.0f, &counter), S_OK);
    voice->Start();
    // Waits up to 2,000 times 5 ms, ten seconds, but leaves as soon as three passes are counted,
    // so a slow machine does not fail the test and a fast one does not wait.
    for (int i = 0; i < 2000 && counter.passes.load() < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GE(counter.passes.load(), 3);
    voice->DestroyVoice();  // waits for a running pass
    master->DestroyVoice();
    engine->Release();
}

// ---------------------------------------------------------------- submix voices, sends, filters, reverb
// A submix voice on the manual device, with a mono float source feeding it.
class SubmixEngine : public ManualEngine {
protected:
    // The rate is fixed at the engine's 44,100 Hz, since a submix voice of another rate is
    // refused. The voice is not recorded in voices_: the test destroys it, or it goes with the
    // engine.
    IXAudio2SubmixVoice* Submix(UINT32 channels, UINT32 stage = 0, XAUDIO2_VOICE_SENDS const* sends = nullptr,
        XAUDIO2_EFFECT_CHAIN const* effects = nullptr)
    {
        IXAudio2SubmixVoice* submix = nullptr;
        EXPECT_EQ(engine_->CreateSubmixVoice(&submix, channels, 44100, 0, stage, sends, effects), S_OK);
        return submix;
    }
    // A mono float voice playing `samples` (kept here), sending as `sends` says.
    IXAudio2SourceVoice* Playing(std::vector<float> samples, XAUDIO2_VOICE_SENDS const* sends)
    {
        played_.push_back(std::make_unique<std::vector<float>>(std::move(samples)));
        std::vector<float> const& kept = *played_.back();
        IXAudio2SourceVoice* voice = nullptr;
        WAVEFORMATEX const format = SourcePcm(1, 32, 44100, WAVE_FORMAT_IEEE_FLOAT);
        EXPECT_EQ(engine_->CreateSourceVoice(&voice, &format, 0, 2.0f, nullptr, sends), S_OK);
        if (voice == nullptr) {
            return nullptr;
        }
        voices_.push_back(voice);
        Submit(voice, kept.data(), static_cast<UINT32>(kept.size() * sizeof(float)));
        voice->Start();
        return voice;
    }
    // Asks for exactly the given number of frames, without Pull's rounding up to whole passes, and
    // gives floats, so levels can be compared without 16-bit rounding.
    static std::vector<float> PullFloat(int frames)
    {
        std::vector<float> out(static_cast<size_t>(frames * 2));
        EXPECT_EQ(TestPullAudioFloat(out.data(), frames), frames);
        return out;
    }

    std::vector<std::unique_ptr<std::vector<float>>> played_;
};

TEST_F(SubmixEngine, SendsRouteThroughASubmixAndTheLevelsAddUp)
{
    IXAudio2SubmixVoice* submix = Submix(2);
    ASSERT_NE(submix, nullptr);
    XAUDIO2_SEND_DESCRIPTOR both[] = {{0, master_}, {0, submix}};
    XAUDIO2_VOICE_SENDS const sends{2, both};
    IXAudio2SourceVoice* voice = Playing(std::vector<float>(4410, 0.25f), &sends);
    XAUDIO2_SEND_DESCRIPTOR onlySubmix[] = {{0, submix}};
    XAUDIO2_VOICE_SENDS const toSubmix{1, onlySubmix};
    IXAudio2SourceVoice* other = Playing(std::vector<float>(4410, 0.5f), &toSubmix);
    // One source channel into two outputs: the first level is for the left, the second for the
    // right.
    float const direct[] = {0.5f, 0.0f};
    float const send[] = {0.2f, 0.4f};
    ASSERT_EQ(voice->SetOutputMatrix(master_, 1, 2, direct), S_OK);
    ASSERT_EQ(voice->SetOutputMatrix(submix, 1, 2, send), S_OK);
    float back[2] = {};
    voice->GetOutputMatrix(submix, 1, 2, back);
    EXPECT_EQ(back[1], 0.4f);
    // A destination it does not send to, or of other channels, is refused.
    EXPECT_EQ(other->SetOutputMatrix(master_, 1, 2, direct), E_INVALIDARG);
    // The submix has two channels, so a matrix for one output channel does not fit it.
    EXPECT_EQ(voice->SetOutputMatrix(submix, 1, 1, direct), E_INVALIDARG);
    EXPECT_EQ(voice->SetOutputMatrix(nullptr, 1, 2, direct), E_INVALIDARG);  // two sends: which?
    ASSERT_EQ(submix->SetVolume(0.5f), S_OK);
    auto out = PullFloat(441);
    // Left: 0.25 x 0.5 direct + (0.25 x 0.2 + 0.5) x 0.5 through the submix;
    // right: (0.25 x 0.4 + 0.5) x 0.5.
    EXPECT_FLOAT_EQ(out[100], 0.125f + 0.275f);
    EXPECT_FLOAT_EQ(out[101], 0.3f);
    // The submix's own matrix to the output, then its going: only the direct send is left.
    float const swap[] = {0.0f, 1.0f, 1.0f, 0.0f};
    ASSERT_EQ(submix->SetOutputMatrix(master_, 2, 2, swap), S_OK);
    out = PullFloat(441);
    EXPECT_FLOAT_EQ(out[100], 0.125f + 0.3f);
    EXPECT_FLOAT_EQ(out[101], 0.275f);
    // Both sources still send to the submix at this point. Its destruction takes those sends away:
    // the first source keeps its direct send, and the second is no longer heard.
    submix->DestroyVoice();
    out = PullFloat(441);
    EXPECT_FLOAT_EQ(out[100], 0.125f);
    EXPECT_FLOAT_EQ(out[101], 0.0f);
}

TEST_F(SubmixEngine, RefusesSendsItCannotKeep)
{
    IXAudio2SubmixVoice* late = Submix(1, 2);
    XAUDIO2_SEND_DESCRIPTOR toLate[] = {{0, late}};
    XAUDIO2_VOICE_SENDS const sends{1, toLate};
    IXAudio2SubmixVoice* made = nullptr;
    // Stages run in order: a send to the same or an earlier stage cannot be heard.
    EXPECT_EQ(engine_->CreateSubmixVoice(&made, 1, 44100, 0, 2, &sends), E_INVALIDARG);
    // Stage 1 is processed before stage 2, so the same send that was refused one line earlier is
    // accepted here.
    EXPECT_EQ(engine_->CreateSubmixVoice(&made, 1, 44100, 0, 1, &sends), S_OK);
    EXPECT_EQ(engine_->CreateSubmixVoice(&made, 1, 22050, 0, 1), E_INVALIDARG);  // no rate conversion
    XAUDIO2_SEND_DESCRIPTOR twice[] = {{0, late}, {0, late}};
    XAUDIO2_VOICE_SENDS const doubled{2, twice};
    IXAudio2SourceVoice* voice = nullptr;
    WAVEFORMATEX const format = SourcePcm(1, 16);
    EXPECT_EQ(engine_->CreateSourceVoice(&voice, &format, 0, 2.0f, nullptr, &doubled), E_INVALIDARG);
    EXPECT_EQ(voice, nullptr);
    XAUDIO2_SEND_DESCRIPTOR stranger[] = {{0, Voice(format)}};  // a source voice hears nothing
    XAUDIO2_VOICE_SENDS const unknown{1, stranger};
    EXPECT_EQ(engine_->CreateSourceVoice(&voice, &format, 0, 2.0f, nullptr, &unknown), E_INVALIDARG);
    // A send without a filter has no filter to set; the mastering voice has none at all.
    voice = Playing(std::vector<float>(10, 0.0f), &sends);
    XAUDIO2_FILTER_PARAMETERS const lowPass{LowPassFilter, 0.5f, 1.0f};
    EXPECT_EQ(voice->SetOutputFilterParameters(late, &lowPass), XAUDIO2_E_INVALID_CALL);
    EXPECT_EQ(master_->SetOutputFilterParameters(nullptr, &lowPass), XAUDIO2_E_INVALID_CALL);
    EXPECT_EQ(master_->EnableEffect(0), XAUDIO2_E_INVALID_CALL);
    EXPECT_EQ(voice->EnableEffect(0), E_INVALIDARG);  // no effects
    // Back to the mastering voice alone.
    ASSERT_EQ(voice->SetOutputVoices(nullptr), S_OK);
    float const level[] = {1.0f, 1.0f};
    EXPECT_EQ(voice->SetOutputMatrix(master_, 1, 2, level), S_OK);
    // Every voice refused above must be missing from this count; a half-made one left behind would
    // raise it.
    EXPECT_EQ(TestLiveAudioVoices(), 5);  // master, two submixes, two sources
}

// The low-pass response of the send filter at a few frequencies, against its
// transfer function f^2 z^-1 / (1 + (f^2 + q f - 2) z^-1 + (1 - q f) z^-2).
TEST_F(SubmixEngine, SendFilterFollowsItsTransferFunction)
{
    double const pi = 3.14159265358979323846;
    struct Case {
        double hertz;
        float oneOverQ;
    };
    double const cutoff = 2000.0;
    // The filter takes a coefficient and not hertz: 2 * sin(pi * 2000 / 44100) is about 0.284.
    float const f = static_cast<float>(2.0 * std::sin(pi * cutoff / 44100.0));
    for (Case c : {Case{200.0, 1.0f}, {2000.0, 1.0f}, {2000.0, 0.5f}, {6000.0, 1.0f}, {12000.0, 1.4f}}) {
        SCOPED_TRACE(c.hertz);
        int const frames = 44100 / 5;
        std::vector<float> tone(static_cast<size_t>(frames));
        for (int i = 0; i < frames; ++i) {
            tone[static_cast<size_t>(i)] = static_cast<float>(0.5 * std::sin(2.0 * pi * c.hertz * i / 44100.0));
        }
        XAUDIO2_SEND_DESCRIPTOR filtered[] = {{XAUDIO2_SEND_USEFILTER, master_}};
        XAUDIO2_VOICE_SENDS const sends{1, filtered};
        IXAudio2SourceVoice* voice = Playing(tone, &sends);
        XAUDIO2_FILTER_PARAMETERS const lowPass{LowPassFilter, f, c.oneOverQ};
        ASSERT_EQ(voice->SetOutputFilterParameters(master_, &lowPass), S_OK);
        XAUDIO2_FILTER_PARAMETERS back{};
        voice->GetOutputFilterParameters(master_, &back);
        EXPECT_EQ(back.Frequency, f);
        auto const out = PullFloat(frames);
        // The settled peak over the last 50 ms.
        double peak = 0.0;
        // The filter starts from rest, so the first 150 ms are left to its transient. Even at 200
        // Hz the rest holds ten full periods, enough to find the peak.
        for (int i = frames - 2205; i < frames; ++i) {
            peak = std::max(peak, std::fabs(static_cast<double>(out[static_cast<size_t>(2 * i)])));
        }
        double const w = 2.0 * pi * c.hertz / 44100.0;
        // z^-1 on the unit circle at the tone's frequency; the size of h there is the gain a
        // steady sine gets.
        std::complex<double> const z1 = std::polar(1.0, -w);
        double const q = c.oneOverQ;
        double const ff = f;
        std::complex<double> const h = ff * ff * z1 / (1.0 + (ff * ff + q * ff - 2.0) * z1 + (1.0 - q * ff) * z1 * z1);
        // The tone has an amplitude of 0.5, hence the factor. The fixed 1e-4 keeps the bound from
        // shrinking to nothing where the filter leaves little of the tone.
        EXPECT_NEAR(peak, 0.5 * std::abs(h), 0.5 * std::abs(h) * 0.01 + 1e-4);
        voice->DestroyVoice();
        voices_.pop_back();
    }
    // Frequency 1 with 1/Q 1 passes everything, one sample late.
    XAUDIO2_SEND_DESCRIPTOR filtered[] = {{XAUDIO2_SEND_USEFILTER, master_}};
    XAUDIO2_VOICE_SENDS const sends{1, filtered};
    // No parameters are set, so this tests the defaults of a filtered send. With f and q both 1,
    // the denominator of the transfer function becomes 1 and z^-1 is left: a delay of one frame.
    Playing({0.25f, -0.5f, 0.75f}, &sends);
    auto const out = PullFloat(4);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[2], 0.25f);
    EXPECT_EQ(out[4], -0.5f);
    EXPECT_EQ(out[6], 0.75f);
    XAUDIO2_FILTER_PARAMETERS const tooHigh{LowPassFilter, 1.5f, 1.0f};
    EXPECT_EQ(voices_.back()->SetOutputFilterParameters(master_, &tooHigh), E_INVALIDARG);
}

// A reverb of the given decay with only its late field heard.
XAUDIO2FX_REVERB_PARAMETERS LateFieldOnly(float decay)
{
    XAUDIO2FX_REVERB_PARAMETERS p{};
    p.WetDryMix = 100.0f;
    p.ReflectionsDelay = 10;
    p.ReverbDelay = 20;
    p.RearDelay = 5;
    p.PositionLeft = p.PositionRight = 6;
    p.PositionMatrixLeft = p.PositionMatrixRight = 27;
    p.EarlyDiffusion = p.LateDiffusion = 15;
    p.LowEQGain = 8;
    p.LowEQCutoff = 4;
    p.HighEQGain = 8;
    p.HighEQCutoff = 4;
    p.RoomFilterFreq = 5000.0f;
    p.ReflectionsGain = -100.0f;
    p.DecayTime = decay;
    p.Density = 100.0f;
    p.RoomSize = 100.0f;
    return p;
}

// The time for the energy still to come to fall from -5 dB to -35 dB, doubled
// (Schroeder's backward integration).
double MeasuredDecay(std::vector<float> const& out, int rate)
{
    size_t const frames = out.size() / 2;
    // One element more than there are frames: the last stays zero and starts the sum from the end.
    std::vector<double> remaining(frames + 1, 0.0);
    // Tests i before lowering it, so the unsigned index runs from frames - 1 down to 0 without
    // wrapping.
    for (size_t i = frames; i-- > 0;) {
        double const v = out[2 * i];
        remaining[i] = remaining[i + 1] + v * v;
    }
    auto timeAt = [&](double decibels) {
        for (size_t i = 0; i < frames; ++i) {
            if (10.0 * std::log10(remaining[i] / remaining[0]) <= decibels) {
                return static_cast<double>(i) / rate;
            }
        }
        return static_cast<double>(frames) / rate;
    };
    return 2.0 * (timeAt(-35.0) - timeAt(-5.0));
}

TEST_F(SubmixEngine, ReverbTailFallsByItsDecayTime)
{
    for (float decay : {0.4f, 1.2f}) {
        SCOPED_TRACE(decay);
        IUnknown* reverb = nullptr;
        ASSERT_EQ(CreateAudioReverb(&reverb), S_OK);
        XAUDIO2_EFFECT_DESCRIPTOR descriptor{reverb, 1, 1};
        XAUDIO2_EFFECT_CHAIN const chain{1, &descriptor};
        IXAudio2SubmixVoice* submix = Submix(1, 0, nullptr, &chain);
        reverb->Release();  // the voice holds it
        ASSERT_NE(submix, nullptr);
        XAUDIO2FX_REVERB_PARAMETERS const p = LateFieldOnly(decay);
        ASSERT_EQ(submix->SetEffectParameters(0, &p, sizeof p), S_OK);
        XAUDIO2_SEND_DESCRIPTOR toSubmix[] = {{0, submix}};
        XAUDIO2_VOICE_SENDS const sends{1, toSubmix};
        std::vector<float> impulse(441, 0.0f);
        impulse[0] = 1.0f;
        IXAudio2SourceVoice* voice = Playing(impulse, &sends);
        // Three times the decay time, by which the tail is down by about 180 dB, so cutting it off
        // there hardly affects the measurement at -35 dB.
        int const frames = static_cast<int>(decay * 3.0f * 44100.0f);
        auto const out = PullFloat(frames);
        // Only the reflections (at -100 dB) before the late field's delay (30 ms),
        // then a tail that falls by 60 dB in the decay time.
        for (int i = 0; i < 44100 * 30 / 1000 - 1; ++i) {
            ASSERT_LE(std::fabs(out[static_cast<size_t>(2 * i)]), 1.0e-4f) << i;
        }
        double energy = 0.0;
        // The 50 ms from the late field's start must carry real energy, so that the decay is
        // measured on a tail and not on rounding noise.
        for (int i = 44100 * 30 / 1000; i < 44100 * 80 / 1000; ++i) {
            energy += out[static_cast<size_t>(2 * i)] * out[static_cast<size_t>(2 * i)];
        }
        EXPECT_GT(energy, 1.0e-3);
        EXPECT_NEAR(MeasuredDecay(out, 44100), decay, decay * 0.1);
        voice->DestroyVoice();
        voices_.pop_back();
        // Destroying the submix also lets go of its effect; the count of live effects after the
        // loop depends on it.
        submix->DestroyVoice();
    }
    EXPECT_EQ(TestLiveAudioEffects(), 0);
}

TEST_F(SubmixEngine, DisabledReverbPassesItsInputAndParametersAreChecked)
{
    IUnknown* reverb = nullptr;
    ASSERT_EQ(CreateAudioReverb(&reverb), S_OK);
    XAUDIO2_EFFECT_DESCRIPTOR descriptor{reverb, 1, 1};
    XAUDIO2_EFFECT_CHAIN const chain{1, &descriptor};
    IXAudio2SubmixVoice* submix = Submix(1, 0, nullptr, &chain);
    ASSERT_NE(submix, nullptr);
    XAUDIO2FX_REVERB_PARAMETERS p{};
    ASSERT_EQ(submix->GetEffectParameters(0, &p, sizeof p), S_OK);
    EXPECT_EQ(p.WetDryMix, 100.0f);  // the defaults
    EXPECT_EQ(p.DecayTime, 1.0f);
    // This reverb takes the full record only; the shorter size of 2.7 is refused although the
    // effect is the same kind.
    EXPECT_EQ(submix->GetEffectParameters(0, &p, XAUDIO2FX_REVERB_PARAMETERS_SIZE_2_7), E_INVALIDARG);
    // Each bad record is the accepted one with a single field changed, so the refusal can only
    // come from that field.
    XAUDIO2FX_REVERB_PARAMETERS bad = p;
    bad.DecayTime = 0.05f;
    EXPECT_EQ(submix->SetEffectParameters(0, &bad, sizeof bad), E_INVALIDARG);
    bad = p;
    bad.ReverbDelay = 86;
    EXPECT_EQ(submix->SetEffectParameters(0, &bad, sizeof bad), E_INVALIDARG);
    // The chain has one effect, so index 0 is the only valid one.
    EXPECT_EQ(submix->SetEffectParameters(1, &p, sizeof p), E_INVALIDARG);
    BOOL enabled = 0;
    submix->GetEffectState(0, &enabled);
    // The effect starts enabled because the descriptor's second field, its initial state, is 1.
    EXPECT_EQ(enabled, 1);
    ASSERT_EQ(submix->DisableEffect(0), S_OK);
    submix->GetEffectState(0, &enabled);
    EXPECT_EQ(enabled, 0);
    XAUDIO2_SEND_DESCRIPTOR toSubmix[] = {{0, submix}};
    XAUDIO2_VOICE_SENDS const sends{1, toSubmix};
    Playing(std::vector<float>(44100, 0.25f), &sends);
    auto out = PullFloat(4410);
    EXPECT_EQ(out[2 * 4000], 0.25f);  // the dry input, to both sides
    EXPECT_EQ(out[2 * 4000 + 1], 0.25f);
    ASSERT_EQ(submix->EnableEffect(0), S_OK);
    out = PullFloat(441);
    EXPECT_EQ(out[0], 0.0f);  // all wet, and the wet field starts 10 ms later
    // An effect on a voice of other channels, or one chain for two voices, is refused.
    XAUDIO2_EFFECT_DESCRIPTOR wide{reverb, 1, 2};
    XAUDIO2_EFFECT_CHAIN const wrong{1, &wide};
    IXAudio2SubmixVoice* made = nullptr;
    EXPECT_EQ(engine_->CreateSubmixVoice(&made, 1, 44100, 0, 0, nullptr, &wrong), E_INVALIDARG);
    // The chain itself is well formed, but its reverb already belongs to the first submix, which
    // still lives.
    EXPECT_EQ(engine_->CreateSubmixVoice(&made, 1, 44100, 0, 0, nullptr, &chain), E_INVALIDARG);
    reverb->Release();
    // The 2.7 class takes the record without its last field.
    void* object = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_AudioReverb, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), S_OK);
    auto* old = static_cast<IUnknown*>(object);
    // The chain points at this descriptor, so changing the descriptor changes what the next submix
    // gets from the same chain.
    descriptor.pEffect = old;
    IXAudio2SubmixVoice* older = Submix(1, 0, nullptr, &chain);
    old->Release();
    EXPECT_EQ(older->SetEffectParameters(0, &p, sizeof p), E_INVALIDARG);
    // The same record passes with the smaller size: 2.7 reads the leading fields, which are laid
    // out alike, and the field it does not know is left out.
    EXPECT_EQ(older->SetEffectParameters(0, &p, XAUDIO2FX_REVERB_PARAMETERS_SIZE_2_7), S_OK);
    // Both voices must go before the count below, as each holds a reference to its reverb after
    // the test has released its own.
    older->DestroyVoice();
    submix->DestroyVoice();
    EXPECT_EQ(TestLiveAudioEffects(), 0);
}

}  // namespace
