// Movies made and decoded by GStreamer itself, the reference the engine's
// DirectShow road is checked against.
#pragma once

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace mediatest {

// A command line tool run quietly; true when it succeeded.
inline bool RunTool(std::string const& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// GStreamer's own decode of the movie, each frame's buffer as it comes.
inline std::vector<std::vector<std::uint8_t>> Decode(std::string const& path, char const* format)
{
    std::string const description = "filesrc location=\"" + path + "\" ! decodebin ! videoconvert ! video/x-raw,format=" + format +
                                    " ! appsink name=out sync=false";
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (pipeline == nullptr) {
        g_clear_error(&error);
        return {};
    }
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    std::vector<std::vector<std::uint8_t>> frames;
    while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND)) {
        GstMapInfo map;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            frames.emplace_back(map.data, map.data + map.size);
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    return frames;
}

}  // namespace mediatest
