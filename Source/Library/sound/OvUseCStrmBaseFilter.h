// The engine's own DirectShow filters: the movie renderer, which keeps the
// newest frame as 24- or 32-bit rows top-down (YUV frames converted to
// X8R8G8B8), and the sample grabber, which hands every sample passing through
// to a callback.
#pragma once

#include <cstdint>
#include <mutex>

#include "Media/DirectShow.h"
#include "OvBaseImage.h"

namespace ovkit {

inline constexpr platform::CLSID CLSID_MovieRendererFilter{
    0x71771540, 0x2017, 0x11cf, {0xae, 0x26, 0x00, 0x20, 0xaf, 0xd7, 0x97, 0x67}};

// Format codes of the renderer: what the agreed subtype was.
enum MOVIE_FORMAT_CODE {
    MOVIE_FORMAT_RGB24 = 0,
    MOVIE_FORMAT_RGB32 = 1,
    MOVIE_FORMAT_YV12 = 2,
    MOVIE_FORMAT_NV12 = 3,
    MOVIE_FORMAT_YUY2 = 4,
    MOVIE_FORMAT_UYVY = 5,
    MOVIE_FORMAT_YVYU = 6,
    MOVIE_FORMAT_NV11 = 7,
};

class O_CMovieRendererFilter final : public platform::CBaseVideoRenderer {
public:
    O_CMovieRendererFilter(platform::IUnknown* owner, platform::HRESULT* result);
    ~O_CMovieRendererFilter() override;

    platform::HRESULT SetMediaType(platform::AM_MEDIA_TYPE const* type) override;
    platform::HRESULT DoRenderSample(platform::IMediaSample* sample) override;
    platform::HRESULT CheckMediaType(platform::AM_MEDIA_TYPE const* type) override;
    // With both locks held.
    void AllocateFrameBuffers();

    // Frames arrive on the streaming thread while the movie code reads them on
    // the main thread. The type operations and DoRenderSample hold the intake
    // lock and change the fields below only with the frame lock held too, so a
    // YUV frame is converted without keeping a reader waiting; the new-frame
    // flag is the frame lock's alone. A reader holds the frame lock from
    // reading the flag until it has copied the frame out of the buffer.
    std::mutex frameLock;
    std::int32_t mediaTypeSet = 0;
    std::int32_t yuv = 0;
    BASE_IMAGE* convertedFrame = nullptr;
    std::int32_t formatCode = 0;
    void* frameBuffer = nullptr;
    std::int32_t newFrame = 0;
    std::int32_t flip = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t pitch = 0;

private:
    std::mutex intakeLock_;
};

// A new renderer filter (one reference), or null when it cannot be made;
// `result` is 0 on success.
O_CMovieRendererFilter* CreateMovieRendererFilter(platform::IUnknown* owner, platform::HRESULT* result);

// ---------------------------------------------------------------- the sample grabber
inline constexpr platform::CLSID CLSID_SampleGrabberFilter{
    0x2fa4f053, 0x6d60, 0x4cb0, {0x95, 0x03, 0x8e, 0x89, 0x23, 0x4f, 0x3f, 0x73}};
inline constexpr platform::IID IID_SampleGrabberControl{
    0x6b652fff, 0x11fe, 0x4fce, {0x92, 0xad, 0x02, 0x66, 0xb5, 0xd7, 0xc7, 0x8f}};

// (sample, start time, stop time, type-changed flag, user data) -> result.
using SAMPLE_GRABBER_CALLBACK = platform::HRESULT (*)(platform::IMediaSample* sample, platform::REFERENCE_TIME* start,
    platform::REFERENCE_TIME* stop, platform::BOOL typeChanged, void* user);

struct SampleGrabberControl : platform::IUnknown {
    virtual platform::HRESULT SetAcceptedMediaType(platform::AM_MEDIA_TYPE const* type) = 0;
    virtual platform::HRESULT GetConnectedMediaType(platform::AM_MEDIA_TYPE* type) = 0;
    virtual platform::HRESULT SetCallback(SAMPLE_GRABBER_CALLBACK callback, void* user) = 0;
    virtual platform::HRESULT SetDeliveryBuffer(platform::ALLOCATOR_PROPERTIES properties, platform::BYTE* buffer) = 0;
};

class O_CSampleGrabber;

class SampleGrabberInputPin final : public platform::CTransInPlaceInputPin {
public:
    SampleGrabberInputPin(O_CSampleGrabber* filter, platform::HRESULT* result);
    platform::HRESULT GetMediaType(int position, platform::AM_MEDIA_TYPE* type) override;
    platform::HRESULT EnumMediaTypes(platform::IEnumMediaTypes** types) override;
    platform::HRESULT SetMediaType(platform::AM_MEDIA_TYPE const* type) override;
    // The arguments' checks, then E_NOTIMPL: samples always come in the
    // upstream filter's own memory.
    platform::HRESULT SetOutputBuffer(platform::ALLOCATOR_PROPERTIES const* properties, platform::BYTE* buffer);

    platform::BOOL typeChanged = 0;

private:
    O_CSampleGrabber* grabber_;
};

class O_CSampleGrabber final : public platform::CTransInPlaceFilter {
public:
    O_CSampleGrabber(platform::IUnknown* owner, platform::HRESULT* result);
    ~O_CSampleGrabber() override;

    platform::HRESULT CheckInputType(platform::AM_MEDIA_TYPE const* type) override;
    platform::HRESULT Receive(platform::IMediaSample* sample) override;
    platform::HRESULT Transform(platform::IMediaSample* sample) override;
    platform::HRESULT QueryOwnInterface(platform::IID const& iid, void** object) override;

    platform::AM_MEDIA_TYPE const& AcceptedType() const { return accepted_; }

private:
    class Control;
    friend class Control;
    Control* control_;
    platform::AM_MEDIA_TYPE accepted_{};
    std::recursive_mutex callbackLock_;
    SAMPLE_GRABBER_CALLBACK callback_ = nullptr;
    void* user_ = nullptr;
    SampleGrabberInputPin* pin_ = nullptr;
};

O_CSampleGrabber* CreateSampleGrabberFilter(platform::IUnknown* outer, platform::HRESULT* result);

// A DirectShow object through the run-time table's CoCreateInstance;
// REGDB_E_CLASSNOTREG when the table has none.
platform::HRESULT CreateComObject(platform::CLSID const& clsid, platform::DWORD context, platform::IID const& iid, void** object);

template <typename T>
void ReleaseCom(T*& object)
{
    if (object != nullptr) {
        object->Release();
        object = nullptr;
    }
}

// The first pin of a filter in that direction (0 input, 1 output), with a reference, or null.
platform::IPin* FindFilterPin(platform::IBaseFilter* filter, int direction);
// The MP3 decoder's grabber callback: appends the sample to the converter's
// PCM block (user data = the SOUND_CONVERTER).
platform::HRESULT AppendGrabbedPcm(platform::IMediaSample* sample, platform::REFERENCE_TIME* start,
    platform::REFERENCE_TIME* stop, platform::BOOL typeChanged, void* user);

}  // namespace ovkit
