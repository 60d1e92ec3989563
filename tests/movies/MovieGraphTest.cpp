// Movies in the started engine: a Theora file that no image loader takes is
// loaded as a graph, and each frame update copies the current frame into it,
// through the YUV surfaces of the device, the frame image or a memory image.
// Play, pause, loop and end run on the hand-stepped clock, or follow the
// Vorbis track pulled from the manual audio device.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Audio/AudioTestHooks.h"
#include "GraphPictures.h"
#include "GraphicsEngineFixture.h"
#include "Kernel/KernelTestHooks.h"
#include "OvGraphics.h"
#include "OvGraphicsGraph.h"
#include "OvGraphicsLoad.h"
#include "OvGraphicsPut.h"
#include "OvASyncLoad.h"
#include "WaitUntil.h"
#include "OvHandle.h"
#include "OvMemImg.h"
#include "OvMovie.h"
#include "OvSound.h"
#include "TheoraFiles.h"

using namespace ovkit;
using movietest::MovieSpec;

namespace {

// Tests call Start themselves, after choosing the device profile and, where needed, the rendering
// flag. The frames in reference_ belong to the latest file loaded, so picture checks must follow
// the load they are meant for.
class MovieGraphs : public vun2test::GraphicsEngine {
protected:
    void SetUp() override
    {
        GraphicsEngine::SetUp();
        // With the manual output sound time advances when a test pulls samples, so how much of a
        // track has been heard is exact and does not depend on the machine.
        platform::TestSetAudioOutput(platform::AudioOutputKind::Manual);
    }
    void TearDown() override
    {
        // Done here and not in the tests, so an ASSERT that leaves a test early cannot hand the
        // stepped clock on to the next one.
        platform::TestUseManualClock(false);
        GraphicsEngine::TearDown();
        platform::TestResetAudio();
    }

    // The device profile the tests start from, with rasterising off. MovieRoads copies it and
    // turns rasterising on for its OpenGL case.
    static platform::Direct3D9TestProfile Memory()
    {
        platform::Direct3D9TestProfile profile;
        profile.rasterise = false;
        return profile;
    }

    // The movie written into the test's folder and loaded as a graph.
    RESOURCE_HANDLE Load(MovieSpec const& spec, char const* name = "movie.ogv")
    {
        std::vector<std::uint8_t> const bytes = movietest::MakeTheoraMovie(spec);
        // The expected frames come from decoding the same bytes, not from the pictures that were
        // encoded. Theora loses detail, so only a decoded frame can be compared for exact
        // equality.
        reference_ = movietest::DecodeReference(bytes);
        // The tests use frame numbers as indexes into reference_, so a short reference must show
        // up here and not as a puzzling picture difference later.
        EXPECT_EQ(reference_.size(), static_cast<std::size_t>(spec.frames));
        vun2test::WriteBytes(folder_.Path() + "/" + name, bytes);
        return LoadGraphFile(name, 0);
    }

    // A graph without a record gives -1, the same value a failed load returns, so tests can check
    // a load and its movie with one ASSERT_NE.
    static RESOURCE_HANDLE MovieOf(RESOURCE_HANDLE graph)
    {
        GRAPH_RECORD const* record = GetGraphRecord(graph, 0);
        return record != nullptr ? record->movie : -1;
    }

    // The record goes away with its graph, so the pointer must not be used once the graph has been
    // deleted.
    static MOVIE_RECORD* Movie(RESOURCE_HANDLE graph) { return GetMovieRecord(MovieOf(graph)); }

    // Texels of the graph whose colour differs from the reference frame; when
    // some do, both pictures are written for a look.
    int WrongTexels(RESOURCE_HANDLE graph, std::size_t frame)
    {
        // The at() call throws on a frame number past the reference, which also makes the plain
        // indexing further down valid.
        std::vector<std::uint32_t> const want = movietest::VideoRangeRgb(reference_.at(frame));
        std::vector<std::uint32_t> const got = vun2test::ReadGraphTexels(graph);
        // A graph of the wrong size gives -1, which fails a comparison with 0 just as wrong texels
        // do, and keeps the loop from reading past the end of want.
        if (got.size() != want.size()) {
            return -1;
        }
        int wrong = 0;
        d3dtest::Frame gotFrame{reference_[frame].yWidth, reference_[frame].yHeight, {}};
        d3dtest::Frame wantFrame = gotFrame;
        for (std::size_t i = 0; i < got.size(); ++i) {
            // The mask leaves out the top byte: 0x00102030 against 0xFF102030 differs by
            // 0xFF000000, which masks to 0 and counts as equal.
            wrong += ((got[i] ^ want[i]) & 0xFFFFFFu) != 0 ? 1 : 0;
            // The top byte is filled so that the written picture is opaque whatever the texture
            // holds there.
            gotFrame.pixels.push_back(got[i] | 0xFF000000u);
            wantFrame.pixels.push_back(want[i]);
        }
        // Setting the environment variable writes the pictures of matching frames as well.
        if (wrong != 0 || std::getenv("VUN2_WRITE_MOVIE_FRAMES") != nullptr) {
            std::string const what = ::testing::UnitTest::GetInstance()->current_test_info()->name();
            // A parameterised test is named like "Test/yv12", and the slash would turn the file
            // name into a path, so the name is cut there. Without a slash find returns npos and
            // substr keeps the whole name.
            std::printf("frames in %s\n", WriteFrames("movie-" + what.substr(0, what.find('/')) + "-" + std::to_string(frame), gotFrame, wantFrame).c_str());
        }
        return wrong;
    }

    static MovieSpec Spec(int side, int frames)
    {
        MovieSpec spec;
        spec.width = side;
        spec.height = side;
        spec.frames = frames;
        return spec;
    }

    // The cast comes before the multiplication, so the product is formed in the wide unsigned
    // type: 1000 ms become 1000000 microseconds. A negative step would wrap to a huge one.
    static void AdvanceMs(int milliseconds) { platform::TestAdvanceClockMicroseconds(static_cast<platform::ULONGLONG>(milliseconds) * 1000); }

    // Indexed by frame number, and replaced as a whole by the next load.
    std::vector<movietest::YuvFrame> reference_;
};

// ---------------------------------------------------------------- the road each device gives
struct Road {
    char const* name;
    bool rasterise;
    // Formats the device is told to lack. They push the decoder down its order of choice: YV12,
    // then YUY2, then UYVY, then the frame image. With YV12 and YUY2 missing, UYVY is expected.
    std::vector<platform::D3DFORMAT> missing;
    platform::DWORD code;  // the YUV surface made, 0 for the frame image
};

class MovieRoads : public MovieGraphs, public ::testing::WithParamInterface<Road> {
protected:
    // Counts over the whole call log so far, so a test has to take the difference of two readings.
    // Asking rfind to search from position 0 makes it a prefix test, and a call that merely
    // mentions StretchRect later in its text is not counted.
    static int Stretches()
    {
        int count = 0;
        for (std::string const& call : platform::TestDeviceCallLog(D3D9.device)) {
            count += call.rfind("StretchRect", 0) == 0 ? 1 : 0;
        }
        return count;
    }
};

INSTANTIATE_TEST_SUITE_P(
    Surfaces, MovieRoads,
    ::testing::Values(Road{"yv12", false, {}, platform::D3DFMT_YV12},
                      Road{"yv12_on_opengl", true, {}, platform::D3DFMT_YV12},
                      Road{"yuy2", false, {platform::D3DFMT_YV12}, platform::D3DFMT_YUY2},
                      Road{"uyvy", false, {platform::D3DFMT_YV12, platform::D3DFMT_YUY2}, platform::D3DFMT_UYVY},
                      Road{"frame_image", false, {platform::D3DFMT_YV12, platform::D3DFMT_YUY2, platform::D3DFMT_UYVY}, 0}),
    [](::testing::TestParamInfo<Road> const& info) { return info.param.name; });

TEST_P(MovieRoads, AMovieFileOpensAsAGraphAndEachDrawBringsTheCurrentFrame)
{
    platform::Direct3D9TestProfile profile = Memory();
    profile.rasterise = GetParam().rasterise;
    // Stretches reads the device's call log, so recording has to be on before the device is
    // started.
    profile.recordCalls = true;
    profile.missingFormats = GetParam().missing;
    Start(profile);
    MovieSpec spec;
    spec.frames = 12;
    RESOURCE_HANDLE const graph = Load(spec);
    ASSERT_NE(graph, -1);
    int width = 0;
    int height = 0;
    QueryGraphSize(graph, &width, &height);
    // The size was left at the default of the spec, 64 by 48.
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 48);
    MOVIE_RECORD* movie = Movie(graph);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->theora, 1);
    // The spec asked for no Vorbis track, and -1 marks a movie without sound.
    EXPECT_EQ(movie->soundTrack, -1);
    // Loading alone does not start playback. The draws below therefore show whatever frame the
    // decoder stands on, with no clock involved.
    EXPECT_EQ(movie->stopped, 1);
    EXPECT_EQ(movie->decoder->yuvSurfaceCode, GetParam().code);

    // Nothing plays it: the draw shows frame 0.
    int const stretchesBefore = Stretches();
    ASSERT_EQ(PutGraph(0, 0, graph, 0), 0);
    EXPECT_EQ(WrongTexels(graph, 0), 0);
    // The frame moved by hand reaches the graph at the next draw.
    AdvanceTheoraFrame(movie->decoder, 7);
    // Seven frames on from frame 0 is frame 7. The movie is still stopped, so the draw must notice
    // the decoder's own move and not rely on playback.
    ASSERT_EQ(PutGraph(0, 0, graph, 0), 0);
    EXPECT_EQ(WrongTexels(graph, 7), 0);
    // With a YUV surface the device copies each frame; without, the frame image is sent.
    EXPECT_EQ(Stretches() - stretchesBefore, GetParam().code != 0 ? 2 : 0);

    // Deleting the graph deletes its movie.
    DeleteResourceHandle(graph, 0);
    // The movie pointer is dead from here on, so only the handle table is looked at.
    EXPECT_EQ(HandleTables[HANDLE_TYPE_MOVIE].count, 0);
}

TEST_F(MovieGraphs, PlaysPausesLoopsAndEndsOnTheHandSteppedClock)
{
    Start(Memory());
    platform::TestUseManualClock(true);
    // At 30 frames a second the 40 frames last about 1.33 seconds, long enough to pause at one
    // second and still have frames left.
    MovieSpec spec = Spec(32, 40);
    spec.keyInterval = 8;
    RESOURCE_HANDLE const graph = Load(spec);
    ASSERT_NE(graph, -1);
    RESOURCE_HANDLE const handle = MovieOf(graph);
    MOVIE_RECORD* movie = GetMovieRecord(handle);
    ASSERT_NE(movie, nullptr);
    // One update moves the decoder to the frame the clock asks for and copies it into the graph,
    // so WrongTexels can follow without a draw.
    auto shown = [&] {
        UpdateMovieFrame(handle, 0);
        return GetTheoraCurrentFrame(movie->decoder);
    };

    ASSERT_EQ(PlayMovieHandle(handle, 1, 0), 0);
    // 1000 ms at 30 frames a second is frame 30.
    AdvanceMs(1000);
    EXPECT_EQ(shown(), 30);
    EXPECT_EQ(WrongTexels(graph, 30), 0);
    // Paused, the clock moves on and the picture does not.
    ASSERT_EQ(PauseMovieHandle(handle, 0), 0);
    EXPECT_EQ(movie->playRequested, 0);
    AdvanceMs(500);
    EXPECT_EQ(shown(), 30);
    // Played again, it goes on from frame 30.
    ASSERT_EQ(PlayMovieHandle(handle, -1, 0), 0);
    // 200 ms are 6 frames, so 30 becomes 36. Had the 500 ms of the pause been counted, 15 more
    // frames would have passed and the movie would be at its end.
    AdvanceMs(200);
    EXPECT_EQ(shown(), 36);
    EXPECT_EQ(WrongTexels(graph, 36), 0);
    // Played once, it stops on its last frame.
    AdvanceMs(1000);
    // 30 more frames would lead to 66, so the movie is held at its last frame, 39. The update that
    // gets there leaves it running, and the next one stops it and clears playRequested, hence the
    // two calls.
    EXPECT_EQ(shown(), 39);
    EXPECT_EQ(movie->stopped, 0);
    EXPECT_EQ(shown(), 39);
    EXPECT_EQ(movie->stopped, 1);
    EXPECT_EQ(movie->playRequested, 0);
    EXPECT_EQ(WrongTexels(graph, 39), 0);
    // A stopped movie ignores the clock, so another second leaves frame 39 in place.
    AdvanceMs(1000);
    EXPECT_EQ(shown(), 39);
    // Looping, it goes round to the start.
    ASSERT_EQ(PlayMovieHandle(handle, 3, 0), 0);
    // Play goes on from frame 39: 100 ms add 3 frames, and 42 less the 40 frames of the movie is
    // 2.
    AdvanceMs(100);
    EXPECT_EQ(shown(), 2);
    EXPECT_EQ(WrongTexels(graph, 2), 0);
    AdvanceMs(2000);
    // Two seconds are 60 frames, so 62 wraps once round the 40 frames to 22.
    EXPECT_EQ(shown(), 2 + 60 - 40);
    EXPECT_EQ(movie->stopped, 0);
    // Playing a running movie changes nothing.
    std::int64_t const start = movie->startTime;
    // The movie keeps its looping type 3 although type 1 is asked for, and an unchanged startTime
    // means that the picture does not jump.
    ASSERT_EQ(PlayMovieHandle(handle, 1, 0), 0);
    EXPECT_EQ(movie->startTime, start);
    EXPECT_EQ(movie->playType, 3);
    // Bad handles.
    EXPECT_EQ(PlayMovieHandle(graph, 1, 0), -1);
    EXPECT_EQ(PauseMovieHandle(-1, 0), -1);
    // A graph handle is not a movie handle even when the graph shows a movie, so MovieOf has to
    // translate it first.
    EXPECT_EQ(UpdateMovieFrame(graph, 0), -1);
}

TEST_F(MovieGraphs, PausingAllAndResumingAllLeaveAUserPausedMovieStill)
{
    Start(Memory());
    platform::TestUseManualClock(true);
    MovieSpec const spec = Spec(16, 10);
    RESOURCE_HANDLE const a = MovieOf(Load(spec, "a.ogv"));
    RESOURCE_HANDLE const b = MovieOf(Load(spec, "b.ogv"));
    ASSERT_NE(a, -1);
    ASSERT_NE(b, -1);
    PlayMovieHandle(a, 1, 0);
    PlayMovieHandle(b, 1, 0);
    // A pause by the user clears playRequested, and that is what sets b apart from a when
    // everything is resumed.
    PauseMovieHandle(b, 0);
    ASSERT_EQ(PauseAllMovies(), 0);
    EXPECT_EQ(GetMovieRecord(a)->stopped, 1);
    // Pausing all stops the movie but keeps its request to play. ResumeAllMovies goes by that
    // request, so clearing it here would leave a still for good.
    EXPECT_EQ(GetMovieRecord(a)->playRequested, 1);
    ASSERT_EQ(ResumeAllMovies(), 0);
    EXPECT_EQ(GetMovieRecord(a)->stopped, 0);
    EXPECT_EQ(GetMovieRecord(b)->stopped, 1);
    // Resume-only does not start a movie nobody played.
    PauseMovieHandle(a, 0);
    // The last argument limits the call to resuming. With no play requested it does nothing, and
    // still returns 0 because that is not an error.
    EXPECT_EQ(PlayMovieHandle(a, -1, 1), 0);
    EXPECT_EQ(GetMovieRecord(a)->stopped, 1);
}

TEST_F(MovieGraphs, WithAVorbisTrackTheFrameFollowsTheSoundTrack)
{
    platform::TestSetProcessorCount(1);  // the stream refill runs when the test says
    Start(Memory());
    platform::TestUseManualClock(true);
    // 60 frames at 30 a second give a two-second movie, which the pulled slices below are measured
    // against.
    MovieSpec spec = Spec(32, 60);
    spec.vorbis = true;
    RESOURCE_HANDLE const graph = Load(spec);
    ASSERT_NE(graph, -1);
    RESOURCE_HANDLE const handle = MovieOf(graph);
    MOVIE_RECORD* movie = GetMovieRecord(handle);
    ASSERT_NE(movie, nullptr);
    ASSERT_NE(movie->soundTrack, -1);
    ASSERT_EQ(PlayMovieHandle(handle, 1, 0), 0);
    // The clock alone does not move the picture.
    AdvanceMs(1000);
    UpdateMovieFrame(handle, 0);
    EXPECT_EQ(GetTheoraCurrentFrame(movie->decoder), 0);
    // Half a second of sound heard: frame 15.
    int const rate = platform::TestManualAudioRate();
    // Room for one slice of 10 ms: a hundredth of the rate in sample frames, times the number of
    // channels.
    std::vector<std::int16_t> out(static_cast<std::size_t>(rate / 100) * platform::TestManualAudioChannels());
    for (int slice = 0; slice < 50; ++slice) {
        // The refill comes before the pull in each slice, so the stream has data ready when the
        // output asks for it. 50 slices of 10 ms make the half second.
        ProcessAllStreamSounds();
        platform::TestPullAudio(out.data(), rate / 100);
    }
    UpdateMovieFrame(handle, 0);
    int const time = GetSoundCurrentTime(movie->soundTrack);
    // Buffering may shift the track's time a little, so the frame is worked out from the time it
    // reports and not fixed at 15: 500 ms give 500 * 30 / 1000 = 15, but 490 ms give 14.
    EXPECT_NEAR(time, 500, 30);
    EXPECT_EQ(GetTheoraCurrentFrame(movie->decoder), time * 30 / 1000);
    EXPECT_EQ(WrongTexels(graph, static_cast<std::size_t>(time * 30 / 1000)), 0);
    // Paused, the track stops and so does the picture.
    PauseMovieHandle(handle, 0);
    std::int64_t const paused = GetTheoraCurrentFrame(movie->decoder);
    // 200 ms of output are pulled, which would be 6 frames if the track were still running.
    for (int slice = 0; slice < 20; ++slice) {
        ProcessAllStreamSounds();
        platform::TestPullAudio(out.data(), rate / 100);
    }
    UpdateMovieFrame(handle, 0);
    EXPECT_EQ(GetTheoraCurrentFrame(movie->decoder), paused);
    // Played on past the end of its track, it stays on its last frame and does not stop.
    ASSERT_EQ(PlayMovieHandle(handle, -1, 0), 0);
    // 2.5 seconds are pulled, more than the roughly 1.5 seconds left of the track.
    for (int slice = 0; slice < 250; ++slice) {
        ProcessAllStreamSounds();
        platform::TestPullAudio(out.data(), rate / 100);
    }
    // A movie run by the clock stops on the update after the one that reaches its last frame, so a
    // single update would not show that this one keeps running.
    for (int update = 0; update < 3; ++update) {
        UpdateMovieFrame(handle, 0);
        EXPECT_EQ(GetTheoraCurrentFrame(movie->decoder), 59);
        EXPECT_EQ(movie->stopped, 0);
    }
    EXPECT_EQ(WrongTexels(graph, 59), 0);
    platform::TestSetProcessorCount(0);
}

TEST_F(MovieGraphs, AMovieGraphLoadsAsAJobWithItsSurfaceMadeOnTheMainThread)
{
    Start(Memory());
    // Turned on before the load, so the handle may come back while its job is still at work and
    // the movie must not be touched yet.
    ChangeAsyncLoadSetting(1);
    MovieSpec spec;
    spec.frames = 6;
    spec.vorbis = true;
    RESOURCE_HANDLE const graph = Load(spec);
    ASSERT_NE(graph, -1);
    // Both conditions are needed before the records are read: no job left over, and the graph
    // itself no longer marked as loading.
    ASSERT_TRUE(vun2test::WaitUntil([graph] { return GetAsyncJobCount() == 0 && IsHandleLoading(graph) == 0; }));
    ChangeAsyncLoadSetting(0);
    MOVIE_RECORD* movie = Movie(graph);
    ASSERT_NE(movie, nullptr);
    EXPECT_NE(movie->decoder->yuvSurface, nullptr);
    EXPECT_NE(movie->soundTrack, -1);
    PutGraph(0, 0, graph, 0);
    EXPECT_EQ(WrongTexels(graph, 0), 0);
}

TEST_F(MovieGraphs, FourTwoTwoFramesGoThroughTheFrameImage)
{
    Start(Memory());
    MovieSpec spec;
    spec.pixelFormat = 2;
    spec.frames = 6;
    RESOURCE_HANDLE const graph = Load(spec);
    ASSERT_NE(graph, -1);
    MOVIE_RECORD* movie = Movie(graph);
    // The profile lacks no format, so it is the 4:2:2 layout of the file, and not the device, that
    // rules out a YUV surface.
    EXPECT_EQ(movie->decoder->yuvSurface, nullptr);
    AdvanceTheoraFrame(movie->decoder, 4);
    PutGraph(0, 0, graph, 0);
    EXPECT_EQ(WrongTexels(graph, 4), 0);
}

TEST_F(MovieGraphs, MemoryImageGraphsTakeTheFrameToo)
{
    // The flag has to be set before Start, so that the graph gets a memory image in place of a
    // texture.
    SetHardwareRenderingFlag(0);
    Start(Memory());
    MovieSpec spec;
    spec.frames = 6;
    RESOURCE_HANDLE const graph = Load(spec);
    ASSERT_NE(graph, -1);
    MOVIE_RECORD* movie = Movie(graph);
    AdvanceTheoraFrame(movie->decoder, 3);
    UpdateMovieFrame(MovieOf(graph), 0);
    GRAPH_RECORD const* record = GetGraphRecord(graph, 0);
    // The store's key tells which kind it holds. Here it must be 0, or memImg would be the wrong
    // member to read.
    ASSERT_EQ(record->store->key.bytes[KEY_TEXTURE], 0);
    MEMIMG const* image = record->store->memImg;
    // The loop below copies 4 bytes a pixel, which is valid for this format size alone.
    ASSERT_EQ(image->base->colorFormat->bytesPerPixel, 4);
    std::vector<std::uint32_t> const want = movietest::VideoRangeRgb(reference_[3]);
    int wrong = 0;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            std::uint32_t got;
            // Rows are a pitch apart in bytes while want is packed without gaps: for x 2 and y 1
            // the byte offset is pitch + 8 and the index in want is 66.
            std::memcpy(&got, image->pixels + y * image->base->pitch + x * 4, 4);
            wrong += ((got ^ want[static_cast<std::size_t>(y) * 64 + x]) & 0xFFFFFFu) != 0 ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0);
}

// Frames that carry their alpha picture in the right half: the graph is half
// the frame wide, its colours come from the left half and its alpha from the
// right half's red, on textures and on memory images alike.
class MovieAlphaHalves : public MovieGraphs {
protected:
    // The graph's pixels as X8R8G8B8 with alpha, from its texture or its memory image.
    static std::vector<std::uint32_t> GraphPixels(RESOURCE_HANDLE graph, int width, int height)
    {
        GRAPH_RECORD const* record = GetGraphRecord(graph, 0);
        // Textures are read back through the device, and memory images directly from their pixels,
        // so one check serves both kinds.
        if (record->store->key.bytes[KEY_TEXTURE] != 0) {
            return vun2test::ReadGraphTexels(graph);
        }
        MEMIMG const* image = record->store->memImg;
        EXPECT_EQ(image->base->colorFormat->bytesPerPixel, 4);
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
        for (int y = 0; y < height; ++y) {
            // Copied row by row, because the pitch of the image may be larger than its width times
            // 4.
            std::memcpy(&pixels[static_cast<std::size_t>(y) * width], image->pixels + y * image->base->pitch,
                        static_cast<std::size_t>(width) * 4);
        }
        return pixels;
    }

    // The caller must have started the engine with the kind of graph it wants. The road only names
    // the pictures written when the check fails.
    void ExpectHalves(char const* road)
    {
        MovieSpec spec;
        spec.width = 128;
        spec.frames = 4;
        std::vector<std::uint8_t> const bytes = movietest::MakeTheoraMovie(spec);
        reference_ = movietest::DecodeReference(bytes);
        // Load is not used because it takes no load parameters, so the file and the reference
        // frames are made here.
        vun2test::WriteBytes(folder_.Path() + "/halves.ogv", bytes);
        GRAPH_LOAD_PARAM params;
        InitGraphLoadParams(&params);
        // With this set, the 128 wide frame has to give a graph 64 wide, which is checked below.
        params.movieWord = 1;
        RESOURCE_HANDLE const graph = LoadGraphParams(&params, 0, -1, "halves.ogv", 1, 0, 0, 0);
        ASSERT_NE(graph, -1);
        int width = 0;
        int height = 0;
        QueryGraphSize(graph, &width, &height);
        ASSERT_EQ(width, 64);
        ASSERT_EQ(height, 48);
        AdvanceTheoraFrame(Movie(graph)->decoder, 2);
        UpdateMovieFrame(MovieOf(graph), 0);
        std::vector<std::uint32_t> const frame = movietest::VideoRangeRgb(reference_[2]);
        d3dtest::Frame wanted{width, height, {}};
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                std::uint32_t const left = frame[static_cast<std::size_t>(y) * 128 + x];
                std::uint32_t const right = frame[static_cast<std::size_t>(y) * 128 + x + 64];
                // A left pixel 0xFF102030 and a right pixel 0xFF804020 give 0x80102030: the colour
                // of the left, and the red of the right as alpha.
                wanted.pixels.push_back((left & 0xFFFFFFu) | (right >> 16 & 0xFFu) << 24);
            }
        }
        d3dtest::Frame const got{width, height, GraphPixels(graph, width, height)};
        // All 32 bits are compared, unlike in WrongTexels, since the top byte is what this test is
        // about.
        EXPECT_EQ(got.pixels, wanted.pixels);
        if (got.pixels != wanted.pixels) {
            std::printf("frames in %s\n", WriteFrames(std::string("movie-alpha-half-") + road, got, wanted).c_str());
        }
    }
};

TEST_F(MovieAlphaHalves, OnATexture)
{
    Start(Memory());
    ExpectHalves("texture");
}

TEST_F(MovieAlphaHalves, OnAMemoryImage)
{
    SetHardwareRenderingFlag(0);
    Start(Memory());
    ExpectHalves("memimg");
}

TEST_F(MovieGraphs, TheYuvSurfaceIsMadeAgainAfterADeviceRestore)
{
    Start(Memory());
    MovieSpec spec;
    spec.frames = 6;
    RESOURCE_HANDLE const graph = Load(spec);
    ASSERT_NE(graph, -1);
    MOVIE_RECORD* movie = Movie(graph);
    PutGraph(0, 0, graph, 0);
    ASSERT_NE(movie->decoder->yuvSurface, nullptr);
    // The restore drops the surface without making a new one, and surfacesReleased records that it
    // still has to be made.
    ASSERT_EQ(ReinitializeGraphicsAfterReset(), 0);
    EXPECT_EQ(movie->decoder->yuvSurface, nullptr);
    EXPECT_EQ(movie->decoder->surfacesReleased, 1);
    // The next draw makes the surface on the new device and fills the new texture.
    PutGraph(0, 0, graph, 0);
    EXPECT_NE(movie->decoder->yuvSurface, nullptr);
    EXPECT_EQ(movie->decoder->surfacesReleased, 0);
    // The decoder never left frame 0, so the copy has to happen even though no new frame came, or
    // the new texture would stay unfilled.
    EXPECT_EQ(WrongTexels(graph, 0), 0);
}

TEST_F(MovieGraphs, AFileThatIsNeitherPictureNorMovieFailsAndLeavesNoHandle)
{
    Start(Memory());
    // 3000 equal bytes carry no picture header and no Ogg page, so both the image loaders and the
    // movie decoder have to give up.
    std::vector<std::uint8_t> junk(3000, 0x5A);
    vun2test::WriteBytes(folder_.Path() + "/junk.dat", junk);
    EXPECT_EQ(LoadGraphFile("junk.dat", 0), -1);
    // A failed attempt to open the file as a movie must not leave an entry behind in the handle
    // table.
    EXPECT_EQ(HandleTables[HANDLE_TYPE_MOVIE].count, 0);
    EXPECT_TRUE(Logged("ファイル:junk.dat が開けませんでした"));
    EXPECT_TRUE(Logged("ムービーファイルオープン処理時にエラーが発生しました"));
    EXPECT_TRUE(Logged("右記のグラフィックファイルのロードに失敗しました：junk.dat"));
}

}  // namespace
