// The sound output's start-up roads and sound handles, heard on the manual
// device: what the handles play is checked sample by sample.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Audio/AudioTestHooks.h"
#include "Modules/ModulesTestHooks.h"
#include "OvFile.h"
#include "OvMemory.h"
#include "OvSound.h"
#include "OvWindow.h"
#include "LogCapture.h"
#include "LogOrder.h"
#include "ScratchDirectory.h"
#include "WaveBytes.h"

using namespace ovkit;
using platform::TestManualAudioRate;

namespace {

using namespace soundtest;

// Packs each value as two little-endian bytes: 442 (0x01BA) becomes BA 01 and -1 becomes FF FF.
// The cast to unsigned keeps the shift well defined for negative values.
Bytes Samples16(std::vector<int> const& values)
{
    Bytes b;
    for (int v : values) {
        b.push_back(static_cast<std::uint8_t>(v));
        b.push_back(static_cast<std::uint8_t>(static_cast<unsigned>(v) >> 8));
    }
    return b;
}

// The sound output started on the manual device, in a folder of sound files.
class SoundOutput : public ::testing::Test {
protected:
    // The block count is taken before the sound system starts, so TearDown can compare it with the
    // count after shut-down. The manual device must be chosen before InitializeSoundSystem, and it
    // advances when a test pulls from it.
    void SetUp() override
    {
        blocks_ = GetTrackedBlockCount();
        SetStreamFunctions(nullptr);
        TestSetAudioOutput(platform::AudioOutputKind::Manual);
        SoundSystem.directSoundFlag = 0;
    }
    void TearDown() override
    {
        // Shut-down comes first, because the live counts and the block count are meant to be back
        // at their start values only after it. Tests that have already shut down simply get -1
        // here. The resets come after the checks so that they cannot hide something left over.
        TerminateSoundSystem();
        EXPECT_EQ(platform::TestLiveAudioVoices(), 0);
        EXPECT_EQ(platform::TestLiveAudioEngines(), 0);
        EXPECT_EQ(GetTrackedBlockCount(), blocks_) << "tracked blocks left";
        platform::TestResetAudio();
        platform::TestResetModules();
        // The flag is global, and a start-up that falls back to DirectSound leaves it at 1, so it
        // is put back for the next test.
        SoundSystem.directSoundFlag = 0;
    }

    void Start()
    {
        // Written on each start, so a flag left at 1 by an earlier fallback does not choose the
        // output. The ASSERT below returns from Start only; the calling test goes on with the
        // failure recorded.
        SoundSystem.directSoundFlag = Output();
        ASSERT_EQ(InitializeSoundSystem(), 0);
    }
    // 0: XAudio2 2.8; 1: DirectSound.
    virtual int Output() const { return 0; }

    // Whole 10 ms passes of the left (or right) channel.
    static std::vector<int> Pull(int frames, int channel = 0)
    {
        // Rounds up to passes of 441 frames: 1 gives 441, 441 stays 441, and 1000 gives 1323. The
        // whole passes are consumed although only the first `frames` samples are returned, so
        // Pull(1) still moves the sounds on by 441 frames.
        int const whole = (frames + 440) / 441 * 441;
        std::vector<std::int16_t> out(static_cast<size_t>(whole * 2));
        EXPECT_EQ(platform::TestPullAudio(out.data(), whole), whole);
        std::vector<int> side(static_cast<size_t>(frames));
        for (int i = 0; i < frames; ++i) {
            // The output is interleaved left, right, left, right, so frame i of a channel sits at
            // 2 * i + channel.
            side[static_cast<size_t>(i)] = out[static_cast<size_t>(2 * i + channel)];
        }
        return side;
    }

    std::string File(char const* name) { return dir_.Path() + "/" + name; }

    // A stereo ramp of `frames` frames: left i, right -i.
    RESOURCE_HANDLE LoadRamp(int frames, int copies = 3)
    {
        std::vector<int> values;
        for (int i = 0; i < frames; ++i) {
            // The ramp starts at 1, not 0, so its first sample can be told from silence, and each
            // value names its own position. Values above 32767 wrap to negative in 16 bits, so in
            // the 44100-frame ramps only positions below that can be read as plain numbers.
            values.push_back(i + 1);
            values.push_back(-(i + 1));
        }
        WriteWave(File("ramp.wav"), 2, 16, 44100, Samples16(values));
        return LoadSoundFile(File("ramp.wav").c_str(), copies, -1);
    }

    // Both helpers are fixture members, so the log capture and the folder outlive TearDown and are
    // still there while the sound system shuts down.
    vun2test::LogCapture log_;
    vun2test::ScratchDirectory dir_{"vun2-sound", false};
    int blocks_ = 0;
};

TEST_F(SoundOutput, StartsOnXAudio28AndShutsDownCleanly)
{
    // Checks the life cycle through its return values: the first start gives 0, a second start
    // gives -1, the first shut-down gives 0 and a second gives -1. The worker thread exists only
    // with more than one processor, so both worker checks depend on the processor count.
    Start();
    EXPECT_TRUE(log_.Contains("XAudio2_8.dll を使用します"));
    EXPECT_TRUE(log_.Contains("XAudio2 インターフェースの取得と初期化を行います....  成功 Ver2.8"));
    EXPECT_TRUE(log_.Contains("XAudio2 の初期化は正常に終了しました"));
    EXPECT_EQ(SoundSystem.outputChannels, 2);
    EXPECT_EQ(InitializeSoundSystem(), -1);  // once only
    if (GetProcessorCount() > 1) {
        EXPECT_TRUE(HasThread(&SoundSystem.worker));
    }
    EXPECT_EQ(TerminateSoundSystem(), 0);
    EXPECT_EQ(SoundSystem.workerStop.load(), GetProcessorCount() > 1 ? 2 : 0);  // the worker was joined
    EXPECT_EQ(TerminateSoundSystem(), -1);
}

// The pump may report the end (the window closed) while the worker is still
// refilling: shut-down waits for the worker all the same.
TEST_F(SoundOutput, ShutDownWaitsForTheWorkerAlsoWhenThePumpReportsTheEnd)
{
    if (GetProcessorCount() < 2) {
        GTEST_SKIP() << "one processor: there is no worker";
    }
    Start();
    ASSERT_TRUE(HasThread(&SoundSystem.worker));
    // Set while the worker is running, so that shut-down begins with the window already reported
    // as closed. Window is global, so the flag is cleared again before the remaining check.
    Window.quit = 1;
    EXPECT_EQ(TerminateSoundSystem(), 0);
    Window.quit = 0;
    // 2 is the value left after the worker has been joined; one that was never started leaves 0.
    EXPECT_EQ(SoundSystem.workerStop.load(), 2);
}

// The audio thread asking for less than a sample still gets a piece of one
// sample: the refill loop moves on and never hands the voice an empty buffer.
TEST_F(SoundOutput, APassAskingLessThanASampleStillTakesOneOrMore)
{
    Start();
    RESOURCE_HANDLE const sound = LoadRamp(1000, 1);  // 4 bytes a sample
    ASSERT_NE(sound, -1);
    // The sound is loaded with a single copy and is never played. The test calls the voice
    // callback itself, so the queue grows by what each call submits and no pull drains it.
    SOUND_BUFFER* copy = &GetRecordOf<SOUND_RECORD>(sound, HANDLE_TYPE_SOUND)->copies[0];
    ASSERT_NE(copy->callback, nullptr);
    struct Case {
        platform::UINT32 bytes;
        int samples;
    };
    // Byte requests are rounded up to whole 4-byte samples: 1 and 3 bytes give one sample, 5 bytes
    // give two. Rounding down would give 0 samples for the first two and submit an empty buffer.
    for (Case const c : {Case{1, 1}, Case{3, 1}, Case{5, 2}}) {
        SCOPED_TRACE(c.bytes);
        platform::XAUDIO2_VOICE_STATE before{};
        copy->voice->GetState(&before, platform::XAUDIO2_VOICE_NOSAMPLESPLAYED);
        // Read again for each case, since the cases before it have already moved the position on.
        int const position = copy->submittedPosition.load();
        copy->callback->OnVoiceProcessingPassStart(c.bytes);
        EXPECT_EQ(copy->submittedPosition.load(), position + c.samples);
        platform::XAUDIO2_VOICE_STATE after{};
        copy->voice->GetState(&after, platform::XAUDIO2_VOICE_NOSAMPLESPLAYED);
        EXPECT_GE(after.BuffersQueued, before.BuffersQueued + 1);
    }
}

TEST_F(SoundOutput, FallsBackThroughXAudio27And26ToDirectSoundAndThenToNoSound)
{
    // The steps below build on each other: XAudio2 2.8 stays absent to the end of the test, and
    // 2.7 stays absent once it has been removed. Each Start is paired with a shut-down, because a
    // second start without one returns -1.
    platform::TestSetModuleAbsent("XAudio2_8.dll", true);
    Start();
    EXPECT_TRUE(log_.Contains("XAudio2 インターフェースの取得を行います....  成功 Ver2.7"));
    EXPECT_TRUE(log_.Contains("引き続きインターフェースの初期化処理...  成功"));
    EXPECT_TRUE(log_.Contains("X3DAudio.DLL の読み込み中... 成功"));
    EXPECT_TRUE(log_.Contains("チャンネル数:2"));
    TerminateSoundSystem();

    platform::TestSetComClassAbsent(platform::CLSID_XAudio2_7, true);
    Start();
    EXPECT_TRUE(log_.Contains("成功 Ver2.6"));
    TerminateSoundSystem();

    // No XAudio2 class at all: DirectSound.
    platform::TestSetComClassAbsent(platform::CLSID_XAudio2_6, true);
    Start();
    EXPECT_TRUE(log_.Contains("XAudio2 インターフェースの取得を行います....  XAudio2インターフェースの取得に失敗しました"));
    // The start still returns 0 here: DirectSound replaces the missing XAudio2 classes within the
    // same InitializeSoundSystem call.
    EXPECT_EQ(UsesDirectSound(), 1);
    TerminateSoundSystem();
    SoundSystem.directSoundFlag = 0;
    // Version 2.6 is brought back so that the next start finds an XAudio2 class again, and the
    // missing X3DAudio module is what turns it away.
    platform::TestSetComClassAbsent(platform::CLSID_XAudio2_6, false);

    // Without X3DAudio XAudio2 is not used: DirectSound takes over.
    platform::TestSetModuleAbsent("X3DAudio1_7.dll", true);
    // The log keeps the lines of the earlier starts, among them one on DirectSound and two on
    // XAudio2. The ordered check and the check for an absent line therefore look only at the text
    // added from here on.
    std::size_t const before = log_.DebugText().size();
    Start();
    EXPECT_TRUE(log_.Contains("失敗、X3DAudio、XAudio2は使用しません"));
    EXPECT_EQ(SoundSystem.directSoundFlag, 1);
    vun2test::ExpectInOrder(log_.DebugText().substr(before), {"DirectSound の初期化を行います", "DirectSound インターフェースの取得を行います....  成功",
        "引き続きインターフェースの初期化処理...  成功", "DirectSound デバイスを列挙します",
        "モジュール名:                 ドライバ記述:Primary Sound Driver ",
        "最大サンプリングレート:200.00KHz 最小サンプリングレート:0.10KHz ",
        "総サウンドメモリ領域:0.00KB 空きサウンドメモリ領域:0.00KB ", " プライマリ １６bit = OK  ８bit = OK ",
        " セカンダリ MONO = OK  STEREO = OK ", "DirectSound の初期化は正常に終了しました"});
    // XAudio2 must not report success in this start, although the earlier ones in this test did.
    EXPECT_EQ(log_.DebugText().substr(before).find("XAudio2 の初期化は正常に終了しました"), std::string::npos);
    EXPECT_NE(SoundSystem.silentBuffer, nullptr);
    EXPECT_EQ(TestManualAudioRate(), 44100);
    TerminateSoundSystem();
    EXPECT_TRUE(log_.Contains("DirectSound の終了処理は正常に終了しました"));
    EXPECT_EQ(platform::TestLiveAudioVoices(), 0);

    // Without DirectSound there is no sound, and every sound operation says -1.
    platform::TestSetComClassAbsent(platform::CLSID_DirectSound, true);
    // Called directly rather than through Start, because Start asserts a result of 0 and this
    // start must fail.
    EXPECT_EQ(InitializeSoundSystem(), -1);
    EXPECT_TRUE(log_.Contains("DirectSoundインターフェースの取得に失敗しました"));
    EXPECT_EQ(LoadSoundFile(File("none.wav").c_str(), 3, -1), -1);
    EXPECT_EQ(PlaySoundHandle(0x0C010000, 1, 1), -1);
    EXPECT_EQ(ChangeMusicVolume(255), -1);
    // Stopping the music gives 0 even without a sound output, unlike the load, play and volume
    // calls above, which give -1.
    EXPECT_EQ(StopCurrentMusic(), 0);
}

// The DirectSound road's failures: the start-up ends, or only the report is cut short.
TEST_F(SoundOutput, DirectSoundFailuresEndTheStartUpOrTheReport)
{
    // Each row arranges one failure and names the result and one log line it must cause. A missing
    // device ends the start-up with -1. A missing DSOUND.DLL or enumeration function costs only
    // the device report, and the start still gives 0.
    struct Case {
        char const* name;
        // A plain function pointer is enough, because the lambdas in the table capture nothing.
        void (*arrange)();
        int result;
        char const* line;
    };
    Case const cases[] = {
        {"no device", [] { platform::TestFailAudioDevice(1); }, -1,
            "引き続きインターフェースの初期化処理...  初期化に失敗しました"},
        {"no device: its code", [] { platform::TestFailAudioDevice(1); }, -1, "エラーコード 88780078"},
        {"no DSOUND.DLL", [] { platform::TestSetModuleAbsent("DSOUND.DLL", true); }, 0,
            "DSOUND.DLL のロードに失敗しました"},
        {"no enumeration", [] { platform::TestSetFunctionAbsent("DSOUND.DLL", "DirectSoundEnumerateA", true); }, 0,
            "DirectSound デバイスの列挙用関数のポインタ取得に失敗しました"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t const before = log_.DebugText().size();
        c.arrange();
        // DirectSound is asked for directly, so these cases do not pass through the XAudio2
        // attempts first.
        SoundSystem.directSoundFlag = 1;
        EXPECT_EQ(InitializeSoundSystem(), c.result);
        EXPECT_NE(log_.DebugText().substr(before).find(c.line), std::string::npos);
        EXPECT_EQ(HasSoundOutput(), c.result == 0 ? 1 : 0);
        // Shut-down is called after failed starts too, and no engine may be left alive in either
        // case.
        TerminateSoundSystem();
        EXPECT_EQ(platform::TestLiveAudioEngines(), 0);
        // The arranged failures are cleared so that they do not reach the next row. The manual
        // device is chosen again after the audio reset, as SetUp does.
        platform::TestResetModules();
        platform::TestResetAudio();
        platform::TestSetAudioOutput(platform::AudioOutputKind::Manual);
    }
}

TEST_F(SoundOutput, AnOutputThatDoesNotOpenLeavesTheEngineSilent)
{
    // Here the engine itself can be made but its mastering voice cannot. Unlike a missing XAudio2
    // class, this does not lead on to DirectSound: the start ends with -1 and the engine is
    // released.
    platform::TestFailAudioDevice(-1);
    EXPECT_EQ(InitializeSoundSystem(), -1);
    EXPECT_TRUE(log_.Contains("XAudio2MasteringVoiceの作成に失敗しました"));
    EXPECT_EQ(platform::TestLiveAudioEngines(), 0);
}

// What follows holds on both outputs.
class SoundOnEachOutput : public SoundOutput, public ::testing::WithParamInterface<int> {
protected:
    // Start writes this value to directSoundFlag, so each TEST_P runs once on XAudio2 (0) and once
    // on DirectSound (1).
    int Output() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Outputs, SoundOnEachOutput, ::testing::Values(0, 1),
    [](::testing::TestParamInfo<int> const& info) { return info.param == 0 ? "XAudio2" : "DirectSound"; });

TEST_P(SoundOnEachOutput, ACopyPlaysItsPcmSampleBySampleAndStopsAtItsEnd)
{
    Start();
    RESOURCE_HANDLE const sound = LoadRamp(1000);
    ASSERT_NE(sound, -1);
    EXPECT_EQ(GetSoundTotalSamples(sound), 1000);
    EXPECT_EQ(GetSoundHandleFrequency(sound), 44100);
    ASSERT_EQ(PlaySoundHandle(sound, 1, 1), 0);
    EXPECT_EQ(CheckSoundHandlePlaying(sound), 1);
    // Three passes. The 1000 frames end inside the third one, 118 frames after its start at 882,
    // so the change from sound to silence is seen within a pass. At full volume and the file's own
    // rate the samples come through unchanged.
    auto const left = Pull(1323);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(left[static_cast<size_t>(i)], i + 1) << i;
    }
    EXPECT_EQ(left[1000], 0);
    Pull(441);  // the pass after the last piece stops the copy
    EXPECT_EQ(CheckSoundHandlePlaying(sound), 0);
    // Played to its end, the next play starts from the start, also without restart.
    ASSERT_EQ(PlaySoundHandle(sound, 1, 0), 0);
    // Frame 0 of the ramp is 1, so this shows that the copy went back to its start even though the
    // play did not ask for a restart.
    EXPECT_EQ(Pull(1)[0], 1);
}

TEST_P(SoundOnEachOutput, ThreeCopiesOverlapAndTheFourthPlayRestartsTheFirst)
{
    // Because the ramp's values name positions, the first sample of a pass is the sum of the
    // positions of the playing copies, each plus one. The sums stay far below 32767, so mixing
    // does not clip them.
    Start();
    RESOURCE_HANDLE const sound = LoadRamp(44100);
    ASSERT_NE(sound, -1);
    ASSERT_EQ(PlaySoundHandle(sound, 1, 1), 0);
    EXPECT_EQ(Pull(441)[0], 1);
    ASSERT_EQ(PlaySoundHandle(sound, 1, 1), 0);
    auto two = Pull(441);
    EXPECT_EQ(two[0], 442 + 1);  // 442 from the first copy, 1 from the second
    ASSERT_EQ(PlaySoundHandle(sound, 1, 1), 0);
    auto three = Pull(441);
    EXPECT_EQ(three[0], 883 + 442 + 1);
    // Restart 0 on a copy that plays: 0 and nothing new.
    EXPECT_EQ(PlaySoundHandle(sound, 1, 0), 0);
    auto same = Pull(441);
    EXPECT_EQ(same[0], 1324 + 883 + 442);
    // Restart 1: that copy (the second now) starts again from 0.
    ASSERT_EQ(PlaySoundHandle(sound, 1, 1), 0);
    auto again = Pull(441);
    // Before this pass the copies stood at 1764, 1323 and 882. The second was sent back to 0,
    // giving 1765 + 1 + 883; without the restart its share would have been 1324.
    EXPECT_EQ(again[0], 1765 + 1 + 883);
    // One stop silences all three copies, as the zero sample below shows.
    StopSoundHandle(sound);
    EXPECT_EQ(CheckSoundHandlePlaying(sound), 0);
    EXPECT_EQ(Pull(1)[0], 0);
}

TEST_P(SoundOnEachOutput, VolumePanAndFrequencyFollowTheRules)
{
    Start();
    RESOURCE_HANDLE const sound = LoadRamp(44100, 1);
    struct VolumeCase {
        int volume;
        int hundredths;
    };
    // The expected values agree with 5000 * log10(volume / 255), cut towards zero and held at
    // -10000. For 128 that is -1496.65, giving -1496; for 1 it is about -12032, so the floor
    // applies. Volumes above 255 count as 255.
    for (VolumeCase c : {VolumeCase{255, 0}, {300, 0}, {128, -1496}, {64, -3001}, {1, -10000}, {0, -10000}}) {
        ASSERT_EQ(ChangeSoundHandleVolume(c.volume, sound), 0);
        // The getter reports hundredths of a decibel above the -100 dB floor: full volume reads
        // 10000, 128 reads 8504 and silence reads 0.
        EXPECT_EQ(GetSoundHandleVolumeDb(sound), c.hundredths + 10000) << c.volume;
    }
    ASSERT_EQ(ChangeSoundHandleVolume(128, sound), 0);
    ASSERT_EQ(SetSoundHandlePan(-10000, sound), 0);
    ASSERT_EQ(PlaySoundHandle(sound, 1, 1), 0);
    auto const left = Pull(441, 0);
    // Hundredths of a decibel become an amplitude factor through a division by 2000: -14.96 dB is
    // about 0.179, so the ramp value 401 comes out near 72. The pan to the left takes nothing from
    // this side.
    double const gain = std::pow(10.0, -1496 / 2000.0);
    EXPECT_NEAR(left[400], 401 * gain, 1.0);
    // Pan only lowers the far side: -10000 leaves the right at -100 dB.
    StopSoundHandle(sound);
    ChangeSoundHandleVolume(255, sound);
    SetSoundHandlePan(-10000, sound);
    // Starting at frame 20000 makes the silence below mean something: the right sample there is
    // -20001, and only a cut near -100 dB brings it under 1. Near the ramp's start a far weaker
    // cut would also round to 0. The play passes restart 0 so that this position is kept.
    SetSoundCurrentSamplePosition(20000, sound);
    PlaySoundHandle(sound, 1, 0);
    auto const right = Pull(441, 1);
    EXPECT_EQ(right[0], 0);
    EXPECT_EQ(GetSoundHandlePan(sound), -10000);
    // Half the rate: every sample twice, midpoints between.
    StopSoundHandle(sound);
    SetSoundHandlePan(0, sound);
    ASSERT_EQ(SetSoundHandleFrequency(22050, sound), 0);
    EXPECT_EQ(GetSoundHandleFrequency(sound), 22050);
    PlaySoundHandle(sound, 1, 1);
    auto const slow = Pull(4);
    // Output frames 0 and 2 fall exactly on source samples 1 and 2. Frame 1 lies between them and
    // is left unchecked, since its value depends on rounding.
    EXPECT_EQ(slow[0], 1);
    EXPECT_EQ(slow[2], 2);
    // -1 is not a rate: it gives the sound back the rate of its file.
    SetSoundHandleFrequency(-1, sound);
    EXPECT_EQ(GetSoundHandleFrequency(sound), 44100);
}

TEST_P(SoundOnEachOutput, MonoIsWidenedToBothSpeakersAtEveryDepth)
{
    Start();
    struct Case {
        int bits;
        Bytes data;
        int wanted;
    };
    // Each row holds two equal mono samples. 8-bit samples are unsigned around 128, so 0xC0 is 64
    // above the middle, and 64 * 256 = 16384. The 24 and 32-bit samples are little-endian and keep
    // their top 16 bits: 00 34 12 is 0x123400 and gives 0x1234.
    Case const cases[] = {
        {8, {0xC0, 0xC0}, 16384},
        {16, Samples16({1234, 1234}), 1234},
        {24, {0x00, 0x34, 0x12, 0x00, 0x34, 0x12}, 0x1234},
        {32, {0x00, 0x00, 0x34, 0x12, 0x00, 0x00, 0x34, 0x12}, 0x1234},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.bits);
        WriteWave(File("mono.wav"), 1, c.bits, 44100, c.data);
        RESOURCE_HANDLE const sound = LoadSoundFile(File("mono.wav").c_str(), 3, -1);
        ASSERT_NE(sound, -1);
        PlaySoundHandle(sound, 1, 1);
        // Pulled directly rather than through Pull, because both channels of the same pass are
        // needed and Pull returns only one.
        std::vector<std::int16_t> out(441 * 2);
        platform::TestPullAudio(out.data(), 441);
        EXPECT_EQ(out[0], c.wanted);
        EXPECT_EQ(out[1], c.wanted);
        // Index 3 is the right channel of the second frame, which shows that the widening goes on
        // past the first sample.
        EXPECT_EQ(out[3], c.wanted);
        DeleteHandle(sound);
    }
}

TEST_P(SoundOnEachOutput, LoopingGoesOnFromTheStartAndThePauseHoldsIt)
{
    Start();
    RESOURCE_HANDLE const sound = LoadRamp(300);
    ASSERT_EQ(PlaySoundHandle(sound, 3, 1), 0);
    // Play type 3 loops, while the 1 used elsewhere plays once. The 300-frame sound is shorter
    // than a 441-frame pass, so the jump back to the start falls inside a pass, and any gap or
    // repeated sample there would break the i % 300 + 1 pattern.
    auto const looped = Pull(882);
    for (int i = 0; i < 882; ++i) {
        ASSERT_EQ(looped[static_cast<size_t>(i)], i % 300 + 1) << i;
    }
    // While the window is inactive the sound is held but counts as playing.
    ASSERT_EQ(SetSoundHandlesPaused(1), 0);
    EXPECT_EQ(CheckSoundHandlePlaying(sound), 1);
    // The pass pulled during the pause is silent and must not move the sound on; the check after
    // the resume relies on this.
    EXPECT_EQ(Pull(441)[0], 0);
    ASSERT_EQ(SetSoundHandlesPaused(0), 0);
    auto const resumed = Pull(10);
    // 882 frames are two full loops and 282 frames more, so the next sample is 283. Had the paused
    // pass counted, it would differ.
    EXPECT_EQ(resumed[0], 882 % 300 + 1);
    EXPECT_EQ(CheckSoundHandlePlaying(sound), 1);
}

TEST_P(SoundOnEachOutput, BrokenFilesFailTheLoadAndLeaveNoHandle)
{
    Start();
    // A format chunk damaged to 65535 channels: no WAVE, and no MP3 stream in
    // its samples either, decoded whole or streamed.
    std::vector<int> tone(2 * 44100 * 2);
    for (size_t i = 0; i < tone.size(); ++i) {
        // Two seconds of stereo tone at about 440 Hz, with a small ripple of -3 to 3 on top. i / 2
        // is an integer division, so both channels of a frame get the same phase.
        tone[i] = static_cast<int>(12000 * std::sin(static_cast<double>(i / 2) * 0.0627)) + static_cast<int>(i % 7) - 3;
    }
    Bytes damaged = WaveImage(2, 16, 44100, Samples16(tone));
    // Bytes 22 and 23 hold the 16-bit channel count when the format chunk comes first in a WAVE
    // file, so FF FF reads as 65535.
    damaged[22] = 0xFF;
    damaged[23] = 0xFF;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the loads below open it.
    std::ofstream(File("damaged.wav"), std::ios::binary)
        .write(reinterpret_cast<char const*>(damaged.data()), static_cast<std::streamsize>(damaged.size()));
    struct Road {
        int dataKind;
        char const* logged;
    };
    // The same file is refused at two different points: data kind 0 fails while the whole file is
    // converted to PCM, kind 3 already when the data is opened.
    for (Road const road : {Road{0, "音声ファイルのＰＣＭへの変換に失敗しました"}, Road{3, "音声データのオープンに失敗しました"}}) {
        SCOPED_TRACE(road.dataKind);
        SOUND_LOAD_PARAM param{};
        InitSoundLoadParam(&param);
        param.dataKind = road.dataKind;
        EXPECT_EQ(LoadSoundFileWithParam(&param, File("damaged.wav").c_str(), 1, -1, 0, 0), -1);
        EXPECT_TRUE(log_.Contains(road.logged));
    }
    // The file ends right after the format chunk's tag, without a chunk size or any samples. The
    // bytes include zeros, so the length comes from sizeof, less the terminator that the literal
    // adds.
    static char const broken[] = "RIFF\x04\0\0\0WAVEfmt ";
    std::ofstream(File("broken.wav"), std::ios::binary).write(broken, sizeof broken - 1);
    EXPECT_EQ(LoadSoundFile(File("broken.wav").c_str(), 3, -1), -1);
    EXPECT_TRUE(log_.Contains("音声ファイルのＰＣＭへの変換に失敗しました"));
    EXPECT_TRUE(log_.Contains("右記の音声ファイルのロードに失敗しました_2："));
    EXPECT_EQ(LoadSoundFile(File("missing.wav").c_str(), 3, -1), -1);
    // The load's log line ends in _1 when the file cannot be found and in _2 when it was read but
    // could not be converted.
    EXPECT_TRUE(log_.Contains("右記の音声ファイルのロードに失敗しました_1："));
    // The failed loads must also have given back their handles, so the table of sounds is empty.
    EXPECT_EQ(HandleTables[HANDLE_TYPE_SOUND].count, 0);
}

}  // namespace

namespace {

// The listener and the emitters start from their defaults; a handle loaded as
// a 3D sound keeps one copy, is not widened, and sits in the 3D list while it lives.
TEST_F(SoundOutput, ListenerAndEmittersStartFromTheirDefaults)
{
    Start();
    SOUND_LISTENER const& listener = SoundSystem.listener;
    EXPECT_FLOAT_EQ(listener.x3d.OrientFront.z, 1.0f);
    EXPECT_FLOAT_EQ(listener.x3d.OrientTop.y, 1.0f);
    // The pointer must lead to the cone inside the same object. A plain copy of the struct would
    // go on pointing at the source's cone.
    EXPECT_EQ(listener.x3d.pCone, &listener.cone);
    // The cone angles are full angles in radians: 150 degrees inside and 330 outside.
    EXPECT_FLOAT_EQ(listener.cone.InnerAngle, 2.6179941f);
    EXPECT_FLOAT_EQ(listener.cone.OuterAngle, 5.7595868f);
    EXPECT_FLOAT_EQ(listener.cone.OuterVolume, 0.75f);
    EXPECT_FLOAT_EQ(listener.cone.OuterLPF, 0.25f);
    EXPECT_FLOAT_EQ(listener.cone.InnerReverb, 0.708f);
    EXPECT_FLOAT_EQ(listener.right.x, 1.0f);

    WriteWave(File("mono.wav"), 1, 16, 44100, Samples16({100, 200, 300}));
    SOUND_LOAD_PARAM param{};
    InitSoundLoadParam(&param);
    EXPECT_EQ(param.is3D, 0);
    param.is3D = 1;
    RESOURCE_HANDLE const sound = LoadSoundFileWithParam(&param, File("mono.wav").c_str(), 3, -1, 0, 0);
    ASSERT_NE(sound, -1);
    auto* record = GetRecordOf<SOUND_RECORD>(sound, HANDLE_TYPE_SOUND);
    // The load asked for three copies, but a 3D sound gets one. Its mono data also stays at one
    // channel, where an ordinary mono sound is widened to two.
    EXPECT_EQ(record->copyCount, 1);
    EXPECT_EQ(record->copies[0].voiceChannels, 1);
    // The 3D sounds form a linked list between a fixed head and tail. The new sound comes directly
    // after the head, and after the delete the head leads to the tail again.
    EXPECT_EQ(SoundSystem.sound3DHead.next, &record->node3D);
    SOUND_EMITTER const& emitter = record->emitter;
    EXPECT_EQ(emitter.x3d.pCone, &emitter.cone);
    EXPECT_EQ(emitter.x3d.ChannelCount, 1u);
    EXPECT_FLOAT_EQ(emitter.x3d.InnerRadius, 2.0f);
    EXPECT_FLOAT_EQ(emitter.x3d.CurveDistanceScaler, 14.0f);
    ASSERT_EQ(emitter.x3d.pReverbCurve->PointCount, 3u);
    EXPECT_FLOAT_EQ(emitter.x3d.pReverbCurve->pPoints[1].Distance, 0.75f);
    EXPECT_EQ(emitter.x3d.pLPFDirectCurve, nullptr);
    EXPECT_FLOAT_EQ(emitter.attenuationDistance, 14.0f);
    // A new emitter counts as changed, so the first update evaluates it without being forced.
    EXPECT_EQ(emitter.changed, 1);
    DeleteHandle(sound);
    EXPECT_EQ(SoundSystem.sound3DHead.next, &SoundSystem.sound3DTail);
}

// A mono 3D sound of a steady level, 0.5 s long.
RESOURCE_HANDLE Load3DTone(std::string const& path)
{
    // Every sample is 10000, so any output sample shows the gain directly, whatever the position.
    WriteWave(path, 1, 16, 44100, Samples16(std::vector<int>(22050, 10000)));
    SOUND_LOAD_PARAM param{};
    InitSoundLoadParam(&param);
    param.is3D = 1;
    return LoadSoundFileWithParam(&param, path.c_str(), 1, -1, 0, 0);
}

// Sets the position in both places where the emitter keeps it; the one in x3d is what
// X3DAudioCalculate reads. Without the changed mark an unforced Update3DSoundHandle would skip the
// emitter.
void PlaceEmitter(RESOURCE_HANDLE sound, float x, float z)
{
    SOUND_EMITTER& emitter = GetRecordOf<SOUND_RECORD>(sound, HANDLE_TYPE_SOUND)->emitter;
    emitter.place.position = {x, 0.0f, z};
    emitter.x3d.Position = {x, 0.0f, z};
    emitter.changed = 1;
}

TEST_F(SoundOutput, DirectSoundGivesA3DSoundTheVolumeAndPanOfItsPlace)
{
    // Set by hand instead of through Start, which would write this fixture's Output() of 0 over
    // it.
    SoundSystem.directSoundFlag = 1;
    ASSERT_EQ(InitializeSoundSystem(), 0);
    RESOURCE_HANDLE const sound = Load3DTone(File("tone.wav"));
    ASSERT_NE(sound, -1);
    SOUND_BUFFER* copy = &GetRecordOf<SOUND_RECORD>(sound, HANDLE_TYPE_SOUND)->copies[0];
    struct Case {
        char const* name;
        float x, z;
        int volume, pan;
    };
    // Attenuation distance 14; the listener's cone is 150 degrees inside, 330 outside.
    for (Case c : {Case{"ahead at half the distance", 0.0f, 7.0f, -602, 0},
                   {"on the listener", 0.0f, 0.0f, 0, 0},
                   {"past the distance", 0.0f, 20.0f, -10000, 0},
                   {"left", -7.0f, 0.0f, -639, -1397},
                   {"right and near", 3.5f, 0.0f, -286, 1397},
                   {"behind", 0.0f, -7.0f, -851, 0}}) {
        SCOPED_TRACE(c.name);
        PlaceEmitter(sound, c.x, c.z);
        ASSERT_EQ(Update3DSoundHandle(sound, 0), 0);
        // 1 is a result that no case expects, so a getter that writes nothing is noticed.
        int volume = 1;
        int pan = 1;
        GetSoundBufferVolume(copy, &volume);
        GetSoundBufferPan(copy, &pan);
        EXPECT_EQ(volume, c.volume);
        EXPECT_EQ(pan, c.pan);
    }
    // Unchanged emitters are left alone unless forced; playing evaluates again.
    PlaceEmitter(sound, -7.0f, 0.0f);
    Update3DSoundHandle(sound, 0);
    // Plants a pan that the emitter's place would not give. The update above has cleared the
    // changed mark, so the next unforced update must leave the 0 standing, while the play brings
    // back -1397.
    SetSoundBufferPan(copy, 0);
    EXPECT_EQ(Update3DSoundHandle(sound, 0), 0);
    int pan = 1;
    GetSoundBufferPan(copy, &pan);
    EXPECT_EQ(pan, 0);
    ASSERT_EQ(PlaySoundHandle(sound, 1, 1), 0);
    GetSoundBufferPan(copy, &pan);
    EXPECT_EQ(pan, -1397);
    // An invalid handle gives -1 even when the update is forced.
    EXPECT_EQ(Update3DSoundHandle(-1, 1), -1);
    DeleteHandle(sound);
}

TEST_F(SoundOutput, XAudio2HearsA3DSoundFromItsSideWithItsDopplerShift)
{
    Start();
    RESOURCE_HANDLE const sound = Load3DTone(File("tone.wav"));
    ASSERT_NE(sound, -1);
    PlaceEmitter(sound, -7.0f, 0.0f);
    // Coming towards the listener at a tenth of the speed of sound.
    GetRecordOf<SOUND_RECORD>(sound, HANDLE_TYPE_SOUND)->emitter.x3d.Velocity = {34.35f, 0.0f, 0.0f};
    // No update is called after the emitter was placed: the play itself evaluates it, which sets
    // the frequency ratio and the levels read below.
    ASSERT_EQ(PlaySoundHandle(sound, 1, 1), 0);
    float ratio = 0.0f;
    GetRecordOf<SOUND_RECORD>(sound, HANDLE_TYPE_SOUND)->copies[0].voice->GetFrequencyRatio(&ratio);
    // The emitter moves along +x from -7 towards the listener at the origin, at 0.1 of the speed
    // of sound, so the ratio is 1 / (1 - 0.1), about 1.111.
    EXPECT_NEAR(ratio, 1.0 / 0.9, 1e-4);
    auto const left = Pull(441, 0);
    auto const right = Pull(441, 1);
    // Volume curve 0.5 at half the curve distance, the listener's cone 0.9583 at the side.
    EXPECT_NEAR(left[200], 10000 * 0.5 * (1.0 - 0.25 / 6.0), 20.0);
    EXPECT_EQ(right[200], 0);
    DeleteHandle(sound);
}

TEST(X3DAudio, CurvesConesMatrixAndDopplerFromThePlaces)
{
    using namespace platform;
    X3DAUDIO_HANDLE instance{};
    // Runs without the fixture, since the calculation needs no sound device. The speaker mask has
    // two bits set, which matches the two destination channels below.
    ASSERT_EQ(X3DAudioInitialize(0x3, 343.5f, instance), S_OK);
    SOUND_LISTENER listener{};
    SetListenerDefaults(&listener);
    SOUND_EMITTER emitter{};
    SetEmitterDefaults(&emitter);
    emitter.x3d.ChannelCount = 1;
    // The caller supplies the matrix, and it needs one float for each pair of source and
    // destination channels, here 1 * 2.
    float matrix[2] = {};
    X3DAUDIO_DSP_SETTINGS settings{};
    settings.pMatrixCoefficients = matrix;
    settings.SrcChannelCount = 1;
    settings.DstChannelCount = 2;
    UINT32 const all = X3DAUDIO_CALCULATE_MATRIX | X3DAUDIO_CALCULATE_LPF_DIRECT | X3DAUDIO_CALCULATE_LPF_REVERB |
                       X3DAUDIO_CALCULATE_REVERB | X3DAUDIO_CALCULATE_DOPPLER;
    struct Case {
        char const* name;
        X3DAUDIO_VECTOR position;
        float left, right, reverb, lowPass;
    };
    // A sound straight ahead or behind is shared equally between the two speakers at equal power,
    // so each side gets the square root of one half.
    float const side = std::sqrt(0.5f);
    // Reverb curve: 0.5 at 0, 1.0 at 0.75, 0 at 1 of the 14-unit scaler; the
    // listener's cone sends 0.708 ahead and lets 0.25 of the low band go behind.
    for (Case c : {Case{"ahead, inside the inner radius", {0, 0, 1.4f}, 0.9f * side, 0.9f * side, 0.5f * 0.708f + 0.0667f * 0.708f, 1.0f},
                   {"far right", {14.0f, 0, 0}, 0.0f, 0.0f, 0.0f, 1.0f - 0.25f * (3.14159265f - 2.6179941f) / (5.7595868f - 2.6179941f)},
                   {"behind at three quarters", {0, 0, -10.5f}, 0.25f * 0.75f * side, 0.25f * 0.75f * side, 1.0f, 0.75f}}) {
        SCOPED_TRACE(c.name);
        emitter.x3d.Position = c.position;
        X3DAudioCalculate(instance, &listener.x3d, &emitter.x3d, all, &settings);
        EXPECT_NEAR(matrix[0], c.left, 1e-3);
        EXPECT_NEAR(matrix[1], c.right, 1e-3);
        EXPECT_NEAR(settings.ReverbLevel, c.reverb, 1e-3);
        EXPECT_NEAR(settings.LPFDirectCoefficient, c.lowPass, 1e-3);
        EXPECT_FLOAT_EQ(settings.DopplerFactor, 1.0f);
    }
    // Moving apart lowers the pitch; speeds are held below half the speed of sound.
    emitter.x3d.Position = {0, 0, 7.0f};
    emitter.x3d.Velocity = {0, 0, 1000.0f};
    X3DAudioCalculate(instance, &listener.x3d, &emitter.x3d, all, &settings);
    // 1000 is held at half of 343.5, so the factor is 1 / (1 + 0.5) and not the much lower one the
    // full speed would give.
    EXPECT_NEAR(settings.DopplerFactor, 1.0 / 1.5, 1e-5);
}

// ---------------------------------------------------------------- the reverb send of 3D sounds (XAudio2)
// The sets are the I3DL2 environments through the I3DL2-to-native rule.
TEST_F(SoundOutput, ReverbSetsComeFromTheI3DL2Environments)
{
    Start();
    struct Case {
        int set;
        platform::UINT32 reflectionsDelay;
        int reverbDelay, highEq, diffusion;
        float decay, room, roomHigh, reflections, reverb;
    };
    // Forest: both delays past their ranges' ends; padded cell: below the least
    // reflections delay; mountains: the most reflections delay, little diffusion.
    for (Case c : {Case{SOUND_REVERB_FOREST, 162, 84, 7, 11, 1.49f, -10.0f, -33.0f, -25.6f, -6.13f},
                   {SOUND_REVERB_PADDEDCELL, 1, 2, 5, 15, 0.17f, -10.0f, -60.0f, -12.04f, 2.07f},
                   {SOUND_REVERB_MOUNTAINS, 299, 84, 6, 4, 1.49f, -10.0f, -25.0f, -27.8f, -20.14f}}) {
        SCOPED_TRACE(c.set);
        platform::XAUDIO2FX_REVERB_PARAMETERS const& p = SoundSystem.reverbSets[c.set];
        // The fields checked against fixed numbers are the same in all three sets; only those
        // compared with the row depend on the environment.
        EXPECT_EQ(p.WetDryMix, 100.0f);
        EXPECT_EQ(p.ReflectionsDelay, c.reflectionsDelay);
        EXPECT_EQ(p.ReverbDelay, c.reverbDelay);
        EXPECT_EQ(p.LowEQGain, 8);
        EXPECT_EQ(p.HighEQGain, c.highEq);
        EXPECT_EQ(p.EarlyDiffusion, c.diffusion);
        EXPECT_EQ(p.LateDiffusion, c.diffusion);
        EXPECT_FLOAT_EQ(p.DecayTime, c.decay);
        EXPECT_FLOAT_EQ(p.RoomFilterMain, c.room);
        EXPECT_FLOAT_EQ(p.RoomFilterHF, c.roomHigh);
        EXPECT_FLOAT_EQ(p.ReflectionsGain, c.reflections);
        EXPECT_FLOAT_EQ(p.ReverbGain, c.reverb);
        EXPECT_EQ(p.RoomFilterFreq, 5000.0f);
        EXPECT_EQ(p.Density, 100.0f);
        EXPECT_EQ(p.RearDelay, 5);
        EXPECT_EQ(p.PositionLeft, 6);
        EXPECT_EQ(p.PositionMatrixRight, 27);
        EXPECT_EQ(p.LowEQCutoff, 4);
        EXPECT_EQ(p.HighEQCutoff, 6);
        EXPECT_EQ(p.RoomSize, 100.0f);
        EXPECT_EQ(p.DisableLateField, 0);
    }
    // A high band that lasts longer lengthens the decay instead.
    platform::XAUDIO2FX_REVERB_PARAMETERS const& cave = SoundSystem.reverbSets[SOUND_REVERB_CAVE];
    // The high band's ratio is 1.3, above 1, so it multiplies the decay time: 2.91 * 1.3 = 3.783
    // seconds. Both equaliser gains stay at 8.
    EXPECT_FLOAT_EQ(cave.DecayTime, 2.91f * 1.3f);
    EXPECT_EQ(cave.HighEQGain, 8);
    EXPECT_EQ(cave.LowEQGain, 8);
    // Values past the I3DL2 ranges still land inside the native ones.
    platform::XAUDIO2FX_REVERB_I3DL2_PARAMETERS odd = platform::XAUDIO2FX_I3DL2_PRESET_GENERIC;
    odd.DecayHFRatio = 0.0f;
    // A NaN passes through a limit only if the comparisons are written for it, and converting it
    // to an integer is undefined in C++. The conversion must therefore turn it into the lowest
    // delay, 1. Likewise -1 becomes 0 and a diffusion of 250 becomes 15.
    odd.ReflectionsDelay = std::nanf("");
    odd.ReverbDelay = -1.0f;
    odd.Diffusion = 250.0f;
    platform::XAUDIO2FX_REVERB_PARAMETERS native{};
    ConvertI3DL2ReverbParamsB(&odd, &native);
    EXPECT_EQ(native.HighEQGain, 0);
    EXPECT_EQ(native.ReflectionsDelay, 1u);
    EXPECT_EQ(native.ReverbDelay, 0);
    EXPECT_EQ(native.EarlyDiffusion, 15);
}

// Each 3D buffer gets a reverb of its own at set 0, disabled until it plays;
// every set can be given to it and read back.
TEST_F(SoundOutput, A3DSoundTakesEveryReverbSet)
{
    for (bool older : {false, true}) {
        SCOPED_TRACE(older ? "2.7" : "2.8");
        platform::TestSetModuleAbsent("XAudio2_8.dll", older);
        Start();
        // The two XAudio2 versions take parameter blocks of different length. Reads and
        // comparisons use exactly this many bytes, so nothing past the older version's 52 is
        // compared.
        platform::UINT32 const bytes = older ? 52 : 56;
        EXPECT_EQ(ReverbParameterSetBytes(), bytes);
        RESOURCE_HANDLE const sound = Load3DTone(File("tone.wav"));
        ASSERT_NE(sound, -1);
        SOUND_BUFFER& copy = GetRecordOf<SOUND_RECORD>(sound, HANDLE_TYPE_SOUND)->copies[0];
        ASSERT_NE(copy.auxiliaryVoice, nullptr);
        EXPECT_NE(copy.auxiliaryEffect, nullptr);
        platform::XAUDIO2FX_REVERB_PARAMETERS p{};
        ASSERT_EQ(copy.auxiliaryVoice->GetEffectParameters(0, &p, bytes), platform::S_OK);
        // The new sound already holds set 0 although no set has been given to it yet.
        EXPECT_EQ(std::memcmp(&p, &SoundSystem.reverbSets[0], bytes), 0);
        for (int set = 0; set < SOUND_REVERB_PRESET_COUNT; ++set) {
            ASSERT_EQ(Set3DSoundReverbParam(set, sound), 0);
            copy.auxiliaryVoice->GetEffectParameters(0, &p, bytes);
            EXPECT_EQ(std::memcmp(&p, &SoundSystem.reverbSets[set], bytes), 0) << set;
        }
        // Valid sets run from 0 to the count less one. The count itself and -1 are refused before
        // they could index past the table.
        EXPECT_EQ(Set3DSoundReverbParam(SOUND_REVERB_PRESET_COUNT, sound), -1);
        EXPECT_EQ(Set3DSoundReverbParam(-1, sound), -1);
        // A sound that is not 3D has no reverb.
        RESOURCE_HANDLE const flat = LoadRamp(10, 1);
        ASSERT_NE(flat, -1);
        EXPECT_EQ(GetRecordOf<SOUND_RECORD>(flat, HANDLE_TYPE_SOUND)->copies[0].auxiliaryVoice, nullptr);
        EXPECT_EQ(Set3DSoundReverbParam(0, flat), -1);
        EXPECT_EQ(Set3DSoundReverbParam(0, -1), -1);
        DeleteHandle(sound);
        DeleteHandle(flat);
        // Checked before the shut-down, so the effect must have gone with the deleted sound rather
        // than with the engine.
        EXPECT_EQ(platform::TestLiveAudioEffects(), 0);
        // Needed inside the loop: the second round starts the system again, and a start without a
        // shut-down before it returns -1.
        TerminateSoundSystem();
    }
}

// The reverb send's level and both sends' low-pass filters follow X3DAudio's
// evaluation of the emitter.
TEST_F(SoundOutput, A3DSoundsReverbSendFollowsX3DAudio)
{
    using namespace platform;
    Start();
    RESOURCE_HANDLE const sound = Load3DTone(File("tone.wav"));
    ASSERT_NE(sound, -1);
    SOUND_RECORD* record = GetRecordOf<SOUND_RECORD>(sound, HANDLE_TYPE_SOUND);
    SOUND_BUFFER& copy = record->copies[0];
    double const pi = 3.14159265358979323846;
    for (X3DAUDIO_VECTOR at : {X3DAUDIO_VECTOR{-7.0f, 0, 0}, {0, 0, 1.4f}, {0, 0, -10.5f}, {3.0f, 0, 4.0f}}) {
        SCOPED_TRACE(at.x * 100 + at.z);
        PlaceEmitter(sound, at.x, at.z);
        ASSERT_EQ(Update3DSoundHandle(sound, 0), 0);
        float matrix[2] = {};
        X3DAUDIO_DSP_SETTINGS wanted{};
        wanted.pMatrixCoefficients = matrix;
        wanted.SrcChannelCount = 1;
        wanted.DstChannelCount = 2;
        // The expected values come from the same instance, listener and emitter that the update
        // used. The test therefore checks how the results are handed to the voice, not the curves
        // themselves.
        X3DAudioCalculate(SoundSystem.x3dInstance, &SoundSystem.listener.x3d, &record->emitter.x3d,
            X3DAUDIO_CALCULATE_MATRIX | X3DAUDIO_CALCULATE_LPF_DIRECT | X3DAUDIO_CALCULATE_LPF_REVERB |
                X3DAUDIO_CALCULATE_REVERB,
            &wanted);
        // A level of -1 is never a valid expectation here, so a getter that writes nothing shows
        // up.
        float level = -1.0f;
        copy.voice->GetOutputMatrix(copy.auxiliaryVoice, 1, 1, &level);
        EXPECT_FLOAT_EQ(level, wanted.ReverbLevel);
        XAUDIO2_FILTER_PARAMETERS direct{};
        XAUDIO2_FILTER_PARAMETERS reverb{};
        copy.voice->GetOutputFilterParameters(SoundSystem.mastering, &direct);
        copy.voice->GetOutputFilterParameters(copy.auxiliaryVoice, &reverb);
        EXPECT_EQ(direct.Type, LowPassFilter);
        // XAudio2's filter takes 2 * sin(pi * cutoff / rate) as its frequency, and the coefficient
        // scales the cutoff up to a sixth of the rate. 1 gives 2 * sin(30 degrees) = 1, and 0.9583
        // gives about 0.962.
        EXPECT_NEAR(direct.Frequency, 2.0 * std::sin(pi / 6.0 * wanted.LPFDirectCoefficient), 1e-6);
        EXPECT_NEAR(reverb.Frequency, 2.0 * std::sin(pi / 6.0 * wanted.LPFReverbCoefficient), 1e-6);
        EXPECT_EQ(reverb.OneOverQ, 1.0f);
    }
    DeleteHandle(sound);
}

// The reverb runs while the sound plays: a sound far on the left is heard on
// the right only through the reverb, once the forest's reflections arrive (162 ms).
TEST_F(SoundOutput, ThreeDReverbIsEnabledWhileItPlaysAndHeardAfterItsDelay)
{
    Start();
    RESOURCE_HANDLE const sound = Load3DTone(File("tone.wav"));
    ASSERT_NE(sound, -1);
    SOUND_BUFFER& copy = GetRecordOf<SOUND_RECORD>(sound, HANDLE_TYPE_SOUND)->copies[0];
    PlaceEmitter(sound, -7.0f, 0.0f);
    // Starts at 1, so the check below passes only if the call really writes 0.
    platform::BOOL enabled = 1;
    copy.auxiliaryVoice->GetEffectState(0, &enabled);
    EXPECT_EQ(enabled, 0);
    ASSERT_EQ(PlaySoundHandle(sound, 1, 1), 0);
    copy.auxiliaryVoice->GetEffectState(0, &enabled);
    EXPECT_EQ(enabled, 1);
    int const rate = TestManualAudioRate();
    // 0.3 seconds are pulled, less than the tone's 0.5, so the sound is still playing when it is
    // stopped below.
    std::vector<int> const right = Pull(rate * 3 / 10, 1);
    // The boundary lies at 160 ms, just before the reflections at 162 ms. At 44100 Hz that is
    // frame 7056, with the first reflection due near 7144.
    int const reflections = rate * 160 / 1000;
    int early = 0;
    int late = 0;
    for (int i = 0; i < rate * 3 / 10; ++i) {
        // The reference picks which of the two peaks this sample may raise. The early one must
        // stay exactly 0, since the direct sound gives the right side nothing.
        int& peak = i < reflections ? early : late;
        peak = std::max(peak, std::abs(right[static_cast<size_t>(i)]));
    }
    EXPECT_EQ(early, 0);
    EXPECT_GT(late, 20);
    ASSERT_EQ(StopSoundHandle(sound), 0);
    copy.auxiliaryVoice->GetEffectState(0, &enabled);
    EXPECT_EQ(enabled, 0);
    DeleteHandle(sound);
    EXPECT_EQ(platform::TestLiveAudioEffects(), 0);
}

}  // namespace
