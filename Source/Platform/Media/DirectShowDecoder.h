// What the filter graph builds on: the media types it offers, the filters it
// adds (the decoder with a pin per stream, the dropping renderer) and the
// checks of frame sizes.
#pragma once

#include <gst/app/gstappsink.h>

#include <cstddef>
#include <vector>

#include "Media/DirectShow.h"

namespace platform::dshow {

// ---------------------------------------------------------------- media types
struct VideoFormat {
    GUID subtype;
    char const* gstFormat;  // what GStreamer decodes into before the repack
    WORD bits;
    DWORD compression;
    int widthStep;  // the width and height the layout needs to divide
    int heightStep;
};
inline constexpr VideoFormat videoFormats[] = {
    {MEDIASUBTYPE_YV12, "YV12", 12, MakeFourCC('Y', 'V', '1', '2'), 2, 2},
    {MEDIASUBTYPE_NV12, "NV12", 12, MakeFourCC('N', 'V', '1', '2'), 2, 2},
    {MEDIASUBTYPE_YUY2, "YUY2", 16, MakeFourCC('Y', 'U', 'Y', '2'), 2, 1},
    {MEDIASUBTYPE_UYVY, "UYVY", 16, MakeFourCC('U', 'Y', 'V', 'Y'), 2, 1},
    {MEDIASUBTYPE_YVYU, "YVYU", 16, MakeFourCC('Y', 'V', 'Y', 'U'), 2, 1},
    {MEDIASUBTYPE_NV11, "Y41B", 12, MakeFourCC('N', 'V', '1', '1'), 4, 1},
    {MEDIASUBTYPE_RGB32, "BGRx", 32, 0, 1, 1},
    {MEDIASUBTYPE_RGB24, "BGR", 24, 0, 1, 1},
};

VideoFormat const* FindVideoFormat(GUID const& subtype);
// Formats made with CoTaskMemAlloc; an empty type when it fails.
AM_MEDIA_TYPE MakeVideoType(VideoFormat const& format, int width, int height, REFERENCE_TIME frameTime);
AM_MEDIA_TYPE MakeAudioType(int channels, int rate);

// ---------------------------------------------------------------- filters of the graph
// A sink that takes any type and drops every sample: the null renderer, and
// the default renderers the graph adds for streams no filter takes.
class DroppingRenderer final : public CBaseFilter {
public:
    explicit DroppingRenderer(char const* name) : CBaseFilter(name, nullptr, CLSID_NullRenderer), pin_(this) {}
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override { return index == 0 ? &pin_ : nullptr; }

private:
    class Pin final : public CBasePin {
    public:
        explicit Pin(DroppingRenderer* filter) : CBasePin(filter, u"In", PINDIR_INPUT) {}
        HRESULT CheckMediaType(AM_MEDIA_TYPE const*) override { return S_OK; }
        HRESULT Receive(IMediaSample*) override { return S_OK; }
    };
    Pin pin_;
};

class DecoderFilter;

// One decoded stream: proposes its types in order, and delivers the appsink's
// buffers in the type agreed.
class StreamPin final : public CBasePin {
public:
    StreamPin(DecoderFilter* filter, std::vector<AM_MEDIA_TYPE> offers);
    ~StreamPin() override
    {
        for (auto& type : offers_) {
            FreeMediaType(type);
        }
    }
    HRESULT CheckMediaType(AM_MEDIA_TYPE const* type) override
    {
        for (auto const& offer : offers_) {
            if (offer.subtype == type->subtype && offer.majortype == type->majortype) {
                return S_OK;
            }
        }
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT GetMediaType(int position, AM_MEDIA_TYPE* type) override
    {
        if (type == nullptr) {
            return E_POINTER;
        }
        if (position < 0) {
            return E_INVALIDARG;
        }
        if (static_cast<std::size_t>(position) >= offers_.size()) {
            return VFW_S_NO_MORE_ITEMS;
        }
        return CopyMediaType(type, &offers_[static_cast<std::size_t>(position)]);
    }
    // From the appsink's streaming thread.
    GstFlowReturn Pull(GstAppSink* sink);
    // The flush ends for this pin and the filters after it.
    void EndFlushChain()
    {
        EndFlush();
        if (IPin* next = GetConnected()) {
            next->EndFlush();
        }
    }

    CMediaSample* sample = nullptr;

private:
    std::vector<AM_MEDIA_TYPE> offers_;
};

// GStreamer's parsers and decoders, seen from the graph as one filter.
class DecoderFilter final : public CBaseFilter {
public:
    DecoderFilter() : CBaseFilter("GStreamer decoder", nullptr, GUID_NULL), input_(this) {}
    ~DecoderFilter() override
    {
        for (StreamPin* pin : outputs_) {
            delete pin;
        }
    }
    int GetPinCount() override { return 1 + static_cast<int>(outputs_.size()); }
    CBasePin* GetPin(int index) override
    {
        if (index == 0) {
            return &input_;
        }
        return index > 0 && static_cast<std::size_t>(index) <= outputs_.size() ? outputs_[static_cast<std::size_t>(index - 1)] : nullptr;
    }
    StreamPin* AddOutput(std::vector<AM_MEDIA_TYPE> offers)
    {
        auto* pin = new (std::nothrow) StreamPin(this, std::move(offers));
        if (pin != nullptr) {
            outputs_.push_back(pin);
        }
        return pin;
    }
    std::vector<StreamPin*> const& Outputs() const { return outputs_; }
    CBasePin& InputPin() { return input_; }

private:
    class StreamInput final : public CBasePin {
    public:
        explicit StreamInput(DecoderFilter* filter) : CBasePin(filter, u"Input", PINDIR_INPUT) {}
        HRESULT CheckMediaType(AM_MEDIA_TYPE const* type) override
        {
            return type->majortype == MEDIATYPE_Stream ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
        }
    };
    StreamInput input_;
    std::vector<StreamPin*> outputs_;
};

// ---------------------------------------------------------------- frame sizes
// A size of 0 (not known yet) is no claim.
bool FrameTooLarge(LONGLONG width, LONGLONG height);
// The size a JPEG picture's frame header claims; false when the bytes hold
// none before the scan data (a decoder then finds the picture broken anyway).
bool JpegFrameSize(BYTE const* data, std::size_t size, LONGLONG& width, LONGLONG& height);

}  // namespace platform::dshow
