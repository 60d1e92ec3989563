// The movie renderer filter's sample intake on bytes from outside: the first
// bytes choose the subtype, the frame size and row order of the media type
// (and whether it goes through the check at all), the rest arrives as samples
// of input-chosen lengths. No read may leave the sample, no write the frame
// buffer, and every block is freed with the filter.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Media/DirectShow.h"
#include "OvMemory.h"
#include "OvUseCStrmBaseFilter.h"

namespace {

using namespace platform;

constexpr GUID const* Subtypes[] = {&MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB32, &MEDIASUBTYPE_YV12, &MEDIASUBTYPE_NV12,
    &MEDIASUBTYPE_YUY2, &MEDIASUBTYPE_UYVY, &MEDIASUBTYPE_YVYU, &MEDIASUBTYPE_NV11, &MEDIASUBTYPE_PCM};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size < 6) {
        return 0;
    }
    int const blocks = ovkit::GetTrackedBlockCount();
    HRESULT result = E_FAIL;
    ovkit::O_CMovieRendererFilter* renderer = ovkit::CreateMovieRendererFilter(nullptr, &result);
    if (renderer == nullptr) {
        return 0;
    }
    // Up to two types in a row, then samples.
    std::size_t at = 0;
    for (int round = 0; round < 2 && at + 6 <= size; ++round) {
        std::uint8_t const choice = data[at];
        int const width = (data[at + 1] | (data[at + 2] & 0x03) << 8) - 8;    // -8..1015
        int height = (data[at + 3] | (data[at + 4] & 0x03) << 8) - 8;
        if ((data[at + 4] & 0x80) != 0) {
            height = -height;
        }
        bool const checked = (data[at + 5] & 1) == 0;
        at += 6;
        AM_MEDIA_TYPE type{};
        type.majortype = MEDIATYPE_Video;
        type.subtype = *Subtypes[choice % (sizeof Subtypes / sizeof Subtypes[0])];
        type.formattype = FORMAT_VideoInfo;
        VIDEOINFOHEADER info{};
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = height;
        type.pbFormat = reinterpret_cast<BYTE*>(&info);
        type.cbFormat = (choice & 0x80) != 0 ? 12 : sizeof info;
        if (!checked || renderer->CheckMediaType(&type) == S_OK) {
            renderer->SetMediaType(&type);
        }
    }
    while (at + 2 <= size) {
        std::size_t length = data[at] | static_cast<std::size_t>(data[at + 1]) << 8;
        at += 2;
        length = length > size - at ? size - at : length;
        auto* sample = new CMediaSample;
        if (length > 0) {
            std::memcpy(sample->Prepare(length, 0, 0), data + at, length);
        }
        renderer->DoRenderSample(sample);
        sample->Release();
        at += length;
    }
    renderer->Release();
    if (ovkit::GetTrackedBlockCount() != blocks) {
        __builtin_trap();
    }
    return 0;
}
