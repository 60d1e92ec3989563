// The movie renderer filter and the sample grabber on types and samples made
// by hand: the formats it takes, pitch and row order, the YUV conversion,
// samples before a type or too short, sizes it cannot count; the grabber's
// type check and delivery-buffer rules.
#include <gtest/gtest.h>

#include <limits>

#include "MediaSupport.h"
#include "OvBaseImage.h"
#include "OvMemory.h"

using namespace ovkit;
using namespace platform;
using namespace mediatest;

namespace {

class Renderer : public ::testing::Test {
protected:
    void SetUp() override
    {
        blocks_ = GetTrackedBlockCount();
        HRESULT result = E_FAIL;
        renderer_ = CreateMovieRendererFilter(nullptr, &result);
        ASSERT_NE(renderer_, nullptr);
        EXPECT_EQ(result, S_OK);
    }
    void TearDown() override
    {
        if (renderer_ != nullptr) {
            EXPECT_EQ(renderer_->Release(), 0u);
        }
        EXPECT_EQ(GetTrackedBlockCount(), blocks_);
    }
    // Check then set, as a pin connection does.
    HRESULT Agree(AM_MEDIA_TYPE type)
    {
        HRESULT hr = renderer_->CheckMediaType(&type);
        if (hr == S_OK) {
            hr = renderer_->SetMediaType(&type);
        }
        FreeMediaType(type);
        return hr;
    }
    O_CMovieRendererFilter* renderer_ = nullptr;
    int blocks_ = 0;
};

TEST_F(Renderer, TakesEightFormatsAndRefusesTheRest)
{
    struct Case {
        GUID subtype;
        int code;
    };
    Case const taken[] = {
        {MEDIASUBTYPE_RGB24, 0}, {MEDIASUBTYPE_RGB32, 1}, {MEDIASUBTYPE_YV12, 2}, {MEDIASUBTYPE_NV12, 3},
        {MEDIASUBTYPE_YUY2, 4}, {MEDIASUBTYPE_UYVY, 5}, {MEDIASUBTYPE_YVYU, 6}, {MEDIASUBTYPE_NV11, 7},
    };
    for (Case const& c : taken) {
        AM_MEDIA_TYPE type = VideoType(c.subtype, 16, 16);
        EXPECT_EQ(renderer_->CheckMediaType(&type), S_OK);
        FreeMediaType(type);
        // The code is the agreed type's, set with its frame size.
        ASSERT_EQ(Agree(VideoType(c.subtype, 16, 16)), S_OK);
        EXPECT_EQ(renderer_->formatCode, c.code);
    }
    EXPECT_EQ(renderer_->CheckMediaType(nullptr), E_POINTER);
    AM_MEDIA_TYPE videoInfo2 = VideoType(MEDIASUBTYPE_RGB24, 16, 16, MEDIATYPE_Video, FORMAT_VideoInfo2);
    EXPECT_EQ(renderer_->CheckMediaType(&videoInfo2), E_INVALIDARG);
    AM_MEDIA_TYPE audio = VideoType(MEDIASUBTYPE_RGB24, 16, 16, MEDIATYPE_Audio);
    EXPECT_EQ(renderer_->CheckMediaType(&audio), E_FAIL);
    AM_MEDIA_TYPE pcm = VideoType(MEDIASUBTYPE_PCM, 16, 16);
    EXPECT_EQ(renderer_->CheckMediaType(&pcm), E_FAIL);
    // A format block shorter than the header it names.
    AM_MEDIA_TYPE shortBlock = VideoType(MEDIASUBTYPE_RGB24, 16, 16);
    shortBlock.cbFormat = 20;
    EXPECT_EQ(renderer_->CheckMediaType(&shortBlock), E_INVALIDARG);
    for (AM_MEDIA_TYPE* type : {&videoInfo2, &audio, &pcm, &shortBlock}) {
        FreeMediaType(*type);
    }
}

TEST_F(Renderer, PitchAndRowOrderFollowTheType)
{
    struct Case {
        GUID subtype;
        int width;
        int height;
        int pitch;
        int flip;
        int yuv;
    };
    Case const cases[] = {
        {MEDIASUBTYPE_RGB24, 320, 240, 960, 1, 0},
        {MEDIASUBTYPE_RGB24, 322, 2, 968, 1, 0},
        {MEDIASUBTYPE_RGB24, 322, -2, 968, 0, 0},
        {MEDIASUBTYPE_RGB32, 10, 4, 40, 1, 0},
        {MEDIASUBTYPE_YUY2, 10, 4, 40, 0, 1},
        {MEDIASUBTYPE_YV12, 10, -4, 40, 0, 1},
        // After a YUV type an RGB one is copied as it is.
        {MEDIASUBTYPE_RGB32, 10, -4, 40, 0, 0},
    };
    for (Case const& c : cases) {
        ASSERT_EQ(Agree(VideoType(c.subtype, c.width, c.height)), S_OK);
        EXPECT_EQ(renderer_->pitch, c.pitch);
        EXPECT_EQ(renderer_->flip, c.flip);
        EXPECT_EQ(renderer_->yuv, c.yuv);
        EXPECT_EQ(renderer_->height, c.height < 0 ? -c.height : c.height);
        EXPECT_EQ(renderer_->mediaTypeSet, 1);
        EXPECT_EQ(renderer_->newFrame, 0);
        // A graph that never ran shows black.
        EXPECT_EQ(FrameOf(*renderer_), Bytes(static_cast<size_t>(renderer_->pitch) * renderer_->height, 0));
    }
}

TEST_F(Renderer, BottomUpRowsAreTurned)
{
    ASSERT_EQ(Agree(VideoType(MEDIASUBTYPE_RGB24, 2, 3)), S_OK);
    Bytes rows(8 * 3);
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i] = static_cast<std::uint8_t>(i / 8 + 1);  // row r holds r + 1
    }
    Sample sample(rows);
    EXPECT_EQ(renderer_->DoRenderSample(sample.Get()), S_OK);
    EXPECT_EQ(renderer_->newFrame, 1);
    Bytes const frame = FrameOf(*renderer_);
    EXPECT_EQ(frame[0], 3);   // the sample's last row first
    EXPECT_EQ(frame[16], 1);
}

TEST_F(Renderer, YuvFramesBecomeOpaqueXrgb)
{
    ASSERT_EQ(Agree(VideoType(MEDIASUBTYPE_YUY2, 4, 2)), S_OK);
    Bytes yuy2;
    for (int i = 0; i < 4; ++i) {
        yuy2.insert(yuy2.end(), {static_cast<std::uint8_t>(40 + 50 * i), 90, 200, 240});
    }
    Sample sample(yuy2);
    EXPECT_EQ(renderer_->DoRenderSample(sample.Get()), S_OK);
    BASE_IMAGE wanted{};
    ASSERT_EQ(CreateXrgb8BaseImage(4, 2, &wanted), 0);
    DecodeYUY2Frame(yuy2.data(), 4, 2, &wanted);
    Bytes const frame = FrameOf(*renderer_);
    EXPECT_EQ(frame, Bytes(static_cast<std::uint8_t*>(wanted.pixels), static_cast<std::uint8_t*>(wanted.pixels) + 32));
    for (size_t i = 3; i < frame.size(); i += 4) {
        EXPECT_EQ(frame[i], 255);
    }
    ReleaseBaseImage(&wanted);
}

TEST_F(Renderer, SamplesItCannotUseAreDropped)
{
    Sample early(Bytes(64, 7));
    EXPECT_EQ(renderer_->DoRenderSample(early.Get()), S_OK);  // before any type
    EXPECT_EQ(renderer_->newFrame, 0);
    EXPECT_EQ(renderer_->DoRenderSample(nullptr), E_POINTER);
    struct Case {
        GUID subtype;
        size_t bytes;  // one short of a frame of 8 x 4
    };
    Case const cases[] = {
        {MEDIASUBTYPE_RGB24, 8 * 3 * 4 - 1}, {MEDIASUBTYPE_RGB32, 8 * 4 * 4 - 1}, {MEDIASUBTYPE_YV12, 8 * 4 * 3 / 2 - 1},
        {MEDIASUBTYPE_NV12, 8 * 4 * 3 / 2 - 1}, {MEDIASUBTYPE_NV11, 8 * 4 * 3 / 2 - 1}, {MEDIASUBTYPE_UYVY, 8 * 4 * 2 - 1},
    };
    for (Case const& c : cases) {
        ASSERT_EQ(Agree(VideoType(c.subtype, 8, 4)), S_OK);
        Sample cut(Bytes(c.bytes, 99));
        EXPECT_EQ(renderer_->DoRenderSample(cut.Get()), S_FALSE);
        EXPECT_EQ(renderer_->newFrame, 0);
        Sample whole(Bytes(c.bytes + 1, 99));
        EXPECT_EQ(renderer_->DoRenderSample(whole.Get()), S_OK);
        EXPECT_EQ(renderer_->newFrame, 1);
    }
}

TEST_F(Renderer, SizesBeyondCountingAreRefused)
{
    ASSERT_EQ(Agree(VideoType(MEDIASUBTYPE_RGB32, 8, 8)), S_OK);
    for (auto [w, h] : {std::pair{70000, 70000}, std::pair{0, 10}, std::pair{-5, 10}, std::pair{10, 0},
             std::pair{10, std::numeric_limits<int>::min()}}) {
        EXPECT_EQ(Agree(VideoType(MEDIASUBTYPE_RGB32, w, h)), VFW_E_TYPE_NOT_ACCEPTED) << w << " x " << h;
        EXPECT_EQ(renderer_->width, 8);  // the earlier type stays
    }
}

// A type that passes the check but is refused when set leaves the agreed one
// whole: the sample size check and the copy go on using one type's code and
// frame size, and a sample shorter than that frame is dropped, not read past.
TEST_F(Renderer, ARefusedTypeLeavesTheAgreedOne)
{
    ASSERT_EQ(Agree(VideoType(MEDIASUBTYPE_RGB32, 2, 2)), S_OK);  // 16 bytes a frame
    struct Case {
        GUID subtype;
        int width;
        int height;
    };
    Case const refused[] = {
        {MEDIASUBTYPE_YV12, -8, 2}, {MEDIASUBTYPE_YUY2, 2, 0}, {MEDIASUBTYPE_RGB24, 70000, 70000},
        {MEDIASUBTYPE_NV11, 0, 0},
    };
    for (Case const& c : refused) {
        AM_MEDIA_TYPE type = VideoType(c.subtype, c.width, c.height);
        EXPECT_EQ(renderer_->CheckMediaType(&type), S_OK);
        EXPECT_EQ(renderer_->formatCode, MOVIE_FORMAT_RGB32);  // a check agrees nothing
        EXPECT_EQ(renderer_->SetMediaType(&type), VFW_E_TYPE_NOT_ACCEPTED);
        FreeMediaType(type);
        EXPECT_EQ(renderer_->formatCode, MOVIE_FORMAT_RGB32);
        EXPECT_EQ(renderer_->yuv, 0);
        Sample cut(Bytes(10, 7));
        EXPECT_EQ(renderer_->DoRenderSample(cut.Get()), S_FALSE);
        Sample whole(Bytes(16, 7));
        EXPECT_EQ(renderer_->DoRenderSample(whole.Get()), S_OK);
    }
    // Set without a check, as a graph may: a subtype it does not take is refused too.
    AM_MEDIA_TYPE pcm = VideoType(MEDIASUBTYPE_PCM, 4, 4);
    EXPECT_EQ(renderer_->SetMediaType(&pcm), VFW_E_TYPE_NOT_ACCEPTED);
    FreeMediaType(pcm);
    EXPECT_EQ(renderer_->width, 2);
    EXPECT_EQ(renderer_->formatCode, MOVIE_FORMAT_RGB32);
}

// ---------------------------------------------------------------- the grabber
class Grabber : public ::testing::Test {
protected:
    void SetUp() override
    {
        HRESULT result = E_FAIL;
        grabber_ = CreateSampleGrabberFilter(nullptr, &result);
        ASSERT_NE(grabber_, nullptr);
        ASSERT_EQ(grabber_->QueryInterface(IID_SampleGrabberControl, reinterpret_cast<void**>(&control_)), S_OK);
    }
    void TearDown() override
    {
        control_->Release();
        EXPECT_EQ(grabber_->Release(), 0u);
    }
    O_CSampleGrabber* grabber_ = nullptr;
    SampleGrabberControl* control_ = nullptr;
};

TEST_F(Grabber, AcceptedTypeIsMatchedFieldByField)
{
    AM_MEDIA_TYPE pcm{};
    pcm.majortype = MEDIATYPE_Audio;
    pcm.subtype = MEDIASUBTYPE_PCM;
    pcm.formattype = FORMAT_WaveFormatEx;
    AM_MEDIA_TYPE otherFormat = pcm;
    otherFormat.formattype = FORMAT_VideoInfo;
    AM_MEDIA_TYPE otherSubtype = pcm;
    otherSubtype.subtype = MEDIASUBTYPE_MPEG1Audio;
    AM_MEDIA_TYPE video{};
    video.majortype = MEDIATYPE_Video;

    EXPECT_EQ(grabber_->CheckInputType(&video), S_OK);  // nothing set: anything
    AM_MEDIA_TYPE accepted{};
    accepted.majortype = MEDIATYPE_Audio;
    accepted.subtype = MEDIASUBTYPE_PCM;
    ASSERT_EQ(control_->SetAcceptedMediaType(&accepted), S_OK);
    EXPECT_EQ(grabber_->CheckInputType(&pcm), S_OK);
    EXPECT_EQ(grabber_->CheckInputType(&otherFormat), S_OK);  // any format type
    EXPECT_EQ(grabber_->CheckInputType(&otherSubtype), VFW_E_INVALID_MEDIA_TYPE);
    EXPECT_EQ(grabber_->CheckInputType(&video), VFW_E_INVALID_MEDIA_TYPE);
    EXPECT_EQ(grabber_->CheckInputType(nullptr), E_POINTER);
    accepted.formattype = FORMAT_WaveFormatEx;
    ASSERT_EQ(control_->SetAcceptedMediaType(&accepted), S_OK);
    EXPECT_EQ(grabber_->CheckInputType(&otherFormat), VFW_E_INVALID_MEDIA_TYPE);
    ASSERT_EQ(control_->SetAcceptedMediaType(nullptr), S_OK);
    EXPECT_EQ(grabber_->CheckInputType(&video), S_OK);

    AM_MEDIA_TYPE connected{};
    EXPECT_EQ(control_->GetConnectedMediaType(&connected), VFW_E_NOT_CONNECTED);
    AM_MEDIA_TYPE first{};
    CBasePin* pin = grabber_->InputPin();
    EXPECT_EQ(pin->GetMediaType(-1, &first), E_INVALIDARG);
    EXPECT_EQ(pin->GetMediaType(1, &first), VFW_S_NO_MORE_ITEMS);
}

TEST_F(Grabber, DeliveryBufferRules)
{
    BYTE buffer[64];
    ALLOCATOR_PROPERTIES two{2, 32, 1, 0};
    ALLOCATOR_PROPERTIES one{1, 64, 1, 0};
    EXPECT_EQ(control_->SetDeliveryBuffer(two, buffer), E_INVALIDARG);
    EXPECT_EQ(control_->SetDeliveryBuffer(one, nullptr), E_POINTER);
    // Samples come in the decoder's own memory: a buffer that would never be
    // written is refused, not taken.
    EXPECT_EQ(control_->SetDeliveryBuffer(one, buffer), E_NOTIMPL);
    // While connected: refused.
    HRESULT result = S_OK;
    O_CMovieRendererFilter* renderer = CreateMovieRendererFilter(nullptr, &result);
    AM_MEDIA_TYPE type = VideoType(MEDIASUBTYPE_RGB32, 4, 4);
    ASSERT_EQ(grabber_->InputPin()->ReceiveConnection(renderer->GetPin(0), &type), S_OK);
    EXPECT_EQ(control_->SetDeliveryBuffer(one, buffer), E_INVALIDARG);
    AM_MEDIA_TYPE connected{};
    ASSERT_EQ(control_->GetConnectedMediaType(&connected), S_OK);
    EXPECT_EQ(connected.subtype, MEDIASUBTYPE_RGB32);
    FreeMediaType(connected);
    FreeMediaType(type);
    grabber_->InputPin()->Disconnect();
    renderer->Release();
}

}  // namespace
