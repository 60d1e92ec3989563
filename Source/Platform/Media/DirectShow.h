// DirectShow: the filter graph and what the engine's filters derive from, as
// far as the engine uses them (movies into its own renderer filter, MP3 through
// its sample grabber). The graph's parsers and decoders are GStreamer's; each
// decoded stream leaves them through an output pin of one decoder filter, and
// from there runs through the graph's filters like any other samples.
// Objects are reached through CoCreateInstance (Modules/Modules.h).
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "Audio/Audio.h"
#include "ComObject.h"
#include "Gdi/Dib.h"
#include "Modules/Modules.h"
#include "PlatformTypes.h"

namespace platform {

using REFERENCE_TIME = LONGLONG;  // 100 ns units
inline constexpr REFERENCE_TIME UNITS = 10000000;

// ---------------------------------------------------------------- ids
inline constexpr GUID GUID_NULL{};
// The COM base interface's id (Direct3D9.h declares the same value for its objects).
inline constexpr GUID IID_IUnknownShow{0x00000000, 0x0000, 0x0000, {0xc0, 0, 0, 0, 0, 0, 0, 0x46}};
// Subtypes and major types named by a four-character code.
constexpr GUID FourCCGuid(DWORD fourcc) { return {fourcc, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}}; }
constexpr DWORD MakeFourCC(char a, char b, char c, char d)
{
    return static_cast<DWORD>(static_cast<BYTE>(a)) | static_cast<DWORD>(static_cast<BYTE>(b)) << 8 |
           static_cast<DWORD>(static_cast<BYTE>(c)) << 16 | static_cast<DWORD>(static_cast<BYTE>(d)) << 24;
}
constexpr GUID QuartzGuid(DWORD first) { return {first, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}}; }

inline constexpr GUID MEDIATYPE_Video = FourCCGuid(MakeFourCC('v', 'i', 'd', 's'));
inline constexpr GUID MEDIATYPE_Audio = FourCCGuid(MakeFourCC('a', 'u', 'd', 's'));
inline constexpr GUID MEDIATYPE_Stream = QuartzGuid(0xe436eb83);
inline constexpr GUID MEDIASUBTYPE_RGB24 = QuartzGuid(0xe436eb7d);
inline constexpr GUID MEDIASUBTYPE_RGB32 = QuartzGuid(0xe436eb7e);
inline constexpr GUID MEDIASUBTYPE_MPEG1Audio = QuartzGuid(0xe436eb87);
inline constexpr GUID MEDIASUBTYPE_YV12 = FourCCGuid(MakeFourCC('Y', 'V', '1', '2'));
inline constexpr GUID MEDIASUBTYPE_NV12 = FourCCGuid(MakeFourCC('N', 'V', '1', '2'));
inline constexpr GUID MEDIASUBTYPE_YUY2 = FourCCGuid(MakeFourCC('Y', 'U', 'Y', '2'));
inline constexpr GUID MEDIASUBTYPE_UYVY = FourCCGuid(MakeFourCC('U', 'Y', 'V', 'Y'));
inline constexpr GUID MEDIASUBTYPE_YVYU = FourCCGuid(MakeFourCC('Y', 'V', 'Y', 'U'));
inline constexpr GUID MEDIASUBTYPE_NV11 = FourCCGuid(MakeFourCC('N', 'V', '1', '1'));
inline constexpr GUID MEDIASUBTYPE_PCM = FourCCGuid(1);
inline constexpr GUID FORMAT_VideoInfo{0x05589f80, 0xc356, 0x11ce, {0xbf, 0x01, 0x00, 0xaa, 0x00, 0x55, 0x59, 0x5a}};
inline constexpr GUID FORMAT_WaveFormatEx{0x05589f81, 0xc356, 0x11ce, {0xbf, 0x01, 0x00, 0xaa, 0x00, 0x55, 0x59, 0x5a}};
inline constexpr GUID FORMAT_VideoInfo2{0xf72a76a0, 0xeb0a, 0x11d0, {0xac, 0xe4, 0x00, 0x00, 0xc0, 0xcc, 0x16, 0xba}};

inline constexpr CLSID CLSID_FilterGraph = QuartzGuid(0xe436ebb3);
inline constexpr CLSID CLSID_NullRenderer{0xc1f400a4, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};
constexpr GUID AmGuid(DWORD first) { return {first, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}}; }
inline constexpr IID IID_IPin = AmGuid(0x56a86891);
inline constexpr IID IID_IBaseFilter = AmGuid(0x56a86895);
inline constexpr IID IID_IMediaFilter = AmGuid(0x56a86899);
inline constexpr IID IID_IGraphBuilder = AmGuid(0x56a868a9);
inline constexpr IID IID_IMediaControl = AmGuid(0x56a868b1);
inline constexpr IID IID_IBasicAudio = AmGuid(0x56a868b3);
inline constexpr IID IID_IMediaEvent = AmGuid(0x56a868b6);
inline constexpr IID IID_IMediaSample = AmGuid(0x56a8689a);
inline constexpr IID IID_IMediaSeeking{0x36b73880, 0xc2c8, 0x11cf, {0x8b, 0x46, 0x00, 0x80, 0x5f, 0x6c, 0xef, 0x60}};

// ---------------------------------------------------------------- results and codes
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
inline constexpr HRESULT VFW_S_NO_MORE_ITEMS = 0x00040103;
inline constexpr HRESULT VFW_E_INVALIDMEDIATYPE = static_cast<HRESULT>(0x80040200u);
inline constexpr HRESULT VFW_E_NOT_CONNECTED = static_cast<HRESULT>(0x80040209u);
inline constexpr HRESULT VFW_E_ALREADY_CONNECTED = static_cast<HRESULT>(0x80040204u);
inline constexpr HRESULT VFW_E_BADALIGN = static_cast<HRESULT>(0x8004020Eu);
inline constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = static_cast<HRESULT>(0x8004022Au);
inline constexpr HRESULT VFW_E_WRONG_STATE = static_cast<HRESULT>(0x80040227u);
inline constexpr HRESULT VFW_E_CANNOT_RENDER = static_cast<HRESULT>(0x80040218u);
inline constexpr HRESULT VFW_E_NOT_FOUND = static_cast<HRESULT>(0x80040216u);
inline constexpr HRESULT VFW_E_INVALID_MEDIA_TYPE = static_cast<HRESULT>(0x80040248u);
inline constexpr HRESULT VFW_E_CANNOT_CONNECT = static_cast<HRESULT>(0x80040217u);
inline constexpr HRESULT VFW_E_SAMPLE_REJECTED = static_cast<HRESULT>(0x8004022Bu);

inline constexpr LONG EC_COMPLETE = 0x01;
inline constexpr LONG EC_ERRORABORT = 0x03;
inline constexpr LONG INFINITE_WAIT = -1;

// The largest video frame a graph decodes: a stream whose caps or pictures
// claim more is refused before anything is decoded (the engine's pictures
// have the same bounds).
inline constexpr LONG VIDEO_FRAME_MAX_SIDE = 16384;
inline constexpr LONGLONG VIDEO_FRAME_MAX_PIXELS = LONGLONG{1} << 26;

inline constexpr DWORD AM_SEEKING_NoPositioning = 0;
inline constexpr DWORD AM_SEEKING_AbsolutePositioning = 1;

// ---------------------------------------------------------------- records
struct AM_MEDIA_TYPE {
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    ULONG lSampleSize;
    GUID formattype;
    IUnknown* pUnk;
    ULONG cbFormat;
    BYTE* pbFormat;  // CoTaskMemAlloc'd
};

struct VIDEOINFOHEADER {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame;
    BITMAPINFOHEADER bmiHeader;
};

struct ALLOCATOR_PROPERTIES {
    LONG cBuffers;
    LONG cbBuffer;
    LONG cbAlign;
    LONG cbPrefix;
};

// Frees the format block (and the pUnk reference) and empties the record.
void FreeMediaType(AM_MEDIA_TYPE& type);
HRESULT CopyMediaType(AM_MEDIA_TYPE* target, AM_MEDIA_TYPE const* source);

enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };
enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };

// ---------------------------------------------------------------- interfaces
struct IMediaSample : IUnknown {
    virtual HRESULT GetPointer(BYTE** buffer) = 0;
    virtual LONG GetSize() = 0;
    virtual HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) = 0;
    virtual LONG GetActualDataLength() = 0;
};

struct IReferenceClock : IUnknown {
    virtual HRESULT GetTime(REFERENCE_TIME* time) = 0;
};

struct IEnumMediaTypes;
// A pin, with the memory input pin's data calls folded in.
struct IPin : IUnknown {
    virtual HRESULT Connect(IPin* receivePin, AM_MEDIA_TYPE const* type) = 0;
    virtual HRESULT ReceiveConnection(IPin* connector, AM_MEDIA_TYPE const* type) = 0;
    virtual HRESULT Disconnect() = 0;
    virtual HRESULT ConnectedTo(IPin** pin) = 0;
    virtual HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT QueryDirection(PIN_DIRECTION* direction) = 0;
    virtual HRESULT EnumMediaTypes(IEnumMediaTypes** types) = 0;
    virtual HRESULT Receive(IMediaSample* sample) = 0;
    virtual HRESULT EndOfStream() = 0;
    virtual HRESULT BeginFlush() = 0;
    virtual HRESULT EndFlush() = 0;
};

struct IEnumMediaTypes : IUnknown {
    // Hands out types the caller frees with FreeMediaType and CoTaskMemFree.
    virtual HRESULT Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) = 0;
    virtual HRESULT Reset() = 0;
};

struct IEnumPins : IUnknown {
    virtual HRESULT Next(ULONG count, IPin** pins, ULONG* fetched) = 0;
    virtual HRESULT Reset() = 0;
};

struct IFilterGraph;
struct IMediaFilter : IUnknown {
    virtual HRESULT Stop() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Run(REFERENCE_TIME start) = 0;
    virtual HRESULT GetState(DWORD milliseconds, FILTER_STATE* state) = 0;
    virtual HRESULT SetSyncSource(IReferenceClock* clock) = 0;
    virtual HRESULT GetSyncSource(IReferenceClock** clock) = 0;
};

struct IBaseFilter : IMediaFilter {
    virtual HRESULT EnumPins(IEnumPins** pins) = 0;
    virtual HRESULT JoinFilterGraph(IFilterGraph* graph, WCHAR const* name) = 0;
};

struct IEnumFilters : IUnknown {
    virtual HRESULT Next(ULONG count, IBaseFilter** filters, ULONG* fetched) = 0;
    virtual HRESULT Reset() = 0;
};

struct IFilterGraph : IUnknown {
    virtual HRESULT AddFilter(IBaseFilter* filter, WCHAR const* name) = 0;
    virtual HRESULT RemoveFilter(IBaseFilter* filter) = 0;
    virtual HRESULT EnumFilters(IEnumFilters** filters) = 0;
    virtual HRESULT ConnectDirect(IPin* out, IPin* in, AM_MEDIA_TYPE const* type) = 0;
    virtual HRESULT Disconnect(IPin* pin) = 0;
};

struct IGraphBuilder : IFilterGraph {
    virtual HRESULT Connect(IPin* out, IPin* in) = 0;
    virtual HRESULT Render(IPin* out) = 0;
    virtual HRESULT RenderFile(WCHAR const* file, WCHAR const* playList) = 0;
};

struct IMediaControl : IUnknown {
    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT GetState(LONG milliseconds, LONG* state) = 0;
};

struct IMediaSeeking : IUnknown {
    virtual HRESULT GetDuration(LONGLONG* duration) = 0;
    virtual HRESULT GetStopPosition(LONGLONG* stop) = 0;
    virtual HRESULT GetCurrentPosition(LONGLONG* current) = 0;
    virtual HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) = 0;
};

struct IBasicAudio : IUnknown {
    virtual HRESULT put_Volume(LONG volume) = 0;  // hundredths of a decibel, -10000..0
    virtual HRESULT get_Volume(LONG* volume) = 0;
    virtual HRESULT put_Balance(LONG balance) = 0;
    virtual HRESULT get_Balance(LONG* balance) = 0;
};

struct IMediaEvent : IUnknown {
    // S_OK with the event code once the graph completes or aborts; E_ABORT
    // when the time runs out first.
    virtual HRESULT WaitForCompletion(LONG milliseconds, LONG* eventCode) = 0;
};

// ---------------------------------------------------------------- base classes
class CBaseFilter;

// A sample over a block of its own.
class CMediaSample final : public ComObject<IMediaSample> {
public:
    HRESULT QueryInterface(IID const& iid, void** object) override;
    HRESULT GetPointer(BYTE** buffer) override;
    LONG GetSize() override;
    HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override;
    LONG GetActualDataLength() override;

    // Makes room for `bytes` and sets them as the data length.
    BYTE* Prepare(std::size_t bytes, REFERENCE_TIME start, REFERENCE_TIME end);

private:
    std::vector<BYTE> data_;
    REFERENCE_TIME start_ = 0;
    REFERENCE_TIME end_ = 0;
};

// Pins live as long as their filter: their references are the filter's.
class CBasePin : public ComObject<IPin> {
public:
    CBasePin(CBaseFilter* filter, WCHAR const* name, PIN_DIRECTION direction);
    virtual ~CBasePin();

    HRESULT QueryInterface(IID const& iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT Connect(IPin* receivePin, AM_MEDIA_TYPE const* type) override;
    HRESULT ReceiveConnection(IPin* connector, AM_MEDIA_TYPE const* type) override;
    HRESULT Disconnect() override;
    HRESULT ConnectedTo(IPin** pin) override;
    HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) override;
    HRESULT QueryDirection(PIN_DIRECTION* direction) override;
    HRESULT EnumMediaTypes(IEnumMediaTypes** types) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;

    virtual HRESULT CheckMediaType(AM_MEDIA_TYPE const* type) = 0;
    virtual HRESULT SetMediaType(AM_MEDIA_TYPE const* type);
    // The types this pin proposes, from position 0; VFW_S_NO_MORE_ITEMS past the last.
    virtual HRESULT GetMediaType(int position, AM_MEDIA_TYPE* type);

    // Output pins: hands a sample to the connected pin.
    HRESULT Deliver(IMediaSample* sample);
    HRESULT DeliverEndOfStream();
    bool IsConnected() const { return connected_ != nullptr; }
    IPin* GetConnected() const { return connected_; }
    AM_MEDIA_TYPE const& CurrentMediaType() const { return type_; }
    CBaseFilter* Filter() const { return filter_; }
    bool IsFlushing() const { return flushing_; }

protected:
    CBaseFilter* filter_;
    std::vector<WCHAR> name_;
    PIN_DIRECTION direction_;
    IPin* connected_ = nullptr;
    AM_MEDIA_TYPE type_{};
    std::atomic<bool> flushing_{false};  // set by the graph, read on the streaming thread

private:
    HRESULT TryConnect(IPin* receivePin, AM_MEDIA_TYPE const* type);
};

class CBaseFilter : public ComObject<IBaseFilter> {
public:
    // `owner` non-null: every reference is the owner's.
    CBaseFilter(char const* objectName, IUnknown* owner, CLSID const& clsid);
    virtual ~CBaseFilter();

    HRESULT QueryInterface(IID const& iid, void** object) final;
    ULONG AddRef() final;
    ULONG Release() final;
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;
    HRESULT GetState(DWORD milliseconds, FILTER_STATE* state) override;
    HRESULT SetSyncSource(IReferenceClock* clock) override;
    HRESULT GetSyncSource(IReferenceClock** clock) override;
    HRESULT EnumPins(IEnumPins** pins) override;
    HRESULT JoinFilterGraph(IFilterGraph* graph, WCHAR const* name) override;

    virtual int GetPinCount() = 0;
    virtual CBasePin* GetPin(int index) = 0;
    // The filter's own interfaces beyond IBaseFilter and IMediaFilter.
    virtual HRESULT QueryOwnInterface(IID const& iid, void** object);

    CLSID const& ClassId() const { return clsid_; }
    char const* ObjectName() const { return objectName_; }
    IFilterGraph* Graph() const { return graph_; }

protected:
    std::recursive_mutex lock_;  // the filter's state
    FILTER_STATE state_ = State_Stopped;
    REFERENCE_TIME start_ = 0;
    IReferenceClock* clock_ = nullptr;

private:
    char const* objectName_;
    IUnknown* owner_;
    CLSID clsid_;
    IFilterGraph* graph_ = nullptr;
};

// The video renderer base: one input pin "In"; each sample waits until it is
// due on the filter's clock (at once without one), then goes to DoRenderSample.
class CBaseVideoRenderer : public CBaseFilter {
public:
    CBaseVideoRenderer(CLSID const& clsid, char const* name, IUnknown* owner, HRESULT* result);
    ~CBaseVideoRenderer() override;

    virtual HRESULT CheckMediaType(AM_MEDIA_TYPE const* type) = 0;
    virtual HRESULT SetMediaType(AM_MEDIA_TYPE const* type) = 0;
    virtual HRESULT DoRenderSample(IMediaSample* sample) = 0;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override;
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;

    HRESULT Receive(IMediaSample* sample);
    void Flush(bool flushing);
    bool EndOfStreamSeen() const { return endOfStream_; }
    void EndOfStream();

private:
    class InputPin;
    struct Wake;  // kept out of this header: the engine's sources see no <chrono>
    InputPin* pin_;
    Wake* wake_;
    bool endOfStream_ = false;
};

// The transform-in-place filter: pins "Input" and "Output"; a sample passes
// through Transform and on, unchanged in place.
class CTransInPlaceFilter : public CBaseFilter {
public:
    CTransInPlaceFilter(char const* name, IUnknown* owner, CLSID const& clsid, HRESULT* result);
    ~CTransInPlaceFilter() override;

    virtual HRESULT CheckInputType(AM_MEDIA_TYPE const* type) = 0;
    virtual HRESULT Transform(IMediaSample* sample) = 0;
    virtual HRESULT Receive(IMediaSample* sample);

    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int index) override;
    CBasePin* InputPin() const { return input_; }
    CBasePin* OutputPin() const { return output_; }

protected:
    // The input pin a derived filter brings (made in its constructor), or the default one.
    void SetInputPin(CBasePin* pin);

private:
    class DefaultInputPin;
    class Output;
    CBasePin* input_;
    CBasePin* output_;
};

// The input pin of a transform-in-place filter, for filters that bring their own.
class CTransInPlaceInputPin : public CBasePin {
public:
    CTransInPlaceInputPin(char const* objectName, CTransInPlaceFilter* filter, HRESULT* result, WCHAR const* name);
    HRESULT CheckMediaType(AM_MEDIA_TYPE const* type) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;

protected:
    CTransInPlaceFilter* owner_;
};

// The memory-file reader: a source filter serving a block as a file of a given type.
class CMemStream {
public:
    CMemStream(BYTE const* data, LONGLONG length) : data_(data), length_(length) {}
    BYTE const* Data() const { return data_; }
    LONGLONG Length() const { return length_; }

private:
    BYTE const* data_;
    LONGLONG length_;
};

class CMemReader final : public CBaseFilter {
public:
    CMemReader(CMemStream* stream, AM_MEDIA_TYPE const* type, HRESULT* result);
    ~CMemReader() override;
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override;
    CMemStream* Stream() const { return stream_; }

private:
    class OutputPin;
    CMemStream* stream_;
    OutputPin* pin_;
};

}  // namespace platform
