// Movies made and decoded by GStreamer itself (pictures and sound), the
// reference the engine's DirectShow road is checked against.
#pragma once

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace mediatest {

// A command line tool run quietly; true when it succeeded.
inline bool RunTool(std::string const& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Runs a pipeline that ends in an appsink named "out", handing each buffer's
// bytes to `take` as they come.
template <typename Take>
void PullBuffers(std::string const& description, Take take)
{
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (pipeline == nullptr) {
        g_clear_error(&error);
        return;
    }
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND)) {
        GstMapInfo map;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            take(static_cast<std::uint8_t const*>(map.data), map.size);
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
}

// GStreamer's own decode of the movie, each frame's buffer as it comes.
inline std::vector<std::vector<std::uint8_t>> Decode(std::string const& path, char const* format)
{
    std::vector<std::vector<std::uint8_t>> frames;
    PullBuffers("filesrc location=\"" + path + "\" ! decodebin ! videoconvert ! video/x-raw,format=" + format +
                    " ! appsink name=out sync=false",
        [&](std::uint8_t const* data, std::size_t size) { frames.emplace_back(data, data + size); });
    return frames;
}

// GStreamer's own decode of a Matroska movie's Vorbis track, interleaved 16-bit,
// rounded as the graph rounds it.
inline std::vector<std::int16_t> DecodeVorbisTrack(std::string const& path)
{
    std::vector<std::int16_t> pcm;
    PullBuffers("filesrc location=\"" + path +
                    "\" ! matroskademux ! vorbisdec ! audioconvert dithering=none ! audio/x-raw,format=S16LE,layout=interleaved ! appsink name=out sync=false",
        [&](std::uint8_t const* data, std::size_t size) {
            std::size_t const at = pcm.size();
            pcm.resize(at + size / 2);
            std::memcpy(pcm.data() + at, data, size / 2 * 2);
        });
    return pcm;
}

}  // namespace mediatest
