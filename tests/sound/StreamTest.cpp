// Stream sounds heard on the manual device: the game's BGM calls with loop
// points, the pair of tracks kept in step, sources in turn, the end of a
// stream and the 180-second rule. The refill runs as the one-processor pump
// runs it, between passes, so every frame can be checked.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Audio/AudioTestHooks.h"
#include "Kernel/KernelTestHooks.h"
#include "Modules/ModulesTestHooks.h"
#include "OvASyncLoad.h"
#include "OvFile.h"
#include "OvMemory.h"
#include "OvSound.h"
#include "OvSystemBase.h"
#include "OvThread.h"
#include "LogCapture.h"
#include "ScratchDirectory.h"
#include "WaveBytes.h"

using namespace ovkit;

namespace {

using namespace soundtest;

// Frame i carries i + 1: the low 15 bits on the left, the rest plus `tag` x 100 on the right.
Bytes Numbered(int frames, int tag)
{
    Bytes data;
    for (int i = 0; i < frames; ++i) {
        int const value = i + 1;
        int const left = value & 0x7FFF;
        int const right = (value >> 15) + tag * 100;
        for (int v : {left, right}) {
            data.push_back(static_cast<std::uint8_t>(v));
            data.push_back(static_cast<std::uint8_t>(v >> 8));
        }
    }
    return WaveImage(2, 16, 44100, data);
}

struct Heard {
    int tag;    // which file, -1 silence
    int frame;  // frame index in it
};

class Streams : public ::testing::Test {
protected:
    void SetUp() override
    {
        blocks_ = GetTrackedBlockCount();
        SetStreamFunctions(nullptr);
        platform::TestSetAudioOutput(platform::AudioOutputKind::Manual);
        platform::TestSetProcessorCount(1);  // no worker: the refill runs between passes
        SoundSystem.directSoundFlag = Output();
        ASSERT_EQ(InitializeSoundSystem(), 0);
    }
    // 0: XAudio2 2.8; 1: DirectSound.
    virtual int Output() const { return 0; }
    void TearDown() override
    {
        StopCurrentMusic();
        TerminateSoundSystem();
        EXPECT_EQ(platform::TestLiveAudioVoices(), 0);
        EXPECT_EQ(GetTrackedBlockCount(), blocks_) << "tracked blocks left";
        platform::TestSetProcessorCount(0);
        platform::TestResetAudio();
        SoundSystem.directSoundFlag = 0;
    }

    std::string Write(char const* name, Bytes const& image)
    {
        std::string const path = dir_.Path() + "/" + name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<char const*>(image.data()),
            static_cast<long>(image.size()));
        return path;
    }

    // `passes` passes of 10 ms, the stream refill (or the message pump) before each.
    static std::vector<Heard> Listen(int passes, bool pump = false)
    {
        std::vector<Heard> heard;
        std::vector<std::int16_t> out(441 * 2);
        for (int p = 0; p < passes; ++p) {
            if (pump) {
                PumpMessagesUnlocked();
            } else {
                ProcessAllStreamSounds();
            }
            platform::TestPullAudio(out.data(), 441);
            for (int i = 0; i < 441; ++i) {
                int const left = out[static_cast<size_t>(2 * i)];
                int const right = out[static_cast<size_t>(2 * i + 1)];
                if (left == 0 && right == 0) {
                    heard.push_back({-1, -1});
                } else {
                    heard.push_back({right / 100, (right % 100) * 32768 + left - 1});
                }
            }
        }
        return heard;
    }

    vun2test::LogCapture log_;
    vun2test::ScratchDirectory dir_{"vun2-stream", false};
    int blocks_ = 0;
};

// What follows holds on both outputs.
class StreamsOnEachOutput : public Streams, public ::testing::WithParamInterface<int> {
protected:
    int Output() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Outputs, StreamsOnEachOutput, ::testing::Values(0, 1),
    [](::testing::TestParamInfo<int> const& info) { return info.param == 0 ? "XAudio2" : "DirectSound"; });

TEST_P(StreamsOnEachOutput, TheGamesBgmCallsLoopTheTrackAndKeepThePairInStep)
{
    int const frames = 3 * 44100;
    RESOURCE_HANDLE const bgm22 = LoadSoundFile(Write("bgm022.wav", Numbered(frames, 0)).c_str(), 3, -1);
    RESOURCE_HANDLE const bgm23 = LoadSoundFile(Write("bgm023.wav", Numbered(frames, 1)).c_str(), 3, -1);
    ASSERT_NE(bgm22, -1);
    ASSERT_NE(bgm23, -1);
    EXPECT_EQ(SetSoundLoopSamplePosition(frames, bgm22), -1);  // at the end: refused

    // changeBgm(22): stop, loop start, volume, play from the start, volume.
    ASSERT_EQ(StopSoundHandle(bgm22), 0);
    ASSERT_EQ(SetSoundLoopSamplePosition(44100, bgm22), 0);
    EXPECT_EQ(GetSoundTotalSamples(bgm22), frames);  // the same handle value, now a stream
    ASSERT_EQ(ChangeSoundHandleVolume(255, bgm22), 0);
    ASSERT_EQ(PlaySoundHandle(bgm22, 3, 1), 0);
    ASSERT_EQ(ChangeSoundHandleVolume(255, bgm22), 0);
    EXPECT_EQ(PlaySoundHandle(bgm22, 3, 0), -1);  // a playing stream does not start again
    auto const heard = Listen(480);
    for (size_t k = 0; k < heard.size(); ++k) {
        int const wanted = k < static_cast<size_t>(frames) ? static_cast<int>(k)
                                                            : 44100 + static_cast<int>((k - frames) % (frames - 44100));
        ASSERT_EQ(heard[k].tag, 0) << k;
        ASSERT_EQ(heard[k].frame, wanted) << k;
    }
    // The position restarts at the loop start after each jump (it lags the
    // output by at most one submitted piece and one pass).
    int const position = GetSoundCurrentSamplePosition(bgm22);
    int const lastHeard = heard.back().frame;
    EXPECT_LE(position, lastHeard + 1);
    EXPECT_GE(position, lastHeard + 1 - (735 + 441));

    // stopBgm for the pair: read, stop both, set both back.
    ASSERT_EQ(StopSoundHandle(bgm22), 0);
    ASSERT_EQ(StopSoundHandle(bgm23), 0);
    ASSERT_EQ(SetSoundCurrentSamplePosition(position, bgm22), 0);
    ASSERT_EQ(SetSoundCurrentSamplePosition(position, bgm23), 0);
    EXPECT_EQ(CheckSoundHandlePlaying(bgm22), 0);
    EXPECT_EQ(Listen(1)[0].tag, -1);

    // changeBgm(23): it becomes a stream keeping the position, and starts there.
    ASSERT_EQ(StopSoundHandle(bgm23), 0);
    ASSERT_EQ(SetSoundLoopTime(1000, bgm23), 0);
    ASSERT_EQ(ChangeSoundHandleVolume(255, bgm23), 0);
    ASSERT_EQ(PlaySoundHandle(bgm23, 3, 0), 0);
    auto const pair = Listen(2);
    EXPECT_EQ(pair[0].tag, 1);
    EXPECT_EQ(pair[0].frame, position);
    EXPECT_EQ(pair[881].frame, position + 881);

    // Back to 22 without restart: it resumes where it was set.
    ASSERT_EQ(StopSoundHandle(bgm23), 0);
    ASSERT_EQ(SetSoundLoopSamplePosition(44100, bgm22), 0);
    ASSERT_EQ(PlaySoundHandle(bgm22, 3, 0), 0);
    EXPECT_EQ(Listen(1)[0].frame, position);
    EXPECT_EQ(ChangeMusicVolume(200), 0);
    EXPECT_EQ(StopCurrentMusic(), 0);
}

TEST_P(StreamsOnEachOutput, SourcesPlayInTurnWithTheirLoopCountsAndTheEndStopsTheStream)
{
    int const frames = 4410;
    Bytes const a = Numbered(frames, 1);
    Bytes const b = Numbered(frames, 2);
    Bytes const c = Numbered(frames, 3);
    RESOURCE_HANDLE const sound = CreateSoundHandle(0);
    SOUND_LOAD_PARAM param{};
    InitSoundLoadParam(&param);
    ASSERT_EQ(AddStreamSoundFromMemory(&param, a.data(), static_cast<int>(a.size()), 0, sound, 2, -1, 0), 0);
    ASSERT_EQ(AddStreamSoundFromMemory(&param, b.data(), static_cast<int>(b.size()), 1, sound, 2, -1, 0), 0);
    ASSERT_EQ(AddStreamSoundFromMemory(&param, c.data(), static_cast<int>(c.size()), 0, sound, 2, -1, 0), 0);
    EXPECT_EQ(AddStreamSoundFromMemory(&param, c.data(), static_cast<int>(c.size()), 0, sound, 2, -1, 0), -1);
    EXPECT_TRUE(log_.Contains("ストリーム風サウンドの制御データ領域がいっぱいです"));
    EXPECT_EQ(GetSoundTotalSamples(sound), 3 * frames);
    EXPECT_EQ(SetSoundLoopSamplePosition(10, sound), -1);
    EXPECT_TRUE(log_.Contains("二つ以上の音声ファイルから作成されたサウンドハンドルにループポイントを指定する事は出来ません"));

    ASSERT_EQ(PlaySoundHandle(sound, 1, 1), 0);
    auto const heard = Listen(150);
    std::vector<int> order = {1, 2, 2, 3};
    for (size_t k = 0; k < order.size() * frames; ++k) {
        ASSERT_EQ(heard[k].tag, order[k / frames]) << k;
        ASSERT_EQ(heard[k].frame, static_cast<int>(k % frames)) << k;
    }
    for (size_t k = order.size() * frames; k < order.size() * frames + 4410; ++k) {
        ASSERT_EQ(heard[k].tag, -1) << k;  // silence after the end
    }
    EXPECT_EQ(CheckSoundHandlePlaying(sound), 0);  // stopped by itself
    // Played again, from the start; as a loop it goes round to the first source.
    ASSERT_EQ(PlaySoundHandle(sound, 3, 0), 0);
    auto const again = Listen(150);
    EXPECT_EQ(again[0].tag, 1);
    EXPECT_EQ(again[0].frame, 0);
    EXPECT_EQ(again[4 * frames].tag, 1);
    EXPECT_EQ(again[4 * frames].frame, 0);
    DeleteHandle(sound);
}

TEST_P(StreamsOnEachOutput, ASecondSourceOfAnotherFormatIsRefused)
{
    Bytes const a = Numbered(100, 1);
    Bytes other = a;
    other[24] = 0x22;  // 22,050 Hz (and its byte rate left as it was)
    RESOURCE_HANDLE const sound = CreateSoundHandle(0);
    SOUND_LOAD_PARAM param{};
    InitSoundLoadParam(&param);
    ASSERT_EQ(AddStreamSoundFromMemory(&param, a.data(), static_cast<int>(a.size()), 0, sound, 2, -1, 0), 0);
    EXPECT_EQ(AddStreamSoundFromMemory(&param, other.data(), static_cast<int>(other.size()), 0, sound, 2, -1, 0), -1);
    EXPECT_TRUE(log_.Contains("フォーマットの違う音声データは同時に使うことは出来ません"));
    DeleteHandle(sound);
}

TEST_P(StreamsOnEachOutput, SoundsLongerThan180SecondsAreStreamed)
{
    // 8-bit mono at 8,000 Hz keeps the files small.
    auto image = [](int seconds) { return WaveImage(1, 8, 8000, Bytes(static_cast<size_t>(seconds) * 8000, 200)); };
    RESOURCE_HANDLE const whole = LoadSoundFile(Write("a.wav", image(180)).c_str(), 3, -1);
    RESOURCE_HANDLE const streamed = LoadSoundFile(Write("b.wav", image(181)).c_str(), 3, -1);
    ASSERT_NE(whole, -1);
    ASSERT_NE(streamed, -1);
    EXPECT_EQ(GetSoundTotalSamples(streamed), 181 * 8000);
    ASSERT_EQ(PlaySoundHandle(whole, 1, 1), 0);
    EXPECT_EQ(PlaySoundHandle(whole, 1, 0), 0);  // normal sound: the next copy
    ASSERT_EQ(PlaySoundHandle(streamed, 1, 1), 0);
    EXPECT_EQ(PlaySoundHandle(streamed, 1, 0), -1);  // stream sound: refused
    auto const heard = Listen(2);
    EXPECT_NE(heard[100].tag, -1);
}

}  // namespace

namespace {

// With more than one processor the worker thread keeps the ring ahead on its
// own while the output is pulled in real time.
TEST_F(Streams, TheWorkerThreadKeepsTheRingAhead)
{
    TerminateSoundSystem();
    platform::TestSetProcessorCount(4);
    ASSERT_EQ(InitializeSoundSystem(), 0);
    ASSERT_TRUE(HasThread(&SoundSystem.worker));
    int const frames = 44100;
    RESOURCE_HANDLE const bgm = LoadSoundFile(Write("bgm.wav", Numbered(frames, 0)).c_str(), 3, -1);
    ASSERT_EQ(SetSoundLoopSamplePosition(22050, bgm), 0);
    ASSERT_EQ(PlaySoundHandle(bgm, 3, 1), 0);
    std::vector<std::int16_t> out(441 * 2);
    int expected = 0;
    for (int p = 0; p < 300; ++p) {
        platform::Sleep(10);
        platform::TestPullAudio(out.data(), 441);
        for (int i = 0; i < 441; ++i) {
            int const frame = out[static_cast<size_t>(2 * i + 1)] * 32768 + out[static_cast<size_t>(2 * i)] - 1;
            ASSERT_EQ(frame, expected) << "pass " << p << " frame " << i;
            expected = expected + 1 == frames ? 22050 : expected + 1;
        }
    }
}

}  // namespace

namespace {

// The inactive-window pause holds a stream through its ring's copy: it still
// counts as playing, nothing is refilled, and it goes on where it stopped.
TEST_P(StreamsOnEachOutput, ThePauseHoldsAStreamWhereItIs)
{
    int const frames = 44100;
    RESOURCE_HANDLE const bgm = LoadSoundFile(Write("bgm.wav", Numbered(frames, 0)).c_str(), 3, -1);
    ASSERT_EQ(SetSoundLoopSamplePosition(0, bgm), 0);
    ASSERT_EQ(PlaySoundHandle(bgm, 3, 1), 0);
    auto const before = Listen(10);
    ASSERT_EQ(SetSoundHandlesPaused(1), 0);
    EXPECT_EQ(CheckSoundHandlePlaying(bgm), 1);
    EXPECT_EQ(Listen(5)[0].tag, -1);
    ASSERT_EQ(SetSoundHandlesPaused(0), 0);
    auto const after = Listen(10);
    EXPECT_EQ(after[0].frame, before.back().frame + 1);
    EXPECT_EQ(after.back().frame, before.back().frame + 4410);
    // Volume and pan reach the ring's copy.
    ASSERT_EQ(SetSoundHandleVolumeDb(10000 - 600, bgm), 0);
    EXPECT_EQ(GetSoundHandleVolumeDb(bgm), 9400);
    ASSERT_EQ(SetSoundHandlePan(2500, bgm), 0);
    EXPECT_EQ(GetSoundHandlePan(bgm), 2500);
}

}  // namespace

namespace {

// Stream sounds of one format share the ring of the first: the later player
// takes it over, each with its own settings, and the ring outlives its owner
// until the last handle that plays through it is deleted.
TEST_P(StreamsOnEachOutput, LinkedStreamsShareOneRingAndTakeItOverInTurn)
{
    int const frames = 44100;
    SOUND_LOAD_PARAM param{};
    InitSoundLoadParam(&param);
    param.dataKind = 2;
    int const before = HandleTables[HANDLE_TYPE_SOUND].count;
    RESOURCE_HANDLE const a = LoadSoundFileWithParam(&param, Write("a.wav", Numbered(frames, 1)).c_str(), 1, -1, 0, 0);
    RESOURCE_HANDLE const b = LoadSoundFileWithParam(&param, Write("b.wav", Numbered(frames, 2)).c_str(), 1, a, 0, 0);
    ASSERT_NE(a, -1);
    ASSERT_NE(b, -1);
    auto* owner = GetRecordOf<SOUND_RECORD>(a, HANDLE_TYPE_SOUND);
    auto* linked = GetRecordOf<SOUND_RECORD>(b, HANDLE_TYPE_SOUND);
    EXPECT_EQ(linked->stream.link, a);
    EXPECT_EQ(linked->copies[0].valid, 0);
    EXPECT_EQ(owner->stream.linkedCount, 1);
    // Another format gets a ring of its own.
    Bytes other = Numbered(100, 3);
    other[24] = 0x22;
    RESOURCE_HANDLE const c = LoadSoundFileWithParam(&param, Write("c.wav", other).c_str(), 1, a, 0, 0);
    ASSERT_NE(c, -1);
    EXPECT_EQ(GetRecordOf<SOUND_RECORD>(c, HANDLE_TYPE_SOUND)->stream.link, -1);
    EXPECT_EQ(owner->stream.linkedCount, 1);
    DeleteHandle(c);

    ASSERT_EQ(ChangeSoundHandleVolume(128, b), 0);
    ASSERT_EQ(PlaySoundHandle(a, 3, 1), 0);
    auto const first = Listen(20);
    EXPECT_EQ(first.front().tag, 1);
    EXPECT_EQ(first.back().frame, 20 * 441 - 1);
    // b takes the ring over; a is stopped; b's settings go with it.
    ASSERT_EQ(ChangeSoundHandleVolume(255, b), 0);
    ASSERT_EQ(PlaySoundHandle(b, 3, 1), 0);
    EXPECT_EQ(CheckSoundHandlePlaying(a), 0);
    EXPECT_EQ(CheckSoundHandlePlaying(b), 1);
    ASSERT_EQ(ChangeSoundHandleVolume(128, a), 0);  // kept for a's next play, not heard now
    EXPECT_EQ(GetSoundHandleVolumeDb(b), 10000);
    EXPECT_EQ(GetSoundHandleVolumeDb(a), 10000 - 1496);
    auto const second = Listen(10);
    for (size_t k = 0; k < second.size(); ++k) {
        ASSERT_EQ(second[k].tag, 2) << k;
        ASSERT_EQ(second[k].frame, static_cast<int>(k)) << k;
    }
    // a goes on where it was heard (on XAudio2 the position lags by up to a piece and a pass).
    ASSERT_EQ(StopSoundHandle(b), 0);
    ASSERT_EQ(ChangeSoundHandleVolume(255, a), 0);
    ASSERT_EQ(PlaySoundHandle(a, 3, 0), 0);
    Heard const resumed = Listen(1)[0];
    EXPECT_EQ(resumed.tag, 1);
    EXPECT_LE(resumed.frame, 20 * 441);
    EXPECT_GE(resumed.frame, 20 * 441 - (735 + 441));
    if (GetParam() == 1) {
        EXPECT_EQ(resumed.frame, 20 * 441);
    }
    // Deleting the owner keeps its ring for b; deleting b then ends both.
    ASSERT_EQ(DeleteHandle(a), 0);
    EXPECT_EQ(owner->stream.deletePending, 1);
    ASSERT_EQ(PlaySoundHandle(b, 1, 1), 0);
    EXPECT_EQ(Listen(1)[0].tag, 2);
    ASSERT_EQ(DeleteHandle(b), 0);
    EXPECT_EQ(HandleTables[HANDLE_TYPE_SOUND].count, before);
    EXPECT_EQ(CheckSoundHandlePlaying(a), -1);
}

// Data kind 2 reads the file whole and decodes while playing; kind 3 decodes
// straight from the open file.
TEST_P(StreamsOnEachOutput, DataKindsTwoAndThreeStreamFromTheFile)
{
    int const frames = 2000;
    std::string const path = Write("se.wav", Numbered(frames, 4));
    for (int kind : {2, 3}) {
        SCOPED_TRACE(kind);
        SOUND_LOAD_PARAM param{};
        InitSoundLoadParam(&param);
        param.dataKind = kind;
        RESOURCE_HANDLE const sound = LoadSoundFileWithParam(&param, path.c_str(), 3, -1, 0, 0);
        ASSERT_NE(sound, -1);
        auto* record = GetRecordOf<SOUND_RECORD>(sound, HANDLE_TYPE_SOUND);
        EXPECT_EQ(record->isStream, 1);
        EXPECT_EQ(record->stream.sources[0].dataKind, kind);
        EXPECT_EQ(record->stream.sources[0].image != nullptr, kind == 2);
        EXPECT_EQ(GetSoundTotalSamples(sound), frames);
        ASSERT_EQ(PlaySoundHandle(sound, 1, 1), 0);
        auto const heard = Listen(30);
        for (int k = 0; k < frames; ++k) {
            ASSERT_EQ(heard[static_cast<size_t>(k)].tag, 4) << k;
            ASSERT_EQ(heard[static_cast<size_t>(k)].frame, k) << k;
        }
        EXPECT_EQ(heard[frames].tag, -1);
        EXPECT_EQ(CheckSoundHandlePlaying(sound), 0);
        ASSERT_EQ(DeleteHandle(sound), 0);
    }
    SOUND_LOAD_PARAM param{};
    InitSoundLoadParam(&param);
    param.dataKind = 3;
    EXPECT_EQ(LoadSoundFileWithParam(&param, (dir_.Path() + "/missing.wav").c_str(), 3, -1, 0, 0), -1);
    EXPECT_TRUE(log_.Contains("右記のＷＡＶファイルのロードに失敗しました："));
}

// With one processor no worker runs: the message pump refills the ring.
TEST_P(StreamsOnEachOutput, OnOneProcessorThePumpKeepsTheStreamPlaying)
{
    ASSERT_FALSE(HasThread(&SoundSystem.worker));
    int const frames = 44100;
    RESOURCE_HANDLE const bgm = LoadSoundFile(Write("bgm.wav", Numbered(frames, 0)).c_str(), 3, -1);
    ASSERT_EQ(SetSoundLoopSamplePosition(4410, bgm), 0);
    ASSERT_EQ(PlaySoundHandle(bgm, 3, 1), 0);
    auto const heard = Listen(300, true);
    int expected = 0;
    for (size_t k = 0; k < heard.size(); ++k) {
        ASSERT_EQ(heard[k].frame, expected) << k;
        expected = expected + 1 == frames ? 4410 : expected + 1;
    }
}

// A load with the asynchronous flag returns its handle at once; a worker fills
// it, and a load that fails there leaves no handle.
TEST_P(StreamsOnEachOutput, AsynchronousLoadsFillTheHandleOnAWorker)
{
    LoadWinApiTable();
    ASSERT_EQ(InitAsyncLoad(platform::GetCurrentThreadId()), 0);
    ASSERT_EQ(StartAsyncLoadThreads(2), 0);
    int const before = HandleTables[HANDLE_TYPE_SOUND].count;
    SOUND_LOAD_PARAM param{};
    InitSoundLoadParam(&param);
    RESOURCE_HANDLE const sound =
        LoadSoundFileWithParam(&param, Write("se.wav", Numbered(1000, 5)).c_str(), 3, -1, 1, 0);
    RESOURCE_HANDLE const missing = LoadSoundFileWithParam(&param, (dir_.Path() + "/none.wav").c_str(), 3, -1, 1, 0);
    ASSERT_NE(sound, -1);
    ASSERT_NE(missing, -1);
    while (GetAsyncJobCount() != 0) {
        RunMainThreadRequests();
        platform::Sleep(1);
    }
    EXPECT_EQ(CloseAsyncLoadThreads(), 0);
    EXPECT_EQ(EndAsyncLoad(), 0);
    EXPECT_EQ(CheckSoundHandlePlaying(missing), -1);
    EXPECT_TRUE(log_.Contains("右記の音声ファイルのロードに失敗しました_1："));
    EXPECT_EQ(HandleTables[HANDLE_TYPE_SOUND].count, before + 1);
    EXPECT_EQ(GetSoundTotalSamples(sound), 1000);
    ASSERT_EQ(PlaySoundHandle(sound, 1, 1), 0);
    auto const heard = Listen(3);
    for (int k = 0; k < 1000; ++k) {
        ASSERT_EQ(heard[static_cast<size_t>(k)].tag, 5) << k;
        ASSERT_EQ(heard[static_cast<size_t>(k)].frame, k) << k;
    }
}

}  // namespace
