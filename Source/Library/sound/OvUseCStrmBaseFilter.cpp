// The engine's DirectShow filters: the movie renderer and the sample grabber.
#include "OvUseCStrmBaseFilter.h"

#include <cstring>
#include <limits>
#include <new>

#include "OvMemory.h"
#include "OvThread.h"

namespace ovkit {

using namespace platform;

// The graph refuses frames larger than a picture before decoding them.
static_assert(platform::VIDEO_FRAME_MAX_SIDE == IMAGE_MAX_SIDE && platform::VIDEO_FRAME_MAX_PIXELS == IMAGE_MAX_PIXELS);

namespace {

// Takes video out of a DirectShow graph in two ways. The renderer accepts a fixed set of RGB and
// YUV types, sizes its buffers when a type is agreed, then turns each sample into a frame in
// frameBuffer and raises newFrame. The grabber passes samples through unchanged, showing each one
// to a callback that can stop its delivery. In the renderer intakeLock_ keeps type changes and
// incoming samples apart while frameLock covers the finished frame; in the grabber callbackLock_
// covers both the callback and the accepted type. At the end stands a helper that creates COM
// objects where the platform offers them.
struct SubtypeCode {
    GUID const* subtype;
    std::int32_t code;
};
// In the order they are compared.
constexpr SubtypeCode subtypeCodes[] = {
    {&MEDIASUBTYPE_NV11, MOVIE_FORMAT_NV11},
    {&MEDIASUBTYPE_YVYU, MOVIE_FORMAT_YVYU},
    {&MEDIASUBTYPE_UYVY, MOVIE_FORMAT_UYVY},
    {&MEDIASUBTYPE_YUY2, MOVIE_FORMAT_YUY2},
    {&MEDIASUBTYPE_NV12, MOVIE_FORMAT_NV12},
    {&MEDIASUBTYPE_YV12, MOVIE_FORMAT_YV12},
    {&MEDIASUBTYPE_RGB32, MOVIE_FORMAT_RGB32},
    {&MEDIASUBTYPE_RGB24, MOVIE_FORMAT_RGB24},
};

// Bytes a sample of the agreed type must hold: what the copy or the
// conversion reads of it.
std::int64_t NeededSampleBytes(std::int32_t code, std::int32_t width, std::int32_t height, std::int32_t pitch)
{
    // The sums are done in 64 bits, so the size check cannot wrap for large frames.
    std::int64_t const area = std::int64_t{width} * height;
    switch (code) {
    case MOVIE_FORMAT_RGB24:
    case MOVIE_FORMAT_RGB32: return std::int64_t{pitch} * height;
    case MOVIE_FORMAT_YV12:
    // Both chroma planes are halved each way, rounding down: 640x480 needs 307200 + 2 * 320 * 240
    // = 460800 bytes, and 5x3 needs 15 + 4 = 19.
    case MOVIE_FORMAT_NV12: return area + 2 * std::int64_t{width / 2} * (height / 2);
    // Chroma is a quarter of the width at full height: 8x2 needs 16 + 2 * 2 * 2 = 24 bytes.
    case MOVIE_FORMAT_NV11: return area + 2 * std::int64_t{width / 4} * height;
    default: return area * 2;  // packed 4:2:2
    }
}

// The renderer's check of a type: its format code in `code` on S_OK.
HRESULT MatchFormatCode(AM_MEDIA_TYPE const* type, std::int32_t& code)
{
    // The checks run from the pointer to the format block, the major type and then the subtype,
    // each with its own error. On failure the caller's code is left untouched.
    if (type == nullptr) {
        return E_POINTER;
    }
    // A format block shorter than the header it names is refused with it.
    if (type->formattype != FORMAT_VideoInfo || type->pbFormat == nullptr || type->cbFormat < sizeof(VIDEOINFOHEADER)) {
        return E_INVALIDARG;
    }
    if (type->majortype != MEDIATYPE_Video) {
        return E_FAIL;
    }
    for (auto const& entry : subtypeCodes) {
        if (type->subtype == *entry.subtype) {
            code = entry.code;
            return S_OK;
        }
    }
    return E_FAIL;
}

}  // namespace

// ---------------------------------------------------------------- the movie renderer
O_CMovieRendererFilter::O_CMovieRendererFilter(IUnknown* owner, HRESULT* result)
    : CBaseVideoRenderer(CLSID_MovieRendererFilter, nullptr, owner, result)
{
}

O_CMovieRendererFilter::~O_CMovieRendererFilter()
{
    if (frameBuffer != nullptr) {
        OV_FREE(frameBuffer);
        frameBuffer = nullptr;
    }
    // The image owns its pixels apart from the struct, so they are released before the struct is
    // deleted.
    if (convertedFrame != nullptr) {
        ReleaseBaseImage(convertedFrame);
        delete convertedFrame;
        convertedFrame = nullptr;
    }
}

O_CMovieRendererFilter* CreateMovieRendererFilter(IUnknown* owner, HRESULT* result)
{
    HRESULT made = S_OK;
    auto* filter = new (std::nothrow) O_CMovieRendererFilter(owner, &made);
    // A constructor cannot return an error, so it reports through made, and a filter that failed
    // there is released rather than handed out. The caller sees either a usable filter or null
    // with E_OUTOFMEMORY.
    if (filter != nullptr && FAILED(made)) {
        filter->Release();
        filter = nullptr;
    }
    if (result != nullptr) {
        *result = filter != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    return filter;
}

// Checking a type changes nothing: the format code goes with the width,
// height and pitch that SetMediaType agrees, or a refused type would leave a
// code that does not match the frame the buffers were made for.
HRESULT O_CMovieRendererFilter::CheckMediaType(AM_MEDIA_TYPE const* type)
{
    std::int32_t code = 0;
    return MatchFormatCode(type, code);
}

HRESULT O_CMovieRendererFilter::SetMediaType(AM_MEDIA_TYPE const* type)
{
    if (type == nullptr || type->pbFormat == nullptr || type->cbFormat < sizeof(VIDEOINFOHEADER)) {
        return E_POINTER;
    }
    std::int32_t code = 0;
    if (MatchFormatCode(type, code) != S_OK) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    VIDEOINFOHEADER info;
    // Copied out, since pbFormat is a plain byte pointer that promises no alignment for the
    // header.
    std::memcpy(&info, type->pbFormat, sizeof info);
    // Both locks are held because the size, the flags and the buffers change together: intakeLock_
    // keeps DoRenderSample from decoding into an image being deleted, and frameLock keeps the
    // finished frame from being freed during use.
    std::scoped_lock lock(intakeLock_, frameLock);
    std::int64_t const w = info.bmiHeader.biWidth;
    // Widened before the sign is turned, as the lowest 32-bit height has no positive 32-bit
    // counterpart.
    std::int64_t const h = info.bmiHeader.biHeight < 0 ? -std::int64_t{info.bmiHeader.biHeight} : info.bmiHeader.biHeight;
    // RGB24 rows are padded to 4 bytes: a width of 5 gives 15, rounded up to 16. The other types
    // use 4 bytes per pixel, since YUV frames are stored after conversion to 32 bits; the same
    // width gives 20.
    std::int64_t const rowBytes = code == MOVIE_FORMAT_RGB24 ? ((w * 3 + 3) & ~std::int64_t{3}) : w * 4;
    // A frame whose size the engine cannot count is refused before anything changes.
    if (w <= 0 || h <= 0 || rowBytes * h > std::numeric_limits<std::int32_t>::max()) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    formatCode = code;
    width = static_cast<std::int32_t>(w);
    height = static_cast<std::int32_t>(h);
    // A positive height means the rows arrive bottom first, so they are turned over when copied; a
    // negative one means top first.
    flip = info.bmiHeader.biHeight < 0 ? 0 : 1;
    // The old image has the old size. It must go here, because AllocateFrameBuffers keeps an image
    // that already exists.
    if (convertedFrame != nullptr) {
        ReleaseBaseImage(convertedFrame);
        delete convertedFrame;
        convertedFrame = nullptr;
    }
    pitch = static_cast<std::int32_t>(rowBytes);
    // A later RGB type after a YUV one is not converted.
    yuv = 0;
    // This relies on the order of the format codes: those from MOVIE_FORMAT_YV12 up are treated as
    // YUV. Such frames are never turned over, whatever the sign of the height.
    if (formatCode >= MOVIE_FORMAT_YV12) {
        flip = 0;
        yuv = 1;
    }
    if (frameBuffer != nullptr) {
        OV_FREE(frameBuffer);
        frameBuffer = nullptr;
    }
    // Must be set before the call below, which does nothing until a type has been agreed.
    mediaTypeSet = 1;
    AllocateFrameBuffers();
    // The fresh buffer is just cleared memory, so it does not count as a new frame.
    newFrame = 0;
    return S_OK;
}

// Makes whichever buffers are missing and leaves existing ones alone, so a call per sample costs
// little and retries an allocation that failed earlier. Both callers hold frameLock. A failure
// leaves the pointer null, which DoRenderSample checks.
void O_CMovieRendererFilter::AllocateFrameBuffers()
{
    if (mediaTypeSet == 0) {
        return;
    }
    if (yuv != 0 && convertedFrame == nullptr) {
        convertedFrame = new (std::nothrow) BASE_IMAGE{};
        if (convertedFrame != nullptr && CreateXrgb8BaseImage(width, height, convertedFrame) != 0) {
            delete convertedFrame;
            convertedFrame = nullptr;
        }
    }
    if (frameBuffer == nullptr) {
        // Cleared: a graph that never ran shows black, not old memory.
        frameBuffer = OV_ALLOC(pitch * height);
        if (frameBuffer != nullptr) {
            std::memset(frameBuffer, 0, static_cast<std::size_t>(pitch) * static_cast<std::size_t>(height));
        }
    }
}

HRESULT O_CMovieRendererFilter::DoRenderSample(IMediaSample* sample)
{
    if (sample == nullptr) {
        return E_POINTER;
    }
    // Held for the whole call, so the type and buffers cannot change midway. frameLock is taken
    // just for allocating and for the final copy, so whoever waits for the finished frame is not
    // held up by decoding.
    std::lock_guard intake(intakeLock_);
    {
        std::lock_guard lock(frameLock);
        AllocateFrameBuffers();
    }
    // Without buffers the sample is skipped with S_OK, so a lack of memory does not report an
    // error to the graph.
    if (frameBuffer == nullptr || (yuv != 0 && convertedFrame == nullptr)) {
        return S_OK;
    }
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) || data == nullptr) {
        return S_OK;
    }
    // A sample shorter than a frame of the agreed type is dropped.
    if (sample->GetActualDataLength() < NeededSampleBytes(formatCode, width, height, pitch)) {
        return S_FALSE;
    }
    BYTE const* source = data;
    if (yuv != 0) {
        switch (formatCode) {
        case MOVIE_FORMAT_YV12: DecodeYV12Frame(data, width, height, convertedFrame); break;
        case MOVIE_FORMAT_NV12: DecodeNV12Frame(data, width, height, convertedFrame); break;
        case MOVIE_FORMAT_YUY2: DecodeYUY2Frame(data, width, height, convertedFrame); break;
        case MOVIE_FORMAT_UYVY: DecodeUYVYFrame(data, width, height, convertedFrame); break;
        case MOVIE_FORMAT_YVYU: DecodeYVYUFrame(data, width, height, convertedFrame); break;
        case MOVIE_FORMAT_NV11: DecodeNV11Frame(data, width, height, convertedFrame); break;
        default: break;
        }
        // The copy below steps through the converted pixels with the same pitch, width * 4, as
        // through the frame buffer.
        source = static_cast<BYTE const*>(convertedFrame->pixels);
    }
    std::lock_guard lock(frameLock);
    auto* target = static_cast<BYTE*>(frameBuffer);
    if (flip != 0) {
        for (std::int32_t i = 0; i < height; ++i) {
            // With a height of 3, source row 0 lands in row 2, row 1 stays in the middle and row 2
            // goes to the top.
            std::memcpy(target + static_cast<std::ptrdiff_t>(height - 1 - i) * pitch, source + static_cast<std::ptrdiff_t>(i) * pitch,
                static_cast<std::size_t>(pitch));
        }
    } else {
        std::memcpy(target, source, static_cast<std::size_t>(pitch) * static_cast<std::size_t>(height));
    }
    // Set while frameLock is still held, so code that reads the flag under that lock finds the
    // complete frame with it.
    newFrame = 1;
    return S_OK;
}

// ---------------------------------------------------------------- the sample grabber
class O_CSampleGrabber::Control final : public SampleGrabberControl {
public:
    explicit Control(O_CSampleGrabber* grabber) : grabber_(grabber) {}
    HRESULT QueryInterface(IID const& iid, void** object) override { return grabber_->QueryInterface(iid, object); }
    // The control has no count of its own: references to it count on the grabber, which therefore
    // outlives them and deletes the control in its destructor.
    ULONG AddRef() override { return grabber_->AddRef(); }
    ULONG Release() override { return grabber_->Release(); }

    HRESULT SetAcceptedMediaType(AM_MEDIA_TYPE const* type) override
    {
        // CheckInputType compares against accepted_ under this same lock, so it never sees a type
        // half replaced.
        std::lock_guard lock(grabber_->callbackLock_);
        FreeMediaType(grabber_->accepted_);
        if (type == nullptr) {
            return S_OK;  // anything
        }
        return CopyMediaType(&grabber_->accepted_, type);
    }
    HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* type) override
    {
        if (type == nullptr) {
            return E_POINTER;
        }
        CBasePin* const pin = grabber_->InputPin();
        if (pin == nullptr || !pin->IsConnected()) {
            *type = {};
            return VFW_E_NOT_CONNECTED;
        }
        return pin->ConnectionMediaType(type);
    }
    HRESULT SetCallback(SAMPLE_GRABBER_CALLBACK callback, void* user) override
    {
        // Transform holds this lock while it runs the callback, so once a call from another thread
        // returns, the previous callback and its user pointer are no longer in use. A null
        // callback lets samples pass unseen.
        std::lock_guard lock(grabber_->callbackLock_);
        grabber_->callback_ = callback;
        grabber_->user_ = user;
        return S_OK;
    }
    HRESULT SetDeliveryBuffer(ALLOCATOR_PROPERTIES properties, BYTE* buffer) override
    {
        if (grabber_->pin_ == nullptr || grabber_->OutputPin() == nullptr) {
            return E_POINTER;
        }
        // A buffer cannot be set once either pin is connected. With both free the answer comes
        // from SetOutputBuffer, which refuses even valid arguments with E_NOTIMPL.
        if (grabber_->pin_->IsConnected() || grabber_->OutputPin()->IsConnected()) {
            return E_INVALIDARG;
        }
        return grabber_->pin_->SetOutputBuffer(&properties, buffer);
    }

private:
    O_CSampleGrabber* grabber_;
};

O_CSampleGrabber::O_CSampleGrabber(IUnknown* owner, HRESULT* result)
    : CTransInPlaceFilter("SampleGrabber", owner, CLSID_SampleGrabberFilter, result), control_(new (std::nothrow) Control(this))
{
    pin_ = new (std::nothrow) SampleGrabberInputPin(this, result);
    SetInputPin(pin_);
    // Either allocation failing is reported through result, which makes CreateSampleGrabberFilter
    // release the grabber.
    if (result != nullptr && (pin_ == nullptr || control_ == nullptr)) {
        *result = E_OUTOFMEMORY;
    }
}

O_CSampleGrabber::~O_CSampleGrabber()
{
    FreeMediaType(accepted_);
    delete control_;
}

O_CSampleGrabber* CreateSampleGrabberFilter(IUnknown* outer, HRESULT* result)
{
    HRESULT made = S_OK;
    auto* grabber = new (std::nothrow) O_CSampleGrabber(outer, &made);
    if (grabber != nullptr && FAILED(made)) {
        grabber->Release();
        grabber = nullptr;
        made = E_OUTOFMEMORY;
    }
    if (result != nullptr) {
        *result = grabber != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    return grabber;
}

HRESULT O_CSampleGrabber::CheckInputType(AM_MEDIA_TYPE const* type)
{
    if (type == nullptr) {
        return E_POINTER;
    }
    std::lock_guard lock(callbackLock_);
    // The accepted type is compared from the general to the specific, and the first GUID_NULL
    // accepts whatever remains. With video as major type and no subtype, any video passes. The
    // contents of the format block are not compared.
    if (accepted_.majortype == GUID_NULL) {
        return S_OK;
    }
    if (accepted_.majortype != type->majortype) {
        return VFW_E_INVALID_MEDIA_TYPE;
    }
    if (accepted_.subtype == GUID_NULL) {
        return S_OK;
    }
    if (accepted_.subtype != type->subtype) {
        return VFW_E_INVALID_MEDIA_TYPE;
    }
    if (accepted_.formattype == GUID_NULL) {
        return S_OK;
    }
    return accepted_.formattype == type->formattype ? S_OK : VFW_E_INVALID_MEDIA_TYPE;
}

HRESULT O_CSampleGrabber::Receive(IMediaSample* sample)
{
    if (sample == nullptr) {
        return E_POINTER;
    }
    // The stand-in's pins share one kind of sample: no copy between allocators.
    HRESULT const hr = Transform(sample);
    // Anything but S_OK from the callback, S_FALSE included, keeps the sample from going
    // downstream and is returned to the sender.
    if (hr != S_OK) {
        return hr;
    }
    // The grabber may be the last filter in the chain; without a connected output the sample
    // simply ends here.
    return OutputPin()->IsConnected() ? OutputPin()->Deliver(sample) : S_OK;
}

HRESULT O_CSampleGrabber::Transform(IMediaSample* sample)
{
    if (sample == nullptr) {
        return E_POINTER;
    }
    std::lock_guard lock(callbackLock_);
    if (callback_ == nullptr) {
        return S_OK;
    }
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    sample->GetTime(&start, &stop);
    HRESULT const hr = callback_(sample, &start, &stop, pin_->typeChanged, user_);
    // SetMediaType raises this mark, and one callback is told of it. While no callback is set the
    // mark stays up, so the first one installed later still learns of the change.
    pin_->typeChanged = 0;
    return hr;
}

HRESULT O_CSampleGrabber::QueryOwnInterface(IID const& iid, void** object)
{
    if (iid == IID_SampleGrabberControl) {
        *object = static_cast<SampleGrabberControl*>(control_);
        // Counted on the grabber, where the control's Release also goes.
        AddRef();
        return S_OK;
    }
    return CTransInPlaceFilter::QueryOwnInterface(iid, object);
}

SampleGrabberInputPin::SampleGrabberInputPin(O_CSampleGrabber* filter, HRESULT* result)
    : CTransInPlaceInputPin("SampleGrabberInputPin", filter, result, u"Input"), grabber_(filter)
{
}

HRESULT SampleGrabberInputPin::GetMediaType(int position, AM_MEDIA_TYPE* type)
{
    if (type == nullptr) {
        return E_POINTER;
    }
    if (position < 0) {
        return E_INVALIDARG;
    }
    // There is a single type to propose, the accepted one at position 0; later positions end the
    // enumeration.
    if (position > 0) {
        return VFW_S_NO_MORE_ITEMS;
    }
    return CopyMediaType(type, &grabber_->AcceptedType());
}

HRESULT SampleGrabberInputPin::EnumMediaTypes(IEnumMediaTypes** types)
{
    if (types == nullptr) {
        return E_POINTER;
    }
    // Samples go through unchanged, so once the output is connected, the types offered upstream
    // are those of the pin that will receive them.
    IPin* const downstream = grabber_->OutputPin()->GetConnected();
    if (downstream != nullptr) {
        return downstream->EnumMediaTypes(types);
    }
    return CBasePin::EnumMediaTypes(types);
}

HRESULT SampleGrabberInputPin::SetMediaType(AM_MEDIA_TYPE const* type)
{
    // Noted for the next callback, which Transform passes it to.
    typeChanged = 1;
    return CBasePin::SetMediaType(type);
}

HRESULT SampleGrabberInputPin::SetOutputBuffer(ALLOCATOR_PROPERTIES const* properties, BYTE* buffer)
{
    if (properties->cBuffers != 1) {
        return E_INVALIDARG;
    }
    if (buffer == nullptr) {
        return E_POINTER;
    }
    // The platform's pins agree on no allocator: each decoder delivers
    // samples of its own, so a buffer of the caller's would never be written.
    // Refused rather than taken and left unused.
    return E_NOTIMPL;
}

HRESULT CreateComObject(CLSID const& clsid, DWORD context, IID const& iid, void** object)
{
    *object = nullptr;
    // Where the platform has no CoCreateInstance, callers get the same error as for a class that
    // is not registered, with object already null.
    if (WinApi.ole.CoCreateInstance == nullptr) {
        return REGDB_E_CLASSNOTREG;
    }
    // The null outer object means no aggregation; the cast gives it the pointer type the signature
    // expects.
    return CallWinApi<HRESULT(CLSID const&, IUnknown*, DWORD, IID const&, void**)>(
        WinApi.ole.CoCreateInstance, clsid, static_cast<IUnknown*>(nullptr), context, iid, object);
}

}  // namespace ovkit
