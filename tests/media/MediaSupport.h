// What the DirectShow tests share: media types made by hand, samples over
// bytes, the renderer filter's frame as rows, PNG files of two frames that
// differ, and a movie rendered and run to its end.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Media/DirectShow.h"
#include "OvUseCStrmBaseFilter.h"
#include "PictureWriters.h"

namespace mediatest {

using Bytes = std::vector<std::uint8_t>;

// A FORMAT_VideoInfo type; `height` negative for rows top-down.
inline platform::AM_MEDIA_TYPE VideoType(platform::GUID const& subtype, int width, int height,
    platform::GUID const& major = platform::MEDIATYPE_Video, platform::GUID const& format = platform::FORMAT_VideoInfo)
{
    platform::AM_MEDIA_TYPE type{};
    type.majortype = major;
    type.subtype = subtype;
    type.formattype = format;
    auto* info = static_cast<platform::VIDEOINFOHEADER*>(platform::CoTaskMemAlloc(sizeof(platform::VIDEOINFOHEADER)));
    *info = {};
    info->bmiHeader.biSize = sizeof(platform::BITMAPINFOHEADER);
    info->bmiHeader.biWidth = width;
    info->bmiHeader.biHeight = height;
    type.pbFormat = reinterpret_cast<platform::BYTE*>(info);
    type.cbFormat = sizeof(platform::VIDEOINFOHEADER);
    return type;
}

// A sample holding a copy of `bytes`.
class Sample {
public:
    explicit Sample(Bytes const& bytes, platform::REFERENCE_TIME start = 0) : sample_(new platform::CMediaSample)
    {
        if (!bytes.empty()) {
            std::memcpy(sample_->Prepare(bytes.size(), start, start + 1), bytes.data(), bytes.size());
        }
    }
    ~Sample() { sample_->Release(); }
    Sample(Sample const&) = delete;
    Sample& operator=(Sample const&) = delete;
    platform::IMediaSample* Get() { return sample_; }

private:
    platform::CMediaSample* sample_;
};

// The renderer's frame buffer, pitch x height bytes.
inline Bytes FrameOf(ovkit::O_CMovieRendererFilter const& renderer)
{
    auto const* p = static_cast<std::uint8_t const*>(renderer.frameBuffer);
    return Bytes(p, p + static_cast<size_t>(renderer.pitch) * renderer.height);
}

// Writes got and wanted (rows of `pitch` bytes, `bytesPerPixel` in B, G, R order) as PNG files.
inline void WriteFramePair(std::string const& stem, Bytes const& got, Bytes const& wanted, int width, int height, int pitch,
    int bytesPerPixel)
{
    for (auto const& [name, frame] : {std::pair{"got", &got}, std::pair{"wanted", &wanted}}) {
        vun2test::PngSpec spec;
        spec.width = width;
        spec.height = height;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                size_t const at = static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * bytesPerPixel;
                for (int c : {2, 1, 0}) {
                    spec.samples.push_back(at + c < frame->size() ? (*frame)[at + c] : 0);
                }
            }
        }
        Bytes const png = vun2test::MakePng(spec);
        std::ofstream(stem + "-" + name + ".png", std::ios::binary).write(reinterpret_cast<char const*>(png.data()),
            static_cast<std::streamsize>(png.size()));
    }
}

// RenderFile on a path of the host.
inline platform::HRESULT RenderMovie(platform::IGraphBuilder* graph, std::string const& path)
{
    std::u16string const wide(path.begin(), path.end());
    return graph->RenderFile(wide.c_str(), nullptr);
}

// Runs the graph until it completes; each wait has its time-out. The event code, 0 for none.
inline platform::LONG RunToTheEnd(platform::IMediaControl* control, platform::IMediaEvent* event)
{
    control->Run();
    platform::LONG code = 0;
    for (int i = 0; i < 100 && event->WaitForCompletion(100, &code) != platform::S_OK; ++i) {
    }
    return code;
}

}  // namespace mediatest
