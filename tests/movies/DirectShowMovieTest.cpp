// Movies that no Theora reader takes play through the filter graph: a VP8
// movie in Matroska, made at test time with GStreamer's encoders, opens as a
// movie graph, plays on an unpaced graph, and the frame drawn into the graph
// equals GStreamer's own decode through the engine's full-range conversion.
// Also: pausing with the window and resuming, the copy to a temporary file
// for names only the stream functions can open (and its failures), DirectShow
// absent, and cut or broken files; a movie's sound track heard through our own
// audio output.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Audio/AudioTestHooks.h"
#include "GraphPictures.h"
#include "GraphicsEngineFixture.h"
#include "GstMovies.h"
#include "Media/MediaTestHooks.h"
#include "OvFile.h"
#include "OvGraphics.h"
#include "OvGraphicsGraph.h"
#include "OvGraphicsLoad.h"
#include "OvGraphicsPut.h"
#include "OvHandle.h"
#include "OvMemImg.h"
#include "OvMovie.h"
#include "OvUseCStrmBaseFilter.h"
#include "ScopedVariable.h"
#include "WaitUntil.h"
#include "OvWindow.h"

using namespace ovkit;

namespace {

constexpr int Width = 64;
constexpr int Height = 48;
constexpr int Frames = 6;

using Bytes = std::vector<std::uint8_t>;

// The file served under a name that is nowhere on disk, as from inside an archive.
STREAM_FUNCTION_TABLE BuiltIn{};
std::string PackedPath;
std::int64_t ClaimedSize = -1;  // what a seek to the end reports, -1 for the truth

STREAM_HANDLE OpenPacked(char const* path, int useCache, int blockRead, int asyncRead)
{
    return BuiltIn.open(std::string(path) == "packed.mkv" ? PackedPath.c_str() : path, useCache, blockRead, asyncRead);
}

bool ClaimedEnd = false;

int SeekClaimed(STREAM_HANDLE stream, std::int64_t offset, int origin)
{
    ClaimedEnd = ClaimedSize >= 0 && origin == STREAM_SEEK_END;
    return BuiltIn.seek(stream, offset, origin);
}

std::int64_t TellClaimed(STREAM_HANDLE stream) { return ClaimedEnd ? ClaimedSize : BuiltIn.tell(stream); }

class DirectShowMovies : public vun2test::GraphicsEngine {
protected:
    static void SetUpTestSuite()
    {
        gst_init(nullptr, nullptr);
        source_ = new vun2test::ScratchDirectory("vun2-dshow-movie", false);
        made_ = mediatest::RunTool("gst-launch-1.0 -q videotestsrc pattern=ball num-buffers=" + std::to_string(Frames) +
                                   " ! video/x-raw,width=64,height=48,framerate=10/1 ! vp8enc ! matroskamux ! filesink location='" +
                                   source_->Path() + "/movie.mkv'");
        if (made_) {
            wanted_ = mediatest::Decode(source_->Path() + "/movie.mkv", "YV12");
        }
        // The same with a tone as its Vorbis sound track.
        if (mediatest::RunTool("gst-launch-1.0 -q matroskamux name=mux ! filesink location='" + source_->Path() +
                               "/sound.mkv' videotestsrc num-buffers=" + std::to_string(Frames) +
                               " ! video/x-raw,width=64,height=48,framerate=10/1 ! vp8enc ! mux. audiotestsrc freq=550 volume=0.5 "
                               "num-buffers=6 samplesperbuffer=4410 ! audio/x-raw,rate=44100,channels=2 ! audioconvert ! vorbisenc ! mux.")) {
            track_ = mediatest::DecodeVorbisTrack(source_->Path() + "/sound.mkv");
        }
    }
    static void TearDownTestSuite()
    {
        delete source_;
        source_ = nullptr;
    }
    void SetUp() override
    {
        if (!made_) {
            GTEST_SKIP() << "GStreamer's VP8 encoder could not make the movie (scripts/install-deps.sh installs it)";
        }
        GraphicsEngine::SetUp();
        platform::TestSetAudioOutput(platform::AudioOutputKind::Manual);
        platform::TestSetGraphsUnpaced(true);
        platform::TestSetGraphWait(3000);
    }
    void TearDown() override
    {
        GraphicsEngine::TearDown();
        EXPECT_EQ(platform::TestLiveFilterGraphs(), 0);
        EXPECT_EQ(platform::TestLiveGstPipelines(), 0);
        platform::TestResetMedia();
        platform::TestResetAudio();
    }

    static platform::Direct3D9TestProfile Memory()
    {
        platform::Direct3D9TestProfile profile;
        profile.rasterise = false;
        return profile;
    }

    RESOURCE_HANDLE LoadMovie(char const* name = "movie.mkv", char const* source = "movie.mkv")
    {
        std::filesystem::copy_file(source_->Path() + "/" + source, folder_.Path() + "/" + name,
                                   std::filesystem::copy_options::overwrite_existing);
        return LoadGraphFile(name, 0);
    }

    static RESOURCE_HANDLE MovieOf(RESOURCE_HANDLE graph)
    {
        GRAPH_RECORD const* record = GetGraphRecord(graph, 0);
        return record != nullptr ? record->movie : -1;
    }

    // Updates until the movie stops at its end; false when it never does.
    static bool PlayToTheEnd(RESOURCE_HANDLE movie)
    {
        return vun2test::WaitUntil([movie] {
            UpdateMovieFrame(movie, 0);
            return GetMovieRecord(movie)->stopped != 0;
        }, 10000);
    }

    // GStreamer's last frame through the engine's full-range conversion, as X8R8G8B8.
    static std::vector<std::uint32_t> WantedLastFrame()
    {
        BASE_IMAGE image{};
        EXPECT_EQ(CreateXrgb8BaseImage(Width, Height, &image), 0);
        DecodeYV12Frame(wanted_.back().data(), Width, Height, &image);
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(Width) * Height);
        for (int y = 0; y < Height; ++y) {
            std::memcpy(&pixels[static_cast<std::size_t>(y) * Width], static_cast<std::uint8_t*>(image.pixels) + y * image.pitch, Width * 4);
        }
        ReleaseBaseImage(&image);
        return pixels;
    }

    int WrongPixels(std::vector<std::uint32_t> const& got, char const* what)
    {
        std::vector<std::uint32_t> const want = WantedLastFrame();
        if (got.size() != want.size()) {
            return -1;
        }
        int wrong = 0;
        d3dtest::Frame gotFrame{Width, Height, {}};
        d3dtest::Frame wantFrame = gotFrame;
        for (std::size_t i = 0; i < got.size(); ++i) {
            wrong += ((got[i] ^ want[i]) & 0xFFFFFFu) != 0 ? 1 : 0;
            gotFrame.pixels.push_back(got[i] | 0xFF000000u);
            wantFrame.pixels.push_back(want[i] | 0xFF000000u);
        }
        if (wrong != 0) {
            std::printf("frames in %s\n", WriteFrames(std::string("dshow-") + what, gotFrame, wantFrame).c_str());
        }
        return wrong;
    }

    static inline vun2test::ScratchDirectory* source_ = nullptr;
    static inline bool made_ = false;
    static inline std::vector<Bytes> wanted_;
    static inline std::vector<std::int16_t> track_;  // stereo
};

TEST_F(DirectShowMovies, AVp8MovieOpensThroughTheGraphPlaysAndDrawsTheLastFrame)
{
    for (bool texture : {true, false}) {
        SCOPED_TRACE(texture ? "texture" : "memory image");
        if (!texture) {
            TearDown();
            SetUp();
            SetHardwareRenderingFlag(0);
        }
        Start(Memory());
        ASSERT_EQ(wanted_.size(), static_cast<std::size_t>(Frames));
        RESOURCE_HANDLE const graph = LoadMovie();
        ASSERT_NE(graph, -1);
        int width = 0;
        int height = 0;
        QueryGraphSize(graph, &width, &height);
        EXPECT_EQ(width, Width);
        EXPECT_EQ(height, Height);
        RESOURCE_HANDLE const movie = MovieOf(graph);
        MOVIE_RECORD* record = GetMovieRecord(movie);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->theora, 0);
        EXPECT_EQ(record->temporaryFile, 0);
        EXPECT_EQ(record->stopped, 1);
        EXPECT_EQ(record->stopPosition, Frames * platform::UNITS / 10);
        EXPECT_NE(record->basicAudio, nullptr);
        auto const* renderer = static_cast<O_CMovieRendererFilter*>(record->renderer);
        ASSERT_EQ(renderer->formatCode, MOVIE_FORMAT_YV12);
        EXPECT_EQ(record->currentPicture, &record->frameImage);

        ASSERT_EQ(PlayMovieHandle(movie, 1, 0), 0);
        ASSERT_TRUE(PlayToTheEnd(movie));
        EXPECT_EQ(record->playRequested, 0);
        UpdateMovieFrame(movie, 0);  // a frame that came after the last look
        if (texture) {
            EXPECT_EQ(WrongPixels(vun2test::ReadGraphTexels(graph), "texture"), 0);
            // A restored device gets the frame again at the next update, the movie standing still.
            ASSERT_EQ(ReinitializeGraphicsAfterReset(), 0);
            UpdateMovieFrame(movie, 0);
            EXPECT_EQ(WrongPixels(vun2test::ReadGraphTexels(graph), "restored"), 0);
        } else {
            MEMIMG const* image = GetGraphRecord(graph, 0)->store->memImg;
            ASSERT_EQ(image->base->colorFormat->bytesPerPixel, 4);
            std::vector<std::uint32_t> got(static_cast<std::size_t>(Width) * Height);
            for (int y = 0; y < Height; ++y) {
                std::memcpy(&got[static_cast<std::size_t>(y) * Width], image->pixels + y * image->base->pitch, Width * 4);
            }
            EXPECT_EQ(WrongPixels(got, "memimg"), 0);
        }
        DeleteResourceHandle(graph, 0);
        EXPECT_EQ(HandleTables[HANDLE_TYPE_MOVIE].count, 0);
    }
}

TEST_F(DirectShowMovies, LoopingGoesRoundAndTheWindowPausesAndResumes)
{
    Start(Memory());
    RESOURCE_HANDLE const movie = MovieOf(LoadMovie());
    RESOURCE_HANDLE const still = MovieOf(LoadMovie("still.mkv"));
    ASSERT_NE(movie, -1);
    ASSERT_NE(still, -1);
    MOVIE_RECORD* record = GetMovieRecord(movie);
    auto state = [](MOVIE_RECORD* r) {
        platform::LONG value = -1;
        static_cast<platform::IMediaControl*>(r->mediaControl)->GetState(1000, &value);
        return value;
    };
    // Looping, the end sends it back to the start and on.
    ASSERT_EQ(PlayMovieHandle(movie, 3, 0), 0);
    auto* seeking = static_cast<platform::IMediaSeeking*>(record->mediaSeeking);
    ASSERT_TRUE(vun2test::WaitUntil([&] {
        platform::LONGLONG at = 0;
        seeking->GetCurrentPosition(&at);
        return at >= record->stopPosition;
    }, 10000));
    UpdateMovieFrame(movie, 0);
    EXPECT_EQ(record->stopped, 0);
    EXPECT_EQ(state(record), platform::State_Running);

    // The window loses activation: every playing movie pauses; it comes back: they run again.
    PlayMovieHandle(still, 1, 0);
    PauseMovieHandle(still, 0);
    SetAlwaysRun(0);
    ASSERT_EQ(OnActivateChange(0, 0), 0);
    EXPECT_EQ(record->stopped, 1);
    EXPECT_EQ(record->playRequested, 1);
    EXPECT_EQ(state(record), platform::State_Paused);
    ASSERT_EQ(OnActivateChange(1, 0), 0);
    EXPECT_EQ(record->stopped, 0);
    EXPECT_EQ(state(record), platform::State_Running);
    // The movie the user paused stays paused.
    EXPECT_EQ(GetMovieRecord(still)->stopped, 1);
    EXPECT_EQ(state(GetMovieRecord(still)), platform::State_Paused);
}

TEST_F(DirectShowMovies, ItsSoundTrackIsHeardThroughOurOutputAtTheMoviesVolume)
{
    if (track_.size() < 2 * 4410) {
        GTEST_SKIP() << "GStreamer's Vorbis encoder could not make the movie";
    }
    Start(Memory());
    int const enginesBefore = platform::TestLiveAudioEngines();
    RESOURCE_HANDLE const graph = LoadMovie("sound.mkv", "sound.mkv");
    RESOURCE_HANDLE const movie = MovieOf(graph);
    MOVIE_RECORD* record = GetMovieRecord(movie);
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(static_cast<platform::IBasicAudio*>(record->basicAudio)->put_Volume(-600), 0);
    ASSERT_EQ(PlayMovieHandle(movie, 1, 0), 0);
    // The graph runs unpaced: the track is soon queued in the movie's own output.
    platform::IFilterGraph* filterGraph = static_cast<platform::IGraphBuilder*>(record->filterGraph);
    int const frames = 4410;
    ASSERT_TRUE(vun2test::WaitUntil([&] { return platform::TestQueuedMovieAudio(filterGraph) >= frames; }, 10000));
    std::vector<float> heard(2 * frames);
    ASSERT_EQ(platform::TestPullAudioFloat(heard.data(), frames), frames);
    float const gain = std::pow(10.0f, -600 / 2000.0f);
    float largest = 0.0f;
    for (std::size_t i = 0; i < heard.size(); ++i) {
        largest = std::max(largest, std::abs(heard[i] - track_[i] / 32768.0f * gain));
    }
    EXPECT_LE(largest * 32768.0f, gain * 1.001f);  // a step of 16 bits at most
    // Paused by the user: silence (the pulls above ended on a whole pass of the output).
    PauseMovieHandle(movie, 0);
    std::vector<float> paused(2 * 882);
    platform::TestPullAudioFloat(paused.data(), 882);
    EXPECT_TRUE(std::all_of(paused.begin(), paused.end(), [](float v) { return v == 0.0f; }));
    DeleteResourceHandle(graph, 0);
    EXPECT_EQ(platform::TestLiveAudioEngines(), enginesBefore);
}

TEST_F(DirectShowMovies, ANameOnlyTheStreamFunctionsKnowPlaysFromAWholeTemporaryCopy)
{
    Start(Memory());
    vun2test::ScratchDirectory temp("vun2-dshow-temp", false);
    vun2test::ScopedVariable tmpdir("TMPDIR", temp.Path());
    BuiltIn = *GetStreamFunctionTable();
    PackedPath = source_->Path() + "/movie.mkv";
    STREAM_FUNCTION_TABLE packed = BuiltIn;
    packed.open = &OpenPacked;
    packed.tell = &TellClaimed;
    packed.seek = &SeekClaimed;
    SetStreamFunctions(&packed);
    auto tempFiles = [&] {
        std::vector<std::string> files;
        for (auto const& entry : std::filesystem::directory_iterator(temp.Path())) {
            files.push_back(entry.path().string());
        }
        return files;
    };
    int width = 0;
    int height = 0;
    std::int32_t param = 0;
    InitMovieLoadParam(&param);

    RESOURCE_HANDLE const movie = OpenMovieFile(&param, "packed.mkv", &width, &height, 0, 0);
    ASSERT_NE(movie, -1);
    MOVIE_RECORD* record = GetMovieRecord(movie);
    EXPECT_EQ(record->temporaryFile, 1);
    EXPECT_EQ(width, Width);
    std::vector<std::string> const copies = tempFiles();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(vun2test::ReadWholeFile(copies[0]), vun2test::ReadWholeFile(PackedPath));
    PlayMovieHandle(movie, 1, 0);
    EXPECT_TRUE(PlayToTheEnd(movie));
    DeleteResourceHandle(movie, 0);
    EXPECT_TRUE(tempFiles().empty());

    // A full disk (the copy's writes come short) fails the open and leaves no copy.
    {
        rlimit before{};
        getrlimit(RLIMIT_FSIZE, &before);
        auto const oldHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit small = before;
        small.rlim_cur = 1000;
        setrlimit(RLIMIT_FSIZE, &small);
        RESOURCE_HANDLE const failed = OpenMovieFile(&param, "packed.mkv", &width, &height, 0, 0);
        setrlimit(RLIMIT_FSIZE, &before);
        signal(SIGXFSZ, oldHandler);
        EXPECT_EQ(failed, -1);
        EXPECT_TRUE(tempFiles().empty());
    }
    // A stream that claims more than 4 GiB is copied as that many bytes: its reads come short.
    ClaimedSize = (std::int64_t{1} << 32) + 100;
    EXPECT_EQ(OpenMovieFile(&param, "packed.mkv", &width, &height, 0, 0), -1);
    ClaimedSize = -1;
    EXPECT_TRUE(tempFiles().empty());
    SetStreamFunctions(nullptr);
    EXPECT_TRUE(Logged("ファイル:packed.mkv が開けませんでした"));
    EXPECT_EQ(HandleTables[HANDLE_TYPE_MOVIE].count, 0);
}

TEST_F(DirectShowMovies, AbsentCutAndBrokenFilesFailClearlyAndLeaveNoHandle)
{
    Start(Memory());
    std::string const text = [&] {
        std::FILE* in = std::fopen((source_->Path() + "/movie.mkv").c_str(), "rb");
        std::string bytes(600, '\0');
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in));
        std::fclose(in);
        return bytes;
    }();
    vun2test::WriteBytes(folder_.Path() + "/cut.mkv", Bytes(text.begin(), text.end()));
    vun2test::WriteBytes(folder_.Path() + "/junk.dat", Bytes(3000, 0x5A));
    for (char const* name : {"junk.dat", "cut.mkv"}) {
        SCOPED_TRACE(name);
        RESOURCE_HANDLE const graph = LoadGraphFile(name, 0);
        if (graph != -1) {
            // A cut file may render; playing it ends, never hangs.
            RESOURCE_HANDLE const movie = MovieOf(graph);
            PlayMovieHandle(movie, 1, 0);
            EXPECT_TRUE(PlayToTheEnd(movie));
            DeleteResourceHandle(graph, 0);
        }
    }
    EXPECT_TRUE(Logged("ファイル:junk.dat が開けませんでした"));
    EXPECT_TRUE(Logged("ムービーファイルオープン処理時にエラーが発生しました"));
    // DirectShow absent: the graph cannot be made.
    platform::TestSetDirectShowAbsent(true);
    EXPECT_EQ(LoadMovie(), -1);
    EXPECT_TRUE(Logged("CLSID_FilterGraph の作成に失敗しました"));
    EXPECT_TRUE(Logged("右記のグラフィックファイルのロードに失敗しました：movie.mkv"));
    EXPECT_EQ(HandleTables[HANDLE_TYPE_MOVIE].count, 0);
}

// Motion JPEG whose pictures (and, in one file, the container too) claim
// 16384 x 16384: refused from the size before a frame is decoded, by the
// error the graph raises while the render waits, never by the wait running
// out; the same movie at its true size plays.
TEST_F(DirectShowMovies, FramesLargerThanAPictureAreRefusedBeforeDecoding)
{
    Start(Memory());
    std::string const made = source_->Path() + "/mjpeg.avi";
    ASSERT_TRUE(mediatest::RunTool("gst-launch-1.0 -q videotestsrc num-buffers=10 ! video/x-raw,width=64,height=64,framerate=10/1 "
                                   "! jpegenc ! avimux ! filesink location='" + made + "'"));
    std::string const bytes = vun2test::ReadWholeFile(made);
    Bytes const avi(bytes.begin(), bytes.end());
    auto put = [](Bytes& file, std::size_t at, std::uint32_t value, int bytes, bool bigEndian) {
        for (int i = 0; i < bytes; ++i) {
            int const shift = 8 * (bigEndian ? bytes - 1 - i : i);
            file[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> shift);
        }
    };
    auto claim = [&](bool container) {
        Bytes file = avi;
        std::uint8_t const frameHeader[] = {0xFF, 0xC0};
        for (auto at = std::search(file.begin(), file.end(), std::begin(frameHeader), std::end(frameHeader)); at != file.end();
             at = std::search(at + 2, file.end(), std::begin(frameHeader), std::end(frameHeader))) {
            auto const offset = static_cast<std::size_t>(at - file.begin());
            put(file, offset + 5, 16384, 2, true);  // height, width
            put(file, offset + 7, 16384, 2, true);
        }
        if (container) {
            auto find = [&](char const* id) { return static_cast<std::size_t>(std::search(file.begin(), file.end(), id, id + 4) - file.begin()); };
            put(file, find("strf") + 12, 16384, 4, false);  // the stream's picture size
            put(file, find("strf") + 16, 16384, 4, false);
            put(file, find("avih") + 40, 16384, 4, false);  // the file's
            put(file, find("avih") + 44, 16384, 4, false);
        }
        return file;
    };
    platform::TestSetGraphWait(60000);
    struct Case {
        char const* name;
        Bytes file;
        bool plays;
    };
    Case const cases[] = {
        {"true.avi", avi, true},
        {"frames.avi", claim(false), false},
        {"container.avi", claim(true), false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        vun2test::WriteBytes(folder_.Path() + "/" + c.name, c.file);
        RESOURCE_HANDLE const graph = LoadGraphFile(c.name, 0);
        EXPECT_EQ(graph != -1, c.plays);
        if (graph != -1) {
            int width = 0;
            int height = 0;
            QueryGraphSize(graph, &width, &height);
            EXPECT_EQ(width, 64);
            DeleteResourceHandle(graph, 0);
        }
    }
    EXPECT_EQ(platform::TestGraphWaitsRunOut(), 0);
    EXPECT_TRUE(Logged("ムービーファイルオープン処理時にエラーが発生しました"));
    EXPECT_EQ(HandleTables[HANDLE_TYPE_MOVIE].count, 0);
}

}  // namespace
