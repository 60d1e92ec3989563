// A movie's sound through the filter graph reaches our own audio output (the
// audio stand-in's manual device): movies made at test time (MJPEG with a
// Vorbis track in Matroska) play as GStreamer's own decode of the track, at the
// volume and balance asked; pausing silences them, running goes on where they
// stopped, seeking back starts over, and a graph released while its renderer
// waits for room ends cleanly. Without an output the sound is dropped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Audio/AudioTestHooks.h"
#include "GstMovies.h"
#include "MediaSupport.h"
#include "Media/MediaTestHooks.h"
#include "ScratchDirectory.h"

using namespace platform;
using namespace mediatest;

namespace {

constexpr int Rate = 44100;
// Both roads round the decoder's floats to 16 bits with GStreamer's audio
// converter, undithered: a step apart at most.
constexpr double AllowanceSteps = 1.0;

float Amplitude(LONG hundredths) { return static_cast<float>(std::pow(10.0, hundredths / 2000.0)); }

struct Movie {
    std::string path;
    int channels = 0;
    std::vector<std::int16_t> track;  // GStreamer's decode
    int Frames() const { return channels > 0 ? static_cast<int>(track.size()) / channels : 0; }
};

class MovieSound : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        gst_init(nullptr, nullptr);
        directory_ = new vun2test::ScratchDirectory("vun2-movie-sound", false);
        for (int channels : {1, 2}) {
            Movie& movie = channels == 1 ? mono_ : stereo_;
            movie.channels = channels;
            movie.path = directory_->Path() + "/sound" + std::to_string(channels) + ".mkv";
            // Two tones a fifth apart, so that any slip or repeat shows.
            bool const made = RunTool("gst-launch-1.0 -q matroskamux name=mux ! filesink location='" + movie.path +
                                      "' videotestsrc num-buffers=10 ! video/x-raw,width=64,height=48,framerate=10/1 ! jpegenc ! mux. "
                                      "audiotestsrc wave=sine freq=440 volume=0.4 num-buffers=10 samplesperbuffer=4410 ! "
                                      "audiomixer name=mix ! audio/x-raw,rate=44100,channels=" + std::to_string(channels) +
                                      " ! audioconvert ! vorbisenc ! mux. "
                                      "audiotestsrc wave=sine freq=660 volume=0.3 num-buffers=10 samplesperbuffer=4410 ! mix.");
            if (made) {
                movie.track = DecodeVorbisTrack(movie.path);
            }
        }
        silentPath_ = directory_->Path() + "/silent.mkv";
        silentMade_ = RunTool("gst-launch-1.0 -q matroskamux name=mux ! filesink location='" + silentPath_ +
                              "' videotestsrc num-buffers=5 ! video/x-raw,width=64,height=48,framerate=10/1 ! jpegenc ! mux.");
    }
    static void TearDownTestSuite()
    {
        delete directory_;
        directory_ = nullptr;
    }
    void SetUp() override
    {
        if (stereo_.Frames() < Rate || mono_.Frames() < Rate || !silentMade_) {
            GTEST_SKIP() << "GStreamer's encoders could not make the movies (scripts/install-deps.sh installs them)";
        }
        TestSetAudioOutput(AudioOutputKind::Manual);
        TestSetGraphsUnpaced(true);
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, 3, IID_IGraphBuilder, reinterpret_cast<void**>(&graph_)), S_OK);
        ASSERT_EQ(graph_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control_)), S_OK);
        ASSERT_EQ(graph_->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&event_)), S_OK);
        ASSERT_EQ(graph_->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking_)), S_OK);
        ASSERT_EQ(graph_->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&audio_)), S_OK);
    }
    void TearDown() override
    {
        ReleaseGraph();
        EXPECT_EQ(TestLiveFilterGraphs(), 0);
        EXPECT_EQ(TestLiveGstPipelines(), 0);
        EXPECT_EQ(TestLiveFilters(), 0);
        EXPECT_EQ(TestLiveAudioEngines(), 0);
        EXPECT_EQ(TestLiveAudioVoices(), 0);
        TestResetMedia();
        TestResetAudio();
    }
    void ReleaseGraph()
    {
        for (IUnknown** object : {reinterpret_cast<IUnknown**>(&audio_), reinterpret_cast<IUnknown**>(&seeking_),
                 reinterpret_cast<IUnknown**>(&event_), reinterpret_cast<IUnknown**>(&control_), reinterpret_cast<IUnknown**>(&graph_)}) {
            if (*object != nullptr) {
                (*object)->Release();
                *object = nullptr;
            }
        }
    }
    HRESULT RenderMovie(std::string const& path) { return mediatest::RenderMovie(graph_, path); }
    // Runs until the graph completes (unpaced, every sample is then queued).
    LONG RunToTheEnd() { return mediatest::RunToTheEnd(control_, event_); }
    // `frames` stereo frames from the manual device.
    static std::vector<float> Pull(int frames)
    {
        std::vector<float> out(static_cast<std::size_t>(frames) * 2);
        EXPECT_EQ(TestPullAudioFloat(out.data(), frames), frames);
        return out;
    }
    // `heard` (stereo) against frames [first, first + count) of the track at
    // these gains; returns the largest difference in 16-bit steps at full level.
    static double Compare(std::vector<float> const& heard, std::size_t at, Movie const& movie, int first, int count, float left, float right)
    {
        double largest = 0.0;
        int wrong = 0;
        for (int i = 0; i < count; ++i) {
            std::size_t const source = static_cast<std::size_t>(first + i) * static_cast<std::size_t>(movie.channels);
            float const gains[2] = {left, right};
            for (int side = 0; side < 2; ++side) {
                float const wanted = movie.track[source + (movie.channels == 2 ? side : 0)] / 32768.0f * gains[side];
                float const got = heard[(at + static_cast<std::size_t>(i)) * 2 + static_cast<std::size_t>(side)];
                double const steps = std::abs(got - wanted) * 32768.0 / std::max(gains[side], 1e-6f);
                largest = std::max(largest, steps);
                if (steps > AllowanceSteps + 1e-3 && ++wrong <= 5) {
                    ADD_FAILURE() << "frame " << first + i << " side " << side << ": got " << got << ", wanted " << wanted;
                }
            }
        }
        return largest;
    }
    static bool Silent(std::vector<float> const& heard)
    {
        return std::all_of(heard.begin(), heard.end(), [](float v) { return v == 0.0f; });
    }

    static inline vun2test::ScratchDirectory* directory_ = nullptr;
    static inline Movie mono_;
    static inline Movie stereo_;
    static inline std::string silentPath_;
    static inline bool silentMade_ = false;
    IGraphBuilder* graph_ = nullptr;
    IMediaControl* control_ = nullptr;
    IMediaEvent* event_ = nullptr;
    IMediaSeeking* seeking_ = nullptr;
    IBasicAudio* audio_ = nullptr;
};

TEST_F(MovieSound, TrackPlaysAsDecodedAtTheVolumeAndBalanceAsked)
{
    struct Case {
        int channels;
        LONG volume;
        LONG balance;
        bool beforeRender;  // the levels set before the graph has its renderer
    };
    Case const cases[] = {
        {2, 0, 0, false},
        {2, -600, 2000, true},
        {2, -1000, -10000, false},
        {1, 0, 0, false},
        {1, -2000, -3000, true},
    };
    double largest = 0.0;
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, volume " << c.volume << ", balance " << c.balance);
        if (graph_ == nullptr) {
            SetUp();
        }
        Movie const& movie = c.channels == 1 ? mono_ : stereo_;
        if (c.beforeRender) {
            ASSERT_EQ(audio_->put_Volume(c.volume), S_OK);
            ASSERT_EQ(audio_->put_Balance(c.balance), S_OK);
        }
        ASSERT_EQ(RenderMovie(movie.path), S_OK);
        if (!c.beforeRender) {
            ASSERT_EQ(audio_->put_Volume(c.volume), S_OK);
            ASSERT_EQ(audio_->put_Balance(c.balance), S_OK);
        }
        ASSERT_EQ(RunToTheEnd(), EC_COMPLETE);
        EXPECT_EQ(TestQueuedMovieAudio(graph_), movie.Frames());  // every frame of the track, none added
        EXPECT_EQ(TestManualAudioRate(), Rate);
        std::vector<float> const heard = Pull(movie.Frames() + 1000);
        float const amplitude = Amplitude(c.volume);
        float const left = amplitude * (c.balance > 0 ? Amplitude(-c.balance) : 1.0f);
        float const right = amplitude * (c.balance < 0 ? Amplitude(c.balance) : 1.0f);
        largest = std::max(largest, Compare(heard, 0, movie, 0, movie.Frames(), left, right));
        EXPECT_TRUE(Silent({heard.begin() + movie.Frames() * 2, heard.end()}));  // then silence
        EXPECT_EQ(TestQueuedMovieAudio(graph_), 0);
        TearDown();
    }
    RecordProperty("largest_difference_steps", std::to_string(largest));
    std::printf("largest difference: %.3f steps of 16 bits (allowed %.1f)\n", largest, AllowanceSteps);
}

TEST_F(MovieSound, PausingSilencesRunningGoesOnAndSeekingBackStartsOver)
{
    // Pulled in whole passes of the output (10 ms): a pause takes effect at the next pass.
    int const pass = Rate / 100;
    ASSERT_EQ(RenderMovie(stereo_.path), S_OK);
    ASSERT_EQ(RunToTheEnd(), EC_COMPLETE);
    int const first = 20 * pass;
    std::vector<float> heard = Pull(first);
    Compare(heard, 0, stereo_, 0, first, 1.0f, 1.0f);
    control_->Pause();
    long long const queued = TestQueuedMovieAudio(graph_);
    EXPECT_TRUE(Silent(Pull(5 * pass)));
    EXPECT_EQ(TestQueuedMovieAudio(graph_), queued);  // nothing played while paused
    control_->Run();
    int const second = 10 * pass;
    heard = Pull(second);
    Compare(heard, 0, stereo_, first, second, 1.0f, 1.0f);
    // Back to the start, as a looping movie does: what was queued goes.
    LONGLONG zero = 0;
    ASSERT_EQ(seeking_->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
    ASSERT_EQ(RunToTheEnd(), EC_COMPLETE);
    // The demuxer ends the track at the movie's length this time: the encoder's
    // padding after the last tone may be cut.
    auto const again = static_cast<int>(TestQueuedMovieAudio(graph_));
    EXPECT_GE(again, Rate);
    EXPECT_LE(again, stereo_.Frames());
    heard = Pull(again);
    Compare(heard, 0, stereo_, 0, again, 1.0f, 1.0f);
    // Stopped: the rest goes, nothing sounds.
    control_->Stop();
    EXPECT_EQ(TestQueuedMovieAudio(graph_), 0);
    EXPECT_TRUE(Silent(Pull(2 * pass)));
}

TEST_F(MovieSound, PacedGraphKeepsAShortLeadAndEndsCleanlyWhenReleasedWhilePlaying)
{
    TestSetGraphsUnpaced(false);
    ASSERT_EQ(RenderMovie(stereo_.path), S_OK);
    control_->Run();
    // Nobody pulls: the renderer fills its lead, then waits for room.
    long long queued = 0;
    for (int i = 0; i < 500 && (queued = TestQueuedMovieAudio(graph_)) < Rate / 5; ++i) {
        LONG code = 0;
        event_->WaitForCompletion(10, &code);
    }
    EXPECT_GE(queued, Rate / 5);
    EXPECT_LT(TestQueuedMovieAudio(graph_), Rate / 5 + 8192);  // not the whole track
    std::vector<float> const heard = Pull(2000);
    Compare(heard, 0, stereo_, 0, 2000, 1.0f, 1.0f);
    // Released while its streaming thread waits in the renderer: TearDown checks nothing is left.
    ReleaseGraph();
    EXPECT_EQ(TestPullAudioFloat(std::vector<float>(200).data(), 100), 0);  // the output went with it
}

TEST_F(MovieSound, WithoutAnOutputTheSoundIsDroppedAndTheMovieStillEnds)
{
    TestFailAudioDevice();
    ASSERT_EQ(RenderMovie(stereo_.path), S_OK);
    EXPECT_EQ(RunToTheEnd(), EC_COMPLETE);
    EXPECT_EQ(TestQueuedMovieAudio(graph_), 0);
    EXPECT_EQ(TestLiveAudioEngines(), 0);  // nothing half made is kept
}

TEST_F(MovieSound, MovieWithoutSoundOpensNoOutput)
{
    ASSERT_EQ(RenderMovie(silentPath_), S_OK);
    EXPECT_EQ(TestQueuedMovieAudio(graph_), -1);
    EXPECT_EQ(RunToTheEnd(), EC_COMPLETE);
    EXPECT_EQ(TestLiveAudioEngines(), 0);
    EXPECT_EQ(audio_->put_Volume(-500), S_OK);  // kept, as before
    LONG volume = 0;
    EXPECT_EQ(audio_->get_Volume(&volume), S_OK);
    EXPECT_EQ(volume, -500);
}

}  // namespace
