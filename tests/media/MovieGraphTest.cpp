// Movies through the filter graph into the engine's renderer filter: a movie
// made at test time with GStreamer's encoders (MJPEG and PCM sound in AVI) is
// rendered in each of the eight formats the renderer takes, and every frame
// it receives equals GStreamer's own decode in that format; the last frame
// equals that decode through the engine's conversion. Also: seeking back and
// running again, missing and broken files, pictures that never decode, and the
// decoder's own format first.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "GstMovies.h"
#include "MediaSupport.h"
#include "Media/MediaTestHooks.h"
#include "Modules/Modules.h"
#include "OvBaseImage.h"
#include "ScratchDirectory.h"
#include "WholeFile.h"

using namespace ovkit;
using namespace platform;
using namespace mediatest;

namespace {

constexpr int Width = 64;  // GStreamer's own rows carry no padding at this size
constexpr int Height = 48;
constexpr int Frames = 5;

// Planar 4:1:1 (U and V planes) into NV11's interleaved pairs.
Bytes Y41BToNV11(Bytes const& planar)
{
    size_t const luma = static_cast<size_t>(Width) * Height;
    size_t const chroma = luma / 4;
    Bytes out(planar.begin(), planar.begin() + static_cast<long>(luma));
    for (size_t i = 0; i < chroma; ++i) {
        out.push_back(planar[luma + i]);
        out.push_back(planar[luma + chroma + i]);
    }
    return out;
}

// Grabbed samples, in order.
HRESULT Keep(IMediaSample* sample, REFERENCE_TIME*, REFERENCE_TIME*, BOOL, void* user)
{
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    static_cast<std::vector<Bytes>*>(user)->emplace_back(data, data + sample->GetActualDataLength());
    return S_OK;
}

class MovieGraph : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        gst_init(nullptr, nullptr);
        directory_ = new vun2test::ScratchDirectory("vun2-movie", false);
        movie_ = directory_->Path() + "/movie.avi";
        made_ = RunTool("gst-launch-1.0 -q avimux name=mux ! filesink location='" + movie_ +
                        "' videotestsrc pattern=ball num-buffers=" + std::to_string(Frames) + " ! video/x-raw,width=" +
                        std::to_string(Width) + ",height=" + std::to_string(Height) +
                        ",framerate=10/1 ! jpegenc ! mux. audiotestsrc num-buffers=5 samplesperbuffer=2205 ! "
                        "audio/x-raw,rate=22050,channels=1 ! mux.");
    }
    static void TearDownTestSuite()
    {
        delete directory_;
        directory_ = nullptr;
    }
    void SetUp() override
    {
        if (!made_) {
            GTEST_SKIP() << "GStreamer's encoders could not make the movie (scripts/install-deps.sh installs them)";
        }
        TestSetGraphsUnpaced(true);
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, 3, IID_IGraphBuilder, reinterpret_cast<void**>(&graph_)), S_OK);
        HRESULT result = E_FAIL;
        renderer_ = CreateMovieRendererFilter(nullptr, &result);
        ASSERT_NE(renderer_, nullptr);
        ASSERT_EQ(graph_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control_)), S_OK);
        ASSERT_EQ(graph_->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&event_)), S_OK);
        ASSERT_EQ(graph_->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking_)), S_OK);
    }
    void TearDown() override
    {
        for (IUnknown* object : std::initializer_list<IUnknown*>{seeking_, event_, control_, graph_}) {
            if (object != nullptr) {
                object->Release();
            }
        }
        if (renderer_ != nullptr) {
            EXPECT_EQ(renderer_->Release(), 0u);  // the graph let go of it
        }
        EXPECT_EQ(TestLiveFilterGraphs(), 0);
        EXPECT_EQ(TestLiveGstPipelines(), 0);
        EXPECT_EQ(TestLiveFilters(), 0);
        TestResetMedia();
    }
    // Adds a grabber that keeps every sample, in front of the renderer.
    void AddGrabber(GUID const& subtype)
    {
        HRESULT result = E_FAIL;
        grabber_ = CreateSampleGrabberFilter(nullptr, &result);
        SampleGrabberControl* control = nullptr;
        ASSERT_EQ(grabber_->QueryInterface(IID_SampleGrabberControl, reinterpret_cast<void**>(&control)), S_OK);
        AM_MEDIA_TYPE type{};
        type.majortype = MEDIATYPE_Video;
        type.subtype = subtype;
        control->SetAcceptedMediaType(&type);
        control->SetCallback(&Keep, &grabbed_);
        control->Release();
        ASSERT_EQ(graph_->AddFilter(grabber_, u"SampleGrabber"), S_OK);
        grabber_->Release();
    }
    HRESULT RenderMovie(std::string const& path) { return mediatest::RenderMovie(graph_, path); }
    LONG RunToTheEnd() { return mediatest::RunToTheEnd(control_, event_); }

    static inline vun2test::ScratchDirectory* directory_ = nullptr;
    static inline std::string movie_;
    static inline bool made_ = false;
    IGraphBuilder* graph_ = nullptr;
    IMediaControl* control_ = nullptr;
    IMediaEvent* event_ = nullptr;
    IMediaSeeking* seeking_ = nullptr;
    O_CMovieRendererFilter* renderer_ = nullptr;
    O_CSampleGrabber* grabber_ = nullptr;
    std::vector<Bytes> grabbed_;
};

TEST_F(MovieGraph, EveryFormatCarriesGStreamersOwnFrames)
{
    struct Case {
        GUID subtype;
        char const* gstFormat;
        int code;
        int (*convert)(void const*, int, int, BASE_IMAGE*);
    };
    Case const cases[] = {
        {MEDIASUBTYPE_YV12, "YV12", 2, &DecodeYV12Frame},
        {MEDIASUBTYPE_NV12, "NV12", 3, &DecodeNV12Frame},
        {MEDIASUBTYPE_YUY2, "YUY2", 4, &DecodeYUY2Frame},
        {MEDIASUBTYPE_UYVY, "UYVY", 5, &DecodeUYVYFrame},
        {MEDIASUBTYPE_YVYU, "YVYU", 6, &DecodeYVYUFrame},
        {MEDIASUBTYPE_NV11, "Y41B", 7, &DecodeNV11Frame},
        {MEDIASUBTYPE_RGB32, "BGRx", 1, nullptr},
        {MEDIASUBTYPE_RGB24, "BGR", 0, nullptr},
    };
    std::string const stem = directory_->Path() + "/frame";
    bool first = true;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.gstFormat);
        if (!first) {
            TearDown();
            grabbed_.clear();
            SetUp();
        }
        first = false;
        std::vector<Bytes> wanted = Decode(movie_, c.gstFormat);
        ASSERT_EQ(wanted.size(), static_cast<size_t>(Frames));
        if (c.subtype == MEDIASUBTYPE_NV11) {
            for (Bytes& frame : wanted) {
                frame = Y41BToNV11(frame);
            }
        }
        TestSetVideoTypeOffer({c.subtype});
        AddGrabber(c.subtype);
        ASSERT_EQ(graph_->AddFilter(renderer_, u"MovieRenderer"), S_OK);
        ASSERT_EQ(RenderMovie(movie_), S_OK);
        EXPECT_EQ(renderer_->formatCode, c.code);
        EXPECT_EQ(RunToTheEnd(), EC_COMPLETE);
        ASSERT_EQ(grabbed_.size(), wanted.size());
        for (size_t i = 0; i < wanted.size(); ++i) {
            if (c.convert == nullptr) {
                // RGB arrives bottom-up, as a desktop decoder hands it.
                Bytes turned;
                size_t const pitch = wanted[i].size() / Height;
                for (int y = Height - 1; y >= 0; --y) {
                    turned.insert(turned.end(), wanted[i].begin() + static_cast<long>(y * pitch),
                        wanted[i].begin() + static_cast<long>((y + 1) * pitch));
                }
                EXPECT_EQ(grabbed_[i], turned) << "frame " << i;
            } else {
                EXPECT_EQ(grabbed_[i], wanted[i]) << "frame " << i;
            }
        }
        // The renderer's frame: the last one, rows top-down, YUV through the engine's conversion.
        EXPECT_EQ(renderer_->newFrame, 1);
        Bytes expected = wanted.back();
        int bytesPerPixel = c.code == 0 ? 3 : 4;
        if (c.convert != nullptr) {
            BASE_IMAGE image{};
            ASSERT_EQ(CreateXrgb8BaseImage(Width, Height, &image), 0);
            c.convert(wanted.back().data(), Width, Height, &image);
            expected.assign(static_cast<std::uint8_t*>(image.pixels), static_cast<std::uint8_t*>(image.pixels) + Width * Height * 4);
            ReleaseBaseImage(&image);
        }
        Bytes const got = FrameOf(*renderer_);
        EXPECT_EQ(got, expected);
        if (got != expected) {
            WriteFramePair(stem + "-" + c.gstFormat, got, expected, Width, Height, renderer_->pitch, bytesPerPixel);
        }
    }
}

TEST_F(MovieGraph, DecodersOwnFormatComesFirstAndSeekingBackPlaysAgain)
{
    ASSERT_EQ(graph_->AddFilter(renderer_, u"MovieRenderer"), S_OK);
    ASSERT_EQ(RenderMovie(movie_), S_OK);
    EXPECT_EQ(renderer_->formatCode, MOVIE_FORMAT_YV12);  // MJPEG decodes to 4:2:0 planes
    LONGLONG stop = 0;
    ASSERT_EQ(seeking_->GetStopPosition(&stop), S_OK);
    EXPECT_EQ(stop, Frames * UNITS / 10);
    EXPECT_EQ(RunToTheEnd(), EC_COMPLETE);
    LONGLONG position = 0;
    ASSERT_EQ(seeking_->GetCurrentPosition(&position), S_OK);
    EXPECT_GE(position, stop);
    Bytes const last = FrameOf(*renderer_);
    // Back to the start and on again, as a looping movie does.
    renderer_->newFrame = 0;
    LONGLONG zero = 0;
    EXPECT_EQ(seeking_->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
    EXPECT_EQ(RunToTheEnd(), EC_COMPLETE);
    EXPECT_EQ(renderer_->newFrame, 1);
    EXPECT_EQ(FrameOf(*renderer_), last);
    // The sound track went to the graph's default audio renderer.
    IEnumFilters* filters = nullptr;
    ASSERT_EQ(graph_->EnumFilters(&filters), S_OK);
    int count = 0;
    IBaseFilter* filter = nullptr;
    while (filters->Next(1, &filter, nullptr) == S_OK) {
        ++count;
        filter->Release();
    }
    filters->Release();
    EXPECT_EQ(count, 3);  // renderer, decoder, default audio renderer
}

TEST_F(MovieGraph, PausedGraphHoldsItsFrames)
{
    TestSetGraphsUnpaced(false);
    ASSERT_EQ(graph_->AddFilter(renderer_, u"MovieRenderer"), S_OK);
    ASSERT_EQ(RenderMovie(movie_), S_OK);
    control_->Pause();
    LONG code = 0;
    EXPECT_EQ(event_->WaitForCompletion(200, &code), E_ABORT);  // nothing moves while paused
    EXPECT_EQ(renderer_->newFrame, 0);
    EXPECT_EQ(RunToTheEnd(), EC_COMPLETE);  // paced on the graph's clock: half a second
    EXPECT_EQ(renderer_->newFrame, 1);
}

TEST_F(MovieGraph, MissingAndBrokenFilesFailClearly)
{
    TestSetGraphWait(3000);
    ASSERT_EQ(graph_->AddFilter(renderer_, u"MovieRenderer"), S_OK);
    EXPECT_EQ(RenderMovie(directory_->Path() + "/none.avi"), VFW_E_NOT_FOUND);
    // Not a movie: nothing is left in the graph but the renderer.
    std::string const noise = directory_->Path() + "/noise.avi";
    RunTool("head -c 30000 /dev/urandom > '" + noise + "'");
    EXPECT_EQ(RenderMovie(noise), VFW_E_CANNOT_RENDER);
    EXPECT_EQ(renderer_->mediaTypeSet, 0);
    LONG code = 0;
    EXPECT_EQ(event_->WaitForCompletion(100, &code), VFW_E_WRONG_STATE);
    // Cut after its headers: renders, then ends or aborts; every wait returns.
    Bytes cut;
    {
        std::FILE* in = std::fopen(movie_.c_str(), "rb");
        ASSERT_NE(in, nullptr);
        cut.resize(4096);
        cut.resize(std::fread(cut.data(), 1, cut.size(), in));
        std::fclose(in);
    }
    std::string const cutPath = directory_->Path() + "/cut.avi";
    std::FILE* out = std::fopen(cutPath.c_str(), "wb");
    std::fwrite(cut.data(), 1, cut.size(), out);
    std::fclose(out);
    if (RenderMovie(cutPath) == S_OK) {
        LONG const end = RunToTheEnd();
        EXPECT_TRUE(end == EC_COMPLETE || end == EC_ERRORABORT) << end;
    }
}

// GStreamer's video library warning of misuse (a CRITICAL each), counted while alive.
class VideoCriticals {
public:
    VideoCriticals() : handler_(g_log_set_handler("GStreamer-Video", G_LOG_LEVEL_CRITICAL, &Count, this)) {}
    ~VideoCriticals() { g_log_remove_handler("GStreamer-Video", handler_); }
    int Counted() const { return count_; }

private:
    static void Count(gchar const*, GLogLevelFlags, gchar const*, gpointer self) { ++static_cast<VideoCriticals*>(self)->count_; }
    guint handler_;
    std::atomic<int> count_{0};
};

// Pictures that never decode: the picture stream comes out of the decoders
// with no frame format fixed, and is refused without misusing GStreamer.
TEST_F(MovieGraph, PicturesThatNeverDecodeAreRefusedWithoutCriticals)
{
    TestSetGraphWait(3000);
    std::string const pictures = directory_->Path() + "/pictures.avi";
    ASSERT_TRUE(RunTool("gst-launch-1.0 -q videotestsrc num-buffers=3 ! video/x-raw,width=64,height=48,framerate=10/1 ! jpegenc ! "
                        "avimux ! filesink location='" + pictures + "'"));
    std::string whole = vun2test::ReadWholeFile(pictures);
    ASSERT_FALSE(whole.empty());
    // Every picture chunk's bytes blanked, its header kept.
    for (size_t at = whole.find("movi"); at != std::string::npos && at + 8 <= whole.size(); at = whole.find("00d", at + 4)) {
        if (whole.compare(at, 4, "00db") == 0 || whole.compare(at, 4, "00dc") == 0) {
            std::uint32_t size = 0;
            std::memcpy(&size, whole.data() + at + 4, 4);
            std::fill_n(whole.begin() + static_cast<long>(at) + 8, std::min<size_t>(size, whole.size() - at - 8), '\0');
        }
    }
    std::string const blank = directory_->Path() + "/blank.avi";
    ASSERT_TRUE(vun2test::WriteWholeFile(blank, whole.data(), whole.size()));
    ASSERT_EQ(graph_->AddFilter(renderer_, u"MovieRenderer"), S_OK);
    VideoCriticals criticals;
    EXPECT_EQ(RenderMovie(blank), VFW_E_CANNOT_RENDER);
    EXPECT_EQ(renderer_->mediaTypeSet, 0);
    EXPECT_EQ(criticals.Counted(), 0);
}

TEST_F(MovieGraph, AbsentDirectShowCreatesNoGraph)
{
    TestSetDirectShowAbsent(true);
    IGraphBuilder* graph = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, 3, IID_IGraphBuilder, reinterpret_cast<void**>(&graph)), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(graph, nullptr);
    IBaseFilter* null = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_NullRenderer, nullptr, 1, IID_IBaseFilter, reinterpret_cast<void**>(&null)), REGDB_E_CLASSNOTREG);
}

}  // namespace
