// The media types the graph offers, the decoder filter's stream pins handing
// GStreamer's buffers on in the agreed type's layout, and the checks of frame sizes.
#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstring>
#include <new>

#include "Media/DirectShowDecoder.h"

namespace platform::dshow {

// ---------------------------------------------------------------- media types
VideoFormat const* FindVideoFormat(GUID const& subtype)
{
    // The pointer returned points into the constexpr table, so it stays valid for the whole run
    // and nobody frees it. A subtype the table does not hold gives null, which Pull and
    // VideoOffers check for.
    for (auto const& format : videoFormats) {
        if (format.subtype == subtype) {
            return &format;
        }
    }
    return nullptr;
}

namespace {

// Bytes in one RGB row, rounded up to a multiple of four as bitmaps need. Five pixels at 24 bits
// take 15 bytes, so (15 + 3) & ~3 gives 16; at 32 bits the rounding changes nothing.
std::size_t RgbPitch(int width, int bits) { return (static_cast<std::size_t>(width) * (bits / 8) + 3) & ~std::size_t{3}; }

std::size_t VideoFrameBytes(VideoFormat const& format, int width, int height)
{
    // Both factors are widened before the multiplication, so the area is not computed in int.
    auto const area = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    switch (format.bits) {
    // Full-size luma plus two chroma samples for every four pixels: 640 x 480 gives 307200 +
    // 153600 = 460800 bytes. NV11 shares its chroma out differently but comes to the same total.
    case 12: return area + area / 2;
    case 16: return area * 2;
    default: return RgbPitch(width, format.bits) * static_cast<std::size_t>(height);
    }
}

}  // namespace

// The caller owns the format block and frees it with FreeMediaType, as StreamPin's destructor does
// for its offers. The frame time counts units of 100 ns, so 25 frames a second is 400000, and 0
// stands for a rate not known.
AM_MEDIA_TYPE MakeVideoType(VideoFormat const& format, int width, int height, REFERENCE_TIME frameTime)
{
    AM_MEDIA_TYPE type{};
    type.majortype = MEDIATYPE_Video;
    type.subtype = format.subtype;
    type.bFixedSizeSamples = 1;
    // The same function sizes the buffer in Pull, so the size offered and the size delivered agree
    // for the same width and height.
    type.lSampleSize = static_cast<ULONG>(VideoFrameBytes(format, width, height));
    type.formattype = FORMAT_VideoInfo;
    auto* info = static_cast<VIDEOINFOHEADER*>(CoTaskMemAlloc(sizeof(VIDEOINFOHEADER)));
    if (info == nullptr) {
        return {};
    }
    *info = {};
    info->AvgTimePerFrame = frameTime;
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = width;
    info->bmiHeader.biHeight = height;  // RGB rows bottom-up, as a desktop decoder gives them
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = format.bits;
    info->bmiHeader.biCompression = format.compression;
    info->bmiHeader.biSizeImage = type.lSampleSize;
    type.pbFormat = reinterpret_cast<BYTE*>(info);
    type.cbFormat = sizeof(VIDEOINFOHEADER);
    return type;
}

AM_MEDIA_TYPE MakeAudioType(int channels, int rate)
{
    AM_MEDIA_TYPE type{};
    type.majortype = MEDIATYPE_Audio;
    type.subtype = MEDIASUBTYPE_PCM;
    type.bFixedSizeSamples = 1;
    // One sample here is one 16-bit value for each channel, so stereo gives 4 bytes. At 44100 Hz
    // the byte rate below is then 44100 * 2 * 2 = 176400.
    type.lSampleSize = static_cast<ULONG>(channels * 2);
    type.formattype = FORMAT_WaveFormatEx;
    auto* wave = static_cast<WAVEFORMATEX*>(CoTaskMemAlloc(sizeof(WAVEFORMATEX)));
    if (wave == nullptr) {
        return {};
    }
    wave->wFormatTag = WAVE_FORMAT_PCM;
    wave->nChannels = static_cast<WORD>(channels);
    wave->nSamplesPerSec = static_cast<DWORD>(rate);
    wave->nBlockAlign = static_cast<WORD>(channels * 2);
    wave->nAvgBytesPerSec = static_cast<DWORD>(rate * channels * 2);
    wave->wBitsPerSample = 16;
    wave->cbSize = 0;
    type.pbFormat = reinterpret_cast<BYTE*>(wave);
    type.cbFormat = sizeof(WAVEFORMATEX);
    return type;
}

namespace {

// Copies `rows` rows of `bytes` from a strided plane.
BYTE* CopyRows(BYTE* out, BYTE const* in, int stride, std::size_t bytes, int rows)
{
    for (int y = 0; y < rows; ++y) {
        // The stride steps the source while only the visible bytes are copied, so GStreamer's row
        // padding is left behind. The pointer returned is where the next plane starts.
        std::memcpy(out, in + static_cast<std::ptrdiff_t>(y) * stride, bytes);
        out += bytes;
    }
    return out;
}

// One decoded video frame in the subtype's unaligned layout.
void RepackVideo(VideoFormat const& format, GstVideoFrame& frame, BYTE* out)
{
    int const w = GST_VIDEO_FRAME_WIDTH(&frame);
    int const h = GST_VIDEO_FRAME_HEIGHT(&frame);
    // These look up by component (0 is Y, 1 is U, 2 is V), not by plane. The order of the planes
    // in memory therefore does not matter to the YV12 and NV11 branches.
    auto plane = [&](int component) { return static_cast<BYTE const*>(GST_VIDEO_FRAME_COMP_DATA(&frame, component)); };
    auto stride = [&](int component) { return GST_VIDEO_FRAME_COMP_STRIDE(&frame, component); };
    auto const wu = static_cast<std::size_t>(w);
    if (format.subtype == MEDIASUBTYPE_YV12) {
        out = CopyRows(out, plane(0), stride(0), wu, h);
        out = CopyRows(out, plane(2), stride(2), wu / 2, h / 2);  // V, then U
        CopyRows(out, plane(1), stride(1), wu / 2, h / 2);
    } else if (format.subtype == MEDIASUBTYPE_NV12) {
        out = CopyRows(out, static_cast<BYTE const*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)),
            GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), wu, h);
        // The second plane holds U and V in turn: half the width in pairs of two bytes, so a row
        // is again w bytes, with half as many rows.
        CopyRows(out, static_cast<BYTE const*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 1)),
            GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 1), wu, h / 2);
    } else if (format.subtype == MEDIASUBTYPE_NV11) {
        out = CopyRows(out, plane(0), stride(0), wu, h);
        // The source is planar with one U and one V for four pixels across, and chroma on every
        // row. NV11 wants them as pairs in one plane, so a row 8 pixels wide gives U V U V.
        for (int y = 0; y < h; ++y) {
            BYTE const* u = plane(1) + static_cast<std::ptrdiff_t>(y) * stride(1);
            BYTE const* v = plane(2) + static_cast<std::ptrdiff_t>(y) * stride(2);
            for (int g = 0; g < w / 4; ++g) {
                *out++ = u[g];
                *out++ = v[g];
            }
        }
    } else if (format.bits == 16) {
        CopyRows(out, static_cast<BYTE const*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)),
            GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), wu * 2, h);
    } else {
        // RGB: rows bottom-up, each padded to four bytes.
        std::size_t const pitch = RgbPitch(w, format.bits);
        auto const* rows = static_cast<BYTE const*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
        int const inStride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
        for (int y = 0; y < h; ++y) {
            // The first source row lands in the last target row: with h = 480, y = 0 goes to row
            // 479. The flip matches the positive biHeight in MakeVideoType.
            BYTE* target = out + static_cast<std::size_t>(h - 1 - y) * pitch;
            std::memcpy(target, rows + static_cast<std::ptrdiff_t>(y) * inStride, wu * (format.bits / 8));
            // Clears the padding, so that no bytes of an earlier frame stay in it. A row of five
            // 24-bit pixels has 15 bytes of picture and one of padding.
            std::memset(target + wu * (format.bits / 8), 0, pitch - wu * (format.bits / 8));
        }
    }
}

}  // namespace

// ---------------------------------------------------------------- stream pins
StreamPin::StreamPin(DecoderFilter* filter, std::vector<AM_MEDIA_TYPE> offers)
    : CBasePin(filter, u"Output", PINDIR_OUTPUT), offers_(std::move(offers))
{
}

namespace {

REFERENCE_TIME StreamTime(GstSegment const* segment, GstClockTime time)
{
    if (!GST_CLOCK_TIME_IS_VALID(time)) {
        return 0;
    }
    // The segment maps a buffer's time to a position in the stream, which keeps times right after
    // a seek. A time outside the segment comes back invalid and is turned into 0 below.
    guint64 const stream = segment != nullptr ? gst_segment_to_stream_time(segment, GST_FORMAT_TIME, time) : time;
    // GStreamer counts nanoseconds and DirectShow units of 100 ns, so one second goes from
    // 1000000000 to 10000000.
    return GST_CLOCK_TIME_IS_VALID(stream) ? static_cast<REFERENCE_TIME>(stream / 100) : 0;
}

}  // namespace

GstFlowReturn StreamPin::Pull(GstAppSink* sink)
{
    // Waits for a sample, and gives null once the sink is at its end or stopped. The reference
    // returned is ours, so each path below has to drop it; the buffer, segment and caps are only
    // borrowed from it.
    GstSample* gstSample = gst_app_sink_pull_sample(sink);
    if (gstSample == nullptr) {
        return GST_FLOW_EOS;
    }
    GstBuffer* buffer = gst_sample_get_buffer(gstSample);
    GstSegment const* segment = gst_sample_get_segment(gstSample);
    // Dropped while the graph flushes. The stream goes on: the first buffers
    // after a seek may come before the graph ends its flush.
    if (IsFlushing() || buffer == nullptr || !IsConnected()) {
        gst_sample_unref(gstSample);
        return GST_FLOW_OK;
    }
    // A buffer without a duration gets an end equal to its start. One of 40 ms ends 400000 units
    // later.
    REFERENCE_TIME const start = StreamTime(segment, GST_BUFFER_PTS(buffer));
    REFERENCE_TIME const end =
        GST_BUFFER_DURATION_IS_VALID(buffer) ? start + static_cast<REFERENCE_TIME>(GST_BUFFER_DURATION(buffer) / 100) : start;
    bool ok = true;
    if (CurrentMediaType().majortype == MEDIATYPE_Video) {
        VideoFormat const* format = FindVideoFormat(CurrentMediaType().subtype);
        GstVideoInfo info;
        GstVideoFrame frame;
        ok = format != nullptr && gst_video_info_from_caps(&info, gst_sample_get_caps(gstSample)) &&
             gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ);
        if (ok) {
            // The size comes from the caps of this very buffer, not from the agreed media type, so
            // it fits the frame that is repacked.
            BYTE* out = sample->Prepare(VideoFrameBytes(*format, GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info)), start, end);
            RepackVideo(*format, frame, out);
            gst_video_frame_unmap(&frame);
        }
    } else {
        GstMapInfo map;
        // Sound needs no repacking: the caps filter before the sink already asks for interleaved
        // 16-bit samples, the layout of the agreed type.
        ok = gst_buffer_map(buffer, &map, GST_MAP_READ) != 0;
        if (ok) {
            std::memcpy(sample->Prepare(map.size, start, end), map.data, map.size);
            gst_buffer_unmap(buffer, &map);
        }
    }
    gst_sample_unref(gstSample);
    if (!ok) {
        return GST_FLOW_ERROR;
    }
    HRESULT const hr = Deliver(sample);
    // A delivery that fails because a flush has begun is no error. Reporting it as one would end
    // the stream in the middle of a seek.
    return FAILED(hr) && !IsFlushing() ? GST_FLOW_ERROR : GST_FLOW_OK;
}

// ---------------------------------------------------------------- frame sizes
bool FrameTooLarge(LONGLONG width, LONGLONG height)
{
    // The sides are tested first, so the product is only formed from sides within the limit. A
    // side of 0 or less never counts as too large by area.
    return width > VIDEO_FRAME_MAX_SIDE || height > VIDEO_FRAME_MAX_SIDE ||
           (width > 0 && height > 0 && width * height > VIDEO_FRAME_MAX_PIXELS);
}

bool JpegFrameSize(BYTE const* data, std::size_t size, LONGLONG& width, LONGLONG& height)
{
    // A JPEG picture begins with the marker FF D8; anything else is turned away before the walk
    // through the segments.
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) {
        return false;
    }
    std::size_t at = 2;
    while (at + 4 <= size) {
        if (data[at] != 0xFF) {
            return false;
        }
        BYTE const marker = data[at + 1];
        if (marker == 0xFF) {
            ++at;  // fill byte
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            at += 2;  // no length
            continue;
        }
        // C0 to CF are the frame headers, except C4, C8 and CC, which lie in the same range but
        // carry no frame size.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            if (at + 9 > size) {
                return false;
            }
            // After the marker come two length bytes and one for the precision, then height and
            // width with the high byte first. The bytes 04 38 give 4 * 256 + 56 = 1080.
            height = data[at + 5] << 8 | data[at + 6];
            width = data[at + 7] << 8 | data[at + 8];
            return true;
        }
        if (marker == 0xDA || marker == 0xD9) {
            return false;
        }
        // The length counts its own two bytes but not the marker's two. A segment of length 16
        // thus moves on by 18, and one that claims to pass the end stops the loop.
        at += 2 + (static_cast<std::size_t>(data[at + 2]) << 8 | data[at + 3]);
    }
    return false;
}

}  // namespace platform::dshow
